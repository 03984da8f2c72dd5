// The map window's command state machine driven by synthetic mouse and key
// events through a fake window; events given during a point wait are handed
// out one at a time by the fake's event loop, as the window's loop would.
#include "shell/mapcommands.h"

#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "foundation/undo.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/drobs.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/settings.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/shell/fakeview.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace
{

using kvtest::tfakeview;

class MapCommands : public kvtest::tcommandtest, public kvtest::tscriptedinput
{
  protected:
    MapCommands() : tscriptedinput(view, cmd) {}

    std::vector<tline *> lines(uint8_t type) const
    {
        std::vector<tline *> out;
        for (tline *l = view.map->lines(type).head; l; l = l->next)
            out.push_back(l);
        return out;
    }

    tfakeview view;
    tmapcommands cmd{view};
};

TEST_F(MapCommands, TableNamesEveryCodeAndRefusesWhatIsNotBuilt)
{
    const auto &t = mapcommandtable();
    EXPECT_EQ(mapcommandname(0), "");
    EXPECT_EQ(mapcommandname(6), "Нова Линия"_w);
    EXPECT_EQ(mapcommandname(77), "Движение на номер на контур по номер"_w);
    EXPECT_EQ(mapcommandname(78), "");
    for (int code = 1; code < mapcommandcount; ++code)
        EXPECT_FALSE(t[size_t(code)].name.empty()) << code;
    // A card of a part still to come: the command stays off and selecting it changes nothing.
    cmd.SelectMapCommand(6);
    EXPECT_FALSE(cmd.commandavailable(3));
    cmd.SelectMapCommand(3);
    EXPECT_EQ(cmd.currentcommand(), 6);
    EXPECT_TRUE(cmd.commandavailable(9));
    EXPECT_FALSE(cmd.commandavailable(200));
}

struct tnewlinecase {
    const char *what;
    std::vector<tfloatpoint> clicks;
    bool close;
    int32_t points; // of the filed line; 0 when none is filed
    bool closed;
};

TEST_F(MapCommands, NewLineByPoints)
{
    const std::vector<tnewlinecase> cases{
        {"three points", {{100, 100}, {200, 100}, {300, 200}}, false, 3, false},
        {"a click on the last point adds nothing", {{100, 100}, {200, 100}, {200, 100}}, false, 2, false},
        {"closed after three points", {{100, 100}, {200, 100}, {300, 200}}, true, 4, true},
        {"two points never close", {{100, 100}, {200, 100}}, true, 2, false},
        {"one point is no line", {{100, 100}}, false, 0, false},
    };
    for (const tnewlinecase &k : cases) {
        SCOPED_TRACE(k.what);
        tfakeview v;
        tmapcommands c{v};
        for (const tfloatpoint &p : k.clicks)
            v.script.push_back([&c, &v, p] { c.FormMouseDown(v.at(tmousebutton::left, p.x, p.y)); });
        v.script.push_back([&c, &k] { c.FormKeyPress(tcharevent{uint8_t(k.close ? 'c' : 27)}); });
        v.script.push_back([&c] { c.FormKeyPress(tcharevent{27}); });
        c.SelectMapCommand(6);
        EXPECT_TRUE(v.script.empty());
        EXPECT_FALSE(v.quitting);
        EXPECT_FALSE(c.waitingforpoint());
        EXPECT_EQ(c.currentcommand(), 6);
        EXPECT_EQ(c.construction(), nullptr);
        tline *l = v.map->lines(5).head;
        if (k.points == 0) {
            EXPECT_EQ(l, nullptr);
            EXPECT_EQ(v.map->undo().count(), 0);
            continue;
        }
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->linetype, 5);
        EXPECT_EQ(l->pointcount(), k.points);
        const tfloatpoint first = l->pointat(l->firstpoint), last = l->pointat(l->lastpoint);
        EXPECT_EQ(first.x == last.x && first.y == last.y, k.closed);
        EXPECT_EQ(v.map->saved, 0);
        // One undo item takes the line out again.
        EXPECT_EQ(v.map->undo().count(), 1);
        v.map->undo().undo();
        EXPECT_EQ(v.map->lines(5).head, nullptr);
    }
}

