/*
 * Builds contours from lines whose points lie in one shared point store, then checks what the
 * contour code answers about them: point tests, area and orientation, closing gaps, inner points,
 * polygons, overlaps and distances. The fixture makes the lines, links them into rings and owns
 * both, while settings and counters are global and are reset before each test. Expected values are
 * mostly worked out by hand on squares, L and C shapes. Where a faster search exists, a slow
 * reference version is run beside it on random outlines and the two must agree. Nearly all tests
 * rely on the fixture having calculated a contour's bounds after its ring was complete.
 */
#include "mapdoc/elements/contours.h"

#include "foundation/pointbuf.h"
#include "foundation/pointstore.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace
{

// One line of a ring: its points in stored order, and whether the ring walks them in that order. A
// step with reversed points and forward false describes the same path as the original points with
// forward true.
struct tstep {
    std::vector<tfloatpoint> points;
    bool forward = true;
};

// Lines are linked to contours by plain pointers in both directions, so the fixture holds the
// owning pointers for both and controls the order in which they go.
class ContoursTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // These three are global state. Without the resets a tolerance changed by one test, or a
        // count left behind by it, would leak into the next.
        shellsettings().reset();
        linecounters().reset();
        contourcounters().reset();
    }
    void TearDown() override
    {
        // Contours go first because their rings hold pointers to the lines. The counters can be
        // read only after both lists are empty; anything left then was leaked by a test or by the
        // code under test.
        contours_.clear();
        lines_.clear();
        EXPECT_EQ(contourcounters().links, 0);
        EXPECT_EQ(linecounters().lines, 0);
    }

    // Returns a borrowed pointer; lines_ keeps the line until TearDown.
    tline *line(std::vector<tfloatpoint> pts, float width = 0)
    {
        auto l = std::make_unique<tline>(&store, uint8_t(1));
        l->firstpoint = store.count();
        // A line owns a consecutive run of store indices from firstpoint to lastpoint. Starting
        // one below firstpoint makes a line without points an empty run, and each add then moves
        // the end forward. Nothing else may be added to the store during the loop.
        l->lastpoint = l->firstpoint - 1;
        for (const tfloatpoint &p : pts)
            l->lastpoint = store.add(p.x, p.y);
        l->width = width;
        // Bounds are taken last, once the points and the width are in place.
        l->calcbounds();
        lines_.push_back(std::move(l));
        return lines_.back().get();
    }
    tcontour *contour(const std::vector<tstep> &steps)
    {
        auto c = std::make_unique<tcontour>();
        for (const tstep &s : steps) {
            tline *l = line(s.points);
            // The connection is made on both sides: the ring learns the line, and the line learns
            // the contour. Tests that reverse, split or share a line need the second half too. The
            // raw pointer stays valid because moving the unique_ptr later doesn't move the
            // contour.
            c->appendlink(l, s.forward);
            l->addcontour(c.get());
        }
        c->calcbounds();
        contours_.push_back(std::move(c));
        return contours_.back().get();
    }
    // A counter-clockwise square of four lines of one segment each.
    tcontour *square(float x, float y, float side)
    {
        // The order matters to callers that pick a side by ring index: 0 is the side at y, 1 the
        // one at x + side, 2 the one at y + side and 3 the one at x.
        return contour({{{{x, y}, {x + side, y}}},
                        {{{x + side, y}, {x + side, y + side}}},
                        {{{x + side, y + side}, {x, y + side}}},
                        {{{x, y + side}, {x, y}}}});
    }
    // Any closed outline as one line, counter-clockwise when given so.
    tcontour *polygon(std::vector<tfloatpoint> pts)
    {
        // The start is repeated so that the single line ends where it begins. The vector is a
        // copy, so the caller's list is unchanged.
        pts.push_back(pts.front());
        return contour({{pts}});
    }

    // The store is declared first and so destroyed last, after the lines that were given its
    // address.
    tpointstore store;
    std::vector<std::unique_ptr<tline>> lines_;
    std::vector<std::unique_ptr<tcontour>> contours_;
};

// A point and the answer of the point test: 0 for inside, 1 for outside, 2 for on the outline.
struct tpointcase {
    float x, y;
    int32_t expected;
};

