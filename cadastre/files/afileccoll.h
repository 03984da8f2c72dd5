// The cadastral files of a map file as the rest of the program reaches them:
// the properties the project's checks see and remove, the property search
// the thematic maps use, the search of a property index for the properties
// overlapping a contour, and the reader behind the map window's "*.a".
#pragma once

#include "cadastre/files/afilec.h"

#include <cstdint>
#include <vector>

namespace cadfiles
{

// The contours of the index other than the given one whose bounds meet its
// bounds (touching counts), in the byte order of their identifiers, one per
// identifier; false when there is none. Only the nodes whose left edge is
// not right of the contour's right edge are visited; visits counts them.
bool overlappingproperties(const tcontour &contour, const tpropertyindex &tree,
                           std::vector<tcontour *> &result, int32_t &visits);

} // namespace cadfiles

// Registered at start-up: the property service of the project's checks, the
// thematic maps' property search and the map window's reader of A files.
void registercadastrecollection();
