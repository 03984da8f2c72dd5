// KML of every sub-compartment of generated forestry enterprises of 2,000 and
// 20,000 sub-compartments, placed in UTM zone 35 so that every point converts
// to WGS 84: the growth from the smaller to the larger is what is watched.
// Each enterprise is imported once before its export is timed.
#include "bench/forestproject.h"
#include "exports/kml.h"
#include "geodesy/csystem.h"
#include "mapdoc/document/afile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

namespace
{

namespace fs = std::filesystem;

forestbench::tengine &engine()
{
    static forestbench::tengine e;
    return e;
}

tafile &enterprise(int64_t subcompartments)
{
    static std::map<int64_t, std::unique_ptr<tafile>> made;
    std::unique_ptr<tafile> &map = made[subcompartments];
    if (map)
        return *map;
    engine();
    map = std::make_unique<tafile>();
    if (const std::string error = forestbench::importgenerated(*map, "kv_kmlexport_bench", subcompartments);
        !error.empty())
        throw std::runtime_error(error);
    map->csystem = csutm35;
    map->originx = 350000;
    map->originy = 4700000;
    return *map;
}

void BM_KmlExport(benchmark::State &state)
{
    tafile &map = enterprise(state.range(0));
    const fs::path out = forestbench::benchfolder("kv_kmlexport_bench") / "out.kml";
    for (auto _ : state)
        exports::writemapkml(enginepath(out), map, false);
    state.counters["bytes"] = double(fs::file_size(out));
}

} // namespace

BENCHMARK(BM_KmlExport)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(forestbench::benchfolder("kv_kmlexport_bench"), ignored);
    return 0;
}
