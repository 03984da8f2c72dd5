// Rasters drawn from their cache files onto a picture: pixels at their places
// at several zooms, the level that suits the view, the bound on tile images in
// memory, the drawing order and its abort, and the two ways pixels are copied.
#include "mapdoc/raster/draw.h"

#include "foundation/ask.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/raster/bit.h"
#include "mapdoc/raster/rasterlist.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{

const QRgb background = qRgb(255, 0, 255);

// Cells of 32 x 32 pixels, each of its own colour, none white.
QRgb cellcolour(int64_t x, int64_t y)
{
    const int64_t cx = x / 32, cy = y / 32;
    return qRgb(int(30 + (cx * 47) % 200), int(30 + (cy * 71) % 200), int(30 + ((cx + 3 * cy) * 29) % 200));
}

// Pixels that differ; -1 when the sizes do.
int differences(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class RasterDraw : public ::testing::Test
{
  protected:
    // The tests give each raster its tiles; a loader comes only where a test sets one.
    RasterDraw()
    {
        tilecache().flush();
        rasterloader() = nullptr;
    }
    ~RasterDraw() override
    {
        tilecache().flush();
        tilecache().limit = limit;
        rasterloader() = programrasterloader;
    }

    // A raster of w x h cell pixels on bounds, tiled at every level into its
    // cache file, then read back from that file into the map's list.
    tbit &cached(const std::string &name, int32_t w, int32_t h, const tfloatrect &bounds,
                 uint8_t kind = tilebmp)
    {
        const std::string image = (dir.path() / (name + ".tif")).string();
        tbit written(bounds, &map, image);
        written.width = w;
        written.height = h;
        written.calcmapping();
        written.tiles.kind = kind;
        std::map<const tbitrect *, ttileplace> places;
        for (const ttileplace &p : tilelayout(w, h, bounds)) {
            tbitrect &t = written.tiles.add(std::make_unique<tbitrect>(p.rect, &written, ""));
            t.pixelx = p.pixelx;
            t.pixely = p.pixely;
            t.level = p.level;
            t.kind = kind;
            places[&t] = p;
        }
        written.tiles.calcmaxlevel();
        const std::string file = (dir.path() / (name + ".BMPJORB")).string();
        const bool ok = written.writecache(file, [&places](const tbitrect &t) {
            const ttileplace &p = places.at(&t);
            const int64_t f = int64_t(1) << p.level;
            QImage tile(p.width, p.height, QImage::Format_RGB32);
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x)
                    tile.setPixel(x, y, cellcolour((p.pixelx + x) * f + f / 2, (p.pixely + y) * f + f / 2));
            return tile;
        });
        EXPECT_TRUE(ok);
        tbit *read = map.rasters().add(std::make_unique<tbit>(tfloatrect{}, &map, image));
        EXPECT_TRUE(read && read->readcache(file));
        return *read;
    }

    // The raster list drawn on a picture of w x h showing window.
    QImage drawn(const tfloatrect &window, int w, int h, const bool &abort = false)
    {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(background);
        tqpaintcanvas device(&picture);
        trealcanvas canvas(&device, tdevicerect{0, 0, w, h}, window);
        map.rasters().draw(abort, canvas);
        device.flush();
        return picture;
    }

    std::vector<int32_t> residentlevels(tbit &raster)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < raster.tiles.count(); ++i)
            if (tilecache().contains(&raster.tiles.at(i)))
                out.push_back(raster.tiles.at(i).level);
        return out;
    }

    kvtest::ttempdir dir{"kv_rasterdraw"};
    tafile map;
    int32_t limit = tilecache().limit;
};

