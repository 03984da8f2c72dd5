// The shapefile layers written by the command-line driver: a generated
// project imported, then "export MAP.A OUT.shp"; GDAL counts in every set
// what the driver's map listing counts in the map.
#include "tests/integration/kvtoolrun.h"
#include "tests/support/spreadsheet.h"
#include "tests/support/tempdir.h"
#include "tests/tools/zemgen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

// "Feature Count: N" of a set as ogrinfo reports it; -1 when it cannot read it.
long features(const fs::path &shp)
{
    std::istringstream lines(kvtest::run("ogrinfo -so -al '" + shp.string() + "'"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Feature Count: ", 0) == 0)
            return std::stol(line.substr(15));
    return -1;
}

TEST(kvtoolshp, EveryLayerOfTheMapIsWrittenBesideTheOutput)
{
    if (!fs::exists("/usr/bin/ogrinfo"))
        GTEST_SKIP() << "GDAL's ogrinfo is needed (gdal-bin)";
    const kvtest::ttempdir dir("kv_shpexport");
    tzemgenoptions options;
    options.totalsubcompartments = 40;
    options.compartments = 2;
    std::ofstream(dir.path() / "les.zem", std::ios::binary) << generatezem(options).text;
    const tresult imported =
        kvtool({"import", (dir.path() / "les.zem").string(), (dir.path() / "data").string()});
    ASSERT_EQ(imported.status, 0);
    const std::string map = imported.out.substr(0, imported.out.find('\n')) + "/les.A";

    // The map's own counts: "lines N", "texts N", "signs N", "contours N".
    std::map<std::string, long> counts;
    std::istringstream listing(kvtool({"map", map}).out);
    for (std::string line; std::getline(listing, line);)
        if (const size_t tab = line.find('\t'); tab != std::string::npos && counts.size() < 6)
            counts[line.substr(0, tab)] = std::atol(line.c_str() + tab + 1);
    ASSERT_GT(counts["contours"], 0);

    const tresult written = kvtool({"export", map, (dir.path() / "out" / "x.shp").string()});
    ASSERT_NE(written.status, 0) << "the output's folder does not exist";
    fs::create_directories(dir.path() / "out");
    ASSERT_EQ(kvtool({"export", map, (dir.path() / "out" / "x.shp").string()}).status, 0);
    const std::map<std::string, std::string> layers = {
        {"pod", "contours"}, {"nas", "contours"}, {"lines", "lines"}, {"sings", "signs"}, {"texts", "texts"}};
    for (const auto &[suffix, count] : layers) {
        const fs::path shp = dir.path() / "out" / ("x" + suffix + ".shp");
        ASSERT_TRUE(fs::exists(shp)) << shp;
        EXPECT_EQ(features(shp), counts[count]) << suffix;
        for (const char *extension : {".shx", ".dbf", ".cpg"})
            EXPECT_TRUE(fs::exists(fs::path(shp).replace_extension(extension))) << suffix << extension;
    }
}

} // namespace
