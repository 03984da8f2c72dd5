/*
 * Answers questions about national code tables kept as dbf files in the program folder, and checks
 * land-use codes against a table of sub-compartment kinds built into the program. The free
 * functions fetch a table object from the one regcodes() instance, which opens it on first use;
 * find() makes a row current, and text() or number() then reads columns from that row. Searches by
 * site and region, and from a new functional purpose to the old one, run as SQL on the shared
 * database() instead. Site-type answers are memoized until reset() drops tables, database and
 * memos together. A missing table, tag or row does not throw from these lookups but yields empty
 * text, a fallback or a built-in default.
 */
#include "project/tables/regcodes.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "platform/db/dbf.h"
#include "platform/db/sql.h"

#include <exception>
#include <iterator>
#include <utility>

namespace
{

using db::FieldType;

// Used to make nmesto when it is missing. Character columns give their width in the first number,
// numeric ones in the second. OBLS holds the comma list of region numbers that regionsof() takes
// apart.
const tdefrec mestodefinition[] = {
    {"MESTORASTE", FieldType::Numeric, 0, 3}, {"NAME", FieldType::Character, 30, 0},
    {"SNAME", FieldType::Character, 8, 0},    {"HMIN", FieldType::Numeric, 0, 4},
    {"HMAX", FieldType::Numeric, 0, 4},       {"OBLS", FieldType::Character, 40, 0},
};

// A table made from this has no typme, naklon, izl or pochva column; mestooblrow() then reports
// those four as empty instead of failing.
const tdefrec mestoobldefinition[] = {
    {"MESTORASTE", FieldType::Numeric, 0, 3}, {"OBL", FieldType::Numeric, 0, 2},
    {"dv", FieldType::Character, 30, 0},      {"dv1", FieldType::Character, 200, 0},
    {"BOVL", FieldType::Character, 10, 0},
};

// The program folder as the tables name it, with its separator. Not cut to a
// fixed length: a deep install folder must still find its tables.
std::string nomfolder()
{
    std::string f = enginepath(programfolder());
    // The constructor of tnomfile appends the bare table name to this text, so the separator has
    // to be there exactly once.
    if (f.empty() || f.back() != '/')
        f += '/';
    return f;
}

// Fills the caller's slot on the first call and afterwards returns what it holds, so name, tags
// and definition count only while the slot is empty. After reset() the next call builds a new
// object from them. The first tag must be the code tag, because find() searches on that one.
std::unique_ptr<tnomfile> &made(std::unique_ptr<tnomfile> &object, std::string_view name,
                                std::vector<std::string> tags, std::span<const tdefrec> definition = {})
{
    if (!object)
        object = std::make_unique<tnomfile>(name, std::move(tags), definition);
    return object;
}

// A number column of the current row; nothing when it holds no number.
std::optional<int64_t> number(db::Table &t, std::string_view column)
{
    const int f = t.findfield(column);
    // A missing column and a null value give the same answer as text that is no number, so each
    // caller picks its own default and can still tell a stored 0 from nothing.
    if (f < 0 || t.isnull(f))
        return std::nullopt;
    try {
        return t.asinteger(f);
    } catch (const db::Error &) {
        return std::nullopt;
    }
}

// The column of the query's current row whose name matches; empty when none.
std::string column(db::Query &q, std::string_view name)
{
    // Columns are matched by name, not position, because the query selects * and the table on disk
    // may have a different set or order of columns.
    for (int i = 0; i < q.columncount(); ++i)
        if (cp1251::sametext(q.columnname(i), name))
            return rtrim(q.asstring(i));
    return {};
}

// The site-type row of a region; false when there is none or the table cannot
// be read.
bool mestooblrow(int32_t site, int32_t region, tmestoobl &info)
{
    regcodes().mestoobl(); // makes the table when it is missing
    db::Database *d = regcodes().database();
    if (!d)
        return false;
    try {
        // Only the first matching row is used. Making the query is inside the try as well, so a
        // table that cannot be opened ends as false, and mestooblinfo() turns to the defaults.
        db::Query q(*d, "SELECT * FROM \"nmestoobl.dbf\" WHERE MESTORASTE = :site AND OBL = :obl");
        q.bind(":site", site);
        q.bind(":obl", region);
        if (!q.step())
            return false;
        info.typme = column(q, "typme");
        info.naklon = column(q, "naklon");
        info.izl = column(q, "izl");
        info.pochva = column(q, "pochva");
        info.bovl = column(q, "bovl");
        info.dv1 = column(q, "dv1");
        info.dv = column(q, "dv");
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Stands in when mestooblrow() finds nothing. It sets just dv, dv1 and bovl; the other members
// stay as the caller passed them. Sites 131 and 152 have a bovl of their own, and the comma in it
// is part of the text, not a list separator.
void mestoobldefaults(int32_t site, tmestoobl &info)
{
    info.dv.clear();
    info.dv1.clear();
    info.bovl.clear();
    if (site == 131)
        info.bovl = "В1,2"_w;
    else if (site == 152)
        info.bovl = "А0,1"_w;
}

// The numbers 1..255 of a comma list; other items are left out.
tregionset regionsof(std::string_view list)
{
    tregionset regions;
    std::string rest(list), item;
    while (!rest.empty()) {
        nextfield(rest, ',', item);
        // An item that is no number becomes 0 and drops out through the range test below, so "3,
        // 12,300,x" sets regions 3 and 12 only. The test also has to come before the conversion to
        // size_t, where a negative number would turn into a huge index.
        const int32_t n = safestrtoint(trimblanks(item), 0);
        if (n >= 1 && n <= 255)
            regions.set(size_t(n));
    }
    return regions;
}

} // namespace

// ---- the sub-compartment kinds as built in

const std::array<tvp, vpcount> vptable = {{
    {0, "", "", "", ""},
    {1, "Семенно насаждение"_w, "2110", "2113", ",2100,1239,1922,"},
    {2, "Издънково насаждение"_w, "2110", "2113", ",2100,1239,1922,"},
    {3, "Склопена култура"_w, "2110", "2113", ",2100,1239,1922,"},
    {4, "Несклопена култура"_w, "2110", "2113", ",2100,1239,1922,"},
    {5, "Изредена култура"_w, "2110", "2113", ",2100,1239,1922,"},
    {6, "Клек"_w, "", "", ",2114,1239,1922,"},
    {7, "Сечище"_w, "", "", ",2123,2100,1239,1922,"},
    {8, "Пожарище"_w, "", "", ",2122,2420,2100,1239,1922,"},
    {9, "Голина"_w, "", "", ",2121,2100,1239,1922,"},
    {10, "Пасище в г.ф."_w, "", "", ",2260,2300,"},
    {11, "Поляна"_w, "", "", ",2221,2250,"},
    {12, "Ливада"_w, "1300", "1339", ",2212,"},
    {13, "Обработваема площ"_w, "", "", ",2210,"},
    {14, "Разсадник"_w, "", "", ",2240,2100,"},
    {15, "Камионен път"_w, "", "", ",2222,2310,"},
    {16, "Шосе"_w, "", "", ",2222,2310,"},
    {17, "Дворно място"_w, "", "", ",2224,2330,,1100"},
    {18, "Временен склад"_w, "", "", ",2225,2340,"},
    {19, "Просека"_w, "", "", ",2223,2320,2100,"},
    {20, "Нелесопригодна голина"_w, "", "", ",2226,2410,2100,1239,1922,"},
    {21, "нелесопригодна площ"_w, "", "", ",2227,2100,1239,1922,"},
    {22, "скали"_w, "", "", ",8100,"},
    {23, "блато"_w, "", "", ",4212,"},
    {24, "езеро"_w, "", "", ",4210,4211,"},
    {25, "мочур"_w, "", "", ",8500,"},
    {26, "сипей"_w, "", "", ",8300,"},
    {27, "кариера"_w, "", "", ",5217,5218,"},
    {28, "гьол"_w, "", "", ""},
    {29, "прокар"_w, "", "", ",1720,"},
    {30, "ровина"_w, "", "", ""},
    {31, "язовир"_w, "", "", ",4411,"},
    {32, "ж.п. линия"_w, "", "", ",6311,"},
    {33, "река"_w, "4100", "4112", ""},
    {34, "табан"_w, "", "", ",5311,"},
    {35, "постройка"_w, "", "", ",???,"},
    {36, "дивечова нива"_w, "", "", ",2211,"},
    {37, "изкуствено пасище"_w, "1401", "1420", ",2222,"},
    {38, "дивечова ливада"_w, "", "", ",2212,"},
    {39, "културно пасище"_w, "1401", "1420", ",2222,"},
    {40, "обр.площ в пас.компл"_w, "", "", ",1152,"},
    {41, "обраб.дивеч.просека"_w, "", "", ",2223,2320,"},
    {42, "трайно насаждение"_w, "", "", ",2213,"},
    {43, "лозе"_w, "", "", ",1213,1214,"},
    {44, "овощна градина"_w, "", "", ",1211,1212,"},
    {45, "декорат. разсадник"_w, "", "", ",1222,"},
    {46, "горски разсадник"_w, "", "", ",2240,"},
    {47, "поляна с храсти"_w, "", "", ",2221,2250,"},
    {48, "дивечова просека"_w, "", "", ",2440,2223,2320,2100,"},
    {49, "пясъци"_w, "", "", ",8200,"},
    {50, "морени"_w, "", "", ",7142,"},
    {51, "свлачище"_w, "", "", ""},
    {52, "грохот"_w, "", "", ""},
    {53, "бряг"_w, "", "", ""},
    {54, "понор"_w, "", "", ""},
    {55, "изк.нелес.голина"_w, "", "", ",2226,2227,2410,"},
    {56, "", "", "", ""},
    {57, "рудник"_w, "5210", "5216", ""},
    {58, "изкоп"_w, "", "", ",????,"},
    {59, "насип"_w, "", "", ",5300,5310,5319,"},
    {60, "дига"_w, "", "", ",4911,"},
    {61, "сгуроотвал"_w, "", "", ",9200,"},
    {62, "хвостохранилище"_w, "", "", ",9100,"},
    {63, "разливище"_w, "", "", ",????,"},
    {64, "депо"_w, "", "", ",5912,"},
    {65, "речно корито"_w, "4100", "4119", ""},
    {66, "дере"_w, "", "", ",8400,8410,"},
    {67, "водна площ"_w, "", "", ",4210,4219,4410,"},
    {68, "микроязовир"_w, "", "", ",4411,"},
    {69, "калище"_w, "", "", ",7160,"},
    {70, "канал"_w, "4500", "4519", ""},
    {71, "трансп.съоръжение"_w, "", "", ",6300,6310,"},
    {72, "гара"_w, "", "", ",6312,"},
    {73, "магистрала"_w, "", "", ",6111,"},
    {74, "улица"_w, "", "", ",3512,3513,"},
    {75, "алея"_w, "", "", ",3514,"},
    {76, "площад"_w, "", "", ",3516,"},
    {77, "паркинг"_w, "", "", ",3517,"},
    {78, "парк"_w, "3410", "3430", ""},
    {79, "градина"_w, "3410", "3430", ""},
    {80, "площ за отдих"_w, "3410", "3430", ""},
    {81, "застроена площ"_w, "3100", "3190", ""},
    {82, "волиер"_w, "", "", ",????,"},
    {83, "каптаж"_w, "", "", ",4900,4919,"},
    {84, "гробища"_w, "", "", ",3436,"},
    {85, "мера"_w, "", "", ",1430,"},
    {86, "високопл.пасище"_w, "1401", "1420", ""},
    {87, "игрище"_w, "", "", ",3431,"},
    {88, "рибарник"_w, "", "", ",4413,"},
    {89, "ски писта"_w, "", "", ",7352,"},
    {90, "сметище"_w, "", "", ",9600,9900,"},
    {91, "паметник"_w, "7260", "7271", ""},
    {92, "затон"_w, "", "", ""},
    {93, "заемна яма"_w, "", "", ",8400,8430,"},
    {94, "противопожарна просека"_w, "", "", ",2223,2320,"},
    {95, "Водопад"_w, "", "", ",4113,"},
    {96, "Газопровод"_w, "", "", ",6642,"},
    {97, "Нефтопровод"_w, "", "", ",6641,"},
    {98, "Дендрариум"_w, "", "", ""},
    {99, "седалков лифт"_w, "", "", ",7350,7359,"},
    {100, "каменна река"_w, "", "", ",7142,"},
    {101, "кабинков лифт"_w, "", "", ",7350,7359,"},
    {102, "минерализ. ивица"_w, "", "", ""},
    {103, "отбивка"_w, "", "", ",6116,"},
    {104, "тополов разсадник"_w, "", "", ",1222,2214,2240,"},
    {105, "автомобилен път земен"_w, "", "", ",6120,"},
    {106, "автомобилен път с настилка"_w, "", "", ",6120,"},
    {107, "дивечово сечище"_w, "", "", ",2123,2430,"},
    {108, "автомобилен път III категория"_w, "", "", ",6114,"},
    {109, "автомобилен път IV категория"_w, "", "", ",6115,"},
    {110, "пчелин"_w, "", "", ",няма,"_w},
    {111, "автомобилен път II категория"_w, "", "", ",6113,"},
    {112, "терен за рекултивация"_w, "", "", ""},
}};

// ---- tnomfile

tnomfile::tnomfile(std::string_view name, std::vector<std::string> tags, std::span<const tdefrec> definition)
    : tdbfile(nomfolder() + std::string(name), std::move(tags), deferopen{}),
      definition_(definition.begin(), definition.end())
{
    // While the base constructor runs, definition_ is not filled and a virtual call would not
    // reach the createtable() of this class. The base is therefore built with deferopen, and the
    // table is started only here, when both are in place.
    start();
}

bool tnomfile::createtable()
{
    // A table without a built-in definition is never created: the answer is false and the object
    // stays without a table. Of the shared tables only nmesto and nmestoobl pass a definition.
    return !definition_.empty() && createfrom(definition_);
}

// Searches the first tag for the code and leaves the found row current for text() and number().
// Callers must read their columns before the next search on the same object, since the object is
// shared and has one current row.
bool tnomfile::find(std::string_view code)
{
    if (isblank(code) || indexexpressions().empty() || !isactive())
        return false;
    touch();
    db::Table &t = dataset();
    try {
        // The tag is chosen on every search because ntpnewbyname() and ntpfromnew() switch the
        // same shared objects to another tag for a while.
        t.setindex(indexexpressions().front());
        return t.findkey({std::string(code)});
    } catch (const db::Error &) {
        return false; // no code tag, or a code the key cannot hold
    }
}

// Reads the current row, so it means something only after a successful find() or findkey(). An
// unknown column, an empty table and a value that cannot be read all give empty text.
std::string tnomfile::text(std::string_view column)
{
    if (!isactive())
        return {};
    db::Table &t = dataset();
    const int f = t.findfield(column);
    if (f < 0 || t.empty())
        return {};
    try {
        return t.asstring(f);
    } catch (const db::Error &) {
        return {};
    }
}

std::string tnomfile::lookup(std::string_view code, std::string_view column)
{
    return find(code) ? text(column) : std::string();
}

// ---- the code-table objects of the run

tregcodes::tregcodes() = default;
tregcodes::~tregcodes() = default;

// The accessors return references into objects owned by tregcodes. They stay valid until reset(),
// which destroys the objects, so do not keep one across that call.
tnomfile &tregcodes::ntp()
{
    // The second tag serves ntpfromnew(), which searches this table by the new code.
    return *made(ntp_, "nntp", {"ntp", "ntpnew"});
}
tnomfile &tregcodes::ntpnew()
{
    // The name tag serves ntpnewbyname(); find() uses the ntp tag.
    return *made(ntpnew_, "nntpnew", {"ntp", "name"});
}
tnomfile &tregcodes::vt()
{
    return *made(vt_, "nvt", {"vt", "name"});
}
tnomfile &tregcodes::vs()
{
    return *made(vs_, "nvs", {"vs", "name"});
}
tnomfile &tregcodes::dok()
{
    return *made(dok_, "ndok", {"VIDDOK", "name"});
}
tnomfile &tregcodes::mesto()
{
    return *made(mesto_, "nmesto", {"mestoraste", "name"}, mestodefinition);
}
tnomfile &tregcodes::mestoobl()
{
    return *made(mestoobl_, "nmestoobl", {"mestoraste", "obl"}, mestoobldefinition);
}
tnomfile &tregcodes::func()
{
    return *made(func_, "nfunc", {"funcp", "name"});
}

// Opens the program folder for SQL on first use. A failure is not remembered: database_ stays
// empty, this call answers nullptr, and the next one tries again. Callers must test the pointer.
db::Database *tregcodes::database()
{
    if (!database_) {
        try {
            database_ = std::make_unique<db::Database>(programfolder());
        } catch (const std::exception &) {
            return nullptr;
        }
    }
    return database_.get();
}

void tregcodes::reset()
{
    ntp_.reset();
    ntpnew_.reset();
    vt_.reset();
    vs_.reset();
    dok_.reset();
    mesto_.reset();
    mestoobl_.reset();
    func_.reset();
    database_.reset();
    // The memos hold copies of table contents, defaults for missing rows included. If they
    // survived the reset, the site-type functions would go on answering from the old tables.
    dvmemo.clear();
    mestomemo.reset();
}

tregcodes &regcodes()
{
    // Built at the first call and kept to the end of the run, so the tables and memos are shared
    // by all callers.
    static tregcodes codes;
    return codes;
}

// ---- sub-compartment kinds and territory kinds

bool ntpfitsvp(int32_t vp, std::string_view ntp)
{
    if (vp < 0 || vp >= vpcount)
        return false;
    // The kind is used directly as the index, so row n of vptable must stay the row of kind n; an
    // unused number such as 56 keeps an empty row for that reason.
    const tvp &k = vptable[size_t(vp)];
    // The code is wrapped in commas so that only a whole list item matches; otherwise "210" would
    // be found inside ",2100,".
    std::string listed = ",";
    listed.append(ntp).append(",");
    if (k.ntps.find(listed) != std::string_view::npos)
        return true;
    // Bounds are compared as text, which orders codes of equal length like numbers. For kind 1,
    // "2111" is not in the list but lies between "2110" and "2113", so it fits. A kind with empty
    // bounds accepts no non-empty code here and depends on its list alone.
    return k.ntpfrom <= ntp && ntp <= k.ntpto;
}

int32_t vtoldtonew(int32_t vt)
{
    // The index is the old kind: 1 becomes 3 and 6 becomes 2. Old 5, 7, 8 and 9 all become 7, so
    // the way back through vtnewtoold() does not restore each of them; 5 returns as 7. A value
    // outside 0..9 gives 5.
    static constexpr int32_t next[] = {0, 3, 4, 1, 5, 7, 2, 7, 7, 7};
    return vt >= 0 && vt < int32_t(std::size(next)) ? next[vt] : 5;
}

int32_t vtnewtoold(int32_t vt)
{
    // The index is the new kind. Old kinds 1 to 4, 6 and 7 survive the round trip, for example 2
    // to 4 and back to 2, so a change in one array needs the matching change in the other. A value
    // outside 0..7 gives 1.
    static constexpr int32_t old[] = {7, 3, 6, 1, 2, 4, 7, 7};
    return vt >= 0 && vt < int32_t(std::size(old)) ? old[vt] : 1;
}

// ---- land use

std::string ntpnewbyname(std::string_view name)
{
    tnomfile &f = regcodes().ntpnew();
    if (isblank(name) || !f.isactive())
        return {};
    f.touch();
    db::Table &t = f.dataset();
    std::string code;
    try {
        t.setindex("name");
        if (t.findkey({std::string(name)}))
            code = trimblanks(f.text("NTP"));
    } catch (const db::Error &) {
        // A table without its name tag names nothing.
    }
    // Set back in a try of its own, so that the shared object returns to its code tag even when
    // the search by name has thrown.
    try {
        t.setindex("ntp");
    } catch (const db::Error &) {
    }
    return code;
}

// Goes from the new land-use code to the old number through the ntpnew tag. The fallback is
// returned for a blank code, an inactive table, a missing tag, a code not found and a found row
// whose NTP holds no number.
int32_t ntpfromnew(std::string_view ntpnew, int32_t fallback)
{
    tnomfile &f = regcodes().ntp();
    if (isblank(ntpnew) || !f.isactive())
        return fallback;
    f.touch();
    db::Table &t = f.dataset();
    int32_t ntp = fallback;
    try {
        t.setindex("ntpnew");
        if (t.findkey({std::string(ntpnew)}))
            ntp = int32_t(number(t, "NTP").value_or(fallback));
    } catch (const db::Error &) {
    }
    // As in ntpnewbyname(), the code tag is restored whether or not the search succeeded.
    try {
        t.setindex("ntp");
    } catch (const db::Error &) {
    }
    return ntp;
}

// For an unknown code the name is emptied while ntpnew keeps the value the caller put in; it also
// keeps it when the row has no number in NTPNEW. The caller should therefore set ntpnew
// beforehand.
void ntpinfo(std::string_view ntp, std::string &name, int32_t &ntpnew)
{
    tnomfile &f = regcodes().ntp();
    if (!f.find(ntp)) {
        name.clear();
        return;
    }
    name = f.text("NAME");
    if (auto n = number(f.dataset(), "NTPNEW"))
        ntpnew = int32_t(*n);
}

// ---- kinds named by the national tables

std::string vtname(std::string_view vt)
{
    return regcodes().vt().lookup(vt, "name");
}

std::string vsname(std::string_view vs)
{
    return regcodes().vs().lookup(vs, "name");
}

std::string viddokname(int32_t viddok)
{
    // The key is text padded on the left to three characters, so the number 7 is searched as a
    // three-character key and not as "7".
    return regcodes().dok().lookup(padleft(std::to_string(viddok), 3), "name");
}

// ---- functional purposes

void funcpinfo(std::string_view funcp, std::string &shortname, int32_t &funcpnew)
{
    tnomfile &f = regcodes().func();
    // Set before the search so that an unknown purpose reports 100, the same value a row without a
    // number gives below and funcpfromnew() gives when it finds nothing.
    funcpnew = 100;
    if (!f.find(funcp)) {
        shortname.clear();
        return;
    }
    shortname = f.text("SNAME");
    funcpnew = int32_t(number(f.dataset(), "FUNCPNEW").value_or(100));
}

int32_t funcpfromnew(std::string_view funcpnew)
{
    db::Database *d = regcodes().database();
    if (!d)
        return 100;
    try {
        // The func() object is opened with tags for funcp and name only, so the search by FUNCPNEW
        // goes through SQL. If several rows share the new code, the first one the query returns
        // decides.
        db::Query q(*d, "SELECT FUNCP FROM \"nfunc.dbf\" WHERE FUNCPNEW = :funcpnew");
        q.bind(":funcpnew", funcpnew);
        if (q.step() && !q.isnull(0))
            return int32_t(q.asinteger(0));
    } catch (const std::exception &) {
        // A missing or unreadable table knows no purpose.
    }
    return 100;
}

// ---- site types

void mestooblinfo(int32_t site, int32_t region, tmestoobl &info)
{
    if (!mestooblrow(site, region, info))
        mestoobldefaults(site, info);
}

// The same answer as mestooblinfo() for three of its texts, kept per pair of site and region.
// Defaults are kept too, so a pair without a row is searched once and a row added later is seen
// only after reset().
void mestoobldv(int32_t site, int32_t region, std::string &dv, std::string &dv1, std::string &bovl)
{
    auto &memos = regcodes().dvmemo;
    auto it = memos.find({site, region});
    if (it == memos.end()) {
        tmestoobl info;
        mestooblinfo(site, region, info);
        it = memos
                 .emplace(std::pair{site, region},
                          tregcodes::tdvmemo{site, region, info.dv, info.dv1, info.bovl})
                 .first;
    }
    dv = it->second.dv;
    dv1 = it->second.dv1;
    bovl = it->second.bovl;
}

void mestoinfo(int32_t site, std::string &name, std::string &shortname, int32_t &hmin, int32_t &hmax,
               tregionset &regions)
{
    auto &memo = regcodes().mestomemo;
    // Only the last site asked for is kept, which helps repeated calls for one site; alternating
    // between two sites searches the table each time.
    if (!memo || memo->site != site) {
        tregcodes::tmestomemo m;
        m.site = site;
        tnomfile &f = regcodes().mesto();
        if (f.find(std::to_string(site))) {
            m.name = f.text("NAME");
            m.shortname = f.text("SNAME");
            m.hmin = int32_t(number(f.dataset(), "HMIN").value_or(0));
            m.hmax = int32_t(number(f.dataset(), "HMAX").value_or(0));
            m.regions = regionsof(f.text("OBLS"));
        }
        // Stored even when the site was not found, so an unknown site is not searched again on the
        // next call. The memo is replaced only after all columns are read.
        memo = std::move(m);
    }
    name = memo->name;
    shortname = memo->shortname;
    hmin = memo->hmin;
    hmax = memo->hmax;
    regions = memo->regions;
}

// ---- land districts

void zemlinfo(std::string_view ekatte, tzemlinfo &info)
{
    // These three are read once per district, so their objects live for the call.
    tnomfile zeml("nzeml", {"eknm", "ime"});
    bool citydistrict = false;
    if (zeml.find(ekatte)) {
        std::string selo = trimblanks(zeml.text("selo"));
        if (selo == "р-н"_w) {
            citydistrict = true;
            // The dot joins the prefix to the name that follows: "р-н" and "Изток" give
            // "р-н.Изток". Other prefixes are joined to the name as they stand in the table.
            selo += '.';
        }
        info.name = trimblanks(selo + zeml.text("ime"));
        info.pcode = zeml.text("pcode");
        info.rajon = trimblanks(zeml.text("rajon"));
        info.obs = zeml.text("obs");
    } else {
        info.name.clear();
        info.obs.clear();
    }

    info.obsname.clear();
    info.obsname2.clear();
    {
        tnomfile obs("nobs", {"obs", "ime"});
        if (obs.find(info.obs)) {
            info.obsname = obs.text("ime");
            // Both names start out equal. obsname2 changes only if rs names a different row that
            // exists; obsname has to be read first, because find(rs) moves the same object to that
            // other row.
            info.obsname2 = info.obsname;
            const std::string rs = trimblanks(obs.text("rs"));
            if (!rs.empty() && rs != trimblanks(info.obs) && obs.find(rs))
                info.obsname2 = obs.text("ime");
        }
    }

    info.oblname.clear();
    if (!info.obs.empty()) {
        tnomfile obl("nobl", {"obl", "ime"});
        // The first two characters of the municipality code are the key of nobl, so "2204" is
        // looked up as "22".
        info.oblname = obl.lookup(std::string_view(info.obs).substr(0, 2), "ime");
    }

    // For a city district the municipality name is split at its first dash: "Град-Изток" with the
    // name "р-н.Изток" gives obsname "Изток" and name "гр.Град,р-н.Изток". Without a dash the
    // whole text is taken as the city and obsname becomes empty. The city must be cut out before
    // obsname is overwritten; obsname2 and oblname are left as found.
    if (citydistrict) {
        const size_t dash = info.obsname.find('-');
        const std::string city = info.obsname.substr(0, dash);
        info.obsname = dash == std::string::npos ? std::string() : ltrim(info.obsname.substr(dash + 1));
        info.name = std::string("гр."_w) + city + "," + info.name;
    }
}