TEST_F(RasterDraw, PixelsLieAtTheirPlacesNorthUpAtEveryZoom)
{
    // 512 x 256 pixels, one map unit each: level 0 is two tiles, level 1 one.
    const tfloatrect bounds = floatrect(1000, 2000, 1512, 2256);
    tbit &raster = cached("orto", 512, 256, bounds);
    ASSERT_EQ(raster.tiles.maxlevel, 1);
    struct tcase {
        const char *what;
        tfloatrect window; // drawn on 256 x 128 device pixels
        int32_t level;
        // Device pixels round a checked one that must fall in the same cell:
        // smoothing blends the edges of cells over half a source pixel, the
        // pixel route does not blend.
        double margin;
    };
    const tcase cases[] = {
        {"zoomed out, the raster inside a wider view", floatrect(744, 2000, 1768, 2512), 1, 1.5},
        {"one to one across the seam of two tiles", floatrect(1100, 2050, 1356, 2178), 0, 1.5},
        {"four times, one tile's part pixel by pixel", floatrect(1240, 2100, 1304, 2132), 0, 3},
        {"eight times, pixel by pixel, across cells and tiles", floatrect(1244, 2216, 1276, 2232), 0, 0},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        tilecache().flush();
        const QImage picture = drawn(c.window, 256, 128);
        const std::vector<int32_t> levels = residentlevels(raster);
        ASSERT_FALSE(levels.empty());
        for (int32_t l : levels)
            EXPECT_EQ(l, c.level);
        const double s = 256.0 / (c.window.Right - c.window.Left);
        // The cell under a device position, or none off the raster.
        auto cellat = [&](double dx, double dy) -> std::pair<int64_t, int64_t> {
            const double column = c.window.Left + dx / s - bounds.Left;
            const double row = bounds.Bottom - (c.window.Bottom - dy / s);
            if (column < 0 || row < 0 || column >= 512 || row >= 256)
                return {-1, -1};
            return {int64_t(std::floor(column)) / 32, int64_t(std::floor(row)) / 32};
        };
        int checked = 0, wrong = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 256; ++x) {
                const auto centre = cellat(x + 0.5, y + 0.5);
                bool same = true;
                for (double ox : {-c.margin, c.margin})
                    for (double oy : {-c.margin, c.margin})
                        same = same && cellat(x + 0.5 + ox, y + 0.5 + oy) == centre;
                if (!same)
                    continue;
                const QRgb want =
                    centre.first < 0 ? background : cellcolour(centre.first * 32, centre.second * 32);
                ++checked;
                if (!near(picture.pixel(x, y), want, 3) && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << picture.pixel(x, y)
                                  << " not " << want;
            }
        EXPECT_GT(checked, 256 * 128 / 2);
    }
}

TEST_F(RasterDraw, AZoomedOutViewReadsTheFewTilesOfADeeperLevel)
{
    // 2048 x 2048 pixels: levels 0 to 3 with 64, 16, 4 and 1 tiles.
    tbit &raster = cached("sheet", 2048, 2048, floatrect(0, 0, 2048, 2048), tilejpeg);
    ASSERT_EQ(raster.tiles.maxlevel, 3);
    struct tcase {
        int side; // device pixels showing the whole raster
        int32_t level, tiles;
    };
    for (const tcase &c : {tcase{128, 3, 1}, tcase{256, 3, 1}, tcase{512, 2, 4}, tcase{1024, 1, 16}}) {
        SCOPED_TRACE(c.side);
        tilecache().flush();
        const QImage picture = drawn(floatrect(0, 0, 2048, 2048), c.side, c.side);
        EXPECT_EQ(residentlevels(raster), std::vector<int32_t>(size_t(c.tiles), c.level));
        // The middle of the second cell from the north-west corner, where a
        // cell is large enough not to be blurred away.
        const int middle = c.side * 48 / 2048;
        if (c.side >= 256) {
            EXPECT_TRUE(near(picture.pixel(middle, middle), cellcolour(32, 32), 12));
        }
    }
}

// Tiles drawn reduced keep their reduction for the next paint at that scale:
// a warm paint, a paint after panning and one at another scale each give the
// picture a paint with nothing in memory gives; released tiles keep nothing.
TEST_F(RasterDraw, AWarmPaintIsThePictureOfAColdOne)
{
    tbit &raster = cached("sheet", 2048, 1536, floatrect(0, 0, 2048, 1536), tilejpeg);
    const tfloatrect views[] = {
        floatrect(0, 0, 2048, 1536),     floatrect(0, 0, 2048, 1536), // again: all kept
        floatrect(100, 50, 2148, 1586),                               // panned
        floatrect(-300, 0, 2348, 1536),                               // another scale
        floatrect(700, 500, 1500, 1100),
    };
    auto kept = [&] {
        int32_t n = 0;
        for (int32_t i = 0; i < raster.tiles.count(); ++i)
            n += raster.tiles.at(i).scaled.image.isNull() ? 0 : 1;
        return n;
    };
    for (const tfloatrect &v : views) {
        SCOPED_TRACE(::testing::Message() << v.Left << "," << v.Top << " " << v.Right);
        const QImage warm = drawn(v, 700, 500);
        EXPECT_GT(kept(), 0);
        tilecache().flush();
        EXPECT_EQ(kept(), 0) << "released with the tile images";
        const QImage cold = drawn(v, 700, 500);
        EXPECT_EQ(differences(warm, cold), 0);
        // Warm again for the next view.
        EXPECT_EQ(differences(drawn(v, 700, 500), cold), 0);
    }
}

