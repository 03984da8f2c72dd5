// The cadastral map file object: opening by extension, filing into its
// element tables, districts and layers, extents, areas, saving and the ini
// companion.
#include "cadastre/files/afilec.h"
#include "cadastre/files/cadservice.h"
#include "cadastre/register/zemltables.h"
#include "layers/mapframe.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/services/cadids.h"
#include "platform/ini/inifile.h"
#include "shell/sketchparams.h"
#include "tests/cadastre/files/cadfilefixture.h"

using namespace cadfiletest;

namespace
{

// The tests drive cadfiles::tafilec on files in the fixture's folder. Opening and saving reach the
// file formats through the hooks of cadformats(), which the tests replace with lambdas or leave
// empty, so that the choice of reader, the messages and the backups are checked without real map
// data. The helpers square and property build a contour from a line that is already filed, link
// the two in both directions and then file the contour in a layer. CadLayersTest holds one file
// with district 12345 selected for its tests, while the CadFileTest cases make their own.
class CadFileTest : public cadfiletest
{
};

TEST_F(CadFileTest, OpeningChoosesTheReaderByTheExtensionInAnyCase)
{
    struct tcase {
        const char *name;
        bool reada;
    };
    const tcase cases[] = {{"m.A", true},   {"m.a", true},   {"m.BAK", true},  {"m.bak", true},
                           {"m.REC", true}, {"m.Rec", true}, {"m.dxf", false}, {"m.txt", false}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        writebytes(dir / c.name, "x");
        // Stays empty unless the stub below is called, which tells a file refused by extension
        // from one that was handed to the reader.
        std::string read;
        cadfiles::cadformats().reada = [&](cadfiles::tafilec &f, const std::string &n, tprogress *) {
            // The loaded flag is still false while the reader runs and is true once openfile
            // returns, even for the names it does not read.
            EXPECT_FALSE(f.loaded);
            read = n;
            return true;
        };
        cadfiles::tafilec f(nullptr, floatrect(0, 0, 1, 1));
        const bool ok = f.openfile(path(c.name), nullptr, false);
        EXPECT_EQ(ok, c.reada);
        EXPECT_EQ(read.empty(), !c.reada);
        EXPECT_TRUE(f.loaded);
    }
}

TEST_F(CadFileTest, ADxfFileReadsNothingButNamesTheFile)
{
    writebytes(dir / "plan.DXF", "0\nEOF\n");
    cadfiles::tafilec f(nullptr, floatrect(0, 0, 1, 1));
    EXPECT_FALSE(f.openfile(path("plan.DXF"), nullptr, false));
    // The name takes the extension .a although the file on disk is plan.DXF, so a later save under
    // name() would not go to the DXF file.
    EXPECT_EQ(f.name(), path("plan.a"));
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(fs::exists(dir / "plan.ini"));
}

TEST_F(CadFileTest, OpeningSaysWhatItCannotDo)
{
    // Empties the format hooks, so that m.a exists on disk but has no reader.
    cadfiles::cadformats() = {};
    writebytes(dir / "m.a", "x");
    struct tcase {
        const char *name;
        std::string message;
    };
    const tcase cases[] = {
        {"m.shp", std::string("Грешен файл .SHP"_w)},
        {"gone.cad", std::string("Файлът:"_w) + path("gone.cad") + std::string(" не е намерен"_w)},
        {"gone.zem", std::string("Файлът:"_w) + path("gone.zem") + std::string(" не е намерен"_w)},
        {"gone.dxf", std::string("Файлът:"_w) + path("gone.dxf") + std::string(" не е намерен"_w)},
    };
    for (const tcase &c : cases) {
        // Clears the messages of the previous case; the comparison below expects exactly one.
        asker.clear();
        cadfiles::tafilec f(nullptr, floatrect(0, 0, 1, 1));
        EXPECT_FALSE(f.openfile(path(c.name), nullptr, false));
        EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.name;
    }
    // A format the program cannot read yet is said, not passed over as an empty map.
    asker.clear();
    cadfiles::tafilec f(nullptr, floatrect(0, 0, 1, 1));
    EXPECT_FALSE(f.openfile(path("m.a"), nullptr, false));
    ASSERT_EQ(messages().size(), 1u);
    // Only the path is looked for, which leaves the wording of the message free.
    EXPECT_NE(messages()[0].find(path("m.a")), std::string::npos);
    EXPECT_TRUE(f.loaded);
}

// The numbers 300, 60 and 2000 lie outside their tables. The text goes to type 1, the point to
// list 2 and the sign to number 2, and each call still files its element.
TEST_F(CadFileTest, ElementsOutOfRangeLandInTheirDefaultPlaces)
{
    auto f = newfile("m.a");
    auto *text = new ttext(0);
    text->settext("abc");
    f->addtext(text, 300);
    EXPECT_EQ(text->texttype(), 1);
    EXPECT_EQ(f->texts(1).head(), text);
    // Compares addresses: the text refers to the style in the type table itself, not to a copy of
    // it.
    EXPECT_EQ(&text->style(), &texttypes()[1].style);

    auto *point = new tpnt(0);
    EXPECT_TRUE(f->addpoint(point, 60));
    EXPECT_EQ(f->points(2), std::vector<tpnt *>{point});

    tsign *sign = nullptr;
    newsignat(sign, 0, 5, 5, 0);
    EXPECT_TRUE(f->addsign(sign, 2000));
    EXPECT_EQ(sign->number(), 2);
    EXPECT_EQ(f->signs(2).head(), sign);
    EXPECT_FALSE(f->saved());
}

// The second point differs from the first by 0.001 in x and has the same name and y, so it counts
// as equal. The third is a whole unit away and is filed.
TEST_F(CadFileTest, AnEqualControlPointIsNotFiledTwice)
{
    auto f = newfile("m.a");
    auto *first = new tpnt(0);
    first->x = 10;
    first->y = 20;
    first->setname("7");
    auto *second = new tpnt(0);
    second->Assign(*first);
    second->x = 10.001;
    second->setname("7");
    auto *other = new tpnt(0);
    other->x = 11;
    other->y = 20;
    EXPECT_TRUE(f->addpoint(first, 4));
    EXPECT_FALSE(f->addpoint(second, 4));
    EXPECT_TRUE(f->addpoint(other, 4));
    // The list keeps the order in which the points were added, and the refused one leaves no gap.
    EXPECT_EQ(f->points(4), (std::vector<tpnt *>{first, other}));
    EXPECT_EQ(f->pointcount(), 2);
    // addpoint returned false, so the point still belongs to the test. The two accepted ones
    // belong to the file and must not be deleted here.
    delete second;
}

TEST_F(CadFileTest, ExtentsOfAnEmptyFileAreTheDefaultSheet)
{
    auto f = newfile("m.a");
    f->calcextents(nullptr, false);
    EXPECT_TRUE(f->extents().equals(floatrect(0, 0, 1000, 1000)));
    // A single text widens from nothing to its point.
    auto *text = new ttext(0);
    text->settext("t");
    text->MoveTo(50, 60);
    f->addtext(text, 0);
    f->calcextents(nullptr, false);
    // The rectangle has no width or height, which shows that the default sheet of 0 to 1000 is not
    // joined to the extents of real elements.
    EXPECT_TRUE(f->extents().equals(floatrect(50, 60, 50, 60)));
}

// Adding the KE layer creates district 12345 together with its standard layers. They fill places 1
// to 5, as SK at index 5 shows, so the unknown suffix XX gets place 6.
TEST_F(CadFileTest, AddingALayerToAFullDistrictGivesItsSixthLayer)
{
    auto f = newfile("m.a");
    cadfiles::tzemllayer *ke = f->addlayer("12345KE");
    ASSERT_NE(ke, nullptr);
    EXPECT_EQ(ke->kind(), cadfiles::lkke);
    cadfiles::tzeml *z = f->currentzeml();
    ASSERT_NE(z, nullptr);
    cadfiles::tzemllayer *extra = f->addlayer("12345XX");
    EXPECT_EQ(extra, &z->layer(6));
    EXPECT_EQ(z->layercount(), 6);
    EXPECT_EQ(f->zemls().size(), 1u);
    int32_t index = 0;
    EXPECT_TRUE(f->findlayer("12345SK", index));
    EXPECT_EQ(index, 5);
    // The sixth layer exists, yet it is not found under the name it was requested with.
    EXPECT_FALSE(f->findlayer("12345XX", index));
}

// "345" is padded to "00345", so the fourth call selects the district made by the second instead
// of adding one, and three remain.
TEST_F(CadFileTest, DistrictsAreKeptInCodeOrderAndShortCodesArePadded)
{
    auto f = newfile("m.a");
    f->setzeml("54321");
    f->setzeml("345");
    f->setzeml("12345");
    f->setzeml("00345");
    ASSERT_EQ(f->zemls().size(), 3u);
    EXPECT_EQ(f->zemls()[0]->ekatte(), "00345");
    EXPECT_EQ(f->zemls()[1]->ekatte(), "12345");
    EXPECT_EQ(f->zemls()[2]->ekatte(), "54321");
    // The last setzeml selected this district; its place in the sorted list has no part in that.
    EXPECT_EQ(f->zemlcode(), "00345");
    EXPECT_TRUE(f->findzeml("54321"));
    // A successful findzeml also makes the district it found the current one.
    EXPECT_EQ(f->zemlcode(), "54321");
    EXPECT_FALSE(f->findzeml("11111"));
}

// A closed square of the side on one line, filed as a contour of the layer.
tcontour *square(cadfiles::tafilec &f, int32_t layer, std::string_view name, float x, float y, float side)
{
    // Starts with two points and appends three, the last equal to the first. For side 100 at 0, 0
    // the line runs 0,0; 100,0; 100,100; 0,100; 0,0.
    tline *line = newtwopointline(&f.pointstore(), 1, x, y, x + side, y);
    line->appendpoint(x + side, y + side);
    line->appendpoint(x, y + side);
    line->appendpoint(x, y);
    f.addline(line, 1);
    auto *c = new tcadcontour();
    c->name = std::string(name);
    // The link is made from both sides: the contour lists the line and the line knows the contour.
    // With one half missing, unlinking and the search for unused lines would work on contradictory
    // data.
    c->appendlink(line, true);
    line->addcontour(c);
    f.addcontour(layer, c);
    return c;
}

TEST_F(CadFileTest, AreasGoToTheDistrictsPropertyTable)
{
    auto f = newfile("m.a");
    f->setzeml("12345");
    tcontour *c = square(*f, cadfiles::lkke, "5000300", 0, 0, 100);
    EXPECT_EQ(c->layer, &f->currentzeml()->layer(1));
    EXPECT_EQ(c->cadword, 0x0E);
    EXPECT_EQ(f->contourcount(), 1);
    f->calcareas(true);
    cadreg::timot rec;
    ASSERT_TRUE(f->currentzeml()->tables()->ke.getimot("5000300", rec));
    // The square has side 100, so its area is 10000.
    EXPECT_NEAR(rec.area, 10000, 0.01);

    // Deleting the contour zeroes its register area and leaves its line only when asked.
    f->deletecontour(c, true);
    ASSERT_TRUE(f->currentzeml()->tables()->ke.getimot("5000300", rec));
    EXPECT_EQ(rec.area, 0);
    EXPECT_EQ(f->contourcount(), 0);
    EXPECT_EQ(f->linecount(), 0);
    // deletecontour takes the contour out of the file but does not free it.
    delete c;
}

TEST_F(CadFileTest, SavingKeepsTheOldFileAsBackupOrWhenTheWriteFails)
{
    writebytes(dir / "m.a", "old");
    writebytes(dir / "m.BAK", "older");
    auto f = newfile("m.a");
    // The hook below captures this by reference, so changing the string changes what the next save
    // writes.
    std::string content = "new";
    cadfiles::cadformats().writea = [&](cadfiles::tafilec &, const std::string &n) {
        writebytes(n, content);
        return true;
    };
    // With a backup the previous content "old" replaces "older" in m.BAK.
    EXPECT_TRUE(f->save(path("m.a"), true));
    EXPECT_EQ(readbytes(dir / "m.a"), "new");
    EXPECT_EQ(readbytes(dir / "m.BAK"), "old");
    EXPECT_TRUE(f->saved());

    content = "newer";
    // Without a backup m.BAK keeps "old"; it does not take the "new" that is being overwritten.
    EXPECT_TRUE(f->save(path("m.a"), false));
    EXPECT_EQ(readbytes(dir / "m.a"), "newer");
    EXPECT_EQ(readbytes(dir / "m.BAK"), "old");

    // A writer that fails half way leaves the file as it was, and nothing beside it.
    cadfiles::cadformats().writea = [&](cadfiles::tafilec &, const std::string &n) {
        writebytes(n, "half");
        return false;
    };
    // The saves above left the file marked as saved. It is marked changed again, so that the
    // checks below can show that a failed save does not clear the mark.
    f->markchanged();
    // Both modes are tried because a backup made before the failed write could have replaced "old"
    // with "newer".
    for (bool backup : {false, true}) {
        EXPECT_FALSE(f->save(path("m.a"), backup));
        EXPECT_EQ(readbytes(dir / "m.a"), "newer");
        EXPECT_EQ(readbytes(dir / "m.BAK"), "old");
        EXPECT_FALSE(f->saved());
    }
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order. By character code "m.BAK" sorts before "m.a", and a
    // leftover working file would show as a third name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"m.BAK", "m.a"}));
}

TEST_F(CadFileTest, AReadOnlyFileIsNotSaved)
{
    writebytes(dir / "m.a", "old");
    auto f = newfile("m.a");
    bool called = false;
    // The assignment is also the return value: the writer would report success if it were called.
    cadfiles::cadformats().writea = [&](cadfiles::tafilec &, const std::string &) { return called = true; };
    f->readonly = true;
    EXPECT_FALSE(f->save(path("m.a"), true));
    EXPECT_FALSE(called);
    EXPECT_EQ(messages(), std::vector<std::string>{std::string("файлът "_w) + path("m.a") +
                                                   std::string(" не може да се записва."_w)});
    EXPECT_EQ(readbytes(dir / "m.a"), "old");
    EXPECT_FALSE(fs::exists(dir / "m.BAK"));
}

TEST_F(CadFileTest, TheIniCompanionKeepsEachDistrictsPlans)
{
    {
        // The block ends the life of this file object before the ini is read, so the values must
        // come from disk.
        auto f = newfile("m.a");
        f->setzeml("12345");
        f->currentzeml()->kadplan = 7;
        f->currentzeml()->regplan = 9;
        f->setzeml("00345");
    }
    const ini::IniFile ini(dir / "m.ini");
    // The fallback 0 differs from the values expected, so a missing key cannot pass for a stored
    // one.
    EXPECT_EQ(ini.readinteger("12345", "kadplan", 0), 7);
    EXPECT_EQ(ini.readinteger("12345", "regplan", 0), 9);
    // Nothing was set for this district, so 1 and 2 are the values a new district starts with.
    EXPECT_EQ(ini.readinteger("00345", "kadplan", 0), 1);
    EXPECT_EQ(ini.readinteger("00345", "regplan", 0), 2);
    EXPECT_EQ(ini.readinteger("SKICA", "скица"_w, -1), sketchparams().chosen);

    auto f = newfile("m.a");
    // The district is selected before readini, which then replaces its starting plans 1 and 2 with
    // the stored 7 and 9.
    f->setzeml("12345");
    f->readini();
    EXPECT_EQ(f->currentzeml()->kadplan, 7);
    EXPECT_EQ(f->currentzeml()->regplan, 9);
}

// In the cases with a result the zone is 3 + 2 * csystem: system 0 gives zone 3 and system 3 gives
// zone 9. An origin of 0, 0 fits no zone and leaves the system at -1.
TEST_F(CadFileTest, TheZoneIsGuessedOnlyForAnUndefinedSystem)
{
    struct tcase {
        double originx, originy;
        float height;
        int32_t zone, csystem;
    };
    const tcase cases[] = {
        {8500000, 4600000, 10, 9, 3},
        // The first corner lies between zones: the opposite one decides.
        {8500000, 4660000, 50000, 3, 0},
        {9500000, 4600000, 10, 5, 1},
        {9500000, 4700000, 10, 7, 2},
        {0, 0, 10, 0, -1},
    };
    for (const tcase &c : cases) {
        // The sum of the origin differs from case to case, so it is enough to tell which one
        // failed.
        SCOPED_TRACE(c.originx + c.originy);
        auto f = newfile("m.a");
        // The extents are set before the guess because their height can decide it: in the second
        // case the opposite corner lies at 4660000 + 50000 = 4710000.
        f->setextents(floatrect(0, 0, 10, c.height));
        f->originx = c.originx;
        f->originy = c.originy;
        f->guesssystem();
        EXPECT_EQ(f->mapframe().zone, c.zone);
        EXPECT_EQ(f->csystem(), c.csystem);
    }
    // A known system gives the frame its zone and is kept.
    auto g = newfile("n.a");
    g->setcsystem(2);
    g->setextents(floatrect(0, 0, 10, 10));
    g->originx = 8500000;
    g->originy = 4600000;
    g->guesssystem();
    // By its origin alone this file would get zone 9, as in the first case; the known system 2
    // gives 7.
    EXPECT_EQ(g->mapframe().zone, 7);
    EXPECT_EQ(g->csystem(), 2);
}

} // namespace

