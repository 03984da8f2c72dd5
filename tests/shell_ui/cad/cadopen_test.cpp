// The cadastral items of the main menu through the real main and map windows:
// a cadastral map file opened into the map window of an imported project,
// "Тест с имотите" on its properties, and the deletion of the properties
// outside the forest with what it needs first.
#include "cadastre/files/afileccoll.h"
#include "cadastre/files/cadservice.h"
#include "foundation/codepage.h"
#include "foundation/strutil.h"
#include "layers/themelayers.h"
#include "mapdoc/edit/maptrans.h"
#include "mapdoc/elements/otdels.h"
#include "project/checks/propertychecks.h"
#include "project/findings/errdbfile.h"
#include "project/tables/projtables.h"
#include "shell/ui/cadopen.h"
#include "tests/cadastre/files/cadtestfile.h"
#include "tests/shell_ui/mainroad.h"

#include <set>

namespace
{

// Exercises cadastral menu commands on a generated forest, with a test file format standing in for
// real cadastral files. Each scenario imports a project, writes a file whose contours are computed
// from the forest's own bounds, and opens it through a scripted file dialog. The menu's test then
// fills the intersection and findings tables, and the deletion command works from what that test
// left. Services, readers and formats are global, so they are installed in SetUp() and taken out
// again in TearDown().
class CadMenuTest : public tmainroad
{
  protected:
    void SetUp() override
    {
        tmainroad::SetUp();
        // Copied before the test's own installation, so that TearDown() puts back the formats the
        // test found.
        formats = cadfiles::cadformats();
        cadtestfile::install();
        registercadastrefiles();
        registercadastrecollection();
        registercadfrontends();
    }
    void TearDown() override
    {
        tmainroad::TearDown();
        // These registrations outlive the fixture; left in place they would reach the next test in
        // the same process. The front ends are registered again last, over what is then installed.
        setcadastreservice(nullptr);
        setcadtransformer(nullptr);
        setcadpropertyservice(nullptr);
        themepropertysearch() = nullptr;
        cadreaders() = {};
        cadfiles::cadformats() = formats;
        registercadfrontends();
    }

    // An imported project of two compartments; the window, or null.
    TMDIChild *project()
    {
        tzemgenoptions options;
        options.compartments = 2;
        options.subcompartments = 3;
        options.hunting = false;
        TMDIChild *window = importfrommenu(writezem(generatezem(options), "Gora.zem"));
        if (window)
            settle(*window);
        return window;
    }
    // The bounds of the map's sub-compartments.
    static tfloatrect forestbounds(tafile &map)
    {
        // Right lies left of Left, so the rectangle counts as empty and the first contour replaces
        // it. Uniting with a real rectangle at 0,0 would stretch the result to the origin.
        tfloatrect all{0, 0, -1, -1};
        for (int32_t i = 0; i < map.otdels().count(); ++i)
            for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next) {
                c->calcbounds();
                if (all.isempty())
                    all = c->bounds;
                else
                    all.unionwith(c->bounds);
            }
        return all;
    }
    // A cadastral file in the map's coordinates: two properties splitting the
    // forest between them, one far from it, and a cut-out far from it too.
    path writecadastre(tafile &map, const char *name, bool covering = true)
    {
        const tfloatrect f = forestbounds(map);
        const float middle = (f.Left + f.Right) / 2;
        std::ostringstream text;
        // The default six significant digits would turn 4712345.5 into 4.71235e+06 and shift the
        // contours; twelve keep it exact.
        text.precision(12);
        // The file carries the map's own origin, so the bounds below can be written as they are,
        // without conversion.
        text << "origin " << map.originx << ' ' << map.originy << "\nzeml 99999\n";
        if (covering) {
            // The two properties meet at the middle and reach 10 beyond the forest on the outer
            // sides. A forest from 0 to 1000 gives -10 to 500 and 500 to 1010, so no edge is left
            // uncovered.
            text << "contour 3000100 " << f.Left - 10 << ' ' << f.Top - 10 << ' ' << middle << ' '
                 << f.Bottom + 10 << '\n';
            text << "contour 3000200 " << middle << ' ' << f.Top - 10 << ' ' << f.Right + 10 << ' '
                 << f.Bottom + 10 << '\n';
        }
        text << "contour 3000300 " << f.Right + 5000 << ' ' << f.Top << ' ' << f.Right + 6000 << ' '
             << f.Bottom << '\n';
        // Starts 100 past the end of 3000300, so the two do not touch. It is an ordinary contour
        // here; the test that needs a cut-out links it itself.
        text << "contour 3000400 " << f.Right + 5000 << ' ' << f.Bottom + 100 << ' ' << f.Right + 6000 << ' '
             << f.Bottom + 200 << '\n';
        const path file = dir / "in" / name;
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(file) << text.str();
        return file;
    }
    // The "*.a" item with the file chosen in its dialog.
    void opencadastre(const path &file)
    {
        setfiledialoghook([file](QWidget &, const tfiledialog &dialog) {
            EXPECT_TRUE(dialog.multiple);
            return std::vector<std::string>{enginepath(file)};
        });
        run("&Файл/Import/*.a");
        // Cleared at once, so that a later file dialog is not answered with this file.
        setfiledialoghook(nullptr);
    }
    static std::set<std::string> propertynames(tafile &map)
    {
        // A set compares without regard to file order, but equal names from two files would count
        // once.
        std::set<std::string> names;
        for (int32_t i = 0; i < map.cadastres().count(); ++i)
            for (const tcadproperty &p : cadpropertyservice()->properties(*map.cadastres().at(i)))
                names.insert(trimblanks(p.contour->name));
        return names;
    }
    static tcontour *findproperty(tafile &map, const char *id)
    {
        for (int32_t i = 0; i < map.cadastres().count(); ++i)
            for (const tcadproperty &p : cadpropertyservice()->properties(*map.cadastres().at(i)))
                if (trimblanks(p.contour->name) == id)
                    return p.contour;
        return nullptr;
    }

