// The geometric checks of the check run: contours that overlap one another,
// rings that cross themselves, and consecutive contour points that lie too close.
#pragma once

#include "foundation/geometry.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class Terrdbfile;
class tafile;
class tcheckprogress;
class tcontour;
class terrmarkerlist;

// True when two consecutive points of the contour's polygon lie closer than
// the tolerance (metres); one marker 240 at the midpoint of each such pair.
// A strip contour and a polygon of fewer than three points are not tested.
bool findclosepoints(const tcontour &contour, terrmarkerlist &markers, float tolerance);

// Findings 111 (sub-compartments) and 121 (hunting outlines), each with a
// marker linked to its two contours.
void CheckOverlaps(tafile &map, tcheckprogress *progress, Terrdbfile &errors);
// Finding 119 and a marker at the crossing for every ring that crosses itself.
void CheckSelfIntersections(tafile &map, tcheckprogress *progress, Terrdbfile &errors);
// Finding 240 for every contour with close points.
void CheckClosePoints(tafile &map, tcheckprogress *progress, Terrdbfile &errors);
