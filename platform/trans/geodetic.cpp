/*
 * Converts positions between latitude and longitude on an ellipsoid and earth-centred x, y, z, and
 * shifts the latter from one datum to another. A datum shift chains three calls: togeocentric() on
 * the source ellipsoid, similarity::forward() or inverse(), then fromgeocentric() on the target
 * ellipsoid. The two conformal latitude functions serve the map projections instead and undo each
 * other. Angles are in radians throughout, except the rotations of a similarity, which are in arc
 * seconds.
 */
#include "platform/trans/geodetic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace trans
{

// The other constants all follow from a and 1/f: invf = 298.3 gives f = 0.00335233 and e2 = f (2 -
// f) = 0.00669342. invf must not be zero.
ellipsoid ellipsoid::frominverseflattening(double a, double invf)
{
    ellipsoid el{};
    el.a = a;
    el.f = 1 / invf;
    el.e2 = el.f * (2 - el.f);
    el.e = std::sqrt(el.e2);
    el.n = el.f / (2 - el.f);
    return el;
}

// This and the three below return a static built on the first call. Its address stays fixed, which
// matters because the projections keep a pointer to their ellipsoid.
const ellipsoid &grs80()
{
    static const ellipsoid el = ellipsoid::frominverseflattening(6378137.0, 298.257222101); // EPSG:7019
    return el;
}

const ellipsoid &wgs84()
{
    static const ellipsoid el = ellipsoid::frominverseflattening(6378137.0, 298.257223563); // EPSG:7030
    return el;
}

const ellipsoid &krassovsky()
{
    static const ellipsoid el = ellipsoid::frominverseflattening(6378245.0, 298.3); // EPSG:7024
    return el;
}

const ellipsoid &hayford()
{
    static const ellipsoid el = ellipsoid::frominverseflattening(6378388.0, 297.0); // EPSG:7022
    return el;
}

geocentric togeocentric(const ellipsoid &el, geographic g, double height)
{
    const double s = std::sin(g.latitude), c = std::cos(g.latitude);
    // Radius of curvature in the prime vertical: a at the equator, growing towards the poles.
    const double nu = el.a / std::sqrt(1 - el.e2 * s * s);
    return {(nu + height) * c * std::cos(g.longitude), (nu + height) * c * std::sin(g.longitude),
            (nu * (1 - el.e2) + height) * s};
}

geographic fromgeocentric(const ellipsoid &el, geocentric p)
{
    // Distance from the axis. With atan2 below, r = 0 at a pole needs no special case.
    const double r = std::hypot(p.x, p.y);
    const double b = el.a * (1 - el.f);
    const double ep2 = el.e2 / (1 - el.e2);
    // Bowring's start is good to far below a millimetre near the surface; the
    // fixed-point steps take it to the last bits.
    const double u = std::atan2(p.z * el.a, r * b);
    const double su = std::sin(u), cu = std::cos(u);
    double phi = std::atan2(p.z + ep2 * b * su * su * su, r - el.e2 * el.a * cu * cu * cu);
    for (int i = 0; i < 2; ++i) {
        const double s = std::sin(phi);
        const double nu = el.a / std::sqrt(1 - el.e2 * s * s);
        // Holds at any height h, since z + e2 nu s = (nu + h) s and r = (nu + h) c. The height
        // itself is not returned.
        phi = std::atan2(p.z + el.e2 * nu * s, r);
    }
    return {phi, std::atan2(p.y, p.x)};
}

double conformaltan(const ellipsoid &el, double tau)
{
    const double tau1 = std::sqrt(1 + tau * tau);
    const double sig = std::sinh(el.e * std::atanh(el.e * tau / tau1));
    return std::sqrt(1 + sig * sig) * tau - sig * tau1;
}

double geodetictan(const ellipsoid &el, double taup)
{
    const double e2m = 1 - el.e2;
    const double tol = 0.1 * std::sqrt(std::numeric_limits<double>::epsilon());
    // Near the equator the conformal tangent is about (1 - e2) tau, so this start is already
    // close.
    double tau = taup / e2m;
    for (int i = 0; i < 6; ++i) {
        const double taupa = conformaltan(el, tau);
        const double dtau =
            (taup - taupa) * (1 + e2m * tau * tau) / (e2m * std::sqrt((1 + tau * tau) * (1 + taupa * taupa)));
        tau += dtau;
        // Newton's error is squared at each step, so a step below about 1.5e-9 leaves nothing
        // visible in a double. The negated comparison also ends the loop on NaN.
        if (!(std::abs(dtau) >= tol * std::max(1.0, std::abs(tau))))
            break;
    }
    return tau;
}

namespace
{
constexpr double arcsecond = std::numbers::pi / (180.0 * 3600.0);
}

geocentric similarity::forward(geocentric p) const
{
    const double m = 1 + ppm * 1e-6;
    const double ax = rx * arcsecond, ay = ry * arcsecond, az = rz * arcsecond;
    const double x = p.x - px, y = p.y - py, z = p.z - pz;
    return {m * (x - az * y + ay * z) + px + tx, m * (az * x + y - ax * z) + py + ty,
            m * (-ay * x + ax * y + z) + pz + tz};
}

geocentric similarity::inverse(geocentric p) const
{
    const double m = 1 + ppm * 1e-6;
    const double ax = rx * arcsecond, ay = ry * arcsecond, az = rz * arcsecond;
    // Solve m R v = w for v, R = [1 -az ay; az 1 -ax; -ay ax 1], by Cramer's rule.
    const double wx = (p.x - px - tx) / m, wy = (p.y - py - ty) / m, wz = (p.z - pz - tz) / m;
    // At least 1 for any rotation, so the division cannot fail.
    const double det = 1 + ax * ax + ay * ay + az * az;
    const double vx = ((1 + ax * ax) * wx + (az + ax * ay) * wy + (ax * az - ay) * wz) / det;
    const double vy = ((ax * ay - az) * wx + (1 + ay * ay) * wy + (ax + ay * az) * wz) / det;
    const double vz = ((ay + ax * az) * wx + (ay * az - ax) * wy + (1 + az * az) * wz) / det;
    return {vx + px, vy + py, vz + pz};
}

} // namespace trans
