// The transformation table against PROJ's cs2cs on the same 1,000,000 points:
// WGS84 UTM 35 -> 2005 cadastral (a library cell) and 1950 zone 9 -> WGS84 UTM
// 35 (a fitted polynomial). Both sides are timed whole: cs2cs as a process
// reading and writing text files, ours reading the same file, converting and
// writing the same format. After the runs the outputs are compared.
//
// cs2cs's 1950 system is Pulkovo 1942(83) with EPSG:7806 (Pulkovo 1942(83) to
// BGS2005, Molodensky-Badekas), the operation of our library, written as the
// equivalent seven-parameter +towgs84 (BGS2005 = WGS84, EPSG:8890).
#include "geodesy/csystem.h"
#include "geodesy/transtable.h"
#include "platform/trans/trans.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int pointcount = 1000000;
constexpr const char *cs2cs = "/usr/bin/cs2cs";

std::string towgs84of7806()
{
    // EPSG:7806 about its pivot P: X' = T + P + (1 + s) R (X - P), so the
    // plain Helmert translation is T + P - (1 + s) R P (position vector R).
    const double tx = 5, ty = -133, tz = -104, rx = -1.4, ry = -2, rz = 3.4, ppm = -3.9901;
    const double px = 4223032, py = 2032778, pz = 4309209;
    const double sec = std::numbers::pi / 180 / 3600, s = 1 + ppm * 1e-6;
    const double ax = rx * sec, ay = ry * sec, az = rz * sec;
    const double rpx = px - az * py + ay * pz, rpy = az * px + py - ax * pz, rpz = -ay * px + ax * py + pz;
    char buf[200];
    std::snprintf(buf, sizeof buf, "+towgs84=%.4f,%.4f,%.4f,%g,%g,%g,%g", tx + px - s * rpx,
                  ty + py - s * rpy, tz + pz - s * rpz, rx, ry, rz, ppm);
    return buf;
}

struct job {
    const char *name;
    int32_t source, target;
    std::string from, to; // cs2cs's systems
    // Points are made as latitude/longitude on BGS2005 and put into the source
    // system through the library with these codes.
    int32_t system, kind, width, zone;
    bool targetnorthfirst; // cs2cs writes EPSG:7801 as northing, easting
};

std::vector<job> &jobs()
{
    static std::vector<job> j = {
        {"utm35_to_cadastral", csutm35, cs2005cad, "EPSG:32635", "EPSG:7801", 6, 3, 1, 35, true},
        {"1950z9_to_utm35", cs1950z9, csutm35,
         "+proj=tmerc +lat_0=0 +lon_0=27 +k=1 +x_0=9500000 +y_0=0 +ellps=krass " + towgs84of7806() +
             " +units=m +no_defs",
         "+proj=utm +zone=35 +datum=WGS84", 1, 0, 0, 27, false},
    };
    return j;
}

