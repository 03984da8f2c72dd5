/*
 * Paints rasters from the list of them down to single device pixels. For one raster,
 * tbit::DrawColour calls the loader, picks a tile level and passes it to tbitrects::draw, whose
 * tiles of that level load their image and end in blitpart. The abort flag goes down by reference,
 * so a long paint can stop between rasters, tiles or pixel columns. The raster list and the tile
 * set both reverse their order after a completed pass. registerrasterpainter ties the raster list
 * to the layer painters.
 */
#include "mapdoc/raster/draw.h"

#include "foundation/ask.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/raster/bit.h"
#include "mapdoc/raster/loadraster.h"
#include "mapdoc/raster/rasterlist.h"
#include "mapdoc/raster/tiles.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace
{
bool stopped(const bool &abort, trealcanvas &canvas)
{
    return abort || canvas.aborted();
}

// A damaged cache file is told once, not on every paint of every tile.
void tellonce(const std::string &file, const std::string &message)
{
    static std::set<std::string> told;
    // insert reports whether the file is new to the set, which lasts as long as the program; a
    // later, different message for the same file stays silent.
    if (told.insert(file).second)
        showmsg(message);
}
} // namespace

void programrasterloader(tbit &raster, bool visible, bool build)
{
    LoadRasterImage(raster, visible ? 1 : 0, build);
}

// Hands out a reference, so another loader can be assigned; an empty one switches loading off, as
// tbit::DrawColour tests it first.
trasterloader &rasterloader()
{
    static trasterloader loader = programrasterloader;
    return loader;
}

namespace
{
// An opaque reduction drawn untransformed and whole on an image comes out the
// same drawn on a piece of its own size and copied: the piece can be kept.
// Cut at the image's edge or a clip, Qt samples the part left differently.
bool keepable(const QPainter &painter, const QRect &source, const QRect &target, const QImage &bitmap)
{
    const QPaintDevice *device = painter.device();
    return target.width() <= source.width() && target.height() <= source.height() &&
           !bitmap.hasAlphaChannel() && device && device->devType() == QInternal::Image &&
           QRect(0, 0, device->width(), device->height()).contains(target) && !painter.hasClipping() &&
           painter.transform().isIdentity() && painter.opacity() == 1 &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}
} // namespace

// Draws source scaled to d in one of three ways: from 32 pixels a side, a plain copy at equal size
// or else a smoothed drawing; below that, sharp blocks of the nearest pixel, with pure white left
// out so that what lies beneath shows. A canvas without a Qt device draws nothing.
void blitpart(trealcanvas &canvas, const bool &abort, const tdevicerect &d, const QRect &source,
              const QImage &bitmap, tscaledimage *kept)
{
    auto *device = dynamic_cast<tqpaintcanvas *>(canvas.device());
    if (!device || source.isEmpty() || bitmap.isNull())
        return;
    const int32_t dw = d.Right - d.Left, dh = d.Bottom - d.Top;
    if (dw <= 0 || dh <= 0)
        return;
    device->flush();
    QPainter &painter = *device->painter();
    if (source.width() >= 32 && source.height() >= 32) {
        // One to one needs no smoothing, and copies fastest without it.
        if (source.width() == dw && source.height() == dh) {
            painter.drawImage(QPoint(d.Left, d.Top), bitmap, source);
            return;
        }
        if (kept && keepable(painter, source, QRect(d.Left, d.Top, dw, dh), bitmap)) {
            // cacheKey changes when the bitmap's contents do, so a reloaded tile is reduced anew.
            // A piece not yet made has width 0 and fails the size test.
            if (kept->key != bitmap.cacheKey() || kept->source != source || kept->image.width() != dw ||
                kept->image.height() != dh) {
                kept->image = QImage(dw, dh, QImage::Format_RGB32);
                QPainter reduce(&kept->image);
                reduce.setRenderHint(QPainter::SmoothPixmapTransform);
                reduce.drawImage(QRect(0, 0, dw, dh), bitmap, source);
                kept->key = bitmap.cacheKey();
                kept->source = source;
            }
            painter.drawImage(QPoint(d.Left, d.Top), kept->image);
            return;
        }
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(d.Left, d.Top, dw, dh), bitmap, source);
        painter.restore();
        return;
    }
    // Only the part on the device is worked out: a few source pixels may
    // cover the whole window.
    const tdevicerect &area = canvas.devicerect();
    const int32_t left = std::max(d.Left, area.Left), right = std::min(d.Right, area.Right);
    const int32_t top = std::max(d.Top, area.Top), bottom = std::min(d.Bottom, area.Bottom);
    if (left >= right || top >= bottom)
        return;
    // The steps come from the whole of d, not the visible part, so pixels stay in place whatever
    // the window cuts off.
    const double cx = double(source.width()) / dw, cy = double(source.height()) / dh;
    const QImage pixels = bitmap.convertToFormat(QImage::Format_RGB32);
    QImage part(right - left, bottom - top, QImage::Format_ARGB32);
    part.fill(Qt::transparent);
    // Each device pixel takes the source pixel under its centre.
    auto at = [](int32_t offset, double c, int32_t first, int32_t size) {
        // Four source pixels over ten device pixels give c = 0.4: offset 0 takes pixel 0, offset 4
        // takes floor(1.8) = 1, offset 9 takes 3.
        return first + std::clamp(int32_t(std::floor((offset + 0.5) * c)), 0, size - 1);
    };
    for (int32_t x = left; x < right; ++x) {
        // Leaves the loop only, so the columns done so far still appear.
        if (stopped(abort, canvas))
            break;
        const int32_t sx = at(x - d.Left, cx, source.left(), source.width());
        for (int32_t y = top; y < bottom; ++y) {
            const int32_t sy = at(y - d.Top, cy, source.top(), source.height());
            if (!pixels.valid(sx, sy))
                continue;
            const QRgb p = pixels.pixel(sx, sy);
            if (qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 255)
                continue;
            part.setPixel(x - left, y - top, p | 0xff000000u);
        }
    }
    painter.drawImage(QPoint(left, top), part);
}

