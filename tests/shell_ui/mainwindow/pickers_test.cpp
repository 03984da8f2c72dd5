/*
 * Checks the type pickers of the toolbars: their lists, number fields and sign grids, and the
 * current types they set. The fixture resets the nomenclature tables, builds real ttoolbars on a
 * fake host and fills the four lists, so a test starts from scale 10000 and the default types.
 * Effects are read from the shared edittypes() and from the command codes and wheel events that
 * pickerhost records. Messages go to a scripted asker, where a test can read them.
 */
#include "shell/ui/pickers.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/ui/toolbars.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMainWindow>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace
{

// Setting mapwindow plays an open map window; selected and wheels record what the pickers pass on.
class pickerhost : public ttoolbarhost
{
  public:
    QMainWindow window;
    bool mapwindow = false;
    std::vector<int> selected;
    int wheels = 0;

    QMainWindow &mainwindow() override { return window; }
    QAction *action(std::string_view) override { return nullptr; }
    bool hasmapwindow() const override { return mapwindow; }
    int runningcommand() const override { return selected.empty() ? 0 : selected.back(); }
    // Without a map window the code is dropped, so an empty selected means that no command took
    // effect.
    void selectmapcommand(int code) override
    {
        if (mapwindow)
            selected.push_back(code);
    }
    bool operationavailable(ttoolop) const override { return false; }
    void runoperation(ttoolop) override {}
    void redraw() override {}
    void updatemenuitems() override {}
    void wheelzoom(QWheelEvent &) override { ++wheels; }
    bool drawmap() const override { return true; }
    void setdrawmap(bool) override {}
    bool thematiclayeractive() const override { return false; }
    void cadastreswitched() override {}
    tfilelists filelists() const override { return {}; }
    void choosemapfile(int) override {}
    void choosecadfile(int) override {}
    void setcadfileshown(int, bool) override {}
};

class PickersTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The tables, the scale and the types are shared by all tests, so they are reset here,
        // before the lists take their names from them.
        nomtables().reset();
        numbernomtables();
        setnomscale(10000);
        edittypes().reset();
        shellsettings().reset();
        bars = std::make_unique<ttoolbars>(host);
        p = &bars->pickers();
        p->ZnakToolMakebuttons();
        p->TextToolMakebuttons();
        p->LineToolMakebuttons();
        p->DrobToolMakebuttons();
    }
    void TearDown() override
    {
        // p points into bars and must not be used after this.
        bars.reset();
        nomtables().reset();
        setnomscale(10000);
        edittypes().reset();
    }

    pickerhost host;
    std::unique_ptr<ttoolbars> bars;
    tpickers *p = nullptr;
    tscriptedasker asker;
    // Declared after asker so that it is destroyed first, while the asker it points to still
    // exists.
    taskerscope scope{&asker};
};

TEST_F(PickersTest, ListsFilledFromTheNomenclature)
{
    // SetUp has already filled the list, so the new name needs a second filling. That one replaces
    // the first: the count below is still 251.
    texttypes()[7].init(nomentryname(7, "Река"_w), 0, 0, 1);
    p->TextToolMakebuttons();
    // The lists start at number 0, so a count is one more than the largest number: 1511 entries
    // for signs 0 to 1510. Field texts are padded with spaces to three places, for drob to two.
    const struct {
        tpickerkind kind;
        int count;
        int current;
        const char *field;
    } rows[] = {
        {tpickerkind::sign, 1511, 2, "  2"},
        {tpickerkind::text, 251, 2, "  2"},
        {tpickerkind::line, 256, 2, "  2"},
        {tpickerkind::drob, 11, 1, " 1"},
    };
    for (const auto &r : rows) {
        QComboBox *list = p->typelist(r.kind);
        ASSERT_EQ(list->count(), r.count) << int(r.kind);
        EXPECT_EQ(list->currentIndex(), r.current) << int(r.kind);
        EXPECT_EQ(list->itemData(r.count - 1).toInt(), r.count - 1);
        EXPECT_EQ(p->numberfield(r.kind)->text(), QString::fromUtf8(r.field)) << int(r.kind);
    }
    EXPECT_EQ(p->typelist(tpickerkind::text)->itemText(7), fromwin(texttypes()[7].name));
    EXPECT_EQ(p->typelist(tpickerkind::text)->itemText(7), QStringLiteral("  7 Река"));
    EXPECT_EQ(p->typelist(tpickerkind::line)->itemText(255), fromwin(linetypes()[255].name));
}

