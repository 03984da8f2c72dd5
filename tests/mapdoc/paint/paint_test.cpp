/*
 * Checks the map painter by painting small maps built in memory and reading back the device calls
 * that were recorded. Each layer has a colour of its own, and the test font draws a character as
 * one upright stroke whose height identifies it, so drew() can tell whether a layer appeared and
 * spelled() can read its labels. Settings, type tables, painter hooks and the message pump are
 * global; the fixture resets them and fills in the types it needs before each test. Switches and
 * hooks must be set before painting, and the device cleared between two paintings whose records
 * must not mix. A few cases paint into a QImage and compare pixels instead.
 */
#include "mapdoc/paint/paint.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/fill.h"
#include "foundation/pump.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "foundation/strokefont.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/drobs.h"
#include "mapdoc/elements/elements.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/linestyles.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/contourpaint.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/mapdoc/mapfixture.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Packs one pen position into a word: x in the low byte, y in the high byte, seven bits each, with
// the top bit of y saying whether to draw. The top bit of x is always set, so no point equals the
// 0 that closes a character. A drawn point (10, 0) becomes 0x808A, a move to (0, 0) becomes
// 0x0080.
constexpr uint16_t glyphpoint(int x, int y, bool draw)
{
    return uint16_t((0x80 | (x & 0x7F)) | (((draw ? 0x80 : 0) | (y & 0x7F)) << 8));
}

// The characters the labels of these tests use: Windows-1251 "а" and "и", and
// "Ё", which the real fonts have where MIK keeps "и".
constexpr std::string_view glyphs = "0123456789,./+-*ABCHL\xE0\xE8\xA8";

// Text font 1 whose character glyphs[i] is one upright stroke 2 (i + 1) units
// high, so that the recorded strokes spell the text back; symbol font 1 has
// 'a', a stroke to the right.
class tfontsetup
{
  public:
    // Replaces entries of the global font table, so the constructor saves every record first and
    // the destructor puts them back. As a member of the fixture it is in place before SetUp() and
    // until after TearDown().
    tfontsetup()
    {
        for (int i = 0; i < fontrecordcount; ++i)
            saved_[i] = fontrecord(i + 1);
        tstrokefont text;
        text.height = 10;
        // A closing 0 at the start pushes the first real character to offset 1.
        text.strokes.push_back(0);
        for (int c = 32; c < 256; ++c) {
            const std::size_t i = glyphs.find(char(c));
            // Printable ASCII without a stroke still gets a width and an empty stroke list, so it
            // takes up room in a text without drawing. Codes above 126 are set up only if they are
            // among the glyphs.
            if (c > 126 && i == std::string_view::npos)
                continue;
            text.offsets[c] = uint16_t(text.strokes.size());
            text.widths[c] = 10;
            if (i != std::string_view::npos) {
                text.strokes.push_back(glyphpoint(0, 0, false));
                // The height carries the position in glyphs: '0' is 2 units high, 'B' at index 17
                // is 36, and the last of the 24 characters is 48, which still fits into seven bits
                // with a sign.
                text.strokes.push_back(glyphpoint(0, int(2 * (i + 1)), true));
            }
            text.strokes.push_back(0);
        }
        // The size is in bytes, two for each stroke word.
        text.strokesize = uint16_t(text.strokes.size() * 2);
        textfont(1) = text;
        tstrokefont sym;
        sym.symbol = true;
        sym.height = symbolfontheight;
        sym.strokes.push_back(0);
        sym.offsets['a'] = uint16_t(sym.strokes.size());
        sym.widths['a'] = 10;
        sym.strokes.insert(sym.strokes.end(), {glyphpoint(0, 0, false), glyphpoint(10, 0, true), 0});
        sym.strokesize = uint16_t(sym.strokes.size() * 2);
        *symbolfont(1) = sym;
    }
    ~tfontsetup()
    {
        for (int i = 0; i < fontrecordcount; ++i)
            fontrecord(i + 1) = saved_[i];
    }

  private:
    std::array<tstrokefont, fontrecordcount> saved_;
};

// Colours that tell the layers apart in the recording.
constexpr tcolor linecolour = 0x000011, otdelcolour = 0x000022, podcolour = 0x000033, textcolour = 0x000044,
                 signcolour = 0x000055, drobcolour = 0x000066, pointcolour = 0x000077,
                 selectcolour = 0x808080;

// Fills one entry of the global text types with font 1, standing upright. The font is 10 units
// high, so a size of 10 makes a font unit one world unit, which is what spelled() assumes by
// default.
void uprighttype(uint8_t type, tcolor colour, float size)
{
    ttexttype &t = texttypes()[type];
    t.color = colour;
    t.style.color = colour;
    t.style.font = 1;
    t.style.slant = float(std::numbers::pi / 2);
    t.style.sheight = t.style.swidth = size;
    t.visible = 1;
}

class tpumpstub : public tmessagepump
{
  public:
    std::function<void()> onpump;
    int calls = 0;
    void pump() override
    {
        // Counted before the callback runs, so a callback sees 1 during the first call.
        ++calls;
        if (onpump)
            onpump();
    }
};

