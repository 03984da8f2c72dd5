// A map window for the command state machine's tests: a 1000-pixel canvas on
// the world (0, 0)-(1000, 1000), one map file, and an event loop that hands
// out one scripted event at a time, as the window's loop would during a point
// wait. It records what the machine asks of the window.
#pragma once

#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/mapcommands.h"
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvtest
{

class tfakeview : public tmapview
{
  public:
    // The world window is shown on 1000 x 1000 pixels, y up.
    explicit tfakeview(const std::string &name = "/tmp/kv-mapcommands-test/m.a",
                       const tfloatrect &window = floatrect(0, 0, 1000, 1000))
        : world(&device, tdevicerect{0, 0, 1000, 1000}, window), shownwindow(window)
    {
        auto m = std::make_unique<tafile>();
        m->name = name;
        map = m.get();
        maps.insert(m.release());
        cur = map;
    }

    // The mouse event of a press, a release or a move at a point of the world
    // (the window is 1000 pixels high).
    tmouseevent at(tmousebutton button, float x, float y) const
    {
        tmouseevent e;
        e.button = button;
        e.x = static_cast<int32_t>(x - shownwindow.Left);
        e.y = static_cast<int32_t>(shownwindow.Bottom - y);
        return e;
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
        if (panel == 2) {
            status2 = text;
            prompts.push_back(text);
        }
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
        return dialog ? dialog(target) : true;
    }
    void markcurrent(tgobject *element) override { marked.push_back(element); }
    void showcontour(tcontour &contour, bool force) override { shown.push_back({&contour, force}); }

    trecordcanvas device;
    trealcanvas world;
    tfloatrect shownwindow;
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
    // Every text of the prompt panel in turn.
    std::vector<std::string> prompts;
    // The cards, choosers and every dialog but the line's are there.
    bool cards = false;
    tcontour *chosen = nullptr;
    // What the user does in a dialog, and whether it is confirmed; by default
    // every dialog is confirmed as it stands.
    std::function<bool(tmaptarget)> dialog;
    std::vector<std::pair<tmaptarget, tgobject *>> opened;
    std::vector<tgobject *> marked;
    std::vector<std::pair<tcontour *, bool>> shown;
};

// The settings and tables the machine reads, back to their start for each
// test, with every line type shown.
class tcommandtest : public ::testing::Test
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

    // Mouse events on the default view: the world (0, 0)-(1000, 1000) on 1000
    // pixels, y up.
    static tmouseevent at(tmousebutton button, float x, float y)
    {
        tmouseevent e;
        e.button = button;
        e.x = static_cast<int32_t>(x);
        e.y = static_cast<int32_t>(1000 - y);
        return e;
    }
    static tmouseevent at(float x, float y) { return at(tmousebutton::left, x, y); }
};

// Scripted user input for a fixture that owns a fake view and the machine
// under test: each call queues one event for the machine's point waits, and
// run() hands out those no wait took.
class tscriptedinput
{
  public:
    tscriptedinput(tfakeview &view, tmapcommands &commands) : view_(view), commands_(commands) {}

    // A press of the button.
    void click(float x, float y, tmousebutton button = tmousebutton::left)
    {
        queue([=, this] { commands_.FormMouseDown(view_.at(button, x, y)); });
    }
    void release(float x, float y)
    {
        queue([=, this] { commands_.FormMouseUp(view_.at(tmousebutton::left, x, y)); });
    }
    void move(float x, float y)
    {
        queue([=, this] { commands_.FormMouseMove(view_.at(tmousebutton::none, x, y)); });
    }
    // The mouse brought to the point, pressed and released there: one event.
    void tap(float x, float y)
    {
        queue([=, this] {
            commands_.FormMouseMove(view_.at(tmousebutton::none, x, y));
            commands_.FormMouseDown(view_.at(tmousebutton::left, x, y));
            commands_.FormMouseUp(view_.at(tmousebutton::left, x, y));
        });
    }
    void key(uint8_t c)
    {
        queue([=, this] { commands_.FormKeyPress(tcharevent{c}); });
    }
    void select(uint8_t code)
    {
        queue([=, this] { commands_.SelectMapCommand(code); });
    }
    void queue(std::function<void()> event) { view_.script.push_back(std::move(event)); }
    void run()
    {
        while (!view_.script.empty()) {
            auto event = std::move(view_.script.front());
            view_.script.pop_front();
            event();
        }
    }

  private:
    tfakeview &view_;
    tmapcommands &commands_;
};

} // namespace kvtest
