/*
 * Holds the fixed tables of ellipsoids and coordinate systems, with the ellipsoid series for the
 * meridian arc and the lookups by index, kind and zone. Each table is built on first use, and the
 * system rows point into the ellipsoid table, so one ellipsoid has one address throughout. The arc
 * coefficients are derived from the two axes once, and both the arc and its inverse read them.
 * System indices start at -1 for the undefined system, one below the position in the table.
 */
#include "geodesy/csystem.h"

#include "foundation/cp1251.h"
#include "geodesy/projection.h"

#include <cmath>

Tellipsoid::Tellipsoid(std::string_view name, long double a, long double b, uint8_t numbering)
    : name_(name), a_(a), b_(b), numbering_(numbering)
{
    computederived();
}

// Derives everything from the two axes, so repeating it gives the same values. The series run to
// the eighth power of the eccentricity. With equal axes, as in the EPSG 3857 row, the eccentricity
// is 0, a0 is 1 and the other terms vanish, which leaves the arc of a circle.
void Tellipsoid::computederived()
{
    const long double ratio = b_ / a_;
    e2_ = 1 - ratio * ratio;
    e_ = std::sqrt(e2_);
    ep2_ = (a_ / b_) * (a_ / b_) - 1;
    n_ = (a_ - b_) / (a_ + b_);

    const long double e4 = e2_ * e2_, e6 = e4 * e2_, e8 = e6 * e2_;
    const long double a0 = 1 + 3.0L / 4 * e2_ + 45.0L / 64 * e4 + 175.0L / 256 * e6 + 11025.0L / 16384 * e8;
    const long double a2 = 3.0L / 4 * e2_ + 15.0L / 16 * e4 + 525.0L / 512 * e6 + 2205.0L / 2048 * e8;
    const long double a4 = 15.0L / 64 * e4 + 105.0L / 256 * e6 + 2205.0L / 4096 * e8;
    const long double a6 = 35.0L / 512 * e6 + 315.0L / 2048 * e8;
    const long double a8 = 315.0L / 16384 * e8;
    // The divisors 2, 4, 6 and 8 come from integrating the cosines of the multiple angles. These
    // values have no unit; the scaled copies in arc_ are in metres, about 6367449 per radian for
    // WGS84 in the first.
    foot_[0] = a0;
    foot_[1] = a2 / 2;
    foot_[2] = a4 / 4;
    foot_[3] = a6 / 6;
    foot_[4] = a8 / 8;
    const long double scale = a_ * (1 - e2_);
    for (int i = 0; i < 5; ++i)
        arc_[i] = foot_[i] * scale;
}

// Takes radians and measures from the equator, negative to the south. At 45 degrees on WGS84 the
// first term gives about 5000983 m and the second takes off 16039 m, leaving about 4984944 m.
double Tellipsoid::meridianarc(double phi) const
{
    return double(arc_[0] * phi - arc_[1] * std::sin(2 * phi) + arc_[2] * std::sin(4 * phi) -
                  arc_[3] * std::sin(6 * phi) + arc_[4] * std::sin(8 * phi));
}

// Solves the arc series for the latitude by repeated substitution: the linear term gives the
// start, and the sine terms are evaluated again at each new estimate. The signs are opposite to
// those in meridianarc because the terms have moved to the other side. The result is in radians.
double Tellipsoid::footpointlatitude(double m) const
{
    const double phi0 = double(m / arc_[0]);
    // The common scale cancels in the ratios, so the unscaled coefficients serve here.
    const double c2 = double(foot_[1] / foot_[0]), c4 = double(foot_[2] / foot_[0]);
    const double c6 = double(foot_[3] / foot_[0]), c8 = double(foot_[4] / foot_[0]);
    double phi = phi0;
    // The correction is of the order e², so a handful of steps reach 1e-10; the
    // cap only stops a non-finite input from looping for ever.
    for (int step = 0; step < 100; ++step) {
        const double next = phi0 + c2 * std::sin(2 * phi) - c4 * std::sin(4 * phi) + c6 * std::sin(6 * phi) -
                            c8 * std::sin(8 * phi);
        // Compared before phi is overwritten, so that the last improvement is kept. The limit of
        // 1e-10 radians is under a millimetre on the ground.
        const bool done = std::fabs(next - phi) < 1e-10;
        phi = next;
        if (done)
            break;
    }
    return phi;
}

