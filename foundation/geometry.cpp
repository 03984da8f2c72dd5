/*
 * Does the arithmetic of map rectangles, affine matrices and box pairs. Most rectangle methods of
 * both precisions forward to the shared templates below, so a rule changed there changes for float
 * and double together. Emptiness (Left > Right or Top > Bottom) is tested by the unions,
 * normalize, boxesmeet and boxpairs; moving, inflating, extending and the containment tests work
 * on the raw sides. No state is kept between calls.
 */
#include "foundation/geometry.h"

#include <algorithm>
#include <cmath>

// The single- and double-precision rectangles share their rules.
namespace
{

template <class R, class T> void setsides(R &r, T l, T t, T rt, T b)
{
    r.Left = l;
    r.Top = t;
    r.Right = rt;
    r.Bottom = b;
}

template <class R, class T> void centreof(const R &r, T &x, T &y)
{
    x = (r.Left + r.Right) / 2;
    y = (r.Top + r.Bottom) / 2;
}

// The empty marker (0, 0, -1, -1) gives -1 by -1, not zero.
template <class R, class T> void sizeofrect(const R &r, T &width, T &height)
{
    width = r.Right - r.Left;
    height = r.Bottom - r.Top;
}

template <class R, class T> void offsetby(R &r, T dx, T dy)
{
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
}

// Negative amounts shrink: a width of 4 inflated by -3 ends with Left > Right, which counts as
// empty.
template <class R, class T> void inflateby(R &r, T dx, T dy)
{
    r.Left -= dx;
    r.Top -= dy;
    r.Right += dx;
    r.Bottom += dy;
}

template <class R, class T> void extendto(R &r, T x, T y)
{
    r.Left = std::min(r.Left, x);
    r.Top = std::min(r.Top, y);
    r.Right = std::max(r.Right, x);
    r.Bottom = std::max(r.Bottom, y);
}

// Without the two tests the marker's own corners would count as extent: united with (5, 5, 8, 8)
// it would give (0, 0, 8, 8).
template <class R> void unite(R &r, const R &other)
{
    if (other.isempty())
        return;
    if (r.isempty()) {
        r = other;
        return;
    }
    // Two opposite corners are enough, since the sides are parallel to the axes.
    extendto(r, other.Left, other.Top);
    extendto(r, other.Right, other.Bottom);
}

// Shared sides count as inside. A float inner box widens to double exactly when the outer one is
// double.
template <class R, class F> bool contains(const R &r, const F &inner)
{
    return inner.Left >= r.Left && inner.Right <= r.Right && inner.Top >= r.Top && inner.Bottom <= r.Bottom;
}

} // namespace

void tfloatrect::init(float l, float t, float r, float b)
{
    setsides(*this, l, t, r, b);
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
    centreof(*this, x, y);
}

void tfloatrect::size(float &width, float &height) const
{
    sizeofrect(*this, width, height);
}

void tfloatrect::offset(float dx, float dy)
{
    offsetby(*this, dx, dy);
}

void tfloatrect::inflate(float dx, float dy)
{
    inflateby(*this, dx, dy);
}

// Turns every inverted form into the one marker, so that equals finds two normalized empty boxes
// alike.
void tfloatrect::normalize()
{
    if (isempty())
        *this = tfloatrect{};
}

// Boxes (0, 0, 2, 2) and (5, 5, 8, 8) first give (5, 5, 2, 2), which normalize turns into the
// marker. Boxes that just touch leave a rectangle of zero width or height, still in use.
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
    extendto(*this, x, y);
}

void tfloatrect::unionwith(const tfloatrect &other)
{
    unite(*this, other);
}

bool tfloatrect::containspoint(float x, float y) const
{
    return Left <= x && x <= Right && Top <= y && y <= Bottom;
}

bool tfloatrect::equals(const tfloatrect &other) const
{
    return Left == other.Left && Top == other.Top && Right == other.Right && Bottom == other.Bottom;
}

// Rejects a box lying wholly to one side, so touching edges meet. Empty boxes are not filtered
// here; boxesmeet does that.
bool tfloatrect::intersects(const tfloatrect &other) const
{
    return !(Left > other.Right || Right < other.Left || Top > other.Bottom || Bottom < other.Top);
}

bool tfloatrect::containsrect(const tfloatrect &inner) const
{
    return contains(*this, inner);
}

void tdoublerect::init(double l, double t, double r, double b)
{
    setsides(*this, l, t, r, b);
}

