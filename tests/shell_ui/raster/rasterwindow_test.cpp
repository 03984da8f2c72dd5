// A map file that lists a raster, opened in the real main window and map
// window: the raster read from its cache file shows under the vector lines,
// and not at all while the rasters are switched off.
#include "foundation/qpaintcanvas.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/raster/bit.h"
#include "mapdoc/raster/draw.h"
#include "mapdoc/raster/rasterlist.h"
#include "tests/shell_ui/editwindow.h"

#include <cstdlib>
#include <map>

namespace
{

namespace fs = std::filesystem;

// Cells of 32 x 32 pixels, each of its own colour, none white.
QRgb cellcolour(int x, int y)
{
    const int cx = x / 32, cy = y / 32;
    return qRgb(30 + (cx * 47) % 200, 30 + (cy * 71) % 200, 30 + ((cx + 3 * cy) * 29) % 200);
}

class RasterWindow : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        kvtest::teditwindow::SetUp();
        registerrasterpainter();
        // Stands in for the image loader: a raster listed by name is read
        // from the cache file of that name beside the map file.
        rasterloader() = [this](tbit &raster, bool, bool) {
            if (raster.tiles.count() > 0)
                return;
            const std::string name = fs::path(raster.filenameonly()).stem().string() + ".BMPJORB";
            EXPECT_TRUE(raster.readcache((dir_ / name).string()));
        };
    }
    void TearDown() override
    {
        rasterloader() = programrasterloader;
        layerpainters().rasters = nullptr;
        tilecache().flush();
        kvtest::teditwindow::TearDown();
    }

    // 256 x 256 cell pixels on the square (0, 0)-(1000, 1000) of the map.
    void writecachefile(tafile &map)
    {
        tbit raster(floatrect(0, 0, 1000, 1000), &map, "orto.tif");
        raster.width = raster.height = 256;
        raster.calcmapping();
        raster.tiles.kind = tilebmp;
        for (const ttileplace &p : tilelayout(256, 256, raster.bounds)) {
            tbitrect &t = raster.tiles.add(std::make_unique<tbitrect>(p.rect, &raster, ""));
            t.kind = tilebmp;
        }
        raster.tiles.calcmaxlevel();
        ASSERT_TRUE(raster.writecache((dir_ / "orto.BMPJORB").string(), [](const tbitrect &) {
            QImage tile(256, 256, QImage::Format_RGB32);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    tile.setPixel(x, y, cellcolour(x, y));
            return tile;
        }));
    }
};

TEST_F(RasterWindow, TheRasterShowsUnderTheLines)
{
    tafile map;
    map.insertline(newtwopointline(&map.points(), 1, 0, 0, 1000, 1000), 1);
    map.insertline(newtwopointline(&map.points(), 1, 0, 1000, 1000, 0), 1);
    map.rasters().addparam("orto.tif,1");
    map.calcextents();
    writecachefile(map);
    TMDIChild &window = openmapfile(map, "raster.a");
    ASSERT_EQ(window.curmapfile()->rasters().count(), 1);
    if (const char *folder = std::getenv("KV_SHOTS"); folder && *folder)
        form_->grab().save(QString::fromUtf8(folder) + "/raster-under-lines.png");

    // The middle of the cell in column 1, row 5 (row 0 at the north edge),
    // off both lines; and the crossing of the lines at the middle.
    const float cellx = (32 * 1 + 16) * 1000.0f / 256, celly = 1000 - (32 * 5 + 16) * 1000.0f / 256;
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        shellsettings().rasterisvisible = shown;
        window.redraw();
        settle(window);
        const QImage *picture = window.cachedpicture();
        ASSERT_NE(picture, nullptr);
        const tdevicepoint cell = window.canvas()->todevice(cellx, celly);
        const tdevicepoint crossing = window.canvas()->todevice(500, 500);
        // The next cell north: another colour, or the same background.
        const tdevicepoint next = window.canvas()->todevice(cellx, celly + 125);
        const QRgb here = picture->pixel(cell.x, cell.y), there = picture->pixel(next.x, next.y);
        if (shown) {
            EXPECT_EQ(here, cellcolour(48, 176));
            EXPECT_EQ(there, cellcolour(48, 144));
        } else {
            EXPECT_NE(here, cellcolour(48, 176));
            EXPECT_EQ(here, there);
        }
        EXPECT_EQ(picture->pixel(crossing.x, crossing.y), qcolor(linetypes()[1].color).rgb())
            << "the lines lie over the raster";
    }
}

} // namespace
