// Loading a raster: placement by sheet name, world file or resolution, the
// hidden raster decoded once shown, the cache file read back instead of the
// image and rebuilt when the image changed, a failed build, and the tiles of
// a large image against the windows gdal_translate cuts from it.
#include "mapdoc/raster/loadraster.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/progress.h"
#include "geodesy/csystem.h"
#include "layers/raster/rasterfile.h"
#include "layers/raster/rasterimage.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/raster/rasterlist.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/support/tempdir.h"

#include <QImage>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace
{

namespace fs = std::filesystem;

// Smooth for JPEG, and different enough from tile to tile that a shifted
// window shows.
QRgb pattern(int x, int y, int w, int h)
{
    return qRgb(x * 255 / w, y * 255 / h, (x + 2 * y) * 255 / (w + 2 * h));
}

QImage testimage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = pattern(x, y, w, h);
    }
    return img;
}

// Largest channel difference and the mean one.
std::pair<int, double> difference(const QImage &a, const QImage &b)
{
    const QImage p = a.convertToFormat(QImage::Format_RGB888), q = b.convertToFormat(QImage::Format_RGB888);
    int most = 0;
    double sum = 0;
    for (int y = 0; y < p.height(); ++y) {
        const uchar *pl = p.constScanLine(y), *ql = q.constScanLine(y);
        for (int x = 0; x < 3 * p.width(); ++x) {
            const int d = std::abs(int(pl[x]) - int(ql[x]));
            most = std::max(most, d);
            sum += d;
        }
    }
    return {most, sum / (3.0 * p.width() * p.height())};
}

// What the progress windows of a load showed.
struct tshown {
    std::vector<std::string> captions;
    int64_t range = 0, steps = 0;
};

class trecordedprogress : public tprogress
{
  public:
    explicit trecordedprogress(tshown &shown) : shown_(shown) {}
    void setrange(int64_t maximum) override { shown_.range = maximum; }
    void setcaption(std::string_view caption) override { shown_.captions.emplace_back(caption); }
    void stepit() override { ++shown_.steps; }

  private:
    tshown &shown_;
};

class LoadRaster : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        GDALAllRegister();
        tilecache().flush();
        map.originx = 1000;
        map.originy = 2000;
        map.csystem = 7;
        shellsettings().datadir = (dir.path() / "data").string() + "/";
        enginevars().mapscale = 10000;
    }
    void TearDown() override
    {
        setprogresswindows(nullptr);
        tilecache().flush();
        shellsettings().reset();
        enginevars().reset();
    }

    std::string at(const std::string &name) const { return (dir.path() / name).string(); }

    // A TIFF of the pattern written through GDAL.
    std::string maketiff(const std::string &name, int w, int h)
    {
        const std::string file = at(name);
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        std::unique_ptr<GDALDataset> ds(driver->Create(file.c_str(), w, h, 3, GDT_Byte, nullptr));
        const QImage img = testimage(w, h).convertToFormat(QImage::Format_RGB888);
        int bands[] = {1, 2, 3};
        EXPECT_EQ(ds->RasterIO(GF_Write, 0, 0, w, h, const_cast<uchar *>(img.constBits()), w, h, GDT_Byte, 3,
                               bands, 3, img.bytesPerLine(), 1, nullptr),
                  CE_None);
        return file;
    }

    // A JPEG whose JFIF header states dpi dots per inch.
    std::string makejpeg(const std::string &name, int w, int h, int dpi)
    {
        QImage img = testimage(w, h);
        img.setDotsPerMeterX(qRound(dpi / 0.0254));
        img.setDotsPerMeterY(qRound(dpi / 0.0254));
        const std::string file = at(name);
        EXPECT_TRUE(img.save(QString::fromStdString(file), "JPG", 95));
        return file;
    }

    std::unique_ptr<tbit> raster(const std::string &file)
    {
        return std::make_unique<tbit>(floatrect(0, 0, 0, 0), &map, file);
    }

    std::string folder() const
    {
        return (dir.path() / "data" / ("rasters_" + coordsys(map.csystem).shortname)).string();
    }

    kvtest::ttempdir dir{"loadraster"};
    tafile map;
    tscriptedasker answers;
    taskerscope scope{&answers};
};

