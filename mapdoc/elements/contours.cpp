/*
 * Computes the geometry of contours, whose rings refer to lines that hold the points. Helpers walk
 * a ring link by link in its own direction, and the area, centroid, polygon and point tests are
 * built on that walk. Point tests reject by box first and then count side crossings; tflatring
 * keeps a copy of the ring for repeated tests. calcbounds must run after lines move and before
 * overlaps or the distance functions, because those read the stored box, and overlaps the stored
 * inner point too. Live contours, ring links and parent references are tallied in shared counters.
 */
#include "mapdoc/elements/contours.h"

#include "foundation/pointbuf.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/shellsvc.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{

// Points of a link's line in the ring's direction.
struct tlinkwalk {
    const tline *line;
    // For a line stored at indexes 100 to 104, k = 1 gives index 101 when forward is true and 103
    // when it is false.
    bool forward;

    // A null line counts as having no points. index and point dereference the line, so they may be
    // called only after count has proved positive, with k from 0 to count() - 1.
    int32_t count() const { return line ? line->pointcount() : 0; }
    // Store index of the k-th point in walk order.
    int32_t index(int32_t k) const { return forward ? line->firstpoint + k : line->lastpoint - k; }
    tfloatpoint point(int32_t k) const { return line->pointat(index(k)); }
};

// Links without a usable line (the reader keeps one for a line the file
// lacks) are left out of every walk.
template <class F> void forlinks(const tcontour &contour, F &&visit)
{
    // A return inside visit ends only that link's visit. Callers that want to stop early keep a
    // flag of their own, as walkarea does with joined.
    for (const tlinelink &link : contour.ring()) {
        const tlinkwalk walk{link.line, link.forward != 0};
        if (walk.count() > 0)
            visit(walk);
    }
}

// Applies the same rule for skipping links as forlinks, so start is the first point any walk will
// deliver. On false, start is left as it came in and there is nothing to walk.
bool ringstart(const tcontour &contour, tfloatpoint &start)
{
    for (const tlinelink &link : contour.ring()) {
        const tlinkwalk walk{link.line, link.forward != 0};
        if (walk.count() > 0) {
            start = walk.point(0);
            return true;
        }
    }
    return false;
}

// One point against the sides of a ring, taken in the ring's order: 0 inside,
// 1 outside, 2 on a side.
struct tringtest {
    tringtest(float x, float y, const tfloatpoint &start) : px(x), py(y), a(start) {}

    // Takes the side from the previous point to b and counts it when a ray from the tested point
    // towards larger x crosses it. For (1,1) in the square (0,0) (2,0) (2,2) (0,2), only the side
    // from (2,0) to (2,2) counts, and one crossing means inside.
    void side(const tfloatpoint &b)
    {
        const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
        // The previous point moves on before the length test, so a skipped short side is still
        // left behind and the next side begins at its end.
        a = b;
        if (std::fabs(bx - ax) + std::fabs(by - ay) <= 0.001)
            return;
        // Positive when the tested point lies to the left of the side, negative to the right, zero
        // when all three points are in one straight line.
        const double c = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        if (c > 0) {
            // The range excludes the lower end and includes the upper one. A corner at the height
            // of the tested point is thereby counted once where the ring passes through it, not
            // once for each of its two sides.
            if (ay < py && py <= by)
                ++crossings;
        } else if (c < 0) {
            if (by < py && py <= ay)
                ++crossings;
        } else if ((bx - ax) * (px - ax) >= 0 && (by - ay) * (py - ay) >= 0 &&
                   (px - ax) * (px - ax) + (py - ay) * (py - ay) <=
                       (bx - ax) * (bx - ax) + (by - ay) * (by - ay)) {
            // The point is in line with the side, lies ahead of a and is no farther from it than
            // b, so it is on the side itself. This overrides the crossing count in result.
            onboundary = true;
        }
    }
    int32_t result() const { return onboundary ? 2 : crossings % 2 == 1 ? 0 : 1; }

    double px, py;
    tfloatpoint a;
    int32_t crossings = 0;
    bool onboundary = false;
};

