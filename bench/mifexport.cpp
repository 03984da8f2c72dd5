// The MIF/MID export of generated forestry enterprises of 2,000 and 20,000
// sub-compartments, with every attribute looked up: the growth for ten times
// the data. Each enterprise is imported once before its export is timed; the
// engine starts as the program starts, from the program folder beside the
// executable (fonts, nomenclature, code tables).
#include "exports/mifwriter.h"
#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/strokefont.h"
#include "foundation/strutil.h"
#include "geodesy/transtable.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/nomenclature/cadnom.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "project/checks/checkstartup.h"
#include "project/enginestart.h"
#include "project/exchange/zemimport.h"
#include "project/findings/errmarkerfile.h"
#include "project/findings/errornames.h"
#include "project/tables/dbfile.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "project/tables/gsstore.h"
#include "project/tables/tablelayer.h"
#include "tests/tools/zemgen.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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

// Replaces the project's old data and says yes to what follows; prints nothing.
class treplaceasker : public tasker
{
  public:
    int ask(const tmsgrequest &request) override
    {
        if (request.kind == tmsgrequest::choice)
            return 1;
        if (request.buttons & mbYes)
            return mrYes;
        return mrOk;
    }
};

// The program's start-up as far as import and export need it.
class tengine
{
  public:
    tengine() : scope_(&asker_)
    {
        if (!loadfonts().empty())
            throw std::runtime_error("the stroke fonts are missing beside the benchmark");
        startengine();
        dir_ = fs::temp_directory_path() / ("kv_mifexport_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        shellsettings().datadir = enginepath(dir_ / "data") + "/";
    }
    ~tengine()
    {
        stopengine();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    tengine(const tengine &) = delete;
    tengine &operator=(const tengine &) = delete;

    const fs::path &dir() const { return dir_; }

  private:
    treplaceasker asker_;
    taskerscope scope_;
    fs::path dir_;
};

tengine &engine()
{
    static tengine e;
    return e;
}

// One generated enterprise: its exchange file, imported once.
struct tenterprise {
    std::string zem;
    std::unique_ptr<tafile> map;
};

tenterprise &enterprise(int64_t subcompartments)
{
    static std::map<int64_t, tenterprise> made;
    tenterprise &e = made[subcompartments];
    if (e.map)
        return e;
    tzemgenoptions options;
    options.version = 212;
    options.compartments = int32_t(subcompartments / 20);
    options.totalsubcompartments = int32_t(subcompartments);
    const fs::path path = engine().dir() / ("les" + std::to_string(subcompartments) + ".zem");
    std::ofstream(path, std::ios::binary) << generatezem(options).text;
    e.zem = enginepath(path);
    e.map = std::make_unique<tafile>();
    if (!importforestzem(*e.map, e.zem, nullptr))
        throw std::runtime_error("the generated enterprise was not imported");
    return e;
}

void BM_MifExport(benchmark::State &state)
{
    tenterprise &e = enterprise(state.range(0));
    std::string folder, name, extension;
    splitfilename(e.map->name, folder, name, extension);
    T_DMData data(folder, e.map->gs().code());
    const fs::path base = engine().dir() / "outpod";
    for (auto _ : state) {
        tmifwriter writer;
        writer.initpod(enginepath(base), e.map.get(), false, true);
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

BENCHMARK_MAIN();
