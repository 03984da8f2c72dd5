/*
 * Checks the scale table, the program-wide engine variables and the base class of the map
 * elements. The engine variables are one shared object, so tests that change them use a fixture
 * that resets them before and after. Settings are saved to and loaded from an in-memory key-value
 * store, and elements are written to and read from string streams. A small derived element makes
 * the base class's protected state and drawing calls visible.
 */
#include "foundation/gobject.h"

#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Restores the program-wide variables around every test.
class EngineVars : public ::testing::Test
{
  protected:
    void SetUp() override { enginevars().reset(); }
    void TearDown() override { enginevars().reset(); }
};

// An element type that shows what the base leaves to it.
class tprobe : public tgobject
{
  public:
    using tgobject::tgobject;
    void DrawColour(const bool &, trealcanvas &, tcolor colour) override { colours.push_back(colour); }
    uint8_t attribute() const { return attr; }
    std::vector<tcolor> colours;
};

// Returns the raw bytes; the result may hold zero bytes, so it must be compared as a std::string
// and not as a C string.
std::string stored(const tgobject &g)
{
    std::ostringstream out;
    g.Store(out);
    return out.str();
}

// Key-value settings with the ini interface.
struct tfakesettings {
    std::map<std::pair<std::string, std::string>, std::string> values;

    bool readbool(std::string_view s, std::string_view k, bool def) const
    {
        auto it = values.find({std::string(s), std::string(k)});
        // Any stored text other than "0" counts as true.
        return it == values.end() ? def : it->second != "0";
    }
    double readfloat(std::string_view s, std::string_view k, double def) const
    {
        auto it = values.find({std::string(s), std::string(k)});
        // stod also accepts "nan" and "inf", which lets a test feed such values to the loader.
        // Text that is no number would throw.
        return it == values.end() ? def : std::stod(it->second);
    }
    void writebool(std::string_view s, std::string_view k, bool v)
    {
        values[{std::string(s), std::string(k)}] = v ? "1" : "0";
    }
    void writefloat(std::string_view s, std::string_view k, double v)
    {
        // to_string writes six decimals, so 25000 is stored as "25000.000000" and reads back
        // unchanged.
        values[{std::string(s), std::string(k)}] = std::to_string(v);
    }
};

} // namespace

TEST(ScaleTable, IndexIsFirstEntryNotBelowTheDenominator)
{
    struct row {
        float denominator;
        int index;
    };
    // The pairs 100 and 101, 10000 and 10001, and 2000000 and 2000001 sit on either side of an
    // entry: an exact match keeps its index and anything above moves to the next. Values below the
    // table give 0, and values beyond it stay at 20.
    for (row r :
         {row{0, 0}, row{1, 0}, row{1.5f, 1}, row{100, 1}, row{101, 2}, row{10000, 9}, row{10001, 10},
          row{25000, 10}, row{2000000, 19}, row{2000001, 20}, row{10000000, 20}, row{1e9f, 20}, row{-5, 0}}) {
        SCOPED_TRACE(r.denominator);
        EXPECT_EQ(scaleindex(r.denominator), r.index);
    }
    for (uint8_t i = 0; i < maxscaleindex; ++i)
        EXPECT_EQ(scaleindex(scaletable[i]), i) << "every offered scale finds its own entry";
}

TEST(ScaleTable, RangesIncludeBothEnds)
{
    for (int i = 0; i <= maxscaleindex; ++i) {
        EXPECT_TRUE(inscalerange(defaultrange, uint8_t(i)));
        EXPECT_FALSE(inscalerange(tscalerange{5, 3}, uint8_t(i))) << "a reversed range shows nowhere";
        // The range {3, 5} covers the indices 3, 4 and 5. For the reversed {5, 3} no index can be
        // both at least 5 and at most 3.
        EXPECT_EQ(inscalerange(tscalerange{3, 5}, uint8_t(i)), i >= 3 && i <= 5) << i;
    }
    tscalerange r;
    // The denominators are turned into table indices, 1000 into 4 and 50000 into 11. Limits beyond
    // both ends of the table give the full default range.
    setscalerange(r, 1000, 50000);
    EXPECT_EQ(r, (tscalerange{4, 11}));
    setscalerange(r, 0, 3e7f);
    EXPECT_EQ(r, defaultrange);
}

