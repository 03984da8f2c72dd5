// The shapefile sets of a generated project read back by GDAL: every layer's
// geometry against the map's elements, the attribute tables' fields and
// values against the project and nomenclature tables read by a plain dBase
// reader, Cyrillic texts through the code page file, the projection files
// through gdalsrsinfo, geographic coordinates against cs2cs, the selection,
// and failed exports that must leave an earlier set as it was.
#include "exports/shpdump.h"
#include "exports/shpexport.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/pointbuf.h"
#include "foundation/strutil.h"
#include "geodesy/csystem.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "platform/db/dbf.h"
#include "project/tables/dmnom.h"
#include "tests/support/cs2cs.h"
#include "tests/support/dbfplain.h"
#include "tests/support/reportproject.h"
#include "tests/support/spreadsheet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using cp1251::toutf8;

// The numbers the exporter takes as its layer argument.
// FileNamesTakeTheLayersSuffixAndAnUnderscoreBeforeADigit ties each one to a file name suffix, so
// a renumbering on either side shows up there first.
constexpr int podlayer = 1, naslayer = 2, textlayer = 3, signlayer = 4, linelayer = 5;

bool havegdal()
{
    // Each program serves a different helper: ogr2ogr reads geometry and values in readback(),
    // ogrinfo lists the fields in schema(), gdalsrsinfo interprets the projection files. The paths
    // are absolute, so a GDAL installed elsewhere counts as absent and the tests are skipped.
    return fs::exists("/usr/bin/ogr2ogr") && fs::exists("/usr/bin/ogrinfo") &&
           fs::exists("/usr/bin/gdalsrsinfo");
}

using tring = std::vector<std::pair<double, double>>;

// One feature as readback() parsed it. A line fills one ring and a polygon one for each of its
// rings, the outer one first. Any other geometry type leaves the rings empty, so the type or the
// ring count has to be checked before rings[0] is used.
struct tfeature {
    std::map<std::string, std::string> fields; // UTF-8; a null field is absent
    std::string type;
    std::vector<tring> rings; // a point is one ring of one point
};

std::string field(const tfeature &f, const std::string &name)
{
    // A null field and an empty one both come back as an empty string, so a comparison with ""
    // accepts either.
    const auto it = f.fields.find(name);
    return it == f.fields.end() ? std::string() : it->second;
}

// The set as GDAL reads it (GeoJSON written by ogr2ogr, parsed by Qt).
std::vector<tfeature> readback(const fs::path &shp)
{
    // The GeoJSON goes beside the set and is removed before and after use, so a file left by an
    // earlier call cannot be parsed as the result of this one.
    const fs::path json = fs::path(shp).replace_extension(".json");
    fs::remove(json);
    // Ten decimals keep geographic coordinates finer than the tests' tolerance: 0.0000000001
    // degree is about 0.01 mm on the ground, against the millimetre that is compared.
    kvtest::run("ogr2ogr -f GeoJSON -lco COORDINATE_PRECISION=10 '" + json.string() + "' '" + shp.string() +
                "'");
    // If the conversion fails or the text does not parse, the document is null and the result is
    // an empty vector. Callers notice it by comparing the number of features with what the map
    // holds.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(kvtest::readbytes(json)));
    fs::remove(json);
    std::vector<tfeature> features;
    for (const QJsonValue &v : doc.object()["features"].toArray()) {
        const QJsonObject o = v.toObject();
        tfeature f;
        const QJsonObject props = o["properties"].toObject();
        // toString() gives an empty string for a JSON number, so this reading works only while
        // every attribute is a character field.
        // AttributeTablesHoldTheFieldsOfEachLayerWithTheirWidths checks that they are.
        for (auto it = props.begin(); it != props.end(); ++it)
            if (!it.value().isNull())
                f.fields[it.key().toStdString()] = it.value().toString().toStdString();
        const QJsonObject geometry = o["geometry"].toObject();
        f.type = geometry["type"].toString().toStdString();
        // The first value is x or longitude, the second y or latitude.
        auto point = [](const QJsonValue &p) {
            return std::make_pair(p.toArray()[0].toDouble(), p.toArray()[1].toDouble());
        };
        const QJsonArray coordinates = geometry["coordinates"].toArray();
        if (f.type == "Point")
            f.rings.push_back({point(coordinates)});
        else if (f.type == "LineString") {
            f.rings.emplace_back();
            for (const QJsonValue &p : coordinates)
                f.rings.back().push_back(point(p));
        } else if (f.type == "Polygon")
            for (const QJsonValue &ring : coordinates) {
                // GeoJSON repeats a ring's first point at its end and the repeat is kept, so a
                // ring of n corners arrives with n + 1 points.
                f.rings.emplace_back();
                for (const QJsonValue &p : ring.toArray())
                    f.rings.back().push_back(point(p));
            }
        features.push_back(std::move(f));
    }
    return features;
}

// Field name -> "String (width)" as ogrinfo lists the layer.
std::vector<std::pair<std::string, std::string>> schema(const fs::path &shp)
{
    std::vector<std::pair<std::string, std::string>> fields;
    std::istringstream lines(kvtest::run("ogrinfo -so -al '" + shp.string() + "'"));
    std::string line;
    // Set once the first field line is met. The field lines form one block, so the first other
    // "name: value" line after it ends the scan, while such lines before it are passed over.
    bool infields = false;
    while (std::getline(lines, line)) {
        if (line.rfind("Layer SRS WKT", 0) == 0 || line.rfind("Data axis", 0) == 0) {
            infields = false;
            continue;
        }
        // A field line such as "CODE: String (5.0)" splits into "CODE" and "String (5.0)".
        // Indented lines belong to the coordinate system's text and hold no fields.
        const size_t colon = line.find(": ");
        if (colon == std::string::npos || line.empty() || line[0] == ' ')
            continue;
        const std::string rest = line.substr(colon + 2);
        // Numeric types are collected too, although the layers should have none: a field written
        // with the wrong type then shows up in the comparison instead of vanishing from the list.
        if (rest.rfind("String (", 0) == 0 || rest.rfind("Integer", 0) == 0 || rest.rfind("Real", 0) == 0) {
            infields = true;
            fields.emplace_back(line.substr(0, colon), rest);
        } else if (infields)
            break;
    }
    return fields;
}