TEST_F(RasterDraw, NoMoreTileImagesThanTheLimitAndTheOrderAlternates)
{
    tbit &raster = cached("sheet", 2048, 2048, floatrect(0, 0, 2048, 2048), tilejpeg);
    tilecache().limit = 3;
    // One to one over 4 x 3 tiles of level 0.
    const tfloatrect window = floatrect(100, 1000, 868, 1512);
    const QImage picture = drawn(window, 768, 512);
    EXPECT_LE(tilecache().count(), 3);
    // Every tile was drawn all the same: a cell's middle in each.
    for (int x = 16; x < 768; x += 256)
        for (int y = 16; y < 512; y += 192) {
            const int64_t column = 100 + x, row = 2048 - 1512 + y;
            const int64_t cx = column / 32 * 32 + 16, cy = row / 32 * 32 + 16;
            const int px = int(cx - 100), py = int(cy - (2048 - 1512));
            if (px < 768 && py < 512) {
                EXPECT_TRUE(near(picture.pixel(px, py), cellcolour(cx, cy), 12)) << px << "," << py;
            }
        }

    // With room for one, the tile left in memory is the one drawn last; the
    // draw above went from the first tile to the last, so now the first, then
    // the last, then the first again.
    tilecache().flush();
    tilecache().limit = 1;
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < raster.tiles.count(); ++i)
        if (raster.tiles.at(i).level == 0) {
            last = i;
            if (first < 0)
                first = i;
        }
    for (int32_t expected : {first, last, first}) {
        drawn(floatrect(0, 0, 2048, 2048), 2048, 2048);
        EXPECT_EQ(tilecache().count(), 1);
        EXPECT_TRUE(tilecache().contains(&raster.tiles.at(expected))) << expected;
    }
}

TEST_F(RasterDraw, TheListAlternatesItsOrderAndAnAbortKeepsIt)
{
    for (const char *name : {"a", "b", "c"}) {
        const float x = float(64 * (name[0] - 'a'));
        cached(name, 64, 64, floatrect(x, 0, x + 64, 64));
    }
    bool abort = false;
    std::string visited, abortat;
    rasterloader() = [&](tbit &raster, bool visible, bool build) {
        EXPECT_TRUE(visible);
        EXPECT_TRUE(build);
        visited += raster.filenameonly()[0];
        if (visited.back() == abortat[0])
            abort = true;
    };
    struct tstep {
        const char *abortat, *visited;
    };
    // The first draw of the reversed order stops at its first raster, which
    // then draws nothing; the next draw takes that order again.
    const tstep steps[] = {{"-", "abc"}, {"c", "c"}, {"-", "cba"}, {"-", "abc"}};
    for (const tstep &s : steps) {
        abort = false;
        visited.clear();
        abortat = s.abortat;
        const QImage picture = drawn(floatrect(0, 0, 192, 64), 192, 64, abort);
        EXPECT_EQ(visited, s.visited);
        EXPECT_EQ(picture.pixel(160, 32) == background, abortat == "c") << s.visited;
    }

    // A canvas that reports an abort draws nothing and loads nothing.
    tilecache().flush();
    QImage picture(192, 64, QImage::Format_RGB32);
    picture.fill(background);
    tqpaintcanvas device(&picture);
    trealcanvas canvas(&device, tdevicerect{0, 0, 192, 64}, floatrect(0, 0, 192, 64));
    canvas.setabort(true);
    visited.clear();
    abort = false;
    map.rasters().draw(abort, canvas);
    device.flush();
    EXPECT_EQ(visited, "");
    EXPECT_EQ(tilecache().count(), 0);
    EXPECT_EQ(picture.pixel(32, 32), background);
}

