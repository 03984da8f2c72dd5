// The sketch settings: the edits of the layout list at its edges, and their
// way through the settings file.
#include "shell/sketchparams.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/utils.h"
#include "platform/ini/inifile.h"
#include "shell/settings.h"
#include "tests/support/tempdir.h"
#include "tests/support/userhome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Fixture that works on the settings object returned by sketchparams(), which outlives a single
// test, so it is reset on both sides of each test. The default layouts hold full paths into the
// program folder, so that folder is a temporary one here and expected entries are built from
// program_.
class SketchParams : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The folder is set before reset(), because the default layouts take their paths from the
        // program folder in force.
        setprogramfolder(dir_.path());
        // Ends in a slash, so an expected path is simply program_ + "maket1.rtf".
        program_ = enginepath(dir_.path()) + "/";
        sketchparams().reset();
    }
    void TearDown() override
    {
        sketchparams().reset();
        setprogramfolder({});
    }
    // n layouts: the two of the program folder, then "Lk=/l/k.rtf".
    tsketchparams list(int n, int32_t chosen) const
    {
        // A default object already holds two layouts, which is why the loop starts at 3: list(4,
        // 3) appends L3 and L4, while list(2, 1) appends nothing.
        tsketchparams p;
        for (int k = 3; k <= n; ++k)
            p.layouts.push_back("L" + std::to_string(k) + "=/l/" + std::to_string(k) + ".rtf");
        // Set without a range check, so a case can ask for index 5 in a list of three.
        p.chosen = chosen;
        return p;
    }

    kvtest::ttempdir dir_{"kv_sketch"};
    std::string program_;
    kvtest::tuserhome user_;
};

TEST_F(SketchParams, TheTwoFirstLayoutsComeFromTheProgramFolder)
{
    const tsketchparams p;
    EXPECT_EQ(p.layouts, (std::vector<std::string>{std::string("Отдел="_w) + program_ + "maket1.rtf",
                                                   std::string("Подотдел="_w) + program_ + "maket2.rtf"}));
    EXPECT_EQ(p.chosen, 0);
    EXPECT_EQ(p.layoutname(), std::string("Отдел"_w));
    EXPECT_EQ(p.layoutfile(), program_ + "maket1.rtf");
    EXPECT_DOUBLE_EQ(p.lmargin, 2.4);
    EXPECT_DOUBLE_EQ(p.rmargin, 1.5);
    EXPECT_FALSE(p.razshirenie);
    EXPECT_TRUE(p.zapalvane);
}

// One row: a list of count layouts with index chosen, what may be done to it, the edit, and the
// names and the chosen index expected afterwards. Indexes count from zero, so the first layout
// that may be renamed or deleted is 2.
struct tlistcase {
    const char *what;
    int count;
    int32_t chosen;
    // Expected before the edit. The edit runs even when these are false, so such rows also show
    // that the edit itself refuses.
    bool canrename, candelete;
    std::function<void(tsketchparams &)> edit;
    std::vector<std::string> names; // after the edit
    int32_t after;
};

