/*
 * Region, property and building numbers are packed into one decimal key, region * 1000000 +
 * property * 100 + building, and turned into padded text or dotted identifiers and back. The unit
 * number is not part of the key and travels beside it. Dotted text is split by fields and
 * range-checked by partsof before it becomes a key. The contour tests parse the key from the
 * contour's name and combine its remainders with the layer kind.
 */
#include "mapdoc/services/cadids.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace
{
// Layers of a land district that hold these contours (contourkind).
constexpr int32_t propertylayer = 1;
constexpr int32_t regulationlayer = 2;
constexpr int32_t oldcadastrelayer = 5;

int64_t contourkey(const tcontour &contour)
{
    return nomkeoftext(contour.name);
}

// The arguments reach snprintf unchecked, so their types must match the pattern, hence the casts
// to long long in the callers. Text beyond 95 characters is cut.
std::string format(const char *pattern, auto... values)
{
    char text[96];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// The fields between the points, repeated points counting as one; an empty
// text has none.
std::vector<std::string_view> fields(std::string_view id)
{
    // The views point into id, so its text must outlive them. "12..345." gives the two fields 12
    // and 345.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < id.size()) {
        std::size_t dot = id.find('.', start);
        if (dot == std::string_view::npos)
            dot = id.size();
        if (dot > start)
            out.push_back(id.substr(start, dot - start));
        start = dot + 1;
    }
    return out;
}

// Region, property, building and unit from the fields from the given one on.
std::optional<int64_t> partsof(const std::vector<std::string_view> &f, std::size_t from, int32_t &unit)
{
    // Missing fields stay 0 and fields after the fourth are ignored: "12.345" becomes 12034500.
    std::array<int64_t, 4> part{};
    for (std::size_t i = 0; i < part.size() && from + i < f.size(); ++i)
        part[i] = valint64(trimblanks(f[from + i]));
    // Set before the range check, so a refused text leaves unit 0.
    unit = 0;
    const auto [region, property, building, unitnumber] = part;
    // Property has four digits and building two in the key; larger values would run into the
    // neighbouring number. The region limit keeps the key near 9 * 10^18, within 64 bits.
    if (region < 0 || property < 0 || property > 9999 || building < 0 || building > 99 || unitnumber < 0 ||
        unitnumber > 0xFFFF || region > 9000000000000)
        return std::nullopt;
    unit = int32_t(unitnumber);
    return (region * 10000 + property) * 100 + building;
}
} // namespace

// Nothing is checked here: property must be at most 9999 and building at most 99, otherwise they
// carry over, as region 1 with property 10000 gives the key of region 2.
int64_t makenomke(int64_t region, int64_t property, int64_t building)
{
    return region * 1000000 + property * 100 + building;
}

int64_t nomkeregion(int64_t nomke)
{
    return nomke / 1000000;
}

// The remainder drops the region first: 12034507 leaves 34507, and dividing by 100 gives 345.
int64_t nomkeproperty(int64_t nomke)
{
    return nomke % 1000000 / 100;
}

int64_t nomkebuilding(int64_t nomke)
{
    return nomke % 100;
}

int64_t nomkeoftext(std::string_view text)
{
    return valint64(trimblanks(text));
}

int64_t contourregion(const tcontour &contour)
{
    return nomkeregion(contourkey(contour));
}

int64_t contourproperty(const tcontour &contour)
{
    return nomkeproperty(contourkey(contour));
}

int64_t contourbuilding(const tcontour &contour)
{
    return nomkebuilding(contourkey(contour));
}

// The key right-aligned in ten characters, with blanks instead of leading zeros: 12, 345 and 7
// give "  12034507", and property 345 alone gives "     34500". A region above 9999 makes the text
// longer. nomkeoftext trims the blanks again.
std::string makenomketext(int64_t region, int64_t property, int64_t building)
{
    const auto r = static_cast<long long>(region), p = static_cast<long long>(property),
               b = static_cast<long long>(building);
    if (region != 0)
        return format("%4lld%04lld%02lld", r, p, b);
    if (property != 0)
        return format("%8lld%02lld", p, b);
    return format("%10lld", b);
}

// Trailing zero parts are left out unless a unit follows. 12034500 gives "12.345", while 34500
// gives "345", or "0.345" with forceregion.
std::string cadidstr(int32_t unit, bool forceregion, int64_t nomke)
{
    const auto region = static_cast<long long>(nomkeregion(nomke));
    const auto property = static_cast<long long>(nomkeproperty(nomke));
    const auto building = static_cast<long long>(nomkebuilding(nomke));
    if (unit >= 1)
        return format("%lld.%lld.%lld.%d", region, property, building, unit);
    if (building != 0)
        return format("%lld.%lld.%lld", region, property, building);
    if (region != 0 || forceregion)
        return format("%lld.%lld", region, property);
    return format("%lld", property);
}

std::string cadidtext(std::string_view nomketext, int32_t unit, bool forceregion)
{
    return cadidstr(unit, forceregion, nomkeoftext(nomketext));
}

