// Printing the generated map of bench_paint (100,000 lines, 20,000 labelled
// sub-compartments, 20,000 texts) on one A0 page into a PDF, and writing it
// as a plot file, against painting the same into a 1920x1080 image in the
// same run. Each should take at most four times the image paint.
#include "bench/paintmap.h"
#include "layers/mapframe.h"
#include "shell/ui/printmap.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPrinter>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace
{

// The whole map at 1:2000 (1 m a 0.5 mm): 100 x 50 cm inside a plain border.
tmapframe &benchframe()
{
    static tmapframe f;
    f.type = 1;
    f.scale = 2000;
    f.west = 0;
    f.south = 0;
    f.paperwidth = 100;
    f.paperheight = 50;
    f.east = columns * cell;
    f.north = rows * cell;
    f.centre = 1;
    return f;
}

fs::path outfile(const char *name)
{
    return fs::temp_directory_path() / (std::string("kv_bench_print_") + std::to_string(getpid()) + name);
}

void BM_ImagePaint(benchmark::State &state)
{
    paintview(state, floatrect(0, 0, columns * cell, rows * cell));
}

void BM_PdfA0(benchmark::State &state)
{
    tafile &map = benchmap();
    const fs::path pdf = outfile(".pdf");
    tprintpage page{benchframe(), {&map}, &map, 0, 0};
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        printer.setPageSize(QPageSize(QPageSize::A0));
        printer.setPageOrientation(QPageLayout::Landscape);
        printpage(page, printer);
    }
    state.counters["pdf_MB"] = double(fs::file_size(pdf)) / 1e6;
    fs::remove(pdf);
}

void BM_PlotA0(benchmark::State &state)
{
    tafile &map = benchmap();
    const fs::path plt = outfile(".plt");
    tprintpage page{benchframe(), {&map}, &map, 0, 0};
    for (auto _ : state)
        writeplotfile(page, plt.string(), 118.9f, 84.1f);
    state.counters["plt_MB"] = double(fs::file_size(plt)) / 1e6;
    fs::remove(plt);
}

} // namespace

BENCHMARK(BM_ImagePaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfA0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlotA0)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
