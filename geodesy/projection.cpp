/*
 * Converts between latitude and longitude in degrees and plane coordinates: transverse Mercator
 * zones, a Lambert cone and web Mercator, and also turns angles into degree-minute-second texts
 * and back. The public zone methods are thin wrappers that choose numbering, zone width and
 * meridian for tmforward and tminverse, where the series are evaluated. zonechange chains the two
 * through latitude and longitude. The cone constant is the one piece of state shared by the
 * functions, and initlambert sets it again.
 */
#include "geodesy/projection.h"

#include "foundation/cp1251.h"
#include "platform/trans/trans.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace
{

// The order in which source files initialise such variables is not fixed, so code running before
// main may have to call initlambert before it uses the cone.
double lambertcone_ = std::sin(lambertorigin);

double centralmeridianofzone(int32_t numbering, int32_t zonewidth, int32_t zone)
{
    if (zonewidth == 3)
        return 3.0 * zone;
    // UTM numbers count from 180° west, the other numbering from Greenwich: UTM zone 34 and zone 4
    // of the other both give 6 * 34 - 183 = 6 * 4 - 3 = 21.
    return numbering == numberingutm ? 6.0 * zone - 183 : 6.0 * zone - 3;
}

double falseeasting(int32_t numbering, int32_t zone)
{
    // Outside UTM the zone number stands in front of the easting: zone 4 has its meridian at
    // 4500000. UTM eastings do not tell the zone, so it has to be carried separately.
    return numbering == numberingutm ? 500000.0 : zone * 1000000.0 + 500000.0;
}

} // namespace

tnortheast Tellipsoid::tmforward(int32_t numbering, double &centralmeridian, int32_t zonewidth, int32_t &zone,
                                 tgeodegrees p, double scale) const
{
    // Three ways in: a zone from 1 up fixes the meridian; without one, a negative meridian asks
    // for the zone to be derived from the longitude; any other meridian is used as given. zone and
    // centralmeridian are written back to the caller.
    if (zone >= 1) {
        centralmeridian = centralmeridianofzone(numbering, zonewidth, zone);
    } else if (centralmeridian < 0) {
        // Only six-degree zones are taken from the longitude.
        // A longitude no map has (not a number, or beyond any turn of the
        // globe) gets no zone number that cannot be held.
        const double sixdegrees = std::floor(p.lon / 6);
        const int32_t sixdegree = std::fabs(sixdegrees) <= 1e6 ? static_cast<int32_t>(sixdegrees) : 0;
        // floor, not truncation, puts western longitudes right: 23.3° gives 3 and UTM zone 34, -3°
        // gives -1 and zone 30.
        zone = numbering == numberingutm ? sixdegree + 31 : sixdegree + 1;
        centralmeridian = centralmeridianofzone(numbering, 6, zone);
    }

    const double phi = p.lat * degtorad;
    // Distance from the central meridian in radians. The series below are in powers of it, so
    // accuracy falls off as a point moves away from its zone.
    const double l = (p.lon - centralmeridian) * degtorad;
    const double sinphi = std::sin(phi), cosphi = std::cos(phi);
    const double t = std::tan(phi), t2 = t * t, t4 = t2 * t2;
    const double c2 = cosphi * cosphi;
    const double eta2 = double(ep2_) * c2, eta4 = eta2 * eta2;
    const double nu = double(a_) / std::sqrt(1 - double(e2_) * sinphi * sinphi);
    const double l2 = l * l;

    // Even powers of l: the northing is the same on both sides of the meridian, and on it only the
    // scaled meridian arc is left.
    const double northing = scale * (meridianarc(phi) + nu * t * c2 * l2 / 2 +
                                     nu * t * c2 * c2 * (5 - t2 + 9 * eta2 + 4 * eta4) * l2 * l2 / 24 +
                                     nu * t * c2 * c2 * c2 * (61 - 58 * t2 + t4) * l2 * l2 * l2 / 720);
    // Odd powers of l: east and west differ in sign, and l = 0 gives exactly the false easting.
    // zone must already be set here, since the false easting can depend on it.
    const double easting =
        falseeasting(numbering, zone) +
        scale * (nu * cosphi * l + nu * cosphi * c2 * (1 - t2 + eta2) * l2 * l / 6 +
                 nu * cosphi * c2 * c2 * (5 - 18 * t2 + t4 + 14 * eta2 - 58 * t2 * eta2) * l2 * l2 * l / 120);
    return {northing, easting};
}

