// Plain-text output of the page stream.
#include "platform/report/plaintext.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/objects.h"

#include <algorithm>
#include <cmath>

namespace report
{

namespace
{

constexpr double column = 2.0; // mm per character

// Items beyond the paper's edges are set at its edge, so that a line never
// grows past the width of the page.
size_t tocolumn(double mm, double width)
{
    return mm <= 0 ? 0 : static_cast<size_t>(std::lround(std::min(mm, width) / column));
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
                const auto col = [&](double mm) { return tocolumn(mm, page.width); };
                const size_t right = col(item.x + item.w), centre = col(item.x + item.w / 2);
                size_t at = item.align == Align::right    ? right - std::min(right, t.size())
                            : item.align == Align::center ? centre - std::min(centre, t.size() / 2)
                                                          : col(item.x);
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
