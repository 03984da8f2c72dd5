/*
 * Checks the window that lists a map's findings: its rows and texts, narrowing by code and type,
 * sorting, locating a finding and printing. Most tests write the same five findings to the map's
 * error table, open a TfErrlist on it and work its controls directly. Rows are recognised by their
 * LINE value, so an expected list such as 1, 2, 0, 3, 4 gives both content and order. Two things
 * outlive a window: the choices TfErrlist remembers and the installed table print. The fixture
 * resets the first, and the print test removes the second.
 */
#include "tests/project/projectfixture.h"
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/document/afile.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/ui/errlistform.h"
#include "project/ui/wordprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using namespace projecttest;

// The remaining numbers are zero and the remaining texts empty. The line number also serves the
// tests as the finding's identity, so it should differ from row to row.
terror finding(int32_t cod, std::string_view otdel, std::string_view pod, int32_t line, int32_t table = 0,
               std::string_view spara = {})
{
    return terror(cod, otdel, pod, line, table, 0, 0, 0, spara, {}, {});
}

// Notes the line of each finding the window hands over, so the tests see which requests got
// through. A property request is answered as successful.
class recordinghost : public terrlisthost
{
  public:
    void showfinding(const terror &e) override { shown.push_back(e.line); }
    bool showproperty(const terror &e) override
    {
        properties.push_back(e.line);
        return true;
    }
    std::vector<int32_t> shown, properties;
};

class errlistformtest : public tempfoldertest
{
  protected:
    void SetUp() override
    {
        tempfoldertest::SetUp();
        // The window remembers its choices beyond its own life. They are cleared before and after
        // each test so that no test depends on the one before.
        TfErrlist::resetmemory();
        map = std::make_unique<tafile>();
        map->setfilename(at("map.a"));
        // Only named here. The file itself is written by the test that looks at exchange lines.
        map->exchangefile = at("AB_1.zem");
    }
    void TearDown() override
    {
        TfErrlist::resetmemory();
        map.reset();
        tempfoldertest::TearDown();
    }
    void writefixture()
    {
        Terrdbfile table(errortableowner(*map));
        ASSERT_TRUE(table.isactive());
        for (const terror &e :
             {finding(111, "   12", "а"_w, 1, 3), finding(116, "    3", "б"_w, 2), finding(1, "", "", 0),
              finding(111, "    3", "а"_w, 3, 3), finding(251, "    7", "в"_w, 4, 1, "12345.678.9")})
            table.append(e);
    }
    static QString cell(const QTableView *grid, int row, int column)
    {
        return grid->model()->index(row, column).data().toString();
    }
    // Reads the LINE column, number 3, in the order shown, so filters and sorting are both visible
    // in the result.
    static std::vector<int> lines(const TfErrlist &form)
    {
        std::vector<int> out;
        for (int r = 0; r < form.grid()->model()->rowCount(); ++r)
            out.push_back(form.grid()->model()->index(r, 3).data().toInt());
        return out;
    }
    static int comboindexof(const QComboBox *combo, int code) { return combo->findData(code); }
    // Setting the index only moves the combo, so the handler is then called as for a user's
    // choice. Code 0 belongs to the blank item and means all codes.
    static void choose(TfErrlist &form, int code)
    {
        QComboBox *combo = form.codes();
        combo->setCurrentIndex(comboindexof(combo, code));
        form.ComboBox1Click();
    }

    std::unique_ptr<tafile> map;
};

TEST_F(errlistformtest, MissingTableIsReportedAndNothingShown)
{
    TfErrlist form(nullptr, *map, nullptr);
    EXPECT_TRUE(form.missingerrtable());
    EXPECT_FALSE(showerrorlist(*map, nullptr));
    // The comparison is exact, and the letter joined in the middle is a Latin "e", not a Cyrillic
    // one. Retyping the word in one piece would break the match.
    EXPECT_EQ(message(), std::string("Липсва файл с гр"_w) + "e" + std::string("шки"_w));
}

