/*
 * Runs SQL over a folder of dBase files by showing each one to an in-memory SQLite database as a
 * virtual table. Database first rewrites a statement: names of table files become virtual tables
 * made on demand, names of query files become subqueries. SQLite then plans through vtabbestindex,
 * and a cursor either walks the file or follows a sorted lookup made for the plan. Writes go
 * through one writer per virtual table, opened at the first write and closed at commit or
 * rollback; a copy of the file undoes an explicit transaction. Exceptions inside the callbacks
 * become SQLite errors, which callers receive as SqlError.
 */
#include "platform/db/sql.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "platform/db/dbf.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace db
{

namespace
{

// The inverse of cp1251::toupper. Latin letters and the block 0xC0 to 0xDF lie 32 below their
// small forms, so 0xC0 gives 0xE0; a byte without a small form comes back unchanged.
unsigned char lower1251(unsigned char b)
{
    if (b >= 'A' && b <= 'Z')
        return static_cast<unsigned char>(b + 32);
    if (b >= 0xC0 && b <= 0xDF)
        return static_cast<unsigned char>(b + 32);
    // Between 0x80 and 0xBF the pairs have no fixed distance, so the small letter is found by
    // trying which byte upper-cases to b.
    for (int c = 0x80; c < 0xC0; ++c)
        if (c != b && cp1251::toupper(static_cast<unsigned char>(c)) == b)
            return static_cast<unsigned char>(c);
    return b;
}

// Below 0xC0 a byte counts as a letter only if it has another case. ASCII letters pass this test
// too, so the caller has to rule them out first.
bool cyrillicletter(unsigned char b)
{
    return b >= 0xC0 || cp1251::toupper(b) != b || lower1251(b) != b;
}

// The name must be longer than the extension: a bare ".dbf" is not a table.
bool endsdbf(std::string_view name)
{
    return name.size() > 4 && cp1251::sametext(name.substr(name.size() - 4), ".dbf");
}

// The message belongs to the latest call on the handle, so call this before anything else uses the
// connection.
[[noreturn]] void fail(sqlite3 *handle, const std::string &what)
{
    throw SqlError(what + ": " + sqlite3_errmsg(handle));
}

// ---- SQL functions -------------------------------------------------------

std::string_view textarg(sqlite3_value *v)
{
    // The text is asked for before its length, since the first call may convert the value and
    // change the byte count. The view points into the value and lasts only as long as SQLite keeps
    // that text; NULL gives an empty view.
    auto p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? std::string_view(p, size_t(sqlite3_value_bytes(v))) : std::string_view();
}

// One body for upper() and lower(), with the byte conversion as template argument. NULL stays
// NULL, and the length never changes because each byte maps to one byte.
template <unsigned char (*Convert)(unsigned char)>
void casefunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    std::string s(textarg(argv[0]));
    for (char &c : s)
        c = static_cast<char>(Convert(static_cast<unsigned char>(c)));
    sqlite3_result_text(context, s.data(), int(s.size()), SQLITE_TRANSIENT);
}

unsigned char upper1251(unsigned char b)
{
    return cp1251::toupper(b);
}

// Byte-wise LIKE over Windows-1251, letters compared upper-cased.
bool likematch(std::string_view p, std::string_view s, int escape)
{
    // star is the pattern position after the last %, mark the text position that % currently
    // reaches to. For "%ab" against "aab" the first try fails at the second a; mark moves to 1,
    // matching restarts after the % and succeeds.
    size_t i = 0, j = 0, star = std::string_view::npos, mark = 0;
    while (j < s.size()) {
        if (i < p.size() && p[i] == '%') {
            star = ++i;
            mark = j;
            continue;
        }
        if (i < p.size()) {
            // An escape makes the next pattern byte literal, so % and _ lose their meaning there.
            // At the very end of the pattern it has nothing to escape and stands for itself.
            bool literal = escape >= 0 && static_cast<unsigned char>(p[i]) == escape && i + 1 < p.size();
            size_t k = literal ? i + 1 : i;
            if ((!literal && p[k] == '_') || cp1251::toupper(static_cast<unsigned char>(p[k])) ==
                                                 cp1251::toupper(static_cast<unsigned char>(s[j]))) {
                i = k + 1;
                ++j;
                continue;
            }
        }
        if (star == std::string_view::npos)
            return false;
        // On a mismatch the last % swallows one more byte and the rest is tried again. Earlier %
        // signs need no second try, as the last one can absorb whatever they could.
        i = star;
        j = ++mark;
    }
    // The text is used up; what remains of the pattern may only be % signs, each matching nothing.
    while (i < p.size() && p[i] == '%')
        ++i;
    return i == p.size();
}

void likefunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    // SQLite turns "x LIKE y" into like(y, x), so argv[0] is the pattern and argv[1] the text.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    int escape = -1;
    if (argc == 3) {
        std::string_view e = textarg(argv[2]);
        // One character means one byte here. A NULL escape arrives as an empty view and is refused
        // as well.
        if (e.size() != 1) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = static_cast<unsigned char>(e[0]);
    }
    sqlite3_result_int(context, likematch(textarg(argv[0]), textarg(argv[1]), escape) ? 1 : 0);
}

// CHAR values compare as dBase compares them: trailing blanks do not count,
// leading blanks do.
int charcollation(void *, int na, const void *a, int nb, const void *b)
{
    auto pa = static_cast<const unsigned char *>(a), pb = static_cast<const unsigned char *>(b);
    while (na > 0 && pa[na - 1] == ' ')
        --na;
    while (nb > 0 && pb[nb - 1] == ' ')
        --nb;
    int n = std::min(na, nb);
    // memcmp is skipped when one side is empty after trimming; the lengths then decide, and the
    // shorter value sorts first: "AB" before "ABC".
    if (int c = n ? std::memcmp(pa, pb, size_t(n)) : 0)
        return c;
    return na - nb;
}

// ---- the virtual-table module ----------------------------------------------

struct VTab {
    // Has to stay the first member: SQLite holds only a pointer to base, and the callbacks cast it
    // back to VTab.
    sqlite3_vtab base{};
    sqlite3 *handle = nullptr;
    std::filesystem::path path;
    std::vector<Field> fields;
    // Opened for the writes of one transaction, so that a table changed by
    // others between statements is read afresh.
    std::unique_ptr<Table> writer;
    // Inside an explicit transaction: the file as it was before its first
    // write, put back on a rollback.
    std::filesystem::path backup;
};

