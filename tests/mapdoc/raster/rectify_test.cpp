// Rectifying a raster: output size and placement of the pixel grid, every
// output pixel against the known transformation, refusals and failures that
// leave the raster and its cache file as they were, and gdalwarp's result for
// the same georeference.
#include "mapdoc/raster/rectify.h"

#include "mapdoc/document/afile.h"
#include "mapdoc/raster/bit.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/resource.h>

namespace
{

namespace fs = std::filesystem;

// The comparison with gdalwarp is skipped when this program is not there.
const char *const gdalwarppath = "/usr/bin/gdalwarp";

// Every pixel its own colour; rows come in equal pairs, so a 2:1 reduction
// has one right answer whichever row of a pair it takes.
QImage testimage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // The moduli keep each channel below 256, and the steps make neighbours differ clearly, red by
    // 7 from column to column until it wraps. A result shifted by one column therefore shows in
    // nearly every pixel.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7) % 251, (y / 2 * 13) % 251, (x * 3 + y / 2 * 5) % 241));
    return img;
}

// Image-to-map in fit coordinates: column, height - 1 - row.
struct taffine {
    // In the north row b2 goes with x and a2 with y. The initializer {0, -1, 500, 0, 1, 100} thus
    // means e = 500 - y and n = x + 100; the top left pixel of a 200 row image has y = 199 and
    // lands at (301, 100).
    double a1, b1, c1, a2, b2, c2;
    void map(double x, double y, double &e, double &n) const
    {
        e = a1 * x + b1 * y + c1;
        n = b2 * x + a2 * y + c2;
    }
};

// A file that cannot be opened gives an empty string.
std::string readbytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The fixture builds a raster whose pixels exist only in its cache file, lets a test rectify it
// and reads the result back from tiles. The folder is new for each test, so its contents can be
// counted.
class Rectify : public ::testing::Test
{
  protected:
    // The tile cache is shared between tests, so each starts with it empty.
    void SetUp() override { tilecache().flush(); }

    // A raster of the image with lossless tiles in its cache file.
    std::unique_ptr<tbit> tiled(const QImage &image, tfloatrect bounds = floatrect(0, 0, 300, 200))
    {
        // The TIFF named here is never written. Everything the tests read comes from the cache
        // file, and calcmapping has to follow the size it works from.
        auto r = std::make_unique<tbit>(bounds, &map, (dir.path() / "orto.tif").string());
        r->width = image.width();
        r->height = image.height();
        r->calcmapping();
        // The tests compare pixels for equality, which lossy tiles would break.
        r->tiles.kind = tilebmp;
        // Each level is half the size of the one before, 300 x 200, then 150 x 100, and is made
        // when the first tile of that level needs it.
        std::vector<QImage> levels{image};
        std::map<const tbitrect *, QImage> images;
        for (const ttileplace &p : tilelayout(image.width(), image.height(), r->bounds)) {
            while (static_cast<int32_t>(levels.size()) <= p.level)
                levels.push_back(levels.back().scaled(levels.back().width() / 2, levels.back().height() / 2));
            // The tile's address is the key under which its picture is found again when the cache
            // is written, so the tile is added to the list first and the picture is filed under
            // the reference that comes back.
            tbitrect &t = r->tiles.add(std::make_unique<tbitrect>(p.rect, r.get(), ""));
            t.pixelx = p.pixelx;
            t.pixely = p.pixely;
            t.level = p.level;
            images[&t] =
                levels[std::size_t(p.level)].copy(p.sourcex, p.sourcey, p.sourcewidth, p.sourceheight);
        }
        // The highest level is taken from the tiles, so this waits until all are in the list.
        r->tiles.calcmaxlevel();
        // writecache asks for the picture of one tile at a time; a tile that was not filed above
        // would throw.
        EXPECT_TRUE(r->writecache(cachefile(), [&](const tbitrect &t) { return images.at(&t); }));
        return r;
    }

