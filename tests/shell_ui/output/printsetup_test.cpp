// The print set-up and the print preview from the main window's menu, driven
// in the real map window: the dialog's fields and their checks, the set-up
// loop through corners, moving and the preview, and the preview's sheet.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/helpers.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/printerpage.h"
#include "layers/mapframe.h"
#include "mapdoc/paint/paint.h"
#include "platform/ini/inifile.h"
#include "shell/ui/printpre.h"
#include "shell/ui/setprint.h"
#include "tests/shell_ui/editwindow.h"
#include "tests/shell_ui/mainroad.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <deque>
#include <functional>

namespace
{

// Steps run in turn from a timer, each once its window is up: the set-up
// dialog, the preview, or the map window waiting for a point.
class tdriver
{
  public:
    using tstep = std::function<bool()>;

    // Lets a test act inside modal dialogs: the menu call blocks in their event loop, but this
    // timer still fires there. The connection ends with context, and timer_ is a member, so
    // destroying the driver stops the steps as well.
    explicit tdriver(QObject *context)
    {
        QObject::connect(&timer_, &QTimer::timeout, context, [this] {
            // A step may press a button that runs an event loop of its own, and the timer then
            // fires again inside the step. Without busy_ the same front step would start a second
            // time before it is popped. It also means that the next step waits until the current
            // one has returned.
            if (busy_ || steps_.empty())
                return;
            busy_ = true;
            // A step that returns false found its window not yet up; it stays at the front and is
            // tried again at the next tick. True removes it and counts it.
            if (steps_.front()()) {
                steps_.pop_front();
                ++done_;
            }
            busy_ = false;
        });
        timer_.start(10);
    }
    void add(tstep step) { steps_.push_back(std::move(step)); }
    // Steps completed so far, which tells a failed run how far it got.
    int done() const { return done_; }
    bool finished() const { return steps_.empty(); }

  private:
    QTimer timer_;
    std::deque<tstep> steps_;
    bool busy_ = false;
    int done_ = 0;
};

// Null unless the set-up dialog is the topmost modal window and visible. A preview opened over it
// also gives null, so steps can wait on this result.
TprintDlg *shownsetup()
{
    auto *dialog = dynamic_cast<TprintDlg *>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// The same test for the preview: null while a set-up dialog is the active modal window, and again
// once the preview is hidden.
TPrintpreview *shownpreview()
{
    auto *preview = dynamic_cast<TPrintpreview *>(QApplication::activeModalWidget());
    return preview && preview->isVisible() ? preview : nullptr;
}

// Looks the control up by object name and type at any depth below the dialog. The failure is an
// EXPECT because ASSERT macros need a function that returns void.
template <class T> T *child(QWidget &dialog, const char *name)
{
    T *found = dialog.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QLineEdit *field(QWidget &dialog, const char *name)
{
    return child<QLineEdit>(dialog, name);
}

// Puts the text in without moving the focus. QLineEdit::setText sends no editingFinished, so use
// leave() where the reaction to leaving a field is the thing tested.
void settext(QWidget &dialog, const char *name, const char *text)
{
    field(dialog, name)->setText(QString::fromUtf8(text));
}

// The click runs its slots before it returns, so the caller can check the dialog on the next line.
// Qt ignores the click if the button is disabled.
void press(QWidget &dialog, const char *name)
{
    child<QPushButton>(dialog, name)->click();
}

// The edit is left as a user leaves it: the focus goes to another control.
void leave(TprintDlg &dialog, const char *name, const char *text)
{
    // Focus changes need an active window. The events are then processed so that the edit has the
    // focus before keys are sent to it.
    QApplication::setActiveWindow(&dialog);
    QLineEdit *edit = field(dialog, name);
    edit->setFocus();
    QApplication::processEvents();
    // With the old text selected, the first key typed replaces it; otherwise the new text would be
    // added to the old.
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromUtf8(text));
    // Taking the focus away makes the line edit send editingFinished, and processing the events
    // lets the dialog react before the caller looks at the result.
    child<QCheckBox>(dialog, "centre")->setFocus();
    QApplication::processEvents();
}

// Fixture for the set-up tests. The current printer and the printer set-up hook are shared beyond
// a single test, so SetUp brings both to a known state and TearDown puts them back.
class PrintSetup : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        kvtest::teditwindow::SetUp();
        // A sheet of A4 without margins, upright: 21 x 29.7 cm to fill.
        QPrinter &printer = currentprinter();
        // Saved before the first change below, since TearDown restores the printer from it.
        layout_ = printer.pageLayout();
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        // Answers in place of the printer's own set-up, so no system dialog can stop the run. A
        // test that needs the button to do something installs its own hook over this one.
        setprintersetuphook([](QWidget &, QPrinter &) { return false; });
    }
    void TearDown() override
    {
        // A test's hook may hold references to that test's local variables, so it must be gone
        // before the next test runs.
        setprintersetuphook(nullptr);
        currentprinter().setPageLayout(layout_);
        kvtest::teditwindow::TearDown();
    }
    // The printer's page layout as it was before the test.
    QPageLayout layout_;

