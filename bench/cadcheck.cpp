// The intersections with the online cadastre ("Сечения с имоти от КК") over
// 2,000 sub-compartments against a cadastre service of our own on 127.0.0.1
// that answers every request after 5 ms: the requests one after the other,
// then several at once. Every run must build the same intersection table as
// the first serial run.
//
// The sub-compartments are the cells of a grid, 100 m square, in blocks of
// 5 x 4 cells per compartment, in the 2005 cadastral system; the parcels are squares of
// 150 m, so most cells meet several.
#include "foundation/ask.h"
#include "foundation/pointstore.h"
#include "geodesy/csystem.h"
#include "layers/cadonline.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "project/checks/checkrun.h"
#include "project/checks/propertychecks.h"
#include "project/tables/dbfile.h"
#include "project/tables/gsstore.h"
#include "project/tables/projtables.h"
#include "tests/layers/cadwmsfixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Builds a map of square cells and a matching set of parcels, serves the parcels from a local HTTP
// server, and times the check that intersects the two. One shared bench object sets this up on
// first use; a benchmark run changes only the number of workers before it calls the check. The run
// then reads the intersection table back and compares it with the one kept from the first run. At
// the end the map is released before the open tables are closed, and the work folder goes last.
constexpr float cell = 100;
constexpr int columns = 50, rows = 40; // 2,000 cells
constexpr int blockcolumns = 5, blockrows = 4;
constexpr double originx = 500000, originy = 4700000;
constexpr double parcelside = 150;

