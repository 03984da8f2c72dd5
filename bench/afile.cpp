// The map file on a generated map: open, save and the area pass at two sizes
// (100,000 lines, 500,000 points, 20,000 contours, and one tenth of that),
// against a plain tokenizer that reads the numbers of the same file.
//
// The contours are the cells of a grid, 100 cells high, each bounded by four
// lines of five points that it shares with its neighbours; the lines that
// bound no cell are roads of five points scattered over the grid.
#include "mapdoc/document/afile.h"
#include "foundation/ask.h"

#include <benchmark/benchmark.h>

#include <charconv>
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

// The grid's height is fixed, so a size changes only its width: 20,000 contours make 200 columns
// and 2,000 make 20. The contour count must be a multiple of rows, or the division in generate
// drops the remainder and BM_Open's count check fails.
constexpr int rows = 100;
constexpr double cell = 10;

struct tsize {
    int contours, lines;
};
constexpr tsize sizes[] = {{20000, 100000}, {2000, 10000}};

void point(std::string &out, double x, double y)
{
    // Coordinates stay below 2,010 here, so two of them with their blanks take well under 64
    // bytes. Much larger values would need a larger buffer.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
    *r.ptr++ = ' ';
    r = std::to_chars(r.ptr, buf + sizeof buf, y, std::chars_format::fixed, 2);
    *r.ptr++ = ' ';
    out.append(buf, r.ptr);
}

// A line of five points from (x1, y1) to (x2, y2).
void line(std::string &out, int number, int type, double x1, double y1, double x2, double y2)
{
    out += "  0.0 " + std::to_string(number) + " " + std::to_string(type) + " 0 1 0.00 0 32767 0 20\r\n";
    // k runs from 0 to 4, so both ends are written exactly and neighbouring lines meet: from 0 to
    // 10 the points are 0, 2.5, 5, 7.5 and 10.
    for (int k = 0; k < 5; ++k)
        point(out, x1 + (x2 - x1) * k / 4, y1 + (y2 - y1) * k / 4);
    out += "\r\n-1 -1\r\n";
}

std::string generate(const tsize &size)
{
    const int columns = size.contours / rows;
    // Horizontal lines are numbered from 1, row by row, and vertical ones go on after them. With
    // 200 columns the horizontals take 1 to 20200 and the verticals 20201 to 40300, which is
    // edges; the roads fill the numbers up to size.lines.
    auto hnumber = [columns](int i, int j) { return j * columns + i + 1; };
    const int hcount = columns * (rows + 1);
    auto vnumber = [hcount, columns](int i, int j) { return hcount + j * (columns + 1) + i + 1; };
    const int edges = hcount + (columns + 1) * rows;

    std::string out = "ZELKGRAPH V5.61 01.01.2024 г.\r\nBench\r\n\r\n\r\nK-3-35\r\nPARAMETERS\r\n"
                      "COORDSYSTEM=0\r\nENDPARA\r\n";
    // The literal 10 here and in the contour points below repeats cell, and the two must change
    // together.
    out += "0 0 " + std::to_string(columns * 10) + " " + std::to_string(rows * 10) + "\r\n";
    out += "0.00 0.00 0.00 1000.00 1000.00 1000.00 1000.00 0.00 \r\n";
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i < columns; ++i)
            line(out, hnumber(i, j), 10, i * cell, j * cell, (i + 1) * cell, j * cell);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i <= columns; ++i)
            line(out, vnumber(i, j), 10, i * cell, j * cell, i * cell, (j + 1) * cell);
    // The fixed seed gives the same roads in every run, so timings of different runs compare the
    // same file.
    std::mt19937 rnd(5);
    for (int n = edges + 1; n <= size.lines; ++n) {
        const double x = (rnd() % (columns * 1000)) / 100.0, y = (rnd() % (rows * 1000)) / 100.0;
        line(out, n, 20, x, y, x + 7.31, y + 3.17);
    }
    out += "-1 1 1 3 0\r\n";
    // Contours are grouped by column, and their numbers start again at 1 in each. Each is given
    // its cell's centre, such as 5 5 for the first.
    for (int i = 0; i < columns; ++i) {
        out += std::to_string(i + 1) + "\r\n" + std::to_string(i * 10 + 5) + " 500\r\n";
        for (int j = 0; j < rows; ++j) {
            out += std::to_string(j + 1) + "\r\n" + std::to_string(i * 10 + 5) + " " +
                   std::to_string(j * 10 + 5) + " 0 1\r\n";
            // The border goes round the cell as a closed ring, a minus marking a line followed
            // from its end to its start, and 0 ends the list. The first cell of 200 columns gives
            // 1 20202 -201 -20201 0; the cell above it uses 201 without the minus.
            out += std::to_string(hnumber(i, j)) + " " + std::to_string(vnumber(i + 1, j)) + " -" +
                   std::to_string(hnumber(i, j + 1)) + " -" + std::to_string(vnumber(i, j)) + " 0\r\n";
        }
        out += "$$\r\n";
    }
    out += "$$$\r\n$$$\r\n-1\r\n-1\r\n-1\r\n0 BeginDefs\r\n0 EndDefs\r\n0 BeginBlocks\r\n0 "
           "EndBlocks\r\nBench\r\n";
    return out;
}

