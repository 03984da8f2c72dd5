// The page "Тематични карти кадастър" of the real options dialog over a small
// list of cadastral thematic maps registered by the test: present only with a
// list, the check list switching maps, the class grid and its painted cells,
// the boxes with the map's pen mode, the typed columns, the colour, the class
// editor and the grid menu's commands that have nothing to act on here.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/devcanvas.h"
#include "foundation/numtext.h"
#include "foundation/ui/codepageqt.h"
#include "shell/ui/cadthemes.h"
#include "shell/ui/editcolor.h"
#include "shell/ui/editmap.h"
#include "shell/ui/optgeneral.h"
#include "shell/ui/options.h"
#include "shell/ui/optthemes.h"
#include "tests/support/userhome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The literals in this source are UTF-8, so Cyrillic captions are decoded as such before they are
// compared with widget text.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Saves a picture of the widget only when KV_SHOTS names a folder. Unset or empty, it returns
// before touching the widget, so an ordinary run writes no pictures.
void shoot(QWidget &widget, const QString &name)
{
    const char *folder = std::getenv("KV_SHOTS");
    if (!folder || !*folder)
        return;
    // Pending layout and paint events are handled first, so that the picture shows the state the
    // test has reached.
    QApplication::processEvents();
    widget.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

// Call it before the step that opens a modal dialog: that step blocks in its own event loop, and
// the queued call runs inside it. Each try queues the next with one less until the active modal
// widget is a D. With the default of 2000 that makes up to 2001 looks, and then a failure is
// recorded.
template <class D> void whendialog(std::function<void(D &)> action, int tries = 2000)
{
    // The action is copied into the lambda because whendialog returns before the timer fires. A
    // zero timer lets the event loop do other work between two tries.
    QTimer::singleShot(0, qApp, [action, tries] {
        if (auto *dialog = dynamic_cast<D *>(QApplication::activeModalWidget()))
            return action(*dialog);
        if (tries > 0)
            return whendialog<D>(action, tries - 1);
        ADD_FAILURE() << "no dialog came up";
    });
}

// Builds a class with its name in cp1251, the form the tests compare with _w literals. Thickness,
// spacing, slant and the flag keep the defaults of tcadthemeclass, which the grid shows as 0,10,
// 2,0, 0,0 and an empty cell.
tcadthemeclass cadclass(const char *name, tcolor colour, uint8_t fillkind = 2, uint8_t brushstyle = bsSolid,
                        int32_t percent = 100)
{
    tcadthemeclass c;
    c.name = cp1251::fromutf8(name);
    // A tcolor has red in its low byte: 0xFF0000 given here is painted as QColor(0, 0, 255), and
    // 0x0000FF as QColor(255, 0, 0).
    c.colour = colour;
    c.fillkind = fillkind;
    c.brushstyle = brushstyle;
    c.percent = percent;
    return c;
}

// The maps as the cadastral register will keep them.
class tfakecadmaps : public tcadthemelistif
{
  public:
    // The pen mode here belongs to the whole map and is apart from the penmode that each class
    // carries. The pen mode box works on this one.
    struct tmap {
        std::string name;
        bool shown = false;
        uint8_t penmode = pmCopy;
        std::vector<tcadthemeclass> classes;
    };
    // Public, so that tests arrange the maps and read the results directly. The accessors below go
    // through at(), so a wrong index throws instead of reading past the end; a negative one
    // becomes a huge size_t and throws too.
    std::vector<tmap> maps;

    int32_t count() const override { return int32_t(maps.size()); }
    std::string name(int32_t map) const override { return maps.at(size_t(map)).name; }
    bool shown(int32_t map) const override { return maps.at(size_t(map)).shown; }
    void setshown(int32_t map, bool shown) override { maps.at(size_t(map)).shown = shown; }
    uint8_t penmode(int32_t map) const override { return maps.at(size_t(map)).penmode; }
    void setpenmode(int32_t map, uint8_t mode) override { maps.at(size_t(map)).penmode = mode; }
    int32_t classcount(int32_t map) const override { return int32_t(maps.at(size_t(map)).classes.size()); }
    // Gives a reference into the vector, so what the page writes through it is seen by the tests
    // at once. Adding or removing classes would leave such a reference dangling.
    tcadthemeclass &classat(int32_t map, int32_t index) override
    {
        return maps.at(size_t(map)).classes.at(size_t(index));
    }
};

// SetUp registers the maps before a dialog exists, because the dialog looks for the list while it
// is being built. Then open() brings up the page and sets list and grid. These two point to
// widgets owned by the dialog, so they hold only until the dialog is reset or replaced.
class CadThemePage : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Made first and released last in TearDown, so it is in place for the whole life of the
        // dialog.
        user = std::make_unique<kvtest::tuserhome>();
        // The decimal separator is shared by the whole program, so the old one is kept for
        // TearDown. The comma is what expected cells such as 0,25 and 45,0 rely on.
        separator = formatsettings.decimalseparator;
        formatsettings.decimalseparator = ',';
        maps.maps = {
            {std::string("Начин на трайно ползване"_w),
             false,
             pmCopy,
             {cadclass("нива", 0x00FFFF), cadclass("ливада", 0x00FF00, 0, bsCross, 50),
              cadclass("гора", 0x008000, 1, bsVertical)}},
            {std::string("Вид собственост"_w),
             true,
             pmXor,
             {cadclass("държавна", 0xFF0000, 2, bsSolid, 50), cadclass("общинска", 0x0000FF)}},
            {std::string("Празна"_w), false, pmCopy, {}},
        };
        // Class 1 of the shown map gets values unlike the defaults, so that a column showing the
        // wrong field would be noticed: its row has to end in 0,25|bsSolid|Не|3,5|45,0.
        maps.maps[1].classes[1].visible = 0;
        maps.maps[1].classes[1].thickness = 0.25f;
        maps.maps[1].classes[1].spacing = 3.5f;
        maps.maps[1].classes[1].slant = 45;
        // The list is registered by address, so it must be withdrawn before the fixture and its
        // maps are destroyed.
        setcadthemelist(&maps);
        scope = std::make_unique<taskerscope>(&asker);
    }
    void TearDown() override
    {
        // The dialog goes first, while the list and the asker are still in place for it.
        dialog.reset();
        // A hook set by a test captures that test's local variables, which no longer exist here,
        // so it must not stay behind for the next test.
        setcolourdialoghook(nullptr);
        scope.reset();
        setcadthemelist(nullptr);
        formatsettings.decimalseparator = separator;
        user.reset();
    }

    // Builds a new dialog and reads its captions without showing it. The dialog stays in the
    // fixture, so a findChild after this call searches the new one; list and grid are not set.
    QStringList tabs()
    {
        dialog = std::make_unique<TOptionPagesDlg>(nullptr, nullptr);
        QStringList captions;
        auto &pages = *dialog->findChild<QTabWidget *>();
        for (int i = 0; i < pages.count(); ++i)
            captions << pages.tabText(i);
        return captions;
    }
    // The options dialog on the page.
    void open()
    {
        dialog = std::make_unique<TOptionPagesDlg>(nullptr, nullptr);
        dialog->resize(900, 600);
        dialog->show();
        // Key clicks and focus in the tests need an active window, so it is made active here and
        // not left to the window system.
        QApplication::setActiveWindow(dialog.get());
        QApplication::processEvents();
        QTabWidget &pages = *dialog->findChild<QTabWidget *>();
        // The page is found by its caption, since its index depends on which other pages the
        // dialog has.
        for (int i = 0; i < pages.count(); ++i)
            if (pages.tabText(i) == u("Тематични карти кадастър"))
                pages.setCurrentIndex(i);
        QApplication::processEvents();
        list = dialog->findChild<QListWidget *>("CheckListBox2");
        grid = dialog->findChild<QTableView *>("DrawGrid6");
        ASSERT_TRUE(list && grid);
        ASSERT_TRUE(list->isVisible());
    }
    QString cell(int row, int column) const
    {
        // Read from the model and not from the screen, so a cell scrolled out of view can be
        // checked as well.
        return grid->model()->data(grid->model()->index(row, column)).toString();
    }
    QString row(int r) const
    {
        QStringList cells;
        // Columns 0 to 9 are joined as text; column 10 is the fill sample, which is only painted
        // and is checked through painted().
        for (int c = 0; c < 10; ++c)
            cells << cell(r, c);
        return cells.join("|");
    }
    QAction *action(const char *name) const
    {
        auto *a = dialog->findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    QComboBox *box(const char *name) const { return dialog->findChild<QComboBox *>(name); }
    QColor painted(int r, int column) const
    {
        // The viewport's picture holds only what is in view, so the cell is scrolled there before
        // its rectangle is taken. That rectangle is in viewport coordinates, which match the
        // picture's pixels at a device pixel ratio of 1. The centre keeps clear of the grid lines.
        grid->scrollTo(grid->model()->index(r, column));
        const QRect rect = grid->visualRect(grid->model()->index(r, column));
        return grid->viewport()->grab().toImage().pixelColor(rect.center());
    }
    // A class of map 1, where open() lands because it is the only map shown. The index is not
    // checked and must be 0 or 1.
    tcadthemeclass &ownership(int i) { return maps.maps[1].classes[size_t(i)]; }

    std::unique_ptr<kvtest::tuserhome> user;
    tfakecadmaps maps;
    tscriptedasker asker;
    std::unique_ptr<taskerscope> scope;
    // Declared after the maps, the asker and its scope, so that destruction in reverse order would
    // also take the dialog before them.
    std::unique_ptr<TOptionPagesDlg> dialog;
    QListWidget *list = nullptr;
    QTableView *grid = nullptr;
    char separator = ',';
};

