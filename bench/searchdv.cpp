// The species search over projects imported from generated exchange files of
// 2,000 and 20,000 sub-compartments: the species rows of a species within an
// age range joined to their sub-compartments, with an area above a limit,
// through local SQL over the .DBF files as the search form runs it (a fresh
// connection each time). The baseline is the same statement on native SQLite
// tables holding the same rows, in the same run. Beside it, the query
// builder's kind of statement: one table, filtered, no join.
#include "bench/forestproject.h"
#include "forest/ui/dvsearch.h"
#include "forest/ui/projectsql.h"
#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/strokefont.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/db/dbf.h"
#include "platform/db/sql.h"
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

// Compares one search run through local SQL over .DBF files with the same SQL on SQLite's own
// tables. project() imports a generated project of the asked size, copies its dv and po tables
// into an in-memory database and keeps both for later calls. BM_Search then builds the statement
// and its values once and repeats rundbf() or runnative() with them. Both runners share bindall()
// and read each column as text, so the engines do matching work. The engine object in main() must
// outlive the projects, which are therefore cleared inside its scope.
struct tproject {
    std::unique_ptr<tafile> map = std::make_unique<tafile>();
    tprojectplace place;
    std::string error;
    sqlite3 *native = nullptr; // the same rows in native tables
    ~tproject() { sqlite3_close(native); }
};

// Keyed by the number of sub-compartments. A std::map does not move its entries on insertion, so a
// reference returned by project() stays valid when another size is added.
std::map<int64_t, tproject> &projects()
{
    static std::map<int64_t, tproject> p;
    return p;
}

