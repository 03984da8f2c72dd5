// The settings file kvellorn3.ini: what the main window reads at start-up and
// writes when it closes. Each user has an own file in the user's settings folder;
// the program folder's file, when there is one, is the default until then. Every key lands in the one
// variable its readers already use: shellsettings() (mapdoc/services/shellsvc.h), the
// check tolerances (project/checks/checkrun.h), enginevars() for the scale and the
// generalisation, nomtables().nompath for "curnom". Only the keys that no
// lower layer keeps live in shelloptions() below.
#pragma once

#include "foundation/devcanvas.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ini
{
class IniFile;
}

// Keys of the main window that no lower layer keeps, with the value that holds
// before the file is read.
struct tshelloptions {
    bool dragwindow = false;     // "DragWindow": zoom and pan by dragging
    int32_t parapage = 0;        // "ParaPage": options page shown last
    int32_t windowstate = 0;     // "WindowState": 0 normal, 1 minimised, 2 maximised
    int32_t mdichildcount = 1;   // "MDIChildCount": map windows open at the last save
    bool loadlastfile = false;   // "LoadLastFile"
    std::string loaddir;         // "loaddir": initial folder of the file dialogs
    bool fullcoord = false;      // "fullcoord"
    bool toolbarsmovable = true; // "TBdock1.AllowDrag": false locks every tool-bar dock
    bool confirmdel = true;      // "confirmdel"
    bool plottextsc = true;      // "plottextsc"
    bool plotlinesc = true;      // "plotlinesc"
    bool plotnomers = true;      // "plotnomers"
    int32_t plotokenomer = 0;    // "plotokenomer": 0 ОКЕ, 1 44, 2 КВС, 3 Р.И
    bool drawmap = true;         // "drawmap": thematic maps shown
    tcolor scrcolor = 0xC0C0C0;  // DESKTOP "scrcolor": background of the map windows
    std::string plotviewer;      // "plotviewer": the program that shows a plot file, with its arguments

    void reset() { *this = tshelloptions{}; }
};

// The one program-wide instance; a test resets it.
tshelloptions &shelloptions();

// The user's kvellorn3.ini, the one the main window writes.
std::filesystem::path settingspath();
// The one it reads: the user's, else the program folder's copy.
std::filesystem::path settingsreadpath();

// The widest a window's position or size read from the file may be: the
// toolkit's own limit of a widget's size. A value past it places no real
// window, and the sums of two of them stay inside 32 bits.
inline constexpr int32_t maxwindowextent = (1 << 24) - 1;
// The largest scale denominator taken from the file.
inline constexpr int32_t maxmapscale = 100000000;

// Window placement as the main window's caption key keeps it: visible, top,
// left, height, width.
struct tmainplacement {
    bool visible = true;
    int32_t top = 0;
    int32_t left = 0;
    int32_t height = 0;
    int32_t width = 0;
};
// "%d,%d,%d,%d,%d".
std::string placementtext(const tmainplacement &p);
// The text over the current placement: visible, top and left, then height and
// width only for a resizable window; a field that is no number, or one beyond
// maxwindowextent either way, ends the read.
// A window out of the screen is centred on the axis where it leaves it.
tmainplacement parseplacement(std::string_view text, const tmainplacement &current, bool resizable,
                              int32_t screenwidth, int32_t screenheight);

// Bounds of the main window in its normal state, with its state (section "MainForm").
struct tmainbounds {
    int32_t state = 0; // 0 normal, 1 minimised, 2 maximised
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// What readini and saveini need of the main window. The defaults do nothing,
// so a test (or "Load Ini" of the options dialog) can pass a bare host.
class tsettingshost
{
  public:
    virtual ~tsettingshost() = default;

    // readini with the full flag, before anything is read: editing not permitted.
    virtual void beginread() {}
    // The forest thematic layers of the same file.
    virtual void readlayers(const ini::IniFile &) {}
    virtual void writelayers(ini::IniFile &) {}

    // By default the state of shelloptions() and no bounds.
    virtual tmainbounds mainbounds() const;
    virtual void applymainstate(int32_t) {}
    virtual void applymainbounds(const tmainbounds &) {}

    // The caption as it reads now, and the placement stored under it.
    virtual std::string caption() const { return {}; }
    virtual tmainplacement placement() const { return {}; }
    virtual bool resizable() const { return true; }
    virtual void applyplacement(const tmainplacement &) {}
    virtual int32_t screenwidth() const { return 0; }
    virtual int32_t screenheight() const { return 0; }

    // By default shelloptions().mdichildcount.
    virtual int32_t mdichildcount() const;

    // Every registered form placement section.
    virtual void loadplacements(const ini::IniFile &) {}
    virtual void saveplacements(ini::IniFile &) {}
    // With the full flag, right after "TBdock1.AllowDrag" is written: locked
    // tool bars are unlocked so that their positions can be stored.
    virtual void unlocktoolbars() {}
    // Tool-bar positions in toolbars.ini.
    virtual void savetoolbars() {}

    // The end of readini: pickers rebuilt for the scale, the area/graphics
    // switch and the layer buttons follow the settings, tool-bar docks locked
    // when shelloptions().toolbarsmovable is false.
    virtual void settingsread(bool) {}
};

// Reads the settings file. With full, also the main window's placement, the
// last files and the window state. A missing file or key keeps the value the
// variable holds; a bad value keeps that key's value only. The result is empty,
// or the reason a changed nomenclature file could not be loaded.
std::string readini(const std::filesystem::path &file, bool full, tsettingshost &host);
// The same over a file already in memory (tests, and the pieces above).
std::string readini(const ini::IniFile &ini, bool full, tsettingshost &host);

// Writes the settings file over its present contents (sections of other
// subsystems and unknown ones are kept). With full, also the form placements,
// the tool-bar positions, the main window's placement and the background
// colour. False with the reason in error when the file could not be written.
bool saveini(const std::filesystem::path &file, bool full, tsettingshost &host, std::string &error);
void saveini(ini::IniFile &ini, bool full, tsettingshost &host);
// saveini into the user's file, with the full flag. A user without a file of
// his own yet starts from the program folder's copy, so that the sections
// the program does not write are kept for him too.
bool saveusersettings(tsettingshost &host, std::string &error);

// The partial read of the main window's creation: "datadir", "WindowState"
// and "scrcolor" into their variables; when pending is empty, "LoadLastFile",
// and when that is set and "MDIChildCount" is above 0, the newest last file.
// The result is the file to open at the first activation.
std::string readstartsettings(const std::filesystem::path &file, const std::string &pending);
std::string readstartsettings(const ini::IniFile &ini, const std::string &pending);
