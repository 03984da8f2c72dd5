/*
 * Checks which strokes, circles, arcs and points come out when a map line is drawn in each of the
 * line type kinds tested. A test fills line type 1, builds a line of that type in the fixture's
 * point store and draws it on a canvas whose device records the calls. The expected primitives,
 * given in map units, go through a second canvas with the same device rectangle and world window,
 * and both recordings are turned into strings and compared in order. Type, settings and label
 * painter are shared global state, so a type must be set before the draw and the fixture resets
 * everything around each test.
 */
#include "mapdoc/elements/linestyles.h"

#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// One expected canvas call in map units: Line, Circle, Arc or Point.
struct tprim {
    char kind;
    // The meaning depends on the kind: a line holds both end points, a circle its centre and
    // radius, an arc its centre, radius, start and end angle, a point just x and y. Unused slots
    // are 0.
    double v[5];
    tcolor colour = -1; // -1: the colour of the case
};
tprim L(double x1, double y1, double x2, double y2, tcolor c = -1)
{
    return {'L', {x1, y1, x2, y2, 0}, c};
}
tprim C(double x, double y, double r)
{
    return {'C', {x, y, r, 0, 0}};
}
tprim A(double x, double y, double r, double a0, double a1)
{
    return {'A', {x, y, r, a0, a1}};
}
tprim P(double x, double y)
{
    return {'P', {x, y, 0, 0, 0}};
}
using tprims = std::vector<tprim>;

