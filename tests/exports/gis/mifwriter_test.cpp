// The MIF/MID pair read back by GDAL's ogrinfo: little maps built on the spot
// (a triangle, a square with a cut-out, a strip, a selection) against the
// coordinates they were built from and, in geographic form, against cs2cs;
// a generated project's rows against its tables read by a plain dBase reader
// and the nomenclature files; failures that leave an earlier pair as it was.
#include "exports/mifwriter.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/pointstore.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/support/cs2cs.h"
#include "tests/support/dbfplain.h"
#include "tests/support/reportproject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using cp1251::toutf8;

// GTEST_SKIP returns from the enclosing function, so the macro belongs directly in a test body.
// The semicolon after its use ends the message.
#define KV_NEEDS(tool)                                                                                       \
    if (!fs::exists(std::string("/usr/bin/") + tool))                                                        \
    GTEST_SKIP() << tool << " is not installed (gdal-bin, proj-bin)"

// Binary mode keeps CR LF as stored, which the line checks depend on. A file that cannot be opened
// reads as an empty string.
std::string bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Splits at CR LF and drops the separators. Text after the last CR LF is reported as a failure and
// not returned, so the final line must be terminated too. An empty text gives no lines.
std::vector<std::string> crlflines(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a line without CR LF at " << at;
        if (end == std::string::npos)
            break;
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// The fields of a row as written, quotes kept; no test value holds ";".
std::vector<std::string> midfields(const std::string &row)
{
    std::vector<std::string> out;
    std::stringstream in(row);
    std::string field;
    while (std::getline(in, field, ';'))
        out.push_back(field);
    return out;
}

// Characters of a UTF-8 text.
size_t characters(const std::string &text)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). A Cyrillic letter takes
    // two bytes in UTF-8 but counts once, as it does in the single-byte text of the MIF file.
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

using tring = std::vector<std::pair<double, double>>;

// What ogrinfo read: the columns with their types and widths, and per
// feature its values and its polygon's rings.
struct tfeature {
    std::map<std::string, std::string> values;
    // The outer ring comes first and the holes follow; each ring ends with its first point
    // repeated.
    std::vector<tring> rings;
};
struct tlayer {
    std::vector<std::pair<std::string, std::string>> columns; // name, "String (13.0)"
    std::vector<tfeature> features;
    // The lines of the system's WKT joined without separators, good for searching but not for
    // comparing layout.
    std::string srs;
    bool opened = false;
};

// Parses the text of a single polygon. For "POLYGON ((0 0,1 0,1 1,0 0),(...))" it finds the double
// parenthesis, steps onto the inner one, and reads up to each closing parenthesis. Text without a
// double parenthesis gives no rings.
std::vector<tring> parserings(const std::string &wkt)
{
    std::vector<tring> rings;
    size_t at = wkt.find("((");
    if (at == std::string::npos)
        return rings;
    ++at;
    while (at < wkt.size() && wkt[at] == '(') {
        const size_t end = wkt.find(')', at);
        tring ring;
        std::stringstream in(wkt.substr(at + 1, end - at - 1));
        std::string pair;
        while (std::getline(in, pair, ',')) {
            double x = 0, y = 0;
            std::sscanf(pair.c_str(), "%lf %lf", &x, &y);
            ring.emplace_back(x, y);
        }
        rings.push_back(ring);
        at = end + 1;
        // A comma here means another ring follows. After the last ring the position is on the
        // polygon's closing parenthesis, which ends the loop.
        if (at < wkt.size() && wkt[at] == ',')
            ++at;
    }
    return rings;
}

