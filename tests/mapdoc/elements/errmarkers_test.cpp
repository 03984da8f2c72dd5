#include "mapdoc/elements/errmarkers.h"

#include "foundation/fill.h"
#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using pts = std::vector<tfloatpoint>;

pts rect(float x0, float y0, float x1, float y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Rings of one closed line each, on a store that outlives the contours.
struct tringmaker {
    // Declared before the lines, so it is destroyed after them; they keep a pointer to it.
    tpointstore store;
    std::vector<std::unique_ptr<tline>> lines;

    // Needs at least one point. The contour's own box is not calculated here, so a test that
    // depends on it must call CalcBounds itself.
    std::unique_ptr<tcontour> make(const pts &points)
    {
        auto line = std::make_unique<tline>(&store, 1);
        // A line is a run of neighbouring entries in the store, so no other points may be added
        // between the first and the last.
        line->firstpoint = store.add(points[0].x, points[0].y);
        for (std::size_t i = 1; i < points.size(); ++i)
            store.add(points[i].x, points[i].y);
        // The first point is stored again as the last to close the ring: a rectangle takes five
        // entries.
        line->lastpoint = store.add(points[0].x, points[0].y);
        line->calcbounds();
        auto c = std::make_unique<tcontour>();
        // The contour gets a plain pointer; the line itself stays in the lines list below.
        c->appendlink(line.get(), true);
        lines.push_back(std::move(line));
        return c;
    }
};

// World (0, 0)-(1000, 1000) on a 1000 x 1000 device.
struct tcanvasfixture {
    // Comes before the canvas, which is given its address on construction.
    trecordcanvas device;
    // World y runs up and device y down, so a world y of 400 is drawn at 1000 - 400 = 600.
    trealcanvas canvas{&device, tdevicerect{0, 0, 1000, 1000}, floatrect(0, 0, 1000, 1000)};
    bool abort = false;

    std::vector<tdevicerecord> calls(tdevicecall kind) const
    {
        std::vector<tdevicerecord> found;
        for (const tdevicerecord &r : device.records())
            if (r.call == kind)
                found.push_back(r);
        return found;
    }
};

TEST(ErrMarkers, PointMarkersAreCirclesOfFifteenPixelsInTheirCodesColour)
{
    struct tcase {
        int32_t code;
        tcolor colour;
    };
    // Codes 1 and 113 share a colour, so 113 does not take on that of its neighbour 112.
    const std::vector<tcase> cases = {
        {112, 0xFF0000}, {119, 0x008000}, {240, 0x00FFFF}, {1, 0x0000FF}, {113, 0x0000FF},
    };
    // The circle keeps its size in pixels while the world box grows: at 4000 units on 1000 pixels
    // the radius of 15 pixels is 60 units, and Left is 2000 - 60 = 1940.
    for (const float worldsize : {1000.0f, 4000.0f}) {
        for (const tcase &c : cases) {
            SCOPED_TRACE(std::to_string(c.code) + " at world size " + std::to_string(worldsize));
            tcanvasfixture f;
            f.canvas.showrect(floatrect(0, 0, worldsize, worldsize));
            f.canvas.resetclip();
            f.device.clear();
            terrmarker m(c.code, worldsize / 2, worldsize / 2);
            m.Draw(f.abort, f.canvas);

            const auto ellipses = f.calls(tdevicecall::ellipse);
            ASSERT_EQ(ellipses.size(), 1u);
            EXPECT_EQ(ellipses[0].b.x - ellipses[0].a.x, 30);
            EXPECT_EQ(ellipses[0].pencolor, c.colour);
            EXPECT_EQ(ellipses[0].penwidth, 3);
            const float r = 15 * worldsize / 1000;
            // The constructor is told no scale, so the bounds are compared after Draw, when the
            // canvas has supplied it.
            EXPECT_NEAR(m.bounds.Left, worldsize / 2 - r, 1e-3);
            EXPECT_NEAR(m.bounds.Bottom, worldsize / 2 + r, 1e-3);
        }
    }
}

TEST(ErrMarkers, MarkerAwayFromTheWindowIsNotDrawn)
{
    tcanvasfixture f;
    terrmarker m(240, 5000, 5000);
    m.Draw(f.abort, f.canvas);
    EXPECT_TRUE(f.calls(tdevicecall::ellipse).empty());
}

struct toverlapfixture : tcanvasfixture {
    // Must stay ahead of the two contours: members are destroyed in reverse order, and the
    // contours point at lines kept here.
    tringmaker rings;
    std::unique_ptr<tcontour> a = rings.make(rect(0, 0, 100, 100));
    // Shares the strip from x 50 to 100 with the first square, over the full height of 0 to 100.
    std::unique_ptr<tcontour> b = rings.make(rect(50, 0, 150, 100));

    toverlapfixture()
    {
        // As after loading a map: the boxes are known.
        a->CalcBounds();
        b->CalcBounds();
    }
    std::vector<tdevicerecord> fills() const { return calls(tdevicecall::polygon); }
};

TEST(ErrMarkers, OverlapMarkersFillTheCommonRegion)
{
    for (const int32_t code : {overlapsubcompartments, overlaphunting}) {
        SCOPED_TRACE(code);
        toverlapfixture f;
        // The position plays no part in the filling: the region comes from the two contours, and
        // no circle is drawn at (0, 0).
        terrmarker m(code, 0, 0);
        m.setcontours(f.a.get(), f.b.get());
        m.Draw(f.abort, f.canvas);
        const auto polys = f.fills();
        ASSERT_EQ(polys.size(), 1u);
        EXPECT_EQ(polys[0].brush.color, 0x0000FF);
        for (const tdevicepoint &p : polys[0].points) {
            EXPECT_TRUE(p.x == 50 || p.x == 100) << p.x;
            // World y 0 and 100, turned over by the device.
            EXPECT_TRUE(p.y == 1000 || p.y == 900) << p.y;
        }
        EXPECT_TRUE(f.calls(tdevicecall::ellipse).empty());
    }
}

TEST(ErrMarkers, OverlapMarkerDrawsNothingWhenItCannot)
{
    {
        SCOPED_TRACE("without contours");
        toverlapfixture f;
        // The position is inside the window, so the empty result comes from the missing contours
        // and not from the marker lying out of sight.
        terrmarker m(overlapsubcompartments, 500, 500);
        m.Draw(f.abort, f.canvas);
        EXPECT_TRUE(f.device.drawings().empty());
    }
    {
        SCOPED_TRACE("first contour is a cut-out");
        toverlapfixture f;
        // Having a parent is what makes the contour a cut-out here.
        f.a->parent = std::make_unique<tparentref>();
        terrmarker m(overlapsubcompartments, 0, 0);
        m.setcontours(f.a.get(), f.b.get());
        m.Draw(f.abort, f.canvas);
        EXPECT_TRUE(f.fills().empty());
    }
    {
        SCOPED_TRACE("both the same contour");
        toverlapfixture f;
        terrmarker m(overlapsubcompartments, 0, 0);
        // A contour covers itself completely, so intersecting the two would give the whole square;
        // the marker must fill nothing instead.
        m.setcontours(f.a.get(), f.a.get());
        m.Draw(f.abort, f.canvas);
        EXPECT_TRUE(f.fills().empty());
    }
    {
        SCOPED_TRACE("contours out of the window");
        toverlapfixture f;
        f.canvas.showrect(floatrect(2000, 2000, 3000, 3000));
        // Drops whatever changing the window recorded, leaving the marker's own calls.
        f.device.clear();
        terrmarker m(overlaphunting, 0, 0);
        m.setcontours(f.a.get(), f.b.get());
        m.Draw(f.abort, f.canvas);
        EXPECT_TRUE(f.fills().empty());
    }
    {
        SCOPED_TRACE("paint aborted");
        toverlapfixture f;
        f.abort = true;
        terrmarker m(overlapsubcompartments, 0, 0);
        m.setcontours(f.a.get(), f.b.get());
        m.Draw(f.abort, f.canvas);
        EXPECT_TRUE(f.fills().empty());
    }
}

TEST(ErrMarkers, OverlapThatCannotBeComputedIsSkippedSilently)
{
    toverlapfixture f;
    // Beyond the integer range of the clipping.
    auto wild = f.rings.make({{0, 0}, {1e30f, 0}, {0, 100}});
    // The box reaches from 0 to 1e30 and so meets both the other contour and the window; comparing
    // boxes cannot rule this pair out before the clipping.
    wild->CalcBounds();
    terrmarker m(overlapsubcompartments, 0, 0);
    m.setcontours(wild.get(), f.b.get());
    EXPECT_NO_THROW(m.Draw(f.abort, f.canvas));
    EXPECT_TRUE(f.fills().empty());
}

TEST(ErrMarkers, ListDrawsItsMarkersUntilAborted)
{
    tcanvasfixture f;
    terrmarkerlist list;
    list.insert(new terrmarker(240, 100, 100));
    list.insert(new terrmarker(112, 200, 200));
    list.draw(f.abort, f.canvas);
    EXPECT_EQ(f.calls(tdevicecall::ellipse).size(), 2u);
    f.device.clear();
    // With the flag already set, not even the first marker may be drawn.
    f.abort = true;
    list.draw(f.abort, f.canvas);
    EXPECT_TRUE(f.device.drawings().empty());
}

TEST(ErrMarkers, SegmentMarkerShowsItsSegmentOnlyInAColour)
{
    tcanvasfixture f;
    tsegmark s(300, 400, 100, 200);
    // The ends are given from high to low, but the box is put in order; the drawn segment below
    // keeps the original direction.
    EXPECT_TRUE(s.bounds.equals(floatrect(100, 200, 300, 400)));
    s.Draw(f.abort, f.canvas);
    EXPECT_TRUE(f.device.drawings().empty());
    s.DrawSelected(f.abort, f.canvas);
    const auto segments = f.device.segments();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0], "300,600-100,800");
    const auto lines = f.calls(tdevicecall::lineto);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().pencolor, 0x0000FF);
}

