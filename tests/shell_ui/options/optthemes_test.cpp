// The page "Тем.карти лесо" of the real options dialog over the run's list of
// forest thematic layers: the check list switching layers, the class grid and
// its painted cells, the boxes, the menus with their dialogs and questions,
// and the layers written into the settings file after the dialog through the
// main window.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/fill.h"
#include "foundation/numtext.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/utils.h"
#include "layers/themelayers.h"
#include "platform/ini/inifile.h"
#include "shell/settings.h"
#include "shell/ui/editcolor.h"
#include "shell/ui/editmap.h"
#include "shell/ui/newmap.h"
#include "shell/ui/optgeneral.h"
#include "shell/ui/options.h"
#include "shell/ui/optthemes.h"
#include "tests/shell_ui/editwindow.h"
#include "tests/support/tempdir.h"
#include "tests/support/userhome.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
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
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace
{

namespace fs = std::filesystem;

// Widgets hold Unicode and are compared through u(); layer and class names hold Windows-1251 bytes
// and are compared through _w or cp1251::fromutf8. A plain literal with Cyrillic letters matches
// neither.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Does nothing unless KV_SHOTS names a folder, so an ordinary run writes no pictures. Pending
// events are handled first, so that the picture shows the widget after its last change.
void shoot(QWidget &widget, const QString &name)
{
    const char *folder = std::getenv("KV_SHOTS");
    if (!folder || !*folder)
        return;
    QApplication::processEvents();
    widget.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

// Runs the action on the modal dialog of type D once it is up.
template <class D> void whendialog(std::function<void(D &)> action, int tries = 2000)
{
    // Call this before the step that opens the dialog: that step returns only when the dialog
    // closes, and the timer fires inside the dialog's own event loop. dynamic_cast lets D be a
    // class without Q_OBJECT.
    QTimer::singleShot(0, qApp, [action, tries] {
        if (auto *dialog = dynamic_cast<D *>(QApplication::activeModalWidget()))
            return action(*dialog);
        // Each miss queues a fresh zero timer with one try fewer, so 2000 tries give 2001 looks
        // before the test is marked as failed. The retries need a running event loop.
        if (tries > 0)
            return whendialog<D>(action, tries - 1);
        ADD_FAILURE() << "no dialog came up";
    });
}

// Compares Windows-1251 bytes and gives the first match, or -1. The result also serves as a row of
// the check list, because the list shows the layers in the order of themelist().
int32_t indexof(std::string_view caption)
{
    for (int32_t i = 0; i < themelist()->count(); ++i)
        if (themelist()->at(i)->name == caption)
            return i;
    return -1;
}

// The caption must name an existing layer that is a tordinalmap, as the cast is used unchecked.
// The expectation only reports a missing name and does not end the test.
tordinalmap &layernamed(std::string_view caption)
{
    const int32_t i = indexof(caption);
    EXPECT_GE(i, 0);
    return *dynamic_cast<tordinalmap *>(themelist()->at(i));
}

// Gives each test a user home of its own, a fresh set of layers and scripted answers in place of
// message boxes. The layers, the number format and the colour hook are global, so what SetUp
// changes TearDown puts back.
class ThemePage : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        user = std::make_unique<kvtest::tuserhome>();
        separator = formatsettings.decimalseparator;
        // The expected cell texts such as "0,10" rely on the decimal comma, whatever the machine's
        // own setting is. The old separator is kept for TearDown.
        formatsettings.decimalseparator = ',';
        // Tests change classes and add or delete layers, so each starts from a newly made list
        // instead of what the last test left.
        freethemelayers();
        createthemelayers();
        scope = std::make_unique<taskerscope>(&asker);
    }
    void TearDown() override
    {
        // The dialog goes first, while the layers it shows still exist; the user home goes last,
        // after everything that could use it.
        dialog.reset();
        // The hook set by a test refers to local variables of that test, so it must not stay set
        // after the test has ended.
        setcolourdialoghook(nullptr);
        scope.reset();
        freethemelayers();
        formatsettings.decimalseparator = separator;
        user.reset();
    }

    // The options dialog on the page.
    void open()
    {
        dialog = std::make_unique<TOptionPagesDlg>(nullptr, nullptr);
        dialog->resize(900, 600);
        dialog->show();
        // Key presses and focus need an active window, and show() alone does not promise one.
        QApplication::setActiveWindow(dialog.get());
        QApplication::processEvents();
        // The page is looked for by its title, so moving the tab among the others does not break
        // the tests.
        QTabWidget &tabs = *dialog->findChild<QTabWidget *>();
        for (int i = 0; i < tabs.count(); ++i)
            if (tabs.tabText(i) == u("Тем.карти лесо"))
                tabs.setCurrentIndex(i);
        QApplication::processEvents();
        list = dialog->findChild<QListWidget *>("CheckListBox1");
        grid = dialog->findChild<QTableView *>("DrawGrid5");
        // A failed ASSERT here leaves only open(), not the test that called it.
        ASSERT_TRUE(list && grid);
        // A widget on a tab that is not current is not visible, so this also proves that the tab
        // with the wanted title was found and shown.
        ASSERT_TRUE(list->isVisible());
    }
    void select(std::string_view caption) { list->setCurrentRow(indexof(caption)); }
    QString cell(int row, int column) const
    {
        return grid->model()->data(grid->model()->index(row, column)).toString();
    }
    QAction *action(const char *name) const
    {
        auto *a = dialog->findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    QComboBox *box(const char *name) const { return dialog->findChild<QComboBox *>(name); }
    // The colour in the middle of a cell as the grid shows it.
    QColor painted(int row, int column) const
    {
        // A cell scrolled out of view has its rectangle outside the viewport, where the picture
        // has no pixel for it. visualRect gives viewport coordinates, so the viewport is grabbed
        // and not the whole grid with its headings.
        grid->scrollTo(grid->model()->index(row, column));
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        const QImage picture = grid->viewport()->grab().toImage();
        return picture.pixelColor(r.center());
    }
    QStringList listed() const
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }

    std::unique_ptr<kvtest::tuserhome> user;
    // Declared before scope, which points to it, so that members destroyed in reverse order take
    // the scope away first.
    tscriptedasker asker;
    std::unique_ptr<taskerscope> scope;
    std::unique_ptr<TOptionPagesDlg> dialog;
    // The list and the grid belong to the dialog. Both pointers are stale after dialog.reset()
    // until open() looks them up again.
    QListWidget *list = nullptr;
    QTableView *grid = nullptr;
    char separator = ',';
};

