/*
 * Tests point rings held in tpointbuf and the operations on them: simplifying, area and direction,
 * touching, crossing, drawing, and also clipping a line to a rectangle. Points occupy elements 1
 * to count; element 0 repeats the last point and element count + 1 the first, so segments from i -
 * 1 to i cover the closed ring without a special case. The helpers ring and rings build such
 * buffers with the wrap-around set. Tables of small cases give the expected results, buffers of
 * 64000 points test the scale, and plain pairwise loops act as a reference for random rings.
 */
#include "foundation/pointbuf.h"

#include "foundation/dates.h"
#include "foundation/realcanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using tpts = std::vector<std::pair<float, float>>;

// Points go into elements 1 to n, leaving 0 and n + 1 for closering. The third values number the
// points from 1, so it can be told later which of them survived.
std::unique_ptr<tpointbuf> ring(const tpts &pts, bool withthird = false)
{
    auto b = std::make_unique<tpointbuf>(int32_t(pts.size()), withthird);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        b->x()[i + 1] = pts[i].first;
        b->y()[i + 1] = pts[i].second;
        if (withthird)
            b->third()[i + 1] = float(i + 1);
    }
    b->setcount(int32_t(pts.size()));
    b->closering();
    return b;
}

tpts pointsof(const tpointbuf &b)
{
    tpts out;
    for (int32_t i = 1; i <= b.count(); ++i)
        out.push_back({b.x()[i], b.y()[i]});
    return out;
}

tpts square(float x0, float y0, float side)
{
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

// Element 0 repeats the last point and element count + 1 the first.
void expectwrapped(const tpointbuf &b)
{
    ASSERT_GT(b.count(), 0);
    EXPECT_EQ(b.x()[0], b.x()[b.count()]);
    EXPECT_EQ(b.y()[0], b.y()[b.count()]);
    EXPECT_EQ(b.x()[b.count() + 1], b.x()[1]);
    EXPECT_EQ(b.y()[b.count() + 1], b.y()[1]);
}

std::unique_ptr<tcollection> rings(std::initializer_list<tpts> list)
{
    auto c = std::make_unique<tcollection>(4, 4);
    // The collection deletes its items, so release gives each ring up to it.
    for (const tpts &p : list)
        c->insert(ring(p).release());
    return c;
}

// Records the world coordinates of every line.
class tworldlines : public trealcanvas
{
  public:
    tworldlines() : trealcanvas(nullptr, tdevicerect{0, 0, 100, 100}, floatrect(0, 0, 100, 100)) {}
    void line(double x1, double y1, double x2, double y2) override { lines.push_back({x1, y1, x2, y2}); }
    void setcolor(tcolor c) override { colour = c; }
    std::vector<std::vector<double>> lines;
    tcolor colour = -1;
};

} // namespace

TEST(PointBuf, CapacityIsCappedAndCountStartsFull)
{
    tpointbuf big(100000);
    EXPECT_EQ(big.capacity(), 64000);
    EXPECT_EQ(big.count(), 64000);
    EXPECT_FALSE(big.hasthird());
    EXPECT_EQ(big.third(), nullptr);
    big.x()[64001] = 1; // the wrap-around element after the last point exists

    tpointbuf small(5, true);
    EXPECT_EQ(small.capacity(), 5);
    EXPECT_TRUE(small.hasthird());
    EXPECT_THROW(small.setcount(6), tgeneralerror);
    EXPECT_THROW(small.setcount(-1), tgeneralerror);
    small.setcount(0);
    EXPECT_EQ(small.count(), 0);

    tpointbuf none(-3);
    EXPECT_EQ(none.capacity(), 0);
    EXPECT_EQ(none.count(), 0);
}

