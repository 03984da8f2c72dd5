// A card's string grid as a text file and as a word-processor document: the
// text file's columns and header line, the document read back by our RTF
// reader and by LibreOffice (title merged over the table, headings, rows with
// the numero sign, a tab staying in its cell), the dialogs' choices and the
// failures the user is told of.
#include "exports/gridtext.h"
#include "exports/ui/gridword.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numero.h"
#include "platform/office/office.h"
#include "platform/richtext/rtflayout.h"
#include "shell/ui/saveas.h"
#include "tests/support/spreadsheet.h"
#include "tests/support/tempdir.h"
#include "tests/support/wordreaders.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using rows_t = std::vector<std::vector<std::string>>;

const rows_t points = {{std::string("№ по ред"_w), std::string("№ на точка"_w), "X", "Y"},
                       {"1", "#12", "4600200.00", "8500100.00"},
                       {"2", "a\tb", "4600250.00", "8500150.00"}};

TEST(GridText, ChosenColumnsAfterTheHeaderLine)
{
    struct tcase {
        const char *name;
        rows_t rows;
        std::vector<int32_t> columns;
        std::string text;
    } cases[] = {
        {"the heading row alone", {points[0]}, {1, 2, 3, 4}, "T\r\n"},
        {"no grid", {}, {1, 2}, "T\r\n"},
        {"columns 1 to 4: the fourth missing is empty",
         points,
         {1, 2, 3, 4},
         "T\r\n #12 4600200.00 8500100.00 \r\n a\tb 4600250.00 8500150.00 \r\n"},
        {"cells untrimmed, in the listed order", {{"h"}, {"  x ", "y"}}, {1, 0}, "T\r\n y   x \r\n"},
        {"a short row", {{"h", "h"}, {"x"}}, {0, 1}, "T\r\n x \r\n"},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(exports::gridtext(c.rows, c.columns, "T"), c.text) << c.name;
    EXPECT_EQ(hashtonumero("#12 # a"), "\xB9"
                                                "12 \xB9 a");
    EXPECT_EQ(hashtonumero(std::string("без"_w)), std::string("без"_w));
}

class GridWord : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        office::setopener([this](const fs::path &file) {
            opened.push_back(file);
            return opens;
        });
    }
    void TearDown() override
    {
        office::setopener(nullptr);
        setsavefiledialoghook(nullptr);
    }
    kvtest::ttempdir dir{"kv_gridword"};
    std::vector<fs::path> opened;
    bool opens = true;
};

TEST_F(GridWord, TheDocumentHoldsTheTitledTableWithNumeroSigns)
{
    const std::string title(std::string("Координати на точки за имот номер 12.34"_w));
    const fs::path file = exports::gridtoword(nullptr, points, {40, 60, 90, 90}, title);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(opened, std::vector<fs::path>{file}) << "opened once";
    EXPECT_NE(exports::gridtoword(nullptr, points, {40, 60, 90, 90}, title), file)
        << "a new document each time";

    // Our reader: the title, the headings, every row; "#" shown as "№" in the
    // data rows only; the tab inside its cell.
    richtext::RtfLayout layout;
    std::string error;
    ASSERT_TRUE(layout.read(kvtest::readbytes(file), error)) << error;
    const std::string expected = title + "\n\n" + std::string("№ по ред\n№ на точка\nX\nY\n\n"_w) +
                                 std::string("1\n№12\n4600200.00\n8500100.00\n\n"_w) +
                                 "2\na\tb\n4600250.00\n8500150.00\n\n";
    EXPECT_EQ(layout.text(), expected);
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to read the document";
    // LibreOffice: the title spans the four columns, each cell as written.
    std::string log;
    ASSERT_TRUE(kvtest::sofficeconvertall({file}, "html:XHTML Writer File:UTF8", dir.path(), &log)) << log;
    const std::string html = kvtest::readbytes(dir.path() / (file.stem().string() + ".html"));
    std::vector<std::string> cells;
    const std::regex td("<td([^>]*)>([\\s\\S]*?)</td>");
    const std::regex tag("<[^>]*>|\\n");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), td); it != std::sregex_iterator(); ++it) {
        std::smatch m;
        const std::string attrs = (*it)[1];
        std::string cell = std::regex_replace((*it)[2].str(), tag, "");
        if (std::regex_search(attrs, m, std::regex("colspan=\"(\\d+)\"")))
            cell += " c" + m[1].str();
        cells.push_back(cell);
    }
    ASSERT_EQ(cells.size(), 13u) << html;
    EXPECT_EQ(cells[0], cp1251::toutf8(title) + " c4");
    EXPECT_EQ(cells[6], "№12");
    EXPECT_EQ(cells[2], "№ на точка");
}

TEST_F(GridWord, WithoutAWordProcessorTheUserIsTold)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    opens = false;
    EXPECT_TRUE(exports::gridtoword(nullptr, points, {40, 60, 90, 90}, "T").empty());
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].text, std::string("MSWord mоже би не е инсталиран"_w));
    EXPECT_EQ(answers.asked()[0].type, mtError);
}

TEST_F(GridWord, TheTextFileIsWrittenWhereTheUserChooses)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    tsavefiledialog asked;
    fs::path chosen = dir.path() / "pod_coo";
    bool confirm = true;
    setsavefiledialoghook([&](QWidget &, tsavefiledialog &dialog) {
        asked = dialog;
        dialog.name = enginepath(chosen);
        return confirm;
    });
    const auto write = [&] {
        return exports::gridtotxt(nullptr, "  " + enginepath(dir.path()) + " ", "pod_coo.txt", points,
                                  {1, 2, 3, 4}, "T");
    };
    // Written with the extension added; the dialog as the cards ask for it.
    EXPECT_TRUE(write());
    EXPECT_EQ(asked.filter.toStdString(), "TXT (*.txt)");
    EXPECT_EQ(asked.folder, enginepath(dir.path()));
    EXPECT_EQ(asked.name, "pod_coo.txt");
    const fs::path txt = dir.path() / "pod_coo.txt";
    EXPECT_EQ(kvtest::readbytes(txt), exports::gridtext(points, {1, 2, 3, 4}, "T"));
    EXPECT_TRUE(answers.asked().empty());

    // Replacing it is asked first; No keeps it as it was.
    std::string before = kvtest::readbytes(txt);
    answers.answer(mrNo);
    EXPECT_FALSE(exports::gridtotxt(nullptr, enginepath(dir.path()), "x.txt", {{"h"}, {"other"}}, {0}, "U"));
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].type, mtConfirmation);
    EXPECT_EQ(kvtest::readbytes(txt), before);

    // A folder that is not there: the reason is shown, nothing is written.
    answers.clear();
    chosen = dir.path() / "missing" / "a.txt";
    EXPECT_FALSE(write());
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_FALSE(fs::exists(chosen));

    // Cancelled: nothing asked, nothing written.
    answers.clear();
    confirm = false;
    chosen = dir.path() / "b.txt";
    EXPECT_FALSE(write());
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_TRUE(answers.asked().empty());
}

} // namespace
