// The export of a card's grid: a model with a column of every kind written
// through the save dialog and opened through the desktop's program, both
// scripted; the file read back by xlrd and LibreOffice.
#include "cadastre/register/ui/exporttoexcel.h"

#include "cadastre/files/afilec.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "platform/office/office.h"
#include "platform/xls/xls.h"
#include "project/tables/dbfile.h"
#include "shell/ui/saveas.h"
#include "tests/support/spreadsheet.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QStandardItemModel>

#include <optional>

namespace
{
namespace fs = std::filesystem;

// Both ways out of the export are scripted: the save dialog answers with the test's choice, and
// the opener records the path instead of starting a program. Each test sets answer and opens
// before it calls run().
class GridExport : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        file = std::make_unique<cadfiles::tafilec>(nullptr, floatrect(1000, 1000, 0, 0));
        // The file's folder is what the save dialog is expected to propose.
        file->setfilename((dir.path() / "m.a").string());
        file->setzeml("12345");
        // The region's name goes into the page header. It is set after setzeml(), which chooses
        // the land that currentzeml() returns.
        file->currentzeml()->oblname = "Пловдив"_w;
        // The dialog is copied before its name is replaced, so asked keeps what the export
        // proposed. The hook reads answer when it is called, and an empty optional stands for
        // Cancel.
        setsavefiledialoghook([this](QWidget &, tsavefiledialog &dialog) {
            asked = dialog;
            if (!answer)
                return false;
            dialog.name = *answer;
            return true;
        });
        office::setopener([this](const fs::path &p) {
            opened.push_back(p);
            return opens;
        });
    }
    // Both hooks hold a pointer to this fixture, so they are removed before it is gone.
    void TearDown() override
    {
        setsavefiledialoghook(nullptr);
        office::setopener(nullptr);
        file.reset();
        opentables().done();
    }

    // Columns of text, a real number, an integer, a date, a flag and an
    // empty column; two rows.
    static std::unique_ptr<QStandardItemModel> points()
    {
        // Six columns, but the loop below fills five. The last has a heading and no items, which
        // tests cells without data.
        auto model = std::make_unique<QStandardItemModel>(2, 6);
        const char *headings[] = {"Точка", "X", "Y", "Дата", "Вярно", "Бележка"};
        for (int c = 0; c < 6; ++c)
            model->setHorizontalHeaderItem(c, new QStandardItem(QString::fromUtf8(headings[c])));
        // The values probe the conversion to text: blanks to trim, 300 letters for the limit of
        // 255, negative numbers, dates and both flags.
        const QVariant values[2][5] = {
            {QString::fromUtf8("  т1 "), 4567890.125, 12, QDate(2024, 5, 1), true},
            {QString(300, QChar(u'ж')), -0.5, -3, QDate(1999, 12, 31), false},
        };
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 5; ++c) {
                auto *item = new QStandardItem;
                item->setData(values[r][c], Qt::DisplayRole);
                model->setItem(r, c, item);
            }
        return model;
    }
    bool run(const QAbstractItemModel &model)
    {
        return ExportGridToExcel(nullptr, model, "Координати на точки за имот номер 5"_w, file.get(),
                                 "12345.5coor");
    }

    kvtest::ttempdir dir{"kv_gridexport"};
    std::unique_ptr<cadfiles::tafilec> file;
    std::optional<std::string> answer;
    tsavefiledialog asked;
    std::vector<fs::path> opened;
    bool opens = true;
    tscriptedasker asker;
    taskerscope scope{&asker};
};

TEST_F(GridExport, EveryCellIsWrittenAsTrimmedTextAndTheFileIsOpened)
{
    const fs::path target = dir.path() / "out" / "points.xls";
    fs::create_directories(target.parent_path());
    answer = enginepath(target);
    const auto model = points();
    ASSERT_TRUE(run(*model));
    EXPECT_EQ(asked.name, "12345.5coor");
    EXPECT_EQ(asked.folder, enginepath(dir.path()));
    EXPECT_NE(asked.filter.indexOf("*.xls"), -1);
    ASSERT_EQ(opened, std::vector<fs::path>{target});
    EXPECT_TRUE(asker.asked().empty());

    // The checks above need no outside tool and have already run; what follows is skipped where
    // xlrd is not installed.
    if (!kvtest::havexlrd())
        GTEST_SKIP() << "/usr/bin/python3 without xlrd (Debian's python3-xlrd)";
    const auto got = kvtest::xlrdfacts(kvtest::xlrddump(target, dir.path()));
    std::string long255;
    // Counts letters, not bytes: ж takes two bytes in UTF-8, so the string is 510 bytes long for
    // 255 characters.
    for (int i = 0; i < 255; ++i)
        long255 += "ж";
    // A fact reads row, column, cell type and value. Type 1 is xlrd's text cell, so numbers, dates
    // and flags are expected as text, and the empty column as empty text.
    const std::vector<std::string> cells = {"0 0 1 'Точка'",
                                            "0 1 1 'X'",
                                            "0 2 1 'Y'",
                                            "0 3 1 'Дата'",
                                            "0 4 1 'Вярно'",
                                            "0 5 1 'Бележка'",
                                            "1 0 1 'т1'",
                                            "1 1 1 '4567890.125'",
                                            "1 2 1 '12'",
                                            "1 3 1 '2024-05-01'",
                                            "1 4 1 'true'",
                                            "1 5 1 ''",
                                            "2 0 1 '" + long255 + "'",
                                            "2 1 1 '-0.5'",
                                            "2 2 1 '-3'",
                                            "2 3 1 '1999-12-31'",
                                            "2 4 1 'false'",
                                            "2 5 1 ''"};
    EXPECT_EQ(got.at("cell"), cells);
    // The whole range aligned to the top, wrapped and bordered.
    for (const std::string &style : got.at("style"))
        EXPECT_EQ(style.substr(style.find('\'')), "'General' 0 0 1 400 1 1 1 1") << style;
}

