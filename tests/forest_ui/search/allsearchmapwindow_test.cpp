// The query builder in the real main window and map window: opened from the
// tool buttons and the menu over an imported project, conditions entered in
// its grid, the search, the current-file filter, the card of a result, marks
// on the map's contours once it is closed, and the query kept from one
// opening to the next when it is left with "Изход" only. The grid's editors
// and the saved-query file's buttons on a map window of their own.
#include "forest/ui/allsearch.h"
#include "forest/ui/choosers.h"
#include "forest/ui/podotdeli.h"
#include "foundation/codepage.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/elements/otdels.h"
#include "platform/db/dbf.h"
#include "project/tables/projdbfile.h"
#include "shell/ui/childtools.h"
#include "shell/ui/toolbars.h"
#include "tests/shell_ui/editwindow.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/support/onmodal.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

namespace
{

// Widget captions and list items are QString while the expected texts here are UTF-8 literals, so
// Cyrillic is decoded explicitly before the two are compared.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Messages and table values travel as std::string in code page 1251. An expected text written as a
// UTF-8 literal has to be recoded first, or any Cyrillic letter in it would make the comparison
// fail.
std::string w(const char *utf8)
{
    return cp1251::fromutf8(utf8);
}

// Pictures are taken only when KV_SHOTS names a directory, so an ordinary run writes none. The
// result of save is not checked: a picture that cannot be written does not fail the test.
void keepshot(QWidget &window, const char *name)
{
    if (const char *dir = std::getenv("KV_SHOTS"))
        window.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// Looks the widget up by object name and by type T, so a widget of the right name but another
// class is also reported as missing. EXPECT_NE records the failure without ending the test and the
// null is still returned.
template <class T> T *child(QWidget &parent, const char *name)
{
    T *found = parent.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The editor the grid shows now: earlier ones may wait for their deletion.
template <class T> T *openeditor(QTableView &grid, const char *name)
{
    // Visibility tells the live editor from those of the same name that were left behind. A null
    // result is a valid answer: it means the current cell opened no editor of that kind, which is
    // how the grid test shows that the first connector is not editable.
    for (T *editor : grid.findChildren<T *>(QString::fromLatin1(name)))
        if (editor->isVisible())
            return editor;
    return nullptr;
}

QTableView &conditiongrid(TfAllSearch &form)
{
    return *child<QTableView>(form, "StringGrid1");
}

// Moving the current cell is what closes the editor of the cell left, taking over its text, and
// opens the one of the cell entered. Pending events are run before returning so that openeditor
// sees the new state.
void entercell(TfAllSearch &form, int row, int column)
{
    QTableView &grid = conditiongrid(form);
    grid.setCurrentIndex(grid.model()->index(row, column));
    QApplication::processEvents();
}

// Chooses an item of the connector (column 0) or field list (column 1).
void choose(TfAllSearch &form, int row, int column, const QString &item)
{
    entercell(form, row, column);
    auto *list = openeditor<QComboBox>(conditiongrid(form), column == 0 ? "ComboBox1" : "ComboBox2");
    ASSERT_NE(list, nullptr) << row << " " << column;
    // findText gives -1 for a caption the list does not have. The ASSERT then leaves this helper
    // only; the calling test goes on with the cell unchanged.
    const int index = list->findText(item);
    ASSERT_GE(index, 0) << item.toStdString();
    list->setCurrentIndex(index);
    // setCurrentIndex changes only what the list displays. The grid takes a value over on
    // activated, which Qt emits for a choice made by the user and not for a programmed change, so
    // it is emitted by hand here.
    emit list->activated(index);
    QApplication::processEvents();
}

void type(TfAllSearch &form, int row, int column, const QString &text)
{
    entercell(form, row, column);
    auto *edit = openeditor<QLineEdit>(conditiongrid(form), "Edit1");
    ASSERT_NE(edit, nullptr) << row << " " << column;
    // Selecting everything makes insert replace the old bound instead of adding to it. The
    // condition is certain to hold the new text only after another cell has been entered.
    edit->selectAll();
    edit->insert(text);
}

// Sends mouse events to the widget instead of calling its slot, and runs what the click queued
// before the caller looks at the outcome. It serves check boxes as well, since they are
// QAbstractButton too.
void press(QWidget &form, const char *button)
{
    QTest::mouseClick(child<QAbstractButton>(form, button), Qt::LeftButton);
    QApplication::processEvents();
}

// The commands of a grid are the actions attached to the widget and are told apart by caption
// alone, so the text has to match exactly. A missing one is recorded as a failure and null is
// returned.
QAction *gridaction(QWidget &grid, const char *text)
{
    for (QAction *a : grid.actions())
        if (a->text() == u(text))
            return a;
    ADD_FAILURE() << text;
    return nullptr;
}

// What the grid shows, row by row: connector | field caption | lower | upper.
std::vector<std::string> shown(TfAllSearch &form)
{
    QAbstractItemModel &m = *conditiongrid(form).model();
    std::vector<std::string> rows;
    for (int r = 0; r < m.rowCount(); ++r) {
        std::string line;
        // The separator goes before each column but the first, so a blank row reads "|||" and a
        // condition with an upper bound only reads like "ИЛИ НЕ|вид собственост||Б;в".
        for (int c = 0; c < 4; ++c)
            line += (c ? "|" : "") + m.index(r, c).data().toString().toStdString();
        rows.push_back(line);
    }
    return rows;
}

// Puts the builder and the sub-compartment card within reach of the real main window through the
// two services it asks for them. The services are given the addresses of forms_ and cards_, so
// both are members and stay alive until TearDown has withdrawn them.
class AllSearchFromTheMap : public tmainroad
{
  protected:
    void SetUp() override
    {
        tmainroad::SetUp();
        // The query is shared state that outlives a form and even a test. It is emptied on both
        // sides of each test, otherwise conditions left by one would already stand in the grid of
        // the next.
        currentzaqvka().clear();
        forms_.set(tforestform::allsearch, showallsearch);
        installformservice(&forms_);
        installcardservice(&cards_);
    }
    void TearDown() override
    {
        // The services are withdrawn in the reverse order of installing, before the base class
        // takes the main window down and before the members they point to are destroyed.
        installcardservice(nullptr);
        installformservice(nullptr);
        currentzaqvka().clear();
        tmainroad::TearDown();
    }

    // Clicks the button's widget on the tool bar and not the action, so the button itself is
    // tested too. The builder opens modally: the call returns only when it has been closed, so the
    // onmodal handler has to be registered beforehand.
    void presstool(tbar bar)
    {
        QAction *action = form->toolbars()->item(bar, "Търсене");
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        QWidget *widget = form->toolbars()->bar(bar)->widgetForAction(action);
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    tforestforms forms_;
    tforestcards cards_;
};

// The query asks for compartment n without its first sub-compartment. One extra row exists in the
// table but not on the map, so the plain search and the search limited to the current file must
// differ by exactly one: with 5 expected names the label says 6 and then 5.
TEST_F(AllSearchFromTheMap, FindsMarksOpensTheCardAndKeepsTheQueryOnLeaving)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    tzemgenoptions options;
    options.compartments = 3;
    options.subcompartments = 6;
    options.hunting = false;
    options.seed = 7;
    const tzemgenfile generated = generatezem(options);
    TMDIChild *window = importfrommenu(writezem(generated, "Gora.zem"));
    ASSERT_NE(window, nullptr);
    settle(*window);
    tafile &map = *window->curmapfile();

    // Compartment n without its first sub-compartment; the table also holds
    // one of n that the map does not draw.
    const std::string n = generated.manifest.subcompartments.front().otdel;
    const std::string first = generated.manifest.subcompartments.front().pod;
    std::set<std::string> expected;
    for (const tzemgensub &s : generated.manifest.subcompartments)
        if (s.otdel == n && s.pod != first)
            expected.insert(s.pod);
    // Two results are the minimum because the second row of the result grid is selected further
    // down.
    ASSERT_GE(expected.size(), 2u);
    {
        std::string folder, name, extension;
        splitfilename(map.name, folder, name, extension);
        // The map's own copy of the table would write its row count back.
        map.gs().closetables();
        // The row is written through a table object of its own, and the block closes it before the
        // builder opens. Its number 99 is found by the search, as it lies in compartment n and is
        // not the excluded one, and is dropped by the current-file filter.
        db::Table po(findfile(folder + map.gs().code() + "po.dbf"));
        po.append();
        po.setstring("OTDEL", normotdel(n));
        po.setstring("POD", normpod("99"));
        po.post();
    }

    bool seen = false, carded = false;
    std::string cardpod, resultpod;
    QString caption, label, filtered;
    int page = -1;
    // The handler runs while the click on the tool button below is still waiting for the builder
    // to close. It copies what it sees into locals, to be checked afterwards, and seen proves that
    // the builder opened at all.
    kvtest::onmodal<TfAllSearch>(
        [&](TfAllSearch &f) {
            page = f.pages()->currentIndex();
            caption = f.windowTitle();
            // Equal lower and upper bounds pick a single value. The first row takes compartment n
            // to n, the second removes the sub-compartment from first to first with the connector
            // "И НЕ".
            choose(f, 0, 1, u("номер на отдел"));
            type(f, 0, 2, fromwin(n));
            type(f, 0, 3, fromwin(n));
            gridaction(conditiongrid(f), "Ново условие")->trigger();
            choose(f, 1, 0, u("И НЕ"));
            choose(f, 1, 1, u("номер на подотдел"));
            type(f, 1, 2, fromwin(first));
            type(f, 1, 3, fromwin(first));
            press(f, "Button1");
            // The label is read twice, once with the row the map does not draw and once after
            // CheckBox1 has limited the results to the current file.
            label = child<QLabel>(f, "Label1")->text();
            press(f, "CheckBox1");
            filtered = child<QLabel>(f, "Label1")->text();

            QTableView &results = *child<QTableView>(f, "DBGrid1");
            // The second row is chosen, not the first, so a card that ignored the selection and
            // opened on the first record would be noticed.
            results.setCurrentIndex(results.model()->index(1, 0));
            resultpod = trimblanks(towin(results.model()->index(1, 1).data().toString()));
            // The card is modal as well, opened from inside the builder by Button5, so its handler
            // is registered before that press. It has to close the card itself, or the press would
            // not return.
            kvtest::onmodal<TfPodotdeli>(
                [&](TfPodotdeli &card) {
                    cardpod = trimblanks(towin(child<QComboBox>(card, "cbpo")->currentText()));
                    card.reject();
                },
                &carded);
            press(f, "Button5");
            // The project has only been imported and not made working, as the next test does it,
            // so both buttons and both delete commands of the results are expected to be off.
            EXPECT_FALSE(child<QAbstractButton>(f, "Button6")->isEnabled());
            EXPECT_FALSE(child<QAbstractButton>(f, "Button7")->isEnabled());
            EXPECT_FALSE(gridaction(results, "Изтриване на текущия запис")->isEnabled());
            EXPECT_FALSE(gridaction(results, "Изтриване на всички резултати")->isEnabled());

            // Forgets the messages so far, so the single one counted after the builder closes is
            // the report of the marking.
            answers.clear();
            gridaction(results, "Маркирай резултатите в графиката")->trigger();
            keepshot(f, "allsearch_results");
            // Under a real display (xvfb-run) the whole screen: the builder over the map.
            if (const char *dir = std::getenv("KV_SHOTS"); dir && QGuiApplication::platformName() == "xcb") {
                window->redraw();
                settle(*window);
                QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(dir) +
                                                                     "/allsearch_screen.png");
            }
            // Button4 is the way out that keeps the query for the next opening. The second opening
            // below ends with close() to show the difference.
            press(f, "Button4");
        },
        &seen);
    presstool(tbar::contour);
    ASSERT_TRUE(seen);
    // The tool button of the contour bar opens the builder on page 0; the one of the compartment
    // bar, used for the third opening, on page 1.
    EXPECT_EQ(page, 0);
    EXPECT_TRUE(caption.startsWith(u("Търсене по произволни параметри в държавно горско стопанство: ")))
        << caption.toStdString();
    EXPECT_EQ(towin(label), w("Намерени са ") + std::to_string(expected.size() + 1) + w(" записа"));
    EXPECT_EQ(towin(filtered), w("Намерени са ") + std::to_string(expected.size()) + w(" записа"));
    EXPECT_TRUE(carded);
    EXPECT_EQ(cardpod, resultpod);
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].text,
              w("Бяха обработени ") + std::to_string(expected.size()) + w(" записа."));

