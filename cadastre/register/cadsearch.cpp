/*
 * Turns the typed search criteria into one select statement with named parameters, and runs such a
 * statement over a folder of tables. Building touches no database, so the statement can be made in
 * one place and run in another. The two halves share an unwritten contract: the reader takes
 * columns by position, twelve for a plain search and three more for a former-plan search, which it
 * recognises by the column count. A change to the selected columns must therefore be made in both.
 */
#include "cadastre/register/cadsearch.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/listsel.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/services/cadids.h"
#include "platform/db/sql.h"

#include <cmath>

// Blanks alone don't count as given. The answer decides whether propertysearch joins the IM table
// at all.
bool tpropertycriteria::formerplan() const
{
    return !trimblanks(oldnumber).empty() || !trimblanks(oldparcel).empty() ||
           !trimblanks(oldquarter).empty();
}

namespace
{

// The statement under construction: conditions with their values, each
// value a named parameter; "?" in a condition stands for its name.
struct tbuilder {
    tsearchstatement s;
    // Each condition is appended with a leading " and ", so this text can only follow a condition
    // already in the statement.
    std::string where;

    void add(const std::string &condition) { where += " and " + condition; }
    void param(std::string condition, tsearchstatement::tparam p)
    {
        // The name comes from the count before the value is stored, so the first parameter is :p1.
        p.name = ":p" + std::to_string(s.params.size() + 1);
        // Every "?" gets the same name, so a value used twice is bound once: as second parameter,
        // "substr(NTP, 1, length(?)) = ?" becomes "substr(NTP, 1, length(:p2)) = :p2". The search
        // resumes behind the inserted name.
        for (size_t at = condition.find('?'); at != std::string::npos;
             at = condition.find('?', at + p.name.size()))
            condition.replace(at, 1, p.name);
        add(condition);
        s.params.push_back(std::move(p));
    }
    void text(const std::string &condition, std::string value)
    {
        // The name is left empty here because param assigns it.
        param(condition, {{}, false, 0, std::move(value)});
    }
    void number(const std::string &condition, int64_t value) { param(condition, {{}, true, value, {}}); }
    // A code typed into a digits-only edit; a text that is no number is
    // compared as text, so it matches nothing rather than everything.
    void code(const std::string &condition, const std::string &value)
    {
        const std::string t = trimblanks(value);
        if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos && t.size() < 10)
            number(condition, valint64(t));
        else
            text(condition, t);
    }
};

// Zero means no bound to propertysearch, which adds a condition only for a positive number. The
// unit part of the identifier is not used.
int64_t identifier(const std::string &text)
{
    if (trimblanks(text).empty())
        return 0;
    int32_t unit = 0;
    return cadidtonomke(trimblanks(text), unit).value_or(0);
}

} // namespace