// The first shown layer is selected, else the first; its classes are listed.
TEST_F(ThemePage, ShowingThePageListsTheLayersAndSelectsTheFirstShown)
{
    // The third case names "Натура 2000" first and still expects "пожарна опасност": the page
    // takes the first shown layer in the order of the list, not in the order of switching on. The
    // first case shows nothing and falls back to the first layer.
    const struct {
        std::vector<const char *> shown;
        const char *selected;
    } cases[] = {
        {{}, "вид гори"},
        {{"Вид собственост"}, "Вид собственост"},
        {{"Натура 2000", "пожарна опасност"}, "пожарна опасност"},
    };
    for (const auto &c : cases) {
        // Every layer is switched off first, so that neither the defaults nor the previous case
        // decide which one is selected.
        for (int32_t i = 0; i < themelist()->count(); ++i)
            themelist()->at(i)->active = false;
        for (const char *name : c.shown)
            layernamed(cp1251::fromutf8(name)).active = true;
        open();
        ASSERT_EQ(list->count(), themelist()->count());
        for (int32_t i = 0; i < themelist()->count(); ++i) {
            EXPECT_EQ(list->item(i)->text(), fromwin(themelist()->at(i)->name));
            EXPECT_EQ(list->item(i)->checkState() == Qt::Checked, themelist()->at(i)->active) << i;
        }
        EXPECT_EQ(list->currentItem()->text(), u(c.selected));
        const tordinalmap &layer = layernamed(cp1251::fromutf8(c.selected));
        EXPECT_EQ(grid->model()->rowCount(), layer.classcount()) << c.selected;
        // A layer with classes starts on row 0. One without classes has no valid current index,
        // and its row reads -1.
        EXPECT_EQ(grid->currentIndex().row(), layer.classcount() > 0 ? 0 : -1);
        // The next case sets other flags, and a new dialog has to read them from the start.
        dialog.reset();
    }
}