TEST_F(ContoursTest, PointInSquareAtVertexEdgeInsideAndOutside)
{
    tcontour *ccw = square(0, 0, 100);
    // The same square walked clockwise: links backward, lines in reverse order.
    tcontour *cw = contour({{{{0, 0}, {0, 100}}, true},
                            {{{100, 100}, {0, 100}}, false},
                            {{{100, 0}, {100, 100}}, false},
                            {{{0, 0}, {100, 0}}, false}});
    const tpointcase cases[] = {
        {0, 0, 2},    {100, 100, 2},  {100, 0, 2},      {0, 100, 2},   // vertices
        {50, 0, 2},   {100, 30, 2},   {20, 100, 2},     {0, 99.5f, 2}, // edges
        {50, 50, 0},  {99.9f, 50, 0}, {0.1f, 0.1f, 0},                 // inside
        {150, 50, 1}, {-0.5f, 50, 1}, {50, 100.01f, 1},                // outside the box
    };
    for (const tpointcase &k : cases) {
        EXPECT_EQ(pointincontour(ccw, k.x, k.y), k.expected) << k.x << "," << k.y;
        EXPECT_EQ(pointincontour(cw, k.x, k.y), k.expected) << "clockwise " << k.x << "," << k.y;
        // The member function has to give the same answers as the free one.
        EXPECT_EQ(ccw->pointincontour(k.x, k.y), k.expected);
    }
    // A null contour has no inside, so the point counts as outside.
    EXPECT_EQ(pointincontour(nullptr, 50, 50), 1);
}

TEST_F(ContoursTest, HorizontalEdgesAndVerticesAtThePointsHeight)
{
    // An L: a horizontal edge at y 50 from x 100 back to 50, and a house whose
    // apex and eaves lie at the heights of the tested points.
    tcontour *l = polygon({{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 100}, {0, 100}});
    tcontour *house = polygon({{0, 0}, {100, 0}, {100, 60}, {50, 100}, {0, 60}});
    const tpointcase lcases[] = {
        {25, 50, 0}, // collinear with the horizontal edge, beyond it
        {75, 50, 2}, // on it
        {75, 75, 1}, // the notch, inside the box
        {25, 75, 0}, // the upright
        {50, 75, 2}, // the inner vertical edge
        {50, 50, 2}, // the inner corner
        {75, 25, 0},
    };
    for (const tpointcase &k : lcases)
        EXPECT_EQ(pointincontour(l, k.x, k.y), k.expected) << "L " << k.x << "," << k.y;
    // The left roof edge runs from (50, 100) to (0, 60), so at x 25 its height is 60 + 40 * 25 /
    // 50 = 80, which puts (25, 80) exactly on it.
    const tpointcase housecases[] = {
        {10, 60, 0},                // level with the eave vertex (0, 60): counted once
        {90, 60, 0},  {20, 100, 1}, // level with the apex, left of it: counted twice or not at all
        {80, 100, 1}, {50, 100, 2}, {25, 80, 2}, // on the left roof edge
    };
    for (const tpointcase &k : housecases)
        EXPECT_EQ(pointincontour(house, k.x, k.y), k.expected) << "house " << k.x << "," << k.y;
}

TEST_F(ContoursTest, StripContourHasNoInside)
{
    tcontour *c = square(0, 0, 100);
    // The flag outweighs the geometry. The same two points on a plain square give 0 and 2, but
    // with strip set both come back as 1.
    c->strip = 1;
    EXPECT_EQ(pointincontour(c, 50, 50), 1);
    EXPECT_EQ(pointincontour(c, 0, 0), 1);
}

// The point test's codes are turned into a signed side: inside 0 becomes 1, on the outline 2
// becomes 0, and outside 1 becomes -1. The in-or-on test accepts both 0 and 2.
TEST_F(ContoursTest, SideAndInOrOnFollowThePointTest)
{
    tcontour *c = square(0, 0, 10);
    EXPECT_EQ(contourside(c, 5, 5), 1);
    EXPECT_EQ(contourside(c, 10, 5), 0);
    EXPECT_EQ(contourside(c, 15, 5), -1);
    EXPECT_TRUE(pointinoroncontour(c, 5, 5));
    EXPECT_TRUE(pointinoroncontour(c, 0, 0));
    EXPECT_FALSE(pointinoroncontour(c, -1, 0));
}

TEST_F(ContoursTest, SquareAreaAndOrientationEitherWay)
{
    tcontour *ccw = square(0, 0, 100);
    EXPECT_TRUE(ccw->calcarea());
    EXPECT_FLOAT_EQ(ccw->area, 10000);
    EXPECT_FLOAT_EQ(ccw->netarea, 10000);
    EXPECT_EQ(ccw->orientation, 1);

    // Each backward link undoes the direction its line was stored in, so the walk is (0, 0), (0,
    // 100), (100, 100), (100, 0). The area stays positive; the direction shows only in
    // orientation, 1 for counter-clockwise and 0 for clockwise.
    tcontour *cw = contour({{{{0, 0}, {0, 100}}, true},
                            {{{100, 100}, {0, 100}}, false},
                            {{{100, 0}, {100, 100}}, false},
                            {{{0, 0}, {100, 0}}, false}});
    EXPECT_TRUE(cw->calcarea());
    EXPECT_FLOAT_EQ(cw->area, 10000);
    EXPECT_EQ(cw->orientation, 0);
}

