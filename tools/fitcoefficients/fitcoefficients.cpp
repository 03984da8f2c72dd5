// Fits the polynomial coefficient sets of the transformation table and writes
// them as geodesy/coefficients.cpp:
//     bin/fitcoefficients geodesy/coefficients.cpp
//
// Every pair of the table whose both systems have a published definition gets
// a quartic fitted by least squares to points computed by the transformation
// library (our own projections and datum shifts) on a grid over the country.
// The sets are checked on a second grid between the fitting points, and the
// largest residual of both grids is written beside each set. The pairs with a
// 1970 zone have no definition to fit to; the national 1970 K3 -> K5 set and the
// 1950 zone 8 -> Sofia shift are written as they are.
#include "geodesy/cstransform.h"
#include "platform/trans/trans.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Computes matching points in two plane systems, fits one quartic set per direction between them
// and builds the text of a C++ table from the results. main runs each pair through sys and project
// to get parallel lists, in which index i is the same ground point. fit turns the lists into
// offsets from their centres and has solve find the coefficients; worst then measures them with
// the library's own evaluator. The text grows in one string that reaches the disk only after the
// last pair, so a failed projection or centre check leaves an earlier output as it was.
constexpr int32_t na = trans::notapplicable;
// Offsets from the centre are divided by this before they are raised to powers. A point 260 km
// from the centre gives 2.6, whose fourth power is about 46, so the columns of the least squares
// matrix stay of similar size. Coefficients are valid only with the same divisor, as in worst.
constexpr double unit = 100000.0;

// The country's extent, degrees.
constexpr double south = 41.2, north = 44.25, west = 22.3, east = 28.7;
// Points along each side, so 41 points make 40 cells and the check grid has 40 x 40 cell centres.
// The header text in main spells out both sizes and must change together with this value.
constexpr int gridsize = 41;

// The codes trans::TRANS takes for one side of a transformation; geographic coordinates have na
// for width and zone.
struct codes {
    int32_t system, kind, width, zone;
};

// One row per system: index is the number used in the pair table, and plane and geographic carry
// the same system code, so projecting from one to the other involves no datum shift.
struct systemdef {
    int32_t index;
    codes plane;
    codes geographic;
    tnortheast offset; // added to the plane coordinates (the Sofia system)
    const char *name;
};

// Row 10 has the plane codes of row 4 and differs only in its offset: northing 4698733.1197 in
// zone 8 becomes 18733.1197 in the Sofia system.
const systemdef systems[] = {
    {4, {1, 0, 0, 24}, {1, 1, na, na}, {}, "1950 zone 8"},
    {5, {1, 0, 0, 27}, {1, 1, na, na}, {}, "1950 zone 9"},
    {8, {6, 3, 1, 34}, {6, 1, na, na}, {}, "WGS84 UTM 34"},
    {9, {6, 3, 1, 35}, {6, 1, na, na}, {}, "WGS84 UTM 35"},
    {10, {1, 0, 0, 24}, {1, 1, na, na}, {-4680000, -8400000}, "Sofia"},
    {11, {8, 3, 1, 34}, {8, 1, na, na}, {}, "2005 UTM 34"},
    {12, {8, 3, 1, 35}, {8, 1, na, na}, {}, "2005 UTM 35"},
};

// The reference points into the static table, so it stays valid for the whole run. An unknown
// index ends the program before the output file is opened.
const systemdef &sys(int32_t index)
{
    for (const systemdef &s : systems)
        if (s.index == index)
            return s;
    std::fprintf(stderr, "no definition of system %d\n", index);
    std::exit(1);
}

// Source first, target second. The inverse is fitted from the same entry, so a pair is listed in
// one direction only, and both numbers must have a row in systems.
const std::pair<int32_t, int32_t> fittedpairs[] = {{4, 8}, {4, 9},  {4, 11}, {4, 12}, {5, 8},
                                                   {5, 9}, {5, 11}, {5, 12}, {8, 10}};

