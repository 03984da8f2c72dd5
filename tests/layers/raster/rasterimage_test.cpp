// Images are made here with GDAL and Qt; windows and reductions are compared
// with what gdal_translate cuts from the same file, run through the GDAL
// library as the tool runs it (a process per window would cost more than the
// test).
#include "layers/raster/rasterfile.h"
#include "layers/raster/rasterimage.h"

#include "foundation/cp1251.h"
#include "tests/support/tempdir.h"

#include <QImage>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

enum class tpixels { rgb, grey, palette, rgba };

// A pattern whose bands, rows and columns all differ, so that a swapped
// channel, a flipped row or a shifted window shows.
uint8_t sample(int band, int x, int y)
{
    switch (band) {
    case 0:
        return static_cast<uint8_t>(x * 7 + y);
    case 1:
        return static_cast<uint8_t>(y * 3 + (x >> 4) * 17);
    case 2:
        return static_cast<uint8_t>(((x >> 3) ^ (y >> 3)) * 29);
    default:
        return static_cast<uint8_t>(255 - ((x + y) & 127));
    }
}

bool hastool(const char *tool)
{
    return std::system((std::string(tool) + " --version >/dev/null 2>&1").c_str()) == 0;
}

// gdal_translate with these options from source to target; false when the
// tool would have failed.
bool gdaltranslate(const std::vector<std::string> &options, const std::string &source,
                   const std::string &target)
{
    std::vector<char *> argv;
    std::vector<std::string> args = options;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    GDALTranslateOptions *parsed = GDALTranslateOptionsNew(argv.data(), nullptr);
    std::unique_ptr<GDALDataset> in(GDALDataset::Open(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    bool ok = false;
    if (parsed && in) {
        int usage = 0;
        GDALDatasetH out = GDALTranslate(target.c_str(), GDALDataset::ToHandle(in.get()), parsed, &usage);
        ok = out && !usage;
        if (out)
            GDALClose(out);
    }
    GDALTranslateOptionsFree(parsed);
    return ok;
}

std::string readtext(const std::string &command)
{
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        ::pclose(pipe);
    }
    return out;
}

class rasterimage : public testing::Test
{
  protected:
    void SetUp() override { GDALAllRegister(); }

    std::string at(const std::string &name) const { return (dir_.path() / name).string(); }

    // Written through GDAL from a MEM copy of the pattern.
    std::string make(const std::string &name, const char *driver, int w, int h, tpixels pixels,
                     std::vector<const char *> options = {}, std::vector<const char *> metadata = {})
    {
        const int bands = pixels == tpixels::rgb ? 3 : pixels == tpixels::rgba ? 4 : 1;
        GDALDriver *mem = GetGDALDriverManager()->GetDriverByName("MEM");
        std::unique_ptr<GDALDataset> source(mem->Create("", w, h, bands, GDT_Byte, nullptr));
        std::vector<uint8_t> row(static_cast<std::size_t>(w));
        for (int b = 0; b < bands; ++b) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x)
                    row[x] = pixels == tpixels::palette ? static_cast<uint8_t>((x / 5 + y / 3) % 16)
                                                        : sample(b, x, y);
                EXPECT_EQ(source->GetRasterBand(b + 1)->RasterIO(GF_Write, 0, y, w, 1, row.data(), w, 1,
                                                                 GDT_Byte, 0, 0, nullptr),
                          CE_None);
            }
        }
        if (pixels == tpixels::palette) {
            GDALColorTable table;
            for (int i = 0; i < 16; ++i) {
                const GDALColorEntry entry{static_cast<short>(i * 16), static_cast<short>(255 - i * 9),
                                           static_cast<short>(i * i), 255};
                table.SetColorEntry(i, &entry);
            }
            source->GetRasterBand(1)->SetColorTable(&table);
        }
        if (pixels == tpixels::rgba)
            source->GetRasterBand(4)->SetColorInterpretation(GCI_AlphaBand);
        for (std::size_t i = 0; i + 1 < metadata.size(); i += 2)
            source->SetMetadataItem(metadata[i], metadata[i + 1]);
        options.push_back(nullptr);
        const std::string path = at(name);
        GDALDriver *target = GetGDALDriverManager()->GetDriverByName(driver);
        std::unique_ptr<GDALDataset> copy(target->CreateCopy(
            path.c_str(), source.get(), FALSE, const_cast<char **>(options.data()), nullptr, nullptr));
        EXPECT_TRUE(copy) << driver;
        return path;
    }

    // Written by Qt from the same pattern.
    std::string makeqt(const std::string &name, int w, int h, int dotspermetre = 0)
    {
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, qRgb(sample(0, x, y), sample(1, x, y), sample(2, x, y)));
        if (dotspermetre) {
            image.setDotsPerMeterX(dotspermetre);
            image.setDotsPerMeterY(dotspermetre / 2);
        }
        const std::string path = at(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), nullptr, 95)) << name;
        return path;
    }

    // The window as gdal_translate cuts it, read back through Qt; from the full
    // size image only, not from reduced copies of it, when told so.
    QImage translated(const std::string &path, int x, int y, int w, int h, int outw, int outh,
                      bool fullsize = false)
    {
        const std::string out = at("cut_" + std::to_string(cuts_++) + ".png");
        std::vector<std::string> options{"-q", "-of", "PNG", "-r", "average"};
        if (fullsize)
            options.insert(options.end(), {"-ovr", "NONE"});
        options.insert(options.end(),
                       {"-srcwin", std::to_string(x), std::to_string(y), std::to_string(w), std::to_string(h),
                        "-outsize", std::to_string(outw), std::to_string(outh)});
        EXPECT_TRUE(gdaltranslate(options, path, out)) << path;
        return QImage(QString::fromStdString(out));
    }

    // Reduced copies by halves inside the file, as gdaladdo makes them.
    std::string overviews(const std::string &path)
    {
        std::unique_ptr<GDALDataset> file(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
        const int levels[] = {2, 4, 8, 16, 32};
        EXPECT_TRUE(file &&
                    file->BuildOverviews("AVERAGE", 5, levels, 0, nullptr, nullptr, nullptr) == CE_None)
            << path;
        return path;
    }

    kvtest::ttempdir dir_{"kv_rasterimage"};
    int cuts_ = 0;
};

