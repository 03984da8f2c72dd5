/*
 * Reads and writes the tables of one project in two ways. Most classes bind column positions, seek
 * a key on an index tag and then read, edit or append the row under the cursor. The property
 * intersections use SQL statements that work on the file past the dataset, so their writers ask
 * writable() first. Both ways need normotdel and normpod to give a sought key the same leading
 * blanks as the stored one. The species and composition tables share the search by NUMBER in
 * seekrow, which depends on the tag listed first in their constructors.
 */
#include "project/tables/projtables.h"

#include "foundation/codepage.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "platform/db/sql.h"
#include "project/tables/tablerows.h"

#include <cmath>

using db::FieldType;

namespace
{

constexpr FieldType C = FieldType::Character;
constexpr FieldType N = FieldType::Numeric;

// OTDEL and POD are as wide as the keys of normotdel and normpod, 5 and 8. H has one decimal and D
// three digits; tdvdbfile::checkstructure tests an opened table for exactly these two.
const tdefrec dvdefinition[] = {
    {"OTDEL", C, 5, 0},  {"POD", C, 8, 0},   {"NUMBER", N, 0, 2}, {"DV", N, 0, 3},       {"ET", N, 0, 2},
    {"U", N, 0, 2},      {"PR", N, 0, 2},    {"W", N, 0, 3},      {"P", N, 0, 3},        {"H", N, 1, 5},
    {"B", N, 0, 2},      {"D", N, 0, 3},     {"HOARD", N, 0, 9},  {"HOARDH", N, 0, 9},   {"HOARDM", N, 0, 2},
    {"HOARDK", N, 0, 9}, {"USAGE", N, 1, 9}, {"USAGEK", N, 0, 9}, {"DAMRANGE", C, 5, 0}, {"DAMAGE", N, 0, 2},
};

// Begins with the same three key columns as the species table, which lets seekrow and bindkeys
// serve both.
const tdefrec codefinition[] = {
    {"OTDEL", C, 5, 0}, {"POD", C, 8, 0}, {"NUMBER", N, 0, 2}, {"DV", N, 0, 3},
    {"U", N, 0, 2},     {"B", N, 0, 2},   {"AR", N, 1, 6},     {"SHEMAL", C, 8, 0},
};

const tdefrec tudefinition[] = {
    {"TU", N, 0, 3},  {"NAME", C, 30, 0}, {"NGO", N, 0, 3}, {"NPO", N, 0, 5},
    {"NTL", N, 0, 4}, {"AREA", N, 0, 8},  {"XA", N, 1, 6},
};

const tdefrec zedefinition[] = {{"ZEML", N, 0, 3}, {"EKNM", C, 5, 0}, {"NAME", C, 30, 0}};

const tdefrec sldefinition[] = {
    {"SL", N, 0, 3},  {"NGO", N, 0, 4},  {"NGPO", N, 0, 5},
    {"NTL", N, 0, 3}, {"AREA", N, 0, 9}, {"XA", N, 1, 6},
};

// NTP, VT and VS are character columns although the row object holds them as numbers;
// tsedbfile::insert turns them into text of the column's width.
const tdefrec sedefinition[] = {
    {"OTDEL", C, 5, 0}, {"POD", C, 8, 0}, {"EKATTE", C, 5, 0}, {"MASIV", N, 0, 4}, {"IMOT", N, 0, 3},
    {"AREA", N, 0, 9},  {"NTP", C, 4, 0}, {"VT", C, 1, 0},     {"VS", C, 2, 0},    {"PLOST", N, 0, 12},
};

// Only trailing blanks are ignored. The key "     1  " matches a column read back as "     1", but
// not one stored as "1", because the leading blanks are part of the key.
bool samekey(std::string_view stored, std::string_view key)
{
    return rtrim(stored) == rtrim(key);
}

} // namespace

// ---- rows by number

