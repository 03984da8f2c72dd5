/*
 * Draws the nested sheets of four coordinate zones over a map window, and works out the corner of
 * a sheet from its name. A drawing visits the zones switched on in the mask; in each it rules the
 * finer grids, then descends from the 40 km sheets into their parts, handing down name, corner and
 * colour. Zone coordinates stay in double until place() applies the zone's matrix and the origin,
 * so drawzone() has to set the matrix and the trimmed bounds before it draws. Once an abort poll
 * succeeds, stopped_ stays set and unwinds the nested loops.
 */
#include "mapdoc/paint/sheetgrid.h"

#include "foundation/codepage.h"
#include "foundation/fill.h"
#include "foundation/geometry.h"
#include "foundation/realcanvas.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "mapdoc/elements/texts.h"

#include <array>
#include <bitset>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Nine rows and nine columns of 40 km sheets: 9 * 40000 = 360000.
constexpr double zonesize = 360000;
constexpr double sheet40 = 40000;
constexpr double sheet25 = 2500;
// A palette index like colourbase. The largest base, 9, plus the largest step, 5, gives 14, so
// this colour stays apart from those of the zones.
constexpr int boundarycolour = 15;

struct tgridpoint {
    double x = 0, y = 0;
};

struct tzone1970 {
    // Becomes the digit after "K-" in the sheet names.
    int32_t number;
    // South-west, north-west, north-east, south-east.
    std::array<tgridpoint, 4> corners;
    // Widths cut off the sides of the 360 km square. K-3 is drawn from easting 8380000 + 40000 =
    // 8420000 to 8380000 + 360000 - 45000 = 8695000.
    double trimnorth, trimsouth, trimeast, trimwest;
    // Bit 10 * row + column is set for a sheet that is drawn. Rows count from the north and
    // columns from the west, both from 1.
    std::bitset<256> sheets;
    // An open polyline in zone coordinates: neighbouring points are joined, the last is not led
    // back to the first. It may be empty.
    std::vector<tfloatpoint> boundary;
    // Palette index of the zone frame; the sheets and grid lines inside it use the next five.
    int colourbase;
};

// Both ends of a range belong to it, so {22, 26} sets five bits. The bitset throws on a number
// above 255.
std::bitset<256> sheetset(std::initializer_list<std::pair<int, int>> ranges)
{
    std::bitset<256> set;
    for (const auto &[first, last] : ranges)
        for (int n = first; n <= last; ++n)
            set.set(size_t(n));
    return set;
}

tzone1970 makezone(int32_t number, double west, double south, int colourbase, double trimnorth,
                   double trimsouth, double trimeast, double trimwest, std::bitset<256> sheets,
                   std::vector<tfloatpoint> boundary)
{
    // The values go to the fields by position, and colourbase comes last here although it is an
    // early parameter. A field added to tzone1970 has to be added at the same place in this list.
    return tzone1970{number,
                     {{{west, south},
                       {west, south + zonesize},
                       {west + zonesize, south + zonesize},
                       {west + zonesize, south}}},
                     trimnorth,
                     trimsouth,
                     trimeast,
                     trimwest,
                     sheets,
                     std::move(boundary),
                     colourbase};
}

// K-3, K-5, K-7, K-9.
const std::array<tzone1970, 4> &zones()
{
    // The order is fixed: draw() uses the index both as the shift from the K-3 bit of the mask and
    // as the index into the matrices of zonesetup().
    static const std::array<tzone1970, 4> table = {
        makezone(3, 8380000, 4480000, 3, 30000, 165000, 45000, 40000,
                 sheetset({{12, 13}, {22, 26}, {32, 37}, {42, 48}, {55, 58}}), {}),
        makezone(5, 9380000, 4340000, 5, 10000, 160000, 80000, 10000,
                 sheetset({{11, 17}, {21, 26}, {31, 37}, {41, 44}, {46, 46}, {51, 53}}),
                 {{9430000, 4685000}, {9430000, 4667500}, {9400000, 4667500}}),
        makezone(7, 9400000, 4460000, 8, 0, 190000, 40000, 20000,
                 sheetset({{13, 16}, {21, 28}, {31, 38}, {41, 47}, {52, 57}}),
                 {{9640000, 4650000},
                  {9450000, 4650000},
                  {9450000, 4670000},
                  {9420000, 4670000},
                  {9420000, 4722500}}),
        makezone(9, 8360000, 4320000, 9, 29000, 120000, 70000, 40000,
                 sheetset({{12, 15}, {22, 28}, {32, 38}, {42, 48}, {53, 58}, {63, 68}}),
                 {{8650000, 4480000},
                  {8650000, 4480000},
                  {8650000, 4610000},
                  {8560000, 4610000},
                  {8560000, 4650000},
                  {8467500, 4650000}}),
    };
    return table;
}

