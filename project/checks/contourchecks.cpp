#include "project/checks/contourchecks.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/pump.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/edit/overlap.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/projectsvc.h"
#include "mapdoc/services/shellsvc.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/tables/projdbfile.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{

void pump(tcheckprogress *progress)
{
    if (progress)
        progress->pump();
}

bool excluded(std::string_view name)
{
    return name.find('*') != std::string_view::npos;
}

// The contour's number from the exchange file, as a finding holds it.
int32_t contournumber(const tcontour &c)
{
    return static_cast<int32_t>(c.exchangenumber);
}

// The first part of the cut-out's parent: by the trimmed names, else by the
// names as they stand.
tcontour *findparent(tafile &map, const tparentref &parent)
{
    tcontour *found = nullptr;
    if (map.findpodotdeltrim(parent.compartment, parent.subcompartment, found) && found)
        return found;
    found = nullptr;
    if (map.findpodotdel(parent.compartment, parent.subcompartment, found) && found)
        return found;
    return nullptr;
}

// The part of the parent's name that holds the cut-out: inside it, overlapping
// it, and not sharing or crossing its boundary.
tcontour *enclosingpart(tcontour &cutout, tcontour *first)
{
    const std::string name = trimblanks(first->name);
    for (tcontour *part = first; part && trimblanks(part->name) == name; part = part->next) {
        part->calcbounds();
        if (part == &cutout || !contourinside(cutout, *part))
            continue;
        // Touching is tested from both sides: a shared stretch of boundary
        // shows only as the points of one ring lying on the other's sides.
        if (contouroverlaparea(cutout, *part) > 0 && !cutout.touches(*part) && !part->touches(cutout))
            return part;
    }
    return nullptr;
}

void innercontour(tafile &map, tcontour &c, Terrdbfile &errors)
{
    const tparentref &parent = *c.parent;
    const auto finding = [&](int32_t code) {
        errors.append(terror(code, findingotdel(c.compartment), findingpod(c), 0, 0, 0, 0, 0, {},
                             findingotdel(parent.compartment), normpod(miktowin(parent.subcompartment))));
    };
    tcontour *first = findparent(map, parent);
    if (!first) {
        finding(118);
        return;
    }
    c.calcbounds();
    tcontour *part = enclosingpart(c, first);
    if (!part) {
        finding(117);
        return;
    }
    // Until the next area computation replaces it.
    part->netarea -= c.area;
}

// The drawn area of one sub-compartment (all its parts) against the documented one.
void areacheck(tafile &map, const totdel &otdel, const tcontour &first, double drawn, Terrdbfile &errors)
{
    // Undescribed contours and the enterprise's outline have no row: nothing
    // to compare, nothing to write.
    if (!projectcontour(first))
        return;
    tpodfields rec;
    map.gs().readpodrec(otdel.name, first.name, true, rec);
    if (!excluded(first.name)) {
        // The drawn area as the tables show it: one decimal of a hectare.
        char text[64];
        std::snprintf(text, sizeof text, "%.1f", drawn / 10000);
        const double shown = valdouble(text);
        const auto finding = [&](int32_t code, int32_t ipara, double rpara) {
            errors.append(
                terror(code, findingotdel(otdel.name), findingpod(first), 0, 0, ipara, rpara, 0, {}, {}, {}));
        };
        if (std::fabs(rec.larea - shown) > maxareadifference)
            finding(222, static_cast<int32_t>(std::lround(rec.larea * 10)), drawn / 10000);
        // Non-forest units (a leading digit) and upper-case Latin names are exempt.
        const std::string trimmed = trimblanks(first.name);
        if (!trimmed.empty() && static_cast<unsigned char>(trimmed[0]) >= 97 &&
            rec.larea > double(checktolerances().maxarea))
            finding(116, 0, rec.larea);
    }
    if (tpodtable *pod = map.gs().pod())
        pod->setarea(otdel.name, first.name, drawn);
}

void openhuntingcontours(tafile &map, tcheckprogress *progress, Terrdbfile &errors)
{
    const tlovrajonlist &regions = map.lovrajons();
    for (int32_t i = 0; i < regions.count(); ++i) {
        const tlovrajon &region = *regions.region(i);
        checkstep(progress, i, region.name);
        for (tcontour *cc = region.contours; cc; cc = cc->next) {
            auto *c = static_cast<thuntcontour *>(cc);
            float x = 0, y = 0;
            if (!c->findgap(x, y))
                continue;
            errors.append(terror(122, std::to_string(c->contournumber), std::to_string(c->areanumber), 0, 0,
                                 0, 0, 0, c->idtext(), {}, {}));
            map.errmarkers().insert(new terrmarker(112, x, y));
        }
    }
}

} // namespace

void CheckInnerContours(tafile &map, tcheckprogress *progress, Terrdbfile &errors)
{
    const totdellist &otdels = map.otdels();
    begincheck(progress, "Вътрешни контури"_w, otdels.count(), errors, {117, 118});
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel &otdel = *otdels.at(i);
        checkstep(progress, i, otdel.name);
        tcontour *current = nullptr;
        try {
            for (tcontour *c = otdel.contours; c; c = c->next) {
                current = c;
                // A contour inside the enterprise's outline is no cut-out of a sub-compartment.
                if (c->parent && !isenterpriseoutline(c->parent->compartment, c->parent->subcompartment) &&
                    !isenterpriseoutline(*c))
                    innercontour(map, *c, errors);
            }
        } catch (const std::exception &e) {
            reportcheckerror(e, otdel.name, current);
        }
    }
}

