/*
 * Checks trealcanvas by letting it draw on a trecordcanvas, which records the device calls with
 * their pen, brush and clip, and comparing the record with coordinates worked out by hand. The
 * constructor takes the device rectangle first and the world window second; one scale serves both
 * axes, negative for y, since device y runs downwards. A world rectangle's Top is therefore its
 * smaller y and lands lowest on the device. Tests call dev.clear() to drop what was recorded
 * before the step they look at. View changes go into a history that zoomback and zoomforward walk,
 * and aborted() runs a globally registered message pump.
 */
#include "foundation/pump.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace
{

tdevicerect devrect(int32_t l, int32_t t, int32_t r, int32_t b)
{
    return {l, t, r, b};
}

// A device of 100 x 100 pixels over the world square 0..100: one unit per
// pixel, device y = 100 - y.
class RealCanvas : public ::testing::Test
{
  protected:
    trecordcanvas dev;
    // Members are built in the order of declaration, so dev must stay above the canvas that is
    // handed its address.
    trealcanvas canvas{&dev, devrect(0, 0, 100, 100), floatrect(0, 0, 100, 100)};
};

struct tview {
    float sx, sy, ox, oy;
    tfloatrect window;
};

tview viewof(const trealcanvas &c)
{
    return {c.scalex(), c.scaley(), c.offsetx(), c.offsety(), c.worldwindow()};
}

// The trace names the step, since a failure would otherwise point just at a line of this helper.
// Window corners get an absolute tolerance of 1e-3, while scales and offsets must match to float
// precision.
void expectview(const trealcanvas &c, const tview &v, const char *what)
{
    SCOPED_TRACE(what);
    EXPECT_FLOAT_EQ(c.scalex(), v.sx);
    EXPECT_FLOAT_EQ(c.scaley(), v.sy);
    EXPECT_FLOAT_EQ(c.offsetx(), v.ox);
    EXPECT_FLOAT_EQ(c.offsety(), v.oy);
    EXPECT_NEAR(c.worldwindow().Left, v.window.Left, 1e-3);
    EXPECT_NEAR(c.worldwindow().Top, v.window.Top, 1e-3);
    EXPECT_NEAR(c.worldwindow().Right, v.window.Right, 1e-3);
    EXPECT_NEAR(c.worldwindow().Bottom, v.window.Bottom, 1e-3);
}

} // namespace

TEST(RealCanvasScale, UniformScaleWidensWindowFromLowerLeftCorner)
{
    trecordcanvas dev;
    // The smaller ratio wins: min(800 / 1000, 600 / 1000) = 0.6. The spare width goes to the
    // right: 800 / 0.6 = 1333.33.
    trealcanvas c(&dev, devrect(0, 0, 800, 600), floatrect(0, 0, 1000, 1000));
    EXPECT_FLOAT_EQ(c.scalex(), 0.6f);
    EXPECT_FLOAT_EQ(c.scaley(), -0.6f);
    EXPECT_FLOAT_EQ(c.worldwindow().Left, 0);
    EXPECT_FLOAT_EQ(c.worldwindow().Top, 0);
    EXPECT_NEAR(c.worldwindow().Right, 1333.33, 0.01);
    EXPECT_NEAR(c.worldwindow().Bottom, 1000, 0.01);
    EXPECT_TRUE(c.clipwindow().equals(floatrect(0, 0, 1000, 1000))) << "the clip window is the given window";
    EXPECT_EQ(c.todevice(0, 0), (tdevicepoint{0, 600}));
    EXPECT_EQ(c.todevice(1000, 1000), (tdevicepoint{600, 0}));

    // A device rectangle away from the origin keeps the window's lower-left
    // corner on its own lower-left corner.
    trealcanvas d(&dev, devrect(10, 20, 210, 120), floatrect(500, 300, 700, 700));
    // min(200 / 200, 100 / 400) = 0.25, so the window grows on the right to 500 + 200 / 0.25 =
    // 1300 and keeps its height of 400.
    EXPECT_FLOAT_EQ(d.scalex(), 0.25f);
    EXPECT_EQ(d.todevice(500, 300), (tdevicepoint{10, 120}));
    EXPECT_NEAR(d.worldwindow().Right, 1300, 0.01);
    EXPECT_NEAR(d.worldwindow().Bottom, 700, 0.01);
    EXPECT_TRUE(c.nativecircle());
    EXPECT_FALSE(c.printoutput());
    EXPECT_FALSE(c.abortflag());
}

