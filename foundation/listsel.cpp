/*
 * Gives forms their shared helpers: number and Roman numeral texts, name lookups and row colours,
 * marking of map objects from a dataset, and a project folder copy. The two marking functions walk
 * the rows from first to last, find the object each row names and change its state, while small
 * guard objects put the dataset position and, for cadastral files, the current object back on
 * leaving, also after an exception. The sample maker is a single shared pointer that is registered
 * once and read through samplemaker; it stays null until then.
 */
#include "foundation/listsel.h"

#include "foundation/codepage.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

std::string intorblank(int32_t n)
{
    return n == 0 ? std::string() : std::to_string(n);
}

std::string floatorblank(double x)
{
    if (x == 0)
        return {};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15G", x);
    std::string text = buf;
    // The exponent as the general format writes it: no "+", no leading zeros.
    const std::size_t e = text.find('E');
    if (e == std::string::npos)
        return text;
    // 1.5E-07 splits into "1.5" and "-07" and comes back as "1.5E-7"; 1E+20 becomes "1E20".
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    const bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+'))
        exponent.erase(0, 1);
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return mantissa + "E" + (negative ? "-" : "") + exponent;
}

std::string float1text(double x)
{
    return doubletostr(x, 1, 1);
}

std::string padwith(std::string_view text, int length, std::string_view fill)
{
    std::string trimmed = trimblanks(text);
    // Text that is long enough, or blank, comes back as it was, with its outer blanks.
    if (int64_t(trimmed.size()) >= length || isblank(text))
        return std::string(text);
    const bool blankfill = isblank(fill);
    while (int64_t(trimmed.size()) < length) {
        // Blanks go in front and right-align the text, other fills go behind: "7" to length 3
        // gives "  7" or, with "0", "700". A fill of several characters may overshoot the length.
        if (blankfill)
            trimmed.insert(trimmed.begin(), ' ');
        else
            trimmed += fill;
    }
    return trimmed;
}

std::string padrightchar(std::string_view text, int length, char character)
{
    std::string result(text);
    if (int64_t(result.size()) < length)
        result.append(std::size_t(length) - result.size(), character);
    return result;
}

std::string replaceallchars(std::string_view text, char from, char to)
{
    std::string result(text);
    for (char &c : result)
        if (c == from)
            c = to;
    return result;
}

std::string romandigitu(int digit, char one, char five, char ten)
{
    return romandigit(digit, one, five, ten);
}

std::string romannumeral(int32_t value)
{
    return inttoroman(value);
}

int32_t romanletter(char character)
{
    switch (character) {
    case 'I':
        return 1;
    case 'V':
        return 5;
    case 'X':
        return 10;
    case 'L':
        return 50;
    case 'C':
        return 100;
    case 'D':
        return 500;
    case 'M':
        return 1000;
    default:
        return 0;
    }
}

int32_t romantoint(std::string_view text)
{
    int64_t sum = 0;
    int32_t previous = 0;
    // Reading from the right, previous holds the largest letter so far, and a smaller one is
    // subtracted: XIV is 5 - 1 + 10 = 14.
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const char c = char(std::toupper(static_cast<unsigned char>(*it)));
        const int32_t v = romanletter(c);
        if (v == 0)
            return -1;
        if (v < previous) {
            // V, L and D are never subtracted, and the others only from letters up to ten times
            // their value: IX passes, IC does not.
            if (c == 'D' || c == 'L' || c == 'V' || v * 10 < previous)
                return -1;
            sum -= v;
        } else {
            sum += v;
            previous = v;
        }
        // A text of a few million letters would run past the result's range.
        if (sum > std::numeric_limits<int32_t>::max())
            return -1;
    }
    return int32_t(sum);
}

std::string scaleitemtext(int i)
{
    return "1:" + doubletostr(scaletable.at(std::size_t(i)), 10, 0);
}

std::string lookupname(int32_t code, tnametable *table)
{
    try {
        if (!table || !table->active())
            return {};
        return table->findname(code).value_or(std::string());
    } catch (...) {
        return {};
    }
}

tcolor datatypecolor(const tfieldsource &row, tcolor text)
{
    if (const auto datatype = row("DATATYPE")) {
        const std::string value = trimblanks(*datatype);
        if (value == "1")
            text = clGreen;
        else if (value == "5")
            text = clRed;
    }
    // Tested last, so a DOPDOC of "1" overrides a colour chosen by DATATYPE.
    if (const auto dopdoc = row("DOPDOC"); dopdoc && trimblanks(*dopdoc) == "1")
        text = clOlive;
    return text;
}

tcolor statuscolor(const tfieldsource &row, tcolor text)
{
    if (const auto status = row("STATUS")) {
        // Read as a number, not compared as text as in datatypecolor: "01" and "1x" both count as
        // 1.
        const int32_t value = valint(*status);
        if (value == 2)
            text = clGreen;
        else if (value == 1)
            text = clRed;
    }
    return text;
}

