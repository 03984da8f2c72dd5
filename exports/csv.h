// The descriptive data of the project behind a map file as ";"-separated
// text for a spreadsheet program (Windows-1251, CR LF): one line per
// sub-compartment with the coded values as names or as codes, and the five
// files of the exchange file's tables (sub-compartments, species rows,
// future composition, hunting regions, hunting grounds and contours).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class tafile;

namespace exports
{

// The 75 headers of the sub-compartment columns.
const std::vector<std::string> &csvsubcompcolumns();

// The name of a hunting contour's kind 1 to 7; empty for any other.
std::string_view huntkindnames(int32_t kind);

// Each writer reads the project's tables beside the map file and replaces
// the file only when it was written whole; a failure raises tgeneralerror
// with the reason. A value holding ";", a quote or a line end is quoted.

// One line per sub-compartment named by letters, into the file given.
void csvsubcompnames(tafile &map, const std::string &filename);
void csvsubcompcodes(tafile &map, const std::string &filename);

// The files of "from the exchange file": each replaces the name by its own
// (the name without its extension and the suffix "_podotdeli.csv", "_dv.csv",
// "_co.csv", "_lr.csv" or "_hu.csv"), which the caller opens.
void csvsubcompartments(tafile &map, std::string &filename);
void csvspecies(tafile &map, std::string &filename);
void csvcomposition(tafile &map, std::string &filename);
void csvhuntingregions(tafile &map, std::string &filename);
void csvhuntingunits(tafile &map, std::string &filename);

} // namespace exports
