// Deleting and vertex edits through the real main window and map window: the
// menu item, then mouse events on the map surface, the document and its undo
// history, the status-bar prompt and the question on closing.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/pump.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/listhelpers.h"
#include "foundation/ui/messagepump.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "project/enginestart.h"
#include "project/findings/errmarkerfile.h"
#include "project/tables/gsstore.h"
#include "project/tables/projects.h"
#include "shell/lastfiles.h"
#include "shell/mapcommands.h"
#include "shell/settings.h"
#include "shell/ui/childwin.h"
#include "shell/ui/deltypes.h"
#include "shell/ui/elemdialogs.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/pickers.h"
#include "shell/ui/seltype.h"
#include "shell/ui/toolbars.h"
#include "tests/shell_ui/editwindow.h"
#include "tests/support/tempdir.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Drives deletion, selection, retyping and vertex edits by triggering the program's own menu and
// toolbar actions and sending mouse events to the map surface, then checks the elements left in
// the document, its saved flag and its undo count. Where a command waits for points in a nested
// loop or shows a modal dialog, the answers are queued with single-shot timers before the command
// is triggered, because the trigger returns only once they have been given. Questions are answered
// by a scripted asker that is in force while its scope lives. Tests that loop over cases mark the
// map saved and close its window at the end of each pass, so every case starts from a freshly
// opened map.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The x extents of the lines of type 1, in order.
std::vector<std::pair<float, float>> linespans(tafile &map)
{
    // Only the x extents are kept, so lines at different heights can give equal entries: the map
    // openmap() builds yields {0, 1000} three times. Sorting by left end, then right end, frees
    // the comparisons from the order in which the list happens to link the lines.
    std::vector<std::pair<float, float>> out;
    for (tline *l = map.lines(1).head; l; l = l->next)
        out.emplace_back(l->bounds.Left, l->bounds.Right);
    std::sort(out.begin(), out.end());
    return out;
}

// Adds a fixed three-line map to the shared edit window fixture, with helpers that reach it
// through the menu. Tests take the document from the window's curmapfile(), since the map built in
// openmap() is a separate object that is gone when that function returns.
class Deleting : public kvtest::teditwindow
{
  protected:
    // Lines along y = 0 and y = 1000 and one of three vertices along y = 500,
    // saved and opened from the menu.
    TMDIChild &openmap()
    {
        // Only the source of the file to be opened. The project status further down is therefore
        // set on the window's own document and not on this one.
        tafile map;
        map.insertline(newtwopointline(&map.points(), 1, 0, 0, 1000, 0), 1);
        map.insertline(newtwopointline(&map.points(), 1, 0, 1000, 1000, 1000), 1);
        // Built by hand because newtwopointline() gives just two vertices. A line addresses its
        // vertices as a run of indices from firstpoint to lastpoint, so the three points must be
        // added one after another with nothing between them; the middle vertex is then firstpoint
        // + 1, which the point dialog test relies on. The bounds can be worked out only once both
        // ends are set, and middle() finds the line by them.
        auto *middle = new tline(&map.points(), 1);
        middle->firstpoint = map.points().add(0, 500);
        map.points().add(500, 500);
        middle->lastpoint = map.points().add(1000, 500);
        middle->calcbounds();
        map.insertline(middle, 1);
        map.calcextents();
        TMDIChild &window = openmapfile(map, "delete.a");
        // Edits are permitted on a project under work.
        window.curmapfile()->project.status = psWorking;
        // The menu has to be worked out again after the status changes, because run() insists that
        // the action it triggers is enabled.
        form_->UpdateMenuItems();
        QApplication::processEvents();
        return window;
    }

    // Triggers the action synchronously, so a command that waits for points or opens a dialog
    // keeps this call from returning until something answers it; callers queue their timers first.
    // A failed assertion here leaves only this helper, and the calling test goes on.
    void run(const char *path)
    {
        QAction *action = form_->menuaction(u(path));
        ASSERT_NE(action, nullptr) << path;
        ASSERT_TRUE(action->isEnabled()) << path;
        action->trigger();
        QApplication::processEvents();
    }
    // The panel's text converted to the Windows code page, so it compares with the _w literals and
    // with cp1251::fromutf8().
    std::string prompt() const { return towin(form_->statuspanel(2).text()); }
    // Finds the line by its height alone. It is still found after the middle vertex is deleted,
    // since both ends lie at y = 500, but not after a vertex has been moved off that height; then
    // the result is null.
    tline *middle(tafile &map) const
    {
        for (tline *l = map.lines(1).head; l; l = l->next)
            if (l->bounds.Bottom == 500 && l->bounds.Top == 500)
                return l;
        return nullptr;
    }
};