// World (0, 0)-(1000, 1000) on a 1000 x 1000 device: device x = x, device y = 1000 - y.
class PaintTest : public ::testing::Test
{
  protected:
    // The resets come first, because the label height and the type entries set after them would
    // otherwise be lost. They are repeated in TearDown() so that nothing set here reaches other
    // tests.
    void SetUp() override
    {
        nomtables().reset();
        shellsettings().reset();
        switchesoff();
        enginevars().reset();
        paintswitches().reset();
        layerpainters() = tlayerpainters{};
        paintabort() = false;
        registerlabelpainters();
        nomtables().labelheight = 10;
        uprighttype(1, podcolour, 10);
        uprighttype(3, otdelcolour, 10);
        uprighttype(10, textcolour, 10);
        // Every fraction type writes both its parts with text type 1, whose size is known, so the
        // labels can be read back. Type 2 is then set apart with text type 10 and its own colour
        // for the layer order test.
        for (tdrobtype &d : drobtypes()) {
            d.numtype = 1;
            d.dentype = 1;
        }
        drobtypes()[2].color = drobcolour;
        drobtypes()[2].numtype = drobtypes()[2].dentype = 10;
        // Line type 5 is the one that line() and square() use by default, so the outlines of
        // contours appear in the line colour as well.
        tlinetype &l = linetypes()[5];
        l.color = linecolour;
        l.visible = 1;
        tsigntype &s = signtypes()[4];
        s.symbol = 'a';
        s.font = 1;
        s.scale = s.sscale = 1;
        s.color = signcolour;
        s.visible = 1;
        map = std::make_unique<tafile>();
        map->extents.init(0, 0, 1000, 1000);
    }
    void TearDown() override
    {
        map.reset();
        // Pumps and hooks are set to objects and lambdas local to a test, so they are taken out
        // before anything else can call them.
        setmessagepump(nullptr);
        themefill().fillcontour = nullptr;
        nomtables().reset();
        shellsettings().reset();
        switchesoff();
        enginevars().reset();
        paintswitches().reset();
        layerpainters() = tlayerpainters{};
    }

    // Every case turns on what it draws: all painting switches start off.
    static void switchesoff()
    {
        tshellsettings &s = shellsettings();
        s.rasterisvisible = s.natura2000draw = s.lovisvisible = s.drawfilebox = false;
        s.plotlinesb = s.plottextsb = s.plotuzsb = s.plotuzsc = s.plotdrobsb = s.Plotpoints = false;
        s.plototdelnomerb = s.plotnomerb = s.plotasdrob = s.plototdelasdrob = s.plotnet = false;
        s.cadastreisvisible = false;
        s.plleso = 0;
    }
    static void allswitches(bool on)
    {
        tshellsettings &s = shellsettings();
        // Some settings are left as they are, among them plotnet, plotuzsc and plleso; a test that
        // needs those sets them itself.
        s.drawfilebox = s.plotlinesb = s.plottextsb = s.plotuzsb = s.plotdrobsb = s.Plotpoints = s.plotlabel =
            s.plototdelnomerb = s.plotnomerb = s.plotasdrob = s.plototdelasdrob = s.lovisvisible =
                s.rasterisvisible = s.ortofoto = s.natura2000draw = s.cadastreisvisible = on;
    }

    tline *line(std::vector<tfloatpoint> points, uint8_t type = 5)
    {
        return maptest::addline(*map, points, type);
    }
    // The outline runs counter-clockwise from the lower left corner, and the label point is put in
    // the middle. The text of the label is therefore expected around (x + side / 2, y + side / 2).
    tcontour *square(totdel *otdel, std::string_view name, float x, float y, float side)
    {
        tcontour *c = maptest::addoutline(*map, otdel, name,
                                          {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}, 5);
        c->MoveTo(x + side / 2, y + side / 2);
        return c;
    }
    ttext *text(std::string_view string, uint8_t type, float x, float y)
    {
        ttext *t = nullptr;
        newtextat(t, string, type, 0, x, y, 0, 0);
        map->inserttext(t, type);
        return t;
    }

    std::unique_ptr<tafile> map;
    tfontsetup fonts;
    trecordcanvas device;
    // One world unit is one device pixel here, so expected heights and positions can be read
    // straight from the world coordinates.
    trealcanvas canvas{&device, tdevicerect{0, 0, 1000, 1000}, floatrect(0, 0, 1000, 1000)};
    bool abort = false;
};

// The strokes of one colour read back as texts, one per baseline, top first;
// unit is the device length of one font unit.
std::vector<std::string> spelled(const trecordcanvas &device, tcolor colour, double unit = 1)
{
    // Keyed by the device y of the baseline, which grows downwards, so the ordered map yields the
    // top row first. Texts that share a baseline end up in one string, even if they belong to
    // different labels.
    std::map<int, std::vector<std::pair<int, char>>> rows;
    tdevicepoint from;
    for (const tdevicerecord &r : device.records()) {
        if (r.call == tdevicecall::moveto)
            from = r.a;
        if (r.call != tdevicecall::lineto)
            continue;
        // Counts a stroke only if it goes straight up. Its length gives the index back: 36 pixels
        // at unit 1 are 36 / 2 - 1 = 17, which is 'B'; at unit 1.5 the same letter is 54 pixels
        // long. The side of a 200 unit square would give 99 and is dropped as no character.
        if (r.pencolor == colour && r.a.x == from.x && r.a.y < from.y)
            if (const long i = std::lround((from.y - r.a.y) / unit / 2) - 1;
                i >= 0 && i < long(glyphs.size()))
                rows[from.y].push_back({from.x, glyphs[size_t(i)]});
        // A drawn line leaves the pen at its end, so the next stroke may start there without a
        // move.
        from = r.a;
    }
    std::vector<std::string> out;
    for (auto &[y, chars] : rows) {
        // Sorted by x, so the text reads from left to right whatever the order of drawing was.
        std::sort(chars.begin(), chars.end());
        std::string s;
        for (auto [x, c] : chars)
            s += c;
        out.push_back(s);
    }
    return out;
}

