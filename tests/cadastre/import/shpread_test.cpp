// The shapefile reader over files ogr2ogr makes and over raw files for the
// byte orders, shape types and damage that ogr2ogr never writes.
#include "cadastre/import/shpread.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "platform/db/dbf.h"
#include "tests/cadastre/import/shpfixture.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace shptest;

// Makes an owning string, since a string_view can be neither compared as an element of a string
// vector nor joined with + to a std::string, as the expected messages need.
std::string w(std::string_view text)
{
    return std::string(text);
}

// Keeps every shape handed to it, with the attributes of its row.
class trecorder : public tshpreader
{
  public:
    trecorder(const std::string &name, std::vector<std::string> fields, bool move = true)
        : tshpreader(name), fields_(std::move(fields))
    {
        // The flag belongs to the base class, so it cannot stand in the initializer list and is
        // set once the base is built.
        movecursor = move;
    }
    struct tgot {
        char kind = 0; // 'p' point, 'l' polyline, 'a' polygon
        int32_t record = 0;
        tshppolygon shape;
        double x = 0, y = 0, z = 0;
        std::vector<std::string> values;
    };
    std::vector<tgot> got;
    using tshpreader::fieldtext;

  protected:
    // The three add overrides share take(), which fills the row part of the entry first; each then
    // adds its own geometry.
    void addpoint(double x, double y, double z) override
    {
        tgot g = take('p');
        g.x = x, g.y = y, g.z = z;
        got.push_back(g);
    }
    void addpolyline(const tshppolygon &s) override
    {
        tgot g = take('l');
        // Copied, because the tests look at the shape after readall has returned, when the
        // referenced one may have been reused or be gone.
        g.shape = s;
        got.push_back(g);
    }
    void addpolygon(const tshppolygon &s) override
    {
        tgot g = take('a');
        g.shape = s;
        got.push_back(g);
    }

  private:
    // Must run inside an add callback: the record number and the field texts belong to the shape
    // being delivered, and by the end of readall the reader has moved on.
    tgot take(char kind)
    {
        tgot g;
        g.kind = kind;
        g.record = currentrecord();
        for (const std::string &f : fields_)
            g.values.push_back(fieldtext(f));
        return g;
    }
    std::vector<std::string> fields_;
};

// A polygon record's content with the given part starts and points.
std::string polygonrecord(const std::vector<int32_t> &parts,
                          const std::vector<std::pair<double, double>> &points,
                          std::optional<int32_t> numparts = {}, std::optional<int32_t> numpoints = {})
{
    // The layout is type (4 bytes), box (32), part count (4), point count (4), then 4 bytes for
    // each part start and 16 for each point. One part with the five points of the square gives 44
    // + 4 + 80 = 128 bytes.
    std::string s;
    putle(s, 5);
    // The box is fixed and does not follow the points, so no test should expect it to match them.
    for (double v : {0.0, 0.0, 10.0, 10.0})
        putdouble(s, v);
    // A given count replaces the true one while the data below stays as passed, which is how a
    // record comes to claim more or fewer parts than it holds.
    putle(s, numparts.value_or(int32_t(parts.size())));
    putle(s, numpoints.value_or(int32_t(points.size())));
    for (int32_t p : parts)
        putle(s, p);
    for (const auto &[x, y] : points) {
        putdouble(s, x);
        putdouble(s, y);
    }
    return s;
}

// A closed ring running clockwise, as shapefiles want outer rings; the fifth point repeats the
// first, so valid point indexes are 0 to 4.
const std::vector<std::pair<double, double>> square = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};

class ShpReadTest : public ::testing::Test
{
  protected:
    ShpReadTest() : dir(kvtest::uniquetempdir("kv_shpread")) {}
    ~ShpReadTest() override { fs::remove_all(dir); }
    std::string path(std::string_view name) const { return (dir / name).string(); }
    // Texts of the questions and messages asked so far, in order; an empty result means the reader
    // said nothing.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const auto &r : asker.asked())
            texts.push_back(r.text);
        return texts;
    }

    fs::path dir;
    // Declared before scope, which holds its address: members are destroyed in reverse order, so
    // the scope ends while the asker still exists.
    tscriptedasker asker;
    taskerscope scope{&asker};
};