TEST(RealCanvasScale, DegenerateWindowsAndDevicesGiveFiniteScale)
{
    // scale is the smaller ratio after a zero side is taken as 1. The zero-height device gives
    // min(100 / 100, 1 / 100) = 0.01.
    struct tcase {
        const char *what;
        tdevicerect dev;
        tfloatrect window;
        float scale;
    } cases[] = {
        {"zero-width window counts one unit wide", devrect(0, 0, 100, 100), floatrect(5, 0, 5, 100), 1.0f},
        {"window of 0.001 counts as zero", devrect(0, 0, 100, 100), floatrect(5, 0, 5.001f, 100), 1.0f},
        {"zero-height device counts one unit high", devrect(0, 0, 100, 0), floatrect(0, 0, 100, 100), 0.01f},
        {"everything degenerate", devrect(7, 7, 7, 7), floatrect(3, 3, 3, 3), 1.0f},
    };
    trecordcanvas dev;
    for (const tcase &t : cases) {
        SCOPED_TRACE(t.what);
        trealcanvas c(&dev, t.dev, t.window);
        EXPECT_NEAR(c.scalex(), t.scale, 1e-6);
        EXPECT_FLOAT_EQ(c.scaley(), -c.scalex());
        EXPECT_TRUE(std::isfinite(c.offsetx()) && std::isfinite(c.offsety()));
        EXPECT_TRUE(std::isfinite(c.worldwindow().Right) && std::isfinite(c.worldwindow().Bottom));
    }
}

TEST_F(RealCanvas, ConversionsRoundHalvesToEvenAndHoldTheIntegerRange)
{
    // With scales 1 and -1 and no offset the device value is just the rounded input. Passing -x as
    // y lets both outputs share one expected number.
    canvas.setmapping(1, -1, 0, 0);
    struct tcase {
        float x;
        int32_t dx;
    } cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {-0.5f, 0}, {-1.5f, -2}, {2.4f, 2}, {2.6f, 3}};
    for (const tcase &t : cases) {
        int32_t dx = 99, dy = 99;
        canvas.todevice(t.x, -t.x, dx, dy);
        EXPECT_EQ(dx, t.dx) << t.x;
        EXPECT_EQ(dy, t.dx) << t.x;
    }
    // Converting a float beyond the integer range is undefined in C++, so the value has to be
    // clamped before the conversion.
    EXPECT_EQ(canvas.todevice(1e20f, -1e20f),
              (tdevicepoint{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()}));
    EXPECT_EQ(canvas.todevice(-1e20f, 0).x, std::numeric_limits<int32_t>::min());
}

TEST_F(RealCanvas, ToWorldInvertsAndLeavesOutputsOnZeroScale)
{
    float x = 0, y = 0;
    canvas.toworld(25, 75, x, y);
    EXPECT_FLOAT_EQ(x, 25);
    EXPECT_FLOAT_EQ(y, 25);

    // World y 20 and 60 map to 80 and 40, so the two change places to keep Top the smaller one.
    const tdevicerect d = canvas.recttodevice(floatrect(10, 20, 30, 60));
    EXPECT_EQ(d, devrect(10, 40, 30, 80)) << "Top < Bottom on the device";
    const tfloatrect w = canvas.recttoworld(d);
    EXPECT_TRUE(w.equals(floatrect(10, 20, 30, 60)));

    canvas.setmapping(0, 0, 5, 5);
    x = 123;
    y = 456;
    canvas.toworld(10, 10, x, y);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 456);
}

