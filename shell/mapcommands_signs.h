// Signs placed on a line and turned along it (the map window's commands 51 to 65).
#pragma once

#include "foundation/geometry.h"

#include <cstdint>

class tline;

// The sign number a line-sign command places; 0 for any other code.
uint16_t linesignnumber(uint8_t code);

// The angle of a sign placed at p, the nearest point of the line on the
// segment that starts at vertex segment (a point-store index), for a click at
// c: along the segment and, with the side rule, turned half round when the
// click lies to the right of that direction.
double linesignangle(const tline &line, int32_t segment, tfloatpoint p, tfloatpoint c, uint16_t number);