namespace
{

// The table is local to the function so that it exists before the system table takes addresses
// from it. The order of the rows is the index the system rows refer to; new entries belong at the
// end.
Tellipsoid *ellipsoidtable()
{
    static Tellipsoid table[ellipsoidcount] = {
        {"WGS84", 6378137.0L, 6356752.3142L, numberingutm},
        {"Красовски"_w, 6378245.0L, 6356863.01877L, numberinggk},
        {"GSR80", 6378137.0L, 6356752.3141L, numberingutm},
        {"Hayford", 6378388.0L, 6356911.9461279465L, numberingnone},
        {"EPSG 3857", 6378137.0L, 6378137.0L, numberingutm},
    };
    return table;
}

Tprojection row(int32_t kind, int32_t zoneindex, std::string_view longname, std::string_view shortname,
                std::string_view zonename, int32_t ellipsoidentry, long double scale, int32_t numbering,
                int32_t width)
{
    Tprojection p;
    p.kind = kind;
    p.zoneindex = zoneindex;
    p.longname = longname;
    p.shortname = shortname;
    p.scalefactor = scale;
    // A negative entry means no ellipsoid, as in the 1970 rows and the Sofia row. Code that
    // follows the pointer has to test it first.
    p.ellipsoid = ellipsoidentry < 0 ? nullptr : &ellipsoidtable()[ellipsoidentry];
    p.zonename = zonename;
    p.numbering = numbering;
    p.zonewidth = width;
    return p;
}

// The position of a row is its system index plus one, so inserting a row shifts the indices after
// it. The pairs of kind and zone index are unique, which findcoordsys relies on.
const Tprojection *systemtable()
{
    static const Tprojection table[coordsyscount] = {
        row(9, 0, "Недефинирана"_w, "UNDEF", "", -1, 0, 0, 0),
        row(0, 0, "1970 зона K3"_w, "1970K3", "K3", -1, 0, 0, 0),
        row(0, 1, "1970 зона K5"_w, "1970K5", "K5", -1, 0, 0, 0),
        row(0, 2, "1970 зона K7"_w, "1970K7", "K7", -1, 0, 0, 0),
        row(0, 3, "1970 зона K9"_w, "1970K9", "K9", -1, 0, 0, 0),
        row(1, 0, "1950 24(3) зона 8 осн. меридиан 24"_w, "1950Z8", "8", ellkrassovsky, 1.0L, 1, 3),
        row(1, 1, "1950 27(3) зона 9 осн. меридиан 27"_w, "1950Z9", "9", ellkrassovsky, 1.0L, 1, 3),
        row(3, 0, "1930 24(3) зона 8 осн. меридиан 24"_w, "1930Z8", "8", ellhayford, 0.9999L, 1, 3),
        row(3, 1, "1930 27(3) зона 9 осн. меридиан 27"_w, "1930Z9", "9", ellhayford, 0.9999L, 1, 3),
        row(4, 0, "Булреф89 UTM 21(6) зона 34"_w, "UTM34", "34", ellwgs84, 0.9996L, 2, 6),
        row(4, 1, "Булреф89 UTM 27(6) зона 35"_w, "UTM35", "35", ellwgs84, 0.9996L, 2, 6),
        row(5, 0, "софийска"_w, "SOFIA", "8", -1, 1.0L, 0, 0),
        row(7, 0, "2005 UTM 21(6) зона 34"_w, "2005Z34", "34", ellwgs84, 0.9996L, 2, 6),
        row(7, 1, "2005 UTM 27(6) зона 35"_w, "2005Z35", "35", ellwgs84, 0.9996L, 2, 6),
        row(8, 0, "2005 Кадастрална"_w, "2005CAD", "", ellwgs84, 1.0L, 2, 0),
    };
    return table;
}

} // namespace

