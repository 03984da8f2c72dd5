/*
 * Converts the text of a dialog field to a finite double, or to a float by way of that double; the
 * caller's value is written last, so a refusal leaves it alone.
 */
#include "shell/typednum.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"

#include <cmath>
#include <limits>

bool typeddouble(std::string_view text, double &value)
{
    std::string typed(text);
    for (char &c : typed)
        if (c == '.' || c == ',')
            c = formatsettings.decimalseparator;
    // NaN as the fallback sends unreadable text into the finite test below; 0 would pass as typed.
    const double v = safestrtodouble(typed, std::numeric_limits<double>::quiet_NaN());
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool typedsingle(std::string_view text, float &value)
{
    double v = 0;
    // 1e39 is a finite double but beyond a float's range of about 3.4e38, so it is refused before
    // the cast.
    if (!typeddouble(text, v) || std::fabs(v) > std::numeric_limits<float>::max())
        return false;
    value = static_cast<float>(v);
    return true;
}

std::string notanumber(std::string_view text)
{
    return "'" + std::string(text) + std::string("' не е правилно число."_w);
}
