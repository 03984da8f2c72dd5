// A georeferenced raster laid under the map: its image file, the map rectangle
// the image covers, the reference points that tie pixels to map coordinates,
// the least-squares fit through them, and its stream record.
#pragma once

#include "foundation/gobject.h"
#include "mapdoc/raster/tiles.h"

#include <QImage>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class tafile;
// The name after the last "\" or "/".
std::string withoutfolder(std::string_view name);

class tbit;
struct tpixelrect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const tpixelrect &) const = default;
};

class trasterin;
class tprogress;

class trefpoint
{
  public:
    static constexpr int storedsize = 17;

    trefpoint() = default;
    trefpoint(int32_t x, int32_t y, float e, float n, tbit *raster)
        : pixelx(x), pixely(y), east(e), north(n), owner(raster)
    {
    }

    void store(std::string &out) const;
    // The stored record; residuals start at 0.
    bool load(trasterin &in);

    // Reference points have no picture of their own on the map.
    void draw(const bool &, trealcanvas &, tcolor) const {}
    void drawmarked(const bool &, trealcanvas &) const {}

    int32_t pixelx = 0;
    int32_t pixely = 0; // row 0 is the top row
    float east = 0;
    float north = 0;
    uint8_t participates = 1;
    float residualeast = 0;
    float residualnorth = 0;
    tbit *owner = nullptr;
    // 1-based position in the list, set before drawing.
    int32_t number = 0;
};

// Owns its points; their addresses stay put while the list grows.
class trefpoints
{
  public:
    int32_t count() const { return static_cast<int32_t>(points_.size()); }
    trefpoint &at(int32_t index) { return *points_.at(static_cast<std::size_t>(index)); }
    const trefpoint &at(int32_t index) const { return *points_.at(static_cast<std::size_t>(index)); }
    trefpoint &add(const trefpoint &point);
    void removeat(int32_t index);
    void clear() { points_.clear(); }

    void store(std::string &out) const;
    // Count and records; the list is replaced only when the whole list reads.
    bool load(trasterin &in, tbit *raster);

    void offset(float dx, float dy);
    void scale(float cx, float cy, float sx, float sy);

  private:
    std::vector<std::unique_ptr<trefpoint>> points_;
};

// What a fit did. A fit through too few points changes nothing; a singular one
// (an affine fit through fewer than three points or through points on one
// line, a Helmert fit through fewer than two distinct pixels) is refused and
// leaves coefficients and residuals as they were.
enum class tfitresult { fitted, toofew, singular };

// Where a cache file's tiles came from: the image file (name without folder),
// its size and modification time. Empty when the file does not say.
struct timagesource {
    std::string name;
    int64_t size = -1;
    int64_t mtime = 0;

    bool known() const { return !name.empty(); }
    bool operator==(const timagesource &) const = default;
    // The identity of an image file on disk; unknown when it cannot be read.
    static timagesource of(const std::string &imagefile);
};

class tbit : public tgobject
{
  public:
    // Load states.
    static constexpr uint8_t loadnone = 0, loadimage = 1, loadcache = 2;

    // Empty reference points, 300 x 300 dpi, the current map scale, the
    // owner's coordinate system, load state 2, visible. With load, an image
    // file (not a cache file) is decoded and tiled at once.
    tbit(const tfloatrect &rect, tafile *owner, std::string filename, bool load = false);
    ~tbit() override;

    void Draw(const bool &abort, trealcanvas &canvas) override;
    // The tiles of the level that suits the view (draw.cpp).
    void DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour) override;
    void MoveTo(float x, float y) override;
    void SetAngle(float) override {}
    void GetPos(float &x, float &y) const override;
    void GetAngle(float &angle) const override { angle = 0; }
    void CalcBounds() override {}

    // The stream record: bounds, range, file name, visible flag, points.
    void store(std::ostream &stream) const;
    void store(std::string &out) const;
    // Reads a record; false (and the raster as it was) on a damaged one.
    bool load(trasterin &in);

    void calcmapping();
    void pixeltomap(int32_t column, int32_t row, float &east, float &north) const;
    void maptopixel(float east, float north, int32_t &column, int32_t &row) const;
    // West/north edges give left/top, east/south edges right/bottom.
    tpixelrect maprecttopixel(const tfloatrect &rect) const;
    // Least squares (rotation false: affine or, with the Helmert flag, a
    // similarity) or a rotation about the second participating point.
    tfitresult fit(bool rotation);
    void affinemap(double x, double y, double &east, double &north) const;

    void offset(float dx, float dy);
    void scale(float cx, float cy, float sx, float sy);
    // Moves and scales onto the rectangle; a visible raster's cache file
    // header follows. False when that header could not be rewritten.
    bool setposition(const tfloatrect &rect);
    // Pixel positions stay; map positions change system (origin added and
    // taken away around the transformation).
    void transformrefpoints(int32_t fromsystem, int32_t tosystem);
    // Hidden rasters find nothing; a strictly nearer point replaces best.
    trefpoint *nearestrefpoint(float x, float y, float &best);

    // The tiled cache file (cachefile.cpp). writecache takes each tile's
    // image from source when given, else from the tile's loaded bitmap, else
    // copies its bytes from the cache file the tile was read from.
    bool writecache(const std::string &filename, const ttileimagesource &source = {},
                    tprogress *progress = nullptr);
    // False on a damaged file, and on one built from another image than
    // imagefile when that is given and the file names its source.
    bool readcache(const std::string &filename, const std::string &imagefile = {});
    // Placement and points anew: the file is written whole beside the old
    // one with its images copied, so a grown header never reaches them.
    bool rewritecacheheader(const std::string &filename);
    // The full image from the level-0 tiles; none after an error.
    bool rebuildimage(tprogress *gauge = nullptr);
    bool savebmp(const std::string &filename, tprogress *progress = nullptr);

    double originx() const;
    double originy() const;

    const std::string &filename() const { return filename_; }
    void setfilename(std::string name)
    {
        filename_ = std::move(name);
        key_ = withoutfolder(filename_);
    }
    const std::string &filenameonly() const { return key_; }
    tafile *owner() const { return owner_; }

    uint8_t visible = 1;
    trefpoints refpoints;
    // Present only while loading, tiling, rectifying or saving.
    std::unique_ptr<QImage> image;
    float scalex = 0, scaley = 0, offsetx = 0, offsety = 0;
    int32_t participating = 0;
    double a1 = 0, b1 = 0, c1 = 0, a2 = 0, b2 = 0, c2 = 0;
    tbitrects tiles;
    uint8_t loadstate = loadcache;
    int32_t width = 0, height = 0;
    uint8_t helmert = 0;
    int32_t dpix = 300, dpiy = 300;
    float mapscale = 0;
    int32_t csystem = -1;
    // The image the tiles were cut from, recorded in the cache file.
    timagesource source;

  private:
    std::string filename_;
    std::string key_;
    tafile *owner_ = nullptr;
};
