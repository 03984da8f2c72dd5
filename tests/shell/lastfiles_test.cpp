/*
 * Checks the shared list of recently used map files and what a click on one of its entries does.
 * Tests fill the list through addlastfile and compare its paths, its menu entries, or a settings
 * section written and read back. The list outlives a single test, so the fixture empties it before
 * and after. The click test replaces the user with a scripted asker and the window with a
 * recording opener, and works on real files in a temporary directory.
 */
#include "shell/lastfiles.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "platform/ini/inifile.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using tpaths = std::vector<std::string>;

class LastFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The callback goes first because clear() announces a change and would call it.
        lastfiles().setonchange(nullptr);
        lastfiles().clear();
    }
    void TearDown() override
    {
        // By now the test body's locals are gone. A callback that captured one by reference, as
        // the announcement test does, must not be run by the clear() below.
        lastfiles().setonchange(nullptr);
        lastfiles().clear();
    }
};

TEST_F(LastFiles, NineEntriesNewestFirstNumberedFromOne)
{
    // Ten additions to a list of nine: f10 ends on top and f1 falls out.
    for (int i = 1; i <= 10; ++i)
        addlastfile("/maps/f" + std::to_string(i) + ".a");
    ASSERT_EQ(lastfiles().size(), 9u);
    const std::vector<tlastfileentry> entries = lastfiles().entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        // Index 0 gives f10 and index 8 gives f2, while the numbers run from 1 to 9.
        const std::string path = "/maps/f" + std::to_string(10 - i) + ".a";
        EXPECT_EQ(entries[i].name, "fm" + number);
        EXPECT_EQ(entries[i].caption, "&" + number + " " + path);
        EXPECT_EQ(entries[i].path, path);
    }
    EXPECT_EQ(lastfiles().paths().back(), "/maps/f2.a"); // the oldest went
}

TEST_F(LastFiles, AnEqualPathMovesToTheTopAndTheRestCloseUp)
{
    struct tcase {
        tpaths added;
        tpaths expected;
    };
    const tcase cases[] = {
        {{"/a.a", "/b.a", "/c.a", "/b.a"}, {"/b.a", "/c.a", "/a.a"}},
        {{"/a.a", "/b.a", "/c.a", "/a.a"}, {"/a.a", "/c.a", "/b.a"}},
        {{"/a.a", "/a.a"}, {"/a.a"}},
        // Letter case, Cyrillic included, makes no other entry; a path keeps its spelling.
        {{std::string("/карти/Горa.a"_w), std::string("/КАРТИ/ГОРA.A"_w)}, {std::string("/КАРТИ/ГОРA.A"_w)}},
        {{std::string("/КАРТИ/ГОРA.A"_w), std::string("/карти/Горa.a"_w)}, {std::string("/карти/Горa.a"_w)}},
        // Blanks around a path are no part of it; an empty path is no entry.
        {{"  /x.a  ", "/x.a", "", "   "}, {"/x.a"}},
    };
    for (const tcase &c : cases) {
        lastfiles().clear();
        for (const std::string &p : c.added)
            addlastfile(p);
        EXPECT_EQ(lastfiles().paths(), c.expected) << c.added.front();
    }
    // A full list stays full when an entry of it comes back.
    lastfiles().clear();
    for (int i = 1; i <= 9; ++i)
        addlastfile("/f" + std::to_string(i));
    // f5 leaves the fifth place for the top, so f6 is now followed by f4, and f1 is not pushed
    // out.
    addlastfile("/f5");
    EXPECT_EQ(lastfiles().paths(), (tpaths{"/f5", "/f9", "/f8", "/f7", "/f6", "/f4", "/f3", "/f2", "/f1"}));
}

TEST_F(LastFiles, LongPathsStayWholeAndAmpersandsShowInTheMenu)
{
    // 157 characters. It is added first, so it stands at index 1 once the second path is in.
    const std::string longpath = "/" + std::string(150, 'D') + "/MAP.A";
    addlastfile(longpath);
    addlastfile("/r&d/map.a");
    EXPECT_EQ(lastfiles().paths()[1], longpath);
    // A single ampersand marks the menu's shortcut key, so one in a path is doubled in the
    // caption; the stored path keeps it single.
    EXPECT_EQ(lastfiles().entries()[0].caption, "&1 /r&&d/map.a");
    EXPECT_EQ(lastfiles().entries()[0].path, "/r&d/map.a");

    ini::IniFile ini;
    lastfiles().write(ini);
    lastfiles().clear();
    lastfiles().read(ini);
    EXPECT_EQ(lastfiles().paths(), (tpaths{"/r&d/map.a", longpath}));
}

