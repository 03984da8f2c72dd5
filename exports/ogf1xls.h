// The 1ГТ form as a workbook: the heading block and the project's two area
// tables with their sums, row and column totals as formulas; and the way
// back, the two tables a designer filled in read into the project's 1ГТ
// table as TNUM 3 and 4.
#pragma once

#include "reports/gt1.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace xls
{
class ReadSheet;
class Workbook;
} // namespace xls

namespace exports
{

// The name of a forest kind (1 "Иглолистни", 2, 4, 6); empty for other codes.
std::string_view forestkindname(int32_t vg);
// The code of a name as it stands after trimming its blanks; 255 for any
// other text.
int32_t forestkindcode(std::string_view name);

// The rows of one table (TNUM) of the 1ГТ table file, ordered by VG; none
// when the file does not exist. Engine errors are raised.
std::vector<reports::tgt1row> readgt1table(const std::filesystem::path &table, int32_t tnum);

// The workbook of the 1ГТ form: the regional directorate's and the
// enterprise's names (Windows-1251) in the heading, the rows of table 1
// (at most five) and of table 2.
xls::Workbook ogf1workbook(std::string_view rdgname, std::string_view gsname,
                           const std::vector<reports::tgt1row> &table1,
                           const std::vector<reports::tgt1row> &table2);

// Rows of the first data row of table 1 and of table 2 in that workbook,
// from 0.
inline constexpr int32_t gt1firstrow1 = 13, gt1firstrow2 = 22;

// The two tables of a sheet: the first two cells "Вид на горите" or
// "Вид гори" in rows 1 to 100 of column A head them; four rows from two
// rows below each give the rows of TNUM 3 and 4 (areas in hundredths,
// rounded to one decimal). An empty number cell counts 0. False with the
// message (Windows-1251) when there are fewer than two headings or a cell
// holds a text that is no number.
bool readogf1tables(const xls::ReadSheet &sheet, std::vector<reports::tgt1row> &rows, std::string &message);

// Replaces the rows of TNUM above 2 of the 1ГТ table file by these, in one
// transaction: a failure leaves the table as it was. Engine errors are
// raised.
void storeimportedrows(const std::filesystem::path &table, const std::vector<reports::tgt1row> &rows);

} // namespace exports
