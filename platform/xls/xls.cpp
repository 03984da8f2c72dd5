// The BIFF8 records of a workbook: the globals (fonts, formats, cell styles,
// sheets, print-title names, shared strings) and one substream per sheet.
#include "platform/xls/xls.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "platform/xls/compoundfile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace xls
{

namespace
{
constexpr int32_t maxrows = 65536, maxcolumns = 256;
// A record's data is at most this long; longer data goes on in CONTINUE records.
constexpr size_t maxrecord = 8224;
// The first cell style after the fifteen style records and the default cell's.
constexpr uint16_t firstcellxf = 16;
// Lower format numbers belong to the built-in formats, so the workbook's own are counted from
// here.
constexpr uint16_t firstformat = 164;
// Font records 0 to 3 are the plain font; index 4 is never used, so the
// fifth record (bold) is font 5.
constexpr uint16_t boldfont = 5;

// Also guarantees that a row and a column fit the 16-bit fields of the records.
void checkcell(int32_t row, int32_t column)
{
    if (row < 0 || row >= maxrows || column < 0 || column >= maxcolumns)
        throw std::out_of_range("cell outside a BIFF8 sheet");
}

// Collects the data of one record, or a piece of it, with the low byte first whatever the byte
// order of the machine.
class Bytes
{
  public:
    void u8(uint8_t v) { data += char(v); }
    void u16(uint16_t v)
    {
        u8(uint8_t(v & 0xFF));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(uint16_t(v & 0xFFFF));
        u16(uint16_t(v >> 16));
    }
    void f64(double v)
    {
        // Copies the bit pattern, as a conversion to an integer would change the value. The low
        // half goes first.
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        u32(uint32_t(bits & 0xFFFFFFFF));
        u32(uint32_t(bits >> 32));
    }
    void utf16(const std::u16string &s)
    {
        for (char16_t c : s)
            u16(uint16_t(c));
    }
    // A Unicode string with a 16-bit (or 8-bit) length and its flags byte.
    void string16(const std::u16string &s)
    {
        u16(uint16_t(s.size()));
        u8(1);
        utf16(s);
    }
    // The length field is one byte, so a caller must pass at most 255 characters. The font name
    // and the sheet names, cut to 31, keep to that.
    void string8(const std::u16string &s)
    {
        u8(uint8_t(s.size()));
        u8(1);
        utf16(s);
    }
    std::string data;
};

// Puts the type and the length before the data. Nothing is split here: a caller with much data has
// to divide it by maxrecord itself, as StringTable::write and the merged ranges do.
void record(std::string &out, uint16_t type, const std::string &data)
{
    Bytes head;
    head.u16(type);
    head.u16(uint16_t(data.size()));
    out += head.data;
    out += data;
}

// Widens each char as it is, which is right for codes up to 127 alone. Text in Windows-1251 goes
// through unicode().
std::u16string ascii(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

// The header text of the three sections.
std::u16string headertext(const PageSetup &page)
{
    std::u16string text;
    auto section = [&text](const char *code, const std::string &part) {
        // An empty part leaves out its code as well, so a page without header texts gives an empty
        // string and sheetstream writes no header record.
        if (part.empty())
            return;
        text += ascii(code);
        // The file breaks a header line with a line feed.
        for (size_t i = 0; i < part.size(); ++i) {
            // A carriage return becomes a line feed and swallows a line feed right after it, so
            // "\r\n" makes one break and not two.
            if (part[i] == '\r') {
                text += u'\n';
                if (i + 1 < part.size() && part[i + 1] == '\n')
                    ++i;
            } else {
                text += char16_t(cp1251::tounicode(uint8_t(part[i])));
            }
        }
    };
    section("&L", page.headerleft);
    section("&C", page.headercentre);
    section("&R", page.headerright);
    return text;
}

// The fonts, formats and cell styles the sheets use, numbered as the file
// numbers them.
class StyleTable
{
  public:
    // Returns the number of an equal style if there is one, else adds the style at the end. The
    // first style gets 16, a different one 17, and the first again 16. Every style must have
    // passed through here before write() runs, since a cell's record holds nothing but the number.
    uint16_t xf(const Style &style)
    {
        const auto found = std::find(styles_.begin(), styles_.end(), style);
        if (found != styles_.end())
            return uint16_t(firstcellxf + (found - styles_.begin()));
        // A number format shared by several styles is kept once. An empty one is not kept, as
        // write() gives it the built-in format 0.
        if (!style.numberformat.empty() &&
            std::find(formats_.begin(), formats_.end(), style.numberformat) == formats_.end())
            formats_.push_back(style.numberformat);
        styles_.push_back(style);
        return uint16_t(firstcellxf + styles_.size() - 1);
    }

    void write(std::string &out) const
    {
        // Fonts and cell styles carry no number in their records; their position gives it. The
        // order and count of the records here must therefore agree with boldfont and firstcellxf.
        for (int i = 0; i < 5; ++i)
            font(out, i == 4);
        for (size_t i = 0; i < formats_.size(); ++i) {
            Bytes f;
            f.u16(uint16_t(firstformat + i));
            f.string16(unicode(formats_[i]));
            record(out, 0x041E, f.data);
        }
        // Fifteen style records, then the default cell's.
        for (int i = 0; i < 15; ++i)
            xfrecord(out, 0, 0, 0xFFF5, 0x20, 0, i == 0 ? 0x00 : 0xF4);
        xfrecord(out, 0, 0, 0x0001, 0x20, 0, 0x00);
        for (const Style &s : styles_) {
            // The search finds the format each time, because xf() stored it together with the
            // style.
            const uint16_t format =
                s.numberformat.empty()
                    ? 0
                    : uint16_t(firstformat + (std::find(formats_.begin(), formats_.end(), s.numberformat) -
                                              formats_.begin()));
            // The horizontal alignment takes the lowest bits, wrapping bit 3 and the vertical
            // alignment the bits from 4 up. For example, horizontal 2 with wrapping and vertical 1
            // gives 0x1A.
            const uint8_t align = uint8_t(uint8_t(s.halign) | (s.wrap ? 0x08 : 0) | (uint8_t(s.valign) << 4));
            xfrecord(out, s.bold ? boldfont : 0, format, 0x0001, align, s.borders, 0xFC);
        }
        // The built-in "Normal" style over the first style record.
        Bytes st;
        st.u16(0x8000);
        st.u8(0);
        st.u8(0xFF);
        record(out, 0x0293, st.data);
    }

  private:
    static void font(std::string &out, bool bold)
    {
        Bytes f;
        f.u16(200);          // 10 points in twips
        f.u16(bold ? 1 : 0); // readers of the earlier versions take bold from here
        f.u16(0x7FFF);       // the window's text colour
        f.u16(bold ? 700 : 400);
        f.u16(0);
        f.u8(0);
        f.u8(0);
        f.u8(1); // the default character set
        f.u8(0);
        f.string8(ascii("Arial"));
        record(out, 0x0031, f.data);
    }

    static void xfrecord(std::string &out, uint16_t font, uint16_t format, uint16_t kind, uint8_t align,
                         bool borders, uint8_t used)
    {
        Bytes x;
        x.u16(font);
        x.u16(format);
        x.u16(kind);
        x.u8(align);
        x.u8(0); // rotation
        x.u8(0); // indent
        x.u8(used);
        if (borders) {
            // Thin lines on the four edges, all black (palette index 8).
            x.u32(0x1111u | (8u << 16) | (8u << 23));
            // The word before holds the four line kinds, one hex digit each, and the colours of
            // the left and right edges. This one holds the colours of the top and bottom edges, 7
            // bits each.
            x.u32(8u | (8u << 7));
        } else {
            x.u32(0);
            x.u32(0);
        }
        x.u16(0x40 | (0x41 << 7)); // the default pattern colours
        record(out, 0x00E0, x.data);
    }

    // The position of a style is its number less firstcellxf, so entries may be added at the end
    // but not moved or removed.
    std::vector<Style> styles_;
    std::vector<std::string> formats_;
};

// The unique strings of the cells, in the order first used.
class StringTable
{
  public:
    // Returns the number of the string for a cell's record. The total counts every use and the
    // list counts each string once: "a", "b", "a" return 0, 1, 0 and leave a total of 3 with 2
    // strings. A string already known keeps its first number, since emplace does not overwrite.
    uint32_t index(const std::u16string &s)
    {
        ++total_;
        const auto [at, added] = indexes_.emplace(s, uint32_t(strings_.size()));
        if (added)
            strings_.push_back(s);
        return at->second;
    }

    // SST with CONTINUE records; a string split across records starts its
    // rest with the flags byte again, and no character is split.
    void write(std::string &out) const
    {
        // Each part becomes the data of one record. A string is begun in the last part if its
        // three leading bytes and first character still fit there.
        std::vector<std::string> parts(1);
        Bytes head;
        head.u32(total_);
        head.u32(uint32_t(strings_.size()));
        parts.back() = head.data;
        for (const std::u16string &s : strings_) {
            // The length and flags stay with the first character.
            if (parts.back().size() + 3 + (s.empty() ? 0 : 2) > maxrecord)
                parts.emplace_back();
            Bytes h;
            h.u16(uint16_t(s.size()));
            h.u8(1);
            parts.back() += h.data;
            for (size_t i = 0; i < s.size(); ++i) {
                // Tested before each character, so both its bytes stay together. A string that
                // opens a part has room for 4110 characters (3 + 2 * 4110 = 8223 bytes); the next
                // one starts a new part behind a flags byte.
                if (parts.back().size() + 2 > maxrecord) {
                    parts.emplace_back();
                    parts.back() += char(1);
                }
                Bytes c;
                c.u16(uint16_t(s[i]));
                parts.back() += c.data;
            }
        }
        for (size_t i = 0; i < parts.size(); ++i)
            record(out, i == 0 ? 0x00FC : 0x003C, parts[i]);
    }

  private:
    // The map answers which number a string has; the vector keeps the order in which write() must
    // put them out, as cells refer to strings by position.
    std::map<std::u16string, uint32_t> indexes_;
    std::vector<std::u16string> strings_;
    uint32_t total_ = 0;
};

// Formula tokens of the file: a cell (value class), a range (reference
// class), the addition and SUM with one argument.
constexpr uint8_t tokenref = 0x44, tokenarea = 0x25, tokenadd = 0x03, tokenfuncvar = 0x42;
constexpr uint16_t functionsum = 0x0004;

// Turns the text of a formula into tokens in postfix order, which both the file and evaluate()
// use. "=A1+B2" becomes the cell A1, the cell B2, then the addition. The position and the output
// are not reset, so one parser serves one call of tokens().
class FormulaParser
{
  public:
    explicit FormulaParser(std::string_view text) : text_(text) {}

    std::string tokens()
    {
        if (!take('='))
            fail();
        term();
        // The addition follows its second operand at once, so "=A1+B1+C1" is added from left to
        // right: A1, B1, add, C1, add.
        while (take('+')) {
            term();
            out_.u8(tokenadd);
        }
        // take() has already passed over blanks at the end, so whatever remains is not part of a
        // formula and the whole text is refused.
        if (at_ != text_.size())
            fail();
        return out_.data;
    }

  private:
    [[noreturn]] void fail() const
    {
        throw std::invalid_argument("not a formula of cells and sums: " + std::string(text_));
    }
    // Skips blanks even if the character then does not match; the position moves past the
    // character itself only on a match.
    bool take(char c)
    {
        while (at_ < text_.size() && text_[at_] == ' ')
            ++at_;
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    static char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
    // A cell name: its row and column from 0.
    std::pair<int32_t, int32_t> cellname()
    {
        while (at_ < text_.size() && text_[at_] == ' ')
            ++at_;
        // Letters count in base 26 with A as 1: "AB" is 1 * 26 + 2 = 28, which is column 27 from
        // 0. The limits of three letters and six digits keep both numbers far from overflow.
        int32_t column = 0, letters = 0;
        while (at_ < text_.size() && upper(text_[at_]) >= 'A' && upper(text_[at_]) <= 'Z' && letters < 3) {
            column = column * 26 + (upper(text_[at_]) - 'A' + 1);
            ++at_;
            ++letters;
        }
        int32_t row = 0, digits = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9' && digits < 6) {
            row = row * 10 + (text_[at_] - '0');
            ++at_;
            ++digits;
        }
        // The last name accepted is IV65536. A dollar sign is neither letter nor digit, so "$A$1"
        // fails here too.
        if (letters == 0 || digits == 0 || column > maxcolumns || row < 1 || row > maxrows)
            fail();
        return {row - 1, column - 1};
    }
    void term()
    {
        while (at_ < text_.size() && text_[at_] == ' ')
            ++at_;
        // Looked for before a cell name, as cellname() would take the letters for a column. The
        // bracket must follow the letters without a blank, while blanks inside the brackets are
        // allowed.
        if (text_.size() - at_ >= 4 && upper(text_[at_]) == 'S' && upper(text_[at_ + 1]) == 'U' &&
            upper(text_[at_ + 2]) == 'M' && text_[at_ + 3] == '(') {
            at_ += 4;
            const auto first = cellname();
            if (!take(':'))
                fail();
            const auto last = cellname();
            if (!take(')'))
                fail();
            out_.u8(tokenarea);
            // The corners may come in any order: "SUM(B5:A1)" is written as rows 0 to 4 and
            // columns 0 to 1. evaluate() counts upwards and relies on this.
            out_.u16(uint16_t(std::min(first.first, last.first)));
            out_.u16(uint16_t(std::max(first.first, last.first)));
            // Relative rows and columns, as a typed formula is.
            out_.u16(uint16_t(0xC000 | std::min(first.second, last.second)));
            out_.u16(uint16_t(0xC000 | std::max(first.second, last.second)));
            out_.u8(tokenfuncvar);
            // The number of arguments, which is the one range written just before.
            out_.u8(1);
            out_.u16(functionsum);
            return;
        }
        const auto cell = cellname();
        out_.u8(tokenref);
        out_.u16(uint16_t(cell.first));
        // The two top bits mark the row and the column as relative, and the low byte is the
        // column. B2 gives row 1 and the column word 0xC001, and evaluate() masks those bits off
        // again.
        out_.u16(uint16_t(0xC000 | cell.second));
    }

    std::string_view text_;
    size_t at_ = 0;
    Bytes out_;
};

// Reads back what Bytes::u16 wrote. The casts to uint8_t keep a byte above 127 from turning
// negative and spoiling the upper half.
uint16_t u16at(const std::string &s, size_t at)
{
    return uint16_t(uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8));
}

// Declared ahead because evaluate() and cellvalue() call each other: a formula reads cells, and a
// cell may hold a formula.
double cellvalue(const Sheet &sheet, int32_t row, int32_t column, int depth);

// Runs the tokens the parser wrote; a formula deeper than the sheet could
// chain (a cycle) counts 0.
double evaluate(const Sheet &sheet, const std::string &tokens, int depth)
{
    // Each reference followed adds one level, so a cell A1 with "=A1" stops at level 65 with 0
    // instead of exhausting the call stack.
    if (depth > 64)
        return 0;
    // Ranges wait in a list of their own, as a range has no value until the function token sums
    // it.
    std::vector<double> stack;
    std::vector<std::array<int32_t, 4>> areas;
    // Each case moves on by the length of its token as the parser writes it: a cell 5 bytes, a
    // range 9, the function 4, the addition 1. A change in FormulaParser::term must be matched
    // here.
    for (size_t at = 0; at < tokens.size();) {
        switch (uint8_t(tokens[at])) {
        case tokenref:
            stack.push_back(cellvalue(sheet, u16at(tokens, at + 1), u16at(tokens, at + 3) & 0xFF, depth + 1));
            at += 5;
            break;
        case tokenarea:
            areas.push_back({u16at(tokens, at + 1), u16at(tokens, at + 3), u16at(tokens, at + 5) & 0xFF,
                             u16at(tokens, at + 7) & 0xFF});
            at += 9;
            break;
        case tokenfuncvar: {
            const auto a = areas.back();
            areas.pop_back();
            double sum = 0;
            for (int32_t r = a[0]; r <= a[1]; ++r)
                for (int32_t c = a[2]; c <= a[3]; ++c)
                    sum += cellvalue(sheet, r, c, depth + 1);
            stack.push_back(sum);
            at += 4;
            break;
        }
        case tokenadd: {
            // Two values are present, because the parser writes an addition only after a second
            // term.
            const double b = stack.back();
            stack.pop_back();
            stack.back() += b;
            at += 1;
            break;
        }
        default:
            return 0;
        }
    }
    return stack.empty() ? 0 : stack.back();
}

double cellvalue(const Sheet &sheet, int32_t row, int32_t column, int depth)
{
    // A lookup that adds nothing: a cell that was never set counts 0, and so do text and blank
    // cells.
    const auto found = sheet.cells().find({row, column});
    if (found == sheet.cells().end())
        return 0;
    switch (found->second.kind) {
    case Sheet::Cell::Kind::number:
        return found->second.number;
    case Sheet::Cell::Kind::formula:
        return evaluate(sheet, found->second.tokens, depth);
    default:
        return 0;
    }
}

// One sheet's substream.
std::string sheetstream(const Sheet &sheet, StyleTable &styles, StringTable &strings)
{
    // The substream also fills the workbook's shared tables: the cells below ask for style and
    // string numbers as they are written. It must therefore be built before those tables are put
    // into the globals.
    std::string out;
    Bytes bof;
    bof.u16(0x0600);
    bof.u16(0x0010);
    bof.u16(0x0DBB);
    bof.u16(0x07CC);
    bof.u32(0);
    bof.u32(0x06);
    record(out, 0x0809, bof.data);

    // The sheet's options (automatic page breaks, outline symbols); some
    // readers take the page set-up that follows only after them.
    Bytes options;
    options.u16(0x04C1);
    record(out, 0x0081, options.data);

    const PageSetup &page = sheet.pagesetup();
    if (const std::u16string header = headertext(page); !header.empty()) {
        Bytes h;
        // Cut to 255 characters, with the section codes counted in.
        h.string16(header.substr(0, 255));
        record(out, 0x0014, h.data);
    }
    const std::pair<uint16_t, double> margins[] = {{0x0026, page.leftmargin},
                                                   {0x0027, page.rightmargin},
                                                   {0x0028, page.topmargin},
                                                   {0x0029, page.bottommargin}};
    for (const auto &[type, inches] : margins) {
        Bytes m;
        m.f64(inches);
        record(out, type, m.data);
    }
    Bytes setup;
    setup.u16(uint16_t(page.papersize));
    setup.u16(100); // scale
    setup.u16(1);   // first page number
    setup.u16(1);   // fit to width
    setup.u16(1);   // fit to height
    // The flag stands for portrait, so landscape leaves it at zero.
    setup.u16(page.landscape ? 0x0000 : 0x0002);
    setup.u16(600);
    setup.u16(600);
    setup.f64(page.headermargin);
    setup.f64(page.footermargin);
    setup.u16(1);
    record(out, 0x00A1, setup.data);

    for (const auto &[column, characters] : sheet.columnwidths()) {
        // One record for each column, hence the same column as first and last. Widths are in 1/256
        // of a character: 10 characters give 2560, and the ceiling of 255 gives 65280, which still
        // fits 16 bits.
        Bytes c;
        c.u16(uint16_t(column));
        c.u16(uint16_t(column));
        c.u16(uint16_t(std::lround(std::clamp(characters, 0.0, 255.0) * 256)));
        // The style of the default cell, the last record before firstcellxf.
        c.u16(15);
        c.u16(0);
        c.u16(0);
        record(out, 0x007D, c.data);
    }

    // The starting values lie outside the sheet, so the first cell replaces them all. Without
    // cells the last row and column stay -1 and the record holds zeros.
    int32_t firstrow = maxrows, lastrow = -1, firstcolumn = maxcolumns, lastcolumn = -1;
    for (const auto &[at, cell] : sheet.cells()) {
        firstrow = std::min(firstrow, at.first);
        lastrow = std::max(lastrow, at.first);
        firstcolumn = std::min(firstcolumn, at.second);
        lastcolumn = std::max(lastcolumn, at.second);
    }
    Bytes dims;
    dims.u32(uint32_t(lastrow < 0 ? 0 : firstrow));
    // The ends are written one past the last cell: cells in A1 to C5 give rows 0 to 5 and columns
    // 0 to 3.
    dims.u32(uint32_t(lastrow + 1));
    dims.u16(uint16_t(lastcolumn < 0 ? 0 : firstcolumn));
    dims.u16(uint16_t(lastcolumn + 1));
    dims.u16(0);
    record(out, 0x0200, dims.data);

    for (const auto &[row, points] : sheet.rowheights()) {
        Bytes r;
        r.u16(uint16_t(row));
        r.u16(0);
        r.u16(0);
        // Heights are in twentieths of a point: 12.75 points give 255.
        r.u16(uint16_t(std::lround(std::clamp(points, 0.0, 409.0) * 20)));
        r.u16(0);
        r.u16(0);
        r.u16(0x0140); // a height of its own
        r.u16(15);
        record(out, 0x0208, r.data);
    }

    for (const auto &[at, cell] : sheet.cells()) {
        Bytes c;
        c.u16(uint16_t(at.first));
        c.u16(uint16_t(at.second));
        c.u16(styles.xf(cell.style));
        switch (cell.kind) {
        case Sheet::Cell::Kind::text:
            // The cell holds the number of its string; the text itself goes into the table that
            // all sheets share.
            c.u32(strings.index(cell.text));
            record(out, 0x00FD, c.data);
            break;
        case Sheet::Cell::Kind::number:
            c.f64(cell.number);
            record(out, 0x0203, c.data);
            break;
        case Sheet::Cell::Kind::blank:
            record(out, 0x0201, c.data);
            break;
        case Sheet::Cell::Kind::formula:
            // The result is stored beside the tokens, so a reader that does not calculate still
            // has a value to show. It is worked out now and not in setformula, so the cells it
            // refers to may be set later.
            c.f64(evaluate(sheet, cell.tokens, 0));
            c.u16(0x0003); // calculated again on every load
            c.u32(0);
            c.u16(uint16_t(cell.tokens.size()));
            c.data += cell.tokens;
            record(out, 0x0006, c.data);
            break;
        }
    }

    Bytes window;
    window.u16(0x06B6);
    window.u16(0);
    window.u16(0);
    window.u16(0x40);
    window.u16(0);
    window.u16(0);
    window.u16(0);
    window.u32(0);
    record(out, 0x023E, window.data);

    const auto &merged = sheet.merged();
    // A full record takes 2 + 1026 * 8 = 8210 bytes, which is within maxrecord. 2000 ranges make
    // two records, of 1026 and 974; no ranges make none.
    for (size_t start = 0; start < merged.size(); start += 1026) {
        const size_t end = std::min(merged.size(), start + 1026);
        Bytes m;
        m.u16(uint16_t(end - start));
        for (size_t i = start; i < end; ++i) {
            // The file wants both rows before both columns, unlike the order of corners in
            // merge().
            m.u16(uint16_t(merged[i].firstrow));
            m.u16(uint16_t(merged[i].lastrow));
            m.u16(uint16_t(merged[i].firstcolumn));
            m.u16(uint16_t(merged[i].lastcolumn));
        }
        record(out, 0x00E5, m.data);
    }
    record(out, 0x000A, {});
    return out;
}
} // namespace

// Gives one 16-bit unit for each byte, so cutting the Windows-1251 text by bytes cuts it by
// characters.
std::u16string unicode(std::string_view text1251)
{
    std::u16string out;
    out.reserve(text1251.size());
    for (char c : text1251)
        out += char16_t(cp1251::tounicode(uint8_t(c)));
    return out;
}

// Uses the same calculation as the results stored in the file, so both agree. A number cell
// returns its number.
double formulavalue(const Sheet &sheet, int32_t row, int32_t column)
{
    return cellvalue(sheet, row, column, 0);
}

// ---- Sheet

Sheet::Cell &Sheet::cell(int32_t row, int32_t column)
{
    // Checks first, so a position outside the sheet throws without leaving a cell behind. A cell
    // not yet there is created.
    checkcell(row, column);
    return cells_[{row, column}];
}

// Replaces the kind and the text but leaves the style, so style and content can be set in either
// order.
void Sheet::settext(int32_t row, int32_t column, std::string_view text1251)
{
    Cell &c = cell(row, column);
    c.kind = Cell::Kind::text;
    // A cell holds at most 32767 characters.
    c.text = unicode(text1251.substr(0, 32767));
}

void Sheet::setnumber(int32_t row, int32_t column, double value)
{
    Cell &c = cell(row, column);
    c.kind = Cell::Kind::number;
    c.number = value;
}

void Sheet::setformula(int32_t row, int32_t column, std::string_view formula)
{
    // Parsed before the cell is touched: a formula that is refused throws and leaves the former
    // content as it was.
    std::string tokens = FormulaParser(formula).tokens();
    Cell &c = cell(row, column);
    c.kind = Cell::Kind::formula;
    c.formula = std::string(formula);
    c.tokens = std::move(tokens);
}

// Creates the cell if need be, so a cell can have a style, such as borders, without any content.
void Sheet::setstyle(int32_t row, int32_t column, const Style &style)
{
    cell(row, column).style = style;
}

void Sheet::setstyle(int32_t firstrow, int32_t firstcolumn, int32_t lastrow, int32_t lastcolumn,
                     const Style &style)
{
    editstyles(firstrow, firstcolumn, lastrow, lastcolumn, [&style](Style &s) { s = style; });
}

void Sheet::setcolumnwidth(int32_t column, double characters)
{
    // Row 0 is valid on every sheet, so this tests the column alone.
    checkcell(0, column);
    widths_[column] = std::min(characters, 255.0);
}

void Sheet::setrowheight(int32_t row, double points)
{
    checkcell(row, 0);
    // Stored as given; sheetstream brings it into the range 0 to 409 when writing.
    heights_[row] = points;
}

void Sheet::merge(int32_t firstrow, int32_t firstcolumn, int32_t lastrow, int32_t lastcolumn)
{
    // Tests the bounds of both corners. The first has to be the upper left one, since
    // fitrowheights looks for cells between first and last.
    checkcell(firstrow, firstcolumn);
    checkcell(lastrow, lastcolumn);
    merged_.push_back({firstrow, firstcolumn, lastrow, lastcolumn});
}

// Estimates the heights from the wrapped texts, so texts, styles, column widths and merged ranges
// must be set before the call. Rows that need more than one line lose a height set earlier; the
// others keep theirs.
void Sheet::fitrowheights(int32_t firstrow, int32_t lastrow)
{
    // Characters of the default font a column holds when no width is set,
    // and the share of a width that letters of a text fill on average.
    constexpr double defaultwidth = 8.43, letterfill = 0.9, lineheight = 12.75;
    auto width = [this](int32_t column) {
        const auto found = widths_.find(column);
        return found == widths_.end() ? defaultwidth : found->second;
    };
    std::map<int32_t, int32_t> lines;
    for (const auto &[at, c] : cells_) {
        if (at.first < firstrow || at.first > lastrow || c.kind != Cell::Kind::text || !c.style.wrap)
            continue;
        double characters = width(at.second);
        bool skip = false;
        for (const Range &m : merged_)
            if (at.first >= m.firstrow && at.first <= m.lastrow && at.second >= m.firstcolumn &&
                at.second <= m.lastcolumn) {
                // A merged range within one row is measured at its first cell with the widths of
                // all its columns added up. Its other cells, and ranges over several rows, say
                // nothing about the height of one row and are left out.
                skip = m.firstrow != m.lastrow || at.second != m.firstcolumn;
                for (int32_t k = m.firstcolumn + 1; k <= m.lastcolumn; ++k)
                    characters += width(k);
            }
        if (skip)
            continue;
        // At least 1, as it is a divisor below. A default column gives 8.43 * 0.9 = 7.587, so 7
        // characters.
        const auto perline = size_t(std::max(1.0, std::floor(characters * letterfill)));
        int32_t count = 0;
        size_t length = 0;
        // Runs one step past the end, so that the last line is counted like those closed by a line
        // feed.
        for (size_t i = 0; i <= c.text.size(); ++i) {
            if (i == c.text.size() || c.text[i] == u'\n') {
                // Rounds up, with an empty line still taking one: at 7 characters a line, 15
                // characters need (15 + 6) / 7 = 3 lines.
                count += int32_t(std::max<size_t>(1, (length + perline - 1) / perline));
                length = 0;
            } else if (c.text[i] != u'\r') {
                ++length;
            }
        }
        // The tallest cell decides for the row; a row not yet seen starts from 0.
        lines[at.first] = std::max(lines[at.first], count);
    }
    // Three lines give 38.25 points. From 33 lines on (420.75) the limit of 409 holds.
    for (const auto &[row, count] : lines)
        if (count > 1)
            heights_[row] = std::min(409.0, count * lineheight);
}

// ---- Workbook

Sheet &Workbook::addsheet(std::string_view name1251)
{
    // The name is cut to 31 characters. Sheets are held by pointer, so a reference returned here
    // stays valid when more sheets are added.
    sheets_.push_back(std::make_unique<Sheet>(std::string(name1251.substr(0, 31))));
    return *sheets_.back();
}

std::string Workbook::bytes() const
{
    if (sheets_.empty())
        throw std::logic_error("a workbook needs a sheet");
    // Both tables serve the whole workbook, and the sheets are built first to fill them, although
    // the globals that contain them come first in the file.
    StyleTable styles;
    StringTable strings;
    std::vector<std::string> streams;
    for (const auto &sheet : sheets_)
        streams.push_back(sheetstream(*sheet, styles, strings));

    // The globals with the sheets' offsets left open, then filled in once
    // their own length is known.
    std::string globals;
    Bytes bof;
    bof.u16(0x0600);
    bof.u16(0x0005);
    bof.u16(0x0DBB);
    bof.u16(0x07CC);
    bof.u32(0);
    bof.u32(0x06);
    record(globals, 0x0809, bof.data);
    Bytes codepage;
    codepage.u16(1200); // UTF-16
    record(globals, 0x0042, codepage.data);
    Bytes window;
    window.u16(0);
    window.u16(0);
    window.u16(0x3000);
    window.u16(0x1E00);
    window.u16(0x0038);
    window.u16(0);
    window.u16(0);
    window.u16(1);
    window.u16(0x0258);
    record(globals, 0x003D, window.data);
    styles.write(globals);

    std::vector<size_t> offsetat;
    for (const auto &sheet : sheets_) {
        Bytes b;
        b.u32(0);
        b.u16(0);
        b.string8(unicode(sheet->name()));
        // Remembers where the offset will stand: past the record's 4 bytes of type and length. It
        // has to be taken before the record is appended.
        offsetat.push_back(globals.size() + 4);
        record(globals, 0x0085, b.data);
    }

    // A negative first title row means that the sheet repeats no rows and needs no name.
    std::vector<int32_t> titled;
    for (int32_t i = 0; i < sheetcount(); ++i)
        if (sheets_[size_t(i)]->pagesetup().titlefirst >= 0)
            titled.push_back(i);
    if (!titled.empty()) {
        // The sheets of this file, each its own reference for the names.
        Bytes supbook;
        supbook.u16(uint16_t(sheets_.size()));
        supbook.u16(0x0401);
        record(globals, 0x01AE, supbook.data);
        Bytes extern_;
        extern_.u16(uint16_t(sheets_.size()));
        // Reference i covers sheet i alone, so a name below can use the index of its sheet as the
        // reference number.
        for (size_t i = 0; i < sheets_.size(); ++i) {
            extern_.u16(0);
            extern_.u16(uint16_t(i));
            extern_.u16(uint16_t(i));
        }
        record(globals, 0x0017, extern_.data);
        for (int32_t i : titled) {
            const PageSetup &page = sheets_[size_t(i)]->pagesetup();
            Bytes name;
            name.u16(0x0020); // built-in
            name.u8(0);
            name.u8(1);
            // The length in bytes of the area that follows: one for the token and five 16-bit
            // numbers.
            name.u16(11);
            name.u16(0);
            // Sheets count from 1 in this field, while the reference in the area counts from 0.
            name.u16(uint16_t(i + 1));
            name.u32(0);
            name.u8(0);
            name.u8(0x07); // Print_Titles
            name.u8(0x3B); // the area of a sheet: the whole rows
            name.u16(uint16_t(i));
            name.u16(uint16_t(page.titlefirst));
            // A last row before the first, as when none is set, gives a title of one row.
            name.u16(uint16_t(std::max(page.titlefirst, page.titlelast)));
            name.u16(0);
            name.u16(0x00FF);
            record(globals, 0x0018, name.data);
        }
    }
    strings.write(globals);
    record(globals, 0x000A, {});

    std::string all = globals;
    for (size_t i = 0; i < streams.size(); ++i) {
        // The sheet starts where the bytes so far end, counted from the start of the workbook
        // stream and not of the compound file. The length of the globals is final by now, so
        // filling in the four bytes moves nothing.
        const auto offset = uint32_t(all.size());
        for (int b = 0; b < 4; ++b)
            all[offsetat[i] + size_t(b)] = char((offset >> (8 * b)) & 0xFF);
        all += streams[i];
    }
    return compoundfile("Workbook", all);
}

bool Workbook::save(const std::filesystem::path &file, std::string &error) const
{
    std::string content;
    // Turns the exceptions of bytes(), such as a workbook without sheets or one too large, into an
    // error text. The file is not touched in that case, since writing starts after the content is
    // complete.
    try {
        content = bytes();
    } catch (const std::exception &e) {
        error = e.what();
        return false;
    }
    return writefileatomic(file, content, error);
}

} // namespace xls