// Sets the key on the first tag and walks the sub-compartment's rows until
// the one with that NUMBER.
bool tnumbereddbfile::seekrow(std::string_view compartment, std::string_view subcompartment, int32_t number)
{
    db::Table &t = dataset();
    const std::string o = normotdel(compartment), p = normpod(subcompartment);
    // The first expression has to stay "otdel+pod": this tag puts the rows of one sub-compartment
    // next to each other, so the walk may stop at the first foreign key. The key takes its two
    // parts in the tag's order.
    t.setindex(indexexpressions().front());
    if (!t.findkey({o, p}))
        return false;
    for (; !t.eof() && samekey(t.asstring(otdel_), o) && samekey(t.asstring(pod_), p); t.next())
        if (t.asinteger(number_) == number)
            return true;
    // Here the cursor no longer stands on a row of use to the caller, who has to append instead of
    // edit. The columns have to be bound before this method is called.
    return false;
}

// ---- species rows

void tdvrow::init(std::string_view compartment, int32_t rownumber, std::string_view subcompartment)
{
    // The keys get their stored form here, so a row made by init and then written is found again
    // by seekrow.
    otdel = normotdel(compartment);
    pod = normpod(subcompartment);
    number = rownumber;
    dv = et = u = pr = w = p = 0;
    h = 0;
    b = d = 0;
    hoard = hoardh = 0;
    hoardm = 0;
    hoardk = usage = usagek = 0;
    damrange.clear();
    damage = 0;
}

int32_t tdvrowlist::compare(const void *key1, const void *key2) const
{
    // The void pointer goes back through tbaseobj before it becomes a row, as a direct cast would
    // skip any offset between base and derived object. Comparing, not subtracting, keeps large
    // numbers from overflowing.
    int32_t a = static_cast<const tdvrow *>(static_cast<const tbaseobj *>(key1))->number;
    int32_t b = static_cast<const tdvrow *>(static_cast<const tbaseobj *>(key2))->number;
    return a < b ? -1 : a > b ? 1 : 0;
}

// Has to run before seekrow, which reads the three key columns through these positions.
void tnumbereddbfile::bindkeys(const db::Table &t)
{
    otdel_ = t.findfield("OTDEL");
    pod_ = t.findfield("POD");
    number_ = t.findfield("NUMBER");
}

tdvdbfile::tdvdbfile(const std::string &reffile, std::string_view code)
    : tnumbereddbfile(reffile, code, "dv", {"otdel+pod", "otdel", "pod"})
{
    // Opened from the finished class so that its own definition, structure check and binding are
    // used.
    start();
}

std::span<const tdefrec> tdvdbfile::definition()
{
    return dvdefinition;
}

bool tdvdbfile::createtable()
{
    return createfrom(dvdefinition);
}

void tdvdbfile::bindfields()
{
    // The public methods call bindfields each time, so this test spares them the search by name
    // while the positions still hold.
    if (!needbinding())
        return;
    const db::Table &t = dataset();
    bindkeys(t);
    dv_ = t.findfield("DV");
    et_ = t.findfield("ET");
    u_ = t.findfield("U");
    pr_ = t.findfield("PR");
    w_ = t.findfield("W");
    p_ = t.findfield("P");
    h_ = t.findfield("H");
    b_ = t.findfield("B");
    d_ = t.findfield("D");
    hoard_ = t.findfield("HOARD");
    hoardh_ = t.findfield("HOARDH");
    hoardm_ = t.findfield("HOARDM");
    hoardk_ = t.findfield("HOARDK");
    usage_ = t.findfield("USAGE");
    usagek_ = t.findfield("USAGEK");
    damrange_ = t.findfield("DAMRANGE");
    damage_ = t.findfield("DAMAGE");
}

