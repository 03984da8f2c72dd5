// The shapefile export of the sub-compartments with all their data (polygons
// with cut-outs and the 128 attribute fields) of a generated project of
// 20,000 and of 2,000 sub-compartments, against ogr2ogr writing the same
// polygons and attributes as a shapefile from GeoJSON, a whole process, in
// the same run. The GeoJSON is made before the timing by ogr2ogr from our
// own export, so both write the same features.
#include "exports/shpexport.h"
#include "bench/forestproject.h"
#include "foundation/files.h"
#include "mapdoc/document/afile.h"
#include "project/tables/dbfile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{

namespace fs = std::filesystem;

const fs::path &workdir()
{
    static const fs::path dir = [] {
        fs::path d = forestbench::benchfolder("bench_shpexport");
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The imported projects, freed before the engine stops.
std::map<int64_t, std::unique_ptr<tafile>> &maps()
{
    static std::map<int64_t, std::unique_ptr<tafile>> all;
    return all;
}

// The imported project of each size, kept for the run.
tafile &project(int64_t size)
{
    std::unique_ptr<tafile> &map = maps()[size];
    if (!map) {
        map = std::make_unique<tafile>();
        if (std::string error = forestbench::importgenerated(*map, "bench_shpexport", size); !error.empty())
            throw std::runtime_error(error);
    }
    return *map;
}

std::string outbase(int64_t size, const char *name)
{
    const fs::path folder = workdir() / ("out" + std::to_string(size));
    fs::create_directories(folder);
    return enginepath(folder / name);
}

void BM_Shpexport(benchmark::State &state)
{
    tafile &map = project(state.range(0));
    std::string error;
    for (auto _ : state)
        if (!exports::exportshplayer(1, outbase(state.range(0), "les"), map, false, true, error))
            break;
    state.counters["contours"] = map.contourcount();
    if (!error.empty())
        state.SkipWithError(error.c_str());
}

void BM_Ogr2ogrShapefile(benchmark::State &state)
{
    const int64_t size = state.range(0);
    tafile &map = project(size);
    const fs::path geojson = workdir() / ("pod" + std::to_string(size) + ".geojson");
    std::string error;
    if (!fs::exists(geojson)) {
        if (!exports::exportshplayer(1, outbase(size, "src"), map, false, true, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const std::string make = "ogr2ogr -f GeoJSON '" + geojson.string() + "' '" +
                                 nativepath(outbase(size, "srcpod")).string() + ".shp' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) {
            state.SkipWithError("ogr2ogr could not write the GeoJSON");
            return;
        }
    }
    const fs::path out = workdir() / ("ogr" + std::to_string(size));
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(out, ec);
        state.ResumeTiming();
        const std::string command = "ogr2ogr -f 'ESRI Shapefile' -lco ENCODING=CP1251 '" + out.string() +
                                    "' '" + geojson.string() + "' >/dev/null 2>&1";
        failed = failed || std::system(command.c_str()) != 0;
    }
    if (failed)
        state.SkipWithError("ogr2ogr failed");
}

} // namespace

BENCHMARK(BM_Shpexport)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ogr2ogrShapefile)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (std::system("ogr2ogr --version >/dev/null 2>&1") != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    {
        forestbench::tengine engine;
        benchmark::RunSpecifiedBenchmarks();
        maps().clear();
        opentables().done();
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(workdir(), ec);
    return 0;
}
