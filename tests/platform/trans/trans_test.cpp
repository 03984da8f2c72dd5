#include "foundation/cp1251.h"
#include "platform/trans/trans.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <numbers>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int32_t na = trans::notapplicable;
constexpr double degree = std::numbers::pi / 180;

struct codes {
    int32_t c[8];
};

struct callresult {
    int32_t result;
    double x, y;
    int32_t targetzone;
};

// The forward call of a table entry: codes in their stored order.
callresult forward(codes k, double x, double y)
{
    double z = 0;
    const int32_t r = trans::TRANS(k.c[0], k.c[1], k.c[2], k.c[3], k.c[4], k.c[5], k.c[6], k.c[7], x, y, z);
    return {r, x, y, k.c[7]};
}

// The inverse call: each (source, target) pair swapped.
callresult inverse(codes k, double x, double y)
{
    double z = 0;
    const int32_t r = trans::TRANS(k.c[1], k.c[0], k.c[3], k.c[2], k.c[5], k.c[4], k.c[7], k.c[6], x, y, z);
    return {r, x, y, k.c[6]};
}

// The call of the cadastral projection from geographic 2005 coordinates.
constexpr codes geo2005tocad{8, 10, 1, 4, na, na, na, na};

// -------------------------------------------------------------------------
// Independent check by PROJ's cs2cs: all points of a grid through one process.

const char *const cs2csprogram = "/usr/bin/cs2cs";

struct point {
    double a, b;
};

class tempfile
{
  public:
    tempfile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvtransXXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd >= 0)
            close(fd);
        path_ = pattern;
    }
    ~tempfile()
    {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// Runs cs2cs with the two definitions over the points, in the order the
// definitions take them; returns the first two output columns.
std::vector<point> cs2cs(const std::string &options, const std::string &from, const std::string &to,
                         const std::vector<point> &in)
{
    tempfile input, output;
    {
        std::ofstream f(input.path());
        f.precision(17);
        for (const point &p : in)
            f << p.a << ' ' << p.b << '\n';
    }
    // Proj strings go unquoted with +to between them; codes as two arguments.
    const std::string definitions = from[0] == '+' ? from + " +to " + to : "'" + from + "' '" + to + "'";
    const std::string command = std::string(cs2csprogram) + " -f %.12f " + options + " " + definitions +
                                " <" + input.path() + " >" + output.path() + " 2>/dev/null";
    std::vector<point> out;
    if (std::system(command.c_str()) != 0)
        return out;
    std::ifstream f(output.path());
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        point p{};
        if (!(s >> p.a >> p.b))
            p = {NAN, NAN};
        out.push_back(p);
    }
    return out;
}

bool havecs2cs()
{
    return std::filesystem::exists(cs2csprogram);
}

// Latitudes 41.2 ... 44.2, longitudes 22.3 ... 28.6: the country with a margin.
std::vector<point> countrygrid()
{
    std::vector<point> g;
    for (double lat = 41.2; lat <= 44.2 + 1e-9; lat += 0.2)
        for (double lon = 22.3; lon <= 28.6 + 1e-9; lon += 0.3)
            g.push_back({lat, lon});
    return g;
}

const std::string cadastral = "EPSG:7801"; // northing first
const std::string lcc2005 = "+proj=lcc +lat_0=42.6678756833333 +lon_0=25.5 +lat_1=42 +lat_2=43.3333333333333 "
                            "+x_0=500000 +y_0=4725824.3591 +ellps=GRS80";

std::string tmerc(int cm, double k, int fe, const char *ellps)
{
    return "+proj=tmerc +lat_0=0 +lon_0=" + std::to_string(cm) + " +k=" + std::to_string(k) +
           " +x_0=" + std::to_string(fe) + " +y_0=0 +ellps=" + ellps + " +algo=poder_engsager";
}

std::string utm(int zone, const char *ellps)
{
    return "+proj=utm +zone=" + std::to_string(zone) + " +ellps=" + ellps + " +algo=poder_engsager";
}

// Runs every job's cs2cs at once: the processes start slowly, not the points.
std::vector<std::vector<point>> cs2csall(const std::vector<std::array<std::string, 3>> &definitions,
                                         const std::vector<std::vector<point>> &inputs)
{
    std::vector<std::future<std::vector<point>>> running;
    for (size_t i = 0; i < definitions.size(); ++i)
        running.push_back(std::async(std::launch::async, cs2cs, definitions[i][0], definitions[i][1],
                                     definitions[i][2], std::cref(inputs[i])));
    std::vector<std::vector<point>> results;
    for (auto &f : running)
        results.push_back(f.get());
    return results;
}

