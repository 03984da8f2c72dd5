/*
 * Edits a coordinate transformation and applies it to a map. Changes to the point pairs or to the
 * kind refit the parameters at once, while typed parameters go through validate, take, confirm and
 * apply, in that order. The transformation holds positions relative to the map's origin, with
 * originy for north and originx for east; the origin is added for display and subtracted from
 * input. The object works on the caller's map and transformation by reference, so both must
 * outlive it.
 */
#include "shell/edittrans.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "geodesy/affine.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/maptrans.h"

#include <cmath>
#include <limits>

namespace
{

// A value that rounds to zero is shown without a sign: a fit leaves -1e-12
// where there is nothing.
std::string fixed(double value, int width, int decimals)
{
    // With 3 decimals the limit is 0.0005: -0.0004 becomes 0 and shows as 0.000, while -0.0006
    // keeps its sign and shows as -0.001.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0;
    return doubletostr(value, width, decimals);
}

std::string fixed3(double value)
{
    return fixed(value, 0, 3);
}

std::string coefficient(const char *name, double value)
{
    return std::string(name) + "=" + fixed(value, 0, 4);
}

bool isscale(int32_t field)
{
    return field == tfscalenorth || field == tfscaleeast;
}

} // namespace

// Relies on the order of the field numbers: the shifts, then the rotation fields ending with the
// angle, then the scaling fields.
int32_t transfieldpage(int32_t field)
{
    if (field <= tfshifteast)
        return transpagetranslation;
    return field <= tfangle ? transpagerotation : transpagescaling;
}

// Returns a reference so that apply can store the target position; it lasts until the program ends
// and starts at 0.
int32_t &lastdstsys()
{
    static int32_t position = 0;
    return position;
}

std::string transkindname(uint8_t kind)
{
    return std::string(kind == taffinetrans::helmert ? "хелмертова"_w : "афинна"_w);
}

// Takes a point or a comma as the decimal separator, so 1.5 and 1,5 read alike whatever the
// settings. NaN marks a failed conversion, and value is then left as it was.
bool transnumber(std::string_view text, double &value)
{
    std::string s(text);
    for (char &c : s)
        if (c == '.' || c == ',')
            c = formatsettings.decimalseparator;
    const double v = safestrtodouble(s, std::numeric_limits<double>::quiet_NaN());
    if (std::isnan(v))
        return false;
    value = v;
    return true;
}

std::string notanumbermessage(std::string_view text)
{
    return "'" + std::string(text) + std::string("' не е правилно число."_w);
}

// The kind is remembered here so that restore can return to it; apply moves this mark forward.
tedittrans::tedittrans(tafile &map, taffinetrans &trans) : map_(map), trans_(trans), kind_(trans.kind) {}

void tedittrans::fit()
{
    trans_.AffineTransform();
}

std::string tedittrans::caption() const
{
    return transkindname(trans_.kind) + std::string(" трансформация по "_w) + intstr(trans_.usedcount(), 0) +
           std::string(" точки"_w);
}

std::array<std::string, 6> tedittrans::labels() const
{
    return {coefficient("a1", trans_.a1), coefficient("a2", trans_.a2), coefficient("b1", trans_.b1),
            coefficient("b2", trans_.b2), coefficient("c1", trans_.c1), coefficient("c2", trans_.c2)};
}

void tedittrans::setkind(uint8_t kind)
{
    trans_.kind = kind;
    fit();
}

// Brings back only the kind, with a refit; edits to the pairs stay.
void tedittrans::restore()
{
    if (trans_.kind != kind_)
        setkind(kind_);
}

const std::array<std::string, tedittrans::gridcolumns> &tedittrans::gridheader()
{
    static const std::array<std::string, gridcolumns> header = {
        std::string("  №"_w),         std::string("Участие"_w),     std::string("Стар Север"_w),
        std::string("Стар Изток"_w),  std::string("Нов Север"_w),   std::string("Нов Изток"_w),
        std::string("Грешка по X"_w), std::string("Грешка по Y"_w),
    };
    return header;
}

// Gives an empty text for a pair out of range and for column 1, since the used flag has no text
// here.
std::string tedittrans::cell(int32_t pair, int32_t column) const
{
    if (pair < 0 || pair >= trans_.points.count())
        return {};
    const ttranspoint &p = *trans_.point(pair);
    const double n0 = map_.originy, e0 = map_.originx;
    switch (column) {
    case 0:
        return p.name;
    case 2:
        return doubletostr(p.oldnorth + n0, 10, 3);
    case 3:
        return doubletostr(p.oldeast + e0, 10, 3);
    case 4:
        return doubletostr(p.newnorth + n0, 10, 3);
    case 5:
        return doubletostr(p.neweast + e0, 10, 3);
    case 6:
        return fixed(p.errnorth, 10, 3);
    case 7:
        return fixed(p.erreast, 10, 3);
    default:
        return {};
    }
}

int32_t tedittrans::newpair()
{
    // The name is the new count: after 3 pairs comes "4", at index 3. Zeros place both its
    // positions at the map's origin until setfullpair moves them.
    trans_.addpoint(new ttranspoint(intstr(trans_.points.count() + 1, 0), 0, 0, 0, 0));
    fit();
    return trans_.points.count() - 1;
}

// Unlike cell, this and setfullpair do not check the index, so the caller must pass an existing
// pair.
void tedittrans::fullpair(int32_t pair, double &oldnorth, double &oldeast, double &newnorth,
                          double &neweast) const
{
    const ttranspoint &p = *trans_.point(pair);
    oldnorth = p.oldnorth + map_.originy;
    oldeast = p.oldeast + map_.originx;
    newnorth = p.newnorth + map_.originy;
    neweast = p.neweast + map_.originx;
}

