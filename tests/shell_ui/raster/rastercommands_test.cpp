// The map window's raster commands through the real main and map windows: an
// orthophoto sheet chosen in the open dialog of "Нов растер" lies on its
// sheet under the vector map, carried into the map's coordinate system when
// that differs; the rasters dialog's drag and real position of a reference
// point on the map; the menu items and buttons that reach them.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/ui/readfile.h"
#include "geodesy/cstransform.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/raster/bit.h"
#include "mapdoc/raster/draw.h"
#include "mapdoc/raster/loadraster.h"
#include "mapdoc/raster/rasterlist.h"
#include "mapdoc/raster/tiles.h"
#include "shell/mapcommands.h"
#include "shell/ui/edittranspoint.h"
#include "shell/ui/rastersdlg.h"
#include "tests/shell_ui/editwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>

#include <gdal_priv.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The quadrants of the sheet image, north-west, north-east, south-west,
// south-east; none near a line's colour or the window's grey.
const std::array<QRgb, 4> quadrants{qRgb(220, 40, 40), qRgb(40, 200, 60), qRgb(40, 60, 220),
                                    qRgb(230, 210, 40)};

// The sheet "A1-001": 4 km x 4 km with its south-west corner at (100000, 4616000).
constexpr double sheetwest = 100000, sheetsouth = 4616000, sheetsize = 4000;

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
           std::abs(qBlue(a) - qBlue(b)) <= 24;
}

class RasterCommands : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        kvtest::teditwindow::SetUp();
        registerrasterpainter();
        // The program's own loader, whatever an earlier test put there.
        rasterloader() = programrasterloader;
        shellsettings().rasterisvisible = true;
        GDALAllRegister();
    }
    void TearDown() override
    {
        rasterloader() = programrasterloader;
        layerpainters().rasters = nullptr;
        tilecache().flush();
        kvtest::teditwindow::TearDown();
    }

    // A 400 x 400 TIFF of four coloured quadrants, written through GDAL.
    std::string writesheet(const char *name)
    {
        const std::string file = (dir_ / name).string();
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        EXPECT_NE(driver, nullptr);
        if (!driver)
            return file;
        std::unique_ptr<GDALDataset> ds(driver->Create(file.c_str(), 400, 400, 3, GDT_Byte, nullptr));
        std::vector<uint8_t> band(400 * 400);
        for (int b = 0; b < 3; ++b) {
            for (int y = 0; y < 400; ++y)
                for (int x = 0; x < 400; ++x) {
                    const QRgb c = quadrants[size_t((y >= 200 ? 2 : 0) + (x >= 200 ? 1 : 0))];
                    band[size_t(y * 400 + x)] = uint8_t(b == 0 ? qRed(c) : b == 1 ? qGreen(c) : qBlue(c));
                }
            EXPECT_EQ(ds->GetRasterBand(b + 1)->RasterIO(GF_Write, 0, 0, 400, 400, band.data(), 400, 400,
                                                         GDT_Byte, 0, 0),
                      CE_None);
        }
        return file;
    }

    // A map file in the system whose origin lies 1 km south-west of the point;
    // a horizontal and a vertical line of 6 km cross 3 km north-east of it.
    TMDIChild &openmapin(int32_t csystem, double east, double north)
    {
        tafile map;
        map.csystem = csystem;
        map.originx = east - 1000;
        map.originy = north - 1000;
        map.insertline(newtwopointline(&map.points(), 1, 0, 3000, 6000, 3000), 1);
        map.insertline(newtwopointline(&map.points(), 1, 3000, 0, 3000, 6000), 1);
        map.calcextents();
        TMDIChild &window = openmapfile(map, "sheet.a");
        EXPECT_EQ(window.curmapfile()->csystem, csystem);
        return window;
    }

    // Every "Нов растер" of the main window: the shared action.
    void newraster(const std::vector<std::string> &files)
    {
        chosen_ = files;
        QAction *action = form_->action("Newrasteronly");
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
    }

    static TrastersDlg *shownrastersdialog()
    {
        auto *dialog = dynamic_cast<TrastersDlg *>(QApplication::activeModalWidget());
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
};

// The titles of the progress windows shown while it lives.
class tprogresstitles : public QObject
{
  public:
    tprogresstitles() { QApplication::instance()->installEventFilter(this); }
    ~tprogresstitles() override { QApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *window = dynamic_cast<Tformprogressbar *>(object))
                titles.push_back(window->windowTitle());
        return false;
    }
    std::vector<QString> titles;
};

