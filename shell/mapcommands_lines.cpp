// Line construction commands of the map window: joining two lines, the node
// point of two lines, extending and continuing a line, perpendicular and
// parallel lines, and the double lines at a distance and through a point.
#include "shell/mapcommands.h"

#include "foundation/cp1251.h"
#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/mapcommands_comb.h"
#include "shell/settings.h"

#include <cmath>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

const bool noabort = false;
// Red in the colour order of the symbology tables.
constexpr tcolor red = 255;
// Red fills the lowest byte, so blue is 255 * 65536.
constexpr tcolor blue = 16711680;

// As the edit commands draw: on the window's canvas and into its picture.
void drawonwindow(tafile &map, const std::function<void(trealcanvas &)> &draw)
{
    // A map without a window draws nothing, so undo items can run on it all the same. With a
    // picture window the callback runs twice, once for the canvas and once for the picture, and
    // must give the same result both times.
    tmapwindow *window = map.owner;
    if (!window)
        return;
    if (trealcanvas *canvas = window->canvas())
        draw(*canvas);
    if (auto *pictured = dynamic_cast<tpicturewindow *>(window))
        pictured->drawonpicture(draw);
}

// The rings of the contours a join touches, as they stand at one moment.
struct tringstate {
    // Plain pointers: the contour and its lines must still exist when the state is put back.
    tlinecontour *contour;
    std::vector<std::pair<tline *, bool>> links;
};

// Copies, for each contour of the line, the whole ring in order with the direction of every link,
// the other lines' links included.
std::vector<tringstate> ringstates(const tline &line)
{
    std::vector<tringstate> states;
    for (tlinecontour *c : line.contours()) {
        tringstate s{c, {}};
        for (int32_t i = 0; i < c->ringcount(); ++i)
            s.links.emplace_back(c->ringline(i), c->ringreversed(i));
        states.push_back(std::move(s));
    }
    return states;
}

void restorerings(const std::vector<tringstate> &states)
{
    for (const tringstate &s : states) {
        // Removed from the end so that the remaining indices hold, then inserted upwards so that
        // each index equals the current count: a ring of three goes 2, 1, 0 and comes back 0, 1,
        // 2.
        for (int32_t i = s.contour->ringcount() - 1; i >= 0; --i)
            s.contour->removering(i);
        for (std::size_t i = 0; i < s.links.size(); ++i)
            s.contour->insertring(int32_t(i), s.links[i].first, s.links[i].second);
    }
}

// Two lines joined into the first. The second leaves the map file and belongs
// to the item until an undo puts it back where it stood in its type's list, so
// that a saved map is the same file again. Every state is whole ranges and
// whole rings: the join only appends to the point store.
class tjoinlinescmd : public teditcmd
{
  public:
    // Must be constructed before the join touches anything, since it records the ranges, the rings
    // and the second line's predecessor as they stand. The first line's contours are enough:
    // joinlines lets lines in contours through only when both have the same ones.
    tjoinlinescmd(tafile &map, tline *first, tline *second)
        : teditcmd(map, second), first_(first), before_(rangeof(*first), rangeof(*second)),
          ringsbefore_(ringstates(*first))
    {
        tline *prev = nullptr;
        for (tline *l = map.lines(second->linetype).head; l && l != second; l = l->next)
            prev = l;
        prev_ = prev;
    }

    // Called once the join is made.
    void joined()
    {
        // The second line's range is recorded too, because joinpair may have reversed that line.
        after_ = {rangeof(*first_), rangeof(*line())};
        ringsafter_ = ringstates(*first_);
        setinmap(false);
    }

    void undo() override
    {
        map().markchanged();
        // Erased while the line still has its joined range; after setrange the old shape could no
        // longer be painted over.
        erasefirst();
        setrange(*first_, before_.first);
        setrange(*line(), before_.second);
        restorerings(ringsbefore_);
        tline *second = line();
        tlinebucket &bucket = map().lines(second->linetype);
        // Puts the second line back right after its former predecessor, which must itself stand in
        // the list again by now. If the predecessor was the last, the tail has to move as well, or
        // later lines would be linked past this one.
        if (prev_) {
            second->next = prev_->next;
            prev_->next = second;
            if (bucket.tail == prev_)
                bucket.tail = second;
        } else {
            map().insertline(second, second->linetype);
        }
        second->deleted = 0;
        // The extents are widened again in case they no longer cover the returning line.
        map().extents.unionwith(second->bounds);
        setinmap(true);
        showincolour();
        showfirst();
    }

