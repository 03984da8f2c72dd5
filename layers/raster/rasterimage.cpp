// Raster images: the file found and checked here, its pixels decoded by the
// GDAL module, loaded at the first image opened.
#include "layers/raster/rasterimage.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "layers/raster/rasterdecoder.h"
#include "layers/raster/rasterfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

namespace
{

// The decoder module: beside the program, else where the build put it (a test
// may run a link to a program from a folder of its own).
struct tdecodermodule {
    topenrasterdecoder open = nullptr;
    std::string error; // why it could not be loaded
};

const tdecodermodule &decodermodule()
{
    static tdecodermodule module;
    static std::once_flag once;
    std::call_once(once, [] {
        std::vector<std::filesystem::path> candidates;
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec)
            candidates.push_back(self.parent_path() / rasterdecodermodule);
#ifdef KV_MODULEDIR
        candidates.push_back(std::filesystem::path(KV_MODULEDIR) / rasterdecodermodule);
#endif
        for (const auto &path : candidates) {
            if (!std::filesystem::is_regular_file(path, ec))
                continue;
            // Never closed: GDAL's drivers stay registered for the program's life.
            void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char *why = ::dlerror();
                module.error = why ? why : path.string();
                continue;
            }
            auto version = reinterpret_cast<trasterdecoderversion>(::dlsym(handle, "kvrasterdecoderversion"));
            auto open = reinterpret_cast<topenrasterdecoder>(::dlsym(handle, "kvopenrasterdecoder"));
            if (!version || !open || version() != rasterdecoderversion) {
                module.error = path.string();
                continue;
            }
            module.open = open;
            module.error.clear();
            return;
        }
        if (module.error.empty())
            module.error = rasterdecodermodule;
    });
    return module;
}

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
int tiffdpi(const trasterdecoder &decoder, const char *tag)
{
    const std::optional<std::string> value = decoder.metadata(tag);
    if (!value)
        return defaultrasterdpi;
    const std::optional<std::string> unit = decoder.metadata("TIFFTAG_RESOLUTIONUNIT");
    const int u = unit ? std::atoi(unit->c_str()) : 2;
    // The tag's number as GDAL writes it, in the C locale.
    const char *at = value->c_str();
    while (*at == ' ')
        ++at;
    double dpi = 0;
    if (std::from_chars(at, value->c_str() + value->size(), dpi).ec != std::errc())
        dpi = 0;
    if (u == 3)
        dpi *= 2.54;
    else if (u != 2)
        return defaultrasterdpi;
    dpi = std::round(dpi);
    return dpi >= 1 && dpi < 1e9 ? static_cast<int>(dpi) : defaultrasterdpi;
}

// What the first directory of a TIFF declares: its sides and samples a pixel;
// nothing for another file or a directory that cannot be read.
struct ttiffdeclared {
    uint32_t width = 0, height = 0, samples = 1;
};

std::optional<ttiffdeclared> tiffdeclared(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char head[8];
    if (!in.read(reinterpret_cast<char *>(head), 8))
        return std::nullopt;
    const bool little = head[0] == 'I' && head[1] == 'I';
    if (!little && !(head[0] == 'M' && head[1] == 'M'))
        return std::nullopt;
    const auto number = [little](const unsigned char *p, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint32_t(p[little ? i : bytes - 1 - i]) << (8 * (little ? i : bytes - 1 - i));
        return v;
    };
    // Classic TIFF only; BigTIFF (43) goes to the decoder as it is.
    if (number(head + 2, 2) != 42)
        return std::nullopt;
    unsigned char count[2];
    if (!in.seekg(number(head + 4, 4)) || !in.read(reinterpret_cast<char *>(count), 2))
        return std::nullopt;
    ttiffdeclared d;
    const uint32_t entries = std::min<uint32_t>(number(count, 2), 4096);
    for (uint32_t i = 0; i < entries; ++i) {
        unsigned char e[12];
        if (!in.read(reinterpret_cast<char *>(e), 12))
            break;
        const uint32_t tag = number(e, 2), type = number(e + 2, 2);
        const uint32_t value = type == 3 ? number(e + 8, 2) : type == 4 ? number(e + 8, 4) : 0;
        if (tag == 256)
            d.width = value;
        else if (tag == 257)
            d.height = value;
        else if (tag == 277)
            d.samples = value;
    }
    return d;
}

