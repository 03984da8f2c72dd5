// The nomenclature chooser's window and its dialogs driven as a user does:
// the unit, renumbering and land-district dialogs with their checks against
// the project's tables, and the chooser's grid, buttons, search strip,
// sorting by a column title and double click.
#include "forest/ui/searchedit.h"
#include "forest/ui/tehnuch.h"
#include "forest/ui/zemledit.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/document/afile.h"
#include "project/ui/wordprint.h"
#include "tests/forest_ui/nomproject.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace nomtest;

namespace
{

// Literals here are UTF-8. This QString form is for what a widget shows, while record fields and
// messages are compared with w(...), so an expected value has to be built with the one that
// matches its side.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The tests share one path: fill the project's tables, build a dialog on the stack, open() it,
// type and press by object name, then read result(), the record and message(). The dialogs are
// shown rather than executed, so a test keeps control between steps and can look at one that
// refused to close. Where a test checks what a press said, the text "(none)" stands for no
// message.
class NomDialogs : public tnomproject
{
  protected:
    // gtest's ASSERT macros return void and so cannot be used in a function with a result. A
    // missing widget is therefore reported by its name here, and the null pointer still reaches
    // the caller.
    template <class T> static T *child(QWidget &dialog, const char *name)
    {
        T *found = dialog.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void open(QWidget &dialog)
    {
        // Focus changes take effect in the active window, and tests that leave a field rely on
        // them. Showing and activating come first, then the pending events are processed so that
        // the window is laid out before a test clicks at a position in it.
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QApplication::processEvents();
    }
    // Typed into the field, which keeps the focus.
    static void settext(QWidget &dialog, const char *field, const char *text)
    {
        // Focus moves before the text is set, so the field left behind gets its focus-out first.
        // QLineEdit::setText emits textChanged but not textEdited or editingFinished.
        QLineEdit *edit = child<QLineEdit>(dialog, field);
        edit->setFocus();
        edit->setText(u(text));
    }
    static void press(QWidget &dialog, const char *button)
    {
        // The click goes through the button's own mouse handling, so a disabled button does
        // nothing. Events that the click queued are handled before the test reads the outcome.
        QTest::mouseClick(child<QAbstractButton>(dialog, button), Qt::LeftButton);
        QApplication::processEvents();
    }
    // The grid's texts of a column, top to bottom.
    static std::vector<std::string> gridcolumn(TfSearchEdit &window, int column)
    {
        // Read from the model rather than from the painted cells, so rows scrolled out of view
        // count too. The strings are UTF-8, not the code page that records use.
        std::vector<std::string> texts;
        QAbstractItemModel *m = window.grid()->model();
        for (int row = 0; row < m->rowCount(); ++row)
            texts.push_back(m->index(row, column).data().toString().toStdString());
        return texts;
    }
    static void clickrow(TfSearchEdit &window, int row, bool twice = false)
    {
        // visualRect() answers in viewport coordinates, which is why the clicks go to the viewport
        // and not to the grid. The window must be open and the row within the visible part.
        QTableView *grid = window.grid();
        const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        // A double click is a click and then the second press.
        if (twice)
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
};

// Runs each case in a fresh dialog against a table that holds unit 1 alone. A refusal must say
// why, stay open and leave the record as it was. For example " 4 " with "  Запад " is accepted and
// stored as 4 and "Запад", so both fields are trimmed.
TEST_F(NomDialogs, UnitDialogChecksANewNumberAndKeepsAnExistingOne)
{
    units({{1, "Север"}});
    const std::string empty =
        w("Моля въведете номер за горско-стопански  участък или натиснете бутона \"ОТКАЗ\".");
    const std::string taken =
        w("В базата данни вече има запис за технически участък с ноемер 1.\nМоля въведете друг "
          "номер или натиснете бутона \"ОТКАЗ\".");
    // A null typednumber leaves the number field as the dialog filled it, while "" overwrites it
    // with nothing. A null said means that no message is expected.
    struct tcase {
        bool existing;
        int number;
        const char *typednumber, *typedname;
        bool accepted;
        const std::string *said;
        int tu;
        const char *name;
    };
    const tcase cases[] = {
        {false, 0, "", "Юг", false, &empty, 0, ""},
        {false, 0, "  ", "Юг", false, &empty, 0, ""},
        {false, 0, "1", "Юг", false, &taken, 0, ""},
        {false, 0, " 4 ", "  Запад ", true, nullptr, 4, "Запад"},
        // An existing unit: its number needs no check.
        {true, 1, nullptr, "Североизток", true, nullptr, 1, "Североизток"},
    };
    for (const tcase &c : cases) {
        // A std::string must not be built from a null pointer, hence the "-" for cases that type
        // no number.
        SCOPED_TRACE(std::string(c.typednumber ? c.typednumber : "-") + " " + c.typedname);
        // The dialog writes its result into this record, so the record is declared first and
        // outlives it.
        trectu rec;
        rec.TU = c.number;
        TfTehnUch dialog(rec, {folder(), "AB"}, c.existing);
        open(dialog);
        keepshot(dialog, c.existing ? "tehnuch-existing" : "tehnuch-new");
        EXPECT_EQ(dialog.windowTitle(), u("Горско стопански участък"));
        EXPECT_EQ(child<QLineEdit>(dialog, "Edit1")->isEnabled(), !c.existing);
        // Number 0 means not given yet and shows as an empty field, not as "0".
        EXPECT_EQ(child<QLineEdit>(dialog, "Edit1")->text(),
                  c.number ? QString::number(c.number) : QString());
        if (c.typednumber)
            settext(dialog, "Edit1", c.typednumber);
        settext(dialog, "Edit2", c.typedname);
        asker.clear();
        press(dialog, "Button1");
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        // result() of a dialog still open equals QDialog::Rejected, so the line above cannot tell
        // a refusal from a closed window. Visibility does.
        EXPECT_EQ(dialog.isVisible(), !c.accepted);
        EXPECT_EQ(message(), c.said ? *c.said : std::string("(none)"));
        // After a refusal the record still has 0 and an empty name, although "Юг" was typed: the
        // fields are copied on acceptance.
        EXPECT_EQ(rec.TU, c.tu);
        EXPECT_EQ(rec.NAME, w(c.name));
    }
    trectu rec;
    TfTehnUch dialog(rec, {folder(), "AB"}, false);
    open(dialog);
    press(dialog, "Button2");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// District 5 and unit 8 exist, so each number is taken in one table and free in the other. That
// shows the check follows the kind: 8 is refused for a unit and accepted for a district.
TEST_F(NomDialogs, RenumberingRefusesANumberItsTableHas)
{
    districts({{5, "68134", "Дол"}});
    units({{8, "Север"}});
    const std::string empty =
        w("Моля въведете коректна стойност в полето за нов номер или натиснете бутона \"ОТКАЗ\".");
    // The number is plain ASCII, the same bytes in either encoding, so it can be joined
    // unconverted between the two converted parts.
    auto taken = [](const char *n) {
        return w("В базата данни вече съществува запис с номер ") + n +
               w(".\nМоля въведете друга стойност в полето за нов номер или натиснете бутона \"ОТКАЗ\".");
    };
    struct tcase {
        trenumberkind kind;
        const char *typed;
        bool accepted;
        std::string said;
    };
    const tcase cases[] = {
        {trenumberkind::district, "", false, empty},
        {trenumberkind::district, "5", false, taken("5")},
        // A unit's number is free for a district, not for a unit.
        {trenumberkind::district, " 8 ", true, "(none)"},
        {trenumberkind::unit, "8", false, taken("8")},
        {trenumberkind::unit, "5", true, "(none)"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string(c.kind == trenumberkind::unit ? "unit " : "district ") + c.typed);
        // The old number and name are the same for both kinds, though the units table has no 5.
        // The dialog shows what it is given.
        Tfrenomtu dialog("5", w("Дол"), c.kind, {folder(), "AB"});
        open(dialog);
        EXPECT_EQ(dialog.windowTitle(), c.kind == trenumberkind::unit
                                            ? u("Смяна на номер на горско стопански участък")
                                            : u("Смяна на номер на землище"));
        EXPECT_EQ(child<QLineEdit>(dialog, "Edit1")->text(), u("5"));
        EXPECT_EQ(child<QLineEdit>(dialog, "Edit2")->text(), u("Дол"));
        EXPECT_TRUE(child<QLineEdit>(dialog, "Edit1")->isReadOnly());
        settext(dialog, "Edit3", c.typed);
        asker.clear();
        press(dialog, "Button1");
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(message(), c.said);
        if (c.accepted) {
            // The new number comes back as trimmed text: typing " 8 " gives "8".
            EXPECT_EQ(dialog.newnumber(), trimspaces(c.typed));
        }
        keepshot(dialog, "renomtu");
    }
}

// The name is not typed in these cases: the editor finds it from the code in Edit2. With 65231
// typed, Edit3 shows "Самоков" even when OK is then refused because number 5 is taken, so looking
// up the name and checking the number are separate steps.
TEST_F(NomDialogs, DistrictEditorTakesTheNameOfTheEkatteAndChecksANewNumber)
{
    districts({{5, "68134", "Дол"}});
    const std::string both = w("Моля въведете номер и ЕКНМ на землище или натиснете бутона \"ОТКАЗ\".");
    // number, ekatte and name fill the record before the dialog opens. A null typednumber keeps
    // the number shown, and leavefirst moves the focus away from the code field before OK is
    // pressed.
    struct tcase {
        bool existing;
        const char *number, *ekatte, *name; // the record given
        const char *typednumber, *typedekatte;
        bool accepted;
        std::string said;
        const char *shownname;
        bool leavefirst = false;
    };
    const tcase cases[] = {
        {false, "6", "", "", nullptr, "65231", true, "(none)", "Самоков"},
        {false, "6", "", "", "5", "65231", false,
         w("В базата данни вече има запис за землище с номер 5.\nМоля въведете други данни или натиснете "
           "бутона "
           "\"ОТКАЗ\"."),
         "Самоков"},
        {false, "6", "", "", nullptr, "", false, both, ""},
        {false, "6", "", "", "", "65231", false, both, "Самоков"},
        // A code the national list lacks, with no name shown: OK refuses it.
        {false, "6", "", "", nullptr, "99999", false, w("Не е намерено землище с EKATTE 99999"), ""},
        // ... also when the field was left for another one first.
        {false, "6", "", "", nullptr, "99999", false, w("Не е намерено землище с EKATTE 99999"), "", true},
        // ... with a name shown: said, and the name stays.
        {true, "5", "68134", "Дол", nullptr, "99999", false, w("Не е намерено землище с EKATTE 99999"),
         "Дол"},
        {true, "5", "68134", "Дол", nullptr, "04279", true, "(none)", "Бели Искър"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string(c.number) + " " + c.typedekatte);
        trecze rec;
        rec.ZEML = c.number;
        rec.EKNM = c.ekatte;
        rec.NAME = w(c.name);
        Tfzemledit dialog(rec, {folder(), "AB"}, c.existing);
        open(dialog);
        EXPECT_EQ(dialog.windowTitle(), u("Редакция на землище"));
        EXPECT_EQ(child<QLineEdit>(dialog, "Edit1")->isEnabled(), !c.existing);
        EXPECT_EQ(child<QLineEdit>(dialog, "Edit1")->text(), u(c.number));
        // The national chooser behind it opens by region and municipality.
        EXPECT_TRUE(child<QToolButton>(dialog, "SpeedButton12")->isEnabled());
        if (c.typednumber)
            settext(dialog, "Edit1", c.typednumber);
        settext(dialog, "Edit2", c.typedekatte);
        asker.clear();
        // Leaving the field with an unknown code must stay silent, and OK must still report it
        // afterwards. The check stands between clearing and pressing so that the two moments are
        // told apart.
        if (c.leavefirst) {
            child<QLineEdit>(dialog, "Edit1")->setFocus();
            QApplication::processEvents();
            EXPECT_EQ(message(), "(none)");
        }
        press(dialog, "Button1");
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(message(), c.said);
        EXPECT_EQ(child<QLineEdit>(dialog, "Edit3")->text(), u(c.shownname));
        if (c.accepted) {
            // No accepted case types a number, so the number given at the start is also the one
            // expected back.
            EXPECT_EQ(rec.ZEML, c.number);
            EXPECT_EQ(rec.EKNM, c.typedekatte);
            EXPECT_EQ(rec.NAME, w(c.shownname));
        } else {
            EXPECT_EQ(rec.EKNM, c.ekatte) << "the record is changed on OK only";
        }
        keepshot(dialog, "zemledit");
    }
}

// Opens one chooser per kind and checks which controls it offers. Kind 11 alone allows editing,
// kinds 12 and 13 show the strip, and of these two just kind 12 has a usable search button.
TEST_F(NomDialogs, ChooserShowsItsKindsControlsAndCount)
{
    districts({{5, "68134", "Дол"}, {3, "65231", "Самоков"}});
    units({{1, "Север"}, {2, "Юг"}});
    struct tcase {
        int kind;
        const char *code;
        const char *caption;
        bool editing, strip, search;
        int rows;
        const char *shot;
    };
    // The row counts for kinds 1 and 11 follow from the two units and two districts written above.
    // Those for 10, 12 and 13 rest on rows that this test does not write, so a change to the
    // shared tables shows up here.
    const tcase cases[] = {
        {1, "2", "Избор на горско-стопански участъци", false, false, false, 2, "chooser-kind1"},
        {10, "21", "Избор на дървесен вид", false, false, false, 9, "chooser-kind10"},
        {11, "5", "Избор на землища", true, false, false, 2, "chooser-kind11"},
        {12, "32901", "Избор на землища", false, true, true, 5, "chooser-kind12"},
        {13, "", "Избор на зони за местообитание по натура 2000", false, true, false, 3, "chooser-kind13"},
    };
    // Declared before the windows that take it as parent. A QWidget deletes its children, so a
    // child on the stack has to be destroyed first.
    QWidget card;
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.kind);
        TfSearchEdit window(&card, sources(), c.kind, c.code, false);
        open(window);
        keepshot(window, c.shot);
        EXPECT_EQ(window.windowTitle(), u(c.caption));
        EXPECT_EQ(window.grid()->model()->rowCount(), c.rows);
        EXPECT_EQ(child<QStatusBar>(window, "")->currentMessage(),
                  u("Бр. записи ") + QString::number(c.rows));
        for (const char *button : {"bInsert", "bEdit", "bDelete"})
            EXPECT_EQ(child<QPushButton>(window, button)->isEnabled(), c.editing) << button;
        EXPECT_FALSE(child<QPushButton>(window, "bPrint")->isEnabled());
        EXPECT_TRUE(child<QPushButton>(window, "bOK")->isEnabled());
        EXPECT_EQ(child<QWidget>(window, "SearchPanel")->isVisible(), c.strip);
        QPushButton *search = child<QPushButton>(window, "SearchButton");
        // Hidden or disabled both count as no search: the test asks whether the user could press
        // it, not how it is withheld.
        EXPECT_EQ(search->isVisible() && search->isEnabled(), c.search);
        // The grid stands on the code's row.
        std::string code, second;
        // The controller's answer is compared with the first cell of the current row, so the two
        // cannot drift apart. Kind 13 is opened with an empty code and must still stand on a row.
        ASSERT_TRUE(window.controller().chosen(code, second));
        const int row = window.grid()->currentIndex().row();
        ASSERT_GE(row, 0);
        EXPECT_EQ(window.grid()->model()->index(row, 0).data().toString(), fromwin(code));
    }
}

// "Печат" hands the shown rows to the reports' table print under the list's
// title and file name, the unit's line in the header for every kind but 12,
// and the grid stays on its row; without a map or a print it is disabled.
TEST_F(NomDialogs, PrintHandsTheListToTheTablePrint)
{
    tafile map;
    map.setfilename(enginepath(dir / "LES1.A"));
    // Holds what one print call received, plus whether the grid was enabled at that moment, which
    // cannot be learnt once the call is over.
    struct tprinted {
        std::string defaultname, title;
        bool headerline = false, gridenabled = true;
        tworddataset data;
    };
    std::vector<tprinted> printed;
    QWidget card;
    {
        // The two conditions for printing are tried one at a time: here there is a map but no
        // print function, further down a print function but no map. Either lack alone must disable
        // the button.
        tnomsources s = sources();
        s.map = &map;
        TfSearchEdit window(&card, s, 10, "21", false);
        EXPECT_FALSE(child<QPushButton>(window, "bPrint")->isEnabled()) << "no table print installed";
    }
    // The print function below compares its owner with this pointer and reads the grid through it,
    // so it has to be set before each click.
    TfSearchEdit *shown = nullptr;
    wordprinter() = [&](QWidget *owner, const tafile &m, const std::string &defaultname, const tworddataset &data,
                        const std::string &title, bool headerline) {
        EXPECT_EQ(owner, shown);
        EXPECT_EQ(&m, &map);
        printed.push_back({defaultname, title, headerline, shown->grid()->isEnabled(), data});
    };
    {
        TfSearchEdit window(&card, sources(), 10, "21", false);
        EXPECT_FALSE(child<QPushButton>(window, "bPrint")->isEnabled()) << "no map to name";
    }
    for (const auto &[kind, code] : {std::pair{10, "21"}, {12, "32901"}}) {
        tnomsources s = sources();
        s.map = &map;
        TfSearchEdit window(&card, s, kind, code, false);
        shown = &window;
        open(window);
        // Taken before the click, as printing walks the whole list and the grid must come back to
        // this row.
        const int row = window.grid()->currentIndex().row();
        auto *print = child<QPushButton>(window, "bPrint");
        ASSERT_TRUE(print->isEnabled());
        QTest::mouseClick(print, Qt::LeftButton);
        EXPECT_EQ(window.grid()->currentIndex().row(), row) << kind;
        EXPECT_TRUE(window.grid()->isEnabled());
        // The calls pile up over the loop: one after kind 10, two after kind 12. A click that
        // printed twice or not at all would break the count.
        ASSERT_EQ(printed.size(), kind == 10 ? 1u : 2u);
        const tprinted &p = printed.back();
        EXPECT_EQ(p.defaultname, kind == 10 ? "ndv.rtf" : "nzemls.rtf");
        EXPECT_EQ(p.title, kind == 10 ? w("Списък на дървесен вид") : w("Списък на землища"));
        EXPECT_EQ(p.headerline, kind != 12);
        // The grid is disabled while the rows are handed over and, as checked above, enabled again
        // afterwards.
        EXPECT_FALSE(p.gridenabled);
        // The sizes are asserted first because the loops below index the printed data by the
        // grid's own counts.
        ASSERT_EQ(p.data.records.size(), size_t(window.grid()->model()->rowCount()));
        ASSERT_EQ(p.data.fields.size(), size_t(window.grid()->model()->columnCount()));
        for (int c = 0; c < window.grid()->model()->columnCount(); ++c)
            EXPECT_EQ(p.data.fields[size_t(c)].label,
                      towin(window.grid()->model()->headerData(c, Qt::Horizontal).toString()));
        for (int r = 0; r < window.grid()->model()->rowCount(); ++r)
            EXPECT_EQ(p.data.records[size_t(r)][0], towin(window.grid()->model()->index(r, 0).data().toString()));
    }
    // The function holds references to this test's local variables and is kept outside the test,
    // so it has to be removed before they go.
    wordprinter() = nullptr;
}

TEST_F(NomDialogs, GridRowIsTheTablesRowAndADoubleClickInACardChooserIsOK)
{
    QWidget card;
    TfSearchEdit window(&card, sources(), 10, "11", false);
    open(window);
    const std::vector<std::string> codes = gridcolumn(window, 0);
    // Stops the test here if the list is shorter, since rows 4 and 6 are indexed below.
    ASSERT_EQ(codes.size(), 9u);
    clickrow(window, 4);
    // A single click has to move the table's cursor along with the grid, since the controller
    // works from the table.
    EXPECT_EQ(std::to_string(window.controller().table()->asinteger("DV")), codes[4]);
    clickrow(window, 6, true);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    std::string code, second;
    // The choice can still be read after the double click has accepted the window.
    ASSERT_TRUE(window.controller().chosen(code, second));
    EXPECT_EQ(code, codes[6]);
}

TEST_F(NomDialogs, ColumnTitleSortsAndClosingPutsTheIndexBack)
{
    // The same table serves the chooser, and it is fetched outside the inner block so that its
    // index can be read again once the window is gone.
    db::Table *t = _dmNom()->table("tNDV");
    ASSERT_NE(t, nullptr);
    {
        QWidget card;
        TfSearchEdit window(&card, sources(), 10, "66", false);
        open(window);
        // The expected order is worked out before the click. It ignores case and compares
        // code-page bytes, so the UTF-8 texts of the grid are converted for the comparison and
        // kept as they are in the result.
        const std::vector<std::string> byname = [&] {
            std::vector<std::string> names = gridcolumn(window, 1);
            std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
                return cp1251::uppercase(cp1251::fromutf8(a)) < cp1251::uppercase(cp1251::fromutf8(b));
            });
            return names;
        }();
        QHeaderView *header = window.grid()->horizontalHeader();
        auto clicktitle = [&](int column) {
            // The click lands five pixels inside the section and at half the header's height. The
            // position is relative to the header's viewport, so the click is sent there.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
            QApplication::processEvents();
        };
        clicktitle(1); // NAME
        EXPECT_EQ(t->indexname(), "NAME");
        EXPECT_EQ(gridcolumn(window, 1), byname);
        // The row stays the chosen one.
        EXPECT_EQ(t->asinteger("DV"), 66);
        EXPECT_EQ(window.grid()->model()->index(window.grid()->currentIndex().row(), 0).data().toString(),
                  u("66"));
        // A title without an index must change nothing: the list keeps the order by NAME from the
        // previous click.
        clicktitle(2); // SNAME has no index
        EXPECT_EQ(t->indexname(), "NAME");
        EXPECT_EQ(gridcolumn(window, 1), byname);
    }
    // The order belongs to the table, not to the window, so a chooser that left NAME active would
    // hand it to the table's next user.
    EXPECT_EQ(t->indexname(), "DV");
}

// A search that finds something moves the grid, and one that finds nothing reports it and leaves
// the grid where it was. The order matters: the row reached by the first search is what the second
// must keep.
TEST_F(NomDialogs, SearchButtonPositionsTheGrid)
{
    TfSearchEdit window(nullptr, sources(), 12, "", false);
    open(window);
    settext(window, "Edit2", "бачк");
    press(window, "SearchButton");
    EXPECT_EQ(message(), "(none)");
    const int row = window.grid()->currentIndex().row();
    ASSERT_GE(row, 0);
    // Column 1 is compared here, not the first column as in the tests above.
    EXPECT_EQ(window.grid()->model()->index(row, 1).data().toString(), u("07260"));
    settext(window, "Edit2", "%");
    press(window, "SearchButton");
    EXPECT_EQ(message(), w("Няма намерени записи."));
    EXPECT_EQ(window.grid()->currentIndex().row(), row);
}

} // namespace
