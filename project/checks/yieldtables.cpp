/*
 * Picks a yield table from species group and origin, then reads or interpolates heights, stocks,
 * branch shares and diameter limits from it. yieldtablenumber is the common entry: its result,
 * less one, indexes the parallel arrays here and in yielddata, so their order must match. Site
 * classes instead go through the row ranges kept in tyieldstate. That shared state is built on
 * first use, and prepareyieldtable changes only its further columns, which the lookups here do not
 * read.
 */
#include "project/checks/yieldtables.h"

#include "foundation/cp1251.h"

#include <cmath>
#include <utility>

namespace
{

struct tgroupentry {
    int32_t table, group, kind;
};

// Every group with a kind 2 entry also has a kind 1 entry, so a known group always finds a table.
constexpr tgroupentry groupmap[yieldtablecount] = {
    {1, 1, 1},    {2, 1, 2},   {3, 3, 1},   {4, 3, 2},   {5, 2, 1},   {6, 4, 1},   {7, 5, 1},
    {8, 24, 1},   {9, 11, 1},  {10, 11, 2}, {11, 13, 1}, {12, 13, 2}, {13, 20, 1}, {14, 20, 2},
    {15, 65, 1},  {16, 27, 1}, {17, 27, 2}, {18, 19, 1}, {19, 82, 1}, {20, 22, 1}, {21, 21, 1},
    {22, 113, 1}, {23, 29, 1}, {24, 16, 1}, {25, 16, 2}, {26, 15, 1},
};

constexpr std::string_view names[yieldtablecount] = {
    "Бял бор"_w, "Бял бор"_w,     "Черен бор"_w,  "Черен бор"_w, "Смърч"_w,     "Ела"_w,        "Бала мура"_w,
    "Бреза"_w,   "Бук(Габър)"_w,  "Бук(Габър)"_w, "Зимен дъб"_w, "Зимен дъб"_w, "Липа"_w,       "Липа"_w,
    "Върба"_w,   "Акация"_w,      "Акация"_w,     "Ясен"_w,      "Елша"_w,      "Трепетрика"_w, "Топола"_w,
    "Чинар"_w,   "Келяв габър"_w, "Цер"_w,        "Цер"_w,       "Благун"_w,
};

constexpr int32_t largest[yieldtablecount] = {50, 50, 90, 44, 98, 98, 98, 99, 96, 34, 98, 40, 58,
                                              58, 50, 40, 40, 82, 40, 98, 98, 90, 98, 98, 42, 46};

// The height-diameter table of each yield table; 0 for none.
constexpr int32_t hdofyield[yieldtablecount] = {1, 1,  2,  3,  4,  5, 6, 0,  7, 7, 0,  8,  9,
                                                9, 10, 11, 11, 12, 0, 0, 13, 0, 0, 14, 15, 16};

// Table 17 is reached only through species 289; table 13 is shared by species 21 and yield table
// 21.
constexpr int32_t hdspecies289 = 17, hdspecies21 = 13;
// The one table that gives heights for site class 4 alone.
constexpr int32_t classfourtable = 23;

struct tyieldstate {
    // A copy, because the source rows are constant and the further columns are filled at run time.
    std::array<tyieldrow, yieldrowcount> rows = yielddata::yieldrows;
    // Rows [begin, end) of each table.
    std::array<std::pair<size_t, size_t>, yieldtablecount + 1> range{};

