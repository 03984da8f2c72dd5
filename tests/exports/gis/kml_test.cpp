// KML documents of a generated project's sub-compartments, read back by
// xmllint and by GDAL's ogrinfo: placemark names, the polygon of every
// contour and its label point against cs2cs's conversion of the map's points
// to WGS 84 (within a centimetre), the whole map, the selection, one
// compartment and one contour, and the failures that leave the file alone.
#include "exports/kml.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/objects.h"
#include "foundation/pointbuf.h"
#include "geodesy/csystem.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "tests/support/cs2cs.h"
#include "tests/support/reportproject.h"
#include "tests/support/spreadsheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// A feature as ogrinfo lists it: its name and the numbers of its geometry.
struct tfeature {
    std::string name;
    std::string geometry; // "POLYGON Z ((...))" or "POINT Z (...)"
    // Longitude first, latitude second; any height is dropped. A polygon's list still ends with
    // the repeated first point.
    std::vector<std::pair<double, double>> points;
};

// Runs ogrinfo with its error output merged into raw, so a caller can search raw for messages as
// well as use the parsed features. Lines before the first OGRFeature line are skipped, since there
// is no feature yet to attach them to.
std::vector<tfeature> ogrfeatures(const fs::path &file, std::string &raw)
{
    raw = kvtest::run("ogrinfo -ro -al -q '" + file.string() + "' 2>&1");
    std::vector<tfeature> features;
    std::istringstream in(raw);
    std::string line;
    while (std::getline(in, line)) {
        // The prefix "  Name (String) = " is 18 characters long, so substr(18) keeps the value
        // with any leading space of its own. The polygon names checked later do begin with a
        // space.
        if (line.starts_with("OGRFeature("))
            features.emplace_back();
        else if (!features.empty() && line.starts_with("  Name (String) = "))
            features.back().name = line.substr(18);
        else if (!features.empty() && (line.starts_with("  POLYGON") || line.starts_with("  POINT"))) {
            features.back().geometry = line.substr(2);
            // Cutting after the first parenthesis leaves one more in front of a polygon's first
            // point, which the loop below strips. From "POLYGON Z ((25.1 42.4 0,25.2 42.4 0))" the
            // first piece is "(25.1 42.4 0" and gives the pair 25.1, 42.4.
            const std::string body = line.substr(line.find('(') + 1);
            std::istringstream numbers(body);
            std::string point;
            while (std::getline(numbers, point, ',')) {
                while (!point.empty() && (point.front() == '(' || point.front() == ' '))
                    point.erase(0, 1);
                double lon = 0, lat = 0;
                // sscanf stops after two numbers, so a height or closing parentheses left in the
                // piece do no harm. A piece without two numbers adds no point, which shows up
                // later as a wrong point count.
                if (std::sscanf(point.c_str(), "%lf %lf", &lon, &lat) == 2)
                    features.back().points.push_back({lon, lat});
            }
        }
    }
    return features;
}

class Kml : public ::testing::Test
{
  protected:
    // The project is generated once for the whole suite. If a tool is missing the pointer stays
    // null, and SetUp turns that into a skip of each test.
    static void SetUpTestSuite()
    {
        if (!fs::exists("/usr/bin/ogrinfo") || !fs::exists("/usr/bin/xmllint") ||
            !fs::exists(kvtest::cs2cspath))
            return;
        project() = std::make_unique<reporttest::tproject>();
    }
    static void TearDownTestSuite() { project().reset(); }
    // Returns a reference to the owning pointer itself, so that set-up can fill it and tear-down
    // can reset it.
    static std::unique_ptr<reporttest::tproject> &project()
    {
        static std::unique_ptr<reporttest::tproject> p;
        return p;
    }

