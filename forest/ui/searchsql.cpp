/*
 * Builds the WHERE part of a query from typed bounds, and loads code tables into lists for looking
 * up names. range and equal parse their texts through number and pass a condition with its values
 * to add; text later joins the conditions and bind hands over the values in the same order. Each
 * condition must therefore hold as many question marks as it brings values.
 */
#include "forest/ui/searchsql.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "platform/db/dbf.h"
#include "platform/db/sql.h"

#include <charconv>
#include <cmath>

bool tsqlwhere::number(std::string_view typed, tkind kind, tvalue &value)
{
    std::string text = trimspaces(typed);
    if (text.empty())
        return false;
    const char *begin = text.data(), *end = text.data() + text.size();
    if (kind == whole) {
        int64_t n = 0;
        auto [at, error] = std::from_chars(begin, end, n);
        // from_chars takes a leading minus, so the digit check is what refuses "-5"; a number too
        // large for int64_t fails through error.
        if (error == std::errc() && at == end && text.find_first_not_of("0123456789") == std::string::npos) {
            value = n;
            return true;
        }
    } else {
        for (char &c : text)
            if (c == ',')
                c = '.';
        double d = 0;
        auto [at, error] = std::from_chars(begin, end, d, std::chars_format::fixed);
        // "12,5" arrives here as "12.5" and gives 12.5, while "1,2,3" stops at its second point
        // short of the end. The character check also refuses a minus, "inf" and "nan".
        if (error == std::errc() && at == end && std::isfinite(d) &&
            text.find_first_not_of("0123456789.") == std::string::npos) {
            value = d;
            return true;
        }
    }
    throw tsearchvalueerror(std::string("Невалидна стойност: "_w) + text);
}

void tsqlwhere::range(std::string_view field, const trangecriterion &criterion, tkind kind)
{
    if (!criterion.on)
        return;
    // Both bounds are parsed before add, so a throw leaves the conditions untouched. They are not
    // swapped: 9 and 3 give BETWEEN 9 AND 3, which matches no row.
    tvalue low, high;
    const bool haslow = number(criterion.low, kind, low);
    const bool hashigh = number(criterion.high, kind, high);
    const std::string name(field);
    if (haslow && hashigh)
        add(name + " BETWEEN ? AND ?", {low, high});
    else if (haslow)
        add(name + " >= ?", {low});
    else if (hashigh)
        add(name + " <= ?", {high});
}

void tsqlwhere::equal(std::string_view field, std::string_view typed, tkind kind)
{
    tvalue value;
    if (number(typed, kind, value))
        add(std::string(field) + " = ?", {value});
}

void tsqlwhere::add(std::string condition, std::vector<tvalue> values)
{
    conditions_.push_back(std::move(condition));
    values_.insert(values_.end(), values.begin(), values.end());
}

std::string tsqlwhere::text() const
{
    std::string out;
    for (const std::string &c : conditions_)
        out += (out.empty() ? " WHERE " : " AND ") + c;
    return out;
}

void tsqlwhere::bind(db::Query &query, int first) const
{
    // Values take consecutive parameters: two values with first = 3 go to 3 and 4.
    for (const tvalue &v : values_) {
        if (const int64_t *n = std::get_if<int64_t>(&v))
            query.bind(first++, *n);
        else
            query.bind(first++, std::get<double>(v));
    }
}

std::vector<tcodename> readcodenames(const std::filesystem::path &file, const char *codefield)
{
    std::vector<tcodename> list;
    std::error_code ec;
    const std::filesystem::path path = findpath(file);
    if (!std::filesystem::is_regular_file(path, ec))
        return list;
    db::Table t(path, db::Table::Mode::readonly);
    const int code = t.fieldindex(codefield), name = t.fieldindex("NAME");
    for (t.first(); !t.eof() && !t.empty(); t.next())
        if (!t.isnull(code))
            list.push_back({t.asinteger(code), t.asstring(name)});
    return list;
}

// With a repeated code the first row read wins.
std::string codename(const std::vector<tcodename> &list, int64_t code)
{
    for (const tcodename &item : list)
        if (item.code == code)
            return item.name;
    return {};
}
