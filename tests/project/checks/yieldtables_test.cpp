/*
 * Checks the yield, stock and height-diameter tables and the lookups built on them. A species
 * group and an origin are first turned into a table number, and the lookups for diameter, height,
 * site class and stock then work from that table, handing back further results through reference
 * parameters. Some tests pin known values, others walk whole tables for the ordering that
 * interpolation relies on, and the lookup tests try values on and just beside each limit. Output
 * variables often start with a wrong value, so that a lookup which forgets to set them is noticed.
 */
#include "foundation/cp1251.h"
#include "project/checks/yieldtables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// The rows of the table's yield table.
std::vector<tyieldrow> rowsof(int32_t table)
{
    // Keeps the order of the full table, so the front row is the youngest age and the back row the
    // closing one. An unknown table gives an empty vector, and callers index from the end, so they
    // depend on the layout test below.
    std::vector<tyieldrow> rows;
    for (const tyieldrow &r : yieldtable())
        if (r.table == table)
            rows.push_back(r);
    return rows;
}

// The highest height with a stock value of the table.
int32_t topstockheight(int32_t table)
{
    // Searches from the top down, so the first value met is the highest. 0 means the table has no
    // stock at all, and callers assert against it.
    for (int32_t h = stockhighheight; h >= stocklowheight; --h)
        if (stockvalue(table, h) > 0)
            return h;
    return 0;
}

// ---- the national rows the tables are known by

