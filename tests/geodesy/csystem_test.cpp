/*
 * Checks the fixed tables of coordinate systems and ellipsoids and the small lookups built on
 * them. The table tests compare rows with each other, so that zone numbers, labels and ellipsoids
 * stay consistent when a row is edited. The ellipsoid tests compare derived values with published
 * figures and run the meridian arc against its inverse. The rest covers finding a row by kind and
 * zone, guessing a 1970 zone from a map position, and putting a system's short name into a file
 * name.
 */
#include "geodesy/csystem.h"

#include "foundation/cp1251.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

TEST(CoordSystemTable, RowsAreAddressedFromMinusOne)
{
    // Index -1 is a real row, the undefined system, and 13 is the last one. The first index
    // outside on either side, -2 or 14, throws.
    EXPECT_EQ(coordsys(-1).shortname, "UNDEF");
    EXPECT_EQ(coordsys(-1).kind, kindundefined);
    EXPECT_EQ(coordsys(0).shortname, "1970K3");
    EXPECT_EQ(coordsys(13).shortname, "2005CAD");
    EXPECT_EQ(coordsys(13).longname, std::string("2005 Кадастрална"_w));
    EXPECT_THROW(coordsys(-2), tgeneralerror);
    EXPECT_THROW(coordsys(14), tgeneralerror);
    EXPECT_THROW(ellipsoid(5), tgeneralerror);
}

TEST(CoordSystemTable, ZoneLettersOf1970AreLatin)
{
    // A Cyrillic К looks the same as the Latin K but has another code. The names are compared byte
    // by byte, so one wrong letter would break the search of the zone name in the long name.
    for (int32_t i = cs1970k3; i <= cs1970k9; ++i) {
        const Tprojection &p = coordsys(i);
        EXPECT_EQ(p.zonename.size(), 2u);
        EXPECT_EQ(p.zonename[0], 'K');
        EXPECT_NE(p.longname.find(p.zonename), std::string::npos) << p.longname;
        EXPECT_EQ(p.shortname, "1970" + p.zonename);
    }
}

// The transverse Mercator rows: their zone number, zone label and central
// meridian in the long name must agree, and the 2005 systems use WGS84, not
// the GSR80 entry.
TEST(CoordSystemTable, ProjectedRowsAgreeWithTheirZones)
{
    struct row {
        int32_t index;
        int32_t zone;
        int32_t ellipsoidentry;
    };
    const row rows[] = {{cs1950z8, 8, ellkrassovsky}, {cs1950z9, 9, ellkrassovsky}, {cs1930z8, 8, ellhayford},
                        {cs1930z9, 9, ellhayford},    {csutm34, 34, ellwgs84},      {csutm35, 35, ellwgs84},
                        {cs2005z34, 34, ellwgs84},    {cs2005z35, 35, ellwgs84},    {cs2005cad, 0, ellwgs84}};
    for (const row &r : rows) {
        const Tprojection &p = coordsys(r.index);
        EXPECT_EQ(coordsyszone(r.index), r.zone) << p.shortname;
        // Addresses are compared, not values, because WGS84 and the GSR80 entry are so close that
        // a mix-up would hardly show in numbers.
        EXPECT_EQ(p.ellipsoid, &ellipsoid(r.ellipsoidentry)) << p.shortname;
        // The cadastral row has zone 0, meaning no zone, so there is no number to match with a
        // label.
        if (r.zone != 0) {
            EXPECT_EQ(p.zonename, std::to_string(r.zone)) << p.shortname;
        }
    }
    EXPECT_EQ(coordsys(cssofia).ellipsoid, nullptr);
    EXPECT_EQ(coordsyszone(cssofia), 8);
    // The zone of a 1970 row is not the digit in its name: K7 gives 3.
    EXPECT_EQ(coordsyszone(cs1970k7), 3);
    EXPECT_EQ(coordsyszone(csundefined), 0);
}

// The transformation table gives a zone change exactly to the pairs of rows
// of one kind on one ellipsoid.
TEST(CoordSystemTable, ZoneChangePairs)
{
    int pairs = 0;
    for (int32_t s = firstcoordsys; s <= lastcoordsys; ++s)
        for (int32_t t = firstcoordsys; t <= lastcoordsys; ++t) {
            const Tprojection &a = coordsys(s), &b = coordsys(t);
            // The null test matters: two rows without an ellipsoid would otherwise compare equal.
            // Pairs are counted in both directions, so four neighbouring couples give 8.
            if (s != t && a.ellipsoid && a.ellipsoid == b.ellipsoid && a.kind == b.kind) {
                ++pairs;
                EXPECT_EQ(a.numbering, b.numbering);
                EXPECT_EQ(a.zonewidth, b.zonewidth);
                EXPECT_EQ(a.scalefactor, b.scalefactor);
                EXPECT_EQ(std::abs(s - t), 1);
            }
        }
    EXPECT_EQ(pairs, 8); // 4 <-> 5, 6 <-> 7, 8 <-> 9, 11 <-> 12
}

