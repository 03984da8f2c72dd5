// Raster images through GDAL's windowed reads.
#include "layers/raster/rasterimage.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "layers/raster/rasterfile.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace
{

void startgdal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GDALAllRegister();
        // GDAL keeps decoded blocks up to its cache size, by default a part of
        // the machine's memory: while a large image is read strip by strip
        // that would come to the whole image. A few strips are enough.
        GDALSetCacheMax64(16 << 20);
        // Reading an image never writes beside it (no .aux.xml side files).
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
        // A JPEG cut short decodes to grey with only a warning otherwise.
        CPLSetConfigOption("GDAL_ERROR_ON_LIBJPEG_WARNING", "TRUE");
    });
}

// GDAL's messages are English and technical; the user gets ours, so GDAL's own
// go nowhere while we call it.
struct tquietgdal {
    tquietgdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~tquietgdal() { CPLPopErrorHandler(); }
    tquietgdal(const tquietgdal &) = delete;
    tquietgdal &operator=(const tquietgdal &) = delete;
};

std::string cannotopen(std::string_view filename)
{
    return std::string("Файлът не може да бъде отворен: "_w) + std::string(filename);
}

std::string damaged(std::string_view filename)
{
    return std::string("Файла "_w) + std::string(filename) + std::string(" е повреден."_w);
}

// The TIFF resolution tags in dots per inch; the default for a file without
// them or with unitless ones (an aspect ratio).
int tiffdpi(GDALDataset &dataset, const char *tag)
{
    const char *value = dataset.GetMetadataItem(tag);
    if (!value)
        return defaultrasterdpi;
    const char *unit = dataset.GetMetadataItem("TIFFTAG_RESOLUTIONUNIT");
    const int u = unit ? std::atoi(unit) : 2;
    double dpi = CPLAtof(value);
    if (u == 3)
        dpi *= 2.54;
    else if (u != 2)
        return defaultrasterdpi;
    dpi = std::round(dpi);
    return dpi >= 1 && dpi < 1e9 ? static_cast<int>(dpi) : defaultrasterdpi;
}

// Where each channel of a 32-bit QImage pixel lies in memory.
constexpr bool littleendian = std::endian::native == std::endian::little;
constexpr int blueat = littleendian ? 0 : 3, greenat = littleendian ? 1 : 2, redat = littleendian ? 2 : 1,
              alphaat = littleendian ? 3 : 0;

// The window as pixels of the image's reduced copy (a JPEG decoded at a half, a
// quarter or an eighth of its size, a TIFF's reduced levels) that is the most
// reduced up to factor and on whose whole pixels the window lies. Reading the
// reduced copy directly is much faster than leaving the choice to GDAL, which
// for a JPEG decodes the copy again for every band and every window.
struct twindow {
    GDALDataset *dataset;
    int x, y, w, h;
};

twindow reducedwindow(GDALDataset &dataset, int x, int y, int w, int h, int factor)
{
    const int width = dataset.GetRasterXSize(), height = dataset.GetRasterYSize();
    twindow best{&dataset, x, y, w, h};
    int bestfactor = 1;
    GDALRasterBand *band = dataset.GetRasterBand(1);
    const bool jpeg =
        dataset.GetDriver() && std::string_view(dataset.GetDriver()->GetDescription()) == "JPEG";
    for (int i = 0; i < band->GetOverviewCount(); ++i) {
        GDALRasterBand *overview = band->GetOverview(i);
        GDALDataset *reduced = overview ? overview->GetDataset() : nullptr;
        if (!reduced || reduced == &dataset || reduced->GetRasterCount() != dataset.GetRasterCount())
            continue;
        const int ow = reduced->GetRasterXSize(), oh = reduced->GetRasterYSize();
        int g = 2;
        while (g < factor && int64_t(ow) * g < width)
            g *= 2;
        // Its pixels must lie on the window's grid of g x g pixels. A JPEG
        // decoded smaller keeps its 8 x 8 blocks, so only its last pixels are
        // partial; other reduced copies of sizes that g does not divide are
        // stretched slightly, and GDAL maps windows onto them.
        auto fits = [g, jpeg](int size, int reducedsize) {
            return int64_t(reducedsize) * g == size || (jpeg && reducedsize == (size + g - 1) / g);
        };
        auto whole = [g](int at, int size, int total) {
            return at % g == 0 && (size % g == 0 || at + size == total);
        };
        if (g > factor || g <= bestfactor || !fits(width, ow) || !fits(height, oh) || !whole(x, w, width) ||
            !whole(y, h, height))
            continue;
        const int rx = x / g, ry = y / g;
        const int rw = std::min((w + g - 1) / g, ow - rx), rh = std::min((h + g - 1) / g, oh - ry);
        if (rw < 1 || rh < 1)
            continue;
        best = {reduced, rx, ry, rw, rh};
        bestfactor = g;
    }
    return best;
}

} // namespace

