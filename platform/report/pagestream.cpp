// Helpers of the page stream shared by the outputs.
#include "platform/report/pagestream.h"

#include <algorithm>
#include <cmath>

namespace report
{

// Maps a shading percentage to a grey and sorts the texts of a page into lines for the outputs,
// keeping no state between calls.
uint32_t shade(double percent)
{
    const double p = std::clamp(percent, 0.0, 100.0);
    // Example: 20 per cent gives 255 * 0.8 = 204 = 0xCC, so the colour is 0xCCCCCC.
    const auto g = static_cast<uint32_t>(std::lround(255.0 * (1.0 - p / 100.0)));
    return (g << 16) | (g << 8) | g;
}

std::vector<std::vector<size_t>> textlines(const Page &page)
{
    std::vector<size_t> texts;
    for (size_t i = 0; i < page.items.size(); ++i)
        if (page.items[i].kind == Item::Kind::text && !page.items[i].text.empty())
            texts.push_back(i);
    std::stable_sort(texts.begin(), texts.end(),
                     [&](size_t a, size_t b) { return page.items[a].y < page.items[b].y; });
    std::vector<std::vector<size_t>> lines;
    double top = 0;
    for (size_t i : texts) {
        // Measured from the line's first text, not the previous one, so a line cannot creep down:
        // tops 10.0, 10.3 and 10.6 give two lines, the third text starting the second.
        if (lines.empty() || page.items[i].y - top >= 0.5) {
            lines.emplace_back();
            top = page.items[i].y;
        }
        lines.back().push_back(i);
    }
    for (auto &line : lines)
        std::stable_sort(line.begin(), line.end(),
                         [&](size_t a, size_t b) { return page.items[a].x < page.items[b].x; });
    return lines;
}

} // namespace report
