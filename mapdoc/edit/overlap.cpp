/*
 * Measures the overlap of contours and ring lists: rings are simplified and oriented, scaled to
 * integer paths and intersected by Clipper, and the piece areas are divided by the squared scale
 * to return to map units. The overlap functions for two contours first try the cheap answers, the
 * same contour or boxes that do not meet, before they build a ring. Areas and bounds are written
 * back into the contours, and ring lists are simplified in place, so the arguments change as well.
 * A Clipper exception passes to the caller except in contourinclipperrange, which turns it into
 * false.
 */
#include "mapdoc/edit/overlap.h"

#include "foundation/objects.h"
#include "foundation/pointbuf.h"
#include "mapdoc/elements/contours.h"

#include <cmath>
#include <cstddef>
#include <utility>

using namespace ClipperLib;

namespace
{

constexpr float outertolerance = 0.01f;
constexpr float ringstolerance = 0.001f;
constexpr float piecestolerance = 0.01f;
// contouroverlaparea divides by 1e6, the square of 10^3, so a new scale here needs a new divisor
// there.
constexpr int32_t outerscale = 3;
constexpr int32_t ringsscale = 4;

// Steps up or down by tens: 4 gives 10000, 0 gives 1, -2 gives 0.01.
double scaleof(int32_t k)
{
    double s = 1;
    for (int32_t i = 0; i < k; ++i)
        s *= 10;
    for (int32_t i = 0; i > k; --i)
        s /= 10;
    return s;
}

// The float is widened before the multiplication, so 12.345 at scale 1000 gives 12345. The range
// test is written negated so that a NaN, for which the comparison is false, raises too.
cInt scaled(float v, double s)
{
    const double d = double(v) * s;
    // Checked here, as rounding a value beyond the 64-bit range is undefined.
    if (!(std::fabs(d) <= double(hiRange)))
        throw clipperException("Coordinate outside allowed range");
    return std::llrint(d);
}

// Points 1..count in order, or from count down to 1.
Path topath(const tpointbuf &ring, double s, bool inorder)
{
    const int32_t n = ring.count();
    Path path;
    path.reserve(std::size_t(n > 0 ? n : 0));
    for (int32_t j = 1; j <= n; ++j) {
        // Point buffers count from 1: with n = 3 the reverse order reads 3, 2, 1.
        const int32_t i = inorder ? j : n + 1 - j;
        path.emplace_back(scaled(ring.x()[i], s), scaled(ring.y()[i], s));
    }
    return path;
}

// Simplified, with the orientation flags brought up to date: the conversion
// reads them, and only calcarea sets them.
void preparerings(tcollection &rings, float tolerance)
{
    simplifyrings(rings, tolerance);
    for (int32_t i = 0; i < rings.count(); ++i)
        rings.at<tpointbuf>(i)->calcarea();
}

// Areas still 0 are computed; true when both contours then have one.
bool computeareas(tcontour &a, tcontour &b)
{
    // An area of 0 doubles as "not computed yet", so a contour that has been given an area is not
    // measured again.
    if (a.area == 0)
        a.calcarea();
    if (b.area == 0)
        b.calcarea();
    return a.area != 0 && b.area != 0;
}

bool boxesmeet(tcontour &a, tcontour &b)
{
    a.CalcBounds();
    b.CalcBounds();
    return a.bounds.intersects(b.bounds);
}

// Leaves path as it was when no ring can be built. calcarea must come before ringtopath, which
// chooses the point order by the ring's ccw flag.
bool outerpath(const tcontour &contour, Path &path)
{
    std::unique_ptr<tpointbuf> ring;
    if (!contourpolygon(contour, ring, false) || !ring)
        return false;
    ring->simplify(outertolerance);
    ring->calcarea();
    path = ringtopath(*ring, outerscale);
    return true;
}

bool contourpaths(tcontour &contour, float tolerance, int32_t k, Paths &paths)
{
    std::unique_ptr<tcollection> rings;
    if (!contour.makepolygons(rings) || !rings)
        return false;
    preparerings(*rings, tolerance);
    paths = ringstopaths(*rings, k);
    return true;
}

// The fill rule holds for both sides. Non-zero fill relies on the opposed directions that
// ringstopaths gives: inside a cut-out the outer ring's +1 and the cut-out's -1 add up to 0, so it
// counts as empty.
Paths intersect(const Paths &subject, const Paths &clip, PolyFillType fill)
{
    Clipper clipper;
    clipper.AddPaths(subject, ptSubject, true);
    clipper.AddPaths(clip, ptClip, true);
    Paths solution;
    clipper.Execute(ctIntersection, solution, fill, fill);
    return solution;
}

// Clipper returns holes with a negative area, so they subtract, while the minimum tests the size
// alone. Pieces of 50 and -8 give 42 with a minimum of 1, but 50 with a minimum of 10, which drops
// the hole.
double sumpieces(const Paths &pieces, double s, double minimum)
{
    double sum = 0;
    for (const Path &piece : pieces) {
        const double a = Area(piece) / (s * s);
        if (std::fabs(a) > minimum)
            sum += a;
    }
    return sum;
}

// A closed point buffer of the piece. A piece longer than a buffer can hold
// keeps evenly spread points: it is only drawn, and a thinned outline fills
// nearly the same area where dropping it would leave a hole in the picture.
std::unique_ptr<tpointbuf> piecebuffer(const Path &piece, double s)
{
    const std::size_t n = piece.size();
    const std::size_t kept = n > std::size_t(tpointbuf::maxpoints) ? std::size_t(tpointbuf::maxpoints) : n;
    auto buffer = std::make_unique<tpointbuf>(int32_t(kept));
    for (std::size_t j = 0; j < kept; ++j) {
        // With n = 10 and kept = 4 the points 0, 2, 5 and 7 are taken; as n exceeds kept, no point
        // comes twice.
        const IntPoint &p = piece[kept == n ? j : j * n / kept];
        buffer->x()[j + 1] = float(double(p.X) / s);
        buffer->y()[j + 1] = float(double(p.Y) / s);
    }
    buffer->setcount(int32_t(kept));
    buffer->closering();
    // The flag follows the piece's orientation, which the points keep.
    buffer->calcarea();
    return buffer;
}

} // namespace