// Marks on a line running east at y = 50.
tprims tick(double x, double half)
{
    // The second argument is half the tick's length, so tick(14, 1) runs from y = 49 to y = 51.
    return {L(x, 50 - half, x, 50 + half)};
}
// The two sizes are half extents. The sides start at the corner where both offsets are positive,
// and their order and direction matter because the recorded strokes are compared one by one, start
// point first.
tprims rect(double cx, double cy, double along, double across)
{
    return {L(cx + along, cy + across, cx - along, cy + across),
            L(cx - along, cy + across, cx - along, cy - across),
            L(cx - along, cy - across, cx + along, cy - across),
            L(cx + along, cy - across, cx + along, cy + across)};
}
// The two legs stand half an interval apart, centred on x, and hang down from the line; the
// crossbar sits at half their depth. For hmark(13, 1, 1) the legs are at 12.75 and 13.25, from y =
// 50 to 49, with the bar at 49.5, and the bar is drawn first.
tprims hmark(double x, double size, double interval)
{
    const double l = interval / 2, cy = 50 - size / 2;
    return {L(x - l / 2, cy, x + l / 2, cy), L(x - l / 2, 50, x - l / 2, 50 - size),
            L(x + l / 2, 50, x + l / 2, 50 - size)};
}
// The left list is taken by value, so shared lists such as the plain base line stay unchanged. The
// order of the operands is the expected drawing order.
tprims operator+(tprims a, const tprims &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const tcolor blue = 0xFF0000;

// A line type's style and scaled sizes.
struct tparams {
    // The cases fill this struct by position, so the order of the fields must stay as it is. The
    // function settype shows which field of the line type each one goes to.
    int kind;
    double h = 0, i = 0, d = 0, f = 0;
    int n = 0, t = 0;
};

class LineStylesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // These objects outlive a single test, so settings, tables or counters left by an earlier
        // one would otherwise change the strokes drawn here.
        shellsettings().reset();
        enginevars().reset();
        enginevars().mapscale = 1000; // 1 mm on paper = 1 map unit
        nomtables().reset();
        linecounters().reset();
        linelabelpainter() = nullptr;
    }
    void TearDown() override
    {
        // The lines hold a pointer to the store, which is a member of the fixture, so they are
        // deleted here while it still exists.
        for (tline *l : owned_)
            delete l;
        // A painter set by a test may capture that test's local variables by reference and must
        // not outlast it.
        linelabelpainter() = nullptr;
    }

    static void settype(const tparams &p)
    {
        // Entry 1 is the type that line() gives to its lines. A second call overwrites it, so only
        // one style is in force at a time.
        tlinetype &t = linetypes()[1];
        t.kind = static_cast<uint8_t>(p.kind);
        t.shatch = static_cast<float>(p.h);
        t.sinterval = static_cast<float>(p.i);
        t.sdistance = static_cast<float>(p.d);
        t.sfourth = static_cast<float>(p.f);
        t.points = p.n;
        t.transverse = p.t;
        // At 10 device units per map unit this thickness comes to 2 device units, the pen width
        // expected on paper.
        t.sthickness = 0.2f;
    }
    // Hands over a line made elsewhere, such as the second half of a split, so that TearDown
    // deletes it. A line from line() is already owned and must not be adopted again.
    void adopt(tline *l) { owned_.push_back(l); }
    tline *line(const std::vector<tfloatpoint> &pts)
    {
        auto *l = new tline(&store, 1);
        owned_.push_back(l);
        // The new points are appended to the shared store, so the line's range begins at the
        // current count. The last index starts one below it, which makes the range empty until a
        // point is added.
        l->firstpoint = store.count();
        l->lastpoint = l->firstpoint - 1;
        for (const tfloatpoint &p : pts)
            l->lastpoint = store.add(p.x, p.y);
        // The bounds depend on the points, so they are computed after the last one is stored.
        l->calcbounds();
        return l;
    }
    void draw(tline *l, tcolor colour = blue)
    {
        const bool abort = false;
        DrawLineByStyle(abort, canvas, l, colour);
    }
    // The expected calls made on a canvas of the same kind, as device records.
    std::vector<std::string> render(const tprims &prims, tcolor colour, bool paper = false)
    {
        trecordcanvas dev;
        // Sharing the rectangle and window of the tested canvas gives both sides the same scaling
        // and rounding, so the results can be compared as exact integers.
        trealcanvas c(&dev, canvas.devicerect(), canvas.worldwindow());
        c.setprintoutput(paper);
        c.setnativecircle(!paper);
        // The pen width is read from the tested canvas at this moment, so render() belongs after
        // the draw it is compared with.
        c.setpenwidth(canvas.penwidth());
        for (const tprim &p : prims) {
            // Only -1 stands for the colour of the case. Colour 0 is a real colour and is passed
            // on as it is.
            c.setcolor(p.colour == -1 ? colour : p.colour);
            const double *v = p.v;
            switch (p.kind) {
            case 'L':
                c.line(v[0], v[1], v[2], v[3]);
                break;
            case 'C':
                c.circle(v[0], v[1], v[2]);
                break;
            case 'A':
                c.arc(v[0], v[1], v[2], v[3], v[4]);
                break;
            default:
                c.point(v[0], v[1]);
            }
        }
        return describe(dev);
    }
    // Reduces a recording to what is visible: strokes with both ends, and ellipses, each with its
    // pen colour. Other calls leave no text, so two recordings may differ in pen changes or
    // redundant moves and still be equal.
    static std::vector<std::string> describe(const trecordcanvas &dev)
    {
        std::vector<std::string> out;
        tdevicepoint at;
        for (const tdevicerecord &r : dev.records()) {
            const std::string colour = " #" + std::to_string(r.pencolor);
            auto pt = [](tdevicepoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); };
            // A move only changes where the next stroke starts, and a stroke leaves the position
            // at its end. A move to 100,500 followed by lines to 130,500 and 150,500 gives two
            // strokes, the second starting at 130,500.
            if (r.call == tdevicecall::moveto)
                at = r.a;
            else if (r.call == tdevicecall::lineto)
                out.push_back("L " + pt(at) + "-" + pt(r.a) + colour), at = r.a;
            else if (r.call == tdevicecall::ellipse)
                out.push_back("E " + pt(r.a) + " " + pt(r.b) + colour);
        }
        return out;
    }
    std::vector<std::string> drawn() const { return describe(device); }

    // The device is declared ahead of the canvas that draws on it, so it is built first and
    // destroyed last.
    tpointstore store;
    trecordcanvas device;
    // 10 device units per map unit.
    trealcanvas canvas{&device, {0, 0, 1000, 1000}, floatrect(0, 0, 100, 100)};

  private:
    std::vector<tline *> owned_;
};

struct tstylecase {
    const char *name;
    tparams type;
    std::vector<tfloatpoint> points;
    tprims expected;
    // The members from here on have defaults, so a case names them only when it departs from an
    // unpatterned, zero width, blue line with plotel on.
    uint8_t patterned = 0;
    float width = 0;
    tcolor colour = blue;
    bool plotel = true;
};

