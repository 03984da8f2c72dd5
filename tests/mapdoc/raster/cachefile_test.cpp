// The tiled cache file: tiles written and read back pixel for pixel (within
// JPEG's loss), both header layouts, the origin shift, the header rewritten
// beside the images, a stale or damaged file refused, and the full image
// rebuilt from the tiles.
#include "mapdoc/raster/cachefile.h"

#include "mapdoc/document/afile.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/resource.h>

namespace
{

namespace fs = std::filesystem;

// One test is skipped where this program is absent; the rebuild test then leaves out just its
// outside check.
const char *const gdalinfopath = "/usr/bin/gdalinfo";

// Smooth enough for JPEG, different in every tile.
QImage testimage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // Red grows across, green downwards and blue along both. The divisions keep a channel below
    // 255: with w = 600 the last column gives 599 * 255 / 600 = 254.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x + 2 * y) * 255 / (w + 2 * h)));
    return img;
}

// Largest channel difference, and the mean one.
std::pair<int, double> difference(const QImage &a, const QImage &b)
{
    // Both loops run over the size of a, so the two images must be equally large; expectsimilar
    // checks that before it calls.
    int most = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                most = std::max(most, std::abs(d));
                sum += std::abs(d);
            }
        }
    // The sum covers three channels per pixel, hence the 3.0, which also keeps the division from
    // being done in integers.
    return {most, sum / (3.0 * a.width() * a.height())};
}

void expectsimilar(const QImage &got, const QImage &want, uint8_t kind)
{
    ASSERT_EQ(got.size(), want.size());
    const auto [most, mean] = difference(got, want);
    // BMP tiles lose nothing and must match exactly. JPEG may be off by 24 of 255 in a single
    // channel value but by no more than 3 on average, so a tile from the wrong place fails even
    // where the colours are close.
    if (kind == tilebmp) {
        EXPECT_EQ(most, 0);
    } else {
        EXPECT_LE(most, 24);
        EXPECT_LE(mean, 3.0);
    }
}

// Binary mode keeps the offsets into the returned string equal to offsets in the file.
std::string readbytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writebytes(const fs::path &p, std::string_view bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// Returns what the command prints on standard output, or an empty string if it cannot be started.
// The exit status is dropped, so callers judge by the text.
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

// Shared ground for the cache tests: tiled builds a raster and notes in expected the pixels each
// of its tiles should hold, source hands those to writecache, and expecttiles compares what a
// second raster reads back. The notes are keyed by tile address, so the raster from tiled must
// stay alive as long as they are looked up.
class CacheFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Tiles kept from an earlier test could otherwise answer for files of the same kind
        // written here.
        tilecache().flush();
        map.originx = 1000;
        map.originy = 2000;
    }

    // A raster of the image cut into its levels by halving, with the image
    // each tile should hold.
    std::unique_ptr<tbit> tiled(const QImage &image, uint8_t kind = tilejpeg)
    {
        // The bounds measure 600 by 300, so the 600 by 300 test image gets one pixel per map unit.
        auto r =
            std::make_unique<tbit>(floatrect(10, 20, 610, 320), &map, (dir.path() / "orto.tif").string());
        r->width = image.width();
        r->height = image.height();
        r->calcmapping();
        r->refpoints.add(trefpoint(0, 299, 10, 20, r.get()));
        r->refpoints.add(trefpoint(599, 0, 610, 320, r.get()));
        r->tiles.kind = kind;
        // Level 0 is the full image, and a further level is made when the layout first names it:
        // 600 by 300, then 300 by 150, then 150 by 75.
        std::vector<QImage> levels{image};
        for (const ttileplace &p : tilelayout(image.width(), image.height(), r->bounds)) {
            while (static_cast<int32_t>(levels.size()) <= p.level) {
                const QImage &last = levels.back();
                levels.push_back(last.scaled(last.width() / 2, last.height() / 2, Qt::IgnoreAspectRatio,
                                             Qt::SmoothTransformation));
            }
            tbitrect &t = r->tiles.add(std::make_unique<tbitrect>(p.rect, r.get(), ""));
            t.pixelx = p.pixelx;
            t.pixely = p.pixely;
            t.level = p.level;
            // The source rectangle counts in pixels of the tile's own level, so the copy comes
            // from that level's image. The tile is held by pointer, and its address stays a valid
            // key while more tiles are added.
            expected[&t] = levels[static_cast<std::size_t>(p.level)].copy(p.sourcex, p.sourcey, p.sourcewidth,
                                                                          p.sourceheight);
        }
        // Has to follow the last add, since the highest level is known only then.
        r->tiles.calcmaxlevel();
        return r;
    }

    ttileimagesource source()
    {
        // at throws for a tile that tiled did not make, so a raster read from a file cannot use
        // this source by mistake.
        return [this](const tbitrect &t) { return expected.at(&t); };
    }

    // Every tile of the read raster against the tile of the same place.
    void expecttiles(tbit &read, const tbit &written, uint8_t kind)
    {
        // The count is asserted first because the loop indexes both rasters alike; tiles are
        // expected back in the order they were written.
        ASSERT_EQ(read.tiles.count(), written.tiles.count());
        for (int32_t i = 0; i < read.tiles.count(); ++i) {
            SCOPED_TRACE(::testing::Message() << "tile " << i);
            tbitrect &t = read.tiles.at(i);
            const tbitrect &w = written.tiles.at(i);
            EXPECT_EQ(t.level, w.level);
            EXPECT_EQ(t.pixelx, w.pixelx);
            EXPECT_EQ(t.pixely, w.pixely);
            EXPECT_EQ(t.kind, kind);
            std::string error;
            // Reading the header brings in no pixels that this check could rely on; loadimage
            // fetches them, and bitmap is used only once it has succeeded.
            ASSERT_TRUE(t.loadimage(&error)) << error;
            expectsimilar(*t.bitmap, expected.at(&w), kind);
        }
    }

    kvtest::ttempdir dir{"kv_rastercache"};
    // The rasters point to this map as their owner; as a member of the fixture it outlives those
    // made in a test body.
    tafile map;
    std::map<const tbitrect *, QImage> expected;
};