// Looks at drawn lines only, so a change of pen or a circle in the colour does not count.
bool drew(const trecordcanvas &device, tcolor colour)
{
    return std::any_of(device.records().begin(), device.records().end(), [colour](const tdevicerecord &r) {
        return r.call == tdevicecall::lineto && r.pencolor == colour;
    });
}

TEST_F(PaintTest, LayersComeInTheirFixedOrder)
{
    allswitches(true);
    shellsettings().selectionfillcolor = selectcolour;
    shellsettings().redcolor = pointcolour;
    std::vector<std::string> hooks;
    tlayerpainters &layers = layerpainters();
    layers.rasters = [&](tafile &, const bool &, trealcanvas &) { hooks.push_back("rasters"); };
    layers.themes = [&](tafile &, const bool &, trealcanvas &) { hooks.push_back("themes"); };
    layers.natura2000 = [&](tafile &, const bool &, trealcanvas &) { hooks.push_back("natura"); };
    // The device rectangle runs from 0 to 1000 with both ends included, so the photo is asked for
    // in 1001 x 1001 pixels. Returning false says that there is no photo to draw.
    layers.orthophoto = [&](tafile &, const bool &, trealcanvas &, QImage &, int32_t w, int32_t h,
                            const tfloatrect &) {
        hooks.push_back("ortho " + std::to_string(w) + "x" + std::to_string(h));
        return false;
    };
    layers.titleblock = [&](tafile &, const bool &, trealcanvas &, tcolor c) {
        hooks.push_back("title " + std::to_string(c));
    };
    // Stays -1 if the fill is never called, so the comparison further down would fail.
    tcolor filled = -1;
    themefill().fillcontour = [&](const bool &, trealcanvas &c, tcontour &, const tthemeclass &item) {
        filled = item.plotcolour;
        c.setcolor(selectcolour);
        c.line(1, 1, 2, 2);
    };
    totdel *o = map->addotdel("A");
    o->labelx = o->labely = 300;
    o->area = 20000;
    tcontour *c = square(o, "B", 100, 100, 100);
    c->netarea = 10000;
    o->Select();
    line({{500, 50}, {900, 50}});
    text("A", 10, 600, 600);
    tsign *s = nullptr;
    newsignat(s, 4, 700, 700, 0);
    ASSERT_TRUE(map->insertsign(s, 4));
    auto *d = new tdrob(2);
    d->setnumerator("A");
    d->MoveTo(800, 800);
    ASSERT_TRUE(map->insertfraction(d, 2));

    paint(*map, abort, canvas);

    // The underlay comes first, the photo before the rasters, and the title block last. The number
    // after it is the colour handed to its painter.
    EXPECT_EQ(hooks,
              (std::vector<std::string>{"ortho 1001x1001", "rasters", "themes", "natura", "title 255"}));
    const std::map<tcolor, std::string> layer = {{selectcolour, "selection"}, {0, "box"},
                                                 {linecolour, "lines"},       {otdelcolour, "otdel"},
                                                 {podcolour, "pod"},          {textcolour, "texts"},
                                                 {signcolour, "signs"},       {drobcolour, "fractions"},
                                                 {pointcolour, "points"}};
    std::vector<std::string> order;
    for (const tdevicerecord &r : device.drawings()) {
        auto it = layer.find(r.pencolor);
        // Runs of one layer are joined into a single entry, and colours that belong to no layer
        // are passed over. A layer painted in two separate parts would appear twice and fail the
        // comparison.
        if (it != layer.end() && (order.empty() || order.back() != it->second))
            order.push_back(it->second);
    }
    EXPECT_EQ(filled, tintcolor(selectcolour, 10));
    EXPECT_EQ(order, (std::vector<std::string>{"selection", "box", "lines", "otdel", "pod", "texts", "signs",
                                               "fractions", "points"}));
}

TEST_F(PaintTest, WithoutTheForestMapOnlyTheUnderlayIsPainted)
{
    allswitches(true);
    // With the forest map hidden the rasters and the Natura 2000 layer are still called, while the
    // themes, the lines and the texts are left out although their switches are on.
    shellsettings().forestmapshown = false;
    std::vector<std::string> hooks;
    layerpainters().rasters = [&](tafile &, const bool &, trealcanvas &) { hooks.push_back("rasters"); };
    layerpainters().themes = [&](tafile &, const bool &, trealcanvas &) { hooks.push_back("themes"); };
    layerpainters().natura2000 = [&](tafile &, const bool &, trealcanvas &) { hooks.push_back("natura"); };
    line({{10, 10}, {900, 900}});
    text("A", 10, 600, 600);
    paint(*map, abort, canvas);
    EXPECT_EQ(hooks, (std::vector<std::string>{"rasters", "natura"}));
    EXPECT_TRUE(device.drawings().empty());
}

// A map with loaded at 0 is not painted at all, even with its elements present and the switches
// on.
TEST_F(PaintTest, NothingWhileTheMapIsNotLoaded)
{
    allswitches(true);
    line({{10, 10}, {900, 900}});
    map->loaded = 0;
    paint(*map, abort, canvas);
    EXPECT_TRUE(device.drawings().empty());
}

