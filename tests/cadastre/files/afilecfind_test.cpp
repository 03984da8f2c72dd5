// Searches over a cadastral map file: nearest line, sign, text, control point
// and contour, the contour a point lies in, properties by number and objects
// by identifier.
#include "cadastre/files/afilec.h"
#include "foundation/realcanvas.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/paint/contourpaint.h"
#include "mapdoc/services/cadids.h"
#include "tests/cadastre/files/cadmapfixture.h"
#include "tests/mapdoc/mapfixture.h"

#include <random>

namespace
{

using namespace cadmaptest;

class CadFindTest : public cadfiletest::cadfiletest
{
  protected:
    CadFindTest() { f->setzeml("12345"); }

    tcleansettings settings;
    std::unique_ptr<cadfiles::tafilec> f = newfile("m.a");
    trecordcanvas device;
    trealcanvas canvas{&device, tdevicerect{0, 0, 1000, 1000}, floatrect(0, 0, 1000, 1000)};
};

TEST_F(CadFindTest, TheNearestLineIsTheOneTheForestMapFindsOnTheSameGeometry)
{
    for (uint8_t t : {1, 5, 7})
        linetypes()[t].visible = 1;
    tafile map;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(0, 1000), step(-60, 60);
    std::vector<std::pair<tline *, tline *>> pairs; // cadastral, forest
    const uint8_t types[] = {1, 5, 7};
    for (int i = 0; i < 40; ++i) {
        std::vector<tfloatpoint> pts{{place(random), place(random)}};
        for (int k = 0; k < 3; ++k)
            pts.push_back({pts.back().x + step(random), pts.back().y + step(random)});
        const uint8_t type = types[i % 3];
        pairs.push_back({addline(*f, pts, type, 0x7FFF), maptest::addline(map, pts, type)});
    }
    int found = 0;
    for (float x = 5; x < 1000; x += 37)
        for (float y = 5; y < 1000; y += 41) {
            float cx = 0, cy = 0, mx = 0, my = 0;
            int32_t cseg = -1, mseg = -1;
            double cdist = 0, mdist = 0;
            tline *cline = nullptr, *mline = nullptr;
            const bool cfound = f->findline(canvas, x, y, cx, cy, cseg, cdist, cline);
            const bool mfound = map.findnearestline(canvas, x, y, mx, my, mseg, mdist, mline);
            ASSERT_EQ(cfound, mfound) << x << " " << y;
            if (!cfound)
                continue;
            ++found;
            const auto at =
                std::find_if(pairs.begin(), pairs.end(), [&](auto &p) { return p.first == cline; });
            ASSERT_NE(at, pairs.end());
            EXPECT_EQ(at->second, mline) << x << " " << y;
            EXPECT_EQ(cdist, mdist);
            EXPECT_EQ(cx, mx);
            EXPECT_EQ(cy, my);
            EXPECT_EQ(cseg, mseg);
        }
    EXPECT_GT(found, 20) << "the grid meets the lines";
}

TEST_F(CadFindTest, TheLineSearchKeepsToTheDisplayFilters)
{
    linetypes()[5].visible = 1;
    tline *l = addline(*f, {{100, 100}, {900, 100}}, 5, 0x0004);
    struct tcase {
        const char *what;
        std::function<void()> change;
        bool found;
    };
    const tcase cases[] = {
        {"as made", [] {}, true},
        {"another level", [&] { l->level = 3; }, false},
        {"a role the mask leaves out", [] { shellsettings().cadlevelmask = 0x0002; }, false},
        {"an unpicked style", [] { linetypes()[5].kind = 12; }, false},
        {"the other unpicked style", [] { linetypes()[5].kind = 23; }, false},
        {"a scale past the first group's", [] { enginevars().curscaleindex = 15; }, false},
    };
    for (const tcase &c : cases) {
        c.change();
        float nx = 0, ny = 0;
        int32_t segment = -1;
        double distance = 0;
        tline *found = nullptr;
        EXPECT_EQ(f->findline(canvas, 500, 104, nx, ny, segment, distance, found), c.found) << c.what;
        EXPECT_EQ(found, c.found ? l : nullptr) << c.what;
        l->level = shellsettings().curlevel;
        shellsettings().cadlevelmask = 0xFFFF;
        linetypes()[5].kind = 0;
        enginevars().curscaleindex = 1;
    }
}

TEST_F(CadFindTest, SignsAreMeasuredAlongTheAxesAndTextsByTheirBoxes)
{
    tsign *across = nullptr, *diagonal = nullptr;
    newsignat(across, 4, 510, 500, 0);   // |dx| + |dy| 10, straight 10
    newsignat(diagonal, 4, 506, 506, 0); // |dx| + |dy| 12, straight 8.5
    ASSERT_TRUE(f->addsign(across, 4));
    ASSERT_TRUE(f->addsign(diagonal, 4));
    tsign *sign = nullptr;
    double distance = 0;
    ASSERT_TRUE(f->findsign(500, 500, sign, distance));
    EXPECT_EQ(sign, across);
    EXPECT_EQ(distance, 10);

    // A text whose box holds the point is taken at once, a sign nearer to it or not.
    const tspellfont font;
    texttypes()[10].style.font = 1;
    texttypes()[10].style.sheight = texttypes()[10].style.swidth = 20;
    ttext *text = nullptr;
    newtextat(text, "IVX", 10, 0, 480, 495, 0, 0);
    f->addtext(text, 10);
    text->setlevelmask(0x7FFF);
    tgobject *element = nullptr;
    ASSERT_TRUE(f->findelement(canvas, 505, 500, element, distance));
    EXPECT_EQ(element, text);
    EXPECT_EQ(distance, 0);
    // Away from the text the sign is the nearest element.
    ASSERT_TRUE(f->findelement(canvas, 515, 440, element, distance));
    EXPECT_EQ(element, across);
    ttext *nearesttext = nullptr;
    ASSERT_TRUE(f->findtext(515, 440, nearesttext, distance));
    EXPECT_EQ(nearesttext, text);
    EXPECT_DOUBLE_EQ(distance, std::hypot(35, 55)) << "from the text's position";
}

TEST_F(CadFindTest, TheControlPointSearchAgreesWithAWalkOverEveryPoint)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> place(0, 1000);
    std::vector<tpnt *> all;
    for (int i = 0; i < 300; ++i) {
        auto *p = new tpnt(uint8_t(i % 5));
        p->x = place(random);
        p->y = place(random);
        p->levelmask = 0x7FFF;
        // Every seventh on another level, every eleventh of a role the mask leaves out.
        if (i % 7 == 0)
            p->level = 3;
        if (i % 11 == 0)
            p->levelmask = 0x8000;
        if (f->addpoint(p, i % 5))
            all.push_back(p);
        else
            delete p;
    }
    shellsettings().cadlevelmask = 0x7FFF;
    for (int q = 0; q < 200; ++q) {
        const float x = float(place(random)), y = float(place(random));
        tpnt *best = nullptr;
        double bestdistance = 1e30;
        for (tpnt *p : all)
            if (p->level == shellsettings().curlevel && (p->levelmask & 0x7FFF) != 0)
                if (const double d = std::hypot(p->x - x, p->y - y); d < bestdistance) {
                    bestdistance = d;
                    best = p;
                }
        tpnt *found = nullptr;
        double distance = 0;
        ASSERT_TRUE(f->findpoint(x, y, found, distance));
        EXPECT_EQ(distance, bestdistance) << x << " " << y;
        EXPECT_EQ(found, best) << x << " " << y;
    }
}

