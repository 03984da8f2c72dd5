/*
 * Checks the map projections against known values and round trips: transverse Mercator on several
 * ellipsoids, the change between zones, the cadastral cone, Web Mercator, and angles written as
 * text. The fixture sets up the coordinate systems before each of its tests, while the Web
 * Mercator and angle tests run without it. The central meridian and the zone go into tmforward()
 * as variables that it may overwrite, so what a test puts there decides who picks the zone: the
 * longitude, the zone given, or the meridian given. A projected point then goes back through the
 * matching inverse, which needs the same zone and scale.
 */
#include "geodesy/projection.h"

#include "foundation/cp1251.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <numbers>
#include <string>

namespace
{

class Projection : public ::testing::Test
{
  protected:
    // GoogleTest constructs the fixture before it calls SetUp(), so the references below are
    // already bound when initcoordsystems() runs; ellipsoid() has to work before that call.
    void SetUp() override { initcoordsystems(); }
    const Tellipsoid &wgs = ellipsoid(ellwgs84);
    const Tellipsoid &krassovsky = ellipsoid(ellkrassovsky);
    const Tellipsoid &hayford = ellipsoid(ellhayford);
};

TEST_F(Projection, SixDegreeZoneFromLongitude)
{
    struct zonecase {
        int32_t numbering;
        double lon;
        int32_t zone;
        double centralmeridian;
        double falseeasting;
    };
    // Both numberings cut the globe into the same six-degree strips. Longitude 24.5 lies in 24 to
    // 30, with meridian 27: UTM counts from 180° west and calls it 35, Gauss-Krueger counts from
    // Greenwich and calls it 5, which also leads the false easting, 5500000. A boundary such as
    // 24.0 belongs to the zone east of it.
    const zonecase table[] = {
        {numberingutm, 24.5, 35, 27, 500000}, {numberingutm, 23.9, 34, 21, 500000},
        {numberingutm, 24.0, 35, 27, 500000}, {numberingutm, -3.0, 30, -3, 500000},
        {numberinggk, 24.5, 5, 27, 5500000},  {numberinggk, 23.9, 4, 21, 4500000},
    };
    for (const zonecase &c : table) {
        // A meridian of -1 with zone 0 leaves both to be found from the longitude and written
        // back.
        double centralmeridian = -1;
        int32_t zone = 0;
        const tnortheast p = wgs.tmforward(c.numbering, centralmeridian, 6, zone, {42, c.lon}, 0.9996);
        EXPECT_EQ(zone, c.zone) << c.lon;
        EXPECT_EQ(centralmeridian, c.centralmeridian) << c.lon;
        // West of the central meridian the easting is below the false easting.
        EXPECT_EQ(p.e < c.falseeasting, c.lon < c.centralmeridian) << c.lon;
        // Half a zone, 3° at latitude 42, is about 248 km, so 300 km catches a wrong zone digit
        // without fixing the exact easting.
        EXPECT_NEAR(p.e, c.falseeasting, 300000) << c.lon;
    }
}

// A longitude no zone can number (read from outside, not a number, or many
// turns of the globe) gets no zone number that an integer cannot hold.
TEST_F(Projection, ALongitudeOffTheGlobeGetsNoZone)
{
    // 3.7e10 divided by 6 is about 6.2e9, past the 2147483647 an int32_t holds, and converting
    // such a value or a NaN to an integer is undefined in C++.
    for (const double lon : {3.7e10, -3.7e10, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
        double centralmeridian = -1;
        int32_t zone = 0;
        wgs.tmforward(numberingutm, centralmeridian, 6, zone, {42, lon}, 0.9996);
        EXPECT_GE(zone, 0) << lon;
        EXPECT_LE(zone, 61) << lon;
    }
}

TEST_F(Projection, GaussKruegerZoneDigitLeadsTheEasting)
{
    // The zone wins over a meridian passed with it: three-degree zone 8 has its meridian at 3 * 8
    // = 24. The point lies on that meridian, so the easting is exactly 8 * 1000000 + 500000 and
    // the northing is the bare meridian arc.
    double centralmeridian = 99; // overwritten by the zone
    int32_t zone = 8;
    const tnortheast p = krassovsky.tmforward(numberinggk, centralmeridian, 3, zone, {42.5, 24}, 1.0);
    EXPECT_EQ(centralmeridian, 24);
    EXPECT_EQ(zone, 8);
    EXPECT_EQ(p.e, 8500000);
    EXPECT_DOUBLE_EQ(p.n, krassovsky.meridianarc(42.5 * degtorad));

    // A central meridian given with no zone is kept, and so is the zone.
    centralmeridian = 25.5;
    // With zone 0 no digit leads the easting, which stays at 500000; the scale of 0.9999 shows
    // only in the northing.
    zone = 0;
    const tnortheast q = krassovsky.tmforward(numberinggk, centralmeridian, 3, zone, {42.5, 25.5}, 0.9999);
    EXPECT_EQ(centralmeridian, 25.5);
    EXPECT_EQ(zone, 0);
    EXPECT_EQ(q.e, 500000);
    EXPECT_DOUBLE_EQ(q.n, 0.9999 * krassovsky.meridianarc(42.5 * degtorad));
}

// Forward then inverse returns the point to 1e-7 degrees up to 3° from the
// central meridian, for every projected row of the table.
TEST_F(Projection, InverseUndoesForward)
{
    for (int32_t index : {cs1950z8, cs1950z9, cs1930z8, cs1930z9, csutm34, csutm35, cs2005z34, cs2005z35}) {
        const Tprojection &row = coordsys(index);
        for (double lat : {0.0, 20.0, 41.2, 42.7, 44.2, 60.0})
            for (double offset : {-3.0, -1.5, -0.01, 0.0, 0.7, 2.2, 3.0}) {
                double centralmeridian = -1;
                int32_t zone = coordsyszone(index);
                // Three-degree zone 8 gives 24 and six-degree zone 34 gives 21. The six-degree
                // formula is that of UTM; a row with six-degree Gauss-Krueger zones would need 6 *
                // zone - 3.
                const double cm = row.zonewidth == 3 ? 3.0 * zone : 6.0 * zone - 183;
                // An offset of 3° reaches the meridian of the next three-degree zone, so this also
                // checks that a zone given is kept for points beyond its edge.
                const tgeodegrees in{lat, cm + offset};
                const tnortheast p = row.ellipsoid->tmforward(row.numbering, centralmeridian, row.zonewidth,
                                                              zone, in, double(row.scalefactor));
                EXPECT_EQ(centralmeridian, cm);
                // The inverse gets -1 for the meridian and has to derive it from the zone alone.
                const tgeodegrees out = row.ellipsoid->tminverse(row.numbering, -1, row.zonewidth, zone, p,
                                                                 double(row.scalefactor));
                // 1e-7 degrees of latitude is about a centimetre on the ground.
                EXPECT_NEAR(out.lat, in.lat, 1e-7) << row.shortname << " " << lat << " " << offset;
                EXPECT_NEAR(out.lon, in.lon, 1e-7) << row.shortname << " " << lat << " " << offset;
            }
    }
}

TEST_F(Projection, ZoneHelpersUseTheEllipsoidsNumbering)
{
    // Each zone in the table has its meridian at 27, so the point lies 0.9° west of it and its
    // easting falls some 74 km below the false easting, within the 100 km allowed.
    const tgeodegrees p{42.3, 26.1};
    struct helpercase {
        const Tellipsoid *ell;
        int32_t width, zone;
        double falseeasting;
    };
    // Hayford numbers its zones like Gauss-Krueger although its numbering is 0.
    const helpercase table[] = {{&wgs, 6, 35, 500000},
                                {&krassovsky, 3, 9, 9500000},
                                {&krassovsky, 6, 5, 5500000},
                                {&hayford, 3, 9, 9500000}};
    for (const helpercase &c : table) {
        int32_t zone = c.zone;
        const tnortheast a = c.ell->tmforwardzone(c.width, zone, p, 0.9999);
        double centralmeridian = -1;
        int32_t zone2 = c.zone;
        const tnortheast b = c.ell->tmforward(c.ell->numbering(), centralmeridian, c.width, zone2, p, 0.9999);
        // Exact equality holds only if the helper runs the same calculation as the full call with
        // the ellipsoid's own numbering.
        EXPECT_EQ(a.n, b.n);
        EXPECT_EQ(a.e, b.e);
        EXPECT_NEAR(a.e, c.falseeasting, 100000) << c.ell->name();
        const tgeodegrees back = c.ell->tminversezone(c.width, c.zone, a, 0.9999);
        EXPECT_NEAR(back.lat, p.lat, 1e-9);
        EXPECT_NEAR(back.lon, p.lon, 1e-9);
    }
}

TEST_F(Projection, UtmHelpers)
{
    // Zone 0 asks for the zone of the longitude: 23.3 lies in 18 to 24, which is zone 34.
    int32_t zone = 0;
    const tnortheast p = wgs.toutm(numberingutm, zone, {42.0, 23.3}, 0.9996);
    EXPECT_EQ(zone, 34);
    int32_t given = 35; // a zone given is kept, even outside its longitudes
    const tnortheast q = wgs.toutm(numberingutm, given, {42.0, 23.3}, 0.9996);
    EXPECT_EQ(given, 35);
    // The meridians of zones 34 and 35 are 6° apart, nearly 500 km at this latitude, so the same
    // point gets a far smaller easting from zone 35.
    EXPECT_LT(q.e, p.e - 400000);
    const tgeodegrees back = wgs.fromutm(numberingutm, 34, p, 0.9996);
    EXPECT_NEAR(back.lat, 42.0, 1e-9);
    EXPECT_NEAR(back.lon, 23.3, 1e-9);
}

// A zone change agrees with projecting the geographic point into the target
// zone, and back again, near the boundary of the two zones.
TEST_F(Projection, ZoneChange)
{
    struct pair {
        int32_t from, to;
        double boundary;
    };
    for (const pair &z : {pair{cs1950z8, cs1950z9, 25.5}, pair{cs1930z9, cs1930z8, 25.5},
                          pair{csutm34, csutm35, 24}, pair{cs2005z35, cs2005z34, 24}}) {
        const Tprojection &from = coordsys(z.from), &to = coordsys(z.to);
        // Points on both sides of the boundary are projected into both zones, so each zone is also
        // used past its own edge.
        for (const tgeodegrees g : {tgeodegrees{41.5, z.boundary - 0.4}, tgeodegrees{43.9, z.boundary},
                                    tgeodegrees{42.6, z.boundary + 0.4}}) {
            double cm = -1;
            int32_t zone = coordsyszone(z.from);
            const tnortheast source = from.ellipsoid->tmforward(from.numbering, cm, from.zonewidth, zone, g,
                                                                double(from.scalefactor));
            // The first call may have written the source zone's values into both variables, so
            // they are set again for the target.
            cm = -1;
            zone = coordsyszone(z.to);
            const tnortheast direct =
                to.ellipsoid->tmforward(to.numbering, cm, to.zonewidth, zone, g, double(to.scalefactor));
            // zonechange() sees only the plane coordinates, while the direct projection starts
            // from latitude and longitude; the two must meet within a millimetre.
            const tnortheast changed = zonechange(z.from, z.to, source);
            EXPECT_NEAR(changed.n, direct.n, 0.001) << from.shortname;
            EXPECT_NEAR(changed.e, direct.e, 0.001) << from.shortname;
            const tnortheast back = zonechange(z.to, z.from, changed);
            EXPECT_NEAR(back.n, source.n, 0.001) << from.shortname;
            EXPECT_NEAR(back.e, source.e, 0.001) << from.shortname;
        }
    }
    // For a pair it cannot convert, zonechange() throws instead of returning a point.
    EXPECT_THROW(zonechange(cs1970k3, cs1970k5, {4700000, 8500000}), tgeneralerror);
}

TEST_F(Projection, CadastralOriginAndRoundTrip)
{
    EXPECT_DOUBLE_EQ(lambertcone(), std::sin(lambertorigin));
    const tgeodegrees origin = cadtogeo(wgs, {lambertfalsenorthing, lambertfalseeasting});
    // K and r0 are given to 0.1 mm: the origin comes back within about that.
    EXPECT_NEAR(origin.lat, lambertorigin * radtodeg, 3e-9);
    // At the false easting the point is on the central meridian, so the longitude has no rounding
    // to allow for.
    EXPECT_EQ(origin.lon, 25.5);

    for (const tgeodegrees g :
         {tgeodegrees{41.25, 22.4}, tgeodegrees{42.7, 25.5}, tgeodegrees{44.15, 28.55}}) {
        const tnortheast p = geotocad(wgs, g);
        // Checked first, so that the inverse below is not started on an infinite or undefined
        // point.
        ASSERT_TRUE(std::isfinite(p.n) && std::isfinite(p.e));
        const tgeodegrees back = cadtogeo(wgs, p);
        // The latitude iteration stops at 1e-5 radians, which leaves about 1e-10.
        EXPECT_NEAR(back.lat, g.lat, 1e-8);
        EXPECT_NEAR(back.lon, g.lon, 1e-9);
    }
}

TEST_F(Projection, IterationsEndOnInputsOutsideTheirDomain)
{
    // Every comparison with NaN is false, so a loop that waits for a small difference could run
    // forever; the call must return, and pass the NaN on.
    EXPECT_TRUE(std::isnan(cadtogeo(wgs, {std::nan(""), 500000}).lat));
    EXPECT_TRUE(std::isnan(wgs.tminversezone(6, 35, {std::nan(""), 500000}, 0.9996).lat));
    // A northing of 1e9 m is about a hundred times the distance from the equator to the pole.
    const tgeodegrees far = wgs.tminversezone(6, 35, {1e9, 500000}, 0.9996);
    (void)far; // projected by the series as it is; only returning matters
}

TEST(WebMercator, KnownValuesAndRoundTrip)
{
    EXPECT_DOUBLE_EQ(geotomercator({0, 180}).x, webmercatorhalf);
    // Near and not equal, because the logarithm and tangent behind y need not give an exact zero
    // at the equator.
    EXPECT_NEAR(geotomercator({0, 25}).y, 0, 1e-6);
    const tmapxy m = geotomercator({42, 25});
    EXPECT_NEAR(m.x, 2782987.2698, 0.001);
    EXPECT_NEAR(m.y, 5160979.4440, 0.001);
    const tgeodegrees g = mercatortogeo(m);
    EXPECT_NEAR(g.lat, 42, 1e-10);
    EXPECT_NEAR(g.lon, 25, 1e-10);
}

// The literals here are UTF-8, while the angle functions work on Windows-1251 text, where the
// degree sign is one byte and not two.
std::string w(const char *utf8)
{
    return cp1251::fromutf8(utf8);
}

TEST(AngleText, RadToDms)
{
    struct dms {
        int32_t decimals;
        double degrees;
        const char *text;
    };
    // Degrees below 10 are padded with a space, minutes and seconds with zeros. A carry can run
    // through all the fields: 23°59'59.995" is expected as 24°00'00.000".
    const dms table[] = {
        {3, 24.5, "24°30'00.000\""},
        {3, 5.5, " 5°30'00.000\""},
        {3, 23 + 59 / 60.0 + 59.995 / 3600, "24°00'00.000\""},
        {3, 42 + 30 / 60.0 + 59.995 / 3600, "42°31'00.000\""},
        {2, 42 + 30 / 60.0 + 36.25 / 3600, "42°30'36.25\""},
        {3, 42 + 30 / 60.0 + 36.25 / 3600, "42°30'36.250\""},
        {0, 42 + 30 / 60.0 + 36.4 / 3600, "42°30'36\""},
        // Seconds that would print as 60 carry into the minute.
        {0, 42 + 30 / 60.0 + 59.6 / 3600, "42°31'00\""},
        {1, 42 + 30 / 60.0 + 59.96 / 3600, "42°31'00.0\""},
        {3, 0, " 0°00'00.000\""},
    };
    for (const dms &d : table)
        EXPECT_EQ(radtodms(d.decimals, d.degrees * degtorad), w(d.text)) << d.degrees;
}

TEST(AngleText, DmsToDegrees)
{
    struct text {
        const char *dms;
        double degrees;
    };
    // Minutes count as sixtieths and seconds as 3600ths: 42 + 30/60 + 36/3600 = 42.51. A field
    // that cannot be read counts as zero and the others still add up, so xx for the minutes leaves
    // 42.01, and a decimal comma loses the whole seconds field. Text without a number gives 0, the
    // same as a true zero angle.
    const text table[] = {
        {"42°30'36\"", 42.51},
        {"42 30", 42.5},
        {"42.25", 42.25},
        {"  42° 30' 36 \" ", 42.51},
        {"42°30", 42.5},
        {"42°", 42},
        {"", 0},
        {"abc", 0},
        {"42°xx'36\"", 42.01},
        {"4 2°3 0'", 42.5},
        {"42 30'36\"", 42.51},
        {"42°30'36,5\"", 42.5},
        {"42°30'36\"junk", 42.51},
        {"-42", -42},
        {"42°30'", 42.5},
        {"42°30'  ", 42.5},
    };
    for (const text &t : table)
        EXPECT_NEAR(dmstodeg(w(t.dms)), t.degrees, 1e-12) << t.dms;
    EXPECT_NEAR(dmstorad(w("90°")), std::numbers::pi / 2, 1e-15);
    // Text and angle agree both ways at the precision of the seconds.
    const double angle = (41 + 7 / 60.0 + 3.125 / 3600) * degtorad;
    // The 3.125 seconds fit in three decimals, so printing loses nothing; a step of 0.001" is
    // about 4.8e-9 radians, more than the tolerance.
    EXPECT_NEAR(dmstorad(radtodms(3, angle)), angle, 1e-9);
}

} // namespace
