// The text imports of "Import" and "Добавяне на файл" in the real main window
// and map window: each file chosen in the main window's dialog, read into the
// current map file under its own progress window, and a file that breaks off
// in the middle leaving the map file and its unsaved edit as they were.
#include "foundation/cp1251.h"
#include "foundation/pointstore.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/readfile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "project/tables/otdpod.h"
#include "project/tables/projects.h"
#include "project/tables/projtables.h"
#include "tests/shell_ui/editwindow.h"

#include <QMdiArea>
#include <QMenu>

#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The captions of the progress windows shown while it lives.
class tprogresscaptions : public QObject
{
  public:
    tprogresscaptions() { qApp->installEventFilter(this); }
    ~tprogresscaptions() override { qApp->removeEventFilter(this); }
    tprogresscaptions(const tprogresscaptions &) = delete;
    tprogresscaptions &operator=(const tprogresscaptions &) = delete;

    std::vector<QString> captions;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *window = dynamic_cast<Tformprogressbar *>(watched))
                captions.push_back(window->windowTitle());
        return false;
    }
};

class TextImports : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        teditwindow::SetUp();
        setfiledialoghook([this](QWidget &, const tfiledialog &dialog) {
            filters_.push_back(dialog.filter);
            return chosen_;
        });
    }

    // The edit map in project AB under work, with compartment 12 and its
    // sub-compartment 1.
    TMDIChild &openproject()
    {
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        map.gs().open("AB", map.name);
        map.gs().closetables();
        totdel *otdel = map.addotdel("12");
        tcontour *contour = newpodcontour();
        contour->name = "1";
        map.insertcontour(otdel, contour);
        map.project.status = psWorking;
        form_->UpdateMenuItems();
        return window;
    }
    std::string write(const char *name, const std::string &text) const
    {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return enginepath(dir_ / name);
    }
    float areaof(tafile &map, const char *pod)
    {
        totdel *otdel = nullptr;
        tcontour *contour = nullptr;
        EXPECT_TRUE(map.findotdel("12", otdel));
        if (!*pod)
            return otdel ? otdel->area : -1;
        return otdel && map.findcontourinotdel(pod, otdel, contour) ? contour->area : -1;
    }

    std::vector<QString> filters_;
};

// Each import from its menu item: the dialog's filter, the progress window
// named after the file, and what the file brings.
TEST_F(TextImports, EachImportReadsTheChosenFileIntoTheCurrentMapFile)
{
    struct tcase {
        const char *item;
        const char *file;
        std::string text;
        const char *filter;
        std::function<void(tafile &)> check;
    };
    const tcase cases[] = {
        {"Точки (*.txt)", "p.txt", "1 4600500.00 8500500.00\n2 4600700.00 8500300.00\n", "Txt files (*.txt)",
         [](tafile &map) {
             // The map had no origin: the first large coordinates give it.
             EXPECT_EQ(map.originx, 8500000);
             EXPECT_EQ(map.originy, 4600000);
             float x = 0, y = 0;
             int32_t number = 0;
             const int32_t last = map.points().count() - 1;
             map.points().getpoint(last, x, y, number);
             EXPECT_EQ(number, 2);
             EXPECT_NEAR(x, 300, 0.01);
             EXPECT_NEAR(y, 700, 0.01);
         }},
        {"Лесоустройство", "leso.txt", "7,3,2.5\n", "Txt files (*.txt)",
         [](tafile &map) {
             tpodbfile pod(map.name, "AB");
             tpodrec rec;
             EXPECT_EQ(pod.readrec("7", "3", false, rec), 1);
             EXPECT_DOUBLE_EQ(rec.larea, 2.5);
         }},
        {"Землища", "zemls.txt", "1,x,04279\n", "Txt files (*.txt)",
         [](tafile &map) {
             tzedbfile ze(map.name, "AB");
             std::string ekatte, name;
             ze.read(1, ekatte, name);
             EXPECT_EQ(ekatte, "04279");
         }},
        {"Чeтене на *.ar", "areas.ar", "12,,3.5\n12,1,1.25\n", "AR files (*.ar)",
         [this](tafile &map) {
             EXPECT_FLOAT_EQ(areaof(map, ""), 35000);
             EXPECT_FLOAT_EQ(areaof(map, "1"), 12500);
         }},
    };
    TMDIChild &window = openproject();
    tafile &map = *window.curmapfile();
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.item);
        filters_.clear();
        chosen_ = {write(c.file, c.text)};
        const QImage before = window.cachedpicture()->copy();
        tprogresscaptions seen;
        run((std::string("&Файл/Import/") + c.item).c_str());
        EXPECT_EQ(filters_, std::vector<QString>{u(c.filter)});
        EXPECT_EQ(seen.captions, std::vector<QString>{u("Четене на ") + u(c.file)});
        EXPECT_TRUE(window.paintpending());
        settle(window);
        c.check(map);
        // Only the points are drawn: they show after the redraw.
        EXPECT_EQ(kvtest::differences(before, *window.cachedpicture()) > 0, c.item == cases[0].item);
    }
}

