// Plain-text output of the page stream.
#include "platform/report/plaintext.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/objects.h"

#include <cmath>

namespace report
{

namespace
{

constexpr double column = 2.0; // mm per character

size_t tocolumn(double mm)
{
    return mm <= 0 ? 0 : static_cast<size_t>(std::lround(mm / column));
}

} // namespace

std::string plaintext(const Document &document)
{
    std::string out;
    for (size_t p = 0; p < document.pages.size(); ++p) {
        const Page &page = document.pages[p];
        if (p > 0)
            out += '\f';
        for (const auto &line : textlines(page)) {
            std::string text;
            for (size_t i : line) {
                const Item &item = page.items[i];
                std::string t;
                for (char c : item.text)
                    t += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
                size_t at = item.align == Align::right
                                ? tocolumn(item.x + item.w) - std::min(tocolumn(item.x + item.w), t.size())
                            : item.align == Align::center
                                ? tocolumn(item.x + item.w / 2) -
                                      std::min(tocolumn(item.x + item.w / 2), t.size() / 2)
                                : tocolumn(item.x);
                // Texts never run into each other: at least one blank between.
                if (!text.empty() && at <= text.size())
                    at = text.size() + 1;
                text.resize(at, ' ');
                text += t;
            }
            out += text;
            out += '\n';
        }
    }
    return out;
}

void writeplaintext(const Document &document, const std::filesystem::path &path)
{
    std::string error;
    if (!writefileatomic(path, plaintext(document), error))
        throw tgeneralerror(std::string("Файлът не може да се запише: "_w) + enginepath(path) + " (" + error +
                            ")");
}

} // namespace report
