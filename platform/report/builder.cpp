// The report builder: pages, events, the cursor, tab stops and the memo buffer.
#include "platform/report/builder.h"

#include "platform/report/render.h"

#include <algorithm>
#include <cmath>

namespace report
{

namespace
{

// Texts in cells keep this distance from the cell's sides.
constexpr double cellpad = 0.5;

} // namespace

// Only width and height change places; the margins stay on the sides they were set for.
PageSetup PageSetup::a4(bool landscape)
{
    PageSetup setup;
    if (landscape)
        std::swap(setup.width, setup.height);
    return setup;
}

Builder::Builder(PageSetup setup) : setup_(setup) {}

// A three-byte mark for the total number of pages, which isn't known while printing. It may stand
// inside a longer text; finish() puts the number in its place.
std::string_view Builder::pagecount()
{
    return "\x01#\x01";
}

// Opens a page only when something needs one, and puts the cursor at the margins. Anything that
// reads the cursor or the tab position must call this first, because opening a page resets them. A
// line start set by gotoxy() does not carry over.
void Builder::ensurepage()
{
    if (open_)
        return;
    Page page;
    page.width = setup_.width;
    page.height = setup_.height;
    pages_.push_back(std::move(page));
    open_ = true;
    x_ = linex_ = setup_.left;
    y_ = setup_.top;
    nexttab_ = 0;
    if (onprogress)
        onprogress(int(pages_.size()));
    // open_ is already true, so printing inside the event lands on this page. The flag keeps
    // newline() from breaking the page while the header is being printed.
    if (onnewpage && !inheader_) {
        inheader_ = true;
        onnewpage(*this);
        inheader_ = false;
    }
}

void Builder::finishpage()
{
    if (!open_)
        return;
    // The footer runs while the page is still open, or its first item would start another page;
    // infooter_ stops page breaks meanwhile.
    if (onpagefooter && !infooter_) {
        infooter_ = true;
        onpagefooter(*this);
        infooter_ = false;
    }
    open_ = false;
}

// With no page open this only opens one, so a call at the very start leaves no blank page in
// front.
void Builder::newpage()
{
    if (open_)
        finishpage();
    ensurepage();
}

Document Builder::finish(std::string title)
{
    finishpage();
    Document document;
    document.title = std::move(title);
    document.pages = std::move(pages_);
    // A moved-from vector has no promised contents; clearing it lets the builder start another
    // document from page one.
    pages_.clear();
    const std::string count = std::to_string(document.pages.size());
    const std::string_view mark = pagecount();
    for (Page &page : document.pages)
        for (Item &item : page.items) {
            if (item.kind != Item::Kind::text || item.text.find(mark) == std::string::npos)
                continue;
            // The search goes on behind the inserted number, so a text with several marks gets all
            // of them replaced.
            for (size_t at = item.text.find(mark); at != std::string::npos; at = item.text.find(mark, at))
                item.text.replace(at, mark.size(), count), at += count.size();
            // A clipped text belongs to a fixed box, such as a table cell, and its box must stay
            // as it is.
            if (item.clip)
                continue;
            // The box follows the text round its anchor.
            const double w = textwidth(item.font, item.text);
            // The anchor stays put when the width changes. A box at x 100 of width 20 that shrinks
            // to 14 moves to 106 when right-aligned, keeping its edge at 120, and to 103 when
            // centred, keeping its middle at 110.
            if (item.align == Align::right)
                item.x += item.w - w;
            else if (item.align == Align::center)
                item.x += (item.w - w) / 2;
            item.w = w;
        }
    return document;
}

// Also sets the line start, so the lines that follow by newline() begin at this x.
void Builder::gotoxy(double x, double y)
{
    ensurepage();
    x_ = linex_ = x;
    y_ = y;
}

double Builder::lineheight() const
{
    return report::lineheight(font_);
}

void Builder::newline()
{
    ensurepage();
    y_ += lineheight();
    x_ = linex_;
    // Breaks as soon as another line of the present font would not fit, not when it is printed.
    // The small tolerance keeps rounding from rejecting a line that fits exactly.
    if (!inheader_ && !infooter_ && y_ + lineheight() > bottomlimit() + 1e-9)
        newpage();
}

// Whole lines of the present font from the cursor down: 18 units at a height of 5 give 3.6, so 3.
// A cursor below the limit gives 0.
int Builder::linesleft() const
{
    const double left = (bottomlimit() - y_) / lineheight();
    return left <= 0 ? 0 : static_cast<int>(std::floor(left + 1e-9));
}

// Takes y, height and font from the present state, so callers open the page before they build the
// item.
Item Builder::textitem(double x, double w, std::string_view text, Align align) const
{
    Item item;
    item.kind = Item::Kind::text;
    item.x = x;
    item.y = y_;
    item.w = w;
    item.h = lineheight();
    item.text = std::string(text);
    item.font = font_;
    item.align = align;
    return item;
}

void Builder::add(Item item)
{
    ensurepage();
    pages_.back().items.push_back(std::move(item));
}

void Builder::print(std::string_view text)
{
    ensurepage();
    const double w = textwidth(font_, text);
    add(textitem(x_, w, text, Align::left));
    // The cursor moves past the text, so the next print() continues on the same line.
    x_ += w;
}

void Builder::printleft(double x, std::string_view text)
{
    ensurepage();
    add(textitem(x, textwidth(font_, text), text, Align::left));
}

// x is the right edge of the text. The alignment is stored although the box fits exactly, because
// finish() needs it when a page count changes the width.
void Builder::printright(double x, std::string_view text)
{
    ensurepage();
    const double w = textwidth(font_, text);
    add(textitem(x - w, w, text, Align::right));
}

void Builder::printcenter(double x, std::string_view text)
{
    ensurepage();
    const double w = textwidth(font_, text);
    add(textitem(x - w / 2, w, text, Align::center));
}

void Builder::printcentered(std::string_view text)
{
    printcenter(setup_.width / 2, text);
}

// Places text at its own y and leaves the cursor alone; only the font and line height come from
// the present state.
void Builder::text(double x, double y, double w, std::string_view text, Align align, bool clip)
{
    ensurepage();
    Item item = textitem(x, w, text, align);
    item.y = y;
    item.clip = clip;
    add(std::move(item));
}

void Builder::line(double x1, double y1, double x2, double y2, double pen)
{
    Item item;
    item.kind = Item::Kind::line;
    item.x = x1;
    item.y = y1;
    // Width and height hold the signed distance to the end point, so a line drawn upwards or to
    // the left has negative ones.
    item.w = x2 - x1;
    item.h = y2 - y1;
    item.pen = pen;
    add(std::move(item));
}

void Builder::rect(double x, double y, double w, double h, double pen, uint32_t fill, uint32_t color)
{
    Item item;
    item.kind = Item::Kind::rect;
    item.x = x;
    item.y = y;
    item.w = w;
    item.h = h;
    item.pen = pen;
    item.fill = fill;
    item.color = color;
    add(std::move(item));
}

void Builder::image(double x, double y, double w, double h, std::string encoded)
{
    Item item;
    item.kind = Item::Kind::image;
    item.x = x;
    item.y = y;
    item.w = w;
    item.h = h;
    item.image = std::move(encoded);
    add(std::move(item));
}

void Builder::cleartabs()
{
    tabs_.clear();
    nexttab_ = 0;
}

// Fills one cell of a table row and moves to the next tab stop; the last stop ends the row.
// nexttab_ stays below the number of stops, which the access below relies on.
void Builder::tab(std::string_view text)
{
    ensurepage();
    if (tabs_.empty()) {
        print(text);
        return;
    }
    const TabStop &t = tabs_[nexttab_];
    const double h = lineheight();
    // The shading goes into the page's items ahead of the sides and the text that share its area.
    if (t.shading > 0)
        rect(t.x, y_, t.width, h, 0, shade(t.shading), nofill);
    if (t.borders & topside)
        line(t.x, y_, t.x + t.width, y_);
    if (t.borders & bottomside)
        line(t.x, y_ + h, t.x + t.width, y_ + h);
    if (t.borders & leftside)
        line(t.x, y_, t.x, y_ + h);
    if (t.borders & rightside)
        line(t.x + t.width, y_, t.x + t.width, y_ + h);
    if (!text.empty()) {
        // A cell 20 wide leaves 19 for the text, starting 0.5 in from the side. A cell narrower
        // than both paddings gets width 0, not a negative one.
        Item item = textitem(t.x + cellpad, std::max(0.0, t.width - 2 * cellpad), text, t.align);
        item.clip = true;
        add(std::move(item));
    }
    if (++nexttab_ == tabs_.size()) {
        // Reset before newline(), which may open a page and run a header that uses tabs itself.
        nexttab_ = 0;
        newline();
    }
}

void Builder::endtabs()
{
    // A row filled to its last stop has already ended its line, so nothing more is added here.
    if (nexttab_ == 0)
        return;
    nexttab_ = 0;
    newline();
}

void Builder::printmemo(double left, double right, std::string_view text)
{
    for (const std::string &line : wrap(font_, text, right - left)) {
        ensurepage();
        // An empty line needs no item, but the newline below still takes up its height.
        if (!line.empty())
            add(textitem(left, textwidth(font_, line), line, Align::left));
        newline();
    }
}

// Splits text at line ends, then fills each line word by word; runs of blanks shrink to one. If
// five equally wide characters fit, "ab cdefghij" gives "ab", "cdefg" and "hij". With wholewords a
// word that is too wide stays uncut on a line of its own.
std::vector<std::string> Builder::wrap(const Font &font, std::string_view text, double width, bool wholewords)
{
    std::vector<std::string> lines;
    const auto fits = [&](std::string_view s) { return textwidth(font, s) <= width + 1e-9; };
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        std::string_view para =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!para.empty() && para.back() == '\r')
            para.remove_suffix(1);
        std::string line;
        size_t i = 0;
        bool any = false;
        while (i < para.size()) {
            while (i < para.size() && para[i] == ' ')
                ++i;
            if (i >= para.size())
                break;
            size_t j = para.find(' ', i);
            if (j == std::string_view::npos)
                j = para.size();
            std::string_view word = para.substr(i, j - i);
            i = j;
            std::string candidate = line.empty() ? std::string(word) : line + ' ' + std::string(word);
            if (fits(candidate)) {
                line = std::move(candidate);
                continue;
            }
            if (!line.empty()) {
                lines.push_back(line);
                any = true;
                line.clear();
            }
            // A word wider than the column is cut where it no longer fits.
            while (!wholewords && !word.empty() && !fits(word)) {
                // At least one character is taken even when it alone is too wide; otherwise the
                // loop would never end.
                size_t n = 1;
                while (n < word.size() && fits(word.substr(0, n + 1)))
                    ++n;
                lines.emplace_back(word.substr(0, n));
                any = true;
                word.remove_prefix(n);
            }
            line = std::string(word);
        }
        // An empty paragraph still gives one empty line. any prevents a stray one when cutting a
        // word has used up all its characters.
        if (!line.empty() || !any)
            lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        // A line end at the very end of the text starts one more, empty paragraph: "a\n" gives "a"
        // and an empty line.
        start = end + 1;
    }
    return lines;
}

} // namespace report
