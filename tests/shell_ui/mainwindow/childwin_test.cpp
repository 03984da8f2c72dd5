#include "shell/ui/childwin.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/paint/paint.h"
#include "shell/mapcommands.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace
{

class childwinapp : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        if (!QApplication::instance())
            app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[14] = "test_shell_ui";
    char *argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] ::testing::Environment *const childwinenvironment =
    ::testing::AddGlobalTestEnvironment(new childwinapp);

class ChildWin : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folder_ = kvtest::uniquetempdir("kv_childwin");
        fs::create_directories(folder_);
        window_ = new TMDIChild();
        window_->setAttribute(Qt::WA_DeleteOnClose);
        window_->setstatushook([this](int32_t panel, const std::string &text) { status_[panel] = text; });
        window_->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        layerpainters().rasters = nullptr;
        if (window_) {
            for (int32_t i = 0; i < window_->mapfilecount(); ++i)
                window_->mapfile(i)->saved = 1;
            delete window_.data();
        }
        fs::remove_all(folder_);
    }

    // A saved map with one line from (x1, y1) to (x2, y2).
    std::string makemap(const std::string &name, float x1, float y1, float x2, float y2)
    {
        tafile map;
        map.insertline(newtwopointline(&map.points(), 1, x1, y1, x2, y2), 1);
        map.calcextents();
        const std::string path = (folder_ / name).string();
        EXPECT_TRUE(map.save(path));
        return path;
    }

    // Reads bad.a of the folder; the reader may also raise its error.
    bool openbad()
    {
        try {
            return window_->FormOpen((folder_ / "bad.a").string());
        } catch (const std::exception &) {
            return false;
        }
    }

    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    fs::path folder_;
    QPointer<TMDIChild> window_;
    std::map<int32_t, std::string> status_;
};

// A map read into the window: caption, saved windows, extents shown, and a
// cached picture of the client size once the paint has run; the expose then
// shows the picture with the overlays over it.
TEST_F(ChildWin, OpenedMapIsPaintedIntoTheCachedPicture)
{
    const std::string path = makemap("one.a", 100, 100, 900, 700);
    ASSERT_TRUE(window_->FormOpen(path));
    EXPECT_EQ(window_->mapfilecount(), 1);
    EXPECT_EQ(window_->windowTitle().toStdString(), path);
    const tfloatrect extents = window_->curmapfile()->extents;
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(window_->savedwindow(i).Right, extents.Right);

    window_->paintnow();
    ASSERT_NE(window_->cachedpicture(), nullptr);
    EXPECT_EQ(window_->cachedpicture()->size(), window_->surface()->size());
    EXPECT_FALSE(window_->painting());
    EXPECT_EQ(window_->curmapfile()->lastview.Left, window_->canvas()->worldwindow().Left);

    // A mark drawn only over the picture, at the expose.
    const tdevicepoint mid = window_->canvas()->todevice(500, 400);
    window_->setoverlay("mark", [](trealcanvas &canvas) {
        canvas.device()->setbrushstyle(bsSolid);
        canvas.device()->setbrushcolor(rgbcolor(255, 0, 0));
        canvas.fillrect(floatrect(450, 350, 550, 450));
    });
    const QImage shown = window_->surface()->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(mid.x, mid.y)), QColor(Qt::red)) << "overlay drawn at the expose";
    ASSERT_NE(window_->cachedpicture(), nullptr);
    EXPECT_NE(QColor(window_->cachedpicture()->pixel(mid.x, mid.y)), QColor(Qt::red))
        << "but never into the picture";
}