TEST_F(PickersTest, SignListRebuiltOnlyWhenTheScaleChanges)
{
    EXPECT_TRUE(p->signsready());
    EXPECT_EQ(p->builtscale(), 10000);
    EXPECT_EQ(bars->toolwindow(ttoolwindow::signs)->windowTitle(),
              QStringLiteral("Условни знаци мащаб 1:10000"));
    // The name changes in the table alone. A call at the scale the list was built for leaves the
    // old text; the call at 5000 picks up the new one.
    signtypes()[5].name = nomentryname(5, "Кладенец"_w);
    p->ZnakToolMakebuttons(); // same scale: the list stays as built
    EXPECT_NE(p->typelist(tpickerkind::sign)->itemText(5), QStringLiteral("  5 Кладенец"));
    enginevars().mapscale = 5000;
    p->ZnakToolMakebuttons();
    EXPECT_EQ(p->typelist(tpickerkind::sign)->itemText(5), QStringLiteral("  5 Кладенец"));
    EXPECT_EQ(p->builtscale(), 5000);
    EXPECT_EQ(bars->toolwindow(ttoolwindow::signs)->windowTitle(),
              QStringLiteral("Условни знаци мащаб 1:5000"));
}

TEST_F(PickersTest, NumberFieldsKeepToTheirBounds)
{
    // type points to the tedittypes member that the row's picker sets, so one loop checks all
    // four.
    const struct {
        tpickerkind kind;
        int largest;
        int tedittypes::*type;
    } rows[] = {
        {tpickerkind::sign, 1510, &tedittypes::signtype},
        {tpickerkind::text, 250, &tedittypes::texttype},
        {tpickerkind::line, 255, &tedittypes::linetype},
        {tpickerkind::drob, 10, &tedittypes::drobtype},
    };
    for (const auto &r : rows) {
        QLineEdit *field = p->numberfield(r.kind);
        field->setText(QString::number(r.largest));
        EXPECT_TRUE(p->numberentered(r.kind)) << int(r.kind);
        EXPECT_EQ(edittypes().*r.type, r.largest);
        EXPECT_EQ(p->typelist(r.kind)->currentIndex(), r.largest);
        EXPECT_TRUE(asker.asked().empty());

        // One past the end, for example 11 for drob: the entry is refused with one message and the
        // type stays 10.
        field->setText(QString::number(r.largest + 1));
        EXPECT_FALSE(p->numberentered(r.kind)) << int(r.kind);
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_EQ(asker.asked()[0].text, boundsmessage(r.kind));
        EXPECT_EQ(edittypes().*r.type, r.largest); // the type stays
        asker.clear();
    }
    EXPECT_EQ(boundsmessage(tpickerkind::sign), "Моля въведете по-малка стойност за тип условен знак."_w);
    EXPECT_EQ(boundsmessage(tpickerkind::drob), "Моля въведете по-малка стойност за тип нд дроб."_w);
}

TEST_F(PickersTest, ChoosingAndSettingTypes)
{
    QComboBox *lines = p->typelist(tpickerkind::line);
    // Setting the index from code would not emit activated(), so the signal is sent by hand to act
    // as a user's choice.
    emit lines->activated(17);
    EXPECT_EQ(edittypes().linetype, 17);
    EXPECT_EQ(p->numberfield(tpickerkind::line)->text(), QStringLiteral(" 17"));

    emit p->typelist(tpickerkind::sign)->activated(300);
    EXPECT_EQ(edittypes().signtype, 300);
    const int columns = p->signgrid()->columns();
    EXPECT_EQ(p->signgrid()->currentcell(), 300);
    EXPECT_EQ(300 % columns, p->signgrid()->currentcell() % columns);

    p->SetDrobType(7);
    EXPECT_EQ(edittypes().drobtype, 7);
    EXPECT_EQ(p->typelist(tpickerkind::drob)->currentIndex(), 7);
    EXPECT_EQ(p->numberfield(tpickerkind::drob)->text(), QStringLiteral(" 7"));
    p->SetUzType(1511); // out of range: nothing
    EXPECT_EQ(edittypes().signtype, 300);

    // Settype selects by the item's object, not its position.
    QComboBox other;
    other.addItem(QStringLiteral("a"), 40);
    other.addItem(QStringLiteral("b"), 10);
    // The item with data 10 is at position 1. A number that no item carries, such as 99 below,
    // leaves the selection as it was.
    tpickers::Settype(other, 10);
    EXPECT_EQ(other.currentIndex(), 1);
    tpickers::Settype(other, 99);
    EXPECT_EQ(other.currentIndex(), 1);
}

