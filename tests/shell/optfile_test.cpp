// The options dialog's pages "Файл" and "Схема" as values: what they show of
// the map file, the typed texts they refuse, and what OK takes into the map
// file, the project register and the sketch settings.
#include "shell/optfile.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/services/registration.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A register kept in memory under the pair of holder code and path. It counts its saves, so a test
// can tell a row written again with equal values from one never written.
class tfakeregister : public tregisterservice
{
  public:
    void close() override {}
    bool find(std::string_view gs, std::string_view path, tprojectentry &row) override
    {
        auto it = rows.find({std::string(gs), std::string(path)});
        if (it == rows.end())
            return false;
        row = it->second;
        return true;
    }
    // Replaces the whole row, so a caller that wants to keep the other fields must read the row
    // before it saves.
    void save(std::string_view gs, std::string_view path, tprojectentry &row) override
    {
        ++saves;
        rows[{std::string(gs), std::string(path)}] = row;
    }
    void savecadloc(const tcadlocentry &) override {}

    std::map<std::pair<std::string, std::string>, tprojectentry> rows;
    int saves = 0;
};

// Answers with fixed names for any code and finds no projects, tables or locations, so the names
// on the page can only have come from here.
class tfakeprojects : public tprojectservice
{
  public:
    std::unique_ptr<tprojecttable> opentable(tgstable, std::string_view, const std::string &) override
    {
        return nullptr;
    }
    void newpodrec(std::string_view, std::string_view, tpodfields &) override {}
    void newotdrec(std::string_view, totdfields &) override {}
    tgsinfo gsinfo(std::string_view) override
    {
        tgsinfo info;
        info.name = std::string("ДГС Тест"_w);
        return info;
    }
    std::string rdgname(std::string_view) override { return std::string("РДГ Тест"_w); }
    bool findproject(std::string_view, std::string_view, tprojectentry &) override { return false; }
    bool cadlocs(std::string_view, std::string_view, std::vector<tcadlocentry> &) override { return false; }
};

// Every test starts from one saved map whose project holder is open, with a matching register row.
// The services are installed as plain pointers to the fixture's members, so they have to be taken
// out again before the fixture goes.
class MapFilePage : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        shellsettings().reset();
        // The data directory is the temporary one, and the register row is keyed by the file's
        // path below it in capitals: ab.a becomes AB.A.
        shellsettings().datadir = enginepath(dir_.path()) + "/";
        setregisterservice(&reg_);
        setprojectservice(&projects_);
        makemap();
    }
    // A saved map of one line in no 1970 zone, so that a file without a
    // system reads back without one; its register row is the only one.
    void makemap()
    {
        // The case loops call this again, so rows and save counts left by the case before have to
        // go first.
        reg_.rows.clear();
        reg_.saves = 0;
        map_ = std::make_unique<tafile>();
        tafile &map = *map_;
        map.insertline(newtwopointline(&map.points(), 1, 0, 0, 1000, 0), 1);
        map.calcextents();
        map.originx = 1234.567;
        map.originy = 567.5;
        map.csystem = 2;
        map.header1 = wintomik("Фирма ООД"_w);
        map.header2 = wintomik("Програма 3"_w);
        map.project.zemver = "2.12";
        map.project.god = 2024;
        // More digits than the page shows, so that writing the shown text back would be noticed.
        map.project.tarea = 1234.56789;
        // The map is saved before its holder is opened, because the holder is opened with the name
        // of the saved file.
        ASSERT_TRUE(map.save(enginepath(dir_.path() / "ab.a")));
        map.gs().open("AB", map.name);
        row().gs = "AB";
        row().path = "AB.A";
        row().cs = 2;
        row().tarea = 1234.56789;
        row().status = 3;
    }
    void TearDown() override
    {
        // The map goes first, while the services are still installed.
        map_.reset();
        setregisterservice(nullptr);
        setprojectservice(nullptr);
        shellsettings().reset();
    }
    // Looks the row up afresh each time, so it shows what the last save stored. When there is no
    // such row it makes an empty one.
    tprojectentry &row() { return reg_.rows[{"AB", "AB.A"}]; }
    // Opens the file into a second map, so the answer is what is on disk and not what the map in
    // memory holds.
    int32_t storedsystem() const
    {
        tafile read;
        EXPECT_TRUE(read.open(map_->name, nullptr, 0, 0, false));
        return read.csystem;
    }

    kvtest::ttempdir dir_{"kv_optfile"};
    tfakeregister reg_;
    tfakeprojects projects_;
    std::unique_ptr<tafile> map_;
};

