// The property KML: its lines, its validity as XML, and its geometry as
// ogrinfo reads it, compared with cs2cs.
#include "cadastre/import/propkml.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "geodesy/cstransform.h"
#include "geodesy/projection.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/contourpaint.h"
#include "mapdoc/services/cadsvc.h"
#include "tests/cadastre/import/shpfixture.h"
#include "tests/support/cs2cs.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace shptest;

// Writes the KML of one square property and checks it three ways: line by line, through outside
// tools against coordinates computed by cs2cs, and through the commands that show or save it. The
// fill function loads the corners into a tgrid, as projected metres or as geographic degrees, and
// WritePropertyKml turns the grid into a document. The fixture gives a test its own folder,
// catches messages in a scripted asker and puts back the global viewer, save dialog and temporary
// folder that the command test replaces.
class tgrid : public tpointsgrid
{
  public:
    // One unit per byte and one unit of height, so the grid needs no font.
    int32_t textwidth(std::string_view text) const override { return int32_t(text.size()); }
    int32_t textheight(std::string_view) const override { return 1; }
};

// Easting and northing of UTM zone 35.
struct tcorner {
    double e, n;
};
// A square of 100 m, counter-clockwise from the lower left and not closed; the writer has to
// repeat the first corner. Its centre, 401284.56 and 4702395.67, is the label point the tests
// pass.
const std::vector<tcorner> corners = {
    {401234.56, 4702345.67}, {401334.56, 4702345.67}, {401334.56, 4702445.67}, {401234.56, 4702445.67}};
const int32_t utm35 = 9;

// The grid the property card fills: headings, then sequence, number, X, Y.
void fill(tgrid &grid, bool geographic)
{
    // Row 0 is left for the headings, so corner n stands in row n, counted from 1.
    grid.setsize(4, int32_t(corners.size()) + 1);
    for (int32_t row = 1; row <= int32_t(corners.size()); ++row) {
        const tcorner &c = corners[size_t(row - 1)];
        grid.setcell(0, row, std::to_string(row));
        grid.setcell(1, row, std::to_string(100 + row));
        if (geographic) {
            // towgs84 takes the easting first and returns degrees, while radtodms wants radians,
            // hence the factor below. Latitude goes into the X column and longitude into the Y
            // column.
            const tgeodegrees g = towgs84(utm35, tmapxy{c.e, c.n});
            grid.setcell(2, row, radtodms(6, g.lat * M_PI / 180));
            grid.setcell(3, row, radtodms(6, g.lon * M_PI / 180));
        } else {
            char x[32], y[32];
            // X is the northing and Y the easting, the reverse of the order in tcorner.
            std::snprintf(x, sizeof x, "%.2f", c.n);
            std::snprintf(y, sizeof y, "%.2f", c.e);
            grid.setcell(2, row, x);
            grid.setcell(3, row, y);
        }
    }
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        // Splits at CR LF only. A CR LF at the very end adds no empty line: "a", CR LF, "b", CR LF
        // gives two lines.
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            out.push_back(text.substr(at));
            break;
        }
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// The numbers of the WKT text in order.
std::vector<double> numbers(const std::string &wkt)
{
    // Whatever is not a digit, a point or a minus becomes a blank, so the stream reads one number
    // after another past names, commas and brackets.
    std::vector<double> out;
    std::string cleaned = wkt;
    for (char &c : cleaned)
        if (!(std::isdigit((unsigned char)c) || c == '.' || c == '-'))
            c = ' ';
    std::istringstream in(cleaned);
    double v;
    while (in >> v)
        out.push_back(v);
    return out;
}

class PropKmlTest : public ::testing::Test
{
  protected:
    PropKmlTest() : dir(kvtest::uniquetempdir("kv_propkml")), saved(kmlshell()) {}
    ~PropKmlTest() override
    {
        // The test's lambdas refer to its local variables, so they must not stay in the global
        // shell after the test.
        kmlshell() = saved;
        nomtables().tempfolder = savedtemp;
        fs::remove_all(dir);
    }
    std::string path(std::string_view name) const { return (dir / name).string(); }

    fs::path dir;
    tscriptedasker asker;
    // Declared after asker and so destroyed before it; the scope never points to a dead asker.
    taskerscope scope{&asker};
    tkmlshell saved;
    std::string savedtemp = nomtables().tempfolder;
};

