// The TABLE block machinery of the cadastral exchange file.
#include "cadastre/import/cadtable.h"

#include "cadastre/files/afilec.h"
#include "cadastre/import/tincadfile.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/pump.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/contours.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace cadimport
{

// Reads one TABLE block of a cadastral exchange file and gives typed access to the current row. F
// lines collect the declared fields; the first D line matches them against the expected list, and
// each D line then fills the field values and calls readrow. The accessors take 1-based positions
// in the expected list and reach the values through carriers_, so the order of columns in the file
// doesn't matter. A separate helper puts a temporary contour into a file where none was found and
// takes it out again.
const tcadfielddef &dummyfield()
{
    static const tcadfielddef dummy{"DUMMY", 'S', 10, 0, " "};
    return dummy;
}

// The count is limited to the length of the expected list, so checkfields can index expected_ and
// carriers_ alike. Every carrier starts at -1, meaning not found.
tcadtable::tcadtable(std::string_view name, std::span<const tmyfield> expected, int32_t count,
                     TinCadfile &reader)
    : reader_(reader), target_(reader.target()), merge_(reader.merge), version_(reader.version()),
      name_(name), expected_(expected), count_(std::clamp<int32_t>(count, 0, int32_t(expected.size())))
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Years count from 1900 and months from 1: March 2024 is stored as 124 and 3.
    today_.year = uint8_t(tm.tm_year);
    today_.month = uint8_t(tm.tm_mon + 1);
    today_.day = uint8_t(tm.tm_mday);
    carriers_.assign(size_t(count_), -1);
}

tcadtable::~tcadtable() = default;

// The saved mark is read before addcontour, so the destructor can restore the state from before
// the insertion.
tstandin::tstandin(cadfiles::tafilec &file, int32_t layer, std::string_view idtext, int32_t unit)
    : file_(file), contour_(new tcadcontour), saved_(file.saved())
{
    contour_->name = std::string(idtext.substr(0, 10));
    contour_->unit = uint16_t(std::clamp(unit, 0, 65535));
    // Without a ring its box is empty: the file's extents stay as they are.
    file_.addcontour(layer, contour_);
}

tcontour *orstandin(cadfiles::tafilec &file, tcontour *found, std::optional<tstandin> &standin, int32_t layer,
                    std::string_view idtext)
{
    if (found)
        return found;
    standin.emplace(file, layer, idtext);
    return standin->contour();
}

tstandin::~tstandin()
{
    // The file and its layer must let go of the contour before it is deleted, or they would keep a
    // dangling pointer.
    file_.forget(contour_);
    file_.removefromlayer(contour_);
    delete contour_;
    if (saved_)
        file_.marksaved();
}

void tcadtable::declare(std::string rest)
{
    tcadfielddef f;
    // Upper-casing lets a file write field names in any case; checkfields compares exactly with
    // the expected names.
    f.name = upperlatin(taketoken(rest));
    const std::string type = taketoken(rest);
    f.type = type.empty() ? ' ' : upperlatin(type).front();
    f.width = int32_t(std::clamp<int64_t>(readinteger(taketoken(rest)), INT32_MIN, INT32_MAX));
    f.decimals = int32_t(std::clamp<int64_t>(readinteger(taketoken(rest)), INT32_MIN, INT32_MAX));
    declared_.push_back(std::move(f));
}

void tcadtable::readblock()
{
    bool rows = false;
    while (reader_.nextline()) {
        std::string rest = reader_.line();
        const std::string key = upperlatin(taketoken(rest));
        if (key == "F") {
            if (rows)
                reader_.log(std::string("Дефинирани полета след данни в таблица "_w) + name_);
            else
                declare(rest);
        } else if (key.empty()) {
        } else if (key == "D") {
            // Fields are checked once, at the first data row, so a block without rows logs no
            // missing fields.
            if (!rows) {
                rows = true;
                checkfields();
            }
            std::string values = reader_.tomik(rest);
            for (tcadfielddef &f : declared_) {
                // Clearing first keeps the previous row's value out of a row that has too few
                // columns.
                f.value.clear();
                cutcsvfield(values, f.value);
            }
            readrow();
            pumpmessages();
        } else if (key == "END_TABLE") {
            return;
        } else {
            reader_.log(std::string("Грешен ред в таблица "_w) + name_);
            reader_.log(reader_.line());
        }
    }
}