QAction *baraction(TMainForm &form, tbar bar, const char *caption)
{
    for (QAction *a : form.toolbars()->bar(bar)->actions())
        if (a->text() == QString::fromUtf8(caption) || a->objectName() == QString::fromUtf8(caption))
            return a;
    return nullptr;
}

} // namespace

TEST_F(RasterCommands, ASheetAddedThroughNewRasterLiesOnItsSheetUnderTheMap)
{
    const std::string image = writesheet("A1-001.tif");
    TMDIChild &window = openmapin(9, sheetwest, sheetsouth);
    tafile &map = *window.curmapfile();
    // Chosen twice: one raster.
    newraster({image, image});
    settle(window);
    ASSERT_EQ(map.rasters().count(), 1);
    const tbit &raster = *map.rasters().at(0);
    EXPECT_EQ(raster.filenameonly(), "A1-001.tif");
    EXPECT_EQ(raster.csystem, 9);
    EXPECT_TRUE(raster.bounds.equals(floatrect(1000, 1000, 5000, 5000))) << "the sheet's rectangle";
    EXPECT_TRUE(window.canvas()->worldwindow().containsrect(raster.bounds)) << "the view shows the raster";
    EXPECT_EQ(map.saved, 0);
    if (const char *folder = std::getenv("KV_SHOTS"); folder && *folder)
        form_->grab().save(QString::fromUtf8(folder) + "/raster-sheet-under-map.png");

    const QImage *picture = window.cachedpicture();
    ASSERT_NE(picture, nullptr);
    // Inside each quadrant, off the lines and the grid's crosses.
    const std::array<tfloatpoint, 4> centres{{{1500, 4500}, {4500, 4500}, {1500, 1500}, {4500, 1500}}};
    for (size_t i = 0; i < centres.size(); ++i) {
        SCOPED_TRACE(i);
        const tdevicepoint p = window.canvas()->todevice(centres[i].x, centres[i].y);
        const QRgb seen = picture->pixel(p.x, p.y);
        EXPECT_TRUE(near(seen, quadrants[i])) << std::hex << seen << " instead of " << quadrants[i];
    }
    const tdevicepoint crossing = window.canvas()->todevice(3000, 3000);
    EXPECT_EQ(picture->pixel(crossing.x, crossing.y), qcolor(linetypes()[1].color).rgb())
        << "the lines lie over the raster";
    const tdevicepoint outside = window.canvas()->todevice(5500, 2500);
    ASSERT_TRUE(picture->rect().contains(outside.x, outside.y));
    EXPECT_FALSE(std::any_of(quadrants.begin(), quadrants.end(), [&](QRgb q) {
        return near(picture->pixel(outside.x, outside.y), q);
    })) << "nothing of the image outside its sheet";

    // Chosen again later: still one raster, its tiles not cut again.
    const fs::path cache = nativepath(raster.tiles.cachefile);
    ASSERT_TRUE(fs::is_regular_file(cache)) << cache;
    const fs::file_time_type written = fs::last_write_time(cache);
    newraster({image});
    EXPECT_EQ(map.rasters().count(), 1);
    EXPECT_EQ(fs::last_write_time(cache), written);
}

