// Selection and bulk edits: what each selection operation touches, bulk edits
// undone in one step, deletion of the selection with shared boundaries and
// compartment entries, and the ridge's ticks.
#include "mapdoc/edit/selection.h"

#include "foundation/pointstore.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/areaops.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/mapdoc/mapfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Walks the list of one line type from its head, so the result keeps the list's order and two
// results can be compared to see whether an undo restored it.
std::vector<tline *> chain(const tafile &map, uint8_t type)
{
    std::vector<tline *> out;
    for (tline *l = map.lines(type).head; l; l = l->next)
        out.push_back(l);
    return out;
}

// Looks for the line's back reference by comparing pointers. The contour itself is not read, so
// one already taken off the map can be asked about too.
bool lineknows(const tline &line, const tcontour *contour)
{
    for (const tlinecontour *c : line.contours())
        if (c == contour)
            return true;
    return false;
}

// Each test gets its own map. The helpers build elements on it directly, so the setup leaves the
// history empty and a test can compare history() with plain numbers.
class SelectionTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Settings and nomenclature tables are reached without a map and outlive a test, so values
        // left by an earlier one have to be cleared first.
        shellsettings().reset();
        nomtables().reset();
    }
    void TearDown() override
    {
        // The map is destroyed here and not with the fixture's members, which would be after the
        // tables have been reset.
        map.reset();
        nomtables().reset();
    }

    tline *line(std::vector<tfloatpoint> points, uint8_t type = 1)
    {
        return maptest::addline(*map, points, type);
    }
    tsign *sign(int number, float x, float y) { return maptest::addsign(*map, number, x, y); }
    ttext *text(uint8_t type, float x, float y)
    {
        ttext *t = nullptr;
        newtextat(t, "tx", type, 7, x, y, 0, 0);
        map->inserttext(t, type);
        return t;
    }
    tdrob *fraction(float x, float y)
    {
        // A failed insertion is reported with EXPECT_TRUE because ASSERT_TRUE does not compile in
        // a function that returns a value.
        tdrob *d = nullptr;
        newdrob(d);
        d->setnumerator("1");
        d->MoveTo(x, y);
        EXPECT_TRUE(map->insertfraction(d, 1));
        return d;
    }
    // A contour over existing lines, run forward unless the link says otherwise.
    tcontour *contour(totdel *entry, std::string_view name, const std::vector<tlinelink> &ring)
    {
        // The relation is made in both directions: the contour gets a link to each line, and the
        // line a back reference to the contour. The tests on shared boundaries check that deletion
        // and undo keep the two in step.
        tcontour *c = newpodcontour();
        c->name = std::string(name);
        for (const tlinelink &link : ring) {
            c->appendlink(link.line, link.forward != 0);
            link.line->addcontour(c);
        }
        map->insertcontour(entry, c);
        c->calcbounds();
        return c;
    }
    // Counts the recorded steps, including a step that has been undone, until the history is
    // cleared.
    int32_t history() { return map->undo().count(); }

    std::unique_ptr<tafile> map = std::make_unique<tafile>();
};

// The four operations differ in two kinds. Selecting all reaches the compartment but not the
// fraction label, inverting reaches the label but not the compartment, and clearing again reaches
// the compartment alone of the two.
TEST_F(SelectionTest, EachOperationTouchesItsOwnKindsOfElements)
{
    tline *l = line({{0, 0}, {1, 1}});
    tsign *s = sign(5, 2, 2);
    ttext *t = text(3, 3, 3);
    tdrob *d = fraction(4, 4);
    totdel *entry = map->addotdel("1");
    tline *a = line({{0, 0}, {10, 0}, {10, 10}, {0, 0}});
    tcontour *c = contour(entry, "1", {{a}});
    const std::vector<tgobject *> common = {l, s, t, a, c};

    EXPECT_FALSE(anyselected(*map));
    d->selected = 1;
    entry->selected = 1;
    EXPECT_FALSE(anyselected(*map)) << "fraction labels and compartments are not looked at";
    // The flag is taken back after each element, so every kind has to be noticed by itself.
    for (tgobject *e : common) {
        e->selected = 1;
        EXPECT_TRUE(anyselected(*map));
        e->selected = 0;
    }

    // Starting both from 0 shows what selectall does with each: the compartment goes to 1 and the
    // label stays at 0.
    d->selected = 0;
    entry->selected = 0;
    selectall(*map);
    for (tgobject *e : common)
        EXPECT_EQ(e->selected, 1);
    EXPECT_EQ(entry->selected, 1);
    EXPECT_EQ(d->selected, 0);

    // The label goes from 0 to 1 here while the compartment keeps its 1, the reverse of what
    // selectall did.
    invertselection(*map);
    for (tgobject *e : common)
        EXPECT_EQ(e->selected, 0);
    EXPECT_EQ(entry->selected, 1);
    EXPECT_EQ(d->selected, 1);

    clearselection(*map);
    EXPECT_EQ(entry->selected, 0);
    EXPECT_EQ(d->selected, 1);
    // Selection is a matter of flags on the elements and leaves no undo step.
    EXPECT_EQ(history(), 0);
}