TEST_F(MapFilePage, ShowsTheHeaderOfTheMapFile)
{
    const tmapfilepage page(*map_);
    const tmapfileview &v = page.view();
    EXPECT_EQ(v.filename, map_->name);
    EXPECT_EQ(v.firma, std::string("Фирма ООД"_w));
    EXPECT_EQ(v.programa, std::string("Програма 3"_w));
    EXPECT_EQ(v.version, "2.12");
    EXPECT_EQ(v.year, "2024");
    EXPECT_EQ(v.gscode, "AB");
    EXPECT_EQ(v.gsname, std::string("ДГС Тест"_w));
    EXPECT_EQ(v.rdgname, std::string("РДГ Тест"_w));
    // The box has one item before the systems, so item = system + 1: system 2 is item 3, and an
    // undefined system, -1, is item 0.
    EXPECT_EQ(v.systemitem, 3);
    // Coordinates are padded to 12 characters with two decimals, so 1234.567 becomes 1234.57
    // behind five blanks. The area takes 9 characters with three decimals.
    EXPECT_EQ(v.east, "     1234.57");
    EXPECT_EQ(v.north, "      567.50");
    EXPECT_EQ(v.area, " 1234.568");

    const std::vector<std::string> items = systemitems();
    ASSERT_EQ(items.size(), 15u);
    EXPECT_EQ(items[0], std::string("Недефинирана"_w));
    EXPECT_EQ(items[1], std::string("1970 зона K3"_w));

    // A map with no holder open shows empty codes and names, and its system falls on the undefined
    // item.
    tafile bare;
    const tmapfilepage nogs(bare);
    EXPECT_EQ(nogs.view().gscode, "");
    EXPECT_EQ(nogs.view().gsname, "");
    EXPECT_EQ(nogs.view().systemitem, 0);
}

// What is chosen and typed on the page, followed by what must then be in the map, its file and the
// register row.
struct tfilecase {
    const char *what;
    int32_t item;     // of the system box
    const char *area; // null: as shown
    int32_t system;   // the map's and the stored map file's after OK
    double tarea;     // the map's project record and the register row
    int32_t rowcs;
    int saves; // of the register
    bool written;
};