void tedittrans::setfullpair(int32_t pair, double oldnorth, double oldeast, double newnorth, double neweast)
{
    ttranspoint &p = *trans_.point(pair);
    // The reverse of fullpair: with an origin of 4700000, a typed north of 4700125.5 is stored as
    // 125.5.
    p.oldnorth = oldnorth - map_.originy;
    p.oldeast = oldeast - map_.originx;
    p.newnorth = newnorth - map_.originy;
    p.neweast = neweast - map_.originx;
    fit();
}

bool tedittrans::deletepair(int32_t pair)
{
    if (pair < 0 || pair >= trans_.points.count())
        return false;
    const std::string question =
        std::string("Сигурни ли сте, че желаете да направите изтриете точка номер "_w) +
        trans_.point(pair)->name + " ?";
    // Nothing has changed up to here, so any answer but Yes leaves the pairs and the fit alone.
    if (showmsgdlg(question, mtConfirmation, mbYesNo, 0) != mrYes)
        return false;
    trans_.points.disposeat(pair);
    fit();
    return true;
}

void tedittrans::toggleused(int32_t pair)
{
    if (pair < 0 || pair >= trans_.points.count())
        return;
    // An excluded pair stays in the list and can be taken back by a second call.
    trans_.point(pair)->used = !trans_.point(pair)->used;
    fit();
}

void tedittrans::readpairs(const std::string &filename)
{
    // The origin goes in east first (originx), while the other methods here put north first.
    trans_.readpoints(filename, map_.originx, map_.originy);
    fit();
}

ttransfieldtexts tedittrans::fieldtexts() const
{
    // Only the centre is a position and gets the origin added; shifts, angle and factors are shown
    // as they are. The centre appears twice because rotation and scaling have their own fields for
    // it.
    const std::string north = fixed3(trans_.centrenorth + map_.originy);
    const std::string east = fixed3(trans_.centreeast + map_.originx);
    return {
        fixed3(trans_.shiftnorth), fixed3(trans_.shifteast), north, east, fixed3(trans_.angle), north, east,
        fixed3(trans_.scalenorth), fixed3(trans_.scaleeast)};
}

// Returns the first bad field, or -1 with an empty message. It checks the fields of all pages, so
// the bad one may lie on a page other than the open one; transfieldpage tells which.
int32_t tedittrans::validate(const ttransfieldtexts &texts, std::string &message) const
{
    for (int32_t i = 0; i < transfieldcount; ++i) {
        double value = 0;
        if (!transnumber(texts[size_t(i)], value)) {
            message = notanumbermessage(texts[size_t(i)]);
            return i;
        }
        // A factor of 0 would fold the whole map onto the centre's line.
        if (isscale(i) && value == 0) {
            message = "Мащабът трябва да е различен от 0."_w;
            return i;
        }
    }
    message.clear();
    return -1;
}

// Call it after validate: a text that is not a number would silently count as 0 here.
void tedittrans::take(const ttransfieldtexts &texts, int32_t page)
{
    auto value = [&](int32_t field) {
        double v = 0;
        transnumber(texts[size_t(field)], v);
        return v;
    };
    const bool scaling = page == transpagescaling;
    trans_.shiftnorth = value(tfshiftnorth);
    trans_.shifteast = value(tfshifteast);
    trans_.angle = value(tfangle);
    trans_.scalenorth = value(tfscalenorth);
    trans_.scaleeast = value(tfscaleeast);
    // The centre has two sets of fields but one place in the transformation, so the page decides
    // which set counts; every page but scaling uses the rotation's.
    trans_.centrenorth = value(scaling ? tfscalecentrenorth : tfrotatenorth) - map_.originy;
    trans_.centreeast = value(scaling ? tfscalecentreeast : tfrotateeast) - map_.originx;
}

bool tedittrans::confirm(int32_t page, const tsystemschoice &systems) const
{
    // Indexed by page number, so the order must match the page constants.
    static const std::array<std::string, transpagecount> words = {
        std::string("трансформацията "_w), std::string("транслация "_w),      std::string("въртене"_w),
        std::string("мащабиране "_w),      std::string("трансформацията "_w),
    };
    if (page < 0 || page >= transpagecount)
        return false;
    std::string question = std::string("Действително ли желаете да направите "_w) + words[size_t(page)] +
                           std::string(" на файла?"_w);
    if (page == transpagesystems) {
        if (!systems.entry)
            return false;
        // Coordinates outside the area only add a warning before the question; the user may still
        // go on.
        if (!insidearea(map_, *systems.entry))
            question = std::string("Има координати извън текущата зона."_w) + "\n" + question;
    }
    return showmsgdlg(question, mtConfirmation, mbYesNo, 0) == mrYes;
}

void tedittrans::apply(int32_t page, const tsystemschoice &systems)
{
    switch (page) {
    case transpageaffine:
        applytomap(trans_, map_);
        break;
    case transpagetranslation:
        translate(trans_, map_);
        break;
    case transpagerotation:
        rotate(trans_, map_);
        break;
    case transpagescaling:
        scale(trans_, map_);
        break;
    case transpagesystems: {
        // Returns instead of breaking, so that kind_ is not updated when nothing was applied; the
        // default case does the same.
        if (!systems.entry)
            return;
        // transform is not passed the forestry and cadastre choices, so they are put in the shared
        // options before the call.
        tmaptransoptions &options = maptransoptions();
        options.transforestry = systems.forestry;
        options.transcadastre = systems.cadastre;
        lastdstsys() = systems.targetposition;
        transform(map_, *systems.entry, systems.source, systems.target);
        break;
    }
    default:
        return;
    }
    // Applied: the kind chosen is the transformation's from now on.
    kind_ = trans_.kind;
}