const std::vector<tfloatpoint> east = {{10, 50}, {30, 50}};
const std::vector<tfloatpoint> east10 = {{10, 50}, {20, 50}};
const tprims plain = {L(10, 50, 30, 50)};
// Dash 3 and gap 2 give a period of 5, so dashes start at 10, 15, 20 and 25. The last gap ends
// exactly at 30, and no empty dash may follow there.
const tprims dashes = {L(10, 50, 13, 50), L(15, 50, 18, 50), L(20, 50, 23, 50), L(25, 50, 28, 50)};

TEST_F(LineStylesTest, EveryStyleDrawsItsPattern)
{
    // The cosine of 30 degrees, which is the height of an equilateral triangle with side 1. The
    // triangles of style 21 have sides 1, 2 and 1, so their heights are this value once, twice and
    // once.
    const double c30 = 0.8660254038;
    // The numbers after the kind are read as in tparams. In the dot-dash case {5, 4, 1, 0, 0, 2} a
    // dash of 4 is followed by 2 points at steps of 1 and one more step, a period of 7, so dashes
    // start at 10, 17 and 24. In the tick groups of style 9 the first mark comes after half of the
    // 6, at 13, and the groups repeat every 9. A colour is given to a primitive only where the
    // style departs from the line's own, as with 11 in style 16.
    const tstylecase cases[] = {
        {"0 plain", {0}, east, plain},
        {"1 plain", {1, 3, 2}, east, plain},
        {"3 plain", {3, 3, 2}, east, plain},
        {"17 plain", {17, 3, 2}, east, plain},
        {"25 plain", {25, 3, 2}, east, plain},
        {"above 26 plain", {99, 3, 2}, east, plain},
        {"2 dashed", {2, 3, 2}, east, dashes},
        {"8 dashed", {8, 3, 2}, east, dashes},
        {"24 dashed", {24, 3, 2}, east, dashes},
        {"4 patterned", {4, 3, 2}, east, dashes, 1},
        {"4 without the flag is plain", {4, 3, 2}, east, plain, 0},
        {"2 a dash bends round a vertex",
         {2, 3, 1},
         {{10, 50}, {12, 50}, {12, 60}},
         {L(10, 50, 12, 50), L(12, 50, 12, 51), L(12, 52, 12, 55), L(12, 56, 12, 59)}},
        {"5 dot-dash",
         {5, 4, 1, 0, 0, 2},
         east,
         {L(10, 50, 14, 50), P(15, 50), P(16, 50), L(17, 50, 21, 50), P(22, 50), P(23, 50), L(24, 50, 28, 50),
          P(29, 50)}},
        {"6 vertex circles, repeats skipped",
         {6},
         {{10, 50}, {20, 50}, {20, 50}, {20, 60}},
         {C(10, 50, 0.75), C(20, 50, 0.75), C(20, 60, 0.75)}},
        {"7 dot-dash with end ticks",
         {7, 4, 1, 1, 0, 2},
         {{10, 50}, {25, 50}},
         tprims{L(10, 50, 14, 50), P(15, 50), P(16, 50), L(17, 50, 21, 50), P(22, 50), P(23, 50),
                L(24, 50, 25, 50)} +
             tick(14, 1) + tick(17, 1) + tick(21, 1) + tick(24, 1)},
        {"9 tick groups",
         {9, 6, 1, 0.5, 0, 2},
         east,
         plain + tick(13, 0.5) + tick(14, 0.5) + tick(22, 0.5) + tick(23, 0.5)},
        {"9 with no points is plain", {9, 6, 1, 0.5, 0, 0}, east, plain},
        {"10 dashes and circle groups",
         {10, 6, 1, 0.5, 0, 2},
         east,
         {L(10, 50, 16, 50), L(19, 50, 25, 50), L(28, 50, 30, 50), C(17, 50, 0.5), C(18, 50, 0.5),
          C(26, 50, 0.5), C(27, 50, 0.5)}},
        {"11 dashes with ticks",
         {11, 4, 2, 0.5, 0, 1, 1},
         east,
         tprims{L(10, 50, 14, 50), L(16, 50, 20, 50), L(22, 50, 26, 50), L(28, 50, 30, 50)} + tick(12, 0.5) +
             tick(24, 0.5)},
        {"12 arrows, squares",
         {12, 3, 0, 1, 0, 3},
         east,
         rect(10, 50, 1, 1) + tprims{L(12, 50.5, 13, 50), L(12, 49.5, 13, 50), L(10, 50, 30, 50),
                                     L(28, 50.5, 27, 50), L(28, 49.5, 27, 50), P(30, 50)}},
        {"12 arrows, circles and a short shaft",
         {12, 3, 0, 1, 0, 2},
         east,
         {C(10, 50, 1), L(12, 50.5, 13, 50), L(12, 49.5, 13, 50), L(11, 50, 29, 50), L(28, 50.5, 27, 50),
          L(28, 49.5, 27, 50), P(30, 50)}},
        {"12 arrows without the full shaft",
         {12, 3, 0, 1, 0, 2},
         east,
         {C(10, 50, 1), L(12, 50.5, 13, 50), L(12, 49.5, 13, 50), L(11, 50, 13, 50), L(27, 50, 29, 50),
          L(28, 50.5, 27, 50), L(28, 49.5, 27, 50), P(30, 50)},
         0,
         0,
         blue,
         false},
        {"13 ticks with circles",
         {13, 6, 1, 2, 0, 1},
         east,
         plain + tprims{L(14, 50, 14, 52), C(14, 52, 1), L(22, 50, 22, 52), C(22, 52, 1)}},
        {"14 alternating ticks",
         {14, 5, 0.5, 1},
         east,
         plain + tprims{L(15, 50, 15, 49), L(20, 50, 20, 49.5), L(25, 50, 25, 49), L(30, 50, 30, 49.5)}},
        {"15 double line with its centre",
         {15, 2, 0, 0, 0, 1},
         {{10, 50}, {20, 50}, {20, 60}},
         {L(10, 50, 20, 50), L(20, 50, 20, 60), L(10, 51, 19, 51), L(19, 51, 19, 60), L(10, 49, 21, 49),
          L(21, 49, 21, 60)}},
        {"15 double line only",
         {15, 2, 0, 0, 0, 2},
         {{10, 50}, {20, 50}, {20, 60}},
         {L(10, 51, 19, 51), L(19, 51, 19, 60), L(10, 49, 21, 49), L(21, 49, 21, 60)}},
        {"16 hollow dashes in colour 11",
         {16, 3, 2, 1},
         east10,
         {L(10, 50, 10, 51, 11), L(10, 50, 13, 50, 11), L(10, 51, 13, 51, 11), L(13, 50, 13, 51, 11),
          L(15, 50, 15, 51, 11), L(15, 50, 18, 50, 11), L(15, 51, 18, 51, 11), L(18, 50, 18, 51, 11)}},
        {"16 hollow dash of the line's width round a corner",
         {16, 6, 2, 1},
         {{10, 50}, {14, 50}, {14, 60}},
         {L(10, 50, 10, 52, 11), L(10, 50, 14, 50, 11), L(10, 52, 12, 52, 11), L(14, 50, 14, 52, 11),
          L(12, 52, 12, 52, 11), L(14, 52, 12, 52, 11), L(14, 54, 12, 54, 11), L(14, 54, 14, 60, 11),
          L(12, 54, 12, 60, 11), L(14, 60, 12, 60, 11)},
         0,
         2},
        {"16 in colour 0 stays 0",
         {16, 3, 2, 1},
         {{10, 50}, {12, 50}},
         {L(10, 50, 10, 51), L(10, 50, 12, 50), L(10, 51, 12, 51), L(12, 50, 12, 51)},
         0,
         0,
         0},
        {"18 ladder",
         {18, 5, 1},
         east10,
         {L(10, 49, 10, 51), L(15, 49, 15, 51), L(10, 51, 15, 51), L(20, 49, 20, 51), L(15, 49, 20, 49)}},
        {"19 dot pairs one colour up",
         {19, 5, 0, 1},
         east10,
         {L(10, 50, 20, 50), L(15, 51, 15, 51, 1), L(15, 49, 15, 49, 1), L(20, 51, 20, 51, 1),
          L(20, 49, 20, 49, 1)},
         0,
         0,
         0},
        {"20 dashes and circle groups",
         {20, 4, 2, 0.5, 0, 1, 0},
         east,
         {L(10, 50, 14, 50), L(16, 50, 20, 50), L(22, 50, 26, 50), L(28, 50, 30, 50), C(13, 50, 0.5),
          C(19, 50, 0.5), C(25, 50, 0.5)}},
        {"21 chevrons closed into triangles",
         {21, 6, 2, 1, 4, 1},
         {{10, 50}, {24, 50}},
         {L(10, 50, 24, 50), L(14, 50, 14.5, 50 - c30), L(14, 50, 13.5, 50 - c30),
          L(14.5, 50 - c30, 13.5, 50 - c30), L(20, 50, 21, 50 - 2 * c30), L(20, 50, 19, 50 - 2 * c30),
          L(21, 50 - 2 * c30, 19, 50 - 2 * c30), L(24, 50, 24.5, 50 - c30), L(24, 50, 23.5, 50 - c30),
          L(24.5, 50 - c30, 23.5, 50 - c30)}},
        {"22 half circles on a plain line",
         {22, 4, 2, 1, 0, 1, 1},
         east,
         plain + tprims{A(16, 50, 1, -90, 90), A(24, 50, 1, -90, 90)}},
        {"22 half circles on a double line",
         {22, 4, 2, 1, 0, 1, 2},
         east,
         {L(10, 51, 30, 51), L(10, 49, 30, 49), A(16, 50, 1, -90, 90), A(24, 50, 1, -90, 90)}},
        {"22 half circles alone",
         {22, 4, 2, 1, 0, 1, 3},
         east,
         {A(16, 50, 1, -90, 90), A(24, 50, 1, -90, 90)}},
        {"23 box chain",
         {23, 4, 2, 1},
         east,
         plain + rect(10, 50, 1, 1) + rect(10, 50, 0.5, 0.5) + rect(13.5, 50, 2, 1) + rect(13.5, 50, 2, 0.5) +
             rect(21, 50, 2, 1) + rect(21, 50, 2, 0.5) + plain},
        {"26 H marks in pairs",
         {26, 6, 1, 2, 0, 2},
         east,
         hmark(13, 1, 1) + hmark(14, 2, 1) + hmark(20, 1, 1) + hmark(21, 2, 1) + hmark(27, 1, 1) +
             hmark(28, 2, 1)},
        {"26 short line: marks from the middle",
         {26, 6, 1, 2, 0, 1},
         east10,
         tprims{L(10, 50, 20, 50)} + hmark(15, 1, 1) + hmark(16, 2, 1)},
    };
    for (const tstylecase &c : cases) {
        SCOPED_TRACE(c.name);
        // The device and the type entry are reused by all cases. Lines of earlier cases stay in
        // the store, but each has its own range of points and is not drawn again.
        device.clear();
        settype(c.type);
        shellsettings().plotel = c.plotel;
        tline *l = line(c.points);
        l->patterned = c.patterned;
        l->width = c.width;
        draw(l, c.colour);
        EXPECT_EQ(drawn(), render(c.expected, c.colour));
    }
}

