// An installed program: the program folder is read-only and shared by the
// users of the machine. The program starts from it, and what it keeps between
// runs (settings, last files, tool bars, the project register) goes to each
// user's own folders.
#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/strokefont.h"
#include "foundation/utils.h"
#include "mapdoc/services/importsvc.h"
#include "mapdoc/services/projectsvc.h"
#include "mapdoc/services/registration.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/ini/inifile.h"
#include "project/enginestart.h"
#include "project/tables/projects.h"
#include "project/tables/tablelayer.h"
#include "shell/lastfiles.h"
#include "shell/settings.h"
#include "shell/ui/mainform.h"
#include "tests/support/tempdir.h"
#include "tests/support/userhome.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

std::string readfile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file and folder under the folder with its bytes and permissions.
std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(folder)) {
        const std::string perms = std::to_string(int(e.status().permissions()));
        files[fs::relative(e.path(), folder).string()] =
            perms + ":" + (e.is_regular_file() ? readfile(e.path()) : std::string("folder"));
    }
    return files;
}

// The names of what was added, removed or changed.
std::vector<std::string> changed(const std::map<std::string, std::string> &before,
                                 const std::map<std::string, std::string> &after)
{
    std::vector<std::string> names;
    for (const auto &[name, content] : after)
        if (auto it = before.find(name); it == before.end() || it->second != content)
            names.push_back(name);
    for (const auto &[name, content] : before)
        if (!after.count(name))
            names.push_back(name);
    return names;
}

void setwritable(const fs::path &folder, bool writable)
{
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const auto how = writable ? fs::perm_options::add : fs::perm_options::remove;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(folder))
        fs::permissions(e.path(), write, how);
    fs::permissions(folder, write, how);
}

class UserFolders : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fs::copy(fs::path(KV_FIXTURES) / ".." / ".." / "resources", program(), fs::copy_options::recursive);
        // The installation's defaults, and a section the program does not write.
        std::ofstream(program() / "kvellorn3.ini", std::ios::binary)
            << "[SYSTEM]\r\nMaxUndo=77\r\nLoadLastFile=0\r\n[Site]\r\nowner=forestry\r\n";
        setwritable(program(), false);
        before_ = snapshot(program());
    }
    void TearDown() override
    {
        setwritable(program(), true);
        lastfiles().setonchange(nullptr);
        lastfiles().clear();
        shellsettings().reset();
        shelloptions().reset();
        setprogramfolder({});
    }
    const fs::path &program() const { return program_.path(); }

    // One run of the program by the user: the engine starts, the main window
    // reads the settings, the user works (what is given), the main window
    // closes and writes them, the engine stops.
    template <class Work> void run(const kvtest::tuserhome &user, Work &&work)
    {
        user.enter();
        shellsettings().reset();
        shelloptions().reset();
        lastfiles().clear();
        enginevars().workfolder.clear();
        setprogramfolder(program());
        tscriptedasker asker;
        taskerscope scope(&asker);
        ASSERT_EQ(loadfonts(), "");
        EXPECT_EQ(startengine(), "");
        {
            TMainForm form;
            EXPECT_EQ(form.readsettings(), "");
            form.show();
            QApplication::processEvents();
            work(form);
            EXPECT_TRUE(form.close());
        }
        stopengine();
        // The services the start registered point at what the stop released.
        setprojectservice(nullptr);
        seterrmarkerstore(nullptr);
        setimportservice(nullptr);
        setregisterservice(nullptr);
        for (const tmsgrequest &m : asker.asked())
            ADD_FAILURE() << "said: " << m.text;
    }

    kvtest::ttempdir program_{"kv_installed"};
    std::map<std::string, std::string> before_;
};

TEST_F(UserFolders, AReadOnlyProgramFolderStartsAndEachUserKeepsHisOwnFiles)
{
    kvtest::tuserhome first, second;

    run(first, [](TMainForm &) {
        // The installation's settings hold until the user has his own.
        EXPECT_EQ(shellsettings().undocapacity, 77);
        shellsettings().undocapacity = 55;
        addlastfile("/data/first.a");
        tproject row;
        row.init(0, "12", 2024, "", "/data/first.a");
        ASSERT_NE(tablelayer().projects(), nullptr);
        tablelayer().projects()->save("12", "/data/first.a", row);
    });
    EXPECT_EQ(changed(before_, snapshot(program())), std::vector<std::string>{});
    const ini::IniFile settings(first.config() / "kvellorn3.ini");
    EXPECT_EQ(settings.readinteger("SYSTEM", "MaxUndo", 0), 55);
    EXPECT_EQ(settings.readstring("Lastfiles", "1", ""), "/data/first.a");
    EXPECT_EQ(settings.readstring("Site", "owner", ""), "forestry");
    EXPECT_TRUE(fs::exists(first.config() / "toolbars.ini"));
    for (const char *table : {"projects.dbf", "cadloc.dbf"})
        EXPECT_TRUE(fs::exists(first.data() / table)) << table;

    // Another user of the machine: the installation's settings, an empty register.
    run(second, [](TMainForm &) {
        EXPECT_EQ(shellsettings().undocapacity, 77);
        EXPECT_TRUE(lastfiles().empty());
        tproject row;
        EXPECT_FALSE(tablelayer().projects()->find("12", "/data/first.a", row));
        shellsettings().undocapacity = 99;
    });
    EXPECT_EQ(ini::IniFile(second.config() / "kvellorn3.ini").readinteger("SYSTEM", "MaxUndo", 0), 99);

    // The first user again finds his own.
    run(first, [](TMainForm &) {
        EXPECT_EQ(shellsettings().undocapacity, 55);
        ASSERT_FALSE(lastfiles().empty());
        EXPECT_EQ(lastfiles().paths()[0], "/data/first.a");
        tproject row;
        EXPECT_TRUE(tablelayer().projects()->find("12", "/data/first.a", row));
    });
    EXPECT_EQ(changed(before_, snapshot(program())), std::vector<std::string>{});
}

} // namespace
