// The pieces of text every KML document of the program is made of: names in
// UTF-8 with XML's own characters escaped, and coordinate lines of points
// converted to WGS 84.
#pragma once

#include "geodesy/coords.h"

#include <cstdint>
#include <string>
#include <string_view>

// A Windows-1251 text as element content of a UTF-8 document.
std::string kmltext(std::string_view text);

// " lon,lat,1": both at least 11 wide with ten decimals, a point as the
// decimal sign whatever the locale.
std::string kmlcoordinates(double lon, double lat);

// The coordinate line of a map point (x east, y north) of the coordinate
// system; false when the point lies outside what the conversion to WGS 84
// covers, which would otherwise read as longitude 0 and latitude 0.
bool kmlpointline(int32_t csystem, tmapxy point, std::string &line);
