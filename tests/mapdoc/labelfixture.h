// Shared by the tests of signs, texts and fraction labels: stroke fonts made on
// the spot, a recording canvas one device unit per map unit, and clean tables.
#pragma once

#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "foundation/strokefont.h"
#include "mapdoc/elements/elements.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace labeltest
{

constexpr uint16_t point(int x, int y, bool draw)
{
    return uint16_t((0x80 | (x & 0x7F)) | (((draw ? 0x80 : 0) | (y & 0x7F)) << 8));
}
constexpr uint16_t mv(int x, int y)
{
    return point(x, y, false);
}
constexpr uint16_t dr(int x, int y)
{
    return point(x, y, true);
}
constexpr uint16_t circleword(int r)
{
    return uint16_t(r);
}

// Defines one character of a font record.
inline void defchar(tstrokefont &f, unsigned char ch, uint8_t width, std::vector<uint16_t> words)
{
    if (f.strokes.empty())
        f.strokes.push_back(0); // offset 0 is never a character's
    f.offsets[ch] = uint16_t(f.strokes.size());
    f.widths[ch] = width;
    f.strokes.insert(f.strokes.end(), words.begin(), words.end());
    f.strokes.push_back(0);
    f.strokesize = uint16_t(f.strokes.size() * 2);
}

// World (0, 0)-(1000, 1000) on a 1000 x 1000 device: device x = x, device y = 1000 - y.
struct tcanvasfixture {
    trecordcanvas device;
    trealcanvas canvas{&device, tdevicerect{0, 0, 1000, 1000}, floatrect(0, 0, 1000, 1000)};
};

// A segment as the recording canvas writes it, from map coordinates.
inline std::string seg(int x1, int y1, int x2, int y2)
{
    return std::to_string(x1) + "," + std::to_string(1000 - y1) + "-" + std::to_string(x2) + "," +
           std::to_string(1000 - y2);
}

inline std::vector<tcolor> pencolors(const trecordcanvas &device)
{
    std::vector<tcolor> out;
    for (const tdevicerecord &r : device.records())
        if (r.call == tdevicecall::lineto)
            out.push_back(r.pencolor);
    return out;
}

inline std::vector<int32_t> penwidths(const trecordcanvas &device)
{
    std::vector<int32_t> out;
    for (const tdevicerecord &r : device.records())
        if (r.call == tdevicecall::lineto)
            out.push_back(r.penwidth);
    return out;
}

// Text font 1: 10 units to a size unit. 'A' is a stroke one size unit up from
// its origin, 10 units wide; 'B' a stroke half a unit to the right, 5 wide.
// Symbol font 1: 'a' a stroke one size unit to the right and a circle of
// radius half a unit around its end; 'b' the stroke alone; 'c' the stroke
// to the left.
class tlabelfixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (int i = 0; i < fontrecordcount; ++i)
            saved_[i] = fontrecord(i + 1);
        tstrokefont text;
        text.height = 10;
        defchar(text, 'A', 10, {mv(0, 0), dr(0, 10)});
        defchar(text, 'B', 5, {mv(0, 0), dr(5, 0)});
        textfont(1) = text;
        tstrokefont sym;
        sym.symbol = true;
        sym.height = symbolfontheight;
        defchar(sym, 'a', 10, {mv(0, 0), dr(10, 0), circleword(5)});
        defchar(sym, 'b', 10, {mv(0, 0), dr(10, 0)});
        defchar(sym, 'c', 10, {mv(0, 0), dr(-10, 0)});
        *symbolfont(1) = sym;
        nomtables().reset();
        shellsettings().reset();
        enginevars().reset();
        paintabort() = false;
    }
    void TearDown() override
    {
        for (int i = 0; i < fontrecordcount; ++i)
            fontrecord(i + 1) = saved_[i];
        nomtables().reset();
        shellsettings().reset();
        enginevars().reset();
        paintabort() = false;
    }

  private:
    std::array<tstrokefont, fontrecordcount> saved_;
};

} // namespace labeltest