// Cadastral layers.

std::string cadid(std::string_view id)
{
    // Identifiers are held right-aligned in 10 characters, so "1200" becomes six blanks and the
    // digits.
    return padleft(id, 10);
}

// Keeps the areas in the order they are written, repeats included, so a test sees both order and
// number of calls. It knows one property, 1200, and ignores the last argument of getimot.
class tfaketable : public timotdbfile
{
  public:
    void setarea(std::string_view id, double area) override { rows.emplace_back(std::string(id), area); }
    bool getimot(std::string_view id, timotrec &rec, int16_t) override
    {
        if (id != cadid("1200"))
            return false;
        rec.klas = 'A';
        return true;
    }

    std::vector<std::pair<std::string, double>> rows;
};

struct tlayerfixture {
    tringmaker rings;
    tfaketable table;
    // Declared last, so it goes first: it points at the table, and its contours point at lines
    // held by the rings.
    tcadlayer layer{"SOBSTV", &table, 7};

    tcontour *add(std::string_view id, const pts &points, uint16_t unit = 0, uint8_t level = 127)
    {
        std::unique_ptr<tcontour> c = rings.make(points);
        c->contourkind = ckcadastre;
        c->name = cadid(id);
        c->unit = unit;
        c->contourlevel = level;
        c->layer = &layer;
        tcontour *raw = c.get();
        // The layer is sorted by name, unit and level, so these must be set before inserting. The
        // layer takes the contour over, and the returned pointer is for looking at it.
        layer.contours().insert(c.release());
        return raw;
    }
    // The list hangs on the contour that is subtracted, and each entry names the target that loses
    // the area.
    static void cut(tcontour *from, std::string_view subtracted, std::string_view target)
    {
        if (!from->cutlist)
            from->cutlist = new tcutlist;
        from->cutlist->insert(new tcutref(cadid(subtracted), cadid(target)));
    }
};

