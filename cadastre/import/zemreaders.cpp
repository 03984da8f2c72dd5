// The ZEM variant's register table readers. A ZEM row names its property by
// three numbers; its contours carry plain integers until the properties table
// gives them their keys.
#include "cadastre/import/zemreaders.h"

#include "cadastre/import/cadreaders.h"

#include "cadastre/files/afilec.h"
#include "cadastre/import/cadtable.h"
#include "cadastre/import/tincadfile.h"
#include "cadastre/register/codemaps.h"
#include "cadastre/register/zemltables.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/services/cadids.h"
#include "platform/db/sql.h"
#include "project/tables/regcodes.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>

namespace cadimport
{

// A negative number becomes 0 and 12345 becomes 9999, so a row with a bad number still gets a key
// of the normal shape and is not refused. Every reader here builds its keys through this function,
// so a change of the limits changes which rows meet in one record.
std::string zemkeytext(int64_t region, int64_t property, int64_t building)
{
    // Out-of-range parts would make another object's key: they are cut to
    // what their places hold.
    return makenomketext(std::clamp<int64_t>(region, 0, 9999), std::clamp<int64_t>(property, 0, 9999),
                         std::clamp<int64_t>(building, 0, 99));
}

// The ranges do not overlap, so the order of the tests does not matter. For example "1250" gives
// 4, "1800" gives 11, "3522" gives 13, and "1600", which lies in no range, gives 2.
int32_t buildingtypeofkat(std::string_view kat)
{
    // Text order agrees with number order only for codes of equal length: "900" sorts after
    // "1200". Other lengths are therefore turned away before the first comparison.
    if (kat.size() != 4)
        return 2;
    // The upper end is left out, so neighbouring ranges can share a bound: "1300" is not in the
    // range up to "1300" but in the one that starts there.
    const auto in = [&](std::string_view from, std::string_view to) { return kat >= from && kat < to; };
    if (kat < "1200")
        return 3;
    if (in("1200", "1300"))
        return 4;
    if (in("1300", "1500"))
        return 5;
    if (in("2000", "3000"))
        return 6;
    if (in("4000", "5000"))
        return 7;
    if (in("1700", "2000"))
        return 11;
    if (in("7000", "8000"))
        return 10;
    // "3512" is the last code here. "3513" falls through to the test that gives 8.
    if (in("3500", "3513"))
        return 11;
    if (kat == "3521" || kat == "3522" || kat == "3523" || kat == "6311")
        return 13;
    if (kat == "3513" || kat == "3514")
        return 8;
    return 2;
}

namespace
{

// These one-letter helpers build the field lists below at compile time. The order within a list
// matters: the row() methods ask for fields by position, counted from 1, so a field put in the
// middle shifts the numbers after it.
constexpr tmyfield N(std::string_view name, int32_t width, int32_t decimals = 0)
{
    return {name, 'N', width, decimals};
}
constexpr tmyfield C(std::string_view name, int32_t width)
{
    return {name, 'C', width, 0};
}
constexpr tmyfield S(std::string_view name, int32_t width)
{
    return {name, 'S', width, 0};
}
constexpr tmyfield L(std::string_view name, int32_t width)
{
    return {name, 'L', width, 0};
}
constexpr tmyfield B(std::string_view name)
{
    return {name, 'B', 1, 0};
}
constexpr tmyfield D(std::string_view name)
{
    return {name, 'D', 10, 0};
}

// What every ZEM table reader shares: the district's tables, the key of the
// three numbers, and a row whose failure is one log line.
class tzemtable : public tcadtable
{
  public:
    tzemtable(std::string_view name, std::span<const tmyfield> expected, TinCadfile &reader)
        : tcadtable(name, expected, int32_t(expected.size()), reader)
    {
    }

    // Runs row() for the current line and turns an exception into a log line with the table, the
    // message and the line number, so one bad row does not end the import. Nothing is taken back
    // here: records that row() had already put before it threw are not undone.
    void readrow() final
    {
        try {
            row();
        } catch (const std::exception &e) {
            reader_.log(std::string("Tаблица "_w) + name() + std::string(" - грешка: "_w) + e.what() +
                        std::string(" на ред "_w) + std::to_string(reader_.linenumber()));
        }
    }

  protected:
    // Reads the current row's fields by position and stores them. It may throw, since readrow()
    // catches exceptions derived from std::exception.
    virtual void row() = 0;