TEST_F(EngineVars, StartValues)
{
    const tenginevars &v = enginevars();
    EXPECT_FALSE(v.masscr);
    EXPECT_FLOAT_EQ(v.mapscale, 10000);
    EXPECT_TRUE(v.workfolder.empty());
    EXPECT_TRUE(v.linestylenames[0].empty());
    EXPECT_EQ(v.linestylenames[1], "Плътна"_w);
    EXPECT_EQ(v.linestylenames[3], "Двойна"_w);
    EXPECT_EQ(v.linestylenames[15], "Двойна"_w);
    EXPECT_EQ(v.linestylenames[22], "Канал"_w);
    EXPECT_EQ(v.linestylenames[25], "канал"_w);
    EXPECT_EQ(v.linestylenames[26], "натура 2000"_w);
    EXPECT_EQ(visrangelabels[3], "Номера на отдели"_w);
    EXPECT_EQ(visrangelabels[6], "Граници на отдели"_w);
    EXPECT_EQ(visrangelabels[7], "Граници на горски фонд"_w);
    EXPECT_EQ(visrangelabels[9], "Условни знаци"_w);
}

TEST_F(EngineVars, DefaultVisibilityHidesGroupsAboveTheirScale)
{
    struct row {
        tvisgroup group;
        uint8_t lastvisible;
    };
    tenginevars &v = enginevars();
    // Gives every group a range that hides index 0, so a group that defaultvisibility failed to
    // set would fail the first check below.
    v.visranges.fill(tscalerange{7, 7});
    defaultvisibility();
    for (row r : {row{vgSubcompartmentAreas, 9}, row{vgSubcompartmentNumbers, 10},
                  row{vgCompartmentAreas, 10}, row{vgCompartmentNumbers, 16}, row{vgNonBoundaries, 9},
                  row{vgSubcompartmentBounds, 10}, row{vgCompartmentBounds, 11}, row{vgForestFundBounds, 13},
                  row{vgRiversAndRoads, 11}, row{vgSigns, 10}}) {
        SCOPED_TRACE(int(r.group));
        const tscalerange &range = v.visranges[r.group];
        EXPECT_TRUE(inscalerange(range, 0));
        EXPECT_TRUE(inscalerange(range, r.lastvisible));
        // Testing the index just after the last visible one pins the upper limit exactly.
        EXPECT_FALSE(inscalerange(range, uint8_t(r.lastvisible + 1)));
    }
    // Compartment numbers at 1:500000 and 1:1000000.
    EXPECT_TRUE(inscalerange(v.visranges[vgCompartmentNumbers], scaleindex(500000)));
    EXPECT_FALSE(inscalerange(v.visranges[vgCompartmentNumbers], scaleindex(1000000)));
}

TEST_F(EngineVars, ResetBringsBackEveryStartValue)
{
    tenginevars &v = enginevars();
    // Each field is moved away from its start value first, since a reset that skipped one would
    // otherwise go unnoticed.
    v.masscr = true;
    v.mapscale = 2500;
    v.curscaleindex = 12;
    v.workfolder = "/opt/x/";
    v.linestylenames[1] = "x";
    v.visranges[0] = tscalerange{3, 4};
    v.reset();
    EXPECT_FALSE(v.masscr);
    EXPECT_FLOAT_EQ(v.mapscale, 10000);
    EXPECT_EQ(v.curscaleindex, 0);
    EXPECT_TRUE(v.workfolder.empty());
    EXPECT_EQ(v.linestylenames[1], "Плътна"_w);
    EXPECT_EQ(v.visranges[0], (tscalerange{0, 9}));
}

TEST_F(EngineVars, SettingsKeepScaleAndScaleDependentDisplay)
{
    tfakesettings ini;
    enginevars().masscr = true;
    enginevars().mapscale = 25000;
    saveenginesettings(ini);
    // The key is looked up in its windows-1251 bytes, the form the engine writes, not in the UTF-8
    // of the source.
    EXPECT_EQ(ini.values.count({"SYSTEM", std::string("Мащаб"_w)}), 1u);
    EXPECT_EQ(ini.values.count({"SYSTEM", "masscr"}), 1u);

    // Without this reset the checks would pass on the values still in memory, even if nothing were
    // loaded.
    enginevars().reset();
    loadenginesettings(ini);
    EXPECT_TRUE(enginevars().masscr);
    EXPECT_FLOAT_EQ(enginevars().mapscale, 25000);

    // A missing key keeps the value; a scale that is no positive number is refused.
    enginevars().reset();
    loadenginesettings(tfakesettings{});
    EXPECT_FLOAT_EQ(enginevars().mapscale, 10000);
    for (const char *bad : {"0", "-5000", "nan", "inf"}) {
        SCOPED_TRACE(bad);
        ini.values[{"SYSTEM", std::string("Мащаб"_w)}] = bad;
        // 5000 differs from the start value of 10000, so the check tells keeping the current scale
        // apart from falling back to the default.
        enginevars().mapscale = 5000;
        loadenginesettings(ini);
        EXPECT_FLOAT_EQ(enginevars().mapscale, 5000);
    }
}

