/*
 * Checks how fraction labels are drawn, coloured, measured and moved, comparing strokes, pens and
 * boxes with fixed figures. SetUp fills one fraction type and the two text types it refers to;
 * label() builds a label of that type at (500, 500), and the tests draw it on the recording canvas
 * and read the device back. Records pile up on the device, so a test clears it before each drawing
 * it compares, and the print switch stays as last set until the test changes it.
 */
#include "mapdoc/elements/drobs.h"

#include "foundation/cp1251.h"
#include "tests/mapdoc/labelfixture.h"
#include "mapdoc/elements/texts.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace labeltest;

namespace
{

constexpr uint8_t drobtype = 2, numtype = 5, dentype = 6;
// Five different values, so an expected colour tells which table entry or argument a pen came
// from.
constexpr tcolor drobcolour = 0x0000AA, drobplot = 0x00BB00, numplot = 0x000011, denplot = 0x000022,
                 given = 0x000055;

// Numerator type 5: 8 wide and 8 high; denominator type 6: 8 wide, 16 high.
// "A" is one unit high and its painted width 8 x (1.0 - 0.4) = 4.8, so centred
// it starts (1.6 + 4.8) / 2 = 3.2 west of the point.
class Drobs : public tlabelfixture
{
  protected:
    void SetUp() override
    {
        tlabelfixture::SetUp();
        tdrobtype &d = drobtypes()[drobtype];
        // The fraction type names its text types by number, so these two must match the entries
        // filled in the loop below.
        d.numtype = numtype;
        d.dentype = dentype;
        d.color = drobcolour;
        d.plotcolor = drobplot;
        d.sthickness = 2;
        for (uint8_t t : {numtype, dentype}) {
            ttexttype &tt = texttypes()[t];
            // A slant of a right angle keeps the strokes upright, which is why each expected
            // character stroke has the same x at both ends.
            tt.style.slant = float(std::numbers::pi / 2);
            tt.style.swidth = 8;
            tt.style.sheight = t == numtype ? 8 : 16;
            tt.style.font = 1;
            // No expectation holds this colour: the labels take their pens from the fraction type,
            // the caller or the plotter colours, and a pen showing 0x000099 would mean the text
            // style leaked through.
            tt.style.color = 0x000099;
            tt.sthickness = t == numtype ? 1 : 3;
            tt.plotcolor = t == numtype ? numplot : denplot;
        }
    }

    static std::unique_ptr<tdrob> label(std::string_view num, std::string_view den, uint8_t type = drobtype)
    {
        auto d = std::make_unique<tdrob>(type);
        d->setnumerator(num);
        d->setdenominator(den);
        d->MoveTo(500, 500);
        return d;
    }

