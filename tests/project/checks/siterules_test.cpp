/*
 * Tests the site rules by storing sub-compartment rows that depart from a clean stand, running the
 * check and comparing the findings it leaves. A row starts as cleanrow(), is changed in the fields
 * under test and is stored with subcompartment(); runall() or run() then gives the findings to
 * hold against a sorted list. Rows must be stored before the run, and in the table-driven tests
 * the compartment number ties findings back to their case. The last two tests need no stored rows:
 * one looks at the global hook the check registers in, the other calls cutfitsdirection()
 * directly.
 */
#include "project/checks/siterules.h"

#include "foundation/cp1251.h"
#include "project/checks/checkrun.h"
#include "tests/project/sitefixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using projecttest::sitetest;
using projecttest::tsitefinding;

class SiteRulesTest : public sitetest
{
};

// The site text that findings 238 and 239 carry for the clean stand: richness В, moisture 2 or 3.
// It explains the passing cases below: richness 4 takes В or С and so meets the В, and moisture 8
// takes 1 or 2 and so meets the 2.
const std::string bovl = projecttest::w("В2,3"_w);

TEST_F(SiteRulesTest, SubCompartmentRowAgainstTheSiteRules)
{
    // A finding is written with its number first, then its values and text. Short forms such as
    // {231} leave the later members at their defaults.
    struct tcase {
        const char *what;
        std::function<void(tpodrec &)> change;
        std::vector<tsitefinding> expected;
        // The year stands beside the row because subcompartment() takes it as an argument of its
        // own. With sech = 1, a year of 0 gives no finding, while 1999 gives {157, 1999}.
        int32_t sechgod = 0;
    };
    // The clean stand is on site type 11, whose altitudes run from 600 to 1200. Both ends are
    // widened by 100 m, so 500 and 1300 pass while 450 and 1301 are reported, with the unwidened
    // range in the text. Site type 12 runs from 50 to 3000 and keeps its ends, so 40 and 3050 are
    // reported.
    const std::vector<tcase> cases{
        {"the clean stand", [](tpodrec &) {}, {}},
        // Region and altitude.
        {"region outside the site type's set; no list in that region either",
         [](tpodrec &r) { r.oblast = 5; },
         {{231}, {238}, {239}}},
        {"a kind above 6 is not placed by region",
         [](tpodrec &r) { r.oblast = 5, r.vp = 7; },
         {{238}, {239}}},
        {"region 0: misplaced, but richness and moisture untested",
         [](tpodrec &r) { r.oblast = 0; },
         {{231}}},
        {"100 m below the lowest altitude", [](tpodrec &r) { r.wiso = 500; }, {}},
        {"150 m below", [](tpodrec &r) { r.wiso = 450; }, {{232, 0, 450, "Site11(600-1200)"}}},
        {"100 m above the highest", [](tpodrec &r) { r.wiso = 1300; }, {}},
        {"101 m above", [](tpodrec &r) { r.wiso = 1301; }, {{232, 0, 1301, "Site11(600-1200)"}}},
        {"a highest altitude of 3000 m is not widened",
         [](tpodrec &r) { r.mestoraste = 12, r.pochva = 7, r.wiso = 3050; },
         {{232, 0, 3050, "Site12(50-3000)"}}},
        {"a lowest altitude of 100 m or less is not widened",
         [](tpodrec &r) { r.mestoraste = 12, r.pochva = 7, r.wiso = 40; },
         {{232, 0, 40, "Site12(50-3000)"}}},
        {"site type 151 is not placed by region or altitude",
         [](tpodrec &r) {
             // Region 3 and altitude 9000 are the values under test. Slope, depth and stoniness
             // are set to ones this site type accepts, because the case expects no finding at all.
             r.mestoraste = 151, r.oblast = 3, r.wiso = 9000, r.naklon = 8, r.depth = 3, r.kamen = 3;
         },
         {}},
        // Richness and moisture.
        {"richness 1 wants А", [](tpodrec &r) { r.bogat = 1; }, {{238, 0, 0, bovl}}},
        {"richness 4 takes В or С", [](tpodrec &r) { r.bogat = 4; }, {}},
        {"moisture 1 wants 0 or 1", [](tpodrec &r) { r.wlajnost = 1; }, {{239, 0, 0, bovl}}},
        {"moisture 8 takes 1 or 2", [](tpodrec &r) { r.wlajnost = 8; }, {}},
        {"moisture 7 wants 4", [](tpodrec &r) { r.wlajnost = 7; }, {{239, 0, 0, bovl}}},
        // Mechanical composition, soil.
        {"sand on a site of richness В", [](tpodrec &r) { r.mehs = 1; }, {{153, 1, 0, "Site11"}}},
        {"composition 4 suits richness 1-4", [](tpodrec &r) { r.mehs = 4; }, {}},
        {"no composition, no test", [](tpodrec &r) { r.mehs = 0; }, {}},
        {"soils of the first group want composition 3 or 4",
         [](tpodrec &r) { r.pochva = 1, r.mehs = 2; },
         {{153, 2, 0, "Site11"}, {154, 1}}},
        {"a soil the site type does not allow", [](tpodrec &r) { r.pochva = 9; }, {{154, 9}}},
        // Slope, depth, stoniness.
        {"10 degrees is slope class 2", [](tpodrec &r) { r.naklon = 10; }, {}},
        {"11 degrees is class 3", [](tpodrec &r) { r.naklon = 11; }, {{163, 11}}},
        {"site type 0 allows no slope",
         [](tpodrec &r) { r.mestoraste = 0, r.pochva = 0, r.naklon = 0; },
         {{163, 0}}},
        {"depth", [](tpodrec &r) { r.depth = 3; }, {{164, 3}}},
        {"stoniness", [](tpodrec &r) { r.kamen = 3; }, {{165, 3}}},
        // Erosion.
        {"erosion 1 is not tested", [](tpodrec &r) { r.erozia = 1; }, {}},
        {"erosion 2 on richness 3", [](tpodrec &r) { r.erozia = 2; }, {{156, 2}}},
        {"erosion 2 with what table 7 asks",
         [](tpodrec &r) { r.erozia = 2, r.bogat = 4, r.depth = 3; },
         {{164, 3}}},
        {"erosion above 6 never fits", [](tpodrec &r) { r.erozia = 7; }, {{156, 7}}},
        {"erosion 3 on a site type made by erosion",
         [](tpodrec &r) { r.mestoraste = 131, r.erozia = 3, r.naklon = 15, r.depth = 3, r.kamen = 3; },
         {}},
        // Cut year.
        {"a cut without its year", [](tpodrec &r) { r.sech = 1; }, {}},
        {"a cut in 1999", [](tpodrec &r) { r.sech = 1; }, {{157, 1999}}, 1999},
        {"a cut in 2101", [](tpodrec &r) { r.sech = 1; }, {{157, 2101}}, 2101},
        {"a cut in 2100", [](tpodrec &r) { r.sech = 1; }, {}, 2100},
        {"a year without a cut", [](tpodrec &) {}, {}, 1999},
        // Kind of a stocked area.
        {"species rows on a kind that is no stocked area",
         [](tpodrec &r) { r.vp = 9; },
         {{230, 9}, {248, 0, 0, "Pine"}}},
        {"kind 104 is stocked", [](tpodrec &r) { r.vp = 104; }, {{248, 0, 0, "Pine"}}},
        // Forest group and kind.
        {"group 1 with kind 10", [](tpodrec &r) { r.vg = 1, r.vg18 = 10; }, {{237}}},
        {"group 1 with kind 91", [](tpodrec &r) { r.vg = 1, r.vg18 = 91; }, {}},
        {"group 2 with kind 51", [](tpodrec &r) { r.vg = 2, r.vg18 = 51; }, {}},
        {"group 2 with kind 99", [](tpodrec &r) { r.vg = 2, r.vg18 = 99; }, {{237}}},
        {"group 2 with kind 284", [](tpodrec &r) { r.vg = 2, r.vg18 = 284; }, {{237}}},
        {"group 3 is not tested", [](tpodrec &r) { r.vg = 3, r.vg18 = 5; }, {}},
        {"no kind, no test", [](tpodrec &r) { r.vg = 1, r.vg18 = 0; }, {}},
    };
    // Each case in a compartment of its own, all in one run.
    for (size_t i = 0; i < cases.size(); ++i) {
        // A new clean row for each case, so that no change carries over into the next one.
        tpodrec row = cleanrow();
        cases[i].change(row);
        // Compartment i + 1 is the key by which the findings of case i are looked up after the
        // run.
        subcompartment(std::to_string(i + 1), "a", row, {cleanspecies()}, 1, cases[i].sechgod);
    }
    auto found = runall();
    // Sorting the expected list lets a case name its findings in any order.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(found[normotdel(std::to_string(i + 1))], sorted(cases[i].expected)) << cases[i].what;
}