TEST_F(ThemePage, CheckingAnItemSwitchesItsLayerAndLeavingThePageEmptiesTheList)
{
    open();
    const int row = indexof("Натура 2000"_w);
    // The check box writes straight into the layer, without waiting for OK, so the flag is read
    // right after each change.
    list->item(row)->setCheckState(Qt::Checked);
    EXPECT_TRUE(themelist()->at(row)->active);
    EXPECT_TRUE(anythemeactive());
    list->item(row)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(themelist()->at(row)->active);
    list->item(row)->setCheckState(Qt::Checked);
    // Cancel of the options dialog undoes nothing on this page.
    dialog->findChild<QPushButton *>("CancelBtn")->click();
    EXPECT_TRUE(themelist()->at(row)->active);
    // Leaving the page drops the rows but not the layers: the flag above is still set while the
    // list is empty. Item pointers taken from the list must not be used after this.
    EXPECT_EQ(list->count(), 0);
}

TEST_F(ThemePage, TheGridShowsEachClassWithItsFill)
{
    tordinalmap &fire = layernamed("пожарна опасност"_w);
    // Class 2 gets the unusual values and class 1 keeps its defaults, so the two rows compared
    // below differ just in type, percent and visibility. The values are set before open() so that
    // the page finds them in place.
    fire.item(2)->percent = 50;
    fire.item(2)->visible = 0;
    fire.item(2)->fillkind = 0;
    fire.item(3)->brushstyle = bsCross;
    open();
    select("пожарна опасност"_w);
    ASSERT_EQ(grid->model()->rowCount(), fire.classcount());
    QStringList headings;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        headings << grid->model()->headerData(c, Qt::Horizontal).toString();
    // Joining the headings checks their text, blanks and order in one comparison; a moved column
    // would break the column numbers used by the other tests.
    EXPECT_EQ(headings.join("|"),
              u("Код|Име|тип|Цвят|   %   |Деб.|Стил|Видим|Растояние|Наклон|Актуален цвят"));
    QStringList row1, row2;
    // Column 10 is left out because it is checked by its colour only. Column 3 is painted too, and
    // its text is empty.
    for (int c = 0; c < 10; ++c) {
        row1 << cell(1, c);
        row2 << cell(2, c);
    }
    // The seventh text is the brush style and the eighth is empty, as a visible class leaves
    // "Видим" blank while a hidden one shows "Не". The percent is padded to three characters:
    // "100" here, " 50" in the next row.
    EXPECT_EQ(row1.join("|").toStdString(), "1|I клас|Запълване||100|0,10|bsSolid||10,0|0,0");
    EXPECT_EQ(row2.join("|").toStdString(), "2|II клас|Щриховка|| 50|0,10|bsSolid|Не|10,0|0,0");
    EXPECT_EQ(cell(3, 6), "bsCross");
    // "Цвят" in the class colour, "Актуален цвят" paled by the percent.
    EXPECT_EQ(painted(1, 3), QColor(255, 0, 0));
    EXPECT_EQ(painted(1, 10), QColor(255, 0, 0));
    EXPECT_EQ(painted(2, 3), QColor(0, 0, 255));
    // Half of the blue is mixed with half white: red and green go from 0 to 255 * 0.5 = 127.5,
    // shown as 128, and blue stays 255. Row 1 stands at 100 percent, so both its cells have the
    // same red.
    EXPECT_EQ(painted(2, 10), QColor(128, 128, 255));
    grid->setCurrentIndex(grid->model()->index(2, 0));
    shoot(*dialog, "themepage");

    // A layer without classes shows only the headings.
    select("технически участък"_w);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_FALSE(grid->currentIndex().isValid());
}

