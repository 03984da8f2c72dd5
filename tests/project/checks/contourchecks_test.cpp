#include "project/checks/contourchecks.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "mapdoc/edit/overlap.h"
#include "project/checks/geomchecks.h"
#include "project/tables/otdpod.h"
#include "tests/project/checkfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

using projecttest::checktest;
using projecttest::tfinding;

class ContourChecksTest : public checktest
{
  protected:
    // A rectangle of the area in hectares, 100 m high, at x.
    tcontour *hectares(std::string_view otdel, std::string_view name, float x, double ha)
    {
        const float width = float(ha * 10000 / 100);
        return pod(otdel, name, {{x, 0}, {x + width, 0}, {x + width, 100}, {x, 100}});
    }
    void documented(std::string_view otdel, std::string_view pod, double larea)
    {
        tpodbfile t(at("map.a"), "AB");
        tpodrec rec;
        t.readrec(otdel, pod, true, rec);
        rec.larea = larea;
        t.writerec(otdel, pod, true, rec);
    }
    tpodrec row(std::string_view otdel, std::string_view pod)
    {
        tpodbfile t(at("map.a"), "AB");
        tpodrec rec;
        EXPECT_EQ(t.readrec(otdel, pod, true, rec), 1) << otdel << "/" << pod;
        return rec;
    }
    // In the order of the table's tag: by code.
    std::vector<int32_t> codes()
    {
        std::vector<int32_t> out;
        for (const tfinding &f : findings())
            out.push_back(f.cod);
        return out;
    }
};

// Names as the map holds them: MIK.
const std::string cyrillic = wintomik("а"_w);

TEST_F(ContourChecksTest, DrawnAndDocumentedAreasCompareOncePerSubCompartment)
{
    struct tcase {
        const char *what;
        std::string name;
        std::vector<double> parts; // drawn hectares
        double larea;
        std::vector<tfinding> expected;
    };
    const std::string star = "*" + cyrillic;
    const std::vector<tcase> cases{
        {"12.44 ha shows as 12.4, 0.1 off", cyrillic, {12.44}, 12.3, {}},
        {"12.46 ha shows as 12.5, 0.2 off",
         cyrillic,
         {12.46},
         12.3,
         {{222, "    1", normpod("а"_w), "", "", 12.46, 123}}},
        {"two parts add up", cyrillic, {6.0, 6.3}, 12.3, {}},
        {"two parts fall short together",
         cyrillic,
         {6.0, 6.0},
         12.3,
         {{222, "    1", normpod("а"_w), "", "", 12.0, 123}}},
        {"a numbered unit may be large", "1", {40}, 40, {}},
        {"a lettered one may not",
         cyrillic,
         {30.01},
         30.01,
         {{116, "    1", normpod("а"_w), "", "", 30.01, 0}}},
        {"upper-case Latin is exempt", "B", {31}, 31, {}},
        {"a starred name is never compared", star, {2}, 40, {}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        openproject();
        float x = 0;
        for (double ha : c.parts) {
            hectares("1", c.name, x, ha);
            x += float(ha * 100) + 500;
        }
        documented("1", c.name, c.larea);
        CheckContoursAndAreas(*map, nullptr, table());
        const std::vector<tfinding> found = findings();
        ASSERT_EQ(found.size(), c.expected.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].cod, c.expected[i].cod);
            EXPECT_EQ(found[i].pod, c.expected[i].pod);
            EXPECT_EQ(found[i].ipara, c.expected[i].ipara);
            EXPECT_NEAR(found[i].rpara, c.expected[i].rpara, 0.005);
        }
        // The drawn area is written back in every case, starred names too.
        double total = 0;
        for (double ha : c.parts)
            total += ha;
        EXPECT_NEAR(row("1", c.name).area, total * 10000, 1);
        TearDown();
    }
}

TEST_F(ContourChecksTest, AreaPassAppendsMissingRows)
{
    openproject();
    hectares("7", cyrillic, 0, 1.5);
    CheckContoursAndAreas(*map, nullptr, table());
    const tpodrec rec = row("7", cyrillic);
    EXPECT_NEAR(rec.area, 15000, 1);
    EXPECT_NEAR(rec.xa, 1.5, 0.05);
    // Documented 0 against 1.5 drawn.
    EXPECT_EQ(codes(), std::vector<int32_t>{222});
}

// Undescribed contours are filed under "*", which has no row key.
TEST_F(ContourChecksTest, ACompartmentWithoutANumberGetsNoRow)
{
    openproject();
    hectares("*", "16", 0, 1.5);
    CheckContoursAndAreas(*map, nullptr, table());
    EXPECT_TRUE(codes().empty());
    EXPECT_TRUE(map->gs().pod()->keys().empty());
}

