// The register table readers of CAD exchange files.
#include "cadastre/import/cadreaders.h"

#include "cadastre/files/afilec.h"
#include "cadastre/files/zeml.h"
#include "cadastre/import/cadtable.h"
#include "cadastre/register/codemaps.h"
#include "cadastre/register/temptables.h"
#include "cadastre/register/zemltables.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/services/cadids.h"
#include "project/exchange/zemreader.h"
#include "project/tables/regcodes.h"

#include <algorithm>
#include <bitset>
#include <optional>

namespace cadimport
{

namespace
{

// Builds one entry of the field lists below. The readers ask for values by position, counted from
// 1, and not by name, so inserting or moving an entry in a list changes the meaning of the numbers
// in the matching readrow.
constexpr tmyfield F(std::string_view name, char type, int32_t width, int32_t decimals = 0,
                     bool exempt = false)
{
    return tmyfield{name, type, width, decimals, exempt};
}

// Takes the array by reference so that its length is part of the type; a pointer or a span does
// not compile here.
template <size_t N> constexpr int32_t countof(const tmyfield (&)[N])
{
    return int32_t(N);
}

// "dd.mm.yyyy" as yyyymmdd; 0 for anything else.
int32_t daynumber(std::string_view dmy)
{
    if (dmy.size() != 10 || dmy[2] != '.' || dmy[5] != '.')
        return 0;
    // The year weighs most and the day least, so two results compare in date order as plain
    // integers: "05.03.2021" gives 20210305, which is below 20210401 for "01.04.2021". The caller
    // takes 0 to mean no usable date.
    const int64_t d = readinteger(dmy.substr(0, 2)), m = readinteger(dmy.substr(3, 2)),
                  y = readinteger(dmy.substr(6, 4));
    return int32_t(y * 10000 + m * 100 + d);
}

std::string padzero(std::string_view text, size_t width)
{
    std::string out(text);
    // Fills up but never cuts: "342" in width 5 gives "00342", an empty text gives "00000", and a
    // longer text comes back unchanged.
    if (out.size() < width)
        out.insert(0, width - out.size(), '0');
    return out;
}

std::string emptywhenzero(std::string text)
{
    text = trimblanks(text);
    // Just the single character "0" counts as zero here; "00" or "0A" is kept as written.
    return text == "0" ? std::string() : text;
}

std::string withoutleadingzeros(std::string_view text)
{
    std::string t = trimblanks(text);
    const size_t i = t.find_first_not_of('0');
    // "000120" gives "120". A text of zeros alone has no other character to start from and gives
    // an empty string.
    return i == std::string::npos ? std::string() : t.substr(i);
}

// Common ground of the readers: the district and its tables.
class tregtable : public tcadtable
{
  public:
    using tcadtable::tcadtable;

  protected:
    // Dereferenced without a test, so a district must be current before a row is read. It is
    // looked up at each call and not stored.
    cadfiles::tzeml &zeml() const { return *target_->currentzeml(); }
    cadreg::tzemltables &tables() const { return *zeml().tables(); }
    std::string ekatte() const { return zeml().ekatte(); }
    char datatype(int32_t begin, int32_t end) const
    {
        return rowdatatype(date(begin), date(end), cadreg::todaydmy());
    }
    // The properties table of the reading: SK in old-properties mode.
    cadreg::timotdbfile &propertytable() const
    {
        // The cast gives both branches the common base type, so the result is a reference to the
        // real table and not to a temporary.
        return reader_.oldproperties ? static_cast<cadreg::timotdbfile &>(tables().sk) : tables().ke;
    }
    void notfound(std::string_view message, std::string_view id)
    {
        reader_.log(name() + " " + std::string(message) + std::string(id));
    }
    // A cadastral identifier of the row: parsed from version 3.00 on and
    // written as its key in 10 places, otherwise its leading zeros removed.
    std::string identifier(int32_t field, int64_t &key, int32_t &unit) const
    {
        unit = 0;
        if (version_ >= 300) {
            // An identifier that cannot be parsed gives key 0 and not an error, so the row goes on
            // with "0" in 10 places. unit receives the part number inside the property, which the
            // rights reader uses. Key 12034 comes back filled up on the left to 10 places, while
            // the older branch below returns "12034" without filling, so callers pad it themselves
            // where they need a fixed width.
            key = cadidtonomke(trimblanks(text(field)), unit).value_or(0);
            return padleft(std::to_string(key), 10);
        }
        const std::string id = withoutleadingzeros(text(field));
        key = readinteger(id);
        return id;
    }
    // The contour of the key in the index, taken out of its layer and filed
    // again under the identifier text; null, logged, when there is none.
    tcontour *refile(tcontourindex &index, int64_t key, const std::string &idtext, std::string_view message,
                     std::string_view shown)
    {
        // An index entry may exist with no contour in it, and that case is reported like a missing
        // key. When an entry holds several contours, the first one is moved.
        tcontourentry *entry = index.find(key);
        if (!entry || !entry->first) {
            notfound(message, shown);
            return nullptr;
        }
        tcontour *c = entry->first;
        // The layer kind is taken before the removal, while the contour still knows its layer. The
        // name is changed while the contour is outside the layer, and it goes back to the same
        // kind. A layer that is not a tzemllayer falls back to lkke.
        int32_t layer = cadfiles::lkke;
        if (auto *l = dynamic_cast<cadfiles::tzemllayer *>(c->layer))
            layer = l->kind();
        target_->removefromlayer(c);
        c->name = padleft(idtext, 10).substr(0, 10);
        target_->addcontour(layer, c);
        return c;
    }
    // The properties layer of the reading: SK in old-properties mode.
    int32_t propertylayer() const { return reader_.oldproperties ? cadfiles::lksk : cadfiles::lkke; }
    cadreg::timotdbfile &tableof(const tcontour *c)
    {
        // The layer where the contour lies decides the table, so a contour found in the SK layer
        // writes to SK even when the reading is not in old-properties mode. A null contour, or one
        // in another layer, goes to the table of the reading.
        if (c)
            if (auto *l = dynamic_cast<cadfiles::tzemllayer *>(c->layer)) {
                if (l->kind() == cadfiles::lksk)
                    return tables().sk;
                if (l->kind() == cadfiles::lkrg)
                    return tables().rg;
            }
        return propertytable();
    }
};

// Properties: IMOTI, POZEML_IMOTI, POZEMLIMOTI.

constexpr tmyfield imoti100[] = {F("IDENT", 'N', 9), F("VIDT", 'S', 1),    F("NTP", 'S', 4),
                                 F("NULIC", 'L', 5), F("ADDRNUM", 'C', 4), F("NOMER1", 'C', 10),
                                 F("VIDS", 'S', 2)};
// Place 7 changes its meaning between versions: VIDS in 1.00, MESTNOST in 2.00 and 3.00, VIDS
// again from 3.01. This is why readrow tests the version before it asks for field 7.
constexpr tmyfield imoti200[] = {F("IDENT", 'N', 9),   F("VIDT", 'S', 1),    F("NTP", 'S', 4),
                                 F("NULIC", 'L', 5),   F("ADDRNUM", 'C', 4), F("NOMER1", 'C', 10),
                                 F("MESTNOST", 'S', 4)};
constexpr tmyfield imoti300[] = {F("IDENT", 'C', 17),   F("VIDT", 'S', 1),    F("NTP", 'S', 4),
                                 F("NULIC", 'L', 5),    F("ADDRNUM", 'C', 4), F("NOMER1", 'C', 10),
                                 F("MESTNOST", 'S', 4), F("ZACON", 'S', 2),   F("CODZAP", 'S', 4)};
constexpr tmyfield imoti301[] = {F("IDENT", 'N', 9), F("VIDT", 'S', 1),    F("NTP", 'S', 4),
                                 F("NULIC", 'L', 5), F("ADDRNUM", 'C', 4), F("NOMER1", 'C', 10),
                                 F("VIDS", 'S', 3),  F("ZACON", 'S', 2),   F("CODZAP", 'S', 4)};
// From 4.00 the row has the old and the new codes side by side, and the street and house number
// give way to one address code in field 12. NOMER1 keeps place 6 in all five lists, so readrow
// reads it without a version test.
constexpr tmyfield imoti400[] = {F("IDENT", 'C', 20),   F("VIDT", 'S', 1),      F("NTP", 'S', 4),
                                 F("VIDTOLD", 'S', 1),  F("NTPOLD", 'S', 4),    F("NOMER1", 'C', 10),
                                 F("VIDS", 'S', 2),     F("ZACON", 'S', 2),     F("CODZAP", 'S', 4),
                                 F("MESTNOST", 'S', 4), F("PARTIDA", 'C', 20),  F("ADDRCODE", 'L', 10),
                                 F("KVARTAL", 'C', 10), F("PARCEL", 'C', 10),   F("GODCAD", 'N', 4),
                                 F("GODREG", 'N', 4),   F("KAT", 'S', 2),       F("NVAST", 'S', 1),
                                 F("VAVOD", 'B', 1),    F("BEG_DATE", 'D', 10), F("END_DATE", 'D', 10)};

std::span<const tmyfield> imotifields(int32_t v)
{
    if (v >= 400)
        return imoti400;
    // The tests run from the newest version down, and 3.00 stands alone between its neighbours:
    // 303 takes the 3.01 list, 300 its own, 210 the 2.00 list and 100 the last one.
    if (v > 300)
        return imoti301;
    if (v == 300)
        return imoti300;
    if (v >= 200)
        return imoti200;
    return imoti100;
}

class timotitable : public tregtable
{
  public:
    timotitable(TinCadfile &reader, std::string_view name)
        : tregtable(name, imotifields(reader.version()), int32_t(imotifields(reader.version()).size()),
                    reader)
    {
    }

