// The layout reader: the tokenizer on damaged files, the placeholders of a
// layout LibreOffice wrote (one split over a bold and an italic run), and
// their replacement, which touches only the placeholders' own bytes and
// leaves a file LibreOffice reads with the values in.
#include "foundation/cp1251.h"
#include "platform/richtext/rtflayout.h"
#include "tests/support/tempdir.h"
#include "tests/support/wordreaders.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{

namespace fs = std::filesystem;
using richtext::RtfLayout;

// Each case goes to a fresh reader. A refused file must name its reason and leave no text behind,
// while an accepted one must be kept byte for byte.
TEST(RtfLayout, DamagedFilesAreRefusedWithTheReason)
{
    struct tcase {
        const char *name;
        std::string rtf;
        const char *error; // part of the reason; empty: the file reads
    };
    // Some cases sit right at a limit: ten digits of a parameter pass and eleven do not. The deep
    // nesting has 5001 opening and 5001 closing braces, so only its depth can be the reason. After
    // "\bin3 " the three bytes "{}}" are data, so the next brace that counts is the one after x.
    const std::vector<tcase> cases = {
        {"no rtf", "hello", "RTF"},
        {"empty", "", "RTF"},
        {"smallest", "{\\rtf1}", ""},
        {"hex cut at the end", "{\\rtf1 \\'4", "hex"},
        {"hex not hex", "{\\rtf1 \\'zz}", "hex"},
        {"backslash at the end", "{\\rtf1 \\", "backslash"},
        {"group left open", "{\\rtf1 {\\b x}", "ends inside a group"},
        {"bytes after the document", "{\\rtf1 x}}}garbage{", ""},
        {"bin past the end", "{\\rtf1 \\bin999 ab}", "bin"},
        {"bin negative", "{\\rtf1 \\bin-5 ab}", "bin"},
        {"bin skips braces", "{\\rtf1 \\bin3 {}}x}", ""},
        {"word too long", "{\\rtf1 \\" + std::string(40, 'a') + " x}", "too long"},
        {"parameter too long", "{\\rtf1 \\fs12345678901 x}", "too long"},
        {"parameter at the limit", "{\\rtf1 \\fs9999999999 x}", ""},
        {"nested too deep", "{\\rtf1 " + std::string(5000, '{') + std::string(5001, '}'), "deep"},
        {"negative unicode", "{\\rtf1 \\u-3913?}", ""},
    };
    for (const tcase &c : cases) {
        RtfLayout layout;
        std::string error;
        const bool ok = layout.read(c.rtf, error);
        // An empty error string means that the file has to read.
        if (!*c.error) {
            EXPECT_TRUE(ok) << c.name << ": " << error;
            // This holds for the bytes after the closing brace as well: "}}garbage{" is not part
            // of the document but is still given back.
            EXPECT_EQ(layout.rtf(), c.rtf) << c.name;
        } else {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
            EXPECT_TRUE(layout.text().empty()) << c.name;
        }
    }
}

// The text comes out in code page 1251, with one newline for each paragraph, line, cell and row
// end.
TEST(RtfLayout, ShownTextSkipsTablesAndDecodesCharacters)
{
    struct tcase {
        const char *name;
        std::string rtf;
        std::string text;
    };
    const std::vector<tcase> cases = {
        {"destinations",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\stylesheet{x}}{\\info{\\title t}}"
         "{\\*\\unknown u}{\\pict 0a0b}a}",
         "a"},
        {"hex and unicode", "{\\rtf1 \\'ee\\u1090?\\'e4\\uc2\\u1077\\'e5\\'e5\\uc0\\u1083 x}",
         std::string("отделx"_w)},
        {"unicode outside the code page", "{\\rtf1 \\u20013?z}", "?z"},
        {"symbols", "{\\rtf1 \\{\\}\\\\\\~\\_\\-\\tab\\emdash}", std::string("{}\\\xA0-\t\x97", 7)},
        {"paragraphs and cells", "{\\rtf1 a\\par b\\line c\\cell d\\row}", "a\nb\nc\nd\n"},
        {"field result shown, instruction not", "{\\rtf1 {\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}}", "7"},
        {"fallback cut by a group", "{\\rtf1 \\uc3\\u1054?{x}}", std::string("Оx"_w)},
    };
    for (const tcase &c : cases) {
        RtfLayout layout;
        std::string error;
        // The text of a file that did not read says nothing, so the test stops here instead of
        // going on to compare it.
        ASSERT_TRUE(layout.read(c.rtf, error)) << c.name << ": " << error;
        EXPECT_EQ(layout.text(), c.text) << c.name;
    }
}

