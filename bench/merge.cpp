// Merging 1,000 pairs of neighbouring sub-compartments in the maps of
// generated enterprises of 2,000 and 20,000 sub-compartments: each merge is
// local, so the time per merge should hardly grow with the map. The maps come
// from generated exchange files imported once; every run opens the saved map
// afresh, outside the timing.
#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/strokefont.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/numbering.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "project/enginestart.h"
#include "project/exchange/zemimport.h"
#include "tests/tools/zemgen.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Sets the number of compartments asked of the generator: 100 for 2,000 sub-compartments, 1,000
// for 20,000.
constexpr int subspercompartment = 20;
constexpr int pairs = 1000;

// Returns at once, so a question asked during import or merging cannot stall the run.
class tquietasker : public tasker
{
  public:
    int ask(const tmsgrequest &) override { return 0; }
};

// Made on the first call and named after the process, so that runs side by side do not share
// files.
const fs::path &workdir()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("bench_merge_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The imported map of the size, saved once.
std::string mapfile(int64_t subcompartments)
{
    static std::map<int64_t, std::string> files;
    // A reference into the cache: an empty path means that this size has not been imported yet.
    std::string &path = files[subcompartments];
    if (!path.empty())
        return path;
    tzemgenoptions options;
    options.totalsubcompartments = int32_t(subcompartments);
    options.compartments = int32_t(subcompartments / subspercompartment);
    const fs::path folder = workdir() / ("in" + std::to_string(subcompartments));
    fs::create_directories(folder / "data");
    const fs::path zem = folder / "les.zem";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the import reads it.
    std::ofstream(zem, std::ios::binary) << generatezem(options).text;
    // The data folder is a program-wide setting and has to point at this size's own folder before
    // the import starts.
    shellsettings().datadir = enginepath(folder / "data") + "/";
    tafile map;
    if (!importforestzem(map, enginepath(zem), nullptr))
        throw std::runtime_error("the generated file was not imported");
    path = (folder / "merge.a").string();
    if (!map.save(path))
        throw std::runtime_error("the imported map was not saved");
    return path;
}

// Pairs of sub-compartments of one compartment that share a line, each
// contour in one pair at most.
std::vector<std::pair<tcontour *, tcontour *>> neighbours(tafile &map, int wanted)
{
    // A greedy search: the first free contour takes a free neighbour that may be merged with it,
    // then both are out of reach for later pairs. The map is not changed meanwhile, so the
    // pointers in the list stay good until the caller starts merging.
    std::vector<std::pair<tcontour *, tcontour *>> out;
    std::set<const tcontour *> taken;
    for (int32_t i = 0; i < map.otdels().count() && int(out.size()) < wanted; ++i)
        for (tcontour *c = map.otdels().at(i)->contours; c && int(out.size()) < wanted; c = c->next) {
            if (taken.count(c))
                continue;
            // Walks the sides of c, looking on each line for another contour that is still free.
            // If several qualify, the last one listed on the line is tried.
            for (const tlinelink &link : c->ring()) {
                tcontour *other = nullptr;
                for (tlinecontour *lc :
                     link.line ? link.line->contours() : std::forward_list<tlinecontour *>{})
                    if (auto *k = dynamic_cast<tcontour *>(lc); k && k != c && !taken.count(k))
                        other = k;
                // A neighbour that checkmerge turns down is not marked as taken, so it can still
                // be paired with another contour.
                if (other && checkmerge(*c, *other) == tmergecheck::ok) {
                    taken.insert(c);
                    taken.insert(other);
                    out.push_back({c, other});
                    break;
                }
            }
        }
    return out;
}

void BM_Merge(benchmark::State &state)
{
    tquietasker asker;
    // Set before mapfile is called, so that the import is covered as well as the merges.
    taskerscope scope(&asker);
    const std::string path = mapfile(state.range(0));
    std::string error;
    int32_t before = 0, after = 0;
    for (auto _ : state) {
        // Opening the map, searching for neighbours and freeing the map are kept out of the time;
        // what remains is the merging itself.
        state.PauseTiming();
        auto map = std::make_unique<tafile>();
        if (!map->open(path, nullptr, 0, 0, false)) {
            error = "the saved map did not open";
            break;
        }
        before = map->contourcount();
        // In rounds: the small map has fewer than a thousand disjoint pairs,
        // so a merged ring may merge again with a neighbour of its own.
        for (int merged = 0; merged < pairs && error.empty();) {
            // Asks only for what is still missing. If the first round found 900 pairs, the second
            // would look for 100 more among the contours as they are after merging.
            const auto found = neighbours(*map, pairs - merged);
            if (found.empty()) {
                error = "only " + std::to_string(merged) + " neighbouring pairs";
                break;
            }
            state.ResumeTiming();
            // No contour occurs twice in the list, so a merge cannot use up one that a later pair
            // needs. The merged ring is given the name and label position of p.
            for (const auto &[p, q] : found) {
                float x = 0, y = 0;
                p->GetPos(x, y);
                if (!mergepodotdeli(*map, p, q, mergedring(*p, *q), p->name, x, y))
                    error = "a pair was not merged";
            }
            state.PauseTiming();
            merged += int(found.size());
        }
        // Read before the map is freed. Each merge turns two contours into one, so the count
        // should fall by exactly the number of merges: from 2,000 to 1,000 on the small map.
        after = map->contourcount();
        map.reset();
        // The timer has to be running again when an iteration ends.
        state.ResumeTiming();
    }
    state.counters["contours"] = before;
    state.counters["merged"] = before - after;
    // Checks the result by the contour count and not by the loop's own tally, and only if no
    // earlier error is waiting to be reported.
    if (error.empty() && before - after != pairs)
        error = "merged " + std::to_string(before - after) + " pairs";
    if (!error.empty())
        state.SkipWithError(error.c_str());
}

} // namespace

// An iteration is 1,000 merges, so the milliseconds reported read directly as microseconds per
// merge.
BENCHMARK(BM_Merge)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Without fonts the program ends before the engine is started, so there is nothing to stop.
    if (std::string missing = loadfonts(); !missing.empty())
        return 1;
    startengine();
    benchmark::RunSpecifiedBenchmarks();
    // The engine stops after the last benchmark and before the folder with its maps and data is
    // removed.
    stopengine();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(workdir(), ec);
    return 0;
}
