/*
 * Stores projects and their cadastre locations in two tables and looks names up in the code
 * tables. A row object travels to and from the table's current row through column positions cached
 * by bindfields, so a search has to place the cursor before readrow or an edit. Search keys are
 * cut, and paths upper-cased, the way the columns hold them. The PROJID that save gives a project
 * ties it to its locations. Packing rewrites a table, so both remove methods bind the columns
 * again. The functions at the end read further columns of the row that lookup has just found.
 */
#include "project/tables/projects.h"

#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "platform/db/sql.h"
#include "project/tables/tablelayer.h"
#include "project/tables/tablerows.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>

using db::FieldType;

namespace
{

// The third value is the length of a character column but the number of decimals of a numeric one,
// whose width is the fourth: TAREA has 9 places, 3 of them decimals. checkstructure compares the
// number of entries with the table on disk, so adding a column here makes older tables be rebuilt
// when they are checked.
const std::array<tdefrec, 13> projectsdef = {{
    {"PROJID", FieldType::Numeric, 0, 10},
    {"GS", FieldType::Character, 2, 0},
    {"GOD", FieldType::Numeric, 0, 4},
    {"PATH", FieldType::Character, 200, 0},
    {"STATUS", FieldType::Numeric, 0, 2},
    {"TESTDATE", FieldType::Date, 0, 0},
    {"APPRIN", FieldType::Date, 0, 0},
    {"FIRMA", FieldType::Character, 100, 0},
    {"ZEMDATA", FieldType::Date, 0, 0},
    {"GSIME", FieldType::Character, 30, 0},
    {"CS", FieldType::Numeric, 0, 2},
    {"ZEMVER", FieldType::Character, 6, 0},
    {"TAREA", FieldType::Numeric, 3, 9},
}};

// VISIBLE has to stay logical: tcadlocdbfile::checkstructure rebuilds a table that holds it as
// another type.
const std::array<tdefrec, 7> cadlocdef = {{
    {"PROJID", FieldType::Numeric, 0, 10},
    {"NAME", FieldType::Character, 50, 0},
    {"EKNM", FieldType::Character, 5, 0},
    {"VISIBLE", FieldType::Logical, 0, 0},
    {"SOURCE", FieldType::Character, 50, 0},
    {"DATEIN", FieldType::Date, 0, 0},
    {"FTYPE", FieldType::Character, 10, 0},
}};

// These three repeat the widths of GS, PATH and EKNM in the definitions above and have to change
// together with them; otherwise a search key and its stored text would differ in length.
constexpr int gswidth = 2;
constexpr int pathwidth = 200;
constexpr int eknmwidth = 5;
// The length of "dd.mm.yyyy". It also limits the raw text that getdatefield hands back for a value
// that is no date.
constexpr int datewidth = 10;

std::string cut(std::string_view text, size_t width)
{
    return std::string(text.substr(0, width));
}

// A key as its column holds it: a longer text would never be found again
// after being stored cut, and each save would add another row.
std::string pathkey(std::string_view path)
{
    return cut(cp1251::uppercase(path), pathwidth);
}

// The empty text is refused, so "1..2020" fails in parsedate. Only digits reach std::stoi there,
// which would throw on a text without a number.
bool digits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool leapyear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// "d.m.yyyy", one or two digits for day and month; a two-digit year is in the
// current century.
bool parsedate(std::string_view text, int &year, int &month, int &day)
{
    const size_t p1 = text.find('.');
    if (p1 == std::string_view::npos)
        return false;
    const size_t p2 = text.find('.', p1 + 1);
    if (p2 == std::string_view::npos)
        return false;
    const std::string_view d = text.substr(0, p1), m = text.substr(p1 + 1, p2 - p1 - 1),
                           y = text.substr(p2 + 1);
    // A third dot ends up in the year part and is refused as a non-digit. The length limits keep
    // the numbers far below the range of int, so the conversions that follow cannot overflow.
    if (!digits(d) || !digits(m) || !digits(y) || d.size() > 2 || m.size() > 2 || y.size() > 4)
        return false;
    day = std::stoi(std::string(d));
    month = std::stoi(std::string(m));
    year = std::stoi(std::string(y));
    if (y.size() <= 2) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // tm_year counts from 1900: in 2025 it is 125, and (125 + 1900) / 100 * 100 gives 2000, so
        // "24" becomes 2024 and "99" becomes 2099. A year of three digits is taken as written.
        year += (local.tm_year + 1900) / 100 * 100;
    }
    // February has 29 days here so that the table needs no year; the last line refuses the 29th in
    // a common year. 29.2.2000 passes, 29.2.1900 does not. The year 0 is refused as well.
    static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > days[month - 1])
        return false;
    return !(month == 2 && day == 29 && !leapyear(year));
}

