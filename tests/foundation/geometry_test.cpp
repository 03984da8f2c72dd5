/*
 * Checks the rectangle, distance and matrix helpers against values that can be worked out by hand.
 * The rectangle tests centre on one rule: a rectangle with zero width or height is in use, while
 * crossed sides mean empty and are brought to a single marker form. The double rectangle is tested
 * with coordinates too large for exact single-precision storage. The matrix tests apply operations
 * and compare the six coefficients, or the image of a point, within a small tolerance.
 */
#include "foundation/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

constexpr float E = -1; // sides of the empty marker: 0, 0, E, E

// Compares exactly, which works because the expected sides are small whole numbers that a float
// holds without rounding.
void expectrect(const tfloatrect &r, float l, float t, float rt, float b)
{
    EXPECT_EQ(r.Left, l);
    EXPECT_EQ(r.Top, t);
    EXPECT_EQ(r.Right, rt);
    EXPECT_EQ(r.Bottom, b);
}

void expectmatrix(const tmatrix &m, const tmatrix &want, float tol = 1e-6f)
{
    EXPECT_NEAR(m.a, want.a, tol);
    EXPECT_NEAR(m.b, want.b, tol);
    EXPECT_NEAR(m.c, want.c, tol);
    EXPECT_NEAR(m.d, want.d, tol);
    EXPECT_NEAR(m.e, want.e, tol);
    EXPECT_NEAR(m.f, want.f, tol);
}

TEST(FloatRect, NormalizeIntersectAndIntersects)
{
    struct row {
        tfloatrect a, b;
        tfloatrect meet; // a.intersect(b)
        bool touching;   // a.intersects(b)
    };
    // Rectangles that share just a corner or an edge still meet: the first row leaves the single
    // point (10, 10). Those that lie apart must give the marker itself, not the crossed sides that
    // taking the larger minimum and smaller maximum would leave.
    const row rows[] = {
        {floatrect(0, 0, 10, 10), floatrect(10, 10, 20, 20), floatrect(10, 10, 10, 10), true},
        {floatrect(0, 0, 1, 1), floatrect(2, 2, 3, 3), floatrect(0, 0, E, E), false},
        {floatrect(0, 0, 10, 10), floatrect(10, 0, 20, 10), floatrect(10, 0, 10, 10), true},
        {floatrect(0, 0, 10, 10), floatrect(2, -5, 4, 3), floatrect(2, 0, 4, 3), true},
        {floatrect(0, 0, 10, 10), floatrect(0, 11, 10, 12), floatrect(0, 0, E, E), false},
    };
    for (const row &r : rows) {
        tfloatrect m = r.a;
        m.intersect(r.b);
        EXPECT_TRUE(m.equals(r.meet)) << m.Left << " " << m.Top << " " << m.Right << " " << m.Bottom;
        EXPECT_EQ(r.a.intersects(r.b), r.touching);
        // Asked in both directions because the answer must not depend on which rectangle is the
        // receiver.
        EXPECT_EQ(r.b.intersects(r.a), r.touching);
    }
    tfloatrect n = floatrect(5, 5, 4, 9);
    // Right = 4 lies left of Left = 5, so the whole rectangle becomes the marker even though its
    // vertical sides are in order.
    n.normalize();
    expectrect(n, 0, 0, E, E);
    n = floatrect(1, 1, 1, 1);
    n.normalize(); // a point is a rectangle in use
    expectrect(n, 1, 1, 1, 1);
}

TEST(FloatRect, UnionNeverTakesInTheEmptyMarker)
{
    tfloatrect r; // starts as the empty marker
    r.unionwith(floatrect(2, 3, 4, 5));
    expectrect(r, 2, 3, 4, 5);
    r.unionwith(tfloatrect{}); // an empty box must not pull the corner to (0, 0)
    expectrect(r, 2, 3, 4, 5);
    r.unionwith(floatrect(3, 3, 3, 3)); // ... nor one with its sides crossed
    r.unionwith(floatrect(9, 9, 8, 8));
    expectrect(r, 2, 3, 4, 5);
    // A real box still widens the union side by side: Left goes from 2 to -1 and Bottom from 5 to
    // 7, while Top and Right stay.
    r.unionwith(floatrect(-1, 4, 3, 7));
    expectrect(r, -1, 3, 4, 7);

    tdoublerect d;
    d.unionwith(tdoublerect{});
    EXPECT_TRUE(d.isempty());
    d.init(100000.5, 200000, 100010, 200010);
    d.unionwith(tdoublerect{});
    EXPECT_EQ(d.Left, 100000.5);
    EXPECT_EQ(d.Top, 200000);
}