TEST_F(RasterCommands, ARasterOfAnotherSystemIsCarriedIntoTheMapsSystem)
{
    // The sheet's corners in the order of its reference points (south-west,
    // north-west, north-east, south-east), and the same in the zone 34 grid:
    // where the points must lie after adding.
    const std::array<tmapxy, 4> sheet{{{sheetwest, sheetsouth},
                                       {sheetwest, sheetsouth + sheetsize},
                                       {sheetwest + sheetsize, sheetsouth + sheetsize},
                                       {sheetwest + sheetsize, sheetsouth}}};
    std::array<tmapxy, 4> zone34 = sheet;
    for (tmapxy &c : zone34)
        ASSERT_TRUE(transformpoint(9, 8, c));
    ASSERT_GT(std::fabs(zone34[0].x - sheet[0].x), 100000) << "another grid indeed";
    const std::string image = writesheet("A1-001.tif");

    struct tcase {
        const char *what;
        int32_t csystem;
        bool transformed;
    };
    const std::vector<tcase> cases{
        {"another system: transformed and rectified", 8, true},
        {"an undefined system: added as it is", -1, false},
    };
    for (const tcase &k : cases) {
        SCOPED_TRACE(k.what);
        const std::array<tmapxy, 4> &corners = k.transformed ? zone34 : sheet;
        TMDIChild &window = openmapin(k.csystem, corners[0].x, corners[0].y);
        tafile &map = *window.curmapfile();
        tprogresstitles progress;
        newraster({image});
        settle(window);
        const QString transforming = QString::fromUtf8("Трансформация на ") + QString::fromStdString(image);
        EXPECT_EQ(std::count(progress.titles.begin(), progress.titles.end(), transforming),
                  k.transformed ? 1 : 0);
        ASSERT_EQ(map.rasters().count(), 1);
        const tbit &raster = *map.rasters().at(0);
        ASSERT_EQ(raster.refpoints.count(), 4);
        EXPECT_EQ(raster.csystem, k.transformed ? 8 : 9);
        tfloatrect box{};
        for (size_t i = 0; i < corners.size(); ++i) {
            const trefpoint &p = raster.refpoints.at(int32_t(i));
            // Singles relative to an origin 500 km away before the transformation.
            EXPECT_NEAR(p.east + map.originx, corners[i].x, 0.1) << i;
            EXPECT_NEAR(p.north + map.originy, corners[i].y, 0.1) << i;
            const float x = float(corners[i].x - map.originx), y = float(corners[i].y - map.originy);
            if (i == 0)
                box = floatrect(x, y, x, y);
            else
                box.unionwith(floatrect(x, y, x, y));
        }
        // Rectified: the image grew to hold the turned sheet north up, and
        // covers the box of the moved corners.
        if (k.transformed) {
            EXPECT_GT(raster.width, 400);
            EXPECT_GT(raster.height, 400);
        } else {
            EXPECT_EQ(raster.width, 400);
            EXPECT_EQ(raster.height, 400);
        }
        const float pixel = sheetsize / 400;
        EXPECT_NEAR(raster.bounds.Left, box.Left, 2 * pixel);
        EXPECT_NEAR(raster.bounds.Right, box.Right, 2 * pixel);
        EXPECT_NEAR(raster.bounds.Top, box.Top, 2 * pixel);
        EXPECT_NEAR(raster.bounds.Bottom, box.Bottom, 2 * pixel);
        EXPECT_TRUE(window.canvas()->worldwindow().containsrect(raster.bounds))
            << "the view shows the raster";
        map.saved = 1;
        form_->mdiarea().closeAllSubWindows();
        QApplication::processEvents();
        ASSERT_TRUE(form_->mapwindows().empty());
    }
}

// A raster that cannot be carried into the map's system (here its tiles cannot
// be cut: a file stands where the cache folder of the sheets' system would go)
// is not added: no raster keeps points of the map's system over an image of
// its own, and the map stays as it was.
TEST_F(RasterCommands, ARasterThatCannotBeCarriedIntoTheMapsSystemIsNotAdded)
{
    const std::string image = writesheet("A1-001.tif");
    std::string blocked = rastercachefolder(9);
    blocked.pop_back();
    std::ofstream(nativepath(blocked)) << "not a folder\n";
    tmapxy corner{sheetwest, sheetsouth};
    ASSERT_TRUE(transformpoint(9, 8, corner));
    TMDIChild &window = openmapin(8, corner.x, corner.y);
    tafile &map = *window.curmapfile();
    ASSERT_EQ(map.saved, 1);
    tscriptedasker asker;
    taskerscope scope(&asker);
    newraster({image});
    settle(window);
    EXPECT_EQ(map.rasters().count(), 0);
    EXPECT_EQ(map.saved, 1);
    const auto told = std::find_if(asker.asked().begin(), asker.asked().end(), [&](const tmsgrequest &r) {
        return r.text.find(std::string(" не е добавен: "_w)) != std::string::npos &&
               r.text.find(image) != std::string::npos;
    });
    EXPECT_NE(told, asker.asked().end());
}

