// Signs placed on lines by the map window commands 51 to 65, driven by synthetic
// clicks through a fake window as in the command tests.
#include "shell/mapcommands.h"
#include "shell/mapcommands_signs.h"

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

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <vector>

namespace
{

class tsignview : public tmapview
{
  public:
    tsignview()
    {
        auto m = std::make_unique<tafile>();
        m->name = "/tmp/kv-linesigns-test/m.a";
        map = m.get();
        maps.insert(m.release());
        cur = map;
    }

    trealcanvas &canvas() override { return world; }
    tafilecollection &collection() override { return maps; }
    tafile *curmapfile() const override { return cur; }
    void setcurmapfile(tafile *m) override { cur = m; }
    tcolor backgroundcolor() const override { return 0xFFFFFF; }
    void redraw() override { ++redraws; }
    void zoomrect(const tfloatrect &r) override { zooms.push_back(r); }
    void zoomby(double factor) override { factors.push_back(factor); }
    void panby(float dx, float dy) override { pans.push_back({dx, dy}); }
    void dragpicture(float x, float y) override { drags.push_back({x, y}); }
    void enddrag() override { drags.clear(); }
    void abortpaints() override {}
    bool painting() const override { return false; }
    void updateoverlay() override {}
    void drawonpicture(const std::function<void(trealcanvas &)> &draw) override { draw(world); }
    void setcursor(tmapcursor) override {}
    void statustext(int32_t panel, const std::string &text) override
    {
        if (panel == 2)
            status2 = text;
    }
    void setmousepos(int32_t x, int32_t y) override { warps.push_back({x, y}); }
    void mousepos(int32_t &x, int32_t &y) const override { x = y = 0; }
    void popupmenu(int32_t, int32_t) override { ++popups; }
    void processevents() override {}
    // One event of the script; none left means the program is quitting.
    void handleevents() override
    {
        if (script.empty()) {
            quitting = true;
            return;
        }
        auto event = std::move(script.front());
        script.pop_front();
        event();
    }
    bool terminating() const override { return quitting; }
    void setbuttons(uint8_t) override {}
    void updatemenus() override {}
    void setclosebutton(bool) override {}
    void pointmethodchanged(uint8_t) override {}
    void newcoords(double, double, int32_t) override {}
    void parameters() override {}
    int32_t linetype() const override { return 5; }
    int32_t signtype() const override { return 2; }
    bool ask(const std::string &question) override
    {
        questions.push_back(question);
        return answer;
    }
    void message(const std::string &text) override { messages.push_back(text); }
    void information(const std::string &text) override { infos.push_back(text); }
    void beep() override {}
    bool targetavailable(tmaptarget target) const override
    {
        return cards && target != tmaptarget::linedialog;
    }
    bool opentarget(tmaptarget target, tafile *m, tgobject *element) override
    {
        if (!targetavailable(target))
            return false;
        opened.push_back({target, element});
        if (target == tmaptarget::choosepod) {
            m->curcontour = chosen;
            return chosen != nullptr;
        }
        return true;
    }
    void markcurrent(tgobject *element) override { marked.push_back(element); }
    void showcontour(tcontour &contour, bool force) override { shown.push_back({&contour, force}); }

    trecordcanvas device;
    // World (0, 0)-(1000, 1000) on 1000 pixels, y up.
    trealcanvas world{&device, tdevicerect{0, 0, 1000, 1000}, floatrect(0, 0, 1000, 1000)};
    tafilecollection maps;
    tafile *map = nullptr;
    tafile *cur = nullptr;
    std::deque<std::function<void()>> script;
    bool quitting = false;
    bool answer = true;
    int redraws = 0, popups = 0;
    std::vector<tfloatrect> zooms;
    std::vector<double> factors;
    std::vector<tfloatpoint> pans;
    // Where the picture was dragged to since the last end of a drag.
    std::vector<tfloatpoint> drags;
    std::vector<std::pair<int32_t, int32_t>> warps;
    std::vector<std::string> questions, messages, infos;
    std::string status2;
    // The cards, choosers and every dialog but the line's are there.
    bool cards = false;
    tcontour *chosen = nullptr;
    std::vector<std::pair<tmaptarget, tgobject *>> opened;
    std::vector<tgobject *> marked;
    std::vector<std::pair<tcontour *, bool>> shown;
};

class LineSigns : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        shelloptions().reset();
        shellsettings().reset();
        nomtables().reset();
        for (tlinetype &t : linetypes())
            t.visible = 1;
        displayedlinetypes().set();
    }
    void TearDown() override { shelloptions().reset(); }

    static tmouseevent at(tmousebutton button, float x, float y)
    {
        tmouseevent e;
        e.button = button;
        e.x = static_cast<int32_t>(x);
        e.y = static_cast<int32_t>(1000 - y);
        return e;
    }
    // Events queued for the waits; run() hands out those no wait took.
    void click(float x, float y, tmousebutton b = tmousebutton::left)
    {
        view.script.push_back([=, this] { cmd.FormMouseDown(at(b, x, y)); });
    }
    void release(float x, float y)
    {
        view.script.push_back([=, this] { cmd.FormMouseUp(at(tmousebutton::left, x, y)); });
    }
    void move(float x, float y)
    {
        view.script.push_back([=, this] { cmd.FormMouseMove(at(tmousebutton::none, x, y)); });
    }
    void key(uint8_t c)
    {
        view.script.push_back([=, this] { cmd.FormKeyPress(tcharevent{c}); });
    }
    void select(uint8_t code)
    {
        view.script.push_back([=, this] { cmd.SelectMapCommand(code); });
    }
    void run()
    {
        while (!view.script.empty()) {
            auto event = std::move(view.script.front());
            view.script.pop_front();
            event();
        }
    }

    std::vector<tline *> lines(uint8_t type) const
    {
        std::vector<tline *> out;
        for (tline *l = view.map->lines(type).head; l; l = l->next)
            out.push_back(l);
        return out;
    }

    tsignview view;
    tmapcommands cmd{view};

    // The map as the file it would be saved to.
    std::string filebytes()
    {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kv-linesigns-test";
        std::filesystem::create_directories(dir);
        const std::string path = (dir / "m.a").string();
        EXPECT_TRUE(view.map->save(path));
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<tsign *> signs(int number) const
    {
        std::vector<tsign *> out;
        for (tsign &s : view.map->signs(number))
            out.push_back(&s);
        return out;
    }
};

