/*
 * Stores each device call as a record, stamped with the pen and brush in force, in the order
 * received. Drawing calls add their coordinates, while setters first update the base canvas and
 * then record the new value. drawings and segments later read the list without changing it.
 */
#include "foundation/recordcanvas.h"

// The reference points into the vector and holds only until the next add, so callers fill in the
// record at once.
tdevicerecord &trecordcanvas::add(tdevicecall call)
{
    tdevicerecord &r = records_.emplace_back();
    r.call = call;
    r.brush = brush();
    r.pencolor = pencolor();
    r.penwidth = penwidth();
    r.penmode = penmode();
    return r;
}

void trecordcanvas::moveto(int32_t x, int32_t y)
{
    add(tdevicecall::moveto).a = {x, y};
}

void trecordcanvas::lineto(int32_t x, int32_t y)
{
    add(tdevicecall::lineto).a = {x, y};
}

void trecordcanvas::ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    tdevicerecord &r = add(tdevicecall::ellipse);
    r.a = {x1, y1};
    r.b = {x2, y2};
}

void trecordcanvas::rectangle(const tdevicerect &rect)
{
    tdevicerecord &r = add(tdevicecall::rectangle);
    r.a = {rect.Left, rect.Top};
    r.b = {rect.Right, rect.Bottom};
}

void trecordcanvas::fillrect(const tdevicerect &rect)
{
    tdevicerecord &r = add(tdevicecall::fillrect);
    r.a = {rect.Left, rect.Top};
    r.b = {rect.Right, rect.Bottom};
}

void trecordcanvas::framerect(const tdevicerect &rect)
{
    tdevicerecord &r = add(tdevicecall::framerect);
    r.a = {rect.Left, rect.Top};
    r.b = {rect.Right, rect.Bottom};
}

void trecordcanvas::polygon(std::span<const tdevicepoint> points, const tdevicerect *clip)
{
    tdevicerecord &r = add(tdevicecall::polygon);
    // Points and clip rectangle are copied, so the record stays valid after the caller's data is
    // gone.
    r.points.assign(points.begin(), points.end());
    r.clipped = clip != nullptr;
    if (clip)
        r.clip = *clip;
}

void trecordcanvas::setpencolor(tcolor color)
{
    // The base setter runs first, so the stamp taken by add already shows the new colour; the
    // other setters follow the same order.
    tdevicecanvas::setpencolor(color);
    add(tdevicecall::pencolor).value = color;
}

void trecordcanvas::setpenwidth(int32_t width)
{
    tdevicecanvas::setpenwidth(width);
    add(tdevicecall::penwidth).value = width;
}

void trecordcanvas::setpenmode(tpenmode mode)
{
    tdevicecanvas::setpenmode(mode);
    add(tdevicecall::penmode).value = mode;
}

void trecordcanvas::setbrushstyle(tbrushstyle style)
{
    tdevicecanvas::setbrushstyle(style);
    add(tdevicecall::brushstyle).value = style;
}

void trecordcanvas::setbrushcolor(tcolor color)
{
    tdevicecanvas::setbrushcolor(color);
    add(tdevicecall::brushcolor).value = color;
}

void trecordcanvas::setbrushbitmap(const QImage *bitmap)
{
    tdevicecanvas::setbrushbitmap(bitmap);
    // Only the presence of a bitmap is kept, as 1 or 0, and not which one.
    add(tdevicecall::brushbitmap).value = bitmap != nullptr;
}

void trecordcanvas::brushrestored()
{
    add(tdevicecall::brushrestored);
}

std::vector<tdevicerecord> trecordcanvas::drawings() const
{
    std::vector<tdevicerecord> out;
    // Relies on the enum order: polygon is the last drawing call, and the pen and brush calls come
    // after it.
    for (const tdevicerecord &r : records_)
        if (r.call <= tdevicecall::polygon)
            out.push_back(r);
    return out;
}

// Follows the pen position through the records. A moveto to 0,0 and linetos to 5,0 and 5,5 give
// "0,0-5,0" and "5,0-5,5"; other calls leave the position alone.
std::vector<std::string> trecordcanvas::segments() const
{
    std::vector<std::string> out;
    tdevicepoint at;
    for (const tdevicerecord &r : records_) {
        if (r.call == tdevicecall::moveto) {
            at = r.a;
        } else if (r.call == tdevicecall::lineto) {
            out.push_back(std::to_string(at.x) + "," + std::to_string(at.y) + "-" + std::to_string(r.a.x) +
                          "," + std::to_string(r.a.y));
            at = r.a;
        }
    }
    return out;
}