void tdoublerect::centre(double &x, double &y) const
{
    centreof(*this, x, y);
}

void tdoublerect::size(double &width, double &height) const
{
    sizeofrect(*this, width, height);
}

void tdoublerect::offset(double dx, double dy)
{
    offsetby(*this, dx, dy);
}

void tdoublerect::inflate(double dx, double dy)
{
    inflateby(*this, dx, dy);
}

void tdoublerect::unionwith(const tdoublerect &other)
{
    unite(*this, other);
}

void tdoublerect::extend(float x, float y)
{
    extendto(*this, double(x), double(y));
}

bool tdoublerect::containsrect(const tfloatrect &inner) const
{
    return contains(*this, inner);
}

// Rounds to the nearest float, so a side may land slightly inside or outside the double one.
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
    // Widened before subtracting and squaring: a difference of 1e30 squared would overflow a
    // float.
    long double dx = (long double)x2 - x1;
    long double dy = (long double)y2 - y1;
    return double(std::sqrt(dx * dx + dy * dy));
}

// The angle is in radians. A quarter turn takes (1, 0) to (0, 1), up to rounding.
void tmatrix::rotation(double angle)
{
    float cs = float(std::cos(angle)), sn = float(std::sin(angle));
    *this = {cs, -sn, 0, sn, cs, 0};
}

void tmatrix::slant(double angle)
{
    double cs = std::cos(angle), sn = std::sin(angle);
    *this = {1, float(cs), 0, 0, 1, 0};
    // A zero sine would divide by zero, so angle 0 keeps a = 1 and b = 1. At a right angle the
    // result is the identity, up to rounding.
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
    // The shift of m2 passes through m1 before m1's own is added: scale 2 with shift 1, after a
    // shift of 3, gives 2 * 3 + 1 = 7.
    r.c = float(double(m1.a) * m2.c + double(m1.b) * m2.f + m1.c);
    r.d = float(double(m1.d) * m2.a + double(m1.e) * m2.d);
    r.e = float(double(m1.d) * m2.b + double(m1.e) * m2.e);
    r.f = float(double(m1.d) * m2.c + double(m1.e) * m2.f + m1.f);
    result = r;
}

bool tmatrix::invert(tmatrix &target) const
{
    double det = double((long double)a * e - (long double)b * d);
    // The limit is absolute: a scale of 0.03 on both axes has det 0.0009 and is refused.
    if (std::fabs(det) <= 0.001)
        return false;
    tmatrix t;
    t.a = float(e / det);
    t.b = float(-b / det);
    t.d = float(-d / det);
    t.e = float(a / det);
    // Undoes the shift with the inverted terms, which must be set first: x' = 2x + 6 inverts to a
    // = 0.5, c = -3. The target is written last, so it may be this matrix.
    t.c = float(-double(t.a) * c - double(t.b) * f);
    t.f = float(-double(t.d) * c - double(t.e) * f);
    target = t;
    return true;
}

bool boxesmeet(const tfloatrect &a, const tfloatrect &b)
{
    // intersects alone would let the marker meet (-2, -2, 2, 2).
    return !a.isempty() && !b.isempty() && a.intersects(b);
}

std::vector<std::pair<int32_t, int32_t>> boxpairs(std::span<const tfloatrect> boxes)
{
    std::vector<int32_t> order;
    order.reserve(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (!boxes[i].isempty())
            order.push_back(static_cast<int32_t>(i));
    // The sweep relies on ascending left edges; the index as last key makes the order the same on
    // every run.
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const tfloatrect &ra = boxes[size_t(a)], &rb = boxes[size_t(b)];
        if (ra.Left != rb.Left)
            return ra.Left < rb.Left;
        if (ra.Top != rb.Top)
            return ra.Top < rb.Top;
        return a < b;
    });
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (std::size_t a = 0; a < order.size(); ++a) {
        const tfloatrect &ra = boxes[size_t(order[a])];
        // Later boxes start at least as far right, so the first one beyond ra.Right ends the
        // search. Starting at a + 1 yields a pair once.
        for (std::size_t b = a + 1; b < order.size() && boxes[size_t(order[b])].Left <= ra.Right; ++b)
            if (boxesmeet(ra, boxes[size_t(order[b])]))
                pairs.emplace_back(std::min(order[a], order[b]), std::max(order[a], order[b]));
    }
    // The sweep finds pairs by left edge, not by index, hence this second sort.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}