TEST_F(SelectionTest, FortyLineRetypeIsUndoneAndRedoneInOneStep)
{
    for (int i = 0; i < 40; ++i)
        line({{float(i), 0}, {float(i), 1}}, 4);
    tline *other = line({{0, 5}, {1, 5}}, 9);
    // Taken before the edit, in list order, so that the comparison after the undo covers the order
    // as well as the lines.
    const std::vector<tline *> before = chain(*map, 4);

    changelinetype(*map, 4, 9);
    ASSERT_EQ(history(), 1);
    EXPECT_TRUE(chain(*map, 4).empty());
    EXPECT_EQ(chain(*map, 9).size(), 41u);

    ASSERT_TRUE(map->undo().undo());
    // The second undo finds nothing, which proves that the forty changes were one step and not
    // forty.
    EXPECT_FALSE(map->undo().undo());
    EXPECT_EQ(chain(*map, 4), before) << "the lines come back in their old order";
    EXPECT_EQ(chain(*map, 9), std::vector<tline *>{other});
    for (tline *l : before)
        EXPECT_EQ(l->linetype, 4);

    ASSERT_TRUE(map->undo().redo());
    EXPECT_TRUE(chain(*map, 4).empty());
    EXPECT_EQ(chain(*map, 9).size(), 41u);
}

// Each call below has its own reason to change nothing: the elements are in use, old and new type
// are equal, there are no elements of that type, the target is refused, or nothing is selected. An
// empty step in the history would cost the user an undo without visible effect.
TEST_F(SelectionTest, OperationsWithNothingToDoRecordNothing)
{
    totdel *entry = map->addotdel("1");
    tline *a = line({{0, 0}, {10, 0}}, 2), *b = line({{10, 0}, {0, 0}}, 2);
    contour(entry, "1", {{a}, {b}});
    text(3, 0, 0);
    sign(5, 0, 0);

    // Both lines bound the contour, so deleting by type has to leave them: without them the
    // contour's links would lead nowhere.
    deletelinesoftype(*map, 2);
    EXPECT_EQ(chain(*map, 2).size(), 2u);
    changelinetype(*map, 2, 2);
    changelinetype(*map, 7, 8);
    changetextstyle(*map, 3, 3);
    changetextstyle(*map, 4, 5);
    // A type beyond the text table would leave the texts filed nowhere.
    changetextstyle(*map, 3, 255);
    changesigntype(*map, 5, 5);
    // The sign number 5000 is refused before anything is taken out, and the sign stays filed under
    // 5.
    changesigntype(*map, 5, 5000);
    deletetextsofstyle(*map, 4);
    deletesignsoftype(*map, 6);
    deleteselected(*map);
    EXPECT_EQ(history(), 0);
    EXPECT_EQ(map->texts(3).count(), 1u);
    EXPECT_EQ(map->signs(5).count(), 1u);
}

