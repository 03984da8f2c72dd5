/*
 * Carries out the cards' editing commands as SQL on the project's tables and lets the open map
 * follow. Commands check their gate first, then as needed the input, the rows already there and
 * the user's answer, and run their statements inside transact, which commits them as one change.
 * Table keys go through normotdel and normpod, while questions show the trimmed text and the map
 * gets that text through wintomik. The map is touched after the commit, so an exception on the way
 * leaves it as it was. insertplan works out the place of a new species or composition row.
 */
#include "forest/ui/cardedit.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/projdbfile.h"

#include <exception>
#include <memory>
#include <variant>

namespace
{

using tvalue = std::variant<std::string, int64_t, double>;

// The sub-compartment row's fields that a new row starts at 0.
constexpr const char *zerofields[] = {
    "AREA",     "XA",     "LAREA",    "PCPAREA1", "PCPAREA2",   "NTL",     "TU",       "ZEML",
    "VT",       "VG",     "VP",       "KLAS",     "PRED1",      "PRED2",   "PRED3",    "PRED4",
    "PRED5",    "PRED6",  "PRED7",    "PRED8",    "PRED9",      "PRED10",  "OBLAST",   "PODPOAS",
    "WISO",     "IZL",    "RELEF",    "NAKLON",   "MESTORASTE", "STROEJ",  "STATUS",   "POCHVA",
    "MEHS",     "KAMEN",  "PLATNOST", "DEPTH",    "WLAJNOST",   "EROZIA",  "OSNSKALA", "NELESO",
    "BOGAT",    "PASHA",  "SECHGOD",  "SECH1",    "SECH2",      "SECH3",   "SECH4",    "SECH5",
    "SECH6",    "SECH7",  "SECH8",    "SECH9",    "SECH10",     "SECSECT", "DV1",      "U1",
    "PR1",      "W1",     "P1",       "H1",       "B1",         "D1",      "LR",       "DV2",
    "U2",       "PR2",    "W2",       "P2",       "H2",         "B2",      "STALK",    "EROSION1",
    "EROSION2", "NASOKA", "PCP1",     "PCP2",     "MERGE",      "PURPOS",  "VS",
};

// One change over several tables: its statements change them together or
// not at all.
class tchange
{
  public:
    explicit tchange(tprojectsql &sql) : sql_(sql) {}

    // Marks are bound by position from 1, so values must hold one entry per mark, in the order of
    // the marks in the statement.
    int64_t run(const std::string &statement, const std::vector<tvalue> &values)
    {
        db::Query q(sql_.database(), statement);
        int position = 1;
        for (const tvalue &v : values) {
            // The visit picks the bind overload for the type the variant holds, so text keys and
            // numeric fields can share one vector.
            std::visit([&](const auto &value) { q.bind(position, value); }, v);
            ++position;
        }
        return q.exec();
    }

  private:
    tprojectsql &sql_;
};

// The commit is reached only when body returns; an exception from one of its statements leaves
// before it, and the change is undone as a whole.
template <class F> void transact(tprojectsql &sql, F &&body)
{
    db::Transaction transaction(sql.database());
    tchange change(sql);
    body(change);
    transaction.commit();
}

// Any answer other than Yes, including closing the box, counts as a refusal.
bool yes(const std::string &question)
{
    return showmsgdlg(question, mtConfirmation, mbYesNo, 0) == mrYes;
}

std::string shown(std::string_view text)
{
    return trimblanks(text);
}

} // namespace

// Only computes the plan; shiftrows and the insert carry it out. With imfirst the new row takes 1
// and the whole list moves up, whatever the current row is.
tinsertplan insertplan(int32_t method, const std::vector<int32_t> &numbers, int32_t current)
{
    tinsertplan plan;
    if (method == imfirst) {
        plan.number = 1;
        plan.shift = tinsertplan::all;
        return plan;
    }
    // In an empty list the other methods come to the same: the defaults give number 1 and no
    // shift.
    if (numbers.empty())
        return plan;
    // An index outside the list, such as -1 for no current row, falls back to the first row.
    const int32_t here = numbers[size_t(current >= 0 && current < int32_t(numbers.size()) ? current : 0)];
    switch (method) {
    case imbefore:
        // For numbers 1, 2, 3 and current 1, here is 2: the new row takes 2, and the rows above 1
        // move, so 2 and 3 become 3 and 4.
        plan = {here, tinsertplan::above, here - 1};
        break;
    case imafter:
        // For the same list the new row takes 3 and only the old 3 moves, to 4.
        plan = {here + 1, tinsertplan::above, here};
        break;
    default:
        // The list is ordered by NUMBER, so its last entry is the highest and no row has to move.
        plan.number = numbers.back() + 1;
        break;
    }
    return plan;
}

