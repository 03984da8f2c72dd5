/*
 * Checks the string and file helpers: trimming, padding, cutting fields off a line, quoting,
 * splitting paths, simple file tests and labels for identifiers. Similar helpers are tested side
 * by side because they differ in small ways, such as a 255-character limit or a width taken modulo
 * 256, and callers depend on those differences. Tables of rows drive the larger tests, and outputs
 * start as "stale" where a helper must overwrite them. The file tests work in a temporary folder
 * that their fixture makes and removes.
 */
#include "foundation/strutil.h"

#include "foundation/cp1251.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(StrUtil, TrimmingTouchesBlanksOnlyAndKeepsTheShortLimit)
{
    EXPECT_EQ(rtrim("  a b  "), "  a b");
    EXPECT_EQ(trimright("\tx\t "), "\tx\t");
    EXPECT_EQ(ltrim("  a b  "), "a b  ");
    EXPECT_EQ(trimleft("  a b  "), "a b  ");
    EXPECT_EQ(trimblanks("  a b  "), "a b");
    EXPECT_EQ(trimspaces("  a b  "), "a b");
    EXPECT_EQ(trimspaces("      "), "");

    // 300 exceeds the 255 limit on both sides. trimspaces and trimleft return 255 letters, so the
    // left trim must come before the cut; otherwise only blanks would be left. trimblanks and
    // ltrim have no such limit.
    const std::string letters(300, 'x');
    const std::string text = std::string(300, ' ') + letters;
    EXPECT_EQ(trimspaces(text), letters.substr(0, 255));
    EXPECT_EQ(trimleft(text), letters.substr(0, 255));
    EXPECT_EQ(trimblanks(text), letters);
    EXPECT_EQ(ltrim(text), letters);
    // The cut comes before the right trim: blanks at the cut go too.
    EXPECT_EQ(trimspaces(std::string("a") + std::string(260, ' ') + "b"), "a");
}

TEST(StrUtil, PaddingAndRepeatedCharacters)
{
    // leftpad and rightpad take the width modulo 256: 300 becomes 44, which is 43 blanks and the
    // letter. padleft and padright use the full 300.
    EXPECT_EQ(leftpad("x", 300), std::string(43, ' ') + "x");
    EXPECT_EQ(padleft("x", 300), std::string(299, ' ') + "x");
    EXPECT_EQ(rightpad("x", 300), std::string("x") + std::string(43, ' '));
    EXPECT_EQ(padright("x", 300), std::string("x") + std::string(299, ' '));
    EXPECT_EQ(leftpad("ab", 5), "   ab");
    EXPECT_EQ(rightpad("ab", 5), "ab   ");
    // A width that is no longer than the text, or is negative, returns the text uncut. -5 is not
    // taken as 251.
    for (int width : {-5, 0, 2, 3}) {
        EXPECT_EQ(leftpad("abc", width), "abc");
        EXPECT_EQ(padleft("abc", width), "abc");
        EXPECT_EQ(rightpad("abc", width), "abc");
        EXPECT_EQ(padright("abc", width), "abc");
    }
    // blanks wraps its count as leftpad does, so 300 gives 44 and 256 gives none, while charstr
    // uses the full count and treats a negative one as 0.
    EXPECT_EQ(blanks(300, '*'), std::string(44, '*'));
    EXPECT_EQ(blanks(3), "   ");
    EXPECT_EQ(blanks(256, '*'), "");
    EXPECT_EQ(charstr(300, '*'), std::string(300, '*'));
    EXPECT_EQ(charstr(-3, '*'), "");
}

TEST(StrUtil, PadCodeKeepsTheLastColumnForALetter)
{
    struct row {
        const char *code;
        int width;
        const char *padded;
    };
    // A code ending in a digit gets a blank after it when there is room, so that 12 and 12a line
    // up in their digits. A code as long as the width, or longer, comes back unchanged.
    for (row r : {row{"12", 4, " 12 "}, row{"12a", 4, " 12a"}, row{"1234", 4, "1234"}, row{"", 4, "    "},
                  row{"7", 1, "7"}, row{"12345", 4, "12345"}, row{"5", 0, "5"}}) {
        EXPECT_EQ(padcode(r.code, r.width), r.padded) << r.code;
    }
    EXPECT_EQ(padcode4("3"), "  3 ");
    // The result is limited to 80 characters, even when the code itself is longer.
    EXPECT_EQ(padcode(std::string(100, '9'), 4), std::string(80, '9'));
    EXPECT_EQ(padcode("9", 100), std::string(80, ' ')); // the digit lies past the 80 kept
}