TEST_F(CadFindTest, ContourLayersTakePartByTheRoleMaskAndTheLevel)
{
    tcontour *property = addsquare(*f, cadfiles::lkke, makenomketext(1, 1, 0), 100, 100, 100);
    tcontour *plot = addsquare(*f, cadfiles::lkrg, "       703", 300, 100, 100);
    struct tcase {
        uint16_t mask;
        uint8_t level;
        float x;
        tcontour *found;
    };
    const tcase cases[] = {
        {0xFFFF, 127, 150, property},
        {0xFFFF & ~0x0E, 127, 150, plot},   // properties left out: the plot is all there is
        {0xFFFF & ~0x0E, 3, 150, property}, // on another level they take part again
        {0xFFFF & ~0x60, 127, 350, property},
        {0x0001, 127, 350, nullptr},
    };
    for (const tcase &c : cases) {
        shellsettings().cadlevelmask = c.mask;
        shellsettings().curlevel = c.level;
        double best = 1e30;
        tcontour *found = nullptr;
        EXPECT_EQ(f->findcontour(floatrect(0, 0, 1000, 1000), best, c.x, 150, found), c.found != nullptr)
            << std::hex << c.mask;
        EXPECT_EQ(found, c.found) << std::hex << c.mask;
    }
    // A best distance already nearer keeps the caller's result.
    shellsettings().cadlevelmask = 0xFFFF;
    shellsettings().curlevel = 127;
    double best = 1;
    tcontour *found = nullptr;
    EXPECT_FALSE(f->findcontour(floatrect(0, 0, 1000, 1000), best, 160, 150, found));
    EXPECT_EQ(best, 1);
}

