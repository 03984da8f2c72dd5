// The shapefile import of cadastral properties: shapefiles made by ogr2ogr go
// into a cadastral map file, and its districts, layers, lines and register
// rows are looked at.
#include "cadastre/files/afilec.h"
#include "cadastre/import/shpimport.h"
#include "cadastre/register/zemltables.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "geodesy/csystem.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/cadsvc.h"
#include "project/tables/dbfile.h"
#include "project/tables/projtables.h"
#include "tests/cadastre/import/shpfixture.h"
#include "tests/support/cs2cs.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace shptest;

// Imports small shapefiles into a cadastral map file and checks the districts, contours, lines,
// register rows, origin and messages that result. Most of the shapefiles are made by ogr2ogr from
// GeoJSON squares placed around x0 and y0; one is written raw where the header itself matters. The
// fixture supplies a fresh map file, a check that knows two districts, and an asker that collects
// messages. Looking a district up also makes it the current one, and the register checks rely on
// that. The last tests compare the cut-outs with a plain walk over pairs and cover shapefiles that
// are refused or read in part.
std::string w(std::string_view text)
{
    return std::string(text);
}

// Lower left corner of the first square, in metres of UTM zone 35. The fractions are exact in
// binary, so they add no rounding of their own.
const double x0 = 401234.5, y0 = 4702345.25;

class ShpImportTest : public ::testing::Test
{
  protected:
    ShpImportTest() : dir(kvtest::uniquetempdir("kv_shpimport")) {}
    // The open tables are closed before their folder is removed.
    ~ShpImportTest() override
    {
        opentables().done();
        fs::remove_all(dir);
    }
    // The file is named inside dir, so what it stores there goes away with the folder. Its origin
    // starts at 0, which the import takes as not yet set.
    std::unique_ptr<cadfiles::tafilec> newfile(int32_t system)
    {
        auto f = std::make_unique<cadfiles::tafilec>(nullptr, floatrect(1000, 1000, 0, 0));
        f->setfilename((dir / "m.a").string());
        f->setcsystem(system);
        return f;
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const auto &r : asker.asked())
            texts.push_back(r.text);
        return texts;
    }
    std::string path(std::string_view name) const { return (dir / name).string(); }
    // The project holds these districts.
    tdistrictcheck project{[](std::string_view e) { return e == "12345" || e == "54321"; }};

    fs::path dir;
    tscriptedasker asker;
    // Declared after asker, so it is destroyed first and never points to a dead asker.
    taskerscope scope{&asker};
};

int32_t linesoftype(const cadfiles::tafilec &f, int32_t type)
{
    int32_t n = 0;
    for (const tline *l = f.lines(type).head; l; l = l->next)
        ++n;
    return n;
}

// Lists the contours of layer 1 of a district, or nothing when the file lacks it. findzeml also
// selects the district, so callers may use currentzeml() for the same district afterwards.
std::vector<tcontour *> properties(cadfiles::tafilec &f, std::string_view ekatte)
{
    std::vector<tcontour *> out;
    if (!f.findzeml(ekatte))
        return out;
    tcadcontourlist &list = f.currentzeml()->layer(1).contours();
    for (int32_t i = 0; i < list.count(); ++i)
        out.push_back(list.at<tcontour>(i));
    return out;
}

