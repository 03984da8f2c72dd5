// The dBase layer on the error table's workload: 229,000 findings appended
// through a table with its "cod" tag, 100,000 seeks by that tag, and the error
// list's grouping query (rows per code and type) through local SQL. The
// baselines are plain buffered writes of the same record bytes, and the same
// rows in a native SQLite table (indexed on COD) in the same program.
#include "platform/db/dbf.h"
#include "platform/db/sql.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Times appends, seeks by code and a grouping query on one set of random findings, each through
// the dBase layer and through a baseline. The findings are made once from a fixed seed and shared
// by all the writers. The append runs create their file anew in each iteration. The seek and
// grouping runs use data filled before their loop: one table file shared by the dBase runs, and an
// in-memory SQLite database built for each call of a native benchmark.
constexpr int rowcount = 229000;
constexpr int seekcount = 100000;
constexpr int codecount = 400;

// The two numbers depend on the type: a numeric field has its decimals and then its width, a
// character field has its width first. So rpara, 2 and 10, matches %10.2f in the plain writer, and
// OTDEL, 5 and 0, matches %-5s. A change of layout must be carried into that format and into the
// SQLite table.
const std::vector<tdefrec> errordef = {
    {"COD", db::FieldType::Numeric, 0, 5},      {"OTDEL", db::FieldType::Character, 5, 0},
    {"POD", db::FieldType::Character, 8, 0},    {"line", db::FieldType::Numeric, 0, 10},
    {"table", db::FieldType::Numeric, 0, 2},    {"ipara", db::FieldType::Numeric, 0, 10},
    {"rpara", db::FieldType::Numeric, 2, 10},   {"nom", db::FieldType::Numeric, 0, 4},
    {"OTDEL1", db::FieldType::Character, 5, 0}, {"POD1", db::FieldType::Character, 8, 0},
    {"SPARA", db::FieldType::Character, 30, 0}, {"ERRTYPE", db::FieldType::Numeric, 0, 2},
};

struct finding {
    int cod, line, table, ipara, nom, errtype;
    double rpara;
    std::string otdel, pod, spara;
};

// Right-aligns s in the given width. s must not be longer than width, since the unsigned
// difference would wrap to a huge count.
std::string pad(std::string s, size_t width)
{
    return std::string(width - s.size(), ' ') + s;
}

const std::vector<finding> &findings()
{
    static const std::vector<finding> rows = [] {
        std::vector<finding> v;
        std::mt19937 rnd(11);
        v.reserve(rowcount);
        for (int i = 0; i < rowcount; ++i) {
            finding f;
            f.cod = int(rnd() % codecount) + 1;
            f.line = i + 1;
            f.table = int(rnd() % 13);
            f.ipara = int(rnd() % 100000);
            f.nom = int(rnd() % 96);
            f.errtype = int(rnd() % 2) + 1;
            f.rpara = double(rnd() % 1000000) / 100;
            f.otdel = pad(std::to_string(rnd() % 900 + 1), 5);
            // The two blanks after the number keep it clear of the last two places: 7 becomes five
            // blanks, the digit and two blanks, 8 characters in all.
            f.pod = pad(std::to_string(rnd() % 30 + 1) + "  ", 8);
            f.spara = "finding " + std::to_string(i);
            v.push_back(std::move(f));
        }
        return v;
    }();
    return rows;
}