TEST_F(CacheFile, EveryTileReadsBackAtItsPlace)
{
    for (const uint8_t kind : {tilejpeg, tilebmp}) {
        SCOPED_TRACE(int(kind));
        // The tiles of the previous pass are freed by now, so their addresses are no longer valid
        // keys.
        expected.clear();
        auto written = tiled(testimage(600, 300), kind);
        // Level 0 has six tiles in three columns and two rows, level 1 has two and level 2 has
        // one.
        ASSERT_EQ(written->tiles.count(), 6 + 2 + 1);
        const std::string file = (dir.path() / "orto.BMPJORB").string();
        ASSERT_TRUE(written->writecache(file, source()));
        EXPECT_EQ(fs::directory_iterator(dir.path())->path(), file) << "nothing else is left beside it";

        // Starts with empty bounds and no size, so the values checked below can only come from the
        // file. Its map has the same origin as the writer's, so nothing is shifted.
        tbit read(tfloatrect{}, &map, (dir.path() / "orto.tif").string());
        ASSERT_TRUE(read.readcache(file));
        EXPECT_TRUE(read.bounds.equals(written->bounds));
        EXPECT_EQ(read.width, 600);
        EXPECT_EQ(read.height, 300);
        EXPECT_EQ(read.tiles.maxlevel, 2);
        EXPECT_EQ(read.tiles.cachefile, file);
        ASSERT_EQ(read.refpoints.count(), 2);
        EXPECT_EQ(read.refpoints.at(1).east, 610);
        EXPECT_EQ(read.refpoints.at(1).owner, &read);
        // The scale follows from the size and bounds read, 600 / 600, so the mapping has been
        // worked out after reading.
        EXPECT_FLOAT_EQ(read.scalex, 1);
        expecttiles(read, *written, kind);
    }
}