// The outline of the whole enterprise, filed as compartment "999", holds the
// sub-compartments and shares their outer boundary. It is no sub-compartment:
// no check compares it with them, no finding names it, no row is written for
// it, and it stays in the map.
TEST_F(ContourChecksTest, TheEnterpriseOutlineIsNoSubCompartment)
{
    openproject();
    tcontour *outline = pod("999", "12345", {{0, 0}, {200, 0}, {200, 0.05f}, {200, 100}, {0, 100}});
    outline->exchangenumber = 999000000;
    // A second part far away, and a contour that names the outline as the one around it.
    square("999", "12345", 1000, 0, 10);
    square("1", "a", 0, 0, 100);
    square("1", "b", 100, 0, 100);
    tcontour *inside = square("1", "c", 300, 0, 10);
    inside->parent = newparentref();
    inside->parent->compartment = "999";
    inside->parent->subcompartment = "12345";
    documented("1", "a", 1);
    documented("1", "b", 1);
    map->csystem = 0;
    runchecks(*map, nullptr, true);
    for (const tfinding &f : findings()) {
        EXPECT_NE(trimblanks(f.otdel), "999") << f.cod;
        EXPECT_NE(trimblanks(f.otdel1), "999") << f.cod;
    }
    EXPECT_EQ(markers(240), 0);
    for (const auto &[otdel, pod] : map->gs().pod()->keys())
        EXPECT_NE(trimblanks(otdel), "999") << pod;
    totdel *kept = nullptr;
    ASSERT_TRUE(map->findotdel("999", kept));
    EXPECT_EQ(kept->contours, outline);
}

// A real compartment "999" holds sub-compartments beside the outline: they are
// checked, get their areas and rows like any other; the outline still is not.
// Just read from an exchange file the contours carry their identifiers; read
// from a map file they carry none and the outline is known by its name.
TEST_F(ContourChecksTest, ARealCompartment999IsCheckedBesideTheOutline)
{
    for (const bool identified : {true, false}) {
        SCOPED_TRACE(identified ? "identifiers" : "no identifiers");
        SetUp();
        openproject();
        tcontour *outline = square("999", "12345", -10, -10, 1000);
        tcontour *a = hectares("999", "1", 0, 1.5);
        // Crosses itself: the ring runs round a bow tie.
        tcontour *b = pod("999", "2", {{400, 0}, {500, 100}, {500, 0}, {400, 100}});
        if (identified) {
            outline->exchangenumber = 999000000;
            a->exchangenumber = 7;
            b->exchangenumber = 8;
        }
        documented("999", "1", 1.0);
        map->csystem = 0;
        runchecks(*map, nullptr, true);
        std::vector<int32_t> onreal;
        for (const tfinding &f : findings()) {
            EXPECT_NE(trimblanks(f.pod), "12345") << f.cod;
            if (trimblanks(f.otdel) == "999")
                onreal.push_back(f.cod);
        }
        // Drawn 1.5 ha against 1.0 documented; the bow tie's crossing.
        EXPECT_NE(std::find(onreal.begin(), onreal.end(), 222), onreal.end());
        EXPECT_NE(std::find(onreal.begin(), onreal.end(), 119), onreal.end());
        EXPECT_NEAR(row("999", "1").area, 15000, 1);
        EXPECT_NEAR(row("999", "1").xa, 1.5, 0.05);
        for (const auto &[otdel, pod] : map->gs().pod()->keys())
            EXPECT_NE(trimblanks(pod), "12345") << otdel;
        TearDown();
    }
}

TEST_F(ContourChecksTest, OpenRingsAreFoundWithAMarkerAtTheGap)
{
    tcontour *open = square("3", "a", 0, 0, 10);
    open->removering(3);
    open->exchangenumber = 4711;
    square("3", "b", 20, 0, 10);

    // A hunting contour whose second line starts far from the first one's end.
    tlovrajon *region = map->addlovrajon(5, 1);
    thuntcontour *hunt = newlovcontour();
    hunt->region = 5;
    hunt->areanumber = 2;
    hunt->contournumber = 3;
    for (auto [a, b] : {std::pair{tfloatpoint{0, 50}, tfloatpoint{10, 50}},
                        std::pair{tfloatpoint{10, 70}, tfloatpoint{0, 50}}}) {
        auto *l = new tline(&map->points(), 1);
        l->firstpoint = map->points().add(a.x, a.y);
        l->lastpoint = map->points().add(b.x, b.y);
        l->calcbounds();
        map->insertline(l, 1);
        hunt->appendlink(l, true);
        l->addcontour(hunt);
    }
    region->addcontour(hunt);

    CheckContoursAndAreas(*map, nullptr, table());
    std::vector<tfinding> found;
    for (const tfinding &f : findings())
        if (f.cod != 222)
            found.push_back(f);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].cod, 112);
    EXPECT_EQ(found[0].ipara, 4711);
    EXPECT_EQ(found[1].cod, 122);
    EXPECT_EQ(found[1].otdel, "3    ");  // the contour number
    EXPECT_EQ(found[1].pod, "2       "); // the area number
    EXPECT_EQ(markers(112), 2);
    EXPECT_EQ(markers(122), 0);
}

