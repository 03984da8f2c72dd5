/*
 * Keeps a project's tables and queries open together and feeds forms from them: records, display
 * texts and the project backup. Pointing the module at a folder and a two-character code renames,
 * opens and indexes its tables; a table that fails to open is reported and stays null, so the
 * readers check for that. Master and detail tables are tied by explicit follow calls that narrow
 * the detail to the master's current row. Table and query rows go through the same loader
 * templates by way of small adapters. The backup copies project files to a dated folder, zips them
 * there and moves the zip to the chosen place.
 */
#include "project/tables/dmdata.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "platform/zip/zip.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

// One table of the module: the component name that lookups use, the design file name, and the
// index expression to build and select. An empty tag leaves the table without an index.
struct ttabledef {
    std::string_view name, file, tag;
};

// The module's tables with their design names; the first two characters give
// way to the project code.
constexpr ttabledef tabledefs[] = {
    {"tOtdeli", "RMO.DBF", "OTDEL"},
    {"tpo", "fbPO.DBF", "OTDEL+POD"},
    {"tDV", "NFdv.DBF", "OTDEL+POD"},
    {"tCO", "RMCO.DBF", "OTDEL+POD"},
    {"tTU", "RMTU.DBF", "TU"},
    {"tSL", "RMSL.DBF", ""},
    {"tOTPOD", "rmPO.DBF", "OTDEL+POD"},
    {"tZE", "RMZE.DBF", "ZEML"},
    // The hunting levels in the order of their keys, region before complex.
    {"tlovenrajon", "HKLR.DBF", "NOMERR+NOMERC"},
    {"tlovencontur", "HKLC.dbf", "NOMERR+NOMERC+NOMERL+NOMERLC"},
    {"tlovishte", "HKLOV.DBF", "NOMERR+NOMERC+NOMERL"},
    {"tdivetch", "HKVD.DBF", ""},
};

// Component name and starting SQL of each query. SetDirEknm changes a query's folder but not its
// text, so these file names stay until setsql replaces them.
constexpr std::string_view querydefs[][2] = {
    {"qDV", "select * from 'nfdv.dbf'"},       {"qCO", "select * from 'rmco.dbf'"},
    {"qlrlov", "select * from \"hklov.dbf\""}, {"qlrvdiv", "select * from 'HKVD.DBF'"},
    {"qlovlc", "select * from \"HKLC.dbf\""},
};