// From geographic coordinates (degrees) on the datum of `from` to the plane of `to`.
tnortheast project(const systemdef &from, const systemdef &to, double lat, double lon)
{
    // With from and to the same system this is a plain projection; with different ones the datum
    // shift is included. main uses both forms to get the two positions of one point.
    const codes &a = from.geographic, &b = to.plane;
    int32_t zone = b.zone;
    // Latitude goes in as x and longitude as y, both in radians, at height zero. The call replaces
    // them with northing and easting, which is why the return statement reads x as n.
    double x = lat * degtorad, y = lon * degtorad, z = 0;
    if (trans::TRANS(a.system, b.system, a.kind, b.kind, a.width, b.width, a.zone, zone, x, y, z) !=
        trans::ok) {
        std::fprintf(stderr, "%s -> %s: %s\n", from.name, to.name, trans::lasterror().c_str());
        std::exit(1);
    }
    return {x + to.offset.n, y + to.offset.e};
}

// The order of the terms is a contract with evalpolynomial: coefficient k belongs to term k, with
// index 1 for u and 2 for v, as the three-term Sofia set in given shows. There are 1 + 2 + 3 + 4 +
// 5 = 15 terms up to the fourth degree.
std::array<long double, maxterms> terms(long double u, long double v)
{
    return {1,
            u,
            v,
            u * u,
            v * v,
            u * v,
            u * u * u,
            v * v * v,
            u * u * v,
            u * v * v,
            u * u * u * u,
            v * v * v * v,
            u * u * u * v,
            u * v * v * v,
            u * u * v * v};
}

// Least squares by Householder reflections (the normal equations of a quartic
// lose too many digits).
tcoefficients solve(std::vector<std::array<long double, maxterms>> a, std::vector<long double> b)
{
    // Both arguments are copies because the elimination overwrites them. There must be at least
    // maxterms rows and as many values in b as rows.
    const size_t rows = a.size();
    // Pass k reflects the rows from k down so that column k becomes zero below the diagonal.
    // Reflections keep lengths, so the least squares solution does not change.
    for (int k = 0; k < maxterms; ++k) {
        long double norm = 0;
        for (size_t i = k; i < rows; ++i)
            norm += a[i][k] * a[i][k];
        norm = std::sqrt(norm);
        // The sign is opposite to that of the diagonal element so that v[k] adds two magnitudes
        // instead of cancelling digits. For a column (3, 4) the norm is 5, alpha is -5 and v is
        // (8, 4); with vv = 80 and dot = 40 the column becomes (-5, 0).
        const long double alpha = a[k][k] > 0 ? -norm : norm;
        std::vector<long double> v(rows, 0);
        for (size_t i = k; i < rows; ++i)
            v[i] = a[i][k];
        v[k] -= alpha;
        // The points must give independent columns: a column that is zero from row k down makes vv
        // zero, and the divisions below then produce NaN.
        long double vv = 0;
        for (size_t i = k; i < rows; ++i)
            vv += v[i] * v[i];
        // Columns left of k are already zero in these rows. Column k itself is included because
        // its new diagonal value is needed in the back substitution; v is a separate copy, so
        // changing the column does not disturb it.
        for (int j = k; j < maxterms; ++j) {
            long double dot = 0;
            for (size_t i = k; i < rows; ++i)
                dot += v[i] * a[i][j];
            for (size_t i = k; i < rows; ++i)
                a[i][j] -= 2 * dot / vv * v[i];
        }
        // The right side gets the same reflection, otherwise it would no longer belong to the
        // reduced matrix.
        long double dot = 0;
        for (size_t i = k; i < rows; ++i)
            dot += v[i] * b[i];
        for (size_t i = k; i < rows; ++i)
            b[i] -= 2 * dot / vv * v[i];
    }
    std::array<long double, maxterms> x{};
    // Back substitution runs upwards because row k needs the unknowns after k. Only the first
    // maxterms rows count; what is left in the later rows of b is the misfit.
    for (int k = maxterms - 1; k >= 0; --k) {
        long double s = b[k];
        for (int j = k + 1; j < maxterms; ++j)
            s -= a[k][j] * x[j];
        x[k] = s / a[k][k];
    }
    tcoefficients out;
    for (int k = 0; k < maxterms; ++k)
        out[k] = double(x[k]);
    return out;
}