    // A plain box of 15 x 20 cm at 1:1000 over the map's upper line.
    static void smallframe(TMDIChild &window)
    {
        tmapframe &f = window.mapframe();
        f.type = 1;
        f.scale = 1000;
        // Paper size and box must agree with the scale: 250 - 100 = 150 m at 1:1000 is 15 cm, and
        // 1100 - 900 = 200 m is 20 cm.
        f.paperwidth = 15;
        f.paperheight = 20;
        f.west = 100;
        f.south = 900;
        f.east = 250;
        f.north = 1100;
        f.marginx = f.marginy = 0;
        f.centre = 0;
        window.redraw();
        settle(window);
    }
    void closewindow()
    {
        // Closes the window and sees it destroyed. processEvents does not deliver DeferredDelete
        // events by itself, so they are sent by hand between the two calls.
        run("&Файл/&Затваряне прозорец");
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    // Runs the menu item while the driver works through its steps.
    void drive(tdriver &driver, const char *item)
    {
        // Steps run inside this call for as long as it blocks in a modal dialog. The loop below
        // serves those left when it returns, and its limit of 200 turns makes a step whose window
        // does not come a failure that names the count.
        run(item);
        for (int i = 0; i < 200 && !driver.finished(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(driver.finished()) << "steps done: " << driver.done();
    }
};

// Covers the whole way of a value: from the frame into the fields, from the typed fields through
// OK back into the window's frame, and from there into ramka.ini when the window is closed.
TEST_F(PrintSetup, TheDialogShowsTheFrameAndOkStoresTheTypedValuesKeptInRamkaIni)
{
    TMDIChild &window = openmap();
    smallframe(window);
    window.mapframe().sheetnumber = 5;
    tdriver driver(form_.get());
    driver.add([&] {
        TprintDlg *d = shownsetup();
        if (!d)
            return false;
        EXPECT_EQ(field(*d, "scale")->text(), "1000");
        EXPECT_EQ(field(*d, "sheetnumber")->text(), "5");
        EXPECT_EQ(field(*d, "xmin")->text(), "100");
        EXPECT_EQ(field(*d, "ymax")->text(), "1100");
        // Box and page sizes are shown in centimetres, the box with one decimal and the page with
        // two.
        EXPECT_EQ(field(*d, "boxwidth")->text(), "15.0");
        EXPECT_EQ(field(*d, "pagewidth")->text(), "21.00");
        EXPECT_EQ(field(*d, "pageheight")->text(), "29.70");
        // The combo's index is the frame's type number: 1 here, as smallframe() sets it, and 2
        // after the choice made below.
        EXPECT_EQ(child<QComboBox>(*d, "frametype")->currentIndex(), 1);
        EXPECT_FALSE(field(*d, "sectionheight")->isEnabled());
        EXPECT_TRUE(child<QPushButton>(*d, "Button3")->isEnabled());
        EXPECT_TRUE(child<QRadioButton>(*d, "portrait")->isChecked());
        auto *labels = child<QTableWidget>(*d, "labels");
        EXPECT_EQ(labels->rowCount(), 18);
        // Column 0 holds the name of the label's place, column 1 the text the user types.
        EXPECT_EQ(towin(labels->item(4, 0)->text()), "Горе Център 2"_w);

        settext(*d, "xmin", "150");
        // One value has a decimal comma and another a point: both must be read as decimals.
        settext(*d, "ymin", "120,5");
        settext(*d, "xmax", "450");
        settext(*d, "ymax", "320.5");
        settext(*d, "scale", "2000");
        settext(*d, "marginx", "2");
        settext(*d, "marginy", "3");
        settext(*d, "sheetnumber", "17");
        child<QCheckBox>(*d, "centre")->setChecked(true);
        child<QComboBox>(*d, "frametype")->setCurrentIndex(2);
        labels->item(0, 1)->setText(fromwin("Горско стопанство"_w));
        press(*d, "OKBtn");
        return true;
    });
    drive(driver, "&Файл/Настройки на печата");
    EXPECT_EQ(shownsetup(), nullptr);
    const tmapframe &f = window.mapframe();
    EXPECT_FLOAT_EQ(f.west, 150);
    EXPECT_FLOAT_EQ(f.south, 120.5f);
    EXPECT_FLOAT_EQ(f.east, 450);
    EXPECT_FLOAT_EQ(f.north, 320.5f);
    EXPECT_EQ(f.scale, 2000);
    // The paper follows the box at the new scale; the margins are centimetres as typed.
    EXPECT_FLOAT_EQ(f.paperwidth, 15);
    // 320.5 - 120.5 = 200 m at 1:2000 gives 10 cm, and the 300 m of width give 15 cm.
    EXPECT_FLOAT_EQ(f.paperheight, 10);
    EXPECT_FLOAT_EQ(f.marginx, 2);
    EXPECT_FLOAT_EQ(f.marginy, 3);
    EXPECT_EQ(f.centre, 1);
    EXPECT_EQ(f.type, 2);
    EXPECT_EQ(f.sheetnumber, 17);
    EXPECT_EQ(f.labels[0], "Горско стопанство"_w);

    // The settings file is read after the window has gone. From here on neither window nor f is
    // used.
    closewindow();
    const ini::IniFile written(dir_ / "ramka.ini");
    // Edges are written with two decimals in the order west, south, east, north.
    EXPECT_EQ(written.readstring("ramka", "box", ""), "150.00,120.50,450.00,320.50");
    EXPECT_EQ(written.readstring("ramka", "p0", ""), "2.00,3.00");
    EXPECT_EQ(written.readstring("ramka", "мащаб"_w, ""), "2000");
    EXPECT_EQ(written.readinteger("ramka", "tn", 0), 17);
    EXPECT_EQ(written.readinteger("ramka", "type", 0), 2);
    EXPECT_TRUE(written.readbool("ramka", "center", false));
    // The label keys count from 1, so labels[0] is stored under "1".
    EXPECT_EQ(written.readstring("ramka", "1", ""), "Горско стопанство"_w);
}

TEST_F(PrintSetup, OkRefusesAFieldThatIsNoNumberOrAScaleNotAboveZeroAndChangesNothing)
{
    struct tcase {
        const char *field, *text;
        std::string_view message;
    };
    // Besides plain words the numbers must refuse an empty field, a second decimal point, a value
    // too large for a double and a unit after the number. A sheet number must be whole, and a
    // scale can be a valid number and still be refused.
    const tcase cases[] = {
        {"xmin", "abc", "'abc' не е правилно число."_w},
        {"ymax", "", "'' не е правилно число."_w},
        {"xmax", "12.5.1", "'12.5.1' не е правилно число."_w},
        {"marginy", "1e999", "'1e999' не е правилно число."_w},
        {"marginx", "2 cm", "'2 cm' не е правилно число."_w},
        {"scale", "x", "'x' не е правилно число."_w},
        {"scale", "0", "Мащабът трябва да е по-голям от 0."_w},
        {"scale", "-5000", "Мащабът трябва да е по-голям от 0."_w},
        {"sheetnumber", "1.5", "'1.5' не е правилно цяло число."_w},
    };
    TMDIChild &window = openmap();
    smallframe(window);
    // One window serves the whole list. That works because a refused OK leaves its frame alone, so
    // the next case starts from the same values.
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.field + std::string(" ") + c.text);
        // A new asker for each case, so the count of messages below starts from zero.
        tscriptedasker answers;
        taskerscope scope(&answers);
        bool stayed = false;
        tdriver driver(form_.get());
        driver.add([&] {
            TprintDlg *d = shownsetup();
            if (!d)
                return false;
            // Good values in the fields before and after the bad one: none is taken.
            settext(*d, "xmin", "555");
            settext(*d, "marginx", "4");
            settext(*d, "scale", "2500");
            settext(*d, "sheetnumber", "9");
            // Set last, so that it replaces the good value when the bad field is one of those
            // filled above: the scale case has "2500" first and then "x".
            settext(*d, c.field, c.text);
            press(*d, "OKBtn");
            // Read at once after the click, while the dialog still exists; the checks outside the
            // step use the copied flag.
            stayed = d->isVisible();
            // "Разглеждане" checks the same way.
            press(*d, "Button4");
            stayed = stayed && d->isVisible();
            press(*d, "CancelBtn");
            return true;
        });
        drive(driver, "&Файл/Настройки на печата");
        EXPECT_TRUE(stayed);
        // One message from OK and one from "Разглеждане". The ASSERT also protects the indexing
        // that follows.
        ASSERT_EQ(answers.asked().size(), 2u);
        EXPECT_EQ(answers.asked()[0].text, c.message);
        EXPECT_EQ(answers.asked()[0].type, mtError);
        const tmapframe &f = window.mapframe();
        EXPECT_EQ(f.west, 100);
        EXPECT_EQ(f.scale, 1000);
        EXPECT_EQ(f.marginx, 0);
        EXPECT_FLOAT_EQ(f.paperwidth, 15);
        // smallframe() sets no sheet number, so the check is that the typed 9 was not taken.
        EXPECT_NE(f.sheetnumber, 9);
    }
}

TEST_F(PrintSetup, LeavingTheFieldsWorksOnTheCopyAndTheNeededPaperTurnsRedWhenItDoesNotFit)
{
    TMDIChild &window = openmap();
    tmapframe &frame = window.mapframe();
    smallframe(window);
    // 2000 m at 1:10000 is 20 cm of box. The stored paperwidth is still 15 from smallframe(), so
    // the "20.0" expected in the dialog has to come from the edges and the scale.
    frame.scale = 10000;
    frame.east = 2100; // 2000 m wide
    tscriptedasker answers;
    taskerscope scope(&answers);
    tdriver driver(form_.get());
    QColor before, after;
    QString widthshown, needed, neededturned;
    float xmax = 0, west = 0;
    driver.add([&] {
        TprintDlg *d = shownsetup();
        if (!d)
            return false;
        widthshown = field(*d, "boxwidth")->text();
        // 30 cm at 1:10000 is 3000 m. The west edge stays and the east edge moves, from 2100 to
        // 3100.
        leave(*d, "boxwidth", "30");
        // copy() is the frame the dialog works on; the window's own frame must not change before
        // OK.
        xmax = d->copy().east;
        west = d->copy().west;
        // 25 cm of box at 1:10000 and no border: wider than the upright sheet.
        leave(*d, "boxwidth", "25");
        // 25 cm do not fit the 21 cm of upright A4, so the label is red. Turned to landscape the
        // sheet is 29.7 cm wide and the same 25 cm fit, which brings back black.
        auto *need = child<QLabel>(*d, "needwidth");
        needed = need->text();
        before = need->palette().color(QPalette::WindowText);
        child<QRadioButton>(*d, "landscape")->click();
        neededturned = field(*d, "pagewidth")->text();
        after = need->palette().color(QPalette::WindowText);
        // A maximum that is no number is refused as it is left, a minimum passed over.
        leave(*d, "xmax", "abc");
        leave(*d, "xmin", "abc");
        leave(*d, "scale", "0");
        press(*d, "CancelBtn");
        return true;
    });
    drive(driver, "&Файл/Настройки на печата");
    EXPECT_EQ(widthshown, "20.0");
    EXPECT_FLOAT_EQ(xmax, west + 3000);
    EXPECT_EQ(needed, "25.0");
    EXPECT_EQ(before, QColor(Qt::red));
    EXPECT_EQ(neededturned, "29.70");
    EXPECT_EQ(after, QColor(Qt::black));
    // The orientation goes straight to the printer and outlives Cancel; only the frame is left as
    // it was. TearDown gives the printer its old layout again.
    EXPECT_EQ(currentprinter().pageLayout().orientation(), QPageLayout::Landscape);
    // Two messages for three bad fields: "xmax" and "scale" are refused when left, "xmin" passes
    // silently. Cancel adds none, although the bad text is still in the fields.
    ASSERT_EQ(answers.asked().size(), 2u);
    EXPECT_EQ(answers.asked()[0].text, "'abc' не е правилно число."_w);
    EXPECT_EQ(answers.asked()[1].text, "Мащабът трябва да е по-голям от 0."_w);
    // Cancel: the window's frame is as it was.
    EXPECT_EQ(frame.east, 2100);
    EXPECT_EQ(frame.scale, 10000);
}

TEST_F(PrintSetup, TheLoopGivesTheFrameByCornersMovesItPreviewsItAndShowsTheDialogAgainEachTime)
{
    TMDIChild &window = openmap();
    smallframe(window);
    // The first two points are opposite corners of the new frame: the checks below take west and
    // north from the first, east and south from the second. The third is where the frame moves to.
    const QPoint first = at(window, 200, 300), second = at(window, 600, 100), target = at(window, 400, 500);
    tfloatpoint a{}, b{}, moved{};
    // The expected map coordinates are worked out before the loop starts. The clicks later hit the
    // same ground as long as the view has not moved.
    window.canvas()->toworld(first.x(), first.y(), a.x, a.y);
    window.canvas()->toworld(second.x(), second.y(), b.x, b.y);
    window.canvas()->toworld(target.x(), target.y(), moved.x, moved.y);
    QString afterpoints, aftermove, afterpreview;
    tfloatrect previewpaper{};
    tdriver driver(form_.get());
    driver.add([&] {
        TprintDlg *d = shownsetup();
        if (!d)
            return false;
        settext(*d, "scale", "2000"); // typed, not taken by "Рамка"
        // Closes the dialog and leaves the map window waiting for a corner, so the two clicks are
        // steps of their own.
        press(*d, "Button3");
        return true;
    });
    driver.add([&] {
        if (!window.waitingforpoint())
            return false;
        click(window, first);
        return true;
    });
    // Separate from the first click because the window must be waiting for a point again before
    // the second corner counts.
    driver.add([&] {
        if (!window.waitingforpoint())
            return false;
        click(window, second);
        return true;
    });
    driver.add([&] {
        TprintDlg *d = shownsetup();
        if (!d)
            return false;
        afterpoints =
            field(*d, "xmin")->text() + " " + field(*d, "ymin")->text() + " " + field(*d, "scale")->text();
        // Moving takes a single point, which becomes the frame's lower left corner.
        press(*d, "Button6");
        return true;
    });
    driver.add([&] {
        if (!window.waitingforpoint())
            return false;
        click(window, target);
        return true;
    });
    driver.add([&] {
        TprintDlg *d = shownsetup();
        if (!d)
            return false;
        aftermove = field(*d, "xmin")->text() + " " + field(*d, "ymin")->text();
        // Unlike the scale typed before "Рамка", this margin must be kept: "Разглеждане" takes the
        // fields before it opens the preview.
        settext(*d, "marginx", "2");
        press(*d, "Button4");
        return true;
    });
    driver.add([&] {
        TPrintpreview *p = shownpreview();
        if (!p)
            return false;
        // Copied now, as the preview is closed on the next line.
        previewpaper = p->paper();
        p->reject();
        return true;
    });
    driver.add([&] {
        TprintDlg *d = shownsetup();
        if (!d)
            return false;
        afterpreview = field(*d, "marginx")->text();
        press(*d, "OKBtn");
        return true;
    });
    drive(driver, "&Файл/Настройки на печата");
    EXPECT_EQ(shownsetup(), nullptr);
    // The dialog shows these edges as whole metres, so the expected text is rounded the same way.
    auto shown = [](float x, float y) { return QString("%1 %2").arg(std::lround(x)).arg(std::lround(y)); };
    // The scale is back at 1000: the typed 2000 was dropped when the corners were asked for.
    EXPECT_EQ(afterpoints, shown(a.x, b.y) + " 1000");
    EXPECT_EQ(aftermove, shown(moved.x, moved.y));
    EXPECT_EQ(afterpreview, "2.0");
    const tmapframe &f = window.mapframe();
    EXPECT_FLOAT_EQ(f.west, moved.x);
    EXPECT_FLOAT_EQ(f.south, moved.y);
    // Moving keeps the size that the two corners gave.
    EXPECT_NEAR(f.east - f.west, b.x - a.x, 0.01);
    EXPECT_NEAR(f.north - f.south, a.y - b.y, 0.01);
    EXPECT_FLOAT_EQ(f.marginx, 2);
    // The preview placed the sheet 2 cm left of the frame at 1:1000.
    EXPECT_NEAR(previewpaper.Left, f.west - 20, 0.01);
}

TEST_F(PrintSetup, GenerationDrawsTheFrameIntoTheMapOnYesAndTheWindowsFrameBecomesNone)
{
    // Each answer gets a freshly opened window, since Yes changes both the map and its frame.
    for (int answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer);
        TMDIChild &window = openmap();
        smallframe(window);
        window.mapframe().type = 3;
        tafile &map = *window.curmapfile();
        // The undo position before generation, to count the steps it adds.
        const int32_t undo = map.undo().cursor();
        tscriptedasker answers({answer});
        taskerscope scope(&answers);
        bool closed = false;
        tdriver driver(form_.get());
        driver.add([&] {
            TprintDlg *d = shownsetup();
            if (!d)
                return false;
            press(*d, "Button5");
            // Yes closes the dialog and No leaves it up. In the second case the step has to cancel
            // it, or the menu call would not return.
            closed = !d->isVisible();
            if (!closed)
                press(*d, "CancelBtn");
            return true;
        });
        drive(driver, "&Файл/Настройки на печата");
        ASSERT_EQ(answers.asked().size(), 1u);
        EXPECT_EQ(answers.asked()[0].text, "Да генерирам ли рамката ?"_w);
        EXPECT_EQ(closed, answer == mrYes);
        EXPECT_EQ(window.mapframe().type, answer == mrYes ? 0 : 3);
        // One undo step holds the frame's lines and texts.
        EXPECT_EQ(map.undo().cursor(), answer == mrYes ? undo + 1 : undo);
        EXPECT_EQ(map.saved, answer == mrYes ? 0 : 1);
        // Generation leaves the map marked as changed. The flag is set back so that the window
        // closes like one with nothing to save.
        map.saved = 1;
        closewindow();
    }
}

