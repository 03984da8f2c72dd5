/*
 * Projects in two stages: an exact transverse Mercator of the conformal sphere, then a small
 * trigonometric correction in complex numbers, with the real part running north and the imaginary
 * part east. The inverse removes the correction with a second series and then undoes the sphere.
 * The constructor works out both sets of coefficients once per ellipsoid, so converting a point
 * only evaluates them.
 */
#include "platform/trans/tmerc.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace trans
{

namespace
{

// sum of c[j] sin(2 (j+1) z) over complex z by Clenshaw's recurrence
std::complex<double> sinseries(const std::array<double, 6> &c, std::complex<double> z)
{
    const std::complex<double> s = std::sin(2.0 * z);
    const std::complex<double> a = 2.0 * std::cos(2.0 * z);
    std::complex<double> y0 = 0, y1 = 0;
    // Runs from the highest term down. With only c[1] = 1, y is 1 at j = 1 and a at j = 0, so the
    // result is 2 cos(2z) sin(2z) = sin(4z), as wanted.
    for (int j = 5; j >= 0; --j) {
        const std::complex<double> y = a * y0 - y1 + c[j];
        y1 = y0;
        y0 = y;
    }
    // sin(2kz) = U_{k-1}(cos 2z) sin 2z, the Chebyshev polynomials of the second kind
    return s * y0;
}

} // namespace

transversemercator::transversemercator(const ellipsoid &el, double centralmeridian, double scale,
                                       double falseeasting, double falsenorthing)
    : el_(&el), lon0_(centralmeridian * std::numbers::pi / 180), fe_(falseeasting), fn_(falsenorthing)
{
    const double n = el.n, n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
    // The series in n gives the radius of the sphere with the ellipsoid's meridian length.
    // Northings therefore count from the equator, plus the false northing.
    k0a_ = scale * el.a / (1 + n) * (1 + n2 / 4 + n4 / 64 + n6 / 256);
    alpha_ = {n / 2 - 2 * n2 / 3 + 5 * n3 / 16 + 41 * n4 / 180 - 127 * n5 / 288 + 7891 * n6 / 37800,
              13 * n2 / 48 - 3 * n3 / 5 + 557 * n4 / 1440 + 281 * n5 / 630 - 1983433 * n6 / 1935360,
              61 * n3 / 240 - 103 * n4 / 140 + 15061 * n5 / 26880 + 167603 * n6 / 181440,
              49561 * n4 / 161280 - 179 * n5 / 168 + 6601661 * n6 / 7257600,
              34729 * n5 / 80640 - 3418889 * n6 / 1995840,
              212378941 * n6 / 319334400};
    beta_ = {n / 2 - 2 * n2 / 3 + 37 * n3 / 96 - n4 / 360 - 81 * n5 / 512 + 96199 * n6 / 604800,
             n2 / 48 + n3 / 15 - 437 * n4 / 1440 + 46 * n5 / 105 - 1118711 * n6 / 3870720,
             17 * n3 / 480 - 37 * n4 / 840 - 209 * n5 / 4480 + 5569 * n6 / 90720,
             4397 * n4 / 161280 - 11 * n5 / 504 - 830251 * n6 / 7257600,
             4583 * n5 / 161280 - 108847 * n6 / 3991680,
             20648693 * n6 / 638668800};
}

plane transversemercator::forward(geographic g) const
{
    // Keeps the difference within half a turn: from a central meridian of 177 degrees, longitude
    // -179 is -356 degrees away, which becomes 4.
    const double lam = std::remainder(g.longitude - lon0_, 2 * std::numbers::pi);
    const double taup = conformaltan(*el_, std::tan(g.latitude));
    const double cl = std::cos(lam);
    // Gauss-Schreiber (spherical transverse Mercator of the conformal sphere)
    const std::complex<double> zp(std::atan2(taup, cl),
                                  std::asinh(std::sin(lam) / std::sqrt(taup * taup + cl * cl)));
    const std::complex<double> z = zp + sinseries(alpha_, zp);
    return {fn_ + k0a_ * z.real(), fe_ + k0a_ * z.imag()};
}

geographic transversemercator::inverse(plane p) const
{
    const std::complex<double> z((p.northing - fn_) / k0a_, (p.easting - fe_) / k0a_);
    // beta_ holds the inverse coefficients with their signs turned, hence the minus.
    const std::complex<double> zp = z - sinseries(beta_, z);
    const double xip = zp.real(), etap = zp.imag();
    const double sh = std::sinh(etap), c = std::cos(xip);
    // Tangent of the conformal latitude, turned into the geodetic one below.
    const double taup = std::sin(xip) / std::sqrt(sh * sh + c * c);
    return {std::atan(geodetictan(*el_, taup)), lon0_ + std::atan2(sh, c)};
}

} // namespace trans
