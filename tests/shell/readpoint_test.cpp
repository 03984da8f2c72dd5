// Keyboard point input through the command state machine: with the keyboard
// method every point wait takes its point from the coordinates dialog (here a
// scripted stand-in), a cancel ends the wait as a right click does, and a
// method chosen in the dialog takes the wait over.
#include "shell/mapcommands.h"

#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "foundation/undo.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/settings.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/shell/fakeview.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

namespace
{

// One answer of the dialog: the point typed (relative), or a cancel; a
// method chosen in the dialog before it closes.
struct tanswer {
    bool ok;
    double x = 0, y = 0;
    int method = -1;
};

// What the dialog was opened with, and the prompt standing at the time.
struct tshown {
    double x, y, x0, y0;
    std::string prompt;
};

class treadview : public kvtest::tfakeview
{
  public:
    treadview() : tfakeview("/tmp/kv-readpoint-test/m.a") {}
    void pointmethodchanged(uint8_t method) override { methods.push_back(method); }
    bool targetavailable(tmaptarget target) const override { return target == tmaptarget::coordinates; }
    bool opentarget(tmaptarget, tafile *, tgobject *) override { return false; }
    bool readpoint(double &x, double &y, double x0, double y0) override
    {
        dialogs.push_back({x, y, x0, y0, status2});
        if (answers.empty()) {
            quitting = true;
            return false;
        }
        const tanswer a = answers.front();
        answers.pop_front();
        if (a.method >= 0)
            commands->setpointmethod(uint8_t(a.method));
        if (a.ok) {
            x = a.x;
            y = a.y;
        }
        return a.ok;
    }

    tmapcommands *commands = nullptr;
    std::deque<tanswer> answers;
    // What each dialog was opened with.
    std::vector<tshown> dialogs;
    std::vector<uint8_t> methods;
};

using tpairs = std::vector<std::pair<float, float>>;

tpairs pairs(const std::vector<tfloatpoint> &points)
{
    tpairs out;
    for (const tfloatpoint &p : points)
        out.emplace_back(p.x, p.y);
    return out;
}

tpairs points(const tline &l)
{
    tpairs out;
    for (int32_t i = l.firstpoint; i <= l.lastpoint; ++i)
        out.emplace_back(l.pointat(i).x, l.pointat(i).y);
    return out;
}

struct treadcase {
    const char *what;
    double x0, y0; // the map's origin
    std::vector<tanswer> answers;
    // Left clicks after the dialog gave the wait over to the mouse.
    std::vector<tfloatpoint> clicks;
    std::vector<tfloatpoint> line; // the filed line; empty when none
    uint8_t method;                // the method afterwards
};

} // namespace