TEST_F(PropKmlTest, TheDocumentHasTheLinesOfItsLayout)
{
    tgrid grid;
    fill(grid, false);
    WritePropertyKml(path("501.123.kml"), "501.123.kml", "501.123", false, 401284.56, 4702395.67, utm35,
                     grid);
    const std::vector<std::string> got = lines(readbytes(dir / "501.123.kml"));
    const std::vector<std::string> head = {
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        R"(<kml xmlns="http://earth.google.com/kml/2.1">)",
        "<Document>",
        "  <name>501.123.kml</name>",
        "  <open>1</open>",
        R"(  <Style id="examplePolyStyle">)",
        "    <PolyStyle>",
        "      <color>ff0000cc</color>",
        "      <fill>0</fill>",
        "      <colorMode>random</colorMode>",
        "    </PolyStyle>",
        "  </Style>",
        "  <Placemark>",
        "    <name> Imot 501.123</name>",
        "    <styleUrl>#examplePolyStyle</styleUrl>",
        "    <Polygon>",
        "      <extrude>0</extrude>",
        "      <tessellate>0</tessellate>",
        "      <altitudeMode>relativeToGround</altitudeMode>",
        "      <outerBoundaryIs>",
        "        <LinearRing>",
        "          <coordinates>",
    };
    // 22 lines of head, five of coordinates and 15 after them make 42. The indexes below count
    // from the end of the head.
    ASSERT_EQ(got.size(), head.size() + 5 + 6 + 3 + 1 + 5);
    for (size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(got[i], head[i]) << i;
    EXPECT_EQ(got[head.size() + 4], got[head.size()]); // the ring closes
    EXPECT_EQ(got[head.size() + 5], "          </coordinates>");
    EXPECT_EQ(got[head.size() + 11], "    <name>501.123</name>");
    EXPECT_EQ(got.back(), "</kml>");
    // Longitude and latitude, 11 wide with 10 decimals.
    for (size_t i = head.size(); i < head.size() + 5; ++i) {
        double lon = 0, lat = 0;
        ASSERT_EQ(std::sscanf(got[i].c_str(), " %lf,%lf,1", &lon, &lat), 2) << got[i];
        // A blank, two numbers of 13 characters with a comma between them, and ",1". Two whole
        // digits, the point and ten decimals make 13, which is more than the width of 11 and so
        // leaves no padding.
        EXPECT_EQ(got[i].size(), 1 + 13 + 1 + 13 + 2) << got[i];
    }
}

TEST_F(PropKmlTest, ViewersReadTheSameGeometryAsCs2csComputes)
{
    KV_NEEDS_TOOL("xmllint");
    KV_NEEDS_TOOL("ogrinfo");
    KV_NEEDS_TOOL("cs2cs");
    std::vector<kvtest::tcs2cspair> in;
    for (const tcorner &c : corners)
        in.push_back({c.e, c.n});
    // The label point goes last and comes back as expected[4], after the four corners.
    in.push_back({401284.56, 4702395.67});
    const std::vector<kvtest::tcs2cspair> expected = kvtest::cs2cs(
        "+proj=utm +zone=35 +datum=WGS84 +units=m +no_defs +type=crs +to +proj=longlat +datum=WGS84 +no_defs "
        "+type=crs",
        in);
    ASSERT_EQ(expected.size(), in.size());

    for (bool geographic : {false, true}) {
        tgrid grid;
        fill(grid, geographic);
        const std::string file = path(geographic ? "g.kml" : "p.kml");
        // The Cyrillic name and the characters & < > have to be encoded and escaped, or the file
        // is not valid XML.
        WritePropertyKml(file, "Имот.kml"_w, "501.123 & <1>", geographic, 401284.56, 4702395.67, utm35, grid);
        // xmllint says nothing about a valid file and run returns an empty text on failure, so the
        // echo is what tells the two apart.
        EXPECT_NE(run("xmllint --noout '" + file + "' && echo ok"), "") << geographic;
        const std::string info = run("ogrinfo -ro -al -q '" + file + "'");
        const size_t polygon = info.find("POLYGON");
        const size_t point = info.find("POINT");
        ASSERT_NE(polygon, std::string::npos) << info;
        ASSERT_NE(point, std::string::npos) << info;
        // The placemark is named after the document without its ending, not after the property.
        EXPECT_NE(info.find("Imot Имот"), std::string::npos) << info;
        EXPECT_NE(info.find("501.123 & <1>"), std::string::npos) << info;
        std::vector<double> ring = numbers(info.substr(polygon, info.find(')', polygon) - polygon));
        std::vector<double> label = numbers(info.substr(point, info.find(')', point) - point));
        // Each vertex with its height 1.
        ASSERT_EQ(ring.size(), 5u * 3) << info;
        ASSERT_EQ(label.size(), 3u) << info;
        // Turns small differences in degrees into metres; a degree of longitude shrinks with the
        // cosine of the latitude.
        const auto metres = [](double lon, double lat, const kvtest::tcs2cspair &e) {
            return std::hypot((lon - e.a) * 111320 * std::cos(lat * M_PI / 180), (lat - e.b) * 110574);
        };
        for (size_t i = 0; i < 5; ++i) {
            // The fifth vertex closes the ring, so 4 % 4 compares it with the first corner again.
            const kvtest::tcs2cspair &e = expected[i % 4];
            EXPECT_LT(metres(ring[3 * i], ring[3 * i + 1], e), 0.01) << geographic << " " << i;
            EXPECT_EQ(ring[3 * i + 2], 1);
        }
        EXPECT_LT(metres(label[0], label[1], expected[4]), 0.01) << geographic;
    }
}

TEST_F(PropKmlTest, TheCommandsWriteWhereTheyShouldAndSayWhatFailed)
{
    tgrid grid;
    fill(grid, false);
    nomtables().tempfolder = dir.string() + "/";
    // Without a viewer the document stays for the clean-up at the end.
    kmlshell().open = [](const std::string &) { return false; };
    // Both are global and may hold what an earlier test left.
    kmlwritten() = false;
    kmlfolder().clear();
    showpropertykml("501.123.kml", "501.123", grid, false, 401284.56, 4702395.67, utm35);
    // In a folder of the run's own inside the settings' temporary folder.
    const fs::path own = nativepath(kmlfolder());
    // The folder's name ends in a slash, so the first parent_path drops the slash and the second
    // goes up to dir.
    EXPECT_EQ(own.parent_path().parent_path(), dir);
    EXPECT_TRUE(fs::exists(own / "501.123.kml"));
    EXPECT_TRUE(kmlwritten());
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, std::string("Нямате инсталиран Google Earth."_w));

    std::string opened;
    kmlshell().open = [&](const std::string &p) {
        opened = p;
        return true;
    };
    showpropertykml("501.124.kml", "501.124", grid, false, 401284.56, 4702395.67, utm35);
    EXPECT_EQ(opened, kmlfolder() + "501.124.kml");
    // Still the one message from before: a viewer that opens adds none.
    EXPECT_EQ(asker.asked().size(), 1u);

    // Saving: the chosen file gets the proposed name as the document's.
    struct {
        // What the dialog hands back, whether it was confirmed, and what must follow. A blank name
        // writes nothing and says nothing, while a folder that does not exist gives one message.
        std::string chosen;
        bool confirmed;
        bool written;
        size_t messages;
    } cases[] = {
        {path("saved.kml"), true, true, 0},
        {path("cancelled.kml"), false, false, 0},
        {"  ", true, false, 0},
        {path("no/such/folder/x.kml"), true, false, 1},
    };
    for (const auto &c : cases) {
        asker.clear();
        kmlshell().savedialog = [&](const std::string &folder, const std::string &proposed,
                                    std::string &chosen) {
            EXPECT_EQ(folder, "/work");
            EXPECT_EQ(proposed, "/x/501.125.kml");
            // Set even when the dialog is cancelled, so the returned flag alone must stop the
            // writing.
            chosen = c.chosen;
            return c.confirmed;
        };
        savepropertykml("/work", "/x/501.125.kml", "501.125", false, 401284.56, 4702395.67, utm35, grid);
        EXPECT_EQ(fs::exists(nativepath(c.chosen)), c.written) << c.chosen;
        EXPECT_EQ(asker.asked().size(), c.messages) << c.chosen;
        if (c.written) {
            EXPECT_NE(readbytes(c.chosen).find("<name>501.125.kml</name>"), std::string::npos);
        }
    }
}

} // namespace