namespace
{
// Brings the dataset back to where the user had it, however the walk ends.
class trowwalk
{
  public:
    trowwalk(tdatasetrows &rows, bool quiet) : rows_(rows), position_(rows.position()), quiet_(quiet)
    {
        if (quiet_)
            rows_.disablecontrols();
    }
    ~trowwalk()
    {
        try {
            rows_.restoreposition(position_);
        } catch (...) {
            // Leaving the dataset elsewhere beats ending the program.
        }
        if (quiet_)
            rows_.enablecontrols();
    }
    trowwalk(const trowwalk &) = delete;
    trowwalk &operator=(const trowwalk &) = delete;

  private:
    tdatasetrows &rows_;
    int64_t position_;
    bool quiet_;
};

std::string mapname(std::string_view column)
{
    std::string name = trimblanks(column);
    // The map's names are in MIK and markcontours compares them directly, so the column has to be
    // converted first.
    return name.empty() ? name : wintomik(name);
}
} // namespace

void markcontours(tcontourchain &map, tdatasetrows &rows, int mark)
{
    trowwalk walk(rows, true);
    const uint8_t selected = mark == 1 ? 1 : 0;
    for (bool more = rows.first(); more; more = rows.next()) {
        const std::string otdel = mapname(rows.columntext(0));
        const std::string pod = mapname(rows.columntext(1));
        tgobject *contour = map.findpodotdel(otdel, pod);
        if (!contour)
            continue;
        contour->selected = selected;
        // findpodotdel gives only the first contour; the rest are reached by following the
        // compartment chain while both names still match, so contours of the same names must be
        // adjacent in it.
        for (contour = map.nextincompartment(*contour);
             contour && map.compartment(*contour) == otdel && map.subcompartment(*contour) == pod;
             contour = map.nextincompartment(*contour))
            contour->selected = selected;
    }
}

namespace
{
class tcurrentkept
{
  public:
    explicit tcurrentkept(tcadobjects &file) : file_(file) { file_.savecurrent(); }
    ~tcurrentkept() { file_.restorecurrent(); }
    tcurrentkept(const tcurrentkept &) = delete;
    tcurrentkept &operator=(const tcurrentkept &) = delete;

  private:
    tcadobjects &file_;
};
} // namespace

void markcadobjects(tcadobjects &file, tdatasetrows &rows, int mark, int attribute)
{
    trowwalk walk(rows, false);
    // locateobject changes the current object. Declared after walk, this guard is destroyed first,
    // so the object is restored before the row position.
    tcurrentkept kept(file);
    for (bool more = rows.first(); more; more = rows.next()) {
        const std::string id = trimblanks(rows.columntext(0));
        // Starts at 0 for each row; only an id with a dot goes through idtokey, which can set it.
        // Text without a number reads as key 0.
        int32_t unit = 0;
        int64_t key;
        if (id.find('.') == std::string::npos)
            key = std::llround(valdouble(id));
        else
            key = file.idtokey(id, unit);
        if (!file.locateobject(1, std::to_string(key), unit))
            continue;
        // A negative mark leaves the selection alone, 1 selects and other values deselect; the
        // attribute is left alone at 0 or below.
        if (mark >= 0)
            file.setselected(mark == 1);
        if (attribute > 0)
            file.setattribute(uint8_t(attribute));
    }
}

namespace
{
bool projectextension(const fs::path &name)
{
    // "map.dbf" gives ".DBF" after the loop; a name such as ".ini", with nothing before the dot,
    // has no extension and does not match.
    std::string ext = name.extension().string();
    for (char &c : ext)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".DBF" || ext == ".MDX" || ext == ".INI" || ext == ".A";
}

void clearreadonly(const fs::path &file)
{
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (ec || !fs::is_regular_file(st))
        return;
    if ((st.permissions() & fs::perms::owner_write) == fs::perms::none)
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ec);
}
} // namespace

bool copyprojectfiles(const std::string &source, const std::string &target)
{
    const fs::path from = findfile(source);
    const fs::path to = findfile(target);
    std::error_code ec;
    fs::directory_iterator it(from, ec);
    if (ec)
        return false;
    bool ok = true;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return false;
        std::error_code typeec;
        if (it->is_directory(typeec))
            continue;
        const fs::path name = it->path().filename();
        // The target may spell the name in another case: it is still the same file.
        const fs::path copy = findpath(to / name);
        if (projectextension(name)) {
            // A read-only copy from an earlier run would refuse the new data.
            clearreadonly(copy);
            std::error_code copyec;
            fs::copy_file(it->path(), copy, fs::copy_options::overwrite_existing, copyec);
            if (copyec)
                ok = false;
        }
        // Copying can carry the source's read-only state over, hence the second clearing. It also
        // reaches files that are not copied but exist in the target under the same name.
        clearreadonly(copy);
    }
    return ok;
}

namespace
{
// Null before any start-up code runs, so a registration made during another unit's initialisation
// is not overwritten.
tsamplemaker *registeredmaker = nullptr;
}

tsamplemaker *samplemaker()
{
    return registeredmaker;
}

void setsamplemaker(tsamplemaker *maker)
{
    registeredmaker = maker;
}
