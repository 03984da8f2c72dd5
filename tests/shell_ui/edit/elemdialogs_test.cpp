// The element property dialogs: the line dialog's field states, and each
// dialog opened by its edit command through the real main window and map
// window, its edit recorded, undone and redone back to the same file bytes.
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/drobs.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "project/enginestart.h"
#include "project/findings/errmarkerfile.h"
#include "project/tables/dmdata.h"
#include "project/tables/projects.h"
#include "shell/lastfiles.h"
#include "shell/mapcommands.h"
#include "shell/settings.h"
#include "shell/ui/childwin.h"
#include "shell/ui/elemdialogs.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/pickers.h"
#include "shell/ui/toolbars.h"
#include "tests/shell_ui/editwindow.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The literals in these tests are UTF-8 and many are Cyrillic, so captions and messages are
// decoded here before they are compared with what the widgets show.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Binary mode keeps line ends untranslated, so equal strings mean equal file bytes. A file that
// cannot be opened gives an empty string, not an error.
std::string bytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Under a real display (KV_DIALOG_SHOTS names a folder) each dialog shown is
// also photographed with the screen's own tool.
void shoot(QDialog &dialog, const char *name)
{
    // Unset or empty, the variable ends the call here, so an ordinary run neither waits nor needs
    // the import tool.
    const QByteArray folder = qgetenv("KV_DIALOG_SHOTS");
    if (folder.isEmpty())
        return;
    // The picture is cut from the top left 700 by 560 pixels of the screen, so the dialog has to
    // be moved inside that area and above the other windows.
    dialog.move(40, 40);
    dialog.raise();
    // About 200 ms with the event loop running, so the dialog is really painted before another
    // process photographs the screen.
    for (int i = 0; i < 20; ++i)
        QTest::qWait(10);
    // execute() blocks until the tool has finished, so the dialog is still up while the picture is
    // taken.
    QProcess::execute("import", {"-window", "root", "-crop", "700x560+0+0",
                                 QString::fromUtf8(folder) + "/" + name + ".png"});
}

// ---- The line dialog's fields ----

struct tlinestate {
    // The order matters: recordline and the table of expected states both fill the struct by
    // position. The first three mean "not read-only", the last three "enabled".
    bool typenumber, length, width, visible, twin, picker; // writable / enabled
    bool operator==(const tlinestate &) const = default;
};
// recordline leaves its reading here, and the test compares it once Execute has returned.
tlinestate seen;
void recordline(TLineDlg &d)
{
    // The states are read while the dialog is open and already set up for its line. The reject
    // that follows ends it, which is why the test expects Execute to return false.
    seen = {!d.numberfield()->isReadOnly(), !d.lengthfield()->isReadOnly(), !d.widthfield()->isReadOnly(),
            d.visiblebox()->isEnabled(),    d.doublebox()->isEnabled(),     d.typelist()->isEnabled()};
    d.reject();
}

// What the text dialog's user does in the current case.
std::function<void(Ttextdialog &)> textanswer;

// The middle of the first text of the type, where a click finds it.
tfloatpoint textat(tafile &map, uint8_t type)
{
    // The first text is dereferenced without a check, so the map must hold at least one text of
    // this type.
    float x = 0, y = 0;
    (*map.texts(type).begin())->bounds.centre(x, y);
    return {x, y};
}