TEST_F(ThemePage, TheBoxesShowTheCurrentClassAndSetIt)
{
    tordinalmap &fire = layernamed("пожарна опасност"_w);
    // Class 1 gets values that differ from those of class 2, so the boxes can match both only if
    // they follow the current row.
    fire.item(1)->brushstyle = bsVertical;
    fire.item(1)->fillkind = 1;
    fire.item(1)->penmode = pmXor;
    open();
    select("пожарна опасност"_w);
    grid->setCurrentIndex(grid->model()->index(1, 4));
    EXPECT_EQ(box("brushstyle")->currentText(), "bsVertical");
    EXPECT_EQ(box("fillkind")->currentText(), u("Двойна щриховка"));
    EXPECT_EQ(box("penmode")->currentText(), "XOR");
    grid->setCurrentIndex(grid->model()->index(2, 4));
    EXPECT_EQ(box("brushstyle")->currentText(), "bsSolid");

    // The enum value serves as the index, so the entries of the box must stay in the order of the
    // enum. The same holds for the pen modes below.
    box("brushstyle")->setCurrentIndex(bsBDiagonal);
    box("fillkind")->setCurrentIndex(0);
    EXPECT_EQ(fire.item(2)->brushstyle, bsBDiagonal);
    EXPECT_EQ(fire.item(2)->fillkind, 0);
    // The change must reach the current class alone; class 1 still has the style set at the start
    // of the test.
    EXPECT_EQ(fire.item(1)->brushstyle, bsVertical) << "only the current class";
    EXPECT_EQ(cell(2, 6), "bsBDiagonal");
    EXPECT_EQ(cell(2, 2), u("Щриховка"));

    // The pen mode is the whole layer's.
    box("penmode")->setCurrentIndex(pmNotXor);
    // One choice writes the mode of the layer and of each of its classes. Class 1 began with pmXor
    // and must now show "NotXor" as well.
    EXPECT_EQ(fire.mode, pmNotXor);
    for (int32_t i = 0; i < fire.classcount(); ++i)
        EXPECT_EQ(fire.item(i)->penmode, pmNotXor) << i;
    grid->setCurrentIndex(grid->model()->index(1, 4));
    EXPECT_EQ(box("penmode")->currentText(), "NotXor");
}