// The largest difference of a channel (alpha included) between two images of
// one size; 256 when the sizes differ.
int difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    const QImage p = a.convertToFormat(QImage::Format_ARGB32), q = b.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int y = 0; y < p.height(); ++y) {
        const uchar *r = p.constScanLine(y), *s = q.constScanLine(y);
        for (int i = 0; i < p.width() * 4; ++i)
            most = std::max(most, std::abs(int(r[i]) - int(s[i])));
    }
    return most;
}

TEST_F(rasterimage, readseveryformatwhole)
{
    struct tcase {
        std::string path;
        int w, h, bands;
        bool lossless;
    };
    const tcase cases[] = {
        {make("rgb.bmp", "BMP", 600, 300, tpixels::rgb), 600, 300, 3, true},
        {make("palette.bmp", "BMP", 256, 256, tpixels::palette), 256, 256, 1, true},
        {make("rgb.jpg", "JPEG", 600, 300, tpixels::rgb, {"QUALITY=90"}), 600, 300, 3, false},
        {make("grey.jpg", "JPEG", 5000, 1000, tpixels::grey), 5000, 1000, 1, false},
        {make("rgb.tif", "GTiff", 5000, 1000, tpixels::rgb, {"TILED=YES"}), 5000, 1000, 3, true},
        {make("rgba.tif", "GTiff", 256, 256, tpixels::rgba), 256, 256, 4, true},
        {make("grey.tif", "GTiff", 600, 300, tpixels::grey, {"COMPRESS=DEFLATE"}), 600, 300, 1, true},
        {make("rgb.png", "PNG", 600, 300, tpixels::rgb), 600, 300, 3, true},
        {make("palette.gif", "GIF", 600, 300, tpixels::palette), 600, 300, 1, true},
        {makeqt("qt.bmp", 600, 300), 600, 300, 3, true},
        {makeqt("qt.jpg", 256, 256), 256, 256, 3, false},
        {makeqt("qt.png", 256, 256), 256, 256, 3, true},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.path);
        trasterimage image;
        std::string error;
        ASSERT_TRUE(image.open(c.path, error)) << error;
        EXPECT_EQ(image.width(), c.w);
        EXPECT_EQ(image.height(), c.h);
        EXPECT_EQ(image.bands(), c.bands);
        const QImage whole = image.readall(error);
        ASSERT_FALSE(whole.isNull()) << error;
        EXPECT_EQ(whole.format(), c.bands == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (c.lossless && c.bands >= 3) {
            // Independent of any reader: the pattern itself.
            int wrong = 0;
            for (int y = 0; y < c.h; y += 7)
                for (int x = 0; x < c.w; x += 5) {
                    const QRgb p = whole.pixel(x, y);
                    wrong += qRed(p) != sample(0, x, y) || qGreen(p) != sample(1, x, y) ||
                             qBlue(p) != sample(2, x, y) || (c.bands == 4 && qAlpha(p) != sample(3, x, y));
                }
            EXPECT_EQ(wrong, 0);
        }
        EXPECT_LE(difference(whole, translated(c.path, 0, 0, c.w, c.h, c.w, c.h)), c.lossless ? 0 : 2);
    }
}

