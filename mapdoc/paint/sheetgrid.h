// The map-sheet grid of the 1970 system: the four zones K-3, K-5, K-7 and K-9,
// their 40 km sheets and the sheets of 20, 10, 5 and 2.5 km inside them, drawn
// over a map window; and the corner of a sheet named in a map's header.
#pragma once

#include <cstdint>
#include <string_view>

class tafile;
class trealcanvas;

// Bits of the sheet-grid mask ("рамки" in section "SYSTEM"). Bit 0 means
// nothing: a mask of 0 or 1 draws nothing.
enum tsheetgridbit : uint16_t {
    sheetgrid2500 = 1 << 1,  // "1: 5 000"
    sheetgrid5000 = 1 << 2,  // "1: 10 000"
    sheetgrid10000 = 1 << 3, // "1: 25 000"
    sheetgrid20000 = 1 << 4, // "1: 50 000"
    sheetgrid40000 = 1 << 5, // "1: 100 000": frames and names of the 40 km sheets
    sheetgridzone = 1 << 6,  // "1: 1 000 000": the zone frame
    sheetgridk3 = 1 << 7,
    sheetgridk5 = 1 << 8,
    sheetgridk7 = 1 << 9,
    sheetgridk9 = 1 << 10,
};

// Sheet kinds of a map: 0 none, 1 K-3, 2 K-5, 3 K-7, 4 K-9.
struct tsheetorigin {
    double x = 0, y = 0; // easting, northing of the south-west corner
    uint8_t kind = 0;
};

// South-west corner of the named sheet ("K-3-35-А-а-1"; the Latin A, B, a and b
// stand for А, В, а and в) and the kind of its zone. An unknown zone digit gives
// the corner of K-9 and kind 0; parts that are missing or not recognised add
// nothing, and the parts after them are still read.
tsheetorigin sheetorigin1970(std::string_view name);

// Draws the grid of the zones switched on in the mask over the canvas, in
// coordinates relative to the origin, zones other than the one of the sheet
// kind turned into it. Stops when the canvas's abort poll says so.
void drawzonesheetgrid(double originx, double originy, uint8_t sheetkind, uint16_t mask, trealcanvas &canvas);
// The map's origin and sheet kind with the mask of the settings.
void drawzonesheetgrid(const tafile &map, trealcanvas &canvas);