// The middle vertex deleted from the menu's command: undone and redone from
// the menu, and the changed map is asked about when its window closes.
TEST_F(Deleting, AVertexDeletedFromTheMenuIsUndoneAndAskedAboutOnClosing)
{
    TMDIChild &window = openmap();
    tafile &map = *window.curmapfile();
    // The starting point for the later check: saved can show the edit only if it was 1 before it.
    ASSERT_EQ(map.saved, 1);
    run("Обекти/Точка/Изтриване");
    EXPECT_EQ(prompt(), "Изтриване на точка"_w);
    // The click lands 10 units to the left of the vertex at (500, 500), so the command has to find
    // the nearby vertex and not just an exact hit.
    click(window, at(window, 490, 500));
    tline *line = middle(map);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->pointcount(), 2);
    EXPECT_EQ(map.saved, 0);
    // The command is chosen again but given no click, and undo and redo must still work. The
    // vertex count goes from 2 to 3 and back to 2 on the same line object, so the history changes
    // the line in place and the pointer taken above stays good.
    run("Обекти/Точка/Изтриване");
    form_->action("doUnDo")->trigger();
    EXPECT_EQ(line->pointcount(), 3);
    form_->action("doReDo")->trigger();
    EXPECT_EQ(line->pointcount(), 2);

    // One scripted answer, no, for the question on closing. The scope must be in force before the
    // close is triggered, and the count is asserted before the first question is read.
    tscriptedasker asker({mrNo});
    taskerscope scope(&asker);
    run("&Файл/&Затваряне прозорец");
    QApplication::processEvents();
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_NE(asker.asked()[0].text.find(" е променен"_w), std::string::npos) << asker.asked()[0].text;
}

// While a test's dialog is up, the screen of the virtual X server is saved
// into the folder KV_SHOTS names, when it names one.
void screenshot(const char *name)
{
    const char *folder = std::getenv("KV_SHOTS");
    if (!folder || !*folder)
        return;
    // Waiting events run first so that the dialog has been painted before the screen is captured.
    // The capture program runs to its end before the test continues, and its result is not looked
    // at, so a machine without it does not fail the test.
    QApplication::processEvents();
    QProcess::execute("import", {"-window", "root", QString::fromUtf8(folder) + "/" + name + ".png"});
}

// The scripted answer to the deletion question and how many of the three lines must remain: 0
// after a yes, 3 after a no.
struct tselectedcase {
    int answer;
    size_t left; // lines
};

// A sign being moved (command 21) and undone away from the menu before it is
// placed: the move ends with the sign back where it started, and the next
// click neither places nor draws it.
TEST_F(Deleting, ASignUndoneAwayWhileItIsMovedEndsTheMove)
{
    TMDIChild &window = openmap();
    tafile &map = *window.curmapfile();
    auto *sign = new tsign(visiblesign());
    sign->MoveTo(300, 700);
    sign->CalcBounds();
    ASSERT_TRUE(map.insertsign(sign, sign->number()));
    // insertsign() leaves no trace in the history, so the insertion is recorded here by hand. This
    // entry is what undo takes back later, and it holds the sign once the sign is out of the map,
    // which is why its coordinates can still be read then.
    map.undo().add(new taddsigncmd(map, sign));
    window.redraw();
    QApplication::processEvents();
    window.SelectMapCommand(21);
    ASSERT_EQ(window.currentcommand(), 21);
    click(window, at(window, 300, 700));
    // The rubber band shows that the first click picked the sign up. Without this check a missed
    // click would let the rest of the test pass with no move in progress.
    ASSERT_TRUE(window.commands()->rubberbandon());
    // Carries the pointer well away from the start, so that the undo comes in the middle of a real
    // move and not before it has begun.
    QTest::mouseMove(window.surface(), at(window, 450, 650));
    QApplication::processEvents();
    form_->action("doUnDo")->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(window.commands()->rubberbandon());
    EXPECT_FLOAT_EQ(sign->x(), 300);
    EXPECT_FLOAT_EQ(sign->y(), 700);
    // Had the move gone on, this click would place it: a new history entry
    // that frees the undone sign, then the sign drawn.
    click(window, at(window, 600, 700));
    // The one entry is the undone insertion, which still counts because it can be redone.
    EXPECT_EQ(map.undo().count(), 1);
    window.redraw();
    QApplication::processEvents();
}