// Unlike cadidstr this prints the parts without packing them into a key, so large values stay as
// given, and the region is written even when it is 0.
std::string cadidfromparts(int64_t region, int64_t property, int64_t building, int32_t unit)
{
    const auto r = static_cast<long long>(region), p = static_cast<long long>(property),
               b = static_cast<long long>(building);
    if (unit >= 1)
        return format("%lld.%lld.%lld.%d", r, p, b, unit);
    if (building != 0)
        return format("%lld.%lld.%lld", r, p, b);
    return format("%lld.%lld", r, p);
}

// The first field is taken as the region, so "345" alone means region 345, although cadidstr can
// print a lone property that way.
std::optional<int64_t> cadidtonomke(std::string_view id, int32_t &unit)
{
    return partsof(fields(id), 0, unit);
}

std::optional<int64_t> fullcadidtonomke(std::string_view id, std::string &ekatte, int32_t &unit)
{
    const std::vector<std::string_view> f = fields(id);
    // Kept as text so that leading zeros survive, and set even when the remaining fields are
    // refused.
    ekatte = f.empty() ? std::string() : trimblanks(f[0]);
    return partsof(f, 1, unit);
}

std::string cadidtonomketext(std::string_view id, int32_t &unit)
{
    const std::optional<int64_t> key = cadidtonomke(id, unit);
    // An empty result means a refused identifier; an empty id has the key 0 and gives a padded
    // "0".
    if (!key)
        return {};
    return makenomketext(nomkeregion(*key), nomkeproperty(*key), nomkebuilding(*key));
}

bool isregioncontour(const tcontour &contour)
{
    return contour.contourkind == propertylayer && contourkey(contour) % 1000000 == 0;
}

bool isoldregioncontour(const tcontour &contour)
{
    return contour.contourkind == oldcadastrelayer && contourkey(contour) % 1000000 == 0;
}

// A multiple of 100 has no building, and the second test excludes pure regions: 12034500 passes,
// 12000000 does not.
bool ispropertycontour(const tcontour &contour)
{
    const int64_t key = contourkey(contour);
    return contour.contourkind == propertylayer && key % 100 == 0 && key % 1000000 != 0;
}

// A building and its units can share one key; the contour's unit number tells them apart.
bool isbuildingcontour(const tcontour &contour)
{
    return contour.contourkind == propertylayer && contourkey(contour) % 100 != 0 && contour.unit == 0;
}

bool isunitcontour(const tcontour &contour)
{
    return contour.contourkind == propertylayer && contourkey(contour) % 100 != 0 && contour.unit != 0;
}

bool buildinghasunits(const tcontour &contour)
{
    if (!isbuildingcontour(contour) || !contour.layer)
        return false;
    // The contour itself, not the first of its equal keys.
    const tcadcontourlist &list = contour.layer->contours();
    // Relies on the list order: units are found only if one directly follows its building under
    // the same name. The last contour has no successor, so the loop ends before it.
    for (int32_t i = 0; i + 1 < list.count(); ++i)
        if (list.item(i) == &contour) {
            const auto *next = list.at<const tcontour>(i + 1);
            return next->name == contour.name && next->unit != 0;
        }
    return false;
}

bool isupicontour(const tcontour &contour)
{
    return contour.contourkind == regulationlayer && contourkey(contour) % 100 != 0;
}

bool isquartercontour(const tcontour &contour)
{
    return contour.contourkind == regulationlayer && contourkey(contour) % 100 == 0;
}

bool isnomkeproperty(std::string_view nomketext)
{
    const int64_t key = nomkeoftext(nomketext);
    return key % 100 == 0 && key % 1000000 != 0;
}

bool isnomkebuilding(std::string_view nomketext)
{
    return nomkehasbuilding(nomkeoftext(nomketext));
}

bool nomkehasbuilding(int64_t nomke)
{
    return nomke % 100 != 0;
}

// idp1 selects the form: -1 a percentage, -2 an area, a positive value the numerator over idp2.
// Other combinations, such as 1 over 1, leave both texts empty.
void idealparttext(int32_t idp1, double idp2, int32_t decimals, std::string &number, std::string &unit)
{
    number.clear();
    unit.clear();
    if (idp1 == -1) {
        // Whole values take the other branch, since stripping zeros would turn 10 into 1; 12.5
        // goes from "12.5000" to "12.5".
        if (idp2 != static_cast<double>(static_cast<int64_t>(idp2))) {
            number = format("%.4f", idp2);
            while (!number.empty() && number.back() == '0')
                number.pop_back();
        } else {
            number = format("%.0f", idp2);
        }
        unit = "% ид. ч."_w;
    } else if (idp1 == -2) {
        // From 1000 on the area is divided by 1000 and decimals is ignored: 2500 becomes "2.500".
        if (idp2 >= 1000) {
            number = format("%.3f", idp2 / 1000);
            unit = " дка. ид. ч."_w;
        } else {
            // A negative precision would make printf fall back to six decimals.
            number = format("%.*f", std::max(decimals, 0), idp2);
            unit = " кв.м. ид. ч."_w;
        }
    } else if (idp1 > 0 && idp2 > 1) {
        number = format("%d/%.0f", idp1, idp2);
        unit = " ид.ч."_w;
    }
}