// Adds a slash unless the folder already ends in either kind of separator. An empty folder stays
// empty, since a lone slash would turn it into the root.
std::string withseparator(std::string folder)
{
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

// The code replaces the first two characters of every table name, so only
// two characters will do, and only letters and digits may become file names.
bool validcode(std::string_view code)
{
    if (code.size() != 2)
        return false;
    // The cast to uint8_t matters: where char is signed, a byte such as 0xC0 would be negative and
    // fail the last test. In CP1251 the bytes from 0xC0 up are the Cyrillic letters.
    return std::all_of(code.begin(), code.end(), [](char ch) {
        const auto c = uint8_t(ch);
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0;
    });
}

// Takes text with a point as decimal mark, as doubletostr is expected to give it, and puts in the
// user's separator: "0.7" reads "0,7" where that is a comma.
std::string withdecimalseparator(std::string text)
{
    replacechar(text, '.', formatsettings.decimalseparator);
    return text;
}

std::string fixed(double value, int width, int decimals)
{
    return withdecimalseparator(doubletostr(value, width, decimals));
}

// Field access shared by tables and queries; a column the dataset lacks reads
// empty or 0.
struct tablerow {
    const db::Table &t;
    int field(std::string_view name) const { return t.findfield(name); }
    std::string text(std::string_view name) const
    {
        const int f = field(name);
        if (f < 0 || t.isnull(f))
            return {};
        const db::FieldType type = t.fields()[size_t(f)].type;
        // Numeric columns are stored padded to the column width, so their text is trimmed on both
        // sides; other types come back as the engine gives them.
        if (type == db::FieldType::Numeric || type == db::FieldType::Float)
            return trimspaces(t.asstring(f));
        return t.asstring(f);
    }
    int32_t integer(std::string_view name) const
    {
        const int f = field(name);
        // The cast drops the fraction, so 12.7 reads as 12.
        return f < 0 || t.isnull(f) ? 0 : int32_t(t.asfloat(f));
    }
    double real(std::string_view name) const
    {
        const int f = field(name);
        return f < 0 || t.isnull(f) ? 0 : t.asfloat(f);
    }
};

// Gives a query the same three calls as tablerow, so one loader template serves both. Missing
// columns, a closed query and the end of the rows are handled by tdmquery's own accessors, which
// then answer empty or 0.
struct queryrow {
    const tdmquery &q;
    std::string text(std::string_view name) const { return q.asstring(name); }
    int32_t integer(std::string_view name) const { return int32_t(q.asfloat(name)); }
    double real(std::string_view name) const { return q.asfloat(name); }
};

// Tests only that the table is open and not empty; the loaders then read whatever row the cursor
// stands on.
bool hasrow(const db::Table *t)
{
    return t && !t->empty();
}

bool hasrow(const tdmquery *q)
{
    return q && q->isopen() && !q->eof();
}

// The row type is tablerow or queryrow. Since both answer 0 or empty for a column the dataset
// lacks, a query that selects only some columns still loads, and the rest of the record is
// overwritten with those blanks.
template <class row> void loadgame(tgamerec &rec, const row &r)
{
    rec.NOMERR = r.integer("NOMERR");
    rec.NOMERC = r.integer("NOMERC");
    rec.VIDD = r.integer("VIDD");
    rec.HOARD = r.real("HOARD");
    rec.BONITET = r.real("BONITET");
}

template <class row> void loaddv(trecdv &rec, const row &r)
{
    rec.OTDEL = r.text("OTDEL");
    rec.POD = r.text("POD");
    rec.DAMRANGE = r.text("DAMRANGE");
    rec.NUMBER = r.integer("NUMBER");
    rec.DV = r.integer("DV");
    rec.ET = r.integer("ET");
    rec.U = r.integer("U");
    rec.PR = r.integer("PR");
    rec.W = r.integer("W");
    rec.P = r.integer("P");
    rec.H = r.real("H");
    rec.B = r.integer("B");
    rec.D = r.integer("D");
    rec.HOARD = r.integer("HOARD");
    rec.HOARDH = r.integer("HOARDH");
    rec.HOARDM = r.integer("HOARDM");
    rec.HOARDK = r.integer("HOARDK");
    rec.USAGEK = r.integer("USAGEK");
    rec.DAMAGE = r.integer("DAMAGE");
    rec.USAGE = r.real("USAGE");
}

template <class row> void loadco(trecco &rec, const row &r)
{
    rec.OTDEL = r.text("OTDEL");
    rec.POD = r.text("POD");
    rec.SHEMAL = r.text("SHEMAL");
    rec.NUMBER = r.integer("NUMBER");
    rec.DV = r.integer("DV");
    rec.U = r.integer("U");
    rec.B = r.integer("B");
    rec.AR = r.real("AR");
}

template <class row> void loadze(trecze &rec, const row &r)
{
    rec.ZEML = r.text("ZEML");
    rec.NAME = r.text("NAME");
    rec.EKNM = r.text("EKNM");
}

template <class row> void loadtu(trectu &rec, const row &r)
{
    rec.NAME = r.text("NAME");
    rec.TU = r.integer("TU");
    rec.NGO = r.integer("NGO");
    rec.NPO = r.integer("NPO");
    rec.NTL = r.integer("NTL");
    rec.AREA = r.integer("AREA");
}

} // namespace

