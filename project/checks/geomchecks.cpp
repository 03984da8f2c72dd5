/*
 * Looks for contours that overlap, cross themselves or have neighbouring corners too close
 * together, and records what it finds in the error table and as markers on the map. Overlaps go
 * from coarse to fine: pairs of bounding boxes, then the overlap test without cut-outs, then the
 * area measured by Clipper against the tolerance. Sub-compartments and hunting contours share
 * these steps but choose and name their pairs differently. The lists hold plain pointers into the
 * contour chains, so the chains must not change while a check runs.
 */
#include "project/checks/geomchecks.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/pointbuf.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/overlap.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/otdels.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// Puts one marker at the middle of each side shorter than the tolerance and tells whether there
// was one. A contour that yields no polygon, or fewer than three points, counts as having none.
bool findclosepoints(const tcontour &contour, terrmarkerlist &markers, float tolerance)
{
    std::unique_ptr<tpointbuf> polygon;
    if (!contourpolygon(contour, polygon, false))
        return false;
    const int32_t n = polygon->count();
    if (n < 3)
        return false;
    const float *x = polygon->x();
    const float *y = polygon->y();
    bool found = false;
    // Every side of the ring, the closing one included: where the ring starts
    // is arbitrary and must not hide a close pair.
    for (int32_t i = 1; i <= n; ++i) {
        // The point arrays count from 1. With four points the sides are 1-2, 2-3, 3-4 and 4-1.
        const int32_t j = i < n ? i + 1 : 1;
        const double dx = double(x[j]) - x[i], dy = double(y[j]) - y[i];
        // A side exactly as long as the tolerance passes. With 0.1, the points (10, 10) and
        // (10.03, 10.04) are 0.05 apart and get a marker at (10.015, 10.02).
        if (std::hypot(dx, dy) < tolerance) {
            markers.insert(
                new terrmarker(240, float((double(x[i]) + x[j]) / 2), float((double(y[i]) + y[j]) / 2)));
            found = true;
        }
    }
    return found;
}

namespace
{

using tnamekey = std::pair<std::string, std::string>;

// The contours cut out of each (compartment, sub-compartment), by their parent records.
class tcutouts
{
  public:
    // Files every contour of the compartments that has a parent under the parent's two names as
    // they stand, untrimmed, so a lookup must match them exactly.
    explicit tcutouts(const tafile &map)
    {
        const totdellist &otdels = map.otdels();
        for (int32_t i = 0; i < otdels.count(); ++i)
            for (tcontour *c = otdels.at(i)->contours; c; c = c->next)
                if (c->parent)
                    byparent_[{c->parent->compartment, c->parent->subcompartment}].push_back(c);
    }

    // c is cut out of k, or lies inside a cut-out of k.
    bool within(const tcontour &c, const tcontour &k) const
    {
        // The contour's own parent record settles the plain case without any geometry.
        if (c.parent && c.parent->compartment == k.compartment && c.parent->subcompartment == k.name)
            return true;
        auto it = byparent_.find({k.compartment, k.name});
        if (it == byparent_.end())
            return false;
        // Covers nesting: if B is cut out of A and C out of B, C names only B as its parent, yet
        // it lies in the hole of A. B is found in A's list and C inside B, so A and C are no
        // overlap.
        for (const tcontour *cut : it->second)
            if (cut != &c && contourinside(c, *cut))
                return true;
        return false;
    }

  private:
    std::map<tnamekey, std::vector<const tcontour *>> byparent_;
};

// For each contour the contours that overlap it: box pairs from the index,
// then the overlap test, with cut-outs taken for no overlap. The relation is
// symmetric, so each pair is tested once.
std::vector<std::vector<tcontour *>> overlaplists(const std::vector<tcontour *> &contours,
                                                  const tcutouts &cutouts)
{
    // Boxes, contours and lists share one index, which is how the pairs from the box index lead
    // back to contours. The bounds must be up to date here, or a pair is missed; the callers see
    // to that.
    std::vector<tfloatrect> boxes;
    boxes.reserve(contours.size());
    for (const tcontour *c : contours)
        boxes.push_back(c->bounds);
    std::vector<std::vector<tcontour *>> lists(contours.size());
    toverlaprings rings;
    for (auto [i, j] : boxpairs(boxes)) {
        tcontour &c = *contours[size_t(i)], &k = *contours[size_t(j)];
        uint8_t same = 0;
        if (!c.overlaps(k, true, same, &rings))
            continue;
        // Either of the two may be the cut-out, so both directions are asked.
        if (cutouts.within(c, k) || cutouts.within(k, c))
            continue;
        // Entered on both sides; the callers decide from which side a pair is reported.
        lists[size_t(i)].push_back(&k);
        lists[size_t(j)].push_back(&c);
    }
    return lists;
}

// The overlap area of two contours, or nothing when Clipper refuses them.
// The contour it cannot take (coordinates beyond its range, or no numbers, as
// a map file may hold) is named once, by its compartment and name, and left
// out of its further pairs; the check goes on.
class toverlaparea
{
  public:
    // Hunting contours are named by their identifier alone.
    toverlaparea(double minimum, bool hunting) : minimum_(minimum), hunting_(hunting) {}

