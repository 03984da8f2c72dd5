// The sub-compartment card's controller stepping through the rows of projects
// imported from generated exchange files of 2,000 and 20,000
// sub-compartments and checked: 1,000 steps, each the move and the whole
// refresh of the row (compartment lists, tabs, findings and colours, caption,
// the map's current contour). The baseline is one indexed query on the same
// rows in a native SQLite table, as many times.
#include "bench/forestproject.h"
#include "forest/ui/podotdeli.h"
#include "forest/ui/podtabs.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strokefont.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/db/dbf.h"
#include "project/checks/checkrun.h"
#include "project/checks/checkstartup.h"
#include "project/enginestart.h"
#include "project/exchange/zemimport.h"
#include "project/tables/dmdata.h"
#include "tests/tools/zemgen.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Steps in one iteration of every benchmark here; the step_us counters multiply by it to get the
// time of a single step.
constexpr int steps = 1000;

// The natura check asks its web service: not in a benchmark.
class tengine : public forestbench::tengine
{
  public:
    // The base constructor has already run by now, so this null replaces any hook it installed.
    // The object must exist before project() runs the checks.
    tengine() { sitecheckhooks().checknatura = nullptr; }
};

// A non-empty error marks an import that failed; the benchmarks must look at it before they use
// the map or the folder.
struct tproject {
    std::unique_ptr<tafile> map = std::make_unique<tafile>();
    std::string folder;
    std::string error;
};

// A std::map does not move its elements when others are added, so the references project() returns
// stay valid until main clears it.
std::map<int64_t, tproject> &projects()
{
    static std::map<int64_t, tproject> p;
    return p;
}

// Imports and checks each size once and keeps the result for the other benchmarks. A failed import
// is kept too, so later callers get its error at once without another attempt.
tproject &project(int64_t subcompartments)
{
    auto found = projects().find(subcompartments);
    if (found != projects().end())
        return found->second;
    tproject &p = projects()[subcompartments];
    p.error = forestbench::importgenerated(*p.map, "bench_podcard", subcompartments);
    if (!p.error.empty())
        return p;
    // The findings the card colours by.
    runchecks(*p.map, nullptr, false);
    // Only the folder is kept: T_DMData opens the project's tables from it. The name and extension
    // are by-products of the split.
    std::string name, extension;
    splitfilename(p.map->name, p.folder, name, extension);
    return p;
}

