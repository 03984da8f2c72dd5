/*
 * Carries the options between the places that keep them and one plain tgeneralvalues. readgeneral
 * gathers them from shellsettings(), shelloptions(), checktolerances(), enginevars() and the map's
 * sheetkind, turning numbers into edit texts. checkgeneral looks only at the texts and stores
 * nothing; applygeneral parses them again and writes straight into the settings. applygeneral
 * reports no bad text, so checkgeneral has to pass first. An option needs a line in both
 * readgeneral and applygeneral, or it is shown but not kept.
 */
#include "shell/optgeneral.h"

#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/services/shellsvc.h"
#include "project/checks/checkrun.h"
#include "shell/settings.h"
#include "shell/typednum.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{

// The ranges start just above 0 and include the maximum; a typed area of 0 or 10001 becomes 100 in
// applygeneral.
constexpr double naturaareadefault = 100, naturaareamax = 10000;
// The percent's own default; the edit shows it as 5.
constexpr double naturapercentdefault = 0.05, naturapercentmax = 0.5;

std::string shown(double value, int decimals)
{
    return trimblanks(doubletostr(value, 0, decimals));
}

struct tsinglefield {
    tgeneralfield field;
    const std::string tgeneralvalues::*text;
};
// The tolerances in the order they are taken.
constexpr tsinglefield tolerancefields[] = {
    {tgeneralfield::dopusk, &tgeneralvalues::dopusk},
    {tgeneralfield::closepoints, &tgeneralvalues::closepoints},
    {tgeneralfield::dopuskednakvi, &tgeneralvalues::dopuskednakvi},
    {tgeneralfield::maxarea, &tgeneralvalues::maxarea},
    {tgeneralfield::mincrossarea, &tgeneralvalues::mincrossarea},
    {tgeneralfield::mincrossareaimot, &tgeneralvalues::mincrossareaimot},
};

// The stored float behind a field, by reference so that the parser can write straight into it.
// dopusk is the only one kept in shellsettings() and is served by the default branch, so a new
// tolerance without its own case would overwrite dopusk.
float &tolerance(tgeneralfield field)
{
    tchecktolerances &t = checktolerances();
    switch (field) {
    case tgeneralfield::closepoints:
        return t.closepoints;
    case tgeneralfield::dopuskednakvi:
        return t.dopuskednakvi;
    case tgeneralfield::maxarea:
        return t.maxarea;
    case tgeneralfield::mincrossarea:
        return t.mincrossarea;
    case tgeneralfield::mincrossareaimot:
        return t.mincrossareaimot;
    default:
        return shellsettings().dopusk;
    }
}

// The other bits of the mask stay as they were: mask 10 with bit 2 switched off gives 8. The casts
// bring the result back from int, to which the operands are promoted.
void setbit(uint16_t &mask, uint16_t bit, bool on)
{
    mask = on ? uint16_t(mask | bit) : uint16_t(mask & ~bit);
}

// A switch of "Други": a change means the scaled sizes are recomputed.
void takeswitch(bool &setting, bool box, bool &nomchanged)
{
    // Compared before the store below, which would hide the difference. The flag is only raised,
    // so a change seen by an earlier call survives; the caller has to start it at false.
    if (setting != box)
        nomchanged = true;
    setting = box;
}

} // namespace

