// The forest-fund balance by land district and ownership kind: one row per
// land district of the project, one column per ownership kind, the areas of
// the sub-compartments summed from one grouped query.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace db
{
class Database;
}

namespace reports
{

// One land district's areas in hundredths of a hectare: ownership kinds 0 to
// 11 and then 99.
struct tBalGF {
    static constexpr size_t kinds = 13;
    int64_t zeml = 0;
    std::array<int64_t, kinds> hundredths{};
    int64_t Total() const;
    int64_t vsdarj() const { return hundredths[1] + hundredths[2]; }  // state
    int64_t vsobsht() const { return hundredths[3] + hundredths[4]; } // municipal
};

// The grouped sums of the areas by land district and ownership kind.
std::string qBALGF(const std::string &quotedtable);
// Adds a sum to the field of its ownership kind; other kinds add nothing.
void fillVSPLOSHT(tBalGF &row, int64_t vs, int64_t hundredths);
// Whether the row has an area other than 0.
bool tBalGFFilterRecord(const tBalGF &row);
// The rows of the balance over a sub-compartment table of the database's
// folder, in land-district order; districts whose areas are all 0 are left
// out. A failed statement raises its error.
std::vector<tBalGF> filltable(db::Database &database, const std::string &quotedtable);

void registerbalgf();

} // namespace reports