// Sets one value in a new row, reads it back from the row and cancels it:
// our engine refuses a value that does not fit when it is set, so the row
// never has to be posted and an open leaves the file as it was.
bool tdvdbfile::probe(int field, double value, double *readback)
{
    db::Table &t = dataset();
    bool fits = false;
    try {
        t.append();
        t.setfloat(field, value);
        // Set before the value is read back: the answer tells only whether the column took the
        // value. A refusal throws and leaves it false.
        fits = true;
        if (readback)
            *readback = t.asfloat(field);
    } catch (const db::Error &) {
    }
    // Runs after success and after a refusal alike; without it the half-made row would stay
    // pending in the table.
    t.cancel();
    return fits;
}

// Older tables kept H without its decimal and D in two digits.
void tdvdbfile::checkstructure()
{
    db::Table &t = dataset();
    // The probes append a row, which a read-only table does not permit, so such a table is used as
    // it is.
    if (t.readonly())
        return;
    int h = t.findfield("H"), d = t.findfield("D");
    double back = 0;
    // A column without decimals either refuses 123.4 or returns 123, which differs from 123 by
    // less than 0.05; one with a decimal returns 123.4, off by 0.4. The order matters: missing
    // columns are caught first, so probe never gets a negative position.
    bool outdated = h < 0 || d < 0 || !probe(h, 123.4, &back) || std::fabs(back - 123) < 0.05;
    // A table rebuilt from the definition holds D in three digits already.
    if (!outdated && !probe(d, 100, nullptr))
        outdated = true;
    if (outdated)
        restructure();
}

void tdvdbfile::readrow(tdvrow &row)
{
    const db::Table &t = dataset();
    row.otdel = keytext(t, otdel_);
    row.pod = keytext(t, pod_);
    row.number = int32of(t, number_);
    row.dv = int32of(t, dv_);
    // A row without a positive DV counts as blank: only its keys, number and DV are read, and the
    // other fields of row keep what they held before the call.
    if (row.dv <= 0)
        return;
    row.et = int32of(t, et_);
    row.u = int32of(t, u_);
    row.pr = int32of(t, pr_);
    row.w = int32of(t, w_);
    row.p = int32of(t, p_);
    row.h = t.asfloat(h_);
    row.b = int32of(t, b_);
    row.d = int32of(t, d_);
    row.hoard = t.asfloat(hoard_);
    row.hoardh = t.asfloat(hoardh_);
    row.hoardm = int32of(t, hoardm_);
    row.hoardk = t.asfloat(hoardk_);
    row.usage = t.asfloat(usage_);
    row.usagek = t.asfloat(usagek_);
    row.damrange = t.asstring(damrange_);
    row.damage = int32of(t, damage_);
}

// Writes the keys and the number from the row itself, not from the arguments writerow searched
// with. The table has to be in edit or append state already.
void tdvdbfile::writefields(const tdvrow &row)
{
    db::Table &t = dataset();
    t.setstring(otdel_, row.otdel);
    t.setstring(pod_, row.pod);
    t.setinteger(number_, row.number);
    t.setinteger(dv_, row.dv);
    t.setinteger(et_, row.et);
    t.setinteger(u_, row.u);
    t.setinteger(pr_, row.pr);
    t.setinteger(w_, row.w);
    t.setinteger(p_, row.p);
    t.setfloat(h_, row.h);
    t.setinteger(b_, row.b);
    t.setinteger(d_, row.d);
    t.setfloat(hoard_, row.hoard);
    t.setfloat(hoardh_, row.hoardh);
    t.setinteger(hoardm_, row.hoardm);
    t.setfloat(hoardk_, row.hoardk);
    t.setfloat(usage_, row.usage);
    t.setfloat(usagek_, row.usagek);
    t.setstring(damrange_, row.damrange);
    t.setinteger(damage_, row.damage);
}

