/*
 * Marks and unmarks the elements of a map and changes or deletes many of them at a time, with
 * undo. The bulk operations record a command for each element in a tbatch, which fills the
 * caller's group or one of its own that becomes a single step in the map's history. When an
 * element gets another type, its command is made before the change; when it is deleted, the
 * command is made after the element has left its list. makeridge stands apart: it draws tick lines
 * along a line and files them as one group.
 */
#include "mapdoc/edit/selection.h"

#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/areaops.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/otdels.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
// The group an operation fills: the caller's, or one of its own that finish()
// hands to the history.
class tbatch
{
  public:
    // With a group given, own_ stays null and finish() does nothing: putting that group into the
    // history is left to the caller. group_ is initialised before own_, so the batch's own group
    // can be set only in the body.
    tbatch(tafile &map, tundogroup *given, int32_t size)
        : map_(map), group_(given), own_(given ? nullptr : std::make_unique<tundogroup>(size))
    {
        if (own_)
            group_ = own_.get();
    }
    // The map is marked changed with each item, so a batch that gets none does not mark it.
    void add(tundoitem *item)
    {
        group_->add(item);
        map_.markchanged();
    }
    void finish()
    {
        // An empty group is not filed, which spares the user an undo step without effect. A group
        // of its own that never gets here is destroyed with the batch.
        if (own_ && own_->entries().count() > 0)
            map_.undo().add(own_.release());
    }

  private:
    tafile &map_;
    tundogroup *group_;
    std::unique_ptr<tundogroup> own_;
};

// The map type is a template parameter so that const and changeable maps share one walk. The
// visitor must not remove the contour, as its next pointer is read after the visit.
template <class tmap, class tvisit> void forcontours(tmap &map, tvisit visit)
{
    const totdellist &list = map.otdels();
    for (int32_t i = 0; i < list.count(); ++i)
        for (tcontour *c = list.at(i)->contours; c; c = c->next)
            visit(*c);
}

// Reaches lines, signs and texts only; contours, compartments and fractions need their own loops.
template <class tmap, class tvisit> void forelements(tmap &map, tvisit visit)
{
    for (int type = 0; type < tafile::linetypes; ++type)
        for (tline *l = map.lines(uint8_t(type)).head; l; l = l->next)
            visit(*l);
    for (int32_t number = 0; number < tafile::signnumbers; ++number)
        for (tsign &s : map.signs(number))
            visit(s);
    for (int type = 0; type < tafile::texttypecount; ++type)
        for (ttext *t : map.texts(uint8_t(type)))
            visit(*t);
}

// A copy of the pointers, so that callers can take lines out of the list while they go through
// them.
std::vector<tline *> linesof(const tafile &map, uint8_t type)
{
    std::vector<tline *> lines;
    for (tline *l = map.lines(type).head; l; l = l->next)
        lines.push_back(l);
    return lines;
}

std::vector<tsign *> signsof(tafile &map, int32_t number)
{
    std::vector<tsign *> signs;
    for (tsign &s : map.signs(number))
        signs.push_back(&s);
    return signs;
}

std::vector<ttext *> textsof(const tafile &map, uint8_t type)
{
    return {map.texts(type).begin(), map.texts(type).end()};
}

bool validsign(int32_t number)
{
    return number >= 0 && number < tafile::signnumbers;
}

// The rule of the map file's sign filing: one sign of a number per place.
void setselection(tafile &map, uint8_t value)
{
    forelements(map, [&](tgobject &e) { e.selected = value; });
    // A compartment has a mark of its own besides those of its contours; deleteselected takes out
    // the whole entry by it.
    for (int32_t i = 0; i < map.otdels().count(); ++i)
        map.otdels().at(i)->selected = value;
    forcontours(map, [&](tcontour &c) { c.selected = value; });
}

bool signplaceoccupied(const tafile &map, int32_t number, const tsign &sign)
{
    // Two signs share a place when they differ by less than 0.5 on both axes: (10, 10) and (10.4,
    // 10.4) do, (10, 10) and (10.5, 10) do not.
    for (const tsign &s : map.signs(number))
        if (std::fabs(s.x() - sign.x()) < 0.5f && std::fabs(s.y() - sign.y()) < 0.5f)
            return true;
    return false;
}
} // namespace

bool anyselected(const tafile &map)
{
    bool any = false;
    forelements(map, [&](const tgobject &e) { any = any || e.selected; });
    forcontours(map, [&](const tcontour &c) { any = any || c.selected; });
    return any;
}

void selectall(tafile &map)
{
    setselection(map, 1);
}

void clearselection(tafile &map)
{
    setselection(map, 0);
}