TEST_F(ShpReadTest, PolygonsWithHolesAndMultipolygonsPassTheirPartsAndRows)
{
    KV_NEEDS_TOOL("ogr2ogr");
    const std::string holed =
        R"({"type":"Polygon","coordinates":[[[0,0],[100,0],[100,100],[0,100],[0,0]],[[20,20],[20,40],[40,40],[40,20],[20,20]]]})";
    const std::string multi =
        R"({"type":"MultiPolygon","coordinates":[[[[200,0],[300,0],[300,100],[200,100],[200,0]],[[220,20],[220,40],[240,40],[240,20],[220,20]]],[[[400,0],[450,0],[450,60],[400,0]]]]})";
    ASSERT_TRUE(makeshapefile(dir, "parts",
                              {feature(R"("NAME":"first")", holed), feature(R"("NAME":"second")", multi)}));
    trecorder r(path("parts.shp"), {"NAME"});
    EXPECT_EQ(r.shapetype(), shp::polygon);
    EXPECT_EQ(r.recordcount(), 2);
    EXPECT_TRUE(r.hasdbf());
    r.readall(nullptr);
    EXPECT_TRUE(messages().empty());
    ASSERT_EQ(r.got.size(), 2u);

    struct {
        int32_t record;
        std::string name;
        // One entry longer than the number of parts: the last is the point count, closing the
        // final part. The second record has rings of 5, 5 and 4 points, hence 0, 5, 10, 14 and
        // three parts.
        std::vector<int32_t> parts;
        // In the order xmin, ymin, xmax, ymax. The second box spans both polygons of the
        // multipolygon, from 200 to 450.
        double box[4];
    } expected[] = {
        {1, "first", {0, 5, 10}, {0, 0, 100, 100}},
        {2, "second", {0, 5, 10, 14}, {200, 0, 450, 100}},
    };
    for (size_t i = 0; i < 2; ++i) {
        const auto &g = r.got[i];
        const auto &e = expected[i];
        EXPECT_EQ(g.kind, 'a');
        EXPECT_EQ(g.record, e.record);
        EXPECT_EQ(g.values, std::vector<std::string>{e.name});
        EXPECT_EQ(g.shape.numparts, int32_t(e.parts.size()) - 1);
        EXPECT_EQ(g.shape.numpoints, e.parts.back());
        EXPECT_EQ(g.shape.parts, e.parts);
        // An assertion rather than an expectation, because the loops below index the points by
        // these part starts.
        ASSERT_EQ(int32_t(g.shape.points.size()), e.parts.back());
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(g.shape.box[k], e.box[k]) << i << " " << k;
        // Each part is a closed ring.
        for (size_t p = 0; p + 1 < g.shape.parts.size(); ++p) {
            const auto &a = g.shape.points[size_t(g.shape.parts[p])];
            // A part ends one before the next start; for the last part the closing entry serves as
            // that next start, so no special case is needed.
            const auto &b = g.shape.points[size_t(g.shape.parts[p + 1] - 1)];
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
        }
    }
    // The hole of the second record is the square 220..240.
    const auto &hole = r.got[1].shape.points[5];
    EXPECT_TRUE(hole.x == 220 || hole.x == 240);
    EXPECT_TRUE(hole.y == 20 || hole.y == 40);
}

TEST_F(ShpReadTest, AttributesOfEveryTypeReadAsWindows1251WhateverTheCodePage)
{
    KV_NEEDS_TOOL("ogr2ogr");
    struct {
        std::string options, cpg, namefield;
    } cases[] = {
        {"-lco ENCODING=CP1251", "CP1251", "ZЕКАТТЕ"},
        {"-lco ENCODING=UTF-8", "UTF-8", "ИМЕ"},
    };
    for (const auto &c : cases) {
        // A separate base name for each encoding keeps the second pass from meeting the files of
        // the first.
        const std::string name = c.cpg == "UTF-8" ? "utf" : "win";
        const std::string props =
            "\"" + c.namefield + R"(":"Дълбок дол","I":7,"R":12.25,"D":"2021-03-05","B":true,"S":"Ябълка")";
        ASSERT_TRUE(
            makeshapefile(dir, name, {feature(props, R"({"type":"Point","coordinates":[1,2]})")}, c.options));
        // Confirms that ogr2ogr really wrote the code page under test; otherwise both passes could
        // exercise the same one.
        EXPECT_EQ(readbytes(dir / (name + ".cpg")), c.cpg);
        // Field names are asked for in Windows-1251 in both passes, so with the UTF-8 table the
        // name has to be matched across encodings, not just the value converted.
        trecorder r(path(name + ".shp"), {cp1251::fromutf8(c.namefield), "I", "R", "D", "B", "S"});
        r.readall(nullptr);
        ASSERT_EQ(r.got.size(), 1u) << c.cpg;
        // Values come as the table stores them: the real with 15 decimals, the date without
        // hyphens, the boolean as 1. Padding is trimmed before comparing.
        const std::vector<std::string> values = {w("Дълбок дол"_w), "7", "12.250000000000000",
                                                 "20210305",        "1", w("Ябълка"_w)};
        ASSERT_EQ(r.got[0].values.size(), values.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(trimblanks(r.got[0].values[i]), values[i]) << c.cpg << " " << i;
        EXPECT_EQ(r.got[0].x, 1);
        EXPECT_EQ(r.got[0].y, 2);
    }
}

