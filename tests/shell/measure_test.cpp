// The map window's measuring commands and the snapping of points, driven by
// synthetic mouse and key events through a fake window whose event loop hands
// out the queued events one at a time, as the window's loop would.
#include "shell/mapcommands.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "foundation/undo.h"
#include "foundation/utils.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/settings.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/shell/fakeview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <numbers>
#include <vector>

namespace
{

constexpr double pi = std::numbers::pi;

class tmeasureview : public kvtest::tfakeview
{
  public:
    tmeasureview() : tfakeview("/tmp/kv-measure-test/m.a") {}
    int32_t linetype() const override { return 1; }
    int32_t signtype() const override { return 1; }
    void pointmethodchanged(uint8_t method) override { methods.push_back(method); }
    void newcoords(double x, double y, int32_t) override { coords = {x, y}; }

    std::vector<uint8_t> methods;
    std::pair<double, double> coords{};
};

class Measure : public kvtest::tcommandtest, public kvtest::tscriptedinput
{
  protected:
    Measure() : tscriptedinput(view, cmd) {}

    // Checks the status bar at this step of the script.
    void expectstatus(std::string text)
    {
        queue([=, this] { EXPECT_EQ(view.status2, text); });
    }
    void esc() { key(27); }

    // A command whose body waits for points: the script runs inside it.
    void start(uint8_t code)
    {
        ASSERT_TRUE(cmd.commandavailable(code)) << int(code);
        cmd.SelectMapCommand(code);
        EXPECT_TRUE(view.script.empty()) << "the command took every queued event";
        run();
    }

    tmeasureview view;
    tmapcommands cmd{view};
};

std::string w(const char *utf8)
{
    return cp1251::fromutf8(utf8);
}

std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%10.2f", v);
    return text;
}

std::string angles(double a)
{
    return shortpadleft(gradstext(a), 12) + shortpadleft(degreestext(a), 12);
}

// Coordinates command (41) clicks: each shows where its point went.
struct tsnapcase {
    const char *what;
    uint8_t method;
    tfloatpoint click;
    tfloatpoint shown;
};

// Two lines, one taken out of the map by the delete command: its points stay
// in the point store, and no snap may reach them.
TEST_F(Measure, SnappingTakesTheNearestLivePointOrLine)
{
    tafile &m = *view.map;
    maptest::addline(m, {{100, 100}, {300, 100}, {300, 400}});
    maptest::addline(m, {{600, 600}, {900, 600}});
    click(750, 600);
    cmd.SelectMapCommand(7);
    run();
    ASSERT_EQ(m.undo().count(), 1) << "the second line deleted";
    ASSERT_GT(m.points().count(), 4) << "its points remain in the store";

    const std::vector<tsnapcase> cases{
        {"cursor: the point as clicked", pimcursor, {610, 590}, {610, 590}},
        {"nearest point, far from every line", pimpoint, {290, 380}, {300, 400}},
        {"nearest point beside the deleted line's point", pimpoint, {601, 601}, {300, 400}},
        {"nearest line, within reach", pimline, {200, 104}, {200, 100}},
        {"nearest line, not the deleted one", pimline, {700, 603}, {700, 603}},
        {"nearest point once", pimpointonce, {110, 95}, {100, 100}},
    };
    for (const tsnapcase &c : cases) {
        SCOPED_TRACE(c.what);
        view.infos.clear();
        cmd.setpointmethod(c.method);
        ASSERT_EQ(cmd.pointmethod(), c.method);
        click(c.click.x, c.click.y);
        cmd.SelectMapCommand(41);
        run();
        ASSERT_EQ(view.infos.size(), 1u);
        char expected[128];
        std::snprintf(expected, sizeof expected, "%.2f %s %.2f", c.shown.x, w("м. Север").c_str(), c.shown.y);
        EXPECT_NE(view.infos[0].find(expected), std::string::npos) << view.infos[0];
        EXPECT_EQ(cmd.pointmethod(), c.method == pimpointonce ? uint8_t(pimcursor) : c.method)
            << "the once-only method snaps one point";
    }

    // Undone, the line attracts points again.
    m.undo().undo();
    cmd.setpointmethod(pimpoint);
    view.infos.clear();
    click(601, 601);
    cmd.SelectMapCommand(41);
    run();
    ASSERT_EQ(view.infos.size(), 1u);
    EXPECT_NE(view.infos[0].find(w("Изток 600.00 м. Север 600.00")), std::string::npos) << view.infos[0];
}

