/*
 * Takes the values of the general options dialog from the settings into editable form, changes
 * them, and checks what reaches the settings again. Most tests go through one path: read the
 * values, edit them, check the typed fields, and apply only if none is refused. The settings,
 * tolerances and scale are shared by the whole process, so they are put back around every test and
 * between table cases. The last test also sends the values through a settings file and a second
 * reset.
 */
#include "shell/optgeneral.h"

#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/ini/inifile.h"
#include "project/checks/checkrun.h"
#include "shell/lastfiles.h"
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace
{

// Puts the shared settings back to their defaults. The callback of the recent files is removed
// before the list is cleared, so that clearing it can't call into something an earlier user left
// there. The map scale isn't reset here.
void resetall()
{
    shellsettings().reset();
    shelloptions().reset();
    checktolerances().reset();
    enginevars().reset();
    lastfiles().setonchange(nullptr);
    lastfiles().clear();
}

class OptGeneral : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        resetall();
        // The nomenclature path isn't covered by the common reset, so it is kept here and put back
        // after the test.
        oldnompath_ = nomtables().nompath;
    }
    void TearDown() override
    {
        resetall();
        // Applying the values may rescale the nomenclature, so the scale goes back to the 10000
        // that the tests count on.
        setnomscale(10000);
        nomtables().nompath = oldnompath_;
    }

    // The values as shown, one change, then the check and, when nothing is
    // refused, the apply.
    tgeneralrefusal change(const std::function<void(tgeneralvalues &)> &edit, tafile *map = nullptr)
    {
        tgeneralvalues v = readgeneral(map, mapscale());
        edit(v);
        const tgeneralrefusal refusal = checkgeneral(v);
        // A refusal leaves every setting as it was, as the whole set is applied or none of it. The
        // nomenclature answer is dropped here; a test that needs it calls the apply itself.
        if (refusal.field == tgeneralfield::none) {
            bool nomchanged = false;
            applygeneral(v, map, nomchanged);
        }
        return refusal;
    }

    std::string oldnompath_;
};

TEST_F(OptGeneral, ATypedFieldIsTakenOrRefusedWithTheSystemsMessage)
{
    using F = tgeneralfield;
    // Each case names a text field through a member pointer and reads its setting through a
    // function, so the setting is looked up after the change. For a refused text the expected
    // number is the setting's default, for example 0 for undo and 30 for the largest area. The
    // natura limits differ: 0 or 20000 is no error but gives the default of 100. A percentage is
    // stored as a fraction, so 10 gives 0.1, and 60 falls back to 0.05.
    const struct {
        const char *name;
        std::string tgeneralvalues::*field;
        const char *typed;
        F refused;
        const char *message; // UTF-8
        std::function<double()> setting;
        double expected;
    } cases[] = {
        {"undo", &tgeneralvalues::undo, "250", F::none, "", [] { return shellsettings().undocapacity; }, 250},
        {"undo blanks", &tgeneralvalues::undo, " 40 ", F::none, "",
         [] { return shellsettings().undocapacity; }, 40},
        {"undo letters", &tgeneralvalues::undo, "12a", F::undo, "'12a' не е правилно цяло число.",
         [] { return shellsettings().undocapacity; }, 0},
        {"undo decimals", &tgeneralvalues::undo, "2.5", F::undo, "'2.5' не е правилно цяло число.",
         [] { return shellsettings().undocapacity; }, 0},
        {"undo empty", &tgeneralvalues::undo, "", F::undo, "'' не е правилно цяло число.",
         [] { return shellsettings().undocapacity; }, 0},
        {"undo negative", &tgeneralvalues::undo, "-3", F::undo, "Броят Undo не може да е отрицателен.",
         [] { return shellsettings().undocapacity; }, 0},
        {"closing tolerance comma", &tgeneralvalues::dopusk, "0,25", F::none, "",
         [] { return shellsettings().dopusk; }, 0.25f},
        {"closing tolerance", &tgeneralvalues::dopusk, "abc", F::dopusk, "'abc' не е правилно число.",
         [] { return shellsettings().dopusk; }, 0.1f},
        {"distant parts", &tgeneralvalues::dopuskednakvi, "250.5", F::none, "",
         [] { return checktolerances().dopuskednakvi; }, 250.5},
        {"largest area", &tgeneralvalues::maxarea, "3O", F::maxarea, "'3O' не е правилно число.",
         [] { return checktolerances().maxarea; }, 30},
        {"overlap", &tgeneralvalues::mincrossarea, "0.125", F::none, "",
         [] { return checktolerances().mincrossarea; }, 0.125},
        {"close points", &tgeneralvalues::closepoints, "", F::closepoints, "'' не е правилно число.",
         [] { return checktolerances().closepoints; }, 0.1f},
        {"property overlap past a single", &tgeneralvalues::mincrossareaimot, "1e40", F::mincrossareaimot,
         "'1e40' не е правилно число.", [] { return checktolerances().mincrossareaimot; }, 10},
        {"natura area", &tgeneralvalues::naturaarea, "500", F::none, "",
         [] { return checktolerances().naturaminarea; }, 500},
        {"natura area none", &tgeneralvalues::naturaarea, "0", F::none, "",
         [] { return checktolerances().naturaminarea; }, 100},
        {"natura area past its range", &tgeneralvalues::naturaarea, "20000", F::none, "",
         [] { return checktolerances().naturaminarea; }, 100},
        {"natura area letters", &tgeneralvalues::naturaarea, "сто", F::naturaarea,
         "'сто' не е правилно число.", [] { return checktolerances().naturaminarea; }, 100},
        {"natura percent", &tgeneralvalues::naturapercent, "10", F::none, "",
         [] { return checktolerances().naturaminpercent; }, 0.1},
        {"natura percent at its top", &tgeneralvalues::naturapercent, "50", F::none, "",
         [] { return checktolerances().naturaminpercent; }, 0.5},
        {"natura percent none", &tgeneralvalues::naturapercent, "0", F::none, "",
         [] { return checktolerances().naturaminpercent; }, 0.05},
        {"natura percent past its range", &tgeneralvalues::naturapercent, "60", F::none, "",
         [] { return checktolerances().naturaminpercent; }, 0.05},
        {"natura percent letters", &tgeneralvalues::naturapercent, "5%", F::naturapercent,
         "'5%' не е правилно число.", [] { return checktolerances().naturaminpercent; }, 0.05},
        {"scale", &tgeneralvalues::scale, "x", F::scale, "'x' не е правилно число.",
         [] { return mapscale(); }, 10000},
        {"scale zero", &tgeneralvalues::scale, "0", F::scale, "Мащабът трябва да е по-голям от 0.",
         [] { return mapscale(); }, 10000},
    };
    for (const auto &k : cases) {
        resetall();
        // The dialog's texts are CP1251, so the typed text is converted on the way in and the
        // message on the way out.
        const tgeneralrefusal r = change([&](tgeneralvalues &v) { v.*k.field = cp1251::fromutf8(k.typed); });
        EXPECT_EQ(r.field, k.refused) << k.name;
        EXPECT_EQ(cp1251::toutf8(r.message), k.message) << k.name;
        // Compared with a margin, since some of the settings are singles and others doubles.
        EXPECT_NEAR(k.setting(), k.expected, 1e-6) << k.name;
    }
}

