// Raster images through GDAL's windowed reads: the module behind
// layers/raster/rasterdecoder.h.
#include "layers/raster/rasterdecoder.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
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

struct tclose {
    void operator()(GDALDataset *dataset) const { GDALClose(GDALDataset::ToHandle(dataset)); }
};

class tgdaldecoder final : public trasterdecoder
{
  public:
    explicit tgdaldecoder(GDALDataset *dataset) : dataset_(dataset) {}

    int width() const override { return dataset_->GetRasterXSize(); }
    int height() const override { return dataset_->GetRasterYSize(); }
    int bands() const override { return dataset_->GetRasterCount(); }
    std::string format() const override
    {
        return dataset_->GetDriver() ? dataset_->GetDriver()->GetDescription() : "";
    }
    std::optional<std::string> metadata(const char *key) const override
    {
        const char *value = dataset_->GetMetadataItem(key);
        if (!value)
            return std::nullopt;
        return std::string(value);
    }

    tresult read(int x, int y, int w, int h, int factor, QImage &image) const override;

  private:
    std::unique_ptr<GDALDataset, tclose> dataset_;
};

trasterdecoder::tresult tgdaldecoder::read(int x, int y, int w, int h, int factor, QImage &image) const
{
    const int bands = dataset_->GetRasterCount();
    const int outw = static_cast<int>((static_cast<int64_t>(w) + factor - 1) / factor);
    const int outh = static_cast<int>((static_cast<int64_t>(h) + factor - 1) / factor);

    const twindow from =
        factor > 1 ? reducedwindow(*dataset_, x, y, w, h, factor) : twindow{dataset_.get(), x, y, w, h};
    GDALRasterBand *first = from.dataset->GetRasterBand(1);
    GDALRasterBand *alpha = nullptr;
    if (bands == 2 || bands >= 4) {
        GDALRasterBand *last = from.dataset->GetRasterBand(bands == 2 ? 2 : 4);
        if (last->GetColorInterpretation() == GCI_AlphaBand || bands == 2)
            alpha = last;
    }
    const GDALColorTable *palette =
        bands < 3 && first->GetColorInterpretation() == GCI_PaletteIndex ? first->GetColorTable() : nullptr;

    image = QImage(outw, outh, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return tresult::nomemory;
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
    if (bands >= 3) {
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
                const uint8_t *source = values.data() + static_cast<std::size_t>(row) * outw;
                for (int col = 0; col < outw; ++col)
                    pixels[col] = colours[source[col]];
            }
        }
    }
    if (result == CE_None && alpha)
        result = alpha->RasterIO(GF_Read, from.x, from.y, from.w, from.h, bits + alphaat, outw, outh,
                                 GDT_Byte, 4, line, &extra);
    if (result != CE_None) {
        image = QImage();
        return tresult::failed;
    }
    return tresult::ok;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int kvrasterdecoderversion()
{
    return rasterdecoderversion;
}

extern "C" __attribute__((visibility("default"))) trasterdecoder *kvopenrasterdecoder(const char *path,
                                                                                      const char *const *drivers)
{
    startgdal();
    tquietgdal quiet;
    GDALDataset *dataset = GDALDataset::Open(path, GDAL_OF_RASTER | GDAL_OF_READONLY, drivers);
    if (!dataset)
        return nullptr;
    return new tgdaldecoder(dataset);
}