// A contour's ring read once for many point tests: the answers of
// pointincontour as long as nothing moves, without walking the lines' points
// and the box of the lines again for every point.
class tflatring
{
  public:
    explicit tflatring(const tcontour &contour)
    {
        // A strip leaves valid_ false, so pointin answers 1 for it, just as pointincontour does.
        if (contour.strip)
            return;
        hasbox_ = contourbounds(contour, box_);
        if (!ringstart(contour, start_))
            return;
        valid_ = true;
        forlinks(contour, [&](const tlinkwalk &walk) {
            for (int32_t k = 0; k < walk.count(); ++k)
                points_.push_back(walk.point(k));
        });
    }

    int32_t pointin(float x, float y) const
    {
        if (!valid_ || (hasbox_ && !box_.containspoint(x, y)))
            return 1;
        tringtest test(x, y, start_);
        // The first point equals start_, so the first call is a side of zero length and is
        // skipped.
        for (const tfloatpoint &p : points_) {
            test.side(p);
            if (test.onboundary)
                break;
        }
        // Closes the ring from its last point back to the first; without this side the crossing
        // count of an open ring could come out wrong.
        if (!test.onboundary)
            test.side(start_);
        return test.result();
    }

  private:
    bool valid_ = false, hasbox_ = false;
    tfloatrect box_;
    tfloatpoint start_;
    std::vector<tfloatpoint> points_;
};

// Every side between the line's points is one tringtest does not skip as too
// short, so each point is a corner of a side taken.
bool propersides(const tline &line)
{
    // A single point forms no side of its own, so it cannot be shown to be a corner of a side
    // taken.
    if (line.pointcount() < 2)
        return false;
    tfloatpoint a = line.pointat(line.firstpoint);
    for (int32_t i = line.firstpoint + 1; i <= line.lastpoint; ++i) {
        const tfloatpoint b = line.pointat(i);
        if (std::fabs(double(b.x) - a.x) + std::fabs(double(b.y) - a.y) <= 0.001)
            return false;
        a = b;
    }
    return true;
}

float manhattan(const tfloatpoint &a, const tfloatpoint &b)
{
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y);
}

// The sum is kept in single precision after every addition.
void addterm(float &sum, const tfloatpoint &a, const tfloatpoint &b)
{
    // Adds twice the signed area between the side and the y axis. The sum round a closed ring is
    // twice its area, positive when the ring runs counter-clockwise with y up.
    sum = static_cast<float>(double(sum) + (double(a.x) + b.x) * (double(b.y) - a.y));
}

} // namespace

tparentref::tparentref()
{
    ++linecounters().labels;
}

tparentref::tparentref(const tparentref &other)
    : compartment(other.compartment), subcompartment(other.subcompartment)
{
    // A copy is a new object whose destructor will count down, so it has to count up here.
    // Assignment creates no object and leaves the counter alone.
    ++linecounters().labels;
}

tparentref::~tparentref()
{
    --linecounters().labels;
}

tcontourcounters &contourcounters()
{
    static tcontourcounters counters;
    return counters;
}

tlabelpainters &labelpainters()
{
    static tlabelpainters painters;
    return painters;
}

tcontour::tcontour()
{
    ++contourcounters().contours;
}

tcontour::~tcontour()
{
    // Takes this ring's links off the live link count. The contour count is not lowered here.
    clearring();
}

void tcontour::Draw(const bool &abort, trealcanvas &canvas)
{
    DrawColour(abort, canvas, texttypes()[1].color);
}

void tcontour::DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    if (abort || !labelpainters().contour)
        return;
    labelpainters().contour(*this, canvas, colour);
}

void tcontour::MoveTo(float x, float y)
{
    // Moves only the label point; the ring's lines, the box and the inner point stay where they
    // are.
    labelx = x;
    labely = y;
}

void tcontour::GetPos(float &x, float &y) const
{
    x = labelx;
    y = labely;
}

int32_t tcontour::pointincontour(float x, float y) const
{
    // The leading :: is needed because the member of the same name hides the free function.
    return ::pointincontour(this, x, y);
}

void tcontour::insertring(int32_t i, tline *line, bool reversed)
{
    // An index equal to ringcount() is accepted and appends: with three links, 0 to 3 are valid
    // here but only 0 to 2 in removering.
    if (i < 0 || i > ringcount())
        collectionerror();
    ring_.insert(ring_.begin() + i, tlinelink{line, uint8_t(reversed ? 0 : 1)});
    ++contourcounters().links;
}

