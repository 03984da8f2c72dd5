/*
 * Drives the program's tool bars against a fake main window and checks which buttons are enabled,
 * checked, shown and docked. A test sets fields of the fake host, refreshes the bars with a state
 * record or triggers an action, then reads back the buttons and what the host recorded. Button
 * state is recomputed on a refresh, so changes to the host or settings are followed by an update
 * call before they are expected to show. The layout tests add a temporary folder and pass an ini
 * file through save and load. Settings are shared by the whole process, so the fixture resets them
 * around each test.
 */
#include "shell/ui/toolbars.h"

#include "foundation/utils.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/ini/inifile.h"
#include "shell/ui/pickers.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QListWidget>
#include <QMainWindow>
#include <QToolBar>
#include <QWheelEvent>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace
{

// The main window as the bars see it; a map window is simulated by a running command.
class fakehost : public ttoolbarhost
{
  public:
    QMainWindow window;
    bool mapwindow = false;
    int command = 0;
    std::vector<int> selected;
    // Starts empty, so operation buttons are off until a test fills it and refreshes the bars.
    std::set<ttoolop> available;
    std::vector<ttoolop> ran;
    // Counters only grow during a test. Tests that need the effect of one click save the value
    // first and compare the difference.
    int redraws = 0, menuupdates = 0, cadastreswitches = 0, wheels = 0;
    bool drawmapvalue = true, thematicactive = false;
    tfilelists files;
    std::vector<int> chosenmaps, chosencads;
    std::vector<std::pair<int, bool>> shown;

    QMainWindow &mainwindow() override { return window; }
    // Returning null for any name makes the bars put a placeholder in place of a shared action;
    // the "Open" check in OperationsRunOnlyWhenAvailable depends on this.
    QAction *action(std::string_view) override { return nullptr; }
    bool hasmapwindow() const override { return mapwindow; }
    int runningcommand() const override { return command; }
    // Without a map window the request is dropped and command keeps its old value. With one, the
    // code becomes the running command, so a state built afterwards by activestate() reports it.
    void selectmapcommand(int code) override
    {
        if (!mapwindow)
            return;
        selected.push_back(code);
        command = code;
    }
    bool operationavailable(ttoolop op) const override { return available.count(op) > 0; }
    void runoperation(ttoolop op) override { ran.push_back(op); }
    void redraw() override { ++redraws; }
    void updatemenuitems() override { ++menuupdates; }
    void wheelzoom(QWheelEvent &) override { ++wheels; }
    bool drawmap() const override { return drawmapvalue; }
    void setdrawmap(bool on) override { drawmapvalue = on; }
    bool thematiclayeractive() const override { return thematicactive; }
    void cadastreswitched() override { ++cadastreswitches; }
    tfilelists filelists() const override { return files; }
    void choosemapfile(int index) override { chosenmaps.push_back(index); }
    void choosecadfile(int index) override { chosencads.push_back(index); }
    void setcadfileshown(int index, bool on) override { shown.emplace_back(index, on); }
};

class ToolbarsTest : public ::testing::Test
{
  protected:
    // The settings are reset before the bars are built because the buttons take their first look
    // from them: the area switch already shows its tooltip before any refresh.
    void SetUp() override
    {
        shellsettings().reset();
        edittypes().reset();
        bars = std::make_unique<ttoolbars>(host);
    }
    void TearDown() override
    {
        bars.reset();
        shellsettings().reset();
    }
    // Lists the checked code buttons in the order of the code table, which
    // CheckMarksFollowTheRunningCommand relies on when it compares marks[0] and marks[1]. Each
    // table row must have a button, since the pointer is used without a null test.
    std::vector<QAction *> checked() const
    {
        std::vector<QAction *> result;
        for (const tcodeitem &c : codeitemtable())
            if (QAction *a = bars->item(c.bar, c.caption); a->isChecked())
                result.push_back(a);
        return result;
    }
    // A state with an active, editable window that can run each command. canclose and
    // boundarylines keep their defaults. The running command is copied at the time of the call, so
    // build a new state after changing host.command.
    ttoolbarstate activestate() const
    {
        ttoolbarstate s;
        s.active = s.anywindow = s.editpermitted = true;
        s.command = host.command;
        // Indexed by command code, so the size must exceed the largest code looked up; the codes
        // spelled out in these tests go up to 77.
        s.commands.assign(256, true);
        return s;
    }

    // Declared before bars so that it is destroyed after them: the bars are built on this host and
    // place their widgets in its window.
    fakehost host;
    std::unique_ptr<ttoolbars> bars;
};

TEST_F(ToolbarsTest, EveryCodeItemCarriesItsCodeOnItsBar)
{
    const std::vector<tcodeitem> &table = codeitemtable();
    // A few rows of the code table, including the shared code and the "no command" item.
    const struct {
        tbar bar;
        const char *caption;
        int code;
    } expected[] = {
        {tbar::general, "Редакция", 31},
        {tbar::general, "Движение", 5},
        {tbar::line, "Edit", 8},
        {tbar::measure, "дължина на линия", 8},
        {tbar::line, "гребен", 72},
        {tbar::text, "Търсене", 0},
        {tbar::point, "Редакция  на точка", 37},
        {tbar::drob, "Нова дроб ", 42},
        {tbar::contour, "Движение извеждане", 77},
        {tbar::otdel, "Изтриване на отдел", 70},
        {tbar::sign, "изтриване", 24},
        {tbar::contour, "Добавяне", 66},
    };
    // These rows are literals, so they catch a wrong code in the table itself. The loop further
    // down compares buttons with the table and would not notice a mistake made there.
    for (const auto &e : expected) {
        QAction *a = bars->item(e.bar, e.caption);
        ASSERT_NE(a, nullptr) << e.caption;
        EXPECT_EQ(a->data().toInt(), e.code) << e.caption;
    }
    // Every row sits on a bar of the main window, checkable, with the code in its tag.
    std::set<int> codes;
    for (const tcodeitem &c : table) {
        QAction *a = bars->item(c.bar, c.caption);
        ASSERT_NE(a, nullptr) << c.caption;
        EXPECT_TRUE(bars->bar(c.bar)->actions().contains(a)) << c.caption;
        EXPECT_TRUE(a->isCheckable()) << c.caption;
        EXPECT_EQ(a->data().toInt(), c.code) << c.caption;
        codes.insert(c.code);
    }
    // 60 rows with 59 distinct codes leave exactly one repeat, which the two rows with 8 above
    // account for. Adding a button means raising both numbers.
    EXPECT_EQ(table.size(), 60u);
    EXPECT_EQ(codes.size(), 59u); // only 8 is shared
}

TEST_F(ToolbarsTest, CodeClickWithoutMapWindowDoesNothing)
{
    // Calls the click handler directly, because QAction::trigger() does nothing on a disabled
    // action and the handler would not be reached.
    for (const tcodeitem &c : codeitemtable())
        bars->tblinenewClick(c.code);
    EXPECT_TRUE(host.selected.empty());
    EXPECT_TRUE(checked().empty());
    // And the map-window buttons are not offered without one.
    EXPECT_FALSE(bars->item(tbar::line, "new line")->isEnabled());
    EXPECT_FALSE(bars->item(tbar::sign, "Нов")->isEnabled());
}

TEST_F(ToolbarsTest, CheckMarksFollowTheRunningCommand)
{
    host.mapwindow = true;
    // The buttons must be enabled first, otherwise trigger() below would have no effect.
    bars->updatetoolbuttons(activestate());
    for (const tcodeitem &c : codeitemtable()) {
        QAction *a = bars->item(c.bar, c.caption);
        ASSERT_TRUE(a->isEnabled()) << c.caption;
        // Qt flips a checkable action by itself before the handler runs, so the handler has to set
        // the marks again. The row with code 0 shows this: it is clicked but must end unchecked.
        a->trigger();
        EXPECT_EQ(host.selected.back(), c.code);
        // Compares the full table after each click, so a mark left from the previous command fails
        // too. Code 0 leaves no marks, 8 leaves two, and another code leaves one.
        for (const tcodeitem &other : codeitemtable())
            EXPECT_EQ(bars->item(other.bar, other.caption)->isChecked(), c.code != 0 && other.code == c.code)
                << c.caption << " / " << other.caption;
    }
    // "Edit" of the line bar marks the measurement bar's line length too.
    bars->UpdateCommands(8);
    const std::vector<QAction *> marks = checked();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0], bars->item(tbar::line, "Edit"));
    EXPECT_EQ(marks[1], bars->item(tbar::measure, "дължина на линия"));
    // The window switched to a command of its own: setbuttons follows it.
    host.command = 20;
    // No button was clicked here; the new code reaches the bars through the state, which is why
    // activestate() is called again.
    bars->updatetoolbuttons(activestate());
    EXPECT_EQ(checked(), std::vector<QAction *>{bars->item(tbar::sign, "Нов")});
    // The window closed: no mark stays.
    bars->updatetoolbuttons(ttoolbarstate{});
    EXPECT_TRUE(checked().empty());
}

