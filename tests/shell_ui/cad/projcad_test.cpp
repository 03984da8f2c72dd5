// The project register form from the main window's menu, over a register of
// a few projects: what it lists and filters, the project it opens and whether
// that map may be changed, the rows it deletes, and its placement.
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/params.h"
#include "mapdoc/file/afileformat.h"
#include "mapdoc/services/cadsvc.h"
#include "platform/ini/inifile.h"
#include "project/tables/tablelayer.h"
#include "shell/projcad.h"
#include "shell/ui/projcad.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/support/projregister.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <iterator>

namespace
{

namespace fs = std::filesystem;

std::string filebytes(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A cadastral file of a map, known by its name only.
class tcadfile : public tafilec
{
  public:
    explicit tcadfile(std::string name) : name_(std::move(name)) {}
    const std::string &name() const override { return name_; }
    int32_t csystem() const override { return 9; }
    bool shown() const override { return shown_; }
    void setshown(bool shown) override { shown_ = shown; }
    std::string ftype() const override { return ".A"; }
    std::string zemlcode() const override { return {}; }
    void setzeml(std::string_view) override {}
    void paint(const bool &, trealcanvas &) override {}
    void paintthemes(const bool &, trealcanvas &) override {}
    bool findline(trealcanvas &, float, float, float &, float &, int32_t &, double &, tline *&) override
    {
        return false;
    }
    bool locateobject(int32_t, std::string_view, int32_t) override { return false; }

  private:
    std::string name_;
    bool shown_ = true;
};

class ProjCadRoad : public tmainroad
{
  protected:
    void SetUp() override
    {
        tmainroad::SetUp();
        projcadmemory().reset();
        registerprojcad();
        form->UpdateMenuItems();
    }
    void TearDown() override
    {
        for (tmapchild *window : form->mapwindows())
            for (int32_t i = 0; i < window->mapfilecount(); ++i)
                window->mapfile(i)->saved = 1;
        projcadmemory().reset();
        settargetavailable(ttarget::projregister, false);
        tmainroad::TearDown();
    }

    static fs::path registerpath() { return nativepath(registerfolder()); }
    std::string registerbytes() const
    {
        return filebytes(registerpath() / "projects.dbf") + filebytes(registerpath() / "cadloc.dbf");
    }

    // A generated project imported from the menu, its window closed again;
    // its register row is the first of the register written then, in the
    // status given, with two other projects whose map files are missing.
    void makeregister(int32_t status)
    {
        if (mapname.empty()) {
            tzemgenoptions options;
            options.compartments = 2;
            options.subcompartments = 3;
            options.hunting = false;
            TMDIChild *window = importfrommenu(writezem(generatezem(options), "Gora.zem"));
            ASSERT_NE(window, nullptr);
            settle(*window);
            const tafile &map = *window->curmapfile();
            mapname = map.name;
            // What the import's tests said is not the form's.
            if (auto *scripted = dynamic_cast<tscriptedasker *>(asker()))
                scripted->clear();
            mine = {map.projid, map.gs().code(),   2000,           map.project.path,
                    0,          map.project.gsime, map.project.cs, ""};
            closewindows();
        }
        mine.status = status;
        tablelayer().projects()->close();
        tablelayer().cadloc()->close();
        kvtest::writeregister(registerpath(),
                              {
                                  mine,
                                  {mine.projid + 1, "34", 1990, "CD/CD.A", psAccepted, "", 0, ""},
                                  {mine.projid + 2, "56", 2030, "EF/EF.A", psTested, "", 0, ""},
                              },
                              {
                                  {mine.projid + 1, "11111", true, "CD/11111.A", ".A"},
                                  {mine.projid, "22222", true, "KAD/22222.A", ".A"},
                                  {mine.projid, "33333", true, "KAD/33333.A", ".A"},
                              });
    }
    void closewindows()
    {
        for (tmapchild *window : form->mapwindows()) {
            for (int32_t i = 0; i < window->mapfilecount(); ++i)
                window->mapfile(i)->saved = 1;
            delete window;
        }
        QApplication::processEvents();
    }
    // The form from the menu, driven while it is up; closed afterwards when
    // the drive left it open. False when it did not come up.
    bool withform(const std::function<void(Tfprojcad &)> &drive)
    {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto *f = dynamic_cast<Tfprojcad *>(QApplication::activeModalWidget());
            if (!f)
                return;
            shown = true;
            QApplication::processEvents();
            drive(*f);
            if (f->isVisible())
                f->reject();
        });
        run("Горскостопански планове");
        return shown;
    }
    static std::vector<std::string> codes(Tfprojcad &f)
    {
        std::vector<std::string> out;
        QAbstractItemModel &model = *f.projectgrid()->model();
        for (int row = 0; row < model.rowCount(); ++row)
            out.push_back(towin(model.index(row, 0).data().toString()));
        return out;
    }
    void select(Tfprojcad &f, std::string_view gs)
    {
        QAbstractItemModel &model = *f.projectgrid()->model();
        for (int row = 0; row < model.rowCount(); ++row)
            if (towin(model.index(row, 0).data().toString()) == gs) {
                f.projectgrid()->setCurrentIndex(model.index(row, 1));
                return;
            }
        ADD_FAILURE() << "no row " << gs;
    }
    // The form's placement section as the program's start makes it.
    static void freshstart()
    {
        tcollection &list = paramslist();
        for (int32_t i = list.count() - 1; i >= 0; --i)
            if (auto *p = dynamic_cast<tgridformparams *>(list.at<tbaseobj>(i));
                p && p->section() == "fprojcad") {
                list.remove(p);
                delete p;
            }
        registerprojcad();
    }
    // Press, release, then the second press as the double click it is.
    static void doubleclick(QWidget *w, QPoint at)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        const QPointF global = w->mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &press);
        QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                          {});
        QApplication::sendEvent(w, &twice);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton,
                            {});
        QApplication::sendEvent(w, &release);
    }
    static void shot(QWidget &w, const char *name)
    {
        if (const char *folder = std::getenv("KV_SHOTS"); folder && *folder)
            w.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }

    std::string mapname;
    kvtest::tregproject mine;
};

} // namespace

