/*
 * Converts engine texts at run time between Windows-1251 and UTF-8, and upper-cases or compares
 * them one byte at a time with the header's tables, so no locale is involved.
 */
#include "foundation/cp1251.h"

namespace cp1251
{

std::string uppercase(std::string_view text)
{
    std::string out(text);
    for (char &ch : out)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return out;
}

bool sametext(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (toupper(static_cast<unsigned char>(a[i])) != toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string fromutf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    // nextutf8 moves i on by at least one byte even for a malformed sequence, so the loop ends.
    for (std::size_t i = 0; i < utf8.size();) {
        int b = fromunicode(nextutf8(utf8, i));
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

std::string toutf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        // No code point of the table exceeds U+FFFF, so three bytes suffice: 0xC0 is U+0410 and
        // becomes D0 90.
        char32_t c = tounicode(static_cast<unsigned char>(ch));
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace cp1251