TEST_F(ShpImportTest, PropertiesGoToTheirDistrictsWithTheirRegisterRows)
{
    KV_NEEDS_TOOL("ogr2ogr");
    // The hole covers 20 to 60 m of the square's 100 on both axes. It starts with a comma because
    // polygon sets it straight after the outer ring.
    const std::string hole = "," + ring(x0 + 20, y0 + 20, 40);
    ASSERT_TRUE(makeshapefile(
        dir, "props",
        {
            feature(layout1("12345.501.123", 1, 2, 3, "2101", " 31 ", "Дълбок дол"),
                    polygon(x0, y0, 100, hole)),
            feature(layout1("12345.501.124", 7, 8, 9, "5", "6", "Рид"), polygon(x0 + 400, y0, 50)),
            feature(layout1("54321.7.8", 4, 5, 6, "x1", "", "Рид"), polygon(x0 + 200, y0, 50)),
            feature(layout1("99999.1.1", 1, 1, 1, "1", "1", "Другаде"), polygon(x0 + 300, y0, 50)),
            // Back in 12345 the codes start again from 1, which is taken.
            feature(layout1("12345.501.126", 1, 1, 1, "1", "1", "Нова"), polygon(x0 + 500, y0, 50)),
            // In the first property's hole, so inside its outer ring.
            feature(layout1("12345.501.125", 1, 1, 1, "1", "1", "Дълбок дол"), polygon(x0 + 30, y0 + 30, 10)),
        }));
    auto f = newfile(9);
    EXPECT_TRUE(importshp(*f, path("props.shp"), nullptr, project));
    EXPECT_TRUE(messages().empty()) << messages().front();

    // District 99999 is no district of the project: nothing of it is made.
    ASSERT_EQ(f->zemls().size(), 2u);
    EXPECT_EQ(f->zemls()[0]->ekatte(), "12345");
    EXPECT_EQ(f->zemls()[1]->ekatte(), "54321");
    EXPECT_EQ(f->source, "SHP");
    // Origin from the shapefile's lower left corner, in whole thousands.
    EXPECT_EQ(f->originx, 401000);
    EXPECT_EQ(f->originy, 4702000);

    // Each property's boundary is filed as a property line; the hole stays a
    // plain polygon boundary.
    EXPECT_EQ(linesoftype(*f, 154), 5);
    EXPECT_EQ(linesoftype(*f, 2), 1);
    EXPECT_EQ(f->contourcount(), 5);

    struct {
        // What the features above must become. The land use " 31 " is read without its blanks,
        // while "x1" and an empty text give 0. The area of 501.123 is the full 100 x 100 = 10000,
        // its hole not taken off. Locality codes run per district: 12345 gets 1 and 2, the known
        // name keeps 1 for property 125, and the new name met after the change of district gets
        // 1000.
        std::string ekatte;
        int64_t region, property;
        int32_t vtnew, vt, vs, ntpnew, ntp;
        std::string locality;
        int32_t mes;
        double x, y, area;
    } expected[] = {
        {"12345", 501, 123, 1, 2, 3, 2101, 31, "Дълбок дол", 1, x0, y0, 10000},
        {"12345", 501, 124, 7, 8, 9, 5, 6, "Рид", 2, x0 + 400, y0, 2500},
        {"12345", 501, 125, 1, 1, 1, 1, 1, "Дълбок дол", 1, x0 + 30, y0 + 30, 100},
        {"12345", 501, 126, 1, 1, 1, 1, 1, "Нова", 1000, x0 + 500, y0, 2500},
        {"54321", 7, 8, 4, 5, 6, 0, 0, "Рид", 1, x0 + 200, y0, 2500},
    };
    // Keyed by name without the district, which works because the five names differ.
    std::map<std::string, tcontour *> byname;
    for (const auto &e : expected) {
        const std::string name = makenomketext(e.region, e.property, 0);
        const std::vector<tcontour *> list = properties(*f, e.ekatte);
        const auto it = std::find_if(list.begin(), list.end(), [&](tcontour *c) { return c->name == name; });
        ASSERT_NE(it, list.end()) << e.ekatte << " " << name;
        tcontour *c = *it;
        byname[name] = c;
        EXPECT_EQ(c->contourkind, 1);
        EXPECT_EQ(c->unit, 0);
        // The property with the hole also has one ring: its outer boundary.
        ASSERT_EQ(c->ringcount(), 1);
        const tline *line = c->ringline(0);
        EXPECT_EQ(line->linetype, 154);
        // Four corners and the first one repeated.
        EXPECT_EQ(line->pointcount(), 5);
        EXPECT_NEAR(c->area, e.area, 0.01);
        // Every corner is one of the square's, relative to the origin.
        const tfloatpoint p = line->pointat(line->firstpoint);
        EXPECT_TRUE(std::fabs(p.x - (e.x - f->originx)) < 0.01 ||
                    std::fabs(p.x - (e.x - f->originx) - std::sqrt(e.area)) < 0.01)
            << name << " " << p.x;
        // The label lies at the centre of the square, for 501.123 at 234.5 + 50 = 284.5 from the
        // origin.
        EXPECT_NEAR(c->labelx, e.x - f->originx + std::sqrt(e.area) / 2, 0.01) << name;
        EXPECT_NEAR(c->labely, e.y - f->originy + std::sqrt(e.area) / 2, 0.01) << name;

        // The call of properties above made this district the current one.
        cadreg::tzemltables &tables = *f->currentzeml()->tables();
        cadreg::timot rec;
        ASSERT_TRUE(tables.ke.getimot(name, rec)) << name;
        EXPECT_EQ(rec.ke.vtnew, e.vtnew) << name;
        EXPECT_EQ(rec.ke.vt, e.vt) << name;
        EXPECT_EQ(rec.ke.vs, e.vs) << name;
        EXPECT_EQ(rec.ke.ntpnew, e.ntpnew) << name;
        EXPECT_EQ(rec.ke.ntp, e.ntp) << name;
        EXPECT_EQ(rec.ke.mes, e.mes) << name;
        std::string locality;
        ASSERT_TRUE(tables.me.getname(e.mes, locality));
        // The tables hold their texts in code page 1251, the expected names are UTF-8.
        EXPECT_EQ(locality, cp1251::fromutf8(e.locality));
    }
    // The property in the hole is cut out of the one around it, and only it.
    tcontour *outer = byname[makenomketext(501, 123, 0)];
    tcontour *inner = byname[makenomketext(501, 125, 0)];
    ASSERT_NE(inner->cutlist, nullptr);
    ASSERT_EQ(inner->cutlist->count(), 1);
    EXPECT_EQ(inner->cutlist->at<tcutref>(0)->target(), outer->name);
    EXPECT_EQ(inner->cutlist->at<tcutref>(0)->subtracted(), inner->name);
    EXPECT_EQ(outer->cutouts, std::vector<tcontour *>{inner});
    for (const auto &[name, c] : byname) {
        if (c != inner) {
            EXPECT_TRUE(!c->cutlist || c->cutlist->count() == 0) << name;
        }
    }
}

