/*
 * Converts a point between coordinate systems that the caller names by integer codes. TRANS()
 * decodes both sides, refuses pairs with no datum path, takes the point to latitude and longitude,
 * shifts the datum by way of BGS2005 if the two differ, picks a zone if the target left it open,
 * and projects. Failures return a code, set the coordinates to NaN and leave a message for
 * lasterror(); success clears that message. Throughout, x is the northing or latitude and y the
 * easting or longitude, with geographic values in radians.
 */
#include "platform/trans/trans.h"

#include "foundation/cp1251.h"
#include "platform/trans/geodetic.h"
#include "platform/trans/lcc.h"
#include "platform/trans/tmerc.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace trans
{

namespace
{

// One message per thread, so parallel conversions don't overwrite each other's text. lasterror()
// must be called on the thread that failed.
thread_local std::string lasterror_;

constexpr double degree = std::numbers::pi / 180;

// These numbers are compared directly with the caller's arguments, here and in the two enums
// below, so changing one changes the interface.
enum systemcode : int32_t {
    cs1950 = 1,
    cs1970 = 2,
    cs1930 = 3,
    wgs84system = 6,
    bgs2005 = 8,
    cadastral2005 = 10,
};

enum kindcode : int32_t {
    gausskrueger = 0,
    geographickind = 1,
    utm = 3,
    lambert = 4,
    webmercator = 5,
};

enum widthcode : int32_t {
    threedegree = 0,
    sixdegree = 1,
};

enum class datum { none, pulkovo, hayford1930, wgs84, bgs2005 };

// el stays null for the 1970 system. defined() has to accept a pair before anything projects with
// it, because the projections dereference el.
struct crs {
    int32_t system = 0;
    int32_t kind = 0;
    int32_t zone = notapplicable; // central meridian for three-degree zones, number for UTM
    datum geodetic = datum::none;
    const ellipsoid *el = nullptr;
};

// Multiples of 3 from 3 to 180, so only eastern central meridians.
bool validgkzone(int32_t centralmeridian)
{
    return centralmeridian >= 3 && centralmeridian <= 180 && centralmeridian % 3 == 0;
}

bool validutmzone(int32_t zone)
{
    return zone >= 1 && zone <= 60;
}

// Fills c from the codes; false when they name no system we know. The zone of
// a target may still be notapplicable then: it is chosen from the longitude.
bool decode(int32_t system, int32_t kind, int32_t width, int32_t zone, bool target, crs &c)
{
    c.system = system;
    c.kind = kind;
    c.zone = notapplicable;
    // Only a target may leave its zone open. A source must name a valid one, as its coordinates
    // mean nothing without it.
    const bool zonefree = target && zone == notapplicable;
    switch (system) {
    // Accepted here although no conversion exists, so that the caller is told there is no
    // transformation rather than that the code is unknown.
    case cs1970:
        if (kind != gausskrueger || (zone != 3 && zone != 5 && zone != 7 && zone != 9))
            return false;
        c.zone = zone;
        return true;
    case cs1950:
    case cs1930:
        c.geodetic = system == cs1950 ? datum::pulkovo : datum::hayford1930;
        c.el = system == cs1950 ? &krassovsky() : &hayford();
        if (kind == geographickind)
            return true;
        if (kind != gausskrueger || width != threedegree || !(zonefree || validgkzone(zone)))
            return false;
        c.zone = zone;
        return true;
    case wgs84system:
    case bgs2005:
        c.geodetic = system == wgs84system ? datum::wgs84 : datum::bgs2005;
        c.el = system == wgs84system ? &wgs84() : &grs80();
        // Width and zone are ignored for these kinds, and c.zone stays notapplicable.
        if (kind == geographickind || (kind == webmercator && system == wgs84system))
            return true;
        if (kind != utm || width != sixdegree || !(zonefree || validutmzone(zone)))
            return false;
        c.zone = zone;
        return true;
    case cadastral2005:
        c.geodetic = datum::bgs2005;
        c.el = &grs80();
        return kind == lambert;
    default:
        return false;
    }
}

std::string number(int32_t v)
{
    return std::to_string(v);
}

// Names in the style of the system's coordinate-system list.
std::string name(const crs &c)
{
    std::string s;
    const auto geographicname = [&](std::string_view of) {
        s = "географски координати "_w;
        s += of;
    };
    switch (c.system) {
    case cs1970:
        return std::string("1970 зона K"_w) + number(c.zone);
    case cs1950:
    case cs1930:
        if (c.kind == geographickind) {
            geographicname(c.system == cs1950 ? "1950" : "1930");
            return s;
        }
        s = c.system == cs1950 ? "1950 " : "1930 ";
        if (c.zone == notapplicable)
            return s + "(3)";
        // Zone 27 gives "27(3)", then zone number 27 / 3 = 9, then the meridian 27 again.
        return s + number(c.zone) + "(3) " + std::string("зона "_w) + number(c.zone / 3) +
               std::string(" осн. меридиан "_w) + number(c.zone);
    case wgs84system:
    case bgs2005:
        if (c.kind == geographickind) {
            geographicname(c.system == wgs84system ? "WGS84" : "2005");
            return s;
        }
        if (c.kind == webmercator)
            return "WGS84 Web Mercator";
        s = c.system == wgs84system ? std::string("Булреф89 UTM "_w) : std::string("2005 UTM ");
        if (c.zone == notapplicable)
            return s + "(6)";
        // Shows the central meridian first: zone 35 gives 6 * 35 - 183 = 27.
        return s + number(6 * c.zone - 183) + "(6) " + std::string("зона "_w) + number(c.zone);
    case cadastral2005:
        return std::string("2005 Кадастрална"_w);
    }
    return {};
}

// Overwrites the point with NaN so that the input can't be mistaken for a result. Both coordinates
// must have been read before this is called.
int32_t fail(int32_t code, std::string text, double &x, double &y)
{
    x = y = std::numeric_limits<double>::quiet_NaN();
    lasterror_ = std::move(text);
    return code;
}

int32_t unknown(int32_t system, int32_t kind, int32_t width, int32_t zone, double &x, double &y)
{
    return fail(unknownsystem,
                std::string("Непознат код на координатна система: "_w) + number(system) + ", " +
                    number(kind) + ", " + number(width) + ", " + std::string("зона "_w) + number(zone),
                x, y);
}

// The 1970 system has no published definition, and no published datum
// transformation leads from the 1930 datum to any other.
bool defined(const crs &from, const crs &to)
{
    // Refuses the 1970 system even to itself. The 1930 datum passes only when both sides have it,
    // which allows a change of zone or of kind.
    if (from.geodetic == datum::none || to.geodetic == datum::none)
        return false;
    return from.geodetic == to.geodetic ||
           (from.geodetic != datum::hayford1930 && to.geodetic != datum::hayford1930);
}

// The zone number is an integer division: meridian 27 gives 9 and a false easting of 9500000.
transversemercator gausskruegerof(const crs &c)
{
    // Zone number in front of the easting; the 1930 system is scaled on its
    // central meridian.
    return transversemercator(*c.el, c.zone, c.system == cs1930 ? 0.9999 : 1.0, (c.zone / 3) * 1e6 + 500000);
}

transversemercator utmof(const crs &c)
{
    return transversemercator(*c.el, 6 * c.zone - 183, 0.9996, 500000);
}

// The cone has no parameters that vary, so it is built once and shared, unlike the zoned
// projections, which are built for each call.
const lambertconic &cadastral()
{
    // EPSG:7801, BGS2005 / CCS2005; latitude of origin 42 40 04.35246
    static const lambertconic lcc(grs80(), 42 + 40 / 60.0 + 4.35246 / 3600, 25.5, 42, 43 + 20 / 60.0, 500000,
                                  4725824.3591);
    return lcc;
}

// EPSG:3857: the WGS84 coordinates on a sphere of radius a.
constexpr double webradius = 6378137.0;

// Gives latitude and longitude on the system's own datum; no shift happens here. The codes have
// been through decode(), so the NaN at the end covers only a kind without a case.
geographic togeographic(const crs &c, double x, double y)
{
    switch (c.kind) {
    case geographickind:
        return {x, y};
    case gausskrueger:
        return gausskruegerof(c).inverse({x, y});
    case utm:
        return utmof(c).inverse({x, y});
    case lambert:
        return cadastral().inverse({x, y});
    case webmercator:
        return {std::atan(std::sinh(x / webradius)), y / webradius};
    }
    return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
}

plane fromgeographic(const crs &c, geographic g)
{
    switch (c.kind) {
    case geographickind:
        return {g.latitude, g.longitude};
    case gausskrueger:
        return gausskruegerof(c).forward(g);
    case utm:
        return utmof(c).forward(g);
    case lambert:
        return cadastral().forward(g);
    case webmercator:
        return {webradius * std::asinh(std::tan(g.latitude)),
                webradius * std::remainder(g.longitude, 2 * std::numbers::pi)};
    }
    return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
}

// EPSG:7806, Pulkovo 1942(83) to BGS2005 (1), Molodensky-Badekas, the official
// transformation for Bulgaria (5 m). The 1950 system is taken as Pulkovo
// 1942(83): the national step from it to Pulkovo 1942(83) is not published.
const similarity pulkovotobgs2005{5, -133, -104, -1.4, -2, 3.4, -3.9901, 4223032, 2032778, 4309209};

// EPSG:8890, BGS2005 to WGS 84 (1), is a null transformation: geographic
// coordinates are the same in both.
geographic tobgs2005(datum d, geographic g)
{
    // Only Pulkovo coordinates change. The height goes in as 0 on the source ellipsoid and the
    // height that comes out is dropped, here and on the way back.
    if (d != datum::pulkovo)
        return g;
    return fromgeocentric(grs80(), pulkovotobgs2005.forward(togeocentric(krassovsky(), g)));
}

geographic frombgs2005(datum d, geographic g)
{
    if (d != datum::pulkovo)
        return g;
    return fromgeocentric(krassovsky(), pulkovotobgs2005.inverse(togeocentric(grs80(), g)));
}

} // namespace

// Both arguments are ignored; the call only clears this thread's message.
int32_t InitializeTrans(const std::string &, const std::string &)
{
    lasterror_.clear();
    return ok;
}

// x and y are both input and output, and targetzone is written only when it was left open and the
// conversion succeeds. The last argument is neither read nor changed.
int32_t TRANS(int32_t sourcesystem, int32_t targetsystem, int32_t sourcekind, int32_t targetkind,
              int32_t sourcewidth, int32_t targetwidth, int32_t sourcezone, int32_t &targetzone, double &x,
              double &y, double &)
{
    crs from, to;
    if (!decode(sourcesystem, sourcekind, sourcewidth, sourcezone, false, from))
        return unknown(sourcesystem, sourcekind, sourcewidth, sourcezone, x, y);
    if (!decode(targetsystem, targetkind, targetwidth, targetzone, true, to))
        return unknown(targetsystem, targetkind, targetwidth, targetzone, x, y);
    if (!defined(from, to))
        return fail(notransformation,
                    std::string("Няма трансформация от "_w) + name(from) + std::string(" към "_w) + name(to),
                    x, y);
    // Shares its name with the result code, hence result::badpoint inside. It captures by
    // reference, so the message shows the zone if one has been chosen by then.
    const auto badpoint = [&] {
        return fail(result::badpoint,
                    std::string("Точката е извън обхвата на трансформацията от "_w) + name(from) +
                        std::string(" към "_w) + name(to),
                    x, y);
    };
    if (!std::isfinite(x) || !std::isfinite(y))
        return badpoint();
    geographic g = togeographic(from, x, y);
    // Also stops latitudes passed in degrees once they exceed pi / 2: 42.7 is refused.
    if (!std::isfinite(g.latitude) || !std::isfinite(g.longitude) ||
        std::abs(g.latitude) > std::numbers::pi / 2)
        return badpoint();
    // With equal datums the point skips the round trip through geocentric coordinates and picks up
    // no rounding from it.
    if (from.geodetic != to.geodetic)
        g = frombgs2005(to.geodetic, tobgs2005(from.geodetic, g));

    // Comes after the datum shift, so the zone follows from the longitude on the target's datum.
    const bool choosezone = to.zone == notapplicable && (to.kind == gausskrueger || to.kind == utm);
    if (choosezone) {
        const double lon = std::remainder(g.longitude, 2 * std::numbers::pi) / degree;
        // UTM zones are cut at multiples of 6 degrees, the others centred on multiples of 3.
        // Longitude 23.3 gives floor(203.3 / 6) + 1 = 34 for UTM and 3 * lround(7.77) = 24 for the
        // three-degree zones.
        int32_t zone =
            to.kind == utm ? int32_t(std::floor((lon + 180) / 6)) + 1 : 3 * int32_t(std::lround(lon / 3));
        // Longitude 180 gives 360 / 6 + 1 = 61. The three-degree branch yields multiples of 3 and
        // never reaches this value.
        if (zone == 61)
            zone = 60; // the antimeridian itself
        // Refuses three-degree targets west of about 1.5 degrees east, where the nearest meridian
        // is 0 or negative.
        if (to.kind == utm ? !validutmzone(zone) : !validgkzone(zone))
            return badpoint();
        to.zone = zone;
    }
    const plane p = fromgeographic(to, g);
    // Checked before x and y are assigned, so the caller sees either a full result or NaN in both.
    if (!std::isfinite(p.northing) || !std::isfinite(p.easting))
        return badpoint();
    x = p.northing;
    y = p.easting;
    if (choosezone)
        targetzone = to.zone;
    lasterror_.clear();
    return ok;
}

// Affects the calling thread's message only; other threads keep theirs.
void FreeTrans()
{
    lasterror_.clear();
    lasterror_.shrink_to_fit();
}

// The reference is to the thread's own string, so the next TRANS() on that thread changes what it
// shows. Copy it to keep it.
const std::string &lasterror()
{
    return lasterror_;
}

} // namespace trans
