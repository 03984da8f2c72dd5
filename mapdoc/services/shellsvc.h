// What the map document needs of the application shell: the settings the
// shell keeps (section "SYSTEM" of the settings file, the options dialog, the
// main window's switches) and the few operations of a map window. The shell
// fills both in at start-up; until then the values are the start values.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/geometry.h"
#include "mapdoc/document/watch.h"

#include <cstdint>
#include <string>

class trealcanvas;

// Settings of section "SYSTEM", with the value that holds before the file is read.
struct tshellsettings {
    uint16_t drawlevel = 0x7FFF;   // "drawlevel": level mask of lines to draw
    int32_t rezhim = 1;            // "Режим": drawing mode
    tcolor boundcolor = 0x00FFFF;  // "boundcolor": lines bounding forest sub-compartments
    bool thinlines = false;        // "thinlines"
    tcolor redcolor = 0xFF0000;    // "Red color": highlight of DrawSelected
    float dopusk = 0.1f;           // "Допуск": closing tolerance of contour rings
    bool fillcurcontur = true;     // "fillcurcontur"
    bool plotel = true;            // "plotel"
    int32_t plleso = 1;            // "plleso": 0 or 1
    bool cadastreisvisible = true; // "cadastreisvisible"
    std::string datadir;           // "datadir": with a trailing backslash
    // Switches of the painting.
    // Their start values are the settings file's defaults.
    bool masscr = false, ortofoto = false, rasterisvisible = true, natura2000draw = true, lovisvisible = true,
         drawfilebox = true, plotlinesb = true, plottextsb = true, plotuzsb = true, plotuzsc = true,
         plotdrobsb = true, Plotpoints = true, plotlabel = false, plototdelnomerb = true, plotnomerb = true,
         plotasdrob = true, plototdelasdrob = true, plotnet = true, plotiseknet = false;
    int32_t ramki = 0;  // "рамки": sheet-grid mask
    std::string curnom; // "curnom": the nomenclature file in use

    // Shell state not stored in section "SYSTEM".
    uint8_t curlevel = 127;          // current element level; every new element takes it
    uint16_t cadlevelmask = 0xFFFF;  // cadastral level mask
    tcolor selectedcolor = 0x00FF00; // selected-element colour
    tcolor cadboundcolor = 0x800080; // lines bounding cadastral contours
    bool forestmapshown = true, errormarkersshown = true, starnamesshown = false;
    tcolor selectionfillcolor = 0;
    int32_t thematicmode = 0;
    int32_t undocapacity = 0; // given to new map documents; 0 = unlimited
    // The point lists of the cards show geographic coordinates; off at start, never stored.
    bool geographiccoords = false;

    void reset() { *this = tshellsettings{}; }
};

// The one program-wide instance; a test resets it.
tshellsettings &shellsettings();

// The data folder with its trailing separator: the setting "datadir", or the
// folder "kvellorn3/data/" in the user's home when the setting is empty. Project
// folders lie in it, and the register names files relative to it.
std::string datafolder();

// A map window as the map document sees it (the shell's TMDIChild). It
// watches the maps it shows (mapdoc/document/watch.h).
class tmapwindow : public telementwatcher
{
  public:
    virtual ~tmapwindow() = default;
    // The window's world canvas.
    virtual trealcanvas *canvas() = 0;
    virtual tcolor backgroundcolor() const = 0;
    // Stops a paint under way and has the map painted afresh.
    virtual void redraw() = 0;
    // Stops a paint, shows the rectangle (corners put in order) and redraws.
    virtual void zoomrect(const tfloatrect &r) = 0;
    // Finds the sub-compartment (or the compartment alone), makes it current,
    // marks it and brings it into view (forced by the flag).
    virtual void showbynumber(const std::string &compartment, const std::string &subcompartment,
                              bool force) = 0;
    // Brings the map's current contour into view.
    virtual void showcurcontour(bool force) = 0;
    // The same for the current object of the active cadastral file; a window
    // that shows no cadastral files has nothing to bring.
    virtual void showcurcadobject(bool force) { (void)force; }
};
