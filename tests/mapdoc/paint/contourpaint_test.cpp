/*
 * Checks how contours are described, counted along a line, found in their layer, drawn, filled,
 * labelled and listed as points. The fixture puts points into one store, builds lines over them
 * and links the lines into contours, while a real-coordinate canvas draws onto a device that
 * records its calls. Tests then compare those records, or the notes kept by a fake register, a
 * fake layer and a replaced fill callback. Shell settings, engine variables and fill callbacks are
 * shared state, so they are reset around each test.
 */
#include "mapdoc/paint/contourpaint.h"

#include "foundation/cp1251.h"
#include "foundation/fill.h"
#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "geodesy/csystem.h"
#include "geodesy/transtable.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// A register that answers every identifier with the class it holds now.
class tfakeregister : public timotdbfile
{
  public:
    void setarea(std::string_view, double) override {}
    // Succeeds for any identifier, and the list of identifiers asked lets a test count the lookups
    // and so prove that none was repeated.
    bool getimot(std::string_view id, timotrec &rec, int16_t) override
    {
        asked.emplace_back(id);
        rec = record;
        return true;
    }
    timotrec record;
    std::vector<std::string> asked;
};

// A layer that notes where it was asked to draw each label.
class tfakelayer : public tcadlayer
{
  public:
    explicit tfakelayer(timotdbfile *table = nullptr) : tcadlayer("L", table, 0) {}
    void drawlabel(trealcanvas &, tcontour &contour, int32_t argument) override
    {
        drawn.push_back({contour.labelx, contour.labely, argument});
    }
    struct tlabel {
        float x, y;
        int32_t argument;
        // Lets whole vectors of labels be compared; the floats must match exactly, which works
        // here because the expected positions are whole numbers.
        bool operator==(const tlabel &) const = default;
    };
    std::vector<tlabel> drawn;
};

// Canvas: world (0, 0)-(500, 500) on 1000 x 1000 device units, two units to a
// map unit, so that widths in map units and in pixels differ.
class ContourPaint : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        shellsettings().reset();
        enginevars().reset();
        themefill() = {};
    }
    void TearDown() override
    {
        shellsettings().reset();
        enginevars().reset();
        // A test may install a fill callback that captures its local vector by reference. Left in
        // place, it would write to a vector that no longer exists when a later test fills
        // something.
        themefill() = {};
    }

    tline *line(std::initializer_list<tfloatpoint> pts, std::initializer_list<int32_t> attrs = {})
    {
        auto l = std::make_unique<tline>(&store, 0);
        l->firstpoint = store.count();
        // Starts one before the first point, so an empty list leaves an empty range; each added
        // point then moves the end. Points of one line must be stored together, as the line keeps
        // just its first and last index. Points beyond the end of the attribute list get attribute
        // 0.
        l->lastpoint = l->firstpoint - 1;
        auto attr = attrs.begin();
        for (const tfloatpoint &p : pts)
            l->lastpoint = store.addattr(attr != attrs.end() ? *attr++ : 0, p.x, p.y);
        l->calcbounds();
        lines_.push_back(std::move(l));
        return lines_.back().get();
    }
    // A square ring of four lines, counter-clockwise from (x, y).
    template <class T = tcontour> T *square(float x, float y, float side, std::string_view name = "1")
    {
        auto c = std::make_unique<T>();
        c->name = std::string(name);
        const float r = x + side, t = y + side;
        // Each side is a line of its own, so a corner is stored twice, once for each line that
        // meets there. Both directions of the link are set: the contour lists the line, and the
        // line knows its contour.
        for (tline *l : {line({{x, y}, {r, y}}), line({{r, y}, {r, t}}), line({{r, t}, {x, t}}),
                         line({{x, t}, {x, y}})}) {
            c->appendlink(l, true);
            l->addcontour(c.get());
        }
        c->calcbounds();
        T *raw = c.get();
        contours_.push_back(std::move(c));
        return raw;
    }
    tcontour *empty(std::string_view name)
    {
        contours_.push_back(std::make_unique<tcontour>());
        contours_.back()->name = std::string(name);
        return contours_.back().get();
    }
    tcontour *cadastral(std::string_view id, tcadlayer *layer, uint16_t unit = 0)
    {
        // These contours all lie on the same square, because the tests that use them look at
        // identifiers, classes and links rather than at position.
        tcontour *c = square(10, 10, 10, id);
        c->contourkind = ckcadastre;
        c->unit = unit;
        c->layer = layer;
        return c;
    }

    static std::string dev(float x1, float y1, float x2, float y2)
    {
        // Gives the device coordinates of a segment in the recorder's text form. Two device units
        // make one map unit and device y runs downwards from 1000, so (100, 100)-(200, 100)
        // becomes "200,800-400,800".
        auto p = [](float x, float y) {
            return std::to_string(int(x * 2)) + "," + std::to_string(int(1000 - y * 2));
        };
        return p(x1, y1) + "-" + p(x2, y2);
    }

    // The order of these members matters: the canvas takes the device's address, and the lines
    // further down point into the store. Members are destroyed in reverse order, so contours and
    // lines go before the store does.
    tpointstore store;
    trecordcanvas device;
    trealcanvas canvas{&device, tdevicerect{0, 0, 1000, 1000}, floatrect(0, 0, 500, 500)};

  private:
    std::vector<std::unique_ptr<tline>> lines_;
    std::vector<std::unique_ptr<tcontour>> contours_;
};

