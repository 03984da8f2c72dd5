// Hatch, cross-hatch and solid fills of rings and regions. Hatch lines are
// drawn as clipped lines, so they look the same on screen, in the preview and
// on a plotter, and their spacing is millimetres on paper.
#pragma once

#include "foundation/devcanvas.h"

#include <array>
#include <cstdint>
#include <string_view>

class QImage;
class tcollection;
class trealcanvas;

// Stored as a byte.
enum tfill : uint8_t { ftHatch = 0, ftCrossHatch = 1, ftFill = 2 };

// Names of the kinds in the lists a user picks from, Windows-1251.
extern const std::array<std::string_view, 3> fillkindnames;

struct tfillstyle {
    tfill kind = ftHatch;
    // Not owned; the brush pattern of solid fills when set.
    const QImage *bitmap = nullptr;
    tbrushstyle brushstyle = bsSolid;
    tcolor colour = 0;
    // Width of hatch lines.
    float penwidth = 0;
    // Between hatch lines, millimetres on paper.
    float spacing = 0;
    // Direction of the hatch lines, degrees counter-clockwise from the x axis.
    float angle = 0;
    // 0..100: the share of the colour a painter keeps when it pales the fill
    // with tintcolor; the fills here do not read it.
    int32_t percent = 0;
};

// A solid black fill; percent stays as it was.
void defaultfillstyle(tfillstyle &style);

// An outer ring and its cut-outs (the outer ring first) filled as one area:
// the cut-outs stay empty.
void fillrings(const tcollection &rings, trealcanvas &canvas, const tfillstyle &style);
// Each ring on its own (tpointbuf::fill), until the abort flag is set.
void fillpolygons(tcollection &rings, const bool &abort, trealcanvas &canvas, const tfillstyle &style);

// Each channel moves toward 255: 100 keeps the colour, 0 gives white. Percents
// outside 0..100 are held at the nearer end.
tcolor tintcolor(tcolor colour, double percent);
void drawlinecolor(trealcanvas &canvas, tcolor colour, float x1, float y1, float x2, float y2);
