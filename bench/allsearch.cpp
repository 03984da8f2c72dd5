// The query builder's search over projects imported from generated exchange
// files of 2,000 and 20,000 sub-compartments: three conditions on the
// sub-compartment table (a coded field equal to a value, a year range and the
// area in ha from a limit), run through local SQL over the .DBF file and the
// result rows read, as "Търси" does (the nomenclature names left out, the
// project's unit names in). The baseline is the same statement with the same
// bound values on a native SQLite table holding the same rows.
#include "bench/forestproject.h"
#include "forest/ui/zaqvka.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strokefont.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/db/dbf.h"
#include "project/enginestart.h"
#include "project/exchange/zemimport.h"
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

struct tproject {
    std::unique_ptr<tafile> map = std::make_unique<tafile>();
    tprojectplace place;
    std::string error;
};

std::map<int64_t, tproject> &projects()
{
    static std::map<int64_t, tproject> p;
    return p;
}

tproject &project(int64_t subcompartments)
{
    auto found = projects().find(subcompartments);
    if (found != projects().end())
        return found->second;
    tproject &p = projects()[subcompartments];
    p.error = forestbench::importgenerated(*p.map, "bench_allsearch", subcompartments);
    if (!p.error.empty())
        return p;
    p.place = projectplace(*p.map);
    p.map->gs().closetables();
    return p;
}

// Forest sub-compartments (VP 1), cut from 2026 to 2030, of 3 ha and more.
std::vector<tcondition> conditions()
{
    return {{"", defsqlrow("VP"), "1", "1"},
            {std::string("И"_w), defsqlrow("SECHGOD"), "2026", "2030"},
            {std::string("И"_w), defsqlrow("XA"), "3", ""}};
}

// A search again in the open builder.
void BM_AllSearch(benchmark::State &state)
{
    tproject &p = project(state.range(0));
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    tallsearch search(p.place, nullptr, nullptr);
    search.conditions() = conditions();
    std::string error;
    search.search(false, error);
    size_t rows = 0;
    for (auto _ : state) {
        if (!search.search(false, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        rows = search.shown().size();
    }
    state.counters["found"] = double(rows);
}

// The first search of a builder just opened.
void BM_AllSearchFirst(benchmark::State &state)
{
    tproject &p = project(state.range(0));
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    size_t rows = 0;
    for (auto _ : state) {
        tallsearch search(p.place, nullptr, nullptr);
        search.conditions() = conditions();
        std::string error;
        if (!search.search(false, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        rows = search.shown().size();
    }
    state.counters["found"] = double(rows);
}

// The same statement on a native SQLite table of the same rows (no index:
// the .DBF has none the statement could use either).
void BM_SqliteSameStatement(benchmark::State &state)
{
    tproject &p = project(state.range(0));
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    db::Table po(findfile(p.place.folder + p.place.code + "po.dbf"), db::Table::Mode::readonly);
    const std::vector<db::Field> fields = po.fields();
    sqlite3 *handle = nullptr;
    sqlite3_open(":memory:", &handle);
    std::string create = "create table po(", insert = "insert into po values(";
    for (size_t f = 0; f < fields.size(); ++f) {
        const db::Field &field = fields[f];
        const char *type = field.type == db::FieldType::Numeric || field.type == db::FieldType::Float
                               ? (field.decimals == 0 ? " INTEGER" : " REAL")
                               : " TEXT";
        create += (f ? "," : "") + field.name + type;
        insert += f ? ",?" : "?";
    }
    sqlite3_exec(handle, (create + ")").c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(handle, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(handle, (insert + ")").c_str(), -1, &s, nullptr);
    for (po.first(); !po.eof() && !po.empty(); po.next()) {
        for (size_t f = 0; f < fields.size(); ++f) {
            const int column = int(f), position = int(f + 1);
            const db::Field &field = fields[f];
            if (po.isnull(column))
                sqlite3_bind_null(s, position);
            else if (field.type == db::FieldType::Numeric && field.decimals == 0)
                sqlite3_bind_int64(s, position, po.asinteger(column));
            else if (field.type == db::FieldType::Numeric || field.type == db::FieldType::Float)
                sqlite3_bind_double(s, position, po.asfloat(column));
            else {
                const std::string text = po.asstring(column);
                sqlite3_bind_text(s, position, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(handle, "commit", nullptr, nullptr, nullptr);

    const tzaqvka query = *makezaqvka(conditions(), '.');
    sqlite3_prepare_v2(handle, zaqvkasql(query, "po").c_str(), -1, &s, nullptr);
    size_t rows = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < query.values.size(); ++i) {
            const tzaqvka::tvalue &v = query.values[i];
            if (v.kind == 1)
                sqlite3_bind_int64(s, int(i + 1), std::stoll(v.text));
            else if (v.kind == 2)
                sqlite3_bind_double(s, int(i + 1), std::stod(v.text));
            else
                sqlite3_bind_text(s, int(i + 1), v.text.c_str(), int(v.text.size()), SQLITE_TRANSIENT);
        }
        // The rows read as the builder reads them.
        std::vector<std::string> texts;
        rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                if (auto text = sqlite3_column_text(s, c))
                    texts.emplace_back(reinterpret_cast<const char *>(text));
            ++rows;
        }
        sqlite3_reset(s);
        benchmark::DoNotOptimize(texts);
    }
    sqlite3_finalize(s);
    sqlite3_close(handle);
    state.counters["found"] = double(rows);
}

} // namespace

BENCHMARK(BM_AllSearch)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AllSearchFirst)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteSameStatement)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    {
        forestbench::tengine engine;
        benchmark::RunSpecifiedBenchmarks();
        projects().clear();
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(forestbench::benchfolder("bench_allsearch"), ec);
    return 0;
}