// They follow the items the menu tree lists, and change the map or the
// project: without the editing permission they are off.
TEST_F(TextImports, TheImportsFollowTheListedItemsAndNeedTheEditingPermission)
{
    QAction *title = form_->menuaction(u("&Файл/Import"));
    ASSERT_NE(title, nullptr);
    std::vector<QString> captions;
    for (QAction *a : title->menu()->actions())
        captions.push_back(a->text());
    const std::vector<QString> expected = {u("ZEM 2.10 / 2.11 / 2.12 тест лесоустройство"),
                                           u("*.a"),
                                           u("ZEM кадастър"),
                                           u("CAD кадастър"),
                                           u("SHP кадастър"),
                                           u("Точки (*.txt)"),
                                           u("Лесоустройство"),
                                           u("Землища"),
                                           u("Чeтене на *.ar")};
    EXPECT_EQ(captions, expected);

    TMDIChild &window = openproject();
    for (const bool working : {true, false}) {
        window.curmapfile()->project.status = working ? psWorking : psTested;
        form_->UpdateMenuItems();
        for (size_t i = 5; i < expected.size(); ++i)
            EXPECT_EQ(title->menu()->actions()[qsizetype(i)]->isEnabled(), working)
                << expected[i].toStdString();
    }
}

// A point file that breaks off in its third line: the error is told, the
// points before it are not kept, and the edit made before stays unsaved.
TEST_F(TextImports, AFileThatBreaksOffLeavesTheMapFileAsItWas)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild &window = openproject();
    tafile &map = *window.curmapfile();
    ttext *text = nullptr;
    newtextat(text, "NEW", 1, 7, 500, 500, 0, 0);
    map.inserttext(text, 1);
    map.markchanged();
    map.calcextents();
    const int32_t points = map.points().count();
    const tfloatrect extents = map.extents;

    chosen_ = {write("cut.txt", "1 4650123.40 8512345.60\n2 4650200.00 8512400.00\n3 4650300.00")};
    tprogresscaptions seen;
    run("&Файл/Import/Точки (*.txt)");
    settle(window);

    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_NE(answers.asked()[0].text.find("cut.txt"), std::string::npos) << answers.asked()[0].text;
    EXPECT_EQ(seen.captions, std::vector<QString>{u("Четене на cut.txt")});
    EXPECT_EQ(map.points().count(), points);
    EXPECT_EQ(map.originx, 0);
    EXPECT_EQ(map.originy, 0);
    EXPECT_TRUE(map.extents.equals(extents));
    EXPECT_EQ(map.saved, 0);
    EXPECT_EQ(map.textcount(), 2);
    // The window goes on: the same file whole is read.
    answers.clear();
    chosen_ = {write("whole.txt", "1 4650123.40 8512345.60\n")};
    run("&Файл/Import/Точки (*.txt)");
    EXPECT_TRUE(answers.asked().empty());
    EXPECT_EQ(map.points().count(), points + 1);
}

// "Добавяне на файл": the added map's elements come in, the view shows the
// new extents with the old view kept in the history, and the ten saved
// windows are reset only by a file of another folder.
TEST_F(TextImports, AddingAMapFileResetsTheSavedWindowsOnlyFromAnotherFolder)
{
    for (const bool otherfolder : {false, true}) {
        SCOPED_TRACE(otherfolder ? "another folder" : "the same folder");
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        // The saved windows start as the map's extents.
        const tfloatrect opened = map.extents;
        window.zoomby(0.5);
        window.savewindow(3);
        const tfloatrect saved = window.savedwindow(3);

        tafile added;
        added.insertline(newtwopointline(&added.points(), 1, 5000, 5000, 6000, 6000), 1);
        added.calcextents();
        const fs::path folder = otherfolder ? dir_ / "other" : dir_;
        fs::create_directories(folder);
        const std::string path = enginepath(folder / "added.a");
        ASSERT_TRUE(added.save(path));
        const int32_t lines = map.linecount();
        chosen_ = {path};
        run("&Файл/Добавяне на файл");
        settle(window);

        EXPECT_EQ(map.linecount(), lines + 1);
        EXPECT_GE(map.extents.Right, 6000);
        EXPECT_TRUE(window.canvas()->worldwindow().containsrect(map.extents));
        for (int32_t i = 0; i < 10; ++i) {
            const tfloatrect expected = otherfolder ? map.extents : i == 3 ? saved : opened;
            EXPECT_TRUE(window.savedwindow(i).equals(expected)) << i;
        }
        ASSERT_TRUE(window.undozoom());
        EXPECT_TRUE(window.canvas()->worldwindow().equals(saved));

        map.saved = 1;
        form_->menuaction(u("&Файл/&Затваряне прозорец"))->trigger();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
