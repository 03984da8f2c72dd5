// The sub-compartment list of a generated project run through the report
// module (its table read, its pages built, written as PDF) for 2,000 and
// 20,000 sub-compartments: the larger should take at most 12 times the
// smaller. Against it, the same page texts drawn with plain QPainter calls
// into a QPdfWriter in the same run: the list should take at most twice that.
#include "foundation/cp1251.h"
#include "platform/report/render.h"
#include "reports/registerreports.h"
#include "reports/rvrpts.h"
#include "tests/support/reportproject.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// The list measured, and how it is registered.
constexpr std::string_view listsystem = "rptSpisAll";
void registerlist()
{
    reports::registerreports();
}

reporttest::tproject &project(int32_t subcompartments)
{
    static std::map<int32_t, std::unique_ptr<reporttest::tproject>> made;
    std::unique_ptr<reporttest::tproject> &p = made[subcompartments];
    if (!p) {
        tzemgenoptions options;
        options.totalsubcompartments = subcompartments;
        options.compartments = std::max(1, subcompartments / 25);
        p = std::make_unique<reporttest::tproject>(options);
    }
    return *p;
}

fs::path outfile(const char *name)
{
    return fs::temp_directory_path() / (std::string("kv_bench_reports_") + std::to_string(getpid()) + name);
}

report::Document buildlist(reporttest::tproject &p)
{
    auto module = reporttest::module(p, 3);
    return reporttest::runsystem(*module, listsystem);
}

void BM_List(benchmark::State &state)
{
    registerlist();
    reporttest::tproject &p = project(int32_t(state.range(0)));
    const fs::path pdf = outfile(".pdf");
    size_t pages = 0;
    for (auto _ : state) {
        const report::Document document = buildlist(p);
        report::writepdf(document, pdf);
        pages = document.pages.size();
    }
    state.counters["pages"] = double(pages);
    state.counters["pdf_MB"] = double(fs::file_size(pdf)) / 1e6;
    fs::remove(pdf);
}

// The list's page texts and rules drawn straight with QPainter, each page a
// page of the writer: what the engine adds on top of Qt's PDF output.
void BM_PlainPainter(benchmark::State &state)
{
    registerlist();
    const report::Document document = buildlist(project(int32_t(state.range(0))));
    const fs::path pdf = outfile("-plain.pdf");
    for (auto _ : state) {
        QPdfWriter writer(QString::fromStdString(pdf.string()));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        const double s = writer.logicalDpiX() / 25.4;
        for (size_t i = 0; i < document.pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            for (const report::Item &item : document.pages[i].items) {
                if (item.kind == report::Item::Kind::text) {
                    painter.setFont(report::qfont(item.font));
                    painter.drawText(QPointF(item.x * s, (item.y + item.h * 0.8) * s),
                                     QString::fromStdString(cp1251::toutf8(item.text)));
                } else if (item.kind == report::Item::Kind::line) {
                    painter.drawLine(QPointF(item.x * s, item.y * s),
                                     QPointF((item.x + item.w) * s, (item.y + item.h) * s));
                } else if (item.kind == report::Item::Kind::rect) {
                    painter.drawRect(QRectF(item.x * s, item.y * s, item.w * s, item.h * s));
                }
            }
        }
        painter.end();
    }
    fs::remove(pdf);
}

} // namespace

BENCHMARK(BM_List)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainPainter)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
