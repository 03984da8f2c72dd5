/*
 * Checks how plane points are converted between coordinate systems by polynomial sets, by a zone
 * change or by delegation to the trans library, and what happens when no conversion exists.
 * Entries come from the shared table, which inittranstables has to fill before a cell is read, or
 * from a local tcstransform that init sets up for one pair. Results are compared with stored
 * constants, with the library's own result for the same point, or with the starting point after a
 * return trip. A refused point must give false and still leave the input in the output.
 */
#include "geodesy/cstransform.h"

#include "foundation/cp1251.h"
#include "geodesy/csystem.h"
#include "geodesy/projection.h"
#include "geodesy/transtable.h"
#include "platform/trans/trans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// A NaN coordinate makes the distance fail every EXPECT_LT limit below, so a broken result cannot
// pass as a small one.
double distance(tnortheast a, tnortheast b)
{
    return std::hypot(a.n - b.n, a.e - b.e);
}

// A point given by latitude and longitude on BGS2005 (= WGS84) in the plane
// of a UTM or 2005 system, through the library's exact maths.
tnortheast onplane(int32_t system, int32_t kind, int32_t width, int32_t zone, double lat, double lon)
{
    // TRANS works in place: radians go in, latitude first, and x and y come out as northing and
    // easting. Its code arguments run in source and target pairs. The status check is an EXPECT
    // because a fatal ASSERT cannot be used in a function that returns a value.
    double x = lat * degtorad, y = lon * degtorad, z = 0;
    EXPECT_EQ(
        trans::TRANS(8, system, 1, kind, trans::notapplicable, width, trans::notapplicable, zone, x, y, z),
        trans::ok);
    return {x, y};
}

// Term i of the order 1, u, v, u², v², uv, u³, v³, u²v, uv², u⁴, v⁴, u³v, uv³,
// u²v² at u = 2, v = 3.
constexpr double termat23[maxterms] = {1, 2, 3, 4, 9, 6, 8, 27, 12, 18, 16, 81, 24, 54, 36};

TEST(PolynomialTest, TermsComeInTheirOrderAndCountSelectsTheLeadingOnes)
{
    // A single coefficient of 1 isolates term i. For i = 7, which is v³, counts 3 and 6 must give
    // 0 and counts 10 and 15 must give 27, so a swapped term or a wrong cut-off shows up by its
    // index.
    for (int i = 0; i < maxterms; ++i) {
        tcoefficients set{};
        set[i] = 1;
        for (int32_t count : {3, 6, 10, 15}) {
            const double expected = i < count ? termat23[i] : 0;
            EXPECT_EQ(evalpolynomial(set, count, 2, 3), expected) << "term " << i << ", count " << count;
        }
    }
}

TEST(PolynomialTest, OnlyWholeDegreesAreValidCounts)
{
    // A full polynomial of degree d in two variables has (d+1)(d+2)/2 terms: 3, 6, 10 and 15 for
    // degrees 1 to 4. Zero terms are accepted too, but a lone constant, count 1, is not.
    for (int32_t count = -1; count <= 16; ++count)
        EXPECT_EQ(validtermcount(count), count == 0 || count == 3 || count == 6 || count == 10 || count == 15)
            << count;
}

// The 1970 K3 -> K5 set of the national data.
class SampleSetTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The table must be filled before the cell is taken. If an ASSERT fails here, the test
        // body is skipped, so the tests can use entry without checking it.
        inittranstables();
        entry = transtables().cell(cs1970k3, cs1970k5);
        ASSERT_EQ(entry->method(), csmpolynomial);
        ASSERT_EQ(entry->count(), 15);
    }

    std::vector<tnortheast> areapoints() const
    {
        // The centre and the four corners of the source area; the corners are the points of the
        // area farthest from the centre.
        const tnortheast lo = entry->sourcemin(), hi = entry->sourcemax();
        return {entry->sourcecentre(), lo, hi, {lo.n, hi.e}, {hi.n, lo.e}};
    }

    // Points into the shared table; the fixture does not own it.
    const tcstransform *entry = nullptr;
};