struct tzonematrices {
    // A: K-3 to K-5, B: K-3 to K-7, C: K-3 to K-9, D: K-5 to K-9, E: K-5 to K-7.
    tmatrix a{0.999207973f, 0.0381040014f, 568629.688f, -0.0381009988f, 0.99920702f, 355524.875f};
    // The translation is large because the matrices work on full zone coordinates, before the
    // origin is taken off.
    tmatrix b{0.999348998f, 0.0364409983f, 594698.188f, -0.0364449993f, 0.999348998f, 304845.188f};
    tmatrix c{1.00008595f, 0.00260000001f, -21397.9609f, -0.00260200002f, 1.00008595f, -14821.0703f};
    tmatrix d{0.999383986f, -0.0349280015f, -578569.125f, 0.0349269994f, 0.999381006f, -384265.25f};
    tmatrix e{1.00003195f, -0.00196400005f, 28437.0195f, 0.00196400005f, 1.00003195f, -54307.6797f};
    tmatrix ai, bi, ci, di, ei;

    tzonematrices()
    {
        // Each pair of zones has one measured direction; the opposite one is its inverse, computed
        // once when zonematrices() is first called.
        a.invert(ai);
        b.invert(bi);
        c.invert(ci);
        d.invert(di);
        e.invert(ei);
    }
};

const tzonematrices &zonematrices()
{
    static const tzonematrices m;
    return m;
}

// By sheet kind, the matrix each zone K-3, K-5, K-7, K-9 is drawn through;
// null for a zone drawn in its own coordinates.
std::array<const tmatrix *, 4> zonesetup(uint8_t kind)
{
    // The returned pointers lead into this static object, so they stay valid for the whole
    // drawing.
    const tzonematrices &m = zonematrices();
    switch (kind) {
    case 1:
        // The matrices b, c and a lead away from K-3, so a K-3 map takes their inverses to bring
        // the other zones in.
        return {nullptr, &m.ai, &m.bi, &m.ci};
    case 2:
        // Only a already ends in K-5; d and e start there and are used inverted.
        return {&m.a, nullptr, &m.ei, &m.di};
    case 3:
        return {&m.b, &m.e, nullptr, nullptr};
    case 4:
        return {&m.c, &m.d, nullptr, nullptr};
    default: // kind 0, and any kind a damaged file may bring
        return {};
    }
}

// Offsets of the four quarters of a sheet, in letter or digit order, in half sizes.
constexpr std::array<std::array<int, 2>, 4> quarters = {{{0, 1}, {1, 1}, {0, 0}, {1, 0}}};

constexpr uint8_t mikcapital = 128;  // А, Б, В, Г
constexpr uint8_t miksmall = 160;    // а, б, в, г
constexpr uint8_t wincapital = 0xC0; // А, Б, В, Г in Windows-1251
constexpr uint8_t winsmall = 0xE0;   // а, б, в, г in Windows-1251

// One sheet while it is drawn: its south-west corner, size and name (its own
// letter or number after those of its parents, letters in MIK).
struct tsheet {
    double x, y, size;
    std::string name;

    // Takes q from 0 to 3: north-west, north-east, south-west, south-east. A 40 km sheet at
    // 8540000, 4720000 has its quarter 1 at 8560000, 4740000 with size 20000.
    tsheet quarter(int q, std::string_view suffix) const
    {
        const double half = size / 2;
        return tsheet{x + quarters[size_t(q)][0] * half, y + quarters[size_t(q)][1] * half, half,
                      name + std::string(suffix)};
    }
};

// The state of one drawing, kept from its start to its end.
class tgriddrawing
{
  public:
    tgriddrawing(trealcanvas &canvas, double originx, double originy, uint16_t mask)
        : canvas_(canvas), originx_(originx), originy_(originy), mask_(mask)
    {
    }

    void draw(uint8_t kind)
    {
        const std::array<const tmatrix *, 4> setup = zonesetup(kind);
        for (size_t z = 0; z < zones().size() && !stopped_; ++z)
            if (on(sheetgridk3 << z))
                drawzone(zones()[z], setup[z]);
    }

