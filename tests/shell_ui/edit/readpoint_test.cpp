// The coordinates dialog of keyboard point input: what it shows and reads
// back, relative or in full, and a line drawn through the real main window
// with the keyboard method, its points typed into the dialog.
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/services/shellsvc.h"
#include "project/enginestart.h"
#include "project/findings/errmarkerfile.h"
#include "shell/lastfiles.h"
#include "shell/mapcommands.h"
#include "shell/settings.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/readpoint.h"
#include "shell/ui/toolbars.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The hook's script: one step per dialog shown, each answering it.
std::deque<std::function<void(TFreadpoint &)>> answers;
// Runs as the dialog's static hook. Steps are taken from the front, so the queue gives the order
// in which dialogs are expected. A dialog with no step left fails the test and returns before
// front() is called on an empty deque.
void answer(TFreadpoint &dialog)
{
    ASSERT_FALSE(answers.empty());
    // The step is moved out and popped before it runs, so a dialog opened from inside it would get
    // the next step and not the same one.
    auto step = std::move(answers.front());
    answers.pop_front();
    step(dialog);
}

// One run of the dialog over the point (12.5, 30) with the origin (500, 300). The texts are those
// seen before the typing; x and y are what the caller's variables hold afterwards, without the
// origin, and stay 12.5 and 30 on a cancel.
struct tdialogcase {
    const char *what;
    bool full;                                 // "fullcoord" at the start
    std::function<void(TFreadpoint &)> typing; // what the user does
    const char *east, *north;                  // the fields as shown
    bool ok;
    double x, y; // the point read back (relative)
};

class ReadPointDialog : public ::testing::Test
{
  protected:
    void SetUp() override { shelloptions().reset(); }
    void TearDown() override
    {
        TFreadpoint::sethook(nullptr);
        answers.clear();
        shelloptions().reset();
    }
};

TEST_F(ReadPointDialog, ShowsAndReadsThePointRelativeOrInFull)
{
    // Makes the typing step of a case; a null text leaves that field as the dialog filled it. The
    // inner function copies the two pointers because it runs after this one has returned.
    const auto type = [](const char *east, const char *north) {
        return [east, north](TFreadpoint &d) {
            if (east)
                d.eastfield()->setText(u(east));
            if (north)
                d.northfield()->setText(u(north));
        };
    };
    // In full coordinates 12.5 + 500 is shown as 512.50 and 30 + 300 as 330.00; a typed 513 comes
    // back as 513 - 500 = 13. A text that is no number, such as abc, gives back the starting
    // value.
    const std::vector<tdialogcase> cases{
        {"relative, typed", false, type("20", "40.25"), "12.50", "30.00", true, 20, 40.25},
        {"full: the origin is added and subtracted", true, type("513", nullptr), "512.50", "330.00", true, 13,
         30},
        {"letters keep the coordinate", true, type("abc", "x1"), "512.50", "330.00", true, 12.5, 30},
        {"a typed value survives the switch to full", false,
         [](TFreadpoint &d) {
             d.eastfield()->setText("14");
             d.fullbox()->click();
             // The 14 is not confirmed yet, so the switch has to read the field before rewriting
             // it: 14 + 500 gives 514.00, where the starting point would give 512.50.
             EXPECT_EQ(d.eastfield()->text(), "514.00");
             EXPECT_TRUE(shelloptions().fullcoord);
         },
         "12.50", "30.00", true, 14, 30},
        {"Enter in the first field moves on, Enter in the second confirms", false,
         [](TFreadpoint &d) {
             d.eastfield()->setText("1");
             // The first Return must leave the dialog open, as the north value is typed only after
             // it. The second accepts, so the common step below sees Accepted and does not confirm
             // again.
             QTest::keyClick(d.eastfield(), Qt::Key_Return);
             d.northfield()->setText("2");
             QTest::keyClick(d.northfield(), Qt::Key_Return);
         },
         "12.50", "30.00", true, 1, 2},
        {"Esc cancels", false, [](TFreadpoint &d) { QTest::keyClick(d.eastfield(), Qt::Key_Escape); },
         "12.50", "30.00", false, 12.5, 30},
    };
    TFreadpoint::sethook(answer);
    for (const tdialogcase &k : cases) {
        SCOPED_TRACE(k.what);
        // Set before the dialog is built, since the step expects the box and the texts to follow
        // this option from the start.
        shelloptions().fullcoord = k.full;
        answers.push_back([&k](TFreadpoint &d) {
            EXPECT_EQ(d.windowTitle(), u("Координати на точка"));
            EXPECT_EQ(d.eastfield()->text(), k.east);
            EXPECT_EQ(d.northfield()->text(), k.north);
            EXPECT_EQ(d.fullbox()->isChecked(), k.full);
            EXPECT_TRUE(d.methoditem(pimkeyboard)->isChecked());
            k.typing(d);
            // The steps that do not close the dialog leave "Ok" to it.
            if (d.isVisible() && d.result() != QDialog::Accepted && k.ok)
                d.confirm();
        });
        TFreadpoint dialog(pimkeyboard, nullptr);
        double x = 12.5, y = 30;
        EXPECT_EQ(dialog.Execute(x, y, 500, 300), k.ok);
        EXPECT_DOUBLE_EQ(x, k.x);
        EXPECT_DOUBLE_EQ(y, k.y);
    }
}