// A long walk (a paint, a trace, a deletion) lets waiting events run through
// the program's pump while it holds pointers into the map: a click that
// would delete a vertex, Ctrl+Z and closing the window are refused
// meanwhile; the same click after the walk deletes the vertex.
TEST_F(Deleting, InputWhileALongWalkLetsEventsRunChangesNothing)
{
    // Installed before the loop below calls pumpmessages(), so the queued input runs through the
    // same pump that a long walk uses.
    installmessagepump();
    TMDIChild &window = openmap();
    tafile &map = *window.curmapfile();
    tline *line = middle(map);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->pointcount(), 3);
    run("Обекти/Точка/Изтриване");
    ASSERT_EQ(window.currentcommand(), 35);
    // Worked out once and used for both clicks. The second click succeeding at this very pixel
    // shows that the first one was refused because of the pump and not because it missed.
    const QPoint vertex = at(window, 500, 500);

    // What the walk's pump lets run: timers, here with the user's input.
    bool sent = false, closed = true;
    // The timer is let through by the pump, and the input it sends reaches the window while
    // pumpmessages() is still on the stack. sent is set last, so the loop cannot end before the
    // click, Ctrl+Z and the close have all been tried.
    QTimer::singleShot(0, [&] {
        QTest::mouseMove(window.surface(), vertex);
        QTest::mouseClick(window.surface(), Qt::LeftButton, Qt::NoModifier, vertex);
        QTest::keyClick(window.surface(), Qt::Key_Z, Qt::ControlModifier);
        closed = window.close();
        sent = true;
    });
    QElapsedTimer clock;
    clock.start();
    // The time limit of 5 seconds turns a timer that never fires into a failed assertion instead
    // of an endless loop.
    while (!sent && clock.elapsed() < 5000)
        pumpmessages();
    ASSERT_TRUE(sent);
    EXPECT_EQ(line->pointcount(), 3) << "the click during the walk deleted the vertex";
    EXPECT_FALSE(closed) << "the window closed under the walk";
    EXPECT_EQ(map.undo().count(), 0);

    // The control half of the test: with no pump running, the command is still current and the
    // same input deletes the vertex, going from 3 to 2 with one history entry.
    click(window, vertex);
    EXPECT_EQ(line->pointcount(), 2) << "the same click after the walk";
    EXPECT_EQ(map.undo().count(), 1);
}