TEST_F(RealCanvas, ClipLineCohenSutherland)
{
    // "past the corner outside" follows x + y = -5 and meets x = 0 at y = -5, still below the
    // window, so it is rejected although its ends are out on different sides. "one end outside"
    // has slope 0.5 and meets x = 100 at y = 75.
    struct tcase {
        const char *what;
        double in[4];
        bool visible;
        double out[4];
    } cases[] = {
        {"fully left", {-20, 10, -5, 50}, false, {}},
        {"fully above", {10, 120, 90, 150}, false, {}},
        {"inside unchanged", {10, 20, 30, 40}, true, {10, 20, 30, 40}},
        {"along an edge counts inside", {10, 100, 90, 100}, true, {10, 100, 90, 100}},
        {"end on a corner, other inside", {100, 100, 50, 50}, true, {100, 100, 50, 50}},
        // Outside to outside: both ends are cut, the first moved first, so
        // the ends come back swapped.
        {"across left to right", {-50, 50, 150, 50}, true, {100, 50, 0, 50}},
        {"across top to bottom", {50, -50, 50, 150}, true, {50, 100, 50, 0}},
        {"diagonal across", {-10, -10, 110, 110}, true, {100, 100, 0, 0}},
        {"past the corner outside", {-10, 5, 5, -10}, false, {}},
        {"outside touching a corner", {100, 100, 150, 150}, true, {100, 100, 100, 100}},
        {"one end outside: swapped to be moved", {50, 50, 150, 100}, true, {100, 75, 50, 50}},
    };
    for (const tcase &t : cases) {
        SCOPED_TRACE(t.what);
        double x1 = t.in[0], y1 = t.in[1], x2 = t.in[2], y2 = t.in[3];
        ASSERT_EQ(canvas.clipline(x1, y1, x2, y2), t.visible);
        if (!t.visible)
            continue;
        EXPECT_DOUBLE_EQ(x1, t.out[0]);
        EXPECT_DOUBLE_EQ(y1, t.out[1]);
        EXPECT_DOUBLE_EQ(x2, t.out[2]);
        EXPECT_DOUBLE_EQ(y2, t.out[3]);
    }
}

TEST_F(RealCanvas, LineIsClippedInWorldUnitsBeforeReachingTheDevice)
{
    // Ends at 1e30 do not fit the device's integers. Cut in world units first, they come down to x
    // 0 and 100, swapped as clipline leaves them. The next line lies wholly to the left and gives
    // no segment.
    canvas.line(-1e30, 50, 1e30, 50);
    canvas.line(-20, 10, -5, 50);
    canvas.colorline(0x00FF00, 10, 10, 20, 10);
    ASSERT_EQ(canvas.clipwindow().Right, 100);
    EXPECT_EQ(dev.segments(), (std::vector<std::string>{"100,50-0,50", "10,90-20,90"}));
    EXPECT_EQ(dev.drawings().back().pencolor, 0x00FF00);

    // The clip window stays where it was set while the view moves.
    canvas.setclipwindow(floatrect(0, 0, 50, 50));
    canvas.zoom(2);
    EXPECT_TRUE(canvas.clipwindow().equals(floatrect(0, 0, 50, 50)));
    canvas.resetclip();
    EXPECT_TRUE(canvas.clipwindow().equals(canvas.worldwindow()));
}

namespace
{

// Sees the virtual moveto and line calls that the arcs go through.
class tspycanvas : public trealcanvas
{
  public:
    using trealcanvas::trealcanvas;
    struct tpt {
        double x, y;
    };
    std::vector<tpt> moves;
    std::vector<tpt> ends;

    void moveto(double x, double y) override { moves.push_back({x, y}); }
    void line(double x1, double y1, double x2, double y2) override
    {
        // A line must start at the previous end, or at the last moveto while no end is recorded. A
        // test therefore has to clear ends before drawing another arc, or the new start is
        // compared with the old arc's end.
        if (!ends.empty() || !moves.empty()) {
            const tpt &last = ends.empty() ? moves.back() : ends.back();
            EXPECT_NEAR(x1, last.x, 1e-9);
            EXPECT_NEAR(y1, last.y, 1e-9);
        }
        ends.push_back({x2, y2});
    }
};

// atan2 answers within -180 to 180 degrees, so 350 reads as -10 and an arc across 0 shows no jump.
double angleof(const tspycanvas::tpt &p, double cx, double cy)
{
    return std::atan2(p.y - cy, p.x - cx) * 180 / std::numbers::pi;
}

} // namespace