TEST_F(ProjCadRoad, TheMenuShowsTheRegisterAndTheBoxesFilterIt)
{
    tscriptedasker asker;
    taskerscope scope(&asker);
    makeregister(psWorking);
    ASSERT_TRUE(menu("Горскостопански планове")->isEnabled());
    const std::string before = registerbytes();
    std::vector<std::vector<std::string>> seen;
    QString caption;
    ASSERT_TRUE(withform([&](Tfprojcad &f) {
        caption = f.windowTitle();
        shot(f, "projcad");
        // By year, and each box as the user clicks it.
        seen.push_back(codes(f));
        f.statusbox(0)->click();
        seen.push_back(codes(f));
        f.statusbox(1)->click();
        seen.push_back(codes(f));
        f.statusbox(2)->click();
        seen.push_back(codes(f));
        f.statusbox(1)->click();
        seen.push_back(codes(f));
        // A title with a tag of its name orders the register; one without does not.
        f.statusbox(0)->click();
        f.statusbox(2)->click();
        QTest::mouseClick(f.projectgrid()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(f.projectgrid()->columnViewportPosition(0) + 5, 5));
        seen.push_back(codes(f));
        QTest::mouseClick(f.projectgrid()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(f.projectgrid()->columnViewportPosition(1) + 5, 5));
        seen.push_back(codes(f));
        // Left with "Изход": the boxes hold for the next showing.
        f.statusbox(0)->click();
        f.findChild<QPushButton *>("Button1")->click();
    }));
    EXPECT_EQ(caption, QString::fromUtf8("Файл на проекта"));
    const std::string a = mine.gs;
    using v = std::vector<std::string>;
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0], (v{"34", a, "56"}));
    EXPECT_EQ(seen[1], (v{"34", a}));
    EXPECT_EQ(seen[2], (v{a}));
    EXPECT_EQ(seen[3], v{});
    EXPECT_EQ(seen[4], (v{"34"}));
    v sorted{a, "34", "56"};
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(seen[5], sorted);
    EXPECT_EQ(seen[6], seen[5]);
    std::vector<std::string> again;
    ASSERT_TRUE(withform([&](Tfprojcad &f) { again = codes(f); }));
    std::vector<std::string> expected{a, "34"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(again, expected);
    // Reading the register wrote nothing.
    EXPECT_EQ(registerbytes(), before);
    EXPECT_TRUE(asker.asked().empty());
}