// Maps an offset from centre, in units of 100000, to an offset from targetcentre in the same
// units, with one polynomial for the northing and one for the easting.
struct fitresult {
    tnortheast centre;
    tnortheast targetcentre;
    tcoefficients north, east;
};

// Both lists must be non-empty, of equal length and in the same point order. Swapping the
// arguments gives the set for the opposite direction.
fitresult fit(const std::vector<tnortheast> &from, const std::vector<tnortheast> &to)
{
    fitresult r;
    for (size_t i = 0; i < from.size(); ++i) {
        r.centre.n += from[i].n / from.size();
        r.centre.e += from[i].e / from.size();
        r.targetcentre.n += to[i].n / to.size();
        r.targetcentre.e += to[i].e / to.size();
    }
    // Centres rounded to a tenth of a millimetre, like the national data.
    for (tnortheast *c : {&r.centre, &r.targetcentre}) {
        // The rounding comes before the offsets are formed, so the coefficients belong to exactly
        // the centres that are printed with four decimals. Rounding only in the output would shift
        // the results by up to 0.05 mm in each coordinate.
        c->n = std::round(c->n * 1e4) / 1e4;
        c->e = std::round(c->e * 1e4) / 1e4;
    }
    std::vector<std::array<long double, maxterms>> a;
    std::vector<long double> bn, be;
    for (size_t i = 0; i < from.size(); ++i) {
        a.push_back(terms((from[i].n - r.centre.n) / unit, (from[i].e - r.centre.e) / unit));
        bn.push_back((to[i].n - r.targetcentre.n) / unit);
        be.push_back((to[i].e - r.targetcentre.e) / unit);
    }
    // Both calls need the same matrix, which survives the first one because solve works on a copy.
    r.north = solve(a, bn);
    r.east = solve(a, be);
    return r;
}

// Returns the largest distance between computed and true positions, in metres. It accepts points
// that took no part in the fit, and gives 0 for empty lists.
double worst(const fitresult &r, const std::vector<tnortheast> &from, const std::vector<tnortheast> &to)
{
    double w = 0;
    for (size_t i = 0; i < from.size(); ++i) {
        const double u = (from[i].n - r.centre.n) / unit, v = (from[i].e - r.centre.e) / unit;
        const double n = r.targetcentre.n + unit * evalpolynomial(r.north, maxterms, u, v);
        const double e = r.targetcentre.e + unit * evalpolynomial(r.east, maxterms, u, v);
        // The two errors are combined into a distance: 3 mm north and 4 mm east count as 5 mm.
        w = std::max(w, std::hypot(n - to[i].n, e - to[i].e));
    }
    return w;
}

std::string number(double v)
{
    char buf[40];
    // Seventeen significant digits bring back the same double when the generated source is
    // compiled.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    std::string s = buf;
    // Whole values print without a point, so 1 becomes 1.0; a value such as 1e-05 is left alone.
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

// Centres to a tenth of a millimetre, bounds to the millimetre.
std::string point(tnortheast p, int decimals)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "{%.*f, %.*f}", decimals, p.n, decimals, p.e);
    return buf;
}

std::string set(const tcoefficients &c)
{
    std::string s = "{";
    for (int i = 0; i < maxterms; ++i)
        s += (i ? ", " : "") + number(c[i]);
    return s + "}";
}