TEST(RealCanvasArc, ArcAcrossZeroRunsCounterClockwiseThroughIt)
{
    trecordcanvas dev;
    tspycanvas c(&dev, devrect(0, 0, 100, 100), floatrect(0, 0, 100, 100));
    c.arc(50, 50, 10, 350, 10);
    ASSERT_EQ(c.moves.size(), 1u);
    ASSERT_EQ(c.ends.size(), 36u);
    EXPECT_NEAR(angleof(c.moves[0], 50, 50), -10, 1e-9);
    double previous = -10;
    for (const auto &p : c.ends) {
        const double a = angleof(p, 50, 50);
        EXPECT_NEAR(a - previous, 20.0 / 36, 1e-9);
        EXPECT_NEAR(std::hypot(p.x - 50, p.y - 50), 10, 1e-9);
        previous = a;
    }
    // From 350 to 10 is a span of 20 degrees in 36 equal steps, so the 18th end, index 17, lies at
    // -10 + 18 * 20 / 36 = 0.
    EXPECT_NEAR(angleof(c.ends[17], 50, 50), 0, 1e-9);
    EXPECT_NEAR(previous, 10, 1e-9);
}

TEST(RealCanvasArc, FullCircleWithoutNativeEllipseAndHostileAngles)
{
    trecordcanvas dev;
    tspycanvas c(&dev, devrect(0, 0, 100, 100), floatrect(0, 0, 100, 100));
    c.setnativecircle(false);
    c.circle(50, 50, 10);
    ASSERT_EQ(c.ends.size(), 36u);
    EXPECT_NEAR(c.ends.back().x, 60, 1e-9);
    EXPECT_NEAR(c.ends.back().y, 50, 1e-9);
    EXPECT_TRUE(dev.drawings().empty()) << "no device ellipse";

    // A box that only touches the clip window still draws; one beyond it does not.
    c.ends.clear();
    // The whole circle's box decides: 110 - 10 = 100 touches the window's edge, so the lines are
    // issued although this quarter lies at x 110 to 120. Centre 111 gives 101, and nothing is
    // drawn.
    c.arc(110, 50, 10, 0, 90);
    EXPECT_EQ(c.ends.size(), 36u);
    c.ends.clear();
    c.arc(111, 50, 10, 0, 90);
    EXPECT_TRUE(c.ends.empty());

    // Angles no subtraction of 360 can bring down must not hang.
    c.ends.clear();
    c.moves.clear();
    // Infinity less 360 is still infinity, and NaN stays NaN; both draw nothing. 1e20 does not
    // change either when 360 is taken off, as doubles there are 16384 apart, but being finite it
    // still gets its 36 lines.
    c.arc(50, 50, 10, std::numeric_limits<double>::infinity(), 0);
    c.arc(50, 50, 10, std::numeric_limits<double>::quiet_NaN(), 0);
    EXPECT_TRUE(c.ends.empty());
    c.arc(50, 50, 10, 1e20, 0);
    EXPECT_EQ(c.ends.size(), 36u);
    c.ends.clear();
    c.moves.clear();
    c.arc(50, 50, 10, 3610, 20);
    EXPECT_NEAR(angleof(c.moves[0], 50, 50), 10, 1e-6) << "3610 comes down to 10 by whole turns";
}