// Answers every question at once, so no run waits for a user.
class tquietasker : public tasker
{
  public:
    int ask(const tmsgrequest &) override { return 1; }
};

const fs::path &workdir()
{
    // Made on the first call and kept for the whole run; the process number keeps simultaneous
    // runs apart.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("bench_afile_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The generated file of a size, written once.
std::string mapfile(int index)
{
    static std::map<int, std::string> files;
    auto it = files.find(index);
    if (it != files.end())
        return it->second;
    const std::string name = (workdir() / ("map" + std::to_string(index) + ".a")).string();
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // name is returned.
    std::ofstream(name, std::ios::binary) << generate(sizes[index]);
    return files[index] = name;
}

void setup()
{
    // Static, so the pointer handed over stays valid after setup returns.
    static tquietasker quiet;
    setasker(&quiet);
}

// Only open is timed; creating, checking and freeing the map happen with the clock stopped.
void BM_Open(benchmark::State &state)
{
    setup();
    const std::string file = mapfile(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto map = std::make_unique<tafile>();
        state.ResumeTiming();
        if (!map->open(file, nullptr, 0, 0, false))
            state.SkipWithError("not read");
        state.PauseTiming();
        // A reader that dropped contours would otherwise just look faster.
        if (map->contourcount() != sizes[state.range(0)].contours)
            state.SkipWithError("contours lost");
        map.reset();
        state.ResumeTiming();
    }
}

void BM_Save(benchmark::State &state)
{
    setup();
    tafile map;
    map.open(mapfile(int(state.range(0))), nullptr, 0, 0, false);
    const std::string target = (workdir() / ("saved" + std::to_string(state.range(0)) + ".a")).string();
    for (auto _ : state)
        if (!map.save(target))
            state.SkipWithError("not saved");
}

void BM_Calcareas(benchmark::State &state)
{
    setup();
    tafile map;
    map.open(mapfile(int(state.range(0))), nullptr, 0, 0, false);
    for (auto _ : state)
        map.calcareas(false);
}

// The baseline: the file read whole and every blank-separated token that is
// a number converted, nothing kept.
void BM_Tokenize(benchmark::State &state)
{
    const std::string file = mapfile(int(state.range(0)));
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        double sum = 0;
        std::size_t i = 0;
        while (i < data.size()) {
            // Without the cast, bytes above 127 could be negative and pass for blanks.
            while (i < data.size() && static_cast<unsigned char>(data[i]) <= ' ')
                ++i;
            const std::size_t start = i;
            while (i < data.size() && static_cast<unsigned char>(data[i]) > ' ')
                ++i;
            double v = 0;
            // A token counts by its leading number, so 01.01.2024 adds 1.01. The empty token after
            // trailing blanks fails to convert and adds nothing.
            if (std::from_chars(data.data() + start, data.data() + i, v).ec == std::errc())
                sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

// The arguments are indexes into sizes: 0 is the large map, 1 the small one.
BENCHMARK(BM_Tokenize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Calcareas)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With an error code remove_all reports a failed removal without throwing, so leftovers don't
    // change the exit code.
    std::error_code ec;
    fs::remove_all(workdir(), ec);
    return 0;
}