// Selects everything and asks for its deletion, answered once with yes and once with no. A yes
// takes out the three lines as a single history entry, so one undo brings back 3 and one redo
// leaves 0. A no must leave the lines, the saved flag and the history as they were.
TEST_F(Deleting, TheSelectionDeletedFromTheMenuAfterAQuestionIsOneUndoStep)
{
    for (const tselectedcase k : {tselectedcase{mrYes, 0}, tselectedcase{mrNo, 3}}) {
        SCOPED_TRACE(k.answer);
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        run("&Редакция/Избери всички");
        tscriptedasker asker({k.answer});
        {
            // The scope covers just the deletion, while the asker is declared outside it so that
            // the recorded questions can be read afterwards.
            taskerscope scope(&asker);
            run("&Редакция/Изтрий избраните");
        }
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_EQ(asker.asked()[0].text, "Сигурни ли сте, че желаете да изтриете избраните елементи?"_w);
        EXPECT_EQ(linespans(map).size(), k.left);
        if (k.left == 0) {
            EXPECT_EQ(map.saved, 0);
            EXPECT_EQ(map.undo().count(), 1);
            form_->action("doUnDo")->trigger();
            EXPECT_EQ(linespans(map).size(), 3u);
            form_->action("doReDo")->trigger();
            EXPECT_EQ(linespans(map).size(), 0u);
        } else {
            EXPECT_EQ(map.saved, 1);
            EXPECT_EQ(map.undo().count(), 0);
        }
        // Marked saved so that closing does not bring up the question about changes.
        // processEvents() may leave a deferred deletion waiting, so those events are sent
        // explicitly, and the closed window is gone before the next pass opens a file of the same
        // name.
        map.saved = 1;
        run("&Файл/&Затваряне прозорец");
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The menu path, the first prompt the command shows, and the x extents that must remain. The
// extents have to be written in sorted order, as linespans() returns them.
struct twindowcase {
    const char *item;
    const char *prompt;
    std::vector<std::pair<float, float>> left;
};

// The window from (250, 250) to (1100, 750) cuts the middle line at x = 250.
TEST_F(Deleting, InsideOrOutsideAWindowCutsAtItsBorderAndLeavesNoUndoItemBehind)
{
    // Only the middle line, at y = 500, lies within the window's heights of 250 to 750. Deleting
    // inside removes its part from 250 to 1000 and keeps {0, 250}, with the lines at y = 0 and y =
    // 1000 whole. Deleting outside drops those two and keeps {250, 1000}. The right border at 1100
    // is past the line's end, so there is one cut and not two.
    const std::vector<twindowcase> cases{
        {"&Редакция/Изтриване в прозорец",
         "Въведете прозорец за изтриване вътре в него",
         {{0, 250}, {0, 1000}, {0, 1000}}},
        {"&Редакция/Изтриване извън прозорец", "Въведете прозорец за изтриване извън него", {{250, 1000}}},
    };
    for (const twindowcase &k : cases) {
        SCOPED_TRACE(k.item);
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        // An earlier edit whose undo item holds an element the deletion disposes of.
        map.undo().add(new tmovecmd(map, map.lines(1).head, 0, 0));
        std::vector<std::string> prompts;
        // The first timer fires inside the command's wait for a corner. The second is queued only
        // after the first click, so it answers the wait for the opposite corner. Both capture
        // locals by reference, which holds because run() does not return until the two corners
        // have been given.
        QTimer::singleShot(0, form_.get(), [&] {
            prompts.push_back(prompt());
            click(window, at(window, 250, 250));
            QTimer::singleShot(0, form_.get(), [&] {
                prompts.push_back(prompt());
                click(window, at(window, 1100, 750));
            });
        });
        run(k.item);
        EXPECT_FALSE(window.waitingforpoint());
        // Two prompts mean that both handlers ran; the test must stop here otherwise, as the next
        // line reads the first one.
        ASSERT_EQ(prompts.size(), 2u);
        EXPECT_EQ(prompts[0], cp1251::fromutf8(k.prompt));
        EXPECT_EQ(linespans(map), k.left);
        // Nothing is left to undo: neither this deletion nor the earlier move, whose item points
        // to a line that may no longer exist. The saved flag alone records that the map has
        // changed.
        EXPECT_EQ(map.undo().count(), 0);
        EXPECT_EQ(map.saved, 0);
        map.saved = 1;
        run("&Файл/&Затваряне прозорец");
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// One answer to the method dialog and the selection it must lead to. The heights are written in
// ascending order because the test sorts what it finds before comparing.
struct tselectcase {
    int32_t method; // -1: cancelled
    bool adding;
    std::vector<float> selected; // the heights of the selected lines
};

// The window from (-100, -100) to (600, 600) holds a short line at y = 100,
// meets those along y = 0 and y = 500 and misses the one along y = 1000.
TEST_F(Deleting, SelectingByWindowWithEachMethodKeepsTheEarlierSelectionWhenAdding)
{
    // Method 0 takes the lines wholly inside (100), 1 those wholly outside (1000), 2 those inside
    // or crossing the border (0, 100, 500) and 3 just those crossing it (0, 500). The line at y =
    // 0 is selected beforehand, so method 1 with adding gives {0, 1000}, while without adding it
    // gives {1000}. Cancelling leaves {0}.
    const std::vector<tselectcase> cases{
        {0, false, {100}},    {1, false, {1000}},   {2, false, {0, 100, 500}},
        {3, false, {0, 500}}, {1, true, {0, 1000}}, {-1, false, {0}},
    };
    bool shot = false;
    for (const tselectcase &k : cases) {
        SCOPED_TRACE(std::to_string(k.method) + (k.adding ? " adding" : ""));
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        map.insertline(newtwopointline(&map.points(), 1, 100, 100, 200, 100), 1);
        map.markchanged();
        // The earlier selection: exactly the line at y = 0. It has to be dropped by a method that
        // does not take it, unless adding is ticked.
        for (tline *l = map.lines(1).head; l; l = l->next)
            l->selected = l->bounds.Bottom == 0;
        std::vector<std::string> prompts;
        bool asked = false;
        // Three timers, each queued by the one before: the first corner, the second corner, then
        // the dialog that the second corner brings up. The last fires inside the dialog's modal
        // loop, where the dialog is the active modal widget. An assertion failing in there leaves
        // only the handler, which is why asked is checked again after the command.
        QTimer::singleShot(0, form_.get(), [&] {
            prompts.push_back(prompt());
            click(window, at(window, -100, -100));
            QTimer::singleShot(0, form_.get(), [&] {
                click(window, at(window, 600, 600));
                QTimer::singleShot(0, form_.get(), [&] {
                    auto *dialog = dynamic_cast<Tfseltype *>(QApplication::activeModalWidget());
                    ASSERT_NE(dialog, nullptr);
                    asked = true;
                    EXPECT_EQ(dialog->windowTitle(), u("Изберете метод"));
                    // The dialog opens on method 0 with adding ticked, so each case sets the box
                    // explicitly and does not depend on what the dialog starts with.
                    EXPECT_EQ(dialog->method(), 0);
                    EXPECT_TRUE(dialog->adding());
                    if (!shot) {
                        screenshot("seltype");
                        shot = true;
                    }
                    if (k.method >= 0)
                        dialog->findChild<QRadioButton *>(QString("method%1").arg(k.method))->click();
                    // The box is changed in the cancelled case too, and there it must have no
                    // effect.
                    dialog->findChild<QCheckBox *>("CheckBox1")->setChecked(k.adding);
                    dialog->findChild<QPushButton *>(k.method >= 0 ? "Button1" : "Button2")->click();
                });
            });
        });
        run("&Редакция/Избор в правоъгълник");
        EXPECT_TRUE(asked);
        EXPECT_FALSE(window.waitingforpoint());
        ASSERT_FALSE(prompts.empty());
        EXPECT_EQ(prompts[0], "Въведете прозорец за избор"_w);
        std::vector<float> selected;
        for (tline *l = map.lines(1).head; l; l = l->next)
            if (l->selected)
                selected.push_back(l->bounds.Bottom);
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, k.selected);
        map.saved = 1;
        run("&Файл/&Затваряне прозорец");
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// One run of a type dialog. The chosen values are rows and not types: with {1, 3} listed, row 1 is
// type 3. The question holds only the beginning of the expected text, since a change goes on to
// tell the new type.
struct ttypescase {
    const char *what;
    tbar bar;
    const char *button;
    std::vector<int32_t> listed; // the types the list shows
    std::vector<int> chosen;     // rows selected
    int target;                  // the picker's type for a change; -1: delete
    const char *question;
    std::vector<int32_t> after; // the types left in the map
    bool popup = false;         // through the list's pop-up menu instead of the button
};

// Lines of types 1 and 3, texts of styles 1, 2 and 3, signs of numbers 4 and 9.
TEST_F(Deleting, TypeDialogsDeleteOrRetypeEveryElementOfTheChosenTypesAsOneUndoStep)
{
    // The types left follow from row and target. Row 1 of {1, 3} changed to 5 gives {1, 5}; row 0
    // of the signs {4, 9} changed to 7 gives {7, 9}, and row 1 gives {4, 7}. They are written in
    // ascending order, the order in which types() finds them.
    const std::vector<ttypescase> cases{
        {"two line types deleted",
         tbar::line,
         "изтриване / смяна на тип линия",
         {1, 3},
         {0, 1},
         -1,
         "Да изтрия ли избраните 2 типа ?",
         {}},
        {"a line type changed",
         tbar::line,
         "изтриване / смяна на тип линия",
         {1, 3},
         {1},
         5,
         "Да сменя ли избрания тип в ",
         {1, 5}},
        {"three text styles deleted",
         tbar::text,
         "Тип на текста",
         {1, 2, 3},
         {0, 1, 2},
         -1,
         "Да изтрия ли избраните 3 типа ?",
         {}},
        {"a sign number deleted", tbar::sign, "тип", {4, 9}, {1}, -1, "Да изтрия ли избрания тип ?", {4}},
        {"a sign number changed", tbar::sign, "тип", {4, 9}, {0}, 7, "Да сменя ли избрания тип в ", {7, 9}},
        {"a line type deleted from the pop-up",
         tbar::line,
         "изтриване / смяна на тип линия",
         {1, 3},
         {1},
         -1,
         "Да изтрия ли избрания тип ?",
         {1},
         true},
        {"a sign number changed from the pop-up",
         tbar::sign,
         "тип",
         {4, 9},
         {1},
         7,
         "Да сменя ли избрания тип в ",
         {4, 7},
         true},
    };
    bool shot[3] = {};
    for (const ttypescase &k : cases) {
        SCOPED_TRACE(k.what);
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        map.insertline(newtwopointline(&map.points(), 3, 100, 100, 200, 100), 3);
        for (uint8_t style : {1, 2, 3}) {
            ttext *text = nullptr;
            newtextat(text, "TEXT", style, 7, 100.0f * style, 200, 0, 0);
            map.inserttext(text, style);
        }
        for (uint16_t number : {4, 9}) {
            tsign *sign = nullptr;
            newsignat(sign, number, 100.0f * number, 300, 0);
            ASSERT_TRUE(map.insertsign(sign, number));
        }
        map.markchanged();
        // The pickers' lists are filled before any dialog opens, because a type dialog takes the
        // targets it offers from them.
        tpickers &pickers = form_->toolbars()->pickers();
        pickers.LineToolMakebuttons();
        pickers.TextToolMakebuttons();
        pickers.ZnakToolMakebuttons();
        // Collects the numbers in use for the case's kind of element. The loop runs over the range
        // of sign numbers for all three kinds, so the line and text branches test their own limit
        // before the cast to uint8_t; without that test, 257 would wrap round and be looked up as
        // type 1.
        auto types = [&] {
            std::vector<int32_t> out;
            for (int32_t t = 0; t < tafile::signnumbers; ++t)
                if (k.bar == tbar::line   ? t < tafile::linetypes && map.lines(uint8_t(t)).head
                    : k.bar == tbar::text ? t < tafile::texttypecount && !map.texts(uint8_t(t)).empty()
                                          : map.signs(t).head() != nullptr)
                    out.push_back(t);
            return out;
        };
        const std::vector<int32_t> before = types();
        tscriptedasker asker({mrYes});
        taskerscope scope(&asker);
        bool shown = false;
        // Queued before the button is triggered, so it fires inside the dialog's modal loop.
        QTimer::singleShot(0, form_.get(), [&] {
            auto *dialog = dynamic_cast<tdeltypesdialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = true;
            EXPECT_EQ(dialog->types(), k.listed);
            auto *list = dialog->findChild<QListWidget *>("ListBox1");
            auto *picker = dialog->findChild<QComboBox *>("ComboBox1");
            auto *change = dialog->findChild<QPushButton *>("Button2");
            picker->setCurrentIndex(0);
            for (int row : k.chosen)
                list->item(row)->setSelected(true);
            // The first target cannot be chosen for a change but in the text dialog.
            EXPECT_EQ(change->isEnabled(), k.bar == tbar::text);
            // The item is looked up by the type stored with it, so the test does not assume that a
            // type's row equals its number.
            if (k.target >= 0)
                picker->setCurrentIndex(picker->findData(k.target));
            // The list's click handler is called by hand once the target is set, before the state
            // of the buttons and menu items is relied on.
            dialog->ListBox1Click();
            const int kind = k.bar == tbar::line ? 0 : k.bar == tbar::text ? 1 : 2;
            if (!shot[kind]) {
                screenshot(kind == 0 ? "delline" : kind == 1 ? "deltext" : "deluz");
                shot[kind] = true;
            }
            if (k.popup) {
                // The list's pop-up offers what the buttons offer, enabled alike.
                auto *menu = dialog->findChild<QMenu *>("PopupMenu1");
                ASSERT_NE(menu, nullptr);
                // Emitting the signal asks for the menu as a right click on the first chosen row
                // would. The change item is enabled only where a target was picked above, because
                // the pop-up cases are lines and signs, which refuse the first target.
                emit list->customContextMenuRequested(list->visualItemRect(list->item(k.chosen[0])).center());
                const QList<QAction *> items = menu->actions();
                ASSERT_EQ(items.size(), 2);
                EXPECT_EQ(items[0]->text(), QString::fromUtf8("Изтриване"));
                EXPECT_EQ(items[1]->text(), QString::fromUtf8("Смяна"));
                EXPECT_TRUE(items[0]->isEnabled());
                EXPECT_EQ(items[1]->isEnabled(), k.target >= 0);
                // The menu is put away before its action runs, since the action closes the dialog
                // the menu belongs to.
                menu->hide();
                items[k.target >= 0 ? 1 : 0]->trigger();
            } else {
                dialog->findChild<QPushButton *>(k.target >= 0 ? "Button2" : "Button1")->click();
            }
            // A dialog still open here would keep its modal loop running and the button's trigger
            // from returning, so it is closed by force after the failure is noted.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog->reject();
            }
        });
        QAction *button = form_->toolbars()->item(k.bar, k.button);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(shown);
        ASSERT_EQ(asker.asked().size(), 1u);
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // of the prefix.
        EXPECT_EQ(asker.asked()[0].text.rfind(cp1251::fromutf8(k.question), 0), 0u) << asker.asked()[0].text;
        EXPECT_EQ(types(), k.after);
        // However many types and elements were involved, there is one entry, and a single undo
        // must restore the full list of types taken before the dialog.
        ASSERT_EQ(map.undo().count(), 1);
        EXPECT_EQ(map.saved, 0);
        form_->action("doUnDo")->trigger();
        EXPECT_EQ(types(), before);
        form_->action("doReDo")->trigger();
        EXPECT_EQ(types(), k.after);
        map.saved = 1;
        run("&Файл/&Затваряне прозорец");
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// An item of a list or combo box drawn through its view's delegate, as the view paints it.
QImage drawnitem(const QAbstractItemView &view, int row, const QRect &rect)
{
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(view.font());
    QStyleOptionViewItem option;
    // The image is only as large as the rectangle, so the rectangle has to start at (0, 0) or the
    // item would be painted partly outside it. The state is plain enabled, with no selection or
    // focus, so neither colours the background and two drawings can be compared pixel by pixel.
    option.rect = rect;
    option.font = view.font();
    option.state = QStyle::State_Enabled;
    view.itemDelegate()->paint(&painter, option, view.model()->index(row, 0));
    return image;
}

// Counts the pixels with a grey value below 100 in the columns from the first up to, but not
// including, the last, over the full height. The callers pass 2 and 32, the strip at the left
// where the symbol goes, so the name beside it does not count. The columns must lie within the
// image.
int darkpixels(const QImage &image, int from, int to)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = from; x < to; ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ++dark;
    return dark;
}

// The sign dialog lists only the numbers the map holds; each item shows the
// symbol of its own number beside its name, drawn as a list in sign order draws
// that number, and the target picker shows the symbols as the main window's does.
TEST_F(Deleting, TheSignTypeDialogShowsEachListedSignWithItsSymbol)
{
    std::vector<int> withsymbol;
    int without = -1;
    // Takes the first two numbers that have a symbol and the first that has none, starting from 1,
    // so the test does not depend on particular entries of the table. A zero or a blank counts as
    // no symbol. If 1 and 2 had symbols and 3 had none, the loop would stop at 4 with {1, 2} and
    // 3.
    for (int n = 1; n < signtypecount && (withsymbol.size() < 2 || without < 0); ++n)
        if (signtypes()[size_t(n)].symbol != 0 && signtypes()[size_t(n)].symbol != ' ') {
            if (withsymbol.size() < 2)
                withsymbol.push_back(n);
        } else if (without < 0) {
            without = n;
        }
    ASSERT_EQ(withsymbol.size(), 2u);
    ASSERT_GT(without, 0);
    TMDIChild &window = openmap();
    tafile &map = *window.curmapfile();
    for (int n : {withsymbol[0], without, withsymbol[1]}) {
        tsign *sign = nullptr;
        newsignat(sign, uint16_t(n), 10.0f * n, 300, 0);
        ASSERT_TRUE(map.insertsign(sign, n));
    }
    tpickers &pickers = form_->toolbars()->pickers();
    pickers.ZnakToolMakebuttons();
    tdeltypesdialog dialog(tdeltypesdialog::tkind::sign, map, pickers.typelist(tpickerkind::sign));
    auto *list = dialog.findChild<QListWidget *>("ListBox1");
    std::vector<int32_t> listed{withsymbol[0], without, withsymbol[1]};
    // The dialog lists numbers in ascending order, whatever order the signs were inserted in.
    std::sort(listed.begin(), listed.end());
    ASSERT_EQ(dialog.types(), listed);
    const QRect rect(0, 0, 220, 20);
    for (int row = 0; row < list->count(); ++row) {
        const int number = dialog.types()[size_t(row)];
        SCOPED_TRACE(number);
        // A list in which the row equals the sign number: for number 3, rows 0 to 2 are empty and
        // row 3 carries the text. In the dialog the same sign sits in a lower row, so equal
        // pictures show that the dialog draws by the sign's number and not by its row.
        QListWidget insignorder;
        for (int i = 0; i <= number; ++i)
            insignorder.addItem(i == number ? list->item(row)->text() : QString());
        QImage expected(rect.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            painter.setFont(list->font());
            drawsignlistitem(painter, insignorder, number, rect, 0, 0);
        }
        // Makes sure the expected picture really has a symbol where one is due; otherwise two
        // blank strips would count as a match.
        EXPECT_EQ(darkpixels(expected, 2, 32) > 0, number != without);
        EXPECT_EQ(drawnitem(*list, row, rect), expected);
        EXPECT_EQ(list->sizeHintForRow(row), 20);
    }
    auto *picker = dialog.findChild<QComboBox *>("ComboBox1");
    // The picker holds every sign number, unlike the list, so here the row is the number and can
    // be used directly below.
    ASSERT_EQ(picker->count(), signtypecount);
    EXPECT_GT(darkpixels(drawnitem(*picker->view(), withsymbol[0], QRect(0, 0, 220, 24)), 2, 32), 0);
    EXPECT_EQ(darkpixels(drawnitem(*picker->view(), without, QRect(0, 0, 220, 24)), 2, 32), 0);
    if (const char *folder = std::getenv("KV_SHOTS")) {
        dialog.show();
        list->item(0)->setSelected(true);
        QApplication::processEvents();
        dialog.grab().save(QString::fromUtf8(folder) + "/deluz-symbols.png");
    }
    map.saved = 1;
    run("&Файл/&Затваряне прозорец");
    QApplication::processEvents();
}

// What is typed into the number box and what must come of it. An empty message means that the box
// accepts the text and no question or notice appears.
struct tnumberboxcase {
    tdeltypesdialog::tkind kind;
    const char *typed;
    const char *message; // empty: taken
    int chosen;          // the picker's type afterwards, -1 none
};

// The number box of the line and text dialogs: a number past the table is
// refused with its own message, a text that is not a whole number with the
// standard conversion message, and either keeps the focus; a number the
// picker carries chooses its item.
TEST_F(Deleting, TheTypeNumberBoxRefusesWhatIsNoTypeAndChoosesWhatIs)
{
    using tkind = tdeltypesdialog::tkind;
    // Type 2 is chosen before each case, so a 2 at the end means that the picker was left alone.
    // 12 moves it to 12; 256 for lines and 251 for texts are past their limits. 12ab is not a
    // number and 99999999999 does not fit in 32 bits, and both get the conversion message. Blanks
    // are accepted but choose nothing.
    const std::vector<tnumberboxcase> cases{
        {tkind::line, "12", "", 12},
        {tkind::line, "256", "Моля въведете по-малка стойност за тип линия.", 2},
        {tkind::text, "251", "Моля въведете по-малка стойност за тип текст.", 2},
        {tkind::line, "12ab", "'12ab' не е правилно цяло число.", 2},
        {tkind::text, "99999999999", "'99999999999' не е правилно цяло число.", 2},
        {tkind::line, "  ", "", 2},
    };
    TMDIChild &window = openmap();
    tafile &map = *window.curmapfile();
    tpickers &pickers = form_->toolbars()->pickers();
    pickers.LineToolMakebuttons();
    pickers.TextToolMakebuttons();
    for (const tnumberboxcase &k : cases) {
        SCOPED_TRACE(k.typed);
        const QComboBox *picker =
            pickers.typelist(k.kind == tkind::line ? tpickerkind::line : tpickerkind::text);
        // A new dialog for every case, so neither the text nor the focus of the one before carries
        // over.
        tdeltypesdialog dialog(k.kind, map, picker);
        auto *combo = dialog.findChild<QComboBox *>("ComboBox1");
        combo->setCurrentIndex(combo->findData(2));
        auto *number = dialog.findChild<QLineEdit *>("Edit1");
        number->setText(QString::fromUtf8(k.typed));
        tscriptedasker asker({mrOk});
        taskerscope scope(&asker);
        // Called directly, as leaving the box would call it; it returns true exactly when no
        // message is expected.
        EXPECT_EQ(dialog.Edit1Exit(), !*k.message);
        if (*k.message) {
            ASSERT_EQ(asker.asked().size(), 1u);
            EXPECT_EQ(asker.asked()[0].text, cp1251::fromutf8(k.message));
            // focusWidget() tells which child was last given the focus even though the dialog is
            // never shown, which hasFocus() would not.
            EXPECT_EQ(dialog.focusWidget(), number);
        } else {
            EXPECT_TRUE(asker.asked().empty());
        }
        EXPECT_EQ(combo->currentIndex() < 0 ? -1 : combo->currentData().toInt(), k.chosen);
    }
    map.saved = 1;
    run("&Файл/&Затваряне прозорец");
    QApplication::processEvents();
}

// What is typed into the two fields and where the vertex must end up. The result is in the map's
// own coordinates, whichever way the dialog shows them.
struct tpointcase {
    const char *what;
    bool full;
    const char *east, *north; // typed; null leaves the field
    bool confirm;
    std::pair<float, float> after;
};

// The middle vertex (500, 500) of a map whose origin is (500, 300).
TEST_F(Deleting, ThePointDialogMovesTheVertexByWhatWasTyped)
{
    // In full, the origin is added for display and taken off again: 500 is shown as 1000.00, and
    // 1000.5 typed is stored as 500.5. Each field is read on its own, so letters in one keep x at
    // 500 while 700 in the other is taken, giving (500, 700).
    const std::vector<tpointcase> cases{
        {"relative", false, "600", nullptr, true, {600, 500}},
        {"in full", true, "1000.5", nullptr, true, {500.5f, 500}},
        {"letters keep the coordinate", false, "abc", "700", true, {500, 700}},
        {"unchanged", true, nullptr, nullptr, true, {500, 500}},
        {"cancelled", false, "600", "600", false, {500, 500}},
    };
    for (const tpointcase &k : cases) {
        SCOPED_TRACE(k.what);
        // A program-wide option that outlives the window, so every case sets it and the end of the
        // test puts it back to false.
        shelloptions().fullcoord = k.full;
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        map.originx = 500;
        map.originy = 300;
        // The hook captures nothing and reaches its data through these statics. They keep their
        // values between passes: the shown texts are therefore emptied each time, while shot is
        // meant to last so that one picture is taken.
        static const tpointcase *current = nullptr;
        static QString shown[2];
        static bool shot = false;
        current = &k;
        shown[0] = shown[1] = QString();
        run("Обекти/Точка/Редакция");
        // Choosing the command opens no dialog yet; the click does. The hook is therefore set
        // between the two and removed right after the click, so no later dialog is answered by it.
        Tfeditpoint::sethook([](Tfeditpoint &dialog) {
            EXPECT_EQ(dialog.windowTitle(), u("Редакция на точка"));
            shown[0] = dialog.eastfield()->text();
            shown[1] = dialog.northfield()->text();
            if (!shot) {
                screenshot("editpoint");
                shot = true;
            }
            if (current->east)
                dialog.eastfield()->setText(current->east);
            if (current->north)
                dialog.northfield()->setText(current->north);
            if (current->confirm)
                dialog.accept();
            else
                dialog.reject();
        });
        click(window, at(window, 490, 500));
        Tfeditpoint::sethook(nullptr);
        // These also fail if the dialog never opened, as the texts were emptied before the click.
        EXPECT_EQ(shown[0], k.full ? "1000.00" : "500.00");
        EXPECT_EQ(shown[1], k.full ? "800.00" : "500.00");
        bool found = false;
        // The line is recognised by its three vertices and not through middle(), which would miss
        // it once the vertex has moved to y = 700 and the bounds with it.
        for (tline *l = map.lines(1).head; l; l = l->next)
            if (l->pointcount() == 3) {
                const tfloatpoint p = l->pointat(l->firstpoint + 1);
                EXPECT_EQ(std::make_pair(p.x, p.y), k.after);
                found = true;
            }
        EXPECT_TRUE(found);
        // Confirming without a change must leave the map saved, just as cancelling does; only a
        // vertex that really moved marks it changed.
        const bool moved = k.after != std::make_pair(500.0f, 500.0f);
        EXPECT_EQ(map.saved == 0, moved);
        map.saved = 1;
        run("&Файл/&Затваряне прозорец");
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    shelloptions().fullcoord = false;
}

} // namespace