void invertselection(tafile &map)
{
    // Any mark other than 0 counts as selected and turns to 0, so after this a mark is 0 or 1.
    auto toggle = [](tgobject &e) { e.selected = e.selected ? 0 : 1; };
    forelements(map, toggle);
    for (int kind = 0; kind < tafile::fractionkinds; ++kind)
        for (tdrob &d : map.fractions(uint8_t(kind)))
            toggle(d);
    forcontours(map, toggle);
}

void changelinetype(tafile &map, uint8_t from, uint8_t to, tundogroup *group)
{
    if (from == to || !map.lines(from).head)
        return;
    tbatch batch(map, group, int32_t(linesof(map, from).size()));
    // Takes the head until the list is empty. This ends only because the two types differ, as
    // checked above: a line filed back under its old type would come up again.
    while (tline *line = map.lines(from).head) {
        // Made while the line still stands under its old type, the state that an undo has to bring
        // back.
        batch.add(new teditlinecmd(map, line));
        map.removeline(line);
        map.insertline(line, to);
    }
    batch.finish();
}

void deletelinesoftype(tafile &map, uint8_t type, tundogroup *group)
{
    // Lines that refuse deletion stay in the map. The others are gathered before the batch is
    // made, so nothing is recorded when none is left.
    std::vector<tline *> free;
    for (tline *line : linesof(map, type))
        if (line->candelete())
            free.push_back(line);
    if (free.empty())
        return;
    tbatch batch(map, group, int32_t(free.size()));
    for (tline *line : free) {
        map.removeline(line);
        batch.add(new tdeletecmd(map, line));
    }
    batch.finish();
}

void deletetextsofstyle(tafile &map, uint8_t type, tundogroup *group)
{
    if (type >= tafile::texttypecount)
        return;
    std::vector<ttext *> texts;
    for (ttext *text : textsof(map, type))
        if (text->candelete())
            texts.push_back(text);
    if (texts.empty())
        return;
    tbatch batch(map, group, int32_t(texts.size()));
    for (ttext *text : texts) {
        map.removetext(text);
        batch.add(new tdeletecmd(map, text));
    }
    batch.finish();
}

void deletesignsoftype(tafile &map, int32_t number, tundogroup *group)
{
    if (!validsign(number))
        return;
    std::vector<tsign *> signs;
    for (tsign *sign : signsof(map, number))
        if (sign->candelete())
            signs.push_back(sign);
    if (signs.empty())
        return;
    tbatch batch(map, group, int32_t(signs.size()));
    for (tsign *sign : signs) {
        map.removesign(sign);
        batch.add(new tdelsigncmd(map, sign));
    }
    batch.finish();
}

void changetextstyle(tafile &map, uint8_t from, uint8_t to, tundogroup *group)
{
    // A type beyond the table would leave the texts filed nowhere.
    if (from == to || from >= tafile::texttypecount || to >= tafile::texttypecount || map.texts(from).empty())
        return;
    // Taken as a copy, since the loop moves texts out of the very list it would otherwise be
    // walking.
    const std::vector<ttext *> texts = textsof(map, from);
    tbatch batch(map, group, int32_t(texts.size()));
    for (ttext *text : texts) {
        batch.add(new tedittextcmd(map, text));
        map.removetext(text);
        map.inserttext(text, to);
    }
    batch.finish();
}

void changesigntype(tafile &map, int32_t from, int32_t to, tundogroup *group)
{
    if (from == to || !validsign(from) || !validsign(to) || map.signs(from).empty())
        return;
    const std::vector<tsign *> signs = signsof(map, from);
    tbatch batch(map, group, int32_t(signs.size()));
    for (tsign *sign : signs) {
        // Taken out first and refused by the filing, the sign would belong to
        // no list: one that a sign of the new number occupies stays as it is.
        if (signplaceoccupied(map, to, *sign))
            continue;
        batch.add(new teditsigncmd(map, sign));
        map.removesign(sign);
        refilesign(map, sign, to);
    }
    // If every sign was skipped, the batch is empty and no undo step is filed.
    batch.finish();
}