    // Reference points at the corners and inside, placed by the affine.
    static void placepoints(tbit &r, const taffine &f)
    {
        // Three points settle an affine exactly. The fourth, inside the image, makes the fit
        // overdetermined, so points that disagree would leave residuals. For 300 x 200 the pixels
        // are (0, 0), (299, 0), (0, 199) and (100, 100).
        for (const auto &[x, y] :
             {std::pair{0, 0}, {r.width - 1, 0}, {0, r.height - 1}, {r.width / 3, r.height / 2}}) {
            double e, n;
            // Reference points count rows down from the top while the transformation counts up
            // from the bottom, hence the flip.
            f.map(x, r.height - 1 - y, e, n);
            r.refpoints.add(trefpoint(x, y, float(e), float(n), &r));
        }
    }

    std::string cachefile() const { return (dir.path() / "orto.BMPJORB").string(); }

    QImage imageof(tbit &r)
    {
        // The picture is put together from the tiles. It is then dropped from the raster and the
        // tile cache emptied, so the raster is back to tiles only and the next call reads the file
        // again. The returned copy keeps its pixels.
        EXPECT_TRUE(r.rebuildimage());
        QImage out = r.image ? *r.image : QImage();
        r.image.reset();
        tilecache().flush();
        return out;
    }

    kvtest::ttempdir dir{"kv_rectify"};
    tafile map;
};

// Where the centre of output pixel (i, j) lies in the source's fit
// coordinates, taken back through the known transformation.
std::pair<double, double> sourcepoint(const QImage &out, const tfloatrect &b, const taffine &f, int i, int j)
{
    // This solves the two equations for x and y by Cramer's rule. For the shift by (100, 50) with
    // bounds from 99.5 to 399.5 and 49.5 to 249.5, output pixel (0, 0) has its centre at (100,
    // 249), which goes back to x = 0, y = 199, the top left source pixel. Bottom is the northern
    // edge, so rows are taken down from it.
    const double det = f.a1 * f.a2 - f.b1 * f.b2;
    const double e = b.Left + (i + 0.5) * (b.Right - b.Left) / out.width() - f.c1;
    const double n = b.Bottom - (j + 0.5) * (b.Bottom - b.Top) / out.height() - f.c2;
    return {(f.a2 * e - f.b1 * n) / det, (-f.b2 * e + f.a1 * n) / det};
}

// A centre this close to the border of two source pixels may take either:
// the bounds are single precision.
bool neartie(std::pair<double, double> p)
{
    // The distance of a coordinate from the nearest half: 3.4999 gives 0.0001 and counts as a tie,
    // 3.4 gives 0.1 and does not.
    auto off = [](double v) { return std::fabs(std::fabs(v - std::floor(v)) - 0.5); };
    return off(p.first) < 2e-4 || off(p.second) < 2e-4;
}

// Each output pixel against the source pixel under its centre; white outside.
int mismatches(const QImage &out, const tfloatrect &b, const QImage &src, const taffine &f)
{
    int bad = 0;
    for (int j = 0; j < out.height(); ++j)
        for (int i = 0; i < out.width(); ++i) {
            const auto p = sourcepoint(out, b, f, i, j);
            if (neartie(p))
                continue;
            // Pixel centres lie on whole numbers in fit coordinates, so a source pixel reaches
            // half a unit to each side and rounding finds it.
            const int col = int(std::lround(p.first)), row = src.height() - 1 - int(std::lround(p.second));
            const bool inside = col >= 0 && col < src.width() && row >= 0 && row < src.height();
            const QRgb want = inside ? src.pixel(col, row) : qRgb(255, 255, 255);
            // The mask leaves the alpha byte out of the comparison.
            bad += (out.pixel(i, j) & 0xffffff) != (want & 0xffffff);
        }
    return bad;
}

