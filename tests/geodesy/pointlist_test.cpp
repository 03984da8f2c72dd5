/*
 * Checks the list of points as a grid of texts, the strict number readers, and the text files the
 * list is loaded from and saved to. Loading fills the old coordinates in columns 2 and 3, while
 * saving takes the new ones from columns 4 and 5, so a round trip compares different columns. The
 * file tests work in a temporary folder of their own. A scripted asker records the messages that
 * would go to the user, and the tests use that record to tell a reported failure from a silent
 * one.
 */
#include "geodesy/pointlist.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/objects.h"
#include "geodesy/csystem.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

class PointList : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = kvtest::uniquetempdir("kv_pointlist");
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The temporary stream is closed at the end of its statement, so the text is on disk before
    // the path is returned. Binary mode keeps "\r\n" and "\n" as given.
    std::string file(const std::string &name, const std::string &text)
    {
        std::ofstream(dir / name, std::ios::binary) << text;
        return path(name);
    }
    std::string path(const std::string &name) const { return (dir / name).string(); }
    // Opens exactly this name, with no search for another letter case, which the test of
    // case-insensitive names relies on.
    std::string read(const std::string &name)
    {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Rows 1.. as "name|X|Y" for compact expectations.
    static std::vector<std::string> rows(const tpointlist &list)
    {
        std::vector<std::string> out;
        for (int r = 1; r < list.rowcount(); ++r)
            out.push_back(list.cell(1, r) + "|" + list.cell(2, r) + "|" + list.cell(3, r));
        return out;
    }

    fs::path dir;
    tscriptedasker asker;
    // Holds the address of asker and must therefore come after it, so that it is destroyed first.
    taskerscope scope{&asker};
};

using trows = std::vector<std::string>;

// Makes a std::string and converts nothing: the literals marked _w are passed through as they are.
std::string w(std::string_view text)
{
    return std::string(text);
}

} // namespace

TEST(PointListGrid, RowsAndCells)
{
    tpointlist list;
    // The smallest list is the headings and one point row; a request for 0 rows is raised to the
    // same 2.
    EXPECT_EQ(list.rowcount(), 2);
    EXPECT_EQ(list.cell(1, 0), "Номер"_w);
    EXPECT_EQ(list.cell(4, 0), " Нов X"_w);
    list.setrowcount(0);
    EXPECT_EQ(list.rowcount(), 2);
    list.setrowcount(4);
    list.setcell(6, 3, "x");
    // Drops row 3 with its "x". Growing again must bring back an empty row and not the old text.
    list.setrowcount(3);
    list.setrowcount(4);
    EXPECT_EQ(list.cell(6, 3), "");
    // Columns run from 0 to 6, and with 4 rows the last row is 3. Reading and writing outside
    // these limits both throw.
    EXPECT_THROW(list.cell(7, 1), tgeneralerror);
    EXPECT_THROW(list.setcell(0, 4, ""), tgeneralerror);
    EXPECT_THROW(list.cell(-1, 0), tgeneralerror);
}

TEST(PointListNumbers, StrictReaders)
{
    // The whole text has to be a finite number. A leading blank, trailing letters, a comma, "inf",
    // "nan" and the overflowing 1e999 are refused, while one sign and an exponent are accepted.
    struct tcase {
        const char *text;
        bool ok;
        double value;
    } cases[] = {{"4650000.125", true, 4650000.125},
                 {"-12", true, -12},
                 {"+3.5", true, 3.5},
                 {"1e3", true, 1000},
                 {"1,5", false, 0},
                 {"", false, 0},
                 {"12a", false, 0},
                 {" 1", false, 0},
                 {"inf", false, 0},
                 {"nan", false, 0},
                 {"1e999", false, 0},
                 {"++1", false, 0}};
    for (const tcase &tc : cases) {
        SCOPED_TRACE(tc.text);
        double v = -1;
        EXPECT_EQ(readnumber(tc.text, v), tc.ok);
        // A refusal leaves the caller's variable untouched, so it still holds the -1 set above.
        EXPECT_EQ(v, tc.ok ? tc.value : -1);
    }
    int32_t n = 0;
    EXPECT_TRUE(readinteger("007", n));
    EXPECT_EQ(n, 7);
    // Too large for 32 bits, whose limit is 2147483647.
    EXPECT_FALSE(readinteger("99999999999", n));
    EXPECT_FALSE(readinteger("1.0", n));
    EXPECT_EQ(n, 7);
}

