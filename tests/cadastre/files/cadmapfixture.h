// Shared by the tests of painting, searching and converting a cadastral map
// file: lines and contours built on the file's own store and filed through
// its filing operations, a stroke font whose strokes spell the text back, and
// the program-wide settings brought back to their start values.
#pragma once

#include "cadastre/files/afilec.h"
#include "foundation/gobject.h"
#include "foundation/recordcanvas.h"
#include "foundation/strokefont.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/settings.h"
#include "tests/cadastre/files/cadfilefixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace cadmaptest
{

// A line through the points, filed under the type with the roles given.
inline tline *addline(cadfiles::tafilec &f, const std::vector<tfloatpoint> &pts, uint8_t type, uint16_t roles)
{
    tline *l = f.newline();
    l->firstpoint = f.pointstore().count();
    for (const tfloatpoint &p : pts)
        l->lastpoint = f.pointstore().add(p.x, p.y);
    f.addline(l, type);
    l->levelmask = roles;
    return l;
}

// A contour of the current district's layer on a closed square of one line
// (counter-clockwise), its label point in the middle.
inline tcontour *addsquare(cadfiles::tafilec &f, int32_t layer, std::string_view name, float x, float y,
                           float side, uint8_t type = 1)
{
    tline *l = addline(f, {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}}, type, 0x7FFF);
    auto *c = new tcadcontour();
    c->name = std::string(name);
    c->appendlink(l, true);
    l->addcontour(c);
    f.addcontour(layer, c);
    c->labelx = x + side / 2;
    c->labely = y + side / 2;
    c->calcarea();
    return c;
}

// The characters the labels use. Font 1 draws glyphs[i] as one upright
// stroke 2 (i + 1) units high, 10 units wide, so that the strokes spell the
// text back.
constexpr std::string_view glyphs = "0123456789IVXLC.";

class tspellfont
{
  public:
    tspellfont() : saved_(textfont(1))
    {
        tstrokefont f;
        f.height = 10;
        f.strokes.push_back(0);
        for (size_t i = 0; i < glyphs.size(); ++i) {
            const auto c = uint8_t(glyphs[i]);
            f.offsets[c] = uint16_t(f.strokes.size());
            f.widths[c] = 10;
            f.strokes.push_back(word(0, 0, false));
            f.strokes.push_back(word(0, int(2 * (i + 1)), true));
            f.strokes.push_back(0);
        }
        f.strokesize = uint16_t(f.strokes.size() * 2);
        textfont(1) = f;
    }
    ~tspellfont() { textfont(1) = saved_; }
    tspellfont(const tspellfont &) = delete;
    tspellfont &operator=(const tspellfont &) = delete;

  private:
    static constexpr uint16_t word(int x, int y, bool draw)
    {
        return uint16_t((0x80 | (x & 0x7F)) | (((draw ? 0x80 : 0) | (y & 0x7F)) << 8));
    }
    tstrokefont saved_;
};

// Symbol font 1 draws 'a' as one stroke 10 units to the right.
class tsymbolfont
{
  public:
    tsymbolfont() : saved_(*symbolfont(1))
    {
        tstrokefont sym;
        sym.symbol = true;
        sym.height = symbolfontheight;
        sym.strokes.push_back(0);
        sym.offsets['a'] = uint16_t(sym.strokes.size());
        sym.widths['a'] = 10;
        sym.strokes.insert(sym.strokes.end(), {0x8080, 0x808A, 0});
        sym.strokesize = uint16_t(sym.strokes.size() * 2);
        *symbolfont(1) = sym;
    }
    ~tsymbolfont() { *symbolfont(1) = saved_; }
    tsymbolfont(const tsymbolfont &) = delete;
    tsymbolfont &operator=(const tsymbolfont &) = delete;

  private:
    tstrokefont saved_;
};

// The upright strokes of one colour read back as texts, one per baseline;
// unit is the device length of one font unit.
inline std::vector<std::string> spelled(const trecordcanvas &device, tcolor colour, double unit)
{
    std::map<int, std::vector<std::pair<int, char>>> rows;
    tdevicepoint from;
    for (const tdevicerecord &r : device.records()) {
        if (r.call == tdevicecall::lineto && r.pencolor == colour && r.a.x == from.x && r.a.y < from.y)
            if (const long i = std::lround((from.y - r.a.y) / unit / 2) - 1;
                i >= 0 && i < long(glyphs.size()))
                rows[from.y].push_back({from.x, glyphs[size_t(i)]});
        if (r.call == tdevicecall::moveto || r.call == tdevicecall::lineto)
            from = r.a;
    }
    std::vector<std::string> out;
    for (auto &[y, chars] : rows) {
        std::sort(chars.begin(), chars.end());
        std::string s;
        for (auto [x, c] : chars)
            s += c;
        out.push_back(s);
    }
    return out;
}

// The settings the painting and the searches read, at their start values
// before and after each test.
class tcleansettings
{
  public:
    tcleansettings() { reset(); }
    ~tcleansettings() { reset(); }
    tcleansettings(const tcleansettings &) = delete;
    tcleansettings &operator=(const tcleansettings &) = delete;

  private:
    static void reset()
    {
        nomtables().reset();
        shellsettings().reset();
        shelloptions().reset();
        enginevars().reset();
        defaultvisibility();
        enginevars().curscaleindex = 1;
    }
};

} // namespace cadmaptest