TEST(PointBufSimplify, Cases)
{
    struct row {
        const char *what;
        tpts in;
        float tolerance;
        tpts out;
    };
    const float r = 10;
    auto onc = [r](double deg) {
        return std::pair{float(r * std::cos(deg * std::numbers::pi / 180)),
                         float(r * std::sin(deg * std::numbers::pi / 180))};
    };
    // With tolerance 100 the circle is split by length alone. From 0 to 300 degrees the path far
    // exceeds 1.5 chords, so it splits at 170. The path 0, 50, 100, 170 is 28.4 long against a
    // chord of 19.9, under 1.5 times, so its middle points go, and 250 goes likewise.
    const tpts circle = {onc(0), onc(50), onc(100), onc(170), onc(250), onc(300), onc(0)};
    // In the zig-zag row the path is about 8.9 long against a chord of 4, so even a tolerance of
    // 1e6 removes nothing. In the split row (5, 5) and then (10, 0) are kept as farthest points,
    // and what lies between (10, 0) and (14, 0) strays only 0.001 and goes.
    const row rows[] = {
        {"three points and a closing repeat are left alone",
         {{0, 0}, {1, 0}, {2, 0}, {0, 0}},
         100,
         {{0, 0}, {1, 0}, {2, 0}, {0, 0}}},
        {"five collinear points", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, 0.1f, {{0, 0}, {4, 0}}},
        {"a bend beyond the tolerance stays",
         {{0, 0}, {1, 0}, {2, 0.5f}, {3, 0}, {4, 0}},
         0.1f,
         {{0, 0}, {1, 0}, {2, 0.5f}, {3, 0}, {4, 0}}},
        {"a zig-zag longer than 1.5 chords is never flat",
         {{0, 0}, {1, 2}, {2, 0}, {3, 2}, {4, 0}},
         1e6f,
         {{0, 0}, {1, 2}, {2, 0}, {3, 2}, {4, 0}}},
        {"split at the farthest point, then the flat half goes",
         {{0, 0}, {5, 5}, {10, 0}, {11, 0.001f}, {12, 0}, {13, 0.001f}, {14, 0}},
         0.1f,
         {{0, 0}, {5, 5}, {10, 0}, {14, 0}}},
        {"a repeated point between equal ends",
         {{0, 0}, {3, 0}, {3, 0}, {3, 0}, {3, 3}},
         0.1f,
         {{0, 0}, {3, 0}, {3, 3}}},
        {"closing point of a circle stays out of the stretch",
         circle,
         100,
         {onc(0), onc(170), onc(300), onc(0)}},
        {"small tolerance keeps the circle", circle, 0.1f, circle},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.what);
        auto b = ring(c.in);
        b->simplify(c.tolerance);
        EXPECT_EQ(pointsof(*b), c.out);
        expectwrapped(*b);
    }
}

TEST(PointBufSimplify, CompactionKeepsThirdValuesAndPointsAtAnyX)
{
    // x = 1e-10 is a real coordinate here and must survive.
    auto b = ring({{0, 0}, {1e-10f, 5}, {2, 0}, {3, 0}, {4, 0}, {4, 4}}, true);
    b->simplify(0.1f);
    EXPECT_EQ(pointsof(*b), (tpts{{0, 0}, {1e-10f, 5}, {2, 0}, {4, 0}, {4, 4}}));
    const std::vector<float> third(b->third() + 1, b->third() + 1 + b->count());
    // Point 4, at (3, 0), is the only one dropped, and its third value goes with it.
    EXPECT_EQ(third, (std::vector<float>{1, 2, 3, 5, 6}));
    EXPECT_EQ(b->third()[0], 6);
    EXPECT_EQ(b->third()[b->count() + 1], 1);
}