// A project opened from the register is editable as a working copy only.
TEST_F(ProjCadRoad, AProjectOpensInAMapWindowEditableWhenWorking)
{
    tscriptedasker asker;
    taskerscope scope(&asker);
    struct tcase {
        int32_t status;
        bool maybechanged;
    };
    for (const tcase c : {tcase{psWorking, true}, tcase{psAccepted, false}, tcase{psTested, false}}) {
        SCOPED_TRACE(c.status);
        makeregister(c.status);
        const std::string before = registerbytes();
        bool closed = false;
        ASSERT_TRUE(withform([&](Tfprojcad &f) {
            select(f, mine.gs);
            const QModelIndex cell = f.projectgrid()->currentIndex();

            doubleclick(f.projectgrid()->viewport(), f.projectgrid()->visualRect(cell).center());
            closed = !f.isVisible();
        }));
        EXPECT_TRUE(closed);
        ASSERT_EQ(form->mapwindows().size(), 1u);
        TMDIChild *window = activewindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(cp1251::uppercase(window->curmapfile()->name), cp1251::uppercase(mapname));
        EXPECT_EQ(window->mapfilemaybechanged(), c.maybechanged);
        EXPECT_EQ(menu("&Файл/Запис на файл")->isEnabled(), c.maybechanged);
        EXPECT_EQ(registerbytes(), before);
        settle(*window);

        // The form opened over the window has its project under the cursor.
        std::string current;
        ASSERT_TRUE(withform([&](Tfprojcad &f) {
            const QModelIndex at = f.projectgrid()->currentIndex();
            current = towin(at.sibling(at.row(), 0).data().toString());
        }));
        EXPECT_EQ(current, mine.gs);
        closewindows();
    }
    EXPECT_TRUE(asker.asked().empty());
}

// A project whose map file is gone is said, and the user stays in the register.
TEST_F(ProjCadRoad, AMissingMapFileIsSaidAndTheFormStays)
{
    tscriptedasker asker;
    taskerscope scope(&asker);
    makeregister(psTested);
    bool open = false;
    ASSERT_TRUE(withform([&](Tfprojcad &f) {
        select(f, "34");
        f.menuitem(f.projectmenu(), QString::fromUtf8("Покажи проект"))->trigger();
        open = f.isVisible();
        // A double click on a title opens nothing.
        doubleclick(f.projectgrid()->horizontalHeader()->viewport(),
                    QPoint(f.projectgrid()->columnViewportPosition(3) + 5, 5));
    }));
    EXPECT_TRUE(open);
    EXPECT_TRUE(form->mapwindows().empty());
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, std::string("Файлът "_w) + shellsettings().datadir + "CD/CD.A" +
                                         std::string(" не е намерен."_w));
}