tgeodegrees Tellipsoid::tminverse(int32_t numbering, double centralmeridian, int32_t zonewidth, int32_t zone,
                                  tnortheast p, double scale) const
{
    // A zone below 1 leaves the caller's meridian in force.
    if (zone >= 1)
        centralmeridian = centralmeridianofzone(numbering, zonewidth, zone);
    // Undoes the false easting and the scale first, so that the series work on true lengths; they
    // must be the ones tmforward used.
    const double u = (p.e - falseeasting(numbering, zone)) / scale;
    const double m = p.n / scale;

    // The latitude on the central meridian whose arc from the equator is m. The point itself lies
    // off the meridian, and the even powers of q below correct for that.
    const double phi1 = footpointlatitude(m);
    const double sinphi = std::sin(phi1), cosphi = std::cos(phi1);
    const double t = std::tan(phi1), t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double eta2 = double(ep2_) * cosphi * cosphi, eta4 = eta2 * eta2;
    const double n1 = double(a_) / std::sqrt(1 - double(e2_) * sinphi * sinphi);
    const double q = u / n1, q2 = q * q; // u / N1, so that the powers of N1 never overflow

    const double lat =
        phi1 - t * (1 + eta2) / 2 * q2 +
        t / 24 * (5 + 3 * t2 + 6 * eta2 - 6 * t2 * eta2 - 3 * eta4 - 9 * t2 * eta4) * q2 * q2 -
        t / 720 * (61 + 90 * t2 + 45 * t4 + 107 * eta2 - 162 * t2 * eta2 - 45 * t4 * eta2) * q2 * q2 * q2 +
        t / 40320 * (1385 + 3633 * t2 + 4095 * t4 + 1575 * t6) * q2 * q2 * q2 * q2;
    // Odd powers of q, so an easting of 500000 in UTM zone 34 gives q = 0 and a longitude of
    // exactly 21°.
    const double lon = (q - (1 + 2 * t2 + eta2) * q2 * q / 6 +
                        (5 + 28 * t2 + 24 * t4 + 6 * eta2 + 8 * t2 * eta2) * q2 * q2 * q / 120 -
                        (61 + 662 * t2 + 1320 * t4 + 720 * t6) * q2 * q2 * q2 * q / 5040) /
                       cosphi;
    return {lat * radtodeg, centralmeridian + lon * radtodeg};
}

tnortheast Tellipsoid::tmforwardzone(int32_t zonewidth, int32_t &zone, tgeodegrees p, double scale) const
{
    // Negative on purpose: it makes tmforward derive a six-degree zone when zone comes in below 1.
    // The zone used is returned through the reference.
    double centralmeridian = -1;
    return tmforward(numbering_, centralmeridian, zonewidth, zone, p, scale);
}

tgeodegrees Tellipsoid::tminversezone(int32_t zonewidth, int32_t zone, tnortheast p, double scale) const
{
    // The 0 is replaced by the zone's meridian as long as zone is at least 1; otherwise longitudes
    // would be counted from Greenwich.
    return tminverse(numbering_, 0, zonewidth, zone, p, scale);
}

tnortheast Tellipsoid::toutm(int32_t numbering, int32_t &zone, tgeodegrees p, double scale) const
{
    // As in tmforwardzone, but with the caller's numbering instead of the ellipsoid's own, and
    // always six-degree zones.
    double centralmeridian = -1;
    return tmforward(numbering, centralmeridian, 6, zone, p, scale);
}

tgeodegrees Tellipsoid::fromutm(int32_t numbering, int32_t zone, tnortheast p, double scale) const
{
    // Needs a zone from 1 up, because a plain UTM easting does not reveal it.
    return tminverse(numbering, 0, 6, zone, p, scale);
}