// The typed columns take every change of the text as valsingle reads it.
TEST_F(ThemePage, TypingInTheNumberColumnsTakesTheValueAsItIsTyped)
{
    tordinalmap &fire = layernamed("пожарна опасност"_w);
    open();
    select("пожарна опасност"_w);
    // The numbers are typed with a point although the program's separator is a comma here. Text
    // that is no number gives 0, and "12x" keeps the leading 12.
    const struct {
        int column;
        const char *typed;
        float taken;
    } cases[] = {{5, "0.35", 0.35f}, {5, "abc", 0.0f}, {8, "4.5", 4.5f}, {9, "30", 30.0f}, {9, "12x", 12.0f}};
    for (const auto &c : cases) {
        grid->setCurrentIndex(grid->model()->index(1, c.column));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F2);
        auto *editor = grid->findChild<QLineEdit *>("gridedit");
        ASSERT_NE(editor, nullptr) << c.column;
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        // Only columns 5, 8 and 9 occur in the cases: thickness, spacing and slant. A new column
        // in the table needs its own branch, or it is compared with the slant.
        const float value = c.column == 5   ? fire.item(1)->thickness
                            : c.column == 8 ? fire.item(1)->spacing
                                            : fire.item(1)->slant;
        EXPECT_FLOAT_EQ(value, c.taken) << c.typed << " taken while typing, before the cell is left";
        // Escape closes the editor after the value was checked, so the check cannot pass merely
        // because leaving the cell stored the text.
        QTest::keyClick(editor, Qt::Key_Escape);
        // A closed editor is only marked for deletion. It is deleted here at once, or the next
        // search for "gridedit" could return the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The editor starts with the value in two decimals.
    grid->setCurrentIndex(grid->model()->index(2, 8));
    QTest::keyClick(grid, Qt::Key_F2);
    // The editor shows a point and two decimals, "10.00", where the cell itself shows "10,0".
    EXPECT_EQ(grid->findChild<QLineEdit *>("gridedit")->text(), "10.00");
    // Other columns take no typing.
    QTest::keyClick(grid->findChild<QLineEdit *>("gridedit"), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    grid->setCurrentIndex(grid->model()->index(2, 1));
    // Column 1 holds the name. Typing there must neither open an editor nor change the class.
    QTest::keyClicks(grid, "zz");
    EXPECT_EQ(fire.item(2)->name, "II клас"_w);
}

TEST_F(ThemePage, EnterInTheColourColumnChoosesTheColour)
{
    int asked = 0;
    // The hook stands in for the system's colour dialog, which a test could not operate. It gets
    // the colour by reference and returns true for a choice made.
    setcolourdialoghook([&](QWidget &, tcolor &colour) {
        ++asked;
        // The low byte of a tcolor is red, so 0xFF0000 is the blue that the grid test sees painted
        // for this same class.
        EXPECT_EQ(colour, 0xFF0000) << "opens on the class colour";
        colour = 0x00FF00;
        return true;
    });
    tordinalmap &fire = layernamed("пожарна опасност"_w);
    open();
    select("пожарна опасност"_w);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(2, 3));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(fire.item(2)->color, 0x00FF00);
    EXPECT_EQ(painted(2, 3), QColor(0, 255, 0));
    // Elsewhere Enter chooses nothing.
    grid->setCurrentIndex(grid->model()->index(2, 1));
    QTest::keyClick(grid, Qt::Key_Return);
    // The counter still stands at 1, which proves that Enter in the name column did not open the
    // colour choice.
    EXPECT_EQ(asked, 1);
}

TEST_F(ThemePage, EditingAClassTakesItsImmediateFieldsEvenOnCancel)
{
    tordinalmap &fire = layernamed("пожарна опасност"_w);
    open();
    select("пожарна опасност"_w);
    grid->setCurrentIndex(grid->model()->index(3, 1));
    // Queued before the trigger below, which returns only when the editor has closed. The lambda
    // therefore runs while the editor is up, and the checks after the trigger see the finished
    // result.
    whendialog<Tfeditmap>([this](Tfeditmap &editor) {
        EXPECT_EQ(editor.findChild<QLineEdit *>("LabeledEdit1")->text(), "3");
        EXPECT_EQ(editor.findChild<QLineEdit *>("LabeledEdit4")->text(), u("III клас"));
        EXPECT_EQ(editor.parentWidget(), dialog.get()) << "the options dialog owns it";
        // The slider writes into the class at once, while the name waits for OK. Button2 cancels,
        // so afterwards the percent is 40 but the name is still "III клас".
        editor.findChild<QSlider *>("TrackBar1")->setValue(40);
        editor.findChild<QLineEdit *>("LabeledEdit4")->setText(u("трети"));
        editor.findChild<QPushButton *>("Button2")->click();
    });
    action("editclass")->trigger();
    EXPECT_EQ(fire.item(3)->percent, 40);
    EXPECT_EQ(fire.item(3)->name, "III клас"_w);
    EXPECT_EQ(cell(3, 4), " 40") << "the grid shows it";

    // A double click on a row edits that row's class; OK takes the name.
    whendialog<Tfeditmap>([](Tfeditmap &editor) {
        EXPECT_EQ(editor.findChild<QLineEdit *>("LabeledEdit1")->text(), "5");
        shoot(editor, "themeclasseditor");
        editor.findChild<QLineEdit *>("LabeledEdit4")->setText(u("пети"));
        // The class starts visible, so one click clears the box.
        editor.findChild<QCheckBox *>("CheckBox1")->click();
        editor.findChild<QPushButton *>("Button1")->click();
    });
    const QRect r = grid->visualRect(grid->model()->index(5, 1));
    // An item view receives mouse events on its viewport, and the rectangle is in viewport
    // coordinates, so the click is sent there and not to the grid.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(fire.item(5)->name, "пети"_w);
    EXPECT_FALSE(fire.item(5)->visible);
    EXPECT_EQ(cell(5, 1), u("пети"));
    EXPECT_EQ(cell(5, 7), u("Не"));
}

