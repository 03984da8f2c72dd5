#include "shell/typednum.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "shell/settings.h"

#include <charconv>
#include <cmath>
#include <limits>

bool typeddouble(std::string_view text, double &value)
{
    std::string t = trimblanks(text);
    for (char &c : t)
        if (c == ',')
            c = '.';
    double v = 0;
    const char *end = t.data() + t.size();
    auto [ptr, ec] = std::from_chars(t.data(), end, v);
    if (t.empty() || ec != std::errc() || ptr != end || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool typedsingle(std::string_view text, float &value)
{
    double v = 0;
    if (!typeddouble(text, v) || std::fabs(v) > std::numeric_limits<float>::max())
        return false;
    value = static_cast<float>(v);
    return true;
}

bool typedinteger(std::string_view text, int32_t &value)
{
    const std::string t = trimblanks(text);
    int32_t v = 0;
    const char *end = t.data() + t.size();
    auto [ptr, ec] = std::from_chars(t.data(), end, v);
    if (t.empty() || ec != std::errc() || ptr != end)
        return false;
    value = v;
    return true;
}

std::string notanumber(std::string_view text, bool integer)
{
    return "'" + trimblanks(text) +
           std::string(integer ? "' не е правилно цяло число."_w : "' не е правилно число."_w);
}

std::string scaletext(float scale)
{
    return trimblanks(doubletostr(scale, 0, 0));
}

std::string typedscale(std::string_view text, float &scale)
{
    double v = 0;
    if (!typeddouble(text, v))
        return notanumber(text);
    if (v <= 0)
        return std::string("Мащабът трябва да е по-голям от 0."_w);
    if (v > maxmapscale)
        return std::string("Мащабът е твърде голям."_w);
    scale = float(v);
    return {};
}
