#include "geodesy/transtable.h"

#include "foundation/cp1251.h"
#include "geodesy/csystem.h"
#include "geodesy/projection.h"
#include "platform/trans/trans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{

double distance(tnortheast a, tnortheast b)
{
    return std::hypot(a.n - b.n, a.e - b.e);
}

// The kind of every cell: I identity, P polynomial,
// Z zone change, C composite, L library, U UTM to cadastral, D cadastral to
// UTM, - none. Rows are sources -1 ... 13.
const char *const legend[15] = {
    "I--------------", //
    "-IPPPPPPPPP-LLL", //
    "-PIPPPPPPPP-LLL", //
    "-PPI-PPPPPP-LLL", //
    "-PP-IPPPPPPPLLL", //
    "-PPPPIZ--PPPPPL", //
    "-PPPPZI--PPCPPL", //
    "-PPPP--IZ-----C", //
    "-PPPP--ZI-----C", //
    "-PPPPPP--IZPCCL", //
    "-PPPPPP--ZICCCL", //
    "----PPC--PCICCC", //
    "-PPPPPP--CCCIZU", //
    "-PPPPPP--CCCZIU", //
    "-LLLLCCCCLLCDDI", //
};

char kindof(const tcstransform &e)
{
    if (dynamic_cast<const tutmtocad *>(&e))
        return 'U';
    if (dynamic_cast<const tcadtoutm *>(&e))
        return 'D';
    if (dynamic_cast<const tdlltransform *>(&e))
        return 'L';
    switch (e.method()) {
    case csmpolynomial:
        return e.count() == 0 ? 'I' : 'P';
    case csmzonechange:
        return 'Z';
    case csmcomposite:
        return 'C';
    case csmnone:
        // A fitted pair of the table without coefficient data.
        return e.hascoefficients() ? '-' : 'P';
    default:
        return '?';
    }
}

TEST(TransTableTest, EveryCellHasTheKindTheTableDescribes)
{
    inittranstables();
    const ttranstable &table = transtables();
    for (int32_t s = -1; s <= 13; ++s)
        for (int32_t t = -1; t <= 13; ++t) {
            const tcstransform *e = table.cell(s, t);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->source(), s);
            EXPECT_EQ(e->target(), t);
            EXPECT_EQ(kindof(*e), legend[s + 1][t + 1]) << s << " -> " << t;
        }
    EXPECT_EQ(table.cell(-2, 0), nullptr);
    EXPECT_EQ(table.cell(0, 14), nullptr);
}

// One point of the country in every system that has a definition, through
// the library's exact maths, so that every cell can be checked against it.
std::map<int32_t, tnortheast> placed(double lat, double lon)
{
    const int32_t na = trans::notapplicable;
    struct {
        int32_t index, system, kind, width, zone;
    } defs[] = {
        {cs1950z8, 1, 0, 0, 24},    {cs1950z9, 1, 0, 0, 27},  {csutm34, 6, 3, 1, 34},
        {csutm35, 6, 3, 1, 35},     {cs2005z34, 8, 3, 1, 34}, {cs2005z35, 8, 3, 1, 35},
        {cs2005cad, 10, 4, na, na},
    };
    std::map<int32_t, tnortheast> out;
    for (const auto &d : defs) {
        int32_t zone = d.zone;
        double x = lat * degtorad, y = lon * degtorad, z = 0;
        EXPECT_EQ(trans::TRANS(8, d.system, 1, d.kind, na, d.width, na, zone, x, y, z), trans::ok);
        out[d.index] = {x, y};
    }
    out[cssofia] = {out[cs1950z8].n - 4680000, out[cs1950z8].e - 8400000};
    // The 1930 datum has no link to the others: its points are placed by the
    // same latitude and longitude on its own datum, for its own zone change.
    for (const auto &[index, zone] : {std::pair{cs1930z8, 24}, {cs1930z9, 27}}) {
        int32_t z = zone;
        double x = lat * degtorad, y = lon * degtorad, h = 0;
        EXPECT_EQ(trans::TRANS(3, 3, 1, 0, na, 0, na, z, x, y, h), trans::ok);
        out[index] = {x, y};
    }
    return out;
}