TEST_F(CadFindTest, APointLiesInTheContourOnItsSideOfTheNearestBoundary)
{
    // Two squares on a shared line at x 100, both rings counter-clockwise.
    tline *shared = addline(*f, {{100, 0}, {100, 100}}, 1, 0x7FFF);
    tline *left = addline(*f, {{100, 100}, {0, 100}, {0, 0}, {100, 0}}, 1, 0x7FFF);
    tline *right = addline(*f, {{100, 0}, {200, 0}, {200, 100}, {100, 100}}, 1, 0x7FFF);
    const auto ring = [&](std::string_view name, std::vector<std::pair<tline *, bool>> links) {
        auto *c = new tcadcontour();
        c->name = std::string(name);
        for (auto [l, forward] : links) {
            c->appendlink(l, forward);
            l->addcontour(c);
        }
        f->addcontour(cadfiles::lkke, c);
        c->calcarea();
        return c;
    };
    tcontour *a = ring(makenomketext(1, 1, 0), {{shared, true}, {left, true}});
    tcontour *b = ring(makenomketext(1, 2, 0), {{right, true}, {shared, false}});
    ASSERT_EQ(a->orientation, 1);
    ASSERT_EQ(b->orientation, 1);
    struct tcase {
        float x, y;
        tcontour *found;
    };
    const tcase cases[] = {
        {70, 50, a},        {130, 50, b}, {70, 20, a}, {190, 90, b}, {100, 50, nullptr}, // on the shared line
        {250, 50, nullptr},                                                              // outside both
    };
    for (const tcase &c : cases) {
        int32_t kind = cadfiles::lkke;
        tcontour *found = nullptr;
        EXPECT_EQ(f->findcontourat(kind, c.x, c.y, found), c.found != nullptr) << c.x << " " << c.y;
        EXPECT_EQ(found, c.found) << c.x << " " << c.y;
    }
    // A ring whose direction flag is wrong is still found by the containment test.
    a->orientation = 0;
    int32_t kind = cadfiles::lkrg;
    tcontour *found = nullptr;
    EXPECT_TRUE(f->findcontourat(kind, 70, 20, found));
    EXPECT_EQ(found, a);
    EXPECT_EQ(kind, f->currentlayerkind);
}

TEST_F(CadFindTest, PropertiesAreFoundByNumberAsAWalkOverTheLayerFindsThem)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int> region(0, 4), property(1, 40), building(0, 3);
    for (int i = 0; i < 150; ++i)
        addsquare(*f, cadfiles::lkke, makenomketext(region(random), property(random), building(random)),
                  float(i), 0, 1);
    const tcadcontourlist &list = f->currentzeml()->layer(1).contours();
    for (int r = 0; r <= 4; ++r)
        for (int p = 0; p <= 41; ++p) {
            tcontour *walked = nullptr;
            for (int32_t i = 0; i < list.count() && !walked; ++i)
                if (tcontour *c = list.at<tcontour>(i); contourregion(*c) == r && contourproperty(*c) == p)
                    walked = c;
            tcontour *found = nullptr;
            EXPECT_EQ(f->findpropertycontour("12345", r, p, found), walked != nullptr) << r << " " << p;
            if (walked) {
                EXPECT_EQ(found, walked) << r << " " << p;
            }
        }
}