void trasterimage::tclose::operator()(GDALDataset *dataset) const
{
    GDALClose(GDALDataset::ToHandle(dataset));
}

trasterimage::trasterimage() = default;
trasterimage::~trasterimage() = default;

void trasterimage::close()
{
    dataset_.reset();
    width_ = height_ = bands_ = 0;
    horizontaldpi_ = verticaldpi_ = defaultrasterdpi;
}

bool trasterimage::open(std::string_view filename, std::string &error, std::string_view driver)
{
    startgdal();
    close();
    filename_ = std::string(filename);
    const std::filesystem::path path = findfile(filename);
    // A raster's name comes from a map file, which may come from anyone: only
    // a file on disk in a picture format is opened, never a name that GDAL
    // takes for an address or an archive, nor a format that names other files.
    static const char *const pictures[] = {"GTiff", "JPEG", "PNG",         "GIF",  "BMP",
                                           "PNM",   "WEBP", "JP2OpenJPEG", nullptr};
    const std::string drivername(driver);
    const char *const drivers[] = {drivername.c_str(), nullptr};
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        tquietgdal quiet;
        dataset_.reset(GDALDataset::Open(path.string().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                         drivername.empty() ? pictures : drivers));
    }
    if (!dataset_ || dataset_->GetRasterCount() < 1 || dataset_->GetRasterXSize() < 1 ||
        dataset_->GetRasterYSize() < 1) {
        close();
        error = cannotopen(filename);
        return false;
    }
    width_ = dataset_->GetRasterXSize();
    height_ = dataset_->GetRasterYSize();
    bands_ = dataset_->GetRasterCount();
    // GDAL reports neither BMP nor JFIF densities.
    const std::string format = dataset_->GetDriver() ? dataset_->GetDriver()->GetDescription() : "";
    if (format == "JPEG")
        readjfifdpi(filename, horizontaldpi_, verticaldpi_);
    else if (format == "BMP")
        readbmpdpi(filename, horizontaldpi_, verticaldpi_);
    else if (format == "GTiff") {
        horizontaldpi_ = tiffdpi(*dataset_, "TIFFTAG_XRESOLUTION");
        verticaldpi_ = tiffdpi(*dataset_, "TIFFTAG_YRESOLUTION");
    }
    return true;
}