  private:
    bool on(unsigned bits) const { return (mask_ & bits) != 0; }

    // The answer is sticky: stopped_ is set here and not cleared again, so callers may test the
    // flag alone after a nested call.
    bool poll()
    {
        if (canvas_.aborted())
            stopped_ = true;
        return stopped_;
    }

    tfloatpoint place(double x, double y) const
    {
        if (matrix_) {
            const tmatrix &m = *matrix_;
            // The matrix elements are widened first. At eastings above 8388608 a float can only
            // hold whole numbers, so the products and sums need double.
            const double tx = double(m.a) * x + double(m.b) * y + double(m.c);
            const double ty = double(m.d) * x + double(m.e) * y + double(m.f);
            x = tx;
            y = ty;
        }
        // Narrowed to float only after the origin is taken off, when the numbers are small enough
        // to keep their fractions.
        return tfloatpoint{float(x - originx_), float(y - originy_)};
    }

    void line(int colour, double x1, double y1, double x2, double y2)
    {
        const tfloatpoint p = place(x1, y1), q = place(x2, y2);
        drawlinecolor(canvas_, palettecolor(tcolor(colour)), p.x, p.y, q.x, q.y);
    }

    void frame(int colour, double west, double south, double east, double north)
    {
        line(colour, west, south, west, north);
        line(colour, west, north, east, north);
        line(colour, east, north, east, south);
        line(colour, east, south, west, south);
    }

    void name(uint8_t texttype, int colour, double x, double y, std::string_view mikname)
    {
        const tfloatpoint p = place(x, y);
        // The sheet letters are MIK codes; the fonts and every text of the map are Windows-1251.
        drawtextat(stopped_, canvas_, texttype, 5, p.x, p.y, -0.2f, 0, miktowin(mikname),
                   palettecolor(tcolor(colour)));
    }

    // The abort poll before each sheet, then whether the sheet's box meets the window.
    bool begin(const tsheet &s)
    {
        if (poll())
            return false;
        // A false answer drops the sheet with everything inside it, so the finer levels are not
        // even built for sheets outside the window.
        const tfloatpoint sw = place(s.x, s.y), ne = place(s.x + s.size, s.y + s.size);
        return rectinwindow(canvas_, sw.x, sw.y, ne.x, ne.y);
    }

    // Compares in the zone's own coordinates, before any matrix. Sheets that merely touch the
    // trimmed bounds do not count: in K-3 column 1 ends at 8420000, which is west_ itself, so its
    // sheets get no name.
    bool meets(const tsheet &s) const
    {
        return s.y < north_ && s.y + s.size > south_ && s.x < east_ && s.x + s.size > west_;
    }

    void drawzone(const tzone1970 &zone, const tmatrix *matrix)
    {
        matrix_ = matrix;
        const tgridpoint &sw = zone.corners[0];
        west_ = sw.x + zone.trimwest;
        east_ = sw.x + zonesize - zone.trimeast;
        south_ = sw.y + zone.trimsouth;
        north_ = sw.y + zonesize - zone.trimnorth;
        const int a = zone.colourbase;

        constexpr std::array<std::pair<unsigned, double>, 4> levels = {
            {{sheetgrid2500, 2500}, {sheetgrid5000, 5000}, {sheetgrid10000, 10000}, {sheetgrid20000, 20000}}};
        for (size_t i = 0; i < levels.size(); ++i)
            if (on(levels[i].first)) {
                // Gives the 2.5 km lines colour a + 5 and the 20 km lines a + 2. The names of the
                // 5, 10 and 20 km sheets reach the same colours as their lines by adding 1 per
                // level on the way down.
                gridlines(levels[i].second, a + 5 - int(i));
                if (stopped_)
                    return;
            }

        // Any sheet size needs this walk, since the smaller sheets are reached only through their
        // 40 km parent. The zone bit alone does not.
        if (on(sheetgrid2500 | sheetgrid5000 | sheetgrid10000 | sheetgrid20000 | sheetgrid40000))
            for (int column = 1; column <= 9; ++column)
                for (int row = 1; row <= 9; ++row) {
                    const int number = 10 * row + column;
                    if (!zone.sheets.test(size_t(number)))
                        continue;
                    char rc[8];
                    std::snprintf(rc, sizeof rc, "%02d", number);
                    // Row 1 is the northernmost, hence 9 - row. Sheet 35 of K-3 lies at 8380000 +
                    // 4 * 40000 = 8540000 and 4480000 + 6 * 40000 = 4720000.
                    drawsheet40(tsheet{sw.x + (column - 1) * sheet40, sw.y + (9 - row) * sheet40, sheet40,
                                       "K-" + std::to_string(zone.number) + "-" + rc},
                                a + 1);
                    if (stopped_ || poll())
                        return;
                }

        if (on(sheetgridzone))
            frame(a, west_, south_, east_, north_);
        for (size_t i = 1; i < zone.boundary.size(); ++i)
            line(boundarycolour, zone.boundary[i - 1].x, zone.boundary[i - 1].y, zone.boundary[i].x,
                 zone.boundary[i].y);
    }