TEST_F(LoadRaster, PlacesTheImageBySheetNameWorldFileOrResolution)
{
    maketiff("b3-017.tif", 200, 100);
    maketiff("ortho.tif", 100, 100);
    {
        std::ofstream(at("ortho.tfw")) << "0.5\n0\n0\n-0.5\n1100.25\n2200.25\n";
        // A sheet name wins over a world file.
        std::ofstream(at("b3-017.tfw")) << "0.5\n0\n0\n-0.5\n1100.25\n2200.25\n";
    }
    makejpeg("photo.jpg", 600, 300, 150);
    const trasterrect sheet = *RasterSheetExtent("B3-017");

    struct tcase {
        std::string file;
        tfloatrect bounds;
        int32_t csystem;
        int32_t width, height;
    } cases[] = {
        {"b3-017.tif",
         floatrect(float(sheet.west - 1000), float(sheet.south - 2000), float(sheet.east - 1000),
                   float(sheet.north - 2000)),
         9, 200, 100},
        {"ortho.tif", floatrect(100, 150.5f, 150, 200.5f), 7, 100, 100},
        // 600 pixels at 150 dpi are 101.6 mm, 1016 m at 1:10000.
        {"photo.jpg", floatrect(0, 0, 1016, 508), 7, 600, 300},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.file);
        auto r = raster(at(c.file));
        r->loadstate = tbit::loadimage;
        LoadRasterImage(*r, 1, true);
        EXPECT_EQ(r->loadstate, tbit::loadnone);
        EXPECT_EQ(r->visible, 1);
        EXPECT_EQ(r->csystem, c.csystem);
        EXPECT_EQ(r->width, c.width);
        EXPECT_EQ(r->height, c.height);
        const tfloatrect &b = r->bounds;
        EXPECT_NEAR(b.Left, c.bounds.Left, 0.01);
        EXPECT_NEAR(b.Top, c.bounds.Top, 0.01);
        EXPECT_NEAR(b.Right, c.bounds.Right, 0.01);
        EXPECT_NEAR(b.Bottom, c.bounds.Bottom, 0.01);
        // The four corners, bottom-left first, tie the pixels to the bounds.
        ASSERT_EQ(r->refpoints.count(), 4);
        const int32_t right = c.width - 1, bottom = c.height - 1;
        const struct {
            int32_t x, y;
            float e, n;
        } corners[] = {{0, bottom, b.Left, b.Top},
                       {0, 0, b.Left, b.Bottom},
                       {right, 0, b.Right, b.Bottom},
                       {right, bottom, b.Right, b.Top}};
        for (int i = 0; i < 4; ++i) {
            const trefpoint &p = r->refpoints.at(i);
            EXPECT_EQ(p.pixelx, corners[i].x);
            EXPECT_EQ(p.pixely, corners[i].y);
            EXPECT_EQ(p.east, corners[i].e);
            EXPECT_EQ(p.north, corners[i].n);
        }
        // The image is in tiles in the rasters folder of its system, not in memory.
        EXPECT_FALSE(r->image);
        EXPECT_GT(r->tiles.count(), 0);
        const std::string into =
            (dir.path() / "data" / ("rasters_" + coordsys(c.csystem).shortname)).string() + "/";
        EXPECT_EQ(r->filename(), into + c.file);
        EXPECT_TRUE(fs::exists(cachefilename(r->filename())));
    }
}