// Every point a wait hands to a command is snapped, but not those of the pan
// and zoom window.
TEST_F(Measure, WaitsSnapTheirPointsButTheZoomWindowDoesNot)
{
    maptest::addline(*view.map, {{100, 100}, {400, 100}});
    cmd.setpointmethod(pimpoint);
    click(120, 110);
    click(390, 130);
    move(400, 300);
    expectstatus(w("разстояние ") + number(200) + w(" Общо: ") + number(300) + w(" последно:") + number(300));
    esc();
    start(38);

    click(120, 110);
    click(390, 130);
    cmd.SelectMapCommand(2);
    run();
    ASSERT_EQ(view.zooms.size(), 1u);
    EXPECT_EQ(view.zooms[0].Left, 120);
    EXPECT_EQ(view.zooms[0].Top, 110);
}

TEST_F(Measure, DistancesAlongPointsAndToALine)
{
    tafile &m = *view.map;
    // Three points (0,0), (3,0), (3,4), a hundred times over.
    expectstatus(w("посочете точка"));
    click(100, 100);
    click(400, 100);
    click(400, 500);
    expectstatus(w("разстояние ") + number(0) + w(" Общо: ") + number(700) + w(" последно:") + number(400));
    move(700, 900);
    expectstatus(w("разстояние ") + number(500) + w(" Общо: ") + number(700) + w(" последно:") + number(400));
    click(0, 0, tmousebutton::right);
    start(38);
    EXPECT_FALSE(cmd.waitingforpoint()) << "the right button ends the measurement";

    // To a line: picked, then two points measured from it.
    maptest::addline(m, {{0, 500}, {1000, 500}});
    m.saved = 1;
    expectstatus(w("Посочете линия"));
    click(500, 502);
    move(300, 800);
    expectstatus(w("Разстояние:") + number(300) + w(" последно:") + number(0));
    click(300, 800);
    click(200, 400);
    esc();
    esc();
    start(39);
    // The last point's values are shown once more before the next pick.
    ASSERT_GE(view.prompts.size(), 2u);
    EXPECT_EQ(view.prompts.rbegin()[1], w("Разстояние:") + number(100) + w(" последно:") + number(100));
    EXPECT_EQ(view.status2, w("Посочете линия"));
    EXPECT_EQ(m.undo().count(), 0) << "measuring changes nothing";
    EXPECT_EQ(m.saved, 1);
}

struct tlineanglecase {
    const char *what;
    std::vector<tfloatpoint> first, second;
    tfloatpoint pick1, pick2;
    double angle;
};

