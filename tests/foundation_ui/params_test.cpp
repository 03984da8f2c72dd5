/*
 * Checks how form placements, pages and column widths travel between an ini file, the parameter
 * objects and the widgets. Each object enters a global list on construction; loadparams and
 * saveparams go through that list, apply puts the values on a form and capture reads them back.
 * The load has to come before apply, and capture before the save. Much of the checking is about
 * values that do not suit the screen or the form, which must leave the designed layout as it is.
 */
#include "foundation/ui/params.h"
#include "platform/ini/inifile.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>

namespace
{

class Params : public testing::Test
{
  protected:
    // The list is global, so it is emptied on both sides of a test; objects left over would take
    // part in the next load and save. Pointers to them must not be used after that.
    void SetUp() override { paramslist().disposeall(); }
    void TearDown() override { paramslist().disposeall(); }
    QSize screen() const { return QGuiApplication::primaryScreen()->size(); }
};

} // namespace

TEST_F(Params, MissingSectionKeepsTheDesignedPlacement)
{
    auto *p = new tformparams("fZeml");
    ini::IniFile ini;
    loadparams(ini);
    // The initial width is negative, so the screen check marks it unusable too.
    EXPECT_LE(p->width(), 0);
    // The height keeps its initial 378 even though the width marks the placement as unusable, so
    // the width is what tells the two cases apart.
    EXPECT_EQ(p->height(), 378);
    QWidget form;
    form.move(5, 6);
    form.resize(300, 200);
    p->apply(&form);
    EXPECT_EQ(form.pos(), QPoint(5, 6));
    EXPECT_EQ(form.size(), QSize(300, 200));
}

TEST_F(Params, PlacementMustFitTheScreen)
{
    struct tcase {
        int left, top, width, height;
        bool kept;
    } cases[] = {
        {0, 900, 400, 300, false},  // bottom 1200 below a 1024 screen
        {0, -10, 400, 20, true},    // bottom 10 is still on it
        {0, 0, 400, 0, false},      // no height
        {1000, 0, 400, 300, false}, // right edge beyond 1280
        {-500, 0, 400, 300, false}, // right edge left of the screen
        {2147483000, 0, 1000, 300, false},
        {880, 724, 400, 300, true}, // touching the corner
    };
    for (const tcase &c : cases)
        EXPECT_EQ(tformparams::placementfits(c.left, c.top, c.width, c.height, 1280, 1024), c.kept)
            << c.left << " " << c.top << " " << c.width << " " << c.height;
}

TEST_F(Params, LoadChecksAgainstThePrimaryScreen)
{
    auto *fits = new tformparams("fits");
    auto *toolarge = new tformparams("toolarge");
    ini::IniFile ini;
    // Sizes are taken relative to the real screen, so the test holds whatever display it runs on.
    ini.writeinteger("fits", "width", screen().width() - 10);
    ini.writeinteger("fits", "height", 100);
    ini.writeinteger("toolarge", "width", screen().width() + 10);
    ini.writeinteger("toolarge", "height", 100);
    loadparams(ini);
    EXPECT_EQ(fits->width(), screen().width() - 10);
    // The file's width is replaced by -1, the sign for apply to leave the form alone.
    EXPECT_EQ(toolarge->width(), -1);

    // A rejected placement leaves the form where it was designed.
    QWidget form;
    form.move(7, 8);
    toolarge->apply(&form);
    EXPECT_EQ(form.pos(), QPoint(7, 8));
}

TEST_F(Params, MaximisedFormKeepsItsLastNormalPlacement)
{
    auto *p = new tformparams("fMax");
    {
        QWidget form;
        form.move(40, 30);
        form.resize(320, 240);
        form.show();
        p->capture(&form);
        form.showMaximized();
        // The second capture sees a form as large as the screen. It may record only the state and
        // must keep the 40, 30, 320 and 240 noted before, or the form could not return to its
        // normal size.
        p->capture(&form);
    }
    ini::IniFile ini;
    saveparams(ini);
    EXPECT_EQ(ini.readinteger("fMax", "state", -1), 2);
    EXPECT_EQ(ini.readinteger("fMax", "left", -1), 40);
    EXPECT_EQ(ini.readinteger("fMax", "top", -1), 30);
    EXPECT_EQ(ini.readinteger("fMax", "width", -1), 320);
    EXPECT_EQ(ini.readinteger("fMax", "height", -1), 240);

    // Acts as a new program run: the old object is gone and the new one knows only what the file
    // holds.
    paramslist().disposeall();
    auto *loaded = new tformparams("fMax");
    loadparams(ini);
    QWidget form;
    loaded->apply(&form);
    EXPECT_EQ(form.pos(), QPoint(40, 30));
    EXPECT_EQ(form.size(), QSize(320, 240));
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
}

TEST_F(Params, PagesAndShowAll)
{
    auto *p = new tshowallformparams("fPages");
    ini::IniFile ini;
    ini.writeinteger("fPages", "width", 200);
    ini.writeinteger("fPages", "height", 100);
    // The tab control below has three pages, so index 5 fits none of them.
    ini.writeinteger("fPages", "tab", 5);
    ini.writebool("fPages", "showall", true);
    loadparams(ini);
    EXPECT_TRUE(p->showall());

    QWidget form;
    QTabWidget pages(&form);
    for (int i = 0; i < 3; ++i)
        pages.addTab(new QWidget, QString::number(i));
    pages.setCurrentIndex(1);
    p->apply(&form, &pages, false);
    EXPECT_EQ(pages.currentIndex(), 1); // no page 5: unchanged

    pages.setCurrentIndex(2);
    // Replaces what was loaded: the tab becomes 2 and the last argument turns showall off, which
    // the saved file then shows.
    p->capture(&form, &pages, false);
    saveparams(ini);
    EXPECT_EQ(ini.readinteger("fPages", "tab", -1), 2);
    EXPECT_FALSE(ini.readbool("fPages", "showall", true));

    QTabWidget other(&form);
    for (int i = 0; i < 3; ++i)
        other.addTab(new QWidget, QString::number(i));
    p->apply(&form, &other, false);
    EXPECT_EQ(other.currentIndex(), 2);
}