TEST_F(ShpReadTest, HeaderWordsReadInEitherByteOrder)
{
    for (bool little : {false, true}) {
        writeraw(dir / "p.shp", shp::point, {pointrecord(1, 2), pointrecord(3, 4), pointrecord(5, 6)},
                 little);
        trecorder r(path("p.shp"), {});
        EXPECT_EQ(r.header().filecode, 9994) << little;
        // The header counts 16-bit words. Each point record takes 8 bytes of header and 20 of
        // content, so three give 184 bytes, or 92 words.
        EXPECT_EQ(r.header().filelength, (100 + 3 * 28) / 2) << little;
        EXPECT_EQ(r.header().version, 1000);
        EXPECT_EQ(r.shapetype(), shp::point);
        EXPECT_EQ(r.recordcount(), 3) << little;
        // This is the box the fixture puts in the header; the largest x among the points is 5.
        EXPECT_EQ(r.header().xmax, 30);
        r.readall(nullptr);
        ASSERT_EQ(r.got.size(), 3u) << little;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(r.got[size_t(i)].record, i + 1);
            EXPECT_EQ(r.got[size_t(i)].x, 1 + 2 * i);
            EXPECT_EQ(r.got[size_t(i)].y, 2 + 2 * i);
            EXPECT_EQ(r.got[size_t(i)].z, 0);
        }
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(ShpReadTest, NullShapesAreSkippedWhileTheRowsMoveOn)
{
    {
        // The table lives in its own block so that it is closed before the reader opens the same
        // file. The width of 5 just fits "three".
        db::Table::create(dir / "n.dbf", std::vector<tdefrec>{{"N", db::FieldType::Character, 5, 0}});
        db::Table t(dir / "n.dbf");
        for (const char *v : {"one", "two", "three"}) {
            t.append();
            t.setstring(0, v);
            t.post();
        }
    }
    std::string null;
    // A null shape is the type word 0 and nothing more.
    putle(null, 0);
    writeraw(dir / "n.shp", shp::point, {pointrecord(1, 1), null, pointrecord(3, 3)});
    trecorder r(path("n.shp"), {"N"});
    r.readall(nullptr);
    ASSERT_EQ(r.got.size(), 2u);
    EXPECT_EQ(r.got[0].values[0], "one");
    // The second shape delivered must carry row three: a skipped record still uses up its row, or
    // the attributes would slide onto the wrong shapes.
    EXPECT_EQ(r.got[1].values[0], "three");
    EXPECT_EQ(r.got[1].record, 3);
}

TEST_F(ShpReadTest, ShapeTypesItCannotAddStopTheReadingWithOneMessage)
{
    for (int32_t type : {shp::multipoint, shp::polylinez, shp::polygonz, shp::pointm, shp::multipatch}) {
        asker.clear();
        std::string content;
        putle(content, type);
        content += std::string(60, '\0');
        // Two records of the same type, so that a reader which went on after the first would give
        // a second message and fail the comparison.
        writeraw(dir / "t.shp", type, {content, content});
        trecorder r(path("t.shp"), {});
        r.readall(nullptr);
        EXPECT_TRUE(r.got.empty()) << type;
        EXPECT_EQ(messages(), std::vector<std::string>{w("Този тип шейп не може да бъде добавен."_w)})
            << type;
    }
}

TEST_F(ShpReadTest, PointsWithZPassTheirHeight)
{
    std::string content;
    putle(content, shp::pointz);
    // The order is x, y, z and then the measure, which is left at zero.
    for (double v : {1.5, 2.5, 7.25, 0.0})
        putdouble(content, v);
    writeraw(dir / "z.shp", shp::pointz, {content});
    trecorder r(path("z.shp"), {});
    r.readall(nullptr);
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0].z, 7.25);
}