TEST_F(ThemePage, UserLayersAreMadeChangedAndDeletedButBuiltInOnesAreNot)
{
    open();
    const int before = list->count();
    whendialog<Tfnewmap>([](Tfnewmap &d) {
        auto *fields = d.findChild<QComboBox *>("ComboBox1");
        const int klas = fields->findText(u("стопански клас"));
        fields->setCurrentIndex(klas);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user.
        // It is emitted by hand so that the dialog reacts as to a real choice; the layer then
        // carries the caption of the field as its name.
        emit fields->activated(klas);
        d.findChild<QPushButton *>("Button1")->click();
    });
    action("newlayer")->trigger();
    ASSERT_EQ(themelist()->count(), before + 1);
    // The new layer is looked up by name, so the test does not depend on where in the list it is
    // put.
    const int32_t at = indexof("стопански клас"_w);
    ASSERT_GE(at, 0);
    auto *layer = dynamic_cast<tthemeuserlayer *>(themelist()->at(at));
    ASSERT_NE(layer, nullptr);
    // The list shows captions, but the layer stores the name of the field behind them: "KLAS" for
    // "стопански клас", "VS" for "вид собственост".
    EXPECT_EQ(layer->field, "KLAS");
    EXPECT_EQ(layer->id, themeuser);
    EXPECT_EQ(list->count(), before + 1);
    EXPECT_TRUE(listed().contains(u("стопански клас")));

    // Changed: field and name.
    list->setCurrentRow(at);
    whendialog<Tfnewmap>([](Tfnewmap &d) {
        EXPECT_EQ(d.field(), "KLAS");
        d.findChild<QLineEdit *>("LabeledEdit1")->setText(u("собственост"));
        auto *fields = d.findChild<QComboBox *>("ComboBox1");
        // activated is not emitted this time: the name was typed just before, and the test wants
        // that name together with the newly chosen field.
        fields->setCurrentIndex(fields->findText(u("вид собственост")));
        d.findChild<QPushButton *>("Button1")->click();
    });
    action("editlayer")->trigger();
    // The pointer taken before the edit is still used, so the layer must be changed in place and
    // not replaced by a new object.
    EXPECT_EQ(layer->field, "VS");
    EXPECT_EQ(layer->name, "собственост"_w);
    EXPECT_TRUE(listed().contains(u("собственост")));

    // Deleted after its question; No keeps it. Another user layer of the
    // same kind stays.
    whendialog<Tfnewmap>([](Tfnewmap &d) {
        auto *fields = d.findChild<QComboBox *>("ComboBox1");
        const int pred = fields->findText(u("Предназначение3"));
        fields->setCurrentIndex(pred);
        emit fields->activated(pred);
        d.findChild<QPushButton *>("Button1")->click();
    });
    action("newlayer")->trigger();
    ASSERT_EQ(themelist()->count(), before + 2);
    list->setCurrentRow(indexof("собственост"_w));
    // The answer has to be set before the trigger, because the question is asked and answered
    // inside it.
    asker.answer(mrNo);
    action("deletelayer")->trigger();
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text,
              "Сигурни ли сте, че желаете да изтриете тематичната карта собственост?"_w);
    EXPECT_EQ(themelist()->count(), before + 2);
    asker.answer(mrYes);
    action("deletelayer")->trigger();
    // Of the two layers made here one is left, so the count is one above the start and not back at
    // it.
    EXPECT_EQ(themelist()->count(), before + 1);
    EXPECT_EQ(indexof("собственост"_w), -1);
    EXPECT_GE(indexof("Предназначение3"_w), 0);
    EXPECT_EQ(list->count(), before + 1);

    // Built-in layers: nothing is asked, changed or deleted, and the menu says so.
    select("Натура 2000"_w);
    // Forgets the earlier questions, so that an empty record below means that nothing was asked
    // for the built-in layer.
    asker.clear();
    action("deletelayer")->trigger();
    action("editlayer")->trigger();
    EXPECT_TRUE(asker.asked().empty());
    EXPECT_EQ(themelist()->count(), before + 1);
    auto *menu = dialog->findChild<QMenu *>("themelistmenu");
    ASSERT_NE(menu, nullptr);
    // The menu sets its entries when it is about to show. Emitting the signal does that without
    // opening a menu on the screen.
    emit menu->aboutToShow();
    EXPECT_FALSE(action("deletelayer")->isEnabled());
    EXPECT_FALSE(action("editlayer")->isEnabled());
    EXPECT_TRUE(action("newlayer")->isEnabled());
}

