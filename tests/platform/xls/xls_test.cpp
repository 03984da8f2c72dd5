// The .xls writer checked by readers that are not ours: python3-xlrd reads
// the cells, formats, alignment, borders, merged ranges, widths, heights and
// print titles back; LibreOffice opens the file and converts it to csv (the
// values) and to flat OpenDocument (the page set-up). Each is skipped with a
// message when it is missing.
#include "platform/xls/xls.h"
#include "platform/xls/xlsread.h"

#include "foundation/cp1251.h"
#include "tests/support/spreadsheet.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Fixture for the tests that need a file on disk. gtest builds a new object for each TEST_F, so
// every test gets its own dir, and names such as sample.xls can recur between tests.
class XlsTest : public ::testing::Test
{
  protected:
    // Gives the raw dump as text. The tests pass it to kvtest::xlrdfacts, which sorts its lines
    // under keys such as "cell", "style" and "merged".
    std::string xlrd(const fs::path &file) { return kvtest::xlrddump(file, dir.path()); }
    // Returns the converted file's contents, not its path, so a csv can be compared directly. A
    // test that needs the file itself finds it in the "converted" folder under dir.
    std::string convert(const fs::path &file, const std::string &filter, const std::string &extension)
    {
        return kvtest::sofficeconvert(file, filter, extension, dir.path());
    }
    // A sheet of every kind of cell and look.
    static xls::Workbook sample()
    {
        // The expected lists in several tests spell out this workbook cell by cell, so a change
        // here has to be carried into the xlrd, csv and reader expectations.
        xls::Workbook book;
        xls::Sheet &s = book.addsheet("Sheet1");
        s.settext(0, 0, "Имот"_w);
        s.settext(0, 1, "Площ"_w);
        s.settext(0, 2, "Бележка"_w);
        s.setstyle(0, 0, 0, 2, {.numberformat = "", .halign = xls::HAlign::centre, .bold = true});
        // A text that looks like a number: it has to come back as text (type 1 in xlrd, Kind::text
        // in the reader), never as 12.5.
        s.settext(1, 0, "12.5");
        // The full value is stored and only its display is rounded: xlrd reads 1234.5678, while
        // the csv, which shows cells as formatted, has 1234.6.
        s.setnumber(1, 1, 1234.5678);
        s.setstyle(1, 1, {.numberformat = "#0.0", .halign = xls::HAlign::right});
        s.settext(1, 2, "дълъг, текст"_w);
        s.setnumber(2, 1, -0.25);
        s.setstyle(2, 1, {.numberformat = "#0.000", .halign = xls::HAlign::right});
        s.setnumber(2, 0, 7);
        s.settext(3, 0, "Общо"_w);
        s.merge(3, 0, 3, 1);
        // Changes three fields and keeps the rest, so the header stays bold and centred and the
        // numbers keep their formats. The range also covers (2,2), (3,1) and (3,2), which hold no
        // value: they become blank cells that exist only to carry borders.
        s.editstyles(0, 0, 3, 2, [](xls::Style &style) {
            style.wrap = true;
            style.valign = xls::VAlign::top;
            style.borders = true;
        });
        s.setcolumnwidth(0, 12.5);
        // Wider than a column may be, on purpose: the width is expected back as 255 characters.
        s.setcolumnwidth(2, 300);
        s.setrowheight(3, 30);
        xls::PageSetup &page = s.pagesetup();
        page.landscape = true;
        page.topmargin = 1.5;
        page.leftmargin = 0.8;
        page.rightmargin = 0.25;
        page.headermargin = 0.1;
        // &P, &N and &D are header codes for the page number, the page count and the date, to be
        // stored as codes. The LibreOffice test looks for the page count field that &N turns into.
        page.headerright = "стр &P от &N \r &D"_w;
        // Each \r is a line break, so the title stands in the fourth paragraph, which the
        // LibreOffice test counts.
        page.headercentre = std::string("\r\r\r") + std::string("Заглавие"_w);
        // First and last are both row 0 and both inclusive: exactly one row repeats on each
        // printed page.
        page.titlefirst = 0;
        page.titlelast = 0;
        return book;
    }