void BM_PodCardSteps(benchmark::State &state)
{
    forestbench::tquietasker asker;
    setasker(&asker);
    tproject &p = project(state.range(0));
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    // The card works on data and on the project's map, so data is declared before it and outlives
    // it.
    T_DMData data(p.folder, p.map->gs().code());
    tpodotdeli card(data, p.map.get());
    std::string message;
    card.open("", "", message);
    tpodtabs tabs;
    // The literals are UTF-8, while the tab names are keyed in CP1251. Without the conversion the
    // entries would be stored under other bytes.
    for (const char *tab : {"Сечи", "Дървесен вид", "Бъдещ състав", "Предназначение", "Почви", "Други данни"})
        tabs.visible[cp1251::fromutf8(tab)] = true;
    tabs.future = true;
    // One refresh before the clock starts keeps first-time work out of the measured steps.
    card.refresh(tabs);
    int64_t coloured = 0;
    for (auto _ : state) {
        for (int i = 0; i < steps; ++i) {
            // At the last row the move does not go forward, and the card returns to the first, so
            // the steps can go round the table any number of times. Such a step costs two moves
            // but counts as one.
            if (!card.move(tpodnav::next).forward)
                card.move(tpodnav::first);
            card.refresh(tabs);
            // Reading the colours is part of the step. The sum runs over all iterations, so the
            // counter grows with their number and is not a figure per row.
            for (const auto &[field, colour] : card.colours())
                coloured += colour != tfieldcolour::white ? 1 : 0;
        }
    }
    state.counters["rows"] = data.table("tpo")->recordcount();
    state.counters["findingsopen"] = card.findingsopen() ? 1 : 0;
    state.counters["coloured"] = double(coloured);
    // The rate divides the steps by the elapsed time and the inversion turns that over, giving
    // seconds per step: 1,000 steps in 0.02 s give 0.00002, which is 20 microseconds.
    state.counters["step_us"] = benchmark::Counter(double(steps) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    setasker(nullptr);
}

// The same steps with the pages of the row's intersections with properties
// and its findings showing, so each step reads both for the row too.
void BM_PodCardStepsExtraTabs(benchmark::State &state)
{
    forestbench::tquietasker asker;
    setasker(&asker);
    tproject &p = project(state.range(0));
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    T_DMData data(p.folder, p.map->gs().code());
    tpodotdeli card(data, p.map.get());
    std::string message;
    card.open("", "", message);
    // No tab is switched on here, unlike in BM_PodCardSteps, so the two timings differ by more
    // than the extra pages.
    tpodtabs tabs;
    card.refresh(tabs);
    tpodextras extras(*p.map);
    int64_t findings = 0;
    for (auto _ : state) {
        for (int i = 0; i < steps; ++i) {
            if (!card.move(tpodnav::next).forward)
                card.move(tpodnav::first);
            card.refresh(tabs);
            // Both calls take their key from the card's current row, so they have to follow the
            // move and the refresh.
            extras.setcad(card.row().otdel, card.row().pod);
            extras.seterr(card.row().otdel, card.row().pod);
            findings += int64_t(extras.errrows().size());
        }
    }
    state.counters["findings"] = double(findings);
    state.counters["step_us"] = benchmark::Counter(double(steps) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    setasker(nullptr);
}

// One indexed SQLite query per step on the same rows: the sub-compartment row
// by its key.
void BM_SqliteRowQuery(benchmark::State &state)
{
    tproject &p = project(state.range(0));
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    T_DMData data(p.folder, p.map->gs().code());
    db::Table *po = data.table("tpo");
    // Lifts any filter on the table so that the loop below copies all its rows.
    po->setfiltered(false);
    const std::vector<db::Field> fields = po->fields();
    sqlite3 *handle = nullptr;
    sqlite3_open(":memory:", &handle);
    // Both statements grow one column per field: three fields give "create table po(c0,c1,c2" and
    // "insert into po values(?,?,?". The closing bracket is added where they are used.
    std::string create = "create table po(", insert = "insert into po values(";
    for (size_t f = 0; f < fields.size(); ++f) {
        create += (f ? "," : "") + std::string("c") + std::to_string(f);
        insert += f ? ",?" : "?";
    }
    sqlite3_exec(handle, (create + ")").c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(handle, "create index key on po(c0, c1)", nullptr, nullptr, nullptr);
    // One transaction round all the insertions spares SQLite a commit for every row.
    sqlite3_exec(handle, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(handle, (insert + ")").c_str(), -1, &s, nullptr);
    std::vector<std::pair<std::string, std::string>> keys;
    const int otdel = po->fieldindex("OTDEL"), pod = po->fieldindex("POD");
    for (po->first(); !po->eof(); po->next()) {
        std::vector<std::string> values;
        for (size_t f = 0; f < fields.size(); ++f)
            values.push_back(po->asstring(int(f)));
        // The key first, as the index has it.
        std::swap(values[0], values[size_t(otdel)]);
        // Every row is swapped alike, so a column holds the same field throughout. If OTDEL and
        // POD are already fields 0 and 1, the swaps change nothing.
        std::swap(values[1], values[size_t(pod)]);
        // SQLite numbers its parameters from 1, hence f + 1.
        for (size_t f = 0; f < values.size(); ++f)
            sqlite3_bind_text(s, int(f + 1), values[f].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
        // Makes the statement ready to run again. Old bindings survive a reset, but the next row
        // overwrites every one of them.
        sqlite3_reset(s);
        keys.emplace_back(values[0], values[1]);
    }
    sqlite3_finalize(s);
    sqlite3_exec(handle, "commit", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(handle, "select * from po where c0 = ? and c1 = ?", -1, &s, nullptr);
    size_t next = 0;
    // Counts the non-empty columns, so that every value of the row is really looked at.
    int64_t columns = 0;
    for (auto _ : state) {
        for (int i = 0; i < steps; ++i) {
            // next runs on from one iteration to the next, so the keys are taken in table order
            // and start again at the end: after two iterations with 2,000 rows, after twenty with
            // 20,000. At least one row is needed, or the remainder has no divisor.
            const auto &[o, q] = keys[next++ % keys.size()];
            // SQLITE_STATIC spares a copy. It is allowed because the strings live in keys, which
            // does not change during the loop.
            sqlite3_bind_text(s, 1, o.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 2, q.c_str(), -1, SQLITE_STATIC);
            while (sqlite3_step(s) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(s); ++c)
                    columns += sqlite3_column_bytes(s, c) > 0 ? 1 : 0;
            // Without the reset the next bind would be refused, since a statement that has been
            // stepped takes no new values.
            sqlite3_reset(s);
        }
    }
    // The statement goes before the connection, because sqlite3_close refuses while one is still
    // open.
    sqlite3_finalize(s);
    sqlite3_close(handle);
    benchmark::DoNotOptimize(columns);
    state.counters["rows"] = double(keys.size());
    state.counters["step_us"] = benchmark::Counter(double(steps) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

// The arguments are the numbers of sub-compartments, which reach project() through state.range(0).
// Real time makes waiting for files count as well as processor time.
BENCHMARK(BM_PodCardSteps)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PodCardStepsExtraTabs)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteRowQuery)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    {
        // The inner block sets the order of teardown. The projects sit in a static that would
        // otherwise live until the program exits, so they are cleared while the engine still
        // exists.
        tengine engine;
        benchmark::RunSpecifiedBenchmarks();
        projects().clear();
    }
    benchmark::Shutdown();
    std::error_code ec;
    // Runs after the projects are gone. The error code keeps a failed removal from throwing at the
    // end of a finished run.
    fs::remove_all(forestbench::benchfolder("bench_podcard"), ec);
    return 0;
}