TEST_F(CadThemePage, ThePageIsThereOnlyWhileAListIsRegistered)
{
    EXPECT_EQ(tabs().last(), u("Тематични карти кадастър")) << "last in the tab order";
    // The first dialog goes before the list is withdrawn, so no page is left with a list that is
    // no longer registered.
    dialog.reset();
    setcadthemelist(nullptr);
    EXPECT_FALSE(tabs().contains(u("Тематични карти кадастър")));
    EXPECT_EQ(dialog->findChild<QTableView *>("DrawGrid6"), nullptr);
}

// The first shown map is selected, else the first; its classes are listed.
TEST_F(CadThemePage, ShowingListsTheMapsAndCheckingSwitchesThem)
{
    // Shown flags and the row expected to be selected. With no map shown the choice falls back to
    // row 0. The last case selects the map without classes, where the grid has no rows and its
    // invalid current index reports row -1.
    const struct {
        std::vector<bool> shown;
        int selected;
    } cases[] = {{{false, true, false}, 1}, {{false, false, false}, 0}, {{false, false, true}, 2}};
    for (const auto &c : cases) {
        for (size_t i = 0; i < maps.maps.size(); ++i)
            maps.maps[i].shown = c.shown[i];
        open();
        ASSERT_EQ(list->count(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(list->item(i)->text(), fromwin(maps.maps[size_t(i)].name));
            EXPECT_EQ(list->item(i)->checkState() == Qt::Checked, c.shown[size_t(i)]) << i;
        }
        EXPECT_EQ(list->currentRow(), c.selected);
        const int classes = int(maps.maps[size_t(c.selected)].classes.size());
        EXPECT_EQ(grid->model()->rowCount(), classes);
        EXPECT_EQ(grid->currentIndex().row(), classes > 0 ? 0 : -1);
        dialog.reset();
    }

    open();
    // Both directions of the check go through setshown() at once, so the map's flag follows
    // without OK.
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(maps.maps[0].shown);
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(maps.maps[0].shown);
    list->item(2)->setCheckState(Qt::Checked);
    // Cancel undoes nothing; leaving the page empties the list.
    dialog->findChild<QPushButton *>("CancelBtn")->click();
    EXPECT_TRUE(maps.maps[2].shown);
    EXPECT_EQ(list->count(), 0);
}

TEST_F(CadThemePage, TheGridShowsEachClassWithItsFill)
{
    open();
    ASSERT_EQ(list->currentRow(), 1);
    // The cells are number, name, fill kind, colour, percent, thickness, brush, flag, spacing and
    // slant. The colour is painted and has no text, the percent is padded to three places, and the
    // flag cell is empty for a visible class and "Не" for a hidden one.
    EXPECT_EQ(row(0).toStdString(), "0|държавна|Запълване|| 50|0,10|bsSolid||2,0|0,0");
    EXPECT_EQ(row(1).toStdString(), "1|общинска|Запълване||100|0,25|bsSolid|Не|3,5|45,0");
    EXPECT_EQ(painted(0, 3), QColor(0, 0, 255)) << "the class colour";
    // The sample is the class colour moved towards white: at 50 percent a channel of 0 becomes 255
    // - 127.5, rounded to 128, and the blue 255 stays. At 100 percent, as in the next check, the
    // colour is unchanged.
    EXPECT_EQ(painted(0, 10), QColor(128, 128, 255)) << "paled by the percent";
    EXPECT_EQ(painted(1, 10), QColor(255, 0, 0));

    // Map 0 is not checked as shown, yet selecting its row is enough to list its classes.
    list->setCurrentRow(0);
    ASSERT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(row(1).toStdString(), "1|ливада|Щриховка|| 50|0,10|bsCross||2,0|0,0");
    EXPECT_EQ(cell(2, 2), u("Двойна щриховка"));
    grid->setCurrentIndex(grid->model()->index(1, 0));
    shoot(*dialog, "cadthemepage");

    // A map without classes shows only the headings.
    list->setCurrentRow(2);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_FALSE(grid->currentIndex().isValid());
}

TEST_F(CadThemePage, TheBoxesShowTheClassAndTheMapsPenModeAndSetThem)
{
    open();
    list->setCurrentRow(0);
    grid->setCurrentIndex(grid->model()->index(2, 4));
    EXPECT_EQ(box("cadbrushstyle")->currentText(), "bsVertical");
    EXPECT_EQ(box("cadfillkind")->currentText(), u("Двойна щриховка"));
    EXPECT_EQ(box("cadpenmode")->currentText(), u("Цвят на писеца"));
    maps.maps[0].classes[2].penmode = pmXor;
    // The class was changed behind the page's back, so the selection moves to another row and back
    // to make the boxes fill again.
    grid->setCurrentIndex(grid->model()->index(1, 4));
    grid->setCurrentIndex(grid->model()->index(2, 4));
    EXPECT_EQ(box("cadpenmode")->currentText(), u("Цвят на писеца")) << "the map's, not the class's";

    // The box items stand in the order of the constants, so a brush style serves as its own index.
    // Setting the index from code is enough for the page to write the value into the class.
    box("cadbrushstyle")->setCurrentIndex(bsBDiagonal);
    box("cadfillkind")->setCurrentIndex(0);
    EXPECT_EQ(maps.maps[0].classes[2].brushstyle, bsBDiagonal);
    EXPECT_EQ(maps.maps[0].classes[2].fillkind, 0);
    EXPECT_EQ(maps.maps[0].classes[1].brushstyle, bsCross) << "only the current class";
    EXPECT_EQ(cell(2, 6), "bsBDiagonal");
    EXPECT_EQ(cell(2, 2), u("Щриховка"));

    box("cadpenmode")->setCurrentIndex(pmNotXor);
    EXPECT_EQ(maps.maps[0].penmode, pmNotXor);
    EXPECT_EQ(maps.maps[0].classes[2].penmode, pmXor) << "the classes keep theirs";
    EXPECT_EQ(maps.maps[1].penmode, pmXor) << "another map keeps its mode";
    list->setCurrentRow(1);
    EXPECT_EQ(box("cadpenmode")->currentText(), "XOR");
}

TEST_F(CadThemePage, TypedColumnsTakeTheValueAndEnterInTheColourColumnChoosesTheColour)
{
    open();
    const struct {
        int column;
        const char *typed;
        float taken;
    } cases[] = {{5, "0.35", 0.35f}, {5, "abc", 0.0f}, {8, "4.5", 4.5f}, {9, "30", 30.0f}};
    // The values are checked while the editor is still open, so typing alone must store them. A
    // point is read although the separator is a comma, and "abc" is taken as 0, replacing the 0.35
    // of the case before.
    for (const auto &c : cases) {
        grid->setCurrentIndex(grid->model()->index(1, c.column));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F2);
        auto *editor = grid->findChild<QLineEdit *>("gridedit");
        ASSERT_NE(editor, nullptr) << c.column;
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        const float value = c.column == 5   ? ownership(1).thickness
                            : c.column == 8 ? ownership(1).spacing
                                            : ownership(1).slant;
        EXPECT_FLOAT_EQ(value, c.taken) << c.typed;
        QTest::keyClick(editor, Qt::Key_Escape);
        // Escape leaves the editor to be deleted later, and no event loop runs here to do it.
        // Without this line the next round's findChild could return the old "gridedit".
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FLOAT_EQ(ownership(0).thickness, 0.1f) << "only the row typed in";

    int asked = 0;
    // Takes the place of the colour dialog: true with a changed colour means that the user chose
    // it. The counter shows whether a key press asked for a colour at all.
    setcolourdialoghook([&](QWidget &, tcolor &colour) {
        ++asked;
        EXPECT_EQ(colour, 0x0000FF) << "opens on the class colour";
        colour = 0x00FF00;
        return true;
    });
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, 3));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ownership(1).colour, 0x00FF00);
    EXPECT_EQ(painted(1, 3), QColor(0, 255, 0));
    grid->setCurrentIndex(grid->model()->index(1, 1));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(asked, 1) << "elsewhere Enter chooses nothing";
}