TEST_F(ThemePage, ClassesAreAppendedAndTheLastDeletedAfterItsQuestion)
{
    tordinalmap &fire = layernamed("пожарна опасност"_w);
    const int32_t count = fire.classcount();
    open();
    select("пожарна опасност"_w);
    action("newclass")->trigger();
    ASSERT_EQ(fire.classcount(), count + 1);
    // Classes count from 0, so the old count is the index of the new one. The reference is not
    // used after the class is deleted below.
    const tthemeitem &added = *fire.item(count);
    EXPECT_EQ(added.name, "нов"_w);
    EXPECT_EQ(added.color, 0x00800080);
    EXPECT_EQ(added.plotcolor, 0x00800080);
    EXPECT_EQ(added.fillkind, 2);
    // A new class has starting values of its own: its spacing is 2.0, while the built-in classes
    // of this layer show 10,0.
    EXPECT_FLOAT_EQ(added.spacing, 2.0f);
    EXPECT_FLOAT_EQ(added.slant, 0.0f);
    EXPECT_EQ(added.percent, 100);
    EXPECT_FLOAT_EQ(added.thickness, 0.1f);
    EXPECT_EQ(added.brushstyle, bsSolid);
    EXPECT_EQ(added.penmode, pmCopy);
    EXPECT_TRUE(added.visible);
    EXPECT_EQ(grid->model()->rowCount(), count + 1);
    EXPECT_EQ(grid->currentIndex().row(), count) << "the new row is current";

    asker.answer(mrNo);
    action("deletelastclass")->trigger();
    EXPECT_EQ(fire.classcount(), count + 1);
    ASSERT_EQ(asker.asked().size(), 1u);
    // The question names the class to be deleted, here "нов", the name the new class was given.
    EXPECT_EQ(asker.asked()[0].text, "Сигурни ли сте, че желаете да изтриете реда нов?"_w);
    asker.answer(mrYes);
    action("deletelastclass")->trigger();
    EXPECT_EQ(fire.classcount(), count);
    // The current row was the deleted one, so it moves up to the class that is now last.
    EXPECT_EQ(grid->currentIndex().row(), count - 1);

    // A layer without classes has nothing to delete.
    select("технически участък"_w);
    asker.clear();
    action("deletelastclass")->trigger();
    EXPECT_TRUE(asker.asked().empty());
    action("newclass")->trigger();
    EXPECT_EQ(layernamed("технически участък"_w).classcount(), 1);
    EXPECT_EQ(grid->model()->rowCount(), 1);
}