fs::path folder()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("kv_bench_db_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

void appendall(db::Table &t)
{
    // Field numbers are looked up once here, not by name for each of the 229,000 rows. OTDEL1 and
    // POD1 are left unset, the counterpart of the empty strings in the two baselines.
    const int cod = t.fieldindex("COD"), otdel = t.fieldindex("OTDEL"), pod = t.fieldindex("POD"),
              line = t.fieldindex("line"), table = t.fieldindex("table"), ipara = t.fieldindex("ipara"),
              rpara = t.fieldindex("rpara"), nom = t.fieldindex("nom"), spara = t.fieldindex("SPARA"),
              errtype = t.fieldindex("ERRTYPE");
    for (const finding &f : findings()) {
        t.append();
        t.setinteger(cod, f.cod);
        t.setstring(otdel, f.otdel);
        t.setstring(pod, f.pod);
        t.setinteger(line, f.line);
        t.setinteger(table, f.table);
        t.setinteger(ipara, f.ipara);
        t.setfloat(rpara, f.rpara);
        t.setinteger(nom, f.nom);
        t.setstring(spara, f.spara);
        t.setinteger(errtype, f.errtype);
        t.post();
    }
}

// A filled error table, written once.
fs::path filledtable()
{
    static const fs::path p = [] {
        fs::path file = folder() / "AB_1er.dbf";
        fs::remove(file);
        db::Table::create(file, errordef);
        // This object is destroyed as the lambda returns, so the writing table is gone before a
        // benchmark opens the file for reading.
        db::Table t(file);
        t.addindex("COD");
        appendall(t);
        return file;
    }();
    return p;
}

void BM_AppendThroughTable(benchmark::State &state)
{
    findings(); // made before the clock runs
    for (auto _ : state) {
        fs::path file = folder() / "append.dbf";
        fs::remove(file);
        db::Table::create(file, errordef);
        db::Table t(file);
        // The tag is added before the first row, so its upkeep counts as part of the append time.
        // The table is also destroyed inside the loop, which counts the closing as well.
        t.addindex("COD");
        appendall(t);
        benchmark::DoNotOptimize(t.physicalcount());
    }
}

// The same record bytes, formatted and written with buffered stdio.
void BM_AppendPlainWrites(benchmark::State &state)
{
    std::string header = db::Table::headerbytes(errordef);
    findings();
    for (auto _ : state) {
        fs::path file = folder() / "plain.dbf";
        std::FILE *out = std::fopen(file.c_str(), "wb");
        // The last header byte is held back because the records follow directly; the end-of-file
        // mark 0x1A is written after the last record instead.
        std::fwrite(header.data(), 1, header.size() - 1, out);
        char record[128];
        for (const finding &f : findings()) {
            // The leading blank is the dBase flag of a record that is not deleted. With it the
            // field widths add up to 1 + 99 = 100 bytes, well within the buffer of 128.
            int n = std::snprintf(record, sizeof record, " %5d%-5s%-8s%10d%2d%10d%10.2f%4d%-5s%-8s%-30s%2d",
                                  f.cod, f.otdel.c_str(), f.pod.c_str(), f.line, f.table, f.ipara, f.rpara,
                                  f.nom, "", "", f.spara.c_str(), f.errtype);
            std::fwrite(record, 1, size_t(n), out);
        }
        std::fputc(0x1A, out);
        std::fclose(out);
    }
}

std::vector<int> seekkeys()
{
    std::mt19937 rnd(5);
    std::vector<int> keys(seekcount);
    // Keys go from 1 to 420 while the findings have no code above 400, so about one seek in 21
    // finds nothing.
    for (int &k : keys)
        k = int(rnd() % (codecount + 20)) + 1; // some codes are never there
    return keys;
}

void BM_SeekByTag(benchmark::State &state)
{
    db::Table t(filledtable(), db::Table::Mode::readonly);
    t.addindex("COD");
    t.setindex("COD");
    const std::vector<int> keys = seekkeys();
    for (auto _ : state) {
        int found = 0;
        for (int k : keys)
            found += t.findkey({std::to_string(k)});
        benchmark::DoNotOptimize(found);
    }
}

const char *groupsql = "select COD, ERRTYPE, count(*) from %s group by COD, ERRTYPE order by COD, ERRTYPE";

void BM_GroupLocalSql(benchmark::State &state)
{
    fs::path file = filledtable();
    db::Database database(file.parent_path());
    char sql[256];
    std::snprintf(sql, sizeof sql, groupsql, "\"AB_1er.dbf\"");
    for (auto _ : state) {
        db::Query q(database, sql);
        int64_t total = 0;
        while (q.step())
            total += q.asinteger(2);
        // Each row falls into exactly one group, so the group counts must add up to all 229,000
        // rows.
        if (total != rowcount)
            state.SkipWithError("wrong count");
    }
}

struct nativedb {
    sqlite3 *handle = nullptr;
    nativedb()
    {
        sqlite3_open(":memory:", &handle);
        sqlite3_exec(
            handle,
            "create table err(COD integer, OTDEL text, POD text, line integer, \"table\" integer, "
            "ipara integer, rpara real, nom integer, OTDEL1 text, POD1 text, SPARA text, ERRTYPE integer);"
            "create index errcod on err(COD);",
            nullptr, nullptr, nullptr);
        // One transaction spans all the inserts; without it SQLite would begin and commit one for
        // each row.
        sqlite3_exec(handle, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt *s = nullptr;
        // Only the question marks are numbered for binding. The two empty strings between them are
        // skipped, so SPARA is 9 and ERRTYPE is 10, not 11 and 12.
        sqlite3_prepare_v2(handle, "insert into err values(?,?,?,?,?,?,?,?,'','',?,?)", -1, &s, nullptr);
        for (const finding &f : findings()) {
            sqlite3_bind_int(s, 1, f.cod);
            // SQLITE_STATIC makes SQLite keep the pointer without copying; the strings belong to
            // the static findings and outlast the statement.
            sqlite3_bind_text(s, 2, f.otdel.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 3, f.pod.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(s, 4, f.line);
            sqlite3_bind_int(s, 5, f.table);
            sqlite3_bind_int(s, 6, f.ipara);
            sqlite3_bind_double(s, 7, f.rpara);
            sqlite3_bind_int(s, 8, f.nom);
            sqlite3_bind_text(s, 9, f.spara.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(s, 10, f.errtype);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(handle, "commit", nullptr, nullptr, nullptr);
    }
    // sqlite3_close refuses while a statement is still open, so code that uses the handle must
    // finalize its statements first.
    ~nativedb() { sqlite3_close(handle); }
};

void BM_GroupNativeSqlite(benchmark::State &state)
{
    nativedb native;
    char sql[256];
    std::snprintf(sql, sizeof sql, groupsql, "err");
    for (auto _ : state) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(native.handle, sql, -1, &s, nullptr);
        int64_t total = 0;
        while (sqlite3_step(s) == SQLITE_ROW)
            total += sqlite3_column_int64(s, 2);
        sqlite3_finalize(s);
        if (total != rowcount)
            state.SkipWithError("wrong count");
    }
}

void BM_SeekNativeSqlite(benchmark::State &state)
{
    nativedb native;
    const std::vector<int> keys = seekkeys();
    sqlite3_stmt *s = nullptr;
    // The limit ends the search at the first match, so each key adds 0 or 1 to found, however many
    // rows share the code.
    sqlite3_prepare_v2(native.handle, "select rowid from err where COD = ? limit 1", -1, &s, nullptr);
    for (auto _ : state) {
        int found = 0;
        for (int k : keys) {
            sqlite3_bind_int(s, 1, k);
            found += sqlite3_step(s) == SQLITE_ROW;
            sqlite3_reset(s);
        }
        benchmark::DoNotOptimize(found);
    }
    sqlite3_finalize(s);
}

} // namespace

BENCHMARK(BM_AppendThroughTable)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AppendPlainWrites)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeekByTag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekNativeSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupLocalSql)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupNativeSqlite)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(folder());
}