TEST(YieldTables, GroupAndOriginChooseTheTable)
{
    struct tcase {
        int32_t group, origin, table;
    };
    // Codes 501, 503 and 576 follow another rule than the small groups: origin 1 gives the first
    // table, and the other origins tried here, 0 included, give the second. So 501 with origin 0
    // gives table 2, while group 1 with origin 3 stays at table 1. A result of 0 means no table.
    const tcase cases[] = {
        // Groups 1-3 take their second table for origin 2; the others for origin 3.
        {1, 1, 1},
        {1, 2, 2},
        {1, 3, 1},
        {3, 1, 3},
        {3, 2, 4},
        {3, 3, 3},
        {2, 2, 5},
        {11, 1, 9},
        {11, 2, 9},
        {11, 3, 10},
        {13, 3, 12},
        {20, 3, 14},
        {27, 3, 17},
        // Without a second table the first serves.
        {5, 3, 7},
        {21, 3, 21},
        {65, 3, 15},
        {29, 3, 23},
        {4, 1, 6},
        {24, 1, 8},
        {19, 1, 18},
        {82, 1, 19},
        {22, 1, 20},
        {113, 1, 22},
        // Groups 15 and 16 are read as 13.
        {15, 1, 11},
        {15, 3, 12},
        {16, 1, 11},
        {16, 2, 11},
        {16, 3, 12},
        {501, 1, 1},
        {501, 2, 2},
        {501, 0, 2},
        {503, 1, 3},
        {503, 3, 4},
        {576, 1, 11},
        {576, 4, 12},
        {0, 1, 0},
        {6, 1, 0},
        {289, 1, 0},
        {-1, 1, 0},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(yieldtablenumber(c.group, c.origin), c.table) << c.group << "/" << c.origin;
}

TEST(YieldTables, TablesOfGroupsFifteenAndSixteenAreNeverChosen)
{
    // Sweeps well past the known codes on both sides. There are 26 tables, yet the choice must
    // stay within 0 to 23, because groups 15 and 16 are read as 13.
    for (int32_t group = -5; group <= 1000; ++group)
        for (int32_t origin = 0; origin <= 6; ++origin) {
            const int32_t t = yieldtablenumber(group, origin);
            EXPECT_TRUE(t >= 0 && t <= 23) << group << "/" << origin;
        }
}

TEST(YieldTables, LargestDiameters)
{
    // Tables count from 1 and the array from 0, hence t - 1. Numbers on either side of the tables
    // must give 0 instead of reading outside the data.
    const int32_t expected[yieldtablecount] = {50, 50, 90, 44, 98, 98, 98, 99, 96, 34, 98, 40, 58,
                                               58, 50, 40, 40, 82, 40, 98, 98, 90, 98, 98, 42, 46};
    for (int32_t t = 1; t <= yieldtablecount; ++t)
        EXPECT_EQ(largestdiameter(t), expected[t - 1]) << t;
    EXPECT_EQ(largestdiameter(0), 0);
    EXPECT_EQ(largestdiameter(27), 0);
}

TEST(YieldTables, KnownYieldRows)
{
    struct tcase {
        int32_t table, age;
        // The lowest heights of classes 1 to 4, best class first.
        std::array<float, 4> heights;
    };
    const tcase cases[] = {
        {1, 10, {4.0f, 3.4f, 2.8f, 2.2f}},
        {1, 20, {7.9f, 6.7f, 5.5f, 4.2f}},
        {25, 120, {28.7f, 23.9f, 19.1f, 14.2f}},
    };
    for (const tcase &c : cases) {
        // Without this flag a missing age would pass unnoticed, since the comparison inside the
        // loop would never run.
        bool found = false;
        for (const tyieldrow &r : rowsof(c.table))
            if (r.age == c.age) {
                found = true;
                EXPECT_EQ(r.heights, c.heights) << c.table << "/" << c.age;
            }
        EXPECT_TRUE(found) << c.table << "/" << c.age;
    }
    // Table 23 gives class 4 alone.
    for (const tyieldrow &r : rowsof(23)) {
        // No real stand reaches 99.9 m, so the comparisons for classes 1 to 3 fail and a stand of
        // this table ends up in class 4 or 5.
        EXPECT_EQ(r.heights[0], 99.9f);
        EXPECT_EQ(r.heights[1], 99.9f);
        EXPECT_EQ(r.heights[2], 99.9f);
        EXPECT_LT(r.heights[3], 99.9f);
    }
}

TEST(YieldTables, YieldTableLayout)
{
    ASSERT_EQ(yieldtable().size(), size_t(yieldrowcount));
    // The number may stay or grow by one from row to row. Together with the last number being the
    // table count, this shows that no table is missing or split.
    int32_t previous = 0;
    for (const tyieldrow &r : yieldtable()) {
        // Tables follow each other in order, each rows together.
        EXPECT_TRUE(r.table == previous || r.table == previous + 1) << r.table;
        previous = r.table;
    }
    EXPECT_EQ(previous, yieldtablecount);

    for (int32_t t = 1; t <= yieldtablecount; ++t) {
        SCOPED_TRACE(t);
        const std::vector<tyieldrow> rows = rowsof(t);
        // The checks below use the second row and the last but one, so a shorter table must stop
        // the test here.
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows.front().age, 0);
        EXPECT_EQ(rows.back().age, yieldlastage);
        // The last row closes the table: it stands at yieldlastage and repeats the heights of the
        // row before. The final tabulated age is therefore found at size() - 2.
        EXPECT_EQ(rows.back().heights, rows[rows.size() - 2].heights);
        // The first row is age 0, so the age of the second is the step of the whole table.
        const int32_t step = rows[1].age;
        EXPECT_TRUE(step == 5 || step == 10);
        // Leaves out the closing row, whose age does not follow the step.
        for (size_t i = 1; i + 1 < rows.size(); ++i) {
            EXPECT_EQ(rows[i].age - rows[i - 1].age, step);
            for (size_t c = 0; c < 4; ++c)
                EXPECT_GE(rows[i].heights[c], rows[i - 1].heights[c]);
            // Heights must fall from class to class for a height to belong to one class. Age 0 is
            // left out, and so is table 23, where the first three columns are all 99.9.
            if (t != 23 && rows[i].age > 0) {
                for (size_t c = 0; c < 3; ++c)
                    EXPECT_GT(rows[i].heights[c], rows[i].heights[c + 1]) << rows[i].age;
            }
        }
    }
}

