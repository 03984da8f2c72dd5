/*
 * Builds workbooks from rows already held in memory, either a dataset with typed fields or a grid
 * of plain strings. For a dataset the headings go into the first row, then WriteDataSetSheet fills
 * in the records, asking cellrule whether a cell takes a number or its display text. Borders and
 * wrapping are laid over the finished block. The string grid holds texts only and has its first
 * row centred. Both report progress through an optional callback and return the workbook to the
 * caller.
 */
#include "exports/datasetxls.h"

#include "exports/xlsexport.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace exports
{

namespace
{

bool oneof(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A number cell: its value with the format, or its display text.
struct tcellrule {
    bool asnumber = false;
    std::string numberformat;
    xls::HAlign halign = xls::HAlign::left;
};

tcellrule cellrule(const std::string &dataset, const tdatasetfield &field)
{
    switch (field.kind) {
    case tfieldkind::string:
        return {};
    case tfieldkind::integer:
        // KAT and INCL go out as their display text, yet stay right-aligned like the numbers.
        return {!oneof(field.name, {"KAT", "INCL"}), "", xls::HAlign::right};
    case tfieldkind::floating:
        if (oneof(dataset, {"qSE", "qIMSEPOD"})) {
            if (field.name == "NOMKE")
                return {false, "", xls::HAlign::right};
            // The format limits only what is shown: 12.6 under "#0" appears as 13, while the cell
            // keeps 12.6.
            return {true, oneof(field.name, {"PLOST", "AREA"}) ? "#0.0" : "#0", xls::HAlign::right};
        }
        return {true,
                oneof(field.name, {"USAGE", "USAGEK", "HOARD", "HOARDH", "HOARDK", "XA"}) ? "#0.00"
                                                                                          : "#0.000",
                xls::HAlign::right};
    default:
        return {};
    }
}

void pageheader(xls::PageSetup &page, double topmargin, const std::string &title)
{
    page.papersize = 9;
    page.topmargin = topmargin;
    page.leftmargin = 0.8;
    page.rightmargin = 0.25;
    page.headermargin = 0.1;
    page.landscape = false;
    page.headerright = "стр &P от &N \r &D"_w;
    // Each \r starts a new line of the page header, so the title stands on the fourth. The
    // subtitle, with six of them, comes three lines lower.
    page.headercentre = "\r\r\r" + title;
    page.titlefirst = 0;
    page.titlelast = 0;
}

void table(xls::Sheet &sheet, int32_t lastrow, int32_t lastcolumn)
{
    // The bounds are inclusive, so an empty grid arrives as -1 and there is nothing to style.
    if (lastrow < 0 || lastcolumn < 0)
        return;
    sheet.editstyles(0, 0, lastrow, lastcolumn, [](xls::Style &s) {
        s.wrap = true;
        s.valign = xls::VAlign::top;
        s.borders = true;
    });
}

} // namespace

int32_t WriteDataSetSheet(xls::Workbook &book, const tdataset &dataset, const tadvance &advance,
                          int32_t firstrow, int32_t firstcolumn, int32_t &rows)
{
    xls::Sheet &sheet = book.sheet(0);
    // A cell's column is its field's place in this list, so a hidden field leaves no gap.
    std::vector<size_t> visible;
    for (size_t f = 0; f < dataset.fields.size(); ++f)
        if (dataset.fields[f].visible)
            visible.push_back(f);
    rows = 0;
    for (const auto &record : dataset.records) {
        const int32_t row = firstrow + rows;
        for (size_t k = 0; k < visible.size(); ++k) {
            const tdatasetfield &field = dataset.fields[visible[k]];
            // A record shorter than the field list gives an empty value here instead of a read
            // past its end.
            const tdatasetvalue value = visible[k] < record.size() ? record[visible[k]] : tdatasetvalue{};
            const tcellrule rule = cellrule(dataset.name, field);
            const int32_t column = firstcolumn + int32_t(k);
            if (rule.asnumber)
                sheet.setnumber(row, column, value.number);
            else
                sheet.settext(row, column, value.display);
            sheet.setstyle(row, column,
                           {.numberformat = rule.numberformat, .halign = rule.halign, .wrap = true});
        }
        ++rows;
        if (advance)
            advance();
    }
    return int32_t(visible.size());
}

xls::Workbook datasetworkbook(const tdataset &dataset, const std::string &title, const std::string &subtitle,
                              const tadvance &advance)
{
    xls::Workbook book = newworkbook();
    xls::Sheet &sheet = book.sheet(0);
    pageheader(sheet.pagesetup(), 1.5, title);
    sheet.pagesetup().headerleft = "\r\r\r\r\r\r" + subtitle;
    // Counts the visible fields in the same order as WriteDataSetSheet, which keeps each heading
    // above its column.
    int32_t k = 0;
    for (const tdatasetfield &field : dataset.fields) {
        if (!field.visible)
            continue;
        sheet.settext(0, k, field.displayname);
        sheet.setstyle(0, k, {.numberformat = {}, .halign = xls::HAlign::centre});
        sheet.setcolumnwidth(k, field.displaywidth);
        ++k;
    }
    int32_t rows = 0;
    const int32_t columns = WriteDataSetSheet(book, dataset, advance, 1, 0, rows);
    // Records start at row 1, so their count is also the last row's index: 3 records fill rows 1
    // to 3 below the headings.
    table(sheet, rows, columns - 1);
    return book;
}

xls::Workbook stringgridworkbook(const std::vector<std::vector<std::string>> &rows,
                                 const std::vector<int32_t> &pixelwidths, const std::string &title,
                                 const tadvance &advance)
{
    xls::Workbook book = newworkbook();
    xls::Sheet &sheet = book.sheet(0);
    pageheader(sheet.pagesetup(), 1.0, title);
    size_t columns = pixelwidths.size();
    for (const auto &row : rows)
        columns = std::max(columns, row.size());
    for (size_t c = 0; c < columns; ++c) {
        // A width of 105 pixels gives (105 - 5) / 5 = 20; a column under 5 pixels gets 0, not a
        // negative width.
        if (c < pixelwidths.size())
            sheet.setcolumnwidth(int32_t(c), std::max(0.0, double(pixelwidths[c] - 5) / 5));
        for (size_t r = 0; r < rows.size(); ++r) {
            // Called once per cell, whereas a dataset advances once per record, so a gauge for
            // this needs rows times columns steps.
            if (advance)
                advance();
            sheet.settext(int32_t(r), int32_t(c),
                          trimblanks(c < rows[r].size() ? rows[r][c] : std::string()));
        }
    }
    table(sheet, int32_t(rows.size()) - 1, int32_t(columns) - 1);
    if (!rows.empty() && columns > 0)
        sheet.editstyles(0, 0, 0, int32_t(columns) - 1,
                         [](xls::Style &s) { s.halign = xls::HAlign::centre; });
    return book;
}

} // namespace exports