TEST_F(LineStylesTest, PhaseIsBroughtIntoThePeriodFirst)
{
    // Dash 2 and gap 2 give a period of 4. Each of the phases comes to 3 within it: -1 + 4, -5 + 8
    // and 4000003 - 4000000. The line thus starts in the gap with 1 unit left, and its first dash
    // begins at 11.
    settype({2, 2, 2});
    const tprims expected = {L(11, 50, 13, 50), L(15, 50, 17, 50), L(19, 50, 20, 50)};
    for (float phase : {3.0f, -1.0f, -5.0f, 4000003.0f}) {
        SCOPED_TRACE(phase);
        device.clear();
        tline *l = line(east10);
        l->dashphase = phase;
        draw(l);
        EXPECT_EQ(drawn(), render(expected, blue));
    }
}

TEST_F(LineStylesTest, PatternsWithoutLengthEndAtOnce)
{
    // Every step 0 would keep the walk at its first vertex for ever.
    for (int kind : {2, 5, 7, 9, 10, 11, 13, 14, 16, 18, 19, 20, 21, 22, 23, 26}) {
        SCOPED_TRACE(kind);
        // Both lengths are 0 while the mark size and the counts are not, so a style still has
        // marks to draw but no distance to advance by.
        settype({kind, 0, 0, 1, 0, 2, 1});
        device.clear();
        draw(line(east10));
        // The base line at most, no marks piling up on one spot.
        EXPECT_LT(device.records().size(), 50u);
    }
    settype({11, 4, 2, 0.5, 0, -1, 1}); // a negative count of marks
    device.clear();
    draw(line(east10));
    EXPECT_LT(device.records().size(), 100u);
    // Here the negative interval works against the dash length, so the walk must end although one
    // of its steps points backwards.
    settype({20, 4, -2, 0.5, 0, 1, 1});
    device.clear();
    draw(line(east10));
    EXPECT_LT(device.records().size(), 100u);
}

