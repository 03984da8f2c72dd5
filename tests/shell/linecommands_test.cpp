// Line construction commands through the command state machine, driven by
// synthetic mouse and key events through a fake window. Joining: which ends
// meet, when the user is asked, when contours forbid it, and that the join is
// undone and redone to the same saved map. The node point: where the lines
// are split, and that the history goes.
#include "shell/mapcommands.h"

#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "foundation/undo.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/settings.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/shell/fakeview.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

// Exact, without a tolerance: 400 and 400.005 are different points. It stands in the global
// namespace because the vector comparison and the test macros look it up by argument type and
// would not find it in the unnamed namespace below.
bool operator==(const tfloatpoint &p, const tfloatpoint &q)
{
    return p.x == q.x && p.y == q.y;
}

namespace
{

using kvtest::tfakeview;

// Queues input for a fake view and compares maps by the bytes they are saved as. Events have to be
// queued before the command is selected, because these commands do their waiting inside
// SelectMapCommand.
class LineCommands : public kvtest::tcommandtest
{
  protected:
    // Queued clicks, each followed by a note of the prompt it left.
    void click(tfakeview &v, tmapcommands &c, float x, float y)
    {
        v.script.push_back([&c, x, y] { c.FormMouseDown(at(x, y)); });
        // An event of its own, run after the click's, so that it reads the prompt the command has
        // moved on to.
        v.script.push_back([&v, this] { prompts.push_back(v.status2); });
    }
    static void esc(tfakeview &v, tmapcommands &c)
    {
        // 27 is the character code of Esc.
        v.script.push_back([&c] { c.FormKeyPress(tcharevent{27}); });
    }
    static std::vector<tline *> lines(tafile &m)
    {
        std::vector<tline *> out;
        // Looks at type 1 alone, where the fixture's lines are filed. Lines drawn by a command can
        // be of another type and are missed here.
        for (tline *l = m.lines(1).head; l; l = l->next)
            out.push_back(l);
        return out;
    }
    static std::vector<tfloatpoint> points(const tline &l)
    {
        std::vector<tfloatpoint> out;
        // lastpoint is the index of the last point itself, not one past it.
        for (int32_t i = l.firstpoint; i <= l.lastpoint; ++i)
            out.push_back(l.pointat(i));
        return out;
    }
    // Saves the map and returns the file's bytes, so two states can be compared whole, including
    // what the tests do not look at one by one.
    std::string saved(tafile &m, const char *name)
    {
        const std::string path = (dir.path() / name).string();
        EXPECT_TRUE(m.save(path));
        // Leaves the map marked as changed, as an edit does, so that taking a snapshot does not
        // count as the user's save.
        m.saved = 0;
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    kvtest::ttempdir dir{"kv_linecommands"};
    std::vector<std::string> prompts;
};

// One pair of lines to join, with the expected question, refusal and resulting points.
struct tjoincase {
    const char *what;
    std::vector<tfloatpoint> a, b;
    // 0 none, 1 both lines in one contour, 2 each in a contour of its own
    int contours;
    // The reply the fake gives if a question comes up. Where none is expected it has no effect on
    // the result.
    bool answer;
    bool asked;
    bool refused;
    std::vector<tfloatpoint> joined; // empty: not joined
};

TEST_F(LineCommands, EndsMeetByThePairingAndTheUserOrTheContoursDecide)
{
    const float y = 500;
    // The first four cases cover the pairings of ends. The result runs from the free end of the
    // first line to the free end of the second, so lines are reversed where needed, and a shared
    // point is kept once. Across a gap both points stay: 400 and 400.005 give four points. That
    // case answers no, so it could not join if a question were asked.
    const std::vector<tjoincase> cases{
        {"end to start",
         {{0, y}, {400, y}},
         {{400, y}, {800, y}},
         0,
         true,
         false,
         false,
         {{0, y}, {400, y}, {800, y}}},
        {"start to start",
         {{400, y}, {0, y}},
         {{400, y}, {800, y}},
         0,
         true,
         false,
         false,
         {{0, y}, {400, y}, {800, y}}},
        {"start to end",
         {{400, y}, {0, y}},
         {{800, y}, {400, y}},
         0,
         true,
         false,
         false,
         {{0, y}, {400, y}, {800, y}}},
        {"end to end",
         {{0, y}, {400, y}},
         {{800, y}, {400, y}},
         0,
         true,
         false,
         false,
         {{0, y}, {400, y}, {800, y}}},
        {"0.005 apart, no question",
         {{0, y}, {400, y}},
         {{400.005f, y}, {800, y}},
         0,
         false,
         false,
         false,
         {{0, y}, {400, y}, {400.005f, y}, {800, y}}},
        {"0.5 apart, asked and joined",
         {{0, y}, {400, y}},
         {{400.5f, y}, {800, y}},
         0,
         true,
         true,
         false,
         {{0, y}, {400, y}, {400.5f, y}, {800, y}}},
        {"0.5 apart, asked and refused",
         {{0, y}, {400, y}},
         {{400.5f, y}, {800, y}},
         0,
         false,
         true,
         false,
         {}},
        {"touching, in one contour",
         {{0, y}, {400, y}},
         {{400, y}, {800, y}},
         1,
         true,
         false,
         false,
         {{0, y}, {400, y}, {800, y}}},
        {"touching, in different contours",
         {{0, y}, {400, y}},
         {{400, y}, {800, y}},
         2,
         true,
         false,
         true,
         {}},
    };
    for (const tjoincase &k : cases) {
        SCOPED_TRACE(k.what);
        prompts.clear();
        tfakeview v;
        v.answer = k.answer;
        tmapcommands c{v};
        tafile &m = *v.map;
        tline *a = maptest::addline(m, k.a);
        tline *b = maptest::addline(m, k.b);
        // Leads from (800, 500) back to (0, 500) and so closes the ring of the contour cases. It
        // is in the map in every case, hence three lines before a join and two after.
        tline *closing = maptest::addline(m, {{800, y}, {400, 900}, {0, y}});
        tcontour *ring = nullptr;
        if (k.contours == 1) {
            // Both lines are in the same ring, so the joined line can stand for the two of them.
            ring = maptest::addring(m, maptest::otdel(m, "1"), "a", {{a, true}, {b, true}, {closing, true}});
        } else if (k.contours == 2) {
            // Here each contour holds one of the pair and they share the closing line. A join
            // would give each ring a stretch that belongs to the other.
            maptest::addring(m, maptest::otdel(m, "1"), "a", {{a, true}, {closing, true}});
            maptest::addring(m, maptest::otdel(m, "1"), "b", {{b, true}, {closing, false}});
        }
        const std::string before = saved(m, "before.a");

        // Two units off the lines and halfway along them, well away from the joint at 400, so it
        // is clear which line is picked.
        click(v, c, 200, y + 2);
        click(v, c, 600, y + 2);
        // The command goes on to ask for another pair after a join or a refusal; this key ends
        // that wait.
        esc(v, c);
        c.SelectMapCommand(10);
        EXPECT_TRUE(v.script.empty());
        EXPECT_FALSE(v.quitting);
        ASSERT_EQ(prompts.size(), 2u);
        EXPECT_EQ(prompts[0], "Посочете втора линия"_w);
        EXPECT_EQ(prompts[1], "Посочете линия"_w) << "the next pair is asked for";
        EXPECT_EQ(v.questions.size(), k.asked ? 1u : 0u);
        if (k.refused) {
            ASSERT_EQ(v.messages.size(), 1u);
            EXPECT_EQ(v.messages[0], "Линиите не могат да се обединят"_w);
        } else {
            EXPECT_TRUE(v.messages.empty());
        }
        // A join that was declined or forbidden leaves no trace: three lines, no undo item and the
        // same file.
        if (k.joined.empty()) {
            EXPECT_EQ(lines(m).size(), 3u);
            EXPECT_EQ(m.undo().count(), 0);
            EXPECT_EQ(saved(m, "kept.a"), before);
            continue;
        }
        ASSERT_EQ(lines(m).size(), 2u);
        // The first line is the one that survives, so the pointer taken before the join is still
        // good and now shows the joined points.
        EXPECT_EQ(points(*a), k.joined);
        EXPECT_EQ(m.saved, 0);
        if (ring) {
            ASSERT_EQ(ring->ringcount(), 2) << "the second line left the ring";
            EXPECT_EQ(ring->ringline(0), a);
            EXPECT_EQ(ring->ringline(1), closing);
        }

        // Undone and redone to the same map file, byte for byte.
        ASSERT_EQ(m.undo().count(), 1);
        const std::string joined = saved(m, "joined.a");
        // Without a difference here, the comparison after the undo would prove nothing.
        EXPECT_NE(joined, before);
        ASSERT_TRUE(m.undo().undo());
        EXPECT_EQ(saved(m, "undone.a"), before);
        EXPECT_EQ(lines(m).size(), 3u);
        EXPECT_EQ(points(*a), k.a);
        // Reads through the pointer taken before the join, which works because the undo brings
        // back the same line object and not a copy.
        EXPECT_EQ(points(*b), k.b);
        if (ring) {
            EXPECT_EQ(ring->ringcount(), 3);
        }
        ASSERT_TRUE(m.undo().redo());
        EXPECT_EQ(saved(m, "redone.a"), joined);
        EXPECT_EQ(points(*a), k.joined);
    }
}

// The second line of a join belongs to the join's undo item: undoing back
// past the join to the drawing of that line, and forward again, never uses a
// line that was freed.
TEST_F(LineCommands, UndoBeforeTheJoinReachesTheDrawnLine)
{
    tfakeview v;
    tmapcommands c{v};
    tafile &m = *v.map;
    const float y = 500;
    tline *a = maptest::addline(m, {{0, y}, {400, y}});
    const std::string before = saved(m, "before.a");

    // A new line from the end of the first, then the two joined.
    click(v, c, 400, y);
    click(v, c, 800, y);
    esc(v, c);
    // Command 6 asks for a further line after the first Esc. The join is selected during that
    // wait, so it runs nested inside the SelectMapCommand call below.
    v.script.push_back([&c] { c.SelectMapCommand(10); });
    click(v, c, 200, y + 2);
    click(v, c, 600, y + 2);
    esc(v, c);
    c.SelectMapCommand(6);
    EXPECT_TRUE(v.script.empty());
    // linecount is used because the drawn line is not of type 1, and lines() would miss it.
    ASSERT_EQ(m.linecount(), 1);
    EXPECT_EQ(points(*a), (std::vector<tfloatpoint>{{0, y}, {400, y}, {800, y}}));
    // One item for the drawing and one for the join.
    ASSERT_EQ(m.undo().count(), 2);
    const std::string joined = saved(m, "joined.a");

    // The first undo brings the second line back and the next one takes it out as a drawn line.
    // Both items must mean the same object.
    ASSERT_TRUE(m.undo().undo());
    ASSERT_TRUE(m.undo().undo());
    EXPECT_EQ(saved(m, "before2.a"), before);
    ASSERT_TRUE(m.undo().redo());
    ASSERT_TRUE(m.undo().redo());
    EXPECT_EQ(saved(m, "joined2.a"), joined);
    // A new edit drops the redo tail; the item and its line go with the history.
    ASSERT_TRUE(m.undo().undo());
    // The join now waits in the redo tail while its second line is back in the map.
    EXPECT_EQ(m.linecount(), 2);
    // Dropping the history must not free that line, since the map holds it again; the count stays
    // at two.
    m.undo().clear();
    EXPECT_EQ(m.linecount(), 2);
}

// Two lines, the points where they are picked, and how many lines there are afterwards.
struct tnodecase {
    const char *what;
    std::vector<tfloatpoint> a, b;
    tfloatpoint pa, pb; // where each is picked
    int32_t lines;      // afterwards; 2 when nothing happened
    bool message;
};

TEST_F(LineCommands, NodePointSplitsBothLinesWhereTheyCross)
{
    // The crossing is at (500, 500). Two lines cut there make four, while a line that merely ends
    // there stays whole, which makes three. An end at 500.08 is close enough and is moved onto the
    // crossing. Two ends that touch, at 400 and 400.05, give neither a split nor a message; lines
    // that do not meet give the message.
    const std::vector<tnodecase> cases{
        {"crossing", {{0, 500}, {1000, 500}}, {{500, 0}, {500, 1000}}, {200, 502}, {502, 800}, 4, false},
        {"one ends on the other",
         {{0, 500}, {1000, 500}},
         {{500, 500}, {500, 1000}},
         {200, 502},
         {502, 800},
         3,
         false},
        {"an end snapped within the tolerance",
         {{0, 500}, {1000, 500}},
         {{500, 500.08f}, {500, 1000}},
         {200, 502},
         {502, 800},
         3,
         false},
        {"ends touching: nothing",
         {{0, 500}, {400, 500}},
         {{400.05f, 500}, {800, 500}},
         {200, 502},
         {600, 502},
         2,
         false},
        {"apart", {{0, 500}, {400, 500}}, {{600, 0}, {600, 1000}}, {200, 502}, {602, 800}, 2, true},
    };
    for (const tnodecase &k : cases) {
        SCOPED_TRACE(k.what);
        prompts.clear();
        tfakeview v;
        tmapcommands c{v};
        tafile &m = *v.map;
        tline *a = maptest::addline(m, k.a);
        maptest::addline(m, k.b);
        // Puts an item into the history beforehand, so that a count of 0 shows it was cleared and
        // 1 shows it was left alone.
        m.undo().add(new treverselinecmd(m, a));
        // Starts as saved, so a 0 afterwards comes from the command.
        m.saved = 1;
        click(v, c, k.pa.x, k.pa.y);
        click(v, c, k.pb.x, k.pb.y);
        esc(v, c);
        c.SelectMapCommand(12);
        EXPECT_TRUE(v.script.empty());
        // The prompt returns to the first line whether or not anything was split.
        EXPECT_EQ(prompts, (std::vector<std::string>{std::string("Посочете втора линия"_w),
                                                     std::string("Посочете линия"_w)}));
        EXPECT_EQ(m.linecount(), k.lines);
        EXPECT_EQ(v.messages.size(), k.message ? 1u : 0u);
        if (k.message) {
            EXPECT_EQ(v.messages[0], "Линиите не се пресичат"_w);
        }
        const bool split = k.lines > 2;
        EXPECT_EQ(m.undo().count(), split ? 0 : 1) << "a split clears the history";
        EXPECT_EQ(m.saved, split ? 0 : 1);
        if (split) {
            // Every part ends or starts at the crossing.
            int atcrossing = 0;
            // Each part has exactly one end at the crossing, so the count equals the number of
            // lines. The comparison is exact, which also shows that the end at 500.08 was moved.
            for (tline *l : lines(m))
                for (int32_t i : {l->firstpoint, l->lastpoint})
                    if (l->pointat(i) == tfloatpoint{500, 500})
                        ++atcrossing;
            EXPECT_EQ(atcrossing, k.lines);
        }
    }
}

// A click, or a key when key is set.
struct tevent {
    // Used when key is 0.
    float x = 0, y = 0;
    uint8_t key = 0;
};
tevent key(uint8_t k)
{
    return {0, 0, k};
}

// A starting line, the command and its events, and the lines expected in the whole map afterwards.
struct tbuildcase {
    const char *what;
    uint8_t command;
    std::vector<tfloatpoint> line; // filed under type 1; closed and a contour's with contour
    bool contour;
    std::vector<tevent> events;
    // Every line afterwards, in any order; the first line's dash phase.
    std::vector<std::vector<tfloatpoint>> lines;
    // Points added before the old start shift where the pattern begins. With 100 units put in
    // front the phase is -100, and the dashes on the old part stay where they were.
    float dashphase;
    std::string_view message; // empty: none
};

TEST_F(LineCommands, ExtendingContinuingAndNewLinesAlongALine)
{
    // The first click picks the line and, for 11 and 19, the end nearer to it: 590 picks the end
    // at 600, 210 the start at 200. Later points are projected where the direction is fixed: (800,
    // 650) becomes (800, 500) for the straight continuation, (350, 800) becomes (300, 800) for the
    // perpendicular and (500, 700) becomes (500, 600) for the parallel. The double line takes its
    // distance from the point, here 50, and copies the whole length.
    const std::vector<tbuildcase> cases{
        {"extended point by point from its end",
         11,
         {{200, 500}, {600, 500}},
         false,
         {{590, 502}, {800, 500}, {800, 700}, key(27), key(27)},
         {{{200, 500}, {600, 500}, {800, 500}, {800, 700}}},
         0,
         {}},
        {"extended from its start: the dash pattern keeps its place",
         11,
         {{200, 500}, {600, 500}},
         false,
         {{210, 502}, {100, 500}, key(27), key(27)},
         {{{100, 500}, {200, 500}, {600, 500}}},
         -100,
         {}},
        {"extended and closed",
         11,
         {{200, 500}, {600, 500}, {600, 800}},
         false,
         {{598, 790}, {200, 800}, key('c'), key(27)},
         {{{200, 500}, {600, 500}, {600, 800}, {200, 800}, {200, 500}}},
         0,
         {}},
        {"a contour's line is not extended",
         11,
         {{200, 200}, {600, 200}, {600, 600}, {200, 600}},
         true,
         {{590, 202}, key(27)},
         {{{200, 200}, {600, 200}, {600, 600}, {200, 600}, {200, 200}}},
         0,
         "Линията е част от контур"_w},
        {"continued straight to the projection",
         19,
         {{200, 500}, {600, 500}},
         false,
         {{590, 502}, {800, 650}, key(27)},
         {{{200, 500}, {600, 500}, {800, 500}}},
         0,
         {}},
        {"continued straight from its start",
         19,
         {{200, 500}, {600, 500}},
         false,
         {{210, 502}, {100, 600}, key(27)},
         {{{100, 500}, {200, 500}, {600, 500}}},
         -100,
         {}},
        {"perpendicular",
         17,
         {{0, 500}, {1000, 500}},
         false,
         {{300, 502}, {300, 600}, {350, 800}, key(27)},
         {{{0, 500}, {1000, 500}}, {{300, 600}, {300, 800}}},
         0,
         {}},
        {"parallel",
         18,
         {{0, 500}, {1000, 500}},
         false,
         {{300, 502}, {300, 600}, {500, 700}, key(27)},
         {{{0, 500}, {1000, 500}}, {{300, 600}, {500, 600}}},
         0,
         {}},
        {"double line through a point, asked again on the line",
         15,
         {{0, 500}, {1000, 500}},
         false,
         {{300, 502}, {300, 500}, {300, 550}},
         {{{0, 500}, {1000, 500}}, {{0, 550}, {1000, 550}}},
         0,
         {}},
    };
    const auto everyline = [](tafile &m) {
        std::vector<std::vector<tfloatpoint>> out;
        // Goes through the line types in turn, since a new line need not be filed under the type
        // of the one it was built on.
        for (int type = 0; type < tafile::linetypes; ++type)
            for (tline *l = m.lines(uint8_t(type)).head; l; l = l->next)
                out.push_back(points(*l));
        const auto less = [](const std::vector<tfloatpoint> &p, const std::vector<tfloatpoint> &q) {
            return std::lexicographical_compare(p.begin(), p.end(), q.begin(), q.end(), [](auto a, auto b) {
                return std::make_pair(a.x, a.y) < std::make_pair(b.x, b.y);
            });
        };
        // Sorted by points, so the result does not depend on the type or the order of filing.
        std::sort(out.begin(), out.end(), less);
        return out;
    };
    for (const tbuildcase &k : cases) {
        SCOPED_TRACE(k.what);
        tfakeview v;
        tmapcommands c{v};
        tafile &m = *v.map;
        // An outline is a single closed line, so the first line of its ring is the whole of it.
        tline *line = k.contour ? maptest::addoutline(m, maptest::otdel(m, "1"), "a", k.line)->ringline(0)
                                : maptest::addline(m, k.line);
        const std::string before = saved(m, "before.a");
        // Command 15 gets its events after it has been selected; the others take theirs from the
        // queue while SelectMapCommand runs. The name hides the fixture's click() inside this
        // loop, so events are queued directly.
        const bool click = k.command == 15;
        if (click)
            c.SelectMapCommand(k.command);
        for (const tevent &e : k.events) {
            if (e.key)
                v.script.push_back([&c, e] { c.FormKeyPress(tcharevent{e.key}); });
            else
                v.script.push_back([&c, e] { c.FormMouseDown(at(e.x, e.y)); });
        }
        if (!click)
            c.SelectMapCommand(k.command);
        // Runs what no wait has taken. The event is moved out and removed before it is called,
        // because a command that starts waiting takes events from this same queue and would
        // otherwise meet the running one again.
        while (!v.script.empty()) {
            auto event = std::move(v.script.front());
            v.script.pop_front();
            event();
        }
        EXPECT_FALSE(v.quitting) << "every wait ended";
        EXPECT_FALSE(c.waitingforpoint());
        // A sorted copy, in the same order as everyline uses, because the case itself is const.
        auto expected = k.lines;
        std::sort(expected.begin(), expected.end(), [](const auto &p, const auto &q) {
            return std::lexicographical_compare(p.begin(), p.end(), q.begin(), q.end(), [](auto a, auto b) {
                return std::make_pair(a.x, a.y) < std::make_pair(b.x, b.y);
            });
        });
        EXPECT_EQ(everyline(m), expected);
        // Read through the pointer taken before the command, so the edited line has to be the same
        // object.
        EXPECT_FLOAT_EQ(line->dashphase, k.dashphase);
        // A message means the command refused: no undo item, and the file is as it was.
        if (!k.message.empty()) {
            EXPECT_EQ(v.messages, std::vector<std::string>{std::string(k.message)});
            EXPECT_EQ(m.undo().count(), 0);
            EXPECT_EQ(saved(m, "kept.a"), before);
            continue;
        }
        EXPECT_TRUE(v.messages.empty());
        // One undo item, undone and redone to the same map file.
        ASSERT_EQ(m.undo().count(), 1);
        // Taken before the undo, as the state the redo has to reach again. Two points added one
        // after the other still make a single item.
        const std::string edited = saved(m, "edited.a");
        ASSERT_TRUE(m.undo().undo());
        EXPECT_EQ(saved(m, "undone.a"), before);
        ASSERT_TRUE(m.undo().redo());
        EXPECT_EQ(saved(m, "redone.a"), edited);
    }
}

} // namespace