TEST_F(MapCommands, EscCancelsTheWaitAndACommandSelectedDuringItEndsTheInterruptedOne)
{
    maptest::addline(*view.map, {{0, 800}, {1000, 800}});
    shelloptions().confirmdel = false;
    // A new line of two points, then the delete command chosen from the menu
    // while the next point is awaited; the click after it deletes a line.
    click(100, 100);
    click(200, 100);
    select(7);
    click(500, 802);
    cmd.SelectMapCommand(6);
    run();
    EXPECT_FALSE(view.quitting);
    EXPECT_EQ(cmd.currentcommand(), 7);
    EXPECT_EQ(cmd.previouscommand(), 0);
    // The points given before the switch make a line; the interrupted command waited no more.
    ASSERT_NE(view.map->lines(5).head, nullptr);
    EXPECT_EQ(view.map->lines(5).head->pointcount(), 2);
    EXPECT_EQ(view.map->lines(1).head, nullptr);

    // The same command selected again during its wait: the nested run ends
    // with its own Esc, and the interrupted run asks for nothing more.
    tfakeview v;
    tmapcommands c{v};
    v.script.push_back([&c, &v] { c.FormMouseDown(v.at(tmousebutton::left, 100, 100)); });
    v.script.push_back([&c] { c.SelectMapCommand(6); });
    v.script.push_back([&c, &v] { c.FormMouseDown(v.at(tmousebutton::left, 300, 300)); });
    v.script.push_back([&c, &v] { c.FormMouseDown(v.at(tmousebutton::left, 400, 300)); });
    v.script.push_back([&c] { c.FormKeyPress(tcharevent{27}); });
    v.script.push_back([&c] { c.FormKeyPress(tcharevent{27}); });
    bool later = false;
    v.script.push_back([&later] { later = true; });
    c.SelectMapCommand(6);
    EXPECT_FALSE(later) << "the interrupted command kept waiting";
    EXPECT_EQ(v.script.size(), 1u);
    ASSERT_NE(v.map->lines(5).head, nullptr);
    EXPECT_EQ(v.map->lines(5).head->pointcount(), 2);
    EXPECT_EQ(v.map->lines(5).head->next, nullptr);
}

struct tdeletecase {
    bool confirm;
    bool answer;
    bool deleted;
};

TEST_F(MapCommands, DeleteLineAsksWhenToldAndUndoPutsItBack)
{
    for (const tdeletecase k :
         {tdeletecase{false, false, true}, tdeletecase{true, true, true}, tdeletecase{true, false, false}}) {
        SCOPED_TRACE(std::to_string(k.confirm) + std::to_string(k.answer));
        tfakeview v;
        tmapcommands c{v};
        shelloptions().confirmdel = k.confirm;
        v.answer = k.answer;
        tline *l = maptest::addline(*v.map, {{0, 500}, {1000, 500}});
        c.SelectMapCommand(7);
        c.FormMouseDown(at(tmousebutton::left, 400, 503));
        EXPECT_EQ(v.questions.size(), k.confirm ? 1u : 0u);
        EXPECT_TRUE(v.messages.empty()) << (v.messages.empty() ? "" : v.messages[0]);
        EXPECT_EQ(c.currentcommand(), 7) << int(c.currentcommand());
        EXPECT_EQ(v.map->lines(1).head == nullptr, k.deleted);
        EXPECT_EQ(v.map->undo().count(), k.deleted ? 1 : 0);
        EXPECT_EQ(c.currentcommand(), 7);
        if (k.deleted) {
            EXPECT_EQ(v.map->foundline, nullptr);
            v.map->undo().undo();
            EXPECT_EQ(v.map->lines(1).head, l);
        }
    }
}