TEST_F(Rectify, TheOutputCoversTheWholeTransformedImage)
{
    struct tcase {
        const char *what;
        taffine f;
        int32_t w, h;
        tfloatrect bounds;
    };
    // Sine and cosine of 45 degrees. The turned image is (300 + 200) * 0.7071 = 353.55 units
    // across both ways, which is rounded up to 354 pixels.
    const double r = std::sqrt(0.5);
    // The bounds reach half a source pixel beyond the outermost centres: shifted by 100, the
    // centres run from 100 to 399 and the edges from 99.5 to 399.5. With columns stretched to 2
    // units, 600 x 200 units are covered by 300 x 100 square pixels of 2 units. At 45 degrees the
    // surplus of the rounded size goes to the east and south, so the west and north edges stay
    // exact.
    const tcase cases[] = {
        // One map unit per pixel: not a row or a column is lost.
        {"translation", {1, 0, 100, 1, 0, 50}, 300, 200, floatrect(99.5f, 49.5f, 399.5f, 249.5f)},
        {"2:1", {2, 0, 0, 1, 0, 0}, 300, 100, floatrect(-1, -0.5f, 599, 199.5f)},
        {"90 degrees", {0, -1, 500, 0, 1, 100}, 200, 300, floatrect(300.5f, 99.5f, 500.5f, 399.5f)},
        // Rotated by 45 degrees: the corners of the output lie outside.
        {"45 degrees", {r, -r, 0, r, r, 0}, 354, 354, floatrect(-141.421f, -1.154f, 212.579f, 352.846f)},
    };
    const QImage src = testimage(300, 200);
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        auto raster = tiled(src);
        placepoints(*raster, c.f);
        std::string error;
        // The raster is changed in place: its size, bounds, tiles and points below are those of
        // the result.
        ASSERT_EQ(rectify(*raster, nullptr, trectifymode::fit, &error), trectifyresult::done) << error;
        EXPECT_EQ(raster->width, c.w);
        EXPECT_EQ(raster->height, c.h);
        EXPECT_NEAR(raster->bounds.Left, c.bounds.Left, 1e-3);
        EXPECT_NEAR(raster->bounds.Top, c.bounds.Top, 1e-3);
        EXPECT_NEAR(raster->bounds.Right, c.bounds.Right, 1e-3);
        EXPECT_NEAR(raster->bounds.Bottom, c.bounds.Bottom, 1e-3);
        const QImage out = imageof(*raster);
        ASSERT_EQ(out.size(), QSize(c.w, c.h));
        EXPECT_EQ(mismatches(out, raster->bounds, src, c.f), 0);
        // Only a tilted transformation has both terms, and only there do these corners fall
        // outside the source, where the result is white.
        if (c.f.b1 != 0 && c.f.a1 != 0) {
            EXPECT_EQ(out.pixel(0, 0) & 0xffffff, 0xffffffu);
            EXPECT_EQ(out.pixel(c.w - 1, c.h - 1) & 0xffffff, 0xffffffu);
        }

        // Each point moves to the output pixel it lies in.
        const double pw = (raster->bounds.Right - raster->bounds.Left) / c.w;
        const double ph = (raster->bounds.Bottom - raster->bounds.Top) / c.h;
        // A point may lie anywhere in its pixel, so it can be half a pixel from the centre in each
        // direction. The extra 1e-3 allows for single precision.
        for (int32_t i = 0; i < raster->refpoints.count(); ++i) {
            const trefpoint &p = raster->refpoints.at(i);
            SCOPED_TRACE(::testing::Message() << "point " << i);
            EXPECT_LE(std::fabs(raster->bounds.Left + (p.pixelx + 0.5) * pw - p.east), pw / 2 + 1e-3);
            EXPECT_LE(std::fabs(raster->bounds.Bottom - (p.pixely + 0.5) * ph - p.north), ph / 2 + 1e-3);
        }

        // The raster reads back from its new cache file.
        tbit read(tfloatrect{}, &map, raster->filename());
        // This raster starts with empty bounds and no points, so the values compared below can
        // only come from the cache file.
        ASSERT_TRUE(read.readcache(cachefile()));
        EXPECT_EQ(read.width, c.w);
        EXPECT_TRUE(read.bounds.equals(raster->bounds));
        ASSERT_EQ(read.refpoints.count(), raster->refpoints.count());
        for (int32_t i = 0; i < raster->refpoints.count(); ++i)
            EXPECT_EQ(read.refpoints.at(i).pixelx, raster->refpoints.at(i).pixelx);
    }
}

