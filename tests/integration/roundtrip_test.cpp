// A generated exchange file imported, written back in every version through
// the command-line driver, and the result imported into another data folder:
// tables, map and findings must come back as they were, except for what the
// format of that version cannot carry.
#include "foundation/cp1251.h"
#include "platform/db/dbf.h"
#include "tests/integration/kvtoolrun.h"
#include "tests/support/tempdir.h"
#include "tests/tools/zemgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

std::string firstline(std::string text)
{
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

// A table as another program reads it: the header, then the rows.
struct ttable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    int column(const std::string &name) const
    {
        const auto it = std::find(header.begin(), header.end(), name);
        return it == header.end() ? -1 : int(it - header.begin());
    }
    // Rows in a stable order: the tables' physical order is not the content.
    std::vector<std::vector<std::string>> sorted() const
    {
        auto s = rows;
        std::sort(s.begin(), s.end());
        return s;
    }
};

ttable readtable(const fs::path &path)
{
    ttable out;
    db::Table t(path, db::Table::Mode::readonly);
    for (const db::Field &f : t.fields())
        out.header.push_back(f.name);
    for (t.first(); !t.eof(); t.next()) {
        out.rows.emplace_back();
        for (int i = 0; i < int(t.fields().size()); ++i)
            out.rows.back().push_back(cp1251::toutf8(t.asstring(i)));
    }
    return out;
}

// The project tables of a folder by the suffix after the two-letter code.
std::map<std::string, ttable> projecttables(const std::string &folder)
{
    std::map<std::string, ttable> out;
    for (const auto &entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        if (name.size() < 7 || !name.ends_with(".dbf") || name.ends_with("er.dbf"))
            continue;
        out[name.substr(2, name.size() - 6)] = readtable(entry.path());
    }
    return out;
}

// The generated file with the enterprise's outline added: one line around the
// map's window and a contour under the identifier that marks the outline.
std::string withoutline(std::string text)
{
    const size_t window = text.find("\r\nWINDOW ");
    std::istringstream corners(text.substr(window + 9, text.find('\r', window + 2) - window - 9));
    double ymin = 0, xmin = 0, ymax = 0, xmax = 0;
    corners >> ymin >> xmin >> ymax >> xmax;
    const size_t layer = text.find("LAYER LESO\r\n");
    const size_t line = text.find("\r\nL ", layer);
    std::istringstream record(text.substr(line + 4, 20));
    std::string code;
    record >> code;
    auto point = [](double y, double x) { return "1 " + std::to_string(y) + " " + std::to_string(x) + "; "; };
    const std::string outline = "L " + code + " 900001 2\r\n" + point(ymin, xmin) + point(ymin, xmax) +
                                point(ymax, xmax) + "\r\n" + point(ymax, xmin) + point(ymin, xmin) +
                                "\r\nC 2 999000000 " + std::to_string((ymin + ymax) / 2) + " " +
                                std::to_string((xmin + xmax) / 2) + "\r\n900001 \r\n";
    text.insert(text.find("END_LAYER\r\n", layer), outline);
    text.insert(text.find("END_CONTROL\r\n", layer),
                "CONTUR_AREA 999000000 " + std::to_string((ymax - ymin) * (xmax - xmin)) + "\r\n");
    return text;
}

// The generated file with one compartment given another number: its label
// and the compartment field of every table row that has one.
std::string renumbered(const std::string &text, int from, int to)
{
    std::istringstream in(text);
    std::string out, table;
    bool label = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("TABLE "))
            table = line.substr(6, line.find('\r') - 6);
        // PODOTDELI has the compartment third (3 wide), the other
        // sub-compartment tables second (4 wide).
        const size_t field = table == "PODOTDELI" ? 2 : 1;
        const int width = table == "PODOTDELI" ? 3 : 4;
        const bool keyed =
            table == "PODOTDELI" || table == "PODOTDELI1" || table == "WOODTYPE" || table == "COMPOSITE";
        if (label && line == "\"" + std::to_string(from) + "\"\r")
            line = "\"" + std::to_string(to) + "\"\r";
        label = line.starts_with("T 503 ");
        if (keyed && line.starts_with("D ")) {
            size_t start = 0;
            for (size_t k = 0; k < field; ++k)
                start = line.find(',', start) + 1;
            const size_t end = line.find(',', start);
            if (std::stoi(line.substr(start, end - start)) == from) {
                std::string number = std::to_string(to);
                line.replace(start, end - start, std::string(size_t(width) - number.size(), ' ') + number);
            }
        }
        out += line + "\n";
    }
    return out;
}

struct tfinding {
    int32_t code;
    std::string line;
    bool operator<(const tfinding &o) const { return code != o.code ? code < o.code : line < o.line; }
    bool operator==(const tfinding &o) const = default;
};

class RoundTripTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        dir = kvtest::uniquetempdir("kv_roundtrip");
        fs::remove_all(dir);
        fs::create_directories(dir / "in");
        // Four compartments: the fourth carries a bird site numbered above 999.
        tzemgenoptions options;
        options.version = 212;
        options.compartments = 4;
        options.subcompartments = 3;
        options.seed = 13;
        file = generatezem(options);
        importoriginal(withoutline(file.text));
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    static void importoriginal(const std::string &text)
    {
        const fs::path path = dir / "in" / "les.zem";
        std::ofstream(path, std::ios::binary) << text;
        const tresult r = kvtool({"import", path.string(), (dir / "data0").string(), "--replace"});
        ASSERT_EQ(r.status, 0);
        original = firstline(r.out);
        originalmap = kvtool({"map", original + "/les.A"}).out;
    }

    // Writes the original project in the version; the written file's path.
    static std::string writeback(const std::string &version)
    {
        std::string name = version;
        name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
        const std::string out = (dir / ("v" + name + ".zem")).string();
        EXPECT_EQ(kvtool({"export", original + "/les.A", out, "--version", version}).status, 0);
        return out;
    }

    // Imports into a data folder of its own; the project folder, or empty.
    static std::string reimport(const std::string &zem, const std::string &data)
    {
        const tresult r = kvtool({"import", zem, (dir / data).string(), "--replace"});
        return r.status == 0 ? firstline(r.out) : std::string();
    }

    static std::vector<tfinding> findings(const std::string &map)
    {
        std::vector<tfinding> out;
        std::istringstream in(kvtool({"errors", map}).out);
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            std::istringstream l(line);
            for (std::string s; std::getline(l, s, '\t');)
                f.push_back(s);
            if (f.size() >= 6)
                out.push_back({std::stoi(f[0]), f[4]});
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // The map listing with the hunting regions left out (versions before
    // 2.12 have no hunting layer).
    static std::string withouthunting(const std::string &listing)
    {
        std::istringstream in(listing);
        std::string out;
        for (std::string line; std::getline(in, line);)
            if (!line.starts_with("hunting regions"))
                out += line + "\n";
        return out;
    }

    // The original tables as a written version must bring them back: each
    // sub-compartment keeps its own fire danger, the columns the version
    // lacks are 0, and without HRAJON and HUNTINGS the hunting tables stay
    // empty.
    static std::map<std::string, ttable> expected(int version)
    {
        std::map<std::string, ttable> tables = projecttables(original);
        ttable &po = tables.at("po");
        std::vector<std::string> lost;
        if (version < 211)
            lost = {"NATURAB", "NATURAH", "MESTOOB", "ZONANB", "ZONANH"};
        if (version < 212)
            for (const char *c : {"NASOKIST", "VG18"})
                lost.push_back(c);
        for (auto &row : po.rows) {
            for (const std::string &c : lost)
                row[size_t(po.column(c))].assign(1, '0');
        }
        if (version < 212)
            for (const char *t : {"lr", "lov", "lc", "vd"})
                tables.at(t).rows.clear();
        return tables;
    }

    static void comparetables(const std::map<std::string, ttable> &want, const std::string &folder)
    {
        const std::map<std::string, ttable> got = projecttables(folder);
        ASSERT_EQ(got.size(), want.size());
        for (const auto &[name, table] : want) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(got.count(name));
            EXPECT_EQ(got.at(name).header, table.header);
            const auto a = got.at(name).sorted(), b = table.sorted();
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i)
                for (size_t k = 0; k < a[i].size() && k < table.header.size(); ++k)
                    EXPECT_EQ(a[i][k], b[i][k]) << "row " << i << " column " << table.header[k];
        }
    }

    static inline fs::path dir;
    static inline tzemgenfile file;
    static inline std::string original, originalmap;
};

TEST_F(RoundTripTest, TheOriginalReadsCleanWithItsHuntingLayerAndOutline)
{
    ASSERT_FALSE(original.empty());
    ASSERT_NE(originalmap.find("hunting regions\t2"), std::string::npos) << originalmap;
    // The outline is in the map, and no check takes it for a sub-compartment.
    ASSERT_NE(originalmap.find("999"), std::string::npos) << originalmap;
    for (const tfinding &f : findings(original + "/les.A"))
        ADD_FAILURE() << "finding " << f.code << " on line " << f.line;
}

// One test per version, so that the versions run side by side.
struct tversioncase {
    int version;
    const char *text;
};

class EveryReadableVersion : public RoundTripTest, public ::testing::WithParamInterface<tversioncase>
{
};

TEST_P(EveryReadableVersion, ComesBackWithOnlyWhatItCannotCarry)
{
    ASSERT_FALSE(original.empty());
    const tversioncase c = GetParam();
    const std::string zem = writeback(c.text);
    const std::string folder = reimport(zem, std::string("data") + std::to_string(c.version));
    ASSERT_FALSE(folder.empty());
    // The written file names the project's year: it comes back into a
    // folder of the same name, whatever the day of writing.
    EXPECT_EQ(fs::path(folder).filename(), fs::path(original).filename());
    std::string name = c.text;
    name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
    const std::string map = folder + "/v" + name + ".A";

    // What a version cannot carry is lost without a finding: the written
    // file reads back as clean as the original.
    for (const tfinding &f : findings(map))
        ADD_FAILURE() << "finding " << f.code << " on line " << f.line;
    // The map listing (counts, compartments, contours and their areas)
    // is the same; the hunting layer comes back with 2.12, whose HRAJON and
    // HUNTINGS rows name its contours, and is not written before it.
    const std::string listing = kvtool({"map", map}).out;
    if (c.version >= 212) {
        EXPECT_EQ(listing, originalmap);
    } else {
        EXPECT_EQ(withouthunting(listing), withouthunting(originalmap));
        EXPECT_NE(listing.find("hunting regions\t0"), std::string::npos);
    }
    comparetables(expected(c.version), folder);
}

