/*
 * Turns rows of conditions into an SQL filter, runs it over the sub-compartment table of a project
 * and keeps the found rows for a list and for marking on the map. Each usable row adds a piece of
 * text with "?" marks to the filter and its bounds, in the same order, to a list of values, which
 * the search binds by kind. The search fills the full results, and a second pass copies from them
 * the rows to show; that pass and the marking do nothing until a search has succeeded. The rows
 * also travel as ";" separated lines, to a file or to a list kept for the run.
 */
#include "forest/ui/zaqvka.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "platform/db/sql.h"
#include "project/tables/dmnom.h"
#include "project/tables/projdbfile.h"

#include <charconv>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

namespace
{

// Plain pointers let the table be constexpr; tdefssql() converts the captions once. Conditions in
// memory hold the position in this table, while saved lines hold the field name, so moving a row
// breaks no saved query but renaming a field does.
struct tdefsource {
    const char *field;
    int32_t kind;
    const char *caption; // UTF-8
};

// The captions are the ones users know, misspellings and all.
constexpr tdefsource defsources[] = {
    {"OTDEL", 0, "номер на отдел"},
    {"POD", 0, "номер на подотдел"},
    {"AREA", 1, "площ"},
    {"XA", 2, "площ в ха"},
    {"TU", 1, "технически участък"},
    {"ZEML", 1, "код на землище"},
    {"VT", 1, "вид територия"},
    {"VG", 1, "група гори"},
    {"VG18", 1, "вид гори"},
    {"VP", 1, "вид подотдел"},
    {"KLAS", 1, "стопански клас"},
    {"PRED1", 1, "Предназначение1"},
    {"PRED2", 1, "Предназначение2"},
    {"PRED3", 1, "Предназначение3"},
    {"PRED4", 1, "Предназначение4"},
    {"PRED5", 1, "Предназначение5"},
    {"PRED6", 1, "Предназначение6"},
    {"PRED7", 1, "Предназначение7"},
    {"PRED8", 1, "Предназначение8"},
    {"PRED9", 1, "Предназначение9"},
    {"PRED10", 1, "Предназначение10"},
    {"OBLAST", 1, "Област"},
    {"PODPOAS", 1, "подпояс"},
    {"WISO", 1, "надморска височина"},
    {"IZL", 1, "изложение"},
    {"RELEF", 1, "релеф"},
    {"NAKLON", 1, "наклон в %"},
    {"MESTORASTE", 1, "месторастене"},
    {"STROEJ", 1, "Строеж"},
    {"STATUS", 1, "Статус"},
    {"POCHVA", 1, "почва"},
    {"MEHS", 1, "механичен състев на почвата"},
    {"KAMEN", 1, "Каменливост"},
    {"PLATNOST", 1, "Плътност"},
    {"DEPTH", 1, "Дулбочина"},
    {"WLAJNOST", 1, "Влажност"},
    {"EROZIA", 1, "Ерозия"},
    {"OSNSKALA", 1, "основна скала"},
    {"NELESO", 1, "нелесопригодност в %"},
    {"BOGAT", 1, "Богатство"},
    {"PASHA", 1, "паша"},
    {"SECH", 1, "Сеч в %"},
    {"SECHGOD", 1, "Година на сечта"},
    {"SECH1", 1, "Сеч 1"},
    {"SECH2", 1, "Сеч 2"},
    {"SECH3", 1, "Сеч 3"},
    {"SECH4", 1, "Сеч 4"},
    {"SECH5", 1, "Сеч 5"},
    {"SECH6", 1, "Сеч 6"},
    {"SECH7", 1, "Сеч 7"},
    {"SECH8", 1, "Сеч 8"},
    {"SECH9", 1, "Сеч 9"},
    {"SECH10", 1, "Сеч 10"},
    {"LAREA", 2, "площ по документ"},
    {"LR", 1, "ловен участък"},
    {"STALK", 1, "Правостъбленост"},
    {"SHEMA", 0, "схема"},
    {"EROSION1", 1, "еросия 1"},
    {"EXPLAN1", 0, "Пояснение ерозия 1"},
    {"EROSION2", 1, "еросия 2"},
    {"EXPLAN2", 0, "Пояснение ерозия 2"},
    {"NASOKA", 1, "насока"},
    {"PCP1", 1, "почвоподготовка 1"},
    {"PCPAREA1", 2, "почвоподготовка 1 площ"},
    {"PCP2", 1, "почвоподготовка 2"},
    {"PCPAREA2", 2, "почвоподготовка 2 площ"},
    {"MERGE", 1, "смесване"},
    {"SHEMAL", 0, "схема на залесяване"},
    {"PURPOS", 1, "цел"},
    {"VS", 1, "вид собственост"},
};

enum class tconnector { and_, or_, andnot, ornot };

// Compares by position in connectortexts(), so both must keep the same order. Any other text, an
// empty one included, counts as "И", so an odd connector in a saved line still gives a complete
// statement.
tconnector connectorof(std::string_view shown)
{
    const std::vector<std::string> &texts = connectortexts();
    if (shown == texts[1])
        return tconnector::or_;
    if (shown == texts[2])
        return tconnector::andnot;
    if (shown == texts[3])
        return tconnector::ornot;
    return tconnector::and_;
}

bool blank(std::string_view text)
{
    return trimmedview(text).empty();
}

// The part of a saved-query line up to the next ";" (the rest for the last
// part), the blanks after the ";" dropped.
std::string_view cutpart(std::string_view &line, bool last)
{
    std::string_view part = line;
    // The last part takes the rest as it is, so an upper bound may itself hold a ";".
    if (last) {
        line = {};
        return part;
    }
    // With no ";" left the rest is the part and the line becomes empty, so further calls give
    // empty parts: "И;VP" reads as connector "И", field "VP" and two empty bounds.
    const size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos) {
        line = {};
        return part;
    }
    part = line.substr(0, semicolon);
    line.remove_prefix(semicolon + 1);
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    return part;
}

