/*
 * Turns a chain of map lines into a closed contour. The chain in entries_ is picked line by line
 * with add or followed from a point by trace; close then makes neighbours meet and sets each
 * entry's direction, and file links the lines into a new contour. Cutting adds parts to the map
 * that the hit index may not know, so made_ lists them and searches look in both. mark takes a
 * snapshot and journal_ records later cuts and extensions, which rollback undoes. revision_ tells
 * the class's own map changes from those of others.
 */
#include "mapdoc/edit/contourbuild.h"

#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// A distance beyond any real gap; trimpair gives it to ends that must not be extended.
constexpr double never = 1e30;

tfloatpoint firstof(const tline &l)
{
    return l.pointat(l.firstpoint);
}

tfloatpoint lastof(const tline &l)
{
    return l.pointat(l.lastpoint);
}

uint8_t styleof(const tline &l)
{
    return ::linetypes()[l.linetype].kind;
}

// Exact equality, for ends that share a vertex after a cut; meets is the test with a tolerance.
bool same(tfloatpoint a, tfloatpoint b)
{
    return a.x == b.x && a.y == b.y;
}

// The first vertex from the end that differs from it, walking into the line.
bool awayfrom(const tline &l, bool fromlast, tfloatpoint end, tfloatpoint &away)
{
    // Repeated vertices at the end are stepped over, as they give no direction. False means that
    // every further point coincides with the end.
    const int32_t step = fromlast ? -1 : 1;
    for (int32_t i = fromlast ? l.lastpoint + step : l.firstpoint + step;
         i >= l.firstpoint && i <= l.lastpoint; i += step) {
        away = l.pointat(i);
        if (!same(away, end))
            return true;
    }
    return false;
}

double direction(tfloatpoint from, tfloatpoint to)
{
    return std::atan2(double(to.y) - from.y, double(to.x) - from.x);
}

// Near zero a float keeps the rounding error of the crossing's arithmetic,
// which elsewhere rounds away: a crossing that close to an end of the two
// segments is that end, else the lines meeting there are cut into parts of no
// length, and those again at every later trace.
void snaptoend(const tline &a, int32_t sa, const tline &b, int32_t sb, float &x, float &y)
{
    // Far from zero this is below a float's own spacing, about 0.00006 near 1000, so there only an
    // equal point passes. Near zero it matters: a crossing at 0.0000001 with an end at 0 becomes
    // exactly 0.
    constexpr double rounding = 1e-6;
    for (const tfloatpoint p : {a.pointat(sa), a.pointat(sa + 1), b.pointat(sb), b.pointat(sb + 1)})
        if (std::fabs(double(p.x) - x) + std::fabs(double(p.y) - y) <= rounding) {
            x = p.x;
            y = p.y;
            return;
        }
}
} // namespace

tcontourbuild::tcontourbuild(tafile &map, tmaphits &hits) : map_(map), hits_(hits) {}

// Type 1 passes here and is refused separately by the callers. trace asks this for the lines that
// continue the chain, not for the one it starts on.
bool tcontourbuild::contourtype(uint8_t type)
{
    switch (type) {
    case 15:
    case 17:
    case 91:
        return false;
    default:
        return !(type >= 25 && type <= 29) && !(type >= 41 && type <= 46) && !(type >= 50 && type <= 54);
    }
}

bool tcontourbuild::meets(tfloatpoint a, tfloatpoint b) const
{
    // The distance is the sum of both offsets, not the straight line: 0.3 across and 0.3 up count
    // as 0.6. The tolerance is read from the settings at each call.
    return std::fabs(double(a.x) - b.x) + std::fabs(double(a.y) - b.y) <= shellsettings().dopusk;
}

void tcontourbuild::show(tline *line, tcolor colour)
{
    if (drawline && line)
        drawline(*line, colour, false);
}

void tcontourbuild::shownormal(tline *line)
{
    if (drawline && line)
        drawline(*line, 0, true);
}

// The snapshot and the journal count too, since rollback would use their pointers even after the
// line has left entries_.
bool tcontourbuild::holds(const tline *line) const
{
    const auto listed = [line](const std::vector<tentry> &list) {
        return std::any_of(list.begin(), list.end(), [line](const tentry &e) { return e.line == line; });
    };
    return listed(entries_) || listed(marked_) ||
           std::find(made_.begin(), made_.end(), line) != made_.end() ||
           std::any_of(journal_.begin(), journal_.end(),
                       [line](const tchange &c) { return c.line == line || c.part == line; });
}

