// The checks of drawn sub-compartments against each other and against the
// project's sub-compartment table: cut-out contours and their parents, open
// rings, drawn against documented areas, compartments and sub-compartments the
// map lacks, and parts of one sub-compartment that lie apart.
#pragma once

class Terrdbfile;
class tafile;
class tcheckprogress;

// Findings 117 (no enclosing part) and 118 (parent not in the map).
void CheckInnerContours(tafile &map, tcheckprogress *progress, Terrdbfile &errors);
// Findings 112 (open ring), 122 (open hunting contour), 222 (documented and
// drawn areas differ) and 116 (documented area above the maximum); writes the
// drawn areas into the sub-compartment table.
void CheckContoursAndAreas(tafile &map, tcheckprogress *progress, Terrdbfile &errors);
// Findings 14 (no coordinate system), 227 (compartment not in the map) and
// 228 (sub-compartment not in the map).
void CheckDatabase(tafile &map, tcheckprogress *progress, Terrdbfile &errors);
// Finding 113 for a part of a sub-compartment far from all its other parts.
void CheckDistantContours(tafile &map, tcheckprogress *progress, Terrdbfile &errors);