TEST_F(ToolbarsTest, EnablingFollowsWindowAndEditPermission)
{
    // Stays the same for the five states, so differences between columns come from the state
    // alone. Operations left out of this set stay off even in the last column.
    host.available = {ttoolop::closeline, ttoolop::generatecontour, ttoolop::newcontour,
                      ttoolop::autocontour};
    const struct {
        tbar bar;
        const char *caption;
        // none, window only, active, active + edit, active + edit + close + lines
        bool on[5];
    } rows[] = {
        {tbar::general, "Въртене произволен", {false, false, false, true, true}},
        {tbar::general, "Изтриване", {false, false, true, true, true}},
        {tbar::contour, "Движение контур", {false, true, true, true, true}},
        {tbar::contour, "Изтриване", {false, false, false, true, true}},
        {tbar::contour, "нов контур", {false, false, false, true, true}},
        {tbar::contour, "Авто", {false, false, false, true, true}},
        {tbar::line, "Close", {false, false, false, false, true}},
        {tbar::contour, "Генерация", {false, false, false, false, true}},
        // An operation the host does not have yet stays off.
        {tbar::contour, "начало", {false, false, false, false, false}},
        {tbar::rasters, "Нова", {false, false, false, false, false}},
        {tbar::general, "К", {true, true, true, true, true}},
    };
    // Each state copies the one before and adds permission, so the first true in a row tells what
    // that button needs. For example, "Изтриване" on the general bar turns on at index 2, when a
    // window becomes active, and needs no edit permission.
    ttoolbarstate states[5];
    states[1].anywindow = true;
    states[1].commands.assign(256, true);
    states[2] = states[1];
    states[2].active = true;
    states[3] = states[2];
    states[3].editpermitted = true;
    states[4] = states[3];
    // Both flags are set in one step, so the last column does not tell which of them "Close" or
    // "Генерация" waits for.
    states[4].canclose = states[4].boundarylines = true;
    for (int s = 0; s < 5; ++s) {
        bars->updatetoolbuttons(states[s]);
        for (const auto &r : rows)
            EXPECT_EQ(bars->item(r.bar, r.caption)->isEnabled(), r.on[s]) << r.caption << " state " << s;
    }
    // Depends on the loop having ended with states[4]; the title changes with the state, and
    // states[0] brings the plural form back.
    EXPECT_EQ(bars->bar(tbar::contour)->windowTitle(), QStringLiteral("Контур"));
    bars->updatetoolbuttons(states[0]);
    EXPECT_EQ(bars->bar(tbar::contour)->windowTitle(), QStringLiteral("Контури"));
    // A command the active window cannot run stays off whatever else allows it.
    states[4].commands[76] = false;
    bars->updatetoolbuttons(states[4]);
    EXPECT_FALSE(bars->item(tbar::contour, "Движение контур")->isEnabled());
    // Clearing entry 76 must affect its own button alone, so a neighbour on the same bar is
    // checked as still enabled.
    EXPECT_TRUE(bars->item(tbar::contour, "Изтриване")->isEnabled());
}