    // Lines from the trimmed bounds on, over the whole drawn part; each runs
    // against the one before it, so that a pen plotter travels least.
    void gridlines(double step, int colour)
    {
        bool forward = true;
        for (int k = 0;; ++k) {
            // Multiplied out for each line instead of summed up, so no rounding piles up. A line
            // that falls exactly on north_ is still drawn.
            const double y = south_ + k * step;
            if (y > north_)
                break;
            forward ? line(colour, west_, y, east_, y) : line(colour, east_, y, west_, y);
            forward = !forward;
            if (poll())
                return;
        }
        forward = true;
        for (int k = 0;; ++k) {
            const double x = west_ + k * step;
            if (x > east_)
                break;
            forward ? line(colour, x, south_, x, north_) : line(colour, x, north_, x, south_);
            forward = !forward;
            if (poll())
                return;
        }
    }

    void drawsheet40(const tsheet &s, int c)
    {
        if (!begin(s))
            return;
        // The 2.5 km sheets are numbered straight through the 40 km sheet, 16 by 16, without
        // passing through its quarters.
        if (on(sheetgrid2500))
            for (int i = 0; i < 16; ++i)
                for (int j = 0; j < 16; ++j) {
                    char number[8];
                    // Numbers run eastwards from the north-west corner: i = 0, j = 0 gives (001),
                    // i = 15, j = 0 gives (016), and the south-east sheet is (256).
                    std::snprintf(number, sizeof number, "-(%03d)", 16 * j + i + 1);
                    drawsheet25(tsheet{s.x + sheet25 * i, s.y + sheet25 * (15 - j), sheet25, s.name + number},
                                c + 1);
                    if (stopped_ || poll())
                        return;
                }
        // Any of the three sizes leads through the 20 km sheets, because the smaller names are
        // built on theirs.
        if (on(sheetgrid5000 | sheetgrid10000 | sheetgrid20000))
            for (int q = 0; q < 4; ++q) {
                // Two characters without a closing zero, so the view below is given its length.
                const char suffix[] = {'-', char(mikcapital + q)};
                drawsheet20(s.quarter(q, std::string_view(suffix, 2)), c + 1);
                if (stopped_)
                    return;
            }
        // Only this size is framed sheet by sheet; the smaller ones get their edges from
        // gridlines(). A sheet cut by the trimmed bounds is framed whole.
        if (on(sheetgrid40000) && meets(s)) {
            frame(c, s.x, s.y, s.x + s.size, s.y + s.size);
            name(84, c, s.x + s.size - 800, s.y + s.size, s.name);
        }
    }

    void drawsheet20(const tsheet &s, int c)
    {
        if (!begin(s))
            return;
        if (on(sheetgrid5000 | sheetgrid10000))
            for (int q = 0; q < 4; ++q) {
                const char suffix[] = {'-', char(miksmall + q)};
                drawsheet10(s.quarter(q, std::string_view(suffix, 2)), c + 1);
                if (stopped_)
                    return;
            }
        if (on(sheetgrid20000) && meets(s))
            name(85, c, s.x + s.size - 200, s.y + s.size - 1000, s.name);
    }

    void drawsheet10(const tsheet &s, int c)
    {
        if (!begin(s))
            return;
        if (on(sheetgrid5000))
            for (int q = 0; q < 4; ++q) {
                const char suffix[] = {'-', char('1' + q)};
                drawsheet5(s.quarter(q, std::string_view(suffix, 2)), c + 1);
                if (stopped_)
                    return;
            }
        if (on(sheetgrid10000) && meets(s))
            name(86, c, s.x + s.size - 200, s.y + s.size - 500, s.name);
    }