TEST_F(errlistformtest, ShowsTheRowsWithTheirTextsAndCounts)
{
    writefixture();
    writefile(dir / "AB_1.zem", "HEADER\r\n" + wintomik("ред две"_w) + "\r\n");
    TfErrlist form(nullptr, *map, nullptr);
    ASSERT_FALSE(form.missingerrtable());
    form.show();
    EXPECT_EQ(form.windowTitle(), fromwin("Списък на грешките във файла "_w) + fromwin(at("AB_1.zem")));
    EXPECT_EQ(lines(form), (std::vector<int>{1, 2, 0, 3, 4}));
    const QTableView *grid = form.grid();
    EXPECT_EQ(cell(grid, 0, 0), fromwin("Припокриване с подотдел /"_w));
    // The finding with table 3 shows a name with trailing blanks; the next one has table 0 and
    // shows nothing.
    EXPECT_EQ(cell(grid, 0, 4), QStringLiteral("Графика   "));
    EXPECT_EQ(cell(grid, 1, 4), QString());
    EXPECT_EQ(cell(grid, 0, 12), fromwin("грешка"_w));
    EXPECT_EQ(cell(grid, 1, 12), fromwin("възможна грешка"_w));
    for (int hidden : {7, 8, 9, 11})
        EXPECT_TRUE(grid->isColumnHidden(hidden)) << hidden;
    EXPECT_EQ(form.totallabel()->text(), fromwin("Общо грешки: 5"_w));
    EXPECT_EQ(form.countlabel()->text(), fromwin("Брой грешки:5 общо"_w));
    // The first row is current and its exchange line is shown.
    EXPECT_EQ(form.linebox()->toPlainText(), QStringLiteral("HEADER"));
    form.grid()->setCurrentIndex(grid->model()->index(1, 0));
    EXPECT_EQ(form.linebox()->toPlainText(), fromwin("ред две"_w));
    form.grid()->setCurrentIndex(grid->model()->index(2, 0));
    EXPECT_EQ(form.linebox()->toPlainText(), QString());

    // Statistics: one row per code and type; the combo a blank item and their names.
    EXPECT_EQ(form.statgrid()->model()->rowCount(), 4);
    // Code 111, found twice, so its five findings' statistics have four rows. The combo has one
    // item more than that, for the blank choice.
    EXPECT_EQ(cell(form.statgrid(), 1, 1), fromwin("Припокриване на подотдели"_w));
    EXPECT_EQ(cell(form.statgrid(), 1, 2), QStringLiteral("2"));
    ASSERT_EQ(form.codes()->count(), 5);
    EXPECT_EQ(form.codes()->itemText(0), QStringLiteral(" "));
}

TEST_F(errlistformtest, CodeChoiceNarrowsAndRelabels)
{
    writefixture();
    TfErrlist form(nullptr, *map, nullptr);
    form.show();
    choose(form, 111);
    EXPECT_EQ(lines(form), (std::vector<int>{1, 3}));
    EXPECT_EQ(form.countlabel()->text(), fromwin("Брой грешки:2 от тип \"Припокриване на подотдели\""_w));
    choose(form, 251);
    EXPECT_EQ(lines(form), (std::vector<int>{4}));
    // Fetched once and used again after the next choice, so narrowing must change the model in
    // place and not put another one on the grid.
    const QAbstractItemModel *m = form.grid()->model();
    // Code 251 gives columns 5, 6 and 10 captions of their own. Going back to all codes must
    // restore the general ones.
    EXPECT_EQ(m->headerData(5, Qt::Horizontal).toString(), fromwin("Вид собственост "_w));
    EXPECT_EQ(m->headerData(6, Qt::Horizontal).toString(), fromwin("Площ на сечението"_w));
    EXPECT_EQ(m->headerData(10, Qt::Horizontal).toString(), fromwin("Номер на имот"_w));
    choose(form, 0);
    EXPECT_EQ(lines(form), (std::vector<int>{1, 2, 0, 3, 4}));
    EXPECT_EQ(m->headerData(5, Qt::Horizontal).toString(), fromwin("Цяла стойност "_w));
    EXPECT_EQ(form.countlabel()->text(), fromwin("Брой грешки:5 общо"_w));
}