// Returns a list in every case: empty for a closed table or an unknown key, and with the rows read
// so far when an error breaks off the walk.
std::unique_ptr<tdvrowlist> tdvdbfile::readrows(std::string_view compartment, std::string_view subcompartment)
{
    auto list = std::make_unique<tdvrowlist>();
    if (!isactive())
        return list;
    bindfields();
    db::Table &t = dataset();
    std::string o = normotdel(compartment), p = normpod(miktowin(subcompartment));
    try {
        t.setindex(indexexpressions().front());
        if (!t.findkey({o, p}))
            return list;
        for (; !t.eof() && samekey(t.asstring(otdel_), o) && samekey(t.asstring(pod_), p); t.next()) {
            auto row = std::make_unique<tdvrow>();
            readrow(*row);
            // The list may refuse a row with a negative result. The pointer is released only after
            // it was taken, so a refused row is freed here and an accepted one is not freed twice.
            if (list->insert(row.get()) >= 0)
                row.release();
        }
    } catch (const db::Error &e) {
        showerror(e.what());
    }
    return list;
}

bool tdvdbfile::findrow(std::string_view compartment, std::string_view subcompartment, tdvrow &row,
                        int32_t number)
{
    // On success row holds the stored values. Otherwise it becomes an empty row with the keys and
    // number asked for, ready to be filled and given to writerow.
    if (readnumbered(compartment, subcompartment, number, [&] { readrow(row); }))
        return true;
    row.init(compartment, number, subcompartment);
    return false;
}

void tdvdbfile::writerow(std::string_view compartment, std::string_view subcompartment, const tdvrow &row,
                         int32_t number)
{
    if (!isactive())
        return;
    bindfields();
    db::Table &t = dataset();
    const auto error = postrow(t, [&] {
        // The compartment, sub-compartment and number given choose the row to overwrite; without a
        // match one is appended. If row carries other keys, the entry is moved to them.
        editorappend(t, seekrow(compartment, subcompartment, number));
        writefields(row);
    });
    if (error) {
        std::string m = "dv ";
        m.append(*error).append(compartment).append("/").append(subcompartment).append(intstr(number, 3));
        showerror(m);
    }
}

// ---- future composition

void newcorec(std::string_view compartment, std::string_view subcompartment, int32_t number, tcorec &rec)
{
    // Does for this record what tdvrow::init does for a species row: keys in stored form, values
    // zero, so that it can be written and found again.
    rec.otdel = normotdel(compartment);
    rec.pod = normpod(subcompartment);
    rec.number = number;
    rec.dv = rec.u = rec.b = 0;
    rec.ar = 0;
    rec.shemal.clear();
}

tcodbfile::tcodbfile(const std::string &reffile, std::string_view code)
    : tnumbereddbfile(reffile, code, "co", {"otdel+pod", "otdel", "pod"})
{
    start();
}

std::span<const tdefrec> tcodbfile::definition()
{
    return codefinition;
}

bool tcodbfile::createtable()
{
    return createfrom(codefinition);
}

void tcodbfile::bindfields()
{
    // Skips the search by name while the positions still hold, as in the species table.
    if (!needbinding())
        return;
    const db::Table &t = dataset();
    bindkeys(t);
    dv_ = t.findfield("DV");
    u_ = t.findfield("U");
    b_ = t.findfield("B");
    ar_ = t.findfield("AR");
    shemal_ = t.findfield("SHEMAL");
}

void tcodbfile::readrow(tcorec &row)
{
    const db::Table &t = dataset();
    row.otdel = keytext(t, otdel_);
    row.pod = keytext(t, pod_);
    row.number = int32of(t, number_);
    row.dv = int32of(t, dv_);
    // As with species rows, a DV of 0 or less ends the reading, and the remaining fields are left
    // as the caller passed them.
    if (row.dv <= 0)
        return;
    row.u = int32of(t, u_);
    row.b = int32of(t, b_);
    row.ar = t.asfloat(ar_);
    row.shemal = t.asstring(shemal_);
}

bool tcodbfile::findrow(std::string_view compartment, std::string_view subcompartment, tcorec &row,
                        int32_t number)
{
    // The lambda reads the row under the cursor, so it is of use only once the numbered row has
    // been found.
    if (readnumbered(compartment, subcompartment, number, [&] { readrow(row); }))
        return true;
    newcorec(compartment, subcompartment, number, row);
    return false;
}