// Record numbers by a key of the values of the columns a plan names, sorted:
// the hash of the values for equality, an order-keeping image of the number
// for a range. Two values of one hash only add rows that SQLite's own test
// of the constraint drops. Made on the first filter of a plan and kept with
// the table's rows, so that a join, and the next statement over the same
// unchanged file, look rows up instead of reading the table through.
using Lookup = std::vector<std::pair<uint64_t, uint32_t>>;

// std::hash promises equal results only within one run of the program, which is enough for a
// lookup held in memory.
uint64_t keyhash(const std::string &key)
{
    return std::hash<std::string_view>()(key);
}

// Maps doubles to integers that sort the same way. Positive numbers get the top bit set, negative
// ones have all bits turned: -2 gives 0x3FFF..., -1 gives 0x400F... and 1 gives 0xBFF0..., in
// ascending order.
uint64_t orderkey(double value)
{
    if (value == 0)
        value = 0; // -0 sorts with 0
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
}

// One running scan of one table. Either the table's own position is the current row, or records
// and at decide it and the table is moved after them.
struct Cursor {
    // First member for the same reason as in VTab: the callbacks cast the pointer back to Cursor.
    sqlite3_vtab_cursor base{};
    std::unique_ptr<Table> table;
    bool lookingup = false; // else a full scan
    // The rows looked up, in the order of the file.
    std::vector<uint32_t> records;
    // Index into records; equal to their count once the lookup is exhausted.
    size_t at = 0;
};

// SQLite frees zErrMsg with its own allocator, so the text must come from sqlite3_mprintf, and an
// earlier message is released first. The "%s" keeps percent signs in the message from being read
// as formats.
int seterror(sqlite3_vtab *vtab, const char *message)
{
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message);
    return SQLITE_ERROR;
}

// Runs a callback's body and turns an exception into an error code with its message, because an
// exception must not travel through SQLite's C frames.
template <typename F> int guarded(sqlite3_vtab *vtab, F &&f)
{
    try {
        f();
        return SQLITE_OK;
    } catch (const std::exception &e) {
        return seterror(vtab, e.what());
    }
}

// The declared type sets the affinity SQLite uses when it compares the column, so it has to agree
// with the kind of value vtabcolumn hands out. CHAR columns also name the dbfchar collation, which
// makes 'AB' equal 'AB  ' in plain SQL.
std::string columntype(const Field &f)
{
    switch (f.type) {
    case FieldType::Numeric:
        return f.decimals == 0 ? "INTEGER" : "REAL";
    case FieldType::Float:
        return "REAL";
    case FieldType::Logical:
        return "INTEGER";
    case FieldType::Character:
        return "TEXT COLLATE dbfchar";
    default:
        return "TEXT";
    }
}

} // namespace

// State of one connection. The module receives a pointer to it and vtabconnect reads files through
// that pointer, so the object must stay at one address while the connection is open.
struct Database::Impl {
    std::filesystem::path folder;
    sqlite3 *handle = nullptr;
    std::map<std::filesystem::path, std::string> names; // resolved file -> virtual table
    // A virtual table is known to the module by its index here, so entries must not be moved or
    // removed once their table exists.
    std::vector<std::filesystem::path> files;           // by the number in the module argument

    std::string tableref(const std::filesystem::path &file);
    std::string reference(std::string_view name, bool quoted, int depth);
    std::string tablename(std::string_view name, bool quoted, int depth);
    std::string rewrite(std::string_view sql, int depth);
};

namespace
{

// Makes the VTab for a CREATE VIRTUAL TABLE statement. The first three arguments are the module,
// database and table names; the fourth is the file's number written by tableref.
int vtabconnect(sqlite3 *handle, void *aux, int argc, const char *const *argv, sqlite3_vtab **out,
                char **error)
{
    auto impl = static_cast<Database::Impl *>(aux);
    auto vtab = std::make_unique<VTab>();
    vtab->handle = handle;
    try {
        // Without a number n becomes the count of files, which the next test refuses. That happens
        // when a statement names the module itself as a table.
        size_t n = argc > 3 ? std::stoul(argv[3]) : impl->files.size();
        if (n >= impl->files.size())
            throw SqlError("dbf: unknown table");
        vtab->path = impl->files[n];
        vtab->fields = Table::describe(vtab->path);
    } catch (const std::exception &e) {
        *error = sqlite3_mprintf("%s", e.what());
        return SQLITE_ERROR;
    }
    // Columns are declared in the order of the fields, so column numbers coming from SQLite index
    // fields directly, and so does every callback below.
    std::string schema = "CREATE TABLE x(";
    for (size_t i = 0; i < vtab->fields.size(); ++i)
        schema += (i ? ", " : "") + quoteidentifier(vtab->fields[i].name) + " " + columntype(vtab->fields[i]);
    schema += ")";
    // Until release() the unique_ptr owns the VTab, so returning early here frees it.
    if (int rc = sqlite3_declare_vtab(handle, schema.c_str()); rc != SQLITE_OK)
        return rc;
    *out = &vtab.release()->base;
    return SQLITE_OK;
}

// Serves both disconnecting and dropping: only the object goes, the table file stays. The cast
// back to VTab matters, as its members must be destroyed too.
int vtabdisconnect(sqlite3_vtab *base)
{
    auto vtab = reinterpret_cast<VTab *>(base);
    sqlite3_free(base->zErrMsg);
    delete vtab;
    return SQLITE_OK;
}

// Splits the columns into two kinds of key. Dates count as text because SQLite sees them as
// YYYYMMDD; whatever is not text is keyed as a number.
bool textcolumn(const Field &f)
{
    return f.type == FieldType::Character || f.type == FieldType::Date || f.type == FieldType::Memo;
}

// A text key keeps the value without trailing blanks, so that the CHAR
// collation's equal values share it; a number key is its double, which
// every integer equal to it shares too. A key only narrows the rows: SQLite
// still tests each row it gets.
void appendtextkey(std::string &key, std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // The length keeps neighbouring columns apart: "AB","C" gives T2:ABT1:C while "A","BC" gives
    // T1:AT2:BC.
    key += 'T';
    key += std::to_string(text.size());
    key += ':';
    key += text;
}

void appendnumberkey(std::string &key, double value)
{
    if (value == 0)
        value = 0; // -0 and 0 are equal
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    // The number always takes eight bytes after its mark, so it needs no length.
    key += 'N';
    key.append(bytes, sizeof bytes);
}

// True for the four range operators. low tells a lower bound from an upper one and means something
// only when the result is true.
bool comparison(unsigned char op, bool &low)
{
    low = op == SQLITE_INDEX_CONSTRAINT_GT || op == SQLITE_INDEX_CONSTRAINT_GE;
    return low || op == SQLITE_INDEX_CONSTRAINT_LT || op == SQLITE_INDEX_CONSTRAINT_LE;
}

// A number column bounded on both sides becomes a lookup of the rows
// between the bounds: idxStr "r" and the column, the lower bound's value
// first. SQLite tests every row it gets again, so strict bounds are taken
// as they were not.
int rangeplan(const std::vector<Field> &fields, sqlite3_index_info *info)
{
    // The figure for a full scan; it stands when no column turns out to be bounded on both sides.
    info->estimatedCost = 1e6;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        bool low = false;
        if (!c.usable || !comparison(c.op, low) || c.iColumn < 0 || size_t(c.iColumn) >= fields.size() ||
            textcolumn(fields[size_t(c.iColumn)]))
            continue;
        int lowat = -1, highat = -1;
        // Starting at i is enough: an earlier usable bound on the same column would already have
        // searched from its own place onwards. The first bound found on each side is taken.
        for (int j = i; j < info->nConstraint; ++j) {
            const auto &d = info->aConstraint[j];
            if (!d.usable || d.iColumn != c.iColumn || !comparison(d.op, low))
                continue;
            int &at = low ? lowat : highat;
            if (at < 0)
                at = j;
        }
        if (lowat < 0 || highat < 0)
            continue;
        // These numbers fix the order of the values in vtabfilter: with "x < 10 AND x > 5" it
        // still gets 5 first and 10 second.
        info->aConstraintUsage[lowat].argvIndex = 1;
        info->aConstraintUsage[highat].argvIndex = 2;
        // A negative idxNum marks a range, a positive one counts the equality columns, and zero
        // means a scan.
        info->idxNum = -1;
        info->idxStr = sqlite3_mprintf("r%d", c.iColumn);
        info->needToFreeIdxStr = 1;
        info->estimatedCost = 100;
        info->estimatedRows = 100;
        return SQLITE_OK;
    }
    return SQLITE_OK;
}