TEST_F(CadThemePage, TheCadastralEditorKeepsItsImmediateFieldsOnCancelAndOkTakesTheName)
{
    open();
    grid->setCurrentIndex(grid->model()->index(1, 1));
    // Queued before trigger() below, since the editor is modal and trigger() returns only after
    // this action has clicked Button2.
    whendialog<Tfeditmapc>([this](Tfeditmapc &editor) {
        EXPECT_EQ(editor.findChild<QLineEdit *>("LabeledEdit1")->text(), "1");
        EXPECT_EQ(editor.findChild<QLineEdit *>("LabeledEdit4")->text(), u("общинска"));
        EXPECT_EQ(editor.parentWidget(), dialog.get()) << "the options dialog owns it";
        // The slider writes the percent into the class at once, while the name waits in its edit
        // for OK. Cancelling therefore leaves 40 in the class and the old name beside it.
        editor.findChild<QSlider *>("TrackBar1")->setValue(40);
        editor.findChild<QLineEdit *>("LabeledEdit4")->setText(u("частна"));
        editor.findChild<QPushButton *>("Button2")->click();
    });
    action("cadeditclass")->trigger();
    EXPECT_EQ(ownership(1).percent, 40);
    EXPECT_EQ(ownership(1).name, "общинска"_w);
    EXPECT_EQ(cell(1, 4), " 40") << "the grid shows it";
    // Red at 40 percent: green and blue become 255 - 102 = 153.
    EXPECT_EQ(painted(1, 10), QColor(255, 153, 153));

    // A double click edits that row's class; OK takes the name and the flag.
    whendialog<Tfeditmapc>([](Tfeditmapc &editor) {
        EXPECT_EQ(editor.findChild<QLineEdit *>("LabeledEdit1")->text(), "0");
        editor.findChild<QLineEdit *>("LabeledEdit4")->setText(u("частна"));
        // The class starts visible, so one click hides it and its flag cell changes to "Не".
        editor.findChild<QCheckBox *>("CheckBox1")->click();
        editor.findChild<QPushButton *>("Button1")->click();
    });
    // The current row is still 1, so the editor opening with number 0 shows that the double click
    // picks its own row. The click goes to the viewport, whose coordinates visualRect uses.
    const QRect r = grid->visualRect(grid->model()->index(0, 1));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(ownership(0).name, "частна"_w);
    EXPECT_FALSE(ownership(0).visible);
    EXPECT_EQ(cell(0, 1), u("частна"));
    EXPECT_EQ(cell(0, 7), u("Не"));
}

