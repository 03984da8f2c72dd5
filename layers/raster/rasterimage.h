// A raster image file read through GDAL (in the module that
// layers/raster/rasterdecoder.h describes): its size, bands and resolution, and
// windows of its pixels, optionally reduced, as 32-bit images, so that a large
// image is cut into tiles strip by strip and never held whole.
#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class trasterdecoder;

// The longest side, in pixels, of an image the program opens: the tile cache
// takes an image apart by its sides, and a file declaring more is refused.
inline constexpr int maxrasterside = 1 << 20;
// The most bands a file may declare; the pictures drawn have up to four.
inline constexpr uint32_t maxrasterbands = 256;

class trasterimage
{
  public:
    trasterimage();
    ~trasterimage();
    trasterimage(const trasterimage &) = delete;
    trasterimage &operator=(const trasterimage &) = delete;

    // Any format GDAL reads (BMP, JPEG, TIFF, PNG, GIF ...), or only the one
    // of GDAL's driver name given ("JPEG", "GTiff"). False with the message to
    // show in error.
    bool open(std::string_view filename, std::string &error, std::string_view driver = {});
    bool isopen() const { return decoder_ != nullptr; }
    void close();

    int width() const { return width_; }
    int height() const { return height_; }
    int bands() const { return bands_; }
    // Dots per inch from the file's JFIF density, BMP pixels per metre or TIFF
    // resolution tags; 300 where the file states none.
    int horizontaldpi() const { return horizontaldpi_; }
    int verticaldpi() const { return verticaldpi_; }

    // The pixels x .. x + w - 1, y .. y + h - 1 (row 0 at the top) reduced by
    // 2^level, each pixel the average of the pixels it covers: an image of
    // ceil(w / 2^level) x ceil(h / 2^level) pixels, RGB32, or ARGB32 when the
    // file has an alpha band. A null image with the message in error when the
    // file cannot be read.
    QImage read(int x, int y, int w, int h, int level, std::string &error) const;
    // The whole image at full size.
    QImage readall(std::string &error) const { return read(0, 0, width_, height_, 0, error); }

  private:
    std::unique_ptr<trasterdecoder> decoder_;
    std::string filename_;
    int width_ = 0, height_ = 0, bands_ = 0;
    int horizontaldpi_ = 300, verticaldpi_ = 300;
};

// Whole images of one format, for callers that need the image at once. False,
// image null, with the message in error.
bool loadjpeg(QImage &image, std::string_view filename, std::string &error);
bool loadtiff(QImage &image, std::string_view filename, std::string &error);
bool loadpicture(QImage &image, std::string_view filename, std::string &error);
