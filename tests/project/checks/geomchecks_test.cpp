#include "project/checks/geomchecks.h"

#include "tests/project/checkfixture.h"
#include "foundation/pointstore.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/edit/overlap.h"
#include "mapdoc/services/shellsvc.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using projecttest::checktest;

using projecttest::tempfoldertest;
using projecttest::tfinding;
using pairs = std::vector<std::pair<int32_t, int32_t>>;

pairs brutepairs(const std::vector<tfloatrect> &boxes)
{
    pairs out;
    for (int32_t i = 0; i < int32_t(boxes.size()); ++i)
        for (int32_t j = i + 1; j < int32_t(boxes.size()); ++j)
            if (boxesmeet(boxes[size_t(i)], boxes[size_t(j)]))
                out.emplace_back(i, j);
    return out;
}

// Random boxes on a coarse grid, so that shared edges, equal left edges and
// touching corners are common; every tenth box is empty.
TEST(GeomChecksBoxPairs, EqualBruteForceOnRandomBoxes)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> pos(0, 40), size(0, 8);
        std::vector<tfloatrect> boxes;
        const int n = 20 + int(seed) * 5;
        for (int i = 0; i < n; ++i) {
            const float l = float(pos(rng)), t = float(pos(rng));
            if (i % 10 == 9)
                boxes.push_back(tfloatrect{});
            else
                boxes.push_back(floatrect(l, t, l + float(size(rng)), t + float(size(rng))));
        }
        EXPECT_EQ(boxpairs(boxes), brutepairs(boxes)) << "seed " << seed;
    }
}

class GeomChecksTest : public checktest
{
};

TEST_F(GeomChecksTest, OverlapCountsOnlyAboveMinimumAndOncePerPairAcrossRuns)
{
    // 1 x 0.5 below the minimum of 1 m², 1 x 2 above it.
    square("2", "a", 0, 0, 10);
    square("1", "b", 9.5f, 20, 10); // no overlap with anything
    pod("2", "c", {{20, 0}, {30, 0}, {30, 10}, {20, 10}});
    pod("3", "d", {{29, 8}, {40, 8}, {40, 20}, {29, 20}});   // 1 x 2 with "c"
    pod("3", "e", {{9.5f, 0}, {15, 0}, {15, 1}, {9.5f, 1}}); // 0.5 x 1 with "a"
    for (int run = 0; run < 2; ++run)
        CheckOverlaps(*map, nullptr, table());
    const std::vector<tfinding> expected{{111, "    2", "       c", "    3", "       d", 2.0}};
    EXPECT_EQ(findings(), expected);
    EXPECT_EQ(markers(111), 2); // one per run: the list is emptied by the run, not the check
}

TEST_F(GeomChecksTest, CutOutsAndStripsAreNoOverlaps)
{
    square("1", "a", 0, 0, 100);
    tcontour *hole = square("1", "b", 10, 10, 20);
    hole->parent = newparentref();
    hole->parent->compartment = "1";
    hole->parent->subcompartment = "a";
    square("2", "c", 12, 12, 5); // inside the cut-out of "a"
    tcontour *strip = square("2", "s", 50, 50, 10);
    strip->strip = 1;
    CheckOverlaps(*map, nullptr, table());
    // "c" lies inside "b" itself, which is no cut-out of "c"'s sub-compartment.
    const std::vector<tfinding> expected{{111, "    1", "       b", "    2", "       c", 25.0}};
    EXPECT_EQ(findings(), expected);
}

TEST_F(GeomChecksTest, PartsOfOneSubCompartmentAreReportedFromBothSides)
{
    square("1", "a", 0, 0, 10);
    square("1", "a", 5, 0, 10);
    CheckOverlaps(*map, nullptr, table());
    EXPECT_EQ(findings().size(), 2u);
}

// The checked pairs must be exactly those a comparison of every pair finds.
TEST_F(GeomChecksTest, OverlapFindingsEqualBruteForceOnRandomMaps)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pos(0, 60), size(2, 12);
    std::vector<tcontour *> all;
    for (int i = 0; i < 60; ++i)
        all.push_back(square(std::to_string(1 + i % 4), std::string(1, char('a' + i / 4)), float(pos(rng)),
                             float(pos(rng)), float(size(rng))));
    CheckOverlaps(*map, nullptr, table());
    int expected = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            uint8_t same = 0;
            if (all[i]->overlaps(*all[j], true, same) && contouroverlapareamin(*all[i], *all[j], 1) > 1)
                ++expected;
        }
    EXPECT_GT(expected, 5);
    EXPECT_EQ(int(findings().size()), expected);
}

TEST_F(GeomChecksTest, ClosePointsGiveOneFindingAndAMarkerPerPair)
{
    checktolerances().closepoints = 0.1f;
    // Three close pairs, the last one across the ring's closing side.
    pod("1", "a", {{0, 0}, {0.05f, 0}, {10, 0}, {10, 0.05f}, {10, 10}, {0, 10}, {0, 0.05f}});
    square("1", "b", 20, 0, 10);
    tcontour *strip = pod("1", "c", {{40, 0}, {40.01f, 0}, {50, 0}, {50, 10}});
    strip->strip = 1;
    for (int run = 0; run < 2; ++run)
        CheckClosePoints(*map, nullptr, table());
    // Keys come back in their normal forms, blank ones as blanks.
    const std::vector<tfinding> expected{{240, "    1", "       a", "     ", "        ", 0}};
    EXPECT_EQ(findings(), expected);
    EXPECT_EQ(markers(240), 6);
    const auto *m = map->errmarkers().at<terrmarker>(0);
    EXPECT_FLOAT_EQ(m->x(), 0.025f);
    EXPECT_FLOAT_EQ(m->y(), 0);
}