double lambertcone()
{
    return lambertcone_;
}

void initlambert()
{
    lambertcone_ = std::sin(lambertorigin);
}

tnortheast geotocad(const Tellipsoid &, tgeodegrees p)
{
    int32_t zone = trans::notapplicable;
    // Angles go in as radians with the latitude in x; the same variables are read afterwards as
    // the plane result, x as north and y as east.
    double x = p.lat * degtorad, y = p.lon * degtorad, z = 0;
    trans::TRANS(8, 10, 1, 4, trans::notapplicable, trans::notapplicable, trans::notapplicable, zone, x, y,
                 z);
    return {x, y};
}

tgeodegrees cadtogeo(const Tellipsoid &ell, tnortheast p)
{
    const double n = lambertcone();
    const double e = double(ell.e()), e2 = double(ell.e2());
    const double dx = p.e - lambertfalseeasting;
    // Measured downwards from the apex of the cone, so dy shrinks as the northing grows.
    const double dy = lambertr0 + lambertfalsenorthing - p.n;
    const double r = std::sqrt(dx * dx + dy * dy);
    // The radius shrinks with latitude as exp(-n q); solving for q gives the isometric latitude,
    // from which the real one has to be found by iteration.
    const double q = std::log(lambertk / r) / n;

    const double w = std::exp(2 * q);
    // The exact answer for a sphere, sin(phi) = tanh(q), and so a close start for the slightly
    // flattened ellipsoid.
    double phi = std::asin((w - 1) / (w + 1));
    // Newton steps on the isometric latitude converge in three or four steps;
    // the cap only stops a non-finite input from looping for ever.
    for (int step = 0; step < 50; ++step) {
        const double s = std::sin(phi);
        const double f = 0.5 * (std::log((1 + s) / (1 - s)) - e * std::log((1 + e * s) / (1 - e * s))) - q;
        // The derivative of f by s, the sine, and not by the latitude; that is why the step is
        // taken on s and turned back with asin.
        const double df = 1 / (1 - s * s) - e2 / (1 - e2 * s * s);
        const double next = std::asin(s - f / df);
        // The new value is kept even when the loop ends, so the result is one step better than the
        // difference tested here.
        const bool done = std::fabs(next - phi) < 1e-5;
        phi = next;
        if (done)
            break;
    }
    // The angle at the apex is n times the difference in longitude, hence the division; dx = 0
    // gives the central meridian itself.
    const double lon = std::atan(dx / dy) / n * radtodeg + lambertcentralmeridian;
    return {phi * radtodeg, lon};
}

tmapxy geotomercator(tgeodegrees p)
{
    // Linear in longitude: 180° reaches webmercatorhalf, 90° half of it.
    const double x = p.lon * webmercatorhalf / 180;
    // A spherical formula: at the equator the tangent is that of 45°, its logarithm 0 and so is y.
    // It grows without bound towards the poles, so latitudes near 90° give no usable value.
    const double y =
        std::log(std::tan((90 + p.lat) * std::numbers::pi / 360)) / degtorad * webmercatorhalf / 180;
    return {x, y};
}

tgeodegrees mercatortogeo(tmapxy p)
{
    const double lon = p.x * 180 / webmercatorhalf;
    // The steps of geotomercator in reverse: y = 0 gives exp = 1, atan = pi / 4, then 90 - 90 = 0.
    const double lat =
        std::atan(std::exp(p.y * 180 / webmercatorhalf * degtorad)) * 360 / std::numbers::pi - 90;
    return {lat, lon};
}

