// The page "Проекции" driven as a user would: systems chosen in the lists, a
// point typed into the grid, the conversion button, the grid's menu, and the
// point files read and written through the real file dialogs.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "geodesy/csystem.h"
#include "geodesy/transtable.h"
#include "shell/ui/projpage.h"
#include "tests/support/tempdir.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Runs the action on the file dialog once it is up.
void whenfiledialog(std::function<void(QFileDialog &)> action, int tries = 2000)
{
    // Must be called before the click that opens the dialog. The click returns only after the
    // dialog closes, so the timer has to fire in the dialog's own event loop; each miss queues
    // another try.
    QTimer::singleShot(0, qApp, [action, tries] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
            return action(*dialog);
        if (tries > 0)
            return whenfiledialog(action, tries - 1);
        ADD_FAILURE() << "no file dialog came up";
    });
}

std::string readall(const fs::path &path)
{
    // Binary mode keeps the "\r\n" line ends that the tests compare. A file that cannot be opened
    // gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Shows the page alone, without the options dialog around it. The changed callback is counted, so
// that tests can tell whether the page reported a choice.
class ProjPage : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The coordinate systems are set up before the page that offers them in its lists.
        startcoordsystems();
        page = std::make_unique<tprojpage>();
        page->changed = [this] { ++changes; };
        page->resize(720, 420);
        page->show();
        QApplication::setActiveWindow(page.get());
        grid = page->findChild<QTableView *>("StringGrid1");
        convert = page->findChild<QPushButton *>("Button5");
        geographic = page->findChild<QCheckBox *>("CheckBox3");
        reason = page->findChild<QLabel *>("whynot");
        ASSERT_TRUE(grid && convert && geographic && reason);
    }
    void TearDown() override { page.reset(); }

    void choose(int32_t source, int32_t target)
    {
        // The entries stand one above the system numbers: system n is entry n + 1. Tests that use
        // the boxes directly add the same 1.
        page->ComboBox1()->setCurrentIndex(source + 1);
        page->ComboBox2()->setCurrentIndex(target + 1);
    }
    // Types into a cell as a user does: Enter opens the editor, Enter ends it.
    void type(int row, int col, const QString &text)
    {
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(row, col));
        QTest::keyClick(grid, Qt::Key_Return);
        // The editor is found as the widget with the focus, which needs the active window set in
        // SetUp. If the assertion fails, only type() is left and the test goes on.
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_TRUE(editor) << "no cell editor";
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor hands its text over from the event loop.
        QApplication::processEvents();
    }
    // The list's text, as the files get it.
    QString cell(int row, int col) const
    {
        return grid->model()->index(row, col).data(Qt::EditRole).toString();
    }
    QAction *item(const char *name) const { return page->findChild<QAction *>(name); }

    tscriptedasker asker;
    // Declared after asker, so it is destroyed first and never points to an asker that is gone.
    taskerscope scope{&asker};
    std::unique_ptr<tprojpage> page;
    QTableView *grid = nullptr;
    QPushButton *convert = nullptr;
    QCheckBox *geographic = nullptr;
    QLabel *reason = nullptr;
    int changes = 0;
};

TEST_F(ProjPage, ControlsOfThePage)
{
    EXPECT_EQ(page->ComboBox1()->count(), coordsyscount);
    EXPECT_EQ(page->ComboBox2()->itemText(csutm34 + 1), u("Булреф89 UTM 21(6) зона 34"));
    // Column 1 is the name, 2 and 3 the old coordinates, 4 and 5 the new ones, and 6 the zone or
    // the error word.
    EXPECT_EQ(grid->model()->columnCount(), 7);
    EXPECT_EQ(grid->model()->headerData(4, Qt::Horizontal).toString(), u(" Нов X"));
    EXPECT_EQ(grid->columnWidth(6), 147);
    EXPECT_EQ(convert->text(), u("Трaнсформация на точките"));
    for (const char *name : {"SpeedButton1", "SpeedButton2", "SpeedButton3"})
        EXPECT_TRUE(page->findChild<QToolButton *>(name)) << name;
    EXPECT_EQ(page->findChild<QLabel *>("Label10")->text(), u("Файл="));
    // No help file to open.
    EXPECT_FALSE(page->findChild<QPushButton *>("Button4")->isEnabled());
    ASSERT_TRUE(page->findChild<QMenu *>("PopupMenu2"));
    for (const char *name : {"XY1", "N8", "N9"})
        EXPECT_TRUE(item(name) && item(name)->isEnabled()) << name;
    for (const char *name : {"asdetailpoints", "asnetworkpoints", "asline"})
        EXPECT_TRUE(item(name) && !item(name)->isEnabled()) << name;
}