    // Dereferences the current district without a test, which holds only because of the rule
    // stated below for the dispatch. tables() can still be null, and the row() methods that store
    // anything return early then.
    cadfiles::tzeml &zeml() { return *target_->currentzeml(); }
    // The dispatch makes no reader without a district; a district whose
    // code names no file has no tables.
    cadreg::tzemltables *tables() { return target_->currentzeml()->tables(); }

    // The key of the three numbers from the field at position first on.
    int64_t keyat(int32_t first) const { return nomkeoftext(keytextat(first)); }
    // Reads three neighbouring fields in the order region, property, building. The start is 1 in
    // most tables, 2 in IMOTI because IDENT comes first, and 4 for the second property of a
    // HISTORY row.
    std::string keytextat(int32_t first) const
    {
        return zemkeytext(int64(first), int64(first + 1), int64(first + 2));
    }
    // Trimmed text.
    std::string trimmed(int32_t field) const { return trimblanks(text(field)); }
    // A code written in a character field, without its quotes.
    int32_t code(int32_t field) const
    {
        // Clamped before it is narrowed, so a long run of digits stops at the 32-bit limit and
        // does not wrap round to an unrelated code.
        return int32_t(std::clamp<int64_t>(readinteger(trimmed(field)), INT32_MIN, INT32_MAX));
    }
    // The first character, a blank for "9".
    char datatypeat(int32_t field) const
    {
        const char c = firstchar(field);
        return c == '9' ? ' ' : c;
    }

    // The contour of the key in the properties layer; null, with the log
    // line, when there is none.
    tcontour *propertycontour(const std::string &key)
    {
        // The layer is ordered by identifier text.
        const tcadcontourlist &list = zeml().layer(cadfiles::lkke).contours();
        // Searches for the first contour whose name is not less than the key. With names A, C, C,
        // D and key C the bounds go from 0..4 to 0..2, 0..1 and 1..1, so the scan below starts at
        // the first C and not at just one of them.
        int32_t low = 0, high = list.count();
        while (low < high) {
            const int32_t mid = low + (high - low) / 2;
            if (list.at<tcontour>(mid)->name < key)
                low = mid + 1;
            else
                high = mid;
        }
        // Several contours can carry the same key, because an IMOTI row names all contours of its
        // identifier. The first one with unit 0 is taken; if the run has none, the key counts as
        // not found.
        for (int32_t i = low; i < list.count() && list.at<tcontour>(i)->name == key; ++i)
            if (list.at<tcontour>(i)->unit == 0)
                return list.at<tcontour>(i);
        reader_.log(name() + " " + std::string("Кадастралния номер не е намерен "_w) + key);
        return nullptr;
    }
    // The contour of the key, or one that stands in for it in the
    // properties layer while the row is written.
    tcontour *propertyorstandin(const std::string &key, std::optional<tstandin> &standin)
    {
        return orstandin(*target_, propertycontour(key), standin, cadfiles::lkke, key);
    }
};

// ---- properties

constexpr tmyfield imotifields[] = {N("IDENT", 8),   N("IDENTM", 4),  N("IDENTI", 4),    N("IDENTN", 2),
                                    S("VIDT", 1),    S("NTP", 4),     S("VIDS", 2),      L("NULIC", 5),
                                    C("ADDRNUM", 4), C("NOMER1", 10), N("DOCAREA", 8, 3)};

// Ties the two ways of naming a property together. Each row stores the property under its
// three-number key, then finds the contours read earlier under the plain integer IDENT and gives
// them that key as their name, which is what the later lookups by key search for.
class timotitable : public tzemtable
{
  public:
    explicit timotitable(TinCadfile &reader) : tzemtable("IMOTI", imotifields, reader) {}

