// Windows-1251, the code page of every engine text. Source files are UTF-8:
// Bulgarian literals of the engine are written "Грешка"_w and turned into
// Windows-1251 bytes at compile time. Conversion to and from Unicode for the
// user interface goes through the functions below.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cp1251
{

// Unicode of the bytes 0x80..0xFF. 0x98 is unassigned in the code page and maps
// to U+0098, so that every byte survives a round trip.
inline constexpr char32_t highhalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

constexpr char32_t tounicode(unsigned char b)
{
    return b < 0x80 ? char32_t(b) : highhalf[b - 0x80];
}

// The byte of a code point, or -1 when the code page has none.
constexpr int fromunicode(char32_t c)
{
    if (c < 0x80)
        return int(c);
    if (c >= 0x0410 && c <= 0x044F) // А..я, the common case
        return int(c - 0x0410 + 0xC0);
    for (int i = 0; i < 64; ++i)
        if (highhalf[i] == c)
            return 0x80 + i;
    return -1;
}

// Upper case of a byte: Latin and every Cyrillic letter of the code page.
constexpr unsigned char toupper(unsigned char b)
{
    if (b >= 'a' && b <= 'z')
        return static_cast<unsigned char>(b - 32);
    if (b >= 0xE0)
        return static_cast<unsigned char>(b - 32);
    switch (b) {
    case 0x83:
        return 0x81; // ѓ
    case 0x90:
        return 0x80; // ђ
    case 0x9A:
        return 0x8A; // љ
    case 0x9C:
        return 0x8C; // њ
    case 0x9D:
        return 0x8D; // ќ
    case 0x9E:
        return 0x8E; // ћ
    case 0x9F:
        return 0x8F; // џ
    case 0xA2:
        return 0xA1; // ў
    case 0xB3:
        return 0xB2; // і
    case 0xB4:
        return 0xA5; // ґ
    case 0xB8:
        return 0xA8; // ё
    case 0xBA:
        return 0xAA; // є
    case 0xBC:
        return 0xA3; // ј
    case 0xBE:
        return 0xBD; // ѕ
    case 0xBF:
        return 0xAF; // ї
    default:
        return b;
    }
}

std::string uppercase(std::string_view text);
// Case-insensitive equality of two Windows-1251 texts.
bool sametext(std::string_view a, std::string_view b);

// Decodes one UTF-8 sequence at s[i], advancing i; U+FFFD for a malformed one.
constexpr char32_t nextutf8(std::string_view s, std::size_t &i)
{
    unsigned char b = static_cast<unsigned char>(s[i++]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0)
        return 0xFFFD;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return c;
}

// A UTF-8 string literal held as Windows-1251 bytes; a character the code page
// lacks stops the compilation.
template <std::size_t N> struct literal {
    char buf[N]{};
    std::size_t len = 0;
    consteval literal(const char (&utf8)[N])
    {
        std::string_view s(utf8, N - 1);
        for (std::size_t i = 0; i < s.size();) {
            int b = fromunicode(nextutf8(s, i));
            if (b < 0)
                throw "character outside Windows-1251";
            buf[len++] = static_cast<char>(b);
        }
    }
};

// Run-time conversions. A code point that Windows-1251 lacks becomes '?'.
std::string fromutf8(std::string_view utf8);
std::string toutf8(std::string_view text);

} // namespace cp1251

template <cp1251::literal L> constexpr std::string_view operator""_w()
{
    return {L.buf, L.len};
}