    tcanvasfixture c;
    bool noabort = false;
};

TEST_F(Drobs, NumbersSitAboveAndBelowABarAsLongAsTheLongerOne)
{
    struct drobcase {
        std::string num, den;
        std::vector<std::string> expected;
    };
    // The numerator starts a quarter of its height above the point, 500 + 8 / 4 = 502, and the
    // denominator ends a quarter of its height below it, 500 - 16 / 4 = 496. Characters step 8
    // east, so three of them start at 500 - 3.2 - 8 = 488.8, drawn at 489.
    const std::vector<drobcase> cases = {
        // Bar: the longer of 1 x 8 - 2 and 2 x 8 - 2.
        {"A",
         "AA",
         {seg(497, 502, 497, 510), seg(493, 500, 507, 500), seg(493, 480, 493, 496),
          seg(501, 480, 501, 496)}},
        {"AAA",
         "A",
         {seg(489, 502, 489, 510), seg(497, 502, 497, 510), seg(505, 502, 505, 510), seg(489, 500, 511, 500),
          seg(497, 480, 497, 496)}},
        // No denominator: no bar, the numerator stays above the point.
        {"A", "", {seg(497, 502, 497, 510)}},
    };
    for (const drobcase &dc : cases) {
        c.device.clear();
        auto d = label(dc.num, dc.den);
        d->Draw(noabort, c.canvas);
        EXPECT_EQ(c.device.segments(), dc.expected) << dc.num << "/" << dc.den;
    }
}

TEST_F(Drobs, OnPaperEachPartTakesItsOwnTypesPlotterColour)
{
    struct colourcase {
        bool printoutput;
        std::vector<tcolor> expected;
    };
    // On screen the caller's colour goes to all three parts; on paper it gives way to the plotter
    // colours, listed in drawing order: numerator, bar, denominator.
    for (const colourcase &cc :
         {colourcase{false, {given, given, given}}, colourcase{true, {numplot, drobplot, denplot}}}) {
        c.device.clear();
        c.canvas.setprintoutput(cc.printoutput);
        label("A", "A")->DrawColour(noabort, c.canvas, given);
        EXPECT_EQ(pencolors(c.device), cc.expected) << cc.printoutput;
        // The texts keep their types' pens, the bar the fraction type's.
        EXPECT_EQ(penwidths(c.device), (std::vector<int32_t>{1, 2, 3}));
    }

    // The loop ends with print output on, which would replace the screen colours expected next.
    c.canvas.setprintoutput(false);
    c.device.clear();
    label("A", "A")->Draw(noabort, c.canvas);
    EXPECT_EQ(pencolors(c.device), (std::vector<tcolor>{drobcolour, drobcolour, drobcolour}));
    c.device.clear();
    label("A", "A")->DrawSelected(noabort, c.canvas);
    EXPECT_EQ(pencolors(c.device), (std::vector<tcolor>{0x0000FF, 0x0000FF, 0x0000FF}));

    c.device.clear();
    const bool abort = true;
    label("A", "A")->Draw(abort, c.canvas);
    label("A", "A")->DrawColour(abort, c.canvas, given);
    EXPECT_TRUE(c.device.records().empty());
}

TEST_F(Drobs, TheNumeratorAloneIsCentredOnThePoint)
{
    struct numeratorcase {
        uint8_t texttype;
        bool printoutput;
        std::string expected;
        tcolor colour;
    };
    const std::vector<numeratorcase> cases = {
        // Lowered by a quarter of the denominator type's height over two (2),
        // then centred on its own height (8).
        {0, false, seg(497, 494, 497, 502), given},
        {0, true, seg(497, 494, 497, 502), numplot},
        // Type 6 is 16 high.
        {dentype, false, seg(497, 490, 497, 506), given},
        {dentype, true, seg(497, 490, 497, 506), denplot},
    };
    for (const numeratorcase &nc : cases) {
        c.device.clear();
        c.canvas.setprintoutput(nc.printoutput);
        // The label has a denominator that must not appear. Text type 0 stands for the fraction
        // type's own numerator type; another number replaces both the height and the plotter
        // colour.
        label("A", "AA")->drawnumerator(noabort, c.canvas, nc.texttype, given);
        EXPECT_EQ(c.device.segments(), std::vector<std::string>{nc.expected}) << int(nc.texttype);
        EXPECT_EQ(pencolors(c.device), std::vector<tcolor>{nc.colour}) << int(nc.texttype);
    }
}

TEST_F(Drobs, SizeCountsCharactersAtAFixedAdvance)
{
    float w = 0, nh = 0, dh = 0;
    label("A", "AA")->size(w, nh, dh);
    // The longer text counts: two characters of 8 less a third of one, about 13.33. Each height
    // includes the quarter left free beside the bar, 8 + 2 and 16 + 4.
    EXPECT_FLOAT_EQ(w, 16 - 8.0f / 3);
    EXPECT_FLOAT_EQ(nh, 10);
    EXPECT_FLOAT_EQ(dh, 20);
    // 'B' is half as wide as 'A' in the font, not in the size.
    float wb = 0;
    label("A", "AB")->size(wb, nh, dh);
    EXPECT_FLOAT_EQ(wb, w);
}

TEST_F(Drobs, BoundsFollowTheSizeAndTheMove)
{
    auto owned = label("A", "AA");
    tdrob &d = *owned;
    const float half = (16 - 8.0f / 3) / 2;
    EXPECT_NEAR(d.bounds.Left, 500 - half, 1e-3);
    EXPECT_NEAR(d.bounds.Right, 500 + half, 1e-3);
    // Top holds the smaller y, so it is the denominator's far edge, 500 - 20, and Bottom the
    // numerator's, 500 + 10.
    EXPECT_NEAR(d.bounds.Top, 480, 1e-3);
    EXPECT_NEAR(d.bounds.Bottom, 510, 1e-3);

    d.MoveTo(100, 200);
    float x = 0, y = 0;
    d.GetPos(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
    EXPECT_NEAR(d.bounds.Left, 100 - half, 1e-3);
    EXPECT_NEAR(d.bounds.Top, 180, 1e-3);

    // Fractions are never turned.
    d.SetAngle(1);
    float a = 7;
    d.GetAngle(a);
    // GetAngle leaves its argument alone, so the 7 survives.
    EXPECT_EQ(a, 7);
    EXPECT_FALSE(d.canrotate());
    EXPECT_TRUE(d.canmove());
    EXPECT_TRUE(d.candelete());
}

TEST_F(Drobs, ANewLabelIsOfFractionTypeOne)
{
    tdrob *d = nullptr;
    newdrob(d);
    EXPECT_EQ(d->drobtype(), 1);
    EXPECT_TRUE(d->numerator().empty());
    EXPECT_TRUE(d->denominator().empty());
    EXPECT_EQ(d->next(), nullptr);
    EXPECT_EQ(d->GetName(), std::string("дроб"_w));
    disposedrob(d);
    EXPECT_EQ(d, nullptr);
    // Disposing of a null pointer must do no harm.
    disposedrob(d);
}

TEST_F(Drobs, TypesOutsideTheTablesDrawNothing)
{
    label("A", "A", 11)->Draw(noabort, c.canvas);
    // One unusable text type is enough to drop the whole label, although the denominator's type is
    // valid.
    drobtypes()[3].numtype = 251;
    drobtypes()[3].dentype = dentype;
    label("A", "A", 3)->DrawColour(noabort, c.canvas, given);
    label("A", "A", 3)->drawnumerator(noabort, c.canvas, 0, given);
    EXPECT_TRUE(c.device.records().empty());
    // Starting from 1 shows that size() itself writes the zeros.
    float w = 1, nh = 1, dh = 1;
    label("A", "A", 11)->size(w, nh, dh);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(nh, 0);
}

} // namespace