TEST_F(GridExport, ThePageHeaderNamesTheRegionsOfficeAndTheTitle)
{
    const fs::path target = dir.path() / "points.xls";
    answer = enginepath(target);
    ASSERT_TRUE(run(*points()));
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to open the file";
    const std::string flat = kvtest::sofficeconvert(target, "fods", "fods", dir.path());
    const size_t office = flat.find("Служба по кадастъра област Пловдив</text:span></text:p>");
    const size_t title = flat.find("Координати на точки за имот номер 5</text:span></text:p>");
    ASSERT_NE(office, std::string::npos) << flat;
    ASSERT_NE(title, std::string::npos);
    // The title is the next line of the header.
    const std::string between = flat.substr(office, title - office);
    // Exactly one paragraph may start between the two texts. The first check is needed because
    // find and rfind would also agree if there were none.
    EXPECT_NE(between.find("<text:p>"), std::string::npos);
    EXPECT_EQ(between.find("<text:p>"), between.rfind("<text:p>"));
}

TEST_F(GridExport, CancelOrABlankNameWritesNothing)
{
    // Cancel and a name of blanks must end alike: false is returned, no file appears and nothing
    // is opened.
    for (const std::optional<std::string> &choice :
         {std::optional<std::string>(), std::optional<std::string>("  ")}) {
        answer = choice;
        EXPECT_FALSE(run(*points()));
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(fs::exists(dir.path() / "12345.5coor.xls"));

    // A name without an extension gets .xls; a program that cannot open it
    // is told, and the file stays written.
    answer = enginepath(dir.path() / "plain");
    // A failed opening does not undo the export: run() still returns true, and the one question
    // counted is the message about it.
    opens = false;
    EXPECT_TRUE(run(*points()));
    EXPECT_TRUE(fs::exists(dir.path() / "plain.xls"));
    ASSERT_EQ(asker.asked().size(), 1u);

    // An existing file is replaced only when the user agrees.
    const std::string before = kvtest::readbytes(dir.path() / "plain.xls");
    asker.clear();
    asker.answer(mrNo);
    opens = true;
    opened.clear();
    // A one-cell grid would give a different file from points(), so an overwrite despite the No
    // would show in the bytes.
    const QStandardItemModel other(1, 1);
    EXPECT_FALSE(run(other));
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text,
              std::string("Желаете ли да презапиша файла "_w) + enginepath(dir.path() / "plain.xls"));
    EXPECT_EQ(kvtest::readbytes(dir.path() / "plain.xls"), before);
}

// The layout reaches 50 columns; a wider grid is written plain.
TEST_F(GridExport, TheLayoutStopsAtFiftyColumns)
{
    if (!kvtest::havexlrd())
        GTEST_SKIP() << "/usr/bin/python3 without xlrd (Debian's python3-xlrd)";
    // The last width with the layout and the first without it.
    for (const int columns : {50, 51}) {
        std::vector<std::vector<std::string>> rows(3, std::vector<std::string>(size_t(columns), " 1 "));
        int told = 0;
        // The callback must come once for each column, in order from 0: told is both the expected
        // column and the count.
        const xls::Workbook book =
            gridworkbook(rows, "", "", [&told](int32_t column) { EXPECT_EQ(column, told++); });
        EXPECT_EQ(told, columns);
        const fs::path target = dir.path() / ("wide" + std::to_string(columns) + ".xls");
        std::string error;
        ASSERT_TRUE(book.save(target, error)) << error;
        const auto got = kvtest::xlrdfacts(kvtest::xlrddump(target, dir.path()));
        ASSERT_EQ(got.at("cell").size(), size_t(3 * columns));
        // The last cell is in row 2 and column 49 or 50, counted from 0. Its value is '1' at both
        // widths, so the blanks are trimmed in a plain grid too.
        EXPECT_EQ(got.at("cell").back(), "2 " + std::to_string(columns - 1) + " 1 '1'");
        // One column too many changes the look of the whole sheet, not just of the extra column,
        // so a single look is expected of every style.
        const std::string look =
            columns <= 50 ? "'General' 0 0 1 400 1 1 1 1" : "'General' 0 2 0 400 0 0 0 0";
        for (const std::string &style : got.at("style"))
            ASSERT_EQ(style.substr(style.find('\'')), look) << columns << ": " << style;
    }
}

} // namespace