// A bound as the value of its kind; the message names the field as the
// database engine does when it cannot convert a value.
template <typename T> T parsed(const tzaqvka::tvalue &v, std::string_view what)
{
    T value{};
    const char *first = v.text.data(), *last = v.text.data() + v.text.size();
    // from_chars ignores the locale and accepts neither leading blanks nor a decimal comma, which
    // is why boundvalue() prepares the text first. The check on the end refuses a half-read value:
    // "12a" stops at "a" and is an error, not 12.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last)
        throw db::SqlError(std::string("\""_w) + v.text + std::string("\" не е валидн"_w) +
                           std::string(what) + std::string(" за поле "_w) + v.field);
    return value;
}

} // namespace

// Built on the first call and unchanged afterwards, so references to its rows stay good for the
// whole run.
const std::vector<tdefsql> &tdefssql()
{
    static const std::vector<tdefsql> table = [] {
        std::vector<tdefsql> rows;
        for (const tdefsource &s : defsources)
            rows.push_back({s.field, s.kind, cp1251::fromutf8(s.caption)});
        return rows;
    }();
    return table;
}

// An exact, case-sensitive match, counted from 1: "OTDEL" gives 1 and "XA" gives 4. The 0 for an
// unknown name makes makezaqvka() pass over the row.
int32_t defsqlrow(std::string_view field)
{
    const std::vector<tdefsql> &table = tdefssql();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].field == field)
            return int32_t(i + 1);
    return 0;
}

// These texts are also what saved lines contain. If one is changed, lines saved with the old text
// are read as "И".
const std::vector<std::string> &connectortexts()
{
    static const std::vector<std::string> texts = {std::string("И"_w), std::string("ИЛИ"_w),
                                                   std::string("И НЕ"_w), std::string("ИЛИ НЕ"_w)};
    return texts;
}

// An empty result means "no bound" to makezaqvka(), so a field number out of range and blank input
// both end as no bound.
std::string boundvalue(int32_t field, std::string_view typed, char decimalseparator)
{
    if (field < 1 || size_t(field) > tdefssql().size())
        return {};
    const tdefsql &def = tdefssql()[size_t(field - 1)];
    switch (def.kind) {
    case 0:
        // Padding makes the text order follow the number order: "    9" sorts before "   12",
        // while bare "9" would sort after "12".
        if (blank(typed))
            return {};
        // Compared as stored: the table holds these keys padded.
        if (def.field == "OTDEL")
            return padleft(trimmedview(typed), 5);
        if (def.field == "POD")
            return normpod(typed);
        // Other text fields keep the blanks the user typed; only a wholly blank text counts as no
        // bound.
        return std::string(typed);
    case 2: {
        std::string text = trimspaces(typed);
        // With a comma as separator "12,5" becomes "12.5", the form parsed() can read. With a
        // point as separator the text is left alone, and a comma in it is reported as an invalid
        // number.
        if (decimalseparator != '.')
            replacechar(text, ',', '.');
        return text;
    }
    default:
        return trimspaces(typed);
    }
}

