/*
 * Works out which boundaries each map line forms and, from that, the range in which it is shown.
 * The first pass looks at the contours along a line, their compartments and the side they lie on,
 * and stores the result as a bit mask in the line. The second pass turns line type and mask into a
 * group and copies that group's range. Run setlinelevels before setlinevisibility, and again after
 * contours change, or the ranges follow old masks.
 */
#include "mapdoc/elements/levels.h"

#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "foundation/progress.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The line's contours in the order of its contour list.
std::vector<const tcontour *> contoursof(const tline &line)
{
    std::vector<const tcontour *> list;
    for (const tlinecontour *c : line.contours())
        if (auto *contour = dynamic_cast<const tcontour *>(c))
            list.push_back(contour);
    return list;
}

bool excluded(const tcontour &c)
{
    // A leading asterisk marks such a contour; the test is on the untrimmed text, so a blank
    // before it defeats the match.
    return !c.compartment.empty() && c.compartment.front() == '*';
}

bool samecompartment(const tcontour &a, const tcontour &b)
{
    return trimblanks(a.compartment) == trimblanks(b.compartment);
}

// A cut-out whose parent lies in its own compartment shares the
// compartment on both sides of its ring.
bool cutoutinown(const tcontour &c)
{
    return c.parent && trimblanks(c.parent->compartment) == trimblanks(c.compartment);
}

// Left when the ring runs the line in the direction of the contour's
// orientation; a ring without the line counts as left.
bool onleft(const tcontour &c, const tline &line)
{
    // The first link with the line decides. With orientation true, a link run backwards puts the
    // contour on the right.
    for (const tlinelink &link : c.ring())
        if (link.line == &line)
            return c.orientation == link.forward;
    return true;
}

// Sides are only added, so noting a contour twice does no harm. Both set means contours lie on
// either side of the line, which makes it an inner line.
struct tsides {
    bool left = false, right = false;

    void note(const tcontour &c, const tline &line) { (onleft(c, line) ? left : right) = true; }
    bool both() const { return left && right; }
};

bool compartmentboundary(const tline &line, const std::vector<const tcontour *> &list)
{
    if (list.empty())
        return false;
    if (excluded(*list.front()))
        return true;
    // A lone contour makes the line a boundary unless it is a strip or a cut-out within its own
    // compartment.
    if (list.size() == 1)
        return !(list.front()->isstrip() || cutoutinown(*list.front()));
    tsides sides;
    sides.note(*list.front(), line);
    // Pairs are tested in list order and the first decision wins. A strip does not separate
    // compartments, but an excluded partner still does.
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        const tcontour &c = *list[i];
        if (cutoutinown(c))
            return false;
        const bool separating = !c.isstrip();
        for (size_t j = i + 1; j < list.size(); ++j) {
            const tcontour &d = *list[j];
            const bool same = samecompartment(c, d);
            if ((separating && !same) || excluded(d))
                return true;
            if (same)
                sides.note(d, line);
        }
    }
    // Reached when no pair decided. Two contours of compartment 12 on opposite sides give false;
    // both on the same side give true.
    return !sides.both();
}

bool forestboundary(const tline &line, const std::vector<const tcontour *> &list)
{
    if (list.empty())
        return false;
    if (excluded(*list.front()))
        return true;
    if (list.size() == 1)
        return !(list.front()->parent || list.front()->isstrip());
    tsides sides;
    sides.note(*list.front(), line);
    // Compartments play no part here: contours on both sides make an inner line, unless one of
    // them is excluded.
    for (const tcontour *c : list) {
        if (excluded(*c))
            return true;
        sides.note(*c, line);
    }
    return !sides.both();
}

uint16_t levelmask(const tline &line)
{
    // Exactly one of these two bits is set at the start; the others are added independently.
    uint16_t mask = line.boundsforest() ? lvsubcompartment : lvnoboundary;
    const std::vector<const tcontour *> list = contoursof(line);
    if (compartmentboundary(line, list))
        mask |= lvcompartment;
    if (forestboundary(line, list))
        mask |= lvforest;
    if (line.anyisarea())
        mask |= lvhuntarea;
    if (line.anyisregion())
        mask |= lvhuntregion;
    if (line.anyiscontour())
        mask |= lvhuntcontour;
    return mask;
}

constexpr std::array<uint8_t, 14> riverandroadtypes = {14, 15, 18, 26, 28, 30, 33,
                                                       38, 41, 52, 62, 71, 93, 100};

tvisgroup visgroup(const tline &line)
{
    // The line type outranks the mask, and after it the widest boundary wins: a line with both the
    // subcompartment and compartment bits goes to the compartment group.
    if (std::find(riverandroadtypes.begin(), riverandroadtypes.end(), line.linetype) !=
        riverandroadtypes.end())
        return vgRiversAndRoads;
    if (line.levelmask & lvforest)
        return vgForestFundBounds;
    if (line.levelmask & lvcompartment)
        return vgCompartmentBounds;
    if (line.levelmask & lvsubcompartment)
        return vgSubcompartmentBounds;
    if (line.levelmask & lvnoboundary)
        return vgNonBoundaries;
    // Reached only when none of the four bits is set, which levelmask does not produce; a mask
    // still at 0 ends here.
    return vgSubcompartmentAreas;
}

template <class F> void foreachline(tafile &map, tprogress *progress, F &&f)
{
    // The next pointer is read after the call, so the function must not unlink or delete the line.
    for (int type = 0; type < tafile::linetypes; ++type)
        for (tline *l = map.lines(uint8_t(type)).head; l; l = l->next) {
            f(*l);
            if (progress)
                progress->stepit();
        }
}

} // namespace

void setlinelevels(tafile &map, tprogress *progress)
{
    // Marks the map changed on every way out, exceptions included, as some lines may already have
    // new masks.
    struct tunsaved {
        tafile &map;
        ~tunsaved() { map.markchanged(); }
    } unsaved{map};
    // A window of its own unless the caller counts the steps.
    std::unique_ptr<tprogress> window = progress ? nullptr : openprogresswindow();
    // If no window was opened, the work goes on without progress.
    if (window)
        progress = window.get();
    if (progress) {
        progress->setcaption(std::string("Четене на "_w) + map.name);
        progress->setrange(map.linecount());
    }
    foreachline(map, progress, [](tline &line) { line.levelmask = levelmask(line); });
}

void setlinevisibility(tafile &map, tprogress *progress)
{
    std::unique_ptr<tprogress> window = progress ? nullptr : openprogresswindow();
    if (window)
        progress = window.get();
    if (progress) {
        progress->setcaption("Определяне на видимостите линии"_w);
        progress->setrange(map.linecount());
    }
    const auto &ranges = enginevars().visranges;
    // The group serves as an index, so the table needs an entry for every group visgroup can
    // return.
    foreachline(map, progress, [&ranges](tline &line) { line.range = ranges[visgroup(line)]; });
}
