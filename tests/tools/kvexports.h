// kvtool's export writers of KML, separated text and workbooks: each takes
// the opened map file, the output's engine path and the options after it;
// 0 when written, 1 after a reported failure, 2 for options it does not know.
#pragma once

#include <string>
#include <vector>

class tafile;

namespace kvexports
{

// Every sub-compartment contour.
int kml(tafile &map, const std::string &out, const std::vector<std::string> &options);
// The sub-compartment lines with names; --codes with codes; --zem the five
// files named from OUT, each printed.
int csv(tafile &map, const std::string &out, const std::vector<std::string> &options);
// The 1ГТ form (report 10, the default or --ogf1) or the acceptance protocol
// (report 16, --protocol) of the map's project.
int xls(tafile &map, const std::string &out, const std::vector<std::string> &options);
// The sub-compartments as OUT's .mif/.mid pair; --geographic in WGS 84.
int mif(tafile &map, const std::string &out, const std::vector<std::string> &options);

} // namespace kvexports
