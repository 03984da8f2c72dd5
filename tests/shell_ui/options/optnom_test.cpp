// The symbology pages of the options dialog in a dialog of their own, as the
// options dialog holds them: the grids over the program's nomenclature, the
// selection and visible columns driven by the mouse, "Редакция" with the
// drawing parameters dialog, the nomenclature file buttons, and the tables
// the program uses changing on OK only.
#include "shell/ui/optnom.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/nomenclature/nomfile.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/ini/inifile.h"
#include "shell/settings.h"
#include "shell/ui/editcolor.h"
#include "shell/ui/graphparams.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/pickers.h"
#include "shell/ui/saveas.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

void shoot(QWidget &widget, const std::string &name)
{
    const char *folder = std::getenv("KV_SHOTS");
    if (!folder || !*folder)
        return;
    QApplication::processEvents();
    widget.grab().save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
}

// Runs the action on the modal dialog of type D once it is up.
template <class D> void whendialog(std::function<void(D &)> action, int tries = 2000)
{
    QTimer::singleShot(0, qApp, [action, tries] {
        if (auto *dialog = dynamic_cast<D *>(QApplication::activeModalWidget()))
            return action(*dialog);
        if (tries > 0)
            return whendialog<D>(action, tries - 1);
        ADD_FAILURE() << "no dialog came up";
    });
}

// What a test compares of the program's tables: the file's bytes and the
// visible flags, which the file does not keep.
std::string programstate()
{
    std::string state = nomfiletext();
    for (const tlinetype &l : linetypes())
        state += char('0' + l.visible);
    return state;
}

// The pages in a tab widget with OK and "Отказ", as the options dialog holds a group.
class thost : public QDialog
{
  public:
    thost() : group(context)
    {
        setObjectName("OptionPagesDlg");
        context.captionchanged = [this] {
            ++captions;
            setWindowTitle(fromwin(std::string("Параметри - "_w) + context.nompath));
        };
        tabs = new QTabWidget(this);
        for (auto [caption, page] : group.pages(tabs))
            tabs->addTab(page, caption);
        auto *buttons = new QDialogButtonBox(this);
        ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
        cancel = buttons->addButton(u("Отказ"), QDialogButtonBox::RejectRole);
        connect(ok, &QPushButton::clicked, this, [this] {
            QWidget *field = nullptr;
            if (!group.validate(field).isEmpty())
                return;
            group.apply();
            accept();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(tabs);
        layout->addWidget(buttons);
        resize(900, 600);
        group.fill();
    }

    QTableView &grid(int code) { return *group.grid(code); }
    QWidget &page(int code) { return *grid(code).parentWidget(); }

    // A mouse press on a cell of a grid, grid row r being entry r - 1.
    void click(int code, int row, int column, Qt::KeyboardModifiers keys = {},
               Qt::MouseButton button = Qt::LeftButton)
    {
        tabs->setCurrentWidget(&page(code));
        QTableView &g = grid(code);
        const QModelIndex index = g.model()->index(row - 1, column);
        g.scrollTo(index);
        QTest::mouseClick(g.viewport(), button, keys, g.visualRect(index).center());
    }
    void doubleclick(int code, int row, int column)
    {
        tabs->setCurrentWidget(&page(code));
        QTableView &g = grid(code);
        const QModelIndex index = g.model()->index(row - 1, column);
        g.scrollTo(index);
        const QPoint at = g.visualRect(index).center();
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, at);
    }

    toptionscontext context;
    toptionnompages group;
    QTabWidget *tabs;
    QPushButton *ok, *cancel;
    int captions = 0;
};

class OptNom : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // The program folder's nomenclature.
        enginevars().workfolder.clear();
        nomtables().reset();
        nomstartup();
    }
    static void TearDownTestSuite()
    {
        nomshutdown();
        nomtables().reset();
    }
    void SetUp() override
    {
        nomtables().nompath = enginevars().workfolder + "kvellorn.nom";
        ASSERT_EQ(loadstartnom(), "");
        edittypes().reset();
        setfiledialoghook({});
        setsavefiledialoghook({});
        setcolordialoghook({});
    }
    void TearDown() override
    {
        setfiledialoghook({});
        setsavefiledialoghook({});
        setcolordialoghook({});
    }

    kvtest::ttempdir dir_{"optnom"};
};