tprojectplace cardplace(const T_DMData &data)
{
    std::string folder = data.tablefolder("tpo");
    // Both separators are accepted as an ending. An empty folder stays empty, since adding a slash
    // would turn it into the root directory.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return {folder, data.code()};
}

int32_t naturaflag(bool ticked, std::string_view zonecode)
{
    // Either sign is enough: an unticked box with zone code "3" still gives 1, while an unticked
    // box with code "0" gives 0.
    return ticked || safestrtoint(trimspaces(zonecode), 0) > 0 ? 1 : 0;
}

// sql_ is built from the member place_, which works because place_ is declared before it in the
// class.
tcardedit::tcardedit(const tprojectplace &place, tafile *map, bool writable)
    : place_(place), sql_(place_), map_(map), writable_(writable)
{
}

bool tcardedit::podgate()
{
    return editpermitted();
}

bool tcardedit::otdelexists(std::string_view otdel)
{
    // The key is normalised here as it is in the inserts, so callers may pass the text as typed.
    db::Query q(sql_.database(), "SELECT 1 FROM " + sql_.table("o") + " WHERE OTDEL = ? LIMIT 1");
    q.bind(1, normotdel(otdel));
    return q.step();
}

bool tcardedit::podexists(std::string_view otdel, std::string_view pod)
{
    db::Query q(sql_.database(),
                "SELECT 1 FROM " + sql_.table("po") + " WHERE OTDEL = ? AND POD = ? LIMIT 1");
    q.bind(1, normotdel(otdel));
    q.bind(2, normpod(pod));
    return q.step();
}

// Both existence checks run before the transaction, and the result is filled in after it, so the
// flags report rows that were really committed.
tcardedit::tadded tcardedit::newpod(std::string_view otdel, std::string_view pod)
{
    tadded added;
    if (!podgate() || trimblanks(otdel).empty() || trimblanks(pod).empty())
        return added;
    const bool otdelmissing = !otdelexists(otdel);
    const bool podmissing = !podexists(otdel, pod);
    // With both rows present there is nothing to add, and no transaction is opened.
    if (!otdelmissing && !podmissing)
        return added;
    transact(sql_, [&](tchange &c) {
        if (otdelmissing)
            c.run("INSERT INTO " + sql_.table("o") + " (OTDEL) VALUES (?)", {normotdel(otdel)});
        if (podmissing) {
            // Column names and marks grow together. The zero codes are written as literals, so the
            // two keys remain the only bound values.
            std::string columns = "OTDEL, POD", marks = "?, ?";
            for (const char *f : zerofields) {
                columns += std::string(", ") + f;
                marks += ", 0";
            }
            c.run("INSERT INTO " + sql_.table("po") + " (" + columns + ") VALUES (" + marks + ")",
                  {normotdel(otdel), normpod(pod)});
        }
    });
    added.otdel = otdelmissing;
    added.pod = podmissing;
    return added;
}

// Both questions are put before anything changes. A No to the first stops the command; a No to the
// second still deletes the table rows and only spares the map.
bool tcardedit::deletepod(std::string_view otdel, std::string_view pod)
{
    if (!podgate())
        return false;
    const std::string o = shown(otdel), p = shown(pod);
    if (!yes(std::string("Наистина ли желаете да изтриете информацията за отдел "_w) + o +
             std::string(" подотдел "_w) + p + "?"))
        return false;
    const bool frommap =
        yes(std::string("Желаете ли информацията за отдел "_w) + o + std::string(" подотдел "_w) + p +
            std::string(" да бъде изтрита и от графиката?"_w));
    transact(sql_, [&](tchange &c) {
        // The compartment's own row in "o" stays, even when this was its last sub-compartment.
        for (const char *suffix : {"po", "co", "dv"})
            c.run("DELETE FROM " + sql_.table(suffix) + " WHERE OTDEL = ? AND POD = ?",
                  {normotdel(otdel), normpod(pod)});
    });
    // The map follows only a change the tables took.
    if (frommap && map_)
        map_->deletepodotdel(wintomik(o), wintomik(p));
    return true;
}

