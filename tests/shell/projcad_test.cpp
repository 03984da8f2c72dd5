// The register form's work on the register tables: what it lists under the
// status boxes and the chosen order, its cells, and the rows it deletes.
#include "shell/projcad.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/support/projregister.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace fs = std::filesystem;

namespace
{

// Read in binary and taken as one string, so two snapshots compare byte for byte.
std::string bytes(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test has its own folder, tables and asker, but the settings and the projcad memory are
// shared by the process, so they are reset before and after it. A form is given raw pointers to
// both tables and must not be used once a test has reset them.
class ProjCad : public ::testing::Test
{
  protected:
    // The files must be written before open(), and datadir ends in a slash because stored paths
    // such as AB2019/AB.A are appended to it as they are.
    void SetUp() override
    {
        projcadmemory().reset();
        shellsettings().reset();
        shellsettings().datadir = enginepath(dir.path()) + "/data/";
        // The years are out of step with both numbers and codes, so the orders can be told apart:
        // by number 12 34 56 01, by year 34 01 12 56, by code 01 12 34 56. Project 1 owns the
        // second and third location rows, between those of projects 2 and 3, and project 4 owns
        // none.
        kvtest::writeregister(dir.path(),
                              {
                                  {1, "12", 2019, "AB2019/AB.A", psTested, std::string("Бяла"_w), 9, ""},
                                  {2, "34", 2015, "CD/CD.A", psAccepted, std::string("Черна"_w), 0, ""},
                                  {3, "56", 2021, "EF/EF.A", psWorking, std::string("Зелена"_w), 12, ""},
                                  {4, "01", 2017, "GH/GH.A", psTested, std::string("Сива"_w), -1, ""},
                              },
                              {
                                  {2, "11111", true, "CD/11111.A", ".A"},
                                  {1, "22222", true, "AB2019/22222.A", ".A"},
                                  {1, "33333", false, "AB2019/33333.A", "ZEM 2.0"},
                                  {3, "44444", true, "EF/44444.A", ".A"},
                              });
        open();
    }
    void TearDown() override
    {
        projects.reset();
        cadloc.reset();
        projcadmemory().reset();
        shellsettings().reset();
    }
    void open()
    {
        projects = std::make_unique<tprojectsdbfile>(enginepath(dir.path()) + "/projects");
        cadloc = std::make_unique<tcadlocdbfile>(enginepath(dir.path()) + "/cadloc");
    }
    // Joins the codes in list order, so one comparison checks both which projects are listed and
    // how they are sorted; an empty list gives an empty string.
    static std::string codes(const tprojcad &form)
    {
        std::string out;
        for (const tprojectentry &p : form.projects())
            out += (out.empty() ? "" : " ") + p.gs;
        return out;
    }
    static std::string districts(const tprojcad &form)
    {
        std::string out;
        for (const tcadlocentry &c : form.cadlocs())
            out += (out.empty() ? "" : " ") + c.eknm;
        return out;
    }
    // Counts what lies in the file itself through a table of its own, so a test drops its open
    // tables first to see what they have written.
    static int rows(const fs::path &file)
    {
        db::Table t(file, db::Table::Mode::readonly);
        return int(t.physicalcount());
    }

    kvtest::ttempdir dir{"kv_projcad"};
    std::unique_ptr<tprojectsdbfile> projects;
    std::unique_ptr<tcadlocdbfile> cadloc;
    // Declared before the scope that holds its address, so it is destroyed after it.
    tscriptedasker asker;
    taskerscope scope{&asker};
};

} // namespace

TEST(ProjCadFilter, StatusBoxesGiveTheFilterText)
{
    struct tcase {
        tstatusboxes boxes;
        const char *filter;
    };
    // All eight combinations of the three boxes. Three ticks need no filter, and no tick asks for
    // a status above 3, which none of the statuses 0, 1 and 2 meets, so the list comes out empty.
    const tcase cases[] = {
        {{true, true, true}, ""},
        {{false, false, false}, "STATUS>3"},
        {{true, false, false}, "STATUS=0"},
        {{false, true, false}, "STATUS=1"},
        {{false, false, true}, "STATUS=2"},
        {{true, true, false}, "STATUS=0 or STATUS=1"},
        {{true, false, true}, "STATUS=0 or STATUS=2"},
        {{false, true, true}, "STATUS=1 or STATUS=2"},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(statusfilter(c.boxes), c.filter) << c.boxes[0] << c.boxes[1] << c.boxes[2];
}

TEST_F(ProjCad, TheBoxesFilterTheRegisterInTheChosenOrder)
{
    tprojcad form(projects.get(), cadloc.get());
    form.refresh();
    // By year until a title says otherwise.
    EXPECT_EQ(codes(form), "34 01 12 56");
    struct tcase {
        tstatusboxes boxes;
        const char *listed;
    };
    // The cases share one form, and the last ticks everything again so that the sorting checks
    // below have all four projects.
    const tcase cases[] = {
        {{true, false, false}, "01 12"}, {{false, true, true}, "34 56"},      {{false, false, true}, "56"},
        {{false, false, false}, ""},     {{true, true, true}, "34 01 12 56"},
    };
    for (const tcase &c : cases) {
        form.setstatuses(c.boxes);
        EXPECT_EQ(codes(form), c.listed) << form.filter();
    }
    EXPECT_TRUE(form.ordertitle("GS"));
    EXPECT_EQ(codes(form), "01 12 34 56");
    // A column without a tag of its name leaves the order.
    EXPECT_FALSE(form.ordertitle("FIRMA"));
    EXPECT_EQ(codes(form), "01 12 34 56");

    // The order is the run's at once, the boxes once they are remembered: the
    // next showing starts from them.
    form.setstatuses({true, true, false});
    // Takes the GS order from the first form but lists 56 too, since the unticked third box was
    // not remembered.
    tprojcad forgotten(projects.get(), cadloc.get());
    forgotten.refresh();
    EXPECT_EQ(codes(forgotten), "01 12 34 56");
    EXPECT_EQ(forgotten.order(), "gs");
    form.rememberstatuses();
    tprojcad again(projects.get(), cadloc.get());
    again.refresh();
    EXPECT_EQ(codes(again), "01 12 34");
}

// The form reads the register the registration searches: its order and filter
// must not stay behind on the table, nor may reading write the files.
TEST_F(ProjCad, ReadingLeavesTheRegisterAsItWas)
{
    const std::string before = bytes(dir.path() / "projects.dbf") + bytes(dir.path() / "cadloc.dbf");
    tprojcad form(projects.get(), cadloc.get());
    form.refresh();
    form.setstatuses({false, false, true});
    form.ordertitle("GS");
    form.locate("12", "ab2019/ab.a");
    tproject found;
    // Project 12 is tested while the form is filtered to working projects, so a filter left on the
    // table would hide it from this search.
    EXPECT_TRUE(projects->find("12", "AB2019/AB.A", found));
    EXPECT_EQ(found.projid, 1);
    EXPECT_EQ(projects->dataset().indexname(), "projid");
    // Closed first, so a write put off until closing would show in the bytes too.
    projects.reset();
    cadloc.reset();
    EXPECT_EQ(bytes(dir.path() / "projects.dbf") + bytes(dir.path() / "cadloc.dbf"), before);
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(ProjCad, TheCursorFindsTheMapsProjectAndItsLocationsFollow)
{
    tprojcad form(projects.get(), cadloc.get());
    form.refresh();
    // The map's path relative to the data folder, in its own letters and separators.
    struct tcase {
        const char *gs, *path;
        bool found;
        const char *locations;
    };
    // Letter case and the kind of separator do not matter. Code and path must both match: 56 is a
    // registered code and AB2019/AB.A a registered path, but they belong to different projects, so
    // the pair is not found.
    const tcase cases[] = {
        {"12", "ab2019/Ab.a", true, "22222 33333"},
        {"34", "CD\\CD.A", true, "11111"},
        {"01", "GH/GH.A", true, ""},
        {"99", "AB2019/AB.A", false, ""},
        {"56", "AB2019/AB.A", false, ""},
    };
    for (const tcase &c : cases) {
        form.setcurrent(0);
        EXPECT_EQ(form.locate(c.gs, c.path), c.found) << c.gs << " " << c.path;
        if (c.found) {
            EXPECT_EQ(form.currentproject()->gs, c.gs);
            EXPECT_EQ(districts(form), c.locations) << c.gs;
        }
    }
    ASSERT_TRUE(form.locate("12", "AB2019/AB.A"));
    EXPECT_EQ(form.currentmapfile(), shellsettings().datadir + "AB2019/AB.A");
    EXPECT_EQ(tprojcad::cadastralfile(form.cadlocs()[1]), shellsettings().datadir + "AB2019/33333.A");
    // A map outside the data folder is registered by its full name.
    EXPECT_EQ(registerfile("\\OTHER\\X.A"), "/OTHER/X.A");
    // Another order keeps the cursor on its project.
    form.ordertitle("GS");
    // Project 12 is third by year but second by code, so the cursor has to follow the project and
    // not the row number.
    EXPECT_EQ(form.currentproject()->gs, "12");
}

TEST_F(ProjCad, CellsShowTheStatusTheSystemAndTheArea)
{
    tprojcad form(projects.get(), cadloc.get());
    form.refresh();
    struct tcase {
        const char *gs;
        int column;
        std::string_view text;
    };
    // The rows for 12, 34 and 01 were written with the systems 9, 0 and -1, so 0 names a real zone
    // while -1 reads as undefined.
    const tcase cases[] = {
        {"12", 4, "тестван"_w},      {"34", 4, "приет"_w},
        {"56", 4, "работен"_w},      {"12", 8, "Булреф89 UTM 27(6) зона 35"_w},
        {"34", 8, "1970 зона K3"_w}, {"01", 8, "Недефинирана"_w},
        {"12", 2, "2019"},           {"12", 10, "0.000"},
        {"12", 1, "Бяла"_w},         {"12", 3, "AB2019/AB.A"},
    };
    for (const tcase &c : cases) {
        const tprojectentry *row = nullptr;
        for (const tprojectentry &p : form.projects())
            if (p.gs == c.gs)
                row = &p;
        ASSERT_NE(row, nullptr) << c.gs;
        EXPECT_EQ(projectcell(*row, c.column), c.text) << c.gs << " " << c.column;
    }
}

// Deleting a project takes every one of its locations, however they lie in
// the table, and no location of another project.
TEST_F(ProjCad, DeletingAProjectTakesItsLocationsThenItsRow)
{
    tprojcad form(projects.get(), cadloc.get());
    form.refresh();
    ASSERT_TRUE(form.locate("12", "AB2019/AB.A"));
    ASSERT_EQ(districts(form), "22222 33333");
    EXPECT_TRUE(form.deletecurrent());
    EXPECT_EQ(codes(form), "34 01 56");
    projects.reset();
    cadloc.reset();
    // Packed: the rows are gone from the files, not only marked.
    EXPECT_EQ(rows(dir.path() / "projects.dbf"), 3);
    EXPECT_EQ(rows(dir.path() / "cadloc.dbf"), 2);
    db::Table left(dir.path() / "cadloc.dbf", db::Table::Mode::readonly);
    std::string kept;
    for (left.first(); !left.eof(); left.next())
        kept += left.asstring("EKNM") + " ";
    EXPECT_EQ(kept, "11111 44444 ");
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(ProjCad, ALocationIsDeletedOrSwitchedAlone)
{
    tprojcad form(projects.get(), cadloc.get());
    form.refresh();
    ASSERT_TRUE(form.locate("12", "AB2019/AB.A"));
    // Indexes count within the current project's locations: 0 is 22222, stored visible, and 1 is
    // 33333, stored hidden, so both calls reverse the stored flag.
    form.setvisible(1, true);
    EXPECT_TRUE(form.cadlocs()[1].visible);
    form.setvisible(0, false);
    EXPECT_FALSE(form.cadlocs()[0].visible);
    // Location 33333 moves up to index 0, and the project stays listed though it lost a location.
    EXPECT_TRUE(form.deletecadloc(0));
    EXPECT_EQ(districts(form), "33333");
    EXPECT_EQ(codes(form), "34 01 12 56");
    cadloc.reset();
    EXPECT_EQ(rows(dir.path() / "cadloc.dbf"), 3);
}

// A register that refuses the delete keeps every row, and the list says so.
TEST_F(ProjCad, ARefusedDeleteIsSaidAndKeepsTheRows)
{
    // Only the location table refuses, and it is closed so that its next opening obeys the flag.
    // The project table could still be written, so its row count of 4 below shows that a failed
    // location delete stops the project's delete as well.
    cadloc->setreadonlyopen(true);
    cadloc->close();
    tprojcad form(projects.get(), cadloc.get());
    form.refresh();
    ASSERT_TRUE(form.locate("12", "AB2019/AB.A"));
    EXPECT_FALSE(form.deletecurrent());
    ASSERT_FALSE(asker.asked().empty());
    EXPECT_EQ(codes(form), "34 01 12 56");
    ASSERT_TRUE(form.locate("12", "AB2019/AB.A"));
    EXPECT_EQ(districts(form), "22222 33333");
    projects.reset();
    cadloc.reset();
    EXPECT_EQ(rows(dir.path() / "projects.dbf"), 4);
    EXPECT_EQ(rows(dir.path() / "cadloc.dbf"), 4);
}

TEST_F(ProjCad, AcceptingDatesTheProjectToday)
{
    tprojcad form(projects.get(), cadloc.get());
    form.refresh();
    ASSERT_TRUE(form.locate("01", "GH/GH.A"));
    form.acceptcurrent();
    ASSERT_TRUE(form.locate("01", "GH/GH.A"));
    EXPECT_EQ(form.currentproject()->status, psAccepted);
    // The date is the first ten characters of todaytext(), the length of 15.03.2024.
    EXPECT_EQ(form.currentproject()->apprin, todaytext().substr(0, 10));
    // Same number and still four projects: the row is rewritten in place, not added anew.
    EXPECT_EQ(form.currentproject()->projid, 4);
    EXPECT_EQ(form.projects().size(), 4u);
}
