/*
 * Turns drawing given in map units into calls on an integer device canvas and keeps the view that
 * links the two. A view is one scale, its negative for y and two offsets; setscale derives them
 * from the device rectangle and the world window, and todevice and toworld apply them in either
 * direction. Zooming, panning and centring first save the old mapping in the history, then alter
 * the world window, then call setscale. Lines, rectangles and circles are tested or cut against a
 * separate clip window, while moveto, lineto, framerect and polylines go through uncut.
 */
#include "foundation/realcanvas.h"

#include "foundation/pump.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace
{

// Halves go to the even neighbour (the default rounding mode); the 32-bit
// range holds, so a far-away point reaches the device at its edge rather than
// as an undefined conversion.
int32_t roundtoint(double v)
{
    // NaN fails both range tests below and would reach the cast, where the conversion is
    // undefined, so it becomes 0 first.
    if (std::isnan(v))
        return 0;
    v = std::nearbyint(v);
    // The comparison is made in double before the cast, so infinities are caught as well: 3e9
    // gives 2147483647 and minus infinity gives the lowest value.
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

tfloatrect boxaround(double x, double y, double r)
{
    return floatrect(static_cast<float>(x - r), static_cast<float>(y - r), static_cast<float>(x + r),
                     static_cast<float>(y + r));
}

} // namespace

// Copies the four mapping numbers but not the world window, which apply works out again. The
// canvas pointer is kept, so a step must not be applied after its canvas is gone.
tviewstep::tviewstep(trealcanvas *canvas)
    : scalex_(canvas->scalex()), scaley_(canvas->scaley()), offsetx_(canvas->offsetx()),
      offsety_(canvas->offsety()), canvas_(canvas)
{
}

void tviewstep::apply()
{
    // The mapping goes in first because recttoworld reads it. The window then follows from the
    // device rectangle of the moment, so a view saved before a resize comes back at its old scale
    // and may show more or less of the map.
    canvas_->setmapping(scalex_, scaley_, offsetx_, offsety_);
    canvas_->setworldwindow(canvas_->recttoworld(canvas_->devicerect()));
}

// The clip window starts as the window passed in, whereas setscale may stretch window_ to the
// proportions of the device; resetclip takes over the stretched one.
trealcanvas::trealcanvas(tdevicecanvas *device, const tdevicerect &devicerect, const tfloatrect &window)
    : device_(device), devicerect_(devicerect), window_(window), clipwindow_(window)
{
    setscale();
    history_ = std::make_unique<tviewhistory>();
}

trealcanvas::~trealcanvas() = default;

void trealcanvas::todevice(float x, float y, int32_t &dx, int32_t &dy) const
{
    // The sum is formed in double: the product and the offset can both be large and nearly cancel,
    // and a float sum would drop the low digits of their difference.
    dx = roundtoint(static_cast<double>(scalex_) * x + offsetx_);
    dy = roundtoint(static_cast<double>(scaley_) * y + offsety_);
}

tdevicepoint trealcanvas::todevice(float x, float y) const
{
    tdevicepoint p;
    todevice(x, y, p.x, p.y);
    return p;
}

void trealcanvas::toworld(int32_t dx, int32_t dy, float &x, float &y) const
{
    if (scalex_ == 0 || scaley_ == 0)
        return;
    const double wx = (dx - static_cast<double>(offsetx_)) / scalex_;
    const double wy = (dy - static_cast<double>(offsety_)) / scaley_;
    if (!std::isfinite(wx) || !std::isfinite(wy))
        return;
    x = static_cast<float>(wx);
    y = static_cast<float>(wy);
}

// World Bottom is the larger y and lands on the device Top because scaley_ is normally negative.
// With scale 1 and offsety_ 100, world Top 0 becomes device Bottom 100 and world Bottom 100
// becomes device Top 0.
tdevicerect trealcanvas::recttodevice(const tfloatrect &r) const
{
    tdevicerect d;
    todevice(r.Left, r.Bottom, d.Left, d.Top);
    todevice(r.Right, r.Top, d.Right, d.Bottom);
    return d;
}

tfloatrect trealcanvas::recttoworld(const tdevicerect &r) const
{
    tfloatrect w{0, 0, 0, 0};
    toworld(r.Left, r.Bottom, w.Left, w.Top);
    toworld(r.Right, r.Top, w.Right, w.Bottom);
    // The corners are paired for a negative y scale. setmapping can also set a positive one, and
    // then the two values arrive reversed and are exchanged to keep Top the smaller.
    if (w.Top > w.Bottom)
        std::swap(w.Top, w.Bottom);
    return w;
}

void trealcanvas::setmapping(float scalex, float scaley, float offsetx, float offsety)
{
    scalex_ = scalex;
    scaley_ = scaley;
    offsetx_ = offsetx;
    offsety_ = offsety;
}

// Fits the world window into the device rectangle without distortion and widens the window to what
// is really shown. It saves no view, so the constructor can call it before the history exists.
void trealcanvas::setscale()
{
    double dw = static_cast<double>(devicerect_.Right) - devicerect_.Left;
    double dh = static_cast<double>(devicerect_.Bottom) - devicerect_.Top;
    double ww = static_cast<double>(window_.Right) - window_.Left;
    double wh = static_cast<double>(window_.Bottom) - window_.Top;
    // A window no larger than 0.001 units counts as 1 unit across, and an empty device side below
    // counts as 1, so neither a division by zero nor a zero scale can follow.
    if (std::fabs(ww) <= 0.001)
        ww = 1;
    if (std::fabs(wh) <= 0.001)
        wh = 1;
    if (dw == 0)
        dw = 1;
    if (dh == 0)
        dh = 1;
    // The smaller ratio lets the whole window fit. A 200 by 100 device and a window of 100 by 100
    // give min(2, 1) = 1.
    const double s = std::min(dw / ww, dh / wh);
    scalex_ = static_cast<float>(s);
    scaley_ = -scalex_;
    // The window's Left and Top corner is pinned to the left and bottom of the device, so it stays
    // put when the proportions differ.
    offsetx_ = static_cast<float>(devicerect_.Left - static_cast<double>(scalex_) * window_.Left);
    offsety_ = static_cast<float>(devicerect_.Bottom - static_cast<double>(scaley_) * window_.Top);
    // The opposite corner is read back through the new mapping. In the 200 by 100 example, with
    // both rectangles starting at 0, Right grows from 100 to 200 and Bottom stays 100.
    window_.Right = static_cast<float>((devicerect_.Right - static_cast<double>(offsetx_)) / scalex_);
    window_.Bottom = static_cast<float>((devicerect_.Top - static_cast<double>(offsety_)) / scaley_);
}

// Must run before window_ or the mapping is changed, as the step copies the canvas as it stands. A
// new view also ends any stepping back, which zoomback and zoomforward learn from the flag.
void trealcanvas::saveview()
{
    history_->add(new tviewstep(this));
    history_->steppedback_ = false;
}

void trealcanvas::showrect(const tfloatrect &r)
{
    saveview();
    window_ = r;
    setscale();
}

// The factor multiplies the window, not the picture: 0.5 turns a window from 0 to 100 into 25 to
// 75 and so magnifies, while 2 shows twice the width. The sign is dropped, and 0 or 1 leaves both
// view and history untouched.
void trealcanvas::zoom(float factor)
{
    if (factor == 0 || factor == 1)
        return;
    factor = std::fabs(factor);
    saveview();
    float cx, cy, w, h;
    window_.centre(cx, cy);
    window_.size(w, h);
    const double hw = static_cast<double>(w) * factor / 2;
    const double hh = static_cast<double>(h) * factor / 2;
    window_.init(static_cast<float>(cx - hw), static_cast<float>(cy - hh), static_cast<float>(cx + hw),
                 static_cast<float>(cy + hh));
    setscale();
}

void trealcanvas::centreon(float x, float y)
{
    saveview();
    float cx, cy;
    window_.centre(cx, cy);
    window_.offset(x - cx, y - cy);
    setscale();
}

// The window moves against the given distance, so the map itself appears to move by dx and dy.
void trealcanvas::pan(float dx, float dy)
{
    saveview();
    window_.offset(-dx, -dy);
    setscale();
}

// Dividing by the negative scaley_ turns a downward device distance into a southward one. At scale
// 2, a move of (10, 10) becomes pan(5, -5), and the picture shifts 10 units right and 10 down.
void trealcanvas::panpixels(int32_t dx, int32_t dy)
{
    pan(static_cast<float>(dx / static_cast<double>(scalex_)),
        static_cast<float>(dy / static_cast<double>(scaley_)));
}

void trealcanvas::zoomback()
{
    tviewhistory &h = *history_;
    // The step at the cursor may already be the view on show (a step forward
    // brought it back); stepping back then has to start one step further, or
    // the first press would only show the same view again.
    auto showing = [&](int32_t i) {
        if (i < 0 || h.steppedback_)
            return false;
        const auto *step = h.at<tviewstep>(i);
        return step->scalex() == scalex_ && step->scaley() == scaley_ && step->offsetx() == offsetx_ &&
               step->offsety() == offsety_;
    };
    const bool current = showing(h.cursor());
    // At the newest step the view on show is not in the history yet. It is added so that
    // zoomforward can return to it, and the cursor is put back so that the undo applies the
    // earlier view.
    if (!current && h.cursor() == h.count() - 1) {
        h.add(new tviewstep(this));
        h.setcursor(h.cursor() - 1);
    } else if (current) {
        h.setcursor(h.cursor() - 1);
    }
    h.undo();
    h.steppedback_ = true;
}

void trealcanvas::zoomforward()
{
    tviewhistory &h = *history_;
    // Undo and redo of a view step apply the same stored view. Right after a step back the cursor
    // is therefore moved on by one, or the redo would show the current view again.
    if (h.steppedback_ && h.cursor() < h.count() - 1)
        h.setcursor(h.cursor() + 1);
    h.redo();
    h.steppedback_ = false;
}

void trealcanvas::flush(const std::string &) {}

void trealcanvas::line(double x1, double y1, double x2, double y2)
{
    // Clipping is done on the map coordinates, so far-away ends are cut before they are rounded
    // and the visible part keeps its slope.
    if (!clipline(x1, y1, x2, y2) || !device_)
        return;
    const tdevicepoint a = todevice(static_cast<float>(x1), static_cast<float>(y1));
    const tdevicepoint b = todevice(static_cast<float>(x2), static_cast<float>(y2));
    device_->moveto(a.x, a.y);
    device_->lineto(b.x, b.y);
}

void trealcanvas::moveto(double x, double y)
{
    if (!device_)
        return;
    const tdevicepoint p = todevice(static_cast<float>(x), static_cast<float>(y));
    device_->moveto(p.x, p.y);
}

void trealcanvas::lineto(double x, double y)
{
    if (!device_)
        return;
    const tdevicepoint p = todevice(static_cast<float>(x), static_cast<float>(y));
    device_->lineto(p.x, p.y);
}

void trealcanvas::point(double x, double y)
{
    if (!clipwindow_.containspoint(static_cast<float>(x), static_cast<float>(y)))
        return;
    // A dot is a circle as wide as the pen; with a zero pen width the radius is 1 map unit.
    double r = penwidth_ / 2;
    if (!(r > 0))
        r = 1.0;
    circle(x, y, r);
}

void trealcanvas::arc(double x, double y, double radius, double startangle, double endangle)
{
    // The box of the full circle is a cheap first test; the segments are then clipped one by one
    // in line.
    if (boxaround(x, y, radius).intersects(clipwindow_))
        arcsegments(x, y, radius, startangle, endangle);
}

void trealcanvas::rectoutline(const tfloatrect &r)
{
    if (!r.intersects(clipwindow_))
        return;
    // Edges are clipped as separate lines, so one outside the clip window is not drawn. rectangle
    // instead cuts the shape itself, which puts an edge along the clip window.
    line(r.Left, r.Top, r.Left, r.Bottom);
    line(r.Left, r.Bottom, r.Right, r.Bottom);
    line(r.Right, r.Bottom, r.Right, r.Top);
    line(r.Right, r.Top, r.Left, r.Top);
}

void trealcanvas::rectangle(const tfloatrect &r)
{
    tfloatrect c = r;
    c.intersect(clipwindow_);
    if (!c.isempty() && device_)
        device_->rectangle(recttodevice(c));
}

void trealcanvas::framerect(const tfloatrect &r)
{
    if (device_)
        device_->framerect(recttodevice(r));
}

void trealcanvas::fillrect(const tfloatrect &r)
{
    tfloatrect c = r;
    c.intersect(clipwindow_);
    if (!c.isempty() && device_)
        device_->fillrect(recttodevice(c));
}

void trealcanvas::closedpolyline(std::span<const tfloatpoint> points)
{
    polyline(points);
    if (!points.empty() && device_) {
        const tdevicepoint p = todevice(points[0].x, points[0].y);
        device_->lineto(p.x, p.y);
    }
}

void trealcanvas::polyline(std::span<const tfloatpoint> points)
{
    if (points.empty() || !device_)
        return;
    tdevicepoint p = todevice(points[0].x, points[0].y);
    device_->moveto(p.x, p.y);
    for (size_t i = 1; i < points.size(); ++i) {
        p = todevice(points[i].x, points[i].y);
        device_->lineto(p.x, p.y);
    }
}

void trealcanvas::polygon(tbrushstyle style, std::span<const tfloatpoint> points, const QImage *bitmap,
                          tcolor color)
{
    if (points.empty() || !device_)
        return;
    // Points are converted uncut, because cutting corners off would change the shape; the clip
    // rectangle goes to the device along with them.
    std::vector<tdevicepoint> dp(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        dp[i] = todevice(points[i].x, points[i].y);
    // Save and restore must enclose the three brush settings, so that the caller's brush is back
    // for the next drawing.
    device_->savebrush();
    device_->setbrushbitmap(bitmap);
    device_->setbrushstyle(style);
    device_->setbrushcolor(color);
    const tdevicerect clip = recttodevice(clipwindow_);
    device_->polygon(dp, &clip);
    device_->restorebrush();
}

void trealcanvas::circle(double x, double y, double radius)
{
    const tfloatrect box = boxaround(x, y, radius);
    if (!box.intersects(clipwindow_))
        return;
    if (!nativecircle_) {
        arcsegments(x, y, radius, 0, 360);
        return;
    }
    if (!device_)
        return;
    int32_t x1, y1, x2, y2;
    todevice(box.Left, box.Top, x1, y1);
    todevice(box.Right, box.Bottom, x2, y2);
    // Widened in 64 bits: a box at the edge of the range must not wrap.
    auto widen = [](int32_t &a, int32_t &b) {
        // A circle rounded to less than two units across is opened to two. With both sides at 10,
        // or at 10 and 11, it becomes 9 to 11. The absolute value is needed because y1 is normally
        // the larger under a negative y scale.
        if (std::llabs(static_cast<int64_t>(b) - a) < 2) {
            const int64_t first = a;
            a = static_cast<int32_t>(std::max<int64_t>(first - 1, std::numeric_limits<int32_t>::min()));
            b = static_cast<int32_t>(std::min<int64_t>(first + 1, std::numeric_limits<int32_t>::max()));
        }
    };
    widen(x1, x2);
    widen(y1, y2);
    device_->savebrush();
    device_->setbrushstyle(bsClear);
    device_->ellipse(x1, y1, x2, y2);
    device_->restorebrush();
}

double trealcanvas::setpenwidth(double width)
{
    const double previous = penwidth_;
    // At least one device unit is sent: 0.2 map units at scale 2 is 0.4, rounds to 0 and becomes
    // 1. The scale of the moment is used, so a later view change does not resend the width.
    if (device_)
        device_->setpenwidth(std::max(roundtoint(width * scalex_), 1));
    penwidth_ = width;
    return previous;
}

void trealcanvas::setcolor(tcolor color)
{
    if (device_)
        device_->setpencolor(color);
}

void trealcanvas::setpenmode(tpenmode mode)
{
    if (device_)
        device_->setpenmode(mode);
}

// The ends may come back exchanged, and after a false result they may hold half-moved values.
// Against a window from 0 to 10, the line (5,5)-(15,5) returns as (10,5)-(5,5).
bool trealcanvas::clipline(double &x1, double &y1, double &x2, double &y2) const
{
    const double left = clipwindow_.Left, top = clipwindow_.Top;
    const double right = clipwindow_.Right, bottom = clipwindow_.Bottom;
    auto ycode = [&](double y) { return y > bottom ? 1 : y < top ? 2 : 0; };
    auto xcode = [&](double x) { return x > right ? 4 : x < left ? 8 : 0; };
    int c1 = ycode(y1) | xcode(x1);
    int c2 = ycode(y2) | xcode(x2);
    // A shared bit means that both ends lie beyond the same edge, so nothing can be visible. It
    // also keeps the divisions below sound: ends that differ in a y bit cannot have a dy of zero.
    if (c1 & c2)
        return false;
    if (c1 == 0 && c2 == 0)
        return true;
    const double dx = x2 - x1, dy = y2 - y1;
    for (int round = 0; round < 10; ++round) {
        if (c1 == 0) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            std::swap(c1, c2);
        }
        // One outside end is moved to one edge at a time. Only the other axis is coded again, so
        // rounding cannot put the end back outside the edge it was just set on.
        if (c1 & 3) {
            const double edge = (c1 & 1) ? bottom : top;
            x1 += (edge - y1) / dy * dx;
            y1 = edge;
            c1 = xcode(x1);
        } else {
            const double edge = (c1 & 4) ? right : left;
            y1 += (edge - x1) / dx * dy;
            x1 = edge;
            c1 = ycode(y1);
        }
        if (c1 & c2)
            return false;
        if (c1 == 0 && c2 == 0)
            return true;
    }
    return false;
}

void trealcanvas::arcsegments(double x, double y, double radius, double startangle, double endangle)
{
    // Angles that no subtraction of 360 could bring below the end would never
    // leave the loop.
    if (!std::isfinite(startangle) || !std::isfinite(endangle))
        return;
    // Brings the start below the end so that the arc runs towards increasing angles: 350 to 10
    // becomes -10 to 10, a sweep of 20 degrees.
    if (startangle > endangle) {
        startangle -= 360 * std::floor((startangle - endangle) / 360);
        while (startangle > endangle)
            startangle -= 360;
    }
    const double start = startangle * std::numbers::pi / 180;
    const double end = endangle * std::numbers::pi / 180;
    const double step = (end - start) / 36;
    // The sine and cosine of one step are computed once, and each pass turns the unit vector (c,
    // s) by that step with the angle addition formulas.
    const double cs = std::cos(step), sn = std::sin(step);
    double c = std::cos(start), s = std::sin(start);
    double px = x + radius * c, py = y + radius * s;
    moveto(px, py);
    for (int i = 0; i < 36; ++i) {
        const double nc = cs * c - sn * s;
        const double ns = sn * c + cs * s;
        c = nc;
        s = ns;
        const double nx = x + radius * c, ny = y + radius * s;
        line(px, py, nx, ny);
        px = nx;
        py = ny;
    }
}

void trealcanvas::cross(double x, double y)
{
    if (!window_.containspoint(static_cast<float>(x), static_cast<float>(y)))
        return;
    setcolor(255);
    // Five device units expressed in map units, so the cross keeps its size on the device at any
    // zoom. The pen colour stays changed afterwards.
    const double d = 5 / static_cast<double>(scalex_);
    line(x - d, y, x + d, y);
    line(x, y - d, x, y + d);
}

void trealcanvas::colorline(tcolor color, double x1, double y1, double x2, double y2)
{
    setcolor(color);
    line(x1, y1, x2, y2);
}

bool trealcanvas::aborted()
{
    if (abort_)
        return true;
    // The window receives its key presses through the ordinary dispatch of the
    // pump, so no key message needs posting anew to reach it.
    pumpmessages();
    // The flag is read again because a handler run by the pump may have called setabort. Nothing
    // here clears it; that takes setabort(false).
    return abort_;
}