TEST(YieldTables, KnownStockAndBranchRows)
{
    // Index h - 3 starts the list at 3 m, so 8 m gives 88, the stock the species tests build on.
    const float low[] = {15, 27, 42, 57, 72, 88};
    for (int32_t h = 3; h <= 8; ++h)
        EXPECT_EQ(stockvalue(1, h), low[h - 3]) << h;
    EXPECT_EQ(stockvalue(1, 34), 735);
    EXPECT_EQ(stockvalue(1, 35), 766);

    const float branch[] = {33, 24, 19, 19};
    for (int32_t h = 3; h <= 6; ++h)
        EXPECT_EQ(branchvalue(1, h), branch[h - 3]) << h;
    // Looks for the highest metre with a branch share. It lies below the top of the stock table,
    // so a height can have stock but no branch share.
    int32_t top = stockhighheight;
    while (top > stocklowheight && branchvalue(1, top) == 0)
        --top;
    EXPECT_EQ(branchvalue(1, top), 10);
    EXPECT_LT(top, stockhighheight);
}

TEST(YieldTables, StockAndBranchRowsAreMonotone)
{
    for (int32_t t = 1; t <= yieldtablecount; ++t) {
        SCOPED_TRACE(t);
        // Values lie on one run of heights, stock rising and branch share not.
        float stock = 0, branch = 0;
        // Set once a value has been followed by a zero. A run such as 0, 15, 27, 0 is fine, but
        // another value after it would be a gap and fails.
        bool stockended = false, branchended = false;
        for (int32_t h = stocklowheight; h <= stockhighheight; ++h) {
            const float s = stockvalue(t, h), b = branchvalue(t, h);
            if (s > 0) {
                EXPECT_FALSE(stockended) << h;
                EXPECT_GT(s, stock) << h;
            }
            stockended = stockended || (stock > 0 && s == 0);
            stock = s > 0 ? s : stock;
            if (b > 0) {
                EXPECT_FALSE(branchended) << h;
                // The share may stay level, as with 19 at both 5 and 6 m in table 1, but may not
                // rise with height.
                EXPECT_TRUE(branch == 0 || b <= branch) << h;
                // A branch share is a percentage of the stock, so it makes no sense at a height
                // without stock.
                EXPECT_GT(s, 0) << h;
            }
            branchended = branchended || (branch > 0 && b == 0);
            branch = b > 0 ? b : branch;
        }
        EXPECT_GT(stock, 0);
    }
    // Table numbers and heights outside the data give 0, so callers can use zero as the sign for
    // no value.
    EXPECT_EQ(stockvalue(0, 10), 0);
    EXPECT_EQ(stockvalue(1, 2), 0);
    EXPECT_EQ(stockvalue(1, 36), 0);
    EXPECT_EQ(branchvalue(27, 10), 0);
}

