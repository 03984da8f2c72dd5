// Contours put together from boundary lines: the chain check with its gap
// closing and cuts, tracing around an inside point, and filing.
#include "mapdoc/edit/contourbuild.h"

#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/mapdoc/mapfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace
{
using tpoints = std::vector<tfloatpoint>;

class ContourBuild : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        shellsettings().reset();
        map = std::make_unique<tafile>();
        hits = std::make_unique<tmaphits>(*map);
        build = std::make_unique<tcontourbuild>(*map, *hits);
    }
    void TearDown() override
    {
        build.reset();
        hits.reset();
        map.reset();
    }
    tline *line(const tpoints &pts, uint8_t type = 2) { return maptest::addline(*map, pts, type); }
    // Lines of the ring in list order, as point lists in the ring's direction.
    std::vector<tpoints> ring(const tcontour &c) const
    {
        std::vector<tpoints> out;
        for (const tlinelink &link : c.ring()) {
            tpoints pts;
            for (int32_t i = link.line->firstpoint; i <= link.line->lastpoint; ++i)
                pts.push_back(link.line->pointat(i));
            if (!link.forward)
                std::reverse(pts.begin(), pts.end());
            out.push_back(pts);
        }
        return out;
    }

    std::unique_ptr<tafile> map;
    std::unique_ptr<tmaphits> hits;
    std::unique_ptr<tcontourbuild> build;
};

// Each case lists lines, picks them in order and runs the last-pair generation.
TEST_F(ContourBuild, PickedLinesCloseWithinTheToleranceOrBreakAtTheGap)
{
    struct tcase {
        const char *what;
        std::vector<tpoints> lines;
        bool closes;
        int32_t chain;
        std::vector<bool> forward;
    };
    const std::vector<tcase> cases{
        {"one line closing within 0.1", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0.05f}}}, true, 1, {true}},
        {"one line open by 0.2", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0.2f}}}, false, 1, {true}},
        {"two lines from the same start",
         {{{0, 0}, {10, 0}, {10, 10}}, {{0, 0}, {0, 10}, {10, 10}}},
         true,
         2,
         {true, false}},
        {"gap of 0.05 closed",
         {{{0, 0}, {10, 0}}, {{10, 0.05f}, {10, 10}}, {{10, 10}, {0, 10}, {0, 0}}},
         true,
         3,
         {true, true, true}},
        {"gap of 0.2 breaks the chain",
         {{{0, 0}, {10, 0}}, {{10, 0.2f}, {10, 10}}, {{10, 10}, {0, 10}, {0, 0}}},
         false,
         1,
         {}},
        {"last line runs back",
         {{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{0, 0}, {0, 10}, {10, 10}}},
         true,
         3,
         {true, true, false}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (const tpoints &pts : c.lines) {
            tline *l = line(pts);
            ASSERT_TRUE(build->add(l, pts[1].x, pts[1].y));
        }
        EXPECT_EQ(build->close(false), c.closes);
        EXPECT_EQ(build->chainlength(), c.chain);
        if (!c.closes)
            continue;
        std::vector<bool> forward;
        for (const auto &e : build->entries())
            forward.push_back(e.forward);
        EXPECT_EQ(forward, c.forward);
        tcontour *made = build->file(*maptest::otdel(*map, "12"), "3", 5, 5);
        EXPECT_TRUE(made->calcarea());
        EXPECT_NEAR(made->area, 100, 1);
        EXPECT_EQ(map->curcontour, made);
        EXPECT_TRUE(build->entries().empty());
    }
}

TEST_F(ContourBuild, ALineBorderingAContourIsNeverExtendedTheOtherIs)
{
    tline *bottom = line({{0, 0}, {10, 0}});
    maptest::addring(*map, maptest::otdel(*map, "1"), "a",
                     {{bottom, false}, {line({{0, 0}, {0, -10}, {10, -10}, {10, 0}}), true}});
    tline *side = line({{10, 0.05f}, {10, 10}});
    tline *rest = line({{10, 10}, {0, 10}, {0, 0}});
    for (tline *l : {bottom, side, rest})
        build->add(l, l->pointat(l->firstpoint).x, l->pointat(l->firstpoint).y);
    EXPECT_TRUE(build->close(true));
    EXPECT_EQ(bottom->pointcount(), 2);
    EXPECT_EQ(side->pointcount(), 3);
    EXPECT_EQ(side->pointat(side->firstpoint).y, 0);
    EXPECT_TRUE(build->changedlines());
}

