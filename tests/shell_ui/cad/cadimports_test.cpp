// "ZEM кадастър", "CAD кадастър" and "SHP кадастър" through the real main and
// map windows: generated files imported into the map window of a forest
// project, saved beside its map file, shown over the forest and registered
// as cadastre locations; and what stops the commands before any file is read.
#include "cadastre/files/afilec.h"
#include "cadastre/files/afileccoll.h"
#include "cadastre/files/afileio.h"
#include "cadastre/files/cadservice.h"
#include "cadastre/import/cadimport.h"
#include "cadastre/import/shpimport.h"
#include "cadastre/import/tincadfile.h"
#include "foundation/strutil.h"
#include "layers/themelayers.h"
#include "mapdoc/edit/maptrans.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "platform/office/office.h"
#include "project/checks/propertychecks.h"
#include "project/tables/projtables.h"
#include "shell/projcad.h"
#include "shell/projreg.h"
#include "shell/ui/cadimports.h"
#include "shell/ui/cadopen.h"
#include "shell/ui/mainform.h"
#include "shell/ui/projcad.h"
#include "tests/shell_ui/cadwindow.h"
#include "tests/tools/cadgen.h"

#include <QTimer>

#include <cstdlib>
#include <set>

namespace
{

using CadImportMenuTest = tcadwindowtest;

// Runs the same import twice, once for each exchange format. Each round opens a fresh project,
// writes a source file made for its map, imports it through the menu, then checks the saved file,
// its log, the registered location and what the window shows.
TEST_F(CadImportMenuTest, AnExchangeFileBecomesACadastralFileOfTheForestMap)
{
    // Whether the source is written in the CAD or the ZEM form is carried by cad, while properties
    // holds the exact set of contour names expected afterwards, so a missing and a surplus
    // property both fail.
    struct tcase {
        const char *what;
        const char *item;
        bool cad;
        const char *filter;
        std::set<std::string> properties;
    };
    const tcase cases[] = {
        {"ZEM",
         "&Файл/Import/ZEM кадастър",
         false,
         "Zem файл (*.zem)",
         {"12000100", "12000200", "12000300", "12000400"}},
        {"CAD",
         "&Файл/Import/CAD кадастър",
         true,
         "CAD файл (*.cad)",
         {"1000100", "1000200", "1000300", "1000400", "1000500"}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        // The asker lives for one round only, so messages of one format cannot be counted against
        // the other.
        tscriptedasker answers;
        taskerscope scope(&answers);
        // The list outlives a round, and the check below compares it whole, so a log left from the
        // first format would fail the second.
        logsshown.clear();
        TMDIChild *window = project();
        ASSERT_NE(window, nullptr);
        tafile &map = *window->curmapfile();
        // Both sources have the stem Kad, so both rounds expect the same result names, Kad.a and
        // Kad.txt, whatever the source's extension.
        const path source = writeexchange(map, c.cad, c.cad ? "Kad.cad" : "Kad.zem");
        // Whatever was asked while the project opened is dropped here, so the loop after the
        // import reports only the import's own messages.
        answers.clear();
        EXPECT_EQ(choose(c.item, source), QString::fromUtf8(c.filter));
        for (const tmsgrequest &r : answers.asked())
            ADD_FAILURE() << r.text;

        ASSERT_EQ(map.cadastres().count(), 1);
        std::string folder, name, extension;
        // The expected name is built from two places: the folder comes from the forest map's file
        // and the stem from the imported source. The source itself lies elsewhere, in the test's
        // input folder.
        splitfilename(map.name, folder, name, extension);
        const std::string saved = folder + "Kad.a";
        EXPECT_EQ(map.cadastres().at(0)->name(), saved);
        EXPECT_TRUE(std::filesystem::exists(nativepath(saved)));
        EXPECT_EQ(propertynames(map), c.properties);
        // The reading log was shown, beside the saved file.
        EXPECT_EQ(logsshown, std::vector<std::string>{folder + "Kad.txt"});
        // The district became a location of the project.
        std::vector<tcadlocentry> locations;
        ASSERT_TRUE(projectservice()->cadlocs(map.gs().code(), map.project.path, locations));
        ASSERT_EQ(locations.size(), 1u);
        EXPECT_EQ(locations[0].eknm, "12345");
        // The window shows the imported file, which lies over the forest.
        settle(*window);
        // The collection hands out a more general type; the extents compared below are read
        // through the concrete file class, so the cast also checks which kind of file was added.
        const auto *file = dynamic_cast<const cadfiles::tafilec *>(map.cadastres().at(0));
        ASSERT_NE(file, nullptr);
        const tfloatrect view = window->canvas()->worldwindow();
        // Two separate conditions: the view must reach the imported file, and the file must
        // overlap the forest. A file placed far off could satisfy the first alone if the view had
        // followed it.
        EXPECT_TRUE(view.intersects(file->extents()));
        EXPECT_TRUE(forestbounds(map).intersects(file->extents()));
        shot(*form, c.cad ? "cadimport-cad.png" : "cadimport-zem.png");
        window->close();
        QApplication::processEvents();
        // Deferred deletions are not delivered by processEvents when no event loop is running, so
        // they are sent explicitly. The closed window is then gone before its files are removed
        // and the next project opens.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::filesystem::remove_all(dir / "data");
        std::filesystem::create_directories(dir / "data");
    }
}

// The program's own opener of the reading log: the desktop shows the log;
// when no program does, the user is told where the log is.
TEST_F(CadImportMenuTest, TheReadingLogIsShownOrItsPlaceNamed)
{
    // Puts the program's opener in place, so the log's path travels through office to the function
    // set below and no real desktop program is started.
    cadimport::cadlogopener() = opencadlog;
    // A failed ASSERT returns from the test at once; the destructor still takes the opener away,
    // which matters because that opener refers to local variables of the loop.
    struct trestore {
        ~trestore() { office::setopener(nullptr); }
    } restore;
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "a program opens it" : "no program opens it");
        std::vector<std::filesystem::path> opened;
        // Records the path and answers for the desktop: true means a program took the file, false
        // that none did, which is what should bring up the message.
        office::setopener([&](const std::filesystem::path &file) {
            opened.push_back(file);
            return opens;
        });
        tscriptedasker answers;
        taskerscope scope(&answers);
        TMDIChild *window = project();
        ASSERT_NE(window, nullptr);
        tafile &map = *window->curmapfile();
        const path source = writeexchange(map, true, "Kad.cad");
        answers.clear();
        choose("&Файл/Import/CAD кадастър", source);
        std::string folder, name, extension;
        splitfilename(map.name, folder, name, extension);
        ASSERT_EQ(opened.size(), 1u);
        // Compares the files on disk rather than the spelling of their paths, so the log must also
        // really exist.
        EXPECT_TRUE(std::filesystem::equivalent(opened[0], nativepath(folder + "Kad.txt")));
        if (opens) {
            EXPECT_TRUE(answers.asked().empty());
        } else {
            ASSERT_EQ(answers.asked().size(), 1u);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // check: the message must begin with the sentence and the log's full path, and may go
            // on after it.
            EXPECT_EQ(
                answers.asked()[0].text.rfind(
                    std::string("Протоколът от четенето е записан във файла "_w) + folder + "Kad.txt", 0),
                0u)
                << answers.asked()[0].text;
        }
        window->close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::filesystem::remove_all(dir / "data");
        std::filesystem::create_directories(dir / "data");
    }
}