void tcontour::removering(int32_t i)
{
    if (i < 0 || i >= ringcount())
        collectionerror();
    ring_.erase(ring_.begin() + i);
    --contourcounters().links;
}

void tcontour::appendlink(tline *line, bool forward)
{
    ring_.push_back(tlinelink{line, uint8_t(forward ? 1 : 0)});
    ++contourcounters().links;
}

void tcontour::clearring()
{
    // Must come before the clear, which brings ringcount() down to zero.
    contourcounters().links -= ringcount();
    ring_.clear();
}

tafile *tcontour::mapfile() const
{
    // Null for a contour without an owner; selectcontents and storearea check for that.
    return owner ? owner->mapfile : nullptr;
}

void tcontour::calcbounds()
{
    contourboundsinner(*this, bounds);
    boundsdirty = 0;
}

bool tcontour::walkarea(float &gapx, float &gapy, bool &gapfound)
{
    gapfound = false;
    const float tolerance = shellsettings().dopusk;
    tfloatpoint start;
    ringstart(*this, start);
    tfloatpoint end = start;
    float sum = 0;
    bool joined = true;
    forlinks(*this, [&](const tlinkwalk &walk) {
        if (!joined)
            return;
        tfloatpoint prev = walk.point(0);
        // Lines may miss each other by up to the tolerance, measured as the sum of the x and y
        // differences. On a larger miss end stays at the last point reached, which becomes the gap
        // reported below.
        if (manhattan(prev, end) > tolerance) {
            joined = false;
            return;
        }
        // The small step between two lines counts as a side too, so the sum stays that of one
        // closed ring.
        addterm(sum, end, prev);
        for (int32_t k = 1; k < walk.count(); ++k) {
            const tfloatpoint p = walk.point(k);
            addterm(sum, prev, p);
            prev = p;
        }
        end = prev;
    });
    if (!joined) {
        gapx = end.x;
        gapy = end.y;
        gapfound = true;
    } else if (manhattan(start, end) > tolerance) {
        gapx = start.x;
        gapy = start.y;
        gapfound = true;
    } else {
        addterm(sum, end, start);
    }
    if (gapfound) {
        // A ring that does not close has no area, so values from an earlier walk are not left
        // standing.
        area = netarea = 0;
        orientation = 0;
        return false;
    }
    // For the square (0,0) (1,0) (1,1) (0,1) the four terms are 0, 2, 0 and 0, giving an area of 1
    // and orientation 1. Walked the other way the sum is -2: the same area, orientation 0.
    area = netarea = std::fabs(sum) / 2;
    orientation = sum > 0 ? 1 : 0;
    return true;
}

bool tcontour::calcarea()
{
    // With no ring, or no line in its first link, nothing is computed and the stored area is kept,
    // yet the answer is true.
    if (ring_.empty() || !ring_.front().line)
        return true;
    // A strip is measured as lines with a width, not as a closed ring: a line of length 200 and
    // width 5 adds 1000. Orientation is not touched.
    if (strip) {
        double sum = 0;
        for (const tlinelink &link : ring_)
            if (link.line)
                sum += link.line->length() * link.line->width;
        area = netarea = static_cast<float>(sum);
        return true;
    }
    float x = 0, y = 0;
    bool gap = false;
    return walkarea(x, y, gap);
}

bool tcontour::findgap(float &x, float &y)
{
    if (ring_.empty() || !ring_.front().line)
        return false;
    if (strip) {
        // A strip has no gap to find, but its area is still brought up to date, as walkarea does
        // for other contours.
        calcarea();
        return false;
    }
    float gx = x, gy = y;
    bool gap = false;
    walkarea(gx, gy, gap);
    if (gap) {
        x = gx;
        y = gy;
    }
    return gap;
}