// Returned by reference, so callers change the permission by assigning to it. It starts as false,
// and a change reaches the tables at the next SetDirEknm with a valid code, which reopens those
// whose mode no longer fits.
bool &editpermitted()
{
    static bool permitted = false;
    return permitted;
}

// ---- tdmquery

tdmquery::~tdmquery()
{
    close();
}

// New SQL drops the old parameters, so setparam has to come after setsql and before open.
void tdmquery::setsql(std::string sql)
{
    close();
    sql_ = std::move(sql);
    params_.clear();
}

void tdmquery::setparam(std::string name, std::string value)
{
    // Parameters are bound only in open(), so a running query is closed rather than left showing
    // rows for the old values.
    close();
    params_.emplace_back(std::move(name), std::move(value));
}

// Runs the statement from the start and stands on its first row; eof_ is true at once when there
// is none. Calling it again reruns the query with the same SQL and parameters.
void tdmquery::open()
{
    close();
    try {
        // The connection is made on the project folder, where the SQL finds its tables by file
        // name; an empty folder means the current directory.
        database_ = std::make_unique<db::Database>(nativepath(folder_.empty() ? std::string(".") : folder_));
        query_ = std::make_unique<db::Query>(*database_, sql_);
        for (const auto &[name, value] : params_)
            query_->bind(name, std::string_view(value));
        eof_ = !query_->step();
    } catch (...) {
        // Leaves no half-open query behind: the object is closed with eof_ set before the caller
        // sees the exception.
        close();
        throw;
    }
}

void tdmquery::close()
{
    // The statement goes before the connection it runs on.
    query_.reset();
    database_.reset();
    eof_ = true;
}

void tdmquery::next()
{
    if (query_ && !eof_)
        eof_ = !query_->step();
}

// Answers -1 also when the query is closed or past its last row. The accessors below rely on this:
// they need no check of their own and give empty, 0 or null in those cases.
int tdmquery::findfield(std::string_view name) const
{
    if (!query_ || eof_)
        return -1;
    for (int i = 0; i < query_->columncount(); ++i)
        if (cp1251::sametext(query_->columnname(i), name))
            return i;
    return -1;
}

std::string tdmquery::asstring(std::string_view name) const
{
    const int f = findfield(name);
    return f < 0 ? std::string() : rtrim(query_->asstring(f));
}

int64_t tdmquery::asinteger(std::string_view name) const
{
    const int f = findfield(name);
    return f < 0 ? 0 : query_->asinteger(f);
}

double tdmquery::asfloat(std::string_view name) const
{
    const int f = findfield(name);
    return f < 0 ? 0 : query_->asfloat(f);
}

bool tdmquery::isnull(std::string_view name) const
{
    const int f = findfield(name);
    return f < 0 || query_->isnull(f);
}

// ---- record loaders

void readgamerec(tgamerec &rec, const db::Table *dataset)
{
    // Without a row the record keeps what it held before. A caller reusing one record for several
    // rows must clear it first if old values may not show through; this holds for the readers
    // below too.
    if (hasrow(dataset))
        loadgame(rec, tablerow{*dataset});
}
void readgamerec(tgamerec &rec, const tdmquery *dataset)
{
    if (hasrow(dataset))
        loadgame(rec, queryrow{*dataset});
}
void readtrecdv(trecdv &rec, const db::Table *dataset)
{
    if (hasrow(dataset))
        loaddv(rec, tablerow{*dataset});
}
void readtrecdv(trecdv &rec, const tdmquery *dataset)
{
    if (hasrow(dataset))
        loaddv(rec, queryrow{*dataset});
}
void readtrecco(trecco &rec, const db::Table *dataset)
{
    if (hasrow(dataset))
        loadco(rec, tablerow{*dataset});
}
void readtrecco(trecco &rec, const tdmquery *dataset)
{
    if (hasrow(dataset))
        loadco(rec, queryrow{*dataset});
}
void readtrecze(trecze &rec, const db::Table *dataset)
{
    if (hasrow(dataset))
        loadze(rec, tablerow{*dataset});
}
void readtrecze(trecze &rec, const tdmquery *dataset)
{
    if (hasrow(dataset))
        loadze(rec, queryrow{*dataset});
}
void readtrectu(trectu &rec, const db::Table *dataset)
{
    if (hasrow(dataset))
        loadtu(rec, tablerow{*dataset});
}
void readtrectu(trectu &rec, const tdmquery *dataset)
{
    if (hasrow(dataset))
        loadtu(rec, queryrow{*dataset});
}

