// Raster reference points on the map through the command state machine:
// commands 67 and 68 find the point nearest to a click, open it in its
// dialog or drag it to the pixel under the mouse; the rasters dialog's drag
// and real position of one point, by mouse and by the keyboard method.
#include "shell/mapcommands.h"

#include "foundation/cp1251.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/raster/bit.h"
#include "mapdoc/raster/rasterlist.h"
#include "tests/shell/fakeview.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using tpixel = std::pair<int32_t, int32_t>;

// Stands in for the map window and its dialogs: each dialog call is recorded and answered from
// fields the test has filled, so no dialog opens and nothing blocks.
class trefview : public kvtest::tfakeview
{
  public:
    trefview() : tfakeview("/tmp/kv-refpoints-test/m.a") {}
    bool targetavailable(tmaptarget target) const override
    {
        return target == tmaptarget::refpoints || target == tmaptarget::coordinates;
    }
    // Keeps the address of the point, not a copy, so a test can tell which element of the raster's
    // list was chosen. The point itself is left untouched; the return value alone plays the part
    // of OK or Cancel.
    bool editrefpoint(tafile &m, trefpoint &point) override
    {
        edited.push_back(&point);
        EXPECT_EQ(&m, map);
        return confirm;
    }
    // An empty `typed` queue plays a cancelled dialog: false is returned and x and y keep what
    // they came with. Otherwise one prepared point is used up for each call.
    bool readpoint(double &x, double &y, double x0, double y0) override
    {
        // Recorded before x and y are overwritten, so the entry holds the values the dialog
        // started from.
        shown.push_back({x, y, x0, y0});
        // Copied while the dialog is up, because the status text is empty again by the time the
        // command has returned.
        dialogprompt = status2;
        if (typed.empty())
            return false;
        x = typed.front().x;
        y = typed.front().y;
        typed.pop_front();
        return true;
    }

    bool confirm = true;
    std::vector<trefpoint *> edited;
    std::deque<tfloatpoint> typed;
    // What the coordinates dialog started from: the point and the origin.
    std::vector<std::vector<double>> shown;
    std::string dialogprompt;
};

class RefPoints : public kvtest::tcommandtest
{
  protected:
    // 100 x 100 pixels on the square (0, 0)-(1000, 1000): pixel (c, r) lies at
    // (10 c, 1000 - 10 r); points at pixels (10, 10) and (80, 50).
    tbit &addraster(trefview &v, bool points = true)
    {
        // The list takes over the raster through the unique_ptr, which does not move the object,
        // so the raster pointer handed to the points below stays good.
        auto raster = std::make_unique<tbit>(floatrect(0, 0, 1000, 1000), v.map, "orto.tif");
        raster->width = raster->height = 100;
        raster->calcmapping();
        if (points) {
            // The pixel comes first, then the real position, and here the two agree: pixel (80,
            // 50) lies at 10 * 80 = 800 east and 1000 - 10 * 50 = 500 north. A test that moves one
            // half can therefore see that the other half stayed.
            raster->refpoints.add(trefpoint(10, 10, 100, 900, raster.get()));
            raster->refpoints.add(trefpoint(80, 50, 800, 500, raster.get()));
        }
        tbit *added = v.map->rasters().add(std::move(raster));
        EXPECT_NE(added, nullptr);
        return *added;
    }
    static tpixel pixel(const trefpoint &p) { return {p.pixelx, p.pixely}; }
    // Plays the events still in the script once the command call has returned, until none is left.
    static void run(trefview &v)
    {
        while (!v.script.empty()) {
            // Taken off the queue before it runs, so an event that leads to more reading from the
            // script finds the next event in front and not itself.
            auto event = std::move(v.script.front());
            v.script.pop_front();
            event();
        }
        EXPECT_FALSE(v.quitting) << "a wait outlived the script";
    }
};

} // namespace

