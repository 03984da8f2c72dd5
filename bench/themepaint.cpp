// A forest thematic layer over the generated map of the paint benchmark
// (100,000 lines, 20,000 labelled sub-compartments, 20,000 texts) with a
// sub-compartment table of a row per contour beside it: the whole map painted
// into a 1920x1080 image with the layer on and with it off. The layer reads
// one row per contour and fills it; the target is at most 1.5 times the paint
// without it.
#include "bench/paintmap.h"

#include "foundation/utils.h"
#include "layers/themedata.h"
#include "layers/themelayers.h"
#include "project/tables/dbfile.h"
#include "project/tables/gsstore.h"
#include "project/tables/otdpod.h"

#include <stdexcept>
#include <unistd.h>

namespace
{

fs::path projectfolder()
{
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("themepaint_" + std::to_string(getpid()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// The map of the paint benchmark with its project tables: forest types 1 to 9.
tafile &thememap()
{
    static tafile *map = [] {
        tafile &m = benchmap();
        m.setfilename((projectfolder() / "map.a").string());
        registergsstore();
        m.gs().open("AB", m.name);
        tpodbfile *pod = themetable<tpodbfile>(m, tgstable::pod);
        db::Table &t = pod->dataset();
        std::mt19937 rnd(7);
        for (int i = 0; i < columns; ++i)
            for (int j = 0; j < rows; ++j) {
                t.append();
                t.setstring("OTDEL", normotdel(std::to_string(i + 1)));
                t.setstring("POD", normpod(std::to_string(j + 1)));
                t.setinteger("VG", int64_t(rnd() % 9 + 1));
                t.post();
            }
        pod->flush();
        // The layer must find the rows, or the bench measures nothing.
        if (const int32_t vg = podvalues(m, "1", "1").vg; vg < 1 || vg > 9)
            throw std::runtime_error("the sub-compartment rows are not found");
        registerthemelayers();
        createthemelayers();
        tordinalmap *vg = nullptr;
        for (int32_t i = 0; i < themelist()->count(); ++i)
            if (themelist()->at(i)->id == themeforesttype)
                vg = dynamic_cast<tordinalmap *>(themelist()->at(i));
        vg->growto(9);
        for (int32_t n = 1; n <= 9; ++n) {
            vg->item(n)->color = rgbcolor(20 * n, 255 - 20 * n, 128);
            // Every other class hatched, the rest solid.
            vg->item(n)->fillkind = n % 2 ? 2 : 0;
            vg->item(n)->spacing = 2;
        }
        return &m;
    }();
    return *map;
}

void paintthemes(benchmark::State &state, bool on)
{
    tafile &map = thememap();
    for (int32_t i = 0; i < themelist()->count(); ++i)
        themelist()->at(i)->active = on && themelist()->at(i)->id == themeforesttype;
    paintview(state, floatrect(0, 0, columns * cell, rows * cell));
    (void)map;
}

void BM_PaintThemeOff(benchmark::State &state)
{
    paintthemes(state, false);
}

void BM_PaintThemeOn(benchmark::State &state)
{
    paintthemes(state, true);
}

} // namespace

BENCHMARK(BM_PaintThemeOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintThemeOn)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    opentables().done();
    fs::remove_all(projectfolder());
    return 0;
}
