// The MIF/MID export of generated forestry enterprises of 2,000 and 20,000
// sub-compartments, with every attribute looked up: the growth for ten times
// the data. Each enterprise is imported once before its export is timed.
#include "bench/forestproject.h"
#include "exports/mifwriter.h"
#include "foundation/strutil.h"
#include "mapdoc/document/gs.h"
#include "project/tables/dmdata.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace
{

namespace fs = std::filesystem;
constexpr const char *bench = "bench_mifexport";

// One imported enterprise per size; an empty text, or why it is missing.
struct tproject {
    std::unique_ptr<tafile> map = std::make_unique<tafile>();
    std::string error;
};
std::map<int64_t, tproject> &projects()
{
    static std::map<int64_t, tproject> made;
    return made;
}
tproject &project(int64_t subcompartments)
{
    auto [it, fresh] = projects().try_emplace(subcompartments);
    if (fresh)
        it->second.error = forestbench::importgenerated(*it->second.map, bench, subcompartments);
    return it->second;
}

void BM_MifExport(benchmark::State &state)
{
    tproject &p = project(state.range(0));
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    std::string folder, name, extension;
    splitfilename(p.map->name, folder, name, extension);
    T_DMData data(folder, p.map->gs().code());
    const fs::path base = forestbench::benchfolder(bench) / "outpod";
    for (auto _ : state) {
        tmifwriter writer;
        writer.initpod(enginepath(base), p.map.get(), false, true);
        writer.setdata(&data);
        if (!writer.Export() || writer.written() < state.range(0) / 2)
            state.SkipWithError("the pair was not written");
    }
    fs::path mif = base;
    mif += ".mif";
    state.counters["bytes"] = double(fs::file_size(mif));
}

} // namespace

BENCHMARK(BM_MifExport)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    {
        forestbench::tengine engine;
        benchmark::RunSpecifiedBenchmarks();
        projects().clear();
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(forestbench::benchfolder(bench), ec);
    return 0;
}
