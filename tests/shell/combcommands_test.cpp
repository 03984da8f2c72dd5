// The double line at a distance (14) and the comb line (72) through the
// command state machine and a fake window: what each step asks, the lines
// made on the side pointed at, the dialog's values in map units at the map
// scale, and one undo step that gives back the same saved map.
#include "shell/mapcommands.h"

#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/mapcommands_comb.h"
#include "shell/settings.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/shell/fakeview.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using kvtest::tfakeview;

// A click, or Esc when esc is set.
struct tstep {
    // Map units, handed to at() to build the mouse event; ignored when esc is set, since the step
    // then becomes key code 27.
    float x = 0, y = 0;
    bool esc = false;
};
const tstep esc{0, 0, true};

using tpath = std::vector<tfloatpoint>;

// One run of a command against a map holding a single line. The dialog function gets the shared
// lineparams(), so whatever it writes there is what the command works with; its return value
// stands for accepting or cancelling.
struct tcombcase {
    const char *what;
    uint8_t command;
    float mapscale;
    // What the user does in the dialog; false cancels it.
    std::function<bool(tlineparams &)> dialog;
    // Played in order, each followed by a reading of the prompt, so prompts holds as many entries
    // as steps.
    std::vector<tstep> steps;
    // The prompt after each step, and once the command is back.
    std::vector<std::string> prompts;
    // Every line but the one from (100, 500) to (900, 500), in any order; none: nothing made.
    std::vector<tpath> made;
};

// Line parameters and map scale are global, so the fixture resets them around each test; otherwise
// a distance typed in one test would be offered in the next.
class CombCommands : public kvtest::tcommandtest
{
  protected:
    void SetUp() override
    {
        tcommandtest::SetUp();
        lineparams().reset();
    }
    void TearDown() override
    {
        // The cases overwrite this global scale, and one of them leaves a value other than 10000.
        enginevars().mapscale = 10000;
        lineparams().reset();
        tcommandtest::TearDown();
    }

    // Returns the file's bytes, so two states of the map can be compared as whole saved files
    // instead of field by field. The saved flag is put back to 0 afterwards, so taking a snapshot
    // doesn't leave the map marked as saved.
    std::string saved(tafile &m, const char *name)
    {
        const std::string path = (dir.path() / name).string();
        EXPECT_TRUE(m.save(path));
        m.saved = 0;
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Every line of the map but the given one, sorted.
    static std::vector<tpath> others(tafile &m, const tline *given)
    {
        std::vector<tpath> out;
        for (int type = 0; type < tafile::linetypes; ++type)
            for (tline *l = m.lines(uint8_t(type)).head; l; l = l->next)
                if (l != given) {
                    out.emplace_back();
                    // lastpoint is inclusive, and the points keep their stored order, so a line's
                    // direction is part of the comparison.
                    for (int32_t i = l->firstpoint; i <= l->lastpoint; ++i)
                        out.back().push_back(l->pointat(i));
                }
        sortpaths(out);
        return out;
    }
    // Gives both sides of a comparison the same order, because near() pairs paths by position.
    // With whole-number keys a foot at 499.9999 and one at 500 both sort as 500; sorting on the
    // raw floats could pair a tick with the wrong neighbour.
    static void sortpaths(std::vector<tpath> &paths)
    {
        // Rounded, as a tick's foot may stand a rounding error off the line.
        const auto key = [](const tpath &p) {
            std::vector<std::pair<long, long>> k;
            for (const tfloatpoint &q : p)
                k.emplace_back(std::lround(q.x), std::lround(q.y));
            return k;
        };
        std::sort(paths.begin(), paths.end(),
                  [&](const tpath &a, const tpath &b) { return key(a) < key(b); });
    }

    kvtest::ttempdir dir{"kv_combcommands"};
};

// Ticks of the comb at 0, 250, 500 and 750 along the line, heights 20 and 10
// in turn, standing up (dy > 0) or down.
std::vector<tpath> ticks(float dy)
{
    // For dy = 1 the ticks stand at x = 100, 350, 600 and 850 with tips at y = 520, 510, 520 and
    // 510. The odd ones run from tip to foot, the reverse of the even ones, and near() would fail
    // if that direction changed.
    std::vector<tpath> out;
    for (int i = 0; i < 4; ++i) {
        const float x = 100 + 250.0f * float(i);
        const float tip = 500 + dy * (i % 2 == 0 ? 20 : 10);
        if (i % 2 == 0)
            out.push_back({{x, 500}, {x, tip}});
        else
            out.push_back({{x, tip}, {x, 500}});
    }
    return out;
}

// Compares path by path and point by point, so both lists must already be sorted; coordinates may
// differ by up to 0.001.
bool near(const std::vector<tpath> &a, const std::vector<tpath> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return false;
        for (size_t k = 0; k < a[i].size(); ++k)
            if (std::fabs(a[i][k].x - b[i][k].x) > 1e-3 || std::fabs(a[i][k].y - b[i][k].y) > 1e-3)
                return false;
    }
    return true;
}