// A nomenclature of the old form is said once a run, not at every import.
TEST_F(CadImportMenuTest, AnOldNomenclatureIsSaidOnceARun)
{
    // The table is shared by the whole program, so the changed code must be put back for later
    // tests, also when an ASSERT ends this one early.
    const int32_t code = linetypes()[2].exchangecode;
    linetypes()[2].exchangecode = 2;
    struct trestore {
        int32_t code;
        ~trestore() { linetypes()[2].exchangecode = code; }
    } restore{code};
    tscriptedasker answers;
    taskerscope scope(&answers);
    int said = 0;
    for (int i = 0; i < 2; ++i) {
        TMDIChild *window = project();
        ASSERT_NE(window, nullptr);
        const path source = writeexchange(*window->curmapfile(), true, "Kad.cad");
        answers.clear();
        choose("&Файл/Import/CAD кадастър", source);
        // Each comparison adds 0 or 1, so the count runs over both imports; a message repeated at
        // the second import would make it 2.
        for (const tmsgrequest &r : answers.asked())
            said += r.text.find(".NOM файла е стар формат"_w) != std::string::npos;
        window->close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::filesystem::remove_all(dir / "data");
        std::filesystem::create_directories(dir / "data");
    }
    // Earlier tests of this program may have said it already.
    EXPECT_LE(said, 1);
}