    // The tests share one map and change it, so the coordinate system, the origin and the
    // selection marks are put back to known values before each of them.
    void SetUp() override
    {
        if (!project())
            GTEST_SKIP() << "ogrinfo, xmllint or cs2cs is missing";
        map().csystem = csutm35;
        map().originx = 350000;
        map().originy = 4700000;
        for (tcontour *c : contours())
            c->selected = 0;
    }

    static tafile &map() { return project()->map; }
    fs::path out(const std::string &name) const { return project()->scratch() / name; }

    // Lists the contours by compartment and then along each linked list; a null argument takes the
    // whole map. The order matters, because expectplacemarks pairs contours with features by
    // position.
    static std::vector<tcontour *> contours(const totdel *only = nullptr)
    {
        std::vector<tcontour *> list;
        for (int32_t i = 0; i < map().otdels().count(); ++i)
            if (!only || map().otdels().at(i) == only)
                for (tcontour *c = map().otdels().at(i)->contours; c; c = c->next)
                    list.push_back(c);
        return list;
    }

    // The placemarks the contours must give: their outer ring closed on its
    // first point and their label point, converted by cs2cs.
    static void expectplacemarks(const std::vector<tcontour *> &wanted, const std::vector<tfeature> &features)
    {
        // All points go into one flat list so that cs2cs runs once. The comparison below walks the
        // results in the same order: each contour's ring, its closing point, then its label.
        std::vector<kvtest::tcs2cspair> points;
        std::vector<std::pair<tcontour *, size_t>> rings; // contour, point count with the closing point
        for (tcontour *c : wanted) {
            std::unique_ptr<tcollection> polygons;
            // A contour that yields no polygon is expected to give neither placemark, so it is
            // left out of both lists.
            if (!c->makepolygons(polygons))
                continue;
            const tpointbuf &ring = *polygons->at<tpointbuf>(0);
            // The ring's coordinates are read from index 1, and one extra step returns to the
            // first point. With three points, i runs 1, 2, 3, 4 and k runs 1, 2, 3, 1.
            for (int32_t i = 1; i <= ring.count() + 1; ++i) {
                const int32_t k = i > ring.count() ? 1 : i;
                points.push_back({map().originx + ring.x()[k], map().originy + ring.y()[k]});
            }
            points.push_back({map().originx + c->labelx, map().originy + c->labely});
            rings.push_back({c, size_t(ring.count()) + 1});
        }
        // Each ring must give two features. The check also guards the indexing by 2 * r below.
        ASSERT_EQ(features.size(), rings.size() * 2);
        const std::vector<kvtest::tcs2cspair> wgs = kvtest::cs2cs(
            "+proj=utm +zone=35 +datum=WGS84 +units=m +no_defs +to +proj=longlat +datum=WGS84", points);
        ASSERT_EQ(wgs.size(), points.size());
        size_t at = 0;
        for (size_t r = 0; r < rings.size(); ++r) {
            const tcontour &c = *rings[r].first;
            const std::string name = cp1251::toutf8(miktowin(c.compartment) + "/" + miktowin(c.name));
            // Polygon and label alternate in the document: ring 0 has features 0 and 1, ring 3 has
            // features 6 and 7.
            const tfeature &polygon = features[2 * r];
            const tfeature &label = features[2 * r + 1];
            EXPECT_EQ(polygon.name, " Podotdel " + name);
            EXPECT_EQ(label.name, name);
            EXPECT_TRUE(polygon.geometry.starts_with("POLYGON")) << polygon.geometry;
            // The outer ring only: cut-outs are not written.
            EXPECT_EQ(polygon.geometry.find("),("), std::string::npos) << name;
            EXPECT_TRUE(label.geometry.starts_with("POINT")) << label.geometry;
            std::vector<std::pair<double, double>> got = polygon.points;
            got.insert(got.end(), label.points.begin(), label.points.end());
            // The expected count is the ring with its closing point, plus one for the label. A
            // mismatch has to stop here, or the running index into wgs would compare every later
            // contour with the wrong points.
            ASSERT_EQ(got.size(), rings[r].second + 1) << name;
            for (const auto &[lon, lat] : got) {
                const kvtest::tcs2cspair &w = wgs[at++];
                // Metres in one degree of latitude, roughly. A degree of longitude is shorter by
                // the cosine of the latitude, so both differences are compared as distances on the
                // ground; 0.01 m is about 0.00000009 degrees.
                const double metres = 111320.0;
                EXPECT_LE(std::fabs(lat - w.b) * metres, 0.01) << name;
                EXPECT_LE(std::fabs(lon - w.a) * metres * std::cos(w.b * M_PI / 180), 0.01) << name;
            }
        }
    }
};

