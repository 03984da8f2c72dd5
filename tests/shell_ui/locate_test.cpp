// A project imported from the menu into a real map window: the finding the
// error list locates is marked so that it shows on the map.
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "layers/themefill.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "project/enginestart.h"
#include "project/findings/errmarkerfile.h"
#include "project/tables/gsstore.h"
#include "project/ui/errlistform.h"
#include "shell/lastfiles.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "tests/support/tempdir.h"
#include "tests/tools/zemgen.h"

#include <QAction>
#include <QApplication>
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

namespace fs = std::filesystem;

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// A point 4 cm beside the first point of the first sub-compartment boundary:
// the full data test reports the pair as close points (240), a finding the
// error list locates on the map.
bool plantclosepoints(std::string &text)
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

class MainRoad : public ::testing::Test
{
  protected:
    // The engine writes its register tables into the program folder: a copy.
    static const fs::path &programcopy()
    {
        static const fs::path copy = kvtest::uniquetempdir("kv_mainroad_program");
        return copy;
    }
    static void SetUpTestSuite()
    {
        fs::copy(fs::path(KV_FIXTURES) / ".." / ".." / "resources", programcopy(),
                 fs::copy_options::recursive);
        setprogramfolder(programcopy());
        enginevars().workfolder = enginepath(programcopy()) + "/";
        ASSERT_EQ(loadfonts(), "");
        startengine();
        // As the program sets itself up at its start.
        registerthemefill();
    }
    static void TearDownTestSuite()
    {
        setprojectservice(nullptr);
        seterrmarkerstore(nullptr);
        stopengine();
        setprogramfolder({});
        enginevars().workfolder.clear();
        fs::remove_all(programcopy());
    }

    void SetUp() override
    {
        dir_ = kvtest::uniquetempdir("kv_mainroad");
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data");
        fs::create_directories(dir_ / "in");
        shellsettings().reset();
        shellsettings().datadir = enginepath(dir_ / "data") + "/";
        lastfiles().clear();
        settargetavailable(ttarget::files, true);
        registermapchild();
        setfiledialoghook([this](QWidget &, const tfiledialog &) { return chosen_; });
        form_ = std::make_unique<TMainForm>();
        form_->resize(1000, 700);
        form_->show();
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
        lastfiles().setonchange(nullptr);
        lastfiles().clear();
        QApplication::processEvents();
        shellsettings().reset();
        fs::remove_all(dir_);
    }

    // A generated project with close points, imported from the menu.
    TMDIChild *importproject()
    {
        tzemgenoptions options;
        options.compartments = 2;
        options.subcompartments = 3;
        options.hunting = false;
        tzemgenfile generated = generatezem(options);
        EXPECT_TRUE(plantclosepoints(generated.text));
        const fs::path file = dir_ / "in" / "Gora.zem";
        std::ofstream(file, std::ios::binary) << generated.text;
        chosen_ = {enginepath(file)};
        run("&Файл/Import/ZEM 2.10 / 2.11 / 2.12 тест лесоустройство");
        auto *window = dynamic_cast<TMDIChild *>(form_->activemapwindow());
        if (window)
            settle(*window);
        return window;
    }

    void run(const char *path)
    {
        QAction *action = form_->menuaction(u(path));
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

    fs::path dir_;
    std::vector<std::string> chosen_;
    std::unique_ptr<TMainForm> form_;
};

// Located from the error list, the finding's sub-compartment shows marked: its
// area is drawn inverted over the map (white through an exclusive-or pen),
// the other sub-compartments and the cached picture stay as painted.
TEST_F(MainRoad, ALocatedSubCompartmentShowsItsMark)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importproject();
    ASSERT_NE(window, nullptr);
    run("Тест/Тест на данните");
    settle(*window);

    struct tseen {
        tcontour *marked = nullptr;
        QImage shown, cached;
    } seen;
    QTimer::singleShot(0, [&] {
        TfErrlist *list = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *l = dynamic_cast<TfErrlist *>(w); l && l->isVisible())
                list = l;
        if (!list)
            return;
        const std::vector<terrrow> &rows = list->list().rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].finding.cod == 240) {
                list->grid()->setCurrentIndex(list->grid()->model()->index(int(i), 0));
                list->locatebutton()->click();
                settle(*window);
                seen.marked = window->markedcontour();
                seen.shown = window->surface()->grab().toImage();
                if (const QImage *cached = window->cachedpicture())
                    seen.cached = cached->copy();
                break;
            }
        list->reject();
    });
    run("Списък с грешките");
    ASSERT_NE(seen.marked, nullptr);
    ASSERT_FALSE(seen.cached.isNull());
    ASSERT_EQ(seen.shown.size(), seen.cached.size());

    // Every few pixels: those inside the marked sub-compartment (or the parts
    // of its name) are shown inverted, those of the other sub-compartments as
    // painted. A pixel or two along the boundaries may go either way.
    tafile &map = *window->curmapfile();
    int inside = 0, inverted = 0, elsewhere = 0, unchanged = 0;
    for (int y = 2; y < seen.shown.height(); y += 6)
        for (int x = 2; x < seen.shown.width(); x += 6) {
            float wx = 0, wy = 0;
            window->canvas()->toworld(x, y, wx, wy);
            const QRgb shown = seen.shown.pixel(x, y) & 0xFFFFFF, cached = seen.cached.pixel(x, y) & 0xFFFFFF;
            bool marked = false, other = false;
            for (int32_t i = 0; i < map.otdels().count(); ++i)
                for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next)
                    if (pointincontour(c, wx, wy) == 0)
                        (c == seen.marked || (c->owner == seen.marked->owner && c->name == seen.marked->name)
                             ? marked
                             : other) = true;
            if (marked && !other) {
                ++inside;
                inverted += shown == (~cached & 0xFFFFFF) ? 1 : 0;
            } else if (other && !marked) {
                ++elsewhere;
                unchanged += shown == cached ? 1 : 0;
            }
        }
    ASSERT_GT(inside, 20);
    ASSERT_GT(elsewhere, 20);
    EXPECT_GE(inverted, inside * 95 / 100) << inverted << " of " << inside << " inverted";
    EXPECT_GE(unchanged, elsewhere * 95 / 100) << unchanged << " of " << elsewhere << " as painted";
}

} // namespace