    cadfiles::tcadformats formats;
};

TEST_F(CadMenuTest, TheCadastralItemsAreEnabledForWhatIsInstalled)
{
    TMDIChild *window = project();
    ASSERT_NE(window, nullptr);
    struct tcase {
        const char *what;
        std::function<void()> install;
        bool opena, test, imports;
    };
    // The cases run on the same global state and nothing is restored between them: the third lacks
    // the A reader as well as the service. Their order therefore matters.
    const tcase cases[] = {
        {"everything of the cadastral files", [] {}, true, true, false},
        {"no reader of A files", [] { cadreaders().opena = nullptr; }, false, true, false},
        {"no cadastral files", [] { setcadastreservice(nullptr); }, false, false, false},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        c.install();
        // Registered again because availability follows what is installed at that moment; the menu
        // is refreshed after it.
        registercadfrontends();
        form->UpdateMenuItems();
        EXPECT_EQ(menu("&Файл/Import/*.a")->isEnabled(), c.opena);
        EXPECT_EQ(menu("Тест/Тест с имотите")->isEnabled(), c.test);
        EXPECT_EQ(menu("Данни/Изтриване на имоти извън лесо")->isEnabled(), c.test);
        // These three stay disabled in all the cases, even with everything installed.
        for (const char *item :
             {"&Файл/Import/ZEM кадастър", "&Файл/Import/CAD кадастър", "&Файл/Import/SHP кадастър"})
            EXPECT_EQ(menu(item)->isEnabled(), c.imports) << item;
    }
}