// Two independent settings must both allow a line type: the bit in paintswitches() and the visible
// field of its table entry. The device needs no clearing in between, since the first two paintings
// must leave nothing in the line colour.
TEST_F(PaintTest, SwitchedOffLineTypesAndHiddenEntriesAreSkipped)
{
    shellsettings().plotlinesb = true;
    line({{10, 10}, {900, 10}});
    paintswitches().linetypes.reset(5);
    paint(*map, abort, canvas);
    EXPECT_FALSE(drew(device, linecolour));
    paintswitches().linetypes.set(5);
    linetypes()[5].visible = 0;
    paint(*map, abort, canvas);
    EXPECT_FALSE(drew(device, linecolour));
    linetypes()[5].visible = 1;
    paint(*map, abort, canvas);
    EXPECT_TRUE(drew(device, linecolour));
}

// The expected texts are listed from the top row down, in the way spelled() returns them: the
// number first, then the area.
struct tlabelcase {
    const char *name;
    bool asdrob;
    float netarea;
    uint8_t arealabel;
    std::vector<std::string> expected;
};

class PaintLabelTest : public PaintTest, public ::testing::WithParamInterface<tlabelcase>
{
};

TEST_P(PaintLabelTest, SubcompartmentLabel)
{
    const tlabelcase &p = GetParam();
    shellsettings().plotnomerb = true;
    shellsettings().plotasdrob = p.asdrob;
    tcontour *c = square(map->addotdel("12"), "B", 400, 400, 200);
    c->netarea = p.netarea;
    c->arealabel = p.arealabel;
    // Called directly and not through paint(), so the recording holds nothing but labels.
    paintnumbers(*map, abort, canvas);
    EXPECT_EQ(spelled(device, podcolour), p.expected) << p.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PaintLabelTest,
                         ::testing::Values(tlabelcase{"area in hectares", true, 12345, 1, {"B", "1,2"}},
                                           tlabelcase{"no area and no table row", true, 0, 1, {"B", "0,0"}},
                                           tlabelcase{"area label off", true, 12345, 0, {"B"}},
                                           tlabelcase{"number only", false, 12345, 1, {"B"}}),
                         [](const auto &info) {
                             // The readable case names contain spaces, which a test name may not,
                             // so the name is built from the kind of label and the index.
                             return std::string(info.param.asdrob ? "fraction" : "number") +
                                    std::to_string(info.index);
                         });

TEST_F(PaintTest, CompartmentLabelOfUnknownAreaIsComputedAndZeroGetsItsLeadingZero)
{
    shellsettings().plototdelnomerb = shellsettings().plototdelasdrob = true;
    totdel *o = map->addotdel("7");
    o->labelx = o->labely = 500;
    paintnumbers(*map, abort, canvas);
    // A compartment without contours has area 0 and shows "00,0", where a sub-compartment shows
    // "0,0". The two kinds of label format zero differently.
    EXPECT_EQ(spelled(device, otdelcolour), (std::vector<std::string>{"7", "00,0"}));

    device.clear();
    o->contours = nullptr;
    tcontour *c = square(o, "B", 100, 100, 100);
    c->area = c->netarea = 250000;
    // An area of 0 counts as unknown, so it is added up from the contours. The painting also
    // stores the result in the compartment: 250000 square metres, shown as 25,0 hectares.
    o->area = 0;
    paintnumbers(*map, abort, canvas);
    EXPECT_EQ(o->area, 250000);
    EXPECT_EQ(spelled(device, otdelcolour), (std::vector<std::string>{"7", "25,0"}));

    device.clear();
    shellsettings().plototdelasdrob = false;
    paintnumbers(*map, abort, canvas);
    EXPECT_EQ(spelled(device, otdelcolour), (std::vector<std::string>{"7"}));
}

TEST_F(PaintTest, SubcompartmentLabelsOnlyInNumberedCompartments)
{
    shellsettings().plotnomerb = true;
    // The rule is not a simple upper bound: 9999 and 20000 get their sub-compartment labels, while
    // 10000 and 10001 do not.
    const struct {
        const char *otdel;
        bool labelled;
    } cases[] = {{"20000", true}, {"9999", true}, {"10001", false}, {"10000", false}};
    for (const auto &k : cases) {
        // A new map for each case, so that the compartment of the case before cannot add labels of
        // its own.
        map = std::make_unique<tafile>();
        device.clear();
        square(map->addotdel(k.otdel), "B", 400, 400, 200);
        paintnumbers(*map, abort, canvas);
        EXPECT_EQ(drew(device, podcolour), k.labelled) << k.otdel;
    }
}

TEST_F(PaintTest, MultiPartSubcompartmentGetsOneLabelWithPlleso)
{
    shellsettings().plotnomerb = true;
    // The three parts have their centres at heights 150, 450 and 750, so each label has its own
    // baseline and the number of rows is the number of labels.
    totdel *o = map->addotdel("1");
    square(o, "B", 100, 100, 100);
    square(o, "B", 400, 400, 100);
    square(o, "B", 700, 700, 100);
    paintnumbers(*map, abort, canvas);
    EXPECT_EQ(spelled(device, podcolour).size(), 3u);
    device.clear();
    shellsettings().plleso = 1;
    paintnumbers(*map, abort, canvas);
    EXPECT_EQ(spelled(device, podcolour).size(), 1u);
}