std::string toolarge(std::string_view filename, uint64_t width, uint64_t height)
{
    return std::string("Изображението "_w) + std::string(filename) + std::string(" е твърде голямо: "_w) +
           std::to_string(width) + " x " + std::to_string(height) + std::string(" точки."_w);
}

} // namespace

trasterimage::trasterimage() = default;
trasterimage::~trasterimage() = default;

void trasterimage::close()
{
    decoder_.reset();
    width_ = height_ = bands_ = 0;
    horizontaldpi_ = verticaldpi_ = defaultrasterdpi;
}

bool trasterimage::open(std::string_view filename, std::string &error, std::string_view driver)
{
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
        const tdecodermodule &module = decodermodule();
        if (!module.open) {
            error = std::string("Растерните изображения не могат да бъдат четени: липсва "_w) + module.error;
            return false;
        }
        // What a TIFF declares is checked before the decoder makes an
        // object for each of its bands or reads any of its data.
        if (const std::optional<ttiffdeclared> d = tiffdeclared(path)) {
            if (d->samples > maxrasterbands) {
                error = std::string("Изображението "_w) + std::string(filename) + std::string(" е с "_w) +
                        std::to_string(d->samples) +
                        std::string(" канала; програмата чертае изображения с до "_w) +
                        std::to_string(maxrasterbands) + std::string(" канала."_w);
                return false;
            }
            if (d->width > uint32_t(maxrasterside) || d->height > uint32_t(maxrasterside)) {
                error = toolarge(filename, d->width, d->height);
                return false;
            }
        }
        decoder_.reset(module.open(path.string().c_str(), drivername.empty() ? pictures : drivers));
    }
    if (!decoder_ || decoder_->bands() < 1 || decoder_->width() < 1 || decoder_->height() < 1) {
        close();
        error = cannotopen(filename);
        return false;
    }
    // Sides beyond what the tile cache takes apart are refused before a
    // single pixel is read.
    if (decoder_->width() > maxrasterside || decoder_->height() > maxrasterside) {
        error = toolarge(filename, uint64_t(decoder_->width()), uint64_t(decoder_->height()));
        close();
        return false;
    }
    width_ = decoder_->width();
    height_ = decoder_->height();
    bands_ = decoder_->bands();
    // GDAL reports neither BMP nor JFIF densities.
    const std::string format = decoder_->format();
    if (format == "JPEG")
        readjfifdpi(filename, horizontaldpi_, verticaldpi_);
    else if (format == "BMP")
        readbmpdpi(filename, horizontaldpi_, verticaldpi_);
    else if (format == "GTiff") {
        horizontaldpi_ = tiffdpi(*decoder_, "TIFFTAG_XRESOLUTION");
        verticaldpi_ = tiffdpi(*decoder_, "TIFFTAG_YRESOLUTION");
    }
    return true;
}

QImage trasterimage::read(int x, int y, int w, int h, int level, std::string &error) const
{
    if (!decoder_) {
        error = cannotopen(filename_);
        return {};
    }
    if (x < 0 || y < 0 || w < 1 || h < 1 || x > width_ - w || y > height_ - h || level < 0 || level > 30) {
        error = damaged(filename_);
        return {};
    }
    QImage image;
    switch (decoder_->read(x, y, w, h, 1 << level, image)) {
    case trasterdecoder::tresult::ok:
        return image;
    case trasterdecoder::tresult::nomemory:
        error = std::string("Няма достатъчно памет за изображението "_w) + filename_;
        return {};
    case trasterdecoder::tresult::failed:
        break;
    }
    error = damaged(filename_);
    return {};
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
