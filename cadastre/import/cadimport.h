// The entry points of the cadastral exchange import: the map window's import
// of a CAD or a ZEM file, and the readers a cadastral map file opens ".CAD"
// and ".ZEM" files with.
#pragma once

#include <string>

class tprogress;

namespace cadfiles
{
class tafilec;
}

namespace cadimport
{

// Reads the exchange file into the cadastral map file, named after the
// exchange file in the map's folder (the file is copied there first when it
// lies elsewhere); its coordinates are reduced to the origin (east, north).
// True when the file was read in full.
bool importcad(cadfiles::tafilec &file, const std::string &filename, const std::string &mappath,
               tprogress *progress, double east, double north);
bool importzem(cadfiles::tafilec &file, const std::string &filename, const std::string &mappath,
               tprogress *progress, double east, double north);

// Installs the readers into the cadastral map file's format slots and the
// map window's import slots.
void registercadimport();

} // namespace cadimport
