// Compartment and sub-compartment numbers through the real main window and
// map window, with the choosers and the number dialog played by a fake
// service: a new compartment placed with a click, compartments and
// sub-compartments renumbered, outside numbers set and removed, and two
// neighbours merged; each map closed (the close asks about the change) and
// read back from its file.
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "project/tables/projects.h"
#include "shell/cardsvc.h"
#include "shell/mapcommands.h"
#include "shell/ui/childtools.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/toolbars.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/shell_ui/numberswindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The choosers and the number dialog: what they were asked, and the answers
// set up by the test. Names in the map's code page are plain digits here.
class tchoosers : public tchooserservice
{
  public:
    struct tshown {
        std::string otdel, pod; // Windows-1251, as the dialog showed them
        bool otdelonly = false;
        const tgobject *element = nullptr;
        bool operator==(const tshown &) const = default;
    };

    bool choosepod(tmapwindow &, tafile &map) override
    {
        log.push_back("choosepod");
        tcontour *c = nullptr;
        if (pod.first.empty() || !map.findpodotdel(pod.first, pod.second, c) || !c)
            return false;
        map.curcontour = c;
        map.curotdel = c->owner;
        return true;
    }
    bool enterpod(tmapwindow &, tafile &, std::string &name) override
    {
        log.push_back("enterpod");
        name = typed;
        return !typed.empty();
    }
    bool chooseotd(tmapwindow &, tafile &map) override
    {
        log.push_back("chooseotd");
        totdel *e = nullptr;
        if (!map.findotdeltrim(otd, e) || !e)
            return false;
        map.curotdel = e;
        return true;
    }
    bool newotd(tmapwindow &, tafile &map) override
    {
        log.push_back("newotd");
        if (newname.empty())
            return false;
        map.curotdel = maptest::otdel(map, newname);
        return true;
    }
    bool asknumber(tmapwindow &, std::string &otdel, std::string &podname, bool otdelonly,
                   const tgobject *element) override
    {
        shown.push_back({otdel, podname, otdelonly, element});
        if (!confirm)
            return false;
        otdel = answer.first;
        podname = answer.second;
        return true;
    }

    std::vector<std::string> log;
    std::vector<tshown> shown;
    // The choices: a sub-compartment, a compartment, a new compartment's name,
    // a new contour's number; and the number dialog's answer (Windows-1251).
    std::pair<std::string, std::string> pod;
    std::string otd, newname, typed;
    std::pair<std::string, std::string> answer;
    bool confirm = true;
};

class NumbersWindow : public kvtest::tnumberswindow
{
  protected:
    void SetUp() override
    {
        kvtest::tnumberswindow::SetUp();
        installchooserservice(&choosers_);
    }
    void TearDown() override
    {
        kvtest::tnumberswindow::TearDown();
        installchooserservice(nullptr);
    }

    tchoosers choosers_;
};

// The numbering buttons and the sub-compartment menu's contour items come
// with the choosers; "Регенерация" waits for listed lines as well.
TEST_F(NumbersWindow, TheNumberingCommandsNeedTheChoosers)
{
    opennumbers();
    const std::vector<std::pair<tbar, const char *>> buttons{{tbar::otdel, "Нов отдел"},
                                                             {tbar::otdel, "Редакция на номер на отдел"},
                                                             {tbar::contour, "Редакция на номер"},
                                                             {tbar::contour, "Външен"}};
    const std::vector<const char *> items{"Обекти/Подотдели/Нов", "Обекти/Подотдели/Обединяване"};
    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "with the choosers" : "without them");
        installchooserservice(installed ? &choosers_ : nullptr);
        for (const auto &[bar, caption] : buttons)
            EXPECT_EQ(button(bar, caption)->isEnabled(), installed) << caption;
        for (const char *item : items)
            EXPECT_EQ(form_->menuaction(u(item))->isEnabled(), installed) << item;
        EXPECT_FALSE(form_->menuaction(u("Обекти/Подотдели/Регенерация"))->isEnabled());
    }
    installchooserservice(&choosers_);
}

