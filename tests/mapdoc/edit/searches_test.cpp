/*
 * Exercises what a map can look up in itself: the line nearest to a point, element counts, the
 * part a cut-out belongs to, the point table of a sub-compartment, centring the view, and the
 * removal of temporary KML files. Most tests put a few elements into an empty map whose window
 * logs the calls it gets, then compare the answer with hand-made distances. Settings, line types
 * and the KML folder are shared by the process, so they are reset or put back around the tests.
 */
#include "mapdoc/edit/searches.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/paint/contourpaint.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Logs what the map asks of its window. zoomrect also applies the rectangle to the view, so a test
// can read back the resulting world window.
class twindow : public tmapwindow
{
  public:
    trealcanvas *canvas() override { return &view; }
    tcolor backgroundcolor() const override { return 0; }
    void redraw() override { ++redraws; }
    void zoomrect(const tfloatrect &r) override
    {
        zooms.push_back(r);
        view.showrect(r);
    }
    void showbynumber(const std::string &otdel, const std::string &pod, bool) override
    {
        shown.push_back(otdel + "/" + pod);
    }
    void showcurcontour(bool) override {}

    trecordcanvas device;
    // The view keeps a pointer to device, so device is declared first. 1000 pixels show 1000 map
    // units, which makes a distance in units equal to one in pixels.
    trealcanvas view{&device, tdevicerect{0, 0, 1000, 1000}, floatrect(0, 0, 1000, 1000)};
    int redraws = 0;
    std::vector<tfloatrect> zooms;
    std::vector<std::string> shown;
};

// A cadastral file with one line at a fixed distance from every point asked.
class tfakecadastre : public tafilec
{
  public:
    tfakecadastre(std::string name, tline *line, double distance)
        : name_(std::move(name)), line_(line), distance_(distance)
    {
    }
    const std::string &name() const override { return name_; }
    int32_t csystem() const override { return 0; }
    bool shown() const override { return shown_; }
    void setshown(bool shown) override { shown_ = shown; }
    std::string ftype() const override { return "CAD "; }
    std::string zemlcode() const override { return {}; }
    void setzeml(std::string_view) override {}
    void paint(const bool &, trealcanvas &) override {}
    void paintthemes(const bool &, trealcanvas &) override {}
    // Reports a hit straight above the asked point at the fixed distance, wherever that point is:
    // asked at y = 3 with distance 1, it answers y = 4. The counter tells whether the map
    // consulted the file at all.
    bool findline(trealcanvas &, float x, float y, float &nx, float &ny, int32_t &segment, double &distance,
                  tline *&line) override
    {
        ++asked;
        nx = x;
        ny = y + float(distance_);
        segment = 0;
        distance = distance_;
        line = line_;
        return true;
    }
    bool locateobject(int32_t, std::string_view, int32_t) override { return false; }

    int asked = 0;

  private:
    std::string name_;
    bool shown_ = true;
    tline *line_;
    double distance_;
};

class Searches : public ::testing::Test
{
  protected:
    // Each test starts from the default settings and tables with all line types visible. The map
    // is made after the resets and, in TearDown, dropped before them.
    void SetUp() override
    {
        shellsettings().reset();
        nomtables().reset();
        for (tlinetype &t : linetypes())
            t.visible = 1;
        map = std::make_unique<tafile>(&window);
    }
    void TearDown() override
    {
        map.reset();
        nomtables().reset();
        shellsettings().reset();
    }

    // The point count before the first insertion is the index the first point will get; lastpoint
    // is overwritten in each round and ends on the final one. The line is then handed to the map
    // under its type.
    tline *addline(std::initializer_list<tfloatpoint> pts, uint8_t type)
    {
        auto *l = new tline(&map->points(), type);
        l->firstpoint = map->points().count();
        for (const tfloatpoint &p : pts)
            l->lastpoint = map->points().addattr(int32_t(map->points().count() + 1), p.x, p.y);
        l->calcbounds();
        map->insertline(l, type);
        return l;
    }
    totdel *otdel(std::string_view name) { return maptest::otdel(*map, name); }
    // Builds one closed line of type 1, with the first corner repeated at the end, and ties it
    // both ways: the contour lists its line and the line its contour.
    tcontour *square(std::string_view compartment, std::string_view name, float x, float y, float side)
    {
        tline *l = addline({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}}, 1);
        tcontour *c = newpodcontour();
        c->name = name;
        c->appendlink(l, true);
        l->addcontour(c);
        map->insertcontour(otdel(compartment), c);
        c->calcbounds();
        return c;
    }

    trecordcanvas device;
    trealcanvas canvas{&device, tdevicerect{0, 0, 1000, 1000}, floatrect(0, 0, 1000, 1000)};
    twindow window;
    std::unique_ptr<tafile> map;
};

