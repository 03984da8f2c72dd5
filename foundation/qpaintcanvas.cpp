/*
 * Draws a GDI-like canvas through a QPainter. Connected lineto calls collect into one polyline,
 * which the next moveto or flush ends; on a PDF engine finished hairlines collect further into one
 * path. Setters mark state dirty, and applymode, applypen and applybrush bring the painter up to
 * date just before drawing. Waiting lines take the pen of the moment they are drawn, so pen
 * setters and filled shapes flush first, which keeps colours and painting order.
 */
#include "foundation/qpaintcanvas.h"

#include <QBrush>
#include <QImage>
#include <QPaintEngine>
#include <QPen>
#include <QPolygon>
#include <algorithm>
#include <limits>

namespace
{

// pmNop, pmBlack and pmWhite take the default branch too: nop_ suppresses the drawing, and
// applypen and applybrush swap the colour instead.
QPainter::CompositionMode compositionmode(tpenmode mode)
{
    switch (mode) {
    case pmNot:
        return QPainter::RasterOp_NotDestination;
    case pmNotCopy:
        return QPainter::RasterOp_NotSource;
    case pmMergePenNot:
        return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot:
        return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen:
        return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen:
        return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge:
        return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask:
        return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor:
        return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor:
        return QPainter::RasterOp_NotSourceXorDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

Qt::BrushStyle qbrushstyle(tbrushstyle style)
{
    switch (style) {
    case bsSolid:
        return Qt::SolidPattern;
    case bsHorizontal:
        return Qt::HorPattern;
    case bsVertical:
        return Qt::VerPattern;
    case bsFDiagonal:
        return Qt::FDiagPattern;
    case bsBDiagonal:
        return Qt::BDiagPattern;
    case bsCross:
        return Qt::CrossPattern;
    case bsDiagCross:
        return Qt::DiagCrossPattern;
    default:
        return Qt::NoBrush;
    }
}

// GDI rectangles leave out their right and bottom edges.
QRect qrect(const tdevicerect &r)
{
    // Corners may come in either order: Left 10 and Right 4 give l = 4 and w = 6, pixels 4 to 9.
    const int l = std::min(r.Left, r.Right), t = std::min(r.Top, r.Bottom);
    const int w = std::max(r.Left, r.Right) - l, h = std::max(r.Top, r.Bottom) - t;
    return QRect(l, t, w, h);
}

} // namespace

QColor qcolor(tcolor color)
{
    return QColor(colorred(color), colorgreen(color), colorblue(color));
}

tqpaintcanvas::tqpaintcanvas(QPainter *painter) : painter_(painter)
{
    const QPaintEngine *engine = painter_->paintEngine();
    rasterops_ = engine && engine->hasFeature(QPaintEngine::RasterOpModes);
    gather_ = engine && engine->type() == QPaintEngine::Pdf;
}

tqpaintcanvas::tqpaintcanvas(QPaintDevice *device) : tqpaintcanvas(new QPainter(device))
{
    ownpainter_.reset(painter_);
}

tqpaintcanvas::~tqpaintcanvas()
{
    // Runs before ownpainter_ is destroyed; a painter supplied by the caller must still be active
    // here for the last lines to appear.
    flush();
}

void tqpaintcanvas::applymode()
{
    if (!modedirty_)
        return;
    modedirty_ = false;
    QPainter::CompositionMode m = compositionmode(penmode());
    if (!rasterops_ && m != QPainter::CompositionMode_SourceOver)
        m = QPainter::CompositionMode_SourceOver;
    painter_->setCompositionMode(m);
    // Black and white modes override the colours, so a change of mode makes both pen and brush
    // stale.
    pendirty_ = brushdirty_ = true;
}

void tqpaintcanvas::applypen()
{
    applymode();
    if (!pendirty_)
        return;
    pendirty_ = false;
    QColor c = qcolor(pencolor());
    if (penmode() == pmBlack)
        c = Qt::black;
    else if (penmode() == pmWhite)
        c = Qt::white;
    // A cosmetic pen stays one device pixel wide under any painter transform; wider pens scale.
    if (penwidth() <= 1) {
        QPen pen(c, 0, Qt::SolidLine, Qt::FlatCap);
        pen.setCosmetic(true);
        painter_->setPen(pen);
    } else {
        painter_->setPen(QPen(c, penwidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
}

void tqpaintcanvas::applybrush()
{
    applymode();
    if (!brushdirty_)
        return;
    brushdirty_ = false;
    const tbrush &b = brush();
    QColor c = qcolor(b.color);
    if (penmode() == pmBlack)
        c = Qt::black;
    else if (penmode() == pmWhite)
        c = Qt::white;
    if (b.bitmap && !b.bitmap->isNull())
        painter_->setBrush(QBrush(*b.bitmap));
    else
        painter_->setBrush(QBrush(c, qbrushstyle(b.style)));
}

void tqpaintcanvas::endpolyline()
{
    if (pending_.size() >= 2 && !nop_) {
        // Only hairlines: the raster reader of a page snaps a wide stroke to
        // whole pixels when it is a path of its own, not within many.
        if (gather_ && penwidth() <= 1) {
            // moveTo opens a new subpath, so separate polylines do not join. Four distinct points
            // add four elements, so 4096 such runs reach the limit below.
            gathered_.moveTo(pending_[0]);
            for (qsizetype i = 1; i < pending_.size(); ++i)
                gathered_.lineTo(pending_[i]);
            // A bounded path keeps the page's content stream easy to render.
            if (gathered_.elementCount() >= 16384)
                drawgathered();
        } else {
            applypen();
            if (pending_.size() == 2)
                painter_->drawLine(pending_[0], pending_[1]);
            else
                painter_->drawPolyline(pending_.constData(), static_cast<int>(pending_.size()));
        }
    }
    pending_.clear();
}

// Stroked only, as each polyline would be: the path is not filled.
void tqpaintcanvas::drawgathered()
{
    if (gathered_.isEmpty())
        return;
    applypen();
    // The brush is put back by hand, so brushdirty_ still tells whether the painter's brush is
    // current.
    const QBrush brush = painter_->brush();
    painter_->setBrush(Qt::NoBrush);
    painter_->drawPath(gathered_);
    painter_->setBrush(brush);
    gathered_.clear();
}

void tqpaintcanvas::flush()
{
    // Must come first: ending the polyline may add it to gathered_.
    endpolyline();
    drawgathered();
}

void tqpaintcanvas::moveto(int32_t x, int32_t y)
{
    // Not a full flush: hairlines gathered so far stay together in one path.
    endpolyline();
    position_ = QPoint(x, y);
}

void tqpaintcanvas::lineto(int32_t x, int32_t y)
{
    // position_ survives a flush, so a pen change between two lineto calls leaves the line
    // connected. moveto(0,0), lineto(5,0), lineto(5,5) collects three points for one polyline.
    if (pending_.isEmpty())
        pending_.append(position_);
    position_ = QPoint(x, y);
    pending_.append(position_);
}

void tqpaintcanvas::ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    flush();
    if (nop_)
        return;
    applypen();
    applybrush();
    const QRect r = qrect({x1, y1, x2, y2});
    // Qt's one-pixel outline reaches one pixel past the rectangle's right and bottom. For 0 to 10
    // the width goes from 10 to 9, and the outline ends on pixel 9.
    painter_->drawEllipse(r.adjusted(0, 0, -1, -1));
}

void tqpaintcanvas::rectangle(const tdevicerect &r)
{
    flush();
    if (nop_)
        return;
    applypen();
    applybrush();
    const QRect q = qrect(r);
    if (q.width() <= 0 || q.height() <= 0)
        return;
    painter_->drawRect(q.adjusted(0, 0, -1, -1));
}

// Fills with the brush whatever the pen mode, pmNop included. The painter's own brush is untouched
// and its composition mode restored, so the dirty flags stay right.
void tqpaintcanvas::patterncopy(const QRect &r)
{
    if (r.isEmpty())
        return;
    const tbrush &b = brush();
    const QBrush qb =
        b.bitmap && !b.bitmap->isNull() ? QBrush(*b.bitmap) : QBrush(qcolor(b.color), qbrushstyle(b.style));
    const QPainter::CompositionMode mode = painter_->compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver)
        painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->fillRect(r, qb);
    if (mode != QPainter::CompositionMode_SourceOver)
        painter_->setCompositionMode(mode);
}

void tqpaintcanvas::fillrect(const tdevicerect &r)
{
    flush();
    patterncopy(qrect(r));
}

void tqpaintcanvas::framerect(const tdevicerect &r)
{
    flush();
    const QRect q = qrect(r);
    if (q.isEmpty())
        return;
    // The sides leave out the corner rows, so no pixel is painted twice. A 4 by 3 frame is rows 0
    // and 2 in full, then both ends of row 1.
    patterncopy(QRect(q.left(), q.top(), q.width(), 1));
    if (q.height() > 1)
        patterncopy(QRect(q.left(), q.bottom(), q.width(), 1));
    if (q.height() > 2) {
        patterncopy(QRect(q.left(), q.top() + 1, 1, q.height() - 2));
        if (q.width() > 1)
            patterncopy(QRect(q.right(), q.top() + 1, 1, q.height() - 2));
    }
}

void tqpaintcanvas::polygon(std::span<const tdevicepoint> points, const tdevicerect *clip)
{
    flush();
    if (nop_ || points.empty())
        return;
    // Set before the save below; set after it, restore would drop them while the dirty flags call
    // them current.
    applypen();
    applybrush();
    QPolygon poly(static_cast<int>(points.size()));
    int minx = std::numeric_limits<int>::max(), miny = minx;
    int maxx = std::numeric_limits<int>::min(), maxy = maxx;
    for (size_t i = 0; i < points.size(); ++i) {
        const tdevicepoint &p = points[i];
        poly.setPoint(static_cast<int>(i), p.x, p.y);
        minx = std::min(minx, p.x);
        maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y);
        maxy = std::max(maxy, p.y);
    }
    // The pen reaches half its width beyond the points.
    const int margin = std::max(penwidth(), 1);
    // Clipping is skipped when the drawing surely fits. With pen width 3 and clip 0 to 100, x from
    // 5 to 96 fits (2 and 99), but 97 reaches 100, outside.
    const bool inside = !clip || (static_cast<int64_t>(minx) - margin >= clip->Left &&
                                  static_cast<int64_t>(maxx) + margin < clip->Right &&
                                  static_cast<int64_t>(miny) - margin >= clip->Top &&
                                  static_cast<int64_t>(maxy) + margin < clip->Bottom);
    if (inside) {
        painter_->drawPolygon(poly, Qt::OddEvenFill);
        return;
    }
    const bool hadclip = painter_->hasClipping();
    if (hadclip) {
        painter_->save();
        painter_->setClipRect(qrect(*clip), Qt::IntersectClip);
        painter_->drawPolygon(poly, Qt::OddEvenFill);
        painter_->restore();
    } else {
        painter_->setClipRect(qrect(*clip));
        painter_->drawPolygon(poly, Qt::OddEvenFill);
        painter_->setClipping(false);
    }
}

void tqpaintcanvas::setpencolor(tcolor color)
{
    // An unchanged colour returns early, so repeated calls do not split the polyline or path.
    if (color == pencolor())
        return;
    flush();
    tdevicecanvas::setpencolor(color);
    pendirty_ = true;
}

void tqpaintcanvas::setpenwidth(int32_t width)
{
    if (width == penwidth())
        return;
    flush();
    tdevicecanvas::setpenwidth(width);
    pendirty_ = true;
}

void tqpaintcanvas::setpenmode(tpenmode mode)
{
    if (mode == penmode())
        return;
    // Must precede the change of nop_, which endpolyline reads: lines begun before pmNop are still
    // drawn.
    flush();
    tdevicecanvas::setpenmode(mode);
    nop_ = mode == pmNop;
    modedirty_ = true;
}

void tqpaintcanvas::setbrushstyle(tbrushstyle style)
{
    // Brush changes need no flush, as waiting lines are only stroked.
    tdevicecanvas::setbrushstyle(style);
    brushdirty_ = true;
}

void tqpaintcanvas::setbrushcolor(tcolor color)
{
    tdevicecanvas::setbrushcolor(color);
    brushdirty_ = true;
}

void tqpaintcanvas::setbrushbitmap(const QImage *bitmap)
{
    tdevicecanvas::setbrushbitmap(bitmap);
    brushdirty_ = true;
}