TEST_F(ProjPage, TypedPointIsConvertedIntoTheTargetSystem)
{
    choose(csutm34, csutm35);
    ASSERT_TRUE(convert->isEnabled());
    type(0, 1, u("P1"));
    type(0, 2, u("4708321.810"));
    type(0, 3, u("705421.124"));
    // A second row that does not read fails alone.
    item("N8")->trigger();
    type(1, 2, u("abc"));
    QTest::mouseClick(convert, Qt::LeftButton);
    EXPECT_EQ(cell(0, 1), u("P1"));
    // Coordinates in metres are right-aligned to 13 characters, hence two blanks before
    // 4711231.452 and three before 212402.687. The second value differs widely from the typed
    // 705421.124, because each zone counts from its own central meridian.
    EXPECT_EQ(cell(0, 4), u("  4711231.452"));
    EXPECT_EQ(cell(0, 5), u("   212402.687"));
    EXPECT_EQ(cell(0, 6), u("35"));
    // The failed row keeps its new cells empty and tells the error in the last column, while the
    // row above has its result.
    EXPECT_EQ(cell(1, 4), QString());
    EXPECT_EQ(cell(1, 6), u(" грешка"));

    // Ticked, the same point comes out as latitude and longitude.
    ASSERT_TRUE(geographic->isEnabled());
    geographic->setChecked(true);
    QTest::mouseClick(convert, Qt::LeftButton);
    EXPECT_EQ(cell(0, 4), u("42°30'00.0000\""));
    EXPECT_EQ(cell(0, 5), u("23°30'00.0000\""));
}

TEST_F(ProjPage, SystemsThatCannotConvertDisableTheButtonAndSayWhy)
{
    // The two flags are separate: in the last case the points can be converted, but output as
    // latitude and longitude is not offered.
    struct tcase {
        int32_t source, target;
        bool enabled, geoenabled;
        const char *why;
    } cases[] = {
        {csutm34, cs1930z8, false, false, "Няма трансформация от Булреф89 UTM 21(6) зона 34 към 1930"},
        {cs1970k3, cs1930z8, false, false, "Няма коефициенти за трансформация от 1970 зона K3"},
        // A chain whose link yields nothing.
        {cs1930z8, cs2005cad, false, false,
         "Няма трансформация от 1930 24(3) зона 8 осн. меридиан 24 към 2005"},
        {cs1950z8, csutm34, true, true, ""},
        {csutm35, cs2005cad, true, false, ""},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " -> " + std::to_string(c.target));
        const int before = changes;
        choose(c.source, c.target);
        // One choice sets two lists and may report more than once, so the test asks only that the
        // count grew.
        EXPECT_GT(changes, before);
        EXPECT_EQ(convert->isEnabled(), c.enabled);
        EXPECT_EQ(geographic->isEnabled(), c.geoenabled);
        // Only the beginning is compared, as the text may go on after it. An empty beginning fits
        // everything, so the next line checks that the reason is empty exactly when conversion is
        // possible.
        EXPECT_TRUE(reason->text().startsWith(u(c.why))) << reason->text().toStdString();
        EXPECT_EQ(reason->text().isEmpty(), c.enabled);
        EXPECT_EQ(reason->isVisible(), !c.enabled);
        EXPECT_EQ(page->canconvertmap(), c.enabled);
        EXPECT_EQ(page->whynot().isEmpty(), c.enabled);
        // The page must give the very entry of the table that belongs to the chosen pair of
        // systems.
        EXPECT_EQ(page->cstrans(), transtables().cell(c.source, c.target));
        EXPECT_EQ(page->srcindex(), c.source);
        EXPECT_EQ(page->dstindex(), c.target);
    }
}

