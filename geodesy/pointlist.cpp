/*
 * Holds the point list's cells and reads and writes the plain point files. Reading goes from
 * readwholefile, which bounds the size, through readpointtext, which splits lines, and
 * readpointfile, which reports trouble to the user, to openfile, which fills the rows. Writing
 * builds the whole text in memory first and hands it to writepointtext in one piece. The small
 * number and trimming helpers are strict about the full text, so callers trim before they parse.
 */
#include "geodesy/pointlist.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/objects.h"
#include "foundation/strutil.h"
#include "geodesy/csystem.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>

tpointlist::tpointlist()
{
    // The header row and one empty data row, the least that setrowcount allows; setheaders needs
    // row 0 to exist.
    rows_.resize(2);
    setheaders();
}

void tpointlist::setrowcount(int rows)
{
    // Row 1 therefore exists in any list, which savefile relies on when it takes the first and
    // last names.
    if (rows < 2)
        rows = 2;
    // The limit counts points, so the header row comes on top: 200000 points make 200001 rows.
    if (rows > maxrows + 1)
        rows = maxrows + 1;
    rows_.resize(static_cast<std::size_t>(rows));
}

const std::string &tpointlist::cell(int col, int row) const
{
    // Tested while the indexes are still signed; after the casts below a negative one would turn
    // into a huge position.
    if (col < 0 || col >= colcount || row < 0 || row >= rowcount())
        collectionerror();
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void tpointlist::setcell(int col, int row, std::string_view text)
{
    if (col < 0 || col >= colcount || row < 0 || row >= rowcount())
        collectionerror();
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = text;
}

void tpointlist::setheaders()
{
    static const std::array<std::string_view, colcount> headers = {
        "пор.номер"_w, "Номер"_w, "Стар X"_w, "Стар Y"_w, " Нов X"_w, " Нов Y"_w, " Коментар"_w};
    for (int c = 0; c < colcount; ++c)
        setcell(c, 0, headers[static_cast<std::size_t>(c)]);
}

bool tpointlist::geographicrow(int row) const
{
    // Column 2 alone decides; column 3 is not looked at.
    return cell(2, row).find(degreesign) != std::string::npos;
}

const std::string &rowname(tpointlist &list, int row, int width)
{
    // A name of blanks counts as empty. The number is stored in the list, not just returned, so
    // later reads of column 1 see it too. The returned reference points into the list and does not
    // outlive a change of the row count.
    if (trimtext(list.cell(1, row)).empty())
        list.setcell(1, row, intstr(row, width));
    return list.cell(1, row);
}

std::string trimtext(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    // Without the unsigned cast, Cyrillic letters of Windows-1251 could be negative as char and
    // would be cut off as blanks.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return std::string(text.substr(b, e - b));
}

bool readnumber(std::string_view text, double &value)
{
    // from_chars accepts no plus sign, so one is removed here; a second one is refused below.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty() || text[0] == '+')
        return false;
    double v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // The end pointer must reach the end of the text, so "12a" and "12 " are refused. from_chars
    // also accepts "inf" and "nan", which isfinite turns away. value is left untouched on failure.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool readinteger(std::string_view text, int32_t &value)
{
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty() || text[0] == '+')
        return false;
    int32_t v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // A number too large for 32 bits comes back as an error in ec, not as a wrapped value.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return false;
    value = v;
    return true;
}

std::string missingfilemessage(const std::string &filename)
{
    return std::string("Файла "_w) + filename + std::string(" не е намерен."_w);
}

std::string damagedfilemessage(const std::string &filename)
{
    return std::string("Файла "_w) + filename + std::string(" е повреден."_w);
}

std::string badlinemessage(const std::string &filename, std::size_t line)
{
    return std::string("Грешен формат на файла "_w) + filename + std::string(", ред "_w) +
           std::to_string(line);
}

std::string cannotwritemessage(const std::string &filename)
{
    return std::string("файлът "_w) + filename + std::string(" не може да се записва."_w);
}

tpointtext readwholefile(const std::string &filename, std::string &bytes)
{
    bytes.clear();
    const std::filesystem::path path = findfile(filename);
    std::error_code ec;
    // Something that exists but is no regular file, such as a folder, is reported as damaged and
    // not as missing. The overloads with ec report errors without throwing.
    if (!std::filesystem::is_regular_file(path, ec))
        return std::filesystem::exists(path, ec) ? tpointtext::damaged : tpointtext::missing;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // Checked before the buffer is sized, so a huge file costs no memory.
    if (ec || size > maxpointfile)
        return tpointtext::damaged;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return tpointtext::damaged;
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::streamsize got = in.gcount();
    if (in.bad() || got < 0) {
        bytes.clear();
        return tpointtext::damaged;
    }
    // Cut to what was really read, in case the file became shorter after its size was taken;
    // otherwise the tail would be zero bytes.
    bytes.resize(static_cast<std::size_t>(got));
    return tpointtext::ok;
}

tpointtext readpointtext(const std::string &filename, std::vector<std::string> &lines)
{
    lines.clear();
    std::string bytes;
    const tpointtext state = readwholefile(filename, bytes);
    if (state != tpointtext::ok)
        return state;
    // Counted first, so that a file of countless empty lines costs no memory.
    std::size_t count = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    // A last line without a line end counts as well: "a\nb" has one LF and two lines, while
    // "a\nb\n" has two of each.
    if (!bytes.empty() && bytes.back() != '\n')
        ++count;
    if (count > static_cast<std::size_t>(tpointlist::maxrows))
        return tpointtext::damaged;
    lines.reserve(count);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        // Kept apart from end, which is about to move back over a CR; pos has to continue after
        // the LF.
        const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos)
            end = bytes.size();
        // One CR at most is removed, and end > pos keeps an empty line from looking at the
        // character before it.
        if (end > pos && bytes[end - 1] == '\r')
            --end;
        lines.emplace_back(bytes, pos, end - pos);
        pos = next;
    }
    return tpointtext::ok;
}

