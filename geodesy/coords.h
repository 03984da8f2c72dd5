// Typed coordinate pairs of the geodesy units. Transformation entries work in
// (northing, easting), maps in (x = easting, y = northing) and projections in
// latitude and longitude; distinct types keep the axes from being swapped.
#pragma once

#include <numbers>

// Plane coordinates in metres, northing first, as the transformation entries
// take and return them.
struct tnortheast {
    double n = 0;
    double e = 0;
};

// Plane coordinates in metres in map order: x = easting, y = northing.
struct tmapxy {
    double x = 0;
    double y = 0;
};

// Geographic coordinates in decimal degrees, the unit of the public
// projection operations.
struct tgeodegrees {
    double lat = 0;
    double lon = 0;
};

// Geographic coordinates in radians, the unit of the outside library.
struct tgeographic {
    double lat = 0;
    double lon = 0;
};

inline constexpr double degtorad = std::numbers::pi / 180.0;
inline constexpr double radtodeg = 180.0 / std::numbers::pi;

constexpr tnortheast tonortheast(tmapxy p)
{
    return {p.y, p.x};
}
constexpr tmapxy tomapxy(tnortheast p)
{
    return {p.e, p.n};
}
constexpr tgeographic toradians(tgeodegrees p)
{
    return {p.lat * degtorad, p.lon * degtorad};
}
constexpr tgeodegrees todegrees(tgeographic p)
{
    return {p.lat * radtodeg, p.lon * radtodeg};
}