// The search runs over the shown text, while the change is made in the source bytes behind it;
// control words and braces inside a placeholder therefore have to survive its replacement.
TEST(RtfLayout, ReplacementTouchesOnlyThePlaceholder)
{
    struct tcase {
        const char *name;
        std::string rtf;
        std::string find, value;
        size_t count;
        std::string result;
    };
    const std::vector<tcase> cases = {
        {"plain", "{\\rtf1 a $x$ b $X$}", "$x$", "1", 2, "{\\rtf1 a 1 b 1}"},
        {"after a control word", "{\\rtf1\\b$x$\\b0 y}", "$x$", "Abc", 1, "{\\rtf1\\b Abc\\b0 y}"},
        {"taken out after a control word", "{\\rtf1 $x\\b$2}", "$x$", "", 1, "{\\rtf1 \\b{}2}"},
        {"taken out with the word before", "{\\rtf1\\uc0 $\\u1076\\\\$}", std::string("$д\\$"_w), "", 1,
         "{\\rtf1\\uc0 {}}"},
        {"split over runs", "{\\rtf1 {\\b $\\'ce\\'d2}{\\i \\'c4\\'c5\\'cb$}.}", std::string("$отдел$"_w),
         "7", 1, "{\\rtf1 {\\b 7}{\\i }.}"},
        {"value with rtf's characters", "{\\rtf1 $x$}", "$x$", std::string("{\\}\tЖ"_w), 1,
         "{\\rtf1 \\{\\\\\\}\\tab \\u1046\\'c6}"},
        {"unicode count other than one", "{\\rtf1\\uc2 $x$}", "$x$", std::string("Ж"_w), 1,
         "{\\rtf1\\uc2 {\\uc1 \\u1046\\'c6}}"},
        {"placeholder with its blank", "{\\rtf1 $a$ b}", "$a$ ", "1", 1, "{\\rtf1 1b}"},
        {"across a cell end", "{\\rtf1 a$\\cell $b\\row}", "$\n$", "x", 0, "{\\rtf1 a$\\cell $b\\row}"},
        {"with a paragraph end", "{\\rtf1 $g$\\par x}", "$g$\n", "", 1, "{\\rtf1 x}"},
        {"unicode with its fallback", "{\\rtf1 $\\u1054?$}", std::string("$о$"_w), "1", 1, "{\\rtf1 1}"},
        {"not in a skipped group", "{\\rtf1{\\*\\x $x$}$x$}", "$x$", "1", 1, "{\\rtf1{\\*\\x $x$}1}"},
    };
    for (const tcase &c : cases) {
        RtfLayout layout;
        std::string error;
        ASSERT_TRUE(layout.read(c.rtf, error)) << c.name << ": " << error;
        // The count covers matches in either case: "$x$" also finds "$X$", which gives 2 in the
        // first row.
        EXPECT_EQ(layout.replace(c.find, c.value), c.count) << c.name;
        EXPECT_EQ(layout.rtf(), c.result) << c.name;
        RtfLayout again;
        // A second reader takes the changed bytes, since a replacement may not break the braces or
        // control words around it.
        EXPECT_TRUE(again.read(layout.rtf(), error)) << c.name << ": " << error;
    }
}

TEST(RtfLayout, PlaceholdersOfALayoutLibreOfficeWrote)
{
    // An HTML page with "$ОТ" bold and "ДЕЛ$" italic, a table and a stray
    // dollar sign, saved as RTF by LibreOffice.
    const std::string original = kvtest::readbytes(fs::path(KV_FIXTURES) / "richtext" / "split.rtf");
    RtfLayout layout;
    std::string error;
    ASSERT_TRUE(layout.read(original, error)) << error;
    EXPECT_EQ(layout.rtf(), original);
    // Names come without their dollar signs, in the order and the case of the file. A name that
    // occurs twice is listed once: "пета" stands here once, although its replacement below counts
    // 2.
    const std::vector<std::string_view> expected = {
        "ОТДЕЛ"_w, "площ"_w, "сеч %"_w, "вид гори"_w, "изложение"_w, "пета"_w, "брой.страници"_w,
    };
    EXPECT_EQ(layout.placeholders(), std::vector<std::string>(expected.begin(), expected.end()));

    // Bytes before the first placeholder and after the last one stay as they were.
    const size_t head = original.find("$"), tail = original.size() - original.rfind("$");
    const std::vector<std::pair<std::string_view, std::string_view>> values = {
        {"$отдел$"_w, "12{а}"_w},         {"$площ$"_w, "3.5"},         {"$сеч %$"_w, "40%"},
        {"$вид гори$"_w, "иглолистни"_w}, {"$изложение$"_w, "С\\З"_w}, {"$брой.страници$"_w, "2"},
    };
    // The names are given in lower case and still have to match "ОТДЕЛ", which the file splits
    // over two runs.
    for (const auto &[find, value] : values)
        EXPECT_EQ(layout.replace(find, value), 1u) << cp1251::toutf8(find);
    EXPECT_EQ(layout.replace("$пета$"_w, ""), 2u);
    EXPECT_EQ(layout.rtf().substr(0, head), original.substr(0, head));
    EXPECT_EQ(layout.rtf().substr(layout.rtf().size() - tail + 1),
              original.substr(original.size() - tail + 1));
    EXPECT_TRUE(layout.placeholders().empty());

    // Skipping leaves the test here, so the checks that need no outside program come first.
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to read the filled layout";
    kvtest::ttempdir dir("rtflayout");
    const fs::path file = dir.path() / "filled.rtf";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // LibreOffice opens the file.
    std::ofstream(file, std::ios::binary) << layout.rtf();
    std::string log;
    ASSERT_TRUE(kvtest::sofficeconvertall({file}, "txt:Text (encoded):UTF8", dir.path(), &log)) << log;
    const std::string text = kvtest::convertedtext(dir.path() / "filled.txt");
    // The first line also shows that the stray sign in "5$" stayed, and that the braces in a value
    // came out as text and not as a group.
    for (const char *shown : {"Отдел 12{а} и 3.5 ха, цена 5$ и 40%", "иглолистни", "С\\З", " стр. 2 "})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
}

} // namespace