    tyieldstate()
    {
        for (size_t r = 0; r < rows.size(); ++r) {
            const int32_t t = rows[r].table;
            if (t < 1 || t > yieldtablecount)
                continue;
            auto &[begin, end] = range[size_t(t)];
            // An empty range marks the table's first row. The range runs from first to last row
            // found, so the rows of one table must stand together.
            if (begin == end)
                begin = r;
            end = r + 1;
        }
    }
};

tyieldstate &state()
{
    static tyieldstate s;
    return s;
}

// The height is checked here but the table is not: callers must pass 1-26. The 0 outside the
// heights lets tablestock probe one metre past either end.
float stockat(int32_t table, int32_t height)
{
    if (height < stocklowheight || height > stockhighheight)
        return 0;
    return yielddata::stock[size_t(table - 1)][size_t(height - stocklowheight)];
}

// Height of site class c (0-3) at age W, from row r of the table's rows.
double classheight(int32_t table, std::span<const tyieldrow> rows, size_t r, size_t c, int32_t age)
{
    // The caller guarantees that row r + 1 exists, since it is read at once.
    const tyieldrow &row = rows[r];
    if (rows[r + 1].age == yieldlastage) {
        // Beyond the last tabulated age the line of the last two rows goes on.
        if (table == classfourtable || r == 0)
            return row.heights[c];
        // With 20 m at age 100 and 21 m at 110 as the last rows, age 120 gives 20 + 1 * 20 / 10 =
        // 22 m.
        const tyieldrow &prev = rows[r - 1];
        return prev.heights[c] +
               double(row.heights[c] - prev.heights[c]) * (age - prev.age) / (row.age - prev.age);
    }
    const tyieldrow &next = rows[r + 1];
    // Between 14 m at age 50 and 16 m at 60, age 53 gives 14.6 m. Only this branch rounds to
    // centimetres.
    const double h =
        row.heights[c] + double(next.heights[c] - row.heights[c]) * (age - row.age) / (next.age - row.age);
    return std::nearbyint(h * 100) / 100;
}

} // namespace

void prepareyieldtable()
{
    for (tyieldrow &row : state().rows)
        for (size_t c = 0; c < 4; ++c) {
            // A height of 14.05 becomes 14, while 33.1, held as about 33.099998, stays as it is.
            const float h = row.heights[c];
            // A single-precision x.1 lies just below x.1; it is not a whole height.
            row.further[c] = h - std::trunc(h) < 0.0999f ? std::trunc(h) : h;
        }
}

std::span<const tyieldrow> yieldtable()
{
    return state().rows;
}

std::string_view yieldtablename(int32_t table)
{
    return table >= 1 && table <= yieldtablecount ? names[table - 1] : std::string_view();
}

int32_t yieldtablenumber(int32_t group, int32_t origin)
{
    // Groups 15 and 16 are looked up as 13, which gives table 11, or 12 for origin 3.
    if (group == 15 || group == 16)
        group = 13;
    switch (group) {
    case 501:
        return origin == 1 ? 1 : 2;
    case 503:
        return origin == 1 ? 3 : 4;
    case 576:
        return origin == 1 ? 11 : 12;
    default:
        break;
    }
    const bool low = group >= 1 && group <= 3;
    // The origin that selects kind 2 is 2 for groups 1-3 and 3 for the others: group 3 with origin
    // 2 gives table 4, group 11 with origin 3 gives table 10. Group 2 has no kind 2 entry, so
    // origin 2 falls back to table 5.
    const int32_t kind = (low && origin == 2) || (!low && origin == 3) ? 2 : 1;
    int32_t fallback = 0;
    for (const tgroupentry &e : groupmap) {
        if (e.group != group)
            continue;
        if (e.kind == kind)
            return e.table;
        if (e.kind == 1)
            fallback = e.table;
    }
    return fallback;
}

int32_t largestdiameter(int32_t table)
{
    return table >= 1 && table <= yieldtablecount ? largest[table - 1] : 0;
}

float stockvalue(int32_t table, int32_t height)
{
    if (table < 1 || table > yieldtablecount)
        return 0;
    return stockat(table, height);
}

float branchvalue(int32_t table, int32_t height)
{
    if (table < 1 || table > yieldtablecount || height < stocklowheight || height > stockhighheight)
        return 0;
    return yielddata::branch[size_t(table - 1)][size_t(height - stocklowheight)];
}

int32_t hdtablenumber(int32_t code, int32_t origin)
{
    if (code == 289)
        return hdspecies289;
    if (code == 21)
        return hdspecies21;
    const int32_t t = yieldtablenumber(code, origin);
    return t >= 1 && t <= yieldtablecount ? hdofyield[t - 1] : 0;
}

bool diameterfits(int32_t group, int32_t origin, int32_t d, int32_t &largestd)
{
    largestd = 0;
    const int32_t t = yieldtablenumber(group, origin);
    // Without a table there is nothing to compare, so any diameter passes and largestd stays 0.
    if (t < 1 || t > yieldtablecount)
        return true;
    largestd = largest[t - 1];
    return d <= largestd + 6;
}

