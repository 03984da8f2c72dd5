// The shapefile import of cadastral properties ("SHP кадастър") of a
// generated land district of 50,000 properties with their attributes
// (district, identifier, territory and ownership kinds, land uses,
// locality), against ogr2ogr converting the same shapefile to GeoJSON, a
// whole process, in the same run.
//
// The shapefile is made once, before the benchmarks, by ogr2ogr from GeoJSON
// written here; it has no .prj, so it is in the system of the cadastral file
// and no point is transformed.
#include "cadastre/import/shpimport.h"
#include "bench/forestproject.h"
#include "cadastre/files/afilec.h"
#include "foundation/ask.h"
#include "project/tables/dbfile.h"
#include "tests/cadastre/import/shpfixture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{

namespace fs = std::filesystem;

constexpr int32_t propertycount = 50000;
const char *const ekatte = "12345";

const fs::path &workdir()
{
    static const fs::path dir = [] {
        fs::path d = forestbench::benchfolder("bench_shpimport");
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

fs::path shapefile()
{
    return workdir() / "props.shp";
}

// Any message shown during the import is a failure of the run.
class tcountingasker : public tasker
{
  public:
    int ask(const tmsgrequest &request) override
    {
        if (!shown++)
            first = request.text;
        return 0;
    }
    int shown = 0;
    std::string first;
};

void BM_Shpimport(benchmark::State &state)
{
    tcountingasker asker;
    taskerscope scope(&asker);
    const fs::path data = workdir() / "data";
    std::string error;
    int32_t contours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        opentables().done();
        std::error_code ec;
        fs::remove_all(data, ec);
        fs::create_directories(data);
        auto file = std::make_unique<cadfiles::tafilec>(nullptr, tfloatrect{0, 0, 1000, 1000});
        file->setfilename((data / "props.a").string());
        file->setcsystem(9);
        state.ResumeTiming();
        const bool imported = importshp(*file, shapefile().string(), nullptr,
                                        [](std::string_view code) { return code == ekatte; });
        state.PauseTiming();
        if (!imported && error.empty())
            error = "the shapefile was not imported: " + asker.first;
        contours = file->contourcount();
        file.reset();
        opentables().done();
        state.ResumeTiming();
    }
    state.counters["properties"] = propertycount;
    state.counters["contours"] = contours;
    if (error.empty() && contours != propertycount)
        error = "imported " + std::to_string(contours) + " properties";
    if (error.empty() && asker.shown)
        error = std::to_string(asker.shown) + " messages shown, the first: " + asker.first;
    if (!error.empty())
        state.SkipWithError(error.c_str());
}

void BM_Ogr2ogrGeojson(benchmark::State &state)
{
    const fs::path out = workdir() / "out.geojson";
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove(out, ec);
        state.ResumeTiming();
        const std::string command =
            "ogr2ogr -f GeoJSON '" + out.string() + "' '" + shapefile().string() + "' >/dev/null 2>&1";
        failed = failed || std::system(command.c_str()) != 0;
    }
    if (failed)
        state.SkipWithError("ogr2ogr failed");
}

} // namespace

BENCHMARK(BM_Shpimport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ogr2ogrGeojson)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (!shptest::hastool("ogr2ogr"))
        return 1;
    if (!shptest::makeshapefile(workdir(), "props",
                                shptest::districtfeatures(ekatte, propertycount, 401000.5, 4702000.25)))
        return 1;
    benchmark::Initialize(&argc, argv);
    {
        forestbench::tengine engine;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(workdir(), ec);
    return 0;
}