TEST(GObject, InitialValues)
{
    tprobe g;
    EXPECT_EQ(g.selected, 0);
    EXPECT_EQ(g.range, defaultrange);
    EXPECT_EQ(g.attribute(), 32);
    EXPECT_TRUE(g.candelete());
    EXPECT_TRUE(g.canrotate());
    EXPECT_TRUE(g.canmove());
    EXPECT_TRUE(g.GetName().empty());
    // The base class leaves the arguments of GetPos and GetAngle untouched, so a caller must give
    // them values before asking an element that has no position or angle.
    float x = 7, y = 8, a = 9;
    g.GetPos(x, y);
    g.GetAngle(a);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(a, 9);
    g.Select();
    EXPECT_EQ(g.selected, 1);
}

TEST(GObject, StoredFormIsEighteenLittleEndianBytes)
{
    tprobe g;
    g.bounds = floatrect(1.5f, -2, 100000, 3.25f);
    g.range = tscalerange{3, 17};
    g.selected = 1;
    const std::string expected("\x00\x00\xC0\x3F"
                               "\x00\x00\x00\xC0"
                               "\x00\x50\xC3\x47"
                               "\x00\x00\x50\x40"
                               "\x03\x11",
                               18);
    EXPECT_EQ(stored(g), expected);

    // The extra text stands for the data of a derived element or the next one. The base must stop
    // exactly at 18 bytes, or whatever is read after it would start in the wrong place.
    std::istringstream in(expected + "tail");
    tprobe back(in);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.tellg(), 18) << "reads the common part and nothing more";
    EXPECT_TRUE(back.bounds.equals(g.bounds));
    EXPECT_EQ(back.range, g.range);
    EXPECT_EQ(back.selected, 0) << "selection is not stored";
    EXPECT_EQ(back.attribute(), 0) << "the reading initialiser sets nothing else";
    EXPECT_EQ(stored(back), expected);
}

TEST(GObject, ShortStreamFailsAndLeavesTheFields)
{
    // Five bytes hold one complete side and the start of the next. Even the complete side must not
    // reach the object, so bounds stays the empty marker. The range is {0, 0} and not the default
    // range, because the reading constructor does not apply the usual start values.
    std::istringstream in(std::string("\x00\x00\xC0\x3F\x01", 5));
    tprobe g(in);
    EXPECT_TRUE(in.fail());
    EXPECT_TRUE(g.bounds.equals(tfloatrect{}));
    EXPECT_EQ(g.range, (tscalerange{0, 0}));
}

TEST(GObject, EqualComparesSelectionAndRangeOnly)
{
    tprobe a, b;
    a.bounds = floatrect(0, 0, 1, 1);
    b.bounds = floatrect(5, 5, 9, 9);
    EXPECT_TRUE(a.Equal(b));
    b.range.high = 19;
    EXPECT_FALSE(a.Equal(b));
    // The range is restored before each new change, so every inequality comes from a single
    // difference: the high end, the low end, then the selection.
    b.range = a.range;
    b.range.low = 1;
    EXPECT_FALSE(a.Equal(b));
    b.range = a.range;
    b.Select();
    EXPECT_FALSE(a.Equal(b));

    tprobe c;
    // Assign copies more than Equal compares: the bounds are carried over as well, and so is the
    // selection.
    c.Assign(b);
    EXPECT_TRUE(c.bounds.equals(b.bounds));
    EXPECT_EQ(c.range, b.range);
    EXPECT_EQ(c.selected, 1);
    EXPECT_TRUE(c.Equal(b));
}

TEST(GObject, DrawSelectedDrawsInRed)
{
    trealcanvas canvas(nullptr, tdevicerect{0, 0, 10, 10}, floatrect(0, 0, 10, 10));
    tprobe g;
    const bool abort = false;
    g.DrawSelected(abort, canvas);
    ASSERT_EQ(g.colours.size(), 1u);
    // 255 is pure red, since the red part sits in the lowest byte of a tcolor. DrawSelected
    // reaches the element through the overridable DrawColour, so a derived class needs no selected
    // drawing of its own.
    EXPECT_EQ(g.colours[0], 255);
}
