// Projections between geographic coordinates and the plane systems: the 2005
// cadastral Lambert conformal conic, the spherical Web Mercator, the zone
// change between two transverse Mercator systems, and the degree-minute-second
// texts of angles. The transverse Mercator itself belongs to Tellipsoid
// (csystem.h). Angles in and out are decimal degrees.
#pragma once

#include "geodesy/coords.h"
#include "geodesy/csystem.h"

#include <cstdint>
#include <string>
#include <string_view>

// The 2005 cadastral Lambert conformal conic.
inline constexpr double lambertcentralmeridian = 25.5;
inline constexpr double lambertfalseeasting = 500000.0;
inline constexpr double lambertfalsenorthing = 4725824.3591;
inline constexpr double lambertorigin = 0.7446949155057921; // radians
inline constexpr double lambertk = 12083793.8966;
inline constexpr double lambertr0 = 6929897.5566;
// sin of the latitude of origin, computed once at start-up.
double lambertcone();

// Half the circumference of the Web Mercator sphere, metres.
inline constexpr double webmercatorhalf = 20037508.34;

// Geographic to the 2005 cadastral system, through the outside library.
tnortheast geotocad(const Tellipsoid &ell, tgeodegrees p);
// 2005 cadastral system to geographic on the ellipsoid given.
tgeodegrees cadtogeo(const Tellipsoid &ell, tnortheast p);

tmapxy geotomercator(tgeodegrees p);
tgeodegrees mercatortogeo(tmapxy p);

// Zone change between two transverse Mercator systems (method "gaus"): the
// inverse projection of the source row, then the forward one of the target
// row, each with the zone number of its row.
tnortheast zonechange(int32_t source, int32_t target, tnortheast p);

// Angle (radians) as d°mm'ss.sss" with the given number of second decimals.
std::string radtodms(int32_t decimals, double angle);
// Degree-minute-second text to radians or degrees; an unreadable part is 0.
double dmstorad(std::string_view text);
double dmstodeg(std::string_view text);

// Computes the cone constant; part of initcoordsystems.
void initlambert();
