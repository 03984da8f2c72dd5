// The device surface under the world-coordinate canvas: integer device
// coordinates, a pen and a brush, with the GDI drawing model the map painters
// were designed for (colour values 0x00BBGGRR, raster pen modes, hatch brushes).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class QImage;

// Windows colour value: 0x00BBGGRR, so 255 is red.
using tcolor = int32_t;

constexpr tcolor rgbcolor(int r, int g, int b)
{
    return static_cast<tcolor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int colorred(tcolor c)
{
    return c & 0xFF;
}
constexpr int colorgreen(tcolor c)
{
    return (c >> 8) & 0xFF;
}
constexpr int colorblue(tcolor c)
{
    return (c >> 16) & 0xFF;
}

// Stored as a byte in files and tables: the order and values are fixed (4 = copy).
enum tpenmode : uint8_t {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};

// Stored as a byte as well (0 = solid).
enum tbrushstyle : uint8_t {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};

struct tdevicepoint {
    int32_t x = 0, y = 0;
    bool operator==(const tdevicepoint &) const = default;
};

// Right and Bottom lie just outside the area, as GDI rectangles do.
struct tdevicerect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const tdevicerect &) const = default;
};

struct tbrush {
    tbrushstyle style = bsSolid;
    tcolor color = 0xFFFFFF;
    // Not owned; a pattern brush when set (it takes precedence over the style).
    const QImage *bitmap = nullptr;
    bool operator==(const tbrush &) const = default;
};

// Abstract device. The pen and brush live here; a device reads them when it
// draws. Setters are virtual so that a device can follow changes as they come.
class tdevicecanvas
{
  public:
    virtual ~tdevicecanvas() = default;

    virtual void moveto(int32_t x, int32_t y) = 0;
    // From the pen position to (x, y), which becomes the pen position.
    virtual void lineto(int32_t x, int32_t y) = 0;
    // Outline with the pen, inside with the brush (callers clear it for an outline only).
    virtual void ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void rectangle(const tdevicerect &r) = 0;
    // Brush only, no outline.
    virtual void fillrect(const tdevicerect &r) = 0;
    // A one-unit border drawn with the brush.
    virtual void framerect(const tdevicerect &r) = 0;
    // Filled with the brush and outlined with the pen; nothing outside clip when given.
    virtual void polygon(std::span<const tdevicepoint> points, const tdevicerect *clip) = 0;

    virtual void setpencolor(tcolor color) { pencolor_ = color; }
    virtual void setpenwidth(int32_t width) { penwidth_ = width; }
    virtual void setpenmode(tpenmode mode) { penmode_ = mode; }
    virtual void setbrushstyle(tbrushstyle style) { brush_.style = style; }
    virtual void setbrushcolor(tcolor color) { brush_.color = color; }
    virtual void setbrushbitmap(const QImage *bitmap) { brush_.bitmap = bitmap; }
    // Saves are nested; a restore without a save leaves the brush as it is.
    void savebrush() { savedbrushes_.push_back(brush_); }
    void restorebrush();

    tcolor pencolor() const { return pencolor_; }
    int32_t penwidth() const { return penwidth_; }
    tpenmode penmode() const { return penmode_; }
    const tbrush &brush() const { return brush_; }

  protected:
    // Called when restorebrush has changed the brush.
    virtual void brushrestored() {}

  private:
    tcolor pencolor_ = 0;
    int32_t penwidth_ = 1;
    tpenmode penmode_ = pmCopy;
    tbrush brush_;
    std::vector<tbrush> savedbrushes_;
};

inline void tdevicecanvas::restorebrush()
{
    if (savedbrushes_.empty())
        return;
    brush_ = savedbrushes_.back();
    savedbrushes_.pop_back();
    brushrestored();
}