// "Нов отдел": the chooser creates the compartment, whose label follows the
// mouse from the cursor point as a move of command 5 until a click places it;
// the move is undone and redone, and the file keeps the label's place.
TEST_F(NumbersWindow, ANewCompartmentsLabelIsPlacedWithAClick)
{
    {
        TMDIChild &window = opennumbers(false);
        tscriptedasker answers;
        taskerscope scope(&answers);
        ASSERT_TRUE(button(tbar::otdel, "Нов отдел")->isEnabled());
        EXPECT_FALSE(window.curmapfile()->gs().hascode());
        button(tbar::otdel, "Нов отдел")->trigger();
        ASSERT_EQ(answers.asked().size(), 1u);
        EXPECT_EQ(answers.asked()[0].text, std::string("Липса код на лесничейство"_w));
        EXPECT_TRUE(choosers_.log.empty());
        window.curmapfile()->saved = 1;
        run("&Файл/&Затваряне прозорец");
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TMDIChild &window = opennumbers();
    tafile &map = *window.curmapfile();
    choosers_.newname = "15";
    QTest::mouseMove(window.surface(), at(window, 300, 800));
    QApplication::processEvents();
    const tfloatpoint start = window.commands()->cursorpoint();

    button(tbar::otdel, "Нов отдел")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(choosers_.log, std::vector<std::string>{"newotd"});
    totdel *o15 = nullptr;
    ASSERT_TRUE(map.findotdeltrim("15", o15));
    EXPECT_EQ(map.curotdel, o15);
    EXPECT_EQ(window.currentcommand(), 5);
    EXPECT_EQ(o15->labelx, start.x);
    EXPECT_EQ(o15->labely, start.y);

    const std::string unplaced = filebytes(map);
    // It follows the mouse.
    const QPoint passing = at(window, 450, 650);
    QTest::mouseMove(window.surface(), passing);
    QApplication::processEvents();
    float px = 0, py = 0;
    window.canvas()->toworld(passing.x(), passing.y(), px, py);
    EXPECT_EQ(o15->labelx, px);
    EXPECT_EQ(o15->labely, py);

    const QPoint place = at(window, 600, 700);
    click(window, place);
    float x = 0, y = 0;
    window.canvas()->toworld(place.x(), place.y(), x, y);
    EXPECT_EQ(o15->labelx, x);
    EXPECT_EQ(o15->labely, y);
    EXPECT_EQ(map.saved, 0);
    const std::string placed = filebytes(map);
    EXPECT_NE(placed, unplaced);
    ASSERT_EQ(map.undo().count(), 1);
    ASSERT_TRUE(map.undo().undo());
    EXPECT_EQ(o15->labelx, start.x);
    EXPECT_EQ(filebytes(map), unplaced);
    ASSERT_TRUE(map.undo().redo());
    EXPECT_EQ(o15->labelx, x);
    EXPECT_EQ(filebytes(map), placed);

    std::unique_ptr<tafile> back = closeandreadback(window, true);
    totdel *read = nullptr;
    ASSERT_TRUE(back->findotdeltrim("15", read));
    EXPECT_EQ(read->labelx, x);
    EXPECT_EQ(read->labely, y);
}

struct trenumbercase {
    const char *what;
    bool compartment; // "Редакция на номер на отдел", else the contour bar's "Редакция на номер"
    const char *otdel, *pod;       // chosen
    const char *newotdel, *newpod; // typed; null: cancelled
    const char *told;              // the message, UTF-8, or null
    std::vector<std::pair<const char *, const char *>> there, gone;
};

// Each renumbering shows the present names in the number dialog, then the map
// has the sub-compartments under their new names or as before.
TEST_F(NumbersWindow, CompartmentsAndSubCompartmentsAreRenumbered)
{
    const trenumbercase cases[] = {
        {"compartment renamed",
         true,
         "12",
         nullptr,
         "14",
         "",
         nullptr,
         {{"14", "1"}, {"14", "2"}},
         {{"12", "1"}}},
        {"compartment onto an existing one",
         true,
         "12",
         nullptr,
         " 13",
         "",
         "Отдел 13 съществува",
         {{"12", "1"}, {"13", "3"}},
         {}},
        {"sub-compartment renamed",
         false,
         "12",
         "2",
         "12",
         "7 ",
         nullptr,
         {{"12", "7"}, {"12", "1"}},
         {{"12", "2"}}},
        {"sub-compartment into another compartment",
         false,
         "12",
         "2",
         "13",
         "5",
         nullptr,
         {{"13", "5"}, {"13", "3"}, {"12", "1"}},
         {{"12", "2"}}},
        {"sub-compartment renamed to a letter",
         false,
         "12",
         "2",
         "12",
         "б",
         nullptr,
         {{"12", "б"}, {"12", "1"}},
         {{"12", "2"}}},
        {"into a missing compartment",
         false,
         "12",
         "2",
         "20",
         "2",
         "Отдел 20 липсва",
         {{"12", "2"}},
         {{"20", "2"}}},
        {"cancelled", false, "12", "2", nullptr, nullptr, nullptr, {{"12", "2"}}, {}},
    };
    for (const trenumbercase &c : cases) {
        SCOPED_TRACE(c.what);
        TMDIChild &window = opennumbers();
        tafile &map = *window.curmapfile();
        map.saved = 1;
        choosers_ = tchoosers();
        choosers_.otd = c.otdel;
        choosers_.pod = {c.otdel, c.pod ? c.pod : ""};
        choosers_.confirm = c.newotdel != nullptr;
        if (c.newotdel)
            choosers_.answer = {cp1251::fromutf8(c.newotdel), cp1251::fromutf8(c.newpod)};
        tscriptedasker answers;
        {
            taskerscope scope(&answers);
            button(c.compartment ? tbar::otdel : tbar::contour,
                   c.compartment ? "Редакция на номер на отдел" : "Редакция на номер")
                ->trigger();
            QApplication::processEvents();
        }
        EXPECT_EQ(choosers_.log, std::vector<std::string>{c.compartment ? "chooseotd" : "choosepod"});
        const tchoosers::tshown shown{c.otdel, c.pod ? c.pod : "", c.compartment, nullptr};
        EXPECT_EQ(choosers_.shown, std::vector<tchoosers::tshown>{shown});
        ASSERT_EQ(answers.asked().size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(fromwin(answers.asked()[0].text), u(c.told));
        }
        for (const auto &[o, p] : c.there)
            EXPECT_TRUE(haspod(map, o, p)) << o << "/" << p;
        for (const auto &[o, p] : c.gone)
            EXPECT_FALSE(haspod(map, o, p)) << o << "/" << p;
        const bool changed = !c.gone.empty() && !c.told;
        EXPECT_EQ(map.saved, changed ? 0 : 1);

        std::unique_ptr<tafile> back = closeandreadback(window, changed);
        for (const auto &[o, p] : c.there)
            EXPECT_TRUE(haspod(*back, o, p)) << "read back " << o << "/" << p;
        for (const auto &[o, p] : c.gone)
            EXPECT_FALSE(haspod(*back, o, p)) << "read back " << o << "/" << p;
    }
}

struct toutsidecase {
    const char *what;
    const char *otdel, *pod; // typed, UTF-8
    bool set;
};

// Command 73 ("Външен" of the contour bar) on the label of "2": the dialog
// shows the present outside number; both fields set it, either left empty
// removes it, and each marks the map changed.
TEST_F(NumbersWindow, OutsideNumberIsSetAndRemovedFromTheContourBar)
{
    TMDIChild &window = opennumbers();
    tafile &map = *window.curmapfile();
    tcontour *two = nullptr;
    ASSERT_TRUE(map.findpodotdel("12", "2", two));
    const toutsidecase cases[] = {
        {"both fields", " 7 ", "а", true},
        {"no compartment", "", "а", false},
        {"set again", "7", "б", true},
        {"no sub-compartment", "7", " ", false},
    };
    std::string lastotdel, lastpod;
    for (const toutsidecase &c : cases) {
        SCOPED_TRACE(c.what);
        map.saved = 1;
        choosers_.shown.clear();
        choosers_.answer = {cp1251::fromutf8(c.otdel), cp1251::fromutf8(c.pod)};
        QAction *outside = button(tbar::contour, "Външен");
        ASSERT_TRUE(outside->isEnabled());
        outside->trigger();
        ASSERT_EQ(window.currentcommand(), 73);
        click(window, at(window, 700, 300));
        const tchoosers::tshown shown{lastotdel, lastpod, false, two};
        EXPECT_EQ(choosers_.shown, std::vector<tchoosers::tshown>{shown}) << "the number there was";
        EXPECT_EQ(map.saved, 0);
        EXPECT_EQ(map.curcontour, two);
        ASSERT_EQ(bool(two->parent), c.set);
        if (c.set) {
            EXPECT_EQ(two->parent->compartment, "7");
            EXPECT_EQ(two->parent->subcompartment, wintomik(cp1251::fromutf8(c.pod)));
            lastotdel = "7";
            lastpod = cp1251::fromutf8(c.pod);
        } else {
            lastotdel.clear();
            lastpod.clear();
        }
        form_->Setcommand(0);
    }
    // The last number, none, is what the file keeps.
    std::unique_ptr<tafile> back = closeandreadback(window, true);
    tcontour *read = nullptr;
    ASSERT_TRUE(back->findpodotdel("12", "2", read));
    EXPECT_FALSE(read->parent);
}

// The two merged from the menu into "9", asked as for a new contour and
// labelled at (500, 300); the number stays set with the line picking current.
TEST_F(NumbersWindow, TwoSubCompartmentsMergedFromTheMenuAreSavedAndReadBack)
{
    TMDIChild &window = opennumbers();
    tafile &map = *window.curmapfile();
    choosers_.typed = "9";

    // The points, given while the merge waits for them.
    std::vector<tfloatpoint> points{{300, 300}, {700, 300}, {500, 300}};
    std::vector<std::string> prompts;
    QTimer driver;
    driver.setInterval(5);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!points.empty() && window.commands()->waitingforpoint()) {
            prompts.push_back(towin(form_->statuspanel(2).text()));
            const tfloatpoint p = points.front();
            points.erase(points.begin());
            click(window, at(window, p.x, p.y));
        }
    });
    driver.start();
    run("Обекти/Подотдели/Обединяване");
    driver.stop();
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(choosers_.log, std::vector<std::string>{"enterpod"});
    EXPECT_EQ(prompts, (std::vector<std::string>{std::string("Посечете първи подотдел"_w),
                                                 std::string("Посечете втори подотдел"_w),
                                                 std::string("Посочете място за номера"_w)}));
    EXPECT_EQ(window.currentcommand(), 66);
    EXPECT_EQ(window.newcontournumber(), "9");

    totdel *o12 = nullptr;
    ASSERT_TRUE(map.findotdel("12", o12));
    ASSERT_NE(o12->contours, nullptr);
    tcontour *merged = o12->contours;
    EXPECT_EQ(merged->next, nullptr);
    EXPECT_EQ(merged->name, "9");
    EXPECT_EQ(map.curcontour, merged);
    EXPECT_FLOAT_EQ(merged->area, 320000);
    EXPECT_EQ(merged->ringcount(), 2);
    EXPECT_EQ(map.saved, 0);
    const float labelx = merged->labelx, labely = merged->labely;
    EXPECT_NEAR(labelx, 500, 2);
    EXPECT_NEAR(labely, 300, 2);
    const std::vector<tlinelink> ring = merged->ring();

    std::unique_ptr<tafile> back = closeandreadback(window, true);
    tcontour *read = nullptr;
    ASSERT_TRUE(back->findpodotdel("12", "9", read));
    ASSERT_EQ(read->ringcount(), 2);
    EXPECT_EQ(read->ring()[0].forward, ring[0].forward);
    EXPECT_EQ(read->ring()[1].forward, ring[1].forward);
    EXPECT_EQ(read->labelx, labelx);
    EXPECT_EQ(read->labely, labely);
    EXPECT_EQ(back->contourcount(), 2) << "the merged one and 13/3";
}

} // namespace