TEST_F(PaintTest, HiddenLabels)
{
    // Labels are missing here for two reasons: a name that begins with a star, or a position
    // outside the window. Showing the star names brings back "*5" and "*B", but not the labels at
    // -500 and beyond 1000.
    shellsettings().plotnomerb = shellsettings().plototdelnomerb = true;
    totdel *star = map->addotdel("*5");
    star->labelx = star->labely = 500;
    totdel *one = map->addotdel("1"), *two = map->addotdel("2");
    one->labelx = two->labelx = -500;
    square(one, "*B", 100, 100, 100);
    square(two, "C", 2000, 2000, 100); // outside the window
    paintnumbers(*map, abort, canvas);
    EXPECT_FALSE(drew(device, otdelcolour));
    EXPECT_FALSE(drew(device, podcolour));

    shellsettings().starnamesshown = true;
    paintnumbers(*map, abort, canvas);
    EXPECT_EQ(spelled(device, otdelcolour), (std::vector<std::string>{"*5"}));
    EXPECT_EQ(spelled(device, podcolour), (std::vector<std::string>{"*B"}));

    // Sub-compartment numbers out of their visible range at the current scale.
    device.clear();
    // The range leaves out the present scale for this group alone, so the compartment numbers have
    // to remain while the sub-compartment numbers go.
    enginevars().visranges[vgSubcompartmentNumbers] = {5, 6};
    paintnumbers(*map, abort, canvas);
    EXPECT_FALSE(drew(device, podcolour));
    EXPECT_TRUE(drew(device, otdelcolour));
}

TEST_F(PaintTest, CutOutShowsItsParentBesideTheFraction)
{
    shellsettings().plotnomerb = shellsettings().plotasdrob = true;
    nomtables().labelheight = 15; // the parent's characters come out 10 high
    tcontour *c = square(map->addotdel("1"), "B", 400, 400, 200);
    c->netarea = 10000;
    c->parent = newparentref();
    c->parent->compartment = "3";
    c->parent->subcompartment = "A";
    paintnumbers(*map, abort, canvas);
    // The parent's text sits on the label point between numerator and denominator.
    EXPECT_EQ(spelled(device, podcolour), (std::vector<std::string>{"B", "3/A", "1,0"}));
    device.clear();
    // This switch takes away just the parent's text; the numerator and the denominator stay as
    // they were.
    paintswitches().parentlabels = false;
    paintnumbers(*map, abort, canvas);
    EXPECT_EQ(spelled(device, podcolour), (std::vector<std::string>{"B", "1,0"}));
}

// The map keeps its names in MIK ("а" is A0, "и" A8, Ё in Windows-1251); the
// labels show the letters the stroke fonts hold at their Windows-1251 codes.
TEST_F(PaintTest, MikNamesAreDrawnAsTheirWindows1251Letters)
{
    shellsettings().plotnomerb = shellsettings().plotasdrob = shellsettings().plototdelnomerb = true;
    shellsettings().plotlinesb = true;
    nomtables().labelheight = 15; // the parent's characters come out 10 high
    // Converted properly, "и" is E8 and reads back as itself. Copied without conversion, its MIK
    // code A8 would pick the glyph of "Ё", which is drawn at another height, so the mistake would
    // show.
    const std::string a("а"_w), i("и"_w), ia = i + "/" + a;
    totdel *o = map->addotdel(wintomik(i));
    o->labelx = o->labely = 100;
    tcontour *c = square(o, wintomik(i), 400, 400, 200);
    c->netarea = 10000;
    c->parent = newparentref();
    c->parent->compartment = "3";
    c->parent->subcompartment = wintomik(a);
    tline *l = line({{100, 800}, {300, 800}});
    l->label = newlinelabel();
    l->label->compartment = wintomik(i);
    l->label->subcompartment = wintomik(a);
    // Placed at height 900, above everything else on the map, so the label is the first row that
    // spelled() returns.
    l->label->x = 600;
    l->label->y = 900;
    l->label->shown = 1;
    paint(*map, abort, canvas);
    EXPECT_EQ(spelled(device, otdelcolour), (std::vector<std::string>{i}));
    EXPECT_EQ(spelled(device, podcolour), (std::vector<std::string>{i, "3/" + a, "1,0"}));
    EXPECT_EQ(spelled(device, linecolour, 1.125)[0], "+" + ia); // three quarters of 15

    // The sub-compartment's fraction is the picture of a fraction label made
    // of the same texts in Windows-1251.
    c->parent = nullptr;
    shellsettings().plototdelnomerb = false;
    device.clear();
    paintnumbers(*map, abort, canvas);
    // The segments are copied before the device is cleared, because the fraction made for
    // comparison is recorded on the same device.
    const std::vector<std::string> painted = device.segments();
    device.clear();
    // Type 1 writes its parts with the same text type as the sub-compartment label, and it is
    // moved to the same label point, so the two pictures can be compared segment by segment.
    tdrob expected(1);
    expected.MoveTo(c->labelx, c->labely);
    expected.setnumerator(i);
    expected.setdenominator("1,0");
    expected.DrawColour(abort, canvas, podcolour);
    // Two empty recordings would also be equal, so the painting must first be shown to have drawn
    // something.
    EXPECT_FALSE(painted.empty());
    EXPECT_EQ(painted, device.segments());
}