// Operations nest, as when clear calls droplast; only the end of the outermost one carries out a
// forget that abandon has postponed.
tcontourbuild::toperation::~toperation()
{
    if (--build_.depth_ == 0 && build_.forgetpending_)
        build_.forget();
}

// While an operation runs, it still walks the lists and holds references into them, so they are
// emptied only at its end.
void tcontourbuild::abandon()
{
    if (depth_ > 0)
        forgetpending_ = true;
    else
        forget();
}

// Drops the pointers only: nothing is redrawn and cuts already made stay in the map.
void tcontourbuild::forget()
{
    forgetpending_ = false;
    entries_.clear();
    made_.clear();
    journal_.clear();
    marked_.clear();
    chain_ = 0;
}

bool tcontourbuild::add(tline *line, float x, float y)
{
    toperation operation(*this);
    // Only an immediate repeat of the last line is refused; the same line may come again later in
    // the chain.
    if (!line || int32_t(entries_.size()) >= maxlines || (!entries_.empty() && entries_.back().line == line))
        return false;
    const tnearest n = line->nearestpoint(x, y);
    // The stored point lies on the line and later decides which part the entry keeps when the line
    // is cut. The direction is provisional until close sets it.
    entries_.push_back({line, true, {n.x, n.y}});
    return true;
}

void tcontourbuild::droplast()
{
    toperation operation(*this);
    if (entries_.empty())
        return;
    shownormal(entries_.back().line);
    entries_.pop_back();
}

void tcontourbuild::clear()
{
    toperation operation(*this);
    while (!entries_.empty())
        droplast();
}

tfloatrect tcontourbuild::box() const
{
    tfloatrect r;
    // The first box is copied, not united, so the coordinates of the default rectangle never enter
    // the result. An empty chain gives that default rectangle.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (i == 0)
            r = entries_[i].line->bounds;
        else
            r.unionwith(entries_[i].line->bounds);
    return r;
}

void tcontourbuild::remember(tline *line)
{
    made_.push_back(line);
}

void tcontourbuild::mark()
{
    // Older changes leave the journal, so a rollback reaches back to this moment and no further.
    journal_.clear();
    marked_ = entries_;
    markedchanged_ = changed_;
    markedsaved_ = map_.saved;
}

// Must be called before the line changes, because it records the range of points to return to.
void tcontourbuild::journal(tline *line, tline *part)
{
    journal_.push_back({line, line->firstpoint, line->lastpoint, line->dashphase, part});
}

void tcontourbuild::rollback()
{
    toperation operation(*this);
    // Newest first, because one line may have changed several times. If its range went from 0-9 to
    // 0-5 and then to 0-3, the steps back give 0-5 and then 0-9.
    for (auto c = journal_.rbegin(); c != journal_.rend(); ++c) {
        if (tline *part = c->part) {
            // The part is taken out of the rings, the map and made_ before it is disposed of, so
            // that none of them keeps a pointer to it.
            for (tlinecontour *contour : part->contours())
                for (int32_t i = 0; i < contour->ringcount(); ++i)
                    if (contour->ringline(i) == part) {
                        contour->removering(i);
                        break;
                    }
            part->clearcontours();
            shownormal(part);
            map_.removeelement(part);
            made_.erase(std::remove(made_.begin(), made_.end(), part), made_.end());
            disposeline(part);
        }
        // Restoring the range also drops a point that trimpair added, as that lies outside the old
        // range.
        c->line->firstpoint = c->first;
        c->line->lastpoint = c->last;
        c->line->dashphase = c->dashphase;
        c->line->calcbounds();
    }
    if (!journal_.empty()) {
        map_.markchanged();
        // The index may hold a part just disposed of.
        hits_.changed();
    }
    journal_.clear();
    // The current entries may point to disposed parts, so the snapshot replaces them whole.
    entries_ = marked_;
    changed_ = markedchanged_;
    // Put back after markchanged, so that the flag ends as it was at the mark.
    map_.saved = markedsaved_;
    for (const tentry &e : entries_)
        show(e.line, highlight);
}