    bool refused(const tcontour *c) const { return refused_.contains(c); }

    // Returns nothing when the computation raises an error, which the callers treat like an area
    // too small to report.
    std::optional<double> operator()(tcontour &c, std::string_view cname, tcontour &k, std::string_view kname)
    {
        try {
            return contouroverlapareamin(c, k, minimum_);
        } catch (const std::exception &e) {
            bool named = false;
            // The error does not tell which contour caused it, so both are tested, and both may be
            // named.
            for (auto [contour, name] : {std::pair{&c, cname}, std::pair{&k, kname}})
                if (!contourinclipperrange(*contour)) {
                    refused_.insert(contour);
                    reportcheckerror(e, name, hunting_ ? nullptr : contour);
                    named = true;
                }
            // With both contours in range the error is reported under the first one. Neither is
            // remembered as refused, so their other pairs are still measured.
            if (!named)
                reportcheckerror(e, cname, hunting_ ? nullptr : &c);
            return std::nullopt;
        }
    }

  private:
    double minimum_;
    bool hunting_;
    std::set<const tcontour *> refused_;
};

void subcompartmentoverlaps(tafile &map, tcheckprogress *progress, Terrdbfile &errors)
{
    const float minimum = checktolerances().mincrossarea;
    map.calclabelpoints();
    const totdellist &otdels = map.otdels();
    std::vector<tcontour *> contours;
    for (int32_t i = 0; i < otdels.count(); ++i) {
        for (tcontour *c = otdels.at(i)->contours; c; c = c->next)
            if (!c->strip && !isenterpriseoutline(*c)) {
                // Boxes are recomputed only where marked out of date; the pair search depends on
                // them.
                if (c->boundsdirty)
                    c->calcbounds();
                contours.push_back(c);
            }
    }
    const tcutouts cutouts(map);
    std::vector<std::vector<tcontour *>> lists = overlaplists(contours, cutouts);
    toverlaparea overlaparea(minimum, false);
    // Strips and the outline were left out above, so a contour's place in its chain is not its
    // index in the lists. This map gives the index, and a contour absent from it is skipped.
    std::map<const tcontour *, std::size_t> position;
    for (std::size_t i = 0; i < contours.size(); ++i)
        position[contours[i]] = i;

    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel &otdel = *otdels.at(i);
        checkstep(progress, i, otdel.name);
        for (tcontour *c = otdel.contours; c; c = c->next) {
            auto at = position.find(c);
            if (at == position.end())
                continue;
            std::vector<tcontour *> &list = lists[at->second];
            // Fixes the order of findings by name; parts of the same name keep the order in which
            // their pairs were found.
            std::stable_sort(list.begin(), list.end(),
                             [](const tcontour *a, const tcontour *b) { return a->name < b->name; });
            // Compartments compare as text: a pair from "10" and "9" is measured on the turn of
            // "10".
            for (tcontour *k : list) {
                // Each pair once, from the side whose compartment sorts first;
                // two parts of one sub-compartment are reported from both sides.
                if (k->compartment < otdel.name || (k->compartment == otdel.name && k->name < c->name))
                    continue;
                // Asked inside the loop because c may be refused by the pair just measured. That
                // ends all its pairs, while a refused k costs only this one.
                if (overlaparea.refused(c))
                    break;
                if (overlaparea.refused(k))
                    continue;
                const std::optional<double> area = overlaparea(*c, otdel.name, *k, k->compartment);
                if (!area || *area <= minimum)
                    continue;
                const terror e(111, findingotdel(otdel.name), findingpod(*c), 0, 0, 0, *area, 0, {},
                               findingotdel(k->compartment), findingpod(*k));
                errors.append(e);
                // Given no point of its own; the two contours tell where the overlap is.
                auto *marker = new terrmarker(111, 0, 0);
                marker->setcontours(c, k);
                map.errmarkers().insert(marker);
            }
        }
    }
}

// Only like is compared with like: a region against an area is passed over.
bool outlinekind(const thuntcontour &c, const thuntcontour &k)
{
    return (c.isregion() && k.isregion()) || (c.isarea() && k.isarea());
}

