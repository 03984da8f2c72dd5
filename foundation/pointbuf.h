// Point buffers: a line or contour as one flat ring of single-precision points
// for simplification, area, touch and crossing tests, fills and plain drawing.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/geometry.h"
#include "foundation/objects.h"

#include <cstdint>
#include <memory>

class trealcanvas;
struct tfillstyle;

// Points are elements 1..count of x, y (and third). Whoever fills a buffer
// keeps element 0 equal to point count and element count + 1 equal to point 1
// (closering() does it), so the ring walks as segments (i - 1, i) for
// i = 1..count + 1 without index arithmetic.
class tpointbuf : public tbaseobj
{
  public:
    static constexpr int32_t maxpoints = 64000;

    // Capacity min(n, 64000), negative n taken as 0; count starts at the
    // capacity and the creator sets the real count once filled. Throws
    // std::bad_alloc, with nothing left allocated, when memory runs out.
    explicit tpointbuf(int32_t n, bool withthird = false);

    float *x() { return x_.get(); }
    float *y() { return y_.get(); }
    // Null unless the buffer was created with a third value per point.
    float *third() { return third_.get(); }
    const float *x() const { return x_.get(); }
    const float *y() const { return y_.get(); }
    const float *third() const { return third_.get(); }

    int32_t count() const { return count_; }
    // 0..capacity, else "collection error".
    void setcount(int32_t n);
    int32_t capacity() const { return capacity_; }
    bool hasthird() const { return third_ != nullptr; }
    // Results of the last calcarea.
    bool ccw() const { return ccw_; }
    double area() const { return area_; }

    // Element 0 := point count, element count + 1 := point 1, in every array.
    void closering();

    // Removes points within the tolerance of a straight stretch whose length
    // is at most 1.5 times its chord; closing repeats of point 1 stay.
    void simplify(float tolerance);
    // Area (always positive) and orientation; returns the counter-clockwise flag.
    bool calcarea();
    // The ring with its closing segment, each segment clipped by the canvas.
    void draw(trealcanvas &canvas, tcolor colour) const;
    // A point of the other ring lies within 0.01 of a segment of this one, or
    // a segment of each cross inside both. Not symmetric: this ring's points
    // are not tested against the other's segments.
    bool touches(const tpointbuf &other) const;

    // Hatches or fills the ring by the style's kind (fill unit). Hatching
    // simplifies the buffer in place first.
    void fill(const bool &abort, trealcanvas &canvas, const tfillstyle &style);

  private:
    std::unique_ptr<float[]> x_;
    std::unique_ptr<float[]> y_;
    std::unique_ptr<float[]> third_;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    bool ccw_ = false;
    double area_ = 0;
};

// Collections of rings are owning tcollections of tpointbuf, the outer ring first.
void simplifyrings(tcollection &rings, float tolerance);

// Where two segments of a set of rings cross, and the two segments.
struct tringcrossing {
    tfloatpoint point;
    tfloatpoint a1, a2; // the segment met first in ring order
    tfloatpoint b1, b2;
};
// True when two segments of the rings cross away from their ends (a shared
// vertex or neighbouring segments never count); the crossing reported is the
// first in ring order, then segment order.
bool ringscross(const tcollection &rings, tringcrossing &crossing);

// Cohen-Sutherland in single precision; false when nothing of the segment is
// inside the rectangle (Top the smaller y), else the ends moved onto it. The
// ends may come back exchanged when the first one started inside.
bool cliplinerect(const tfloatrect &rect, float &x1, float &y1, float &x2, float &y2);
