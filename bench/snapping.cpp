// Point snapping on the maps of generated forestry enterprises of 2,000 and
// 20,000 sub-compartments, imported as the program imports them: 100,000
// nearest-point and 100,000 nearest-line questions at random points of the
// map, through the map's hit indexes as the map window asks them. The
// baselines, in the same run: the point store's own nearest point (which also
// meets points no line uses any more), and the line search that walks every
// line, for 1,000 of the points.
#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/services/shellsvc.h"
#include "project/enginestart.h"
#include "project/exchange/zemimport.h"
#include "tests/tools/zemgen.h"

#include <benchmark/benchmark.h>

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

constexpr int queries = 100000;
// BM_Linescan reads the first scanqueries entries of the same point list, so this must not exceed
// queries.
constexpr int scanqueries = 1000;

// Replaces the project's old data and says yes to what follows; prints nothing.
class tyesasker : public tasker
{
  public:
    // A choice is answered with 1 before the buttons are looked at, so its button set plays no
    // part. Otherwise Yes wins wherever it is offered, and anything else gets OK.
    int ask(const tmsgrequest &request) override
    {
        if (request.kind == tmsgrequest::choice)
            return 1;
        if (request.buttons & mbYes)
            return mrYes;
        return mrOk;
    }
};

class tengine
{
  public:
    tengine() : scope_(&asker_)
    {
        // loadfonts returns what is missing, so an empty string means success.
        if (!loadfonts().empty())
            throw std::runtime_error("the stroke fonts are missing beside the benchmark");
        startengine();
        dir_ = fs::temp_directory_path() / ("kv_snapping_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        shellsettings().datadir = enginepath(dir_ / "data") + "/";
    }
    ~tengine()
    {
        // The body runs before the members are destroyed, so the asker is still in place while the
        // engine stops.
        stopengine();
        // With an error code remove_all reports failure without throwing, which must not happen in
        // a destructor.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // A copy would stop the engine and delete the folder a second time.
    tengine(const tengine &) = delete;
    tengine &operator=(const tengine &) = delete;

    const fs::path &dir() const { return dir_; }

  private:
    // The order matters: scope_ is given the address of asker_, so asker_ has to be built before
    // it and outlive it.
    tyesasker asker_;
    taskerscope scope_;
    fs::path dir_;
};

// Built on first use, which is the first import in enterprise(), so a run that executes no
// benchmark never starts it.
tengine &engine()
{
    static tengine e;
    return e;
}

// One imported enterprise in a map window's collection, seen whole on a
// 1920 x 1080 window, and the points of its questions.
struct tenterprise {
    tafilecollection coll;
    tafile *map = nullptr;
    trealcanvas canvas{nullptr, tdevicerect{0, 0, 1920, 1080}, floatrect(0, 0, 1920, 1080)};
    std::vector<tfloatpoint> points;
};

// Keeps one enterprise per size, so the four benchmarks ask about the same map and points. The
// import also isn't repeated when the library calls a benchmark function again to settle its
// iteration count.
tenterprise &enterprise(int64_t subcompartments)
{
    static std::map<int64_t, std::unique_ptr<tenterprise>> made;
    std::unique_ptr<tenterprise> &e = made[subcompartments];
    if (e)
        return *e;
    tzemgenoptions options;
    options.version = 212;
    // Twenty sub-compartments to a compartment: 2,000 give 100 compartments and 20,000 give 1,000.
    options.compartments = int32_t(subcompartments / 20);
    options.totalsubcompartments = int32_t(subcompartments);
    const fs::path path = engine().dir() / ("les" + std::to_string(subcompartments) + ".zem");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the import reads it.
    std::ofstream(path, std::ios::binary) << generatezem(options).text;
    e = std::make_unique<tenterprise>();
    auto map = std::make_unique<tafile>();
    if (!importforestzem(*map, enginepath(path), nullptr))
        throw std::runtime_error("the generated enterprise was not imported");
    map->calcextents();
    // Taken before release(), which leaves the unique_ptr null.
    e->map = map.get();
    e->coll.insert(map.release());
    tfloatrect extents;
    e->coll.extents(extents);
    e->canvas.showrect(extents);
    // The fixed seed repeats the same points from run to run with the same standard library.
    std::mt19937 rng(146);
    std::uniform_real_distribution<float> x(extents.Left, extents.Right), y(extents.Top, extents.Bottom);
    for (int i = 0; i < queries; ++i)
        e->points.push_back({x(rng), y(rng)});
    return *e;
}

void BM_Snappoint(benchmark::State &state)
{
    tenterprise &e = enterprise(state.range(0));
    tmaphits &hits = e.coll.hits(e.map);
    float px = 0, py = 0;
    // Asked outside the loop, so that the building is not timed.
    hits.nearestvertex(0, 0, px, py); // builds the indexes
    int found = 0;
    for (auto _ : state)
        for (const tfloatpoint &p : e.points)
            found += hits.nearestvertex(p.x, p.y, px, py);
    // Hits per pass: 300,000 found over 3 passes gives 100,000, the same scale whatever the
    // iteration count.
    state.counters["found"] = double(found) / double(state.iterations());
    state.counters["lines"] = double(e.map->linecount());
}

void BM_Storenearest(benchmark::State &state)
{
    tenterprise &e = enterprise(state.range(0));
    const tpointstore &store = e.map->points();
    float px = 0, py = 0;
    int32_t index = -1;
    for (auto _ : state)
        for (const tfloatpoint &p : e.points) {
            // Set anew for each point, so the distance found for the previous one cannot carry
            // over into the next search.
            double distance = 1e30;
            store.nearest(p.x, p.y, distance, index, px, py);
            benchmark::DoNotOptimize(index);
        }
    state.counters["points"] = double(store.count());
}

void BM_Snapline(benchmark::State &state)
{
    tenterprise &e = enterprise(state.range(0));
    tmaphits &hits = e.coll.hits(e.map);
    float nx = 0, ny = 0;
    int32_t segment = -1;
    double distance = 0;
    tline *line = nullptr;
    // An untimed first question, as in BM_Snappoint, keeps one-time preparation out of the loop.
    hits.findnearestline(e.canvas, 0, 0, nx, ny, segment, distance, line);
    int found = 0;
    for (auto _ : state)
        for (const tfloatpoint &p : e.points)
            found += hits.findnearestline(e.canvas, p.x, p.y, nx, ny, segment, distance, line);
    state.counters["found"] = double(found) / double(state.iterations());
}

// Asks the map itself, not its hit indexes. A pass has 1,000 questions against 100,000 in
// BM_Snapline, so compare time per question: 50 ms a pass is 50 µs each here but 0.5 µs there.
void BM_Linescan(benchmark::State &state)
{
    tenterprise &e = enterprise(state.range(0));
    float nx = 0, ny = 0;
    int32_t segment = -1;
    double distance = 0;
    tline *line = nullptr;
    for (auto _ : state)
        for (int i = 0; i < scanqueries; ++i)
            benchmark::DoNotOptimize(e.map->findnearestline(
                e.canvas, e.points[size_t(i)].x, e.points[size_t(i)].y, nx, ny, segment, distance, line));
}

} // namespace

// The reported times are for a whole pass over the points, not for one question.
BENCHMARK(BM_Snappoint)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Storenearest)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snapline)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Linescan)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
