// Point files of hand-held GPS receivers and their software, always on WGS84:
// the GARMIN tab-separated text export (read), the GARMIN WPT file (write),
// Waypoint+ comma-delimited text, LEICA text and BOIF ".cod" files (read and
// write). Readers fill columns 1 to 3 of the point list (name, North or
// latitude, East or longitude); writers take the name and the converted
// columns 4 and 5, and for plane coordinates the UTM zone of column 6.
#pragma once

#include "geodesy/pointlist.h"

#include <string>

// List positions of the WGS84 UTM zones 34 and 35 in the system lists.
inline constexpr int utm34position = 9;
inline constexpr int utm35position = 10;

// Readers: false, with a message, when nothing was read.
bool openfilegarminutmWGS(tpointlist &list, const std::string &filename);
bool openfileWayPointPlus(tpointlist &list, const std::string &filename);
bool openfileleica(tpointlist &list, const std::string &filename);
bool openfileBOIF(tpointlist &list, const std::string &filename);

// Writers: a row that cannot be converted is left out with a message; false
// when no file was written.
bool savefilewpt(tpointlist &list, const std::string &filename);
bool savefileWayPointPlus(tpointlist &list, const std::string &filename);
bool savefileleica(tpointlist &list, const std::string &filename);
bool savefileBOIF(tpointlist &list, const std::string &filename);