TEST_F(CadFindTest, ObjectsAreLocatedByLayerIdentifierAndUnit)
{
    tcontour *property = addsquare(*f, cadfiles::lkke, makenomketext(1, 5, 0), 0, 0, 10);
    tcontour *unit = addsquare(*f, cadfiles::lkke, makenomketext(1, 5, 2), 0, 0, 10);
    unit->unit = 3;
    // The unit's identifier is its building's; the unit number tells them apart.
    tcontour *building = addsquare(*f, cadfiles::lkke, makenomketext(1, 5, 2), 0, 0, 10);
    tcontour *plot = addsquare(*f, cadfiles::lkrg, "       703", 0, 0, 10);
    tcontour *place = addsquare(*f, cadfiles::lkpm, "        15", 0, 0, 10);
    tcontour *old = addsquare(*f, cadfiles::lksk, makenomketext(1, 5, 0), 0, 0, 10);
    struct tcase {
        int32_t kind;
        std::string id;
        int32_t unit;
        tcontour *found;
    };
    const tcase cases[] = {
        {cadfiles::lkke, makenomketext(1, 5, 0), 0, property},
        {cadfiles::lkke, " 1000502 ", 0, building},
        {cadfiles::lkke, makenomketext(1, 5, 2), 3, unit},
        {cadfiles::lkrg, "703", 0, plot},
        {cadfiles::lkpm, "15", 0, place},
        {cadfiles::lksk, makenomketext(1, 5, 0), 0, old},
        {cadfiles::lkpm, "16", 0, nullptr},
        {cadfiles::lkke, makenomketext(1, 5, 2), 4, nullptr},
        {7, "15", 0, nullptr},
    };
    for (const tcase &c : cases) {
        f->currentobject = property;
        EXPECT_EQ(f->locateobject(c.kind, c.id, c.unit), c.found != nullptr) << c.kind << " " << c.id;
        if (c.kind <= cadfiles::zemllayercount) {
            EXPECT_EQ(f->currentobject, c.found) << c.kind << " " << c.id;
        }
    }
    // The current object that already is the one asked for stays, searched or not.
    auto *loose = new tcadcontour();
    loose->name = makenomketext(9, 9, 0);
    loose->contourkind = cadfiles::lkke;
    f->currentobject = loose;
    EXPECT_TRUE(f->locateobject(cadfiles::lkke, makenomketext(9, 9, 0), 0));
    EXPECT_EQ(f->currentobject, loose);
    f->currentobject = nullptr;
    delete loose;
}

class tfixedgrid : public tpointsgrid
{
  public:
    int32_t textwidth(std::string_view text) const override { return int32_t(text.size()) * 7; }
    int32_t textheight(std::string_view) const override { return 12; }
};

TEST_F(CadFindTest, AnObjectsPointListHoldsItsRingInTheFilesCoordinates)
{
    f->originx = 8500000;
    f->originy = 4600000;
    tcontour *c = addsquare(*f, cadfiles::lkke, makenomketext(1, 5, 0), 100, 200, 50);
    tfixedgrid grid;
    // An earlier list leaves nothing behind.
    grid.setsize(4, 5);
    grid.setcell(0, 1, "old");
    f->objectpointsgrid(cadfiles::lkke, grid, false, false, 0, makenomke(1, 6, 0));
    EXPECT_EQ(grid.rowcount(), 2);
    EXPECT_EQ(grid.cell(0, 0), std::string("№ по ред"_w));
    EXPECT_EQ(grid.cell(3, 0), "      Y");
    EXPECT_EQ(grid.cell(0, 1), "");
    EXPECT_EQ(grid.defaultrowheight(), 14);
    EXPECT_EQ(f->currentobject, nullptr);

    f->objectpointsgrid(cadfiles::lkke, grid, false, false, 0, makenomke(1, 5, 0));
    EXPECT_EQ(f->currentobject, c);
    ASSERT_GE(grid.rowcount(), 5);
    std::vector<std::string> corners;
    for (int32_t row = 1; row < grid.rowcount(); ++row)
        corners.push_back(grid.cell(2, row) + " " + grid.cell(3, row));
    for (const char *corner :
         {"4600200.00 8500100.00", "4600200.00 8500150.00", "4600250.00 8500150.00", "4600250.00 8500100.00"})
        EXPECT_NE(std::find(corners.begin(), corners.end(), corner), corners.end()) << corner;
    // Only numbered points: these have no numbers.
    f->objectpointsgrid(cadfiles::lkke, grid, false, true, 0, makenomke(1, 5, 0));
    EXPECT_EQ(grid.rowcount(), 2);
}