TEST_F(ShpImportTest, TheSecondLayoutIsTakenFromTheFirstRecordWithoutTheDistrictField)
{
    KV_NEEDS_TOOL("ogr2ogr");
    // Different numbers in the paired fields show any mix-up: VIDT must reach vtnew and VIDTOLD
    // vt, NTP must reach ntpnew and NTPOLD ntp.
    const std::string props2 =
        R"("IDENT":"54321.12.34.5","VIDT":3,"VIDTOLD":4,"VIDS":5,"NTP":"77","NTPOLD":"88","MESTNOST":"Ливадите")";
    ASSERT_TRUE(makeshapefile(dir, "second", {feature(props2, polygon(x0, y0, 20))}, "-lco ENCODING=UTF-8"));
    auto f = newfile(9);
    EXPECT_TRUE(importshp(*f, path("second.shp"), nullptr, project));
    EXPECT_TRUE(messages().empty());
    const std::vector<tcontour *> list = properties(*f, "54321");
    ASSERT_EQ(list.size(), 1u);
    int32_t unit = 0;
    // The first part of IDENT is the district; the remaining 12.34.5 makes the name.
    EXPECT_EQ(list[0]->name, cadidtonomketext("12.34.5", unit));
    cadreg::timot rec;
    ASSERT_TRUE(f->currentzeml()->tables()->ke.getimot(list[0]->name, rec));
    EXPECT_EQ(rec.ke.vtnew, 3);
    EXPECT_EQ(rec.ke.vt, 4);
    EXPECT_EQ(rec.ke.vs, 5);
    EXPECT_EQ(rec.ke.ntpnew, 77);
    EXPECT_EQ(rec.ke.ntp, 88);
    std::string locality;
    ASSERT_TRUE(f->currentzeml()->tables()->me.getname(rec.ke.mes, locality));
    EXPECT_EQ(locality, w("Ливадите"_w));

    // Neither layout: the import is refused with the fields the second lacks.
    ASSERT_TRUE(makeshapefile(dir, "neither", {feature(R"("OTHER":"1")", polygon(x0, y0, 20))}));
    auto g = newfile(9);
    EXPECT_FALSE(importshp(*g, path("neither.shp"), nullptr, project));
    EXPECT_EQ(g->contourcount(), 0);
    EXPECT_TRUE(g->zemls().empty());
    // The first import left no message, so this one belongs to the refusal.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("IDENT, VIDT"), std::string::npos);
}

