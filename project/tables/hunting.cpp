/*
 * Reads and writes the rows of the four hunting tables through SQL statements on each table's own
 * file. The region, ground and contour classes pass their number keys and columns to the shared
 * upsert and select, which build the statement with a mark for each value and bind the values in
 * the same order. The game table has its own statements, because one region may hold many species
 * rows. Each call opens its own database over the folder, and database errors are shown to the
 * user and not passed on to the caller.
 */
#include "project/tables/hunting.h"

#include "platform/db/sql.h"
#include "project/tables/tablerows.h"

#include <cmath>

using db::FieldType;

namespace
{

constexpr FieldType C = FieldType::Character;
constexpr FieldType N = FieldType::Numeric;

// The statements below name these columns as literal text, so a column renamed here must be
// renamed there as well.
const tdefrec lrdefinition[] = {
    {"NOMERR", N, 0, 4}, {"NOMERC", N, 0, 4},  {"TYPER", C, 1, 0},   {"AREA", N, 0, 8},
    {"XA", N, 1, 6},     {"NAMELR", C, 60, 0}, {"USERLR", C, 60, 0},
};

// Each level adds one number to the key: a region has NOMERR and NOMERC, a ground adds NOMERL, and
// a contour adds NOMERLC.
const tdefrec lovdefinition[] = {
    {"NOMERR", N, 0, 4}, {"NOMERC", N, 0, 4}, {"NOMERL", N, 0, 4},   {"TYPER", C, 1, 0},
    {"AREA", N, 0, 8},   {"XA", N, 1, 6},     {"NAMELOV", C, 60, 0},
};

const tdefrec lcdefinition[] = {
    {"NOMERR", N, 0, 4}, {"NOMERC", N, 0, 4}, {"NOMERL", N, 0, 4}, {"NOMERLC", N, 0, 4}, {"TYPER", C, 1, 0},
    {"TYPEL", C, 1, 0},  {"AREA", N, 0, 8},   {"XA", N, 1, 6},     {"NAMELC", C, 60, 0},
};

const tdefrec vddefinition[] = {
    {"NOMERR", N, 0, 4}, {"NOMERC", N, 0, 4}, {"VIDD", N, 0, 2}, {"BONITET", N, 6, 9}, {"HOARD", N, 2, 6},
};

double onedecimal(double value)
{
    // Rounds to the nearest tenth: 12.34 becomes 123.4, then 123, then 12.3. In the default
    // rounding mode an exact half goes to the even digit, so 0.25 gives 0.2 and 0.75 gives 0.8.
    return std::nearbyint(value * 10) / 10;
}

void bindvalue(db::Query &q, int position, const std::variant<int32_t, double, std::string> &value)
{
    // The type held by the variant picks the bind overload, so numbers are bound as numbers and
    // names as text.
    std::visit([&](const auto &v) { q.bind(position, v); }, value);
}

// "A = ? AND B = ?" over the key columns, bound from position first on.
template <typename Columns> std::string matching(const Columns &keys)
{
    // Only column names enter the text; the values go in through bindall. The keys must not be
    // empty, or the caller's WHERE would be left without a condition.
    std::string where;
    for (const auto &[name, value] : keys)
        where.append(where.empty() ? "" : " AND ").append(name).append(" = ?");
    return where;
}

// Positions count from 1 and must follow the order of the marks. The next free position is not
// returned, so callers work out the offset of a second group themselves.
template <typename Columns> void bindall(db::Query &q, int first, const Columns &columns)
{
    for (const auto &[name, value] : columns)
        bindvalue(q, first++, value);
}

} // namespace

// ---- shared

void thuntdbfile::upsert(const tcolumns &keys, const tcolumns &values)
{
    // A table that cannot be written is passed over without a message.
    if (!writable())
        return;
    std::string where = matching(keys);
    try {
        // Declared before the queries that use it, so that it is destroyed after them.
        db::Database base(nativefolder());
        db::Query count(base, "SELECT COUNT(*) FROM " + sqltable(*this) + " WHERE " + where);
        bindall(count, 1, keys);
        // Any match leads to the update, which changes every matching row, so duplicates of a key
        // stay alike.
        if (count.step() && count.asinteger(0) > 0) {
            std::string set;
            for (const auto &[name, value] : values)
                set.append(set.empty() ? "" : ", ").append(name).append(" = ?");
            db::Query update(base, "UPDATE " + sqltable(*this) + " SET " + set + " WHERE " + where);
            bindall(update, 1, values);
            // The marks of SET come before those of WHERE. For a region's area there is one value
            // and two keys: the area is bound at 1 and the keys from 2.
            bindall(update, int(values.size()) + 1, keys);
            update.exec();
        } else {
            std::string names, marks;
            // Names and marks grow together, keys first. Writing a region gives two keys and three
            // values, so five marks, with the values bound from position 3. Columns not named
            // here, such as AREA in that case, are not given a value.
            for (const tcolumns *part : {&keys, &values})
                for (const auto &[name, value] : *part) {
                    names.append(names.empty() ? "" : ", ").append(name);
                    marks.append(marks.empty() ? "?" : ", ?");
                }
            db::Query insert(base,
                             "INSERT INTO " + sqltable(*this) + " (" + names + ") VALUES (" + marks + ")");
            bindall(insert, 1, keys);
            bindall(insert, int(keys.size()) + 1, values);
            insert.exec();
        }
    } catch (const tgeneralerror &e) {
        showerror(e.what());
    }
}