namespace
{

// Steps a grid over the rectangle, the first inside point winning. The
// coordinates come from whole step counts, so a step below the precision of
// a single cannot stall the walk.
bool gridsearch(const tcontour &contour, const tfloatrect &r, float stepx, float stepy, float offsetx,
                float offsety, float &x, float &y)
{
    // Both steps must be greater than zero or the loops would never pass the rectangle's edges;
    // innerpoint checks this before each call.
    for (int32_t i = 0;; ++i) {
        x = static_cast<float>(r.Left + offsetx + double(i) * stepx);
        if (x > r.Right)
            return false;
        for (int32_t j = 0;; ++j) {
            y = static_cast<float>(r.Top + offsety + double(j) * stepy);
            if (y > r.Bottom)
                break;
            if (pointincontour(&contour, x, y) == 0)
                return true;
        }
    }
}

} // namespace

void tcontour::innerpoint(float &x, float &y) const
{
    // A label point already inside the contour is kept.
    if (pointincontour(x, y) == 0)
        return;
    tfloatrect r;
    if (!podotdelbounds(*this, r))
        return;
    float width = 0, height = 0;
    r.size(width, height);
    // The coarse grid starts on the rectangle's corner with steps of a tenth. If it misses a
    // narrow shape, the second grid uses hundredths shifted by half a step: for a width of 50,
    // steps of 5 and then of 0.5 starting 0.25 in.
    float sx = width / 10, sy = height / 10;
    if (sx > 0 && sy > 0 && gridsearch(*this, r, sx, sy, 0, 0, x, y))
        return;
    sx = width / 100;
    sy = height / 100;
    if (sx <= 0 || sy <= 0)
        return;
    gridsearch(*this, r, sx, sy, sx / 2, sy / 2, x, y);
}

void tcontour::centroid(float &x, float &y) const
{
    // Points beyond this number are ignored, and the ring is closed straight from the last one
    // kept.
    constexpr int32_t maxpoints = 1000;
    std::vector<tfloatpoint> points;
    points.reserve(64);
    bool full = false;
    forlinks(*this, [&](const tlinkwalk &walk) {
        for (int32_t k = 0; k < walk.count() && !full; ++k) {
            const tfloatpoint p = walk.point(k);
            if (!points.empty() && points.back().x == p.x && points.back().y == p.y)
                continue;
            points.push_back(p);
            full = static_cast<int32_t>(points.size()) >= maxpoints;
        }
    });
    if (points.empty()) {
        x = y = 0;
        return;
    }
    // Working relative to the first point keeps the products small, so large map coordinates do
    // not use up the precision.
    const double ox = points.front().x, oy = points.front().y;
    points.push_back(points.front());
    double cx = 0, cy = 0, total = 0;
    if (points.size() >= 3) {
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const double x0 = points[i].x - ox, y0 = points[i].y - oy;
            const double x1 = points[i + 1].x - ox, y1 = points[i + 1].y - oy;
            // Signed area between the side and the x axis, made up of a rectangle r and a triangle
            // t whose centres are averaged by area. In the square (0,0) (2,0) (2,2) (0,2) only the
            // side from (2,2) to (0,2) has weight, -4, and its centre (1,1) is the result.
            const double w = 0.5 * (x1 - x0) * (y1 + y0);
            // A vertical side, for one, has no weight, and px and py below divide by it.
            if (w == 0)
                continue;
            const double r = (x1 - x0) * y0;
            const double t = 0.5 * (x1 - x0) * (y1 - y0);
            const double px = (r * (x0 + x1) / 2 + t * (x0 + 2 * x1) / 3) / w;
            const double py = (r * y0 / 2 + t * (2 * y0 + y1) / 3) / w;
            // Sides of opposite sign can cancel out, so the running mean is updated only when the
            // divisor is clear of zero.
            if (std::fabs(total + w) > 0.0001) {
                cx = (total * cx + w * px) / (total + w);
                cy = (total * cy + w * py) / (total + w);
            }
            total += w;
        }
    }
    x = static_cast<float>(cx + ox);
    y = static_cast<float>(cy + oy);
}

struct toverlaprings::tstore {
    std::unordered_map<const tcontour *, tflatring> rings;
    tlinesegments segments;

    // Reads a contour's ring on the first request, keyed by its address. Later insertions do not
    // move elements of an unordered_map, so the returned reference stays valid while other rings
    // are added.
    const tflatring &of(const tcontour &contour)
    {
        auto it = rings.find(&contour);
        if (it == rings.end())
            it = rings.emplace(&contour, tflatring(contour)).first;
        return it->second;
    }
};

