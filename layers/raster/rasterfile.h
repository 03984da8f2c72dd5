// What the file of a raster image tells about its placement and size apart from
// its pixels: map-sheet names, world files beside TIFF images, the resolution in
// JFIF and BMP headers, the printed size at a map scale, and which file an image
// name opens.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A rectangle in map units: west, south, east, north.
struct trasterrect {
    double west = 0, south = 0, east = 0, north = 0;
};

// The rasters' resolution when a file states none.
inline constexpr int defaultrasterdpi = 300;

// The 4 km x 4 km sheet of the UTM zone 35 grid that the file name (without
// folder) names, as "A1-001": a letter A to F and a digit 1 to 9 pick a 60 km
// block, the number 1 to 225 a sheet in it, row by row from the north-west.
std::optional<trasterrect> RasterSheetExtent(std::string_view filename);

// The world file ".tfw" beside an image of width x height pixels, as a
// rectangle; none when there is no such file or it places no north-up image.
std::optional<trasterrect> ReadWorldFile(std::string_view imagename, int width, int height);
// The same rule over the text of a world file.
std::optional<trasterrect> parseworldfile(std::string_view text, int width, int height);

// The JFIF density of a JPEG file in dots per inch; horizontal and vertical stay
// as they are when the file has no JFIF header.
void readjfifdpi(std::string_view filename, int &horizontal, int &vertical);
void jfifdpi(std::span<const uint8_t> head, int &horizontal, int &vertical);
// The pixels per metre of a BMP file in dots per inch; 300 where the file
// states none.
void readbmpdpi(std::string_view filename, int &horizontal, int &vertical);
void bmpdpi(std::span<const uint8_t> head, int &horizontal, int &vertical);

// The image's printed size at the map scale in map units (metres), from the
// map origin: the south-west corner at (0, 0).
trasterrect rasterdpiextent(int width, int height, int horizontaldpi, int verticaldpi, double scale);

// How an image name is decoded, by its extension.
enum class trasterkind {
    bmp,     // a BMP file
    jpeg,    // a JPEG file (also the JPEG that stands in for a missing BMP)
    tiff,    // an existing TIFF file, which may have a world file
    picture, // any other format
    empty,   // a BMP name with neither the BMP nor a JPEG of its name: an empty image
    none,    // nothing to decode: a missing TIFF or a tile cache file
};

struct trastersource {
    trasterkind kind = trasterkind::none;
    std::string filename; // the name to open, which the raster takes over
};

// A ".BMP" whose file is missing stands for the ".JPG", else the ".JPEG", of
// the same name.
trastersource resolverasterfile(std::string_view filename);
