// The cadastral files of a map file as the rest of the program reaches them:
// the overlap search of the property index against a plain walk, the property
// search over the map's files, the properties and records the project's
// checks see, their removal, and the reader of the map window's "*.a".
#include "cadastre/files/afileccoll.h"
#include "cadastre/files/cadservice.h"
#include "cadastre/register/zemltables.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "layers/themelayers.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/maptrans.h"
#include "mapdoc/services/cadsvc.h"
#include "project/checks/propertychecks.h"
#include "tests/cadastre/files/cadfilefixture.h"
#include "tests/cadastre/files/cadtestfile.h"

#include <algorithm>
#include <random>

using namespace cadfiletest;
using cadtestfile::rectangle;

namespace
{

// The tests reach cadastral files through the collection of a map file and through the
// program-wide hooks that registercadastrecollection fills: the property service, the transformer,
// the theme search and the reader for the map window. SetUp registers these hooks before each test
// and TearDown empties them, so that no test sees those of another. Contours come from the
// rectangle helper and are compared by identifier, by address or by their rows in the register
// tables. The search over boxes is checked against a direct walk over the same index.
class CadCollectionTest : public cadfiletest
{
  protected:
    void SetUp() override { registercadastrecollection(); }
    void TearDown() override
    {
        setcadpropertyservice(nullptr);
        setcadastreservice(nullptr);
        setcadtransformer(nullptr);
        themepropertysearch() = nullptr;
        cadreaders() = {};
        cadfiles::cadthemepainter() = nullptr;
        // This override hides the fixture's own TearDown, so it has to be called explicitly.
        cadfiletest::TearDown();
    }
};

std::vector<std::string> names(const std::vector<tcontour *> &contours)
{
    std::vector<std::string> out;
    for (const tcontour *c : contours)
        out.push_back(c->name);
    return out;
}

TEST_F(CadCollectionTest, TheOverlapSearchFindsWhatAPlainWalkFinds)
{
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        // A fixed seed gives the same sequence on each run with the same library, so a failing
        // seed can be repeated.
        std::mt19937 random(seed);
        // Sixty contours share at most forty identifiers, so repeats are certain. A size of 0
        // gives boxes without width or height.
        std::uniform_int_distribution<int> at(0, 60), size(0, 15), id(1, 40);
        auto f = newfile("m.a");
        f->setzeml("12345");
        std::vector<tcontour *> all;
        for (int i = 0; i < 60; ++i) {
            // Whole numbers, so that boxes often just touch; identifiers repeat.
            const float l = float(at(random)), t = float(at(random));
            all.push_back(rectangle(*f, cadfiles::lkke, std::to_string(id(random) * 100 + 1000000), l, t,
                                    l + float(size(random)), t + float(size(random))));
        }
        cadfiles::tpropertyindex tree;
        f->indexproperties(tree);
        for (tcontour *given : all) {
            std::vector<tcontour *> result;
            int32_t visits = 0;
            const bool found = cadfiles::overlappingproperties(*given, tree, result, visits);
            // The plain way: every other contour whose box meets, the first
            // of each identifier in index order.
            std::vector<std::string> expected;
            for (const auto &[key, list] : tree)
                for (tcontour *c : list) {
                    const tfloatrect &a = c->bounds, &b = given->bounds;
                    // The comparisons include equality, so boxes that only touch count as meeting.
                    // The contour itself is excluded by address, and another one with the same
                    // identifier still counts.
                    if (c != given && a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom &&
                        b.Top <= a.Bottom)
                        expected.push_back(c->name);
                }
            std::sort(expected.begin(), expected.end());
            expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
            // The result is not sorted here, so the search itself must return ascending
            // identifiers, each of them once.
            EXPECT_EQ(names(result), expected);
            EXPECT_EQ(found, !expected.empty());
            // Checked by address, because the identifier of the given contour may rightly appear
            // through another contour that shares it.
            EXPECT_FALSE(std::count(result.begin(), result.end(), given));
            // Nodes right of the contour are never visited.
            const auto beyond = std::count_if(tree.begin(), tree.end(), [&](const auto &node) {
                return node.first.first > given->bounds.Right;
            });
            // Counts nodes, not contours: of 55 nodes with 15 starting right of the box, 40 are
            // visited. Nodes that end left of it or miss it vertically are counted too.
            EXPECT_EQ(visits, int32_t(tree.size()) - beyond);
        }
    }
}

