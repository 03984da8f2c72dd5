/*
 * Draws map signs on a recording canvas and compares the strokes, circles, pens and bounds with
 * values worked out by hand. Signs covers the single sign and the bucket; SignTrees adds a tree
 * over signs that the test owns and follows its walk through a message pump that counts visits.
 * The type settings go into the shared table signtypes() in SetUp. The device keeps its records
 * until it is cleared, so a test that draws more than once clears it before it compares again.
 */
#include "mapdoc/elements/signs.h"

#include "foundation/pump.h"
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

constexpr uint16_t signa = 7, signb = 8, signc = 9, nosymbol = 10;
constexpr tcolor typecolour = 0x0000AA, typeplot = 0x00BB00, given = 0x000055;

// A circle the device drew, as "x,y r" in map coordinates.
std::vector<std::string> circles(const trecordcanvas &device)
{
    std::vector<std::string> out;
    // The device keeps an ellipse as its box, with y running down. The middle of the box is the
    // centre, 1000 - y turns it back to map direction, and half the width is the radius: x from
    // 510 to 530 gives centre 520 and radius 10.
    for (const tdevicerecord &r : device.records())
        if (r.call == tdevicecall::ellipse)
            out.push_back(std::to_string((r.a.x + r.b.x) / 2) + "," +
                          std::to_string(1000 - (r.a.y + r.b.y) / 2) + " " +
                          std::to_string((r.b.x - r.a.x) / 2));
    return out;
}

class Signs : public tlabelfixture
{
  protected:
    void SetUp() override
    {
        tlabelfixture::SetUp();
        // All four types get the same size, pen and colours; nosymbol is left out of the symbol
        // assignments below, and that alone sets it apart.
        for (uint16_t n : {signa, signb, signc, nosymbol}) {
            tsigntype &t = signtypes()[n];
            t.font = 1;
            t.scale = 2;
            t.sscale = 20;
            t.sthickness = 2;
            t.color = typecolour;
            t.plotcolor = typeplot;
        }
        signtypes()[signa].symbol = 'a';
        signtypes()[signb].symbol = 'b';
        signtypes()[signc].symbol = 'c';
    }

    // The angle is in radians, and the scale multiplies the size given by the type.
    static std::unique_ptr<tsign> sign(uint16_t number, float x, float y, float angle = 0, float scale = 1)
    {
        auto s = std::make_unique<tsign>(number);
        s->MoveTo(x, y);
        s->SetAngle(angle);
        s->setscale(scale);
        return s;
    }

    tcanvasfixture c;
    bool noabort = false;
};

TEST_F(Signs, TheSymbolIsDrawnAtTheTypesSizeTimesTheSignsScaleAndTurnedPastATwentiethOfARadian)
{
    struct drawcase {
        float angle, scale;
        std::string stroke, circle;
    };
    // With sscale 20 the stroke is 20 long and the circle's radius 10; a sign scale of 1.5 makes
    // them 30 and 15. An angle of up to 0.05 either way counts as none, so -0.05 leaves the stroke
    // flat while 0.06 lifts its end by 1.
    const std::vector<drawcase> cases = {
        {0, 1, seg(500, 500, 520, 500), "520,500 10"},
        {0, 1.5f, seg(500, 500, 530, 500), "530,500 15"},
        {0.04f, 1, seg(500, 500, 520, 500), "520,500 10"},
        {-0.05f, 1, seg(500, 500, 520, 500), "520,500 10"},
        // 20 (cos 0.06, sin 0.06) = (19.96, 1.20)
        {0.06f, 1, seg(500, 500, 520, 501), "520,501 10"},
        {float(std::numbers::pi / 2), 1, seg(500, 500, 500, 520), "500,520 10"},
        {float(std::numbers::pi), 0.5f, seg(500, 500, 490, 500), "490,500 5"},
    };
    for (const drawcase &dc : cases) {
        c.device.clear();
        sign(signa, 500, 500, dc.angle, dc.scale)->Draw(noabort, c.canvas);
        EXPECT_EQ(c.device.segments(), std::vector<std::string>{dc.stroke}) << dc.angle << " " << dc.scale;
        EXPECT_EQ(circles(c.device), std::vector<std::string>{dc.circle}) << dc.angle << " " << dc.scale;
        // The pen keeps the type's thickness of 2 at each of the scales, 0.5 and 1.5 included.
        EXPECT_EQ(penwidths(c.device), std::vector<int32_t>{2});
    }
}