// Equality constraints on columns become lookups: idxStr lists the columns,
// their values come in that order. Text columns take them under the CHAR or
// the binary collation only, whose equal values keep equal keys.
int vtabbestindex(sqlite3_vtab *base, sqlite3_index_info *info)
{
    const auto &fields = reinterpret_cast<VTab *>(base)->fields;
    std::string columns;
    // Each column is used once. Of two equalities on one column the second is left for SQLite to
    // test.
    std::vector<bool> taken(fields.size());
    int count = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ || c.iColumn < 0 ||
            size_t(c.iColumn) >= fields.size() || taken[size_t(c.iColumn)])
            continue;
        if (textcolumn(fields[size_t(c.iColumn)])) {
            const char *collation = sqlite3_vtab_collation(info, i);
            if (collation && sqlite3_stricmp(collation, "dbfchar") != 0 &&
                sqlite3_stricmp(collation, "BINARY") != 0)
                continue;
        }
        taken[size_t(c.iColumn)] = true;
        info->aConstraintUsage[i].argvIndex = ++count;
        // Equalities on columns 2 and 0, met in that order, give "2,0," with idxNum 2; their
        // values arrive as argv[0] and argv[1].
        columns += std::to_string(c.iColumn) + ",";
    }
    // A range is considered only when there is no equality to use.
    if (count == 0)
        return rangeplan(fields, info);
    info->idxNum = count;
    info->idxStr = sqlite3_mprintf("%s", columns.c_str());
    info->needToFreeIdxStr = 1;
    // More equality columns make the plan cheaper, so SQLite prefers the most selective lookup on
    // offer.
    info->estimatedCost = 10.0 / count;
    info->estimatedRows = 10;
    return SQLITE_OK;
}

// Each cursor opens a read-only table of its own, so a table joined with itself has two
// independent positions. If opening fails, the message goes to the virtual table and the cursor is
// freed.
int vtabopen(sqlite3_vtab *base, sqlite3_vtab_cursor **out)
{
    auto vtab = reinterpret_cast<VTab *>(base);
    auto cursor = std::make_unique<Cursor>();
    int rc =
        guarded(base, [&] { cursor->table = std::make_unique<Table>(vtab->path, Table::Mode::readonly); });
    if (rc == SQLITE_OK)
        *out = &cursor.release()->base;
    return rc;
}

int vtabclose(sqlite3_vtab_cursor *base)
{
    delete reinterpret_cast<Cursor *>(base);
    return SQLITE_OK;
}

// Reads back the list written by vtabbestindex: "2,0," becomes 2 and 0, and the last comma leads
// to the end of the string. A null list gives no columns.
std::vector<int> plancolumns(const char *list)
{
    std::vector<int> columns;
    for (const char *p = list; p && *p;) {
        char *end = nullptr;
        columns.push_back(int(std::strtol(p, &end, 10)));
        p = *end == ',' ? end + 1 : end;
    }
    return columns;
}

// The key of the current record; false when a column is null (equal to nothing).
bool recordkey(const Table &t, const std::vector<int> &columns, std::string &key)
{
    key.clear();
    for (int column : columns) {
        if (t.isnull(column))
            return false;
        const Field &f = t.fields()[size_t(column)];
        // The number is read just as vtabcolumn reads it for SQLite. If the two differed, the
        // lookup could leave out rows that SQLite would have accepted.
        if (!textcolumn(f))
            appendnumberkey(key, f.type == FieldType::Logical ? (t.asboolean(column) ? 1 : 0)
                                 : f.type == FieldType::Numeric && f.decimals == 0
                                     ? double(t.asinteger(column))
                                     : t.asfloat(column));
        else
            appendtextkey(key, f.type == FieldType::Date ? t.asdate(column) : t.asstring(column));
    }
    return true;
}

// The key of the values asked for. A value of another kind than its
// column's makes a scan, as affinities decide how it compares; a null
// matches nothing.
enum class Valuekey { key, none, scan };
// The counterpart of recordkey for the values in a statement: same columns, same order, same
// encoding. It appends to key, which therefore has to be empty on entry.
Valuekey valuekey(const std::vector<Field> &fields, const std::vector<int> &columns, sqlite3_value **argv,
                  std::string &key)
{
    for (size_t i = 0; i < columns.size(); ++i) {
        const int type = sqlite3_value_type(argv[i]);
        if (type == SQLITE_NULL)
            return Valuekey::none;
        if (textcolumn(fields[size_t(columns[i])])) {
            if (type != SQLITE_TEXT)
                return Valuekey::scan;
            appendtextkey(key, textarg(argv[i]));
        } else {
            // Integers and doubles share one encoding, so 5 and 5.0 find the same rows.
            if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
                return Valuekey::scan;
            appendnumberkey(key, sqlite3_value_double(argv[i]));
        }
    }
    return Valuekey::key;
}