  protected:
    void row() override
    {
        cadreg::tzemltables *t = tables();
        if (!t)
            return;
        const std::string key = keytextat(2);
        cadreg::timot rec;
        // The record is read, changed and put back because ZEMIMOTI, NISKINIVA and SGRADI rows
        // write other fields of the same record. Putting a fresh one would wipe what they stored.
        t->ke.getimot(key, rec);
        cadreg::timotrec &k = rec.ke;
        const int32_t vidt = integer(5);
        k.vt = vidt;
        k.reg = vidt == 3;
        // The code is needed in two forms: as text for the lookup that fills the new code, and as
        // a number for the record. The name that the lookup also returns is not used.
        const std::string ntp = trimmed(6);
        k.ntp = integer(6);
        std::string ntpname;
        ntpinfo(ntp, ntpname, k.ntpnew);
        k.vtnew = vtoldtonew(vidt);
        // A table that holds this code in one character needs the file's value translated first;
        // otherwise the number is stored as it was read.
        k.vs = t->ke.onecharvs() ? cadreg::vidsfromv1(integer(7)) : integer(7);
        k.nomul = padleft(trimmed(8), 5);
        k.nom = text(9);
        // The field has three decimals, and the record holds the value a thousand times larger:
        // 1.234 is stored as 1234. The other area fields in these readers are scaled the same way.
        k.docarea = real(11) * 1000;
        t->ke.putimot(key, rec);

        cadreg::timotdop dop;
        t->im.getimotdop(key, dop);
        dop.oldnomke = trimmed(10);
        t->im.putimotdop(key, dop);

        const int64_t ident = int64(1);
        tcontourentry *entry = reader_.cadastreindex().find(ident);
        // The property's records are already stored at this point, so a row without a contour
        // loses only the naming step and leaves a log line.
        if (!entry || !entry->first) {
            char number[32];
            std::snprintf(number, sizeof number, "%6lld", static_cast<long long>(ident));
            reader_.log(std::string("Tаблица "_w) + name() + std::string("- данни  за липсващ контур "_w) +
                        number);
            return;
        }
        // One identifier can stand for several contours. They are gathered into one list so that
        // the first and the others go through the same renaming.
        std::vector<tcontour *> contours{entry->first};
        contours.insert(contours.end(), entry->others.begin(), entry->others.end());
        for (tcontour *c : contours) {
            // The contour leaves its layer before its name changes and is added again afterwards.
            // The layer is ordered by name and propertycontour() searches it by halves, so a name
            // changed in place would break that order.
            target_->removefromlayer(c);
            c->name = padleft(key, 10);
            target_->addcontour(c->contourkind, c);
        }
    }
};

// ---- land categories

constexpr tmyfield zemimoti100[] = {N("IDENTM", 4), N("IDENTI", 4),   N("IDENTN", 2),   C("KAT", 2),
                                    C("WTYPE", 1),  C("MESTNOST", 4), C("DATATYPE", 3), B("VAVOD"),
                                    D("REGDATE"),   D("ENDDATE"),     N("STOJNOST", 9), N("DANOCENKA", 9),
                                    C("PREMAH", 1), C("PROM", 10),    C("TYPRAZP", 2)};
// The first fifteen positions are the same as in the older list. Two value fields gain decimals
// and ZAKON is added at the end as field 16, so only the reading of field 16 has to ask for the
// version.
constexpr tmyfield zemimoti200[] = {
    N("IDENTM", 4), N("IDENTI", 4),   N("IDENTN", 2),      C("KAT", 2),
    C("WTYPE", 1),  C("MESTNOST", 4), C("DATATYPE", 3),    B("VAVOD"),
    D("REGDATE"),   D("ENDDATE"),     N("STOJNOST", 9, 2), N("DANOCENKA", 9, 2),
    C("PREMAH", 1), C("PROM", 10),    C("TYPRAZP", 2),     C("ZAKON", 1)};

class tzemimotitable : public tzemtable
{
  public:
    // The version is asked of the reader, not taken from the inherited member, because the base
    // class is not yet built when its constructor's arguments are worked out.
    explicit tzemimotitable(TinCadfile &reader)
        : tzemtable("ZEMIMOTI",
                    reader.version() >= 200 ? std::span<const tmyfield>(zemimoti200)
                                            : std::span<const tmyfield>(zemimoti100),
                    reader)
    {
    }