// Joins the pieces from left to right without outer brackets, so AND binds before OR as usual in
// SQL. VP from 1 to 5 followed by "ИЛИ" VG from 3 to 3 gives "(VP >= ? AND VP <= ?) OR VG = ?"
// with the values 1, 5, 3.
std::optional<tzaqvka> makezaqvka(const std::vector<tcondition> &rows, char decimalseparator)
{
    tzaqvka query;
    bool first = true;
    for (const tcondition &row : rows) {
        // A row without a known field adds nothing, and its connector goes with it.
        if (row.field < 1 || size_t(row.field) > tdefssql().size())
            continue;
        const tdefsql &def = tdefssql()[size_t(row.field - 1)];
        const std::string lower = boundvalue(row.field, row.lower, decimalseparator);
        const std::string upper = boundvalue(row.field, row.upper, decimalseparator);
        const std::string &f = def.field;
        std::string condition;
        // Call it once for each "?" and in the order of the marks, because search() binds the
        // values by position. The field name goes along for the error message of parsed().
        auto bind = [&](const std::string &text) { query.values.push_back({def.kind, text, f}); };
        // A chosen field with both bounds empty asks for records without a value, not for all
        // records.
        if (lower.empty() && upper.empty()) {
            condition = f + " IS NULL";
        } else if (lower == upper) {
            condition = f + " = ?";
            bind(lower);
        } else if (!lower.empty() && !upper.empty()) {
            condition = "(" + f + " >= ? AND " + f + " <= ?)";
            bind(lower);
            bind(upper);
        } else if (!lower.empty()) {
            condition = f + " >= ?";
            bind(lower);
        } else {
            condition = f + " <= ?";
            bind(upper);
        }
        // The first row kept opens the filter whatever its connector says, also when it follows
        // skipped rows.
        if (first) {
            query.where = condition;
            first = false;
            continue;
        }
        switch (connectorof(row.connector)) {
        case tconnector::or_:
            query.where += " OR " + condition;
            break;
        case tconnector::andnot:
            // The brackets make NOT cover the whole condition.
            query.where += " AND NOT (" + condition + ")";
            break;
        case tconnector::ornot:
            query.where += " OR NOT (" + condition + ")";
            break;
        default:
            query.where += " AND " + condition;
        }
    }
    if (first)
        return std::nullopt;
    return query;
}

std::string zaqvkasql(const tzaqvka &query, const std::string &table)
{
    // search() reads these columns by position, 0 to 8, so the list and the reading there must
    // change together. The table name goes in as given and has to come already quoted.
    return "SELECT OTDEL, POD, AREA, XA, TU, VT, VG, VP, VS FROM " + table + " WHERE " + query.where;
}

// Writes the bounds as typed, not in their stored form, so that loading gives the grid the same
// text. A second row with VP from 1 to 5 becomes "И;VP;1;5"; a row with no known field gets an
// empty name.
std::vector<std::string> zlklines(const std::vector<tcondition> &rows)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < rows.size(); ++i) {
        const tcondition &r = rows[i];
        const bool known = r.field >= 1 && size_t(r.field) <= tdefssql().size();
        lines.push_back((i == 0 ? std::string() : r.connector) + ";" +
                        (known ? tdefssql()[size_t(r.field - 1)].field : std::string()) + ";" + r.lower +
                        ";" + r.upper);
    }
    return lines;
}

// Each cutpart() call eats its part of the line, so the order of the calls is the file format.
// "ИЛИ; VG; 3; 3" gives the connector "ИЛИ", field 8 and both bounds "3".
tcondition zlkcondition(std::string_view line)
{
    tcondition row;
    if (blank(line))
        return row;
    row.connector = cutpart(line, false);
    row.field = defsqlrow(cutpart(line, false));
    row.lower = cutpart(line, false);
    row.upper = cutpart(line, true);
    return row;
}