// Each bulk edit of one type, undone and redone as one step, and given a
// group by its caller, filling that group instead of the history.
TEST_F(SelectionTest, BulkEditsByTypeAreOneUndoStep)
{
    // With a null group, run records its own step in the map's history; with a group it adds its
    // entries there.
    struct tcase {
        const char *name;
        std::function<void(tafile &, tundogroup *)> run;
        std::function<std::string(const tafile &)> state;
    };
    // The state is six counts: lines of types 1 and 3, texts of types 3 and 6, signs 5 and 8. A
    // fresh map gives "3 0 3 0 3 0"; changing the texts from 3 to 6 makes it "3 0 0 3 3 0".
    auto counts = [](const tafile &m) {
        return std::to_string(m.lines(1).head ? chain(m, 1).size() : 0) + " " +
               std::to_string(chain(m, 3).size()) + " " + std::to_string(m.texts(3).count()) + " " +
               std::to_string(m.texts(6).count()) + " " + std::to_string(m.signs(5).count()) + " " +
               std::to_string(m.signs(8).count());
    };
    const std::vector<tcase> cases = {
        {"deletelines", [](tafile &m, tundogroup *g) { deletelinesoftype(m, 1, g); }, counts},
        {"deletetexts", [](tafile &m, tundogroup *g) { deletetextsofstyle(m, 3, g); }, counts},
        {"deletesigns", [](tafile &m, tundogroup *g) { deletesignsoftype(m, 5, g); }, counts},
        {"changetexts", [](tafile &m, tundogroup *g) { changetextstyle(m, 3, 6, g); }, counts},
        {"changesigns", [](tafile &m, tundogroup *g) { changesigntype(m, 5, 8, g); }, counts},
        {"changelines", [](tafile &m, tundogroup *g) { changelinetype(m, 1, 3, g); }, counts},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new map for each case starts with an empty history, as the count of 1 below requires.
        map = std::make_unique<tafile>();
        for (int i = 0; i < 3; ++i) {
            line({{float(i), 0}, {float(i), 1}});
            text(3, float(i * 10), 0);
            // At 10 apart no sign takes another's place. Three elements of each kind give the
            // three entries expected in the caller's group.
            sign(5, float(i * 10), 0);
        }
        const std::string before = c.state(*map);
        c.run(*map, nullptr);
        ASSERT_EQ(history(), 1);
        const std::string after = c.state(*map);
        EXPECT_NE(before, after);
        map->undo().undo();
        EXPECT_EQ(c.state(*map), before);
        map->undo().redo();
        EXPECT_EQ(c.state(*map), after);
        // Undone once more, so that the second run starts from the same state as the first.
        map->undo().undo();

        auto group = std::make_unique<tundogroup>(10);
        c.run(*map, group.get());
        EXPECT_EQ(history(), 1) << "the caller's group does not go to the history";
        EXPECT_EQ(group->entries().count(), 3);
        group->undo();
        EXPECT_EQ(c.state(*map), before);
        group->redo();
        EXPECT_EQ(c.state(*map), after);
        // The first step was undone and the group has since changed the same elements, so that
        // step is dropped before the group is added. With release() the history takes over the
        // group, and the test must not delete it.
        map->undo().clear();
        map->undo().add(group.release());
    }
}

// Taken out and refused by the filing, a sign would belong to no list.
TEST_F(SelectionTest, SignTypeChangeKeepsASignWhosePlaceIsTaken)
{
    tsign *a = sign(5, 0, 0);
    tsign *b = sign(5, 20, 0);
    tsign *occupant = sign(7, 20.3f, 0.1f);
    changesigntype(*map, 5, 7);
    EXPECT_EQ(a->number(), 7);
    EXPECT_EQ(b->number(), 5);
    EXPECT_EQ(map->signs(5).head(), b);
    EXPECT_EQ(map->signs(7).count(), 2u);
    map->undo().undo();
    EXPECT_EQ(map->signs(5).count(), 2u);
    EXPECT_EQ(map->signs(7).head(), occupant);
    EXPECT_EQ(map->signs(7).count(), 1u);
}

// Two squares side by side share one boundary line.
class SharedBoundaryTest : public SelectionTest
{
  protected:
    void SetUp() override
    {
        SelectionTest::SetUp();
        entry = map->addotdel("5");
        // Runs upwards, which suits the left ring. The right ring comes down this side, so contour
        // b links the line with forward 0.
        shared = line({{10, 0}, {10, 10}});
        // These three sides leave the gap from (10, 0) to (10, 10), which the shared line fills
        // between left[0] and left[1].
        for (const auto &[a, b] : std::vector<std::pair<tfloatpoint, tfloatpoint>>{
                 {{0, 0}, {10, 0}}, {{10, 10}, {0, 10}}, {{0, 10}, {0, 0}}})
            left.push_back(line({a, b}));
        for (const auto &[a, b] : std::vector<std::pair<tfloatpoint, tfloatpoint>>{
                 {{10, 0}, {20, 0}}, {{20, 0}, {20, 10}}, {{20, 10}, {10, 10}}})
            right.push_back(line({a, b}));
        a = contour(entry, "1", {{left[0]}, {shared}, {left[1]}, {left[2]}});
        b = contour(entry, "2", {{right[0]}, {right[1]}, {right[2]}, {shared, 0}});
        inside = sign(5, 5, 5);
        outside = sign(5, 50, 50);
    }