TEST_F(SampleSetTest, CentreGoesToTheTargetCentrePlusTheConstantTerms)
{
    // At the centre both offsets are zero, so of all the terms only the constant remains. It is
    // scaled by 100000, which moves the northing by about 0.388 and the easting by about 0.005.
    tnortheast out;
    ASSERT_TRUE(entry->apply(entry->sourcecentre(), out));
    EXPECT_NEAR(out.n, 4697587.0211 + 100000 * 3.882264027080337e-6, 1e-6);
    EXPECT_NEAR(out.e, 9404050.1287 + 100000 * 5.159156809095591e-8, 1e-6);
}

TEST_F(SampleSetTest, CentreAndCornersComeBackWithinTheFit)
{
    // The way back uses a fitted set of its own, not an algebraic inverse, so the points return
    // within a tolerance and not exactly.
    for (const tnortheast p : areapoints()) {
        tnortheast there, back;
        ASSERT_TRUE(entry->apply(p, there));
        ASSERT_TRUE(entry->applyinverse(there, back));
        EXPECT_LT(distance(back, p), 0.001) << p.n << " " << p.e;
    }
}

TEST_F(SampleSetTest, ReverseCellTakesTheInverseSets)
{
    // Exact equality is right here: both routes must run the same coefficients through the same
    // arithmetic. A reverse cell with a separately fitted set would differ in the last digits.
    const tcstransform *reverse = transtables().cell(cs1970k5, cs1970k3);
    ASSERT_EQ(reverse->method(), csmpolynomial);
    for (const tnortheast p : areapoints()) {
        tnortheast there, viareverse, viainverse;
        ASSERT_TRUE(entry->apply(p, there));
        ASSERT_TRUE(reverse->apply(there, viareverse));
        ASSERT_TRUE(entry->applyinverse(there, viainverse));
        EXPECT_EQ(viareverse.n, viainverse.n);
        EXPECT_EQ(viareverse.e, viainverse.e);
    }
}

TEST(EntryTest, InitGivesIdentitySetsAndTheZoneChangeOnlyWithinOneFamily)
{
    struct {
        int32_t source, target;
        uint8_t method;
    } cases[] = {
        {cs1950z8, cs1950z9, csmzonechange},   {cs1930z9, cs1930z8, csmzonechange},
        {csutm34, csutm35, csmzonechange},     {cs2005z35, cs2005z34, csmzonechange},
        {csutm34, cs2005z34, csmnone},         {cs1950z8, cs1930z8, csmnone},
        {cs1970k3, cs1970k5, csmnone},         {csundefined, csundefined, csmnone},
        {cs2005cad, cs2005cad, csmzonechange},
    };
    // One ellipsoid is not enough for a zone change: UTM 34 to 2005 zone 34 gives none. A system
    // paired with itself does count as one family, as the cadastral row shows, but the undefined
    // system does not.
    for (const auto &c : cases) {
        tcstransform e;
        e.init(c.source, c.target);
        EXPECT_EQ(e.method(), c.method) << c.source << " -> " << c.target;
        EXPECT_EQ(e.count(), 15);
        // Term 1 is u and term 2 is v, so a 1 in these places passes the north and east offsets
        // through unchanged.
        EXPECT_EQ(e.forwardnorth()[1], 1);
        EXPECT_EQ(e.forwardeast()[2], 1);
        EXPECT_EQ(e.inversenorth()[1], 1);
        EXPECT_EQ(e.inverseeast()[2], 1);
        EXPECT_EQ(e.sourcemax().n, 10000000);
        EXPECT_EQ(e.targetmin().e, 0);
    }
}