TEST_F(rasterimage, windowsandreductionsareasgdaltranslatecutsthem)
{
    // A JPEG is reduced by decoding it at a half, a quarter or an eighth of
    // its size, as the tool does, and only windows on whole reduced pixels come
    // out as the tool's. A TIFF's own reduced levels are read where they lie on
    // the window's pixels, and must give what averaging the full size gives.
    struct tfile {
        std::string path;
        int tolerance;
        bool alignedonly, fullsize;
    };
    const tfile files[] = {
        {make("rgb.tif", "GTiff", 5000, 1000, tpixels::rgb,
              {"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256"}),
         0, false, false},
        {make("rgba.png", "PNG", 600, 300, tpixels::rgba), 0, false, false},
        {make("palette.gif", "GIF", 600, 300, tpixels::palette), 0, false, false},
        {make("grey.bmp", "BMP", 600, 300, tpixels::grey), 0, false, false},
        {make("rgb.jpg", "JPEG", 5000, 1000, tpixels::rgb), 2, true, false},
        // 5000 x 1000: the levels of a sixteenth and a thirty-second are stretched.
        {overviews(make("ovr.tif", "GTiff", 5000, 1000, tpixels::rgb, {"TILED=YES"})), 1, true, true},
    };
    struct twindow {
        int x, y, w, h, level;
    };
    const twindow windows[] = {
        {0, 0, 256, 256, 0},  {37, 21, 300, 150, 0}, {344, 44, 256, 256, 0}, // the last columns and rows
        {0, 0, 512, 256, 1},  {64, 32, 512, 256, 3}, {0, 0, 512, 256, 5},
        {10, 5, 333, 171, 2}, {0, 0, 600, 300, 3},   {88, 132, 512, 168, 5},
        {599, 299, 1, 1, 0},  {0, 100, 600, 1, 4}, // odd sizes round up
    };
    for (const tfile &f : files) {
        SCOPED_TRACE(f.path);
        trasterimage image;
        std::string error;
        ASSERT_TRUE(image.open(f.path, error)) << error;
        for (const twindow &w : windows) {
            const int factor = 1 << w.level;
            if (f.alignedonly && (w.x % factor || w.y % factor || w.w % factor || w.h % factor))
                continue;
            SCOPED_TRACE(testing::Message()
                         << w.x << " " << w.y << " " << w.w << " " << w.h << " /" << factor);
            const QImage mine = image.read(w.x, w.y, w.w, w.h, w.level, error);
            ASSERT_FALSE(mine.isNull()) << error;
            EXPECT_EQ(mine.width(), (w.w + factor - 1) / factor);
            EXPECT_EQ(mine.height(), (w.h + factor - 1) / factor);
            EXPECT_LE(difference(mine, translated(f.path, w.x, w.y, w.w, w.h, mine.width(), mine.height(),
                                                  f.fullsize)),
                      f.tolerance);
        }
    }
}