TEST_F(PrintSetup, ThePrinterButtonRunsThePrinterSetUpAndShowsTheNewPage)
{
    TMDIChild &window = openmap();
    smallframe(window);
    int calls = 0;
    // Replaces the fixture's hook. It turns the page and answers true, as a user who accepts the
    // printer's set-up would; the reference to calls is good until TearDown clears the hook.
    setprintersetuphook([&](QWidget &, QPrinter &printer) {
        ++calls;
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    });
    QString before, width, height, caption;
    bool landscape = false;
    tdriver driver(form_.get());
    driver.add([&] {
        TprintDlg *d = shownsetup();
        if (!d)
            return false;
        before = d->windowTitle();
        // The hook runs within this click, so the fields read next already show the turned page:
        // 29.70 by 21.00 in place of 21.00 by 29.70.
        press(*d, "Button1");
        width = field(*d, "pagewidth")->text();
        height = field(*d, "pageheight")->text();
        landscape = child<QRadioButton>(*d, "landscape")->isChecked();
        caption = d->windowTitle();
        press(*d, "CancelBtn");
        return true;
    });
    drive(driver, "&Файл/Настройки на печата");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(towin(before), "Настойка на Принтера"_w);
    EXPECT_EQ(width, "29.70");
    EXPECT_EQ(height, "21.00");
    EXPECT_TRUE(landscape);
    // Only the beginning is compared, as what follows the dash is left open by this test.
    EXPECT_TRUE(towin(caption).starts_with("Настройка на печата - "_w));
}