TEST_F(Rectify, ATranslationRepeatedKeepsTheImage)
{
    const QImage src = testimage(300, 200);
    auto raster = tiled(src);
    placepoints(*raster, {1, 0, 10, 1, 0, 20});
    // Each round works on the result of the one before, so a lost row or a shift of half a pixel
    // would add up and show.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(rectify(*raster, nullptr, trectifymode::fit), trectifyresult::done);
        // The points keep their pixels, and the fit through them stays exact.
        EXPECT_EQ(raster->refpoints.at(1).pixelx, 299);
        EXPECT_EQ(raster->refpoints.at(3).pixelx, 100);
        EXPECT_EQ(raster->refpoints.at(3).pixely, 100);
        for (int32_t i = 0; i < raster->refpoints.count(); ++i) {
            EXPECT_NEAR(raster->refpoints.at(i).residualeast, 0, 1e-3);
            EXPECT_NEAR(raster->refpoints.at(i).residualnorth, 0, 1e-3);
        }
        const QImage out = imageof(*raster);
        ASSERT_EQ(out.size(), src.size()) << "round " << round;
        EXPECT_TRUE(out == src) << "round " << round;
    }
}

TEST_F(Rectify, ARotationTurnsTheRasterAsItIsDrawn)
{
    const QImage src = testimage(300, 200);
    struct tcase {
        double degrees;
        int32_t w, h;
    };
    // No turn must return the very same image, and a quarter turn swaps width and height.
    for (const tcase c : {tcase{0, 300, 200}, tcase{90, 200, 300}}) {
        SCOPED_TRACE(c.degrees);
        auto raster = tiled(src, floatrect(1000, 2000, 1300, 2200));
        const tfloatrect before = raster->bounds;
        // The third point's map position turned about the second's.
        const std::pair<int32_t, int32_t> pixels[] = {{10, 10}, {50, 150}, {250, 60}};
        float e2, n2;
        // The second point is the pivot. Its own offsets are zero, so it keeps its map position at
        // every angle.
        raster->pixeltomap(pixels[1].first, pixels[1].second, e2, n2);
        const double t = c.degrees * M_PI / 180;
        for (const auto &[x, y] : pixels) {
            float e, n;
            raster->pixeltomap(x, y, e, n);
            // The third point lies roughly 200 east and 90 north of the pivot. A quarter turn
            // sends (200, 90) to (-90, 200), which is counter-clockwise with north up.
            const double de = e - e2, dn = n - n2;
            raster->refpoints.add(trefpoint(x, y, float(e2 + std::cos(t) * de - std::sin(t) * dn),
                                            float(n2 + std::sin(t) * de + std::cos(t) * dn), raster.get()));
        }
        std::string error;
        ASSERT_EQ(rectify(*raster, nullptr, trectifymode::rotation, &error), trectifyresult::done) << error;
        EXPECT_EQ(raster->width, c.w);
        EXPECT_EQ(raster->height, c.h);
        const QImage out = imageof(*raster);
        if (c.degrees == 0) {
            EXPECT_TRUE(raster->bounds.equals(before));
            EXPECT_EQ(out, src);
        } else {
            // Turned counter-clockwise: the source's top right corner is now top left.
            EXPECT_EQ(out.pixel(0, 0), src.pixel(299, 0));
            // The same turn brings the bottom left corner of the source to the bottom right.
            EXPECT_EQ(out.pixel(199, 299), src.pixel(0, 199));
        }
    }
}

// The raster's record and cache file, to see that nothing changed.
struct tsnapshot {
    std::string record, cache;
    double coefficients[6];
    // The coefficients are compared without tolerance, since a refused or failed call must not
    // even recompute them to nearly the same values.
    bool operator==(const tsnapshot &o) const
    {
        return record == o.record && cache == o.cache &&
               std::equal(std::begin(coefficients), std::end(coefficients), std::begin(o.coefficients));
    }
};

tsnapshot snapshot(const tbit &r)
{
    tsnapshot s;
    r.store(s.record);
    // The size and the number of tiles are added to the record so that a change in either shows
    // whatever the record holds.
    s.record += ' ' + std::to_string(r.width) + 'x' + std::to_string(r.height) + ' ' +
                std::to_string(r.tiles.count());
    // The whole cache file is kept, so even a rewrite with other bytes is noticed.
    s.cache = readbytes(r.tiles.cachefile);
    const double c[] = {r.a1, r.b1, r.c1, r.a2, r.b2, r.c2};
    std::copy(std::begin(c), std::end(c), s.coefficients);
    return s;
}