TEST(CadLayer, FindTrimsAndRightAlignsAndPrefersLevel127)
{
    tlayerfixture f;
    tcontour *mid = f.add("123", rect(0, 0, 1, 1), 0, 5);
    tcontour *top = f.add("123", rect(0, 0, 2, 2), 0, 127);
    tcontour *low = f.add("123", rect(0, 0, 3, 3), 0, 3);
    tcontour *unit = f.add("123", rect(0, 0, 4, 4), 2, 9);
    tcontour *unitlow = f.add("123", rect(0, 0, 5, 5), 2, 4);
    tcontour *longid = f.add("1234567890", rect(0, 0, 6, 6));

    struct tcase {
        std::string id;
        uint16_t unit;
        tcontour *expected;
    };
    // Unit 0 holds levels 5, 127 and 3 and gives 127, although 3 sorts first. Unit 2 has no level
    // 127 and gives its lowest, 4. Unit 1 has no contour, and "12" shows that a mere beginning
    // does not match.
    const std::vector<tcase> cases = {
        {"   123", 0, top}, {"123   ", 0, top},        {"123", 2, unitlow},         {"123", 1, nullptr},
        {"12", 0, nullptr}, {"1234567890", 0, longid}, {"12345678901", 0, nullptr}, // only its first 10
                                                                                    // characters would match
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE("'" + c.id + "' unit " + std::to_string(c.unit));
        tcontour *found = nullptr;
        EXPECT_EQ(f.layer.find(c.id, found, c.unit), c.expected != nullptr);
        EXPECT_EQ(found, c.expected);
    }
    (void)mid;
    (void)low;
    (void)unit;
}

