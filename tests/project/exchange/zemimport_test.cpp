#include "project/exchange/zemimport.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/file/afileformat.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/services/projectsvc.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/gsstore.h"
#include "tests/project/projectfixture.h"
#include "tests/support/tempdir.h"
#include "tests/tools/zemgen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace projecttest;

namespace
{

// A small exchange file: the header lines given, then the tables' rows.
std::string exchange(std::string_view header, std::string_view body)
{
    return "HEADER\r\nVERSION 2.12\r\n" + std::string(header) + "END_HEADER\r\n" + std::string(body);
}

const std::string podotdeli = "TABLE PODOTDELI\r\n"
                              "F IDENT N 8 0 1\r\n"
                              "F DL C 2 0 2\r\n"
                              "D 1, \"12\"\r\n"
                              "END_TABLE\r\n";

struct tprescancase {
    const char *what;
    std::string file;
    std::string year, code;
};

TEST(Prescan, FindsYearAndEnterpriseCode)
{
    const tprescancase cases[] = {
        {"PLANDATE before DATE", exchange("DATE 05.06.2015\r\nPLANDATE 01.01.2014\r\n", podotdeli),
         "01.01.2014", "12"},
        {"DATE without PLANDATE", exchange("DATE 05.06.2015\r\n", podotdeli), "05.06.2015", "12"},
        {"PLANDATA is the day of writing, not the year",
         exchange("DATE 05.06.2015\r\nPLANDATA 01.01.2014\r\n", podotdeli), "05.06.2015", "12"},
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
        holder.open("12", enginepath(folder / "old.A"));
        holder.lr()->setarea(4, 2, 2500);
        ASSERT_FALSE(holder.tablesok());
    }

    // Every import fills a new map, as the map window's front end does.
    bool import(const std::string &file)
    {
        map = std::make_unique<tafile>();
        return importforestzem(*map, file, nullptr);
    }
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
        const std::string file = c.content.empty() ? missing : put(c.content, dir / "in" / "x.zem");
        EXPECT_FALSE(import(file)) << c.what;
        EXPECT_EQ(message(), c.message) << c.what;
        EXPECT_EQ(asker.asked().size(), 1u) << c.what;
        EXPECT_FALSE(fs::exists(datadir)) << c.what;
    }
}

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
    const fs::path project = datadir / "12_2014";
    EXPECT_EQ(readfile(project / "Forest.zem"), content);
    EXPECT_EQ(readfile(dir / "in" / "Forest.zem"), content);
    EXPECT_EQ(fs::path(nativepath(map->name)).lexically_normal(), (project / "Forest.A").lexically_normal());

    // Read again from the project folder, named in another way: read in place
    // (the question about the data of the first reading is left unanswered).
    const ino_t before = inode(project / "Forest.zem");
    const std::string inplace = enginepath(datadir / "12_2014" / ".." / "12_2014" / "Forest.zem");
    EXPECT_FALSE(import(inplace));
    EXPECT_EQ(inode(project / "Forest.zem"), before);
    EXPECT_EQ(readfile(project / "Forest.zem"), content);
    EXPECT_FALSE(fs::exists(project / "Forest.zem.tmp~"));

    // Replacing the data, the file is still read where it lies and kept.
    tscriptedasker script({1, mrYes});
    taskerscope scope(&script);
    EXPECT_TRUE(import(inplace));
    EXPECT_EQ(inode(project / "Forest.zem"), before);
    EXPECT_EQ(readfile(project / "Forest.zem"), content);
    EXPECT_TRUE(fs::exists(project / "Forest.A"));
}