    // Every part of each result is marked, nothing else.
    std::set<std::string> marked;
    int32_t parts = 0;
    for (int32_t i = 0; i < map.otdels().count(); ++i)
        for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next) {
            // Contour names are held in the map's MIK encoding and the manifest's in 1251, so the
            // name is converted before it is looked up in the expected set.
            const std::string pod = miktowin(trimblanks(c->name));
            const bool result = trimblanks(map.otdels().at(i)->name) == n && expected.count(pod) != 0;
            EXPECT_EQ(c->selected != 0, result) << n << "/" << pod;
            if (c->selected) {
                marked.insert(pod);
                ++parts;
            }
        }
    // The loop checks the contours that exist; an expected sub-compartment with no contour at all
    // would slip through it. Comparing the sets makes each expected name turn up at least once.
    EXPECT_EQ(marked, expected);
    if (const char *dir = std::getenv("KV_SHOTS")) {
        settle(*window);
        form->grab().save(QString::fromLocal8Bit(dir) + "/allsearch_marked.png");
    }

    // The menu opens it again with the query left with "Изход"; a change
    // closed away with the window's close button is not kept.
    std::vector<std::string> left, again, third;
    seen = false;
    kvtest::onmodal<TfAllSearch>(
        [&](TfAllSearch &f) {
            left = shown(f);
            type(f, 0, 2, "1");
            choose(f, 1, 0, u("ИЛИ"));
            // Entering another cell makes the grid take over the last choice, so there is a real
            // change for close() to discard.
            entercell(f, 0, 0);
            f.close();
        },
        &seen);
    run("&Редакция/търсене на подотдел и отдел");
    ASSERT_TRUE(seen);
    seen = false;
    kvtest::onmodal<TfAllSearch>(
        [&](TfAllSearch &f) {
            page = f.pages()->currentIndex();
            third = shown(f);
            press(f, "Button4");
        },
        &seen);
    presstool(tbar::otdel);
    ASSERT_TRUE(seen);
    EXPECT_EQ(page, 1);
    // The connector of the first row is blank, hence the leading separator. Both later openings
    // have to show this grid: the second gets it from the exit by Button4, the third because the
    // changes made in between were closed away.
    const std::vector<std::string> expectedgrid = {
        "|" + std::string("номер на отдел") + "|" + n + "|" + n,
        std::string("И НЕ|номер на подотдел|") + cp1251::toutf8(first) + "|" + cp1251::toutf8(first),
    };
    EXPECT_EQ(left, expectedgrid);
    EXPECT_EQ(third, expectedgrid);
}

