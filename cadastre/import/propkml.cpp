// The property KML document and the two commands that save and show it.
#include "cadastre/import/propkml.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/objects.h"
#include "foundation/progress.h"
#include "foundation/strutil.h"
#include "geodesy/cstransform.h"
#include "geodesy/kmltext.h"
#include "geodesy/projection.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/contourpaint.h"
#include "mapdoc/services/cadsvc.h"

#include <cstdlib>
#include <exception>

namespace
{

// The whole trimmed text has to be a number: " 12.5 " gives 12.5, while "12.5 m" and an empty text
// give 0.
double numberof(const std::string &text)
{
    const std::string t = trimblanks(text);
    char *end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    return t.empty() || *end != '\0' ? 0.0 : v;
}

std::string rowcoordinates(const tpointsgrid &grid, int32_t row, bool geographic, int32_t csystem)
{
    // Column 2 holds the latitude or northing and column 3 the longitude or easting. KML wants the
    // longitude first and tmapxy takes the easting first, so both branches read column 3 before
    // column 2.
    if (geographic)
        return kmlcoordinates(dmstodeg(grid.cell(3, row)), dmstodeg(grid.cell(2, row)));
    const tgeodegrees g = towgs84(csystem, tmapxy{numberof(grid.cell(3, row)), numberof(grid.cell(2, row))});
    return kmlcoordinates(g.lon, g.lat);
}

// The name without its folder.
std::string withoutfolder(const std::string &name)
{
    // Either kind of slash ends the folder, whichever comes last; a name without one is returned
    // whole.
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

// The document is put together in memory and written in one step at the end, so an error during
// the conversion of coordinates leaves the disk untouched.
void WritePropertyKml(const std::string &filename, std::string_view docname, std::string_view pointname,
                      bool geographic, double labelx, double labely, int32_t csystem, const tpointsgrid &grid)
{
    std::string out;
    const auto line = [&](std::string_view text) {
        out += text;
        out += "\r\n";
    };
    std::string polygonname(docname);
    // The length is tested first because substr would throw on a start beyond the text. The
    // comparison is in upper case, so "Lot12.kml" and "Lot12.KML" both give "Lot12".
    if (polygonname.size() >= 4 && cp1251::uppercase(polygonname.substr(polygonname.size() - 4)) == ".KML")
        polygonname.resize(polygonname.size() - 4);

    line(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    line(R"(<kml xmlns="http://earth.google.com/kml/2.1">)");
    line("<Document>");
    line("  <name>" + kmltext(docname) + "</name>");
    line("  <open>1</open>");
    for (const char *text :
         {R"(  <Style id="examplePolyStyle">)", "    <PolyStyle>", "      <color>ff0000cc</color>",
          "      <fill>0</fill>", "      <colorMode>random</colorMode>", "    </PolyStyle>", "  </Style>",
          "  <Placemark>"})
        line(text);
    line("    <name> Imot " + kmltext(polygonname) + "</name>");
    for (const char *text :
         {"    <styleUrl>#examplePolyStyle</styleUrl>", "    <Polygon>", "      <extrude>0</extrude>",
          "      <tessellate>0</tessellate>", "      <altitudeMode>relativeToGround</altitudeMode>",
          "      <outerBoundaryIs>", "        <LinearRing>", "          <coordinates>"})
        line(text);
    // The ring closes on its first point.
    for (int32_t row = 1; row < grid.rowcount(); ++row)
        line(rowcoordinates(grid, row, geographic, csystem));
    // Row 0 holds the headings, so a count above 1 means there is a first point to repeat.
    if (grid.rowcount() > 1)
        line(rowcoordinates(grid, 1, geographic, csystem));
    for (const char *text : {"          </coordinates>", "        </LinearRing>", "      </outerBoundaryIs>",
                             "    </Polygon>", "  </Placemark>", "  <Placemark>"})
        line(text);
    line("    <name>" + kmltext(pointname) + "</name>");
    line("        <Point>");
    line("           <coordinates>");
    // The label is converted from the coordinate system even when geographic is set; that flag
    // concerns the grid's rows only.
    const tgeodegrees label = towgs84(csystem, tmapxy{labelx, labely});
    line(kmlcoordinates(label.lon, label.lat));
    for (const char *text :
         {"           </coordinates>", "        </Point>", "  </Placemark>", "</Document>", "</kml>"})
        line(text);

    std::string error;
    // writefileatomic reports failure by its result and a text; here it becomes an exception,
    // which savepropertykml shows and showpropertykml lets through.
    if (!writefileatomic(nativepath(filename), out, error))
        throw tgeneralerror(error);
}

tkmlshell &kmlshell()
{
    // Made at the first call and shared by both commands. Its functions start out empty, and
    // calling an empty std::function throws, so they are tested before use.
    static tkmlshell shell;
    return shell;
}

void savepropertykml(const std::string &folder, const std::string &proposed, std::string_view pointname,
                     bool geographic, double labelx, double labely, int32_t csystem, const tpointsgrid &grid)
{
    if (!kmlshell().savedialog)
        return;
    std::string chosen;
    // A blank name counts as a cancelled dialog.
    if (!kmlshell().savedialog(folder, proposed, chosen) || isblank(chosen))
        return;
    try {
        // The window belongs to the try block, so on an error it is already gone when the handler
        // shows its message. openprogresswindow may return null, hence the test before the caption
        // is set.
        std::unique_ptr<tprogress> progress = openprogresswindow();
        if (progress)
            progress->setcaption("Четене"_w);
        WritePropertyKml(chosen, withoutfolder(proposed), pointname, geographic, labelx, labely, csystem,
                         grid);
    } catch (const std::exception &e) {
        plainmessage(e.what());
    }
}

void showpropertykml(const std::string &filename, std::string_view pointname, const tpointsgrid &grid,
                     bool geographic, double labelx, double labely, int32_t csystem)
{
    // A folder of this run's own: the viewer sees the property's name, and
    // the clean-up at the end removes nothing of anybody else's.
    const std::string folder = kmltempfolder(nomtables().tempfolder);
    if (folder.empty()) {
        plainmessage(std::string("Не може да бъде създадена временна папка за KML."_w));
        return;
    }
    // No separator is added here, so the folder text has to end with its own.
    const std::string path = folder + filename;
    // An exception here leaves before the clean-up flag is set and before the viewer is asked.
    WritePropertyKml(path, filename, pointname, geographic, labelx, labely, csystem, grid);
    // The temporary documents are deleted when the program ends.
    kmlwritten() = true;
    // A desktop function that was not installed and one that returns false end in the same
    // message; the document stays written either way.
    if (!kmlshell().open || !kmlshell().open(path))
        plainmessage("Нямате инсталиран Google Earth."_w);
}
