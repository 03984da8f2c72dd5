// The cadastral A file on a generated district: open and save at two sizes
// (100,000 properties and one tenth of that), against reading the same file's
// bytes and converting every number of it with a plain loop; and locating a
// property by its number in the open file. The save is set beside a plain
// stream writing as many bytes.
//
// The properties are the cells of a grid, each bounded by four lines of three
// points that it shares with its neighbours, with a number text each, a sign
// in every fifth and a control point at every fourth grid node (cadagen).
#include "cadastre/files/afilec.h"
#include "cadastre/files/afileio.h"
#include "foundation/ask.h"
#include "tests/tools/cadagen.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

constexpr int32_t sizes[] = {100000, 10000};

class tquietasker : public tasker
{
  public:
    int ask(const tmsgrequest &) override { return 1; }
};

const fs::path &workdir()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("bench_cadafile_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The generated file of a size, written once, each in its own folder (a
// district's tables go beside its file).
std::string afile(int index)
{
    static std::map<int, std::string> files;
    auto it = files.find(index);
    if (it != files.end())
        return it->second;
    const fs::path folder = workdir() / ("size" + std::to_string(index));
    fs::create_directories(folder);
    const std::string name = (folder / "map.a").string();
    tcadagenoptions options;
    options.properties = sizes[index];
    const std::string bytes = cadagenfile(options);
    std::ofstream(name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return files[index] = name;
}

void setup()
{
    static tquietasker quiet;
    setasker(&quiet);
}

std::unique_ptr<cadfiles::tafilec> open(const std::string &name)
{
    auto file = std::make_unique<cadfiles::tafilec>(nullptr, floatrect(0, 0, 1000, 1000));
    file->setfilename(name);
    if (!cadfiles::readafile(*file, name, nullptr))
        return nullptr;
    return file;
}

void BM_Open(benchmark::State &state)
{
    setup();
    const std::string name = afile(int(state.range(0)));
    for (auto _ : state) {
        auto file = open(name);
        state.PauseTiming();
        if (!file || file->contourcount() != sizes[state.range(0)])
            state.SkipWithError("properties lost");
        file.reset();
        state.ResumeTiming();
    }
}

// The file's bytes read, and every 4-byte field of them converted, as a
// number and as a little-endian integer, by a plain loop.
void BM_PlainRead(benchmark::State &state)
{
    const std::string name = afile(int(state.range(0)));
    for (auto _ : state) {
        std::ifstream in(name, std::ios::binary | std::ios::ate);
        std::string bytes(size_t(in.tellg()), '\0');
        in.seekg(0);
        in.read(bytes.data(), std::streamsize(bytes.size()));
        double sum = 0;
        int64_t total = 0;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            float f;
            std::memcpy(&f, bytes.data() + i, 4);
            int32_t n;
            std::memcpy(&n, bytes.data() + i, 4);
            sum += f;
            total += n;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(total);
    }
}

void BM_Save(benchmark::State &state)
{
    setup();
    auto file = open(afile(int(state.range(0))));
    if (!file) {
        state.SkipWithError("not read");
        return;
    }
    const std::string name = (workdir() / ("saved" + std::to_string(state.range(0)) + ".a")).string();
    for (auto _ : state)
        if (!cadfiles::writeafile(*file, name))
            state.SkipWithError("not written");
}

// The baseline of the save: the same number of bytes written to a file of
// the same name by a plain stream, which is what the file system itself costs.
void BM_PlainWrite(benchmark::State &state)
{
    const std::string bytes(size_t(fs::file_size(afile(int(state.range(0))))), 'x');
    const std::string name = (workdir() / ("plain" + std::to_string(state.range(0)) + ".a")).string();
    for (auto _ : state) {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out)
            state.SkipWithError("not written");
    }
}

// 1,000 properties found by their numbers in the open file.
void BM_Locate(benchmark::State &state)
{
    setup();
    auto file = open(afile(int(state.range(0))));
    if (!file) {
        state.SkipWithError("not read");
        return;
    }
    std::mt19937 rnd(3);
    std::vector<int32_t> wanted(1000);
    for (int32_t &w : wanted)
        w = int32_t(rnd() % uint32_t(sizes[state.range(0)]));
    for (auto _ : state)
        for (int32_t i : wanted) {
            tcontour *found = nullptr;
            if (!file->findpropertycontour("12345", i / 9999 + 1, i % 9999 + 1, found))
                state.SkipWithError("not found");
            benchmark::DoNotOptimize(found);
        }
}

} // namespace

BENCHMARK(BM_Open)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Locate)->Arg(0)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code ec;
    fs::remove_all(workdir(), ec);
    return 0;
}