    kvtest::ttempdir dir{"kv_xls"};
};

TEST_F(XlsTest, XlrdReadsTheCellsAndTheirLooks)
{
    if (!kvtest::havexlrd())
        GTEST_SKIP() << "/usr/bin/python3 without xlrd (Debian's python3-xlrd)";
    const fs::path file = dir.path() / "sample.xls";
    std::string error;
    ASSERT_TRUE(sample().save(file, error)) << error;
    // The trace below prints the whole dump with any failure, which shows what xlrd saw when one
    // list differs.
    const std::string dump = xlrd(file);
    SCOPED_TRACE(dump);
    const auto got = kvtest::xlrdfacts(dump);

    EXPECT_EQ(got.at("sheets"), std::vector<std::string>{"1 Sheet1"});
    // Types: 1 text, 2 number, 6 blank; the formats, alignment (1 left, 2 centre,
    // 3 right; 0 top), wrap, bold and the four thin edges.
    const std::vector<std::string> cells = {"0 0 1 'Имот'", "0 1 1 'Площ'",    "0 2 1 'Бележка'",
                                            "1 0 1 '12.5'", "1 1 2 1234.5678", "1 2 1 'дълъг, текст'",
                                            "2 0 2 7.0",    "2 1 2 -0.25",     "2 2 6 ''",
                                            "3 0 1 'Общо'", "3 1 6 ''",        "3 2 6 ''"};
    // Each line is row, column, type and value, row by row. All 12 cells of the 4 by 3 block
    // appear, the blank ones included, because the borders were set on all of them.
    EXPECT_EQ(got.at("cell"), cells);
    // After row, column and format come horizontal and vertical alignment, wrap, font weight (700
    // bold, 400 normal) and the four edges. An empty numberformat reads back as General, and a
    // horizontal alignment of 0 means none was chosen.
    const std::vector<std::string> styles = {
        "0 0 'General' 2 0 1 700 1 1 1 1", "0 1 'General' 2 0 1 700 1 1 1 1",
        "0 2 'General' 2 0 1 700 1 1 1 1", "1 0 'General' 0 0 1 400 1 1 1 1",
        "1 1 '#0.0' 3 0 1 400 1 1 1 1",    "1 2 'General' 0 0 1 400 1 1 1 1",
        "2 0 'General' 0 0 1 400 1 1 1 1", "2 1 '#0.000' 3 0 1 400 1 1 1 1",
        "2 2 'General' 0 0 1 400 1 1 1 1", "3 0 'General' 0 0 1 400 1 1 1 1",
        "3 1 'General' 0 0 1 400 1 1 1 1", "3 2 'General' 0 0 1 400 1 1 1 1"};
    EXPECT_EQ(got.at("style"), styles);
    // xlrd's ends are exclusive: rows 3 up to 4 and columns 0 up to 2 are the merge of (3,0) to
    // (3,1).
    EXPECT_EQ(got.at("merged"), std::vector<std::string>{"3 4 0 2"});
    // Widths are in 1/256 of a character: 12.5 * 256 = 3200 and 255 * 256 = 65280. Column 1 is
    // absent because no width was set for it.
    EXPECT_EQ(got.at("width"), (std::vector<std::string>{"0 3200", "2 65280"})) << "255 characters at most";
    // Heights are in twentieths of a point: 30 * 20 = 600.
    EXPECT_EQ(got.at("height"), std::vector<std::string>{"3 600"});
    ASSERT_EQ(got.count("name"), 1u);
    EXPECT_EQ(got.at("name"), std::vector<std::string>{"Print_Titles 1 0 Sheet1 0 1 0 3"});
}

