// The national yield tables and the lookups over them: mean height by age and
// site class, stock per hectare and branch share by mean height, the largest
// diameter of each yield table and the height ranges of the diameter classes.
// Every lookup first chooses a yield table from the species group and origin.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr int32_t yieldtablecount = 26;
inline constexpr int32_t yieldrowcount = 463;
// The age of the closing row of each table.
inline constexpr int32_t yieldlastage = 999;
// Stock and branch values are kept for the mean heights 3 ... 35 m.
inline constexpr int32_t stocklowheight = 3, stockhighheight = 35;
inline constexpr int32_t stockheightcount = stockhighheight - stocklowheight + 1;
inline constexpr int32_t hdtablecount = 17, hdclasscount = 50;

struct tyieldrow {
    int32_t table = 0;
    int32_t age = 0;
    std::array<float, 4> heights{}; // site classes 1-4
    std::array<float, 4> further{}; // filled by prepareyieldtable
};

// Lower and upper mean height (m) of one diameter class.
struct thdentry {
    float low = 0, high = 0;
};

using tstockrow = std::array<float, stockheightcount>;
using thdtable = std::array<thdentry, hdclasscount>;

// The tables' values (yielddata.cpp).
namespace yielddata
{
extern const std::array<tyieldrow, yieldrowcount> yieldrows;
extern const std::array<tstockrow, yieldtablecount> stock;
extern const std::array<tstockrow, yieldtablecount> branch;
extern const std::array<thdtable, hdtablecount> heightdiameter;
} // namespace yielddata

// Fills the further height columns; run once at start-up.
void prepareyieldtable();
// The yield table of the run, prepared or not.
std::span<const tyieldrow> yieldtable();

// The species name of a yield table (1-26), Windows-1251; empty outside.
std::string_view yieldtablename(int32_t table);
// The yield table (1-26) of a species group and origin; 0 when none.
int32_t yieldtablenumber(int32_t group, int32_t origin);
// Largest diameter (cm) of a yield table; 0 outside 1-26.
int32_t largestdiameter(int32_t table);
// Stock at full density (m³/ha) and branch percentage of a yield table at a
// whole mean height; 0 outside the tables and heights.
float stockvalue(int32_t table, int32_t height);
float branchvalue(int32_t table, int32_t height);
// The height-diameter table (1-17) of a species group or species code and
// origin; 0 when every height fits.
int32_t hdtablenumber(int32_t code, int32_t origin);

// Whether the diameter D (cm) is within the yield table's largest plus 6 cm.
bool diameterfits(int32_t group, int32_t origin, int32_t d, int32_t &largest);
// Whether the mean height H (m) suits the diameter D, and the range to report.
bool heightrange(int32_t code, int32_t origin, int32_t d, double h, int32_t &low, int32_t &high);
// Site class 0-5 of a stand of age W and mean height H; tables 1-25 only.
int32_t bonitetclass(int32_t group, int32_t origin, int32_t age, double h, int32_t &table, bool &agebeyond);
// Tabulated stock per hectare at density P (tenths) and mean height H.
float tablestock(int32_t group, int32_t density, int32_t origin, double h, int32_t &table, float &branch);
