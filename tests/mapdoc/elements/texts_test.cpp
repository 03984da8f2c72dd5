/*
 * Draws short strings of one text type on a recording canvas and checks where each stroke lands,
 * in which colour and with which pen. SetUp makes a size unit 10 map units; 'A' is then an upright
 * stroke one unit high and 'B' a flat one half a unit long, so each expected segment can be worked
 * out by hand. Texts of a numbered type read their style from the shared table texttypes(), which
 * is why some tests change it there between two drawings. Type 0 is the exception tested towards
 * the end: such a text carries a style of its own.
 */
#include "mapdoc/elements/texts.h"

#include "foundation/objects.h"
#include "tests/mapdoc/labelfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace labeltest;

namespace
{

constexpr uint8_t texttype = 5;
// Five different values, so that a drawing shows which field it took. No test expects typecolour
// or styleplot: the screen takes the style's colour and the plotter the type's.
constexpr tcolor stylecolour = 0x000011, typecolour = 0x000022, typeplot = 0x000033, styleplot = 0x000044,
                 given = 0x000055;

class Texts : public tlabelfixture
{
  protected:
    void SetUp() override
    {
        tlabelfixture::SetUp();
        ttexttype &t = texttypes()[texttype];
        // The slant is the angle between the baseline and the glyph's up direction, so pi/2 stands
        // upright.
        t.style.slant = float(std::numbers::pi / 2);
        t.style.width = t.style.height = 1;
        // Drawing goes by swidth and sheight; the 1 in width and height would give strokes a tenth
        // as long.
        t.style.swidth = t.style.sheight = 10;
        t.style.font = 1;
        t.style.color = stylecolour;
        t.style.plotcolor = styleplot;
        t.color = typecolour;
        t.plotcolor = typeplot;
        t.sthickness = 3;
        t.levelmask = 0x0120;
    }

    static std::unique_ptr<ttext> text(std::string_view s, uint8_t placement, float x, float y,
                                       float degrees = 0, float spacing = 0)
    {
        auto t = std::make_unique<ttext>(texttype);
        t->settext(s);
        t->setplacement(placement);
        t->MoveTo(x, y);
        // The tests give degrees, while SetAngle wants radians.
        t->SetAngle(float(degrees / 180 * std::numbers::pi));
        t->setspacing(spacing);
        return t;
    }