TEST(CadLayer, ContoursAreOrderedByIdentifierBytesThenUnitThenLevel)
{
    tlayerfixture f;
    // Written straight into the names, so the byte order shows.
    auto named = [&](std::string name, uint16_t unit, uint8_t level) {
        tcontour *c = f.add("", rect(0, 0, 1, 1), unit, level);
        const int32_t i = f.layer.contours().indexof(c);
        // The name is part of the sort key, so the contour is taken out before it is renamed and
        // put back at its new place. Taking it out must not delete it.
        f.layer.contours().removeat(i);
        c->name = std::move(name);
        f.layer.contours().insert(c);
        return c;
    };
    tcontour *cyr = named("\xC0", 0, 127);
    tcontour *b12 = named("12", 0, 127);
    tcontour *b1u1 = named("1", 1, 1);
    tcontour *b1 = named("1", 0, 200);
    tcontour *b1low = named("1", 0, 5);
    // Exactly the reverse of the order of insertion. Byte 0xC0 and level 200 both exceed 127, so
    // comparing them as signed values would put them ahead of "1" and of level 5.
    const std::vector<tcontour *> expected = {b1low, b1, b1u1, b12, cyr};
    ASSERT_EQ(f.layer.contours().count(), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(f.layer.contours().at<tcontour>(i), expected[i]) << i;
    EXPECT_EQ(f.layer.first(), b1low);
}

TEST(CadLayer, NetAreasSubtractCutOutsAndBuildingsOnlyFromBuildings)
{
    tlayerfixture f;
    tcontour *property = f.add("1200", rect(0, 0, 100, 100));    // 10000
    tcontour *building = f.add("1201", rect(10, 10, 20, 20));    // 100, a building
    tcontour *annex = f.add("1202", rect(12, 12, 14, 14));       // 4, a building
    tcontour *other = f.add("1300", rect(40, 40, 60, 60));       // 400, a property
    tcontour *selfcut = f.add("1400", rect(200, 200, 210, 210)); // 100
    f.cut(building, "1201", "1200");                             // a building from a property key: no change
    f.cut(annex, "1202", "1201");                                // a building from a building: subtracted
    f.cut(other, "1300", "1200");                                // a property: always subtracted
    f.cut(other, "1300", "9900");                                // a target that is not there
    f.cut(selfcut, "1400", "1400");                              // itself: no change

    // With false the areas are worked out but not written, so the table stays empty.
    f.layer.calcareas(false);
    EXPECT_FLOAT_EQ(property->area, 10000);
    EXPECT_FLOAT_EQ(property->netarea, 10000 - 400);
    EXPECT_FLOAT_EQ(building->netarea, 100 - 4);
    EXPECT_FLOAT_EQ(annex->netarea, 4);
    EXPECT_FLOAT_EQ(other->netarea, 400);
    EXPECT_FLOAT_EQ(selfcut->netarea, 100);
    EXPECT_TRUE(f.table.rows.empty());

    // A second run starts again from the gross areas.
    f.layer.calcareas(true);
    // Carrying on from the earlier net area would give 9600 - 400 = 9200.
    EXPECT_FLOAT_EQ(property->netarea, 10000 - 400);
    EXPECT_EQ(f.table.rows.size(), 5u);
}

TEST(CadLayer, WriteAreasSumsEachIdentifierOnce)
{
    tlayerfixture f;
    f.add("B", rect(0, 0, 10, 10));
    f.add("A", rect(0, 0, 10, 20), 1);
    f.add("A", rect(0, 0, 10, 30), 2);
    f.layer.calcareas(true);
    // The two contours of A differ in unit and are added up, 200 + 300, into one row. A comes
    // before B although B was inserted first.
    const std::vector<std::pair<std::string, double>> expected = {{cadid("A"), 500}, {cadid("B"), 100}};
    EXPECT_EQ(f.table.rows, expected);
}

TEST(CadLayer, WriteAreasSkipsWhatHasNoRow)
{
    {
        SCOPED_TRACE("contours without an identifier");
        tlayerfixture f;
        tcontour *blank = f.add("", rect(0, 0, 10, 10));
        // An empty name differs from the ten blanks that add() makes of "". Changing the key in
        // place cannot upset the order here, as this is the layer's one contour so far.
        blank->name.clear();
        f.layer.contours().removeat(f.layer.contours().indexof(blank));
        f.layer.contours().insert(blank);
        f.add("A", rect(0, 0, 10, 20));
        f.layer.calcareas(true);
        const std::vector<std::pair<std::string, double>> expected = {{cadid("A"), 200}};
        EXPECT_EQ(f.table.rows, expected);
    }
    {
        SCOPED_TRACE("empty layer, no table");
        // A layer may have no table: writing areas then does nothing, and a lookup reports that
        // nothing was found.
        tcadlayer empty("X", nullptr, 0);
        EXPECT_NO_THROW(empty.calcareas(true));
        EXPECT_EQ(empty.first(), nullptr);
        timotrec rec;
        EXPECT_FALSE(empty.readimot(cadid("1200"), rec, 0));
    }
}

TEST(CadLayer, ReadImotAsksThePropertyTable)
{
    tlayerfixture f;
    timotrec rec;
    EXPECT_TRUE(f.layer.readimot(cadid("1200"), rec, 3));
    EXPECT_EQ(rec.klas, 'A');
    EXPECT_FALSE(f.layer.readimot(cadid("1300"), rec, 3));
    EXPECT_EQ(f.layer.name(), "SOBSTV");
    EXPECT_EQ(f.layer.value(), 7);
    // A layer's name is cut to 10 characters.
    EXPECT_EQ(tcadlayer("ABCDEFGHIJKLMN", nullptr, 0).name(), "ABCDEFGHIJ");
}

TEST(CadLayer, CutListIsOrderedByTargetBytes)
{
    tcutlist list;
    list.insert(new tcutref("s1", "\xC0"));
    list.insert(new tcutref("s2", "12"));
    list.insert(new tcutref("s3", "1"));
    // Both identifiers are cut to 10 characters, but short ones such as "1" are not padded, so the
    // layer fixture pads them itself to match contour names.
    list.insert(new tcutref("123456789012", "ABCDEFGHIJKL"));
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.at<tcutref>(0)->target(), "1");
    EXPECT_EQ(list.at<tcutref>(1)->target(), "12");
    EXPECT_EQ(list.at<tcutref>(2)->target(), "ABCDEFGHIJ");
    EXPECT_EQ(list.at<tcutref>(2)->subtracted(), "1234567890");
    // A fresh entry holds just the identifiers and is not yet tied to a contour.
    EXPECT_EQ(list.at<tcutref>(2)->resolved(), nullptr);
    EXPECT_EQ(list.at<tcutref>(3)->target(), "\xC0");
}