std::string errortext(std::string_view error)
{
    return "error  " + std::string(error);
}

// Deletes the rows the test picks, then packs: the rows go from the file in
// one rewrite. The error text when the table refused.
template <typename Pick> std::optional<std::string> removerows(db::Table &t, Pick &&pick)
{
    // When nothing is picked the table is not packed, so a removal without a match costs no
    // rewrite. No value in the result means success, whether or not a row was removed. The caller
    // has to bind its columns again afterwards.
    try {
        bool any = false;
        for (t.first(); !t.eof();) {
            if (pick()) {
                t.remove(); // the cursor moves on by itself
                any = true;
            } else {
                t.next();
            }
        }
        if (any)
            t.pack();
        return std::nullopt;
    } catch (const db::Error &e) {
        return std::string(e.what());
    }
}

} // namespace

std::span<const tdefrec> projectsdefinition()
{
    return projectsdef;
}

std::span<const tdefrec> cadlocdefinition()
{
    return cadlocdef;
}

std::string getdatefield(const db::Table &table, int field)
{
    std::string stored;
    try {
        // asdate yields the date as eight digits, year first: "20240305" is taken apart into "05",
        // "03" and "2024" below. A stored text that cannot be read as a date throws, and the
        // column's own text is returned instead.
        stored = table.asdate(field);
    } catch (const db::Error &) {
        return table.asstring(field);
    }
    if (stored.empty())
        return {};
    return stored.substr(6, 2) + "." + stored.substr(4, 2) + "." + stored.substr(0, 4);
}

void setdatefield(db::Table &table, int field, std::string_view text)
{
    int year = 0, month = 0, day = 0;
    // The blanks go first because parsedate accepts nothing but digits between the dots. Its three
    // results count only when it returns true; after a refusal they may be partly filled and are
    // not used.
    if (parsedate(trimblanks(text), year, month, day))
        table.setdate(field, year, month, day);
    else
        table.clear(field);
}

// ---- rows

void tproject::init(int32_t aprojid, std::string_view ags, int32_t agod, std::string_view afirma,
                    std::string_view apath)
{
    projid = aprojid;
    gs = cut(ags, gswidth);
    god = agod;
    firma = afirma;
    // Upper case here makes a fresh row's path compare equal to the key that pathkey builds for a
    // search.
    path = cp1251::uppercase(apath);
    status = psTested;
    testdate.clear();
    apprin.clear();
    zemdata.clear();
    gsime.clear();
    zemver.clear();
    cs = 0;
    tarea = 0;
}

void tcadloc::init(int32_t aprojid, std::string_view aftype, std::string_view asource, std::string_view aeknm)
{
    // The type comes before the source in the parameters, both are plain texts, and swapping them
    // would compile. Only the code is cut, because it is part of the search key.
    projid = aprojid;
    eknm = cut(aeknm, eknmwidth);
    visible = true;
    source = asource;
    datein = cut(todaytext(), datewidth);
    ftype = aftype;
}

// ---- cadastre locations

tcadlocdbfile::tcadlocdbfile(const std::string &filename) : tdbfile(filename, {"projid", "eknm"}, deferopen{})
{
    // The table opens here and not in the base constructor, because virtual calls made while the
    // base is being built would not reach this class's createtable, checkstructure and bindfields.
    start();
}

bool tcadlocdbfile::createtable()
{
    return createfrom(cadlocdef);
}

void tcadlocdbfile::checkstructure()
{
    // A different column count already calls for a rebuild; returning at once keeps the test of
    // VISIBLE from starting a second one.
    if (dataset().fields().size() != cadlocdef.size()) {
        restructure();
        return;
    }
    const int visible = dataset().findfield("VISIBLE");
    if (visible < 0 || dataset().fields()[size_t(visible)].type != FieldType::Logical)
        restructure();
}

// Caches the column positions so that reading many rows needs no search by name. They belong to
// the table as it is now and have to be taken again after it is rewritten.
void tcadlocdbfile::bindfields()
{
    db::Table &t = dataset();
    fprojid_ = t.fieldindex("PROJID");
    feknm_ = t.fieldindex("EKNM");
    fvisible_ = t.fieldindex("VISIBLE");
    fsource_ = t.fieldindex("SOURCE");
    fdatein_ = t.fieldindex("DATEIN");
    fftype_ = t.fieldindex("FTYPE");
}