// Spells out the paths for the failure message.
std::string text(const std::vector<tpath> &paths)
{
    std::string out;
    for (const tpath &p : paths) {
        out += "[";
        for (const tfloatpoint &q : p)
            out += " (" + std::to_string(q.x) + ", " + std::to_string(q.y) + ")";
        out += " ]\n";
    }
    return out;
}

TEST_F(CombCommands, DoubleLinesAndCombsOnTheSidePointedAtAreOneUndoStep)
{
    const std::string side("Посочете страната на втората линия"_w);
    // Expected in the status bar when command 14 has finished or was cancelled and waits for its
    // next line. The comb instead goes back to asking for a line, and leaves an empty prompt after
    // Esc.
    const std::string named("Двойна линия"_w);
    const std::string pick("Посочете линия"_w);
    const std::string combside("Посочете страната на гребена"_w);
    // 25 mm apart, 2 and 1 mm high: 250 and 20, 10 at 1:10 000.
    const auto comb = [](tlineparams &p) {
        // The line is 800 units long, so a spacing of 250 fits ticks at 0, 250, 500 and 750; the
        // next, at 1000, would lie past the end. The heights stay as reset() left them.
        p.comb.firstdistance = p.comb.seconddistance = 25;
        return true;
    };
    const std::vector<tcombcase> cases{
        {"double line at the distance typed, above",
         14,
         10000,
         [](tlineparams &p) {
             p.doubledistance = 50;
             return true;
         },
         {{300, 502}, {300, 600}},
         {side, named},
         {{{100, 550}, {900, 550}}}},
        {"double line at the distance typed, below",
         14,
         10000,
         [](tlineparams &p) {
             p.doubledistance = 50;
             return true;
         },
         {{300, 502}, {300, 420}},
         {side, named},
         {{{100, 450}, {900, 450}}}},
        {"double line at the distance kept from before",
         14,
         10000,
         [](tlineparams &) { return true; },
         {{300, 502}, {300, 600}},
         {side, named},
         {{{100, 505}, {900, 505}}}},
        {"a side on the line is asked again",
         14,
         10000,
         [](tlineparams &p) {
             // The second click, (300, 500), lies exactly on the line and so picks neither side.
             // The same prompt must come again, and the third click decides.
             p.doubledistance = 50;
             return true;
         },
         {{300, 502}, {300, 500}, {300, 600}},
         {side, side, named},
         {{{100, 550}, {900, 550}}}},
        {"the distance dialog cancelled",
         14,
         10000,
         [](tlineparams &) { return false; },
         {{300, 502}},
         {named},
         {}},
        {"the side not given",
         14,
         10000,
         [](tlineparams &p) {
             // The distance is accepted here and Esc comes only at the side, so this checks that
             // an accepted dialog alone makes no line.
             p.doubledistance = 50;
             return true;
         },
         {{300, 502}, esc},
         {side, named},
         {}},
        {"comb above", 72, 10000, comb, {{300, 502}, {300, 600}, esc}, {combside, pick, ""}, ticks(1)},
        {"comb below", 72, 10000, comb, {{300, 502}, {300, 420}, esc}, {combside, pick, ""}, ticks(-1)},
        {"comb at 1:5 000, its millimetres twice as many",
         72,
         5000,
         [](tlineparams &p) {
             // At 1:5 000 a millimetre is 5 map units: 50 mm gives 250, 4 mm gives 20 and 2 mm
             // gives 10. The expected ticks are therefore the same as at 1:10 000.
             p.comb.firstdistance = p.comb.seconddistance = 50;
             p.comb.firstheight = 4;
             p.comb.secondheight = 2;
             return true;
         },
         {{300, 502}, {300, 600}, esc},
         {combside, pick, ""},
         ticks(1)},
        {"comb with a side on the line: the next line is asked",
         72,
         10000,
         comb,
         {{300, 502}, {300, 500}, esc},
         {combside, pick, ""},
         {}},
        {"comb with the side not given", 72, 10000, comb, {{300, 502}, esc}, {combside, ""}, {}},
        {"comb dialog cancelled: no line is asked for",
         72,
         10000,
         [](tlineparams &) { return false; },
         {},
         {},
         {}},
    };
    for (const tcombcase &k : cases) {
        SCOPED_TRACE(k.what);
        // The previous case's dialog may have changed these. The case that keeps the distance
        // relies on the reset value, 5, which puts its line at y = 505.
        lineparams().reset();
        enginevars().mapscale = k.mapscale;
        tfakeview v;
        v.cards = true;
        std::vector<tmaptarget> asked;
        // Records which dialog was requested before letting the case answer it.
        v.dialog = [&](tmaptarget target) {
            asked.push_back(target);
            return k.dialog(lineparams());
        };
        tmapcommands c{v};
        tafile &m = *v.map;
        tline *line = maptest::addline(m, {{100, 500}, {900, 500}});
        const std::string before = saved(m, "before.a");

        std::vector<std::string> prompts;
        const auto note = [&] { prompts.push_back(v.status2); };
        // Command 14 is selected first and opens its dialog on the click at a line; command 72
        // opens its dialog on selection.
        const bool click = k.command == 14;
        if (click)
            c.SelectMapCommand(k.command);
        for (const tstep &s : k.steps) {
            if (s.esc)
                v.script.push_back([&c] { c.FormKeyPress(tcharevent{27}); });
            else
                v.script.push_back([&c, s] { c.FormMouseDown(at(s.x, s.y)); });
            // A step that waits for another click runs the following script entries from inside
            // its own call, so this reading sees the prompt shown during that wait.
            v.script.push_back(note);
        }
        // Selected only once the script is full, because the comb can wait for its clicks before
        // this call returns.
        if (!click)
            c.SelectMapCommand(k.command);
        while (!v.script.empty()) {
            // The event is taken off the queue before it runs, since it may itself consume later
            // entries; popping afterwards would drop one that had not run.
            auto event = std::move(v.script.front());
            v.script.pop_front();
            event();
        }
        EXPECT_FALSE(v.quitting) << "every wait ended";
        EXPECT_FALSE(c.waitingforpoint());
        EXPECT_EQ(c.currentcommand(), k.command);
        // One dialog per run, even when the side has to be asked twice. It is an assertion because
        // asked[0] is read next.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], click ? tmaptarget::numberdialog : tmaptarget::ridgedialog);
        EXPECT_EQ(prompts, k.prompts);

        auto expected = k.made;
        sortpaths(expected);
        const auto made = others(m, line);
        EXPECT_TRUE(near(made, expected)) << text(made) << "expected\n" << text(expected);
        // A cancelled or sideless run must leave no undo item and an identical saved file; the
        // undo checks further down don't apply to it.
        if (k.made.empty()) {
            EXPECT_EQ(m.undo().count(), 0);
            EXPECT_EQ(saved(m, "kept.a"), before);
            continue;
        }
        // Every new line of the current type, the map changed, one undo step.
        for (int type = 0; type < tafile::linetypes; ++type)
            for (tline *l = m.lines(uint8_t(type)).head; l; l = l->next)
                EXPECT_EQ(l->linetype, l == line ? 1 : v.linetype());
        EXPECT_EQ(m.saved, 0);
        // The comb adds four ticks, yet they must come back with a single undo.
        ASSERT_EQ(m.undo().count(), 1);
        // Kept so that redo can be checked to restore the same bytes, not merely the same number
        // of lines.
        const std::string edited = saved(m, "edited.a");
        EXPECT_NE(edited, before);
        ASSERT_TRUE(m.undo().undo());
        EXPECT_EQ(saved(m, "undone.a"), before);
        EXPECT_TRUE(others(m, line).empty());
        ASSERT_TRUE(m.undo().redo());
        EXPECT_EQ(saved(m, "redone.a"), edited);
    }
}