    // Fills the property record in steps: find the contour, load the stored row, set the codes by
    // version, then write the row and its additional data. Loading first means that values this
    // table does not have, such as those put there by the land category or building readers, stay
    // as they were.
    void readrow() override
    {
        int64_t key = 0;
        int32_t unit = 0;
        const std::string id = identifier(1, key, unit);
        std::optional<tstandin> standin;
        tcontour *c = orstandin(
            *target_, refile(reader_.cadastreindex(), key, id, "Кадастралния номер не е намерен "_w, id),
            standin, propertylayer(), padleft(id, 10));
        cadreg::timotdbfile &table = tableof(c);
        cadreg::timot rec;
        table.getimot(id, rec);
        cadreg::timotrec &ke = rec.ke;
        const int32_t vidt = integer(2);
        ke.vt = vidt;
        ke.ntp = integer(3);
        const bool v400 = version_ >= 400;
        // The 1.00 and 2.00 lists end at field 7, so fields 8 and 9 are asked for from 3.00 on and
        // the values are 0 before that.
        ke.nwg = version_ >= 300 ? integer(8) : 0;
        ke.plan = version_ >= 300 ? integer(9) : 0;
        // The record keeps land use and property kind in an old and a new coding. Below 3.00 the
        // row has the old codes and the new ones are derived; in 3.00 it is the other way round.
        if (version_ < 300) {
            std::string name;
            ntpinfo(trimblanks(unquoted(3)), name, ke.ntpnew);
            ke.vtnew = vtoldtonew(vidt);
        } else if (version_ == 300) {
            // The new code is saved before ntp is overwritten with the old one. In the other order
            // both fields would hold the old code.
            ke.ntpnew = ke.ntp;
            ke.vtnew = vidt;
            ke.vt = vtnewtoold(vidt);
            ke.ntp = ntpfromnew(trimblanks(unquoted(3)), 3000);
        }
        // Field 7 is read as VIDS in 1.00 and as MESTNOST in 2.00, where VIDS is not in the row
        // and the fixed value 5 stands in for it. In 4.00 both are present, in fields 7 and 10.
        // The extra conversion for 1.00 depends on the width of the VS column in the table that
        // receives the row.
        if (version_ == 100) {
            ke.vs = integer(7);
            if (onecharvs(table))
                ke.vs = cadreg::vidsfromv1(ke.vs);
        } else if (version_ >= 200 && version_ < 300) {
            ke.mes = integer(7);
            ke.vs = 5;
        } else if (v400) {
            ke.mes = integer(10);
            ke.vs = integer(7);
        }
        // Set before the 4.00 branch replaces vt, so for those files the flag follows field 2,
        // VIDT, and not the old code in field 4.
        ke.reg = ke.vt == 3;
        cadreg::timotdop dop;
        dop.nomke = key;
        dop.oldnomke = emptywhenzero(text(6));
        ke.datatype = ' ';
        if (v400) {
            dop.kw = trimblanks(text(13));
            dop.parcel = trimblanks(text(14));
            dop.godcad = integer(15);
            dop.godreg = integer(16);
            ke.kat = integer(17);
            ke.wast = integer(18);
            ke.vavod = boolean(19);
            ke.partida = trimblanks(text(11));
            // In 4.00 the old codes come from fields 4 and 5 and replace what was put into vt and
            // ntp above; the values of fields 2 and 3 move to the new-code fields.
            const int32_t vidtold = integer(4), ntpold = integer(5);
            ke.vt = vidtold;
            ke.ntp = ntpold;
            ke.vtnew = vidt;
            ke.ntpnew = integer(3);
            // The address code is parked in the area as a negative number of hundredths, which no
            // measured area can be: code 12345 becomes -123.45. Dividing by the double
            // sign-changed value keeps the last two digits, which an integer division would lose.
            rec.area = -double(int64(12)) / 100;
            ke.regdate = date(20);
            ke.enddate = date(21);
            ke.datatype = datatype(20, 21);
            // A row with no old code gets one derived from its new code, so vt and ntp are filled
            // from either source.
            if (vidtold == 0)
                ke.vt = vtnewtoold(vidt);
            if (ntpold == 0)
                ke.ntp = ntpfromnew(trimblanks(unquoted(3)), 3000);
        } else {
            // Before 4.00 the address is in the row itself: the street number is set in 5 places,
            // the house number kept as read.
            ke.nomul = padleft(trimblanks(text(4)), 5);
            ke.nom = text(5);
        }
        table.putimot(id, rec);
        // The key, the old number and the 4.00 extras in dop go to a table of their own. In
        // old-properties mode they are not stored, and the SK row is all that is written.
        if (!reader_.oldproperties)
            tables().im.putimotdop(id, dop);
    }