// The record key of a column's number, as a range lookup sorts it.
double recordnumber(const Table &t, int column)
{
    // Chooses among the same three readings as recordkey, so that both kinds of lookup agree on a
    // column's number.
    const Field &f = t.fields()[size_t(column)];
    return f.type == FieldType::Logical                      ? (t.asboolean(column) ? 1 : 0)
           : f.type == FieldType::Numeric && f.decimals == 0 ? double(t.asinteger(column))
                                                             : t.asfloat(column);
}

// Builds the lookup of one plan under a name that holds the plan string. Range plans ("r3") and
// equality plans ("2,0,") therefore never share an entry.
std::shared_ptr<const Lookup> lookupof(Table &t, const char *plan, const std::vector<int> &columns,
                                       bool range)
{
    return std::static_pointer_cast<const Lookup>(t.derived(std::string("sql lookup ") + plan, [&] {
        auto lookup = std::make_shared<Lookup>();
        std::string key;
        lookup->reserve(size_t(t.physicalcount()));
        // Building walks the whole table and leaves its cursor at the end, so the caller has to
        // position it again. Rows with a null in a key column are left out, since neither = nor a
        // range can match them.
        for (t.first(); !t.eof() && !t.empty(); t.next())
            if (range ? !t.isnull(columns.front()) : recordkey(t, columns, key))
                lookup->emplace_back(range ? orderkey(recordnumber(t, columns.front())) : keyhash(key),
                                     t.recno());
        // Pairs sort by key and then by record number, so the rows of one key come out in the
        // order of the file.
        std::sort(lookup->begin(), lookup->end());
        return std::shared_ptr<const void>(std::move(lookup));
    }));
}

// Puts the table on the current looked-up record, passing over those moveto refuses. Afterwards at
// points to a readable row or past the last one.
void settle(Cursor &c)
{
    while (c.at < c.records.size() && !c.table->moveto(c.records[c.at]))
        ++c.at;
}