TEST_F(RealCanvas, NativeCircleUsesClearBrushAndWidensOnePixelBoxes)
{
    dev.setbrushstyle(bsDiagCross);
    dev.clear();
    canvas.circle(50, 50, 10);
    // 20 - 0.3 and 20 + 0.3 both round to 20, which would leave the ellipse a box without any
    // width.
    canvas.circle(20, 20, 0.3);
    const auto d = dev.drawings();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].call, tdevicecall::ellipse);
    EXPECT_EQ(d[0].a, (tdevicepoint{40, 60}));
    EXPECT_EQ(d[0].b, (tdevicepoint{60, 40}));
    EXPECT_EQ(d[0].brush.style, bsClear);
    // The box rounds to a single device pixel: 2 pixels wide about it.
    EXPECT_EQ(d[1].a, (tdevicepoint{19, 79}));
    EXPECT_EQ(d[1].b, (tdevicepoint{21, 81}));
    EXPECT_EQ(dev.brush().style, bsDiagCross) << "brush restored";

    // point: the pen width's half, or 1 without a width.
    dev.clear();
    canvas.point(30, 30);
    canvas.setpenwidth(6);
    // Half of 6 is 3, so the box starts at 30 - 3 = 27 and 70 + 3 = 73. The point at x 101 is
    // outside the window and is skipped.
    canvas.point(30, 30);
    canvas.point(101, 30);
    const auto p = dev.drawings();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].a, (tdevicepoint{29, 71}));
    EXPECT_EQ(p[1].a, (tdevicepoint{27, 73}));
}

TEST_F(RealCanvas, RectanglesAreCutToTheClipWindowExceptTheFrame)
{
    canvas.rectangle(floatrect(-50, 90, 10, 150));
    canvas.fillrect(floatrect(20, 20, 30, 30));
    canvas.fillrect(floatrect(120, 20, 130, 30));
    canvas.framerect(floatrect(-50, 90, 10, 150));
    const auto d = dev.drawings();
    // Four calls leave three drawings: the fillrect at x 120 lies wholly outside the clip window
    // and is dropped.
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].call, tdevicecall::rectangle);
    EXPECT_EQ(d[0].a, (tdevicepoint{0, 0}));
    EXPECT_EQ(d[0].b, (tdevicepoint{10, 10}));
    EXPECT_EQ(d[1].call, tdevicecall::fillrect);
    EXPECT_EQ(d[2].call, tdevicecall::framerect);
    EXPECT_EQ(d[2].a, (tdevicepoint{-50, -50}));
    EXPECT_EQ(d[2].b, (tdevicepoint{10, 10}));

    dev.clear();
    canvas.rectoutline(floatrect(90, 10, 150, 20));
    // The right side at x 150 is beyond the window, so three of the four sides remain, the
    // horizontal ones cut to x 100.
    EXPECT_EQ(dev.segments(), (std::vector<std::string>{"90,90-90,80", "100,80-90,80", "100,90-90,90"}));
    dev.clear();
    canvas.rectoutline(floatrect(101, 10, 150, 20));
    EXPECT_TRUE(dev.records().empty());
}

TEST_F(RealCanvas, PolygonFillsThroughTheClipRegionWithItsOwnBrush)
{
    dev.setbrushstyle(bsSolid);
    dev.setbrushcolor(0x123456);
    canvas.setclipwindow(floatrect(10, 10, 60, 60));
    dev.clear();
    const tfloatpoint pts[] = {{0, 0}, {100, 0}, {50, 100}};
    canvas.polygon(bsHorizontal, pts, nullptr, 0x0000FF);
    const auto d = dev.drawings();
    ASSERT_EQ(d.size(), 1u);
    // The corners reach the device uncut. The cutting is left to the clip region, which is the
    // clip window in device units.
    EXPECT_EQ(d[0].points, (std::vector<tdevicepoint>{{0, 100}, {100, 100}, {50, 0}}));
    ASSERT_TRUE(d[0].clipped);
    EXPECT_EQ(d[0].clip, devrect(10, 40, 60, 90));
    EXPECT_EQ(d[0].brush.style, bsHorizontal);
    EXPECT_EQ(d[0].brush.color, 0x0000FF);
    EXPECT_EQ(d[0].brush.bitmap, nullptr);
    EXPECT_EQ(dev.brush().style, bsSolid);
    EXPECT_EQ(dev.brush().color, 0x123456);

    dev.clear();
    canvas.polygon(bsSolid, {}, nullptr, 0);
    EXPECT_TRUE(dev.records().empty());
}

