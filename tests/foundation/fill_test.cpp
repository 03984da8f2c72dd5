/*
 * Checks how rings and regions are filled, by running the fills against a canvas that records
 * requests instead of drawing. Small builders make closed rings and collections of them,
 * tworldcanvas stores the lines, colours, widths and polygons it is asked for, and the tests
 * compare those records with expected coordinates. Hatch distances depend on the map scale in the
 * shared engine variables, so a hatch test sets the scale before it fills, and the fixture resets
 * it around each test. A second, slower hatch computation serves as a reference for random rings.
 * The last tests cover tinting, the default style and the coloured line helper.
 */
#include "foundation/fill.h"

#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "foundation/pointbuf.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace
{

using tpts = std::vector<std::pair<float, float>>;

// Points occupy slots 1 to count, with a spare slot at either end. setcount must come before
// closering, which closes the ring by the current count; the segment from the last point back to
// the first then ends in slot count + 1.
std::unique_ptr<tpointbuf> ring(const tpts &pts)
{
    auto b = std::make_unique<tpointbuf>(int32_t(pts.size()));
    for (std::size_t i = 0; i < pts.size(); ++i) {
        b->x()[i + 1] = pts[i].first;
        b->y()[i + 1] = pts[i].second;
    }
    b->setcount(int32_t(pts.size()));
    b->closering();
    return b;
}

// The first ring given is the outer one in the region tests and later ones are its cut-outs.
// release() passes each ring to the collection, because the temporary unique_ptr would otherwise
// delete it at the end of the statement.
std::unique_ptr<tcollection> rings(std::initializer_list<tpts> list)
{
    auto c = std::make_unique<tcollection>(4, 4);
    for (const tpts &p : list)
        c->insert(ring(p).release());
    return c;
}

tpts square(float x0, float y0, float side)
{
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

// Twenty teeth of width 5 every 10 units, height 10 over valleys at 5: a
// line at y = 7.5 crosses the outline 40 times.
tpts comb()
{
    tpts p = {{0, 0}, {195, 0}};
    for (int k = 19; k >= 0; --k) {
        p.push_back({10.f * k + 5, 10});
        p.push_back({10.f * k, 10});
        if (k > 0) {
            p.push_back({10.f * k, 5});
            p.push_back({10.f * k - 5, 5});
        }
    }
    return p;
}

struct tline {
    double x1, y1, x2, y2;
};

struct tpolygoncall {
    tbrushstyle style;
    std::vector<tfloatpoint> points;
    const QImage *bitmap;
    tcolor colour;
};

// Keeps what the fills ask of the canvas, in world coordinates.
class tworldcanvas : public trealcanvas
{
  public:
    explicit tworldcanvas(const tfloatrect &window = floatrect(-10000, -10000, 10000, 10000))
        : trealcanvas(nullptr, tdevicerect{0, 0, 1000, 1000}, window)
    {
    }
    void line(double x1, double y1, double x2, double y2) override
    {
        lines.push_back({x1, y1, x2, y2});
        // The count is at least 1 here, so the default of -1 never matches. Setting the flag after
        // storing the line means that the line which triggers the abort is still counted.
        if (int(lines.size()) == abortafterlines)
            setabort(true);
    }
    void setcolor(tcolor c) override { colours.push_back(c); }
    double setpenwidth(double w) override
    {
        penwidths.push_back(w);
        return 0;
    }
    void polygon(tbrushstyle style, std::span<const tfloatpoint> points, const QImage *bitmap,
                 tcolor colour) override
    {
        // The points are copied because a span does not own them and the caller's buffer need not
        // outlive the call. The bitmap is kept as a bare pointer, so tests can compare its
        // identity.
        polygons.push_back({style, {points.begin(), points.end()}, bitmap, colour});
        if (abortonpolygon)
            *abortonpolygon = true;
    }

    // Both ends must lie on the level, so a slanted line that merely starts there is left out. The
    // tolerance absorbs rounding in the level.
    std::vector<tline> linesat(double y) const
    {
        std::vector<tline> out;
        for (const tline &l : lines)
            if (std::fabs(l.y1 - y) < 1e-6 && std::fabs(l.y2 - y) < 1e-6)
                out.push_back(l);
        return out;
    }
    bool empty() const { return lines.empty() && colours.empty() && penwidths.empty() && polygons.empty(); }

    std::vector<tline> lines;
    std::vector<tcolor> colours;
    std::vector<double> penwidths;
    std::vector<tpolygoncall> polygons;
    int abortafterlines = -1;
    bool *abortonpolygon = nullptr;
};

tfillstyle hatchstyle(tfill kind, float spacing, float angle = 0)
{
    tfillstyle s;
    s.kind = kind;
    s.colour = 0x123456;
    s.penwidth = 0.3f;
    s.spacing = spacing;
    s.angle = angle;
    return s;
}

class Fill : public ::testing::Test
{
  protected:
    void SetUp() override { enginevars().reset(); }
    void TearDown() override { enginevars().reset(); }
    // A member rather than a literal, so that the fills can refer to a flag that lives as long as
    // the test does.
    const bool noabort = false;
};

// Turns the points into pairs so that a whole outline can be compared with a tpts list in one
// expectation.
std::vector<std::pair<float, float>> pointsof(const std::vector<tfloatpoint> &p)
{
    std::vector<std::pair<float, float>> out;
    for (const tfloatpoint &q : p)
        out.push_back({q.x, q.y});
    return out;
}

} // namespace

TEST_F(Fill, HatchSpacingIsMillimetresOnPaper)
{
    // The step in map units is spacing * mapscale / 1000: 2 mm at 1:10000 is 20 units. Levels are
    // multiples of the step, not offsets from the ring's edge, so a ring starting at y = 7 gets
    // its first line at 20, and with a step of 5 at 10.
    struct row {
        float mapscale, spacing;
        std::vector<double> ys;
    };
    for (const row &r :
         {row{10000, 2, {20, 40, 60, 80}}, row{5000, 2, {10, 20, 30, 40, 50, 60, 70, 80, 90}},
          row{25000, 1, {25, 50, 75}},
          row{10000, 0.5f, {10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95}}}) {
        SCOPED_TRACE(r.mapscale);
        SCOPED_TRACE(r.spacing);
        enginevars().mapscale = r.mapscale;
        auto b = ring(square(3, 7, 90));
        // Moves the two right-hand corners only. The first point stays put, so the closing copy
        // made by ring() remains correct.
        b->x()[2] = b->x()[3] = 103; // 3..103 by 7..97
        tworldcanvas canvas;
        b->fill(noabort, canvas, hatchstyle(ftHatch, r.spacing));
        ASSERT_EQ(canvas.lines.size(), r.ys.size());
        for (std::size_t i = 0; i < r.ys.size(); ++i) {
            const tline &l = canvas.lines[i];
            EXPECT_NEAR(l.y1, r.ys[i], 1e-9);
            EXPECT_NEAR(l.y2, r.ys[i], 1e-9);
            EXPECT_NEAR(l.x1, 3, 1e-9);
            EXPECT_NEAR(l.x2, 103, 1e-9);
        }
        EXPECT_EQ(canvas.colours, (std::vector<tcolor>{0x123456}));
        EXPECT_EQ(canvas.penwidths, (std::vector<double>{0.3f})) << "a lone ring keeps the style's width";
    }
}

TEST_F(Fill, HatchStartsAtTheWindowWhenTheRingReachesBeyondIt)
{
    enginevars().mapscale = 10000;
    // The ring starts at -500 and the step is 20, yet the first line lies on the window's top edge
    // at 33 and not on the multiple 40. The last level, 133, equals the bottom edge and is still
    // drawn.
    auto b = ring(square(-500, -500, 1000));
    tworldcanvas canvas(floatrect(0, 33, 100, 133));
    ASSERT_FLOAT_EQ(canvas.worldwindow().Top, 33);
    ASSERT_FLOAT_EQ(canvas.worldwindow().Bottom, 133);
    b->fill(noabort, canvas, hatchstyle(ftHatch, 2));
    const std::vector<double> ys = {33, 53, 73, 93, 113, 133};
    ASSERT_EQ(canvas.lines.size(), ys.size());
    for (std::size_t i = 0; i < ys.size(); ++i)
        EXPECT_NEAR(canvas.lines[i].y1, ys[i], 1e-9);
}

TEST_F(Fill, ZeroSpacingDrawsNothingButSetsTheColour)
{
    // A zero spacing gives a zero step, with which a loop over levels would never advance. The
    // colour is still expected because it is set whether or not lines follow.
    for (tfill kind : {ftHatch, ftCrossHatch}) {
        auto b = ring(square(0, 0, 100));
        tworldcanvas canvas;
        b->fill(noabort, canvas, hatchstyle(kind, 0));
        EXPECT_TRUE(canvas.lines.empty());
        EXPECT_FALSE(canvas.colours.empty());
        EXPECT_EQ(canvas.colours.back(), 0x123456);
    }
}

TEST_F(Fill, CrossHatchDrawsBothDirections)
{
    enginevars().mapscale = 1000;
    auto b = ring(square(0, 0, 100));
    tworldcanvas canvas;
    b->fill(noabort, canvas, hatchstyle(ftCrossHatch, 5, 30));
    // One width request serves both directions; the second pass does not set it again.
    EXPECT_EQ(canvas.penwidths.size(), 1u);
    ASSERT_FALSE(canvas.lines.empty());

    // Directions in degrees modulo 180, in the order drawn, and the distance
    // between neighbouring lines of one direction.
    std::vector<int> directions;
    double lastacross = 0;
    int lastdirection = -1;
    for (const tline &l : canvas.lines) {
        double deg = std::atan2(l.y2 - l.y1, l.x2 - l.x1) * 180 / std::numbers::pi;
        // A line and its reverse must count as one direction. Adding 360 keeps the argument of
        // fmod positive: -150 becomes 210 and then 30. The later % 180 folds an angle that rounds
        // up to 180 back to 0.
        deg = std::fmod(deg + 360, 180);
        const int direction = int(std::lround(deg)) % 180;
        if (directions.empty() || directions.back() != direction)
            directions.push_back(direction);
        // The normal of the direction gives the line's signed distance from the origin. Neighbours
        // must differ by +5, not merely by 5 in size, so this also checks that levels rise in
        // drawing order.
        const double theta = (direction + 90) * std::numbers::pi / 180;
        const double across = l.x1 * std::cos(theta) + l.y1 * std::sin(theta);
        // The first line of a direction has no neighbour to measure against, so the comparison
        // waits for the second.
        if (direction == lastdirection) {
            EXPECT_NEAR(across - lastacross, 5, 1e-6);
        }
        lastacross = across;
        lastdirection = direction;
    }
    EXPECT_EQ(directions, (std::vector<int>{30, 120}));
}

TEST_F(Fill, RegionLeavesCutOutsEmpty)
{
    enginevars().mapscale = 2000;
    const tfillstyle style = hatchstyle(ftHatch, 5);

    tworldcanvas region;
    fillrings(*rings({square(0, 0, 100), square(40, 40, 20)}), region, style);
    // 5 mm at 1:2000 is a step of 10 units, and the same factor of 2 turns the 0.3 mm pen into 0.6
    // units. A lone ring, by contrast, passes the width on unscaled.
    EXPECT_EQ(region.penwidths, (std::vector<double>{double(0.3f) * 2}))
        << "region hatch width is millimetres on paper";
    const auto through = region.linesat(50);
    // The cut-out covers 40 to 60 in both axes. The level 50 therefore meets four edges, at 0, 40,
    // 60 and 100, which pair into two lines, while the level 20 passes below the cut-out and stays
    // whole.
    ASSERT_EQ(through.size(), 2u);
    EXPECT_DOUBLE_EQ(through[0].x1, 0);
    EXPECT_DOUBLE_EQ(through[0].x2, 40);
    EXPECT_DOUBLE_EQ(through[1].x1, 60);
    EXPECT_DOUBLE_EQ(through[1].x2, 100);
    ASSERT_EQ(region.linesat(20).size(), 1u);

    tworldcanvas lone;
    // The same outer ring filled by itself knows nothing of the cut-out, so its line at 50 runs
    // straight through.
    auto outer = ring(square(0, 0, 100));
    outer->fill(noabort, lone, style);
    const auto whole = lone.linesat(50);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_DOUBLE_EQ(whole[0].x1, 0);
    EXPECT_DOUBLE_EQ(whole[0].x2, 100);
}

TEST_F(Fill, CrossingsPerLineAreLimited)
{
    // Step 7.5 map units with a tolerance of 0.5 that leaves the teeth alone.
    enginevars().mapscale = 15000;
    const tfillstyle style = hatchstyle(ftHatch, 0.5f);

    tworldcanvas lone;
    auto b = ring(comb());
    b->fill(noabort, lone, style);
    // Must hold before the crossings are judged: hatching a lone ring may drop points, and a lost
    // tooth would look like the effect of the limit.
    EXPECT_EQ(b->count(), int32_t(comb().size())) << "simplification kept every tooth";
    const auto kept = lone.linesat(7.5);
    // The first 30 crossings in ring order are the 15 teeth on the right.
    ASSERT_EQ(kept.size(), 15u);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // Crossings are collected from tooth 19 downwards, so 30 of them reach tooth 5, whose left
        // edge is at 50. Sorting along the line then puts that tooth first and tooth 19, from 190
        // to 195, last.
        EXPECT_NEAR(kept[i].x1, 50 + 10.0 * i, 1e-9);
        EXPECT_NEAR(kept[i].x2, 55 + 10.0 * i, 1e-9);
    }

    tworldcanvas region;
    fillrings(*rings({comb()}), region, style);
    // A region keeps more crossings per line than a lone ring, so the 40 crossings here give lines
    // for the full 20 teeth.
    EXPECT_EQ(region.linesat(7.5).size(), 20u);
}