// Every cell either converts, and then to the right point and back, or says
// that it cannot, and then leaves the point alone.
TEST(TransTableTest, EveryCellConvertsCorrectlyOrSaysItCannot)
{
    inittranstables();
    const ttranstable &table = transtables();
    // The 1970 zones have points only through the one set the table gives.
    const tcstransform *k3k5 = table.cell(cs1970k3, cs1970k5);
    std::map<int32_t, tnortheast> k1970 = {{cs1970k3, k3k5->sourcecentre()},
                                           {cs1970k5, {}},
                                           {cs1970k7, {4750000, 9400000}},
                                           {cs1970k9, {4600000, 8600000}},
                                           {csundefined, {1000, 2000}}};
    ASSERT_TRUE(k3k5->apply(k3k5->sourcecentre(), k1970[cs1970k5]));

    int converting = 0;
    for (const auto &[lat, lon] : {std::pair{41.6, 23.0}, {42.7, 25.4}, {43.8, 27.9}}) {
        std::map<int32_t, tnortheast> at = placed(lat, lon);
        at.insert(k1970.begin(), k1970.end());
        for (int32_t s = -1; s <= 13; ++s)
            for (int32_t t = -1; t <= 13; ++t) {
                const tcstransform &e = *table.cell(s, t);
                const tnortheast p = at.count(s) ? at[s] : tnortheast{4700000, 500000};
                tnortheast out{-1, -1};
                if (!e.canconvert()) {
                    EXPECT_FALSE(e.whynot().empty());
                    EXPECT_FALSE(e.apply(p, out)) << s << " -> " << t;
                    EXPECT_EQ(out.n, p.n);
                    EXPECT_EQ(out.e, p.e);
                    continue;
                }
                ++converting;
                EXPECT_TRUE(e.whynot().empty());
                ASSERT_TRUE(e.apply(p, out)) << s << " -> " << t;
                ASSERT_TRUE(at.count(t)) << s << " -> " << t << " converts into a system without points";
                // The fits stay under a millimetre; the classical series of the
                // zone change and of the UTM-cadastral entries reach a centimetre
                // at 27.9°, 6.9° from the meridian of UTM 34. A wrong chain, code
                // or axis is off by kilometres.
                EXPECT_LT(distance(out, at[t]), 0.02) << s << " -> " << t << " at " << lat << ", " << lon;
                tnortheast back;
                ASSERT_TRUE(e.applyinverse(out, back));
                EXPECT_LT(distance(back, p), 0.02) << s << " -> " << t << " back";
            }
    }
    // Most of the defined systems reach each other.
    EXPECT_GT(converting, 3 * 60);
}

TEST(TransTableTest, CellsThatCannotConvertSayWhy)
{
    inittranstables();
    const ttranstable &table = transtables();
    const auto between = [](std::string_view what, int32_t a, int32_t b) {
        return std::string(what) + coordsys(a).longname + std::string(" към "_w) + coordsys(b).longname;
    };
    const std::string_view none = "Няма трансформация от "_w;
    const std::string_view nodata = "Няма коефициенти за трансформация от "_w;
    struct {
        int32_t source, target;
        std::string message;
    } cases[] = {
        // 1930 to the cadastral system and back: a link of the chain has none.
        {cs1930z8, cs2005cad, between(none, cs1930z8, cs2005cad) + ". " + between(none, cs1930z8, csutm34)},
        {cs2005cad, cs1930z9, between(none, cs2005cad, cs1930z9) + ". " + between(none, cs2005z35, cs1930z9)},
        // A fitted pair whose data cannot exist: the 1970 system is not defined.
        {cs1970k7, cs1950z8, between(nodata, cs1970k7, cs1950z8)},
        {csutm35, cs1970k3, between(nodata, csutm35, cs1970k3)},
        // A chain through such a pair.
        {csutm35, cssofia, between(none, csutm35, cssofia) + ". " + between(nodata, csutm35, cs1970k9)},
        // No transformation at all.
        {cs1970k7, cs1970k9, between(none, cs1970k7, cs1970k9)},
        {cssofia, cs1970k3, between(none, cssofia, cs1970k3)},
    };
    for (const auto &c : cases) {
        const tcstransform *e = table.cell(c.source, c.target);
        EXPECT_FALSE(e->canconvert());
        EXPECT_EQ(e->whynot(), c.message) << c.source << " -> " << c.target;
    }
}

