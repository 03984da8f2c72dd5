// Import of generated forestry exchange files of 2,000 and 20,000
// sub-compartments: everything importforestzem does (the copy into the project
// folder, the tables, the map saved as .A, the area comparison and the reader's
// checks), each run into a fresh data folder.
//
// The peak memory of an import is measured apart from the timing: the
// command-line driver beside this program imports the same file in a child
// process, and the child's maximum resident set is compared with that of the
// driver reading a tiny map, which is what starting the engine alone costs.
#include "project/exchange/zemimport.h"
#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/strokefont.h"
#include "geodesy/transtable.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/nomenclature/cadnom.h"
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
#include "project/tables/gsstore.h"
#include "project/tables/tablelayer.h"
#include "tests/tools/zemgen.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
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

// About twenty sub-compartments to a compartment, as in a real enterprise.
constexpr int subspercompartment = 20;

const fs::path &workdir()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("bench_zemimport_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

struct tbenchfile {
    fs::path path;
    tzemgenmanifest manifest;
    uintmax_t bytes = 0;
};

// Written once per size; the reader's input for every run.
const tbenchfile &benchfile(int64_t subcompartments)
{
    static std::map<int64_t, tbenchfile> files;
    tbenchfile &f = files[subcompartments];
    if (f.path.empty()) {
        tzemgenoptions options;
        options.totalsubcompartments = int32_t(subcompartments);
        options.compartments = int32_t(subcompartments / subspercompartment);
        tzemgenfile generated = generatezem(options);
        const fs::path folder = workdir() / ("in" + std::to_string(subcompartments));
        fs::create_directories(folder);
        f.path = folder / "les.zem";
        std::ofstream(f.path, std::ios::binary) << generated.text;
        f.manifest = std::move(generated.manifest);
        f.bytes = fs::file_size(f.path);
    }
    return f;
}

// What the program sets up at its start, as far as the import needs it; the
// map layers (Natura 2000 service) are not part of the import.
class tengine
{
  public:
    tengine()
    {
        if (std::string missing = loadfonts(); !missing.empty())
            throw std::runtime_error("fonts missing beside the program");
        startengine();
    }
    ~tengine() { stopengine(); }
    tengine(const tengine &) = delete;
    tengine &operator=(const tengine &) = delete;
};

// Any message shown during an import is a failure of the run.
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

// The child's exit status and maximum resident set in bytes, or -1 when it
// could not be run.
struct tchildrun {
    int status = -1;
    long maxrss = -1;
};

// Starts the driver on behalf of the benchmark. A process forked from another
// and then replaced by a program has the larger of both resident sets as its
// maximum (the kernel carries the old one over), so the driver is started by
// this small process, forked before the benchmark holds any data.
class tlauncher
{
  public:
    void start()
    {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(down[1]);
            close(up[0]);
            serve(down[0], up[1]);
            _exit(0);
        }
        close(down[0]);
        close(up[1]);
        if (pid_ < 0) {
            close(down[1]);
            close(up[0]);
            return;
        }
        to_ = down[1];
        from_ = up[0];
    }
    void stop()
    {
        if (pid_ <= 0)
            return;
        close(to_);
        close(from_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    tchildrun run(const std::vector<std::string> &args)
    {
        std::string request;
        for (const std::string &a : args)
            request.append(a).push_back('\0');
        const uint32_t size = uint32_t(request.size());
        tchildrun result;
        if (pid_ <= 0 || !writeall(to_, &size, sizeof size) || !writeall(to_, request.data(), size) ||
            !readall(from_, &result, sizeof result))
            return {};
        return result;
    }
    // The launcher's own maximum resident set: no measurement can fall below it.
    long floor() const { return floor_; }
    void setfloor(long bytes) { floor_ = bytes; }

  private:
    static bool writeall(int fd, const void *data, size_t size)
    {
        const char *p = static_cast<const char *>(data);
        while (size) {
            const ssize_t n = write(fd, p, size);
            if (n <= 0)
                return false;
            p += n;
            size -= size_t(n);
        }
        return true;
    }
    static bool readall(int fd, void *data, size_t size)
    {
        char *p = static_cast<char *>(data);
        while (size) {
            const ssize_t n = read(fd, p, size);
            if (n <= 0)
                return false;
            p += n;
            size -= size_t(n);
        }
        return true;
    }
    static void serve(int in, int out)
    {
        uint32_t size = 0;
        while (readall(in, &size, sizeof size)) {
            std::string request(size, '\0');
            if (!readall(in, request.data(), size))
                return;
            std::vector<char *> argv;
            for (size_t at = 0; at < request.size(); at = request.find('\0', at) + 1)
                argv.push_back(request.data() + at);
            argv.push_back(nullptr);
            tchildrun result;
            const pid_t pid = fork();
            if (pid == 0) {
                const int null = open("/dev/null", O_WRONLY);
                if (null >= 0) {
                    dup2(null, STDOUT_FILENO);
                    dup2(null, STDERR_FILENO);
                }
                execv(argv[0], argv.data());
                _exit(127);
            }
            int status = 0;
            rusage usage{};
            if (pid > 0 && wait4(pid, &status, 0, &usage) == pid)
                result = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss * 1024L};
            if (!writeall(out, &result, sizeof result))
                return;
        }
    }

    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    long floor_ = 0;
};

tlauncher &launcher()
{
    static tlauncher l;
    return l;
}

tchildrun runchild(const std::vector<std::string> &args)
{
    return launcher().run(args);
}

fs::path kvtoolpath()
{
    return fs::read_symlink("/proc/self/exe").parent_path() / "kvtool";
}

// The driver's resident set after starting the engine and reading a tiny map.
long startupmaxrss(std::string &error)
{
    static long measured = 0;
    static std::string failure;
    if (!measured && failure.empty()) {
        tzemgenoptions tiny;
        tiny.compartments = 1;
        tiny.subcompartments = 3;
        const fs::path folder = workdir() / "tiny";
        fs::create_directories(folder);
        const fs::path file = folder / "tiny.zem";
        std::ofstream(file, std::ios::binary) << generatezem(tiny).text;
        const fs::path data = folder / "data";
        const tchildrun import =
            runchild({kvtoolpath().string(), "import", file.string(), data.string(), "--replace"});
        fs::path map;
        for (const auto &entry : fs::recursive_directory_iterator(data))
            if (entry.path().extension() == ".A")
                map = entry.path();
        if (import.status != 0 || map.empty())
            failure = "the driver could not import the tiny file";
        else {
            const tchildrun run = runchild({kvtoolpath().string(), "map", map.string()});
            if (run.status != 0)
                failure = "the driver could not read the tiny map";
            else if (run.maxrss <= launcher().floor())
                failure = "the start-up measured no more than the launcher holds";
            else
                measured = run.maxrss;
        }
    }
    error = failure;
    return measured;
}

struct tmemory {
    long peak = 0;
    std::string error;
};

// The driver's maximum resident set importing the file of the size; measured once.
const tmemory &importmemory(int64_t subcompartments)
{
    static std::map<int64_t, tmemory> measured;
    auto found = measured.find(subcompartments);
    if (found != measured.end())
        return found->second;
    tmemory &m = measured[subcompartments];
    if (!fs::exists(kvtoolpath())) {
        m.error = "kvtool is not built beside the benchmark";
        return m;
    }
    const fs::path data = workdir() / ("child" + std::to_string(subcompartments));
    const tchildrun run = runchild({kvtoolpath().string(), "import", benchfile(subcompartments).path.string(),
                                    data.string(), "--replace"});
    if (run.status != 0)
        m.error = "the driver's import failed";
    else
        m.peak = run.maxrss;
    std::error_code ec;
    fs::remove_all(data, ec);
    return m;
}

int32_t errorrows(const tafile &map)
{
    Terrdbfile errors(errortableowner(map));
    return errors.isactive() ? errors.recordcount() : -1;
}

void BM_Zemimport(benchmark::State &state)
{
    tcountingasker asker;
    taskerscope scope(&asker);
    const tbenchfile &file = benchfile(state.range(0));
    const std::string source = enginepath(file.path);
    const fs::path data = workdir() / ("data" + std::to_string(state.range(0)));
    std::string error;
    int32_t contours = 0, findings = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(data, ec);
        fs::create_directories(data);
        shellsettings().datadir = enginepath(data) + "/";
        auto map = std::make_unique<tafile>();
        state.ResumeTiming();
        const bool imported = importforestzem(*map, source, nullptr);
        state.PauseTiming();
        if (!imported && error.empty())
            error = "the file was not imported";
        contours = map->contourcount();
        findings = errorrows(*map);
        map.reset();
        state.ResumeTiming();
    }
    std::error_code ec;
    fs::remove_all(data, ec);

    state.counters["subcompartments"] = double(file.manifest.subcompartments.size());
    state.counters["contours"] = contours;
    state.counters["findings"] = findings;
    state.counters["file_bytes"] = double(file.bytes);
    if (error.empty() && contours != file.manifest.contours)
        error = "contours read: " + std::to_string(contours) + ", in the file " +
                std::to_string(file.manifest.contours);
    if (error.empty() && asker.shown)
        error = std::to_string(asker.shown) + " messages shown";

    std::string memoryerror;
    const long startup = startupmaxrss(memoryerror);
    const tmemory &memory = importmemory(state.range(0));
    if (memoryerror.empty())
        memoryerror = memory.error;
    if (memoryerror.empty()) {
        state.counters["startup_rss_bytes"] = double(startup);
        state.counters["import_peak_rss_bytes"] = double(memory.peak);
        state.counters["import_rss_over_startup"] = double(memory.peak - startup);
        // The target: at most 20 times the exchange file.
        state.counters["rss_over_startup_per_file_byte"] = double(memory.peak - startup) / double(file.bytes);
    }
    if (error.empty())
        error = memoryerror;
    if (!error.empty())
        state.SkipWithError(error.c_str());
}

} // namespace

BENCHMARK(BM_Zemimport)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    launcher().start();
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    launcher().setfloor(self.ru_maxrss * 1024L);
    benchmark::Initialize(&argc, argv);
    {
        tengine engine;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    launcher().stop();
    std::error_code ec;
    fs::remove_all(workdir(), ec);
    return 0;
}