    void redo() override
    {
        map().markchanged();
        // Both lines are erased in their separate shapes before the ranges change, and the second
        // is taken out of the map before the item claims it again.
        erasefirst();
        erase();
        map().removeline(line());
        setrange(*first_, after_.first);
        setrange(*line(), after_.second);
        restorerings(ringsafter_);
        setinmap(false);
        showfirst();
    }

  private:
    using trange = std::pair<int32_t, int32_t>;
    static trange rangeof(const tline &l) { return {l.firstpoint, l.lastpoint}; }
    static void setrange(tline &l, trange r)
    {
        l.firstpoint = r.first;
        l.lastpoint = r.second;
        // The bounds follow from the range, so every change of range recomputes them.
        l.calcbounds();
    }
    tline *line() const { return static_cast<tline *>(element()); }
    void erasefirst()
    {
        // Erasing means drawing in the background colour. The 0 without an owner is never seen, as
        // drawonwindow then draws nothing.
        const tcolor background = map().owner ? map().owner->backgroundcolor() : 0;
        drawonwindow(map(), [&](trealcanvas &c) { first_->DrawColour(noabort, c, background); });
    }
    void showfirst()
    {
        drawonwindow(map(), [&](trealcanvas &c) { first_->Draw(noabort, c); });
    }

    tline *first_;
    // Null when the second line headed its list.
    tline *prev_ = nullptr;
    // The first line's range, then the second's, each as first and last point index.
    std::pair<trange, trange> before_, after_;
    std::vector<tringstate> ringsbefore_, ringsafter_;
};

} // namespace

void tmapcommands::joinlines()
{
    tline *first = nullptr, *second = nullptr;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t segment1 = -1, segment2 = -1;
    while (picktwolines(first, x1, y1, segment1, second, x2, y2, segment2, true)) {
        tafile *m = map();
        double distance = 0;
        const int32_t pairing = first->nearestends(*second, distance);
        const bool free = first->contours().empty() && second->contours().empty();
        if (!free && !(distance == 0 && first->samecontours(*second))) {
            view_.message(std::string("Линиите не могат да се обединят"_w));
            drawelement(first);
            drawelement(second);
            continue;
        }
        if (distance < 0.01 || view_.ask(std::string("Наистина ли искате да ги обединя ?"_w))) {
            joinpair(*m, first, second, pairing);
            view_.updatemenus();
        }
        drawelement(first);
    }
}

// Writes the points of both lines as one new run at the end of a's store and points a at it. The
// old points are left where they are, which is what lets the undo item restore the lines by their
// ranges alone.
void tmapcommands::joinpair(tafile &m, tline *a, tline *b, int32_t pairing)
{
    // Comes first, because the constructor records the state before the join.
    auto *item = new tjoinlinescmd(m, a, b);
    eraseelement(a);
    eraseelement(b);
    // A's end meets B's start.
    if (pairing == 1 || pairing == 2)
        a->reverse();
    // Pairing 1 reverses only a, 2 reverses both, 3 neither and 4 only b, so b can always be
    // appended straight after a.
    if (pairing == 2 || pairing == 4)
        b->reverse();
    m.removeline(b);
    tpointstore &store = *a->pointstore;
    const int32_t start = store.count();
    float lastx = 0, lasty = 0;
    // Reads through the line's own store, which need not be the one written to. The ranges are set
    // only after both copies, so the loop bounds stay fixed while the store grows.
    const auto append = [&](const tline &l, int32_t from) {
        for (int32_t i = from; i <= l.lastpoint; ++i) {
            float x = 0, y = 0;
            int32_t attribute = 0;
            l.pointstore->getpoint(i, x, y, attribute);
            // Drops a point equal to the one just written: a ending at (5, 5) and b starting there
            // give a single point, with a's attribute. The count test keeps the very first point
            // from being compared with the initial zeros.
            if (store.count() > start && x == lastx && y == lasty)
                continue;
            store.addattr(attribute, x, y);
            lastx = x;
            lasty = y;
        }
    };
    append(*a, a->firstpoint);
    append(*b, b->firstpoint);
    a->firstpoint = start;
    a->lastpoint = store.count() - 1;
    m.markchanged();
    a->calcbounds();
    // Called before joined(), which records the rings in their final form.
    a->joinincontours(*b);
    // The second line is out of the map now, so neither of the map's found pointers may go on
    // naming it.
    if (m.foundline == b)
        m.foundline = nullptr;
    if (m.foundelement == b)
        m.foundelement = nullptr;
    item->joined();
    // The second line now belongs to the item: a later undo finds it there.
    m.undo().add(item);
}

