/*
 * Projects latitude and longitude onto a cone and back. The constructor reduces the two parallels
 * to a cone constant and a radius scale, and both directions then work in polar coordinates about
 * the cone's apex: the radius depends on latitude alone, the angle on longitude alone.
 */
#include "platform/trans/lcc.h"

#include <cmath>
#include <numbers>

namespace trans
{

namespace
{

constexpr double degree = std::numbers::pi / 180;

// isometric latitude; the cone's t is exp(-psi)
double isometric(const ellipsoid &el, double phi)
{
    const double s = std::sin(phi);
    return std::atanh(s) - el.e * std::atanh(el.e * s);
}

// Radius of the parallel at phi, in units of the semi-major axis.
double mfactor(const ellipsoid &el, double phi)
{
    const double s = std::sin(phi);
    return std::cos(phi) / std::sqrt(1 - el.e2 * s * s);
}

} // namespace

lambertconic::lambertconic(const ellipsoid &el, double latorigin, double lonorigin, double parallel1,
                           double parallel2, double falseeasting, double falsenorthing)
    : el_(&el), lon0_(lonorigin * degree), fe_(falseeasting), fn_(falsenorthing)
{
    const double p1 = parallel1 * degree, p2 = parallel2 * degree;
    const double m1 = mfactor(el, p1), m2 = mfactor(el, p2);
    const double psi1 = isometric(el, p1), psi2 = isometric(el, p2);
    // Makes the scale true on both parallels. They must differ, as equal ones give 0 / 0. af_
    // needs n_, and r0_ needs both.
    n_ = std::log(m1 / m2) / (psi2 - psi1);
    af_ = el.a * m1 / n_ * std::exp(n_ * psi1);
    r0_ = af_ * std::exp(-n_ * isometric(el, latorigin * degree));
}

plane lambertconic::forward(geographic g) const
{
    const double r = af_ * std::exp(-n_ * isometric(*el_, g.latitude));
    // The remainder takes the short way round, so a longitude a full turn off lands on the same
    // point.
    const double theta = n_ * std::remainder(g.longitude - lon0_, 2 * std::numbers::pi);
    return {fn_ + r0_ - r * std::cos(theta), fe_ + r * std::sin(theta)};
}

geographic lambertconic::inverse(plane p) const
{
    const double dx = p.easting - fe_, dy = r0_ - (p.northing - fn_);
    const double r = std::hypot(dx, dy);
    const double psi = -std::log(r / af_) / n_;
    // sinh of the isometric latitude is the tangent of the conformal latitude, which is what
    // geodetictan() inverts.
    const double tau = geodetictan(*el_, std::sinh(psi));
    return {std::atan(tau), lon0_ + std::atan2(dx, dy) / n_};
}

} // namespace trans