// Reads the listing in three stages: the coordinate system between its heading and the "Data axis"
// line, the column descriptions before the first feature, then values and polygons of the latest
// feature. A missing or unreadable file leaves opened false instead of throwing.
tlayer ogrread(const fs::path &mif)
{
    tlayer layer;
    const std::string out = reporttest::runcommand("ogrinfo -ro -al '" + mif.string() + "' 2>&1");
    layer.opened = out.find("successful") != std::string::npos;
    std::stringstream in(out);
    std::string text;
    bool infeatures = false, insrs = false;
    while (std::getline(in, text)) {
        if (text.rfind("OGRFeature(", 0) == 0) {
            layer.features.emplace_back();
            infeatures = true;
            continue;
        }
        if (text.rfind("Layer SRS WKT:", 0) == 0) {
            insrs = true;
            continue;
        }
        if (text.rfind("Data axis", 0) == 0) {
            insrs = false;
            continue;
        }
        if (insrs) {
            // The multi-line WKT keeps this state on until the "Data axis" line. "(unknown)" has
            // to end it at once, otherwise the column lines that follow would be taken for part of
            // the system.
            layer.srs += text;
            // A layer without a system has this line alone.
            insrs = text != "(unknown)";
            continue;
        }
        // A column line looks like "NOMER: String (13.0)" and is split at the colon. Requiring no
        // indent, a parenthesis and the word String keeps other header lines out.
        if (!infeatures) {
            const size_t colon = text.find(": ");
            if (colon != std::string::npos && text.find(" (") != std::string::npos && text[0] != ' ' &&
                text.find("String") != std::string::npos)
                layer.columns.emplace_back(text.substr(0, colon), text.substr(colon + 2));
            continue;
        }
        // The separator is 12 characters and the indent 2. In "  NOMER (String) = 3/а" it is found
        // at 7, so the name is the 5 characters from 2 and the value starts at 19, leading blanks
        // included.
        const size_t eq = text.find(" (String) = ");
        if (eq != std::string::npos && text.rfind("  ", 0) == 0)
            layer.features.back().values[text.substr(2, eq - 2)] = text.substr(eq + 12);
        else if (text.rfind("  POLYGON", 0) == 0)
            layer.features.back().rings = parserings(text);
    }
    return layer;
}

// Sums the sides between neighbouring points. The ring must repeat its first point at the end, or
// its last side is missing from the length.
double ringlength(const tring &ring)
{
    double l = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i)
        l += std::hypot(ring[i + 1].first - ring[i].first, ring[i + 1].second - ring[i].second);
    return l;
}

// Shoelace formula over a closed ring. The absolute value makes the result independent of the
// ring's direction, so a hole gives a positive area that the caller has to subtract.
double ringarea(const tring &ring)
{
    double a = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i)
        a += ring[i].first * ring[i + 1].second - ring[i + 1].first * ring[i].second;
    return std::fabs(a) / 2;
}

struct tpoint {
    double x, y;
};

// A little map in UTM zone 35 coordinates: the origin far from zero, the
// points relative to it, as map files keep them.
class tlittlemap
{
  public:
    static constexpr double ox = 400000, oy = 4700000;

    tlittlemap()
    {
        // The engine is started before the map is touched.
        reporttest::startengineonce();
        map.originx = ox;
        map.originy = oy;
        map.csystem = 9; // UTM zone 35 on WGS84
        // Together with the origin these extents give the Bounds line expected in the header:
        // 400000 + 2000 = 402000 and 4700000 + 3000 = 4703000.
        map.extents.init(0, 0, 2000, 3000);
    }
    // Adds a contour from points relative to the origin and returns it, so a test can attach
    // cut-outs or set the strip mark. The points are narrowed to float, and the sub-compartment
    // name is converted from Windows-1251 by wintomik.
    tcontour *outline(std::string_view otdel, std::string_view pod, const std::vector<tpoint> &points)
    {
        std::vector<tfloatpoint> pts;
        for (const tpoint &p : points)
            pts.push_back({float(p.x), float(p.y)});
        return maptest::addoutline(map, maptest::otdel(map, otdel), wintomik(pod), pts);
    }

    tafile map;
};

// The fractions are halves, quarters and eighths, which a float holds exactly, so the expected
// text can be compared to ten decimals.
const std::vector<tpoint> triangle = {{1234.5, 2345.25}, {1334.75, 2345.25}, {1284.125, 2445.5}};
const std::vector<tpoint> square = {{100, 100}, {200, 100}, {200, 200}, {100, 200}};
const std::vector<tpoint> hole = {{140, 140}, {160, 140}, {160, 160}, {140, 160}};