// Breaks two lines where they cross. If they do not cross, a's ends are snapped to b and then, if
// that fails, b's ends to a, each time followed by a new search. Ends that already touch are
// neither snapped nor split.
void tmapcommands::nodepoint()
{
    tline *a = nullptr, *b = nullptr;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t segment1 = -1, segment2 = -1;
    while (picktwolines(a, x1, y1, segment1, b, x2, y2, segment2, true)) {
        tafile *m = map();
        const float tolerance = shellsettings().dopusk;
        const auto ranges = [&] {
            return std::make_tuple(a->firstpoint, a->lastpoint, b->firstpoint, b->lastpoint);
        };
        // Compared further down to learn whether a snap altered a line even though no crossing
        // came of it.
        const auto before = ranges();
        float x = 0, y = 0;
        int32_t sa = -1, sb = -1;
        bool crossed = a->crossing(*b, x, y, sa, sb);
        bool touching = false;
        if (!crossed) {
            touching = a->touchesends(*b, tolerance);
            if (!touching) {
                a->snapends(*b, tolerance);
                crossed = a->crossing(*b, x, y, sa, sb);
            }
            if (!crossed && !touching) {
                touching = b->touchesends(*a, tolerance);
                if (!touching) {
                    b->snapends(*a, tolerance);
                    // The roles are swapped here, so the segment outputs are swapped too: sa must
                    // stay a's segment for the split below.
                    crossed = b->crossing(*a, x, y, sb, sa);
                }
            }
        }
        if (!crossed) {
            // A snap that found no crossing still moved an end.
            if (ranges() != before) {
                m->undo().clear();
                m->markchanged();
            }
            if (!touching)
                view_.message(std::string("Линиите не се пресичат"_w));
            drawelement(a);
            drawelement(b);
            continue;
        }
        for (tline *line : {a, b}) {
            tline *part = nullptr;
            // A line may yield no new part; only one that was made is drawn.
            if (line->split(line == a ? sa : sb, x, y, &part) && part)
                drawelement(part);
        }
        drawelement(a);
        drawelement(b);
        drawcross(red, x, y);
        // Undo items may refer to the lines as they were.
        m->undo().clear();
        m->markchanged();
    }
}

namespace
{

// An extended line: its range and dash phase before the change.
class textendlinecmd : public teditcmd
{
  public:
    // Takes the values from before the extension, while the line already has the new ones.
    textendlinecmd(tafile &map, tline *line, int32_t first, int32_t last, float dashphase)
        : teditcmd(map, line), first_(first), last_(last), dashphase_(dashphase)
    {
    }
    // Undo swaps the item's values with the line's, so running it again restores the other state.
    // An item holding 10 to 14 for a line at 40 to 46 holds 40 to 46 afterwards.
    void redo() override { undo(); }
    void undo() override
    {
        map().markchanged();
        auto *line = static_cast<tline *>(element());
        // Erased before the swap, while the line still has the shape and dash phase it was drawn
        // with.
        erase();
        std::swap(line->firstpoint, first_);
        std::swap(line->lastpoint, last_);
        std::swap(line->dashphase, dashphase_);
        line->calcbounds();
        show();
    }