TEST_F(Signs, NothingIsDrawnOutsideTheWindowOrWithoutASymbol)
{
    sign(nosymbol, 500, 500)->Draw(noabort, c.canvas);
    // The sign's own position decides, not its symbol's box: at y -0.5 the circle of radius 10
    // would still reach into the window, yet nothing is sent.
    sign(signa, 1000.5f, 500)->Draw(noabort, c.canvas);
    sign(signa, 500, -0.5f)->Draw(noabort, c.canvas);
    sign(1511, 500, 500)->Draw(noabort, c.canvas);
    sign(65535, 500, 500)->DrawColour(noabort, c.canvas, given);
    EXPECT_TRUE(c.device.records().empty());

    // On the edge it still is drawn.
    sign(signc, 1000, 500)->Draw(noabort, c.canvas);
    // The stroke of signc runs 20 to the west, from 1000 to 980, so it lies inside the window.
    EXPECT_EQ(c.device.segments(), std::vector<std::string>{seg(1000, 500, 980, 500)});
}

TEST_F(Signs, ColoursFollowTheVariantAndSelection)
{
    shellsettings().selectedcolor = 0x00AA00;
    shellsettings().redcolor = 0x0000BB;
    struct colourcase {
        const char *what;
        std::function<void(tsign &)> draw;
        tcolor expected;
    };
    const std::vector<colourcase> cases = {
        {"Draw", [&](tsign &s) { s.Draw(noabort, c.canvas); }, typecolour},
        {"Draw selected",
         [&](tsign &s) {
             s.Select();
             s.Draw(noabort, c.canvas);
         },
         0x00AA00},
        {"DrawSelected", [&](tsign &s) { s.DrawSelected(noabort, c.canvas); }, 0x0000BB},
        {"DrawColour", [&](tsign &s) { s.DrawColour(noabort, c.canvas, given); }, given},
        {"drawplot", [&](tsign &s) { s.drawplot(c.canvas); }, typeplot},
    };
    for (const colourcase &cc : cases) {
        c.device.clear();
        // A fresh sign for each case keeps the selection made in one from colouring the next.
        auto s = sign(signb, 500, 500);
        cc.draw(*s);
        EXPECT_EQ(pencolors(c.device), std::vector<tcolor>{cc.expected}) << cc.what;
    }

    c.device.clear();
    const bool abort = true;
    auto s = sign(signb, 500, 500);
    s->Draw(abort, c.canvas);
    s->DrawColour(abort, c.canvas, given);
    // drawplot has no flag parameter and stops on the global paintabort() instead, so that is what
    // must be raised for it.
    paintabort() = true;
    s->drawplot(c.canvas);
    EXPECT_TRUE(c.device.records().empty());
}

TEST_F(Signs, BoundsAreTheSymbolsBoxAtTheTypesSizeOnly)
{
    // Angle 1 and scale 3 must not show in the box: it ends at 520 + 10 = 530 in x and spans 500 -
    // 10 to 500 + 10 in y, as for an unturned sign of scale 1.
    auto s = sign(signa, 500, 500, 1.0f, 3);
    s->CalcBounds();
    // The stroke to (520, 500) and the circle of radius 10 around its end.
    EXPECT_TRUE(s->bounds.equals(floatrect(500, 490, 530, 510)));

    s->MoveTo(100, 200);
    float x = 0, y = 0, a = 0;
    s->GetPos(x, y);
    s->GetAngle(a);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(a, 1.0f);
    s->CalcBounds();
    EXPECT_TRUE(s->bounds.equals(floatrect(100, 190, 130, 210)));

    auto blank = sign(nosymbol, 500, 500);
    // Without a symbol CalcBounds leaves the old box as it was; these odd values would show any
    // write.
    blank->bounds = floatrect(1, 2, 3, 4);
    blank->CalcBounds();
    EXPECT_TRUE(blank->bounds.equals(floatrect(1, 2, 3, 4)));
}

TEST_F(Signs, ANewSignStartsAtTheOriginOnTheCurrentLevel)
{
    shellsettings().curlevel = 9;
    tsign *s = nullptr;
    newsign(s, signa);
    EXPECT_EQ(s->number(), signa);
    EXPECT_EQ(s->x(), 0);
    EXPECT_EQ(s->angle(), 0);
    EXPECT_EQ(s->scale(), 1);
    EXPECT_EQ(s->level(), 9);
    EXPECT_EQ(s->next(), nullptr);
    // newsign has already worked out the bounds, here signa's box around the origin.
    EXPECT_TRUE(s->bounds.equals(floatrect(0, -10, 30, 10)));
    EXPECT_TRUE(s->candelete() && s->canrotate() && s->canmove());
    // disposesign accepts a bare nullptr, so it cannot clear the caller's pointer: s is stale
    // until newsignat fills it again.
    disposesign(s);
    disposesign(nullptr);

    // newsignat takes degrees, so 90 is stored as pi/2. The bounds stay empty because nosymbol
    // gives no box.
    newsignat(s, nosymbol, 10, 20, 90);
    EXPECT_FLOAT_EQ(s->angle(), float(std::numbers::pi / 2));
    EXPECT_EQ(s->y(), 20);
    EXPECT_TRUE(s->bounds.isempty());
    disposesign(s);
}

