/*
 * Writes and reads dates as dd.mm.yyyy, orders three-byte dates, and does the angle, bearing and
 * plane arithmetic. The functions keep no state; the angle helpers build on vectorangle, which
 * brings every direction into one turn. Results are computed in double and narrowed to single at
 * the end.
 */
#include "foundation/dates.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/utils.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <numbers>

namespace
{

constexpr double pi = std::numbers::pi;

std::string_view field(std::string_view text, std::size_t pos, std::size_t len)
{
    // substr throws when pos lies past the end, so a short text gives an empty field instead.
    return pos < text.size() ? text.substr(pos, len) : std::string_view();
}

// Nearly parallel lines put the point far beyond the range of a single.
float tosingle(double v)
{
    // Converting a double outside the range of float is undefined, so such values become
    // infinities first.
    constexpr double limit = std::numeric_limits<float>::max();
    return v > limit    ? std::numeric_limits<float>::infinity()
           : v < -limit ? -std::numeric_limits<float>::infinity()
                        : static_cast<float>(v);
}

} // namespace

std::string datetextof(int year, int month, int day)
{
    return intstrzero(day, 2) + '.' + intstrzero(month, 2) + '.' + intstr(year, 0) + std::string(" г."_w);
}

std::string datetext()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return datetextof(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

void tymddate::Init(std::string_view text)
{
    day = static_cast<uint8_t>(vallong(field(text, 0, 2)));
    month = static_cast<uint8_t>(vallong(field(text, 3, 2)));
    // The byte spans 1900 to 2155: 2024 is held as 124.
    year = static_cast<uint8_t>(vallong(field(text, 6, 4)) - 1900);
    if (day == 0 || month == 0)
        year = 0;
}

bool tymddate::lessthan(uint8_t yearbyte, uint8_t m, uint8_t d) const
{
    if (year != yearbyte)
        return year < yearbyte;
    if (month != m)
        return month < m;
    return day < d;
}

bool tymddate::before(const tymddate &other) const
{
    // The other date is tested first, so two empty dates also give true.
    if (other.isempty())
        return true;
    return !isempty() && lessthan(other.year, other.month, other.day);
}

bool tymddate::equals(const tymddate &other) const
{
    return year == other.year && month == other.month && day == other.day;
}

float angletobearing(float a)
{
    const double g = double(a) * 200.0 / pi;
    // East (0) gives 100 and west (π) gives 300. North (π/2) falls in the second branch and gives
    // 400, not 0.
    return static_cast<float>(a < pi / 2 ? 100.0 - g : 500.0 - g);
}

float bearingtoangle(float g)
{
    const double a = double(g) * pi / 200.0;
    // From 100 grads on, a full turn is added to keep the angle positive: 100 gives 2π, 400 gives
    // π/2.
    return static_cast<float>(g >= 100 ? 5 * pi / 2 - a : pi / 2 - a);
}

float vectorangle(float dx, float dy)
{
    // A dx this small counts as vertical, which avoids the division; a zero vector gives 0.
    if (std::fabs(dx) < 0.001f)
        return dy > 0 ? float(pi / 2) : dy < 0 ? float(3 * pi / 2) : 0.0f;
    // atan knows only the right half-plane. (-1, -1) gives π/4 and needs π added; (1, -1) gives
    // -π/4 and needs 2π.
    const double a = std::atan(double(dy) / double(dx));
    if (dx < 0)
        return static_cast<float>(a + pi);
    return static_cast<float>(a < 0 ? a + 2 * pi : a);
}

float anglebetween(float dx1, float dy1, float dx2, float dy2)
{
    const double a = double(vectorangle(dx2, dy2)) - double(vectorangle(dx1, dy1));
    return static_cast<float>(a < 0 ? a + 2 * pi : a);
}

uint16_t wrapmod(uint16_t a, uint16_t b)
{
    // Without a cycle there is nothing to wrap (and no division by zero).
    if (a == 0 || b == 0)
        return a;
    // With b = 4, 5 becomes 1 while 4 stays 4, since a remainder of 0 means the last number.
    const uint16_t r = a % b;
    return r != 0 ? r : b;
}

bool intersectlines(float &x, float &y, double &t, float x1, float y1, float x2, float y2, float x3, float y3,
                    float x4, float y4, double &u)
{
    double dx, dy;
    if (!intersectlinesdbl(dx, dy, t, x1, y1, x2, y2, x3, y3, x4, y4, u))
        return false;
    x = tosingle(dx);
    y = tosingle(dy);
    return true;
}

bool pointinrect(float x1, float y1, float x2, float y2, float x, float y)
{
    return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

float distance(float x1, float y1, float x2, float y2)
{
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}
