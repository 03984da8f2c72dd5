/*
 * Moves cadastral objects between database rows and one shared record type. The base class finds
 * the row of an identifier and hands it to the virtual readrecord or writerecord, which each table
 * overrides for its own group of the record; newrecord supplies the starting values when no row
 * exists. Each concrete constructor must build the default record itself, because virtual calls
 * made from the base constructor would not reach the overrides. Reads and writes work on the
 * table's single current row, so a search or an append has to come first. The additional property
 * data at the end uses its own record and none of these hooks.
 */
#include "cadastre/register/imotdbfile.h"

#include "cadastre/register/cadformats.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"

#include <cmath>
#include <cstdlib>

namespace cadreg
{

namespace
{

// Blanks around the identifier are dropped before conversion, so padded identifiers give the same
// number as bare ones.
int64_t numberin(std::string_view id)
{
    return valint64(trimblanks(id));
}

// VS as KE keeps it: right-aligned in two characters.
std::string vstext(int32_t vs)
{
    // 5 becomes " 5" and 12 stays "12"; a longer number is neither cut nor refused here.
    std::string text = std::to_string(vs);
    return text.size() < 2 ? std::string(2 - text.size(), ' ') + text : text;
}

} // namespace

// Names the contour from the last three digits of its key: 0 gives no name, 1 to 100 a letter with
// an optional run number, and 101 to 999 a plain number.
std::string contourpodnomer(int64_t key)
{
    // There are 27 letters, each taken as a single byte. The starts below advance by 27, so a
    // change to this alphabet means changing them as well.
    static const std::string letters{"абвгдежзиклмнопрстуфхцчшщюя"_w};
    // The sign is dropped first, as the remainder of a negative key would be negative and would
    // index outside the letters.
    const int c = int(std::llabs(key) % 1000);
    if (c == 0)
        return {};
    // Only the last two digits remain, without a leading zero: 101 gives "1", 200 gives "0" and
    // 345 gives "45".
    if (c > 100)
        return std::to_string(c % 100);
    // Each run of 27 letters after the first carries the run's number.
    static constexpr int starts[] = {1, 28, 55, 82};
    // The highest run is tried first, so the first start not above c is the right one. For c = 28
    // this is run 1 at offset 0, "а1"; for c = 100 it is run 3 at offset 18, "у3". Run 0 adds no
    // digit, so 27 is just "я".
    for (int run = 3; run >= 0; --run) {
        if (c >= starts[run]) {
            std::string name(1, letters[size_t(c - starts[run])]);
            if (run > 0)
                name += std::to_string(run);
            return name;
        }
    }
    return {};
}

// ---- timotdbfile

timotdbfile::timotdbfile(std::string_view ekatte, const std::string &refpath, std::string_view suffix,
                         std::vector<std::string> tags)
    : tcaddbfile(ekatte, refpath, suffix, std::move(tags))
{
}

// Resets every group of the record, so nothing of the caller's earlier object survives, and sets
// state to 1, which the readrecord methods never touch. The overrides for KE, RG, PM and PK call
// this first and then fill their own group.
void timotdbfile::newrecord(std::string_view id, timot &rec)
{
    rec = timot{};
    rec.state = 1;
    rec.key = numberin(id);
    rec.ke.regdate = todaydmy();
    rec.le = default_.le;
}

// A failed search counts as not found and yields a new record. When the row is found, only the
// columns the table reads are replaced: state and the groups of other tables keep what the caller
// passed in.
bool timotdbfile::getimot(std::string_view id, timot &rec)
{
    if (active()) {
        bool found = false;
        try {
            usetag();
            found = findnumber(itemkey(id));
        } catch (const db::Error &) {
        }
        if (found) {
            try {
                readrecord(rec);
            } catch (const db::Error &) {
                // The fields read before the unreadable one stay; the row is
                // repaired only by the district's test of its tables.
            }
            return true;
        }
        newrecord(id, rec);
        return false;
    }
    // Without an open table the forest group is the default built by the constructor. For LE this
    // replaces the podnomer that newrecord has just derived from the identifier.
    const tlerec le = default_.le;
    newrecord(id, rec);
    rec.le = le;
    return false;
}

// The column's presence is tested before its width is asked for, so a closed table or one without
// VS answers false.
bool timotdbfile::onecharvs()
{
    return active() && hascolumn(dataset(), "VS") && widthof(dataset(), "VS") == 1;
}

// The row is searched by id, but writerecord stores rec.key as its number, so the two must agree
// or the row is renumbered. Errors of the search and the append go to the caller. On a read-only
// table an existing row is left as it is without an error.
void timotdbfile::putimot(std::string_view id, const timot &rec)
{
    if (!active())
        return;
    usetag();
    if (!findnumber(itemkey(id)))
        dataset().append(); // a read-only table raises its error to the caller
    writerecord(rec);
    // A row still in edit or insert was not posted, for instance because the table's writerecord
    // stores nothing; cancelling keeps the cursor from being left on a half-made row.
    if (dataset().state() != db::Table::State::browse)
        dataset().cancel();
}

void timotdbfile::setarea(std::string_view id, double area)
{
    if (!canmodify())
        return;
    db::Table &t = dataset();
    try {
        usetag();
        const int64_t key = itemkey(id);
        // A missing row is first stored with the table's starting values and area 0, then looked
        // up again so that the comparison below works on the stored row. If it still cannot be
        // found, the area is not written.
        if (!findnumber(key)) {
            timot rec;
            newrecord(id, rec);
            t.append();
            writerecord(rec);
            if (t.state() != db::Table::State::browse)
                t.cancel();
            if (!findnumber(key))
                return;
        }
        // Small differences cause no write: with 250.0 stored, 250.05 changes nothing and 250.3 is
        // stored. A row just added has area 0, so an area under 0.1 leaves it at 0.
        if (std::fabs(realof(t, "PLOST") - area) >= 0.1) {
            t.edit();
            setnumber(t, "PLOST", area);
            t.post();
        }
    } catch (const db::Error &e) {
        failed(e);
    }
}

// ---- KE and SK

tkedbfile::tkedbfile(std::string_view ekatte, const std::string &refpath)
    : tkedbfile(ekatte, refpath, "KE", {"NOMKE"})
{
}

tkedbfile::tkedbfile(std::string_view ekatte, const std::string &refpath, std::string_view suffix,
                     std::vector<std::string> tags)
    : timotdbfile(ekatte, refpath, suffix, std::move(tags))
{
    // Serves SK too: that class overrides no newrecord, so the defaults made while this
    // constructor runs are already the right ones.
    makedefault();
}

tskdbfile::tskdbfile(std::string_view ekatte, const std::string &refpath)
    : tkedbfile(ekatte, refpath, "SK", {"nomke"})
{
}

void tkedbfile::newrecord(std::string_view id, timot &rec)
{
    timotdbfile::newrecord(id, rec);
    timotrec &k = rec.ke;
    k.ntp = 3110;
    k.ntpnew = 1000;
    k.vt = 3;
    k.vtnew = 1;
    k.vs = 5;
    k.nomul = "     ";
    k.typ = 1;
    k.plan = 1;
    k.reg = true;
}

// The number and area are read first, so they survive an unreadable column further on. HANDLE,
// KVNOMER4, KVDATA4 and SUMA4 are only read: writerecord does not store them, so changing them in
// the record has no effect on the row.
void tkedbfile::readrecord(timot &rec)
{
    const db::Table &t = dataset();
    timotrec &k = rec.ke;
    rec.key = int64of(t, "NOMKE");
    rec.area = realof(t, "PLOST");
    rec.fname = textof(t, "FNAME");
    k.handle = intof(t, "HANDLE");
    k.ntp = intof(t, "NTP");
    k.ntpnew = intof(t, "NTPNEW");
    k.vt = intof(t, "VT");
    k.vtnew = intof(t, "VTNEW");
    k.vs = intof(t, "VS");
    k.nomul = textof(t, "NOMUL");
    k.nom = textof(t, "NOM");
    k.typ = intof(t, "TYP");
    k.plan = intof(t, "PLAN");
    k.kat = intof(t, "KAT");
    k.kat2 = intof(t, "KAT2");
    k.kat3 = intof(t, "KAT3");
    k.wast = intof(t, "WAST");
    k.nimot = intof(t, "NIMOT");
    k.mes = intof(t, "MES");
    k.nwg = intof(t, "NWG");
    k.revir = intof(t, "REVIR");
    k.nomer14 = textof(t, "nomer14");
    k.date14 = dateof(t, "DATE14");
    k.nomeroc = textof(t, "nomeroc");
    k.dateoc = dateof(t, "DATEoc");
    k.ogr1 = intof(t, "OGR1");
    k.ogr2 = intof(t, "OGR2");
    k.ogr3 = intof(t, "OGR3");
    k.skicanomer = textof(t, "SKICANOMER");
    k.skicadata = dateof(t, "SKICADATA");
    k.reg = boolof(t, "REG");
    k.datatype = datatypeof(textof(t, "DATATYPE"));
    k.regdate = dateof(t, "REGDATE");
    k.enddate = dateof(t, "ENDDATE");
    k.partida = textof(t, "PARTIDA");
    k.vavod = boolof(t, "VAVOD");
    k.docarea = realof(t, "DOCAREA");
    k.a2 = realof(t, "A2");
    k.a3 = realof(t, "A3");
    k.kvnomer4 = textof(t, "KVNOMER4");
    k.kvdata4 = dateof(t, "KVDATA4");
    k.suma4 = realof(t, "SUMA4");
}

void tkedbfile::writerecord(const timot &rec)
{
    db::Table &t = dataset();
    if (t.readonly())
        return;
    const timotrec &k = rec.ke;
    try {
        // After an append the table is already inserting and must stay so; only a row that is
        // merely being browsed is switched to edit. The other writerecord methods follow the same
        // rule.
        if (t.state() == db::Table::State::browse)
            t.edit();
        setcode(t, "NOMKE", rec.key);
        setcode(t, "NTP", k.ntp);
        setcode(t, "NTPNEW", k.ntpnew);
        setcode(t, "VT", k.vt);
        setcode(t, "VTNEW", k.vtnew);
        // VS goes in as padded text here, while LE and RG store theirs as a code.
        settext(t, "VS", vstext(k.vs));
        setnumber(t, "PLOST", rec.area);
        settext(t, "NOMUL", k.nomul);
        settext(t, "NOM", k.nom);
        setcode(t, "TYP", k.typ);
        setcode(t, "PLAN", k.plan);
        settext(t, "nomer14", k.nomer14);
        settext(t, "nomeroc", k.nomeroc);
        setdateof(t, "DATE14", k.date14);
        setdateof(t, "DATEoc", k.dateoc);
        setcode(t, "KAT", k.kat);
        setcode(t, "KAT2", k.kat2);
        setcode(t, "KAT3", k.kat3);
        setcode(t, "WAST", k.wast);
        setcode(t, "NIMOT", k.nimot);
        setcode(t, "MES", k.mes);
        setcode(t, "NWG", k.nwg);
        setcode(t, "REVIR", k.revir);
        setcode(t, "OGR1", k.ogr1);
        setcode(t, "OGR2", k.ogr2);
        setcode(t, "OGR3", k.ogr3);
        settext(t, "SKICANOMER", k.skicanomer);
        setdateof(t, "SKICADATA", k.skicadata);
        settext(t, "DATATYPE", std::string(1, k.datatype));
        t.setboolean(t.fieldindex("REG"), k.reg);
        t.setboolean(t.fieldindex("VAVOD"), k.vavod);
        settext(t, "FNAME", rec.fname);
        settext(t, "PARTIDA", k.partida);
        setdateof(t, "REGDATE", k.regdate);
        setdateof(t, "ENDDATE", k.enddate);
        setnumber(t, "DOCAREA", k.docarea);
        setnumber(t, "A2", k.a2);
        setnumber(t, "A3", k.a3);
        // The type is derived from the property number only while the row has none; a value
        // already stored is kept even if the number changes.
        if (intof(t, "IMTYPE") == 0)
            setcode(t, "IMTYPE", imtypeof(rec.key));
        t.post();
    } catch (const db::Error &e) {
        failed(e);
    }
}

// ---- LE

tledbfile::tledbfile(std::string_view ekatte, const std::string &refpath)
    : timotdbfile(ekatte, refpath, "LE", {"nomke"})
{
    makedefault();
}

// Does not call the base method, which would copy the forest group from the default record; this
// one is where that group gets its values, including for the default itself. The name depends on
// the identifier: one ending in 028 gets "а1".
void tledbfile::newrecord(std::string_view id, timot &rec)
{
    rec = timot{};
    rec.state = 1;
    rec.key = numberin(id);
    rec.ke.regdate = todaydmy();
    tlerec &l = rec.le;
    l.vt = 2;
    l.vg = 1;
    l.vp = 1;
    l.proizhod = 1;
    l.pred = 1;
    l.dl = " ";
    l.spare2 = 2;
    l.vs = 1;
    l.podnomer = contourpodnomer(rec.key);
}

// Reads the same columns that writerecord stores, so a new column belongs in both; one that is
// only written would be overwritten with the record's default when a read record is put back.
void tledbfile::readrecord(timot &rec)
{
    const db::Table &t = dataset();
    tlerec &l = rec.le;
    rec.key = int64of(t, "NOMKE");
    l.vt = intof(t, "VT");
    l.vs = intof(t, "VS");
    rec.area = realof(t, "PLOST");
    l.podnomer = textof(t, "PODNOMER");
    l.dl = textof(t, "DL");
    l.vg = intof(t, "VG");
    l.mes = intof(t, "MES");
    l.dv = intof(t, "DV");
    l.vp = intof(t, "VP");
    l.proizhod = intof(t, "PROIZHOD");
    l.pred = intof(t, "PRED");
    l.wasr = intof(t, "WASR");
    l.wiso = intof(t, "WISO");
    l.diam = intof(t, "DIAM");
    l.zapas = realof(t, "ZAPAS");
    rec.fname = textof(t, "FNAME");
}

void tledbfile::writerecord(const timot &rec)
{
    db::Table &t = dataset();
    if (t.readonly())
        return;
    const tlerec &l = rec.le;
    try {
        if (t.state() == db::Table::State::browse)
            t.edit();
        setcode(t, "NOMKE", rec.key);
        setcode(t, "VT", l.vt);
        setcode(t, "VS", l.vs);
        setnumber(t, "PLOST", rec.area);
        settext(t, "PODNOMER", l.podnomer);
        settext(t, "DL", l.dl);
        setcode(t, "VG", l.vg);
        setcode(t, "MES", l.mes);
        setcode(t, "DV", l.dv);
        setcode(t, "VP", l.vp);
        setcode(t, "PROIZHOD", l.proizhod);
        setcode(t, "PRED", l.pred);
        setcode(t, "WASR", l.wasr);
        setcode(t, "WISO", l.wiso);
        setcode(t, "DIAM", l.diam);
        setnumber(t, "ZAPAS", l.zapas);
        settext(t, "FNAME", rec.fname);
        t.post();
    } catch (const db::Error &e) {
        failed(e);
    }
}

// ---- RG

trgdbfile::trgdbfile(std::string_view ekatte, const std::string &refpath)
    : timotdbfile(ekatte, refpath, "RG", {"parcel"})
{
    makedefault();
}

void trgdbfile::newrecord(std::string_view id, timot &rec)
{
    timotdbfile::newrecord(id, rec);
    // The values follow the member order otr, vidz, harz, plan, vs. The vs of 0 is stored as it
    // is, but readrecord turns it into 5, since otr 1 is not one of the public purposes.
    rec.rg = trgrec{1, 1, 1, 1, 0};
}

void trgdbfile::readrecord(timot &rec)
{
    const db::Table &t = dataset();
    trgrec &r = rec.rg;
    // Drops the factor of 100 that itemkey and writerecord apply: plot 12 is searched and stored
    // as 1200 and appears in the record as 12.
    rec.key = int64of(t, "PARCEL") / 100;
    rec.area = realof(t, "PLOST");
    r.otr = intof(t, "OTR");
    r.vidz = intof(t, "VIDZ");
    r.harz = intof(t, "HARZ");
    r.plan = intof(t, "PLAN");
    rec.fname = textof(t, "FNAME");
    r.vs = intof(t, "VS");
    // An ownership kind that does not suit the plot's purpose is read as the
    // one that does; the row keeps what it holds.
    const bool public_ = r.otr == 2 || (r.otr >= 6 && r.otr <= 9);
    // A missing kind is always replaced, a listed one only on a public plot: otr 7 with vs 5 reads
    // as 3, otr 1 with vs 0 reads as 5, and otr 7 with vs 1 stays 1. Putting the record back then
    // stores the replacement.
    bool wrong = r.vs == 0;
    if (public_) {
        for (int vs : {2, 4, 5, 6, 11, 89, 97, 99})
            wrong = wrong || r.vs == vs;
    }
    if (wrong)
        r.vs = public_ ? 3 : 5;
}

void trgdbfile::writerecord(const timot &rec)
{
    db::Table &t = dataset();
    if (t.readonly())
        return;
    const trgrec &r = rec.rg;
    try {
        if (t.state() == db::Table::State::browse)
            t.edit();
        // Must use the same factor as itemkey, otherwise the search that follows an append in
        // setarea would not find the new row.
        setcode(t, "PARCEL", rec.key * 100);
        setnumber(t, "PLOST", rec.area);
        setcode(t, "OTR", r.otr);
        setcode(t, "VIDZ", r.vidz);
        setcode(t, "HARZ", r.harz);
        setcode(t, "PLAN", r.plan);
        settext(t, "FNAME", rec.fname);
        setcode(t, "VS", r.vs);
        t.post();
    } catch (const db::Error &e) {
        failed(e);
    }
}

// ---- PM

tpmdbfile::tpmdbfile(std::string_view ekatte, const std::string &refpath)
    : timotdbfile(ekatte, refpath, "PM", {"prnomer", "nomke", "parcel"})
{
    makedefault();
}

void tpmdbfile::newrecord(std::string_view id, timot &rec)
{
    timotdbfile::newrecord(id, rec);
    rec.pm = tpmrec{};
}

// The place's own number is taken unscaled, while the property and plot lose their last two
// digits. NOMKE 1234507 is read as 12345 and would be written back as 1234500.
void tpmdbfile::readrecord(timot &rec)
{
    const db::Table &t = dataset();
    tpmrec &p = rec.pm;
    rec.key = int64of(t, "PRNOMER");
    p.property = int64of(t, "NOMKE") / 100;
    p.plot = int32_t(int64of(t, "PARCEL") / 100);
    p.ured = boolof(t, "URED");
    p.nomdok = textof(t, "NOMDOK");
    p.datdok = dateof(t, "DATDOK");
    rec.area = realof(t, "PLOST");
}

void tpmdbfile::writerecord(const timot &rec)
{
    db::Table &t = dataset();
    if (t.readonly())
        return;
    const tpmrec &p = rec.pm;
    try {
        if (t.state() == db::Table::State::browse)
            t.edit();
        setnumber(t, "PLOST", rec.area);
        // Widened before multiplying, because a plot number above 21474836 times 100 no longer
        // fits in 32 bits.
        setcode(t, "PARCEL", int64_t(p.plot) * 100);
        setcode(t, "NOMKE", p.property * 100);
        setcode(t, "PRNOMER", rec.key);
        t.setboolean(t.fieldindex("URED"), p.ured);
        settext(t, "NOMDOK", p.nomdok);
        setdateof(t, "DATDOK", p.datdok);
        t.post();
    } catch (const db::Error &e) {
        failed(e);
    }
}

// ---- PK

tpkdbfile::tpkdbfile(std::string_view ekatte, const std::string &refpath)
    : timotdbfile(ekatte, refpath, "PK", {"nomke", "ID", "LAYER"})
{
    makedefault();
}

// Accepts a table with at least 29 columns whose 23rd is named LENGTH in any letter case. The
// count is tested first, which guarantees that the index exists.
bool tpkdbfile::current(db::Table &t)
{
    const auto &fields = t.fields();
    return fields.size() > 28 && cp1251::uppercase(fields[22].name) == "LENGTH";
}

// These defaults are all a caller gets for a network, since this table's readrecord and
// writerecord are empty. For the same reason putimot stores nothing here: a row it appends is
// cancelled again.
void tpkdbfile::newrecord(std::string_view id, timot &rec)
{
    timotdbfile::newrecord(id, rec);
    rec.pk = tpkad{};
    rec.pk.nomer = " ";
    rec.shaft = tshahti{};
}

// ---- IM

timdbfile::timdbfile(std::string_view ekatte, const std::string &refpath)
    : tcaddbfile(ekatte, refpath, "IM", {"nomke"})
{
}

// The number is set before the table is checked, so the caller has it even when the result is
// false. If a column cannot be read, those after it keep their cleared or earlier values and the
// result is still true.
bool timdbfile::getimotdop(std::string_view id, timotdop &rec)
{
    rec.nomke = numberin(id);
    rec.oldnomke.clear();
    rec.parcel.clear();
    rec.kw.clear();
    rec.oldplan = 0;
    if (!active())
        return false;
    const db::Table &t = dataset();
    try {
        usetag();
        if (!findnumber(rec.nomke))
            return false;
        rec.oldnomke = textof(t, "OLDNOMKE");
        rec.parcel = textof(t, "PARCEL");
        rec.kw = textof(t, "KW");
        rec.oldplan = intof(t, "OLDPLAN");
        rec.godcad = intof(t, "GODCAD");
        rec.godreg = intof(t, "GODREG");
    } catch (const db::Error &) {
    }
    return true;
}

// The row is chosen by id alone; rec.nomke is not consulted.
void timdbfile::putimotdop(std::string_view id, const timotdop &rec)
{
    if (!canmodify())
        return;
    db::Table &t = dataset();
    const int64_t nomke = numberin(id);
    try {
        usetag();
        // A missing property first gets a row holding only its number, which is posted and found
        // again, so that new and existing rows go through the same edit below.
        if (!findnumber(nomke)) {
            t.append();
            setcode(t, "NOMKE", nomke);
            t.post();
            if (!findnumber(nomke))
                return;
        }
        t.edit();
        settext(t, "OLDNOMKE", rec.oldnomke);
        settext(t, "PARCEL", rec.parcel);
        settext(t, "KW", rec.kw);
        setcode(t, "OLDPLAN", rec.oldplan);
        setcode(t, "GODREG", rec.godreg);
        setcode(t, "GODCAD", rec.godcad);
        t.post();
    } catch (const db::Error &e) {
        failed(e);
    }
}

} // namespace cadreg