// A native table of the same name, columns and rows as the .DBF.
void copytable(sqlite3 *handle, const fs::path &file, const std::string &name)
{
    db::Table t(file, db::Table::Mode::readonly);
    // Both texts grow together, one column and one placeholder per field, and get their closing
    // bracket when used: three fields give VALUES(?,?,? here.
    std::string create = "CREATE TABLE " + db::quoteidentifier(name) + "(",
                insert = "INSERT INTO " + db::quoteidentifier(name) + " VALUES(";
    for (size_t f = 0; f < t.fields().size(); ++f) {
        const db::Field &field = t.fields()[f];
        // Numbers with decimals become REAL and those without INTEGER, so comparisons in the
        // native tables are numeric, not textual.
        const char *type =
            field.type == db::FieldType::Numeric ? (field.decimals ? "REAL" : "INTEGER") : "TEXT";
        create += (f ? ", " : "") + field.name + " " + type;
        insert += f ? ",?" : "?";
    }
    sqlite3_exec(handle, (create + ")").c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(handle, (insert + ")").c_str(), -1, &s, nullptr);
    for (t.first(); !t.eof() && !t.empty(); t.next()) {
        for (size_t f = 0; f < t.fields().size(); ++f) {
            // Fields count from 0 but SQLite parameters from 1, so field 0 goes to parameter 1.
            // Nulls are bound as nulls, so that they do not turn into zeros or empty strings that
            // a condition could match.
            const int column = int(f), at = int(f + 1);
            const db::Field &field = t.fields()[f];
            if (t.isnull(column))
                sqlite3_bind_null(s, at);
            else if (field.type == db::FieldType::Numeric && field.decimals == 0)
                sqlite3_bind_int64(s, at, t.asinteger(column));
            else if (field.type == db::FieldType::Numeric)
                sqlite3_bind_double(s, at, t.asfloat(column));
            else
                sqlite3_bind_text(s, at, t.asstring(column).c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(s);
        // Readies the statement for the next row. Reset keeps the old bindings, but the loop above
        // binds each parameter again.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

tproject &project(int64_t subcompartments)
{
    auto found = projects().find(subcompartments);
    if (found != projects().end())
        return found->second;
    // The entry is made before the import, so a failed import is remembered with its error and a
    // later call with the same size returns it without trying again.
    tproject &p = projects()[subcompartments];
    p.error = forestbench::importgenerated(*p.map, "bench_searchdv", subcompartments);
    if (!p.error.empty())
        return p;
    p.place = projectplace(*p.map);
    sqlite3_open(":memory:", &p.native);
    // One transaction round both copies, instead of a separate one for each inserted row.
    sqlite3_exec(p.native, "BEGIN", nullptr, nullptr, nullptr);
    for (const char *suffix : {"dv", "po"}) {
        // The native table keeps the full file name with its extension, so the same statement text
        // runs on both sides. The dot in it is why the name has to be quoted.
        const std::string name = p.place.code + suffix + ".dbf";
        copytable(p.native, findpath(nativepath(p.place.folder + name)), name);
    }
    sqlite3_exec(p.native, "COMMIT", nullptr, nullptr, nullptr);
    return p;
}

// Beech from 40 to 100 years on sub-compartments of more than 2 ha.
tsqlwhere speciesconditions()
{
    tdvcriteria criteria;
    criteria.dv = "12";
    criteria.w = {true, "40", "100"};
    // The area limit is added to the form's own conditions, and its p. prefix must match the alias
    // used in the statement that tdvsearch builds.
    tsqlwhere where = tdvsearch::conditions(criteria);
    where.add("p.LAREA > ?", {2.0});
    return where;
}

// Sub-compartments of a kind of territory and a cutting with a least area.
std::string scanstatement(const tprojectplace &place)
{
    return "SELECT OTDEL, POD, LAREA FROM " + db::quoteidentifier(place.code + "po.dbf") +
           " WHERE VT BETWEEN ? AND ? AND SECH >= ? AND LAREA >= ?";
}
// In the order of the four placeholders in scanstatement(): VT between 1 and 1, that is exactly 1,
// SECH from 10, LAREA from 1.0. The int64_t casts matter, since the runners choose the bind call
// by the type held.
const std::vector<tsqlwhere::tvalue> scanvalues = {int64_t(1), int64_t(1), int64_t(10), 1.0};

// Numbers the values from 1, as SQL parameters are, and leaves the bind call to the caller, so
// both runners place them alike.
template <class tbind> void bindall(const std::vector<tsqlwhere::tvalue> &values, tbind bind)
{
    int at = 1;
    for (const tsqlwhere::tvalue &v : values)
        bind(at++, v);
}

// The statement through local SQL over the .DBF files, a fresh connection
// each time as the form has.
int64_t rundbf(const tprojectplace &place, const std::string &sql,
               const std::vector<tsqlwhere::tvalue> &values)
{
    // Opened and closed within each call, so the connection's cost is part of the time. It is
    // declared before the query, which is therefore destroyed first.
    tprojectsql project(place);
    db::Query q(project.database(), sql);
    bindall(values, [&](int at, const tsqlwhere::tvalue &v) {
        if (const int64_t *n = std::get_if<int64_t>(&v))
            q.bind(at, *n);
        else
            q.bind(at, std::get<double>(v));
    });
    int64_t rows = 0;
    while (q.step()) {
        // Each column is fetched, not just the row stepped over, and DoNotOptimize keeps the
        // compiler from dropping the reads.
        for (int c = 0; c < q.columncount(); ++c)
            benchmark::DoNotOptimize(q.asstring(c));
        ++rows;
    }
    return rows;
}

// Unlike rundbf(), this reuses the open handle and only prepares the statement again on each call.
// An SQL error throws, so a broken statement cannot pass as a fast search with no rows.
int64_t runnative(sqlite3 *handle, const std::string &sql, const std::vector<tsqlwhere::tvalue> &values)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(handle));
    bindall(values, [&](int at, const tsqlwhere::tvalue &v) {
        if (const int64_t *n = std::get_if<int64_t>(&v))
            sqlite3_bind_int64(s, at, *n);
        else
            sqlite3_bind_double(s, at, std::get<double>(v));
    });
    int64_t rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(s); ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(s, c));
        ++rows;
    }
    sqlite3_finalize(s);
    return rows;
}

// The first flag picks the engine, the second the statement: the species join, or the scan of one
// table.
template <bool native, bool join> void BM_Search(benchmark::State &state)
{
    forestbench::tquietasker asker;
    setasker(&asker);
    // The import happens here, before timing starts. The library may call this function several
    // times while it settles the iteration count, and the kept project spares those calls a new
    // import.
    tproject &p = project(state.range(0));
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    const tsqlwhere where = speciesconditions();
    // With the join, text and values both come from the same where, which keeps placeholders and
    // values in step.
    const std::string sql = join ? tdvsearch(p.place, {}).statement(where) : scanstatement(p.place);
    const std::vector<tsqlwhere::tvalue> &values = join ? where.values() : scanvalues;
    int64_t rows = 0;
    for (auto _ : state)
        rows = native ? runnative(p.native, sql, values) : rundbf(p.place, sql, values);
    // Equal counts for the Dbf and Native runs of one size show that both engines found the same
    // number of rows.
    state.counters["rows"] = double(rows);
    setasker(nullptr);
}

// Plain named functions give each pairing of engine and statement a readable name in the results.
void BM_SpeciesSearchDbf(benchmark::State &state)
{
    BM_Search<false, true>(state);
}
void BM_SpeciesSearchNative(benchmark::State &state)
{
    BM_Search<true, true>(state);
}
void BM_PodScanDbf(benchmark::State &state)
{
    BM_Search<false, false>(state);
}
void BM_PodScanNative(benchmark::State &state)
{
    BM_Search<true, false>(state);
}

} // namespace

// Real time counts waiting on files as well, which processor time would leave out.
BENCHMARK(BM_SpeciesSearchDbf)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpeciesSearchNative)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PodScanDbf)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PodScanNative)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    {
        forestbench::tengine engine;
        benchmark::RunSpecifiedBenchmarks();
        // Closes the SQLite handles and frees the maps while the engine still exists; left alone,
        // the static map would last until the program exits, after the engine is gone.
        projects().clear();
    }
    benchmark::Shutdown();
    // With an error code, a folder that cannot be removed does not end a finished run with an
    // exception.
    std::error_code ec;
    fs::remove_all(forestbench::benchfolder("bench_searchdv"), ec);
    return 0;
}