// The result tells the caller whether there is something to reload: unchanged covers a closed
// gate, an empty new number and a number that normalises to the old one.
tcardedit::trenumbered tcardedit::renamepod(std::string_view otdel, std::string_view pod,
                                            std::string_view newotdel, std::string_view newpod)
{
    if (!podgate() || trimblanks(newotdel).empty() || trimblanks(newpod).empty())
        return unchanged;
    if (normotdel(otdel) == normotdel(newotdel) && normpod(pod) == normpod(newpod))
        return unchanged;
    // The target must be free, otherwise the rows of two sub-compartments would end up under one
    // key and could not be told apart again.
    if (podexists(newotdel, newpod)) {
        showmsg(std::string("Вече съществъва такъв подотдел в базата данни."_w));
        return exists;
    }
    const std::string o = shown(otdel), p = shown(pod);
    // The answer decides only about the map; the tables are renumbered either way.
    const bool onmap = yes(std::string("Желаете да преномерирате отдел "_w) + o +
                           std::string(" подотдел "_w) + p + std::string(" и в графиката?"_w));
    const bool otdelmissing = !otdelexists(newotdel);
    transact(sql_, [&](tchange &c) {
        // A missing target compartment is created in the same transaction, so a failed renumbering
        // does not leave an empty compartment behind. The old compartment's row is kept.
        if (otdelmissing)
            c.run("INSERT INTO " + sql_.table("o") + " (OTDEL) VALUES (?)", {normotdel(newotdel)});
        for (const char *suffix : {"po", "co", "dv"})
            c.run("UPDATE " + sql_.table(suffix) + " SET OTDEL = ?, POD = ? WHERE OTDEL = ? AND POD = ?",
                  {normotdel(newotdel), normpod(newpod), normotdel(otdel), normpod(pod)});
    });
    if (onmap && map_) {
        const std::string mo = wintomik(o), mp = wintomik(p);
        // When the compartments match after normalising, mo is passed on below, so a mere
        // difference in spelling is not taken for a move.
        const std::string no = wintomik(shown(newotdel)), np = wintomik(shown(newpod));
        // Into another compartment the contours change owner as well as name.
        map_->movepodotdel(mo, mp, normotdel(otdel) == normotdel(newotdel) ? mo : no, np);
    }
    return renumbered;
}

// Unlike the bare row that newpod or renamepod adds for a missing compartment, this one starts
// with its numeric fields at 0.
bool tcardedit::newotdel(std::string_view otdel)
{
    if (!otdelgate() || trimblanks(otdel).empty())
        return false;
    if (otdelexists(otdel)) {
        showmsg(std::string("В базата данни вече съществува отдел с такъв номер."_w));
        return false;
    }
    transact(sql_, [&](tchange &c) {
        c.run("INSERT INTO " + sql_.table("o") +
                  " (OTDEL, AREA, XA, SL, NTL, TU, VT, VO, PO) VALUES (?, 0, 0, 0, 0, 0, 0, 0, 0)",
              {normotdel(otdel)});
    });
    return true;
}

// Removes the compartment together with the rows of its sub-compartments, in one change. As in
// deletepod, the second answer concerns the map alone.
bool tcardedit::deleteotdel(std::string_view otdel)
{
    if (!otdelgate())
        return false;
    const std::string o = shown(otdel);
    if (!yes(std::string("Наистина ли желаете да изтриете информацията за отдел "_w) + o + " ?"))
        return false;
    const bool frommap = yes(std::string("Желаете ли информацията за отдел "_w) + o +
                             std::string(" да бъде изтрита и от графиката?"_w));
    transact(sql_, [&](tchange &c) {
        for (const char *suffix : {"po", "co", "dv", "o"})
            c.run("DELETE FROM " + sql_.table(suffix) + " WHERE OTDEL = ?", {normotdel(otdel)});
    });
    // The redraw is needed only if dropotdel reports a change and the map has an owner to draw it.
    if (frommap && map_ && map_->dropotdel(wintomik(o)) && map_->owner)
        map_->owner->redraw();
    return true;
}