TEST_F(ShpImportTest, APropertyThatCannotBeRecordedIsSaidAndTheNextOneIsRead)
{
    KV_NEEDS_TOOL("ogr2ogr");
    std::string bad = layout1("12345.1.1", 1, 1, 1, "1", "1", "");
    // The 7 characters "VTN":1 give way to a text value, so the number of this one record cannot
    // be read.
    bad.replace(bad.find(R"("VTN":1)"), 7, R"("VTN":"x")");
    ASSERT_TRUE(
        makeshapefile(dir, "bad",
                      {feature(bad, polygon(x0, y0, 10)),
                       feature(layout1("12345.1.2", 4, 1, 1, "1", "1", ""), polygon(x0 + 20, y0, 10))}));
    auto f = newfile(9);
    // One bad record does not fail the import; it is reported with the value that could not be
    // read.
    EXPECT_TRUE(importshp(*f, path("bad.shp"), nullptr, project));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], w("Грешeн SHP."_w) + " x");
    cadreg::timot rec;
    // The lookup also selects the district whose tables are read below.
    ASSERT_TRUE(f->findzeml("12345"));
    EXPECT_FALSE(f->currentzeml()->tables()->ke.getimot(makenomketext(1, 1, 0), rec));
    ASSERT_TRUE(f->currentzeml()->tables()->ke.getimot(makenomketext(1, 2, 0), rec));
    EXPECT_EQ(rec.ke.vtnew, 4);
}

TEST_F(ShpImportTest, NewLocalitiesSkipTakenCodesToTheNextThousand)
{
    KV_NEEDS_TOOL("ogr2ogr");
    ASSERT_TRUE(
        makeshapefile(dir, "loc",
                      {feature(layout1("12345.1.1", 1, 1, 1, "1", "1", "Ново"), polygon(x0, y0, 10)),
                       feature(layout1("12345.1.2", 1, 1, 1, "1", "1", "Второ"), polygon(x0 + 20, y0, 10))}));
    auto f = newfile(9);
    // The district's localities already hold 1, and 1000 and 1001.
    f->setzeml("12345");
    cadreg::tmedbfile &me = f->currentzeml()->tables()->me;
    me.putname(1, "Старо"_w);
    me.putname(1000, "Хиляда"_w);
    me.putname(1001, "Хиляда и едно"_w);
    EXPECT_TRUE(importshp(*f, path("loc.shp"), nullptr, project));
    int32_t code = 0;
    ASSERT_TRUE(me.findcode("Ново"_w, code));
    // Code 1 is taken, so the search goes on at 1000; 1000 and 1001 are taken too, which leaves
    // 1002. The second new name follows with 1003.
    EXPECT_EQ(code, 1002);
    ASSERT_TRUE(me.findcode("Второ"_w, code));
    EXPECT_EQ(code, 1003);
}