// The resolution rule where the sheet and world-file rules give nothing: a
// sheet number outside the block, a JFIF header that holds only an aspect
// ratio, and a TIFF, whose resolution tags are not read (300 dpi).
TEST_F(LoadRaster, PlacesByTheResolutionWhenNoOtherRuleApplies)
{
    makejpeg("A1-226.jpg", 600, 300, 150);
    const std::string aspect = makejpeg("aspect.jpg", 600, 300, 150);
    {
        std::fstream f(aspect, std::ios::in | std::ios::out | std::ios::binary);
        std::string head(50, '\0');
        f.read(head.data(), 50);
        const std::size_t p = head.find(std::string("JFIF\0", 5));
        ASSERT_NE(p, std::string::npos);
        // Unit 0, density 1:1.
        f.seekp(std::streamoff(p + 7));
        f.write("\0\0\1\0\1", 5);
    }
    const std::string tagged = maketiff("tagged.tif", 600, 300);
    {
        std::unique_ptr<GDALDataset> ds(GDALDataset::Open(tagged.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
        ASSERT_TRUE(ds);
        ds->SetMetadataItem("TIFFTAG_XRESOLUTION", "150");
        ds->SetMetadataItem("TIFFTAG_YRESOLUTION", "150");
        ds->SetMetadataItem("TIFFTAG_RESOLUTIONUNIT", "2");
    }
    fs::remove(tagged + ".aux.xml");
    {
        trasterimage image;
        std::string error;
        ASSERT_TRUE(image.open(tagged, error)) << error;
        ASSERT_EQ(image.horizontaldpi(), 150) << "the file states its resolution";
    }

    struct tcase {
        const char *file;
        int32_t dpi;
        float east, north; // 600 x 300 pixels at 1:10000
    } cases[] = {
        {"A1-226.jpg", 150, 1016, 508},
        {"aspect.jpg", 300, 508, 254},
        {"tagged.tif", 300, 508, 254},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.file);
        auto r = raster(at(c.file));
        LoadRasterImage(*r, 1, true);
        ASSERT_EQ(r->visible, 1);
        EXPECT_EQ(r->csystem, 7) << "not a sheet of system 9";
        EXPECT_EQ(r->dpix, c.dpi);
        EXPECT_EQ(r->dpiy, c.dpi);
        EXPECT_TRUE(r->bounds.equals(floatrect(0, 0, c.east, c.north)))
            << r->bounds.Right << " " << r->bounds.Bottom;
    }
    EXPECT_TRUE(answers.asked().empty());
}

TEST_F(LoadRaster, ARasterThatHasPointsKeepsThem)
{
    makejpeg("photo.jpg", 300, 200, 300);
    auto r = raster(at("photo.jpg"));
    r->refpoints.add(trefpoint(5, 6, 7, 8, r.get()));
    r->loadstate = tbit::loadimage;
    LoadRasterImage(*r, 1, true);
    ASSERT_EQ(r->refpoints.count(), 1);
    EXPECT_EQ(r->refpoints.at(0).pixelx, 5);
    EXPECT_EQ(r->refpoints.at(0).east, 7);
}

TEST_F(LoadRaster, AHiddenRasterIsDecodedWhenFirstShown)
{
    makejpeg("photo.jpg", 300, 200, 300);
    auto r = raster(at("photo.jpg"));
    LoadRasterImage(*r, 0, true);
    EXPECT_EQ(r->visible, 0);
    EXPECT_EQ(r->tiles.count(), 0);
    EXPECT_FALSE(fs::exists(folder()));

    LoadRasterImage(*r, 1, true);
    EXPECT_EQ(r->visible, 1);
    EXPECT_EQ(r->loadstate, tbit::loadnone);
    EXPECT_EQ(r->width, 300);
    EXPECT_GT(r->tiles.count(), 0);
    EXPECT_TRUE(fs::exists(folder() + "/photo.BMPJORB"));
}

TEST_F(LoadRaster, TheCacheIsReadInsteadOfTheImageUntilTheImageChanges)
{
    const std::string image = makejpeg("photo.jpg", 600, 300, 300);
    tshown shown;
    setprogresswindows([&shown] { return std::make_unique<trecordedprogress>(shown); });
    auto first = raster(image);
    LoadRasterImage(*first, 1, true);
    ASSERT_GT(first->tiles.count(), 0);
    EXPECT_EQ(shown.captions, std::vector<std::string>{std::string("Конвертиране на photo.jpg"_w)});
    EXPECT_EQ(shown.steps, first->tiles.count());
    EXPECT_EQ(shown.range, first->tiles.count());
    shown = {};
    const std::string cache = folder() + "/photo.BMPJORB";
    ASSERT_TRUE(fs::exists(cache));

    // Without the image only the cache can give the tiles.
    fs::rename(image, at("aside.jpg"));
    auto second = raster(image);
    LoadRasterImage(*second, 1, true);
    EXPECT_EQ(second->loadstate, tbit::loadnone);
    EXPECT_EQ(second->visible, 1);
    EXPECT_EQ(second->width, 600);
    EXPECT_EQ(second->tiles.count(), first->tiles.count());
    EXPECT_EQ(second->tiles.cachefile, cache);
    EXPECT_EQ(second->bounds.Right, first->bounds.Right);
    EXPECT_EQ(second->bounds.Bottom, first->bounds.Bottom);
    EXPECT_EQ(second->filename(), image);
    EXPECT_TRUE(shown.captions.empty());

    // The same image back: still the cache (its tiles name the cache file).
    fs::rename(at("aside.jpg"), image);
    auto third = raster(image);
    LoadRasterImage(*third, 1, true);
    EXPECT_EQ(third->filename(), image);
    EXPECT_EQ(third->tiles.cachefile, cache);

    // Another image under the same name: cut anew.
    makejpeg("photo.jpg", 400, 500, 300);
    auto fourth = raster(image);
    LoadRasterImage(*fourth, 1, true);
    EXPECT_EQ(fourth->width, 400);
    EXPECT_EQ(fourth->height, 500);
    EXPECT_EQ(fourth->filename(), folder() + "/photo.jpg");
    auto fifth = raster(image);
    LoadRasterImage(*fifth, 1, true);
    EXPECT_EQ(fifth->filename(), image);
    EXPECT_EQ(fifth->height, 500);
    EXPECT_TRUE(answers.asked().empty());
}

TEST_F(LoadRaster, AFailedBuildLeavesNoCacheAndIsReported)
{
    const std::string image = makejpeg("photo.jpg", 600, 600, 300);
    {
        // The header and the first rows stay: the image opens, its tiles
        // further down cannot be read.
        std::string bytes;
        {
            std::ifstream in(image, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        bytes.resize(bytes.size() / 3);
        std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
    }
    auto r = raster(image);
    LoadRasterImage(*r, 1, true);
    EXPECT_EQ(r->visible, 0);
    EXPECT_EQ(r->tiles.count(), 0);
    EXPECT_EQ(r->filename(), image);
    EXPECT_FALSE(fs::exists(folder() + "/photo.BMPJORB"));
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].type, mtError);
}

TEST_F(LoadRaster, AMissingBmpIsTheJpegOfItsNameOrAnEmptyImage)
{
    makejpeg("scan.jpg", 300, 200, 150);
    auto standin = raster(at("scan.bmp"));
    LoadRasterImage(*standin, 1, true);
    EXPECT_EQ(standin->visible, 1);
    EXPECT_EQ(standin->width, 300);
    EXPECT_EQ(standin->dpix, 150);
    EXPECT_EQ(standin->filename(), folder() + "/scan.JPG");
    EXPECT_TRUE(fs::exists(folder() + "/scan.BMPJORB"));

    // Nothing to cut: no tiles, and no cache that would stand for the image
    // once it is there.
    auto empty = raster(at("none.bmp"));
    LoadRasterImage(*empty, 1, true);
    EXPECT_EQ(empty->visible, 1);
    EXPECT_EQ(empty->loadstate, tbit::loadnone);
    EXPECT_EQ(empty->width, 0);
    EXPECT_EQ(empty->tiles.count(), 0);
    EXPECT_EQ(empty->filename(), at("none.bmp"));
    EXPECT_FALSE(fs::exists(folder() + "/none.BMPJORB"));
    EXPECT_TRUE(answers.asked().empty());
}

TEST_F(LoadRaster, MissingOrUnreadableFilesHideTheRaster)
{
    std::ofstream(at("broken.png")) << "not a picture";
    struct tcase {
        const char *file;
        std::size_t messages;
    } cases[] = {{"missing.tif", 0}, {"missing.jpg", 0}, {"broken.png", 1}, {"only.BMPJORB", 0}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.file);
        answers.clear();
        auto r = raster(at(c.file));
        LoadRasterImage(*r, 1, true);
        EXPECT_EQ(r->visible, 0);
        EXPECT_EQ(r->loadstate, tbit::loadnone);
        EXPECT_EQ(r->tiles.count(), 0);
        EXPECT_EQ(answers.asked().size(), c.messages);
    }
}

