// Resampling a raster onto a north-up pixel grid: the fit through its
// reference points (or a rotation) gives the image's placement, the image is
// rebuilt from its level-0 tiles, resampled (nearest neighbour), cut into new
// tiles and written to its cache file.
#pragma once

#include <string>

class tbit;
class tprogress;

enum class trectifymode { fit = 0, rotation = 1 };

// done: the raster has its new image size, bounds, tiles, cache file, point
// positions and fit. toofew: too few participating points, nothing happened
// and nothing is said. refused and failed leave the raster and its cache file
// as they were, with the message for the user (Windows-1251) in error.
enum class trectifyresult { done, toofew, refused, failed };

trectifyresult rectify(tbit &raster, tprogress *gauge, trectifymode mode, std::string *error = nullptr);