TEST_F(MapCommands, MoveFollowsTheMouseAndIsUndoneOrPutBack)
{
    tsign *s = maptest::addsign(*view.map, 2, 300, 300);
    cmd.SelectMapCommand(5);
    cmd.FormMouseDown(at(tmousebutton::left, 302, 301));
    EXPECT_TRUE(cmd.rubberbandon());
    EXPECT_EQ(cmd.anchor().x, 300);
    ASSERT_EQ(view.warps.size(), 1u);
    EXPECT_EQ(view.warps[0], std::make_pair(300, 700));
    cmd.FormMouseMove(at(tmousebutton::none, 420, 480));
    EXPECT_EQ(s->x(), 420);
    cmd.FormMouseDown(at(tmousebutton::left, 400, 500));
    EXPECT_FALSE(cmd.rubberbandon());
    EXPECT_EQ(s->x(), 400);
    EXPECT_EQ(s->y(), 500);
    EXPECT_EQ(view.map->undo().count(), 1);
    view.map->undo().undo();
    EXPECT_EQ(s->x(), 300);
    EXPECT_EQ(s->y(), 300);

    // A right click while the sign is dragged puts it back and leaves no command.
    cmd.FormMouseDown(at(tmousebutton::left, 300, 300));
    cmd.FormMouseMove(at(tmousebutton::none, 600, 600));
    EXPECT_EQ(s->x(), 600);
    cmd.FormMouseDown(at(tmousebutton::right, 600, 600));
    EXPECT_EQ(s->x(), 300);
    EXPECT_EQ(cmd.currentcommand(), 0);
    EXPECT_EQ(cmd.previouscommand(), 5);
    EXPECT_EQ(view.map->undo().count(), 1);

    // Selecting another command during a drag does the same.
    cmd.SelectMapCommand(5);
    cmd.FormMouseDown(at(tmousebutton::left, 300, 300));
    cmd.FormMouseMove(at(tmousebutton::none, 700, 100));
    cmd.SelectMapCommand(2);
    EXPECT_EQ(s->x(), 300);
    EXPECT_EQ(cmd.currentcommand(), 2);
    EXPECT_EQ(cmd.previouscommand(), 0);
}

TEST_F(MapCommands, NewSignFollowsAndEachClickFilesOne)
{
    cmd.SelectMapCommand(20);
    EXPECT_TRUE(cmd.rubberbandon());
    cmd.FormMouseDown(at(tmousebutton::left, 100, 100));
    cmd.FormMouseDown(at(tmousebutton::left, 200, 100));
    EXPECT_EQ(view.map->signs(2).count(), 2u);
    EXPECT_EQ(view.map->undo().count(), 2);
    // On top of a sign of the number the new one is refused and keeps following.
    cmd.FormMouseDown(at(tmousebutton::left, 200, 100));
    EXPECT_EQ(view.map->signs(2).count(), 2u);
    EXPECT_EQ(view.map->undo().count(), 2);
    EXPECT_TRUE(cmd.rubberbandon());
    cmd.FormKeyPress(tcharevent{27});
    EXPECT_EQ(cmd.currentcommand(), 0);
    EXPECT_EQ(view.map->signs(2).count(), 2u);
}

TEST_F(MapCommands, SplitCutsTheLineAtTheNearestPointAndClearsTheUndoHistory)
{
    maptest::addline(*view.map, {{0, 500}, {1000, 500}});
    view.map->undo().add(new tmovecmd(*view.map, view.map->lines(1).head, 0, 0));
    click(500, 503);
    key(27);
    cmd.SelectMapCommand(9);
    EXPECT_TRUE(view.script.empty());
    const std::vector<tline *> parts = lines(1);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->pointat(parts[0]->lastpoint).x, 500);
    EXPECT_EQ(parts[1]->pointat(parts[1]->firstpoint).x, 500);
    EXPECT_EQ(view.map->undo().count(), 0);
    EXPECT_EQ(view.map->saved, 0);
}

TEST_F(MapCommands, ZoomByRectangleAndByTwoPoints)
{
    cmd.SelectMapCommand(2);
    cmd.FormMouseDown(at(tmousebutton::left, 100, 100));
    EXPECT_EQ(cmd.rubberbandkind(), rbrect);
    cmd.FormMouseDown(at(tmousebutton::left, 300, 400));
    ASSERT_EQ(view.zooms.size(), 1u);
    EXPECT_TRUE(view.zooms[0].equals(floatrect(100, 100, 300, 400)));
    EXPECT_EQ(cmd.currentcommand(), 2);

    // F5: a second corner in line with the first is asked for again.
    click(50, 60);
    click(50, 90);
    click(250, 90);
    cmd.FormKeyUp(tkeyupevent{tmapkey::f5});
    EXPECT_TRUE(view.script.empty());
    ASSERT_EQ(view.zooms.size(), 2u);
    EXPECT_TRUE(view.zooms[1].equals(floatrect(50, 60, 250, 90)));
    // Esc or a right click ends it without a change.
    for (const std::function<void()> &cancel : std::vector<std::function<void()>>{
             [this] { key(27); }, [this] { click(1, 1, tmousebutton::right); }}) {
        click(10, 10);
        cancel();
        cmd.FormKeyUp(tkeyupevent{tmapkey::f5});
        EXPECT_TRUE(view.script.empty());
        EXPECT_EQ(view.zooms.size(), 2u);
        EXPECT_FALSE(cmd.waitingforpoint());
    }
}

