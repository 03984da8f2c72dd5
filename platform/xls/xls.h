// .xls workbooks (BIFF8 in a compound file) written by our own code: sheets
// of text and number cells with number formats, alignment, wrapping, bold
// type and thin borders, column widths and row heights, merged cells, and the
// page set-up (paper, orientation, margins, header sections, print titles).
// Texts come in as Windows-1251 and are stored as Unicode. Formula cells hold
// sums of cells ("=SUM(B14:B17)", "=B14+C14+D14"), stored with the value they
// give so that readers that do not calculate see it too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xls
{

enum class HAlign : uint8_t { general = 0, left = 1, centre = 2, right = 3 };
enum class VAlign : uint8_t { top = 0, centre = 1, bottom = 2 };

// How a cell looks. Equal styles share one record of the file.
struct Style {
    std::string numberformat; // an Excel format string; empty is "General"
    HAlign halign = HAlign::general;
    VAlign valign = VAlign::bottom;
    bool wrap = false;
    bool bold = false;
    bool borders = false; // thin continuous lines on every edge

    auto operator<=>(const Style &) const = default;
};

struct PageSetup {
    int32_t papersize = 9; // A4
    bool landscape = false;
    // Inches.
    double topmargin = 1.0, bottommargin = 1.0, leftmargin = 0.75, rightmargin = 0.75;
    double headermargin = 0.5, footermargin = 0.5;
    // The header's sections (Windows-1251, with the codes &P, &N, &D; "\r"
    // breaks a line).
    std::string headerleft, headercentre, headerright;
    // Rows repeated on every printed page, from 0; none when first is -1.
    int32_t titlefirst = -1, titlelast = -1;
};

class Sheet
{
  public:
    explicit Sheet(std::string name) : name_(std::move(name)) {}

    // Rows and columns from 0 (at most 65535 rows and 255 columns). A value
    // replaces the cell's earlier value and keeps its style.
    void settext(int32_t row, int32_t column, std::string_view text1251);
    void setnumber(int32_t row, int32_t column, double value);
    // A formula of cell names (A1 style, columns A to IV): "=" then terms
    // joined by "+", each a cell or SUM of one range of cells ("=SUM(B2:B9)",
    // "=B2+C2", "=SUM(B2:D2)+F2"); throws std::invalid_argument for anything
    // else.
    void setformula(int32_t row, int32_t column, std::string_view formula);
    void setstyle(int32_t row, int32_t column, const Style &style);
    // The style of every cell of the rectangle, empty cells included.
    void setstyle(int32_t firstrow, int32_t firstcolumn, int32_t lastrow, int32_t lastcolumn,
                  const Style &style);
    // Changes one property of the styles of the rectangle's cells.
    template <class F>
    void editstyles(int32_t firstrow, int32_t firstcolumn, int32_t lastrow, int32_t lastcolumn, F edit)
    {
        for (int32_t r = firstrow; r <= lastrow; ++r)
            for (int32_t c = firstcolumn; c <= lastcolumn; ++c)
                edit(cell(r, c).style);
    }
    // Characters of the default font, at most 255.
    void setcolumnwidth(int32_t column, double characters);
    // Points.
    void setrowheight(int32_t row, double points);
    void merge(int32_t firstrow, int32_t firstcolumn, int32_t lastrow, int32_t lastcolumn);
    // Gives the rows the height their wrapped texts need, as a spreadsheet
    // program fits a row when it wraps a cell: the lines of each wrapped text
    // cell (its line feeds, and its length over the width of its column, or
    // of its columns when merged within the row) at 12.75 points a line. A
    // row that needs one line, and a cell merged over rows, change nothing.
    void fitrowheights(int32_t firstrow, int32_t lastrow);

    PageSetup &pagesetup() { return page_; }
    const PageSetup &pagesetup() const { return page_; }
    const std::string &name() const { return name_; }

    struct Cell {
        enum class Kind : uint8_t { blank, text, number, formula } kind = Kind::blank;
        std::u16string text;
        double number = 0;
        // A formula as written and its parsed tokens (the file's expression).
        std::string formula, tokens;
        Style style;
    };
    // By (row, column).
    const std::map<std::pair<int32_t, int32_t>, Cell> &cells() const { return cells_; }
    const std::map<int32_t, double> &columnwidths() const { return widths_; }
    const std::map<int32_t, double> &rowheights() const { return heights_; }
    struct Range {
        int32_t firstrow, firstcolumn, lastrow, lastcolumn;
    };
    const std::vector<Range> &merged() const { return merged_; }

  private:
    Cell &cell(int32_t row, int32_t column);

    std::string name_;
    std::map<std::pair<int32_t, int32_t>, Cell> cells_;
    std::map<int32_t, double> widths_;
    std::map<int32_t, double> heights_;
    std::vector<Range> merged_;
    PageSetup page_;
};

class Workbook
{
  public:
    // A new workbook has no sheets; the name is Windows-1251, at most 31
    // characters.
    Sheet &addsheet(std::string_view name1251);
    int32_t sheetcount() const { return int32_t(sheets_.size()); }
    Sheet &sheet(int32_t index) { return *sheets_.at(size_t(index)); }

    // The whole file's bytes.
    std::string bytes() const;
    // Written beside the target and renamed over it, so a failed save leaves
    // an existing file as it was; false with the reason.
    bool save(const std::filesystem::path &file, std::string &error) const;

  private:
    std::vector<std::unique_ptr<Sheet>> sheets_;
};

// The value of a formula cell over the sheet's cells: number cells count
// with their value, formula cells with theirs, every other cell as 0.
double formulavalue(const Sheet &sheet, int32_t row, int32_t column);

// A Windows-1251 text as UTF-16.
std::u16string unicode(std::string_view text1251);

} // namespace xls