// One system as TRANS and cs2cs see it.
struct system {
    codes geographic; // TRANS codes from this system's geographic coordinates to it
    std::string proj;
    bool swapped = false; // cs2cs takes and gives (easting, northing) or (longitude, latitude)
    bool isgeographic = false;
};

// TRANS codes of a conversion from one system to another: the geographic
// codes of each give its (system, kind, width, zone).
codes between(const system &from, const system &to)
{
    return {from.geographic.c[1], to.geographic.c[1], from.geographic.c[3], to.geographic.c[3],
            from.geographic.c[5], to.geographic.c[5], from.geographic.c[7], to.geographic.c[7]};
}

const std::string grs = "+proj=longlat +ellps=GRS80", wgs = "+proj=longlat +ellps=WGS84",
                  krass = "+proj=longlat +ellps=krass", intl = "+proj=longlat +ellps=intl";

system geographicof(int32_t code, std::string proj, bool swapped = true)
{
    return {{code, code, 1, 1, na, na, na, na}, std::move(proj), swapped, true};
}

system projected(int32_t code, int32_t kind, int32_t width, int32_t zone, std::string proj,
                 bool swapped = true)
{
    return {{code, code == 10 ? 10 : code, 1, kind, na, width, na, zone}, std::move(proj), swapped, false};
}

// EPSG:7806 (Molodensky-Badekas about a pivot) as the equivalent Helmert
// transformation that +towgs84 takes: T + P - (1 + s) R P, same rotations and scale.
std::string pulkovotowgs84()
{
    const double t[3] = {5, -133, -104}, p[3] = {4223032, 2032778, 4309209};
    const double as = std::numbers::pi / 180 / 3600;
    const double rx = -1.4 * as, ry = -2 * as, rz = 3.4 * as, m = 1 - 3.9901e-6;
    const double rp[3] = {p[0] - rz * p[1] + ry * p[2], rz * p[0] + p[1] - rx * p[2],
                          -ry * p[0] + rx * p[1] + p[2]};
    std::ostringstream s;
    s.precision(12);
    s << " +towgs84=" << t[0] + p[0] - m * rp[0] << ',' << t[1] + p[1] - m * rp[1] << ','
      << t[2] + p[2] - m * rp[2] << ",-1.4,-2,3.4,-3.9901";
    return s.str();
}

const system bgs2005geo = geographicof(8, "EPSG:7798", false);
const system cad = projected(10, 4, na, na, "EPSG:7801", false);
const system cadlcc = projected(10, 4, na, na, lcc2005);
const system utm34 = projected(6, 3, 1, 34, utm(34, "WGS84"));
const system utm35 = projected(6, 3, 1, 35, utm(35, "WGS84"));
const system utm2005z34 = projected(8, 3, 1, 34, utm(34, "GRS80"));
const system utm2005z35 = projected(8, 3, 1, 35, utm(35, "GRS80"));
const system gk1950z8 = projected(1, 0, 0, 24, tmerc(24, 1, 8500000, "krass"));
const system gk1950z9 = projected(1, 0, 0, 27, tmerc(27, 1, 9500000, "krass"));
const system gk1930z8 = projected(3, 0, 0, 24, tmerc(24, 0.9999, 8500000, "intl"));
const system gk1930z9 = projected(3, 0, 0, 27, tmerc(27, 0.9999, 9500000, "intl"));
const system webmerc = projected(6, 5, na, na, "EPSG:3857");

struct comparison {
    const char *label;
    system from, to;
    // "--no-ballpark": the operation named, never the identity PROJ falls back to
    const char *options = "";
};

// Points of the country grid in a system, as TRANS takes them.
std::vector<point> gridin(const system &s)
{
    std::vector<point> out;
    for (const point &g : countrygrid()) {
        codes k = s.geographic;
        const callresult r = forward(k, g.a * degree, g.b * degree);
        out.push_back({r.x, r.y});
    }
    return out;
}

std::vector<point> tocs2cs(const system &s, const std::vector<point> &in)
{
    std::vector<point> out;
    const double f = s.isgeographic ? 1 / degree : 1;
    for (const point &p : in)
        out.push_back(s.swapped ? point{p.b * f, p.a * f} : point{p.a * f, p.b * f});
    return out;
}

