// Deletion and selection of map elements by area: clearing a map file inside
// or outside a rectangle or a contour (cutting a project area out of a larger
// map), selecting by rectangle, and extending a selection to the contents of
// the selected contours.
#pragma once

#include "foundation/geometry.h"

#include <cstdint>

class tafile;
class tcontour;
class tprogress;

// The lines are first cut at the border so that each lies wholly on one side.
// Nothing goes to the undo history; the history is emptied instead, as its
// commands may refer to elements that are gone. Lines of type 0 are left
// alone. The progress window (may be null) is the caller's.
void deleteinrect(tafile &map, const tfloatrect &rect, bool inside, tprogress *progress);
// The contour's own boundary lines are kept; fraction labels are not touched.
// Returns the number of compartments left.
int32_t deleteincontour(tafile &map, tcontour &contour, bool inside, tprogress *progress);

// Modes of selectinrect.
enum : int32_t {
    srinside = 0,  // the rectangle contains the element
    sroutside = 1, // the element does not meet the rectangle
    srtouching = 2,
    srborder = 3, // lines, signs, texts across the border; contours not wholly inside
};
// Only ever selects, apart from the clearing.
void selectinrect(tafile &map, const tfloatrect &rect, int32_t mode, bool clearfirst);
// Selected contours take their boundary lines and the lines, signs and texts
// inside them into the selection.
void selectcontents(tafile &map);