TEST_F(OptNom, FourPagesShowTheTablesWithTheCurrentTypesRow)
{
    edittypes().linetype = 19;
    edittypes().texttype = 7;
    edittypes().signtype = 1200;
    edittypes().drobtype = 3;
    thost host;
    ASSERT_EQ(host.tabs->count(), 4);
    const char *captions[] = {"Линии", "Текст", "Усл.знаци", "Дроби"};
    const int codes[] = {nomlinepage, nomtextpage, nomsignpage, nomdrobpage};
    const int rows[] = {256, 251, 1511, 11};
    const int columns[] = {10, 11, 10, 9};
    const int current[] = {19, 7, 1200, 3};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(captions[i]);
        EXPECT_EQ(host.tabs->tabText(i), u(captions[i]));
        QTableView &g = host.grid(codes[i]);
        EXPECT_EQ(host.tabs->widget(i), &host.page(codes[i]));
        EXPECT_EQ(g.model()->rowCount(), rows[i]);
        EXPECT_EQ(g.model()->columnCount(), columns[i]);
        EXPECT_EQ(g.currentIndex().row(), current[i]);
        EXPECT_EQ(g.model()->headerData(0, Qt::Horizontal), u("№"));
        // The widest name fits its column.
        int widest = 0;
        for (int r = 0; r < rows[i]; ++r)
            widest =
                std::max(widest, g.fontMetrics().horizontalAdvance(g.model()->index(r, 1).data().toString()));
        EXPECT_GE(g.columnWidth(1), widest);
        for (const char *name : {"Button2", "Button3", "Button4"})
            EXPECT_NE(host.page(codes[i]).findChild<QPushButton *>(name), nullptr) << name;
    }
    QTableView &lines = host.grid(nomlinepage);
    EXPECT_EQ(lines.model()->index(19, 6).data().toString(), fromwin(linekindname(linetypes()[19].kind)));
    EXPECT_GE(lines.columnWidth(6), lines.fontMetrics().horizontalAdvance(u("Държавна граница")));
    host.show();
    for (int i = 0; i < 4; ++i) {
        host.tabs->setCurrentIndex(i);
        shoot(host, std::string("optnom-") + std::to_string(codes[i]));
    }
}

struct tmousecase {
    const char *what;
    std::vector<std::tuple<int, int, Qt::KeyboardModifiers>> clicks; // line grid row, column, keys
    std::vector<int> selected;                                       // line grid rows
};

// Only a click on a selection cell selects: Shift widens from the anchor,
// Ctrl toggles, a plain click keeps its row alone; a click elsewhere in the
// row, a right click and the keyboard select nothing.
TEST_F(OptNom, ClicksOnTheSelectionColumnSelectRows)
{
    const Qt::KeyboardModifiers none, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    const std::vector<tmousecase> cases{
        {"shift after a plain click", {{2, 8, none}, {5, 8, shift}}, {2, 3, 4, 5}},
        {"then a plain click", {{2, 8, none}, {5, 8, shift}, {7, 8, none}}, {7}},
        {"ctrl on a selected row", {{2, 8, none}, {4, 8, ctrl}, {2, 8, ctrl}}, {4}},
        {"other columns", {{2, 1, none}, {3, 7, none}, {4, 9, none}}, {}},
    };
    for (const tmousecase &k : cases) {
        SCOPED_TRACE(k.what);
        thost host;
        host.show();
        for (const auto &[row, column, keys] : k.clicks)
            host.click(nomlinepage, row, column, keys);
        std::vector<int> selected;
        const std::vector<bool> &flags = host.group.selection().flags(nomlinepage);
        for (size_t i = 0; i < flags.size(); ++i)
            if (flags[i])
                selected.push_back(int(i) + 1);
        EXPECT_EQ(selected, k.selected);
        if (&k == &cases.front())
            shoot(host, "optnom-selected");
        // The grid shows them checked and highlighted.
        for (int row : k.selected)
            EXPECT_EQ(host.grid(nomlinepage).model()->index(row - 1, 8).data(Qt::CheckStateRole),
                      Qt::Checked);
    }
    thost host;
    host.show();
    QTableView &g = host.grid(nomlinepage);
    host.click(nomlinepage, 3, 8, {}, Qt::RightButton);
    g.setFocus();
    g.setCurrentIndex(g.model()->index(1, 7));
    QTest::keyClick(&g, Qt::Key_Right);
    QTest::keyClick(&g, Qt::Key_Right);
    QTest::keyClick(&g, Qt::Key_Down);
    EXPECT_EQ(g.currentIndex().column(), 9);
    for (bool flag : host.group.selection().flags(nomlinepage))
        EXPECT_FALSE(flag);
    EXPECT_EQ(host.group.tables().linetypes[2].visible, linetypes()[2].visible);
}

