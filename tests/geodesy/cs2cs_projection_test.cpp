// Our projections against PROJ's cs2cs on a grid across the country. Each grid
// goes through one cs2cs process. The plane systems are compared forward
// (geographic to plane) and inverse (cs2cs's plane coordinates back to the
// grid), both within a millimetre inside each zone's area of use.
#include "geodesy/csystem.h"
#include "geodesy/projection.h"

#include "tests/support/cs2cs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using kvtest::cs2cspath;
using pairvalue = kvtest::tcs2cspair;

// Runs the points through one cs2cs process; empty on any failure.
std::vector<pairvalue> runcs2cs(const std::string &args, const std::vector<pairvalue> &points)
{
    return kvtest::cs2cs(args, points);
}

constexpr double latmin = 41.2, latmax = 44.2;
constexpr double step = 0.1;

std::vector<tgeodegrees> grid(double lonmin, double lonmax)
{
    std::vector<tgeodegrees> out;
    for (int i = 0; latmin + i * step <= latmax + 1e-9; ++i)
        for (int j = 0; 22.3 + j * step <= 28.6 + 1e-9; ++j) {
            const tgeodegrees p{latmin + i * step, 22.3 + j * step};
            if (p.lon >= lonmin - 1e-9 && p.lon <= lonmax + 1e-9)
                out.push_back(p);
        }
    return out;
}

// How cs2cs lays out the coordinates of a case.
enum class order { latlon_en, lonlat_en, latlon_ne };

struct gridcase {
    const char *name;
    std::string args;
    order axes;
    double lonmin, lonmax;
    std::function<tnortheast(tgeodegrees)> forward;
    std::function<tgeodegrees(tnortheast)> inverse;
};

// Forward and inverse transverse Mercator of a row of the system table.
gridcase rowcase(const char *name, int32_t index, std::string args, order axes, double lonmin, double lonmax)
{
    auto forward = [index](tgeodegrees p) {
        const Tprojection &row = coordsys(index);
        double centralmeridian = -1;
        int32_t zone = coordsyszone(index);
        return row.ellipsoid->tmforward(row.numbering, centralmeridian, row.zonewidth, zone, p,
                                        double(row.scalefactor));
    };
    auto inverse = [index](tnortheast p) {
        const Tprojection &row = coordsys(index);
        return row.ellipsoid->tminverse(row.numbering, 0, row.zonewidth, coordsyszone(index), p,
                                        double(row.scalefactor));
    };
    return {name, std::move(args), axes, lonmin, lonmax, forward, inverse};
}

std::string tmerc(const char *ellipsoid, int centralmeridian, const char *scale, int falseeasting)
{
    const std::string geo = std::string("+proj=longlat ") + ellipsoid + " +no_defs +type=crs";
    return geo + " +to +proj=tmerc +lat_0=0 +lon_0=" + std::to_string(centralmeridian) + " +k=" + scale +
           " +x_0=" + std::to_string(falseeasting) + " +y_0=0 " + ellipsoid + " +units=m +no_defs +type=crs";
}

const char *const krassovsky = "+a=6378245 +b=6356863.01877";
const char *const hayford = "+a=6378388 +b=6356911.9461279465";