TEST(EntryTest, WithoutATransformationThePointIsWrittenUnchangedAndRefused)
{
    tcstransform e;
    e.init(cs1950z8, cs1930z8);
    // The output starts at -1 to prove that a refused apply still writes the input there.
    tnortheast out{-1, -1};
    EXPECT_FALSE(e.apply({4700000, 8500000}, out));
    EXPECT_EQ(out.n, 4700000);
    EXPECT_EQ(out.e, 8500000);
    EXPECT_FALSE(e.canconvert());
    EXPECT_EQ(e.whynot(), std::string("Няма трансформация от "_w) + coordsys(cs1950z8).longname +
                              std::string(" към "_w) + coordsys(cs1930z8).longname);
}

TEST(EntryTest, PlainEntryHasNoForwardOrInverseOfItsOwn)
{
    tcstransform e;
    e.init(cs1950z8, cs1950z9);
    tnortheast out;
    EXPECT_THROW(e.forward({4700000, 8500000}, out), tgeneralerror);
    EXPECT_THROW(e.inverse({4700000, 8500000}, out), tgeneralerror);
    // Through apply the zone change is used instead.
    EXPECT_TRUE(e.apply({4700000, 8500000}, out));
}

TEST(ZoneChangeTest, MatchesTheProjectionOfOnePointInBothZonesAndReturns)
{
    // The projection table is enough here, since the entries are built locally and not read from
    // the transformation table.
    initcoordsystems();
    struct {
        int32_t source, target;
        double lat, lon;
    } cases[] = {
        {cs1950z8, cs1950z9, 42.5, 25.5},   {cs1950z9, cs1950z8, 43.1, 25.9},
        {cs1930z8, cs1930z9, 42.0, 25.0},   {csutm34, csutm35, 42.7, 24.0},
        {cs2005z35, cs2005z34, 41.8, 24.6},
    };
    for (const auto &c : cases) {
        const Tprojection &from = coordsys(c.source), &to = coordsys(c.target);
        double cm = -1;
        int32_t zone = coordsyszone(c.source);
        const tnortheast a = from.ellipsoid->tmforward(from.numbering, cm, from.zonewidth, zone,
                                                       {c.lat, c.lon}, double(from.scalefactor));
        // Both variables are set again, so nothing that the first projection may have left in them
        // reaches the second.
        cm = -1;
        zone = coordsyszone(c.target);
        const tnortheast b = to.ellipsoid->tmforward(to.numbering, cm, to.zonewidth, zone, {c.lat, c.lon},
                                                     double(to.scalefactor));
        tcstransform e;
        e.init(c.source, c.target);
        ASSERT_EQ(e.method(), csmzonechange);
        tnortheast there, back;
        ASSERT_TRUE(e.apply(a, there));
        EXPECT_LT(distance(there, b), 0.002) << c.source << " -> " << c.target;
        ASSERT_TRUE(e.applyinverse(there, back));
        EXPECT_LT(distance(back, a), 0.002);
    }
}

// The entries between the 2005 UTM zones and the cadastral system, against
// the library's exact conversion of the same point.
TEST(DelegatedTest, UtmAndCadastralEntriesAgreeWithTheLibrary)
{
    inittranstables();
    struct {
        int32_t utm;
        int32_t zone;
        double lat, lon;
    } cases[] = {
        {cs2005z34, 34, 42.7, 23.3},
        {cs2005z34, 34, 41.5, 22.5},
        {cs2005z35, 35, 43.6, 27.9},
        {cs2005z35, 35, 42.1, 25.1},
    };
    // Each case tests both table cells in both directions, giving four conversions checked against
    // the two library results for one geographic point.
    for (const auto &c : cases) {
        const tnortheast utm = onplane(8, 3, 1, c.zone, c.lat, c.lon);
        const tnortheast cad = onplane(10, 4, trans::notapplicable, trans::notapplicable, c.lat, c.lon);
        const tcstransform *tocad = transtables().cell(c.utm, cs2005cad);
        const tcstransform *toutm = transtables().cell(cs2005cad, c.utm);
        ASSERT_NE(dynamic_cast<const tutmtocad *>(tocad), nullptr);
        ASSERT_NE(dynamic_cast<const tcadtoutm *>(toutm), nullptr);
        EXPECT_EQ(tocad->sourcecentre().n, 4700000);
        EXPECT_EQ(toutm->targetcentre().e, 500000);

        tnortheast out;
        ASSERT_TRUE(tocad->apply(utm, out));
        EXPECT_LT(distance(out, cad), 0.002) << c.lat << " " << c.lon;
        ASSERT_TRUE(tocad->applyinverse(cad, out));
        EXPECT_LT(distance(out, utm), 0.002);
        ASSERT_TRUE(toutm->apply(cad, out));
        EXPECT_LT(distance(out, utm), 0.002);
        ASSERT_TRUE(toutm->applyinverse(utm, out));
        EXPECT_LT(distance(out, cad), 0.002);
    }
}

