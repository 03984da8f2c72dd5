// The print frame in the real map window: read from ramka.ini beside the map
// when the window opens it, written back when the window closes, painted
// under the map, placed with the mouse and given by two corners.
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "layers/mapframe.h"
#include "platform/ini/inifile.h"
#include "shell/mapcommands.h"
#include "tests/shell_ui/editwindow.h"
#include "tests/shell_ui/mainroad.h"

#include <QLabel>
#include <QTimer>

#include <cmath>
#include <fstream>

namespace
{

// The tests change the frame through mapframe() or the mouse, then look for it in the window's
// picture and, after closing the window, in ramka.ini. Map points become pixels with at() and come
// back with world().
class MapFrame : public kvtest::teditwindow
{
  protected:
    // Converted to the Windows code page, the form of the _w literals it is compared with.
    std::string prompt() const { return towin(form_->statuspanel(2).text()); }
    // Returns only once the window is really destroyed. Any reference to it or to its frame is
    // dangling afterwards, so tests copy the values they still need beforehand.
    void closewindow()
    {
        run("&Файл/&Затваряне прозорец");
        QApplication::processEvents();
        // A plain processEvents() does not carry out deleteLater() requested at this loop level,
        // so the deferred deletions are sent explicitly.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    // A plain box of 20 x 10 cm at 1:1000 (200 x 100 map units) at (100, 100).
    static void smallframe(TMDIChild &window)
    {
        // Only the west and south sides are set. The paint works out the others from paper and
        // scale: 20 cm at 1:1000 is 200 units, so east becomes 300, and 10 cm makes north 200.
        tmapframe &f = window.mapframe();
        f.type = 1;
        f.scale = 1000;
        f.paperwidth = 20;
        f.paperheight = 10;
        f.west = f.south = 100;
        window.redraw();
        settle(window);
    }
    // A frame line in the window's picture near the map point.
    static bool black(TMDIChild &window, float x, float y)
    {
        // Looks at a 3 x 3 block of pixels, since rounding may put the line one pixel off; valid()
        // skips those outside the picture. Other black drawing would count too, so the points must
        // lie clear of it.
        const QImage picture = pictures(window).first;
        const QPoint p = at(window, x, y);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (picture.valid(p.x() + dx, p.y() + dy) &&
                    picture.pixel(p.x() + dx, p.y() + dy) == qRgb(0, 0, 0))
                    return true;
        return false;
    }
    // The map point under a pixel. Pixels are whole numbers, so a click aimed at (500, 600) lands
    // slightly beside it; tests compare with this result, not with the aimed coordinates.
    static tfloatpoint world(TMDIChild &window, QPoint p)
    {
        tfloatpoint w;
        window.canvas()->toworld(p.x(), p.y(), w.x, w.y);
        return w;
    }
    // Reads the box as the program does, through LoadFrameSettings. In the result Left and Top are
    // west and south, Right and Bottom east and north.
    static tfloatrect boxof(const ini::IniFile &file)
    {
        tmapframe f;
        f.LoadFrameSettings(file);
        return f.boxrect();
    }
};

TEST_F(MapFrame, TheWindowReadsRamkaIniBesideItsMapAndWritesItBackWhenItCloses)
{
    // Written before the map is opened, because the window reads it on opening. The Cyrillic key
    // and label are in the Windows code page, as the program expects them.
    std::ofstream(dir_ / "ramka.ini", std::ios::binary)
        << "[ramka]\r\ntype=3\r\nbox=100,200,2600,1200\r\n"
        << std::string("мащаб=5000\r\n"_w) << "tn=12\r\n8=" << std::string("Лесничейство"_w) << "\r\n";
    TMDIChild &window = openmap();
    tmapframe &f = window.mapframe();
    EXPECT_TRUE(window.frameshown());
    EXPECT_EQ(f.type, 3);
    EXPECT_EQ(f.scale, 5000);
    EXPECT_EQ(f.sheetnumber, 12);
    // The paper comes from the box and the scale: 2600 - 100 = 2500 units at 1:5000 is 0.5 m, or
    // 50 cm; 1200 - 200 = 1000 units is 20 cm.
    EXPECT_FLOAT_EQ(f.paperwidth, 50);
    EXPECT_FLOAT_EQ(f.paperheight, 20);
    // Labels count from 0 but their keys from 1, so key 8 fills labels[7].
    EXPECT_EQ(f.labels[7], "Лесничейство"_w);
    f.sheetnumber = 42;
    closewindow();
    // With the window still open the file would hold the old values and the checks below would
    // mean nothing.
    ASSERT_TRUE(form_->mapwindows().empty());
    const ini::IniFile written(dir_ / "ramka.ini");
    EXPECT_EQ(written.readinteger("ramka", "tn", 0), 42);
    EXPECT_EQ(written.readstring("ramka", "мащаб"_w, ""), "5000");
    EXPECT_EQ(written.readstring("ramka", "box", ""), "100.00,200.00,2600.00,1200.00");
    EXPECT_EQ(written.readstring("ramka", "8", ""), "Лесничейство"_w);
}

TEST_F(MapFrame, AWindowWithoutRamkaIniKeepsTheDefaultsAndWritesThem)
{
    TMDIChild &window = openmap();
    // Opening alone creates no file; it appears when the window closes.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ramka.ini"));
    EXPECT_EQ(window.mapframe().type, 2);
    EXPECT_FLOAT_EQ(window.mapframe().paperwidth, 70);
    closewindow();
    const ini::IniFile written(dir_ / "ramka.ini");
    EXPECT_EQ(written.readinteger("ramka", "type", -1), 2);
    // Drawn at 1:10000 the box took its paper's size.
    EXPECT_EQ(written.readstring("ramka", "box", ""), "1000.00,1000.00,8000.00,6000.00");
}

TEST_F(MapFrame, TheFrameFollowsTheMouseToWhereItIsPlacedAndIsPaintedThere)
{
    TMDIChild &window = openmap();
    smallframe(window);
    // (100, 150) is the middle of the west side, which runs from 100 to 200; the second point is
    // empty, which shows that black() can also answer no.
    EXPECT_TRUE(black(window, 100, 150));
    EXPECT_FALSE(black(window, 500, 650));

    const QPoint halfway = at(window, 300, 700), target = at(window, 500, 600);
    std::string asked;
    float followedx = 0;
    bool erased = false;
    // moveframe() waits for a click in its own event loop, so the mouse work is queued beforehand
    // and runs during that wait. The prompt and the followed position can be read only then.
    QTimer::singleShot(0, form_.get(), [&] {
        asked = prompt();
        // While it follows the mouse the picture leaves it out.
        settle(window);
        erased = !black(window, 100, 150);
        QTest::mouseMove(window.surface(), halfway);
        QApplication::processEvents();
        followedx = window.mapframe().west;
        // This click ends the wait and lets moveframe() return true.
        click(window, target);
    });
    EXPECT_TRUE(window.moveframe());
    EXPECT_EQ(asked, "Посочете място за рамката"_w);
    // The frame hangs from the mouse by its south-west corner, so west equals the map x under the
    // pointer.
    EXPECT_FLOAT_EQ(followedx, world(window, halfway).x);
    EXPECT_TRUE(erased);
    EXPECT_FALSE(window.waitingforpoint());
    const tfloatpoint p = world(window, target);
    const tmapframe &f = window.mapframe();
    EXPECT_FLOAT_EQ(f.west, p.x);
    EXPECT_FLOAT_EQ(f.south, p.y);
    // Placing moves the box without resizing it: still 200 units wide on 20 cm of paper.
    EXPECT_FLOAT_EQ(f.east - f.west, 200);
    EXPECT_FLOAT_EQ(f.paperwidth, 20);
    settle(window);
    EXPECT_FALSE(black(window, 100, 150));
    // Half of the 100-unit height above the new corner, the middle of the moved west side.
    EXPECT_TRUE(black(window, p.x, p.y + 50));
    EXPECT_TRUE(window.frameshown());

    closewindow();
    const tfloatrect saved = boxof(ini::IniFile(dir_ / "ramka.ini"));
    // The file keeps two decimals, hence the tolerance of 0.01.
    EXPECT_NEAR(saved.Left, p.x, 0.01);
    EXPECT_NEAR(saved.Top, p.y, 0.01);
    EXPECT_NEAR(saved.Right, p.x + 200, 0.01);
}

TEST_F(MapFrame, ACancelledMoveLeavesTheFrameWhereItWasAndAHiddenFrameHidden)
{
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        TMDIChild &window = openmap();
        smallframe(window);
        window.setframeshown(shown);
        bool visible = false;
        QTimer::singleShot(0, form_.get(), [&] {
            // A hidden frame is shown while it is being moved, so this is true in both passes; the
            // cancel has to hide it again.
            visible = window.frameshown();
            QTest::mouseMove(window.surface(), at(window, 500, 600));
            QApplication::processEvents();
            // The right button cancels the wait, after the mouse move has already carried the
            // frame away from (100, 100).
            QTest::mouseClick(window.surface(), Qt::RightButton, Qt::NoModifier, at(window, 500, 600));
        });
        EXPECT_FALSE(window.moveframe());
        EXPECT_TRUE(visible);
        EXPECT_EQ(window.frameshown(), shown);
        const tmapframe &f = window.mapframe();
        // Exact comparison: the old sides are put back, not computed again from the mouse.
        EXPECT_EQ(f.west, 100);
        EXPECT_EQ(f.south, 100);
        EXPECT_EQ(f.east, 300);
        EXPECT_EQ(f.north, 200);
        settle(window);
        EXPECT_EQ(black(window, 100, 150), shown);
        closewindow();
    }
}

TEST_F(MapFrame, TwoCornersGiveTheBoxAndThePaperFollowsIt)
{
    TMDIChild &window = openmap();
    smallframe(window);
    // sameline shares x = 200 with first, which would make a box of no width; second lies to the
    // right of and below first.
    const QPoint first = at(window, 200, 300), sameline = at(window, 200, 500), second = at(window, 600, 100);
    int clicks = 0;
    QTimer::singleShot(0, form_.get(), [&] {
        click(window, first);
        ++clicks;
        // Each click is queued only after the one before it, so that it reaches the next wait.
        // Sent together, they would all arrive while the first corner is still being asked for.
        QTimer::singleShot(0, form_.get(), [&] {
            // A second corner on the first one's vertical is asked for again.
            click(window, sameline);
            ++clicks;
            QTimer::singleShot(0, form_.get(), [&] {
                click(window, second);
                ++clicks;
            });
        });
    });
    EXPECT_TRUE(window.frameonpoints());
    // Three clicks show that the one on the same vertical did not end the command.
    EXPECT_EQ(clicks, 3);
    const tfloatpoint a = world(window, first), b = world(window, second);
    tmapframe &f = window.mapframe();
    // The sides are sorted out of the two corners: the first gives west and north, the second east
    // and south.
    EXPECT_FLOAT_EQ(f.west, a.x);
    EXPECT_FLOAT_EQ(f.south, b.y);
    EXPECT_FLOAT_EQ(f.east, b.x);
    EXPECT_FLOAT_EQ(f.north, a.y);
    // A paint keeps the box: it is the paper's size at the frame's scale.
    window.redraw();
    settle(window);
    EXPECT_NEAR(f.east, b.x, 0.01);
    EXPECT_NEAR(f.north, a.y, 0.01);
    // The middle of the south side, between x = 200 and x = 600.
    EXPECT_TRUE(black(window, 400, b.y));

    // A cancelled first corner leaves the frame as it is.
    QTimer::singleShot(0, form_.get(), [&] {
        QTest::mouseClick(window.surface(), Qt::RightButton, Qt::NoModifier, at(window, 900, 900));
    });
    EXPECT_FALSE(window.frameonpoints());
    EXPECT_NEAR(f.west, a.x, 0.01);

    closewindow();
    const tfloatrect saved = boxof(ini::IniFile(dir_ / "ramka.ini"));
    EXPECT_NEAR(saved.Left, a.x, 0.01);
    EXPECT_NEAR(saved.Top, b.y, 0.01);
    EXPECT_NEAR(saved.Right, b.x, 0.01);
    EXPECT_NEAR(saved.Bottom, a.y, 0.01);
}

} // namespace