TEST_F(ContourBuild, PickingTheSameLineTwiceListsItOnce)
{
    tline *l = line({{0, 0}, {10, 0}});
    EXPECT_TRUE(build->add(l, 1, 0));
    EXPECT_FALSE(build->add(l, 5, 0));
    EXPECT_EQ(build->entries().size(), 1u);
}

// Two squares side by side whose middle line runs past both and crosses the
// outer lines: the trace cuts them at the junctions and turns away from the
// stubs, whichever side of its first line the inside point lies.
TEST_F(ContourBuild, TracingFindsTheRingAroundThePointFromEitherSide)
{
    struct tcase {
        const char *what;
        bool bottomreversed;
        tfloatpoint inside;
        float left, right;
    };
    const std::vector<tcase> cases{
        {"left square, point left of the bottom", false, {5, 4}, 0, 10},
        {"left square, point right of the bottom", true, {5, 4}, 0, 10},
        {"right square, point left of the bottom", false, {15, 4}, 10, 20},
        {"right square, point right of the bottom", true, {15, 4}, 10, 20},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        line(c.bottomreversed ? tpoints{{20, 0}, {0, 0}} : tpoints{{0, 0}, {20, 0}});
        line({{20, 0}, {20, 10}});
        line({{20, 10}, {0, 10}});
        line({{0, 10}, {0, 0}});
        line({{10, -5}, {10, 15}});
        ASSERT_TRUE(build->trace(c.inside.x, c.inside.y));
        ASSERT_TRUE(build->close(true));
        EXPECT_TRUE(build->changedlines());
        tcontour *made = build->file(*maptest::otdel(*map, "1"), "1", c.inside.x, c.inside.y);
        ASSERT_TRUE(made->calcarea());
        EXPECT_NEAR(made->area, 100, 0.01);
        made->calcbounds();
        EXPECT_FLOAT_EQ(made->bounds.Left, c.left);
        EXPECT_FLOAT_EQ(made->bounds.Right, c.right);
        EXPECT_FLOAT_EQ(made->bounds.Top, 0);
        EXPECT_FLOAT_EQ(made->bounds.Bottom, 10);
    }
}

TEST_F(ContourBuild, TracingStopsAtAThousandLinesAndWhenAskedTo)
{
    const int n = 1200;
    const auto at = [&](int i) {
        const double a = 2 * std::numbers::pi * (i % n) / n;
        return tfloatpoint{float(std::round(1000 * std::cos(a))), float(std::round(1000 * std::sin(a)))};
    };
    for (int i = 0; i < n; ++i)
        line({at(i), at(i + 1)});
    ASSERT_TRUE(build->trace(0, 0));
    EXPECT_EQ(int32_t(build->entries().size()), tcontourbuild::maxlines);
    EXPECT_FALSE(build->close(true));

    int polls = 0;
    build->stoptrace = [&] { return ++polls > 5; };
    EXPECT_FALSE(build->trace(0, 0));
    EXPECT_EQ(polls, 6);
}