TEST_F(SiteRulesTest, ManagementDirectionAgainstTheFirstCut)
{
    struct tcase {
        const char *what;
        int32_t nasokist, sech1, sech9;
        std::vector<tsitefinding> expected;
    };
    // Some sub-compartment has a direction: these cases run together.
    const std::vector<tcase> used{
        {"direction 1 without a cut", 1, 0, 0, {{162, 1}}},
        {"direction 1 with cut 90", 1, 90, 0, {}},
        {"direction 4 with cut 50", 4, 50, 0, {}},
        {"direction 4 with cut 51", 4, 51, 0, {{162, 4}}},
        {"direction 5 with cut 207", 5, 207, 0, {}},
        {"an unknown direction admits nothing", 6, 5, 0, {{162, 6}}},
        {"a cut without a direction", 0, 5, 0, {{162}}},
        {"the ninth cut counts too", 0, 0, 3, {{162}}},
        {"no cut, no direction", 0, 0, 0, {}},
    };
    // Whether a cut without a direction is reported depends on the other rows of the run.
    // Direction 0 with cut 5 gives {162} in the first set and nothing here. The -1 does not count
    // as a direction in use, yet its own row is still reported.
    const std::vector<tcase> unused{
        {"no directions anywhere: a cut without one is fine", 0, 5, 0, {}},
        {"no directions anywhere: a negative one admits nothing", -1, 5, 0, {{162, -1}}},
    };
    // The two sets must not share a database, or the directions of the first would count for the
    // second. The test framework has already called SetUp() once, so calling TearDown() first
    // keeps the pairs matched, and the framework's own final TearDown() closes the last one.
    for (const auto *cases : {&used, &unused}) {
        TearDown();
        SetUp();
        for (size_t i = 0; i < cases->size(); ++i) {
            tpodrec row = cleanrow();
            row.nasokist = (*cases)[i].nasokist;
            row.secharr[0] = (*cases)[i].sech1;
            // The array counts from 0, so index 8 is the ninth cut.
            row.secharr[8] = (*cases)[i].sech9;
            subcompartment(std::to_string(i + 1), "a", row, {cleanspecies()});
        }
        // The run comes after the whole set is stored, since the result for one row hangs on the
        // directions of all of them.
        auto found = runall();
        for (size_t i = 0; i < cases->size(); ++i)
            EXPECT_EQ(found[normotdel(std::to_string(i + 1))], sorted((*cases)[i].expected))
                << (*cases)[i].what;
    }
}

