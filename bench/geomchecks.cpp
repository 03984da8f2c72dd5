// The geometric checks (overlaps, self-intersections, close points) on
// generated maps of 2,000 and 20,000 sub-compartment contours with a known
// number of planted faults, which every run must find, no more and no fewer.
//
// The contours are the cells of a grid, 100 m square, bounded by lines of five
// points shared with their neighbours (the inner points a little off the
// straight, as digitised lines are). A compartment is a block of 5 x 4 cells.
// One cell in 100 bulges over its right neighbour (finding 111); one in 200
// is a bow-tie whose two diagonals cross in the middle (finding 119).
#include "project/checks/geomchecks.h"
#include "foundation/ask.h"
#include "foundation/pointstore.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "project/checks/checkrun.h"
#include "project/tables/dbfile.h"
#include "project/findings/errdbfile.h"
#include "project/findings/errors.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The remainders 37 and 113 (13 when taken by hundreds) keep the planted faults apart: no cell is
// both a bulge and a bow-tie, and the neighbour a bulge runs into, with remainder 38, is never a
// bow-tie. Changing one of these numbers means checking that again.
constexpr float cell = 100;
constexpr int blockcolumns = 5, blockrows = 4;
constexpr int overlapevery = 100, overlapat = 37;
constexpr int bowtieevery = 200, bowtieat = 113;

// contours must equal columns * rows, because gridof looks a grid up by contours while generate
// builds columns * rows cells.
struct tgrid {
    int contours, columns, rows;
};
// 50 x 40 = 2,000 and 160 x 125 = 20,000. The first carries 20 overlaps and 10 bow-ties, the
// second 200 and 100.
constexpr tgrid grids[] = {{2000, 50, 40}, {20000, 160, 125}};

// An unlisted size falls back to the 2,000 grid, so a new benchmark argument needs its own row in
// grids.
const tgrid &gridof(int64_t contours)
{
    for (const tgrid &g : grids)
        if (g.contours == contours)
            return g;
    return grids[0];
}

using tkey = std::pair<std::string, std::string>; // compartment, sub-compartment as findings keep them

// Both parts go through the findings' own formatting functions, so a planted key can be compared
// as text with the fields read back from the error table.
tkey keyof(const tcontour &c)
{
    return {findingotdel(c.compartment), findingpod(c)};
}

// The map together with the answers expected from it. The two sets are filled while the map is
// generated and are compared with the findings in verify.
struct tbenchmap {
    std::unique_ptr<tafile> map = std::make_unique<tafile>();
    int contours = 0;
    // The planted overlaps as unordered pairs, the planted bow-ties.
    std::set<std::pair<tkey, tkey>> overlaps;
    std::set<tkey> bowties;
};

// A finding may name the two contours in either order, so the smaller key goes first both when
// planting and when reading. The order is that of text ("10" before "9"), which is enough since it
// only has to be consistent.
std::pair<tkey, tkey> pairof(tkey a, tkey b)
{
    return a < b ? std::pair{a, b} : std::pair{b, a};
}

// Appends the points to the map's shared point store and gives the line their index range. The
// points of one line have to be added in one go, as the line keeps only its first and last index.
tline *addline(tafile &map, const std::vector<tfloatpoint> &points)
{
    auto *l = new tline(&map.points(), uint8_t(1));
    // Read before the first add, the count is the index that the line's first point is about to
    // get.
    l->firstpoint = map.points().count();
    for (const tfloatpoint &p : points)
        l->lastpoint = map.points().add(p.x, p.y);
    // The bounds come from the stored points, so they are computed after the adds and before the
    // line goes into the map.
    l->calcbounds();
    map.insertline(l, 1);
    return l;
}

