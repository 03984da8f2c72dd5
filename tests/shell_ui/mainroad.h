// The fixture of the tests that go the program's main road through the real
// main window and map windows: a copy of the program folder, the engine
// started once per suite, a fresh data folder and main window per test, and
// the exchange file import from the menu.
#pragma once

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/registration.h"
#include "mapdoc/services/shellsvc.h"
#include "project/enginestart.h"
#include "project/findings/errlist.h"
#include "project/findings/errmarkerfile.h"
#include "project/tables/projects.h"
#include "project/ui/errlistform.h"
#include "shell/lastfiles.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/saveas.h"
#include "tests/support/tempdir.h"
#include "tests/support/userhome.h"
#include "tests/tools/zemgen.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// A point 4 cm beside the first point of the first sub-compartment boundary:
// the full data test reports the pair as close points (240), a finding the
// error list locates on the map.
inline bool plantclosepoints(std::string &text)
{
    const size_t record = text.find("\r\nL  4 ");
    if (record == std::string::npos)
        return false;
    const size_t points = text.find("\r\n", record + 2);
    const size_t end = text.find(';', points);
    if (points == std::string::npos || end == std::string::npos)
        return false;
    const std::string first = text.substr(points + 2, end - points - 2);
    double x = 0, y = 0;
    long long ident = 0;
    if (std::sscanf(first.c_str(), "%lld %lf %lf", &ident, &x, &y) != 3)
        return false;
    char extra[64];
    std::snprintf(extra, sizeof extra, " 99999999 %.4f %.4f;", x, y + 0.04);
    text.insert(end + 1, extra);
    return true;
}

// What the error list showed, and where locating its first finding of a code
// took the window.
struct tlocated {
    bool listed = false;
    std::vector<int32_t> codes;
    tcontour *marked = nullptr;
    tfloatrect view{};
    terror finding;
};

class tmainroad : public ::testing::Test
{
  protected:
    using path = std::filesystem::path;

