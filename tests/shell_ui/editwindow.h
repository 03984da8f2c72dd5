// The fixture of the tests that edit a small map in the real main window and
// map window: the engine started once per suite, a fresh data folder and main
// window per test, a saved map of two lines with a sign and a text between
// them opened from the menu, and the pictures the window shows.
#pragma once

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
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kvtest
{

class teditwindow : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // The program folder's fonts, whatever folder an earlier suite used.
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
        dir_ = kvtest::uniquetempdir("kv_editwindow");
        std::filesystem::create_directories(dir_);
        shellsettings().reset();
        shellsettings().datadir = enginepath(dir_) + "/";
        lastfiles().clear();
        settargetavailable(ttarget::files, true);
        registermapchild();
        setfiledialoghook([this](QWidget &, const tfiledialog &) { return chosen_; });
        form_ = std::make_unique<TMainForm>();
        form_->resize(1000, 700);
        form_->show();
        QApplication::setActiveWindow(form_.get());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        for (tmapchild *window : form_->mapwindows())
            for (int32_t i = 0; i < window->mapfilecount(); ++i)
                window->mapfile(i)->saved = 1;
        form_.reset();
        setfiledialoghook(nullptr);
        setmapchildfactory(nullptr);
        lastfiles().clear();
        QApplication::processEvents();
        shellsettings().reset();
        std::filesystem::remove_all(dir_);
    }

    // A number whose sign draws something.
    static uint16_t visiblesign()
    {
        for (uint16_t n = 1; n < signtypecount; ++n)
            if (signtypes()[n].symbol != 0 && signtypes()[n].color != 0xC0C0C0)
                return n;
        return 0;
    }

    // The map saved under the name in the data folder, opened in a map
    // window from the menu and painted.
    TMDIChild &openmapfile(tafile &map, const char *name)
    {
        const std::string path = enginepath(dir_ / name);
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

    // A saved map of two lines with a sign and a text between them, opened in
    // a map window from the menu and painted.
    TMDIChild &openmap()
    {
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
        return openmapfile(map, "edit.a");
    }

    void run(const char *path)
    {
        QAction *action = form_->menuaction(QString::fromUtf8(path));
        ASSERT_NE(action, nullptr) << path;
        ASSERT_TRUE(action->isEnabled()) << path;
        action->trigger();
    }
    static void settle(TMDIChild &window)
    {
        for (int i = 0; i < 500 && window.paintpending(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
    }
    static QPoint at(TMDIChild &window, float x, float y)
    {
        const tdevicepoint p = window.canvas()->todevice(x, y);
        return QPoint(p.x, p.y);
    }
    static void click(TMDIChild &window, QPoint p)
    {
        QTest::mouseMove(window.surface(), p);
        QTest::mouseClick(window.surface(), Qt::LeftButton, Qt::NoModifier, p);
        QApplication::processEvents();
    }
    // The cached picture and what the window shows.
    static std::pair<QImage, QImage> pictures(TMDIChild &window)
    {
        const QImage *cached = window.cachedpicture();
        return {cached ? cached->copy() : QImage(), window.surface()->grab().toImage()};
    }

    std::filesystem::path dir_;
    std::vector<std::string> chosen_;
    std::unique_ptr<TMainForm> form_;
};

} // namespace kvtest