TEST_F(RasterDraw, HiddenRastersAreNotDrawn)
{
    tbit &raster = cached("orto", 64, 64, floatrect(0, 0, 64, 64));
    raster.visible = 0;
    bool called = false;
    rasterloader() = [&](tbit &, bool, bool) { called = true; };
    EXPECT_EQ(drawn(floatrect(0, 0, 64, 64), 64, 64).pixel(32, 32), background);
    EXPECT_FALSE(called);
    EXPECT_EQ(tilecache().count(), 0);
}

TEST_F(RasterDraw, ATileThatCannotBeReadIsToldOnceAndTriedAgainOnTheNextDraw)
{
    tbit &raster = cached("orto", 64, 64, floatrect(0, 0, 64, 64));
    ASSERT_EQ(raster.tiles.count(), 1);
    const tbitrect &tile = raster.tiles.at(0);
    const std::string file = raster.tiles.at(0).cachefile;
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto write = [&file](const std::string &content) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    };
    std::string damaged = bytes;
    ASSERT_GT(tile.imagesize, 0);
    damaged.replace(std::size_t(tile.imageoffset), std::size_t(tile.imagesize), std::size_t(tile.imagesize),
                    'x');
    write(damaged);
    tscriptedasker asker;
    taskerscope scope(&asker);
    for (int draw = 0; draw < 2; ++draw) {
        EXPECT_EQ(drawn(floatrect(0, 0, 64, 64), 64, 64).pixel(16, 16), background);
        EXPECT_FALSE(tilecache().contains(&tile));
    }
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_NE(asker.asked()[0].text.find(file), std::string::npos) << asker.asked()[0].text;

    write(bytes);
    EXPECT_TRUE(near(drawn(floatrect(0, 0, 64, 64), 64, 64).pixel(16, 16), cellcolour(0, 0), 3));
    EXPECT_EQ(asker.asked().size(), 1u);
}

TEST(BlitPart, SmallSourcesGoPixelByPixelLeavingWhiteOutLargerOnesAreStretched)
{
    // Left half white, right half red.
    QImage bitmap(40, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            bitmap.setPixel(x, y, x < 20 ? qRgb(255, 255, 255) : qRgb(200, 0, 0));
    struct tcase {
        QRect source;
        tdevicerect destination;
        QRgb whitepart; // what the white half leaves on the picture
    };
    const tcase cases[] = {
        {QRect(4, 0, 31, 40), tdevicerect{10, 10, 41, 50}, background},
        // Twice as large: each source pixel covers two device pixels.
        {QRect(4, 0, 31, 40), tdevicerect{10, 10, 72, 90}, background},
        {QRect(4, 0, 32, 32), tdevicerect{10, 10, 42, 42}, qRgb(255, 255, 255)},
        {QRect(0, 4, 40, 32), tdevicerect{10, 10, 90, 74}, qRgb(255, 255, 255)},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.source.width() << "x" << c.source.height() << " to "
                                          << c.destination.Right - c.destination.Left);
        QImage picture(100, 100, QImage::Format_RGB32);
        picture.fill(background);
        {
            tqpaintcanvas device(&picture);
            trealcanvas canvas(&device, tdevicerect{0, 0, 100, 100}, floatrect(0, 0, 100, 100));
            const bool abort = false;
            blitpart(canvas, abort, c.destination, c.source, bitmap);
        }
        const tdevicerect &d = c.destination;
        const double per = double(d.Right - d.Left) / c.source.width();
        for (int x = d.Left; x < d.Right; ++x) {
            // Away from the edge between the halves, which smoothing blends.
            const double sx = c.source.left() + (x - d.Left + 0.5) / per;
            if (std::abs(sx - 20) < 1)
                continue;
            const QRgb want = sx < 20 ? c.whitepart : qRgb(200, 0, 0);
            for (int y : {d.Top + 1, (d.Top + d.Bottom) / 2, d.Bottom - 2})
                EXPECT_TRUE(near(picture.pixel(x, y), want, 2)) << x << "," << y;
        }
        EXPECT_EQ(picture.pixel(d.Right, d.Bottom), background) << "nothing beyond the destination";
        EXPECT_EQ(picture.pixel(d.Left - 1, d.Top), background);
    }
}