TEST_F(ContoursTest, ReversingARingLineKeepsTheArea)
{
    tcontour *c = square(0, 0, 100);
    // Reversing swaps the line's points under the ring. The link's direction has to flip with it,
    // or the walk would jump at both ends of this side and the contour would no longer close.
    c->ringline(1)->reverse();
    EXPECT_TRUE(c->ringreversed(1));
    EXPECT_TRUE(c->calcarea());
    EXPECT_FLOAT_EQ(c->area, 10000);
    EXPECT_EQ(c->orientation, 1);
}

TEST_F(ContoursTest, SplittingARingLineKeepsTheRingClosed)
{
    tcontour *c = square(0, 0, 100);
    tline *created = nullptr;
    tline *top = c->ringline(2);
    // The side is split in its first segment, named by the store index of that segment's start. It
    // runs from (100, 100) to (0, 100), so (40, 100) lies on it. The new piece must enter the ring
    // as a fifth link.
    ASSERT_TRUE(top->split(top->firstpoint, 40, 100, &created));
    ASSERT_NE(created, nullptr);
    // The split hands the new line to the caller; it isn't in lines_, so the test has to own it.
    std::unique_ptr<tline> owned(created);
    EXPECT_EQ(c->ringcount(), 5);
    EXPECT_TRUE(c->calcarea());
    EXPECT_FLOAT_EQ(c->area, 10000);
    // The new line dies at the end of this test, while the contour lives until TearDown. Emptying
    // the ring first keeps it from holding a pointer to a destroyed line.
    c->clearring();
}

TEST_F(ContoursTest, MultiPointLinesAndAnLShape)
{
    tcontour *l =
        contour({{{{0, 0}, {100, 0}, {100, 50}}}, {{{100, 50}, {50, 50}, {50, 100}, {0, 100}, {0, 0}}}});
    EXPECT_TRUE(l->calcarea());
    // The lower half gives 100 * 50 = 5000 and the upright 50 * 50 = 2500.
    EXPECT_FLOAT_EQ(l->area, 7500);
    EXPECT_EQ(l->orientation, 1);
}

TEST_F(ContoursTest, ClosingToleranceAtTheJoinsAndTheClosure)
{
    // One ring of four lines with one joint moved. gap is the point findgap should report: for a
    // bad join the end of the line before it, for a bad closure the start of the ring.
    struct tcase {
        const char *what;
        tfloatpoint joinstart; // start of the second line (the first ends at 100, 0)
        tfloatpoint lastend;   // end of the last line (the ring starts at 0, 0)
        bool closes;
        tfloatpoint gap;
    };
    const tcase cases[] = {
        {"exact", {100, 0}, {0, 0}, true, {}},
        {"closure within 0.1", {100, 0}, {0.05f, 0.05f}, true, {}},
        {"closure 0.11 off", {100, 0}, {0.11f, 0}, false, {0, 0}},
        {"join 0.11 off", {100, 0.11f}, {0, 0}, false, {100, 0}},
    };
    for (const tcase &k : cases) {
        tcontour *c = contour({{{{0, 0}, {100, 0}}},
                               {{k.joinstart, {100, 100}}},
                               {{{100, 100}, {0, 100}}},
                               {{{0, 100}, k.lastend}}});
        // A made-up old area shows that a ring that fails to close has its results set to zero
        // rather than left stale.
        c->area = 123;
        EXPECT_EQ(c->calcarea(), k.closes) << k.what;
        // The value -7 lies on no outline here, so finding it unchanged proves that findgap writes
        // its outputs only when there is a gap.
        float gx = -7, gy = -7;
        EXPECT_EQ(c->findgap(gx, gy), !k.closes) << k.what;
        if (k.closes) {
            EXPECT_GT(c->area, 9990) << k.what;
            EXPECT_EQ(gx, -7) << k.what;
            EXPECT_EQ(gy, -7) << k.what;
        } else {
            EXPECT_EQ(c->area, 0) << k.what;
            EXPECT_EQ(c->netarea, 0) << k.what;
            EXPECT_EQ(c->orientation, 0) << k.what;
            EXPECT_FLOAT_EQ(gx, k.gap.x) << k.what;
            EXPECT_FLOAT_EQ(gy, k.gap.y) << k.what;
        }
    }
}

