// Exchange files generated with known contents and planted faults, imported
// through the command-line driver as the program would import them, and the
// project folder's map, tables and findings compared with what was planted.
#include "foundation/codepage.h"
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
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// A line end or a tab closes a field, so empty fields inside a line are kept but an empty last one
// is dropped: "12\t\t7\t" gives "12", "" and "7". An empty line gives a row without fields, so
// callers test the size of a row before they index it.
std::vector<std::vector<std::string>> rows(const std::string &text)
{
    std::vector<std::vector<std::string>> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream l(line);
        for (std::string f; std::getline(l, f, '\t');)
            fields.push_back(f);
        out.push_back(fields);
    }
    return out;
}

struct tfound {
    int32_t code;
    int32_t line;
    bool operator<(const tfound &o) const { return code != o.code ? code < o.code : line < o.line; }
};

class ImportTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The "in" folder holds the exchange files. The "data" folder beside it is not made here:
        // the driver is only given its path.
        dir = kvtest::uniquetempdir("kv_import");
        fs::remove_all(dir);
        fs::create_directories(dir / "in");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes the generated file and imports it; the project folder, or empty.
    std::string import(const tzemgenfile &file, const std::string &flag = "--replace")
    {
        // The file name is the same at each call, so a second import in one test meets the project
        // of the first, and mapof can count on the map being les.A.
        const fs::path path = dir / "in" / "les.zem";
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the driver starts. Binary mode keeps the CR LF line ends and the code page bytes
        // as generated.
        std::ofstream(path, std::ios::binary) << file.text;
        const tresult r = kvtool({"import", path.string(), (dir / "data").string(), flag});
        // A driver that fails becomes an empty string, which the tests read as "not imported". The
        // messages are dropped here, so a test that needs them calls kvtool itself.
        if (r.status != 0)
            return {};
        std::string folder = r.out;
        // What the driver prints is taken whole as the folder's path. Its line end has to go, or
        // the paths built from it would name nothing.
        while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r'))
            folder.pop_back();
        return folder;
    }
    static std::string mapof(const std::string &folder) { return folder + "/les.A"; }

    // Asks the driver for the findings stored with the map. The code is the first field and the
    // line the fifth. Shorter rows are skipped, and a field that is no number makes std::stoi
    // throw, which fails the test.
    std::vector<tfound> findings(const std::string &folder)
    {
        const tresult r = kvtool({"errors", mapof(folder)});
        EXPECT_EQ(r.status, 0);
        std::vector<tfound> out;
        for (const auto &f : rows(r.out))
            if (f.size() >= 5)
                out.push_back({std::stoi(f[0]), std::stoi(f[4])});
        return out;
    }
    // The table of the project whose file name ends in the suffix.
    std::vector<std::vector<std::string>> table(const std::string &folder, std::string suffix)
    {
        // File names are compared in lower case and by exact length: two characters, the suffix,
        // then ".dbf". For "po" that is 8 characters, so a longer name that merely ends in
        // "po.dbf" is passed over.
        for (const auto &entry : fs::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            if (name.size() == 4 + suffix.size() + 2 && name.ends_with(suffix + ".dbf")) {
                // Read here, as another program reads it: header, then the
                // rows in file order, texts in UTF-8.
                db::Table t(entry.path(), db::Table::Mode::readonly);
                // Row 0 is the header, so the data starts at index 1. A table without records
                // still returns one row, and only a missing table returns none.
                std::vector<std::vector<std::string>> out(1);
                for (const db::Field &f : t.fields())
                    out[0].push_back(f.name);
                for (t.first(); !t.eof(); t.next()) {
                    out.emplace_back();
                    for (int i = 0; i < int(t.fields().size()); ++i)
                        out.back().push_back(cp1251::toutf8(t.asstring(i)));
                }
                return out;
            }
        }
        // This marks the test as failed but does not stop it, so a caller that goes on to index
        // the result must first check that it is not empty.
        ADD_FAILURE() << "no table *" << suffix << ".dbf in " << folder;
        return {};
    }

    fs::path dir;
};

// The drawn area of every sub-compartment, from the driver's map listing.
std::map<std::pair<std::string, std::string>, double> drawnareas(const std::string &listing)
{
    std::map<std::pair<std::string, std::string>, double> out;
    // A sub-compartment may be drawn as several contours, each a row of its own, so areas under
    // the same key are added: rows of 1.5 and 2.0 give 3.5. Lines of the listing without exactly
    // four fields, such as its counts, are left out.
    for (const auto &f : rows(listing))
        if (f.size() == 4)
            out[{f[0], f[1]}] += std::stod(f[3]);
    return out;
}

// Gives -1 for a name that is not there. Callers must check for it before casting to size_t, where
// -1 would become a huge index.
int column(const std::vector<std::string> &header, const std::string &name)
{
    const auto it = std::find(header.begin(), header.end(), name);
    return it == header.end() ? -1 : int(it - header.begin());
}