TEST_F(ShpImportTest, LinesAreFiledAndPointsAreNot)
{
    KV_NEEDS_TOOL("ogr2ogr");
    ASSERT_TRUE(makeshapefile(
        dir, "lines",
        {feature(
            R"("A":1)",
            R"({"type":"MultiLineString","coordinates":[[[401000,4702000],[401010,4702000]],[[401000,4702010],[401005,4702015],[401010,4702010]]]})")}));
    ASSERT_TRUE(makeshapefile(dir, "points",
                              {feature(R"("A":1)", R"({"type":"Point","coordinates":[401000,4702000]})")}));
    auto f = newfile(9);
    EXPECT_TRUE(importshp(*f, path("lines.shp"), nullptr, project));
    EXPECT_EQ(linesoftype(*f, 0), 2);
    // Two points and three points, added up so that the order of the list does not matter.
    EXPECT_EQ(f->lines(0).head->pointcount() + f->lines(0).head->next->pointcount(), 5);
    EXPECT_EQ(f->contourcount(), 0);
    auto g = newfile(9);
    // A shapefile of points is no error; it is read and leaves nothing in the file.
    EXPECT_TRUE(importshp(*g, path("points.shp"), nullptr, project));
    EXPECT_EQ(g->linecount(), 0);
    EXPECT_EQ(g->pointcount(), 0);
}

TEST_F(ShpImportTest, TheOriginComesFromTheFilesSystemOrTheShapefile)
{
    // Written raw, so this test needs no outside tool. The header's box starts at (1, 2).
    writeraw(dir / "o.shp", shp::point, {pointrecord(1, 2)});
    struct {
        // Systems 0 to 3 bring a fixed origin of their own. The others take the corner of the
        // shapefile's box, and 1 and 2 cut to whole thousands give 0.
        int32_t system;
        double x, y;
    } cases[] = {
        {0, 8500000, 4600000},
        {3, 8500000, 4600000},
        {1, 9500000, 4600000},
        {2, 9500000, 4600000},
        {13, 0, 0},
        {-1, 0, 0},
        {9, 0, 0},
    };
    for (const auto &c : cases) {
        // A new file for each case, because an origin once set would stay.
        auto f = newfile(c.system);
        EXPECT_TRUE(importshp(*f, path("o.shp"), nullptr, project));
        EXPECT_EQ(f->originx, c.x) << c.system;
        EXPECT_EQ(f->originy, c.y) << c.system;
    }
    // The raw header's box starts at (1, 2); a larger one is cut to thousands.
    std::string bytes = readbytes(dir / "o.shp");
    const double xmin = 512345.9, ymin = 4701999.5;
    // The box follows nine words of four bytes, so its first double starts at byte 36 and the
    // second at 44.
    std::memcpy(bytes.data() + 36, &xmin, 8);
    std::memcpy(bytes.data() + 44, &ymin, 8);
    writebytes(dir / "o.shp", bytes);
    auto f = newfile(13);
    EXPECT_TRUE(importshp(*f, path("o.shp"), nullptr, project));
    // Cut, not rounded: 4701999.5 gives 4701000 where rounding would give 4702000.
    EXPECT_EQ(f->originx, 512000);
    EXPECT_EQ(f->originy, 4701000);
    // An origin already set stays.
    auto g = newfile(1);
    g->originx = 123, g->originy = 456;
    // System 1 would bring 9500000 and 4600000 if the origin were still empty.
    EXPECT_TRUE(importshp(*g, path("o.shp"), nullptr, project));
    EXPECT_EQ(g->originx, 123);
    EXPECT_EQ(g->originy, 456);
}