TEST_F(CadMenuTest, AnOpenedCadastralFileIsTestedAndLosesWhatLiesOutsideTheForest)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = project();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    const path file = writecadastre(map, "Kad.a");
    // Drops what the import said, so that the check after the test run sees only messages from
    // opening and testing.
    answers.clear();

    opencadastre(file);
    // Still one window: the file went into the project's map.
    ASSERT_EQ(form->mapwindows().size(), 1u);
    ASSERT_EQ(map.cadastres().count(), 1);
    EXPECT_EQ(map.cadastres().at(0)->name(), enginepath(file));
    EXPECT_EQ(propertynames(map), (std::set<std::string>{"3000100", "3000200", "3000300", "3000400"}));
    EXPECT_FALSE(map.saved);
    // The cut-out far away, listed by the property it is cut out of as the
    // file's cut-out references list it.
    tcontour *cutout = findproperty(map, "3000400");
    ASSERT_NE(cutout, nullptr);
    tcontour *outer = findproperty(map, "3000100");
    ASSERT_NE(outer, nullptr);
    // The link is what saves 3000400 from deletion below: it lies as far out as 3000300, but
    // belongs to a property that touches the forest.
    outer->cutouts.push_back(cutout);
    // The district became a location of the project.
    std::vector<tcadlocentry> locations;
    ASSERT_TRUE(projectservice()->cadlocs(map.gs().code(), map.project.path, locations));
    ASSERT_EQ(locations.size(), 1u);
    EXPECT_EQ(locations[0].eknm, "99999");
    EXPECT_EQ(locations[0].ftype, ".A");
    // The same file again is not a second one.
    opencadastre(file);
    EXPECT_EQ(map.cadastres().count(), 1);

    run("Тест/Тест с имотите");
    std::set<int32_t> imots;
    {
        tsedbfile table(map.name, map.gs().code());
        ASSERT_TRUE(table.isactive());
        db::Table &d = table.dataset();
        for (d.first(); !d.eof(); d.next()) {
            EXPECT_EQ(trimblanks(d.asstring("EKATTE")), "99999");
            imots.insert(int32_t(d.asinteger(d.fieldindex("IMOT"))));
        }
    }
    // 3000100 and 3000200 appear as 1 and 2. The two far contours meet no sub-compartment and so
    // have no rows.
    EXPECT_EQ(imots, (std::set<int32_t>{1, 2}));
    // The project's land district is not the properties': finding 250 for the rows.
    int32_t findings = 0;
    {
        Terrdbfile errors(errortableowner(map));
        ASSERT_TRUE(errors.isactive());
        for (errors.dataset().first(); !errors.dataset().eof(); errors.dataset().next()) {
            terror e;
            errors.readfields(e);
            if (e.cod == 250) {
                ++findings;
                // Searching backwards from position 0 can match only at the start, so this is a
                // prefix check.
                EXPECT_EQ(e.spara.rfind("99999.3.", 0), 0u) << e.spara;
            }
        }
    }
    EXPECT_GT(findings, 0);
    // Opening and testing should have been silent; a message of any kind fails the test with its
    // text.
    for (const tmsgrequest &r : answers.asked())
        ADD_FAILURE() << r.text;

    answers.clear();
    answers.answer(mrYes);
    run("Данни/Изтриване на имоти извън лесо");
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].text, "Желаете ли да изтрия имотите извън лесо слоя?"_w);
    // Only 3000300 goes. 3000400 stays through its link to 3000100.
    EXPECT_EQ(propertynames(map), (std::set<std::string>{"3000100", "3000200", "3000400"}));
    // The file on disk lost it too; the old one is the backup.
    std::ifstream in(file);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(saved.find("3000300"), std::string::npos);
    EXPECT_NE(saved.find("3000100"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir / "in" / "Kad.BAK"));
}

TEST_F(CadMenuTest, NothingIsDeletedOutsideTheForestWithoutACompleteTestOrAYes)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    struct tcase {
        const char *what;
        bool test, covering;
        int answer;
        int questions; // asked "Желаете ли ..."
        bool told;     // a message said why nothing was deleted
    };
    // Without a test run there are no intersections to judge by. With covering false only the far
    // contours are written, so the test finds none in the forest either. Both end in a message
    // before the question is put; only the second case gets as far as asking.
    const tcase cases[] = {
        {"no test run", false, true, mrYes, 0, true},
        {"the answer No", true, true, mrNo, 1, false},
        {"no property in the forest", true, false, mrYes, 0, true},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        TMDIChild *window = project();
        ASSERT_NE(window, nullptr);
        tafile &map = *window->curmapfile();
        const path file = writecadastre(map, "Kad.a", c.covering);
        opencadastre(file);
        ASSERT_EQ(map.cadastres().count(), 1);
        const std::set<std::string> before = propertynames(map);
        if (c.test)
            run("Тест/Тест с имотите");
        answers.clear();
        answers.answer(c.answer);
        run("Данни/Изтриване на имоти извън лесо");
        EXPECT_EQ(propertynames(map), before);
        // A successful deletion leaves this backup, so its absence shows that the file was not
        // rewritten.
        EXPECT_FALSE(std::filesystem::exists(dir / "in" / "Kad.BAK"));
        int questions = 0, messages = 0;
        // The exact question text goes to one counter and anything else to the other, so an
        // unexpected message breaks the count too.
        for (const tmsgrequest &r : answers.asked())
            ++(r.text == "Желаете ли да изтрия имотите извън лесо слоя?"_w ? questions : messages);
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(messages, c.told ? 1 : 0);
        window->close();
        QApplication::processEvents();
        // Plain event processing does not deliver deferred deletions here, so they are sent
        // explicitly. The window has to be gone before its data folder is removed.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The next case imports the same project name and must not meet this one's tables.
        std::filesystem::remove_all(dir / "data");
        std::filesystem::create_directories(dir / "data");
        std::filesystem::remove(file);
    }
}

} // namespace