namespace
{

// Pieces cut out of a layout by the shown text: their braces balanced, the
// formatting in force where they begin, the place at the top level before a
// character, and a splice that would damage the file refused.
TEST(RtfLayout, PiecesCutByTheShownText)
{
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\f0\\fs20 {\\b one {\\i two} three} four}";
    RtfLayout layout;
    std::string error;
    ASSERT_TRUE(layout.read(rtf, error)) << error;
    ASSERT_EQ(layout.text(), "one two three four");
    // The lambda searches the current text at every call. A position kept from before a splice
    // could point to the wrong byte afterwards.
    const auto at = [&](const char *word) { return layout.sourcebegin(layout.find(word)); };
    struct tcase {
        const char *from, *to; // words; the piece runs from the first to the start of the second
        const char *piece;
        size_t closes, opens;
    };
    // In the first case the source between the words is "two} ": its brace closes a group opened
    // earlier, so one "{" is put in front and closes is 1. In the second it is "one {\i ", which
    // leaves a group open, so "}" is added and opens is 1. The last piece contains the whole
    // italic group, which balances itself and is not counted.
    for (const tcase &c : {
             tcase{"two", "three", "{two} ", 1, 0},
             tcase{"one", "two", "one {\\i }", 0, 1},
             tcase{"three", "four", "{three} ", 1, 0},
             tcase{"one", "four", "{one {\\i two} three} ", 1, 0},
         }) {
        // No case expects 9, so a count that was never written shows up.
        size_t closes = 9, opens = 9;
        const std::string piece = layout.balanced(at(c.from), at(c.to), &closes, &opens);
        EXPECT_EQ(piece, c.piece);
        EXPECT_EQ(closes, c.closes) << c.from;
        EXPECT_EQ(opens, c.opens) << c.from;
        RtfLayout read;
        EXPECT_TRUE(read.read("{\\rtf1 " + piece + "}", error)) << piece;
    }
    struct tformat {
        const char *word;
        std::string words;
    };
    // The words are those in force at the place, gathered through the enclosing groups: "two" has
    // \b from the outer and \i from the inner one, and "four" has neither, because both groups are
    // closed by then. \rtf1 and \ansi are not among them.
    for (const tformat &f : {
             tformat{"one", "\\pard\\f0\\fs20\\b "},
             tformat{"two", "\\pard\\f0\\fs20\\b\\i "},
             tformat{"four", "\\pard\\f0\\fs20 "},
         })
        EXPECT_EQ(layout.formatting(at(f.word)), f.words) << f.word;
    // Before the text of a group the place is the group's own brace.
    EXPECT_EQ(layout.toplevel(at("two")), rtf.find("{\\b"));
    EXPECT_EQ(layout.toplevel(at("four")), at("four"));
    // A splice that leaves an open group is refused and the file stays.
    EXPECT_FALSE(layout.splice(at("four"), at("four"), "{", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(layout.rtf(), rtf);
    EXPECT_TRUE(layout.splice(at("four"), at("four"), "{\\b bold }", error)) << error;
    EXPECT_EQ(layout.text(), "one two three bold four");
    // A piece in a group of its own.
    EXPECT_EQ(layout.replacertf("bold ", "\\b0 x "), 1u);
    EXPECT_EQ(layout.text(), "one two three x four");
}

} // namespace
