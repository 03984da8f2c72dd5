/*
 * Checks the import of a forest exchange file, from the quick look for its date and enterprise
 * code to the saved map. The code and year name a project folder under the data folder: code 12
 * and year 2014 give 12_2014. The file is copied there, the map takes its name from it, and data
 * already present are replaced only after two confirmations. Each import works on a new map, while
 * the folders stay for the whole test, so a later import meets what an earlier one left. Questions
 * go to a scripted asker whose answers steer the import.
 */
#include "project/zemimport.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "mapdoc/afile.h"
#include "mapdoc/afileformat.h"
#include "mapdoc/gs.h"
#include "mapdoc/projectsvc.h"
#include "mapdoc/shellsvc.h"
#include "project/gsstore.h"
#include "projectfixture.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace projecttest;

namespace
{

// A small exchange file: the header lines given, then the tables' rows.
std::string exchange(std::string_view header, std::string_view body)
{
    // Each header line passed in must bring its own "\r\n", because END_HEADER is put directly
    // after it.
    return "HEADER\r\nVERSION 2.12\r\n" + std::string(header) + "END_HEADER\r\n" + std::string(body);
}

// The F lines name the fields and the D line is a row. The code is the value of the second field,
// DL, here "12".
const std::string podotdeli = "TABLE PODOTDELI\r\n"
                              "F IDENT N 8 0 1\r\n"
                              "F DL C 2 0 2\r\n"
                              "D 1, \"12\"\r\n"
                              "END_TABLE\r\n";

// The year is the whole date text as found in the header, not a number. An empty string means
// nothing was found.
struct tprescancase {
    const char *what;
    std::string file;
    std::string year, code;
};

TEST(Prescan, FindsYearAndEnterpriseCode)
{
    // PLANDATE or PLANDATA wins over DATE wherever it stands: in the first case DATE comes first,
    // yet 01.01.2014 is found. " A" counts as one letter, so the next row's "AB" is taken. In the
    // mixed case the code is "34" from the second column of HUNTINGS, after the LESO, CONTROL and
    // SECTIONS rows have been skipped. Without END_HEADER even the date is not accepted.
    const tprescancase cases[] = {
        {"PLANDATE before DATE", exchange("DATE 05.06.2015\r\nPLANDATE 01.01.2014\r\n", podotdeli),
         "01.01.2014", "12"},
        {"DATE without PLANDATE", exchange("DATE 05.06.2015\r\n", podotdeli), "05.06.2015", "12"},
        {"PLANDATA, the header key files carry",
         exchange("DATE 05.06.2015\r\nPLANDATA 01.01.2014\r\n", podotdeli), "01.01.2014", "12"},
        {"a one-letter DL is no code",
         exchange("DATE 05.06.2015\r\n",
                  "TABLE PODOTDELI\r\nD 1, \" A\", 7\r\nD 2, \"AB\", 7\r\nEND_TABLE\r\n"),
         "05.06.2015", "AB"},
        {"other tables, layers and control are passed over",
         exchange("DATE 1.1.2016\r\n", "LAYER LESO\r\nD 1, \"XX\"\r\nEND_LAYER\r\n"
                                       "CONTROL\r\nD 1, \"YY\"\r\nEND_CONTROL\r\n"
                                       "TABLE SECTIONS\r\nD \"ZZ\", \"QQ\"\r\nEND_TABLE\r\n"
                                       "TABLE HUNTINGS\r\n  D \"A1-1-1\", \"34\"\r\nEND_TABLE\r\n"),
         "1.1.2016", "34"},
        {"no code anywhere",
         exchange("DATE 05.06.2015\r\n", "TABLE WOODTYPE\r\nD \"12\", 1\r\nEND_TABLE\r\n"), "05.06.2015", ""},
        {"DATE after a header that never ends", "HEADER\r\nDATE 05.06.2015\r\n", "", ""},
    };
    for (const tprescancase &c : cases) {
        const fs::path file = kvtest::uniquetempdir("kv_prescan") / "prescan.zem";
        writefile(file, c.file);
        const tprescan found = prescanexchange(enginepath(file));
        fs::remove_all(file.parent_path());
        EXPECT_EQ(found.year, c.year) << c.what;
        EXPECT_EQ(found.code, c.code) << c.what;
    }
}

class ZemImport : public tempfoldertest
{
  protected:
    void SetUp() override
    {
        tempfoldertest::SetUp();
        shellsettings().reset();
        registergsstore();
        // The data folder is only named here, not created, so a test can tell from its existence
        // whether the import wrote anything.
        datadir = dir / "data";
        shellsettings().datadir = enginepath(datadir) + "\\";
        fs::create_directories(dir / "in");
    }
    void TearDown() override
    {
        map.reset();
        setprojectservice(nullptr);
        shellsettings().reset();
        tempfoldertest::TearDown();
    }