tfittedpair identity(int32_t source, int32_t target, int32_t count)
{
    tfittedpair p{};
    p.source = source;
    p.target = target;
    p.count = count;
    p.forwardnorth[1] = p.forwardeast[2] = p.inversenorth[1] = p.inverseeast[2] = 1;
    p.sourcecentre = {4700000, 8500000};
    p.targetcentre = {20000, 100000};
    return p;
}

TEST(TransTableTest, ASetOfAnotherSizeIsRefusedAndLeavesThePointAsItWas)
{
    const tfittedpair data[] = {identity(cs1950z8, cssofia, 7)};
    const ttranstable table(data);
    // The pair itself and a chain through it.
    for (const tcellindex c : {tcellindex{cs1950z8, cssofia}, tcellindex{cs1950z9, cssofia}}) {
        const tcstransform *e = table.cell(c);
        EXPECT_FALSE(e->canconvert()) << c.source << " -> " << c.target;
        EXPECT_NE(e->whynot().find("неправилен брой членове на полинома (7)"_w), std::string::npos);
        tnortheast out{-1, -1};
        EXPECT_FALSE(e->apply({4700000, 8500000}, out));
        EXPECT_EQ(out.n, 4700000);
        EXPECT_EQ(out.e, 8500000);
        EXPECT_FALSE(e->applyinverse({4700000, 8500000}, out));
        EXPECT_EQ(out.n, 4700000);
    }
}

TEST(TransTableTest, CountSelectsTheTermsOfAFittedSet)
{
    // Quadratic terms that a count of 3 must ignore.
    tfittedpair linear = identity(cs1950z8, cssofia, 3);
    linear.forwardnorth[3] = linear.forwardeast[4] = 1;
    tfittedpair none = identity(cs1950z8, cssofia, 0);
    for (const tfittedpair &set : {linear, none}) {
        const tfittedpair data[] = {set};
        const ttranstable table(data);
        tnortheast out;
        ASSERT_TRUE(table.cell(cs1950z8, cssofia)->apply({4800000, 8700000}, out));
        if (set.count == 3) {
            EXPECT_DOUBLE_EQ(out.n, 120000);
            EXPECT_DOUBLE_EQ(out.e, 300000);
        } else {
            EXPECT_EQ(out.n, 4800000);
            EXPECT_EQ(out.e, 8700000);
        }
    }
}

TEST(TransTableTest, SofiaIsTheZone8PlaneShiftedExactly)
{
    inittranstables();
    tmapxy p{8512345.678, 4698765.432};
    ASSERT_TRUE(transformpoint(cs1950z8, cssofia, p));
    EXPECT_NEAR(p.x, 8512345.678 - 8400000, 1e-8);
    EXPECT_NEAR(p.y, 4698765.432 - 4680000, 1e-8);

    // Sofia to zone 9: the shift back, then the zone change.
    tmapxy q{112345.678, 18765.432};
    ASSERT_TRUE(transformpoint(cssofia, cs1950z9, q));
    const tnortheast z9 = zonechange(cs1950z8, cs1950z9, {4698765.432, 8512345.678});
    EXPECT_NEAR(q.x, z9.e, 1e-6);
    EXPECT_NEAR(q.y, z9.n, 1e-6);
}