void CheckContoursAndAreas(tafile &map, tcheckprogress *progress, Terrdbfile &errors)
{
    const totdellist &otdels = map.otdels();
    begincheck(progress, "Проверка на контурите"_w, -1, errors, {112, 122, 222, 116});
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel &otdel = *otdels.at(i);
        checkstep(progress, i, otdel.name);
        for (tcontour *c = otdel.contours; c; c = c->next) {
            if (isenterpriseoutline(*c))
                continue;
            float x = 0, y = 0;
            if (c->findgap(x, y)) {
                errors.append(terror(112, findingotdel(otdel.name), findingpod(*c), 0, 0, contournumber(*c),
                                     0, 0, {}, {}, {}));
                map.errmarkers().insert(new terrmarker(112, x, y));
            }
            pump(progress);
        }
    }

    map.calcareas(false);
    if (progress) {
        progress->setposition(0);
        progress->setline1("Проверка на площите"_w);
        progress->pump();
    }
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel &otdel = *otdels.at(i);
        checkstep(progress, i, otdel.name);
        // The parts of one sub-compartment follow each other in the chain;
        // their areas are compared once, summed.
        for (tcontour *first = otdel.contours; first;) {
            double drawn = 0;
            tcontour *c = first;
            for (; c && c->name == first->name; c = c->next)
                drawn += double(c->netarea);
            areacheck(map, otdel, *first, drawn, errors);
            first = c;
        }
    }
    openhuntingcontours(map, progress, errors);
}

void CheckDatabase(tafile &map, tcheckprogress *progress, Terrdbfile &errors)
{
    begincheck(progress, "Проверка на базата данни"_w, -1, errors, {227, 14, 228});
    if (map.csystem == -1)
        errors.append(terror(14));
    tpodtable *table = map.gs().pod();
    if (!table)
        return;
    std::string previous;
    bool first = true, missing = false;
    int32_t counter = 0;
    totdel *entry = nullptr;
    // The trimmed names of the compartment's contours, taken once per
    // compartment: the rows of a large one would each walk its whole chain.
    std::unordered_set<std::string_view> names;
    for (const auto &[otdelkey, podkey] : table->keys()) {
        const std::string otdel = trimblanks(otdelkey);
        const std::string pod = trimblanks(podkey);
        const bool newotdel = first || otdel != previous;
        if (newotdel) {
            first = false;
            previous = otdel;
            checkstep(progress, ++counter, otdel);
            entry = nullptr;
            missing = !map.findotdeltrim(otdel, entry) || !entry;
            names.clear();
            if (!missing)
                for (const tcontour *c = entry->contours; c; c = c->next)
                    names.insert(trimmedview(c->name));
        }
        const auto finding = [&](int32_t code) {
            errors.append(terror(code, findingotdel(otdel), normpod(pod), 0, 0, 0, 0, 0, {}, {}, {}));
        };
        if (missing) {
            if (newotdel)
                finding(227);
            continue;
        }
        // As the compartment's lookup does: cut to the name's width, then trimmed.
        const std::string mikpod = wintomik(pod);
        if (!excluded(pod) &&
            !names.count(trimmedview(std::string_view(mikpod).substr(0, std::size_t(totdel::namecapacity)))))
            finding(228);
    }
}

void CheckDistantContours(tafile &map, tcheckprogress *progress, Terrdbfile &errors)
{
    const totdellist &otdels = map.otdels();
    begincheck(progress, "Oтдалечени подотдели"_w, otdels.count(), errors, {113});
    const float tolerance = checktolerances().dopuskednakvi;
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel &otdel = *otdels.at(i);
        checkstep(progress, i, otdel.name);
        try {
            for (tcontour *first = otdel.contours; first;) {
                const std::string name = first->name.substr(0, tcontour::namecapacity);
                std::vector<tcontour *> run;
                tcontour *c = first;
                for (; c && c->name.substr(0, tcontour::namecapacity) == name; c = c->next)
                    run.push_back(c);
                first = c;
                if (run.size() < 2 || excluded(name) || isenterpriseoutline(*run.front()))
                    continue;
                try {
                    // The distance of two parts is the same seen from either:
                    // one part's corners may all be far from the other's
                    // sides while a corner of the other is near its side.
                    auto near = [tolerance](const tcontour &a, const tcontour &b) {
                        return contourdistance(a, b, tolerance) <= tolerance ||
                               contourdistance(b, a, tolerance) <= tolerance;
                    };
                    for (tcontour *part : run) {
                        bool distant = true;
                        for (tcontour *other : run)
                            if (other != part && near(*part, *other)) {
                                distant = false;
                                break;
                            }
                        if (!distant)
                            continue;
                        const std::string otdelkey = findingotdel(otdel.name), podkey = findingpod(*part);
                        errors.append(terror(113, otdelkey, podkey, 0, 0, contournumber(*part), 0, 0, {},
                                             otdelkey, podkey));
                    }
                } catch (const std::exception &e) {
                    std::string text = e.what();
                    text += ' ';
                    text += otdel.name;
                    text += '/';
                    text += miktowin(name);
                    showmsg(text);
                }
            }
        } catch (const std::exception &e) {
            reportcheckerror(e, otdel.name, nullptr);
        }
    }
}
