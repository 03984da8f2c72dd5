/*
 * Turns a document of paragraphs, tables, pictures and page breaks into one RTF text and saves it.
 * The font table stands at the head of that text, so the writer gathers the fonts when it is
 * constructed, and only then writes page setup, header, footer and body in order, appending to a
 * single string. A table keeps a full grid of cells, in which merging marks the covered ones with
 * the place of their owner; the row writer depends on these marks. A writer serves for one call,
 * as it gives its string away at the end.
 */
#include "platform/richtext/document.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "platform/richtext/rtfescape.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace richtext
{

namespace
{

// Control words take whole numbers of twips, 1440 to the inch: 10 mm is 566.9 and becomes 567.
long twips(double mm)
{
    return std::lround(mm * 1440.0 / 25.4);
}

// The fonts of the document in the order they first occur; the first is the default.
class Fonts
{
  public:
    // Looks a name up and adds it when it is new. While the body is written the name must already
    // be there: one added then would get a number that the finished font table does not have.
    size_t index(const std::string &name)
    {
        const auto at = std::find(names_.begin(), names_.end(), name);
        if (at != names_.end())
            return size_t(at - names_.begin());
        names_.push_back(name);
        return names_.size() - 1;
    }
    void collect(const std::vector<Paragraph> &paragraphs)
    {
        for (const Paragraph &p : paragraphs)
            for (const Run &r : p.runs)
                index(r.font.name);
    }
    std::string table() const
    {
        std::string out = "{\\fonttbl";
        for (size_t i = 0; i < names_.size(); ++i) {
            // A semicolon ends the name in the table: it cannot be part of one.
            std::string name = names_[i];
            // Only the written entry loses its semicolons; names_ keeps the full name, so the runs
            // still find their number.
            name.erase(std::remove(name.begin(), name.end(), ';'), name.end());
            out +=
                "{\\f" + std::to_string(i) + "\\fnil\\fcharset204 " + rtfescape(name, Controls::drop) + ";}";
        }
        return out + "}\n";
    }

  private:
    std::vector<std::string> names_;
};

const char *alignword(Align align)
{
    switch (align) {
    case Align::center:
        return "\\qc";
    case Align::right:
        return "\\qr";
    case Align::justify:
        return "\\qj";
    default:
        return "\\ql";
    }
}

class Writer
{
  public:
    Writer(const Document &document) : document_(document)
    {
        // Taken first so that the default font gets number 0, which \deff0 refers to.
        fonts_.index(Font().name);
        fonts_.collect(document.header);
        fonts_.collect(document.footer);
        for (const Block &block : document.body) {
            if (const auto *p = std::get_if<Paragraph>(&block))
                fonts_.collect({*p});
            else if (const auto *t = std::get_if<Table>(&block))
                for (size_t r = 0; r < t->rowcount(); ++r)
                    for (size_t c = 0; c < t->columncount(); ++c)
                        fonts_.collect(t->cell(r, c).paragraphs);
        }
    }

    std::string write()
    {
        const PageSetup &pg = document_.page;
        // The orientation decides which side is the width, whatever order the setup gives them in:
        // 210 by 297 in landscape is written as 297 wide and 210 high.
        const double w = pg.landscape ? std::max(pg.width, pg.height) : std::min(pg.width, pg.height);
        const double h = pg.landscape ? std::min(pg.width, pg.height) : std::max(pg.width, pg.height);
        out_ = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n";
        out_ += fonts_.table();
        // 1 the borders' black, 2 the grey of shaded cells.
        out_ += "{\\colortbl;\\red0\\green0\\blue0;\\red212\\green208\\blue200;}\n";
        if (!document_.title.empty())
            out_ += "{\\info{\\title " + rtfescape(document_.title) + "}}\n";
        const std::string size =
            "\\paperw" + std::to_string(twips(w)) + "\\paperh" + std::to_string(twips(h));
        const std::string margins =
            "\\margl" + std::to_string(twips(pg.left)) + "\\margr" + std::to_string(twips(pg.right)) +
            "\\margt" + std::to_string(twips(pg.top)) + "\\margb" + std::to_string(twips(pg.bottom));
        out_ += size + margins + (pg.landscape ? "\\landscape" : "") + "\n";
        // \sectd resets the section to its defaults, so size and margins are repeated here as
        // section properties.
        out_ += "\\sectd\\pgwsxn" + std::to_string(twips(w)) + "\\pghsxn" + std::to_string(twips(h)) +
                "\\marglsxn" + std::to_string(twips(pg.left)) + "\\margrsxn" +
                std::to_string(twips(pg.right)) + "\\margtsxn" + std::to_string(twips(pg.top)) +
                "\\margbsxn" + std::to_string(twips(pg.bottom)) + "\\headery" +
                std::to_string(twips(pg.header)) + "\\footery" + std::to_string(twips(pg.footer)) +
                (pg.landscape ? "\\lndscpsxn" : "") + "\n";
        if (!document_.header.empty()) {
            out_ += "{\\header ";
            for (const Paragraph &p : document_.header)
                paragraph(p, false, "\\par\n");
            out_ += "}\n";
        }
        if (!document_.footer.empty()) {
            out_ += "{\\footer ";
            for (const Paragraph &p : document_.footer)
                paragraph(p, false, "\\par\n");
            out_ += "}\n";
        }
        // A break is held back until the next block is known, which then carries it as \pagebb
        // without an extra empty paragraph. Several breaks in a row therefore act as one.
        bool pagebreak = false;
        for (const Block &block : document_.body) {
            if (std::holds_alternative<PageBreak>(block)) {
                pagebreak = true;
            } else if (const auto *p = std::get_if<Paragraph>(&block)) {
                paragraph(*p, false, "\\par\n", pagebreak);
                pagebreak = false;
            } else if (const auto *pic = std::get_if<Picture>(&block)) {
                picture(*pic, pagebreak);
                pagebreak = false;
            } else if (const auto *t = std::get_if<Table>(&block)) {
                // The table writer takes no pending break, so a paragraph of its own with \page
                // goes before the table.
                if (pagebreak)
                    out_ += "\\pard\\plain\\page\\par\n";
                pagebreak = false;
                table(*t);
            }
        }
        // A break at the very end has no block to carry it.
        if (pagebreak)
            out_ += "\\pard\\plain\\page\\par\n";
        out_ += "}\n";
        return std::move(out_);
    }

  private:
    void run(const Run &r)
    {
        // The braces keep the run's font from reaching the next run. Sizes are half points, so
        // 10.5 is written as 21, and at least 1 is written for a tiny or zero size.
        out_ += "{\\f" + std::to_string(fonts_.index(r.font.name)) + "\\fs" +
                std::to_string(std::max(1L, std::lround(r.font.size * 2))) + (r.font.bold ? "\\b" : "") +
                (r.font.italic ? "\\i" : "") + (r.font.underline ? "\\ul" : "") + " ";
        // A page number or page count is a field that the word processor works out; the 1 is just
        // the result shown until it does, and the run's own text is not used.
        if (r.field == Run::Field::none)
            out_ += rtfescape(r.text);
        else
            out_ += std::string("{\\field{\\*\\fldinst ") +
                    (r.field == Run::Field::page ? "PAGE" : "NUMPAGES") + "}{\\fldrslt 1}}";
        out_ += "}";
    }

    // The caller gives the closing word: \par for an ordinary paragraph, \cell for the last one of
    // a table cell. The argument pagebreak is the break held back in write().
    void paragraph(const Paragraph &p, bool intable, const char *end, bool pagebreak = false)
    {
        // \pard and \plain clear what the paragraph before has set. This is why zero indents and
        // spacings can be left out below.
        out_ += "\\pard\\plain";
        if (intable)
            out_ += "\\intbl";
        out_ += alignword(p.align);
        if (p.leftindent != 0)
            out_ += "\\li" + std::to_string(twips(p.leftindent));
        if (p.rightindent != 0)
            out_ += "\\ri" + std::to_string(twips(p.rightindent));
        if (p.firstindent != 0)
            out_ += "\\fi" + std::to_string(twips(p.firstindent));
        if (p.spacebefore != 0)
            out_ += "\\sb" + std::to_string(twips(p.spacebefore));
        if (p.spaceafter != 0)
            out_ += "\\sa" + std::to_string(twips(p.spaceafter));
        if (p.tabstop > 0)
            out_ += "\\tx" + std::to_string(twips(p.tabstop));
        if (p.pagebreakbefore || pagebreak)
            out_ += "\\pagebb";
        // The paragraph mark takes the size of the first run, so that an
        // empty cell is as high as its text would be.
        if (!p.runs.empty())
            out_ += "\\fs" + std::to_string(std::max(1L, std::lround(p.runs.front().font.size * 2)));
        out_ += " ";
        for (const Run &r : p.runs)
            run(r);
        out_ += end;
    }

    void picture(const Picture &pic, bool pagebreak)
    {
        uint32_t pw = 0, ph = 0;
        // Data without a readable PNG header is left out, since the picture group needs the size
        // in pixels.
        if (!pngsize(pic.png, pw, ph))
            return;
        // A side without a given size is taken at 96 pixels to the inch: 192 pixels make 50.8 mm,
        // written as 2880 twips. The two sides are decided separately, so giving only one can
        // change the proportions.
        const double w = pic.width > 0 ? pic.width : pw * 25.4 / 96;
        const double h = pic.height > 0 ? pic.height : ph * 25.4 / 96;
        out_ += std::string("\\pard\\plain") + alignword(pic.align) + (pagebreak ? "\\pagebb" : "") +
                "{\\pict\\pngblip\\picw" + std::to_string(pw) + "\\pich" + std::to_string(ph) + "\\picwgoal" +
                std::to_string(twips(w)) + "\\pichgoal" + std::to_string(twips(h)) + "\n";
        static const char hex[] = "0123456789abcdef";
        // Two hex digits for a byte, high half first, so 0x89 becomes "89"; a line break follows
        // after 64 bytes.
        for (size_t i = 0; i < pic.png.size(); ++i) {
            const auto b = static_cast<unsigned char>(pic.png[i]);
            out_ += hex[b >> 4];
            out_ += hex[b & 15];
            if (i % 64 == 63)
                out_ += '\n';
        }
        out_ += "}\\par\n";
    }

    void borders(const Borders &b)
    {
        if (b.width <= 0)
            return;
        // \brdrw is in twips, 20 to the point: a width of 0.5 gives 10. The clamp keeps a hairline
        // visible at 1 and stops at 75, which is 3.75 points.
        const std::string line =
            "\\brdrs\\brdrw" + std::to_string(std::clamp(std::lround(b.width * 20), 1L, 75L)) + "\\brdrcf1";
        if (b.top)
            out_ += "\\clbrdrt" + line;
        if (b.left)
            out_ += "\\clbrdrl" + line;
        if (b.bottom)
            out_ += "\\clbrdrb" + line;
        if (b.right)
            out_ += "\\clbrdrr" + line;
    }

    // One row of the table: its cell definitions, then its cells' paragraphs.
    void row(const Table &t, size_t r, const std::vector<long> &edges, bool heading)
    {
        // \trgaph is half the space between the texts of neighbouring cells; 57 twips are about 1
        // mm.
        out_ += "\\trowd\\trgaph57\\trleft" + std::to_string(twips(t.left));
        if (heading)
            out_ += "\\trhdr";
        out_ += "\n";
        // The cells the row writes: (owner cell, continued from a row above).
        std::vector<std::pair<const Cell *, bool>> cells;
        // A cell merged over 2 rows and 2 columns at the top left gives one definition in row 0,
        // where column 1 is skipped, and one in row 1, where column 0 continues it and column 1 is
        // skipped again.
        for (size_t c = 0; c < t.columncount(); ++c) {
            const Cell &cell = t.cell(r, c);
            const Cell *owner = &cell;
            bool below = false;
            if (cell.covered) {
                // Covered cells are written only in the owner's first column and below its row;
                // there they stand for the owner's whole width.
                if (cell.ownerrow == r || cell.ownercolumn != c)
                    continue; // part of a cell written to its left
                owner = &t.cell(cell.ownerrow, cell.ownercolumn);
                below = true;
            }
            // A cell in column 1 spanning 2 columns ends at the edge of column 2. A continued cell
            // uses the owner's span, so its edges line up with the row above.
            const size_t last = std::min(t.columncount(), c + size_t(std::max(1, owner->colspan))) - 1;
            if (below)
                out_ += "\\clvmrg";
            else if (owner->rowspan > 1)
                out_ += "\\clvmgf";
            out_ += "\\clvertalt";
            borders(owner->borders);
            if (owner->grey)
                out_ += "\\clcbpat2";
            // \cellx closes the definition with the cell's right edge, so the merge, border and
            // shading words must come before it.
            out_ += "\\cellx" + std::to_string(edges[last]) + "\n";
            cells.emplace_back(owner, below);
        }
        // The row needs exactly one \cell for each \cellx above, which is why the written cells
        // were remembered and why an empty or continued cell still gets its own.
        for (const auto &[cell, below] : cells) {
            if (below || cell->paragraphs.empty()) {
                out_ += "\\pard\\plain\\intbl\\cell\n";
                continue;
            }
            for (size_t i = 0; i < cell->paragraphs.size(); ++i)
                paragraph(cell->paragraphs[i], true,
                          i + 1 < cell->paragraphs.size() ? "\\par\n" : "\\cell\n");
        }
        out_ += "\\row\n";
    }

    // A row that continues a cell merged from a row above cannot begin a table.
    static bool continuesabove(const Table &t, size_t r)
    {
        for (size_t c = 0; c < t.columncount(); ++c) {
            const Cell &cell = t.cell(r, c);
            if (cell.covered && cell.ownerrow < r)
                return true;
        }
        return false;
    }

    // A long table is written as several, each of at most t.piecerows rows
    // (and the heading rows): a word processor reading one table of many
    // thousand rows takes time that grows with the square of the rows. With
    // a heading, each further piece begins on a new page under the heading
    // rows again, so every page still shows them.
    void table(const Table &t)
    {
        if (t.columncount() == 0)
            return;
        std::vector<long> edges(t.columncount());
        double x = t.left;
        // The sum is kept in mm and rounded only at each edge, so rounding errors do not add up:
        // ten columns of 3 mm end at 1701 twips, where rounded widths would give 1700.
        for (size_t c = 0; c < t.columncount(); ++c) {
            x += t.widths()[c];
            edges[c] = twips(x);
        }
        size_t headings = 0;
        if (t.headerrow && t.rowcount() > 0) {
            // The heading is row 0 and the rows tied to it by merged cells: a heading cell that
            // spans 2 rows makes two heading rows.
            headings = 1;
            while (headings < t.rowcount() && continuesabove(t, headings))
                ++headings;
        }
        // A piece size of 0 is taken as 1.
        const size_t piece = std::max<size_t>(1, t.piecerows);
        size_t inpiece = 0;
        for (size_t r = 0; r < t.rowcount(); ++r) {
            // A piece ends only before a row that continues nothing from above, so merged cells
            // can make it longer than piecerows. Heading rows are not counted: 5 plain rows with
            // piecerows 2 give pieces of 2, 2 and 1.
            if (r >= headings && inpiece >= piece && !continuesabove(t, r)) {
                // A paragraph between the pieces keeps them apart.
                if (headings > 0) {
                    // The separating paragraph is 1 point high, so it takes almost no room; its
                    // \pagebb moves the next piece to a new page.
                    out_ += "\\pard\\plain\\pagebb\\fs2\\par\n";
                    for (size_t h = 0; h < headings; ++h)
                        row(t, h, edges, true);
                } else {
                    out_ += "\\pard\\plain\\fs2\\par\n";
                }
                inpiece = 0;
            }
            row(t, r, edges, r < headings);
            if (r >= headings)
                ++inpiece;
        }
        // What follows the table is no longer inside it.
        out_ += "\\pard\\plain\n";
    }

    const Document &document_;
    Fonts fonts_;
    std::string out_;
};

} // namespace

void Cell::settext(std::string_view text, Align align, const Font &font)
{
    paragraphs.clear();
    paragraphs.emplace_back(text, font, align);
}

// Rows take their number of cells from widths_, because the parameter has already been moved from;
// widths_ must therefore be initialised before rows_.
Table::Table(size_t rows, std::vector<double> widths)
    : widths_(std::move(widths)), rows_(rows, std::vector<Cell>(widths_.size()))
{
}

void Table::setwidth(size_t column, double width)
{
    // Changes a width but not the number of columns; an unknown column throws.
    widths_.at(column) = width;
}

Cell &Table::cell(size_t row, size_t column)
{
    return rows_.at(row).at(column);
}

const Cell &Table::cell(size_t row, size_t column) const
{
    return rows_.at(row).at(column);
}

size_t Table::addrow()
{
    rows_.emplace_back(widths_.size());
    return rows_.size() - 1;
}

void Table::merge(size_t row, size_t column, size_t rows, size_t columns)
{
    // The sizes are compared with the room left after row and column, as adding them could
    // overflow for huge values.
    if (rows == 0 || columns == 0 || row >= rowcount() || column >= columncount() ||
        rows > rowcount() - row || columns > columncount() - column)
        throw std::out_of_range("merged cells outside the table");
    // The whole area is checked before anything is changed, so a refused merge leaves the table as
    // it was. A cell that already belongs to a merge cannot be part of another.
    for (size_t r = row; r < row + rows; ++r)
        for (size_t c = column; c < column + columns; ++c) {
            const Cell &cell = rows_[r][c];
            if (cell.covered || cell.colspan > 1 || cell.rowspan > 1)
                throw std::invalid_argument("merged cells overlap");
        }
    if (rows == 1 && columns == 1)
        return;
    for (size_t r = row; r < row + rows; ++r)
        for (size_t c = column; c < column + columns; ++c) {
            Cell &cell = rows_[r][c];
            if (r == row && c == column)
                continue;
            // Covered cells lose their content and only point to the top left cell, which keeps
            // its own; the writer finds the owner through these two indexes.
            cell.covered = true;
            cell.ownerrow = row;
            cell.ownercolumn = column;
            cell.paragraphs.clear();
        }
    rows_[row][column].rowspan = int32_t(rows);
    rows_[row][column].colspan = int32_t(columns);
}

Paragraph &Document::add(Paragraph paragraph)
{
    // Returns the paragraph stored in the body, so the caller can go on filling it in place.
    return std::get<Paragraph>(body.emplace_back(std::move(paragraph)));
}

Table &Document::add(Table table)
{
    return std::get<Table>(body.emplace_back(std::move(table)));
}

Picture &Document::add(Picture picture)
{
    return std::get<Picture>(body.emplace_back(std::move(picture)));
}

void Document::addpagebreak()
{
    // Takes effect at the block added next, or at the end of the document if none follows.
    body.emplace_back(PageBreak{});
}

std::string Document::rtf() const
{
    return Writer(*this).write();
}

bool Document::save(const std::filesystem::path &path, std::string &error) const
{
    std::string reason;
    // The error text is set only on failure; on success it keeps what the caller had in it.
    if (writefileatomic(path, rtf(), reason))
        return true;
    error = std::string("Файлът не може да се запише: "_w) + enginepath(path) + " (" + reason + ")";
    return false;
}

bool pngsize(const std::string &png, uint32_t &width, uint32_t &height)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    // A PNG starts with 8 signature bytes, 4 of length and the name IHDR, then width at 16 and
    // height at 20; hence at least 24 bytes. The picture data behind that is not examined.
    if (png.size() < 24 || png.compare(0, 8, signature, 8) != 0 || png.compare(12, 4, "IHDR") != 0)
        return false;
    const auto be32 = [&](size_t at) {
        // PNG stores the highest byte first: 00 00 01 00 is 256.
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
               uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
    };
    width = be32(16);
    height = be32(20);
    // A zero side counts as unreadable, though width and height have been set by then; callers
    // must go by the result.
    return width > 0 && height > 0;
}

} // namespace richtext