TEST(DelegatedTest, LibraryEntriesPassTheirCodesForwardAndSwappedBackwards)
{
    inittranstables();
    const auto *tok3 = dynamic_cast<const tdlltransform *>(transtables().cell(cs2005cad, cs1970k3));
    const auto *fromk3 = dynamic_cast<const tdlltransform *>(transtables().cell(cs1970k3, cs2005cad));
    ASSERT_NE(tok3, nullptr);
    ASSERT_NE(fromk3, nullptr);
    const int32_t na = trans::notapplicable;
    // The codes are source and target pairs in the argument order of TRANS. The opposite cell
    // swaps each pair, so (10, 2) becomes (2, 10) and the zone pair (na, 3) becomes (3, na).
    EXPECT_EQ(tok3->codes(), (std::array<int32_t, 8>{10, 2, 4, 0, na, na, na, 3}));
    EXPECT_EQ(fromk3->codes(), (std::array<int32_t, 8>{2, 10, 0, 4, na, na, 3, na}));
    EXPECT_EQ(tok3->method(), csmdelegated);

    // UTM 35 <-> cadastral goes straight to the library both ways.
    const tcstransform *e = transtables().cell(csutm35, cs2005cad);
    const tnortheast utm = onplane(6, 3, 1, 35, 42.6, 26.2);
    const tnortheast cad = onplane(10, 4, na, na, 42.6, 26.2);
    tnortheast out;
    ASSERT_TRUE(e->apply(utm, out));
    // The limit is far tighter than the 0.002 above because both sides come from the same library.
    EXPECT_LT(distance(out, cad), 1e-6);
    ASSERT_TRUE(e->applyinverse(cad, out));
    EXPECT_LT(distance(out, utm), 1e-6);
}

TEST(DelegatedTest, The1970SystemIsRefusedUpFrontAndPerPoint)
{
    inittranstables();
    for (const tcellindex c : {tcellindex{cs1970k3, cs2005cad}, tcellindex{cs2005cad, cs1970k9},
                               tcellindex{cs1970k7, cs2005z35}}) {
        const tcstransform *e = transtables().cell(c);
        // The method alone does not tell whether a pair works: these cells are delegated and still
        // refuse, so callers have to ask canconvert.
        ASSERT_EQ(e->method(), csmdelegated);
        EXPECT_FALSE(e->canconvert());
        EXPECT_NE(e->whynot().find("Няма трансформация"_w), std::string::npos);
        tnortheast out;
        EXPECT_FALSE(e->apply({4650000, 8600000}, out));
        EXPECT_EQ(out.n, 4650000);
        EXPECT_EQ(out.e, 8600000);
    }
}

TEST(DelegatedTest, APointTheLibraryCannotTakeIsRefusedAndKept)
{
    inittranstables();
    const tcstransform *e = transtables().cell(csutm34, cs2005cad);
    // canconvert answers for the pair of systems only; a single bad point is refused later, by
    // apply.
    EXPECT_TRUE(e->canconvert());
    tnortheast out;
    EXPECT_FALSE(e->apply({NAN, 500000}, out));
    EXPECT_TRUE(std::isnan(out.n));
    EXPECT_EQ(out.e, 500000);
}

} // namespace