void cleargamerec(tgamerec &rec)
{
    rec = tgamerec{};
}
void cleartrecdv(trecdv &rec)
{
    rec = trecdv{};
}
void cleartrecco(trecco &rec)
{
    rec = trecco{};
}
void cleartrecze(trecze &rec)
{
    rec = trecze{};
}
void cleartrectu(trectu &rec)
{
    rec = trectu{};
}

// The number is the position in the list: 1 gives the first named kind, 7 the last. 0 and numbers
// outside the list give an empty text.
std::string huntcontourkindname(int64_t typel)
{
    static const std::array<std::string_view, 8> names = {
        "",
        "ловен контур"_w,
        "дивечова нива"_w,
        "полигон за обучение на кучета"_w,
        "дивечова ливада"_w,
        "ловна просека"_w,
        "дивечово сечище"_w,
        "База за интензивно стопанисване"_w,
    };
    return typel >= 0 && typel < int64_t(names.size()) ? std::string(names[size_t(typel)]) : std::string();
}

// ---- T_DMData

struct T_DMData::tcomponent {
    // The design name, matched exactly by find(); it does not change with the project, while
    // tablename does.
    std::string name;
    std::string tablename;
    std::string folder;
    std::string tag;
    // The mode the permission asks for, not what the engine granted: a table that fell back to
    // reading because its file is write-protected still has false here.
    bool readonly = false;
    // Null while the table is closed or could not be opened.
    std::unique_ptr<db::Table> table;
};

// Builds the components with their design names first, because SetDirEknm looks up "tpo" and
// rewrites names that must already be there. With an invalid code the tables stay closed until a
// later SetDirEknm succeeds.
T_DMData::T_DMData(const std::string &folder, const std::string &code)
{
    for (const ttabledef &d : tabledefs) {
        auto c = std::make_unique<tcomponent>();
        c->name = d.name;
        c->tablename = d.file;
        c->tag = d.tag;
        tables_.push_back(std::move(c));
    }
    for (const auto &q : querydefs)
        queries_.push_back(std::make_unique<tdmquery>(std::string(q[0]), std::string(q[1])));
    SetDirEknm(folder, code);
}

T_DMData::~T_DMData()
{
    closetables();
}

void T_DMData::SetDirEknm(const std::string &folder, const std::string &code)
{
    // A bad code leaves everything as it was, including tables open on the previous project.
    if (code.empty() || !validcode(code))
        return;
    const std::string base = withseparator(folder);
    // All tables are given the same folder, so the one of "tpo" stands for the rest.
    if (base != find("tpo")->folder || code != code_) {
        code_ = code;
        for (auto &c : tables_) {
            c->table.reset();
            c->folder = base;
            // With code "ab", "RMO.DBF" becomes "abO.DBF" and "HKLOV.DBF" becomes "abLOV.DBF". As
            // a code is exactly two characters, the next project can replace it in the same way
            // and the suffix survives.
            c->tablename = code + c->tablename.substr(std::min<size_t>(2, c->tablename.size()));
            c->readonly = !editpermitted();
        }
        for (auto &q : queries_) {
            q->close();
            q->folder_ = base;
        }
    }
    // The same project opened before the editing permission changed: its
    // tables take the new permission (the forms that use them are closed
    // whenever the module is pointed).
    for (auto &c : tables_)
        if (c->readonly == editpermitted()) {
            // The flag equals the permission only when the two disagree, as readonly means not
            // permitted. Dropping the table here makes the loop below open it in the new mode.
            c->table.reset();
            c->readonly = !editpermitted();
        }
    // Tables already open are left alone with their cursors. One that failed before is tried again
    // on each call, and shows its message again if it still fails.
    for (auto &c : tables_)
        if (!c->table)
            opentable(*c);
}