TEST_F(CacheFile, TileImagesAreJpegStreamsOthersRead)
{
    if (!fs::exists(gdalinfopath))
        GTEST_SKIP() << "gdalinfo (gdal-bin) is not installed";
    auto written = tiled(testimage(600, 300));
    const std::string file = (dir.path() / "orto.BMPJORB").string();
    ASSERT_TRUE(written->writecache(file, source()));
    const std::string bytes = readbytes(file);
    for (int32_t i = 0; i < written->tiles.count(); ++i) {
        // writecache has noted in the written tiles where their images went, so no header needs to
        // be read here.
        const tbitrect &t = written->tiles.at(i);
        SCOPED_TRACE(::testing::Message() << "tile " << i);
        ASSERT_GT(t.imageoffset, 0);
        const fs::path one = dir.path() / "one.jpg";
        // Cuts out exactly the bytes of one image: a wrong offset or size leaves a file that
        // another decoder rejects or reports differently.
        writebytes(one, bytes.substr(std::size_t(t.imageoffset), std::size_t(t.imagesize)));
        // The quotes keep a path with spaces whole, and 2>&1 puts the error text into the message
        // of a failed check.
        const std::string info = run(std::string(gdalinfopath) + " '" + one.string() + "' 2>&1");
        const QImage &want = expected.at(&t);
        EXPECT_NE(info.find("Driver: JPEG/"), std::string::npos) << info;
        EXPECT_NE(info.find("Size is " + std::to_string(want.width()) + ", " + std::to_string(want.height())),
                  std::string::npos)
            << info;
        EXPECT_NE(info.find("Band 3"), std::string::npos) << "24 bits";
    }
}

TEST_F(CacheFile, AnOriginOfAnotherMapMovesTheRaster)
{
    auto written = tiled(testimage(600, 300));
    const std::string file = (dir.path() / "orto.BMPJORB").string();
    ASSERT_TRUE(written->writecache(file, source()));
    const std::string bytes = readbytes(file);

    tafile other;
    // The origin lies 500 further south than the writer's 2000. To stay at the same absolute
    // place, the raster's north grows by 500: 2000 + 20 = 1500 + 520. East has the same origin and
    // does not move.
    other.originx = 1000;
    other.originy = 1500;
    // Any value below 4 after the scale range is a version of the current layout.
    for (const int32_t version : {2, 1, 0, -1}) {
        SCOPED_TRACE(version);
        std::string patched = bytes;
        // The version follows 16 bytes of bounds and 2 of scale range. The patch starts from the
        // untouched bytes on each pass.
        std::memcpy(patched.data() + 18, &version, 4);
        writebytes(file, patched);
        tbit read(tfloatrect{}, &other, "orto.tif");
        ASSERT_TRUE(read.readcache(file));
        EXPECT_TRUE(read.bounds.equals(floatrect(10, 520, 610, 820)));
        EXPECT_EQ(read.refpoints.at(0).north, 520);
        EXPECT_EQ(read.tiles.at(0).bounds.Bottom, written->tiles.at(0).bounds.Bottom + 500);
        EXPECT_EQ(read.tiles.at(0).bounds.Left, written->tiles.at(0).bounds.Left);
    }
}

// A file of the older layout, as a writer of that layout makes it: no
// version, no origin; one tile with its JPEG image.
std::string olderlayout(const QImage &tile, int32_t &imagebytes)
{
    // Writes the low byte first whatever the order of the machine, as the file has it.
    auto u32 = [](std::string &s, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s.push_back(char(v >> (8 * i)));
    };
    auto f32 = [&](std::string &s, float v) {
        // The float's bit pattern is copied, not its value converted.
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u32(s, u);
    };
    QByteArray jpeg;
    {
        // The inner block ends the buffer's life before the size of the byte array is taken.
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        tile.convertToFormat(QImage::Format_RGB888).save(&b, "JPG");
    }
    imagebytes = int32_t(jpeg.size());
    std::string s;
    for (float v : {0.0f, 0.0f, 256.0f, 128.0f})
        f32(s, v);
    // The length has to be given, because the leading zero byte would end the literal at once. The
    // two bytes are the scale range 0 to 20.
    s += std::string("\x00\x14", 2);
    const std::string name = "C:\\old\\sheet.bmp";
    // Strings are stored as a length and then their bytes, with no closing zero.
    u32(s, uint32_t(name.size()));
    s += name;
    s.push_back(1);
    u32(s, 1); // one reference point
    u32(s, 5);
    u32(s, 6);
    f32(s, 7);
    f32(s, 8);
    s.push_back(1);
    u32(s, 256);
    u32(s, 128);
    s.push_back(2);
    const std::string cache = "C:\\old\\sheet.BMPJORB";
    u32(s, uint32_t(cache.size()));
    s += cache;
    // Remembers where the end offset belongs. It is known only after the image has been appended,
    // so eight zero bytes hold its place and are overwritten below.
    const std::size_t endat = s.size();
    s += std::string(8, '\0');
    u32(s, 1);
    for (float v : {0.0f, 0.0f, 256.0f, 128.0f})
        f32(s, v);
    s += std::string("\x00\x14", 2);
    // The image starts behind the offset itself, 8 bytes, and the three 4-byte fields after it.
    const uint64_t offset = s.size() + 8 + 4 + 4 + 4;
    for (int i = 0; i < 8; ++i)
        s.push_back(char(offset >> (8 * i)));
    u32(s, 0);
    u32(s, 0);
    u32(s, 0);
    s.append(jpeg.constData(), std::size_t(jpeg.size()));
    // The end offset equals the length of the whole file.
    const uint64_t end = s.size();
    for (int i = 0; i < 8; ++i)
        s[endat + std::size_t(i)] = char(end >> (8 * i));
    return s;
}