tgeneralvalues readgeneral(const tafile *map, float scale)
{
    const tshellsettings &s = shellsettings();
    const tshelloptions &o = shelloptions();
    const tchecktolerances &t = checktolerances();
    tgeneralvalues v;
    v.scale = scaletext(scale);
    v.undo = std::to_string(s.undocapacity);
    v.datadir = s.datadir;
    v.dopusk = shown(s.dopusk, 2);
    v.dopuskednakvi = shown(t.dopuskednakvi, 2);
    v.maxarea = shown(t.maxarea, 1);
    v.mincrossarea = shown(t.mincrossarea, 3);
    v.closepoints = shown(t.closepoints, 2);
    v.mincrossareaimot = shown(t.mincrossareaimot, 0);
    v.naturaarea = shown(t.naturaminarea, 0);
    v.naturapercent = shown(t.naturaminpercent * 100, 0);
    v.secondclick = !o.dragwindow;
    v.loadlastfile = o.loadlastfile;
    // Same order as tgeneralcolour and as the pointer array in applygeneral; a swap in one of them
    // would store a colour under another setting.
    v.colours = {s.redcolor, s.selectedcolor, o.scrcolor, s.boundcolor, s.cadboundcolor};

    v.plotasdrob = s.plotasdrob;
    v.plototdelasdrob = s.plototdelasdrob;
    v.plotnomerb = s.plotnomerb;
    v.plototdelnomerb = s.plototdelnomerb;
    v.plotnomers = o.plotnomers;
    // A stored number outside 0 to 3 is shown as 0, and applygeneral then stores that 0 unless
    // another is chosen.
    v.plotokenomer = o.plotokenomer >= 0 && o.plotokenomer <= 3 ? o.plotokenomer : 0;

    v.forest = s.forestmapshown;
    v.plotlinesb = s.plotlinesb;
    v.plottextsb = s.plottextsb;
    v.Plotpoints = s.Plotpoints;
    v.plotuzsb = s.plotuzsb;
    v.plotdrobsb = s.plotdrobsb;
    v.plotlabel = s.plotlabel;
    v.cadastre = s.cadastreisvisible;
    v.masivi = (s.cadlevelmask & cadmasivi) != 0;
    v.imoti = (s.cadlevelmask & cadimoti) != 0;
    v.sgradi = (s.cadlevelmask & cadsgradi) != 0;
    v.sloyleso = (s.cadlevelmask & cadsloyleso) != 0;
    v.cadlines = v.lovlines = o.plotlinesc;
    v.cadtext = v.lovtext = o.plottextsc;
    v.caduz = v.lovuz = s.plotuzsc;
    v.lov = s.lovisvisible;
    v.rasters = s.rasterisvisible;

    v.thinlines = s.thinlines;
    v.plotnet = s.plotnet;
    v.fullcoord = o.fullcoord;
    v.masscr = enginevars().masscr;
    v.drawfilebox = s.drawfilebox;
    v.plotel = s.plotel;
    v.fillcurcontur = s.fillcurcontur;
    for (int b = 0; b < drawlevelboxes; ++b)
        v.levels[size_t(b)] = (s.drawlevel & (1u << b)) != 0;

    // The zone is an index into sheetzones, 0 to 4; without a map, or with a larger value in it,
    // the first item is shown.
    v.zone = map && map->sheetkind < sheetzones.size() ? map->sheetkind : 0;
    v.ramki = s.ramki;
    v.plotiseknet = s.plotiseknet;
    return v;
}

tgeneralrefusal checkgeneral(const tgeneralvalues &v)
{
    float scale = 0;
    if (std::string refusal = typedscale(v.scale, scale); !refusal.empty())
        return {tgeneralfield::scale, refusal};
    int32_t undo = 0;
    if (!typedinteger(v.undo, undo))
        return {tgeneralfield::undo, notanumber(v.undo, true)};
    if (undo < 0)
        return {tgeneralfield::undo, std::string("Броят Undo не може да е отрицателен."_w)};
    // Listed in the order of tgeneralfield, since the loop stops at the first bad text and so
    // decides which edit is named. Only the form of the number is tested: naturaarea 20000 passes
    // here, and applygeneral then puts 100 in its place.
    const std::pair<tgeneralfield, const std::string *> numbers[] = {
        {tgeneralfield::dopusk, &v.dopusk},           {tgeneralfield::dopuskednakvi, &v.dopuskednakvi},
        {tgeneralfield::maxarea, &v.maxarea},         {tgeneralfield::mincrossarea, &v.mincrossarea},
        {tgeneralfield::closepoints, &v.closepoints}, {tgeneralfield::mincrossareaimot, &v.mincrossareaimot},
        {tgeneralfield::naturaarea, &v.naturaarea},   {tgeneralfield::naturapercent, &v.naturapercent},
    };
    for (const auto &[field, text] : numbers) {
        float value = 0;
        if (!typedsingle(*text, value))
            return {field, notanumber(*text, false)};
    }
    return {};
}