TEST_F(LoadRaster, TheLoadFlagLoadsAnImageAtCreation)
{
    makejpeg("photo.jpg", 300, 200, 300);
    tbit loaded(floatrect(0, 0, 0, 0), &map, at("photo.jpg"), true);
    EXPECT_EQ(loaded.loadstate, tbit::loadnone);
    EXPECT_GT(loaded.tiles.count(), 0);

    tbit cache(floatrect(0, 0, 0, 0), &map, folder() + "/photo.BMPJORB", true);
    EXPECT_EQ(cache.loadstate, tbit::loadcache);
    tbit later(floatrect(0, 0, 0, 0), &map, at("photo.jpg"));
    EXPECT_EQ(later.loadstate, tbit::loadcache);
}

// A map file saved with a raster and opened again: the raster's name in the
// map file and its ini file leads to the cache file the loader wrote, and
// that cache alone gives its tiles and placement.
TEST_F(LoadRaster, AMapFileOpenedAgainFindsItsRastersInTheirCacheFiles)
{
    const std::string image = makejpeg("photo.jpg", 600, 300, 150);
    const std::string mapfile = at("m.a");
    tfloatrect placed;
    int32_t tiles = 0;
    {
        tafile saved;
        saved.csystem = 7;
        tbit *r = saved.rasters().add(std::make_unique<tbit>(floatrect(0, 0, 0, 0), &saved, image, true));
        ASSERT_TRUE(r);
        ASSERT_GT(r->tiles.count(), 0);
        placed = r->bounds;
        tiles = r->tiles.count();
        ASSERT_TRUE(saved.save(mapfile));
    }
    fs::remove(image);
    tilecache().flush();

    // With the ini, without it (the "BITMAP=" line, beside the map file, then
    // the rasters folder) and with an empty section (the line again).
    struct tcase {
        const char *ini;
        std::string filename;
    } cases[] = {
        {nullptr, folder() + "/photo.BMPJORB"},
        {"", at("photo.BMPJORB")},
        {"[bitmaps]\n", at("photo.BMPJORB")},
    };
    const std::string companion = at("m.ini");
    const std::string written = [&] {
        std::ifstream in(companion);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_NE(written.find("photo.jpg,1"), std::string::npos) << written;
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "the ini as written");
        if (c.ini && !*c.ini)
            fs::remove(companion);
        else
            std::ofstream(companion, std::ios::trunc) << (c.ini ? c.ini : written);
        tafile back;
        ASSERT_TRUE(back.open(mapfile, nullptr, 0, 0, false));
        ASSERT_EQ(back.rasters().count(), 1);
        tbit &r = *back.rasters().at(0);
        EXPECT_EQ(r.filename(), c.filename);
        EXPECT_EQ(r.visible, 1);
        back.rasters().loadimages();
        EXPECT_EQ(r.loadstate, tbit::loadnone);
        EXPECT_EQ(r.visible, 1);
        EXPECT_EQ(r.width, 600);
        EXPECT_EQ(r.tiles.count(), tiles);
        EXPECT_TRUE(r.bounds.equals(placed));
        EXPECT_EQ(r.refpoints.count(), 4);
        back.saved = 1;
        // Keep the companion as the case wrote it.
        back.setfilename(tafile::newname);
    }
    EXPECT_TRUE(answers.asked().empty());
}