std::filesystem::path folder()
{
    static const std::filesystem::path f = [] {
        auto p = std::filesystem::temp_directory_path() / ("kv_bench_transform_" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return f;
}

std::filesystem::path input(const job &j)
{
    return folder() / (std::string(j.name) + ".in");
}
std::filesystem::path oursout(const job &j)
{
    return folder() / (std::string(j.name) + ".ours");
}
std::filesystem::path cs2csout(const job &j)
{
    return folder() / (std::string(j.name) + ".cs2cs");
}

// easting northing, one point a line, as cs2cs reads a projected system.
void makeinput(const job &j)
{
    if (std::filesystem::exists(input(j)))
        return;
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> lat(41.3, 44.1), lon(j.zone == 35 ? 24.0 : 25.5, 28.5);
    std::string text;
    text.reserve(pointcount * 28);
    char buf[64];
    for (int i = 0; i < pointcount; ++i) {
        int32_t zone = j.zone;
        double x = lat(rng) * degtorad, y = lon(rng) * degtorad, z = 0;
        trans::TRANS(8, j.system, 1, j.kind, trans::notapplicable, j.width, trans::notapplicable, zone, x, y,
                     z);
        text.append(buf, std::snprintf(buf, sizeof buf, "%.3f %.3f\n", y, x));
    }
    std::ofstream(input(j), std::ios::binary) << text;
}

std::string readall(const std::filesystem::path &p)
{
    std::string text(std::filesystem::file_size(p), '\0');
    std::ifstream(p, std::ios::binary).read(text.data(), std::streamsize(text.size()));
    return text;
}

char *put(char *at, double v)
{
    return std::to_chars(at, at + 32, v, std::chars_format::fixed, 4).ptr;
}

// Reads the points, converts them through the table and writes them as cs2cs
// does with -f %.4f: "a<TAB>b 0.0000".
void ours(const job &j)
{
    const std::string text = readall(input(j));
    const tcstransform &cell = *transtables().cell(j.source, j.target);
    std::string out;
    out.resize(text.size() / 2 * 3 + 64);
    char *w = out.data();
    const char *p = text.data(), *end = p + text.size();
    while (p < end) {
        double east = 0, north = 0;
        p = std::from_chars(p, end, east).ptr;
        while (p < end && *p == ' ')
            ++p;
        p = std::from_chars(p, end, north).ptr;
        while (p < end && (*p == '\n' || *p == '\r'))
            ++p;
        tnortheast r;
        cell.apply({north, east}, r);
        if (static_cast<size_t>(w - out.data()) + 80 > out.size()) {
            const size_t used = w - out.data();
            out.resize(out.size() * 2);
            w = out.data() + used;
        }
        w = put(w, j.targetnorthfirst ? r.n : r.e);
        *w++ = '\t';
        w = put(w, j.targetnorthfirst ? r.e : r.n);
        std::memcpy(w, " 0.0000\n", 8);
        w += 8;
    }
    out.resize(w - out.data());
    std::ofstream(oursout(j), std::ios::binary) << out;
}

void BM_ours(benchmark::State &state)
{
    const job &j = jobs()[state.range(0)];
    state.SetLabel(j.name);
    startcoordsystems();
    makeinput(j);
    for (auto _ : state)
        ours(j);
    state.SetItemsProcessed(state.iterations() * pointcount);
}

void BM_cs2cs(benchmark::State &state)
{
    const job &j = jobs()[state.range(0)];
    state.SetLabel(j.name);
    if (!std::filesystem::exists(cs2cs)) {
        state.SkipWithError("cs2cs is not installed (Debian proj-bin)");
        return;
    }
    startcoordsystems();
    makeinput(j);
    // A proj-string system goes in PROJ's own "from +to to" form, word by word.
    const std::string systems = j.from.starts_with("+") ? j.from + " +to " + j.to : j.from + " " + j.to;
    const std::string run =
        std::string(cs2cs) + " -f %.4f " + systems + " < " + input(j).string() + " > " + cs2csout(j).string();
    for (auto _ : state)
        if (std::system(run.c_str()) != 0) {
            state.SkipWithError("cs2cs failed");
            return;
        }
    state.SetItemsProcessed(state.iterations() * pointcount);
}

BENCHMARK(BM_ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_cs2cs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Largest distance between our output and cs2cs's, metres.
void compare(const job &j)
{
    std::istringstream a(readall(oursout(j))), b(readall(cs2csout(j)));
    double worst = 0, x1, y1, z1, x2, y2, z2;
    long n = 0;
    while (a >> x1 >> y1 >> z1 && b >> x2 >> y2 >> z2) {
        worst = std::max(worst, std::hypot(x1 - x2, y1 - y2));
        ++n;
    }
    std::printf("%s: %ld points, largest difference from cs2cs %.4f m\n", j.name, n, worst);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const job &j : jobs())
        if (std::filesystem::exists(oursout(j)) && std::filesystem::exists(cs2csout(j)))
            compare(j);
    std::filesystem::remove_all(folder());
    return 0;
}
