/*
 * Searches a project's compartments by five ranges and applies the result to a map file. search()
 * turns the criteria into a statement with bound values, reads the rows, puts names beside the
 * codes and keeps them; shown() and setselectedo() work on those kept rows, so they find nothing
 * before a search has succeeded. A delete goes to the project tables first and to the map after
 * the commit.
 */
#include "forest/ui/otdelsearch.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/otdels.h"
#include "platform/db/dbf.h"
#include "platform/db/sql.h"

#include <memory>

namespace
{

// The tables hold Windows-1251 text, possibly with blanks around it, while the map is asked for
// the trimmed MIK name.
std::string mapotdel(const std::string &otdel)
{
    return wintomik(trimspaces(otdel));
}

} // namespace

totdelsearch::totdelsearch(const tprojectplace &project, std::filesystem::path nomfolder)
    : project_(project), nomfolder_(std::move(nomfolder))
{
}

tsqlwhere totdelsearch::conditions(const totdelcriteria &criteria)
{
    tsqlwhere where;
    where.range("VT", criteria.vt, tsqlwhere::whole);
    where.range("PO", criteria.po, tsqlwhere::whole);
    where.range("TU", criteria.tu, tsqlwhere::whole);
    where.range("SL", criteria.sl, tsqlwhere::decimal);
    where.range("XA", criteria.xa, tsqlwhere::decimal);
    return where;
}

std::string totdelsearch::statement(const tsqlwhere &where) const
{
    return "SELECT OTDEL, VT, PO, TU, SL, XA FROM " + db::quoteidentifier(project_.code + "o.dbf") +
           where.text();
}

void totdelsearch::search(const totdelcriteria &criteria)
{
    // Dropped before anything can throw, so a failed search leaves no rows and searched() false
    // instead of results for other criteria.
    rows_.clear();
    searched_ = false;
    const tsqlwhere where = conditions(criteria);
    tprojectsql sql(project_);
    db::Query q(sql.database(), statement(where));
    where.bind(q);
    const std::vector<tcodename> vt = territories(), po = readcodenames(nomfolder_ / "NPO.DBF", "PO"),
                                 tu = units();
    // Collected aside and moved into rows_ after the last step, so an error halfway leaves no
    // partial result.
    std::vector<totdelrow> rows;
    while (q.step()) {
        totdelrow row;
        row.otdel = q.asstring(0);
        row.vt = q.asinteger(1);
        row.po = q.asinteger(2);
        row.tu = q.asinteger(3);
        row.sl = q.asinteger(4);
        row.xa = q.isnull(5) ? std::string() : q.asstring(5);
        // A null code gets no name, while a stored 0 is looked up like other codes.
        if (!q.isnull(1))
            row.vtname = codename(vt, row.vt);
        if (!q.isnull(2))
            row.poname = codename(po, row.po);
        if (!q.isnull(3))
            row.tuname = codename(tu, row.tu);
        rows.push_back(std::move(row));
    }
    rows_ = std::move(rows);
    searched_ = true;
}

// The numbers are indexes into rows(), in row order, so they hold until the next search. Without a
// map each row passes.
std::vector<int> totdelsearch::shown(tafile *map) const
{
    std::vector<int> out;
    for (size_t i = 0; i < rows_.size(); ++i) {
        totdel *entry = nullptr;
        if (!map || map->findotdel(mapotdel(rows_[i].otdel), entry))
            out.push_back(int(i));
    }
    return out;
}

std::vector<tcodename> totdelsearch::territories() const
{
    return readcodenames(nomfolder_ / "NVT.DBF", "VT");
}

std::vector<tcodename> totdelsearch::firedangers() const
{
    return readcodenames(nomfolder_ / "NPOP.dbf", "OP");
}

std::vector<tcodename> totdelsearch::units() const
{
    return readcodenames(nativepath(project_.folder + project_.code + "tu.dbf"), "TU");
}

int32_t totdelsearch::setselectedo(tafile &map, bool mark) const
{
    int32_t count = 0;
    for (const totdelrow &row : rows_) {
        totdel *entry = nullptr;
        if (!map.findotdel(mapotdel(row.otdel), entry) || !entry)
            continue;
        entry->selected = mark ? 1 : 0;
        ++count;
    }
    return count;
}

bool totdelsearch::deleteorecord(const std::string &otdel, tafile *map)
{
    if (trimspaces(otdel).empty())
        return false;
    tprojectsql sql(project_);
    {
        // Children first, all in one transaction: a failure on the way
        // leaves every table as it was, with no rows orphaned.
        db::Transaction transaction(sql.database());
        // The suffix goes into the statement's text because SQL takes no table name as a
        // parameter; the number is bound.
        for (const char *suffix : {"co", "dv", "po", "o"}) {
            db::Query q(sql.database(), "DELETE FROM " + sql.table(suffix) + " WHERE OTDEL = ?");
            q.bind(1, otdel);
            q.exec();
        }
        transaction.commit();
    }
    // Reached after the commit alone: a db error has by then left the method with the map
    // untouched.
    if (map)
        dropotdel(*map, otdel);
    return true;
}

bool dropotdel(tafile &map, const std::string &otdel)
{
    return map.dropotdel(mapotdel(otdel));
}
