/*
 * Opens the tables and queries of one cadastral district, turns their current rows into display
 * text and writes typed text back into fields. SetDirEknm puts the district's code into the file
 * names and query texts and opens the tables. afterscroll then narrows the detail tables to their
 * master's current row, so it has to be called again when a master moves. fieldtext is the way
 * out: it tries lookups, then computed values, then stored columns. setfieldtext is the way in,
 * for a table already being edited. They all share the cursors of the open tables, so a lookup
 * that walks a table puts its cursor back.
 */
#include "cadastre/register/dmcaddata.h"

#include "cadastre/register/caddbfile.h"
#include "cadastre/register/cadformats.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numero.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "mapdoc/services/cadids.h"
#include "project/tables/dmnom.h"
#include "project/tables/projects.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>

namespace
{

// One dataset of the module. Several entries share a suffix, for example OT or SO: each opens the
// same file through its own table object, so that each has its own cursor, filter and range. The
// tag names both the index that is set and the key field that a master's range works on.
struct ttabledef {
    std::string_view name, suffix, tag;
    // The dataset whose current row restricts this one: its field's value
    // is the range of this one's tag.
    std::string_view master, masterfield;
};

// The module's tables in component order.
constexpr ttabledef tabledefs[] = {
    {"tNomKE", "KE", "NOMKE", "", ""},
    {"tNomME", "ME", "MES", "", ""},
    {"tNomPlanove", "NP", "PLAN", "", ""},
    {"tNomUl", "NU", "NOMUL", "", ""},
    {"tNomIz", "IZ", "COD", "", ""},
    {"tFizIUridLica", "SO", "EGN", "", ""},
    {"tSobstLookUp", "OT", "NOMKE", "tNomKE", "NOMKE"},
    {"tOgrLookUp", "KE", "NOMKE", "tNomKE", "NOMKE"},
    {"tImotiLookUp", "IM", "NOMKE", "tNomKE", "NOMKE"},
    {"tDopDanniIm", "IM", "NOMKE", "", ""},
    {"tIMOGR", "OG", "NOMKE", "tNomKE", "NOMKE"},
    {"tNomKESgradi", "KE", "NOMKE", "", ""},
    {"tSgradi", "SG", "NOMKE", "tNomKESgradi", "NOMKE"},
    {"tOtSgradi", "OT", "NOMKE", "tNomKESgradi", "NOMKE"},
    {"tLicIm", "SO", "EGN", "tSobstLookUp", "EGN"},
    {"tLicSgr", "SO", "EGN", "tOtSgradi", "EGN"},
    {"tLicImSK", "SO", "EGN", "", ""},
    {"tNomSvLic", "SO", "EGN", "", ""},
    {"tRegKvartParc", "RG", "PARCEL", "", ""},
    {"tNomRajoAdr", "NK", "", "", ""},
    {"tDanniLes", "LE", "NOMKE", "", ""},
    {"tPridavMest", "PM", "PARCEL", "", ""},
    {"tPridavaemiM", "PM", "PRNOMER", "", ""},
    {"tOtnSobst", "OT", "NOMKE", "", ""},
    {"tStarK", "SK", "NOMKE", "", ""},
    {"tDopDannSgr", "SG", "NOMKE", "", ""},
    {"tIM", "KE", "NOMKE", "", ""},
    {"tImParc", "KE", "", "", ""},
    {"tpersons", "SO", "EGN", "", ""},
    {"tOtSO", "OT", "NOMKE", "", ""},
    {"tLicSO", "SO", "EGN", "tOtSO", "EGN"},
    {"tLEKE", "GI", "NOMKE", "tNomKE", "NOMKE"},
    {"tRajMas", "KE", "NOMKE", "", ""},
    {"trenomrajon", "KE", "NOMKE", "", ""},
    {"thisnew", "HI", "IMOT1", "tNomKE", "NOMKE"},
    {"tHisold", "HI", "IMOT2", "tNomKE", "NOMKE"},
    {"tOTDelbaNew", "OT", "NOMKE", "", ""},
    {"tRatZem", "IM", "NOMKE", "", ""},
    {"tOldRajon", "SK", "NOMKE", "", ""},
    {"tPK", "PK", "ID", "", ""},
};

// setquerytexts uses the result of query() without a test, so a name it sets must stand in this
// list.
constexpr std::string_view querynames[] = {
    "qIMSGR", "qIMLES", "qrenom", "qImPlan", "qSgrAP", "qPlanove", "qAllSoAddr", "qAP",
};

// A field whose value is the result field of the source's row whose key
// field holds this dataset's key value. A source that is no dataset of the
// module is a national code table.
struct tlookupdef {
    // The key is a field of the component's own current row, while sourcekey and result are fields
    // of the source.
    std::string_view component, field, key, source, sourcekey, result;
};

// fieldtext searches this list before anything else, so an entry hides a computed or stored field
// of the same name. The result may itself be computed: Ime of tSobstLookUp takes EGN from the
// right's row, finds it in tFizIUridLica and returns persname1, which computed() builds there.
// Likewise zPlostk2 of tRatZem gets A2 of tNomKE already divided by 1000.
constexpr tlookupdef lookupdefs[] = {
    {"tNomPlanove", "izdname", "IZD", "tNomIz", "COD", "IME"},
    {"tNomUl", "zemlname", "EKNM", "tNZEML", "EKNM", "zemime"},
    {"tFizIUridLica", "zemime", "EKNM", "tNZEML", "EKNM", "zemime"},
    {"tFizIUridLica", "ulime", "NOMUL", "tNomUl", "NOMUL", "ulime"},
    {"tFizIUridLica", "aktizdname", "REGIZD", "tNomIz", "COD", "IME"},
    {"tFizIUridLica", "VIDSname", "VID", "tNVS", "VS", "NAME"},
    {"tFizIUridLica", "widregname", "REGWID", "tNreg", "REG", "NAME"},
    {"tSobstLookUp", "Ime", "EGN", "tFizIUridLica", "EGN", "persname1"},
    {"tSobstLookUp", "VPRNAME", "VPR", "tNvpr", "VPR", "NAME"},
    {"tSobstLookUp", "vidsname", "VIDS", "tNVS", "VS", "NAME"},
    {"tSobstLookUp", "DocName", "VIDDOK", "tNdok", "VIDDOK", "NAME"},
    {"tSobstLookUp", "izime", "IZ", "tNomIz", "COD", "IME"},
    {"tSobstLookUp", "ptypename", "PTYPE", "tNprid", "COD", "IME"},
    {"tOgrLookUp", "ogr1name", "OGR1", "tNopp", "NOMER", "NAME"},
    {"tOgrLookUp", "ogr2name", "OGR2", "tNopp", "NOMER", "NAME"},
    {"tOgrLookUp", "ogr3name", "OGR3", "tNopp", "NOMER", "NAME"},
    {"tIMOGR", "OGR", "VIDOGR", "tNopp", "NOMER", "NAME"},
    {"tIMOGR", "docname", "VIDDOK", "tNdok", "VIDDOK", "NAME"},
    {"tIMOGR", "docname1", "VIDDOK1", "tNdok", "VIDDOK", "NAME"},
    {"tIMOGR", "izname", "IZ", "tNomIz", "COD", "IME"},
    {"tIMOGR", "izname1", "IZ1", "tNomIz", "COD", "IME"},
    {"qIMSGR", "typname", "TYP", "tNntpnn", "TYP", "NAME"},
    {"qIMSGR", "ulname", "NOMUL", "tNomUl", "NOMUL", "ulime"},
    {"qIMSGR", "vsname", "VS", "tNVS", "VS", "NAME"},
    {"qIMSGR", "funcpname", "FUNCP", "tNfunc", "FUNCP", "NAME"},
    {"qIMSGR", "funcpnewname", "FUNCPNEW", "tNfpNew", "FUNCP", "NAME"},
    {"qIMSGR", "constname", "CONST", "tNconst", "CONST", "NAME"},
    {"qIMLES", "VGNAME", "VG", "tNVG", "VG", "NAME"},
    {"qIMLES", "DVNAME", "DV", "tNDV", "DV", "NAME"},
    {"qIMLES", "MESNAME", "MES", "tNomME", "MES", "IME"},
    {"qIMLES", "DLNAME", "DL_1", "tNGS", "GS", "IME"},
    {"qIMLES", "VPNAME", "VP", "tNVP", "VP", "NAME"},
    {"qIMLES", "PROIZHODNAME", "PROIZHOD", "tNPROIZ", "PROIZ", "NAME"},
    {"qIMLES", "PREDNAME", "PRED", "tNPRED", "PRED", "NAME"},
    {"tNomKESgradi", "ulime", "NOMUL", "tNomUl", "NOMUL", "ulime"},
    {"tOtSgradi", "Ime", "EGN", "tFizIUridLica", "EGN", "persname1"},
    {"tOtSgradi", "vprname", "VPR", "tNvpr", "VPR", "NAME"},
    {"tOtSgradi", "vidsname", "VIDS", "tNVS", "VS", "NAME"},
    {"tOtSgradi", "DocName", "VIDDOK", "tNdok", "VIDDOK", "NAME"},
    {"tOtSgradi", "izime", "IZ", "tNomIz", "COD", "IME"},
    {"tOtSgradi", "ptypename", "PTYPE", "tNprid", "COD", "IME"},
    {"tOtSO", "persname", "EGN", "tFizIUridLica", "EGN", "persname1"},
    {"tOtSO", "vprname", "VPR", "tNvpr", "VPR", "NAME"},
    {"tOtSO", "docname", "VIDDOK", "tNdok", "VIDDOK", "NAME"},
    {"tOtSO", "Vidsname", "VIDS", "tNVS", "VS", "NAME"},
    {"tOtSO", "ptypename", "PTYPE", "tNprid", "COD", "IME"},
    {"tpersons", "zemime", "EKNM", "tNZEML", "EKNM", "zemime"},
    {"tpersons", "ulime", "NOMUL", "tNomUl", "NOMUL", "ulime"},
    {"tpersons", "vidime", "VID", "tNvids", "VIDS", "NAME"},
    {"tIM", "VSNAME", "VS", "tNVS", "VS", "NAME"},
    {"tIM", "NameUL", "NOMUL", "tNomUl", "NOMUL", "ulime"},
    {"tIM", "PLANNAME", "PLAN", "tNomPlanove", "PLAN", "NAME"},
    {"tImParc", "NameUl", "NOMUL", "tNomUl", "NOMUL", "ulime"},
    {"tImParc", "NTPNAME", "NTP", "tNntp", "NTP", "NAME"},
    {"tImParc", "VTNAME", "VT", "tNVT", "VT", "SNAME"},
    {"tImParc", "VSNAME", "VS", "tNVS", "VS", "NAME"},
    {"tOTDelbaNew", "IME", "EGN", "tFizIUridLica", "EGN", "IME"},
    {"tRatZem", "zKAT", "NOMKE", "tNomKE", "NOMKE", "KAT"},
    {"tRatZem", "zKat2", "NOMKE", "tNomKE", "NOMKE", "KAT2"},
    {"tRatZem", "zkat3", "NOMKE", "tNomKE", "NOMKE", "KAT3"},
    {"tRatZem", "zPlosht", "NOMKE", "tNomKE", "NOMKE", "PLOST"},
    {"tRatZem", "zPlostk2", "NOMKE", "tNomKE", "NOMKE", "A2"},
    {"tRatZem", "zPlostk3", "NOMKE", "tNomKE", "NOMKE", "A3"},
};

// Field names are compared through this function, whereas component names are compared with ==,
// byte for byte.
bool same(std::string_view a, std::string_view b)
{
    return cp1251::sametext(a, b);
}

std::string withseparator(std::string folder)
{
    // An empty folder stays empty, so file names joined to it remain relative instead of starting
    // at the root.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

// A number in a fixed format with the system's decimal separator.
std::string fixed(double value, int width, int decimals)
{
    std::string text = doubletostr(value, width, decimals);
    replacechar(text, '.', formatsettings.decimalseparator);
    return text;
}

// The dotted identifier of a key, region always shown.
std::string idtext(int64_t nomke)
{
    return cadidstr(0, true, nomke);
}

// Field access to the current row of a table or a query; a column the
// dataset lacks reads empty or 0.
struct trow {
    // At most one of the two is set, and neither is owned. Both are null when a component's table
    // is not open; valid() is then false and the readers return empty or 0. The row is not copied:
    // once the table's cursor moves, the same trow reads the new row.
    const db::Table *t = nullptr;
    const tdmquery *q = nullptr;

    bool valid() const { return t ? !t->empty() : q && q->isopen() && !q->eof(); }
    int field(std::string_view name) const { return t ? t->findfield(name) : q ? q->findfield(name) : -1; }
    bool has(std::string_view name) const { return field(name) >= 0; }
    bool isnumber(std::string_view name) const
    {
        // The type tests look at tables only and answer false for a query, whose values text() and
        // real() take straight from the query.
        const int f = t ? t->findfield(name) : -1;
        return f >= 0 && (t->fields()[size_t(f)].type == db::FieldType::Numeric ||
                          t->fields()[size_t(f)].type == db::FieldType::Float);
    }
    bool isdate(std::string_view name) const
    {
        const int f = t ? t->findfield(name) : -1;
        return f >= 0 && t->fields()[size_t(f)].type == db::FieldType::Date;
    }
    bool islogical(std::string_view name) const
    {
        const int f = t ? t->findfield(name) : -1;
        return f >= 0 && t->fields()[size_t(f)].type == db::FieldType::Logical;
    }
    std::string text(std::string_view name) const
    {
        if (!valid())
            return {};
        if (q)
            return q->asstring(name);
        // A missing column and a null value both end here, before a conversion by type is tried.
        const int f = t->findfield(name);
        if (f < 0 || t->isnull(f))
            return {};
        if (isdate(name))
            return getdatefield(*t, f);
        if (isnumber(name))
            return trimspaces(t->asstring(f));
        if (islogical(name))
            return t->asboolean(f) ? "T" : "F";
        return t->asstring(f);
    }
    double real(std::string_view name) const
    {
        if (!valid())
            return 0;
        if (q)
            return q->asfloat(name);
        const int f = t->findfield(name);
        if (f < 0 || t->isnull(f))
            return 0;
        // A character column is read as a whole number, so a key kept as text serves whole() and
        // rounded() just as a numeric one does.
        if (t->fields()[size_t(f)].type == db::FieldType::Character)
            return double(valint64(trimblanks(t->asstring(f))));
        // A value that cannot be read as a number counts as 0, so one bad field does not stop the
        // display of a row.
        try {
            return t->asfloat(f);
        } catch (const db::Error &) {
            return 0;
        }
    }
    bool boolean(std::string_view name) const
    {
        if (!valid())
            return false;
        // A query gives no column type here, so both forms of true are accepted: a number other
        // than 0, or the text T.
        if (q)
            return q->asinteger(name) != 0 || q->asstring(name) == "T";
        const int f = t->findfield(name);
        return f >= 0 && !t->isnull(f) && t->asboolean(f);
    }
    // Cuts the fraction off, where rounded() goes to the nearest whole number: 1203.9 gives 1203
    // here and 1204 there. The two differ for a key whose stored value lies just under a whole
    // number.
    int64_t whole(std::string_view name) const { return int64_t(std::trunc(real(name))); }
    int64_t rounded(std::string_view name) const { return std::llround(real(name)); }
};

// The address of a street and a house number, joined as the register shows it.
std::string streetandnumber(const std::string &street, const std::string &number)
{
    return trimblanks(number).empty() ? street : street + " No " + number;
}

std::string idealpart(const trow &r, std::string_view share, std::string_view whole)
{
    // A row with no EGN shows no share at all, even if its share fields hold numbers.
    if (trimblanks(r.text("EGN")).empty())
        return {};
    std::string number, unit;
    idealparttext(int32_t(r.whole(share)), r.real(whole), 1, number, unit);
    return number + " " + unit;
}

// The rows of a master with no row: a key no row holds.
std::string nokey(const db::Table &t, std::string_view field)
{
    // The key has to suit the type of the indexed field: a control character for text, -1 for the
    // rest, also when the field is not found. With such a range the detail shows no rows instead
    // of the whole table.
    const int f = t.findfield(field);
    if (f >= 0 && t.fields()[size_t(f)].type == db::FieldType::Character)
        return std::string("\x01");
    return "-1";
}

bool sameorigin(std::string_view a, std::string_view b)
{
    // The comparison is byte by byte, so the same folder written in another way counts as a new
    // one and the tables are opened again.
    return a == b;
}

} // namespace

bool &imotallowners()
{
    // One switch for the whole process, shared by all instances and off at first. Callers set it
    // through the returned reference. acceptrow reads it as it tests a row, so setting it does not
    // by itself move a cursor or test the rows anew.
    static bool on = false;
    return on;
}

bool &sgradiallowners()
{
    static bool on = false;
    return on;
}

// The state of one dataset. def points into the constant list and so stays good for the whole run;
// table is null while the file is closed or could not be opened, and users of table() must test
// for that.
struct T_dmCadData::tcomponent {
    const ttabledef *def = nullptr;
    std::string name;
    std::string tablename;
    std::unique_ptr<db::Table> table;
};

T_dmCadData::T_dmCadData(const std::string &code, const std::string &folder)
{
    for (const ttabledef &d : tabledefs) {
        auto c = std::make_unique<tcomponent>();
        c->def = &d;
        c->name = d.name;
        // Design-time names, whose first five characters give way to the district.
        c->tablename = "00000" + std::string(d.suffix) + ".DBF";
        tables_.push_back(std::move(c));
    }
    for (std::string_view q : querynames)
        queries_.push_back(std::make_unique<tdmquery>(std::string(q), std::string()));
    // This comes last because it renames, points and opens the components and queries built above.
    // With an empty or refused code the object still stands, with its design-time names and no
    // open table.
    SetDirEknm(folder, code);
}

T_dmCadData::~T_dmCadData()
{
    for (auto &c : tables_)
        c->table.reset();
    for (auto &q : queries_)
        q->close();
}

// Takes the folder first and the code second, the reverse of the constructor. It changes nothing
// for an empty or invalid code, so the district that was open stays open.
void T_dmCadData::SetDirEknm(const std::string &folder, const std::string &code)
{
    if (code.empty())
        return;
    const std::string base = withseparator(folder);
    // The same district in the same folder is not opened again; Refreshtables is there for
    // rereading it. After CloseTables the code is empty, so this test fails and the same district
    // can be opened anew.
    if (sameorigin(folder_, base) && sameorigin(code_, code))
        return;
    // The code becomes file names: anything but an EKATTE is refused like
    // an empty one.
    if (!cadreg::validekatte(code))
        return;
    // Both members are set before the loops because setquerytexts and opentable build their file
    // names from them.
    code_ = code;
    folder_ = base;
    for (auto &c : tables_) {
        c->table.reset();
        // The first five characters are exchanged, so 00000KE.DBF becomes 12345KE.DBF for the code
        // 12345. This can be repeated for the next district because a code is again five
        // characters long. The min keeps substr from throwing on a shorter name.
        c->tablename = code + c->tablename.substr(std::min<size_t>(5, c->tablename.size()));
    }
    for (auto &q : queries_) {
        q->close();
        q->setfolder(base);
    }
    setquerytexts();
    OpenTables();
}

void T_dmCadData::setquerytexts()
{
    // The district's names are the only part of a text that comes from
    // data, and they are five digits.
    const auto file = [this](std::string_view suffix) {
        // The name begins with digits and has a dot in it, which plain SQL does not accept as a
        // table name, so it goes in as a quoted identifier.
        return db::quoteidentifier(code_ + std::string(suffix) + ".dbf");
    };
    const std::string ke = file("ke"), sg = file("sg"), gi = file("gi"), le = file("le"), za = file("za"),
                      np = file("np"), ap = file("ap");
    // Only the texts are set here; Refreshtables is what opens the queries. The names in the
    // select lists are part of the contract with lookupdefs and computed(): the alias DL_1, for
    // instance, is the key that the DLNAME lookup reads.
    const auto set = [this](std::string_view name, std::string sql) { query(name)->setsql(std::move(sql)); };
    set("qIMSGR", "select K.NOMKE, K.NOMUL, K.NOM, K.VS, K.TYP, K.REG, S.PLOST, S.ETAJ, S.OLDNOM, S.FUNCP, "
                  "S.FUNCPNEW, S.CONST from " +
                      ke + " K join " + sg + " S on K.NOMKE = S.NOMKE");
    set("qIMLES", "select G.NOMKE, G.NOMLE, G.OTDEL, G.PODOTDEL, G.AREA, L.DL as DL_1, L.VG, L.DV, L.MES, "
                  "L.VP, L.PROIZHOD, L.PRED, L.PODNOMER from " +
                      gi + " G join " + le + " L on G.NOMLE = L.NOMKE");
    set("qrenom", "");
    set("qImPlan",
        "select * from " + za + " Z left join " + np + " P on Z.PLAN = P.PLAN order by P.ZAPD desc");
    set("qSgrAP", "select * from " + ap);
    set("qPlanove", "select * from " + np + " order by ZAPD desc");
    set("qAllSoAddr", "select A.*, S.BLOK as sgblok from " + ap + " A left join " + ke +
                          " K on A.NOMKE = K.NOMKE left join " + sg + " S on S.NOMKE = A.NOMKE");
    set("qAP", "select NOMKE, NOMAP from " + ap);
}

void T_dmCadData::OpenTables()
{
    // A table that is already open is left as it is, so a second call only tries those that failed
    // or were closed.
    for (auto &c : tables_)
        if (!c->table)
            opentable(*c);
    // This is a separate pass, since a detail can be ranged only when both it and its master are
    // open. Only datasets without a master start it; afterscroll goes down from them, for example
    // from tNomKE to tSobstLookUp and on to tLicIm.
    for (auto &c : tables_)
        if (c->table && c->def->master.empty())
            afterscroll(c->name);
}

// Opens one component, sets its index and filter and goes to its first row. A failure is shown to
// the user and leaves the table null, and the caller can go on with the next one. The range by
// master is not set here but in afterscroll.
void T_dmCadData::opentable(tcomponent &c)
{
    if (code_.empty())
        return;
    try {
        const auto path = findfile(folder_ + c.tablename);
        try {
            c.table = std::make_unique<db::Table>(path);
        } catch (const db::Error &e) {
            // A file the system keeps from writing still shows its rows.
            if (e.code() != db::Error::Code::readonly)
                throw;
            c.table = std::make_unique<db::Table>(path, db::Table::Mode::readonly);
        }
        // setrange and findkey work on the current index, so the tag is set before anything else
        // uses the table. An error here closes the table again, in the same way as a file that
        // does not open.
        if (!c.def->tag.empty()) {
            c.table->addindex(c.def->tag);
            c.table->setindex(c.def->tag);
        }
    } catch (const std::exception &e) {
        c.table.reset();
        showmsg(std::string("Грешка "_w) + c.name + " " + c.tablename + "....... " + e.what());
        return;
    }
    const std::string_view n = c.name;
    // These are the components acceptrow has a rule for. A rule added there has no effect until
    // its component is named here as well.
    if (n == "tNomKE" || n == "tNomKESgradi" || n == "tSobstLookUp" || n == "tOtSgradi" || n == "tRajMas" ||
        n == "tOldRajon") {
        // The callback keeps this pointer and the object's own address. The component stays where
        // it is because it lives on the heap under its unique_ptr, and the list is filled only in
        // the constructor.
        const tcomponent *self = &c;
        c.table->setfiltercallback([this, self](const db::Table &t) { return acceptrow(*self, t); });
        c.table->setfiltered(true);
    }
    // Goes first only after the filter is on, so that the cursor starts on a row the filter
    // accepts.
    c.table->first();
}

// The filter of the components that opentable lists; a component without a rule keeps all its
// rows. Two of the rules read the current row of a master table, so their result changes when that
// master moves.
bool T_dmCadData::acceptrow(const tcomponent &c, const db::Table &t) const
{
    const trow r{&t, nullptr};
    const std::string_view n = c.name;
    try {
        if (n == "tNomKE") {
            const int64_t key = r.whole("NOMKE");
            // The last two digits of a key number a building and the four before them the
            // property. So 12003400 is a property and is accepted, 12003405 is a building on it
            // and belongs to tNomKESgradi below, and 12000000 has no property number and is left
            // out.
            return key > 0 && key % 100 == 0 && key % 1000000 != 0;
        }
        if (n == "tNomKESgradi") {
            const int64_t key = r.whole("NOMKE");
            return key > 0 && key % 100 != 0;
        }
        if (n == "tSobstLookUp") {
            if (imotallowners())
                return true;
            const db::Table *master = table("tNomKE");
            // Without the switch, a right is shown only if its DATATYPE equals that of the
            // property now current in tNomKE. If that table is closed or has no row, only rights
            // with an empty DATATYPE pass.
            return t.asstring("DATATYPE") == (master && !master->empty() ? master->asstring("DATATYPE") : "");
        }
        if (n == "tOtSgradi") {
            // Tested before the switch, so rows with a NOMAP stay out of this dataset even when
            // all owners are asked for.
            if (!trimblanks(t.asstring("NOMAP")).empty())
                return false;
            if (sgradiallowners())
                return true;
            const db::Table *master = table("tNomKESgradi");
            return t.asstring("DATATYPE") == (master && !master->empty() ? master->asstring("DATATYPE") : "");
        }
        if (n == "tRajMas")
            return r.whole("IMTYPE") == 1;
        if (n == "tOldRajon") {
            const int64_t key = r.rounded("NOMKE");
            // Keeps the keys that have neither a property nor a building part.
            return nomkeproperty(key) == 0 && nomkebuilding(key) == 0;
        }
    } catch (const std::exception &e) {
        // A row that raises an error is reported and hidden, and the exception does not travel up
        // through the table's cursor movement that called the filter.
        showmsg(std::string("Грешка "_w) + e.what());
        return false;
    }
    return true;
}

void T_dmCadData::CloseTables()
{
    for (auto &c : tables_) {
        try {
            c->table.reset();
        } catch (const std::exception &e) {
            showmsg(std::string("Грешка при затваряне на "_w) + c->name + "\n" + e.what());
            return;
        }
    }
    for (auto &q : queries_)
        q->close();
    // The empty code marks the district as closed: Refreshtables and opentable then do nothing,
    // and SetDirEknm accepts the same code again.
    code_.clear();
}

// Closes and reopens the tables of the current district and runs its queries, so that the rows are
// read afresh. Cursors do not keep their places: each reopened table starts at its first row.
void T_dmCadData::Refreshtables()
{
    if (code_.empty())
        return;
    for (auto &c : tables_) {
        c->table.reset();
        opentable(*c);
        // The first table that does not open ends the refresh; opentable has already shown the
        // message for it.
        if (!c->table)
            return;
    }
    // The reopened tables have lost their ranges, so the details are narrowed again from each
    // master downwards.
    for (auto &c : tables_)
        if (c->def->master.empty())
            afterscroll(c->name);
    for (auto &q : queries_) {
        // qrenom has no text after setquerytexts, so it is passed over here unless another text
        // has been set.
        if (q->sql().empty())
            continue;
        try {
            q->open();
        } catch (const std::exception &) {
            return;
        }
    }
}

std::string T_dmCadData::padleftstr(std::string_view text, int width)
{
    return shortpadleft(text, width);
}

std::string T_dmCadData::newsqlfilename()
{
    // The clock and the random device are mixed for the seed, so that two calls close together are
    // unlikely to draw the same number. The name is only drawn: no file is created, and none is
    // looked for.
    std::mt19937 generator(uint32_t(std::chrono::system_clock::now().time_since_epoch().count()) ^
                           std::random_device{}());
    std::uniform_int_distribution<int64_t> number(0, 1109999999);
    return "sql" + std::to_string(number(generator)) + ".sql";
}

// Tells the module's own datasets from other names. A component is found even when its table is
// closed, and lookup() relies on this to tell a closed district table from a national one.
T_dmCadData::tcomponent *T_dmCadData::find(std::string_view component) const
{
    for (const auto &c : tables_)
        if (c->name == component)
            return c.get();
    return nullptr;
}

// Null for an unknown name, for a query and for a table that is not open. The table stays owned by
// the component, so the pointer is dead after SetDirEknm changes the district, or after
// CloseTables or Refreshtables. It is not const although the method is, which lets lookup() move
// cursors.
db::Table *T_dmCadData::table(std::string_view component) const
{
    tcomponent *c = find(component);
    return c ? c->table.get() : nullptr;
}

std::string T_dmCadData::tablename(std::string_view component) const
{
    tcomponent *c = find(component);
    return c ? c->tablename : std::string();
}

tdmquery *T_dmCadData::query(std::string_view component) const
{
    for (const auto &q : queries_)
        if (q->name() == component)
            return q.get();
    return nullptr;
}

std::vector<std::string> T_dmCadData::components() const
{
    std::vector<std::string> names;
    for (const auto &c : tables_)
        names.push_back(c->name);
    for (const auto &q : queries_)
        names.push_back(q->name());
    return names;
}

// To be called with the master's name after its cursor has moved. It limits each open detail to
// the rows that have the master's key, goes to the first of them and does the same for the details
// of that detail. The recursion ends because no chain of masters in tabledefs leads back to
// itself.
void T_dmCadData::afterscroll(std::string_view master)
{
    const db::Table *m = table(master);
    for (auto &c : tables_) {
        if (c->def->master != master || !c->table)
            continue;
        db::Table &detail = *c->table;
        std::string key;
        if (m && !m->empty()) {
            // A numeric key is passed as the digits of a whole number, without decimals; a text
            // key goes as it is stored.
            const trow r{m, nullptr};
            key = r.isnumber(c->def->masterfield) ? std::to_string(r.whole(c->def->masterfield))
                                                  : m->asstring(c->def->masterfield);
        } else {
            key = nokey(detail, c->def->tag);
        }
        try {
            detail.setrange({key}, {key});
        } catch (const db::Error &) {
            // A key the detail's index does not take leads to an empty detail, so the rows of the
            // previous master do not stay on view.
            detail.setrange({nokey(detail, c->def->tag)}, {nokey(detail, c->def->tag)});
        }
        detail.first();
        // The detail must already stand on its new first row, because that row's key sets the
        // range one level further down.
        afterscroll(c->name);
    }
}

// Returns the result field of the first source row whose keyfield equals key, or an empty text if
// the key is blank, the source is not open or no row matches. It first tries the index, then walks
// the rows, and finally puts the source's cursor back.
std::string T_dmCadData::lookup(std::string_view source, std::string_view keyfield, std::string_view key,
                                std::string_view result) const
{
    if (trimblanks(key).empty())
        return {};
    db::Table *t = table(source);
    // This asks whether the component exists, not whether it is open. A district table that failed
    // to open therefore gives an empty text and is not searched for among the national tables.
    const bool national = find(source) == nullptr;
    if (national)
        t = _dmNom() ? _dmNom()->table(source) : nullptr;
    if (!t || t->findfield(keyfield) < 0)
        return {};
    const trow r{t, nullptr};
    // A numeric key field is compared by value, so 7 and 7.00 match; other fields are compared as
    // text with outer blanks removed on both sides.
    const bool numeric = r.isnumber(keyfield);
    const std::string wanted = trimblanks(key);
    const double number = textdouble(wanted);
    // The table may be the one shown on screen or the master of others, so its place is remembered
    // before the search moves it.
    const uint32_t keep = t->recno();
    std::string value;
    bool found = false;
    // A dataset kept in the order of the key field finds the row by its
    // index (an owner among the district's subjects, for every right shown);
    // a key stored otherwise than given falls back to the walk.
    if (!national && !numeric && same(t->indexname(), keyfield) && !t->filtered()) {
        try {
            // The hit counts only if the row's own key, without blanks, equals the wanted one;
            // otherwise the walk below decides.
            found = t->findkey({std::string(key)}) && trimblanks(t->asstring(keyfield)) == wanted;
        } catch (const db::Error &) {
            found = false;
        }
        // The value is read while the cursor is on the row found. It goes through fieldtext, so
        // the result may be a computed field or another lookup. The loop below still goes to the
        // first row but does not run its body.
        if (found)
            value = fieldtext(source, result);
    }
    for (t->first(); !t->eof() && !found; t->next()) {
        found = numeric ? r.real(keyfield) == number : trimblanks(t->asstring(keyfield)) == wanted;
        if (!found)
            continue;
        // zemime is no plain column of this table: it is joined from SELO and IME with a space
        // between them.
        if (national && source == "tNZEML" && result == "zemime")
            value = t->asstring("SELO") + " " + t->asstring("IME");
        else if (national)
            value = r.text(result);
        else
            value = fieldtext(source, result);
        break;
    }
    // With no earlier record number, or one that cannot be reached any more, the cursor goes to
    // the first row.
    if (keep == 0 || !t->moveto(keep))
        t->first();
    return value;
}

// Joins the owners recorded in tOTDelbaNew for the IMOT1 of the current history row, one after
// another in a single text. It is empty if that table is closed or has no row for the key. Unlike
// lookup(), it leaves the cursor of tOTDelbaNew where the reading ended.
std::string T_dmCadData::alldata(const db::Table &history) const
{
    db::Table *owners = table("tOTDelbaNew");
    if (!owners)
        return {};
    std::string text;
    try {
        const std::string key = std::to_string(int64_t(std::trunc(history.asfloat("IMOT1"))));
        if (!owners->findkey({key}))
            return {};
        const trow o{owners, nullptr};
        const int64_t nomke = o.whole("NOMKE");
        // The table is ordered by NOMKE, so the owners of one property lie together and the first
        // other key ends the loop.
        for (; !owners->eof() && o.whole("NOMKE") == nomke; owners->next())
            text += std::string(" ЕГН:"_w) + owners->asstring("EGN") + std::string(" ИМЕ:"_w) +
                    fieldtext("tOTDelbaNew", "IME") + std::string(" Номер на док: "_w) +
                    owners->asstring("NOMDOK") + std::string(" Дата на док: "_w) + o.text("DATDOK");
    } catch (const std::exception &) {
        // The text ends where the error came.
    }
    return text;
}

// Builds the fields that no table stores. known tells an answer from a miss: with true, an empty
// text is the final value; with false, fieldtext goes on to the stored columns. c is null for a
// query, whose row is then found by the name n.
std::string T_dmCadData::computed(const tcomponent *c, std::string_view n, std::string_view field,
                                  bool &known) const
{
    known = true;
    const trow r = c ? trow{c->table.get(), nullptr} : trow{nullptr, query(n)};
    const auto is = [&](std::string_view component, std::string_view name) {
        return n == component && same(field, name);
    };
    // Dividing by 100 drops the building digits and the remainder gives them: 12003405 has NOMIM
    // 120034 and, in tNomKESgradi, SgrNomer 5.
    if (is("tNomKE", "NOMIM"))
        return std::to_string(r.whole("NOMKE") / 100);
    if (is("tNomKE", "CADID"))
        return idtext(r.rounded("NOMKE"));
    if (is("tNomKESgradi", "SgrNomer"))
        return std::to_string(r.whole("NOMKE") % 100);
    if (is("tNomKESgradi", "ImNomer")) {
        // The identifier is put together from region and property alone, so a building's row shows
        // the number of the property it stands on.
        const int64_t key = r.whole("NOMKE");
        return cadidfromparts(nomkeregion(key), nomkeproperty(key), 0, 0);
    }
    if (is("tNomKESgradi", "fulladress"))
        return streetandnumber(fieldtext(n, "ulime"), r.text("NOM"));
    if (is("qIMSGR", "nomsgr"))
        return std::to_string(r.whole("NOMKE") % 100);
    if (is("qIMSGR", "fulladdress"))
        return streetandnumber(fieldtext(n, "ulname"), r.text("NOM"));
    // The last three digits are dropped, so 12003 gives 12.
    if (is("qIMLES", "otdelvalue"))
        return std::to_string(r.whole("NOMLE") / 1000);
    if (is("tDanniLes", "OTDEL"))
        return std::to_string(r.whole("NOMKE") / 1000);
    // A street is its kind followed by the name in quotes. ulime is empty when the name is, while
    // ulime1 keeps the street text and adds the place after a comma if one is found. A row without
    // NOMUL gives an empty text for both.
    if (n == "tNomUl" && (same(field, "ulime") || same(field, "ulime1"))) {
        if (trimblanks(r.text("NOMUL")).empty())
            return {};
        const std::string name = trimblanks(r.text("IME"));
        const std::string street = trimblanks(r.text("VID")) + "\"" + name + "\"";
        if (same(field, "ulime"))
            return name.empty() ? std::string() : street;
        const std::string place = fieldtext(n, "zemlname");
        return place.empty() ? street : street + ", " + place;
    }
    if (is("tNomPlanove", "nomdat"))
        return r.text("ZAPN") + "/" + fieldtext(n, "ZAPD");
    if (is("tFizIUridLica", "fulladress") || is("tpersons", "fulladdr")) {
        if (trimblanks(r.text("EGN")).empty())
            return {};
        const std::string address =
            addresstext(fieldtext(n, "zemime"), n == "tpersons" ? "" : " ", fieldtext(n, "ulime"),
                        r.text("NOM"), r.text("BLOK"), r.text("VHOD"), r.text("ETAJ"), r.text("NOMAP"));
        return n == "tpersons" ? address : hashtonumero(address);
    }
    if (is("tFizIUridLica", "aktiznomdatetom")) {
        std::string text;
        if (const std::string s = fieldtext(n, "aktizdname"); !trimblanks(s).empty())
            text += s + ", ";
        if (const std::string s = fieldtext(n, "widregname"); !trimblanks(s).empty())
            text += std::string("рег. "_w) + s + ", ";
        if (const std::string s = r.text("REGTOM"); !trimblanks(s).empty())
            text += std::string("том. "_w) + s + ", ";
        if (const std::string s = r.text("REGPART"); !trimblanks(s).empty())
            text += std::string("парт. "_w) + s;
        return text;
    }
    // This is the name that the owner lookups return: when NASLE is set, a prefix goes before IME.
    if (is("tFizIUridLica", "persname1"))
        return r.boolean("NASLE") ? std::string("н-ци на "_w) + r.text("IME") : r.text("IME");
    if ((n == "tOtnSobst" || n == "tSobstLookUp" || n == "tOtSgradi") && same(field, "IDPTEXT"))
        return idealpart(r, "IDP1", "IDP2");
    // This dataset keeps its shares in API1 and API2, where the three above use IDP1 and IDP2.
    if (is("tOtSO", "IDPTEXT"))
        return idealpart(r, "API1", "API2");
    if (is("tDopDanniIm", "OLDNOMER")) {
        std::string text = trimblanks(r.text("OLDNOMKE"));
        if (const std::string kw = trimblanks(r.text("KW")); !kw.empty())
            text += std::string(", кв. "_w) + kw;
        if (const std::string parcel = trimblanks(r.text("PARCEL")); !parcel.empty())
            text += std::string(", п. "_w) + parcel;
        return text;
    }
    if (is("tPridavMest", "KW") || is("tPridavMest", "ParcelNom")) {
        const int64_t parcel = r.whole("PARCEL");
        if (parcel == 0)
            return {};
        // One number holds both parts: 51207 gives 5 for KW, and the next two digits, 12, go to
        // smallroman for ParcelNom. The last two digits are not shown by either field.
        return same(field, "KW") ? std::to_string(parcel / 10000) : smallroman(int32_t(parcel % 10000 / 100));
    }
    if (is("tStarK", "IMOTOLD"))
        return std::to_string(r.whole("NOMKE") / 100);
    if (is("tStarK", "CADIDOLD"))
        return idtext(r.rounded("NOMKE"));
    if (is("tImParc", "Imot"))
        return idtext(r.rounded("NOMKE"));
    if (is("tImParc", "adress")) {
        const std::string street = stripspaces(fieldtext(n, "NameUl")), number = stripspaces(r.text("NOM"));
        if (street.empty())
            return {};
        return number.empty() ? street : street + " No " + number;
    }
    if (is("tIM", "NOMSGR"))
        return std::to_string(r.whole("NOMKE") % 100);
    // The two fields differ only in the columns they read: IMOT1 with NOMAP1, or IMOT2 with
    // NOMAP2. A zero key gives an empty text, and a blank NOMAP is passed on as unit 0.
    if (n == "thisnew" && (same(field, "cadid1") || same(field, "cadid2"))) {
        const bool first = same(field, "cadid1");
        const int64_t key = r.whole(first ? "IMOT1" : "IMOT2");
        if (key == 0)
            return {};
        const std::string unit = trimblanks(r.text(first ? "NOMAP1" : "NOMAP2"));
        return cadidstr(unit.empty() ? 0 : int32_t(valint64(unit)), true, key);
    }
    if (is("tHisold", "alldata"))
        return c && c->table ? alldata(*c->table) : std::string();
    known = false;
    return {};
}

// The text of one field in the current row, as it is shown. The first match wins: a lookup, a
// computed field, a stored column with its own format, and last the plain stored value. No row or
// an unknown column gives an empty text. Many values are scaled or reworded, so for arithmetic the
// table itself has to be read.
std::string T_dmCadData::fieldtext(std::string_view component, std::string_view field) const
{
    const tcomponent *c = find(component);
    const trow r = c ? trow{c->table.get(), nullptr} : trow{nullptr, query(component)};
    if (!r.valid())
        return {};
    const std::string_view n = component;
    for (const tlookupdef &l : lookupdefs)
        if (l.component == n && same(l.field, field))
            return lookup(l.source, l.sourcekey, r.text(l.key), l.result);
    bool known = false;
    std::string value = computed(c, n, field, known);
    if (known)
        return value;
    if (!r.has(field))
        return {};
    const auto is = [&](std::string_view name, std::string_view f) { return n == name && same(field, f); };
    const auto in = [&](std::initializer_list<std::string_view> names) {
        return std::any_of(names.begin(), names.end(), [&](std::string_view f) { return same(field, f); });
    };
    // The stored number is a thousand times the one shown: 12345 reads 12.345. setfieldtext
    // multiplies by the same factor, and the two have to be changed together.
    if (n == "tNomKE" && in({"A2", "A3"}))
        return fixed(r.real(field) / 1000, 7, 3);
    if ((n == "tNomKE" && in({"KAT", "KAT2", "KAT3"})))
        return smallroman(int32_t(r.whole(field)));
    if (is("tNomKE", "SUMA4"))
        return fixed(r.real(field), 1, 2);
    // The number comes from the dataset's own row; qIMLES only decides whether it is shown. With
    // that query closed or past its last row, HANDLE and AREA are empty.
    if (is("tNomKE", "HANDLE") || is("qIMLES", "AREA")) {
        const tdmquery *les = query("qIMLES");
        return les->isopen() && !les->eof() ? fixed(r.real(field), 9, 0) : std::string();
    }
    if (is("tFizIUridLica", "NASLE")) {
        // The word appears only for the subject kinds 1 and 5; for other kinds the mark is not
        // shown even if it is set.
        const int64_t kind = r.whole("VID");
        return (kind == 1 || kind == 5) && r.boolean("NASLE") ? std::string("Наследници"_w) : std::string();
    }
    if (is("tFizIUridLica", "UDNASL"))
        return hashtonumero(r.text(field));
    if (is("tPridavMest", "URED")) {
        // There are three outcomes: yes if the mark is set, no if it is not but the row has a
        // PARCEL, and an empty text for a row without one.
        if (r.boolean("URED"))
            return std::string("Да"_w);
        return trimblanks(r.text("PARCEL")).empty() ? std::string() : std::string("Не"_w);
    }
    if (is("tPridavMest", "NOMKE")) {
        const int64_t key = r.rounded("NOMKE");
        return key > 0 ? idtext(key) : std::string();
    }
    if (is("tPridavaemiM", "NOMKE"))
        return idtext(r.rounded("NOMKE"));
    if (is("tNomKESgradi", "NOMKE") || is("thisnew", "IMOT2") || is("tHisold", "IMOT1") ||
        is("tIMOGR", "NOMKE")) {
        const int64_t key = r.whole(field);
        // A zero key is shown as empty, except in tNomKESgradi, where it is still written out as
        // an identifier.
        return key == 0 && n != "tNomKESgradi" ? std::string() : idtext(key);
    }
    if ((n == "thisnew" || n == "tHisold") && same(field, "TYP")) {
        const int64_t kind = r.whole("TYP");
        return kind == 1   ? std::string("обединение"_w)
               : kind == 2 ? std::string("разделяне"_w)
                           : std::string();
    }
    if (is("qIMSGR", "REG")) {
        if (r.whole("NOMKE") == 0)
            return {};
        return r.boolean("REG") ? std::string("В"_w) : std::string("Извън"_w);
    }
    if (is("tRajMas", "PLOST"))
        return fixed(r.real(field) / 1000, 7, 3);
    if (n == "tRatZem" && in({"OCAREA", "IMAREA"}))
        return r.real(field) > 0 ? fixed(r.real(field) / 1000, 7, 3) : std::string();
    // The divisor is 10000 here, not the 1000 used for the other areas: 25000 reads 2.500.
    if (is("tDanniLes", "PLOST"))
        return fixed(r.real(field) / 10000, 7, 3);
    // -1 stands for no choice and is shown as empty; setfieldtext stores -1 for an empty text, so
    // the value survives both ways.
    if ((n == "tSobstLookUp" || n == "tOtSgradi" || n == "tOtSO") && same(field, "PTYPE"))
        return r.whole("PTYPE") == -1 ? std::string() : std::to_string(r.whole("PTYPE"));
    if (is("tSobstLookUp", "DOPDOC")) {
        const std::string doc = trimblanks(r.text("DOPDOC"));
        return doc.empty() || doc == "0" ? std::string("Не"_w) : std::string("Да"_w);
    }
    return r.text(field);
}

// Stores typed text in the current row, undoing the scaling and wording that fieldtext applies to
// the same fields. The caller must have put the table into an editing state first and has to post
// the row afterwards. False means the text was not accepted; it is also the answer for a query, an
// unknown column and a table that is only being browsed.
bool T_dmCadData::setfieldtext(std::string_view component, std::string_view field, std::string_view text)
{
    db::Table *t = table(component);
    if (!t || t->state() == db::Table::State::browse)
        return false;
    const int f = t->findfield(field);
    if (f < 0)
        return false;
    const std::string_view n = component;
    const std::string typed = trimblanks(text);
    const auto in = [&](std::initializer_list<std::string_view> names) {
        return std::any_of(names.begin(), names.end(), [&](std::string_view x) { return same(field, x); });
    };
    // Takes the system's decimal separator as well as a point, so with a comma set both 12,5 and
    // 12.5 give 12.5. The whole text must be a finite number; an empty text, trailing letters, inf
    // and nan are refused.
    const auto number = [&](double &value) {
        std::string dotted = typed;
        replacechar(dotted, formatsettings.decimalseparator, '.');
        if (dotted.empty())
            return false;
        char *end = nullptr;
        value = std::strtod(dotted.c_str(), &end);
        return *end == '\0' && std::isfinite(value);
    };
    if (t->fields()[size_t(f)].type == db::FieldType::Date) {
        if (typed.empty()) {
            t->clear(f);
            return true;
        }
        setdatefield(*t, f, typed);
        // Success is judged by the field: if it holds no date after the call, the text was not
        // accepted.
        return !t->isnull(f);
    }
    if (n == "tNomKE" && in({"A2", "A3"})) {
        double value = 0;
        if (!number(value))
            return false;
        // Scales up by 1000 and keeps three decimals, which removes the noise of the
        // multiplication: 12.345 is stored as 12345 and 0.0123456 as 12.346.
        t->setfloat(f, std::round(value * 1000 * 1000) / 1000);
        return true;
    }
    if ((n == "tNomKE" || n == "tNomKESgradi") && same(field, "VS")) {
        // An empty text stays empty here, whereas NOMUL below is padded to five characters even
        // when nothing was typed.
        t->setstring(f, typed.empty() ? std::string() : padleft(typed, 2));
        return true;
    }
    if (same(field, "NOMUL") &&
        (n == "tNomKE" || n == "tNomKESgradi" || n == "tFizIUridLica" || n == "tStarK" || n == "tpersons" ||
         n == "tLicSgr" || n == "tLicIm" || n == "tLicImSK")) {
        t->setstring(f, padleft(typed, 5));
        return true;
    }
    if (n == "tNomKE" && in({"OGR1", "OGR2", "OGR3"})) {
        if (typed.empty()) {
            t->setinteger(f, 0);
            return true;
        }
        // INT32_MIN serves as the mark for text that is no number, so that 0 and negative numbers
        // can still be stored.
        const int32_t value = strtointor(typed, INT32_MIN);
        if (value == INT32_MIN)
            return false;
        t->setinteger(f, value);
        return true;
    }
    if (n == "tFizIUridLica" && same(field, "UDNASL")) {
        t->setstring(f, hashtonumero(std::string(text)));
        return true;
    }
    if (n == "tPridavaemiM" && same(field, "NOMKE")) {
        if (typed.empty()) {
            t->setinteger(f, 0);
            return true;
        }
        // The typed identifier is turned back into a key. The unit part that comes with it is not
        // stored, as only the key goes into the field.
        int32_t unit = 0;
        const auto key = cadidtonomke(typed, unit);
        if (!key)
            return false;
        t->setinteger(f, *key);
        return true;
    }
    if (n == "tRatZem" && in({"OCAREA", "IMAREA"})) {
        double value = 0;
        if (typed.empty()) {
            t->setfloat(f, 0);
            return true;
        }
        if (!number(value))
            return false;
        t->setfloat(f, value * 1000);
        return true;
    }
    if ((n == "tSobstLookUp" || n == "tOtSgradi" || n == "tOtSO") && same(field, "PTYPE")) {
        if (typed.empty()) {
            t->setinteger(f, -1);
            return true;
        }
        const int32_t value = strtointor(typed, INT32_MIN);
        if (value == INT32_MIN)
            return false;
        t->setinteger(f, value);
        return true;
    }
    // Fields without a rule of their own take the text as typed, blanks included. A value the
    // column refuses gives false instead of an exception.
    try {
        t->setstring(f, text);
    } catch (const db::Error &) {
        return false;
    }
    return true;
}

namespace
{
// The labels the district's tables give their columns, by table suffix.
struct tdisplaylabel {
    // Labels go by file suffix, so all components opened on the same file share them.
    std::string_view suffix, field, label;
};
const tdisplaylabel displaylabels[] = {
    {"SO", "EGN", "ЕГН/Б|ЛСТАТ"_w},
    {"SO", "IME", "Име"_w},
    {"SO", "EKNM", "ЕКАТТЕ"_w},
    {"SO", "NOMUL", "улица"_w},
    {"SO", "NOM", "№"_w},
    {"SO", "BLOK", "блок"_w},
    {"SO", "VHOD", "вход"_w},
    {"SO", "NOMAP", "ап."_w},
    {"SO", "ETAJ", "атаж"_w},
    {"SO", "VID", "Вид на субекта"_w},
    {"SO", "WHNOMER", "Вх.номер"_w},
    {"SO", "WHNOMER4", "Вх.номер 4"_w},
    {"SO", "DATE4", "Дата §4а"_w},
    {"SO", "DATE11", "Дата чл.11"_w},
    {"SO", "PCOD", "Пощ.код"_w},
    {"SO", "NASLE", "на насл."_w},
    {"SO", "KODSTR", "страна"_w},
    {"OT", "EGN", "ЕГН/ЕИК"_w},
    {"NU", "NOMUL", "Номер"_w},
    {"NU", "VID", "Вид"_w},
    {"NU", "IME", "Име"_w},
    {"NU", "EKNM", "ЕКАТТЕ"_w},
    {"NU", "GRAO", "код ГРАО"_w},
    {"NP", "PLAN", "Код"_w},
    {"NP", "NAME", "Име на плана"_w},
    {"NP", "ZAPN", "Заповед щ"_w},
    {"NP", "ZAPD", "Заповед дата"_w},
    {"NP", "NA", "Издател"_w},
    {"IZ", "COD", "Код"_w},
    {"IZ", "IME", "Име"_w},
    {"NK", "RAJON", "Код"_w},
    {"NK", "IME", "Име"_w},
};

std::string_view suffixof(std::string_view component)
{
    // A query or an unknown name gives an empty suffix, which no label entry has, so displaylabel
    // answers with an empty text for it.
    for (const ttabledef &d : tabledefs)
        if (d.name == component)
            return d.suffix;
    return {};
}
} // namespace

std::string T_dmCadData::displaylabel(std::string_view component, std::string_view field)
{
    const std::string_view suffix = suffixof(component);
    for (const tdisplaylabel &l : displaylabels)
        if (l.suffix == suffix && cp1251::sametext(l.field, field))
            return std::string(l.label);
    return {};
}

bool T_dmCadData::hiddenfield(std::string_view component, std::string_view field)
{
    // Applies to every component opened on the SO file, whichever name it has.
    return suffixof(component) == "SO" && cp1251::sametext(field, "RAJON");
}

// The columns of a component's grid in the order shown, or an empty list for a component without
// one. The lists are built on the first call and live until the program ends, so callers may keep
// the reference.
const std::vector<tcadcolumn> &T_dmCadData::columns(std::string_view component)
{
    static const std::vector<tcadcolumn> none;
    // The names are those that fieldtext understands, so lookup and computed fields such as Ime or
    // IDPTEXT stand beside stored ones. A field renamed in lookupdefs or computed() has to be
    // renamed here too, or its column stays empty. The third value, where given, is the width.
    static const std::vector<std::pair<std::string_view, std::vector<tcadcolumn>>> grids = {
        {"tSobstLookUp",
         {{"EGN", "ЕГН/БУЛСТАТ"_w, 13},
          {"Ime", "Име"_w, 45},
          {"VPRNAME", "Вид право"_w},
          {"vidsname", "Вид собственост"_w},
          {"DocName", "Вид на документа"_w},
          {"NOMDOK", "Док. №"_w},
          {"DATDOK", "Док. дата"_w},
          {"IDPTEXT", "Ид. части"_w},
          {"izime", "Издател"_w},
          {"REGDATE", "Дата на рег."_w},
          {"ENDDATE", "Дата прекр. на рег."_w},
          {"ptypename", "начин на придобив. и тип на разпореждане"_w},
          {"SROK", "Срок на правото"_w},
          {"DOPDOC", "Доп. докум."_w}}},
        {"tOtSgradi",
         {{"EGN", "ЕГН/БУЛСТАТ"_w, 13},
          {"Ime", "Име"_w, 45},
          {"vprname", "Вид на правото"_w},
          {"DocName", "Вид на док."_w},
          {"NOMDOK", "Номер на док."_w},
          {"DATDOK", "Дата на док."_w},
          {"IDPTEXT", "Ид. част"_w},
          {"DOCAREA", "Площ по документ"_w},
          {"PARCEL", "Парцел"_w},
          {"vidsname", "Вид собств."_w},
          {"REGDATE", "Дата на рег."_w},
          {"ENDDATE", "Дата на прекр. на рег"_w},
          {"ptypename", "Начин на придобив. и тип разпореждане"_w}}},
        {"qIMSGR",
         {{"nomsgr", "№ на сграда"_w},
          {"typname", "Тип"_w},
          {"fulladdress", "Адрес"_w},
          {"vsname", "Вид собственост"_w},
          {"funcpname", "Функционално предназначение"_w},
          {"funcpnewname", "Ново предназначение"_w},
          {"constname", "Конструкция"_w},
          {"PLOST", "Площ"_w},
          {"REG", "В регулация"_w},
          {"ETAJ", "Брой етажи"_w},
          {"OLDNOM", "Стар номер"_w}}},
        {"qIMLES",
         {{"otdelvalue", "Отдел"_w},
          {"PODNOMER", "Подотдел"_w},
          {"AREA", "Площ"_w},
          {"VGNAME", "Вид гори"_w},
          {"DVNAME", "Дървесен вид"_w},
          {"MESNAME", "Местност"_w},
          {"DLNAME", "Държавно лесничейство"_w},
          {"VPNAME", "Вид подотдел"_w},
          {"PROIZHODNAME", "Произход"_w},
          {"PREDNAME", "Предназначение"_w}}},
        {"tIMOGR",
         {{"VIDOGR", "Вид огр."_w},
          {"OGR", "Ограничение"_w, 250},
          {"docname", "Вид документ"_w},
          {"NOMDOK", "Номер на документ"_w},
          {"DATDOK", "Дата на документ"_w},
          {"izname", "Издател"_w},
          {"docname1", "Вид на документ за отмяна"_w},
          {"NOMDOK1", "Номер на документ за отмяна "_w},
          {"DATDOK1", "Дата на док. за отмяна"_w},
          {"izname1", "Издател"_w},
          {"DATATYPE", "Тип на даннита"_w},
          {"REGDATE", "Дата на регистр."_w},
          {"ENDDATE", "Дата на прекр. на рег."_w}}},
        {"tNomME", {{"MES", "Номер"_w}, {"IME", "Наименование"_w}}},
        {"tNomPlanove",
         {{"PLAN", "Номер"_w},
          {"NAME", "Име"_w},
          {"ZAPN", "Номер на заповед"_w},
          {"ZAPD", "Дата"_w},
          {"izdname", "Име на издател"_w}}},
        {"tNomUl",
         {{"NOMUL", "Улица №"_w},
          {"VID", "Вид"_w},
          {"IME", "Име"_w},
          {"EKNM", "Kод на землище"_w},
          {"zemlname", "Населено място"_w},
          {"GRAO", "Код по ГРАО"_w}}},
        {"tNomIz", {{"COD", "Номер"_w, 3}, {"IME", "Издател"_w}}},
        {"tFizIUridLica", {{"EGN", "ЕГН"_w, 13}, {"persname1", "Име"_w}, {"fulladress", "Адрес"_w}}},
        {"tPridavMest",
         {{"KW", "Номер"_w},
          {"ParcelNom", "Номер на имот"_w},
          {"URED", "Уредено"_w},
          {"NOMDOK", "Номер на док."_w},
          {"DATDOK", "Дата на док"_w},
          {"PLOST", "Площ кв. м"_w}}},
    };
    for (const auto &[name, list] : grids)
        if (name == component)
            return list;
    return none;
}
