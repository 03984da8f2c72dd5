/*
 * Small maps are built in memory, setlinelevels and setlinevisibility are run over them, and the
 * level mask and visible range of their lines are compared with tables of expected values. The two
 * steps form a chain: the first derives a mask from the contours on either side of a line, and the
 * second turns line type and mask into an entry of enginevars().visranges. The fixture gives each
 * test reset settings and an empty map, and its helpers link lines and contours in a fixed side
 * order. A recording progress object checks the reported steps and can stop a pass halfway.
 */
#include "mapdoc/elements/levels.h"

#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "foundation/pointstore.h"
#include "foundation/progress.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/mapdoc/mapfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{

class Levels : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Settings left by an earlier test would change the results, so both sets go back to
        // defaults before the map exists.
        shellsettings().reset();
        enginevars().reset();
        map = std::make_unique<tafile>();
    }
    void TearDown() override
    {
        map.reset();
        enginevars().reset();
    }

    tline *addline(const std::vector<tfloatpoint> &pts, uint8_t type = 1)
    {
        return maptest::addline(*map, pts, type);
    }
    totdel *otdel(std::string_view name) { return maptest::otdel(*map, name); }
    // Links have to be made in both directions: the contour keeps its sides in order, and the line
    // must know its contours for the masks to be worked out. Area and bounds come last because
    // they depend on the finished ring.
    tcontour *ring(tcontour *c, const std::vector<std::pair<tline *, bool>> &links)
    {
        for (auto [l, forward] : links) {
            c->appendlink(l, forward);
            l->addcontour(c);
        }
        c->calcarea();
        c->calcbounds();
        return c;
    }
    tcontour *addcontour(std::string_view compartment, std::string_view name,
                         const std::vector<std::pair<tline *, bool>> &links)
    {
        return maptest::addring(*map, otdel(compartment), name, links);
    }
    // A counter-clockwise square whose left side may be given (run downwards in its own direction).
    tcontour *square(std::string_view compartment, std::string_view name, float x, float y, float side,
                     tline *left = nullptr)
    {
        const float r = x + side, t = y + side;
        // Without a shared side a new one runs from top left to bottom left, so the four links
        // bottom, right, top, left go round counter-clockwise. For x = 0, y = 0, side = 100 it
        // runs from (0,100) to (0,0).
        if (!left)
            left = addline({{x, t}, {x, y}});
        return addcontour(compartment, name,
                          {{addline({{x, y}, {r, y}}), true},
                           {addline({{r, y}, {r, t}}), true},
                           {addline({{r, t}, {x, t}}), true},
                           {left, true}});
    }
    // These indexes hold only for rings linked in the order bottom, right, top, left. The contours
    // built by hand in the tests keep that order too, with the shared side last.
    static tline *right(const tcontour *c) { return c->ringline(1); }
    static tline *left(const tcontour *c) { return c->ringline(3); }

    std::unique_ptr<tafile> map;
};

TEST_F(Levels, MasksFollowTheContoursOnEitherSide)
{
    tcontour *a = square("12", "1", 0, 0, 100);
    // B's left side is A's right side, run upwards by A and so downwards by B.
    tline *ab = right(a);
    tcontour *b = addcontour("12", "2",
                             {{addline({{100, 0}, {200, 0}}), true},
                              {addline({{200, 0}, {200, 100}}), true},
                              {addline({{200, 100}, {100, 100}}), true},
                              {ab, false}});
    tline *bc = right(b);
    tcontour *c = addcontour("13", "1",
                             {{addline({{200, 0}, {300, 0}}), true},
                              {addline({{300, 0}, {300, 100}}), true},
                              {addline({{300, 100}, {200, 100}}), true},
                              {bc, false}});
    // Cut-outs of A: one filed in A's compartment, one in another.
    tcontour *own = square("12", "3", 20, 20, 10);
    // The cut-out's side is linked to one contour, so the surrounding one is found through this
    // reference by name. Here it names A, and the side gets 2 as a line inside compartment 12; A's
    // own left side, with no parent, is expected to be a forest edge.
    own->parent = newparentref();
    own->parent->compartment = "12";
    own->parent->subcompartment = "1";
    tcontour *foreign = square("14", "1", 60, 60, 10);
    foreign->parent = newparentref();
    foreign->parent->compartment = "12";
    foreign->parent->subcompartment = "1";
    tcontour *strip = newpodcontour();
    strip->strip = 1;
    map->insertcontour(otdel("15"), strip);
    tline *road = addline({{0, 500}, {100, 500}});
    ring(strip, {{road, true}});
    tline *unused = addline({{0, 600}, {100, 600}});
    // A line between a contour of an excluded compartment and an ordinary one.
    tcontour *starred = square("*5", "1", 500, 0, 100);
    tcontour *next = addcontour("16", "1",
                                {{addline({{600, 0}, {700, 0}}), true},
                                 {addline({{700, 0}, {700, 100}}), true},
                                 {addline({{700, 100}, {600, 100}}), true},
                                 {right(starred), false}});
    // A hunting area that uses the unused line's neighbour.
    tline *hunted = addline({{0, 700}, {100, 700}});
    thuntcontour *area = newlovcontour();
    area->areanumber = 2;
    map->addlovrajon(1, 1)->addcontour(area);
    ring(area, {{hunted, true}});

    struct tcase {
        const char *what;
        const tline *line;
        uint16_t mask;
    };
    // The masks widen with the importance of the border: 2 within a compartment, 2+4 = 6 between
    // compartments, 2+4+8 = 14 at the forest edge. An excluded neighbour counts as no neighbour,
    // hence 14 on both sides of the starred square. The value 1 stands apart, for lines with no
    // contour or just a strip.
    const tcase cases[] = {
        {"two sub-compartments of one compartment", ab, 2},
        {"compartments 12 and 13", bc, 6},
        {"forest edge", left(a), 14},
        {"far edge of 13", right(c), 14},
        {"cut-out in its parent's compartment", left(own), 2},
        {"cut-out in another compartment", left(foreign), 6},
        {"strip alone", road, 1},
        {"no contour", unused, 1},
        {"excluded neighbour", right(starred), 14},
        {"excluded alone", left(starred), 14},
        {"ordinary beside excluded, far edge", right(next), 14},
    };
    // Set beforehand so that the 0 expected at the end proves the pass cleared it.
    map->saved = 1;
    setlinelevels(*map);
    for (const tcase &k : cases)
        EXPECT_EQ(k.line->levelmask, k.mask) << k.what;
    EXPECT_EQ(hunted->levelmask & 0x70, lvhuntarea);
    EXPECT_EQ(map->saved, 0);
}

