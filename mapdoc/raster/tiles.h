// The tiles of a raster: 256 x 256 pieces of its image at full resolution
// (level 0) and at levels reduced by 2^level, their placement on the map, the
// one program-wide cache of tile images held in memory, and the choice of the
// level that suits a view.
#pragma once

#include "foundation/gobject.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class tbit;
class trasterin;

inline constexpr int32_t tilesize = 256;
// Image kinds of the tiles.
inline constexpr uint8_t tilebmp = 1, tilejpeg = 2;
// Deeper levels than this would reduce any 32-bit image below one pixel.
inline constexpr int32_t maxtilelevel = 30;

// A tile's pixels as last drawn reduced: a view at the same scale copies
// them instead of reducing the tile again on every paint.
struct tscaledimage {
    qint64 key = 0; // the bitmap they were reduced from
    QRect source;
    QImage image;
};

class tbitrect : public tgobject
{
  public:
    static constexpr int storedsize = 38;

    tbitrect(const tfloatrect &rect, tbit *owner, std::string cachefile);
    ~tbitrect() override;

    void Draw(const bool &abort, trealcanvas &canvas) override;
    // The part of the tile inside the clip window (draw.cpp).
    void DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour) override;
    void CalcBounds() override {}

    // The 38-byte record.
    void store(std::string &out) const;
    bool load(trasterin &in);
    // Appends the tile's image to out and records where it starts (base is
    // the file position of out's first byte); a tile without bitmap gets
    // offset -1 and writes nothing. False when the image cannot be encoded.
    bool storeimage(std::string &out, int64_t base);
    // Loads the bitmap from the cache file; false (and no bitmap) on an error,
    // with the message for the user (Windows-1251) in error.
    bool loadimage(std::string *error = nullptr);
    void releaseimage();
    // The bitmap and its reduced copy go; the tile cache is left as it is.
    void dropimage();

    void offset(float dx, float dy);
    void scale(float cx, float cy, float sx, float sy);

    std::string cachefile;
    std::unique_ptr<QImage> bitmap;
    tscaledimage scaled;
    int64_t imageoffset = -1;
    // Bytes of the image in the cache file, known once the file is read or
    // written; 0 when unknown.
    int64_t imagesize = 0;
    tbit *owner = nullptr;
    int32_t pixelx = 0, pixely = 0; // in the pixels of the tile's level
    int32_t level = 0;
    bool inuse = false;
    int32_t column = 0, row = 0;
    uint8_t kind = tilejpeg;
};

// The image of a tile while a cache file is written; a null image leaves the
// tile without one.
using ttileimagesource = std::function<QImage(const tbitrect &tile)>;

// Owns its tiles.
class tbitrects
{
  public:
    explicit tbitrects(std::string cachefile = {}) : cachefile(std::move(cachefile)) {}

    int32_t count() const { return static_cast<int32_t>(tiles_.size()); }
    tbitrect &at(int32_t index) { return *tiles_.at(static_cast<std::size_t>(index)); }
    const tbitrect &at(int32_t index) const { return *tiles_.at(static_cast<std::size_t>(index)); }
    tbitrect &add(std::unique_ptr<tbitrect> tile);
    void clear() { tiles_.clear(); }
    // The highest level of the tiles, 0 without tiles.
    void calcmaxlevel();
    // The tiles of one level (lowered to the highest present), in the order
    // reversed on every completed call (draw.cpp).
    void draw(const bool &abort, trealcanvas &canvas, int32_t level);

    void offset(float dx, float dy);
    void scale(float cx, float cy, float sx, float sy);

    std::string cachefile;
    bool reversed = false; // alternation of the drawing order
    int32_t maxlevel = 0;
    uint8_t kind = tilejpeg;

  private:
    std::vector<std::unique_ptr<tbitrect>> tiles_;
};

// Where one tile lies: its map rectangle, its first pixel in the image of its
// level, the rectangle of the source image it is made from and its own size.
struct ttileplace {
    tfloatrect rect;
    int32_t level = 0, column = 0, row = 0;
    int32_t pixelx = 0, pixely = 0;
    int32_t sourcex = 0, sourcey = 0, sourcewidth = 0, sourceheight = 0;
    int32_t width = 0, height = 0;
};

// One level cut from an image of w x h pixels (the full image at level 0, a
// halved one above): tiles of 256 x 256 source pixels, narrower at the right
// and lower edges.
std::vector<ttileplace> cutlevel(int32_t w, int32_t h, const tfloatrect &bounds, int32_t level);
// One level made from the full image of w x h pixels: tiles of 256 x 2^level
// source pixels reduced to at most 256 x 256.
std::vector<ttileplace> makelevel(int32_t w, int32_t h, const tfloatrect &bounds, int32_t level);
// Every tile a raster of w x h pixels gets, level by level: levels made from
// the full image when it is wider than 4000 pixels, else by halving.
std::vector<ttileplace> tilelayout(int32_t w, int32_t h, const tfloatrect &bounds);

// The level for drawing an image imagewidth pixels wide in drawnwidth device
// pixels: the deepest level whose image is still at least as wide as the
// drawing, so a zoomed-out view reads few small tiles.
int32_t levelforview(double imagewidth, double drawnwidth);

// Tile images held in memory, oldest first. It holds no tile: a tile leaves it
// when the tile goes.
class ttilecache
{
  public:
    int32_t count() const { return static_cast<int32_t>(tiles_.size()); }
    bool contains(const tbitrect *tile) const;
    // As the newest entry.
    void add(tbitrect *tile);
    void remove(tbitrect *tile);
    // Down to the limit less room: first tiles of other levels, then any; a
    // tile in use is never released.
    void trim(int32_t keeplevel, int32_t room = 0);
    // Every tile not in use releases its image.
    void flush();

    int32_t limit = 110;

  private:
    std::vector<tbitrect *> tiles_;
};
ttilecache &tilecache();

// The limit for a machine with so many bytes of memory, and for this machine.
int32_t tilecachelimit(uint64_t physicalbytes);
int32_t tilecachelimit();
