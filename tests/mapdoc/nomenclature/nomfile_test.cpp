/*
 * Checks how the nomenclature of line, text, sign and fraction types is turned into file text and
 * read back, both in the current layout and in older ones. The tables, hooks and engine variables
 * are global, so the fixture restores them around each test, and freshrun does it again between
 * writing and reading to make sure that what is compared came from the text. Most tests work on
 * strings with nomfiletext and readnomtext; those on file names, fallback and start-up go through
 * writenomfile, readnomfile and nomstartup. The map scale is not restored by reading a text, so a
 * test that checks scaled sizes has to set it first.
 */
#include "mapdoc/nomenclature/nomfile.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/utils.h"
#include "mapdoc/nomenclature/nomhooks.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numbers>

namespace
{

// Gives a string that can be joined with + to the ASCII parts of a row.
std::string w(std::string_view text)
{
    return std::string(text);
}

class NomFile : public ::testing::Test
{
  protected:
    void SetUp() override { restore(); }
    // The folder exists only if the test called folder(); remove_all accepts a path that is not
    // there.
    void TearDown() override
    {
        restore();
        std::filesystem::remove_all(folder_);
    }
    // Also drops hooks set by a test, some of which refer to that test's local variables.
    static void restore()
    {
        nomtables().reset();
        nomhooks().reset();
        enginevars().reset();
    }
    // A fresh run: the tables as numbernomtables leaves them.
    static void freshrun()
    {
        // This clears enginevars() as well, so a test that needs the work folder or the map scale
        // must set it again after the call.
        restore();
        numbernomtables();
    }
    // Creates the folder on first use and, as a side effect, makes it the work folder. The path
    // stored there ends in a slash because file names are appended to it.
    std::filesystem::path folder()
    {
        std::filesystem::create_directories(folder_);
        enginevars().workfolder = folder_.string() + "/";
        return folder_;
    }
    static void writefile(const std::filesystem::path &p, std::string_view bytes)
    {
        std::ofstream(p, std::ios::binary) << bytes;
    }