// Signed area (positive: counter-clockwise with y up).
double signedarea(const tring &ring)
{
    // The shoelace sum needs a closed ring, since the edge from the last point back to the first
    // is not added. The square (0,0) (1,0) (1,1) (0,1) (0,0) sums to 2 and gives +1; walked the
    // other way it gives -1. Writing the bound as i + 1 keeps an empty ring from wrapping the
    // unsigned size.
    double s = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i)
        s += ring[i].first * ring[i + 1].second - ring[i + 1].first * ring[i].second;
    return s / 2;
}

// Map elements store coordinates relative to the map's origin, while the exported files hold full
// ones. This is the expected side of the geometry comparisons.
tring absolute(const tafile &map, const tpointbuf &buffer, int32_t n)
{
    tring ring;
    // The buffer is indexed from 1. For a contour ring callers pass count() + 1 to take in the
    // closing point, or count() for the corners alone; for a line count() is the whole of it.
    for (int32_t i = 1; i <= n; ++i)
        ring.emplace_back(double(buffer.x()[i]) + map.originx, double(buffer.y()[i]) + map.originy);
    return ring;
}

// The ring's points equal within a millimetre, starting at the same corner.
void expectsamering(const tring &got, const tring &want, const std::string &what)
{
    // A fatal assertion in a helper ends only the helper, and the calling test goes on with its
    // next element. The size check comes first because the loop indexes both rings by the same i.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_NEAR(got[i].first, want[i].first, 0.001) << what << " point " << i;
        ASSERT_NEAR(got[i].second, want[i].second, 0.001) << what << " point " << i;
    }
}

// The contours the sub-compartment layers take, in their order.
std::vector<tcontour *> exportedcontours(tafile &map, bool all)
{
    // Tests pair the i-th contour here with the i-th feature of the file, so this walk has to
    // follow the order of the export: compartments by index, then each one's linked list. The
    // pointers belong to the map and hold only as long as the project does.
    std::vector<tcontour *> contours;
    for (int32_t i = 0; i < map.otdels().count(); ++i)
        for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next)
            if ((all || c->selected) && c->name.find('*') == std::string::npos)
                contours.push_back(c);
    return contours;
}

// A nomenclature table of the program folder: code -> NAME (Windows-1251).
std::map<std::string, std::string> nomtable(const std::string &file)
{
    // The code is taken from the table's first field whatever its name is, so one reader does for
    // all the nomenclatures. If a code occurs twice, the later row wins.
    const dbfplain::ttable t = dbfplain::read(findpath(nativepath(_dmNom()->folder()) / file));
    std::map<std::string, std::string> names;
    for (const auto &row : t.rows)
        names[row.at(t.fields.front())] = row.at("NAME");
    return names;
}

std::string cut(const std::string &text, size_t width)
{
    // The cut is made in Windows-1251, where a character is one byte as in the table, and the
    // conversion comes after. Thirty Cyrillic letters fill a field of width 30 but take 60 bytes
    // in UTF-8, so cutting after the conversion would lose half of them.
    return toutf8(text.substr(0, width));
}

// Gives each test a freshly generated project and an output folder of its own, so tests may change
// the map, the project tables and the selection without undoing it. write() runs the export and
// file() finds what it wrote.
class shpexport : public testing::Test
{
  protected:
    void SetUp() override
    {
        // A skip in SetUp() keeps the test body from running, so the project pointer is not used
        // while it is still null.
        if (!havegdal())
            GTEST_SKIP() << "GDAL's ogr2ogr, ogrinfo and gdalsrsinfo are needed (gdal-bin)";
        project = std::make_unique<reporttest::tproject>();
        out = project->scratch() / "out";
        fs::create_directories(out);
    }
    tafile &map() { return project->map; }
    std::string base(const std::string &name = "les") const { return enginepath(out / name); }
    // The name comes from the exporter's own shplayerbase(), so the suffix rule is not repeated
    // here. One test checks that rule against literal names.
    fs::path file(int layer, const std::string &extension, const std::string &name = "les") const
    {
        return nativepath(exports::shplayerbase(layer, base(name)) + extension);
    }
    // With all false only selected elements are written. The message is cleared first, so whatever
    // error holds afterwards belongs to this call.
    bool write(int layer, bool geographic = false, bool all = true, const std::string &name = "les")
    {
        error.clear();
        return exports::exportshplayer(layer, base(name), map(), geographic, all, error);
    }

    // Owns the map that map() hands out. Contours, lines, signs and texts taken from it must not
    // outlive this pointer.
    std::unique_ptr<reporttest::tproject> project;
    fs::path out;
    std::string error;
};

// Both sub-compartment layers are compared with the same contours, as they share their geometry
// and differ only in their attributes.
TEST_F(shpexport, SubcompartmentPolygonsEqualTheMapsContoursWithOuterRingsClockwise)
{
    int cutouts = 0;
    for (int layer : {podlayer, naslayer}) {
        ASSERT_TRUE(write(layer)) << toutf8(error);
        const std::vector<tfeature> features = readback(file(layer, ".shp"));
        const std::vector<tcontour *> contours = exportedcontours(map(), true);
        ASSERT_EQ(features.size(), contours.size());
        for (size_t i = 0; i < contours.size(); ++i) {
            const std::string what = toutf8(miktowin(contours[i]->name));
            const tfeature &f = features[i];
            ASSERT_EQ(f.type, "Polygon") << what; // a ring the wrong way round would split it
            EXPECT_EQ(field(f, "POD"), what);
            std::unique_ptr<tcollection> rings;
            ASSERT_TRUE(contours[i]->makepolygons(rings));
            ASSERT_EQ(f.rings.size(), size_t(rings->count())) << what;
            for (int32_t r = 0; r < rings->count(); ++r) {
                const tpointbuf &ring = *rings->at<tpointbuf>(r);
                // One point more than the ring's count brings in the closing point, which the
                // polygon read back also has. Without it the sizes would differ by one and
                // signedarea() would miss an edge.
                tring want = absolute(map(), ring, ring.count() + 1);
                // Outer rings must run clockwise (negative area) and cut-outs the other way. An
                // outer ring of area +1 gives true == true and is reversed; a cut-out of +1 gives
                // true == false and stays. Reversing a closed ring leaves the same corner in
                // front, which the point by point comparison relies on.
                if ((signedarea(want) > 0) == (r == 0))
                    std::reverse(want.begin(), want.end());
                expectsamering(f.rings[size_t(r)], want, what + " ring " + std::to_string(r));
                // The direction is checked on the ring as read as well, so the test does not rest
                // on the reversal of the expected ring alone.
                EXPECT_EQ(signedarea(f.rings[size_t(r)]) < 0, r == 0) << what << " ring " << r;
            }
            cutouts += int(f.rings.size()) - 1;
        }
    }
    // Without this a project with no cut-outs would pass although the rule for inner rings was
    // never tried.
    EXPECT_GT(cutouts, 0) << "the generated project has cut-outs";
}