// Builds the shared sides first, then links them into cells, then records the expected overlaps
// once both contours of a pair exist.
std::unique_ptr<tbenchmap> generate(const tgrid &g)
{
    auto b = std::make_unique<tbenchmap>();
    tafile &map = *b->map;
    // The fixed seed gives the same jitter each time the program runs, so timings compare like
    // with like.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> jitter(-1, 1);

    // A shared side: five points from (x1, y1) to (x2, y2), the inner three
    // moved off the straight by up to a metre.
    auto side = [&](float x1, float y1, float x2, float y2) {
        std::vector<tfloatpoint> pts;
        // (nx, ny) is the direction across the side: (0, 1) for a horizontal one, (1, 0) for a
        // vertical one.
        const float nx = y1 == y2 ? 0 : 1, ny = y1 == y2 ? 1 : 0;
        for (int k = 0; k <= 4; ++k) {
            // The end points get no offset, so the four sides that meet at a grid corner have
            // exactly the same coordinates there and the rings close.
            const float t = float(k) / 4, d = k == 0 || k == 4 ? 0 : jitter(rng);
            pts.push_back({x1 + (x2 - x1) * t + nx * d, y1 + (y2 - y1) * t + ny * d});
        }
        return addline(map, pts);
    };
    // There are rows + 1 rows of horizontal sides and columns + 1 sides in each row of vertical
    // ones. The loops push them row by row, which is the order the index formulas in h and v rely
    // on.
    std::vector<tline *> horizontal, vertical;
    for (int j = 0; j <= g.rows; ++j)
        for (int i = 0; i < g.columns; ++i)
            horizontal.push_back(
                side(float(i) * cell, float(j) * cell, float(i + 1) * cell, float(j) * cell));
    for (int j = 0; j < g.rows; ++j)
        for (int i = 0; i <= g.columns; ++i)
            vertical.push_back(side(float(i) * cell, float(j) * cell, float(i) * cell, float(j + 1) * cell));
    auto h = [&](int i, int j) { return horizontal[size_t(j * g.columns + i)]; };
    auto v = [&](int i, int j) { return vertical[size_t(j * (g.columns + 1) + i)]; };

    // Rounded up, so that a partly filled block at the right edge would still get a number of its
    // own: 50 columns give 10 blocks, 160 give 32.
    const int blocksacross = (g.columns + blockcolumns - 1) / blockcolumns;
    std::vector<tcontour *> cells;
    for (int j = 0; j < g.rows; ++j)
        for (int i = 0; i < g.columns; ++i) {
            const int index = j * g.columns + i;
            const float x0 = float(i) * cell, y0 = float(j) * cell, x1 = x0 + cell, y1 = y0 + cell;
            // The ring as lines with a direction, true meaning from first to last point. Each link
            // has to start where the one before it ends.
            std::vector<std::pair<tline *, bool>> links;
            // A cell in the last column has no right neighbour to bulge over. The loop that
            // records the overlaps stops one column short for the same reason, and the two
            // conditions have to stay alike.
            const bool overlap = index % overlapevery == overlapat && i + 1 < g.columns;
            const bool bowtie = index % bowtieevery == bowtieat;
            if (overlap) {
                // The right side drawn 30 m into the neighbour.
                tline *bulge = addline(
                    map, {{x1, y0}, {x1 + 30, y0 + 15}, {x1 + 30, y0 + 50}, {x1 + 30, y1 - 15}, {x1, y1}});
                // The bulge replaces v(i + 1, j) in this ring only. The neighbour still uses that
                // line as its left side, so the strip between the two lines belongs to both cells.
                links = {{h(i, j), true}, {bulge, true}, {h(i, j + 1), false}, {v(i, j), false}};
            } else if (bowtie) {
                // Bottom, the diagonal up to the top-left corner, the top, the
                // diagonal down: the diagonals cross mid-segment at the centre.
                tline *up = addline(map, {{x1, y0},
                                          {x1 - cell / 3, y0 + cell / 3},
                                          {x1 - 2 * cell / 3, y0 + 2 * cell / 3},
                                          {x0, y1}});
                tline *down = addline(map, {{x1, y1},
                                            {x1 - cell / 3, y1 - cell / 3},
                                            {x1 - 2 * cell / 3, y1 - 2 * cell / 3},
                                            {x0, y0}});
                // The top is followed forwards here, unlike in an ordinary cell, because the first
                // diagonal arrives at the top-left corner and the second leaves from the top-right
                // one.
                links = {{h(i, j), true}, {up, true}, {h(i, j + 1), true}, {down, true}};
            } else
                links = {{h(i, j), true}, {v(i + 1, j), true}, {h(i, j + 1), false}, {v(i, j), false}};

            // In the small grid cell 37 of the bottom row has i = 37, j = 0: block 7, compartment
            // "8", and letter 'a' + 2 = "c". Its neighbour, cell 38, is "d" of the same
            // compartment.
            const int block = (j / blockrows) * blocksacross + i / blockcolumns;
            const std::string otdelname = std::to_string(block + 1);
            totdel *otdel = nullptr;
            if (!map.findotdel(otdelname, otdel))
                otdel = map.addotdel(otdelname);
            tcontour *c = newpodcontour();
            // The 20 cells of a block take the letters a to t, so a name is unique within its
            // compartment and a key within the map.
            c->name = std::string(1, char('a' + (j % blockrows) * blockcolumns + i % blockcolumns));
            // The link is recorded on both sides, the line in the ring and the contour on the
            // line, so a shared side knows both of its cells.
            for (auto [l, forward] : links) {
                c->appendlink(l, forward);
                l->addcontour(c);
            }
            map.insertcontour(otdel, c);
            c->calcarea();
            c->calcbounds();
            cells.push_back(c);
            // The key is taken after insertcontour has put the contour into its compartment, since
            // keyof reads the compartment.
            if (bowtie)
                b->bowties.insert(keyof(*c));
        }
    for (int j = 0; j < g.rows; ++j)
        for (int i = 0; i + 1 < g.columns; ++i) {
            const int index = j * g.columns + i;
            if (index % overlapevery == overlapat)
                b->overlaps.insert(pairof(keyof(*cells[size_t(index)]), keyof(*cells[size_t(index + 1)])));
        }
    b->contours = int(cells.size());
    map.calcextents();
    return b;
}

