// Row sources over the database layer and over rows in memory.
#include "platform/report/rowsource.h"

#include "foundation/cp1251.h"
#include "foundation/objects.h"
#include "platform/db/dbf.h"
#include "platform/db/sql.h"

#include <cstdlib>

namespace report
{

double RowSource::number(std::string_view field) const
{
    // strtod reads the longest numeric start, so "12 kg" counts as 12; when it reads nothing, end
    // stays at the start of the text and the result is 0.
    const std::string t = text(field);
    char *end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    return end == t.c_str() ? 0 : v;
}

bool TableRows::next()
{
    // The table belongs to the caller, and the walk moves its own current row; the first call
    // rewinds it wherever it stood.
    if (!started_) {
        table_.first();
        started_ = true;
    } else {
        table_.next();
    }
    return !table_.eof() && !table_.empty();
}

std::string TableRows::text(std::string_view field) const
{
    return table_.asstring(field);
}

double TableRows::number(std::string_view field) const
{
    const int f = table_.fieldindex(field);
    if (table_.isnull(f))
        return 0;
    // A value that asfloat refuses counts as 0, so that one bad field does not end the walk.
    try {
        return table_.asfloat(f);
    } catch (const db::Error &) {
        return 0;
    }
}

bool QueryRows::next()
{
    return query_.step();
}

int QueryRows::column(std::string_view field) const
{
    // Of several columns with a matching name the first is taken.
    for (int c = 0; c < query_.columncount(); ++c)
        if (cp1251::sametext(query_.columnname(c), field))
            return c;
    throw tgeneralerror(std::string("Няма поле "_w) + std::string(field));
}

std::string QueryRows::text(std::string_view field) const
{
    const int c = column(field);
    return query_.isnull(c) ? std::string() : query_.asstring(c);
}

double QueryRows::number(std::string_view field) const
{
    const int c = column(field);
    return query_.isnull(c) ? 0 : query_.asfloat(c);
}

bool ListRows::next()
{
    // The first call leaves at_ on row 0, so next() has to return true before text() is asked;
    // past the end, at() throws.
    if (started_)
        ++at_;
    started_ = true;
    return at_ < rows_.size();
}

std::string ListRows::text(std::string_view field) const
{
    // A row shorter than the field list gives an empty text for the fields it lacks.
    for (size_t f = 0; f < fields_.size(); ++f)
        if (cp1251::sametext(fields_[f], field))
            return f < rows_.at(at_).size() ? rows_[at_][f] : std::string();
    throw tgeneralerror(std::string("Няма поле "_w) + std::string(field));
}

} // namespace report