TEST_F(ContourPaint, HuntingIdentifiersWriteAndParseTheirNumbers)
{
    // Zero means that a part is absent. A subnumber follows a dot, then area and contour follow
    // dashes, and a zero area is still written when a contour comes after it: "A12-0-5" keeps 5 in
    // the contour's place when it is parsed back. The smallest part present picks the word in the
    // name: contour, then area, then region.
    struct tcase {
        const char *prefix;
        int32_t region, sub, area, contour;
        const char *text;
        std::string_view name;
    } cases[] = {
        {"A", 12, 0, 0, 5, "A12-0-5", "ловен контур "_w},   {"A", 12, 3, 2, 0, "A12.3-2", "ловище "_w},
        {"B", 7, 0, 0, 0, "B7", "ловен район "_w},          {"C", 40, 1, 0, 0, "C40.1", "ловен район "_w},
        {"D", 3, 2, 4, 11, "D3.2-4-11", "ловен контур "_w},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.text);
        thuntcontour h;
        h.prefix = c.prefix;
        h.region = c.region;
        h.subnumber = c.sub;
        h.areanumber = c.area;
        h.contournumber = c.contour;
        EXPECT_EQ(h.idtext(), c.text);
        EXPECT_EQ(h.GetName(), std::string(c.name) + c.text);
        const thuntid id = parsehuntid(c.text);
        EXPECT_EQ(id.prefix, c.prefix);
        EXPECT_EQ(id.region, c.region);
        EXPECT_EQ(id.subnumber, c.sub);
        EXPECT_EQ(id.areanumber, c.area);
        EXPECT_EQ(id.contournumber, c.contour);
    }
    thuntcontour odd;
    odd.prefix = "E";
    odd.region = 1;
    // An area of -1 is neither zero, which would name a region, nor a positive area number, so no
    // kind word is added and the identifier leaves it out.
    odd.areanumber = -1;
    EXPECT_EQ(odd.GetName(), "E1") << "neither region, area nor contour: the bare identifier";
}

TEST_F(ContourPaint, DescriptionsByKind)
{
    // A cadastral name is read from its end: two digits of building, four of property, the rest
    // region. "12300105" is region 12, property 3001, building 5, and a nonzero unit adds a fourth
    // part. Zero parts are left out, so "12000000" is region 12 alone. A regulation name holds the
    // block and then two digits of plot, written in Roman numerals: "1503" is plot III of block
    // 15. Other kinds show the trimmed name.
    struct tcase {
        int32_t kind;
        const char *compartment;
        const char *name;
        uint16_t unit;
        std::string text;
    } cases[] = {
        {ckforest, "12", "\xA0", 0, std::string("подотдел 12/а"_w)}, // the name in MIK
        {ckcadastre, "", "12300100", 0, std::string("имот 12.3001"_w)},
        {ckcadastre, "", "12300105", 0, std::string("сграда 12.3001.5"_w)},
        {ckcadastre, "", "12300105", 2, std::string("сам. обект 12.3001.5.2"_w)},
        {ckcadastre, "", "  12000000", 0, std::string("район 12"_w)},
        {ckregulation, "", "1503", 0, std::string("УПИ III от квартал 15"_w)},
        {ckregulation, "", "1500", 0, std::string("квартал 15"_w)},
        {ckpropertynoregister, "", "12300100", 4, std::string("имот 12.3001"_w)},
        {7, "", " 5b ", 0, std::string("контур 5b"_w)},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        tcontour contour;
        contour.contourkind = c.kind;
        contour.compartment = c.compartment;
        contour.name = c.name;
        contour.unit = c.unit;
        EXPECT_EQ(DescribeContour(contour), c.text);
        EXPECT_EQ(contour.GetName(), c.text);
    }
}

