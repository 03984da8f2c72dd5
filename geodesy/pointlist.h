// The point list of the page "Проекции" (numbered points with X = North and
// Y = East, or latitude and longitude texts) and the plain point-list files of
// surveying software that it is read from and written to. Also the bounded
// text-file reading and the whole-file writing that every point file shares.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The degree sign of Windows-1251; a list cell holding it is a geographic text.
inline constexpr char degreesign = '\xB0';

// Rows of seven text columns; row 0 holds the headers, rows 1 ... rowcount()-1
// the points. Columns: 0 running number, 1 name, 2 and 3 X and Y (or latitude
// and longitude), 4 and 5 the converted X and Y, 6 a comment or the zone.
// Beside the rows, the page state that the point files read and set.
class tpointlist
{
  public:
    static constexpr int colcount = 7;
    // More rows than any point file of an instrument holds: a reader finding
    // more reports a damaged file instead of filling memory.
    static constexpr int maxrows = 200000;

    tpointlist();

    int rowcount() const { return static_cast<int>(rows_.size()); }
    // At least one data row and at most maxrows + 1 rows; rows kept keep
    // their cells, new rows are empty.
    void setrowcount(int rows);
    // Out of range is a "collection error".
    const std::string &cell(int col, int row) const;
    void setcell(int col, int row, std::string_view text);
    void setheaders();
    bool geographicrow(int row) const;

    std::string pointfile; // the point file last read or written
    std::string caption;   // caption of the dialog
    std::string label10;   // the file line of the page
    // List positions of the current and the target system (system index + 1).
    int combobox1 = 0;
    int combobox2 = 0;
    // "Географски координати" enabled and ticked.
    bool geographic = false;
    // The page's reaction to a change of the system lists; readers call it
    // where the page would run it.
    std::function<void()> systemschanged;

  private:
    std::vector<std::array<std::string, colcount>> rows_;
};

// Reads a point-list file into the list ("N X Y", "KPT", "N Lat Long", ".COO").
// False, with a message, when the file is missing or damaged.
bool openfile(tpointlist &list, const std::string &filename);
// Writes the layout of the upper-cased extension (".TXT", ".GEO", ".KPT",
// ".ARH"; any other gets the system line alone). False, with a message, when
// the file cannot be written.
bool savefile(tpointlist &list, const std::string &filename, std::string_view extension);

// The name of a data row, given its row number (in width characters) when
// empty, as the writers do before writing it.
const std::string &rowname(tpointlist &list, int row, int width);

// Shared by the point-file readers and writers.
enum class tpointtext { ok, missing, damaged };
// More than this is no point file.
inline constexpr std::size_t maxpointfile = 16u << 20;
// The whole file, found case-insensitively.
tpointtext readwholefile(const std::string &filename, std::string &bytes);
// The lines without their line ends (LF or CR LF); at most tpointlist::maxrows
// lines.
tpointtext readpointtext(const std::string &filename, std::vector<std::string> &lines);
// The same; a missing or damaged file is reported to the user and gives false.
bool readpointfile(const std::string &filename, std::vector<std::string> &lines);
// Replaces or creates the file as a whole; false, with the message shown,
// when that fails.
bool writepointtext(const std::string &filename, std::string_view text);
std::string missingfilemessage(const std::string &filename);
std::string damagedfilemessage(const std::string &filename);
std::string badlinemessage(const std::string &filename, std::size_t line);
std::string cannotwritemessage(const std::string &filename);

// Whole-text numbers with "." as the decimal separator; false for anything
// else, also for values out of range.
bool readnumber(std::string_view text, double &value);
bool readinteger(std::string_view text, int32_t &value);
// Every character up to the blank at either end removed (tabs, CR too).
std::string trimtext(std::string_view text);
