// The table printer: rows, page breaks with repeated headings, group and
// footer lines.
#include "platform/report/tableprinter.h"

#include "platform/report/render.h"

#include <algorithm>
#include <cstdio>

namespace report
{

namespace
{

// Free space in mm on both sides of a cell's text: a 20 mm column has room for 19 mm.
constexpr double cellpad = 0.5;

// This function and headalign are also compared by address: printline tells a heading line from
// the others by which one it was given.
Align cellalign(const Column &c)
{
    return c.align;
}

Align headalign(const Column &c)
{
    return c.headalign;
}

} // namespace

std::string TablePrinter::numbertext(size_t column, double value) const
{
    // The format must take exactly one double. A result over 127 characters is cut by snprintf,
    // and an unknown column throws.
    const std::string &format = columns.at(column).format;
    char buf[128];
    // Only the caller's own formats reach here, never outside input.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buf, sizeof buf, format.empty() ? "%g" : format.c_str(), value);
#pragma GCC diagnostic pop
    return buf;
}

// Measures the whole line before drawing, because the tallest cell decides the height and the
// height decides whether the page must break first.
void TablePrinter::printline(Builder &builder, const Cells &cells, Align (*align)(const Column &),
                             double shading)
{
    const Font saved = builder.font();
    builder.setfont(font);
    const double lh = builder.lineheight();
    const auto textroom = [this](size_t c) { return std::max(0.0, columns[c].width - 2 * cellpad); };
    // Texts wrap at their blanks, so that a cell never ends inside a word;
    // wrapped cells make the line as high as the longest of them. Numbers
    // stay on one line.
    std::vector<std::vector<std::string>> texts(columns.size());
    size_t lines = 1;
    for (size_t c = 0; c < columns.size(); ++c) {
        // Cells missing at the end of the list print as empty.
        const std::string &t = c < cells.texts.size() ? cells.texts[c] : std::string();
        // A column with a format counts as a number, except in the heading line or when it is set
        // to wrap.
        const bool number = !columns[c].format.empty() && align != headalign && !columns[c].wrap;
        if (!number && (t.find('\n') != std::string::npos || textwidth(font, t) > textroom(c) + 1e-9))
            texts[c] = Builder::wrap(font, t, textroom(c), true);
        else
            texts[c] = {t};
        lines = std::max(lines, texts[c].size());
    }
    const double h = double(lines) * lh;
    // At the top of a page there is no break even if the line does not fit, or a line taller than
    // the page would only produce empty pages.
    if (builder.y() + h > builder.bottomlimit() + 1e-9 && builder.y() > builder.setup().top + 1e-9) {
        builder.newpage();
        builder.setfont(font);
        // Heading lines come back through printline themselves; without the test on align they
        // could call each other again and again.
        if (headings && align != headalign)
            printheadings(builder);
    }
    const double top = builder.y();
    double x = left;
    double width = 0;
    for (const Column &c : columns)
        width += c.width;
    // Drawn first, so that the rules and texts lie on top of the shading.
    if (shading > 0)
        builder.rect(left, top, width, h, 0, shade(shading), nofill);
    for (size_t c = 0; c < columns.size(); ++c) {
        if (c == 0 || columns[c].leftrule)
            builder.line(x, top, x, top + h);
        for (size_t l = 0; l < texts[c].size(); ++l) {
            const std::string &t = texts[c][l];
            if (t.empty())
                continue;
            // A word wider than its column is drawn smaller, whole.
            const double room = textroom(c), wide = textwidth(font, t);
            // With 19 mm of room, a 25 mm word in 10 point is drawn at 7.6 point. The size does
            // not go below half the column font.
            if (wide > room + 1e-9 && room > 0) {
                Font smaller = font;
                smaller.size = std::max(font.size * room / wide, font.size / 2);
                builder.setfont(smaller);
            }
            builder.text(x + cellpad, top + double(l) * lh, room, t, align(columns[c]), true);
            builder.setfont(font);
        }
        x += columns[c].width;
    }
    builder.line(x, top, x, top + h);
    builder.line(left, top, left + width, top);
    builder.line(left, top + h, left + width, top + h);
    // The next line starts exactly at this line's lower rule, so the two rules coincide; the
    // horizontal position stays.
    builder.gotoxy(builder.x(), top + h);
    builder.setfont(saved);
}

void TablePrinter::printheadings(Builder &builder)
{
    Cells cells;
    for (const Column &c : columns)
        cells.texts.push_back(c.heading);
    printline(builder, cells, headalign, headingshading);
}

int TablePrinter::print(Builder &builder, RowSource &rows)
{
    // Starts from zero, so totals() speaks of this print alone.
    totals_.assign(columns.size(), 0.0);
    std::vector<double> group(columns.size(), 0.0);
    builder.beginpage();
    const double startx = builder.x();
    builder.gotoxy(startx, builder.y());
    if (headings)
        printheadings(builder);

    const auto totalcells = [&](const std::vector<double> &sums) {
        Cells cells;
        cells.totals = sums;
        for (size_t c = 0; c < columns.size(); ++c)
            cells.texts.push_back(columns[c].total ? numbertext(c, sums[c]) : std::string());
        return cells;
    };
    std::string groupvalue;
    bool ingroup = false;
    // The event may change the cells before they are printed; the sums are cleared only
    // afterwards, ready for the next group.
    const auto closegroup = [&] {
        Cells cells = totalcells(group);
        cells.group = groupvalue;
        // A total in the first column takes precedence over the group's value.
        if (!cells.texts.empty() && !columns[0].total)
            cells.texts[0] = groupvalue;
        if (ongroup)
            ongroup(cells);
        printline(builder, cells, cellalign, footershading);
        std::fill(group.begin(), group.end(), 0.0);
    };

    int count = 0;
    while (rows.next()) {
        if (accept && !accept(rows))
            continue;
        if (!groupfield.empty()) {
            const std::string value = rows.text(groupfield);
            // Only neighbouring rows are compared, so the source has to be ordered by the group
            // field, or a value that returns gets a second total line. The flag ingroup is needed
            // because an empty text is a valid group value.
            if (ingroup && value != groupvalue)
                closegroup();
            groupvalue = value;
            ingroup = true;
        }
        Cells cells;
        for (size_t c = 0; c < columns.size(); ++c) {
            const Column &col = columns[c];
            if (col.field.empty())
                cells.texts.emplace_back();
            else if (!col.format.empty())
                cells.texts.push_back(numbertext(c, rows.number(col.field)));
            else
                cells.texts.push_back(rows.text(col.field));
            // The sums come from the source and not from the cell, so changes made by onrow do not
            // affect them. A column without a field is not summed.
            if (col.total && !col.field.empty()) {
                const double v = rows.number(col.field);
                totals_[c] += v;
                group[c] += v;
            }
        }
        if (onrow)
            onrow(cells, rows);
        printline(builder, cells, cellalign, 0);
        ++count;
    }
    // No row follows the last group to close it; without rows there is nothing to close.
    if (ingroup)
        closegroup();
    // Printed even when there were no rows. The lines start with the same totals and differ only
    // by their number, for onfooter to tell them apart.
    for (int line = 0; line < footerlines; ++line) {
        Cells cells = totalcells(totals_);
        cells.line = line;
        if (onfooter)
            onfooter(cells);
        printline(builder, cells, cellalign, footershading);
    }
    builder.gotoxy(startx, builder.y());
    return count;
}

} // namespace report
