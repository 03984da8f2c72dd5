// Drawing rasters under the map: the list, each raster at the level that suits
// the view, each tile's visible part, and the copy of a tile's pixels onto the
// device.
#pragma once

#include "foundation/devcanvas.h"

#include <QRect>

#include <functional>

class QImage;
class tbit;
struct tscaledimage;
class trealcanvas;

// Finds a raster's pixels before it is drawn (from its cache file, else from
// its image file, building the tiles when asked): LoadRasterImage unless a
// test puts another here; without one a raster draws the tiles it has.
using trasterloader = std::function<void(tbit &raster, bool visible, bool build)>;
trasterloader &rasterloader();
// LoadRasterImage, the loader the program starts with.
void programrasterloader(tbit &raster, bool visible, bool build);

// Copies the source pixels of the bitmap into the device rectangle: stretched
// and smoothed from 32 x 32 source pixels up, else pixel by pixel leaving the
// white ones out, polling the abort between columns. With kept, a reduction
// onto an image is kept there and copied again while source and size stay.
void blitpart(trealcanvas &canvas, const bool &abort, const tdevicerect &destination, const QRect &source,
              const QImage &bitmap, tscaledimage *kept = nullptr);

// Puts the drawing of each map's raster list under its vector map.
void registerrasterpainter();