// A mouse move reads out the cursor and sets up the map-sheet grid's
// transformation for the map's coordinate system.
TEST_F(ChildWin, MouseMoveReadsOutTheCursorAndSetsUpTheSheetGrid)
{
    ASSERT_TRUE(window_->FormOpen(makemap("grid.a", 100, 100, 900, 700)));
    window_->curmapfile()->csystem = 8;
    window_->paintnow();
    const tdevicepoint mid = window_->canvas()->todevice(500, 400);
    QMouseEvent move(QEvent::MouseMove, QPointF(mid.x, mid.y),
                     window_->surface()->mapToGlobal(QPointF(mid.x, mid.y)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(window_->surface(), &move);
    EXPECT_NE(status_[0].find("500"), std::string::npos) << status_[0];
    EXPECT_EQ(window_->coordcache().code, 8);
    EXPECT_EQ(window_->coordcache().zone, 34);
}

// A file that cannot be read leaves no window behind, also when the reader
// raises its error (which reaches the caller).
TEST_F(ChildWin, FailedFirstReadClosesTheWindow)
{
    for (const std::string content : {"", "not a map at all, but long enough to be read as one"}) {
        if (!window_) {
            window_ = new TMDIChild();
            window_->setAttribute(Qt::WA_DeleteOnClose);
        }
        std::ofstream(folder_ / "bad.a", std::ios::binary) << content;
        EXPECT_FALSE(openbad());
        EXPECT_EQ(window_->mapfilecount(), 0);
        EXPECT_EQ(window_->curmapfile(), nullptr);
        settle();
        EXPECT_TRUE(window_.isNull()) << content.size();
    }
}

// Opening files into a window that holds a map: one that fails leaves the map
// as it was, and the next file is read beside it, not into it.
TEST_F(ChildWin, FailedReadLeavesTheMapsOfTheWindowAlone)
{
    const std::string first = makemap("first.a", 0, 0, 100, 100);
    const std::string second = makemap("second.a", 200, 200, 300, 300);
    std::ofstream(folder_ / "bad.a", std::ios::binary)
        << "not a map at all, but long enough to be read as one";
    ASSERT_TRUE(window_->FormOpen(first));
    tafile *kept = window_->curmapfile();
    kept->saved = 0; // unsaved edits
    window_->newmapfile();
    EXPECT_FALSE(openbad());
    ASSERT_NE(window_->curmapfile(), nullptr);
    EXPECT_NE(window_->curmapfile(), kept);
    ASSERT_TRUE(window_->FormOpen(second));
    std::vector<std::string> names;
    for (int32_t i = 0; i < window_->mapfilecount(); ++i)
        names.push_back(window_->mapfile(i)->name);
    EXPECT_NE(std::find(names.begin(), names.end(), first), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), second), names.end());
    EXPECT_EQ(kept->name, first);
    EXPECT_EQ(kept->saved, 0);
}

// Zoom, history and the wheel about the cursor.
TEST_F(ChildWin, ZoomHistoryAndWheelKeepTheCursorPixel)
{
    ASSERT_TRUE(window_->FormOpen(makemap("z.a", 0, 0, 1000, 800)));
    trealcanvas &canvas = *window_->canvas();
    const tfloatrect before = canvas.worldwindow();
    window_->zoomby(2);
    const tfloatrect zoomed = canvas.worldwindow();
    EXPECT_NEAR(zoomed.Right - zoomed.Left, 2 * (before.Right - before.Left), 0.01);
    ASSERT_TRUE(window_->undozoom());
    EXPECT_NEAR(canvas.worldwindow().Left, before.Left, 0.01);
    ASSERT_TRUE(window_->redozoom());
    EXPECT_NEAR(canvas.worldwindow().Left, zoomed.Left, 0.01);

    for (const bool down : {true, false}) {
        window_->setcursorpoint(tfloatpoint{300, 250});
        const tdevicepoint p1 = canvas.todevice(300, 250);
        const float width = canvas.worldwindow().Right - canvas.worldwindow().Left;
        if (down)
            window_->FormMouseWheelDown();
        else
            window_->FormMouseWheelUp();
        const tdevicepoint p2 = canvas.todevice(300, 250);
        EXPECT_LE(std::abs(p1.x - p2.x), 1) << down;
        EXPECT_LE(std::abs(p1.y - p2.y), 1) << down;
        const float ratio = (canvas.worldwindow().Right - canvas.worldwindow().Left) / width;
        EXPECT_NEAR(ratio, down ? 1.3 : 1 / 1.3, 0.01);
    }
}