struct tfound {
    bool found = false;
    float x = 0, y = 0;
    int32_t segment = -1;
    // Starts at 0 and not at tline::nothing, so that a miss shows the search wrote the value
    // itself.
    double distance = 0;
    tline *line = nullptr;
};

tfound nearest(tafile &map, trealcanvas &canvas, float x, float y)
{
    tfound f;
    f.found = map.findnearestline(canvas, x, y, f.x, f.y, f.segment, f.distance, f.line);
    return f;
}

TEST_F(Searches, NearestLineTiesKeepTheLowerTypeThenTheListOrder)
{
    addline({{0, 0}, {100, 0}}, 5);
    tline *type3 = addline({{0, 20}, {100, 20}}, 3);
    // The point is 10 away from both lines, still inside the picking limit. Type 3 wins although
    // the type 5 line was added first.
    tfound f = nearest(*map, canvas, 50, 10);
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.line, type3);
    EXPECT_DOUBLE_EQ(f.distance, 10);
    EXPECT_FLOAT_EQ(f.x, 50);
    EXPECT_FLOAT_EQ(f.y, 20);
    EXPECT_EQ(f.segment, type3->firstpoint);

    // In one type the newest line heads the list and is met first.
    tline *older = addline({{200, 0}, {300, 0}}, 4);
    tline *newer = addline({{200, 20}, {300, 20}}, 4);
    EXPECT_EQ(nearest(*map, canvas, 250, 10).line, newer);
    // One unit lower the tie is gone: 9 to the older line, 11 to the newer.
    EXPECT_EQ(nearest(*map, canvas, 250, 9).line, older);

    // Nothing within 10 pixels: nothing found.
    f = nearest(*map, canvas, 600, 600);
    EXPECT_FALSE(f.found);
    EXPECT_EQ(f.line, nullptr);
    EXPECT_DOUBLE_EQ(f.distance, tline::nothing);
}

// The two styled lines lie at distance 0 or 1 from the asked points, so the plain line at y = 5
// can be the answer only if both are passed over. That happens with plotel off, or with their
// types hidden.
TEST_F(Searches, PickingSkipsHiddenTypesAndArrowStylesWithoutPlotel)
{
    tline *far = addline({{0, 5}, {100, 5}}, 2);
    tline *style23 = addline({{0, 0}, {100, 0}}, 7);
    tline *style12 = addline({{0, 1}, {100, 1}}, 8);
    linetypes()[7].kind = 23;
    linetypes()[8].kind = 12;

    struct tcase {
        bool plotel;
        float y;
        tline *expected;
    } cases[] = {
        {true, 0, style23},
        {true, 1, style12},
        {false, 0, far},
        {false, 1, far},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(testing::Message() << "plotel " << c.plotel << " y " << c.y);
        shellsettings().plotel = c.plotel;
        EXPECT_EQ(nearest(*map, canvas, 50, c.y).line, c.expected);
    }

    shellsettings().plotel = true;
    linetypes()[7].visible = 0;
    linetypes()[8].visible = 0;
    EXPECT_EQ(nearest(*map, canvas, 50, 0).line, far) << "hidden types are not picked";
}