toverlaprings::toverlaprings() : store_(std::make_unique<tstore>()) {}

// Defined here, where tstore is complete, because unique_ptr needs the full type to delete it.
toverlaprings::~toverlaprings() = default;

bool tcontour::overlaps(const tcontour &other, bool bothways, uint8_t &same, toverlaprings *rings) const
{
    same = 0;
    if (!bounds.intersects(other.bounds))
        return false;
    if (bounds.equals(other.bounds)) {
        auto allused = [](const tcontour &a, const tcontour &b) {
            for (const tlinelink &link : a.ring())
                if (!b.useslines(link.line))
                    return false;
            return true;
        };
        if (allused(*this, other) && allused(other, *this)) {
            same = 1;
            return true;
        }
    }
    if (rings) {
        // Catches one contour lying wholly within the other, where no lines need cross. It relies
        // on the inner points set by calcbounds.
        if (rings->store_->of(*this).pointin(other.innerx, other.innery) == 0 ||
            rings->store_->of(other).pointin(innerx, innery) == 0)
            return true;
    } else if (::pointincontour(this, other.innerx, other.innery) == 0 ||
               ::pointincontour(&other, innerx, innery) == 0) {
        return true;
    }
    // tline::insidecontour line by line, b's ring read once for all their points.
    auto anyinside = [rings](const tcontour &a, const tcontour &b) {
        std::optional<tflatring> own;
        const tflatring *ring = nullptr;
        for (const tlinelink &link : a.ring()) {
            const tline *line = link.line;
            if (!line || !line->bounds.intersects(b.contourbounds()))
                continue;
            // b's ring is read only once a line's box meets b's box; own keeps it alive for the
            // rest of this call when no store was passed.
            if (!ring)
                ring = rings ? &rings->store_->of(b) : &own.emplace(b);
            // A line of b's own ring lies on b's boundary wherever each of
            // its points begins or ends a side the ring test does not skip.
            if (!b.useslines(line) || !propersides(*line)) {
                for (int32_t i = line->firstpoint; i <= line->lastpoint; ++i) {
                    const tfloatpoint p = line->pointat(i);
                    if (ring->pointin(p.x, p.y) == 0)
                        return true;
                }
            }
            // Point tests alone miss a line that runs across b without having a point inside it.
            if (rings ? line->crossesring(b, rings->store_->segments) : line->crossesring(b))
                return true;
        }
        return false;
    };
    return anyinside(*this, other) || (bothways && anyinside(other, *this));
}

bool tcontour::touches(const tcontour &other) const
{
    tfloatrect a, b;
    if (!::contourbounds(*this, a) || !::contourbounds(other, b))
        return false;
    // The small margin lets through boxes that only meet along an edge or lie a hair apart; the
    // polygons then decide.
    a.inflate(0.01f, 0.01f);
    if (!a.intersects(b))
        return false;
    std::unique_ptr<tpointbuf> pa, pb;
    // Fails for strips and for rings without points, so such contours never touch anything.
    if (!contourpolygon(*this, pa, false) || !contourpolygon(other, pb, false))
        return false;
    return pa->touches(*pb);
}

bool tcontour::selfcrossing(tringcrossing &crossing)
{
    std::unique_ptr<tcollection> polygons;
    // False can therefore also mean that the ring could not be built as a polygon, not only that
    // no crossing was found.
    if (!makepolygons(polygons))
        return false;
    return ringscross(*polygons, crossing);
}

bool tcontour::makepolygons(std::unique_ptr<tcollection> &polygons)
{
    // Refreshes the stored box and inner point as well, so the call changes the contour even when
    // it then returns false.
    calcbounds();
    std::unique_ptr<tpointbuf> ring;
    if (!contourpolygon(*this, ring, false))
        return false;
    polygons = std::make_unique<tcollection>(2, 2);
    polygons->insert(ring.release());
    for (tcontour *cutout : cutouts) {
        std::unique_ptr<tpointbuf> hole;
        if (cutout && contourpolygon(*cutout, hole, false))
            polygons->insert(hole.release());
    }
    return true;
}

