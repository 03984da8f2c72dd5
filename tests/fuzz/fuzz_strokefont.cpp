// Arbitrary bytes as a stroke-font file, read as a text font and as a symbol
// font. A file the loader takes must draw, measure and bound every character
// without reading outside its data; one it refuses must leave the record alone.
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "tests/fuzz/fuzzsupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace
{

using fuzzsupport::check;

// Takes every call and checks that what arrives is a number.
class tnullcanvas : public trealcanvas
{
  public:
    tnullcanvas() : trealcanvas(nullptr, tdevicerect{0, 0, 100, 100}, floatrect(0, 0, 100, 100)) {}
    void line(double x1, double y1, double x2, double y2) override
    {
        check(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2));
    }
    void moveto(double x, double y) override { check(std::isfinite(x) && std::isfinite(y)); }
    void lineto(double x, double y) override { check(std::isfinite(x) && std::isfinite(y)); }
    void circle(double x, double y, double r) override { check(std::isfinite(x + y + r)); }
    void arc(double x, double y, double r, double a, double b) override
    {
        check(std::isfinite(x + y + r) && a >= 0 && a <= 361 && b >= 0 && b <= 361);
    }
    void setcolor(tcolor) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    tnullcanvas canvas;
    const tmatrix m{0.5f, -0.3f, 10, 0.3f, 0.5f, 20};
    for (bool symbol : {false, true}) {
        tstrokefont f;
        f.height = 3;
        if (!readchrfont(f, bytes, "fuzz", symbol).empty()) {
            check(f.height == 3 && f.strokes.empty());
            continue;
        }
        check(f.strokes.size() == f.strokesize / 2u);
        tstrokefont &record = symbol ? *symbolfont(1) : textfont(1);
        record = f;
        for (int ch = 0; ch < 256; ++ch) {
            const auto c = static_cast<unsigned char>(ch);
            tstrokereader reader(f, c);
            tstroke s;
            while (reader.next(s)) {
            }
            check(!f.defined(c) || !reader.overrun());
            if (symbol) {
                drawsymbol(canvas, c, 1, 5, 5, 2, 3, 0);
                drawrotsymbol(canvas, m, c, 2, 1, 0);
                tfloatrect r;
                symbolbounds(c, 1, 5, 5, 2, 3, r);
            } else {
                drawtextchar(canvas, c, 0, 5, 5, 2, 3, 1);
                drawrotchar(canvas, m, c, 0, 1);
                tfloatrect r = textcharbounds(c, 1, 5, 5, 2, 3);
                check(!f.defined(c) || (r.Left <= 5 && r.Right >= 5));
                check(std::isfinite(textcharwidth(1, c)));
            }
        }
        record = tstrokefont();
    }
    return 0;
}