// The double line through a point measures the distance that the next double
// line at a distance offers.
TEST_F(CombCommands, TheDistanceMeasuredThroughAPointIsOfferedNext)
{
    tfakeview v;
    v.cards = true;
    float offered = 0;
    // Accepts each dialog unchanged and notes the distance as it stood when the number dialog
    // opened.
    v.dialog = [&](tmaptarget target) {
        if (target == tmaptarget::numberdialog)
            offered = lineparams().doubledistance;
        return true;
    };
    tmapcommands c{v};
    maptest::addline(*v.map, {{100, 500}, {900, 500}});
    c.SelectMapCommand(15);
    // Queued before the first click, because that click waits for the second point within its own
    // call. The point at y = 570 is 70 units from the line at y = 500, which is the distance
    // expected below.
    v.script.push_back([&c] { c.FormMouseDown(at(300, 570)); });
    c.FormMouseDown(at(300, 502));
    c.SelectMapCommand(14);
    v.script.push_back([&c] { c.FormMouseDown(at(300, 420)); });
    c.FormMouseDown(at(300, 502));
    EXPECT_FALSE(v.quitting);
    EXPECT_FLOAT_EQ(offered, 70);
    // The given line, the one through the point and the one at the offered distance; each of the
    // two commands adds its own undo step.
    EXPECT_EQ(v.map->linecount(), 3);
    EXPECT_EQ(v.map->undo().count(), 2);
}

} // namespace