TEST_F(RefPoints, PickingOpensTheNearestPointInItsDialog)
{
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        trefview v;
        v.confirm = confirm;
        tmapcommands c{v};
        tbit &raster = addraster(v);
        kvtest::tscriptedinput input(v, c);
        // The click at (790, 510) is about 14 units from the second point at (800, 500) and far
        // from the first at (100, 900); the next one, (120, 880), is nearest to the first. The
        // expected order is therefore index 1, then index 0.
        input.click(790, 510);
        input.click(120, 880);
        input.click(0, 0, tmousebutton::right);
        c.SelectMapCommand(67);
        run(v);
        const std::vector<trefpoint *> expected{&raster.refpoints.at(1), &raster.refpoints.at(0)};
        EXPECT_EQ(v.edited, expected);
        // `saved` is 1 for a map without changes and becomes 0 once something has changed, so a
        // cancelled dialog must leave it at 1.
        EXPECT_EQ(v.map->saved, confirm ? 0 : 1) << "a confirmed dialog changed the point";
        EXPECT_FALSE(c.waitingforpoint());
        EXPECT_EQ(v.status2, "");
        EXPECT_EQ(pixel(raster.refpoints.at(1)), tpixel(80, 50));
    }
}

TEST_F(RefPoints, DraggingPutsThePointOnThePixelUnderTheMouse)
{
    trefview v;
    tmapcommands c{v};
    tbit &raster = addraster(v);
    trefpoint &point = raster.refpoints.at(1);
    kvtest::tscriptedinput input(v, c);
    // In command 68 a point takes two clicks: this one picks the nearest point, and the next one
    // puts it down.
    input.click(790, 510);
    input.queue([&] {
        EXPECT_EQ(v.status2, "Въведете референтна точка"_w);
        // The mouse is put on the point's present place.
        ASSERT_FALSE(v.warps.empty());
        EXPECT_EQ(v.warps.back(), std::make_pair(800, 500));
    });
    // Pixel (52, 68) comes from 523 / 10 = 52.3 and (1000 - 318) / 10 = 68.2, each to the nearest
    // whole. It is checked before the second click, so the point must already follow the move.
    input.move(523, 318);
    input.queue([&] { EXPECT_EQ(pixel(point), tpixel(52, 68)) << "the pixel follows the mouse"; });
    input.click(523, 318);
    // A second point in the same command.
    input.click(110, 890);
    // Here 203 / 10 = 20.3 and (1000 - 596) / 10 = 40.4 give pixel (20, 40) for the first point.
    input.click(203, 596);
    input.key(27);
    c.SelectMapCommand(68);
    run(v);
    EXPECT_EQ(pixel(point), tpixel(52, 68));
    EXPECT_EQ(pixel(raster.refpoints.at(0)), tpixel(20, 40));
    EXPECT_EQ(point.east, 800) << "the real position stays";
    EXPECT_EQ(point.north, 500);
    EXPECT_EQ(v.map->saved, 0);
    EXPECT_FALSE(c.waitingforpoint());
}

TEST_F(RefPoints, AnEndedDragLeavesThePixelAsItWas)
{
    struct tcase {
        const char *what;
        std::function<void(kvtest::tscriptedinput &, tmapcommands &)> end;
        bool commandgoeson;
    };
    const std::vector<tcase> cases{
        {"right button", [](auto &input, auto &) { input.click(300, 300, tmousebutton::right); }, true},
        {"Esc", [](auto &input, auto &) { input.key(27); }, true},
        {"another command", [](auto &input, auto &) { input.select(2); }, false},
    };
    for (const tcase &k : cases) {
        SCOPED_TRACE(k.what);
        trefview v;
        tmapcommands c{v};
        tbit &raster = addraster(v);
        kvtest::tscriptedinput input(v, c);
        input.click(790, 510);
        // The move would take the point to pixel (30, 70), so finding (80, 50) at the end shows
        // that the old pixel was put back.
        input.move(300, 300);
        k.end(input, c);
        bool waiting = false;
        // Sampled from inside the script, since after the whole run the command is over in all
        // three cases.
        input.queue([&] { waiting = c.waitingforpoint(); });
        // The first right click or Esc ends just the drag, so a further Esc is needed to leave the
        // command itself. Another command has already ended it.
        if (k.commandgoeson)
            input.key(27);
        c.SelectMapCommand(68);
        run(v);
        EXPECT_EQ(waiting, k.commandgoeson) << "the command waits for the next point";
        EXPECT_EQ(pixel(raster.refpoints.at(1)), tpixel(80, 50));
        EXPECT_EQ(v.map->saved, 1);
        EXPECT_FALSE(c.waitingforpoint());
    }
}

