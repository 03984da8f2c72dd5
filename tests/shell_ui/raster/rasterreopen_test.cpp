// A map file saved with a raster and opened again from the menu: the real
// image loader finds the raster's tiles in the cache file its ini names, and
// a raster whose cache file is gone is left hidden without a word.
#include "foundation/ask.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/raster/bit.h"
#include "mapdoc/raster/draw.h"
#include "mapdoc/raster/loadraster.h"
#include "mapdoc/raster/rasterlist.h"
#include "platform/ini/inifile.h"
#include "tests/shell_ui/editwindow.h"

#include <cstdlib>

namespace
{

namespace fs = std::filesystem;

// Cells of 32 x 32 pixels, each of its own colour, none white.
QRgb cellcolour(int x, int y)
{
    const int cx = x / 32, cy = y / 32;
    return qRgb(30 + (cx * 47) % 200, 30 + (cy * 71) % 200, 30 + ((cx + 3 * cy) * 29) % 200);
}

// The tiles are JPEG: a cell's middle keeps its colour within a few steps.
bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 &&
           std::abs(qBlue(a) - qBlue(b)) <= 12;
}

class RasterReopen : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        kvtest::teditwindow::SetUp();
        registerrasterpainter();
        rasterloader() = programrasterloader;
    }
    void TearDown() override
    {
        rasterloader() = programrasterloader;
        layerpainters().rasters = nullptr;
        tilecache().flush();
        kvtest::teditwindow::TearDown();
    }

    // Two crossing lines over the square (0, 0)-(1000, 1000), saved under
    // the name; the map is freed before it is opened, which writes its ini.
    std::string savemap(const std::function<void(tafile &)> &rasters)
    {
        const std::string path = enginepath(dir_ / "raster.a");
        tafile map;
        map.csystem = 0;
        map.insertline(newtwopointline(&map.points(), 1, 0, 0, 1000, 1000), 1);
        map.insertline(newtwopointline(&map.points(), 1, 0, 1000, 1000, 0), 1);
        map.calcextents();
        rasters(map);
        EXPECT_TRUE(map.save(path));
        return path;
    }
    TMDIChild &openmap(const std::string &path)
    {
        chosen_ = {path};
        run("&Файл/Отваряне на прозорец");
        auto *window = dynamic_cast<TMDIChild *>(form_->activemapwindow());
        EXPECT_NE(window, nullptr);
        settle(*window);
        return *window;
    }
};

TEST_F(RasterReopen, TheRasterOfAReopenedMapFileShowsFromItsCacheFile)
{
    const fs::path image = dir_ / "orto.bmp";
    {
        QImage cells(256, 256, QImage::Format_RGB32);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                cells.setPixel(x, y, cellcolour(x, y));
        ASSERT_TRUE(cells.save(QString::fromStdString(image.string()), "BMP"));
    }
    tscriptedasker answers;
    taskerscope scope(&answers);
    const std::string path = savemap([&](tafile &map) {
        tbit *raster =
            map.rasters().add(std::make_unique<tbit>(floatrect(0, 0, 0, 0), &map, enginepath(image), true));
        ASSERT_NE(raster, nullptr);
        ASSERT_GT(raster->tiles.count(), 0);
        ASSERT_TRUE(raster->setposition(floatrect(0, 0, 1000, 1000)));
    });
    ASSERT_TRUE(fs::exists(fs::path(rastercachefolder(0)) / "orto.BMPJORB"));
    ASSERT_FALSE(fs::exists(dir_ / "orto.BMPJORB"));
    // Only the cache file can give the pixels now.
    fs::remove(image);
    tilecache().flush();

    TMDIChild &window = openmap(path);
    ASSERT_EQ(window.curmapfile()->rasters().count(), 1);
    const tbit &raster = *window.curmapfile()->rasters().at(0);
    EXPECT_EQ(raster.filename(), rastercachefolder(0) + "orto.BMPJORB");
    if (const char *folder = std::getenv("KV_SHOTS"); folder && *folder)
        form_->grab().save(QString::fromUtf8(folder) + "/raster-reopened.png");

    EXPECT_EQ(raster.loadstate, tbit::loadnone);
    EXPECT_EQ(raster.visible, 1);
    const QImage *picture = window.cachedpicture();
    ASSERT_NE(picture, nullptr);
    // The middles of cells off both lines (row 0 at the north edge).
    for (const auto &[column, row] : {std::pair{1, 5}, {6, 2}, {2, 7}, {7, 4}}) {
        SCOPED_TRACE(testing::Message() << column << "," << row);
        const int px = 32 * column + 16, py = 32 * row + 16;
        const tdevicepoint at = window.canvas()->todevice(px * 1000.0f / 256, 1000 - py * 1000.0f / 256);
        const QRgb shown = picture->pixel(at.x, at.y);
        EXPECT_TRUE(near(shown, cellcolour(px, py))) << std::hex << shown << " for " << cellcolour(px, py);
    }
    EXPECT_TRUE(answers.asked().empty());
}

TEST_F(RasterReopen, ARasterWithoutCacheFileStaysHiddenWithoutAWord)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    const std::string path = savemap([](tafile &map) { map.rasters().addparam("gone.tif,1"); });
    ASSERT_EQ(ini::IniFile(fs::path(path).replace_extension(".ini")).readstring("bitmaps", "bitmap0", ""),
              "gone.tif,1");

    TMDIChild &window = openmap(path);
    ASSERT_EQ(window.curmapfile()->rasters().count(), 1);
    const tbit &raster = *window.curmapfile()->rasters().at(0);
    for (int i = 0; i < 3; ++i) {
        window.redraw();
        settle(window);
    }
    EXPECT_EQ(raster.visible, 0);
    EXPECT_EQ(raster.tiles.count(), 0);
    EXPECT_TRUE(answers.asked().empty());
    ASSERT_NE(window.cachedpicture(), nullptr);
    const QImage shown = window.cachedpicture()->copy();
    shellsettings().rasterisvisible = false;
    window.redraw();
    settle(window);
    EXPECT_EQ(kvtest::differences(*window.cachedpicture(), shown), 0) << "the map as without rasters";
}

} // namespace
