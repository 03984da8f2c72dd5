// The coordinate-transformation library: single points between the national
// systems given by integer codes, with our own projection and datum maths.
//
// Codes of a coordinate system: a triple (system, kind, zone width) plus a zone
// code; -999 (notapplicable) where a code does not apply.
//   system: 1 the 1950 system (Krassovsky; datum shift as Pulkovo 1942(83)),
//           2 the 1970 system, 3 the 1930 system (Hayford), 6 WGS84,
//           8 BGS2005 (ETRS89), 10 the 2005 cadastral system (BGS2005)
//   kind:   0 Gauss-Krueger plane, 1 geographic, 3 UTM, 4 Lambert conformal
//           conic (cadastral), 5 Web Mercator
//   width:  0 three-degree zones, 1 six-degree zones
//   zone:   1970: 3, 5, 7, 9 (K3 ... K9); three-degree Gauss-Krueger: the
//           central meridian in degrees (24, 27); UTM: the zone number (34, 35).
//           A target zone of -999 is chosen from the longitude and written back.
// x and y are (latitude, longitude) in radians for geographic coordinates and
// (northing, easting) in metres for plane ones; Web Mercator x is northing too.
// z is neither read nor written.
//
// Datum shifts: 1950 <-> BGS2005 by EPSG:7806, BGS2005 = WGS84 by EPSG:8890
// (null). The 1970 system has no published definition and the 1930 datum no
// published link to another: such calls fail (notransformation).
//
// The result is 0 on success. On any failure x and y are NaN, the result is one
// of the codes below and lasterror() holds the reason.
#pragma once

#include <cstdint>
#include <string>

namespace trans
{

inline constexpr int32_t notapplicable = -999;

enum result : int32_t {
    ok = 0,
    unknownsystem = 1,    // codes that name no system we know
    notransformation = 2, // no published definition (the 1970 system, the 1930 datum)
    badpoint = 3,         // input not finite or outside the projection's domain
};

// Both texts are ignored; there is nothing to load. Returns 0.
int32_t InitializeTrans(const std::string &first, const std::string &second);

int32_t TRANS(int32_t sourcesystem, int32_t targetsystem, int32_t sourcekind, int32_t targetkind,
              int32_t sourcewidth, int32_t targetwidth, int32_t sourcezone, int32_t &targetzone, double &x,
              double &y, double &z);

void FreeTrans();

// Reason of the last failed TRANS in this thread, Windows-1251 ("Няма
// трансформация от ... към ..."); empty after a successful call.
const std::string &lasterror();

} // namespace trans