// "Видим" toggles the copy's flag on a click on its cell; the program's
// tables change on OK only, and Cancel leaves them as they were.
TEST_F(OptNom, TheVisibleToggleAndEveryEditWaitForOK)
{
    const std::string before = programstate();
    ASSERT_EQ(linetypes()[5].visible, 1);
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        thost host;
        host.show();
        host.click(nomlinepage, 6, nomvisiblecolumn);
        EXPECT_EQ(host.group.tables().linetypes[5].visible, 0);
        EXPECT_EQ(host.grid(nomlinepage).model()->index(5, 9).data(Qt::CheckStateRole), Qt::Unchecked);
        host.click(nomtextpage, 3, 10);
        whendialog<Tfgraphparams>([](Tfgraphparams &dialog) {
            auto *height = dialog.findChild<QLineEdit *>("Edit9");
            height->setText("7,5");
            dialog.findChild<QPushButton *>("Button1")->click();
        });
        host.group.MenuItem1Click(nomtextpage);
        EXPECT_FLOAT_EQ(host.group.tables().texttypes[2].style.height, 7.5f);
        EXPECT_EQ(programstate(), before);
        (confirm ? host.ok : host.cancel)->click();
        EXPECT_EQ(host.context.nomchanged, confirm);
        if (!confirm) {
            EXPECT_EQ(programstate(), before);
            continue;
        }
        EXPECT_EQ(linetypes()[5].visible, 0);
        EXPECT_FLOAT_EQ(texttypes()[2].style.height, 7.5f);
        EXPECT_FLOAT_EQ(texttypes()[2].style.sheight, 7.5f * mapscale() / 1000);
    }
}

struct teditcase {
    const char *what;
    std::vector<int> selected; // text grid rows
    int pressrow;              // -1: a press on the headings
    std::vector<int32_t> edited;
};

// "Редакция" edits the entry under the last press: alone when it is not
// selected, with every selected one when it is; a press on the headings
// opens nothing. A double click does the same.
TEST_F(OptNom, EditOpensTheDrawingParametersForTheEntriesItTakes)
{
    const std::vector<teditcase> cases{
        {"an unselected row alone", {2, 4}, 6, {5}},
        {"a selected row with the others", {2, 4}, 4, {1, 3}},
        {"the headings", {2}, -1, {}},
    };
    for (const teditcase &k : cases) {
        SCOPED_TRACE(k.what);
        thost host;
        host.show();
        for (int row : k.selected)
            host.click(nomtextpage, row, 10, Qt::ControlModifier);
        if (k.pressrow < 0) {
            QHeaderView *header = host.grid(nomtextpage).horizontalHeader();
            QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 5, 5));
        } else {
            host.click(nomtextpage, k.pressrow, 1);
        }
        std::vector<int32_t> edited;
        bool opened = false;
        // One look, so that no closer is left over when nothing opens.
        QTimer::singleShot(0, qApp, [&] {
            auto *dialog = dynamic_cast<Tfgraphparams *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            opened = true;
            edited = dialog->params().selected();
            if (edited.size() == 1) {
                EXPECT_EQ(dialog->findChild<QLabel *>("Label12")->text(),
                          fromwin(trimblanks(texttypes()[size_t(edited[0])].name.substr(3))));
            }
            dialog->reject();
        });
        host.group.MenuItem1Click(nomtextpage);
        QApplication::processEvents();
        EXPECT_EQ(opened, !k.edited.empty());
        EXPECT_EQ(edited, k.edited);
        if (k.edited.empty())
            continue;
        // The same by a double click on the row.
        opened = false;
        edited.clear();
        whendialog<Tfgraphparams>([&](Tfgraphparams &dialog) {
            opened = true;
            edited = dialog.params().selected();
            dialog.reject();
        });
        host.doubleclick(nomtextpage, k.edited.size() == 1 ? k.edited[0] + 1 : k.selected[0], 1);
        EXPECT_TRUE(opened);
    }
}