// Success leaves the cursor on the row, which readrow and save rely on. The code is cut as the
// column would hold it, so "123456" looks for "12345".
bool tcadlocdbfile::locaterow(int32_t projid, std::string_view eknm)
{
    return dataset().locate("PROJID;EKNM", {std::to_string(projid), cut(eknm, eknmwidth)});
}

void tcadlocdbfile::readrow(tcadloc &row)
{
    const db::Table &t = dataset();
    row.projid = int32of(t, fprojid_);
    row.eknm = t.asstring(feknm_);
    row.source = t.asstring(fsource_);
    row.ftype = t.asstring(fftype_);
    row.visible = t.asboolean(fvisible_);
    // The cut matters only when the column holds no valid date and its raw text came back.
    row.datein = cut(getdatefield(t, fdatein_), datewidth);
}

// A closed table and an absent row look the same to the caller: false, and a row filled as a new
// location with empty type and source, visible and dated today.
bool tcadlocdbfile::find(int32_t projid, std::string_view eknm, tcadloc &row)
{
    if (isactive() && locaterow(projid, eknm)) {
        readrow(row);
        return true;
    }
    row.init(projid, {}, {}, eknm);
    return false;
}

void tcadlocdbfile::save(int32_t projid, std::string_view eknm, const tcadloc &row)
{
    if (!isactive())
        return;
    db::Table &t = dataset();
    const auto error = postrow(t, [&] {
        // The arguments choose the row to overwrite, while the values written, keys included, come
        // from row; a row with another code thus moves the entry to that code. The search runs
        // before editorappend is entered, so the cursor already stands on the row to be edited.
        editorappend(t, locaterow(projid, eknm));
        t.setinteger(fprojid_, row.projid);
        t.setstring(feknm_, row.eknm);
        t.setboolean(fvisible_, row.visible);
        t.setstring(fsource_, row.source);
        t.setstring(fftype_, row.ftype);
        setdatefield(t, fdatein_, row.datein);
    });
    if (error)
        showerror(errortext(*error));
}

// Goes through the whole table and keeps the rows with this PROJID. A closed table or a project
// without locations gives an empty collection, not null. Each row is released to the collection,
// which holds it from then on.
std::unique_ptr<tcollection> tcadlocdbfile::list(int32_t projid)
{
    auto locations = std::make_unique<tcollection>(2, 2);
    if (!isactive())
        return locations;
    db::Table &t = dataset();
    for (t.first(); !t.eof(); t.next()) {
        if (t.asinteger(fprojid_) != projid)
            continue;
        auto row = std::make_unique<tcadloc>();
        readrow(*row);
        locations->insert(row.release());
    }
    return locations;
}

bool tcadlocdbfile::remove(int32_t projid, std::optional<std::string_view> eknm)
{
    if (!isactive())
        return false;
    db::Table &t = dataset();
    // A missing eknm and an empty one differ: the first takes every row of the project, the second
    // only those whose EKNM reads as empty.
    const std::string key = eknm ? cut(*eknm, eknmwidth) : std::string();
    const auto error =
        removerows(t, [&] { return int32of(t, fprojid_) == projid && (!eknm || t.asstring(feknm_) == key); });
    // Bound again on failure too, since the error may have come after rows were already removed.
    // The result is true also when no row matched.
    bindfields();
    if (error)
        showerror(errortext(*error));
    return !error;
}

// ---- project register

tprojectsdbfile::tprojectsdbfile(const std::string &filename)
    : tdbfile(filename, {"projid", "gs", "god"}, deferopen{})
{
    start();
}

bool tprojectsdbfile::createtable()
{
    return createfrom(projectsdef);
}

void tprojectsdbfile::checkstructure()
{
    // Only the number of columns is compared. Changing a type or a width in projectsdef does not
    // by itself make existing tables be rebuilt.
    if (dataset().fields().size() != projectsdef.size())
        restructure();
}

void tprojectsdbfile::bindfields()
{
    db::Table &t = dataset();
    fprojid_ = t.fieldindex("PROJID");
    fgs_ = t.fieldindex("GS");
    fgod_ = t.fieldindex("GOD");
    fpath_ = t.fieldindex("PATH");
    fstatus_ = t.fieldindex("STATUS");
    ftestdate_ = t.fieldindex("TESTDATE");
    fapprin_ = t.fieldindex("APPRIN");
    ffirma_ = t.fieldindex("FIRMA");
    fzemdata_ = t.fieldindex("ZEMDATA");
    fgsime_ = t.fieldindex("GSIME");
    fcs_ = t.fieldindex("CS");
    fzemver_ = t.fieldindex("ZEMVER");
    ftarea_ = t.fieldindex("TAREA");
}