const fs::path &workdir()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("bench_cadcheck_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Answers 1 to any request at once, so a timed run never waits for a person. The last text is kept
// because the benchmark quotes it when the check fails.
class tquietasker : public tasker
{
  public:
    int ask(const tmsgrequest &request) override
    {
        last = request.text;
        ++shown;
        return 1;
    }
    std::string last;
    int shown = 0;
};

// Members are destroyed from last to first, so the server goes before the service that its request
// handler calls. The handler also holds the this pointer, so the object must stay at one address.
struct tbench {
    std::unique_ptr<tafile> map;
    std::unique_ptr<cadwmstest::tservice> service;
    std::unique_ptr<testnet::poolserver> server;
    tquietasker asker;
    using trow = std::tuple<std::string, std::string, std::string, int, int, double>;
    std::vector<trow> serial;

    tbench()
    {
        setasker(&asker);
        registergsstore();
        registercadastreonline();
        map = std::make_unique<tafile>();
        map->setfilename((workdir() / "map.a").string());
        map->csystem = cs2005cad;
        map->originx = originx;
        map->originy = originy;
        const int blocksacross = columns / blockcolumns;
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i) {
                const float x0 = float(i) * cell, y0 = float(j) * cell, x1 = x0 + cell, y1 = y0 + cell;
                // Integer division gathers the cells into blocks, 10 blocks to a row. For i = 7, j
                // = 5 the block is 1 * 10 + 1 = 11, so the compartment is named 12.
                const int block = (j / blockrows) * blocksacross + i / blockcolumns;
                const std::string otdelname = std::to_string(block + 1);
                totdel *otdel = nullptr;
                if (!map->findotdel(otdelname, otdel))
                    otdel = map->addotdel(otdelname);
                tcontour *c = newpodcontour();
                // Letters run from a to t within a block, as the largest offset is 3 * 5 + 4 = 19.
                // The cell i = 7, j = 5 gets 5 + 2 = 7, the letter h.
                c->name = std::string(1, char('a' + (j % blockrows) * blockcolumns + i % blockcolumns));
                const tfloatpoint corners[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
                // Each cell gets four lines of its own, even where it borders another cell. The
                // modulo brings the last line, k = 3, back to corner 0 and closes the ring.
                for (int k = 0; k < 4; ++k) {
                    auto *l = new tline(&map->points(), uint8_t(1));
                    l->firstpoint = map->points().add(corners[k].x, corners[k].y);
                    l->lastpoint = map->points().add(corners[(k + 1) % 4].x, corners[(k + 1) % 4].y);
                    l->calcbounds();
                    map->insertline(l, 1);
                    c->appendlink(l, true);
                    l->addcontour(c);
                }
                map->insertcontour(otdel, c);
                c->calcarea();
                c->calcbounds();
            }
        map->gs().open("AB", map->name);

        // The map is in the service's own system.
        std::vector<cadwmstest::tfixtureparcel> parcels;
        int number = 0;
        // Starting at -50 puts the parcel edges at 100, 250, 400 and so on: a cell from 200 to 300
        // is cut at 250, while one from 100 to 200 lies in a single parcel. The loops give 34
        // columns by 27 rows, 918 parcels, which cover the whole grid.
        for (double y = -parcelside / 3; y < rows * cell; y += parcelside)
            for (double x = -parcelside / 3; x < columns * cell; x += parcelside) {
                cadwmstest::tfixtureparcel p;
                const double l = x + originx, t = y + originy, r = l + parcelside, b = t + parcelside;
                p.rings = {{{l, t}, {r, t}, {r, b}, {l, b}}};
                p.ekatte = "12345";
                p.region = 1 + number / 1000;
                p.property = ++number;
                p.propertytype = "Частна";
                p.purposetype = "Горска";
                p.usage = "Водно течение,река";
                p.area = parcelside * parcelside;
                p.label = {(l + r) / 2, (t + b) / 2};
                parcels.push_back(p);
            }
        service = std::make_unique<cadwmstest::tservice>(std::move(parcels));
        server = std::make_unique<testnet::poolserver>(
            "\r\n\r\n", [this](const std::string &request) { return service->http(request, 5ms); }, 16);
        net::hosts().cadparcel = cadwmstest::parcelurl(server->base());
    }

    // Reads the rows in the table's own order. The caller compares the vectors whole, so a run
    // with several workers must match in row order and in exact area values too.
    std::vector<trow> table()
    {
        std::vector<trow> out;
        tsedbfile t(map->name, "AB");
        db::Table &d = t.dataset();
        for (d.first(); !d.eof(); d.next())
            out.emplace_back(d.asstring("OTDEL"), d.asstring("POD"), d.asstring("EKATTE"),
                             int(d.asinteger(d.fieldindex("MASIV"))), int(d.asinteger(d.fieldindex("IMOT"))),
                             d.asfloat("AREA"));
        return out;
    }
};

tbench &bench()
{
    static tbench b;
    return b;
}

void BM_CadastreSections(benchmark::State &state)
{
    tbench &b = bench();
    cadcontext().workers = int32_t(state.range(0));
    // The server's request list grows over all runs, so the count from before is subtracted to get
    // this run's share.
    const size_t before = b.server->requests().size();
    for (auto _ : state) {
        if (!buildcadastresections(*b.map, nullptr)) {
            state.SkipWithError(("the check failed: " + b.asker.last).c_str());
            return;
        }
    }
    const std::vector<tbench::trow> rows = b.table();
    // The first run to get here becomes the reference. The registration below starts with 0
    // workers, which makes that the serial one.
    if (b.serial.empty())
        b.serial = rows;
    // The parcels cover the grid, so each of the 2,000 cells meets at least one; fewer rows mean
    // that intersections were lost.
    if (rows.size() < 2000)
        state.SkipWithError(("too few intersections: " + std::to_string(rows.size()) + ", requests " +
                             std::to_string(b.server->requests().size()) + ", project " +
                             std::to_string(b.map->gs().hascode()))
                                .c_str());
    else if (rows != b.serial)
        state.SkipWithError("the intersection table differs from the serial run's");
    state.counters["rows"] = double(rows.size());
    state.counters["requests"] = double(b.server->requests().size() - before);
}

// 0: one request after the other on the GUI thread; otherwise that many at once.
BENCHMARK(BM_CadastreSections)->Arg(0)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench().map.reset();
    opentables().done();
    fs::remove_all(workdir());
    return 0;
}