// Each pan key moves the view by half a window; the unmoved mouse then points
// at another map point, which the first status panel shows.
TEST_F(ChildWin, PanKeysMoveHalfAWindowAndTheCursorPoint)
{
    ASSERT_TRUE(window_->FormOpen(makemap("p.a", 0, 0, 1000, 800)));
    trealcanvas &canvas = *window_->canvas();
    struct tcase {
        int key;
        int sx, sy; // view moves in halves of the window
    };
    const tcase cases[] = {{Qt::Key_Left, -1, 0},  {Qt::Key_Right, 1, 0},    {Qt::Key_Up, 0, 1},
                           {Qt::Key_Down, 0, -1},  {Qt::Key_Home, -1, 1},    {Qt::Key_End, -1, -1},
                           {Qt::Key_PageUp, 1, 1}, {Qt::Key_PageDown, 1, -1}};
    for (const tcase &c : cases) {
        const tfloatrect w = canvas.worldwindow();
        const float hx = (w.Right - w.Left) / 2, hy = std::fabs(w.Bottom - w.Top) / 2;
        window_->setcursorpoint(tfloatpoint{500, 400});
        status_.clear();
        ASSERT_TRUE(window_->navigationkey(c.key));
        EXPECT_NEAR(canvas.worldwindow().Left - w.Left, c.sx * hx, 0.05) << c.key;
        EXPECT_NEAR(canvas.worldwindow().Top - w.Top, c.sy * hy, 0.05) << c.key;
        EXPECT_NEAR(window_->cursorpoint().x, 500 + c.sx * hx, 0.05) << c.key;
        EXPECT_NEAR(window_->cursorpoint().y, 400 + c.sy * hy, 0.05) << c.key;
        // The commands' rubber band and next start follow it too.
        EXPECT_NEAR(window_->commands()->cursorpoint().x, 500 + c.sx * hx, 0.05) << c.key;
        EXPECT_FALSE(status_[0].empty()) << c.key;
    }
    window_->setcursorpoint(tfloatpoint{1234.5f, -2.25f});
    window_->showcursorposition();
    EXPECT_EQ(status_[0].rfind("1 234,50,     -2,25 ", 0), 0u) << status_[0];
}

// Saved windows: numbers round halves to even; outside 0..9 nothing is
// stored or shown, but the number is offered next time.
TEST_F(ChildWin, SavedWindows)
{
    ASSERT_TRUE(window_->FormOpen(makemap("s.a", 0, 0, 1000, 800)));
    trealcanvas &canvas = *window_->canvas();
    const tfloatrect full = canvas.worldwindow();
    window_->zoomby(0.5);
    const tfloatrect half = canvas.worldwindow();
    window_->savewindow(2.5);
    EXPECT_EQ(window_->lastsavedwindow(), 2);
    EXPECT_EQ(window_->savedwindow(2).Left, half.Left);
    for (const double number : {12.0, -1.0}) {
        window_->savewindow(number);
        for (int32_t i = 0; i < 10; ++i) {
            if (i != 2) {
                EXPECT_EQ(window_->savedwindow(i).Left, full.Left);
            }
        }
    }
    window_->zoomby(4);
    const tfloatrect now = canvas.worldwindow();
    window_->showsavedwindow(12);
    EXPECT_EQ(canvas.worldwindow().Left, now.Left);
    EXPECT_EQ(window_->lastsavedwindow(), 12);
    window_->showsavedwindow(2);
    EXPECT_NEAR(canvas.worldwindow().Left, half.Left, 0.01);
}