TEST(PointBufSimplify, FullBuffers)
{
    // A circle of 64000 points keeps the points whose chords would stray more
    // than the tolerance: one in 125 here.
    tpts circle;
    for (int i = 0; i < 64000; ++i) {
        const double a = 2 * std::numbers::pi * i / 64000;
        circle.push_back({float(1000 * std::cos(a)), float(1000 * std::sin(a))});
    }
    auto b = ring(circle);
    b->simplify(0.05f);
    // A chord over 125 steps strays about 0.019 from the circle and one over 250 steps about
    // 0.075. The tolerance 0.05 lies between, and 64000 / 125 = 512 points are left.
    EXPECT_GT(b->count(), 300);
    EXPECT_LT(b->count(), 600);
    for (const auto &[x, y] : pointsof(*b))
        ASSERT_NEAR(std::hypot(x, y), 1000, 0.01);
    expectwrapped(*b);

    // A zig-zag of growing amplitude splits next to its end every time: the
    // splits go thousands deep and nothing is removed.
    tpts zigzag;
    for (int i = 10; i < 2010; ++i)
        zigzag.push_back({float(i), float(i % 2 ? i * i : -i * i)});
    auto z = ring(zigzag);
    // Below i = 1000 the heights i * i stay under the tolerance of 1e6, so there it is the path
    // length against the chord that keeps the points.
    z->simplify(1e6f);
    EXPECT_EQ(z->count(), 2000);
}