TEST_F(RefPoints, WithoutReferencePointsTheCommandsDoNothing)
{
    for (const bool withraster : {false, true})
        for (const uint8_t command : {67, 68}) {
            // The cast makes the message show a number; a uint8_t would be printed as a character.
            SCOPED_TRACE(testing::Message() << "command " << int(command) << " raster " << withraster);
            trefview v;
            tmapcommands c{v};
            if (withraster)
                addraster(v, false);
            ASSERT_TRUE(c.commandavailable(command));
            kvtest::tscriptedinput input(v, c);
            input.click(500, 500);
            input.click(10, 10);
            input.queue([&] { EXPECT_TRUE(c.waitingforpoint()) << "still the first wait of the command"; });
            input.key(27);
            c.SelectMapCommand(command);
            run(v);
            EXPECT_TRUE(v.edited.empty());
            EXPECT_EQ(v.map->saved, 1);
            // This prompt belongs to the second step of a drag, so its absence shows that no point
            // was ever picked.
            for (const std::string &p : v.prompts)
                EXPECT_NE(p, "Въведете референтна точка"_w);
        }
}

TEST_F(RefPoints, TheRealPositionComesFromTheMouseOrTheKeyboard)
{
    struct tcase {
        const char *what;
        bool keyboard;
        bool given;
        tfloatpoint after; // east and north afterwards
    };
    const std::vector<tcase> cases{
        {"clicked", false, true, {250, 640}},
        {"typed", true, true, {1234.5f, 678.25f}},
        {"cancelled with the right button", false, false, {800, 500}},
        {"the coordinates dialog cancelled", true, false, {800, 500}},
    };
    for (const tcase &k : cases) {
        SCOPED_TRACE(k.what);
        trefview v;
        // An origin other than zero shows which numbers reach the dialog: the point as stored,
        // (800, 500), with the origin beside it and not added in.
        v.map->originx = 4000;
        v.map->originy = 7000;
        tmapcommands c{v};
        tbit &raster = addraster(v);
        trefpoint &point = raster.refpoints.at(1);
        kvtest::tscriptedinput input(v, c);
        if (k.keyboard) {
            c.setpointmethod(pimkeyboard);
            ASSERT_EQ(c.pointmethod(), pimkeyboard);
            if (k.given)
                v.typed.push_back(k.after);
        } else {
            input.queue([&] { EXPECT_EQ(v.status2, "Въведете реална точка"_w); });
            input.move(k.after.x, k.after.y);
            input.click(k.after.x, k.after.y, k.given ? tmousebutton::left : tmousebutton::right);
        }
        // The call returns only when the position is given or refused, so the events or typed
        // values have to be in place before it.
        EXPECT_EQ(c.setrefpointreal(point), k.given);
        run(v);
        EXPECT_EQ(point.east, k.after.x);
        EXPECT_EQ(point.north, k.after.y);
        EXPECT_EQ(pixel(point), tpixel(80, 50)) << "the pixel stays";
        EXPECT_EQ(v.map->saved, k.given ? 0 : 1);
        EXPECT_EQ(v.status2, "");
        if (k.keyboard) {
            ASSERT_EQ(v.shown.size(), 1u);
            EXPECT_EQ(v.shown[0], (std::vector<double>{800, 500, 4000, 7000}));
            EXPECT_EQ(v.dialogprompt, "Въведете реална точка"_w);
        }
    }
}

TEST_F(RefPoints, ADragOfTheRastersDialogTakesATypedPoint)
{
    trefview v;
    tmapcommands c{v};
    tbit &raster = addraster(v);
    c.setpointmethod(pimkeyboard);
    v.typed.push_back({333, 444});
    // The typed real position is turned into a pixel: 333 / 10 = 33.3 gives 33 and (1000 - 444) /
    // 10 = 55.6 gives 56.
    EXPECT_TRUE(c.moverefpoint(raster.refpoints.at(0)));
    EXPECT_EQ(pixel(raster.refpoints.at(0)), tpixel(33, 56));
    EXPECT_EQ(v.map->saved, 0);
}