namespace
{

// A test suite can have only one fixture class, so the test that needs the import from the menu
// gets its own.
class MapFrameRoad : public tmainroad
{
};

// An imported project's window keeps its frame in the project folder: written
// when the window closes, read when the map is opened again.
TEST_F(MapFrameRoad, TheFrameOfAnImportedProjectComesBackWithItsMap)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    tzemgenoptions options;
    options.compartments = 2;
    options.subcompartments = 3;
    options.hunting = false;
    TMDIChild *window = importfrommenu(writezem(generatezem(options), "Gora.zem"));
    ASSERT_NE(window, nullptr);
    settle(*window);
    // Taken before the reopening, after which the old window must not be used.
    const path folder = nativepath(window->curmapfile()->name).parent_path();
    EXPECT_FALSE(std::filesystem::exists(folder / "ramka.ini"));
    EXPECT_EQ(window->mapframe().sheetnumber, 5);
    // Both values differ from those the window started with or defaults to (5 and 2), so after the
    // reopening they can have come only from the file.
    window->mapframe().sheetnumber = 77;
    window->mapframe().type = 3;
    TMDIChild *again = reopen(window);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder / "ramka.ini"));
    EXPECT_EQ(again->mapframe().sheetnumber, 77);
    EXPECT_EQ(again->mapframe().type, 3);
}

} // namespace
