// One property as a small KML 2.1 document for a KML viewer: its boundary
// points as a polygon and its label point as a point, in WGS 84.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class tpointsgrid;

// Writes the document. The grid's rows after the headings hold the sequence
// number, the point number, X and Y: the northing and the easting in the
// coordinate system, or with geographic the latitude and the longitude in
// degrees, minutes and seconds. The label point (x east, y north) is in the
// coordinate system. A file that cannot be written raises tgeneralerror and
// is left as it was.
void WritePropertyKml(const std::string &filename, std::string_view docname, std::string_view pointname,
                      bool geographic, double labelx, double labely, int32_t csystem,
                      const tpointsgrid &grid);

// What the property commands need of the desktop; the user interface installs
// them. Until then the commands do nothing.
struct tkmlshell {
    // The save dialog: filter "KML|*.KML", extension ".kml", starting in the
    // folder with the proposed name; false when the user cancels.
    std::function<bool(const std::string &folder, const std::string &proposed, std::string &chosen)>
        savedialog;
    // Opens the document with the program the desktop associates with .kml;
    // false when there is none.
    std::function<bool(const std::string &path)> open;
};
tkmlshell &kmlshell();

// Asks for a name and writes the document there under the proposed name
// (without its folder); an error is shown with its text.
void savepropertykml(const std::string &folder, const std::string &proposed, std::string_view pointname,
                     bool geographic, double labelx, double labely, int32_t csystem, const tpointsgrid &grid);

// Writes the document into the temporary folder under the name and opens it;
// the temporary documents go when the program ends. A write error passes to
// the caller.
void showpropertykml(const std::string &filename, std::string_view pointname, const tpointsgrid &grid,
                     bool geographic, double labelx, double labely, int32_t csystem);