TEST(FloatRect, ExtendContainsAndEquals)
{
    // Starts from a point so that each extension shows. (1, 8) moves Left and Bottom, (7, 2) moves
    // Right and Top, and (3, 3) is already inside and changes nothing.
    tfloatrect r = floatrect(5, 5, 5, 5);
    for (auto [x, y] : {std::pair{1.f, 8.f}, {7.f, 2.f}, {3.f, 3.f}})
        r.extend(x, y);
    expectrect(r, 1, 2, 7, 8);
    EXPECT_TRUE(r.containspoint(1, 8)); // edges inside
    EXPECT_FALSE(r.containspoint(0.99f, 5));
    EXPECT_TRUE(r.containsrect(floatrect(1, 2, 7, 8)));
    EXPECT_FALSE(r.containsrect(floatrect(1, 2, 7.5f, 8)));
    EXPECT_TRUE(r.equals(floatrect(1, 2, 7, 8)));
    // Each candidate differs in one side only, so a comparison that skipped a side would be
    // caught.
    for (tfloatrect other :
         {floatrect(0, 2, 7, 8), floatrect(1, 0, 7, 8), floatrect(1, 2, 0, 8), floatrect(1, 2, 7, 0)})
        EXPECT_FALSE(r.equals(other));
    // The amounts are added outwards on both sides, and a negative one shrinks: 1..7 becomes 0..8
    // across, and 2..8 becomes 3..7 down.
    r.inflate(1, -1);
    expectrect(r, 0, 3, 8, 7);
    r.offset(10, -3);
    expectrect(r, 10, 0, 18, 4);
    float w, h, cx, cy;
    r.size(w, h);
    r.centre(cx, cy);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(cx, 14);
    EXPECT_EQ(cy, 2);
}

TEST(DoubleRect, HoldsMapCoordinatesThatSinglesCannot)
{
    tdoublerect d;
    d.init(4500000.25, 8500000, 4500100.75, 8500200);
    tfloatrect inner = floatrect(4500001, 8500001, 4500100, 8500199);
    EXPECT_TRUE(d.containsrect(inner));
    d.extend(4499999, 8500000);
    EXPECT_EQ(d.Left, 4499999);
    tfloatrect f;
    d.tofloat(f);
    tdoublerect back;
    back.fromfloat(f);
    // Floats near 4500100 are 0.5 apart, so 4500100.75 cannot survive the trip. The expected value
    // is the rounded float widened again, not the original.
    EXPECT_EQ(back.Right, double(float(4500100.75)));
}

TEST(Distance, PointDistance)
{
    EXPECT_EQ(pointdistance(0, 0, 3, 4), 5.0);
    // The half unit is exact in a float at this size, so the small distance must not be lost
    // beside the large coordinates.
    EXPECT_NEAR(pointdistance(1e6f, 1e6f, 1e6f + 0.5f, 1e6f), 0.5, 1e-9);
}

TEST(Matrix, RotationSlantMultiplyInvert)
{
    const double theta = 0.7;
    tmatrix r, back, want;
    r.rotation(theta);
    // Turning back by the same angle is the inverse of a rotation, which gives an expected result
    // without computing an inverse by hand.
    want.rotation(-theta);
    ASSERT_TRUE(r.invert(back));
    expectmatrix(back, want);

    tmatrix s;
    s.slant(std::numbers::pi / 2);
    // The angle is that of the slanted upright: a quarter turn leaves it standing and gives the
    // identity, while 0 adds the whole of y to x.
    expectmatrix(s, {1, 0, 0, 0, 1, 0});
    s.slant(0);
    expectmatrix(s, {1, 1, 0, 0, 1, 0});

    // m2 applies first: translate by (5, 0), then rotate a quarter turn.
    tmatrix rot, move{1, 0, 5, 0, 1, 0}, both;
    rot.rotation(std::numbers::pi / 2);
    tmatrix::multiply(both, rot, move);
    // Follows the point (1, 0): the move takes it to (6, 0) and the quarter turn to (0, 6). In the
    // opposite order it would end at (5, 1).
    EXPECT_NEAR(both.a * 1 + both.b * 0 + both.c, 0, 1e-5);
    EXPECT_NEAR(both.d * 1 + both.e * 0 + both.f, 6, 1e-5);

    // An affine map with a shift: the inverse undoes the shift too.
    tmatrix m{2, 1, 10, 0.5f, 3, -4}, inv;
    ASSERT_TRUE(m.invert(inv));
    tmatrix id;
    tmatrix::multiply(id, inv, m);
    expectmatrix(id, {1, 0, 0, 0, 1, 0}, 1e-5f);
}

TEST(Matrix, NearlySingularLeavesTargetAlone)
{
    tmatrix m{0.0005f, 0, 0, 0, 1, 0}; // det 0.0005
    // Filled with sevens so that a partial write would show, and compared below with zero
    // tolerance. Callers can therefore keep using the old matrix when invert returns false.
    tmatrix target{7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(m.invert(target));
    expectmatrix(target, {7, 7, 7, 7, 7, 7}, 0);
}

} // namespace
