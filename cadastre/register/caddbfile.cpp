/*
 * Reads and writes register table columns by name and keeps the DBF file behind each table, named
 * after a settlement code, in its current structure. Creating a table first tries to take over a
 * copy left by an interrupted rebuild; opening one can lead through checkstructure() to rebuild(),
 * which copies the rows into a new file set aside and then puts it in place of the old one. A flag
 * stops that reopening from starting another check. A settlement code that is not valid turns off
 * creating, clearing and checking, so no file is made under a name without its code.
 */
#include "cadastre/register/caddbfile.h"

#include "cadastre/register/cadformats.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "project/tables/projects.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace cadreg
{

namespace
{

// Keeps the last separator, of either kind, so a file name can be added directly: "data/ref.dbf"
// gives "data/". A path without a folder gives an empty text.
std::string foldertext(const std::string &refpath)
{
    const size_t cut = refpath.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : refpath.substr(0, cut + 1);
}

bool isfile(const std::string &engine)
{
    std::error_code ec;
    return fs::is_regular_file(findfile(engine), ec);
}

// Errors are swallowed: a file that cannot be removed is left where it is.
void removeif(const std::string &engine)
{
    std::error_code ec;
    const fs::path p = findfile(engine);
    if (fs::is_regular_file(p, ec))
        fs::remove(p, ec);
}

bool samename(std::string_view a, std::string_view b)
{
    return cp1251::uppercase(a) == cp1251::uppercase(b);
}

} // namespace

std::string todaydmy()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    // The C library counts months from 0 and years from 1900, hence the additions. The result has
    // ten characters, such as 05.03.2024, in local time.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    return text;
}

int32_t intof(const db::Table &t, std::string_view column)
{
    return int32_t(int64of(t, column));
}

int64_t int64of(const db::Table &t, std::string_view column)
{
    // Codes may be kept in character or numeric columns, so the column type decides how to read.
    // Numbers come as floating point and are rounded, not cut: 2.9999 gives 3. A null gives 0.
    const int f = t.fieldindex(column);
    if (t.fields()[size_t(f)].type == db::FieldType::Character)
        return valint64(trimblanks(t.asstring(f)));
    return t.isnull(f) ? 0 : std::llround(t.asfloat(f));
}

double realof(const db::Table &t, std::string_view column)
{
    const int f = t.fieldindex(column);
    return t.isnull(f) ? 0 : t.asfloat(f);
}

std::string textof(const db::Table &t, std::string_view column)
{
    return t.asstring(t.fieldindex(column));
}

bool boolof(const db::Table &t, std::string_view column)
{
    return t.asboolean(t.fieldindex(column));
}

std::string dateof(const db::Table &t, std::string_view column)
{
    return getdatefield(t, t.fieldindex(column));
}

// The counterpart of int64of(): the same test of the column type, so a code reads back from the
// kind of column it was written to.
void setcode(db::Table &t, std::string_view column, int64_t value)
{
    const int f = t.fieldindex(column);
    if (t.fields()[size_t(f)].type == db::FieldType::Character)
        t.setstring(f, std::to_string(value));
    else
        t.setinteger(f, value);
}

void setnumber(db::Table &t, std::string_view column, double value)
{
    t.setfloat(t.fieldindex(column), value);
}

void settext(db::Table &t, std::string_view column, std::string_view value)
{
    t.setstring(t.fieldindex(column), value);
}

void setdateof(db::Table &t, std::string_view column, std::string_view dmy)
{
    setdatefield(t, t.fieldindex(column), dmy);
}

// The base class gets a name without the code when the code is not valid. That does no harm by
// itself because opening is deferred, and valid_ then holds the later steps back.
tcaddbfile::tcaddbfile(std::string_view ekatte, const std::string &refpath, std::string_view suffix,
                       std::vector<std::string> tags)
    : tdbfile(foldertext(refpath) + (validekatte(ekatte) ? std::string(ekatte) : std::string()) +
                  std::string(suffix),
              std::move(tags), deferopen{}),
      ekatte_(ekatte), suffix_(suffix), valid_(validekatte(ekatte))
{
}

int64_t tcaddbfile::itemkey(std::string_view id) const
{
    return valint64(trimblanks(id));
}

bool tcaddbfile::active()
{
    return valid_ && isactive();
}

bool tcaddbfile::canmodify()
{
    return active() && !dataset().readonly();
}

void tcaddbfile::zap()
{
    if (valid_)
        tdbfile::zap();
}

bool tcaddbfile::createtable()
{
    if (!valid_)
        return false;
    // Comes before creating, because the copy may hold the table's only rows. If it is taken over,
    // no empty table is made.
    if (recoverleftover())
        return true;
    try {
        db::Table::create(nativepath(folder() + name() + ".dbf"), cadtabledefinition(suffix_),
                          db::Table::Names::asspelled);
    } catch (const db::Error &e) {
        if (e.code() == db::Error::Code::io)
            reportunwritable();
        else
            showmsg(std::string(e.what()) + ' ' + folder() + name());
        return false;
    }
    return true;
}

