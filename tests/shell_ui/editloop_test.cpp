// The edit loop through the real main window and map window: an edit made
// with the mouse, undone with Ctrl+Z wherever the focus is and redone from
// the tool bar, each shown at once in the window and its cached picture.
#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "project/enginestart.h"
#include "project/findings/errmarkerfile.h"
#include "project/tables/gsstore.h"
#include "shell/lastfiles.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/toolbars.h"
#include "tests/shell_ui/pixels.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

using kvtest::differences;

// Each test gets its own data folder and main window, while fonts and engine are shared by the
// suite. A test calls openmap(), drives the window with run() and click(), and compares pictures()
// taken before and after.
class EditLoop : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // The program folder's fonts, whatever folder an earlier suite used.
        enginevars().workfolder.clear();
        // ASSERT leaves this function at once, so the engine is not started when loading the fonts
        // returns an error text.
        ASSERT_EQ(loadfonts(), "");
        startengine();
    }
    static void TearDownTestSuite()
    {
        // Both pointers are cleared while the engine still runs, so neither outlasts it into the
        // next suite.
        setprojectservice(nullptr);
        seterrmarkerstore(nullptr);
        stopengine();
    }

    void SetUp() override
    {
        dir_ = kvtest::uniquetempdir("kv_editloop");
        fs::create_directories(dir_);
        shellsettings().reset();
        // The data folder is set before the main form is built, so the form starts with this
        // test's settings and an empty last-files list.
        shellsettings().datadir = enginepath(dir_) + "/";
        lastfiles().clear();
        settargetavailable(ttarget::files, true);
        registermapchild();
        // The hook stands in for the file dialog. It captures this and reads chosen_ when called,
        // so a test sets chosen_ before it triggers a menu item that asks for a file.
        setfiledialoghook([this](QWidget &, const tfiledialog &) { return chosen_; });
        form_ = std::make_unique<TMainForm>();
        form_->resize(1000, 700);
        form_->show();
        QApplication::setActiveWindow(form_.get());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The edits made by a test are still in the maps here, also when an ASSERT ended it early.
        // Marking each map saved lets the windows go without unsaved changes.
        for (tmapchild *window : form_->mapwindows())
            for (int32_t i = 0; i < window->mapfilecount(); ++i)
                window->mapfile(i)->saved = 1;
        // The form goes first: its windows may still use the hook, the settings and files in the
        // folder, which are taken away below.
        form_.reset();
        setfiledialoghook(nullptr);
        setmapchildfactory(nullptr);
        lastfiles().clear();
        QApplication::processEvents();
        shellsettings().reset();
        fs::remove_all(dir_);
    }

    // A number whose sign draws something.
    static uint16_t visiblesign()
    {
        // The search starts at 1, so the 0 returned when no sign fits cannot be mistaken for a
        // found number.
        for (uint16_t n = 1; n < signtypecount; ++n)
            if (signtypes()[n].symbol != 0 && signtypes()[n].color != 0xC0C0C0)
                return n;
        return 0;
    }

    // A saved map of two lines with a sign and a text between them, opened in
    // a map window from the menu and painted.
    TMDIChild &openmap()
    {
        // The lines run along y = 0 and y = 1000 for x from 0 to 1000. The sign at (300, 500) and
        // the text at (600, 200) stand clear of both and of each other, so a click picks one
        // element. The tests' click positions depend on these numbers.
        tafile map;
        map.insertline(newtwopointline(&map.points(), 1, 0, 0, 1000, 0), 1);
        map.insertline(newtwopointline(&map.points(), 1, 0, 1000, 1000, 1000), 1);
        tsign *sign = nullptr;
        newsignat(sign, visiblesign(), 300, 500, 0);
        EXPECT_TRUE(map.insertsign(sign, sign->number()));
        ttext *text = nullptr;
        newtextat(text, "TEXT", 1, 7, 600, 200, 0, 0);
        map.inserttext(text, 1);
        map.calcextents();
        // This map is local and ends with the function; the window works on what it loads from the
        // saved file, so tests reach it through curmapfile().
        const std::string path = enginepath(dir_ / "edit.a");
        EXPECT_TRUE(map.save(path));
        chosen_ = {path};
        run("&Файл/Отваряне на прозорец");
        auto *window = dynamic_cast<TMDIChild *>(form_->activemapwindow());
        EXPECT_NE(window, nullptr);
        settle(*window);
        // The offscreen platform leaves no window active once the progress
        // window has gone; a window manager gives the main window the focus back.
        form_->activateWindow();
        QApplication::processEvents();
        return *window;
    }

    void run(const char *path)
    {
        // The path is the menu's own text, with its ampersands. A failed ASSERT returns from this
        // helper only, not from the test that called it.
        QAction *action = form_->menuaction(u(path));
        ASSERT_NE(action, nullptr) << path;
        ASSERT_TRUE(action->isEnabled()) << path;
        action->trigger();
    }
    static void settle(TMDIChild &window)
    {
        // The wait is bounded: 500 rounds of up to 20 ms each, about 10 seconds at most, so a
        // paint that does not finish cannot hang the test. The pass after the loop handles events
        // still queued.
        for (int i = 0; i < 500 && window.paintpending(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
    }
    static QPoint at(TMDIChild &window, float x, float y)
    {
        // The conversion uses the canvas's present view, so a point is worked out when it is
        // clicked, not kept from before the map was painted.
        const tdevicepoint p = window.canvas()->todevice(x, y);
        return QPoint(p.x, p.y);
    }
    static void click(TMDIChild &window, QPoint p)
    {
        // The pointer is moved first, so the window has seen it at p when the button goes down, as
        // with a real mouse.
        QTest::mouseMove(window.surface(), p);
        QTest::mouseClick(window.surface(), Qt::LeftButton, Qt::NoModifier, p);
        QApplication::processEvents();
    }
    // The cached picture and what the window shows.
    static std::pair<QImage, QImage> pictures(TMDIChild &window)
    {
        // A deep copy, because later edits draw into the same cached picture and must not change
        // the one kept for comparison. Without a cached picture the first image is null, which the
        // callers can test.
        const QImage *cached = window.cachedpicture();
        return {cached ? cached->copy() : QImage(), window.surface()->grab().toImage()};
    }

    fs::path dir_;
    std::vector<std::string> chosen_;
    std::unique_ptr<TMainForm> form_;
};

// A sign moved with the mouse; Ctrl+Z, sent to whatever has the focus, puts
// the picture back as it was before the move, and redo from the tool bar
// shows the moved sign again, without a repaint of the map.
TEST_F(EditLoop, UndoAndRedoOfASignMoveShowAtOnce)
{
    struct tfocus {
        const char *name;
        std::function<QWidget *(TMDIChild &, TMainForm &)> widget;
    };
    const tfocus focuses[] = {
        {"map window", [](TMDIChild &w, TMainForm &) -> QWidget * { return w.surface(); }},
        {"main window's line-type field",
         [](TMDIChild &, TMainForm &f) -> QWidget * {
             // The first visible field is taken; hidden ones could not receive the focus.
             for (QLineEdit *field : f.findChildren<QLineEdit *>())
                 if (field->isVisible())
                     return field;
             return nullptr;
         }},
    };
    // Each round opens its own map and closes it at the end, so the undo list starts empty for
    // either focus.
    for (const tfocus &focus : focuses) {
        SCOPED_TRACE(focus.name);
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        const auto before = pictures(window);
        ASSERT_FALSE(before.first.isNull());

        run("Обекти/Знаци/Движение");
        // The first click picks the sign where openmap() put it, the second sets it down 400 units
        // along x at the same y.
        click(window, at(window, 300, 500));
        click(window, at(window, 700, 500));
        // The cursor is the index of the last edit in effect: 0 after the first edit, -1 when
        // nothing is left to undo.
        ASSERT_EQ(map.undo().cursor(), 0) << "the move is recorded";
        ASSERT_FALSE(window.paintpending()) << "an edit paints no map";
        run("Обекти/Знаци/Движение"); // the command again ends the rubber band
        const auto moved = pictures(window);
        // Without this check an edit that drew nothing would let the comparisons after undo
        // succeed for no reason.
        EXPECT_GT(differences(before.first, moved.first), 0) << "the move shows in the picture";

        QWidget *target = focus.widget(window, *form_);
        ASSERT_NE(target, nullptr);
        target->setFocus();
        QApplication::processEvents();
        // The key goes to whatever holds the focus, so the test stops here if the target did not
        // get it. A line edit has its own Ctrl+Z, which makes the second round the harder one.
        ASSERT_EQ(QApplication::focusWidget(), target);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(map.undo().cursor(), -1) << "Ctrl+Z undid the move";
        EXPECT_FALSE(window.paintpending());
        // Taken without settle(): the undone picture must be there already, not after a later
        // repaint.
        auto shown = pictures(window);
        EXPECT_EQ(differences(before.first, shown.first), 0) << "cached picture after undo";
        EXPECT_EQ(differences(before.second, shown.second), 0) << "window after undo";
        EXPECT_FALSE(form_->action("EditUndo1")->isEnabled());
        ASSERT_TRUE(form_->action("editredo1")->isEnabled());

        // The tool bar's button.
        QWidget *redo = form_->toolbars()->bar(tbar::standard)->widgetForAction(form_->action("editredo1"));
        // widgetForAction() gives null when the action is not on this bar.
        ASSERT_NE(redo, nullptr);
        QTest::mouseClick(redo, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(map.undo().cursor(), 0);
        shown = pictures(window);
        EXPECT_EQ(differences(moved.first, shown.first), 0) << "cached picture after redo";
        EXPECT_EQ(differences(moved.second, shown.second), 0) << "window after redo";

        map.saved = 1;
        run("&Файл/&Затваряне прозорец");
        QApplication::processEvents();
        // processEvents() may leave deferred deletions waiting, so they are sent explicitly; the
        // closed window is gone before the next round opens another.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every edit the map window records, undone and redone from the tool bar: the
// picture goes back to what it was before the edit and then to what the edit
// made, each at once.
TEST_F(EditLoop, EveryRecordedEditIsUndoneAndRedoneOnThePicture)
{
    // The middle of the text's box, where a click finds it.
    const auto text = [](tafile &map) {
        // The box is read from the opened map, since its size depends on the drawn text and (600,
        // 200) need not be its middle.
        ttext *t = *map.texts(1).begin();
        float x = 0, y = 0;
        t->bounds.centre(x, y);
        return tfloatpoint{x, y};
    };
    const tfloatpoint sign{300, 500};
    struct tcase {
        const char *name;
        uint8_t command;
        // A function rather than a fixed list, because the text's position is known only once the
        // map is open.
        std::function<std::vector<tfloatpoint>(tafile &)> clicks;
    };
    const tcase cases[] = {
        {"sign moved", 21,
         [&](tafile &) {
             return std::vector<tfloatpoint>{sign, {700, 500}};
         }},
        {"sign rotated", 23,
         [&](tafile &) {
             // The second click lies 100 units off the sign on both axes, so the direction from
             // the sign is a diagonal.
             return std::vector<tfloatpoint>{sign, {400, 600}};
         }},
        {"sign placed", 20,
         [&](tafile &) {
             return std::vector<tfloatpoint>{{700, 350}};
         }},
        {"sign deleted", 24, [&](tafile &) { return std::vector<tfloatpoint>{sign}; }},
        {"element moved", 5,
         [&](tafile &) {
             return std::vector<tfloatpoint>{sign, {600, 400}};
         }},
        {"element rotated", 32,
         [&](tafile &) {
             return std::vector<tfloatpoint>{sign, {400, 600}};
         }},
        {"element deleted", 33, [&](tafile &) { return std::vector<tfloatpoint>{sign}; }},
        {"text moved", 26,
         [&](tafile &m) {
             return std::vector<tfloatpoint>{text(m), {300, 800}};
         }},
        {"text rotated", 27,
         [&](tafile &m) {
             return std::vector<tfloatpoint>{text(m), {700, 600}};
         }},
        {"text deleted", 29, [&](tafile &m) { return std::vector<tfloatpoint>{text(m)}; }},
        {"line deleted", 7,
         [&](tafile &) {
             // The middle of the second line, far from its end points and from the sign and text.
             return std::vector<tfloatpoint>{{500, 1000}};
         }},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        // A question asked through the asker during the case is answered yes, so no dialog waits
        // for a user. The scope ends with the round, giving the next case a fresh script.
        tscriptedasker answers({mrYes});
        taskerscope scope(&answers);
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        const auto before = pictures(window);

        form_->Setcommand(c.command);
        for (const tfloatpoint &p : c.clicks(map))
            click(window, at(window, p.x, p.y));
        // The command is ended before the pictures are taken, so they show the finished edit
        // without anything drawn while the command is active.
        form_->Setcommand(0);
        QApplication::processEvents();
        // Cursor 0 also proves that an edit made with two clicks is one entry, so a single undo
        // takes it back whole.
        ASSERT_EQ(map.undo().cursor(), 0) << "one edit recorded";
        ASSERT_FALSE(window.paintpending());
        const auto edited = pictures(window);
        EXPECT_GT(differences(before.first, edited.first), 0) << "the edit shows";

        ASSERT_TRUE(form_->action("doUnDo")->isEnabled());
        form_->action("doUnDo")->trigger();
        QApplication::processEvents();
        EXPECT_FALSE(window.paintpending());
        auto shown = pictures(window);
        EXPECT_EQ(differences(before.first, shown.first), 0) << "cached picture after undo";
        EXPECT_EQ(differences(before.second, shown.second), 0) << "window after undo";

        ASSERT_TRUE(form_->action("doReDo")->isEnabled());
        form_->action("doReDo")->trigger();
        QApplication::processEvents();
        shown = pictures(window);
        // Redo is compared with the picture taken after the edit, so it must give the same pixels,
        // not merely some change.
        EXPECT_EQ(differences(edited.first, shown.first), 0) << "cached picture after redo";
        EXPECT_EQ(differences(edited.second, shown.second), 0) << "window after redo";

        map.saved = 1;
        run("&Файл/&Затваряне прозорец");
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
