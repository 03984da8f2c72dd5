/*
 * Converts numbers to text and text to numbers without depending on the C locale. Writers mostly
 * produce the digits with std::to_chars and pad them through rightalign, with leadingzeros turning
 * the padding into zeros where that is wanted. Readers share parseint and parsedouble: the val
 * functions accept the readable start of the text and give 0 when there is none, while the
 * safestrto functions demand the whole text and otherwise return the caller's fallback. Writers
 * use a point; only safestrtodouble, and safestrtosingle through it, looks at formatsettings.
 */
#include "foundation/numtext.h"

#include "foundation/strutil.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

tformatsettings formatsettings;

namespace
{

std::string rightalign(std::string text, int width)
{
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

std::string leadingzeros(std::string text)
{
    // Only the leading blanks change, so the zeros stand before a minus sign: -7 in width 4 gives
    // "00-7".
    for (char &c : text) {
        if (c != ' ')
            break;
        c = '0';
    }
    return text;
}

template <class T> std::string decimal(T value)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string fixedpoint(double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    // The largest double has 309 integer digits.
    std::string buf(static_cast<std::size_t>(decimals) + 320, '\0');
    // Ties are judged on the exact binary value: 0.125 with 2 decimals gives "0.12", where
    // fixedchars gives "0.13".
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
    buf.resize(static_cast<std::size_t>(res.ptr - buf.data()));
    return buf;
}

// Out of range becomes an infinity instead of an undefined conversion.
float tosingle(double value)
{
    constexpr double limit = std::numeric_limits<float>::max();
    if (value > limit)
        return std::numeric_limits<float>::infinity();
    if (value < -limit)
        return -std::numeric_limits<float>::infinity();
    // NaN fails both comparisons and stays NaN.
    return static_cast<float>(value);
}

int hexdigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

template <class T> struct parsedint {
    T value = 0;
    bool ok = false;
};

// The integer grammar of the readers. Hexadecimal fills the whole word, so
// "$FFFFFFFF" is -1 as colours are written; a decimal number beyond the range,
// like any other wrong character, ends the digits read.
template <class T> parsedint<T> parseint(std::string_view s)
{
    using U = std::make_unsigned_t<T>;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    bool hex = false;
    if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A negative number may reach one further than a positive one, so that -2147483648 can be
    // read.
    const U limit = negative ? U(std::numeric_limits<T>::max()) + 1u : U(std::numeric_limits<T>::max());
    U acc = 0;
    int digits = 0;
    for (; i < n; ++i) {
        int d = hex ? hexdigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0)
            break;
        if (hex) {
            // Stops before the shift would push a digit out of the top: at a ninth significant hex
            // digit for 32 bits.
            if (acc > (std::numeric_limits<U>::max() >> 4))
                break;
            acc = U(acc * 16u + U(d));
        } else {
            // Tests acc * 10 + d against the limit without computing it. For a positive 32-bit
            // number, after 214748364 a 7 is accepted and an 8 ends the digits.
            if (acc > (limit - U(d)) / 10u)
                break;
            acc = U(acc * 10u + U(d));
        }
        ++digits;
    }
    parsedint<T> r;
    r.ok = i == n && digits > 0;
    // The sign is applied only when the whole text was read: "-12" gives -12, but "-12x" gives 12
    // with ok false.
    r.value = static_cast<T>(r.ok && negative ? U(U(0) - acc) : acc);
    return r;
}

// Digits with an optional sign and exponent; never "inf" or "nan". The prefix
// that parses is taken.
bool parsedouble(std::string_view s, double &value, bool whole)
{
    // from_chars takes "-" but not "+".
    const std::size_t i = !s.empty() && s[0] == '+' ? 1 : 0;
    const std::size_t first = i == 0 && !s.empty() && s[0] == '-' ? 1 : i;
    // Looking past the sign for a digit or point keeps out "inf", "nan" and "+-5" before
    // from_chars sees them.
    if (first >= s.size() || !((s[first] >= '0' && s[first] <= '9') || s[first] == '.'))
        return false;
    double v = 0;
    auto res = std::from_chars(s.data() + i, s.data() + s.size(), v);
    // A number out of range, such as 1e999, also fails; value is written only on success.
    if (res.ec != std::errc() || (whole && res.ptr != s.data() + s.size()))
        return false;
    value = v;
    return true;
}

} // namespace