TEST_F(shpexport, LinesSignsAndTextsEqualTheMapsElementsWithTheirAttributes)
{
    // A sign turned by half a turn.
    tsign *turned = nullptr;
    // Any sign will do, so the first one found over all sign numbers is taken. Its address
    // identifies it again in the loop over the exported features.
    for (int32_t n = 0; n < tafile::signnumbers && !turned; ++n)
        for (tsign &s : map().signs(n)) {
            turned = &s;
            break;
        }
    ASSERT_NE(turned, nullptr);
    // The angle is set in radians and must be exported in degrees: pi becomes 180. It has to
    // happen before the sign layer is written.
    turned->SetAngle(float(std::numbers::pi));

    ASSERT_TRUE(write(linelayer)) << toutf8(error);
    std::vector<tfeature> features = readback(file(linelayer, ".shp"));
    size_t k = 0;
    for (int type = 0; type < tafile::linetypes; ++type)
        for (tline *l = map().lines(uint8_t(type)).head; l; l = l->next) {
            std::unique_ptr<tpointbuf> buffer;
            ASSERT_TRUE(l->topolygon(buffer));
            // A line with fewer than two points has no feature in the file, so k does not advance
            // for it. k therefore counts the features, and comparing it with their number at the
            // end catches both missing and surplus ones.
            if (buffer->count() < 2)
                continue;
            ASSERT_LT(k, features.size());
            const tfeature &f = features[k++];
            ASSERT_EQ(f.type, "LineString");
            expectsamering(f.rings[0], absolute(map(), *buffer, buffer->count()),
                           "line " + std::to_string(k));
            const tlinetype &entry = linetypes()[size_t(type)];
            EXPECT_EQ(field(f, "CODE"), std::to_string(entry.exchangecode));
            // The names in the type tables start with four characters that are not exported.
            // substr(4) throws for a shorter name, so each entry needs at least those four.
            EXPECT_EQ(field(f, "Name"), toutf8(entry.name.substr(4)));
        }
    EXPECT_EQ(k, features.size());
    EXPECT_GT(k, 0u);

    ASSERT_TRUE(write(signlayer)) << toutf8(error);
    features = readback(file(signlayer, ".shp"));
    k = 0;
    bool seenturned = false;
    for (int32_t n = 0; n < tafile::signnumbers; ++n)
        for (tsign &s : map().signs(n)) {
            ASSERT_LT(k, features.size());
            const tfeature &f = features[k++];
            ASSERT_EQ(f.type, "Point");
            expectsamering(f.rings[0], {{double(s.x()) + map().originx, double(s.y()) + map().originy}},
                           "sign");
            const tsigntype &entry = signtypes()[size_t(n)];
            EXPECT_EQ(field(f, "CODE"), std::to_string(entry.exchangecode));
            // The sign layer's name field is 30 wide while the line layer's is 150, hence the cut
            // here and none for lines.
            EXPECT_EQ(field(f, "Name"), cut(entry.name.substr(4), 30));
            // The scale is written as text, so it may differ by the rounding of its second
            // decimal.
            EXPECT_NEAR(std::stod(field(f, "Mastab")), s.scale(), 0.005);
            if (&s == turned) {
                seenturned = true;
                // Right-aligned in its 10 characters, as the table holds it.
                const dbfplain::ttable t = dbfplain::read(file(signlayer, ".dbf"));
                EXPECT_EQ(field(f, "alpha"), "180");
                // GDAL hands out the value without its padding, so the alignment can be seen only
                // in the raw bytes: seven blanks and "180" make up the ten characters.
                EXPECT_NE(kvtest::readbytes(file(signlayer, ".dbf")).find("       180"), std::string::npos);
                EXPECT_EQ(t.rows.size(), features.size());
            }
        }
    EXPECT_EQ(k, features.size());
    EXPECT_TRUE(seenturned);

    ASSERT_TRUE(write(textlayer)) << toutf8(error);
    features = readback(file(textlayer, ".shp"));
    k = 0;
    std::set<std::string> aligns;
    bool cyrillic = false;
    for (int type = 0; type < tafile::texttypecount; ++type)
        for (ttext *t : map().texts(uint8_t(type))) {
            ASSERT_LT(k, features.size());
            const tfeature &f = features[k++];
            expectsamering(f.rings[0], {{double(t->x()) + map().originx, double(t->y()) + map().originy}},
                           "text");
            // Map texts are converted to Windows-1251 first and then cut to the 150 bytes of the
            // field, as the table stores them.
            EXPECT_EQ(field(f, "TEXT"), cut(miktowin(t->text()), 150));
            const std::string align = field(f, "align");
            // Indexed by the text's placement(), so the order is part of the check: 0 must be
            // written as LB and 4 as CT.
            static const char *const names[] = {"LB", "CB", "RB", "LT", "CT", "RT", "LC", "CC", "RC"};
            EXPECT_EQ(align, names[t->placement()]);
            aligns.insert(align);
            EXPECT_EQ(field(f, "CODE"), std::to_string(texttypes()[size_t(type)].exchangecode));
            // The bytes 0xE0 to 0xE5 are the first six lowercase Cyrillic letters in Windows-1251.
            // One text holding any of them is enough to show that the code page file was put to
            // use.
            cyrillic = cyrillic ||
                       miktowin(t->text()).find_first_of("\xE0\xE1\xE2\xE3\xE4\xE5") != std::string::npos;
        }
    EXPECT_EQ(k, features.size());
    EXPECT_TRUE(cyrillic) << "the generated texts hold Cyrillic letters";
}