  private:
    // Whether the district's table keeps VS in one character.
    static bool onecharvs(cadreg::timotdbfile &table)
    {
        // A table that is not open has no columns to look at and counts as the wide form, so the
        // code is then kept as read.
        if (!table.active())
            return false;
        const db::Table &t = const_cast<cadreg::timotdbfile &>(table).dataset();
        const int i = t.findfield("VS");
        // The index is tested before it is used, since a table without a VS column gives a
        // negative one.
        return i >= 0 && t.fields()[size_t(i)].width == 1;
    }
};

// Land categories: ZEMIMOTI.

constexpr tmyfield zemimoti[] = {F("IDENT", 'N', 9), F("KATEG", 'S', 2), F("NVAST", 'S', 1)};

class tzemimotitable : public tregtable
{
  public:
    tzemimotitable(TinCadfile &reader, std::string_view name) : tregtable(name, zemimoti, 3, reader) {}
    // Sets two values in a property row that may already hold data from other tables; loading it
    // first keeps them. No contour is looked up, so the row goes to the table of the reading
    // whatever layer the property lies in.
    void readrow() override
    {
        const std::string id = padleft(trimblanks(text(1)), 10);
        cadreg::timot rec;
        propertytable().getimot(id, rec);
        rec.ke.kat = integer(2);
        rec.ke.wast = integer(3);
        propertytable().putimot(id, rec);
    }
};

// Restrictions: OGRPIMO.

constexpr tmyfield ogr100[] = {F("IDENT", 'N', 9), F("TYPE", 'S', 3)};
constexpr tmyfield ogr300[] = {F("IDENT", 'C', 17), F("TYPE", 'S', 3)};
constexpr tmyfield ogr400[] = {F("IDENT", 'C', 20), F("TYPE", 'S', 3)};

class togrtable : public tregtable
{
  public:
    // The name in the file is ignored and the log shows "OGR". The three lists have equal length,
    // so the conditional has a single array type; lists of different lengths need the span casts
    // used for the regulation plots.
    togrtable(TinCadfile &reader, std::string_view)
        : tregtable("OGR",
                    reader.version() >= 400   ? ogr400
                    : reader.version() >= 300 ? ogr300
                                              : ogr100,
                    2, reader)
    {
    }
    void readrow() override
    {
        int64_t key = 0;
        int32_t unit = 0;
        std::string id = identifier(1, key, unit);
        // Below 3.00 identifier strips leading zeros; here the trimmed text as written in the file
        // is used as the key instead.
        if (version_ < 300)
            id = trimblanks(text(1));
        cadreg::timot rec;
        propertytable().getimot(id, rec);
        const int32_t type = integer(2);
        int32_t *slots[] = {&rec.ke.ogr1, &rec.ke.ogr2, &rec.ke.ogr3};
        // The search for the same type must be complete before a free slot is filled, or a type
        // standing in a later slot could be entered twice. With slots 12, 0, 0, type 7 gives 12,
        // 7, 0, and another 7 changes nothing. Type 0 equals an empty slot and returns here. When
        // all three slots hold other types, the row leaves the record unchanged.
        for (int32_t *s : slots)
            if (*s == type)
                return;
        for (int32_t *s : slots)
            if (*s == 0) {
                *s = type;
                propertytable().putimot(id, rec);
                return;
            }
    }
};

// Ownership rights: SOBSTVENOST, PRAVA.

constexpr tmyfield sob100[] = {F("IDENT", 'N', 9),  F("NOBEKT", 'S', 3),  F("PERSON", 'N', 10),
                               F("NVIDD", 'S', 1),  F("DOCNOM", 'C', 10), F("DOCDATE", 'D', 8),
                               F("DOCID1", 'S', 3), F("DOCID2", 'S', 3),  F("DOCTOM", 'C', 6),
                               F("DOCREG", 'C', 6), F("DOCDEL", 'C', 6),  F("NOMAP", 'C', 20)};
constexpr tmyfield sob200[] = {F("IDENT", 'N', 9),  F("NOBEKT", 'S', 3),  F("PERSON", 'C', 13),
                               F("NVIDD", 'S', 3),  F("DOCNOM", 'C', 10), F("DOCDATE", 'D', 10),
                               F("DOCID1", 'S', 3), F("DOCID2", 'S', 3),  F("DOCTOM", 'C', 6),
                               F("DOCREG", 'C', 6), F("DOCDEL", 'C', 6),  F("NOMAP", 'C', 20),
                               F("VIDS", 'S', 2)};
constexpr tmyfield sob300[] = {
    F("IDENT", 'C', 17),  F("NOBEKT", 'S', 3, 0, true), F("PERSON", 'C', 13), F("NVIDD", 'S', 3),
    F("DOCNOM", 'C', 10), F("DOCDATE", 'D', 10),        F("DOCID1", 'S', 3),  F("DOCID2", 'N', 8, 3),
    F("DOCTOM", 'C', 6),  F("DOCREG", 'C', 6),          F("DOCDEL", 'C', 6),  F("NOMAP", 'C', 20, 0, true),
    F("VIDS", 'S', 2),    F("PRAVOVID", 'S', 2),        F("DOCIZD", 'S', 4)};
// Fields 1, 3, 7, 8, 13 and 14 hold the same things as in the 3.00 list, so readrow can read them
// in common or in the same way. The other places differ: field 2 is now a document code, field 4
// an area and field 6 a term, and they are read in the 4.00 branch alone.
constexpr tmyfield sob400[] = {F("IDENT", 'C', 20),    F("DOCCOD", 'L', 10),   F("PERSON", 'C', 13),
                               F("PLDOC", 'N', 11, 3), F("PTYPE", 'S', 2),     F("SROK", 'D', 10),
                               F("DOCID1", 'S', 3),    F("DOCID2", 'N', 8, 3), F("DOCIDENT", 'C', 30),
                               F("DOP", 'B', 1),       F("BEG_DATE", 'D', 10), F("END_DATE", 'D', 10),
                               F("VIDS", 'S', 2),      F("PRAVOVID", 'S', 2),  F("END_TIME", 'T', 5)};

// Versions 3.01 to 3.03 name no list of their own: they write the 3.00 one.
std::span<const tmyfield> sobfields(int32_t v)
{
    if (v >= 400)
        return sob400;
    if (v >= 300)
        return sob300;
    if (v >= 200)
        return sob200;
    return sob100;
}

bool nonzeronumber(std::string_view text)
{
    const std::string t = trimblanks(text);
    // True for digits with a value above zero: " 3" passes, while "000", "3A", "-1" and an empty
    // text do not. The rights reader uses it to tell a right on a numbered part from one on the
    // whole property.
    return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos && readinteger(t) != 0;
}

class tsobtable : public tregtable
{
  public:
    tsobtable(TinCadfile &reader, std::string_view name)
        : tregtable(name, sobfields(reader.version()), int32_t(sobfields(reader.version()).size()), reader)
    {
    }
    void readrow() override
    {
        int64_t key = 0;
        std::string nomap;
        // From 3.00 on the part of the property is inside the identifier: unit 3 gives a part
        // number in three places, and no unit leaves it empty. Older versions write the part in
        // field 2, where 0 means the whole property.
        if (version_ >= 300) {
            int32_t unit = 0;
            key = cadidtonomke(trimblanks(text(1)), unit).value_or(0);
            if (unit >= 1)
                nomap = padleft(std::to_string(unit), 3);
        } else {
            key = int64(1);
            nomap = integer(2) == 0 ? std::string() : trimblanks(unquoted(2));
        }
        cadreg::tsobs r(nomap, ' ', key);
        // The kind of right is in field 14 from 3.00 on. The older lists have 12 or 13 fields, so
        // those rows get kind 1.
        r.vpr = version_ < 300 ? 1 : integer(14);
        r.egn = trimblanks(text(3));
        // A 13-place number that was filled up with three zeros goes back to its 10 places:
        // "0001112223334" becomes "1112223334". The length test keeps a 10-place number that
        // itself starts with zeros from being cut.
        if (r.egn.size() > 10 && r.egn.rfind("000", 0) == 0)
            r.egn = r.egn.substr(r.egn.size() - 10);
        if (version_ >= 400) {
            r.dopdoc = boolean(10);
            const int64_t doccod = int64(2);
            r.nomdok = std::to_string(doccod);
            // The share has two homes in the record: api1 and api2 for a right on a part, idp1 and
            // idp2 for a right on the whole property. The first number of the latter is limited to
            // 9999.
            if (nonzeronumber(r.nomap)) {
                r.api1 = integer(7);
                r.api2 = real(8);
            } else {
                r.idp1 = std::min(integer(7), 9999);
                r.idp2 = real(8);
            }
            // Code 0 stands for no document, so the document fields get blank values; the date
            // keeps its dots to stay in the ten-place form.
            if (doccod == 0) {
                r.viddok = 0;
                r.datdok = "  .  .    ";
                r.tom.clear();
                r.reg = 0;
                r.delo = 0;
            }
            // The document code is parked as a negative number: 1500 becomes -1500. Clamping to 0
            // and INT32_MAX first keeps the narrowing and the change of sign within range, and the
            // code as read stays in nomdok.
            r.parcel = int32_t(-std::clamp<int64_t>(doccod, 0, INT32_MAX));
            r.docarea = real(4);
            r.srok = date(6);
            r.spare2 = trimblanks(text(9));
            const std::string ptype = trimblanks(unquoted(5));
            // A missing type is stored as "-1", so it can be told from a written 0. The detour
            // through a number drops leading zeros: "03" becomes "3".
            r.ptype = ptype.empty() ? "-1" : std::to_string(readinteger(ptype));
            r.regdate = date(11);
            r.enddate = date(12);
            r.datatype = datatype(11, 12);
        } else {
            r.datatype = ' ';
            r.viddok = integer(4);
            r.nomdok = trimblanks(text(5));
            r.datdok = date(6);
            // A row for a part gives the share in that part but not the owner's share in the whole
            // property. That one is copied from a right already stored for the same property with
            // no part, the same person and the same document number. So the row of the whole
            // property has to come earlier; when none matches, idp1 and idp2 keep the values the
            // constructor gave them.
            if (nonzeronumber(r.nomap)) {
                std::bitset<256> kinds;
                kinds.set(0);
                kinds.set(1);
                const cadreg::trights whole =
                    tables().ot.getrights(padleft(std::to_string(key), 10), 0, kinds, " 12345");
                for (const auto &w : whole)
                    if (w->nomap.empty() && w->egn == r.egn && trimblanks(w->nomdok) == r.nomdok) {
                        r.idp1 = w->idp1;
                        r.idp2 = w->idp2;
                        break;
                    }
                r.api1 = integer(7);
                r.api2 = real(8);
            } else {
                r.idp1 = std::min(integer(7), 9999);
                r.idp2 = real(8);
            }
            r.tom = trimblanks(text(9));
            r.reg = integer(10);
            r.delo = integer(11);
            if (version_ == 300)
                r.iz = integer(15);
        }
        // The 1.00 list has no VIDS, and the same 5 is used as for properties of version 2.00.
        r.vids = version_ < 200 ? 5 : integer(13);
        // In old-properties mode the row is parsed to its end but not stored.
        if (!reader_.oldproperties)
            tables().ot.putright(r, merge_);
    }
};

// Persons: PERSONS.

constexpr tmyfield per100[] = {F("PERSON", 'N', 10), F("NAME", 'C', 45),   F("NSTATE", 'S', 2),
                               F("ADDEKNM", 'L', 5), F("PCOD", 'L', 4),    F("NULIC", 'L', 5),
                               F("ADDRNUM", 'C', 4), F("ADDRBLK", 'C', 4), F("ADDRWH", 'C', 4),
                               F("ADDRET", 'C', 4),  F("ADDRAP", 'C', 4),  F("FLAG", 'B', 1)};
constexpr tmyfield per200[] = {F("PERSON", 'C', 13), F("NAME", 'C', 45),   F("NSTATE", 'S', 3),
                               F("ADDEKNM", 'L', 5), F("PCOD", 'L', 4),    F("NULIC", 'L', 5),
                               F("ADDRNUM", 'C', 4), F("ADDRBLK", 'C', 4), F("ADDRWH", 'C', 4),
                               F("ADDRET", 'C', 4),  F("ADDRAP", 'C', 4),  F("FLAG", 'B', 1),
                               F("SUBTYPE", 'S', 1)};
// Fields 10 to 13 were given the same places as in the 2.00 list, which lets readrow read them
// without a version test. Two entries have the name SPERSON, in places 6 and 14; readrow takes the
// one in 14.
constexpr tmyfield per400[] = {F("PERSON", 'C', 13),   F("NAME", 'C', 45),     F("NSTATE", 'C', 2),
                               F("ADDRCODE", 'L', 10), F("ADDR", 'C', 50),     F("SPERSON", 'C', 10),
                               F("FIRMREG", 'C', 50),  F("BEG_DATE", 'D', 10), F("END_DATE", 'D', 10),
                               F("ADDRET", 'C', 4),    F("ADDRAP", 'C', 4),    F("FLAG", 'B', 1),
                               F("SUBTYPE", 'S', 1),   F("SPERSON", 'C', 10)};

std::span<const tmyfield> perfields(int32_t v)
{
    if (v >= 400)
        return per400;
    if (v >= 200)
        return per200;
    return per100;
}

class tpersontable : public tregtable
{
  public:
    tpersontable(TinCadfile &reader, std::string_view name)
        : tregtable(name, perfields(reader.version()), int32_t(perfields(reader.version()).size()), reader)
    {
    }
    void readrow() override
    {
        std::string egn = trimblanks(text(1));
        const std::string chg(std::string_view("ЧГ"_w));
        // A subject without a number gets a made-up one: the text it had, empty or these two
        // letters, followed by five digits. Counter value 17 gives 00017 after the stem.
        if (egn.empty() || egn == chg) {
            // A number a subject of the district already has (from an
            // earlier reading merged into it) is not given again.
            const std::string stem = egn;
            cadreg::tperson held;
            // A reference to the reader's own counter, so the numbering goes on from row to row
            // and the digits are not tried from the start each time.
            int32_t &next = reader_.freecodes().persons;
            do {
                char n[16];
                // The remainder keeps the number to five digits, so it fits the buffer even when
                // the counter runs on. The loop stops at a number nobody holds or once the counter
                // has passed 99999.
                std::snprintf(n, sizeof n, "%05d", next++ % 100000);
                egn = stem + n;
            } while (next <= 99999 && tables().so.getperson(egn, held));
        }
        cadreg::tperson p;
        // The record starts new and not from a stored row, unlike the property and building
        // readers, so whatever this row does not set has the value newperson gives it.
        cadreg::newperson(egn, p);
        p.ime = trimblanks(text(2));
        // Versions 3.01 to 3.03 declare the fields of 2.00 and write them so.
        if (version_ >= 400) {
            // A 4.00 row has an address code in place of the locality and postcode, so the
            // district's own values are put in first.
            p.eknm = ekatte();
            p.pcod = zeml().pcode;
            p.egn1 = trimblanks(text(14));
            // Parked as "1" and the code in 10 places; the code's first
            // place is left as it is, so the steps after the last line read
            // the whole code back.
            p.adress = "1" + padleft(std::to_string(int64(4)), 10).substr(0, 10);
        } else {
            std::string eknm = trimblanks(text(4));
            // A missing or all-zero locality means the district's own. Others are filled up with
            // zeros: "342" becomes "00342".
            if (eknm.empty() || eknm == "00000")
                eknm = ekatte();
            p.eknm = padzero(eknm, 5);
            p.pcod = trimblanks(text(5));
            p.nomul = padleft(trimblanks(text(6)), 5);
            p.nom = emptywhenzero(text(7));
            p.blok = emptywhenzero(text(8));
            p.vhod = emptywhenzero(text(9));
        }
        const std::string state = trimblanks(text(3));
        // The numeric state code 100 becomes "BG"; another value is cut to its first two
        // characters.
        p.kodstr = state == "100" ? "BG" : state.substr(0, 2);
        p.etaj = trimblanks(text(10)).substr(0, 2);
        p.nomap = emptywhenzero(text(11));
        p.nasle = boolean(12);
        if (version_ >= 200)
            p.vid = integer(13);
        tables().so.putperson(egn, p);
        // Notes the number the subject was finally stored under, which for a subject without one
        // is the number made up above.
        reader_.personswithaddress().insert(egn);
    }
};

// Buildings: SGRADI.

constexpr tmyfield sg100[] = {F("IDENT", 'N', 9), F("CONST", 'S', 2), F("VFUNC", 'S', 3),
                              F("GOD", 'D', 8),   F("ET", 'S', 3),    F("ET1", 'S', 3)};
constexpr tmyfield sg200[] = {F("IDENT", 'N', 9), F("CONST", 'S', 2), F("VFUNC", 'S', 3),
                              F("GOD", 'D', 10),  F("ET", 'S', 3),    F("ET1", 'S', 3)};
constexpr tmyfield sg300[] = {F("IDENT", 'C', 17), F("CONST", 'S', 2),  F("VFUNC", 'S', 3),
                              F("GOD", 'D', 10),   F("ET", 'S', 3),     F("ET1", 'S', 3),
                              F("NULIC", 'L', 5),  F("ADDRNUM", 'C', 4)};
// Field 4 is the year as a plain number here, where the older lists have a date, and fields 7 and
// 8 no longer hold the street and house number. The version tests in readrow follow these shifts.
constexpr tmyfield sg400[] = {
    F("IDENT", 'C', 20),    F("CONST", 'S', 2),    F("VFUNC", 'S', 3),     F("GOD", 'S', 4),
    F("ET", 'S', 3),        F("ET1", 'S', 3),      F("VIDS", 'S', 2),      F("VFUNCOLD", 'S', 3),
    F("LEGALDOC", 'C', 20), F("PARTIDA", 'C', 20), F("NOMER1", 'C', 10),   F("BRPOM", 'S', 3),
    F("ADDRCODE", 'L', 10), F("LEGAL", 'S', 1),    F("BEG_DATE", 'D', 10), F("END_DATE", 'D', 10)};

// Versions 3.01 to 3.03 name no list of their own: they write the 3.00 one.
std::span<const tmyfield> sgfields(int32_t v)
{
    if (v >= 400)
        return sg400;
    if (v >= 300)
        return sg300;
    if (v >= 200)
        return sg200;
    return sg100;
}

class tsgraditable : public tregtable
{
  public:
    tsgraditable(TinCadfile &reader, std::string_view name)
        : tregtable(name, sgfields(reader.version()), int32_t(sgfields(reader.version()).size()), reader)
    {
    }
    void readrow() override
    {
        int64_t key = 0;
        int32_t unit = 0;
        // Below 3.00 identifier returns an unpadded number, so here it is filled up on the right.
        // From 3.00 on it already has 10 places and does not change.
        const std::string id = padright(identifier(1, key, unit), 10);
        tcontour *c = nullptr;
        // The contour is looked up but, unlike for a property, not renamed or moved to another
        // place in its layer. It serves to find out which table holds the property row.
        if (tcontourentry *e = reader_.cadastreindex().find(key))
            c = e->first;
        if (!c)
            notfound("Кадастралния номер не е намерен "_w, trimblanks(id));
        std::optional<tstandin> standin;
        c = orstandin(*target_, c, standin, propertylayer(), id);
        cadreg::tsgrada b;
        tables().sg.getbuilding(id, b);
        b.nomke = key;
        b.cnst = integer(2);
        b.funcp = integer(3);
        const std::string vfunc = trimblanks(unquoted(3));
        // The use of the building is kept in an old and a new code, as land use is for properties.
        // From 4.00 an old code in field 8 wins and is derived when that is 0; in 3.xx it is
        // always derived; in older files the row has the old code and funcpinfo supplies the new
        // one. shortname is needed for that call alone.
        if (version_ >= 400) {
            b.funcpnew = integer(3);
            b.funcp = integer(8) != 0 ? integer(8) : funcpfromnew(vfunc);
        } else if (version_ >= 300) {
            b.funcpnew = integer(3);
            b.funcp = funcpfromnew(vfunc);
        } else {
            std::string shortname;
            funcpinfo(vfunc, shortname, b.funcpnew);
        }
        b.etaj = integer(5);
        b.et2 = integer(6);
        cadreg::timotdbfile &table = tableof(c);
        cadreg::timot rec;
        table.getimot(id, rec);
        // A building has two rows under one id: its own in the buildings table and one in the
        // property table, marked as a building by typ 1. Both are loaded before they are changed
        // and written together at the end.
        rec.ke.typ = 1;
        rec.ke.datatype = ' ';
        const std::string god = date(4);
        // The year is the last four characters of a full date: "15.06.1998" gives 1998, a shorter
        // text 0. For 4.00 this value is replaced below, since field 4 is then the year itself.
        b.god = god.size() >= 10 ? int32_t(readinteger(god.substr(6, 4))) : 0;
        // Fields 7 and 8 are street and house number in 3.xx only. The 1.00 and 2.00 lists end
        // before them, and in 4.00 the same places hold other values.
        if (version_ >= 300 && version_ < 400) {
            rec.ke.nomul = padleft(trimblanks(text(7)), 5);
            rec.ke.nom = text(8);
        } else if (version_ >= 400) {
            b.god = integer(4);
            b.oldnom = trimblanks(text(11));
            b.brpom = integer(12);
            b.legal = integer(14);
            b.legaldata = text(9);
            rec.ke.partida = trimblanks(text(10));
            rec.ke.vs = integer(7);
            // The address code is parked as a negative area in the same way as for properties,
            // here from field 13.
            rec.area = -double(int64(13)) / 100;
            rec.ke.regdate = date(15);
            rec.ke.enddate = date(16);
            rec.ke.datatype = datatype(15, 16);
        }
        tables().sg.putbuilding(id, b);
        table.putimot(id, rec);
    }
};

// Streets: ULIC.

constexpr tmyfield ulic[] = {F("NULIC", 'L', 5), F("TYPE", 'C', 4), F("NAME", 'C', 45), F("EKATTE", 'C', 5),
                             F("GRAO", 'C', 10)};

std::string uppertrim(std::string_view text)
{
    // Makes street names comparable without regard to case and outer blanks, with the letters
    // taken as code page 1251.
    return cp1251::uppercase(trimblanks(text));
}

class tulictable : public tregtable
{
  public:
    // One list serves all versions: before 4.00 the first three fields are declared, from 4.00 all
    // five.
    tulictable(TinCadfile &reader, std::string_view)
        : tregtable("ULIC", ulic, reader.version() >= 400 ? 5 : 3, reader)
    {
    }
    void readrow() override
    {
        const std::string codetext = trimblanks(unquoted(1));
        // A code that is too long is reported, but the row is still read with the numeric value of
        // the code.
        if (codetext.size() > 5)
            reader_.log(std::string("Tаблица "_w) + name() + std::string("- грешен код на улица "_w) +
                        codetext + std::string(". По дълъг от 5 символа"_w));
        const std::string filecode = padleft(std::to_string(integer(1)), 5);
        cadreg::tulica s;
        s.nomul = filecode;
        s.vid = trimblanks(text(2));
        // Any spelling of the number 1, such as "1" or "01", is replaced by the abbreviation for
        // street; other kinds stay as written.
        if (readinteger(s.vid) == 1)
            s.vid = std::string(std::string_view("ул."_w));
        s.name = trimblanks(text(3));
        if (version_ >= 400) {
            s.eknm = padzero(trimblanks(text(4)), 5);
            if (s.eknm == "00000")
                s.eknm = ekatte();
        } else {
            s.eknm = ekatte();
        }
        std::string grao = trimblanks(text(5));
        // Where the code begins with the locality, that part is removed: "1234500067" in locality
        // "12345" becomes "00067". Whatever is left is cut to five characters.
        if (grao.size() > 5 && grao.compare(0, s.eknm.size(), s.eknm) == 0)
            grao = grao.substr(5);
        s.grao = grao.substr(0, 5);
        cadreg::tnudbfile &nu = tables().nu;
        std::string stored;
        // A code that is free, or that already has this name, is kept. If another street holds it,
        // the name is looked for in the same locality and that street's code used; failing that,
        // the next free code is taken. So if 12 is stored as one street and the file gives 12 to
        // another, the new one may end up under 300 while the stored street stays untouched.
        if (nu.getname(filecode, stored) && uppertrim(stored) != uppertrim(s.name)) {
            cadreg::tulica other;
            if (nu.findbyname(s.name, other) && trimblanks(other.eknm) == s.eknm) {
                s.nomul = other.nomul;
            } else {
                std::string dummy;
                // The counter lives in the reader, so the next clash goes on from here and does
                // not test the same codes again.
                int32_t &next = reader_.freecodes().streets;
                while (next < 99999 && nu.getname(padleft(std::to_string(next), 5), dummy))
                    ++next;
                s.nomul = padleft(std::to_string(next++), 5);
            }
        }
        // Every row is entered, also one whose code did not change, so a code from the file can be
        // looked up here without asking first whether it was replaced.
        reader_.streetmap().put(filecode, s.nomul);
        nu.putstreet(s);
    }
};

// Localities and issuers: a code and its name.

constexpr tmyfield mestnosti[] = {F("MESTNOST", 'S', 4), F("NAME", 'C', 20)};
constexpr tmyfield izdateli[] = {F("DOCIZD", 'C', 4), F("IME", 'C', 30)};

class tcodenametable : public tregtable
{
  public:
    // The table, the map and the counter are held by reference, so they must outlive this reader;
    // new codes taken here move the caller's counter.
    tcodenametable(TinCadfile &reader, std::string_view name, std::span<const tmyfield> fields,
                   cadreg::tcodenamedbfile &table, tcodemapping &map, int32_t &counter)
        : tregtable(name, fields, 2, reader), table_(table), map_(map), counter_(counter)
    {
    }