TEST(YieldTables, HeightDiameterTableOfEachYieldTable)
{
    struct tcase {
        int32_t code, origin, hd;
    };
    // Different yield tables may share one height table: group 11 uses yield table 9 or 10 by
    // origin but height table 7 for both. Code 289 has a height table although yieldtablenumber
    // gives it none.
    const tcase cases[] = {
        {1, 1, 1},
        {1, 2, 1},
        {3, 1, 2},
        {3, 2, 3},
        {2, 1, 4},
        {4, 1, 5},
        {5, 1, 6},
        {11, 1, 7},
        {11, 3, 7},
        {13, 3, 8},
        {20, 1, 9},
        {20, 3, 9},
        {65, 1, 10},
        {27, 1, 11},
        {27, 3, 11},
        {19, 1, 12},
        {21, 1, 13},
        {21, 3, 13},
        {289, 1, 17},
        {289, 3, 17},
        // Yield tables 8, 11, 19, 20, 22 and 23 have none.
        {24, 1, 0},
        {13, 1, 0},
        {82, 1, 0},
        {22, 1, 0},
        {113, 1, 0},
        {29, 1, 0},
        {999, 1, 0},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(hdtablenumber(c.code, c.origin), c.hd) << c.code << "/" << c.origin;
}

TEST(YieldTables, HeightDiameterEntriesAreOrdered)
{
    for (size_t j = 0; j < yielddata::heightdiameter.size(); ++j) {
        // Starts afresh for every table, as the order holds within a table and not across them.
        thdentry previous;
        for (size_t k = 0; k < size_t(hdclasscount); ++k) {
            const thdentry &e = yielddata::heightdiameter[j][k];
            EXPECT_LT(e.low, e.high) << j + 1 << "/" << k + 1;
            // Entries from 1 to 50 stand outside the order. Taken as the previous entry, such a
            // one would force the next to reach at least 50 as well.
            if (e.low == 1 && e.high == 50)
                continue;
            EXPECT_GE(e.low, previous.low) << j + 1 << "/" << k + 1;
            EXPECT_GE(e.high, previous.high) << j + 1 << "/" << k + 1;
            previous = e;
        }
    }
}

// ---- lookups

TEST(YieldTables, NamesOfTheTables)
{
    struct tcase {
        int32_t table;
        std::string_view name;
    };
    // Tables 1 and 2 belong to one group and share a name. Numbers outside the tables give an
    // empty name and must not be used as an index.
    const tcase cases[] = {{1, "Бял бор"_w},
                           {2, "Бял бор"_w},
                           {9, "Бук(Габър)"_w},
                           {20, "Трепетрика"_w},
                           {26, "Благун"_w},
                           {0, ""},
                           {27, ""},
                           {-3, ""}};
    for (const tcase &c : cases)
        EXPECT_EQ(yieldtablename(c.table), c.name) << c.table;
}

TEST(YieldTables, DiameterFitsUpToSixCentimetresOverTheLargest)
{
    struct tcase {
        int32_t group, origin, d;
        bool fits;
        int32_t largest;
    };
    // Group 3 with origin 2 uses table 4, whose largest is 44: 44 + 6 = 50 fits and 51 does not.
    // The largest diameter is handed back in either case, and is 0 when there is no table.
    const tcase cases[] = {
        {1, 1, 50, true, 50},
        {1, 1, 56, true, 50},
        {1, 1, 57, false, 50},
        {3, 2, 50, true, 44},
        {3, 2, 51, false, 44},
        {11, 3, 40, true, 34},
        {11, 3, 41, false, 34},
        {24, 1, 105, true, 99},
        {24, 1, 106, false, 99},
        // Without a table every diameter fits.
        {999, 1, 500, true, 0},
        {0, 1, 60, true, 0},
    };
    for (const tcase &c : cases) {
        int32_t largest = -1;
        EXPECT_EQ(diameterfits(c.group, c.origin, c.d, largest), c.fits) << c.group << "/" << c.d;
        EXPECT_EQ(largest, c.largest) << c.group << "/" << c.d;
    }
}

// The diameter class of D is D div 2; the range tested is one metre wider at
// the bottom than the range reported.
TEST(YieldTables, HeightRangeOfEveryDiameterClass)
{
    // One pair for each height table that hdtablenumber is known to give, 1 to 13 and 17.
    const int32_t codes[][2] = {{1, 1},  {3, 1},  {3, 2},  {2, 1},  {4, 1},  {5, 1},  {11, 1},
                                {13, 3}, {20, 1}, {65, 1}, {27, 1}, {19, 1}, {21, 1}, {289, 1}};
    for (const auto &[code, origin] : codes) {
        const int32_t hd = hdtablenumber(code, origin);
        // The number is used as an index less one, so 0 would read far outside the array.
        ASSERT_GT(hd, 0);
        for (int32_t k = 1; k <= hdclasscount; ++k) {
            const thdentry &e = yielddata::heightdiameter[size_t(hd - 1)][size_t(k - 1)];
            // The lower bound is cut to whole metres and the upper one rounded. An entry from 6.8
            // to 15.6 gives 6 and 16: the range reported is 3 to 20, heights from 2 to 20 pass,
            // and 1.99 and 20.01 fail.
            const int32_t lo = int32_t(std::trunc(e.low)), hi = int32_t(std::nearbyint(e.high));
            // Both diameters of a class must give the same range; 10 and 11, for instance, are
            // both class 5.
            for (int32_t d : {2 * k, 2 * k + 1}) {
                SCOPED_TRACE(::testing::Message() << code << " D " << d);
                int32_t low = 0, high = 0;
                EXPECT_TRUE(heightrange(code, origin, d, lo - 4, low, high));
                EXPECT_EQ(low, lo - 3);
                EXPECT_EQ(high, hi + 4);
                EXPECT_TRUE(heightrange(code, origin, d, hi + 4, low, high));
                EXPECT_FALSE(heightrange(code, origin, d, lo - 4.01, low, high));
                EXPECT_FALSE(heightrange(code, origin, d, hi + 4.01, low, high));
            }
        }
    }
}

TEST(YieldTables, HeightRangeWithoutAnEntryFits)
{
    struct tcase {
        int32_t code, origin, d;
    };
    // No height-diameter table, or a diameter class outside 1-50.
    const tcase cases[] = {{13, 1, 30}, {24, 1, 30}, {999, 1, 30}, {1, 1, 1},
                           {1, 1, 0},   {1, 1, -4},  {1, 1, 102},  {1, 1, 500}};
    // 200 m would fail against any real range, so passing shows that no entry was used. The bounds
    // must be set to 0 and not left at -1.
    for (const tcase &c : cases) {
        int32_t low = -1, high = -1;
        EXPECT_TRUE(heightrange(c.code, c.origin, c.d, 200, low, high)) << c.code << " D " << c.d;
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 0);
    }
    // D 101 is still class 50.
    int32_t low = 0, high = 0;
    // Species 2 uses height table 4, and 101 div 2 = 50, hence the indexes 3 and 49. The result of
    // the call does not matter here; a lower bound other than 0 shows that the entry was found.
    const thdentry &e = yielddata::heightdiameter[3][49];
    heightrange(2, 1, 101, 20, low, high);
    EXPECT_EQ(low, int32_t(e.low) - 3);
}