TEST_F(Signs, BucketsKeepTheNewestFirst)
{
    tbucket<tsign> bucket;
    std::vector<tsign *> made;
    for (int i = 0; i < 4; ++i) {
        made.push_back(new tsign(signa));
        bucket.pushfront(made.back());
    }
    std::vector<tsign *> order;
    for (tsign &s : bucket)
        order.push_back(&s);
    EXPECT_EQ(order, (std::vector<tsign *>{made[3], made[2], made[1], made[0]}));

    // unlink tells whether the sign was in the bucket, hence false the second time. With made[2]
    // gone from the middle and made[3] from the front, made[1] is the head. An unlinked sign
    // belongs to the caller again, so the test deletes both.
    EXPECT_TRUE(bucket.unlink(made[2]));
    EXPECT_FALSE(bucket.unlink(made[2]));
    EXPECT_TRUE(bucket.unlink(made[3]));
    EXPECT_EQ(bucket.head(), made[1]);
    EXPECT_EQ(bucket.count(), 2u);
    delete made[2];
    delete made[3];
    // The bucket frees the rest.
}

class SignTrees : public Signs
{
  protected:
    // Signs the test owns; the tree only refers to them.
    tsign *add(float x, float y, uint16_t number = signb)
    {
        owned_.push_back(sign(number, x, y));
        tsign *s = owned_.back().get();
        // Getting s itself back shows that it was not dropped in favour of a sign already at that
        // place.
        EXPECT_EQ(tree.insert(s), s);
        return s;
    }

    tsigntree tree;

  private:
    // Declared after tree and so destroyed before it: the tree must not touch its signs while it
    // is torn down.
    std::vector<std::unique_ptr<tsign>> owned_;
};

// Counts the pumps of the walk, one per node visited, and can raise a flag.
class tcountingpump : public tmessagepump
{
  public:
    void pump() override
    {
        // The count goes up before the comparison, so the first visit is 1 and the default raiseat
        // of 0 matches none; the pump then only counts.
        if (++count == raiseat && flag)
            *flag = true;
    }
    int count = 0;
    int raiseat = 0;
    bool *flag = nullptr;
};

class tpumpscope
{
  public:
    // The old pump is kept before the new one is installed, and the destructor puts it back.
    // Declare the scope after its pump, so that the pump is still alive when it is taken out.
    explicit tpumpscope(tmessagepump *pump) : previous_(messagepump()) { setmessagepump(pump); }
    ~tpumpscope() { setmessagepump(previous_); }

  private:
    tmessagepump *previous_;
};

TEST_F(SignTrees, SignsAtTheSamePlaceAreAllKept)
{
    tsign *first = add(500, 500);
    tsign *second = add(500, 500);
    tsign *other = add(500, 500, signa);
    tbaseobj *found = nullptr;
    for (tsign *s : {first, second, other}) {
        // The search has to tell signs at one place apart and return this very object.
        ASSERT_TRUE(tree.search(static_cast<const tbaseobj *>(s), found));
        EXPECT_EQ(found, s);
    }
    tree.draw(noabort, c.canvas);
    EXPECT_EQ(c.device.segments().size(), 3u);
    // Of the two symbols used here only signa's has a circle, so three strokes go with one circle.
    EXPECT_EQ(circles(c.device).size(), 1u);

    // An owner that wants one sign per place asks first.
    EXPECT_NE(tree.findat(500, 500), nullptr);
    EXPECT_EQ(tree.findat(500, 500.5f), nullptr);
    add(400, 300);
    add(600, 100);
    EXPECT_EQ(tree.findat(600, 100)->x(), 600);
    EXPECT_EQ(tree.findat(400, 300)->y(), 300);
    // 400 and 100 both occur in the tree, but not in one sign; findat needs x and y to match
    // together.
    EXPECT_EQ(tree.findat(400, 100), nullptr);

    // After a rebuild too.
    tree.rebuild();
    c.device.clear();
    tree.draw(noabort, c.canvas);
    EXPECT_EQ(c.device.segments().size(), 5u);
}