// The fixture for all the dialog tests. The chosen types, the editing permission and the dialog
// hooks outlive a single test, so they are put back at both ends; the helpers open a map with one
// known element per place, run menu commands, click at map coordinates and take the map's bytes.
class ElemDialogs : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        // A type chosen or a permission granted by an earlier test would change what the dialogs
        // show, so both are cleared before the window fixture starts.
        edittypes().reset();
        editpermitted() = false;
        kvtest::teditwindow::SetUp();
    }
    void TearDown() override
    {
        // A hook must not outlive its test: the one for type numbers, for instance, reads a case
        // table that is local to the test body. The text hook also calls textanswer, which is
        // emptied just below.
        TLineDlg::sethook(nullptr);
        TznakDlg::sethook(nullptr);
        TDrobDlg::sethook(nullptr);
        Ttextdialog::sethook(nullptr);
        Tfeditpoint::sethook(nullptr);
        textanswer = nullptr;
        kvtest::teditwindow::TearDown();
        editpermitted() = false;
        edittypes().reset();
    }

    // Gives the first sign type after the given number that has a symbol and is not coloured
    // 0xC0C0C0, or 0 if there is none. Passing one result back in gives the next such type, so
    // visiblesign(visiblesign()) is the second.
    static uint16_t visiblesign(uint16_t after = 0)
    {
        for (uint16_t n = after + 1; n < signtypecount; ++n)
            if (signtypes()[n].symbol != 0 && signtypes()[n].color != 0xC0C0C0)
                return n;
        return 0;
    }

    // A saved map of a line, a sign and a fraction label, opened from the menu.
    TMDIChild &openmap()
    {
        tafile map;
        // The line runs from (0, 0) to (1000, 0). The line cases click its middle at (500, 0), the
        // vertex case near its east end at (990, 0); the other elements stand well away from it,
        // so a click has one candidate.
        map.insertline(newtwopointline(&map.points(), 2, 0, 0, 1000, 0), 2);
        tsign *sign = nullptr;
        // This takes the first visible sign type; the sign case changes it to the second, so the
        // number really differs after the edit.
        newsignat(sign, visiblesign(), 300, 500, 0);
        EXPECT_TRUE(map.insertsign(sign, sign->number()));
        auto *label = new tdrob(1);
        label->setnumerator("12");
        label->setdenominator("3");
        label->MoveTo(700, 700);
        // The bounds are worked out last, once both strings and the position are set.
        label->CalcBounds();
        EXPECT_TRUE(map.insertfraction(label, 1));
        ttext *text = nullptr;
        newtextat(text, "TEXT", 1, 7, 600, 200, 0, 0);
        map.inserttext(text, 1);
        ttext *own = nullptr;
        // This text makes the type 0 list non-empty from the start. When a case turns TEXT into
        // type 0, the list must therefore have a second entry, not just a first one.
        newtextat(own, "OWN", 0, 7, 200, 800, 0, 0);
        map.inserttext(own, 0);
        map.calcextents();
        path_ = dir_ / "edit.a";
        return openmapfile(map, "edit.a");
    }
    // The path is made of the menu captions joined by slashes. A failed ASSERT here leaves only
    // this helper; the calling test goes on.
    void run(const char *path)
    {
        QAction *action = form_->menuaction(u(path));
        ASSERT_NE(action, nullptr) << path;
        ASSERT_TRUE(action->isEnabled()) << path;
        action->trigger();
        QApplication::processEvents();
    }
    static void click(TMDIChild &window, float x, float y)
    {
        // Map coordinates are converted through the window's own canvas, so the click lands on the
        // element at whatever scale the window shows.
        const tdevicepoint p = window.canvas()->todevice(x, y);
        // The mouse moves there before the button is pressed, because a new element follows the
        // mouse and has to be at the spot when the click files it.
        QTest::mouseMove(window.surface(), QPoint(p.x, p.y));
        QTest::mouseClick(window.surface(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
        QApplication::processEvents();
    }
    // Writes the map as it stands in memory to a copy beside the opened file. Comparing two copies
    // compares everything that is stored, not just the field a case has edited.
    std::string saved(tafile &map, const char *name)
    {
        const fs::path copy = dir_ / name;
        EXPECT_TRUE(map.save(enginepath(copy)));
        return bytes(copy);
    }

    fs::path path_;
};

// Without the editing permission the dialog takes every edit (OK then drops
// it); with it, only the double-road flag of type 30 and the width of the
// width types; a cadastral file makes the dialog read-only.
TEST_F(ElemDialogs, LineDialogFieldsFollowPermissionAndType)
{
    struct tcase {
        bool permitted, readonly;
        int type;
        tlinestate expected;
    };
    // Without the permission all six states are closed, whatever the type or the read-only flag.
    // With it, read-only still closes them all; otherwise only the width depends on the type, and
    // here only type 25 opens it.
    const tcase cases[] = {
        // Without the permission nothing could be applied: nothing can be typed.
        {false, false, 2, {false, false, false, false, false, false}},
        {false, false, 25, {false, false, false, false, false, false}},
        {false, true, 2, {false, false, false, false, false, false}},
        {false, true, 160, {false, false, false, false, false, false}},
        // With it, what OK applies can be typed; the width only for the
        // types that have one; the length is shown only.
        {true, false, 2, {true, false, false, true, true, true}},
        {true, false, 30, {true, false, false, true, true, true}},
        {true, false, 25, {true, false, true, true, true, true}},
        {true, true, 30, {false, false, false, false, false, false}},
        {true, true, 28, {false, false, false, false, false, false}},
    };
    // One dialog serves all the cases, so each Execute must also undo the states of the one
    // before: the fifth row has to open fields that the fourth left closed.
    TLineDlg dialog(form_.get());
    TLineDlg::sethook(recordline);
    for (const tcase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "permitted " << c.permitted << " read-only " << c.readonly << " type " << c.type);
        // No map window takes part here, so the permission is set by hand. In the command tests it
        // follows from the project's status.
        editpermitted() = c.permitted;
        edittypes().linetype = c.type;
        tafile map;
        // The line is built on the map's points but never filed in the map, so the test owns it.
        // Declared after the map, it is destroyed before it.
        std::unique_ptr<tline> line(newtwopointline(&map.points(), uint8_t(c.type), 0, 0, 10, 0));
        EXPECT_FALSE(dialog.Execute(*line, c.readonly, &form_->toolbars()->pickers()));
        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(dialog.typelist()->currentData().toInt(), c.type);
    }
}

