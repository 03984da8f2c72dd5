/*
 * Builds a parameterised SQL query from the typed criteria, runs it over the project's species and
 * sub-compartment tables and turns each record into display texts. conditions and statement supply
 * the query, search runs it and keeps the lines in rows_, and markcontours later walks those same
 * lines to mark the map. Marking therefore reflects the last search, and does nothing useful until
 * one has found rows.
 */
#include "forest/ui/dvsearch.h"

#include "foundation/cp1251.h"
#include "foundation/listsel.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "platform/db/sql.h"

#include <cstdio>

namespace
{

// The result lines as markcontours walks them: compartment and
// sub-compartment in the first two columns.
class trowsofresults : public tdatasetrows
{
  public:
    // Keeps a reference, not a copy: the vector must outlive this object and stay unchanged while
    // it is walked.
    explicit trowsofresults(const std::vector<tdvfound> &rows) : rows_(rows) {}
    int64_t position() const override { return int64_t(at_); }
    void restoreposition(int64_t position) override { at_ = size_t(position); }
    bool first() override
    {
        at_ = 0;
        return at_ < rows_.size();
    }
    // Steps first and then tests, so after false the position is past the end and columntext,
    // which has no bounds check, must not be called.
    bool next() override { return ++at_ < rows_.size(); }
    std::string columntext(int column) const override
    {
        return column == 0 ? rows_[at_].otdel : column == 1 ? rows_[at_].pod : std::string();
    }

  private:
    const std::vector<tdvfound> &rows_;
    size_t at_ = 0;
};

std::string integertext(const db::Query &q, int column)
{
    return q.isnull(column) ? std::string() : std::to_string(q.asinteger(column));
}

} // namespace

tdvsearch::tdvsearch(const tprojectplace &project, std::filesystem::path nomfolder)
    : project_(project), nomfolder_(std::move(nomfolder))
{
}

// The prefixes d and p are the table aliases set in statement, so the two must change together. A
// record whose OTDEL or POD is null fails the instr test and is left out.
tsqlwhere tdvsearch::conditions(const tdvcriteria &criteria)
{
    tsqlwhere where;
    // Storey 2 of numbered sub-compartments.
    where.add("d.ET = ?", {int64_t(2)});
    where.add("instr(d.OTDEL, '*') = 0 AND instr(d.POD, '*') = 0");
    where.equal("d.DV", criteria.dv);
    where.range("d.U", criteria.u, tsqlwhere::whole);
    where.range("d.B", criteria.b, tsqlwhere::whole);
    where.range("d.W", criteria.w, tsqlwhere::whole);
    where.range("d.D", criteria.d, tsqlwhere::whole);
    where.range("d.H", criteria.h, tsqlwhere::decimal);
    where.range("p.SECH", criteria.sech, tsqlwhere::whole);
    where.equal("p.SECH1", criteria.sech1);
    where.equal("p.SECH2", criteria.sech2);
    return where;
}

// search reads the columns by position, from 0 for OTDEL to 14 for D, so a column added or moved
// here means renumbering there. The inner join drops species rows that have no matching
// sub-compartment.
std::string tdvsearch::statement(const tsqlwhere &where) const
{
    return "SELECT d.OTDEL, p.POD, p.LAREA, p.VG, p.VP, p.SECH, p.SECH1, p.SECH2, d.DV, d.ET, d.U, d.B, d.H, "
           "d.W, d.D FROM " +
           db::quoteidentifier(project_.code + "dv.dbf") + " d JOIN " +
           db::quoteidentifier(project_.code + "po.dbf") + " p ON p.OTDEL = d.OTDEL AND p.POD = d.POD" +
           where.text();
}

void tdvsearch::search(const tdvcriteria &criteria)
{
    // Cleared before anything can throw, while the new lines gather in a local vector moved in at
    // the end; a failure halfway thus leaves no partial results.
    rows_.clear();
    const tsqlwhere where = conditions(criteria);
    // Declared before the query so that it is destroyed after it.
    tprojectsql sql(project_);
    db::Query q(sql.database(), statement(where));
    where.bind(q);
    const std::vector<tcodename> dv = species(), sech = cuttings(),
                                 vp = readcodenames(nomfolder_ / "NVP.DBF", "VP"),
                                 vg = readcodenames(nomfolder_ / "NVG.DBF", "VG");
    // Reads whichever record q stands on, so it is valid only after a successful step. A null code
    // gives an empty text.
    auto name = [&](const std::vector<tcodename> &list, int column) {
        return q.isnull(column) ? std::string() : codename(list, q.asinteger(column));
    };
    std::vector<tdvfound> rows;
    while (q.step()) {
        tdvfound row;
        row.otdel = q.asstring(0);
        row.pod = q.asstring(1);
        row.texts.resize(dvcolumncount);
        row.texts[dcOtdel] = row.otdel;
        row.texts[dcPod] = row.pod;
        row.texts[dcVp] = name(vp, 4);
        row.texts[dcVg] = name(vg, 3);
        row.texts[dcDv] = name(dv, 8);
        row.texts[dcSech] = integertext(q, 5);
        row.texts[dcSech1] = name(sech, 6);
        row.texts[dcSech2] = name(sech, 7);
        row.texts[dcU] = integertext(q, 10);
        // A null height leaves the text empty instead of showing 0.0; a height of 17.26 shows as
        // 17.3.
        if (!q.isnull(12)) {
            char height[32];
            std::snprintf(height, sizeof height, "%.1f", q.asfloat(12));
            row.texts[dcH] = height;
        }
        row.texts[dcB] = integertext(q, 11);
        row.texts[dcW] = integertext(q, 13);
        row.texts[dcD] = integertext(q, 14);
        row.texts[dcLarea] = q.isnull(2) ? std::string() : q.asstring(2);
        rows.push_back(std::move(row));
    }
    rows_ = std::move(rows);
}

std::vector<tcodename> tdvsearch::species() const
{
    return readcodenames(nomfolder_ / "NDV.dbf", "DV");
}

std::vector<tcodename> tdvsearch::cuttings() const
{
    return readcodenames(nomfolder_ / "NSECH.DBF", "SECH");
}

void tdvsearch::markcontours(tafile &map, bool mark) const
{
    tmapcontourchain<tafile, tcontour> chain(map);
    // Only the compartment and sub-compartment of each line are used. The call below needs its
    // leading :: because this member hides the free function of the same name.
    trowsofresults rows(rows_);
    ::markcontours(chain, rows, mark ? 1 : 0);
}

const char *tdvsearch::title(tdvcolumn column)
{
    // Indexed by tdvcolumn, so the order must follow the enum; dvcolumncount itself is not a valid
    // argument.
    static const char *const titles[dvcolumncount] = {
        "Отдел", "Подотдел", "Вид подотдел", "Вид гори", "Дървесен вид", "Сеч в %",  "Сеч 1",
        "Сеч 2", "Участие",  "Височина",     "Бонитет",  "Възраст",      "Диаметър", "Площ в ха"};
    return titles[column];
}
