// The project's 1ГТ table (project code + "OGF1.dbf" in the project folder):
// the two area tables of the 1ГТ form as the project computes them from the
// OGF1 balance (TNUM 1 and 2), beside those read from a 1ГТ workbook (TNUM
// above 2), which are never touched here. The workbook writer and reader
// call build1gttable first.
#pragma once

#include "reports/balogf1.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

namespace db
{
class Database;
}

namespace reports
{

class TfRVRPTS;

// The table's file in the map file's folder (its spelling on disk when it
// exists).
std::filesystem::path gt1tablefile(const TfRVRPTS &module);

// One computed row: forest kind 1, 2, 4 or 6 of form table 1 or 2, the
// columns C1 .. C9 in hundredths of a hectare.
struct tgt1row {
    int32_t vg = 0;
    int32_t tnum = 0;
    std::array<int64_t, 9> c{};
};

// The eight computed rows (table 1, then table 2; VG 1, 2, 4, 6 in each)
// from the balance rows by land kind.
std::vector<tgt1row> gt1rows(const std::map<int32_t, tbalogf1row> &balance);

// Inserts the rows into the table file through a database on its folder,
// C1 .. C9 in hectares; engine errors are raised.
void insertgt1rows(db::Database &database, const std::filesystem::path &table,
                   const std::vector<tgt1row> &rows);

// Makes the table ready for its computed rows: when it exists its rows with
// TNUM below 3 go (an engine error is shown and the run goes on), otherwise
// it is created.
void createofg1newtable(TfRVRPTS &module);

// Writes the computed rows from the built balance table. False after a
// message when the 1ГТ table or the balance table is missing; an engine
// error is raised and leaves the 1ГТ table as it was.
bool fillofg1newtable(TfRVRPTS &module, const tbalogf1 &balance);

// What reports 10 and 17 do before the workbook: build the balance, make the
// 1ГТ table ready and fill its computed rows. False when it stopped after a
// message; engine errors are raised.
bool build1gttable(TfRVRPTS &module);

} // namespace reports