TEST_F(ContourBuild, ASingleClosedLineIsOneForwardLink)
{
    tline *l = line({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    ASSERT_TRUE(build->trace(5, 5));
    ASSERT_EQ(build->entries().size(), 1u);
    ASSERT_TRUE(build->close(true));
    tcontour *made = build->file(*maptest::otdel(*map, "1"), "1", 5, 5);
    ASSERT_EQ(made->ring().size(), 1u);
    EXPECT_EQ(made->ring()[0].line, l);
    EXPECT_EQ(made->ring()[0].forward, 1);
    EXPECT_FALSE(build->changedlines());
}
} // namespace

namespace
{
std::string bytes(tafile &map, const std::string &path)
{
    EXPECT_TRUE(map.save(path));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A wait cancelled after the trace cut lines and closed a gap takes every
// change back: the map saves to the same bytes and is unchanged again.
TEST_F(ContourBuild, RollingBackTakesBackTheCutsAndGapClosings)
{
    line({{0, 0}, {20, 0}});
    line({{20, 0}, {20, 10}});
    line({{20, 10}, {0, 10}});
    line({{0, 10}, {0, 0.05f}});
    line({{10, -5}, {10, 15}});
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kv-contourbuild-test";
    std::filesystem::create_directories(folder);
    const std::string before = bytes(*map, (folder / "before.a").string());
    map->saved = 1;
    build->mark();
    // Near the bottom, so that the trace starts there and ends at the gap.
    ASSERT_TRUE(build->trace(5, 1));
    ASSERT_TRUE(build->close(true));
    EXPECT_TRUE(build->changedlines());
    EXPECT_EQ(map->saved, 0);
    build->rollback();
    EXPECT_FALSE(build->changedlines());
    EXPECT_TRUE(build->entries().empty());
    EXPECT_EQ(map->saved, 1);
    EXPECT_EQ(map->linecount(), 5);
    EXPECT_EQ(bytes(*map, (folder / "after.a").string()), before);
    std::filesystem::remove_all(folder);
}

// A boundary along y = 0 that a wavy line crosses, and a line rising from a
// point of it. The crossings' arithmetic comes out a few 1e-17 off the axis,
// which a float keeps near zero: taken as they come, they cut the rising line
// into a part of no length at its foot.
TEST_F(ContourBuild, ACrossingARoundingErrorOffAJunctionCutsNoLineIntoAPartOfNoLength)
{
    const float left = -0x1.81p+12f, right = -0x1.6f82e2p+12f, joint = -0x1.7483d8p+12f, top = 0x1.eep+7f;
    line({{left, 0}, {right, 0}});
    line({{left, 0},
          {-0x1.7df51ep+12f, 0x1.5c28f6p-2f},
          {-0x1.7aa852p+12f, -0x1.f0a3d8p+0f},
          {-0x1.77cf34p+12f, -0x1.6b851ep-1f},
          {joint, 0}});
    line({{joint, 0},
          {-0x1.748bd8p+12f, 0x1.b2e148p+5f},
          {-0x1.749faep+12f, 0x1.828f5cp+6f},
          {-0x1.748c28p+12f, 0x1.21570ap+7f},
          {-0x1.749f5cp+12f, 0x1.92ae14p+7f},
          {joint, top}});
    line({{joint, top}, {left, top}, {left, 0}});
    int32_t lines = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        build->resetchanged();
        ASSERT_TRUE(build->trace(-6100, 100));
        EXPECT_TRUE(build->close(true));
        build->clear();
        // The first trace cuts at the crossings; the next find nothing to cut.
        EXPECT_EQ(build->changedlines(), round == 0);
        if (round == 0)
            lines = map->linecount();
        EXPECT_EQ(map->linecount(), lines);
        for (int type = 0; type < tafile::linetypes; ++type)
            for (const tline *l = map->lines(uint8_t(type)).head; l; l = l->next)
                EXPECT_GT(l->length(), 1)
                    << l->pointcount() << " points from " << l->pointat(l->firstpoint).x;
    }
}

// The junction cuts take a line's nearest point only for points inside its box;
// on random lines, near zero as well as far out, that answers as the walk along
// the whole line does for every point it finds on the line.
TEST_F(ContourBuild, TheOnLineTestInsideTheBoxAgreesWithTheWalkAlongTheWholeLine)
{
    std::mt19937 random(7);
    int onthe = 0;
    for (int k = 0; k < 400; ++k) {
        const float scale = k % 2 ? 1e-3f : 3000.0f;
        std::uniform_real_distribution<float> coordinate(-scale, scale);
        tpoints pts;
        const int n = 2 + k % 7;
        for (int i = 0; i < n; ++i)
            // Some vertices on the axes, where a float holds the smallest errors.
            pts.push_back({i % 3 == 1 ? 0.0f : coordinate(random), i % 4 == 2 ? 0.0f : coordinate(random)});
        const tline *l = line(pts);
        tpoints probes;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            probes.push_back(pts[i]);
            probes.push_back({std::nextafter(pts[i].x, 1e30f), pts[i].y});
            probes.push_back({pts[i].x, std::nextafter(pts[i].y, -1e30f)});
            if (i + 1 < pts.size()) {
                probes.push_back({(pts[i].x + pts[i + 1].x) / 2, (pts[i].y + pts[i + 1].y) / 2});
                double x = 0, y = 0;
                const tfloatpoint a{coordinate(random), coordinate(random)},
                    b{coordinate(random), coordinate(random)};
                if (segmentcross(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, a.x, a.y, b.x, b.y, x, y))
                    probes.push_back({float(x), float(y)});
            }
            probes.push_back({coordinate(random), coordinate(random)});
        }
        for (const tfloatpoint p : probes) {
            const tnearest boxed = l->nearestwithin(p.x, p.y, 0), whole = l->nearestpoint(p.x, p.y);
            ASSERT_EQ(boxed.distance == 0, whole.distance == 0) << k << ": " << p.x << " " << p.y;
            if (whole.distance != 0)
                continue;
            ++onthe;
            EXPECT_EQ(boxed.x, whole.x);
            EXPECT_EQ(boxed.y, whole.y);
            EXPECT_EQ(boxed.segment, whole.segment);
        }
    }
    // The vertices at least, and some crossings and midpoints.
    EXPECT_GT(onthe, 1600);
}
} // namespace