TEST_F(ContourPaint, AttributesLoadOnceFromTheRegister)
{
    tfakeregister reg;
    // The values are, in order, ownership, territory, use and class, as the checks below read them
    // back.
    reg.record = {3, 4, 5, 'A'};
    tfakelayer layer(&reg);
    tcontour *property = cadastral("12300100", &layer);
    property->loadattrs();
    EXPECT_EQ(property->classchar, 'A');
    EXPECT_EQ(property->ownership, 3);
    EXPECT_EQ(property->territory, 4);
    EXPECT_EQ(property->use, 5);
    EXPECT_EQ(property->attrspending, 0);

    // Changing the register's answer after the first load tells a kept value from one that was
    // fetched again.
    reg.record.klas = 'B';
    property->loadattrs();
    EXPECT_EQ(property->classchar, 'A') << "a second call leaves the class as loaded";
    EXPECT_EQ(reg.asked.size(), 1u);

    // Units and other kinds take a blank without asking the register.
    tcontour *unit = cadastral("12300105", &layer, 1);
    tcontour *forest = square(0, 0, 5, "a");
    unit->loadattrs();
    forest->loadattrs();
    EXPECT_EQ(unit->classchar, ' ');
    EXPECT_EQ(forest->classchar, ' ');
    EXPECT_EQ(reg.asked.size(), 1u);
}

TEST_F(ContourPaint, PropertiesAlongALineCountWithTheirSubtractions)
{
    // The count goes by the contours linked to the line, not by geometry: the parcels added below
    // do not even touch it.
    tline *shared = line({{0, 0}, {10, 0}});
    auto parcel = [&](std::string_view id, char cls) {
        tcontour *c = cadastral(id, nullptr);
        c->classchar = cls;
        shared->addcontour(c);
        return c;
    };

    // Starts at a value the function does not produce here, so the 0 below proves that the flag is
    // written even when the regions agree.
    uint8_t mixed = 9;
    parcel("12300100", ' ');
    parcel("12300200", '0');
    EXPECT_EQ(countparcels(*shared, mixed), 2);
    EXPECT_EQ(mixed, 0);

    parcel("12300300", 'X'); // its class keeps it out
    parcel("12300305", ' '); // a building is no property
    EXPECT_EQ(countparcels(*shared, mixed), 2);
    EXPECT_EQ(mixed, 0);

    parcel("13000100", ' ');
    EXPECT_EQ(countparcels(*shared, mixed), 3);
    EXPECT_EQ(mixed, 1) << "two regions along one line";

    // A subtraction reference counts with the region of the contour it names.
    tline *edge = line({{0, 0}, {0, 10}});
    tcontour *road = cadastral("12300900", nullptr);
    road->classchar = ' ';
    edge->addcontour(road);
    tcutlist cuts;
    // The road counts as one, and the contour named second in the reference adds another, so one
    // reference gives 2. The next one names region 14 beside region 12, which gives 3 and sets the
    // mixed flag.
    cuts.insert(new tcutref("12300900", "12300100"));
    road->cutlist = &cuts;
    EXPECT_EQ(countparcels(*edge, mixed), 2);
    EXPECT_EQ(mixed, 0);
    cuts.insert(new tcutref("12300900", "14000100"));
    EXPECT_EQ(countparcels(*edge, mixed), 3);
    EXPECT_EQ(mixed, 1);
    // The list is a local of this test while the road belongs to the fixture and outlives it, so
    // the pointer has to be cleared before the list goes.
    road->cutlist = nullptr;
}

