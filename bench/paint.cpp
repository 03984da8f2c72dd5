// Painting a generated map of 100,000 lines, 20,000 labelled sub-compartments
// and 20,000 texts into a 1920x1080 image, at a view of the whole map and at a
// view of one hundredth of its area. Elements outside the view must cost
// little: the zoomed paint should take at most a quarter of the full one.
#include "bench/paintmap.h"

namespace
{

void BM_PaintFull(benchmark::State &state)
{
    paintview(state, floatrect(0, 0, columns * cell, rows * cell));
}

// One tenth of the width and of the height, in the middle.
void BM_PaintZoomed(benchmark::State &state)
{
    const float w = columns * cell, h = rows * cell;
    paintview(state, floatrect(w * 0.45f, h * 0.45f, w * 0.55f, h * 0.55f));
}

} // namespace

BENCHMARK(BM_PaintFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintZoomed)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