// Built once per size, released before the tables close.
std::map<int64_t, std::unique_ptr<tbenchmap>> &benchmaps()
{
    static std::map<int64_t, std::unique_ptr<tbenchmap>> maps;
    return maps;
}

// The map is generated on the first request for a size and then shared by the benchmarks of that
// size, so whoever changes it has to restore it. runchecks does so by disposing of the markers.
tbenchmap &benchmap(int64_t contours)
{
    auto &slot = benchmaps()[contours];
    if (!slot)
        slot = generate(gridof(contours));
    return *slot;
}

// The folder is made on the first call. The process number in its name keeps two runs at the same
// time from sharing tables.
const fs::path &workdir()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("bench_geomchecks_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Any message a check shows is a failure of the run.
class tcountingasker : public tasker
{
  public:
    // Returns at once, so a message cannot hold up the run; runchecks turns a count above zero
    // into an error.
    int ask(const tmsgrequest &) override
    {
        ++shown;
        return 1;
    }
    int shown = 0;
};

// The asker is static because setasker keeps a pointer to it beyond this call.
tcountingasker &quietasker()
{
    static tcountingasker asker;
    setasker(&asker);
    return asker;
}

// Rows are counted beside the sets because a set hides repeats: 21 rows for 20 planted overlaps,
// one of them written twice, would give equal sets but a count that differs.
struct tfound {
    std::set<std::pair<tkey, tkey>> overlaps;
    std::set<tkey> bowties;
    int overlaprows = 0, bowtierows = 0, closerows = 0, other = 0;
};

// A table that is not open gives an empty result here, and verify then names that as the error.
tfound readfindings(Terrdbfile &table)
{
    tfound f;
    if (!table.isactive())
        return f;
    db::Table &t = table.dataset();
    for (t.first(); !t.eof(); t.next()) {
        terror e;
        table.readfields(e);
        if (e.cod == 111) {
            ++f.overlaprows;
            f.overlaps.insert(pairof({e.otdel, e.pod}, {e.otdel1, e.pod1}));
        } else if (e.cod == 119) {
            ++f.bowtierows;
            f.bowties.insert({e.otdel, e.pod});
        } else if (e.cod == 240)
            ++f.closerows;
        else
            ++f.other;
    }
    return f;
}

// Each comparison adds 0 or 1, so n is the number of markers with the code.
int markers(tafile &map, int32_t code)
{
    int n = 0;
    for (int32_t i = 0; i < map.errmarkers().count(); ++i)
        n += map.errmarkers().at<terrmarker>(i)->code() == code;
    return n;
}

// Bits to be combined: allchecks is 1 + 2 + 4.
enum tchecks { overlapsonly = 1, crossingsonly = 2, closeonly = 4, allchecks = 7 };

// What the last run found against what was planted: empty when they agree.
std::string verify(tbenchmap &b, Terrdbfile &table, int checks, const tfound &f)
{
    tafile &map = *b.map;
    if (!table.isactive())
        return "error table not open";
    // Tested first among the findings, so a row with an unexpected code fails the run whichever
    // checks were selected.
    if (f.other)
        return "findings of other codes";
    if (checks & overlapsonly) {
        if (f.overlaps != b.overlaps || f.overlaprows != int(b.overlaps.size()))
            return "overlaps: found " + std::to_string(f.overlaprows) + ", planted " +
                   std::to_string(b.overlaps.size());
        // Markers are cleared before each iteration, so those left over belong to the last one, as
        // the rows do, and there should be one for each row.
        if (markers(map, 111) != f.overlaprows)
            return "overlap markers differ from the rows";
    }
    if (checks & crossingsonly) {
        if (f.bowties != b.bowties || f.bowtierows != int(b.bowties.size()))
            return "self-intersections: found " + std::to_string(f.bowtierows) + ", planted " +
                   std::to_string(b.bowties.size());
        if (markers(map, 119) != f.bowtierows)
            return "self-intersection markers differ from the rows";
    }
    if ((checks & closeonly) && (f.closerows || markers(map, 240)))
        return "close points where none were planted";
    return {};
}

// The shared body of the four benchmarks. Only the checks themselves are timed; building the map,
// reading the table and verifying happen outside the loop.
void runchecks(benchmark::State &state, int checks)
{
    tcountingasker &asker = quietasker();
    asker.shown = 0;
    tbenchmap &b = benchmap(state.range(0));
    tafile &map = *b.map;
    checktolerances().reset();
    // A table of its own per benchmark, so that no run reads another's findings.
    Terrdbfile table(
        (workdir() / ("map" + std::to_string(checks) + "_" + std::to_string(state.range(0)) + ".a"))
            .string());
    for (auto _ : state) {
        state.PauseTiming();
        // The markers stay with the map from run to run; the table replaces its own.
        map.errmarkers().disposeall();
        state.ResumeTiming();
        if (checks & overlapsonly)
            CheckOverlaps(map, nullptr, table);
        if (checks & crossingsonly)
            CheckSelfIntersections(map, nullptr, table);
        if (checks & closeonly)
            CheckClosePoints(map, nullptr, table);
    }
    const tfound f = readfindings(table);
    state.counters["contours"] = b.contours;
    if (checks & overlapsonly) {
        state.counters["overlaps_planted"] = double(b.overlaps.size());
        state.counters["overlaps_found"] = f.overlaprows;
    }
    if (checks & crossingsonly) {
        state.counters["crossings_planted"] = double(b.bowties.size());
        state.counters["crossings_found"] = f.bowtierows;
    }
    if (checks & closeonly)
        state.counters["close_found"] = f.closerows;
    // Runs while the markers of the last iteration are still on the map, so it has to come before
    // the final disposeall.
    std::string error = verify(b, table, checks, f);
    if (error.empty() && asker.shown)
        error = std::to_string(asker.shown) + " messages shown";
    // A wrong result is reported as a failed benchmark instead of a time.
    if (!error.empty())
        state.SkipWithError(error.c_str());
    // The next benchmark of this size gets the same map and should start without these markers.
    map.errmarkers().disposeall();
}

void BM_Geomchecks(benchmark::State &state)
{
    runchecks(state, allchecks);
}
void BM_Overlaps(benchmark::State &state)
{
    runchecks(state, overlapsonly);
}
void BM_Selfintersections(benchmark::State &state)
{
    runchecks(state, crossingsonly);
}
void BM_Closepoints(benchmark::State &state)
{
    runchecks(state, closeonly);
}

} // namespace

BENCHMARK(BM_Geomchecks)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Overlaps)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Selfintersections)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Closepoints)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The order of the shutdown matters: maps go first, then the open tables are closed, and the
// folder that holds their files is removed last.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchmaps().clear();
    opentables().done();
    std::error_code ec;
    fs::remove_all(workdir(), ec);
    return 0;
}