// Each edit command from its menu item: a click on the element opens its
// dialog; what the dialog confirms is applied with an undo item, undo gives
// back the file's bytes and redo the edited ones; what is not applied
// records nothing and leaves the bytes.
TEST_F(ElemDialogs, EditCommandsApplyUndoAndRedoThroughTheWindows)
{
    // Static so that the sign dialog's hook can use it without a capture. It is the second visible
    // type, as openmap places the first.
    static const uint16_t othersign = visiblesign(visiblesign());
    struct tcase {
        const char *name;
        const char *menu;
        uint8_t command;
        // Worked out from the opened map, since the middle of a text depends on its bounds; the
        // other cases ignore the map and return a fixed point.
        std::function<tfloatpoint(tafile &)> at;
        // Turned into a project status before the command runs; after the click editpermitted()
        // must agree with it.
        bool permitted;
        // Chooses the checks: one undo item with a full undo and redo, or no trace of the edit at
        // all.
        bool applied;
        std::function<void(tafile &)> check; // after the edit
        std::function<void(Ttextdialog &)> text = nullptr;
        // False for an edit that is recorded although the file comes out the same, as with a type
        // 0 text confirmed unchanged.
        bool newbytes = true; // when applied
    };
    const auto point = [](float x, float y) { return [=](tafile &) { return tfloatpoint{x, y}; }; };
    TLineDlg::sethook([](TLineDlg &d) {
        shoot(d, "linedialog");
        // The hook does the same in both line cases. Setting a disabled box from code still works,
        // so without the permission the values do change in the dialog, and it is the accept that
        // must not apply them.
        d.visiblebox()->setChecked(!d.visiblebox()->isChecked());
        d.typelist()->setCurrentIndex(d.typelist()->findData(5));
        d.accept();
    });
    TznakDlg::sethook([](TznakDlg &d) {
        shoot(d, "signdialog");
        // 90 degrees is about 1.5708 radians, the angle the sign case checks for.
        d.directionfield()->setText("90");
        d.typelist()->setCurrentIndex(d.typelist()->findData(othersign));
        d.accept();
    });
    TDrobDlg::sethook([](TDrobDlg &d) {
        shoot(d, "fractiondialog");
        EXPECT_EQ(d.windowTitle(), u(" Редакция на дроб"));
        // Seeing 12 here shows that the click found the label openmap placed and that the dialog
        // was filled from it.
        EXPECT_EQ(d.numeratorfield()->text(), "12");
        d.numeratorfield()->setText(u("15а"));
        // The label stands at x = 700, so the field becomes 750.00, the value the fraction case
        // expects.
        d.xfield()->setText(QString::number(d.xfield()->text().toDouble() + 50, 'f', 2));
        d.accept();
    });
    Tfeditpoint::sethook([](Tfeditpoint &d) {
        shoot(d, "pointdialog");
        // The click was at x = 990, yet the field must show 1000.00: the dialog takes the
        // coordinates of the vertex, not those of the click.
        EXPECT_EQ(d.eastfield()->text(), "1000.00");
        EXPECT_EQ(d.northfield()->text(), "0.00");
        d.eastfield()->setText("900");
        d.accept();
    });
    Ttextdialog::sethook([](Ttextdialog &d) {
        shoot(d, "textdialog");
        // One hook serves all the text cases; what differs is put in textanswer before each click.
        textanswer(d);
    });
    const auto typezero = [](Ttextdialog &d) {
        // The row is found by the type number kept as item data, so the test does not depend on
        // the order of the list.
        d.typelist()->setCurrentIndex(d.typelist()->findData(0));
        d.accept();
    };
    const auto unchanged = [](Ttextdialog &d) { d.accept(); };
    const auto newstring = [](Ttextdialog &d) {
        EXPECT_EQ(d.windowTitle(), u(" Редакция на текст"));
        EXPECT_EQ(d.textbox()->currentText(), "TEXT");
        EXPECT_FALSE(d.heightfield()->isEnabled()) << "a typed text has its type's font";
        d.textbox()->setEditText(u("Бук"));
        d.directionfield()->setText("abc");
        d.accept();
    };
    const tcase cases[] = {
        {"line without permission: a read-only dialog changes nothing", "Обекти/Линии/Редакция", 8,
         point(500, 0), false, false,
         [](tafile &m) {
             ASSERT_NE(m.lines(2).head, nullptr);
             EXPECT_NE(edittypes().linetype, 5) << "a read-only dialog chooses no type";
         }},
        {"line with permission: re-filed, visible flag changed", "Обекти/Линии/Редакция", 8, point(500, 0),
         true, true,
         [](tafile &m) {
             // The line was the only one of type 2, so moving it to type 5 must leave the old list
             // empty.
             EXPECT_EQ(m.lines(2).head, nullptr);
             ASSERT_NE(m.lines(5).head, nullptr);
             EXPECT_EQ(m.lines(5).head->storedflag, 0);
         }},
        {"sign: direction and number", "Обекти/Знаци/Редакция", 22, point(300, 500), false, true,
         [](tafile &m) {
             ASSERT_TRUE(m.signs(othersign).begin() != m.signs(othersign).end());
             EXPECT_NEAR(m.signs(othersign).begin()->angle(), 1.5708, 1e-4);
         }},
        {"fraction: numerator and position", "Обекти/Дроби/Редакция", 43, point(700, 700), false, true,
         [](tafile &m) {
             tdrob *label = &*m.fractions(1).begin();
             // Kept as the painter draws it, in Windows-1251.
             EXPECT_EQ(label->numerator(), "15а"_w);
             EXPECT_FLOAT_EQ(label->x(), 750);
         }},
        {"vertex: moved east", "Обекти/Точка/Редакция", 37, point(990, 0), false, true,
         [](tafile &m) {
             const tline &line = *m.lines(2).head;
             // The vertex clicked is the line's last point; only its east value was changed in the
             // dialog.
             EXPECT_EQ(line.pointat(line.pointcount() - 1).x, 900);
         }},
        {"text: string in Windows-1251, as drawn; a direction of letters keeps the old one",
         "Обекти/Текст/Редакция", 28, [](tafile &m) { return textat(m, 1); }, false, true,
         [](tafile &m) {
             const ttext &t = **m.texts(1).begin();
             EXPECT_EQ(t.text(), "Бук"_w);
             EXPECT_EQ(t.angle(), 0);
         },
         newstring},
        {"text: only the type, to 0 with its own font", "Обекти/Текст/Редакция", 28,
         [](tafile &m) { return textat(m, 1); }, false, true,
         [](tafile &m) {
             ASSERT_TRUE(m.texts(1).begin() == m.texts(1).end());
             EXPECT_NE(std::next(m.texts(0).begin()), m.texts(0).end());
         },
         typezero},
        {"text: confirmed unchanged", "Обекти/Текст/Редакция", 28, [](tafile &m) { return textat(m, 1); },
         false, false, [](tafile &) {}, unchanged},
        {"text of type 0: confirmed unchanged is applied all the same", "Обекти/Текст/Редакция", 28,
         [](tafile &m) { return textat(m, 0); }, false, true, [](tafile &) {}, unchanged, false},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        // The line case with permission leaves type 5 chosen, so each case starts from the default
        // types again.
        edittypes().reset();
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        // Set before the first copy is saved, so the status cannot cause a difference between the
        // bytes before and after.
        map.project.status = c.permitted ? psWorking : psTested;
        ASSERT_TRUE(shellsettings().forestmapshown);
        const std::string before = saved(map, "before.a");
        // Starting from 1, an applied edit has to bring the flag to 0 and a dropped one has to
        // leave it alone.
        map.saved = 1;

        textanswer = c.text;
        run(c.menu);
        EXPECT_EQ(form_->statuspanel(2).text(), fromwin(mapcommandname(c.command)));
        const tfloatpoint at = c.at(map);
        // The dialog opens and the hook answers it within this call, so the edit is finished when
        // the checks below start.
        click(window, at.x, at.y);
        EXPECT_EQ(editpermitted(), c.permitted);
        EXPECT_EQ(form_->statuspanel(2).text(), fromwin(mapcommandname(c.command))) << "the command stays";
        // The vertex dialog redraws the window; the others draw the element.
        EXPECT_EQ(window.paintpending(), c.command == 37);
        c.check(map);
        if (!c.applied) {
            // The cursor is -1 while nothing is recorded and 0 after the first item, so here it
            // also shows that one edit made exactly one item.
            EXPECT_EQ(map.undo().cursor(), -1);
            EXPECT_EQ(map.saved, 1);
            EXPECT_EQ(saved(map, "after.a"), before);
        } else {
            EXPECT_EQ(map.undo().cursor(), 0);
            EXPECT_EQ(map.saved, 0);
            const std::string after = saved(map, "after.a");
            EXPECT_EQ(after != before, c.newbytes);
            form_->action("EditUndo1")->trigger();
            QApplication::processEvents();
            EXPECT_EQ(saved(map, "undone.a"), before);
            form_->action("editredo1")->trigger();
            QApplication::processEvents();
            EXPECT_EQ(saved(map, "redone.a"), after);
        }
        map.saved = 1;
        run("&Файл/&Затваряне прозорец");
        // processEvents() does not deliver deletions posted by deleteLater at this level, so they
        // are sent by hand. The closed window is then gone before the next case opens its own, and
        // the references to window and map must not be used any more.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A new text (from the text bar's button) and a new fraction label (from the
// menu): the confirmed element follows the mouse, a click files it with its
// undo item, and the dialog opens again for the next one, where Cancel ends
// the series. A new type-0 text starts with the font of the last one.
TEST_F(ElemDialogs, NewTextsAndLabelsArePlacedByClick)
{
    // Counts the openings of either dialog. Being static it keeps its value between cases, so the
    // loop sets it back to 0.
    static int shown = 0;
    static QString firstheight, secondheight;
    Ttextdialog::sethook([](Ttextdialog &d) {
        // The first opening sees 0 and confirms a new element; the next sees 1 and cancels,
        // leaving the count at 2.
        if (shown++ == 0) {
            firstheight = d.heightfield()->text();
            EXPECT_TRUE(d.heightfield()->isEnabled());
            d.textbox()->setEditText(u("Нов"));
            d.heightfield()->setText("7");
            d.accept();
        } else {
            secondheight = d.heightfield()->text();
            d.reject();
        }
    });
    TDrobDlg::sethook([](TDrobDlg &d) {
        if (shown++ == 0) {
            EXPECT_EQ(d.windowTitle(), u("Нова дроб"));
            d.numeratorfield()->setText("5");
            d.denominatorfield()->setText("2");
            d.accept();
        } else {
            d.reject();
        }
    });
    struct tcase {
        const char *name;
        uint8_t command;
        std::function<void()> start;
        std::function<void(tafile &)> check;
    };
    const tcase cases[] = {
        {"text of type 0", 25,
         [this] {
             QToolBar *bar = form_->toolbars()->bar(tbar::text);
             // The button is found by its caption and clicked as a widget, so the tool bar itself
             // is tested and not just its action.
             for (QAction *action : bar->actions())
                 if (action->text() == u("Нов"))
                     QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
             QApplication::processEvents();
         },
         [](tafile &m) {
             // With nothing placed yet, the height offered is that of type 1, written with two
             // decimals.
             EXPECT_EQ(firstheight, QString::asprintf("%2.2f", double(texttypes()[1].style.height)));
             EXPECT_EQ(secondheight, "7.00") << "the next type-0 text starts with this one's font";
             int count = 0;
             // The list also holds the text from openmap, so the new one is picked out by its
             // string; the count shows that it was filed once and not twice.
             for (ttext *t : m.texts(0))
                 if (t->text() == "Нов"_w) {
                     ++count;
                     EXPECT_FLOAT_EQ(t->x(), 400);
                     EXPECT_FLOAT_EQ(t->style().height, 7);
                 }
             EXPECT_EQ(count, 1);
         }},
        {"fraction label", 42, [this] { run("Обекти/Дроби/Нова"); },
         [](tafile &m) {
             int count = 0;
             // The label 12 over 3 is in the same list, so both strings are compared.
             for (tdrob &label : m.fractions(1))
                 if (label.numerator() == "5" && label.denominator() == "2") {
                     ++count;
                     EXPECT_FLOAT_EQ(label.x(), 400);
                 }
             EXPECT_EQ(count, 1);
         }},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        edittypes().reset();
        // Type 0 is the one whose height can be typed; the hook relies on that when it enters 7.
        edittypes().texttype = 0;
        shown = 0;
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        const std::string before = saved(map, "before.a");
        c.start();
        // One opening so far: the element is confirmed but only follows the mouse, which is why
        // the undo list is still empty.
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(form_->statuspanel(2).text(), fromwin(mapcommandname(c.command)));
        EXPECT_EQ(map.undo().cursor(), -1) << "nothing filed before the click";
        click(window, 400, 400);
        EXPECT_EQ(shown, 2) << "the dialog opened again";
        c.check(map);
        EXPECT_EQ(map.undo().cursor(), 0);
        const std::string after = saved(map, "after.a");
        EXPECT_NE(after, before);
        // This click is at another place than the first, and neither the number of openings nor
        // the undo cursor may move.
        click(window, 100, 100);
        EXPECT_EQ(shown, 2) << "after Cancel a click files nothing";
        EXPECT_EQ(map.undo().cursor(), 0);
        form_->action("EditUndo1")->trigger();
        QApplication::processEvents();
        EXPECT_EQ(saved(map, "undone.a"), before);
        form_->action("editredo1")->trigger();
        QApplication::processEvents();
        EXPECT_EQ(saved(map, "redone.a"), after);
        map.saved = 1;
        run("&Файл/&Затваряне прозорец");
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A type number above the kind's largest, left, is refused with its message
// and the focus stays in the field; a number in range selects its type.
TEST_F(ElemDialogs, TypeNumbersAboveTheRangeAreRefused)
{
    struct tcase {
        const char *name;
        std::function<QDialog *()> make;
        std::function<QLineEdit *(QDialog &)> field;
        std::function<QComboBox *(QDialog &)> list;
        // Neighbouring numbers on both sides of the limit: 250 is taken and 251 refused for texts,
        // 10 and 11 for fraction labels.
        const char *toolarge, *inrange;
        const char *message;
    };
    const tcase cases[] = {
        {"text", [this] { return new Ttextdialog(form_.get()); },
         [](QDialog &d) { return static_cast<Ttextdialog &>(d).numberfield(); },
         [](QDialog &d) { return static_cast<Ttextdialog &>(d).typelist(); }, "251", "250",
         "Моля въведете по-малка стойност за тип текст."},
        {"fraction", [this] { return new TDrobDlg(form_.get()); },
         [](QDialog &d) { return static_cast<TDrobDlg &>(d).numberfield(); },
         [](QDialog &d) { return static_cast<TDrobDlg &>(d).typelist(); }, "11", "10",
         "Моля въведете по-малка стойност за тип на дроб."},
    };
    static QString said;
    static QDialog *current = nullptr;
    // The case being run, read by the hooks, which capture nothing. It points into the local table
    // above and is valid only while this test runs.
    static const tcase *now = nullptr;
    static QString focused;
    static const auto answer = [](QDialog &d) {
        current = &d;
        QLineEdit *field = now->field(d);
        for (const char *number : {now->toolarge, now->inrange}) {
            // Emptied for each number, so an empty string afterwards means that no message
            // appeared.
            said.clear();
            // The number is checked when the field loses the focus, and focus changes are only
            // delivered properly in an active window.
            QApplication::setActiveWindow(&d);
            field->setFocus();
            QApplication::processEvents();
            field->setText(number);
            // The message box is modal and holds up the code that opened it, so its answer has to
            // be queued first. The timer fires while the box is waiting, keeps its text and closes
            // it; for a number in range it finds no box and does nothing.
            QTimer::singleShot(0, [] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    said = box->text();
                    box->accept();
                }
            });
            now->list(d)->setFocus();
            QApplication::processEvents();
            // This compares addresses, not text: number is one of the two pointers held in the
            // case.
            if (number == now->toolarge) {
                EXPECT_EQ(said, u(now->message));
                EXPECT_EQ(d.focusWidget(), field) << "the focus returns";
            } else {
                EXPECT_EQ(said, "");
                EXPECT_EQ(now->list(d)->currentData().toInt(), QString(number).toInt());
            }
        }
        d.reject();
    };
    Ttextdialog::sethook([](Ttextdialog &d) { answer(d); });
    TDrobDlg::sethook([](TDrobDlg &d) { answer(d); });
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        now = &c;
        // The form is the parent, but the test deletes the dialog itself at the end of each case;
        // Qt then takes it off the parent's list, so it is not deleted twice.
        std::unique_ptr<QDialog> dialog(c.make());
        ttext text(1);
        tdrob label(1);
        // The two dialogs have no common call for editing, so the real type decides which one is
        // made and which element it gets.
        if (auto *t = dynamic_cast<Ttextdialog *>(dialog.get()))
            EXPECT_FALSE(t->Edit(text, 0, 0, &form_->toolbars()->pickers()));
        else
            EXPECT_FALSE(static_cast<TDrobDlg &>(*dialog).edit(label, 0, 0, &form_->toolbars()->pickers()));
        // Shows that the hook really ran on this dialog; otherwise the checks inside answer could
        // be skipped unnoticed.
        EXPECT_EQ(current, dialog.get());
    }
}

// Cancel leaves every element as it was and records nothing.
TEST_F(ElemDialogs, CancelChangesNothing)
{
    // Each hook changes a value before it rejects, so the test would notice a dialog that writes
    // to the element while it is still open.
    TLineDlg::sethook([](TLineDlg &d) {
        d.doublebox()->setChecked(true);
        d.reject();
    });
    TznakDlg::sethook([](TznakDlg &d) {
        d.xfield()->setText("1");
        d.reject();
    });
    TDrobDlg::sethook([](TDrobDlg &d) {
        d.numeratorfield()->setText("99");
        d.reject();
    });
    TMDIChild &window = openmap();
    tafile &map = *window.curmapfile();
    // With the permission granted, the changed line could have been applied, so it is the Cancel
    // that keeps it out.
    map.project.status = psWorking;
    const std::string before = saved(map, "before.a");
    const struct {
        const char *menu;
        tfloatpoint at;
    } steps[] = {{"Обекти/Линии/Редакция", {500, 0}},
                 {"Обекти/Знаци/Редакция", {300, 500}},
                 {"Обекти/Дроби/Редакция", {700, 700}}};
    // All three steps run on the same opened map: none may change it, so one comparison of the
    // bytes at the end covers them together.
    for (const auto &s : steps) {
        SCOPED_TRACE(s.menu);
        run(s.menu);
        click(window, s.at.x, s.at.y);
        EXPECT_EQ(map.undo().cursor(), -1);
    }
    EXPECT_EQ(saved(map, "after.a"), before);
}

} // namespace
