/*
 * Compares the zones a description row declares with the zones that its contour overlaps. The
 * registered service is asked once for the zones within the map's extents, and only when it
 * delivers them does the walk over compartments and contours begin. checkcontour then measures
 * each zone against one contour and appends findings 166 and 168. The service must be registered
 * beforehand, and the hook set by registernaturacheck, for the run to include this check.
 */
#include "project/checks/naturacheck.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/otdels.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/findings/errors.h"
#include "project/tables/otdpod.h"

#include <cctype>
#include <charconv>
#include <string>
#include <string_view>

namespace
{

// Only the name directly before is compared, so parts of a sub-compartment that another contour
// separates are each tested.
bool tested(const std::string &name, const std::string &previous)
{
    return !name.empty() && name.find('*') == std::string::npos &&
           !std::isdigit(static_cast<unsigned char>(name[0])) && name != previous;
}

// The zones overlapping one sub-compartment's first part.
void checkcontour(tnaturasites &sites, tpodbfile &pod, const totdel &otdel, tcontour &contour,
                  const std::string &name, Terrdbfile &errors)
{
    tpodrec rec;
    pod.readrec(otdel.name, contour.name, true, rec);
    const tchecktolerances &t = checktolerances();
    // As the layer's overlap is measured everywhere else: pieces above ten
    // times the smallest overlap that counts.
    const double minimum = 10.0 * double(t.mincrossarea);
    // These record that some zone of the kind counted, whether or not it is the declared one. A
    // wrong zone therefore gives 166 and keeps 168 from being added for the same kind.
    bool found1 = false, found2 = false;
    for (int32_t i = 0; i < sites.count(); ++i) {
        double a = 0;
        if (!sites.overlaparea(i, contour, minimum, a))
            continue;
        // A zone is dropped only when it is below both limits; reaching either one makes it count.
        if (a < t.naturaminpercent * rec.area && a < t.naturaminarea)
            continue;
        const int32_t kind = sites.kind(i);
        // A code without a readable number gives 0, which equals a declaration of 0 and so raises
        // no finding.
        const int32_t number = naturazonenumber(sites.sitecode(i));
        bool other = false;
        if (kind == 1) {
            found1 = true;
            other = number != rec.zonanb;
        } else if (kind == 2) {
            found2 = true;
            other = number != rec.zonanh;
        }
        if (other)
            errors.append(terror(166, findingotdel(otdel.name), findingpod(contour), 0, 0, kind, a, 0,
                                 sites.sitename(i), {}, {}));
    }
    // Later parts of the same name are not measured and might hold the declared zone. Finding 168
    // is therefore made only when the next contour bears another name or there is none.
    const bool lastpart = !contour.next || trimblanks(contour.next->name) != name;
    if (((!found1 && rec.zonanb > 0) || (!found2 && rec.zonanh > 0)) && lastpart)
        errors.append(terror(168, findingotdel(otdel.name), findingpod(contour), 0, 0, 0, 0, 0, {}, {}, {}));
}

} // namespace

int32_t naturazonenumber(const std::string &sitecode)
{
    if (sitecode.size() <= 2)
        return 0;
    // For example, "BG0000123" yields "0000123" and so 123.
    const std::string digits = trimblanks(std::string_view(sitecode).substr(2, 10));
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The conversion stops at the first character that is not a digit, so the end is compared too:
    // "12A" gives 0 and not 12. A number too large for 32 bits also gives 0.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return 0;
    return value;
}

void checknatura(tafile &map, tcheckprogress *progress, Terrdbfile &errors)
{
    if (!map.gs().pod())
        return;
    std::unique_ptr<tnaturasites> sites;
    std::string error;
    if (tnaturaservice *service = naturaservice())
        sites = service->fetch(map, map.extents, error);
    else
        error = "услугата НАТУРА 2000 не е достъпна"_w;
    if (!sites) {
        // No zones is no pass: the findings of the last run that could ask
        // the service stay, and the user learns why none were made now.
        if (!error.empty())
            showmsg(std::string("Тест на сечения с натура 2000"_w) + ": " + error);
        return;
    }

    const totdellist &otdels = map.otdels();
    begincheck(progress, "Тест на сечения с натура 2000"_w, otdels.count(), errors, {166, 168});
    tpodbfile pod(map.name, map.gs().code());
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel &otdel = *otdels.at(i);
        checkstep(progress, i, otdel.name);
        // Per compartment: a compartment whose first sub-compartment bears the
        // name of the one before it is tested too.
        std::string previous;
        for (tcontour *c = otdel.contours; c; c = c->next) {
            const std::string name = trimblanks(c->name);
            if (tested(name, previous))
                checkcontour(*sites, pod, otdel, *c, name, errors);
            // Skipped names are remembered as well, which keeps the comparison to direct
            // neighbours.
            previous = name;
            if (progress)
                progress->pump();
        }
    }
}

void registernaturacheck()
{
    sitecheckhooks().checknatura = checknatura;
}