void tcontour::selectcontents(bool withcontents)
{
    // The contour itself must be selected first; otherwise neither its lines nor its contents are
    // touched.
    if (!selected)
        return;
    loadattrs();
    for (const tlinelink &link : ring_)
        if (link.line)
            link.line->Select();
    tafile *file = mapfile();
    if (!withcontents || !file)
        return;
    // The line tests start from the contour's box.
    if (boundsdirty)
        calcbounds();
    for (int type = 0; type < tafile::linetypes; ++type)
        for (tline *l = file->lines(uint8_t(type)).head; l; l = l->next)
            if (!l->selected && l->inoroncontour(*this))
                l->Select();
    // Elements are judged by their position alone, and one lying exactly on the boundary counts as
    // contents.
    auto notoutside = [this](const tgobject &element) {
        float x = 0, y = 0;
        element.GetPos(x, y);
        return ::pointincontour(this, x, y) != 1;
    };
    for (int32_t number = 0; number < tafile::signnumbers; ++number)
        for (tsign &sign : file->signs(number))
            if (!sign.selected && notoutside(sign))
                sign.Select();
    for (int type = 0; type < tafile::texttypecount; ++type)
        for (ttext *text : file->texts(uint8_t(type)))
            if (!text->selected && notoutside(*text))
                text->Select();
}

void tcontour::storearea()
{
    tafile *file = mapfile();
    if (!file || !file->gs().pod())
        return;
    // mapfile() is null without an owner, so owner is known to be set here.
    file->gs().pod()->setarea(owner->name, name, netarea);
}

void tcadcontour::storearea()
{
    if (layer && layer->propertytable())
        layer->propertytable()->setarea(name, netarea);
}

namespace
{

// pointincontour past its box test.
int32_t pointinring(const tcontour *contour, float x, float y)
{
    tfloatpoint start;
    if (!ringstart(*contour, start))
        return 1;
    // Starting at the first point makes the walk's first side zero long, and it is skipped. Once
    // the point is found on a side, the remaining points and the closing side are left out.
    tringtest test(x, y, start);
    forlinks(*contour, [&](const tlinkwalk &walk) {
        for (int32_t k = 0; k < walk.count() && !test.onboundary; ++k)
            test.side(walk.point(k));
    });
    if (!test.onboundary)
        test.side(start);
    return test.result();
}

// pointincontour with the contour's box already found (contourbounds true).
int32_t pointinbox(const tcontour *contour, const tfloatrect &box, float x, float y)
{
    if (contour->strip || !box.containspoint(x, y))
        return 1;
    return pointinring(contour, x, y);
}

} // namespace

int32_t pointincontour(const tcontour *contour, float x, float y)
{
    if (!contour || contour->strip)
        return 1;
    tfloatrect box;
    // The box is only a shortcut; when none can be found the ring itself gives the answer.
    if (contourbounds(*contour, box) && !box.containspoint(x, y))
        return 1;
    return pointinring(contour, x, y);
}

int32_t contourside(const tcontour *contour, float x, float y)
{
    switch (pointincontour(contour, x, y)) {
    case 0:
        return 1;
    case 2:
        return 0;
    // Also covers a null contour and a strip, which pointincontour reports as outside.
    default:
        return -1;
    }
}

bool pointinoroncontour(const tcontour *contour, float x, float y)
{
    return pointincontour(contour, x, y) != 1;
}

void contourboundsinner(tcontour &contour, tfloatrect &rect)
{
    // Without a box the contour's inner point keeps its earlier value.
    if (!contourbounds(contour, rect))
        return;
    rect.centre(contour.innerx, contour.innery);
    // The box just found is the one pointincontour would find again.
    if (pointinbox(&contour, rect, contour.innerx, contour.innery) == 0)
        return;
    if (pointinbox(&contour, rect, contour.labelx, contour.labely) == 0) {
        contour.innerx = contour.labelx;
        contour.innery = contour.labely;
        return;
    }
    std::unique_ptr<tpointbuf> polygon;
    if (!contourpolygon(contour, polygon, false)) {
        // Strips, rings without points and rings too long for a buffer end here, with the inner
        // point at the origin.
        contour.innerx = contour.innery = 0;
        return;
    }
    // The tries test against the ring read once, not by walking the map's
    // points again for every try: a ring with no inside tries every pair.
    const tflatring ring(contour);
    polygon->simplify(0.1f);
    const float *px = polygon->x();
    const float *py = polygon->y();
    const int32_t n = polygon->count();
    // Tries the midpoints of pairs of corners, counted from 1. Neighbours are left out because
    // their midpoint lies on the side between them. In the L shape (0,0) (4,0) (4,1) (1,1) (1,4)
    // (0,4) the box centre (2,2) is outside, but corners 1 and 3 give (2,0.5), which is inside. If
    // no pair works, the box centre stays.
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = i + 2; j <= n; ++j) {
            const float mx = (px[i] + px[j]) / 2, my = (py[i] + py[j]) / 2;
            if (ring.pointin(mx, my) == 0) {
                contour.innerx = mx;
                contour.innery = my;
                return;
            }
        }
}