bool tcontourbuild::cut(tline *line, int32_t segment, float x, float y, std::size_t from)
{
    // Taken before the split, which changes the range, but journalled only once the split has
    // succeeded.
    const tchange before{line, line->firstpoint, line->lastpoint, line->dashphase, nullptr};
    tline *part = nullptr;
    if (!line->split(segment, x, y, &part) || !part)
        return false;
    journal_.push_back(before);
    journal_.back().part = part;
    changed_ = true;
    map_.markchanged();
    // Taking over the new revision marks the change as our own, so the next trace keeps made_.
    revision_ = map_.revision;
    remember(part);
    for (std::size_t i = from; i < entries_.size(); ++i) {
        tentry &e = entries_[i];
        if (e.line != line)
            continue;
        // An entry follows the piece nearer to its stored point. With the point at distance 0 from
        // the new part and 12 from the shortened line, the entry moves to the part; a tie leaves
        // it on the line.
        const double keep = line->nearestpoint(e.point.x, e.point.y).distance;
        const double other = part->nearestpoint(e.point.x, e.point.y).distance;
        if (other < keep)
            e.line = part;
        shownormal(e.line == part ? line : part);
        show(e.line, highlight);
    }
    return true;
}

bool tcontourbuild::cutcrossing(tline *a, tline *b, std::size_t from)
{
    float x = 0, y = 0;
    int32_t sa = -1, sb = -1;
    if (a == b || !a->crossing(*b, x, y, sa, sb))
        return false;
    // Both lines are cut at the same adjusted point, so that their new ends can be equal and not
    // merely close.
    snaptoend(*a, sa, *b, sb, x, y);
    // Two separate statements, because joining the calls with || would skip the second cut
    // whenever the first succeeds.
    const bool ca = cut(a, sa, x, y, from);
    const bool cb = cut(b, sb, x, y, from);
    return ca || cb;
}

void tcontourbuild::cutjunctions()
{
    // Needs at least one entry. Cuts may move that entry to another part, so the line is read
    // again through the index after each of them.
    const std::size_t last = entries_.size() - 1;
    std::vector<tline *> near;
    hits_.linesin(entries_[last].line->bounds, near, true);
    // Gathered in a list of its own, because each cut below appends to made_.
    for (tline *l : made_)
        if (l->bounds.intersects(entries_[last].line->bounds) &&
            std::find(near.begin(), near.end(), l) == near.end())
            near.push_back(l);
    // Lower line types are cut first; equal types keep the order in which they were found.
    std::stable_sort(near.begin(), near.end(),
                     [](const tline *a, const tline *b) { return a->linetype < b->linetype; });
    for (tline *other : near) {
        tline *current = entries_[last].line;
        if (other == current || other->deleted || other->linetype == 1 || !contourtype(other->linetype) ||
            other->pointcount() < 2)
            continue;
        // Crossings come first; a line that has been cut here is not tested for touching ends.
        if (cutcrossing(current, other, 0)) {
            show(entries_[last].line, tracecolour);
            continue;
        }
        // The other line may end exactly on this one without crossing it. Then only the current
        // line is cut, which makes the junction an end of it.
        for (const tfloatpoint end : {lastof(*other), firstof(*other)}) {
            current = entries_[last].line;
            // A point outside the line's box is off the line: no walk along it.
            const tnearest n = current->nearestwithin(end.x, end.y, 0);
            if (n.distance == 0 && cut(current, n.segment, n.x, n.y, 0))
                show(entries_[last].line, tracecolour);
        }
    }
}

