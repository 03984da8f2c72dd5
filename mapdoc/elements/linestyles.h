// The painters of the 27 line styles: a line becomes canvas strokes by the
// style of its line type. Sizes are the type's scaled values (map units), so
// the symbols keep their size on paper at any map scale.
#pragma once

#include "foundation/devcanvas.h"

#include <cstdint>
#include <functional>

class tline;
class trealcanvas;

// Level test, pen width, the style's painter, then the line's label.
void DrawLineByStyle(const bool &abort, trealcanvas &canvas, tline *line, tcolor colour);

// The map painting draws a line's label; it registers itself here at start-up.
using tlinelabelpainter = std::function<void(trealcanvas &canvas, tline &line)>;
tlinelabelpainter &linelabelpainter();

// One painter per pattern family. Each sets the colour first. The pattern
// walks start at the line's dash phase and carry over from segment to segment.
void drawplain(trealcanvas &canvas, const tline &line, tcolor colour);
void drawdashed(trealcanvas &canvas, const tline &line, tcolor colour, double gap, double dash);
void drawdotdash(trealcanvas &canvas, const tline &line, tcolor colour, int32_t n, double interval,
                 double hatch);
void drawendticks(trealcanvas &canvas, const tline &line, tcolor colour, int32_t n, double size,
                  double interval, double hatch);
// Mode 0: ticks across the line; mode 1: a tick to the left with a circle of
// radius step at its end.
void drawtickgroups(trealcanvas &canvas, const tline &line, tcolor colour, int32_t mode, int32_t n,
                    double firststep, double size, double step, double longstep);
void drawcirclegroups(trealcanvas &canvas, const tline &line, tcolor colour, int32_t n, double firstoffset,
                      double radius, double step, double longstep);
void drawhalfcircles(const bool &abort, trealcanvas &canvas, const tline &line, tcolor colour, int32_t n,
                     double radius, double step, double longstep);
void drawvertexcircles(trealcanvas &canvas, const tline &line, tcolor colour);
void drawsegmentarrows(trealcanvas &canvas, const tline &line, tcolor colour, int32_t n, double size,
                       double hatch);
void drawalternateticks(trealcanvas &canvas, const tline &line, tcolor colour, double size1, double size2,
                        double step);
void drawdoubleline(trealcanvas &canvas, const tline &line, tcolor colour, double halfwidth);
void drawladder(trealcanvas &canvas, const tline &line, tcolor colour, double halfwidth, double step);
void drawdotpairs(trealcanvas &canvas, const tline &line, tcolor colour, double size, double step);
void drawchevrons(trealcanvas &canvas, const tline &line, tcolor colour, int32_t n, double size1,
                  double size2, double step1, double step2);
void drawhollowdashes(trealcanvas &canvas, const tline &line, tcolor colour, double gap, double dash,
                      double size);
void drawboxchain(trealcanvas &canvas, const tline &line, tcolor colour, double size, double interval,
                  double hatch);
void drawhmarks(trealcanvas &canvas, const tline &line, tcolor colour, double size, double interval,
                double hatch);