TEST_F(SketchParams, TheListsEditsKeepTheFirstTwoLayoutsAndAChosenOne)
{
    const std::string dept("Отдел"_w), sub("Подотдел"_w);
    // Deleting keeps the chosen index if an entry moves up into it, and otherwise steps back by
    // one. With four layouts and 2 chosen, L3 goes and L4 becomes index 2; with 3 chosen, L4 goes
    // and the choice drops to 2.
    const std::vector<tlistcase> cases{
        {"two layouts: nothing to delete", 2, 1, false, false, deletelayout, {dept, sub}, 1},
        {"the second is not renamed",
         3,
         1,
         false,
         false,
         [](tsketchparams &p) { renamelayout(p, "X"); },
         {dept, sub, "L3"},
         1},
        {"the first is not deleted", 3, 0, false, false, deletelayout, {dept, sub, "L3"}, 0},
        {"the last deleted: the one before it is chosen",
         4,
         3,
         true,
         true,
         deletelayout,
         {dept, sub, "L3"},
         2},
        {"the only third deleted", 3, 2, true, true, deletelayout, {dept, sub}, 1},
        {"one in the middle deleted: the next takes its place",
         4,
         2,
         true,
         true,
         deletelayout,
         {dept, sub, "L4"},
         2},
        {"a third renamed",
         3,
         2,
         true,
         true,
         [](tsketchparams &p) { renamelayout(p, "Моят"_w); },
         {dept, sub, std::string("Моят"_w)},
         2},
        {"an empty name is refused",
         3,
         2,
         true,
         true,
         [](tsketchparams &p) { renamelayout(p, ""); },
         {dept, sub, "L3"},
         2},
        {"a name with = is refused",
         3,
         2,
         true,
         true,
         [](tsketchparams &p) { renamelayout(p, "a=b"); },
         {dept, sub, "L3"},
         2},
        {"none chosen", 3, 5, false, false, deletelayout, {dept, sub, "L3"}, 5},
        {"a new one after three is the fourth, chosen",
         3,
         0,
         false,
         false,
         newlayout,
         {dept, sub, "L3", std::string("Нов макет 4"_w)},
         3},
    };
    for (const tlistcase &k : cases) {
        SCOPED_TRACE(k.what);
        tsketchparams p = list(k.count, k.chosen);
        EXPECT_EQ(canrenamelayout(p), k.canrename);
        EXPECT_EQ(candeletelayout(p), k.candelete);
        // Taken before the edit for the rename check below. The count guard keeps index 2 from
        // being read in a list of two.
        const std::string before = p.count() > 2 ? layoutfile(p.layouts[2]) : "";
        k.edit(p);
        std::vector<std::string> names;
        for (const std::string &entry : p.layouts)
            names.push_back(layoutname(entry));
        EXPECT_EQ(names, k.names);
        EXPECT_EQ(p.chosen, k.after);
        // Just the successful rename passes this test. Its chosen index is 2, the entry whose file
        // was remembered, so the file must still be /l/3.rtf.
        if (k.count > 2 && k.names.size() > 2 && k.names[2] == std::string("Моят"_w)) {
            EXPECT_EQ(p.layoutfile(), before) << "a new name keeps the file";
        }
    }
    // The file number of a new layout follows its place in the list: the fourth gets maket4.rtf in
    // the program folder, although L3 has its file elsewhere.
    tsketchparams p = list(3, 0);
    newlayout(p);
    EXPECT_EQ(p.layoutfile(), program_ + "maket4.rtf");
}

TEST_F(SketchParams, AChosenLayoutOutsideTheListHasNoFile)
{
    // One index below the list, the first one past the two default layouts, and one far beyond.
    for (const int32_t chosen : {-1, 2, 7}) {
        tsketchparams p;
        p.chosen = chosen;
        const std::vector<std::string> before = p.layouts;
        EXPECT_EQ(p.layoutfile(), "") << chosen;
        EXPECT_EQ(p.layoutname(), "") << chosen;
        // With no valid choice there is no entry to write to, so the whole list must stay as it
        // was.
        p.setlayoutfile("/x.rtf");
        EXPECT_EQ(p.layouts, before) << chosen;
    }
    tsketchparams p;
    p.chosen = 1;
    p.setlayoutfile("/x/y.rtf");
    // For a valid index the part after = is replaced and the name before it is kept.
    EXPECT_EQ(p.layouts[1], std::string("Подотдел="_w) + "/x/y.rtf");
}

// One row: the text of a settings file and the list, left margin and chosen index that loading it
// must give.
struct tloadcase {
    const char *what;
    std::string text; // the settings file
    std::vector<std::string> layouts;
    double lmargin;
    int32_t chosen;
};