TEST_F(ContoursTest, ClosingToleranceComesFromTheSetting)
{
    tcontour *c = contour({{{{0, 0}, {100, 0}}}, {{{100, 0.15f}, {0, 100}, {0, 0}}}});
    EXPECT_FALSE(c->calcarea());
    // The join is 0.15 off, too far for the default but within 0.2. The tolerance is read when the
    // area is calculated, so the same contour closes without being rebuilt.
    shellsettings().dopusk = 0.2f;
    EXPECT_TRUE(c->calcarea());
    // The step at the join can add at most 100 * 0.15 / 2 = 7.5 to the triangle's 5000, hence the
    // margin of 10.
    EXPECT_NEAR(c->area, 5000, 10);
}

TEST_F(ContoursTest, StripAreaIsLengthTimesWidth)
{
    auto c = std::make_unique<tcontour>();
    tline *l = line({{0, 0}, {30, 40}});
    l->width = 4;
    c->appendlink(l, true);
    c->strip = 1;
    EXPECT_TRUE(c->calcarea());
    // The line from (0, 0) to (30, 40) is 50 long, and 50 * 4 = 200. A strip's line need not
    // close, so findgap reports nothing and no polygon is made from it.
    EXPECT_FLOAT_EQ(c->area, 200);
    EXPECT_FLOAT_EQ(c->netarea, 200);
    float x = 1, y = 2;
    EXPECT_FALSE(c->findgap(x, y));
    EXPECT_EQ(x, 1);
    std::unique_ptr<tpointbuf> buf;
    EXPECT_FALSE(contourpolygon(*c, buf, false));
}

TEST_F(ContoursTest, LinksWithoutALine)
{
    // At the head the ring is not walked at all.
    tcontour c;
    c.area = 55;
    c.appendlink(nullptr, true);
    c.appendlink(line({{0, 0}, {10, 0}, {10, 10}, {0, 0}}), true);
    // The call still succeeds, and the area set beforehand shows that nothing was calculated,
    // although the second link alone forms a closed triangle.
    EXPECT_TRUE(c.calcarea());
    EXPECT_EQ(c.area, 55);
    // Further on such a link is passed over.
    tcontour *sq = square(0, 0, 100);
    sq->insertring(2, nullptr, false);
    EXPECT_TRUE(sq->calcarea());
    EXPECT_FLOAT_EQ(sq->area, 10000);
    EXPECT_EQ(pointincontour(sq, 50, 50), 0);
    EXPECT_EQ(pointincontour(sq, 100, 50), 2);
}

TEST_F(ContoursTest, EmptyContourIsLeftAlone)
{
    tcontour c;
    c.area = 5;
    // Having nothing to calculate counts as success, and the old area stays. Making a polygon from
    // an empty ring, in contrast, reports failure.
    EXPECT_TRUE(c.calcarea());
    EXPECT_EQ(c.area, 5);
    EXPECT_EQ(pointincontour(&c, 0, 0), 1);
    std::unique_ptr<tpointbuf> buf;
    EXPECT_FALSE(contourpolygon(c, buf, false));
    std::unique_ptr<tcollection> polys;
    EXPECT_FALSE(c.makepolygons(polys));
}

TEST_F(ContoursTest, PolygonDropsRepeatsAndIsClosed)
{
    tcontour *c = square(0, 0, 10);
    std::unique_ptr<tpointbuf> buf;
    ASSERT_TRUE(contourpolygon(*c, buf, true));
    // The four lines hold eight points, but each corner ends one line and starts the next, so four
    // remain.
    ASSERT_EQ(buf->count(), 4);
    const float xs[] = {0, 10, 10, 0}, ys[] = {0, 0, 10, 10};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(buf->x()[i + 1], xs[i]);
        EXPECT_EQ(buf->y()[i + 1], ys[i]);
    }
    // Points are numbered from 1. Slot 0 repeats the last point and slot count + 1 the first, so a
    // loop over the sides can look at both neighbours without wrapping its index.
    EXPECT_EQ(buf->x()[0], 0);
    EXPECT_EQ(buf->y()[0], 10);
    EXPECT_EQ(buf->x()[5], 0);
    EXPECT_EQ(buf->y()[5], 0);
    // Each point carries the store index it was read from.
    for (int i = 1; i <= 4; ++i) {
        float x = 0, y = 0;
        // A corner is stored twice, once for each line meeting there. Either index passes, since
        // both lead to the same coordinates.
        store.getxy(static_cast<int32_t>(buf->third()[i]), x, y);
        EXPECT_EQ(x, buf->x()[i]);
        EXPECT_EQ(y, buf->y()[i]);
    }
}