TEST_F(ReadPointDialog, AMethodButtonTellsTheMainWindow)
{
    std::vector<int> told;
    // The dialog is not executed here: triggering the item is enough to call the function once and
    // to move the check mark to the other method.
    TFreadpoint dialog(pimkeyboard, [&told](int method) { told.push_back(method); });
    EXPECT_EQ(dialog.methoditem(pimkeyboard)->text(), u("КЛ"));
    EXPECT_EQ(dialog.methoditem(pimkeyboard)->toolTip(), u("Mетод клавиaтура"));
    dialog.methoditem(pimcursor)->trigger();
    EXPECT_EQ(told, std::vector<int>{pimcursor});
    EXPECT_TRUE(dialog.methoditem(pimcursor)->isChecked());
    EXPECT_FALSE(dialog.methoditem(pimkeyboard)->isChecked());
}

class ReadPointWindow : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        enginevars().workfolder.clear();
        ASSERT_EQ(loadfonts(), "");
        startengine();
    }
    static void TearDownTestSuite()
    {
        setprojectservice(nullptr);
        seterrmarkerstore(nullptr);
        stopengine();
    }

    void SetUp() override
    {
        dir_ = kvtest::uniquetempdir("kv_readpoint");
        fs::create_directories(dir_);
        shellsettings().reset();
        shelloptions().reset();
        shellsettings().datadir = enginepath(dir_) + "/";
        lastfiles().clear();
        settargetavailable(ttarget::files, true);
        registermapchild();
        // The hook reads chosen_ only when it is called, so openmap can name the file later. It
        // holds a pointer to this fixture and therefore has to be removed in TearDown.
        setfiledialoghook([this](QWidget &, const tfiledialog &) { return chosen_; });
        form_ = std::make_unique<TMainForm>();
        form_->resize(1000, 700);
        form_->show();
        QApplication::setActiveWindow(form_.get());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        TFreadpoint::sethook(nullptr);
        answers.clear();
        // The test leaves saved at 0, so the open maps are marked as saved before the form is
        // destroyed and closing finds no unsaved changes.
        for (tmapchild *window : form_->mapwindows())
            for (int32_t i = 0; i < window->mapfilecount(); ++i)
                window->mapfile(i)->saved = 1;
        form_.reset();
        setfiledialoghook(nullptr);
        setmapchildfactory(nullptr);
        lastfiles().clear();
        QApplication::processEvents();
        shellsettings().reset();
        shelloptions().reset();
        fs::remove_all(dir_);
    }

    // A saved map of two lines with an origin, opened from the menu and painted.
    TMDIChild &openmap()
    {
        tafile map;
        map.originx = 500;
        map.originy = 300;
        map.insertline(newtwopointline(&map.points(), 1, 0, 500, 400, 500), 1);
        map.insertline(newtwopointline(&map.points(), 1, 0, 0, 1000, 1000), 1);
        map.calcextents();
        const std::string path = enginepath(dir_ / "lines.a");
        EXPECT_TRUE(map.save(path));
        chosen_ = {path};
        QAction *open = form_->menuaction(u("&Файл/Отваряне на прозорец"));
        EXPECT_NE(open, nullptr);
        open->trigger();
        auto *window = dynamic_cast<TMDIChild *>(form_->activemapwindow());
        EXPECT_NE(window, nullptr);
        // At most 500 rounds of up to 20 ms limit the wait to about ten seconds, so a paint that
        // stays pending does not hold the test forever.
        for (int i = 0; i < 500 && window->paintpending(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        form_->activateWindow();
        QApplication::processEvents();
        return *window;
    }
    void press(tbar bar, const char *caption)
    {
        QAction *action = form_->toolbars()->item(bar, caption);
        ASSERT_NE(action, nullptr) << caption;
        ASSERT_TRUE(action->isEnabled()) << caption;
        // The click goes to the button itself and not to the action, so the toolbar is tested too.
        // A failed assertion leaves only this helper; the calling test goes on.
        QWidget *button = form_->toolbars()->bar(bar)->widgetForAction(action);
        ASSERT_NE(button, nullptr) << caption;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    static std::string bytes(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
    std::vector<std::string> chosen_;
    std::unique_ptr<TMainForm> form_;
};

// "КЛ" pressed, then "new line": every point is typed into the dialog, in
// full coordinates for the second; two cancels end the line and the command.
// Undo and redo go back to the same bytes and the saved map reads back.
TEST_F(ReadPointWindow, ALineDrawnWithTypedPointsIsSavedAndReadsBack)
{
    TMDIChild &window = openmap();
    tafile &map = *window.curmapfile();
    ASSERT_EQ(map.originx, 500);
    const auto save = [&](const char *name) {
        const std::string path = enginepath(dir_ / name);
        EXPECT_TRUE(map.save(path));
        // The copies serve for comparison only, so the flag is put to 0 by hand, whatever save()
        // left in it.
        map.saved = 0;
        return bytes(path);
    };
    const std::string before = save("before.a");

    // The method is chosen first, because the line command asks for its first point as soon as it
    // is pressed.
    press(tbar::general, "КЛ");
    EXPECT_EQ(window.commands()->pointmethod(), pimkeyboard);
    EXPECT_TRUE(form_->toolbars()->pointmethoditem(pmCadLine)->isChecked());

    std::vector<QString> prompts;
    const auto typed = [&](const char *east, const char *north) {
        return [&, east, north](TFreadpoint &d) {
            prompts.push_back(form_->statuspanel(2).text());
            d.eastfield()->setText(u(east));
            d.northfield()->setText(u(north));
            d.confirm();
        };
    };
    const auto cancel = [&](TFreadpoint &d) {
        prompts.push_back(form_->statuspanel(2).text());
        d.reject();
    };
    // The first point is (100, 200) without the origin. The second is typed as (800, 500), which
    // less the origin (500, 300) is stored as (300, 200).
    answers = {typed("100", "200"),
               [&](TFreadpoint &d) {
                   // Full coordinates from here on: the origin is added in the dialog.
                   d.fullbox()->click();
                   EXPECT_EQ(d.eastfield()->text(), "500.00"); // the caller's point starts at 0
                   d.eastfield()->setText("800");
                   d.northfield()->setText("500");
                   d.confirm();
               },
               cancel, cancel};
    TFreadpoint::sethook(answer);
    press(tbar::line, "new line");
    // All the dialogs come up within press(), so the queue is already empty here; a fifth one
    // would have failed in answer().
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(window.waitingforpoint());
    // Four dialogs are shown but three prompts noted, as the step for the second point records
    // none.
    EXPECT_EQ(prompts, std::vector<QString>(3, u("Въведете точка")));
    EXPECT_EQ(form_->statuspanel(2).text(), "");
    ASSERT_EQ(map.linecount(), 3);
    // The whole line is one undo step, so the single undo below must bring back the file byte for
    // byte.
    ASSERT_EQ(map.undo().count(), 1);
    EXPECT_EQ(map.saved, 0);
    const std::string drawn = save("drawn.a");

    form_->action("doUnDo")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(save("undone.a"), before);
    form_->action("doReDo")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(save("redone.a"), drawn);

    tafile back;
    ASSERT_TRUE(back.open(enginepath(dir_ / "redone.a"), nullptr, 0, 0, false));
    bool found = false;
    // The type of the new line is not assumed, so the lists of all 256 types are searched. The
    // counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int type = 0; type < 256; ++type)
        for (const tline *l = back.lines(uint8_t(type)).head; l; l = l->next)
            if (l->pointcount() == 2) {
                // Neither line made by openmap has these ends, so only the typed one can match.
                // Whole numbers this small are exact in floating point and can be compared with
                // ==.
                const tfloatpoint a = l->pointat(l->firstpoint), b = l->pointat(l->lastpoint);
                found = found || (a.x == 100 && a.y == 200 && b.x == 300 && b.y == 200);
            }
    EXPECT_TRUE(found) << "the typed line, from (100, 200) to the full (800, 500)";
}

} // namespace
