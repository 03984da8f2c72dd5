// The computed rows of the project's 1ГТ table from the OGF1 balance.
#include "reports/gt1.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "platform/db/dbf.h"
#include "platform/db/sql.h"
#include "project/tables/dmdata.h"
#include "reports/rvrpts.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

namespace reports
{

namespace fs = std::filesystem;

namespace
{

// Each entry gives the field's name, type, decimals and width. The insert statement in
// insertgt1rows names the same fields, so a renamed or added field has to change in both places.
const tdefrec gt1definition[] = {
    {"VG", db::FieldType::Numeric, 0, 3},   {"C1", db::FieldType::Numeric, 2, 10},
    {"C2", db::FieldType::Numeric, 2, 10},  {"C3", db::FieldType::Numeric, 2, 10},
    {"C4", db::FieldType::Numeric, 2, 10},  {"C5", db::FieldType::Numeric, 2, 10},
    {"C6", db::FieldType::Numeric, 2, 10},  {"C7", db::FieldType::Numeric, 2, 10},
    {"C8", db::FieldType::Numeric, 2, 10},  {"C9", db::FieldType::Numeric, 2, 10},
    {"TNUM", db::FieldType::Numeric, 0, 3},
};

// The land kinds a column of the form takes; above10 adds every kind above 10.
struct tgt1column {
    // An empty list without above10, as in C7 of table 1, takes no land kind, so that column stays
    // 0.
    std::vector<int32_t> kinds;
    bool above10 = false;