TEST_F(RasterCommands, TheRastersDialogDragsAPointAndTakesItsRealPositionOnTheMap)
{
    const std::string image = writesheet("A1-001.tif");
    TMDIChild &window = openmapin(9, sheetwest, sheetsouth);
    tafile &map = *window.curmapfile();
    newraster({image});
    settle(window);
    ASSERT_EQ(map.rasters().count(), 1);
    tbit *raster = map.rasters().at(0);
    ASSERT_EQ(raster->refpoints.count(), 4);
    trefpoint *point = &raster->refpoints.at(1);
    map.saved = 1;

    const QPoint dragto = at(window, 2500, 1700), realat = at(window, 3300, 4200);
    float dragx = 0, dragy = 0, realx = 0, realy = 0;
    window.canvas()->toworld(dragto.x(), dragto.y(), dragx, dragy);
    window.canvas()->toworld(realat.x(), realat.y(), realx, realy);
    int32_t column = 0, row = 0;
    raster->maptopixel(dragx, dragy, column, row);
    ASSERT_NE(std::make_pair(column, row), std::make_pair(point->pixelx, point->pixely));

    // The user's part: the dialog asks for a drag, then for a real position,
    // then is closed; each request answered with a click on the map.
    std::vector<TrastersDlg *> shown;
    std::vector<std::string> prompts;
    window.setstatushook([&](int32_t panel, const std::string &text) {
        if (panel == 2)
            prompts.push_back(text);
    });
    int step = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        TrastersDlg *dialog = shownrastersdialog();
        if (dialog && step % 2 == 0) {
            shown.push_back(dialog);
            if (step == 4)
                dialog->reject();
            else
                dialog->handover(raster, point, step == 0 ? 100 : 101);
            ++step;
        } else if (!dialog && step % 2 == 1 && window.waitingforpoint()) {
            const QPoint p = step == 1 ? dragto : realat;
            QTest::mouseMove(window.surface(), p);
            QTest::mouseClick(window.surface(), Qt::LeftButton, {}, p);
            ++step;
        }
    });
    user.start(10);
    run("Обекти/Растери/Редакция");
    user.stop();

    EXPECT_EQ(step, 5);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[0] == shown[1] && shown[1] == shown[2]) << "one dialog shown again";
    EXPECT_EQ(point->pixelx, column);
    EXPECT_EQ(point->pixely, row);
    EXPECT_EQ(point->east, realx);
    EXPECT_EQ(point->north, realy);
    EXPECT_EQ(map.saved, 0);
    EXPECT_EQ(window.currentcommand(), 0);
    EXPECT_NE(std::find(prompts.begin(), prompts.end(), "Въведете референтна точка"_w), prompts.end());
    EXPECT_NE(std::find(prompts.begin(), prompts.end(), "Въведете реална точка"_w), prompts.end());
    EXPECT_FALSE(window.waitingforpoint());
}

TEST_F(RasterCommands, NewAsksForFilesAndOpensTheDialogOnlyWhenSomeWereChosen)
{
    const std::string image = writesheet("A1-001.tif");
    TMDIChild &window = openmapin(9, sheetwest, sheetsouth);
    int dialogs = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (TrastersDlg *dialog = shownrastersdialog()) {
            ++dialogs;
            dialog->reject();
        }
    });
    user.start(10);
    chosen_ = {};
    run("Обекти/Растери/Нов");
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(window.curmapfile()->rasters().count(), 0);
    chosen_ = {image};
    run("Обекти/Растери/Нов");
    user.stop();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(window.curmapfile()->rasters().count(), 1);
}

TEST_F(RasterCommands, TheRasterItemsWorkWithAMapWindowAndOnlyThose)
{
    struct titem {
        const char *path;
        bool works; // its body exists
    };
    const std::vector<titem> items{
        {"Обекти/Растери/Нов", true},
        {"Обекти/Растери/Редакция", true},
        {"Обекти/Растери/Редакция реф. точка", true},
        {"Обекти/Растери/движение на реф. точка", true},
        {"Обекти/Растери/Нова реф. точка", false},
        {"Обекти/Растери/Изтриване реф. точка", false},
    };
    const std::vector<std::pair<const char *, bool>> buttons{
        {"Нов", true}, {"Редакция", true}, {"editrefpoint", true}, {"moverefpoint", true}, {"Нова", false}};
    for (const bool withwindow : {false, true}) {
        SCOPED_TRACE(withwindow);
        if (withwindow)
            openmap();
        form_->UpdateMenuItems();
        for (const titem &i : items) {
            QAction *a = form_->menuaction(QString::fromUtf8(i.path));
            ASSERT_NE(a, nullptr) << i.path;
            EXPECT_EQ(a->isEnabled(), withwindow && i.works) << i.path;
        }
        for (const auto &[caption, works] : buttons) {
            QAction *a = baraction(*form_, tbar::rasters, caption);
            ASSERT_NE(a, nullptr) << caption;
            EXPECT_EQ(a->isEnabled(), withwindow && works) << caption;
        }
        QAction *only = form_->action("Newrasteronly");
        ASSERT_NE(only, nullptr);
        EXPECT_EQ(only->isEnabled(), withwindow);
    }
    // The commands run in the window.
    auto *window = dynamic_cast<TMDIChild *>(form_->activemapwindow());
    ASSERT_NE(window, nullptr);
    for (const uint8_t command : {67, 68}) {
        bool waiting = false;
        uint8_t current = 0;
        // The command's first point wait runs until another command is chosen.
        int ticks = 0;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (window->waitingforpoint() || ++ticks > 100) {
                waiting = window->waitingforpoint();
                current = window->currentcommand();
                user.stop();
                window->SelectMapCommand(0);
            }
        });
        user.start(5);
        window->SelectMapCommand(command);
        EXPECT_TRUE(waiting) << int(command);
        EXPECT_EQ(current, command);
        EXPECT_FALSE(window->waitingforpoint());
    }
}