bool readpointfile(const std::string &filename, std::vector<std::string> &lines)
{
    switch (readpointtext(filename, lines)) {
    case tpointtext::missing:
        showmsg(missingfilemessage(filename));
        return false;
    case tpointtext::damaged:
        showmsg(damagedfilemessage(filename));
        return false;
    case tpointtext::ok:
        break;
    }
    return true;
}

bool writepointtext(const std::string &filename, std::string_view text)
{
    std::string error;
    // The detailed error text is not shown; the user gets the general message with the file name
    // as it was given, not the path found for it.
    if (writefileatomic(findfile(filename), text, error))
        return true;
    showmsg(cannotwritemessage(filename));
    return false;
}

namespace
{

bool startsdigit(std::string_view line)
{
    const std::string t = trimtext(line);
    return !t.empty() && t[0] >= '0' && t[0] <= '9';
}

std::string systemline(const tpointlist &list)
{
    // List position 0 means no system, which becomes index -1 here; an index without a system
    // leaves the name empty.
    const int32_t target = list.combobox2 - 1;
    const std::string name = validcoordsys(target) ? coordsys(target).longname : std::string();
    return std::string(list.geographic ? "георафски координати в "_w : "Kоординати в "_w) + name;
}

void addline(std::string &text, std::string_view line)
{
    text += line;
    text += "\r\n";
}

} // namespace

bool openfile(tpointlist &list, const std::string &filename)
{
    std::vector<std::string> lines;
    if (!readpointfile(filename, lines))
        return false;
    list.pointfile = filename;
    // Line 1 is a title whatever it holds.
    std::size_t first = 1;
    // Heading lines are skipped up to the first line that starts with a digit. In the .TXT layout
    // of savefile four lines precede the points, so first ends at 4. From there on lines are taken
    // as they come, without a further digit test.
    while (first < lines.size() && !startsdigit(lines[first]))
        ++first;
    // For an empty file first is 1 and the size 0; min keeps the unsigned difference at 0 instead
    // of wrapping round.
    const int count = static_cast<int>(lines.size() - std::min(first, lines.size()));
    list.setheaders();
    list.setrowcount(count + 1);
    for (int i = 0; i < count; ++i) {
        const int row = i + 1;
        std::string line = trimtext(lines[first + static_cast<std::size_t>(i)]), field;
        list.setcell(0, row, intstr(row, 6));
        for (int col = 1; col <= 3; ++col) {
            // nexttoken takes the fields off line one after another, so name, X and Y must be read
            // in this order.
            nexttoken(line, ' ', field);
            list.setcell(col, row, field);
        }
        list.setcell(4, row, "");
        list.setcell(5, row, "");
    }
    list.caption = filename;
    list.label10 = std::string("Файл="_w) + filename;
    // Y before X: an easting of the 1970 system with its zone digit in front
    // is larger than any northing of the country.
    if (count > 0 && !list.geographicrow(1) && valdouble(list.cell(2, 1)) > 5000000)
        for (int row = 1; row < list.rowcount(); ++row) {
            // Copied because the next line overwrites the cell. Row 1 alone decides for the whole
            // list: a first row of 8500000 and 4600000 makes all rows swap.
            const std::string x = list.cell(2, row);
            list.setcell(2, row, list.cell(3, row));
            list.setcell(3, row, x);
        }
    return true;
}

bool savefile(tpointlist &list, const std::string &filename, std::string_view extension)
{
    list.pointfile = filename;
    // At least 1, as a list has one data row or more.
    const int last = list.rowcount() - 1;
    std::string text;
    if (extension == ".TXT") {
        addline(text, std::string("Изходен "_w) + list.label10);
        addline(text, systemline(list));
        addline(text, "");
        addline(text, "  Номер          X          Y  Забележка "_w);
        for (int row = 1; row <= last; ++row)
            addline(text, padright(rowname(list, row, 3), 8) + "  " + list.cell(4, row) + "  " +
                              list.cell(5, row) + "  " + list.cell(6, row));
    } else if (extension == ".GEO" || extension == ".KPT" || extension == ".ARH") {
        // Text put after the coordinates of a point; the .GEO layout has none there but gets
        // closing lines instead.
        const std::string tail = extension == ".KPT" ? " 0" : extension == ".ARH" ? " 2 0" : "";
        addline(text, systemline(list));
        for (int row = 1; row <= last; ++row)
            addline(text, rowname(list, row, 3) + "  " + list.cell(4, row) + "  " + list.cell(5, row) + tail);
        if (extension == ".GEO") {
            addline(text, "99999 0 0");
            addline(text, "40");
            // Must follow the loop above: rowname has by then filled empty names, so both ends of
            // the range have text.
            addline(text, trimtext(list.cell(1, 1)) + ":" + trimtext(list.cell(1, last)) + ",0");
            addline(text, "-1");
            addline(text, "-1");
        }
    } else {
        // An unknown extension still produces a file, holding the system line without points.
        addline(text, systemline(list));
    }
    return writepointtext(filename, text);
}