TEST_F(CadCollectionTest, APropertyIsFoundInTheFirstFileByFullNameAndItsDistrictBecomesCurrent)
{
    tafile map;
    tafileccollection &files = map.cadastres();
    auto b = newfile("b.a");
    b->setzeml("12345");
    rectangle(*b, cadfiles::lkke, "7002100", 0, 0, 10, 10);
    b->setzeml("54321");
    tcontour *b23 = rectangle(*b, cadfiles::lkke, "7002300", 0, 0, 10, 10);
    // Leaves a district without properties current, so that a successful search has to switch to
    // the one it found.
    b->setzeml("11111");
    auto a = newfile("a.a");
    a->setzeml("12345");
    tcontour *a21 = rectangle(*a, cadfiles::lkke, "7002100", 0, 0, 10, 10);
    a->setzeml("22222");
    // The pointers are taken before the files are moved into the collection, which owns them
    // afterwards.
    cadfiles::tafilec *rawa = a.get(), *rawb = b.get();
    // Inserted in reverse on purpose: a.a is still searched before b.a.
    files.insert(std::move(b));
    files.insert(std::move(a));

    struct tcase {
        const char *ekatte;
        int64_t property;
        cadfiles::tafilec *file;
        tcontour *contour;
    };
    const tcase cases[] = {
        {"12345", 21, rawa, a21}, // in both files: a comes first
        {"54321", 23, rawb, b23},
        {"54321", 21, nullptr, nullptr},
        {"99999", 21, nullptr, nullptr},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string(c.ekatte) + "/" + std::to_string(c.property));
        ::tafilec *file = rawa;
        tcontour *contour = a21;
        // Region 7 with property 21 stands for the identifier 7002100, as region 7 with property
        // 23 does for 7002300.
        EXPECT_EQ(files.findproperty(c.ekatte, 7, c.property, file, contour), c.file != nullptr);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(contour, c.contour);
        if (c.file) {
            EXPECT_EQ(c.file->zemlcode(), c.ekatte);
        }
        // The cadastre errors' thematic map finds it the same way.
        EXPECT_EQ(themepropertysearch()(map, c.ekatte, 7, int32_t(c.property)), c.contour);
    }
}

TEST_F(CadCollectionTest, TheChecksSeeThePropertiesOfTheFirstLayerWithTheirRecords)
{
    auto f = newfile("m.a");
    f->setzeml("12345");
    tcontour *p1 = rectangle(*f, cadfiles::lkke, "5000300", 0, 0, 10, 10);
    rectangle(*f, cadfiles::lkke, "5000301", 0, 0, 5, 5); // a building
    rectangle(*f, cadfiles::lkrg, "5000400", 0, 0, 5, 5); // another layer
    f->setzeml("54321");
    tcontour *p2 = rectangle(*f, cadfiles::lkke, "6000100", 20, 0, 30, 10);
    cadreg::timot rec;
    f->currentzeml()->tables()->ke.getimot("6000100", rec);
    rec.area = 1234.5;
    rec.ke.vs = 3;
    rec.ke.vt = 2;
    rec.ke.ntp = 11;
    f->currentzeml()->tables()->ke.putimot("6000100", rec);

    tcadpropertyservice *service = cadpropertyservice();
    ASSERT_NE(service, nullptr);
    const std::vector<tcadproperty> properties = service->properties(*f);
    // Five contours were tried against the rule in two districts less one: the building and the
    // contour of the other layer are left out, and the two properties remain.
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[0].contour, p1);
    EXPECT_EQ(properties[0].ekatte, "12345");
    EXPECT_EQ(properties[1].contour, p2);
    EXPECT_EQ(properties[1].ekatte, "54321");

    tpropertyrecord record;
    EXPECT_TRUE(service->propertyrecord(*f, properties[1], record));
    EXPECT_EQ(record.vs, 3);
    EXPECT_EQ(record.vt, 2);
    EXPECT_EQ(record.ntp, 11);
    EXPECT_DOUBLE_EQ(record.area, 1234.5);
    // Set to a value other than 0, so that the 0 below shows that a property without a row resets
    // the record.
    record.vs = 9;
    EXPECT_FALSE(service->propertyrecord(*f, properties[0], record));
    EXPECT_EQ(record.vs, 0);
}

TEST_F(CadCollectionTest, AContoursAreaGoesIntoItsLayersTableUnderItsIdentifier)
{
    auto f = newfile("m.a");
    f->setzeml("12345");
    tcontour *c = rectangle(*f, cadfiles::lkke, "5000300", 0, 0, 10, 10);
    cadreg::timotdbfile &table = f->currentzeml()->tables()->ke;
    struct tstep {
        float area;
        double stored;
    };
    // The row is made when missing; a change below 0.1 keeps the area stored.
    const tstep steps[] = {{100, 100}, {100.05f, 100}, {100.2f, 100.2f}, {50, 50}};
    for (const tstep &s : steps) {
        SCOPED_TRACE(s.area);
        // Set by hand, so the size of the rectangle plays no part in the steps.
        c->netarea = s.area;
        c->storearea();
        cadreg::timot rec;
        ASSERT_TRUE(table.getimot("5000300", rec));
        EXPECT_NEAR(rec.area, s.stored, 1e-3);
    }
    // The other layers' tables stay as they were.
    cadreg::timot rec;
    EXPECT_FALSE(f->currentzeml()->tables()->rg.getimot("5000300", rec));
}