    // The engine writes its register tables into the program folder: a copy.
    static const path &programcopy()
    {
        static const path copy = kvtest::uniquetempdir("kv_mainroad_program");
        return copy;
    }
    static std::unique_ptr<kvtest::tuserhome> &suiteuser()
    {
        static std::unique_ptr<kvtest::tuserhome> user;
        return user;
    }
    static void SetUpTestSuite()
    {
        std::filesystem::copy(path(KV_FIXTURES) / ".." / ".." / "resources", programcopy(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        setprogramfolder(programcopy());
        // The fonts come from the work folder; an earlier suite may have left its own.
        enginevars().workfolder = enginepath(programcopy()) + "/";
        ASSERT_EQ(loadfonts(), "");
        // The suite is a user of its own: its register and settings are not
        // those an earlier suite left.
        suiteuser() = std::make_unique<kvtest::tuserhome>();
        startengine();
    }
    static void TearDownTestSuite()
    {
        setprojectservice(nullptr);
        seterrmarkerstore(nullptr);
        stopengine();
        setprogramfolder({});
        enginevars().workfolder.clear();
        suiteuser().reset();
        std::filesystem::remove_all(programcopy());
    }

    void SetUp() override
    {
        dir = kvtest::uniquetempdir("kv_mainroad");
        std::filesystem::create_directories(dir / "data");
        std::filesystem::create_directories(dir / "in");
        shellsettings().reset();
        shellsettings().datadir = enginepath(dir / "data") + "/";
        lastfiles().clear();
        settargetavailable(ttarget::files, true);
        registermapchild();
        form = std::make_unique<TMainForm>();
        form->resize(1000, 700);
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        form.reset();
        setfiledialoghook(nullptr);
        setsavefiledialoghook(nullptr);
        setmapchildfactory(nullptr);
        lastfiles().setonchange(nullptr);
        lastfiles().clear();
        QApplication::processEvents();
        shellsettings().reset();
        std::filesystem::remove_all(dir);
    }

    QAction *menu(const char *item) const { return form->menuaction(QString::fromUtf8(item)); }
    void run(const char *item)
    {
        QAction *action = menu(item);
        ASSERT_NE(action, nullptr) << item;
        ASSERT_TRUE(action->isEnabled()) << item;
        action->trigger();
    }
    // Until the window's picture is painted.
    static void settle(TMDIChild &window)
    {
        for (int i = 0; i < 500 && window.paintpending(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    TMDIChild *activewindow() const { return dynamic_cast<TMDIChild *>(form->activemapwindow()); }

    // The exchange file chosen in the open dialog of the menu's import, into
    // a window of its own; the window, or null.
    TMDIChild *importfrommenu(const path &file)
    {
        setfiledialoghook(
            [file](QWidget &, const tfiledialog &) { return std::vector<std::string>{enginepath(file)}; });
        const size_t before = form->mapwindows().size();
        run("&Файл/Import/ZEM 2.10 / 2.11 / 2.12 тест лесоустройство");
        setfiledialoghook(nullptr);
        return form->mapwindows().size() == before + 1 ? activewindow() : nullptr;
    }
    // A generated project without hunting data, imported from the menu and
    // painted; the window, or null.
    TMDIChild *importgenerated(int32_t compartments, int32_t subcompartments)
    {
        tzemgenoptions options;
        options.compartments = compartments;
        options.subcompartments = subcompartments;
        options.hunting = false;
        TMDIChild *window = importfrommenu(writezem(generatezem(options), "Gora.zem"));
        if (window)
            settle(*window);
        return window;
    }
    path writezem(const tzemgenfile &generated, const char *name) const
    {
        const path file = dir / "in" / name;
        std::ofstream(file, std::ios::binary) << generated.text;
        return file;
    }

    // Files the last contour of the map's last compartment as the enterprise's
    // outline of a map read from its file: in compartment "999", under an
    // empty name, with no exchange identifier.
    static void makeoutline(tafile &map)
    {
        totdel *last = map.otdels().at(map.otdels().count() - 1);
        tcontour *c = last->contours;
        while (c && c->next)
            c = c->next;
        ASSERT_NE(c, nullptr);
        last->unlink(c);
        totdel *outline = nullptr;
        if (!map.findotdel("999", outline))
            outline = map.addotdel("999");
        c->name.clear();
        c->exchangenumber = 0;
        map.insertcontour(outline, c);
    }

    // The register makes the map's project a working one, as the register
    // form does; the map file takes the status when it is opened next.
    static void makeworking(const tafile &map)
    {
        tregisterservice *reg = registerservice();
        ASSERT_NE(reg, nullptr);
        reg->close();
        tprojectentry row;
        ASSERT_TRUE(reg->find(map.gs().code(), map.project.path, row));
        row.status = psWorking;
        reg->save(map.gs().code(), map.project.path, row);
    }
    // Closes the window from the menu and opens its map file again from the
    // last-files list; the new window, or null.
    TMDIChild *reopen(TMDIChild *window)
    {
        const std::string name = window->curmapfile()->name;
        QPointer<TMDIChild> guard(window);
        run("&Файл/&Затваряне прозорец");
        for (int i = 0; i < 100 && guard; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (guard || !form->mapwindows().empty())
            return nullptr;
        // The first entry of the list is the map file.
        std::vector<QAction *> entries;
        for (QAction *a : form->menuaction(QString::fromUtf8("&Файл"))->menu()->actions())
            if (a->objectName() == QStringLiteral("fm1"))
                entries.push_back(a);
        if (entries.size() != 1)
            return nullptr;
        entries.front()->trigger();
        TMDIChild *opened = activewindow();
        if (!opened || cp1251::uppercase(opened->curmapfile()->name) != cp1251::uppercase(name))
            return nullptr;
        settle(*opened);
        return opened;
    }

    // "Списък с грешките" from the menu: the first finding of the code is
    // located with the list's button, then the list is closed.
    tlocated locatefromlist(TMDIChild &window, int32_t code)
    {
        tlocated seen;
        QTimer::singleShot(0, [&] {
            TfErrlist *list = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *l = dynamic_cast<TfErrlist *>(w); l && l->isVisible())
                    list = l;
            if (!list)
                return;
            seen.listed = true;
            int row = -1;
            const std::vector<terrrow> &rows = list->list().rows();
            for (size_t i = 0; i < rows.size(); ++i) {
                seen.codes.push_back(rows[i].finding.cod);
                if (rows[i].finding.cod == code && row < 0)
                    row = int(i);
            }
            if (row >= 0) {
                seen.finding = rows[size_t(row)].finding;
                list->grid()->setCurrentIndex(list->grid()->model()->index(row, 0));
                list->locatebutton()->click();
                settle(window);
                seen.marked = window.markedcontour();
                seen.view = window.canvas()->worldwindow();
            }
            list->reject();
        });
        run("Списък с грешките");
        return seen;
    }

    path dir;
    std::unique_ptr<TMainForm> form;
};