// Deleting asks first; Yes takes the project's locations, its row and the
// cadastral files of its locations from the active window's map.
TEST_F(ProjCadRoad, DeletingAProjectAsksAndTakesItsCadastreAlong)
{
    makeregister(psWorking);
    form->openfile(mapname);
    TMDIChild *window = activewindow();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    for (const char *source : {"KAD/22222.A", "KAD/33333.A", "CD/11111.A"})
        map.cadastres().insert(std::make_unique<tcadfile>(shellsettings().datadir + source));

    for (const int answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer);
        tscriptedasker asker({answer});
        taskerscope scope(&asker);
        std::vector<std::string> left;
        int locations = -1;
        ASSERT_TRUE(withform([&](Tfprojcad &f) {
            locations = f.cadlocgrid()->model()->rowCount();
            f.updatemenus();
            QAction *item = f.menuitem(f.projectmenu(), QString::fromUtf8("Изтрий проект"));
            ASSERT_TRUE(item->isEnabled());
            item->trigger();
            left = codes(f);
        }));
        EXPECT_EQ(locations, 2);
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_EQ(asker.asked()[0].text,
                  std::string("Наистина ли желаете да изтриете информацията за проекта на "_w) + mine.gs +
                      " " + mine.gsime + "?");
        const bool yes = answer == mrYes;
        EXPECT_EQ(left.size(), yes ? 2u : 3u);
        EXPECT_EQ(map.cadastres().count(), yes ? 1 : 3);
    }
    EXPECT_EQ(map.cadastres().at(0)->name(), shellsettings().datadir + "CD/11111.A");
    tablelayer().projects()->close();
    tablelayer().cadloc()->close();
    db::Table projects(registerpath() / "projects.dbf", db::Table::Mode::readonly);
    db::Table locations(registerpath() / "cadloc.dbf", db::Table::Mode::readonly);
    EXPECT_EQ(projects.physicalcount(), 2u);
    EXPECT_EQ(locations.physicalcount(), 1u);
}

// The cadastral commands wait for the cadastral files; closing a project needs a window.
TEST_F(ProjCadRoad, CommandsWithoutTheirSubjectAreDisabled)
{
    makeregister(psTested);
    std::vector<bool> enabled;
    ASSERT_TRUE(withform([&](Tfprojcad &f) {
        f.updatemenus();
        for (const char *caption : {"Покажи проект", "Добави проект", "Изтрий проект", "Затвори проект"})
            enabled.push_back(f.menuitem(f.projectmenu(), QString::fromUtf8(caption))->isEnabled());
        for (const char *caption : {"Покажи кадастър", "Добави кадастър", "Добави кадастър/от ZEM",
                                    "Добави кадастър/от CAD", "Добави кадастър/от .А", "Изтрий кадастър"})
            enabled.push_back(f.menuitem(f.cadlocmenu(), QString::fromUtf8(caption))->isEnabled());
        shot(f, "projcad-menu");
    }));
    EXPECT_EQ(enabled,
              (std::vector<bool>{true, true, true, false, false, false, false, false, false, false}));
}

// Placement and column widths go to the settings file and come back from it.
TEST_F(ProjCadRoad, PlacementAndColumnWidthsRoundTripThroughTheSettingsFile)
{
    makeregister(psTested);
    freshstart();
    ASSERT_TRUE(withform([&](Tfprojcad &f) {
        f.resize(700, 480);
        f.projectgrid()->setColumnWidth(1, 222);
        f.cadlocgrid()->setColumnWidth(2, 133);
        f.findChild<QPushButton *>("Button1")->click();
    }));
    const fs::path file = dir / "kvellorn3.ini";
    {
        ini::IniFile ini(file);
        saveparams(ini);
        std::string error;
        ASSERT_TRUE(ini.save(error)) << error;
    }
    // The next start: the form's section made afresh, then the file read.
    freshstart();
    {
        ini::IniFile ini(file);
        loadparams(ini);
    }
    QSize size;
    int width1 = 0, width2 = 0;
    ASSERT_TRUE(withform([&](Tfprojcad &f) {
        size = f.size();
        width1 = f.projectgrid()->columnWidth(1);
        width2 = f.cadlocgrid()->columnWidth(2);
    }));
    EXPECT_EQ(size, QSize(700, 480));
    EXPECT_EQ(width1, 222);
    EXPECT_EQ(width2, 133);
}