point fromcs2cs(const system &s, point p)
{
    const double f = s.isgeographic ? degree : 1;
    return s.swapped ? point{p.b * f, p.a * f} : point{p.a * f, p.b * f};
}

// Distance on the ground in metres (radians where the system is geographic).
// A point missing on either side (NaN) is infinitely far.
double apart(const system &s, point p, point q)
{
    const double d = s.isgeographic
                         ? std::max(std::abs(p.a - q.a) * 6.4e6, std::abs(p.b - q.b) * 6.4e6 * std::cos(p.a))
                         : std::max(std::abs(p.a - q.a), std::abs(p.b - q.b));
    return std::isnan(d) ? INFINITY : d;
}

// Every conversion on the grid against cs2cs: forward to cs2cs's result, and
// back from cs2cs's result to the grid point.
void compare(const std::vector<comparison> &cases)
{
    std::vector<std::array<std::string, 3>> definitions;
    std::vector<std::vector<point>> inputs, cs2csinputs;
    for (const comparison &c : cases) {
        definitions.push_back({c.options, c.from.proj, c.to.proj});
        inputs.push_back(gridin(c.from));
        cs2csinputs.push_back(tocs2cs(c.from, inputs.back()));
    }
    const std::vector<std::vector<point>> expected = cs2csall(definitions, cs2csinputs);
    for (size_t i = 0; i < cases.size(); ++i) {
        const comparison &c = cases[i];
        SCOPED_TRACE(c.label);
        ASSERT_EQ(expected[i].size(), inputs[i].size());
        const codes k = between(c.from, c.to);
        double worstforward = 0, worstinverse = 0;
        for (size_t j = 0; j < inputs[i].size(); ++j) {
            const point want = fromcs2cs(c.to, expected[i][j]);
            const callresult r = forward(k, inputs[i][j].a, inputs[i][j].b);
            ASSERT_EQ(r.result, trans::ok) << cp1251::toutf8(trans::lasterror());
            worstforward = std::max(worstforward, apart(c.to, {r.x, r.y}, want));
            const callresult b = inverse(k, want.a, want.b);
            ASSERT_EQ(b.result, trans::ok) << cp1251::toutf8(trans::lasterror());
            worstinverse = std::max(worstinverse, apart(c.from, {b.x, b.y}, inputs[i][j]));
        }
        EXPECT_LT(worstforward, 0.001);
        EXPECT_LT(worstinverse, 0.001);
    }
}

TEST(TransVsCs2cs, ProjectionsMatchWithinAMillimetre)
{
    if (!havecs2cs())
        GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    compare({
        {"2005 cadastral (EPSG:7801, northing first)", bgs2005geo, cad},
        {"2005 cadastral (lcc)", geographicof(8, grs), cadlcc},
        {"UTM 34 WGS84", geographicof(6, wgs), utm34},
        {"UTM 35 WGS84", geographicof(6, wgs), utm35},
        {"2005 UTM 34", geographicof(8, grs), utm2005z34},
        {"2005 UTM 35", geographicof(8, grs), utm2005z35},
        {"1950 zone 8", geographicof(1, krass), gk1950z8},
        {"1950 zone 9", geographicof(1, krass), gk1950z9},
        {"1930 zone 8", geographicof(3, intl), gk1930z8},
        {"1930 zone 9", geographicof(3, intl), gk1930z9},
        {"Web Mercator", geographicof(6, "EPSG:4326", false), webmerc},
    });
}

// Across datums cs2cs is pinned to the operation we use: EPSG:7806 by its
// equivalent +towgs84, EPSG:8890 (BGS2005 = WGS84) by giving neither a shift.
TEST(TransVsCs2cs, DatumShiftsMatchWithinAMillimetre)
{
    if (!havecs2cs())
        GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    const std::string shift = pulkovotowgs84(), none = " +towgs84=0,0,0";
    system from1950z8 = gk1950z8, from1950z9 = gk1950z9, cadshift = cadlcc, grsshift = geographicof(8, grs);
    from1950z8.proj += shift;
    from1950z9.proj += shift;
    cadshift.proj += none;
    grsshift.proj += none;
    compare({
        {"1950 zone 8 -> 2005 cadastral", from1950z8, cadshift},
        {"1950 zone 9 -> 2005 cadastral", from1950z9, cadshift},
        {"1950 zone 9 -> 2005 UTM 35", from1950z9, projected(8, 3, 1, 35, utm(35, "GRS80") + none)},
        {"1950 zone 8 -> BGS2005", from1950z8, grsshift},
        // the operation itself, as PROJ's database holds it
        {"Pulkovo 1942(83) -> BGS2005 (EPSG:4178 -> EPSG:7798)", geographicof(1, "EPSG:4178", false),
         bgs2005geo, "--no-ballpark"},
        {"UTM 34 -> 2005 cadastral", utm34, cadlcc},
        {"UTM 35 -> 2005 cadastral", utm35, cadlcc},
        {"1950 zone 9 -> UTM 35 WGS84", from1950z9, projected(6, 3, 1, 35, utm(35, "GRS80") + none)},
    });
}

