// Painting of a map document: the fixed order of its layers and the switches
// of each, the labels of compartments, sub-compartments, hunting contours and
// lines, the abort polls between elements, the plan-square crosses, the grid
// of the UTM sheets and the report sketches. The map window paints every map
// of its collection through paint(), then its selection and the two grids.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/geometry.h"

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QImage;
class tafile;
class tcontour;
class tcstransform;
class tline;
class totdel;
class trealcanvas;
struct tfillstyle;

// Switches of the main window that the settings file does not keep.
struct tpaintswitches {
    // The line types shown; all of them unless the user hides some.
    std::bitset<256> linetypes;
    // The compartment and sub-compartment a cut-out lies in, beside its label.
    bool parentlabels = true;

    tpaintswitches() { reset(); }
    void reset()
    {
        linetypes.set();
        parentlabels = true;
    }
};
tpaintswitches &paintswitches();

// What the map layers and the map window paint under and over the forest map.
// They lie above the map document and register here at start-up; a painter
// that is not registered paints nothing.
struct tlayerpainters {
    // Fills the image with the orthophoto of the view (map units) at the given
    // size; false when there is none.
    std::function<bool(tafile &map, const bool &abort, trealcanvas &canvas, QImage &image, int32_t width,
                       int32_t height, const tfloatrect &view)>
        orthophoto;
    std::function<void(tafile &map, const bool &abort, trealcanvas &canvas)> rasters;
    // The program's thematic layers.
    std::function<void(tafile &map, const bool &abort, trealcanvas &canvas)> themes;
    std::function<void(tafile &map, const bool &abort, trealcanvas &canvas)> natura2000;
    // The thematic colouring of the contours (shellsettings().thematicmode above 0).
    std::function<void(tafile &map, const bool &abort, trealcanvas &canvas)> thememode;
    std::function<void(tafile &map, const bool &abort, trealcanvas &canvas, tcolor colour)> titleblock;
};
tlayerpainters &layerpainters();

// Puts the label painters of contours, compartments and lines in place. The
// unit does it once when the program loads; a test that cleared them calls it again.
void registerlabelpainters();

// The whole map in layer order; each step is skipped once the flag is set.
// False when part of the map was left out because it asked for more than
// painting draws (block copies past maxblockcopies).
bool paint(tafile &map, const bool &abort, trealcanvas &canvas);
void paintlines(tafile &map, const bool &abort, trealcanvas &canvas, uint8_t linetype);
void paintselection(tafile &map, const bool &abort, trealcanvas &canvas);
// The fill of selected contours: the selection colour paled by 10 percent.
tfillstyle selectionfillstyle();
// Compartment, sub-compartment and hunting labels.
void paintnumbers(tafile &map, const bool &abort, trealcanvas &canvas);
void painttexts(tafile &map, const bool &abort, trealcanvas &canvas);
void paintsigns(tafile &map, const bool &abort, trealcanvas &canvas);
void paintfractions(tafile &map, const bool &abort, trealcanvas &canvas);
// The points of the map's store as screen marks; none on paper, and none while
// the view holds too many to tell apart.
void paintpoints(tafile &map, const bool &abort, trealcanvas &canvas);
void painterrors(tafile &map, const bool &abort, trealcanvas &canvas);

// The label painters themselves (also reached through each element's Draw).
void paintotdellabel(totdel &otdel, trealcanvas &canvas, tcolor colour);
void paintcontourlabel(tcontour &contour, trealcanvas &canvas, tcolor colour);
void painthuntlabel(tcontour &contour, trealcanvas &canvas, tcolor colour);
void paintlinelabel(trealcanvas &canvas, tline &line);

// Area labels: square metres to hectares with one decimal and a decimal comma.
std::string arealabel(double area);

// Two device pixels round the point, when it lies in the window.
void drawdetailpoint(trealcanvas &canvas, tcolor colour, float x, float y);

// Crosses where the national coordinates are multiples of a tenth of the
// scale. With a map the arms become lines of type 7 of the map, in one undo
// step; without one they are drawn in the colour.
void drawgridcrosses(tafile *map, const bool &abort, trealcanvas &canvas, tcolor colour, float scale,
                     double originx, double originy);

// The 4000 m cells and 60000 m sheets of system 9 with their cell labels.
// The window's transformation serves when it goes from the map's system to
// zone 35; otherwise the table's entry is used.
struct tsheetgridtransform {
    const tcstransform *transform = nullptr;
    int32_t source = -1;
    int32_t zonemark = 0;
};
void drawsheetgrid(const bool &abort, trealcanvas &canvas, tcolor labelcolour, double originx, double originy,
                   double stepx, double stepy, const tsheetgridtransform &window, int32_t mapsystem);
// The cell label of a grid point of system 9 (leading blank included);
// empty where the point gets none.
std::string sheetcelllabel(double x, double y);
// 10, 9, 8 or 11 by the minutes, seconds and tenths of the constant coordinate.
uint8_t sheetgridlinetype(double coordinate);

// Report sketches on a device rectangle at the map scale; nothing when the
// compartment (or the current contour) is missing.
void paintotdelsketch(tafile &map, const bool &abort, tdevicecanvas &device, const tdevicerect &rect,
                      double dpix, double dpiy, std::string_view otdel, bool withnumbers);
void paintcontoursketch(tafile &map, const bool &abort, tdevicecanvas &device, const tdevicerect &rect,
                        double dpix, double dpiy, bool withnumbers);
// Centimetres on paper of the compartment's (or, with an empty name, the
// current contour's) box widened by factor; 0 x 0 when there is nothing.
void sketchsize(tafile &map, double factor, std::string_view otdel, double &width, double &height);
