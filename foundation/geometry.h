// Plane geometry records in map coordinates: points, rectangles with an
// explicit empty marker (0, 0, -1, -1), the 2-D affine matrix and the distance.
// Top is the smaller y: a rectangle is in use when Left <= Right and Top <= Bottom.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

struct tfloatpoint {
    float x = 0, y = 0;

    void init(float ax, float ay)
    {
        x = ax;
        y = ay;
    }
};

struct tfloatrect {
    float Left = 0, Top = 0, Right = -1, Bottom = -1;

    void init(float l, float t, float r, float b);
    void assign(const tfloatrect &source) { *this = source; }
    void getsides(float &l, float &t, float &r, float &b) const;
    void centre(float &x, float &y) const;
    void size(float &width, float &height) const;
    void offset(float dx, float dy);
    void inflate(float dx, float dy);
    void normalize();
    void intersect(const tfloatrect &other);
    // Widens the sides to the point without testing for the empty marker:
    // start a bounding box with init(x, y, x, y).
    void extend(float x, float y);
    // `union` in the engine's vocabulary, a keyword in C++. An empty other
    // leaves the rectangle as it is: an empty box has no extent to add.
    void unionwith(const tfloatrect &other);
    bool containspoint(float x, float y) const;
    bool equals(const tfloatrect &other) const;
    bool isempty() const { return Left > Right || Top > Bottom; }
    bool intersects(const tfloatrect &other) const;
    bool containsrect(const tfloatrect &inner) const;
};

tfloatrect floatrect(float l, float t, float r, float b);

struct tdoublerect {
    double Left = 0, Top = 0, Right = -1, Bottom = -1;

    void init(double l, double t, double r, double b);
    void centre(double &x, double &y) const;
    void size(double &width, double &height) const;
    void offset(double dx, double dy);
    void inflate(double dx, double dy);
    bool isempty() const { return Left > Right || Top > Bottom; }
    void unionwith(const tdoublerect &other);
    void extend(float x, float y);
    bool containsrect(const tfloatrect &inner) const;
    void tofloat(tfloatrect &out) const;
    void fromfloat(const tfloatrect &in);
};

double pointdistance(float x1, float y1, float x2, float y2);

// x' = a x + b y + c;  y' = d x + e y + f
struct tmatrix {
    float a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;

    void rotation(double angle);
    void slant(double angle);
    // result = m1 · m2: m2 is applied first.
    static void multiply(tmatrix &result, const tmatrix &m1, const tmatrix &m2);
    // Leaves the target as it was when the matrix is singular (|det| <= 0.001)
    // and says so; callers fill the target beforehand.
    bool invert(tmatrix &target) const;
};

// Two boxes meet when neither is empty and they share at least a point.
bool boxesmeet(const tfloatrect &a, const tfloatrect &b);
// Every pair (i < j) of boxes that meet, in ascending order, found by sorting
// on the left edge and sweeping, so that only boxes whose left edge lies within
// another box's width are ever compared.
std::vector<std::pair<int32_t, int32_t>> boxpairs(std::span<const tfloatrect> boxes);
