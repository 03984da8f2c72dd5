// Conversions between numbers and texts for the file readers and writers, the
// reports and the painting code. A width is a minimum: a number that needs more
// characters is written whole. Numbers are written with "." and no grouping,
// whatever the locale; the C locale is never consulted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The regional settings that the few locale-dependent conversions
// (safestrtodouble, safestrtosingle) follow. One program-wide instance; the
// default is the Bulgarian decimal comma.
struct tformatsettings {
    char decimalseparator = ',';
};
extern tformatsettings formatsettings;

// Numbers to text, right-aligned with blanks in width.
void strint(int32_t value, int width, std::string &text);
std::string intstr(int32_t value, int width);
inline std::string inttostrw(int32_t value, int width)
{
    return intstr(value, width);
}
inline std::string longtostrw(int32_t value, int width)
{
    return intstr(value, width);
}
// As strint, then every leading blank becomes "0": -5 in 4 gives ‘00-5’.
void strintzero(int32_t value, int width, std::string &text);
std::string intstrzero(int32_t value, int width);
inline std::string inttostrz(int32_t value, int width)
{
    return intstrzero(value, width);
}
// "0" put in front until the text has length characters.
std::string zeropad(uint32_t value, int length);
// Fixed point with that many decimals, correctly rounded.
std::string floatstr(float value, int width, int decimals);
// Fixed point with that many decimals into buf, which holds fixedcharsmax
// characters; returns the end. With 0 to 4 decimals a half of the last decimal
// is rounded away from zero, otherwise the value is correctly rounded.
constexpr int fixedcharsmax = 400;
char *fixedchars(char *buf, double value, int decimals);
inline std::string singletostr(float value, int width, int decimals)
{
    return floatstr(value, width, decimals);
}
void strfloatzero(float value, int width, int decimals, std::string &text);
void strdouble(double value, int width, int decimals, std::string &text);
std::string doubletostr(double value, int width, int decimals);
std::string int64tostr(int64_t value, int width);
// value rounded to a multiple of step (halves to even), written with the
// decimals the step needs: 3 below 0.009, 2 below 0.09, 1 below 0.9, else the
// decimals given. A zero step leaves the value unrounded.
void roundtostep(int width, int decimals, std::string &text, float value, float step);
// Four upper-case hexadecimal digits.
std::string hexword(uint16_t value);
// ‘1234:5678’.
std::string hexaddr(uint32_t value);
// Taken modulo 10000; 1994 gives ‘MCMXCIV’, 0 and negative values the empty
// text, thousands above 3 "M" and blanks.
std::string inttoroman(int32_t value);
// One decimal digit with the letters for one, five and ten; empty outside 0..9.
std::string romandigit(int digit, char one, char five, char ten);

// Text to numbers. The integer readers skip leading blanks and take an
// optional sign, then decimal digits or hexadecimal ones after "$", "x", "X",
// "0x" or "0X". A malformed text gives the value of the digits read before the
// first wrong character without the sign (0 when there were none).
int32_t valint(std::string_view text); // stripped with trimspaces
inline int32_t vallong(std::string_view text)
{
    return valint(text);
}
int32_t valtrim(std::string_view text); // stripped with trimblanks
inline int32_t valtrimint(std::string_view text)
{
    return valtrim(text);
}
int64_t valint64(std::string_view text);
// "." is the only decimal separator; a malformed text gives no reliable value.
float valsingle(std::string_view text);
double valdouble(std::string_view text);
// The whole text must be an integer (leading blanks allowed), else fallback.
int32_t safestrtoint(std::string_view text, int32_t fallback);
// The trimmed text in the decimal separator of formatsettings, else fallback.
double safestrtodouble(std::string_view text, double fallback);
float safestrtosingle(std::string_view text, float fallback);

// Choices.
inline std::string iifstr(bool flag, std::string_view a, std::string_view b)
{
    return std::string(flag ? a : b);
}
inline float maxfloat(float a, float b)
{
    return a > b ? a : b;
}
inline float maxsingle(float a, float b)
{
    return maxfloat(a, b);
}
inline float minsingle(float a, float b)
{
    return a < b ? a : b;
}
inline int32_t minint(int32_t a, int32_t b)
{
    return a < b ? a : b;
}
inline int signsingle(float x)
{
    return x > 0 ? 1 : x < 0 ? -1 : 0;
}