class ReadPoint : public kvtest::tcommandtest
{
  protected:
    std::string saved(tafile &m, const char *name)
    {
        const std::string path = (dir.path() / name).string();
        EXPECT_TRUE(m.save(path));
        m.saved = 0;
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    kvtest::ttempdir dir{"kv_readpoint"};
};

TEST_F(ReadPoint, EveryPointOfANewLineComesFromTheDialog)
{
    const tanswer cancel{false};
    const std::vector<treadcase> cases{
        {"typed points, then two cancels",
         0,
         0,
         {{true, 100, 200}, {true, 300, 200}, {true, 300, 400}, cancel, cancel},
         {},
         {{100, 200}, {300, 200}, {300, 400}},
         pimkeyboard},
        {"a map with an origin: the dialog gets it, the points stay relative",
         500,
         300,
         {{true, 12.5, 30}, {true, 13, 30}, cancel, cancel},
         {},
         {{12.5, 30}, {13, 30}},
         pimkeyboard},
        {"cancel at the first point files nothing", 0, 0, {cancel}, {}, {}, pimkeyboard},
        {"one point then cancel files nothing", 0, 0, {{true, 5, 5}, cancel, cancel}, {}, {}, pimkeyboard},
        {"the same point twice is taken once",
         0,
         0,
         {{true, 10, 10}, {true, 10, 10}, {true, 20, 10}, cancel, cancel},
         {},
         {{10, 10}, {20, 10}},
         pimkeyboard},
        {"the cursor method chosen in the dialog: that wait goes on with the mouse",
         0,
         0,
         {{true, 100, 100}, {true, 1, 1, pimcursor}},
         {{600, 100}, {600, 600}},
         {{100, 100}, {600, 100}, {600, 600}},
         pimcursor},
    };
    for (const treadcase &k : cases) {
        SCOPED_TRACE(k.what);
        treadview v;
        tmapcommands c(v);
        v.commands = &c;
        v.map->originx = k.x0;
        v.map->originy = k.y0;
        c.setpointmethod(pimkeyboard);
        ASSERT_EQ(c.pointmethod(), pimkeyboard);
        v.answers.assign(k.answers.begin(), k.answers.end());
        for (const tfloatpoint &p : k.clicks)
            v.script.push_back([&c, p] { c.FormMouseDown(at(p.x, p.y)); });
        // The mouse ends the body with Esc on the line's and the next first point.
        if (!k.clicks.empty()) {
            v.script.push_back([&c] { c.FormKeyPress(tcharevent{27}); });
            v.script.push_back([&c] { c.FormKeyPress(tcharevent{27}); });
        }
        const std::string before = saved(*v.map, "before.a");
        const uint64_t revision = v.map->revision;
        c.SelectMapCommand(6);
        EXPECT_TRUE(v.answers.empty());
        EXPECT_TRUE(v.script.empty());
        EXPECT_FALSE(v.quitting);
        EXPECT_FALSE(c.waitingforpoint());
        EXPECT_EQ(c.currentcommand(), 6);
        EXPECT_EQ(c.pointmethod(), k.method);
        ASSERT_FALSE(v.dialogs.empty());
        for (const tshown &s : v.dialogs) {
            EXPECT_EQ(s.x0, k.x0);
            EXPECT_EQ(s.y0, k.y0);
            EXPECT_EQ(s.prompt, "Въведете точка"_w);
        }
        EXPECT_EQ(v.status2, "");
        tline *l = v.map->lines(5).head;
        if (k.line.empty()) {
            EXPECT_EQ(l, nullptr);
            EXPECT_EQ(v.map->undo().count(), 0);
            EXPECT_EQ(v.map->revision, revision);
            continue;
        }
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->next, nullptr);
        EXPECT_EQ(points(*l), pairs(k.line));
        EXPECT_GT(v.map->revision, revision);
        ASSERT_EQ(v.map->undo().count(), 1);
        const std::string after = saved(*v.map, "after.a");
        ASSERT_TRUE(v.map->undo().undo());
        EXPECT_EQ(saved(*v.map, "undone.a"), before);
        ASSERT_TRUE(v.map->undo().redo());
        EXPECT_EQ(saved(*v.map, "redone.a"), after);
    }
}

// The dialog starts from the caller's previous point, and a cancelled dialog
// hands that point back untouched, as a right click would end the wait.
TEST_F(ReadPoint, TheWaitShowsTheCallersPointAndCancelEndsItWithoutAPoint)
{
    treadview v;
    tmapcommands c(v);
    v.commands = &c;
    c.setpointmethod(pimkeyboard);
    v.answers = {{true, 40, 50}, {false}};
    float x = 7, y = 8;
    EXPECT_TRUE(c.waitownpoint(x, y, rbpoint));
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(c.anchor().x, 40);
    EXPECT_FALSE(c.waitownpoint(x, y, rbline));
    ASSERT_EQ(v.dialogs.size(), 2u);
    EXPECT_EQ(v.dialogs[0].x, 7);
    EXPECT_EQ(v.dialogs[0].y, 8);
    EXPECT_EQ(v.dialogs[1].x, 40);
    EXPECT_EQ(v.dialogs[1].y, 50);
    EXPECT_FALSE(c.waitingforpoint());
    EXPECT_FALSE(c.rubberbandon());
}