void strint(int32_t value, int width, std::string &text)
{
    text = rightalign(decimal(value), width);
}

std::string intstr(int32_t value, int width)
{
    return rightalign(decimal(value), width);
}

void strintzero(int32_t value, int width, std::string &text)
{
    text = intstrzero(value, width);
}

std::string intstrzero(int32_t value, int width)
{
    return leadingzeros(intstr(value, width));
}

std::string zeropad(uint32_t value, int length)
{
    std::string s = decimal(value);
    if (length > 0 && s.size() < static_cast<std::size_t>(length))
        s.insert(0, static_cast<std::size_t>(length) - s.size(), '0');
    return s;
}

// Writes no terminating zero and returns the end of the text; buf must hold fixedcharsmax
// characters.
char *fixedchars(char *buf, double value, int decimals)
{
    static constexpr double scales[] = {1, 10, 100, 1000, 10000};
    if (decimals < 0 || decimals > 4 || !std::isfinite(value))
        return std::to_chars(buf, buf + fixedcharsmax, value, std::chars_format::fixed, decimals).ptr;
    const double scaled = value * scales[decimals];
    // A single's value times the scale is exact in a double, so rounding it
    // to whole units gives the digits, halves away from zero: most numbers
    // written are coordinates held as singles.
    if (double(float(value)) == value && std::fabs(value) < 1e9) {
        uint64_t units = uint64_t(std::fabs(std::round(scaled)));
        char digits[24];
        char *p = digits + sizeof digits;
        // Digits are laid down from the right: 1.5 with 2 decimals is 150 units and yields 0, 5,
        // the point, then 1.
        for (int k = 0; k < decimals; ++k, units /= 10)
            *--p = char('0' + units % 10);
        if (decimals > 0)
            *--p = '.';
        // Runs at least once, so 0.05 keeps a 0 before the point.
        do {
            *--p = char('0' + units % 10);
            units /= 10;
        } while (units);
        if (std::signbit(value))
            *--p = '-';
        const std::size_t length = std::size_t(digits + sizeof digits - p);
        std::memcpy(buf, p, length);
        return buf + length;
    }
    // Doubles that land exactly on a half after scaling are moved to the next unit away from zero.
    // 2.675 is stored slightly low, but times 100 it gives 267.5, so value becomes 268 / 100 and
    // the text "2.68" instead of "2.67".
    if (std::fabs(scaled - std::trunc(scaled)) == 0.5)
        value = (std::trunc(scaled) + std::copysign(1.0, scaled)) / scales[decimals];
    return std::to_chars(buf, buf + fixedcharsmax, value, std::chars_format::fixed, decimals).ptr;
}

std::string floatstr(float value, int width, int decimals)
{
    // The single is widened, so its own digits appear: 0.1 with 10 decimals gives "0.1000000015".
    return rightalign(fixedpoint(value, decimals), width);
}

void strfloatzero(float value, int width, int decimals, std::string &text)
{
    text = leadingzeros(floatstr(value, width, decimals));
}

void strdouble(double value, int width, int decimals, std::string &text)
{
    text = doubletostr(value, width, decimals);
}

std::string doubletostr(double value, int width, int decimals)
{
    return rightalign(fixedpoint(value, decimals), width);
}

std::string int64tostr(int64_t value, int width)
{
    return rightalign(decimal(value), width);
}

