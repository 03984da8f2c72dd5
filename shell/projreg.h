// The map window's entries in the project register: the project of a map file
// read or imported into a window, and the cadastre locations of the cadastral
// files brought into it. Through the register the project store registers;
// without one, or for a map without a forestry-enterprise code, nothing is
// registered.
#pragma once

#include <cstdint>
#include <string_view>

class tafile;
class tafilec;

// Opening a map file: the project's row is found, and given the enterprise
// name and the map's coordinate system when either is missing or different,
// or made from the map's exchange-file parameters. The map takes the row
// (project number, status). False when nothing was registered.
bool findelsecreateproject(tafile &map);
// Importing an exchange file: the row, found or not, is rewritten with the
// exchange file's values and today's test date; an existing row keeps its
// project number.
bool rewriteproject(tafile &map);
// The edit mark a map file takes from its register row: a working project.
bool projectworking(const tafile &map);
// The cadastral file's land district becomes a location of the map's project;
// an existing (project, land district) row is updated. Nothing without a land
// district or for a map without a forestry-enterprise code.
void registercadlocation(const tafile &map, const tafilec &file);

// The year of an exchange date: the text after its second ".", blanks
// trimmed, when that is a whole number; else 0.
int32_t registeryear(std::string_view date);
