// The point list's conversion against PROJ's cs2cs: a grid of points across
// the country goes into the list as the user would have it (plane
// coordinates of the source system, or latitude and longitude texts), is
// converted, and the list's texts are compared with cs2cs's coordinates.
#include "geodesy/pointconv.h"

#include "geodesy/coords.h"
#include "geodesy/csystem.h"
#include "geodesy/projection.h"
#include "geodesy/transtable.h"
#include "tests/support/cs2cs.h"

#include "tests/support/cs2cs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using kvtest::cs2cs;
using kvtest::cs2cspath;
using tpair = kvtest::tcs2cspair;

// Latitude and longitude, a fifth of a degree apart.
std::vector<tgeodegrees> grid(double lonmin, double lonmax)
{
    std::vector<tgeodegrees> out;
    for (double lat = 41.3; lat <= 44.1 + 1e-9; lat += 0.2)
        for (double lon = lonmin; lon <= lonmax + 1e-9; lon += 0.2)
            out.push_back({lat, lon});
    return out;
}

std::string tmerc(int centralmeridian)
{
    const std::string krassovsky = "+a=6378245 +b=6356863.01877";
    return "+proj=longlat " + krassovsky +
           " +no_defs +type=crs +to +proj=tmerc +lat_0=0 +lon_0=" + std::to_string(centralmeridian) +
           " +k=1 +x_0=" + std::to_string(centralmeridian / 3) + "500000 +y_0=0 " + krassovsky +
           " +units=m +no_defs +type=crs";
}

// How the grid enters the list and what cs2cs says it becomes. cs2cs gives
// easting before northing for every system here, except the cadastral one.
struct tcs2cscase {
    const char *name;
    tpointsystems systems;
    double lonmin, lonmax;
    // cs2cs from latitude and longitude (longitude first where the
    // definition is PROJ's own) to the plane source; empty: the grid goes
    // in as angle texts.
    std::string in;
    bool inlonfirst;
    // cs2cs to the target's plane coordinates; empty: the list gives
    // latitude and longitude back.
    std::string out;
    bool outlonfirst, outnorthfirst;
};

const tcs2cscase cases[] = {
    {"UTM zone 34 into zone 35",
     {csutm34, csutm35, false},
     22.4,
     24.0,
     "EPSG:4326 EPSG:32634",
     false,
     "EPSG:4326 EPSG:32635",
     false,
     false},
    {"1950 zone 8 into zone 9",
     {cs1950z8, cs1950z9, false},
     23.6,
     26.4,
     tmerc(24),
     true,
     tmerc(27),
     true,
     false},
    {"latitude and longitude into UTM zone 35",
     {csutm35, csutm35, false},
     24.2,
     28.6,
     "",
     false,
     "EPSG:4326 EPSG:32635",
     false,
     false},
    {"latitude and longitude into the cadastral system",
     {csutm34, cs2005cad, false},
     22.4,
     24.0,
     "",
     false,
     "EPSG:7798 EPSG:7801",
     false,
     true},
    {"UTM zone 35 as latitude and longitude",
     {csutm35, csutm35, true},
     24.2,
     28.6,
     "EPSG:4326 EPSG:32635",
     false,
     "",
     false,
     false},
};

class PointConversionCs2cs : public ::testing::TestWithParam<int>
{
  protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(cs2cspath))
            GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
        startcoordsystems();
    }
};

std::vector<tpair> geographic(const std::vector<tgeodegrees> &points, bool lonfirst)
{
    std::vector<tpair> out;
    for (const tgeodegrees &p : points)
        out.push_back(lonfirst ? tpair{p.lon, p.lat} : tpair{p.lat, p.lon});
    return out;
}

std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

TEST_P(PointConversionCs2cs, AgreesWithinAFewMillimetres)
{
    const tcs2cscase &c = cases[GetParam()];
    const std::vector<tgeodegrees> points = grid(c.lonmin, c.lonmax);
    tpointlist list;
    list.setrowcount(int(points.size()) + 1);
    if (c.in.empty()) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            list.setcell(2, int(i) + 1, radtodms(4, points[i].lat * degtorad));
            list.setcell(3, int(i) + 1, radtodms(4, points[i].lon * degtorad));
        }
    } else {
        const std::vector<tpair> plane = cs2cs(c.in, geographic(points, c.inlonfirst));
        ASSERT_EQ(plane.size(), points.size()) << "cs2cs " << c.in;
        for (std::size_t i = 0; i < points.size(); ++i) {
            list.setcell(2, int(i) + 1, number(plane[i].b));
            list.setcell(3, int(i) + 1, number(plane[i].a));
        }
    }
    std::vector<tpair> expected;
    if (!c.out.empty()) {
        expected = cs2cs(c.out, geographic(points, c.outlonfirst));
        ASSERT_EQ(expected.size(), points.size()) << "cs2cs " << c.out;
    }

    convertpoints(list, c.systems);

    double worst = 0;
    tgeodegrees at;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int row = int(i) + 1;
        double distance = 0;
        if (c.out.empty()) {
            // On the ground: a degree of latitude is about 111 km.
            double lat = 0, lon = 0;
            ASSERT_TRUE(readangle(list.cell(4, row), lat) && readangle(list.cell(5, row), lon))
                << list.cell(4, row) << " " << list.cell(6, row);
            distance = std::hypot((lat - points[i].lat) * 111320.0,
                                  (lon - points[i].lon) * 111320.0 * std::cos(points[i].lat * degtorad));
        } else {
            double n = 0, e = 0;
            ASSERT_TRUE(readnumber(trimtext(list.cell(4, row)), n) &&
                        readnumber(trimtext(list.cell(5, row)), e))
                << list.cell(4, row) << " " << list.cell(6, row);
            const tnortheast want = c.outnorthfirst ? tnortheast{expected[i].a, expected[i].b}
                                                    : tnortheast{expected[i].b, expected[i].a};
            distance = std::hypot(n - want.n, e - want.e);
        }
        if (!(distance <= worst)) {
            worst = distance;
            at = points[i];
        }
    }
    EXPECT_LT(worst, 0.003) << c.name << ", worst at " << at.lat << ", " << at.lon;
    std::printf("%-48s %4zu points  worst %.2f mm\n", c.name, points.size(), worst * 1000);
}

INSTANTIATE_TEST_SUITE_P(Grid, PointConversionCs2cs, ::testing::Range(0, int(std::size(cases))),
                         [](const ::testing::TestParamInfo<int> &info) {
                             std::string name = cases[info.param].name;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
