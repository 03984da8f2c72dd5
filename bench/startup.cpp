// Start-up of the program as a whole process: from exec to the first idle main
// window, which the screenshot hook grabs before it quits. The program runs from
// a temporary copy of the build's program folder, so that the settings, register
// and tables a first start writes stay out of the build. Measured as the child's
// processor time (user + system) and its wall time; the baseline is a process
// that does nothing (/bin/true), started the same way.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

struct tchild {
    double cpu = 0; // seconds
    bool ok = false;
};

tchild run(const std::vector<std::string> &argv, const std::vector<std::string> &env)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const std::string &e : env)
            ::putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    tchild result;
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        result.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return result;
}

// The build's program folder: this benchmark lies in it.
fs::path programfolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

void BM_Startup(benchmark::State &state)
{
    const fs::path source = programfolder();
    if (!fs::exists(source / "kvellorn")) {
        state.SkipWithError("the program is not built beside the benchmark");
        return;
    }
    const fs::path folder = fs::temp_directory_path() / ("kv_startup_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto &entry : fs::directory_iterator(source)) {
        const std::string name = entry.path().filename().string();
        // The resources and the program; not the other executables.
        if (entry.is_directory() || name == "kvellorn" || name.find('.') != std::string::npos)
            fs::copy(entry.path(), folder / name, fs::copy_options::recursive);
    }
    const std::string png = (folder / "shot.png").string();
    const std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "KV_SCREENSHOT=" + png};
    double cpu = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const tchild child = run({(folder / "kvellorn").string()}, env);
        if (!child.ok || !fs::exists(png)) {
            state.SkipWithError("the program did not reach its idle main window");
            break;
        }
        fs::remove(png);
        cpu += child.cpu;
        ++runs;
    }
    fs::remove_all(folder);
    if (runs > 0)
        state.counters["cpu_s"] = cpu / double(runs);
}
BENCHMARK(BM_Startup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_EmptyProcess(benchmark::State &state)
{
    double cpu = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        cpu += run({"/bin/true"}, {}).cpu;
        ++runs;
    }
    state.counters["cpu_s"] = cpu / double(runs);
}
BENCHMARK(BM_EmptyProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