TEST_F(shpexport, AttributeTablesHoldTheFieldsOfEachLayerWithTheirWidths)
{
    // The full layer: 63 fields, then five species groups of 13.
    std::vector<std::pair<std::string, int>> pod = {
        {"PID", 10},     {"OTDEL", 5},    {"POD", 8},        {"XA", 8},        {"TU", 2},
        {"ZEML", 20},    {"VT", 30},      {"VG", 30},        {"VP", 30},       {"KLAS", 30},
        {"PRED1", 30},   {"PRED2", 30},   {"PRED3", 30},     {"PRED4", 30},    {"PRED5", 30},
        {"PRED6", 30},   {"PRED7", 30},   {"PRED8", 30},     {"PRED9", 30},    {"OBLAST", 15},
        {"PODPOAS", 30}, {"WISO", 4},     {"IZL", 30},       {"RELEF", 30},    {"NAKLON", 2},
        {"MESTO", 30},   {"STROEJ", 15},  {"STATUS", 10},    {"POCHVA", 30},   {"MEHS", 20},
        {"KAMEN", 30},   {"DEPTH", 30},   {"WLAJNOST", 15},  {"OSNSKALA", 30}, {"NELESO", 3},
        {"BOGAT", 25},   {"PASHA", 25},   {"SECH", 3},       {"SECHGOD", 4},   {"SECH1", 30},
        {"SECH2", 30},   {"SECH3", 30},   {"SECH4", 30},     {"SECH5", 30},    {"PRAVOSTUB", 3},
        {"SHEMA", 8},    {"EROZIA", 30},  {"VID_EROZ1", 30}, {"EXPLAN1", 8},   {"VID_EROZ2", 30},
        {"EXPLAN2", 8},  {"NASOKA", 25},  {"PCP1", 30},      {"PCPAREA1", 8},  {"PCP2", 30},
        {"PCPAREA2", 8}, {"MERGE", 15},   {"SHEMAL", 8},     {"PURPOS", 25},   {"VS", 30},
        {"NATURAB", 30}, {"NATURAH", 30}, {"MESTOOB", 30},
    };
    // The group's number is appended to each name, from DV1 to DAMAGE5. Five groups of 13 are 65
    // fields, and with the 63 before them make the 128 asserted below.
    for (int n = 1; n <= 5; ++n)
        for (auto [name, width] : std::vector<std::pair<std::string, int>>{{"DV", 30},
                                                                           {"ET", 30},
                                                                           {"U", 2},
                                                                           {"PR", 30},
                                                                           {"W", 3},
                                                                           {"H", 4},
                                                                           {"B", 2},
                                                                           {"D", 3},
                                                                           {"HOARD", 9},
                                                                           {"HOARDH", 9},
                                                                           {"USAGE", 9},
                                                                           {"DAMRANGE", 5},
                                                                           {"DAMAGE", 30}})
            pod.emplace_back(name + std::to_string(n), width);
    ASSERT_EQ(pod.size(), 128u);
    const std::map<int, std::vector<std::pair<std::string, int>>> layers = {
        {podlayer, pod},
        {naslayer, {{"OTDEL", 5}, {"POD", 8}, {"DL", 30}, {"VG", 30}, {"VP", 30}, {"TYPNASA", 30}}},
        {linelayer, {{"CODE", 5}, {"Name", 150}}},
        {signlayer, {{"CODE", 5}, {"Name", 30}, {"Mastab", 10}, {"alpha", 10}}},
        {textlayer, {{"CODE", 5}, {"Name", 50}, {"TEXT", 150}, {"alpha", 10}, {"align", 2}}},
    };
    for (const auto &[layer, fields] : layers) {
        SCOPED_TRACE(layer);
        ASSERT_TRUE(write(layer)) << toutf8(error);
        std::vector<std::pair<std::string, std::string>> want;
        // ogrinfo prints a character field with its decimals, so width 10 reads "String (10.0)".
        // The vectors are compared whole, which checks names, types, widths and the order of the
        // fields at once.
        for (const auto &[name, width] : fields)
            want.emplace_back(name, "String (" + std::to_string(width) + ".0)");
        EXPECT_EQ(schema(file(layer, ".shp")), want);
        EXPECT_EQ(kvtest::readbytes(file(layer, ".cpg")), "CP1251");
        const std::string dbf = kvtest::readbytes(file(layer, ".dbf"));
        ASSERT_GT(dbf.size(), 29u);
        // Byte 29 of a dBase header names the table's code page. Readers that ignore the .cpg file
        // go by it, so both are checked.
        EXPECT_EQ(uint8_t(dbf[29]), 0x57);
    }
}

