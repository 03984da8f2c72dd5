// Overlap of contours and rings: rings become integer paths at a decimal scale
// (10^k per map unit, rounded), Clipper intersects them, and the pieces are
// summed or handed back as point buffers. Results are square map units.
#pragma once

#include <polyclipping/clipper.hpp>

#include <cstdint>
#include <memory>

class tcollection;
class tcontour;
class tpointbuf;

// The largest coordinate (map units, either sign) that the computations below
// take at every scale they use (at most 10^4 per map unit).
inline constexpr double largestoverlapcoordinate = double(ClipperLib::hiRange) / 1e4;

// The ring counter-clockwise, its coordinates times 10^k rounded to the nearest
// integer (halves to even). A coordinate beyond Clipper's range raises
// ClipperLib::clipperException, as Clipper itself would on adding the path.
ClipperLib::Path ringtopath(const tpointbuf &ring, int32_t k);
// The first ring counter-clockwise, every further ring (a cut-out) clockwise.
ClipperLib::Paths ringstopaths(const tcollection &rings, int32_t k);

// The overlap of the outer rings of two contours (even-odd fill). A contour
// compared with itself gives its own area.
double contouroverlaparea(tcontour &a, tcontour &b);
// The overlap of two contours with their cut-outs (non-zero fill), summing
// only pieces whose area exceeds the minimum.
double contouroverlapareamin(tcontour &a, tcontour &b, double minimum);
// False when a ring of the contour holds a point that the overlap above
// cannot hand to Clipper: beyond its range at that scale, or no number. Tells
// which of two contours made the overlap raise.
bool contourinclipperrange(tcontour &contour);
// The same for two prepared ring lists (outer ring first); both lists are
// simplified in place.
double polygonsoverlapareamin(tcollection &ringsa, tcollection &ringsb, double minimum);
// The overlap pieces of two contours whose area exceeds the minimum, as closed
// point buffers in a new owning collection. pieces stays null when no clipping
// is done (the same contour, disjoint boxes, a ring that cannot be built). The
// result is 0, or the contour's area when both are the same contour.
double contourintersection(tcontour &a, tcontour &b, std::unique_ptr<tcollection> &pieces, int32_t k,
                           double minimum);
