// The token reader shared by the nomenclature file readers.
#pragma once

#include "foundation/cp1251.h"
#include "foundation/objects.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

// Reads a nomenclature text the way the file readers take it: numbers as
// tokens across blanks and line ends, single characters in place, the rest of
// a line as a name. A strict reader raises on a token that is not a number;
// a lenient one takes a token's leading number (0 when it has none).
class tnomreader
{
  public:
    tnomreader(std::string_view text, bool strict) : text_(text), strict_(strict) {}

    // Skips blanks and line ends; true when nothing is left.
    bool atend()
    {
        skipwhite();
        return pos_ >= text_.size();
    }

    int32_t readint()
    {
        const std::string_view token = nexttoken();
        size_t i = 0;
        bool negative = false;
        if (i < token.size() && (token[i] == '-' || token[i] == '+'))
            negative = token[i++] == '-';
        const size_t digits = i;
        int64_t value = 0;
        for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
            value = std::min<int64_t>(value * 10 + (token[i] - '0'), int64_t(1) << 32);
        if (strict_ && (i == digits || i != token.size()))
            raise();
        if (negative)
            value = -value;
        return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    }

    float readreal()
    {
        const std::string_view token = nexttoken();
        // The longest prefix that is a number: sign, digits, point, digits, exponent.
        size_t i = 0;
        if (i < token.size() && (token[i] == '-' || token[i] == '+'))
            ++i;
        size_t mantissa = 0;
        while (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i]))) {
            ++i;
            ++mantissa;
        }
        if (i < token.size() && token[i] == '.') {
            ++i;
            while (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i]))) {
                ++i;
                ++mantissa;
            }
        }
        size_t end = mantissa ? i : 0;
        if (mantissa && i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
            size_t j = i + 1;
            if (j < token.size() && (token[j] == '-' || token[j] == '+'))
                ++j;
            const size_t expdigits = j;
            while (j < token.size() && std::isdigit(static_cast<unsigned char>(token[j])))
                ++j;
            if (j > expdigits)
                end = j;
        }
        if (strict_ && (end == 0 || end != token.size()))
            raise();
        if (end == 0)
            return 0;
        const std::string number(token.substr(0, end));
        const double value = std::strtod(number.c_str(), nullptr);
        constexpr double limit = std::numeric_limits<float>::max();
        return std::isnan(value) ? 0.0f : static_cast<float>(std::clamp(value, -limit, limit));
    }

    // One character in place; a blank at a line end, which stays unread.
    char readchar()
    {
        if (pos_ >= text_.size() || text_[pos_] == '\r' || text_[pos_] == '\n') {
            if (strict_ && pos_ >= text_.size())
                raise();
            return ' ';
        }
        return text_[pos_++];
    }

    // The rest of the current line; the reader moves to the next line.
    std::string restofline()
    {
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n')
            ++pos_;
        std::string rest(text_.substr(start, pos_ - start));
        skiplineend();
        return rest;
    }

    void skipline() { restofline(); }

  private:
    static bool iswhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\x1A'; }

    void skipwhite()
    {
        while (pos_ < text_.size() && iswhite(text_[pos_]))
            ++pos_;
    }

    void skiplineend()
    {
        if (pos_ < text_.size() && text_[pos_] == '\r')
            ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n')
            ++pos_;
    }

    std::string_view nexttoken()
    {
        skipwhite();
        if (pos_ >= text_.size() && strict_)
            raise();
        const size_t start = pos_;
        while (pos_ < text_.size() && !iswhite(text_[pos_]))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

    [[noreturn]] static void raise()
    {
        throw tgeneralerror(std::string("Грешка при четене на номенклатурата"_w));
    }

    std::string_view text_;
    size_t pos_ = 0;
    bool strict_;
};

// Reads the rows of one section: each row begins with its number; a row
// numbered -1 closes the section, rows outside low..high are skipped.
template <class F> void readsection(tnomreader &r, int32_t low, int32_t high, F body)
{
    while (!r.atend()) {
        const int32_t n = r.readint();
        if (n == -1) {
            r.skipline();
            return;
        }
        if (n < low || n > high) {
            r.skipline();
            continue;
        }
        body(n);
    }
}