// Texts long enough to run over the shared strings' first record, each a
// different length, so that the record boundaries fall inside strings.
TEST_F(XlsTest, ManyAndLongTextsComeBackWhole)
{
    if (!kvtest::havexlrd())
        GTEST_SKIP() << "/usr/bin/python3 without xlrd (Debian's python3-xlrd)";
    xls::Workbook book;
    xls::Sheet &s = book.addsheet("Лист"_w);
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i) {
        std::string t;
        // Lengths run from 3 to 99 and jump between neighbours: rows 0 to 3 get 3, 40, 77 and 17
        // letters before the number. Together the texts exceed 21000 characters, while one BIFF8
        // record holds 8224 bytes. The literal is ten bytes long after _w, one per letter, hence
        // the modulo 10; adding i starts each row at another letter.
        for (int k = 0; k < 3 + (i * 37) % 97; ++k)
            t += char("АБВабв xyz"_w[size_t(k + i) % 10]);
        // The letters contain no digit, so the row number at the end makes each text unique, and a
        // string swapped with another would show.
        texts.push_back(t + std::to_string(i));
        s.settext(i, 0, texts.back());
        s.settext(i, 1, texts.back()); // the same string twice
    }
    const fs::path file = dir.path() / "long.xls";
    std::string error;
    ASSERT_TRUE(book.save(file, error)) << error;
    const auto got = kvtest::xlrdfacts(xlrd(file));
    EXPECT_EQ(got.at("sheets"), std::vector<std::string>{"1 Лист"});
    // Has to stop the test on a wrong count, since the loop indexes the list directly: row i owns
    // entries 2i and 2i + 1.
    ASSERT_EQ(got.at("cell").size(), 800u);
    for (int i = 0; i < 400; ++i) {
        const std::string expected = " 1 '" + cp1251::toutf8(texts[size_t(i)]) + "'";
        EXPECT_EQ(got.at("cell")[size_t(2 * i)], std::to_string(i) + " 0" + expected);
        EXPECT_EQ(got.at("cell")[size_t(2 * i + 1)], std::to_string(i) + " 1" + expected);
    }
}

TEST_F(XlsTest, LibreOfficeOpensTheValuesAndThePageSetUp)
{
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to open the file";
    const fs::path file = dir.path() / "sample.xls";
    std::string error;
    ASSERT_TRUE(sample().save(file, error)) << error;
    // 44 and 34 are the character codes of the comma and the double quote, the separator and the
    // text delimiter seen in the expected csv.
    const std::string csv = convert(file, "csv:Text - txt - csv (StarCalc):44,34,76", "csv");
    // The csv holds the cells as displayed: -0.25 under "#0.000" becomes -0.250. The text with a
    // comma is quoted, and the covered cell of the merge is an empty field.
    EXPECT_EQ(csv, "Имот,Площ,Бележка\n12.5,1234.6,\"дълъг, текст\"\n7,-0.250,\nОбщо,,\n");

    // Flat OpenDocument is a single XML text, so the page set-up can be checked by plain searches.
    const std::string flat = convert(file, "fods", "fods");
    EXPECT_NE(flat.find("style:print-orientation=\"landscape\""), std::string::npos);
    EXPECT_NE(flat.find("fo:margin-left=\"0.8in\""), std::string::npos) << "0.8 inches";
    EXPECT_NE(flat.find("<table:table-header-rows>"), std::string::npos) << "the print titles";
    const size_t centre = flat.find("<style:region-center>");
    ASSERT_NE(centre, std::string::npos) << "the header's centre";
    // The search starts at the centre region, so the title found lies after it and the substr
    // below gets a valid length.
    const size_t title = flat.find("Заглавие</text:span></text:p>", centre);
    ASSERT_NE(title, std::string::npos);
    // Three line breaks before the title: it is the fourth paragraph.
    const std::string before = flat.substr(centre, title - centre);
    size_t paragraphs = 0;
    for (size_t at = before.find("<text:p>"); at != std::string::npos; at = before.find("<text:p>", at + 1))
        ++paragraphs;
    EXPECT_EQ(paragraphs, 4u);
    EXPECT_NE(flat.find("<text:page-count>"), std::string::npos) << "the header's &N";
}