// The abstract operations of a cadastral file, for the shared part alone.
class tplainfile : public tafilecbase
{
  public:
    using tafilecbase::tafilecbase;
    int32_t csystem() const override { return 0; }
    bool shown() const override { return true; }
    void setshown(bool) override {}
    std::string ftype() const override { return ".A"; }
    std::string zemlcode() const override { return {}; }
    void setzeml(std::string_view) override {}
    void paint(const bool &, trealcanvas &) override {}
    void paintthemes(const bool &, trealcanvas &) override {}
    bool findline(trealcanvas &, float, float, float &, float &, int32_t &, double &, tline *&) override
    {
        return false;
    }
    bool locateobject(int32_t, std::string_view, int32_t) override { return false; }
};

TEST(CadFileBase, StartsEmptyAndMakesLinesOnItsOwnStore)
{
    tplainfile file("/data/k1.a");
    EXPECT_EQ(file.name(), "/data/k1.a");
    EXPECT_TRUE(file.extents().equals(floatrect(0, 0, 0, 0)));
    EXPECT_EQ(file.flag(), 1);
    file.setmark(5);
    file.resetmark();
    EXPECT_EQ(file.mark(), 0);
    // The caller owns the new line, which uses the file's store, so the file must outlive it.
    // Making the line adds no points, as the count below shows.
    std::unique_ptr<tline> line(file.newline());
    EXPECT_EQ(line->pointstore, &file.pointstore());
    EXPECT_EQ(line->linetype, 0);
    EXPECT_EQ(file.pointstore().count(), 0);
}

} // namespace