// Adds a way to look into the preview and at the pixels it has painted.
class PrintPreview : public PrintSetup
{
  protected:
    // Through the menu, once painted.
    void preview(const std::function<void(TPrintpreview &)> &look)
    {
        tdriver driver(form_.get());
        driver.add([&] {
            // The pixel checks read the cached picture, so the step waits until no painting is
            // pending.
            TPrintpreview *p = shownpreview();
            if (!p || p->paintpending())
                return false;
            // look runs while the preview is up. It must copy out what it needs, because reject()
            // ends the preview right after it and lets the menu call return.
            look(*p);
            p->reject();
            return true;
        });
        drive(driver, "&Файл/Принт разглеждане");
    }
    static QRgb pixel(TPrintpreview &p, float x, float y)
    {
        // Takes map coordinates. Without a picture the result is 0, which has no alpha and so
        // equals neither qRgb black nor qRgb white.
        const tdevicepoint d = p.canvas().todevice(x, y);
        EXPECT_NE(p.cachedpicture(), nullptr);
        return p.cachedpicture() ? p.cachedpicture()->pixel(d.x, d.y) : 0;
    }
    // Anything drawn within a pixel of the point.
    static bool drawn(TPrintpreview &p, float x, float y)
    {
        const tdevicepoint d = p.canvas().todevice(x, y);
        const QImage *picture = p.cachedpicture();
        // A thin line may be rounded to the pixel next to the computed one, so the nine pixels
        // around the point are searched. valid() keeps the search inside the picture, and no
        // picture counts as nothing drawn.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (picture && picture->valid(d.x + dx, d.y + dy) &&
                    picture->pixel(d.x + dx, d.y + dy) != qRgb(255, 255, 255))
                    return true;
        return false;
    }
};