TEST_F(XlsTest, ASaveThatFailsLeavesTheOldFile)
{
    const fs::path file = dir.path() / "kept.xls";
    // The temporary stream closes at the end of the statement, so "old" is on disk before any save
    // runs.
    std::ofstream(file) << "old";
    xls::Workbook empty;
    std::string error;
    EXPECT_FALSE(empty.save(file, error)) << "a workbook without a sheet";
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(kvtest::readbytes(file), "old");
    xls::Workbook book;
    book.addsheet("Sheet1").settext(0, 0, "x");
    // The folder does not exist, so the file cannot be created; save has to report this by its
    // result.
    EXPECT_FALSE(book.save(dir.path() / "missing" / "a.xls", error));
    // The counterpart of the failure above: a good save does replace the existing file.
    EXPECT_TRUE(book.save(file, error)) << error;
    const std::string bytes = kvtest::readbytes(file);
    // An .xls is a compound file: a 512 byte header followed by whole sectors. The checks below
    // look at its signature and at a length that is a multiple of 512.
    ASSERT_GE(bytes.size(), 512u + 4096u);
    EXPECT_EQ(bytes.substr(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    EXPECT_EQ(bytes.size() % 512, 0u);
    // Indices count from 0, so 65535 is the last row and 255 the last column. These calls are one
    // past each limit.
    EXPECT_THROW(book.sheet(0).settext(65536, 0, "x"), std::out_of_range);
    EXPECT_THROW(book.sheet(0).setnumber(0, 256, 1), std::out_of_range);
}

// A small table with its row and column totals as formulas: the value stored
// with each formula, what LibreOffice calculates and how it reads the
// formula back.
xls::Workbook totals()
{
    xls::Workbook book;
    xls::Sheet &s = book.addsheet("Sheet1");
    const double values[3][2] = {{1.5, 10}, {2.25, 20}, {-0.75, 30.5}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c)
            s.setnumber(r + 1, c + 1, values[r][c]);
        // Formulas count rows from 1 and the calls from 0: for r = 0 the cell (1,3) is D2 and
        // holds =B2+C2, 1.5 + 10 = 11.5.
        s.setformula(r + 1, 3, "=B" + std::to_string(r + 2) + "+C" + std::to_string(r + 2));
    }
    s.settext(1, 0, "текст"_w); // a text inside a sum counts 0
    s.setformula(4, 1, "=SUM(B2:B4)");
    // Lower case and mixed case are accepted; LibreOffice later shows the formula as SUM over C2
    // to C4.
    s.setformula(4, 2, "=sum(c2:C4)");
    s.setformula(4, 3, "=SUM(D2:D4)");    // a sum of formulas
    s.setformula(4, 4, "=SUM(A2:C4)+D5"); // a range over columns with a text, a formula
    s.setformula(4, 5, "=SUM(B6:B6)");    // an empty cell
    return book;
}

TEST(XlsFormula, TheValueStoredIsTheSumOfTheCells)
{
    xls::Workbook book = totals();
    struct tcase {
        int32_t row, column;
        double value;
    };
    // For (4,4), A2:C4 adds up to 3 + 60.5 = 63.5, the text in A2 counting 0, and D5 is another
    // 63.5: 127 in all. This needs formulas that refer to formulas.
    const tcase cases[] = {{1, 3, 11.5}, {2, 3, 22.25}, {3, 3, 29.75}, {4, 1, 3.0},
                           {4, 2, 60.5}, {4, 3, 63.5},  {4, 4, 127.0}, {4, 5, 0}};
    for (const tcase &c : cases)
        EXPECT_DOUBLE_EQ(xls::formulavalue(book.sheet(0), c.row, c.column), c.value)
            << c.row << " " << c.column;
}

TEST(XlsFormula, OnlyCellsRangesSumsAndAdditionAreFormulas)
{
    xls::Workbook book;
    xls::Sheet &s = book.addsheet("Sheet1");
    // Besides broken syntax the list holds the nearest misses: IW is column 257 and 65537 a row
    // too many, rows start at 1, and subtraction, constants, other functions, absolute references
    // and a SUM of a single cell are refused.
    for (const char *bad : {"SUM(B1:B2)", "=", "=B0", "=B1-C1", "=SUM(B1)", "=SUM(B1:B2", "=AVERAGE(B1:B2)",
                            "=B1+", "=IW1", "=B65537", "=1+2", "=B1 C1", "=$B$1"}) {
        EXPECT_THROW(s.setformula(0, 0, bad), std::invalid_argument) << bad;
        // The same sheet serves the whole loop, so a cell left by one refused formula would fail
        // the later rounds too.
        EXPECT_TRUE(s.cells().empty()) << bad << ": a refused formula leaves no cell";
    }
    // IV65536 is the last cell of a sheet: IV is 9 * 26 + 22 = 256.
    EXPECT_NO_THROW(s.setformula(0, 0, "=IV65536+A1"));
}

TEST_F(XlsTest, XlrdAndLibreOfficeReadTheFormulas)
{
    const fs::path file = dir.path() / "totals.xls";
    std::string error;
    // Saving comes before the skips, so a machine without either reader still checks that a
    // workbook with formulas can be written.
    ASSERT_TRUE(totals().save(file, error)) << error;
    if (!kvtest::havexlrd())
        GTEST_SKIP() << "/usr/bin/python3 without xlrd (Debian's python3-xlrd)";
    const auto got = kvtest::xlrdfacts(xlrd(file));
    const auto &cells = got.at("cell");
    // xlrd does not calculate, so these numbers (type 2) are the values the writer stored with the
    // formulas.
    for (const char *expected : {"1 3 2 11.5", "3 3 2 29.75", "4 1 2 3.0", "4 3 2 63.5", "4 4 2 127.0"})
        EXPECT_NE(std::find(cells.begin(), cells.end(), expected), cells.end()) << expected;
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to open the file";
    // LibreOffice calculates every formula again on loading.
    EXPECT_EQ(convert(file, "csv:Text - txt - csv (StarCalc):44,34,76", "csv"), ",,,,,\n"
                                                                                "текст,1.5,10,11.5,,\n"
                                                                                ",2.25,20,22.25,,\n"
                                                                                ",-0.75,30.5,29.75,,\n"
                                                                                ",3,60.5,63.5,127,0\n");
    // Shows that the formulas themselves were stored and not just their values; OpenDocument
    // writes cell references in brackets with a leading dot.
    const std::string flat = convert(file, "fods", "fods");
    for (const char *formula :
         {"of:=[.B2]+[.C2]", "of:=SUM([.B2:.B4])", "of:=SUM([.C2:.C4])", "of:=SUM([.A2:.C4])+[.D5]"})
        EXPECT_NE(flat.find(std::string("table:formula=\"") + formula + "\""), std::string::npos) << formula;
}

TEST_F(XlsTest, TheReaderGivesBackWhatWasWritten)
{
    const fs::path file = dir.path() / "sample.xls";
    std::string error;
    xls::Workbook book = sample();
    // Adds a fifth row to the sample. The row counts in s.rows even though the formula cell itself
    // reads as empty.
    book.sheet(0).setformula(4, 1, "=SUM(B2:B3)");
    ASSERT_TRUE(book.save(file, error)) << error;
    xls::ReadBook read;
    ASSERT_TRUE(xls::readworkbook(file, read, error)) << error;
    ASSERT_EQ(read.sheets.size(), 1u);
    const xls::ReadSheet &s = read.sheets[0];
    EXPECT_EQ(s.name, "Sheet1");
    EXPECT_EQ(s.rows, 5);
    EXPECT_EQ(s.columns, 3);
    using K = xls::ReadCell::Kind;
    struct tcase {
        int32_t row, column;
        K kind;
        std::string text;
        double number;
    };
    // Text cells leave number at 0 and number cells leave text empty. The row at (70, 9) shows
    // that cell() answers with an empty cell outside the sheet.
    const tcase cases[] = {
        {0, 0, K::text, std::string("Имот"_w), 0},
        {1, 0, K::text, "12.5", 0},
        {1, 1, K::number, "", 1234.5678},
        {1, 2, K::text, std::string("дълъг, текст"_w), 0},
        {2, 0, K::number, "", 7},
        {2, 2, K::empty, "", 0},  // a blank cell with borders
        {3, 1, K::empty, "", 0},  // inside a merged range
        {4, 1, K::empty, "", 0},  // libfreexl does not read formula cells
        {4, 2, K::empty, "", 0},  // never written
        {70, 9, K::empty, "", 0}, // outside the sheet
    };
    for (const tcase &c : cases) {
        const xls::ReadCell &cell = s.cell(c.row, c.column);
        EXPECT_EQ(cell.kind, c.kind) << c.row << " " << c.column;
        EXPECT_EQ(cell.text, c.text) << c.row << " " << c.column;
        EXPECT_DOUBLE_EQ(cell.number, c.number) << c.row << " " << c.column;
    }
    // A limit reads no further.
    ASSERT_TRUE(xls::readworkbook(file, read, error, 2, 1)) << error;
    // The same read object held 5 rows by 3 columns before, so these sizes also show that a new
    // read replaces the old sheets. The limits are rows, then columns: 2 * 1 = 2 cells.
    EXPECT_EQ(read.sheets[0].rows, 2);
    EXPECT_EQ(read.sheets[0].columns, 1);
    EXPECT_EQ(read.sheets[0].cells.size(), 2u);
}

TEST_F(XlsTest, TheReaderReadsLibreOfficesWorkbooks)
{
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to write a workbook";
    xls::Workbook book;
    xls::Sheet &sheet = book.addsheet("Sheet1");
    sheet.settext(0, 0, "Вид гори"_w);
    sheet.setnumber(0, 1, 1.5);
    // Row 1 is left out and the text has spaces on both sides: the reader has to keep the gap as
    // empty cells and must not trim.
    sheet.settext(2, 0, "  Клек  "_w);
    sheet.setnumber(2, 1, -2);
    std::string error;
    ASSERT_TRUE(book.save(dir.path() / "table.xls", error)) << error;
    // LibreOffice writes the same table as a workbook of its own.
    ASSERT_FALSE(convert(dir.path() / "table.xls", "xls:MS Excel 97", "xls").empty());
    // The converted workbook has the same name as the source but lies in its own folder; reading
    // the path in dir would only test our own writer again.
    const fs::path file = dir.path() / "converted" / "table.xls";
    xls::ReadBook read;
    ASSERT_TRUE(xls::readworkbook(file, read, error)) << error;
    ASSERT_FALSE(read.sheets.empty());
    const xls::ReadSheet &s = read.sheets[0];
    EXPECT_EQ(s.cell(0, 0).text, std::string("Вид гори"_w));
    EXPECT_DOUBLE_EQ(s.cell(0, 1).number, 1.5);
    EXPECT_EQ(s.cell(1, 0).kind, xls::ReadCell::Kind::empty);
    EXPECT_EQ(s.cell(2, 0).text, std::string("  Клек  "_w)) << "texts as they stand";
    EXPECT_DOUBLE_EQ(s.cell(2, 1).number, -2);
}

TEST_F(XlsTest, TheReaderRefusesWhatIsNoWorkbook)
{
    const fs::path text = dir.path() / "text.xls";
    std::ofstream(text) << "Вид гори;1;2\n";
    const fs::path truncated = dir.path() / "truncated.xls";
    {
        std::string error;
        ASSERT_TRUE(sample().save(dir.path() / "whole.xls", error));
        const std::string bytes = kvtest::readbytes(dir.path() / "whole.xls");
        // 700 bytes keep the whole 512 byte header and cut the file inside the next sector, so it
        // begins like a workbook but its contents are missing.
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, 700);
    }
    for (const fs::path &file : {dir.path() / "missing.xls", text, truncated}) {
        xls::ReadBook read;
        // Filled beforehand, so the check below proves that a failed read empties the result
        // instead of leaving old sheets in it.
        read.sheets.resize(3);
        std::string error;
        EXPECT_FALSE(xls::readworkbook(file, read, error)) << file;
        EXPECT_FALSE(error.empty()) << file;
        EXPECT_TRUE(read.sheets.empty()) << file;
    }
}