TEST_F(GeomChecksTest, SelfCrossingRingGivesFindingAndMarkerAtTheCrossing)
{
    pod("4", "a", {{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    square("4", "b", 20, 0, 10);
    CheckSelfIntersections(*map, nullptr, table());
    CheckSelfIntersections(*map, nullptr, table());
    const std::vector<tfinding> expected{{119, "    4", "       a", "     ", "        ", 0}};
    EXPECT_EQ(findings(), expected);
    ASSERT_EQ(markers(119), 2);
    EXPECT_FLOAT_EQ(map->errmarkers().at<terrmarker>(0)->x(), 5);
    EXPECT_FLOAT_EQ(map->errmarkers().at<terrmarker>(0)->y(), 5);
}

// Coordinates Clipper cannot take, and coordinates that are no numbers (a map
// file may hold them): the check that meets them names the contour, and the
// run goes on with its other pairs and its other checks.
TEST_F(GeomChecksTest, ContoursClipperCannotTakeStayInsideTheirCheck)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char *what;
        std::vector<tfloatpoint> points;
        bool named; // a message names the contour
    } cases[] = {
        {"beyond Clipper's range",
         {{-1e16f, -1e16f}, {1e16f, -1e16f}, {1e16f, 1e16f}, {-1e16f, 1e16f}},
         true},
        {"a corner at infinity", {{-10, -10}, {inf, -10}, {100, 100}, {-10, 100}}, true},
        {"a corner that is no number", {{-10, -10}, {nan, -10}, {100, 100}, {-10, 100}}, false},
        {"a point that is no number", {{-10, -10}, {100, -10}, {nan, 50}, {100, 100}, {-10, 100}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        asker.clear();
        // With the tables, so that the area pass writes what it drew.
        openproject();
        square("1", "a", 0, 0, 10);
        square("1", "b", 5, 0, 10);
        pod("1", "c", {{200, 0}, {210, 10}, {210, 0}, {200, 10}});
        tcontour *bad = pod("2", "x", c.points);
        bad->exchangenumber = 77;
        square("3", "d", 50, 50, 10);
        square("3", "e", 52, 50, 10);
        // The same among hunting regions.
        hunt(1, 0, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
        hunt(2, 0, {{5, 0}, {15, 0}, {15, 10}, {5, 10}});
        hunt(3, 0, c.points);
        EXPECT_NO_THROW(runchecks(*map, nullptr, true));
        // The findings that do not name the contour in question.
        std::vector<tfinding> found;
        for (const tfinding &f : findings())
            if ((f.cod == 111 || f.cod == 119 || f.cod == 121) &&
                trimblanks(f.otdel) != (f.cod == 121 ? "3" : "2") &&
                trimblanks(f.otdel1) != (f.cod == 121 ? "3" : "2"))
                found.push_back(f);
        const std::vector<tfinding> expected{
            {111, "    1", "       a", "    1", "       b", 50.0},
            {111, "    3", "       d", "    3", "       e", 80.0},
            {119, "    1", "       c", "     ", "        ", 0},
            {121, "2    ", "0       ", "1    ", "0       ", 50.0},
        };
        EXPECT_EQ(found, expected);
        // Once, though it meets five others.
        int named = 0;
        for (const auto &m : asker.asked())
            named += m.text.find(" 2/x 77") != std::string::npos;
        EXPECT_EQ(named, c.named ? 1 : 0) << message();
        TearDown();
    }
}

TEST_F(GeomChecksTest, EachCheckLeavesTheOthersFindings)
{
    pod("4", "a", {{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    CheckSelfIntersections(*map, nullptr, table());
    CheckClosePoints(*map, nullptr, table());
    CheckOverlaps(*map, nullptr, table());
    ASSERT_EQ(findings().size(), 1u);
    EXPECT_EQ(findings()[0].cod, 119);
}

} // namespace

namespace
{

// Hunting outlines are compared kind with kind: regions with regions, areas
// with areas, above the smallest overlap that counts.
TEST_F(GeomChecksTest, HuntingOutlinesOverlapOnlyWithTheirOwnKind)
{
    auto box = [](float x, float y, float w, float h) {
        return std::vector<tfloatpoint>{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    };
    hunt(1, 0, box(0, 0, 100, 100));
    hunt(2, 0, box(98, 0, 100, 100));     // 2 x 100 with region 1
    hunt(3, 0, box(0, 99.995f, 100, 50)); // 0.5 m² with region 1: below the minimum
    hunt(1, 4, box(150, 10, 20, 20));     // an area inside region 2, no other area near
    CheckOverlaps(*map, nullptr, table());
    const std::vector<tfinding> found = findings();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].cod, 121);
    EXPECT_NEAR(found[0].rpara, 200, 0.5);
    EXPECT_EQ(markers(121), 1);
}

} // namespace
