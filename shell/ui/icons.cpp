/*
 * Paints small icons at run time with QPainter instead of loading image files. Both public
 * functions start from the same transparent square pixmap, paint on it inside an inner block and
 * wrap the result in a QIcon. One paints a glyph and then lays an optional badge over its lower
 * right corner, so the order of the two calls matters; the other centres a few letters on the
 * square. Nothing is kept between calls, so each call paints its icon anew.
 */
#include "shell/ui/icons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace
{
// Pixels per edge. The glyph and badge coordinates below are fixed numbers chosen for 24 and do
// not scale with this constant; only the pixmap and the letters' rectangle follow it.
constexpr int side = 24;

// Each case starts from a thin dark pen and no fill and changes what it needs. Pen and brush are
// not put back afterwards, which works because drawbadge sets its own before it draws. Later
// shapes cover earlier ones, so the order of calls within a case is part of the picture.
void drawglyph(QPainter &p, tglyph glyph)
{
    const QPen ink(QColor(30, 30, 30), 1.6);
    p.setPen(ink);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case tglyph::none:
        break;
    case tglyph::line:
        p.setPen(QPen(QColor(0, 90, 200), 2));
        p.drawPolyline(QPolygonF({{2, 18}, {8, 8}, {14, 14}, {20, 4}}));
        break;
    case tglyph::sign:
        p.setBrush(QColor(0, 140, 0));
        p.drawPolygon(QPolygonF({{10, 2}, {3, 16}, {17, 16}}));
        p.drawLine(10, 16, 10, 20);
        break;
    case tglyph::tree:
        p.setBrush(QColor(0, 140, 0));
        p.drawEllipse(QRectF(4, 2, 12, 12));
        p.drawLine(10, 14, 10, 21);
        break;
    case tglyph::text: {
        QFont f = p.font();
        f.setPixelSize(16);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 18, 20), Qt::AlignCenter, QStringLiteral("A"));
        break;
    }
    case tglyph::point:
        p.setBrush(QColor(200, 0, 0));
        p.drawEllipse(QPointF(10, 10), 4, 4);
        break;
    case tglyph::measure:
        p.drawRect(QRectF(2, 7, 18, 7));
        // Ticks at x = 5, 8, 11, 14 and 17 split the ruler, which runs from 2 to 20, into six
        // equal parts.
        for (int x = 5; x < 20; x += 3)
            p.drawLine(x, 7, x, 10);
        break;
    case tglyph::angle:
        p.drawLine(3, 19, 20, 19);
        p.drawLine(3, 19, 15, 4);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The rectangle is centred on (3, 19), where the two lines meet, and 50 degrees is about
        // the slope of the upper line, so the arc spans the opening between them.
        p.drawArc(QRectF(-5, 11, 16, 16), 0, 50 * 16);
        break;
    case tglyph::drob:
        p.drawLine(4, 11, 18, 11);
        p.drawText(QRect(4, 0, 14, 11), Qt::AlignCenter, QStringLiteral("1"));
        p.drawText(QRect(4, 11, 14, 11), Qt::AlignCenter, QStringLiteral("2"));
        break;
    case tglyph::contour:
        p.setBrush(QColor(200, 230, 170));
        p.drawPolygon(QPolygonF({{3, 6}, {12, 2}, {20, 9}, {16, 19}, {5, 17}}));
        break;
    case tglyph::otdel:
        p.setPen(QPen(QColor(120, 60, 0), 2.4));
        p.setBrush(QColor(240, 220, 170));
        p.drawPolygon(QPolygonF({{3, 4}, {19, 3}, {20, 19}, {2, 18}}));
        break;
    case tglyph::raster:
        p.setBrush(QColor(180, 210, 240));
        p.drawRect(QRectF(3, 4, 16, 14));
        p.drawLine(3, 11, 19, 11);
        p.drawLine(11, 4, 11, 18);
        break;
    case tglyph::magnifier:
        p.setPen(QPen(QColor(30, 30, 30), 2));
        p.drawEllipse(QRectF(3, 3, 12, 12));
        // The handle starts at (13, 13), about where the circle around (9, 9) with radius 6 passes
        // on the diagonal.
        p.drawLine(13, 13, 20, 20);
        break;
    case tglyph::frame:
        p.setPen(QPen(QColor(30, 30, 30), 1.4, Qt::DashLine));
        p.drawRect(QRectF(3, 5, 16, 12));
        break;
    case tglyph::hand:
        p.drawLine(11, 2, 11, 20);
        p.drawLine(2, 11, 20, 11);
        p.drawPolyline(QPolygonF({{8, 5}, {11, 2}, {14, 5}}));
        p.drawPolyline(QPolygonF({{8, 17}, {11, 20}, {14, 17}}));
        p.drawPolyline(QPolygonF({{5, 8}, {2, 11}, {5, 14}}));
        p.drawPolyline(QPolygonF({{17, 8}, {20, 11}, {17, 14}}));
        break;
    case tglyph::redraw:
        p.setPen(QPen(QColor(0, 120, 0), 2));
        // Runs from 60 degrees counter-clockwise through 300, leaving a gap at the upper right;
        // the arrowhead sits at the gap's upper end.
        p.drawArc(QRectF(4, 4, 14, 14), 60 * 16, 300 * 16);
        p.drawPolyline(QPolygonF({{14, 2}, {15, 6}, {11, 7}}));
        break;
    case tglyph::files:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 2, 12, 15));
        // Drawn second with a white fill, so this sheet hides part of the one behind it.
        p.drawRect(QRectF(3, 6, 12, 15));
        break;
    case tglyph::printer:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 2, 10, 7));
        p.setBrush(QColor(190, 190, 190));
        p.drawRect(QRectF(2, 9, 18, 8));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 14, 10, 6));
        break;
    case tglyph::stop:
        p.setBrush(QColor(210, 0, 0));
        // Without a pen the red disc gets no outline; the white bar then needs a pen again.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(2, 2, 18, 18));
        p.setPen(QPen(Qt::white, 2.5));
        p.drawLine(7, 11, 15, 11);
        break;
    case tglyph::params:
        p.setPen(QPen(QColor(60, 60, 60), 2));
        for (int y : {5, 11, 17})
            p.drawLine(3, y, 19, y);
        p.setBrush(Qt::white);
        // The knobs come after the lines, and their white fill hides the line beneath them.
        p.drawEllipse(QPointF(7, 5), 2.5, 2.5);
        p.drawEllipse(QPointF(14, 11), 2.5, 2.5);
        p.drawEllipse(QPointF(9, 17), 2.5, 2.5);
        break;
    case tglyph::areas:
        p.setBrush(QColor(120, 190, 90));
        p.drawRect(QRectF(2, 3, 9, 8));
        p.setBrush(QColor(230, 200, 90));
        p.drawRect(QRectF(11, 3, 9, 8));
        p.setBrush(QColor(120, 170, 230));
        p.drawRect(QRectF(2, 11, 18, 8));
        break;
    case tglyph::graphics:
        p.drawRect(QRectF(2, 3, 18, 16));
        p.drawLine(2, 11, 20, 11);
        p.drawLine(11, 3, 11, 19);
        break;
    case tglyph::cursor:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{5, 2}, {5, 18}, {9, 14}, {13, 21}, {15, 20}, {11, 13}, {17, 13}}));
        break;
    case tglyph::thematic:
        p.setBrush(QColor(230, 120, 60));
        // Three sectors of 120 degrees, starting at 0, 120 and 240, fill the whole circle.
        p.drawPie(QRectF(2, 2, 18, 18), 0, 120 * 16);
        p.setBrush(QColor(90, 160, 220));
        p.drawPie(QRectF(2, 2, 18, 18), 120 * 16, 120 * 16);
        p.setBrush(QColor(120, 200, 90));
        p.drawPie(QRectF(2, 2, 18, 18), 240 * 16, 120 * 16);
        break;
    }
}