INSTANTIATE_TEST_SUITE_P(RoundTrip, EveryReadableVersion,
                         ::testing::Values(tversioncase{210, "2.10"}, tversioncase{211, "2.11"},
                                           tversioncase{212, "2.12"}),
                         [](const auto &info) { return "v" + std::to_string(info.param.version); });

TEST_F(RoundTripTest, VersionTwoHundredIsWrittenButRefusedByTheReader)
{
    const std::string zem = writeback("2.00");
    std::ifstream in(zem, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        ASSERT_TRUE(!line.empty() && line.back() == '\r') << "line " << lines.size() + 1 << " without CR LF";
        line.pop_back();
        lines.push_back(line);
    }
    auto has = [&](const std::string &line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_EQ(lines.at(0), "HEADER");
    EXPECT_EQ(lines.at(1), "VERSION    2.00");
    // "1970,Балтийска" in the MIK code page, no zone.
    EXPECT_TRUE(has("COORDTYPE  1970,\x81\xa0\xab\xb2\xa8\xa9\xb1\xaa\xa0"));
    EXPECT_TRUE(has("LAYER LESO"));
    EXPECT_TRUE(has("CONTROL LESO"));
    EXPECT_TRUE(has("F PREDNA    S   2  0  2"));
    std::vector<std::string> tables;
    for (const std::string &l : lines)
        if (l.starts_with("TABLE "))
            tables.push_back(l.substr(6));
    EXPECT_EQ(tables, std::vector<std::string>{"PODOTDELI"});
    // One PODOTDELI row per contour, each with the 15 fields.
    size_t rows = 0;
    for (const std::string &l : lines)
        if (l.starts_with("D ")) {
            ++rows;
            EXPECT_EQ(std::count(l.begin(), l.end(), ','), 14) << l;
        }
    size_t contours = 0;
    for (const tzemgensub &s : file.manifest.subcompartments)
        contours += s.idents.size();
    EXPECT_EQ(rows, contours);

    // The reader stops at the version with its message and imports nothing:
    // the data folder it would have made is not left behind.
    const tresult r = kvtool({"import", zem, (dir / "data200").string(), "--replace"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Грешна версия на файла 2.00"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "data200"));
}

// A real compartment "999" beside the enterprise's outline: its
// sub-compartments get their areas and no finding on import, and come back
// from the written file under their own identifiers with their rows.
class RealCompartment999Test : public RoundTripTest
{
  protected:
    static void SetUpTestSuite()
    {
        dir = kvtest::uniquetempdir("kv_roundtrip999");
        fs::remove_all(dir);
        fs::create_directories(dir / "in");
        tzemgenoptions options;
        options.version = 212;
        options.compartments = 2;
        options.subcompartments = 3;
        options.seed = 13;
        file = generatezem(options);
        importoriginal(withoutline(renumbered(file.text, 2, 999)));
    }
};

TEST_F(RealCompartment999Test, ItsSubCompartmentsKeepTheirAreasAndRowsThroughARoundTrip)
{
    ASSERT_FALSE(original.empty());
    for (const tfinding &f : findings(original + "/les.A"))
        ADD_FAILURE() << "finding " << f.code << " on line " << f.line;
    const ttable po = projecttables(original).at("po");
    size_t rows = 0;
    for (const auto &row : po.rows)
        if (row[size_t(po.column("OTDEL"))].find("999") != std::string::npos) {
            ++rows;
            EXPECT_GT(std::stod(row[size_t(po.column("AREA"))]), 0) << row[size_t(po.column("POD"))];
            EXPECT_GT(std::stod(row[size_t(po.column("XA"))]), 0) << row[size_t(po.column("POD"))];
        }
    size_t generated = 0;
    for (const tzemgensub &s : file.manifest.subcompartments)
        generated += s.otdel == "2";
    EXPECT_EQ(rows, generated);
    EXPECT_GT(rows, 0u);

    const std::string zem = writeback("2.12");
    std::ifstream in(zem, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t outlines = 0;
    for (size_t at = written.find("CONTUR_AREA  999000000 "); at != std::string::npos;
         at = written.find("CONTUR_AREA  999000000 ", at + 1))
        ++outlines;
    EXPECT_EQ(outlines, 1u);
    const std::string folder = reimport(zem, "data212");
    ASSERT_FALSE(folder.empty());
    for (const tfinding &f : findings(folder + "/v212.A"))
        ADD_FAILURE() << "finding " << f.code << " on line " << f.line;
    EXPECT_EQ(withouthunting(kvtool({"map", folder + "/v212.A"}).out), withouthunting(originalmap));
    comparetables(expected(212), folder);
}

} // namespace