TEST_F(ShpImportTest, PointsOfAnotherSystemAreTransformedAsCs2csDoes)
{
    KV_NEEDS_TOOL("ogr2ogr");
    KV_NEEDS_TOOL("cs2cs");
    // UTM zone 35 into the 2005 cadastral system, both on GRS80.
    ASSERT_TRUE(makeshapefile(dir, "utm",
                              {feature(layout1("12345.2.3", 1, 1, 1, "1", "1", ""), polygon(x0, y0, 100))},
                              "-lco ENCODING=CP1251 -a_srs EPSG:32635"));
    auto f = newfile(13);
    // Set beforehand so that the import keeps it; the points are then stored relative to it.
    f->originx = 300000, f->originy = 4600000;
    EXPECT_TRUE(importshp(*f, path("utm.shp"), nullptr, project));
    const std::vector<tcontour *> list = properties(*f, "12345");
    ASSERT_EQ(list.size(), 1u);
    const tline *line = list[0]->ringline(0);
    ASSERT_EQ(line->pointcount(), 5);

    std::vector<kvtest::tcs2cspair> corners = {
        {x0, y0}, {x0 + 100, y0}, {x0 + 100, y0 + 100}, {x0, y0 + 100}};
    const std::vector<kvtest::tcs2cspair> expected = kvtest::cs2cs(
        "+proj=utm +zone=35 +ellps=GRS80 +units=m +no_defs +type=crs +to +proj=lcc +lat_1=42 "
        "+lat_2=43.33333333333334 +lat_0=42.66787568333333 +lon_0=25.5 +x_0=500000 +y_0=4725824.3591 "
        "+ellps=GRS80 +units=m +no_defs +type=crs",
        corners);
    ASSERT_EQ(expected.size(), corners.size());
    // The ring may run either way round: each point must be one of the corners.
    for (int32_t i = 0; i < 4; ++i) {
        // The fifth point repeats the first and is left out. Adding the origin gives back full
        // coordinates, which is what cs2cs returns.
        const tfloatpoint p = line->pointat(line->firstpoint + i);
        const double x = p.x + f->originx, y = p.y + f->originy;
        double nearest = 1e30;
        for (const auto &e : expected)
            nearest = std::min(nearest, std::hypot(x - e.a, y - e.b));
        EXPECT_LT(nearest, 0.01) << i << " " << x << " " << y;
    }
}

TEST_F(ShpImportTest, TheMapWindowsReaderAsksTheProjectOfTheMapFile)
{
    KV_NEEDS_TOOL("ogr2ogr");
    // The readers are global, and those registered below refer to variables of this test, so the
    // old set is put back at the end.
    const tcadreaders saved = cadreaders();
    ASSERT_TRUE(
        makeshapefile(dir, "reg",
                      {feature(layout1("12345.2.3", 1, 1, 1, "1", "1", ""), polygon(x0, y0, 100)),
                       feature(layout1("54321.2.4", 1, 1, 1, "1", "1", ""), polygon(x0 + 200, y0, 100))}));
    tafile map;
    map.name = path("map.a");
    map.gs().open("AB", map.name);
    {
        // The map's register lists 54321 alone, so 12345 must be passed over although the
        // shapefile holds it. The block ends the table object before the import runs.
        tzedbfile ze(map.name, "AB");
        ze.write(1, "54321", "Село"_w);
    }
    struct {
        // Without a map no district counts as one of the project, and nothing is made.
        tafile *map;
        std::vector<std::string> districts;
    } cases[] = {{&map, {"54321"}}, {nullptr, {}}};
    for (const auto &c : cases) {
        registershpimport([&](tmapwindow *) { return c.map; });
        ASSERT_TRUE(cadreaders().importshp);
        auto f = newfile(9);
        // The window's origin goes in empty and comes back as the one chosen.
        double east = 0, north = 0;
        // Succeeds in both cases: passing over districts is no failure, and the origin is chosen
        // and handed back even when no district is made.
        EXPECT_TRUE(cadreaders().importshp(*f, path("reg.shp"), nullptr, east, north));
        EXPECT_EQ(east, f->originx);
        EXPECT_EQ(north, f->originy);
        EXPECT_NE(east, 0);
        std::vector<std::string> made;
        for (const auto &z : f->zemls())
            made.push_back(z->ekatte());
        EXPECT_EQ(made, c.districts) << (c.map ? "map" : "none");
        EXPECT_EQ(f->contourcount(), int32_t(c.districts.size()));
    }
    cadreaders() = saved;
}

} // namespace