TEST_F(CacheFile, TheOlderLayoutReadsWithoutMovingTheRaster)
{
    const QImage tile = testimage(256, 128);
    int32_t imagebytes = 0;
    const fs::path file = dir.path() / "sheet.BMPJORB";
    writebytes(file, olderlayout(tile, imagebytes));

    tbit read(tfloatrect{}, &map, "sheet.bmp");
    ASSERT_TRUE(read.readcache(file.string()));
    // The map has the origin (1000, 2000), but this layout stores none to compare with, so the
    // bounds are taken as they stand.
    EXPECT_TRUE(read.bounds.equals(floatrect(0, 0, 256, 128)));
    EXPECT_EQ(read.range, (tscalerange{0, 20}));
    EXPECT_EQ(read.filename(), "sheet.bmp") << "the stored name is not taken";
    ASSERT_EQ(read.refpoints.count(), 1);
    EXPECT_EQ(read.refpoints.at(0).north, 8);
    ASSERT_EQ(read.tiles.count(), 1);
    // No field written by olderlayout holds the image's length, so the reader has to work it out;
    // with one tile it is the end offset less the image offset.
    EXPECT_EQ(read.tiles.at(0).imagesize, imagebytes);
    ASSERT_TRUE(read.tiles.at(0).loadimage());
    expectsimilar(*read.tiles.at(0).bitmap, tile, tilejpeg);
}

TEST_F(CacheFile, AGrownHeaderIsRewrittenBesideTheImages)
{
    auto written = tiled(testimage(600, 300));
    const std::string file = (dir.path() / "orto.BMPJORB").string();
    ASSERT_TRUE(written->writecache(file, source()));
    tbit read(tfloatrect{}, &map, "orto.tif");
    ASSERT_TRUE(read.readcache(file));

    // Ten more points: written in place the header would cover the first image.
    for (int i = 0; i < 10; ++i)
        read.refpoints.add(trefpoint(i, i, float(i), float(i), &read));
    // Moving a visible raster also rewrites the header of its cache file. Ten points of 17 bytes
    // make that header 170 bytes longer.
    ASSERT_TRUE(read.setposition(floatrect(100, 200, 1300, 800)));

    tbit again(tfloatrect{}, &map, "orto.tif");
    ASSERT_TRUE(again.readcache(file));
    EXPECT_TRUE(again.bounds.equals(floatrect(100, 200, 1300, 800)));
    // The 2 points from tiled and the 10 added.
    EXPECT_EQ(again.refpoints.count(), 12);
    EXPECT_TRUE(again.tiles.at(0).bounds.equals(read.tiles.at(0).bounds));
    expecttiles(again, *written, tilejpeg);
    // The raster that rewrote the file finds its tiles where they now are.
    for (int32_t i = 0; i < read.tiles.count(); ++i) {
        // Drops a bitmap held in memory, so that loadimage has to use the offset noted for the
        // rewritten file.
        read.tiles.at(i).releaseimage();
        ASSERT_TRUE(read.tiles.at(i).loadimage()) << i;
        expectsimilar(*read.tiles.at(i).bitmap, expected.at(&written->tiles.at(i)), tilejpeg);
    }
}