TEST_F(Measure, AnglesBetweenLinesNeverExceedARightAngle)
{
    const double c = 300 * std::cos(2 * pi / 3), s = 300 * std::sin(2 * pi / 3);
    const std::vector<tlineanglecase> cases{
        {"perpendicular", {{100, 500}, {900, 500}}, {{500, 100}, {500, 900}}, {200, 501}, {501, 200}, pi / 2},
        {"crossing at 120 degrees",
         {{100, 500}, {900, 500}},
         {{500, 500}, {float(500 + c), float(500 + s)}},
         {800, 501},
         {float(500 + c / 2) + 1, float(500 + s / 2)},
         pi / 3},
    };
    for (const tlineanglecase &k : cases) {
        SCOPED_TRACE(k.what);
        tmeasureview fresh;
        tmapcommands commands(fresh);
        maptest::addline(*fresh.map, k.first);
        maptest::addline(*fresh.map, k.second);
        for (tfloatpoint p : {k.pick1, k.pick2})
            fresh.script.push_back(
                [&commands, &fresh, p] { commands.FormMouseDown(fresh.at(tmousebutton::left, p.x, p.y)); });
        fresh.script.push_back([&commands] { commands.FormKeyPress(tcharevent{27}); });
        commands.SelectMapCommand(46);
        ASSERT_EQ(fresh.infos.size(), 1u);
        EXPECT_EQ(fresh.infos[0], w("Ъгъл: ") + angles(k.angle));
    }
    EXPECT_NE(angles(pi / 2).find("90"), std::string::npos);
}

TEST_F(Measure, BearingOfALineAndTheAngleAtAPoint)
{
    maptest::addline(*view.map, {{100, 100}, {400, 400}});
    maptest::addline(*view.map, {{900, 100}, {600, 400}});
    click(250, 251);
    click(750, 251);
    esc();
    start(47);
    ASSERT_EQ(view.infos.size(), 2u);
    // The direction's arc tangent is taken in single precision.
    EXPECT_EQ(view.infos[0], w("Посочен ъгъл: ") + bearinggradstext(vectorangledbl(300, 300)));
    // A line running to the north-west is taken on the half turn towards the x axis.
    EXPECT_EQ(view.infos[1], w("Посочен ъгъл: ") + bearinggradstext(vectorangledbl(-300, 300) - pi));
    EXPECT_NE(view.infos[1], view.infos[0]);

    // Vertex (0,0), second point (1,0), third (0,1): +90 degrees, -100 grads.
    expectstatus(w("Посочете първа точка"));
    click(500, 500);
    expectstatus(w("Посочете втора точка"));
    click(600, 500);
    move(600, 600);
    expectstatus(w("Ъгъл: ") + angles(pi / 4) + w(" Последен: ") + angles(0));
    click(500, 600);
    esc();
    start(48);
    EXPECT_EQ(view.status2, w("Ъгъл: ") + angles(pi / 2) + w(" Последен: ") + angles(pi / 2));
    EXPECT_NE(angles(pi / 2).find("-100g"), std::string::npos);
    EXPECT_NE(degreestext(pi / 2).find("90"), std::string::npos);
    EXPECT_EQ(degreestext(pi / 2).front(), '9');
}

TEST_F(Measure, CoordinatesLocalOrFullAndPerimeterOfASubCompartment)
{
    tafile &m = *view.map;
    m.originx = 8000000;
    m.originy = 4000000;
    click(250, 750);
    cmd.SelectMapCommand(41);
    run();
    shelloptions().fullcoord = true;
    click(250, 750);
    run();
    EXPECT_EQ(view.infos,
              (std::vector<std::string>{w("Локални Координати Изток 250.00 м. Север 750.00 м."),
                                        w("Координати Изток 8000250.00 м. Север 4000750.00 м.")}));
    EXPECT_EQ(view.coords, (std::pair<double, double>{8000250, 4000750}));

    // Names are stored in MIK and shown in Windows-1251.
    totdel *otdel = maptest::otdel(m, wintomik(w("12б")));
    tcontour *contour =
        maptest::addoutline(m, otdel, wintomik(w("а")), {{400, 400}, {800, 400}, {800, 700}, {400, 700}});
    contour->calcarea();
    contour->MoveTo(600, 550);
    view.infos.clear();
    click(600, 550);
    cmd.SelectMapCommand(40);
    run();
    ASSERT_EQ(view.infos.size(), 1u);
    EXPECT_EQ(view.infos[0], w("Подотдел 12б/а периметър 1400.00 м. пълна площ 120000.00 кв.м."));
}

} // namespace