TEST_F(rasterimage, resolutioncomesfromthefile)
{
    // Qt writes JFIF densities in dots per inch; the unit byte and densities
    // are then set as other programs write them.
    auto jfif = [&](const std::string &name, int unit, int x, int y) {
        const std::string path = makeqt(name, 64, 32, 3780);
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        char head[20];
        file.read(head, sizeof head);
        EXPECT_EQ(std::string(head + 6, 5), std::string("JFIF\0", 5));
        const char bytes[] = {char(unit), char(x >> 8), char(x), char(y >> 8), char(y)};
        file.seekp(13);
        file.write(bytes, sizeof bytes);
        return path;
    };
    struct tcase {
        std::string path;
        int horizontal, vertical;
    };
    const tcase cases[] = {
        {jfif("unit0.jpg", 0, 1, 1), 300, 300},
        {jfif("unit1.jpg", 1, 72, 150), 72, 150},
        {jfif("unit2.jpg", 2, 118, 40), 300, 102},
        {makeqt("qt96.jpg", 64, 32, 3780), 96, 48},
        {makeqt("ppm.bmp", 64, 32, 11811), 300, 150},
        {make("nodpi.bmp", "BMP", 64, 32, tpixels::rgb), 300, 300},
        {make("dpi.tif", "GTiff", 64, 32, tpixels::rgb, {},
              {"TIFFTAG_XRESOLUTION", "200", "TIFFTAG_YRESOLUTION", "400", "TIFFTAG_RESOLUTIONUNIT", "2"}),
         200, 400},
        {make("dpcm.tif", "GTiff", 64, 32, tpixels::rgb, {},
              {"TIFFTAG_XRESOLUTION", "100", "TIFFTAG_YRESOLUTION", "40", "TIFFTAG_RESOLUTIONUNIT", "3"}),
         254, 102},
        {make("ratio.tif", "GTiff", 64, 32, tpixels::rgb, {},
              {"TIFFTAG_XRESOLUTION", "1", "TIFFTAG_YRESOLUTION", "1", "TIFFTAG_RESOLUTIONUNIT", "1"}),
         300, 300},
        {make("plain.png", "PNG", 64, 32, tpixels::rgb), 300, 300},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.path);
        trasterimage image;
        std::string error;
        ASSERT_TRUE(image.open(c.path, error)) << error;
        EXPECT_EQ(image.horizontaldpi(), c.horizontal);
        EXPECT_EQ(image.verticaldpi(), c.vertical);
    }
}

// gdalinfo's corners of a TIFF with its world file: the same rectangle.
TEST_F(rasterimage, worldfileplacesthetiffasgdalinfodoes)
{
    const std::string tif = make("ortho.tif", "GTiff", 600, 300, tpixels::rgb);
    {
        std::ofstream tfw(at("ortho.tfw"));
        tfw << "0.25\n0.0\n0.0\n-0.5\n412000.125\n4702999.75\n";
    }
    const auto rect = ReadWorldFile(tif, 600, 300);
    ASSERT_TRUE(rect.has_value());
    EXPECT_DOUBLE_EQ(rect->west, 412000);
    EXPECT_DOUBLE_EQ(rect->north, 4703000);
    EXPECT_DOUBLE_EQ(rect->east, 412150);
    EXPECT_DOUBLE_EQ(rect->south, 4702850);
    if (!hastool("gdalinfo"))
        GTEST_SKIP() << "gdalinfo (gdal-bin) is missing";
    const std::string info = readtext("gdalinfo " + tif);
    double ulx = 0, uly = 0, lrx = 0, lry = 0;
    const auto ul = info.find("Upper Left"), lr = info.find("Lower Right");
    ASSERT_NE(ul, std::string::npos) << info;
    ASSERT_NE(lr, std::string::npos) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + ul, "Upper Left ( %lf, %lf)", &ulx, &uly), 2);
    ASSERT_EQ(std::sscanf(info.c_str() + lr, "Lower Right ( %lf, %lf)", &lrx, &lry), 2);
    EXPECT_NEAR(rect->west, ulx, 1e-3);
    EXPECT_NEAR(rect->north, uly, 1e-3);
    EXPECT_NEAR(rect->east, lrx, 1e-3);
    EXPECT_NEAR(rect->south, lry, 1e-3);
}