TEST_F(CacheFile, ARasterReadFromItsCacheWritesItsImagesAsTheyWere)
{
    auto written = tiled(testimage(600, 300));
    const std::string file = (dir.path() / "orto.BMPJORB").string();
    ASSERT_TRUE(written->writecache(file, source()));
    tbit read(tfloatrect{}, &map, "orto.tif");
    ASSERT_TRUE(read.readcache(file));
    // One tile in memory, the others only in the file.
    ASSERT_TRUE(read.tiles.at(4).loadimage());

    const std::string copy = (dir.path() / "copy.BMPJORB").string();
    // Without a source the images come from the raster itself: the bitmap of a loaded tile, the
    // old file's bytes for the rest.
    ASSERT_TRUE(read.writecache(copy));
    // The tiles now belong to the copy, so later loads read from there.
    EXPECT_EQ(read.tiles.at(0).cachefile, copy);
    const std::string from = readbytes(file), to = readbytes(copy);
    tbit again(tfloatrect{}, &map, "orto.tif");
    ASSERT_TRUE(again.readcache(copy));
    for (int32_t i = 0; i < again.tiles.count(); ++i) {
        if (i == 4)
            continue; // encoded anew from its bitmap
        const tbitrect &w = written->tiles.at(i), &a = again.tiles.at(i);
        // The offsets differ between the files, so each side uses its own. Equal bytes mean the
        // images were carried over without a second round of JPEG loss.
        EXPECT_EQ(to.substr(std::size_t(a.imageoffset), std::size_t(a.imagesize)),
                  from.substr(std::size_t(w.imageoffset), std::size_t(w.imagesize)))
            << i;
    }
    // This includes tile 4, which has been through JPEG twice and must still be within the limits.
    expecttiles(again, *written, tilejpeg);
}

TEST_F(CacheFile, ACacheOfAnotherImageOfTheSameNameIsStale)
{
    const fs::path image = dir.path() / "orto.tif";
    writebytes(image, "the first image");
    auto written = tiled(testimage(300, 200));
    // Set before writecache, so that the file records which image it was made from.
    written->source = timagesource::of(image.string());
    ASSERT_TRUE(written->source.known());
    const std::string file = (dir.path() / "orto.BMPJORB").string();
    ASSERT_TRUE(written->writecache(file, source()));

    tbit read(tfloatrect{}, &map, "orto.tif");
    // With an image path given, the recorded source is compared with that image; without one the
    // cache is accepted as it is.
    EXPECT_TRUE(read.readcache(file, image.string()));
    EXPECT_EQ(read.source, written->source);
    EXPECT_TRUE(read.readcache(file)) << "no image to compare with";

    fs::create_directory(dir.path() / "other");
    writebytes(dir.path() / "other" / "orto.tif", "another image, same name");
    tbit other(tfloatrect{}, &map, "orto.tif");
    EXPECT_FALSE(other.readcache(file, (dir.path() / "other" / "orto.tif").string()));
    EXPECT_EQ(other.tiles.count(), 0);
    // The path is now the recorded one, but the contents have changed, so the cache is stale as
    // well.
    writebytes(image, "the first image, edited");
    EXPECT_FALSE(other.readcache(file, image.string()));

    // A reader of version 1 skips the name field whole: the version stays
    // below 4 and the name length covers the source.
    const std::string bytes = readbytes(file);
    int32_t version = 0, namelength = 0;
    std::memcpy(&version, bytes.data() + 18, 4);
    // The name length is at byte 38 and the name starts at 42. If the length covered the name
    // alone, the byte after it would belong to the source and not be the visible flag.
    std::memcpy(&namelength, bytes.data() + 38, 4);
    EXPECT_LT(version, 4);
    EXPECT_EQ(bytes[std::size_t(42 + namelength)], 1) << "the visible flag follows the name";
}

