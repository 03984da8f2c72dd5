/*
 * Checks the common area of two map outlines and the pieces it consists of, with Clipper paths as
 * the integer form in between. Plain coordinate lists are turned either into contours, each on one
 * closed line in a shared point store, or into closed point buffers. The same shapes then go
 * through the area functions and the one that returns pieces, and the piece areas are added up
 * with their sign, so that the two ways of computing can be held against one number.
 */
#include "mapdoc/edit/overlap.h"

#include "foundation/objects.h"
#include "foundation/pointbuf.h"
#include "foundation/pointstore.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

using pts = std::vector<tfloatpoint>;

pts rect(float x0, float y0, float x1, float y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

pts reversed(pts p)
{
    return pts(p.rbegin(), p.rend());
}

// Contours whose ring is one closed line each; the contours go before the lines.
struct tshapes {
    tpointstore store;
    std::vector<std::unique_ptr<tline>> lines;
    std::vector<std::unique_ptr<tcontour>> contours;

    // Adds the points in one unbroken run, because the line names them by first and last index,
    // and repeats the first point to close the ring. The list must not be empty. The returned
    // reference stays good as shapes are added, since the vector moves pointers and not contours.
    tcontour &contour(const pts &points)
    {
        auto line = std::make_unique<tline>(&store, 1);
        line->firstpoint = store.add(points[0].x, points[0].y);
        for (std::size_t i = 1; i < points.size(); ++i)
            store.add(points[i].x, points[i].y);
        line->lastpoint = store.add(points[0].x, points[0].y);
        line->calcbounds();
        auto c = std::make_unique<tcontour>();
        c->appendlink(line.get(), true);
        lines.push_back(std::move(line));
        contours.push_back(std::move(c));
        return *contours.back();
    }
};

// Points go into slots 1 to n; slot 0 and slot n + 1 are left to closering, which therefore comes
// after the loop. calcarea is last so that area and ccw are ready to read.
std::unique_ptr<tpointbuf> ring(const pts &points)
{
    auto b = std::make_unique<tpointbuf>(int32_t(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        b->x()[i + 1] = points[i].x;
        b->y()[i + 1] = points[i].y;
    }
    b->closering();
    b->calcarea();
    return b;
}

std::unique_ptr<tcollection> rings(std::initializer_list<pts> list)
{
    auto c = std::make_unique<tcollection>(2, 2);
    for (const pts &p : list)
        c->insert(ring(p).release());
    return c;
}

// Adds counter-clockwise rings and subtracts clockwise ones, so a cut-out lowers the sum: an outer
// ring of 5000 with a hole of 100 gives 4900.
double piecesarea(const tcollection &pieces)
{
    double sum = 0;
    for (int32_t i = 0; i < pieces.count(); ++i) {
        auto *p = pieces.at<tpointbuf>(i);
        p->calcarea();
        sum += p->ccw() ? p->area() : -p->area();
    }
    return sum;
}

struct tpaircase {
    const char *what;
    pts a, b;
    double expected;
};

TEST(Overlap, PairsOfOutlinesGiveTheirCommonArea)
{
    // The triangle's long side x + y = 200 passes through (100, 100), so the whole square lies
    // under it. In the last case both boxes hold 60..100 each way, yet one shape stays below x + y
    // = 100 and the other above x + y = 160.
    const std::vector<tpaircase> cases = {
        {"identical squares", rect(0, 0, 100, 100), rect(0, 0, 100, 100), 10000},
        {"shared edge", rect(0, 0, 100, 100), rect(100, 0, 200, 100), 0},
        {"shared corner", rect(0, 0, 100, 100), rect(100, 100, 200, 200), 0},
        {"half", rect(0, 0, 100, 100), rect(50, 0, 150, 100), 5000},
        {"half, second clockwise", rect(0, 0, 100, 100), reversed(rect(50, 0, 150, 100)), 5000},
        {"both clockwise", reversed(rect(0, 0, 100, 100)), reversed(rect(50, 50, 150, 150)), 2500},
        {"contained", rect(0, 0, 100, 100), rect(10, 10, 20, 20), 100},
        {"triangle over square", rect(0, 0, 100, 100), pts{{0, 0}, {200, 0}, {0, 200}}, 10000},
        {"apart", rect(0, 0, 100, 100), rect(300, 300, 400, 400), 0},
        {"boxes meet, shapes apart", pts{{0, 0}, {100, 0}, {0, 100}}, pts{{100, 100}, {60, 100}, {100, 60}},
         0},
    };
    for (const tpaircase &c : cases) {
        SCOPED_TRACE(c.what);
        tshapes s;
        tcontour &a = s.contour(c.a);
        tcontour &b = s.contour(c.b);
        EXPECT_NEAR(contouroverlaparea(a, b), c.expected, 1e-6);
        EXPECT_NEAR(contouroverlaparea(b, a), c.expected, 1e-6);
        EXPECT_NEAR(contouroverlapareamin(a, b, 0), c.expected, 1e-6);

        std::unique_ptr<tcollection> pieces;
        // For two different contours the return value is 0 and the result is in the pieces, which
        // may be null when nothing is shared.
        EXPECT_EQ(contourintersection(a, b, pieces, 4, 0), 0);
        const double got = pieces ? piecesarea(*pieces) : 0;
        EXPECT_NEAR(got, c.expected, 1e-3);
        if (c.expected == 0 && pieces) {
            EXPECT_EQ(pieces->count(), 0);
        }
    }
}

TEST(Overlap, ContourWithItselfGivesItsStoredArea)
{
    tshapes s;
    tcontour &a = s.contour(rect(0, 0, 100, 100));
    // Not the ring's area: clipping would give 10000.
    a.area = 1234;
    EXPECT_EQ(contouroverlaparea(a, a), 1234);
    EXPECT_EQ(contouroverlapareamin(a, a, 0), 1234);
    // Starts out as a real collection, so the null afterwards shows that the call itself let go of
    // it.
    auto pieces = std::make_unique<tcollection>(1, 1);
    EXPECT_EQ(contourintersection(a, a, pieces, 4, 0), 1234);
    EXPECT_EQ(pieces, nullptr);
}

TEST(Overlap, ContoursWithoutAreaOrBoundaryGiveZero)
{
    tshapes s;
    tcontour &square = s.contour(rect(0, 0, 100, 100));
    // A ring that does not close has no area.
    tpointstore &store = s.store;
    auto open = std::make_unique<tline>(&store, 1);
    open->firstpoint = store.add(0, 0);
    store.add(100, 0);
    store.add(100, 100);
    open->lastpoint = store.add(0, 100);
    open->calcbounds();
    tcontour &gap = *s.contours.emplace_back(std::make_unique<tcontour>());
    gap.appendlink(open.get(), true);
    s.lines.push_back(std::move(open));
    tcontour &empty = *s.contours.emplace_back(std::make_unique<tcontour>());

    EXPECT_EQ(contouroverlaparea(square, gap), 0);
    EXPECT_EQ(gap.area, 0);
    EXPECT_EQ(contouroverlapareamin(square, empty, 0), 0);
    EXPECT_EQ(contouroverlapareamin(empty, square, 0), 0);
    std::unique_ptr<tcollection> pieces;
    EXPECT_EQ(contourintersection(square, empty, pieces, 4, 0), 0);
    EXPECT_EQ(pieces, nullptr);
}

TEST(Overlap, CutOutsCountOnlyWhereTheyAreAsked)
{
    struct tcase {
        const char *what;
        pts cutout;
        // The first cut-out, 40..60 both ways, reaches b only from x = 50 on, so it takes 10 * 20
        // = 200 off the 5000. The one at 70..80 lies wholly inside b and takes 100, whichever way
        // it is drawn.
        double withcutouts;
    };
    // a: 0..100 square; b covers its right half (5000).
    const std::vector<tcase> cases = {
        {"cut-out across b's edge", rect(40, 40, 60, 60), 4800},
        {"cut-out inside b", rect(70, 40, 80, 50), 4900},
        {"cut-out inside b, clockwise", reversed(rect(70, 40, 80, 50)), 4900},
        {"cut-out outside b", rect(10, 10, 20, 20), 5000},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        tshapes s;
        tcontour &a = s.contour(rect(0, 0, 100, 100));
        tcontour &hole = s.contour(c.cutout);
        a.cutouts.push_back(&hole);
        tcontour &b = s.contour(rect(50, 0, 150, 100));

        // The plain area ignores cut-outs; the variant with a minimum takes them off, also when
        // the contour that has them comes second.
        EXPECT_NEAR(contouroverlaparea(a, b), 5000, 1e-6);
        EXPECT_NEAR(contouroverlapareamin(a, b, 0), c.withcutouts, 1e-6);
        EXPECT_NEAR(contouroverlapareamin(b, a, 0), c.withcutouts, 1e-6);
        std::unique_ptr<tcollection> pieces;
        contourintersection(a, b, pieces, 4, 0);
        ASSERT_NE(pieces, nullptr);
        EXPECT_NEAR(piecesarea(*pieces), c.withcutouts, 1e-3);
    }
}

// A strip 0..100 x 0..10 under a comb with two legs: pieces of 200 and 300.
const pts strip = rect(0, 0, 100, 10);
// The legs cover x 0..20 and 70..100 and cross the strip's full height of 10, giving 20 * 10 and
// 30 * 10. Between them the comb ends at y = 15, above the strip.
const pts comb = {{0, 20}, {0, -5}, {20, -5}, {20, 15}, {70, 15}, {70, -5}, {100, -5}, {100, 20}};

TEST(Overlap, OnlyPiecesLargerThanTheMinimumCount)
{
    struct tcase {
        double minimum;
        double expected;
        int32_t pieces;
    };
    // The minimum is held against each piece and not against their sum: with 200 the smaller piece
    // drops out and 300 remains, although the two make 500.
    const std::vector<tcase> cases = {
        {0, 500, 2},     {199.9, 500, 2}, {200, 300, 1}, // a piece of exactly the minimum is left out
        {299.9, 300, 1}, {300, 0, 0},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.minimum);
        auto a = rings({strip});
        auto b = rings({comb});
        EXPECT_NEAR(polygonsoverlapareamin(*a, *b, c.minimum), c.expected, 1e-6);

        tshapes s;
        tcontour &ca = s.contour(strip);
        tcontour &cb = s.contour(comb);
        EXPECT_NEAR(contouroverlapareamin(ca, cb, c.minimum), c.expected, 1e-6);
        std::unique_ptr<tcollection> pieces;
        contourintersection(ca, cb, pieces, 4, c.minimum);
        // The collection is there even when no piece passes, as with a minimum of 300; it is just
        // empty.
        ASSERT_NE(pieces, nullptr);
        EXPECT_EQ(pieces->count(), c.pieces);
        EXPECT_NEAR(piecesarea(*pieces), c.expected, 1e-3);
    }
}

TEST(Overlap, PreparedRingsKeepTheirCutOuts)
{
    // The cut-out is given counter-clockwise like its outer ring: it must
    // still be taken away.
    auto a = rings({rect(0, 0, 100, 100), rect(20, 20, 40, 40)});
    auto b = rings({rect(0, 0, 50, 100)});
    // The cut-out lies wholly in the left half that b covers, so all of its 20 * 20 comes off.
    EXPECT_NEAR(polygonsoverlapareamin(*a, *b, 0), 5000 - 400, 1e-6);
}

TEST(Overlap, PathsAreScaledRoundedAndOriented)
{
    // With three decimals the factor is 1000: 0.4 rounds to 0, -0.6 to -1 and 1234.4 to 1234. Four
    // decimals turn the same 0.0004 into 4.
    auto r = ring({{0.0004f, -0.0006f}, {1.2344f, 0}, {1.2344f, 2.5f}});
    ASSERT_TRUE(r->ccw());
    const ClipperLib::Path p3 = ringtopath(*r, 3);
    ASSERT_EQ(p3.size(), 3u);
    EXPECT_EQ(p3[0].X, 0);
    EXPECT_EQ(p3[0].Y, -1);
    EXPECT_EQ(p3[1].X, 1234);
    EXPECT_EQ(p3[2].Y, 2500);
    EXPECT_EQ(ringtopath(*r, 4)[0].X, 4);

    auto cw = ring({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    ASSERT_FALSE(cw->ccw());
    const ClipperLib::Path p = ringtopath(*cw, 3);
    EXPECT_TRUE(ClipperLib::Orientation(p));
    EXPECT_EQ(ClipperLib::Area(p), 100e6);

    // Both rings are given counter-clockwise; the second is a cut-out and has to come out turned
    // against the first.
    auto both = rings({rect(0, 0, 10, 10), rect(2, 2, 4, 4)});
    const ClipperLib::Paths paths = ringstopaths(*both, 3);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_TRUE(ClipperLib::Orientation(paths[0]));
    EXPECT_FALSE(ClipperLib::Orientation(paths[1]));
}

// 1e30 times 10000 fits no 64-bit integer, and converting such a value, a NaN or an infinity to an
// integer is undefined in C++, so the refusal has to come before the conversion.
TEST(Overlap, CoordinatesBeyondClipperRangeRaise)
{
    for (float bad :
         {1e30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        auto r = ring({{0, 0}, {bad, 0}, {0, 10}});
        EXPECT_THROW(ringtopath(*r, 4), ClipperLib::clipperException);
    }
}

TEST(Overlap, PiecesAreClosedRingsInMapUnits)
{
    tshapes s;
    tcontour &a = s.contour(rect(0, 0, 100, 100));
    // The common part is x from 50.25 to 100 and y from 0 to 90. A float holds 50.25 exactly, so
    // the corners can be compared for equality.
    tcontour &b = s.contour(reversed(rect(50.25f, -10, 150, 90)));
    std::unique_ptr<tcollection> pieces;
    contourintersection(a, b, pieces, 4, 0);
    ASSERT_NE(pieces, nullptr);
    ASSERT_EQ(pieces->count(), 1);
    tpointbuf &p = *pieces->at<tpointbuf>(0);
    const int32_t n = p.count();
    ASSERT_EQ(n, 4);
    EXPECT_EQ(p.x()[0], p.x()[n]);
    EXPECT_EQ(p.y()[0], p.y()[n]);
    EXPECT_EQ(p.x()[n + 1], p.x()[1]);
    EXPECT_EQ(p.y()[n + 1], p.y()[1]);
    for (int32_t i = 1; i <= n; ++i) {
        EXPECT_TRUE(p.x()[i] == 50.25f || p.x()[i] == 100) << p.x()[i];
        EXPECT_TRUE(p.y()[i] == 0 || p.y()[i] == 90) << p.y()[i];
    }
    EXPECT_TRUE(p.ccw());
    EXPECT_NEAR(p.area(), 49.75 * 90, 1e-3);
}

// A toothed edge rising from y = 0 to 20000: points every 0.5 m, teeth of
// 2 m sideways so that simplification keeps them all, y rising throughout.
tfloatpoint edge(int32_t i, int32_t n, float shift)
{
    // The edge reaches y = 20000 at i = n - 1. A sine arc bows it sideways by up to 1000, and odd
    // points sit 2 further right, so two edges of the same n differ by their shift alone.
    const double y = 20000.0 * i / (n - 1);
    return {float(shift + 1000 * std::sin(std::numbers::pi * y / 20000) + (i % 2 ? 2 : 0)), float(y)};
}

TEST(Overlap, APieceLongerThanABufferIsThinnedNotLost)
{
    // Two contours within a buffer's limit whose common piece, the band
    // between their toothed edges, has more points than a buffer holds.
    constexpr int32_t n = 32500;
    pts left{{-3000, 0}};
    for (int32_t i = 0; i < n; ++i)
        left.push_back(edge(i, n, 50));
    left.push_back({-3000, 20000});
    pts right;
    for (int32_t i = n - 1; i >= 0; --i)
        right.push_back(edge(i + 1, n, -50));
    right.push_back({3000, 0});
    right.push_back({3000, 20000});

    tshapes s;
    tcontour &a = s.contour(left);
    tcontour &b = s.contour(right);
    std::unique_ptr<tcollection> pieces;
    contourintersection(a, b, pieces, 4, 0);
    ASSERT_NE(pieces, nullptr);
    ASSERT_EQ(pieces->count(), 1);
    tpointbuf &p = *pieces->at<tpointbuf>(0);
    EXPECT_EQ(p.count(), tpointbuf::maxpoints);
    EXPECT_EQ(p.x()[p.count() + 1], p.x()[1]);
    EXPECT_EQ(p.x()[0], p.x()[p.count()]);
    p.calcarea();
    // The band is 100 wide and 20000 high; thinning may cost up to one percent of that area.
    EXPECT_NEAR(p.area(), 100 * 20000, 0.01 * 100 * 20000);
}

} // namespace