void huntingoverlaps(tafile &map, tcheckprogress *progress, Terrdbfile &errors)
{
    const float minimum = checktolerances().mincrossarea;
    const tlovrajonlist &regions = map.lovrajons();
    // Sets up the gauge without begincheck, as the findings of code 121 were already removed
    // together with those of 111.
    if (progress) {
        progress->setline1("Припокриване на ловни райони"_w);
        progress->setline2({});
        progress->setmaximum(regions.count());
        progress->setposition(0);
        progress->pump();
    }
    std::vector<tcontour *> contours;
    for (int32_t i = 0; i < regions.count(); ++i)
        for (tcontour *c = regions.region(i)->contours; c; c = c->next) {
            c->calcbounds();
            contours.push_back(c);
        }
    const tcutouts cutouts(map);
    std::vector<std::vector<tcontour *>> lists = overlaplists(contours, cutouts);
    toverlaparea overlaparea(minimum, true);

    // Runs on across regions. No contour was left out when the list was filled, so walking the
    // same chains in the same order keeps index and contour in step.
    std::size_t index = 0;
    for (int32_t i = 0; i < regions.count(); ++i) {
        const tlovrajon &region = *regions.region(i);
        checkstep(progress, i, region.name);
        for (tcontour *cc = region.contours; cc; cc = cc->next, ++index) {
            auto *c = static_cast<thuntcontour *>(cc);
            const std::string key = c->idtext();
            for (tcontour *kk : lists[index]) {
                auto *k = static_cast<thuntcontour *>(kk);
                // The strict comparison takes each pair once, from the smaller identifier, and
                // passes over contours whose identifiers are equal.
                if (!(k->idtext() > key) || !outlinekind(*c, *k))
                    continue;
                if (overlaparea.refused(c))
                    break;
                if (overlaparea.refused(k))
                    continue;
                const std::optional<double> area = overlaparea(*c, key, *k, k->idtext());
                if (!area || *area <= minimum)
                    continue;
                // The finding opens with the region and area of k; those of c come last, and the
                // identifier is c's.
                const terror e(121, std::to_string(k->region), std::to_string(k->areanumber), 0, 0, 0, *area,
                               0, key, std::to_string(c->region), std::to_string(c->areanumber));
                errors.append(e);
                auto *marker = new terrmarker(121, 0, 0);
                marker->setcontours(c, k);
                map.errmarkers().insert(marker);
            }
        }
    }
}

} // namespace

void CheckOverlaps(tafile &map, tcheckprogress *progress, Terrdbfile &errors)
{
    // Both codes are cleared before either part writes; clearing 121 later or not at all would
    // leave findings of an earlier run beside the new ones.
    begincheck(progress, "Припокриване на подотдели"_w, map.otdels().count(), errors, {111, 121});
    subcompartmentoverlaps(map, progress, errors);
    huntingoverlaps(map, progress, errors);
}

void CheckSelfIntersections(tafile &map, tcheckprogress *progress, Terrdbfile &errors)
{
    const totdellist &otdels = map.otdels();
    begincheck(progress, "Самопресичащи се подотдели"_w, otdels.count(), errors, {119});
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel &otdel = *otdels.at(i);
        checkstep(progress, i, otdel.name);
        for (tcontour *c = otdel.contours; c; c = c->next) {
            if (isenterpriseoutline(*c))
                continue;
            // One crossing is taken per contour, so a ring that crosses itself several times still
            // gives one finding and one marker.
            tringcrossing crossing{};
            if (!c->selfcrossing(crossing))
                continue;
            errors.append(terror(119, findingotdel(otdel.name), findingpod(*c), 0, 0, 0, 0, 0, {}, {}, {}));
            map.errmarkers().insert(new terrmarker(119, crossing.point.x, crossing.point.y));
        }
    }
}

void CheckClosePoints(tafile &map, tcheckprogress *progress, Terrdbfile &errors)
{
    const totdellist &otdels = map.otdels();
    begincheck(progress, "Близки точки"_w, otdels.count(), errors, {240});
    const float tolerance = checktolerances().closepoints;
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel &otdel = *otdels.at(i);
        checkstep(progress, i, otdel.name);
        // A contour with three short sides gets three markers but a single finding. The outline is
        // ruled out first, so it gets no markers either.
        for (const tcontour *c = otdel.contours; c; c = c->next)
            if (!isenterpriseoutline(*c) && findclosepoints(*c, map.errmarkers(), tolerance))
                errors.append(
                    terror(240, findingotdel(otdel.name), findingpod(*c), 0, 0, 0, 0, 0, {}, {}, {}));
    }
}