TEST_F(ContourChecksTest, CutOutsNeedAParentThatHoldsThem)
{
    square("1", "a", 0, 0, 100);
    square("1", "a", 300, 0, 100); // a second part, the one that holds the cut-out
    auto cutout = [&](std::string_view name, float x, float y, float side, std::string_view parent) {
        tcontour *c = square("1", name, x, y, side);
        c->parent = newparentref();
        c->parent->compartment = "1";
        c->parent->subcompartment = parent;
        return c;
    };
    cutout("b", 320, 20, 10, "a");  // inside the second part
    cutout("c", 0, 20, 10, "a");    // on the first part's edge, outside the second
    cutout("d", 50, 50, 10, "zzz"); // no such parent
    map->calcareas(false);
    tcontour *second = nullptr;
    for (tcontour *c = map->otdels().at(0)->contours; c; c = c->next)
        if (c->name == "a" && c->bounds.Left > 200)
            second = c;
    ASSERT_NE(second, nullptr);
    const float before = second->netarea;

    CheckInnerContours(*map, nullptr, table());
    const std::vector<tfinding> expected{
        {117, "    1", "       c", "    1", "       a", 0},
        {118, "    1", "       d", "    1", "     zzz", 0},
    };
    EXPECT_EQ(findings(), expected);
    // The holding part loses the cut-out's area (b, 100 m²), once per run of
    // the check, not the other cut-outs'.
    EXPECT_NEAR(second->netarea, before - 100, 0.01);
}

TEST_F(ContourChecksTest, TableRowsMissingFromTheMap)
{
    openproject();
    square("1", "a", 0, 0, 10);
    for (const char *pod : {"a", "b", "*c"})
        documented("1", pod, 1);
    for (const char *pod : {"a", "b", "c"})
        documented("9", pod, 1); // a compartment the map lacks
    map->csystem = -1;
    CheckDatabase(*map, nullptr, table());
    const std::vector<tfinding> expected{
        {14, "", "", "", "", 0},
        {227, "    9", "       a", "", "", 0},
        {228, "    1", "       b", "", "", 0},
    };
    auto found = findings();
    for (tfinding &f : found) {
        // Empty keys read back blank-padded.
        f.otdel = trimblanks(f.otdel).empty() ? "" : f.otdel;
        f.pod = trimblanks(f.pod).empty() ? "" : f.pod;
        f.otdel1 = f.pod1 = "";
    }
    EXPECT_EQ(found, expected);

    map->csystem = 0;
    CheckDatabase(*map, nullptr, table());
    EXPECT_EQ(codes(), (std::vector<int32_t>{227, 228}));
}

// The database check takes a compartment's contour names once; a row is
// missing from the map exactly when the compartment's own lookup finds no
// contour for it (names cut to their width, then trimmed; MIK in the map).
TEST_F(ContourChecksTest, RowsMissingFromTheMapAreThoseTheLookupMisses)
{
    openproject();
    const std::vector<std::string> mapnames = {"a",  "b", "12", "123456789", wintomik(std::string("б"_w)),
                                               "2a", "7", " 5 "};
    const std::vector<std::string> rowpods = {
        "a",  "b",  "c", "12", " 12", "123456789", "1234567890", std::string("б"_w), std::string("в"_w),
        "2a", "2A", "7", "70", "x",   "5"};
    for (const std::string &otdel : {std::string("1"), std::string("2"), std::string("33")}) {
        for (size_t i = 0; i < mapnames.size(); i += otdel.size())
            square(otdel, mapnames[i], float(100 * i), float(100 * otdel.size()), 10);
        for (const std::string &pod : rowpods)
            documented(otdel, pod, 1);
    }
    // The plain way, over the rows as the table keeps them (its widths cut).
    std::vector<std::string> expected;
    for (const auto &[otdelkey, podkey] : map->gs().pod()->keys()) {
        const std::string otdel = trimblanks(otdelkey), pod = trimblanks(podkey);
        totdel *entry = nullptr;
        ASSERT_TRUE(map->findotdeltrim(otdel, entry));
        tcontour *contour = nullptr;
        if (!map->findcontourinotdel(wintomik(pod), entry, contour))
            expected.push_back(otdel + "/" + pod);
    }
    CheckDatabase(*map, nullptr, table());
    std::vector<std::string> found;
    for (const tfinding &f : findings())
        if (f.cod == 228)
            found.push_back(trimblanks(f.otdel) + "/" + trimblanks(f.pod));
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(found, expected);
}