TEST_F(LineStylesTest, PatternsTooFineForThePenEndToo)
{
    // Steps below the resolution of the pen position, and a huge count of
    // marks; drawn on a canvas without a device, as only the end matters.
    trealcanvas blind(nullptr, {0, 0, 1000, 1000}, floatrect(0, 0, 100, 100));
    const bool go = false;
    // A step of 1e-30 is not 0, yet adding it to a position near 10 gives the same number again,
    // so a test for zero alone would not end the walk.
    settype({2, 1e-30, 1e-30});
    DrawLineByStyle(go, blind, line(east10), blue);
    // This is the largest 32-bit int, so even adding 1 to the count in int arithmetic would
    // overflow. The phase of 5 makes the draw start inside such a period. There is nothing to
    // compare: the test passes when both calls return.
    settype({9, 6, 1, 0.5, 0, 2147483647});
    tline *l = line(east10);
    l->dashphase = 5;
    DrawLineByStyle(go, blind, l, blue);
}

TEST_F(LineStylesTest, SplitLineContinuesItsDashPattern)
{
    settype({2, 3, 2});
    tline *l = line(east);
    tline *n = nullptr;
    // The cut at 21.5 falls 1.5 into the dash from 20 to 23. The second part must go on with the
    // remaining 1.5 up to 23; starting afresh it would draw a dash to 24.5. The assertion stops
    // the test before a null second line is used.
    ASSERT_TRUE(l->split(l->firstpoint, 21.5f, 50, &n));
    adopt(n);
    draw(l);
    draw(n);
    EXPECT_EQ(drawn(), render({L(10, 50, 13, 50), L(15, 50, 18, 50), L(20, 50, 21.5, 50), L(21.5, 50, 23, 50),
                               L(25, 50, 28, 50)},
                              blue));
}

