/*
 * Lays out preset title lines downwards from a fixed anchor and frames them in a box. Init copies
 * the presets of the chosen kind into the object, and draw walks them twice with the same steps:
 * once to find the box's width and bottom, once to place the texts. The registration function
 * supplies a factory and a painter; the map's constructor asks for the factory once, so a map
 * built before registration has no block.
 */
#include "layers/titleblock.h"

#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/services/layersvc.h"

#include <algorithm>
#include <memory>

namespace
{

struct tpreset {
    int32_t texttype;
    float size;
    std::string_view text; // Windows-1251
};

// Eight rows fill the block's line array exactly; the copy in Init checks no bound, so a ninth row
// needs a larger array.
constexpr std::array<tpreset, 8> kind1 = {{
    {74, 31, "КАРТА"_w},
    {76, 11, "НА ПРОЕКТИРАНИТЕ СЕЧИ"_w},
    {76, 11, "ГОРСКОСТОПАНСКИ УЧАСТЪК"_w},
    {75, 14, "\"\""},
    {76, 11, "ДЪРЖАВНО ЛЕСНИЧЕЙСТВО"_w},
    {74, 16, "\"\""},
    {76, 11, "."},
    {77, 10, "ПЛОЩ      ,  ХА"_w},
}};

constexpr std::array<tpreset, 6> kind2 = {{
    {74, 31, "КАРТА"_w},
    {76, 11, "НА"_w},
    {76, 11, "ДЪРЖАВНО ЛЕСНИЧЕЙСТВО"_w},
    {74, 16, "\"\""},
    {76, 11, "."},
    {77, 11, "ПЛОЩ      ,  ХА"_w},
}};

} // namespace

ttitleblock::ttitleblock(int32_t kind)
{
    Init(kind);
}

void ttitleblock::Init(int32_t blockkind)
{
    bounds.Left = 2000;
    bounds.Top = 2000;
    kind = blockkind;
    linecount = 0;
    lines = {};
    auto fill = [this](const auto &presets) {
        for (const tpreset &p : presets)
            lines[size_t(linecount++)] = {std::string(p.text), p.size, p.texttype};
    };
    if (kind == 1)
        fill(kind1);
    else if (kind == 2)
        fill(kind2);
}

void ttitleblock::draw(const bool &abort, trealcanvas &canvas, bool generating, tcolor colour)
{
    const double a = mapscale() / 1000.0;
    const float x = bounds.Left, anchory = bounds.Top;
    double y = anchory, widest = 0;
    for (int32_t i = 0; i < linecount; ++i) {
        if (abort)
            return;
        const ttitleline &line = lines[size_t(i)];
        // The step down comes before the type check, so a skipped line still takes its room, here
        // and in the second pass.
        y -= line.size * a;
        if (line.texttype < 0 || line.texttype >= texttypecount)
            continue;
        const ttextstyle &style = texttypes()[size_t(line.texttype)].style;
        const double width = (textstrwidth(style.font, line.text) - 0.4) * style.swidth;
        widest = std::max(widest, width);
    }
    // At a map scale of 10000, a is 10: the sizes of kind 1 add up to 115, so y ends at 2000 -
    // 1150 = 850 and the box's bottom at 650.
    const double half = 20 * a + widest / 2, bottom = y - 20 * a;
    if (!generating) {
        canvas.setcolor(colour);
        canvas.line(x - half, bottom, x - half, anchory);
        canvas.line(x - half, anchory, x + half, anchory);
        canvas.line(x + half, anchory, x + half, bottom);
        canvas.line(x + half, bottom, x - half, bottom);
    }
    y = anchory;
    for (int32_t i = 0; i < linecount; ++i) {
        const ttitleline &line = lines[size_t(i)];
        y -= line.size * a;
        if (line.texttype >= 0 && line.texttype < texttypecount)
            drawframetext(abort, canvas, generating, colour, uint8_t(line.texttype), 1, line.text, x,
                          float(y));
    }
}

void registertitleblock()
{
    layerobjects().titleblock = [] { return std::make_unique<ttitleblock>(1); };
    layerpainters().titleblock = [](tafile &map, const bool &abort, trealcanvas &canvas, tcolor colour) {
        if (tgobject *block = map.titleblock())
            block->DrawColour(abort, canvas, colour);
    };
}
