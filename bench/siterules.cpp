// The checks every check run makes (site rules, conservation value,
// self-intersections) on projects imported from generated exchange files of
// 2,000 and 20,000 sub-compartments. The Natura 2000 check is left out: it
// asks the map layers' web service for the sites, and a benchmark must not
// depend on the network.
#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/strokefont.h"
#include "geodesy/transtable.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/nomenclature/cadnom.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "project/checks/checkrun.h"
#include "project/checks/checkstartup.h"
#include "project/tables/dbfile.h"
#include "project/tables/dmnom.h"
#include "project/enginestart.h"
#include "project/findings/errdbfile.h"
#include "project/findings/errmarkerfile.h"
#include "project/findings/errornames.h"
#include "project/findings/errors.h"
#include "project/tables/gsstore.h"
#include "project/tables/tablelayer.h"
#include "project/exchange/zemimport.h"
#include "tests/tools/zemgen.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

constexpr int subspercompartment = 20;

const fs::path &workdir()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("bench_siterules_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// What the program sets up at its start, without the map layers: no Natura
// 2000 service, and the check that would ask it unhooked.
class tengine
{
  public:
    tengine()
    {
        if (std::string missing = loadfonts(); !missing.empty())
            throw std::runtime_error("fonts missing beside the program");
        startengine();
        sitecheckhooks().checknatura = nullptr;
    }
    ~tengine() { stopengine(); }
    tengine(const tengine &) = delete;
    tengine &operator=(const tengine &) = delete;
};

// Any message shown is a failure of the run.
class tcountingasker : public tasker
{
  public:
    int ask(const tmsgrequest &) override
    {
        ++shown;
        return 0;
    }
    int shown = 0;
};

tcountingasker &quietasker()
{
    static tcountingasker asker;
    setasker(&asker);
    return asker;
}

struct tproject {
    std::unique_ptr<tafile> map = std::make_unique<tafile>();
    int32_t subcompartments = 0;
    int32_t importfindings = 0;
    std::string error;
};

int32_t errorrows(const tafile &map)
{
    Terrdbfile errors(errortableowner(map));
    return errors.isactive() ? errors.recordcount() : -1;
}

// Imported once per size; released before the tables close.
std::map<int64_t, tproject> &projects()
{
    static std::map<int64_t, tproject> p;
    return p;
}

tproject &project(int64_t subcompartments)
{
    auto found = projects().find(subcompartments);
    if (found != projects().end())
        return found->second;
    tproject &p = projects()[subcompartments];
    tzemgenoptions options;
    options.totalsubcompartments = int32_t(subcompartments);
    options.compartments = int32_t(subcompartments / subspercompartment);
    const tzemgenfile file = generatezem(options);
    p.subcompartments = int32_t(file.manifest.subcompartments.size());
    const fs::path folder = workdir() / std::to_string(subcompartments);
    fs::create_directories(folder / "data");
    const fs::path path = folder / "les.zem";
    std::ofstream(path, std::ios::binary) << file.text;
    shellsettings().datadir = enginepath(folder / "data") + "/";
    if (!importforestzem(*p.map, enginepath(path), nullptr))
        p.error = "the file was not imported";
    else if ((p.importfindings = errorrows(*p.map)) != 0)
        // Each run starts from the emptied table, which is the state after
        // an import only when the import found nothing.
        p.error = "the import recorded findings";
    return p;
}

void BM_Siterules(benchmark::State &state)
{
    tcountingasker &asker = quietasker();
    tproject &p = project(state.range(0));
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    asker.shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The rows a check deletes stay in the file until it is packed;
            // each run begins as the first run after the import does.
            Terrdbfile errors(errortableowner(*p.map));
            errors.zap();
        }
        state.ResumeTiming();
        runchecks(*p.map, nullptr, false);
    }
    state.counters["subcompartments"] = p.subcompartments;
    state.counters["contours"] = p.map->contourcount();
    state.counters["findings_import"] = p.importfindings;
    state.counters["findings_after"] = errorrows(*p.map);
    state.counters["markers"] = p.map->errmarkers().count();
    if (asker.shown)
        state.SkipWithError((std::to_string(asker.shown) + " messages shown").c_str());
}

} // namespace

BENCHMARK(BM_Siterules)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    {
        tengine engine;
        benchmark::RunSpecifiedBenchmarks();
        projects().clear();
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(workdir(), ec);
    return 0;
}