TEST_F(Levels, VisibilityGroupFromTypeAndMask)
{
    // Each group gets a different range, for example {6, 16} for group 6, so an equal range
    // identifies exactly one group.
    auto &ranges = enginevars().visranges;
    for (int g = 0; g < visrangecount; ++g)
        ranges[size_t(g)] = tscalerange{uint8_t(g), uint8_t(g + 10)};

    struct tcase {
        uint8_t type;
        uint16_t mask;
        int group;
    };
    // For ordinary types the highest of the four low bits decides: 3 has bit 2 and gives group 5,
    // 6 has bit 4 and gives 6, and 0x0F has bit 8 and gives 7. Types 26, 100, 14 and 93 go to
    // group 8 whatever their mask here, while the neighbouring numbers 27 and 101 follow the mask.
    const tcase cases[] = {
        {1, 0, 0},  {1, 1, 4},      {1, 3, 5},  {1, 6, 6},  {1, 0x0F, 7}, {1, 0x7FFF, 7},
        {26, 0, 8}, {100, 0x0F, 8}, {14, 1, 8}, {93, 2, 8}, {27, 1, 4},   {101, 4, 6},
    };
    std::vector<tline *> made;
    for (const tcase &k : cases) {
        tline *l = addline({{0, 0}, {1, 1}}, k.type);
        l->levelmask = k.mask;
        made.push_back(l);
    }
    setlinevisibility(*map);
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i]->range, ranges[size_t(cases[i].group)])
            << int(cases[i].type) << "/" << cases[i].mask;
}

TEST_F(Levels, AnUnusedLineIsANonBoundaryAfterBothSteps)
{
    enginevars().visranges[vgNonBoundaries] = tscalerange{3, 4};
    tline *l = addline({{0, 0}, {1, 1}});
    // The order matters, because the visibility step reads the mask that this call writes.
    setlinelevels(*map);
    setlinevisibility(*map);
    EXPECT_EQ(l->levelmask, lvnoboundary);
    EXPECT_EQ(l->range, (tscalerange{3, 4}));
}

class tprogressrecord : public tprogress
{
  public:
    void setrange(int64_t maximum) override { range = maximum; }
    void setcaption(std::string_view text) override { caption = text; }
    void stepit() override
    {
        // The count rises before the comparison, so failat = 2 throws during the second step. The
        // default -1 is never reached.
        if (++steps == failat)
            throw std::runtime_error("stopped");
    }

    int64_t range = -1, steps = 0, failat = -1;
    std::string caption;
};

TEST_F(Levels, ProgressAndTheSavedFlagEvenWhenStopped)
{
    // One square has four lines, which is where the range and the four steps below come from.
    square("1", "1", 0, 0, 10);
    map->name = "/maps/a.a";

    tprogressrecord levels;
    setlinelevels(*map, &levels);
    EXPECT_EQ(levels.caption, std::string("Четене на "_w) + "/maps/a.a");
    EXPECT_EQ(levels.range, 4);
    EXPECT_EQ(levels.steps, 4);

    tprogressrecord visibility;
    setlinevisibility(*map, &visibility);
    EXPECT_EQ(visibility.caption, "Определяне на видимостите линии"_w);
    EXPECT_EQ(visibility.steps, 4);

    // Stopping at step two of four leaves the pass unfinished, yet the map must already count as
    // changed when the exception reaches the caller.
    map->saved = 1;
    tprogressrecord failing;
    failing.failat = 2;
    EXPECT_THROW(setlinelevels(*map, &failing), std::runtime_error);
    EXPECT_EQ(map->saved, 0);
}

} // namespace
