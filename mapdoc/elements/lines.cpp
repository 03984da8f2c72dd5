/*
 * Keeps a line as a contiguous run of records, firstpoint to lastpoint, in a point store that
 * other lines use too. Edits that add points write a new run at the end of the store and move the
 * two indices, then refresh the bounds that the nearest, crossing and contour tests check first.
 * Crossing tests compare segment lists, built for the call or kept in tlinesegments, with a box
 * tree over long ones. Splitting and reversing also update the contour rings that use the line, so
 * ring and line must agree beforehand. Painting picks a colour from mode, contours and output, and
 * leaves the strokes to DrawLineByStyle.
 */
#include "mapdoc/elements/lines.h"

#include "foundation/cp1251.h"
#include "foundation/pointbuf.h"
#include "foundation/realcanvas.h"
#include "mapdoc/elements/linestyles.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace
{

struct tseg {
    double x1, y1, x2, y2;
};

double manhattan(double dx, double dy)
{
    return std::fabs(dx) + std::fabs(dy);
}

// Compares the segment's bounding box only, so a true result does not mean that the segment itself
// enters the rectangle. Boxes that just touch count as meeting.
bool boxesmeet(const tseg &s, double left, double top, double right, double bottom)
{
    return !(std::min(s.x1, s.x2) > right || std::max(s.x1, s.x2) < left || std::min(s.y1, s.y2) > bottom ||
             std::max(s.y1, s.y2) < top);
}

// Where a segment pair can cross at all: the parameters of segmentcross may
// run 0.0001 past either end, so every box is widened by a little more than
// that before the boxes are compared.
struct tsegbox {
    double left, top, right, bottom;

    explicit tsegbox(const tseg &s)
    {
        // The margin must stay above the overshoot segmentcross accepts. For a segment from (0,0)
        // to (100,0) that overshoot is 0.01, and the margin here is a little over 0.02. The second
        // term covers rounding at large coordinates.
        const double m =
            0.0002 * manhattan(s.x2 - s.x1, s.y2 - s.y1) +
            1e-9 * (1 + std::max({std::fabs(s.x1), std::fabs(s.y1), std::fabs(s.x2), std::fabs(s.y2)}));
        left = std::min(s.x1, s.x2) - m;
        right = std::max(s.x1, s.x2) + m;
        top = std::min(s.y1, s.y2) - m;
        bottom = std::max(s.y1, s.y2) + m;
    }
    tsegbox(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
    bool meets(const tsegbox &o) const
    {
        return !(left > o.right || right < o.left || top > o.bottom || bottom < o.top);
    }
    void unite(const tsegbox &o)
    {
        left = std::min(left, o.left);
        top = std::min(top, o.top);
        right = std::max(right, o.right);
        bottom = std::max(bottom, o.bottom);
    }
};

// The segments of a long line under a tree of boxes over runs of consecutive
// segments. A line's consecutive segments lie close together, so the boxes
// stay small; the tree is searched in segment order, which keeps "the first
// crossing in order" the answer.
class tsegtree
{
  public:
    static constexpr size_t leafsize = 8;

    // Lays the tree out as a heap: root at 1, children of n at 2n and 2n+1, leaves from size_ on.
    // 100 segments need 13 leaves, so size_ becomes 16, the leaves in use are 16 to 28, and
    // segment 50 falls in leaf 16 + 50/8 = 22. The segments are held by reference and must outlive
    // the tree unchanged.
    explicit tsegtree(const std::vector<tseg> &segs) : segs_(segs)
    {
        size_t leaves = (segs.size() + leafsize - 1) / leafsize;
        size_ = 1;
        while (size_ < leaves)
            size_ *= 2;
        // The inverted box is only a filler. Whether a node holds anything is told by used_, which
        // the search checks first.
        nodes_.assign(2 * size_, tsegbox(1, 1, -1, -1));
        used_.assign(2 * size_, false);
        for (size_t i = 0; i < segs.size(); ++i) {
            const size_t n = size_ + i / leafsize;
            const tsegbox b(segs[i]);
            if (!used_[n])
                nodes_[n] = b;
            else
                nodes_[n].unite(b);
            used_[n] = true;
        }
        // Runs downwards so that both children are complete before their parent takes their union.
        // With a single leaf, size_ is 1 and the loop does not run.
        for (size_t n = size_ - 1; n >= 1; --n) {
            for (size_t c : {2 * n, 2 * n + 1}) {
                if (!used_[c])
                    continue;
                if (!used_[n])
                    nodes_[n] = nodes_[c];
                else
                    nodes_[n].unite(nodes_[c]);
                used_[n] = true;
            }
        }
    }

    // Calls test for every segment whose box meets the query, in order, until
    // it returns true; returns that segment's position or -1.
    template <class ttest> int64_t first(const tsegbox &query, const ttest &test) const
    {
        return visit(1, query, test);
    }

  private:
    template <class ttest> int64_t visit(size_t n, const tsegbox &query, const ttest &test) const
    {
        // A missed box rules out the whole run of segments below it. The check on used_ also ends
        // the search at once in a tree built from no segments.
        if (!used_[n] || !nodes_[n].meets(query))
            return -1;
        if (n >= size_) {
            const size_t from = (n - size_) * leafsize;
            const size_t to = std::min(from + leafsize, segs_.size());
            // The node's box covers up to eight segments, so each one's own box is checked before
            // the costlier test is called.
            for (size_t i = from; i < to; ++i)
                if (tsegbox(segs_[i]).meets(query) && test(i))
                    return static_cast<int64_t>(i);
            return -1;
        }
        const int64_t r = visit(2 * n, query, test);
        // The right half holds only later segments, so it is searched only when the left half has
        // no hit. That makes the result the lowest matching position.
        return r >= 0 ? r : visit(2 * n + 1, query, test);
    }

    const std::vector<tseg> &segs_;
    std::vector<tsegbox> nodes_;
    std::vector<bool> used_;
    size_t size_ = 1;
};

// Into a buffer the caller keeps: the crossing tests run for every pair of
// neighbouring lines and would otherwise allocate twice each time.
void segmentsof(const tline &line, std::vector<tseg> &out)
{
    out.clear();
    const int32_t n = line.pointcount();
    if (n < 2)
        return;
    out.reserve(static_cast<size_t>(n - 1));
    tfloatpoint a = line.pointat(line.firstpoint);
    for (int32_t i = line.firstpoint + 1; i <= line.lastpoint; ++i) {
        const tfloatpoint b = line.pointat(i);
        out.push_back({a.x, a.y, b.x, b.y});
        a = b;
    }
}

// tline::isendpoint on a line's segments (at least one).
bool segsendpoint(const std::vector<tseg> &segs, double x, double y)
{
    return manhattan(x - segs.front().x1, y - segs.front().y1) <= 0 ||
           manhattan(x - segs.back().x2, y - segs.back().y2) <= 0;
}

} // namespace

// What is kept for one line between crossing tests. boxes[i] belongs to segs[i], and the tree,
// built only on demand, refers to segs, so segs must not change after it exists.
struct tlinesegentry {
    std::vector<tseg> segs;
    // The boxes the tree would test, for lines too short for a tree.
    std::vector<tsegbox> boxes;
    std::unique_ptr<tsegtree> tree;
};

// Entries are keyed by address and filled on first use, with no refresh afterwards. Lines and
// rings must therefore stay alive and unchanged for as long as the same store is used.
struct tlinesegments::tstore {
    // Nodes stay where they are as the maps grow: a tree keeps its segments,
    // a ring its entries.
    std::unordered_map<const tline *, tlinesegentry> lines;
    std::unordered_map<const tlinecontour *, std::vector<tlinesegentry *>> rings;
    // The ring asked for last and its entries. The pointer stays good when other rings are added,
    // because an unordered_map does not move its elements on a rehash.
    const tlinecontour *lastring = nullptr;
    const std::vector<tlinesegentry *> *lastentries = nullptr;

    tlinesegentry &of(const tline &line)
    {
        auto [it, added] = lines.try_emplace(&line);
        if (added) {
            tlinesegentry &e = it->second;
            segmentsof(line, e.segs);
            e.boxes.reserve(e.segs.size());
            for (const tseg &seg : e.segs)
                e.boxes.emplace_back(seg);
        }
        return it->second;
    }
    // The entries of the ring's lines in ring order, null for a missing line.
    const std::vector<tlinesegentry *> &of(const tlinecontour &contour)
    {
        // The lines of one contour are tested against the same ring in turn.
        if (&contour == lastring)
            return *lastentries;
        auto [it, added] = rings.try_emplace(&contour);
        lastring = &contour;
        lastentries = &it->second;
        if (added) {
            it->second.reserve(size_t(contour.ringcount()));
            for (int32_t i = 0; i < contour.ringcount(); ++i) {
                const tline *l = contour.ringline(i);
                it->second.push_back(l ? &of(*l) : nullptr);
            }
        }
        return it->second;
    }
};

tlinesegments::tlinesegments() : store_(std::make_unique<tstore>()) {}

// Defined here, where tstore is a complete type, because destroying what a unique_ptr holds needs
// the full definition.
tlinesegments::~tlinesegments() = default;

bool tlinecontour::useslines(const tline *line) const
{
    for (int32_t i = 0; i < ringcount(); ++i)
        if (ringline(i) == line)
            return true;
    return false;
}

tlinelabel::tlinelabel()
{
    ++linecounters().labels;
}

// A copy has to count itself too: the destructor takes one off for copied labels as well, and the
// counter would otherwise fall below the number alive.
tlinelabel::tlinelabel(const tlinelabel &other)
    : compartment(other.compartment), subcompartment(other.subcompartment), x(other.x), y(other.y),
      shown(other.shown)
{
    ++linecounters().labels;
}

tlinelabel::~tlinelabel()
{
    --linecounters().labels;
}

std::unique_ptr<tlinelabel> newlinelabel()
{
    return std::make_unique<tlinelabel>();
}

void disposelabel(std::unique_ptr<tlinelabel> &label)
{
    label.reset();
}

// A function-local static is built on the first call, so lines or labels created while other
// globals are being initialised already find the counters ready.
tlinecounters &linecounters()
{
    static tlinecounters counters;
    return counters;
}

// The line starts on the level current in the settings. The store is only referred to: destroying
// the line leaves its point records where they are.
tline::tline(tpointstore *store, uint8_t type)
    : level(shellsettings().curlevel), linetype(type), pointstore(store)
{
    ++linecounters().lines;
}

tline::~tline()
{
    --linecounters().lines;
}

tline *newline(tpointstore *store)
{
    return new tline(store, 0);
}

// The two points are added directly one after the other because a line's records must be
// contiguous.
tline *newtwopointline(tpointstore *store, uint8_t linetype, float x1, float y1, float x2, float y2)
{
    auto *line = new tline(store, linetype);
    line->firstpoint = store->add(x1, y1);
    line->lastpoint = store->add(x2, y2);
    line->calcbounds();
    return line;
}

// Nothing here takes the line out of its list or out of contour rings, so that has to happen
// before the call. The caller's pointer is cleared.
void disposeline(tline *&line)
{
    delete line;
    line = nullptr;
}

std::string tline::GetName() const
{
    return std::string("линия"_w);
}

// Makes a shallow copy: both lines then refer to the same point records, so moving a point in
// place shows in both until one of them gets a run of its own. The next pointer is copied as well,
// and must be set anew before the copy goes into a list. A source that is not a line gives only
// its tgobject part.
void tline::Assign(const tgobject &source)
{
    tgobject::Assign(source);
    const auto *s = dynamic_cast<const tline *>(&source);
    if (!s)
        return;
    pointstore = s->pointstore;
    width = s->width;
    linetype = s->linetype;
    side = s->side;
    patterned = s->patterned;
    dashphase = s->dashphase;
    firstpoint = s->firstpoint;
    lastpoint = s->lastpoint;
    storedflag = s->storedflag;
    levelmask = s->levelmask;
    level = s->level;
    next = s->next;
    sparebyte = s->sparebyte;
    number = 0;
    // Contour membership is recorded on both sides, in the ring and in this list. The copy stands
    // in no ring yet, so it starts with no contours; split adds them once the rings are updated.
    contours_.clear();
    label.reset();
    deleted = 0;
    sparelong = 0;
}

tfloatpoint tline::pointat(int32_t index) const
{
    tfloatpoint p;
    pointstore->getxy(index, p.x, p.y);
    return p;
}

void tline::calcbounds()
{
    if (!pointstore)
        return;
    if (lastpoint < firstpoint) {
        firstpoint = pointstore->add(0, 0);
        lastpoint = pointstore->add(0, 0);
    } else if (lastpoint == firstpoint) {
        const tfloatpoint p = pointat(firstpoint);
        firstpoint = pointstore->add(p.x, p.y);
        lastpoint = pointstore->add(p.x, p.y);
    }
    const tfloatpoint p = pointat(firstpoint);
    bounds.init(p.x, p.y, p.x, p.y);
    for (int32_t i = firstpoint + 1; i <= lastpoint; ++i) {
        const tfloatpoint q = pointat(i);
        bounds.extend(q.x, q.y);
    }
}

double tline::length() const
{
    double sum = 0;
    if (pointcount() < 2)
        return 0;
    tfloatpoint a = pointat(firstpoint);
    for (int32_t i = firstpoint + 1; i <= lastpoint; ++i) {
        const tfloatpoint b = pointat(i);
        sum += pointdistance(a.x, a.y, b.x, b.y);
        a = b;
    }
    return sum;
}

// Projects the point on each segment and keeps the closest foot; on a tie the earlier segment
// stays. For the segment (0,0)-(10,0), the point (4,3) gives t = 0.4, foot (4,0) and distance 3,
// while (13,4) gives t = 1.3, cut to 1, foot (10,0) and distance 5. The segment returned is the
// store index of its start point, or firstpoint - 1 when the line has fewer than two points.
tnearest tline::nearestpoint(float x, float y) const
{
    tnearest r;
    r.x = x;
    r.y = y;
    r.segment = firstpoint - 1;
    if (pointcount() < 2)
        return r;
    tfloatpoint a = pointat(firstpoint);
    for (int32_t i = firstpoint; i < lastpoint; ++i) {
        const tfloatpoint b = pointat(i + 1);
        const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
        const double len2 = dx * dx + dy * dy;
        double t = 0;
        // A segment of zero length keeps t = 0 and is measured as a single point, which avoids
        // dividing by zero.
        if (len2 > 0)
            t = std::clamp(((x - static_cast<double>(a.x)) * dx + (y - static_cast<double>(a.y)) * dy) / len2,
                           0.0, 1.0);
        const double fx = a.x + t * dx, fy = a.y + t * dy;
        const double d = std::hypot(x - fx, y - fy);
        if (d < r.distance) {
            r.distance = d;
            r.x = static_cast<float>(fx);
            r.y = static_cast<float>(fy);
            r.segment = i;
        }
        a = b;
    }
    return r;
}

// The tolerance only widens the bounds for a quick rejection. A point inside the box of a bent
// line can still be much farther away than the tolerance, so callers have to check the distance
// returned.
tnearest tline::nearestwithin(float x, float y, float tolerance) const
{
    tfloatrect box = bounds;
    box.inflate(tolerance, tolerance);
    if (box.containspoint(x, y))
        return nearestpoint(x, y);
    tnearest r;
    r.x = x;
    r.y = y;
    return r;
}

// best and line are both input and output: only a strictly closer line replaces them. Several
// lists can thus be searched in turn with the same pair, provided best is set up before the first.
// An empty take accepts all lines.
void nearestonscreen(tline *head, const trealcanvas &canvas, float x, float y, tnearest &best, tline *&line,
                     const std::function<bool(const tline &)> &take)
{
    for (tline *l = head; l; l = l->next) {
        if (take && !take(*l))
            continue;
        if (const tnearest n = l->nearestonscreen(canvas, x, y); n.distance < best.distance) {
            best = n;
            line = l;
        }
    }
}

tnearest tline::nearestonscreen(const trealcanvas &canvas, float x, float y) const
{
    tfloatrect box = bounds;
    // Turns ten canvas units into map units, so the catch zone looks equally wide at different
    // zooms: a scale of 0.5 gives 20. The absolute value keeps the margin positive on a mirrored
    // axis.
    const float margin = static_cast<float>(10.0 / std::fabs(static_cast<double>(canvas.scalex())));
    box.inflate(margin, margin);
    if (inwindow(canvas) && box.containspoint(x, y))
        return nearestpoint(x, y);
    tnearest r;
    r.x = x;
    r.y = y;
    return r;
}

// Distance is the sum of the x and y offsets, not the straight one. With a tolerance of 5, a point
// off by (3,3) fails, since 6 > 5, although it is only about 4.24 away.
bool tline::isatend(float tolerance, float x, float y) const
{
    if (pointcount() < 1)
        return false;
    for (int32_t i : {firstpoint, lastpoint}) {
        const tfloatpoint e = pointat(i);
        if (manhattan(static_cast<double>(x) - e.x, static_cast<double>(y) - e.y) <= tolerance)
            return true;
    }
    return false;
}

// Compares ends with ends only; an end that touches the middle of the other line does not count.
bool tline::touchesends(const tline &other, float tolerance) const
{
    if (pointcount() < 1)
        return false;
    const tfloatpoint a = pointat(firstpoint), b = pointat(lastpoint);
    return other.isatend(tolerance, a.x, a.y) || other.isatend(tolerance, b.x, b.y);
}

// Returns which ends are closest: 1 first to first, 2 first to last, 3 last to first, 4 last to
// last, where the first named belongs to this line. On a tie the lowest number wins. If either
// line has no points the result is 0 and distance is set to nothing.
int32_t tline::nearestends(const tline &other, double &distance) const
{
    distance = nothing;
    if (pointcount() < 1 || other.pointcount() < 1)
        return 0;
    const tfloatpoint f = pointat(firstpoint), l = pointat(lastpoint);
    const tfloatpoint of = other.pointat(other.firstpoint), ol = other.pointat(other.lastpoint);
    const double d[4] = {pointdistance(f.x, f.y, of.x, of.y), pointdistance(f.x, f.y, ol.x, ol.y),
                         pointdistance(l.x, l.y, of.x, of.y), pointdistance(l.x, l.y, ol.x, ol.y)};
    int32_t pairing = 1;
    distance = d[0];
    for (int k = 1; k < 4; ++k)
        if (d[k] < distance) {
            distance = d[k];
            pairing = k + 1;
        }
    return pairing;
}

// Solves p1 + t*p = q1 + u*q with cross products. For (0,0)-(10,0) and (4,-2)-(4,2), d = 40, t =
// 16/40 = 0.4 and u = 20/40 = 0.5, so they cross at (4,0). Parallel segments do not cross, even
// when they overlap. x and y are written only on success.
bool segmentcross(double p1x, double p1y, double p2x, double p2y, double q1x, double q1y, double q2x,
                  double q2y, double &x, double &y)
{
    const double qx = q2x - q1x, qy = q2y - q1y;
    if (manhattan(qx, qy) < 0.05)
        return false;
    const double px = p2x - p1x, py = p2y - p1y;
    const double d = px * qy - py * qx;
    if (std::fabs(d) <= 1e-10)
        return false;
    const double rx = q1x - p1x, ry = q1y - p1y;
    const double t = (rx * qy - ry * qx) / d;
    const double u = (rx * py - ry * px) / d;
    // The slack lets segments that just touch at an end count despite rounding. It is relative to
    // length, 0.01 on a segment 100 long, and the margin in tsegbox has to be kept larger than it.
    if (t < -0.0001 || t > 1.0001 || u < -0.0001 || u > 1.0001)
        return false;
    x = p1x + t * px;
    y = p1y + t * py;
    return true;
}

// Only exactly equal coordinates match. The line must have at least one point, which is not
// checked here.
bool tline::isendpoint(double x, double y) const
{
    for (int32_t i : {firstpoint, lastpoint}) {
        const tfloatpoint e = pointat(i);
        if (manhattan(x - e.x, y - e.y) <= 0)
            return true;
    }
    return false;
}

bool tline::crossing(const tline &other, float &x, float &y, int32_t &segment, int32_t &othersegment) const
{
    return crossingwith(other, nullptr, nullptr, x, y, segment, othersegment);
}

// Finds the first crossing along one of the lines, not counting a place where both lines have an
// end point. Kept segments are used only when both entries are given. The segments returned are
// store indices of their start points, ready for split; on false the outputs are left alone.
bool tline::crossingwith(const tline &other, tlinesegentry *mine, tlinesegentry *theirs, float &x, float &y,
                         int32_t &segment, int32_t &othersegment) const
{
    if (!bounds.intersects(other.bounds) || pointcount() < 2 || other.pointcount() < 2)
        return false;
    // When this line's bounds contain the other's, the other line is the one walked. As the first
    // crossing along the walked line is returned, this also decides which of several crossings the
    // caller gets.
    const bool swapped = bounds.containsrect(other.bounds);
    const tline &walked = swapped ? other : *this;
    const tline &fixed = swapped ? *this : other;
    const float tol = shellsettings().dopusk;
    tfloatrect wide = fixed.bounds;
    wide.inflate(tol, tol);

    // Kept between calls to save allocations, and one set per thread so that tests running in
    // different threads do not overwrite each other's segments.
    thread_local std::vector<tseg> ownws, ownfs;
    std::unique_ptr<tsegtree> owntree;
    const tsegtree *tree = nullptr;
    const std::vector<tseg> *wsp = &ownws, *fsp = &ownfs;
    const std::vector<tsegbox> *wboxes = nullptr, *fboxes = nullptr;
    if (mine && theirs) {
        tlinesegentry &w = swapped ? *theirs : *mine;
        tlinesegentry &f = swapped ? *mine : *theirs;
        wsp = &w.segs;
        fsp = &f.segs;
        wboxes = &w.boxes;
        fboxes = &f.boxes;
        // Building a tree takes a pass over the whole fixed line, so it is done only when that
        // line is long and there are several segments to look up. A kept tree serves later tests
        // in which the same line is again the fixed one.
        if (f.segs.size() >= 32 && w.segs.size() >= 4) {
            if (!f.tree)
                f.tree = std::make_unique<tsegtree>(f.segs);
            tree = f.tree.get();
        }
    } else {
        segmentsof(walked, ownws);
        segmentsof(fixed, ownfs);
        if (ownfs.size() >= 32 && ownws.size() >= 4)
            tree = (owntree = std::make_unique<tsegtree>(ownfs)).get();
    }
    const std::vector<tseg> &ws = *wsp, &fs = *fsp;

    double cx = 0, cy = 0;
    for (size_t i = 0; i < ws.size(); ++i) {
        const tseg &s = ws[i];
        // segmentcross rejects a too short second segment but not a short first one, so the walked
        // segment is checked here by the same limit. Otherwise the result would depend on which
        // line is walked.
        if (manhattan(s.x2 - s.x1, s.y2 - s.y1) < 0.05 ||
            !boxesmeet(s, wide.Left, wide.Top, wide.Right, wide.Bottom))
            continue;
        // Leaves the point in cx and cy. The searches below stop at the first true result, so
        // these still hold the accepted crossing afterwards.
        auto counts = [&](size_t j) {
            const tseg &q = fs[j];
            if (!segmentcross(s.x1, s.y1, s.x2, s.y2, q.x1, q.y1, q.x2, q.y2, cx, cy))
                return false;
            if (!wboxes)
                return !(walked.isendpoint(cx, cy) && fixed.isendpoint(cx, cy));
            // The kept segments begin and end at the lines' end points.
            return !(segsendpoint(ws, cx, cy) && segsendpoint(fs, cx, cy));
        };
        // The three searches all go through the fixed line in order and stop at the lowest
        // matching segment, so the choice between them affects speed and not the answer.
        int64_t found = -1;
        if (tree) {
            found = tree->first(tsegbox(s), counts);
        } else if (fboxes) {
            // As the tree's leaves do: segments whose boxes miss cannot cross.
            const tsegbox &box = (*wboxes)[i];
            for (size_t j = 0; j < fs.size() && found < 0; ++j)
                if ((*fboxes)[j].meets(box) && counts(j))
                    found = static_cast<int64_t>(j);
        } else {
            for (size_t j = 0; j < fs.size() && found < 0; ++j)
                if (counts(j))
                    found = static_cast<int64_t>(j);
        }
        if (found < 0)
            continue;
        x = static_cast<float>(cx);
        y = static_cast<float>(cy);
        // Position i in a segment list is record firstpoint + i in the store.
        const int32_t wi = walked.firstpoint + static_cast<int32_t>(i);
        const int32_t fi = fixed.firstpoint + static_cast<int32_t>(found);
        segment = swapped ? fi : wi;
        othersegment = swapped ? wi : fi;
        return true;
    }
    return false;
}

// Finds a segment of real length next to a vertex, passing over repeated points: forwards from the
// vertex, or backwards when it is the last point or beyond. a and b stay in line order either way,
// and index is the end farther from the vertex. With records 10..12 where 10 and 11 coincide,
// vertex 10 gives segment 11-12 and index 12, and vertex 12 gives the same segment and index 11.
// If the points all coincide, index is -1.
void tline::segmentfrom(int32_t vertex, tfloatpoint &a, tfloatpoint &b, int32_t &index) const
{
    index = -1;
    if (pointcount() < 1)
        return;
    if (vertex < lastpoint) {
        int32_t i = std::max(vertex, firstpoint);
        a = b = pointat(i);
        for (; i < lastpoint; ++i) {
            a = pointat(i);
            b = pointat(i + 1);
            if (pointdistance(a.x, a.y, b.x, b.y) > 0) {
                index = i + 1;
                return;
            }
        }
        return;
    }
    a = b = pointat(lastpoint);
    for (int32_t i = lastpoint; i > firstpoint; --i) {
        a = pointat(i - 1);
        b = pointat(i);
        if (pointdistance(a.x, a.y, b.x, b.y) > 0) {
            index = i - 1;
            return;
        }
    }
}

// Works in two passes: the first counts the points left after dropping consecutive repeats, the
// second stores them. On failure the buffer is null, and what it held before is gone.
bool tline::topolygon(std::unique_ptr<tpointbuf> &buffer) const
{
    int32_t n = 0;
    tfloatpoint prev{};
    for (int32_t i = firstpoint; i <= lastpoint; ++i) {
        const tfloatpoint p = pointat(i);
        if (n == 0 || p.x != prev.x || p.y != prev.y)
            ++n;
        prev = p;
    }
    try {
        // One place more than the points counted, for the point that closes the ring.
        buffer = std::make_unique<tpointbuf>(n + 1);
    } catch (const std::bad_alloc &) {
        buffer.reset();
        return false;
    }
    if (buffer->capacity() < n + 1) {
        buffer.reset();
        return false;
    }
    int32_t k = 0;
    for (int32_t i = firstpoint; i <= lastpoint; ++i) {
        const tfloatpoint p = pointat(i);
        if (k > 0 && p.x == buffer->x()[k] && p.y == buffer->y()[k])
            continue;
        // The buffer's points are numbered from 1, so k is raised before the point is stored, and
        // k = 0 means that there is nothing to compare with yet.
        ++k;
        buffer->x()[k] = p.x;
        buffer->y()[k] = p.y;
    }
    buffer->setcount(n);
    buffer->closering();
    return true;
}

// The result is true when at least one end lies outside the rectangle, and also for a line without
// points. It is false only when both ends are inside.
bool tline::endsinrect(const tfloatrect &rect) const
{
    if (pointcount() < 1 || !bounds.intersects(rect))
        return true;
    const tfloatpoint a = pointat(firstpoint), b = pointat(lastpoint);
    return !(rect.containspoint(a.x, a.y) && rect.containspoint(b.x, b.y));
}

bool tline::inwindow(const trealcanvas &canvas) const
{
    return bounds.intersects(canvas.worldwindow());
}

bool pointinwindow(const trealcanvas &canvas, float x, float y)
{
    return canvas.worldwindow().containspoint(x, y);
}

bool rectinwindow(const trealcanvas &canvas, float left, float bottom, float right, float top)
{
    return floatrect(left, bottom, right, top).intersects(canvas.worldwindow());
}

// Appends copies of the records with their attributes and returns the index of the first. The
// records copied from are left in the store.
int32_t tline::copyrange(int32_t first, int32_t last)
{
    int32_t start = pointstore->count();
    for (int32_t i = first; i <= last; ++i) {
        float x, y;
        int32_t attribute;
        pointstore->getpoint(i, x, y, attribute);
        pointstore->addattr(attribute, x, y);
    }
    return start;
}

void tline::prependpoint(float x, float y)
{
    const int32_t n = pointcount();
    const int32_t start = pointstore->add(x, y);
    if (n > 0)
        copyrange(firstpoint, lastpoint);
    firstpoint = start;
    lastpoint = start + n;
    calcbounds();
}

void tline::appendpoint(float x, float y)
{
    const int32_t n = pointcount();
    // The whole line is copied even for one more point at its end, because the record after
    // lastpoint may belong to another line.
    const int32_t start = n > 0 ? copyrange(firstpoint, lastpoint) : pointstore->count();
    const int32_t end = pointstore->add(x, y);
    firstpoint = start;
    lastpoint = end;
    calcbounds();
}

// Cuts the line at a point on the segment that starts at the given store index. With records
// 10..14 and segment 12, this line keeps 10..12 plus the new point, and the new line gets the new
// point plus 13..14. The new line follows this one in the list and joins the same contours.
// Returns false, with nothing changed in the line, for a segment outside it or a point equal to
// one of its ends.
bool tline::split(int32_t segment, float x, float y, tline **created)
{
    if (created)
        *created = nullptr;
    // A segment outside the line would take points of other lines.
    if (segment < firstpoint || segment >= lastpoint || isendpoint(x, y))
        return false;
    auto *part = new tline(pointstore, linetype);
    part->Assign(*this);
    // Has to be set while this line still has its old lastpoint. prependpoint then gives the part
    // records of its own, so the two halves no longer share any.
    part->firstpoint = segment + 1;
    part->lastpoint = lastpoint;
    part->prependpoint(x, y);
    if (label) {
        part->label = std::make_unique<tlinelabel>(*label);
        part->label->shown = 0;
    }
    lastpoint = segment;
    appendpoint(x, y);
    part->next = next;
    next = part;
    for (tlinecontour *c : contours_) {
        for (int32_t i = 0; i < c->ringcount(); ++i) {
            if (c->ringline(i) != this)
                continue;
            const bool reversed = c->ringreversed(i);
            // Ring order follows the direction of travel. Going forwards the new part comes after
            // this line; in a reversed entry its far end is met first, so it goes in before.
            c->insertring(reversed ? i : i + 1, part, reversed);
            break;
        }
        part->addcontour(c);
    }
    calcbounds();
    part->calcbounds();
    // Continues the dash pattern across the cut. The length has to be taken after this line was
    // shortened: a phase of 2 and a remaining length of 30 give the part a phase of 32.
    part->dashphase = static_cast<float>(dashphase + length());
    if (created)
        *created = part;
    return true;
}

// Writes the points backwards as a new run, with their attributes, then flips the line's direction
// flags in its contours so that their rings are still travelled the same way round.
void tline::reverse()
{
    const int32_t n = pointcount();
    if (n < 1)
        return;
    const int32_t start = pointstore->count();
    for (int32_t i = lastpoint; i >= firstpoint; --i) {
        float x, y;
        int32_t attribute;
        pointstore->getpoint(i, x, y, attribute);
        pointstore->addattr(attribute, x, y);
    }
    firstpoint = start;
    lastpoint = start + n - 1;
    calcbounds();
    reverseincontours();
}

void tline::reverseincontours()
{
    for (tlinecontour *c : contours_)
        for (int32_t i = 0; i < c->ringcount(); ++i)
            if (c->ringline(i) == this)
                c->setringreversed(i, !c->ringreversed(i));
}

// Ties each end to the nearest place on the other line if it is close enough. The old end stays as
// a vertex and a point is added beyond it.
void tline::snapends(const tline &other, float distance)
{
    if (pointcount() < 1)
        return;
    const tfloatpoint a = pointat(firstpoint);
    const tnearest na = other.nearestpoint(a.x, a.y);
    // The comparison with nothing is needed besides the one with distance: another line without
    // segments has no nearest point, and a very large distance would let that result through.
    if (na.distance < nothing && na.distance <= distance)
        prependpoint(na.x, na.y);
    // Read only now because prependpoint may have moved the line to new records.
    const tfloatpoint b = pointat(lastpoint);
    const tnearest nb = other.nearestpoint(b.x, b.y);
    if (nb.distance < nothing && nb.distance <= distance)
        appendpoint(nb.x, nb.y);
    calcbounds();
}

// Shifts the line sideways by distance, to the side its side value gives, and joins the shifted
// segments where they intersect. For (0,0), (10,0), (10,10) and an offset of 2 the first segment
// shifts to y = 2 and the second to x = 8, giving (0,2), (8,2), (8,10). A null result gets a new
// line that the caller owns; an existing one is rewritten. If the points all coincide, result is
// left as it is.
void tline::parallel(tline *&result, float distance) const
{
    const double o = side > 0 ? distance : side < 0 ? -static_cast<double>(distance) : 0.0;
    tfloatpoint a, b;
    int32_t reached;
    segmentfrom(firstpoint, a, b, reached);
    // Past this point at least one segment has a length, so the direction used for the last point
    // is always set.
    if (reached < 0)
        return;

    std::vector<tfloatpoint> out;
    double px = 0, py = 0, pux = 0, puy = 0; // offset start and direction of the previous segment
    bool have = false;
    tfloatpoint s = pointat(firstpoint);
    for (int32_t i = firstpoint; i < lastpoint; ++i) {
        const tfloatpoint e = pointat(i + 1);
        const double dx = static_cast<double>(e.x) - s.x, dy = static_cast<double>(e.y) - s.y;
        const double len = std::hypot(dx, dy);
        // A repeated point has no direction, so it is skipped and the previous segment's direction
        // stays for the next corner.
        if (!(len > 0)) {
            s = e;
            continue;
        }
        const double ux = dx / len, uy = dy / len;
        const double ox = s.x - o * uy, oy = s.y + o * ux;
        if (!have) {
            out.push_back({static_cast<float>(ox), static_cast<float>(oy)});
        } else {
            // The sine of the turn times the offset squared. At an offset of 2, sines up to 0.025,
            // a turn of about 1.4 degrees, count as straight. There the intersection would need a
            // division by nearly zero, so the shifted vertex is used instead. An offset of 0
            // always takes that way and repeats the vertices.
            const double turn =
                (pux * std::fabs(o)) * (uy * std::fabs(o)) - (puy * std::fabs(o)) * (ux * std::fabs(o));
            if (std::fabs(turn) <= 0.1) {
                out.push_back({static_cast<float>(ox), static_cast<float>(oy)});
            } else {
                const double cr = pux * uy - puy * ux;
                const double t = ((ox - px) * uy - (oy - py) * ux) / cr;
                out.push_back({static_cast<float>(px + t * pux), static_cast<float>(py + t * puy)});
            }
        }
        have = true;
        px = ox;
        py = oy;
        pux = ux;
        puy = uy;
        s = e;
    }
    const tfloatpoint l = pointat(lastpoint);
    out.push_back({static_cast<float>(l.x - o * puy), static_cast<float>(l.y + o * pux)});

    const auto n = static_cast<int32_t>(out.size());
    if (!result) {
        result = new tline(pointstore, linetype);
        result->dashphase = dashphase;
        result->width = 0;
        result->side = 0;
        result->storedflag = 1;
        result->firstpoint = result->pointstore->count();
        for (const tfloatpoint &p : out)
            result->lastpoint = result->pointstore->add(p.x, p.y);
    } else if (result->pointcount() < n) {
        // Writing past the result's own records would move other lines' points.
        result->firstpoint = result->pointstore->count();
        for (const tfloatpoint &p : out)
            result->lastpoint = result->pointstore->add(p.x, p.y);
    } else {
        // Through the store's move so that its coordinate index stays in order.
        for (int32_t k = 0; k < n; ++k)
            result->pointstore->movepoint(result->firstpoint + k, out[k].x, out[k].y);
        // Records left over when the new shape has fewer points simply fall outside the line.
        result->lastpoint = result->firstpoint + n - 1;
    }
    result->calcbounds();
}

// Drops the other line from the rings of this line's contours where it stands next to this one, as
// needed once its points have become part of this line. Neighbours wrap round: in a ring of four,
// entry 0 lies beside 1 and 3. The other line's own contour list is not touched.
void tline::joinincontours(const tline &other)
{
    for (tlinecontour *c : contours_) {
        for (int32_t i = 0; i < c->ringcount();) {
            const int32_t n = c->ringcount();
            const bool beside =
                n > 1 && (c->ringline((i + 1) % n) == this || c->ringline((i + n - 1) % n) == this);
            if (c->ringline(i) == &other && beside)
                c->removering(i);
            else
                ++i;
        }
    }
}

bool tline::usedbycontour(const tlinecontour *contour) const
{
    return std::find(contours_.begin(), contours_.end(), contour) != contours_.end();
}

// Each contour known to either line must have both lines in its ring. Two lines without contours
// therefore pass, while a line compared with itself does not.
bool tline::samecontours(const tline &other) const
{
    if (&other == this)
        return false;
    for (const tline *line : {this, &other})
        for (const tlinecontour *c : line->contours_)
            if (!c->useslines(this) || !c->useslines(&other))
                return false;
    return true;
}

// Strip contours are passed over before the test is asked, so a line used only by strips, or by no
// contour, gives false.
bool tline::anynonstrip(bool (*test)(const tlinecontour &)) const
{
    for (const tlinecontour *c : contours_)
        if (!c->isstrip() && test(*c))
            return true;
    return false;
}

bool tline::bordersarea() const
{
    return anynonstrip([](const tlinecontour &) { return true; });
}

bool tline::boundsforest() const
{
    return anynonstrip([](const tlinecontour &c) { return c.kind() == 0; });
}

bool tline::boundscadastre() const
{
    return anynonstrip([](const tlinecontour &c) { return c.kind() == 1; });
}

bool tline::anyisregion() const
{
    return anynonstrip([](const tlinecontour &c) { return c.isregion(); });
}

bool tline::anyisarea() const
{
    return anynonstrip([](const tlinecontour &c) { return c.isarea(); });
}

bool tline::anyiscontour() const
{
    return anynonstrip([](const tlinecontour &c) { return c.iscontour(); });
}

// The line itself is skipped, so this can also be asked of a line that belongs to the ring.
bool tline::crossesring(const tlinecontour &contour) const
{
    float x, y;
    int32_t a, b;
    for (int32_t i = 0; i < contour.ringcount(); ++i) {
        const tline *l = contour.ringline(i);
        if (l && l != this && crossing(*l, x, y, a, b))
            return true;
    }
    return false;
}

// Gives the same answer from kept segments, for many tests against the same rings. This line's own
// segments are looked up only once a ring line's bounds meet its own.
bool tline::crossesring(const tlinecontour &contour, tlinesegments &segments) const
{
    float x, y;
    int32_t a, b;
    tlinesegentry *mine = nullptr;
    const std::vector<tlinesegentry *> &ring = segments.store_->of(contour);
    for (int32_t i = 0; i < contour.ringcount(); ++i) {
        const tline *l = contour.ringline(i);
        if (!l || l == this || !bounds.intersects(l->bounds))
            continue;
        if (!mine)
            mine = &segments.store_->of(*this);
        if (crossingwith(*l, mine, ring[size_t(i)], x, y, a, b))
            return true;
    }
    return false;
}

// True as soon as one point is not outside, where pointincontour returns 1 for outside and 0 for
// inside. The crossing test then covers a line whose points all lie outside while a segment passes
// through.
bool tline::inoroncontour(const tlinecontour &contour) const
{
    if (!bounds.intersects(contour.contourbounds()))
        return false;
    for (int32_t i = firstpoint; i <= lastpoint; ++i) {
        const tfloatpoint p = pointat(i);
        if (contour.pointincontour(p.x, p.y) != 1)
            return true;
    }
    return crossesring(contour);
}

// One point inside or one crossing is enough; the line need not lie wholly within. A line that
// only runs along the boundary does not count through its points.
bool tline::insidecontour(const tlinecontour &contour) const
{
    if (!bounds.intersects(contour.contourbounds()))
        return false;
    for (int32_t i = firstpoint; i <= lastpoint; ++i) {
        const tfloatpoint p = pointat(i);
        if (contour.pointincontour(p.x, p.y) == 0)
            return true;
    }
    return crossesring(contour);
}

// The exact opposite of insidecontour, step by step, so a change to one has to be made in the
// other.
bool tline::outsidecontour(const tlinecontour &contour) const
{
    if (!bounds.intersects(contour.contourbounds()))
        return true;
    for (int32_t i = firstpoint; i <= lastpoint; ++i) {
        const tfloatpoint p = pointat(i);
        if (contour.pointincontour(p.x, p.y) == 0)
            return false;
    }
    return !crossesring(contour);
}

// Painting.

void tline::Draw(const bool &abort, trealcanvas &canvas)
{
    if (abort || !inscalerange(range, enginevars().curscaleindex))
        return;
    drawbody(abort, canvas);
}

void tline::DrawSelected(const bool &abort, trealcanvas &canvas)
{
    DrawColour(abort, canvas, shellsettings().redcolor);
}

// Checks only the scale range. The level mask and the type's visible flag, which drawbody
// respects, do not hide a line drawn this way.
void tline::DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    if (abort || !inscalerange(range, enginevars().curscaleindex))
        return;
    DrawLineByStyle(abort, canvas, this, colour);
}