TEST(StrUtil, BlankTestAndCharacterReplacement)
{
    EXPECT_TRUE(isblank(""));
    EXPECT_TRUE(isblank("   "));
    // Only blanks count, so a tab makes the text not blank.
    EXPECT_FALSE(isblank(" \t"));
    EXPECT_FALSE(isblank(" x "));
    std::string s = "a.b.c";
    replacechar(s, '.', ',');
    EXPECT_EQ(s, "a,b,c");
}

TEST(StrUtil, FieldCuttersTakeTheFieldAndItsSeparator)
{
    using cutter = void (*)(std::string &, std::string &);
    struct row {
        const char *name;
        cutter cut;
        const char *line;
        const char *field;
        const char *rest;
    };
    // Lambdas without captures convert to plain function pointers, so helpers that need a
    // separator fit the same table as those with a fixed comma.
    const cutter token = [](std::string &l, std::string &f) { nexttoken(l, ';', f); };
    const cutter field = [](std::string &l, std::string &f) { nextfield(l, ';', f); };
    const cutter blankfield = [](std::string &l, std::string &f) { cutfield(l, ',', f); };
    // nexttoken removes a whole run of separators, nextfield just one, and cutfield one with the
    // blanks after it. cutcsvfield keeps the quotes and ignores commas between them; a backslash
    // there stops the next quote from closing the field. A line without a separator is taken whole
    // and leaves an empty rest.
    for (row r : {
             row{"nexttoken", token, "a;;b", "a", "b"},
             row{"nexttoken", token, ";;;a", "", "a"},
             row{"nexttoken", token, "a;;", "a", ""},
             row{"nexttoken", token, "abc", "abc", ""},
             row{"nexttoken", token, "", "", ""},
             row{"nextfield", field, "a;;b", "a", ";b"},
             row{"nextfield", field, ";b", "", "b"},
             row{"nextfield", field, "a; b", "a", " b"},
             row{"cutfield", blankfield, "12,  34", "12", "34"},
             row{"cutfield", blankfield, "12,   ", "12", ""},
             row{"cutfield", blankfield, " 12 ", " 12 ", ""},
             row{"cutcommafield", cutcommafield, "1, 2,3", "1", " 2,3"},
             row{"cutcommafield", cutcommafield, ",,", "", ","},
             row{"cutcsvfield", cutcsvfield, "\"a,b\",c", "\"a,b\"", "c"},
             row{"cutcsvfield", cutcsvfield, "\"x\\\",y\",z", "\"x\\\",y\"", "z"},
             row{"cutcsvfield", cutcsvfield, "a\"b,c\"d,e", "a\"b,c\"d", "e"},
             row{"cutcsvfield", cutcsvfield, "\"open,no close", "\"open,no close", ""},
             row{"cutcsvfield", cutcsvfield, "\"ends in\\", "\"ends in\\", ""},
             row{"cutcsvfield", cutcsvfield, "a\\,b", "a\\", "b"}, // escapes count inside quotes only
             row{"cutcsvfield", cutcsvfield, ",x", "", "x"},
         }) {
        SCOPED_TRACE(std::string(r.name) + " of " + r.line);
        // The old content of out must be replaced even when the field is empty.
        std::string line = r.line, out = "stale";
        r.cut(line, out);
        EXPECT_EQ(out, r.field);
        EXPECT_EQ(line, r.rest);
    }
}

TEST(StrUtil, QuotingRoundTrips)
{
    EXPECT_EQ(quotestr("say \"hi\""), "\"say \\\"hi\\\"\"");
    EXPECT_EQ(unquotestr("\"say \\\"hi\\\"\""), "say \"hi\"");
    EXPECT_EQ(unescapequotes("a\\nb"), "a\"b"); // any escaped character becomes a quote
    // A backslash at the very end also turns into a quote.
    EXPECT_EQ(unescapequotes("ab\\"), "ab\"");

    // Long texts keep their tail after a quote.
    std::string longtext(1, '"');
    // 702 characters with quotes at 0 and 401, so the text runs well past 255 after each of them.
    longtext.append(400, 'q').append(1, '"').append(300, 'r');
    EXPECT_EQ(unescapequotes(escapequotes(longtext)), longtext);
    for (std::string text : {"", "plain", "\"\"", "end\"", " two  blanks "}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(unquotestr(quotestr(text)), text);
    }
}

TEST(StrUtil, UnquoteOfUnquotedAndBrokenTexts)
{
    struct row {
        const char *text;
        const char *result;
    };
    // Outer blanks are dropped first. A text without an opening quote gets one blank in front, so
    // an empty text gives a single blank; a missing closing quote changes nothing.
    for (row r : {row{"abc", " abc"}, row{"\"abc", "abc"}, row{"", " "}, row{"    ", " "}, row{"\"", ""},
                  row{"\"\"", ""}, row{"  \"a\\\"b\"  ", "a\"b"}, row{"abc\"", " abc"}}) {
        EXPECT_EQ(unquotestr(r.text), r.result) << r.text;
    }
}

