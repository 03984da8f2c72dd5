// Existing cadastral map files brought into a map window ("Import" > "*.a"):
// the main window's command that picks the files and the window, and the
// window's reading of one file into its current map file; and the enabling
// of the cadastral items from what the cadastral subsystems installed.
#pragma once

#include <string>

class TMDIChild;
class TMainForm;
class tafilec;

// The file, filed in the current map file's cadastral list, is taken out and
// read; once read it goes back into the list and its land district becomes a
// cadastre location of the map's project. A file that cannot be read is
// freed (the reader has said why) and the answer is false.
bool FormOpenc(TMDIChild &window, tafilec *file, const std::string &path);

// "*.a": the chosen cadastral map files into the current map file of the
// active window, or of a new one.
void a1Click(TMainForm &form);

// The cadastral items of the menus are enabled for what is installed: the
// cadastral files, their property service and each reader. Called at
// start-up after the cadastral subsystems have registered.
void registercadfrontends();
