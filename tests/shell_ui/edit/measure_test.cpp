// The measuring commands and the point-method buttons through the real main
// window and map window: tool-bar buttons, then mouse events on the map.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/lines.h"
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

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

std::string bytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class MeasureWindow : public kvtest::teditwindow
{
  protected:
    // A saved map of one bent line, (200,200)-(800,200)-(800,800), opened from the menu.
    TMDIChild &openmap()
    {
        tafile map;
        auto *line = new tline(&map.points(), 1);
        line->firstpoint = map.points().add(200, 200);
        map.points().add(800, 200);
        line->lastpoint = map.points().add(800, 800);
        line->calcbounds();
        map.insertline(line, 1);
        map.calcextents();
        path_ = dir_ / "measure.a";
        return openmapfile(map, "measure.a");
    }

    QAction *measureitem(const char *caption)
    {
        QAction *a = form_->toolbars()->item(tbar::measure, caption);
        EXPECT_NE(a, nullptr) << caption;
        return a;
    }
    QString status() const { return form_->statuspanel(2).text(); }

    fs::path path_;
};

// Clicks near the line's vertices snap onto them with the point button on: the
// distance command measures 600 + 600 between the three vertices, the
// coordinates command shows the vertex; the map and its file stay as they were.
TEST_F(MeasureWindow, MeasuringFromTheToolBarWithSnappedPoints)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild &window = openmap();
    tafile &map = *window.curmapfile();
    // Saved by the window, with the window's own parameters.
    window.FormSAVE();
    const std::string before = bytes(path_);

    form_->toolbars()->bar(tbar::measure)->show();
    QApplication::processEvents();
    for (const char *caption : {"Растояние", "Растояние до линия", "Периметър", "Координати",
                                "Ъгъл между две прави", "Посочен ъгъл", "Ъгъл"})
        EXPECT_TRUE(measureitem(caption)->isEnabled()) << caption;
    QAction *point = form_->toolbars()->pointmethoditem(pimpoint);
    ASSERT_TRUE(point->isEnabled());
    QTest::mouseClick(form_->toolbars()->bar(tbar::general)->widgetForAction(point), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(window.commands()->pointmethod(), pimpoint);
    EXPECT_TRUE(point->isChecked());

    // The command's body waits for its points inside the button's click.
    // The command's body waits for its points inside the button's click: one
    // step per turn of its event loop.
    QString moving;
    const std::vector<std::function<void()>> steps{
        [&] { click(window, at(window, 205, 195)); },
        [&] { click(window, at(window, 790, 210)); },
        [&] { click(window, at(window, 805, 790)); },
        [&] {
            QTest::mouseMove(window.surface(), at(window, 800, 500));
            QApplication::processEvents();
            moving = status();
            QTest::keyClick(window.surface(), Qt::Key_Escape);
        },
    };
    size_t next = 0;
    std::function<void()> drive = [&] {
        if (window.commands()->waitingforpoint())
            steps[next++]();
        if (next < steps.size())
            QTimer::singleShot(0, drive);
    };
    QTimer::singleShot(0, drive);
    QWidget *distance = form_->toolbars()->bar(tbar::measure)->widgetForAction(measureitem("Растояние"));
    ASSERT_NE(distance, nullptr);
    QTest::mouseClick(distance, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(moving.contains(u(" Общо:    1200.00 последно:    600.00"))) << moving.toStdString();
    EXPECT_TRUE(moving.startsWith(u("разстояние "))) << moving.toStdString();
    EXPECT_FALSE(window.commands()->waitingforpoint());

    QWidget *coordinates = form_->toolbars()->bar(tbar::measure)->widgetForAction(measureitem("Координати"));
    QTest::mouseClick(coordinates, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(window.currentcommand(), 41);
    click(window, at(window, 795, 205));
    ASSERT_FALSE(answers.asked().empty());
    EXPECT_EQ(answers.asked().back().text,
              cp1251::fromutf8("Локални Координати Изток 800.00 м. Север 200.00 м."));

    EXPECT_EQ(map.undo().count(), 0);
    window.FormSAVE();
    EXPECT_EQ(bytes(path_), before) << "measuring leaves the map as it was";
}

} // namespace
