/*
 * Checks the table layer from start to shutdown: creating, copying, opening and leaving out the
 * two register tables, building code tables on demand, and writing the database engine settings.
 * Most tests start the layer in the test's folder, work through tablelayer(), shut it down and
 * then look at the files. The count of open tables is shared by the whole program, so it is
 * compared with an earlier reading to show that shutdown releases what was opened. The settings
 * tests call setupbde() directly; it acts only when a marker file named "first" lies in the work
 * folder.
 */
#include "project/tables/tablelayer.h"

#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/utils.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/services/importsvc.h"
#include "mapdoc/services/projectsvc.h"
#include "mapdoc/services/registration.h"
#include "platform/ini/inifile.h"
#include "project/enginestart.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace projecttest;
using db::FieldType;

namespace
{

// Only this name ends in a backslash. The three strings must match the section names that
// setupbde() writes, so the difference has to stay.
const std::string driverinit = "\\Software\\Borland\\Database Engine\\Settings\\DRIVERS\\DBASE\\INIT\\";
const std::string tablecreate =
    "\\Software\\Borland\\Database Engine\\Settings\\DRIVERS\\DBASE\\TABLE CREATE";
const std::string systeminit = "\\Software\\Borland\\Database Engine\\Settings\\SYSTEM\\INIT";

// Creates the file or empties an existing one. Binary mode keeps the "\r\n" in the text as given.
void touch(const fs::path &p, std::string_view text = {})
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

class TableLayerTest : public workfoldertest
{
  protected:
    // Closes the tables even when a test stops halfway at a failed assertion. Tests that have
    // already shut the layer down run this a second time.
    void TearDown() override
    {
        tablelayershutdown();
        workfoldertest::TearDown();
    }
};

struct column {
    std::string name;
    FieldType type;
    int width, decimals;
};

// Expects a table without records whose fields match in number and order. The field count is
// asserted first, so the loop cannot index past the end; a failed assertion leaves only this
// helper, and the calling test goes on.
void expectcolumns(const fs::path &file, const std::vector<column> &expected)
{
    db::Table t(file, db::Table::Mode::readonly);
    EXPECT_EQ(t.recordcount(), 0);
    ASSERT_EQ(t.fields().size(), expected.size()) << file;
    for (size_t i = 0; i < expected.size(); ++i) {
        const db::Field &f = t.fields()[i];
        EXPECT_EQ(f.name, expected[i].name);
        EXPECT_EQ(f.type, expected[i].type) << f.name;
        EXPECT_EQ(f.width, expected[i].width) << f.name;
        EXPECT_EQ(f.decimals, expected[i].decimals) << f.name;
    }
}

} // namespace

TEST_F(TableLayerTest, FirstStartCreatesBothRegisterTablesWithAllColumns)
{
    // Other tables may be open already, so the tests below compare with this reading and not with
    // zero.
    const int before = opentables().count();
    tablelayerstartup();
    ASSERT_NE(tablelayer().projects(), nullptr);
    ASSERT_NE(tablelayer().cadloc(), nullptr);
    EXPECT_TRUE(tablelayer().projects()->isactive());
    EXPECT_TRUE(tablelayer().cadloc()->isactive());
    EXPECT_TRUE(tablelayer().projects()->isempty());
    EXPECT_EQ(opentables().count(), before + 2);
    tablelayershutdown();
    EXPECT_EQ(tablelayer().projects(), nullptr);
    EXPECT_EQ(opentables().count(), before);

    expectcolumns(registerdir() / "projects.dbf", {
                                                      {"PROJID", FieldType::Numeric, 10, 0},
                                                      {"GS", FieldType::Character, 2, 0},
                                                      {"GOD", FieldType::Numeric, 4, 0},
                                                      {"PATH", FieldType::Character, 200, 0},
                                                      {"STATUS", FieldType::Numeric, 2, 0},
                                                      {"TESTDATE", FieldType::Date, 8, 0},
                                                      {"APPRIN", FieldType::Date, 8, 0},
                                                      {"FIRMA", FieldType::Character, 100, 0},
                                                      {"ZEMDATA", FieldType::Date, 8, 0},
                                                      {"GSIME", FieldType::Character, 30, 0},
                                                      {"CS", FieldType::Numeric, 2, 0},
                                                      {"ZEMVER", FieldType::Character, 6, 0},
                                                      {"TAREA", FieldType::Numeric, 9, 3},
                                                  });
    expectcolumns(registerdir() / "cadloc.dbf", {
                                                    {"PROJID", FieldType::Numeric, 10, 0},
                                                    {"NAME", FieldType::Character, 50, 0},
                                                    {"EKNM", FieldType::Character, 5, 0},
                                                    {"VISIBLE", FieldType::Logical, 1, 0},
                                                    {"SOURCE", FieldType::Character, 50, 0},
                                                    {"DATEIN", FieldType::Date, 8, 0},
                                                    {"FTYPE", FieldType::Character, 10, 0},
                                                });
}