TEST_F(CacheFile, ADamagedFileIsRefusedAndLeavesTheRasterAsItWas)
{
    auto written = tiled(testimage(300, 200));
    const std::string file = (dir.path() / "orto.BMPJORB").string();
    ASSERT_TRUE(written->writecache(file, source()));
    const std::string bytes = readbytes(file);
    const fs::path damaged = dir.path() / "damaged.BMPJORB";

    tbit read(tfloatrect{}, &map, "orto.tif");
    ASSERT_TRUE(read.readcache(file));
    // The stored record has neither tiles nor pixel size, so the tile count and the width are
    // added to the snapshot.
    auto unchanged = [&] {
        std::string now;
        read.store(now);
        return now + std::to_string(read.tiles.count()) + "," + std::to_string(read.width);
    };
    const std::string before = unchanged();

    // Cut anywhere, the file is refused: its end offset lies past its end.
    for (std::size_t n = 0; n < bytes.size(); n += n < 600 ? 1 : 211) {
        writebytes(damaged, bytes.substr(0, n));
        EXPECT_FALSE(read.readcache(damaged.string())) << n;
    }
    EXPECT_EQ(unchanged(), before);

    // Any header byte changed: read or refused, never past the file, and
    // the tiles that read load or fail cleanly.
    tcacheheader header;
    std::istringstream in(bytes);
    // Parsed here only to learn where the header ends.
    ASSERT_TRUE(readcacheheader(in, nullptr, file, header));
    for (std::size_t at = 0; at < header.headerend; ++at) {
        std::string bad = bytes;
        // Odd positions flip the top bit and even ones the lower seven, so the byte always
        // changes: 0x01 becomes 0x81 or 0x7e.
        bad[at] = static_cast<char>(bad[at] ^ (at % 2 ? 0x80 : 0x7f));
        writebytes(damaged, bad);
        tbit probe(tfloatrect{}, &map, "orto.tif");
        // Either outcome is allowed, since a changed coordinate or name byte still makes a
        // readable header. The results of loadimage are ignored too; what counts is that the loads
        // return.
        if (probe.readcache(damaged.string()))
            for (int32_t i = 0; i < probe.tiles.count(); ++i)
                probe.tiles.at(i).loadimage();
    }
    EXPECT_FALSE(read.readcache((dir.path() / "missing.BMPJORB").string()));
}

TEST_F(CacheFile, AFailedWriteLeavesTheFileAsItWas)
{
    auto written = tiled(testimage(300, 200));
    const int64_t offset = written->tiles.at(0).imageoffset;
    const fs::path missing = dir.path() / "missing" / "orto.BMPJORB";
    EXPECT_FALSE(written->writecache(missing.string(), source()));
    EXPECT_FALSE(fs::exists(missing));

    // A disk that fills up half-way through the images.
    const fs::path file = dir.path() / "orto.BMPJORB";
    writebytes(file, "the cache as it was");
    // The limit on file size stands in for a full disk: a write beyond it fails.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process; ignored, it lets the write return an error instead.
    const auto oldhandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again without special rights.
    small.rlim_cur = 2000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit is back, because the test's own output may go
    // to a file as well.
    const bool ok = written->writecache(file.string(), source());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldhandler);
    EXPECT_FALSE(ok);
    // The old contents can survive only if the new file is built elsewhere and takes this name
    // once it is complete.
    EXPECT_EQ(readbytes(file), "the cache as it was");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no temporary file is left";
    // A failed write must not leave the tiles with offsets into a file that never came to be.
    EXPECT_EQ(written->tiles.at(0).imageoffset, offset);
}

TEST_F(CacheFile, TheFullImageIsRebuiltFromTheTiles)
{
    const QImage image = testimage(600, 300);
    auto written = tiled(image);
    const std::string file = (dir.path() / "orto.BMPJORB").string();
    ASSERT_TRUE(written->writecache(file, source()));
    tbit read(tfloatrect{}, &map, "orto.tif");
    ASSERT_TRUE(read.readcache(file));

    const fs::path bmp = dir.path() / "full.bmp";
    // The raster was read from its cache and has no full image, so savebmp has to put one together
    // from the tiles.
    ASSERT_TRUE(read.savebmp(bmp.string()));
    EXPECT_FALSE(read.image) << "the raster keeps no full image";
    QImage saved(QString::fromStdString(bmp.string()), "BMP");
    // BMP adds no loss of its own, so the limits for one round of JPEG apply.
    expectsimilar(saved, image, tilejpeg);
    if (fs::exists(gdalinfopath)) {
        const std::string info = run(std::string(gdalinfopath) + " '" + bmp.string() + "' 2>&1");
        EXPECT_NE(info.find("Driver: BMP/"), std::string::npos) << info;
        EXPECT_NE(info.find("Size is 600, 300"), std::string::npos) << info;
    }

    // A tile that cannot be read leaves no half image behind.
    writebytes(file, readbytes(file).substr(0, std::size_t(read.tiles.at(3).imageoffset)));
    // Bitmaps still in memory would let the rebuild succeed without touching the shortened file.
    for (int32_t i = 0; i < read.tiles.count(); ++i)
        read.tiles.at(i).releaseimage();
    EXPECT_FALSE(read.rebuildimage());
    EXPECT_FALSE(read.image);
}

} // namespace
