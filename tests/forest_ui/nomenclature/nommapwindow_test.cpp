// The nomenclature chooser from the real main window and map window: the
// data menu's "Землища" opens the project's land districts, and a district
// added through the real editor ends in the project's table; its
// "Горс.стоп. участъци" lets a unit be renamed by a double click. The
// searches that share the menu's neighbourhood stay disabled.
#include "forest/ui/choosers.h"
#include "forest/ui/searchedit.h"
#include "forest/ui/tehnuch.h"
#include "forest/ui/zeml.h"
#include "forest/ui/zemledit.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "platform/db/dbf.h"
#include "project/tables/projects.h"
#include "shell/ui/childtools.h"
#include "tests/forest_ui/nomproject.h"
#include "tests/shell_ui/editwindow.h"

#include "tests/support/onmodal.h"
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using nomtest::keepshot;
using nomtest::w;

namespace
{

using kvtest::onmodal;

// Drives the chooser through the real menu, with one handler per expected dialog: onmodal arms a
// handler, the menu command or button press opens the window, and the handler works it and closes
// it. Arming has to come first, because the opening call does not return while the dialog is up;
// nested dialogs are therefore armed inside the handler of the window that opens them. The bool
// handed to onmodal records that the window came up, so a handler that never ran cannot pass
// unnoticed. What was written is checked afterwards by reading the table files again through
// column().
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The base class supplies form_, dir_, openmap() and run(); this class adds the nomenclature
// service and a small project for the menu commands to work on.
class NomChooserInTheMapWindow : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        teditwindow::SetUp();
        installnomservice(&noms_);
    }
    void TearDown() override
    {
        // The service was installed by address, so it is withdrawn before the window is torn down
        // and before noms_ dies with the fixture.
        installnomservice(nullptr);
        teditwindow::TearDown();
    }

    // The map under work in project AB, whose tables hold two districts and
    // two units; code empty: a map without a project code.
    TMDIChild &openproject(const char *code = "AB")
    {
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        // The code given here is the prefix of the project's table files. file() has AB written
        // in, so with a code other than AB or the empty one the rows below would land outside the
        // open project.
        map.gs().open(code, map.name);
        map.gs().closetables();
        if (*code) {
            db::Table ze(file("ze"));
            for (auto [zeml, eknm, name] :
                 {std::tuple{3, "65231", "Самоков"}, std::tuple{5, "68134", "Дол"}}) {
                ze.append();
                ze.setinteger("ZEML", zeml);
                ze.setstring("EKNM", eknm);
                // The literals here are UTF-8, and w() turns them into the encoding the tables
                // hold; a name compared with a table value needs the same conversion.
                ze.setstring("NAME", w(name));
                ze.post();
            }
            db::Table tu(file("tu"));
            for (auto [number, name] : {std::pair{1, "Север"}, std::pair{2, "Юг"}}) {
                tu.append();
                tu.setinteger("TU", number);
                tu.setstring("NAME", w(name));
                tu.post();
            }
        }
        // The status is set before UpdateMenuItems so that the menu is worked out from it.
        // psWorking is what allows changes: with psAccepted the same insert is refused, as the
        // last test shows.
        map.project.status = psWorking;
        form_->UpdateMenuItems();
        return window;
    }
    std::filesystem::path file(const char *suffix) const
    {
        return findfile(enginepath(dir_) + "/AB" + suffix + ".dbf");
    }
    // Opens the file anew, so it sees what was really written and not what the chooser holds in
    // memory. No index is set, and the tests count on an added row coming last, hence their use of
    // back().
    std::vector<std::string> column(const char *suffix, const char *field) const
    {
        db::Table t(file(suffix), db::Table::Mode::readonly);
        std::vector<std::string> values;
        for (t.first(); !t.eof() && !t.empty(); t.next())
            values.push_back(trimspaces(t.asstring(field)));
        return values;
    }

    // The type has to match as well as the object name: findChild gives null for a widget of
    // another class, and the failure then shows the name that was looked for.
    template <class T> static T *child(QWidget &dialog, const char *name)
    {
        T *found = dialog.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // If the click opens a modal dialog, this returns after that dialog has closed, so whatever
    // follows a press sees its result.
    static void press(QWidget &dialog, const char *button)
    {
        QTest::mouseClick(child<QAbstractButton>(dialog, button), Qt::LeftButton);
        QApplication::processEvents();
    }
    // Finds a row by the text in column 0, so tests need not assume how the grid is sorted; -1
    // means the code is not shown.
    static int rowof(TfSearchEdit &chooser, const QString &code)
    {
        QAbstractItemModel *m = chooser.grid()->model();
        for (int row = 0; row < m->rowCount(); ++row)
            if (m->index(row, 0).data().toString() == code)
                return row;
        return -1;
    }

    tforestnoms noms_;
};

