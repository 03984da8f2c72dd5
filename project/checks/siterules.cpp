/*
 * Tests the description of the sub-compartments of a map and appends a finding to the error table
 * for a broken rule. checksitedata opens the project's tables, walks compartments and their
 * contours, reads the row, cutting year and species rows of a contour, and hands them to one
 * tsiterules object that lives for the whole pass. That object remembers the last sub-compartment
 * it tested, so that further contours with the same name are passed over. For one row
 * checksitealtitude has to run before checksiterules, because the latter sets that memory and both
 * consult it.
 */
#include "project/checks/siterules.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/otdels.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/tables/otdpod.h"
#include "project/tables/projtables.h"
#include "project/tables/regcodes.h"
#include "project/checks/sitetypes.h"
#include "project/checks/speciesrules.h"

#include <array>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace
{

// Both ends belong to the range, so between(5, 5, 5) is true.
bool between(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

// An asterisk anywhere in the name of a compartment or sub-compartment takes it out of the site
// rules.
bool excluded(std::string_view name)
{
    return name.find('*') != std::string_view::npos;
}

// A non-forest unit: the name reads as a whole number of 1 or more.
bool numbered(std::string_view name)
{
    // The fallback 0 lies below the threshold, so a name that does not read as a number is kept as
    // a forest unit.
    return safestrtoint(trimblanks(name), 0) >= 1;
}

// Site types the site rules do not place by region and altitude.
bool unplacedsite(int32_t site)
{
    // Only the region and altitude test asks this; the other site rules still run for these types.
    return site == 137 || between(site, 151, 155);
}

// Richness names by class 1-7, and the two letters each class accepts in the
// richness-and-moisture list; all Cyrillic.
const std::array<std::string_view, 7> richnessnames{"А"_w, "АВ"_w, "В"_w, "ВС"_w, "С"_w, "СД"_w, "Д"_w};
// A class with a single letter repeats it to fill the pair, and a mixed class accepts either of
// its letters. Class 4 thus takes a list that contains В or С.
const std::array<std::array<std::string_view, 2>, 7> richnessletters{{
    {"А"_w, "А"_w},
    {"А"_w, "В"_w},
    {"В"_w, "В"_w},
    {"В"_w, "С"_w},
    {"С"_w, "С"_w},
    {"С"_w, "Д"_w},
    {"Д"_w, "Д"_w},
}};
// The two digits each moisture class 1-8 accepts.
constexpr std::array<std::array<char, 2>, 8> moisturedigits{{
    {'0', '1'},
    {'1', '2'},
    {'2', '2'},
    {'2', '3'},
    {'3', '3'},
    {'3', '4'},
    {'4', '4'},
    {'1', '2'},
}};

// The class must be 1 to 7, since it is used as an index unchecked; checksiterules makes sure of
// that. One accepted letter anywhere in the list is enough, and an empty list fits no class.
bool richnessfits(int32_t bogat, std::string_view bovl)
{
    for (std::string_view letter : richnessletters[size_t(bogat - 1)])
        if (bovl.find(letter) != std::string_view::npos)
            return true;
    return false;
}

// The class must be 1 to 8, which the caller checks. Class 4 accepts the digits 2 and 3, so a list
// holding either one fits.
bool moisturefits(int32_t wlajnost, std::string_view bovl)
{
    for (char digit : moisturedigits[size_t(wlajnost - 1)])
        if (bovl.find(digit) != std::string_view::npos)
            return true;
    return false;
}

// The site's richness class from the first two characters of its list; 0
// when they name none.
int32_t siterichness(std::string_view bovl)
{
    // Characters are compared byte by byte, which relies on a single-byte encoding. Others among
    // the first two are dropped: "С2" leaves "С" and gives 5, "АВ" gives 2, while a doubled letter
    // matches no name and gives 0.
    const std::string_view letters = "АВДС"_w;
    std::string taken;
    for (size_t i = 0; i < 2 && i < bovl.size(); ++i)
        if (letters.find(bovl[i]) != std::string_view::npos)
            taken += bovl[i];
    for (size_t i = 0; i < richnessnames.size(); ++i)
        if (richnessnames[i] == taken)
            return int32_t(i + 1);
    return 0;
}

// Table 9 of the rules: mechanical composition against soil and richness.
bool compositionfits(int32_t mehs, int32_t pochva, int32_t richness)
{
    // For these soils the composition alone decides and richness is ignored. For the rest the
    // second switch ties composition to richness: composition 3 fits richness 2 to 4. Richness 0,
    // meaning not recognised, fails there for every composition.
    switch (pochva) {
    case 1:
    case 2:
    case 4:
    case 28:
    case 31:
    case 32:
    case 37:
        return mehs == 3 || mehs == 4;
    default:
        break;
    }
    switch (mehs) {
    case 1:
        return between(richness, 6, 7);
    case 2:
        return between(richness, 4, 7);
    case 3:
        return between(richness, 2, 4);
    case 4:
        return between(richness, 1, 4);
    default:
        return false;
    }
}

// Table 7 of the rules: erosion against richness, moisture, stoniness and
// depth, or against the site types made by erosion.
bool erosionfits(const tpodrec &row)
{
    // Either of two ways is enough: the measured values of the row, or a site type tied to that
    // degree of erosion. With erosion 4, richness 4, moisture 2, stoniness 3 and depth 2 fit
    // whatever the site type is. Degrees other than 2 to 6 never fit, so the caller must leave out
    // the values that need no test.
    const int32_t e = row.erozia;
    bool fits = false;
    if (e == 2 || e == 3)
        fits = between(row.bogat, 4, 6) && between(row.wlajnost, 1, 3) &&
               (row.kamen == 2 || row.kamen == 3) && row.depth == 3;
    else if (e == 4)
        fits = between(row.bogat, 3, 5) && between(row.wlajnost, 1, 3) && row.kamen == 3 &&
               (row.depth == 2 || row.depth == 3);
    else if (e == 5)
        fits = between(row.bogat, 1, 3) && (row.wlajnost == 1 || row.wlajnost == 2) && row.kamen == 4 &&
               (row.depth == 1 || row.depth == 2);
    else if (e == 6)
        fits = between(row.bogat, 1, 3) && row.wlajnost == 1 && row.kamen == 4 &&
               (row.depth == 1 || row.depth == 2);
    if (fits)
        return true;
    const int32_t s = row.mestoraste;
    switch (e) {
    case 2:
    case 3:
        return s == 131 || s == 133 || s == 135;
    case 4:
        return s == 131 || s == 133 || s == 134 || s == 135;
    case 5:
        return s == 132 || s == 134;
    case 6:
        return s == 132;
    default:
        return false;
    }
}

struct tsitedescription {
    std::string name, shortname;
    int32_t hmin = 0, hmax = 0;
    tregionset regions;
};

// Gathers the output parameters of mestoinfo in one value that starts out blank; checksitealtitude
// takes an empty name to mean that the site type has no place.
tsitedescription siteinfo(int32_t site)
{
    tsitedescription d;
    mestoinfo(site, d.name, d.shortname, d.hmin, d.hmax, d.regions);
    return d;
}

} // namespace

bool anycutplanned(const tpodrec &row)
{
    for (int32_t sech : row.secharr)
        if (sech >= 1)
            return true;
    return false;
}

// Direction 0 admits any cut and an unknown direction admits none. A first cut of 0 lies in none
// of the ranges, so it does not fit directions 1 to 5.
bool cutfitsdirection(int32_t nasokist, int32_t sech1)
{
    // Range ends are inclusive and single kinds are written as a range of one: direction 1 takes
    // 26 but not 25 or 27.
    const auto in = [sech1](std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
        for (const auto &[low, high] : ranges)
            if (between(sech1, low, high))
                return true;
        return false;
    };
    switch (nasokist) {
    case 0:
        return true;
    case 1:
        return in(
            {{5, 19}, {26, 26}, {33, 33}, {35, 35}, {55, 56}, {68, 68}, {73, 73}, {90, 108}, {161, 161}});
    case 2:
        return in({{38, 41}, {45, 49}, {121, 124}, {203, 205}});
    case 3:
        return in({{21, 23}, {64, 67}, {69, 71}, {84, 84}, {141, 156}, {203, 205}, {214, 217}});
    case 4:
        return sech1 == 50;
    case 5:
        return in({{5, 23},
                   {38, 42},
                   {45, 49},
                   {79, 80},
                   {121, 123},
                   {125, 126},
                   {141, 156},
                   {161, 161},
                   {203, 207},
                   {214, 217}});
    default:
        return false;
    }
}

// Used in both directions by checksiterules: a stocked kind without species rows is finding 229,
// and species rows on another kind are finding 230.
bool stockedkind(int32_t vp)
{
    return between(vp, 1, 8) || vp == 14 || vp == 21 || vp == 104;
}

// ---- tsiterules

tsiterules::tsiterules(Terrdbfile &errors, tcodbfile *co, bool directionsused)
    : errors_(errors), co_(co), directionsused_(directionsused)
{
}

// True for a name with an asterisk, for a non-forest unit and for a further part of the
// sub-compartment tested last. Only the last one is remembered, so parts must arrive one after
// another.
bool tsiterules::skipped(const tpodrec &row) const
{
    if (excluded(row.pod) || numbered(row.pod))
        return true;
    return remembered_ && normotdel(row.otdel) == otdel_ && normpod(row.pod) == pod_;
}

// The optional arguments carry the offending value as a whole number, a real number or a text, and
// stay at zero or empty when the code says enough.
void tsiterules::finding(const tpodrec &row, int32_t code, int32_t ipara, double rpara,
                         const std::string &spara)
{
    errors_.append(
        terror(code, normotdel(row.otdel), normpod(row.pod), 0, 0, ipara, rpara, 0, spara, {}, {}));
}

void tsiterules::checksitealtitude(const tpodrec &row)
{
    if (skipped(row) || unplacedsite(row.mestoraste))
        return;
    const tsitedescription site = siteinfo(row.mestoraste);
    // The region number is checked against 1 to 16 before it is used to look into the region set.
    const bool placed =
        !site.name.empty() && between(row.oblast, 1, 16) && site.regions.test(size_t(row.oblast));
    // A wrong region is reported only for kinds up to 6, whereas the altitude below is tested
    // whatever the kind.
    if (!placed && row.vp <= 6)
        finding(row, 231);
    // The limits are widened by 100 on either side, except a lower limit of 100 or less and an
    // upper one of 3000 or more. A site type for 500-900 accepts 400 to 1000, yet the finding
    // quotes the unwidened 500-900.
    const int32_t low = site.hmin > 100 ? site.hmin - 100 : site.hmin;
    const int32_t high = site.hmax < 3000 ? site.hmax + 100 : site.hmax;
    if (row.wiso < low || row.wiso > high)
        finding(row, 232, 0, row.wiso,
                site.name + "(" + std::to_string(site.hmin) + "-" + std::to_string(site.hmax) + ")");
}

void tsiterules::checksiterules(const tpodrec &row, int32_t sechgod, const tdvrowlist &species)
{
    if (skipped(row))
        return;
    // Set before the species are looked at, so that later parts are skipped even when this one
    // leaves early for want of species rows.
    remembered_ = true;
    otdel_ = normotdel(row.otdel);
    pod_ = normpod(row.pod);

    if (species.count() == 0) {
        if (stockedkind(row.vp))
            finding(row, 229, row.vp);
        return;
    }
    std::string sitespecies, groups, bovl;
    mestoobldv(row.mestoraste, row.oblast, sitespecies, groups, bovl);
    // Region 0 or a class outside its scale counts as not filled in and is not tested; the range
    // test also guards the table index.
    if (row.oblast > 0 && between(row.bogat, 1, 7) && !richnessfits(row.bogat, bovl))
        finding(row, 238, 0, 0, bovl);
    if (row.oblast > 0 && between(row.wlajnost, 1, 8) && !moisturefits(row.wlajnost, bovl))
        finding(row, 239, 0, 0, bovl);
    // Without a list the soil, slope, depth, stoniness, erosion and cut rules are left out too,
    // though the species rules still run.
    if (!bovl.empty())
        descriptionrules(row, sechgod, bovl);
    if (!stockedkind(row.vp))
        finding(row, 230, row.vp);
    checkspeciesrules(row, species, sitespecies, co_, errors_);
}

// The rules that need the site's richness-and-moisture list.
void tsiterules::descriptionrules(const tpodrec &row, int32_t sechgod, const std::string &bovl)
{
    const int32_t site = row.mestoraste;
    // The name of the row's own site type, also for the types the altitude
    // rule passes over.
    if (row.mehs > 0 && !compositionfits(row.mehs, row.pochva, siterichness(bovl)))
        finding(row, 153, row.mehs, 0, siteinfo(site).name);
    if (row.pochva > 0 && !soilfitssite(site, row.pochva))
        finding(row, 154, row.pochva);

    // Only the first planned cut is matched with the direction. While directions are not in use, a
    // row with direction 0 goes to cutfitsdirection, which lets it pass.
    const int32_t sech1 = row.secharr[0];
    // Once directions are in use, a sub-compartment without one may plan no cut.
    const bool directionwrong =
        directionsused_ && row.nasokist == 0 ? anycutplanned(row) : !cutfitsdirection(row.nasokist, sech1);
    if (directionwrong)
        finding(row, 162, row.nasokist);
    // The row holds degrees and the site table holds classes, so 12 degrees are tested as class 3;
    // the finding reports the degrees.
    if (!slopefitssite(slopeclass(row.naklon), site))
        finding(row, 163, row.naklon);
    if (!depthfitssite(row.depth, site))
        finding(row, 164, row.depth);
    if (!stonefitssite(row.kamen, site))
        finding(row, 165, row.kamen);
    // Erosion 0 and 1 are not tested, because erosionfits answers false for them.
    if (row.erozia > 1 && !erosionfits(row))
        finding(row, 156, row.erozia);
    if (row.sech > 0 && sechgod > 0 && !between(sechgod, 2000, 2100))
        finding(row, 157, sechgod);
}

// Does not ask skipped, so further parts, numbered units and names with an asterisk are tested as
// well. Group 1 takes 11 to 91, group 2 takes 51 or 100 to 283: group 2 with 60 is a finding,
// while 51 suits both.
void tsiterules::checkforestgroup(const tpodrec &row)
{
    if (row.vg == 0 || row.vg18 == 0)
        return;
    if ((row.vg == 1 && !between(row.vg18, 11, 91)) ||
        (row.vg == 2 && row.vg18 != 51 && !between(row.vg18, 100, 283)))
        finding(row, 237);
}

// ---- the check

void checksitedata(tafile &map, tcheckprogress *progress, Terrdbfile &errors)
{
    const totdellist &otdels = map.otdels();
    // Earlier findings with these codes are replaced by the run, so a code newly raised by the
    // rules has to be added here or its old findings would remain.
    begincheck(progress, "Месторастене"_w, otdels.count(), errors,
               {229, 230, 231, 232, 234, 235, 236, 237, 238, 239, 241, 242, 243, 244, 245, 246, 247, 248,
                249, 254, 255, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165});
    // A failure to pack is shown to the user and does not stop the check.
    try {
        if (errors.isactive())
            errors.pack();
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
    // Without the project's tables there is no description to test.
    if (!map.gs().pod())
        return;
    tpodbfile pod(map.name, map.gs().code());
    tdvdbfile dv(map.name, map.gs().code());
    tcodbfile co(map.name, map.gs().code());
    // The rules keep a reference to errors and a pointer to co, so both must outlive this object.
    tsiterules rules(errors, &co, pod.hasnasokist());

    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel &otdel = *otdels.at(i);
        checkstep(progress, i, otdel.name);
        if (excluded(otdel.name))
            continue;
        // Tells the error report which contour was being read; it stays null if nothing was
        // reached. The try block spans the whole compartment, so a failure gives up its remaining
        // contours and the loop goes on with the next compartment.
        const tcontour *current = nullptr;
        try {
            for (const tcontour *c = otdel.contours; c; c = c->next) {
                current = c;
                tpodrec row;
                pod.readrec(otdel.name, c->name, true, row);
                int32_t sechgod = 0;
                pod.getint(otdel.name, c->name, true, "SECHGOD", sechgod);
                // Has to come before checksiterules, which marks the sub-compartment as tested and
                // would make this call skip it.
                rules.checksitealtitude(row);
                const std::unique_ptr<tdvrowlist> species = dv.readrows(otdel.name, c->name);
                rules.checksiterules(row, sechgod, *species);
                rules.checkforestgroup(row);
            }
        } catch (const std::exception &e) {
            reportcheckerror(e, otdel.name, current);
        }
    }
}

void registersiterules()
{
    sitecheckhooks().checksitedata = checksitedata;
}
