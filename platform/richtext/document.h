// An in-memory rich-text document: paragraphs of formatted runs, tables
// with merged cells, borders and column widths, PNG pictures, page breaks,
// the page set-up and a page header and footer; written as RTF that word
// processors open. Texts are Windows-1251; lengths are millimetres.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace richtext
{

enum class Align : uint8_t { left, center, right, justify };

struct Font {
    std::string name = "Arial";
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct Run {
    enum class Field : uint8_t { none, page, pages };
    std::string text;
    Font font;
    Field field = Field::none; // a page number or the page count instead of the text
};

struct Paragraph {
    std::vector<Run> runs;
    Align align = Align::left;
    double leftindent = 0;
    double rightindent = 0;
    double firstindent = 0; // of the first line, from the left indent; negative hangs
    double spacebefore = 0;
    double spaceafter = 0;
    double tabstop = 0; // a left tab stop this far from the left margin; 0 none
    bool pagebreakbefore = false;

    Paragraph() = default;
    Paragraph(std::string_view text, Font font = {}, Align align_ = Align::left)
        : runs{Run{std::string(text), std::move(font)}}, align(align_)
    {
    }
};

struct Borders {
    bool left = true, top = true, right = true, bottom = true;
    double width = 0.75; // points; 0 draws none
};

struct Cell {
    std::vector<Paragraph> paragraphs;
    Borders borders;
    bool grey = false; // a light grey background (the colour of a window's buttons)
    // Set by Table::merge: the cell at the top-left of a merged block spans
    // the others, which are covered and written as part of it.
    int32_t colspan = 1;
    int32_t rowspan = 1;
    bool covered = false;
    size_t ownerrow = 0, ownercolumn = 0; // of a covered cell: the cell that spans it

    // Replaces the cell's paragraphs by one of the text.
    void settext(std::string_view text, Align align = Align::left, const Font &font = {});
};

class Table
{
  public:
    Table() = default;
    // rows × columns empty cells; the columns' widths in millimetres.
    Table(size_t rows, std::vector<double> widths);

    size_t rowcount() const { return rows_.size(); }
    size_t columncount() const { return widths_.size(); }
    const std::vector<double> &widths() const { return widths_; }
    void setwidth(size_t column, double width);

    // Throws std::out_of_range outside the table.
    Cell &cell(size_t row, size_t column);
    const Cell &cell(size_t row, size_t column) const;

    // Appends an empty row, returns its index.
    size_t addrow();

    // Joins the block of rows × columns cells from (row, column) into the top-left cell, which keeps
    // its paragraphs; the others are covered. Throws std::out_of_range when the block leaves the
    // table and std::invalid_argument when it overlaps another merged block.
    void merge(size_t row, size_t column, size_t rows, size_t columns);

    // The first row repeats at the top of every page.
    bool headerrow = false;
    double left = 0; // of the table from the left margin
    // Written as several tables of at most this many rows each (the heading
    // rows not counted); see the writer.
    size_t piecerows = 500;

  private:
    std::vector<double> widths_;
    std::vector<std::vector<Cell>> rows_;
};

struct Picture {
    std::string png;  // the PNG file's bytes
    double width = 0; // as shown; 0: from the image at 96 pixels an inch
    double height = 0;
    Align align = Align::left;
};

struct PageBreak {
};

struct PageSetup {
    double width = 210; // A4 portrait
    double height = 297;
    bool landscape = false; // width and height are swapped when written
    double left = 25.4, top = 25.4, right = 25.4, bottom = 25.4;
    double header = 12.7; // from the top edge to the header
    double footer = 12.7; // from the bottom edge to the footer
};

using Block = std::variant<Paragraph, Table, Picture, PageBreak>;

class Document
{
  public:
    PageSetup page;
    std::vector<Paragraph> header;
    std::vector<Paragraph> footer;
    std::vector<Block> body;
    std::string title; // the document's properties

    Paragraph &add(Paragraph paragraph);
    Table &add(Table table);
    Picture &add(Picture picture);
    void addpagebreak();

    // The document as RTF.
    std::string rtf() const;
    // Writes the RTF; an existing file is replaced only when the new one is
    // whole. False with the reason (Windows-1251) otherwise.
    bool save(const std::filesystem::path &path, std::string &error) const;
};

// The pixel size of a PNG from its header; false when the bytes are no PNG.
bool pngsize(const std::string &png, uint32_t &width, uint32_t &height);

} // namespace richtext