TEST(YieldTables, BonitetClassAtTabulatedAndInterpolatedAges)
{
    struct tcase {
        int32_t age;
        double h;
        int32_t cls;
    };
    // The class is the first whose height the stand reaches, and equality is enough. Age 13 lies
    // three tenths of the way from 10 to 20, so class 1 begins at 4.0 + 0.3 * 3.9 = 5.17. Stored
    // as a float, 7.9 lies slightly above the double 7.9, so a plain comparison would wrongly give
    // class 2 for that case.
    const tcase cases[] = {
        // Age 20 of table 1: 7.9, 6.7, 5.5, 4.2.
        {20, 9.0, 1},
        {20, 7.9, 1},
        {20, 7.89, 2},
        {20, 6.7, 2},
        {20, 5.5, 3},
        {20, 4.2, 4},
        {20, 4.19, 5},
        {20, 0.5, 5},
        // Age 15 lies midway: 5.95, 5.05, 4.15, 3.2.
        {15, 5.95, 1},
        {15, 5.94, 2},
        {15, 5.05, 2},
        {15, 4.15, 3},
        {15, 4.14, 4},
        {15, 3.2, 4},
        {15, 3.19, 5},
        // Age 13: 5.17, 4.39, 3.61, 2.8.
        {13, 5.17, 1},
        {13, 5.16, 2},
        {13, 3.61, 3},
        {13, 2.8, 4},
        {13, 2.79, 5},
    };
    for (const tcase &c : cases) {
        int32_t table = -1;
        bool beyond = true;
        EXPECT_EQ(bonitetclass(1, 1, c.age, c.h, table, beyond), c.cls) << c.age << " " << c.h;
        EXPECT_EQ(table, 1);
        EXPECT_FALSE(beyond);
    }
}