// Both parts are brought to the form the columns hold, so the caller may pass the path in any
// case. Success leaves the cursor on the project's row for readrow, setcs and cadlocs.
bool tprojectsdbfile::locaterow(std::string_view gs, std::string_view path)
{
    return dataset().locate("GS;PATH", {cut(gs, gswidth), pathkey(path)});
}

void tprojectsdbfile::readrow(tproject &row)
{
    const db::Table &t = dataset();
    row.projid = int32of(t, fprojid_);
    row.gs = t.asstring(fgs_);
    row.god = int32of(t, fgod_);
    row.firma = t.asstring(ffirma_);
    row.path = t.asstring(fpath_);
    row.status = int32of(t, fstatus_);
    // The three dates are limited to ten characters for the same reason as in
    // tcadlocdbfile::readrow.
    row.testdate = cut(getdatefield(t, ftestdate_), datewidth);
    row.apprin = cut(getdatefield(t, fapprin_), datewidth);
    row.zemdata = cut(getdatefield(t, fzemdata_), datewidth);
    row.gsime = t.asstring(fgsime_);
    row.zemver = t.asstring(fzemver_);
    row.cs = int32of(t, fcs_);
    row.tarea = t.asfloat(ftarea_);
}

bool tprojectsdbfile::find(std::string_view gs, std::string_view path, tproject &row)
{
    if (isactive() && locaterow(gs, path)) {
        readrow(row);
        return true;
    }
    row.init(0, gs, 1900, {}, path);
    return false;
}

// A registered project keeps its stored PROJID even if row carries another one, so its locations
// stay attached. A new project gets the largest id plus one: with 41 as the largest it becomes 42,
// and in an empty table 1.
void tprojectsdbfile::save(std::string_view gs, std::string_view path, tproject &row)
{
    if (!isactive())
        return;
    db::Table &t = dataset();
    const int32_t before = row.projid;
    const auto error = postrow(t, [&] {
        // The search comes first, and maxprojid is asked only when it fails: its fallback scan
        // moves the cursor, which would put the edit on the wrong row had one been found.
        const bool found = locaterow(gs, path);
        // The id is taken before the row changes state: maxprojid reads the table.
        row.projid = found ? int32of(t, fprojid_) : maxprojid() + 1;
        editorappend(t, found);
        t.setinteger(fprojid_, row.projid);
        t.setstring(fgs_, row.gs);
        t.setinteger(fgod_, row.god);
        t.setstring(fpath_, cp1251::uppercase(row.path));
        t.setinteger(fstatus_, row.status);
        setdatefield(t, ftestdate_, row.testdate);
        setdatefield(t, fapprin_, row.apprin);
        t.setstring(ffirma_, row.firma);
        setdatefield(t, fzemdata_, row.zemdata);
        t.setstring(fgsime_, row.gsime);
        t.setinteger(fcs_, row.cs);
        t.setstring(fzemver_, row.zemver);
        t.setfloat(ftarea_, row.tarea);
    });
    if (error) {
        // No id was handed out: a new row that was refused has none.
        row.projid = before;
        showerror(errortext(*error));
    }
}

// Changes CS alone and never appends: an unregistered project or a closed table is passed over
// without a message.
void tprojectsdbfile::setcs(std::string_view gs, std::string_view path, int32_t cs)
{
    if (!isactive() || !locaterow(gs, path))
        return;
    db::Table &t = dataset();
    const auto error = postrow(t, [&] {
        t.edit();
        t.setinteger(fcs_, cs);
    });
    if (error)
        showerror(errortext(*error));
}

// Null means that the project could not be looked up; a registered project without locations gets
// an empty collection. The PROJID is read from the row on which locaterow left the cursor.
std::unique_ptr<tcollection> tprojectsdbfile::cadlocs(std::string_view gs, std::string_view path,
                                                      tcadlocdbfile &locations)
{
    if (!isactive() || !locaterow(gs, path))
        return nullptr;
    return locations.list(int32of(dataset(), fprojid_));
}

std::unique_ptr<tcollection> tprojectsdbfile::cadlocs(std::string_view gs, std::string_view path)
{
    tcadlocdbfile *locations = tablelayer().cadloc();
    if (!locations)
        return nullptr;
    return cadlocs(gs, path, *locations);
}