TEST_F(errlistformtest, TypeBoxesActAsOneChoice)
{
    writefixture();
    TfErrlist form(nullptr, *map, nullptr);
    form.show();
    // Reads the boxes anew at each call, in the order all, errors, possible.
    auto checked = [&] {
        return std::vector<bool>{form.allbox()->isChecked(), form.errorsbox()->isChecked(),
                                 form.possiblebox()->isChecked()};
    };
    // Unchecking the only checked box "all" leaves "errors".
    form.allbox()->click();
    // Exactly one box is checked at any time. Unchecking "all" falls to "errors", checking
    // "possible" clears "errors", and unchecking "possible" falls back to "all".
    EXPECT_EQ(checked(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(lines(form), (std::vector<int>{1, 0, 3}));
    form.possiblebox()->click();
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(lines(form), (std::vector<int>{2, 4}));
    form.possiblebox()->click();
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(lines(form), (std::vector<int>{1, 2, 0, 3, 4}));
}

TEST_F(errlistformtest, TitleClicksSortAndTheChoiceIsRememberedForTheNextList)
{
    writefixture();
    {
        TfErrlist form(nullptr, *map, nullptr);
        form.show();
        QHeaderView *header = form.grid()->horizontalHeader();
        header->sectionClicked(1); // OTDEL
        EXPECT_EQ(lines(form), (std::vector<int>{0, 3, 2, 4, 1}));
        header->sectionClicked(1);
        EXPECT_EQ(lines(form), (std::vector<int>{1, 4, 2, 3, 0}));
        // Another column starts in rising order, whatever the direction of the last one.
        header->sectionClicked(3); // LINE
        EXPECT_EQ(lines(form), (std::vector<int>{0, 1, 2, 3, 4}));
        choose(form, 111);
        form.errorsbox()->click();
        form.hide();
    }
    TfErrlist again(nullptr, *map, nullptr);
    // The sort comes back at once; the type filter does not.
    EXPECT_EQ(lines(again), (std::vector<int>{0, 1, 2, 3, 4}));
    again.show();
    EXPECT_EQ(again.codes()->currentIndex(), comboindexof(again.codes(), 111));
    // Both findings of code 111 are errors, so the rows alone would not reveal a type filter that
    // came back. The box does.
    EXPECT_TRUE(again.allbox()->isChecked());
    EXPECT_EQ(lines(again), (std::vector<int>{1, 3}));
}

TEST_F(errlistformtest, LocatingGoesThroughTheHostAndKeepsTheRow)
{
    writefixture();
    {
        // Without a host there is nobody to pass a finding to, so both buttons are disabled.
        TfErrlist alone(nullptr, *map, nullptr);
        EXPECT_FALSE(alone.locatebutton()->isEnabled());
        EXPECT_FALSE(alone.propertybutton()->isEnabled());
    }
    recordinghost host;
    TfErrlist form(nullptr, *map, &host);
    form.show();
    ASSERT_TRUE(form.locatebutton()->isEnabled());
    const QAbstractItemModel *m = form.grid()->model();
    form.grid()->setCurrentIndex(m->index(3, 0));
    form.locatebutton()->click();
    EXPECT_EQ(host.shown, (std::vector<int32_t>{3}));
    EXPECT_TRUE(form.isVisible());
    // Locating must leave the window open and the row current, so the user can go on down the
    // list.
    EXPECT_EQ(form.grid()->currentIndex().row(), 3);
    // No compartment: nothing to locate; not a property finding: no property.
    form.grid()->setCurrentIndex(m->index(2, 0));
    // Three clicks follow, and only the last may reach the host: row 2 has no compartment, row 0
    // has code 111 and no property, and row 4 has code 251 with a property number.
    form.locatebutton()->click();
    form.grid()->setCurrentIndex(m->index(0, 0));
    form.propertybutton()->click();
    form.grid()->setCurrentIndex(m->index(4, 0));
    form.propertybutton()->click();
    EXPECT_EQ(host.shown, (std::vector<int32_t>{3}));
    EXPECT_EQ(host.properties, (std::vector<int32_t>{4}));
}

} // namespace

namespace
{

// The table print as the reports install it, recording what it is handed.
struct tprinted {
    std::string defaultname, title;
    bool headerline = false, gridenabled = true;
    tworddataset data;
};

TEST_F(errlistformtest, PrintButtonsHandTheShownRowsToTheTablePrint)
{
    writefixture();
    {
        TfErrlist form(nullptr, *map, nullptr);
        EXPECT_FALSE(form.printbutton()->isEnabled()) << "no table print installed";
    }
    // The print must be installed before the window is built, as the window above, built without
    // it, has its print button disabled.
    std::vector<tprinted> printed;
    TfErrlist *shown = nullptr;
    // Takes the test's variables by reference and runs only on a click, so the window's address
    // can be filled in after the window is built.
    wordprinter() = [&](QWidget *owner, const tafile &m, const std::string &defaultname, const tworddataset &data,
                        const std::string &title, bool headerline) {
        EXPECT_EQ(owner, shown);
        EXPECT_EQ(&m, map.get());
        // The grid's state is read during the call, since the window enables it again as soon as
        // the print returns.
        printed.push_back({defaultname, title, headerline,
                           defaultname == "StatErr" ? shown->statgrid()->isEnabled() : shown->grid()->isEnabled(),
                           data});
    };
    TfErrlist form(nullptr, *map, nullptr);
    shown = &form;
    form.show();
    choose(form, 111);
    QPushButton *list = form.printbutton();
    QPushButton *stats = form.statprintbutton();
    ASSERT_TRUE(list->isEnabled());
    ASSERT_TRUE(stats->isEnabled());
    list->click();
    stats->click();
    // The installed function refers to this test's variables, so it is removed before they go.
    wordprinter() = nullptr;

    ASSERT_EQ(printed.size(), 2u);
    const tprinted &l = printed[0];
    EXPECT_EQ(l.defaultname, "ProtTestZem");
    EXPECT_EQ(l.title, "");
    EXPECT_TRUE(l.headerline);
    EXPECT_FALSE(l.gridenabled) << "the grid rests while the print reads it";
    EXPECT_TRUE(form.grid()->isEnabled());
    EXPECT_EQ(l.data.name, "qerr1");
    // Every column with its label; the hidden ones stay hidden.
    ASSERT_EQ(l.data.fields.size(), 13u);
    EXPECT_EQ(l.data.fields[0].label, std::string("Грешка"_w));
    EXPECT_EQ(l.data.fields[12].label, std::string("Тип на грешката"_w));
    // Hidden columns are handed over too, marked as not visible, so a column's number is the same
    // in the data as in the grid.
    for (size_t c = 0; c < 13; ++c)
        EXPECT_EQ(l.data.fields[c].visible, !form.grid()->isColumnHidden(int(c))) << c;
    EXPECT_TRUE(l.data.fields[3].rightjustified) << "LINE";
    EXPECT_FALSE(l.data.fields[1].rightjustified) << "OTDEL";
    EXPECT_EQ(l.data.fields[0].size, 150);
    // The rows of the chosen code, as shown.
    ASSERT_EQ(l.data.records.size(), 2u);
    // Each cell must equal the text on the screen, converted to the Windows code page, so the
    // print needs no formatting rules of its own.
    for (size_t r = 0; r < 2; ++r)
        for (int c = 0; c < 13; ++c)
            EXPECT_EQ(l.data.records[r][size_t(c)], towin(cell(form.grid(), int(r), c))) << r << " " << c;

    const tprinted &s = printed[1];
    EXPECT_EQ(s.defaultname, "StatErr");
    EXPECT_EQ(s.data.name, "qerr");
    EXPECT_FALSE(s.gridenabled);
    ASSERT_EQ(s.data.fields.size(), 4u);
    EXPECT_EQ(s.data.fields[2].label, std::string("Брой"_w));
    // The statistics still cover all four codes, although the list was narrowed to 111 before
    // printing.
    EXPECT_EQ(s.data.records.size(), 4u);
    EXPECT_EQ(s.data.records[1][2], "2");
}

} // namespace