// A blank line between others becomes an empty row and keeps its place. A line end at the very end
// adds no row, since nothing is left to read after it.
std::vector<tcondition> zlkconditions(std::string_view bytes)
{
    std::vector<tcondition> rows;
    while (!bytes.empty()) {
        size_t end = bytes.find_first_of("\r\n");
        const std::string_view line = bytes.substr(0, end);
        rows.push_back(zlkcondition(line));
        // The last line may lack a line end. Going on would compute npos + 1, which is 0, remove
        // nothing and loop forever.
        if (end == std::string_view::npos)
            break;
        // CR LF is one line end.
        if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        bytes.remove_prefix(end + 1);
    }
    if (rows.empty())
        rows.emplace_back();
    // The first row has no connector to edit.
    rows.front().connector.clear();
    return rows;
}

// Ends the last line with CR LF too; zlkconditions() reads that back without an extra row.
std::string zlktext(const std::vector<tcondition> &rows)
{
    std::string text;
    for (const std::string &line : zlklines(rows))
        text += line + "\r\n";
    return text;
}

// One list for the whole program, shared by all tallsearch objects and replaced as a whole by
// savezaqvka().
std::vector<std::string> &currentzaqvka()
{
    static std::vector<std::string> lines;
    return lines;
}

// ---- tallsearch

tallsearch::tallsearch(const tprojectplace &place, tafile *map, T_dmNom *nom)
    : place_(place), map_(map), nom_(nom)
{
}

tallsearch::~tallsearch() = default;

void tallsearch::newcondition()
{
    rows_.emplace_back();
}

void tallsearch::deletecondition(int row)
{
    if (row < 0 || size_t(row) >= rows_.size())
        return;
    // Emptying a single row instead of erasing it leaves the grid a row to edit, and the front()
    // below needs one.
    if (rows_.size() < 2) {
        rows_.front() = tcondition();
        return;
    }
    rows_.erase(rows_.begin() + row);
    // After the first row is erased the next one takes its place and must lose its connector.
    rows_.front().connector.clear();
}

std::optional<tzaqvka> tallsearch::makezaqvka() const
{
    // The "::" is needed: inside the class the plain name finds the member, which takes no
    // arguments.
    return ::makezaqvka(rows_, formatsettings.decimalseparator);
}

void tallsearch::savezaqvka() const
{
    currentzaqvka() = zlklines(rows_);
}

void tallsearch::loadzaqvka()
{
    if (currentzaqvka().empty())
        return;
    rows_.clear();
    for (const std::string &line : currentzaqvka())
        rows_.push_back(zlkcondition(line));
    rows_.front().connector.clear();
}

bool tallsearch::savefile(const std::string &path, std::string &error) const
{
    return writefileatomic(findfile(path), zlktext(rows_), error);
}

bool tallsearch::loadfile(const std::string &path, std::string &error)
{
    std::ifstream in(findfile(path), std::ios::binary);
    if (!in) {
        error = std::string("Файлът не може да бъде отворен: "_w) + path;
        return false;
    }
    std::string bytes;
    // Room for one byte over the limit shows that a file is too large without reading all of it. A
    // shorter file ends the read early, and gcount() tells how much arrived.
    bytes.resize(zlkmaxbytes + 1);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    if (bytes.size() > zlkmaxbytes) {
        error = std::string("Файлът не е заявка: "_w) + path;
        return false;
    }
    // Replaced only after all checks, so a failed load leaves the grid as it was.
    rows_ = zlkconditions(bytes);
    return true;
}

// Keeps the answers by component and code, empty ones too, so a code repeated over many result
// rows is looked up once.
std::string tallsearch::name(const char *component, const std::string &code)
{
    if (code.empty() || !nom_)
        return {};
    auto key = std::make_pair(std::string(component), code);
    if (auto found = names_.find(key); found != names_.end())
        return found->second;
    std::string text;
    int32_t n = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), n);
    // The whole code must be a number: "3a" gets no name rather than the name of 3.
    if (error == std::errc() && end == code.data() + code.size())
        text = nom_->codename(component, n);
    names_.emplace(std::move(key), text);
    return text;
}