bool tcaddbfile::recoverleftover()
{
    const std::string aside = asidename() + ".dbf";
    if (!isfile(aside))
        return false;
    const auto definition = cadtabledefinition(suffix_);
    std::vector<db::Field> fields;
    try {
        fields = db::Table::describe(findfile(aside));
    } catch (const db::Error &) {
        return false;
    }
    // The copy holds this table's rows when every column of it is one of
    // this table's and the key column is among them.
    bool key = false;
    for (const db::Field &f : fields) {
        bool known = false;
        for (const tdefrec &d : definition)
            known = known || samename(d.name, f.name);
        if (!known)
            return false;
        key = key || (!indexexpressions().empty() && samename(indexexpressions().front(), f.name));
    }
    // Without the key column the copy could belong to another table whose columns happen to be a
    // part of this one's.
    if (!key)
        return false;
    try {
        db::Table::rename(findfile(aside), nativepath(filename() + ".DBF"));
    } catch (const db::Error &) {
        return false;
    }
    removeif(asidename() + ".MDX");
    return true;
}

void tcaddbfile::keepleftover()
{
    const std::string aside = asidename();
    if (!isfile(aside + ".dbf"))
        return;
    // Takes the first free number from 1 to 999 and tries once. If the renaming fails or no number
    // is free, the copy stays where it is, and rebuild() then sees it and leaves it alone.
    for (int n = 1; n < 1000; ++n) {
        const std::string kept = aside + std::to_string(n);
        if (isfile(kept + ".dbf"))
            continue;
        try {
            db::Table::rename(findfile(aside + ".dbf"), nativepath(kept + ".dbf"));
            showmsg(std::string("Копието от прекъснато преструктуриране е запазено като "_w) + kept + ".dbf");
        } catch (const db::Error &e) {
            showmsg(std::string(e.what()) + ' ' + aside + ".dbf");
        }
        return;
    }
}

bool tcaddbfile::rebuild()
{
    close();
    const fs::path original = findfile(filename() + ".DBF");
    keepleftover();
    const std::string aside = asidename() + ".dbf";
    bool done = false;
    // Still there only if keepleftover() could not move it. The rebuild is skipped then, so those
    // rows are not overwritten.
    if (!isfile(aside)) {
        try {
            db::Table::create(nativepath(aside), cadtabledefinition(suffix_), db::Table::Names::asspelled);
            {
                db::Table fresh(nativepath(aside));
                db::Table old(original, db::Table::Mode::readonly);
                fresh.appendfrom(old);
                fresh.flush();
            }
            db::Table::restore(original, findfile(aside));
            // The index was built for the old file and would not fit the new one.
            removeif(filename() + ".MDX");
            done = true;
        } catch (const std::exception &e) {
            // The copy is ours and incomplete; the table keeps its file.
            removeif(aside);
            showmsg(std::string(e.what()) + ' ' + filename() + ".DBF");
        }
    }
    // Opened again without a second check: a rebuilt file is current, and a
    // file that could not be rebuilt is used as it is.
    rebuilding_ = true;
    isactive();
    rebuilding_ = false;
    return done;
}

void tcaddbfile::checkstructure()
{
    // Without the first test, a file that cannot be rebuilt would be found outdated on reopening
    // and sent to rebuild() again without end.
    if (rebuilding_ || !valid_)
        return;
    db::Table &t = dataset();
    if (t.readonly() || current(t))
        return;
    rebuild();
}

// Tries the value on an appended row that is cancelled and not saved. The exact comparison is
// meant: a column too narrow or with too few decimals either throws or gives back another number,
// and both count as no.
bool tcaddbfile::takes(db::Table &t, std::string_view column, double value)
{
    const int f = t.findfield(column);
    if (f < 0)
        return false;
    bool fits = false;
    try {
        t.append();
        t.setfloat(f, value);
        fits = t.asfloat(f) == value;
    } catch (const db::Error &) {
    }
    if (t.state() != db::Table::State::browse)
        t.cancel();
    return fits;
}

int tcaddbfile::widthof(const db::Table &t, std::string_view column)
{
    const int f = t.findfield(column);
    return f < 0 ? -1 : t.fields()[size_t(f)].width;
}

bool tcaddbfile::findnumber(int64_t key)
{
    return dataset().findkey({std::to_string(key)});
}

bool tcaddbfile::findtext(std::string_view key)
{
    return dataset().findkey({std::string(key)});
}

// An empty name means the first index expression, the one recoverleftover() treats as the key. A
// tag that cannot be selected is added to the index and then selected.
void tcaddbfile::usetag(std::string_view name)
{
    db::Table &t = dataset();
    const std::string tag = name.empty()
                                ? (indexexpressions().empty() ? std::string() : indexexpressions().front())
                                : std::string(name);
    try {
        t.setindex(tag);
    } catch (const db::Error &) {
        t.addindex(tag);
        t.setindex(tag);
    }
}

void tcaddbfile::failed(const db::Error &e, std::string_view what)
{
    db::Table &t = dataset();
    // A half-done edit is dropped before the message is shown, so the table is back in browse
    // state for the next call.
    if (t.state() != db::Table::State::browse)
        t.cancel();
    showerror(std::string(e.what()) + std::string(what));
}

} // namespace cadreg