// The dialog on two text types of different heights: the height is blank,
// a text that is not a number is refused with the field focused and nothing
// written, a colour chosen on a panel goes to both.
TEST_F(OptNom, TheDrawingParametersDialogRefusesWhatDoesNotConvert)
{
    auto tables = std::make_unique<tnomcopy>();
    tables->take();
    tables->texttypes[3].style.height = 2.0f;
    tables->texttypes[4].style.height = 3.0f;
    tables->texttypes[3].style.width = tables->texttypes[4].style.width = 1.5f;
    std::vector<bool> flags(texttypecount);
    flags[3] = flags[4] = true;
    Tfgraphparams dialog(nullptr, 3, nomtextpage, flags, *tables);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), u("Редакция на параметри на текст"));
    auto *height = dialog.findChild<QLineEdit *>("Edit9");
    auto *width = dialog.findChild<QLineEdit *>("Edit10");
    EXPECT_EQ(height->text(), "");
    EXPECT_EQ(width->text(), "1,5");
    EXPECT_FALSE(dialog.findChild<QCheckBox *>("CheckBox1")->isEnabled());
    shoot(dialog, "graphparams-texts");

    QColorDialog::setCustomColor(0, Qt::white);
    nomtables().customcolors.clear();
    setcolordialoghook([](QColorDialog &colors) {
        QColorDialog::setCustomColor(0, QColor(1, 2, 3));
        colors.setCurrentColor(QColor(1, 2, 250));
        return true;
    });
    dialog.Panel2DblClick(dialog.findChild<tcolorpanel *>("Panel2"));
    EXPECT_EQ(dialog.findChild<tcolorpanel *>("Panel2")->color(), 0xFA0201);
    ASSERT_FALSE(nomtables().customcolors.empty());
    EXPECT_EQ(nomtables().customcolors[0], 0x030201);
    // Cancelled: the custom colours are still kept, the panel stays.
    setcolordialoghook([](QColorDialog &) {
        QColorDialog::setCustomColor(0, QColor(4, 5, 6));
        return false;
    });
    dialog.Panel2DblClick(dialog.findChild<tcolorpanel *>("Panel2"));
    EXPECT_EQ(dialog.findChild<tcolorpanel *>("Panel2")->color(), 0xFA0201);
    EXPECT_EQ(nomtables().customcolors[0], 0x060504);

    height->setText("2,5x");
    tscriptedasker asker({mrOk});
    {
        taskerscope scope(&asker);
        dialog.Button1Click();
    }
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, "'2,5x' не е правилно число."_w);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), height);
    EXPECT_FLOAT_EQ(tables->texttypes[3].style.height, 2.0f);
    EXPECT_NE(tables->texttypes[3].color, 0xFA0201);

    height->setText("2,5");
    dialog.Button1Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    for (int i : {3, 4}) {
        EXPECT_FLOAT_EQ(tables->texttypes[size_t(i)].style.height, 2.5f);
        EXPECT_EQ(tables->texttypes[size_t(i)].color, 0xFA0201);
        EXPECT_EQ(tables->texttypes[size_t(i)].style.color, 0xFA0201);
    }
}

