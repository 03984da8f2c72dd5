// The tiled cache file of a raster (".BMPJORB"): the raster's placement and
// reference points, its tile records and the tile images at the offsets the
// records give. Two header layouts exist: the current one carries a version
// (below 4) and the origin of the map that wrote it; the older one starts the
// name right after the scale range. Version 2 also names the image the tiles
// were cut from, after a NUL in the stored name, which readers of version 1
// skip whole.
#pragma once

#include "mapdoc/raster/bit.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

inline constexpr int32_t cacheversion = 2;

struct tcacheheader {
    tfloatrect bounds;
    tscalerange range;
    // The older layout stores no version and no origin.
    bool older = false;
    int32_t version = 0;
    double originx = 0, originy = 0;
    std::string storedname;
    timagesource source;
    uint8_t visible = 0;
    trefpoints points;
    int32_t width = 0, height = 0;
    uint8_t kind = tilejpeg;
    std::string cachename;
    int64_t endoffset = 0;
    std::vector<std::unique_ptr<tbitrect>> tiles;
    // Where the first image may start, and the size of the file.
    uint64_t headerend = 0;
    uint64_t filesize = 0;
};

// Reads and checks a whole header from the stream's start: every length,
// count and offset must lie inside the file. The tiles belong to raster and
// name cachefile; their image sizes are worked out from the offsets.
bool readcacheheader(std::istream &stream, tbit *raster, const std::string &cachefile, tcacheheader &header);