// Every raster of the list loaded with its own visible flag; one whose cache
// and image are both gone is hidden without a word.
TEST_F(LoadRaster, LoadImagesLoadsEveryRasterOfTheList)
{
    makejpeg("shown.jpg", 300, 200, 300);
    makejpeg("hidden.jpg", 200, 100, 300);
    trasterlist &list = map.rasters();
    tbit *shown = list.add(raster(at("shown.jpg")));
    tbit *hidden = list.add(raster(at("hidden.jpg")));
    tbit *gone = list.add(raster(at("gone.BMPJORB")));
    hidden->visible = 0;
    list.loadimages();

    EXPECT_EQ(shown->loadstate, tbit::loadnone);
    EXPECT_GT(shown->tiles.count(), 0);
    EXPECT_TRUE(fs::exists(folder() + "/shown.BMPJORB"));
    EXPECT_EQ(hidden->visible, 0);
    EXPECT_EQ(hidden->tiles.count(), 0);
    EXPECT_FALSE(fs::exists(folder() + "/hidden.BMPJORB")) << "decoded only once shown";
    EXPECT_EQ(gone->visible, 0);
    EXPECT_EQ(gone->loadstate, tbit::loadnone);
    EXPECT_TRUE(answers.asked().empty());

    hidden->visible = 1;
    list.loadimages();
    EXPECT_EQ(hidden->width, 200);
    EXPECT_GT(hidden->tiles.count(), 0);
}