TEST_F(SignTrees, TheWalkGoesByXThenY)
{
    add(300, 700);
    add(100, 100);
    add(300, 200);
    add(200, 900);
    tree.draw(noabort, c.canvas);
    EXPECT_EQ(c.device.segments(),
              (std::vector<std::string>{seg(100, 100, 120, 100), seg(200, 900, 220, 900),
                                        seg(300, 200, 320, 200), seg(300, 700, 320, 700)}));
}

TEST_F(SignTrees, OnlyTheWindowsBandOfXIsWalked)
{
    tcountingpump pump;
    tpumpscope scope(&pump);
    // Seven signs east of the window make a full tree three deep: only the
    // path down to the westmost sign is visited.
    for (int i = 1; i <= 7; ++i)
        add(1000.5f + 100 * i, 500);
    tree.draw(noabort, c.canvas);
    // The path is 1400.5, 1200.5, 1100.5. Each lies east of 1000, so the walk turns west each time
    // and leaves the east side alone. The signs go in by rising x, so the count also depends on
    // the tree balancing itself.
    EXPECT_EQ(pump.count, 3);
    EXPECT_TRUE(c.device.records().empty());

    pump.count = 0;
    c.canvas.showrect(floatrect(0, 0, 2000, 2000));
    tree.draw(noabort, c.canvas);
    EXPECT_EQ(pump.count, 7);
}

TEST_F(SignTrees, ASignOnTheRightEdgeIsDrawnAndTheWalkStopsThere)
{
    tcountingpump pump;
    tpumpscope scope(&pump);
    add(1000, 500, signc);
    add(1001, 500, signc);
    add(1002, 500, signc);
    tree.draw(noabort, c.canvas);
    EXPECT_EQ(c.device.segments(), std::vector<std::string>{seg(1000, 500, 980, 500)});
    // The root (1001) and its west child; the east child is not visited.
    EXPECT_EQ(pump.count, 2);
}

TEST_F(SignTrees, RaisingTheFlagDuringTheWalkStopsIt)
{
    // The pump changes this variable while the walk runs, so the walk must keep reading the
    // caller's flag and not a copy taken at the start.
    bool abort = false;
    tcountingpump pump;
    pump.flag = &abort;
    pump.raiseat = 3;
    tpumpscope scope(&pump);
    add(100, 500);
    add(200, 500);
    add(300, 500);
    // Root 200, then 100 (drawn), 200 drawn, then 300 raises the flag.
    tree.draw(abort, c.canvas);
    EXPECT_EQ(c.device.segments(),
              (std::vector<std::string>{seg(100, 500, 120, 500), seg(200, 500, 220, 500)}));

    c.device.clear();
    abort = false;
    pump.count = 0;
    // The second visit is node 100. The root 200 was visited before it but is drawn only after its
    // west child, so nothing has been drawn yet.
    pump.raiseat = 2;
    tree.drawcolour(abort, c.canvas, given);
    EXPECT_TRUE(c.device.records().empty());

    // The pump raised the flag, so it is lowered again. The count is already at raiseat or past it
    // and cannot match once more, which leaves the canvas's own abort as the only thing that stops
    // these walks.
    abort = false;
    c.canvas.setabort(true);
    tree.draw(abort, c.canvas);
    tree.drawplot(c.canvas);
    EXPECT_TRUE(c.device.records().empty());
}

TEST_F(SignTrees, VariantsDrawInTheirColours)
{
    add(100, 500);
    // Selection changes the colour of draw alone; drawcolour and drawplot below give both signs
    // the same one.
    add(200, 500)->Select();
    shellsettings().selectedcolor = 0x00AA00;
    tree.draw(noabort, c.canvas);
    EXPECT_EQ(pencolors(c.device), (std::vector<tcolor>{typecolour, 0x00AA00}));
    c.device.clear();
    tree.drawcolour(noabort, c.canvas, given);
    EXPECT_EQ(pencolors(c.device), (std::vector<tcolor>{given, given}));
    c.device.clear();
    tree.drawplot(c.canvas);
    EXPECT_EQ(pencolors(c.device), (std::vector<tcolor>{typeplot, typeplot}));
    // The plot walk has no flag of its own; its signs stop on the painting's.
    c.device.clear();
    paintabort() = true;
    tree.drawplot(c.canvas);
    EXPECT_TRUE(c.device.records().empty());
}

} // namespace