TEST_F(Params, GridColumnWidths)
{
    auto *p = new tgridformparams("fGrid", 4, 2);
    ini::IniFile ini;
    ini.writeinteger("fGrid", "width", 200);
    ini.writeinteger("fGrid", "height", 100);
    // Widths of 0 and -1 mean that nothing usable is stored, so columns 1 and 2 keep the 33 set on
    // the grid.
    const int stored[] = {80, 0, -1, 120};
    for (int i = 0; i < 4; ++i)
        ini.writeinteger("fGrid", "dbg1cw" + std::to_string(i), stored[i]);
    ini.writeinteger("fGrid", "dbg2cw1", 55);
    loadparams(ini);

    QWidget form;
    // The second grid has three columns but its parameters hold two, so the third must be neither
    // set nor saved.
    QStandardItemModel model1(1, 4), model2(1, 3);
    QTableView grid1(&form), grid2(&form);
    grid1.setModel(&model1);
    grid2.setModel(&model2);
    for (int i = 0; i < 4; ++i)
        grid1.setColumnWidth(i, 33);
    p->apply(&form, &grid1, &grid2);
    EXPECT_EQ(grid1.columnWidth(0), 80);
    EXPECT_EQ(grid1.columnWidth(1), 33);
    EXPECT_EQ(grid1.columnWidth(2), 33);
    EXPECT_EQ(grid1.columnWidth(3), 120);
    EXPECT_EQ(grid2.columnWidth(1), 55);
    p->apply(&form, nullptr, nullptr); // either grid may be absent

    grid1.setColumnWidth(2, 77);
    // No second grid is passed, so its stored width of 55 has to survive and be written again.
    p->capture(&form, &grid1, nullptr);
    EXPECT_EQ(p->widths1()[2], 77);
    ini::IniFile out;
    saveparams(out);
    EXPECT_EQ(out.readinteger("fGrid", "dbg1cw2", -1), 77);
    EXPECT_EQ(out.readinteger("fGrid", "dbg2cw1", -1), 55);
    EXPECT_FALSE(out.valueexists("fGrid", "dbg2cw2"));
    // A second save in the same run, after the form was shown again, keeps
    // the widths: a form's columns are not forgotten by saving the settings.
    p->apply(&form, &grid1, nullptr);
    EXPECT_EQ(grid1.columnWidth(2), 77);
    grid1.setColumnWidth(3, 140);
    p->capture(&form, &grid1, nullptr);
    ini::IniFile again;
    saveparams(again);
    EXPECT_EQ(again.readinteger("fGrid", "dbg1cw2", -1), 77);
    EXPECT_EQ(again.readinteger("fGrid", "dbg1cw3", -1), 140);
    EXPECT_EQ(again.readinteger("fGrid", "dbg2cw1", -1), 55);
}

// The file is anyone's to edit: sizes, states and column widths no form can
// have leave the form as it was designed.
TEST_F(Params, ValuesNoFormCanHaveAreRefused)
{
    auto *p = new tgridformparams("fGrid", 2, 0);
    ini::IniFile ini;
    ini.writeinteger("fGrid", "left", 0);
    ini.writeinteger("fGrid", "top", 0);
    ini.writeinteger("fGrid", "width", 2147483647);
    ini.writeinteger("fGrid", "height", 2147483647);
    // 258 is 256 + 2. Cutting it down to a byte would turn it into a valid maximised state, so the
    // range must be checked on the full number.
    ini.writeinteger("fGrid", "state", 258); // 2, maximised, in its low byte
    ini.writeinteger("fGrid", "dbg1cw0", 2147483647);
    ini.writeinteger("fGrid", "dbg1cw1", 90);
    loadparams(ini);
    EXPECT_EQ(p->state(), fsNormal);
    EXPECT_LE(p->width(), 0);
    EXPECT_EQ(p->height(), 378);

    QWidget form;
    QStandardItemModel model(1, 2);
    QTableView grid(&form);
    grid.setModel(&model);
    grid.setColumnWidth(0, 33);
    p->apply(&form, &grid, nullptr);
    // Column widths are judged one by one: the impossible one is dropped, while the 90 beside it
    // is still applied.
    EXPECT_EQ(grid.columnWidth(0), 33);
    EXPECT_EQ(grid.columnWidth(1), 90);
}

TEST_F(Params, ListKeepsEveryObjectInOrder)
{
    struct tcounting : tparams {
        std::vector<std::string> *log;
        // The base constructor enters the object in the list, which is why the bare new
        // expressions below are enough.
        tcounting(std::string s, std::vector<std::string> *l) : tparams(std::move(s)), log(l) {}
        void Save(ini::IniFile &) override { log->push_back("save " + section()); }
        void Load(ini::IniFile &) override { log->push_back("load " + section()); }
    };
    std::vector<std::string> log;
    new tcounting("a", &log);
    new tcounting("b", &log);
    ini::IniFile ini;
    loadparams(ini);
    saveparams(ini);
    // Both passes run in the order of construction, and each finishes the whole list.
    EXPECT_EQ(log, (std::vector<std::string>{"load a", "load b", "save a", "save b"}));
    // Saving leaves the objects in the list, so a later save in the same run can write them again.
    EXPECT_EQ(paramslist().count(), 2);
}