TEST(Ellipsoid, DerivedValues)
{
    struct known {
        int32_t entry;
        const char *name;
        double e2;
    };
    // Eccentricities from the published flattenings (1/298.257223563,
    // 1/298.3, 1/297); b is given to 0.1 mm, which moves e² by about 1e-11.
    const known table[] = {{ellwgs84, "WGS84", 0.00669437999014},
                           {ellkrassovsky, nullptr, 0.00669342162297},
                           {ellhayford, "Hayford", 0.00672267002233}};
    for (const known &k : table) {
        const Tellipsoid &ell = ellipsoid(k.entry);
        // A null name marks the row whose name is Cyrillic; it is checked after the loop.
        if (k.name) {
            EXPECT_EQ(ell.name(), k.name);
        }
        EXPECT_NEAR(double(ell.e2()), k.e2, 5e-11) << ell.name();
        EXPECT_NEAR(double(ell.e() * ell.e()), double(ell.e2()), 1e-15);
        EXPECT_NEAR(double(ell.ep2()), double(ell.e2() / (1 - ell.e2())), 1e-15);
    }
    EXPECT_EQ(ellipsoid(ellkrassovsky).name(), std::string("Красовски"_w));
    EXPECT_EQ(ellipsoid(ellgrs80).name(), "GSR80");
    // Zero eccentricity means that the web Mercator entry is a sphere.
    EXPECT_EQ(ellipsoid(ellwebmercator).e2(), 0);
}

TEST(Ellipsoid, MeridianArcAndFootpoint)
{
    const Tellipsoid &wgs = ellipsoid(ellwgs84);
    // Meridian arc of WGS84 to 45° and to the pole (a quarter meridian).
    EXPECT_NEAR(wgs.meridianarc(45 * degtorad), 4984944.378, 0.001);
    EXPECT_NEAR(wgs.meridianarc(90 * degtorad), 10001965.729, 0.001);
    EXPECT_EQ(wgs.meridianarc(0), 0);
    for (int32_t entry : {ellwgs84, ellkrassovsky, ellhayford})
        for (double lat : {0.0, 12.5, 41.2, 42.7, 44.2, 70.0}) {
            const Tellipsoid &ell = ellipsoid(entry);
            // The footpoint latitude must undo the meridian arc. The limit of 1e-10 radians is
            // under a millimetre on the ground.
            EXPECT_NEAR(ell.footpointlatitude(ell.meridianarc(lat * degtorad)), lat * degtorad, 1e-10);
        }
}

TEST(Ellipsoid, FootpointOfANonFiniteArcEnds)
{
    // No comparison with NaN holds, so a search that waits for convergence could run forever. The
    // call has to return, and return NaN.
    EXPECT_TRUE(std::isnan(ellipsoid(ellwgs84).footpointlatitude(std::nan(""))));
}

TEST(FindCoordSys, FirstMatchingRow)
{
    struct query {
        int kind, zoneindex, expected;
    };
    // The zone index counts from 0 within a kind: kind 4 with index 1 is row 9, and kind 0 with
    // index 4 runs past its last zone. A miss gives -1, which is also the index of the undefined
    // row.
    const query table[] = {{4, 1, 9}, {7, 0, 11}, {9, 0, -1}, {0, 4, -1}, {0, 0, 0},
                           {3, 1, 7}, {8, 0, 13}, {5, 0, 10}, {1, 2, -1}, {2, 0, -1}};
    for (const query &q : table)
        EXPECT_EQ(findcoordsys(static_cast<uint8_t>(q.kind), q.zoneindex), q.expected)
            << q.kind << "/" << q.zoneindex;
}

TEST(Guess1970Zone, BandsAndBounds)
{
    struct point {
        double x, y;
        int32_t zone;
    };
    // The easting picks the column and the northing the zone within it, with 0 for undecided.
    // Between 8 and 9 million, 4700000 gives 3 and 4649999 gives 9, while 4660000 and 4680000 lie
    // in the undecided band. Eastings of exactly 8, 9 or 10 million belong to no column.
    const point table[] = {
        {8500000, 4700000, 3}, {8500000, 4660000, 0}, {8500000, 4649999, 9},  {8500000, 4680000, 0},
        {9500000, 4600000, 5}, {9500000, 4690000, 0}, {9500000, 4690001, 7},  {7000000, 4700000, 0},
        {9000000, 4700000, 0}, {8000000, 4600000, 0}, {10000000, 4600000, 0}, {9999999, 4600000, 5},
    };
    for (const point &p : table)
        EXPECT_EQ(guess1970zone(tmapxy{p.x, p.y}), p.zone) << p.x << ", " << p.y;
}

TEST(CsSuffixName, ReplacesOrAppends)
{
    struct rename {
        const char *before;
        int32_t oldsys, newsys;
        const char *after;
    };
    // The old system's suffix is replaced if the name has it; otherwise the new one is added
    // before the extension, or at the end if there is none. Old indices outside the table, -2 and
    // 99, just append, while -1 is a valid row named UNDEF. A dot in a directory name is not taken
    // for an extension.
    const rename table[] = {
        {"C:\\maps\\plan_1970K3.a", 0, 8, "C:\\maps\\plan_UTM34.a"},
        {"C:\\maps\\plan_1970K3.a", -2, 8, "C:\\maps\\plan_1970K3_UTM34.a"},
        {"plan_UNDEF.a", -1, 13, "plan_2005CAD.a"},
        {"plan.a", 4, 5, "plan_1950Z9.a"},
        {"/data/ortho", 9, 12, "/data/ortho_2005Z35"},
        {"/data/v1.2/plan_UTM35.tif", 9, 4, "/data/v1.2/plan_1950Z8.tif"},
        {"/data/a.b.c_UTM35.tif", 9, 4, "/data/a.b.c_1950Z8.tif"},
        // Only the first occurrence goes.
        {"x_UTM35_UTM35.a", 9, 8, "x_UTM35_UTM34.a"},
        {"x.a", 99, 8, "x_UTM34.a"},
    };
    for (const rename &r : table) {
        // cssuffixname edits its argument in place, so it gets a copy.
        std::string name = r.before;
        cssuffixname(name, r.oldsys, r.newsys);
        EXPECT_EQ(name, r.after) << r.before;
    }
}

} // namespace