TEST(TransTableTest, TransformPointKeepsThePointWhereThereIsNothingToDo)
{
    inittranstables();
    struct {
        int32_t source, target;
        bool converts;
    } cases[] = {
        {cs1950z8, cs1950z8, true},
        {csundefined, csundefined, true},
        {csundefined, cs1950z8, false},
        {cs1950z8, csundefined, false},
        {cs1970k7, cs1970k9, false},
        {cs1970k9, cs1970k7, false},
        {cs1930z8, cs2005cad, false},
        {14, 14, false},
        {-2, 4, false},
    };
    for (const auto &c : cases) {
        tmapxy p{8500000, 4700000};
        EXPECT_EQ(transformpoint(c.source, c.target, p), c.converts) << c.source << " -> " << c.target;
        EXPECT_EQ(p.x, 8500000);
        EXPECT_EQ(p.y, 4700000);
    }
}

TEST(TransTableTest, TransformPointTakesMapOrder)
{
    inittranstables();
    const std::map<int32_t, tnortheast> at = placed(42.3, 23.4);
    tmapxy p = tomapxy(at.at(csutm34));
    ASSERT_TRUE(transformpoint(csutm34, cs2005cad, p));
    EXPECT_NEAR(p.x, at.at(cs2005cad).e, 0.001);
    EXPECT_NEAR(p.y, at.at(cs2005cad).n, 0.001);
}

TEST(TransTableTest, ToWgs84FindsTheLatitudeAndLongitude)
{
    inittranstables();
    struct {
        int32_t source;
        double lat, lon;
    } cases[] = {
        {cs1950z8, 42.5, 23.1},  {cs1950z8, 42.5, 25.2}, // zone 8 stays in UTM 34 east of 24
        {cs1950z9, 43.2, 27.5},  {cs1950z9, 43.2, 23.9}, // west of 24: again through UTM 34
        {csutm34, 41.9, 22.9},   {csutm35, 42.2, 26.1},   {csutm35, 42.2, 23.5}, {cs2005z34, 42.9, 23.7},
        {cs2005z35, 43.5, 28.1}, {cs2005cad, 42.0, 24.3}, {cssofia, 42.7, 23.3},
    };
    for (const auto &c : cases) {
        const tmapxy p = tomapxy(placed(c.lat, c.lon).at(c.source));
        const tgeodegrees g = towgs84(c.source, p);
        EXPECT_NEAR(g.lat, c.lat, 1e-7) << c.source << " " << c.lat << " " << c.lon;
        EXPECT_NEAR(g.lon, c.lon, 1e-7) << c.source << " " << c.lat << " " << c.lon;
    }
}

TEST(TransTableTest, ToWgs84ReportsNoResultAsZero)
{
    inittranstables();
    struct {
        int32_t source;
        tmapxy p;
    } cases[] = {
        {csundefined, {500000, 4700000}}, {cs1970k7, {9400000, 4750000}}, // no coefficients
        {cs1930z8, {8500000, 4700000}},                                   // no link to UTM
        {csutm35, {1200000, 4700000}},                                    // UTM easting past 1 000 000
        {csutm35, {-1000, 4700000}},                                      // and below 0
        {14, {500000, 4700000}},
    };
    for (const auto &c : cases) {
        const tgeodegrees g = towgs84(c.source, c.p);
        EXPECT_EQ(g.lat, 0) << c.source;
        EXPECT_EQ(g.lon, 0) << c.source;
    }
}

TEST(TransTableTest, StartAndEndOfTheCoordinateSystems)
{
    startcoordsystems();
    tmapxy p{8500000, 4700000};
    EXPECT_TRUE(transformpoint(cs1950z8, cs1950z9, p));
    endcoordsystems();
    startcoordsystems();
    EXPECT_TRUE(transtables().cell(cs2005z34, cs2005cad)->canconvert());
}

} // namespace