void tcodbfile::writerow(std::string_view compartment, std::string_view subcompartment, const tcorec &row,
                         int32_t number)
{
    if (!isactive())
        return;
    bindfields();
    db::Table &t = dataset();
    // The search and the changes share one lambda, so they form a single write whose error text,
    // if there is one, is shown below.
    const auto error = postrow(t, [&] {
        editorappend(t, seekrow(compartment, subcompartment, number));
        t.setstring(otdel_, row.otdel);
        t.setstring(pod_, row.pod);
        t.setinteger(number_, row.number);
        t.setinteger(dv_, row.dv);
        t.setinteger(u_, row.u);
        t.setinteger(b_, row.b);
        t.setfloat(ar_, row.ar);
        t.setstring(shemal_, row.shemal);
    });
    if (error)
        showerror("composite " + *error);
}

// ---- forest-management units

ttudbfile::ttudbfile(const std::string &reffile, std::string_view code)
    : tprojdbfile(reffile, code, "tu", {"tu"})
{
    start();
}

std::span<const tdefrec> ttudbfile::definition()
{
    return tudefinition;
}

bool ttudbfile::createtable()
{
    return createfrom(tudefinition);
}

// Only the two columns that getname and setname use are bound; the others are left alone by this
// class's methods.
void ttudbfile::bindfields()
{
    tu_ = dataset().findfield("TU");
    name_ = dataset().findfield("NAME");
}

// The number is passed as text. The tag is chosen on each call, so the search does not depend on
// what was active before. Callers test isactive() first and use the row on which the cursor stops.
bool ttudbfile::find(int32_t tu)
{
    dataset().setindex("tu");
    return dataset().findkey({std::to_string(tu)});
}

// A closed table, an unknown number and a failed read all give an empty name; only the failure is
// shown.
std::string ttudbfile::getname(int32_t tu)
{
    if (!isactive())
        return {};
    bindfields();
    try {
        if (find(tu))
            return dataset().asstring(name_);
    } catch (const db::Error &e) {
        showerror(e.what());
    }
    return {};
}

void ttudbfile::setname(int32_t tu, std::string_view name)
{
    if (!isactive())
        return;
    bindfields();
    db::Table &t = dataset();
    const auto error = postrow(t, [&] {
        // editorappend tells whether an existing row is being edited. A new one needs its number
        // as well, while an existing one already has it and gets only the name.
        if (!editorappend(t, find(tu)))
            t.setinteger(tu_, tu);
        t.setstring(name_, name);
    });
    if (error)
        showerror("tu " + *error);
}

// ---- land districts

tzedbfile::tzedbfile(const std::string &reffile, std::string_view code)
    : tprojdbfile(reffile, code, "ze", {"zeml", "eknm"})
{
    start();
}

std::span<const tdefrec> tzedbfile::definition()
{
    return zedefinition;
}

bool tzedbfile::createtable()
{
    return createfrom(zedefinition);
}

void tzedbfile::bindfields()
{
    zeml_ = dataset().findfield("ZEML");
    eknm_ = dataset().findfield("EKNM");
    name_ = dataset().findfield("NAME");
}

// Leaves the "zeml" tag active, which freenumber makes use of.
bool tzedbfile::find(int32_t zeml)
{
    dataset().setindex("zeml");
    return dataset().findkey({std::to_string(zeml)});
}

void tzedbfile::read(int32_t zeml, std::string &ekatte, std::string &name)
{
    // Cleared before anything can fail, so the caller never keeps the texts of an earlier
    // district.
    ekatte.clear();
    name.clear();
    if (!isactive())
        return;
    bindfields();
    try {
        if (find(zeml)) {
            ekatte = dataset().asstring(eknm_);
            name = dataset().asstring(name_);
        }
    } catch (const db::Error &e) {
        showerror(e.what());
    }
}

