// Printing a map window's page: what its frame encloses, on the current
// printer at the frame's scale, or as an HPGL/2 plot file that the plot
// viewer named in the settings then shows.
#pragma once

#include "foundation/ui/printerpage.h"

#include <functional>
#include <string>
#include <vector>

class QPrinter;
class QWidget;
class TMDIChild;
class tafile;
class tmapframe;

// The printer dialog; true when the user confirmed. Tests script it here; an
// empty hook brings the real dialog back.
using tprintdialoghook = std::function<bool(QWidget &parent, QPrinter &printer)>;
void setprintdialoghook(tprintdialoghook hook);
bool askprinter(QWidget &parent, QPrinter &printer);

// Starts the viewer command (a program with its arguments) on the plot file;
// false with the reason when it could not be started. Tests replace it.
using tplotviewerhook =
    std::function<bool(const std::string &command, const std::string &file, std::string &error)>;
void setplotviewerhook(tplotviewerhook hook);
// The settings' viewer, else hp2xx's own preview where there is a display;
// empty when there is none to start.
std::string plotviewercommand();

// Device = scale x map + offset.
struct tpagemapping {
    double scalex = 0, scaley = 0, offsetx = 0, offsety = 0;
};
// On a printer page of the given resolution and size in pixels (y down).
tpagemapping printmapping(const tmapframe &frame, double dpix, double dpiy, double pagewidth,
                          double pageheight);
// On plotter paper of the given size in centimetres, 400 units a centimetre (y up).
tpagemapping plotmapping(const tmapframe &frame, double width, double height);

// What a page shows: a window's frame and map files, the current one and the
// origin of the plan-square crosses.
struct tprintpage {
    tmapframe &frame;
    std::vector<tafile *> maps;
    tafile *current = nullptr;
    double originx = 0, originy = 0;
};
tprintpage pageof(TMDIChild &window);

// The frame's page on the printer; the map scale and the painting switches
// are as they were afterwards, also when drawing fails.
void printpage(const tprintpage &page, QPrinter &printer);
// Writes the plot file of the frame's page, replacing the file only when it is
// complete.
void writeplotfile(const tprintpage &page, const std::string &filename, float width, float height);