// The habitats come from the program folder's table; a folder without it
// is told and leaves the classes as they were.
TEST_F(ThemePage, LoadingNamesRefillsTheGridAndAMissingTableIsTold)
{
    tordinalmap &habitats = layernamed("Местообитания"_w);
    // Emptied first, so that the classes counted after the action can only have come from loading
    // the table.
    habitats.classes.disposeall();
    open();
    select("Местообитания"_w);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    action("loadnames")->trigger();
    ASSERT_GT(habitats.classcount(), 1);
    EXPECT_EQ(grid->model()->rowCount(), habitats.classcount());
    EXPECT_TRUE(asker.asked().empty());

    const int32_t count = habitats.classcount();
    const kvtest::ttempdir empty("kv_themenotables");
    // The folder exists but holds no table, so loading fails while habitats still has the classes
    // of the first load. The global folder is set back right after the action.
    setprogramfolder(empty.path());
    action("loadnames")->trigger();
    setprogramfolder({});
    EXPECT_EQ(asker.asked().size(), 1u) << "the failure is told";
    EXPECT_EQ(habitats.classcount(), count);
    EXPECT_EQ(grid->model()->rowCount(), count);
}

// ---- through the main window

class ThemePageFromTheMenu : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        // The user home comes before the window, so that settings read or written while it starts
        // stay out of the real user's files.
        user = std::make_unique<kvtest::tuserhome>();
        teditwindow::SetUp();
        freethemelayers();
        createthemelayers();
    }
    void TearDown() override
    {
        // The window closes before the layers are freed. The shell options are global and are
        // reset so that later tests do not inherit them.
        teditwindow::TearDown();
        freethemelayers();
        shelloptions().reset();
        user.reset();
    }
    std::unique_ptr<kvtest::tuserhome> user;
};

// Also after Cancel: nothing on the page waits for OK. A user without a
// settings file of their own gets the program folder's with the layers, so
// that the rest of it stays the default they read.
TEST_F(ThemePageFromTheMenu, TheLayersAreWrittenIntoTheSettingsFileAfterTheDialog)
{
    const kvtest::ttempdir program("kv_themeprogram");
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before the program reads it.
    std::ofstream(program.path() / "kvellorn3.ini", std::ios::binary) << "[Site]\r\nowner=forestry\r\n";
    setprogramfolder(program.path());
    for (const bool ok : {false, true}) {
        // Each round starts without a settings file; otherwise the OK round could pass on the file
        // left by the Cancel round.
        fs::remove(settingspath());
        // Each round checks another layer, so a flag left set by the first cannot satisfy the
        // second.
        const char *caption = ok ? "Натура 2000" : "пожарна опасност";
        bool came = false;
        // The lambda uses local variables by reference. This holds because menukey returns only
        // after the dialog has closed.
        whendialog<TOptionPagesDlg>([&](TOptionPagesDlg &d) {
            came = true;
            QTabWidget &tabs = *d.findChild<QTabWidget *>();
            for (int i = 0; i < tabs.count(); ++i)
                if (tabs.tabText(i) == u("Тем.карти лесо"))
                    tabs.setCurrentIndex(i);
            auto *list = d.findChild<QListWidget *>("CheckListBox1");
            list->item(indexof(cp1251::fromutf8(caption)))->setCheckState(Qt::Checked);
            d.findChild<QPushButton *>(ok ? "OKBtn" : "CancelBtn")->click();
        });
        ASSERT_TRUE(form_->menukey(Qt::Key_F8, Qt::NoModifier));
        ASSERT_TRUE(came);
        ASSERT_TRUE(fs::exists(settingspath())) << ok;
        // The owner is written only in the program folder's file, so finding it in the user's file
        // proves that the file was taken over whole and not begun empty.
        EXPECT_EQ(ini::IniFile(settingspath()).readstring("Site", "owner", ""), "forestry");
        // What a later start reads back.
        const int32_t at = indexof(cp1251::fromutf8(caption));
        // The flag is cleared in memory first, so only the value read from the file can set it
        // again.
        themelist()->at(at)->active = false;
        themelist()->loadini(settingspath());
        EXPECT_TRUE(themelist()->at(at)->active) << caption;
    }
    setprogramfolder({});
}

} // namespace