TEST_F(Searches, CadastralFilesArePickedOnlyWhenShownAndNearer)
{
    tline *own = addline({{0, 0}, {100, 0}}, 2);
    tpointstore cadpoints;
    tline cadline(&cadpoints, 0);
    auto *near = static_cast<tfakecadastre *>(
        map->cadastres().insert(std::make_unique<tfakecadastre>("/a.cad", &cadline, 1.0)));
    auto *hidden = static_cast<tfakecadastre *>(
        map->cadastres().insert(std::make_unique<tfakecadastre>("/b.cad", &cadline, 0.5)));
    // At 0.5 this file would beat the other one, so a search that ignored the shown state would
    // pick it.
    hidden->setshown(false);

    shellsettings().cadastreisvisible = false;
    tfound f = nearest(*map, canvas, 50, 3);
    EXPECT_EQ(f.line, own);
    EXPECT_EQ(map->foundcadastre, nullptr);
    EXPECT_EQ(near->asked, 0);

    shellsettings().cadastreisvisible = true;
    // The own line is 3 away and the cadastral one 1, so the latter wins and its file is
    // remembered in foundcadastre.
    f = nearest(*map, canvas, 50, 3);
    EXPECT_EQ(f.line, &cadline);
    EXPECT_DOUBLE_EQ(f.distance, 1.0);
    EXPECT_FLOAT_EQ(f.y, 4);
    EXPECT_EQ(map->foundcadastre, near);
    EXPECT_EQ(hidden->asked, 0);

    // The map's own line is nearer now: the last cadastral file is forgotten.
    f = nearest(*map, canvas, 50, 0.5f);
    EXPECT_EQ(f.line, own);
    EXPECT_EQ(map->foundcadastre, nullptr);
}

TEST_F(Searches, NearestLinePointPassesOverTypeOneAndStyleTwelve)
{
    float x = 0, y = 0;
    // Starts at a value other than -1, so the -1 below is known to come from the call, here on a
    // map without lines.
    int32_t segment = 7;
    tline *line = nullptr;
    EXPECT_DOUBLE_EQ(map->nearestlinepoint(50, 0, x, y, segment, line), tline::nothing);
    EXPECT_EQ(segment, -1);
    EXPECT_EQ(line, nullptr);

    addline({{0, 0}, {100, 0}}, 1);
    addline({{0, 1}, {100, 1}}, 9);
    linetypes()[9].kind = 12;
    // The two lines nearer to y = 0 are left out, by type 1 and by style 12, and 4 beats 6. The
    // middle point at x = 50 splits the line, so x = 60 falls on its second segment, firstpoint +
    // 1.
    tline *wanted = addline({{0, 4}, {50, 4}, {100, 4}}, 6);
    addline({{0, 6}, {100, 6}}, 0);
    const double d = map->nearestlinepoint(60, 0, x, y, segment, line);
    EXPECT_EQ(line, wanted);
    EXPECT_DOUBLE_EQ(d, 4);
    EXPECT_FLOAT_EQ(x, 60);
    EXPECT_FLOAT_EQ(y, 4);
    EXPECT_EQ(segment, wanted->firstpoint + 1);
}

// Uses the lowest and the highest line type and puts two signs under one number, so a count that
// stopped before the last type or took each number once would come out below 3.
TEST_F(Searches, CountsCoverEveryType)
{
    addline({{0, 0}, {1, 1}}, 0);
    addline({{0, 0}, {1, 1}}, 0);
    addline({{0, 0}, {1, 1}}, 255);
    for (uint8_t type : {0, 1, 250})
        ASSERT_TRUE(map->inserttext(new ttext(type), type));
    for (int32_t number : {0, 1510}) {
        auto *s = new tsign(uint16_t(number));
        ASSERT_TRUE(map->insertsign(s, number));
    }
    auto *second = new tsign(1510);
    second->MoveTo(10, 10);
    ASSERT_TRUE(map->insertsign(second, 1510));
    EXPECT_EQ(map->linecount(), 3);
    EXPECT_EQ(map->textcount(), 3);
    EXPECT_EQ(map->signcount(), 3);
}

