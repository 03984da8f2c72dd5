// The fixed table of the country's fifteen plane coordinate systems and the
// five reference ellipsoids, with the transverse Mercator projection of an
// ellipsoid (defined in projection.cpp).
#pragma once

#include "foundation/objects.h"
#include "geodesy/coords.h"

#include <cstdint>
#include <string>
#include <string_view>

// Zone numbering of a projection.
inline constexpr int32_t numberingnone = 0;
inline constexpr int32_t numberinggk = 1; // Gauss-Krueger: the zone digit leads the easting
inline constexpr int32_t numberingutm = 2;

// Kinds of coordinate system.
inline constexpr int32_t kind1970 = 0;
inline constexpr int32_t kind1950 = 1;
inline constexpr int32_t kind1930 = 3;
inline constexpr int32_t kindwgs84utm = 4;
inline constexpr int32_t kindsofia = 5;
inline constexpr int32_t kind2005utm = 7;
inline constexpr int32_t kindcadastral = 8;
inline constexpr int32_t kindundefined = 9;

// System indexes.
inline constexpr int32_t csundefined = -1;
inline constexpr int32_t cs1970k3 = 0;
inline constexpr int32_t cs1970k5 = 1;
inline constexpr int32_t cs1970k7 = 2;
inline constexpr int32_t cs1970k9 = 3;
inline constexpr int32_t cs1950z8 = 4;
inline constexpr int32_t cs1950z9 = 5;
inline constexpr int32_t cs1930z8 = 6;
inline constexpr int32_t cs1930z9 = 7;
inline constexpr int32_t csutm34 = 8;
inline constexpr int32_t csutm35 = 9;
inline constexpr int32_t cssofia = 10;
inline constexpr int32_t cs2005z34 = 11;
inline constexpr int32_t cs2005z35 = 12;
inline constexpr int32_t cs2005cad = 13;
inline constexpr int32_t firstcoordsys = -1;
inline constexpr int32_t lastcoordsys = 13;
inline constexpr int32_t coordsyscount = 15;

// Ellipsoid entries.
inline constexpr int32_t ellwgs84 = 0;
inline constexpr int32_t ellkrassovsky = 1;
inline constexpr int32_t ellgrs80 = 2;
inline constexpr int32_t ellhayford = 3;
inline constexpr int32_t ellwebmercator = 4;
inline constexpr int32_t ellipsoidcount = 5;

class Tellipsoid : public tbaseobj
{
  public:
    Tellipsoid(std::string_view name, long double a, long double b, uint8_t numbering);

    // e, e², e'², n and the meridian-arc coefficients from a and b.
    void computederived();

    const std::string &name() const { return name_; }
    long double a() const { return a_; }
    long double b() const { return b_; }
    uint8_t numbering() const { return numbering_; }
    long double e() const { return e_; }
    long double e2() const { return e2_; }
    long double ep2() const { return ep2_; }
    long double n() const { return n_; }

    // Length of the meridian from the equator to the latitude (radians), metres.
    double meridianarc(double phi) const;
    // Latitude (radians) whose meridian arc is m metres.
    double footpointlatitude(double m) const;

    // Transverse Mercator. A zone number of 1 or more fixes the central
    // meridian (written back to centralmeridian); zone <= 0 with a negative
    // central meridian takes the six-degree zone of the longitude and writes
    // it back to zone; zone <= 0 with a central meridian >= 0 uses that
    // meridian. Angles in degrees.
    tnortheast tmforward(int32_t numbering, double &centralmeridian, int32_t zonewidth, int32_t &zone,
                         tgeodegrees p, double scale) const;
    tgeodegrees tminverse(int32_t numbering, double centralmeridian, int32_t zonewidth, int32_t zone,
                          tnortheast p, double scale) const;
    // The ellipsoid's own numbering; the central meridian follows from the zone.
    tnortheast tmforwardzone(int32_t zonewidth, int32_t &zone, tgeodegrees p, double scale) const;
    tgeodegrees tminversezone(int32_t zonewidth, int32_t zone, tnortheast p, double scale) const;
    // Six-degree zones; a zone <= 0 is replaced by the zone of the longitude.
    tnortheast toutm(int32_t numbering, int32_t &zone, tgeodegrees p, double scale) const;
    tgeodegrees fromutm(int32_t numbering, int32_t zone, tnortheast p, double scale) const;

  private:
    std::string name_;
    long double a_ = 0;
    long double b_ = 0;
    uint8_t numbering_ = 0;
    long double e_ = 0;
    long double e2_ = 0;
    long double ep2_ = 0;
    long double n_ = 0;
    // Meridian-arc coefficients A0, A2/2, A4/4, A6/6, A8/8 as they are (footpoint
    // latitude) and multiplied by a(1 - e²) (the arc itself).
    long double foot_[5] = {};
    long double arc_[5] = {};
};

// One row of the coordinate-system table; the rows are fixed and read
// directly by the other units.
struct Tprojection {
    int32_t kind = kindundefined;
    int32_t zoneindex = 0;
    std::string longname;
    std::string shortname;
    long double scalefactor = 0; // 0 where the system has no projection
    const Tellipsoid *ellipsoid = nullptr;
    std::string zonename;
    int32_t numbering = numberingnone;
    int32_t zonewidth = 0;
};

// The row of a system index -1 ... 13; any other index is a range error
// ("collection error").
const Tprojection &coordsys(int32_t index);
inline bool validcoordsys(int32_t index)
{
    return index >= firstcoordsys && index <= lastcoordsys;
}
// Entry 0 ... 4 of the ellipsoid table; any other is a range error.
const Tellipsoid &ellipsoid(int32_t entry);

// Zone number of a (kind, zone index): 1-4 for the 1970 zones, 8/9, 34/35;
// 0 where the table has none.
int32_t zonenumber(int32_t kind, int32_t zoneindex);
// Zone number of the row of a system index.
int32_t coordsyszone(int32_t index);

// First system 0 ... 13 of the kind (compared as a byte) and zone index; -1
// when none matches.
int32_t findcoordsys(uint8_t kind, int32_t zoneindex);
// 3, 5, 7, 9 or 0 (undecided) for a point of the 1970 system.
int32_t guess1970zone(tmapxy p);
// Replaces the system suffix "_<short name>" of a file name. With oldsys
// below -1 the old suffix is kept and the new one appended.
void cssuffixname(std::string &name, int32_t oldsys, int32_t newsys);

// Start-up: the derived values of every ellipsoid and the cone constant of the
// cadastral projection. Safe to call more than once.
void initcoordsystems();