// A register that refuses the delete keeps its rows, and the map keeps the
// cadastral files the rows name.
TEST_F(ProjCadRoad, ARefusedDeleteLeavesTheMapItsCadastre)
{
    makeregister(psWorking);
    form->openfile(mapname);
    TMDIChild *window = activewindow();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    for (const char *source : {"KAD/22222.A", "KAD/33333.A"})
        map.cadastres().insert(std::make_unique<tcadfile>(shellsettings().datadir + source));
    tcadlocdbfile &locations = *tablelayer().cadloc();
    locations.setreadonlyopen(true);
    locations.close();
    tscriptedasker asker({mrYes});
    taskerscope scope(&asker);
    std::vector<std::string> left;
    ASSERT_TRUE(withform([&](Tfprojcad &f) {
        f.deleteproject();
        left = codes(f);
    }));
    locations.setreadonlyopen(false);
    locations.close();
    EXPECT_EQ(asker.asked().size(), 2u); // the question, then the refusal
    EXPECT_EQ(left.size(), 3u);
    EXPECT_EQ(map.cadastres().count(), 2);
}

// A working copy: the project's files copied beside its folder, the window's
// map re-pointed to the copy, which is registered as working and may be
// changed; the accepted project keeps its row. A second copy asks first.
TEST_F(ProjCadRoad, AWorkingCopyIsMadeRegisteredAndEditable)
{
    makeregister(psAccepted);
    std::string folder, name, extension;
    splitpathname(mapname, folder, name, extension);
    const std::string working = folder.substr(0, folder.size() - 1) + "_RAB/";
    for (const int replace : {int(-1), int(mrNo)}) {
        SCOPED_TRACE(replace);
        tscriptedasker asker({mrYes, replace});
        taskerscope scope(&asker);
        ASSERT_TRUE(withform([&](Tfprojcad &f) {
            select(f, mine.gs);
            f.workingproject();
        }));
        ASSERT_EQ(asker.asked().size(), replace < 0 ? 1u : 2u);
        // Refused, the project is open as it was, beside the copy's window.
        const bool made = replace < 0;
        EXPECT_EQ(form->mapwindows().size(), made ? 1u : 2u);
        TMDIChild *window = activewindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->curmapfile()->name, made ? working + name + extension : mapname);
        EXPECT_EQ(window->mapfilemaybechanged(), made);
        EXPECT_EQ(menu("&Файл/Запис на файл")->isEnabled(), made);
    }
    EXPECT_TRUE(fs::is_regular_file(nativepath(working + name + extension)));
    tprojectsdbfile &projects = *tablelayer().projects();
    tproject copy, original;
    ASSERT_TRUE(projects.find(mine.gs, relativetodatadir(working + name + extension), copy));
    ASSERT_TRUE(projects.find(mine.gs, mine.path, original));
    EXPECT_EQ(copy.status, psWorking);
    EXPECT_EQ(original.status, psAccepted);
    EXPECT_NE(copy.projid, original.projid);
    EXPECT_EQ(projects.recordcount(), 4);
}

// "Добави проект" imports an exchange file through the main window's command;
// the register shows the new project under the cursor.
TEST_F(ProjCadRoad, AnAddedProjectIsImportedAndTakesTheCursor)
{
    makeregister(psTested);
    tscriptedasker asker;
    taskerscope scope(&asker);
    tzemgenoptions options;
    options.compartments = 1;
    options.subcompartments = 2;
    options.hunting = false;
    options.date = "15.03.2025"; // another year: a project folder of its own
    const fs::path zem = writezem(generatezem(options), "Les.zem");
    setfiledialoghook(
        [zem](QWidget &, const tfiledialog &) { return std::vector<std::string>{enginepath(zem)}; });
    size_t rows = 0;
    std::string current;
    ASSERT_TRUE(withform([&](Tfprojcad &f) {
        f.updatemenus();
        QAction *item = f.menuitem(f.projectmenu(), QString::fromUtf8("Добави проект"));
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        rows = size_t(f.projectgrid()->model()->rowCount());
        const QModelIndex at = f.projectgrid()->currentIndex();
        current = towin(at.sibling(at.row(), 3).data().toString());
    }));
    setfiledialoghook(nullptr);
    ASSERT_EQ(form->mapwindows().size(), 1u);
    const tafile &map = *activewindow()->curmapfile();
    EXPECT_EQ(rows, 4u);
    EXPECT_EQ(current, cp1251::uppercase(relativetodatadir(map.name)));
}
