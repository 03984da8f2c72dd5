// The OGF1 balance (report 9) of generated projects of 2,000 and 20,000
// sub-compartments, written as PDF: the balance table built from the
// project's tables, the four tables printed and the pages rendered. The
// projects are imported once per size, outside the timing.
#include "platform/report/render.h"
#include "reports/registerreports.h"
#include "reports/rvrpts.h"
#include "tests/support/reportproject.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace
{

// About twenty sub-compartments to a compartment, as in a real enterprise.
constexpr int subspercompartment = 20;

// Freed in main before the engine stops.
std::map<int64_t, std::unique_ptr<reporttest::tproject>> &projects()
{
    static std::map<int64_t, std::unique_ptr<reporttest::tproject>> all;
    return all;
}

reporttest::tproject &project(int64_t subcompartments)
{
    auto &p = projects()[subcompartments];
    if (!p) {
        tzemgenoptions options;
        options.totalsubcompartments = int32_t(subcompartments);
        options.compartments = int32_t(subcompartments / subspercompartment);
        p = std::make_unique<reporttest::tproject>(options);
    }
    return *p;
}

void BM_BalOGF1(benchmark::State &state)
{
    reports::registerreports();
    reporttest::tproject &p = project(state.range(0));
    const std::filesystem::path pdf = p.scratch() / "balogf1.pdf";
    for (auto _ : state) {
        auto module = reporttest::module(p, 9);
        module->setuppending = false;
        const report::Document document = reporttest::runsystem(*module, "rtBalOGF1");
        report::writepdf(document, pdf);
        benchmark::DoNotOptimize(document);
    }
}

} // namespace

BENCHMARK(BM_BalOGF1)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // The PDF writer needs the application's fonts; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    projects().clear();
    benchmark::Shutdown();
    return 0;
}