std::string readfile(const fs::path &file)
{
    return kvtest::readbytes(file);
}

TEST_F(Kml, EachDocumentIsValidAndHoldsItsContoursInWgs84)
{
    // Every third contour selected, among them some with cut-outs.
    std::vector<tcontour *> all = contours();
    std::vector<tcontour *> chosen;
    // Takes indices 0, 3, 6 and so on, and keeps them in map order, the order in which their
    // placemarks are expected.
    for (size_t i = 0; i < all.size(); i += 3) {
        all[i]->selected = 1;
        chosen.push_back(all[i]);
    }
    totdel *second = map().otdels().at(1);
    // Index 1 is not a multiple of 3, so this contour is unselected and its export has to work
    // without a selection mark.
    tcontour *one = all[1];
    const struct tcase {
        const char *what;
        std::function<void(const std::string &)> write;
        std::vector<tcontour *> contours;
        std::string docname; // UTF-8
        const char *scale;
    } cases[] = {
        {"whole map", [](const std::string &f) { exports::writemapkml(f, map(), false); }, all,
         cp1251::toutf8(map().name), "0.1"},
        {"selected", [](const std::string &f) { exports::writemapkml(f, map(), true); }, chosen,
         cp1251::toutf8(map().name), "0.1"},
        {"compartment",
         [second](const std::string &f) {
             exports::writecompartmentkml(f, *second, map().csystem, map().originx, map().originy);
         },
         contours(second), cp1251::toutf8(miktowin(second->name)), "1.0"},
        {"contour",
         [one](const std::string &f) {
             exports::ExportKml(f, *one, "Гора"_w, map().originx, map().originy, map().csystem);
         },
         {one},
         "Гора",
         "1.0"},
    };
    // Without a contour that has a cut-out, the check that only the outer ring is written would
    // pass without testing anything.
    bool cutout = false;
    for (tcontour *c : all)
        cutout = cutout || !c->cutouts.empty();
    EXPECT_TRUE(cutout) << "the project has no contour with a cut-out";
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = out(std::string(c.what) + ".kml");
        c.write(enginepath(file));
        int status = 0;
        const std::string lint = kvtest::run("xmllint --noout '" + file.string() + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << lint;
        const std::string text = readfile(file);
        EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text.substr(0, 80);
        EXPECT_NE(text.find("<kml xmlns=\"http://earth.google.com/kml/2.1\">\r\n<Document>\r\n  <name>" +
                            c.docname + "</name>\r\n"),
                  std::string::npos);
        EXPECT_NE(text.find("       <scale>" + std::string(c.scale) + "</scale>\r\n"), std::string::npos);
        EXPECT_TRUE(text.ends_with("</Document>\r\n</kml>\r\n"));
        // Lines end in CR LF and nowhere else.
        size_t lf = 0, crlf = 0;
        // Counts all line feeds and those preceded by a carriage return; the two agree only if no
        // bare line feed exists. "a\r\nb\n" would give 2 and 1.
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') {
                ++lf;
                crlf += i > 0 && text[i - 1] == '\r';
            }
        EXPECT_EQ(lf, crlf);
        std::string raw;
        const std::vector<tfeature> features = ogrfeatures(file, raw);
        EXPECT_EQ(raw.find("ERROR"), std::string::npos) << raw;
        expectplacemarks(c.contours, features);
    }
}