TEST_F(PaintTest, HuntingLabelsFollowTheLevelBitsAndPlleso)
{
    shellsettings().lovisvisible = shellsettings().plotnomerb = true;
    tlovrajon *region = map->addlovrajon(3, 1);
    auto hunt = [&](int32_t area, int32_t number, float x) {
        // The outline is a single line that returns to its first point, so one link is enough to
        // close the contour.
        tline *l = line({{x, 100}, {x + 50, 100}, {x + 50, 150}, {x, 150}, {x, 100}});
        thuntcontour *c = newlovcontour();
        c->prefix = "L";
        c->region = 3;
        c->areanumber = area;
        c->contournumber = number;
        c->name = "H" + std::to_string(number);
        c->appendlink(l, true);
        c->MoveTo(x + 25, 125);
        region->addcontour(c);
        return c;
    };
    hunt(2, 1, 100);
    hunt(2, 2, 400);
    // Bit 0x40 lets the contours through and 0x20 the areas. The two contours therefore show their
    // labels with the first value and nothing with the second.
    shellsettings().drawlevel = 0x40;
    paintnumbers(*map, abort, canvas);
    // Both on one baseline, left to right.
    EXPECT_EQ(spelled(device, 255), (std::vector<std::string>{"L3-2-1L3-2-2"}));
    // Each label comes with one circle in its colour that is not filled.
    const auto circles = std::count_if(device.records().begin(), device.records().end(), [](const auto &r) {
        return r.call == tdevicecall::ellipse && r.pencolor == 255 && r.brush.style == bsClear;
    });
    EXPECT_EQ(circles, 2);

    device.clear();
    shellsettings().drawlevel = 0x20; // areas only: these are contours
    paintnumbers(*map, abort, canvas);
    EXPECT_TRUE(spelled(device, 255).empty());
}

TEST_F(PaintTest, LineLabelTakesTheMiddlePointWhenItHasNone)
{
    shellsettings().plotlinesb = shellsettings().plotnomerb = true;
    nomtables().labelheight = 20;
    tline *l = line({{100, 100}, {300, 100}, {500, 300}});
    l->label = newlinelabel();
    l->label->compartment = "4";
    l->label->subcompartment = "B";
    // An x of 0 stands for a label without a position of its own. The painting works the position
    // out and stores it in the label, as the checks below show.
    l->label->x = 0;
    l->label->shown = 1;
    paint(*map, abort, canvas);
    // Half of 200 + 282.8 lies 41.4 along the diagonal.
    EXPECT_NEAR(l->label->x, 329.29, 0.01);
    EXPECT_NEAR(l->label->y, 129.29, 0.01);
    // The "+" at half the label height (10), the shown text at three quarters (15).
    const std::vector<std::string> small = spelled(device, linecolour),
                                   large = spelled(device, linecolour, 1.5);
    ASSERT_EQ(small.size(), 2u);
    EXPECT_EQ(small[0], "+");
    EXPECT_EQ(large[1], "+4/B");

    device.clear();
    // With rezhim at 0 neither the "+" nor the text is drawn. The line itself has a level and a
    // diagonal part, so spelled() does not see it in any case.
    shellsettings().rezhim = 0;
    paint(*map, abort, canvas);
    EXPECT_TRUE(spelled(device, linecolour).empty());
}

// The pump raises a flag at its n-th call; painttexts polls once per text.
struct tabortcase {
    const char *name;
    bool canvasflag;
};

class PaintAbortTest : public PaintTest, public ::testing::WithParamInterface<tabortcase>
{
};

TEST_P(PaintAbortTest, TextsStopBetweenElements)
{
    for (int i = 0; i < 10; ++i)
        text("A", 10, 50 + 90 * i, 500);
    tpumpstub pump;
    pump.onpump = [&] {
        // The poll comes before the text is drawn: a flag raised at the fourth call leaves three
        // texts, "AAA". All ten stand on one baseline, so a single row holds the count. Both flags
        // must stop the work at the same point.
        if (pump.calls == 4) {
            if (GetParam().canvasflag)
                canvas.setabort(true);
            else
                abort = true;
        }
    };
    setmessagepump(&pump);
    painttexts(*map, abort, canvas);
    EXPECT_EQ(spelled(device, textcolour), (std::vector<std::string>{"AAA"}));
}