Path ringtopath(const tpointbuf &ring, int32_t k)
{
    return topath(ring, scaleof(k), ring.ccw());
}

Paths ringstopaths(const tcollection &rings, int32_t k)
{
    const double s = scaleof(k);
    Paths paths;
    paths.reserve(std::size_t(rings.count()));
    for (int32_t i = 0; i < rings.count(); ++i) {
        const tpointbuf &ring = *rings.at<tpointbuf>(i);
        // The outer ring counter-clockwise, cut-outs clockwise.
        paths.push_back(topath(ring, s, i == 0 ? ring.ccw() : !ring.ccw()));
    }
    return paths;
}

double contouroverlaparea(tcontour &a, tcontour &b)
{
    if (!computeareas(a, b))
        return 0;
    if (&a == &b)
        return a.area;
    if (!boxesmeet(a, b))
        return 0;
    Path pa, pb;
    if (!outerpath(a, pa) || !outerpath(b, pb))
        return 0;
    const Paths solution = intersect(Paths{pa}, Paths{pb}, pftEvenOdd);
    double sum = 0;
    for (const Path &piece : solution)
        sum += Area(piece) / 1e6;
    return sum;
}

double contouroverlapareamin(tcontour &a, tcontour &b, double minimum)
{
    if (a.ring().empty() || b.ring().empty())
        return 0;
    // Called only to fill in the areas: unlike in contouroverlaparea, an area of 0 does not end
    // the work here.
    computeareas(a, b);
    if (&a == &b)
        return a.area;
    if (!boxesmeet(a, b))
        return 0;
    Paths pa, pb;
    if (!contourpaths(a, ringstolerance, ringsscale, pa) || !contourpaths(b, ringstolerance, ringsscale, pb))
        return 0;
    return sumpieces(intersect(pa, pb, pftNonZero), scaleof(ringsscale), minimum);
}

bool contourinclipperrange(tcontour &contour)
{
    // Uses the tolerance and scale of contouroverlapareamin, so the verdict fits that function.
    // The result of contourpaths is ignored: a contour whose rings cannot be built still gives
    // true.
    try {
        Paths paths;
        contourpaths(contour, ringstolerance, ringsscale, paths);
    } catch (const clipperException &) {
        return false;
    }
    return true;
}

double polygonsoverlapareamin(tcollection &ringsa, tcollection &ringsb, double minimum)
{
    preparerings(ringsa, ringstolerance);
    preparerings(ringsb, ringstolerance);
    const Paths solution =
        intersect(ringstopaths(ringsa, ringsscale), ringstopaths(ringsb, ringsscale), pftNonZero);
    return sumpieces(solution, scaleof(ringsscale), minimum);
}

double contourintersection(tcontour &a, tcontour &b, std::unique_ptr<tcollection> &pieces, int32_t k,
                           double minimum)
{
    // Dropped first, so that no early return leaves the pieces of a former call.
    pieces.reset();
    computeareas(a, b);
    if (&a == &b)
        return a.area;
    if (!boxesmeet(a, b))
        return 0;
    Paths pa, pb;
    if (!contourpaths(a, piecestolerance, k, pa) || !contourpaths(b, piecestolerance, k, pb))
        return 0;
    const double s = scaleof(k);
    const Paths solution = intersect(pa, pb, pftNonZero);
    auto made = std::make_unique<tcollection>(int32_t(solution.size()), 4);
    for (const Path &piece : solution) {
        if (std::fabs(Area(piece) / (s * s)) <= minimum)
            continue;
        std::unique_ptr<tpointbuf> buffer = piecebuffer(piece, s);
        // The buffer is let go only after the collection has taken it, so an insert that throws
        // leaks nothing.
        made->insert(buffer.get());
        buffer.release();
    }
    // Set even when no piece exceeded the minimum: an empty collection means that clipping ran,
    // null that it did not.
    pieces = std::move(made);
    return 0;
}