void tcadtable::checkfields()
{
    checked_ = true;
    const std::string head = std::string("Tаблица "_w) + name_;
    for (int32_t i = 0; i < count_; ++i) {
        const tmyfield &e = expected_[size_t(i)];
        carriers_[size_t(i)] = -1;
        // With a field declared twice, the first declaration wins.
        for (size_t d = 0; d < declared_.size(); ++d)
            if (declared_[d].name == e.name) {
                carriers_[size_t(i)] = int32_t(d);
                break;
            }
        // An exempt field still gets its carrier; only the complaints are skipped.
        if (e.exempt)
            continue;
        const int32_t c = carriers_[size_t(i)];
        if (c < 0) {
            reader_.log(head + std::string("- липсващо поле "_w) + std::string(e.name));
            continue;
        }
        const tcadfielddef &d = declared_[size_t(c)];
        // Differences in type, width or decimals are only logged; the field stays in use as
        // declared.
        if (d.type != e.type)
            reader_.log(head + std::string(" - грешен тип на поле "_w) + std::string(e.name));
        if (d.width != e.width)
            reader_.log(head + std::string(" - грешна дължина на поле "_w) + std::string(e.name));
        if (d.decimals != e.decimals)
            reader_.log(head + std::string(" - грешни десетични знаци на поле "_w) + std::string(e.name));
    }
}

const tcadfielddef *tcadtable::carrier(int32_t field) const
{
    if (field < 1 || field > count_ || !checked_)
        return nullptr;
    const int32_t c = carriers_[size_t(field - 1)];
    // An expected field the file lacks reads as the dummy's single blank, while a position out of
    // range or a call before checkfields gives null.
    return c < 0 ? &dummyfield() : &declared_[size_t(c)];
}

std::string tcadtable::raw(int32_t field) const
{
    const tcadfielddef *f = carrier(field);
    return f ? f->value : std::string();
}

std::string tcadtable::text(int32_t field) const
{
    const tcadfielddef *f = carrier(field);
    if (!f)
        return {};
    // Values are held in MIK and converted to the Windows code page here; quotes come off only
    // when the file declared the field as 'C'.
    if (f->type == 'C')
        return miktowin(unquotestr(f->value));
    return miktowin(f->value);
}

std::string tcadtable::unquoted(int32_t field) const
{
    // Files quote text fields, also those that hold a number or a date.
    const std::string value = raw(field);
    const size_t first = value.find_first_not_of(' ');
    return first != std::string::npos && value[first] == '"' ? unquotestr(value) : value;
}

int32_t tcadtable::integer(int32_t field) const
{
    // Larger numbers stop at the limit instead of wrapping: 3000000000 becomes 2147483647.
    return int32_t(std::clamp<int64_t>(readinteger(unquoted(field)), INT32_MIN, INT32_MAX));
}

int64_t tcadtable::int64(int32_t field) const
{
    return readinteger(unquoted(field));
}

double tcadtable::real(int32_t field) const
{
    return readreal(unquoted(field));
}

// Normalises a date to dd.mm.yyyy: "5.3.2004" becomes "05.03.2004". Text without a point, the
// empty string included, comes back unchanged, and a day or month of zero or less gives an empty
// string.
std::string cadtabledate(std::string_view value)
{
    if (value.find('.') == std::string_view::npos)
        return std::string(value);
    std::string rest(value), part;
    nextfield(rest, '.', part);
    const int64_t day = readinteger(part);
    nextfield(rest, '.', part);
    const int64_t month = readinteger(part);
    nextfield(rest, '.', part);
    int64_t year = readinteger(part);
    if (day <= 0 || month <= 0)
        return {};
    // A two-digit year is the latest such year not after this one: "98" is
    // 1998, "05" 2005.
    if (year >= 0 && year < 100) {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        const int64_t thisyear = tm.tm_year + 1900;
        // In 2024, "98" first becomes 2098, which is past this year, and so drops to 1998; "05"
        // stays 2005.
        year += thisyear / 100 * 100;
        if (year > thisyear)
            year -= 100;
    }
    char out[48];
    // The limits keep the parts at two, two and four digits, so the result is always ten
    // characters long.
    std::snprintf(out, sizeof out, "%02lld.%02lld.%04lld", (long long)std::min<int64_t>(day, 99),
                  (long long)std::min<int64_t>(month, 99), (long long)std::clamp<int64_t>(year, 0, 9999));
    return out;
}

std::string tcadtable::date(int32_t field) const
{
    return cadtabledate(trimblanks(unquoted(field)));
}

bool tcadtable::boolean(int32_t field) const
{
    const std::string v = unquoted(field);
    // Only the first character counts, and it must be '1' or a capital 'T'; an empty or missing
    // field is false.
    return !v.empty() && (v.front() == '1' || v.front() == 'T');
}

char tcadtable::firstchar(int32_t field) const
{
    const std::string t = text(field);
    return t.empty() ? ' ' : t.front();
}

} // namespace cadimport