tsearchstatement propertysearch(const std::string &ekatte, const tpropertycriteria &c)
{
    tbuilder b;
    const bool former = c.formerplan();
    // The join gives both tables a NOMKE, so each KE column needs its alias there; the plain
    // search has no alias and needs an empty prefix.
    const std::string k = former ? "K." : "";
    const auto given = [](const std::string &v) { return !trimblanks(v).empty(); };

    // The beginnings of codes and numbers are compared as such: a typed "%"
    // or "_" is a character like any other.
    if (given(c.ntp))
        b.text("substr(" + k + "NTP, 1, length(?)) = ?", trimblanks(c.ntp));
    // KAT is a numeric column, so the Roman numeral is converted before it is compared.
    if (given(c.category))
        b.number(k + "KAT = ?", romantoint(trimblanks(c.category)));
    if (given(c.ntpnew))
        b.text("substr(" + k + "NTPNEW, 1, length(?)) = ?", trimblanks(c.ntpnew));
    if (given(c.vt))
        b.text(k + "VT = ?", trimblanks(c.vt));
    if (given(c.vtnew))
        b.text(k + "VTNEW = ?", trimblanks(c.vtnew));
    // The comparison is for equality, so the value is first padded on the left to the width of the
    // column: two for VS, and five for NOMUL below.
    if (given(c.vs))
        b.text(k + "VS = ?", padleft(trimblanks(c.vs), 2));
    if (given(c.wast))
        b.code(k + "WAST = ?", c.wast);
    if (given(c.mes))
        b.code(k + "MES = ?", c.mes);
    if (given(c.street))
        b.text(k + "NOMUL = ?", padleft(trimblanks(c.street), 5));
    if (given(c.number))
        b.text("substr(" + k + "NOM, 1, length(?)) = ?", trimblanks(c.number));

    // Either end may stay open. Equal ends become a single equality, and a start above the end
    // finds nothing.
    const int64_t from = identifier(c.fromnumber), to = identifier(c.tonumber);
    if (from > 0 && from == to) {
        b.number(k + "NOMKE = ?", from);
    } else {
        if (from > 0)
            b.number(k + "NOMKE >= ?", from);
        if (to > 0)
            b.number(k + "NOMKE <= ?", to);
    }

    using tdatatype = tpropertycriteria::tdatatype;
    // An empty DATATYPE may also arrive as null, which equals nothing in SQL; coalesce lets both
    // count as normal. With none chosen, no condition is added.
    if (c.datatype == tdatatype::normal)
        b.add("coalesce(" + k + "DATATYPE, '') = ''");
    else if (c.datatype == tdatatype::project)
        b.add(k + "DATATYPE = '1'");
    else if (c.datatype == tdatatype::historic)
        b.add(k + "DATATYPE = '5'");

    if (former) {
        if (given(c.oldnumber))
            b.text("instr(I.OLDNOMKE, ?) > 0", trimblanks(c.oldnumber));
        if (given(c.oldparcel))
            b.text("I.PARCEL = ?", trimblanks(c.oldparcel));
        if (given(c.oldquarter))
            b.text("I.KW = ?", trimblanks(c.oldquarter));
    }

    // A table name can't be a bound parameter, and this one starts with a digit and contains a
    // dot, so it goes into the text as a quoted identifier.
    const std::string ke = db::quoteidentifier(ekatte + "ke.dbf");
    // runpropertysearch reads these by position, so the order is fixed.
    const std::string columns = "NOMKE, PLOST, NTP, NTPNEW, VT, VTNEW, MES, VS, WAST, DATATYPE, NOMUL, NOM";
    if (former) {
        std::string kcolumns;
        // Cuts one name at a time off the list until nothing is left, giving "K.NOMKE, K.PLOST"
        // and so on in the same order.
        for (std::string rest = columns; !rest.empty();) {
            std::string column;
            cutcommafield(rest, column);
            kcolumns += (kcolumns.empty() ? "K." : ", K.") + trimblanks(column);
        }
        // The IMTYPE condition limits the search to properties and gives the appended " and"
        // conditions something to follow. The inner join leaves out properties without an IM row.
        b.s.sql = "select " + kcolumns + ", I.OLDNOMKE, I.PARCEL, I.KW from " + ke + " K join " +
                  db::quoteidentifier(ekatte + "im.dbf") + " I on K.NOMKE = I.NOMKE where K.IMTYPE = 2" +
                  b.where + " order by K.NOMKE";
    } else {
        b.s.sql = "select " + columns + " from " + ke + " where IMTYPE = 2" + b.where + " order by NOMKE";
    }
    return b.s;
}

std::vector<tfoundproperty> runpropertysearch(const std::string &folder, const tsearchstatement &statement)
{
    // An empty folder means the current directory. The connection is local to the call, so it
    // shares none with other threads.
    db::Database database(nativepath(folder.empty() ? std::string(".") : folder));
    db::Query q(database, statement.sql);
    for (const auto &p : statement.params) {
        if (p.integer)
            q.bind(p.name, p.number);
        else
            q.bind(p.name, std::string_view(p.text));
    }
    std::vector<tfoundproperty> rows;
    // More than the twelve common columns means the three IM columns follow.
    const bool former = q.columncount() > 12;
    while (q.step()) {
        tfoundproperty r;
        const auto text = [&q](int column) {
            return q.isnull(column) ? std::string() : rtrim(q.asstring(column));
        };
        // NOMKE is numeric in the file and is read as floating point; ten digits fit a double
        // exactly, and rounding gives back the whole number.
        r.nomke = q.isnull(0) ? 0 : int64_t(std::llround(q.asfloat(0)));
        r.plost = q.isnull(1) ? 0 : q.asfloat(1);
        r.ntp = text(2);
        r.ntpnew = text(3);
        r.vt = text(4);
        r.vtnew = text(5);
        r.mes = text(6);
        r.vs = text(7);
        r.wast = text(8);
        r.datatype = text(9);
        r.nomul = text(10);
        r.nom = text(11);
        if (former) {
            r.oldnomke = text(12);
            r.parcel = text(13);
            r.kw = text(14);
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// Expects the value without padding, as runpropertysearch delivers it; a lone blank would count as
// unknown and give an empty name.
std::string datatypename(const std::string &datatype)
{
    if (datatype.empty())
        return std::string("Нормални"_w);
    if (datatype == "1")
        return std::string("Проектни"_w);
    if (datatype == "5")
        return std::string("Исторически"_w);
    return {};
}