// A register table that cannot be read is said once at start and left out:
// the engine starts, the register answers as an empty one does, and the file
// stays as it was for the user to mend.
TEST_F(TableLayerTest, ADamagedRegisterTableIsSaidAtStartAndLeftOut)
{
    // Byte 3 is the version mark of a plain dBASE III table, so a look at the first byte alone
    // would not tell that this is damaged.
    const std::string garbage = "\x03 this is no table";
    for (const char *file : {"projects.dbf", "cadloc.dbf"}) {
        SCOPED_TRACE(file);
        // Both files go, so each round starts with one damaged table and the other missing. The
        // missing one is created at start, which leaves no row from the previous round to be
        // found.
        fs::remove(registerdir() / "projects.dbf");
        fs::remove(registerdir() / "cadloc.dbf");
        fs::create_directories(registerdir());
        writefile(registerdir() / file, garbage);
        asker.clear();
        // The engine's start takes the program folder for the work folder.
        setprogramfolder(dir);
        EXPECT_NO_THROW(startengine());
        size_t said = 0;
        // Only messages naming the damaged file's path are counted, so other words said at start
        // do not disturb the result.
        for (const tmsgrequest &m : asker.asked())
            said += m.text.find(enginepath(registerdir() / file)) != std::string::npos;
        EXPECT_EQ(said, 1u);
        const bool projects = std::string_view(file) == "projects.dbf";
        // The damaged table has no object, while the other one must have been opened as usual.
        EXPECT_EQ(tablelayer().projects() == nullptr, projects);
        EXPECT_EQ(tablelayer().cadloc() == nullptr, !projects);
        tprojectentry row;
        ASSERT_NE(registerservice(), nullptr);
        // The service is installed whichever table is missing. The search must find nothing, and
        // the two saves after it need only return quietly: one of them has no table to write to in
        // each round.
        EXPECT_FALSE(registerservice()->find("12", "A.A", row));
        registerservice()->save("12", "A.A", row);
        registerservice()->savecadloc({row.projid, "12345", true, "", "", ""});
        stopengine();
        // The engine's start installs these services. They are taken out again so that the next
        // round and later tests do not meet them.
        setprojectservice(nullptr);
        seterrmarkerstore(nullptr);
        setimportservice(nullptr);
        setregisterservice(nullptr);
        EXPECT_EQ(readfile(registerdir() / file), garbage);
    }
}

TEST_F(TableLayerTest, ExistingRegisterTablesAreOpenedNotReplaced)
{
    tablelayerstartup();
    tproject row;
    row.init(0, "12", 2020, "", "a.a");
    tablelayer().projects()->save("12", "a.a", row);
    tablelayershutdown();

    tablelayerstartup();
    tproject back;
    // A table created afresh would be empty, so finding the row with its id 1 shows that the file
    // of the first session was opened.
    EXPECT_TRUE(tablelayer().projects()->find("12", "a.a", back));
    EXPECT_EQ(back.projid, 1);
}

// The program folder's register is the default of a user who has none yet:
// copied once, then the user's copy is the one written; the program folder's
// stays as it was, and a user with a register of his own keeps it.
TEST_F(TableLayerTest, AUserWithoutARegisterStartsFromTheProgramFoldersCopy)
{
    const fs::path program = dir / "program";
    fs::create_directories(program / "made");
    {
        // The table is built in a folder of its own from a path without an extension. The inner
        // block ends its life before the file is moved.
        tprojectsdbfile installed(enginepath(program / "made" / "projects"));
        tproject row;
        row.init(0, "12", 2020, "", "a.a");
        installed.save("12", "a.a", row);
    }
    // The name is in capitals here, while the register uses small letters, so the default must be
    // found whatever its letter case.
    fs::rename(program / "made" / "projects.dbf", program / "PROJECTS.DBF");
    // The source is made read-only, yet the user's copy must accept the save below, so the copy
    // may not simply keep these permissions.
    fs::permissions(program / "PROJECTS.DBF", fs::perms::owner_read);
    const std::string installed = readfile(program / "PROJECTS.DBF");
    setprogramfolder(program);

    tablelayerstartup();
    tproject row;
    EXPECT_TRUE(tablelayer().projects()->find("12", "a.a", row));
    row.init(0, "34", 2021, "", "b.b");
    tablelayer().projects()->save("34", "b.b", row);
    // The copied row holds id 1, so the next free id is 2; in a fresh table it would have been 1.
    EXPECT_EQ(row.projid, 2);
    tablelayershutdown();
    EXPECT_EQ(readfile(program / "PROJECTS.DBF"), installed);
    EXPECT_TRUE(fs::exists(registerdir() / "projects.dbf"));

    // Started again: the user's register, not the default once more.
    tablelayerstartup();
    EXPECT_TRUE(tablelayer().projects()->find("34", "b.b", row));
    tablelayershutdown();
}