TEST_F(ContoursTest, CentroidOfSquareAndL)
{
    float x = 0, y = 0;
    square(10, 20, 100)->centroid(x, y);
    EXPECT_NEAR(x, 60, 1e-3);
    EXPECT_NEAR(y, 70, 1e-3);
    polygon({{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 100}, {0, 100}})->centroid(x, y);
    // The L is a 5000 part centred on (50, 25) and a 2500 part centred on (25, 75): (5000 * 50 +
    // 2500 * 25) / 7500 = 41.6667, and the same for y.
    EXPECT_NEAR(x, 41.6667, 1e-3);
    EXPECT_NEAR(y, 41.6667, 1e-3);
}

TEST_F(ContoursTest, InnerPointOfACShape)
{
    // The centre of the bounds, (50, 50), lies in the notch.
    tcontour *c = polygon({{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 80}, {100, 80}, {100, 100}, {0, 100}});
    EXPECT_EQ(pointincontour(c, c->innerx, c->innery), 0);
    float x = 60, y = 50; // the label point, in the notch
    // The arguments go in as the wished-for point and come out as the answer: a point outside is
    // replaced, one inside is kept exactly.
    c->innerpoint(x, y);
    EXPECT_EQ(pointincontour(c, x, y), 0) << x << "," << y;
    // A label point inside stays.
    x = 10;
    y = 50;
    c->innerpoint(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 50);
}

// The inner point's search tests its midpoints against the ring it copied
// once; the plain way walks the map's points for every try. Both must give
// the same point on outlines whose centre and label point lie outside.
TEST_F(ContoursTest, InnerPointSearchGivesWhatThePlainWalkGives)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    bool searched = false;
    for (int round = 0; round < 60; ++round) {
        // A star of spikes; in odd rounds one valley reaches past the
        // centre, so that the centre and the label point are outside.
        const int spikes = 3 + round % 9;
        std::vector<tfloatpoint> pts;
        for (int k = 0; k < 2 * spikes; ++k) {
            const double angle = 2 * std::numbers::pi * k / (2 * spikes);
            float r = k % 2 ? 20.0f + 10.0f * unit(random) : 60.0f + 40.0f * unit(random);
            // A negative radius puts this valley 15 units on the far side of (100, 100), which
            // cuts the centre out of the star.
            if (round % 2 && k == 1)
                r = -15.0f;
            pts.push_back({100 + r * float(std::cos(angle)), 100 + r * float(std::sin(angle))});
            if (round % 3 == 0)
                pts.push_back(pts.back()); // exact repeats
            if (round % 4 == 0)
                pts.push_back({pts.back().x + 0.0004f, pts.back().y}); // steps under a millimetre
        }
        // The ring cut into two lines at a random point, the second walked backwards.
        const size_t cut = 1 + size_t(unit(random) * float(pts.size() - 2));
        std::vector<tfloatpoint> first(pts.begin(), pts.begin() + long(cut) + 1);
        std::vector<tfloatpoint> second(pts.begin() + long(cut), pts.end());
        second.push_back(pts.front());
        std::reverse(second.begin(), second.end());
        tcontour *c = contour({{first, true}, {second, false}});
        c->labelx = -1000;
        c->labely = -1000;
        // contour() has already calculated an inner point with the default label. It must be
        // calculated again now that the label is far outside, or the search wouldn't be forced.
        c->calcbounds();

        // The plain way: the centre of the bounds, else the label point, else
        // the first midpoint of the simplified polygon inside.
        float ex = 0, ey = 0;
        c->bounds.centre(ex, ey);
        // In these rounds it is enough that the inner point lies inside; the exact comparison is
        // for outlines that really need the search.
        if (round % 2 == 0 || pointincontour(c, ex, ey) == 0) {
            EXPECT_EQ(pointincontour(c, c->innerx, c->innery), 0) << round;
            continue;
        }
        searched = true;
        std::unique_ptr<tpointbuf> polygon;
        ASSERT_TRUE(contourpolygon(*c, polygon, false));
        polygon->simplify(0.1f);
        bool found = false;
        for (int32_t i = 1; i <= polygon->count() && !found; ++i)
            for (int32_t j = i + 2; j <= polygon->count() && !found; ++j) {
                const float mx = (polygon->x()[i] + polygon->x()[j]) / 2;
                const float my = (polygon->y()[i] + polygon->y()[j]) / 2;
                if (pointincontour(c, mx, my) == 0) {
                    ex = mx;
                    ey = my;
                    found = true;
                }
            }
        ASSERT_TRUE(found) << round;
        EXPECT_EQ(c->innerx, ex) << round;
        EXPECT_EQ(c->innery, ey) << round;
    }
    // Guards against a run in which every odd outline skipped the comparison and the test proved
    // nothing.
    EXPECT_TRUE(searched) << "no outline sent the search past the centre and the label";
}