  protected:
    void row() override
    {
        cadreg::tzemltables *t = tables();
        if (!t)
            return;
        const std::string key = keytextat(1);
        cadreg::timot rec;
        t->ke.getimot(key, rec);
        cadreg::timotrec &k = rec.ke;
        k.kat = code(4);
        k.wast = code(5);
        k.mes = code(6);
        // A stored value above 2 is kept and a smaller one gives way to field 16: a stored 1 with
        // 4 in the file becomes 4, while a stored 3 stays 3. The test for 0 comes afterwards, so
        // it also covers a 0 that came from the file.
        if (version_ >= 200 && k.nwg <= 2)
            k.nwg = code(16);
        if (k.nwg == 0)
            k.nwg = 1;
        k.datatype = datatypeat(7);
        k.vavod = boolean(8);
        k.regdate = date(9);
        k.enddate = date(10);
        t->ke.putimot(key, rec);
    }
};

// ---- forest sub-compartments

constexpr tmyfield podotdelifields[] = {C("DL", 2), S("OTDEL", 3), C("PODOTDEL", 4), S("SOBST", 2)};

// Works on sub-compartments that are already in the table: it sets one column of the matching
// records and inserts nothing. The statement is prepared at the first row that needs it and then
// reused, which spares opening the file for each row.
class tpodotdelitable : public tzemtable
{
  public:
    explicit tpodotdelitable(TinCadfile &reader) : tzemtable("PODOTDELI1", podotdelifields, reader) {}

  protected:
    void row() override
    {
        // A failed prepare() leaves the statement null, so the next row tries again. Rows are
        // skipped without a log line as long as the table cannot be modified.
        if (!update_ && !prepare())
            return;
        update_->reset();
        // The parameter numbers follow the SQL text, not the field order: field 4 is the new
        // value, and fields 1, 3 and 2 pick out the records.
        update_->bind(1, std::to_string(integer(4)));
        update_->bind(2, cp1251::uppercase(trimblanks(text(1))));
        update_->bind(3, trimmed(3));
        update_->bind(4, int64(2));
        update_->exec();
    }

  private:
    // The statement of every row, on the table's file itself: the table
    // object lets go of the file first and opens it afresh when next used.
    bool prepare()
    {
        cadreg::tzemltables *t = tables();
        if (!t || !t->le.canmodify())
            return false;
        // A file name cannot be bound as a parameter and has to stand in the SQL text. It is
        // therefore checked here and quoted when the statement is built.
        const std::string file = t->le.name() + ".dbf";
        if (!db::validtablename(file))
            return false;
        t->le.close();
        base_ = std::make_unique<db::Database>(t->le.nativefolder());
        // The whole-number division drops the last three digits of NOMKE, so a record with 12007
        // matches a row whose OTDEL is 12. TRIM lets a PODNOMER padded with blanks match the
        // trimmed field.
        update_ = std::make_unique<db::Query>(*base_, "UPDATE " + db::quoteidentifier(file) +
                                                          " SET VS = ?1 WHERE DL = ?2 AND TRIM(PODNOMER) = ?3"
                                                          " AND CAST(NOMKE AS INTEGER) / 1000 = ?4");
        return true;
    }

    // Declared before the statement on purpose: members are destroyed in reverse order, so the
    // statement goes before the database it was prepared on.
    std::unique_ptr<db::Database> base_;
    std::unique_ptr<db::Query> update_;
};

// ---- ownership rights and contracts

constexpr tmyfield sobst100[] = {N("IDENTM", 4),     N("IDENTI", 4),   N("IDENTN", 2), S("NOBEKT", 3),
                                 C("PERSON", 10),    L("DOCCOD", 10),  S("DOCI1", 3),  N("DOCI2", 6, 2),
                                 N("DOCAREA", 8, 3), C("DATATYPE", 3), C("WNOMER", 6), C("PTYPE", 2),
                                 D("ENDDATE"),       D("REGDATE")};
// Only widths differ from the older list, for PERSON, DOCI1 and DOCI2. The positions are the same,
// so row() needs no test of the version.
constexpr tmyfield sobst300[] = {N("IDENTM", 4),     N("IDENTI", 4),   N("IDENTN", 2), S("NOBEKT", 3),
                                 C("PERSON", 13),    L("DOCCOD", 10),  S("DOCI1", 5),  N("DOCI2", 9, 2),
                                 N("DOCAREA", 8, 3), C("DATATYPE", 3), C("WNOMER", 6), C("PTYPE", 2),
                                 D("ENDDATE"),       D("REGDATE")};

// A right's document code: its number, or none, with the other document
// fields cleared, for 0; the code itself waits in the parcel for the
// documents table.
void setdocument(cadreg::tsobs &right, int64_t doccod)
{
    if (doccod == 0) {
        right.nomdok.clear();
        right.viddok = 0;
        right.datdok = "  .  .    ";
        right.tom.clear();
        right.reg = 0;
        right.delo = 0;
    } else {
        right.nomdok = std::to_string(doccod);
    }
    // A ten-digit field can exceed 32 bits. 5000000000 keeps all its digits in the number text,
    // while the parcel stops at -2147483647.
    right.parcel = int32_t(std::clamp<int64_t>(-doccod, INT32_MIN + 1, INT32_MAX));
}

// Serves two tables with the same fields. The name given by the dispatch is used for the log and
// also decides the flag that tells rights of DOCS1 from those of SOBSTVENOST.
class tsobstable : public tzemtable
{
  public:
    tsobstable(TinCadfile &reader, std::string_view name)
        : tzemtable(name,
                    reader.version() >= 300 ? std::span<const tmyfield>(sobst300)
                                            : std::span<const tmyfield>(sobst100),
                    reader),
          dopdoc_(name == "DOCS1")
    {
    }