    totdel *entry = nullptr;
    tline *shared = nullptr;
    std::vector<tline *> left, right;
    tcontour *a = nullptr, *b = nullptr;
    tsign *inside = nullptr, *outside = nullptr;
};

// Of seven lines four remain: the three sides of the right square and the shared one, which b
// still needs.
TEST_F(SharedBoundaryTest, DeletingAContourKeepsTheSharedBoundaryAndUndoRestoresAll)
{
    a->selected = 1;
    deleteselected(*map);
    ASSERT_EQ(history(), 1);
    EXPECT_EQ(entry->contours, b);
    const std::vector<tline *> lines = chain(*map, 1);
    EXPECT_EQ(lines.size(), 4u);
    for (tline *l : left)
        EXPECT_EQ(std::count(lines.begin(), lines.end(), l), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), shared), 1);
    EXPECT_EQ(shared->selected, 0);
    // A back reference left behind would point to a contour that is no longer on the map.
    EXPECT_FALSE(lineknows(*shared, a));
    EXPECT_EQ(map->signs(5).head(), outside) << "the contents go with the contour";

    map->undo().undo();
    EXPECT_EQ(chain(*map, 1).size(), 7u);
    EXPECT_EQ(map->signs(5).count(), 2u);
    // The contour has to return to its old place before b, not merely to the compartment.
    ASSERT_EQ(entry->contours, a);
    EXPECT_EQ(a->next, b);
    EXPECT_TRUE(lineknows(*shared, a));
    EXPECT_TRUE(lineknows(*left[0], a));
    EXPECT_TRUE(a->calcarea());

    map->undo().redo();
    EXPECT_EQ(entry->contours, b);
    EXPECT_EQ(chain(*map, 1).size(), 4u);
}

// The rectangle reaches to 11 and holds the left square whole, but not b, which runs to 20. The
// shared line lies within it too and still stays because of b, so five of the eight lines are
// kept.
TEST_F(SharedBoundaryTest, SelectedByRectangleAndDeletedInOneStep)
{
    tline *far = line({{50, 50}, {60, 60}});
    selectinrect(*map, floatrect(-1, -1, 11, 11), srinside, true);
    EXPECT_EQ(far->selected, 0);
    deleteselected(*map);
    EXPECT_EQ(entry->contours, b);
    const std::vector<tline *> kept = chain(*map, 1);
    EXPECT_EQ(kept.size(), 5u);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), far), 1);
    map->undo().undo();
    EXPECT_EQ(chain(*map, 1).size(), 8u);
    EXPECT_EQ(entry->contours, a);
    EXPECT_TRUE(lineknows(*shared, a));
}

// The entry was taken out of the list with nothing recorded: it could not
// come back and nobody released it.
TEST_F(SharedBoundaryTest, DeletingASelectedCompartmentIsUndoable)
{
    totdel *other = map->addotdel("6");
    tline *lone = line({{30, 0}, {40, 0}, {40, 10}, {30, 0}});
    tcontour *c = contour(other, "1", {{lone}});
    entry->selected = 1;
    deleteselected(*map);
    ASSERT_EQ(map->otdels().count(), 1);
    EXPECT_EQ(map->otdels().at(0), other);
    // Both contours went with their compartment, so both back references must be gone before the
    // line counts as free to delete.
    EXPECT_TRUE(shared->candelete()) << "no line points into the deleted compartment";
    EXPECT_TRUE(lineknows(*lone, c));

    map->undo().undo();
    ASSERT_EQ(map->otdels().count(), 2);
    // Undo puts the compartment back at its old index, ahead of the one that stayed.
    EXPECT_EQ(map->otdels().at(0), entry);
    EXPECT_TRUE(lineknows(*shared, a));
    EXPECT_TRUE(lineknows(*shared, b));
    map->undo().redo();
    EXPECT_EQ(map->otdels().count(), 1);
    // The map and its history release the held compartment (the sanitizer checks).
}