TEST_F(MapFilePage, OKTakesTheSystemAndAnEditedAreaAndSavesTheMapWhenItsSystemChanged)
{
    // The area is taken only if its text was edited and its value differs. " 1234.568" left as
    // shown keeps 1234.56789, and typing 1234.56789 in full saves nothing either. System and area
    // are saved to the register separately, so changing both gives two saves. Only a change of
    // system writes the map file.
    const std::vector<tfilecase> cases{
        {"nothing edited writes nothing, the area keeps its digits", 3, nullptr, 2, 1234.56789, 2, 0, false},
        {"Недефинирана", 0, nullptr, -1, 1234.56789, -1, 1, true},
        {"another system", 12, nullptr, 11, 1234.56789, 11, 1, true},
        {"an edited area", 3, "99.5", 2, 99.5, 2, 1, false},
        {"an area with a comma", 3, "99,25", 2, 99.25, 2, 1, false},
        {"an area typed as it was stored", 3, "1234.56789", 2, 1234.56789, 2, 0, false},
        {"both", 1, "7", 0, 7, 0, 2, true},
    };
    for (const tfilecase &k : cases) {
        SCOPED_TRACE(k.what);
        makemap();
        tafile &map = *map_;
        const auto before = std::filesystem::last_write_time(nativepath(map.name));
        // The file is made an hour old, so that a save straight afterwards gives a different time
        // even where the clock of the file system is coarse.
        std::filesystem::last_write_time(nativepath(map.name), before - std::chrono::hours(1));
        // Read back rather than calculated, because the file system may round the time it was
        // given.
        const auto aged = std::filesystem::last_write_time(nativepath(map.name));
        tmapfilepage page(map);
        const std::string area = k.area ? k.area : page.view().area;
        EXPECT_EQ(page.validate(area), "");
        EXPECT_TRUE(page.apply(k.item, area));
        EXPECT_EQ(page.systemchanged(), k.written);
        EXPECT_EQ(map.csystem, k.system);
        // When nothing is written the file must still hold 2, the system it was first saved with.
        EXPECT_EQ(storedsystem(), k.written ? k.system : 2);
        EXPECT_EQ(std::filesystem::last_write_time(nativepath(map.name)) != aged, k.written);
        EXPECT_DOUBLE_EQ(map.project.tarea, k.tarea);
        EXPECT_DOUBLE_EQ(row().tarea, k.tarea);
        EXPECT_EQ(row().cs, k.rowcs);
        EXPECT_EQ(row().status, 3) << "the rest of the row stays";
        EXPECT_EQ(reg_.saves, k.saves);
    }
}

TEST_F(MapFilePage, AnAreaThatIsNoNumberIsRefused)
{
    const tmapfilepage page(*map_);
    // The number must take up the whole text and fit a double: "5 ha" has a tail and 1e999
    // overflows. The message quotes the text exactly as typed.
    for (const char *typed : {"abc", "", "12.5.1", "1e999", "5 ha"})
        EXPECT_EQ(page.validate(typed), "'" + std::string(typed) + std::string("' не е правилно число."_w))
            << typed;
    // The shown text begins with a blank and must pass, or a page nobody edited would be refused.
    EXPECT_EQ(page.validate(page.view().area), "");
}

TEST_F(MapFilePage, AMapWithoutAProjectHolderTouchesNoRegister)
{
    tafile bare;
    bare.insertline(newtwopointline(&bare.points(), 1, 0, 0, 10, 0), 1);
    ASSERT_TRUE(bare.save(enginepath(dir_.path() / "bare.a")));
    const auto rows = reg_.rows;
    tmapfilepage page(bare);
    // The map itself takes both values, item 5 as system 4 and the area as 12; only the register
    // is left out.
    EXPECT_TRUE(page.apply(5, "12"));
    EXPECT_EQ(bare.csystem, 4);
    EXPECT_DOUBLE_EQ(bare.project.tarea, 12);
    EXPECT_EQ(reg_.saves, 0);
    EXPECT_EQ(reg_.rows.size(), rows.size());
}

class SketchPage : public ::testing::Test
{
  protected:
    void SetUp() override { sketchparams().reset(); }
    void TearDown() override { sketchparams().reset(); }
};

// Margins go in the order left, right, top, bottom. A null text stands for the one the page shows,
// and an empty string for a field that was cleared.
struct tmargincase {
    const char *what;
    std::array<const char *, 4> typed; // null: as shown
    int refused;                       // the field, or -1
    std::array<double, 4> after;       // when taken
};