TEST_F(rasterimage, sheetnamedtiffisasheetwhateveritsize)
{
    const std::string tif = make("d4-113.tif", "GTiff", 600, 300, tpixels::rgb);
    trasterimage image;
    std::string error;
    ASSERT_TRUE(image.open(tif, error)) << error;
    const auto sheet = RasterSheetExtent(tif);
    ASSERT_TRUE(sheet.has_value());
    // Sheet 113 of block D4: col 8, row 7.
    EXPECT_DOUBLE_EQ(sheet->west, 100000 + 3 * 60000 + 7 * 4000);
    EXPECT_DOUBLE_EQ(sheet->north, 4620000 + 3 * 60000 - 7 * 4000);
    EXPECT_DOUBLE_EQ(sheet->east - sheet->west, 4000);
    EXPECT_DOUBLE_EQ(sheet->north - sheet->south, 4000);
}

TEST_F(rasterimage, damagedfilesarereported)
{
    auto cut = [&](const std::string &path, double part) {
        const std::string out = path + ".cut" + fs::path(path).extension().string();
        const auto size = fs::file_size(path);
        fs::copy_file(path, out);
        fs::resize_file(out, static_cast<uintmax_t>(size * part));
        return out;
    };
    {
        std::ofstream text(at("notes.jpg"));
        text << "not an image\n";
    }
    // An image that only names others, or a name that GDAL would take for a
    // part of a file, is no raster image file.
    const std::string vrt = at("ref.vrt");
    ASSERT_TRUE(gdaltranslate({"-q", "-of", "VRT"}, make("ref.png", "PNG", 64, 32, tpixels::rgb), vrt));
    const std::string part = "GTIFF_DIR:1:" + make("parts.tif", "GTiff", 64, 32, tpixels::rgb);
    const std::string cases[] = {
        cut(make("a.jpg", "JPEG", 600, 300, tpixels::rgb), 0.5),
        cut(make("b.tif", "GTiff", 600, 300, tpixels::rgb), 0.5),
        cut(make("c.png", "PNG", 600, 300, tpixels::rgb), 0.5),
        cut(make("d.bmp", "BMP", 600, 300, tpixels::rgb), 0.5),
        cut(make("e.gif", "GIF", 600, 300, tpixels::palette), 0.5),
        cut(make("f.jpg", "JPEG", 600, 300, tpixels::rgb), 0.01),
        at("notes.jpg"),
        at("missing.png"),
        at(""),
        vrt,
        part,
    };
    for (const std::string &path : cases) {
        SCOPED_TRACE(path);
        trasterimage image;
        std::string error;
        QImage pixels;
        if (image.open(path, error))
            pixels = image.readall(error);
        EXPECT_TRUE(pixels.isNull());
        EXPECT_NE(error.find(fs::path(path).filename().string()), std::string::npos) << error;
    }
}