void tzedbfile::write(int32_t zeml, std::string_view ekatte, std::string_view name)
{
    if (!isactive())
        return;
    bindfields();
    db::Table &t = dataset();
    const auto error = postrow(t, [&] {
        // The number is set only in a new row; an existing district keeps it and has its code and
        // name overwritten.
        if (!editorappend(t, find(zeml)))
            t.setinteger(zeml_, zeml);
        t.setstring(eknm_, ekatte);
        t.setstring(name_, name);
    });
    if (error)
        showerror(*error);
}

// The record count plus one, unless a district already has that number (rows
// deleted from the middle): then one above the highest number.
int32_t tzedbfile::freenumber()
{
    db::Table &t = dataset();
    // Districts 1, 2, 3 give 4, which is free. With 1, 3, 4 left after a deletion the count also
    // gives 4, which is taken, so the answer becomes 5.
    int32_t n = t.recordcount() + 1;
    if (!find(n))
        return n;
    // find has just switched to the "zeml" tag, so the last row is the one with the highest number
    // and not the last one in the file.
    t.last();
    return int32of(t, zeml_) + 1;
}

// Returns the number of the district with this code, adding it under a free number when it is new.
// A known district keeps its name, whatever name is passed. 0 means that the table is closed or
// refused the row.
int32_t tzedbfile::addekatte(std::string_view ekatte, std::string_view name)
{
    if (!isactive())
        return 0;
    bindfields();
    db::Table &t = dataset();
    int32_t zeml = 0;
    try {
        t.setindex("eknm");
        // The code is padded to the 5 characters of EKNM so that it compares with the whole key of
        // the tag.
        if (t.findkey({padright(ekatte, 5)})) {
            zeml = int32of(t, zeml_);
        } else {
            // Fetched before append, because freenumber searches and moves the cursor. It also
            // changes the active tag, which does no harm as the search by code is finished.
            zeml = freenumber();
            t.append();
            t.setinteger(zeml_, zeml);
            t.setstring(eknm_, ekatte);
            t.setstring(name_, name);
            t.post();
        }
    } catch (const db::Error &e) {
        // Drops the row begun by append so that no unposted row stays behind.
        t.cancel();
        showerror(e.what());
        zeml = 0;
    }
    // Puts the number order back after success and after failure. An error here is passed over:
    // the number found is still valid, and find selects the tag itself.
    try {
        t.setindex("zeml");
    } catch (const db::Error &) {
    }
    return zeml;
}

bool tzedbfile::hasekatte(std::string_view ekatte)
{
    if (!isactive())
        return false;
    db::Table &t = dataset();
    bool found = false;
    try {
        // The search goes by tag alone and reads no column, so bindfields is not needed first.
        t.setindex("eknm");
        found = t.findkey({padright(ekatte, 5)});
        t.setindex("zeml");
    } catch (const db::Error &e) {
        showerror(e.what());
    }
    return found;
}

// ---- management sheets

tsldbfile::tsldbfile(const std::string &reffile, std::string_view code)
    : tprojdbfile(reffile, code, "sl", {"sl"})
{
    start();
}

std::span<const tdefrec> tsldbfile::definition()
{
    return sldefinition;
}

bool tsldbfile::createtable()
{
    return createfrom(sldefinition);
}

// ---- property intersections

void tserec::init(std::string_view compartment, std::string_view subcompartment, std::string_view code,
                  int32_t masivno, int32_t imotno)
{
    // Sets the key fields and zeroes the area; plost, vt, vs and ntp are left as they are, so a
    // reused record carries them over into insert.
    otdel = normotdel(compartment);
    pod = normpod(subcompartment);
    ekatte = code;
    masiv = masivno;
    imot = imotno;
    area = 0;
}

tsedbfile::tsedbfile(const std::string &reffile, std::string_view code)
    : tprojdbfile(reffile, code, "SE", {"otdel+pod", "otdel", "pod", "ekatte"})
{
    start();
}

std::span<const tdefrec> tsedbfile::definition()
{
    return sedefinition;
}

bool tsedbfile::createtable()
{
    return createfrom(sedefinition);
}

