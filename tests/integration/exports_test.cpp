// The KML, separated-text and workbook exports through the command-line
// driver on an imported project, each file read back by another program's
// reader: the sub-compartment lines and the five files "from the exchange
// file" by Python's csv module, the 1ГТ form and the acceptance protocol by
// python3-xlrd; a map without a reference point gives no KML, and formats or
// options the driver does not know write nothing.
#include "foundation/cp1251.h"
#include "tests/integration/kvtoolrun.h"
#include "tests/support/spreadsheet.h"
#include "tests/support/tempdir.h"
#include "tests/tools/zemgen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Rows of a ";"-separated Windows-1251 file as Python's csv module reads them:
// the number of fields of each row.
std::vector<size_t> csvshape(const fs::path &file, const fs::path &work)
{
    const fs::path script = work / "shape.py";
    std::ofstream(script) << "import csv, sys\n"
                             "with open(sys.argv[1], encoding='cp1251', newline='') as f:\n"
                             "    for row in csv.reader(f, delimiter=';'):\n"
                             "        print(len(row))\n";
    int status = -1;
    const std::string out =
        kvtest::run("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "'", &status);
    std::vector<size_t> shape;
    if (status != 0)
        return shape;
    std::istringstream in(out);
    size_t n = 0;
    while (in >> n)
        shape.push_back(n);
    return shape;
}

class ExportsTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        dir = kvtest::uniquetempdir("kv_exports");
        fs::create_directories(dir / "in");
        tzemgenoptions options;
        options.totalsubcompartments = 40;
        options.compartments = 4;
        const fs::path zem = dir / "in" / "les.zem";
        std::ofstream(zem, std::ios::binary) << generatezem(options).text;
        const tresult r = kvtool({"import", zem.string(), (dir / "data").string(), "--replace"});
        ASSERT_EQ(r.status, 0);
        map = r.out.substr(0, r.out.find('\n')) + "/les.A";
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    static inline fs::path dir;
    static inline std::string map;
};

TEST_F(ExportsTest, EachFormatIsReadBackByAnotherProgram)
{
    ASSERT_TRUE(fs::exists("/usr/bin/python3"));
    const bool xlrd = kvtest::havexlrd();
    const struct tcase {
        const char *out;
        std::vector<std::string> options;
        std::vector<std::string> files; // written beside OUT
        const char *reader;             // "csv", "xlrd" or "ogr"
        const char *contains;           // in the first row or a cell (UTF-8)
    } cases[] = {
        {"names.csv", {}, {"names.csv"}, "csv", "LESOID;DL;OTDEL;PODOTDEL;VT;"},
        {"codes.csv", {"--codes"}, {"codes.csv"}, "csv", "LESOID;DL;OTDEL;PODOTDEL;VT;"},
        {"zem.csv",
         {"--zem"},
         {"zem_podotdeli.csv", "zem_dv.csv", "zem_co.csv", "zem_lr.csv", "zem_hu.csv"},
         "csv",
         "LESOID;DL;OTDEL;PODOTDEL;"},
        {"ogf1.xls", {}, {"ogf1.xls"}, "xlrd", "Иглолистни"},
        {"protocol.xls", {"--protocol"}, {"protocol.xls"}, "xlrd", "ПРОТОКОЛ"},
        {"map.mif", {}, {"map.mif", "map.mid"}, "ogr", "Layer name: map"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.out);
        const fs::path out = dir / "out" / c.out;
        fs::create_directories(out.parent_path());
        std::vector<std::string> args = {"export", map, out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const tresult r = kvtool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string &name : c.files) {
            const fs::path file = out.parent_path() / name;
            ASSERT_TRUE(fs::exists(file)) << name;
            if (c.reader == std::string("csv")) {
                const std::vector<size_t> shape = csvshape(file, dir);
                ASSERT_FALSE(shape.empty()) << name;
                // The hunting grounds' lines carry their kind's name after the header's fields.
                const size_t fields = shape[0] + (name.ends_with("_hu.csv") ? 1 : 0);
                for (size_t row = 1; row < shape.size(); ++row)
                    EXPECT_EQ(shape[row], fields) << name << " row " << row;
                std::ifstream in(file, std::ios::binary);
                std::string first;
                std::getline(in, first);
                if (name.ends_with("_lr.csv") || name.ends_with("_hu.csv"))
                    EXPECT_TRUE(first.starts_with("LOVID;DL;")) << first;
                else
                    EXPECT_TRUE(first.starts_with(c.contains)) << first;
                continue;
            }
            if (c.reader == std::string("ogr")) {
                if (!name.ends_with(".mif"))
                    continue;
                const std::string command = "ogrinfo -ro -so -al '" + file.string() + "' 2>&1";
                std::string info;
                if (FILE *pipe = ::popen(command.c_str(), "r")) {
                    char buffer[4096];
                    size_t n = 0;
                    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                        info.append(buffer, n);
                    ::pclose(pipe);
                }
                EXPECT_NE(info.find(c.contains), std::string::npos) << info;
                const size_t at = info.find("Feature Count: ");
                ASSERT_NE(at, std::string::npos) << info;
                EXPECT_GT(std::atoi(info.c_str() + at + 15), 0) << info;
                continue;
            }
            if (!xlrd) {
                std::cerr << "python3-xlrd is missing: " << name << " not read back\n";
                continue;
            }
            const std::string dump = kvtest::xlrddump(file, dir);
            EXPECT_EQ(dump.rfind("failed", 0), std::string::npos) << dump;
            EXPECT_NE(dump.find(c.contains), std::string::npos) << dump;
        }
    }
}

TEST_F(ExportsTest, WhatCannotBeWrittenWritesNothing)
{
    const struct tcase {
        const char *out;
        std::vector<std::string> options;
        int status;
        const char *message; // in the messages, UTF-8
    } cases[] = {
        // The generated map is in the 1970 system, which has no conversion to WGS 84 here.
        {"map.kml", {}, 1, "няма преобразуване към WGS 84"},
        {"map.txt", {}, 1, "no export writes .txt"},
        {"map.csv", {"--bogus"}, 2, "usage"},
        {"map.xls", {"--codes"}, 2, "usage"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.out);
        const fs::path out = dir / "none" / c.out;
        fs::create_directories(out.parent_path());
        std::vector<std::string> args = {"export", map, out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const tresult r = kvtool(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(out.parent_path()));
    }
}

} // namespace