void T_DMData::opentable(tcomponent &c)
{
    // The inner try handles just one case, a write-protected file opened for writing. Any other
    // error, from opening or from building the index, reaches the outer handler, which drops this
    // table and lets the others go on.
    const fs::path path = findfile(c.folder + c.tablename);
    try {
        try {
            c.table = std::make_unique<db::Table>(path, c.readonly ? db::Table::Mode::readonly
                                                                   : db::Table::Mode::readwrite);
        } catch (const db::Error &e) {
            // A file the system will not let us write still opens for reading.
            if (c.readonly || e.code() != db::Error::Code::readonly)
                throw;
            c.table = std::make_unique<db::Table>(path, db::Table::Mode::readonly);
        }
        if (!c.tag.empty()) {
            c.table->addindex(c.tag);
            c.table->setindex(c.tag);
        }
    } catch (const std::exception &e) {
        c.table.reset();
        showmsg(std::string("Грешка "_w) + c.name + " " + c.tablename + "....... " + e.what());
        return;
    }
    if (c.name == "tpo") {
        // The callback holds this and reads the filter text at each call, so a new filter needs no
        // new callback. The tables must be closed before the module goes.
        c.table->setfiltercallback([this](const db::Table &t) { return tpoFilterRecord(t); });
        c.table->setfiltered(true);
    }
    // Comes after the index and the filter, so that the cursor starts on the first row in key
    // order that the filter lets through.
    c.table->first();
}

// Folder, names, SQL and parameters are kept, so SetDirEknm with the same project opens the tables
// again, and a query can be reopened as it was.
void T_DMData::closetables()
{
    for (auto &c : tables_)
        c->table.reset();
    for (auto &q : queries_)
        q->close();
}

T_DMData::tcomponent *T_DMData::find(std::string_view component) const
{
    for (const auto &c : tables_)
        if (c->name == component)
            return c.get();
    return nullptr;
}

// Null both for an unknown name and for a table that is not open, so callers need one check. The
// module keeps ownership; SetDirEknm and closetables may destroy the table, so the pointer should
// not be held across them.
db::Table *T_DMData::table(std::string_view component) const
{
    tcomponent *c = find(component);
    return c ? c->table.get() : nullptr;
}

const std::string &T_DMData::tablename(std::string_view component) const
{
    // The result is a reference, so an unknown name needs an empty string that outlives the call.
    static const std::string none;
    tcomponent *c = find(component);
    return c ? c->tablename : none;
}

const std::string &T_DMData::tablefolder(std::string_view component) const
{
    static const std::string none;
    tcomponent *c = find(component);
    return c ? c->folder : none;
}

tdmquery *T_DMData::query(std::string_view component) const
{
    for (const auto &q : queries_)
        if (q->name() == component)
            return q.get();
    return nullptr;
}

void T_DMData::setotdelfilter(std::string filter)
{
    // Stored even when the table is closed; the callback then uses it once the table is opened.
    otdelfilter_ = std::move(filter);
    if (db::Table *t = table("tpo")) {
        t->setfiltered(true); // the rows are judged again
        t->first();
    }
}

bool T_DMData::tpoFilterRecord(const db::Table &table) const
{
    // An exact comparison with no trimming here, so the filter must be spelled as asstring gives
    // the field.
    return table.asstring("OTDEL") == otdelfilter_;
}

