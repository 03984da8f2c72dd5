// The exchange-file generator's inside, shared by its two units: the map
// (zemgen.cpp) and the tables (zemgen_tables.cpp). Not for the tests' use.
#pragma once

#include "tests/tools/zemgen.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zemgenimpl
{

// ---------------------------------------------------------------- basics

// splitmix64: the same stream on every platform, unlike <random>'s
// distributions.
class trng
{
  public:
    explicit trng(uint64_t seed) : state_(seed) {}
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }
    double range(double a, double b) { return a + (b - a) * uniform(); }
    // a..b inclusive
    int32_t pick(int32_t a, int32_t b) { return a + int32_t(next() % uint64_t(b - a + 1)); }
    bool chance(double p) { return uniform() < p; }

  private:
    uint64_t state_;
};

inline uint64_t mix(uint64_t seed, uint64_t a, uint64_t b = 0)
{
    trng r(seed ^ (a * 0xD6E8FEB86659FD93ull) ^ (b * 0xA0761D6478BD642Full));
    return r.next();
}

inline double round2(double v)
{
    return std::round(v * 100) / 100;
}

inline double round1(double v)
{
    return std::round(v * 10) / 10;
}

inline std::string mik(std::string_view win)
{
    return wintomik(win);
}

inline std::string intstr(int64_t v)
{
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

inline std::string fixstr(double v, int decimals)
{
    if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals))
        v = 0; // no "-0.0"
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, decimals);
    return std::string(b, r.ptr);
}

inline std::string padleft(std::string s, size_t width)
{
    if (s.size() < width)
        s.insert(0, width - s.size(), ' ');
    return s;
}

inline std::string intw(int64_t v, size_t width)
{
    return padleft(intstr(v), width);
}

inline std::string fixw(double v, size_t width, int decimals)
{
    return padleft(fixstr(v, decimals), width);
}

inline std::string quoted(std::string_view text, size_t width = 0)
{
    std::string q = "\"";
    for (char ch : text) {
        if (ch == '"')
            q += '\\';
        q += ch;
    }
    q += '"';
    return padleft(std::move(q), width);
}

// A record field: right-aligned in its width and never glued to the field
// before it, so that wide values still split at blanks.
inline void putfield(std::string &line, std::string_view value, size_t width)
{
    if (value.size() >= width)
        line += ' ';
    else
        line.append(width - value.size(), ' ');
    line += value;
}

class twriter
{
  public:
    explicit twriter(size_t reserve) { text_.reserve(reserve); }
    // The number the next line gets.
    int32_t next() const { return count_ + 1; }
    int32_t count() const { return count_; }
    void put(std::string_view line)
    {
        text_ += line;
        text_ += "\r\n";
        ++count_;
    }
    std::string take() { return std::move(text_); }

  private:
    std::string text_;
    int32_t count_ = 0;
};

// ---------------------------------------------------------------- geometry

struct tpt {
    double x = 0, y = 0; // x east, y north; local metres
};

struct tgline {
    int32_t code = 1;
    double width = -1; // written when 0 or more
    bool boundary = false;
    std::vector<tpt> pts;
    int32_t number = 0;
};

struct tlink {
    int32_t line;
    bool forward;
};

struct tgcontour {
    int32_t sub = -1;
    std::vector<tlink> ring;
    tpt label;
    double area = 0; // gross
    int64_t id = 0;
};

// A straight run of boundary between nodes; one line per pair of nodes.
struct tseam {
    bool horizontal = true;
    double fixed = 0; // y of a horizontal seam, x of a vertical one
    std::vector<double> nodes;
    std::vector<int32_t> lines;
};

struct tcomp {
    int32_t number = 0;
    int32_t col = 0, row = 0;
    double x0 = 0, y0 = 0;
    std::vector<double> bandy;             // r + 1 edges, bottom up
    std::vector<std::vector<double>> cuts; // per band: slice edges, west to east
    std::vector<int32_t> bandseams;        // per band edge 1..r-1 (index b - 1)
    std::vector<std::vector<int32_t>> cutlines;
    std::vector<int32_t> subs;
    tpt labelpoint;
};