TEST_F(shpexport, SubcompartmentValuesComeFromTheProjectTablesByName)
{
    ASSERT_TRUE(write(podlayer)) << toutf8(error);
    ASSERT_TRUE(write(naslayer)) << toutf8(error);
    const std::vector<tfeature> features = readback(file(podlayer, ".shp"));
    const std::vector<tfeature> nas = readback(file(naslayer, ".shp"));
    const std::vector<tcontour *> contours = exportedcontours(map(), true);
    ASSERT_EQ(features.size(), contours.size());
    ASSERT_EQ(nas.size(), contours.size());
    // The program's own table layer reads the table as GDAL does.
    {
        // The inner scope closes the table again before the rest of the test goes on. Reading the
        // last record tests the record length too: an error there would shift every later record.
        db::Table table(file(podlayer, ".dbf"), db::Table::Mode::readonly);
        EXPECT_EQ(size_t(table.recordcount()), contours.size());
        table.last();
        EXPECT_EQ(toutf8(table.asstring("POD")), field(features.back(), "POD"));
    }

    const dbfplain::ttable po = dbfplain::read(project->tablefile("tpo"));
    const dbfplain::ttable dv = dbfplain::read(project->tablefile("tDV"));
    const dbfplain::ttable ze = dbfplain::read(project->tablefile("tZE"));
    // Land names come from the project's own table, not from a nomenclature of the program folder
    // like the columns listed below.
    std::map<std::string, std::string> districts;
    for (const auto &row : ze.rows)
        districts[row.at("ZEML")] = row.at("NAME");

    // Field, the sub-compartment table's column, the nomenclature naming it.
    struct tnamed {
        // The exported field and the table's column are kept apart because they can differ: MESTO
        // is filled from MESTORASTE. The width is that of the exported field, to which the name is
        // cut.
        std::string field, column, nomenclature;
        size_t width;
    };
    const std::vector<tnamed> named = {
        {"VT", "VT", "NVT.DBF", 30},
        {"VG", "VG", "NVG.DBF", 30},
        {"VP", "VP", "NVP.DBF", 30},
        {"KLAS", "KLAS", "NKLAS.DBF", 30},
        {"PRED1", "PRED1", "NPRED.DBF", 30},
        {"PRED2", "PRED2", "NPRED.DBF", 30},
        {"OBLAST", "OBLAST", "NOBLAST.DBF", 15},
        {"PODPOAS", "PODPOAS", "NPODPOAS.DBF", 30},
        {"IZL", "IZL", "NIZL.DBF", 30},
        {"RELEF", "RELEF", "NRELEF.DBF", 30},
        {"MESTO", "MESTORASTE", "NMESTO.DBF", 30},
        {"STROEJ", "STROEJ", "NSTROEJ.DBF", 15},
        {"STATUS", "STATUS", "NSAST.DBF", 10},
        {"POCHVA", "POCHVA", "NPOCHVA.DBF", 30},
        {"KAMEN", "KAMEN", "NKAMEN.DBF", 30},
        {"DEPTH", "DEPTH", "NDEPTH.DBF", 30},
        {"WLAJNOST", "WLAJNOST", "NVL.DBF", 15},
        {"OSNSKALA", "OSNSKALA", "NOSS.DBF", 30},
        {"BOGAT", "BOGAT", "NBOG.DBF", 25},
        {"PASHA", "PASHA", "NPASHA.DBF", 25},
        {"SECH", "SECH", "NSECH.DBF", 3},
        {"EROZIA", "EROZIA", "NEROZIA.DBF", 30},
        {"NASOKA", "NASOKA", "NCELZA.DBF", 25},
        {"PURPOS", "PURPOS", "NSTCEL.DBF", 25},
        {"VS", "VS", "NVS.DBF", 30},
    };
    // These columns are exported as plain numbers, not looked up. The expected text goes through
    // atoi, so a blank in the table must come out as "0". PRAVOSTUB takes its value from the
    // column STALK.
    const std::vector<std::pair<std::string, std::string>> integers = {
        {"WISO", "WISO"},       {"NAKLON", "NAKLON"},   {"NELESO", "NELESO"},
        {"SECHGOD", "SECHGOD"}, {"PRAVOSTUB", "STALK"}, {"MERGE", "MERGE"},
    };
    std::map<std::string, std::map<std::string, std::string>> noms;
    // Several fields can share a nomenclature, as PRED1 and PRED2 do, so each file is read just
    // once.
    for (const tnamed &n : named)
        if (!noms.count(n.nomenclature))
            noms[n.nomenclature] = nomtable(n.nomenclature);
    const auto species = nomtable("NDV.DBF");
    const std::string code = trimblanks(map().gs().code());

    std::set<std::string> filled;
    for (size_t i = 0; i < contours.size(); ++i) {
        const std::string otdel = trimblanks(miktowin(contours[i]->owner->name));
        const std::string pod = trimblanks(miktowin(contours[i]->name));
        SCOPED_TRACE(otdel + "/" + toutf8(pod));
        const tfeature &f = features[i];
        // The row is found by compartment and sub-compartment together, since a sub-compartment's
        // name alone may repeat in other compartments. The map's names are converted to
        // Windows-1251 and trimmed first, or they would not match the table's text.
        const auto row = std::find_if(po.rows.begin(), po.rows.end(), [&](const auto &r) {
            return r.at("OTDEL") == otdel && r.at("POD") == pod;
        });
        ASSERT_NE(row, po.rows.end());
        char pid[32];
        // The compartment is padded with zeros to four digits: code 123, compartment 7 and
        // sub-compartment a give "123-0007-a". The name is added as Windows-1251 and the whole
        // converted afterwards.
        std::snprintf(pid, sizeof pid, "%s-%04d-", code.c_str(), std::atoi(otdel.c_str()));
        EXPECT_EQ(field(f, "PID"), toutf8(pid + pod));
        EXPECT_EQ(field(f, "OTDEL"), otdel);
        EXPECT_EQ(field(f, "POD"), toutf8(pod));
        std::string xa = field(f, "XA");
        // The area may be written with a decimal comma. std::stod would stop there in the C locale
        // and drop the fraction, so it is turned into a point before the numbers are compared.
        std::replace(xa.begin(), xa.end(), ',', '.');
        EXPECT_DOUBLE_EQ(std::stod(xa), std::stod(row->at("XA")));
        // A code with no entry makes the map insert an empty name, so the expected text for an
        // unknown land is empty and not an error.
        EXPECT_EQ(field(f, "ZEML"), toutf8(districts[row->at("ZEML")]));
        // A zero or blank TU is exported as an empty field, unlike the integer columns further
        // down, which show "0".
        EXPECT_EQ(field(f, "TU"), std::atoi(row->at("TU").c_str()) ? row->at("TU") : "");
        for (const tnamed &n : named) {
            const auto &names = noms[n.nomenclature];
            const auto it = names.find(row->at(n.column));
            // A code the nomenclature does not know is expected as an empty field, not as the bare
            // code.
            const std::string want = it == names.end() ? std::string() : cut(it->second, n.width);
            EXPECT_EQ(field(f, n.field), want) << n.field;
            if (!want.empty())
                filled.insert(n.field);
        }
        for (const auto &[name, column] : integers)
            EXPECT_EQ(field(f, name), std::to_string(std::atoi(row->at(column).c_str()))) << name;
        EXPECT_EQ(field(f, "NATURAB"), row->at("NATURAB") == "1" ? toutf8("Натура 2000 за птици"_w) : "");
        EXPECT_EQ(field(f, "NATURAH"),
                  row->at("NATURAH") == "1" ? toutf8("Натура 2000 за местообитание"_w) : "");

        // The first five species rows by NUMBER.
        std::vector<std::map<std::string, std::string>> rows;
        for (const auto &r : dv.rows)
            if (r.at("OTDEL") == otdel && r.at("POD") == pod)
                rows.push_back(r);
        // NUMBER is text here, so it is compared as an integer; as text, 10 would come before 9.
        // The stable sort leaves rows with equal numbers in table order.
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
            return std::atoi(a.at("NUMBER").c_str()) < std::atoi(b.at("NUMBER").c_str());
        });
        for (size_t n = 0; n < 5; ++n) {
            const std::string g = std::to_string(n + 1);
            // Groups beyond the last species row have to stay blank. H is checked along with the
            // name because a number could easily be written as 0 instead.
            if (n >= rows.size()) {
                EXPECT_EQ(field(f, "DV" + g), "");
                EXPECT_EQ(field(f, "H" + g), "");
                continue;
            }
            const auto dvname = species.find(rows[n].at("DV"));
            EXPECT_EQ(field(f, "DV" + g), dvname == species.end() ? "" : toutf8(dvname->second));
            // The leading "0" lets an empty field read as zero, where std::stod would throw, and
            // leaves other unsigned values as they are: "12.5" becomes "012.5". Both sides are
            // compared as numbers, so differing decimals or padding do not matter.
            for (const char *number : {"U", "W", "H", "B", "D", "HOARD", "HOARDH", "USAGE"})
                EXPECT_DOUBLE_EQ(std::stod("0" + field(f, number + g)), std::stod("0" + rows[n].at(number)))
                    << number << g;
            filled.insert("DV");
        }

        EXPECT_EQ(field(nas[i], "OTDEL"), otdel);
        EXPECT_EQ(field(nas[i], "POD"), toutf8(pod));
        EXPECT_EQ(field(nas[i], "DL"), cut(map().gs().name(), 30));
        // The full layer's VG and VP were checked against the nomenclatures above, so it is enough
        // that both layers agree.
        EXPECT_EQ(field(nas[i], "VG"), field(f, "VG"));
        EXPECT_EQ(field(nas[i], "VP"), field(f, "VP"));
    }
    // The generated data names something in most columns, so a lookup in the
    // wrong table cannot pass unnoticed.
    for (const char *column : {"VT", "VG", "VP", "PURPOS", "NASOKA", "MESTO", "DV"})
        EXPECT_TRUE(filled.count(column)) << column << " was never filled";
}