// One test per version, so that the versions run side by side.
class EveryVersion : public ImportTest, public ::testing::WithParamInterface<int32_t>
{
};

TEST_P(EveryVersion, CleanFilesReadWithoutFindings)
{
    const int32_t version = GetParam();
    tzemgenoptions options;
    options.version = version;
    options.compartments = 3;
    options.subcompartments = 5;
    // The seed follows the version, so each version reads different data, yet the same data on
    // every run.
    options.seed = uint64_t(version);
    const tzemgenfile file = generatezem(options);
    const std::string folder = import(file);
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::path(folder).filename().string().ends_with("_2024"));

    // Only the hunting tables that a 2.12 file must carry may be missing.
    for (const tfound &f : findings(folder))
        ADD_FAILURE() << "finding " << f.code << " on line " << f.line;

    // Every sub-compartment is drawn with its area, and its row holds
    // the documented area.
    const auto drawn = drawnareas(kvtool({"map", mapof(folder)}).out);
    const auto po = table(folder, "po");
    ASSERT_FALSE(po.empty());
    const int otdel = column(po[0], "OTDEL"), pod = column(po[0], "POD"), larea = column(po[0], "LAREA");
    ASSERT_TRUE(otdel >= 0 && pod >= 0 && larea >= 0);
    std::map<std::pair<std::string, std::string>, double> documented;
    for (size_t i = 1; i < po.size(); ++i) {
        // Table fields are padded on the left, while the manifest's keys are not: "  2" must
        // become "2" to match. A field of spaces alone becomes empty, since erasing up to npos
        // removes everything.
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(' '));
            return s;
        };
        documented[{trim(po[i][size_t(otdel)]), trim(po[i][size_t(pod)])}] = std::stod(po[i][size_t(larea)]);
    }
    for (const tzemgensub &sub : file.manifest.subcompartments) {
        // The manifest keeps this name in Windows-1251. The listing and the table are compared in
        // UTF-8, so the key is converted before either map is searched.
        const std::pair key{sub.otdel, std::string(cp1251::toutf8(sub.pod))};
        ASSERT_TRUE(drawn.count(key)) << key.first << "/" << key.second;
        // The tolerance is one unit or a ten-thousandth of the area, whichever is larger: 1 for an
        // area of 4000, 5 for one of 50000.
        EXPECT_NEAR(drawn.at(key), sub.drawnarea, std::max(1.0, sub.drawnarea * 1e-4)) << key.second;
        ASSERT_TRUE(documented.count(key)) << key.first << "/" << key.second;
        // Half a unit of the second decimal: the documented area must come through to two
        // decimals.
        EXPECT_NEAR(documented.at(key), sub.docarea, 0.005);
    }
}

INSTANTIATE_TEST_SUITE_P(Import, EveryVersion, ::testing::Values(100, 210, 211, 212),
                         [](const auto &info) { return "v" + std::to_string(info.param); });

TEST_F(ImportTest, EveryPlantedFindingIsRecordedOnItsLine)
{
    tzemgenoptions options;
    options.version = 212;
    options.compartments = 3;
    options.subcompartments = 5;
    // Code 1 makes the reader refuse the whole file, as the next test shows, so planted here it
    // would leave no project to look for the others in.
    for (int32_t code : zemplantablecodes())
        if (code != 1)
            options.plant.insert(code);
    const tzemgenfile file = generatezem(options);
    const std::string folder = import(file);
    ASSERT_FALSE(folder.empty());
    const std::vector<tfound> found = findings(folder);
    std::set<int32_t> codes;
    for (const tfound &f : found)
        codes.insert(f.code);
    for (const tzemgenfinding &p : file.manifest.findings) {
        const bool there = std::any_of(found.begin(), found.end(), [&](const tfound &f) {
            // A planted line of 0 means the finding belongs to no particular line, so its code
            // alone is enough. Otherwise both the code and the line must agree.
            return f.code == p.code && (p.line == 0 || f.line == p.line);
        });
        EXPECT_TRUE(there) << "planted " << p.code << " on line " << p.line;
    }
    // Nothing of a kind that was not planted.
    std::set<int32_t> planted;
    for (const tzemgenfinding &p : file.manifest.findings)
        planted.insert(p.code);
    // Only codes are compared in this direction, so a planted fault may raise its finding on
    // further lines too.
    for (int32_t code : codes)
        EXPECT_TRUE(planted.count(code)) << "unplanted finding " << code;
}

TEST_F(ImportTest, AVersionTheReaderRefusesIsNotImported)
{
    tzemgenoptions options;
    options.plant = {1};
    EXPECT_TRUE(import(generatezem(options)).empty());
}