TEST_F(OptGeneral, TheNaturaValuesShowTheirDocumentedDefaults)
{
    const tgeneralvalues v = readgeneral(nullptr, 10000);
    EXPECT_EQ(v.naturaarea, "100");
    EXPECT_EQ(v.naturapercent, "5");
    // The stored fraction is shown as a percentage: 0.05 as 5 and 0.5 as 50.
    checktolerances().naturaminpercent = 0.5;
    EXPECT_EQ(readgeneral(nullptr, 10000).naturapercent, "50");
}

TEST_F(OptGeneral, TheHuntingBoxesDecideTheSettingsTheyShareWithTheCadastre)
{
    // Where the cadastre box and the hunting box disagree, the shared setting follows the hunting
    // one: lines are on and off, so they end off; texts are off and on, so they end on.
    change([](tgeneralvalues &v) {
        v.cadlines = true;
        v.lovlines = false;
        v.cadtext = false;
        v.lovtext = true;
        v.caduz = false;
        v.lovuz = false;
    });
    EXPECT_FALSE(shelloptions().plotlinesc);
    EXPECT_TRUE(shelloptions().plottextsc);
    EXPECT_FALSE(shellsettings().plotuzsc);
}

TEST_F(OptGeneral, OnlyTheBitsTheBoxesShowChange)
{
    tshellsettings &s = shellsettings();
    // Both starting masks have bits set outside the boxes' reach, so an apply that built them from
    // nothing would lose those bits.
    s.drawlevel = 0xA5C3;
    s.cadlevelmask = 0x5A5A; // bits 1, 3, 4, 6 ... set; 2 and 7 clear
    change([](tgeneralvalues &v) {
        // Seven boxes stand for the low seven bits. With only box 2 ticked, 0xA5C3 becomes 0xA584:
        // the low bits turn into 0x04, and bit 7 and everything above it stay.
        v.levels.fill(false);
        v.levels[2] = true;
        v.masivi = false;  // bit 3
        v.imoti = true;    // bit 2
        v.sgradi = false;  // bit 1
        v.sloyleso = true; // bit 7
    });
    EXPECT_EQ(s.drawlevel, (0xA5C3 & ~0x7F) | 0x04);
    // Bits 1 and 3 are cleared and bits 2 and 7 set, so 0x5A5A becomes 0x5AD4. Bits 4 and 6 stay
    // set because their boxes weren't changed.
    EXPECT_EQ(s.cadlevelmask, (0x5A5A & ~(0x08 | 0x02)) | 0x04 | 0x80);
    // Shown as they are.
    const tgeneralvalues v = readgeneral(nullptr, 10000);
    EXPECT_TRUE(v.imoti);
    EXPECT_FALSE(v.masivi);
    EXPECT_TRUE(v.levels[2]);
    EXPECT_FALSE(v.levels[0]);
}