TEST_F(SketchParams, ReadingTheFileFillsTheListInOrderAndLooksForMissingFilesInTheProgramFolder)
{
    const fs::path own = dir_.path() / "own";
    fs::create_directories(own);
    // This file really exists, so entries naming it keep their path. The other paths in the rows
    // do not, which sends them to the program folder.
    std::ofstream(own / "a.rtf") << "{\\rtf1}";
    const std::string a = enginepath(own / "a.rtf");
    const std::string dept = std::string("Отдел="_w) + program_ + "maket1.rtf";
    const std::string sub = std::string("Подотдел="_w) + program_ + "maket2.rtf";
    // For a missing file just the name after the last slash or backslash survives:
    // c:\old\maket7.rtf becomes program_ + "maket7.rtf", though this test creates no such file
    // there. Keys replace the default layouts by position, so a single key leaves the second
    // default in place.
    const std::vector<tloadcase> cases{
        {"no sections: the defaults", "", {dept, sub}, 2.4, 0},
        {"one key replaces the first and keeps the second",
         "[skici]\nA=" + a + "\n",
         {"A=" + a, sub},
         2.4,
         0},
        {"three keys give three layouts",
         "[skici]\nA=" + a + "\nB=" + a + "\nC=" + a + "\n[SKICA]\n" + std::string("скица"_w) + "=2\n",
         {"A=" + a, "B=" + a, "C=" + a},
         2.4,
         2},
        {"a file that moved is looked for in the program folder",
         "[skici]\nA=c:\\old\\maket7.rtf\nB=/gone/x.rtf\n",
         {"A=" + program_ + "maket7.rtf", "B=" + program_ + "x.rtf"},
         2.4,
         0},
        {"a margin read back", "[SKICA]\nLmargin=1.75\n", {dept, sub}, 1.75, 0},
        {"a margin with a comma", "[SKICA]\nLmargin=1,5\n", {dept, sub}, 1.5, 0},
        {"a margin that is no number keeps its value", "[SKICA]\nLmargin=abc\n", {dept, sub}, 2.4, 0},
    };
    for (const tloadcase &k : cases) {
        SCOPED_TRACE(k.what);
        ini::IniFile file;
        file.settext(k.text);
        // A fresh object for each row, so whatever the text leaves out or spells wrongly shows up
        // as the default, such as 2.4 for Lmargin=abc.
        tsketchparams p;
        p.load(file);
        EXPECT_EQ(p.layouts, k.layouts);
        EXPECT_DOUBLE_EQ(p.lmargin, k.lmargin);
        EXPECT_EQ(p.chosen, k.chosen);
    }
}

// Through the settings file the main window writes and reads: what the options
// dialog took comes back after a restart.
TEST_F(SketchParams, TheSettingsFileKeepsTheSketchSettings)
{
    std::ofstream(dir_.path() / "maket3.rtf") << "{\\rtf1}";
    // A reference to the shared object: saveini and readini are not handed any sketch settings, so
    // a local copy would not take part.
    tsketchparams &p = sketchparams();
    // The new layout becomes the chosen one, index 2, which is what lets the rename below act on
    // it.
    newlayout(p);
    renamelayout(p, "Трети"_w);
    p.lmargin = 1.75;
    p.rmargin = 0.5;
    p.tmargin = 3;
    p.bmargin = 2.25;
    p.razshirenie = true;
    p.zapalvane = false;
    // A copy, since p itself is reset and read again below.
    const tsketchparams written = p;

    tsettingshost host;
    std::string error;
    ASSERT_TRUE(saveini(settingspath(), false, host, error)) << error;
    // The raw keys are checked too, because a round trip alone would not notice a change of
    // format. Margins have two decimals and a point (3 gives 3.00), flags are 1 or 0, and the
    // choice is the index from zero.
    const ini::IniFile file(settingspath());
    EXPECT_EQ(file.readstring("SKICA", "Lmargin", ""), "1.75");
    EXPECT_EQ(file.readstring("SKICA", "Tmargin", ""), "3.00");
    EXPECT_EQ(file.readstring("SKICA", "скица"_w, ""), "2");
    EXPECT_EQ(file.readstring("SKICA", "разширение"_w, ""), "1");
    EXPECT_EQ(file.readstring("SKICA", "запълване"_w, ""), "0");
    EXPECT_EQ(file.keys("skici"), (std::vector<std::string>{std::string("Отдел"_w), std::string("Подотдел"_w),
                                                            std::string("Трети"_w)}));

    // Back to the defaults first, so the values checked below can come from nowhere but the file.
    p.reset();
    ASSERT_EQ(p.count(), 2);
    readini(settingspath(), false, host);
    EXPECT_EQ(p.layouts, written.layouts);
    EXPECT_EQ(p.chosen, 2);
    EXPECT_DOUBLE_EQ(p.lmargin, 1.75);
    EXPECT_DOUBLE_EQ(p.rmargin, 0.5);
    EXPECT_DOUBLE_EQ(p.tmargin, 3);
    EXPECT_DOUBLE_EQ(p.bmargin, 2.25);
    EXPECT_TRUE(p.razshirenie);
    EXPECT_FALSE(p.zapalvane);
}

} // namespace