// "Добави кадастър" of the register form runs the main window's import into
// the project under the cursor; the form shows the new district at once.
TEST_F(CadImportMenuTest, TheRegisterFormAddsACadastralFileToItsProject)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    // The form's remembered state is cleared before the test and again after it, so neither an
    // earlier test nor this one influences what the form opens with.
    projcadmemory().reset();
    registerprojcad();
    struct tunregister {
        ~tunregister()
        {
            projcadmemory().reset();
            settargetavailable(ttarget::projregister, false);
        }
    } unregister;
    TMDIChild *window = project();
    ASSERT_NE(window, nullptr);
    form->UpdateMenuItems();
    tafile &map = *window->curmapfile();
    const path source = writeexchange(map, false, "Kad.zem");
    answers.clear();
    bool seen = false, enabled = false;
    // Starts at -1, which no row count can be, so a form that was never reached is not mistaken
    // for an empty grid.
    int districts = -1;
    // Queued before the form is opened, because run does not return while the modal form is up.
    // The function then executes inside the form's own event loop.
    QTimer::singleShot(0, [&] {
        auto *f = dynamic_cast<Tfprojcad *>(QApplication::activeModalWidget());
        if (!f)
            return;
        seen = true;
        f->updatemenus();
        QAction *item = f->menuitem(f->cadlocmenu(), QString::fromUtf8("Добави кадастър/от ZEM"));
        // Both the submenu and its entry must be enabled: an enabled entry under a disabled
        // submenu could not be reached by a user, though trigger would still work on it.
        enabled = item && item->isEnabled() &&
                  f->menuitem(f->cadlocmenu(), QString::fromUtf8("Добави кадастър"))->isEnabled();
        setfiledialoghook(
            [&](QWidget &, const tfiledialog &) { return std::vector<std::string>{enginepath(source)}; });
        if (item)
            item->trigger();
        // The import has finished by now, since trigger calls its handlers directly. The grid is
        // read next without reopening the form, which shows that the form refreshed itself.
        setfiledialoghook(nullptr);
        districts = f->cadlocgrid()->model()->rowCount();
        // Closing the form ends its loop and lets run return to the checks below.
        f->reject();
    });
    run("Горскостопански планове");
    ASSERT_TRUE(seen);
    EXPECT_TRUE(enabled);
    for (const tmsgrequest &r : answers.asked())
        ADD_FAILURE() << r.text;
    ASSERT_EQ(map.cadastres().count(), 1);
    EXPECT_EQ(districts, 1);
}