void tsedbfile::checkstructure()
{
    // The statements below name their columns, so a table with another column count is rebuilt
    // first. A read-only one is left as it is.
    if (dataset().fields().size() != std::size(sedefinition) && !dataset().readonly())
        restructure();
}

// COUNT(*) gives a row even when nothing matches, so the count decides and not step() alone. False
// can also mean a closed table or an error, which is shown.
bool tsedbfile::hasproperty(std::string_view ekatte, int32_t masiv, int32_t imot)
{
    if (!isactive())
        return false;
    try {
        db::Database base(nativefolder());
        db::Query q(base, "SELECT COUNT(*) FROM " + sqltable(*this) +
                              " WHERE EKATTE = ? AND MASIV = ? AND IMOT = ?");
        // Parameters are numbered from 1, result columns from 0.
        q.bind(1, ekatte);
        q.bind(2, masiv);
        q.bind(3, imot);
        return q.step() && q.asinteger(0) > 0;
    } catch (const tgeneralerror &e) {
        showerror(e.what());
    }
    return false;
}

namespace
{

// Shared by getarea and setarea. Its five marks have to stay in the order in which bindpiece fills
// them, and the leading blank separates it from the text before.
const char *const pieceofproperty = " WHERE OTDEL = ? AND POD = ? AND EKATTE = ? AND MASIV = ? AND IMOT = ?";

// first is the number of the OTDEL mark: 1 in getarea, but 2 in setarea, where the new area takes
// mark 1 and the key fills 2 to 6.
void bindpiece(db::Query &q, int first, std::string_view compartment, std::string_view subcompartment,
               std::string_view ekatte, int32_t masiv, int32_t imot)
{
    q.bind(first, normotdel(compartment));
    q.bind(first + 1, normpod(subcompartment));
    q.bind(first + 2, ekatte);
    q.bind(first + 3, masiv);
    q.bind(first + 4, imot);
}

} // namespace

bool tsedbfile::getarea(std::string_view compartment, std::string_view subcompartment,
                        std::string_view ekatte, int32_t masiv, int32_t imot, double &area)
{
    if (!isactive())
        return false;
    try {
        db::Database base(nativefolder());
        db::Query q(base, "SELECT AREA FROM " + sqltable(*this) + pieceofproperty + " LIMIT 1");
        bindpiece(q, 1, compartment, subcompartment, ekatte, masiv, imot);
        // area is assigned only when a row is found, so the caller's value survives a false
        // result.
        if (q.step()) {
            area = q.asfloat(0);
            return true;
        }
    } catch (const tgeneralerror &e) {
        showerror(e.what());
    }
    return false;
}

void tsedbfile::setarea(std::string_view compartment, std::string_view subcompartment,
                        std::string_view ekatte, int32_t masiv, int32_t imot, double area)
{
    // The statement does not pass through the dataset, so its read-only state has to be tested
    // here.
    if (!writable())
        return;
    try {
        db::Database base(nativefolder());
        db::Query q(base, "UPDATE " + sqltable(*this) + " SET AREA = ?" + pieceofproperty);
        // AREA has no decimals. In the default rounding mode halves go to the even number: 2.5
        // becomes 2 and 3.5 becomes 4. The statement changes every matching row and adds none when
        // there is no match.
        q.bind(1, std::nearbyint(area));
        bindpiece(q, 2, compartment, subcompartment, ekatte, masiv, imot);
        q.exec();
    } catch (const tgeneralerror &e) {
        showerror(e.what());
    }
}

