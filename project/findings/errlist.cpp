/*
 * Turns a map's error table into rows for display. The constructor derives the table and exchange
 * file names from the map, loads the exchange lines and runs a first unfiltered query. Later
 * queries go through a common path: the filters become a WHERE text plus bound values, a fresh
 * database connection runs the SELECT, and the result replaces the held rows. The statistics must
 * be built before filters are applied, because empty statistics end the filtering early. The code
 * and type filters are kept between calls, so sorting picks them up again. The free functions
 * below the class turn codes and values into labels and texts.
 */
#include "project/findings/errlist.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "platform/db/sql.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"

#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

namespace
{

// The order matters: rowof reads the result by position, so a column added or moved here must be
// moved there too.
constexpr std::string_view columns =
    R"("COD", "OTDEL", "POD", "LINE", "TABLE", "IPARA", "RPARA", "NOM", "OTDEL1", "POD1", "SPARA", "ERRTYPE")";

// An empty cell counts as 0, the same value a row without that number would show.
int32_t int32at(const db::Query &q, int column)
{
    return q.isnull(column) ? 0 : int32_t(q.asinteger(column));
}

// Keys are kept padded to their column width, as the table object reads them.
std::string keyat(const db::Query &q, int column, int width)
{
    // Trailing blanks are stripped before padding, so a key stored short and one stored at full
    // width come out equal.
    return q.isnull(column) ? std::string() : padright(rtrim(q.asstring(column)), width);
}

// Positions follow the columns text, 0 for COD to 11 for ERRTYPE. The finding takes SPARA before
// the second pair of keys, which is why 10 is read ahead of 8 and 9.
terrrow rowof(const db::Query &q)
{
    terrrow r;
    r.finding.init(int32at(q, 0), keyat(q, 1, terror::otdelwidth), keyat(q, 2, terror::podwidth),
                   int32at(q, 3), int32at(q, 4), int32at(q, 5), q.isnull(6) ? 0.0 : q.asfloat(6),
                   int32at(q, 7), q.isnull(10) ? std::string() : rtrim(q.asstring(10)),
                   keyat(q, 8, terror::otdelwidth), keyat(q, 9, terror::podwidth));
    // The stored type is kept beside the finding instead of being passed to init, so the table's
    // own value can be shown.
    r.errtype = int32at(q, 11);
    return r;
}

// Splits on line feeds and drops one carriage return before each. Empty lines are kept, since a
// finding's line number is an index into this list. For example "a\r\n\r\nb" gives three lines,
// "a", "" and "b", and a final line feed adds no extra line.
std::vector<std::string> readlines(const std::string &file)
{
    std::ifstream in(findfile(file), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        // A last line without a line feed runs to the end of the bytes; start then passes the size
        // and the loop ends.
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The width counts bytes, which equals characters only in a single-byte code page.
std::string cut(std::string text, size_t width)
{
    if (text.size() > width)
        text.resize(width);
    return text;
}

// The error code overload reports an unreadable path as false instead of throwing, so the
// constructor can simply go on without the file.
bool filethere(const std::string &engine)
{
    std::error_code ec;
    return !engine.empty() && std::filesystem::is_regular_file(findfile(engine), ec);
}

} // namespace

terrlist::terrlist(const tafile &map)
{
    const std::string owner = errortableowner(map);
    tablefile_ = Terrdbfile::tablefile(owner);
    std::string name, extension;
    splitfilename(tablefile_, folder_, name, extension);
    sqlname_ = db::quoteidentifier(name + extension);
    // The exchange file is loaded before the table is looked for, so its lines can be shown even
    // when there is no error table.
    if (!map.exchangefile.empty()) {
        exchangefile_ = owner;
        if (filethere(exchangefile_)) {
            lines_ = readlines(exchangefile_);
            exchangeloaded_ = true;
        }
    }
    if (!filethere(tablefile_))
        return;
    try {
        db::Database base(findfile(folder_.empty() ? "." : folder_));
        db::Query count(base, "SELECT COUNT(*) FROM " + sqlname_);
        if (count.step())
            total_ = count.asinteger(0);
        // Only when both the count and this first full query succeed does missing_ turn false.
        // Until then openstats, applyfilters and sort return without running a query.
        reopen({}, {}, {});
        missing_ = false;
    } catch (const tgeneralerror &) {
        // A table the engine cannot read is as good as none to the list.
        rows_.clear();
    }
}

// Runs the SELECT with optional WHERE and ORDER BY parts. The values must stand in the order of
// the question marks in the condition. Errors are thrown on to the caller, which decides whether
// to retry or empty the list.
void terrlist::reopen(const std::string &where, const std::vector<int64_t> &values, std::string_view order)
{
    db::Database base(findfile(folder_.empty() ? "." : folder_));
    std::string sql = "SELECT " + std::string(columns) + " FROM " + sqlname_;
    if (!where.empty())
        sql += " WHERE " + where;
    if (!order.empty())
        sql += " ORDER BY " + std::string(order);
    db::Query q(base, sql);
    // Parameters are numbered from 1, while the vector starts at 0.
    for (size_t i = 0; i < values.size(); ++i)
        q.bind(int(i + 1), values[i]);
    // Rows are gathered aside, so a query that fails midway leaves the held rows as they were.
    std::vector<terrrow> rows;
    while (q.step())
        rows.push_back(rowof(q));
    rows_ = std::move(rows);
}

void terrlist::openstats()
{
    stats_.clear();
    if (missing_)
        return;
    try {
        db::Database base(findfile(folder_.empty() ? "." : folder_));
        db::Query q(base, R"(SELECT "COD", "ERRTYPE", COUNT(*) FROM )" + sqlname_ +
                              R"( GROUP BY "COD", "ERRTYPE" ORDER BY "COD", "ERRTYPE")");
        while (q.step())
            stats_.push_back({int32at(q, 0), int32at(q, 1), q.asinteger(2)});
    } catch (const tgeneralerror &) {
        // A partial result is discarded. Empty statistics make the next applyfilters clear the
        // code filter and leave the rows alone.
        stats_.clear();
    }
}

// Appends each condition and its value together, which keeps the marks and the bound values in
// step. With code 122 and the errors filter the text becomes "COD" = ? AND "ERRTYPE" = ? with the
// values 122 and 1. A code of 0 adds no condition.
void terrlist::conditions(std::string &where, std::vector<int64_t> &values, bool withtype) const
{
    auto add = [&](std::string_view condition) {
        if (!where.empty())
            where += " AND ";
        where += condition;
    };
    if (codefilter_ != 0) {
        add(R"("COD" = ?)");
        values.push_back(codefilter_);
    }
    if (!withtype)
        return;
    // "All" takes every row, also those of old tables with no type.
    switch (typefilter_) {
    case terrtypefilter::errors:
        add(R"("ERRTYPE" = ?)");
        values.push_back(1);
        break;
    case terrtypefilter::possible:
        add(R"("ERRTYPE" = ?)");
        values.push_back(2);
        break;
    case terrtypefilter::none:
    case terrtypefilter::all:
        break;
    }
}

// Rebuilds the rows from the chosen code and the type filter. A chosen 0 lifts the code condition,
// while no choice at all leaves the stored code filter as it is but does not use it for this
// query.
void terrlist::applyfilters(std::optional<int32_t> chosen)
{
    if (missing_)
        return;
    if (stats_.empty()) {
        codefilter_ = 0;
        return;
    }
    if (chosen)
        codefilter_ = *chosen;
    std::string where;
    std::vector<int64_t> values;
    if (chosen) {
        conditions(where, values, true);
    } else {
        // The code filter is kept but this list is on the type alone.
        const int32_t kept = codefilter_;
        // Set to 0 only for the call, since conditions reads the member; the old value is put back
        // before the query can throw.
        codefilter_ = 0;
        conditions(where, values, true);
        codefilter_ = kept;
    }
    try {
        reopen(where, values, {});
    } catch (const tgeneralerror &) {
        rows_.clear();
    }
}

// Sorts by querying again with the current filters. Clicking LINE repeatedly gives ascending,
// descending, then ascending again, because the descending run clears the remembered column.
void terrlist::sort(std::string_view column)
{
    if (missing_)
        return;
    std::string_view order;
    bool descending = column == sortcolumn_;
    // The shown name is built from the finding and is no column of the table, so the code stands
    // in for it, with NOM and TABLE ordering rows of equal code.
    if (column == errlistfield::errname)
        order = descending ? R"("COD" DESC, "NOM" DESC, "TABLE" DESC)" : R"("COD", "NOM", "TABLE")";
    else if (column == errlistfield::OTDEL || column == errlistfield::POD)
        order = descending ? R"("OTDEL" DESC, "POD" DESC)" : R"("OTDEL", "POD")";
    else if (column == errlistfield::LINE)
        order = descending ? R"("LINE" DESC)" : R"("LINE")";
    sortcolumn_ = descending ? std::string() : std::string(column);
    // A column without an ordering is still remembered above, but the rows stay untouched.
    if (order.empty())
        return;
    std::string where;
    std::vector<int64_t> values;
    conditions(where, values, true);
    try {
        reopen(where, values, order);
    } catch (const tgeneralerror &) {
        where.clear();
        values.clear();
        // The retry drops both the type condition and the ordering, keeping just the code filter.
        // If that fails too, the list is emptied.
        conditions(where, values, false);
        try {
            reopen(where, values, {});
        } catch (const tgeneralerror &) {
            rows_.clear();
        }
    }
}

std::string terrlist::exchangeline(int32_t line) const
{
    if (!exchangeloaded_)
        return std::string("Липсва ZEM файла"_w);
    if (line < 1 || size_t(line) > lines_.size())
        return {};
    return miktowin(lines_[size_t(line) - 1]);
}

std::string errnametext(const terror &finding)
{
    return cut(finding.message(), 150);
}

std::string errplacetext(const terror &finding)
{
    return finding.table != 0 ? CheckErrorPlace(finding) : std::string();
}

std::string errtypetext(int32_t errtype)
{
    switch (errtype) {
    case 1:
        return std::string("грешка"_w);
    case 2:
        return std::string("възможна грешка"_w);
    default:
        return {};
    }
}

std::string errstatname(int32_t cod)
{
    return cut(CheckErrorName(terror(cod)), 100);
}

std::string errvaluetext(double value)
{
    std::array<char, 64> buffer{};
    // Without a precision the shortest text that reads back to the same double is written, so 12.5
    // gives "12.5". Such a text fits well within 64 characters, so the result needs no check.
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// Starts from general labels and replaces those for which the code gives its value a meaning. An
// empty argument keeps the general label: code 216 changes just the label of the real value.
tvaluelabels errvaluelabels(int32_t cod)
{
    tvaluelabels l{std::string("Цяла стойност "_w), std::string("Реална Стойност"_w), std::string("Текст"_w)};
    auto set = [](std::string &label, std::string_view text) {
        if (!text.empty())
            label = text;
    };
    auto three = [&](std::string_view ipara, std::string_view rpara, std::string_view spara) {
        set(l.ipara, ipara);
        set(l.rpara, rpara);
        set(l.spara, spara);
    };
    switch (cod) {
    case 122:
        three({}, {}, "Идентификатор"_w);
        break;
    case 216:
    case 222:
        three({}, "Площ"_w, {});
        break;
    case 232:
        three({}, "Надморска височина"_w, "Месторастене"_w);
        break;
    case 238:
        three({}, {}, "Богатство"_w);
        break;
    case 239:
        three({}, {}, "Валжност"_w);
        break;
    case 244:
    case 249:
        three("Сума"_w, {}, {});
        break;
    case 247:
        three("Бонитет"_w, {}, "Дървесен вид"_w);
        break;
    case 250:
        three("ЕКАТТЕ"_w, "Площ на сечението"_w, "Номер на имот"_w);
        break;
    case 251:
        three("Вид собственост "_w, "Площ на сечението"_w, "Номер на имот"_w);
        break;
    case 252:
        three("Вид територия"_w, "Площ на сечението"_w, "Номер на имот"_w);
        break;
    case 253:
        three("НТП"_w, "Площ на сечението"_w, "Номер на имот"_w);
        break;
    default:
        break;
    }
    return l;
}

std::string errlistdescription(const terror &finding)
{
    const int32_t c = finding.cod;
    // Findings of the header, the graphics' reading and the table layout name no sub-compartment.
    const bool nosubcompartment = (c >= 1 && c <= 13) || c == 15 || (c >= 101 && c <= 106) || c == 109 ||
                                  (c >= 120 && c <= 124) || (c >= 201 && c <= 206) || c == 215;
    // For a code outside the ranges above, such as 111, the compartment and sub-compartment follow
    // the name; for 122 they are left out.
    std::string text = CheckErrorName(finding);
    if (!nosubcompartment)
        text += std::string(" за пототдел "_w) + trimblanks(finding.otdel) + "/" + trimblanks(finding.pod);
    text += "\n\r";
    text += CheckErrorDetail(finding);
    return text;
}

std::string errcountlabel(int64_t count, std::string_view itemtext)
{
    std::string text = std::string("Брой грешки:"_w) + std::to_string(count);
    if (!isblank(itemtext))
        return text + std::string(" от тип "_w) + "\"" + trimblanks(itemtext) + "\"";
    return text + std::string(" общо"_w);
}

// The ranges have deliberate gaps: 243 and 249 lie next to codes of the tree species page but open
// the future composition page, and 240 belongs to none, so it gives an empty name.
std::string errlistcardpage(int32_t c)
{
    if ((c >= 151 && c <= 156) || c == 231 || c == 238 || c == 239)
        return std::string("Почви"_w);
    if (c == 158 || c == 159 || (c >= 234 && c <= 237) || c == 241 || c == 242 || (c >= 244 && c <= 248))
        return std::string("Дървесен вид"_w);
    if (c == 243 || c == 249)
        return std::string("Бъдещ състав"_w);
    if (c == 157)
        return std::string("Сечи"_w);
    return {};
}

terrlistmemory &errlistmemory()
{
    // Built on the first call and kept until the program ends, so it outlives the lists that share
    // it.
    static terrlistmemory memory;
    return memory;
}