TEST_F(ImportTest, ImportingAgainReplacesOnlyWhenTheUserSaysSo)
{
    tzemgenoptions options;
    options.compartments = 2;
    options.subcompartments = 4;
    const tzemgenfile file = generatezem(options);
    const std::string folder = import(file);
    ASSERT_FALSE(folder.empty());
    const auto before = table(folder, "po");

    // Kept: the import stops and the tables stay as they were.
    EXPECT_TRUE(import(file, "--keep").empty());
    // Rows are compared in file order together with the header, so a table rewritten in another
    // order would also fail.
    EXPECT_EQ(table(folder, "po"), before);

    // Replaced: the same rows again, not twice over.
    EXPECT_EQ(import(file, "--replace"), folder);
    EXPECT_EQ(table(folder, "po"), before);
    EXPECT_TRUE(findings(folder).empty());
}

// Every file under the folder with its bytes; folders by name alone.
std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> out;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // Names are relative to the folder, so two snapshots can be compared key by key. Folders
        // get a fixed text for their contents, so that an empty one left behind still shows up as
        // a change.
        out[fs::relative(entry.path(), folder).string()] =
            entry.is_directory() ? std::string("(folder)")
                                 : std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// Names that are gone or have other bytes come first, then those only in the second snapshot. No
// name appears twice, and an empty result means the two are identical.
std::vector<std::string> changed(const std::map<std::string, std::string> &a,
                                 const std::map<std::string, std::string> &b)
{
    std::vector<std::string> out;
    for (const auto &[name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes)
            out.push_back(name);
    for (const auto &[name, bytes] : b)
        if (!a.count(name))
            out.push_back(name);
    return out;
}

// The user's path through the driver: a project imported, then files that
// fail imported over it; it stays byte for byte until one is accepted.
TEST_F(ImportTest, AProjectStaysAsItWasUntilAFileIsAccepted)
{
    tzemgenoptions options;
    options.compartments = 2;
    options.subcompartments = 3;
    const tzemgenfile old = generatezem(options);
    const std::string folder = import(old);
    ASSERT_FALSE(folder.empty());
    const auto before = snapshot(folder);

    // Another seed gives the new file other contents, so an import that wrongly went through would
    // show in the bytes. The fault is planted after next is generated and so reaches only the
    // refused text.
    options.seed = 2;
    const tzemgenfile next = generatezem(options);
    options.plant = {1};
    const std::string refused = generatezem(options).text;
    // Finds the last data row and keeps its four-byte start plus two more bytes: found at 1000,
    // the text ends after byte 1006. The file then breaks off within a row, with no END_TABLE
    // after it.
    const std::string cut = next.text.substr(0, next.text.rfind("\r\nD ") + 6);
    struct tcase {
        const char *what;
        std::string text, name, flag, message;
        bool blocked = false;
    };
    // The cases run one after another on the same project, so each must leave it untouched for the
    // next. The --keep and blocked-copy cases use the good file, so only the flag or the obstacle
    // can stop them.
    const tcase cases[] = {
        {"a file cut inside a table", cut, "les.zem", "--replace",
         "Файлът les.zem е непълен: липсва END_TABLE"},
        {"a refused header", refused, "les.zem", "--replace", "Грешна версия на файла 2.00"},
        {"the old data kept", next.text, "les.zem", "--keep", "В директорията вече има данни за ДГС"},
        {"the file in UTF-8", cp1251::toutf8(miktowin(next.text)), "les.zem", "--replace",
         "е в кодировка UTF-8. Обменният файл е в кодировка МИК"},
        {"a folder where the copy goes", next.text, "other.zem", "--replace",
         "не може да се копира в директорията " + cp1251::toutf8(folder) + "/", true},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        // A folder takes the name that the copy of the exchange file needs, and the folder inside
        // keeps it from being empty, so it cannot simply be replaced by a file.
        if (c.blocked)
            fs::create_directories(fs::path(folder) / c.name / "inside");
        // Taken after the obstacle is made, so that the obstacle itself does not count as a change
        // by the import.
        const auto blocked = snapshot(folder);
        const fs::path path = dir / "in" / c.name;
        std::ofstream(path, std::ios::binary) << c.text;
        const tresult r = kvtool({"import", path.string(), (dir / "data").string(), c.flag});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(changed(snapshot(folder), blocked), std::vector<std::string>{});
        // The obstacle must go again, or the comparison with the first snapshot after the loop
        // would find it.
        if (c.blocked)
            fs::remove_all(fs::path(folder) / c.name);
    }
    EXPECT_EQ(changed(snapshot(folder), before), std::vector<std::string>{});

    // Accepted: the new file's tables and copy, the old map as the backup.
    EXPECT_EQ(import(next), folder);
    const auto after = snapshot(folder);
    EXPECT_EQ(after.at("les.zem"), next.text);
    EXPECT_EQ(after.at("les.BAK"), before.at("les.A"));
    EXPECT_NE(table(folder, "po"), std::vector<std::vector<std::string>>{});
    // The sub-compartment table must hold other bytes than before, which shows that the new file's
    // data went in and not just its copy. Both spellings of the name are accepted.
    for (const auto &[name, bytes] : before) {
        if (name.ends_with("po.dbf") || name.ends_with("PO.dbf")) {
            EXPECT_NE(after.at(name), bytes);
        }
    }
}

} // namespace