  protected:
    void row() override
    {
        cadreg::tzemltables *t = tables();
        if (!t)
            return;
        cadreg::tsobs right("", ' ', keyat(1));
        right.egn = trimmed(5);
        setdocument(right, int64(6));
        right.idp1 = integer(7);
        right.idp2 = real(8);
        right.docarea = real(9) * 1000;
        const std::string ptype = trimmed(12);
        // An empty type is stored as "-1", the same value that contracts get, so the stored field
        // is not left blank.
        right.ptype = ptype.empty() ? "-1" : ptype;
        right.enddate = date(13);
        right.regdate = date(14);
        right.datatype = datatypeat(10);
        right.dopdoc = dopdoc_;
        t->ot.putright(right, merge_);
    }

  private:
    bool dopdoc_;
};

constexpr tmyfield dogovori100[] = {N("IDENTM", 4),  N("IDENTI", 4),  N("IDENTN", 2),  S("NOBEKT", 3),
                                    C("PERSON", 10), L("DOCCOD", 10), N("AREA", 8, 3), D("BEGDATE"),
                                    D("ENDDATE"),    D("REGDATE")};
constexpr tmyfield dogovori300[] = {N("IDENTM", 4),  N("IDENTI", 4),  N("IDENTN", 2),  S("NOBEKT", 3),
                                    C("PERSON", 13), L("DOCCOD", 10), N("AREA", 8, 3), D("BEGDATE"),
                                    D("ENDDATE"),    D("REGDATE"),    D("STOPDATE")};

// Stores contracts among the ownership rights, in the same table and through the same call. What
// sets them apart is the fixed 10 in vpr; they have no type field, so ptype is "-1".
class tdogovoritable : public tzemtable
{
  public:
    explicit tdogovoritable(TinCadfile &reader)
        : tzemtable("DOGOVORI",
                    reader.version() >= 300 ? std::span<const tmyfield>(dogovori300)
                                            : std::span<const tmyfield>(dogovori100),
                    reader)
    {
    }

  protected:
    void row() override
    {
        cadreg::tzemltables *t = tables();
        if (!t)
            return;
        cadreg::tsobs right("", ' ', keyat(1));
        right.egn = trimmed(5);
        setdocument(right, int64(6));
        right.docarea = real(7) * 1000;
        right.srok = date(9);
        right.regdate = date(10);
        // The end of the term goes into both srok and enddate, and a filled STOPDATE then replaces
        // only enddate. With ENDDATE 31.12.2010 and STOPDATE 01.03.2008 the term stays 2010 and
        // the right ends in 2008.
        right.enddate = date(9);
        if (version_ >= 300 && !trimmedview(unquoted(11)).empty())
            right.enddate = date(11);
        // Has to come after enddate has its final value. Today's date takes part as well, so the
        // same file can give another result when it is read on another day.
        right.datatype = rowdatatype(right.regdate, right.enddate, cadreg::todaydmy());
        right.vpr = 10;
        right.ptype = "-1";
        t->ot.putright(right, merge_);
    }
};

// ---- persons

constexpr tmyfield persons100[] = {C("PERSON", 10), C("NAME", 45),  S("NSTATE", 2),  L("ADDEKNM", 5),
                                   L("PCOD", 4),    L("NULIC", 5),  C("ADDRNUM", 4), C("ADDRBLK", 4),
                                   C("ADDRWH", 4),  C("ADDRET", 4), C("ADDRAP", 4),  B("FLAG"),
                                   C("SUBTYPE", 1), C("WNOMER", 6), C("ADDR", 40)};
constexpr tmyfield persons200[] = {C("PERSON", 10), C("NAME", 35),  S("NSTATE", 2),  L("ADDEKNM", 5),
                                   L("PCOD", 4),    L("NULIC", 5),  C("ADDRNUM", 4), C("ADDRBLK", 4),
                                   C("ADDRWH", 4),  C("ADDRET", 4), C("ADDRAP", 4),  B("FLAG"),
                                   C("SUBTYPE", 1), C("WNOMER", 6), C("ADDR", 40)};
constexpr tmyfield persons300[] = {C("PERSON", 13), C("NAME", 35),  S("NSTATE", 2),  L("ADDEKNM", 5),
                                   L("PCOD", 4),    L("NULIC", 5),  C("ADDRNUM", 4), C("ADDRBLK", 4),
                                   C("ADDRWH", 4),  C("ADDRET", 4), C("ADDRAP", 4),  B("FLAG"),
                                   C("SUBTYPE", 1), C("WNOMER", 6), C("ADDR", 40)};

// The lists have static storage, so the returned span stays valid for as long as a reader holds
// it.
std::span<const tmyfield> personfields(int32_t version)
{
    if (version >= 300)
        return persons300;
    return version >= 200 ? std::span<const tmyfield>(persons200) : std::span<const tmyfield>(persons100);
}

class tpersonstable : public tzemtable
{
  public:
    explicit tpersonstable(TinCadfile &reader) : tzemtable("PERSONS", personfields(reader.version()), reader)
    {
    }