QImage trasterimage::read(int x, int y, int w, int h, int level, std::string &error) const
{
    if (!dataset_) {
        error = cannotopen(filename_);
        return {};
    }
    if (x < 0 || y < 0 || w < 1 || h < 1 || x > width_ - w || y > height_ - h || level < 0 || level > 30) {
        error = damaged(filename_);
        return {};
    }
    const int factor = 1 << level;
    const int outw = static_cast<int>((static_cast<int64_t>(w) + factor - 1) / factor);
    const int outh = static_cast<int>((static_cast<int64_t>(h) + factor - 1) / factor);

    const twindow from =
        level > 0 ? reducedwindow(*dataset_, x, y, w, h, factor) : twindow{dataset_.get(), x, y, w, h};
    GDALRasterBand *first = from.dataset->GetRasterBand(1);
    GDALRasterBand *alpha = nullptr;
    if (bands_ == 2 || bands_ >= 4) {
        GDALRasterBand *last = from.dataset->GetRasterBand(bands_ == 2 ? 2 : 4);
        if (last->GetColorInterpretation() == GCI_AlphaBand || bands_ == 2)
            alpha = last;
    }
    const GDALColorTable *palette =
        bands_ < 3 && first->GetColorInterpretation() == GCI_PaletteIndex ? first->GetColorTable() : nullptr;

    QImage image(outw, outh, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) {
        error = std::string("Няма достатъчно памет за изображението "_w) + filename_;
        return {};
    }
    image.fill(0xff000000u);
    uchar *bits = image.bits();
    const GSpacing line = image.bytesPerLine();

    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = outw < from.w || outh < from.h ? GRIORA_Average : GRIORA_NearestNeighbour;
    extra.bFloatingPointWindowValidity = TRUE;
    extra.dfXOff = from.x;
    extra.dfYOff = from.y;
    extra.dfXSize = from.w;
    extra.dfYSize = from.h;

    tquietgdal quiet;
    CPLErr result = CE_None;
    if (bands_ >= 3) {
        int map[] = {1, 2, 3};
        uchar *at = bits + redat;
        GSpacing bandspace = greenat - redat;
        if constexpr (littleendian) {
            // Blue, green, red in memory order: a positive band step.
            map[0] = 3;
            map[2] = 1;
            at = bits + blueat;
            bandspace = 1;
        }
        result = from.dataset->RasterIO(GF_Read, from.x, from.y, from.w, from.h, at, outw, outh, GDT_Byte, 3,
                                        map, 4, line, bandspace, &extra);
    } else {
        // One channel (grey or palette indices) spread over the pixel.
        std::vector<uint8_t> values(static_cast<std::size_t>(outw) * static_cast<std::size_t>(outh));
        result = first->RasterIO(GF_Read, from.x, from.y, from.w, from.h, values.data(), outw, outh, GDT_Byte,
                                 1, outw, &extra);
        if (result == CE_None) {
            std::array<uint32_t, 256> colours;
            for (int i = 0; i < 256; ++i) {
                const GDALColorEntry *entry = palette ? palette->GetColorEntry(i) : nullptr;
                colours[i] = entry ? 0xff000000u | uint32_t(entry->c1 & 0xff) << 16 |
                                         uint32_t(entry->c2 & 0xff) << 8 | uint32_t(entry->c3 & 0xff)
                                   : 0xff000000u | uint32_t(i) * 0x010101u;
            }
            for (int row = 0; row < outh; ++row) {
                auto *pixels = reinterpret_cast<uint32_t *>(image.scanLine(row));
                const uint8_t *from = values.data() + static_cast<std::size_t>(row) * outw;
                for (int col = 0; col < outw; ++col)
                    pixels[col] = colours[from[col]];
            }
        }
    }
    if (result == CE_None && alpha)
        result = alpha->RasterIO(GF_Read, from.x, from.y, from.w, from.h, bits + alphaat, outw, outh,
                                 GDT_Byte, 4, line, &extra);
    if (result != CE_None) {
        error = damaged(filename_);
        return {};
    }
    return image;
}

namespace
{

bool loadwhole(QImage &image, std::string_view filename, std::string &error, std::string_view driver)
{
    image = QImage();
    trasterimage source;
    if (!source.open(filename, error, driver))
        return false;
    image = source.readall(error);
    return !image.isNull();
}

} // namespace

bool loadjpeg(QImage &image, std::string_view filename, std::string &error)
{
    return loadwhole(image, filename, error, "JPEG");
}

bool loadtiff(QImage &image, std::string_view filename, std::string &error)
{
    return loadwhole(image, filename, error, "GTiff");
}

bool loadpicture(QImage &image, std::string_view filename, std::string &error)
{
    return loadwhole(image, filename, error, {});
}