TEST_F(OptGeneral, SettingsTheDialogDoesNotShowKeepTheirValues)
{
    shellsettings().plleso = 2;
    shelloptions().confirmdel = false;
    // This mask is rebuilt from the dialog's items, unlike the two level masks, so the bits
    // without an item are dropped: 4099 becomes 2.
    shellsettings().ramki = 2 | 1 | 4096; // bit 0 and 12 belong to no item
    // One unrelated box is flipped, so that the apply has a real change to make while the hidden
    // settings are watched.
    change([](tgeneralvalues &v) { v.plotlabel = !v.plotlabel; });
    EXPECT_EQ(shellsettings().plleso, 2);
    EXPECT_FALSE(shelloptions().confirmdel);
    // "рамки" is what the items give.
    EXPECT_EQ(shellsettings().ramki, 2);
}

TEST_F(OptGeneral, TheZoneGoesToTheMapFileAndMarksItChanged)
{
    auto map = std::make_unique<tafile>();
    map->sheetkind = 1;
    // Starts as saved, so that the apply clearing the mark can be seen.
    map->saved = 1;
    EXPECT_EQ(readgeneral(map.get(), 10000).zone, 1);
    change([](tgeneralvalues &v) { v.zone = 1; }, map.get());
    EXPECT_EQ(map->saved, 1) << "the same zone changes nothing";
    // A different zone is stored in the map and clears the saved mark, so the map counts as
    // changed.
    change([](tgeneralvalues &v) { v.zone = 4; }, map.get());
    EXPECT_EQ(map->sheetkind, 4);
    EXPECT_EQ(map->saved, 0);
    // A stored zone the box has no item for shows the first.
    map->sheetkind = 9;
    EXPECT_EQ(readgeneral(map.get(), 10000).zone, 0);
}

TEST_F(OptGeneral, AChangedColourOrSwitchOfOthersRescalesTheNomenclature)
{
    // The edits turn on switches that are off by default or change a colour. Only these report a
    // changed nomenclature; a label box changes a setting that has no part in it.
    const struct {
        const char *name;
        std::function<void(tgeneralvalues &)> edit;
        bool nomchanged;
    } cases[] = {
        {"nothing", [](tgeneralvalues &) {}, false},
        {"a label box", [](tgeneralvalues &v) { v.plotasdrob = false; }, false},
        {"thin lines", [](tgeneralvalues &v) { v.thinlines = true; }, true},
        {"generalisation", [](tgeneralvalues &v) { v.masscr = true; }, true},
        {"screen colour", [](tgeneralvalues &v) { v.colours[gcScreen] = 0x123456; }, true},
    };
    for (const auto &k : cases) {
        // Each case starts from the defaults, as a switch left on by the case before would make
        // the same edit no change at all.
        resetall();
        tgeneralvalues v = readgeneral(nullptr, 10000);
        k.edit(v);
        bool nomchanged = false;
        // Called directly rather than through the fixture's helper, because the answer in the last
        // argument is what is tested.
        applygeneral(v, nullptr, nomchanged);
        EXPECT_EQ(nomchanged, k.nomchanged) << k.name;
    }
}