TEST_F(LastFiles, SettingsSectionKeepsTheOrder)
{
    for (const char *p : {"/one.a", "/two.a", "/three.a"})
        addlastfile(p);
    ini::IniFile ini;
    // The old key 7 must vanish when the list is written, and the other section must survive.
    ini.settext("[Lastfiles]\r\n7=/stale.a\r\n[Other]\r\nk=v\r\n");
    lastfiles().write(ini);
    // Oldest first, with the place in the list as key. Reading puts each value on top of those
    // before it, so the newest has to come last.
    EXPECT_EQ(ini.values("Lastfiles"), (std::vector<std::pair<std::string, std::string>>{
                                           {"3", "/one.a"}, {"2", "/two.a"}, {"1", "/three.a"}}));
    EXPECT_EQ(ini.readstring("Other", "k", ""), "v");

    lastfiles().clear();
    lastfiles().read(ini);
    EXPECT_EQ(lastfiles().paths(), (tpaths{"/three.a", "/two.a", "/one.a"}));

    // Empty values are skipped; more than nine keys keep the last nine read.
    ini.settext(
        "[Lastfiles]\r\n12=/l.a\r\n11=/k.a\r\n10=/j.a\r\n9=/i.a\r\n8=\r\n7=/g.a\r\n6=/f.a\r\n5=/e.a\r\n"
        "4=/d.a\r\n3=/c.a\r\n2=/b.a\r\n1=/a.a\r\n");
    // Of twelve keys one is empty, which leaves eleven paths; the first two read, /l.a and /k.a,
    // are pushed out.
    lastfiles().clear();
    lastfiles().read(ini);
    EXPECT_EQ(lastfiles().paths(),
              (tpaths{"/a.a", "/b.a", "/c.a", "/d.a", "/e.a", "/f.a", "/g.a", "/i.a", "/j.a"}));

    // No entries: the section is erased and nothing is written into it.
    lastfiles().clear();
    // The section still holds the twelve keys set above, so finding it empty proves the erasure.
    lastfiles().write(ini);
    EXPECT_TRUE(ini.values("Lastfiles").empty());
}

TEST_F(LastFiles, EveryChangeIsAnnounced)
{
    // Counts three: the new path, the same path again although it is already on top, and the
    // clear. The empty path adds nothing.
    int changes = 0;
    lastfiles().setonchange([&changes] { ++changes; });
    addlastfile("/a.a");
    addlastfile("/a.a");
    addlastfile("");
    lastfiles().clear();
    EXPECT_EQ(changes, 3);
}

// Records what the click handler asks for. The open flag is its reply to whether a window already
// shows the file, and opening a file lists it.
class topenerlog : public tlastfileopener
{
  public:
    bool open = false;
    std::vector<std::string> activated, opened;
    bool activateopenfile(const std::string &path) override
    {
        activated.push_back(path);
        return open;
    }
    void openinnewwindow(const std::string &path) override
    {
        opened.push_back(path);
        addlastfile(path);
    }
};

TEST_F(LastFiles, ClickOpensActivatesOrReportsAMissingFile)
{
    const fs::path dir = kvtest::uniquetempdir("kv_lastfiles");
    fs::create_directories(dir / "folder.a");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is looked up.
    std::ofstream(dir / "Map.A") << "x";
    const std::string existing = (dir / "MAP.A").string(); // found whatever its case
    const std::string missing = (dir / "GONE.A").string();
    addlastfile(existing);
    addlastfile(missing);
    const tpaths before = lastfiles().paths();

    tscriptedasker asker;
    taskerscope scope(&asker);
    // A folder counts as missing just like a path that does not exist: one message, no call to the
    // opener, and the list stays as it was.
    for (const std::string &path : {missing, (dir / "folder.a").string()}) {
        topenerlog opener;
        asker.clear();
        EXPECT_EQ(lastfileonclick(path, opener), tlastfileclick::missing);
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_EQ(asker.asked()[0].text, std::string("Файлът "_w) + path + std::string(" не съществува."_w));
        EXPECT_EQ(asker.asked()[0].buttons, mbOK);
        EXPECT_TRUE(opener.activated.empty() && opener.opened.empty());
    }
    EXPECT_EQ(lastfiles().paths(), before);

    asker.clear();
    topenerlog already;
    // A true reply ends the click there, so nothing is opened and the list keeps its order.
    already.open = true;
    EXPECT_EQ(lastfileonclick(existing, already), tlastfileclick::activated);
    EXPECT_TRUE(already.opened.empty());
    EXPECT_EQ(lastfiles().paths(), before); // not reordered

    topenerlog fresh;
    EXPECT_EQ(lastfileonclick(existing, fresh), tlastfileclick::opened);
    EXPECT_EQ(fresh.opened, tpaths{existing});
    // Listed as the file system spells the file.
    EXPECT_EQ(lastfiles().paths().front(), (dir / "Map.A").string());
    EXPECT_TRUE(asker.asked().empty());
    fs::remove_all(dir);
}

} // namespace