    // The limit is exclusive: C9 of table 1 has an empty list and above10 set, so it takes 13 but
    // not 10.
    bool takes(int32_t vp) const
    {
        return (above10 && vp > 10) || std::find(kinds.begin(), kinds.end(), vp) != kinds.end();
    }
};

// Indexed by TNUM - 1, then by column from 0 for C1. The two tables divide the land kinds
// separately, so one kind may count in both: 7 goes to C8 of table 1 and to C3 of table 2.
const tgt1column gt1columns[2][9] = {
    {{{1}}, {{3}}, {{4}}, {{2}}, {{5}}, {{6}}, {{}}, {{7, 9}}, {{}, true}},
    {{{8}},
     {{9}},
     {{7}},
     {{13}},
     {{12}},
     {{11}},
     {{14}},
     {{15, 16, 17, 19, 29, 34, 48, 94, 71, 72, 73, 74, 75, 76, 77, 79, 101, 103, 105, 106, 108, 109, 111}},
     {{20, 21, 22, 23, 24, 25, 28, 30, 31, 33, 59, 60, 62, 65, 67, 68, 69, 70, 92, 83, 90, 95}}},
};

// The forest kinds of the rows and the balance columns they take (VG1, VG2,
// VG4, VG6).
constexpr int32_t gt1kinds[4] = {1, 2, 4, 6};
// Runs parallel to gt1kinds and holds zero-based indexes into tbalogf1row::vg, so forest kind 4 is
// read from slot 3.
constexpr size_t gt1slots[4] = {0, 1, 3, 5};

std::string projectfolder(const TfRVRPTS &module)
{
    return module.data.tablefolder("tpo");
}

std::string gt1name(const TfRVRPTS &module)
{
    const std::string name = module.data.code() + "OGF1.dbf";
    // The project code becomes part of a file name and of SQL text, so a code that gives no valid
    // table name stops here with an error.
    if (!db::validtablename(name))
        throw db::SqlError("Not a table name: " + name);
    return name;
}

bool isfile(const fs::path &file)
{
    // With an error code the check does not throw; a path that cannot be examined counts as no
    // file.
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

// The balance table's rows by land kind, read back from its file.
std::map<int32_t, tbalogf1row> readbalance(const tbalogf1 &balance)
{
    db::Database database(balance.folder());
    db::Query q(database,
                "SELECT VP, SUM(VG1), SUM(VG2), SUM(VG3), SUM(VG4), SUM(VG5), SUM(VG6), SUM(VG7) FROM " +
                    db::quoteidentifier(balance.file().filename().string()) + " GROUP BY VP ORDER BY VP");
    std::map<int32_t, tbalogf1row> rows;
    while (q.step()) {
        tbalogf1row row;
        row.vp = int32_t(q.asinteger(0));
        // Result column 0 is VP, so VG1 is column 1. The hectares are rounded, not cut, to get
        // whole hundredths back: 0.29 * 100 falls just below 29 in binary and would otherwise
        // become 28.
        for (int i = 0; i < 7; ++i)
            row.vg[size_t(i)] = std::llround(q.asfloat(i + 1) * 100);
        rows[row.vp] = row;
    }
    return rows;
}

} // namespace

fs::path gt1tablefile(const TfRVRPTS &module)
{
    return findpath(nativepath(projectfolder(module)) / nativepath(gt1name(module)));
}

// Works in whole hundredths, so the sums carry no rounding error. For example, 1234 in slot 3 of
// land kind 8 goes to C1 of the row with TNUM 2 and VG 4, the seventh of the result. An empty
// balance still gives all eight rows, filled with zeros.
std::vector<tgt1row> gt1rows(const std::map<int32_t, tbalogf1row> &balance)
{
    std::vector<tgt1row> rows;
    for (int32_t tnum = 1; tnum <= 2; ++tnum)
        for (size_t k = 0; k < 4; ++k) {
            tgt1row row;
            row.vg = gt1kinds[k];
            row.tnum = tnum;
            for (size_t c = 0; c < 9; ++c)
                for (const auto &[vp, b] : balance)
                    if (gt1columns[tnum - 1][c].takes(vp))
                        row.c[c] += b.vg[gt1slots[k]];
            rows.push_back(row);
        }
    return rows;
}

void insertgt1rows(db::Database &database, const fs::path &table, const std::vector<tgt1row> &rows)
{
    // The statement is prepared once and run again for each row. It opens no transaction;
    // fillofg1newtable puts one around the call.
    db::Query insert(database,
                     "INSERT INTO " + db::quoteidentifier(enginepath(table.filename())) +
                         " (VG, C1, C2, C3, C4, C5, C6, C7, C8, C9, TNUM) VALUES (?, ?, ?, ?, ?, ?, ?, "
                         "?, ?, ?, ?)");
    for (const tgt1row &row : rows) {
        insert.reset();
        insert.bind(1, row.vg);
        // Parameters count from 1: VG is 1, C1 to C9 are 2 to 10 and TNUM is 11.
        for (int c = 0; c < 9; ++c)
            insert.bind(c + 2, double(row.c[size_t(c)]) / 100);
        insert.bind(11, row.tnum);
        insert.exec();
    }
}

void createofg1newtable(TfRVRPTS &module)
{
    const fs::path file = gt1tablefile(module);
    if (!isfile(file)) {
        db::Table::create(file, gt1definition);
        return;
    }
    // fillofg1newtable only inserts, so the computed rows of an earlier run have to go first. Rows
    // with TNUM 3 and above stay.
    const std::string statement =
        "DELETE FROM " + db::quoteidentifier(enginepath(file.filename())) + " WHERE TNUM < 3";
    try {
        db::Database database(file.parent_path());
        database.exec(statement);
    } catch (const tgeneralerror &e) {
        showmsg(std::string(e.what()) + ";" + statement);
    }
}

bool fillofg1newtable(TfRVRPTS &module, const tbalogf1 &balance)
{
    const fs::path file = gt1tablefile(module);
    if (!isfile(file)) {
        showmsg(std::string("Файлът "_w) + projectfolder(module) + module.data.code() +
                std::string("OGF1.dbf не съществува"_w));
        return false;
    }
    if (balance.folder().empty() || !isfile(balance.file())) {
        showmsg(std::string("Временния файл "_w) + enginepath(balance.folder()) + "/" + "BalOGF1.dbf" +
                std::string(" не е създаден"_w));
        return false;
    }
    // The balance is read into memory in full before the 1ГТ table's database is opened.
    const std::vector<tgt1row> rows = gt1rows(readbalance(balance));
    db::Database database(file.parent_path());
    // The eight rows go in together: an error raised by an insert skips the commit.
    db::Transaction transaction(database);
    insertgt1rows(database, file, rows);
    transaction.commit();
    return true;
}

bool build1gttable(TfRVRPTS &module)
{
    // The balance's folder is removed with this object, so it has to live until fillofg1newtable
    // has read the file. The order of the calls matters too: the fill refuses to run without both
    // tables.
    tbalogf1 balance(module);
    balance.createogf1temptable();
    createofg1newtable(module);
    return fillofg1newtable(module, balance);
}

} // namespace reports