// Covers what the generated data need not contain: more than five species rows, rows stored out of
// order, and a contour with no row in the table.
TEST_F(shpexport, SpeciesGroupsTakeTheFirstFiveRowsByNumberAndAMissingRowGivesDefaults)
{
    std::vector<tcontour *> contours = exportedcontours(map(), true);
    ASSERT_GE(contours.size(), 2u);
    const std::string otdel = trimblanks(miktowin(contours[0]->owner->name));
    const std::string pod = trimblanks(miktowin(contours[0]->name));
    const auto species = nomtable("NDV.DBF");
    std::vector<std::string> codes;
    for (const auto &[code, name] : species)
        codes.push_back(code);
    // Each of the seven rows gets a species of its own, so a group filled from the wrong row has
    // the wrong code.
    ASSERT_GE(codes.size(), 7u);
    {
        // Seven rows more, in descending NUMBER, the smallest numbers of all.
        db::Table dv(project->tablefile("tDV"));
        // The sub-compartment's own rows go first, so that only the new ones compete for the five
        // groups. next() is called only when nothing was removed, as the loop counts on remove()
        // to bring up the following row.
        for (dv.first(); !dv.eof();) {
            if (trimblanks(dv.asstring("OTDEL")) == otdel && trimblanks(dv.asstring("POD")) == pod)
                dv.remove();
            else
                dv.next();
        }
        for (int i = 0; i < 7; ++i) {
            dv.append();
            // The keys are padded on the left to the full column widths of 5 and 8. The names must
            // not be longer than that, or the unsigned subtraction would wrap.
            dv.setstring("OTDEL", std::string(5 - otdel.size(), ' ') + otdel);
            dv.setstring("POD", std::string(8 - pod.size(), ' ') + pod);
            // Row i gets NUMBER 7 - i, the i-th species code and height 10 + i, so the row with
            // height 16 is number 1 and the row with height 10 is number 7.
            dv.setinteger("NUMBER", 7 - i);
            dv.setinteger("DV", std::stoi(codes[size_t(i)]));
            dv.setfloat("H", 10 + i);
            dv.post();
        }
        // The export reads the table from its file, so the new rows have to be on disk before
        // write() runs.
        dv.flush();
    }
    // A sub-compartment the table does not have.
    contours[1]->name = "q9";
    ASSERT_TRUE(write(podlayer)) << toutf8(error);
    const std::vector<tfeature> features = readback(file(podlayer, ".shp"));
    ASSERT_EQ(features.size(), contours.size());
    for (int n = 1; n <= 5; ++n) {
        // NUMBER n is the row written (7 - n)th.
        const size_t row = size_t(7 - n);
        EXPECT_EQ(field(features[0], "DV" + std::to_string(n)), toutf8(species.at(codes[row])));
        EXPECT_EQ(field(features[0], "H" + std::to_string(n)), std::to_string(10 + row));
    }
    const tfeature &missing = features[1];
    EXPECT_EQ(field(missing, "POD"), "q9");
    // The identifier is put together from the map, so it is there even without a table row.
    EXPECT_NE(field(missing, "PID").find("-q9"), std::string::npos);
    for (const char *name : {"VT", "VG", "ZEML", "SECH1", "DV1", "NATURAB"})
        EXPECT_EQ(field(missing, name), "") << name;
    // An integer column has no blank form: without a row it comes out as zero, while the looked-up
    // names stay empty.
    EXPECT_EQ(field(missing, "WISO"), "0");
}

TEST_F(shpexport, ProjectionFilesFollowTheMapsCoordinateSystem)
{
    // Nothing selected: the sets have no record, only their companions.
    struct tcase {
        int32_t csystem;
        bool geographic;
        std::vector<std::string> proj; // empty: no projection file
    };
    // Geographic output gets the same projection file whatever the map's system is, even an
    // undefined one. In map coordinates the file depends on the system, and for some there is
    // none.
    const std::vector<tcase> cases = {
        {csutm35, true, {"+proj=longlat", "+datum=WGS84"}},
        {csundefined, true, {"+proj=longlat", "+datum=WGS84"}},
        {csutm34, false, {"+proj=utm", "+zone=34", "+datum=WGS84"}},
        {cs2005z34, false, {"+proj=utm", "+zone=34", "+datum=WGS84"}},
        {csutm35, false, {"+proj=utm", "+zone=35", "+datum=WGS84"}},
        {cs2005z35, false, {"+proj=utm", "+zone=35", "+datum=WGS84"}},
        {cs2005cad,
         false,
         {"+proj=lcc", "+lat_1=42", "+lat_2=43.33333", "+lon_0=25.5", "+x_0=500000", "+y_0=4725824.3591"}},
        {cssofia, false, {}},
        {cs1970k9, false, {}},
        {csundefined, false, {}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::to_string(c.csystem) + (c.geographic ? " geographic" : ""));
        // Every case writes the same file names, so a projection file from the case before is
        // still there. A case that expects none therefore also tests that the old one is removed.
        map().csystem = c.csystem;
        ASSERT_TRUE(write(linelayer, c.geographic, false)) << toutf8(error);
        const fs::path prj = file(linelayer, ".prj");
        if (c.proj.empty()) {
            EXPECT_FALSE(fs::exists(prj)) << "the previous case's file stays";
            continue;
        }
        ASSERT_TRUE(fs::exists(prj));
        const std::string proj4 = kvtest::run("gdalsrsinfo -o proj4 '" + prj.string() + "'");
        // Each part is looked for by itself, so the order of the parameters and any others in the
        // output do not matter.
        for (const std::string &part : c.proj)
            EXPECT_NE(proj4.find(part), std::string::npos) << part << " not in " << proj4;
        // The layer's reader takes it too (once per kind of text).
        if (c.csystem == csutm35 || c.csystem == cs2005cad) {
            EXPECT_EQ(
                kvtest::run("ogrinfo -so -al '" + file(linelayer, ".shp").string() + "'").find("(unknown)"),
                std::string::npos);
        }
    }
}