TEST_F(Rectify, PointsThatFixNoTransformationAreRefused)
{
    struct tcase {
        const char *what;
        std::vector<std::pair<int32_t, int32_t>> pixels;
        uint8_t helmert;
        trectifyresult result;
    };
    // An affine has six unknowns and each point gives two equations, so it takes three points that
    // are not on one line; in the second case every row is half its column. A similarity has four
    // unknowns and needs two different pixels. A single point is too few for either and has its
    // own result.
    const tcase cases[] = {
        {"two points, affine", {{0, 0}, {299, 199}}, 0, trectifyresult::refused},
        {"on one line", {{0, 0}, {100, 50}, {200, 100}}, 0, trectifyresult::refused},
        {"one pixel, similarity", {{40, 40}, {40, 40}}, 1, trectifyresult::refused},
        // Too few for any fit: nothing is said.
        {"one point", {{10, 10}}, 0, trectifyresult::toofew},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        auto raster = tiled(testimage(300, 200));
        raster->helmert = c.helmert;
        for (const auto &[x, y] : c.pixels)
            raster->refpoints.add(trefpoint(x, y, float(x * 2), float(y * 3), raster.get()));
        // Fitted before with one more point, left out now: the earlier
        // coefficients are no transformation for the points left.
        raster->refpoints.add(trefpoint(250, 20, 500, 60, raster.get()));
        // Together with the point above and the next one, this spreads the points enough for every
        // case to be fitted once.
        raster->refpoints.add(trefpoint(20, 180, 40, 540, raster.get()));
        raster->refpoints.add(trefpoint(280, 190, 560, 570, raster.get()));
        ASSERT_EQ(raster->fit(false), tfitresult::fitted);
        // Going down from the end, this switches off just the three added points: with two points
        // of the case there are five in all, and indices 4, 3 and 2 are left out.
        for (int32_t i = raster->refpoints.count(); i-- > int32_t(c.pixels.size());)
            raster->refpoints.at(i).participates = 0;
        // Taken after the flags have changed, so that only what rectify does can make a
        // difference.
        const tsnapshot before = snapshot(*raster);
        std::string error;
        EXPECT_EQ(rectify(*raster, nullptr, trectifymode::fit, &error), c.result);
        // A refusal comes with a reason, while too few points leave the message empty.
        EXPECT_EQ(error.empty(), c.result == trectifyresult::toofew) << error;
        EXPECT_TRUE(snapshot(*raster) == before);
        EXPECT_FALSE(raster->image);
    }
}

TEST_F(Rectify, AFailedWriteLeavesRasterAndCacheAsTheyWere)
{
    auto raster = tiled(testimage(300, 200));
    placepoints(*raster, {0.5, 0.5, 0, -0.5, 0.5, 0});
    // Fitting beforehand puts the coefficients of these points into the snapshot, so a fit inside
    // rectify from the same points does not count as a change.
    raster->fit(false);
    const tsnapshot before = snapshot(*raster);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that rectify can report.
    const auto oldhandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again.
    small.rlim_cur = 4000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    // The result is stored and judged later, because the limit holds for the whole process and has
    // to be lifted before the test writes anything else.
    const trectifyresult result = rectify(*raster, nullptr, trectifymode::fit, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldhandler);

    EXPECT_EQ(result, trectifyresult::failed);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(snapshot(*raster) == before);
    // The one entry is the cache file of the raster.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no temporary file is left";
    // The old tiles still read.
    EXPECT_EQ(imageof(*raster), testimage(300, 200));
}