TEST_F(ContoursTest, InnerPointOfBoundsTakesTheLabelWhenTheCentreIsOut)
{
    tcontour *c = polygon({{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 80}, {100, 80}, {100, 100}, {0, 100}});
    // The centre (50, 50) is in the notch, while (5, 5) is in the corner where two arms meet, so
    // the label is taken before any search.
    c->labelx = 5;
    c->labely = 5;
    c->calcbounds();
    EXPECT_EQ(c->innerx, 5);
    EXPECT_EQ(c->innery, 5);
    EXPECT_EQ(c->boundsdirty, 0);
    EXPECT_EQ(c->bounds.Left, 0);
    EXPECT_EQ(c->bounds.Bottom, 100);
}

TEST_F(ContoursTest, OverlapOfSquares)
{
    tcontour *a = square(0, 0, 100);
    tcontour *shifted = square(50, 50, 100);
    tcontour *far = square(300, 0, 100);
    // 9 is neither answer, so reading 0 or 1 afterwards shows that overlaps wrote it.
    uint8_t same = 9;
    EXPECT_TRUE(a->overlaps(*shifted, false, same));
    EXPECT_EQ(same, 0);
    EXPECT_FALSE(a->overlaps(*far, true, same));

    // Squares sharing the very line of their common edge do not overlap.
    tcontour *b = contour({{{{100, 0}, {200, 0}}}, {{{200, 0}, {200, 100}}}, {{{200, 100}, {100, 100}}}});
    tline *shared = a->ringline(1);
    // The three own lines run from (100, 0) round to (100, 100). The shared side is stored
    // upwards, so walking it backwards closes the ring. The bounds are then calculated afresh,
    // because contour() did so before this line was in.
    b->appendlink(shared, false);
    shared->addcontour(b);
    b->calcbounds();
    EXPECT_FALSE(a->overlaps(*b, true, same));
    EXPECT_FALSE(b->overlaps(*a, true, same));
    EXPECT_TRUE(a->touches(*b));
    EXPECT_FALSE(a->touches(*far));

    // A second contour over the same lines is a duplicate.
    tcontour twin;
    for (int32_t i = 0; i < a->ringcount(); ++i)
        twin.appendlink(a->ringline(i), true);
    twin.calcbounds();
    EXPECT_TRUE(a->overlaps(twin, false, same));
    EXPECT_EQ(same, 1);

    // A small square inside, its lines its own.
    tcontour *inner = square(40, 40, 10);
    EXPECT_TRUE(a->overlaps(*inner, false, same));
    EXPECT_TRUE(inner->overlaps(*a, false, same));
}

// The overlap test the plain way: every line through tline::insidecontour.
bool plainoverlaps(const tcontour &a, const tcontour &b, bool bothways, uint8_t &same)
{
    same = 0;
    if (!a.bounds.intersects(b.bounds))
        return false;
    if (a.bounds.equals(b.bounds)) {
        auto allused = [](const tcontour &x, const tcontour &y) {
            for (const tlinelink &link : x.ring())
                if (!y.useslines(link.line))
                    return false;
            return true;
        };
        // Both directions are needed: a could use just some of the lines of b and still have equal
        // bounds.
        if (allused(a, b) && allused(b, a)) {
            same = 1;
            return true;
        }
    }
    if (pointincontour(&a, b.innerx, b.innery) == 0 || pointincontour(&b, a.innerx, a.innery) == 0)
        return true;
    auto anyinside = [](const tcontour &x, const tcontour &y) {
        for (const tlinelink &link : x.ring())
            if (link.line && link.line->insidecontour(y))
                return true;
        return false;
    };
    return anyinside(a, b) || (bothways && anyinside(b, a));
}