// Follows the boundary of the area around the point, at each junction taking the line that turns
// most towards it. True means that the walk ended by itself, at the start, at a dead end or at the
// line limit; whether the chain is closed is for close to find out. On false, the entries gathered
// so far remain.
bool tcontourbuild::trace(float x, float y)
{
    toperation operation(*this);
    entries_.clear();
    // Changes of others make the index be built again, with every line.
    const bool ours = revision_ == map_.revision;
    // While the revision is still ours the index is not rebuilt, and made_ supplies the parts it
    // lacks.
    if (!ours)
        made_.clear();
    const auto accept = [](const tline &l) {
        return l.linetype != 1 && styleof(l) != 12 && l.pointcount() >= 2;
    };
    double distance = 0;
    tline *first = nullptr;
    hits_.nearestline(x, y, accept, distance, first, ours);
    for (tline *l : made_)
        if (accept(*l))
            if (const double d = l->nearestpoint(x, y).distance; d < distance) {
                distance = d;
                first = l;
            }
    revision_ = map_.revision;
    if (!first)
        return false;
    const tnearest n = first->nearestpoint(x, y);
    entries_.push_back({first, true, {n.x, n.y}});
    tfloatpoint p1, p2;
    int32_t reached = -1;
    first->segmentfrom(std::max(n.segment, first->firstpoint), p1, p2, reached);
    // The sign tells on which side of the segment the point lies. For a segment from (0,0) to
    // (10,0) and the point (5,-2) it is -20, so the point is on the right, with y upwards.
    const double cross = (double(p1.x) - x) * (double(p2.y) - y) - (double(p2.x) - x) * (double(p1.y) - y);
    // A point on the line or on the segment's extension has no side, so no turning rule can be
    // chosen.
    if (reached < 0 || cross == 0 || distance == 0)
        return false;
    const bool right = cross < 0;
    // A line that returns to its own start is the whole boundary.
    if (meets(firstof(*first), lastof(*first)))
        return true;
    for (;;) {
        // pumping_ is set just while the callback runs. An abandon called from there is postponed,
        // so the entries remain usable afterwards.
        pumping_ = true;
        const bool stop = stoptrace && stoptrace();
        pumping_ = false;
        if (stop)
            return false;
        show(entries_.back().line, tracecolour);
        // Done before the end is read, because a cut may bring the end of the current line back to
        // the nearest junction.
        cutjunctions();
        if (int32_t(entries_.size()) >= maxlines)
            break;
        // These references stay good only until push_back at the bottom of the loop, which may
        // move the entries.
        const tentry &current = entries_.back();
        const tline &cl = *current.line;
        const tfloatpoint end = current.forward ? lastof(cl) : firstof(cl);
        tfloatpoint back;
        if (!awayfrom(cl, current.forward, end, back))
            break;
        const double v1 = direction(end, back);
        std::vector<tline *> near;
        // A box of no size, which asks for the lines around the end point alone.
        hits_.linesin(floatrect(end.x, end.y, end.x, end.y), near, true);
        for (tline *l : made_)
            if (l->bounds.containspoint(end.x, end.y) && std::find(near.begin(), near.end(), l) == near.end())
                near.push_back(l);
        std::stable_sort(near.begin(), near.end(),
                         [](const tline *a, const tline *b) { return a->linetype < b->linetype; });
        tline *best = nullptr;
        bool bestforward = true;
        double bestangle = 0;
        for (tline *l : near) {
            if (l == current.line || l->deleted || l->linetype == 1 || !contourtype(l->linetype) ||
                styleof(*l) == 12 || l->pointcount() < 2)
                continue;
            const tfloatpoint a = firstof(*l), b = lastof(*l);
            // Only a line ending exactly at the junction can continue the chain; the cuts before
            // this created such ends.
            if (!same(a, end) && !same(b, end))
                continue;
            const bool forward = std::hypot(double(a.x) - end.x, double(a.y) - end.y) <
                                 std::hypot(double(b.x) - end.x, double(b.y) - end.y);
            tfloatpoint ahead;
            if (!awayfrom(*l, !forward, end, ahead))
                continue;
            // The angle is measured from the way back to the way ahead and brought into the range
            // from 0 to just under a full turn.
            double angle = direction(end, ahead) - v1;
            while (angle < 0)
                angle += 2 * std::numbers::pi;
            while (angle >= 2 * std::numbers::pi)
                angle -= 2 * std::numbers::pi;
            // Arriving eastwards with y upwards, a line going south has an angle of a quarter turn
            // and one going north three quarters. With the area on the right the smallest wins,
            // south; on the left the largest, north.
            if (!best || (right ? angle < bestangle : angle > bestangle)) {
                best = l;
                bestforward = forward;
                bestangle = angle;
            }
        }
        if (!best || best == entries_.front().line || best == current.line)
            break;
        // The stored point is at the junction, so when cutjunctions divides this line the entry
        // keeps the piece that starts there.
        const tnearest at = best->nearestpoint(end.x, end.y);
        entries_.push_back({best, bestforward, {at.x, at.y}});
    }
    return true;
}