// A project whose map cannot be written is not imported: the save says why,
// and nothing may register a map file that is not there.
TEST_F(ZemImport, AMapThatCannotBeWrittenFailsTheImport)
{
    const std::string content = exchange("PLANDATE 01.01.2014\r\nDATE 05.06.2015\r\n", podotdeli);
    const std::string source = put(content, dir / "in" / "Forest.zem");
    // A folder where the map file should go: the map cannot be saved there.
    fs::create_directories(datadir / "12_2014" / "Forest.A" / "inside");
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
    const tcase declined[] = {
        {"Отказ", {0}, 1},
        {"dialog closed", {-1}, 1},
        {"Заместване, then No", {1, mrNo}, 2},
    };
    const std::string source = put(exchange("DATE 05.06.2015\r\n", podotdeli), dir / "in" / "f.zem");
    const fs::path project = datadir / "12_2015";
    olddata(project);
    for (const tcase &c : declined) {
        tscriptedasker script(c.answers);
        taskerscope scope(&script);
        EXPECT_FALSE(import(source)) << c.what;
        ASSERT_EQ(script.asked().size(), c.questions) << c.what;
        EXPECT_EQ(script.asked()[0].kind, tmsgrequest::choice);
        EXPECT_EQ(script.asked()[0].text.substr(0, question.size()), question);
        EXPECT_EQ(script.asked()[0].captions,
                  (std::vector<std::string>{std::string("Отказ"_w), std::string("Заместване"_w)}));
        EXPECT_EQ(script.asked()[0].defaultindex, 1);
        if (c.questions > 1) {
            EXPECT_EQ(script.asked()[1].text, sure);
            EXPECT_EQ(script.asked()[1].type, mtConfirmation);
            EXPECT_EQ(script.asked()[1].buttons, mbYesNo);
        }
        EXPECT_FALSE(regionsempty(project)) << c.what;
        // Declining copies nothing and leaves the map as it was, so that
        // nothing of it is written into the project folder when it goes.
        EXPECT_FALSE(fs::exists(project / "f.zem")) << c.what;
        EXPECT_EQ(map->name, tafile().name) << c.what;
        EXPECT_FALSE(fs::exists(project / "f.A")) << c.what;
    }

    tscriptedasker script({1, mrYes});
    taskerscope scope(&script);
    EXPECT_TRUE(import(source));
    ASSERT_GE(script.asked().size(), 2u);
    EXPECT_EQ(script.asked()[1].text, sure);
    // The old hunting region is gone; the tables hold what the file brought.
    EXPECT_TRUE(regionsempty(project));
    EXPECT_TRUE(fs::exists(project / "f.A"));
}

// Every file under the folder with its bytes; folders by name alone.
std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> out;
    if (!fs::exists(folder))
        return out;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        out[fs::relative(entry.path(), folder).string()] =
            entry.is_directory() ? std::string("(folder)") : readfile(entry.path());
    return out;
}

// The names whose bytes differ between two snapshots, or that one of them lacks.
std::vector<std::string> changed(const std::map<std::string, std::string> &a,
                                 const std::map<std::string, std::string> &b)
{
    std::vector<std::string> out;
    for (const auto &[name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes)
            out.push_back(name);
    for (const auto &[name, bytes] : b)
        if (!a.count(name))
            out.push_back(name);
    return out;
}

// A whole project of the generator: tables with rows, the map, the error
// table and the copy of the exchange file.
tzemgenfile generated(uint64_t seed, std::set<int32_t> plant = {})
{
    tzemgenoptions options;
    options.compartments = 2;
    options.subcompartments = 3;
    options.seed = seed;
    options.plant = std::move(plant);
    return generatezem(options);
}

// The text up to the line that starts with the prefix (its n-th one), that
// line's first half kept: a file that ends inside a block.
std::string cutat(const std::string &text, std::string_view prefix, int n = 1)
{
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
        at = text.find("\r\n" + std::string(prefix), at + 1);
        EXPECT_NE(at, std::string::npos) << prefix;
    }
    return text.substr(0, at + 2 + prefix.size() / 2);
}