TEST(YieldTables, BonitetClassBeyondTheLastTabulatedAge)
{
    const std::vector<tyieldrow> rows = rowsof(1);
    // The closing row repeats the last heights. Using it as the end of the line would make growth
    // stop, so the slope comes from the two rows before it.
    const tyieldrow &prev = rows[rows.size() - 3], &last = rows[rows.size() - 2];
    // The line through the last two rows goes on.
    for (int32_t age : {last.age, last.age + 20, 998}) {
        SCOPED_TRACE(age);
        // A rise of 1 m over the last ten tabulated years, for example, adds another 2 m twenty
        // years later. The small margins around the result keep rounding from deciding the class.
        const double h1 = prev.heights[0] + double(last.heights[0] - prev.heights[0]) * (age - prev.age) /
                                                (last.age - prev.age);
        int32_t table = 0;
        bool beyond = true;
        EXPECT_EQ(bonitetclass(1, 1, age, h1 + 0.001, table, beyond), 1);
        EXPECT_FALSE(beyond);
        EXPECT_EQ(bonitetclass(1, 1, age, h1 - 0.01, table, beyond), 2);
    }

    // Table 23 keeps the height of its last row.
    const std::vector<tyieldrow> rows23 = rowsof(23);
    // Class 4 is the one column of table 23 with real heights. Fifty years past its last row the
    // limit is unchanged: h4 itself is class 4, and 0.1 m less is class 5.
    const float h4 = rows23[rows23.size() - 2].heights[3];
    int32_t table = 0;
    bool beyond = true;
    EXPECT_EQ(bonitetclass(29, 1, rows23[rows23.size() - 2].age + 50, h4, table, beyond), 4);
    EXPECT_EQ(table, 23);
    EXPECT_EQ(bonitetclass(29, 1, rows23[rows23.size() - 2].age + 50, h4 - 0.1, table, beyond), 5);

    // Ages from 999 on are past the table: no class, the age flagged.
    for (int32_t age : {999, 1200}) {
        // Both outputs are reset on each pass, so the second age cannot pass on values left by the
        // first.
        table = 0;
        beyond = false;
        EXPECT_EQ(bonitetclass(1, 1, age, 15, table, beyond), 0);
        EXPECT_EQ(table, 1);
        EXPECT_TRUE(beyond);
    }
}

TEST(YieldTables, BonitetClassWithoutAgeOrTable)
{
    struct tcase {
        int32_t group, origin, age, table;
    };
    const tcase cases[] = {
        {1, 1, 0, 0},    // no age: nothing at all
        {1, 1, -5, 1},   // the table is named, no class
        {999, 1, 40, 0}, // no table
        {0, 1, 40, 0},
    };
    // Class 0 means that none could be found. The flag must stay false here, so that a missing age
    // or table is not taken for an age past the table.
    for (const tcase &c : cases) {
        int32_t table = -1;
        bool beyond = true;
        EXPECT_EQ(bonitetclass(c.group, c.origin, c.age, 10, table, beyond), 0) << c.group << "/" << c.age;
        EXPECT_EQ(table, c.table);
        EXPECT_FALSE(beyond);
    }
}

TEST(YieldTables, TableStockInterpolatesByHeight)
{
    struct tcase {
        double h;
        int32_t density;
        float stock;
    };
    const float v20 = stockvalue(1, 20), v21 = stockvalue(1, 21);
    // At 3.5 m the stock is midway between 15 and 27, so 21. At 3.25 m it is 15 + 12 / 4 = 18, of
    // which density 4 leaves 7.2. The top metre holds its value up to 35.9, and 36 gives 0. The
    // height 1e30 does not fit an integer, so it has to be ruled out before any conversion.
    const tcase cases[] = {
        {3.5, 10, 21},
        {3.0, 10, 15},
        {3.25, 4, 18 * 4 / 10.0f},
        {20.5, 10, (v20 + v21) / 2},
        {20.5, 7, (v20 + v21) / 2 * 7 / 10},
        {34.5, 10, 750.5f},
        {35.0, 10, 766},
        {35.9, 10, 766},
        {36.0, 10, 0},
        {2.99, 10, 0},
        {-1, 10, 0},
        {1e30, 10, 0},
        {20.5, 0, 0},
    };
    for (const tcase &c : cases) {
        int32_t table = -1;
        float branch = -1;
        // Density stands between group and origin. All three are integers, so swapped arguments
        // would compile without complaint.
        EXPECT_FLOAT_EQ(tablestock(1, c.density, 1, c.h, table, branch), c.stock)
            << c.h << " P " << c.density;
        EXPECT_EQ(table, 1);
    }
}

