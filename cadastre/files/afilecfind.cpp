// Searches over a cadastral map file: the element nearest a point (sign,
// text, control point, line, contour), the contour a point lies in, and the
// object of an identifier.
#include "cadastre/files/afilec.h"

#include "foundation/realcanvas.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/contourpaint.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/shellsvc.h"

#include <cmath>
#include <cstdio>

namespace cadfiles
{

namespace
{

// Answers hit tests on a cadastral map by comparing a point with the file's signs, texts, control
// points, lines and contours. The searches for the first four start from the farthest distance and
// accept what is strictly nearer and passes their filters; findelement() runs them in turn, then
// the contour search, and keeps the nearest result. findcontourat() instead finds on which side of
// the closest bordering line the point lies and follows that line to a contour. The contour
// searches and setcurrent() can also move current_, in which locateobject() looks up identifiers.
constexpr double farthest = 1e30;
// Line styles that are never picked.
constexpr uint8_t unpickedstyle1 = 12, unpickedstyle2 = 23;

// Both values are bit sets and one common bit is enough: roles 0x0110 pass under a mask of 0x0100.
// An element with roles 0 fails under whatever mask is set.
bool roleshown(uint16_t roles)
{
    return (roles & shellsettings().cadlevelmask) != 0;
}

bool oncurrentlevel(uint8_t level)
{
    return level == shellsettings().curlevel;
}

// The line, sign, text and point searches ask this first and find nothing outside the range. The
// contour searches do not ask it.
bool scaleshown()
{
    const tenginevars &v = enginevars();
    return inscalerange(v.visranges[0], v.curscaleindex);
}

double distance(double x1, double y1, double x2, double y2)
{
    return std::hypot(x2 - x1, y2 - y1);
}

// The point lies on one side of all four edges of the box.
bool inquad(const std::array<tfloatpoint, 4> &q, float x, float y)
{
    // A flag survives while the cross products keep its sign, so the corners may run either way
    // round, and a point on an edge (product 0) counts as inside. For the corners (0,0), (10,0),
    // (10,10), (0,10) and the point (5,5) each product is 50 and above stays true.
    bool below = true, above = true;
    for (size_t i = 0; i < q.size(); ++i) {
        const tfloatpoint &a = q[i], &b = q[(i + 1) % q.size()];
        const double cross =
            (double(b.x) - a.x) * (double(y) - a.y) - (double(b.y) - a.y) * (double(x) - a.x);
        below = below && cross <= 0;
        above = above && cross >= 0;
    }
    return below || above;
}

// The nearest point of the x-ordered tree that passes the filters; a subtree
// is entered only when its side of the node can hold a nearer point.
void nearestpoint(const tavlnode *node, float x, float y, double &best, tpnt *&found)
{
    if (!node)
        return;
    auto *p = static_cast<tpnt *>(node->item);
    // With x 100, best 5 and a node at x 90 the left subtree is skipped, because 95 > 90, and the
    // right one is entered, because 105 >= 90. best may shrink before the right side is tested. A
    // node that fails the filters does not shorten best, but its subtrees are still considered.
    if (x - best <= p->x)
        nearestpoint(node->left.get(), x, y, best, found);
    if (roleshown(p->levelmask) && oncurrentlevel(p->level)) {
        const double d = distance(x, y, p->x, p->y);
        if (d < best) {
            best = d;
            found = p;
        }
    }
    if (x + best >= p->x)
        nearestpoint(node->right.get(), x, y, best, found);
}

// Whether the layer's contours take part in the contour search.
bool layersearched(int32_t kind)
{
    const uint16_t mask = shellsettings().cadlevelmask;
    switch (kind) {
    case lkke:
        // On level 127 this layer needs one of the roles in 0x0E; on another level it is searched
        // whatever the mask says.
        return (mask & 0x0E) != 0 || shellsettings().curlevel != 127;
    case lkrg:
        return (mask & 0x60) != 0;
    case lkpm:
        return true;
    case lkpk:
        return (mask & 0xFC00) != 0;
    case lksk:
        return (mask & 0x100) != 0;
    case lkle:
        return (mask & 0x80) != 0;
    default:
        return false;
    }
}

// A segment of non-zero length at the vertex, in line order: forward from
// it, else back to it.
bool segmentat(const tline &line, int32_t vertex, tfloatpoint &a, tfloatpoint &b)
{
    // Neighbouring points may coincide, hence the scans. For the last point the backward scan
    // returns the nearest differing point as a and the vertex as b, so the direction still follows
    // the line, on which the side test in findcontourat() depends. False means that the points of
    // the line all coincide.
    vertex = std::clamp(vertex, line.firstpoint, line.lastpoint);
    const tfloatpoint start = line.pointat(vertex);
    for (int32_t i = vertex + 1; i <= line.lastpoint; ++i)
        if (const tfloatpoint p = line.pointat(i); p.x != start.x || p.y != start.y) {
            a = start;
            b = p;
            return true;
        }
    for (int32_t i = vertex - 1; i >= line.firstpoint; --i)
        if (const tfloatpoint p = line.pointat(i); p.x != start.x || p.y != start.y) {
            a = p;
            b = start;
            return true;
        }
    return false;
}

// The NOMKE as the identifier text of a contour: right-aligned in ten.
std::string nomketext(int64_t nomke)
{
    // The number 12345 becomes five blanks and the digits; one longer than ten characters is not
    // cut. The longest 64-bit number takes 21 bytes with its sign and terminator.
    char id[24];
    std::snprintf(id, sizeof id, "%10lld", static_cast<long long>(nomke));
    return id;
}

} // namespace

bool tafilec::findline(trealcanvas &canvas, float x, float y, float &nx, float &ny, int32_t &segment,
                       double &distance, tline *&line)
{
    distance = farthest;
    line = nullptr;
    if (!scaleshown())
        return false;
    tnearest best;
    best.distance = farthest;
    const auto shown = [](const tline &l) { return roleshown(l.levelmask) && oncurrentlevel(l.level); };
    for (int32_t t = 0; t < linetypecount; ++t) {
        const uint8_t style = linetypes()[size_t(t)].kind;
        if (style != unpickedstyle1 && style != unpickedstyle2)
            nearestonscreen(lines_[size_t(t)].head, canvas, x, y, best, line, shown);
    }
    if (!line)
        return false;
    distance = best.distance;
    nx = best.x;
    ny = best.y;
    segment = best.segment;
    return true;
}

bool tafilec::findsign(float x, float y, tsign *&sign, double &distance) const
{
    distance = farthest;
    sign = nullptr;
    if (!scaleshown())
        return false;
    for (const auto &bucket : signs_)
        for (tsign &s : bucket) {
            if (!oncurrentlevel(s.level()))
                continue;
            // The sum of the two axis distances, not the straight line: a sign 3 across and 4 up
            // counts as 7 away.
            const double d = std::fabs(double(s.x()) - x) + std::fabs(double(s.y()) - y);
            if (d < distance) {
                distance = d;
                sign = &s;
            }
        }
    return sign != nullptr;
}

bool tafilec::findtext(float x, float y, ttext *&text, double &distance) const
{
    distance = farthest;
    text = nullptr;
    if (!scaleshown())
        return false;
    for (const auto &bucket : texts_)
        for (ttext *t : bucket) {
            if (!roleshown(t->levelmask()) || !oncurrentlevel(t->level()))
                continue;
            // A point inside the frame ends the search with distance 0, even if another text was
            // already near, and findelement() takes that 0 as its cue to stop. An empty text can
            // be found by its anchor alone.
            if (!t->text().empty() && inquad(t->frame().corners, x, y)) {
                distance = 0;
                text = t;
                return true;
            }
            // Qualified because the parameter distance hides the function here.
            const double d = cadfiles::distance(x, y, t->x(), t->y());
            if (d < distance) {
                distance = d;
                text = t;
            }
        }
    return text != nullptr;
}

bool tafilec::findpoint(float x, float y, tpnt *&point, double &distance) const
{
    distance = farthest;
    point = nullptr;
    if (!scaleshown())
        return false;
    for (const auto &bucket : points_)
        nearestpoint(bucket.tree.root(), x, y, distance, point);
    return point != nullptr;
}

// best is input and output: the caller sets the limit that a contour has to beat, and best and
// contour keep their values when none does. Nearness is measured to the label point, not to the
// outline. A success also makes the contour's entry in zemls_ the current one.
bool tafilec::findcontour(const tfloatrect &window, double &best, float x, float y, tcontour *&contour)
{
    bool found = false;
    for (const auto &z : zemls_)
        for (int32_t i = 1; i <= z->layercount(); ++i) {
            if (!layersearched(i))
                continue;
            const tcadcontourlist &list = z->layer(i).contours();
            double nearest = 1e35;
            tcontour *candidate = nullptr;
            for (int32_t k = 0; k < list.count(); ++k) {
                tcontour *c = list.at<tcontour>(k);
                c->calcbounds();
                if (!c->bounds.intersects(window))
                    continue;
                const double d = distance(x, y, c->labelx, c->labely);
                if (d < nearest) {
                    nearest = d;
                    candidate = c;
                }
            }
            if (candidate && nearest < best) {
                best = nearest;
                contour = candidate;
                current_ = z.get();
                found = true;
            }
        }
    return found;
}

bool tafilec::findelement(trealcanvas &canvas, float x, float y, tgobject *&element, double &distance)
{
    distance = farthest;
    element = nullptr;
    // At equal distance the kind searched first stays, in the order sign, text, point, line,
    // contour.
    const auto take = [&](tgobject *found, double d) {
        if (found && d < distance) {
            distance = d;
            element = found;
        }
    };
    double d = farthest;
    tsign *sign = nullptr;
    if (findsign(x, y, sign, d))
        take(sign, d);
    ttext *text = nullptr;
    if (findtext(x, y, text, d)) {
        take(text, d);
        // A text under the point is what was meant.
        if (d == 0)
            return true;
    }
    tpnt *point = nullptr;
    if (findpoint(x, y, point, d))
        take(point, d);
    float nx = 0, ny = 0;
    int32_t segment = -1;
    tline *line = nullptr;
    if (findline(canvas, x, y, nx, ny, segment, d, line))
        take(line, d);
    tcontour *contour = nullptr;
    double best = distance;
    if (findcontour(canvas.worldwindow(), best, x, y, contour))
        take(contour, best);
    return element != nullptr;
}

// kind comes in as the preferred layer kind and goes out as the kind of the contour found. The
// scan of the current layer is reached when no bordering line is found or none of the line's
// contours has the point on its inner side.
bool tafilec::findcontourat(int32_t &kind, float x, float y, tcontour *&contour)
{
    contour = nullptr;
    tline *line = nullptr;
    tnearest near;
    for (const auto &bucket : lines_)
        for (tline *l = bucket.head; l; l = l->next) {
            if (!l->bordersarea() || !roleshown(l->levelmask) || !oncurrentlevel(l->level))
                continue;
            // A line whose box lies farther than the best so far has no nearer point.
            const tfloatrect &b = l->bounds;
            // The gap between the point and the box on each axis, 0 within its span: x 5 against a
            // box from 10 to 20 gives 5.
            const double dx = std::max({double(b.Left) - x, 0.0, double(x) - b.Right});
            const double dy =
                std::max({double(std::min(b.Top, b.Bottom)) - y, 0.0, double(y) - std::max(b.Top, b.Bottom)});
            if (std::hypot(dx, dy) > near.distance)
                continue;
            const tnearest n = l->nearestpoint(x, y);
            if (n.distance < near.distance) {
                near = n;
                line = l;
            }
        }
    if (line) {
        tfloatpoint a, b;
        if (segmentat(*line, near.segment, a, b)) {
            // The sign tells the side. For a (0,0), b (10,0) and the point (5,3) the value is 30,
            // so a contour that links the line forward holds the point if its orientation is 1,
            // and one that links it backward holds it if its orientation is not 1.
            const double side = (double(a.x) - x) * (double(b.y) - y) - (double(a.y) - y) * (double(b.x) - x);
            // On the line itself neither side can be chosen, so the search ends here without the
            // layer scan below.
            if (side == 0 && near.distance == 0)
                return false;
            // The ring that runs along the line with the point on its inner side.
            const auto inside = [&](const tcontour &c) {
                for (const tlinelink &link : c.ring())
                    if (link.line == line)
                        return ((link.forward != 0) == (side > 0)) == (c.orientation == 1);
                return false;
            };
            // Contours of the wanted kind go first; the second round accepts another kind, which
            // kind then reports.
            for (const bool samekind : {true, false})
                for (tlinecontour *lc : line->contours()) {
                    auto *c = dynamic_cast<tcontour *>(lc);
                    if (!c || c->isstrip() || (samekind && c->contourkind != kind) || !inside(*c))
                        continue;
                    contour = c;
                    kind = c->contourkind;
                    if (auto *layer = dynamic_cast<tzemllayer *>(c->layer))
                        current_ = layer->owner();
                    return true;
                }
        }
    }
    // The scan replaces the kind passed in, and it stays replaced when nothing is found.
    kind = currentlayerkind;
    if (kind < 1 || kind > zemllayercount)
        return false;
    for (const auto &z : zemls_) {
        const tcadcontourlist &list = z->layer(kind).contours();
        for (int32_t k = 0; k < list.count(); ++k) {
            tcontour *c = list.at<tcontour>(k);
            if (kind == lkrg && !isupicontour(*c))
                continue;
            if (pointincontour(c, x, y) == 0) {
                contour = c;
                current_ = z.get();
                return true;
            }
        }
    }
    return false;
}

// A current object that already matches is kept without a lookup. Otherwise the result of the
// lookup in current_ replaces currentobject, so a failed lookup leaves it null; without current_,
// or with a kind out of range, it stays as it was.
bool tafilec::locateobject(int32_t kind, std::string_view id, int32_t unit)
{
    const std::string trimmed = trimblanks(id);
    if (currentobject && currentobject->contourkind == kind && currentobject->unit == unit &&
        trimblanks(currentobject->name) == trimmed)
        return true;
    if (!current_ || kind < 1 || kind > zemllayercount)
        return false;
    tcontour *found = nullptr;
    current_->layer(kind).find(trimmed, found, uint16_t(unit));
    currentobject = found;
    return found != nullptr;
}

bool tafilec::showobject(int32_t kind, bool zoom, int32_t unit, int64_t nomke)
{
    if (!locateobject(kind, nomketext(nomke), unit) || !currentobject)
        return false;
    if (owner)
        owner->showcurcadobject(zoom);
    return true;
}

void tafilec::objectpointsgrid(int32_t kind, tpointsgrid &grid, bool geographic, bool numberedonly,
                               int32_t unit, int64_t nomke)
{
    // Reset before the lookup, so that a missing object does not leave the points of an earlier
    // one in the grid.
    resetpointsgrid(grid);
    if (!showobject(kind, false, unit, nomke))
        return;
    currentobject->pointsgrid(grid, csystem_, geographic, !numberedonly, originy, originx);
}

// The map window's hit tests.

bool tafilec::findsign(float x, float y, double &distance, tsign *&sign)
{
    return findsign(x, y, sign, distance);
}

bool tafilec::findcontour(float x, float y, double &distance, tcontour *&contour)
{
    // Only the contours of the view compete, as on the screen.
    trealcanvas *canvas = owner ? owner->canvas() : nullptr;
    const tfloatrect window =
        canvas ? canvas->worldwindow()
               : floatrect(-float(farthest), -float(farthest), float(farthest), float(farthest));
    // distance is handed on as the limit to beat, so the caller must set it before the call.
    return findcontour(window, distance, x, y, contour);
}

bool tafilec::findcontourat(trealcanvas &, float x, float y, tcontour *&contour)
{
    // A copy, so that the search can report another kind without changing currentlayerkind.
    int32_t kind = currentlayerkind;
    return findcontourat(kind, x, y, contour);
}

bool tafilec::findelement(trealcanvas &canvas, float x, float y, double &distance, tgobject *&element)
{
    return findelement(canvas, x, y, element, distance);
}

void tafilec::setcurrent(tgobject *element)
{
    // Kept for an element of whatever kind, null included; the current object, layer kind and
    // current_ follow a contour only.
    found_ = element;
    if (auto *contour = dynamic_cast<tcontour *>(element)) {
        currentobject = contour;
        if (contour->contourkind >= 1 && contour->contourkind <= zemllayercount)
            currentlayerkind = contour->contourkind;
        if (auto *layer = dynamic_cast<tzemllayer *>(contour->layer))
            current_ = layer->owner();
    }
}

} // namespace cadfiles