TEST_F(ZemImport, AProjectSurvivesEveryImportThatFails)
{
    const tzemgenfile old = generated(1);
    ASSERT_TRUE(import(put(old.text, dir / "in" / "les.zem")));
    const fs::path project = fs::path(nativepath(map->name)).parent_path();
    // The window closed: its tables and companions written.
    map.reset();
    ASSERT_TRUE(fs::exists(project / "les.A"));
    ASSERT_TRUE(fs::exists(project / "les.zem"));
    ASSERT_TRUE(fs::exists(project / "leser.dbf"));
    ASSERT_GT(db::Table(findpath(project / "11PO.dbf"), db::Table::Mode::readonly).recordcount(), 0);
    // Another window holds the project's tables open meanwhile.
    tgs window("11");
    window.open("11", enginepath(project / "les.A"));
    const auto [otdel, pod] = window.pod()->keys().front();
    const double oldarea = window.pod()->getarea(otdel, pod);
    const auto before = snapshot(project);

    const std::string text = generated(2).text;
    struct tcase {
        const char *what;
        std::string content;
        std::vector<int> answers;
        std::string name = "les.zem";
        bool blocked = false; // a folder where the copy should go
    };
    const tcase cases[] = {
        {"a file cut inside a table", cutat(text, "D ", 40), {1, mrYes}},
        {"a file cut inside the layer", cutat(text, "C "), {1, mrYes}},
        {"a refused header", generated(2, {1}).text, {1, mrYes}},
        {"Отказ", text, {0}},
        {"Заместване, then No", text, {1, mrNo}},
        {"a copy that cannot be written", text, {1, mrYes}, "other.zem", true},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.blocked)
            fs::create_directories(project / c.name / "inside");
        const auto blocked = snapshot(project);
        tscriptedasker script(c.answers);
        taskerscope scope(&script);
        EXPECT_FALSE(import(put(c.content, dir / "in" / c.name)));
        // Closing the map window afterwards writes nothing into the project.
        EXPECT_EQ(map->saved, 1);
        EXPECT_EQ(map->name, tafile().name);
        map.reset();
        EXPECT_EQ(changed(snapshot(project), blocked), std::vector<std::string>{});
        EXPECT_EQ(window.pod()->getarea(otdel, pod), oldarea);
        if (c.blocked) {
            ASSERT_FALSE(script.asked().empty());
            EXPECT_EQ(script.asked().back().text, std::string("Файлът "_w) + enginepath(dir / "in" / c.name) +
                                                      std::string(" не може да се копира в директорията "_w) +
                                                      enginepath(datadir) + "/" +
                                                      enginepath(project.filename()) + "/");
            fs::remove_all(project / c.name);
        }
    }
    EXPECT_EQ(changed(snapshot(project), before), std::vector<std::string>{});

    // Accepted: the tables and findings are those of the new file read into
    // an empty folder, the copy is the new file, and the old map is the new
    // map's backup, as a save over it leaves it.
    tscriptedasker script({1, mrYes});
    taskerscope scope(&script);
    ASSERT_TRUE(import(put(text, dir / "in" / "les.zem")));
    map.reset();
    // The window's tables are the new ones.
    EXPECT_NE(window.pod()->getarea(otdel, pod), oldarea);
    window.closetables();
    const auto after = snapshot(project);
    shellsettings().datadir = enginepath(dir / "fresh") + "\\";
    ASSERT_TRUE(import(put(text, dir / "in" / "les.zem")));
    map.reset();
    const auto fresh = snapshot(dir / "fresh" / project.filename());
    for (const auto &[name, bytes] : fresh) {
        if (name.ends_with(".dbf")) {
            EXPECT_EQ(after.at(name), bytes) << name;
        }
    }
    EXPECT_EQ(after.at("les.zem"), text);
    EXPECT_EQ(after.at("les.BAK"), before.at("les.A"));
    EXPECT_NE(after.at("les.A"), before.at("les.A"));
    EXPECT_EQ(after.size(), before.size() + 1) << "nothing but the backup is new";
}