// Pasted as it stands inside the array, so each entry ends with a comma. The order is the two
// systems, the number of terms, source and target centre, forward north and east, inverse north
// and east, then the source and target maximum and the source and target minimum. The rows built
// in main must follow the same order.
const char *given = R"(    // 1970 K3 -> 1970 K5: national data.
    {0,
     1,
     15,
     {4675881.0095, 8664113.6779},
     {4697587.0211, 9404050.1287},
     {3.882264027080337e-6, 0.9992851316146301, -0.03806889142135902, 1.332450694554942e-4,
      -1.332168001048360e-4, -1.662614568548737e-5, 6.885048892856633e-7, 7.172289664276837e-8,
      -1.782326881488210e-7, -1.998130142784957e-6, -7.050740829741436e-9, -2.422264403783459e-8,
      1.929956432842457e-9, 4.960350622314129e-8, -8.720189208365866e-8},
     {5.159156809095591e-8, 0.03806887820272699, 0.9992851346106148, 8.289631974237578e-6,
      -8.300210329645008e-6, 2.664542643515205e-4, 5.569896222397768e-8, -6.512745128832694e-7,
      2.020241156782137e-6, -1.695162673402546e-7, 3.665857119193748e-8, -4.615173485859330e-8,
      1.117259519228703e-8, -3.843097657057995e-9, 4.894177073671752e-8},
     {-3.881375156653441e-6, 0.9992651331102121, 0.03806812944030694, -1.333193988570939e-4,
      1.332915556450970e-4, -1.385401724231617e-5, -6.539941330533905e-7, 2.714063746614804e-8,
      -1.233567234203712e-7, 1.896237876512203e-6, 6.292136193810563e-9, 2.455655246044367e-8,
      -8.049311823981913e-9, -4.665707165001780e-8, 8.754838284155518e-8},
     {9.623672043050526e-8, -0.03806811622523203, 0.9992651301112647, 6.950813544296850e-6,
      -6.939172498769105e-6, -2.666019727057922e-4, 4.537578272395777e-8, 6.171360979928206e-7,
      -1.916148979101323e-6, -1.286559038627431e-7, -3.645143224061474e-8, 4.516022327978406e-8,
      -1.088427492953584e-8, -6.918487726767131e-9, -5.341013682738174e-8},
     {4733059.419, 8727117.797},
     {4754098.016, 9465460.414},
     {4618984.339, 8602101.95},
     {4641368.312, 9341661.92}},
    // 1950 zone 8 -> Sofia: the same plane shifted by 4 680 000 and 8 400 000.
    {4,
     10,
     3,
     {4698733.1197, 8500000.0},
     {18733.1197, 100000.0},
     {0.0, 1.0, 0.0},
     {0.0, 0.0, 1.0},
     {0.0, 1.0, 0.0},
     {0.0, 0.0, 1.0},
     {4820297.51, 8667426.981},
     {140297.51, 267426.981},
     {4577673.231, 8332573.021},
     {-102326.769, -67426.979}},
)";

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fitcoefficients geodesy/coefficients.cpp\n");
        return 2;
    }
    // The extent is printed from the constants, so the header of the generated file follows the
    // grid when they change.
    char extent[160];
    std::snprintf(extent, sizeof extent, "latitude %g ... %g and longitude %g ... %g", south, north, west,
                  east);
    std::string out = "// Written by tools/fitcoefficients; run it again rather than editing this file.\n"
                      "//\n"
                      "// Quartic sets fitted by least squares to the transformation library's own\n"
                      "// projections and datum shifts (Pulkovo 1942(83) to BGS2005, EPSG:7806; BGS2005\n"
                      "// and WGS84 taken as equal, EPSG:8890) on a 41 x 41 grid of\n// " +
                      std::string(extent) +
                      ",\n// checked on the 40 x 40 grid between. Centres are the means of the points;\n"
                      "// the area bounds enclose them.\n"
                      "#include \"geodesy/transtable.h\"\n\n"
                      "namespace\n{\n\n"
                      "const tfittedpair pairs[] = {\n";
    out += given;

    for (const auto &[s, t] : fittedpairs) {
        const systemdef &from = sys(s), &to = sys(t);
        std::vector<tnortheast> fs, ft, cs, ct;
        for (int i = 0; i < gridsize; ++i)
            for (int j = 0; j < gridsize; ++j) {
                // Each position is computed from its index instead of by repeated adding, so
                // rounding does not build up towards the far edge. The steps are 0.07625 degrees
                // of latitude and 0.16 of longitude.
                const double lat = south + (north - south) * i / (gridsize - 1);
                const double lon = west + (east - west) * j / (gridsize - 1);
                fs.push_back(project(from, from, lat, lon));
                ft.push_back(project(from, to, lat, lon));
                // The last row and column have no cell beyond them. The first check point is half
                // a step in, at latitude 41.238125 and longitude 22.38.
                if (i + 1 < gridsize && j + 1 < gridsize) {
                    const double clat = lat + (north - south) / (gridsize - 1) / 2;
                    const double clon = lon + (east - west) / (gridsize - 1) / 2;
                    cs.push_back(project(from, from, clat, clon));
                    ct.push_back(project(from, to, clat, clon));
                }
            }
        // The inverse is a fit of its own with the lists swapped, not an algebraic inverse, so
        // going there and back does not return exactly to the start.
        const fitresult fwd = fit(fs, ft), inv = fit(ft, fs);
        // Both directions share the centres of the forward fit.
        fitresult back = inv;
        // A row stores one pair of centres for both directions, so inverse coefficients made for
        // other centres would give shifted results. The exact comparison works because both fits
        // add and round the same values in the same order.
        if (inv.centre.n != fwd.targetcentre.n || inv.centre.e != fwd.targetcentre.e ||
            inv.targetcentre.n != fwd.centre.n || inv.targetcentre.e != fwd.centre.e) {
            std::fprintf(stderr, "centres differ\n");
            return 1;
        }
        const double wf = std::max(worst(fwd, fs, ft), worst(fwd, cs, ct));
        const double wi = std::max(worst(back, ft, fs), worst(back, ct, cs));
        // The limits start far outside the range of the coordinates, so the first point replaces
        // all of them.
        tnortheast smin{1e300, 1e300}, smax{-1e300, -1e300}, tmin = smin, tmax = smax;
        for (size_t i = 0; i < fs.size(); ++i) {
            smin = {std::min(smin.n, fs[i].n), std::min(smin.e, fs[i].e)};
            smax = {std::max(smax.n, fs[i].n), std::max(smax.e, fs[i].e)};
            tmin = {std::min(tmin.n, ft[i].n), std::min(tmin.e, ft[i].e)};
            tmax = {std::max(tmax.n, ft[i].n), std::max(tmax.e, ft[i].e)};
        }
        char comment[200];
        std::snprintf(comment, sizeof comment,
                      "    // %s -> %s; largest residual %.3f mm forward, %.3f mm inverse.\n", from.name,
                      to.name, wf * 1000, wi * 1000);
        // The offset 7 skips the four blanks, the two slashes and the blank after them, leaving
        // the plain text for the console.
        std::fprintf(stderr, "%s", comment + 7);
        out += comment;
        out += "    {" + std::to_string(s) + ", " + std::to_string(t) + ", 15, " + point(fwd.centre, 4) +
               ", " + point(fwd.targetcentre, 4) + ",\n     " + set(fwd.north) + ",\n     " + set(fwd.east) +
               ",\n     " + set(back.north) + ",\n     " + set(back.east) + ",\n     " + point(smax, 3) +
               ", " + point(tmax, 3) + ", " + point(smin, 3) + ", " + point(tmin, 3) + "},\n";
    }
    out += "};\n\n} // namespace\n\n"
           "std::span<const tfittedpair> fittedpairs()\n{\n    return pairs;\n}\n";

    // Binary mode keeps the line ends as single newline characters on Windows too.
    std::FILE *f = std::fopen(argv[1], "wb");
    // The close is checked as well, since buffered text may reach the disk only then and fail for
    // lack of space.
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