struct tsub {
    int32_t comp = 0;
    std::string name; // Windows-1251
    bool forest = true;
    bool planted = false;
    int32_t parent = -1; // sub index of the contour it is cut out of
    std::vector<int32_t> contours;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // slice box (not for cut-outs)
    bool host = false;
    double net = 0;
    double docarea = 0;
    // PODOTDELI values
    int32_t vt = 1, vg = 1, vp = 1, pr = 1, pred = 1, dv = 0, age = 0, height = 0, diam = 0;
    int32_t profile = 0; // siteprofiles()
};

inline double ringarea(const std::vector<tgline> &lines, const std::vector<tlink> &ring)
{
    double sum = 0;
    bool first = true;
    tpt start, prev;
    for (const tlink &l : ring) {
        const std::vector<tpt> &p = lines[size_t(l.line)].pts;
        const size_t n = p.size();
        for (size_t k = 0; k < n; ++k) {
            const tpt q = l.forward ? p[k] : p[n - 1 - k];
            if (first) {
                start = prev = q;
                first = false;
                continue;
            }
            sum += (prev.x + q.x) * (q.y - prev.y);
            prev = q;
        }
    }
    sum += (prev.x + start.x) * (start.y - prev.y);
    return std::fabs(sum) / 2;
}

// ---------------------------------------------------------------- field lists

struct tfdef {
    std::string name;
    char type;
    int32_t width;
    int32_t decimals;
    std::string fifth;
};

// ---------------------------------------------------------------- content tables

constexpr std::string_view dlcode = "11";
constexpr std::string_view eknm = "65231";
constexpr int64_t referencenorth = 4540000;
constexpr int64_t referenceeast = 8530000;
// East of every 1970 zone: no zone can be guessed from the extents.
constexpr int64_t nozoneeast = 7530000;

// Forest sub-compartment names: Cyrillic letters without й, ъ, ь, which stay
// free for planted rows.
inline const std::string &letters()
{
    static const std::string s(std::string_view("абвгдежзиклмнопрстуфхцчшщюя"_w));
    return s;
}

constexpr std::array<int32_t, 9> species = {11, 12, 13, 17, 21, 122, 65, 66, 74};

// A site type in a region where the site tables describe it, with the
// description values its rules accept there; a clean file draws from these
// only, so that the site and species checks find nothing in it.
struct tsiteprofile {
    int32_t site = 0;   // MESTO
    int32_t region = 0; // OBLAST
    int32_t hmin = 0, hmax = 0;
    int32_t richlow = 0, richhigh = 0;   // RICHES
    int32_t moistlow = 0, moisthigh = 0; // HUMIDITY
    int32_t complow = 0, comphigh = 0;   // COMPOSIT
    int32_t maxslope = 0;
    int32_t stony = 0;
    std::vector<int32_t> soils, depths;
    std::vector<int32_t> suited; // species that suit the site
};

// The site types the shipped site-and-region table (resources/nmestoobl.dbf)
// describes, with the ranges their rules and NMESTO's altitudes allow.
inline const std::vector<tsiteprofile> &siteprofiles()
{
    // clang-format off
    static const std::vector<tsiteprofile> profiles = {
        // site, region, altitude, richness, moisture, composition, slope, stony, soils, depths, species
        {11, 1, 250, 750, 2, 4, 2, 6, 3, 4, 10, 2, {5, 6, 7, 8, 10, 30, 43, 44, 45, 50}, {4, 5, 9}, {21, 65, 13}},
        {11, 2, 250, 750, 2, 4, 2, 4, 3, 4, 10, 2, {5, 6, 7, 8, 10, 30, 43, 44, 45, 50}, {4, 5, 9}, {21, 17}},
        {1, 1, 50, 550, 1, 2, 1, 2, 4, 4, 4, 2, {1, 2, 3, 4, 31, 32, 33, 34, 35, 37, 38}, {4}, {11, 13}},
    };
    // clang-format on
    return profiles;
}

inline int32_t pickfrom(trng &r, const std::vector<int32_t> &values)
{
    return values[size_t(r.pick(0, int32_t(values.size()) - 1))];
}

constexpr std::array<int32_t, 2> ekattes = {65231, 4279};
constexpr std::array<int32_t, 3> habitatsites = {308, 495, 254};
constexpr std::array<int32_t, 2> birdsites = {2063, 2049};

