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
#include "tests/shell_ui/editwindow.h"
#include "tests/shell_ui/pixels.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using kvtest::differences;

class EditLoop : public kvtest::teditwindow
{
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
             for (QLineEdit *field : f.findChildren<QLineEdit *>())
                 if (field->isVisible())
                     return field;
             return nullptr;
         }},
    };
    for (const tfocus &focus : focuses) {
        SCOPED_TRACE(focus.name);
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        const auto before = pictures(window);
        ASSERT_FALSE(before.first.isNull());

        run("Обекти/Знаци/Движение");
        click(window, at(window, 300, 500));
        click(window, at(window, 700, 500));
        ASSERT_EQ(map.undo().cursor(), 0) << "the move is recorded";
        ASSERT_FALSE(window.paintpending()) << "an edit paints no map";
        run("Обекти/Знаци/Движение"); // the command again ends the rubber band
        const auto moved = pictures(window);
        EXPECT_GT(differences(before.first, moved.first), 0) << "the move shows in the picture";

        QWidget *target = focus.widget(window, *form_);
        ASSERT_NE(target, nullptr);
        target->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), target);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(map.undo().cursor(), -1) << "Ctrl+Z undid the move";
        EXPECT_FALSE(window.paintpending());
        auto shown = pictures(window);
        EXPECT_EQ(differences(before.first, shown.first), 0) << "cached picture after undo";
        EXPECT_EQ(differences(before.second, shown.second), 0) << "window after undo";
        EXPECT_FALSE(form_->action("EditUndo1")->isEnabled());
        ASSERT_TRUE(form_->action("editredo1")->isEnabled());

        // The tool bar's button.
        QWidget *redo = form_->toolbars()->bar(tbar::standard)->widgetForAction(form_->action("editredo1"));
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
        ttext *t = *map.texts(1).begin();
        float x = 0, y = 0;
        t->bounds.centre(x, y);
        return tfloatpoint{x, y};
    };
    const tfloatpoint sign{300, 500};
    struct tcase {
        const char *name;
        uint8_t command;
        std::function<std::vector<tfloatpoint>(tafile &)> clicks;
    };
    const tcase cases[] = {
        {"sign moved", 21,
         [&](tafile &) {
             return std::vector<tfloatpoint>{sign, {700, 500}};
         }},
        {"sign rotated", 23,
         [&](tafile &) {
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
             return std::vector<tfloatpoint>{{500, 1000}};
         }},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        tscriptedasker answers({mrYes});
        taskerscope scope(&answers);
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        const auto before = pictures(window);

        form_->Setcommand(c.command);
        for (const tfloatpoint &p : c.clicks(map))
            click(window, at(window, p.x, p.y));
        form_->Setcommand(0);
        QApplication::processEvents();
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
        EXPECT_EQ(differences(edited.first, shown.first), 0) << "cached picture after redo";
        EXPECT_EQ(differences(edited.second, shown.second), 0) << "window after redo";

        map.saved = 1;
        run("&Файл/&Затваряне прозорец");
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A map opened from the menu shows whole, fitted to the window as it is
// shown: every element in view and the map filling the view one way.
TEST_F(EditLoop, AMapOpenedFromTheMenuShowsWholeFittedToTheWindow)
{
    // Saved, its window closed, and opened again with "Отваряне на файл",
    // which makes a window when none is active.
    {
        TMDIChild &first = openmap();
        first.curmapfile()->saved = 1;
        run("&Файл/&Затваряне прозорец");
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_EQ(form_->activemapwindow(), nullptr);
    run("&Файл/Отваряне на файл");
    auto *opened = dynamic_cast<TMDIChild *>(form_->activemapwindow());
    ASSERT_NE(opened, nullptr);
    settle(*opened);
    TMDIChild &window = *opened;
    const tfloatrect e = window.curmapfile()->extents;
    const tfloatrect v = window.canvas()->worldwindow();
    const float ew = std::fabs(e.Right - e.Left), eh = std::fabs(e.Bottom - e.Top);
    const float vw = std::fabs(v.Right - v.Left), vh = std::fabs(v.Bottom - v.Top);
    EXPECT_GE(std::min(v.Left, v.Right), std::min(e.Left, e.Right) - 1);
    EXPECT_LE(std::max(v.Left, v.Right) - std::max(e.Left, e.Right), vw) << "the map in view";
    EXPECT_TRUE(std::min(v.Left, v.Right) <= std::min(e.Left, e.Right) &&
                std::max(v.Left, v.Right) >= std::max(e.Left, e.Right) &&
                std::min(v.Top, v.Bottom) <= std::min(e.Top, e.Bottom) &&
                std::max(v.Top, v.Bottom) >= std::max(e.Top, e.Bottom))
        << "view " << v.Left << " " << v.Top << " " << v.Right << " " << v.Bottom;
    EXPECT_TRUE(ew >= 0.8f * vw || eh >= 0.8f * vh)
        << "map " << ew << " x " << eh << ", view " << vw << " x " << vh;
}

// An element picked up again after a move or rotation and still carried
// when the user undoes or pans: the carried element goes back first, so the
// undo finds the map as its entry left it, and undoing everything gives back
// the map as it was.
TEST_F(EditLoop, UndoOrPanWhileAnElementIsCarriedPutsItBackWhereItWas)
{
    const tfloatpoint sign{300, 500};
    struct tcase {
        const char *name;
        uint8_t command;
        tfloatpoint first, second;
    };
    const tcase cases[] = {
        {"sign rotated", 23, {400, 600}, {200, 700}},
        {"element rotated", 32, {400, 600}, {200, 700}},
        {"sign moved", 21, {700, 500}, {600, 300}},
        {"element moved", 5, {700, 500}, {600, 300}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        tsign *s = &*map.signs(1).begin();
        float x0 = 0, y0 = 0, a0 = 0;
        s->GetPos(x0, y0);
        s->GetAngle(a0);

        form_->Setcommand(c.command);
        click(window, at(window, sign.x, sign.y));
        click(window, at(window, c.first.x, c.first.y));
        ASSERT_EQ(map.undo().cursor(), 0) << "one edit recorded";
        // Picked up again and carried towards another point.
        float x1 = 0, y1 = 0;
        s->GetPos(x1, y1);
        click(window, at(window, x1, y1));
        QTest::mouseMove(window.surface(), at(window, c.second.x, c.second.y));
        QApplication::processEvents();

        form_->action("doUnDo")->trigger();
        QApplication::processEvents();
        // Picked up once more and the map panned with the middle button
        // meanwhile: the pan puts it back where it was picked up.
        click(window, at(window, x0, y0));
        QTest::mouseMove(window.surface(), at(window, c.second.x, c.second.y));
        QTest::mousePress(window.surface(), Qt::MiddleButton, Qt::NoModifier, at(window, 900, 900));
        QTest::mouseRelease(window.surface(), Qt::MiddleButton, Qt::NoModifier, at(window, 900, 900));
        QApplication::processEvents();
        form_->Setcommand(0);
        QApplication::processEvents();
        float x = 0, y = 0, a = 0;
        s->GetPos(x, y);
        s->GetAngle(a);
        EXPECT_EQ(map.undo().cursor(), -1);
        EXPECT_NEAR(x, x0, 1e-3);
        EXPECT_NEAR(y, y0, 1e-3);
        EXPECT_NEAR(a, a0, 1e-5);

        map.saved = 1;
        run("&Файл/&Затваряне прозорец");
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