std::unique_ptr<tcollection> tsedbfile::readrows(std::string_view compartment,
                                                 std::string_view subcompartment)
{
    auto list = std::make_unique<tcollection>(10, 2);
    if (!isactive())
        return list;
    try {
        db::Database base(nativefolder());
        db::Query q(base, "SELECT OTDEL, POD, EKATTE, MASIV, IMOT, AREA FROM " + sqltable(*this) +
                              " WHERE OTDEL = ? AND POD = ?");
        q.bind(1, normotdel(compartment));
        q.bind(2, normpod(subcompartment));
        while (q.step()) {
            auto row = std::make_unique<tserec>();
            // Padding restores trailing blanks missing from the text the query returns: "     1"
            // becomes "     1  " again, the form normpod makes, so the keys can be compared
            // directly. The query sets no order for the rows.
            row->otdel = padright(q.asstring(0), 5);
            row->pod = padright(q.asstring(1), 8);
            row->ekatte = q.asstring(2);
            row->masiv = int32_t(q.asinteger(3));
            row->imot = int32_t(q.asinteger(4));
            row->area = q.asfloat(5);
            list->insert(row.release());
        }
    } catch (const tgeneralerror &e) {
        showerror(e.what());
    }
    return list;
}

// Adds a row without looking for an existing one with the same key; the caller can ask getarea
// first.
void tsedbfile::insert(const tserec &row)
{
    if (!writable())
        return;
    try {
        db::Database base(nativefolder());
        db::Query q(base, "INSERT INTO " + sqltable(*this) +
                              " (OTDEL, POD, EKATTE, MASIV, IMOT, AREA, PLOST, VT, VS, NTP)"
                              " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Normalizing a key that is already in stored form changes nothing, so rows from init and
        // from readrows both fit. The mark numbers follow the column list of this statement, not
        // the order in the definition.
        q.bind(1, normotdel(row.otdel));
        q.bind(2, normpod(row.pod));
        q.bind(3, row.ekatte);
        q.bind(4, row.masiv);
        q.bind(5, row.imot);
        q.bind(6, std::nearbyint(row.area));
        q.bind(7, std::nearbyint(row.plost));
        q.bind(8, intstr(row.vt, 1));
        q.bind(9, intstr(row.vs, 2));
        q.bind(10, intstr(row.ntp, 4));
        q.exec();
    } catch (const tgeneralerror &e) {
        showerror(e.what());
    }
}

// ---- 1ГТ balance

int32_t togf1list::compare(const void *key1, const void *key2) const
{
    auto a = static_cast<const togf1row *>(static_cast<const tbaseobj *>(key1));
    auto b = static_cast<const togf1row *>(static_cast<const tbaseobj *>(key2));
    // Rows are ordered by vg first, and tnum decides only among equal ones.
    if (a->vg != b->vg)
        return a->vg < b->vg ? -1 : 1;
    return a->tnum < b->tnum ? -1 : a->tnum > b->tnum ? 1 : 0;
}

togf1dbfile::togf1dbfile(const std::string &reffile, std::string_view code)
    : tprojdbfile(reffile, code, "OGF1", {})
{
    // No index expressions are given, so the rows of this table are read by a plain pass from
    // first to last.
    start();
}

void togf1dbfile::bindfields()
{
    const db::Table &t = dataset();
    vg_ = t.findfield("VG");
    // Builds the names C1 to C9, so c_[0] belongs to C1 and c_[8] to C9; readall fills the row's
    // array in the same order.
    for (int i = 0; i < 9; ++i)
        c_[i] = t.findfield(std::string(1, 'C').append(std::to_string(i + 1)));
    tnum_ = t.findfield("TNUM");
}

std::unique_ptr<togf1list> togf1dbfile::readall()
{
    auto list = std::make_unique<togf1list>();
    if (!isactive())
        return list;
    bindfields();
    db::Table &t = dataset();
    try {
        for (t.first(); !t.eof(); t.next()) {
            auto row = std::make_unique<togf1row>();
            row->vg = int32of(t, vg_);
            for (int i = 0; i < 9; ++i)
                row->c[i] = t.asfloat(c_[i]);
            row->tnum = int32of(t, tnum_);
            // Again a row is handed over only once the list has taken it; otherwise it is freed at
            // the end of the turn.
            if (list->insert(row.get()) >= 0)
                row.release();
        }
    } catch (const db::Error &e) {
        showerror(e.what());
    }
    return list;
}