void applygeneral(const tgeneralvalues &v, tafile *map, bool &nomchanged)
{
    tshellsettings &s = shellsettings();
    tshelloptions &o = shelloptions();
    tchecktolerances &t = checktolerances();

    o.dragwindow = !v.secondclick;
    // Kept as typed (a Linux path upper-cased is another folder), ending in its separator.
    s.datadir = trimblanks(v.datadir);
    // An empty folder stays empty rather than becoming "/", and back() is not called on it. Either
    // separator counts as an ending: "/maps" becomes "/maps/", while "/maps/" is left alone.
    if (!s.datadir.empty() && s.datadir.back() != '/' && s.datadir.back() != '\\')
        s.datadir += '/';
    int32_t undo = 0;
    if (typedinteger(v.undo, undo))
        s.undocapacity = undo;
    for (const tsinglefield &f : tolerancefields)
        typedsingle(v.*f.text, tolerance(f.field));

    double area = 0, percent = 0;
    typeddouble(v.naturaarea, area);
    t.naturaminarea = area > 0 && area <= naturaareamax ? area : naturaareadefault;
    typeddouble(v.naturapercent, percent);
    // The typed percent becomes the stored fraction before the range test: 5 gives 0.05 and 50
    // gives 0.5, both kept, while 60 gives 0.6 and is replaced by 0.05.
    percent /= 100;
    t.naturaminpercent = percent > 0 && percent <= naturapercentmax ? percent : naturapercentdefault;

    const std::array<tcolor *, gccount> colours = {&s.redcolor, &s.selectedcolor, &o.scrcolor, &s.boundcolor,
                                                   &s.cadboundcolor};
    for (size_t i = 0; i < colours.size(); ++i) {
        if (*colours[i] != v.colours[i])
            nomchanged = true;
        *colours[i] = v.colours[i];
    }

    s.plotasdrob = v.plotasdrob;
    s.plototdelasdrob = v.plototdelasdrob;
    s.plotnomerb = v.plotnomerb;
    s.plototdelnomerb = v.plototdelnomerb;
    o.plotnomers = v.plotnomers;
    o.plotokenomer = v.plotokenomer;

    s.forestmapshown = v.forest;
    s.plotlinesb = v.plotlinesb;
    s.plottextsb = v.plottextsb;
    s.Plotpoints = v.Plotpoints;
    s.plotuzsb = v.plotuzsb;
    s.plotdrobsb = v.plotdrobsb;
    s.plotlabel = v.plotlabel;
    s.cadastreisvisible = v.cadastre;
    s.lovisvisible = v.lov;
    // The three settings both groups show: "Лов" is taken last.
    o.plotlinesc = v.lovlines;
    o.plottextsc = v.lovtext;
    s.plotuzsc = v.lovuz;
    s.rasterisvisible = v.rasters;

    takeswitch(s.thinlines, v.thinlines, nomchanged);
    takeswitch(s.plotnet, v.plotnet, nomchanged);
    takeswitch(o.fullcoord, v.fullcoord, nomchanged);
    takeswitch(enginevars().masscr, v.masscr, nomchanged);
    takeswitch(s.drawfilebox, v.drawfilebox, nomchanged);
    takeswitch(s.plotel, v.plotel, nomchanged);
    takeswitch(s.fillcurcontur, v.fillcurcontur, nomchanged);

    // Only bits 0 to 6 are written; the higher bits of drawlevel, which no box shows, keep their
    // value.
    for (int b = 0; b < drawlevelboxes; ++b)
        setbit(s.drawlevel, uint16_t(1u << b), v.levels[size_t(b)]);
    setbit(s.cadlevelmask, cadmasivi, v.masivi);
    setbit(s.cadlevelmask, cadimoti, v.imoti);
    setbit(s.cadlevelmask, cadsgradi, v.sgradi);
    setbit(s.cadlevelmask, cadsloyleso, v.sloyleso);
    o.loadlastfile = v.loadlastfile;

    if (map) {
        // An index outside sheetzones is stored as 0. The map is written and marked changed only
        // when the zone differs, so OK without a new zone leaves it unmarked.
        const uint8_t zone = uint8_t(v.zone >= 0 && size_t(v.zone) < sheetzones.size() ? v.zone : 0);
        if (map->sheetkind != zone) {
            map->sheetkind = zone;
            map->markchanged();
        }
    }
    // Rebuilt from the bits listed in sheetframes, so other bits are dropped: 1 + 2 + 64 becomes
    // 66.
    int32_t ramki = 0;
    for (const tsheetframe &f : sheetframes)
        if (v.ramki & f.bit)
            ramki |= f.bit;
    s.ramki = ramki;
    s.plotiseknet = v.plotiseknet;
}