  protected:
    // Suppose 7 is stored as "North" and the file has 7 "South". If "South" is already stored as
    // 12, code 12 is used and nothing is written. Otherwise the counter runs to the first free
    // code, say 30, and "South" is stored there. The map then leads from "7" to "12" or "30". A
    // code not yet in the table is taken as it stands, without a search for the name.
    void store(int32_t code)
    {
        const std::string name = trimblanks(text(2));
        std::string stored;
        int32_t used = code;
        if (table_.getname(code, stored)) {
            if (trimblanks(stored) == name) {
                // The names are equal apart from outer blanks; writing again stores the trimmed
                // form under the same code.
                table_.putname(code, name);
            } else if (!table_.findcode(name, used)) {
                std::string dummy;
                while (counter_ < INT32_MAX && table_.getname(counter_, dummy))
                    ++counter_;
                used = counter_++;
                table_.putname(used, name);
            }
        } else {
            table_.putname(code, name);
        }
        // Both codes are entered as plain numbers without padding, unlike the street map, whose
        // keys have 5 places. A lookup has to use the same form.
        map_.put(std::to_string(code), std::to_string(used));
    }

  private:
    cadreg::tcodenamedbfile &table_;
    tcodemapping &map_;
    int32_t &counter_;
};

class tmestable : public tcodenametable
{
  public:
    // The district's table is taken in the constructor, so a district must be current when the
    // reader is created and not just when its rows are read. The same holds for the issuers below.
    tmestable(TinCadfile &reader, std::string_view)
        : tcodenametable(reader, "MES", mestnosti, reader.target()->currentzeml()->tables()->me,
                         reader.localitymap(), reader.freecodes().localities)
    {
    }
    void readrow() override { store(integer(1)); }
};

class tizdtable : public tcodenametable
{
  public:
    tizdtable(TinCadfile &reader, std::string_view name)
        : tcodenametable(reader, name, izdateli, reader.target()->currentzeml()->tables()->iz,
                         reader.issuermap(), reader.freecodes().issuers)
    {
    }
    void readrow() override
    {
        // The code is read as text because its leading zero matters: "05" becomes "105" and so
        // stays apart from a plain "5". The number is limited to the 32-bit range before it is
        // narrowed.
        std::string code = trimblanks(text(1));
        if (code.size() == 2 && code[0] == '0')
            code = "1" + code;
        store(int32_t(std::clamp<int64_t>(readinteger(code), INT32_MIN, INT32_MAX)));
    }
};

// Regulation plots and their data: REGCONTURI, OTREGDANE.

constexpr tmyfield reg100[] = {F("PIDENT", 'N', 11), F("OTR", 'S', 2),      F("NZASTR", 'S', 2),
                               F("HZASTR", 'S', 2),  F("IDCODMER", 'S', 4), F("CODZAP", 'S', 4)};
// IDCODMER is gone from 3.01 on, so CODZAP moves from place 6 to place 5; readrow picks the place
// with the same version test as the constructor.
constexpr tmyfield reg301[] = {F("PIDENT", 'N', 11),  F("OTR", 'S', 2),    F("NZASTR", 'S', 2),
                               F("HZASTR", 'S', 2),   F("CODZAP", 'S', 4), F("BEG_DATE", 'D', 10),
                               F("END_DATE", 'D', 10)};
constexpr tmyfield reg400[] = {F("PIDENT", 'C', 20),  F("OTR", 'S', 2),    F("NZASTR", 'S', 2),
                               F("HZASTR", 'S', 2),   F("CODZAP", 'S', 4), F("BEG_DATE", 'D', 10),
                               F("END_DATE", 'D', 10)};

int64_t plotnumber(const tcadtable &t, int32_t version)
{
    // Below 4.00 the last two digits of the identifier are dropped: 1234567 gives plot 12345.
    if (version < 400)
        return t.int64(1) / 100;
    std::string a = trimblanks(t.text(1)), b;
    nextfield(a, '.', b);
    constexpr int64_t limit = 1000000000000LL;
    // From 4.00 the two parts around the dot are joined, with b counting hundreds: 123 in b and 45
    // in a give 12345, the same form as above. The limits keep the product and the sum far inside
    // 64 bits whatever the file holds.
    return std::clamp(readinteger(b), -limit, limit) * 100 + std::clamp(readinteger(a), -limit, limit);
}

class tregcontable : public tregtable
{
  public:
    // The casts to span are needed because the lists differ in length and a conditional cannot
    // join arrays of different types. The count beside them, 7 or 6, has to match the list chosen.
    tregcontable(TinCadfile &reader, std::string_view name)
        : tregtable(name,
                    reader.version() >= 400  ? std::span<const tmyfield>(reg400)
                    : reader.version() > 300 ? std::span<const tmyfield>(reg301)
                                             : std::span<const tmyfield>(reg100),
                    reader.version() > 300 ? 7 : 6, reader)
    {
    }
    void readrow() override
    {
        const int64_t plot = plotnumber(*this, version_);
        const std::string id = std::to_string(plot);
        std::optional<tstandin> standin;
        const tcontour *c = orstandin(*target_,
                                      refile(reader_.regulationindex(), plot, padleft(id, 10),
                                             "Контур номер не е намерен "_w, trimblanks(text(1))),
                                      standin, cadfiles::lkrg, padleft(id, 10));
        cadreg::timotdbfile &table = tableof(c);
        cadreg::timot rec;
        table.getimot(id, rec);
        rec.rg.otr = integer(2);
        rec.rg.vidz = integer(3);
        rec.rg.plan = integer(version_ > 300 ? 5 : 6);
        table.putimot(id, rec);
    }
};

constexpr tmyfield otreg100[] = {F("PIDENT", 'N', 11), F("IDENT", 'N', 9)};
constexpr tmyfield otreg400[] = {F("PIDENT", 'C', 20), F("IDENT", 'C', 20), F("BEG_DATE", 'D', 10),
                                 F("END_DATE", 'D', 10)};

class totregtable : public tregtable
{
  public:
    totregtable(TinCadfile &reader, std::string_view name)
        : tregtable(name,
                    reader.version() >= 400 ? std::span<const tmyfield>(otreg400)
                                            : std::span<const tmyfield>(otreg100),
                    reader.version() >= 400 ? 4 : 2, reader)
    {
    }
    // A check without a result: a row whose plot has no entry in the index is logged, and nothing
    // is stored from the table. The index is asked for the entry alone, not for a contour in it.
    void readrow() override
    {
        if (!reader_.regulationindex().find(plotnumber(*this, version_)))
            notfound("контур номер не е намерен "_w, trimblanks(text(1)));
    }
};

// Orders: ZAPOVEDI.

constexpr tmyfield zap200[] = {F("CODZAP", 'S', 4), F("NOMZAP", 'C', 15), F("DATAZAP", 'D', 10),
                               F("IZDATEL", 'C', 25)};
constexpr tmyfield zap400[] = {F("CODZAP", 'S', 4),  F("NOMZAP", 'C', 15),   F("DATAZAP", 'D', 10),
                               F("IZDATEL", 'S', 4), F("BEG_DATE", 'D', 10), F("END_DATE", 'D', 10)};

constexpr tmyfield zap300[] = {F("CODZAP", 'S', 4), F("NOMZAP", 'C', 15), F("DATAZAP", 'D', 10),
                               F("IZDATEL", 'S', 4)};

// Only version 2.00 writes the issuer as a text.
std::span<const tmyfield> zapfields(int32_t v)
{
    // Version 2.00 is tested by equality, so 1.00 and 2.01 take the same list as 3.00.
    if (v >= 400)
        return zap400;
    return v == 200 ? std::span<const tmyfield>(zap200) : std::span<const tmyfield>(zap300);
}

class tzaptable : public tregtable
{
  public:
    tzaptable(TinCadfile &reader, std::string_view name)
        : tregtable(name, zapfields(reader.version()), int32_t(zapfields(reader.version()).size()), reader)
    {
    }
    void readrow() override
    {
        const int32_t code = integer(1);
        cadreg::tplan p;
        p.plan = code;
        p.zapn = trimblanks(text(2));
        p.zapd = date(3);
        p.izd = integer(4);
        cadreg::tnpdbfile &np = tables().np;
        std::string old;
        // The same code with the same order number is simply written again. With a different
        // number the stored order stays, and the new one takes the next free code.
        if (np.getordernumber(code, old) && trimblanks(old) != p.zapn) {
            int32_t &next = reader_.freecodes().orders;
            while (next < INT32_MAX && np.getordernumber(next, old))
                ++next;
            // The search above has overwritten old with the numbers of the codes it passed, so the
            // number under the disputed code is read again for the log.
            np.getordernumber(code, old);
            p.plan = next++;
            reader_.log(std::string("Tаблица "_w) + name() + std::string("- дублиран код на заповед "_w) +
                        std::to_string(code));
            reader_.log(std::string("Старо име : "_w) + trimblanks(old));
            reader_.log(std::string("Ново  име : "_w) + p.zapn + std::string(" нов код: "_w) +
                        std::to_string(p.plan));
        }
        np.putplan(p.plan, p);
    }
};

// History: HISTORY.

constexpr tmyfield history[] = {F("IDENT1", 'C', 20), F("IDENT2", 'C', 20), F("TYPE", 'S', 1),
                                F("REGDATE", 'D', 10)};

class thisttable : public tregtable
{
  public:
    thisttable(TinCadfile &reader, std::string_view name) : tregtable(name, history, 4, reader) {}
    void readrow() override
    {
        cadreg::thistrec h;
        // Each call gives two results: the property key as its value and the part number through
        // its second argument. An identifier that cannot be parsed is stored as key 0, and the row
        // is still written.
        h.imot1 = cadidtonomke(trimblanks(text(1)), h.nomap1).value_or(0);
        h.imot2 = cadidtonomke(trimblanks(text(2)), h.nomap2).value_or(0);
        h.typ = integer(3);
        h.regdate = date(4);
        tables().hi.puthistory(h);
    }
};

// Documents: DOCS.

constexpr tmyfield docs100[] = {F("DOCCOD", 'L', 10),  F("DOCVID", 'C', 4),  F("DOCNOM", 'C', 6),
                                F("DOCDATE", 'D', 10), F("DOCTOM", 'C', 12), F("DOCREG", 'C', 6),
                                F("DOCDEL", 'C', 6),   F("DOCIZD", 'C', 2),  F("REGDATE", 'D', 10)};
constexpr tmyfield docs400[] = {F("DOCCOD", 'L', 10),  F("DOCVID", 'S', 4),  F("DOCNOM", 'C', 6),
                                F("DOCDATE", 'D', 10), F("DOCTOM", 'C', 12), F("DOCREG", 'C', 6),
                                F("DOCDEL", 'C', 6),   F("DOCIZD", 'S', 4),  F("BEG_DATE", 'D', 10),
                                F("END_DATE", 'D', 10)};
// The ZEM lists have wider fields and fourteen places, against nine or ten for CAD; the extra ones
// are read under the same condition at the end of readrow.
constexpr tmyfield docszem300[] = {F("DOCCOD", 'L', 10),   F("DOCVID", 'C', 4),    F("DOCNOM", 'C', 10),
                                   F("DOCDATE", 'D', 10),  F("DOCTOM", 'C', 12),   F("DOCREG", 'C', 10),
                                   F("DOCDEL", 'C', 10),   F("DOCIZD", 'C', 4),    F("REGDATE", 'D', 10),
                                   F("DOCDATE1", 'D', 10), F("ACTNOMER", 'C', 10), F("DOCTOM1", 'C', 12),
                                   F("WHREGNO", 'C', 10),  F("DOCDEL1", 'C', 4)};
constexpr tmyfield docszem400[] = {F("DOCCOD", 'L', 10),   F("DOCVID", 'S', 4),    F("DOCNOM", 'C', 10),
                                   F("DOCDATE", 'D', 10),  F("DOCTOM", 'C', 12),   F("DOCREG", 'C', 10),
                                   F("DOCDEL", 'C', 10),   F("DOCIZD", 'S', 4),    F("BEG_DATE", 'D', 10),
                                   F("END_DATE", 'D', 10), F("ACTNOMER", 'C', 10), F("DOCTOM1", 'C', 12),
                                   F("WHREGNO", 'C', 10),  F("DOCDEL1", 'C', 4)};

std::span<const tmyfield> docsfields(const TinCadfile &reader)
{
    const int32_t v = const_cast<TinCadfile &>(reader).version();
    // ZEM files have lists of their own from 3.00 on; an older ZEM file is read with the same list
    // as a CAD file.
    if (!reader.cadvariant() && v >= 300)
        return v >= 400 ? std::span<const tmyfield>(docszem400) : std::span<const tmyfield>(docszem300);
    return v >= 400 ? std::span<const tmyfield>(docs400) : std::span<const tmyfield>(docs100);
}

class tdocstable : public tregtable
{
  public:
    tdocstable(TinCadfile &reader, std::string_view name)
        : tregtable(name, docsfields(reader), int32_t(docsfields(reader).size()), reader)
    {
    }
    void readrow() override
    {
        // Blanks are removed on the left alone, so a value may still end in blanks.
        const auto value = [this](int32_t f) { return trimleft(text(f)); };
        const auto datevalue = [this](int32_t f) { return trimleft(date(f)); };
        cadreg::tdocrec d;
        const std::string kind = trimblanks(unquoted(2));
        // Kind 999 is stored as 911. The comparison is made on the trimmed text, so a different
        // spelling of the same number is not replaced.
        d.f2 = kind == "999" ? 911 : int32_t(readinteger(kind));
        d.f3 = value(3);
        d.f4 = datevalue(4);
        d.f5 = value(5);
        d.f6 = value(6);
        d.f7 = value(7);
        d.f8 = value(8);
        d.f10 = datevalue(9);
        d.f11 = datevalue(10);
        if (!reader_.cadvariant() && version_ >= 300) {
            // Field 10 goes to both f11 and f13 for these files: it is DOCDATE1 in the 3.00 list
            // and END_DATE in the 4.00 one.
            d.f13 = datevalue(10);
            d.f14 = value(11);
            d.f15 = value(12);
            d.f16 = value(13);
            d.f17 = value(14);
        }
        // Documents are collected in the reader under their code and not in a district table.
        // Rights of version 4.00 name a document by such a code, which their reader keeps in
        // nomdok and parcel.
        reader_.documents().putdoc(int64(1), d);
    }
};

// Addresses: ADDRESS.

constexpr tmyfield address[] = {F("ADDRCODE", 'L', 10), F("PCOD", 'L', 4),      F("NULIC", 'L', 5),
                                F("ADDRNUM", 'C', 4),   F("ADDRSUB", 'C', 4),   F("ADDRBLK", 'C', 4),
                                F("ADDRWH", 'C', 4),    F("BEG_DATE", 'D', 10), F("END_DATE", 'D', 10)};

class taddresstable : public tregtable
{
  public:
    taddresstable(TinCadfile &reader, std::string_view name) : tregtable(name, address, 9, reader) {}
    void readrow() override
    {
        cadreg::taddress a;
        // The parts are stored by position: postcode, street, number, subnumber, block and
        // entrance. A street "0" means none and becomes empty. The two dates of the row are not
        // taken.
        a.parts[0] = trimleft(text(2));
        const std::string street = trimleft(text(3));
        a.parts[1] = trimblanks(street) == "0" ? std::string() : street;
        a.parts[2] = trimleft(text(4));
        a.parts[3] = trimleft(text(5));
        a.parts[4] = trimleft(text(6));
        a.parts[5] = trimleft(text(7));
        // The key is the same kind of code that 4.00 properties, subjects and buildings have
        // parked in their records in place of an address.
        reader_.addresses().putaddress(int64(1), a);
    }
};

// Read past: SERVITUTI, APARTS.

constexpr tmyfield servituti[] = {F("IDENT1", 'C', 20),   F("IDENT2", 'C', 20),  F("TYPE", 'S', 2),
                                  F("AREA", 'N', 8, 3),   F("WIDTH", 'N', 6, 3), F("DOCCOD", 'L', 10),
                                  F("BEG_DATE", 'D', 10), F("END_DATE", 'D', 10)};
constexpr tmyfield aparts100[] = {F("IDENT", 'C', 17),  F("PREDN", 'S', 3),   F("NULIC", 'L', 5),
                                  F("ADDRNUM", 'C', 4), F("ADDRBLK", 'C', 4), F("ADDRWH", 'C', 4),
                                  F("ADDRET", 'C', 4),  F("ADDRAP", 'C', 4),  F("PLDOC", 'N', 11, 3),
                                  F("BRET", 'S', 2),    F("DOPS", 'C', 30),   F("CODZAP", 'S', 4)};
constexpr tmyfield aparts301[] = {F("IDENT", 'C', 20),    F("PREDN", 'S', 3),    F("VIDS", 'S', 2),
                                  F("REM", 'C', 20),      F("PARTIDA", 'C', 20), F("ADDRCODE", 'L', 10),
                                  F("ADDRET", 'C', 4),    F("ADDRAP", 'C', 4),   F("PLDOC", 'N', 11, 3),
                                  F("BRET", 'S', 2),      F("DOPS", 'C', 80),    F("BEG_DATE", 'D', 10),
                                  F("END_DATE", 'D', 10), F("REM", 'C', 20)};

template <typename T> ttablefactory factory()
{
    // A reader is created when the factory is called, not at registration. Its constructor picks
    // the field list by version, so the reader must know the version of the file by then.
    return [](TinCadfile &reader, std::string_view name) -> std::unique_ptr<tcadtable> {
        return std::make_unique<T>(reader, name);
    };
}

ttablefactory passedover(std::span<const tmyfield> fields)
{
    // Creates the base class itself, so the fields are declared but no row reader of this file
    // takes their values. The span is captured by value and points at lists that last as long as
    // the program.
    return [fields](TinCadfile &reader, std::string_view name) -> std::unique_ptr<tcadtable> {
        return std::make_unique<tcadtable>(name, fields, int32_t(fields.size()), reader);
    };
}

} // namespace

char rowdatatype(std::string_view begin, std::string_view end, std::string_view today)
{
    // The order of the tests decides: a row without a begin date is '1' even if it has an end
    // date. With today 10.05.2020, an end of 10.05.2020 or earlier gives '5' and 11.05.2020 gives
    // a blank. An end date that cannot be read is 0 and counts as not yet reached.
    if (trimmedview(begin).empty())
        return '1';
    if (trimmedview(end).empty())
        return ' ';
    const int32_t e = daynumber(trimblanks(end)), t = daynumber(trimblanks(today));
    return e != 0 && e <= t ? '5' : ' ';
}

ttablefactory streetsreader()
{
    // The reader classes are local to this file, so code elsewhere can get this one, and likewise
    // the issuers and documents below, through such a function only.
    return factory<tulictable>();
}

ttablefactory issuersreader()
{
    return factory<tizdtable>();
}

ttablefactory docsreader()
{
    return factory<tdocstable>();
}

void registercadtablereaders()
{
    // A reference to the table of readers for the CAD variant. Assigning by name replaces an
    // earlier entry, so registering twice leaves the same set.
    auto &r = cadtablereaders(true);
    for (const char *name : {"IMOTI", "POZEML_IMOTI", "POZEMLIMOTI"})
        r[name] = factory<timotitable>();
    r["ZEMIMOTI"] = factory<tzemimotitable>();
    r["OGRPIMO"] = factory<togrtable>();
    r["SOBSTVENOST"] = factory<tsobtable>();
    r["PRAVA"] = factory<tsobtable>();
    r["PERSONS"] = factory<tpersontable>();
    r["SGRADI"] = factory<tsgraditable>();
    r["ULIC"] = streetsreader();
    r["MESTNOSTI"] = factory<tmestable>();
    r["IZDATELI"] = issuersreader();
    r["REGCONTURI"] = factory<tregcontable>();
    r["OTREGDANE"] = factory<totregtable>();
    r["ZAPOVEDI"] = factory<tzaptable>();
    r["HISTORY"] = factory<thisttable>();
    r["DOCS"] = docsreader();
    r["ADDRESS"] = factory<taddresstable>();
    r["SERVITUTI"] = passedover(servituti);
    // passedover fixes its list at registration, but here the list depends on the version of the
    // file, so the choice is made when the table is opened: 3.01 and later take the longer list.
    r["APARTS"] = [](TinCadfile &reader, std::string_view name) -> std::unique_ptr<tcadtable> {
        if (reader.version() >= 301)
            return std::make_unique<tcadtable>(name, aparts301, countof(aparts301), reader);
        return std::make_unique<tcadtable>(name, aparts100, countof(aparts100), reader);
    };
}

} // namespace cadimport