inline std::vector<std::string> placenames()
{
    return {std::string("м. Бялата вода"_w),       std::string("м. Къпината"_w),
            std::string("м. Равна поляна"_w),      std::string("м. Черния връх"_w),
            std::string("м. Студения кладенец"_w), std::string("м. Широка ливада"_w),
            std::string("м. Бабин дол"_w),         std::string("хижа \"Мальовица\""_w)};
}

inline const std::vector<std::string> &sectionnames()
{
    static const std::vector<std::string> names = {std::string("Бели Искър"_w), std::string("Мальовица"_w),
                                                   std::string("Ярема"_w), std::string("Шипочан"_w)};
    return names;
}

// ---------------------------------------------------------------- the generator

class tgenerator
{
  public:
    explicit tgenerator(const tzemgenoptions &options);
    tzemgenfile run();

  private:
    bool planted(int32_t code) const { return opt_.plant.count(code) != 0; }
    void finding(int32_t code, int32_t line, int32_t table = 0, int32_t nom = 0, int64_t ipara = 0,
                 std::string spara = {}, bool planted = true);

    // geometry
    void layout();
    tgline &newline(int32_t code, bool boundary);
    int32_t seamline(tseam &seam, double a, double b, int32_t code);
    void buildseam(tseam &seam, int32_t code);
    void seamrange(const tseam &seam, double a, double b, bool reverse, std::vector<tlink> &ring) const;
    void wiggle(std::vector<tpt> &pts, tpt a, tpt b, bool horizontal);
    int32_t closedline(int32_t code, tpt centre, double radius, int32_t corners, bool jitter);
    void slices();
    void cutouts();
    void identifiers();
    void extras();
    void attributes();

    // writing
    std::string yx(tpt p) const;
    // A point of a point line: the next number of the map's point store, y, x.
    std::string pointyx(tpt p);
    // A point line of the given points, numbered in order.
    std::string pointline(std::initializer_list<tpt> points);
    void header();
    void lesolayer();
    void writelines(const std::vector<int32_t> &order);
    void writecontour(const tgcontour &c, int32_t missing = 0);
    void control();
    void huntinglayer();
    void tables();
    void table(std::string_view name, const std::vector<tfdef> &fields, bool endtable = true);
    void endtable();
    std::vector<std::string> podotdelirow(const tsub &s, int64_t ident) const;
    std::vector<std::string> podotdeli1row(const tsub &s, int32_t index) const;
    std::vector<std::vector<std::string>> woodtyperows(const tsub &s, int32_t index) const;
    std::vector<std::vector<std::string>> compositerows(const tsub &s, int32_t index) const;
    void drow(const std::vector<std::string> &values, bool trailingcomma = false);
    int32_t drowline(const std::vector<std::string> &values, bool trailingcomma = false);

    tzemgenoptions opt_;
    int32_t version_;
    twriter out_;
    std::vector<tzemgenfinding> findings_;
    std::vector<tzemgenfinding> lastfindings_; // those without a line number

    trng geo_;
    std::vector<tcomp> comps_;
    std::vector<tsub> subs_;
    std::vector<tgcontour> contours_;
    std::vector<tgline> lines_;
    std::vector<tseam> seams_;
    int32_t cols_ = 1, rows_ = 1;
    double cellw_ = 0, cellh_ = 0, width_ = 0, height_ = 0;
    double shiftx_ = 0, shifty_ = 0;
    int32_t pointindex_ = 0;

    // standalone lines (roads, rivers) and where texts and signs go
    std::vector<int32_t> freelines_;
    // plants
    int32_t target110_ = -1, target222_ = -1, target107_ = -1;
    int32_t dup107_ = -1;                                                   // contour
    int32_t extra106_ = -1, extra114_ = -1, extra207_ = -1, extra223_ = -1; // contours
    int32_t line105_ = -1;
    int32_t linenumber_ = 0; // running number of the L records
    int32_t leso_lines_ = 0, leso_signs_ = 0, leso_texts_ = 0, leso_contours_ = 0;
    int32_t huntcontours_ = 0;
    int64_t maxid_ = 0;
    std::string lasttable_;
    int32_t lastkind_ = 0;
};

} // namespace zemgenimpl