TEST_F(PointList, OpenFile)
{
    // filled is false where the file has no point line: opening still succeeds, but the list keeps
    // its old row. The first line counts as a title even if it looks like a point, so "1 4650000
    // 512000" is lost in the second case. A blank line among the points becomes an empty row, and
    // in the "Y before X" case 8512000 and 4650000 change places.
    struct tcase {
        const char *what;
        std::string text;
        trows expect;
        bool filled = true;
    } cases[] = {
        {"title, headers, blank line among the points",
         "Points of the survey\r\n\r\n  Nr   X   Y\r\n  1 4650000.00 512000.00 extra\r\n2   4651000.5    "
         "513000.25\r\n"
         "\r\nA7 4652000 514000\r\n",
         {"1|4650000.00|512000.00", "2|4651000.5|513000.25", "||", "A7|4652000|514000"}},
        {"first line is a point", "1 4650000 512000\n2 4651000 513000\n", {"2|4651000|513000"}},
        {"no point line", "title\nX Y\n", {"old||"}, false},
        {"Y before X",
         "t\n1 8512000.00 4650000.00\n2 8513000.00 4651000.00\n",
         {"1|4650000.00|8512000.00", "2|4651000.00|8513000.00"}},
        {"geographic", w("t\n1 42°30'00\" 8512000\n"_w), {w("1|42°30'00\"|8512000"_w)}},
        {"two fields", "t\n5 4650000\n", {"5|4650000|"}},
    };
    for (const tcase &tc : cases) {
        SCOPED_TRACE(tc.what);
        tpointlist list;
        // Old contents that show what loading replaces: the new coordinate in column 4 is cleared,
        // the comment in column 6 stays.
        list.setcell(1, 1, "old");
        list.setcell(4, 1, "4");
        list.setcell(6, 1, "comment");
        const std::string name = file("pts.txt", tc.text);
        ASSERT_TRUE(openfile(list, name));
        EXPECT_EQ(rows(list), tc.expect);
        if (!tc.filled)
            continue;
        // Column 0 is the row number, padded on the left to six places.
        EXPECT_EQ(list.cell(0, 1), "     1");
        EXPECT_EQ(list.cell(4, 1), "");
        EXPECT_EQ(list.cell(6, 1), "comment");
        EXPECT_EQ(list.pointfile, name);
        EXPECT_EQ(list.caption, name);
        EXPECT_EQ(list.label10, w("Файл="_w) + name);
    }
    // Even the file without any point line gives no message.
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(PointList, MissingAndDamagedFiles)
{
    tpointlist list;
    EXPECT_FALSE(openfile(list, path("none.txt")));
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, w("Файла "_w) + path("none.txt") + w(" не е намерен."_w));

    // Larger than a point file can be, and more lines than the list takes.
    std::ofstream(dir / "big.txt").close();
    // Sets the size without writing the contents; one byte over the limit is enough for a refusal.
    fs::resize_file(dir / "big.txt", maxpointfile + 1);
    file("lines.txt", std::string(tpointlist::maxrows + 1, '\n'));
    fs::create_directory(dir / "folder.txt");
    for (const char *name : {"big.txt", "lines.txt", "folder.txt"}) {
        SCOPED_TRACE(name);
        // Forgets the earlier messages, so that the count of 1 below belongs to this name alone.
        asker.clear();
        list.pointfile = "before";
        EXPECT_FALSE(openfile(list, path(name)));
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_EQ(asker.asked()[0].text, w("Файла "_w) + path(name) + w(" е повреден."_w));
        // A refused file must not become the list's current one.
        EXPECT_EQ(list.pointfile, "before");
    }
    // Exactly the most lines the list takes is still a file.
    file("full.txt", std::string(tpointlist::maxrows, '\n'));
    std::vector<std::string> lines;
    EXPECT_EQ(readpointtext(path("full.txt"), lines), tpointtext::ok);
    // The final line end does not start a further, empty line; otherwise this file would be one
    // line over the limit.
    EXPECT_EQ(lines.size(), std::size_t(tpointlist::maxrows));
}

TEST_F(PointList, NamesFoundCaseInsensitively)
{
    file("PTS.TXT", "t\n1 2 3\n");
    tpointlist list;
    ASSERT_TRUE(openfile(list, path("pts.txt")));
    EXPECT_EQ(rows(list), trows{"1|2|3"});
    list.setcell(4, 1, "9");
    ASSERT_TRUE(savefile(list, path("pts.txt"), ".KPT"));
    // Saving went into the existing PTS.TXT instead of creating a second file. This check needs a
    // file system that tells upper from lower case.
    EXPECT_FALSE(fs::exists(dir / "pts.txt"));
    // The layout follows the extension passed in, not the file's name: a .KPT line is the name,
    // two blanks and the cell, here "1" and "9".
    EXPECT_NE(read("PTS.TXT").find("1  9"), std::string::npos);
}