// Limits tDV to the rows of the current tpo row. Nothing here calls it when the master moves, so
// it has to be called after each move or filter change.
void T_DMData::followtpo()
{
    db::Table *master = table("tpo");
    db::Table *detail = table("tDV");
    if (!master || !detail)
        return;
    if (master->empty()) {
        // No master row: no detail row either.
        detail->setrange({"\x01"}, {"\x01"});
    } else {
        // The same key serves as lower and upper bound: for OTDEL 12 and POD a, only rows with
        // both values remain. The parts follow the order of the index, OTDEL+POD.
        const std::vector<std::string> key = {master->asstring("OTDEL"), master->asstring("POD")};
        detail->setrange(key, key);
    }
    detail->first();
}

void T_DMData::followotdeli()
{
    db::Table *master = table("tOtdeli");
    db::Table *detail = table("tOTPOD");
    if (!master || !detail)
        return;
    const std::vector<std::string> key = {master->empty() ? std::string("\x01") : master->asstring("OTDEL")};
    detail->setrange(key, key);
    detail->first();
}

namespace
{

// The rows of a species or sub-compartment without keys show no values.
bool nokeys(const std::string &otdel, const std::string &pod)
{
    return trimspaces(otdel).empty() && trimspaces(pod).empty();
}

} // namespace

namespace
{

// The unit's name by its code; the unit table's cursor is put back.
std::string unitname(db::Table *units, const std::string &tu)
{
    if (!units || trimspaces(tu).empty())
        return {};
    // The key is remembered rather than a row position, so the cursor returns by a search. The
    // search below moves a table that others may be reading.
    const std::string back = units->empty() ? std::string() : units->asstring("TU");
    std::string name;
    if (units->findkey({trimspaces(tu)}))
        name = units->asstring("NAME");
    // Done whether or not the unit was found, since a failed search may move the cursor too.
    if (!back.empty())
        units->findkey({back});
    return name;
}

} // namespace

std::string T_DMData::tOtdelitehnuna() const
{
    const db::Table *t = table("tOtdeli");
    if (!hasrow(t))
        return {};
    return unitname(table("tTU"), tablerow{*t}.text("TU"));
}

namespace
{

// A field of the compartment of the sub-compartment row, found by its key;
// the compartment table's cursor is put back.
std::string compartmentfield(db::Table *otdeli, const db::Table *po, std::string_view field)
{
    if (!otdeli || !hasrow(po))
        return {};
    const std::string back = otdeli->empty() ? std::string() : otdeli->asstring("OTDEL");
    std::string value;
    if (otdeli->findkey({po->asstring("OTDEL")}))
        value = tablerow{*otdeli}.text(field);
    // If the remembered key is the one just searched for, there is nothing to go back to. With the
    // cursor at 5 and a row of 12, it goes to 12, reads the field and returns to 5.
    if (back != po->asstring("OTDEL") && !back.empty())
        otdeli->findkey({back});
    return value;
}

} // namespace

std::string T_DMData::tpoTUcod() const
{
    return compartmentfield(table("tOtdeli"), table("tpo"), "TU");
}

// Two lookups in a row: the row's compartment gives the unit code, and the unit table gives its
// name. An empty result of the first ends in an empty name.
std::string T_DMData::tpotehnuna() const
{
    return unitname(table("tTU"), tpoTUcod());
}

std::string T_DMData::tpostoplist() const
{
    return compartmentfield(table("tOtdeli"), table("tpo"), "SL");
}

std::string T_DMData::tOTPODSECHGetText() const
{
    const db::Table *t = table("tOTPOD");
    if (!hasrow(t))
        return {};
    const tablerow r{*t};
    if (nokeys(r.text("OTDEL"), r.text("POD")))
        return {};
    return r.text("SECH") + " %";
}

std::string T_DMData::tOTPODLAREAGetText() const
{
    const db::Table *t = table("tOTPOD");
    if (!hasrow(t))
        return {};
    return fixed(tablerow{*t}.real("LAREA"), 10, 1) + std::string(" ха"_w);
}