TEST_F(LineStylesTest, PaperCanvasDrawsCirclesAsSegments)
{
    settype({13, 6, 1, 2, 0, 1});
    const tprims expected = plain + tprims{L(14, 50, 14, 52), C(14, 52, 1), L(22, 50, 22, 52), C(22, 52, 1)};
    shellsettings().thinlines = true;

    draw(line(east));
    EXPECT_EQ(drawn(), render(expected, blue));
    EXPECT_EQ(device.penwidth(), 1); // one device unit on screen

    device.clear();
    // From here circles are broken into segments, and thinlines no longer decides the pen width.
    canvas.setprintoutput(true);
    canvas.setnativecircle(false);
    draw(line(east));
    EXPECT_EQ(drawn(), render(expected, blue, true));
    EXPECT_EQ(device.penwidth(), 2); // the type's 0.2 on paper
    // The line and the two ticks make 3 strokes, so the two circles must supply at least 68.
    // Without this check the comparison would also hold if both canvases still drew whole
    // ellipses.
    EXPECT_GT(drawn().size(), 70u);
}

TEST_F(LineStylesTest, BoxTestedPaintersSkipLinesOutsideTheView)
{
    // The window ends at 100, so this line lies wholly outside it. The painters are called
    // directly, and not even a move may reach the device.
    const tline *far = line({{500, 500}, {600, 500}});
    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and the braced list needs a single one.
    for (auto paint : {+[](trealcanvas &c, const tline &l) { drawplain(c, l, blue); },
                       +[](trealcanvas &c, const tline &l) { drawdashed(c, l, blue, 1, 1); },
                       +[](trealcanvas &c, const tline &l) { drawvertexcircles(c, l, blue); }}) {
        paint(canvas, *far);
        EXPECT_TRUE(device.records().empty());
    }
    // The walk reads the abort flag between vertices.
    const bool stop = true;
    // This line is in view, so only the flag can keep the strokes away. Just the visible output is
    // checked here, not the raw records.
    const tline *l = line(east);
    drawhalfcircles(stop, canvas, *l, blue, 1, 1, 2, 4);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(LineStylesTest, LabelIsDrawnAfterTheStrokes)
{
    settype({0});
    std::vector<std::string> seen;
    tline *l = line(east);
    // The painter takes its snapshot in the middle of the draw. One stroke in it shows that the
    // line was already on the device, while a painter that was never called would leave the list
    // empty.
    linelabelpainter() = [&](trealcanvas &, tline &which) {
        EXPECT_EQ(&which, l);
        seen = drawn();
    };
    draw(l);
    EXPECT_EQ(seen.size(), 1u);
    // A null line must be accepted and return without a crash.
    DrawLineByStyle(false, canvas, nullptr, blue);
}

} // namespace