  private:
    int32_t first_, last_;
    float dashphase_;
};

// The line's points copied to the end of its store, the given end last.
void copytoend(tline &line, bool startlast)
{
    // The old points stay in place, so an undo item can return to the old range. With the copy at
    // the end of the store, further points can simply follow it.
    tpointstore &store = *line.pointstore;
    const int32_t start = store.count(), n = line.pointcount();
    for (int32_t k = 0; k < n; ++k) {
        float x = 0, y = 0;
        int32_t attribute = 0;
        // With startlast the range 10 to 12 in a store of 20 is written as 12, 11, 10 to places
        // 20, 21, 22.
        store.getpoint(startlast ? line.lastpoint - k : line.firstpoint + k, x, y, attribute);
        store.addattr(attribute, x, y);
    }
    line.firstpoint = start;
    line.lastpoint = start + n - 1;
}

// A point after the line's last, which stays at the end of the store unless
// something else has been appended since.
void appendtoline(tline &line, float x, float y)
{
    // Only when the line's last point is also the store's last can the range grow by one;
    // otherwise it would take in points that belong to something else.
    if (line.lastpoint == line.pointstore->count() - 1)
        line.lastpoint = line.pointstore->add(x, y);
    else
        line.appendpoint(x, y);
}

// Turned back after an extension from its start: the dash pattern keeps its place.
void turnback(tline &line, double oldlength)
{
    // Copying with startlast a second time restores the original direction, with the new points
    // now in front.
    copytoend(line, true);
    line.calcbounds();
    // The phase goes back by the length gained: from 100 to 130 with phase 5 gives -25.
    line.dashphase = static_cast<float>(line.dashphase - (line.length() - oldlength));
}

} // namespace

// Projects the cursor onto the line through anchor_ along (dirx_, diry_), which must have length
// 1. With anchor (10, 10), direction (1, 0) and cursor (25, 17), t is 15 and the result (25, 10).
tfloatpoint tmapcommands::alongdirection(tfloatpoint cursor) const
{
    const double t = (cursor.x - anchor_.x) * dirx_ + (cursor.y - anchor_.y) * diry_;
    return {static_cast<float>(anchor_.x + t * dirx_), static_cast<float>(anchor_.y + t * diry_)};
}