namespace
{

// A property contour of the KE layer on the line, named by region and property.
tcontour *property(cadfiles::tafilec &f, int64_t region, int64_t number, tline *line)
{
    // A single open line is enough here, because these tests look at names, links and bounds and
    // not at areas.
    auto *c = new tcadcontour();
    c->name = makenomketext(region, number, 0);
    c->appendlink(line, true);
    line->addcontour(c);
    f.addcontour(cadfiles::lkke, c);
    return c;
}

class CadLayersTest : public cadfiletest
{
  protected:
    // f is initialised before the constructor's body runs, although it is declared further down,
    // so the district can be selected here.
    CadLayersTest() { f->setzeml("12345"); }
    tline *line(float x1, float y1, float x2, float y2)
    {
        tline *l = newtwopointline(&f->pointstore(), 1, x1, y1, x2, y2);
        f->addline(l, 1);
        return l;
    }
    std::unique_ptr<cadfiles::tafilec> f = newfile("m.a");
};

TEST_F(CadLayersTest, APropertyLineTakesTheRegionBitWhereItSeparatesRegions)
{
    struct tcase {
        std::vector<int64_t> regions; // one property of each
        bool regionbit;
    };
    // A line with one property is an outer border and gets the bit. Between two properties of
    // region 5 it does not, between regions 5 and 6 it does, and a line without properties stays
    // as it was.
    const tcase cases[] = {{{5}, true}, {{5, 5}, false}, {{5, 6}, true}, {{}, false}};
    // Counts on across the cases, since their properties all stay in the same file and need
    // different names.
    int64_t number = 1;
    for (const tcase &c : cases) {
        tline *l = line(0, 0, 10, 0);
        for (int64_t region : c.regions)
            property(*f, region, number++, l);
        // The mask starts without 0x08, so finding that bit afterwards means that setlevels put it
        // there.
        l->levelmask = 0x04;
        f->setlevels(false, nullptr);
        EXPECT_EQ((l->levelmask & 0x08) != 0, c.regionbit) << c.regions.size();
    }
}

TEST_F(CadLayersTest, UnlinkingAContourRemovesOnlyTheLinesNoAreaKeeps)
{
    tline *own = line(0, 0, 10, 0);
    tline *shared = line(10, 0, 10, 10);
    tcontour *a = property(*f, 5, 1, own);
    a->appendlink(shared, true);
    shared->addcontour(a);
    tcontour *b = property(*f, 5, 2, shared);
    ASSERT_EQ(f->linecount(), 2);

    // With false only the links are undone: both lines stay in the file, though own is no longer
    // used by a contour.
    f->unlinkcontour(a, false);
    EXPECT_EQ(f->linecount(), 2);
    EXPECT_FALSE(shared->usedbycontour(a));
    EXPECT_TRUE(shared->usedbycontour(b));

    // The first call removed this link, so it is made again to give the second call a line to
    // remove. The shared line is not linked to a again and is kept by b.
    a->appendlink(own, true);
    own->addcontour(a);
    // Takes the contour out of its layer, so that the test owns it and deletes it at the end.
    f->removefromlayer(a);
    f->unlinkcontour(a, true);
    EXPECT_EQ(f->linecount(), 1);
    EXPECT_EQ(f->lines(1).head, shared);
    EXPECT_EQ(a->ringcount(), 0);
    EXPECT_EQ(f->contourcount(), 1);
    delete a;
}

// Both properties have number 12 on the same line, so only the region in the search can tell them
// apart.
TEST_F(CadLayersTest, PropertiesAreFoundByRegionAndNumber)
{
    tline *l = line(0, 0, 10, 0);
    tcontour *a = property(*f, 5, 12, l);
    tcontour *b = property(*f, 6, 12, l);
    EXPECT_EQ(a->contourkind, cadfiles::lkke);
    tcontour *found = nullptr;
    EXPECT_TRUE(f->findpropertycontour("12345", 6, 12, found));
    EXPECT_EQ(found, b);
    EXPECT_TRUE(f->findpropertycontour("12345", 5, 12, found));
    EXPECT_EQ(found, a);
    EXPECT_FALSE(f->findpropertycontour("12345", 5, 13, found));
    EXPECT_FALSE(f->findpropertycontour("54321", 5, 12, found));
}

TEST_F(CadLayersTest, CutOutsAreLinkedToTheirParentsInTheLayer)
{
    tline *l = line(0, 0, 10, 0);
    tcontour *parent = property(*f, 5, 1, l);
    tcontour *cut = property(*f, 5, 2, l);
    tcontour *stray = property(*f, 5, 3, l);
    // The entry names the cut-out first and its parent second.
    cut->cutlist = new tcutlist();
    cut->cutlist->insert(new tcutref(cut->name, parent->name));
    stray->cutlist = new tcutlist();
    // Property 99 does not exist in the layer, so this contour stays without a parent and must not
    // disturb the linking of the other.
    stray->cutlist->insert(new tcutref(stray->name, makenomketext(5, 99, 0)));
    f->linkcuts();
    EXPECT_EQ(parent->cutouts, std::vector<tcontour *>{cut});
    EXPECT_TRUE(cut->cutouts.empty());
    // Linking again starts afresh.
    f->linkcuts();
    // If the lists were not emptied first, the cut-out would now appear twice.
    EXPECT_EQ(parent->cutouts, std::vector<tcontour *>{cut});
}

// The key is the left and top edge of the contour's box. Lines l1 and l2 both start at 0, 0 and
// share a node, while l3 starts at 3, 0 and has its own.
TEST_F(CadLayersTest, PropertiesAreIndexedByTheirLeftAndTopEdges)
{
    tline *l1 = line(0, 0, 10, 10);
    tline *l2 = line(0, 0, 20, 5);
    tline *l3 = line(3, 0, 20, 5);
    tcontour *a = property(*f, 5, 1, l1);
    tcontour *b = property(*f, 5, 2, l2);
    tcontour *c = property(*f, 5, 3, l3);
    cadfiles::tpropertyindex index;
    f->indexproperties(index);
    ASSERT_EQ(index.size(), 2u);
    std::vector<tcontour *> shared = index.at({0.f, 0.f});
    // The order inside a node is not part of the check, so both lists are sorted by address before
    // they are compared.
    std::sort(shared.begin(), shared.end());
    std::vector<tcontour *> expected{a, b};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shared, expected);
    EXPECT_EQ(index.at({3.f, 0.f}), std::vector<tcontour *>{c});
}

