// Automatic contour tracing from 1,000 random inner points of the map of a
// generated forestry exchange file of 20,000 sub-compartments, against the
// same on a file of 2,000: each trace walks only the lines near its ring, so
// the time per trace should hardly grow with the map.
#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/strokefont.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/edit/contourbuild.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "project/enginestart.h"
#include "project/exchange/zemimport.h"
#include "tests/tools/zemgen.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int subspercompartment = 20;
constexpr int traces = 1000;

const fs::path &workdir()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("bench_contourtrace_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

class tquietasker : public tasker
{
  public:
    int ask(const tmsgrequest &) override { return 0; }
};

// The generated file imported once per size; its map stays open.
struct tbenchmap {
    std::unique_ptr<tafile> map;
    std::vector<tfloatpoint> inside;
};

tbenchmap &benchmap(int64_t subcompartments)
{
    static std::map<int64_t, tbenchmap> maps;
    tbenchmap &b = maps[subcompartments];
    if (b.map)
        return b;
    tzemgenoptions options;
    options.totalsubcompartments = int32_t(subcompartments);
    options.compartments = int32_t(subcompartments / subspercompartment);
    const tzemgenfile generated = generatezem(options);
    const fs::path folder = workdir() / ("in" + std::to_string(subcompartments));
    fs::create_directories(folder);
    const fs::path source = folder / "les.zem";
    std::ofstream(source, std::ios::binary) << generated.text;
    const fs::path data = workdir() / ("data" + std::to_string(subcompartments));
    fs::create_directories(data);
    shellsettings().datadir = enginepath(data) + "/";
    tquietasker asker;
    taskerscope scope(&asker);
    b.map = std::make_unique<tafile>();
    if (!importforestzem(*b.map, enginepath(source), nullptr))
        throw std::runtime_error("the generated file was not imported");
    // The generator draws sub-compartment boundaries as type 1, which never
    // bounds a traced contour; as an ordinary boundary type they are what an
    // inspector's map holds.
    std::vector<tline *> ones;
    for (tline *l = b.map->lines(1).head; l; l = l->next)
        ones.push_back(l);
    for (tline *l : ones) {
        b.map->removeelement(l);
        l->linetype = 2;
        b.map->insertline(l, 2);
    }
    // Inner points of contours chosen at random, the same for every run.
    std::vector<tcontour *> contours;
    for (int32_t i = 0; i < b.map->otdels().count(); ++i)
        for (tcontour *c = b.map->otdels().at(i)->contours; c; c = c->next)
            if (!c->isstrip() && !c->ring().empty() && c->ring().front().line &&
                c->ring().front().line->pointcount() >= 2)
                contours.push_back(c);
    std::mt19937 random(42);
    for (int i = 0, tries = 0; i < traces && !contours.empty() && tries < 100 * traces; ++i, ++tries) {
        tcontour *c = contours[std::uniform_int_distribution<std::size_t>(0, contours.size() - 1)(random)];
        // A map unit inside the first boundary line's first segment, towards
        // the label: the label point itself may lie on a line of the contour's
        // inside that is no boundary.
        const tline &l = *c->ring().front().line;
        const tfloatpoint a = l.pointat(l.firstpoint), z = l.pointat(l.firstpoint + 1);
        const double mx = (double(a.x) + z.x) / 2, my = (double(a.y) + z.y) / 2;
        const double dx = c->labelx - mx, dy = c->labely - my, d = std::hypot(dx, dy);
        if (d > 2)
            b.inside.push_back({float(mx + dx / d), float(my + dy / d)});
        else
            --i;
    }
    return b;
}

void BM_Contourtrace(benchmark::State &state)
{
    tbenchmap &b = benchmap(state.range(0));
    tmaphits hits(*b.map);
    tcontourbuild build(*b.map, hits);
    int64_t closed = 0, lines = 0;
    for (auto _ : state) {
        closed = lines = 0;
        for (const tfloatpoint &p : b.inside) {
            if (build.trace(p.x, p.y) && build.close(true))
                ++closed;
            lines += int64_t(build.entries().size());
            build.clear();
        }
    }
    state.counters["traces"] = double(b.inside.size());
    state.counters["closed"] = double(closed);
    state.counters["lines_per_trace"] = double(lines) / double(std::max<std::size_t>(b.inside.size(), 1));
    state.counters["map_lines"] = b.map->linecount();
    if (b.inside.size() != traces)
        state.SkipWithError("too few contours in the map");
}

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
} // namespace

BENCHMARK(BM_Contourtrace)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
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