// Every page's values through the dialog's apply, the settings file and a
// fresh program: what the file keeps comes back as it was shown.
TEST_F(OptGeneral, EveryPageRoundTripsThroughTheSettingsFile)
{
    // Each page has an edit and the values expected after the trip. The expected texts are in the
    // form the dialog shows, not as typed: "0.5" comes back as "0.50", "120" as "120.00", and the
    // data directory gains a closing slash.
    const struct {
        const char *page;
        std::function<void(tgeneralvalues &)> edit;
        std::function<void(const tgeneralvalues &)> expect;
    } cases[] = {
        {"Общи",
         [](tgeneralvalues &v) {
             v.undo = "75";
             v.datadir = "/srv/Data";
             v.dopusk = "0.5";
             v.dopuskednakvi = "120";
             v.maxarea = "45.5";
             v.mincrossarea = "2.125";
             v.closepoints = "0.25";
             v.mincrossareaimot = "15";
             v.secondclick = false;
             v.loadlastfile = true;
             v.colours[gcSelected] = 0x0000FF;
             v.colours[gcScreen] = 0x102030;
             v.colours[gcBound] = 0x00FF00;
         },
         [](const tgeneralvalues &v) {
             EXPECT_EQ(v.undo, "75");
             EXPECT_EQ(v.datadir, "/srv/Data/");
             EXPECT_EQ(v.dopusk, "0.50");
             EXPECT_EQ(v.dopuskednakvi, "120.00");
             EXPECT_EQ(v.maxarea, "45.5");
             EXPECT_EQ(v.mincrossarea, "2.125");
             EXPECT_EQ(v.closepoints, "0.25");
             EXPECT_EQ(v.mincrossareaimot, "15");
             EXPECT_FALSE(v.secondclick);
             EXPECT_TRUE(v.loadlastfile);
             EXPECT_EQ(v.colours[gcSelected], 0x0000FFu);
             EXPECT_EQ(v.colours[gcScreen], 0x102030u);
             EXPECT_EQ(v.colours[gcBound], 0x00FF00u);
         }},
        {"Видимости",
         [](tgeneralvalues &v) {
             v.plotasdrob = v.plototdelnomerb = v.plotnomers = false;
             v.plotokenomer = 2;
             v.plotlinesb = v.Plotpoints = v.plotdrobsb = false;
             v.plotlabel = true;
             v.cadastre = v.lov = v.rasters = false;
             v.cadtext = v.lovtext = false;
             v.thinlines = v.fullcoord = v.masscr = true;
             v.plotnet = v.drawfilebox = v.plotel = v.fillcurcontur = false;
             // On and off alternate, so a shifted or reversed order of the bits would not come
             // back the same.
             v.levels = {true, false, true, false, true, false, true};
         },
         [](const tgeneralvalues &v) {
             EXPECT_FALSE(v.plotasdrob);
             // Not touched by the edit: this box and a few others below must keep their defaults
             // although their neighbours were switched off.
             EXPECT_TRUE(v.plototdelasdrob);
             EXPECT_FALSE(v.plototdelnomerb);
             EXPECT_FALSE(v.plotnomers);
             EXPECT_EQ(v.plotokenomer, 2);
             EXPECT_FALSE(v.plotlinesb);
             EXPECT_TRUE(v.plottextsb);
             EXPECT_FALSE(v.Plotpoints);
             EXPECT_FALSE(v.plotdrobsb);
             EXPECT_TRUE(v.plotlabel);
             EXPECT_FALSE(v.cadastre);
             EXPECT_FALSE(v.lov);
             EXPECT_FALSE(v.rasters);
             EXPECT_FALSE(v.cadtext);
             EXPECT_FALSE(v.lovtext);
             EXPECT_TRUE(v.cadlines);
             EXPECT_TRUE(v.thinlines);
             EXPECT_TRUE(v.fullcoord);
             EXPECT_TRUE(v.masscr);
             EXPECT_FALSE(v.plotnet);
             EXPECT_FALSE(v.drawfilebox);
             EXPECT_FALSE(v.plotel);
             EXPECT_FALSE(v.fillcurcontur);
             EXPECT_EQ(v.levels,
                       (std::array<bool, drawlevelboxes>{true, false, true, false, true, false, true}));
         }},
        {"Картни листове",
         [](tgeneralvalues &v) {
             // Three separate bits that all belong to items, so the whole mask survives the apply.
             v.ramki = 4 | 128 | 1024;
             v.plotiseknet = true;
         },
         [](const tgeneralvalues &v) {
             EXPECT_EQ(v.ramki, 4 | 128 | 1024);
             EXPECT_TRUE(v.plotiseknet);
         }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.page);
        resetall();
        // Two settings that the dialog doesn't show are set after the reset, so the later checks
        // find them only if both the apply and the file carried them.
        shellsettings().plleso = 0;
        shelloptions().confirmdel = false;
        // A refused text would leave the settings unapplied and make the comparisons below
        // meaningless, so the test stops here.
        ASSERT_EQ(change(k.edit).field, tgeneralfield::none);
        tsettingshost host;
        ini::IniFile ini;
        saveini(ini, true, host);
        // Wipes everything between saving and reading, so that whatever is found afterwards came
        // from the file object and not from memory.
        resetall();
        readini(ini, true, host);
        k.expect(readgeneral(nullptr, mapscale()));
        // The boxes the dialog does not show wrote their settings back unchanged.
        EXPECT_EQ(shellsettings().plleso, 0);
        EXPECT_FALSE(shelloptions().confirmdel);
    }
}

} // namespace
