/*
 * Checks the shared tables of line, sign, text and fraction types, the pens and the palette: their
 * defaults, their numbering, how they follow the map scale, and the start and stop of the
 * nomenclature. The tables are state shared by all the tests, so a value set in one would be seen
 * by the next. The fixture therefore resets tables, hooks and engine variables before and after
 * each test, and clears the program folder at the end.
 */
#include "mapdoc/nomenclature/nomtables.h"

#include "foundation/cp1251.h"
#include "foundation/utils.h"
#include "mapdoc/nomenclature/nomhooks.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>

namespace
{

class NomTables : public ::testing::Test
{
  protected:
    void SetUp() override { restore(); }
    void TearDown() override
    {
        restore();
        setprogramfolder({});
    }
    static void restore()
    {
        nomtables().reset();
        nomhooks().reset();
        enginevars().reset();
    }
};

// Indexes 0 to 15 are looked up and other values come back as they are, so a colour such as
// 0x123456 passes through. The mapping cannot be reversed: 7 and 8 give the same grey.
TEST_F(NomTables, PaletteMapsOnlyTheSixteenIndexes)
{
    struct {
        tcolor value, expected;
    } cases[] = {
        {0, 0xFFFFFF},  {1, 0xFF0000},  {2, 0x008000},  {3, 0xFFFF80},        {4, 0x0000FF},
        {5, 0x8000FF},  {6, 0x000080},  {7, 0x808080},  {8, 0x808080},        {9, 0xFF8000},
        {10, 0x80FF00}, {11, 0xFFFF00}, {12, 0x8000FF}, {13, 0xFF00FF},       {14, 0x00FFFF},
        {15, 0},        {16, 16},       {-1, -1},       {0x123456, 0x123456},
    };
    for (const auto &c : cases)
        EXPECT_EQ(palettecolor(c.value), c.expected) << c.value;
}

TEST_F(NomTables, RescaleSkipsTypeZeroOfTextsAndFractions)
{
    nomfirstusedefaults();
    // The 7s in type zero are markers: a rescale that touched these entries would replace them.
    texttypes()[0].style.sheight = 7;
    texttypes()[0].sthickness = 7;
    drobtypes()[0].sthickness = 7;
    linetypes()[3].hatch = 2.5f;
    signtypes()[1510].scale = 2;
    texttypes()[250].style.height = 3;
    // The factor is scale / 1000, here 10: hatch 2.5 gives shatch 25, sign scale 2 gives sscale 20
    // and text height 3 gives sheight 30.
    setnomscale(10000);
    EXPECT_EQ(mapscale(), 10000);
    EXPECT_FLOAT_EQ(linetypes()[0].sthickness, 1.0f);
    EXPECT_FLOAT_EQ(linetypes()[3].shatch, 25.0f);
    EXPECT_FLOAT_EQ(signtypes()[1510].sscale, 20.0f);
    EXPECT_FLOAT_EQ(texttypes()[250].style.sheight, 30.0f);
    EXPECT_FLOAT_EQ(drobtypes()[10].sthickness, 1.0f);
    EXPECT_FLOAT_EQ(labelheight(), 28.0f);
    EXPECT_EQ(texttypes()[0].style.sheight, 7);
    EXPECT_EQ(texttypes()[0].sthickness, 7);
    EXPECT_EQ(drobtypes()[0].sthickness, 7);
    // Pens, point types and the second fraction kind keep their values.
    EXPECT_FLOAT_EQ(drobtypes2()[1].sthickness, 0.1f);

    // Factor 0.5 applies to the base 2.5 and gives 1.25; applied to the scaled 25 it would give
    // 12.5.
    setnomscale(500);
    EXPECT_FLOAT_EQ(linetypes()[3].shatch, 1.25f);
    EXPECT_FLOAT_EQ(labelheight(), 1.4f);
}

TEST_F(NomTables, PensOutsideTheTableAreIgnored)
{
    setpen(1000, 0.5f, 1, 2, 3);
    EXPECT_FLOAT_EQ(pentable()[1000].width, 0.5f);
    EXPECT_EQ(pencolor(1000), rgbcolor(1, 2, 3));
    const auto before = pentable();
    // 1000 is the last index that can be set, so 1001 and -1 leave the widths alone. Reading
    // outside the table is allowed as well and yields the default width and colour 0.
    setpen(1001, 0.7f, 9, 9, 9);
    setpen(-1, 0.7f, 9, 9, 9);
    for (int i = 0; i < pencount; ++i)
        EXPECT_EQ(pentable()[i].width, before[i].width) << i;
    EXPECT_FLOAT_EQ(penwidth(5000), defaultpenwidth);
    EXPECT_EQ(pencolor(-3), 0);
    resetpens();
    EXPECT_FLOAT_EQ(pentable()[1000].width, 0.1f);
    EXPECT_EQ(pencolor(1000), 0);
}

TEST_F(NomTables, FirstUseDefaultsAndNumbering)
{
    // Numbering alone pads the index to four places and leaves firstuse set; the defaults below
    // pad it to three, add a text and clear the flag.
    numbernomtables();
    EXPECT_EQ(linetypes()[7].name, "   7");
    EXPECT_EQ(signtypes()[1234].name, "1234");
    EXPECT_EQ(linetypes()[7].pen, 1);
    ASSERT_TRUE(nomtables().firstuse);

    nomfirstusedefaults();
    EXPECT_FALSE(nomtables().firstuse);
    const tlinetype &l = linetypes()[7];
    EXPECT_EQ(l.name, "  7" + std::string(" няма име"_w));
    EXPECT_EQ(l.kind, 1);
    EXPECT_EQ(l.pen, 0);
    EXPECT_EQ(l.pen2, 1);
    EXPECT_EQ(l.plotcolor, 1);
    EXPECT_EQ(l.levelmask, alllevels);
    EXPECT_EQ(l.visible, 1);
    EXPECT_EQ(l.range, defaultrange);
    const ttextstyle &s = texttypes()[12].style;
    EXPECT_FLOAT_EQ(s.slant, std::numbers::pi_v<float> / 2);
    EXPECT_EQ(s.font, 1);
    EXPECT_EQ(s.pen, 1);
    EXPECT_FLOAT_EQ(s.height, 1.0f);
    EXPECT_EQ(signtypes()[1510].symbol, 0);
    EXPECT_FLOAT_EQ(signtypes()[1510].scale, 1.0f);
    EXPECT_EQ(drobtypes()[10].numtype, 1);
    EXPECT_EQ(drobtypes()[10].linetype, 1);
    EXPECT_EQ(drobtypes2()[10].kind, 10);
    EXPECT_EQ(drobtypes2()[10].byte2, 4);
    EXPECT_EQ(drobtypes2()[10].value3, 100);
    // 1000 % 256 is 232, whose three digits fill the number field without padding.
    EXPECT_EQ(linetypes()[1000 % 256].name.substr(0, 3), "232");
}

TEST_F(NomTables, ResetKeepsStyleAddresses)
{
    // A pointer taken before the reset must still reach the entry afterwards, so reset has to
    // clear entries in place; a reallocated table would leave holders of a style with a dangling
    // pointer.
    const ttextstyle *style = &texttypes()[5].style;
    nomfirstusedefaults();
    texttypes()[5].style.height = 9;
    nomtables().reset();
    EXPECT_EQ(&texttypes()[5].style, style);
    EXPECT_EQ(style->height, 0);
    EXPECT_TRUE(nomtables().firstuse);
}

TEST_F(NomTables, StartWithoutNomenclatureFileUsesScaledDefaults)
{
    const auto folder = kvtest::uniquetempdir("kv_nomtables_start");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    setprogramfolder(folder);
    int themes = 0, references = 0;
    nomhooks().createthemelayers = [&] { ++themes; };
    nomhooks().buildreferencetexts = [&] { ++references; };

    EXPECT_EQ(nomstartup(), "");
    EXPECT_EQ(themes, 1);
    EXPECT_EQ(references, 1);
    EXPECT_EQ(enginevars().workfolder, folder.string() + "/");
    EXPECT_EQ(nomtables().nompath, folder.string() + "/kvellorn.nom");
    EXPECT_FALSE(nomtables().tempfolder.empty());
    EXPECT_EQ(nomtables().tempfolder.back(), '/');
    // Startup leaves the scale at 1:10000, factor 10, so the default thickness 0.1 reads 1.0 and
    // the default text height 1.0 reads 10.
    EXPECT_EQ(mapscale(), 10000);
    EXPECT_EQ(linetypes()[4].name, "  4" + std::string(" няма име"_w));
    EXPECT_FLOAT_EQ(linetypes()[4].sthickness, 1.0f);
    EXPECT_FLOAT_EQ(texttypes()[4].style.sheight, 10.0f);
    nomshutdown();
    EXPECT_TRUE(nomtables().nompath.empty());
    std::filesystem::remove_all(folder);
}

} // namespace