  protected:
    void row() override
    {
        cadreg::tzemltables *t = tables();
        if (!t)
            return;
        const std::string egn = trimmed(1);
        const std::string name = trimmed(2);
        cadreg::tperson p;
        // Names are compared without regard to case or outer blanks. A real difference is only
        // logged: the new name still replaces the old one below, so the last row for an identifier
        // wins.
        if (t->so.getperson(egn, p) && cp1251::uppercase(trimblanks(p.ime)) != cp1251::uppercase(name)) {
            const std::string head = std::string("Tаблица "_w) + this->name();
            reader_.log(head + std::string("- Дублиран ЕГН "_w) + egn);
            reader_.log(std::string("Старо име:"_w) + trimblanks(p.ime));
            reader_.log(std::string("Ново  име:"_w) + name);
        }
        p.ime = name;
        std::string eknm = trimmed(4);
        // A blank or all-zero settlement code means the district's own. A short code is then
        // filled with zeros on the left: "151" becomes "00151".
        if (eknm.empty() || eknm == "00000")
            eknm = zeml().ekatte();
        if (eknm.size() < 5)
            eknm.insert(0, 5 - eknm.size(), '0');
        p.eknm = eknm;
        p.pcod = trimmed(5);
        p.nasle = boolean(12);
        p.nomul = padleft(trimmed(6), 5);
        p.nom = text(7);
        p.blok = text(8);
        p.vhod = text(9);
        p.etaj = text(10).substr(0, 2);
        p.nomap = text(11);
        p.vid = code(13);
        // Stored only when the field holds something, so a blank one does not erase the value an
        // earlier import left in the record.
        if (!trimmedview(text(14)).empty())
            p.whnomer = text(14);
        t->so.putperson(egn, p);
        // Entered for each stored row, even if its address fields are blank.
        reader_.personswithaddress().insert(egn);
    }
};

// ---- localities

constexpr tmyfield mestnostifields[] = {C("MESTNOST", 4), C("IME", 20)};

// Keeps one name for each locality code when the file and the register disagree. A code already in
// use for another name is not overwritten; the row moves to another code, and the map from file
// codes to used codes records where it went.
class tmestnostitable : public tzemtable
{
  public:
    explicit tmestnostitable(TinCadfile &reader) : tzemtable("MES", mestnostifields, reader) {}

  protected:
    void row() override
    {
        cadreg::tzemltables *t = tables();
        if (!t)
            return;
        const int32_t filecode = code(1);
        const std::string name = trimmed(2);
        int32_t used = filecode;
        std::string stored;
        // Suppose code 7 is stored as A and the row says 7 is B. If B already has code 12, then 12
        // is used; otherwise B is stored under a free code. The names are compared with their
        // case, unlike those of persons.
        if (t->me.getname(filecode, stored) && trimblanks(stored) != name) {
            if (!t->me.findcode(name, used)) {
                used = freecode(t->me);
                t->me.putname(used, name);
            }
            const std::string head = std::string("Tаблица "_w) + this->name();
            reader_.log(head + std::string("- дублиран код на местност "_w) + std::to_string(filecode));
            reader_.log(std::string("Старо име : "_w) + trimblanks(stored));
            reader_.log(std::string("Ново  име : "_w) + name + std::string(" нов код: "_w) +
                        std::to_string(used));
        } else {
            t->me.putname(filecode, name);
        }
        // Written for rows without a clash too, where both sides are equal, so a reader of the map
        // finds each code that was read.
        reader_.localitymap().put(std::to_string(filecode), std::to_string(used));
    }

