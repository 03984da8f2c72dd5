// RTF output of the page stream.
#include "platform/report/rtf.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/objects.h"
#include "platform/richtext/rtfescape.h"

#include <algorithm>
#include <cmath>

namespace report
{

namespace
{

using richtext::rtfescape;

// RTF measures in whole twips, 1440 to the inch: 210 mm is 11905.5 and becomes 11906.
long twips(double mm)
{
    return std::lround(mm * 1440.0 / 25.4);
}

} // namespace

std::string rtftext(const Document &document)
{
    // The font table holds every font name of the document.
    std::vector<std::string> fonts;
    for (const Page &page : document.pages)
        for (const Item &item : page.items)
            if (item.kind == Item::Kind::text &&
                std::find(fonts.begin(), fonts.end(), item.font.name) == fonts.end())
                fonts.push_back(item.font.name);
    // \deff0 in the head refers to font 0, so the table needs an entry even when the document has
    // no text.
    if (fonts.empty())
        fonts.push_back(Font().name);
    const auto fontindex = [&](const std::string &name) {
        return size_t(std::find(fonts.begin(), fonts.end(), name) - fonts.begin());
    };

    std::string out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i)
        out += "{\\f" + std::to_string(i) + "\\fswiss\\fcharset204 " +
               rtfescape(fonts[i], richtext::Controls::drop) + ";}";
    out += "}\n";
    if (!document.title.empty())
        out += "{\\info{\\title " + rtfescape(document.title, richtext::Controls::drop) + "}}\n";
    for (size_t p = 0; p < document.pages.size(); ++p) {
        const Page &page = document.pages[p];
        // \sect ends a section, so it is written between pages and not after the last one.
        if (p > 0)
            out += "\\sect";
        // With all margins at zero, the items' places from the paper's edge serve directly as tab
        // stops and spacing.
        out += "\\sectd\\sbkpage\\pgwsxn" + std::to_string(twips(page.width)) + "\\pghsxn" +
               std::to_string(twips(page.height)) + (page.width > page.height ? "\\lndscpsxn" : "") +
               "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0\n";
        // The lower edge of the line before, in mm. The gap down to the next line becomes its
        // space before: from 20 to 25 mm gives \sb283. Lines that overlap would give a negative
        // gap, which is cut to 0.
        double bottom = 0;
        for (const auto &line : textlines(page)) {
            const Item &first = page.items[line.front()];
            double height = 0;
            for (size_t i : line)
                height = std::max(height, page.items[i].h);
            std::string stops;
            // Starts at -1 so that the first stop may be 0.
            long last = -1;
            for (size_t i : line) {
                const Item &item = page.items[i];
                const char *kind = item.align == Align::center  ? "\\tqc"
                                   : item.align == Align::right ? "\\tqr"
                                                                : "";
                // The stop lies where the alignment anchors the text: with x 20 and w 30 that is
                // 20 mm for left, 35 for centre and 50 for right.
                const double at = item.align == Align::center  ? item.x + item.w / 2
                                  : item.align == Align::right ? item.x + item.w
                                                               : item.x;
                // The stops must rise, one for each \tab written below, or a tab would jump to the
                // wrong place. Two texts at 20 mm get 1134 and 1135.
                long stop = std::max(twips(at), last + 1);
                stops += std::string(kind) + "\\tx" + std::to_string(stop);
                last = stop;
            }
            // A negative \sl sets the exact line height, so a large font cannot push the following
            // lines down.
            out += "\\pard\\plain\\sb" + std::to_string(std::max(0L, twips(first.y - bottom))) +
                   "\\sa0\\sl-" + std::to_string(twips(height)) + "\\slmult0" + stops;
            for (size_t i : line) {
                const Item &item = page.items[i];
                // \fs counts half points, so 10.5 becomes 21. The blank ends the control words and
                // is not printed.
                out += "\\tab{\\f" + std::to_string(fontindex(item.font.name)) + "\\fs" +
                       std::to_string(std::lround(item.font.size * 2)) + (item.font.bold ? "\\b" : "") +
                       (item.font.italic ? "\\i" : "") + (item.font.underline ? "\\ul" : "") + " " +
                       rtfescape(item.text, richtext::Controls::drop) + "}";
            }
            out += "\\par\n";
            bottom = first.y + height;
        }
    }
    out += "}\n";
    return out;
}

void writertf(const Document &document, const std::filesystem::path &path)
{
    std::string error;
    if (!writefileatomic(path, rtftext(document), error))
        throw tgeneralerror(std::string("Файлът не може да се запише: "_w) + enginepath(path) + " (" + error +
                            ")");
}

} // namespace report