TEST_F(ToolbarsTest, SwitchesToggleTheirSettings)
{
    tshellsettings &s = shellsettings();
    // The pointers lead into the shared settings object, so the loop sees what a click changed
    // without a getter for each switch.
    const struct {
        tswitch which;
        const char *caption;
        bool *setting; // null: the host's "drawmap"
        bool updatesmenu;
    } rows[] = {
        {tswitch::cadastre, "К", &s.cadastreisvisible, true},
        {tswitch::forestmap, "Г", &s.forestmapshown, true},
        {tswitch::lov, "Л", &s.lovisvisible, true},
        {tswitch::natura2000, "Н2", &s.natura2000draw, true},
        {tswitch::errors, "Грешки", &s.errormarkersshown, false},
        {tswitch::ortho, "Орто", &s.ortofoto, false},
        {tswitch::points, "подробни точки", &s.Plotpoints, false},
        {tswitch::thematic, "Тематични карти", nullptr, false},
    };
    for (const auto &r : rows) {
        QAction *a = bars->item(tbar::general, r.caption);
        ASSERT_EQ(a, bars->switchitem(r.which)) << r.caption;
        // The starting value is read rather than assumed, so the test holds whichever default a
        // setting has.
        const bool before = r.setting ? *r.setting : host.drawmapvalue;
        const int menus = host.menuupdates;
        a->trigger();
        const bool after = r.setting ? *r.setting : host.drawmapvalue;
        EXPECT_NE(after, before) << r.caption;
        EXPECT_EQ(a->isChecked(), after) << r.caption;
        EXPECT_EQ(host.menuupdates - menus, r.updatesmenu ? 1 : 0) << r.caption;
        // The second click proves the switch works both ways and restores the setting before the
        // next row.
        a->trigger();
        EXPECT_EQ(r.setting ? *r.setting : host.drawmapvalue, before) << r.caption;
        EXPECT_EQ(a->isChecked(), before) << r.caption;
    }
    // Thematic maps redraw only with a thematic layer active; the cadastre's
    // extras need a map window.
    EXPECT_EQ(host.redraws, 2 * 7);
    // Eight switches were clicked twice, yet 14 redraws are expected, not 16, because the thematic
    // one adds none while its layer is inactive. The cadastre was among them, but without a map
    // window it reported nothing to the host.
    EXPECT_EQ(host.cadastreswitches, 0);
    host.mapwindow = true;
    host.thematicactive = true;
    bars->switchitem(tswitch::thematic)->trigger();
    bars->switchitem(tswitch::cadastre)->trigger();
    // One more redraw from each of the two clicks, 14 + 2 = 16, now that the thematic layer is
    // active.
    EXPECT_EQ(host.redraws, 2 * 7 + 2);
    EXPECT_EQ(host.cadastreswitches, 1);
}

