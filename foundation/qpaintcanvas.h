// The device canvas over QPainter, on any paint device: a QImage for the
// cached map picture, a widget, a printer.
#pragma once

#include "foundation/devcanvas.h"

#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QVector>
#include <memory>

class QPaintDevice;

// Consecutive line-to calls are gathered into one polyline and drawn when
// anything else is drawn, the pen changes, or flush() is called: the joints
// are then drawn once, as the raster pen modes need. On a PDF device (a PDF
// file or a printer) the hairline polylines of one pen are further gathered
// into one stroked path, as the engine pays for every path it is given.
// Call flush() (or destroy the canvas) before the picture is read or the
// painter is used directly.
class tqpaintcanvas : public tdevicecanvas
{
  public:
    // Paints with the caller's painter, which must outlive the canvas.
    explicit tqpaintcanvas(QPainter *painter);
    // Opens its own painter on the device and ends it when destroyed.
    explicit tqpaintcanvas(QPaintDevice *device);
    ~tqpaintcanvas() override;
    tqpaintcanvas(const tqpaintcanvas &) = delete;
    tqpaintcanvas &operator=(const tqpaintcanvas &) = delete;

    void moveto(int32_t x, int32_t y) override;
    void lineto(int32_t x, int32_t y) override;
    void ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void rectangle(const tdevicerect &r) override;
    void fillrect(const tdevicerect &r) override;
    void framerect(const tdevicerect &r) override;
    void polygon(std::span<const tdevicepoint> points, const tdevicerect *clip) override;

    void setpencolor(tcolor color) override;
    void setpenwidth(int32_t width) override;
    void setpenmode(tpenmode mode) override;
    void setbrushstyle(tbrushstyle style) override;
    void setbrushcolor(tcolor color) override;
    void setbrushbitmap(const QImage *bitmap) override;

    void flush();
    QPainter *painter() const { return painter_; }

  protected:
    void brushrestored() override { brushdirty_ = true; }

  private:
    // Ends the pending polyline: drawn, or added to the gathered path.
    void endpolyline();
    void drawgathered();
    void applypen();
    void applybrush();
    void applymode();
    // Brush drawing that the pen mode does not touch (the GDI pattern copies).
    void patterncopy(const QRect &r);

    std::unique_ptr<QPainter> ownpainter_;
    QPainter *painter_ = nullptr;
    bool rasterops_ = false;
    bool pendirty_ = true, brushdirty_ = true, modedirty_ = true;
    // Nothing at all is drawn in the no-operation mode.
    bool nop_ = false;
    QPoint position_;
    QVector<QPoint> pending_;
    bool gather_ = false;
    QPainterPath gathered_;
};

QColor qcolor(tcolor color);