namespace
{

// What the cut-out pass left on every contour of a list: the names its
// references target, in their order, and the indexes of the contours inside it.
using tcutstate = std::vector<std::pair<std::vector<std::string>, std::vector<int32_t>>>;

// Takes a copy in names and list positions instead of pointers, so that two passes over the same
// list can be compared after the first result is gone. The order within both vectors counts in the
// comparison.
tcutstate cutstate(tcadcontourlist &list)
{
    std::map<const tcontour *, int32_t> index;
    for (int32_t i = 0; i < list.count(); ++i)
        index[list.at<tcontour>(i)] = i;
    tcutstate state;
    for (int32_t i = 0; i < list.count(); ++i) {
        const tcontour *c = list.at<tcontour>(i);
        std::vector<std::string> targets;
        if (c->cutlist)
            for (int32_t k = 0; k < c->cutlist->count(); ++k)
                targets.push_back(c->cutlist->at<tcutref>(k)->target());
        std::vector<int32_t> inside;
        // index.at throws for a contour outside this list, so a cut-out from another district
        // would fail the test.
        for (const tcontour *d : c->cutouts)
            inside.push_back(index.at(d));
        state.emplace_back(std::move(targets), std::move(inside));
    }
    return state;
}

// The walk over every ordered pair that the box sweep replaces.
void pairwisecutouts(tcadcontourlist &list)
{
    // Clears what the import found before anything is added. This has to be a loop of its own,
    // since the second one adds to the cutouts of contours further on in the list.
    for (int32_t i = 0; i < list.count(); ++i) {
        tcontour *c = list.at<tcontour>(i);
        if (c->cutlist)
            c->cutlist->disposeall();
        c->cutouts.clear();
    }
    for (int32_t i = 0; i < list.count(); ++i) {
        tcontour *a = list.at<tcontour>(i);
        for (int32_t j = 0; j < list.count(); ++j) {
            tcontour *b = list.at<tcontour>(j);
            // The relation has a direction: a must lie inside b. Both orders of a pair are tried,
            // as i and j each run over the whole list.
            if (a == b || !contourinside(*a, *b))
                continue;
            if (!a->cutlist)
                a->cutlist = new tcutlist();
            auto *ref = new tcutref(a->name, b->name);
            // A negative result means the list did not take the reference, which then still
            // belongs to this code. The entry in cutouts is made either way.
            if (a->cutlist->insert(ref) < 0)
                delete ref;
            b->cutouts.push_back(a);
        }
    }
}

TEST_F(ShpImportTest, CutOutsFoundThroughTheBoxesAreThoseOfEveryOrderedPair)
{
    KV_NEEDS_TOOL("ogr2ogr");
    // Nested, side by side, overlapping and repeated squares of two districts.
    std::mt19937 random(7);
    std::vector<std::string> features;
    for (int i = 0; i < 120; ++i) {
        // Sides from 5 to 124 m with corners spread over 400 m, so that small squares often fall
        // inside large ones.
        const double side = 5 + double(random() % 120);
        const double x = x0 + double(random() % 400), y = y0 + double(random() % 400);
        // Each third square goes to 54321. Squares of the two districts overlap on the ground, but
        // the lists are compared district by district.
        const std::string ekatte = i % 3 ? "12345" : "54321";
        const std::string id = ekatte + ".7." + std::to_string(100 + i);
        features.push_back(feature(layout1(id, 1, 1, 1, "1", "1", ""), polygon(x, y, side)));
        // Eight squares, i = 0, 17 and so on to 119, come twice, with region 8 in place of 7 so
        // that the names differ. Equal squares test the edge case of a contour inside its double.
        if (i % 17 == 0) // the same square once more
            features.push_back(
                feature(layout1(ekatte + ".8." + std::to_string(100 + i), 1, 1, 1, "1", "1", ""),
                        polygon(x, y, side)));
    }
    ASSERT_TRUE(makeshapefile(dir, "nested", features));
    auto f = newfile(9);
    ASSERT_TRUE(importshp(*f, path("nested.shp"), nullptr, project));
    ASSERT_EQ(f->zemls().size(), 2u);
    size_t cut = 0;
    for (const auto &zeml : f->zemls()) {
        tcadcontourlist &list = zeml->layer(1).contours();
        // Taken before pairwisecutouts, which wipes the result of the import from the same
        // contours.
        const tcutstate swept = cutstate(list);
        pairwisecutouts(list);
        const tcutstate pairwise = cutstate(list);
        EXPECT_EQ(swept, pairwise) << zeml->ekatte();
        for (const auto &[targets, inside] : pairwise)
            cut += targets.size();
    }
    // The fixture does nest squares, so the comparison means something.
    EXPECT_GT(cut, 20u);
}

TEST_F(ShpImportTest, AShapefileOfPolygonsWithoutItsFieldsOrWithAnUnknownSystemIsRefusedWhole)
{
    KV_NEEDS_TOOL("ogr2ogr");
    const std::string square = polygon(x0, y0, 100);
    // The first layout with VS left out. Its district field is there, so the message must name VS
    // and not the fields of the second layout.
    const std::string withoutvs = R"("ZЕКАТТЕ":"12345","KADIDENT":"12345.1.2","VTN":1,"VTZ":1,)"
                                  R"("NTPN":"1","NTPZ":"1","MESTNOST":"")";
    struct {
        // One reason for refusal per case. Without the .dbf there are no fields at all, so the
        // second layout is tried and its whole list is reported missing.
        const char *name;
        std::string properties;
        const char *options;
        bool dropdbf;
        const char *said; // UTF-8
    } cases[] = {
        {"geographic", layout1("12345.1.2", 1, 1, 1, "1", "1", ""), "-lco ENCODING=CP1251 -a_srs EPSG:4326",
         false, "Координатната система на шейпа не е позната"},
        {"novs", withoutvs, "-lco ENCODING=CP1251", false, "липсват полетата VS:"},
        {"nodbf", layout1("12345.1.2", 1, 1, 1, "1", "1", ""), "-lco ENCODING=CP1251", true,
         "липсват полетата IDENT, VIDT, VIDTOLD, VIDS, NTP, NTPOLD, MESTNOST:"},
    };
    for (const auto &c : cases) {
        // Drops the messages of the case before, so that exactly one is expected here.
        asker.clear();
        ASSERT_TRUE(makeshapefile(dir, c.name, {feature(c.properties, square)}, c.options)) << c.name;
        if (c.dropdbf)
            fs::remove(dir / (std::string(c.name) + ".dbf"));
        auto f = newfile(9);
        EXPECT_FALSE(importshp(*f, path(std::string(c.name) + ".shp"), nullptr, project)) << c.name;
        ASSERT_EQ(messages().size(), 1u) << c.name;
        EXPECT_NE(messages()[0].find(cp1251::fromutf8(c.said)), std::string::npos) << c.name;
        // Nothing of the shapefile reached the file.
        EXPECT_TRUE(f->zemls().empty()) << c.name;
        // Still the starting value: the refusal comes before the origin is chosen.
        EXPECT_EQ(f->originx, 0) << c.name;
        EXPECT_EQ(f->contourcount(), 0) << c.name;
    }
}

TEST_F(ShpImportTest, AShapeWithAPointThatCannotBeTransformedIsLeftOutAndSaid)
{
    KV_NEEDS_TOOL("ogr2ogr");
    // The second square lies at 9e15 m, far outside what the projection can turn back into
    // degrees.
    ASSERT_TRUE(
        makeshapefile(dir, "far",
                      {feature(layout1("12345.2.3", 1, 1, 1, "1", "1", ""), polygon(x0, y0, 100)),
                       feature(layout1("12345.2.4", 1, 1, 1, "1", "1", ""), polygon(9e15, 9e15, 100))},
                      "-lco ENCODING=CP1251 -a_srs EPSG:32635"));
    auto f = newfile(13);
    f->originx = 300000, f->originy = 4600000;
    // The import still succeeds; the shape is left out, counted in one message, and the log
    // far.txt is named there.
    EXPECT_TRUE(importshp(*f, path("far.shp"), nullptr, project));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("1 "), std::string::npos) << messages()[0];
    EXPECT_NE(messages()[0].find("far.txt"), std::string::npos) << messages()[0];
    const std::vector<tcontour *> list = properties(*f, "12345");
    // The far property makes no contour at all, not one with some of its points missing.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->name, makenomketext(2, 3, 0));
    // No point of the file lies at the origin.
    for (const tcontour *c : list)
        EXPECT_GT(c->bounds.Left, 1000.0f);
    // The log stands beside the shapefile and gives the reason.
    EXPECT_NE(readbytes(dir / "far.txt").find("cannot be transformed"), std::string::npos);
}

} // namespace