void tline::drawbody(const bool &abort, trealcanvas &canvas)
{
    const tshellsettings &s = shellsettings();
    if ((levelmask & s.drawlevel) == 0)
        return;
    const tlinetype &type = linetypes()[linetype];
    tcolor colour;
    // In this mode the contours decide the colour, kind 0 before kind 1, and the type's visible
    // flag is not looked at. In the other modes an invisible type ends the drawing here.
    if (s.rezhim == 1) {
        if (boundsforest())
            colour = s.boundcolor;
        else if (boundscadastre())
            colour = s.cadboundcolor;
        else
            colour = type.color;
    } else {
        if (!type.visible)
            return;
        colour = type.color;
    }
    // Printing comes before selection, so a selected line is still printed in its type's plot
    // colour.
    if (canvas.printoutput())
        colour = type.plotcolor;
    else if (selected)
        colour = s.selectedcolor;
    DrawLineByStyle(abort, canvas, this, colour);
}

tfloatrect linesamplerect(uint8_t linetype)
{
    return floatrect(0, 0, linetypes()[linetype].kind == 7 ? 15.0f : 10.0f, 5);
}

void tlinebucket::insert(tline *line)
{
    line->next = head;
    head = line;
    // The tail may be any line of the list, not necessarily the last, since append walks on from
    // it to the end.
    if (!tail)
        tail = line;
}

void tlinebucket::append(tline *line)
{
    line->next = nullptr;
    if (!head) {
        head = tail = line;
        return;
    }
    // The tail is kept only while a file is read; a split since then may
    // have put a line after it.
    if (!tail)
        tail = head;
    while (tail->next)
        tail = tail->next;
    tail->next = line;
    tail = line;
}

// Only unlinks the line; deleting it is left to the caller. Returns false if it is not in this
// list.
bool tlinebucket::remove(tline *line)
{
    tline *prev = nullptr;
    for (tline *l = head; l; prev = l, l = l->next) {
        if (l != line)
            continue;
        (prev ? prev->next : head) = l->next;
        // Keeps the tail from pointing at a line that is no longer in the list. When the first
        // line goes it becomes null, and append then starts from the head.
        if (tail == l)
            tail = prev;
        l->next = nullptr;
        return true;
    }
    return false;
}