bool contourpolygon(const tcontour &contour, std::unique_ptr<tpointbuf> &buffer, bool withindexes)
{
    if (contour.ring().empty() || contour.strip)
        return false;
    tfloatpoint start;
    if (!ringstart(contour, start))
        return false;
    // Counts first, so that the buffer can be made in the right size. Repeats must be skipped by
    // the same rule as in the filling walk below. For lines A-B, B-C and C-A the count is 4: A, B,
    // C and A again.
    int64_t count = 1;
    tfloatpoint prev = start;
    forlinks(contour, [&](const tlinkwalk &walk) {
        for (int32_t k = 0; k < walk.count(); ++k) {
            const tfloatpoint p = walk.point(k);
            if (p.x != prev.x || p.y != prev.y)
                ++count;
            prev = p;
        }
    });
    // A buffer holds at most 64000 points; a longer ring cannot be built.
    if (count > tpointbuf::maxpoints)
        return false;
    auto made = std::make_unique<tpointbuf>(static_cast<int32_t>(count), withindexes);
    float *xs = made->x();
    float *ys = made->y();
    float *third = made->third();
    int32_t n = 1;
    xs[1] = start.x;
    ys[1] = start.y;
    bool startindexed = false;
    forlinks(contour, [&](const tlinkwalk &walk) {
        for (int32_t k = 0; k < walk.count(); ++k) {
            const tfloatpoint p = walk.point(k);
            // The first walked point equals the start already stored and is skipped below, so its
            // index has to be recorded here.
            if (third && !startindexed) {
                third[1] = static_cast<float>(walk.index(k));
                startindexed = true;
            }
            if (p.x == xs[n] && p.y == ys[n])
                continue;
            ++n;
            xs[n] = p.x;
            ys[n] = p.y;
            if (third)
                third[n] = static_cast<float>(walk.index(k));
        }
    });
    // Drops the repeats of the first point at the end of the walk, so A, B, C, A becomes A, B, C
    // before closering closes the ring.
    while (n > 1 && xs[n] == xs[1] && ys[n] == ys[1])
        --n;
    made->setcount(n);
    made->closering();
    buffer = std::move(made);
    return true;
}

double pointcontourdistance(const tcontour &contour, float x, float y, float tolerance)
{
    // Uses the stored box, which must be current. It is widened by the tolerance so that a point
    // just outside the contour is still measured.
    tfloatrect box = contour.bounds;
    box.inflate(tolerance, tolerance);
    if (!box.containspoint(x, y))
        return tline::nothing;
    double best = tline::nothing;
    for (const tlinelink &link : contour.ring())
        if (link.line)
            best = std::min(best, link.line->nearestwithin(x, y, tolerance).distance);
    return best;
}

double contourdistance(const tcontour &a, const tcontour &b, float limit)
{
    tfloatrect box = a.bounds;
    box.inflate(limit, limit);
    if (!box.intersects(b.bounds))
        return tline::nothing;
    double best = tline::nothing;
    forlinks(a, [&](const tlinkwalk &walk) {
        for (int32_t k = 0; k < walk.count(); ++k) {
            const tfloatpoint p = walk.point(k);
            // Measures from a's points to b's lines only, so swapping a and b can give another
            // distance. The limit also serves as the tolerance for each point.
            best = std::min(best, pointcontourdistance(b, p.x, p.y, limit));
        }
    });
    return best;
}