TEST_F(PrintPreview, TheSheetLiesAroundTheFrameAsPrintingPlacesItCentredOrByTheMargins)
{
    TMDIChild &window = openmap();
    smallframe(window);
    tmapframe &f = window.mapframe();
    const tprintercaps caps = printercaps(currentprinter());
    // The numbers below hold for the full width of an A4 sheet, so the test stops here if the
    // printer did not take that page.
    ASSERT_NEAR(caps.horzsize, 210, 0.01);
    struct tcase {
        bool centred;
        float left, top; // of the sheet
    };
    // 210 x 297 m of sheet at 1:1000; the frame's box is 100..250 x 900..1100.
    const tcase cases[] = {
        {false, 100 - 20, 1100 + 30},
        {true, 175 - 105, 1000 + 148.5f},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.centred);
        f.centre = c.centred ? 1 : 0;
        // The margins are set in the centred case too, which shows that centring disregards them.
        f.marginx = 2;
        f.marginy = 3;
        tfloatrect paper{};
        bool inside = false, framed = false, mapped = false, clipped = false, outside = false;
        preview([&](TPrintpreview &p) {
            paper = p.paper();
            inside = pixel(p, paper.Left + 5, paper.Top + 5) == qRgb(255, 255, 255);
            // Five metres west of the sheet lies the preview's background, which must differ from
            // the white paper.
            outside = pixel(p, paper.Left - 5, paper.Top + 50) != qRgb(255, 255, 255);
            // A point on the west border, halfway between the map's line at y = 1000 and the top,
            // so that the black can only be the frame's.
            framed = pixel(p, 100, 1050) == qRgb(0, 0, 0);
            // The map's line at y = 1000 is drawn inside the box and nowhere else.
            mapped = drawn(p, 200, 1000);
            // Both points are 10 m outside the box but still on the sheet in both cases, so a line
            // running past the border would show there.
            clipped = !drawn(p, 90, 1000) && !drawn(p, 260, 1000);
        });
        EXPECT_NEAR(paper.Left, c.left, 0.01);
        // Map y grows northwards, so the rectangle's Bottom, its greater y, is the upper edge of
        // the sheet.
        EXPECT_NEAR(paper.Bottom, c.top, 0.01);
        EXPECT_NEAR(paper.Right - paper.Left, 210, 0.01);
        EXPECT_NEAR(paper.Bottom - paper.Top, 297, 0.01);
        EXPECT_TRUE(inside);
        EXPECT_TRUE(outside);
        EXPECT_TRUE(framed);
        EXPECT_TRUE(mapped);
        EXPECT_TRUE(clipped);
    }
}