// Values cs2cs gives (PROJ 9.1), so that a machine without it still checks
// the maths against an outside source.
TEST(Trans, KnownPointsOfEachKindOfCall)
{
    struct known {
        const char *label;
        codes k;
        double x, y;         // in
        double wantx, wanty; // out
    };
    const known cases[] = {
        // the call of the cadastral projection, with the codes it passes
        {"geographic 2005 -> cadastral", geo2005tocad, 42 * degree, 25 * degree, 4651762.717988,
         458574.860723},
        // the table entry 1950 zone 8 -> cadastral, EPSG:7806 on the way
        {"1950 zone 8 -> cadastral",
         {1, 10, 0, 4, 0, na, 24, na},
         4700000,
         8500000,
         4700974.798125,
         376463.488713},
        // the table entry UTM 35 -> cadastral, EPSG:8890 (null) on the way
        {"UTM 35 -> cadastral", {6, 10, 3, 4, 1, na, 35, na}, 4650000, 500000, 4652966.554360, 624265.649641},
    };
    for (const known &c : cases) {
        SCOPED_TRACE(c.label);
        const callresult r = forward(c.k, c.x, c.y);
        ASSERT_EQ(r.result, trans::ok) << cp1251::toutf8(trans::lasterror());
        EXPECT_NEAR(r.x, c.wantx, 1e-5);
        EXPECT_NEAR(r.y, c.wanty, 1e-5);
    }
    double x = 42.5 * degree, y = 25.5 * degree, z = 0;
    int32_t zone = na;
    ASSERT_EQ(trans::TRANS(1, 8, 1, 1, na, na, na, zone, x, y, z), trans::ok);
    EXPECT_NEAR(x / degree, 42.499655471, 1e-9);
    EXPECT_NEAR(y / degree, 25.498516021, 1e-9);
}