// A little-endian TIFF of one strip of 8-bit samples, declaring what it is
// asked to; the strip's bytes are not there when the declared size is large.
std::string tiffdeclaring(uint32_t width, uint32_t height, uint16_t samples)
{
    std::string out = std::string("II*\0", 4);
    const auto u16 = [&](uint32_t v) { out.append({char(v & 0xff), char(v >> 8 & 0xff)}); };
    const auto u32 = [&](uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    u32(8);
    const std::pair<uint16_t, uint32_t> shorts[] = {{258, 8}, {259, 1}, {262, 1}, {277, samples}, {284, 1}};
    const uint32_t entries = 10, data = 8 + 2 + entries * 12 + 4;
    u16(entries);
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        u16(tag);
        u16(type);
        u32(1);
        if (type == 3) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    entry(256, 4, width);
    entry(257, 4, height);
    for (const auto &[tag, value] : shorts)
        if (tag < 273)
            entry(tag, 3, value);
    entry(273, 4, data);
    entry(277, 3, samples);
    entry(278, 4, height);
    entry(279, 4, width * height * samples);
    entry(284, 3, 1);
    u32(0);
    out.append(16, '\0');
    return out;
}

// A file that declares more bands than a picture has, or sides beyond what
// the program tiles, is refused at once with its name, before its data is read.
TEST_F(rasterimage, declaredbandsandsidesbeyondthelimitsarerefusedatonce)
{
    const struct {
        const char *name;
        uint32_t width, height;
        uint16_t samples;
        const char *says; // UTF-8, a part of the message
    } cases[] = {
        {"bands.tif", 1, 1, 65535, "е с 65535 канала"},
        {"wide.tif", uint32_t(maxrasterside) + 1, 1, 1, "твърде голямо"},
        {"tall.tif", 1, uint32_t(maxrasterside) * 2, 1, "твърде голямо"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out(at(c.name), std::ios::binary);
            out << tiffdeclaring(c.width, c.height, c.samples);
        }
        trasterimage image;
        std::string error;
        EXPECT_FALSE(image.open(at(c.name), error));
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
        EXPECT_NE(error.find(cp1251::fromutf8(c.says)), std::string::npos) << cp1251::toutf8(error);
    }
    // A file of the same form within the limits opens.
    {
        std::ofstream out(at("small.tif"), std::ios::binary);
        out << tiffdeclaring(4, 4, 1);
    }
    trasterimage image;
    std::string error;
    EXPECT_TRUE(image.open(at("small.tif"), error)) << error;
}

TEST_F(rasterimage, wholeimagesofoneformat)
{
    const std::string jpg = make("one.jpg", "JPEG", 64, 32, tpixels::rgb);
    const std::string tif = make("one.tif", "GTiff", 64, 32, tpixels::rgb);
    const std::string png = make("one.png", "PNG", 64, 32, tpixels::rgb);
    QImage image;
    std::string error;
    EXPECT_TRUE(loadjpeg(image, jpg, error)) << error;
    EXPECT_EQ(image.size(), QSize(64, 32));
    EXPECT_TRUE(loadtiff(image, tif, error)) << error;
    EXPECT_EQ(image.size(), QSize(64, 32));
    EXPECT_TRUE(loadpicture(image, png, error)) << error;
    EXPECT_EQ(image.size(), QSize(64, 32));
    // A decoder of one format takes no other, whatever the file's name.
    error.clear();
    EXPECT_FALSE(loadjpeg(image, png, error));
    EXPECT_TRUE(image.isNull());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(loadtiff(image, jpg, error));
    EXPECT_FALSE(loadjpeg(image, "", error));
}

// The peak resident size of the process in kilobytes since the last reset.
long peakkb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

bool resetpeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

TEST_F(rasterimage, astripofalargejpegisreadwithouttherest)
{
    // 6000 x 6000 pixels: 144 MB as a 32-bit image, 108 MB as decoded samples.
    constexpr int side = 6000;
    const std::string small = make("small.png", "PNG", 120, 120, tpixels::rgb);
    const std::string big = at("big.jpg");
    ASSERT_TRUE(gdaltranslate({"-q", "-of", "JPEG", "-outsize", std::to_string(side), std::to_string(side)},
                              small, big));
    trasterimage image;
    std::string error;
    ASSERT_TRUE(image.open(big, error)) << error;
    if (!resetpeak() || peakkb() < 0)
        GTEST_SKIP() << "the peak resident size cannot be measured here";
    const long before = peakkb();
    const QImage strip = image.read(0, side / 2, side, 256, 0, error);
    const QImage reduced = image.read(0, side / 2, side, 2048, 3, error);
    const long grown = peakkb() - before;
    ASSERT_FALSE(strip.isNull()) << error;
    ASSERT_FALSE(reduced.isNull()) << error;
    EXPECT_EQ(reduced.size(), QSize(side / 8, 256));
    // The strips themselves take 6 MB and 1.5 MB.
    EXPECT_LT(grown, 144 * 1024 / 4) << "KB";
    RecordProperty("peakgrowthkb", std::to_string(grown));
}

} // namespace