TEST_F(PrintPreview, ZoomWheelAndWholeSheetMoveTheViewAndComeBack)
{
    TMDIChild &window = openmap();
    smallframe(window);
    tfloatrect whole{}, zoomed{}, again{};
    tfloatpoint under{}, stayed{};
    QPoint pointer;
    bool fits = false;
    float pixel = 0;
    preview([&](TPrintpreview &p) {
        whole = p.canvas().worldwindow();
        const tfloatrect &paper = p.paper();
        // The whole sheet is in view, with a margin.
        fits = whole.Left < paper.Left && whole.Right > paper.Right && whole.Top < paper.Top &&
               whole.Bottom > paper.Bottom;
        press(p, "zoomin");
        zoomed = p.canvas().worldwindow();
        press(p, "wholepaper");
        again = p.canvas().worldwindow();

        // Off the centre on purpose: a wheel that zoomed about the middle of the view would move
        // the map under this point.
        pointer = QPoint(p.surface()->width() / 3, p.surface()->height() / 4);
        p.canvas().toworld(pointer.x(), pointer.y(), under.x, under.y);
        // Two notches in and two out, 120 being one notch of a wheel in Qt. The map point under
        // the pointer must stay there.
        for (int delta : {120, 120, -120, -120}) {
            QWheelEvent wheel(pointer, p.surface()->mapToGlobal(pointer), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(p.surface(), &wheel);
        }
        p.canvas().toworld(pointer.x(), pointer.y(), stayed.x, stayed.y);
        // scalex() is in pixels per map unit, so this is the size of one pixel on the map and
        // serves as the tolerance below.
        pixel = 1 / p.canvas().scalex();
        p.paintnow();
    });
    EXPECT_TRUE(fits);
    // One press of "zoomin" halves the width of the view.
    EXPECT_NEAR(zoomed.Right - zoomed.Left, (whole.Right - whole.Left) / 2, 0.5);
    EXPECT_NEAR(again.Left, whole.Left, 0.01);
    EXPECT_NEAR(again.Right, whole.Right, 0.01);
    // Rounding to whole pixels at each turn.
    EXPECT_NEAR(stayed.x, under.x, 3 * pixel);
    EXPECT_NEAR(stayed.y, under.y, 3 * pixel);
    // The variable starts at 0 and would remain so had the preview not been looked at; the two
    // checks above would then pass on zeros alone.
    EXPECT_GT(pixel, 0);
}

TEST_F(PrintPreview, ItsPrinterSetUpRunsTheSetUpLoopAndTheSheetFollowsTheNewScale)
{
    TMDIChild &window = openmap();
    smallframe(window);
    // Switched on beforehand, so that the last check can tell whether it came back after the
    // preview.
    shellsettings().starnamesshown = true;
    float before = 0, after = 0;
    bool printable = true;
    tdriver driver(form_.get());
    driver.add([&] {
        TPrintpreview *p = shownpreview();
        if (!p || p->paintpending())
            return false;
        before = p->paper().Right - p->paper().Left;
        // "Принт" is the main window's "Печат", enabled as that is.
        printable = child<QPushButton>(*p, "print")->isEnabled();
        // Pressed from the event loop after this step has returned. Pressed directly, the set-up
        // dialog would run inside the step with busy_ set, the next step could not start and
        // nothing would close the dialog.
        QTimer::singleShot(0, p, [p] { press(*p, "printersetup"); });
        return true;
    });
    driver.add([&] {
        TprintDlg *d = shownsetup();
        if (!d)
            return false;
        settext(*d, "scale", "2000");
        press(*d, "OKBtn");
        return true;
    });
    driver.add([&] {
        TPrintpreview *p = shownpreview();
        if (!p || p->paintpending())
            return false;
        after = p->paper().Right - p->paper().Left;
        p->reject();
        return true;
    });
    drive(driver, "&Файл/Принт разглеждане");
    EXPECT_EQ(printable, form_->action("Print")->isEnabled());
    // The sheet's 210 mm cover 210 m at 1:1000 and 420 m at 1:2000.
    EXPECT_NEAR(before, 210, 0.01);
    EXPECT_NEAR(after, 420, 0.01);
    EXPECT_EQ(window.mapframe().scale, 2000);
    // The switches the preview turns off for paper are the screen's again.
    EXPECT_TRUE(shellsettings().starnamesshown);
    EXPECT_TRUE(paintswitches().parentlabels);
}

// Works on generated projects imported through the main window. It has its own base and none of
// PrintSetup's printer handling, so a test that changes the printer or the hook has to restore
// them itself.
class PrintSetupRoad : public tmainroad
{
  protected:
    // With KV_SHOTS set (under a real X server) the screen as it is now.
    static void shot(const char *name)
    {
        const char *folder = std::getenv("KV_SHOTS");
        if (!folder || !*folder)
            return;
        if (QScreen *screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(QString::fromLocal8Bit(folder) + "/" + name);
    }
};

// The first set-up of an imported project's map: the frame lies around the
// map, its title names the enterprise.
TEST_F(PrintSetupRoad, TheFirstSetUpLiesAroundTheMapAndNamesTheEnterprise)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importgenerated(2, 3);
    ASSERT_NE(window, nullptr);
    const tfloatrect map = window->curmapfile()->extents;
    const std::string enterprise = cp1251::toutf8(window->curmapfile()->gs().name());
    // An empty name would leave nothing to recognise in the title check below.
    ASSERT_FALSE(enterprise.empty());
    bool seen = false;
    tdriver driver(form.get());
    driver.add([&] {
        TprintDlg *d = shownsetup();
        if (!d)
            return false;
        seen = true;
        // In the map's extents Top is the lesser y, so it belongs to "ymin" and Bottom to "ymax".
        const std::pair<const char *, double> edges[] = {
            {"xmin", map.Left}, {"ymin", map.Top}, {"xmax", map.Right}, {"ymax", map.Bottom}};
        for (const auto &[name, value] : edges)
            EXPECT_NEAR(field(*d, name)->text().toDouble(), value, 1) << name;
        auto *labels = child<QTableWidget>(*d, "labels");
        const std::string title = labels->item(2, 1)->text().toStdString();
        // rfind from position 0 finds the text only at the very start, so this asks whether the
        // title begins with it. The next check rules out an empty pair of quotes.
        EXPECT_EQ(title.rfind("ДЛ \"" + enterprise + "\"", 0), 0u) << title;
        EXPECT_EQ(title.find("\"\""), std::string::npos) << title;
        d->reject();
        return true;
    });
    run("&Файл/Настройки на печата");
    for (int i = 0; i < 300 && !driver.finished(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(driver.finished());
    // Shows that the checks inside the step did run.
    EXPECT_TRUE(seen);
}

// A map folder that cannot take the frame's settings file says so once, not
// at every window closed; opening reads past it.
TEST_F(PrintSetupRoad, AFrameFileThatCannotBeWrittenIsSaidOnce)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importgenerated(1, 2);
    ASSERT_NE(window, nullptr);
    // A folder where the file would go: no file can replace it.
    const std::filesystem::path blocked =
        nativepath(window->curmapfile()->name).parent_path() / std::string(frameinifile);
    // The file may exist already from the import, and a folder cannot be made under a name that is
    // taken.
    std::filesystem::remove(blocked);
    std::filesystem::create_directory(blocked);
    // Drops what the import said, so that the counts below cover the reopening alone.
    answers.clear();
    // Closing the old window tries to write the frame's settings and fails, which gives the one
    // message; opening then meets the folder in place of the file.
    window = reopen(window);
    ASSERT_NE(window, nullptr);
    size_t said = 0;
    for (const tmsgrequest &r : answers.asked())
        said += r.text.find("Настройките на рамката не могат да се запишат"_w) != std::string::npos;
    EXPECT_EQ(said, 1u);
    // Opening read past the file it could not read, without a word.
    EXPECT_EQ(answers.asked().size(), 1u);
    answers.clear();
    // The second close fails in the same way but must stay silent.
    window = reopen(window);
    ASSERT_NE(window, nullptr);
    for (const tmsgrequest &r : answers.asked())
        EXPECT_EQ(r.text.find("Настройките на рамката"_w), std::string::npos) << "said once";
}

// An imported project's map, its frame set up around the whole map and
// previewed: the map's lines are drawn inside the frame on the sheet.
TEST_F(PrintSetupRoad, AnImportedProjectIsSetUpAroundItsMapAndPreviewedOnTheSheet)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    setprintersetuphook([](QWidget &, QPrinter &) { return false; });
    QPrinter &printer = currentprinter();
    const QPageLayout layout = printer.pageLayout();
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    TMDIChild *window = importgenerated(2, 4);
    ASSERT_NE(window, nullptr);
    // The import may have said something already, so the end of the test compares with this count
    // and not with zero.
    const size_t importmessages = answers.asked().size();
    const tfloatrect map = window->curmapfile()->extents;
    // A scale whose box holds the whole map in 15 cm.
    const double scale = std::ceil(std::max(map.Right - map.Left, map.Bottom - map.Top) / 0.15 / 1000) * 1000;
    int32_t inside = 0, besides = 0;
    tdriver driver(form.get());
    driver.add([&] {
        TprintDlg *d = shownsetup();
        if (!d)
            return false;
        const std::pair<const char *, double> values[] = {
            {"xmin", map.Left}, {"ymin", map.Top}, {"xmax", map.Right}, {"ymax", map.Bottom},
            {"scale", scale},   {"marginx", 3},    {"marginy", 4},
        };
        // Typed as whole numbers, so the edges can differ from the map's extents by up to half a
        // metre.
        for (const auto &[name, value] : values)
            field(*d, name)->setText(QString::number(std::lround(value)));
        child<QComboBox>(*d, "frametype")->setCurrentIndex(2);
        press(*d, "Button4");
        return true;
    });
    driver.add([&] {
        // Once painted: a bigger map lets events through while it paints.
        TPrintpreview *p = shownpreview();
        if (!p || p->paintpending())
            return false;
        shot("printpreview.png");
        const QImage *picture = p->cachedpicture();
        EXPECT_NE(picture, nullptr);
        // The preview is closed here too; otherwise the set-up loop would not go on to the last
        // step.
        if (!picture) {
            p->reject();
            return true;
        }
        const tmapframe &f = window->mapframe();
        // In device coordinates y grows downwards, so a is the box's upper left corner and b its
        // lower right one.
        const tdevicepoint a = p->canvas().todevice(f.west, f.north),
                           b = p->canvas().todevice(f.east, f.south);
        const tdevicepoint pa = p->canvas().todevice(p->paper().Left, p->paper().Bottom);
        for (int y = 0; y < picture->height(); ++y)
            for (int x = 0; x < picture->width(); ++x) {
                const QRgb c = picture->pixel(x, y);
                // Two pixels are left out along each side, so the frame's own border is not
                // counted as map.
                const bool box = x > a.x + 2 && x < b.x - 2 && y > a.y + 2 && y < b.y - 2;
                if (box && c != qRgb(255, 255, 255))
                    ++inside;
                // Between the sheet's top-left corner and the frame's border.
                if (x > pa.x + 1 && y > pa.y + 1 && x < a.x - 40 && y < a.y - 60 && c != qRgb(255, 255, 255))
                    ++besides;
            }
        p->reject();
        return true;
    });
    driver.add([&] {
        TprintDlg *d = shownsetup();
        if (!d)
            return false;
        // The preview has just closed over the map window, which is given time to repaint before
        // the picture of the screen is taken.
        QApplication::processEvents();
        settle(*window);
        shot("printsetup.png");
        press(*d, "OKBtn");
        return true;
    });
    run("&Файл/Настройки на печата");
    for (int i = 0; i < 300 && !driver.finished(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(driver.finished());
    EXPECT_GT(inside, 500);
    EXPECT_EQ(besides, 0);
    // Exact, because the scale is a multiple of 1000 and passes through the field's text
    // unchanged: a longer side of 1234 m gives 1234 / 0.15 / 1000 = 8.2, rounded up to 9, so 9000.
    EXPECT_EQ(window->mapframe().scale, scale);
    // The set-up took its values without a word.
    EXPECT_EQ(answers.asked().size(), importmessages);
    // This fixture does not restore the hook or the page layout, and both are shared with the
    // tests that run later.
    setprintersetuphook(nullptr);
    printer.setPageLayout(layout);
}

} // namespace