class MifWriter : public testing::Test
{
  protected:
    // The three shapes: the triangle "а" of compartment 3, the square "б"
    // with the cut-out "в" of compartment 5, and a strip "г" of 5.
    void build(tlittlemap &m)
    {
        m.outline("3", "а"_w, triangle);
        tcontour *outer = m.outline("5", "б"_w, square);
        tcontour *inner = m.outline("5", "в"_w, hole);
        // The inner contour becomes a hole of the square but stays a contour of the map, so its
        // outline is expected twice: as the second ring of "5/б" and as the region of "5/в".
        outer->cutouts.push_back(inner);
        // The strip must get neither a region nor a row, which is why four contours lead to three
        // written ones.
        m.outline("5", "г"_w, {{500, 500}, {600, 500}, {600, 510}})->strip = 1;
    }
    // The name carries no extension; the writer makes a .mif and a .mid from it. A caller that
    // needs written() or error() afterwards passes its own writer in keep, otherwise a local one
    // serves and is dropped.
    bool write(tafile &map, const std::string &name, bool geographic, bool all, tmifwriter *keep = nullptr)
    {
        tmifwriter own;
        tmifwriter &w = keep ? *keep : own;
        w.initpod(enginepath(dir.path() / name), &map, geographic, all);
        return w.Export();
    }

    kvtest::ttempdir dir{"kvmif"};
};

TEST(MifColours, ComponentsAreTakenModuloAndLightenedTowardsWhite)
{
    struct tcase {
        int32_t r, g, b, expected;
    } cases[] = {{0, 0, 0, 0}, {255, 255, 179, 16777139}, {256, 257, -1, 1 * 256 + 255}, {1, 2, 3, 66051}};
    // The colour is red * 65536 + green * 256 + blue, each part modulo 256. So 256, 257, -1 become
    // 0, 1, 255 and give 511, while 255, 255, 179 gives 16711680 + 65280 + 179 = 16777139.
    for (const tcase &c : cases)
        EXPECT_EQ(mifcolor(c.r, c.g, c.b), c.expected) << c.r << " " << c.g << " " << c.b;
    // Yellow at 30 per cent: blue 255 - 255 * 0.3 = 178.5 goes up to 179.
    EXPECT_EQ(lightencolor(rgbcolor(255, 255, 0), 30), mifcolor(255, 255, 179));
    // The ends of the scale: 100 per cent keeps the colour and 0 per cent gives white.
    EXPECT_EQ(lightencolor(rgbcolor(0, 128, 255), 100), mifcolor(0, 128, 255));
    EXPECT_EQ(lightencolor(rgbcolor(0, 128, 255), 0), mifcolor(255, 255, 255));
}