// The library runs in a child process: a workbook that makes it crash is a
// damaged file, and the reading program goes on.
TEST_F(XlsTest, AReaderThatCrashesGivesADamagedWorkbookAndTheProgramGoesOn)
{
    std::string error;
    const fs::path file = dir.path() / "whole.xls";
    ASSERT_TRUE(sample().save(file, error)) << error;
    // The reader set below outlives this test. The destructor puts the library back on every way
    // out, including the early return of a failed ASSERT.
    struct trestore {
        ~trestore() { xls::setworkbookreader(nullptr); }
    } restore;
    const struct {
        const char *what;
        std::function<bool(const fs::path &, xls::ReadBook &, std::string &, int32_t, int32_t)> reader;
    } cases[] = {
        {"a crash",
         [](const fs::path &, xls::ReadBook &, std::string &, int32_t, int32_t) -> bool {
             // Should the signal not end the process, the reader would report success and the
             // EXPECT_FALSE below would fail.
             std::raise(SIGSEGV);
             return true;
         }},
        {"an abort",
         [](const fs::path &, xls::ReadBook &, std::string &, int32_t, int32_t) -> bool { std::abort(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        xls::setworkbookreader(c.reader);
        xls::ReadBook read;
        read.sheets.resize(2);
        error.clear();
        EXPECT_FALSE(xls::readworkbook(file, read, error));
        // Both ways of dying have to give the same message; error was cleared first, so it cannot
        // come from an earlier round.
        EXPECT_EQ(error, "the workbook is damaged");
        EXPECT_TRUE(read.sheets.empty());
    }
    // The library again: the same file reads whole.
    xls::setworkbookreader(nullptr);
    xls::ReadBook read;
    ASSERT_TRUE(xls::readworkbook(file, read, error)) << error;
    ASSERT_FALSE(read.sheets.empty());
    EXPECT_GT(read.sheets.front().cells.size(), 0u);
}

TEST(XlsRowHeights, RowsOfWrappedTextsGetTheLinesTheyNeed)
{
    struct tcase {
        const char *name;
        std::string text;
        bool wrap;
        // A value of -2 merges column 0 down over rows 1 and 2 instead of across.
        int32_t mergedto; // the last column of a merge from column 0 in the row; -1 none
        double height;    // 0: no height of its own
    };
    // Column 0 is 10 characters wide (9 letters a line), column 1 is 20.
    const tcase cases[] = {
        {"one line", "123456789", true, -1, 0},
        {"two by length", "1234567890", true, -1, 25.5},
        {"line feeds", std::string("а\n\rб\n\rв"_w), true, -1, 38.25},
        {"not wrapped", std::string(40, 'x'), false, -1, 0},
        {"merged within the row", std::string(26, 'x'), true, 1, 0},
        {"merged and still long", std::string(28, 'x'), true, 1, 25.5},
        {"merged over rows", std::string(40, 'x'), true, -2, 0},
    };
    // A line is 12.75 high: two give 25.5, three 38.25. Nine letters just fit column 0, ten do
    // not. \n\r counts as one break, so the third case has three lines, not five. Merged, the
    // columns are 30 wide: 26 letters fit on one line, 28 need two. A merge over several rows sets
    // no height.
    for (const tcase &c : cases) {
        xls::Workbook book;
        xls::Sheet &s = book.addsheet("Sheet1");
        s.setcolumnwidth(0, 10);
        s.setcolumnwidth(1, 20);
        s.settext(1, 0, c.text);
        s.settext(1, 2, "short");
        s.editstyles(1, 0, 1, 2, [&c](xls::Style &style) { style.wrap = c.wrap; });
        if (c.mergedto >= 0)
            s.merge(1, 0, 1, c.mergedto);
        if (c.mergedto == -2)
            s.merge(1, 0, 2, 0);
        // Comes last because the result depends on the widths, the wrap and the merges set above.
        // The range takes in rows without any cell, which must get no height.
        s.fitrowheights(0, 5);
        const auto &heights = s.rowheights();
        // One line needs no entry at all, so the row keeps the default height; the map is expected
        // to be empty rather than to hold 12.75.
        if (c.height == 0)
            EXPECT_TRUE(heights.empty()) << c.name;
        else
            EXPECT_EQ(heights, (std::map<int32_t, double>{{1, c.height}})) << c.name;
    }
}

} // namespace