bool heightrange(int32_t code, int32_t origin, int32_t d, double h, int32_t &low, int32_t &high)
{
    low = high = 0;
    const int32_t hd = hdtablenumber(code, origin);
    // Classes are 2 cm wide, so 24 and 25 cm both fall in class 12. Diameters below 2 or above 101
    // cm have no class and pass with the range left at 0.
    const int32_t k = d / 2;
    if (hd == 0 || k < 1 || k > hdclasscount)
        return true;
    const thdentry &e = yielddata::heightdiameter[size_t(hd - 1)][size_t(k - 1)];
    // The lower height is cut and the upper rounded: 10.7 and 18.6 become 10 and 19, so heights up
    // to 23 m pass.
    const auto lo = int32_t(std::trunc(e.low));
    const auto hi = int32_t(std::nearbyint(e.high));
    low = lo - 3;
    high = hi + 4;
    return lo - 4 <= h && h <= hi + 4;
}

int32_t bonitetclass(int32_t group, int32_t origin, int32_t age, double h, int32_t &table, bool &agebeyond)
{
    table = 0;
    agebeyond = false;
    if (age == 0)
        return 0;
    const int32_t t = yieldtablenumber(group, origin);
    if (t < 1 || t > 25)
        return 0;
    table = t;
    if (age < 1)
        return 0;
    const auto [begin, end] = state().range[size_t(t)];
    const std::span<const tyieldrow> rows =
        std::span<const tyieldrow>(state().rows).subspan(begin, end - begin);
    for (size_t r = 0; r + 1 < rows.size(); ++r) {
        // Finds the row pair with age in [this row, next row). The closing row makes the last
        // tabulated row cover all later ages below 999.
        if (rows[r].age > age || rows[r + 1].age <= age)
            continue;
        // Heights are single-precision values; so is the comparison.
        for (size_t c = 0; c < 4; ++c)
            if (float(classheight(t, rows, r, c, age)) <= float(h))
                return int32_t(c) + 1;
        // Classes are tried from 1 upwards and the first height not above h wins. With 20, 17, 14
        // and 11 m, a height of 15 gives class 3, and 10 lies below all four.
        return 5;
    }
    int32_t last = 0;
    for (const tyieldrow &row : rows)
        if (row.age != yieldlastage && row.age > last)
            last = row.age;
    agebeyond = age > last + 30;
    return 0;
}

float tablestock(int32_t group, int32_t density, int32_t origin, double h, int32_t &table, float &branch)
{
    table = 0;
    branch = 0;
    const int32_t t = yieldtablenumber(group, origin);
    if (t < 1 || t > yieldtablecount)
        return 0;
    table = t;

    float s = 0;
    if (h >= stocklowheight && h < stockhighheight + 1) {
        const auto i = int32_t(std::trunc(h));
        // Both neighbours are needed to interpolate: 200 at 20 m and 212 at 21 m give 206 for 20.5
        // m. At 35 m the upper one is 0, so a later branch decides.
        const float vi = stockat(t, i), vnext = stockat(t, i + 1);
        if (vi > 0 && vnext > 0)
            s = float(vi + (vnext - vi) * (h - i));
        else if (vi > 0 && h == i)
            s = vi;
        else
            // Above the table's last value its last step goes on to i; the
            // search needs j - 1 within the table.
            for (int32_t j = i; j >= stocklowheight; --j) {
                const float vj = stockat(t, j);
                if (vj <= 0)
                    continue;
                const float vprev = stockat(t, j - 1);
                // With 290 at 27 m and 300 at 28 m as the last values, i = 30 gives 290 + 10 * 3 =
                // 320. The fraction of h plays no part here.
                s = t == classfourtable || vprev <= 0 ? vj : vprev + (vj - vprev) * float(i - j + 1);
                break;
            }
    }
    // The branch share is taken at the nearest whole height, not interpolated, so 35.4 m still has
    // one and 35.6 m has none.
    const double rounded = std::nearbyint(h);
    if (rounded >= stocklowheight && rounded <= stockhighheight)
        branch = yielddata::branch[size_t(t - 1)][size_t(int32_t(rounded) - stocklowheight)];
    // Density is in tenths: 250 at density 8 gives 200.
    return s * float(density) / 10;
}