TEST_F(MapCommands, PanByDragAndTheDragWindowRule)
{
    // Released at the press point: the band stays on and the next click pans.
    cmd.FormMouseDown(at(tmousebutton::left, 100, 100));
    EXPECT_EQ(cmd.currentcommand(), 1);
    cmd.FormMouseUp(at(tmousebutton::left, 100, 100));
    EXPECT_TRUE(view.pans.empty());
    EXPECT_TRUE(cmd.rubberbandon());
    // The picture follows the mouse until the pan is done.
    cmd.FormMouseMove(at(tmousebutton::none, 120, 140));
    ASSERT_FALSE(view.drags.empty());
    EXPECT_EQ(view.drags.back().x, 120);
    EXPECT_EQ(view.drags.back().y, 140);
    cmd.FormMouseDown(at(tmousebutton::left, 130, 150));
    ASSERT_EQ(view.pans.size(), 1u);
    EXPECT_EQ(view.pans[0].x, 30);
    EXPECT_EQ(view.pans[0].y, 50);
    EXPECT_EQ(cmd.currentcommand(), 0);
    EXPECT_TRUE(view.drags.empty()) << "shown in place again";

    // Released elsewhere in y pans at once; moved in x only it waits for a click.
    cmd.FormMouseDown(at(tmousebutton::left, 100, 100));
    cmd.FormMouseUp(at(tmousebutton::left, 100, 120));
    EXPECT_EQ(view.pans.size(), 2u);
    cmd.FormMouseDown(at(tmousebutton::left, 100, 100));
    cmd.FormMouseUp(at(tmousebutton::left, 140, 100));
    EXPECT_EQ(view.pans.size(), 2u);
    EXPECT_TRUE(cmd.rubberbandon());
}

TEST_F(MapCommands, RightClickCancelsAndOpensThePopupAndKeysSetThePointMethod)
{
    cmd.SelectMapCommand(7);
    cmd.FormMouseDown(at(tmousebutton::right, 10, 10));
    EXPECT_EQ(cmd.currentcommand(), 0);
    EXPECT_EQ(cmd.previouscommand(), 7);
    EXPECT_EQ(view.popups, 1);

    struct tkeycase {
        const char *letters;
        uint8_t method;
    };
    // Without the coordinates dialog the keyboard method is refused.
    cmd.FormKeyPress(tcharevent{'K'});
    EXPECT_EQ(cmd.pointmethod(), pimcursor);
    view.cards = true;
    for (const tkeycase &k :
         {tkeycase{"TtТтШш", pimpoint}, tkeycase{"LlВвЛл", pimline}, tkeycase{"KkНн", pimkeyboard}}) {
        for (char ch : cp1251::fromutf8(k.letters)) {
            cmd.setpointmethod(pimcursor);
            cmd.FormKeyPress(tcharevent{uint8_t(ch)});
            EXPECT_EQ(cmd.pointmethod(), k.method) << int(uint8_t(ch));
        }
    }
    cmd.FormKeyPress(tcharevent{' '});
    EXPECT_EQ(cmd.pointmethod(), pimcursor);
    cmd.FormKeyPress(tcharevent{'+'});
    cmd.FormKeyUp(tkeyupevent{tmapkey::padplus});
    cmd.FormKeyPress(tcharevent{'-'});
    cmd.FormKeyUp(tkeyupevent{tmapkey::padminus});
    EXPECT_EQ(view.factors, (std::vector<double>{2, 2, 0.5, 0.2}));
}

