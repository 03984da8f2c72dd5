/*
 * Checks how the CAD nomenclature tables are read, written, upgraded from an older layout and
 * scaled, using small .nom files in a temporary program folder. The tests share the one state
 * behind cadnomstate(), so cadnomstartupstep or cadnomalloc has to provide the tables before a
 * test touches them, and cadnomload then fills them from the file for the scale asked for. A round
 * trip fills the tables by hand, writes them, allocates new ones and loads, so that the values
 * compared come from the file. Errors come back as message texts, and an empty text means success.
 */
#include "mapdoc/nomenclature/cadnom.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/utils.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

namespace fs = std::filesystem;

namespace
{

// Turns the view into a string so that it can be joined with + to the numbers and paths around it.
std::string w(std::string_view text)
{
    return std::string(text);
}

class CadNom : public ::testing::Test
{
  protected:
    // The folder must exist before it is made the program folder, because the start-up step looks
    // there for 1000.nom. The state is reset first, so tables and paths of an earlier test do not
    // leak in.
    void SetUp() override
    {
        cadnomstate().reset();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        setprogramfolder(dir_);
    }
    void TearDown() override
    {
        cadnomstate().reset();
        // The program folder is a setting of the whole process; it is cleared before the directory
        // goes, so no later test is pointed at a deleted folder.
        setprogramfolder({});
        fs::remove_all(dir_);
    }
    fs::path dir() const { return dir_; }
    // Ends in a slash because progfolder does too, and the expected messages are made by appending
    // the file name directly.
    std::string folder() const { return dir_.string() + "/"; }
    static void writefile(const fs::path &p, std::string_view bytes)
    {
        // Binary mode keeps the \r\n row ends as given on platforms that translate line ends. The
        // unnamed stream closes at the end of the statement, so the file is complete when the
        // caller reads it.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string readfile(const fs::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    fs::path dir_ = kvtest::uniquetempdir("kv_cadnom_test");
};

// Replaces the current tables and fills one entry of each kind with values that differ from the
// defaults, so a column lost or swapped in a round trip shows up.
void filltables()
{
    cadnomalloc();
    tcadnom &t = *cadnomstate().tables;
    tcadnomline &l = t.lines[12];
    // The stored name starts with its own number and CAD code, each three wide and followed by a
    // blank: 12 and 45 give " 12  45 ". The code here must agree with cadcode below for the name
    // to come back equal.
    l.name = " 12  45 " + w("Граница на имот"_w);
    l.source = "  1a";
    l.cadcode = 45;
    l.layermask = 0x0105;
    l.color = 0x00FF00;
    l.plotcolor = 0x010203;
    l.pen = 3;
    l.pen2 = 7;
    l.kind = 8;
    l.area = 1;
    l.hatch = 2.5f;
    l.interval = 1.25f;
    l.distance = 0.5f;
    l.points = 3;
    l.transverse = 2.4f;
    l.thickness = 0.35f;

    tcadnomtext &x = t.texts[9];
    x.name = "  9   7 " + w("Номер"_w);
    x.source = " 22 ";
    x.cadcode = 7;
    x.textcolor = 0x0000FF;
    x.textpen = 4;
    x.height = 3.5f;
    x.width = 2.5f;
    // Slants are held in radians: 60 degrees is about 1.0472.
    x.slant = 60.0f * std::numbers::pi_v<float> / 180;
    x.font = 2;

    tcadnomsign &s = t.signs[450];
    s.name = "450 300 " + w("Точка"_w);
    s.source = "   3";
    s.cadcode = 300;
    s.symbol = '+';
    s.font = 4;
    s.scale = 0.75f;

    tcadnomfraction &f = t.fractions[31];
    f.name = " 31   1 " + w("Имот"_w);
    f.source = "   1";
    f.cadcode = 1;
    f.sign = 12;
    f.numtype = 5;
    f.dentype = 6;
    f.suffix = "ab";

    // Width, then red, green and blue. color() packs red into the low byte, so 1, 2, 3 is read
    // back below as 0x030201.
    t.pens[100] = {0.5f, 1, 2, 3};
    tcadnomfill &g = t.fills[21].entries[50];
    g.name = w("Гора"_w);
    g.value = 7;
    g.value1 = 2.5f;
    g.extra1 = 4;
    g.extra2 = 9;
    g.color = 0x00FF00;
}

TEST_F(CadNom, MissingFileIsReportedAndDefaultsStay)
{
    // The missing file is reported but is not fatal: the step has still allocated the tables, and
    // the checks below read the defaults from them.
    EXPECT_EQ(cadnomstartupstep(), w("Файла "_w) + folder() + "1000.nom" + w(" не е намерен"_w));
    EXPECT_EQ(cadnomstate().progfolder, folder());
    const tcadnom &t = *cadnomstate().tables;
    EXPECT_EQ(t.texts[1].layermask, 96);
    EXPECT_EQ(t.texts[7].layermask, 4);
    EXPECT_EQ(t.texts[3].layermask, 0xFFFF);
    EXPECT_EQ(t.lines[5].name, " 5");
    EXPECT_FLOAT_EQ(t.lines[5].thickness, 0.18f);
    EXPECT_EQ(t.signs[5].symbol, ' ');
    EXPECT_EQ(t.fractions[5].suffix, "  ");
}

TEST_F(CadNom, WrittenTablesReadBack)
{
    cadnomstartup();
    filltables();
    // Only the folder of this path matters to the write: cadnomwrite(2000) puts 2000.nom beside
    // the 1000.nom named here.
    cadnomstate().path = folder() + "1000.nom";
    ASSERT_TRUE(cadnomwrite(2000));
    const std::string text = readfile(dir() / "2000.nom");
    EXPECT_TRUE(text.starts_with(
        w("MURVWIN V4.05 Номенклатура на линии, текст и условни знаци за мащаб 1:2000\r\n"_w)));
    // The row holds number, colour, plotter colour, pen code, kind and area. 0x00FF00 is 65280,
    // 0x010203 is 66051, and pens 3 and 7 share one code, 7 * 100 + 3 = 703.
    EXPECT_NE(text.find(" 12    65280    66051  703  8 1"), std::string::npos);
    EXPECT_NE(text.find("100   0.50   1   2   3\r\n"), std::string::npos);

    cadnomalloc();
    EXPECT_EQ(cadnomload(2000), "");
    const tcadnom &t = *cadnomstate().tables;
    const tcadnomline &l = t.lines[12];
    EXPECT_EQ(l.name, " 12  45 " + w("Граница на имот"_w));
    EXPECT_EQ(l.source, "  1a");
    EXPECT_EQ(l.cadcode, 45);
    EXPECT_EQ(l.layermask, 0x0105);
    EXPECT_EQ(l.color, 0x00FF00);
    EXPECT_EQ(l.plotcolor, 0x010203);
    EXPECT_EQ(l.pen, 3);
    EXPECT_EQ(l.pen2, 7);
    EXPECT_EQ(l.kind, 8);
    EXPECT_FLOAT_EQ(l.transverse, 2.4f);
    // The whole-number form of the transverse size 2.4. The sizes with a leading s are scaled by
    // 2000 / 1000 = 2, so thickness 0.35 becomes 0.7 and hatch 2.5 becomes 5.
    EXPECT_EQ(l.itransverse, 2);
    EXPECT_FLOAT_EQ(l.sthickness, 0.7f);
    EXPECT_FLOAT_EQ(l.shatch, 5.0f);

    const tcadnomtext &x = t.texts[9];
    EXPECT_EQ(x.textcolor, 0x0000FF);
    EXPECT_EQ(x.color, 0x0000FF);
    EXPECT_EQ(x.textpen, 4);
    EXPECT_NEAR(x.slant, 60 * std::numbers::pi / 180, 1e-5);
    EXPECT_EQ(x.source, " 22 ");
    EXPECT_EQ(x.layermask, 32);
    EXPECT_FLOAT_EQ(x.sheight, 7.0f);

    EXPECT_EQ(t.signs[450].symbol, '+');
    EXPECT_EQ(t.signs[450].cadcode, 300);
    EXPECT_FLOAT_EQ(t.signs[450].sscale, 1.5f);
    EXPECT_EQ(t.fractions[31].name, " 31   1 " + w("Имот"_w));
    EXPECT_EQ(t.fractions[31].suffix, "ab");
    EXPECT_EQ(t.fractions[31].sign, 12);
    EXPECT_EQ(t.pens[100].color(), 0x030201);
    const tcadnomfill &g = t.fills[21].entries[50];
    EXPECT_EQ(g.name, w("Гора"_w));
    EXPECT_EQ(g.value, 7);
    EXPECT_EQ(g.extra1, 4);
    EXPECT_EQ(g.extra2, 9);
}

// Written with four blanks for an empty source, a row's words would shift by
// one on reading; the 16-figure layer mask shows where the source was left out.
TEST_F(CadNom, EmptySourceKeepsTheOtherWords)
{
    cadnomstartup();
    filltables();
    cadnomstate().tables->lines[12].source.clear();
    cadnomstate().path = folder() + "1000.nom";
    ASSERT_TRUE(cadnomwrite(1000));
    cadnomalloc();
    EXPECT_EQ(cadnomload(1000), "");
    const tcadnomline &l = cadnomstate().tables->lines[12];
    // The source does not come back empty but as its blank four-character column, while the words
    // after it keep their places.
    EXPECT_EQ(l.source, "    ");
    EXPECT_EQ(l.cadcode, 45);
    EXPECT_EQ(l.layermask, 0x0105);
    EXPECT_EQ(l.name, " 12  45 " + w("Граница на имот"_w));
}

TEST_F(CadNom, OldVersionIsRewrittenInTheCurrentLayout)
{
    const std::string mik = wintomik("Граница"_w);
    // Four more head lines follow the version, then six sections, each closed by -1: lines, texts,
    // signs, fractions, pens and fills. Names are in the MIK code page and must come back
    // converted.
    const std::string v403 = "MURVWIN V4.03 old\r\n\r\n\r\n\r\ncaption\r\n"
                             "  4 4 302 8 1 2.0 1.0 0.5 3 2 3 1 0101000000000000 " +
                             mik + "\r\n-1\r\n" + "  2 1 2 3.0 2.0 90 0 1 2 0000000000000001 " + mik +
                             "\r\n-1\r\n" + "  7 2 2 4 + 1.5 3 1111111111111111 " + mik + "\r\n-1\r\n" +
                             "  3 0 2 11 3 20 4 1111111111111111 " + mik + ",xy\r\n-1\r\n" +
                             "  2 0.25 255 0 0\r\n  3 0.35 0 255 0\r\n-1\r\n" + "  1  5 2 2 7 1.0 0.0 " +
                             mik + "\r\n-1\r\n";
    writefile(dir() / "1000.nom", v403);
    EXPECT_EQ(cadnomstartupstep(), "");
    const std::string rewritten = readfile(dir() / "1000.nom");
    ASSERT_TRUE(rewritten.starts_with("MURVWIN V4.05"));

    // make_tuple copies the values, strings included, so the result outlives the tables it was
    // taken from. That is needed because cadnomalloc replaces them before the second snapshot.
    auto snapshot = [] {
        const tcadnom &t = *cadnomstate().tables;
        return std::make_tuple(t.lines[4].name, t.lines[4].pen, t.lines[4].pen2, t.lines[4].thickness,
                               t.lines[4].color, t.lines[4].plotcolor, t.lines[4].layermask, t.texts[2].name,
                               t.texts[2].textcolor, t.signs[7].symbol, t.signs[7].font,
                               t.fractions[3].suffix, t.fractions[3].name, t.fills[1].entries[5].name,
                               t.fills[1].entries[5].thickness);
    };
    const auto before = snapshot();
    const tcadnom &t = *cadnomstate().tables;
    // Before V4.04 the rows carry no CAD code.
    EXPECT_EQ(t.lines[4].name, "  4   0 " + w("Граница"_w));
    // Pen code 302 splits into second pen 3 and pen 2. The plotter colour checked below is pen 2's
    // 255 0 0, with red in the low byte.
    EXPECT_EQ(t.lines[4].pen, 2);
    EXPECT_EQ(t.lines[4].pen2, 3);
    EXPECT_FLOAT_EQ(t.lines[4].thickness, 0.35f);
    EXPECT_EQ(t.lines[4].color, cadnomcolor(4));
    EXPECT_EQ(t.lines[4].plotcolor, 0x0000FF);
    // The first figure of a mask is the lowest bit: 0101 and twelve zeros sets bits 1 and 3, 2 + 8
    // = 0x000A.
    EXPECT_EQ(t.lines[4].layermask, 0x000A);
    EXPECT_EQ(t.texts[2].textcolor, cadnomcolor(1));
    EXPECT_EQ(t.signs[7].font, 4);
    EXPECT_EQ(t.fractions[3].suffix, "xy");
    EXPECT_EQ(t.fills[1].entries[5].name, w("Граница"_w));
    EXPECT_FLOAT_EQ(t.fills[1].entries[5].thickness, 0.25f);

    cadnomalloc();
    EXPECT_EQ(cadnomload(1000), "");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(CadNom, VersionsAndPaths)
{
    writefile(dir() / "1000.nom", "MURVWIN V4.06\r\n");
    cadnomstartup();
    cadnomalloc();
    EXPECT_EQ(cadnomload(1000), w("Грешна версия на "_w) + folder() + "1000.nom");
    // A scale without its own file falls back to 1000.nom.
    EXPECT_EQ(cadnomload(500), w("Грешна версия на "_w) + folder() + "1000.nom");
    // Below V4.01 nothing is read; "V" must begin a word.
    writefile(dir() / "1000.nom",
              "XV4.05 MURVWIN\r\n\r\n\r\n\r\n\r\n  1 1 1 1 1 1 1 1 1 1 1 1 1 s 1 1111 nameofline\r\n");
    EXPECT_EQ(cadnomload(1000), "");
    EXPECT_EQ(cadnomstate().tables->lines[1].name, " 1");

    // A deep program folder is used whole: no path is cut short.
    const std::string deep = std::string(70, 'x');
    std::filesystem::create_directories(dir() / deep);
    writefile(dir() / deep / "1000.nom", "MURVWIN V4.06\r\n");
    // Set directly instead of through start-up, so the closing slash has to be added here.
    cadnomstate().progfolder = folder() + deep + "/";
    EXPECT_EQ(cadnomload(1000), w("Грешна версия на "_w) + folder() + deep + "/1000.nom");
}

TEST_F(CadNom, MasksPaletteAndScaling)
{
    EXPECT_EQ(maskbits(0x8001), "1000000000000001");
    // Only the first 16 figures count: bits 1 and 2 give 2 + 4 = 6, and the three ones past the
    // sixteenth are ignored.
    EXPECT_EQ(bitsmask("0110000000000000111"), 6);
    EXPECT_EQ(bitsmask(maskbits(0xBEEF)), 0xBEEF);
    EXPECT_EQ(cadnomcolor(0), 0);
    EXPECT_EQ(cadnomcolor(15), 0);
    EXPECT_EQ(cadnomcolor(1), 0xFF0000);
    EXPECT_EQ(cadnomcolor(16), 16);

    cadnomalloc();
    tcadnom &t = *cadnomstate().tables;
    // At 1:2000 the factor is 2. Kind 9 with hatch 2 gives the full 4, kind 4 a quarter of that,
    // and kind 2 without a hatch takes half of the scaled interval, 1 * 2 / 2 = 1. Kinds 5 and 10
    // ignore the interval and give 0.
    struct {
        uint8_t kind;
        float hatch, interval, expected;
    } cases[] = {
        {2, 0, 1, 1.0f}, {5, 0, 1, 0},  {10, 0, 1, 0}, {4, 2, 0, 1.0f},  {9, 2, 0, 4.0f},
        {1, 0, 0, 0},    {15, 0, 0, 0}, {3, 0, 0, 0},  {23, 2, 0, 4.0f}, {6, 2, 1, 4.0f},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        t.lines[i].kind = cases[i].kind;
        t.lines[i].hatch = cases[i].hatch;
        t.lines[i].interval = cases[i].interval;
    }
    t.texts[0].height = 5;
    cadnomscale(2000);
    // The kind is printed as an int, since a uint8_t would appear as a character.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_FLOAT_EQ(t.lines[i].shatch, cases[i].expected) << int(cases[i].kind);
    EXPECT_EQ(t.texts[0].sheight, 0);
    EXPECT_FLOAT_EQ(t.texts[1].sheight, 2.0f);
}

TEST_F(CadNom, FirstRunClearsStaleIndexFiles)
{
    const fs::path cwd = fs::current_path();
    // The working folder is moved to the test folder for the start-up and put back before the
    // checks, so TearDown does not delete the current directory.
    fs::current_path(dir());
    writefile(dir() / "first", "");
    writefile(dir() / "a.mdx", "");
    writefile(dir() / "B.MDX", "");
    writefile(dir() / "c.dbf", "");
    cadnomstartup();
    fs::current_path(cwd);
    EXPECT_FALSE(fs::exists(dir() / "first"));
    EXPECT_FALSE(fs::exists(dir() / "a.mdx"));
    // The extension is matched whatever its case, and files of other kinds are left alone.
    EXPECT_FALSE(fs::exists(dir() / "B.MDX"));
    EXPECT_TRUE(fs::exists(dir() / "c.dbf"));
}

TEST_F(CadNom, ProgramFolderFileLoads)
{
    fs::copy_file(fs::path(KV_FIXTURES).parent_path().parent_path() / "resources" / "1000.nom",
                  dir() / "1000.nom");
    EXPECT_EQ(cadnomstartupstep(), "");
    const tcadnom &t = *cadnomstate().tables;
    EXPECT_EQ(t.lines[1].name.substr(0, 8), "  1   1 ");
    EXPECT_EQ(t.texts[1].layermask, 96);
    EXPECT_NE(t.signs[1].symbol, ' ');
}

} // namespace