// The compartment page over a working project in the real map window: one
// compartment deleted with its rows and from the map, then all the others
// from the tables while the map keeps them.
TEST_F(AllSearchFromTheMap, DeletesCompartmentsFromTheTablesAndTheMapAsAnswered)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    tzemgenoptions options;
    options.compartments = 3;
    options.subcompartments = 2;
    options.hunting = false;
    TMDIChild *window = importfrommenu(writezem(generatezem(options), "Gora.zem"));
    ASSERT_NE(window, nullptr);
    // Deleting needs a project in work. The asserts inside makeworking would end only that helper,
    // so the wrapper passes a fatal failure on to this test. The map is then taken from the window
    // that reopen returns, not from the earlier one.
    ASSERT_NO_FATAL_FAILURE(makeworking(*window->curmapfile()));
    window = reopen(window);
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    std::string folder, name, extension;
    splitfilename(map.name, folder, name, extension);
    // Opens the table anew and read-only at each call, so it reports what the file holds at that
    // moment. The multiset keeps repeated compartment numbers, one for each row.
    const auto rows = [&](const char *suffix) {
        std::multiset<std::string> otdels;
        db::Table t(findfile(folder + map.gs().code() + suffix + ".dbf"), db::Table::Mode::readonly);
        for (t.first(); !t.eof(); t.next())
            otdels.insert(trimblanks(t.asstring("OTDEL")));
        return otdels;
    };
    // Reads the first column of the compartment page's grid, trimmed so that the numbers can be
    // compared with each other and passed to findotdeltrim.
    const auto listed = [](TfAllSearch &f) {
        QAbstractItemModel *m = child<QTableView>(f, "DBGrid2")->model();
        std::vector<std::string> out;
        for (int r = 0; r < m->rowCount(); ++r)
            out.push_back(trimblanks(towin(m->index(r, 0).data().toString())));
        return out;
    };
    std::vector<std::string> before, afterone, afterall;
    std::string gone;
    bool seen = false;
    answers.clear();
    kvtest::onmodal<TfAllSearch>(
        [&](TfAllSearch &f) {
            press(f, "Button12");
            before = listed(f);
            ASSERT_EQ(before.size(), 3u);
            gone = before[1];
            child<QTableView>(f, "DBGrid2")->selectRow(1);
            // The questions come up during the press, so the answers are queued before it: yes to
            // deleting the compartment, then yes to removing it from the map too. For the deletion
            // of all, the second answer is no and the map keeps its compartments.
            answers.answer(mrYes);
            answers.answer(mrYes);
            press(f, "bDelete");
            afterone = listed(f);
            answers.answer(mrYes);
            answers.answer(mrNo);
            press(f, "bDeleteAll");
            afterall = listed(f);
            press(f, "Button4");
        },
        &seen);
    presstool(tbar::otdel);
    ASSERT_TRUE(seen);
    std::vector<std::string> left = before;
    // Only the second of the three listed compartments was deleted alone, so the expected
    // remainder is the first and the third in their old order.
    left.erase(left.begin() + 1);
    EXPECT_EQ(afterone, left);
    EXPECT_TRUE(afterall.empty());
    ASSERT_GE(answers.asked().size(), 5u);
    EXPECT_EQ(answers.asked()[0].text,
              w("Наистина ли желаете да изтриете информацията за отдел ") + gone + " ?");
    // Entries 0 and 1 belong to the single deletion, 2 and 3 to the deletion of all. Entry 4 is
    // the closing message, which counts the two compartments that were still left.
    EXPECT_EQ(answers.asked()[4].text, w("Бяха изтрити 2 записа."));
    // Every table lost its rows; the map lost only the compartment deleted with it.
    for (const char *suffix : {"o", "po", "dv"})
        EXPECT_TRUE(rows(suffix).empty()) << suffix;
    totdel *entry = nullptr;
    EXPECT_FALSE(map.findotdeltrim(gone, entry)) << gone;
    for (const std::string &kept : left)
        EXPECT_TRUE(map.findotdeltrim(kept, entry)) << kept;
}