TEST(PointBuf, AreaAndOrientation)
{
    struct row {
        const char *what;
        tpts pts;
        double area;
        bool ccw;
    };
    // The area carries no sign; the direction is in the result of calcarea and in ccw, false for
    // collinear points. Near 8600000 the coordinates are exact as floats, but their products are
    // not, so the area of 10000 would be lost in float products.
    const row rows[] = {
        {"unit square counter-clockwise", square(0, 0, 1), 1, true},
        {"unit square clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1, false},
        {"far from the origin", square(8600000, 4500000, 100), 10000, true},
        {"triangle", {{0, 0}, {4, 0}, {0, 3}}, 6, true},
        {"collinear", {{0, 0}, {1, 1}, {2, 2}}, 0, false},
        {"with a closing repeat", {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}, 4, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        auto b = ring(r.pts);
        EXPECT_EQ(b->calcarea(), r.ccw);
        EXPECT_EQ(b->ccw(), r.ccw);
        EXPECT_DOUBLE_EQ(b->area(), r.area);
    }
}

TEST(PointBuf, TouchAndCross)
{
    struct row {
        const char *what;
        tpts a, b;
        bool touches; // a.touches(b)
        bool cross;   // ringscross of {a, b}
    };
    // touches is not symmetric: apart from crossings, it measures the other ring's points against
    // this ring's edges. The triangle's vertex at (10, 5) lies on the square's edge, so the square
    // touches the triangle, but no corner of the square is near the triangle. Points closer than
    // 0.01 count as touching: 10.005 is 0.005 from the edge at 10, and 10.02 is 0.02 away.
    const row rows[] = {
        {"share a vertex", square(0, 0, 10), square(10, 10, 5), true, false},
        {"vertex on the other's edge", {{10, 5}, {15, 0}, {15, 10}}, square(0, 0, 10), false, false},
        {"the same, seen from the edge", square(0, 0, 10), {{10, 5}, {15, 0}, {15, 10}}, true, false},
        {"gap below 0.01", square(0, 0, 10), square(10.005f, 2, 3), true, false},
        {"gap of 0.02", square(0, 0, 10), square(10.02f, 2, 3), false, false},
        {"edges cross", square(0, 0, 10), square(5, 5, 10), true, true},
        {"cut-out inside", square(0, 0, 10), square(2, 2, 3), false, false},
        {"far apart", square(0, 0, 1), square(100, 100, 1), false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        auto a = ring(r.a), b = ring(r.b);
        EXPECT_EQ(a->touches(*b), r.touches);
        tringcrossing x;
        EXPECT_EQ(ringscross(*rings({r.a, r.b}), x), r.cross);
    }
}

TEST(PointBuf, SelfCrossingRing)
{
    tringcrossing x;
    ASSERT_TRUE(ringscross(*rings({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}), x));
    EXPECT_FLOAT_EQ(x.point.x, 5);
    EXPECT_FLOAT_EQ(x.point.y, 5);

    // A spike folding back along an edge, and a vertex on an edge, do not cross.
    EXPECT_FALSE(ringscross(*rings({{{0, 0}, {10, 0}, {5, 0}, {5, 5}}}), x));
}

TEST(PointBuf, FirstCrossingInRingOrder)
{
    // The strip crosses the square's bottom and top edges with both of its
    // long sides; the first in order is the square's bottom edge (its second
    // segment) against the strip's closing segment.
    tringcrossing x;
    ASSERT_TRUE(ringscross(*rings({square(0, 0, 10), {{5, -5}, {6, -5}, {6, 15}, {5, 15}}}), x));
    EXPECT_FLOAT_EQ(x.point.x, 5);
    EXPECT_FLOAT_EQ(x.point.y, 0);
    EXPECT_EQ(std::pair(x.a1.x, x.a1.y), std::pair(0.f, 0.f));
    EXPECT_EQ(std::pair(x.a2.x, x.a2.y), std::pair(10.f, 0.f));
    // Segment 1 starts at element 0, the repeated last point, so the strip's closing segment runs
    // from (5, 15) to (5, -5).
    EXPECT_EQ(std::pair(x.b1.x, x.b1.y), std::pair(5.f, 15.f));
    EXPECT_EQ(std::pair(x.b2.x, x.b2.y), std::pair(5.f, -5.f));
}

TEST(PointBuf, CrossingTestsScaleToFullBuffers)
{
    // A full buffer and a ring inside it: nothing crosses or touches. Pairwise
    // comparison would take a billion steps.
    auto circle = [](int n, double r) {
        tpts p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * std::numbers::pi * i / n;
            p.push_back({float(r * std::cos(a)), float(r * std::sin(a))});
        }
        return p;
    };
    auto c = rings({circle(64000, 1000), circle(16000, 900)});
    tpointbuf &outer = *c->at<tpointbuf>(0), &inner = *c->at<tpointbuf>(1);
    tringcrossing x;
    EXPECT_FALSE(ringscross(*c, x));
    EXPECT_FALSE(outer.touches(inner));

    // One inner point at the top pushed out through the outer ring.
    ASSERT_NEAR(inner.x()[4001], 0, 1e-3);
    // Element 4001 is a quarter turn along the 16000 points, so it sits at about (0, 900), and
    // moving it up to 1100 takes it through the outer ring at y = 1000.
    inner.y()[4001] = 1100;
    ASSERT_TRUE(ringscross(*c, x));
    EXPECT_NEAR(x.point.x, 0, 1);
    EXPECT_NEAR(x.point.y, 1000, 0.01);
    EXPECT_NEAR(x.a1.y, 1000, 0.01) << "the outer ring comes first";
    EXPECT_EQ(std::max(x.b1.y, x.b2.y), 1100) << "the inner segment that reaches out";
}

namespace
{

// The tests as plain loops over all pairs, in the order the search is defined.
bool crossinside(const float *x, const float *y, int32_t i, const float *ox, const float *oy, int32_t j,
                 int32_t jfrom, tfloatpoint &at)
{
    double t = 0, u = 0;
    // t and u are the positions of the meeting point along the two segments, 0 at the start and 1
    // at the end. Only positions between 0.001 and 0.999 count, so neighbouring segments that
    // share a point and vertices on an edge are no crossing.
    return intersectlines(at.x, at.y, t, x[i - 1], y[i - 1], x[i], y[i], ox[jfrom], oy[jfrom], ox[j], oy[j],
                          u) &&
           t > 0.001 && t < 0.999 && u > 0.001 && u < 0.999;
}

double distancetosegment(double px, double py, double x1, double y1, double x2, double y2)
{
    const double l = (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
    // t is the foot of the perpendicular as a fraction of the segment, held to its ends below. For
    // (5, 3) and the segment (0, 0) to (10, 0), l is 100, t is 0.5 and the distance is 3. A
    // segment of almost no length counts as its start point, which avoids dividing by zero.
    const double t = l < 1e-10 ? 0 : ((px - x1) * (x2 - x1) + (py - y1) * (y2 - y1)) / l;
    const double fx = t <= 0 ? x1 : t >= 1 ? x2 : x1 + t * (x2 - x1);
    const double fy = t <= 0 ? y1 : t >= 1 ? y2 : y1 + t * (y2 - y1);
    return std::hypot(px - fx, py - fy);
}

bool referencetouches(const tpointbuf &a, const tpointbuf &b)
{
    const float *x = a.x(), *y = a.y(), *ox = b.x(), *oy = b.y();
    tfloatpoint at;
    for (int32_t i = 1; i <= a.count(); ++i) {
        if (distancetosegment(ox[0], oy[0], x[i - 1], y[i - 1], x[i], y[i]) < 0.01)
            return true;
        for (int32_t j = 1; j <= b.count(); ++j)
            if (distancetosegment(ox[j], oy[j], x[i - 1], y[i - 1], x[i], y[i]) < 0.01 ||
                crossinside(x, y, i, ox, oy, j, j - 1, at))
                return true;
    }
    return false;
}

bool referencecross(const tcollection &c, tringcrossing &out)
{
    for (int32_t k = 0; k < c.count(); ++k) {
        const tpointbuf &r = *c.at<tpointbuf>(k);
        const float *x = r.x(), *y = r.y();
        for (int32_t i = 1; i <= r.count(); ++i) {
            auto found = [&](const tpointbuf &o, int32_t j, tfloatpoint at) {
                out.point = at;
                out.a1.init(x[i - 1], y[i - 1]);
                out.a2.init(x[i], y[i]);
                out.b1.init(o.x()[j - 1], o.y()[j - 1]);
                out.b2.init(o.x()[j], o.y()[j]);
                return true;
            };
            tfloatpoint at;
            // Starting past i, and past k below, visits each pair once. The order is by ring, then
            // by segment, with later segments of the same ring before later rings.
            for (int32_t j = i + 1; j <= r.count(); ++j)
                if (crossinside(x, y, i, x, y, j, j - 1, at))
                    return found(r, j, at);
            for (int32_t m = k + 1; m < c.count(); ++m) {
                const tpointbuf &o = *c.at<tpointbuf>(m);
                for (int32_t j = 1; j <= o.count(); ++j)
                    if (crossinside(x, y, i, o.x(), o.y(), j, j - 1, at))
                        return found(o, j, at);
            }
        }
    }
    return false;
}

bool samepoint(const tfloatpoint &a, const tfloatpoint &b)
{
    // Compares exactly, so ringscross must find the same pair of segments and compute the same
    // point, not just a near one.
    return a.x == b.x && a.y == b.y;
}

} // namespace

TEST(PointBuf, TouchAndCrossAgreeWithThePairwiseSearch)
{
    // Small rings on a coarse grid, some nudged by less than the touch
    // distance: many shared vertices, vertices on edges and crossings.
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> coord(0, 8), npoints(3, 9), nrings(1, 3), nudge(0, 3);
    int crossed = 0, touched = 0;
    for (int trial = 0; trial < 400; ++trial) {
        auto c = std::make_unique<tcollection>(4, 4);
        const int n = nrings(gen);
        for (int k = 0; k < n; ++k) {
            tpts p;
            // nudge adds 0, 0.004, 0.008 or 0.012 to x, values on both sides of the 0.01 touch
            // limit.
            for (int i = npoints(gen); i > 0; --i)
                p.push_back({coord(gen) + 0.004f * nudge(gen), float(coord(gen))});
            c->insert(ring(p).release());
        }
        SCOPED_TRACE(trial);
        tringcrossing got, want;
        const bool cross = ringscross(*c, got);
        ASSERT_EQ(cross, referencecross(*c, want));
        if (cross) {
            ++crossed;
            EXPECT_TRUE(samepoint(got.point, want.point));
            EXPECT_TRUE(samepoint(got.a1, want.a1) && samepoint(got.a2, want.a2));
            EXPECT_TRUE(samepoint(got.b1, want.b1) && samepoint(got.b2, want.b2));
        }
        // Both orders are tried because touches depends on which ring is asked. A ring paired with
        // itself is compared too but left out of the count, as it touches itself anyway.
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                const bool t = c->at<tpointbuf>(a)->touches(*c->at<tpointbuf>(b));
                ASSERT_EQ(t, referencetouches(*c->at<tpointbuf>(a), *c->at<tpointbuf>(b))) << a << " " << b;
                touched += t && a != b;
            }
    }
    // These counts guard against a random setup that hardly produces any crossing or touch, where
    // agreement would prove little.
    EXPECT_GT(crossed, 50);
    EXPECT_GT(touched, 50);
}

TEST(PointBuf, SimplifyRingsDoesEveryRing)
{
    auto c = rings({{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 3}}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {3, 3}}});
    simplifyrings(*c, 0.1f);
    EXPECT_EQ(c->at<tpointbuf>(0)->count(), 3);
    EXPECT_EQ(c->at<tpointbuf>(1)->count(), 3);
}