bool numbervalue(sqlite3_value *v)
{
    const int type = sqlite3_value_type(v);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

// Starts a scan or a lookup for the values given. The plan number and string come from
// vtabbestindex and have to be decoded here exactly as they were written there.
int vtabfilter(sqlite3_vtab_cursor *base, int plan, const char *columnlist, int argc, sqlite3_value **argv)
{
    auto &c = *reinterpret_cast<Cursor *>(base);
    return guarded(base->pVtab, [&] {
        // SQLite restarts the same cursor many times, for example once per outer row of a join, so
        // everything left from the last run is cleared first.
        c.lookingup = false;
        c.records.clear();
        c.at = 0;
        const bool range = plan < 0 && columnlist && columnlist[0] == 'r';
        const std::vector<int> columns = range  ? std::vector<int>{std::atoi(columnlist + 1)}
                                         : plan ? plancolumns(columnlist)
                                                : std::vector<int>();
        std::string key;
        Valuekey kind = Valuekey::scan;
        if (range && argc == 2)
            kind = sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL
                       ? Valuekey::none
                   : numbervalue(argv[0]) && numbervalue(argv[1]) ? Valuekey::key
                                                                  : Valuekey::scan;
        else if (!range && !columns.empty() && int(columns.size()) == argc)
            kind = valuekey(reinterpret_cast<VTab *>(base->pVtab)->fields, columns, argv, key);
        // A scan is a correct answer to each plan, only slower, because SQLite tests the
        // constraints itself on the rows it gets.
        if (kind == Valuekey::scan) {
            c.table->first();
            return;
        }
        // With lookingup set and no records, vtabeof reports the end at once; that is how a null
        // value yields no rows.
        c.lookingup = true;
        if (kind == Valuekey::none)
            return;
        const std::shared_ptr<const Lookup> lookup = lookupof(*c.table, columnlist, columns, range);
        const uint64_t low = range ? orderkey(sqlite3_value_double(argv[0])) : keyhash(key);
        const uint64_t high = range ? orderkey(sqlite3_value_double(argv[1])) : low;
        // Record 0 and UINT32_MAX frame each number that can stand beside the key, so both ends of
        // the span are included. When the lower bound exceeds the upper one the span is empty.
        const auto from =
            std::lower_bound(lookup->cbegin(), lookup->cend(), std::pair<uint64_t, uint32_t>(low, 0));
        const auto to =
            std::upper_bound(from, lookup->cend(), std::pair<uint64_t, uint32_t>(high, UINT32_MAX));
        for (auto i = from; i < to; ++i)
            c.records.push_back(i->second);
        // A range comes out sorted by value. File order is restored because seek() expects rows to
        // ascend when a statement writes to them.
        if (range)
            std::sort(c.records.begin(), c.records.end());
        settle(c);
    });
}

int vtabnext(sqlite3_vtab_cursor *base)
{
    auto &c = *reinterpret_cast<Cursor *>(base);
    return guarded(base->pVtab, [&] {
        if (!c.lookingup) {
            c.table->next();
            return;
        }
        ++c.at;
        settle(c);
    });
}

// In a lookup the list alone decides; in a scan the table does, and an empty table counts as
// ended.
int vtabeof(sqlite3_vtab_cursor *base)
{
    const Cursor &c = *reinterpret_cast<Cursor *>(base);
    if (c.lookingup)
        return c.at >= c.records.size();
    return c.table->eof() || c.table->empty();
}

// Hands the value out in the kind that columntype declared. Exceptions become the statement's
// error through the context, not through the virtual table's message.
int vtabcolumn(sqlite3_vtab_cursor *base, sqlite3_context *context, int column)
{
    const Table &t = *reinterpret_cast<Cursor *>(base)->table;
    try {
        const Field &f = t.fields().at(size_t(column));
        if (t.isnull(column)) {
            sqlite3_result_null(context);
            return SQLITE_OK;
        }
        switch (f.type) {
        case FieldType::Numeric:
            if (f.decimals == 0) {
                sqlite3_result_int64(context, t.asinteger(column));
                break;
            }
            // A numeric column with decimals is given as a double, like a float column.
            [[fallthrough]];
        case FieldType::Float:
            sqlite3_result_double(context, t.asfloat(column));
            break;
        case FieldType::Logical:
            sqlite3_result_int(context, t.asboolean(column) ? 1 : 0);
            break;
        case FieldType::Date: {
            std::string s = t.asdate(column);
            sqlite3_result_text(context, s.data(), int(s.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            std::string s = t.asstring(column);
            sqlite3_result_text(context, s.data(), int(s.size()), SQLITE_TRANSIENT);
        }
        }
        return SQLITE_OK;
    } catch (const std::exception &e) {
        sqlite3_result_error(context, e.what(), -1);
        return SQLITE_ERROR;
    }
}

// The rowid is the record number in the file, the same number that vtabupdate later gives to
// seek().
int vtabrowid(sqlite3_vtab_cursor *base, sqlite3_int64 *rowid)
{
    *rowid = reinterpret_cast<Cursor *>(base)->table->recno();
    return SQLITE_OK;
}

// Writes one SQL value into the record being edited; the caller must have called append() or
// edit() before. Whatever does not fit its column is thrown here, before post().
void storevalue(Table &t, int column, sqlite3_value *v)
{
    const Field &f = t.fields()[size_t(column)];
    int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) {
        t.clear(column);
        return;
    }
    switch (f.type) {
    case FieldType::Numeric:
        if (type == SQLITE_INTEGER)
            t.setinteger(column, sqlite3_value_int64(v));
        else if (type == SQLITE_FLOAT)
            t.setfloat(column, sqlite3_value_double(v));
        else
            // A text goes through the column's own reading: "12,5" or "abc"
            // is refused, not stored as 12 or 0.
            t.setstring(column, textarg(v));
        break;
    case FieldType::Logical:
        if (type == SQLITE_TEXT) {
            const std::string s(textarg(v));
            // Exactly one letter is accepted, in either case: 'y' stores true, 'n' stores false,
            // and 'yes' or an empty text is refused.
            const char c = s.empty() ? ' ' : char(std::toupper(static_cast<unsigned char>(s.front())));
            if (s.size() != 1 || std::string_view("TYFN").find(c) == std::string_view::npos)
                throw SqlError("Not a logical value (T, Y, F or N): " + s);
            t.setboolean(column, c == 'T' || c == 'Y');
        } else {
            // Any number other than zero is true.
            t.setboolean(column, sqlite3_value_int(v) != 0);
        }
        break;
    case FieldType::Date: {
        std::string s(textarg(v));
        if (s.empty()) {
            t.clear(column);
            break;
        }
        // Eight digits are demanded before cutting, so that stoi sees nothing but digits:
        // "20240305" gives 2024, 3 and 5.
        if (s.size() != 8 || s.find_first_not_of("0123456789") != std::string::npos)
            throw SqlError("Not a date (YYYYMMDD): " + s);
        t.setdate(column, std::stoi(s.substr(0, 4)), std::stoi(s.substr(4, 2)), std::stoi(s.substr(6, 2)));
        break;
    }
    default:
        t.setstring(column, textarg(v));
    }
}

// Moves the writer to a physical record. Statements visit rows in ascending
// order, so going on from where the last write left the cursor is the rule.
void seek(Table &t, sqlite3_int64 rowid)
{
    // Going back is possible only from the start: standing on 7 and looking for 3, the table
    // rewinds and walks forward again.
    if (t.empty() || t.eof() || sqlite3_int64(t.recno()) > rowid)
        t.first();
    while (!t.eof() && !t.empty() && sqlite3_int64(t.recno()) < rowid)
        t.next();
    // The walk ended or went past the number, so the record no longer shows in this table.
    if (t.eof() || t.empty() || sqlite3_int64(t.recno()) != rowid)
        throw SqlError("dbf: record " + std::to_string(rowid) + " is gone");
}

// A copy beside the table (a rename puts it back), under a name of its own.
void takebackup(VTab &vtab)
{
    Table &t = *vtab.writer;
    // The copy is made from the file on disk, so whatever the writer still holds must get there
    // first.
    t.flush();
    std::string pattern = t.path().string() + ".XXXXXX";
    // mkstemp replaces the X's and creates the file, which reserves the name. It is only needed as
    // a name, so the descriptor is closed at once.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw SqlError("Cannot copy " + enginepath(t.path()) +
                       " for the transaction: " + std::strerror(errno));
    ::close(fd);
    std::error_code ec;
    // Overwriting is required because mkstemp has already left an empty file under that name.
    std::filesystem::copy_file(t.path(), pattern, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        std::filesystem::remove(pattern, ec);
        throw SqlError("Cannot copy " + enginepath(t.path()) + " for the transaction");
    }
    // Set only after a complete copy: a name in backup tells vtabrollback that there is something
    // to put back.
    vtab.backup = pattern;
}

// One entry for three kinds of write. A single argument deletes that rowid; a null in argv[0]
// inserts; otherwise the row is updated. The field values follow from argv[2].
int vtabupdate(sqlite3_vtab *base, int argc, sqlite3_value **argv, sqlite3_int64 *rowid)
{
    auto vtab = reinterpret_cast<VTab *>(base);
    return guarded(base, [&] {
        // The writer stays open for the following rows and statements until vtabcommit or
        // vtabrollback closes it.
        if (!vtab->writer) {
            vtab->writer = std::make_unique<Table>(vtab->path);
            // Autocommit is off only inside an explicit transaction; a lone statement gets no copy
            // of the file.
            if (!sqlite3_get_autocommit(vtab->handle))
                takebackup(*vtab);
        }
        Table &t = *vtab->writer;
        if (argc == 1) {
            seek(t, sqlite3_value_int64(argv[0]));
            t.remove();
            return;
        }
        bool insert = sqlite3_value_type(argv[0]) == SQLITE_NULL;
        // Record numbers follow from the place in the file, so a statement can neither choose one
        // on insert nor alter one on update.
        if (insert && sqlite3_value_type(argv[1]) != SQLITE_NULL)
            throw SqlError("dbf: a record number cannot be given");
        if (!insert && sqlite3_value_int64(argv[0]) != sqlite3_value_int64(argv[1]))
            throw SqlError("dbf: a record number cannot be changed");
        if (insert) {
            t.append();
        } else {
            seek(t, sqlite3_value_int64(argv[0]));
            t.edit();
        }
        try {
            // A table of three fields comes with argc 5, and argv[2] to argv[4] go to fields 0 to
            // 2.
            for (int i = 2; i < argc; ++i)
                storevalue(t, i - 2, argv[i]);
            t.post();
        } catch (...) {
            // A value that was refused must not leave a half-filled record behind; the exception
            // then goes on to guarded(), which reports it.
            t.cancel();
            throw;
        }
        // SQLite needs the new number for last_insert_rowid().
        if (insert)
            *rowid = t.recno();
    });
}

// Writes reach the file at once. Outside an explicit transaction a
// statement stands alone; inside one, the file's copy taken before its first
// write is what a rollback puts back.
int vtabbegin(sqlite3_vtab *)
{
    // Nothing to prepare, since vtabupdate opens the writer when it is first needed. The same
    // function stands in for xSync.
    return SQLITE_OK;
}

void dropbackup(VTab &vtab)
{
    // An empty name means that no copy was made, as after a lone statement.
    if (vtab.backup.empty())
        return;
    std::error_code ec;
    std::filesystem::remove(vtab.backup, ec);
    vtab.backup.clear();
}

// Closes the writer and only then deletes the copy.
int vtabcommit(sqlite3_vtab *base)
{
    auto vtab = reinterpret_cast<VTab *>(base);
    int rc = guarded(base, [&] { vtab->writer.reset(); });
    dropbackup(*vtab);
    return rc;
}

int vtabrollback(sqlite3_vtab *base)
{
    auto vtab = reinterpret_cast<VTab *>(base);
    return guarded(base, [&] {
        try {
            // The writer has to be closed before the file is replaced, so that it cannot write old
            // buffers over the restored contents.
            vtab->writer.reset();
        } catch (const std::exception &) {
            // The copy below replaces whatever reached the file.
        }
        // Without a copy there is nothing to go back to: what a lone statement has already written
        // stays.
        if (vtab->backup.empty())
            return;
        const std::filesystem::path backup = vtab->backup;
        // Cleared before the restore, so that even if that throws the next transaction does not
        // start with an old name.
        vtab->backup.clear();
        Table::restore(vtab->path, backup);
    });
}

int vtabrename(sqlite3_vtab *base, const char *)
{
    return seterror(base, "dbf: tables are renamed as files");
}

// Connects the callbacks to SQLite. Methods not named here stay null through the empty
// initializer, which SQLite takes as not offered.
sqlite3_module dbfmodule()
{
    sqlite3_module m{};
    m.iVersion = 1;
    // Creating and connecting are the same step because the file already exists and the module
    // stores nothing of its own.
    m.xCreate = vtabconnect;
    m.xConnect = vtabconnect;
    m.xBestIndex = vtabbestindex;
    m.xDisconnect = vtabdisconnect;
    m.xDestroy = vtabdisconnect;
    m.xOpen = vtabopen;
    m.xClose = vtabclose;
    m.xFilter = vtabfilter;
    m.xNext = vtabnext;
    m.xEof = vtabeof;
    m.xColumn = vtabcolumn;
    m.xRowid = vtabrowid;
    m.xUpdate = vtabupdate;
    m.xBegin = vtabbegin;
    m.xSync = vtabbegin;
    m.xCommit = vtabcommit;
    m.xRollback = vtabrollback;
    m.xRename = vtabrename;
    return m;
}

// SQLite keeps the pointer to this structure and does not copy it, so it has to outlive every
// connection.
const sqlite3_module module = dbfmodule();

// The bytes a word may consist of in rewrite(). High bytes count as letters, which keeps Cyrillic
// names in one piece.
bool wordbyte(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
}

} // namespace