TEST_F(CadImportMenuTest, ZemAndShapefileImportsNeedAForestProjectAndShapefilesItsSystem)
{
    // The system is applied only when a window is opened, so the 0 in the rows without one has no
    // effect; -1 stands for a project whose coordinate system is not set.
    struct tcase {
        const char *what;
        const char *item;
        bool window;
        int32_t system;
        const char *message;
    };
    const tcase cases[] = {
        {"ZEM without a window", "&Файл/Import/ZEM кадастър", false, 0,
         "Прочетете данни за лесоустройствен проект"},
        {"SHP without a window", "&Файл/Import/SHP кадастър", false, 0,
         "Прочетете данни за лесоустройствен проект"},
        {"SHP without a system", "&Файл/Import/SHP кадастър", true, -1,
         "Въведете координатна система на лесоустройствен проект"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        tscriptedasker answers;
        taskerscope scope(&answers);
        TMDIChild *window = c.window ? project() : nullptr;
        if (c.window) {
            ASSERT_NE(window, nullptr);
            window->curmapfile()->csystem = c.system;
        }
        answers.clear();
        bool dialog = false;
        // The hook only notes that a file dialog was asked for and returns no file. The flag must
        // stay false, which proves the command stopped before choosing a file.
        setfiledialoghook([&](QWidget &, const tfiledialog &) {
            dialog = true;
            return std::vector<std::string>{};
        });
        run(c.item);
        setfiledialoghook(nullptr);
        EXPECT_FALSE(dialog);
        ASSERT_EQ(answers.asked().size(), 1u);
        EXPECT_EQ(answers.asked()[0].text, std::string(cp1251::fromutf8(c.message)));
        if (window) {
            window->close();
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST_F(CadImportMenuTest, AShapefileOfPropertiesBecomesACadastralFileOfTheForestMap)
{
    // The shapefile is produced by an external tool, so the test is skipped, not failed, on a
    // machine without it.
    if (!std::filesystem::exists("/usr/bin/ogr2ogr"))
        GTEST_SKIP() << "ogr2ogr is not installed (gdal-bin)";
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = project();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    // Without a system the import stops with a message, as the test above checks; the same number
    // is expected on the saved file below.
    map.csystem = 13;
    // The project holds the properties' district.
    tzedbfile(map.name, map.gs().code()).addekatte("12345", "Проба"_w);
    const tfloatrect f = forestbounds(map);
    // Forest bounds are relative to the map's origin, so adding the origin gives the full
    // coordinates a source file carries. The smaller edge is taken because the bounds may run
    // either way.
    const double x = map.originx + std::min(f.Left, f.Right), y = map.originy + std::min(f.Top, f.Bottom);
    // Builds a closed ring of five points, the last repeating the first, as GeoJSON requires of a
    // polygon.
    const auto square = [](double x0, double y0, double side) {
        const auto pt = [](double a, double b) {
            return "[" + std::to_string(a) + "," + std::to_string(b) + "]";
        };
        return R"({"type":"Polygon","coordinates":[[)" + pt(x0, y0) + "," + pt(x0 + side, y0) + "," +
               pt(x0 + side, y0 + side) + "," + pt(x0, y0 + side) + "," + pt(x0, y0) + "]]}";
    };
    const auto feature = [](const char *id, const std::string &geometry) {
        return std::string(R"({"type":"Feature","properties":{"ZЕКАТТЕ":"12345","KADIDENT":")") + id +
               R"(","VTN":1,"VTZ":1,"VS":1,"NTPN":"2101","NTPZ":"31","MESTNOST":"Рид"},"geometry":)" +
               geometry + "}";
    };
    // Two properties of side 300 stand next to each other: the second starts at x + 300, so they
    // share an edge without overlapping.
    const std::string json = R"({"type":"FeatureCollection","features":[)" +
                             feature("12345.501.123", square(x, y, 300)) + "," +
                             feature("12345.501.124", square(x + 300, y, 300)) + "]}";
    const path geojson = dir / "in" / "props.geojson";
    // The unnamed stream is closed at the end of the statement, so the text is fully on disk
    // before the converter reads it.
    std::ofstream(geojson) << json;
    const path shp = dir / "in" / "props.shp";
    ASSERT_EQ(std::system(("ogr2ogr -f \"ESRI Shapefile\" -lco ENCODING=CP1251 '" + shp.string() + "' '" +
                           geojson.string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    // GeoJSON counts as WGS 84 degrees, so a projection file written by the converter would
    // contradict these projected coordinates. Removing it leaves the project's own system to
    // apply; if there is none, remove does nothing.
    std::filesystem::remove(dir / "in" / "props.prj");
    answers.clear();
    EXPECT_EQ(choose("&Файл/Import/SHP кадастър", shp), QString::fromUtf8("SHP file (*.shp)"));
    for (const tmsgrequest &r : answers.asked())
        ADD_FAILURE() << r.text;
    ASSERT_EQ(map.cadastres().count(), 1);
    std::string folder, name, extension;
    splitfilename(map.name, folder, name, extension);
    EXPECT_EQ(map.cadastres().at(0)->name(), folder + "props.a");
    EXPECT_EQ(map.cadastres().at(0)->csystem(), 13);
    EXPECT_TRUE(std::filesystem::exists(nativepath(folder + "props.a")));
    EXPECT_EQ(propertynames(map).size(), 2u);
    settle(*window);
    const auto *file = dynamic_cast<const cadfiles::tafilec *>(map.cadastres().at(0));
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->extents().isempty());
    shot(*form, "cadimport-shp.png");
}

} // namespace