TEST_F(RasterCommands, APointPickedOnTheMapIsEditedInItsDialog)
{
    const std::string image = writesheet("A1-001.tif");
    TMDIChild &window = openmapin(9, sheetwest, sheetsouth);
    tafile &map = *window.curmapfile();
    newraster({image});
    settle(window);
    ASSERT_EQ(map.rasters().count(), 1);
    trefpoint &point = map.rasters().at(0)->refpoints.at(1); // the north-west corner
    const float pixelx = float(point.pixelx), pixely = float(point.pixely);
    map.saved = 1;

    // Near the north-west corner: the dialog of point 2, shown in full
    // coordinates, gets a new East; then another command ends the picking.
    QString label, east, north;
    int step = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *dialog = dynamic_cast<Tfeditref *>(QApplication::activeModalWidget());
        if (step == 0 && window.waitingforpoint()) {
            const QPoint p = at(window, 1040, 4970);
            QTest::mouseMove(window.surface(), p);
            QTest::mouseClick(window.surface(), Qt::LeftButton, {}, p);
            ++step;
        } else if (step == 1 && dialog && dialog->isVisible()) {
            label = dialog->findChild<QLabel *>("Label1")->text();
            auto *edit = dialog->findChild<QLineEdit *>("LabeledEdit3");
            east = edit->text();
            north = dialog->findChild<QLineEdit *>("LabeledEdit4")->text();
            edit->setText(QStringLiteral("100012.5"));
            QTest::mouseClick(dialog->findChild<QPushButton *>("BitBtn1"), Qt::LeftButton);
            ++step;
        } else if (step == 2 && !dialog && window.waitingforpoint()) {
            ++step;
            window.SelectMapCommand(0);
        }
    });
    user.start(10);
    run("Обекти/Растери/Редакция реф. точка");
    for (int i = 0; i < 300 && step < 3; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    user.stop();

    EXPECT_EQ(step, 3);
    EXPECT_EQ(label, QString::fromUtf8("точка 2"));
    EXPECT_EQ(east.trimmed(), QStringLiteral("100000.00"));
    EXPECT_EQ(north.trimmed(), QStringLiteral("4620000.00"));
    EXPECT_FLOAT_EQ(point.east, 1012.5f);
    EXPECT_FLOAT_EQ(point.north, 5000);
    EXPECT_EQ(float(point.pixelx), pixelx) << "the pixel stays";
    EXPECT_EQ(float(point.pixely), pixely);
    EXPECT_EQ(map.saved, 0);
    EXPECT_FALSE(window.waitingforpoint());
}

// A reference point being moved follows the mouse until the click that puts
// it down; deleting its raster meanwhile (as the raster list does) ends the
// move with nothing written to the freed point.
TEST_F(RasterCommands, AMovedPointWhoseRasterIsDeletedMeanwhileIsLetGo)
{
    const std::string image = writesheet("A1-001.tif");
    TMDIChild &window = openmapin(9, sheetwest, sheetsouth);
    tafile &map = *window.curmapfile();
    newraster({image});
    settle(window);
    ASSERT_EQ(map.rasters().count(), 1);
    map.saved = 1;

    int step = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!window.waitingforpoint())
            return;
        if (step == 0) {
            // Near the north-west corner: the point is picked up.
            const QPoint p = at(window, 1040, 4970);
            QTest::mouseMove(window.surface(), p);
            QTest::mouseClick(window.surface(), Qt::LeftButton, {}, p);
            ++step;
        } else if (step == 1) {
            map.rasters().disposeat(0);
            const QPoint p = at(window, 1500, 4500);
            QTest::mouseMove(window.surface(), p);
            QTest::mouseClick(window.surface(), Qt::LeftButton, {}, p);
            ++step;
        } else if (step == 2) {
            ++step;
            window.SelectMapCommand(0);
        }
    });
    user.start(10);
    run("Обекти/Растери/движение на реф. точка");
    for (int i = 0; i < 300 && step < 3; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    user.stop();

    EXPECT_EQ(step, 3);
    EXPECT_EQ(map.rasters().count(), 0);
    EXPECT_FALSE(window.waitingforpoint());
    map.saved = 1;
}