// Makes two entries meet, by cutting them where they cross or, when they do not cross, by
// extending one end over a gap smaller than the tolerance. Each cut can expose another crossing,
// so the pair is read and tried again, up to six rounds; at most one end is extended.
void tcontourbuild::trimpair(std::size_t ia, std::size_t ib)
{
    const float tolerance = shellsettings().dopusk;
    for (int round = 0; round < 6; ++round) {
        tline *a = entries_[ia].line, *b = entries_[ib].line;
        if (a == b)
            return;
        if (cutcrossing(a, b, 0))
            continue;
        struct tgap {
            tline *line;
            bool atfirst;
            tnearest foot;
        };
        const auto gap = [](tline *from, bool atfirst, const tline *to) {
            const tfloatpoint p = atfirst ? firstof(*from) : lastof(*from);
            tgap g{from, atfirst, to->nearestpoint(p.x, p.y)};
            // A line that borders an area is not extended; its ends drop out of the choice.
            if (from->bordersarea())
                g.foot.distance = never;
            return g;
        };
        const tgap gaps[4] = {gap(a, true, b), gap(a, false, b), gap(b, true, a), gap(b, false, a)};
        // With distances 40, 0.2, 35 and never and a tolerance of 0.5, the second is chosen and
        // the last end of a grows by 0.2. If the chosen distance is zero or not below the
        // tolerance, nothing is moved.
        int w = 0;
        for (int k = 1; k < 4; ++k)
            if (gaps[k].foot.distance < gaps[w].foot.distance && gaps[k].foot.distance > 0)
                w = k;
        if (!(gaps[w].foot.distance > 0) || !(gaps[w].foot.distance < tolerance)) {
            show(a, highlight);
            return;
        }
        tline *grown = gaps[w].line;
        // Recorded before the point is added; with no part, rollback just restores the range.
        journal(grown, nullptr);
        if (gaps[w].atfirst)
            grown->prependpoint(gaps[w].foot.x, gaps[w].foot.y);
        else
            grown->appendpoint(gaps[w].foot.x, gaps[w].foot.y);
        grown->calcbounds();
        changed_ = true;
        map_.markchanged();
        revision_ = map_.revision;
        // Its box in the index no longer holds its new end.
        if (std::find(made_.begin(), made_.end(), grown) == made_.end())
            remember(grown);
        show(grown, highlight);
        // The new end lies on the other line, which is now cut there if a crossing is found.
        cutcrossing(a, b, 0);
        return;
    }
}

// Tells whether the entries form a ring, after trimming either every neighbouring pair or only the
// last two, and in both cases the last with the first. chain_ becomes the number of entries that
// connect from the start.
bool tcontourbuild::close(bool allpairs)
{
    toperation operation(*this);
    chain_ = 0;
    if (entries_.empty())
        return false;
    for (const tentry &e : entries_)
        show(e.line, tracecolour);
    const std::size_t n = entries_.size();
    bool closed = false;
    if (n == 1) {
        tentry &e = entries_[0];
        closed = meets(firstof(*e.line), lastof(*e.line));
        e.forward = true;
        show(e.line, highlight);
        chain_ = 1;
    } else {
        if (allpairs)
            for (std::size_t i = 0; i + 1 < n; ++i)
                trimpair(i, i + 1);
        else
            trimpair(n - 2, n - 1);
        trimpair(n - 1, 0);
        // Read only after the trimming, which may have put other parts into the entries.
        const tline &l1 = *entries_[0].line, &l2 = *entries_[1].line, &ln = *entries_[n - 1].line;
        const tfloatpoint f1 = firstof(l1), e1 = lastof(l1);
        const auto touches = [&](tfloatpoint p, const tline &l) {
            return meets(p, firstof(l)) || meets(p, lastof(l));
        };
        bool forward = true;
        bool connects = true;
        // The first line should end at the second. If neither end touches the second, the last
        // line decides the direction; the walk below then stops at once, with the gap drawn at the
        // end facing the second line.
        if (touches(e1, l2))
            forward = true;
        else if (touches(f1, l2))
            forward = false;
        else if (touches(f1, ln))
            forward = true;
        else if (touches(e1, ln))
            forward = false;
        else
            connects = false;
        if (!connects) {
            chain_ = 1;
        } else {
            entries_[0].forward = forward;
            tfloatpoint end = forward ? e1 : f1;
            chain_ = int32_t(n);
            for (std::size_t i = 1; i < n; ++i) {
                tentry &e = entries_[i];
                // end is the free end of the chain so far, and each line is turned to start from
                // it. If the third of three lines does not reach it, chain_ becomes 2.
                if (meets(firstof(*e.line), end)) {
                    e.forward = true;
                    end = lastof(*e.line);
                } else if (meets(lastof(*e.line), end)) {
                    e.forward = false;
                    end = firstof(*e.line);
                } else {
                    chain_ = int32_t(i);
                    if (drawgap)
                        drawgap(end.x, end.y);
                    break;
                }
            }
            // Connected entries are not enough: the free end must also come back to the start of
            // the first line.
            closed = chain_ == int32_t(n) && meets(end, forward ? f1 : e1);
        }
    }
    if (!closed)
        for (const tentry &e : entries_)
            show(e.line, highlight);
    return closed;
}