    void drawsheet5(const tsheet &s, int c)
    {
        // The last level of the quarters: it has no children, so both tests can be made at once.
        if (begin(s) && meets(s))
            name(87, c, s.x + s.size - 100, s.y + s.size - 200, s.name);
    }

    void drawsheet25(const tsheet &s, int c)
    {
        if (begin(s) && meets(s))
            name(88, c, s.x + s.size, s.y + s.size, s.name);
    }

    trealcanvas &canvas_;
    double originx_, originy_;
    uint16_t mask_;
    // Also passed to drawtextat() as its abort flag.
    bool stopped_ = false;
    // Null while a zone is drawn in its own coordinates.
    const tmatrix *matrix_ = nullptr;
    double west_ = 0, east_ = 0, south_ = 0, north_ = 0;
};

// The south-west offset of quarter q of a sheet of the given size.
void addquarter(tsheetorigin &o, int q, double size)
{
    o.x += quarters[size_t(q)][0] * size / 2;
    o.y += quarters[size_t(q)][1] * size / 2;
}

} // namespace

tsheetorigin sheetorigin1970(std::string_view name)
{
    // Characters are read at fixed positions: zone 2, row 4, column 5, letters 7 and 9, digit 11.
    // Past the end the result is -1, which matches none of the tests below, so a short name simply
    // stops adding offsets.
    const auto at = [name](size_t i) { return i < name.size() ? int(uint8_t(name[i])) : -1; };
    const auto isdigit = [](int c) { return c >= '0' && c <= '9'; };

    tsheetorigin o;
    // These corners repeat those in zones(); the two have to change together.
    switch (at(2)) {
    case '3':
        o = {8380000, 4480000, 1};
        break;
    case '5':
        o = {9380000, 4340000, 2};
        break;
    case '7':
        o = {9400000, 4460000, 3};
        break;
    case '9':
        o = {8360000, 4320000, 4};
        break;
    default:
        o = {8360000, 4320000, 0};
        break;
    }

    const int r = at(4), c = at(5);
    // Both digits are needed. For "K-3-35-А-а-1" this step gives 8540000, 4720000; the three
    // quarters that follow add 20000, 10000 and 5000 to the northing and nothing to the easting,
    // ending at 8540000, 4755000.
    if (isdigit(r) && isdigit(c)) {
        o.x += (c - '0' - 1) * sheet40;
        o.y += (9 - (r - '0')) * sheet40;
    }

    // The Latin letters that look like the Cyrillic ones stand for them, and
    // so do the Windows-1251 letters that map files from V5.51 to V5.57 hold
    // (those bytes are frame characters in MIK, never part of a sheet name).
    int letter = at(7);
    // Latin B looks like the third Cyrillic letter, not the second, so it selects quarter 2, the
    // south-west one.
    if (letter == 'A')
        letter = mikcapital;
    else if (letter == 'B')
        letter = mikcapital + 2;
    else if (letter >= wincapital && letter <= wincapital + 3)
        letter = mikcapital + (letter - wincapital);
    // The size passed on is that of the parent sheet; addquarter() halves it.
    if (letter >= mikcapital && letter <= mikcapital + 3)
        addquarter(o, letter - mikcapital, 40000);

    int small = at(9);
    if (small == 'a')
        small = miksmall;
    else if (small == 'b')
        small = miksmall + 2;
    else if (small >= winsmall && small <= winsmall + 3)
        small = miksmall + (small - winsmall);
    if (small >= miksmall && small <= miksmall + 3)
        addquarter(o, small - miksmall, 20000);

    const int digit = at(11);
    if (digit >= '1' && digit <= '4')
        addquarter(o, digit - '1', 10000);
    return o;
}

void drawzonesheetgrid(double originx, double originy, uint8_t sheetkind, uint16_t mask, trealcanvas &canvas)
{
    // At least one zone bit is needed too: 160, which is 128 + 32, draws the 40 km sheets of K-3,
    // while 32 alone draws nothing.
    if (mask <= 1)
        return;
    tgriddrawing(canvas, originx, originy, mask).draw(sheetkind);
}

void drawzonesheetgrid(const tafile &map, trealcanvas &canvas)
{
    // The highest bit in use is bit 10, so 16 bits hold the whole mask.
    drawzonesheetgrid(map.originx, map.originy, map.sheetkind, uint16_t(shellsettings().ramki), canvas);
}
