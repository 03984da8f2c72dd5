// Contours built in the real main window and map window: the contour bar's
// buttons, then mouse clicks on the map surface, some of them answering the
// point waits the commands run in nested loops.
#include "foundation/files.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "project/enginestart.h"
#include "project/findings/errmarkerfile.h"
#include "project/tables/gsstore.h"
#include "project/tables/projects.h"
#include "shell/cardsvc.h"
#include "shell/lastfiles.h"
#include "shell/ui/childtools.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/toolbars.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/shell_ui/editwindow.h"
#include "tests/shell_ui/pixels.h"
#include "tests/support/onpopup.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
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

// The chooser in entry mode answers with a number.
class tnumbercards : public tchooserservice
{
  public:
    bool choosepod(tmapwindow &, tafile &) override { return false; }
    bool enterpod(tmapwindow &, tafile &, std::string &name) override
    {
        name = "7";
        return true;
    }
    bool chooseotd(tmapwindow &, tafile &) override { return false; }
    bool newotd(tmapwindow &, tafile &) override { return false; }
    bool asknumber(tmapwindow &, std::string &, std::string &, bool, const tgobject *) override
    {
        return false;
    }
};

class ContourWindow : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        kvtest::teditwindow::SetUp();
        installchooserservice(&cards_);
    }
    void TearDown() override
    {
        kvtest::teditwindow::TearDown();
        installchooserservice(nullptr);
    }

    // Two squares side by side whose middle line runs past both, saved and
    // opened from the menu; compartment 12 is current.
    TMDIChild &openmap()
    {
        tafile map;
        maptest::addline(map, {{0, 0}, {2000, 0}}, 2);
        maptest::addline(map, {{2000, 0}, {2000, 1000}}, 2);
        maptest::addline(map, {{2000, 1000}, {0, 1000}}, 2);
        maptest::addline(map, {{0, 1000}, {0, 0}}, 2);
        maptest::addline(map, {{1000, -200}, {1000, 1200}}, 2);
        maptest::otdel(map, "12");
        map.calcextents();
        TMDIChild *window = &openmapfile(map, "contours.a");
        tafile &m = *window->curmapfile();
        m.gs().open("1234", m.name);
        m.findotdeltrim("12", m.curotdel);
        // Edits are allowed on a project under work.
        m.project.status = psWorking;
        m.undo().clear();
        form_->UpdateMenuItems();
        return *window;
    }
    QWidget *button(const char *caption)
    {
        QAction *action = form_->toolbars()->item(tbar::contour, caption);
        EXPECT_NE(action, nullptr) << caption;
        return action ? form_->toolbars()->bar(tbar::contour)->widgetForAction(action) : nullptr;
    }
    QString prompt() { return form_->statuspanel(2).text(); }

    // Clicks given one by one, each when the window is (or is not) waiting
    // for a point, from a timer: some of them answer a wait that a button's
    // handler runs.
    struct tstep {
        tfloatpoint point;
        bool waiting;
        bool escape = false; // Esc instead of a click
    };
    void drive(TMDIChild &window, std::vector<tstep> steps)
    {
        pending_.assign(steps.begin(), steps.end());
        prompts_.clear();
        poll(window);
    }
    // A fresh single shot each time: a timer does not fire again inside its
    // own handler, where a click may start a nested wait.
    void poll(TMDIChild &window)
    {
        QTimer::singleShot(0, form_.get(), [this, &window] {
            if (pending_.empty())
                return;
            if (window.waitingforpoint() != pending_.front().waiting) {
                poll(window);
                return;
            }
            const tstep step = pending_.front();
            pending_.pop_front();
            prompts_.push_back(prompt());
            // The lines picked so far, highlighted, with the contour bar:
            // saved for a look when KV_SHOTS names a folder.
            if (const char *folder = std::getenv("KV_SHOTS");
                folder && *folder && !step.escape && prompts_.back() == u("Посочете място за номера"))
                form_->grab().save(QString::fromUtf8(folder) + "/contour-building.png");
            poll(window);
            if (step.escape) {
                QTest::keyClick(window.surface(), Qt::Key_Escape);
                return;
            }
            // No move first: its rubber band lets events through, and this
            // handler with them.
            QTest::mouseClick(window.surface(), Qt::LeftButton, Qt::NoModifier,
                              at(window, step.point.x, step.point.y));
        });
    }
    void finish()
    {
        for (int i = 0; i < 500 && !pending_.empty(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
    }

    tnumbercards cards_;
    std::deque<tstep> pending_;
    std::vector<QString> prompts_;
};

// Each way of building the left square's contour from the contour bar: the
// contour is filed under the typed number, shown at once on the picture
// without a repaint, the history is empty, and the bar's list buttons follow
// the list of boundary lines.
TEST_F(ContourWindow, TheContourBarBuildsTheContourOnTheMap)
{
    struct tcase {
        const char *name;
        const char *start;
        std::vector<tstep> steps;
        std::vector<QString> prompts;
    };
    const tcase cases[] = {
        {"automatic closing",
         "Авто",
         {{{500, 100}, true}, {{400, 400}, true}},
         {u("Посочете точка в контура"), u("Посочете място за номера")}},
        {"lines picked after Добавяне",
         "Добавяне",
         {{{500, 0}, false},
          {{1000, 500}, false},
          {{500, 1000}, false},
          {{0, 500}, false},
          {{400, 400}, true}},
         {u("Посочете линия"), u("Посочете линия"), u("Посочете линия"), u("Посочете линия"),
          u("Посочете място за номера")}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        ASSERT_FALSE(button("Генерация")->isEnabled());
        ASSERT_FALSE(button("начало")->isEnabled());
        QWidget *start = button(c.start);
        ASSERT_NE(start, nullptr);
        ASSERT_TRUE(start->isEnabled());
        const QImage before = window.cachedpicture()->copy();

        drive(window, c.steps);
        QTest::mouseClick(start, Qt::LeftButton);
        finish();
        ASSERT_TRUE(pending_.empty());
        EXPECT_EQ(prompts_, c.prompts);

        tcontour *made = nullptr;
        ASSERT_TRUE(map.findcontourinotdel("7", map.curotdel, made));
        ASSERT_TRUE(made->calcarea());
        EXPECT_NEAR(made->area, 1e6, 1);
        EXPECT_NEAR(made->labelx, 400, 5);
        EXPECT_EQ(map.undo().count(), 0);
        EXPECT_EQ(map.saved, 0);
        EXPECT_FALSE(window.paintpending()) << "the contour is drawn on the picture";
        EXPECT_GT(kvtest::differences(before, *window.cachedpicture()), 0);
        EXPECT_FALSE(button("Генерация")->isEnabled());
        EXPECT_EQ(form_->toolbars()->item(tbar::contour, "Авто")->isChecked(), false);

        map.saved = 1;
        form_->menuaction(u("&Файл/&Затваряне прозорец"))->trigger();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The sub-compartment menu's "Нов" asks the number and starts the line
// picking; a label wait left with Esc keeps the lines listed, and
// "Регенерация", alive only while lines are listed, closes them again.
TEST_F(ContourWindow, TheMenuStartsAContourAndRegeneratesItFromTheListedLines)
{
    TMDIChild &window = openmap();
    tafile &map = *window.curmapfile();
    QAction *regenerate = form_->menuaction(u("Обекти/Подотдели/Регенерация"));
    ASSERT_NE(regenerate, nullptr);
    EXPECT_FALSE(regenerate->isEnabled());
    form_->menuaction(u("Обекти/Подотдели/Нов"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(window.currentcommand(), 66);
    EXPECT_EQ(window.newcontournumber(), "7");
    EXPECT_EQ(prompt(), u("Посочете линия"));

    drive(
        window,
        {{{500, 0}, false}, {{1000, 500}, false}, {{500, 1000}, false}, {{0, 500}, false}, {{}, true, true}});
    finish();
    ASSERT_TRUE(pending_.empty());
    EXPECT_EQ(prompts_.back(), u("Посочете място за номера"));
    tcontour *made = nullptr;
    EXPECT_FALSE(map.findcontourinotdel("7", map.curotdel, made));
    EXPECT_GT(window.contourlinecount(), 0);
    ASSERT_TRUE(regenerate->isEnabled());

    drive(window, {{{400, 400}, true}});
    regenerate->trigger();
    finish();
    ASSERT_TRUE(pending_.empty());
    EXPECT_EQ(prompts_, std::vector<QString>{u("Посочете място за номера")});
    ASSERT_TRUE(map.findcontourinotdel("7", map.curotdel, made));
    ASSERT_TRUE(made->calcarea());
    EXPECT_NEAR(made->area, 1e6, 1);
    EXPECT_NEAR(made->labelx, 400, 5);
    EXPECT_EQ(window.contourlinecount(), 0);
    EXPECT_FALSE(regenerate->isEnabled());

    map.saved = 1;
    form_->menuaction(u("&Файл/&Затваряне прозорец"))->trigger();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A right click after a finished contour cancels the command and opens the
// popup menu; "Повтори последната команда" there takes up the contour
// command again.
TEST_F(ContourWindow, RepeatingTheLastCommandAfterAContourSelectsItAgain)
{
    TMDIChild &window = openmap();
    tafile &map = *window.curmapfile();
    form_->menuaction(u("Обекти/Подотдели/Нов"))->trigger();
    QApplication::processEvents();
    drive(window, {{{500, 0}, false},
                   {{1000, 500}, false},
                   {{500, 1000}, false},
                   {{0, 500}, false},
                   {{400, 400}, true}});
    finish();
    ASSERT_TRUE(pending_.empty());
    tcontour *made = nullptr;
    ASSERT_TRUE(map.findcontourinotdel("7", map.curotdel, made));
    // Finishing leaves no command current.
    ASSERT_EQ(window.currentcommand(), 0);

    bool opened = false;
    kvtest::onpopup([&](QMenu &menu) {
        opened = true;
        QAction *repeat = menu.findChild<QAction *>(QStringLiteral("Repeatlastcomm"));
        ASSERT_NE(repeat, nullptr);
        QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(repeat).center());
    });
    QTest::mouseClick(window.surface(), Qt::RightButton, Qt::NoModifier, at(window, 1500, 500));
    QApplication::processEvents();
    EXPECT_TRUE(opened);
    EXPECT_EQ(window.currentcommand(), 66);
    EXPECT_EQ(prompt(), u("Посочете линия"));

    map.saved = 1;
    form_->menuaction(u("&Файл/&Затваряне прозорец"))->trigger();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Picked lines that do not close yet: the list buttons come alive, "начало"
// drops the lines and they go off again.
// A line the contour under construction lists, deleted by another command
// (taken out of the map into the history, as every delete does) and then
// freed by the history: the list lets go of it as it leaves, and the picture
// painted afterwards never reaches for it.
TEST_F(ContourWindow, ALineThatLeavesTheMapLeavesTheContourUnderConstruction)
{
    TMDIChild &window = openmap();
    QTest::mouseClick(button("Добавяне"), Qt::LeftButton);
    QApplication::processEvents();
    drive(window, {{{500, 0}, false}, {{1000, 500}, false}});
    finish();
    ASSERT_GE(window.contourlinecount(), 1);
    tafile &map = *window.curmapfile();
    std::vector<tline *> lines;
    for (tline *l = map.lines(2).head; l; l = l->next)
        lines.push_back(l);
    for (tline *l : lines) {
        map.removeline(l);
        map.undo().add(new tdeletecmd(map, l));
    }
    EXPECT_EQ(window.contourlinecount(), 0);
    map.undo().clear();
    window.redraw();
    for (int i = 0; i < 50 && window.painting(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    // Building goes on from an empty list.
    drive(window, {{{0, 500}, false}});
    finish();
}

TEST_F(ContourWindow, ListButtonsFollowTheBoundaryLines)
{
    TMDIChild &window = openmap();
    QTest::mouseClick(button("Добавяне"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(prompt(), u("Посочете линия"));
    drive(window, {{{500, 0}, false}, {{1000, 500}, false}, {{500, 1000}, false}});
    finish();
    // Lines that meet end to end may have become one.
    const int32_t listed = window.contourlinecount();
    EXPECT_GE(listed, 2);
    for (const char *caption : {"Генерация", "Изтриване на линия", "начало"})
        EXPECT_TRUE(button(caption)->isEnabled()) << caption;
    // A picture of the contour being built, when one is asked for.
    if (const char *shot = std::getenv("KV_CONTOUR_SHOT")) {
        form_->toolbars()->bar(tbar::contour)->show();
        QApplication::processEvents();
        EXPECT_EQ(std::system(shot), 0);
    }
    QTest::mouseClick(button("Изтриване на линия"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(window.contourlinecount(), listed - 1);
    QTest::mouseClick(button("начало"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(window.contourlinecount(), 0);
    for (const char *caption : {"Генерация", "Изтриване на линия", "начало"})
        EXPECT_FALSE(button(caption)->isEnabled()) << caption;
}
} // namespace