bool thuntdbfile::select(const tcolumns &keys, std::span<const char *const> columns,
                         std::vector<std::string> &out)
{
    // Sized before the first return, because the readname methods index the result even when
    // nothing was found; they then get empty texts.
    out.assign(columns.size(), std::string());
    if (!isactive())
        return false;
    std::string names;
    for (const char *c : columns)
        names.append(names.empty() ? "" : ", ").append(c);
    try {
        db::Database base(nativefolder());
        // With duplicate keys only the first row found is read, although upsert writes to all of
        // them.
        db::Query q(base,
                    "SELECT " + names + " FROM " + sqltable(*this) + " WHERE " + matching(keys) + " LIMIT 1");
        bindall(q, 1, keys);
        if (!q.step())
            return false;
        for (size_t i = 0; i < columns.size(); ++i)
            out[i] = q.asstring(int(i));
        return true;
    } catch (const tgeneralerror &e) {
        showerror(e.what());
    }
    return false;
}

// ---- regions

tlrdbfile::tlrdbfile(const std::string &reffile, std::string_view code)
    : thuntdbfile(reffile, code, "LR", {"nomerr", "nomerc"})
{
    // Called in the body of the table's own constructor, here and in the three classes below: only
    // from this point do virtual calls reach this class's createtable. Made from a base
    // constructor, they would not.
    start();
}

std::span<const tdefrec> tlrdbfile::definition()
{
    return lrdefinition;
}

bool tlrdbfile::createtable()
{
    return createfrom(lrdefinition);
}

// The numbers are put into the row before the query, so they are set even when the region is
// missing; the three texts are then empty and the result is false.
bool tlrdbfile::readname(int32_t nomerr, int32_t nomerc, tlovrec &row)
{
    row.nomerr = nomerr;
    row.nomerc = nomerc;
    // The order here fixes the indexes used below: v[0] is TYPER, v[1] NAMELR and v[2] USERLR.
    static const char *const columns[] = {"TYPER", "NAMELR", "USERLR"};
    std::vector<std::string> v;
    bool found = select({{"NOMERR", nomerr}, {"NOMERC", nomerc}}, columns, v);
    row.typer = v[0];
    row.name = v[1];
    row.userlr = v[2];
    return found;
}

// Replaces all three texts, with empty ones too, and leaves AREA and XA of an existing row alone.
void tlrdbfile::write(const tlovrec &row)
{
    upsert({{"NOMERR", row.nomerr}, {"NOMERC", row.nomerc}},
           {{"TYPER", row.typer}, {"NAMELR", row.name}, {"USERLR", row.userlr}});
}

void tlrdbfile::setarea(int32_t nomerr, int32_t nomerc, double area)
{
    // A region without a row gets one that holds just its numbers and the area; a later write
    // fills in the texts of that same row.
    upsert({{"NOMERR", nomerr}, {"NOMERC", nomerc}}, {{"AREA", onedecimal(area)}});
}

// ---- grounds

tlovdbfile::tlovdbfile(const std::string &reffile, std::string_view code)
    : thuntdbfile(reffile, code, "LOV", {"nomerr", "nomerc", "nomerl"})
{
    start();
}

std::span<const tdefrec> tlovdbfile::definition()
{
    return lovdefinition;
}

bool tlovdbfile::createtable()
{
    return createfrom(lovdefinition);
}

// Only the name is read; row.typer stays as the caller had it.
bool tlovdbfile::readname(int32_t nomerr, int32_t nomerc, int32_t nomerl, tlovrec &row)
{
    row.nomerr = nomerr;
    row.nomerc = nomerc;
    row.nomerl = nomerl;
    static const char *const columns[] = {"NAMELOV"};
    std::vector<std::string> v;
    bool found = select({{"NOMERR", nomerr}, {"NOMERC", nomerc}, {"NOMERL", nomerl}}, columns, v);
    row.name = v[0];
    return found;
}