TEST_F(Fill, HatchingSimplifiesTheRingInPlace)
{
    enginevars().mapscale = 1000;
    // The point (50, 0) lies on the straight edge between its neighbours and adds nothing to the
    // shape. The fill removes it from the caller's ring, leaving 4 of 5 points.
    auto b = ring({{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}});
    tworldcanvas canvas;
    b->fill(noabort, canvas, hatchstyle(ftHatch, 10));
    EXPECT_EQ(b->count(), 4);
}

TEST_F(Fill, SolidFills)
{
    tfillstyle style;
    defaultfillstyle(style);
    style.colour = 0x00FF00;
    style.brushstyle = bsCross;
    const QImage image(8, 8, QImage::Format_Mono);
    const QImage *pattern = &image;
    style.bitmap = pattern;

    tworldcanvas lone;
    auto b = ring(square(0, 0, 10));
    b->fill(noabort, lone, style);
    EXPECT_EQ(lone.colours, (std::vector<tcolor>{0x00FF00}));
    ASSERT_EQ(lone.polygons.size(), 1u);
    EXPECT_EQ(lone.polygons[0].style, bsCross);
    EXPECT_EQ(lone.polygons[0].bitmap, pattern);
    EXPECT_EQ(lone.polygons[0].colour, 0x00FF00);
    EXPECT_EQ(pointsof(lone.polygons[0].points), (tpts{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    EXPECT_TRUE(lone.lines.empty());

    // Every cut-out is joined back to the outer ring's first point.
    tworldcanvas region;
    fillrings(*rings({square(0, 0, 10), square(2, 2, 1), square(6, 6, 2)}), region, style);
    ASSERT_EQ(region.polygons.size(), 1u);
    // The outline is one path of 17 points: 5 for the closed outer ring, then 5 for each cut-out
    // followed by a return to (0, 0). The path to a cut-out and back runs along the same segment,
    // so the joins enclose no area.
    EXPECT_EQ(pointsof(region.polygons[0].points), (tpts{{0, 0},
                                                         {10, 0},
                                                         {10, 10},
                                                         {0, 10},
                                                         {0, 0},
                                                         {2, 2},
                                                         {3, 2},
                                                         {3, 3},
                                                         {2, 3},
                                                         {2, 2},
                                                         {0, 0},
                                                         {6, 6},
                                                         {8, 6},
                                                         {8, 8},
                                                         {6, 8},
                                                         {6, 6},
                                                         {0, 0}}));

    // With the abort flag set the colour is still chosen, nothing is filled.
    tworldcanvas stopped;
    const bool abort = true;
    b->fill(abort, stopped, style);
    EXPECT_EQ(stopped.colours.size(), 1u);
    EXPECT_TRUE(stopped.polygons.empty());
}

TEST_F(Fill, FillPolygonsStopsAtTheAbortFlag)
{
    tfillstyle style;
    defaultfillstyle(style);
    auto three = rings({square(0, 0, 1), square(5, 5, 1), square(9, 9, 1)});

    // With the flag set beforehand, fillpolygons does not even choose a colour, unlike fill() on a
    // single ring.
    bool abort = true;
    tworldcanvas none;
    fillpolygons(*three, abort, none, style);
    EXPECT_TRUE(none.empty());

    abort = false;
    tworldcanvas all;
    fillpolygons(*three, abort, all, style);
    EXPECT_EQ(all.polygons.size(), 3u);

    tworldcanvas first;
    // The canvas sets the very variable passed as the flag. Stopping after one polygon therefore
    // requires fillpolygons to look at the live flag between rings and not at a copy taken on
    // entry.
    first.abortonpolygon = &abort;
    fillpolygons(*three, abort, first, style);
    EXPECT_EQ(first.polygons.size(), 1u);
}

TEST_F(Fill, HatchStopsWhenTheCanvasAborts)
{
    enginevars().mapscale = 1000;
    auto b = ring(square(0, 0, 100));
    tworldcanvas canvas;
    // Here the stop comes from the canvas's own abort state while the flag passed in stays false.
    // The hatch has to look at it after each line, since without the stop a step of 1 would give
    // about a hundred lines.
    canvas.abortafterlines = 3;
    b->fill(noabort, canvas, hatchstyle(ftHatch, 1));
    EXPECT_EQ(canvas.lines.size(), 3u);
}

TEST_F(Fill, HatchEndsWhenTheStepIsLostInTheCoordinates)
{
    // A step far below the precision of the coordinates would never move on.
    enginevars().mapscale = 1;
    auto b = ring(square(1e7f, 1e7f, 100));
    tworldcanvas canvas(floatrect(0, 0, 2e7f, 2e7f));
    // The step is 1e-9 * 1 / 1000 = 1e-12, while neighbouring doubles near 1e7 are about 2e-9
    // apart. Adding the step returns the same level, so the loop must notice that and end.
    b->fill(noabort, canvas, hatchstyle(ftHatch, 1e-9f));
    EXPECT_LE(canvas.lines.size(), 1u);
}

TEST_F(Fill, HatchReachesTheDeviceClipped)
{
    enginevars().mapscale = 1000;
    trecordcanvas dev;
    // A plain trealcanvas is used so that its own line drawing and clipping run. World and device
    // both span 0 to 100, while the ring reaches from -50 to 150, so unclipped slanted lines would
    // leave the device range.
    trealcanvas canvas(&dev, tdevicerect{0, 0, 100, 100}, floatrect(0, 0, 100, 100));
    auto b = ring(square(-50, -50, 200));
    b->fill(noabort, canvas, hatchstyle(ftHatch, 10, 45));
    int drawn = 0;
    for (const tdevicerecord &r : dev.records()) {
        if (r.call != tdevicecall::moveto && r.call != tdevicecall::lineto)
            continue;
        ++drawn;
        EXPECT_GE(r.a.x, 0);
        EXPECT_LE(r.a.x, 100);
        EXPECT_GE(r.a.y, 0);
        EXPECT_LE(r.a.y, 100);
    }
    EXPECT_GT(drawn, 20);
    EXPECT_EQ(dev.pencolor(), 0x123456);
}

namespace
{

// Hatch lines as plain loops over every segment for every level.
std::vector<tline> referencehatch(const std::vector<const tpointbuf *> &rs, const tfloatrect &w,
                                  float spacing, double angle, std::size_t limit)
{
    const double theta = (angle + 90) * std::numbers::pi / 180, c = std::cos(theta), s = std::sin(theta);
    double tmin = 1e30, tmax = -1e30, wmin = 1e30, wmax = -1e30;
    for (const tpointbuf *r : rs)
        for (int32_t i = 0; i <= r->count() + 1; ++i) {
            tmin = std::min(tmin, r->x()[i] * c + r->y()[i] * s);
            tmax = std::max(tmax, r->x()[i] * c + r->y()[i] * s);
        }
    for (auto [x, y] :
         {std::pair{w.Left, w.Top}, {w.Right, w.Top}, {w.Left, w.Bottom}, {w.Right, w.Bottom}}) {
        wmin = std::min(wmin, x * c + y * s);
        wmax = std::max(wmax, x * c + y * s);
    }
    const double step = double(spacing) * enginevars().mapscale / 1000;
    // trunc rounds towards zero, so the start may fall on either side of tmin. With a step of 10,
    // tmin = 25 gives 20, which the later correction lifts to 30, whereas tmin = -25 gives -20,
    // already inside. The window's edge, if higher, replaces the multiple.
    double level = std::trunc(tmin / step) * step, end = std::min(tmax, wmax);
    level = std::max(level, wmin);
    if (level < tmin)
        level += step;
    std::vector<tline> out;
    for (; level <= end; level += step) {
        std::vector<std::array<double, 3>> xs;
        for (const tpointbuf *r : rs)
            for (int32_t i = 2; i <= r->count() + 1; ++i) {
                const double x0 = r->x()[i - 1], y0 = r->y()[i - 1], x1 = r->x()[i], y1 = r->y()[i];
                const double t0 = x0 * c + y0 * s, t1 = x1 * c + y1 * s;
                double px, py;
                // Each segment includes its lower end and excludes its upper one. A vertex on the
                // level where the outline passes through thus counts once, a peak not at all, a
                // valley twice, and a segment lying along the level never. Every closed ring
                // therefore gives an even number of crossings.
                if (t0 <= level && level < t1) {
                    px = x0 + (level - t0) / (t1 - t0) * (x1 - x0);
                    py = y0 + (level - t0) / (t1 - t0) * (y1 - y0);
                } else if (t1 <= level && level < t0) {
                    // Measures from the lower end, as the rising case does, so a segment yields
                    // the same point whichever way it is walked.
                    px = x1 + (level - t1) / (t0 - t1) * (x0 - x1);
                    py = y1 + (level - t1) / (t0 - t1) * (y0 - y1);
                } else
                    continue;
                // The third value is the position along the hatch direction, used as the sort key.
                // For an angle of 0, c is about 0 and s is 1, so the key is simply x.
                if (xs.size() < limit)
                    xs.push_back({px, py, px * s - py * c});
            }
        std::stable_sort(xs.begin(), xs.end(), [](const auto &a, const auto &b) { return a[2] < b[2]; });
        // Between crossings 0 and 1 the line is inside, between 1 and 2 outside, and so on. This
        // even-odd pairing is what leaves cut-outs empty.
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
            out.push_back({xs[k][0], xs[k][1], xs[k + 1][0], xs[k + 1][1]});
    }
    return out;
}

void expectsamelines(const std::vector<tline> &got, const std::vector<tline> &want)
{
    // A differing count returns from this helper at once, which keeps the loop below from indexing
    // past the shorter list. The calling test goes on with its next comparison.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x1, want[i].x1, 1e-9);
        EXPECT_NEAR(got[i].y1, want[i].y1, 1e-9);
        EXPECT_NEAR(got[i].x2, want[i].x2, 1e-9);
        EXPECT_NEAR(got[i].y2, want[i].y2, 1e-9);
    }
}

} // namespace

TEST_F(Fill, HatchAgreesWithTheSegmentScan)
{
    // Random rings, crossing themselves and each other, some with more
    // crossings per line than a lone-ring fill keeps.
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> coord(0, 100), angle(-180, 360);
    std::uniform_int_distribution<int> npoints(3, 90), nrings(1, 3);
    enginevars().mapscale = 2000;
    const tfloatrect window = floatrect(10, 5, 90, 95);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        auto c = std::make_unique<tcollection>(4, 4);
        std::vector<const tpointbuf *> all;
        for (int k = nrings(gen); k > 0; --k) {
            tpts p;
            for (int i = npoints(gen); i > 0; --i)
                p.push_back({coord(gen), coord(gen)});
            c->insert(ring(p).release());
            // These pointers are borrowed; the collection c must outlive their use.
            all.push_back(c->at<tpointbuf>(c->count() - 1));
        }
        const tfillstyle style = hatchstyle(ftHatch, 1.5f, angle(gen));

        tworldcanvas region(window);
        // The region must be filled first, while the rings still have their original points. The
        // fill of the lone ring below changes the first one.
        fillrings(*c, region, style);
        expectsamelines(region.lines, referencehatch(all, region.worldwindow(), 1.5f, style.angle, 100));

        tworldcanvas lone(window);
        tpointbuf &first = *c->at<tpointbuf>(0);
        first.fill(noabort, lone, style); // simplifies first in place
        // The reference runs after the fill and so reads the simplified ring, the same points that
        // were hatched. The limits differ as the fills do: 30 crossings per line for a lone ring,
        // 100 for a region.
        expectsamelines(lone.lines, referencehatch({&first}, lone.worldwindow(), 1.5f, style.angle, 30));
    }
}

TEST(FillHelpers, TintColor)
{
    struct row {
        tcolor in;
        double percent;
        tcolor out;
    };
    // The percentage is the share of the colour left against white: 128 at 50 gives 128 + 127 / 2
    // = 191.5, rounded to 192. Percentages outside 0 to 100 act as the nearer end.
    for (row r : {row{rgbcolor(0, 128, 255), 50, rgbcolor(128, 192, 255)},
                  row{rgbcolor(10, 20, 30), 100, rgbcolor(10, 20, 30)},
                  row{rgbcolor(10, 20, 30), 0, rgbcolor(255, 255, 255)},
                  row{rgbcolor(0, 0, 0), 150, rgbcolor(0, 0, 0)},
                  row{rgbcolor(0, 0, 0), -20, rgbcolor(255, 255, 255)},
                  row{rgbcolor(1, 3, 5), 50, rgbcolor(128, 129, 130)}}) {
        SCOPED_TRACE(r.percent);
        EXPECT_EQ(tintcolor(r.in, r.percent), r.out);
    }
}

TEST(FillHelpers, DefaultStyleNamesAndLine)
{
    tfillstyle s;
    // Both fields get values that are not defaults, to show that the angle is reset while the
    // percentage is left as the caller set it.
    s.percent = 40;
    s.angle = 12;
    defaultfillstyle(s);
    EXPECT_EQ(s.kind, ftFill);
    EXPECT_EQ(s.bitmap, nullptr);
    EXPECT_EQ(s.brushstyle, bsSolid);
    EXPECT_EQ(s.colour, 0);
    EXPECT_FLOAT_EQ(s.penwidth, 1);
    EXPECT_FLOAT_EQ(s.spacing, 1);
    EXPECT_FLOAT_EQ(s.angle, 0);
    EXPECT_EQ(s.percent, 40);

    EXPECT_EQ(fillkindnames[ftHatch], "Щриховка"_w);
    EXPECT_EQ(fillkindnames[ftCrossHatch], "Двойна щриховка"_w);
    EXPECT_EQ(fillkindnames[ftFill], "Запълване"_w);

    tworldcanvas canvas;
    drawlinecolor(canvas, 255, 1, 2, 3, 4);
    EXPECT_EQ(canvas.colours, (std::vector<tcolor>{255}));
    ASSERT_EQ(canvas.lines.size(), 1u);
    EXPECT_EQ(canvas.lines[0].x2, 3);
}
