// A 1920x1080 view of a 20,000 x 20,000 raster painted from its cache file:
// cold, with no tile image in memory (the cache file just read), and warm,
// the same view again with its tiles held by the tile cache. Two views: the
// whole raster (a reduced level) and one to one (full-size tiles). The cache
// file is written once from tiles made one by one, never the whole image.
// The copy of a whole picture is the floor of any warm paint.
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"
#include "mapdoc/raster/bit.h"
#include "mapdoc/raster/draw.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace
{

constexpr int side = 20000;
constexpr int viewwidth = 1920, viewheight = 1080;

struct tcachefile {
    fs::path dir;
    std::string file;
    int64_t bytes = 0;
    int32_t tiles = 0;
    tcachefile()
    {
        char pattern[] = "/tmp/kv_bench_rasterpaint_XXXXXX";
        dir = ::mkdtemp(pattern);
        file = (dir / "ortho.BMPJORB").string();
        tbit raster(floatrect(0, 0, side, side), nullptr, (dir / "ortho.tif").string());
        raster.width = raster.height = side;
        raster.calcmapping();
        std::map<const tbitrect *, ttileplace> places;
        for (const ttileplace &p : tilelayout(side, side, raster.bounds)) {
            tbitrect &t = raster.tiles.add(std::make_unique<tbitrect>(p.rect, &raster, ""));
            t.pixelx = p.pixelx;
            t.pixely = p.pixely;
            t.level = p.level;
            places[&t] = p;
        }
        raster.tiles.calcmaxlevel();
        tiles = raster.tiles.count();
        // Gradients with a grid of lines: something for JPEG to code.
        const bool ok = raster.writecache(file, [&places](const tbitrect &t) {
            const ttileplace &p = places.at(&t);
            QImage tile(p.width, p.height, QImage::Format_RGB32);
            for (int y = 0; y < p.height; ++y) {
                auto *line = reinterpret_cast<QRgb *>(tile.scanLine(y));
                const int gy = (p.pixely + y) << p.level;
                for (int x = 0; x < p.width; ++x) {
                    const int gx = (p.pixelx + x) << p.level;
                    const bool grid = gx % 500 < (1 << p.level) || gy % 500 < (1 << p.level);
                    line[x] = grid ? qRgb(20, 20, 20) : qRgb(gx / 80, gy / 80, (gx + gy) % 256);
                }
            }
            return tile;
        });
        if (!ok)
            std::fprintf(stderr, "the cache file was not written\n");
        bytes = static_cast<int64_t>(fs::file_size(file));
    }
    ~tcachefile() { fs::remove_all(dir); }
};

tcachefile &cachefile()
{
    static tcachefile c;
    return c;
}

// The whole raster, or one to one round its middle.
tfloatrect view(bool whole)
{
    if (whole)
        return floatrect(0, 0, float(side) * viewwidth / viewheight, side);
    return floatrect(9000, 9000, 9000 + viewwidth, 9000 + viewheight);
}

void paintview(benchmark::State &state, bool whole, bool warm)
{
    tcachefile &c = cachefile();
    QImage picture(viewwidth, viewheight, QImage::Format_RGB32);
    std::unique_ptr<tbit> raster;
    auto open = [&] {
        tilecache().flush();
        raster = std::make_unique<tbit>(tfloatrect{}, nullptr, (c.dir / "ortho.tif").string());
        if (!raster->readcache(c.file))
            state.SkipWithError("the cache file was not read");
        // Read: the loader has nothing left to do when it is drawn.
        raster->loadstate = tbit::loadnone;
    };
    auto paint = [&] {
        tqpaintcanvas device(&picture);
        trealcanvas canvas(&device, tdevicerect{0, 0, viewwidth, viewheight}, view(whole));
        const bool abort = false;
        raster->Draw(abort, canvas);
    };
    open();
    if (warm)
        paint();
    // The background is the window's, not the raster's: filled untimed.
    for (auto _ : state) {
        state.PauseTiming();
        picture.fill(Qt::white);
        if (!warm)
            open();
        state.ResumeTiming();
        paint();
    }
    state.counters["resident"] = tilecache().count();
    state.counters["tiles"] = c.tiles;
    state.counters["MB"] = double(c.bytes) / 1048576.0;
}

void BM_WholeCold(benchmark::State &state)
{
    paintview(state, true, false);
}
void BM_WholeWarm(benchmark::State &state)
{
    paintview(state, true, true);
}
void BM_OneToOneCold(benchmark::State &state)
{
    paintview(state, false, false);
}
void BM_OneToOneWarm(benchmark::State &state)
{
    paintview(state, false, true);
}
// What no paint of the view avoids: one picture's pixels copied onto another.
void BM_PictureCopy(benchmark::State &state)
{
    QImage from(viewwidth, viewheight, QImage::Format_RGB32),
        picture(viewwidth, viewheight, QImage::Format_RGB32);
    from.fill(Qt::darkGreen);
    for (auto _ : state) {
        state.PauseTiming();
        picture.fill(Qt::white);
        state.ResumeTiming();
        QPainter painter(&picture);
        painter.drawImage(QPoint(0, 0), from);
    }
}

BENCHMARK(BM_WholeCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneToOneCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneToOneWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PictureCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // QImage's JPEG codec is a plugin, found through the application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