TEST_F(ShpReadTest, TheProjectionTextNamesTheSystem)
{
    // The projection and the zone both count: Transverse Mercator with 35 gives 9 and with 34
    // gives 8, Lambert conformal conic gives 13. The GEOGCS line mentions 35N but has no
    // projection, so it gives 0.
    struct {
        std::string line;
        int32_t system;
    } lines[] = {
        {R"(PROJCS["WGS_1984_UTM_Zone_35N",PROJECTION["Transverse_Mercator"]])", 9},
        {R"(PROJCS["WGS_1984_UTM_Zone_34N",PROJECTION["Transverse_Mercator"]])", 8},
        {R"(PROJCS["BGS_2005_UTM_35",PROJECTION["Transverse_Mercator"]])", 9},
        {R"(PROJCS["Zone_34",PROJECTION["Transverse_Mercator"]])", 8},
        {R"(PROJCS["BGS2005_CCS2005",PROJECTION["Lambert_Conformal_Conic"]])", 13},
        {R"(PROJCS["Other",PROJECTION["Mercator"]])", 0},
        {R"(GEOGCS["GCS_WGS_1984_UTM_35N"])", 0},
        {"", 0},
    };
    for (const auto &c : lines)
        EXPECT_EQ(tshpreader::prjsystem(c.line), c.system) << c.line;

    // Only the first line counts; no .prj at all leaves the system undecided.
    writeraw(dir / "s.shp", shp::point, {pointrecord(1, 1)});
    EXPECT_EQ(trecorder(path("s.shp"), {}).csystem(), -1);
    // The second line would give 13 if it were read, so the 0 below shows that it is not. It also
    // tells an unrecognised text (0) from an absent file (-1).
    writebytes(dir / "s.prj", "GEOGCS[\"x\"]\nPROJECTION[\"Lambert_Conformal_Conic\"]\n");
    EXPECT_EQ(trecorder(path("s.shp"), {}).csystem(), 0);

    // Skips late on purpose, so that the checks above run even where the tool is absent.
    if (!hastool("ogr2ogr"))
        GTEST_SKIP() << "ogr2ogr is not installed (gdal-bin)";
    struct {
        std::string srs;
        int32_t system;
    } written[] = {{"EPSG:32635", 9}, {"EPSG:32634", 8}, {"EPSG:7801", 13}, {"EPSG:4326", 0}};
    for (const auto &c : written) {
        ASSERT_TRUE(makeshapefile(
            dir, "srs", {feature(R"("A":1)", R"({"type":"Point","coordinates":[1,2]})")}, "-a_srs " + c.srs));
        EXPECT_EQ(trecorder(path("srs.shp"), {}).csystem(), c.system) << c.srs;
        // Each pass reuses the name srs, so the old set is removed and ogr2ogr creates it afresh.
        for (const char *ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
            fs::remove(dir / (std::string("srs") + ext));
    }
}

TEST_F(ShpReadTest, ADamagedFileIsSaidAndKeepsWhatWasRead)
{
    const std::string good = polygonrecord({0}, square);
    struct tdamage {
        std::string what;
        std::string second; // content of the second of three records; empty: a good one
        // A record of the square takes 8 + 128 = 136 bytes. Cutting 30 + 128 + 8 removes the whole
        // third record and the last 30 bytes of the second; cutting 128 + 4 leaves half of the
        // third record's header, so two shapes survive.
        size_t cutshp = 0;  // bytes cut off the end of the .shp
        // Index entries take 8 bytes, so cutting 12 from three of them leaves one whole entry and
        // half of the next.
        size_t cutshx = 0;
        size_t expected = 1; // shapes read before the damage
    };
    // The huge counts also probe overflow: 0x40000000 parts of 4 bytes make 2^32, which wraps to 0
    // in 32-bit arithmetic and would pass a naive size check. A start of 6 lies beyond the five
    // points, and 24 bytes fall short of the 44 that the fixed part needs.
    const tdamage cases[] = {
        {"shp cut inside the second record", "", 30 + good.size() + 8, 0},
        {"shp cut inside the third record header", "", good.size() + 4, 0, 2},
        {"shx shorter than its count", "", 0, 12, 1},
        {"huge point count", polygonrecord({0}, square, 1, 0x7FFFFFFF)},
        {"negative part count", polygonrecord({0}, square, -1)},
        {"huge part count", polygonrecord({0}, square, 0x40000000)},
        {"part start past the points", polygonrecord({0, 6}, square)},
        {"part starts going back", polygonrecord({3, 1}, square)},
        {"first part start negative", polygonrecord({-1}, square)},
        {"record shorter than its fixed part", std::string("\5\0\0\0", 4) + std::string(20, '\0')},
        {"record of no bytes", std::string()},
    };
    for (const tdamage &c : cases) {
        asker.clear();
        // An empty second normally stands for a good record, so the case that truly wants no bytes
        // is picked out by its label. Changing that text in one place alone would turn the case
        // into three good records.
        std::string second = c.second.empty() && c.what != "record of no bytes" ? good : c.second;
        // Both files are written anew on each pass, so a cut made for one case does not reach the
        // next.
        writeraw(dir / "d.shp", shp::polygon, {good, second, good});
        if (c.cutshp)
            writebytes(dir / "d.shp",
                       readbytes(dir / "d.shp").substr(0, readbytes(dir / "d.shp").size() - c.cutshp));
        if (c.cutshx)
            writebytes(dir / "d.shx",
                       readbytes(dir / "d.shx").substr(0, readbytes(dir / "d.shx").size() - c.cutshx));
        trecorder r(path("d.shp"), {});
        r.readall(nullptr);
        EXPECT_EQ(r.got.size(), c.expected) << c.what;
        // Exactly one message is expected, and it names the .shp even when the .shx is the file
        // that was cut.
        EXPECT_EQ(messages(), std::vector<std::string>{w("Файла "_w) + path("d.shp") + w(" е повреден."_w)})
            << c.what;
    }
}

TEST_F(ShpReadTest, TheReportListsHeadersAndRecords)
{
    // Two parts and three points make 44 + 8 + 48 = 100 bytes of content, the length the report
    // must show.
    writeraw(dir / "r.shp", shp::polygon, {polygonrecord({0, 2}, {{1, 2}, {3, 4}, {5, 6}})});
    {
        // The reader is destroyed at the end of this block, before the report is read back, so
        // nothing can remain unwritten in it.
        trecorder r(path("r.shp"), {});
        r.readall(nullptr);
    }
    const std::string text = readbytes(dir / "r.txt");
    // Lengths are reported in bytes, not in the words the files store: 100 of file header, 8 of
    // record header and 100 of content make 208.
    const std::string header =
        "FileCode=9994\r\nUnused1=0\r\nUnused2=0\r\nUnused3=0\r\nUnused4=0\r\nUnused5=0\r\n"
        "FileLen=" +
        std::to_string(208) +
        "\r\nVersion=1000\r\nShapeType=5\r\n"
        "MBR=   1.00000000   2.00000000  30.00000000  40.00000000\r\n";
    // The index holds one entry, so its length is 100 + 8 = 108.
    const std::string index =
        "FileCode=9994\r\nUnused1=0\r\nUnused2=0\r\nUnused3=0\r\nUnused4=0\r\nUnused5=0\r\n"
        "FileLen=108\r\nVersion=1000\r\nShapeType=5\r\n"
        "MBR=   1.00000000   2.00000000  30.00000000  40.00000000\r\n";
    // Part starts are printed counting from 0 but points are numbered from 1, so the start 2
    // refers to the point listed as 3.
    const std::string record = "shx recstart=  100 shx reclen=  100 recno=    1 reclen=  100 ShpType=5\r\n"
                               "NumParts=2\r\nNumPoints=3\r\n    0    2\r\n"
                               "    1 1.00000000 2.00000000\r\n    2 3.00000000 4.00000000\r\n"
                               "    3 5.00000000 6.00000000\r\n";
    // The index header comes first, then the main header, then the records; the whole text is
    // compared, so spacing and line ends count too.
    EXPECT_EQ(text, index + header + record);
}

} // namespace