TEST_F(SiteRulesTest, WithoutSpeciesRowsOnlyTheKindIsTested)
{
    // Kinds 3, 14 and 104 are reported for having no species rows, while kind 9 may go without
    // them. With species rows it is the other way round for kind 9, which then gives finding 230.
    struct tcase {
        int32_t vp;
        std::vector<tsitefinding> expected;
    } cases[] = {
        {3, {{229, 3}}},
        {14, {{229, 14}}},
        {104, {{229, 104}}},
        {9, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        tpodrec row = cleanrow();
        row.vp = cases[i].vp;
        row.bogat = 1; // richness, slope and depth against the site go untested
        row.naklon = 40;
        row.depth = 1;
        subcompartment(std::to_string(i + 1), "a", row, {});
    }
    auto found = runall();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(found[normotdel(std::to_string(i + 1))], cases[i].expected) << cases[i].vp;
}

TEST_F(SiteRulesTest, PartsOfOneSubCompartmentAndExcludedNames)
{
    // The row breaks two rules at once: 450 lies below the widened limit of 500, and group 1 does
    // not go with kind 10.
    tpodrec row = cleanrow();
    row.wiso = 450;
    row.vg = 1;
    row.vg18 = 10;
    subcompartment("a", row, {cleanspecies()}, 2);
    // Excluded and numbered sub-compartments get only the forest-group rule.
    for (const char *name : {"*c", "12"})
        subcompartment(name, row, {});
    // A compartment whose name has a "*" is left out whole.
    square("2*", "a", 900, 0, 50);

    // For "a", stored with a count of 2, the altitude finding comes once but the forest-group
    // finding twice. "*c" and "12" have the same wrong altitude and get only 237. Compartment "2*"
    // adds nothing.
    const std::vector<tsitefinding> expected = sorted({
        {232, 0, 450, "Site11(600-1200)"},
        {237},
        {237},
        {237, 0, 0, {}, normpod("*c")},
        {237, 0, 0, {}, normpod("12")},
    });
    EXPECT_EQ(run(), expected);
}

TEST_F(SiteRulesTest, ARunReplacesItsOwnFindingsAndLeavesOthers)
{
    tpodrec row = cleanrow();
    row.depth = 3;
    subcompartment("a", row, {cleanspecies()});
    // Two findings are planted before the run. 113 belongs to another check and must stay; 160 is
    // one this check clears, and the row under test does not bring it back.
    table().append(terror(113, "    1", "       a", 0, 0, 0, 0, 0, {}, {}, {}));
    table().append(terror(160, "    1", "       a", 0, 0, 0, 0, 0, {}, {}, {}));
    // The first run leaves {164, 3} behind. Only a second run can show that it is replaced and not
    // added again.
    run();
    const std::vector<tsitefinding> expected = sorted({{113}, {164, 3}});
    EXPECT_EQ(run(), expected);
    // The removed rows are packed away.
    EXPECT_EQ(table().dataset().physicalcount(), 2u);
}

TEST_F(SiteRulesTest, RegistersIntoTheCheckRun)
{
    // The hook is global, so it is emptied first to show that registering sets it, and emptied
    // again at the end so that later tests do not find it set.
    sitecheckhooks().checksitedata = nullptr;
    registersiterules();
    EXPECT_EQ(sitecheckhooks().checksitedata, &checksitedata);
    sitecheckhooks().checksitedata = nullptr;
}

TEST(SiteRulesDirections, FirstCutByDirection)
{
    // Most pairs sit on the edge of a range: direction 1 refuses 4 and 20 but takes 5 and 19.
    // Direction 0 takes even cut 999, so reporting a cut without a direction is left to the rule
    // that knows whether directions are in use.
    struct {
        int32_t nasokist, sech1;
        bool fits;
    } cases[] = {
        {0, 999, true},  {1, 4, false},  {1, 5, true},   {1, 19, true},  {1, 20, false},
        {1, 161, true},  {2, 41, true},  {2, 42, false}, {2, 205, true}, {3, 68, false},
        {3, 84, true},   {3, 217, true}, {4, 50, true},  {4, 0, false},  {5, 24, false},
        {5, 124, false}, {5, 126, true}, {5, 206, true}, {-1, 5, false}, {6, 50, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cutfitsdirection(c.nasokist, c.sech1), c.fits) << c.nasokist << " " << c.sech1;
}

} // namespace