// Doubling an inner quote keeps it part of the name: a"b comes out as "a""b".
std::string quoteidentifier(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// Accepts ASCII letters and digits, underscore, dot and Cyrillic letters, at most 255 bytes.
// Separators are excluded, and so are names made only of dots, which would mean a folder.
bool validtablename(std::string_view name)
{
    if (name.empty() || name.size() > 255 || name.find_first_not_of('.') == std::string_view::npos)
        return false;
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        if (!(std::isalnum(c) && c < 0x80) && c != '_' && c != '.' && !(c >= 0x80 && cyrillicletter(c)))
            return false;
    }
    return true;
}

std::string Database::Impl::tableref(const std::filesystem::path &file)
{
    // A file gets one virtual table per connection, however often and in whatever statement it is
    // named.
    if (auto it = names.find(file); it != names.end())
        return it->second;
    std::string name = "dbf_" + std::to_string(files.size());
    // The file must be listed before the statement runs, because creating the table calls
    // vtabconnect, which looks the number up. The first file becomes dbf_0.
    files.push_back(file);
    // Only a number goes into the statement; the file name never does.
    std::string sql = "CREATE VIRTUAL TABLE temp." + quoteidentifier(name) + " USING dbf(" +
                      std::to_string(files.size() - 1) + ")";
    if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Taken off again, so that the number is free for the next attempt; names is filled only
        // after success.
        files.pop_back();
        fail(handle, "Cannot open " + enginepath(file));
    }
    names.emplace(file, name);
    return name;
}

// Gives what should replace a name in the statement, or an empty string when the name is to stay
// as written. A .dbf file yields its virtual table, another existing file yields its text as a
// subquery.
std::string Database::Impl::reference(std::string_view name, bool quoted, int depth)
{
    bool dbf = endsdbf(name);
    // Without quotes only the extension .dbf counts, since an unquoted t.name is normally a column
    // of a table.
    if (!dbf && (!quoted || name.find('.') == std::string_view::npos))
        return {};
    // The name is joined to the folder below; refusing separators and names of dots keeps the
    // result directly inside it.
    if (name.find_first_of("/\\") != std::string_view::npos ||
        name.find_first_not_of('.') == std::string_view::npos)
        throw SqlError("Not a table name: " + std::string(name));
    std::filesystem::path file = findpath(folder / nativepath(name));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        // A .dbf name can mean nothing but a file, so its absence is an error. Another dotted name
        // may be a quoted column and is left alone.
        if (dbf)
            throw SqlError("No such table: " + std::string(name));
        return {};
    }
    if (dbf)
        return quoteidentifier(tableref(file));
    // Query files may name each other in a circle; the depth, which grows with each nested file,
    // ends such a chain.
    if (depth > 8)
        throw SqlError("Queries nested too deep: " + std::string(name));
    std::ifstream in(file, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    // A closing semicolon would break the brackets put around the text: "select * from a;" has to
    // become "(select * from a)".
    while (!text.empty() && (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == ';'))
        text.pop_back();
    std::string sub = rewrite(text, depth + 1);
    sub.insert(0, 1, '(');
    sub.push_back(')');
    return sub;
}