TEST_F(shpexport, GeographicCoordinatesAgreeWithCs2cs)
{
    if (!fs::exists(kvtest::cs2cspath))
        GTEST_SKIP() << "cs2cs is needed (proj-bin)";
    // The map put into UTM zone 35 by its origin.
    tcontour *first = exportedcontours(map(), true).front();
    std::unique_ptr<tcollection> firstrings;
    ASSERT_TRUE(first->makepolygons(firstrings));
    map().csystem = csutm35;
    // The origin is moved so that the first corner of the first contour lands on x = 500000, the
    // central meridian of a UTM zone. This keeps the map within the zone, where both
    // transformations are exact enough to compare. The corner is at index 1, as the buffer counts
    // from there.
    map().originx = 500000 - double(firstrings->at<tpointbuf>(0)->x()[1]);
    ASSERT_TRUE(write(podlayer, true)) << toutf8(error);
    const std::vector<tfeature> features = readback(file(podlayer, ".shp"));
    const std::vector<tcontour *> contours = exportedcontours(map(), true);
    ASSERT_EQ(features.size(), contours.size());
    std::vector<kvtest::tcs2cspair> utm;
    tring got;
    for (size_t i = 0; i < contours.size(); ++i) {
        std::unique_ptr<tcollection> rings;
        ASSERT_TRUE(contours[i]->makepolygons(rings));
        const tpointbuf &outer = *rings->at<tpointbuf>(0);
        // The closing point is left out here and dropped from the written ring below, so that each
        // corner is converted once and both lists stay equally long.
        for (const auto &[x, y] : absolute(map(), outer, outer.count()))
            utm.push_back({x, y});
        // The written ring holds the same corners, perhaps the other way round.
        std::vector<std::pair<double, double>> corners(features[i].rings[0].begin(),
                                                       features[i].rings[0].end() - 1);
        // The export reverses a ring that runs counter-clockwise: A B C A is written as A C B A.
        // Without the closing point that is A C B, and reversing all but the first corner gives A
        // B C again, the order of the points sent to cs2cs.
        if (signedarea(absolute(map(), outer, outer.count() + 1)) > 0)
            std::reverse(corners.begin() + 1, corners.end());
        got.insert(got.end(), corners.begin(), corners.end());
    }
    const std::vector<kvtest::tcs2cspair> lonlat = kvtest::cs2cs(
        "+proj=utm +zone=35 +datum=WGS84 +units=m +no_defs +to +proj=longlat +datum=WGS84", utm);
    ASSERT_EQ(lonlat.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // A degree of latitude is about 111320 m, and a degree of longitude shrinks with the
        // cosine of the latitude. The differences are turned into metres so that one limit of 1
        // mm, some 0.000000009 degree, holds in both directions.
        const double north = (got[i].second - lonlat[i].b) * 111320;
        const double east =
            (got[i].first - lonlat[i].a) * 111320 * std::cos(lonlat[i].b / 180 * std::numbers::pi);
        ASSERT_LT(std::hypot(north, east), 0.001) << "point " << i;
    }
    EXPECT_NE(kvtest::readbytes(file(podlayer, ".prj")).find("GEOGCS"), std::string::npos);
}

TEST_F(shpexport, OnlySelectedContoursAndElementsAndNeverStarredNames)
{
    // The list is taken before the star is added, so its size still counts the contour that will
    // be left out.
    std::vector<tcontour *> all = exportedcontours(map(), true);
    ASSERT_GE(all.size(), 6u);
    all[1]->Select();
    all[4]->Select();
    all[5]->Select();
    // A starred name stays out, selected or not.
    all[5]->name += '*';
    tline *line = nullptr;
    for (int type = 0; type < tafile::linetypes && !line; ++type)
        line = map().lines(uint8_t(type)).head;
    ASSERT_NE(line, nullptr);
    line->Select();

    for (int layer : {podlayer, naslayer}) {
        ASSERT_TRUE(write(layer, false, false)) << toutf8(error);
        const std::vector<tfeature> features = readback(file(layer, ".shp"));
        ASSERT_EQ(features.size(), 2u);
        EXPECT_EQ(field(features[0], "POD"), toutf8(miktowin(all[1]->name)));
        EXPECT_EQ(field(features[1], "POD"), toutf8(miktowin(all[4]->name)));
    }
    ASSERT_TRUE(write(podlayer, false, true));
    // Exporting everything also skips the starred contour, hence one less than the list.
    EXPECT_EQ(readback(file(podlayer, ".shp")).size(), all.size() - 1);
    ASSERT_TRUE(write(linelayer, false, false));
    EXPECT_EQ(readback(file(linelayer, ".shp")).size(), 1u);

    // Nothing selected: header and index alone, file length 50 words, a box of zeros.
    ASSERT_TRUE(write(signlayer, false, false));
    // The main file and the index share the same 100-byte header. Its length at byte 24 is
    // big-endian and counts 16-bit words, so 100 bytes are 50, or 0x32. The 32 bytes from 36 are
    // the four doubles of the box. The explicit length in the string keeps its zero bytes.
    for (const char *extension : {".shp", ".shx"}) {
        const std::string bytes = kvtest::readbytes(file(signlayer, extension));
        ASSERT_EQ(bytes.size(), 100u);
        EXPECT_EQ(bytes.substr(24, 4), std::string("\0\0\0\x32", 4));
        EXPECT_EQ(bytes.substr(36, 32), std::string(32, '\0'));
    }
    EXPECT_TRUE(dbfplain::read(file(signlayer, ".dbf")).rows.empty());
}

