// The decoder of raster image files, a module loaded when the first image is
// opened (kvgdal.so beside the program): GDAL and the hundred libraries it
// needs are then loaded only by a program that reads a raster, not at every
// start of the program, of kvtool or of a test.
#pragma once

#include <QImage>

#include <optional>
#include <string>

class trasterdecoder
{
  public:
    virtual ~trasterdecoder() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int bands() const = 0;
    // GDAL's driver name of the file's format ("JPEG", "GTiff" ...).
    virtual std::string format() const = 0;
    // A metadata item of the file ("TIFFTAG_XRESOLUTION"), none when absent.
    virtual std::optional<std::string> metadata(const char *key) const = 0;

    enum class tresult { ok, nomemory, failed };
    // The window x .. x + w - 1, y .. y + h - 1 reduced by factor (a power of
    // two), into an image of ceil(w / factor) x ceil(h / factor) pixels, RGB32,
    // or ARGB32 when the file has an alpha band. The caller has checked that
    // the window lies in the image.
    virtual tresult read(int x, int y, int w, int h, int factor, QImage &image) const = 0;
};

// The module's entry points, looked up by these names. drivers: GDAL driver
// names the file may be read with, ending in a null pointer.
extern "C" {
using trasterdecoderversion = int (*)();
using topenrasterdecoder = trasterdecoder *(*)(const char *path, const char *const *drivers);
}
inline constexpr int rasterdecoderversion = 1;
inline constexpr const char *rasterdecodermodule = "kvgdal.so";