  private:
    // The counter lasts from row to row, so codes already passed are not tried again. With 1, 2
    // and 4 taken, the first call gives 3 and the next gives 5. A later row that brings its own 5
    // for another name then meets the clash case in row().
    int32_t freecode(cadreg::tmedbfile &me)
    {
        std::string name;
        while (me.getname(counter_, name))
            ++counter_;
        return counter_++;
    }
    int32_t counter_ = 1;
};

// ---- lower levels

constexpr tmyfield niski100[] = {N("IDENTM", 4), N("IDENTI", 4),     N("IDENTN", 2),
                                 C("TYPE", 1),   C("MESTNOST", 4),   C("NTP", 4),
                                 C("KAT", 2),    N("DOCAREA", 8, 3), N("AREA", 8, 3)};
// The three fields added at the end are 10 to 12, and row() reads them only from version 300 on.
constexpr tmyfield niski300[] = {N("IDENTM", 4),   N("IDENTI", 4), N("IDENTN", 2),  C("TYPE", 1),
                                 C("MESTNOST", 4), C("NTP", 4),    C("KAT", 2),     N("DOCAREA", 8, 3),
                                 N("AREA", 8, 3),  D("REGDATE"),   C("HISTORY", 1), D("ENDDATE")};

// One table carries two kinds of rows. Type 1 adds a further land category to the property; the
// other types set the kind of lower level, and only when the contour is that of a building.
class tniskitable : public tzemtable
{
  public:
    explicit tniskitable(TinCadfile &reader)
        : tzemtable("NISKINIVA",
                    reader.version() >= 300 ? std::span<const tmyfield>(niski300)
                                            : std::span<const tmyfield>(niski100),
                    reader)
    {
    }

  protected:
    void row() override
    {
        cadreg::tzemltables *t = tables();
        if (!t)
            return;
        const std::string key = keytextat(1);
        std::optional<tstandin> standin;
        const tcontour *contour = propertyorstandin(key, standin);
        const int32_t type = code(4);
        cadreg::timot rec;
        if (type == 1) {
            t->ke.getimot(key, rec);
            cadreg::timotrec &k = rec.ke;
            k.typ = 14;
            const int32_t kat = code(7);
            // Only a category other than the main one is added, and the first empty slot takes it.
            // With main category 4, a row with 5 and 1.200 fills the second slot with 5 and 1200,
            // a row with 6 fills the third, and a further one finds no slot. The main category
            // comes from ZEMIMOTI rows, so the comparison relies on them having been read before.
            if (kat != k.kat) {
                if (k.kat2 == 0) {
                    k.kat2 = kat;
                    k.a2 = real(8) * 1000;
                } else if (k.kat3 == 0) {
                    k.kat3 = kat;
                    k.a3 = real(8) * 1000;
                }
            }
            t->ke.putimot(key, rec);
            return;
        }
        if (!isbuildingcontour(*contour))
            return;
        t->ke.getimot(key, rec);
        cadreg::timotrec &k = rec.ke;
        k.typ = type == 2 ? buildingtypeofkat(trimmed(7)) : type == 3 ? 1 : 2;
        if (version_ >= 300) {
            k.regdate = date(10);
            k.enddate = date(12);
            // An empty HISTORY field leaves the stored datatype as it was.
            if (!text(11).empty())
                k.datatype = firstchar(11);
        }
        t->ke.putimot(key, rec);
    }
};

// ---- buildings

constexpr tmyfield sgradifields[] = {N("IDENTM", 4), N("IDENTI", 4), N("IDENTN", 2), S("CONST", 2),
                                     S("FUNC", 3),   S("GOD", 4),    S("ET", 3),     S("ET1", 3)};

class tsgraditable : public tzemtable
{
  public:
    explicit tsgraditable(TinCadfile &reader) : tzemtable("SGRADI", sgradifields, reader) {}