const Tprojection &coordsys(int32_t index)
{
    if (!validcoordsys(index))
        collectionerror();
    // Index -1 reads the undefined row at position 0, and index 8 reads UTM34 at position 9.
    return systemtable()[index + 1];
}

const Tellipsoid &ellipsoid(int32_t entry)
{
    if (entry < 0 || entry >= ellipsoidcount)
        collectionerror();
    return ellipsoidtable()[entry];
}

// Returns 0 when the kind has no zones or the zone index is out of range. The 1970 zones are
// numbered 1 to 4 in table order, not by their K names: K5 has zone index 1 and number 2.
int32_t zonenumber(int32_t kind, int32_t zoneindex)
{
    static constexpr int32_t zones1970[4] = {1, 2, 3, 4};
    static constexpr int32_t gk[2] = {8, 9};
    static constexpr int32_t utm[2] = {34, 35};
    switch (kind) {
    case kind1970:
        return zoneindex >= 0 && zoneindex < 4 ? zones1970[zoneindex] : 0;
    case kind1950:
    case kind1930:
        return zoneindex >= 0 && zoneindex < 2 ? gk[zoneindex] : 0;
    case kindwgs84utm:
    case kind2005utm:
        return zoneindex >= 0 && zoneindex < 2 ? utm[zoneindex] : 0;
    case kindsofia:
        return zoneindex == 0 ? 8 : 0;
    default:
        return 0;
    }
}

int32_t coordsyszone(int32_t index)
{
    const Tprojection &p = coordsys(index);
    return zonenumber(p.kind, p.zoneindex);
}

// The search starts at 0, so the undefined row is never a match; it is the answer when nothing
// fits.
int32_t findcoordsys(uint8_t kind, int32_t zoneindex)
{
    for (int32_t i = 0; i <= lastcoordsys; ++i) {
        const Tprojection &p = coordsys(i);
        if (static_cast<uint8_t>(p.kind) == kind && p.zoneindex == zoneindex)
            return i;
    }
    return csundefined;
}

// Returns the K number, unlike zonenumber, or 0 when the point does not decide. The leading digit
// of the easting separates K3 and K9 from K5 and K7, and the northing separates north from south.
// East 8600000 with north 4700000 gives 3, while north 4660000 lies in the undecided strip and
// gives 0.
int32_t guess1970zone(tmapxy p)
{
    if (p.x > 8000000 && p.x < 9000000) {
        if (p.y < 4650000)
            return 9;
        if (p.y > 4680000)
            return 3;
        return 0;
    }
    if (p.x > 9000000 && p.x < 10000000) {
        if (p.y < 4650000)
            return 5;
        if (p.y > 4690000)
            return 7;
    }
    return 0;
}

// Replaces the system suffix before the extension: from UTM34 to UTM35, "maps/plan.v2_UTM34.dat"
// becomes "maps/plan.v2_UTM35.dat". A name without the old suffix just gains the new one.
void cssuffixname(std::string &name, int32_t oldsys, int32_t newsys)
{
    // The base name ends at the last point of the file part, so that a name
    // with several points keeps all but the extension.
    const std::size_t cut = name.find_last_of("\\/");
    const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
    std::size_t dot = name.rfind('.');
    // A point in a folder name is no extension: for "a.b/plan" the last point lies before the file
    // part, so the suffix goes to the end.
    if (dot == std::string::npos || dot < start)
        dot = name.size();
    const std::string folder = name.substr(0, start);
    std::string base = name.substr(start, dot - start);
    const std::string extension = name.substr(dot);
    // An old index past the table has no suffix to remove.
    if (validcoordsys(oldsys)) {
        const std::string suffix = "_" + coordsys(oldsys).shortname;
        const std::size_t at = base.find(suffix);
        if (at != std::string::npos)
            base.erase(at, suffix.size());
    }
    name = folder + base + "_" + coordsys(newsys).shortname + extension;
}

// Refreshes the derived values in place, so the pointers held by the system rows stay valid.
void initcoordsystems()
{
    Tellipsoid *table = ellipsoidtable();
    for (int32_t i = 0; i < ellipsoidcount; ++i)
        table[i].computederived();
    initlambert();
}
