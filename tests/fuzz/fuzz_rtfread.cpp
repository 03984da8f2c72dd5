// Report layouts are RTF files users write in any word processor: any bytes
// must read or be refused; a layout read is written back byte for byte; and
// filling every placeholder with a value full of RTF's own characters leaves
// a file that reads again and shows exactly the text with the values in.
#include "foundation/cp1251.h"
#include "platform/richtext/rtflayout.h"
#include "tests/fuzz/fuzzsupport.h"

#include <cstdint>
#include <string>

namespace
{

// The shown text with every occurrence of find (letter case ignored)
// replaced, left to right; count says how many.
std::string replaced(const std::string &text, const std::string &find, const std::string &value, size_t &count)
{
    count = 0;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool match = i + find.size() <= text.size();
        for (size_t k = 0; match && k < find.size(); ++k)
            match = cp1251::toupper(static_cast<unsigned char>(text[i + k])) ==
                    cp1251::toupper(static_cast<unsigned char>(find[k]));
        if (match) {
            ++count;
            out += value;
            i += find.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    richtext::RtfLayout layout;
    std::string error;
    if (!layout.read(bytes, error)) {
        fuzzsupport::check(!error.empty());
        return 0;
    }
    fuzzsupport::check(layout.rtf() == bytes);
    // Placeholders hold no line end, so no cell or row end lies inside one.
    const std::string value = std::string("{\\}"_w) + std::string("Ж\tд"_w);
    for (const std::string &name : layout.placeholders()) {
        const std::string find = "$" + name + "$";
        const std::string before = layout.text();
        // Placeholders that share a dollar sign ("$a$b$a$") may be gone by now.
        size_t expected = 0;
        const std::string shown = replaced(before, find, value, expected);
        fuzzsupport::check(layout.replace(find, value) == expected);
        fuzzsupport::check(layout.text() == shown);
        richtext::RtfLayout again;
        fuzzsupport::check(again.read(layout.rtf(), error));
        fuzzsupport::check(again.text() == layout.text());
    }
    return 0;
}