// Joins the last two lines into one where that changes neither the drawing style nor any contour's
// course. At least three entries are needed, so two remain afterwards.
void tcontourbuild::mergelast()
{
    toperation operation(*this);
    const std::size_t n = entries_.size();
    if (n < 3)
        return;
    tline *a = entries_[n - 2].line, *b = entries_[n - 1].line;
    if (a->linetype != b->linetype)
        return;
    const uint8_t style = styleof(*a);
    if (style == 9 || style == 11 || style == 13 || style == 20)
        return;
    // A line used twice in the chain must stay separate, or the earlier entry would refer to a
    // changed or disposed line.
    for (std::size_t i = 0; i + 2 < n; ++i)
        if (entries_[i].line == a || entries_[i].line == b)
            return;
    double distance = 0;
    const int32_t ends = a->nearestends(*b, distance);
    // The ends must coincide exactly, and if either line belongs to contours, both must belong to
    // the same ones.
    if (distance != 0 || (!a->contours().empty() || !b->contours().empty() ? !a->samecontours(*b) : false))
        return;
    // These styles are joined only when both lines run the same way; the other two cases would
    // reverse the points of b.
    if ((style == 14 || style == 21) && ends != 2 && ends != 3)
        return;
    // b goes onto a, a keeping its direction, so its flag stays right.
    switch (ends) {
    case 1:
        for (int32_t i = b->firstpoint + 1; i <= b->lastpoint; ++i)
            a->prependpoint(b->pointat(i).x, b->pointat(i).y);
        break;
    case 2:
        for (int32_t i = b->lastpoint - 1; i >= b->firstpoint; --i)
            a->prependpoint(b->pointat(i).x, b->pointat(i).y);
        break;
    // The shared vertex is skipped in every case: a with P, Q and b with Q, R give P, Q, R.
    case 3:
        for (int32_t i = b->firstpoint + 1; i <= b->lastpoint; ++i)
            a->appendpoint(b->pointat(i).x, b->pointat(i).y);
        break;
    default:
        for (int32_t i = b->lastpoint - 1; i >= b->firstpoint; --i)
            a->appendpoint(b->pointat(i).x, b->pointat(i).y);
        break;
    }
    a->calcbounds();
    // The rings are settled while b still knows its contours; only then is its list cleared.
    a->joinincontours(*b);
    b->clearcontours();
    // The map's found slots let go of it as it leaves.
    map_.removeelement(b);
    made_.erase(std::remove(made_.begin(), made_.end(), b), made_.end());
    disposeline(b);
    entries_.pop_back();
    changed_ = true;
    map_.markchanged();
    // The index may hold the line just disposed of.
    hits_.changed();
}

// Relies on the directions that close has set and does not test again that the chain is closed.
tcontour *tcontourbuild::file(totdel &otdel, const std::string &name, float labelx, float labely)
{
    toperation operation(*this);
    // First, because it may remove the last entry, which must not reach the ring.
    mergelast();
    tcontour *c = newpodcontour();
    c->name = name.substr(0, std::size_t(tcontour::namecapacity));
    c->labelx = labelx;
    c->labely = labely;
    // Linked both ways: the ring lists the line and the line lists the contour.
    for (const tentry &e : entries_) {
        c->appendlink(e.line, e.forward);
        e.line->addcontour(c);
    }
    map_.insertcontour(&otdel, c);
    c->calcarea();
    c->calcbounds();
    for (const tentry &e : entries_) {
        show(e.line, highlight);
        shownormal(e.line);
    }
    map_.markchanged();
    map_.curcontour = c;
    entries_.clear();
    // made_ is kept, and with the revision taken over the next trace can still use it.
    revision_ = map_.revision;
    return c;
}