// All four tables carry OTDEL and must change together, or the sub-compartment rows would lose
// their compartment.
tcardedit::trenumbered tcardedit::renameotdel(std::string_view otdel, std::string_view newotdel)
{
    if (!otdelgate() || trimblanks(newotdel).empty() || normotdel(otdel) == normotdel(newotdel))
        return unchanged;
    // Renaming onto an existing number would merge two compartments, so it is refused before any
    // question is asked.
    if (otdelexists(newotdel)) {
        showmsg(std::string("В базата данни вече съществува отдел с такъв номер."_w));
        return exists;
    }
    const std::string o = shown(otdel);
    const bool onmap =
        yes(std::string("Желаете да преномерирате отдел "_w) + o + std::string(" и в графиката?"_w));
    transact(sql_, [&](tchange &c) {
        for (const char *suffix : {"o", "po", "co", "dv"})
            c.run("UPDATE " + sql_.table(suffix) + " SET OTDEL = ? WHERE OTDEL = ?",
                  {normotdel(newotdel), normotdel(otdel)});
    });
    if (onmap && map_)
        map_->renameotdel(wintomik(o), wintomik(shown(newotdel)));
    return renumbered;
}

namespace
{

// The renumbering of the plan over the sub-compartment's rows of the table.
void shiftrows(tchange &c, const tprojectsql &sql, const char *suffix, const std::string &otdel,
               const std::string &pod, const tinsertplan &plan)
{
    // The shift none passes both branches below and leaves the rows alone.
    const std::string update =
        "UPDATE " + sql.table(suffix) + " SET NUMBER = NUMBER + 1 WHERE OTDEL = ? AND POD = ?";
    if (plan.shift == tinsertplan::all)
        c.run(update, {otdel, pod});
    else if (plan.shift == tinsertplan::above)
        c.run(update + " AND NUMBER > ?", {otdel, pod, int64_t(plan.from)});
}

// The species fields the dialog gives, H and D with the decimals of the table.
const char *const dvcolumns = "NUMBER = ?, DV = ?, ET = ?, U = ?, PR = ?, W = ?, P = ?, H = ?, D = ?, B = ?, "
                              "HOARD = ?, HOARDM = ?, HOARDH = ?, HOARDK = ?, USAGE = ?, USAGEK = ?, "
                              "DAMRANGE = ?, DAMAGE = ?";

// The order must follow dvcolumns mark for mark, because binding goes by position; a field added
// to one has to be added at the same place in the other. number is passed separately, as an insert
// takes it from the plan and an update from the record.
std::vector<tvalue> dvvalues(const trecdv &r, int32_t number)
{
    return {int64_t(number),   int64_t(r.DV),     int64_t(r.ET),    int64_t(r.U),
            int64_t(r.PR),     int64_t(r.W),      int64_t(r.P),     r.H,
            int64_t(r.D),      int64_t(r.B),      int64_t(r.HOARD), int64_t(r.HOARDM),
            int64_t(r.HOARDH), int64_t(r.HOARDK), r.USAGE,          int64_t(r.USAGEK),
            r.DAMRANGE,        int64_t(r.DAMAGE)};
}

const char *const cocolumns = "NUMBER = ?, DV = ?, U = ?, B = ?, AR = ?, SHEMAL = ?";

// Tied to the order of cocolumns in the same way.
std::vector<tvalue> covalues(const trecco &r, int32_t number)
{
    return {int64_t(number), int64_t(r.DV), int64_t(r.U), int64_t(r.B), r.AR, r.SHEMAL};
}

// "A = ?, B = ?" as a column list and marks for an insert.
std::string insertof(const tprojectsql &sql, const char *suffix, std::string assignments)
{
    // Reusing the update's list keeps insert and update on the same fields. "NUMBER = ?, DV = ?"
    // becomes the columns "OTDEL, POD, NUMBER, DV" with four marks. The split is at commas, so an
    // assignment must not contain one itself.
    std::string columns = "OTDEL, POD", marks = "?, ?";
    size_t start = 0;
    while (start < assignments.size()) {
        size_t end = assignments.find(',', start);
        if (end == std::string::npos)
            end = assignments.size();
        const std::string part = assignments.substr(start, end - start);
        columns += ", " + trimspaces(part.substr(0, part.find('=')));
        marks += ", ?";
        start = end + 1;
    }
    return "INSERT INTO " + sql.table(suffix) + " (" + columns + ") VALUES (" + marks + ")";
}

} // namespace