TEST_F(Rectify, TilesThatCannotBeReadLeaveTheRasterAsItWas)
{
    auto raster = tiled(testimage(300, 200));
    placepoints(*raster, {1, 0.2, 0, 1, 0, 0});
    {
        // Opened for reading and writing, the file keeps its length and only four bytes at the
        // start of the first tile's picture change. The block closes it so that the snapshot below
        // reads the damaged bytes.
        std::fstream f(cachefile(), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(raster->tiles.at(0).imageoffset);
        f.write("XXXX", 4);
    }
    const tsnapshot before = snapshot(*raster);
    std::string error;
    EXPECT_EQ(rectify(*raster, nullptr, trectifymode::fit, &error), trectifyresult::failed);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(snapshot(*raster) == before);
}

// Returns what the command prints to standard output; its error output comes along only if the
// command redirects it. If the command cannot be started the result is empty.
std::string run(const std::string &command)
{
    std::string out;
    if (FILE *p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

TEST_F(Rectify, PixelsAsGdalwarpResamplesTheSameGeoreference)
{
    if (!fs::exists(gdalwarppath))
        GTEST_SKIP() << "gdalwarp (gdal-bin) is not installed";
    const QImage src = testimage(300, 200);
    const double t = 0.37;
    // The first case turns the image with steps of 0.8 along a row and 1.3 along a column, still
    // at right angles. The second is sheared, so its axes are not perpendicular.
    const taffine cases[] = {
        {0.8 * std::cos(t), -1.3 * std::sin(t), 40, 1.3 * std::cos(t), 0.8 * std::sin(t), 70},
        {1.1, 0.35, -20, 0.9, -0.2, 15},
    };
    for (const taffine &f : cases) {
        SCOPED_TRACE(f.a1);
        auto raster = tiled(src);
        placepoints(*raster, f);
        // The world file needs the coefficients of the source image, so they are fitted and
        // written out before rectify changes the raster.
        ASSERT_EQ(raster->fit(false), tfitresult::fitted);
        // The fitted georeference as a world file: the top left pixel's
        // centre and the steps of a column and a row.
        const fs::path png = dir.path() / "source.png", out = dir.path() / "warped.bmp";
        ASSERT_TRUE(src.save(QString::fromStdString(png.string()), "PNG"));
        {
            // A world file counts rows downwards, so the row step is the negated y step and its
            // origin, the top left pixel, has y = h - 1. In the second case that is 0.35 * 199 -
            // 20 = 49.65 east and 0.9 * 199 + 15 = 194.1 north.
            const int h = src.height();
            std::ofstream world(dir.path() / "source.pgw");
            // Seventeen digits carry a double through text unchanged.
            world.precision(17);
            world << raster->a1 << '\n'
                  << raster->b2 << '\n'
                  << -raster->b1 << '\n'
                  << -raster->a2 << '\n'
                  << raster->b1 * (h - 1) + raster->c1 << '\n'
                  << raster->a2 * (h - 1) + raster->c2 << '\n';
        }
        ASSERT_EQ(rectify(*raster, nullptr, trectifymode::fit), trectifyresult::done);
        const tfloatrect &b = raster->bounds;
        char command[1024];
        // Both programs get the same grid: the bounds as west, south, east, north, where Top is
        // the southern edge, and the same size in pixels. Nearest neighbour with no approximation
        // of the transformation (-et 0) picks single source pixels, and 255 makes the outside
        // white. Nine digits are enough for the single precision bounds, and -overwrite lets the
        // second case reuse the file name.
        std::snprintf(
            command, sizeof command,
            "%s -q -overwrite -of BMP -r near -et 0 -wo INIT_DEST=255 -te %.9g %.9g %.9g %.9g -ts %d %d "
            "'%s' '%s' 2>&1",
            gdalwarppath, double(b.Left), double(b.Top), double(b.Right), double(b.Bottom), raster->width,
            raster->height, png.c_str(), out.c_str());
        const std::string said = run(command);
        const QImage theirs(QString::fromStdString(out.string()));
        // What the command printed is shown if it left no readable picture.
        ASSERT_FALSE(theirs.isNull()) << said;
        const QImage ours = imageof(*raster);
        ASSERT_EQ(ours.size(), theirs.size());
        // Pixels inside must agree completely, ties aside. The outermost rows and columns are
        // counted apart and may differ in a tenth of width plus height, so 50 pixels for a 300 x
        // 200 result.
        int inner = 0, ring = 0;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x)
                if ((ours.pixel(x, y) & 0xffffff) != (theirs.pixel(x, y) & 0xffffff) &&
                    !neartie(sourcepoint(ours, b, f, x, y))) {
                    const bool edge = x == 0 || y == 0 || x == ours.width() - 1 || y == ours.height() - 1;
                    ++(edge ? ring : inner);
                }
        EXPECT_EQ(inner, 0);
        EXPECT_LE(ring, (ours.width() + ours.height()) / 10);
    }
}

} // namespace