TEST_F(MifWriter, TheFilesHoldTheHeaderRegionsAndRowsAsMapInfoLaysThemOut)
{
    tlittlemap m;
    build(m);
    tmifwriter w;
    ASSERT_TRUE(write(m.map, "lespod", false, true, &w)) << w.error();
    EXPECT_EQ(w.written(), 3);
    const std::vector<std::string> mif = crlflines(bytes(dir.path() / "lespod.mif"));
    const std::vector<std::string> head = {"Version 300",
                                           "Charset \"WindowsCyrillic\"",
                                           "Delimiter \";\"",
                                           "Index 1",
                                           "COORDSYS Nonearth",
                                           "Units \"m\"",
                                           "Bounds (400000.00,4700000.00) (402000.00,4703000.00) ",
                                           "COLUMNS 19",
                                           " NOMER CHAR(13)",
                                           " OTDEL CHAR(5)",
                                           " POD CHAR(8)"};
    // The head list names 3 of the 19 columns, so 16 more column lines follow before DATA. The
    // size must be known before these positions are indexed.
    ASSERT_GT(mif.size(), head.size() + 16);
    for (size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(mif[i], head[i]) << i;
    EXPECT_EQ(mif[head.size() + 16], "DATA");
    // The triangle: three points and the first again, then pen and brush.
    const size_t t = head.size() + 17;
    // Each coordinate is the origin plus the map's point, as 400000 + 1234.5 = 401234.5. The count
    // of 4 includes the closing point, and REGION 2 starts directly after the brush line.
    const std::vector<std::string> region = {"REGION 1",
                                             "4",
                                             " 401234.5000000000 4702345.2500000000",
                                             " 401334.7500000000 4702345.2500000000",
                                             " 401284.1250000000 4702445.5000000000",
                                             " 401234.5000000000 4702345.2500000000",
                                             "Pen   (1,0,0)",
                                             "Brush (2,16777139)",
                                             "REGION 2",
                                             "5"};
    for (size_t i = 0; i < region.size(); ++i)
        EXPECT_EQ(mif[t + i], region[i]) << i;

    // Rows of defaults (the map has no tables), quoted, the names in
    // Windows-1251, the keys in their normal forms.
    const std::vector<std::string> mid = crlflines(bytes(dir.path() / "lespod.mid"));
    // One row for each region, in the same order; rows and regions correspond only by position.
    ASSERT_EQ(mid.size(), 3u);
    const struct {
        size_t row;
        std::vector<std::string> fields; // the first six
    } rows[] = {
        {0, {"3/а"_w.data(), "    3", "       а"_w.data(), "0", "0", "  0,000"}},
        {1, {"5/б"_w.data(), "    5", "       б"_w.data(), "0", "0", "  0,000"}},
        {2, {"5/в"_w.data(), "    5", "       в"_w.data(), "0", "0", "  0,000"}},
    };
    // The compartment is padded on the left to 5 characters and the sub-compartment to 8, while
    // the joined name in the first field has no padding. The sixth field is 7 wide with three
    // decimals and a comma.
    for (const auto &r : rows) {
        const std::vector<std::string> fields = midfields(mid[r.row]);
        ASSERT_EQ(fields.size(), 19u) << toutf8(mid[r.row]);
        for (size_t i = 0; i < r.fields.size(); ++i)
            EXPECT_EQ(fields[i], "\"" + r.fields[i] + "\"") << r.row << " " << i;
        // Field 15 is the NAKLON column, a whole number written without padding.
        EXPECT_EQ(fields[15], "\"0\"");
    }
}

TEST_F(MifWriter, OgrinfoReadsTheRingsHolesAndCyrillicNames)
{
    KV_NEEDS("ogrinfo");
    tlittlemap m;
    build(m);
    ASSERT_TRUE(write(m.map, "lespod", false, true));
    const tlayer layer = ogrread(dir.path() / "lespod.mif");
    ASSERT_TRUE(layer.opened);
    EXPECT_NE(layer.srs.find("Nonearth"), std::string::npos) << layer.srs;
    ASSERT_EQ(layer.columns.size(), 19u);
    EXPECT_EQ(layer.columns[0], (std::pair<std::string, std::string>{"NOMER", "String (13.0)"}));
    EXPECT_EQ(layer.columns[15], (std::pair<std::string, std::string>{"NAKLON", "String (2.0)"}));
    ASSERT_EQ(layer.features.size(), 3u);

    struct tcase {
        std::string nomer;
        std::vector<std::vector<tpoint>> rings;
    } cases[] = {{"3/а", {triangle}}, {"5/б", {square, hole}}, {"5/в", {hole}}};
    // The features are expected in the order the contours were added, and the square's hole as a
    // second ring after its outline.
    for (size_t f = 0; f < std::size(cases); ++f) {
        const tcase &c = cases[f];
        const tfeature &got = layer.features[f];
        EXPECT_EQ(got.values.at("NOMER"), c.nomer);
        // The POD column keeps its padding when read back: seven blanks and one letter make the
        // eight characters.
        EXPECT_EQ(got.values.at("POD"), std::string(7, ' ') + c.nomer.substr(c.nomer.find('/') + 1));
        ASSERT_EQ(got.rings.size(), c.rings.size()) << c.nomer;
        for (size_t r = 0; r < c.rings.size(); ++r) {
            const std::vector<tpoint> &want = c.rings[r];
            ASSERT_EQ(got.rings[r].size(), want.size() + 1) << c.nomer << " ring " << r;
            for (size_t i = 0; i <= want.size(); ++i) {
                // The modulo brings the extra last index back to the first point: for the
                // triangle, i = 3 compares with point 0.
                const tpoint &p = want[i % want.size()];
                EXPECT_NEAR(got.rings[r][i].first, p.x + tlittlemap::ox, 0.001) << c.nomer << " " << i;
                EXPECT_NEAR(got.rings[r][i].second, p.y + tlittlemap::oy, 0.001) << c.nomer << " " << i;
            }
        }
    }
}

TEST_F(MifWriter, GeographicPointsAreLongitudeFirstAsCs2csComputesThem)
{
    KV_NEEDS("ogrinfo");
    KV_NEEDS("cs2cs");
    tlittlemap m;
    build(m);
    ASSERT_TRUE(write(m.map, "geo", true, true));
    const std::string text = bytes(dir.path() / "geo.mif");
    // A geographic file states no system, units or bounds, unlike the plain one, whose header has
    // all three.
    for (const char *absent : {"COORDSYS", "Units", "Bounds"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;

    std::vector<kvtest::tcs2cspair> in;
    // Only the triangle is converted, so the coordinates of the first feature alone are compared;
    // the square is checked just for keeping its hole.
    for (const tpoint &p : triangle)
        in.push_back({p.x + tlittlemap::ox, p.y + tlittlemap::oy});
    const std::vector<kvtest::tcs2cspair> expected = kvtest::cs2cs(
        "+proj=utm +zone=35 +datum=WGS84 +units=m +no_defs +type=crs +to +proj=longlat +datum=WGS84 +no_defs "
        "+type=crs",
        in);
    ASSERT_EQ(expected.size(), in.size());
    const tlayer layer = ogrread(dir.path() / "geo.mif");
    ASSERT_EQ(layer.features.size(), 3u);
    const tring &ring = layer.features[0].rings.at(0);
    ASSERT_EQ(ring.size(), 4u);
    for (size_t i = 0; i < ring.size(); ++i) {
        // The ring has four points and the conversion three results, so the closing point is
        // compared with the first again.
        const kvtest::tcs2cspair &e = expected[i % 3];
        const double lat = e.b * M_PI / 180;
        // Degree differences are turned into metres, longitude shortened by the cosine of the
        // latitude, so the tolerance is one millimetre on the ground in both directions.
        EXPECT_NEAR((ring[i].first - e.a) * 111320 * std::cos(lat), 0, 0.001) << i;
        EXPECT_NEAR((ring[i].second - e.b) * 110574, 0, 0.001) << i;
    }
    EXPECT_EQ(layer.features[1].rings.size(), 2u);
}

TEST_F(MifWriter, OnlyTheSelectedContoursWhenAllIsOff)
{
    tlittlemap m;
    build(m);
    tcontour *chosen = nullptr;
    // The contour is looked up by its names, since build keeps no pointers; the sub-compartment
    // name must be in the same encoding as outline stored it.
    ASSERT_TRUE(m.map.findpodotdeltrim("5", wintomik("в"_w), chosen));
    chosen->Select();
    tmifwriter w;
    ASSERT_TRUE(write(m.map, "sel", false, false, &w)) << w.error();
    EXPECT_EQ(w.written(), 1);
    const std::vector<std::string> mid = crlflines(bytes(dir.path() / "sel.mid"));
    ASSERT_EQ(mid.size(), 1u);
    // rfind with position 0 matches only at the start of the row. The closing quote is included so
    // that a longer name beginning the same way would not pass.
    EXPECT_EQ(mid[0].rfind("\"5/"_w.data() + std::string("в\""_w), 0), 0u) << toutf8(mid[0]);
    const std::string text = bytes(dir.path() / "sel.mif");
    EXPECT_NE(text.find("REGION 1\r\n5\r\n"), std::string::npos);
    // The second search starts one character after the first hit, so finding nothing proves there
    // is a single region. Its count of 5 is the four corners and the closing point, with no hole.
    EXPECT_EQ(text.find("REGION", text.find("REGION") + 1), std::string::npos);
}

TEST_F(MifWriter, AColumnGrowsToHoldItsLongestValue)
{
    KV_NEEDS("ogrinfo");
    tlittlemap m;
    // The joined name has 5 + 1 + 8 = 14 characters, one more than the 13 of the column. The two
    // separate names just fit their widths, so those columns must stay at 5 and 8.
    m.outline("12345", "абвгдежз"_w, triangle);
    ASSERT_TRUE(write(m.map, "long", false, true));
    const std::string text = bytes(dir.path() / "long.mif");
    EXPECT_NE(text.find("\r\n NOMER CHAR(14)\r\n OTDEL CHAR(5)\r\n POD CHAR(8)\r\n"), std::string::npos);
    const tlayer layer = ogrread(dir.path() / "long.mif");
    ASSERT_EQ(layer.features.size(), 1u);
    EXPECT_EQ(layer.features[0].values.at("NOMER"), "12345/абвгдежз");
}

TEST_F(MifWriter, AnEmptyMapGivesTheHeaderAloneAndAnEmptyRowFile)
{
    tlittlemap m;
    ASSERT_TRUE(write(m.map, "empty", false, true));
    const std::vector<std::string> mif = crlflines(bytes(dir.path() / "empty.mif"));
    ASSERT_FALSE(mif.empty());
    EXPECT_EQ(mif.back(), "DATA");
    // Seven lines before the columns, the COLUMNS line, 19 columns and DATA make 28. All of them
    // are written even with no contour, and the row file still exists with no bytes in it.
    EXPECT_EQ(mif.size(), 7u + 1 + 19 + 1);
    EXPECT_TRUE(fs::exists(dir.path() / "empty.mid"));
    EXPECT_EQ(fs::file_size(dir.path() / "empty.mid"), 0u);
}

// A failed export leaves no file of its own behind and an earlier pair as it was.
TEST_F(MifWriter, AFailureKeepsTheEarlierPairAndLeavesNothingBehind)
{
    tlittlemap m;
    build(m);
    const fs::path mif = dir.path() / "old.mif", mid = dir.path() / "old.mid";
    std::ofstream(mif) << "old mif";
    std::ofstream(mid) << "old mid";
    // The first case needs the geographic form, as only there do points have to be converted. The
    // second uses plain metres and the valid system 9, so that the absent folder alone makes it
    // fail.
    struct tcase {
        const char *what;
        std::string name;
        int32_t csystem;
        bool geographic;
    } cases[] = {
        // No transformation places the points: nothing is written as 0, 0.
        {"points outside the transformation", "old", -1, true},
        {"a folder that does not exist", "missing/old", 9, false},
    };
    for (const tcase &c : cases) {
        m.map.csystem = c.csystem;
        tmifwriter w;
        EXPECT_FALSE(write(m.map, c.name, c.geographic, true, &w)) << c.what;
        EXPECT_FALSE(w.error().empty()) << c.what;
        EXPECT_EQ(bytes(mif), "old mif") << c.what;
        EXPECT_EQ(bytes(mid), "old mid") << c.what;
        // The directory held just the earlier pair, so a count of two shows that no partly written
        // file remains, whatever its name would be.
        size_t files = 0;
        for (const auto &entry : fs::directory_iterator(dir.path()))
            files += entry.is_regular_file();
        EXPECT_EQ(files, 2u) << c.what;
    }
}

// The generated project: every row against the tables on disk.
class MifProject : public testing::Test
{
  protected:
    // One generated project serves all tests of the class; it is created before the first and
    // deleted after the last.
    static void SetUpTestSuite() { project = new reporttest::tproject(); }
    static void TearDownTestSuite()
    {
        delete project;
        project = nullptr;
    }
    static reporttest::tproject *project;
};
reporttest::tproject *MifProject::project = nullptr;

// Maps each code of a nomenclature file to its name in UTF-8. If a code occurs twice the later row
// wins, and a column that the file lacks makes at() throw.
std::map<std::string, std::string> names(const std::string &file, const std::string &key)
{
    std::map<std::string, std::string> out;
    for (const auto &row : dbfplain::read(findpath(fs::path(_dmNom()->folder()) / file)).rows)
        out[row.at(key)] = toutf8(row.at("NAME"));
    return out;
}

// Formats with up to 15 significant digits and no trailing zeros, then swaps the decimal point:
// 12.50 with a comma becomes "12,5".
std::string general(double value, char separator)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string text = buf;
    replacechar(text, '.', separator);
    return text;
}

TEST_F(MifProject, RowsCarryTheTablesValuesAndNamesAndRingsTheDrawnAreas)
{
    KV_NEEDS("ogrinfo");
    tafile &map = project->map;
    const char saved = formatsettings.decimalseparator;
    // The export runs once for each separator, into files named "prc" and "prp", and the expected
    // texts below are built with the same one.
    for (const char separator : {',', '.'}) {
        formatsettings.decimalseparator = separator;
        const fs::path base = project->scratch() / (std::string("pr") + (separator == ',' ? "c" : "p"));
        tmifwriter w;
        w.initpod(enginepath(base), &map, false, true);
        // The tables are handed over after initpod and before Export; a writer without them gives
        // rows of defaults, as the little maps show.
        w.setdata(project->data.get());
        ASSERT_TRUE(w.Export()) << w.error();
        fs::path mif = base;
        mif += ".mif";
        const tlayer layer = ogrread(mif);
        ASSERT_TRUE(layer.opened);

        const dbfplain::ttable po = dbfplain::read(project->tablefile("tpo"));
        // The map holds pointers to the rows inside po, so po must stay alive and unchanged while
        // it is used. The key has the form of NOMER: compartment, slash, sub-compartment, in
        // UTF-8.
        std::map<std::string, const std::map<std::string, std::string> *> rows;
        for (const auto &row : po.rows)
            rows[toutf8(row.at("OTDEL") + "/" + row.at("POD"))] = &row;
        // The ZEML names come from one of the project's own tables, not from the nomenclature
        // folder, so they are looked up apart from the coded columns below.
        std::map<std::string, std::string> ze;
        for (const auto &row : dbfplain::read(project->tablefile("tZE")).rows)
            ze[row.at("ZEML")] = toutf8(row.at("NAME"));
        // Each entry gives the exported column, the table field holding its code, the nomenclature
        // file and that file's key column. They usually share a name, but STOPKLAS takes its code
        // from KLAS, and STATUS is looked up under SAST.
        const struct {
            const char *column, *field, *file, *key;
        } coded[] = {{"VS", "VS", "NVS.DBF", "VS"},
                     {"VP", "VP", "NVP.DBF", "VP"},
                     {"VG", "VG", "NVG.DBF", "VG"},
                     {"VT", "VT", "NVT.DBF", "VT"},
                     {"OBLAST", "OBLAST", "NOBLAST.DBF", "OBLAST"},
                     {"IZL", "IZL", "NIZL.dbf", "IZL"},
                     {"RELEF", "RELEF", "NRELEF.DBF", "RELEF"},
                     {"STOPKLAS", "KLAS", "NKLAS.DBF", "KLAS"},
                     {"PODPOAS", "PODPOAS", "NPODPOAS.dbf", "PODPOAS"},
                     {"STROEJ", "STROEJ", "NSTROEJ.DBF", "STROEJ"},
                     {"STATUS", "STATUS", "NSAST.DBF", "SAST"}};
        std::map<std::string, std::map<std::string, std::string>> nomenclature;
        for (const auto &c : coded)
            nomenclature[c.column] = names(c.file, c.key);

        // Every contour that has a ring is there once; strips are not.
        int32_t rings = 0;
        for (int32_t i = 0; i < map.otdels().count(); ++i)
            for (const tcontour *c = map.otdels().at(i)->contours; c; c = c->next)
                rings += c->strip ? 0 : 1;
        ASSERT_EQ(int32_t(layer.features.size()), rings);

        // Area and boundary length of each sub-compartment's rings.
        std::map<std::string, std::pair<double, double>> drawn;
        // These counters, like compared below, make sure the comparisons had real material: names
        // found, holes present, areas compared. Otherwise empty lookups on both sides could pass
        // unnoticed.
        int named = 0, holes = 0;
        std::map<std::string, size_t> longest;
        for (const tfeature &f : layer.features) {
            const std::string nomer = f.values.at("NOMER");
            ASSERT_TRUE(rows.count(nomer)) << nomer;
            const auto &row = *rows.at(nomer);
            // Table values are read as text and converted here; a blank field counts as 0.
            const auto number = [&](const char *field) {
                return std::strtod(row.at(field).c_str(), nullptr);
            };
            EXPECT_EQ(f.values.at("AREA"), general(number("AREA"), separator)) << nomer;
            EXPECT_EQ(f.values.at("LAREA"), general(number("LAREA"), separator)) << nomer;
            char xa[32];
            // The field keeps a fixed width of 7 with three decimals, so zero becomes "  0.000",
            // and only then is the separator swapped.
            std::snprintf(xa, sizeof xa, "%7.3f", number("XA"));
            std::string xatext = xa;
            replacechar(xatext, '.', separator);
            EXPECT_EQ(f.values.at("XA"), xatext) << nomer;
            EXPECT_EQ(f.values.at("NAKLON"), std::to_string(int(number("NAKLON")))) << nomer;
            // A code missing from its table must be exported as an empty name; the coded columns
            // below follow the same rule.
            const auto zeml = ze.find(row.at("ZEML"));
            EXPECT_EQ(f.values.at("ZEML"), zeml == ze.end() ? std::string() : zeml->second) << nomer;
            for (const auto &c : coded) {
                const auto &table = nomenclature.at(c.column);
                const auto it = table.find(row.at(c.field));
                EXPECT_EQ(f.values.at(c.column), it == table.end() ? std::string() : it->second)
                    << nomer << " " << c.column;
                named += it != table.end() && !it->second.empty();
            }
            for (const auto &[name, type] : layer.columns)
                longest[name] = std::max(longest[name], characters(f.values.at(name)));
            // Holes are subtracted from the outline's area, but their length is added, because
            // every boundary contributes to the error. The little square with its hole would give
            // 10000 - 400 = 9600 and 400 + 80 = 480.
            double area = ringarea(f.rings.at(0)), length = 0;
            for (size_t r = 1; r < f.rings.size(); ++r)
                area -= ringarea(f.rings[r]);
            for (const tring &r : f.rings)
                length += ringlength(r);
            holes += int(f.rings.size()) - 1;
            drawn[nomer].first += area;
            drawn[nomer].second += length;
        }
        EXPECT_GT(named, 100);
        // Each column is as wide as the table says, or as its longest value.
        ASSERT_EQ(layer.columns.size(), mifpodcolumns.size());
        for (size_t i = 0; i < mifpodcolumns.size(); ++i) {
            const auto &[name, type] = layer.columns[i];
            EXPECT_EQ(name, mifpodcolumns[i].name);
            // The width in the column table is the least width; a longer value widens the column.
            // A least width of 13 and a longest value of 14 characters give "String (14.0)".
            const size_t least = size_t(std::atoi(std::string(mifpodcolumns[i].width).c_str()));
            EXPECT_EQ(type, "String (" + std::to_string(std::max(least, longest[name])) + ".0)") << name;
        }
        EXPECT_GT(holes, 0);
        // Geometry: each sub-compartment's rings enclose its drawn area, as
        // far as points within a millimetre of the map's can move it.
        int compared = 0;
        // Generates the project again with the default options to obtain the areas it was drawn
        // from. Entries that were not exported or have no drawn area are passed over.
        for (const tzemgensub &s :
             generatezem(reporttest::tproject::defaultoptions()).manifest.subcompartments) {
            const std::string key = s.otdel + "/" + toutf8(s.pod);
            if (!drawn.count(key) || s.drawnarea <= 0)
                continue;
            // Moving a boundary sideways by a millimetre changes the area by about its length
            // times 0.001, so the tolerance grows with the perimeter: 480 m of boundary allow 0.48
            // square metres.
            EXPECT_NEAR(drawn.at(key).first, s.drawnarea, 0.001 * drawn.at(key).second) << key;
            ++compared;
        }
        EXPECT_GT(compared, 30);
    }
    formatsettings.decimalseparator = saved;
}

} // namespace