TEST_F(PickersTest, SignGridClicks)
{
    tsigngrid *grid = p->signgrid();
    // A hidden widget gets its resize event only when shown, so the layout is recomputed by hand.
    // The 25 pixels beyond ten cells do not give an eleventh column.
    grid->resize(20 + 10 * tsigngrid::cellsize + 5, 100);
    grid->recompute();
    EXPECT_EQ(grid->columns(), 10);
    // 1511 cells make 151 full rows of ten and one more row for sign 1510, 152 in all.
    EXPECT_EQ(grid->rows(), 1510 / 10 + 1);
    // Point 74, 50 lies in column 3 of row 2, which is cell 2 * 10 + 3 = 23. The next point, at x
    // = 242, is right of the tenth column and gives -1.
    EXPECT_EQ(grid->cellat(QPoint(3 * 24 + 2, 2 * 24 + 2)), 23);
    EXPECT_EQ(grid->cellat(QPoint(10 * 24 + 2, 2)), -1);

    QAction *newsign = bars->item(tbar::sign, "Нов");
    p->signgridclick(40); // no map window: the sign becomes current, nothing is forwarded
    EXPECT_EQ(edittypes().signtype, 40);
    EXPECT_TRUE(host.selected.empty());
    EXPECT_FALSE(newsign->isChecked());

    host.mapwindow = true;
    // The last valid sign. With a map window the click also sends command 20, and the button
    // becomes checked.
    p->signgridclick(1510);
    EXPECT_EQ(edittypes().signtype, 1510);
    EXPECT_EQ(host.selected, std::vector<int>{20});
    EXPECT_TRUE(newsign->isChecked());
    p->signgridclick(1511); // past the last sign
    EXPECT_EQ(edittypes().signtype, 1510);
    EXPECT_EQ(host.selected.size(), 1u);
}

TEST_F(PickersTest, AutomaticSignsForwardTheirCommands)
{
    tsigngrid *grid = p->autosigngrid();
    ASSERT_EQ(grid->cellcount(), autosigncells);
    for (int cell = 0; cell < autosigncells; ++cell)
        EXPECT_EQ(grid->cellsign(cell), autosigntable[size_t(cell)].sign);
    p->autosignclick(3);
    EXPECT_TRUE(host.selected.empty());
    host.mapwindow = true;
    for (int cell = 0; cell < autosigncells; ++cell)
        p->autosignclick(cell);
    // The codes come in cell order but are not consecutive, so a code cannot be worked out from
    // the cell number.
    EXPECT_EQ(host.selected, (std::vector<int>{57, 58, 55, 52, 53, 54, 51, 56}));
    EXPECT_EQ(grid->toolTip(), fromwin(signtypes()[151].name));
}

TEST_F(PickersTest, WheelOverTheGridsZoomsTheMap)
{
    // An angle delta of 120 is one notch of a common mouse wheel.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(p->signgrid(), &wheel);
    QApplication::sendEvent(p->autosigngrid(), &wheel);
    EXPECT_EQ(host.wheels, 2);
    EXPECT_FALSE(bars->listdroppeddown());
}

TEST_F(PickersTest, GridButtonHidesAndShowsTheGrid)
{
    QDockWidget *window = bars->toolwindow(ttoolwindow::signs);
    window->show();
    window->resize(300, 400);
    QApplication::processEvents();
    EXPECT_TRUE(p->gridbutton()->isChecked());
    p->gridbutton()->trigger();
    EXPECT_FALSE(p->gridbutton()->isChecked());
    // The button hides the widget two parents above the grid. isHidden() tells that widget's own
    // state, whether or not the window around it is showing.
    EXPECT_TRUE(p->signgrid()->parentWidget()->parentWidget()->isHidden());
    p->gridbutton()->trigger();
    EXPECT_TRUE(p->gridbutton()->isChecked());
    EXPECT_FALSE(p->signgrid()->parentWidget()->parentWidget()->isHidden());
}
} // namespace
