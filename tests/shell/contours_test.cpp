// Contour construction through the command state machine: commands 66 and
// 75, automatic tracing and generation, driven by synthetic mouse events
// through a fake window; the map file's bytes, its undo history and the
// status-bar prompts after each step.
#include "shell/mapcommands.h"

#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "foundation/undo.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/settings.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/shell/fakeview.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class tview : public kvtest::tfakeview
{
  public:
    tview() : tfakeview("/tmp/kv-contours-test/m.a", floatrect(-100, -100, 900, 900)) {}
    int32_t linetype() const override { return 2; }
    void beep() override { ++beeps; }
    bool targetavailable(tmaptarget target) const override { return target == tmaptarget::contours; }
    bool opentarget(tmaptarget, tafile *, tgobject *) override { return false; }
    bool asknewcontournumber(std::string &mik) override
    {
        mik = number;
        return !number.empty();
    }

    int beeps = 0;
    std::string number = "7";
};

// A stand-in for an earlier edit in the undo history.
class tmark : public tundoitem
{
  public:
    void undo() override {}
    void redo() override {}
};

class Contours : public kvtest::tcommandtest, public kvtest::tscriptedinput
{
  public:
    Contours() : tscriptedinput(view, cmd) {}

    void SetUp() override
    {
        tcommandtest::SetUp();
        folder = fs::temp_directory_path() / "kv-contours-test";
        fs::create_directories(folder);
        map().gs().open("1234", "");
        map().curotdel = maptest::otdel(map(), "12");
    }
    void TearDown() override
    {
        tcommandtest::TearDown();
        fs::remove_all(folder);
    }
    tafile &map() { return *view.map; }
    tline *line(const std::vector<tfloatpoint> &pts) { return maptest::addline(map(), pts, 2); }
    // World to client: 1 pixel a map unit, y up, the view from (-100, -100).
    static tmouseevent at(float x, float y)
    {
        tmouseevent e;
        e.button = tmousebutton::left;
        e.x = int32_t(x + 100);
        e.y = int32_t(900 - y);
        return e;
    }
    void escape() { key(27); }
    std::string bytes(const std::string &name)
    {
        const uint8_t saved = map().saved;
        const std::string keep = map().name;
        EXPECT_TRUE(map().save((folder / name).string()));
        map().saved = saved;
        map().name = keep;
        std::ifstream in(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Two squares side by side whose middle line crosses the outer lines.
    void twosquares()
    {
        line({{0, 0}, {200, 0}});
        line({{200, 0}, {200, 100}});
        line({{200, 100}, {0, 100}});
        line({{0, 100}, {0, 0}});
        line({{100, -50}, {100, 150}});
    }
    tcontour *contour(std::string_view name)
    {
        tcontour *c = nullptr;
        map().findcontourinotdel(name, map().curotdel, c);
        return c;
    }

    fs::path folder;
    tview view;
    tmapcommands cmd{view};
};

TEST_F(Contours, CommandsAreBuiltAndNeedTheContourTarget)
{
    EXPECT_TRUE(cmd.commandavailable(66));
    EXPECT_TRUE(cmd.commandavailable(75));
}

// Picking lines with command 66: the number is asked first, each click lists
// the nearest line, the ring closes at the last one and the label's point
// files the contour; the history goes, as the lines may have been trimmed.
TEST_F(Contours, PickedLinesBecomeAContourAtTheLabelPoint)
{
    line({{0, 0}, {100, 0}, {100, 100}});
    line({{0, 0}, {0, 100}, {100, 100}});
    map().undo().add(new tmark);
    cmd.SelectMapCommand(66);
    EXPECT_EQ(view.prompts.back(), "Посочете линия"_w);
    EXPECT_EQ(cmd.newcontournumber(), "7");
    tap(50, 2);
    tap(2, 50);
    tap(40, 40);
    run();
    const std::vector<std::string> expected{std::string("Посочете линия"_w),
                                            std::string("Посочете място за номера"_w),
                                            std::string("Посочете линия"_w), std::string()};
    EXPECT_EQ(std::vector<std::string>(view.prompts.end() - 4, view.prompts.end()), expected);
    tcontour *made = contour("7");
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->labelx, 40);
    EXPECT_EQ(made->ring().size(), 2u);
    EXPECT_EQ(map().undo().count(), 0);
    EXPECT_EQ(map().saved, 0);
    EXPECT_EQ(cmd.contourlinecount(), 0);
    EXPECT_TRUE(cmd.newcontournumber().empty());
    EXPECT_EQ(cmd.currentcommand(), 0);
}

// While the label's place is awaited the new contour's number is drawn over
// the map, first at the centre of the ring's box, then wherever the mouse
// goes; once placed it is the filed contour's.
TEST_F(Contours, TheNumberFollowsTheMouseUntilItIsPlaced)
{
    struct tlabel {
        std::string name, compartment;
        float x, y;
        bool operator==(const tlabel &) const = default;
    };
    std::vector<tlabel> drawn;
    const auto keep = labelpainters().contour;
    labelpainters().contour = [&](tcontour &c, trealcanvas &, tcolor) {
        drawn.push_back({c.name, c.compartment, c.labelx, c.labely});
    };
    std::vector<std::vector<tlabel>> overlays;
    const auto probe = [&] {
        view.script.push_back([&] {
            drawn.clear();
            cmd.paintoverlay(view.world);
            overlays.push_back(drawn);
        });
    };
    line({{0, 0}, {100, 0}, {100, 100}});
    line({{0, 0}, {0, 100}, {100, 100}});
    cmd.SelectMapCommand(66);
    tap(50, 2);
    tap(2, 50);
    probe();
    view.script.push_back([this] { cmd.FormMouseMove(at(30, 70)); });
    probe();
    tap(40, 40);
    probe();
    run();
    labelpainters().contour = keep;
    const std::vector<std::vector<tlabel>> expected{{{"7", "12", 50, 50}}, {{"7", "12", 30, 70}}, {}};
    EXPECT_EQ(overlays, expected);
    ASSERT_NE(contour("7"), nullptr);
    EXPECT_FLOAT_EQ(contour("7")->labelx, 40);
    EXPECT_FLOAT_EQ(contour("7")->labely, 40);
}

// What a failure or a cancelled wait leaves behind: the history goes only when
// lines were changed and stay changed; a cancelled wait takes the changes back.
struct tfailure {
    const char *what;
    std::function<void(Contours &)> act;
    bool samebytes; // the map saves as before
    bool history;   // the earlier undo item is still there
};

void PrintTo(const tfailure &failure, std::ostream *out)
{
    *out << failure.what;
}

class ContourFailures : public Contours, public ::testing::WithParamInterface<tfailure>
{
};

TEST_P(ContourFailures, LeaveTheMapAndHistoryAsTheyMust)
{
    const tfailure &c = GetParam();
    twosquares();
    map().saved = 1;
    const std::string before = bytes("before.a");
    map().undo().add(new tmark);
    cmd.SelectMapCommand(66);
    c.act(*this);
    run();
    EXPECT_EQ(contour("7"), nullptr);
    EXPECT_EQ(bytes("after.a") == before, c.samebytes);
    EXPECT_EQ(map().undo().count(), c.history ? 1 : 0);
    EXPECT_EQ(map().saved, c.samebytes ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Contours, ContourFailures,
                         ::testing::Values(tfailure{"TraceCancelledAtTheInsidePoint",
                                                    [](Contours &t) {
                                                        t.escape();
                                                        EXPECT_FALSE(t.cmd.autocontour());
                                                    },
                                                    true, true},
                                           tfailure{"LabelWaitCancelledAfterTheTraceCutLines",
                                                    [](Contours &t) {
                                                        t.tap(50, 10);
                                                        t.escape();
                                                        EXPECT_FALSE(t.cmd.autocontour());
                                                        EXPECT_EQ(t.view.prompts.back(), "Посочете линия"_w);
                                                    },
                                                    true, true},
                                           tfailure{"GenerationCutCrossingLinesAndTheChainIsOpen",
                                                    [](Contours &t) {
                                                        t.tap(100, 120);
                                                        t.tap(150, 0);
                                                        t.run();
                                                        EXPECT_FALSE(t.cmd.generatecontour());
                                                    },
                                                    false, false},
                                           tfailure{"InsidePointOnALine",
                                                    [](Contours &t) {
                                                        t.tap(50, 0);
                                                        EXPECT_FALSE(t.cmd.autocontour());
                                                    },
                                                    true, true}),
                         [](const ::testing::TestParamInfo<tfailure> &info) {
                             return std::string(info.param.what);
                         });

// A trace that finds no closed ring fails with a beep and leaves what it
// listed, drawn highlighted, for the user to go on from.
TEST_F(Contours, AnOpenTraceLeavesItsLinesListed)
{
    line({{0, 0}, {100, 0}});
    line({{100, 0}, {100, 100}});
    line({{100, 100}, {0, 100}});
    cmd.SelectMapCommand(66);
    tap(50, 10);
    const int beeps = view.beeps;
    EXPECT_FALSE(cmd.autocontour());
    EXPECT_EQ(view.beeps, beeps + 1);
    EXPECT_EQ(cmd.contourlinecount(), 3);
    EXPECT_EQ(contour("7"), nullptr);
}

// Automatic closing from a point of the left square: the ring is traced,
// cut where the middle line crosses, and filed at the label point.
TEST_F(Contours, AutomaticClosingFilesTheRingAroundThePoint)
{
    twosquares();
    map().undo().add(new tmark);
    cmd.SelectMapCommand(66);
    tap(50, 10);
    tap(60, 60);
    EXPECT_TRUE(cmd.autocontour());
    tcontour *made = contour("7");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->calcarea());
    EXPECT_NEAR(made->area, 10000, 1);
    // The left and top lines meet end to end and become one.
    EXPECT_EQ(made->ring().size(), 3u);
    EXPECT_EQ(map().undo().count(), 0);
    EXPECT_FALSE(cmd.contourbusy());
}

// Regeneration (command 75): the contour whose label is nearest is deleted
// after the question and built again under its number.
TEST_F(Contours, RegenerationRebuildsTheContourUnderItsNumber)
{
    tline *a = line({{0, 0}, {100, 0}, {100, 100}});
    tline *b = line({{0, 0}, {0, 100}, {100, 100}});
    tcontour *old = maptest::addring(map(), map().curotdel, "5", {{a, true}, {b, false}});
    old->labelx = old->labely = 50;
    view.number.clear();
    cmd.SelectMapCommand(75);
    tap(51, 51);
    run();
    EXPECT_EQ(contour("5"), nullptr);
    EXPECT_EQ(cmd.currentcommand(), 66);
    EXPECT_EQ(cmd.newcontournumber(), "5");
    tap(50, 2);
    tap(2, 50);
    tap(30, 30);
    run();
    tcontour *made = contour("5");
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->labelx, 30);
    EXPECT_EQ(map().undo().count(), 0);
}

TEST_F(Contours, StartingNeedsTheEnterpriseCodeAndACompartment)
{
    map().curotdel = nullptr;
    cmd.SelectMapCommand(66);
    map().gs().open("", "");
    cmd.newcontour(false);
    const std::vector<std::string> expected{std::string("Няма дефиниран отдел"_w),
                                            std::string("Липса код на лесничейство"_w)};
    EXPECT_EQ(view.messages, expected);
    EXPECT_TRUE(cmd.newcontournumber().empty());
}
} // namespace