// With districts 3 and 5 present the editor must offer 6, one above the highest. The test types
// the code 32901 and never the name, so the name in the table can come only from the lookup.
TEST_F(NomChooserInTheMapWindow, LandDistrictsFromTheDataMenuTakeANewDistrictThroughTheEditor)
{
    openproject();
    bool chooser = false, editor = false;
    QString caption, proposed, shownname;
    int rows = 0, current = -1;
    onmodal<TfSearchEdit>(
        [&](TfSearchEdit &window) {
            caption = window.windowTitle();
            keepshot(window, "chooser-mapwindow-kind11");
            onmodal<Tfzemledit>(
                [&](Tfzemledit &dialog) {
                    proposed = child<QLineEdit>(dialog, "Edit1")->text();
                    child<QLineEdit>(dialog, "Edit2")->setText("32901");
                    // Leaving the field for the name brings the name.
                    child<QLineEdit>(dialog, "Edit2")->setFocus();
                    // Edit2 was focused first because moving to Edit1 counts as leaving Edit2 only
                    // if Edit2 had the focus; setText by itself moves no focus.
                    child<QLineEdit>(dialog, "Edit1")->setFocus();
                    QApplication::processEvents();
                    shownname = child<QLineEdit>(dialog, "Edit3")->text();
                    press(dialog, "Button1");
                },
                &editor);
            press(window, "bInsert");
            // The editor has closed by now, so the grid already holds the two starting rows and
            // the new one.
            rows = window.grid()->model()->rowCount();
            current = window.grid()->currentIndex().row();
            EXPECT_EQ(current, rowof(window, "6"));
            // Cancelling the chooser does not take the district back: it was written when the
            // editor was accepted, as the columns read below confirm.
            press(window, "bCancel");
        },
        &chooser);
    run("Данни/Землища");
    EXPECT_TRUE(chooser);
    EXPECT_TRUE(editor);
    EXPECT_EQ(caption, u("Избор на землища"));
    EXPECT_EQ(proposed, "6");
    EXPECT_EQ(shownname, u("Ихтиман"));
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(column("ze", "ZEML"), (std::vector<std::string>{"3", "5", "6"}));
    EXPECT_EQ(column("ze", "EKNM"), (std::vector<std::string>{"65231", "68134", "32901"}));
    EXPECT_EQ(column("ze", "NAME").back(), w("Ихтиман"));
}