std::string T_DMData::qDVWGetText() const
{
    const tdmquery *q = query("qDV");
    if (!hasrow(q) || nokeys(q->asstring("OTDEL"), q->asstring("POD")))
        return {};
    return q->asstring("W") + std::string(" г."_w);
}

std::string T_DMData::qDVHGetText() const
{
    const tdmquery *q = query("qDV");
    if (!hasrow(q) || nokeys(q->asstring("OTDEL"), q->asstring("POD")))
        return {};
    return fixed(q->asfloat("H"), 0, 1) + std::string(" м"_w);
}

std::string T_DMData::qDVDGetText() const
{
    const tdmquery *q = query("qDV");
    if (!hasrow(q) || nokeys(q->asstring("OTDEL"), q->asstring("POD")))
        return {};
    return q->asstring("D") + std::string(" см."_w);
}

// P is stored in tenths: 7 is shown as 0.7 and 10 as 1.0, with the user's decimal separator. Zero
// is shown as a plain 0 without decimals.
std::string T_DMData::qDVPGetText() const
{
    const tdmquery *q = query("qDV");
    if (!hasrow(q))
        return {};
    const double p = q->asfloat("P");
    if (p == 0)
        return "0";
    return fixed(p / 10, 3, 1);
}

std::string T_DMData::qlovlcCalcFields() const
{
    const tdmquery *q = query("qlovlc");
    if (!hasrow(q))
        return {};
    const std::string typel = trimspaces(q->asstring("TYPEL"));
    // A kind that is not a number names none.
    if (typel.empty() ||
        !std::all_of(typel.begin(), typel.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    // Longer digit strings are not converted at all, which avoids overflow; 99 lies outside the
    // list of names, so they give an empty text.
    return huntcontourkindname(typel.size() > 2 ? 99 : valint(typel));
}

// ---- the backup

namespace
{

// Holds the file dialog that setsavedialog installs. It is empty until then, and backupproject
// checks for that before calling it.
tsavedialog &savedialog()
{
    static tsavedialog dialog;
    return dialog;
}

// The path's extension is put in upper case before comparing, so the extensions passed must be in
// upper case and carry their dot: "map.dbf" matches ".DBF".
bool hasextension(const fs::path &path, std::initializer_list<std::string_view> extensions)
{
    const std::string ext = cp1251::uppercase(enginepath(path.extension()));
    return std::any_of(extensions.begin(), extensions.end(), [&](std::string_view e) { return ext == e; });
}

void today(int &year, int &month, int &day)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024.
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
}

// Its result is always false, so a step can show its error and leave backupproject in one return
// statement.
bool failed(std::string_view what, const std::string &detail)
{
    showmsg(std::string(what) + " " + detail);
    return false;
}

} // namespace

void setsavedialog(tsavedialog dialog)
{
    savedialog() = std::move(dialog);
}

std::string backupdatetext(int year, int month, int day)
{
    // Day first: 5 March 2024 gives "05-03-2024". The text becomes part of file and folder names,
    // so it must hold no separators of paths.
    return zeropad(uint32_t(day), 2) + "-" + zeropad(uint32_t(month), 2) + "-" + zeropad(uint32_t(year), 4);
}

// Answers true only when the zip stands under the chosen name. A refused question or a cancelled
// dialog gives false without a message; the other failures show one and may leave the work folder
// with its copies.
bool backupproject(const tafile &map, bool noquestion)
{
    if (!noquestion && showmsgdlg("Сигурни ли сте, че искате да извършите операцията  ?"_w, mtConfirmation,
                                  mbYesNo, 0) != mrYes)
        return false;

    std::string mapfolder, base, extension;
    splitfilename(map.name, mapfolder, base, extension);
    int year, month, day;
    today(year, month, day);
    const std::string date = backupdatetext(year, month, day);

    if (!savedialog())
        return failed("Архивът не е направен:"_w, std::string("няма диалог за избор на файл"_w));
    tsavedialogrequest request;
    request.filter = "WinZip|*.zip";
    request.initialdir = mapfolder;
    request.filename = base + "-" + date + ".zip";
    request.defaultext = "zip";
    request.overwriteprompt = request.hidereadonly = request.resizable = true;
    std::string chosen;
    // Up to here nothing has been written, so cancelling leaves no trace on disk.
    if (!savedialog()(request, chosen) || chosen.empty())
        return false;

    std::error_code ec;
    const fs::path folder = findfile(mapfolder.empty() ? std::string(".") : mapfolder);
    const fs::path work = folder / nativepath(date);
    fs::create_directories(work, ec);
    // The folder itself is tested instead of the result of creating it, because one left from an
    // earlier backup of the same day is just as good.
    if (!fs::is_directory(work, ec))
        return failed("Грешка при създаване на папка"_w, enginepath(work));

    // copyprojectfiles
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        // The work folder lies inside the folder being read; the scan does not descend and takes
        // regular files only, so dated folders are not copied into each other.
        if (!entry.is_regular_file(ec) || !hasextension(entry.path(), {".DBF", ".MDX", ".INI", ".A"}))
            continue;
        const fs::path copy = work / entry.path().filename();
        if (!fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing, ec))
            return failed("Грешка при копиране на"_w, enginepath(entry.path()) + " " + ec.message());
        // A copy can take over the read-only mode of its source. With write permission added,
        // another run on the same day can overwrite copies that a stopped run left behind.
        fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add, ec);
    }

    // The members by the names the copies carry in the work folder.
    std::vector<std::string> members;
    auto add = [&](const std::string &name) {
        members.push_back(findfile(enginepath(work) + "/" + name).filename().string());
    };
    add(base + ".A");
    add(base + ".INI");
    const std::string &code = map.gs().code();
    for (const char *suffix : {"o", "po", "tu", "co", "dv", "ze", "sl"}) {
        // With code "ab" the suffix "po" adds "abpo.DBF" and its index file "abpo.MDX".
        add(code + suffix + ".DBF");
        add(code + suffix + ".MDX");
    }
    const std::string tildename = base + "-" + date + "~.zip";
    const fs::path archive = work / nativepath(tildename);
    const zipfile::Result zipped = zipfile::create(archive, work, members);
    if (!zipped.ok)
        return failed("Грешка при архивиране на"_w, enginepath(archive) + " " + zipped.error);

    const fs::path target = nativepath(chosen);
    const fs::path tilde = target.parent_path() / nativepath(tildename);
    // When the chosen place is the work folder itself, the archive already is this file, and
    // copying it onto itself would fail.
    if (!fs::equivalent(archive, tilde, ec) &&
        !fs::copy_file(archive, tilde, fs::copy_options::overwrite_existing, ec))
        return failed("Грешка при копиране на"_w, enginepath(tilde) + " " + ec.message());
    // The copy, which may be slow or break off, goes to the tilde name beside the target; only a
    // complete file is renamed. An existing target is replaced, and one from before survives a
    // failed copy.
    fs::rename(tilde, target, ec);
    if (ec)
        return failed("Грешка при копиране на"_w, chosen + " " + ec.message());

    // The paths are collected first because deleting files while a directory is being read leaves
    // it open which entries are still visited.
    std::vector<fs::path> copies;
    for (const auto &entry : fs::directory_iterator(work, ec))
        // The backup itself stays, whatever name it was given.
        if (entry.is_regular_file(ec) && !hasextension(entry.path(), {".ZIP"}) &&
            !fs::equivalent(entry.path(), target, ec))
            copies.push_back(entry.path());
    // Errors are ignored here: the backup is already in place, and a copy left behind does not
    // make it fail.
    for (const fs::path &p : copies)
        fs::remove(p, ec);
    return true;
}
