// What the map layers give the map document: the objects every new map file
// gets. The rasters of a map are its raster list (mapdoc/raster).
#pragma once

#include "foundation/gobject.h"

#include <functional>
#include <memory>

// What the map layers make for every new map file; they register it at
// start-up, and a map file made before gets none.
struct tlayerobjects {
    std::function<std::unique_ptr<tgobject>()> titleblock;
};
tlayerobjects &layerobjects();