TEST_F(CadLayersTest, RenamingTheFileMovesTheDistrictsTables)
{
    fs::create_directory(dir / "moved");
    f->setfilename(path("moved/m.a"));
    cadfiles::tzeml *z = f->currentzeml();
    // The district keeps the path of the map file itself, not that of the directory around it.
    EXPECT_EQ(z->folder(), path("moved/m.a"));
    // Storing an area writes the district's table, which must now appear in the new directory.
    z->tables()->ke.setarea("5000300", 10);
    EXPECT_FALSE(fs::is_empty(dir / "moved"));
}

TEST_F(CadLayersTest, TheFactoryGivesOnlyFilesThatOpened)
{
    registercadastrefiles();
    writebytes(dir / "m.a", "x");
    // Without a reader the open fails: the factory returns null and leaves one message.
    cadfiles::cadformats().reada = {};
    EXPECT_EQ(cadastreservice()->newafilec(nullptr, floatrect(0, 0, 1, 1), path("m.a")), nullptr);
    EXPECT_EQ(messages().size(), 1u);
    cadfiles::cadformats().reada = [](cadfiles::tafilec &, const std::string &, tprogress *) { return true; };
    auto made = cadastreservice()->newafilec(nullptr, floatrect(0, 0, 1, 1), path("m.a"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name(), path("m.a"));
    // The service is shared by the whole program, so it is taken out again before the next test.
    setcadastreservice(nullptr);
}

} // namespace