void drawbadge(QPainter &p, tbadge badge)
{
    // Leaves before the white disc is painted, so an icon without a badge shows its glyph whole.
    if (badge == tbadge::none)
        return;
    // The box ends at 13 + 11 = 24, flush with the pixmap's edge. Its centre c is (18.5, 18.5),
    // and the marks below are drawn relative to it; the longest strokes reach 4 from the centre,
    // inside the disc's radius of 5.5.
    const QRectF box(13, 13, 11, 11);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(90, 90, 90), 0.8));
    p.drawEllipse(box);
    const QPointF c = box.center();
    p.setBrush(Qt::NoBrush);
    switch (badge) {
    case tbadge::none:
        break;
    case tbadge::plus:
        p.setPen(QPen(QColor(0, 150, 0), 2));
        p.drawLine(c + QPointF(-3.5, 0), c + QPointF(3.5, 0));
        p.drawLine(c + QPointF(0, -3.5), c + QPointF(0, 3.5));
        break;
    case tbadge::minus:
        p.setPen(QPen(QColor(0, 0, 160), 2));
        p.drawLine(c + QPointF(-3.5, 0), c + QPointF(3.5, 0));
        break;
    case tbadge::cross:
        p.setPen(QPen(QColor(210, 0, 0), 2));
        p.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
        p.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
        break;
    case tbadge::pencil:
        p.setPen(QPen(QColor(200, 120, 0), 2.2));
        p.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
        break;
    case tbadge::move:
        p.setPen(QPen(QColor(0, 0, 160), 1.4));
        p.drawLine(c + QPointF(-4, 0), c + QPointF(4, 0));
        p.drawLine(c + QPointF(0, -4), c + QPointF(0, 4));
        break;
    case tbadge::rotate:
        p.setPen(QPen(QColor(0, 0, 160), 1.4));
        // From twelve o'clock counter-clockwise over the left and the bottom to three o'clock,
        // leaving the upper right quarter open.
        p.drawArc(QRectF(c.x() - 3.5, c.y() - 3.5, 7, 7), 90 * 16, 270 * 16);
        break;
    case tbadge::back:
    case tbadge::forward: {
        // Mirrors one arrow for both directions: the tip lies at c.x + 3.5 * d, which is 22 for
        // forward and 15 for back.
        const double d = badge == tbadge::back ? -1 : 1;
        p.setPen(QPen(QColor(0, 0, 160), 1.6));
        p.drawLine(c + QPointF(-3.5 * d, 0), c + QPointF(3.5 * d, 0));
        p.drawPolyline(
            QPolygonF({c + QPointF(1 * d, -2.5), c + QPointF(3.5 * d, 0), c + QPointF(1 * d, 2.5)}));
        break;
    }
    case tbadge::question:
        p.setPen(QPen(QColor(0, 0, 160), 1.4));
        p.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
        break;
    case tbadge::split:
        p.setPen(QPen(QColor(210, 0, 0), 1.6));
        p.drawLine(c + QPointF(0, -4), c + QPointF(0, 4));
        break;
    case tbadge::join:
        p.setPen(QPen(QColor(0, 150, 0), 1.6));
        p.drawEllipse(c, 2, 2);
        break;
    }
}

QPixmap blank()
{
    QPixmap pixmap(side, side);
    // A new QPixmap has undefined contents, so it must be cleared before anything is painted on
    // it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}
} // namespace

QIcon glyphicon(tglyph glyph, tbadge badge)
{
    QPixmap pixmap = blank();
    {
        // The painter lives only in this block, so painting has ended before the pixmap is handed
        // to the icon.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        drawglyph(p, glyph);
        drawbadge(p, badge);
    }
    return QIcon(pixmap);
}

QIcon lettericon(const QString &letters, QColor colour)
{
    QPixmap pixmap = blank();
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont font = p.font();
        font.setBold(true);
        // The more letters, the smaller the type: up to one letter gets 17 pixels, two get 12,
        // three or more get 9. There is no smaller step, so a long text can run past the pixmap's
        // edges and be cut.
        font.setPixelSize(letters.size() <= 1 ? 17 : letters.size() == 2 ? 12 : 9);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QRect(0, 0, side, side), Qt::AlignCenter, letters);
    }
    return QIcon(pixmap);
}