// A compartment "1" with its label at (150, 150), its sub-compartment "а"
// (a square 400..800 with the label at its centre) and a fraction label.
class MapCommandsOnObjects : public MapCommands
{
  protected:
    void SetUp() override
    {
        MapCommands::SetUp();
        tafile &m = *view.map;
        otdel = maptest::otdel(m, "1");
        otdel->MoveTo(150, 150);
        contour = maptest::addoutline(m, otdel, "а"_w, {{400, 400}, {800, 400}, {800, 800}, {400, 800}});
        contour->calcarea();
        contour->MoveTo(600, 600);
        // A fraction type whose texts have a size, so the label has a box.
        tdrobtype &type = drobtypes()[1];
        type.numtype = type.dentype = 3;
        texttypes()[3].style.swidth = texttypes()[3].style.sheight = 10;
        tdrob *d = nullptr;
        newdrob(d);
        d->setnumerator("12");
        d->setdenominator("3");
        d->MoveTo(150, 850);
        ASSERT_TRUE(m.insertfraction(d, d->drobtype()));
        fraction = d;
    }

    totdel *otdel = nullptr;
    tcontour *contour = nullptr;
    tdrob *fraction = nullptr;
};

struct tlabelmovecase {
    uint8_t code;
    tfloatpoint click; // where the element is picked
    const char *which; // "otdel", "contour", "fraction"
    bool pointerjumps; // to the element's place when the move begins
};

TEST_F(MapCommandsOnObjects, LabelAndFractionMovesFollowTheMouseAndAreUndone)
{
    const tlabelmovecase cases[] = {
        {44, {152, 851}, "fraction", true},
        {49, {601, 598}, "contour", true},
        {69, {151, 152}, "otdel", true},
        // By the contour that holds the click: the pointer goes to its label.
        {76, {450, 450}, "contour", true},
    };
    for (const tlabelmovecase &c : cases) {
        SCOPED_TRACE(int(c.code));
        tgobject *element = std::string_view(c.which) == "otdel"     ? static_cast<tgobject *>(otdel)
                            : std::string_view(c.which) == "contour" ? static_cast<tgobject *>(contour)
                                                                     : static_cast<tgobject *>(fraction);
        float x0 = 0, y0 = 0;
        element->GetPos(x0, y0);
        view.warps.clear();
        view.marked.clear();
        view.map->undo().clear();
        cmd.SelectMapCommand(c.code);
        ASSERT_EQ(cmd.currentcommand(), c.code);
        cmd.FormMouseDown(at(tmousebutton::left, c.click.x, c.click.y));
        ASSERT_TRUE(cmd.rubberbandon());
        EXPECT_EQ(view.warps.empty(), !c.pointerjumps);
        EXPECT_EQ(view.marked.size(), c.code == 76 ? 1u : 0u);
        cmd.FormMouseMove(at(tmousebutton::none, 300, 500));
        cmd.FormMouseDown(at(tmousebutton::left, 310, 520));
        EXPECT_FALSE(cmd.rubberbandon());
        float x = 0, y = 0;
        element->GetPos(x, y);
        EXPECT_EQ(x, 310);
        EXPECT_EQ(y, 520);
        EXPECT_EQ(view.map->undo().count(), 1);
        EXPECT_EQ(view.map->saved, 0);
        view.map->undo().undo();
        element->GetPos(x, y);
        EXPECT_EQ(x, x0);
        EXPECT_EQ(y, y0);

        // A right click during the move puts the element back.
        cmd.SelectMapCommand(c.code);
        cmd.FormMouseDown(at(tmousebutton::left, c.click.x, c.click.y));
        cmd.FormMouseMove(at(tmousebutton::none, 900, 900));
        cmd.FormMouseDown(at(tmousebutton::right, 900, 900));
        element->GetPos(x, y);
        EXPECT_EQ(x, x0);
        EXPECT_EQ(y, y0);
        EXPECT_EQ(cmd.currentcommand(), 0);
    }
}

TEST_F(MapCommandsOnObjects, ContourMovesIgnoreWhatIsNotASubCompartment)
{
    maptest::addsign(*view.map, 2, 900, 100);
    // The nearest element is the sign, and no contour holds the click.
    for (uint8_t code : {49, 76}) {
        SCOPED_TRACE(int(code));
        cmd.SelectMapCommand(code);
        cmd.FormMouseDown(at(tmousebutton::left, 901, 101));
        EXPECT_FALSE(cmd.rubberbandon());
        EXPECT_EQ(cmd.currentcommand(), code);
    }
}