TEST_F(PointList, SaveFileLayouts)
{
    tpointlist list;
    list.setrowcount(4);
    // An ordinary name, an empty one that receives its row number as "  2", and one of nine
    // letters. The .TXT layout pads names to eight places, and the longer name is written whole
    // and shifts its line.
    const char *names[] = {"1", "", "LONGNAME9"};
    for (int r = 1; r <= 3; ++r) {
        list.setcell(1, r, names[r - 1]);
        list.setcell(4, r, "  4650000.125");
        list.setcell(5, r, "   512000.500");
        list.setcell(6, r, "35");
    }
    list.label10 = "Файл=in.txt"_w;
    // The position in the box is one more than the number of the system.
    list.combobox2 = cs2005cad + 1;
    const std::string sys = w("Kоординати в 2005 Кадастрална\r\n"_w);
    // Two blanks before each cell, added to the padding the cells already have.
    const std::string p = "    4650000.125     512000.500";
    struct tcase {
        const char *ext;
        bool geographic;
        std::string expect;
    } cases[] = {
        {".TXT", false,
         w("Изходен Файл=in.txt\r\n"_w) + sys + "\r\n" +
             w("  Номер          X          Y  Забележка \r\n"_w) + "1       " + p + "  35\r\n" + "  2     " +
             p + "  35\r\n" + "LONGNAME9" + p + "  35\r\n"},
        {".KPT", false, sys + "1" + p + " 0\r\n" + "  2" + p + " 0\r\n" + "LONGNAME9" + p + " 0\r\n"},
        {".ARH", false, sys + "1" + p + " 2 0\r\n" + "  2" + p + " 2 0\r\n" + "LONGNAME9" + p + " 2 0\r\n"},
        {".GEO", true,
         w("георафски координати в 2005 Кадастрална\r\n"_w) + "1" + p + "\r\n" + "  2" + p + "\r\n" +
             "LONGNAME9" + p + "\r\n99999 0 0\r\n40\r\n1:LONGNAME9,0\r\n-1\r\n-1\r\n"},
        {".DAT", false, sys},
    };
    for (const tcase &tc : cases) {
        SCOPED_TRACE(tc.ext);
        // Selects the heading for latitude and longitude; the cells themselves are written as they
        // stand.
        list.geographic = tc.geographic;
        const std::string name = path(std::string("out") + tc.ext);
        ASSERT_TRUE(savefile(list, name, tc.ext));
        EXPECT_EQ(read(std::string("out") + tc.ext), tc.expect);
        EXPECT_EQ(list.pointfile, name);
    }
    // The number given to an empty name stays in the list.
    EXPECT_EQ(list.cell(1, 2), "  2");
}

TEST_F(PointList, GeoTrailerOfTwentyFivePoints)
{
    tpointlist list;
    list.setrowcount(26);
    for (int r = 1; r <= 25; ++r)
        list.setcell(1, r, std::to_string(r));
    ASSERT_TRUE(savefile(list, path("p.geo"), ".GEO"));
    const std::string text = read("p.geo");
    // The last point has empty coordinates, so its line is "25" and the two pairs of separating
    // blanks. The trailer repeats the name of the last point after "1:".
    const std::string tail = "25    \r\n99999 0 0\r\n40\r\n1:25,0\r\n-1\r\n-1\r\n";
    // With a shorter text the unsigned subtraction below would wrap around and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(PointList, KptRoundTrip)
{
    tpointlist list;
    list.setrowcount(4);
    const char *data[][3] = {{"101", "  4650000.125", "   512000.500"},
                             {"102", "  4651000.000", "   513000.250"},
                             {"", "  4652000.000", "   514000.000"}};
    for (int r = 1; r <= 3; ++r) {
        list.setcell(1, r, data[r - 1][0]);
        list.setcell(4, r, data[r - 1][1]);
        list.setcell(5, r, data[r - 1][2]);
    }
    ASSERT_TRUE(savefile(list, path("r.kpt"), ".KPT"));
    tpointlist back;
    ASSERT_TRUE(openfile(back, path("r.kpt")));
    // The padding is gone after reading, and the unnamed third point comes back under its row
    // number, 3. The line naming the system is skipped as the title.
    EXPECT_EQ(rows(back), (trows{"101|4650000.125|512000.500", "102|4651000.000|513000.250",
                                 "3|4652000.000|514000.000"}));
}

TEST_F(PointList, WriteFailureIsReported)
{
    tpointlist list;
    // The folder does not exist, so the file cannot be created. The caller gets false and the user
    // a single message with the full path.
    EXPECT_FALSE(savefile(list, path("nofolder/p.kpt"), ".KPT"));
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text,
              w("файлът "_w) + path("nofolder/p.kpt") + w(" не може да се записва."_w));
}
