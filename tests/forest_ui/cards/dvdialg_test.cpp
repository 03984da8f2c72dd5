// The growth-table dialog: the texts and selected rows of its three grids
// from a species row's check results, the choice of the height-diameter
// table, the caption, and the dialog itself driven offscreen with its
// placement and page kept between two showings.
#include "forest/ui/dvdialg.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/params.h"
#include "platform/ini/inifile.h"
#include "project/checks/yieldtables.h"
#include "tests/forest_ui/nomfolder.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace foresttest;

namespace
{

// The grid and caption texts are compared as cp1251 bytes, so each expected Bulgarian literal,
// written in UTF-8 here, has to pass through this first.
std::string w(const char *utf8)
{
    return cp1251::fromutf8(utf8);
}

using trow = std::vector<std::string>;

// Builds the inputs of one species row. The diameter comes before the age in the argument list,
// and both are plain integers, so a swap would compile. The defaults of 10 for share and density
// leave the stock per hectare equal to the table's value.
tdvinputs stand(int32_t t, int32_t y, double h, int32_t d, int32_t age, int32_t u = 10, int32_t p = 10)
{
    tdvinputs in;
    in.stocktable = t;
    in.yieldtable = y;
    in.h = h;
    in.d = d;
    // The age travels in the field w; the yield grid picks its row by it.
    in.w = age;
    in.u = u;
    in.p = p;
    in.pr = 1;
    return in;
}

// Row r stands for the height r + 3, so row 0 is 3, row 17 is 20 and row 32 is 35. The height is
// rounded to a whole number first, and a result outside 3 to 35 selects nothing.
TEST(DvTables, StockGridByHeightShareAndDensity)
{
    struct tcase {
        const char *what;
        tdvinputs in;
        int selected;
        std::vector<std::pair<int, trow>> rows; // a grid row and its texts
    };
    // Halves go to the even neighbour: 20.5 becomes 20 (row 17), but 21.5 becomes 22 (row 19).
    // With share 5 and density 8 the table's 15 gives 15 * 0.5 * 0.8 = 6, and 33 % of branches
    // makes that 7.98, shown as 8. The branch share changes with the height: 15 grows to 20 in row
    // 0, while 766 stays 766 in row 32. A case with no rows listed checks only the headers, the
    // row count and the selection.
    const std::vector<tcase> cases{
        {"no stock table: empty rows, the height still selected",
         stand(0, 0, 20.5, 0, 0),
         17,
         {{0, {"", "", "", ""}}, {32, {"", "", "", ""}}}},
        {"full share and density; half a metre to the even height 20",
         stand(1, 1, 20.5, 0, 0),
         17,
         {{0, {" 3", "  15", "  15", "  20"}},
          {1, {" 4", "  27", "  27", "  33"}},
          {17, {"20", " 337", " 337", " 384"}}}},
        {"21.5 rounds to 22", stand(1, 1, 21.5, 0, 0), 19, {}},
        {"3.5 rounds to 4", stand(1, 1, 3.5, 0, 0), 1, {}},
        {"the lowest height", stand(1, 1, 3.4, 0, 0), 0, {}},
        {"the highest height", stand(1, 1, 35.4, 0, 0), 32, {{32, {"35", " 766", " 766", " 766"}}}},
        {"35.5 rounds to 36, beyond the table", stand(1, 1, 35.5, 0, 0), -1, {}},
        {"2.5 rounds to 2, the header's place", stand(1, 1, 2.5, 0, 0), -1, {}},
        {"no height", stand(1, 1, 0, 0, 0), -1, {}},
        {"share 5 and density 8 of 15 m3 and 33 % branches",
         stand(1, 1, 3, 0, 0, 5, 8),
         0,
         {{0, {" 3", "  15", "   6", "   8"}}}},
        {"a height without a stock value", stand(2, 2, 10, 0, 0), 7, {{32, {"35", "   0", "   0", "   0"}}}},
    };
    for (const tcase &k : cases) {
        SCOPED_TRACE(k.what);
        const tdvgrid g = dvstockgrid(k.in);
        EXPECT_EQ(g.headers,
                  (trow{w("Височина"), w("Запас 10"), w("Запас на ха "), w("Запас на xa с клони ")}));
        // This has to stop the case on a mismatch, because the loop below indexes rows up to 32
        // without a check of its own.
        ASSERT_EQ(g.rows.size(), 33u);
        EXPECT_EQ(g.selected, k.selected);
        for (const auto &[row, texts] : k.rows)
            EXPECT_EQ(g.rows[size_t(row)], texts) << "row " << row;
    }
}

// Unlike the stock grid, which keeps 33 empty rows without its table, this grid has no rows at all
// when the yield table is 0. The headers are there in both situations.
TEST(DvTables, YieldGridByAge)
{
    struct tcase {
        const char *what;
        int32_t y, age;
        size_t count;
        int selected;
        std::vector<std::pair<int, trow>> rows;
    };
    // The age must match a row exactly: 50 is row 4, while 55 selects nothing rather than the
    // nearest row. Age 0 leaves the rows filled and only drops the selection.
    const std::vector<tcase> cases{
        {"the row of the age",
         1,
         50,
         13,
         4,
         {{0, {" 10", "  4.00", "  3.40", "  2.80", "  2.20"}},
          {4, {" 50", " 15.70", " 13.00", " 10.40", "  7.80"}},
          {12, {"999", " 21.40", " 17.80", " 14.20", " 10.70"}}}},
        {"no row of the age", 1, 55, 13, -1, {}},
        {"age 0 has no row", 1, 0, 13, -1, {{0, {" 10", "  4.00", "  3.40", "  2.80", "  2.20"}}}},
        {"no yield table", 0, 50, 0, -1, {}},
    };
    for (const tcase &k : cases) {
        SCOPED_TRACE(k.what);
        const tdvgrid g = dvyieldgrid(stand(1, k.y, 10, 0, k.age));
        EXPECT_EQ(g.headers,
                  (trow{w("Години"), w("Бонитет 1"), w("Бонитет 2"), w("Бонитет 3"), w("Бонитет 4")}));
        // The count differs by case, 13 or 0, and must hold before any listed row is indexed.
        ASSERT_EQ(g.rows.size(), k.count);
        EXPECT_EQ(g.selected, k.selected);
        for (const auto &[row, texts] : k.rows)
            EXPECT_EQ(g.rows[size_t(row)], texts) << "row " << row;
    }
}

// Each stock table's height-diameter table, told apart by its values.
TEST(DvTables, HeightGridOfEachStockTable)
{
    struct tcase {
        int32_t t, hd;
    };
    // Neighbouring stock tables can share one height-diameter table, as 1 and 2 do with 1, or 9
    // and 10 with 7. The answer 0 means there is none, both for gaps among the numbers such as 8
    // or 19 and for 0, 27 and -1.
    const tcase cases[] = {
        {1, 1},   {2, 1},  {3, 2},  {4, 3},   {5, 4},   {6, 5},   {7, 6},   {9, 7},   {10, 7},  {11, 8},
        {12, 8},  {13, 9}, {14, 9}, {15, 10}, {16, 11}, {17, 11}, {18, 12}, {21, 13}, {24, 14}, {25, 15},
        {26, 16}, {8, 0},  {19, 0}, {20, 0},  {22, 0},  {23, 0},  {0, 0},   {27, 0},  {-1, 0},
    };
    for (const tcase &k : cases) {
        SCOPED_TRACE(::testing::Message() << "stock table " << k.t);
        EXPECT_EQ(dvhdtable(k.t), k.hd);
        const tdvgrid g = dvheightgrid(stand(k.t, 0, 10, 0, 0));
        EXPECT_EQ(g.headers, (trow{w("Диаметър"), w("Височина от "), w(" до ")}));
        if (k.hd == 0) {
            EXPECT_TRUE(g.rows.empty());
            // Going on with 0 would turn the index k.hd - 1 below into a huge unsigned number.
            continue;
        }
        ASSERT_EQ(g.rows.size(), 50u);
        // The numbers returned by dvhdtable start at 1, the array at 0.
        const thdtable &table = yielddata::heightdiameter[size_t(k.hd - 1)];
        for (size_t r = 0; r < 50; ++r) {
            ASSERT_EQ(g.rows[r].size(), 3u);
            // The diameters go by twos, from 2 in row 0 to 100 in row 49. The padding blanks in
            // the text do not matter, since stoi skips them.
            EXPECT_EQ(std::stoi(g.rows[r][0]), int(2 * (r + 1)));
            // The grid shows two decimals, so a text may differ from the table's value by up to
            // half of the last place, 0.005.
            EXPECT_NEAR(std::stod(g.rows[r][1]), table[r].low, 0.005) << "row " << r;
            EXPECT_NEAR(std::stod(g.rows[r][2]), table[r].high, 0.005) << "row " << r;
        }
    }
}

// An even diameter d from 2 to 100 selects row d / 2 - 1, so 24 gives row 11 and 100 gives row 49.
// Odd values, 0 and anything above 100 select nothing; 23 is not moved to a neighbour.
TEST(DvTables, HeightGridSelectsTheRowOfTheDiameter)
{
    struct tcase {
        int32_t d;
        int selected;
    };
    const tcase cases[] = {{24, 11}, {23, -1}, {2, 0}, {100, 49}, {0, -1}, {101, -1}, {102, -1}};
    for (const tcase &k : cases) {
        const tdvgrid g = dvheightgrid(stand(1, 1, 10, k.d, 0));
        EXPECT_EQ(g.selected, k.selected) << "D " << k.d;
    }
    EXPECT_EQ(dvheightgrid(stand(1, 1, 10, 24, 0)).rows[11], (trow{" 24", " 9.00", "21.00"}));
    // Stock table 0 has no height-diameter table, so even a diameter that is otherwise found has
    // no row to select.
    EXPECT_EQ(dvheightgrid(stand(0, 1, 10, 24, 0)).selected, -1);
}

// Adds a nomenclature table of three origin names to the folder of the base fixture. Each test
// calls opennomenclature() itself, after the table has been written.
class DvCaption : public nomfoldertest
{
  protected:
    void SetUp() override
    {
        nomfoldertest::SetUp();
        table("NPROIZ.DBF", {numeric("PROIZ", 2), text("NAME", 60)},
              {{"1", w("семенен")}, {"2", w("издънков")}, {"3", w("изкуствен")}});
    }
};

// The caption is the yield table's name, a blank and the origin's name.
TEST_F(DvCaption, YieldTableAndOriginNames)
{
    struct tcase {
        int32_t y, pr;
        const char *caption;
    };
    // Origin 7 is not in the table written by SetUp, so its name comes out empty and the blank
    // after the table's name stays. With yield table 0 the origin is left out as well.
    const tcase cases[] = {
        {1, 1, "Бял бор семенен"},
        {25, 2, "Цер издънков"},
        {20, 3, "Трепетрика изкуствен"},
        {9, 7, "Бук(Габър) "},
        // Without a yield table the dialog keeps its own caption.
        {0, 1, "Данни дендробиометрия"},
    };
    opennomenclature();
    for (const tcase &k : cases) {
        tdvinputs in = stand(1, k.y, 10, 0, 0);
        in.pr = k.pr;
        EXPECT_EQ(dvcaption(in), w(k.caption)) << k.y << "/" << k.pr;
    }
    // Once the nomenclature is released the origin's name is empty, yet the yield table's name
    // still appears, so it does not depend on the nomenclature.
    freedmnom();
    EXPECT_EQ(dvcaption(stand(1, 1, 10, 0, 0)), w("Бял бор "));
}

// A picture of the dialog for a look, when KV_SHOTS names a folder.
void keepshot(QWidget &dialog, const QString &name)
{
    if (const char *dir = std::getenv("KV_SHOTS"))
        dialog.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// Qt's selectedRows() lists only rows selected across all their columns, so a single selected cell
// would not count as a row here.
std::vector<int> selectedrows(const QTableWidget &grid)
{
    std::vector<int> rows;
    for (const QModelIndex &i : grid.selectionModel()->selectedRows())
        rows.push_back(i.row());
    return rows;
}

TEST_F(DvCaption, DialogShowsTheGridsAndKeepsItsPage)
{
    opennomenclature();
    // Taken after the nomenclature is opened, so that the comparison at the end covers only the
    // settings and the two showings.
    const auto before = files();
    // The settings file read at start reaches the section before any dialog is made.
    ini::IniFile settings;
    for (const auto &[key, value] :
         {std::pair{"left", 20}, {"top", 30}, {"width", 500}, {"height", 470}, {"tab", 1}})
        settings.writeinteger("fdvdlg", key, value);
    loadparams(settings);
    struct tshowing {
        const char *button;
        bool ok;
        int pagebefore; // the page the dialog opens on
    };
    // The first opens on the page of the settings and closes on the height
    // page with OK; the second opens there and is cancelled.
    const tshowing showings[] = {{"OKBtn", true, 1}, {"CancelBtn", false, 2}};
    // Height 20.5 leads to stock row 17 and age 50 to yield row 4, while the odd diameter 23
    // leaves the third grid without a selection.
    const tdvinputs in = stand(1, 1, 20.5, 23, 50);
    for (const tshowing &s : showings) {
        SCOPED_TRACE(s.button);
        // showdvdialog blocks until the dialog closes, so the checks are queued beforehand and run
        // inside the dialog's own event loop. Capturing by reference works because the call
        // returns within the same pass of the loop, while s is still alive.
        QTimer::singleShot(0, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Бял бор семенен"));
            auto *pages = dialog->findChild<QTabWidget *>("PageControl1");
            ASSERT_NE(pages, nullptr);
            EXPECT_EQ(pages->currentIndex(), s.pagebefore);
            EXPECT_EQ(dialog->size(), QSize(500, 470));
            ASSERT_EQ(pages->count(), 3);
            EXPECT_EQ(pages->tabText(0), QString::fromUtf8("Запас"));
            EXPECT_EQ(pages->tabText(1), QString::fromUtf8("Бонитет"));
            EXPECT_EQ(pages->tabText(2), QString::fromUtf8("Височина"));
            auto *stock = dialog->findChild<QTableWidget *>("StringGrid1");
            auto *yield = dialog->findChild<QTableWidget *>("StringGrid2");
            auto *height = dialog->findChild<QTableWidget *>("StringGrid3");
            // The three grids are dereferenced from here on, so a missing one has to end the
            // checks.
            ASSERT_TRUE(stock && yield && height);
            EXPECT_EQ(stock->rowCount(), 33);
            EXPECT_EQ(stock->horizontalHeaderItem(3)->text(), QString::fromUtf8("Запас на xa с клони "));
            EXPECT_EQ(stock->item(17, 1)->text(), QString(" 337"));
            EXPECT_EQ(selectedrows(*stock), std::vector<int>{17});
            EXPECT_EQ(yield->rowCount(), 13);
            EXPECT_EQ(selectedrows(*yield), std::vector<int>{4});
            // D 23 is no diameter of the table.
            EXPECT_EQ(height->rowCount(), 50);
            EXPECT_TRUE(selectedrows(*height).empty());
            // The header texts fit their columns.
            for (int c = 0; c < stock->columnCount(); ++c)
                EXPECT_GE(stock->columnWidth(c),
                          stock->fontMetrics().horizontalAdvance(stock->horizontalHeaderItem(c)->text()))
                    << c;
            auto *help = dialog->findChild<QPushButton *>("HelpBtn");
            ASSERT_NE(help, nullptr);
            EXPECT_FALSE(help->isEnabled());
            if (s.ok)
                for (int i = 0; i < pages->count(); ++i) {
                    pages->setCurrentIndex(i);
                    keepshot(*dialog, QString("dvdialg%1").arg(i));
                }
            // The walk through the pages above happens only in the OK showing. Setting the page
            // here makes both showings close on page 2, whatever was shown before.
            pages->setCurrentIndex(2);
            // This click ends the modal loop and lets showdvdialog return.
            QTest::mouseClick(dialog->findChild<QPushButton *>(s.button), Qt::LeftButton);
        });
        EXPECT_EQ(showdvdialog(nullptr, in), s.ok);
        // Holds after Cancel too: the page is remembered however the dialog is closed.
        EXPECT_EQ(TDVDlg::placement().tab(), 2);
        EXPECT_GT(TDVDlg::placement().width(), 0);
    }
    // Reading never writes.
    EXPECT_EQ(files(), before);
}

} // namespace