TEST_F(Searches, CutOutsLinkToThePartThatHoldsThem)
{
    // Both parts are called 1/a, so the name alone cannot settle where the cut-out belongs; its
    // square, 230..250 by 30..50, lies inside part2.
    tcontour *part1 = square("1", "a", 0, 0, 100);
    tcontour *part2 = square("1", "a", 200, 0, 100);
    tcontour *cut = square("1", "c", 230, 30, 20);
    cut->parent = newparentref();
    cut->parent->compartment = "1";
    cut->parent->subcompartment = "a";
    tcontour *orphan = square("2", "x", 500, 500, 10);
    orphan->parent = newparentref();
    orphan->parent->compartment = "1";
    orphan->parent->subcompartment = "\xA0"; // MIK
    tcontour *lost = square("2", "y", 600, 600, 10);
    lost->parent = newparentref();
    lost->parent->compartment = "9";
    lost->parent->subcompartment = "a";

    tscriptedasker asker;
    taskerscope scope(&asker);
    map->linkinnercontours();
    EXPECT_TRUE(part1->cutouts.empty());
    EXPECT_EQ(part2->cutouts, std::vector<tcontour *>{cut});
    // One message comes for each parent name that no contour has. The orphan's byte stands for a
    // Cyrillic letter, a different name from the Latin a of the parts, and the message shows it
    // converted.
    ASSERT_EQ(asker.asked().size(), 2u);
    EXPECT_EQ(asker.asked()[0].text, std::string("1/а"_w));
    EXPECT_EQ(asker.asked()[1].text, "9/a");

    // Linking again starts from empty lists.
    map->linkinnercontours();
    EXPECT_EQ(part2->cutouts.size(), 1u);

    // A cut-out that no part holds stays unlinked, without a message.
    asker.clear();
    // The name 1/c now matches one contour, the cut-out itself. As the name is known nothing is
    // reported, and the contour must not be linked to itself.
    cut->parent->subcompartment = "c";
    orphan->parent.reset();
    lost->parent.reset();
    map->linkinnercontours();
    EXPECT_TRUE(part2->cutouts.empty());
    EXPECT_TRUE(cut->cutouts.empty()) << "a contour is no cut-out of itself";
    EXPECT_TRUE(asker.asked().empty());
}

// Texts are 7 pixels a character and 12 high.
class tfixedgrid : public tpointsgrid
{
  public:
    int32_t textwidth(std::string_view text) const override { return int32_t(text.size()) * 7; }
    int32_t textheight(std::string_view) const override { return 12; }
};

TEST_F(Searches, PointGridOfASubCompartment)
{
    map->originx = 8500000;
    map->originy = 4600000;
    tcontour *c = square("1", "a", 100, 200, 50);
    tfixedgrid grid;
    // Leftovers of an earlier list, a wrong size and an old cell, must be gone even when the
    // sub-compartment is not found. What remains is the heading and one blank row.
    grid.setsize(2, 9);
    grid.setcell(0, 1, "old");
    map->fillpointgrid("1", "b", false, grid);
    EXPECT_EQ(grid.colcount(), 4);
    EXPECT_EQ(grid.rowcount(), 2);
    EXPECT_EQ(grid.fixedrows(), 1);
    EXPECT_EQ(grid.cell(0, 0), std::string("№ по ред"_w));
    EXPECT_EQ(grid.cell(1, 0), std::string("№ на точка"_w));
    EXPECT_EQ(grid.cell(2, 0), "      X");
    EXPECT_EQ(grid.cell(3, 0), "      Y");
    EXPECT_EQ(grid.cell(0, 1), "");
    EXPECT_EQ(grid.defaultrowheight(), 14);
    EXPECT_EQ(map->curcontour, nullptr);
    EXPECT_TRUE(window.shown.empty());

    map->fillpointgrid("1", "a", false, grid);
    EXPECT_EQ(map->curcontour, c);
    ASSERT_EQ(grid.rowcount(), 5);
    EXPECT_EQ(grid.cell(0, 1), "    1");
    // The X column holds the map's y plus originy, and the Y column x plus originx: the corner
    // (100, 200) gives 4600200 and 8500100. Four corners are listed, without the closing point.
    EXPECT_EQ(grid.cell(2, 1), "4600200.00");
    EXPECT_EQ(grid.cell(3, 1), "8500100.00");
    EXPECT_EQ(grid.cell(2, 3), "4600250.00");
    EXPECT_EQ(grid.cell(3, 3), "8500150.00");
    EXPECT_EQ(grid.colwidth(0), int32_t(std::string("№ по ред"_w).size()) * 7 + 2);
    EXPECT_EQ(window.shown, std::vector<std::string>{"1/a"});

    // A strip sub-compartment has no polygon: the earlier list does not stay.
    tcontour *strip = square("1", "s", 400, 400, 10);
    strip->strip = 1;
    map->fillpointgrid("1", "s", false, grid);
    EXPECT_EQ(map->curcontour, strip);
    EXPECT_EQ(grid.rowcount(), 2);
    EXPECT_EQ(grid.cell(0, 1), "");
    EXPECT_EQ(grid.rowobject(1), -1);
}

