// The .xls writer checked by readers that are not ours: python3-xlrd reads
// the cells, formats, alignment, borders, merged ranges, widths, heights and
// print titles back; LibreOffice opens the file and converts it to csv (the
// values) and to flat OpenDocument (the page set-up). Each is skipped with a
// message when it is missing.
#include "platform/xls/xls.h"

#include "foundation/cp1251.h"
#include "tests/support/spreadsheet.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class XlsTest : public ::testing::Test
{
  protected:
    std::string xlrd(const fs::path &file) { return kvtest::xlrddump(file, dir.path()); }
    std::string convert(const fs::path &file, const std::string &filter, const std::string &extension)
    {
        return kvtest::sofficeconvert(file, filter, extension, dir.path());
    }
    // A sheet of every kind of cell and look.
    static xls::Workbook sample()
    {
        xls::Workbook book;
        xls::Sheet &s = book.addsheet("Sheet1");
        s.settext(0, 0, "Имот"_w);
        s.settext(0, 1, "Площ"_w);
        s.settext(0, 2, "Бележка"_w);
        s.setstyle(0, 0, 0, 2, {.numberformat = "", .halign = xls::HAlign::centre, .bold = true});
        s.settext(1, 0, "12.5");
        s.setnumber(1, 1, 1234.5678);
        s.setstyle(1, 1, {.numberformat = "#0.0", .halign = xls::HAlign::right});
        s.settext(1, 2, "дълъг, текст"_w);
        s.setnumber(2, 1, -0.25);
        s.setstyle(2, 1, {.numberformat = "#0.000", .halign = xls::HAlign::right});
        s.setnumber(2, 0, 7);
        s.settext(3, 0, "Общо"_w);
        s.merge(3, 0, 3, 1);
        s.editstyles(0, 0, 3, 2, [](xls::Style &style) {
            style.wrap = true;
            style.valign = xls::VAlign::top;
            style.borders = true;
        });
        s.setcolumnwidth(0, 12.5);
        s.setcolumnwidth(2, 300);
        s.setrowheight(3, 30);
        xls::PageSetup &page = s.pagesetup();
        page.landscape = true;
        page.topmargin = 1.5;
        page.leftmargin = 0.8;
        page.rightmargin = 0.25;
        page.headermargin = 0.1;
        page.headerright = "стр &P от &N \r &D"_w;
        page.headercentre = std::string("\r\r\r") + std::string("Заглавие"_w);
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
    EXPECT_EQ(got.at("cell"), cells);
    const std::vector<std::string> styles = {
        "0 0 'General' 2 0 1 700 1 1 1 1", "0 1 'General' 2 0 1 700 1 1 1 1",
        "0 2 'General' 2 0 1 700 1 1 1 1", "1 0 'General' 0 0 1 400 1 1 1 1",
        "1 1 '#0.0' 3 0 1 400 1 1 1 1",    "1 2 'General' 0 0 1 400 1 1 1 1",
        "2 0 'General' 0 0 1 400 1 1 1 1", "2 1 '#0.000' 3 0 1 400 1 1 1 1",
        "2 2 'General' 0 0 1 400 1 1 1 1", "3 0 'General' 0 0 1 400 1 1 1 1",
        "3 1 'General' 0 0 1 400 1 1 1 1", "3 2 'General' 0 0 1 400 1 1 1 1"};
    EXPECT_EQ(got.at("style"), styles);
    EXPECT_EQ(got.at("merged"), std::vector<std::string>{"3 4 0 2"});
    EXPECT_EQ(got.at("width"), (std::vector<std::string>{"0 3200", "2 65280"})) << "255 characters at most";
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
        for (int k = 0; k < 3 + (i * 37) % 97; ++k)
            t += char("АБВабв xyz"_w[size_t(k + i) % 10]);
        texts.push_back(t + std::to_string(i));
        s.settext(i, 0, texts.back());
        s.settext(i, 1, texts.back()); // the same string twice
    }
    const fs::path file = dir.path() / "long.xls";
    std::string error;
    ASSERT_TRUE(book.save(file, error)) << error;
    const auto got = kvtest::xlrdfacts(xlrd(file));
    EXPECT_EQ(got.at("sheets"), std::vector<std::string>{"1 Лист"});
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
    const std::string csv = convert(file, "csv:Text - txt - csv (StarCalc):44,34,76", "csv");
    EXPECT_EQ(csv, "Имот,Площ,Бележка\n12.5,1234.6,\"дълъг, текст\"\n7,-0.250,\nОбщо,,\n");

    const std::string flat = convert(file, "fods", "fods");
    EXPECT_NE(flat.find("style:print-orientation=\"landscape\""), std::string::npos);
    EXPECT_NE(flat.find("fo:margin-left=\"0.8in\""), std::string::npos) << "0.8 inches";
    EXPECT_NE(flat.find("<table:table-header-rows>"), std::string::npos) << "the print titles";
    const size_t centre = flat.find("<style:region-center>");
    ASSERT_NE(centre, std::string::npos) << "the header's centre";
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
    std::ofstream(file) << "old";
    xls::Workbook empty;
    std::string error;
    EXPECT_FALSE(empty.save(file, error)) << "a workbook without a sheet";
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(kvtest::readbytes(file), "old");
    xls::Workbook book;
    book.addsheet("Sheet1").settext(0, 0, "x");
    EXPECT_FALSE(book.save(dir.path() / "missing" / "a.xls", error));
    EXPECT_TRUE(book.save(file, error)) << error;
    const std::string bytes = kvtest::readbytes(file);
    ASSERT_GE(bytes.size(), 512u + 4096u);
    EXPECT_EQ(bytes.substr(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    EXPECT_EQ(bytes.size() % 512, 0u);
    EXPECT_THROW(book.sheet(0).settext(65536, 0, "x"), std::out_of_range);
    EXPECT_THROW(book.sheet(0).setnumber(0, 256, 1), std::out_of_range);
}

} // namespace