// Mode 1 extends the line straight on to the foot of one picked point; other modes append picked
// points until the wait ends or the line is closed. The working end is always put last in the
// store, and a line extended at its start is turned back afterwards.
void tmapcommands::extendline(uint8_t mode)
{
    prompt("Посочете линия за удължаване"_w);
    float px = 0, py = 0;
    while (waitpoint(px, py, rbpoint)) {
        tafile *m = map();
        if (!m)
            break;
        float nx = 0, ny = 0;
        int32_t segment = -1;
        double distance = 0;
        tline *line = nullptr;
        if (!view_.collection().hits(m).findnearestline(canvas(), px, py, nx, ny, segment, distance, line))
            continue;
        if (!line)
            break;
        m->foundline = line;
        view_.drawonpicture([&](trealcanvas &c) { line->DrawColour(noabort, c, blue); });
        if (!line->contours().empty()) {
            view_.message(std::string("Линията е част от контур"_w));
            drawelement(line);
            continue;
        }
        const tfloatpoint first = line->pointat(line->firstpoint), last = line->pointat(line->lastpoint);
        const auto squared = [&](tfloatpoint q) {
            return (double(px) - q.x) * (double(px) - q.x) + (double(py) - q.y) * (double(py) - q.y);
        };
        // The end nearer to the click is extended, and the last point on a tie. Squared distances
        // are enough for the comparison.
        const bool atstart = squared(first) < squared(last);
        const tfloatpoint end = atstart ? first : last;
        std::optional<tfloatpoint> neighbour;
        // Skips points that coincide with the end. A line without a differing point has no
        // direction, and the division by norm below would be by zero.
        for (int32_t k = 1; k < line->pointcount() && !neighbour; ++k) {
            const tfloatpoint q = line->pointat(atstart ? line->firstpoint + k : line->lastpoint - k);
            if (q.x != end.x || q.y != end.y)
                neighbour = q;
        }
        if (!neighbour) {
            drawelement(line);
            continue;
        }
        closeline_ = false;
        // Taken before copytoend replaces the range; the undo item and turnback need the old
        // values.
        const int32_t oldfirst = line->firstpoint, oldlast = line->lastpoint;
        const float oldphase = line->dashphase;
        const double oldlength = line->length();
        anchor_ = end;
        drawcross(shellsettings().redcolor, end.x, end.y);
        const double dx = double(end.x) - neighbour->x, dy = double(end.y) - neighbour->y;
        const double norm = std::hypot(dx, dy);
        dirx_ = dx / norm;
        diry_ = dy / norm;
        bool extended = false;
        if (mode == 1) {
            prompt("Посочете до коя точка"_w);
            perpendicular_ = true;
            float qx = 0, qy = 0;
            const bool given = waitpoint(qx, qy, rbcallback);
            perpendicular_ = false;
            // Set anew after the wait, because alongdirection projects from it.
            anchor_ = end;
            if (!given) {
                drawelement(line);
                continue;
            }
            // The line has to be erased before its points change, or the old drawing would remain.
            eraseelement(line);
            copytoend(*line, atstart);
            m->markchanged();
            const tfloatpoint to = alongdirection({qx, qy});
            appendtoline(*line, to.x, to.y);
            line->calcbounds();
            if (atstart)
                turnback(*line, oldlength);
            extended = true;
        } else {
            prompt("Посочете точка"_w);
            // Closing is offered only from three points on.
            closebutton_ = line->pointcount() >= 3;
            view_.setclosebutton(closebutton_);
            float qx = 0, qy = 0;
            const bool given = waitpoint(qx, qy, rbline);
            // A close ends the wait without a point, so it is accepted here as well: the line is
            // then closed at once with no new point.
            if (given || (closeline_ && !bodyswitched())) {
                eraseelement(line);
                copytoend(*line, atstart);
                m->markchanged();
                if (given) {
                    appendtoline(*line, qx, qy);
                    line->calcbounds();
                    drawelement(line);
                    while (!closeline_ && waitpoint(qx, qy, rbline)) {
                        appendtoline(*line, qx, qy);
                        line->calcbounds();
                        drawelement(line);
                    }
                }
                if (closeline_ && !bodyswitched()) {
                    // After copytoend the first point is the end opposite the one being extended,
                    // and closing returns to it.
                    const tfloatpoint start = line->pointat(line->firstpoint);
                    appendtoline(*line, start.x, start.y);
                    line->calcbounds();
                }
                // Erased before turnback, which changes the dash phase the line was drawn with.
                eraseelement(line);
                if (atstart)
                    turnback(*line, oldlength);
                extended = true;
            }
            closeline_ = false;
            closebutton_ = false;
            view_.setclosebutton(false);
        }
        if (extended) {
            // One item covers the whole extension, so a single undo takes back all points added in
            // this pass.
            m->undo().add(new textendlinecmd(*m, line, oldfirst, oldlast, oldphase));
            m->markchanged();
            m->foundline = line;
        }
        drawelement(line);
        if (bodyswitched())
            break;
        prompt("Посочете линия за удължаване"_w);
    }
    bandoff();
}