TEST(PointBuf, DrawIncludesTheClosingSegment)
{
    auto b = ring({{0, 0}, {10, 0}, {10, 5}});
    tworldlines canvas;
    b->draw(canvas, 0x00FF00);
    EXPECT_EQ(canvas.colour, 0x00FF00);
    // The closing line from (10, 5) back to (0, 0) comes last, although it is segment 1 in the
    // crossing search.
    EXPECT_EQ(canvas.lines, (std::vector<std::vector<double>>{{0, 0, 10, 0}, {10, 0, 10, 5}, {10, 5, 0, 0}}));
}

TEST(ClipLineRect, Cases)
{
    const tfloatrect rect = floatrect(0, 0, 10, 10);
    struct row {
        const char *what;
        float x1, y1, x2, y2;
        bool visible;
        float ex1, ey1, ex2, ey2; // when visible, in either order
    };
    // In the row that misses the corner the line runs along x + y = 21, just past (10, 10). Each
    // end is outside by a different side, so only the intersection shows that nothing is visible.
    const row rows[] = {
        {"inside", 1, 2, 3, 4, true, 1, 2, 3, 4},
        {"left of it", -5, 1, -1, 9, false, 0, 0, 0, 0},
        {"across from outside to outside", -5, 5, 15, 5, true, 0, 5, 10, 5},
        {"end on an edge", 0, 5, 5, 5, true, 0, 5, 5, 5},
        {"from inside out through the top", 5, 5, 5, 20, true, 5, 5, 5, 10},
        {"diagonal missing the corner", 9, 12, 12, 9, false, 0, 0, 0, 0},
        {"diagonal through both corners", -1, -1, 11, 11, true, 0, 0, 10, 10},
        {"along an edge", -5, 10, 15, 10, true, 0, 10, 10, 10},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        float x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
        ASSERT_EQ(cliplinerect(rect, x1, y1, x2, y2), r.visible);
        if (!r.visible)
            continue;
        // cliplinerect changes the ends in place and may return them in either order, so whole
        // ends are swapped if the first is not the expected one.
        if (x1 != r.ex1 || y1 != r.ey1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        EXPECT_FLOAT_EQ(x1, r.ex1);
        EXPECT_FLOAT_EQ(y1, r.ey1);
        EXPECT_FLOAT_EQ(x2, r.ex2);
        EXPECT_FLOAT_EQ(y2, r.ey2);
    }
}