TEST_F(ToolbarsTest, AreaGraphicsSwitchAndPointMethod)
{
    QAction *v = bars->vidimostitem();
    EXPECT_EQ(v->toolTip(), QStringLiteral("Площи")); // "Режим" 1 at start
    v->trigger();
    EXPECT_EQ(shellsettings().rezhim, 0);
    EXPECT_EQ(v->toolTip(), QStringLiteral("Графика"));
    shellsettings().rezhim = 5; // from a file: the switch still goes to 0 or 1
    // Both 1 and 5 lead to 0, so an out-of-range value is neither kept nor counted on from.
    v->trigger();
    EXPECT_EQ(shellsettings().rezhim, 0);

    EXPECT_EQ(bars->pointmethod(), pmCursor);
    EXPECT_TRUE(bars->pointmethoditem(pmCursor)->isChecked());
    // Every method is offered, keyboard input too, with or without a window.
    for (int m = 0; m < 4; ++m)
        EXPECT_TRUE(bars->pointmethoditem(m)->isEnabled());
    bars->item(tbar::general, "КЛ")->trigger();
    EXPECT_EQ(bars->pointmethod(), pmCadLine);
    // An empty state, meaning no window, must not disable the method buttons as it does the
    // command buttons.
    bars->updatetoolbuttons(ttoolbarstate{});
    EXPECT_TRUE(bars->item(tbar::general, "КЛ")->isEnabled());
    // Exactly one of the four methods may be marked; the loop uses the method constants as indexes
    // 0 to 3.
    bars->updatepointmethod(pmCadLine);
    for (int m = 0; m < 4; ++m)
        EXPECT_EQ(bars->pointmethoditem(m)->isChecked(), m == pmCadLine);
    // The refresh also sets the layer buttons from settings changed elsewhere.
    shellsettings().ortofoto = true;
    shellsettings().errormarkersshown = false;
    // Writing the settings directly does not touch the buttons. This one call moves the method
    // mark and also rereads the layer switches.
    bars->updatepointmethod(pmPoint);
    EXPECT_TRUE(bars->pointmethoditem(pmPoint)->isChecked());
    EXPECT_FALSE(bars->pointmethoditem(pmCadLine)->isChecked());
    EXPECT_TRUE(bars->switchitem(tswitch::ortho)->isChecked());
    EXPECT_FALSE(bars->switchitem(tswitch::errors)->isChecked());
}

