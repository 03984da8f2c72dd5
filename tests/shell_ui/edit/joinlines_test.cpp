// Lines drawn and joined through the real main window and map window: the
// tool bar's buttons start the commands, mouse clicks on the map give their
// points; the map is undone, redone, saved and read back.
#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "project/enginestart.h"
#include "project/findings/errmarkerfile.h"
#include "project/tables/gsstore.h"
#include "shell/lastfiles.h"
#include "shell/mapcommands.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/toolbars.h"
#include "tests/shell_ui/editwindow.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

bool operator==(const tfloatpoint &p, const tfloatpoint &q)
{
    return p.x == q.x && p.y == q.y;
}

namespace
{

class JoinLinesWindow : public kvtest::teditwindow
{
  protected:
    // A saved map of one line, opened from the menu and painted.
    TMDIChild &openmap()
    {
        tafile map;
        map.insertline(newtwopointline(&map.points(), 1, 0, 500, 400, 500), 1);
        map.insertline(newtwopointline(&map.points(), 1, 0, 0, 1000, 1000), 1);
        map.calcextents();
        return openmapfile(map, "lines.a");
    }

    // Clicks the command's button on the line bar; the command's point waits
    // take the steps, one for each wait, until it ends.
    void runcommand(TMDIChild &window, const char *caption, std::deque<std::function<void()>> steps)
    {
        QAction *action = form_->toolbars()->item(tbar::line, caption);
        ASSERT_NE(action, nullptr) << caption;
        ASSERT_TRUE(action->isEnabled()) << caption;
        QWidget *button = form_->toolbars()->bar(tbar::line)->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        // A wait that has not yet taken the last step looks as it did when the
        // step was given; the event loop may run the timer more than once in it.
        const auto state = [&] {
            const tline *line = window.commands()->construction();
            return std::make_tuple(form_->statuspanel(2).text(), window.curmapfile()->undo().count(),
                                   line ? line->pointcount() : -1, window.commands()->rubberbandkind());
        };
        std::optional<decltype(state())> given;
        QTimer driver;
        driver.setInterval(0);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (steps.empty() || !window.waitingforpoint() || (given && *given == state()))
                return;
            given = state();
            auto step = std::move(steps.front());
            steps.pop_front();
            step();
        });
        driver.start();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        driver.stop();
        EXPECT_TRUE(steps.empty()) << caption;
        EXPECT_FALSE(window.waitingforpoint()) << caption;
    }
    std::function<void()> click(TMDIChild &window, float x, float y)
    {
        return [&window, x, y] {
            const QPoint p = at(window, x, y);
            QTest::mouseMove(window.surface(), p);
            QTest::mouseClick(window.surface(), Qt::LeftButton, Qt::NoModifier, p);
        };
    }
    std::function<void()> esc(TMDIChild &window)
    {
        return [&window] { QTest::keyClick(window.surface(), Qt::Key_Escape); };
    }
    static std::string bytes(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::vector<std::vector<tfloatpoint>> linepoints(const tafile &map)
    {
        std::vector<std::vector<tfloatpoint>> out;
        for (int type = 0; type < 256; ++type)
            for (const tline *l = map.lines(uint8_t(type)).head; l; l = l->next) {
                out.emplace_back();
                for (int32_t i = l->firstpoint; i <= l->lastpoint; ++i)
                    out.back().push_back(l->pointat(i));
            }
        return out;
    }
};

// A line drawn from the end of another and the two joined, each from its
// button; undo and redo go back to the same saved bytes, and the map saved
// after the join reads back with the one joined line.
TEST_F(JoinLinesWindow, DrawnAndJoinedUndoneAndSavedThatReadsBack)
{
    TMDIChild &window = openmap();
    tafile &map = *window.curmapfile();
    const auto save = [&](const char *name) {
        const std::string path = enginepath(dir_ / name);
        EXPECT_TRUE(map.save(path));
        map.saved = 0;
        return bytes(path);
    };
    const std::string before = save("before.a");

    runcommand(window, "new line",
               {click(window, 400, 500), click(window, 800, 500), esc(window), esc(window)});
    ASSERT_EQ(map.undo().count(), 1);
    ASSERT_EQ(map.linecount(), 3);
    const std::string drawn = save("drawn.a");

    runcommand(window, "Обединяване", {click(window, 200, 502), click(window, 600, 502), esc(window)});
    ASSERT_EQ(map.linecount(), 2);
    ASSERT_EQ(map.undo().count(), 2);
    EXPECT_FALSE(window.paintpending()) << "the join shows without a repaint";
    const std::string joined = save("joined.a");

    ASSERT_TRUE(form_->action("doUnDo")->isEnabled());
    form_->action("doUnDo")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(map.linecount(), 3);
    EXPECT_EQ(save("undone.a"), drawn);
    form_->action("doUnDo")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(save("undone2.a"), before);
    form_->action("doReDo")->trigger();
    form_->action("doReDo")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(save("redone.a"), joined);

    tafile back;
    ASSERT_TRUE(back.open(enginepath(dir_ / "redone.a"), nullptr, 0, 0, false));
    EXPECT_EQ(linepoints(back), linepoints(map));
    bool found = false;
    for (const auto &points : linepoints(back))
        found = found || (points.size() == 3 && points[0].x == 0 && points[1].x == 400 &&
                          points[2].x == 800 && points[2].y == 500);
    EXPECT_TRUE(found) << "the joined line, from 0 through 400 to 800";
}

} // namespace