  private:
    std::filesystem::path folder_ = kvtest::uniquetempdir("kv_nomfile_test");
};

// Gives one entry of each type distinct values, plus entries that must not be written and values
// that the file cannot bring back.
void filltables()
{
    nomfirstusedefaults();
    tlinetype &l = linetypes()[12];
    l.name = nomentryname(12, "Граница на отдел"_w);
    l.color = 0x00FF00;
    l.plotcolor = 0x112233;
    l.pen = 3;
    l.pen2 = 7;
    l.kind = 14;
    l.area = 1;
    l.hatch = 1.25f;
    l.interval = 2.5f;
    l.distance = 0.75f;
    l.fourth = 3;
    l.points = 4;
    l.transverse = 2;
    l.thickness = 0.35f;
    l.thickness2 = 0.18f;
    l.exchangecode = 503;
    l.levelmask = 5;
    linetypes()[13].name = "13 short"; // 8 characters: not written

    ttexttype &x = texttypes()[40];
    x.name = nomentryname(40, "Надпис на река"_w);
    // The colour is kept in the entry and in its style; both are set here, and the round trip
    // expects both to be filled by reading.
    x.color = x.style.color = 0x0000FF;
    x.plotcolor = 0x445566;
    x.pen = 9;
    x.style.height = 3.5f;
    x.style.width = 2.25f;
    x.style.slant = 75.0f * std::numbers::pi_v<float> / 180;
    x.style.angle2 = 15.0f * std::numbers::pi_v<float> / 180;
    x.style.font = 3;
    x.thickness = 0.25f;
    x.exchangecode = 174;
    texttypes()[41].name = "41"; // too short

    tsigntype &s = signtypes()[1500];
    s.name = nomentryname(1500, "Кладенец"_w);
    s.color = 0x808080;
    s.plotcolor = 7;
    s.pen = 1000;
    s.font = 2;
    s.symbol = 'K';
    s.scale = 1.5f;
    s.thickness = 0.3f;
    s.exchangecode = 535;
    // A sign is judged by its symbol, while lines and texts are judged by the length of their
    // names.
    signtypes()[1501].symbol = ' '; // not in use

    tdrobtype &d = drobtypes()[3];
    d.name = nomentryname(3, "Дроб за подотдел"_w);
    d.color = 0xABCDEF;
    d.plotcolor = 0x010203;
    d.pen = 2;
    d.kind = 1;
    d.numtype = 7;
    d.dentype = 8;
    d.linetype = 9;
    d.thickness = 0.2f;
    d.exchangecode = 51;

    // The second fraction kind and pen 600 are set to show that reading does not restore them.
    drobtypes2()[2].value1 = 33;
    setpen(600, 0.5f, 10, 20, 30);
    // Makes the first line say 1:5000. Scaled sizes use the factor 5000 / 1000 = 5.
    setnomscale(5000);
}

TEST_F(NomFile, RoundTripRestoresWhatTheFileHoldsAndLosesTheRest)
{
    filltables();
    const std::string text = nomfiletext();
    EXPECT_TRUE(text.starts_with(
        w("ZELKWIN V3.00 Номенклатура на линии, текст и условни знаци за мащаб 1:5000\r\n"_w)));
    EXPECT_EQ(text.find(w("13 short"_w)), std::string::npos);
    // The pen row is in the written text, although the check at the end finds pen 600 at its
    // default after reading.
    EXPECT_NE(text.find("600   0.50  10  20  30\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("-1\r\n"));

    freshrun();
    // freshrun has just reset the scale, and reading works out the scaled sizes from it, so it has
    // to be set before the call.
    enginevars().mapscale = 5000;
    ASSERT_TRUE(readnomtext(text));

    const tlinetype &l = linetypes()[12];
    EXPECT_EQ(l.name, nomentryname(12, "Граница на отдел"_w));
    EXPECT_EQ(l.color, 0x00FF00);
    EXPECT_EQ(l.plotcolor, 0x112233);
    EXPECT_EQ(l.pen, 3);
    EXPECT_EQ(l.pen2, 7);
    EXPECT_EQ(l.kind, 14);
    EXPECT_EQ(l.area, 1);
    EXPECT_FLOAT_EQ(l.hatch, 1.25f);
    EXPECT_FLOAT_EQ(l.interval, 2.5f);
    EXPECT_FLOAT_EQ(l.distance, 0.75f);
    EXPECT_EQ(l.points, 4);
    EXPECT_EQ(l.transverse, 2);
    EXPECT_FLOAT_EQ(l.thickness, 0.35f);
    EXPECT_FLOAT_EQ(l.thickness2, 0.18f);
    EXPECT_EQ(l.exchangecode, 503);
    // Thickness 0.35 times 5. The sign's scaled size below follows the same way, 1.5 * 5 = 7.5.
    EXPECT_FLOAT_EQ(l.sthickness, 1.75f);
    // Lost: the fourth size and the level mask.
    EXPECT_EQ(l.fourth, 0);
    EXPECT_EQ(l.levelmask, alllevels);
    // Not written: the short name stays the numbered one.
    EXPECT_EQ(linetypes()[13].name, blankentryname(13));

    const ttexttype &x = texttypes()[40];
    EXPECT_EQ(x.name, nomentryname(40, "Надпис на река"_w));
    EXPECT_EQ(x.color, 0x0000FF);
    EXPECT_EQ(x.style.color, 0x0000FF);
    EXPECT_EQ(x.plotcolor, 0x445566);
    EXPECT_EQ(x.style.plotcolor, 0x445566);
    EXPECT_EQ(x.pen, 9);
    EXPECT_EQ(x.style.pen, 9);
    EXPECT_FLOAT_EQ(x.style.height, 3.5f);
    EXPECT_FLOAT_EQ(x.style.width, 2.25f);
    // Compared with a tolerance, since the angle passes through degrees and a rounded decimal on
    // its way through the file.
    EXPECT_NEAR(x.style.slant, 75.0 * std::numbers::pi / 180, 1e-5);
    EXPECT_NEAR(x.style.angle2, 15.0 * std::numbers::pi / 180, 1e-5);
    EXPECT_EQ(x.style.font, 3);
    EXPECT_FLOAT_EQ(x.thickness, 0.25f);
    EXPECT_EQ(x.exchangecode, 174);

    const tsigntype &s = signtypes()[1500];
    EXPECT_EQ(s.name, nomentryname(1500, "Кладенец"_w));
    EXPECT_EQ(s.color, 0x808080);
    EXPECT_EQ(s.plotcolor, 7);
    EXPECT_EQ(s.pen, 1000);
    EXPECT_EQ(s.font, 2);
    EXPECT_EQ(s.symbol, 'K');
    EXPECT_FLOAT_EQ(s.scale, 1.5f);
    EXPECT_FLOAT_EQ(s.thickness, 0.3f);
    EXPECT_EQ(s.exchangecode, 535);
    EXPECT_FLOAT_EQ(s.sscale, 7.5f);

    const tdrobtype &d = drobtypes()[3];
    // A fraction type's name of several words comes back whole.
    EXPECT_EQ(d.name, nomentryname(3, "Дроб за подотдел"_w));
    EXPECT_EQ(d.color, 0xABCDEF);
    EXPECT_EQ(d.plotcolor, 0x010203);
    EXPECT_EQ(d.pen, 2);
    EXPECT_EQ(d.kind, 1);
    EXPECT_EQ(d.numtype, 7);
    EXPECT_EQ(d.dentype, 8);
    EXPECT_EQ(d.linetype, 9);
    EXPECT_FLOAT_EQ(d.thickness, 0.2f);
    EXPECT_EQ(d.exchangecode, 51);

    // Lost: the pen table and the second fraction kind.
    EXPECT_FLOAT_EQ(pentable()[600].width, 0.1f);
    EXPECT_EQ(drobtypes2()[2].value1, 10.0f);
}

TEST_F(NomFile, WrittenFileReadsBackThroughTheFileEntry)
{
    filltables();
    const auto dir = folder();
    writenomfile((dir / "saved.nom").string());
    freshrun();
    enginevars().workfolder = dir.string() + "/";
    // The file was written as saved.nom, so this also checks that the name is found whatever its
    // case.
    EXPECT_TRUE(readnomfile((dir / "SAVED.NOM").string()));
    EXPECT_EQ(linetypes()[12].pen2, 7);
    EXPECT_EQ(signtypes()[1500].symbol, 'K');
    // A folder that does not exist raises an error on writing, unlike a missing file on reading,
    // which only returns false.
    EXPECT_THROW(writenomfile((dir / "nofolder" / "x.nom").string()), tgeneralerror);
}

// Right-aligned numbers that fill their column would run into the number
// before them; the writer keeps them apart.
TEST_F(NomFile, FullColumnsStaySeparate)
{
    nomfirstusedefaults();
    // This reference is used again after the tables are reset and read, so the test relies on
    // reset() leaving the entries at the same address.
    tlinetype &l = linetypes()[5];
    l.name = nomentryname(5, "wide numbers");
    l.plotcolor = 0xFFFFFF;
    l.pen = 3;
    l.pen2 = 12; // pen code 12003
    l.points = 1234;
    l.transverse = 5678;
    l.thickness = 1234.5f;
    // A digit as symbol beside a wide scale and a four-figure pen is the hardest row to split:
    // without blanks between them 7 and 1000 would read as one number.
    signtypes()[9].symbol = '7';
    signtypes()[9].scale = 1000;
    signtypes()[9].plotcolor = 0xFFFFFF;
    signtypes()[9].pen = 1000;
    const std::string text = nomfiletext();
    nomtables().reset();
    readnomtext(text);
    EXPECT_EQ(l.plotcolor, 0xFFFFFF);
    EXPECT_EQ(l.pen, 3);
    EXPECT_EQ(l.pen2, 12);
    EXPECT_EQ(l.points, 1234);
    EXPECT_EQ(l.transverse, 5678);
    EXPECT_FLOAT_EQ(l.thickness, 1234.5f);
    EXPECT_EQ(l.name, nomentryname(5, "wide numbers"));
    EXPECT_EQ(signtypes()[9].symbol, '7');
    EXPECT_EQ(signtypes()[9].pen, 1000);
    EXPECT_FLOAT_EQ(signtypes()[9].scale, 1000);
}

// The program's own nomenclature file, read and written again, gives its own
// bytes up to the pen table, which reading leaves alone: every name of
// several words included. The first line names the scale of the writing run.
TEST_F(NomFile, TheDefaultFileIsWrittenBackAsItWasRead)
{
    const auto stock =
        std::filesystem::path(KV_FIXTURES).parent_path().parent_path() / "resources" / "kvellorn.nom";
    std::ifstream in(stock, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_TRUE(readnomfile(stock.string()));
    const std::string written = nomfiletext();
    const std::string penheading("-1 Номер цвят цвятПлотер Писец Знак Числите Знаменател Дебелина име"_w);
    // Cuts the text from after the first line, which names the scale, to the heading that ends the
    // comparison. A missing heading is reported, and the cut then runs to the end of the text.
    const auto read = [&](const std::string &text) {
        const size_t start = text.find('\n') + 1, end = text.find(penheading);
        EXPECT_NE(end, std::string::npos);
        return text.substr(start, end - start);
    };
    EXPECT_EQ(read(written), read(bytes));
}

// The default file read over the first-use defaults is written, read into a
// fresh run and written again: the same bytes, and a text file throughout,
// with no NUL in any column (the first-use signs draw nothing: symbol NUL).
TEST_F(NomFile, WritingIsStableAndWritesNoNul)
{
    const auto dir = folder();
    std::filesystem::copy_file(std::filesystem::path(KV_FIXTURES).parent_path().parent_path() / "resources" /
                                   "kvellorn.nom",
                               dir / "kvellorn.nom");
    ASSERT_TRUE(readnomfile((dir / "kvellorn.nom").string()));
    // Names that hold a NUL or a line end, as a damaged file or an edit may leave them.
    linetypes()[9].name = nomentryname(9, std::string("Река\nнова"_w));
    std::string sign = std::string("Знак"_w);
    // The NUL goes in through insert, because a literal with a NUL inside would end there when
    // made into a string.
    sign.insert(3, 1, '\0');
    signtypes()[7].name = nomentryname(7, sign);
    // Without a symbol the sign would not be written, and its name with the NUL would go untested.
    signtypes()[7].symbol = 'x';
    const std::string first = nomfiletext();
    EXPECT_EQ(first.find('\0'), std::string::npos);
    EXPECT_NE(first.find("Река нова"_w), std::string::npos);

    // The second text must come from tables filled by the first one alone; entries left over from
    // the earlier read could hide a lost value.
    freshrun();
    readnomtext(first);
    EXPECT_EQ(nomfiletext(), first);
}

TEST_F(NomFile, ProgramFolderFileLoadsAtStart)
{
    const auto dir = folder();
    std::filesystem::copy_file(std::filesystem::path(KV_FIXTURES).parent_path().parent_path() / "resources" /
                                   "kvellorn.nom",
                               dir / "kvellorn.nom");
    // restore() does not touch this setting, so it is cleared straight after the start-up, before
    // the folder is deleted.
    setprogramfolder(dir);
    EXPECT_EQ(nomstartup(), "");
    setprogramfolder({});
    EXPECT_EQ(mapscale(), 10000);
    EXPECT_EQ(linetypes()[2].name, nomentryname(2, "Граница на отдел"_w));
    // The scale of 10000 gives the factor 10, so 3.5 stands for a thickness of 0.35.
    EXPECT_FLOAT_EQ(linetypes()[2].sthickness, 3.5f);
    // Exchange codes the exchange files give a meaning of their own.
    EXPECT_EQ(texttypes()[3].exchangecode, 503);
    EXPECT_EQ(linetypes()[30].exchangecode, 73);
    EXPECT_EQ(linetypes()[33].exchangecode, 74);
    EXPECT_EQ(linetypes()[174].exchangecode, 174);
    EXPECT_EQ(linetypes()[175].exchangecode, 175);
    EXPECT_EQ(signtypes()[20].exchangecode, 50);
    EXPECT_EQ(signtypes()[52].exchangecode, 52);
    EXPECT_EQ(signtypes()[542].exchangecode, 542);
    EXPECT_EQ(linetypes()[220].levelmask, 16);
    // Every type with a drawing can be exchanged.
    // Every type with a drawing can be exchanged (line type 0 is the
    // temporary one).
    EXPECT_EQ(linetypes()[33].name, nomentryname(33, "Средна река"_w));
    // A name equal to the blank one marks an unused entry, which may lack an exchange code.
    for (int n = 1; n < linetypecount; ++n) {
        if (linetypes()[n].name != blankentryname(n)) {
            EXPECT_NE(linetypes()[n].exchangecode, 0) << n;
        }
    }
    for (int n = 1; n < texttypecount; ++n) {
        if (texttypes()[n].name != blankentryname(n)) {
            EXPECT_NE(texttypes()[n].exchangecode, 0) << n;
        }
    }
    // Signs are counted from 0 and are in use when they have a symbol, whatever their name.
    for (int n = 0; n < signtypecount; ++n) {
        if (signtypes()[n].symbol != 0) {
            EXPECT_NE(signtypes()[n].exchangecode, 0) << n;
        }
    }
}

TEST_F(NomFile, VersionsAndLevelMasks)
{
    EXPECT_EQ(nomversion("ZELKWIN V3.10 x"), "V3.10");
    // A small v does not start a version, and a text without one counts as V1.00.
    EXPECT_EQ(nomversion("no version here"), "V1.00");
    // Here the V may stand inside a word.
    EXPECT_EQ(nomversion("xV2"), "V2");

    const std::string head = "ZELKWIN V3.10\r\n\r\n\r\n\r\ncaption\r\n";
    // The number before the name is the exchange code. Rows 220 and 221 get level masks 16 and 32
    // despite quite different codes, while row 9 with code 601 gets 112.
    const std::string rows = "220 1 2 1 1 0 0 0 0 0 0 0.1 0.1 700 " + w("Граница на дървопроизводителна"_w) +
                             "\r\n" + "221 1 2 1 1 0 0 0 0 0 0 0.1 0.1 5 abc\r\n" +
                             "  9 1 2 1 1 0 0 0 0 0 0 0.1 0.1 601 abcdef\r\n" +
                             " 10 1 2 1 1 0 0 0 0 0 0 0.1 0.1 600 abcdef\r\n";
    linetypes()[10].levelmask = 3;
    nomfirstusedefaults();
    // Set after the defaults are filled in, so the 3 is sure to be there when the text is read.
    linetypes()[10].levelmask = 3;
    readnomtext(head + rows);
    EXPECT_EQ(linetypes()[220].levelmask, 16);
    EXPECT_EQ(linetypes()[220].exchangecode, 700);
    EXPECT_EQ(linetypes()[221].levelmask, 32);
    EXPECT_EQ(linetypes()[9].levelmask, 112);
    EXPECT_EQ(linetypes()[10].levelmask, 3);

    // Below V3.00 the V3 reader leaves the file unread.
    linetypes()[9].color = 0;
    // The row would set colour 5 if it were read, so a colour still 0 shows that the version
    // stopped the reader.
    readnomv3text("ZELKWIN V2.99\r\n\r\n\r\n\r\n\r\n  9 5 5 5 1\r\n");
    EXPECT_EQ(linetypes()[9].color, 0);
}

TEST_F(NomFile, PenNumbersFromAFileStayInsideThePenTable)
{
    nomfirstusedefaults();
    const std::string text = std::string("ZELKWIN V3.00\r\n\r\n\r\n\r\ncaption\r\n") +
                             "  1 1 1 4005 1 0 0 0 0 0 0 0.1 0.1 0 dividing line\r\n" +
                             "  2 1 1 999999999 1 0 0 0 0 0 0 0.1 0.1 0 huge pen code\r\n" +
                             "  3 1 1 -5 1 0 0 0 0 0 0 0.1 0.1 0 negative pen code\r\n" + "-1 texts\r\n" +
                             "  1 1 1 5000 1.0 1.0 90 0 1 0.1 0 text\r\n" + "-1 signs\r\n" +
                             "  1 1 1 1001 1 A 1.0 0.1 0 sign\r\n" + "-1 fractions\r\n" +
                             "  1 1 1 -1 1 1 1 1 0.1 0 fraction\r\n";
    readnomtext(text);
    EXPECT_EQ(linetypes()[1].pen, 5);
    EXPECT_EQ(linetypes()[1].pen2, 4);
    // Only the bounds are checked, because they are what indexing the pen table depends on; which
    // pen is chosen instead is left open.
    for (int n : {2, 3}) {
        EXPECT_GE(linetypes()[n].pen, 0);
        EXPECT_LE(linetypes()[n].pen, maxpen);
    }
    EXPECT_LE(texttypes()[1].pen, maxpen);
    EXPECT_LE(signtypes()[1].pen, maxpen);
    EXPECT_GE(drobtypes()[1].pen, 0);
    // The rest of a row with a bad pen number is still read.
    EXPECT_EQ(signtypes()[1].symbol, 'A');
    EXPECT_EQ(drobtypes()[1].name, nomentryname(1, "fraction"));
}

// A name in CP866: as MIK, with р..я moved up to E0..EF.
std::string cp866name()
{
    std::string text = wintomik("речна мрежа"_w);
    // The casts are needed because char may be signed, and a byte such as 0xB0 would then compare
    // as negative. The first letter moves from 0xB0 to 0xE0.
    for (char &c : text)
        if (static_cast<unsigned char>(c) >= 0xB0 && static_cast<unsigned char>(c) <= 0xBF)
            c = static_cast<char>(static_cast<unsigned char>(c) + 0x30);
    return text;
}

// Builds a file in the old layout for a given version. After five head lines, each line type takes
// two rows, first its name and then its numbers, so a name row also stands before the closing -1.
// Texts, signs, fractions and pens follow, one row per entry. Rows 300 and 999 stand before
// sections that are checked, so a reader that lost its place on them would fail there.
std::string oldfile(std::string_view version)
{
    const std::string mik = wintomik("Граница на отдел"_w);
    return std::string("ZELKWIN ") + std::string(version) + " old\r\nx\r\nx\r\nx\r\nx\r\n" + mik + "\r\n" +
           "  1 4 2 1 0.5 1.0 2.0 3 4 2003 501\r\n" + "river\r\n" + "  2 1 5 0 1.5 2.5 7 8 9 3 0\r\n" +
           "thick\r\n" + "  3 1 12 0 1.5 2.5 1.0 7 2.6 3 0\r\n" + "out of range\r\n" +
           "300 1 1 0 1 1 1 1 1 1 1\r\n" + "closing\r\n" + " -1\r\n" + "text caption\r\n" +
           "  3 2 4 2.5 1.5 90 0 2 4 77 " + wintomik("Надпис"_w) + "\r\n" + "999 1 1 1 1 1 1 1 1 1 x\r\n" +
           " -1\r\n" + "  5 15 3 2 A 1.5 3 50 sign\r\n" + "  6 1 5000 2 B 1.5 7000 51 bad pen\r\n" +
           " -1\r\n" + "  1 0 3 1 2 3 4 5 drob\r\n" + " -1\r\n" + "  3 0.35 255 0 0\r\n" +
           "  4 0.25 0 0 255\r\n" + "1001 9 9 9 9\r\n" + " -1\r\n";
}

TEST_F(NomFile, OldLayoutSectionsAfterTheLineSectionAreRead)
{
    int hooked = 0;
    // The hook refers to a local variable and must not be called after the test; TearDown resets
    // the hooks.
    nomhooks().oldlayoutread = [&] { ++hooked; };
    readnomtext(oldfile("V2.01"));
    EXPECT_EQ(hooked, 1);

    const tlinetype &l = linetypes()[1];
    EXPECT_EQ(l.name, nomentryname(1, "Граница на отдел"_w));
    // The row starts with number, colour, kind and area. A colour is a palette index here, not an
    // RGB value as in the V3 layout.
    EXPECT_EQ(l.color, palettecolor(4));
    EXPECT_EQ(l.kind, 2);
    EXPECT_EQ(l.area, 1);
    EXPECT_FLOAT_EQ(l.distance, 2.0f);
    EXPECT_EQ(l.points, 3);
    EXPECT_EQ(l.transverse, 4);
    // Pen code 2003 is 2 * 1000 + 3: second pen 2 and pen 3.
    EXPECT_EQ(l.pen, 3);
    EXPECT_EQ(l.pen2, 2);
    EXPECT_EQ(l.exchangecode, 501);
    // The colour pass: thickness and plotter colour from the pen.
    EXPECT_FLOAT_EQ(l.thickness, 0.35f);
    // The pen section comes last in the file, so thickness and colour can be taken from the pens
    // only after the lines are read. Pen 3 has width 0.35 and colour 255 0 0.
    EXPECT_EQ(l.plotcolor, rgbcolor(255, 0, 0));
    // Pen 2 has no row in this file.
    EXPECT_FLOAT_EQ(l.thickness2, 0.1f);
    // Kind 5: the second transverse value replaces the first.
    EXPECT_EQ(linetypes()[2].transverse, 9);
    EXPECT_EQ(linetypes()[2].points, 7);
    // Kind 12 and above: the fourth size, transverse its rounding.
    EXPECT_FLOAT_EQ(linetypes()[3].fourth, 2.6f);
    // 2.6 is rounded to 3, not cut to 2.
    EXPECT_EQ(linetypes()[3].transverse, 3);

    const ttexttype &x = texttypes()[3];
    EXPECT_EQ(x.name, " 3" + w(" Надпис"_w));
    EXPECT_EQ(x.pen, 4);
    EXPECT_EQ(x.exchangecode, 77);
    EXPECT_EQ(x.color, palettecolor(2));
    EXPECT_EQ(x.style.color, palettecolor(2));
    EXPECT_FLOAT_EQ(x.style.height, 2.5f);
    // The file gives 90 degrees; the style holds radians.
    EXPECT_NEAR(x.style.slant, std::numbers::pi / 2, 1e-6);
    EXPECT_FLOAT_EQ(x.thickness, 0.25f);

    EXPECT_EQ(signtypes()[5].symbol, 'A');
    EXPECT_EQ(signtypes()[5].pen, 3);
    EXPECT_EQ(signtypes()[5].exchangecode, 50);
    // Colour number 15 on the row becomes black, 0.
    EXPECT_EQ(signtypes()[5].color, 0);
    // A pen number past the table is not taken; the colour pass stays inside.
    EXPECT_LE(signtypes()[6].pen, maxpen);
    EXPECT_EQ(drobtypes()[1].pen, 5);
    EXPECT_EQ(drobtypes()[1].linetype, 4);
    EXPECT_FLOAT_EQ(pentable()[4].width, 0.25f);
    EXPECT_EQ(pencolor(4), rgbcolor(0, 0, 255));
}

TEST_F(NomFile, OldLayoutFlagsAndNamesInDosCodePages)
{
    // V1.00: no pen code and no exchange code on the line rows.
    const std::string v1 = "no version\r\nx\r\nx\r\nx\r\nx\r\n" + wintomik("Път"_w) + "\r\n" +
                           "  7 1 1 0 0.5 1.0 2.0 3 4\r\n -1\r\nskipped\r\n -1\r\n -1\r\n -1\r\n -1\r\n";
    readnomtext(v1);
    EXPECT_EQ(linetypes()[7].name, nomentryname(7, "Път"_w));
    EXPECT_EQ(linetypes()[7].transverse, 4);

    // CP866 names are recognised as such.
    const std::string cp866 =
        "V2.00\r\nx\r\nx\r\nx\r\nx\r\n" + cp866name() + "\r\n" + "  8 1 1 0 0.5 1.0 2.0 3 4 5\r\n -1\r\n";
    // This text stops after the line section. Reading accepts that, and the missing sections are
    // no error.
    readnomtext(cp866);
    EXPECT_EQ(linetypes()[8].name, nomentryname(8, "речна мрежа"_w));
    EXPECT_EQ(linetypes()[8].pen, 5);
}

TEST_F(NomFile, DamagedOldLayoutRaisesAndKeepsWhatWasRead)
{
    // The kind on the second row is x1, which is not a number.
    const std::string text = std::string("V2.01\r\nx\r\nx\r\nx\r\nx\r\nfirst\r\n") +
                             "  1 4 2 1 0.5 1.0 2.0 3 4 2003 501\r\n" + "second\r\n" + "  2 4 x1 1\r\n";
    EXPECT_THROW(readnomtext(text), tgeneralerror);
    // The first row was stored before the second was parsed, and the error does not undo it.
    EXPECT_EQ(linetypes()[1].exchangecode, 501);
}

TEST_F(NomFile, FileNamesFallBackToTheDefaultFile)
{
    const auto dir = folder();
    nomfirstusedefaults();
    linetypes()[1].name = nomentryname(1, "from default");
    writefile(dir / "kvellorn.nom", nomfiletext());
    linetypes()[1].name = nomentryname(1, "other file");
    writefile(dir / "other.nom", nomfiletext());

    freshrun();
    enginevars().workfolder = dir.string() + "/";
    // A bare name is looked for in the program folder.
    EXPECT_TRUE(readnomfile("other.nom"));
    EXPECT_EQ(linetypes()[1].name, nomentryname(1, "other file"));
    // False means that the named file was not read, even though the default file was loaded in its
    // place.
    EXPECT_FALSE(readnomfile("missing.nom"));
    EXPECT_EQ(linetypes()[1].name, nomentryname(1, "from default"));
    // Cut to 80 characters before it is opened.
    EXPECT_FALSE(readnomfile((dir / "other.nom").string() + std::string(100, 'x')));
    EXPECT_EQ(linetypes()[1].name, nomentryname(1, "from default"));

    std::filesystem::remove(dir / "kvellorn.nom");
    linetypes()[1].name = "kept";
    // With no default file either, nothing may change. The new scale would give a different scaled
    // thickness if the sizes were worked out again, so the 9 must survive as well.
    enginevars().mapscale = 2000;
    linetypes()[1].sthickness = 9;
    EXPECT_FALSE(readnomfile("missing.nom"));
    EXPECT_EQ(linetypes()[1].name, "kept");
    EXPECT_EQ(linetypes()[1].sthickness, 9);
}

TEST_F(NomFile, ThematicLayersWriteTheirOwnSection)
{
    // The hook adds its rows and the closing -1 itself; the heading before them comes from the
    // writer, and its leading -1 closes the section above.
    nomhooks().themewritenom = [](std::string &out) { out += "  1 layer\r\n-1\r\n"; };
    nomfirstusedefaults();
    EXPECT_TRUE(nomfiletext().ends_with(
        w("-1 Номер цвят цвятПлотер Писец тип % наклон име\r\n  1 layer\r\n-1\r\n"_w)));
}

} // namespace