TEST_F(OptNom, EveryKindShowsItsOwnPage)
{
    auto tables = std::make_unique<tnomcopy>();
    tables->take();
    const std::vector<std::pair<int, const char *>> kinds{
        {nomsignpage, "tbuz"}, {nomtextpage, "tbtext"}, {nomlinepage, "tbline"}, {nomdrobpage, "tbdrob"}};
    for (const auto &[kind, name] : kinds) {
        SCOPED_TRACE(name);
        Tfgraphparams dialog(nullptr, 3, kind, std::vector<bool>(size_t(signtypecount)), *tables);
        dialog.show();
        QWidget *page = dialog.findChild<QWidget *>(name);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(dialog.findChild<QCheckBox *>("CheckBox1")->isEnabled(), kind == nomlinepage);
        shoot(dialog, std::string("graphparams-") + name);
    }
}

// A line type's thickness and a text type's height changed on the pages, OK,
// the nomenclature file written as the main window writes it after the
// dialog, the tables reset and the file read back: the same tables. The
// visible flag lives for the run; the file does not carry it.
TEST_F(OptNom, ChangesTakenOnOKReadBackFromTheWrittenFile)
{
    thost host;
    host.show();
    host.click(nomlinepage, 20, 1);
    whendialog<Tfgraphparams>([](Tfgraphparams &dialog) {
        dialog.findChild<QLineEdit *>("Edit3")->setText("0,75");
        dialog.findChild<QPushButton *>("Button1")->click();
    });
    host.group.MenuItem1Click(nomlinepage);
    host.click(nomlinepage, 20, nomvisiblecolumn);
    host.click(nomtextpage, 5, 1);
    whendialog<Tfgraphparams>([](Tfgraphparams &dialog) {
        dialog.findChild<QLineEdit *>("Edit9")->setText("4,2");
        dialog.findChild<QPushButton *>("Button1")->click();
    });
    host.group.MenuItem1Click(nomtextpage);
    host.ok->click();
    EXPECT_FLOAT_EQ(linetypes()[19].thickness, 0.75f);
    EXPECT_EQ(linetypes()[19].visible, 0);
    EXPECT_FLOAT_EQ(texttypes()[4].style.height, 4.2f);

    const std::string file = (dir_.path() / "curnom.nom").string();
    writenomfile(file);
    const std::string written = nomfiletext();
    const float scale = mapscale();
    nomtables().reset();
    ASSERT_TRUE(readnomfile(file));
    setnomscale(scale);
    EXPECT_EQ(nomfiletext(), written);
    EXPECT_FLOAT_EQ(linetypes()[19].thickness, 0.75f);
    EXPECT_FLOAT_EQ(texttypes()[4].style.height, 4.2f);
}

