// Import of generated CAD exchange files of 5,000 and 50,000 properties with
// their register tables (streets, localities, issuers, orders, addresses,
// documents, properties, subjects, rights, buildings, regulation plots),
// through the map window's entry point into a fresh district folder, the
// steps after the last line included.
//
// Peak memory is measured before any benchmark holds data: child processes
// write the files, and the command-line driver imports each in a child of
// its own whose maximum resident set is compared with that of the driver
// importing a file of four properties (what starting the engine costs).
#include "cadastre/import/cadimport.h"
#include "cadastre/files/afilec.h"
#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/strokefont.h"
#include "mapdoc/services/cadsvc.h"
#include "project/enginestart.h"
#include "project/tables/dbfile.h"
#include "tests/tools/cadgen.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

const fs::path &workdir()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("bench_cadimport_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

fs::path benchfile(int64_t properties)
{
    return workdir() / ("in" + std::to_string(properties)) / "plan.cad";
}

// Written in a child, so that the generator's memory never counts for this
// process or the children it starts later.
bool writefile(int64_t properties)
{
    const pid_t pid = fork();
    if (pid == 0) {
        cadgen::tcadgenoptions o;
        o.properties = int32_t(properties);
        fs::create_directories(benchfile(properties).parent_path());
        std::ofstream(benchfile(properties), std::ios::binary) << cadgen::generatecad(o).bytes;
        _exit(0);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The driver's maximum resident set importing the file; -1 when it failed.
long importrss(int64_t properties)
{
    const std::string tool = (fs::read_symlink("/proc/self/exe").parent_path() / "kvtool").string();
    const std::string file = benchfile(properties).string();
    const std::string district = (workdir() / ("child" + std::to_string(properties))).string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execl(tool.c_str(), tool.c_str(), "cadimport", file.c_str(), district.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss * 1024L;
}

struct tmeasure {
    long startup = -1, peak = -1;
};
std::map<int64_t, tmeasure> &memory()
{
    static std::map<int64_t, tmeasure> m;
    return m;
}

class tengine
{
  public:
    tengine()
    {
        if (std::string missing = loadfonts(); !missing.empty())
            throw std::runtime_error("fonts missing beside the program");
        startengine();
        cadimport::registercadimport();
    }
    ~tengine() { stopengine(); }
    tengine(const tengine &) = delete;
    tengine &operator=(const tengine &) = delete;
};

// Any other message shown during an import is a failure of the run.
class tcountingasker : public tasker
{
  public:
    int ask(const tmsgrequest &request) override
    {
        // The notice about the default nomenclature's format comes with
        // every reading and asks nothing.
        if (request.text.find(".NOM ") != std::string::npos)
            return 0;
        if (!shown++)
            first = request.text;
        return 0;
    }
    int shown = 0;
    std::string first;
};

void BM_Cadimport(benchmark::State &state)
{
    tcountingasker asker;
    taskerscope scope(&asker);
    const fs::path source = benchfile(state.range(0));
    const fs::path data = workdir() / ("data" + std::to_string(state.range(0)));
    std::string error;
    int32_t contours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        opentables().done();
        std::error_code ec;
        fs::remove_all(data, ec);
        fs::create_directories(data);
        auto map = std::make_unique<cadfiles::tafilec>(nullptr, tfloatrect{0, 0, 1000, 1000});
        state.ResumeTiming();
        const bool imported =
            cadreaders().importcad(*map, enginepath(source), enginepath(data / "map.a"), nullptr, 0, 0);
        state.PauseTiming();
        if (!imported && error.empty())
            error = "the file was not imported: " + asker.first;
        contours = map->contourcount();
        map.reset();
        opentables().done();
        state.ResumeTiming();
    }
    std::error_code ec;
    fs::remove_all(data, ec);
    const uintmax_t bytes = fs::file_size(source, ec);
    state.counters["properties"] = double(state.range(0));
    state.counters["contours"] = contours;
    state.counters["file_bytes"] = double(bytes);
    if (error.empty() && asker.shown)
        error = std::to_string(asker.shown) + " messages shown, the first: " + asker.first;
    const tmeasure &m = memory()[state.range(0)];
    if (m.peak < 0 || m.startup < 0) {
        if (error.empty())
            error = "the driver's import failed or kvtool is not built beside the benchmark";
    } else {
        state.counters["startup_rss_bytes"] = double(m.startup);
        state.counters["import_peak_rss_bytes"] = double(m.peak);
        // The target: at most 20 times the exchange file.
        state.counters["rss_over_startup_per_file_byte"] = double(m.peak - m.startup) / double(bytes);
    }
    if (!error.empty())
        state.SkipWithError(error.c_str());
}

} // namespace

BENCHMARK(BM_Cadimport)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    constexpr int64_t tiny = 4;
    // Named here, before the children that write into it are forked.
    workdir();
    for (const int64_t n : {tiny, int64_t(5000), int64_t(50000)})
        if (!writefile(n))
            return 1;
    const long startup = importrss(tiny);
    for (const int64_t n : {int64_t(5000), int64_t(50000)})
        memory()[n] = {startup, importrss(n)};
    benchmark::Initialize(&argc, argv);
    {
        tengine engine;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(workdir(), ec);
    return 0;
}