    // Writes the file, with its folder if needed, and returns the path in the engine's form, ready
    // for import().
    std::string put(std::string_view content, const fs::path &where)
    {
        fs::create_directories(where.parent_path());
        writefile(where, content);
        return enginepath(where);
    }
    // Puts a hunting-region row into the project tables of the folder.
    void olddata(const fs::path &folder)
    {
        fs::create_directories(folder);
        tgs holder("12");
        // No map old.A is ever created. Its path only places the tables in the folder, where an
        // import with the same code 12 meets them as old data.
        holder.open("12", enginepath(folder / "old.A"));
        holder.lr()->setarea(4, 2, 2500);
        ASSERT_FALSE(holder.tablesok());
    }

    // Every import fills a new map, as the map window's front end does.
    bool import(const std::string &file)
    {
        // Set before the import runs, so a test can read the map's name even when the import
        // returns false.
        map = std::make_unique<tafile>();
        return importforestzem(*map, file, nullptr);
    }
    // Opens the tables anew through a holder of its own, so the answer comes from the files and
    // not from the state of the imported map. It looks only at code 12.
    bool regionsempty(const fs::path &folder)
    {
        tgs holder("12");
        holder.open("12", enginepath(folder / "old.A"));
        return holder.lr()->isempty();
    }

    fs::path datadir;
    std::unique_ptr<tafile> map;
};

TEST_F(ZemImport, RefusesBeforeWritingAnything)
{
    struct tcase {
        const char *what;
        std::string content; // nothing: the file is missing
        std::string message;
    };
    const std::string missing = enginepath(dir / "in" / "none.zem");
    // Each case fails for one reason and must give its own message. A date such as 1.1.15 has no
    // usable year, since four digits are required. A code that cannot be used is repeated in the
    // message byte for byte as it stood in the file.
    const tcase cases[] = {
        {"missing file", "", std::string("Файлаt:"_w) + missing + std::string(" не е намерен"_w)},
        {"no code", exchange("DATE 05.06.2015\r\n", ""), std::string("Липсва код на ДГС"_w)},
        {"year of two digits", exchange("DATE 1.1.15\r\n", podotdeli),
         std::string("Липсва година на проекта"_w)},
        {"no date at all", exchange("", podotdeli), std::string("Липсва година на проекта"_w)},
        {"code that would leave the data folder",
         exchange("DATE 05.06.2015\r\n", "TABLE PODOTDELI\r\nD 1, \"./\"\r\nEND_TABLE\r\n"),
         std::string("Грешен код на ДГС ./"_w)},
        {"code of MIK letters",
         exchange("DATE 05.06.2015\r\n", "TABLE PODOTDELI\r\nD 1, \"\x80\x81\"\r\nEND_TABLE\r\n"),
         std::string("Грешен код на ДГС "_w) + "\x80\x81"},
    };
    for (const tcase &c : cases) {
        asker.clear();
        // Empty content stands for a file that does not exist, so the path that was never written
        // is used.
        const std::string file = c.content.empty() ? missing : put(c.content, dir / "in" / "x.zem");
        EXPECT_FALSE(import(file)) << c.what;
        EXPECT_EQ(message(), c.message) << c.what;
        EXPECT_EQ(asker.asked().size(), 1u) << c.what;
        // The import must refuse before it makes the project folder, or the data folder would
        // exist by now.
        EXPECT_FALSE(fs::exists(datadir)) << c.what;
    }
}

// Tells a file left alone from one replaced by an equal copy, as a new file moved into place has
// another inode although the content is the same. The result is 0 if the file cannot be examined.
ino_t inode(const fs::path &p)
{
    struct stat s {
    };
    return ::stat(p.c_str(), &s) == 0 ? s.st_ino : 0;
}

TEST_F(ZemImport, CopiesTheFileIntoTheProjectFolderOnce)
{
    const std::string content = exchange("PLANDATE 01.01.2014\r\nDATE 05.06.2015\r\n", podotdeli);
    const std::string source = put(content, dir / "in" / "Forest.zem");
    // The map name is set before the reading, whatever the reading gives.
    import(source);
    // The year is 2014 from PLANDATE, although DATE says 2015, so both the choice of date and the
    // folder name are checked here.
    const fs::path project = datadir / "12_2014";
    EXPECT_EQ(readfile(project / "Forest.zem"), content);
    EXPECT_EQ(readfile(dir / "in" / "Forest.zem"), content);
    EXPECT_EQ(fs::path(nativepath(map->name)).lexically_normal(), (project / "Forest.A").lexically_normal());

    // Read again from the project folder, named in another way: read in place
    // (the question about the data of the first reading is left unanswered).
    const ino_t before = inode(project / "Forest.zem");
    // The same file under another spelling. Comparing the paths as text would see two files and
    // copy the file onto itself, so the import has to recognise that both names lead to one place.
    const std::string inplace = enginepath(datadir / "12_2014" / ".." / "12_2014" / "Forest.zem");
    EXPECT_FALSE(import(inplace));
    EXPECT_EQ(inode(project / "Forest.zem"), before);
    EXPECT_EQ(readfile(project / "Forest.zem"), content);
    // No half-finished copy may remain beside the file either.
    EXPECT_FALSE(fs::exists(project / "Forest.zem.tmp~"));
}

// A project whose map cannot be written is not imported: the save says why,
// and nothing may register a map file that is not there.
TEST_F(ZemImport, AMapThatCannotBeWrittenFailsTheImport)
{
    const std::string content = exchange("PLANDATE 01.01.2014\r\nDATE 05.06.2015\r\n", podotdeli);
    const std::string source = put(content, dir / "in" / "Forest.zem");
    // A folder where the map file should go: the map cannot be saved there.
    fs::create_directories(datadir / "12_2014" / "Forest.A" / "inside");
    // The folder standing at the map's path is not empty, so a plain remove cannot clear it away
    // and the save has to fail. The import must pass that failure on.
    EXPECT_FALSE(import(source));
    EXPECT_TRUE(fs::is_directory(datadir / "12_2014" / "Forest.A"));
}

TEST_F(ZemImport, OldDataAreReplacedOnlyWhenConfirmedTwice)
{
    const std::string question = std::string("В директорията вече има данни за ДГС "_w);
    const std::string sure = std::string("Сигурни ли сте, че искате да изтриете старите данни?"_w);
    struct tcase {
        const char *what;
        std::vector<int> answers;
        size_t questions;
    };
    // Answers are given in order. For the first question they are positions in its captions: 0 is
    // "Отказ", 1 is "Заместване", and -1 is a closed dialog. Only answer 1 leads to the second
    // question, which is why the last case expects two.
    const tcase declined[] = {
        {"Отказ", {0}, 1},
        {"dialog closed", {-1}, 1},
        {"Заместване, then No", {1, mrNo}, 2},
    };
    const std::string source = put(exchange("DATE 05.06.2015\r\n", podotdeli), dir / "in" / "f.zem");
    const fs::path project = datadir / "12_2015";
    // Put there once for all cases. Each refusal must leave the row in place, or the next case
    // would have nothing to ask about.
    olddata(project);
    for (const tcase &c : declined) {
        tscriptedasker script(c.answers);
        taskerscope scope(&script);
        EXPECT_FALSE(import(source)) << c.what;
        // Asserted, because the lines below index into the list of questions.
        ASSERT_EQ(script.asked().size(), c.questions) << c.what;
        EXPECT_EQ(script.asked()[0].kind, tmsgrequest::choice);
        EXPECT_EQ(script.asked()[0].text.substr(0, question.size()), question);
        EXPECT_EQ(script.asked()[0].captions,
                  (std::vector<std::string>{std::string("Отказ"_w), std::string("Заместване"_w)}));
        // The preset choice is "Заместване", so the Yes/No question that follows is what stands
        // between a quick Enter and the loss of the old data.
        EXPECT_EQ(script.asked()[0].defaultindex, 1);
        if (c.questions > 1) {
            EXPECT_EQ(script.asked()[1].text, sure);
            EXPECT_EQ(script.asked()[1].type, mtConfirmation);
            EXPECT_EQ(script.asked()[1].buttons, mbYesNo);
        }
        EXPECT_FALSE(regionsempty(project)) << c.what;
        // Declining keeps the copy and the map name of the project folder.
        EXPECT_TRUE(fs::exists(project / "f.zem"));
        EXPECT_EQ(fs::path(nativepath(map->name)).lexically_normal(), project / "f.A");
        EXPECT_FALSE(fs::exists(project / "f.A")) << c.what;
    }

    tscriptedasker script({1, mrYes});
    taskerscope scope(&script);
    EXPECT_TRUE(import(source));
    // At least two, as a completed import may have more to say after the confirmations.
    ASSERT_GE(script.asked().size(), 2u);
    EXPECT_EQ(script.asked()[1].text, sure);
    // The old hunting region is gone; the tables hold what the file brought.
    EXPECT_TRUE(regionsempty(project));
    EXPECT_TRUE(fs::exists(project / "f.A"));
}

TEST(DataFolder, SettingElseTheHomeFolder)
{
    shellsettings().reset();
    // No closing separator is given here. The result must have one, with the backslashes turned
    // into slashes.
    shellsettings().datadir = "D:\\KV\\DATA";
    EXPECT_EQ(datafolder(), "D:/KV/DATA/");
    shellsettings().datadir.clear();
    const char *home = std::getenv("HOME");
    // The fallback is built from HOME, so the test cannot go on without it.
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(datafolder(), enginepath(fs::path(home) / "kvellorn3" / "data") + "/");
    // The register names a project's files relative to the same folder, the
    // setting given or not, so that its entries match either way.
    const std::string inproject = datafolder() + "AB_2024/les.A";
    EXPECT_EQ(relativetodatadir(inproject), "AB_2024/les.A");
    shellsettings().datadir = "D:\\KV\\DATA";
    // With the setting and without it, the same relative name comes out, because the prefix
    // removed is the one datafolder() supplies.
    EXPECT_EQ(relativetodatadir("D:/KV/DATA/AB_2024/les.A"), "AB_2024/les.A");
    shellsettings().reset();
}

} // namespace
