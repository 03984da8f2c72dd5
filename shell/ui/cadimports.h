// Cadastral exchange files (CAD and ZEM kinds) and shapefiles of properties
// imported into the current map file of a map window: the main window's
// commands that pick the files and the window, and the window's import of
// one file, its conversion to the map's system, its saving and, for the ZEM
// kind and shapefiles, the test of the sub-compartments against the new
// properties.
#pragma once

#include <memory>
#include <string>

class TMDIChild;
class TMainForm;
class tafilec;

// The file, filed in the current map file's cadastral list, is taken out
// while it imports and goes back once imported; a file that could not be
// imported is freed. True when imported.
bool FormOpenCADc(TMDIChild &window, tafilec *file, const std::string &path, bool redraw);
// The new file goes into the current map file's cadastral list once
// imported. True when imported.
bool FormOpenZemc(TMDIChild &window, std::unique_ptr<tafilec> file, const std::string &path, bool redraw);
bool FormOpenshp(TMDIChild &window, std::unique_ptr<tafilec> file, const std::string &path, bool redraw);

// "ZEM кадастър", "CAD кадастър" and "SHP кадастър".
// Shows the reading log of a cadastral import with the desktop's program;
// when none opens it, the text that names where the log is (empty when shown).
std::string opencadlog(const std::string &name);
void zem3Click(TMainForm &form);
void CAD1Click(TMainForm &form);
void SHP2Click(TMainForm &form);