TEST(StrUtil, SplitPathNameTakesBothSeparators)
{
    struct row {
        const char *path, *folder, *name, *extension;
    };
    // The folder ends at the last separator of either kind, and the extension starts at the last
    // point after it. An extension that stands twice goes from the name both times: a.dat.dat
    // gives a, but x.tar.gz keeps x.tar.
    for (row r : {
             row{"C:\\maps\\x.a", "C:\\maps\\", "x", ".a"},
             row{"/home/u/a.dat.dat", "/home/u/", "a", ".dat"},
             row{"noext", "", "noext", ""},
             row{"dir.d/file", "dir.d/", "file", ""},
             row{"mixed\\sub/x.tar.gz", "mixed\\sub/", "x.tar", ".gz"},
             row{"folder/", "folder/", "", ""},
             row{"", "", "", ""},
         }) {
        SCOPED_TRACE(r.path);
        std::string folder = "stale", name = "stale", extension = "stale";
        splitpathname(r.path, folder, name, extension);
        EXPECT_EQ(folder, r.folder);
        EXPECT_EQ(name, r.name);
        EXPECT_EQ(extension, r.extension);
        // Must give the same name as splitpathname for the same path.
        splitfilename(r.path, folder, name, extension);
        EXPECT_EQ(name, r.name);
    }
}

// Only the name's last extension goes; a point in a folder is no extension.
TEST(StrUtil, ReplaceExtension)
{
    struct row {
        const char *path, *extension, *result;
    };
    // The new ending is added as it stands, so it brings its own point or, like _dv.csv, a suffix
    // for the name. The old extension may have any length.
    for (row r : {
             row{"/maps/Gora.A", ".kml", "/maps/Gora.kml"},
             row{"C:\\maps\\x.tar.gz", "_dv.csv", "C:\\maps\\x.tar_dv.csv"},
             row{"dir.d/file", ".csv", "dir.d/file.csv"},
             row{"dir.d\\file", ".csv", "dir.d\\file.csv"},
             row{"Gora.A1234", ".kml", "Gora.kml"},
             row{"noext", "", "noext"},
         }) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(replaceextension(r.path, r.extension), r.result);
    }
}

class StrUtilFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir_ = kvtest::uniquetempdir("kv_strutil");
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ec;
        // Gives the read-only file its rights back before the folder is removed. Tests that made
        // no ro.txt fail here quietly, because the error goes into ec instead of being thrown.
        fs::permissions(file("ro.txt"), fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    std::string file(const char *name) const { return (dir_ / name).string(); }
    std::string make(const char *name) const
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(file(name)) << "x";
        return file(name);
    }
    std::string folder() const { return dir_.string(); }

  private:
    fs::path dir_;
};

TEST_F(StrUtilFiles, ExistenceAndErasure)
{
    const std::string f = make("a.txt");
    EXPECT_TRUE(fileexist(f));
    EXPECT_TRUE(fileexist(folder()));
    EXPECT_FALSE(fileexist(file("missing")));
    EXPECT_FALSE(fileexist(""));

    erasefile(f);
    EXPECT_FALSE(fileexist(f));
    // A missing file and an empty name must pass without an exception.
    erasefile(file("missing"));
    erasefile("");

    const std::string sub = file("sub");
    fs::create_directory(sub);
    erasefile(sub);
    EXPECT_TRUE(fileexist(sub)) << "a folder is not a file to erase";
}

TEST_F(StrUtilFiles, ReadOnlyFilesAreLocked)
{
    EXPECT_FALSE(filelocked(file("missing")));
    EXPECT_FALSE(filelocked(make("rw.txt")));
    const std::string ro = make("ro.txt");
    // Leaves read rights only, for owner, group and others.
    fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(filelocked(ro));
}

TEST(StrUtil, IdentifierLabels)
{
    const std::string egn("ЕГН"_w), bulstat("БУЛСТАТ"_w), number("номер"_w);
    struct row {
        std::string id;
        std::string label;
    };
    // The length is taken without outer blanks. Ten digits give the first label, nine characters
    // of any kind the second, and so do ten with a Cyrillic letter first or last. The _w literals
    // matter here: in code page 1251 such a letter is one byte, so the length comes out as ten.
    for (const row &r : {
             row{"0123456789", egn},
             row{"  0123456789  ", egn},
             row{"123456789", bulstat},
             row{"abcdefghi", bulstat},
             row{"E12345678X", number}, // Latin letters do not count
             row{std::string("Е"_w) + "12345678X", bulstat},
             row{std::string("X12345678") + std::string("ю"_w), bulstat},
             row{std::string("012345678") + std::string("Ю"_w), bulstat},
             row{"01234567890", number},
             row{"", number},
         }) {
        EXPECT_EQ(idlabel(r.id), r.label) << r.id;
    }
}