// Where a table is named (after FROM, JOIN, INTO, UPDATE and in a FROM list)
// a bare name without extension, or one in single quotes, is a table file
// too when the folder holds one of that name: "from NVT", "from 'nfunc.dbf'".
std::string Database::Impl::tablename(std::string_view name, bool quoted, int depth)
{
    std::string r = reference(name, quoted, depth);
    // A name with a dot was already judged by reference(). The check for a valid name comes before
    // the name is used in a path.
    if (!r.empty() || name.find('.') != std::string_view::npos || !validtablename(name))
        return r;
    std::string withextension = std::string(name) + ".dbf";
    std::error_code ec;
    // No such file means that the name belongs to something else, such as a WITH table, and stays
    // as it is.
    if (!std::filesystem::is_regular_file(findpath(folder / nativepath(withextension)), ec))
        return {};
    return reference(withextension, true, depth);
}

namespace
{

bool anyword(std::string_view w, std::initializer_list<std::string_view> list)
{
    return std::any_of(list.begin(), list.end(), [&](std::string_view k) { return cp1251::sametext(w, k); });
}

// The text of a literal in single quotes, doubled quotes made single.
std::string literaltext(std::string_view literal)
{
    std::string text;
    // Anything not closed by a quote gives an empty text, which tablename() takes for no table.
    if (literal.size() < 2 || literal.back() != '\'')
        return text;
    literal = literal.substr(1, literal.size() - 2);
    for (size_t k = 0; k < literal.size(); ++k) {
        text += literal[k];
        if (literal[k] == '\'' && k + 1 < literal.size() && literal[k + 1] == '\'')
            ++k;
    }
    return text;
}

} // namespace

// Goes through the statement token by token and replaces only names of files. Literals, comments
// and quoted names are each skipped as a whole, so a FROM inside them has no effect.
std::string Database::Impl::rewrite(std::string_view sql, int depth)
{
    std::string out;
    size_t i = 0;
    bool expecttable = false; // the next name names a table
    bool fromlist = false;    // a comma starts another table
    while (i < sql.size()) {
        char c = sql[i];
        if (c == '\'') { // a literal, copied as it is unless it names a table
            size_t j = i + 1;
            // A doubled quote is stepped over as a pair: in 'a''b' the search passes the two
            // middle quotes and stops at the last one.
            while (j < sql.size() && !(sql[j] == '\'' && (j + 1 >= sql.size() || sql[j + 1] != '\'')))
                j += sql[j] == '\'' ? 2 : 1;
            // Takes in the closing quote, or stops at the end of the text when there is none;
            // SQLite then reports the unfinished literal.
            j = std::min(j + 1, sql.size());
            std::string replaced;
            // Outside a table position 'nfunc.dbf' is ordinary text, for example in a WHERE
            // comparison.
            if (expecttable)
                replaced = tablename(literaltext(sql.substr(i, j - i)), true, depth);
            if (replaced.empty())
                out.append(sql.substr(i, j - i));
            else
                out += replaced;
            expecttable = false;
            i = j;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // Comments leave both flags as they are, so the table name may follow after one.
            size_t j = sql.find('\n', i);
            j = j == std::string_view::npos ? sql.size() : j;
            out.append(sql.substr(i, j - i));
            i = j;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            size_t j = sql.find("*/", i + 2);
            j = j == std::string_view::npos ? sql.size() : j + 2;
            out.append(sql.substr(i, j - i));
            i = j;
        } else if (c == '"' || c == '[' || c == '`') {
            char close = c == '[' ? ']' : c;
            std::string name;
            size_t j = i + 1;
            for (; j < sql.size(); ++j) {
                if (sql[j] == close) {
                    // A doubled closing mark is one character of the name; square brackets know no
                    // such doubling.
                    if (close != ']' && j + 1 < sql.size() && sql[j + 1] == close) {
                        name += close;
                        ++j;
                        continue;
                    }
                    break;
                }
                name += sql[j];
            }
            j = std::min(j + 1, sql.size());
            // Names quoted this way go to reference(), so they need their extension: "NVT" stays
            // an identifier even after FROM.
            std::string replaced = reference(name, true, depth);
            if (replaced.empty())
                out.append(sql.substr(i, j - i));
            else
                out += replaced;
            expecttable = false;
            i = j;
        } else if (wordbyte(static_cast<unsigned char>(c)) && c != '$') {
            size_t j = i;
            // Dots belong to the word, which keeps nfunc.dbf or t.name together.
            while (j < sql.size() && (wordbyte(static_cast<unsigned char>(sql[j])) || sql[j] == '.'))
                ++j;
            std::string_view word = sql.substr(i, j - i);
            // Parameters (":name", "?1") and numbers are left alone.
            bool parameter =
                i > 0 && (sql[i - 1] == ':' || sql[i - 1] == '@' || sql[i - 1] == '$' || sql[i - 1] == '?');
            std::string replaced;
            if (!parameter)
                replaced = expecttable ? tablename(word, false, depth) : reference(word, false, depth);
            if (replaced.empty())
                out.append(word);
            else
                out += replaced;
            if (anyword(word, {"FROM"})) {
                expecttable = fromlist = true;
            } else if (anyword(word, {"JOIN", "INTO", "UPDATE"})) {
                expecttable = true;
            } else {
                // The name just read used up the expectation, so in "from NVT a, GRP b" the alias
                // a is not looked up, while the comma raises the flag again for GRP.
                expecttable = false;
                // These words end the FROM list; commas after them separate columns or values.
                if (anyword(word, {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "EXCEPT", "INTERSECT",
                                   "LIMIT", "SET", "VALUES", "ON", "USING", "SELECT"}))
                    fromlist = false;
            }
            i = j;
        } else {
            // Brackets end the list too, so the commas of function arguments name no tables. A
            // subquery inside sets the flags anew with its own FROM.
            if (c == ',' && fromlist)
                expecttable = true;
            else if (c == '(' || c == ')' || c == ';')
                expecttable = fromlist = false;
            out += c;
            ++i;
        }
    }
    return out;
}