// gdal_translate's window of the image (-srcwin, -outsize, -r average), cut
// through the GDAL library as the tool cuts it.
QImage gdalwindow(GDALDataset *source, int64_t x, int64_t y, int64_t w, int64_t h, int outw, int outh)
{
    std::vector<std::string> args{"-of",
                                  "MEM",
                                  "-r",
                                  "average",
                                  "-srcwin",
                                  std::to_string(x),
                                  std::to_string(y),
                                  std::to_string(w),
                                  std::to_string(h),
                                  "-outsize",
                                  std::to_string(outw),
                                  std::to_string(outh)};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    GDALTranslateOptions *options = GDALTranslateOptionsNew(argv.data(), nullptr);
    std::unique_ptr<GDALDataset> out(
        GDALDataset::FromHandle(GDALTranslate("", GDALDataset::ToHandle(source), options, nullptr)));
    GDALTranslateOptionsFree(options);
    if (!out)
        return {};
    QImage img(outw, outh, QImage::Format_RGB888);
    int bands[] = {1, 2, 3};
    if (out->RasterIO(GF_Read, 0, 0, outw, outh, img.bits(), outw, outh, GDT_Byte, 3, bands, 3,
                      img.bytesPerLine(), 1, nullptr) != CE_None)
        return {};
    return img;
}

// Every tile of a 5000 x 1000 image, level by level reduced from the full
// image, against gdal_translate's window of the same pixels.
TEST_F(LoadRaster, TilesOfALargeImageAreTheWindowsGdalTranslateCuts)
{
    const int w = 5000, h = 1000;
    const std::string image = maketiff("wide.tif", w, h);
    auto r = raster(image);
    LoadRasterImage(*r, 1, true);
    ASSERT_EQ(r->width, w);
    std::unique_ptr<GDALDataset> source(GDALDataset::Open(image.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    ASSERT_TRUE(source);
    std::map<int32_t, int> perlevel;
    for (int32_t i = 0; i < r->tiles.count(); ++i) {
        tbitrect &t = r->tiles.at(i);
        ++perlevel[t.level];
        const int64_t f = int64_t(1) << t.level;
        const int64_t x = t.pixelx * f, y = t.pixely * f;
        const int64_t sw = std::min<int64_t>(256 * f, w - x), sh = std::min<int64_t>(256 * f, h - y);
        SCOPED_TRACE("level " + std::to_string(t.level) + " at " + std::to_string(x) + "," +
                     std::to_string(y));
        ASSERT_TRUE(t.loadimage());
        ASSERT_EQ(t.bitmap->width(), (sw + f - 1) / f);
        ASSERT_EQ(t.bitmap->height(), (sh + f - 1) / f);
        const QImage want = gdalwindow(source.get(), x, y, sw, sh, t.bitmap->width(), t.bitmap->height());
        ASSERT_FALSE(want.isNull());
        const auto [most, mean] = difference(*t.bitmap, want);
        EXPECT_LE(most, 40);
        EXPECT_LE(mean, 2.0);
        t.releaseimage();
    }
    // Levels made from the full image until one tile covers it.
    const std::map<int32_t, int> expected{{0, 20 * 4}, {1, 10 * 2}, {2, 5}, {3, 3}, {4, 2}, {5, 1}};
    EXPECT_EQ(perlevel, expected);
}

} // namespace
