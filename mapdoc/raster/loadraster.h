// Bringing a raster's pixels in: its tile cache file when one fits, else its
// image file decoded, placed on the map and cut into tiles that go into a new
// cache file in the rasters folder of the raster's coordinate system.
#pragma once

#include "mapdoc/raster/bit.h"

#include <cstdint>
#include <string>
#include <string_view>

class trasterimage;

// The raster's load state decides: 2 reads the cache file first, 1 decodes
// the image. A hidden raster is left at state 1 and decoded when it is first
// loaded visible. Without build the decoded image stays in raster.image.
void LoadRasterImage(tbit &raster, uint8_t visible, bool build);

// The folder the cache files of a coordinate system go to: the data folder,
// "rasters_" and the system's short name, with a trailing separator.
std::string rastercachefolder(int32_t csystem);
// The name with its extension replaced by ".BMPJORB".
std::string cachefilename(std::string_view filename);

// Cuts the opened image into the tiles of every level and writes the cache
// file into the rasters folder, to which the raster's file name moves. The
// tiles are read from the image a strip at a time, never the whole image.
// False with the message for the user in error; then no cache file is left
// and the raster keeps its name and has no tiles.
bool buildrastertiles(tbit &raster, const trasterimage &image, const std::string &imagefile,
                      std::string &error);