TEST_F(ContoursTest, OverlapsAgreesWithThePlainWayOnRandomOutlines)
{
    // Corners on a coarse grid, so that points on sides, shared corners,
    // touching and crossing sides all come often; some outlines are split
    // into several lines, some walk a line backwards, some are strips.
    std::mt19937 rng(11);
    std::vector<tcontour *> all;
    for (int n = 0; n < 90; ++n) {
        std::vector<tfloatpoint> corners;
        // Three to six corners with coordinates from 0 to 6; repeated corners and crossing sides
        // are allowed.
        for (int k = 3 + int(rng() % 4); k > 0; --k)
            corners.push_back({float(rng() % 7), float(rng() % 7)});
        corners.push_back(corners.front());
        std::vector<tstep> steps;
        size_t from = 0;
        while (from + 1 < corners.size()) {
            // Each line takes one to three segments, stopping at the last corner. The next starts
            // on the corner where this one ended, so the ring has no gaps.
            const size_t to = std::min(corners.size() - 1, from + 1 + rng() % 3);
            tstep step{{corners.begin() + long(from), corners.begin() + long(to) + 1}, true};
            if (rng() % 3 == 0) {
                std::reverse(step.points.begin(), step.points.end());
                step.forward = false;
            }
            steps.push_back(step);
            from = to;
        }
        tcontour *c = contour(steps);
        c->strip = rng() % 10 == 0 ? 1 : 0;
        all.push_back(c);
    }
    // Squares, for outlines that lie wholly inside others.
    for (int n = 0; n < 30; ++n) {
        tcontour *c = square(float(rng() % 6), float(rng() % 6), float(1 + rng() % 5));
        c->strip = rng() % 5 == 0 ? 1 : 0;
        all.push_back(c);
    }
    // The rings read once for the whole run give the same answers.
    toverlaprings rings;
    int overlapping = 0;
    for (tcontour *a : all)
        for (tcontour *b : all)
            for (const bool bothways : {false, true}) {
                uint8_t same = 9, plainsame = 9;
                const bool want = plainoverlaps(*a, *b, bothways, plainsame);
                ASSERT_EQ(a->overlaps(*b, bothways, same), want);
                ASSERT_EQ(same, plainsame);
                same = 9;
                ASSERT_EQ(a->overlaps(*b, bothways, same, &rings), want);
                ASSERT_EQ(same, plainsame);
                overlapping += want ? 1 : 0;
            }
    // Both answers come often enough to mean something.
    const int pairs = 2 * int(all.size() * all.size());
    // With 120 outlines there are 2 * 120 * 120 = 28800 comparisons, and each answer must come
    // more than 2880 times.
    EXPECT_GT(overlapping, pairs / 10);
    EXPECT_LT(overlapping, pairs - pairs / 10);
}

TEST_F(ContoursTest, OverlapsAgreesWithThePlainWayOverASharedLine)
{
    // The top side of a square, shared with a contour above it or one that
    // dips into the square. A point whose sides on both hands are too short
    // for the ring test is no corner of a side taken: it is counted by the
    // crossings alone, and on this side that puts it inside.
    struct tcase {
        const char *name;
        std::vector<tfloatpoint> top;
        bool planted;
    };
    const std::vector<tcase> cases = {
        {"plain side", {{100, 100}, {0, 100}}, false},
        {"corners along it", {{100, 100}, {60, 100}, {30, 100}, {0, 100}}, false},
        {"one short side", {{100, 100}, {50.0005f, 100}, {50, 100}, {0, 100}}, false},
        {"a point between two short sides",
         {{100, 100}, {50.001f, 100}, {50.0005f, 100}, {50, 100}, {0, 100}},
         true},
    };
    for (const tcase &c : cases) {
        for (const bool dips : {false, true}) {
            tcontour *square =
                contour({{{{0, 0}, {100, 0}}}, {{{100, 0}, {100, 100}}}, {c.top}, {{{0, 100}, {0, 0}}}});
            tline *shared = square->ringline(2);
            const std::vector<tfloatpoint> rest =
                dips ? std::vector<tfloatpoint>{{0, 100}, {50, 60}, {100, 100}}
                     : std::vector<tfloatpoint>{{0, 100}, {0, 200}, {100, 200}, {100, 100}};
            tcontour *other = contour({{rest}});
            other->appendlink(shared, false);
            shared->addcontour(other);
            other->calcbounds();
            for (auto [a, b] : {std::pair{square, other}, std::pair{other, square}})
                for (const bool bothways : {false, true}) {
                    uint8_t same = 9, plainsame = 9;
                    const bool want = plainoverlaps(*a, *b, bothways, plainsame);
                    EXPECT_EQ(a->overlaps(*b, bothways, same), want) << c.name << " " << dips << bothways;
                    toverlaprings rings;
                    EXPECT_EQ(a->overlaps(*b, bothways, same, &rings), want)
                        << c.name << " " << dips << bothways;
                    // The other combinations only have to agree with the reference. Here the
                    // answer itself is fixed: a contour above the square overlaps it only in the
                    // planted case.
                    if (a == other && !dips) {
                        EXPECT_EQ(want, c.planted) << c.name;
                    }
                }
        }
    }
}