INSTANTIATE_TEST_SUITE_P(Flags, PaintAbortTest,
                         ::testing::Values(tabortcase{"window", false}, tabortcase{"canvas", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaintTest, AbortDuringLinesSkipsEveryLaterStep)
{
    allswitches(true);
    for (int i = 0; i < 5; ++i)
        line({{10, 100.f + 10 * i}, {900, 100.f + 10 * i}});
    text("A", 10, 600, 600);
    std::vector<std::string> hooks;
    layerpainters().titleblock = [&](tafile &, const bool &, trealcanvas &, tcolor) { hooks.push_back("t"); };
    tpumpstub pump;
    int lines = 0;
    pump.onpump = [&] {
        // Counts what is on the device at the moment of the poll, so the abort depends on lines
        // really drawn and not on how often the pump has been called.
        lines = int(std::count_if(device.records().begin(), device.records().end(), [](const auto &r) {
            return r.call == tdevicecall::lineto && r.pencolor == linecolour;
        }));
        if (lines >= 2)
            abort = true;
    };
    setmessagepump(&pump);
    paint(*map, abort, canvas);
    EXPECT_FALSE(drew(device, textcolour));
    EXPECT_TRUE(hooks.empty());
    // The count is from the last poll. Two means that no further line was drawn after the flag
    // went up; the texts and the title block must be missing as well.
    EXPECT_EQ(lines, 2);
}

TEST_F(PaintTest, ZoomedViewSkipsElementsOutsideIt)
{
    shellsettings().plotlinesb = shellsettings().plottextsb = true;
    line({{10, 10}, {50, 10}});
    line({{600, 600}, {900, 600}});
    text("A", 10, 20, 20);
    text("B", 10, 700, 700);
    // Half the width now fills the whole device, so one world unit is two pixels and the text is
    // read with unit 2. "A" and the first line lie outside this part and must leave no trace.
    canvas.showrect(floatrect(500, 500, 1000, 1000));
    paint(*map, abort, canvas);
    for (const tdevicerecord &r : device.drawings())
        if (r.call == tdevicecall::lineto) {
            EXPECT_GE(r.a.x, 0);
            EXPECT_LE(r.a.x, 1000);
        }
    EXPECT_EQ(spelled(device, textcolour, 2), (std::vector<std::string>{"B"}));
}

TEST_F(PaintTest, RendersTheExpectedPicture)
{
    shellsettings().plotlinesb = shellsettings().drawfilebox = true;
    linetypes()[5].color = rgbcolor(0, 0, 255);
    // A thickness of 0 is expected to come out as a line one pixel wide, like the pen of width 1
    // in the picture drawn for comparison.
    linetypes()[5].sthickness = 0;
    line({{10, 20}, {80, 20}, {80, 70}});
    map->extents.init(5, 5, 95, 95);
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block destroys the canvases before the image is read, so the painting is
        // finished by then.
        tqpaintcanvas qdevice(&image);
        trealcanvas qcanvas(&qdevice, tdevicerect{0, 0, 100, 100}, floatrect(0, 0, 100, 100));
        paint(*map, abort, qcanvas);
    }
    QImage expected(100, 100, QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        p.setPen(QPen(QColor(0, 0, 0), 1));
        p.drawRect(5, 5, 90, 90);
        p.setPen(QPen(QColor(0, 0, 255), 1));
        // The same line in device coordinates, where y is turned over: (10, 20) becomes (10, 80),
        // and (80, 70) becomes (80, 30).
        p.drawPolyline(QPolygon({QPoint(10, 80), QPoint(80, 80), QPoint(80, 30)}));
    }
    int differing = 0, blue = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const QColor a = image.pixelColor(x, y), b = expected.pixelColor(x, y);
            // Small differences in shade are ignored; a pixel counts as different when its three
            // channels together are off by more than 60.
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                    std::abs(a.blue() - b.blue()) >
                60)
                ++differing;
            if (a == QColor(0, 0, 255))
                ++blue;
        }
    // Six pixels are allowed for line ends and corners. The line covers 71 pixels across and 50
    // more upwards, 121 in all, so at least 115 must be pure blue.
    EXPECT_LE(differing, 6);
    EXPECT_GE(blue, 115);
}

// A 20 x 20 grid of points 50 apart on a 100 x 100 pixel screen: the whole map
// would be covered by their marks, a quarter of it shows 25 of them apart.
TEST_F(PaintTest, DetailPointsAreAScreenMarkThatNeverCoversTheMap)
{
    shellsettings().redcolor = pointcolour;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            map->points().add(25.f + 50 * i, 25.f + 50 * j);
    // On the whole map neighbouring points are 5 pixels apart and no mark is drawn. In the 250 x
    // 250 view they are 20 pixels apart, and the coordinates 25, 75, 125, 175 and 225 fit on each
    // axis, which gives 5 x 5 = 25 marks. Paper gets none at any spacing.
    const struct {
        const char *name;
        bool on, paper;
        tfloatrect view;
        long marks;
    } cases[] = {{"whole map", true, false, floatrect(0, 0, 1000, 1000), 0},
                 {"a quarter", true, false, floatrect(0, 0, 250, 250), 25},
                 {"switched off", false, false, floatrect(0, 0, 250, 250), 0},
                 {"on paper", true, true, floatrect(0, 0, 250, 250), 0}};
    for (const auto &k : cases) {
        // Each case has its own device and canvas, so neither the marks nor the paper setting
        // carry over to the next one.
        trecordcanvas screen;
        trealcanvas view(&screen, tdevicerect{0, 0, 100, 100}, floatrect(0, 0, 1000, 1000));
        view.showrect(k.view);
        view.setprintoutput(k.paper);
        shellsettings().Plotpoints = k.on;
        paint(*map, abort, view);
        const long marks = std::count_if(screen.records().begin(), screen.records().end(), [](const auto &r) {
            return r.call == tdevicecall::ellipse && r.pencolor == pointcolour;
        });
        EXPECT_EQ(marks, k.marks) << k.name;
    }
}

TEST_F(PaintTest, AreaLabels)
{
    // Square metres become hectares with one decimal and a comma: 12345 is 1.2345 and gives 1,2,
    // while 1234567 is 123.4567 and is rounded up to 123,5.
    EXPECT_EQ(arealabel(12345), "1,2");
    EXPECT_EQ(arealabel(0), "0,0");
    EXPECT_EQ(arealabel(1234567), "123,5");
}