// A close during a paint is refused, remembered and carried out when the
// paint ends, without a second request; a redraw during a paint stops it and
// the second paint completes.
TEST_F(ChildWin, CloseDuringPaintIsCarriedOutAfterThePaint)
{
    ASSERT_TRUE(window_->FormOpen(makemap("c.a", 0, 0, 1000, 800)));
    window_->paintnow();
    int calls = 0;
    bool refused = false;
    layerpainters().rasters = [&](tafile &, const bool &, trealcanvas &) {
        if (++calls == 1)
            window_->redraw(); // arrives through the pump in the program
        else if (calls == 2)
            refused = !window_->close();
    };
    window_->redraw();
    window_->paintnow();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(window_->painting());
    EXPECT_FALSE(window_.isNull());
    layerpainters().rasters = nullptr;
    settle();
    settle();
    EXPECT_TRUE(window_.isNull()) << "closed once the paint ended";
}

// Esc stops a paint but leaves the marks; the stop button stops it without them.
TEST_F(ChildWin, StoppedPaintKeepsItsPicture)
{
    ASSERT_TRUE(window_->FormOpen(makemap("e.a", 0, 0, 1000, 800)));
    // The draws' flags and Esc keep the marks; only the stop button drops them.
    enum class tstop { drawflags, esc, stopbutton };
    for (const tstop stop : {tstop::drawflags, tstop::esc, tstop::stopbutton}) {
        layerpainters().rasters = [&](tafile &, const bool &, trealcanvas &) {
            if (stop == tstop::stopbutton)
                window_->setinter(true);
            else if (stop == tstop::esc)
                window_->commands()->FormKeyPress(tcharevent{27});
            else
                window_->abortdraws();
        };
        window_->redraw();
        window_->paintnow();
        EXPECT_NE(window_->cachedpicture(), nullptr) << int(stop);
        EXPECT_EQ(window_->overlaysshown(), stop != tstop::stopbutton) << int(stop);
    }
}

// A sheet list with a damaged map file: the files before it stay in the
// window, the damaged one is told once by name, and the list ends there.
TEST_F(ChildWin, ADamagedFileOfASheetListIsToldAndTheFilesBeforeItStay)
{
    makemap("a1.a", 0, 0, 100, 100);
    makemap("c3.a", 0, 0, 100, 100);
    std::ofstream(folder_ / "b2.a", std::ios::binary) << "V5.61 \r\nnot a map";
    std::ofstream(folder_ / "sheets.stl", std::ios::binary) << "a1\r\nb2\r\nc3\r\n";
    tscriptedasker asker;
    taskerscope scope(&asker);
    EXPECT_TRUE(window_->FormOpenSTL((folder_ / "sheets.stl").string()));
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_NE(asker.asked()[0].text.find((folder_ / "b2.a").string()), std::string::npos)
        << asker.asked()[0].text;
    ASSERT_FALSE(window_.isNull());
    ASSERT_EQ(window_->mapfilecount(), 1);
    EXPECT_EQ(window_->mapfile(0)->name, (folder_ / "a1.a").string());
}

// An error out of a paint ends that paint, not the program: the picture
// drawn so far stays, the error is told once in the life of the window,
// naming the map file, and the next paint goes on.
TEST_F(ChildWin, PaintErrorsEndThePaintAndAreToldOnce)
{
    const std::string path = makemap("p.a", 0, 0, 1000, 800);
    ASSERT_TRUE(window_->FormOpen(path));
    window_->paintnow();
    tscriptedasker asker;
    taskerscope scope(&asker);
    struct tcase {
        const char *what;
        std::exception_ptr error;
        std::size_t told; // messages so far
    } cases[] = {
        {"general error", std::make_exception_ptr(tgeneralerror("collection error")), 1},
        {"again", std::make_exception_ptr(tgeneralerror("collection error")), 1},
        {"another error", std::make_exception_ptr(std::length_error("vector::reserve")), 1},
    };
    for (const tcase &c : cases) {
        layerpainters().rasters = [&c](tafile &, const bool &, trealcanvas &) {
            std::rethrow_exception(c.error);
        };
        window_->redraw();
        window_->paintnow();
        EXPECT_FALSE(window_->painting()) << c.what;
        EXPECT_NE(window_->cachedpicture(), nullptr) << c.what;
        ASSERT_EQ(asker.asked().size(), c.told) << c.what;
    }
    const std::string &text = asker.asked()[0].text;
    EXPECT_EQ(text, std::string("Грешка при чертане на файла "_w) + path + ": " +
                        std::string("индекс извън списъка"_w));

    // The hook after a paint (the marks) is part of it.
    layerpainters().rasters = nullptr;
    window_->setafterpaint([](tafile &) { throw std::length_error("vector::reserve"); });
    window_->redraw();
    window_->paintnow();
    EXPECT_NE(window_->cachedpicture(), nullptr);
    EXPECT_EQ(asker.asked().size(), 1u);

    window_->setafterpaint(nullptr);
    window_->redraw();
    window_->paintnow();
    EXPECT_NE(window_->cachedpicture(), nullptr);
    EXPECT_EQ(window_->mapfilecount(), 1);
}