bool tallsearch::search(bool currentfile, std::string &error)
{
    currentfile_ = currentfile;
    // Without a usable condition it returns before close(), so the earlier results stay and error
    // is not touched.
    const std::optional<tzaqvka> query = makezaqvka();
    if (!query)
        return false;
    close();
    // Rows gather in a local list and move to results_ only at the end, so an error halfway leaves
    // no partial results.
    std::vector<tresultrow> rows;
    try {
        // If opening throws, sql_ stays null and the next search tries again.
        if (!sql_)
            sql_ = std::make_unique<tprojectsql>(place_);
        tprojectsql &sql = *sql_;
        db::Query q(sql.database(), zaqvkasql(*query, sql.table("po")));
        for (size_t i = 0; i < query->values.size(); ++i) {
            const tzaqvka::tvalue &v = query->values[i];
            // Parameters count from 1, the values from 0.
            const int position = int(i + 1);
            if (v.kind == 1)
                q.bind(position, parsed<int64_t>(v, "о цяло число"_w));
            else if (v.kind == 2)
                q.bind(position, parsed<double>(v, "о число"_w));
            else
                q.bind(position, v.text);
        }
        while (q.step()) {
            tresultrow r;
            r.otdel = q.asstring(0);
            r.pod = q.asstring(1);
            r.area = q.asstring(2);
            r.xa = q.isnull(3) ? std::string() : q.asstring(3);
            r.tu = q.asstring(4);
            r.vt = q.asstring(5);
            r.vg = q.asstring(6);
            r.vp = q.asstring(7);
            r.vs = q.asstring(8);
            rows.push_back(std::move(r));
        }
        // The units' names come from the project, the others from the nomenclature.
        std::map<std::string, std::string> units;
        // An inner try, so that a failure here costs only the unit names and not the rows already
        // found.
        try {
            db::Query u(sql.database(), "SELECT TU, NAME FROM " + sql.table("tu"));
            while (u.step())
                units.emplace(u.asstring(0), u.asstring(1));
        } catch (const db::SqlError &) {
            // A project without its units table names no unit.
        }
        for (tresultrow &r : rows) {
            r.vpname = name("tNVP", r.vp);
            r.vgname = name("tNVG", r.vg);
            r.vtname = name("tNVT", r.vt);
            r.vsname = name("tNVS", r.vs);
            if (auto unit = units.find(r.tu); unit != units.end())
                r.tuname = unit->second;
        }
    } catch (const std::exception &e) {
        error = e.what();
        return false;
    }
    results_ = std::move(rows);
    open_ = true;
    filter();
    return true;
}

// Needs no new query: results_ still holds every row found, whatever the filter hides.
void tallsearch::setcurrentfile(bool currentfile)
{
    currentfile_ = currentfile;
    filter();
}

void tallsearch::filter()
{
    if (!open_)
        return;
    shown_.clear();
    for (const tresultrow &r : results_) {
        tcontour *contour = nullptr;
        // With the filter on and no map no row passes. The label below counts the rows shown, not
        // all those found.
        if (!currentfile_ || (map_ && map_->findpodotdeltrim(r.otdel, wintomik(r.pod), contour)))
            shown_.push_back(r);
    }
    label_ = std::string("Намерени са "_w) + std::to_string(shown_.size()) + std::string(" записа"_w);
}

// Counts rows found on the map, not contours: a sub-compartment drawn in three parts has three
// contours marked and adds 1.
int32_t tallsearch::setselected(bool mark)
{
    if (!open_ || !map_)
        return 0;
    int32_t count = 0;
    for (const tresultrow &r : shown_) {
        tcontour *c = nullptr;
        if (!map_->findpodotdeltrim(wintomik(trimblanks(r.otdel)), wintomik(trimblanks(r.pod)), c) || !c)
            continue;
        // A sub-compartment drawn in parts is one chain of equal names.
        const std::string otdel = c->compartment, pod = c->name;
        for (; c && c->compartment == otdel && c->name == pod; c = c->next)
            c->selected = mark ? 1 : 0;
        ++count;
    }
    return count;
}

// Leaves the label, the names looked up and the open database, so the next search can use them
// again.
void tallsearch::close()
{
    open_ = false;
    results_.clear();
    shown_.clear();
}