TEST_F(CadCollectionTest, RemovedPropertiesLeaveTheFileAndTheFileOnDiskKeepsABackup)
{
    cadtestfile::install();
    auto f = newfile("m.a");
    f->setzeml("12345");
    tcontour *gone = rectangle(*f, cadfiles::lkke, "5000300", 0, 0, 10, 10);
    tcontour *kept = rectangle(*f, cadfiles::lkke, "5000400", 10, 0, 20, 10);
    // The buildings of the property go with it; those of another property or
    // of the same numbers in another land district stay.
    rectangle(*f, cadfiles::lkke, "5000301", 2, 2, 4, 4);
    rectangle(*f, cadfiles::lkke, "5000401", 12, 2, 14, 4);
    f->setzeml("54321");
    rectangle(*f, cadfiles::lkke, "5000301", 30, 2, 34, 4);
    // A contour that listed it as cut out of itself lists it no more.
    kept->cutouts.push_back(gone);
    // Puts both properties on disk before the removal, so that the backup made later has 5000300
    // to keep.
    ASSERT_TRUE(f->save(path("m.a"), false));
    // The removed contour is the current object here, which would leave a dangling pointer if the
    // removal did not clear it.
    f->currentobject = gone;

    cadpropertyservice()->removeproperties(*f, {gone});
    EXPECT_EQ(f->currentobject, nullptr);
    // The buildings still in the file are not counted as properties, so only 5000400 is left.
    ASSERT_EQ(cadpropertyservice()->properties(*f).size(), 1u);
    // Of five contours with a line each, the property and its building 5000301 are gone. The
    // building of the same number in district 54321 is one of the three left.
    EXPECT_EQ(f->linecount(), 3);
    EXPECT_TRUE(kept->cutouts.empty());
    EXPECT_TRUE(f->saved());
    EXPECT_NE(readbytes(dir / "m.a").find("5000400"), std::string::npos);
    EXPECT_EQ(readbytes(dir / "m.a").find("5000300"), std::string::npos);
    EXPECT_NE(readbytes(dir / "m.BAK").find("5000300"), std::string::npos);
}

TEST_F(CadCollectionTest, TheReaderOfTheMapWindowTakesAndGivesTheOrigin)
{
    ASSERT_TRUE(cadreaders().opena);
    cadtestfile::install();
    writebytes(dir / "k.a", "origin 4700000 500000\nzeml 12345\ncontour 5000300 0 0 10 10\n");
    writebytes(dir / "bad.a", "nonsense\n");
    registercadastrefiles();
    struct tcase {
        const char *name;
        bool read;
        double east, north;
    };
    const tcase cases[] = {{"k.a", true, 4700000, 500000}, {"bad.a", false, 1, 2}, {"none.a", false, 1, 2}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty file object only takes the name. It is made even for a file that is damaged or
        // does not exist, and reading is left to opena.
        std::unique_ptr<::tafilec> file =
            cadastreservice()->emptyafilec(nullptr, floatrect(0, 0, 1, 1), path(c.name));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->name(), path(c.name));
        // Starting values that a failed read must leave as they are.
        double east = 1, north = 2;
        EXPECT_EQ(cadreaders().opena(*file, path(c.name), nullptr, east, north), c.read);
        EXPECT_EQ(east, c.east);
        EXPECT_EQ(north, c.north);
        if (c.read) {
            EXPECT_EQ(file->zemlcode(), "12345");
        }
    }
    setcadastreservice(nullptr);
}

TEST_F(CadCollectionTest, TheThematicMapsPaintOverTheShownFilesInOrderUntilStopped)
{
    tafileccollection files;
    // Inserted out of order; the painting follows the names, and b.a is skipped because it is not
    // shown.
    for (const char *name : {"c.a", "a.a", "b.a", "d.a"}) {
        auto f = newfile(name);
        f->setshown(std::string(name) != "b.a");
        files.insert(std::move(f));
    }
    std::vector<std::string> painted;
    bool abort = false;
    cadfiles::cadthemepainter() = [&](const bool &, trealcanvas &, cadfiles::tafilec &file) {
        painted.push_back(fs::path(file.name()).filename().string());
        // Raised during the second file, so paintthemes has to look at the flag again before it
        // goes on to d.a.
        abort = painted.size() == 2;
    };
    trecordcanvas device;
    trealcanvas canvas(&device, {0, 0, 100, 100}, floatrect(0, 0, 100, 100));
    files.paintthemes(abort, canvas);
    EXPECT_EQ(painted, (std::vector<std::string>{"a.a", "c.a"}));
    // The flag would otherwise still be set and stop the second run.
    abort = false;
    painted.clear();
    cadfiles::cadthemepainter() = [&](const bool &, trealcanvas &, cadfiles::tafilec &file) {
        painted.push_back(fs::path(file.name()).filename().string());
    };
    files.paintthemes(abort, canvas);
    EXPECT_EQ(painted, (std::vector<std::string>{"a.a", "c.a", "d.a"}));
}

} // namespace