tnortheast zonechange(int32_t source, int32_t target, tnortheast p)
{
    const Tprojection &from = coordsys(source);
    const Tprojection &to = coordsys(target);
    // Both pointers are used below, so a system without an ellipsoid has to stop here.
    if (!from.ellipsoid || !to.ellipsoid)
        throw tgeneralerror("zone change between systems without a projection");
    // Latitude and longitude are handed from one ellipsoid to the other unchanged; no shift
    // between datums is applied.
    const tgeodegrees geo = from.ellipsoid->tminverse(from.numbering, 0, from.zonewidth, coordsyszone(source),
                                                      p, double(from.scalefactor));
    double centralmeridian = -1;
    // A local copy, because tmforward takes the zone by reference and may write to it.
    int32_t zone = coordsyszone(target);
    return to.ellipsoid->tmforward(to.numbering, centralmeridian, to.zonewidth, zone, geo,
                                   double(to.scalefactor));
}

std::string radtodms(int32_t decimals, double angle)
{
    if (decimals < 0)
        decimals = 0;
    double g = angle * radtodeg;
    // Minutes and seconds keep their fractions and are cut with trunc when printed. Rounding them
    // would show 30.7 minutes as 31 beside 42 seconds.
    double m = (g - std::trunc(g)) * 60;
    double s = (m - std::trunc(m)) * 60;
    // With fewer than two decimals the seconds can also round up to 60 below
    // the 59.99 threshold; they carry into the minute the same way.
    if (s > 59.99 || std::round(s * std::pow(10.0, decimals)) >= 60 * std::pow(10.0, decimals)) {
        m += 1;
        s = 0;
        // The carry can run on into the degrees: 41°59'59.995" becomes 60 minutes, then
        // 42°00'00.0000" with four decimals. With no decimals 59.6 seconds carry as well, since
        // they would print as 60.
        if (std::trunc(m) == 60) {
            m = 0;
            g += 1;
        }
    }
    // + 0.0 turns a negative zero into a plain one.
    char text[400];
    std::snprintf(text, sizeof text, "%2.0f", std::trunc(g) + 0.0);
    std::string out = text;
    out += "°"_w;
    std::snprintf(text, sizeof text, "%02.0f", std::trunc(m) + 0.0);
    out += text;
    out += '\'';
    // ss.sss: two digits, the point and the decimals; no point without decimals.
    const int width = decimals > 0 ? decimals + 3 : 2;
    std::snprintf(text, sizeof text, "%0*.*f", width, std::min(decimals, 300), s);
    out += text;
    out += '"';
    return out;
}

namespace
{

bool isblankchar(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isblankchar(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isblankchar(text.back()))
        text.remove_suffix(1);
    return text;
}

// A decimal number with "." as separator and the blanks removed; 0 when the
// part does not read as a whole.
double dmspart(std::string_view text)
{
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    std::string_view v = digits;
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    // The full part must be a number; "3x" gives 0 and not 3. Callers that need to tell bad text
    // from a real 0 check the parts beforehand, as readangle does.
    if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(value))
        return 0;
    return value;
}

} // namespace

double dmstodeg(std::string_view text)
{
    text = trimmed(text);
    const char degreesign = "°"_w[0];
    std::size_t cut = text.find(degreesign);
    std::size_t skip = 1;
    if (cut == std::string_view::npos)
        cut = text.find(' ');
    if (cut == std::string_view::npos) {
        cut = text.size();
        // Nothing to step over when there is no separator; with 1 the substr below would start
        // beyond the end and throw.
        skip = 0;
    }
    const double degrees = dmspart(text.substr(0, cut));
    const std::string_view rest = trimmed(text.substr(cut + skip));

    double minutes = 0, seconds = 0;
    const std::size_t minutemark = rest.find('\'');
    if (minutemark == std::string_view::npos) {
        minutes = dmspart(rest);
    } else {
        minutes = dmspart(rest.substr(0, minutemark));
        std::string_view s = trimmed(rest.substr(minutemark + 1));
        // Anything after the seconds mark is ignored, and the mark may be missing.
        s = s.substr(0, s.find('"'));
        seconds = dmspart(s);
    }
    // 42°30'15" gives 42 + 0.5 + 0.0041667 = 42.5041667.
    return degrees + minutes / 60 + seconds / 3600;
}

double dmstorad(std::string_view text)
{
    return dmstodeg(text) * degtorad;
}