TEST_F(ContourPaint, PlaceInTheLayerFollowsEqualKeysAndTheCache)
{
    tfakelayer layer;
    auto add = [&](std::string_view id, uint8_t level) {
        auto *c = new tcontour;
        c->contourkind = ckcadastre;
        c->name = std::string(id);
        c->contourlevel = level;
        c->layer = &layer;
        layer.contours().insert(c);
        return c;
    };
    tcontour *b = add("0000000200", 127);
    tcontour *a1 = add("0000000100", 127);
    tcontour *a2 = add("0000000100", 127); // equal key: goes before a1
    tcontour *c = add("0000000300", 127);
    // The order is now a2, a1, b, c. With two equal keys a search by name alone could stop at the
    // wrong entry, so each contour must find the place that holds itself.
    for (tcontour *x : {a2, a1, b, c})
        EXPECT_EQ(layer.contours().item(x->indexinlayer()), static_cast<tbaseobj *>(x));
    EXPECT_EQ(a1->indexinlayer(), 1);
    EXPECT_EQ(a1->cachedindex, 1);
    EXPECT_EQ(a1->nextinlayer(), b);
    EXPECT_EQ(c->nextinlayer(), nullptr);

    // A new first entry moves every place: the stale cache is not trusted.
    tcontour *first = add("0000000050", 127);
    // The cached place of a1 is still 1, but a2 stands there now. A cached index therefore counts
    // only if the entry at that place is this very contour; otherwise the search has to run again.
    EXPECT_EQ(a1->indexinlayer(), 2);
    EXPECT_EQ(first->nextinlayer(), a2);

    tcontour stray;
    stray.name = "0000000100";
    stray.layer = &layer;
    EXPECT_EQ(stray.indexinlayer(), -1) << "its key is there, the contour is not";
    EXPECT_EQ(stray.nextinlayer(), nullptr);
    stray.layer = nullptr;
}

TEST_F(ContourPaint, BoundaryDrawsTheRingAndItsCutOutsUntilAborted)
{
    tcontour *outer = square(100, 100, 100);
    tcontour *hole = square(140, 140, 20);
    outer->cutouts.push_back(hole);
    // This is the abort flag: false lets the drawing run to its end, while the true one used later
    // stops it before anything reaches the device.
    const bool go = false;
    outer->drawboundary(go, canvas, 0x123456);
    // The outer ring comes first and the cut-out after it, each in the order its lines were
    // linked.
    const std::vector<std::string> expected = {
        dev(100, 100, 200, 100), dev(200, 100, 200, 200), dev(200, 200, 100, 200), dev(100, 200, 100, 100),
        dev(140, 140, 160, 140), dev(160, 140, 160, 160), dev(160, 160, 140, 160), dev(140, 160, 140, 140),
    };
    EXPECT_EQ(device.segments(), expected);
    for (const tdevicerecord &r : device.records()) {
        if (r.call == tdevicecall::lineto) {
            EXPECT_EQ(r.pencolor, 0x123456);
        }
    }

    device.clear();
    const bool stop = true;
    outer->drawboundary(stop, canvas, 0x123456);
    EXPECT_TRUE(device.records().empty());
}

TEST_F(ContourPaint, SelectedContourIsOutlinedInTheHighlightWidth)
{
    tcontour *c = square(100, 100, 100);
    shellsettings().fillcurcontur = false;
    shellsettings().redcolor = 0x0000FF;
    const bool go = false;
    struct tcase {
        bool thin;
        int32_t devicewidth;
    } cases[] = {{false, 40}, {true, 6}}; // 2 mm at 1:10000 = 20 m; 6 pixels
    // In the wide case 20 m at two device units to a metre makes 40. In the thin case the width is
    // given in device units, so the 6 is not doubled.
    for (const tcase &k : cases) {
        shellsettings().thinlines = k.thin;
        device.clear();
        // Width 1 matches neither highlight, so the check at the end of the loop shows that the
        // caller's width was really put back.
        canvas.setpenwidth(1);
        c->DrawSelected(go, canvas);
        ASSERT_EQ(device.segments().size(), 4u);
        for (const tdevicerecord &r : device.records()) {
            if (r.call != tdevicecall::lineto)
                continue;
            EXPECT_EQ(r.penwidth, k.devicewidth);
            EXPECT_EQ(r.pencolor, 0x0000FF);
        }
        EXPECT_DOUBLE_EQ(canvas.penwidth(), 1.0) << "the caller's width comes back";
    }
}