// Draws a new line through a picked point, perpendicular to the picked segment for kind 0 and
// parallel to it otherwise. The second point gives only the length and the sense, as it is
// projected onto that direction.
void tmapcommands::rightlines(uint8_t kind)
{
    tline *line = nullptr;
    float nx = 0, ny = 0;
    int32_t segment = -1;
    while (pickline("Посочете линия"_w, line, nx, ny, segment, true)) {
        tafile *m = map();
        view_.drawonpicture([&](trealcanvas &c) { line->DrawSelected(noabort, c); });
        drawcross(shellsettings().redcolor, nx, ny);
        tfloatpoint a{}, b{};
        int32_t reached = -1;
        line->segmentfrom(segment, a, b, reached);
        if (reached < 0) {
            drawelement(line);
            continue;
        }
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, norm = std::hypot(dx, dy);
        // For a segment from (0, 0) to (3, 4) the parallel direction is (0.6, 0.8) and the
        // perpendicular one (-0.8, 0.6).
        dirx_ = kind == 0 ? -dy / norm : dx / norm;
        diry_ = kind == 0 ? dx / norm : dy / norm;
        prompt("Посочете точка"_w);
        float px = 0, py = 0;
        if (!waitpoint(px, py, rbpoint)) {
            drawelement(line);
            break;
        }
        anchor_ = {px, py};
        perpendicular_ = true;
        float qx = 0, qy = 0;
        const bool given = waitpoint(qx, qy, rbcallback);
        perpendicular_ = false;
        anchor_ = {px, py};
        if (!given) {
            drawelement(line);
            break;
        }
        const tfloatpoint to = alongdirection({qx, qy});
        m->markchanged();
        const auto type = static_cast<uint8_t>(view_.linetype());
        // The new line shares the picked line's point store but takes the type currently chosen in
        // the window.
        tline *made = newtwopointline(line->pointstore, type, px, py, to.x, to.y);
        m->insertline(made, type);
        drawelement(made);
        m->undo().add(new taddlinecmd(*m, made));
        drawelement(line);
        view_.updatemenus();
    }
    bandoff();
    prompt("");
}

// Makes a parallel of the line. With through, the distance is measured to a picked point;
// otherwise it is the stored one and the point only tells the side.
void tmapcommands::doubleline(tafile &m, tline *line, bool through)
{
    // A reference to the program-wide value: a change made by the number dialog is seen here, and
    // a measured distance stays for later commands.
    float &doubledistance = lineparams().doubledistance;
    view_.drawonpicture([&](trealcanvas &c) { line->DrawSelected(noabort, c); });
    // Used on every way out, so the line loses its selected look and the command's prompt returns.
    const auto finish = [&] {
        drawelement(line);
        prompt(mapcommandname(current_));
    };
    tnearest foot;
    float px = 0, py = 0;
    if (through) {
        do {
            prompt("Посочете точка"_w);
            if (!waitpoint(px, py, rbpoint))
                return finish();
            foot = line->nearestpoint(px, py);
        } while (!(foot.distance > 0 && foot.distance < tline::nothing));
        doubledistance = static_cast<float>(foot.distance);
    } else {
        // The number dialog asks for the distance; only the side is pointed at.
        if (!view_.opentarget(tmaptarget::numberdialog, &m, line))
            return finish();
        do {
            prompt("Посочете страната на втората линия"_w);
            if (!waitpoint(px, py, rbpoint))
                return finish();
            // A point within 0.01 of the line is asked for again, as it hardly tells a side.
            foot = line->nearestpoint(px, py);
        } while (!(foot.distance > 0.01 && foot.distance < tline::nothing));
    }
    tfloatpoint a{}, b{};
    int32_t reached = -1;
    line->segmentfrom(foot.segment, a, b, reached);
    if (reached < 0)
        return finish();
    // The sign tells the side of a to b on which the point lies: a (0, 0), b (10, 0) and point (5,
    // 3) give 30, point (5, -3) gives -30.
    double side = (double(a.x) - px) * (double(b.y) - py) - (double(a.y) - py) * (double(b.x) - px);
    // Here b was found before the segment, so a to b runs against the line's own order and the
    // sign must flip.
    if (reached < foot.segment)
        side = -side;
    // The side for parallel is passed through the line's own field, so the old value is kept and
    // put back right after the call.
    const int8_t saved = line->side;
    line->side = side > 0 ? 1 : side < 0 ? -1 : 0;
    tline *made = nullptr;
    line->parallel(made, doubledistance);
    line->side = saved;
    if (made) {
        const auto type = static_cast<uint8_t>(view_.linetype());
        // Set before the insertion, so that the line's own type agrees with the list it is filed
        // in.
        made->linetype = type;
        m.undo().add(new taddlinecmd(m, made));
        m.insertline(made, type);
        m.markchanged();
        drawelement(made);
        view_.updatemenus();
    }
    finish();
}