// Adding, deleting and loading classes have nothing to act on here.
TEST_F(CadThemePage, TheGridMenuOffersOnlyEditing)
{
    open();
    auto *menu = dialog->findChild<QMenu *>("cadthemegridmenu");
    ASSERT_NE(menu, nullptr);
    // Emitted by hand so that the page sets the state of its actions without the menu being
    // opened.
    emit menu->aboutToShow();
    EXPECT_TRUE(action("cadeditclass")->isEnabled());
    for (const char *name : {"cadnewclass", "caddeletelastclass", "cadloadnames"}) {
        EXPECT_FALSE(action(name)->isEnabled()) << name;
        // Triggered although disabled: the checks after the loop then show that no question was
        // asked and no class was added, removed or renamed.
        action(name)->trigger();
    }
    EXPECT_TRUE(asker.asked().empty());
    EXPECT_EQ(maps.maps[1].classes.size(), 2u);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(ownership(1).name, "общинска"_w);
}

TEST_F(CadThemePage, APageThatOutlivesItsGroupShowsNoClasses)
{
    // The group is used without the options dialog, so that it can be destroyed while the pages,
    // children of this widget, live on.
    QWidget owner;
    toptionscontext context;
    auto group = std::make_unique<toptioncadthemepages>(context, maps);
    group->pages(&owner);
    owner.show();
    QApplication::processEvents();
    auto *classes = owner.findChild<QTableView *>("DrawGrid6");
    ASSERT_NE(classes, nullptr);
    EXPECT_EQ(classes->model()->rowCount(), 2);
    group.reset();
    // The model outlives the group and has to answer without it, with no rows. The grab then
    // forces a paint in the same state.
    EXPECT_EQ(classes->model()->rowCount(), 0);
    classes->viewport()->grab();
}

} // namespace