// A map window with a map of no project: what the grid and the file buttons do.
class AllSearchGrid : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        teditwindow::SetUp();
        currentzaqvka().clear();
    }
    void TearDown() override
    {
        // The hook set by the test refers to its local variables and to the fixture, so it must
        // not stay installed once the test is over.
        setsavefiledialoghook(nullptr);
        currentzaqvka().clear();
        teditwindow::TearDown();
    }
};

TEST_F(AllSearchGrid, ListsChangeACellOnlyByAChoiceAndTheFileKeepsTheGrid)
{
    TMDIChild &window = openmap();
    // The form is shown without a modal loop, so the test can step through it in line and compare
    // the conditions held by search() with what the grid displays.
    TfAllSearch f(window, *window.curmapfile());
    f.show();
    QApplication::processEvents();
    tallsearch &search = f.search();

    // The first row's connector is not edited.
    entercell(f, 0, 0);
    EXPECT_EQ(openeditor<QComboBox>(conditiongrid(f), "ComboBox1"), nullptr);

    choose(f, 0, 1, u("площ в ха"));
    // A chosen caption is kept as a row number of the field table. The condition and the cell's
    // UserRole both carry that number, while the cell displays the caption.
    EXPECT_EQ(search.conditions()[0].field, defsqlrow("XA"));
    EXPECT_EQ(conditiongrid(f).model()->index(0, 1).data(Qt::UserRole).toInt(), defsqlrow("XA"));
    // A list moved through but not chosen from leaves the cell.
    entercell(f, 0, 2);
    entercell(f, 0, 1);
    auto *list = openeditor<QComboBox>(conditiongrid(f), "ComboBox2");
    ASSERT_NE(list, nullptr);
    // Rows of the field table count from 1 and items of the list from 0, so a field in row 5 is
    // item 4.
    EXPECT_EQ(list->currentIndex(), defsqlrow("XA") - 1);
    EXPECT_EQ(list->maxVisibleItems(), 20);
    list->setCurrentIndex(0);
    entercell(f, 0, 2);
    EXPECT_EQ(search.conditions()[0].field, defsqlrow("XA"));
    type(f, 0, 2, "2,5");
    // Leaving the cell hands the typed text to the condition. The bound stays text with its
    // decimal comma; it is not turned into a number here.
    entercell(f, 0, 3);
    EXPECT_EQ(search.conditions()[0].lower, "2,5");

    gridaction(conditiongrid(f), "Ново условие")->trigger();
    gridaction(conditiongrid(f), "Ново условие")->trigger();
    choose(f, 1, 0, u("ИЛИ НЕ"));
    choose(f, 1, 1, u("вид собственост"));
    type(f, 1, 3, u("Б;в"));
    choose(f, 2, 1, u("номер на отдел"));
    // The delete command works on the row of the current cell, so the third row is entered first.
    // It was filled only to show that the other two survive its removal.
    entercell(f, 2, 0);
    gridaction(conditiongrid(f), "Изтрии условие")->trigger();
    const std::vector<std::string> kept = {"|площ в ха|2,5|", "ИЛИ НЕ|вид собственост||Б;в"};
    EXPECT_EQ(shown(f), kept);

    // "Запис на заявка" and "Четене на заявка" through their dialogs.
    const std::string path = enginepath(dir_ / "q.zlk");
    std::string proposed;
    // Takes the place of the save dialog: it notes the name the form proposes and answers with one
    // that has no extension. The file is then read back as q.zlk, so the form has to add the
    // extension itself.
    setsavefiledialoghook([&](QWidget &, tsavefiledialog &dialog) {
        proposed = dialog.name;
        dialog.name = enginepath(dir_ / "q");
        return true;
    });
    press(f, "Button2");
    EXPECT_EQ(proposed, "zaqvka.zlk");
    std::ifstream in(path, std::ios::binary);
    // Each condition is one line of connector, field, lower and upper bound separated by
    // semicolons, ended by CR LF and encoded in 1251. Fields are written by column name, XA and
    // VS, not by caption. A semicolon inside the last bound is written as it is, and reading the
    // file back below must restore it.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), w(";XA;2,5;\r\nИЛИ НЕ;VS;;Б;в\r\n"));

    gridaction(conditiongrid(f), "Изтрии условие")->trigger();
    entercell(f, 0, 0);
    gridaction(conditiongrid(f), "Изтрии условие")->trigger();
    // Deleting the last remaining condition does not empty the grid: one blank row stays, matched
    // by one default condition in the search.
    EXPECT_EQ(shown(f), std::vector<std::string>{"|||"});
    EXPECT_EQ(search.conditions(), std::vector<tcondition>(1));

    chosen_ = {path};
    press(f, "Button3");
    EXPECT_EQ(shown(f), kept);

    // A bound that is no number for its field: said, and the window goes on.
    tscriptedasker answers;
    taskerscope scope(&answers);
    press(f, "Button1");
    // VS takes whole numbers and its upper bound is "Б;в". The search ends with this one message,
    // no result rows and the count label still hidden.
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].text, w("\"Б;в\" не е валидно цяло число за поле VS"));
    EXPECT_EQ(child<QTableView>(f, "DBGrid1")->model()->rowCount(), 0);
    EXPECT_TRUE(child<QLabel>(f, "Label1")->isHidden());
    EXPECT_TRUE(f.isVisible());
    f.close();
}

} // namespace