void tlovdbfile::write(const tlovrec &row)
{
    upsert({{"NOMERR", row.nomerr}, {"NOMERC", row.nomerc}, {"NOMERL", row.nomerl}},
           {{"TYPER", row.typer}, {"NAMELOV", row.name}});
}

// ---- contours

tlcdbfile::tlcdbfile(const std::string &reffile, std::string_view code)
    : thuntdbfile(reffile, code, "LC", {"nomerr", "nomerc", "nomerl", "nomerlc"})
{
    start();
}

std::span<const tdefrec> tlcdbfile::definition()
{
    return lcdefinition;
}

bool tlcdbfile::createtable()
{
    return createfrom(lcdefinition);
}

// Nothing is returned, so a missing contour shows only as an empty name and an empty typel.
void tlcdbfile::readname(int32_t nomerr, int32_t nomerc, int32_t nomerl, int32_t nomerlc, tlovrec &row)
{
    row.nomerr = nomerr;
    row.nomerc = nomerc;
    row.nomerl = nomerl;
    row.nomerlc = nomerlc;
    static const char *const columns[] = {"NAMELC", "TYPEL"};
    std::vector<std::string> v;
    select({{"NOMERR", nomerr}, {"NOMERC", nomerc}, {"NOMERL", nomerl}, {"NOMERLC", nomerlc}}, columns, v);
    row.name = v[0];
    row.typel = v[1];
}

void tlcdbfile::write(const tlovrec &row)
{
    // Four keys and three values: an update binds the keys from position 4, an insert binds the
    // values from position 5.
    upsert({{"NOMERR", row.nomerr}, {"NOMERC", row.nomerc}, {"NOMERL", row.nomerl}, {"NOMERLC", row.nomerlc}},
           {{"TYPER", row.typer}, {"NAMELC", row.name}, {"TYPEL", row.typel}});
}

// ---- game

tvddbfile::tvddbfile(const std::string &reffile, std::string_view code)
    : thuntdbfile(reffile, code, "VD", {"nomerr", "nomerc"})
{
    start();
}

std::span<const tdefrec> tvddbfile::definition()
{
    return vddefinition;
}

bool tvddbfile::createtable()
{
    return createfrom(vddefinition);
}

void tvddbfile::checkstructure()
{
    // A negative index means that the column is absent. A read-only table keeps its old structure.
    if (dataset().findfield("BONITET") < 0 && !dataset().readonly())
        restructure();
}

// The list is never null: it is empty for an inactive table, and after an error it holds the rows
// read up to then.
std::unique_ptr<tcollection> tvddbfile::readgame(int32_t nomerr, int32_t nomerc)
{
    auto list = std::make_unique<tcollection>(8, 8);
    if (!isactive())
        return list;
    try {
        db::Database base(nativefolder());
        db::Query q(base, "SELECT VIDD, BONITET, HOARD FROM " + sqltable(*this) +
                              " WHERE NOMERR = ? AND NOMERC = ?");
        q.bind(1, nomerr);
        q.bind(2, nomerc);
        while (q.step()) {
            auto row = std::make_unique<tvdrec>();
            row->nomerr = nomerr;
            row->nomerc = nomerc;
            row->vidd = int32_t(q.asinteger(0));
            // The column is read as a fraction but kept as a whole number, so it is rounded and
            // not cut off: 2.6 gives 3.
            row->bonitet = int32_t(std::nearbyint(q.asfloat(1)));
            row->hoard = q.asfloat(2);
            // release gives up ownership, so the row is not freed at the end of this pass of the
            // loop.
            list->insert(row.release());
        }
    } catch (const tgeneralerror &e) {
        showerror(e.what());
    }
    return list;
}

// A plain insert without a search for an existing row: unlike upsert, adding the same species
// twice gives two rows.
void tvddbfile::addgame(const tvdrec &row)
{
    if (!writable())
        return;
    try {
        db::Database base(nativefolder());
        db::Query q(base, "INSERT INTO " + sqltable(*this) +
                              " (NOMERR, NOMERC, VIDD, BONITET, HOARD) VALUES (?, ?, ?, ?, ?)");
        q.bind(1, row.nomerr);
        q.bind(2, row.nomerc);
        q.bind(3, row.vidd);
        q.bind(4, row.bonitet);
        // Stored to one decimal, like the region areas: 15.27 is written as 15.3.
        q.bind(5, onedecimal(row.hoard));
        q.exec();
    } catch (const tgeneralerror &e) {
        showerror(e.what());
    }
}