TEST_F(ProjPage, EnteringThePageTakesTheMapsSystemAndTheTargetIsKept)
{
    // The remembered target is a list position, hence the + 1, while enter() takes the number of a
    // system.
    page->setlastdstsys(csutm35 + 1);
    page->enter(cs1950z8);
    EXPECT_EQ(page->srcindex(), cs1950z8);
    EXPECT_EQ(page->lastdstsys(), csutm35 + 1);
    EXPECT_TRUE(convert->isEnabled());
    // The map's own system as target shows the entries that copy to the map.
    page->ComboBox2()->setCurrentIndex(cs1950z8 + 1);
    auto *menu = page->findChild<QMenu *>("PopupMenu2");
    // The signal is emitted in place of a right click. The menu opens without blocking, so its
    // entries can be read while it is up, and it is hidden before the next step.
    emit grid->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(item("asline")->isVisible());
    menu->hide();
    page->ComboBox2()->setCurrentIndex(csutm35 + 1);
    emit grid->customContextMenuRequested(QPoint(5, 5));
    EXPECT_FALSE(item("asline")->isVisible());
    menu->hide();
}

TEST_F(ProjPage, MenuSwapsAddsAndTakesTheNewCoordinatesAsOld)
{
    choose(csutm34, csutm35);
    type(0, 2, u("4708321.810"));
    type(0, 3, u("705421.124"));
    item("XY1")->trigger();
    EXPECT_EQ(cell(0, 2), u("705421.124"));
    // The second swap restores the typed order; otherwise the conversion below would start from
    // exchanged coordinates.
    item("XY1")->trigger();
    QTest::mouseClick(convert, Qt::LeftButton);
    item("N9")->trigger();
    // The list now stands in the target system.
    EXPECT_EQ(page->srcindex(), csutm35);
    // The new text is taken over as it stands, with its leading blanks, and must still be readable
    // as a number for the way back.
    EXPECT_EQ(cell(0, 2), u("  4711231.452"));
    page->ComboBox2()->setCurrentIndex(csutm34 + 1);
    QTest::mouseClick(convert, Qt::LeftButton);
    // Converting from zone 34 to 35 and back gives the typed point again to the last shown
    // decimal, 4708321.810 and 705421.124.
    EXPECT_EQ(cell(0, 4), u("  4708321.810"));
    EXPECT_EQ(cell(0, 5), u("   705421.124"));
}