TEST_F(TableLayerTest, WithoutTheMarkerNothingIsWritten)
{
    setupbde();
    EXPECT_FALSE(fs::exists(dir / "kvellorn3BDE.CFG"));
    // The folder must still be empty: neither settings nor any helper file may appear.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
}

TEST_F(TableLayerTest, TheMarkerWritesTheFourSettingsOnce)
{
    touch(dir / "first");
    // A settings file that already has a section of its own, which must survive the writing.
    touch(dir / "kvellorn3BDE.CFG", "[OTHER]\r\nKEEP=1\r\n");
    setupbde();
    EXPECT_FALSE(fs::exists(dir / "first"));

    ini::IniFile config(dir / "kvellorn3BDE.CFG");
    EXPECT_EQ(config.readstring(driverinit, "LANGDRIVER", ""), "BGDB868");
    EXPECT_EQ(config.readstring(tablecreate, "LEVEL", ""), "3");
    EXPECT_EQ(config.readstring(systeminit, "LOCAL SHARE", ""), "TRUE");
    EXPECT_EQ(config.readstring(systeminit, "MAXFILEHANDLES", ""), "1024");
    EXPECT_EQ(config.readstring("OTHER", "KEEP", ""), "1");
    // Three sections written plus OTHER. Four settings make only three sections because LOCAL
    // SHARE and MAXFILEHANDLES share one.
    EXPECT_EQ(config.sections().size(), 4u);

    // Without the marker the settings are not written again.
    config.writestring(systeminit, "MAXFILEHANDLES", "48");
    std::string error;
    ASSERT_TRUE(config.save(error)) << error;
    setupbde();
    // The changed value stays, because the first call used up the marker and the second had
    // nothing to act on.
    EXPECT_EQ(ini::IniFile(dir / "kvellorn3BDE.CFG").readstring(systeminit, "MAXFILEHANDLES", ""), "48");
}

TEST_F(TableLayerTest, SettingsThatCannotBeWrittenStillUseUpTheMarker)
{
    touch(dir / "FIRST");                           // found whatever its letter case
    fs::create_directory(dir / "kvellorn3BDE.CFG"); // no file can be written there
    setupbde();
    EXPECT_FALSE(fs::exists(dir / "FIRST"));
    EXPECT_TRUE(fs::is_directory(dir / "kvellorn3BDE.CFG"));
    // The failure is silent: the user is not asked or told anything.
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(TableLayerTest, AnUnsetWorkFolderBecomesTheProgramFolder)
{
    enginevars().workfolder.clear();
    setprogramfolder(dir);
    touch(dir / "first");
    tablelayerstartup();
    // The folder is stored with a closing slash, as paths are built by appending to it.
    EXPECT_EQ(enginevars().workfolder, enginepath(dir) + "/");
    // Starting the layer also runs the settings step, so the marker is gone and the settings file
    // exists.
    EXPECT_FALSE(fs::exists(dir / "first"));
    EXPECT_TRUE(fs::exists(dir / "kvellorn3BDE.CFG"));
    EXPECT_TRUE(fs::exists(registerdir() / "projects.dbf"));
    EXPECT_TRUE(fs::exists(registerdir() / "cadloc.dbf"));
    // The register belongs in registerdir(), not loose in the program folder that now serves as
    // work folder.
    EXPECT_FALSE(fs::exists(dir / "projects.dbf"));
    EXPECT_FALSE(fs::exists(dir / "cadloc.dbf"));
}

// A code table's object is made at the first request and kept, so later requests return the same
// pointer. The object may exist without an open file, and it tries again at each lookup.
TEST_F(TableLayerTest, CodeTablesAreBuiltOnFirstUseAndReleasedAtShutDown)
{
    tablelayerstartup();
    const int open = opentables().count();
    tcodedbfile *ngs = tablelayer().codetable(tcodetable::ngs);
    ASSERT_NE(ngs, nullptr);
    EXPECT_EQ(tablelayer().codetable(tcodetable::ngs), ngs);
    EXPECT_FALSE(ngs->isactive()); // no such table here
    EXPECT_EQ(opentables().count(), open);

    // A table that appears later is found on the next use.
    db::Table::create(dir / "ngs.dbf", std::vector<tdefrec>{{"GS", FieldType::Character, 2, 0},
                                                            {"IME", FieldType::Character, 30, 0}});
    std::string name;
    // The table has no rows, so the lookup fails, but it must have opened the file on the way.
    EXPECT_FALSE(ngs->lookup("12", name));
    EXPECT_TRUE(ngs->isactive());
    EXPECT_EQ(opentables().count(), open + 1);
    tablelayershutdown();
    // The earlier reading already included the two register tables. Shutdown closes them and the
    // code table, so from one above that reading the count falls by three, to two below it.
    EXPECT_EQ(opentables().count(), open - 2);
}