TEST_F(NomChooserInTheMapWindow, UnitIsRenamedByADoubleClick)
{
    openproject();
    bool chooser = false, dialog = false;
    // Starts as true so that the check for a disabled number field can pass only if the handler
    // really read the widget.
    bool numberenabled = true;
    QString shownnumber;
    onmodal<TfSearchEdit>(
        [&](TfSearchEdit &window) {
            keepshot(window, "chooser-mapwindow-kind1");
            onmodal<TfTehnUch>(
                [&](TfTehnUch &unit) {
                    numberenabled = child<QLineEdit>(unit, "Edit1")->isEnabled();
                    shownnumber = child<QLineEdit>(unit, "Edit1")->text();
                    child<QLineEdit>(unit, "Edit2")->setText(u("Югозапад"));
                    keepshot(unit, "tehnuch-mapwindow");
                    press(unit, "Button1");
                },
                &dialog);
            QTableView *grid = window.grid();
            // visualRect gives viewport coordinates, which is why the clicks go to the viewport
            // and not to the grid itself. Column 1 holds the name; the row is looked up by unit
            // number 2.
            const QPoint at = grid->visualRect(grid->model()->index(rowof(window, "2"), 1)).center();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
            QApplication::processEvents();
            // Opened from the map window, a double click edits and the
            // chooser stays open.
            EXPECT_TRUE(window.isVisible());
            EXPECT_EQ(grid->model()->index(rowof(window, "2"), 1).data().toString(), u("Югозапад"));
            press(window, "bCancel");
        },
        &chooser);
    run("Данни/Горс.стоп. участъци");
    EXPECT_TRUE(chooser);
    EXPECT_TRUE(dialog);
    EXPECT_FALSE(numberenabled);
    EXPECT_EQ(shownnumber, "2");
    EXPECT_EQ(column("tu", "TU"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(column("tu", "NAME"), (std::vector<std::string>{w("Север"), w("Югозапад")}));
}

// Enabled and able to open are separate things here: with the service installed both items are
// live even without a project code, yet triggering them must show nothing.
TEST_F(NomChooserInTheMapWindow, OnlyTheTwoBrowsersAreLiveAndOnlyWithAProjectCode)
{
    openproject("");
    for (const char *item : {"Данни/Землища", "Данни/Горс.стоп. участъци"}) {
        SCOPED_TRACE(item);
        QAction *action = form_->menuaction(u(item));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isEnabled());
        bool shown = false;
        QTimer *watch = onmodal<TfSearchEdit>([](TfSearchEdit &window) { window.reject(); }, &shown);
        // Without a project code there is no project to show; a chooser
        // would hold the trigger until the watch closed it.
        action->trigger();
        EXPECT_FALSE(shown);
        // The handler never fired, so its timer is still waiting; it refers to shown, which is
        // local to this pass, and must be gone before the pass ends.
        delete watch;
    }
    for (const tmenuitem &item : form_->menuitems())
        if (item.target == ttarget::searches) {
            ASSERT_NE(item.action, nullptr);
            EXPECT_FALSE(item.action->isEnabled()) << item.action->text().toStdString();
        }
    // UpdateMenuItems is not called after this, so the loss of the service has to show in the
    // actions without it.
    installnomservice(nullptr);
    for (const char *item : {"Данни/Землища", "Данни/Горс.стоп. участъци"})
        EXPECT_FALSE(form_->menuaction(u(item))->isEnabled()) << item;
}

// Three dialogs deep: the chooser opens the district editor, and the editor's SpeedButton12 opens
// the region chooser. The code typed first, 04279, decides where the region chooser opens; the
// code picked there, 65231, replaces it.
TEST_F(NomChooserInTheMapWindow, TheDistrictEditorTakesANationalDistrictFromTheRegionChooser)
{
    openproject();
    bool chooser = false, editor = false, national = false;
    std::string opened, region, municipality;
    onmodal<TfSearchEdit>(
        [&](TfSearchEdit &window) {
            onmodal<Tfzemledit>(
                [&](Tfzemledit &dialog) {
                    child<QLineEdit>(dialog, "Edit2")->setText("04279");
                    onmodal<TfZeml>(
                        [&](TfZeml &zeml) {
                            // Read before a key is pressed, so these values show where the dialog
                            // opened by itself.
                            opened = zeml.chosen();
                            auto *regions = child<QListWidget>(zeml, "ListBox1");
                            auto *municipalities = child<QListWidget>(zeml, "ListBox2");
                            region = towin(regions->currentItem()->text());
                            municipality = towin(municipalities->currentItem()->text());
                            // Return is pressed on the items already current in the first two
                            // lists, so the district sought must lie in the same municipality as
                            // 04279.
                            QTest::keyClick(regions, Qt::Key_Return);
                            QTest::keyClick(municipalities, Qt::Key_Return);
                            auto *districts = child<QListWidget>(zeml, "ListBox3");
                            const QList<QListWidgetItem *> found =
                                districts->findItems("65231", Qt::MatchStartsWith);
                            ASSERT_EQ(found.size(), 1);
                            // Walks with the arrow keys as a user would, choosing the direction
                            // anew at each step from the two row numbers; from row 1 to row 4 that
                            // is three presses of Down.
                            while (districts->currentItem() != found.front())
                                QTest::keyClick(districts,
                                                districts->row(found.front()) > districts->currentRow()
                                                    ? Qt::Key_Down
                                                    : Qt::Key_Up);
                            keepshot(zeml, "zeml-mapwindow");
                            QTest::keyClick(districts, Qt::Key_Return);
                        },
                        &national);
                    press(dialog, "SpeedButton12");
                    press(dialog, "Button1");
                },
                &editor);
            press(window, "bInsert");
            press(window, "bCancel");
        },
        &chooser);
    run("Данни/Землища");
    EXPECT_TRUE(chooser);
    EXPECT_TRUE(editor);
    EXPECT_TRUE(national);
    EXPECT_EQ(opened, "04279");
    EXPECT_EQ(region, w("София"));
    // The list item carries more text after the municipality code, so just its first four
    // characters are compared.
    EXPECT_EQ(municipality.substr(0, 4), "2246");
    // The new row repeats the 65231 of district 3 and is still accepted: districts are told apart
    // by ZEML, not by EKNM.
    EXPECT_EQ(column("ze", "EKNM"), (std::vector<std::string>{"65231", "68134", "65231"}));
    EXPECT_EQ(column("ze", "NAME").back(), w("Самоков"));
}

// An accepted project's districts are shown, not changed.
TEST_F(NomChooserInTheMapWindow, AnAcceptedProjectsDistrictsAreNotChanged)
{
    // openproject leaves the map in psWorking, so the status is changed afterwards and the menu
    // worked out again.
    tafile &map = *openproject().curmapfile();
    map.project.status = psAccepted;
    form_->UpdateMenuItems();
    tscriptedasker asker;
    taskerscope scope(&asker);
    bool chooser = false, editor = false;
    // No editor is expected. Should one open, the handler rejects it so that the test fails on the
    // flag instead of waiting in the dialog.
    QTimer *watch = onmodal<Tfzemledit>([](Tfzemledit &dialog) { dialog.reject(); }, &editor);
    onmodal<TfSearchEdit>(
        [&](TfSearchEdit &window) {
            press(window, "bInsert");
            press(window, "bCancel");
        },
        &chooser);
    run("Данни/Землища");
    delete watch;
    EXPECT_TRUE(chooser);
    EXPECT_FALSE(editor);
    // Stops the test if the count is wrong, since the next check reads the first message.
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, w("Записът не може да бъде променен: таблицата е само за четене."));
    EXPECT_EQ(column("ze", "ZEML"), (std::vector<std::string>{"3", "5"}));
}

} // namespace