// Opens a database that lives in memory only; the data stays in the table files of the folder.
Database::Database(const std::filesystem::path &folder) : impl_(std::make_unique<Impl>())
{
    impl_->folder = folder;
    if (sqlite3_open(":memory:", &impl_->handle) != SQLITE_OK) {
        // SQLite may leave a handle even when opening fails, so the message is read from it and it
        // is closed all the same.
        std::string message = impl_->handle ? sqlite3_errmsg(impl_->handle) : "out of memory";
        sqlite3_close(impl_->handle);
        throw SqlError("Cannot start local SQL: " + message);
    }
    sqlite3 *h = impl_->handle;
    int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // These replace SQLite's own upper, lower and LIKE, which fold only ASCII letters. The
    // collation has to exist before a table with a CHAR column is declared. The chain stops at the
    // first failure, so the message read below belongs to it.
    bool ok =
        sqlite3_create_module(h, "dbf", &module, impl_.get()) == SQLITE_OK &&
        sqlite3_create_function(h, "upper", 1, flags, nullptr, casefunction<upper1251>, nullptr, nullptr) ==
            SQLITE_OK &&
        sqlite3_create_function(h, "lower", 1, flags, nullptr, casefunction<lower1251>, nullptr, nullptr) ==
            SQLITE_OK &&
        sqlite3_create_function(h, "like", 2, flags, nullptr, likefunction, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_create_function(h, "like", 3, flags, nullptr, likefunction, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_create_collation(h, "dbfchar", SQLITE_UTF8, nullptr, charcollation) == SQLITE_OK;
    if (!ok) {
        std::string message = sqlite3_errmsg(h);
        // The destructor does not run when the constructor throws, so the connection is closed
        // here.
        sqlite3_close(h);
        throw SqlError("Cannot start local SQL: " + message);
    }
}

Database::~Database()
{
    // The _v2 form accepts statements that are still open; the connection then goes away with the
    // last of them.
    sqlite3_close_v2(impl_->handle);
}

const std::filesystem::path &Database::folder() const
{
    return impl_->folder;
}

std::string Database::rewrite(std::string_view sql)
{
    return impl_->rewrite(sql, 0);
}

// Runs one or several statements; all of them are rewritten before the first one runs, so the
// files they name must exist by then.
int64_t Database::exec(std::string_view sql)
{
    std::string text = rewrite(sql);
    char *error = nullptr;
    if (sqlite3_exec(impl_->handle, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "SQL error";
        // The error text was allocated by SQLite and is released once it has been copied.
        sqlite3_free(error);
        throw SqlError(message);
    }
    // Counts the rows of the latest INSERT, UPDATE or DELETE; other statements leave the earlier
    // count standing.
    return sqlite3_changes64(impl_->handle);
}

// BEGIN switches autocommit off, which is what makes vtabupdate copy a file before writing to it.
// SQLite allows no second BEGIN inside a transaction, so these objects cannot be nested.
Transaction::Transaction(Database &database) : database_(database)
{
    database_.exec("BEGIN");
}

// Rolls back unless commit() succeeded, which covers leaving the scope by an exception.
Transaction::~Transaction()
{
    if (!open_)
        return;
    try {
        database_.exec("ROLLBACK");
    } catch (const SqlError &) {
        // An error of the engine may have ended the transaction already.
    }
}

void Transaction::commit()
{
    database_.exec("COMMIT");
    // Reached only when COMMIT did not throw; otherwise the destructor still rolls back.
    open_ = false;
}

Query::Query(Database &database, std::string_view sql) : database_(database)
{
    std::string text = database.rewrite(sql);
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(database.impl_->handle, text.c_str(), int(text.size()), &statement_, &tail) !=
        SQLITE_OK)
        fail(database.impl_->handle, "Cannot prepare");
    // Blank text or a mere comment prepares without error but gives no statement.
    if (!statement_)
        throw SqlError("Empty statement");
    // Only blanks and semicolons may follow the first statement. Since a throwing constructor gets
    // no destructor call, the statement is finalized by hand.
    for (; tail && *tail; ++tail)
        if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';') {
            sqlite3_finalize(statement_);
            throw SqlError("One statement at a time");
        }
}

Query::~Query()
{
    sqlite3_finalize(statement_);
}

namespace
{

// Finds the connection through the statement, so the bind methods need to pass nothing else.
void checkbind(sqlite3_stmt *s, int rc)
{
    if (rc != SQLITE_OK)
        fail(sqlite3_db_handle(s), "Cannot bind");
}

} // namespace

// Positions count from 1, while columns count from 0. SQLITE_TRANSIENT makes SQLite copy the text,
// so the view need not outlive the call.
void Query::bind(int position, std::string_view text)
{
    checkbind(statement_, sqlite3_bind_text64(statement_, position, text.data(), text.size(),
                                              SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Query::bind(int position, int64_t value)
{
    checkbind(statement_, sqlite3_bind_int64(statement_, position, value));
}

void Query::bind(int position, double value)
{
    checkbind(statement_, sqlite3_bind_double(statement_, position, value));
}

void Query::bindnull(int position)
{
    checkbind(statement_, sqlite3_bind_null(statement_, position));
}

// The name includes its mark, as in ":name". SQLite numbers parameters from 1, so 0 means that
// there is none of that name.
int Query::parameter(std::string_view name) const
{
    int n = sqlite3_bind_parameter_index(statement_, std::string(name).c_str());
    if (n == 0)
        throw SqlError("No parameter " + std::string(name));
    return n;
}

bool Query::step()
{
    // Stepping a finished statement would make SQLite run it again and repeat an INSERT; reset()
    // is the way to a second run.
    if (done_)
        return false;
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    // Set before the error is examined, so that a failed statement does not run again by itself
    // either.
    done_ = true;
    if (rc != SQLITE_DONE) {
        // The message is copied before the reset, which is a call on the same connection.
        std::string message = sqlite3_errmsg(database_.impl_->handle);
        sqlite3_reset(statement_);
        throw SqlError(message);
    }
    return false;
}

// Steps to the end, passing over any rows, and gives the same kind of count as Database::exec.
int64_t Query::exec()
{
    while (step()) {
    }
    return sqlite3_changes64(database_.impl_->handle);
}

// Makes the statement ready to run again. Bound values stay until they are bound anew.
void Query::reset()
{
    sqlite3_reset(statement_);
    done_ = false;
}

int Query::columncount() const
{
    return sqlite3_column_count(statement_);
}

std::string Query::columnname(int column) const
{
    const char *n = sqlite3_column_name(statement_, column);
    return n ? n : "";
}

// Ask this before reading the column as another type: after a conversion SQLite no longer defines
// the reported type.
bool Query::isnull(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::string Query::asstring(int column) const
{
    // As in textarg, the text comes before its length. The length comes from SQLite, so zero bytes
    // inside survive, and NULL becomes an empty string.
    auto p = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
    return p ? std::string(p, size_t(sqlite3_column_bytes(statement_, column))) : std::string();
}

// NULL reads as 0 here and in asfloat, so isnull() is the only way to tell them apart.
int64_t Query::asinteger(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

double Query::asfloat(int column) const
{
    return sqlite3_column_double(statement_, column);
}

} // namespace db
