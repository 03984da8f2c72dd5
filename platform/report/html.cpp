// HTML output of the page stream.
#include "platform/report/html.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/objects.h"

#include <QByteArray>

#include <cmath>
#include <cstdio>

namespace report
{

namespace
{

// Turns a document into one HTML string with its pictures embedded, and writes that string to a
// file. htmltext() goes over each page twice: first lines, rectangles and pictures in item order,
// then texts in the order textlines() gives. The small helpers build the pieces of each div's
// style attribute. Title, font names and texts go from Windows-1251 to UTF-8 and then through
// escape(), in that order. writehtml() builds the whole string before the file is touched.
std::string mm(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2fmm", v);
    return buf;
}

// The mask drops the top byte, so nofill would come out as #FFFFFF, a real white; the rect case
// therefore compares with nofill before it calls this.
std::string colour(uint32_t rgb)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06X", unsigned(rgb & 0xFFFFFF));
    return buf;
}

// Works byte by byte, which is sound for UTF-8: the bytes of a multi-byte character are all 0x80
// or above and match none of the cases. The cast to unsigned char keeps such bytes from counting
// as negative and turning into blanks. Quotes are replaced because font names land inside a
// double-quoted style attribute.
std::string escape(std::string_view utf8)
{
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Control bytes have no place in HTML text.
            out += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
        }
    }
    return out;
}

std::string fontstyle(const Font &font)
{
    char size[32];
    std::snprintf(size, sizeof size, "%.1fpt", font.size);
    std::string style =
        "font-family:'" + escape(cp1251::toutf8(font.name)) + "',sans-serif;font-size:" + size;
    if (font.bold)
        style += ";font-weight:bold";
    if (font.italic)
        style += ";font-style:italic";
    if (font.underline)
        style += ";text-decoration:underline";
    return style;
}

std::string box(const Item &item)
{
    return "left:" + mm(item.x) + ";top:" + mm(item.y) + ";width:" + mm(item.w) + ";height:" + mm(item.h);
}

} // namespace

std::string htmltext(const Document &document)
{
    std::string out =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" +
        escape(cp1251::toutf8(document.title)) +
        "</title>\n<style>\n.page{position:relative;overflow:hidden;background:#fff;"
        "margin:0 auto 8mm auto;border:1px solid #888}\n"
        ".page div{position:absolute;white-space:pre;line-height:1.15}\n</style>\n</head>\n<body>\n";
    for (const Page &page : document.pages) {
        out += "<div class=\"page\" style=\"width:" + mm(page.width) + ";height:" + mm(page.height) + "\">\n";
        // Rules, boxes and pictures first, so that texts lie on top of them.
        for (const Item &item : page.items) {
            switch (item.kind) {
            case Item::Kind::line: {
                // CSS takes no negative width or height, so a line drawn leftwards or upwards is
                // turned round: x = 50 with w = -30 becomes x = 20 with w = 30.
                const double x = item.w < 0 ? item.x + item.w : item.x;
                const double y = item.h < 0 ? item.y + item.h : item.y;
                const std::string pen = "0.2mm solid " + colour(item.color);
                Item b = item;
                b.x = x;
                b.y = y;
                b.w = std::abs(item.w);
                b.h = std::abs(item.h);
                // The div is empty and only one of its borders shows as the line: the top one when
                // the line is at least as wide as high, else the left one.
                out += "<div style=\"" + box(b) + ";" + (b.w >= b.h ? "border-top:" : "border-left:") + pen +
                       "\"></div>\n";
                break;
            }
            case Item::Kind::rect:
                // border-box counts the border inside the width and height, so an outlined
                // rectangle takes no more room than its item says.
                out +=
                    "<div style=\"" + box(item) +
                    (item.fill != nofill ? ";background:" + colour(item.fill) : std::string()) +
                    (item.color != nofill ? ";box-sizing:border-box;border:0.2mm solid " + colour(item.color)
                                          : std::string()) +
                    "\"></div>\n";
                break;
            case Item::Kind::image: {
                // The picture goes into the page as a base64 data URI, so the HTML needs no file
                // beside it; the text grows to four characters for every three bytes.
                const QByteArray data =
                    QByteArray(item.image.data(), qsizetype(item.image.size())).toBase64();
                out += "<div style=\"" + box(item) +
                       "\"><img alt=\"\" style=\"width:100%;height:100%\" src=\"data:image/png;base64," +
                       std::string(data.constData(), size_t(data.size())) + "\"></div>\n";
                break;
            }
            // Left to the second pass below; a text written here would be printed twice.
            case Item::Kind::text:
                break;
            }
        }
        // The lists hold indexes into page.items. Texts that are empty are not in them and so get
        // no div.
        for (const auto &line : textlines(page))
            for (size_t i : line) {
                const Item &item = page.items[i];
                const char *align = item.align == Align::center  ? "center"
                                    : item.align == Align::right ? "right"
                                                                 : "left";
                out += "<div style=\"" + box(item) + ";text-align:" + align + ";" + fontstyle(item.font) +
                       (item.clip ? ";overflow:hidden" : std::string()) +
                       (item.color != black ? ";color:" + colour(item.color) : std::string()) + "\">" +
                       escape(cp1251::toutf8(item.text)) + "</div>\n";
            }
        out += "</div>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}

void writehtml(const Document &document, const std::filesystem::path &path)
{
    std::string error;
    // A failed write comes back as false with the reason in error, and is turned into the
    // exception here.
    if (!writefileatomic(path, htmltext(document), error))
        throw tgeneralerror(std::string("Файлът не може да се запише: "_w) + enginepath(path) + " (" + error +
                            ")");
}

} // namespace report