TEST_F(SketchPage, MarginsAreCheckedFirstAndOnlyEditedOnesAreTaken)
{
    // The margin has more decimals than its field shows, so 2.45 appears as " 2.5". Taking that
    // text back unedited would turn it into 2.5.
    sketchparams().lmargin = 2.45;
    const std::vector<tmargincase> cases{
        {"nothing edited: 2.45 shown as 2.5 stays 2.45", {}, -1, {2.45, 1.5, 1, 1}},
        {"all typed", {"1", "2,5", "3.25", " 0.5 "}, -1, {1, 2.5, 3.25, 0.5}},
        {"letters", {nullptr, "x", nullptr, nullptr}, 1, {}},
        {"an empty margin", {nullptr, nullptr, nullptr, ""}, 3, {}},
        {"the first bad one", {"1", nullptr, "a", "b"}, 2, {}},
    };
    for (const tmargincase &k : cases) {
        SCOPED_TRACE(k.what);
        tsketchpage page;
        page.fill();
        EXPECT_EQ(page.shownmargin(tsketchpage::left), " 2.5");
        std::array<std::string, 4> texts;
        for (int i = 0; i < 4; ++i)
            texts[size_t(i)] = k.typed[size_t(i)] ? k.typed[size_t(i)] : page.shownmargin(i);
        std::string message;
        EXPECT_EQ(page.validate(texts, message), k.refused);
        // A refused case applies nothing, so the left margin is still 2.45 for the next one.
        if (k.refused >= 0) {
            EXPECT_EQ(message, "'" + texts[size_t(k.refused)] + std::string("' не е правилно число."_w));
            continue;
        }
        EXPECT_EQ(message, "");
        page.apply(texts, true);
        const tsketchparams &p = sketchparams();
        EXPECT_DOUBLE_EQ(p.lmargin, k.after[0]);
        EXPECT_DOUBLE_EQ(p.rmargin, k.after[1]);
        EXPECT_DOUBLE_EQ(p.tmargin, k.after[2]);
        EXPECT_DOUBLE_EQ(p.bmargin, k.after[3]);
        EXPECT_TRUE(p.razshirenie);
        // An applied case has changed the shared settings, so the starting values are put back.
        sketchparams().reset();
        sketchparams().lmargin = 2.45;
    }
}

TEST_F(SketchPage, TheListIsEditedInTheWorkingCopyUntilOK)
{
    tsketchpage page;
    page.fill();
    // The new layout becomes the chosen one, and the rename and the file that follow go to it.
    // After OK it is the third, at index 2, stored as name=file.
    newlayout(page.work());
    renamelayout(page.work(), "Трети"_w);
    page.work().setlayoutfile("/l/3.rtf");
    EXPECT_EQ(sketchparams().count(), 2) << "nothing taken before OK";
    EXPECT_EQ(sketchparams().chosen, 0);
    std::array<std::string, 4> texts;
    for (int i = 0; i < 4; ++i)
        texts[size_t(i)] = page.shownmargin(i);
    page.apply(texts, false);
    ASSERT_EQ(sketchparams().count(), 3);
    EXPECT_EQ(sketchparams().layouts[2], std::string("Трети"_w) + "=/l/3.rtf");
    EXPECT_EQ(sketchparams().chosen, 2);
}

TEST(TypedScale, AScaleIsANumberAboveZero)
{
    // Blanks around the number and a decimal comma are accepted. 1e40 is a valid double but too
    // large for the single that holds the scale, so it is refused as no number.
    const std::vector<std::tuple<const char *, std::string, float>> cases{
        {"25000", "", 25000},
        {" 5000,5 ", "", 5000.5f},
        {"0", std::string("Мащабът трябва да е по-голям от 0."_w), 1},
        {"-10", std::string("Мащабът трябва да е по-голям от 0."_w), 1},
        {"x", std::string("'x' не е правилно число."_w), 1},
        {"1e40", std::string("'1e40' не е правилно число."_w), 1},
    };
    for (const auto &[text, message, after] : cases) {
        // The scale starts at 1, a value no accepted case gives, so a refusal that still wrote to
        // it would show.
        float scale = 1;
        EXPECT_EQ(typedscale(text, scale), message) << text;
        EXPECT_FLOAT_EQ(scale, after) << text;
    }
    EXPECT_EQ(scaletext(10000), "10000");
}

} // namespace
