// The fixture of the numbering tests in the real main window and map window:
// compartment 12 with two neighbouring sub-compartments, compartment 13 with a
// third apart, and four loose lines of a square that no contour uses yet; the
// map opened from the menu in a project under work, and closed and read back
// from its file.
#pragma once

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "project/tables/projects.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/toolbars.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/shell_ui/editwindow.h"

#include <QAction>
#include <QApplication>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace kvtest
{

class tnumberswindow : public teditwindow
{
  protected:
    // Compartment "12" with "1" (100..500) and "2" (500..900) side by side,
    // sharing the line x = 500, labelled at (300, 300) and (700, 300);
    // compartment "13" with "3" at 100..300 x 600..800; the square
    // 600..800 x 600..800 of four lines of type 2. Saved, opened from the
    // menu, and under work in a project with its enterprise code (unless
    // codeless).
    TMDIChild &opennumbers(bool code = true)
    {
        {
            tafile map;
            totdel *o12 = maptest::otdel(map, "12");
            tline *a = maptest::addline(map, {{500, 100}, {100, 100}, {100, 500}, {500, 500}});
            tline *s = maptest::addline(map, {{500, 500}, {500, 100}});
            tline *b = maptest::addline(map, {{500, 100}, {900, 100}, {900, 500}, {500, 500}});
            maptest::addring(map, o12, "1", {{a, true}, {s, true}})->MoveTo(300, 300);
            maptest::addring(map, o12, "2", {{b, true}, {s, true}})->MoveTo(700, 300);
            maptest::addoutline(map, maptest::otdel(map, "13"), "3",
                                {{100, 600}, {300, 600}, {300, 800}, {100, 800}})
                ->MoveTo(200, 700);
            o12->MoveTo(500, 550);
            maptest::addline(map, {{600, 600}, {800, 600}}, 2);
            maptest::addline(map, {{800, 600}, {800, 800}}, 2);
            maptest::addline(map, {{800, 800}, {600, 800}}, 2);
            maptest::addline(map, {{600, 800}, {600, 600}}, 2);
            map.calcextents();
            EXPECT_TRUE(map.save(enginepath(dir_ / "numbers.a")));
        }
        chosen_ = {enginepath(dir_ / "numbers.a")};
        run("&Файл/Отваряне на прозорец");
        auto *window = dynamic_cast<TMDIChild *>(form_->activemapwindow());
        EXPECT_NE(window, nullptr);
        settle(*window);
        form_->activateWindow();
        QApplication::processEvents();
        tafile &m = *window->curmapfile();
        m.gs().open(code ? "1234" : "", m.name);
        m.project.status = psWorking;
        form_->UpdateMenuItems();
        return *window;
    }

    QAction *button(tbar bar, const char *caption)
    {
        QAction *action = form_->toolbars()->item(bar, caption);
        EXPECT_NE(action, nullptr) << caption;
        return action;
    }

    // Closes the window from the menu, answering Yes to saving, and reads
    // the map's file back.
    std::unique_ptr<tafile> closeandreadback(TMDIChild &window, bool changed)
    {
        const std::string path = window.curmapfile()->name;
        // A paint under way would put the close off until it ends.
        settle(window);
        tscriptedasker answers({mrYes});
        {
            taskerscope scope(&answers);
            run("&Файл/&Затваряне прозорец");
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(form_->mapwindows().empty());
        EXPECT_EQ(answers.asked().size(), changed ? 1u : 0u) << "closing asks about the change";
        if (!answers.asked().empty()) {
            EXPECT_NE(answers.asked()[0].text.find(" е променен"_w), std::string::npos);
        }
        auto back = std::make_unique<tafile>();
        EXPECT_TRUE(back->open(path, nullptr, 0, 0, false));
        return back;
    }

    // Names in UTF-8, looked up as the map keeps them.
    static bool haspod(tafile &map, const char *otdel, const char *pod)
    {
        tcontour *c = nullptr;
        return map.findpodotdel(wintomik(cp1251::fromutf8(otdel)), wintomik(cp1251::fromutf8(pod)), c) && c;
    }

    std::string filebytes(tafile &map)
    {
        const std::string path = enginepath(dir_ / "copy.a");
        const std::string name = map.name;
        const uint8_t saved = map.saved;
        EXPECT_TRUE(map.save(path));
        map.name = name;
        map.saved = saved;
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

} // namespace kvtest