int32_t tprojectsdbfile::maxprojid()
{
    if (!isactive())
        return 0;
    try {
        db::Database database(nativepath(folder()));
        db::Query query(database, "SELECT MAX(PROJID) FROM " + sqltable(*this));
        // MAX over no rows gives one row holding null, which stands for 0 here, so the first
        // project gets the id 1.
        if (query.step() && !query.isnull(0))
            return int32_t(query.asinteger(0));
        return 0;
    } catch (const tgeneralerror &) {
        // An id taken from a failed query could be one in use: ask the table itself.
    }
    // Reached only after the query failed. The scan leaves the cursor behind the last row, and a
    // database error in it goes on to the caller.
    int64_t largest = 0;
    db::Table &t = dataset();
    for (t.first(); !t.eof(); t.next())
        largest = std::max(largest, t.asinteger(fprojid_));
    return int32_t(largest);
}

bool tprojectsdbfile::remove(std::string_view gs, std::string_view path)
{
    if (!isactive())
        return false;
    db::Table &t = dataset();
    // The same form that locaterow searches for, prepared once before the scan. The comparison is
    // exact, so it relies on save having stored the path in upper case.
    const std::string code = cut(gs, gswidth), key = pathkey(path);
    const auto error = removerows(t, [&] { return t.asstring(fgs_) == code && t.asstring(fpath_) == key; });
    bindfields();
    if (error)
        showerror(errortext(*error));
    return !error;
}

// ---- code tables

tcodedbfile::tcodedbfile(const std::string &filename, std::string keycolumn, std::string resultcolumn)
    : tdbfile(filename, {std::move(keycolumn)}), result_(std::move(resultcolumn))
{
}

// A hit leaves the cursor on the row, and column() reads from there, so further columns have to be
// fetched before the next lookup. Failures give no message; the caller sees only false and an
// empty result.
bool tcodedbfile::lookup(std::string_view key, std::string &result)
{
    result.clear();
    if (!isactive())
        return false;
    try {
        db::Table &t = dataset();
        if (!t.findkey({std::string(key)}))
            return false;
        result = t.asstring(result_);
        return true;
    } catch (const db::Error &) {
        // A key the column cannot hold, or a table without the columns: not found.
        result.clear();
        return false;
    }
}

std::string tcodedbfile::column(std::string_view name)
{
    if (!isactive())
        return {};
    const db::Table &t = dataset();
    const int field = t.findfield(name);
    // A column may be absent from the table, and an empty table has no current row to read; both
    // give an empty text.
    if (field < 0 || t.empty())
        return {};
    try {
        return t.asstring(field);
    } catch (const db::Error &) {
        return {};
    }
}

int32_t tcodedbfile::columnwidth(std::string_view name)
{
    if (!isactive())
        return 0;
    // Taken from the column's description, so it needs no row and no lookup before it.
    const db::Table &t = dataset();
    const int field = t.findfield(name);
    return field < 0 ? 0 : int32_t(t.fields()[size_t(field)].width);
}

void gsinfo(std::string_view gs, std::string &name, std::string &eknm, std::string &shortname, int32_t &kind)
{
    tcodedbfile *table = tablelayer().codetable(tcodetable::ngs);
    if (!table || !table->lookup(gs, name)) {
        // lookup empties the name itself, but it is not called when there is no table. The other
        // three results keep what the caller put in them.
        name.clear();
        return;
    }
    eknm = table->column("EKNM");
    shortname = table->column("SNAME");
    kind = vallong(table->column("VID"));
}

std::string zemlname(std::string_view eknm)
{
    tcodedbfile *table = tablelayer().codetable(tcodetable::nzeml);
    std::string name;
    if (!table || !table->lookup(eknm, name))
        return {};
    // The prefix keeps the blank after it ("гр. " and "Бяла" read as one
    // phrase); the table's column holds it as a trailing blank.
    const std::string selo = table->column("SELO");
    std::string prefix = ltrim(selo);
    // A text shorter than its column was followed by at least one blank there: "гр." in a column
    // of 4 gives "гр. ", while a text filling all 4 places gets none. The untrimmed length is
    // compared, because dropped leading blanks would make a full column look short.
    if (!prefix.empty() && int32_t(selo.size()) < table->columnwidth("SELO"))
        prefix += ' ';
    return prefix + name;
}

std::string rdgname(std::string_view gs)
{
    tcodedbfile *table = tablelayer().codetable(tcodetable::nrdg);
    std::string name;
    if (!table || gs.empty()) // a blank key would find a row with no code
        return {};
    // The result of lookup can be ignored: it leaves name empty when the code is unknown.
    table->lookup(gs.substr(0, 1), name);
    return name;
}

std::string n2kid(std::string_view zone)
{
    tcodedbfile *table = tablelayer().codetable(tcodetable::nn2k);
    std::string id;
    if (!table || zone.empty())
        return {};
    // A zone shorter than three characters is looked up as it is; substr does not fail on it.
    table->lookup(zone.substr(0, 3), id);
    return id;
}