TEST_F(ProjPage, DegreeButtonTypesTheDegreeSignIntoTheCell)
{
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 2));
    QTest::keyClick(grid, Qt::Key_Return);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, u("42"));
    // The click must not close the editor: the keys after it go to the same editor and continue
    // the same text, "42", then the sign, then "30'".
    page->findChild<QToolButton *>("SpeedButton3")->click();
    QTest::keyClicks(editor, u("30'"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(cell(0, 2), u("42°30'"));
}

class ProjPageFiles : public ProjPage
{
  protected:
    kvtest::ttempdir dir{"kv_projpage"};
};

TEST_F(ProjPageFiles, PointFileReadThroughTheOpenDialog)
{
    const fs::path file = dir.path() / "points.kpt";
    // The first line is a title and no point, so the three lines give two rows.
    std::ofstream(file, std::ios::binary)
        << "title\r\n1  4708321.810  705421.124 0\r\n2  4711231.452  787597.313 0\r\n";
    QString filter;
    whenfiledialog([&](QFileDialog &dialog) {
        filter = dialog.nameFilters().join(";;");
        dialog.selectNameFilter(u("KPT (*.kpt)"));
        dialog.selectFile(QString::fromStdString(file.string()));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    page->findChild<QToolButton *>("SpeedButton1")->click();
    EXPECT_EQ(filter,
              u("N X Y (*.txt);;KPT (*.kpt);;N Lat Long (*.txt);;GARMIN 60csx WGS 84(*.txt);;"
                "Waypoint+ comma delimited text(*.txt);;LEICA text file(*.txt);;*.COO(*.coo);;BOIF(*.cod)"));
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(cell(1, 1), u("2"));
    EXPECT_EQ(cell(1, 2), u("4711231.452"));
    EXPECT_EQ(page->findChild<QLabel *>("Label10")->text(),
              u("Файл=") + QString::fromStdString(file.string()));
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(ProjPageFiles, PointFileWrittenWithTheExtensionOfTheFilterAndReplacedOnlyWhenConfirmed)
{
    choose(csutm34, csutm35);
    type(0, 1, u("7"));
    type(0, 2, u("4708321.810"));
    type(0, 3, u("705421.124"));
    QTest::mouseClick(convert, Qt::LeftButton);
    auto save = [&](const char *name) {
        whenfiledialog([&, name](QFileDialog &dialog) {
            // Qt's own overwrite question must be off, because the program asks through the asker;
            // otherwise the user would be asked twice.
            EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
            dialog.selectNameFilter(u("KPT (*.kpt)"));
            dialog.selectFile(QString::fromStdString((dir.path() / name).string()));
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        page->findChild<QToolButton *>("SpeedButton2")->click();
    };
    save("out");
    const fs::path written = dir.path() / "out.kpt";
    ASSERT_TRUE(fs::exists(written));
    const std::string text = readall(written);
    // The file gets the converted coordinates and not the typed ones, each right-aligned to 15
    // characters after the name.
    EXPECT_NE(text.find("7    4711231.452     212402.687 0\r\n"), std::string::npos) << text;
    EXPECT_TRUE(asker.asked().empty());

    // Replacing asks first; No keeps the file.
    std::ofstream(written, std::ios::binary) << "keep";
    asker.answer(mrNo);
    // With the KPT filter chosen, "out.txt" also ends as out.kpt. The question proves it, since
    // only out.kpt exists.
    save("out.txt");
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].type, mtConfirmation);
    EXPECT_EQ(readall(written), "keep");
    asker.answer(mrYes);
    save("out");
    EXPECT_EQ(readall(written), text);
}

TEST_F(ProjPage, Picture)
{
    const char *folder = std::getenv("KV_SHOTS");
    // Makes pictures to look at and checks no values, so it is skipped where no folder is given.
    if (!folder || !*folder)
        GTEST_SKIP() << "KV_SHOTS names no folder";
    choose(csutm34, csutm35);
    type(0, 1, u("1"));
    // One row is typed in degrees and the next in metres, so the picture shows both ways of
    // entering a point.
    type(0, 2, u("42°30'00\""));
    type(0, 3, u("23°30'00\""));
    item("N8")->trigger();
    type(1, 1, u("2"));
    type(1, 2, u("4711231.452"));
    type(1, 3, u("787597.313"));
    QTest::mouseClick(convert, Qt::LeftButton);
    QApplication::processEvents();
    page->grab().save(QString::fromUtf8(folder) + "/projpage.png");
    choose(csutm34, cs1930z8);
    QApplication::processEvents();
    page->grab().save(QString::fromUtf8(folder) + "/projpage_whynot.png");
    // The map's system is now also the target chosen just before, so the menu is pictured with the
    // entries that copy to the map.
    page->enter(cs1930z8);
    emit grid->customContextMenuRequested(QPoint(5, 5));
    auto *menu = page->findChild<QMenu *>("PopupMenu2");
    QApplication::processEvents();
    menu->grab().save(QString::fromUtf8(folder) + "/projpage_menu.png");
    menu->hide();
}

} // namespace
