// Ellipsoids, geodetic <-> geocentric coordinates and the datum shifts between
// the geodetic systems of the library.
#pragma once

#include <cmath>

namespace trans
{

// Typed so that (latitude, longitude) and (northing, easting) cannot be mixed
// up with each other.
struct geographic {
    double latitude = 0; // radians
    double longitude = 0;
};

struct plane {
    double northing = 0; // metres
    double easting = 0;
};

struct geocentric {
    double x = 0, y = 0, z = 0;
};

struct ellipsoid {
    double a;  // semi-major axis
    double f;  // flattening
    double e2; // first eccentricity squared
    double e;
    double n; // third flattening (a - b) / (a + b)

    static ellipsoid frominverseflattening(double a, double invf);
};

// EPSG's definitions (by a and 1/f, not by b).
const ellipsoid &grs80();
const ellipsoid &wgs84();
const ellipsoid &krassovsky();
const ellipsoid &hayford();

geocentric togeocentric(const ellipsoid &el, geographic g, double height = 0);
geographic fromgeocentric(const ellipsoid &el, geocentric p);

// tan of the conformal latitude from tan of the latitude and back (Karney 2011,
// eq. 7 and its Newton inverse); both exact to the last bits.
double conformaltan(const ellipsoid &el, double tau);
double geodetictan(const ellipsoid &el, double taup);

// Seven-parameter similarity about a pivot point (Molodensky-Badekas, position
// vector convention, the linearised rotation EPSG defines); the pivot at the
// origin gives the Helmert transformation.
struct similarity {
    double tx, ty, tz; // metres
    double rx, ry, rz; // arc seconds
    double ppm;        // scale difference
    double px, py, pz; // pivot, metres

    geocentric forward(geocentric p) const;
    // Exact inverse of forward (solves the linear system), not the approximate
    // reversal with negated parameters.
    geocentric inverse(geocentric p) const;
};

} // namespace trans
