// Commands 34 to 36 (new, deleted and moved vertices) driven by synthetic
// mouse and key events through a small fake window: the line's vertices, the
// prompt, the map's changed flag and the undo history, checked on the map
// file's bytes saved before, after, after undo and after redo.
#include "shell/mapcommands.h"

#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "foundation/undo.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/elements/drobs.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/elemedit.h"
#include "shell/settings.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/shell/fakeview.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace
{

// The fake window of these tests. Both types answer 1, in step with lines(1) and fractions(1), the
// lists the tests look into.
class tvertexview : public kvtest::tfakeview
{
  public:
    tvertexview() : tfakeview("/tmp/kv-vertex/m.a") {}
    int32_t linetype() const override { return 1; }
    int32_t signtype() const override { return 1; }
};

// Saves the map under the given name and returns the whole file, so two states of a map can be
// compared byte for byte, including what the vertices alone do not show.
std::string savedbytes(tafile &map, const char *name)
{
    const std::string path = std::string("/tmp/kv-vertex/") + name;
    // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(map.save(path));
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

using tpoints = std::vector<std::pair<float, float>>;

// The coordinates of a line as plain pairs, which gtest can compare and print. lastpoint is
// included in the range, so a line of three vertices runs from firstpoint to firstpoint + 2.
tpoints vertices(const tline &line)
{
    tpoints out;
    for (int32_t i = line.firstpoint; i <= line.lastpoint; ++i)
        out.emplace_back(line.pointat(i).x, line.pointat(i).y);
    return out;
}

// One row: the command, the clicks given to it, and the shape and prompts expected once Esc has
// ended it.
struct tvertexcase {
    const char *what;
    uint8_t command;
    std::vector<tfloatpoint> clicks; // then Esc
    tpoints after;                   // the line's vertices; empty: unchanged
    // Written in UTF-8 here and converted to cp1251 before the comparison. Empty prompts and the
    // command's own name are not listed.
    std::vector<const char *> prompts;
};

// Makes sure the folder that the maps are saved to exists before the setup of the base class runs.
class VertexEdits : public kvtest::tcommandtest
{
  protected:
    void SetUp() override
    {
        std::filesystem::create_directories("/tmp/kv-vertex");
        tcommandtest::SetUp();
    }
};

TEST_F(VertexEdits, NewDeletedAndMovedVerticesAreUndoneAndRedoneToTheSameBytes)
{
    const tpoints line{{100, 500}, {500, 500}, {900, 500}};
    // The first click picks the line from 3 units beside it, and its place along the line picks
    // the segment or vertex: (700, 497) is on the second segment, so the new vertex goes between
    // 500 and 900, and (480, 503) is nearest to the middle vertex. Commands 34 and 36 take a
    // second click for the new place and then ask for a line again, hence the repeated first
    // prompt. A cancelled row has just the first click.
    const std::vector<tvertexcase> cases{
        {"new vertex on the first segment",
         34,
         {{300, 503}, {300, 700}},
         {{100, 500}, {300, 700}, {500, 500}, {900, 500}},
         {"Посочете линия", "Въведете точка", "Посочете линия"}},
        {"new vertex on the last segment goes before the last vertex",
         34,
         {{700, 497}, {700, 300}},
         {{100, 500}, {500, 500}, {700, 300}, {900, 500}},
         {"Посочете линия", "Въведете точка", "Посочете линия"}},
        {"a new vertex cancelled", 34, {{700, 497}}, {}, {"Посочете линия", "Въведете точка"}},
        {"the middle vertex deleted", 35, {{480, 503}}, {{100, 500}, {900, 500}}, {}},
        {"the first vertex stays", 35, {{110, 503}}, {}, {}},
        {"the last vertex stays", 35, {{880, 497}}, {}, {}},
        {"the middle vertex moved",
         36,
         {{450, 503}, {500, 800}},
         {{100, 500}, {500, 800}, {900, 500}},
         {"Посочете линия", "Въведете точка", "Посочете линия"}},
        {"the last vertex moved",
         36,
         {{850, 497}, {950, 400}},
         {{100, 500}, {500, 500}, {950, 400}},
         {"Посочете линия", "Въведете точка", "Посочете линия"}},
        {"a move cancelled", 36, {{450, 503}}, {}, {"Посочете линия", "Въведете точка"}},
    };
    for (const tvertexcase &k : cases) {
        SCOPED_TRACE(k.what);
        tvertexview v;
        tmapcommands c{v};
        tline *l = maptest::addline(*v.map, {{100, 500}, {500, 500}, {900, 500}});
        const std::string before = savedbytes(*v.map, "before.a");
        // Non-zero means unchanged. Checked before the command starts, so that a zero found later
        // is the command's doing.
        ASSERT_NE(v.map->saved, 0);
        for (const tfloatpoint &p : k.clicks)
            v.script.push_back([&c, p] { c.FormMouseDown(at(p.x, p.y)); });
        // Esc comes last in every row. It ends the command, either while it waits for a point or
        // when it asks for the next line.
        v.script.push_back([&c] { c.FormKeyPress(tcharevent{27}); });
        c.SelectMapCommand(k.command);
        while (!v.script.empty()) {
            // The event leaves the queue before it runs, so code that reads the script from inside
            // the event cannot run it a second time.
            auto event = std::move(v.script.front());
            v.script.pop_front();
            event();
        }
        // Esc must end the command without closing the window, and leave nothing waiting for a
        // click.
        EXPECT_FALSE(v.quitting);
        EXPECT_FALSE(c.waitingforpoint());
        std::vector<std::string> prompts;
        // Keeps the prompts of the single steps and drops the empty ones and the command's name.
        for (const std::string &p : v.prompts)
            if (!p.empty() && p != mapcommandname(k.command))
                prompts.push_back(p);
        std::vector<std::string> expected;
        for (const char *p : k.prompts)
            expected.push_back(cp1251::fromutf8(p));
        EXPECT_EQ(prompts, expected);
        // The edit changes the line in place: the same object is still the head of its list, and
        // no second line has appeared.
        ASSERT_EQ(v.map->lines(1).head, l);
        EXPECT_EQ(l->next, nullptr);
        // A refused or cancelled edit must leave no trace: same vertices, map still unchanged, and
        // no undo step that would do nothing.
        if (k.after.empty()) {
            EXPECT_EQ(vertices(*l), line);
            EXPECT_NE(v.map->saved, 0) << "unchanged, yet marked changed";
            EXPECT_EQ(v.map->undo().count(), 0);
            continue;
        }
        EXPECT_EQ(vertices(*l), k.after);
        EXPECT_EQ(v.map->saved, 0) << "changed, yet closing would not ask";
        // What the hit tests find follows the new shape.
        EXPECT_TRUE(l->bounds.containspoint(k.after[1].first, k.after[1].second));
        // The whole command is a single undo step, however many clicks it took.
        ASSERT_EQ(v.map->undo().count(), 1);
        const std::string after = savedbytes(*v.map, "after.a");
        v.map->undo().undo();
        EXPECT_EQ(vertices(*l), line);
        // Undo leaves the map marked as changed, even though its bytes match the first saved file
        // again.
        EXPECT_EQ(v.map->saved, 0);
        EXPECT_EQ(savedbytes(*v.map, "undone.a"), before);
        v.map->undo().redo();
        EXPECT_EQ(vertices(*l), k.after);
        EXPECT_EQ(savedbytes(*v.map, "redone.a"), after);
    }
}

// The line that the hit tests find at a point, or null.
const tline *lineat(kvtest::tfakeview &v, float x, float y)
{
    // findline fills in all of these, but just the file is used here: the line it hit is read from
    // that file's foundline. On a miss the function returns before file, which may still be null,
    // is used.
    tafile *file = nullptr;
    float fx = 0, fy = 0;
    int32_t segment = -1;
    if (!v.maps.findline(v.world, x, y, file, fx, fy, segment))
        return nullptr;
    return file->foundline;
}

// Two lines share the vertex at (500, 500); moving it through one of them
// moves the other too, which the hit tests must then find at its new place.
TEST_F(VertexEdits, AMovedSharedVertexTakesEveryLineThroughItToItsNewPlace)
{
    // One way of making the same move. The checks after it are the same for each, so the mouse and
    // the dialog must give the same result.
    struct tpath {
        const char *what;
        std::function<void(tvertexview &, tmapcommands &, tline &)> move;
    };
    const std::vector<tpath> paths{
        {"moved with the mouse",
         [](tvertexview &v, tmapcommands &c, tline &) {
             v.script.push_back([&c] { c.FormMouseDown(at(450, 503)); });
             v.script.push_back([&c] { c.FormMouseDown(at(500, 800)); });
             v.script.push_back([&c] { c.FormKeyPress(tcharevent{27}); });
             c.SelectMapCommand(36);
             while (!v.script.empty()) {
                 auto event = std::move(v.script.front());
                 v.script.pop_front();
                 event();
             }
         }},
        {"moved through the point dialog",
         [](tvertexview &v, tmapcommands &, tline &picked) {
             // The callback plays the part of the dialog: it puts in the new coordinates and
             // returns true to accept them. A failed ASSERT leaves just this lambda, so the loop
             // below checks the undo count again before going on.
             ASSERT_TRUE(
                 editpoint(v, *v.map, picked, nearestvertex(picked, 500, 500), [](float &x, float &y) {
                     x = 500;
                     y = 800;
                     return true;
                 }));
         }},
    };
    for (const tpath &k : paths) {
        SCOPED_TRACE(k.what);
        tvertexview v;
        tmapcommands c{v};
        tline *picked = maptest::addline(*v.map, {{100, 500}, {500, 500}, {900, 500}});
        tline *other = maptest::addline(*v.map, {{500, 500}, {500, 100}}, 2);
        // A copy, because the move changes the bounds of the line itself.
        const tfloatrect before = other->bounds;
        // Both probes lie 2 units beside the second line, which runs from y = 100 to 500. At y =
        // 300 it is found; y = 780 is past its end and finds nothing until the shared vertex has
        // moved to y = 800.
        ASSERT_EQ(lineat(v, 502, 300), other);
        EXPECT_EQ(lineat(v, 502, 780), nullptr);
        k.move(v, c, *picked);
        ASSERT_EQ(v.map->undo().count(), 1);
        ASSERT_EQ(vertices(*other), (tpoints{{500, 800}, {500, 100}}));
        // The second line was never picked, yet its bounds must grow to y = 800. With old bounds
        // its vertices would be right and the probe below could still miss it.
        EXPECT_TRUE(other->bounds.equals(floatrect(500, 100, 500, 800)));
        EXPECT_EQ(lineat(v, 502, 780), other);
        v.map->undo().undo();
        EXPECT_EQ(vertices(*other), (tpoints{{500, 500}, {500, 100}}));
        // Undo has to bring back the bounds as well as the points, and redo has to stretch them
        // again.
        EXPECT_TRUE(other->bounds.equals(before));
        EXPECT_EQ(lineat(v, 502, 780), nullptr);
        v.map->undo().redo();
        EXPECT_TRUE(other->bounds.equals(floatrect(500, 100, 500, 800)));
        EXPECT_EQ(lineat(v, 502, 780), other);
    }
}

// A vertex inserted next to, or deleted at, the shared (500, 500) gives the
// picked line new records; the other line keeps its point and its place.
TEST_F(VertexEdits, NewAndDeletedSharedVerticesLeaveTheOtherLineWhereItWas)
{
    // One row: a command with its clicks and the vertices the picked line must end with. The other
    // line is expected to stay the same in each row.
    struct tcase {
        const char *what;
        uint8_t command;
        std::vector<tfloatpoint> clicks;
        tpoints picked;
    };
    // The click at (480, 503) is nearest to the shared vertex, so that one is deleted. The click
    // at (700, 497) is on the segment that starts there, so the new vertex follows it.
    const std::vector<tcase> cases{
        {"the shared vertex deleted", 35, {{480, 503}}, {{100, 500}, {900, 500}}},
        {"a vertex inserted after it",
         34,
         {{700, 497}, {700, 800}},
         {{100, 500}, {500, 500}, {700, 800}, {900, 500}}},
    };
    for (const tcase &k : cases) {
        SCOPED_TRACE(k.what);
        tvertexview v;
        tmapcommands c{v};
        tline *picked = maptest::addline(*v.map, {{100, 500}, {500, 500}, {900, 500}});
        tline *other = maptest::addline(*v.map, {{500, 500}, {500, 100}}, 2);
        // Remembered to show that the second line keeps its bounds as well as its points.
        const tfloatrect before = other->bounds;
        for (const tfloatpoint &p : k.clicks)
            v.script.push_back([&c, p] { c.FormMouseDown(at(p.x, p.y)); });
        v.script.push_back([&c] { c.FormKeyPress(tcharevent{27}); });
        c.SelectMapCommand(k.command);
        while (!v.script.empty()) {
            auto event = std::move(v.script.front());
            v.script.pop_front();
            event();
        }
        ASSERT_EQ(vertices(*picked), k.picked);
        EXPECT_EQ(vertices(*other), (tpoints{{500, 500}, {500, 100}}));
        EXPECT_TRUE(other->bounds.equals(before));
        // The second line must still be found at its old place, 2 units beside its middle.
        EXPECT_EQ(lineat(v, 502, 300), other);
        v.map->undo().undo();
        // Undo gives the picked line its three vertices back, and again the second line must not
        // move with it.
        EXPECT_EQ(vertices(*picked), (tpoints{{100, 500}, {500, 500}, {900, 500}}));
        EXPECT_EQ(vertices(*other), (tpoints{{500, 500}, {500, 100}}));
        EXPECT_EQ(lineat(v, 502, 300), other);
    }
}

// The record that stands for a point of the store.
int32_t standsfor(const tpointstore &store, int32_t i)
{
    // A link of -1 ends the chain, so a record without a link stands for itself. Two points are
    // shared exactly when their chains end at the same record, which is how the test below tells
    // shared points from points that merely have equal coordinates.
    while (store.record(i).link != -1)
        i = store.record(i).link;
    return i;
}

// The middle vertex of the picked line, with a third line through it, moved
// onto the first point of another line: from then on the two share a record,
// which an undo must not take back with the picked line. The line that came
// along returns with it; undo and redo give the same bytes twice over.
TEST_F(VertexEdits, AVertexMovedOntoAnotherLinesPointLeavesThatLineWhereItWasOnUndo)
{
    // One way of making the move, by mouse or by dialog, both ending exactly on the first point of
    // the other line.
    struct tpath {
        const char *what;
        std::function<void(tvertexview &, tmapcommands &, tline &)> move;
    };
    const std::vector<tpath> paths{
        {"moved with the mouse",
         [](tvertexview &v, tmapcommands &c, tline &) {
             v.script.push_back([&c] { c.FormMouseDown(at(450, 503)); });
             // Exactly the first point of the third line added below, so the moved vertex joins
             // that point and does not just come to lie near it.
             v.script.push_back([&c] { c.FormMouseDown(at(700, 300)); });
             v.script.push_back([&c] { c.FormKeyPress(tcharevent{27}); });
             c.SelectMapCommand(36);
             while (!v.script.empty()) {
                 auto event = std::move(v.script.front());
                 v.script.pop_front();
                 event();
             }
         }},
        {"moved through the point dialog",
         [](tvertexview &v, tmapcommands &, tline &picked) {
             ASSERT_TRUE(
                 editpoint(v, *v.map, picked, nearestvertex(picked, 500, 500), [](float &x, float &y) {
                     x = 700;
                     y = 300;
                     return true;
                 }));
         }},
    };
    // The shapes before (0) and after (1) the move, for the picked line and for the one that
    // shares its middle vertex. The target line has a single shape, because it must not change at
    // any stage.
    const tpoints picked0{{100, 500}, {500, 500}, {900, 500}}, picked1{{100, 500}, {700, 300}, {900, 500}};
    const tpoints along0{{500, 500}, {300, 100}}, along1{{700, 300}, {300, 100}};
    const tpoints target{{700, 300}, {700, 100}};
    for (const tpath &k : paths) {
        SCOPED_TRACE(k.what);
        tvertexview v;
        tmapcommands c{v};
        tline *picked = maptest::addline(*v.map, {{100, 500}, {500, 500}, {900, 500}});
        tline *along = maptest::addline(*v.map, {{500, 500}, {300, 100}}, 2);
        tline *other = maptest::addline(*v.map, {{700, 300}, {700, 100}}, 2);
        // A reference, so every later look at the links sees the store as the last undo or redo
        // left it.
        const tpointstore &store = v.map->points();
        // The middle vertex is remembered by its index in the store, since the checks below are
        // about which record it leads to and not about its coordinates.
        const int32_t vertex = picked->firstpoint + 1;
        const tfloatrect before = other->bounds;
        const std::string unmoved = savedbytes(*v.map, "before.a");
        k.move(v, c, *picked);
        ASSERT_EQ(v.map->undo().count(), 1);
        ASSERT_EQ(vertices(*picked), picked1);
        EXPECT_EQ(vertices(*along), along1);
        EXPECT_EQ(vertices(*other), target);
        // Equal coordinates would not be enough here: the moved vertex and the target's first
        // point must now lead to the same record.
        EXPECT_EQ(standsfor(store, vertex), standsfor(store, other->firstpoint));
        const std::string moved = savedbytes(*v.map, "after.a");
        // Two rounds, because a link left behind by the first undo or redo might not show until
        // the step is run again.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            v.map->undo().undo();
            EXPECT_EQ(vertices(*picked), picked0);
            EXPECT_EQ(vertices(*along), along0);
            EXPECT_EQ(vertices(*other), target);
            EXPECT_TRUE(other->bounds.equals(before));
            // This probe lies 2 units beside the target line, halfway between its ends at y = 100
            // and y = 300.
            EXPECT_EQ(lineat(v, 702, 200), other);
            // Undo has to part the moved vertex from the target's point, yet keep it joined to the
            // line that came along. If the first link stayed, the target would be pulled to (500,
            // 500) with the picked line.
            EXPECT_NE(standsfor(store, vertex), standsfor(store, other->firstpoint));
            EXPECT_EQ(standsfor(store, vertex), standsfor(store, along->firstpoint));
            // The bytes cover what the vertices cannot show, so the saved map must match the one
            // from before the move in full.
            EXPECT_EQ(savedbytes(*v.map, "undone.a"), unmoved);
            v.map->undo().redo();
            EXPECT_EQ(vertices(*picked), picked1);
            EXPECT_EQ(vertices(*along), along1);
            EXPECT_EQ(vertices(*other), target);
            EXPECT_EQ(standsfor(store, vertex), standsfor(store, other->firstpoint));
            EXPECT_EQ(savedbytes(*v.map, "redone.a"), moved);
        }
    }
}

// One row: whether the option to ask is on, what the user answers, and whether the label should be
// gone afterwards.
struct tfractiondelete {
    bool confirm, answer, deleted;
};

// Command 45 deletes the fraction label clicked, asking first when told to.
TEST_F(VertexEdits, AFractionLabelIsDeletedAndUndoneToTheSameBytes)
{
    // These tables are shared by the whole program, so the entries the label uses are set here:
    // numerator and denominator both take text type 3, with a size of 10 each way.
    tdrobtype &type = drobtypes()[1];
    type.numtype = type.dentype = 3;
    texttypes()[3].style.swidth = texttypes()[3].style.sheight = 10;
    // The first row answers no with asking turned off, and the label is still deleted: the answer
    // counts only when the question is put.
    for (const tfractiondelete k : {tfractiondelete{false, false, true}, tfractiondelete{true, true, true},
                                    tfractiondelete{true, false, false}}) {
        SCOPED_TRACE(std::to_string(k.confirm) + std::to_string(k.answer));
        shelloptions().confirmdel = k.confirm;
        tvertexview v;
        v.answer = k.answer;
        tmapcommands c{v};
        maptest::addline(*v.map, {{0, 0}, {1000, 0}});
        // newdrob sets this pointer. The label is filled in and placed before it goes into the
        // map.
        tdrob *label = nullptr;
        newdrob(label);
        label->setnumerator("12");
        label->setdenominator("3");
        label->MoveTo(150, 850);
        ASSERT_TRUE(v.map->insertfraction(label, label->drobtype()));
        const std::string before = savedbytes(*v.map, "before.a");
        ASSERT_TRUE(c.commandavailable(45));
        c.SelectMapCommand(45);
        // Given directly, with no script and no Esc: one click, 2 units across and 1 up or down
        // from the label's position, does the whole job.
        c.FormMouseDown(at(152, 851));
        EXPECT_EQ(v.questions.size(), k.confirm ? 1u : 0u);
        EXPECT_EQ(v.map->fractions(1).head() == nullptr, k.deleted);
        EXPECT_EQ(v.map->undo().count(), k.deleted ? 1 : 0);
        // A refused deletion leaves the label in its list, adds no undo step and does not mark the
        // map as changed.
        EXPECT_EQ(v.map->saved == 0, k.deleted);
        if (!k.deleted)
            continue;
        // The label found by the click must be forgotten once it has left the list, or later code
        // would act on a deleted label.
        EXPECT_EQ(v.map->foundfraction, nullptr);
        const std::string after = savedbytes(*v.map, "after.a");
        // Shows that the deletion does reach the file. Were both files equal, the comparisons
        // after undo and redo would prove nothing.
        EXPECT_NE(after, before);
        v.map->undo().undo();
        // Undo puts back the very same object and not a copy, so the label has to stay alive while
        // the undo step holds it.
        EXPECT_EQ(v.map->fractions(1).head(), label);
        EXPECT_EQ(savedbytes(*v.map, "undone.a"), before);
        v.map->undo().redo();
        EXPECT_EQ(savedbytes(*v.map, "redone.a"), after);
    }
}

} // namespace