// The ends are kept in the line's own direction, since direction tells the two kinds of tick
// apart.
struct ttick {
    tfloatpoint from, to;
};

// Turns the list round so that the ticks come in the order they were made, which is the order
// along the ridge line.
std::vector<ttick> ticks(const tafile &map, uint8_t type)
{
    std::vector<ttick> out;
    std::vector<tline *> lines = chain(map, type);
    // The newest line is at the head.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        out.push_back({(*it)->pointat((*it)->firstpoint), (*it)->pointat((*it)->lastpoint)});
    return out;
}

// The tolerance absorbs rounding in the float coordinates of ticks set at an angle.
void expectpoint(const tfloatpoint &p, float x, float y)
{
    EXPECT_NEAR(p.x, x, 1e-4);
    EXPECT_NEAR(p.y, y, 1e-4);
}

// At distances of 1 on a line of length 3 the ticks fall at 0, 1, 2 and 3, so both ends get one.
// For a line running towards positive x, the right side is negative y.
TEST_F(SelectionTest, RidgeTicksAlternateOnTheRightOfTheLine)
{
    tline *l = line({{0, 0}, {3, 0}});
    tundogroup *group = nullptr;
    // The group handed back is already in the map's history, unlike the group a caller passes to
    // the bulk edits, so the test does not release it.
    makeridge(*map, *l, 1, 1, 2, 1, 90, 90, 8, group);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(history(), 1);
    const std::vector<ttick> t = ticks(*map, 8);
    ASSERT_EQ(t.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        if (i % 2 == 0) { // first kind: from the line out, first height
            expectpoint(t[i].from, float(i), 0);
            expectpoint(t[i].to, float(i), -2);
        } else { // second kind: towards the line, second height
            expectpoint(t[i].from, float(i), -1);
            expectpoint(t[i].to, float(i), 0);
        }
    }
    map->undo().undo();
    EXPECT_TRUE(chain(*map, 8).empty());
}

// The distance still to go is carried across the vertices.
TEST_F(SelectionTest, RidgeSpacingRunsAroundCorners)
{
    // The repeated vertex makes a segment of zero length, which has no direction and must add
    // nothing to the distance. The third tick, 2 along the line, is 1.5 on the first segment and
    // 0.5 up the last: (1.5, 0.5).
    tline *l = line({{0, 0}, {1.5f, 0}, {1.5f, 0}, {1.5f, 1.5f}});
    tundogroup *group = nullptr;
    makeridge(*map, *l, 1, 0.5f, 1, 1, 90, 90, 8, group);
    const std::vector<ttick> t = ticks(*map, 8);
    ASSERT_EQ(t.size(), 4u);
    expectpoint(t[0].from, 0, 0);
    expectpoint(t[1].to, 1, 0);
    // Ticks at 0, 1, 2 (first distance after the second kind) and 2.5 (second distance).
    expectpoint(t[2].from, 1.5f, 0.5f);
    expectpoint(t[2].to, 2.5f, 0.5f); // on the right of the upward segment
    expectpoint(t[3].from, 2.5f, 1);
    expectpoint(t[3].to, 1.5f, 1);
}

TEST_F(SelectionTest, RidgeWithNothingToMakeHandsBackNoGroup)
{
    tline *dot = line({{5, 5}, {5, 5}, {5, 5}});
    // A value that is not null shows that makeridge itself writes the null. It is not an address
    // and must not be followed.
    tundogroup *group = reinterpret_cast<tundogroup *>(1);
    makeridge(*map, *dot, 1, 1, 2, 1, 90, 90, 8, group);
    EXPECT_EQ(group, nullptr);
    EXPECT_EQ(history(), 0);

    // Zero distances would place ticks without end; one tick at the start is all.
    tline *l = line({{0, 0}, {3, 0}});
    makeridge(*map, *l, 0, 0, 2, 1, 90, 90, 8, group);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(chain(*map, 8).size(), 1u);
}

} // namespace