// The window that shows the file's objects: what it was asked to show.
class tshowingwindow : public tmapwindow
{
  public:
    trealcanvas *canvas() override { return nullptr; }
    tcolor backgroundcolor() const override { return 0; }
    void redraw() override {}
    void zoomrect(const tfloatrect &) override {}
    void showbynumber(const std::string &, const std::string &, bool) override {}
    void showcurcontour(bool) override {}
    void showcurcadobject(bool force) override { shown.push_back({file->currentobject, force}); }

    cadfiles::tafilec *file = nullptr;
    std::vector<std::pair<tcontour *, bool>> shown;
};

TEST_F(CadFindTest, AnObjectShownOrListedIsBroughtIntoTheOwnersView)
{
    tshowingwindow window;
    window.file = f.get();
    f->owner = &window;
    tcontour *a = addsquare(*f, cadfiles::lkke, makenomketext(1, 5, 0), 0, 0, 10);
    tcontour *b = addsquare(*f, cadfiles::lkke, makenomketext(1, 6, 0), 20, 0, 10);
    struct tcase {
        const char *what;
        int64_t nomke;
        bool zoom;
        tcontour *shown; // null: not found, nothing shown
    };
    const tcase cases[] = {
        {"zoomed", makenomke(1, 5, 0), true, a},
        {"not zoomed", makenomke(1, 6, 0), false, b},
        {"a key the layer lacks", makenomke(1, 7, 0), true, nullptr},
    };
    for (const tcase &c : cases) {
        window.shown.clear();
        EXPECT_EQ(f->showobject(cadfiles::lkke, c.zoom, 0, c.nomke), c.shown != nullptr) << c.what;
        EXPECT_EQ(f->currentobject, c.shown) << c.what;
        const std::vector<std::pair<tcontour *, bool>> expected =
            c.shown ? std::vector<std::pair<tcontour *, bool>>{{c.shown, c.zoom}}
                    : std::vector<std::pair<tcontour *, bool>>{};
        EXPECT_EQ(window.shown, expected) << c.what;
    }
    // Listing the points shows the object without zooming.
    window.shown.clear();
    tfixedgrid grid;
    f->objectpointsgrid(cadfiles::lkke, grid, false, false, 0, makenomke(1, 5, 0));
    EXPECT_EQ(window.shown, (std::vector<std::pair<tcontour *, bool>>{{a, false}}));
    f->owner = nullptr;
}

TEST_F(CadFindTest, AHitBecomesCurrentAndAnElementTakenOutIsForgotten)
{
    f->setzeml("54321");
    tcontour *plot = addsquare(*f, cadfiles::lkrg, "       703", 0, 0, 10);
    f->setzeml("12345");
    tcontour *property = addsquare(*f, cadfiles::lkke, makenomketext(1, 5, 0), 20, 0, 10);
    // A hit in another district's regulation layer makes both current.
    f->setcurrent(plot);
    EXPECT_EQ(f->currentobject, plot);
    EXPECT_EQ(f->foundelement(), plot);
    EXPECT_EQ(f->currentlayerkind, cadfiles::lkrg);
    EXPECT_EQ(f->zemlcode(), "54321");
    // A line found keeps the current object.
    tline *line = addline(*f, {{50, 50}, {60, 60}}, 1, 0x7FFF);
    f->setcurrent(line);
    EXPECT_EQ(f->foundelement(), line);
    EXPECT_EQ(f->currentobject, plot);
    // Taken out of the file, neither is left pointing at it.
    f->removeline(line);
    disposeline(line);
    EXPECT_EQ(f->foundelement(), nullptr);
    f->setcurrent(property);
    EXPECT_EQ(f->currentlayerkind, cadfiles::lkke);
    f->deletecontour(property, true);
    EXPECT_EQ(f->currentobject, nullptr);
    EXPECT_EQ(f->foundelement(), nullptr);
    delete property->cutlist;
    property->cutlist = nullptr;
    delete property;
}

} // namespace