void roundtostep(int width, int decimals, std::string &text, float value, float step)
{
    double r = value;
    if (step != 0 && std::isfinite(step)) {
        // For 7.3 with step 0.5, q is about 14.6 and its remainder about -0.4, so 15 steps give
        // 7.5. A half goes to the even count: 1.25 gives 1.0.
        const double q = double(value) / double(step);
        // remainder() rounds halves to even whatever the FPU rounding mode.
        r = (q - std::remainder(q, 1.0)) * double(step);
    }
    // The step's own value against the decimal limits: a step typed as 0.9
    // is a hair below 0.9 as a single and writes one decimal.
    const double s = step;
    // Small steps replace the caller's decimals; a step of 0 or less counts as the finest and
    // gives 3, while a step of 1 keeps them.
    if (s < 0.009)
        decimals = 3;
    else if (s < 0.09)
        decimals = 2;
    else if (s < 0.9)
        decimals = 1;
    text = singletostr(tosingle(r), width, decimals);
}

std::string hexword(uint16_t value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s(4, '0');
    for (int k = 3; k >= 0; --k) {
        s[static_cast<std::size_t>(k)] = digits[value & 0xF];
        value = static_cast<uint16_t>(value >> 4);
    }
    return s;
}

std::string hexaddr(uint32_t value)
{
    return hexword(static_cast<uint16_t>(value >> 16)) + ':' + hexword(static_cast<uint16_t>(value & 0xFFFF));
}

std::string romandigit(int digit, char one, char five, char ten)
{
    switch (digit) {
    case 0:
        return {};
    case 1:
        return {one};
    case 2:
        return {one, one};
    case 3:
        return {one, one, one};
    case 4:
        return {one, five};
    case 5:
        return {five};
    case 6:
        return {five, one};
    case 7:
        return {five, one, one};
    case 8:
        return {five, one, one, one};
    case 9:
        return {one, ten};
    default:
        return {};
    }
}

std::string inttoroman(int32_t value)
{
    // A negative value gives negative digits, which have no letters.
    const int32_t v = value % 10000;
    // The remainder keeps the last four digits. 1994 joins "M", "CM", "XC" and "IV"; a digit 0
    // adds nothing.
    return romandigit(v / 1000, 'M', ' ', ' ') + romandigit(v / 100 % 10, 'C', 'D', 'M') +
           romandigit(v / 10 % 10, 'X', 'L', 'C') + romandigit(v % 10, 'I', 'V', 'X');
}

int32_t valint(std::string_view text)
{
    // 3000000000 does not fit, so reading stops one digit early and the result is 300000000.
    return parseint<int32_t>(trimspaces(text)).value;
}

int32_t valtrim(std::string_view text)
{
    return parseint<int32_t>(trimblanks(text)).value;
}

int64_t valint64(std::string_view text)
{
    return parseint<int64_t>(trimspaces(text)).value;
}

double valdouble(std::string_view text)
{
    double v = 0;
    parsedouble(trimspaces(text), v, false);
    return v;
}

float valsingle(std::string_view text)
{
    return tosingle(valdouble(text));
}

int32_t safestrtoint(std::string_view text, int32_t fallback)
{
    // No trimming here: parseint skips leading spaces, but a trailing one makes the text fail.
    auto r = parseint<int32_t>(text);
    return r.ok ? r.value : fallback;
}

double safestrtodouble(std::string_view text, double fallback)
{
    // The platform's trim: every control character counts as blank here.
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    std::string s(text.substr(b, e - b));
    const char sep = formatsettings.decimalseparator;
    // With a comma set as separator, "1,5" reads as 1.5 while "1.5" returns the fallback.
    if (sep != '.') {
        if (s.find('.') != std::string::npos)
            return fallback;
        replacechar(s, sep, '.');
    }
    double v = 0;
    if (!parsedouble(s, v, true) || !std::isfinite(v))
        return fallback;
    return v;
}

float safestrtosingle(std::string_view text, float fallback)
{
    const double v = safestrtodouble(text, std::numeric_limits<double>::quiet_NaN());
    // Beyond the range of a single this returns the fallback, where valsingle gives an infinity.
    if (std::isnan(v) || std::fabs(v) > std::numeric_limits<float>::max())
        return fallback;
    return static_cast<float>(v);
}