// Every library entry of the transformation table, forward and inverse: the
// ones touching the 1970 system cannot be computed and say so; the others go
// there and back to the same point.
TEST(Trans, TableEntriesEitherRoundTripOrFailVisibly)
{
    struct entry {
        const char *cell;
        codes k;
        double n, e; // a point of the source system
    };
    const entry entries[] = {
        {"0 -> 13", {2, 10, 0, 4, na, na, 3, na}, 4700000, 8500000},
        {"1 -> 13", {2, 10, 0, 4, na, na, 5, na}, 4600000, 9500000},
        {"2 -> 13", {2, 10, 0, 4, na, na, 7, na}, 4700000, 9500000},
        {"3 -> 13", {2, 10, 0, 4, na, na, 9, na}, 4600000, 8500000},
        {"13 -> 0", {10, 2, 4, 0, na, na, na, 3}, 4700000, 400000},
        {"13 -> 1", {10, 2, 4, 0, na, na, na, 5}, 4600000, 600000},
        {"13 -> 2", {10, 2, 4, 0, na, na, na, 7}, 4700000, 600000},
        {"13 -> 3", {10, 2, 4, 0, na, na, na, 9}, 4600000, 400000},
        {"4 -> 13", {1, 10, 0, 4, 0, na, 24, na}, 4700000, 8500000},
        {"5 -> 13", {1, 10, 0, 4, 0, na, 27, na}, 4650000, 9400000},
        {"8 -> 13", {6, 10, 3, 4, 1, na, 34, na}, 4700000, 700000},
        {"9 -> 13", {6, 10, 3, 4, 1, na, 35, na}, 4650000, 400000},
        {"13 -> 8", {10, 6, 4, 3, na, 1, na, 34}, 4700000, 400000},
        {"13 -> 9", {10, 6, 4, 3, na, 1, na, 35}, 4650000, 600000},
        {"0 -> 11", {2, 8, 0, 3, na, 1, 3, 34}, 4700000, 8500000},
        {"0 -> 12", {2, 8, 0, 3, na, 1, 3, 35}, 4700000, 8500000},
        {"1 -> 11", {2, 8, 0, 3, na, 1, 5, 34}, 4600000, 9500000},
        {"1 -> 12", {2, 8, 0, 3, na, 1, 5, 35}, 4600000, 9500000},
        {"2 -> 11", {2, 8, 0, 3, na, 1, 7, 34}, 4700000, 9500000},
        {"2 -> 12", {2, 8, 0, 3, na, 1, 7, 35}, 4700000, 9500000},
        {"3 -> 11", {2, 8, 0, 3, na, 1, 9, 34}, 4600000, 8500000},
        {"3 -> 12", {2, 8, 0, 3, na, 1, 9, 35}, 4600000, 8500000},
    };
    for (const entry &c : entries) {
        SCOPED_TRACE(c.cell);
        const bool undefined = c.k.c[0] == 2 || c.k.c[1] == 2;
        const callresult f = forward(c.k, c.n, c.e);
        if (undefined) {
            EXPECT_EQ(f.result, trans::notransformation);
            EXPECT_TRUE(std::isnan(f.x) && std::isnan(f.y));
            EXPECT_EQ(trans::lasterror().rfind("Няма трансформация от "_w, 0), 0u)
                << cp1251::toutf8(trans::lasterror());
            const callresult b = inverse(c.k, 4650000, 500000);
            EXPECT_EQ(b.result, trans::notransformation);
            EXPECT_TRUE(std::isnan(b.x) && std::isnan(b.y));
            continue;
        }
        ASSERT_EQ(f.result, trans::ok) << cp1251::toutf8(trans::lasterror());
        EXPECT_TRUE(trans::lasterror().empty());
        // a point of the country, not the same numbers back
        EXPECT_GT(std::hypot(f.x - c.n, f.y - c.e), 1.0);
        EXPECT_EQ(f.targetzone, c.k.c[7]);
        // Through EPSG:7806 the height the shift gives is dropped (a 2D
        // transformation), which moves the way back by a fraction of a millimetre.
        const callresult b = inverse(c.k, f.x, f.y);
        ASSERT_EQ(b.result, trans::ok) << cp1251::toutf8(trans::lasterror());
        const double tolerance = c.k.c[0] == 1 ? 1e-3 : 1e-6;
        EXPECT_NEAR(b.x, c.n, tolerance);
        EXPECT_NEAR(b.y, c.e, tolerance);
    }
}