// A map whose block reference asks for 100000 x 100000 copies paints the rest
// and says so once, naming the file, however often it is painted again.
TEST_F(ChildWin, BlocksPastTheCopyLimitAreToldOnce)
{
    const std::string path = (folder_ / "blocks.a").string();
    {
        tafile map;
        map.insertline(newtwopointline(&map.points(), 1, 0, 0, 1000, 800), 1);
        auto *def = new tblockdef("DOT");
        def->items().insert(new tblockitem(newtwopointline(&map.points(), 1, 0, 0, 1, 0)));
        map.blockdefs().insert(def);
        auto *ref = new tblockref;
        ref->setname("DOT");
        ref->definition = def;
        ref->columns = ref->rows = 100000;
        map.blocks().insert(new tblockitem(ref));
        map.calcextents();
        ASSERT_TRUE(map.save(path));
    }
    tscriptedasker asker;
    taskerscope scope(&asker);
    ASSERT_TRUE(window_->FormOpen(path));
    ASSERT_EQ(window_->curmapfile()->blocks().count(), 1);
    for (int paint = 0; paint < 3; ++paint) {
        window_->redraw();
        window_->paintnow();
        EXPECT_NE(window_->cachedpicture(), nullptr) << paint;
        ASSERT_EQ(asker.asked().size(), 1u) << paint;
    }
    const std::string &text = asker.asked()[0].text;
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(maxblockcopies)), std::string::npos) << text;
}

// Unsaved changes are asked about before the window discards them.
TEST_F(ChildWin, CloseWithUnsavedChangesAsks)
{
    const std::string path = makemap("u.a", 0, 0, 1000, 800);
    ASSERT_TRUE(window_->FormOpen(path));
    tafile *map = window_->curmapfile();
    const auto written = fs::last_write_time(path);

    struct tcase {
        int answer;
        bool closes;
    };
    for (const tcase c : {tcase{mrCancel, false}, tcase{mrNo, true}, tcase{mrYes, true}}) {
        map->markchanged();
        tscriptedasker asker({c.answer});
        taskerscope scope(&asker);
        EXPECT_EQ(window_->FormCloseQuery(), c.closes) << c.answer;
        ASSERT_EQ(asker.asked().size(), 1u) << c.answer;
        EXPECT_NE(asker.asked()[0].text.find(map->name), std::string::npos);
        EXPECT_EQ(map->saved == 1, c.closes) << c.answer;
    }
    EXPECT_NE(fs::last_write_time(path), written) << "Yes saved the map";

    tscriptedasker none;
    taskerscope scope(&none);
    EXPECT_TRUE(window_->FormCloseQuery());
    EXPECT_TRUE(none.asked().empty()) << "nothing unsaved, nothing asked";
}

