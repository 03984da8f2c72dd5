/*
 * Checks and carries out a group edit on a project's table of sub-compartments or compartments.
 * Two static tables describe the code parameters; listrows reads the permitted codes from dBase
 * files, and run checks a request against them before it builds one UPDATE statement. That
 * statement covers either the rows of a compartment range directly, or the rows found in the map
 * file, whose ids are first collected in a temporary table. All writing happens in one
 * transaction, and the result goes back as a tgreditoutcome.
 */
#include "forest/ui/greditcore.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "platform/db/dbf.h"
#include "platform/db/sql.h"
#include "project/tables/projdbfile.h"

#include <algorithm>
#include <optional>

namespace
{

// The position in this table is the index used in tgreditrequest::codes and by the form's field
// tables, so a reordering must be made there too. An entry that is not national gives only a
// suffix, from which listrows builds the file name.
const std::vector<tgreditparam> podparams = {
    {"Вид територия", "VT", true, "NVT.DBF", "VT", "NAME"},
    {"Вид собств.", "VS", true, "NVS.DBF", "VS", "NAME"},
    {"Землище", "ZEML", false, "ze", "ZEML", "NAME"},
    {"Вид гори", "VG", true, "NVG.DBF", "VG", "NAME"},
};

// The column that is set and the key of the list can differ: PO takes its codes from column OP of
// the list. The last entry has no list, so a number there needs only to have at most nine digits
// and fit the column.
const std::vector<tgreditparam> otdelparams = {
    {"Горско-стопански участък", "TU", false, "tu", "TU", "NAME"},
    {"Вид територия", "VT", true, "NVT.DBF", "VT", "NAME"},
    {"Пож. опасност", "PO", true, "NPOP.dbf", "OP", "NAME"},
    {"Стоп. лист", "SL", false, nullptr, nullptr, nullptr},
};

// A column the edit sets and its value.
struct tsetting {
    // Goes into the SQL text as it stands, so it must come from the constants in this file; values
    // are bound as parameters.
    std::string column;
    std::string label; // Windows-1251
    int64_t value;
};

const char *suffixof(tgreditkind kind)
{
    return kind == tgreditkind::pod ? "po" : "o";
}

// An empty text does not count as digits, so a blank code in a list row cannot match a typed one.
bool alldigits(const std::string &text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The largest number a numeric column of the width holds.
int64_t widest(int width)
{
    int64_t v = 0;
    // Builds one 9 for each place: width 3 gives 999. The cap of 18 places keeps the result within
    // int64_t.
    for (int i = 0; i < std::min(width, 18); ++i)
        v = v * 10 + 9;
    return v;
}

std::string badcode(const std::string &code, const std::string &label)
{
    return std::string("Кодът "_w) + code + std::string(" за \""_w) + label +
           std::string("\" не е в списъка."_w);
}

} // namespace

const std::vector<tgreditparam> &greditparams(tgreditkind kind)
{
    return kind == tgreditkind::pod ? podparams : otdelparams;
}

tgroupedit::tgroupedit(tgreditkind kind, tprojectplace project, std::string programfolder, tafile *map,
                       bool writable)
    : kind_(kind), project_(std::move(project)), programfolder_(std::move(programfolder)), map_(map),
      writable_(writable)
{
}

// Gives an empty result for an index out of range and for a parameter without a list. Rows with a
// null key are skipped, and codes and names are trimmed.
tgroupedit::tlistrows tgroupedit::listrows(size_t param) const
{
    const std::vector<tgreditparam> &params = greditparams(kind_);
    tlistrows rows;
    if (param >= params.size() || !params[param].list)
        return rows;
    const tgreditparam &p = params[param];
    // No separator is put between the project's folder and code, so the folder must bring its own.
    // Folder "p/", code "12" and suffix "ze" give "p/12ze.dbf".
    const std::string file =
        p.national ? programfolder_ + "/" + p.list : project_.folder + project_.code + p.list + ".dbf";
    try {
        db::Table t(findfile(file), db::Table::Mode::readonly);
        const int key = t.fieldindex(p.key), name = t.fieldindex(p.name);
        for (t.first(); !t.eof() && !t.empty(); t.next())
            if (!t.isnull(key))
                rows.emplace_back(trimspaces(t.asstring(key)), trimspaces(t.asstring(name)));
    } catch (const std::exception &) {
        // A list that cannot be read offers nothing; the edit then refuses its codes.
        rows.clear();
    }
    // Sorts by the number and not by the text, so "9" comes before "10". Rows with equal numbers
    // keep the order of the table.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto &a, const auto &b) { return valint(a.first) < valint(b.first); });
    return rows;
}

// Goes through three stages: check the request, check the table, then write. An early return
// before the transaction leaves the table unchanged, and the state tells the caller how far the
// edit got.
tgreditoutcome tgroupedit::run(const tgreditrequest &request)
{
    tgreditoutcome out;
    const std::vector<tgreditparam> &params = greditparams(kind_);
    std::vector<std::string> codes(params.size());
    // Missing texts count as empty and surplus ones are ignored, so the two vectors need not be
    // equally long.
    for (size_t i = 0; i < params.size() && i < request.codes.size(); ++i)
        codes[i] = trimspaces(request.codes[i]);
    const bool natura = kind_ == tgreditkind::pod && (request.naturah >= 0 || request.naturab >= 0);
    if (std::all_of(codes.begin(), codes.end(), [](const std::string &c) { return c.empty(); }) && !natura) {
        out.message = "Моля попълнете поне една стойност или натиснете бутона \"Изход\"."_w;
        return out;
    }
    // From here on a plain return means refused; the later stages set another state where it
    // applies.
    out.state = tgreditoutcome::refused;
    if (!writable_) {
        out.message = "Записите не могат да бъдат редактирани: таблицата е само за четене."_w;
        return out;
    }

    // Every code is checked before anything is written.
    std::vector<tsetting> settings;
    for (size_t i = 0; i < params.size(); ++i) {
        if (codes[i].empty())
            continue;
        const std::string label = cp1251::fromutf8(params[i].label);
        // Nine digits keep the value within 32 bits: 999999999 is below 2147483647.
        if (!alldigits(codes[i]) || codes[i].size() > 9) {
            out.message = badcode(codes[i], label);
            return out;
        }
        const int64_t value = valint(codes[i]);
        if (params[i].list) {
            const tlistrows rows = listrows(i);
            // Codes are compared as numbers, so a typed "05" matches "5" in the list. List rows
            // that are not pure digits are passed over.
            if (std::none_of(rows.begin(), rows.end(),
                             [&](const auto &r) { return valint(r.first) == value && alldigits(r.first); })) {
                out.message = badcode(codes[i], label);
                return out;
            }
        }
        settings.push_back({params[i].column, label, value});
    }
    if (kind_ == tgreditkind::pod) {
        if (request.naturah >= 0)
            settings.push_back(
                {"NATURAH", std::string("Натура 2000 за местообитание"_w), request.naturah ? 1 : 0});
        if (request.naturab >= 0)
            settings.push_back({"NATURAB", std::string("Натура 2000 за птици"_w), request.naturab ? 1 : 0});
    }

    try {
        tprojectsql sql(project_);
        const std::string suffix = suffixof(kind_);
        const std::string table = sql.table(suffix);
        // The columns must be there and hold the values.
        {
            // The block closes this read-only table before the update begins.
            const std::string file = project_.folder + project_.code + suffix + ".dbf";
            db::Table t(findfile(file), db::Table::Mode::readonly);
            for (const tsetting &s : settings) {
                const int f = t.findfield(s.column);
                if (f < 0) {
                    out.message = std::string("Таблицата "_w) + project_.code + suffix + ".dbf" +
                                  std::string(" няма колона "_w) + s.column + ".";
                    return out;
                }
                // A column of width 2 holds at most 99, so 100 is refused here and never reaches
                // the database.
                if (s.value > widest(t.fields()[size_t(f)].width)) {
                    out.message = std::string("Кодът "_w) + std::to_string(s.value) +
                                  std::string(" за \""_w) + s.label + std::string("\" е твърде голям."_w);
                    return out;
                }
            }
        }

        // The range: the smaller number gives the lower bound.
        int32_t lo = 0, hi = 0;
        // The bounds exist twice: the numbers decide their order and whether they are equal, the
        // texts are what the query compares with OTDEL. They must be swapped together: 12 to 5
        // becomes 5 to 12.
        std::string lotext, hitext;
        if (request.ranged) {
            lo = valint(request.from);
            hi = valint(request.to);
            lotext = trimspaces(request.from);
            hitext = trimspaces(request.to);
            if (lo > hi) {
                std::swap(lo, hi);
                std::swap(lotext, hitext);
            }
            // For the current file the bound is rebuilt from its number, so a typed "007" goes to
            // normotdel as "7". Otherwise the trimmed text goes in as typed.
            if (request.currentfile) {
                lotext = normotdel(std::to_string(lo));
                hitext = normotdel(std::to_string(hi));
            } else {
                lotext = normotdel(lotext);
                hitext = normotdel(hitext);
            }
        }
        // Equal bounds give one placeholder, different bounds two. The bindrange lambda tests the
        // same conditions and must change along with this.
        std::string where;
        if (request.ranged)
            where = lo == hi ? " WHERE OTDEL = ?" : " WHERE OTDEL BETWEEN ? AND ?";
        // The range's bounds follow the first parameters of the statement.
        auto bindrange = [&](db::Query &q, int before) {
            if (!request.ranged)
                return;
            // With two settings ahead of it, the lower bound is parameter 3 and the upper one
            // parameter 4.
            q.bind(before + 1, lotext);
            if (lo != hi)
                q.bind(before + 2, hitext);
        };

        // Two settings for VT and VS give "VT = ?, VS = ?", bound later in the same order.
        std::string assigned;
        for (size_t i = 0; i < settings.size(); ++i)
            assigned += std::string(i ? ", " : "") + settings[i].column + " = ?";
        db::Database &base = sql.database();
        // A failure part-way puts the table back as it was.
        db::Transaction transaction(base);
        if (!request.currentfile) {
            db::Query update(base, "UPDATE " + table + " SET " + assigned + where);
            for (size_t i = 0; i < settings.size(); ++i)
                update.bind(int(i) + 1, settings[i].value);
            bindrange(update, int(settings.size()));
            out.rows = update.exec();
        } else {
            // The rows drawn in the map file, found before anything is written.
            base.exec("DROP TABLE IF EXISTS temp.greditrows");
            // Holds the row ids of the drawn rows, so the UPDATE can pick them by a subquery and
            // needs no long list of numbers.
            base.exec("CREATE TEMP TABLE greditrows(id INTEGER PRIMARY KEY)");
            // Drops the temporary table on every way out of the block. It is declared before the
            // queries, so they are destroyed first and no longer hold the table when it is
            // dropped. A destructor must not throw, hence the catch.
            struct tdrop {
                db::Database &base;
                ~tdrop()
                {
                    try {
                        base.exec("DROP TABLE IF EXISTS temp.greditrows");
                    } catch (const std::exception &) {
                        // The connection closes with the edit: the table goes with it.
                    }
                }
            } drop{base};
            db::Query rows(base, "SELECT rowid, OTDEL, " +
                                     std::string(kind_ == tgreditkind::pod ? "POD" : "''") + " FROM " +
                                     table + where);
            bindrange(rows, 0);
            db::Query keep(base, "INSERT INTO temp.greditrows VALUES (?)");
            while (rows.step()) {
                const std::string otdel = rows.asstring(1);
                // Without a map file no row counts as drawn, and the edit ends with state nothing.
                bool drawn = false;
                if (map_) {
                    if (kind_ == tgreditkind::pod) {
                        tcontour *contour = nullptr;
                        drawn = map_->findpodotdel(otdel, wintomik(rows.asstring(2)), contour);
                    } else {
                        totdel *entry = nullptr;
                        drawn = map_->findotdel(wintomik(trimspaces(otdel)), entry);
                    }
                }
                if (!drawn)
                    continue;
                // The prepared statement is used once per drawn row and must be reset before it is
                // bound again.
                keep.reset();
                keep.bind(1, rows.asinteger(0));
                keep.exec();
                ++out.rows;
            }
            // Leaves without a commit, and the message stays empty.
            if (out.rows == 0) {
                out.state = tgreditoutcome::nothing;
                return out;
            }
            db::Query update(base, "UPDATE " + table + " SET " + assigned +
                                       " WHERE rowid IN (SELECT id FROM temp.greditrows)");
            for (size_t i = 0; i < settings.size(); ++i)
                update.bind(int(i) + 1, settings[i].value);
            update.exec();
        }
        // Reached only when all statements succeeded; an exception before it skips the commit.
        transaction.commit();
    } catch (const std::exception &e) {
        // rows may already hold a count when a later statement fails, so a caller must look at
        // state first.
        out.state = tgreditoutcome::failed;
        out.message = e.what();
        return out;
    }
    out.state = tgreditoutcome::done;
    out.message = std::string("Бяха редактирани "_w) + std::to_string(out.rows) + std::string(" записа."_w);
    return out;
}
