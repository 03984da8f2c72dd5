/*
 * Exercises ini::IniFile, which loads settings text, edits it and writes it back. Most tests pass
 * text to settext, change it through the write, delete or erase calls, then compare text() or the
 * typed readers with what is expected. Cyrillic literals go through the _w suffix before they are
 * joined or compared. Only SaveAndReload touches the disk; the other tests work in memory.
 */
#include "foundation/cp1251.h"
#include "platform/ini/inifile.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace
{

// Opened in binary so that CRLF pairs arrive unchanged; a file that cannot be opened gives an
// empty string.
std::string readall(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A settings file as the program and its users leave it: Cyrillic sections and
// keys, a comment, a section the program does not know, blank lines.
const std::string settings = std::string("; kept as it is\r\n"
                                         "[SYSTEM]\r\n"
                                         "Loadlastfile=1\r\n") +
                             std::string("Мащаб=10000\r\n"_w) +
                             "\r\n"
                             "[Lastfiles]\r\n"
                             "0=C:\\data\\ab_2024\\ab.a\r\n"
                             "\r\n"
                             "[UNKNOWN]\r\n"
                             "x = spaced value \r\n"
                             "a line without a key\r\n";

TEST(IniFile, RoundTripIsByteExact)
{
    ini::IniFile f;
    f.settext(settings);
    EXPECT_EQ(f.text(), settings);
    // The first text uses bare line feeds, the second ends in a section without keys: neither may
    // be normalised on the way through.
    for (std::string text : {std::string("[a]\nk=v\n"), std::string("[a]\r\nk=v\r\n\r\n[b]\r\n")}) {
        f.settext(text);
        EXPECT_EQ(f.text(), text);
    }
}

TEST(IniFile, LookUpIsCaseInsensitiveCyrillicIncluded)
{
    ini::IniFile f;
    f.settext(settings);
    // The file spells this key "Мащаб", so the match has to fold Cyrillic letters as well as ASCII
    // ones.
    EXPECT_EQ(f.readinteger("system", "МАЩАБ"_w, 0), 10000);
    EXPECT_TRUE(f.readbool("System", "LOADLASTFILE", false));
    // The line is "x = spaced value ": the space before the equals sign is not part of the key,
    // but the spaces around the value belong to it.
    EXPECT_EQ(f.readstring("unknown", "X", "none"), " spaced value ");
    // A line without an equals sign survives in the text but does not count as a key, so the
    // default comes back.
    EXPECT_EQ(f.readstring("unknown", "a line without a key", "none"), "none");
    EXPECT_EQ(f.keys("lastfiles"), std::vector<std::string>{"0"});
    EXPECT_EQ(f.sections(), (std::vector<std::string>{"SYSTEM", "Lastfiles", "UNKNOWN"}));
}

TEST(IniFile, WritingChangesOnlyWhatIsWritten)
{
    ini::IniFile f;
    f.settext(settings);
    f.writeinteger("SYSTEM", "мащаб"_w, 25000); // existing key keeps its spelling and place
    f.writebool("system", "new", true);         // new key after the last one, before the blank line
    // The loaded text does not end in a blank line, so one is expected before the new header, and
    // the new lines take its CRLF endings.
    f.writefloat("Мерки"_w, "ширина"_w, 2.5);   // new section at the end
    const std::string want = std::string("; kept as it is\r\n"
                                         "[SYSTEM]\r\n"
                                         "Loadlastfile=1\r\n") +
                             std::string("Мащаб=25000\r\n"_w) +
                             "new=1\r\n"
                             "\r\n"
                             "[Lastfiles]\r\n"
                             "0=C:\\data\\ab_2024\\ab.a\r\n"
                             "\r\n"
                             "[UNKNOWN]\r\n"
                             "x = spaced value \r\n"
                             "a line without a key\r\n"
                             "\r\n" +
                             std::string("[Мерки]\r\nширина=2.5\r\n"_w);
    EXPECT_EQ(f.text(), want);
}

TEST(IniFile, NumberAndBooleanForms)
{
    ini::IniFile f;
    f.settext("[n]\nhex=$1F\nhex2=0x10\nbad=12a\nneg=-7\nb0=0\nbtext=yes\nf1=2,5\nf2=1e3\nf3=x\n");
    struct row {
        const char *key;
        int32_t want;
    };
    // The default is -1, which both "bad" and "missing" must return: "12a" is refused as a whole,
    // not read as 12. The hex rows give 1*16+15 = 31 and 1*16+0 = 16.
    for (row r : {row{"hex", 31}, row{"hex2", 16}, row{"bad", -1}, row{"neg", -7}, row{"missing", -1}})
        EXPECT_EQ(f.readinteger("n", r.key, -1), r.want) << r.key;
    // The default is the opposite of the stored value, so false can only come from the file.
    EXPECT_FALSE(f.readbool("n", "b0", true));
    EXPECT_TRUE(f.readbool("n", "btext", true)); // not a number: the default
    EXPECT_FALSE(f.readbool("n", "btext", false));
    // A decimal comma is accepted: "2,5" reads as 2.5.
    EXPECT_EQ(f.readfloat("n", "f1", 0), 2.5);
    EXPECT_EQ(f.readfloat("n", "f2", 0), 1000);
    EXPECT_EQ(f.readfloat("n", "f3", -1), -1);
    f.writefloat("n", "w", 0.1);
    // The number is written in short form, not as 0.10000000000000001.
    EXPECT_EQ(f.readstring("n", "w", ""), "0.1");
    f.writebool("n", "b0", true);
    EXPECT_EQ(f.readstring("n", "b0", ""), "1");
}

TEST(IniFile, ValuesCannotInjectLines)
{
    ini::IniFile f;
    // Written as it stands, this value would add a section header and a key of its own.
    f.writestring("a", "k", "v\r\n[SYSTEM]\r\nLoadlastfile=1");
    EXPECT_FALSE(f.sectionexists("SYSTEM"));
    // Parsing the text again matters, because a line break left in the value would become a header
    // only at that point.
    ini::IniFile back;
    back.settext(f.text());
    EXPECT_EQ(back.sections(), std::vector<std::string>{"a"});
}

TEST(IniFile, EraseAndDelete)
{
    ini::IniFile f;
    f.settext(settings);
    f.deletekey("system", "loadlastfile");
    EXPECT_FALSE(f.valueexists("SYSTEM", "Loadlastfile"));
    EXPECT_TRUE(f.valueexists("SYSTEM", "Мащаб"_w));
    f.erasesection("unknown");
    EXPECT_FALSE(f.sectionexists("UNKNOWN"));
    // Three sections less the erased one leaves SYSTEM and Lastfiles.
    EXPECT_EQ(f.sections().size(), 2u);
}

TEST(IniFile, SaveAndReload)
{
    fs::path dir = kvtest::uniquetempdir("kv_ini_test");
    // Cleared first, since the check further down counts the entries of this directory.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path file = dir / "kvellorn3.ini";
    {
        ini::IniFile f(file); // missing: empty
        EXPECT_TRUE(f.sections().empty());
        f.settext(settings);
        f.writestring("DESKTOP", "state", "2");
        std::string error;
        ASSERT_TRUE(f.save(error)) << error;
    }
    // A fresh object, so what it returns has come from the disk and not from the memory of the one
    // that saved.
    ini::IniFile again(file);
    EXPECT_EQ(again.readstring("desktop", "STATE", ""), "2");
    EXPECT_EQ(readall(file), again.text());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1); // no temporary left

    // A file that cannot be written keeps what it had and says why.
    ini::IniFile blocked(dir / "missing-folder" / "x.ini");
    blocked.writestring("a", "b", "c");
    std::string error;
    EXPECT_FALSE(blocked.save(error));
    EXPECT_FALSE(error.empty());
    fs::remove_all(dir);
}

} // namespace