// "Save NOM" writes what the pages show, asking before it replaces a file;
// "Load NOM" and "Default NOM" read into the pages; the program takes the
// tables and the file's name on OK only.
TEST_F(OptNom, TheFileButtonsActAtOnceAndTheProgramTakesTheirTablesOnOK)
{
    const std::string program = programstate();
    const std::string programpath = nomtables().nompath;
    const std::string saved = (dir_.path() / "saved.nom").string();
    std::ofstream(saved, std::ios::binary) << "old";
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        thost host;
        host.show();
        host.click(nomdrobpage, 2, 1);
        whendialog<Tfgraphparams>([](Tfgraphparams &dialog) {
            dialog.findChild<QLineEdit *>("Edit1")->setText("17");
            dialog.findChild<QPushButton *>("Button1")->click();
        });
        host.group.MenuItem1Click(nomdrobpage);
        ASSERT_EQ(host.group.tables().drobtypes[1].numtype, 17);

        std::string proposed;
        setsavefiledialoghook([&](QWidget &, tsavefiledialog &request) {
            proposed = request.name;
            request.name = saved;
            return true;
        });
        tscriptedasker asker({mrNo, mrYes});
        taskerscope scope(&asker);
        QPushButton *save = host.page(nomdrobpage).findChild<QPushButton *>("Button3");
        save->click();
        EXPECT_EQ(proposed, programpath);
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_EQ(asker.asked()[0].text, std::string("Желаете ли да презапиша файла "_w) + saved);
        std::ifstream in(saved, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
        EXPECT_EQ(host.context.nompath, programpath);
        save->click();
        EXPECT_EQ(host.context.nompath, saved);
        EXPECT_EQ(host.windowTitle(), fromwin(std::string("Параметри - "_w) + saved));
        EXPECT_EQ(programstate(), program);

        // Read back into another showing of the pages.
        thost other;
        setfiledialoghook([&](QWidget &, const tfiledialog &request) {
            EXPECT_EQ(request.filter, QString("*.nom (*.nom)"));
            return std::vector<std::string>{saved};
        });
        other.page(nomtextpage).findChild<QPushButton *>("Button2")->click();
        EXPECT_EQ(other.group.tables().drobtypes[1].numtype, 17);
        EXPECT_EQ(other.context.nompath, saved);
        EXPECT_EQ(other.grid(nomdrobpage).model()->index(1, 5).data().toString(), "17");
        EXPECT_EQ(programstate(), program);
        // "Default NOM" brings the program folder's file back.
        other.page(nomlinepage).findChild<QPushButton *>("Button4")->click();
        EXPECT_EQ(other.context.nompath, programpath);
        EXPECT_NE(other.group.tables().drobtypes[1].numtype, 17);
        other.page(nomlinepage).findChild<QPushButton *>("Button2")->click();
        (confirm ? other.ok : other.cancel)->click();
        EXPECT_EQ(nomtables().nompath, confirm ? saved : programpath);
        EXPECT_EQ(drobtypes()[1].numtype == 17, confirm);
        if (!confirm) {
            EXPECT_EQ(programstate(), program);
        }
        host.cancel->click();
        std::filesystem::remove(saved);
        std::ofstream(saved, std::ios::binary) << "old";
    }
    EXPECT_EQ(shellsettings().curnom, saved);
}

// A file loaded on the pages and taken on OK is the one the settings file
// names: written, the program's settings reset, read back, it is loaded again.
TEST_F(OptNom, TheFileTakenOnOKIsTheOneTheSettingsKeep)
{
    auto tables = std::make_unique<tnomcopy>();
    tables->take();
    tables->drobtypes[1].numtype = 17;
    const std::string other = (dir_.path() / "other.nom").string();
    tables->write(other);
    {
        thost host;
        setfiledialoghook([&](QWidget &, const tfiledialog &) { return std::vector<std::string>{other}; });
        host.page(nomlinepage).findChild<QPushButton *>("Button2")->click();
        host.ok->click();
    }
    ASSERT_EQ(nomtables().nompath, other);
    ini::IniFile ini;
    tsettingshost settingshost;
    saveini(ini, false, settingshost);
    shellsettings().reset();
    nomtables().nompath = enginevars().workfolder + "kvellorn.nom";
    ASSERT_EQ(loadstartnom(), "");
    ASSERT_NE(drobtypes()[1].numtype, 17);
    EXPECT_EQ(readini(ini, false, settingshost), "");
    EXPECT_EQ(nomtables().nompath, other);
    EXPECT_EQ(shellsettings().curnom, other);
    EXPECT_EQ(drobtypes()[1].numtype, 17);
}

TEST_F(OptNom, ThePopupMenuSelectsAndClearsThePage)
{
    thost host;
    host.show();
    QMenu *menu = host.page(nomsignpage).findChild<QMenu *>("PopupMenu1");
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction *>("MenuItem2")->trigger();
    EXPECT_EQ(std::count(host.group.selection().flags(nomsignpage).begin(),
                         host.group.selection().flags(nomsignpage).end(), true),
              signtypecount);
    EXPECT_EQ(std::count(host.group.selection().flags(nomlinepage).begin(),
                         host.group.selection().flags(nomlinepage).end(), true),
              0);
    menu->findChild<QAction *>("MenuItem3")->trigger();
    EXPECT_EQ(std::count(host.group.selection().flags(nomsignpage).begin(),
                         host.group.selection().flags(nomsignpage).end(), true),
              0);
}

} // namespace
