// The map window as the main window sees it. The map window is an MDI child
// itself, so the MDI area's own list of sub-windows is the list of map
// windows: its order, activation, cascade, tile and window menu need no second
// registry that could drift from it, and a close query is the sub-window's.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/geometry.h"

#include <QMdiSubWindow>

#include <cstdint>
#include <functional>
#include <string>

class QKeyEvent;
class tafile;
class tgobject;

class tmapchild : public QMdiSubWindow
{
  public:
    using QMdiSubWindow::QMdiSubWindow;
    ~tmapchild() override = default;

    // The map files of the window in their sorted order; the current one acts
    // for every menu command. A window has a current map file while its
    // collection is not empty.
    virtual int32_t mapfilecount() const = 0;
    virtual tafile *mapfile(int32_t index) const = 0;
    virtual tafile *curmapfile() const = 0;
    virtual void setcurmapfile(tafile *map) = 0;
    // The edit mark of the current map file: set from the project's register
    // status or by a working copy; changes are refused without it.
    virtual bool mapfilemaybechanged() const = 0;

    // A new empty map file of this window, filed and made current.
    virtual tafile *newmapfile() { return nullptr; }
    // "Добавяне на файл": the file's elements are read into the current map file.
    virtual void addmapfile(const std::string &) {}
    // The text imports of "Import" into the current map file: numbered
    // points, a forestry description, a list of land districts, an areas
    // file. A file that cannot be read is told to the user, and the map file
    // keeps what it had before.
    virtual void Formreadtxt(const std::string &path) = 0;
    virtual void Formreadleso(const std::string &path) = 0;
    virtual void Formreadzemls(const std::string &path) = 0;
    virtual void Formreadar(const std::string &path) = 0;

    // Front ends of map files. A file that cannot be read or imported is
    // told to the user here, and the answer is false; nothing is raised.
    virtual bool FormOpen(const std::string &path) = 0;
    virtual bool FormOpenSTL(const std::string &path) = 0;
    virtual bool FormOpenZem(const std::string &path) = 0;
    virtual void FormSAVE() = 0;
    virtual void closemapfile() = 0;
    // The close query: false while a command is half done.
    virtual bool FormCloseQuery() = 0;

    // The command state machine.
    virtual void SelectMapCommand(uint8_t code) = 0;
    virtual uint8_t currentcommand() const = 0;
    // An element the command carries with the mouse goes back where it was
    // picked up, so that the history's undo and redo find the map as their
    // entries left it.
    virtual void putbackcarried() {}
    // The point-input method of the window's points (snapping).
    virtual void setpointmethod(uint8_t) {}
    // The command's body exists and the cards or dialogs it needs are there.
    virtual bool commandavailable(uint8_t code) const = 0;
    // The line under construction can be closed; CloselineClick closes it.
    virtual bool canclosline() const = 0;
    virtual void CloselineClick() = 0;
    // Boundary lines picked for the contour under construction.
    virtual int32_t contourlinecount() const = 0;
    // The contour bar: a new number, tracing around a point, generation,
    // dropping the last or every listed line.
    virtual void newcontour() {}
    virtual void autocontour() {}
    virtual void generatecontour() {}
    virtual void droplastcontourline() {}
    virtual void restartcontour() {}
    virtual bool contourtracing() const { return false; }
    // The number of the contour under construction (MIK), empty when none.
    virtual std::string newcontournumber() const { return {}; }
    // A key that reached the main window first (its own controls had the focus).
    virtual void FormKeyDown(QKeyEvent &event) = 0;

    // View and painting.
    virtual void setinter(bool abort) = 0;
    // A paint is under way ("Прекрати чертане" can stop it).
    virtual bool painting() const = 0;
    virtual void redraw() = 0;
    // Shows the rectangle and redraws.
    virtual void showextents(const tfloatrect &extents) = 0;
    // The world window is multiplied by factor around its centre.
    virtual void zoomby(double factor) = 0;
    // A wheel turn (down: towards the user) that reached the main window.
    virtual void mousewheel(bool down) = 0;
    // Previous and next view of the view history; false when there is none.
    virtual bool undozoom() = 0;
    virtual bool redozoom() = 0;
    virtual void setbackground(tcolor color) = 0;
    // The cached picture to the clipboard; false when there is none yet.
    virtual bool copypicture() = 0;

    // Printing.
    virtual void printsetup() = 0;
    virtual void printpreview() = 0;
    virtual void doplot() = 0;
    virtual void plottofile() = 0;

    // Selection.
    virtual void deleteselected() = 0;
    // Everything inside or outside an indicated window, or a chosen sub-compartment contour.
    virtual void deleteinwindow(bool inside) = 0;
    virtual void deleteincontour(bool inside) = 0;
    virtual void selectinwindow() = 0;

    // Searches, cards and browsers.
    // Page 0 the sub-compartments, 1 the compartments.
    virtual void querysearch(int32_t page) = 0;
    virtual void searchspecies() = 0;
    virtual void dosearchallcad() = 0;
    virtual void showchosenpodotdel() = 0;
    virtual void showchosenotdel() = 0;
    // Two neighbouring sub-compartments pointed at are merged into one.
    virtual void mergepodotdeli() {}
    // A new compartment from the chooser, its label placed with a click; a
    // chosen compartment or sub-compartment renumbered.
    virtual void newotdel() {}
    virtual void renumberotdel() {}
    virtual void renumberpodotdel() {}
    virtual void showcard(tgobject *element, bool open) = 0;
    virtual void showotdeli() = 0;
    virtual void shownomunits() = 0;
    virtual void shownomzemlista() = 0;
    // The group edits of the sub-compartments and of the compartments.
    virtual void groupeditpod() = 0;
    virtual void groupeditotdel() = 0;
    virtual void showcurrentproperty() = 0;
    virtual void showcurrentbuilding() = 0;

    // Map tools.
    virtual void signtypes() = 0;
    virtual void linetypes() = 0;
    virtual void texttypes() = 0;
    virtual void addandeditrasters() = 0;
    virtual void addrasters() = 0;
    virtual void editbm() = 0;
    virtual void extendmap() = 0;
    virtual void transform(int32_t page) = 0;
    virtual void visibility() = 0;

    // Tests, the error list, reports and the backup.
    virtual void datatest(bool full) = 0;
    virtual void sitetest() = 0;
    virtual void hcvtest() = 0;
    virtual void naturatest() = 0;
    virtual void test1gt() = 0;
    virtual void showerrors() = 0;
    // Nothing for a map file without a project.
    virtual void report(int32_t number) = 0;
    virtual void archiveproject() = 0;
};

// Makes a new, empty map window; the map window's unit registers it at
// start-up. Until then no command can create a map window.
using tmapchildfactory = std::function<tmapchild *()>;
void setmapchildfactory(tmapchildfactory factory);
const tmapchildfactory &mapchildfactory();