// A section of many keys (a theme of thousands of classes) is written and
// read through its index: every key lands once, in order, and a key deleted
// or written again in another case finds its own line.
TEST(IniFile, ManyKeysAreWrittenOnceEachAndFoundAgain)
{
    ini::IniFile ini;
    ini.writestring("Other", "a", "1");
    constexpr int count = 10000;
    for (int i = 0; i < count; ++i)
        ini.writeinteger("Theme", "map" + std::to_string(i), i);
    // Rewrites the even keys in upper case with negated values: map2 becomes -2 on its existing
    // line, and no second key may appear.
    for (int i = 0; i < count; i += 2)
        ini.writeinteger("Theme", "MAP" + std::to_string(i), -i);
    // Key 7 is odd, so the loop above left it alone. Deleting and writing it again moves it to the
    // end while the count stays at 10000.
    ini.deletekey("Theme", "map7");
    ini.writestring("Theme", "map7", "back");
    const std::vector<std::string> keys = ini.keys("Theme");
    ASSERT_EQ(keys.size(), size_t(count));
    EXPECT_EQ(keys.back(), "map7") << "written again after the others";
    for (int i = 0; i < count; ++i)
        if (i != 7) {
            ASSERT_EQ(ini.readinteger("theme", "Map" + std::to_string(i), 1), i % 2 ? i : -i) << i;
        }
    EXPECT_EQ(ini.readstring("Theme", "map7", ""), "back");
    // The text read again gives the same keys.
    ini::IniFile again;
    again.settext(ini.text());
    EXPECT_EQ(again.keys("Theme"), keys);
    // The last even key: 9998 was overwritten with -9998, and that has to survive the trip through
    // text.
    EXPECT_EQ(again.readinteger("THEME", "map9998", 0), -9998);
    EXPECT_EQ(again.readstring("Other", "A", ""), "1");
}