TEST_F(ZemImport, AProjectFolderMadeByAFailedImportGoesAgain)
{
    const std::string text = generated(3).text;
    for (const std::string &content :
         {cutat(text, "L "), cutat(text, "CONTUR_AREA"), cutat(text, "END_TABLE")}) {
        asker.clear();
        EXPECT_FALSE(import(put(content, dir / "in" / "les.zem")));
        EXPECT_FALSE(fs::exists(datadir));
    }
    // The message names the file the user chose and what it lacks.
    EXPECT_EQ(message(asker.asked().size() - 1), std::string("Файлът les.zem е непълен: липсва END_TABLE"_w));
}

TEST_F(ZemImport, TextFormsTheFormatDoesNotHaveAreRefused)
{
    const std::string mik = exchange("DATE 05.06.2015\r\nNAME " + wintomik("ДГС Тест"_w) + "\r\n", podotdeli);
    // The same lines in other forms; the names in them are Cyrillic.
    const std::string utf8 = cp1251::toutf8(miktowin(mik));
    auto utf16 = [&](bool little) {
        std::string out;
        for (const char ch : mik) {
            const char bytes[2] = {little ? ch : '\0', little ? '\0' : ch};
            out.append(bytes, 2);
        }
        return out;
    };
    std::string cronly = mik;
    for (std::size_t at = cronly.find("\r\n"); at != std::string::npos; at = cronly.find("\r\n", at))
        cronly.erase(at + 1, 1);
    const std::string tail =
        std::string(". Обменният файл е в кодировка МИК с редове, завършващи с CR LF."_w);
    const std::string file = enginepath(dir / "in" / "x.zem");
    struct tcase {
        const char *what;
        std::string content, message;
    };
    const tcase cases[] = {
        {"UTF-8", utf8, std::string("Файлът "_w) + file + std::string(" е в кодировка UTF-8"_w) + tail},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8,
         std::string("Файлът "_w) + file + std::string(" е в кодировка UTF-8"_w) + tail},
        {"UTF-16 LE with its mark", "\xFF\xFE" + utf16(true),
         std::string("Файлът "_w) + file + std::string(" е в кодировка UTF-16"_w) + tail},
        {"UTF-16 BE without a mark", utf16(false),
         std::string("Файлът "_w) + file + std::string(" е в кодировка UTF-16"_w) + tail},
        {"lines ended by CR alone", cronly,
         std::string("Редовете на файла "_w) + file + std::string(" завършват само с CR"_w) + tail},
    };
    for (const tcase &c : cases) {
        asker.clear();
        EXPECT_FALSE(import(put(c.content, dir / "in" / "x.zem"))) << c.what;
        EXPECT_EQ(message(), c.message) << c.what;
        EXPECT_EQ(asker.asked().size(), 1u) << c.what;
        EXPECT_FALSE(fs::exists(datadir)) << c.what;
    }
    // The same lines in MIK are the format's own.
    asker.clear();
    EXPECT_TRUE(import(put(mik, dir / "in" / "x.zem")));
}

TEST(DataFolder, SettingElseTheHomeFolder)
{
    shellsettings().reset();
    shellsettings().datadir = "D:\\KV\\DATA";
    EXPECT_EQ(datafolder(), "D:/KV/DATA/");
    shellsettings().datadir.clear();
    const char *home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(datafolder(), enginepath(fs::path(home) / "kvellorn3" / "data") + "/");
    // The register names a project's files relative to the same folder, the
    // setting given or not, so that its entries match either way.
    const std::string inproject = datafolder() + "AB_2024/les.A";
    EXPECT_EQ(relativetodatadir(inproject), "AB_2024/les.A");
    shellsettings().datadir = "D:\\KV\\DATA";
    EXPECT_EQ(relativetodatadir("D:/KV/DATA/AB_2024/les.A"), "AB_2024/les.A");
    shellsettings().reset();
}

} // namespace