// Closing one map file of several asks about that one only; the others keep
// their unsaved state for the window's own close.
TEST_F(ChildWin, ClosingOneMapFileAsksAboutItAlone)
{
    ASSERT_TRUE(window_->FormOpen(makemap("p.a", 0, 0, 100, 100)));
    tafile *first = window_->curmapfile();
    window_->newmapfile();
    ASSERT_TRUE(window_->FormOpen(makemap("q.a", 0, 0, 200, 200)));
    tafile *second = window_->curmapfile();
    first->markchanged();
    second->markchanged();
    const std::string secondname = second->name;
    tscriptedasker asker({mrNo});
    taskerscope scope(&asker);
    window_->closemapfile();
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_NE(asker.asked()[0].text.find(secondname), std::string::npos);
    ASSERT_EQ(window_->mapfilecount(), 1);
    EXPECT_EQ(window_->curmapfile(), first);
    EXPECT_EQ(first->saved, 0) << "still unsaved";
}

// A close asked for while a command waits for a point is refused with a
// message; the command unwinds and is not started again.
TEST_F(ChildWin, CloseDuringAPointWaitEndsTheCommand)
{
    ASSERT_TRUE(window_->FormOpen(makemap("w.a", 0, 0, 1000, 800)));
    tmapcommands &commands = *window_->commands();
    tscriptedasker asker({mrOk});
    taskerscope scope(&asker);
    bool refused = false;
    int closes = 0, ticks = 0;
    // The close comes from inside the new line's first point wait.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (++ticks > 1000) {
            commands.FormKeyPress(tcharevent{27}); // never hang the test
            poll.stop();
        } else if (commands.waitingforpoint()) {
            ++closes;
            refused = !window_->FormCloseQuery();
            poll.stop();
        }
    });
    poll.start(0);
    window_->SelectMapCommand(6);
    EXPECT_TRUE(refused);
    EXPECT_EQ(closes, 1);
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, std::string("Завършете текущата команда"_w));
    EXPECT_FALSE(commands.waitingforpoint()) << "no wait was started again";
    EXPECT_TRUE(window_->FormCloseQuery());
}

// The map-sheet list: only the list folder's "<first word>.a" of each line,
// missing and repeated files skipped; written back as bare sorted names.
TEST_F(ChildWin, SheetListReadAndWritten)
{
    makemap("b.a", 0, 0, 100, 100);
    makemap("a.a", 200, 200, 300, 300);
    makemap("c.a", 250, 250, 260, 260);
    const std::string list = (folder_ / "maps.stl").string();
    // Lines as the list's own writer ends them (CR LF); a tab may lead.
    std::ofstream(list, std::ios::binary)
        << "  other/folder/B.xyz  comment\r\n\r\nmissing.a\r\na.a\r\nb\r\n\tc\r\n";
    ASSERT_TRUE(window_->FormOpenSTL(list));
    ASSERT_EQ(window_->mapfilecount(), 3);
    EXPECT_EQ(window_->files().name(), list);
    const tfloatrect view = window_->canvas()->worldwindow();
    EXPECT_LE(view.Left, 0.01f);
    EXPECT_GE(view.Right, 299.99f);
    EXPECT_EQ(window_->curmapfile(), window_->mapfile(2));
    EXPECT_TRUE(window_->hasmapfile("  " + cp1251::uppercase(window_->mapfile(0)->name) + " "));

    fs::remove(list);
    window_->FormSAVESTL();
    std::ifstream in(list, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "B.a\r\na.a\r\nc.a\r\n") << "in the collection's order";

    // Closing one file leaves the first current, showing the extents of all.
    window_->closemapfile();
    ASSERT_EQ(window_->mapfilecount(), 2);
    EXPECT_EQ(window_->curmapfile(), window_->mapfile(0));
    EXPECT_NEAR(window_->canvas()->worldwindow().Left, window_->mapfile(0)->extents.Left, 0.5);
}

// A list of which nothing can be read closes the window.
TEST_F(ChildWin, EmptySheetListClosesTheWindow)
{
    const std::string list = (folder_ / "none.stl").string();
    std::ofstream(list) << "missing\n";
    EXPECT_FALSE(window_->FormOpenSTL(list));
    settle();
    EXPECT_TRUE(window_.isNull());
}

} // namespace
