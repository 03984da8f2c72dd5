/*
 * Checks edits that act on a whole area of a map: deletion by rectangle or by contour, and
 * selection followed by deletion of what is selected. A fixture builds small maps whose results
 * can be counted by hand, the operation runs, and the test reads back what remains along with the
 * links between lines, contours and compartments. Area deletion clears the undo history in the
 * test that covers it, whereas deleting a selection can be undone in one step. In both deletions
 * the boolean names the side to be removed, so false keeps what is inside.
 */
#include "mapdoc/edit/areaops.h"

#include "foundation/pointstore.h"
#include "foundation/progress.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/edit/selection.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/mapdoc/mapfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Stands in for a progress display and records what it is told. The range starts at -1, so a range
// that was never set cannot pass for a real one.
class tcountingprogress : public tprogress
{
  public:
    void setrange(int64_t maximum) override { range = maximum; }
    void setcaption(std::string_view text) override { caption = text; }
    void stepit() override { ++steps; }

    int64_t range = -1;
    int64_t steps = 0;
    std::string caption;
};

class AreaOps : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Shell settings are shared by the process, so they go back to their defaults before each
        // map is built.
        shellsettings().reset();
        map = std::make_unique<tafile>();
    }
    void TearDown() override { map.reset(); }

    tline *addline(const std::vector<tfloatpoint> &pts, uint8_t type = 1)
    {
        return maptest::addline(*map, pts, type);
    }
    totdel *otdel(std::string_view name) { return maptest::otdel(*map, name); }
    // A contour on the lines, each run in the given direction; counter-clockwise
    // rings give orientation 1.
    tcontour *addcontour(std::string_view compartment, std::string_view name,
                         const std::vector<std::pair<tline *, bool>> &ring)
    {
        return maptest::addring(*map, otdel(compartment), name, ring);
    }
    // A square of four one-segment lines.
    tcontour *square(std::string_view compartment, std::string_view name, float x, float y, float side)
    {
        const float r = x + side, t = y + side;
        return addcontour(compartment, name,
                          {{addline({{x, y}, {r, y}}), true},
                           {addline({{r, y}, {r, t}}), true},
                           {addline({{r, t}, {x, t}}), true},
                           {addline({{x, t}, {x, y}}), true}});
    }
    ttext *addtext(float x, float y)
    {
        ttext *t = nullptr;
        newtextat(t, "x", 0, 7, x, y, 0, 1);
        t->CalcBounds();
        map->inserttext(t, 0);
        return t;
    }
    tsign *addsign(float x, float y, int32_t number = 3)
    {
        tsign *s = nullptr;
        newsignat(s, uint16_t(number), x, y, 0);
        s->CalcBounds();
        // Without a symbol the computed box is empty; a box reaching 1 to each side gives the sign
        // some extent around its point.
        if (s->bounds.isempty()) // a sign type without a symbol
            s->bounds = floatrect(x - 1, y - 1, x + 1, y + 1);
        EXPECT_TRUE(map->insertsign(s, number));
        return s;
    }
    tdrob *addfraction(float x, float y)
    {
        auto *d = new tdrob(1);
        // The text is made from x, so fractions at different x read differently.
        d->setnumerator(std::to_string(x));
        d->MoveTo(x, y);
        EXPECT_TRUE(map->insertfraction(d, 1));
        return d;
    }

    // Copies the list into a vector, in list order, so tests can count and index it. The pointers
    // are valid until the next operation that deletes lines.
    std::vector<tline *> lines(uint8_t type = 1) const
    {
        std::vector<tline *> all;
        for (tline *l = map->lines(type).head; l; l = l->next)
            all.push_back(l);
        return all;
    }
    // Each line's end points, for comparing without regard to the list order.
    std::vector<std::string> lineends(uint8_t type = 1) const
    {
        std::vector<std::string> out;
        for (tline *l : lines(type)) {
            const tfloatpoint a = l->pointat(l->firstpoint), b = l->pointat(l->lastpoint);
            out.push_back(
                std::to_string(int(std::lround(a.x))) + "," + std::to_string(int(std::lround(a.y))) + "-" +
                std::to_string(int(std::lround(b.x))) + "," + std::to_string(int(std::lround(b.y))));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    static double length(const std::vector<tline *> &list)
    {
        double sum = 0;
        for (tline *l : list)
            sum += l->length();
        return sum;
    }

    std::unique_ptr<tafile> map;
};

using tstrings = std::vector<std::string>;

// ---- deletion by rectangle

TEST_F(AreaOps, RectangleDeletionCutsLinesAtTheBorderAndTakesOneSide)
{
    struct tcase {
        bool inside;
        tstrings lines;
        int texts, signs, fractions;
    };
    // The line from x = -50 to 150 crosses the rectangle at 0 and 100. Removing the outside leaves
    // the middle piece, removing the inside leaves the two ends. One text, one sign and one
    // fraction lie on either side, so the counts are 1 in both cases.
    const tcase cases[] = {
        {false, {"0,50-100,50"}, 1, 1, 1},
        {true, {"-50,50-0,50", "100,50-150,50"}, 1, 1, 1},
    };
    for (const tcase &k : cases) {
        SCOPED_TRACE(k.inside ? "inside" : "outside");
        // The deletion changes the map for good, so each case starts with a new one.
        map = std::make_unique<tafile>();
        addline({{-50, 50}, {150, 50}});
        addline({{-50, 200}, {150, 200}}, 0); // type 0 is never touched
        addtext(50, 20);
        addtext(500, 500);
        addsign(30, 30);
        addsign(-300, 30);
        addfraction(100, 100); // on the edge counts as inside
        addfraction(101, 100);
        tcountingprogress progress;

        deleteinrect(*map, floatrect(0, 0, 100, 100), k.inside, &progress);

        EXPECT_EQ(lineends(), k.lines);
        EXPECT_EQ(lines(0).size(), 1u);
        EXPECT_EQ(map->textcount(), k.texts);
        EXPECT_EQ(map->signcount(), k.signs);
        EXPECT_EQ(map->fractions(1).count(), size_t(k.fractions));
        // The counts alone would not tell which element survived. The x of the one remaining shows
        // that it is the inner one when the outside was removed.
        const bool keptinside = !k.inside;
        EXPECT_EQ(map->texts(0).head()->x() == 50, keptinside);
        EXPECT_EQ(map->signs(3).head()->x() == 30, keptinside);
        EXPECT_EQ(map->fractions(1).head()->x() == 100, keptinside);
        EXPECT_EQ(progress.range, 2 * 2); // twice the two lines of the map before the cut
        EXPECT_EQ(map->saved, 0);
    }
}

TEST_F(AreaOps, ALineWeavingAcrossASideKeepsOnlyItsPartsInside)
{
    // Five crossings of the left side: three parts lie inside.
    addline({{-10, 10}, {10, 20}, {-10, 30}, {10, 40}, {-10, 50}, {10, 60}});
    // Each of the five segments is 20 wide and 10 high and is halved by x = 0, so it leaves
    // hypot(10, 5), about 11.18, inside. The halves join at x = 10 into two parts of two and a
    // last part of one.
    const double inside = 5 * std::hypot(10.0, 5.0);

    deleteinrect(*map, floatrect(0, 0, 100, 100), false, nullptr);

    const std::vector<tline *> kept = lines();
    ASSERT_EQ(kept.size(), 3u);
    for (tline *l : kept) {
        EXPECT_GE(l->bounds.Left, 0.0f);
        EXPECT_LE(l->bounds.Right, 10.0f);
    }
    EXPECT_NEAR(length(kept), inside, 1e-3);
}

TEST_F(AreaOps, RectangleDeletionTakesContoursThatLoseALineAndEmptiedCompartments)
{
    tcontour *a = square("1", "1", 10, 10, 20);
    square("2", "1", 200, 10, 20);
    square("3", "1", 300, 10, 20);
    tcontour *b = square("3", "2", 20, 50, 20);
    map->curotdel = otdel("3");
    // Creates compartment 4 as well, far outside, so that the current contour is one that is about
    // to be deleted.
    map->curcontour = square("4", "1", 500, 500, 10);

    deleteinrect(*map, floatrect(0, 0, 100, 100), false, nullptr);

    // Compartment 3 keeps the contour inside; 2 and 4 go.
    ASSERT_EQ(map->otdelcount(), 2);
    EXPECT_EQ(map->otdels().at(0)->contours, a);
    EXPECT_EQ(map->otdels().at(1)->contours, b);
    EXPECT_EQ(b->next, nullptr);
    // The current compartment was 3, which survives, but after the deletion the first in the list
    // is current. The current contour is deleted and its pointer is cleared.
    EXPECT_EQ(map->curotdel, map->otdels().at(0));
    EXPECT_EQ(map->curcontour, nullptr);
    // The two squares left have four lines each, and all of them still bound a contour.
    EXPECT_EQ(lines().size(), 8u);
    for (tline *l : lines())
        EXPECT_FALSE(l->contours().empty());
}

TEST_F(AreaOps, CurrentCompartmentAfterADeletionLeavingOne)
{
    square("1", "1", 10, 10, 20);
    square("2", "1", 200, 10, 20);
    map->curotdel = otdel("2");

    deleteinrect(*map, floatrect(0, 0, 100, 100), false, nullptr);

    EXPECT_EQ(map->otdelcount(), 1);
    // With a single compartment left none is current, unlike the case above, where two remained.
    EXPECT_EQ(map->curotdel, nullptr);
}

TEST_F(AreaOps, DeletionEmptiesTheUndoHistoryAndForgetsFoundElements)
{
    tline *far = addline({{500, 500}, {600, 600}});
    // The command refers to the line that the deletion is about to free, and so do the found
    // fields set below. Were any of them kept, undo or a later use would reach a deleted element.
    map->undo().add(new taddlinecmd(*map, far));
    ttext *text = addtext(500, 500);
    map->foundline = far;
    map->foundtext = text;
    map->foundelement = text;

    deleteinrect(*map, floatrect(0, 0, 100, 100), false, nullptr);

    EXPECT_EQ(map->undo().count(), 0);
    EXPECT_FALSE(map->undo().undo());
    EXPECT_EQ(map->foundline, nullptr);
    EXPECT_EQ(map->foundtext, nullptr);
    EXPECT_EQ(map->foundelement, nullptr);
    EXPECT_EQ(map->linecount(), 0);
}

TEST_F(AreaOps, AHuntingContourOnADeletedLineLeavesItsRegion)
{
    tline *l1 = addline({{200, 0}, {300, 0}, {300, 100}});
    tline *l2 = addline({{300, 100}, {200, 100}, {200, 0}});
    tlovrajon *region = map->addlovrajon(1, 1);
    // The contour belongs to a region, not to a compartment. Its two lines form a closed ring far
    // outside the rectangle, so both are deleted, and the region has to drop the contour while
    // staying in the map itself.
    thuntcontour *hunt = newlovcontour();
    for (tline *l : {l1, l2}) {
        hunt->appendlink(l, true);
        l->addcontour(hunt);
    }
    region->addcontour(hunt);

    deleteinrect(*map, floatrect(0, 0, 100, 100), false, nullptr);

    EXPECT_EQ(region->contours, nullptr);
    EXPECT_EQ(map->linecount(), 0);
}

// ---- deletion by contour

class AreaOpsContour : public AreaOps
{
  protected:
    // A covers x from 0 to 100 and B from 100 to 200. B follows the shared line backwards, since A
    // runs it upward. The map then holds seven boundary lines of type 1 and the road of type 5,
    // eight in all, numbers that the later counts rest on.
    void SetUp() override
    {
        AreaOps::SetUp();
        // A and B share the line x = 100; a road crosses both.
        a = square("1", "1", 0, 0, 100);
        tline *shared = a->ringline(1);
        tline *bottom = addline({{100, 0}, {200, 0}});
        tline *right = addline({{200, 0}, {200, 100}});
        tline *top = addline({{200, 100}, {100, 100}});
        b = addcontour("2", "1", {{bottom, true}, {right, true}, {top, true}, {shared, false}});
        addline({{-50, 50}, {250, 50}}, 5);
        addtext(50, 80);
        addtext(150, 80);
        addsign(50, 20);
        addsign(150, 20);
        addsign(0, 20); // on A's boundary
        addfraction(150, 30);
    }

    tcontour *a = nullptr;
    tcontour *b = nullptr;
};

TEST_F(AreaOpsContour, OutsideGoesWithTheNeighbourAndTheRoadBeyondTheBoundary)
{
    tcountingprogress progress;
    // The returned number matches the compartments that remain: 1 here, where B goes, and 2 in the
    // next test.
    EXPECT_EQ(deleteincontour(*map, *a, false, &progress), 1);

    EXPECT_EQ(lineends(5), tstrings{"0,50-100,50"});
    EXPECT_EQ(lines(1).size(), 4u); // A's own lines, the shared one too
    for (int i = 0; i < a->ringcount(); ++i)
        EXPECT_TRUE(a->ringline(i)->usedbycontour(a));
    // B has left the map, so the shared line, kept for A, must no longer refer to it.
    EXPECT_FALSE(a->ringline(1)->usedbycontour(b));
    EXPECT_EQ(map->otdelcount(), 1);
    EXPECT_EQ(map->otdels().at(0)->contours, a);
    EXPECT_EQ(map->textcount(), 1);
    EXPECT_EQ(map->texts(0).head()->x(), 50);
    EXPECT_EQ(map->signcount(), 2); // the one on the boundary stays
    // The fraction at x = 150 lies outside A and still remains, where deletion by rectangle would
    // have removed it.
    EXPECT_EQ(map->fractions(1).count(), 1u);
    EXPECT_EQ(progress.caption, "\xc8\xe7\xf2\xf0\xe8\xe2\xe0\xed\xe5..."); // "Изтриване..."
    // Comes to 54; the 8 is the map's line count before the road is cut.
    EXPECT_EQ(progress.range, 3 * (8 + 2 * 2 + 2 * 3));
}

TEST_F(AreaOpsContour, InsideTakesOnlyWhatLiesWithinAndKeepsTheBoundary)
{
    EXPECT_EQ(deleteincontour(*map, *a, true, nullptr), 2);

    EXPECT_EQ(lineends(5), (tstrings{"-50,50-0,50", "100,50-250,50"}));
    // None of the seven boundary lines goes, so both contours keep complete rings although A's
    // inside was emptied.
    EXPECT_EQ(lines(1).size(), 7u);
    EXPECT_EQ(map->otdelcount(), 2);
    EXPECT_EQ(b->ringcount(), 4);
    EXPECT_TRUE(a->ringline(1)->usedbycontour(b));
    EXPECT_EQ(map->textcount(), 1);
    EXPECT_EQ(map->texts(0).head()->x(), 150);
    // Of the signs at 50, 150 and 0 only the one at 150 is left. A sign on the boundary counts as
    // inside, so it goes here and stayed in the test before.
    EXPECT_EQ(map->signcount(), 1);
    EXPECT_EQ(map->signs(3).head()->x(), 150);
}

TEST_F(AreaOpsContour, ContoursInsideGoAndTheirCompartmentWithThem)
{
    // Lies wholly within A, from (20, 60) to (30, 70), and is the sole contour of compartment 7,
    // so the compartment is left empty and goes too. A itself stays.
    tcontour *inner = square("7", "1", 20, 60, 10);
    EXPECT_EQ(deleteincontour(*map, *a, true, nullptr), 2);
    EXPECT_EQ(map->otdels().indexof("7"), -1);
    for (tline *l : lines())
        EXPECT_FALSE(l->usedbycontour(inner));
}

// ---- selection

TEST_F(AreaOps, SelectionModesOfTheRectangle)
{
    tline *across = addline({{50, 50}, {150, 50}});
    tline *within = addline({{10, 10}, {20, 20}});
    tline *beyond = addline({{300, 300}, {400, 300}});
    tsign *sign = addsign(50, 50);
    ttext *text = addtext(3000, 3000);
    tcontour *in = square("1", "1", 20, 20, 30);
    tcontour *out = square("1", "2", 300, 0, 30);
    tcontour *half = square("1", "3", 90, 0, 30);
    const tfloatrect r = floatrect(0, 0, 100, 100);

    struct tcase {
        int32_t mode;
        std::vector<bool> expected; // across, within, beyond, sign, text, in, out, half
    };
    const tcase cases[] = {
        {srinside, {false, true, false, true, false, true, false, false}},
        {sroutside, {false, false, true, false, true, false, true, false}},
        {srtouching, {true, true, false, true, false, true, false, true}},
        {srborder, {true, false, false, false, false, false, true, true}},
    };
    // The order matches the columns of the expected table; a new element needs a place in both.
    const std::vector<tgobject *> elements = {across, within, beyond, sign, text, in, out, half};
    for (const tcase &k : cases) {
        SCOPED_TRACE(k.mode);
        // All the modes run on one map, so the earlier selection is cleared each time; otherwise
        // results would pile up from row to row.
        selectinrect(*map, r, k.mode, true);
        for (size_t i = 0; i < elements.size(); ++i)
            EXPECT_EQ(elements[i]->selected != 0, k.expected[i]) << i;
    }
}

TEST_F(AreaOps, SelectingWithoutClearingKeepsTheEarlierSelection)
{
    tline *far = addline({{300, 300}, {400, 300}});
    tline *near = addline({{10, 10}, {20, 20}});
    tdrob *label = addfraction(10, 10);
    label->selected = 1;
    far->selected = 1;

    // Nothing is cleared, so the far line stays selected although it lies outside this rectangle.
    selectinrect(*map, floatrect(0, 0, 100, 100), srinside, false);
    EXPECT_TRUE(far->selected);
    EXPECT_TRUE(near->selected);

    // Clearing drops the near line, while the far one is inside this rectangle and is selected
    // afresh.
    selectinrect(*map, floatrect(200, 200, 500, 500), srinside, true);
    EXPECT_TRUE(far->selected);
    EXPECT_FALSE(near->selected);
    EXPECT_TRUE(label->selected); // fraction labels are never cleared
}

TEST_F(AreaOpsContour, SharedBoundaryIsSelectedWithOneContourAndSurvivesItsDeletion)
{
    tline *shared = a->ringline(1);
    tline *road = lines(5).front();
    // One unit larger than A on each side, so that A's boundary lies wholly inside it. B reaches
    // to x = 200 and is left out.
    selectinrect(*map, floatrect(-1, -1, 101, 101), srinside, true);
    EXPECT_TRUE(a->selected);
    EXPECT_FALSE(b->selected);
    EXPECT_TRUE(shared->selected);
    for (int i = 0; i < b->ringcount(); ++i)
        EXPECT_TRUE(b->ringline(i) == shared || !b->ringline(i)->selected) << i;

    // Works from the contours already selected and adds what lies in them, so it has to follow the
    // rectangle selection. The text at x = 50 is in A, the one at 150 is not.
    selectcontents(*map);
    EXPECT_TRUE(road->selected); // it runs through A
    for (ttext *t : map->texts(0))
        EXPECT_EQ(t->selected != 0, t->x() < 100);

    const int32_t before = map->linecount();
    deleteselected(*map);
    // The contour is gone but its compartment stays, empty, where deletion by rectangle or contour
    // removes emptied compartments.
    EXPECT_EQ(map->otdels().at(map->otdels().indexof("1"))->contours, nullptr);
    // The shared line was selected but still bounds B, so it is kept, loses its selection, and is
    // missing from the count of deleted lines below.
    EXPECT_TRUE(shared->usedbycontour(b));
    EXPECT_FALSE(shared->selected);
    EXPECT_EQ(map->linecount(), before - 4); // A's three own lines and the road

    // A single undo brings back the lines, the contour with its link to the shared line, and the
    // text.
    ASSERT_TRUE(map->undo().undo());
    EXPECT_EQ(map->linecount(), before);
    EXPECT_EQ(map->otdelcount(), 2);
    EXPECT_TRUE(shared->usedbycontour(a));
    EXPECT_TRUE(shared->usedbycontour(b));
    EXPECT_EQ(map->textcount(), 2);
}

} // namespace