TEST_F(ContourPaint, SelectedContourIsFilledWithItsVisibleParts)
{
    std::vector<std::pair<tcontour *, tthemeclass>> filled;
    // Stands in for the real fill and keeps a copy of each theme item, so nothing is painted and
    // the items can be examined after the call.
    themefill().fillcontour = [&](const bool &, trealcanvas &, tcontour &c, const tthemeclass &item) {
        filled.emplace_back(&c, item);
    };
    tcontour *first = square(10, 10, 10, "a");
    tcontour *second = square(100, 100, 10, "a");
    tcontour *away = square(900, 900, 10, "a"); // outside the window
    tcontour *third = square(200, 200, 10, "a");
    tcontour *other = square(300, 300, 10, "b");
    // Parts with the same name are chained through next. The walk passes over the part outside the
    // window and goes on to the third, then stops short of the contour named "b": five links,
    // three fills.
    first->next = second;
    second->next = away;
    away->next = third;
    third->next = other;
    const bool go = false;
    first->DrawSelected(go, canvas);
    ASSERT_EQ(filled.size(), 3u);
    EXPECT_EQ(filled[0].first, first);
    EXPECT_EQ(filled[1].first, second);
    EXPECT_EQ(filled[2].first, third);
    const tthemeclass &item = filled[0].second;
    EXPECT_EQ(item.value1, 100);
    EXPECT_EQ(item.value2, 0);
    EXPECT_FLOAT_EQ(item.size, 50.0f);
    EXPECT_EQ(item.fillkind, 2) << "kind 10 is stored as solid";
    EXPECT_EQ(item.colour, 1);
    EXPECT_EQ(item.plotcolour, 0xFFFFFF);
    EXPECT_TRUE(device.records().empty()) << "no outline when filling";

    filled.clear();
    // Unlike the selection, this fills a single contour and does not follow the chain: the
    // off-screen part leads to a visible one with the same name, which stays unfilled.
    other->fillcolour(go, canvas, 0x00AA00);
    away->fillcolour(go, canvas, 0x00AA00);
    ASSERT_EQ(filled.size(), 1u) << "a contour outside the window is not filled";
    EXPECT_EQ(filled[0].first, other);
    EXPECT_FLOAT_EQ(filled[0].second.size, 100.0f);
    EXPECT_EQ(filled[0].second.plotcolour, 0x00AA00);
    // The fixture owns each contour separately and next merely borrows, so the chain is taken
    // apart before the contours are destroyed.
    for (tcontour *c : {first, second, away, third})
        c->next = nullptr;
}

TEST_F(ContourPaint, FillPalesTheColourAndLeavesTheCutOutsOpen)
{
    tcontour *outer = square(100, 100, 100);
    tcontour *hole = square(140, 140, 20);
    outer->cutouts.push_back(hole);
    tfillstyle style;
    style.kind = ftFill;
    style.colour = rgbcolor(200, 0, 100);
    style.percent = 50;
    const bool go = false;
    outer->fill(go, canvas, style);
    std::vector<tdevicerecord> polygons;
    for (const tdevicerecord &r : device.records())
        if (r.call == tdevicecall::polygon)
            polygons.push_back(r);
    // One polygon carries both rings: five points for the closed outer ring, five for the closed
    // hole and one to return to the outer ring make 11. Two separate polygons would paint over the
    // hole.
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].brush.color, tintcolor(style.colour, 50));
    EXPECT_EQ(polygons[0].points.size(), 11u) << "outer ring, the hole, and back to the outer ring";
    // The paler colour is worked out for the brush alone, so the caller can use the same style for
    // the next contour without its colour fading further.
    EXPECT_EQ(style.colour, rgbcolor(200, 0, 100));

    device.clear();
    const bool stop = true;
    outer->fill(stop, canvas, style);
    tcontour strip;
    strip.strip = 1;
    strip.fill(go, canvas, style);
    EXPECT_TRUE(device.records().empty());
}

