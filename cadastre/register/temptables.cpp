// The exchange reader's temporary tables of documents and addresses.
#include "cadastre/register/temptables.h"

#include "cadastre/register/caddbfile.h"
#include "foundation/ask.h"
#include "foundation/strutil.h"
#include "mapdoc/nomenclature/nomtables.h"

#include <vector>

namespace cadreg
{

namespace
{

using db::FieldType;

// The column order and widths of a document row. F4 and F14 hold dates as text, and ten characters
// is just the length of "01.01.1999". F9 and F12 are made with the table, but putdoc and getdoc
// pass over them. checkstructure counts on there being 17 columns here.
const std::vector<tdefrec> docsdef = {
    {"F1", FieldType::Numeric, 0, 10},    {"F2", FieldType::Character, 4, 0},
    {"F3", FieldType::Character, 10, 0},  {"F4", FieldType::Character, 10, 0},
    {"F5", FieldType::Character, 12, 0},  {"F6", FieldType::Character, 6, 0},
    {"F7", FieldType::Character, 6, 0},   {"F8", FieldType::Character, 4, 0},
    {"F9", FieldType::Character, 8, 0},   {"F10", FieldType::Character, 10, 0},
    {"F11", FieldType::Character, 10, 0}, {"F12", FieldType::Character, 45, 0},
    {"F13", FieldType::Character, 10, 0}, {"F14", FieldType::Character, 10, 0},
    {"F15", FieldType::Character, 12, 0}, {"F16", FieldType::Character, 6, 0},
    {"F17", FieldType::Character, 6, 0},
};

const std::vector<tdefrec> addrdef = {
    {"F1", FieldType::Numeric, 0, 10},    {"F2", FieldType::Character, 4, 0},
    {"F3", FieldType::Character, 6, 0},   {"F4", FieldType::Character, 4, 0},
    {"F5", FieldType::Character, 4, 0},   {"F6", FieldType::Character, 4, 0},
    {"F7", FieldType::Character, 4, 0},   {"F8", FieldType::Date, 8, 0},
    {"F9", FieldType::Date, 8, 0},        {"F10", FieldType::Character, 15, 0},
    {"F11", FieldType::Character, 30, 0},
};

// The folder falls back from the caller's to the nomenclature's temporary folder and then to
// temppath(). With "D:/tmp" and the name "ab" the documents go to "D:/tmp/Tab_0" and the addresses
// to "D:/tmp/Tab_", so the suffix keeps two tables of one name apart.
std::string tempname(const std::string &folder, std::string_view name, std::string_view suffix)
{
    std::string base = folder.empty() ? nomtables().tempfolder : folder;
    if (base.empty())
        base = temppath();
    if (base.back() != '/' && base.back() != '\\')
        base += '/';
    return base + "T" + std::string(name) + std::string(suffix);
}

// A bare year is the first of January of that year.
std::string fulldate(std::string date)
{
    // "1999" has no dot and becomes "01.01.1999", "12.05.1999" stays as it is, and an empty text
    // stays empty instead of turning into "01.01.".
    if (!date.empty() && date.find('.') == std::string::npos)
        date = "01.01." + date;
    return date;
}

} // namespace

tdocsdbfile::tdocsdbfile(std::string_view name, const std::string &folder)
    : tdbfile(tempname(folder, name, "_0"), {"F1", "F2", "F3", "F12"}, deferopen{})
{
    // The base constructor was told not to open yet. A virtual call made while it runs would not
    // reach createtable and checkstructure of this class, so start() is called from this body.
    start();
}

std::span<const tdefrec> tdocsdbfile::definition()
{
    return docsdef;
}

bool tdocsdbfile::createtable()
{
    return createfrom(docsdef);
}

// docsdef has 17 columns, so 16 or fewer mark the older layout. The limit has to move when a
// column is added. A read-only table is left as it is.
void tdocsdbfile::checkstructure()
{
    // A table of an older layout is made again with its rows.
    if (!dataset().readonly() && dataset().fields().size() <= 16)
        restructure();
}

// Switches the table to the F1 index and, on success, leaves the cursor on the row, which getdoc
// then reads directly.
bool tdocsdbfile::find(int64_t code)
{
    db::Table &t = dataset();
    t.setindex("F1");
    return t.findkey({std::to_string(code)});
}

bool tdocsdbfile::putdoc(int64_t code, const tdocrec &rec)
{
    if (!isactive() || dataset().readonly())
        return false;
    db::Table &t = dataset();
    try {
        if (find(code))
            return false;
        // A two-character kind beginning with 0 is kept with a 1 in front.
        const std::string f8 = rec.f8.size() == 2 && rec.f8[0] == '0' ? "1" + rec.f8 : rec.f8;
        t.append();
        t.setinteger("F1", code);
        t.setstring("F2", std::to_string(rec.f2));
        const std::pair<const char *, const std::string *> texts[] = {
            {"F3", &rec.f3},   {"F4", &rec.f4},   {"F5", &rec.f5},   {"F6", &rec.f6},   {"F7", &rec.f7},
            {"F8", &f8},       {"F10", &rec.f10}, {"F11", &rec.f11}, {"F13", &rec.f13}, {"F14", &rec.f14},
            {"F15", &rec.f15}, {"F16", &rec.f16}, {"F17", &rec.f17},
        };
        for (const auto &[column, text] : texts)
            t.setstring(column, *text);
        t.post();
        return true;
    } catch (const db::Error &e) {
        // An error between append and post leaves a half-filled row pending, which must be dropped
        // before the table is used again. An error from find comes before append, so then there is
        // nothing to cancel.
        if (t.state() != db::Table::State::browse)
            t.cancel();
        showerror(e.what());
        return false;
    }
}

bool tdocsdbfile::getdoc(int64_t code, tdocrec &rec)
{
    if (!isactive())
        return false;
    db::Table &t = dataset();
    try {
        if (!find(code))
            return false;
    } catch (const db::Error &) {
        return false;
    }
    // From here on the row is known to exist, so a column that cannot be read is reported with the
    // code and the result is still true. rec keeps what was read before the error.
    try {
        rec.f2 = int32_t(std::strtol(trimblanks(t.asstring("F2")).c_str(), nullptr, 10));
        std::pair<const char *, std::string *> texts[] = {
            {"F3", &rec.f3},   {"F4", &rec.f4},   {"F5", &rec.f5},   {"F6", &rec.f6},   {"F7", &rec.f7},
            {"F8", &rec.f8},   {"F10", &rec.f10}, {"F11", &rec.f11}, {"F13", &rec.f13}, {"F14", &rec.f14},
            {"F15", &rec.f15}, {"F16", &rec.f16}, {"F17", &rec.f17},
        };
        for (const auto &[column, text] : texts)
            *text = t.asstring(column);
        rec.f4 = fulldate(rec.f4);
        rec.f14 = fulldate(rec.f14);
    } catch (const db::Error &e) {
        showmsg(std::string(e.what()) + " doccod=" + std::to_string(code));
    }
    return true;
}

taddrdbfile::taddrdbfile(std::string_view name, const std::string &folder)
    : tdbfile(tempname(folder, name, "_"), {"F1", "F11"}, deferopen{})
{
    start();
}

std::span<const tdefrec> taddrdbfile::definition()
{
    return addrdef;
}

bool taddrdbfile::createtable()
{
    return createfrom(addrdef);
}

bool taddrdbfile::find(int64_t code)
{
    db::Table &t = dataset();
    t.setindex("F1");
    return t.findkey({std::to_string(code)});
}

bool taddrdbfile::putaddress(int64_t code, const taddress &address)
{
    if (!isactive() || dataset().readonly())
        return false;
    db::Table &t = dataset();
    bool written = false;
    try {
        // An address already stored under the code is left untouched, and the result is then
        // false, the same as for a failure.
        if (!find(code)) {
            t.append();
            t.setinteger("F1", code);
            static const char *const columns[] = {"F2", "F3", "F4", "F5", "F6", "F7"};
            // The second part is filled to five characters and the others to four, so "12" gets
            // two more as a first part and three more as the second.
            for (size_t i = 0; i < 6; ++i)
                t.setstring(columns[i], padright(address.parts[i], i == 1 ? 5 : 4));
            t.setstring("F10", address.text);
            setdateof(t, "F8", todaydmy());
            t.post();
            written = true;
        }
    } catch (const db::Error &e) {
        if (t.state() != db::Table::State::browse)
            t.cancel();
        showerror(e.what());
    }
    // find left F1 as the index. F11 is put back whether or not a row was written, and a failure
    // here is swallowed because it does not change what was stored.
    try {
        t.setindex("F11");
    } catch (const db::Error &) {
    }
    return written;
}

bool taddrdbfile::getaddress(int64_t code, taddress &address)
{
    if (!isactive())
        return false;
    db::Table &t = dataset();
    bool found = false;
    try {
        if (find(code)) {
            static const char *const columns[] = {"F2", "F3", "F4", "F5", "F6", "F7"};
            for (size_t i = 0; i < 6; ++i)
                address.parts[i] = t.asstring(columns[i]);
            address.parts[1] = padleft(address.parts[1], 5);
            address.text = t.asstring("F10");
            found = true;
        }
    } catch (const db::Error &e) {
        showmsg(e.what());
    }
    try {
        t.setindex("F11");
    } catch (const db::Error &) {
    }
    return found;
}

} // namespace cadreg