TEST_F(ContourChecksTest, DatabaseCheckWithoutTablesTestsOnlyTheCoordinateSystem)
{
    square("1", "a", 0, 0, 10);
    map->csystem = -1;
    CheckDatabase(*map, nullptr, table());
    EXPECT_EQ(codes(), std::vector<int32_t>{14});
}

TEST_F(ContourChecksTest, OnlyAPartFarFromAllOthersIsDistant)
{
    tcontour *near1 = square("2", "a", 0, 0, 10);
    square("2", "a", 60, 0, 10);                  // 50 m from the first
    tcontour *far = square("2", "a", 570, 0, 10); // 500 m from the second
    far->exchangenumber = 33;
    square("2", "*b", 0, 1000, 10);
    square("2", "*b", 5000, 1000, 10); // starred: not tested
    square("2", "c", 0, 2000, 10);     // a single part
    (void)near1;
    CheckDistantContours(*map, nullptr, table());
    const std::vector<tfinding> expected{{113, "    2", "       a", "    2", "       a", 0, 33}};
    EXPECT_EQ(findings(), expected);

    checktolerances().dopuskednakvi = 1000;
    CheckDistantContours(*map, nullptr, table());
    EXPECT_TRUE(findings().empty());
}

// A long strip and a square whose corner lies 50 m above the strip's middle:
// every corner of the strip is far from the square, yet the two parts are near
// each other, whichever is looked at first.
TEST_F(ContourChecksTest, PartsAreNearWhenACornerOfEitherIsNearTheOther)
{
    checktolerances().dopuskednakvi = 100;
    pod("4", "a", {{0, 0}, {1000, 0}, {1000, 1}, {0, 1}});
    square("4", "a", 500, 51, 20);
    CheckDistantContours(*map, nullptr, table());
    EXPECT_TRUE(findings().empty());
}

TEST_F(ContourChecksTest, RunningTwiceLeavesOneSetAndTheQuickRunKeepsTheFullFindings)
{
    openproject();
    square("1", "a", 0, 0, 10);
    pod("1", "b", {{5, 5}, {20, 5}, {20, 20}, {5, 20}});       // overlaps a
    pod("1", "c", {{100, 0}, {110, 10}, {110, 0}, {100, 10}}); // a bow-tie
    map->csystem = 0;
    const std::string owner = errortableowner(*map);
    auto rows = [&] {
        Terrdbfile t(owner);
        std::vector<int32_t> out;
        for (t.dataset().first(); !t.dataset().eof(); t.dataset().next()) {
            terror e;
            t.readfields(e);
            out.push_back(e.cod);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    runchecks(*map, nullptr, true);
    const std::vector<int32_t> first = rows();
    EXPECT_TRUE(std::count(first.begin(), first.end(), 111) == 1);
    EXPECT_TRUE(std::count(first.begin(), first.end(), 119) == 1);
    runchecks(*map, nullptr, true);
    EXPECT_EQ(rows(), first);
    const int32_t markerstotal = map->errmarkers().count();
    runchecks(*map, nullptr, false);
    EXPECT_EQ(rows(), first);                           // 111 and 222 stay from the full run
    EXPECT_LT(map->errmarkers().count(), markerstotal); // the marker list starts again
    EXPECT_TRUE(shellsettings().errormarkersshown);
}

TEST_F(ContourChecksTest, TheErrorTableLiesBesideTheMap)
{
    struct tcase {
        std::string mapname, exchange, owner;
    };
    const std::vector<tcase> cases{
        {"/data/AB_2015/map.A", "", "/data/AB_2015/map.A"},
        {"/data/AB_2015/map.A", "les.zem", "/data/AB_2015/les.zem"},
        {"/data/AB_2015/map.A", "/other/les.zem", "/other/les.zem"},
    };
    for (const tcase &c : cases) {
        tafile m;
        m.name = c.mapname;
        m.exchangefile = c.exchange;
        EXPECT_EQ(errortableowner(m), c.owner);
    }
    // A map without an exchange file takes its own name for one, and the
    // table goes beside it.
    square("1", "a", 0, 0, 10);
    runchecks(*map, nullptr, false);
    EXPECT_EQ(map->exchangefile, "map.a");
    EXPECT_TRUE(projecttest::fs::exists(Terrdbfile::tablefile(at("map.a"))));
}

} // namespace