// A half-size of 50 around (500, 400) gives 450..550 by 350..450. With 0 the view just moves its
// centre: no zoomrect call, but still one redraw.
TEST_F(Searches, ZoomToCentresAndZoomsOnlyForAPositiveHalfSize)
{
    map->zoomto(50, 500, 400);
    ASSERT_EQ(window.zooms.size(), 1u);
    EXPECT_TRUE(window.zooms[0].equals(floatrect(450, 350, 550, 450)));
    float cx = 0, cy = 0;
    window.view.worldwindow().centre(cx, cy);
    EXPECT_FLOAT_EQ(cx, 500);
    EXPECT_FLOAT_EQ(cy, 400);
    EXPECT_EQ(window.redraws, 1);

    map->zoomto(0, 100, 120);
    EXPECT_EQ(window.zooms.size(), 1u);
    window.view.worldwindow().centre(cx, cy);
    EXPECT_FLOAT_EQ(cx, 100);
    EXPECT_FLOAT_EQ(cy, 120);
    EXPECT_EQ(window.redraws, 2);

    tafile windowless;
    windowless.zoomto(10, 1, 1); // no window: nothing to do
}

TEST(SearchesKml, CleanupDeletesOnlyThePlainKmlFilesOfTheRunsOwnFolder)
{
    const fs::path parent = kvtest::uniquetempdir("kvkml");
    // Another program's KML beside ours stays whatever happens.
    std::ofstream(parent / "theirs.kml") << "x";
    // The folder and the flag are process-wide and handed out by reference; their old values are
    // put back at the end so that other tests do not see this one.
    const std::string saved = kmlfolder();
    kmlfolder().clear();
    const std::string folder = kmltempfolder(enginepath(parent));
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(nativepath(folder).parent_path().parent_path(), parent);
    EXPECT_EQ(kmltempfolder(enginepath(parent)), folder) << "one folder for the run";
    const fs::path own = nativepath(folder);
    fs::create_directories(own / "sub.kml");
    // B.KML has to go as well, since case does not matter. The others must stay for one reason
    // each: another ending, read-only, or a leading dot. The folder sub.kml has the right ending
    // but is no file.
    for (const char *name : {"a.kml", "B.KML", "keep.txt", "ro.kml", ".hidden.kml", "x.kmlz"})
        std::ofstream(own / name) << "x";
    fs::permissions(own / "ro.kml", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const bool written = kmlwritten();

    kmlwritten() = false;
    kmlcleanup();
    EXPECT_TRUE(fs::exists(own / "a.kml")) << "no KML was written in this run";

    kmlwritten() = true;
    kmlcleanup();
    EXPECT_FALSE(fs::exists(own / "a.kml"));
    EXPECT_FALSE(fs::exists(own / "B.KML"));
    for (const char *name : {"keep.txt", "ro.kml", ".hidden.kml", "x.kmlz", "sub.kml"})
        EXPECT_TRUE(fs::exists(own / name)) << name;
    EXPECT_TRUE(fs::exists(parent / "theirs.kml"));

    // A folder left empty goes with its files.
    kmlfolder().clear();
    // With the remembered name cleared, kmltempfolder makes a new folder. The first one still
    // exists, held by the files that survived the cleanup.
    const fs::path second = nativepath(kmltempfolder(enginepath(parent)));
    std::ofstream(second / "b.kml") << "x";
    kmlcleanup();
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(kmlfolder().empty());

    kmlwritten() = written;
    kmlfolder() = saved;
    fs::permissions(own / "ro.kml", fs::perms::owner_all);
    fs::remove_all(parent);
}

} // namespace