    tcanvasfixture c;
    bool noabort = false;
};

// "A" is one size unit (10) high and its painted width is 1.0 - 0.4 units, so
// the width offsets are 0, -4 and -8 (0.2 x 10 + 10 x 0.6 = 8) and the height
// offsets 0, -10 and -5; turned by 90 degrees the glyph's up points west.
TEST_F(Texts, EveryPlacementPutsTheStringAroundItsAnchor)
{
    struct placementcase {
        uint8_t placement;
        float degrees;
        std::string expected;
    };
    // The placement modulo 3 picks the width offset and the placement divided by 3 the height
    // offset: 5 is 8 to the left and 10 down, giving (492, 490). Both offsets turn with the text,
    // so at 90 degrees the 8 goes south and the 10 goes east, giving (510, 492).
    const std::vector<placementcase> cases = {
        {0, 0, seg(500, 500, 500, 510)},  {1, 0, seg(496, 500, 496, 510)},  {2, 0, seg(492, 500, 492, 510)},
        {3, 0, seg(500, 490, 500, 500)},  {4, 0, seg(496, 490, 496, 500)},  {5, 0, seg(492, 490, 492, 500)},
        {6, 0, seg(500, 495, 500, 505)},  {7, 0, seg(496, 495, 496, 505)},  {8, 0, seg(492, 495, 492, 505)},
        {0, 90, seg(500, 500, 490, 500)}, {1, 90, seg(500, 496, 490, 496)}, {2, 90, seg(500, 492, 490, 492)},
        {3, 90, seg(510, 500, 500, 500)}, {5, 90, seg(510, 492, 500, 492)}, {7, 90, seg(505, 496, 495, 496)},
        {8, 90, seg(505, 492, 495, 492)},
    };
    for (const placementcase &pc : cases) {
        c.device.clear();
        text("A", pc.placement, 500, 500, pc.degrees)->Draw(noabort, c.canvas);
        EXPECT_EQ(c.device.segments(), std::vector<std::string>{pc.expected})
            << "placement " << int(pc.placement) << " at " << pc.degrees << " degrees";
    }
}

TEST_F(Texts, CharactersAdvanceByTheirOwnWidthsSpreadByTheSpacing)
{
    struct advancecase {
        std::string text;
        uint8_t placement;
        float degrees, spacing;
        std::vector<std::string> expected;
    };
    // A spacing of 0.5 widens the unit of 10 to 15 for the advance only: after 'A' the next glyph
    // starts at 515 instead of 510, but 'B' is still 5 long. At 90 degrees the advance runs north.
    const std::vector<advancecase> cases = {
        // 'B' is half as wide as 'A' and draws half a unit east.
        {"AB", 0, 0, 0, {seg(500, 500, 500, 510), seg(510, 500, 515, 500)}},
        {"AB", 0, 0, 0.5f, {seg(500, 500, 500, 510), seg(515, 500, 520, 500)}},
        {"AB", 0, 90, 0.5f, {seg(500, 500, 490, 500), seg(500, 515, 500, 520)}},
        // Right-aligned: 0.2 x 10 + 15 x (2.0 - 0.4) = 26 before the anchor.
        {"AA", 2, 0, 0.5f, {seg(474, 500, 474, 510), seg(489, 500, 489, 510)}},
        {"BA", 0, 0, 0, {seg(500, 500, 505, 500), seg(505, 500, 505, 510)}},
    };
    for (const advancecase &ac : cases) {
        c.device.clear();
        text(ac.text, ac.placement, 500, 500, ac.degrees, ac.spacing)->Draw(noabort, c.canvas);
        EXPECT_EQ(c.device.segments(), ac.expected) << ac.text << " spacing " << ac.spacing;
    }
}

TEST_F(Texts, SlantLeansTheGlyphsBeforeTheyTurn)
{
    ttextstyle &s = texttypes()[texttype].style;
    // At 45 degrees the top moves 10 east and stays 10 high, so the stroke gets longer rather than
    // tipping over. Turning that (10, 10) by 90 degrees gives (-10, 10), the second result;
    // turning first and leaning afterwards would give another.
    s.slant = float(std::numbers::pi / 4);
    text("A", 0, 500, 500)->Draw(noabort, c.canvas);
    EXPECT_EQ(c.device.segments(), std::vector<std::string>{seg(500, 500, 510, 510)});
    c.device.clear();
    text("A", 0, 500, 500, 90)->Draw(noabort, c.canvas);
    EXPECT_EQ(c.device.segments(), std::vector<std::string>{seg(500, 500, 490, 510)});

    // The second angle of the style turns the glyphs as the text's angle does.
    s.slant = float(std::numbers::pi / 2);
    s.angle2 = float(std::numbers::pi / 2);
    c.device.clear();
    text("A", 0, 500, 500)->Draw(noabort, c.canvas);
    EXPECT_EQ(c.device.segments(), std::vector<std::string>{seg(500, 500, 490, 500)});
}

TEST_F(Texts, BoundsAreTheBoxOfTheFourCornersAtTheFullWidth)
{
    struct boundscase {
        std::string text;
        uint8_t placement;
        float degrees;
        tfloatrect expected;
    };
    // Unlike drawing, the box does not take 0.4 off the width. "AB" right-aligned starts 0.2 x 10
    // + 10 x 1.5 = 17 before the anchor, at 483, and is 15 wide, so it ends at 498. Centred "A"
    // starts 12 / 2 = 6 before, at 494.
    const std::vector<boundscase> cases = {
        {"A", 0, 0, floatrect(500, 500, 510, 510)},  {"A", 7, 0, floatrect(494, 495, 504, 505)},
        {"A", 0, 90, floatrect(490, 500, 500, 510)}, {"AB", 2, 0, floatrect(483, 500, 498, 510)},
        {"A", 3, 0, floatrect(500, 490, 510, 500)},
    };
    for (const boundscase &bc : cases) {
        auto t = text(bc.text, bc.placement, 500, 500, bc.degrees);
        t->CalcBounds();
        // The corners of a turned text come from the sine and cosine of a rounded angle, so they
        // are compared with a tolerance.
        EXPECT_NEAR(t->bounds.Left, bc.expected.Left, 1e-3) << bc.text << int(bc.placement);
        EXPECT_NEAR(t->bounds.Top, bc.expected.Top, 1e-3) << bc.text << int(bc.placement);
        EXPECT_NEAR(t->bounds.Right, bc.expected.Right, 1e-3) << bc.text << int(bc.placement);
        EXPECT_NEAR(t->bounds.Bottom, bc.expected.Bottom, 1e-3) << bc.text << int(bc.placement);
    }
}

TEST_F(Texts, AnEmptyStringDrawsNothingHitsNothingAndKeepsItsBounds)
{
    auto t = text("", 0, 500, 500);
    t->bounds = floatrect(1, 2, 3, 4);
    t->CalcBounds();
    EXPECT_TRUE(t->bounds.equals(floatrect(1, 2, 3, 4)));
    // The rectangle covers the anchor as well as the kept bounds, so only the empty string can
    // make this false.
    EXPECT_FALSE(t->hitsrect(floatrect(0, 0, 1000, 1000)));
    t->Draw(noabort, c.canvas);
    EXPECT_TRUE(c.device.records().empty());
}

TEST_F(Texts, HitsRectMeetsTheBoxEdgesIncluded)
{
    auto t = text("A", 0, 500, 500);
    // The box runs from 500 to 510 both ways. A rectangle that starts at 510 still touches it, one
    // that starts at 511 does not.
    EXPECT_TRUE(t->hitsrect(floatrect(505, 505, 600, 600)));
    EXPECT_TRUE(t->hitsrect(floatrect(510, 0, 600, 1000)));
    EXPECT_FALSE(t->hitsrect(floatrect(511, 0, 600, 1000)));
    EXPECT_FALSE(t->hitsrect(floatrect(0, 511, 1000, 600)));
}

TEST_F(Texts, MovingAndTurningChangeWhereTheTextIsDrawn)
{
    auto t = text("A", 0, 500, 500);
    t->MoveTo(100, 200);
    t->SetAngle(float(std::numbers::pi / 2));
    float x = 0, y = 0, a = 0;
    t->GetPos(x, y);
    t->GetAngle(a);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
    EXPECT_FLOAT_EQ(a, float(std::numbers::pi / 2));
    t->CalcBounds();
    // Turned by 90 degrees the box reaches 10 west and 10 north of (100, 200); Bottom is the
    // larger y.
    EXPECT_NEAR(t->bounds.Left, 90, 1e-3);
    EXPECT_NEAR(t->bounds.Bottom, 210, 1e-3);
    t->Draw(noabort, c.canvas);
    EXPECT_EQ(c.device.segments(), std::vector<std::string>{seg(100, 200, 90, 200)});
}

TEST_F(Texts, OutsideTheWindowOnlyATurnedStyleIsDrawn)
{
    // The clip window reaches further than the world window, so whatever the
    // text sends reaches the device.
    c.canvas.setclipwindow(floatrect(-2000, -2000, 3000, 3000));
    text("A", 0, 1100, 500)->Draw(noabort, c.canvas);
    EXPECT_TRUE(c.device.segments().empty());

    // The anchor at 1100 is outside the window of 0 to 1000, so a text is skipped unless angle2 is
    // above 0.05: 0.06 gets through, 0.05 itself does not.
    texttypes()[texttype].style.angle2 = 0.06f;
    text("A", 0, 1100, 500)->Draw(noabort, c.canvas);
    EXPECT_EQ(c.device.segments().size(), 1u);

    c.device.clear();
    texttypes()[texttype].style.angle2 = 0.05f;
    text("A", 0, 1100, 500)->Draw(noabort, c.canvas);
    EXPECT_TRUE(c.device.segments().empty());
}

TEST_F(Texts, ColoursFollowTheVariantAndSelection)
{
    shellsettings().selectedcolor = 0x00AA00;
    shellsettings().redcolor = 0x0000BB;
    struct colourcase {
        const char *what;
        std::function<void(ttext &)> draw;
        tcolor expected;
    };
    const std::vector<colourcase> cases = {
        {"Draw", [&](ttext &t) { t.Draw(noabort, c.canvas); }, stylecolour},
        {"Draw selected",
         [&](ttext &t) {
             t.Select();
             t.Draw(noabort, c.canvas);
         },
         0x00AA00},
        {"DrawSelected", [&](ttext &t) { t.DrawSelected(noabort, c.canvas); }, 0x0000BB},
        {"DrawColour", [&](ttext &t) { t.DrawColour(noabort, c.canvas, given); }, given},
        {"drawplot", [&](ttext &t) { t.drawplot(c.canvas); }, typeplot},
    };
    for (const colourcase &cc : cases) {
        c.device.clear();
        // Each case gets a new text, so that Select in one does not reach the next.
        auto t = text("A", 0, 500, 500);
        cc.draw(*t);
        EXPECT_EQ(pencolors(c.device), std::vector<tcolor>{cc.expected}) << cc.what;
    }
}

TEST_F(Texts, AnAbortedPaintDrawsNothing)
{
    const bool abort = true;
    auto t = text("A", 0, 500, 500);
    t->Draw(abort, c.canvas);
    t->DrawColour(abort, c.canvas, given);
    // drawplot has no flag parameter; it looks at the global paintabort().
    paintabort() = true;
    t->drawplot(c.canvas);
    EXPECT_TRUE(c.device.segments().empty());
}

TEST_F(Texts, ThinLinesAreOneDeviceUnitOnScreenOnly)
{
    struct pencase {
        bool thinlines, printoutput;
        int32_t expected;
    };
    // The type's thickness is 3. Thin lines bring it down to 1, but print output overrules them
    // and keeps the 3.
    for (const pencase pc : {pencase{false, false, 3}, pencase{true, false, 1}, pencase{true, true, 3}}) {
        c.device.clear();
        shellsettings().thinlines = pc.thinlines;
        c.canvas.setprintoutput(pc.printoutput);
        text("A", 0, 500, 500)->Draw(noabort, c.canvas);
        EXPECT_EQ(penwidths(c.device), std::vector<int32_t>{pc.expected})
            << pc.thinlines << " " << pc.printoutput;
    }
}

TEST_F(Texts, DrawTextAtUsesTheTypesPlotterColourOnPaper)
{
    drawtextat(noabort, c.canvas, texttype, 3, 500, 500, 0, 0, "A", given);
    // Placement 3 hangs the string below its anchor: 10 high, from 490 up to 500.
    EXPECT_EQ(c.device.segments(), std::vector<std::string>{seg(500, 490, 500, 500)});
    EXPECT_EQ(pencolors(c.device), std::vector<tcolor>{given});

    c.device.clear();
    // On paper the colour passed in gives way to the type's plotter colour.
    c.canvas.setprintoutput(true);
    drawtextat(noabort, c.canvas, texttype, 3, 500, 500, 0, 0, "A", given);
    EXPECT_EQ(pencolors(c.device), std::vector<tcolor>{typeplot});

    c.device.clear();
    // Here an unknown type is skipped without an error, whereas building a ttext of it throws.
    drawtextat(noabort, c.canvas, 251, 3, 500, 500, 0, 0, "A", given);
    EXPECT_TRUE(c.device.records().empty());
}

TEST_F(Texts, DrawTextAtOfTypeZeroUsesTheTablesStyle)
{
    ttextstyle &s = texttypes()[0].style;
    // Type 0 gets a copy of the test style with twice the height, so a stroke of 20 shows that
    // entry 0 of the table was read.
    s = texttypes()[texttype].style;
    s.sheight = 20;
    drawtextat(noabort, c.canvas, 0, 0, 500, 500, 0, 0, "A", given);
    EXPECT_EQ(c.device.segments(), std::vector<std::string>{seg(500, 500, 500, 520)});
}

TEST_F(Texts, ANewTextTakesItsTypesStyleLevelMaskAndTheCurrentLevel)
{
    shellsettings().curlevel = 9;
    ttext *t = nullptr;
    newtext(t, texttype);
    EXPECT_EQ(t->placement(), 7);
    EXPECT_EQ(t->angle(), 0);
    EXPECT_EQ(t->spacing(), 0);
    EXPECT_EQ(t->extra(), 0);
    EXPECT_EQ(t->levelmask(), 0x0120);
    EXPECT_EQ(t->level(), 9);
    // The addresses are compared because the text must refer to the table's entry; with a copy,
    // later changes to the type would not reach it.
    EXPECT_EQ(&t->style(), &texttypes()[texttype].style);
    EXPECT_EQ(t->ownstyle(), nullptr);
    disposetext(t);
    // disposetext clears the caller's pointer, so the second call is given null and must accept
    // it.
    EXPECT_EQ(t, nullptr);
    disposetext(t);

    EXPECT_THROW(ttext(251), tgeneralerror);
}

TEST_F(Texts, ATypeZeroTextCarriesItsOwnStyleScaledByTheMapScale)
{
    ttext t(0);
    ASSERT_NE(t.ownstyle(), nullptr);
    // A type 0 text must not share entry 0 of the table, or rescaling one text would change the
    // others.
    EXPECT_NE(&t.style(), &texttypes()[0].style);
    EXPECT_FLOAT_EQ(t.style().slant, float(std::numbers::pi / 2));
    EXPECT_FLOAT_EQ(t.style().sheight, 10.0f);
    EXPECT_FLOAT_EQ(t.style().swidth, 10.0f);
    EXPECT_EQ(t.style().pen, 1);
    EXPECT_EQ(t.style().font, 1);

    // Set before the text is made, because the sizes are scaled on creation: at 2000 they double,
    // so height 2.5 gives sheight 5 and width 2 gives swidth 4, while height itself stays 2.5.
    enginevars().mapscale = 2000;
    ttext *u = nullptr;
    // The angles go in as degrees: 90 for the text, 60 for the slant and 30 for angle2, stored as
    // pi/2, pi/3 and pi/6.
    newtextat(u, "A", 0, 4, 10, 20, 90, 0.25f, 60, 30, 2.5f, 2, 0x123456);
    // newtextat leaves the text to the caller; it is taken over here so that it is freed when the
    // test ends.
    std::unique_ptr<ttext> owned(u);
    EXPECT_EQ(u->text(), "A");
    EXPECT_EQ(u->placement(), 4);
    EXPECT_FLOAT_EQ(u->angle(), float(std::numbers::pi / 2));
    EXPECT_FLOAT_EQ(u->spacing(), 0.25f);
    EXPECT_FLOAT_EQ(u->style().slant, float(std::numbers::pi / 3));
    EXPECT_FLOAT_EQ(u->style().angle2, float(std::numbers::pi / 6));
    EXPECT_FLOAT_EQ(u->style().height, 2.5f);
    EXPECT_FLOAT_EQ(u->style().sheight, 5.0f);
    EXPECT_FLOAT_EQ(u->style().swidth, 4.0f);
    EXPECT_EQ(u->style().color, 0x123456);
}

TEST_F(Texts, RefilingATextUnderType0KeepsItsLookInAStyleOfItsOwn)
{
    auto t = text("A", 0, 500, 500);
    // Moving to type 0 copies the style the text had, so it looks the same as before.
    t->settexttype(0);
    ASSERT_NE(t->ownstyle(), nullptr);
    EXPECT_FLOAT_EQ(t->style().sheight, 10);
    // Rescaling the own style must leave the table alone.
    t->ownstyle()->sheight = 40;
    EXPECT_FLOAT_EQ(texttypes()[texttype].style.sheight, 10);

    // Going back to a numbered type drops the own style, the changed height of 40 included.
    t->settexttype(texttype);
    EXPECT_EQ(t->ownstyle(), nullptr);
    EXPECT_EQ(&t->style(), &texttypes()[texttype].style);
    EXPECT_THROW(t->settexttype(251), tgeneralerror);
}

TEST_F(Texts, PlacementsOutsideTheTableBecomeZero)
{
    // Placements run from 0 to 8, so 9 is the first one outside.
    auto t = text("A", 9, 500, 500);
    EXPECT_EQ(t->placement(), 0);
}

TEST_F(Texts, TextWidthSumsTheCharacterWidthsAtTheStylesWidth)
{
    // 10 for 'A' and 5 for 'B', at full width, without the 0.4 that drawing takes off. An unknown
    // type has width 0.
    EXPECT_FLOAT_EQ(textwidth("AB", texttype), 15.0f);
    EXPECT_FLOAT_EQ(textwidth("", texttype), 0.0f);
    EXPECT_FLOAT_EQ(textwidth("AB", 251), 0.0f);
}

} // namespace