TEST(YieldTables, TableStockAboveAndBelowTheTabulatedHeights)
{
    // Above the last value the last step goes on, to the whole metre.
    const int32_t t = yieldtablenumber(1, 2);
    const int32_t j = topstockheight(t);
    // The limits keep a value below j for the last step, and leave room for j + 3.7 under the
    // heights where the stock drops to 0.
    ASSERT_GT(j, 4);
    ASSERT_LT(j, 30);
    const float vj = stockvalue(t, j), vprev = stockvalue(t, j - 1);
    int32_t table = 0;
    float branch = 0;
    EXPECT_FLOAT_EQ(tablestock(1, 10, 2, j + 0.5, table, branch), vj);
    // Three whole metres are added and the 0.7 is dropped. With last values of 500 and 520 the
    // result would be 520 + 3 * 20 = 580; half a metre above the top adds nothing.
    EXPECT_FLOAT_EQ(tablestock(1, 10, 2, j + 3.7, table, branch), vj + (vj - vprev) * 3);
    EXPECT_FLOAT_EQ(tablestock(1, 5, 2, j + 3.7, table, branch), (vj + (vj - vprev) * 3) / 2);

    // Table 23 keeps its last value.
    const int32_t j23 = topstockheight(23);
    ASSERT_GT(j23, 0);
    ASSERT_LT(j23, 33);
    EXPECT_FLOAT_EQ(tablestock(29, 10, 1, j23 + 2.5, table, branch), stockvalue(23, j23));
    EXPECT_EQ(table, 23);

    // Below the first value there is no stock.
    const int32_t t7 = yieldtablenumber(5, 1);
    // The loop needs no upper limit because each table has a stock value somewhere, as the
    // monotone test checks.
    int32_t first = stocklowheight;
    while (stockvalue(t7, first) == 0)
        ++first;
    ASSERT_GT(first, stocklowheight);
    // Half a metre below the first value must give 0 and not half of that value, so an empty
    // height may not serve as a point for interpolation.
    EXPECT_EQ(tablestock(5, 10, 1, first - 0.5, table, branch), 0);
    EXPECT_FLOAT_EQ(tablestock(5, 10, 1, first, table, branch), stockvalue(t7, first));
}

TEST(YieldTables, TableStockBranchShareAtTheNearestMetre)
{
    struct tcase {
        double h;
        float branch;
    };
    // Unlike the stock, the share is not interpolated. At 2.6 m it is already that of 3 m,
    // although the stock there is still 0, and 35.6 m rounds to 36, which has no value. The case
    // 4.5 tells the rounding rules apart: the even neighbour 4 gives 24, rounding up to 5 would
    // give 19.
    const tcase cases[] = {
        {3.4, 33},
        {2.6, 33},
        {3.6, 24},
        {4.4, 24},
        {5.0, 19},
        {2.4, 0},
        {35.6, 0},
        // Halves go to the even neighbour, as the program rounds everywhere.
        {3.5, 24},
        {4.5, 24},
    };
    for (const tcase &c : cases) {
        int32_t table = 0;
        float branch = -1;
        tablestock(1, 10, 1, c.h, table, branch);
        EXPECT_EQ(branch, c.branch) << c.h;
    }
}

TEST(YieldTables, TableStockWithoutATable)
{
    int32_t table = -1;
    float branch = -1;
    // Without a table the branch share has to be cleared too, or a caller would go on with the
    // value of an earlier lookup.
    EXPECT_EQ(tablestock(999, 10, 1, 20, table, branch), 0);
    EXPECT_EQ(table, 0);
    EXPECT_EQ(branch, 0);
}

TEST(YieldTables, PreparedColumnsKeepTenthsOfAMetre)
{
    // Comes before the comparison, which reads the prepared column further next to heights.
    prepareyieldtable();
    bool tenth = false;
    for (const tyieldrow &r : yieldtable())
        for (size_t c = 0; c < 4; ++c) {
            // The tables hold tenths of a metre, so every height comes through,
            // x.1 included though its single-precision value lies below x.1.
            EXPECT_EQ(r.further[c], r.heights[c]) << r.table << "/" << r.age;
            // Notes whether a height ending in .1 was met, such as 19.1, where 191 % 10 is 1. If
            // the tables had none, the loop would pass without trying the case it is meant for.
            tenth = tenth || std::lround(r.heights[c] * 10) % 10 == 1;
        }
    EXPECT_TRUE(tenth);
}

} // namespace