// A reduction kept for the next paint: the same pixels as reducing on the
// picture itself; reused while source and size stay, made anew when either
// changes. A destination partly off the picture is reduced there each time.
TEST(BlitPart, AKeptReductionGivesThePixelsOfAReductionOnThePicture)
{
    QImage bitmap(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            bitmap.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255));
    struct tcase {
        QRect source;
        tdevicerect destination;
        bool anew;        // the kept piece made anew
        bool keep = true; // false: reduced on the picture, the kept piece left alone
    };
    const tcase cases[] = {
        {QRect(0, 0, 256, 256), tdevicerect{10, 20, 231, 241}, true},
        {QRect(0, 0, 256, 256), tdevicerect{150, 70, 371, 291}, false}, // moved only
        {QRect(40, 0, 216, 100), tdevicerect{150, 250, 333, 307}, true},
        {QRect(40, 0, 216, 100), tdevicerect{150, 250, 334, 307}, true},
        {QRect(0, 0, 256, 256), tdevicerect{387, 0, 420, 33}, true},
        {QRect(3, 5, 200, 200), tdevicerect{0, 0, 199, 200}, true},
        {QRect(0, 0, 256, 256), tdevicerect{-40, -7, 181, 214}, false, false},
        {QRect(0, 0, 256, 256), tdevicerect{370, 10, 470, 110}, false, false},
        {QRect(0, 0, 256, 256), tdevicerect{10, 270, 110, 370}, false, false},
    };
    auto draw = [&](const tcase &c, tscaledimage *kept) {
        QImage picture(420, 320, QImage::Format_RGB32);
        picture.fill(background);
        tqpaintcanvas device(&picture);
        trealcanvas canvas(&device, tdevicerect{0, 0, 420, 320}, floatrect(0, 0, 420, 320));
        const bool abort = false;
        blitpart(canvas, abort, c.destination, c.source, bitmap, kept);
        device.flush();
        return picture;
    };
    tscaledimage kept;
    qint64 previous = 0;
    for (const tcase &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.destination.Left << "," << c.destination.Top << " to " << c.destination.Right);
        const QImage reduced = draw(c, nullptr);
        EXPECT_EQ(differences(draw(c, &kept), reduced), 0) << "made";
        ASSERT_FALSE(kept.image.isNull());
        EXPECT_EQ(kept.image.cacheKey() != previous, c.anew);
        if (c.keep) {
            EXPECT_EQ(kept.image.width(), c.destination.Right - c.destination.Left);
        }
        previous = kept.image.cacheKey();
        EXPECT_EQ(differences(draw(c, &kept), reduced), 0) << "again";
        EXPECT_EQ(kept.image.cacheKey(), previous);
    }

    // Another bitmap of the same size is no reuse.
    QImage other = bitmap.copy();
    other.fill(qRgb(0, 90, 0));
    QImage picture(420, 320, QImage::Format_RGB32);
    {
        tqpaintcanvas device(&picture);
        trealcanvas canvas(&device, tdevicerect{0, 0, 420, 320}, floatrect(0, 0, 420, 320));
        const bool abort = false;
        blitpart(canvas, abort, cases[5].destination, cases[5].source, other, &kept);
        device.flush();
    }
    EXPECT_EQ(picture.pixel(100, 100), qRgb(0, 90, 0));

    // Enlargements stay unkept: a copy would be larger than the tile.
    tscaledimage none;
    const tcase larger{QRect(0, 0, 64, 64), tdevicerect{0, 0, 300, 300}, false, false};
    const QImage enlarged = draw(larger, nullptr);
    EXPECT_EQ(differences(draw(larger, &none), enlarged), 0);
    EXPECT_TRUE(none.image.isNull());
}

TEST(BlitPart, AnAbortStopsThePixelRoute)
{
    QImage bitmap(8, 8, QImage::Format_RGB32);
    bitmap.fill(qRgb(0, 0, 200));
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(background);
    {
        tqpaintcanvas device(&picture);
        trealcanvas canvas(&device, tdevicerect{0, 0, 100, 100}, floatrect(0, 0, 100, 100));
        const bool abort = true;
        blitpart(canvas, abort, tdevicerect{0, 0, 100, 100}, QRect(0, 0, 8, 8), bitmap);
    }
    EXPECT_EQ(picture.pixel(50, 50), background);
}

} // namespace