TEST_F(MapCommandsOnObjects, CardCommandsWaitForTheFormsAndOpenWhatWasHit)
{
    for (uint8_t code : {3, 4, 31, 71, 74, 77})
        EXPECT_FALSE(cmd.commandavailable(code)) << int(code);
    view.cards = true;

    struct tcase {
        uint8_t code;
        tfloatpoint click;
        tmaptarget target;
        tgobject *element;
    };
    const tcase cases[] = {
        {3, {160, 160}, tmaptarget::otdelcard, otdel},
        {4, {590, 610}, tmaptarget::podcard, contour},
        {71, {450, 450}, tmaptarget::podcard, contour},
        {74, {450, 450}, tmaptarget::otdelcard, otdel},
        {31, {601, 600}, tmaptarget::podcard, contour},
        {31, {152, 851}, tmaptarget::fractiondialog, fraction},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(int(c.code));
        view.opened.clear();
        cmd.SelectMapCommand(c.code);
        ASSERT_EQ(cmd.currentcommand(), c.code);
        cmd.FormMouseDown(at(tmousebutton::left, c.click.x, c.click.y));
        ASSERT_EQ(view.opened.size(), 1u);
        EXPECT_EQ(view.opened[0].first, c.target);
        EXPECT_EQ(view.opened[0].second, c.element);
        EXPECT_FALSE(cmd.rubberbandon());
    }

    // Outside every contour 71 and 74 say so and open nothing.
    for (uint8_t code : {71, 74}) {
        view.opened.clear();
        view.infos.clear();
        cmd.SelectMapCommand(code);
        cmd.FormMouseDown(at(tmousebutton::left, 100, 950));
        EXPECT_TRUE(view.opened.empty());
        ASSERT_EQ(view.infos.size(), 1u);
        EXPECT_EQ(view.infos[0], "Не е в контур"_w);
    }

    // A line whose dialog is not there: 31 opens nothing.
    maptest::addline(*view.map, {{100, 300}, {300, 300}});
    view.opened.clear();
    cmd.SelectMapCommand(31);
    cmd.FormMouseDown(at(tmousebutton::left, 200, 301));
    EXPECT_TRUE(view.opened.empty());
}

TEST_F(MapCommandsOnObjects, MoveByNumberChoosesShowsAndMovesTheLabel)
{
    view.cards = true;
    // Cancelled chooser: nothing follows the mouse.
    cmd.SelectMapCommand(77);
    EXPECT_FALSE(cmd.rubberbandon());
    EXPECT_TRUE(view.shown.empty());

    view.chosen = contour;
    cmd.SelectMapCommand(0);
    cmd.SelectMapCommand(77);
    ASSERT_TRUE(cmd.rubberbandon());
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0], std::make_pair(contour, true));
    cmd.FormMouseMove(at(tmousebutton::none, 650, 700));
    cmd.FormMouseDown(at(tmousebutton::left, 650, 700));
    EXPECT_EQ(contour->labelx, 650);
    EXPECT_EQ(contour->labely, 700);
    EXPECT_EQ(view.map->undo().count(), 1);
}

TEST_F(MapCommandsOnObjects, ContourAndCompartmentDeletesAskFirstAndAreUndone)
{
    tafile &m = *view.map;
    tcontour *found = nullptr;
    totdel *entry = nullptr;
    // 50 takes only a sub-compartment contour: a click by the fraction deletes nothing.
    cmd.SelectMapCommand(50);
    cmd.FormMouseDown(at(tmousebutton::left, 152, 851));
    EXPECT_TRUE(view.questions.empty());
    view.answer = false;
    cmd.FormMouseDown(at(tmousebutton::left, 601, 600));
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_TRUE(m.findpodotdeltrim("1", "а"_w, found));
    view.answer = true;
    cmd.FormMouseDown(at(tmousebutton::left, 601, 600));
    EXPECT_FALSE(m.findpodotdeltrim("1", "а"_w, found));
    ASSERT_TRUE(m.undo().undo());
    EXPECT_TRUE(m.findpodotdeltrim("1", "а"_w, found));

    view.questions.clear();
    cmd.SelectMapCommand(70);
    cmd.FormMouseDown(at(tmousebutton::left, 151, 152));
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_FALSE(m.findotdeltrim("1", entry));
    ASSERT_TRUE(m.undo().undo());
    EXPECT_TRUE(m.findotdeltrim("1", entry));
}

} // namespace