TEST(Trans, FailuresLeaveNaNAndSayWhy)
{
    struct failure {
        const char *label;
        codes k;
        double x, y;
        int32_t result;
        std::string_view text; // empty: not checked byte for byte
    };
    const failure cases[] = {
        {"1970 K3 -> cadastral",
         {2, 10, 0, 4, na, na, 3, na},
         4700000,
         8500000,
         trans::notransformation,
         "Няма трансформация от 1970 зона K3 към 2005 Кадастрална"_w},
        {"cadastral -> 1970 K9",
         {10, 2, 4, 0, na, na, na, 9},
         4700000,
         400000,
         trans::notransformation,
         "Няма трансформация от 2005 Кадастрална към 1970 зона K9"_w},
        // the 1930 datum has no published link to any other
        {"1930 zone 8 -> cadastral",
         {3, 10, 0, 4, 0, na, 24, na},
         4700000,
         8500000,
         trans::notransformation,
         "Няма трансформация от 1930 24(3) зона 8 осн. меридиан 24 към 2005 Кадастрална"_w},
        {"UTM 34 -> 1930 zone 9",
         {6, 3, 3, 0, 1, 0, 34, 27},
         4700000,
         700000,
         trans::notransformation,
         "Няма трансформация от Булреф89 UTM 21(6) зона 34 към 1930 27(3) зона 9 осн. меридиан 27"_w},
        {"unknown system",
         {5, 10, 0, 4, na, na, 3, na},
         4700000,
         8500000,
         trans::unknownsystem,
         "Непознат код на координатна система: 5, 0, -999, зона 3"_w},
        {"1970 zone that is none", {2, 10, 0, 4, na, na, 4, na}, 4700000, 8500000, trans::unknownsystem, {}},
        {"UTM zone 0", {6, 10, 3, 4, 1, na, 0, na}, 4700000, 500000, trans::unknownsystem, {}},
        {"1950 zone not a multiple of 3",
         {1, 10, 0, 4, 0, na, 25, na},
         4700000,
         8500000,
         trans::unknownsystem,
         {}},
        {"UTM with three-degree width",
         {6, 10, 3, 4, 0, na, 34, na},
         4700000,
         500000,
         trans::unknownsystem,
         {}},
        {"cadastral as Gauss-Krueger", {8, 10, 1, 0, na, na, na, na}, 0.7, 0.4, trans::unknownsystem, {}},
        {"not a number", geo2005tocad, NAN, 0.4, trans::badpoint, {}},
        {"infinite", geo2005tocad, 0.7, INFINITY, trans::badpoint, {}},
        {"latitude beyond the pole", geo2005tocad, 2.0, 0.4, trans::badpoint, {}},
        {"no three-degree zone west of Greenwich",
         {8, 1, 1, 0, na, 0, na, na},
         0.7,
         -0.2,
         trans::badpoint,
         {}},
    };
    for (const failure &c : cases) {
        SCOPED_TRACE(c.label);
        const callresult r = forward(c.k, c.x, c.y);
        EXPECT_EQ(r.result, c.result);
        EXPECT_TRUE(std::isnan(r.x) && std::isnan(r.y));
        EXPECT_EQ(r.targetzone, c.k.c[7]) << "a failed call leaves the target zone alone";
        EXPECT_FALSE(trans::lasterror().empty());
        if (!c.text.empty()) {
            EXPECT_EQ(trans::lasterror(), c.text) << cp1251::toutf8(trans::lasterror());
        }
    }
    // the next good call clears the reason
    callresult r = forward(geo2005tocad, 0.74, 0.44);
    EXPECT_EQ(r.result, trans::ok);
    EXPECT_TRUE(trans::lasterror().empty());
}

// A target zone of -999 is chosen from the longitude and written back into the
// caller's variable; a given one is kept even outside its zone, and a target
// without zones never reads or writes it.
TEST(Trans, TargetZoneChoiceIsWrittenBack)
{
    struct zonecase {
        const char *label;
        codes k; // from WGS84 or BGS2005 geographic
        double lon;
        int32_t zone;
    };
    const zonecase cases[] = {
        {"UTM west of 24", {6, 6, 1, 3, na, 1, na, na}, 23.9, 34},
        {"UTM east of 24", {6, 6, 1, 3, na, 1, na, na}, 24.5, 35},
        {"UTM given", {6, 6, 1, 3, na, 1, na, 34}, 24.5, 34},
        {"1950 nearest central meridian", {8, 1, 1, 0, na, 0, na, na}, 25.4, 24},
        {"1950 next central meridian", {8, 1, 1, 0, na, 0, na, na}, 25.6, 27},
    };
    for (const zonecase &c : cases) {
        SCOPED_TRACE(c.label);
        const callresult chosen = forward(c.k, 42.5 * degree, c.lon * degree);
        ASSERT_EQ(chosen.result, trans::ok) << cp1251::toutf8(trans::lasterror());
        EXPECT_EQ(chosen.targetzone, c.zone);
        codes given = c.k;
        given.c[7] = c.zone;
        const callresult again = forward(given, 42.5 * degree, c.lon * degree);
        EXPECT_EQ(again.x, chosen.x);
        EXPECT_EQ(again.y, chosen.y);
    }
    // the zone digit in front of the easting follows the central meridian
    const callresult gk = forward({1, 1, 1, 0, na, 0, na, 27}, 42.5 * degree, 27 * degree);
    EXPECT_NEAR(gk.y, 9500000, 1e-6);

    codes k = geo2005tocad;
    k.c[7] = 12345;
    EXPECT_EQ(forward(k, 0.74, 0.44).targetzone, 12345);
}

TEST(Trans, InitializeAndFreeKeepNoState)
{
    EXPECT_EQ(trans::InitializeTrans("", ""), 0);
    forward({2, 10, 0, 4, na, na, 3, na}, 4700000, 8500000);
    EXPECT_FALSE(trans::lasterror().empty());
    trans::FreeTrans();
    EXPECT_TRUE(trans::lasterror().empty());
    // calls need no initialisation: the projections of other units use them at any time
    EXPECT_EQ(forward(geo2005tocad, 0.74, 0.44).result, trans::ok);
}

} // namespace
