// A device canvas that keeps every call as a plain record, for tests that check
// what reached the device (in device coordinates).
#pragma once

#include "foundation/devcanvas.h"

#include <string>
#include <vector>

enum class tdevicecall {
    moveto,
    lineto,
    ellipse,
    rectangle,
    fillrect,
    framerect,
    polygon,
    pencolor,
    penwidth,
    penmode,
    brushstyle,
    brushcolor,
    brushbitmap,
    brushrestored
};

struct tdevicerecord {
    tdevicecall call = tdevicecall::moveto;
    // moveto, lineto: x, y in a; ellipse and rectangles: the corners in a and b;
    // the setters: the value in value.
    tdevicepoint a, b;
    int32_t value = 0;
    std::vector<tdevicepoint> points;
    bool clipped = false;
    tdevicerect clip;
    // The brush and pen when the call was made.
    tbrush brush;
    tcolor pencolor = 0;
    int32_t penwidth = 0;
    tpenmode penmode = pmCopy;
};

class trecordcanvas : public tdevicecanvas
{
  public:
    void moveto(int32_t x, int32_t y) override;
    void lineto(int32_t x, int32_t y) override;
    void ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void rectangle(const tdevicerect &r) override;
    void fillrect(const tdevicerect &r) override;
    void framerect(const tdevicerect &r) override;
    void polygon(std::span<const tdevicepoint> points, const tdevicerect *clip) override;

    void setpencolor(tcolor color) override;
    void setpenwidth(int32_t width) override;
    void setpenmode(tpenmode mode) override;
    void setbrushstyle(tbrushstyle style) override;
    void setbrushcolor(tcolor color) override;
    void setbrushbitmap(const QImage *bitmap) override;

    const std::vector<tdevicerecord> &records() const { return records_; }
    // The drawing calls only, without the pen and brush settings.
    std::vector<tdevicerecord> drawings() const;
    // Line segments as "x1,y1-x2,y2" from each moveto/lineto pair and chain.
    std::vector<std::string> segments() const;
    void clear() { records_.clear(); }

  protected:
    void brushrestored() override;

  private:
    tdevicerecord &add(tdevicecall call);

    std::vector<tdevicerecord> records_;
};