TEST_F(ContourPaint, LabelsMoveToTheVisibleCentreOnlyWhenItLiesInTheContour)
{
    tfakelayer layer;
    enginevars().mapscale = 1000; // least visible part: 2 map units
    // An L-shaped property: the square 0..400 less its top-right quarter.
    auto lshape = [&](std::string_view id) {
        tcontour *c = empty(id);
        // A single line closes on itself, with the first point repeated at the end. The notch
        // matters because the centre of the bounds, or of a visible part, can then lie outside the
        // contour.
        tline *l = line({{0, 0}, {400, 0}, {400, 200}, {200, 200}, {200, 400}, {0, 400}, {0, 0}});
        c->appendlink(l, true);
        c->contourkind = ckcadastre;
        c->layer = &layer;
        return c;
    };
    tcontour *property = lshape("12300100");
    // A label point inside the window is used as it is. Otherwise the label goes to the centre of
    // the visible part of the bounds: window 50..150 gives (100, 100), which is inside, while
    // 250..350 gives (300, 300), which falls in the notch. Window -100..1 shows a part just 1 unit
    // wide, below the limit of 2.
    struct tcase {
        const char *what;
        tfloatrect window;
        float labelx, labely;
        std::vector<tfakelayer::tlabel> drawn;
    } cases[] = {
        {"label point in the window", floatrect(0, 0, 500, 500), 100, 100, {{100, 100, 7}}},
        {"off screen, centre inside", floatrect(50, 50, 150, 150), 300, 100, {{100, 100, 7}}},
        {"off screen, centre in the notch", floatrect(250, 250, 350, 350), 100, 100, {}},
        {"visible part too thin", floatrect(-100, 50, 1, 150), 300, 100, {}},
        {"contour not in view", floatrect(600, 600, 700, 700), 100, 100, {}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        layer.drawn.clear();
        canvas.setworldwindow(c.window);
        property->labelx = c.labelx;
        property->labely = c.labely;
        property->drawlabel(canvas, 7);
        EXPECT_EQ(layer.drawn, c.drawn);
        EXPECT_EQ(property->labelx, c.labelx) << "the label point is restored";
        EXPECT_EQ(property->labely, c.labely);
    }

    // Regions draw at their own point through drawlabel, and take part in
    // the move only through drawlabelclipped; name "0" always draws directly.
    canvas.setworldwindow(floatrect(50, 50, 150, 150));
    tcontour *region = lshape("12000000");
    tcontour *zero = lshape("0");
    for (tcontour *c : {region, zero}) {
        c->labelx = 300;
        c->labely = 100;
    }
    layer.drawn.clear();
    region->drawlabel(canvas, 1);
    region->drawlabelclipped(canvas, floatrect(0, 0, 500, 500));
    region->drawlabelclipped(canvas, floatrect(800, 800, 900, 900)); // box outside the window given
    zero->drawlabelclipped(canvas, floatrect(0, 0, 500, 500));
    // The region's direct call stays at (300, 100) and passes on its argument 1. Its clipped call
    // moves to (100, 100), the centre of the window 50..150, with argument 0; the box at 800 adds
    // nothing. Name "0" stays at (300, 100) even though the window does not show that point.
    const std::vector<tfakelayer::tlabel> expected = {{300, 100, 1}, {100, 100, 0}, {300, 100, 0}};
    EXPECT_EQ(layer.drawn, expected);
}

// Texts are 7 pixels a character and 12 high.
class tfixedgrid : public tpointsgrid
{
  public:
    // Fixed text sizes make the expected column widths plain arithmetic, independent of any
    // installed font.
    int32_t textwidth(std::string_view text) const override { return int32_t(text.size()) * 7; }
    int32_t textheight(std::string_view) const override { return 12; }
};

TEST_F(ContourPaint, PointsGridListsTheSimplifiedRingWithPointNumbers)
{
    tcontour c;
    // A square whose bottom edge has a point 0.05 off the straight line (simplified away).
    tline *bottom = line({{0, 0}, {50, 0.05f}, {100, 0}}, {11, 99, 12});
    // Its first and last points repeat the corners of the bottom line, but with attribute 0. The
    // list below shows 12 and 11 there, so a shared corner is taken once, from the line that
    // starts with it or reached it first.
    tline *rest = line({{100, 0}, {100, 100}, {0, 100}, {0, 0}}, {0, 0, 14, 0});
    c.appendlink(bottom, true);
    c.appendlink(rest, true);

    tfixedgrid grid;
    grid.setsize(4, 1);
    grid.setcell(0, 0, "12345678");
    grid.setcell(1, 0, "1234");
    // The last two arguments are offsets: the first is added to y for column 2, the second to x
    // for column 3. Point (100, 0) thus gives 4700000.00 and 8500100.00. With the flag before them
    // true, points with attribute 0 are listed too.
    c.pointsgrid(grid, -1, false, true, 4700000.0, 8500000.0);
    ASSERT_EQ(grid.rowcount(), 5);
    EXPECT_EQ(grid.colwidth(0), 8 * 7 + 2);
    EXPECT_EQ(grid.colwidth(1), 4 * 7 + 6);
    EXPECT_EQ(grid.colwidth(2), 12 * 7 + 6);
    EXPECT_EQ(grid.colwidth(3), 12 * 7 + 6);
    const std::vector<std::vector<std::string>> rows = {
        {"    1", "      11", "4700000.00", "8500000.00"},
        {"    2", "      12", "4700000.00", "8500100.00"},
        {"    3", "       0", "4700100.00", "8500100.00"},
        {"    4", "      14", "4700100.00", "8500000.00"},
    };
    for (int32_t r = 1; r <= 4; ++r)
        for (int32_t col = 0; col < 4; ++col)
            EXPECT_EQ(grid.cell(col, r), rows[size_t(r - 1)][size_t(col)]) << r << "," << col;
    // Each row remembers the store index of its point, which leads from a grid row back to the
    // point itself.
    EXPECT_EQ(grid.rowobject(1), bottom->firstpoint);
    EXPECT_EQ(grid.rowobject(2), bottom->lastpoint);
    EXPECT_EQ(grid.cell(0, 0), "12345678") << "the header stays";

    // Only numbered points, numbered afresh.
    c.pointsgrid(grid, -1, false, false, 0, 0);
    ASSERT_EQ(grid.rowcount(), 4);
    EXPECT_EQ(grid.cell(0, 3), "    3");
    EXPECT_EQ(grid.cell(1, 3), "      14");
    EXPECT_EQ(grid.cell(2, 3), "    100.00");
    EXPECT_EQ(grid.cell(3, 3), "      0.00");

    // Geographic: latitude then longitude, in degrees, minutes and seconds.
    // The point lies on the central meridian of UTM zone 35 (27 degrees east).
    inittranstables();
    // In UTM the central meridian has easting 500000, so an offset of 500000 with x = 0 gives
    // exactly 27 degrees. Row 3 is the point (0, 100), whose latitude must differ from that of row
    // 1.
    c.pointsgrid(grid, csutm35, true, false, 4600000.0, 500000.0);
    const std::string degree(std::string("°"_w));
    EXPECT_EQ(grid.cell(3, 1), "27" + degree + "00'00.0000\"");
    EXPECT_EQ(grid.cell(2, 1).substr(0, 3), "41" + degree);
    EXPECT_NE(grid.cell(2, 3), grid.cell(2, 1)) << "the third point lies 100 m further north";
}

TEST_F(ContourPaint, GridRefusesCellsOutsideIt)
{
    tfixedgrid grid;
    grid.setsize(2, 2);
    grid.setcell(1, 1, "x");
    // Growing the grid keeps the cells already set, and a new row starts with -1, meaning no
    // object. Valid indexes are now 0 to 2, so column 3, row -1 and row 3 each throw instead of
    // being clamped.
    grid.setsize(3, 3);
    EXPECT_EQ(grid.cell(1, 1), "x");
    EXPECT_EQ(grid.rowobject(2), -1);
    EXPECT_THROW(grid.cell(3, 0), tgeneralerror);
    EXPECT_THROW(grid.setcell(0, -1, "y"), tgeneralerror);
    EXPECT_THROW(grid.setrowobject(3, 1), tgeneralerror);
}

} // namespace