TEST_F(PaintTest, GridCrossesEveryTenthOfTheScale)
{
    shellsettings().plotnet = true;
    // Origin 500: national x = 1000 lies at map x 500.
    drawgridcrosses(nullptr, abort, canvas, 0, 10000, 500, 500);
    // The scale 10000 gives a cross every 1000 units. With the origin at 500 one falls on (500,
    // 500), and its neighbours at -500 and 1500 lie outside the window. Each arm reaches 15 pixels
    // from the centre.
    const std::vector<std::string> segs = device.segments();
    EXPECT_EQ(segs, (std::vector<std::string>{"485,500-515,500", "500,515-500,485"}));

    device.clear();
    shellsettings().plotnet = false;
    drawgridcrosses(nullptr, abort, canvas, 0, 10000, 500, 500);
    // With plotnet off nothing is drawn, even though the function is called directly and not
    // through paint().
    EXPECT_TRUE(device.segments().empty());

    // Crosses that would lie closer than 10 pixels are left out.
    shellsettings().plotnet = true;
    drawgridcrosses(nullptr, abort, canvas, 0, 50, 0, 0);
    EXPECT_TRUE(device.segments().empty());
}

// Given a map, the function adds the crosses to it as lines of type 7. All of them belong to one
// undo step, so a single undo takes the whole grid away and a single redo brings it back.
TEST_F(PaintTest, GridCrossesOnAMapAreOneUndoStep)
{
    shellsettings().plotnet = true;
    map->extents.init(0, 0, 2500, 1500);
    // The crosses cover the map's extents: 2 rows x 3 columns are 6 crosses, and two lines each
    // make 12.
    drawgridcrosses(map.get(), abort, canvas, 0, 10000, 0, 0);
    // Rows at y 0 and 1000, columns at x 0, 1000, 2000: two lines a cross.
    EXPECT_EQ(map->linecount(), 12);
    ASSERT_EQ(map->undo().count(), 1);
    tline *first = map->lines(7).head;
    ASSERT_NE(first, nullptr);
    map->undo().undo();
    EXPECT_EQ(map->linecount(), 0);
    map->undo().redo();
    EXPECT_EQ(map->linecount(), 12);
}

TEST(PaintSheetGrid, CellLabels)
{
    // The label follows both coordinates. At x 100000, going from y 4620000 down to 4564000
    // changes the cell from 1 to 211, and at 4560000 the label is empty. A label that exists
    // starts with a space.
    const struct {
        double x, y;
        const char *label;
    } cases[] = {{100000, 4620000, " A1-1"},
                 {100000, 4564000, " A1-211"},
                 {100000, 4560000, ""},
                 {640000, 4620000, ""},
                 {164000, 4684000, " C2-212"}};
    for (const auto &k : cases)
        EXPECT_EQ(sheetcelllabel(k.x, k.y), k.label) << k.x << " " << k.y;
    // The grid step selects the line type. A value that is none of the known steps, such as
    // 0.1234, gets type 11.
    EXPECT_EQ(sheetgridlinetype(4000), 10);
    EXPECT_EQ(sheetgridlinetype(1.0 / 360), 9);
    EXPECT_EQ(sheetgridlinetype(1.0 / 3600), 8);
    EXPECT_EQ(sheetgridlinetype(0.1234), 11);
}

TEST_F(PaintTest, SketchSizeInCentimetresOnPaper)
{
    totdel *o = map->addotdel("1");
    square(o, "B", 100, 100, 1000);
    // Started at -1, so the zeros expected for a compartment that is not on the map prove that the
    // function wrote them.
    double w = -1, h = -1;
    // The margin is a share of the size at each side: 1000 + 2 x 0.5 x 1000 = 2000 m, which at
    // 1:10000 is 0.2 m, or 20 cm.
    sketchsize(*map, 0.5, "1", w, h);
    EXPECT_NEAR(w, 20, 1e-4); // 2000 m at 1:10000
    EXPECT_NEAR(h, 20, 1e-4);
    sketchsize(*map, 0.5, "9", w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

} // namespace

namespace
{

// A sketch fills what it is about with the same light grey, a compartment's
// as a sub-compartment's, whether or not the thematic fills are there; and
// without the fill it stays white.
TEST_F(PaintTest, SketchesFillTheirAreaTheSameLightGrey)
{
    totdel *o = map->addotdel("1");
    tcontour *c = square(o, "B", 100, 100, 1000);
    // The compartment sketch is given the name "1", but the sub-compartment sketch has no such
    // argument and works on the map's current contour, so that must be set first.
    map->curcontour = c;
    const double dpi = 25.4; // 10 dots a centimetre: the square and its margins take 167 dots at 1:10000
    for (const bool compartment : {true, false})
        for (const bool fill : {true, false}) {
            // A new white image for each of the four combinations, so a fill from an earlier one
            // cannot be taken for the result.
            QImage image(200, 200, QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                tqpaintcanvas device(&image);
                const tdevicerect rect{0, 0, 200, 200};
                if (compartment)
                    paintotdelsketch(*map, abort, device, rect, dpi, dpi, "1", fill);
                else
                    paintcontoursketch(*map, abort, device, rect, dpi, dpi, fill);
            }
            // One pixel lies within the square and the other near the corner of the image, so the
            // test also catches a fill that spreads over the whole sketch.
            const QRgb inside = image.pixel(100, 70), outside = image.pixel(5, 5);
            EXPECT_EQ(inside, fill ? qRgb(230, 230, 230) : qRgb(255, 255, 255)) << compartment << fill;
            EXPECT_EQ(outside, qRgb(255, 255, 255)) << compartment << fill;
        }
}

} // namespace
