// Hit tests on a generated map at two sizes (100,000 lines, 20,000 labelled
// contours, 20,000 texts and 20,000 signs, and one tenth of that) at the same
// density, seen whole on a 1920 x 1080 canvas: 10,000 nearest-element
// questions at random points through the map collection. The baseline is the
// line search that walks every line, for 1,000 of the points.
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace
{

// The benchmark argument is an index into sizes, so 0 is the large map and 1 the small one.
struct tsize {
    int lines, contours, texts, signs;
};
constexpr tsize sizes[] = {{100000, 20000, 20000, 20000}, {10000, 2000, 2000, 2000}};
constexpr int queries = 10000;
constexpr int scanqueries = 1000;

// The collection receives the generated map; the map pointer beside it is a plain second
// reference, which BM_Linescan uses to search without the collection.
struct tbenchmap {
    tafilecollection coll;
    tafile *map = nullptr;
    trealcanvas canvas{nullptr, tdevicerect{0, 0, 1920, 1080}, floatrect(0, 0, 1920, 1080)};
    std::vector<tfloatpoint> points;
    float side = 0;
};

std::unique_ptr<tbenchmap> generate(const tsize &size)
{
    // Line types, text types and fonts are tables outside the map, so these settings hold for both
    // sizes.
    for (tlinetype &t : linetypes())
        t.visible = 1;
    // Digits one size unit wide, as the real fonts make them.
    tstrokefont font;
    font.height = 10;
    for (unsigned char ch = '0'; ch <= '9'; ++ch)
        font.widths[ch] = 10;
    textfont(1) = font;
    for (ttexttype &t : texttypes()) {
        t.style.swidth = t.style.sheight = 2;
        t.style.font = 1;
        t.style.slant = float(std::numbers::pi / 2);
    }
    auto b = std::make_unique<tbenchmap>();
    auto owned = std::make_unique<tafile>();
    tafile &m = *owned;
    // About 100 square units per line, whatever the size.
    b->side = float(std::sqrt(double(size.lines) * 100));
    std::mt19937 rng(103);
    std::uniform_real_distribution<float> pos(0, b->side), step(-3, 3);
    for (int i = 0; i < size.lines; ++i) {
        // Types run from 1 to 20 in turn, so the lines are spread evenly over them.
        auto *l = new tline(&m.points(), uint8_t(1 + i % 20));
        float x = pos(rng), y = pos(rng);
        l->firstpoint = m.points().count();
        // A random walk of five points, each up to 3 units from the last along either axis. Lines
        // stay short against the map, though one that starts near the edge may leave the square.
        for (int k = 0; k < 5; ++k, x += step(rng), y += step(rng))
            l->lastpoint = m.points().add(x, y);
        l->calcbounds();
        m.insertline(l, l->linetype);
    }
    for (int i = 0; i < size.contours; ++i) {
        totdel *o = nullptr;
        // Ten contours share a compartment: number 123 is "3" of compartment "12". The
        // compartment's label is placed once, when it is created.
        const std::string name = std::to_string(i / 10);
        if (!m.findotdeltrim(name, o)) {
            o = m.addotdel(name);
            o->labelx = pos(rng);
            o->labely = pos(rng);
        }
        // These contours get a label position but no lines.
        tcontour *c = newpodcontour();
        c->name = std::to_string(i % 10);
        c->labelx = pos(rng);
        c->labely = pos(rng);
        m.insertcontour(o, c);
    }
    for (int i = 0; i < size.texts; ++i) {
        auto *t = new ttext(uint8_t(1 + i % 50));
        t->settext("123");
        t->MoveTo(pos(rng), pos(rng));
        t->SetAngle(step(rng));
        m.inserttext(t, t->texttype());
    }
    for (int i = 0; i < size.signs; ++i) {
        tsign *s = nullptr;
        newsignat(s, uint16_t(i % 100), pos(rng), pos(rng), 0);
        // A sign that the map does not accept still belongs to this function and has to be deleted
        // here.
        if (!m.insertsign(s, s->number()))
            delete s;
    }
    m.calcextents();
    // The pointer has to be copied before release empties owned.
    b->map = owned.get();
    b->coll.insert(owned.release());
    b->canvas.showrect(floatrect(0, 0, b->side, b->side));
    // The points are drawn in advance, so the timed loops contain no random number generation and
    // both searches use the same points.
    for (int i = 0; i < queries; ++i)
        b->points.push_back({pos(rng), pos(rng)});
    return b;
}

// The argument indexes both arrays unchecked and has to be 0 or 1.
tbenchmap &benchmap(int which)
{
    static std::unique_ptr<tbenchmap> maps[2];
    if (!maps[which])
        maps[which] = generate(sizes[which]);
    return *maps[which];
}

// One iteration asks about all 10,000 points, so 10 ms in the report would mean 1 microsecond a
// question.
void BM_Findelement(benchmark::State &state)
{
    tbenchmap &b = benchmap(int(state.range(0)));
    double d = 0;
    tafile *file = nullptr;
    b.coll.findelement(b.canvas, 1, 1, d, file); // builds the indexes
    int found = 0;
    for (auto _ : state)
        for (const tfloatpoint &p : b.points)
            found += b.coll.findelement(b.canvas, p.x, p.y, d, file);
    // The average for one pass, which stays comparable whatever number of iterations was run.
    state.counters["found"] = double(found) / double(state.iterations());
}

// Marking the collection as changed makes the next question build the indexes again, so each
// iteration times a build and one question.
void BM_Indexbuild(benchmark::State &state)
{
    tbenchmap &b = benchmap(int(state.range(0)));
    double d = 0;
    tafile *file = nullptr;
    for (auto _ : state) {
        b.coll.changed();
        b.coll.findelement(b.canvas, 1, 1, d, file);
    }
}

// One iteration covers a tenth of the points used by BM_Findelement, so its time has to be
// multiplied by ten before the two are compared.
void BM_Linescan(benchmark::State &state)
{
    tbenchmap &b = benchmap(int(state.range(0)));
    float nx = 0, ny = 0;
    int32_t seg = 0;
    double d = 0;
    tline *line = nullptr;
    // DoNotOptimize keeps the compiler from dropping searches whose results are not used.
    for (auto _ : state)
        for (int i = 0; i < scanqueries; ++i)
            benchmark::DoNotOptimize(b.map->findnearestline(
                b.canvas, b.points[std::size_t(i)].x, b.points[std::size_t(i)].y, nx, ny, seg, d, line));
}

} // namespace

BENCHMARK(BM_Findelement)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Indexbuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Linescan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