TEST_F(RealCanvas, PolylinesAreNotClippedAndPenWidthIsInWorldUnits)
{
    const tfloatpoint pts[] = {{-10, 0}, {50, 50}, {150, 50}};
    canvas.closedpolyline(pts);
    // The third segment is the closing edge back to the first point. In "--10" the first dash
    // separates the ends and the second is a minus sign.
    EXPECT_EQ(dev.segments(), (std::vector<std::string>{"-10,100-50,50", "50,50-150,50", "150,50--10,100"}));

    trecordcanvas d2;
    trealcanvas c(&d2, devrect(0, 0, 200, 200), floatrect(0, 0, 100, 100));
    // The scale is 2, so 2.5 gives 5 device units. The return value is the previous width in world
    // units. A width of 0.1 comes to 0.2 and is raised to 1 on the device, while penwidth() still
    // answers 0.1.
    EXPECT_EQ(c.setpenwidth(2.5), 0);
    EXPECT_EQ(d2.penwidth(), 5);
    EXPECT_EQ(c.setpenwidth(0.1), 2.5);
    EXPECT_EQ(d2.penwidth(), 1) << "at least one device unit";
    EXPECT_EQ(c.penwidth(), 0.1);
    c.setpenmode(pmNotXor);
    EXPECT_EQ(d2.penmode(), pmNotXor);
}

TEST_F(RealCanvas, CrossOnlyInsideTheWorldWindowInRed)
{
    canvas.cross(50, 50);
    canvas.cross(101, 50);
    EXPECT_EQ(dev.pencolor(), 255);
    EXPECT_EQ(dev.segments(), (std::vector<std::string>{"45,50-55,50", "50,55-50,45"}));
}

TEST(RealCanvasNoDevice, DrawingWithoutADeviceDoesNothing)
{
    trealcanvas c(nullptr, devrect(0, 0, 100, 100), floatrect(0, 0, 100, 100));
    const tfloatpoint pts[] = {{0, 0}, {10, 10}, {0, 10}};
    c.line(0, 0, 10, 10);
    c.circle(5, 5, 2);
    c.polygon(bsSolid, pts, nullptr, 0);
    c.closedpolyline(pts);
    c.rectangle(floatrect(0, 0, 5, 5));
    EXPECT_EQ(c.setpenwidth(3), 0);
    EXPECT_EQ(c.penwidth(), 3);
}

TEST_F(RealCanvas, ZoomAboutTheCentre)
{
    const tview start = viewof(canvas);
    canvas.zoom(1);
    canvas.zoom(0);
    expectview(canvas, start, "1 and 0");
    EXPECT_EQ(canvas.viewhistory().count(), 0) << "no view saved";

    // Factor 2 halves the scale and shows twice the width, 200 units about (50, 50). The offsets
    // hold the centre in place: 0.5 * 50 + 25 = 50 and -0.5 * 50 + 75 = 50.
    canvas.zoom(2);
    expectview(canvas, {0.5f, -0.5f, 25, 75, floatrect(-50, -50, 150, 150)}, "zoom 2");
    EXPECT_EQ(canvas.viewhistory().count(), 1);
    canvas.zoom(-0.5f);
    expectview(canvas, start, "negative factor as its absolute value");
}

TEST_F(RealCanvas, PanAndCentreMoveThePicture)
{
    canvas.centreon(200, 300);
    float cx, cy;
    canvas.worldwindow().centre(cx, cy);
    EXPECT_FLOAT_EQ(cx, 200);
    EXPECT_FLOAT_EQ(cy, 300);

    const tdevicepoint before = canvas.todevice(200, 300);
    canvas.panpixels(10, -7);
    const tdevicepoint after = canvas.todevice(200, 300);
    EXPECT_EQ(after.x - before.x, 10);
    EXPECT_EQ(after.y - before.y, -7);
    canvas.pan(5, 5);
    EXPECT_EQ(canvas.todevice(200, 300).x - after.x, 5);
    EXPECT_EQ(canvas.viewhistory().count(), 3);

    canvas.showrect(floatrect(0, 0, 10, 10));
    EXPECT_FLOAT_EQ(canvas.scalex(), 10);
    EXPECT_EQ(canvas.viewhistory().count(), 4);
}