  protected:
    void row() override
    {
        cadreg::tzemltables *t = tables();
        if (!t)
            return;
        const std::string key = keytextat(1);
        std::optional<tstandin> standin;
        // The returned contour is not needed. The call is made for its log line and so that the
        // layer holds something under this key until both records are put.
        propertyorstandin(key, standin);
        cadreg::tsgrada b;
        t->sg.getbuilding(key, b);
        b.nomke = nomkeoftext(key);
        b.cnst = integer(4);
        b.funcp = integer(5);
        std::string shortname;
        // As with the land use code of a property, the text form feeds the lookup of the new code
        // and the number is what is stored. The short name is dropped.
        funcpinfo(trimmed(5), shortname, b.funcpnew);
        b.god = integer(6);
        b.etaj = integer(7);
        b.et2 = integer(8);
        cadreg::timot rec;
        t->ke.getimot(key, rec);
        // These two values replace what a NISKINIVA row may have stored for the same key before,
        // so the order of the tables in the file decides which of them remains.
        rec.ke.typ = 1;
        rec.ke.datatype = ' ';
        t->sg.putbuilding(key, b);
        t->ke.putimot(key, rec);
    }
};

// ---- history and easements

constexpr tmyfield historyfields[] = {N("IDENTM1", 4), N("IDENTI1", 4), N("IDENTN1", 2), N("IDENTM2", 4),
                                      N("IDENTI2", 4), N("IDENTN2", 2), S("TYPE", 1),    D("REGDATE")};

// Each row links two properties, whose keys start at fields 1 and 4. Neither is looked up among
// the contours, so a link to a property that is not in the file is stored as well.
class thistorytable : public tzemtable
{
  public:
    explicit thistorytable(TinCadfile &reader) : tzemtable("HISTORY", historyfields, reader) {}

  protected:
    void row() override
    {
        cadreg::tzemltables *t = tables();
        if (!t)
            return;
        cadreg::thistrec h;
        h.imot1 = keyat(1);
        h.imot2 = keyat(4);
        h.typ = integer(7);
        h.regdate = date(8);
        t->hi.puthistory(h);
    }
};

constexpr tmyfield servfields[] = {N("IDENTM1", 4),  N("IDENTI1", 4), N("IDENTN1", 2), N("IDENTM2", 4),
                                   N("IDENTI2", 4),  N("IDENTN2", 2), C("TYPE", 2),    N("AREA", 8, 3),
                                   N("WIDTH", 6, 3), L("DOCCOD", 10), D("REGDATE")};

// Its fields are checked; its rows are not stored.
class tservtable : public tzemtable
{
  public:
    explicit tservtable(TinCadfile &reader) : tzemtable("SERV", servfields, reader) {}

  protected:
    // The override is needed because row() is pure virtual. With a registered reader that stores
    // nothing, the table is still a known one to the dispatch.
    void row() override {}
};

// Makes a reader that knows its own table name, so the name from the dispatch is dropped. A class
// that serves more than one table needs its own lambda, as the rights reader has below.
template <typename T> ttablefactory factory()
{
    return [](TinCadfile &reader, std::string_view) { return std::make_unique<T>(reader); };
}

} // namespace

// Must run before a ZEM file is read, since the dispatch finds its readers in this map. Assigning
// by name means that a second call replaces the entries and does not double them.
void registerzemtablereaders()
{
    auto &readers = cadtablereaders(false);
    readers["IMOTI"] = factory<timotitable>();
    readers["ZEMIMOTI"] = factory<tzemimotitable>();
    readers["PODOTDELI1"] = factory<tpodotdelitable>();
    for (const char *name : {"SOBSTVENOST", "DOCS1"})
        readers[name] = [](TinCadfile &reader, std::string_view table) {
            return std::make_unique<tsobstable>(reader, table);
        };
    readers["DOGOVORI"] = factory<tdogovoritable>();
    readers["PERSONS"] = factory<tpersonstable>();
    readers["MESTNOSTI"] = factory<tmestnostitable>();
    readers["NISKINIVA"] = factory<tniskitable>();
    readers["SGRADI"] = factory<tsgraditable>();
    readers["HISTORY"] = factory<thistorytable>();
    readers["SERV"] = factory<tservtable>();
    // Streets, issuers and documents are read as in the CAD variant.
    readers["ULIC"] = streetsreader();
    readers["IZDATELI"] = issuersreader();
    readers["DOCS"] = docsreader();
}

} // namespace cadimport
