#include "platform/richtext/rtfescape.h"

#include "foundation/cp1251.h"

#include <cstdint>
#include <cstdio>

namespace richtext
{

std::string rtfescape(std::string_view text, Controls controls)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    char buf[32];
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto b = static_cast<unsigned char>(ch);
        if (b == 0x98) {
            // The code page's one unassigned byte: a control character, no text.
            continue;
        }
        if (b >= 0x80) {
            // \uN takes a signed 16-bit number; the byte follows as the fallback.
            const auto u = static_cast<int16_t>(static_cast<uint16_t>(cp1251::tounicode(b)));
            std::snprintf(buf, sizeof buf, "\\u%d\\'%02x", int(u), unsigned(b));
            out += buf;
        } else if (ch == '\\' || ch == '{' || ch == '}') {
            out += '\\';
            out += ch;
        } else if (b >= 0x20 && b != 0x7F) {
            out += ch;
        } else if (controls == Controls::keep) {
            if (ch == '\t') {
                out += "\\tab ";
            } else if (ch == '\r' || ch == '\n') {
                if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
                out += "\\line ";
            }
        }
    }
    return out;
}

} // namespace richtext