TEST_F(RealCanvas, BackAndForwardWalkTheViews)
{
    const tview v0 = viewof(canvas);
    canvas.zoom(2);
    const tview v1 = viewof(canvas);
    canvas.zoom(2);
    const tview v2 = viewof(canvas);

    // Two steps forward must reach v2 again further down, so the view being left here has to stay
    // in the history too.
    canvas.zoomback();
    expectview(canvas, v1, "back 1");
    EXPECT_TRUE(canvas.viewhistory().steppedback());
    canvas.zoomback();
    expectview(canvas, v0, "back 2");
    canvas.zoomback();
    expectview(canvas, v0, "back at the first view changes nothing");
    canvas.zoomforward();
    expectview(canvas, v1, "forward 1");
    // steppedback tells which way the last step went, not whether views lie ahead: v2 can still be
    // reached from here.
    EXPECT_FALSE(canvas.viewhistory().steppedback());
    canvas.zoomforward();
    expectview(canvas, v2, "forward 2");
    canvas.zoomforward();
    expectview(canvas, v2, "forward at the newest view changes nothing");

    // A step back right after a step forward shows the previous view at once.
    canvas.zoomback();
    expectview(canvas, v1, "back after forward");
    canvas.zoomforward();
    expectview(canvas, v2, "forward again");

    // A new view after a step back drops the forward views.
    canvas.zoomback();
    canvas.zoomback();
    expectview(canvas, v0, "back to the start");
    // The pan takes the place of v1 and v2 in the history, so v3 follows v0 directly.
    canvas.pan(10, 0);
    const tview v3 = viewof(canvas);
    canvas.zoomforward();
    expectview(canvas, v3, "nothing to go forward to");
    canvas.zoomback();
    expectview(canvas, v0, "back from the new view");
}

TEST_F(RealCanvas, ViewStepsKeepTheClipWindowAndHistoryHoldsAHundred)
{
    canvas.setclipwindow(floatrect(1, 2, 3, 4));
    canvas.zoom(2);
    canvas.zoomback();
    EXPECT_TRUE(canvas.clipwindow().equals(floatrect(1, 2, 3, 4)));

    for (int i = 0; i < 150; ++i)
        canvas.pan(1, 0);
    // Past 100 views the oldest have to make room. The cursor counts from 0, so 99 is the last
    // place.
    EXPECT_EQ(canvas.viewhistory().count(), 100);
    EXPECT_EQ(canvas.viewhistory().cursor(), 99);
}

namespace
{

// Runs the "event handlers" of a test: counts its calls and raises the abort
// flag on the given one.
class tscriptedpump : public tmessagepump
{
  public:
    tscriptedpump(trealcanvas &canvas, int abortat) : canvas_(canvas), abortat_(abortat) {}
    void pump() override
    {
        // Testing for equality raises the flag on that one call alone. The fourth call, made after
        // the flag is cleared, leaves it down.
        if (++calls == abortat_)
            canvas_.setabort(true);
    }
    int calls = 0;

  private:
    trealcanvas &canvas_;
    int abortat_;
};

// Takes the pump out again in its destructor, even when a test ends early, so no pointer to a dead
// pump stays registered. It must be declared after the pump in order to be destroyed before it.
struct tpumpregistration {
    explicit tpumpregistration(tmessagepump *p) { setmessagepump(p); }
    ~tpumpregistration() { setmessagepump(nullptr); }
};

} // namespace

TEST_F(RealCanvas, AbortPollPumpsUntilAHandlerRaisesTheFlag)
{
    EXPECT_FALSE(canvas.aborted()) << "no pump registered";

    tscriptedpump pump(canvas, 3);
    tpumpregistration reg(&pump);
    EXPECT_FALSE(canvas.aborted());
    EXPECT_FALSE(canvas.aborted());
    // The poll pumps first and reads the flag afterwards, so a flag raised during this very call
    // already counts.
    EXPECT_TRUE(canvas.aborted()) << "raised by the third pump";
    EXPECT_EQ(pump.calls, 3);
    EXPECT_TRUE(canvas.aborted());
    EXPECT_EQ(pump.calls, 3) << "with the flag set no message is taken";

    canvas.setabort(false);
    EXPECT_FALSE(canvas.aborted());
    EXPECT_EQ(pump.calls, 4);
}