// An entry copied into a table's own entry takes every field and keeps its
// address, as the options pages give their working copy back.
TEST_F(NomTables, AnEntryAssignedTakesEveryField)
{
    // Pen 17, level mask 112 and exchange code 601 differ, so an assignment that swaps fields
    // fails here just as one that leaves a field out.
    ttexttype from;
    from.name = nomentryname(7, "Надпис"_w);
    from.flag = 3;
    from.color = 0x112233;
    from.pen = 17;
    from.levelmask = 112;
    from.plotcolor = 0x445566;
    from.exchangecode = 601;
    from.thickness = 0.35f;
    from.sthickness = 3.5f;
    from.range = tscalerange{2, 9};
    from.visible = 0;
    from.style.height = 2.5f;
    from.style.font = 3;
    ttexttype &to = texttypes()[7];
    const ttextstyle *address = &to.style;
    to = from;
    EXPECT_EQ(&to.style, address);
    EXPECT_EQ(to.name, from.name);
    EXPECT_EQ(to.flag, 3);
    EXPECT_EQ(to.color, 0x112233);
    EXPECT_EQ(to.pen, 17);
    EXPECT_EQ(to.levelmask, 112);
    EXPECT_EQ(to.plotcolor, 0x445566);
    EXPECT_EQ(to.exchangecode, 601);
    EXPECT_FLOAT_EQ(to.thickness, 0.35f);
    EXPECT_FLOAT_EQ(to.sthickness, 3.5f);
    EXPECT_EQ(to.range, (tscalerange{2, 9}));
    EXPECT_EQ(to.visible, 0);
    EXPECT_FLOAT_EQ(to.style.height, 2.5f);
    EXPECT_EQ(to.style.font, 3);
    const ttexttype copy(to);
    EXPECT_EQ(copy.name, from.name);
    EXPECT_EQ(copy.range, (tscalerange{2, 9}));
}