TEST_F(shpexport, FileNamesTakeTheLayersSuffixAndAnUnderscoreBeforeADigit)
{
    const std::vector<std::pair<int, std::string>> cases = {{podlayer, "12pod"},
                                                            {naslayer, "12nas"},
                                                            {linelayer, "12lines"},
                                                            {signlayer, "12sings"},
                                                            {textlayer, "12texts"}};
    for (const auto &[layer, name] : cases) {
        // Only the file name decides about the underscore, not the folder, which here also starts
        // with a digit and must stay as it is. Base "12" becomes "_12pod".
        EXPECT_EQ(exports::shplayerbase(layer, "/d/1x/12"), "/d/1x/_" + name);
        // A name that has the underscore already gets no second one.
        EXPECT_EQ(exports::shplayerbase(layer, "/d/1x/_12"), "/d/1x/_" + name);
        EXPECT_EQ(exports::shplayerbase(layer, "/d/1x/a12"), "/d/1x/a" + name);
    }
    ASSERT_TRUE(write(naslayer, false, false, "7"));
    // The projection file is not in the list, because whether there is one depends on the map's
    // coordinate system.
    for (const char *extension : {".shp", ".shx", ".dbf", ".cpg"})
        EXPECT_TRUE(fs::exists(out / (std::string("_7nas") + extension))) << extension;
}

TEST_F(shpexport, TextDumpListsHeadersRecordsAndPointsOfAWrittenSet)
{
    for (int layer : {naslayer, linelayer, signlayer}) {
        SCOPED_TRACE(layer);
        ASSERT_TRUE(write(layer)) << toutf8(error);
        const fs::path shp = file(layer, ".shp");
        ASSERT_TRUE(exports::shpdumpfile(enginepath(shp), error)) << toutf8(error);
        const std::string text = kvtest::readbytes(fs::path(shp).replace_extension(".txt"));
        const std::vector<tfeature> features = readback(shp);
        auto count = [&text](const std::string &key) {
            size_t n = 0;
            for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
                ++n;
            return n;
        };
        // rfind with position 0 matches only at the start, so this checks that the dump begins
        // with these lines and not just that they occur.
        EXPECT_EQ(text.rfind("filename=" + shp.string() + "\r\nFileCode =9994\r\n", 0), 0u);
        EXPECT_EQ(count("\r\nindex file\r\nFileCode =9994\r\n"), 1u);
        EXPECT_EQ(count("recnumber ="), features.size());
        // The first record's first point as the reader has it, to 8 decimals.
        char first[80];
        // The expected line is built from the coordinates GDAL read, so the dump is compared with
        // an independent reader and not with the map.
        std::snprintf(first, sizeof first, "\r\n  0 %12.8f,%12.8f\r\n", features[0].rings[0][0].first,
                      features[0].rings[0][0].second);
        EXPECT_NE(text.find(first), std::string::npos) << first;
        EXPECT_NE(text.find("recnumber =1\r\nContentLen="), std::string::npos);
        // The first record follows straight after the 100-byte file header.
        EXPECT_NE(text.find("Position  =100\r\n"), std::string::npos);
        if (layer == naslayer) {
            // Each polygon has exactly one outer ring, so the number of clockwise rings equals the
            // number of features even where there are cut-outs.
            EXPECT_EQ(count("orien=TRUE"), features.size()) << "outer rings run clockwise";
        }
    }
    // A damaged file writes nothing.
    const fs::path shp = file(signlayer, ".shp");
    // Three bytes less leave the last record incomplete while the header still gives the full
    // length. The text file of the earlier dump is deleted, so one found afterwards could only
    // come from the failed call.
    fs::resize_file(shp, fs::file_size(shp) - 3);
    fs::remove(fs::path(shp).replace_extension(".txt"));
    EXPECT_FALSE(exports::shpdumpfile(enginepath(shp), error));
    EXPECT_FALSE(fs::exists(fs::path(shp).replace_extension(".txt")));
}

TEST_F(shpexport, AFailedExportLeavesTheEarlierSetAsItWas)
{
    // Takes in every name in the folder, not just the set's own, so a temporary file left behind
    // fails the comparison as a changed one does. A folder is noted by name only.
    auto snapshot = [this] {
        std::map<std::string, std::string> files;
        for (const auto &entry : fs::directory_iterator(out))
            files[entry.path().filename().string()] =
                entry.is_regular_file() ? kvtest::readbytes(entry.path()) : std::string("<folder>");
        return files;
    };
    // Each case spoils one thing between a good export and a failing one, and after() puts right
    // what would stop the next case.
    struct tcase {
        std::string name;
        std::function<void()> before; // after the earlier export
        bool geographic;
        std::function<void()> after;
    };
    const std::vector<tcase> cases = {
        // Points the transformation cannot take, after some were written.
        {"unconvertible point", [this] { map().csystem = csundefined; }, true, [] {}},
        // A folder where the projection file goes: nothing may be replaced.
        {"folder in the way",
         [this] {
             fs::remove(file(podlayer, ".prj"));
             // The entry inside makes the folder non-empty, so a plain remove or rename cannot
             // clear it out of the way.
             fs::create_directories(file(podlayer, ".prj") / "x");
         },
         false, [this] { fs::remove_all(file(podlayer, ".prj")); }},
        // A folder the user may not write to.
        {"read-only folder", [this] { fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec); },
         false, [this] { fs::permissions(out, fs::perms::owner_all); }},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name == "read-only folder" && geteuid() == 0) {
            std::printf("skipped: the read-only folder case, as root may write anywhere\n");
            continue;
        }
        // An earlier case may have left the system undefined. UTM zone 35 also gives the earlier
        // set a projection file, which the second case needs to replace with a folder.
        map().csystem = csutm35;
        // The earlier set: only the selected contours (none).
        ASSERT_TRUE(write(podlayer, false, false)) << toutf8(error);
        c.before();
        // Taken after before(), since that step changes the folder itself. The read-only case
        // leaves read and search permission, so both snapshots can still be made.
        const auto earlier = snapshot();
        // This call asks for all contours while the earlier set has none, so even a single file
        // replaced by the failed export would differ from the snapshot.
        EXPECT_FALSE(write(podlayer, c.geographic, true));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(snapshot(), earlier) << "a file changed, or one was left behind";
        c.after();
    }
}

} // namespace