TEST_F(ContoursTest, SelfCrossingOfABowTie)
{
    tcontour *tie = polygon({{0, 0}, {100, 100}, {100, 0}, {0, 100}});
    tringcrossing x;
    ASSERT_TRUE(tie->selfcrossing(x));
    // The sides from (0, 0) to (100, 100) and from (100, 0) to (0, 100) meet in the middle.
    EXPECT_NEAR(x.point.x, 50, 1e-3);
    EXPECT_NEAR(x.point.y, 50, 1e-3);
    EXPECT_FALSE(square(0, 0, 10)->selfcrossing(x));
}

TEST_F(ContoursTest, PolygonsIncludeTheCutOuts)
{
    tcontour *outer = square(0, 0, 100);
    tcontour *hole = square(40, 40, 10);
    tcontour strip;
    strip.strip = 1;
    strip.appendlink(line({{0, 0}, {1, 1}}), true);
    outer->cutouts = {hole, &strip};
    std::unique_ptr<tcollection> polys;
    ASSERT_TRUE(outer->makepolygons(polys));
    // The outer ring comes first, then the hole. The strip among the cut-outs gives no polygon, so
    // there are two and not three.
    ASSERT_EQ(polys->count(), 2);
    EXPECT_EQ(polys->at<tpointbuf>(0)->count(), 4);
    EXPECT_EQ(polys->at<tpointbuf>(1)->x()[1], 40);
}

TEST_F(ContoursTest, DistancesToAContour)
{
    tcontour *a = square(0, 0, 100);
    EXPECT_NEAR(pointcontourdistance(*a, 105, 50, 10), 5, 1e-4);
    // The distance is to the outline, not the area: this point is inside and still gets 40, to the
    // side at y 0.
    EXPECT_NEAR(pointcontourdistance(*a, 50, 40, 100), 40, 1e-4);
    // The last argument limits the search. The point is 20 away with a limit of 10, so 1e30 stands
    // for nothing near enough.
    EXPECT_EQ(pointcontourdistance(*a, 120, 50, 10), 1e30);
    tcontour *b = square(103, 0, 50);
    EXPECT_NEAR(contourdistance(*a, *b, 10), 3, 1e-4);
    EXPECT_EQ(contourdistance(*a, *b, 2), 1e30);
}

TEST_F(ContoursTest, NewContourDefaultsAndCounters)
{
    {
        // The inner scope destroys the contour before the counters are read, so its links and its
        // parent reference must have been given back by then.
        tcontour c;
        EXPECT_EQ(contourcounters().contours, 1);
        EXPECT_EQ(c.contourlevel, 127);
        EXPECT_EQ(c.boundsdirty, 1);
        EXPECT_EQ(c.attrspending, 1);
        EXPECT_EQ(c.arealabel, 1);
        EXPECT_EQ(c.cachedindex, -1);
        EXPECT_EQ(c.kind(), 0);
        EXPECT_FALSE(c.canrotate());
        c.appendlink(nullptr, true);
        // The flag here reads back as reversed, while true in appendlink means forward. Links
        // without a line are counted like any others.
        c.insertring(0, nullptr, true);
        EXPECT_EQ(contourcounters().links, 2);
        EXPECT_TRUE(c.ringreversed(0));
        c.removering(1);
        EXPECT_EQ(contourcounters().links, 1);
        // One link is left, at index 0, so index 1 is past the end and must throw.
        EXPECT_THROW(c.removering(1), tgeneralerror);
        c.parent = newparentref();
        EXPECT_EQ(linecounters().labels, 1);
    }
    EXPECT_EQ(contourcounters().links, 0);
    EXPECT_EQ(linecounters().labels, 0);
}

TEST_F(ContoursTest, HuntingContourQueries)
{
    // Two numbers decide the kind: both zero is a region, an area number alone is an area, and a
    // contour number as well makes a contour.
    struct tcase {
        int32_t area, number;
        bool region, isarea, iscontour;
    } const cases[] = {{0, 0, true, false, false}, {3, 0, false, true, false}, {3, 2, false, false, true}};
    for (const tcase &k : cases) {
        thuntcontour h;
        h.areanumber = k.area;
        h.contournumber = k.number;
        // Asked through the base type, so the hunting contour's own answers must come through a
        // tlinecontour reference.
        const tlinecontour &asline = h;
        EXPECT_EQ(asline.isregion(), k.region);
        EXPECT_EQ(asline.isarea(), k.isarea);
        EXPECT_EQ(asline.iscontour(), k.iscontour);
    }
    tcontour plain;
    EXPECT_FALSE(plain.isregion());
}

} // namespace