TEST_F(ToolbarsTest, OperationsRunOnlyWhenAvailable)
{
    QAction *options = bars->item(tbar::general, "Параметри");
    EXPECT_FALSE(options->isEnabled());
    // Triggering the disabled action must not reach the host, so ran stays empty.
    options->trigger();
    EXPECT_TRUE(host.ran.empty());
    host.available = {ttoolop::options};
    // The change in available takes effect at this refresh. An empty state is enough, so this
    // operation needs no open window.
    bars->updatetoolbuttons(ttoolbarstate{});
    EXPECT_TRUE(options->isEnabled());
    options->trigger();
    EXPECT_EQ(host.ran, std::vector<ttoolop>{ttoolop::options});
    // A shared action the main window does not have is a disabled placeholder.
    QAction *open = bars->item(tbar::standard, "Open");
    ASSERT_NE(open, nullptr);
    // Uses the permissive state to show that the placeholder stays off because it has no action
    // behind it, not because a window is lacking.
    bars->updatetoolbuttons(activestate());
    EXPECT_FALSE(open->isEnabled());
}

// Adds a fresh folder and an ini path for layout tests. The folder is created but the file is not,
// so a test starts without a saved layout until it writes one.
class ToolbarsIniTest : public ToolbarsTest
{
  protected:
    void SetUp() override
    {
        ToolbarsTest::SetUp();
        folder = kvtest::uniquetempdir("kv_toolbars");
        std::filesystem::create_directories(folder);
        path = (folder / "toolbars.ini").string();
    }
    void TearDown() override
    {
        // The base teardown goes first, so the bars are gone before their folder is deleted.
        ToolbarsTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    std::string path;
};

TEST_F(ToolbarsIniTest, FirstStartLayout)
{
    // A missing file must leave the first-start layout in place. The checks use isHidden(), which
    // reports an explicit hide; isVisible() would be false for each bar because the main window is
    // never shown.
    bars->loadtoolbars(path); // no file
    for (tbar b : {tbar::files, tbar::contour, tbar::rasters, tbar::measure, tbar::point, tbar::otdel})
        EXPECT_TRUE(bars->bar(b)->isHidden()) << int(b);
    for (tbar b :
         {tbar::standard, tbar::zoom, tbar::general, tbar::text, tbar::line, tbar::drob, tbar::autosigns})
        EXPECT_FALSE(bars->bar(b)->isHidden()) << int(b);
    EXPECT_TRUE(bars->toolwindow(ttoolwindow::signs)->isHidden());
    EXPECT_TRUE(bars->toolwindow(ttoolwindow::districts)->isHidden());
    EXPECT_EQ(host.window.dockWidgetArea(bars->toolwindow(ttoolwindow::signs)), Qt::RightDockWidgetArea);
    EXPECT_FALSE(bars->locked());
    EXPECT_TRUE(bars->bar(tbar::line)->isMovable());
}

TEST_F(ToolbarsIniTest, RoundTripWhileLocked)
{
    // Adding a bar the window already holds moves it to the new area.
    host.window.addToolBar(Qt::LeftToolBarArea, bars->bar(tbar::line));
    host.window.addToolBar(Qt::BottomToolBarArea, bars->bar(tbar::zoom));
    // Each visibility is set opposite to the first start, where measure is hidden and drob shown.
    // A load that did nothing would therefore fail below.
    bars->bar(tbar::measure)->show();
    bars->bar(tbar::drob)->hide();
    bars->toolwindow(ttoolwindow::signs)->show();
    // Locking comes after the moves and before the save, to show that fixed bars still have their
    // places and visibility written.
    bars->locktoolbars(true);
    EXPECT_FALSE(bars->bar(tbar::general)->isMovable());
    EXPECT_FALSE(bars->toolwindow(ttoolwindow::signs)->features() & QDockWidget::DockWidgetMovable);
    std::string error;
    ASSERT_TRUE(bars->savetoolbars(path, error)) << error;

    // The defaults passed here are the opposite of the expected values, so a missing key fails
    // instead of passing by accident.
    const ini::IniFile written{std::filesystem::path(path)};
    EXPECT_EQ(written.readstring("TBLine", "Area", ""), "Left");
    EXPECT_TRUE(written.readbool("TBMeasure", "Visible", false));
    EXPECT_FALSE(written.readbool("TBDrob", "Visible", true));

    // The next start: a fresh main window with the first-start layout reads it back.
    fakehost second;
    // Built on a second host so that nothing can carry over from the widgets changed above; the
    // positions must come from the file.
    ttoolbars again(second);
    again.loadtoolbars(path);
    EXPECT_EQ(second.window.toolBarArea(again.bar(tbar::line)), Qt::LeftToolBarArea);
    EXPECT_EQ(second.window.toolBarArea(again.bar(tbar::zoom)), Qt::BottomToolBarArea);
    EXPECT_FALSE(again.bar(tbar::measure)->isHidden());
    EXPECT_TRUE(again.bar(tbar::drob)->isHidden());
    EXPECT_FALSE(again.toolwindow(ttoolwindow::signs)->isHidden());
    EXPECT_TRUE(again.toolwindow(ttoolwindow::districts)->isHidden());
}

TEST_F(ToolbarsIniTest, DamagedLayoutFallsBackToTheSections)
{
    ini::IniFile file{std::filesystem::path(path)};
    // An unreadable saved state forces the loader to use the sections of the single bars. Their
    // values differ from the first-start layout, so the result shows they were read.
    file.writestring("Layout", "State", "not a layout at all");
    file.writestring("TBContour", "Area", "Right");
    file.writebool("TBContour", "Visible", true);
    file.writebool("TBStandard", "Visible", false);
    std::string error;
    ASSERT_TRUE(file.save(error)) << error;
    bars->loadtoolbars(path);
    EXPECT_EQ(host.window.toolBarArea(bars->bar(tbar::contour)), Qt::RightToolBarArea);
    EXPECT_FALSE(bars->bar(tbar::contour)->isHidden());
    EXPECT_TRUE(bars->bar(tbar::standard)->isHidden());
    // No section was written for this bar, so it must keep its first-start visibility.
    EXPECT_FALSE(bars->bar(tbar::general)->isHidden());
}

TEST_F(ToolbarsTest, FileListsAndLandDistricts)
{
    host.files.mapfiles = {"A.A", "B.A"};
    host.files.currentmap = 1;
    host.files.cadfiles = {{"Z1", true}, {"Z2", false}};
    host.files.currentcad = 0;
    // The refresh fetches the lists from the host, so they have to be filled before it.
    bars->updatetoolbuttons(activestate());
    tpickers &p = bars->pickers();
    ASSERT_EQ(p.mapfilelist()->count(), 2);
    EXPECT_EQ(p.mapfilelist()->currentIndex(), 1);
    // Stops the test on a wrong count, since item(1) would be null in a shorter list.
    ASSERT_EQ(p.districtlist()->count(), 2);
    EXPECT_EQ(p.districtlist()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(p.districtlist()->item(1)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(host.shown.empty()); // filling is not a click
    // Setting the check state sends the same change signal as a user's click, so the host must be
    // told index 1 and true.
    p.districtlist()->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(host.shown, (std::vector<std::pair<int, bool>>{{1, true}}));
    const int menus = host.menuupdates;
    // Emitted by hand because a combo box sends activated for a user's choice, not when code
    // changes its index.
    emit p.mapfilelist()->activated(0);
    EXPECT_EQ(host.chosenmaps, std::vector<int>{0});
    EXPECT_EQ(host.menuupdates, menus + 1);
}
} // namespace