std::vector<gridcase> cases()
{
    std::vector<gridcase> c;
    // WGS84 UTM on EPSG's own definitions; the 2005 UTM zones are BGS2005 (GRS80)
    // ones, which the system computes on WGS84 (b differs by 0.1 mm).
    c.push_back(rowcase("WGS84 UTM 34", csutm34, "EPSG:4326 EPSG:32634", order::latlon_en, 22.3, 24.0));
    c.push_back(rowcase("WGS84 UTM 35", csutm35, "EPSG:4326 EPSG:32635", order::latlon_en, 24.0, 28.6));
    c.push_back(rowcase("2005 UTM 34", cs2005z34, "EPSG:7798 EPSG:7803", order::latlon_en, 22.3, 24.0));
    // PROJ's EPSG:7804 (BGS2005 / UTM zone 35N) carries the zone 34 conversion,
    // so zone 35 is given by its parameters.
    c.push_back(rowcase("2005 UTM 35", cs2005z35,
                        "+proj=longlat +ellps=GRS80 +no_defs +type=crs +to +proj=utm +zone=35 +ellps=GRS80 "
                        "+units=m +no_defs +type=crs",
                        order::lonlat_en, 24.0, 28.6));
    // Three-degree Gauss-Krueger zones with the zone digit leading the easting.
    c.push_back(
        rowcase("1950 zone 8", cs1950z8, tmerc(krassovsky, 24, "1", 8500000), order::lonlat_en, 22.3, 25.5));
    c.push_back(
        rowcase("1950 zone 9", cs1950z9, tmerc(krassovsky, 27, "1", 9500000), order::lonlat_en, 25.5, 28.6));
    c.push_back(rowcase("1930 zone 8", cs1930z8, tmerc(hayford, 24, "0.9999", 8500000), order::lonlat_en,
                        22.3, 25.5));
    c.push_back(rowcase("1930 zone 9", cs1930z9, tmerc(hayford, 27, "0.9999", 9500000), order::lonlat_en,
                        25.5, 28.6));
    // The cadastral system's axes are northing, easting.
    c.push_back({"2005 cadastral", "EPSG:7798 EPSG:7801", order::latlon_ne, 22.3, 28.6,
                 [](tgeodegrees p) { return geotocad(ellipsoid(ellwgs84), p); },
                 [](tnortheast p) { return cadtogeo(ellipsoid(ellwgs84), p); }});
    c.push_back({"Web Mercator", "EPSG:4326 EPSG:3857", order::latlon_en, 22.3, 28.6,
                 [](tgeodegrees p) {
                     const tmapxy m = geotomercator(p);
                     return tnortheast{m.y, m.x};
                 },
                 [](tnortheast p) {
                     return mercatortogeo(tmapxy{p.e, p.n});
                 }});
    return c;
}

class Cs2csProjection : public ::testing::TestWithParam<int>
{
  protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(cs2cspath))
            GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
        initcoordsystems();
    }
};

TEST_P(Cs2csProjection, MatchesWithinAMillimetre)
{
    const gridcase c = cases()[GetParam()];
    const std::vector<tgeodegrees> points = grid(c.lonmin, c.lonmax);
    std::vector<pairvalue> in;
    for (const tgeodegrees &p : points)
        in.push_back(c.axes == order::lonlat_en ? pairvalue{p.lon, p.lat} : pairvalue{p.lat, p.lon});
    const std::vector<pairvalue> out = runcs2cs(c.args, in);
    ASSERT_EQ(out.size(), points.size()) << c.name << ": cs2cs " << c.args;

    // One report per direction, at the worst point, rather than one per point.
    double worstforward = 0, worstinverse = 0;
    tgeodegrees forwardat, inverseat;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const tnortheast expected =
            c.axes == order::latlon_ne ? tnortheast{out[i].a, out[i].b} : tnortheast{out[i].b, out[i].a};
        const tnortheast ours = c.forward(points[i]);
        const double forward = std::hypot(ours.n - expected.n, ours.e - expected.e);
        // The inverse is measured on the ground: a degree of latitude is about
        // 111 km, one of longitude that times cos(latitude).
        const tgeodegrees back = c.inverse(expected);
        const double dn = (back.lat - points[i].lat) * 111320.0;
        const double de = (back.lon - points[i].lon) * 111320.0 * std::cos(points[i].lat * degtorad);
        const double inverse = std::hypot(dn, de);
        // A NaN is the worst and stays so.
        if (!std::isnan(worstforward) && !(forward <= worstforward)) {
            worstforward = forward;
            forwardat = points[i];
        }
        if (!std::isnan(worstinverse) && !(inverse <= worstinverse)) {
            worstinverse = inverse;
            inverseat = points[i];
        }
    }
    EXPECT_LT(worstforward, 0.001) << c.name << " forward, worst at " << forwardat.lat << ", "
                                   << forwardat.lon;
    EXPECT_LT(worstinverse, 0.001) << c.name << " inverse, worst at " << inverseat.lat << ", "
                                   << inverseat.lon;
    std::printf("%-16s %5zu points  worst forward %.4f mm  inverse %.4f mm\n", c.name, points.size(),
                worstforward * 1000, worstinverse * 1000);
}

INSTANTIATE_TEST_SUITE_P(Grid, Cs2csProjection, ::testing::Range(0, int(cases().size())),
                         [](const ::testing::TestParamInfo<int> &info) {
                             std::string name = cases()[info.param].name;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
