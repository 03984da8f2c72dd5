#include "foundation/geometry.h"

#include <algorithm>
#include <cmath>

void tfloatrect::init(float l, float t, float r, float b)
{
    Left = l;
    Top = t;
    Right = r;
    Bottom = b;
}

tfloatrect floatrect(float l, float t, float r, float b)
{
    tfloatrect rect;
    rect.init(l, t, r, b);
    return rect;
}

void tfloatrect::getsides(float &l, float &t, float &r, float &b) const
{
    l = Left;
    t = Top;
    r = Right;
    b = Bottom;
}

void tfloatrect::centre(float &x, float &y) const
{
    x = (Left + Right) / 2;
    y = (Top + Bottom) / 2;
}

void tfloatrect::size(float &width, float &height) const
{
    width = Right - Left;
    height = Bottom - Top;
}

void tfloatrect::offset(float dx, float dy)
{
    Left += dx;
    Right += dx;
    Top += dy;
    Bottom += dy;
}

void tfloatrect::inflate(float dx, float dy)
{
    Left -= dx;
    Top -= dy;
    Right += dx;
    Bottom += dy;
}

void tfloatrect::normalize()
{
    if (isempty())
        *this = tfloatrect{};
}

void tfloatrect::intersect(const tfloatrect &other)
{
    Left = std::max(Left, other.Left);
    Top = std::max(Top, other.Top);
    Right = std::min(Right, other.Right);
    Bottom = std::min(Bottom, other.Bottom);
    normalize();
}

void tfloatrect::extend(float x, float y)
{
    Left = std::min(Left, x);
    Top = std::min(Top, y);
    Right = std::max(Right, x);
    Bottom = std::max(Bottom, y);
}

void tfloatrect::unionwith(const tfloatrect &other)
{
    if (other.isempty())
        return;
    if (isempty()) {
        *this = other;
        return;
    }
    Left = std::min(Left, other.Left);
    Top = std::min(Top, other.Top);
    Right = std::max(Right, other.Right);
    Bottom = std::max(Bottom, other.Bottom);
}

bool tfloatrect::containspoint(float x, float y) const
{
    return Left <= x && x <= Right && Top <= y && y <= Bottom;
}

bool tfloatrect::equals(const tfloatrect &other) const
{
    return Left == other.Left && Top == other.Top && Right == other.Right && Bottom == other.Bottom;
}

bool tfloatrect::intersects(const tfloatrect &other) const
{
    return !(Left > other.Right || Right < other.Left || Top > other.Bottom || Bottom < other.Top);
}

bool tfloatrect::containsrect(const tfloatrect &inner) const
{
    return inner.Left >= Left && inner.Right <= Right && inner.Top >= Top && inner.Bottom <= Bottom;
}

void tdoublerect::init(double l, double t, double r, double b)
{
    Left = l;
    Top = t;
    Right = r;
    Bottom = b;
}

void tdoublerect::centre(double &x, double &y) const
{
    x = (Left + Right) / 2;
    y = (Top + Bottom) / 2;
}

void tdoublerect::size(double &width, double &height) const
{
    width = Right - Left;
    height = Bottom - Top;
}

void tdoublerect::offset(double dx, double dy)
{
    Left += dx;
    Right += dx;
    Top += dy;
    Bottom += dy;
}

void tdoublerect::inflate(double dx, double dy)
{
    Left -= dx;
    Top -= dy;
    Right += dx;
    Bottom += dy;
}

void tdoublerect::unionwith(const tdoublerect &other)
{
    if (other.isempty())
        return;
    if (isempty()) {
        *this = other;
        return;
    }
    Left = std::min(Left, other.Left);
    Top = std::min(Top, other.Top);
    Right = std::max(Right, other.Right);
    Bottom = std::max(Bottom, other.Bottom);
}

void tdoublerect::extend(float x, float y)
{
    Left = std::min(Left, double(x));
    Top = std::min(Top, double(y));
    Right = std::max(Right, double(x));
    Bottom = std::max(Bottom, double(y));
}

bool tdoublerect::containsrect(const tfloatrect &inner) const
{
    return inner.Left >= Left && inner.Right <= Right && inner.Top >= Top && inner.Bottom <= Bottom;
}

void tdoublerect::tofloat(tfloatrect &out) const
{
    out.init(float(Left), float(Top), float(Right), float(Bottom));
}

void tdoublerect::fromfloat(const tfloatrect &in)
{
    init(in.Left, in.Top, in.Right, in.Bottom);
}

double pointdistance(float x1, float y1, float x2, float y2)
{
    long double dx = (long double)x2 - x1;
    long double dy = (long double)y2 - y1;
    return double(std::sqrt(dx * dx + dy * dy));
}

void tmatrix::rotation(double angle)
{
    float cs = float(std::cos(angle)), sn = float(std::sin(angle));
    *this = {cs, -sn, 0, sn, cs, 0};
}

void tmatrix::slant(double angle)
{
    double cs = std::cos(angle), sn = std::sin(angle);
    *this = {1, float(cs), 0, 0, 1, 0};
    if (std::fabs(sn) > 0) {
        a = float(1 / sn);
        b = float(cs / sn);
    }
}

void tmatrix::multiply(tmatrix &result, const tmatrix &m1, const tmatrix &m2)
{
    // Computed into a temporary, so that result may be one of the factors.
    tmatrix r;
    r.a = float(double(m1.a) * m2.a + double(m1.b) * m2.d);
    r.b = float(double(m1.a) * m2.b + double(m1.b) * m2.e);
    r.c = float(double(m1.a) * m2.c + double(m1.b) * m2.f + m1.c);
    r.d = float(double(m1.d) * m2.a + double(m1.e) * m2.d);
    r.e = float(double(m1.d) * m2.b + double(m1.e) * m2.e);
    r.f = float(double(m1.d) * m2.c + double(m1.e) * m2.f + m1.f);
    result = r;
}

bool tmatrix::invert(tmatrix &target) const
{
    double det = double((long double)a * e - (long double)b * d);
    if (std::fabs(det) <= 0.001)
        return false;
    tmatrix t;
    t.a = float(e / det);
    t.b = float(-b / det);
    t.d = float(-d / det);
    t.e = float(a / det);
    t.c = float(-double(t.a) * c - double(t.b) * f);
    t.f = float(-double(t.d) * c - double(t.e) * f);
    target = t;
    return true;
}
