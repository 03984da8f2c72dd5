// .xls workbooks read back through libfreexl: every sheet's cells as numbers
// or Windows-1251 texts. libfreexl passes over formula cells: they read as
// empty.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace xls
{

struct ReadCell {
    enum class Kind : uint8_t { empty, number, text } kind = Kind::empty;
    double number = 0;
    std::string text; // Windows-1251; dates and times as the reader spells them
};

class ReadSheet
{
  public:
    std::string name; // Windows-1251
    int32_t rows = 0, columns = 0;
    // Rows and columns from 0; an empty cell outside the sheet too.
    const ReadCell &cell(int32_t row, int32_t column) const;
    std::map<std::pair<int32_t, int32_t>, ReadCell> cells; // the cells that hold something

  private:
    static const ReadCell empty_;
};

struct ReadBook {
    std::vector<ReadSheet> sheets;
};

// Reads the workbook's sheets, at most maxrows rows and maxcolumns columns of
// each (the rest is not looked at); false with the reason (Windows-1251) when
// the file is missing, not a workbook, or protected.
// The library reads in a child process: a damaged file that would make it
// crash or hang gives "the workbook is damaged" and the program goes on.
bool readworkbook(const std::filesystem::path &file, ReadBook &book, std::string &error,
                  int32_t maxrows = 65536, int32_t maxcolumns = 256);
// For the tests: what the child runs instead of the library (empty: the library).
void setworkbookreader(
    std::function<bool(const std::filesystem::path &, ReadBook &, std::string &, int32_t, int32_t)> reader);

} // namespace xls
