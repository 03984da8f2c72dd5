// Generated cadastral exchange files imported through the command-line
// driver into an empty district folder: what the map file received, the
// reading log beside it and the district's register tables, and the exit
// status of imports that fail.
#include "foundation/cp1251.h"
#include "tests/integration/kvtoolrun.h"
#include "tests/support/tempdir.h"
#include "tests/tools/cadgen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Splits text at line feeds and drops a carriage return before each, so logs with either line
// ending compare equal. Blank lines inside the text are kept, but a final line feed adds no empty
// entry.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        out.push_back(l);
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so the tests do not share their folder; generated
// inputs go into its "in" subfolder, apart from the district folders.
class CadImportToolTest : public ::testing::Test
{
  protected:
    CadImportToolTest() : dir("kv_cadimporttool") {}

    fs::path write(const cadgen::tcadgenfile &g, const std::string &name)
    {
        fs::create_directories(dir.path() / "in");
        const fs::path path = dir.path() / "in" / name;
        // Binary mode keeps the generated code page and line endings as they are. The unnamed
        // stream closes at the end of the statement, so the file is complete before the driver
        // opens it.
        std::ofstream(path, std::ios::binary) << g.bytes;
        return path;
    }

    kvtest::ttempdir dir;
};

TEST_F(CadImportToolTest, BothVariantsImportIntoAnEmptyDistrictFolder)
{
    struct tcase {
        const char *name;
        bool cad;
        cadgen::tcodepage codepage;
    };
    // The variant, the version and the code page change together with the extension.
    const tcase cases[] = {{"plan.cad", true, cadgen::tcodepage::cp866},
                           {"plan.zem", false, cadgen::tcodepage::mik}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        cadgen::tcadgenoptions o;
        o.cad = c.cad;
        o.version = c.cad ? "4.03" : "3.00";
        o.codepage = c.codepage;
        // Plants each problem from 0 up to and including lastproblem; g.log then holds the lines
        // the import has to report for them.
        for (int p = 0; p <= int(cadgen::lastproblem); ++p)
            o.plant.insert(cadgen::tproblem(p));
        const cadgen::tcadgenfile g = cadgen::generatecad(o);
        const fs::path source = write(g, c.name);
        // Both inputs have the stem "plan" and so the same log name, plan.txt; a folder for each
        // case keeps the second import from meeting the results of the first.
        const fs::path district = dir.path() / (std::string("district-") + c.name);
        const tresult r = kvtool({"cadimport", source.string(), district.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const fs::path log = district / "plan.txt";
        // The driver's whole output is compared, so the order of the counts and the tabs matter as
        // well as the numbers.
        const std::string expected =
            "lines\t" + std::to_string(g.lines) + "\ntexts\t" + std::to_string(g.texts) + "\nsigns\t" +
            std::to_string(g.signs) + "\npoints\t" + std::to_string(g.points) + "\ncontours\t" +
            std::to_string(g.contours) + "\ndistrict\t" + o.ekatte + "\nlog\t" + log.string() + "\n";
        EXPECT_EQ(r.out, expected);
        // The reading log lies beside the map file, in Windows-1251.
        std::vector<std::string> logged = lines(
            std::string(std::istreambuf_iterator<char>(std::ifstream(log, std::ios::binary).rdbuf()), {}));
        ASSERT_FALSE(logged.empty());
        // The Bulgarian heading is 22 characters, one byte each in Windows-1251. Only this start
        // is compared, and the line is then removed so that the rest can be matched with g.log as
        // a whole.
        EXPECT_EQ(logged.front().substr(0, 22), std::string("Протокол от четене на "_w));
        logged.erase(logged.begin());
        EXPECT_EQ(logged, g.log);
        // The exchange file is copied beside the map file, the district's tables made there.
        EXPECT_TRUE(fs::exists(district / c.name));
        for (const char *suffix : {"KE", "SO", "OT", "IZ"})
            EXPECT_TRUE(fs::exists(district / (o.ekatte + suffix + ".dbf"))) << suffix;
    }
}

TEST_F(CadImportToolTest, AFailedImportExitsWithAnError)
{
    cadgen::tcadgenoptions refused;
    refused.version = "2.10";
    cadgen::tcadgenoptions nodistrict;
    nodistrict.noekatte = true;
    struct tcase {
        const char *what;
        std::vector<std::string> args;
        // 1 is for an import that fails, 2 for a command line the driver cannot use.
        int status;
    };
    const std::string district = (dir.path() / "d").string();
    // The write() calls run while the table is built, so their files exist before the first
    // import; gone.cad is never written. The content of p.txt is a generated exchange file like
    // the others, which leaves its extension as the reason to refuse it.
    const tcase cases[] = {
        {"refused version",
         {"cadimport", write(cadgen::generatecad(refused), "v.cad").string(), district},
         1},
        {"no district", {"cadimport", write(cadgen::generatecad(nodistrict), "n.cad").string(), district}, 1},
        {"missing file", {"cadimport", (dir.path() / "gone.cad").string(), district}, 1},
        {"other extension", {"cadimport", write(cadgen::generatecad({}), "p.txt").string(), district}, 1},
        {"no folder", {"cadimport", (dir.path() / "in" / "v.cad").string()}, 2},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        const tresult r = kvtool(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.out.empty());
        // Only a wrong command line is answered with the usage text.
        if (c.status == 2) {
            EXPECT_NE(r.err.find("kvtool cadimport FILE.cad|FILE.zem DISTRICTFOLDER"), std::string::npos);
        }
    }
    // A refused file still leaves its log.
    EXPECT_TRUE(fs::exists(dir.path() / "d" / "v.txt"));
}

} // namespace
