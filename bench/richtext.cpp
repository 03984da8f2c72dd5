// The sub-compartment list as the rich-text document of the output dialog's
// "към WORD" (the report's rows read as it prints them, the table with its
// total row, the RTF written) for a generated project of 2,000 and 20,000
// sub-compartments: the larger should take at most 12 times the smaller.
// Then LibreOffice, headless, converts the 20,000-row document to PDF once,
// timed as a whole process, and must do so without an error.
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "reports/registerreports.h"
#include "reports/rvrpts.h"
#include "reports/ui/rvwordspis.h"
#include "tests/support/reportproject.h"
#include "tests/support/wordreaders.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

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

fs::path outfile(int32_t rows)
{
    return fs::temp_directory_path() /
           ("kv_bench_richtext_" + std::to_string(getpid()) + "_" + std::to_string(rows) + ".rtf");
}

// Report 3 as the Word route makes it, written to the file; the row count.
size_t writelist(reporttest::tproject &p, const fs::path &file)
{
    auto module = reporttest::module(p, 3);
    std::unique_ptr<reports::treportsystem> system = (*reports::reportsystemfactory("rptSpisAll"))(*module);
    const auto rows = reports::readlistrows(*system);
    auto *layout = new reports::treportlayout(std::string("Пълен списък на подотделите в"_w), *system->tableprinter, system->setup);
    const richtext::Document document =
        reports::listdocument(*layout, reports::tlistkind::spis, rows, reports::listunit(p.map, _dmNom()), datetext());
    std::string error;
    if (!document.save(file, error))
        throw std::runtime_error(error);
    return rows.size();
}

void BM_RichTextList(benchmark::State &state)
{
    reports::registerreports();
    reporttest::tproject &p = project(int32_t(state.range(0)));
    const fs::path file = outfile(int32_t(state.range(0)));
    size_t rows = 0;
    for (auto _ : state)
        rows = writelist(p, file);
    state.counters["rows"] = double(rows);
    state.counters["rtf_MB"] = double(fs::file_size(file)) / 1e6;
    if (state.range(0) < 20000 || !kvtest::havesoffice()) {
        fs::remove(file);
        return;
    }
    // The word processor's side, once: LibreOffice reads the whole document.
    kvtest::ttempdir out("kv_bench_richtext");
    std::string log;
    const auto start = std::chrono::steady_clock::now();
    const bool converted = kvtest::sofficeconvertall({file}, "pdf", out.path(), &log);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const fs::path pdf = out.path() / (file.stem().string() + ".pdf");
    const bool ok = converted && fs::exists(pdf) && fs::file_size(pdf) > 0;
    std::fprintf(stderr, "LibreOffice: 20,000-row document to PDF %s in %.1f s%s\n", ok ? "converted" : "FAILED",
                 seconds, ok ? "" : ("\n" + log).c_str());
    state.counters["soffice_s"] = seconds;
    state.counters["soffice_ok"] = ok ? 1 : 0;
    if (ok)
        state.counters["pdf_pages"] = std::atof(
            kvtest::run("pdfinfo '" + pdf.string() + "' | sed -n 's/^Pages: *//p'").c_str());
    fs::remove(file);
}

} // namespace

BENCHMARK(BM_RichTextList)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