void deleteselected(tafile &map)
{
    // No group comes from outside, so the whole deletion is undone in one step.
    tbatch batch(map, nullptr, 200);
    // Must come first: the loops below go by the marks as this call leaves them.
    selectcontents(map);

    totdellist &list = map.otdels();
    // The index moves on only when the entry stays. With A, B, C and B marked, taking out B at 1
    // puts C at 1, which is looked at next.
    for (int32_t i = 0; i < list.count();) {
        totdel *entry = list.at(i);
        if (entry->selected) {
            // Recorded like any element, so that it comes back with an undo and
            // is disposed of with the history otherwise.
            takeoutotdel(map, entry);
            batch.add(new tdeletecmd(map, entry));
            // The contours leave with their compartment and get no commands of their own.
            continue;
        }
        for (tcontour *c = entry->contours; c;) {
            // Read before the removal, which takes c out of the list and may change its next
            // pointer.
            tcontour *following = c->next;
            if (c->selected) {
                map.removecontour(c, true);
                batch.add(new tdeletecmd(map, c));
            }
            c = following;
        }
        ++i;
    }

    for (int type = 0; type < tafile::linetypes; ++type)
        for (tline *line : linesof(map, uint8_t(type))) {
            if (!line->selected)
                continue;
            // A line that may not be deleted stays and loses its mark.
            if (!line->candelete()) {
                line->selected = 0;
                continue;
            }
            map.removeline(line);
            batch.add(new tdeletecmd(map, line));
        }
    for (int32_t number = 0; number < tafile::signnumbers; ++number)
        for (tsign *sign : signsof(map, number))
            if (sign->selected) {
                map.removesign(sign);
                batch.add(new tdeletecmd(map, sign));
            }
    for (int type = 0; type < tafile::texttypecount; ++type)
        for (ttext *text : textsof(map, uint8_t(type)))
            if (text->selected) {
                map.removetext(text);
                batch.add(new tdeletecmd(map, text));
            }
    batch.finish();
}

// Ticks of the first and second kind alternate, beginning with the first kind at the start of the
// line. With distances 10 and 4 they fall at 0, 10, 20, 24, 34 and 38 along it. The distances run
// on round corners, and the ticks are filed under linetype in the map.
void makeridge(tafile &map, const tline &line, float firstdistance, float seconddistance, float firstheight,
               float secondheight, float firstangle, float secondangle, uint8_t linetype, tundogroup *&group)
{
    auto own = std::make_unique<tundogroup>(200);
    // The caller gets a plain pointer only: the group is owned here and passes to the map's
    // history at the end.
    group = own.get();
    const double angle1 = firstangle * std::numbers::pi / 180;
    const double angle2 = secondangle * std::numbers::pi / 180;
    if (line.pointcount() > 0) {
        int k = 0;
        bool start = true;
        double t = firstdistance;
        const tfloatpoint first = line.pointat(line.firstpoint);
        double cx = first.x, cy = first.y;
        double ux = 0, uy = 0;

        auto tick = [&](double px, double py) {
            const double length = k == 0 ? firstheight : secondheight;
            // k flips after the height is chosen and before the angle is, so from here on 1 means
            // a tick of the first kind and 0 one of the second.
            k = 1 - k;
            const double angle = k == 1 ? angle1 : angle2;
            start = false;
            // k has flipped already, so a height of 0 leaves out one kind of tick and keeps the
            // rhythm of the other.
            if (std::fabs(length) < 0.001)
                return;
            // Turns the line's direction by the angle: for direction (1, 0), angle 90 and length 5
            // the end lies at (px, py - 5).
            const double ex = px + length * (ux * std::cos(angle) + uy * std::sin(angle));
            const double ey = py + length * (-ux * std::sin(angle) + uy * std::cos(angle));
            // A tick of the first kind runs from the line outwards, one of the second kind from
            // its far end back to the line.
            tline *made =
                k == 1 ? newtwopointline(&map.points(), linetype, float(px), float(py), float(ex), float(ey))
                       : newtwopointline(&map.points(), linetype, float(ex), float(ey), float(px), float(py));
            map.insertline(made, linetype);
            own->add(new taddlinecmd(map, made));
            made->calcbounds();
        };

        for (int32_t i = line.firstpoint; i <= line.lastpoint; ++i) {
            const tfloatpoint n = line.pointat(i);
            double l = std::hypot(n.x - cx, n.y - cy);
            // Skips repeated points, and the first point measured against itself: without a length
            // there is no direction to divide out. The starting tick therefore waits for the first
            // real segment.
            if (l > 0) {
                ux = (n.x - cx) / l;
                uy = (n.y - cy) / l;
                if (start)
                    tick(cx, cy);
                // A distance that never advances would make ticks without end.
                while (t > 0 && l >= t) {
                    const double px = cx + t * ux, py = cy + t * uy;
                    l -= t;
                    // Chosen before tick() flips k, so k still tells the kind of the tick about to
                    // be made.
                    t = k == 0 ? seconddistance : firstdistance;
                    tick(px, py);
                    cx = px;
                    cy = py;
                }
            }
            // What is left of a segment counts towards the next tick: with 10 to go, a segment of
            // 7 leaves 3, and the tick falls 3 into the next one.
            t -= l;
            cx = n.x;
            cy = n.y;
        }
    }
    // Without a single tick the caller gets null, since the empty group is destroyed on return.
    if (own->entries().count() == 0) {
        group = nullptr;
        return;
    }
    map.undo().add(own.release());
}
