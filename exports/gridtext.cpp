/*
 * Collects a point grid's cells and column widths into vectors, then makes from such vectors
 * either a text with CR LF line ends or a word-processor table. Only the two collecting functions
 * touch the grid; the two makers work on their arguments alone and share no state. Both makers
 * take row 0 as the heading row: the text leaves it out, the table centres it.
 */
#include "exports/gridtext.h"
#include "foundation/numero.h"

#include "mapdoc/paint/contourpaint.h"

#include <algorithm>

namespace exports
{

std::vector<std::vector<std::string>> gridrows(const tpointsgrid &grid)
{
    // A negative row count counts as zero here, so the cast to size_t cannot ask for a huge
    // vector.
    std::vector<std::vector<std::string>> rows(size_t(std::max(0, grid.rowcount())));
    for (int32_t r = 0; r < grid.rowcount(); ++r)
        for (int32_t c = 0; c < grid.colcount(); ++c)
            rows[size_t(r)].push_back(grid.cell(c, r));
    return rows;
}

std::vector<int32_t> gridwidths(const tpointsgrid &grid)
{
    std::vector<int32_t> widths;
    for (int32_t c = 0; c < grid.colcount(); ++c)
        widths.push_back(grid.colwidth(c));
    return widths;
}

std::string gridtext(const std::vector<std::vector<std::string>> &rows, const std::vector<int32_t> &columns,
                     const std::string &header)
{
    std::string text = header + "\r\n";
    // Starting at 1 skips the heading row; with no rows at all the text is just the header line.
    for (size_t r = 1; r < rows.size(); ++r) {
        for (const int32_t c : columns) {
            text += ' ';
            if (c >= 0 && size_t(c) < rows[r].size())
                text += rows[r][size_t(c)];
        }
        text += "\r\n";
    }
    return text;
}

richtext::Document griddocument(const std::vector<std::vector<std::string>> &rows,
                                const std::vector<int32_t> &pixelwidths, const std::string &title)
{
    using richtext::Align;
    // The longest row can widen the table beyond the widths given, so no cell is lost.
    size_t columns = pixelwidths.size();
    for (const auto &row : rows)
        columns = std::max(columns, row.size());
    richtext::Document document;
    document.title = title;
    document.page.landscape = false;
    if (columns == 0) {
        document.add(richtext::Paragraph(title, {}, Align::center));
        return document;
    }
    std::vector<double> widths(columns);
    for (size_t c = 0; c < columns; ++c) {
        const int32_t pixels = c < pixelwidths.size() ? pixelwidths[c] : 0;
        // A 144-pixel column becomes 144 * 25.4 / 72 = 50.8 mm; a column without a width gets the
        // 8-pixel minimum, about 2.8.
        widths[c] = std::max(pixels, 8) * 25.4 / 72;
    }
    // The title row, then the grid's rows, each cell a row of its own: a tab
    // inside a cell stays in it.
    richtext::Table table(rows.size() + 1, widths);
    table.headerrow = false;
    table.cell(0, 0).settext(title, Align::center);
    table.merge(0, 0, 1, columns);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < columns; ++c) {
            const std::string text = c < rows[r].size() ? rows[r][c] : std::string();
            if (r == 0)
                table.cell(1, c).settext(text, Align::center);
            else
                table.cell(r + 1, c).settext(hashtonumero(text), Align::left);
        }
    document.add(std::move(table));
    return document;
}

} // namespace exports