struct tlinesigncase {
    const char *what;
    uint8_t code;
    uint16_t number;
    tfloatpoint click;
    tfloatpoint place; // where the sign stands
    double angle;
};

constexpr double pi = std::numbers::pi;

// A line from (100, 500) east to (500, 500) and on north to (500, 900).
TEST_F(LineSigns, EachClickPlacesOneSignAlongTheNearestLineAndIsUndone)
{
    // Clicks within 10 pixels of the line's box: the hit test looks no further.
    const tlinesigncase cases[] = {
        {"side rule, north of an eastward line", 54, 141, {300, 508}, {300, 500}, 0},
        {"side rule, south of it", 54, 141, {300, 492}, {300, 500}, pi},
        {"no side rule, north", 52, 139, {300, 508}, {300, 500}, 0},
        {"no side rule, south", 52, 139, {300, 492}, {300, 500}, 0},
        {"half sign, south", 57, 37, {250, 495}, {250, 500}, pi},
        {"symmetry sign, left of a northward segment", 65, 203, {492, 700}, {500, 700}, 0.5 * pi},
        {"symmetry sign, right of it", 64, 202, {508, 700}, {500, 700}, 1.5 * pi},
        // Nearest to the first vertex: along the following segment.
        {"before the first vertex", 56, 151, {95, 497}, {100, 500}, 0},
        {"before the first vertex, side rule", 55, 138, {95, 497}, {100, 500}, pi},
        // Beyond the last vertex the nearest segment is the last one, run forwards.
        {"beyond the last vertex", 51, 146, {503, 905}, {500, 900}, 0.5 * pi},
    };
    tafile *m = view.map;
    maptest::addline(*m, {{100, 500}, {500, 500}, {500, 900}});
    for (const tlinesigncase &c : cases) {
        SCOPED_TRACE(c.what);
        m->undo().clear();
        m->saved = 1;
        const std::string before = filebytes();

        cmd.SelectMapCommand(c.code);
        EXPECT_EQ(view.status2, mapcommandname(c.code));
        cmd.FormMouseDown(at(tmousebutton::left, c.click.x, c.click.y));
        ASSERT_EQ(signs(c.number).size(), 1u);
        const tsign *s = signs(c.number)[0];
        float x = 0, y = 0;
        s->GetPos(x, y);
        EXPECT_NEAR(x, c.place.x, 1e-3);
        EXPECT_NEAR(y, c.place.y, 1e-3);
        EXPECT_NEAR(s->angle(), c.angle, 1e-5);
        EXPECT_EQ(m->saved, 0);
        EXPECT_EQ(m->undo().count(), 1);
        // The command stays for the next sign; one at the same place is not filed twice.
        EXPECT_EQ(cmd.currentcommand(), c.code);
        EXPECT_EQ(view.status2, mapcommandname(c.code));
        cmd.FormMouseDown(at(tmousebutton::left, c.click.x, c.click.y));
        EXPECT_EQ(signs(c.number).size(), 1u);
        EXPECT_EQ(m->undo().count(), 1);

        const std::string after = filebytes();
        EXPECT_NE(after, before);
        ASSERT_TRUE(m->undo().undo());
        EXPECT_TRUE(signs(c.number).empty());
        EXPECT_EQ(filebytes(), before);
        ASSERT_TRUE(m->undo().redo());
        EXPECT_EQ(filebytes(), after);
        ASSERT_TRUE(m->undo().undo());
        cmd.SelectMapCommand(0);
    }
}

TEST_F(LineSigns, AClickWithNoLineNearPlacesNothingAndOtherCodesPlaceNoSign)
{
    for (uint8_t code = 51; code <= 65; ++code)
        EXPECT_TRUE(cmd.commandavailable(code)) << int(code);
    EXPECT_EQ(linesignnumber(50), 0);
    EXPECT_EQ(linesignnumber(66), 0);
    cmd.SelectMapCommand(58);
    cmd.FormMouseDown(at(tmousebutton::left, 300, 300));
    EXPECT_TRUE(signs(38).empty());
    EXPECT_EQ(view.map->saved, 1);
    EXPECT_EQ(view.map->undo().count(), 0);
}

} // namespace