void tbitrect::DrawColour(const bool &abort, trealcanvas &canvas, tcolor)
{
    if (stopped(abort, canvas) || !bounds.intersects(canvas.clipwindow()))
        return;
    std::string error;
    if (!loadimage(&error)) {
        if (!error.empty())
            tellonce(cachefile, error);
        return;
    }
    // Marks the bitmap as needed while blitpart reads it; rebuildimage, for one, does not release
    // such a tile.
    inuse = true;
    const tfloatrect &clip = canvas.clipwindow();
    QRect source;
    tdevicerect destination;
    if (clip.containsrect(bounds) || !owner) {
        source = bitmap->rect();
        destination = canvas.recttodevice(bounds);
    } else {
        tfloatrect part = bounds;
        part.intersect(clip);
        const tpixelrect p = owner->maprecttopixel(part);
        // maprecttopixel counts full-image pixels, while pixelx and pixely count pixels of the
        // tile's own level. At level 2, f is 4: left 2048 and pixelx 384 give column 512 - 384 =
        // 128. The -1 below is there because a QRect built from two points includes the second.
        const int32_t f = int32_t(1) << std::clamp(level, 0, maxtilelevel);
        source = QRect(QPoint(p.left / f - pixelx, p.top / f - pixely),
                       QPoint(p.right / f - pixelx - 1, p.bottom / f - pixely - 1))
                     .intersected(bitmap->rect());
        destination = canvas.recttodevice(part);
    }
    blitpart(canvas, abort, destination, source, *bitmap, &scaled);
    inuse = false;
}

void tbitrects::draw(const bool &abort, trealcanvas &canvas, int32_t level)
{
    // A level coarser than the set holds falls back to the coarsest one, instead of matching no
    // tile.
    level = std::min(level, maxlevel);
    const int32_t n = count();
    for (int32_t k = 0; k < n; ++k) {
        if (stopped(abort, canvas))
            return;
        tbitrect &tile = at(reversed ? n - 1 - k : k);
        if (tile.level == level)
            tile.DrawColour(abort, canvas, 0);
    }
    // An interrupted pass keeps its direction, so the next one starts from the same end.
    if (!stopped(abort, canvas))
        reversed = !reversed;
}

void tbit::DrawColour(const bool &abort, trealcanvas &canvas, tcolor)
{
    if (stopped(abort, canvas))
        return;
    // The loader gets the raster itself and may change it, so visibility and bounds are tested
    // after the call.
    if (visible && rasterloader())
        rasterloader()(*this, visible != 0, true);
    if (!visible || !bounds.intersects(canvas.clipwindow()))
        return;
    const bool plotter = canvas.device() == nullptr;
    // The level whose image is about as wide as the drawing, so a zoomed-out
    // view reads a few small tiles instead of every full-size one.
    const double drawn = (double(bounds.Right) - bounds.Left) * std::fabs(double(canvas.scalex()));
    // The drawn width is in device pixels: 2000 map units at scale 0.25 give 500. Without a device
    // the full-size level 0 is drawn.
    tiles.draw(abort, canvas, plotter ? 0 : levelforview(width, drawn));
    if (plotter)
        return;
    for (int32_t i = 0; i < refpoints.count(); ++i) {
        trefpoint &p = refpoints.at(i);
        // Set anew on each paint, since removing a point shifts the positions behind it.
        p.number = i + 1;
        p.draw(abort, canvas, 255);
    }
}

void trasterlist::draw(const bool &abort, trealcanvas &canvas)
{
    const int32_t n = count();
    for (int32_t k = 0; k < n; ++k) {
        if (abort)
            return;
        at(reversed ? n - 1 - k : k)->Draw(abort, canvas);
    }
    if (!abort)
        reversed = !reversed;
}

void registerrasterpainter()
{
    layerpainters().rasters = [](tafile &map, const bool &abort, trealcanvas &canvas) {
        map.rasters().draw(abort, canvas);
    };
}