TEST_F(Kml, NothingSelectedGivesHeadAndTailOnly)
{
    const fs::path file = out("none.kml");
    // SetUp has cleared every selection mark, so asking for the selection alone leaves no contour
    // to write.
    exports::writemapkml(enginepath(file), map(), true);
    const std::string text = readfile(file);
    EXPECT_EQ(text.find("<Placemark>"), std::string::npos);
    EXPECT_TRUE(text.ends_with("  </Style>\r\n</Document>\r\n</kml>\r\n"));
    int status = 0;
    kvtest::run("xmllint --noout '" + file.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
    std::string raw;
    EXPECT_TRUE(ogrfeatures(file, raw).empty()) << raw;
}

TEST_F(Kml, NamesWithXmlCharactersReadBackAsTheyAre)
{
    tcontour &c = *map().otdels().at(0)->contours;
    const std::string name = c.name;
    c.name = "a<&>";
    const fs::path file = out("escaped.kml");
    exports::ExportKml(enginepath(file), c, "A&B"_w, map().originx, map().originy, map().csystem);
    // The map is shared by the suite, so the name is put back right after writing, before an
    // ASSERT below can end the test early.
    c.name = name;
    int status = 0;
    const std::string lint = kvtest::run("xmllint --noout '" + file.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << lint;
    std::string raw;
    const std::vector<tfeature> features = ogrfeatures(file, raw);
    ASSERT_EQ(features.size(), 2u) << raw;
    EXPECT_EQ(features[0].name, " Podotdel " + cp1251::toutf8(miktowin(c.compartment)) + "/a<&>");
    // The features carry only placemark names, so the document's own name is checked in the raw
    // text, in its escaped form.
    EXPECT_NE(readfile(file).find("<name>A&amp;B</name>"), std::string::npos);
}

// A document that cannot be made whole leaves the file as it was: a point
// the conversion does not cover is reported, not written as 0, 0, and a
// folder that does not exist is reported.
TEST_F(Kml, FailuresAreReportedAndLeaveTheFileAlone)
{
    const struct tcase {
        const char *what;
        double originx;
        int32_t csystem;
        fs::path file;
        const char *message; // UTF-8, part of the error
    } cases[] = {
        {"outside the conversion", -40000000, csutm35, out("old.kml"), "извън обхвата"},
        {"no such folder", 350000, csutm35, out("missing") / "x.kml", ""},
        // A system without a conversion here is named once, not a sub-compartment.
        {"a system without a conversion", 350000, cs1970k9, out("old.kml"),
         "Координатната система 1970 зона K9 няма преобразуване към WGS 84."},
    };
    const int32_t system = map().csystem;
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        // The earlier file is created only where the folder exists; the "missing" folder must stay
        // absent for its case to fail. The temporary stream closes at the end of the statement, so
        // the bytes are on disk before the export starts.
        if (c.file.parent_path() == project()->scratch()) {
            std::ofstream(c.file, std::ios::binary) << "old";
        }
        map().originx = c.originx;
        map().csystem = c.csystem;
        try {
            exports::writemapkml(enginepath(c.file), map(), false);
            ADD_FAILURE() << "no error";
        } catch (const tgeneralerror &e) {
            EXPECT_NE(cp1251::toutf8(e.what()).find(c.message), std::string::npos)
                << cp1251::toutf8(e.what());
        }
        // Nothing of the new document is left beside it.
        EXPECT_FALSE(fs::exists(c.file.string() + ".tmp~"));
        // Where an earlier file was placed it must be unchanged; in the absent folder no file may
        // have appeared.
        if (c.file.parent_path() == project()->scratch())
            EXPECT_EQ(readfile(c.file), "old");
        else
            EXPECT_FALSE(fs::exists(c.file));
    }
    map().csystem = system;
}

} // namespace