// The row gets plan.number; the NUMBER in rec is not used. With a closed gate nothing happens and
// the caller is not told.
void tcardedit::insertdv(const trecdv &rec, const tinsertplan &plan)
{
    if (!podgate())
        return;
    const std::string o = normotdel(rec.OTDEL), p = normpod(rec.POD);
    transact(sql_, [&](tchange &c) {
        // The shift has to come first. Inserting 3 and then moving the rows above 2 would push the
        // new row on to 4.
        shiftrows(c, sql_, "dv", o, p, plan);
        // The two keys lead the values because insertof puts OTDEL and POD before the listed
        // columns.
        std::vector<tvalue> values = {o, p};
        for (tvalue &v : dvvalues(rec, plan.number))
            values.push_back(std::move(v));
        c.run(insertof(sql_, "dv", dvcolumns), values);
    });
}

// Works as insertdv does, over the "co" table and its shorter field list.
void tcardedit::insertco(const trecco &rec, const tinsertplan &plan)
{
    if (!podgate())
        return;
    const std::string o = normotdel(rec.OTDEL), p = normpod(rec.POD);
    transact(sql_, [&](tchange &c) {
        shiftrows(c, sql_, "co", o, p, plan);
        std::vector<tvalue> values = {o, p};
        for (tvalue &v : covalues(rec, plan.number))
            values.push_back(std::move(v));
        c.run(insertof(sql_, "co", cocolumns), values);
    });
}

// Storing goes by the writable flag, not by podgate as inserting and deleting do. The row is found
// by oldnumber, since rec.NUMBER may already hold a new number.
bool tcardedit::updatedv(const trecdv &rec, int32_t oldnumber)
{
    if (!writable_)
        return false;
    std::vector<tvalue> values = dvvalues(rec, rec.NUMBER);
    // The key values follow the field values, as the WHERE marks follow those of SET.
    values.insert(values.end(), {normotdel(rec.OTDEL), normpod(rec.POD), int64_t(oldnumber)});
    transact(sql_, [&](tchange &c) {
        c.run("UPDATE " + sql_.table("dv") + " SET " + dvcolumns +
                  " WHERE OTDEL = ? AND POD = ? AND NUMBER = ?",
              values);
    });
    return true;
}

// The same rule as in updatedv: rec.NUMBER is what gets written, oldnumber is what is searched
// for.
bool tcardedit::updateco(const trecco &rec, int32_t oldnumber)
{
    if (!writable_)
        return false;
    std::vector<tvalue> values = covalues(rec, rec.NUMBER);
    values.insert(values.end(), {normotdel(rec.OTDEL), normpod(rec.POD), int64_t(oldnumber)});
    transact(sql_, [&](tchange &c) {
        c.run("UPDATE " + sql_.table("co") + " SET " + cocolumns +
                  " WHERE OTDEL = ? AND POD = ? AND NUMBER = ?",
              values);
    });
    return true;
}

namespace
{

// Shared by deletedv and deleteco. what comes as UTF-8 and is converted, because the rest of the
// question is in the Windows code page.
bool deleterow(tcardedit &edit, const char *suffix, const char *what, std::string_view otdel,
               std::string_view pod, int32_t number)
{
    if (!tcardedit::podgate())
        return false;
    if (!yes(std::string("Сигурни ли сте че искате да изтриете записа за "_w) + cp1251::fromutf8(what) +
             std::string(" за отдел "_w) + shown(otdel) + std::string(" подотдел "_w) + shown(pod) + "?"))
        return false;
    transact(edit.sql(), [&](tchange &c) {
        // The remaining rows keep their numbers: deleting 2 from 1, 2, 3 leaves 1, 3, and a row
        // added last then gets 4.
        c.run("DELETE FROM " + edit.sql().table(suffix) + " WHERE OTDEL = ? AND POD = ? AND NUMBER = ?",
              {normotdel(otdel), normpod(pod), int64_t(number)});
    });
    return true;
}

} // namespace

bool tcardedit::deletedv(std::string_view otdel, std::string_view pod, int32_t number)
{
    return deleterow(*this, "dv", "дървесен вид", otdel, pod, number);
}

bool tcardedit::deleteco(std::string_view otdel, std::string_view pod, int32_t number)
{
    return deleterow(*this, "co", "бъдещ състав", otdel, pod, number);
}

// The suffix is in the Windows code page, so the caption passed in must be too.
std::string cardcaption(std::string caption, bool writable)
{
    if (!writable)
        caption += std::string("  (само за преглед)"_w);
    return caption;
}
