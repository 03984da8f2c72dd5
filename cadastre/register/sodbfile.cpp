/*
 * Moves subjects and rights between records and table rows, and compares rows to decide which one
 * a right belongs to. The read methods copy the current row and the write methods fill it, so a
 * search, an append or a walk has to come first. Storing runs in three steps: find or append the
 * row, write it, then cancel if it is still open, because the write methods catch engine errors
 * themselves. getrights walks the rows of one object, filters them and returns a sorted list that
 * owns its rights.
 */
#include "cadastre/register/sodbfile.h"

#include "cadastre/register/cadformats.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"

#include <algorithm>

namespace cadreg
{

namespace
{

// 12345 gets five blanks in front; a number of ten or more digits is returned unpadded.
std::string right10(int64_t value)
{
    std::string text = std::to_string(value);
    return text.size() < 10 ? std::string(10 - text.size(), ' ') + text : text;
}

} // namespace

// Works on the record alone, so getperson can fall back on it even when the table is closed.
void newperson(std::string_view egn, tperson &rec)
{
    rec.egn = egn;
    for (std::string *s : {&rec.ime, &rec.eknm, &rec.nomul, &rec.nom, &rec.blok, &rec.vhod, &rec.nomap,
                           &rec.etaj, &rec.whnomer, &rec.pcod, &rec.udnasl})
        s->clear();
    rec.nasle = false;
    rec.vid = 1;
}

// ---- SO

tsodbfile::tsodbfile(std::string_view ekatte, const std::string &refpath)
    : tcaddbfile(ekatte, refpath, "SO", {"EGN", "IME", "WHNOMER"})
{
}

void tsodbfile::readperson(tperson &rec)
{
    const db::Table &t = dataset();
    rec.egn = textof(t, "EGN");
    rec.ime = textof(t, "IME");
    rec.eknm = textof(t, "EKNM");
    rec.nomul = textof(t, "NOMUL");
    rec.nom = textof(t, "NOM");
    rec.blok = textof(t, "BLOK");
    rec.vhod = textof(t, "VHOD");
    rec.nomap = textof(t, "NOMAP");
    // Only two characters are kept: "123" is read as "12", and an empty text stays empty.
    rec.etaj = textof(t, "ETAJ").substr(0, 2);
    rec.nasle = boolof(t, "NASLE");
    rec.vid = intof(t, "VID");
    rec.whnomer = textof(t, "WHNOMER");
    rec.pcod = textof(t, "PCOD");
    rec.whnomer4 = textof(t, "WHNOMER4");
    rec.date4 = dateof(t, "DATE4");
    rec.date11 = dateof(t, "DATE11");
    rec.egn1 = textof(t, "EGN1");
    rec.udnasl = textof(t, "UDNASL");
    rec.kodstr = textof(t, "KODSTR");
    rec.adress = textof(t, "ADRESS");
}

void tsodbfile::writeperson(const tperson &rec)
{
    db::Table &t = dataset();
    if (t.readonly())
        return;
    try {
        // putperson may come here with a row just appended, which is already open; only a row in
        // browse state needs edit().
        if (t.state() == db::Table::State::browse)
            t.edit();
        settext(t, "EGN", rec.egn);
        settext(t, "IME", rec.ime);
        settext(t, "EKNM", rec.eknm);
        settext(t, "NOMUL", rec.nomul);
        settext(t, "NOM", rec.nom);
        settext(t, "BLOK", rec.blok);
        settext(t, "VHOD", rec.vhod);
        settext(t, "NOMAP", rec.nomap);
        settext(t, "ETAJ", rec.etaj);
        t.setboolean(t.fieldindex("NASLE"), rec.nasle);
        setcode(t, "VID", rec.vid);
        settext(t, "WHNOMER", rec.whnomer);
        settext(t, "PCOD", rec.pcod);
        // DATE4 and DATE11 are read by readperson but not set here, so an edited row keeps its
        // dates.
        settext(t, "WHNOMER4", rec.whnomer4);
        settext(t, "EGN1", rec.egn1);
        settext(t, "UDNASL", rec.udnasl);
        settext(t, "KODSTR", rec.kodstr);
        settext(t, "ADRESS", rec.adress);
        t.post();
    } catch (const db::Error &e) {
        failed(e);
    }
}

bool tsodbfile::getperson(std::string_view egn, tperson &rec)
{
    if (active()) {
        bool found = false;
        try {
            usetag();
            // found is set before the row is read. An error in the search therefore ends in
            // newperson, while one during the reading still returns true with the fields read so
            // far.
            found = findtext(trimright(egn));
            if (found)
                readperson(rec);
        } catch (const db::Error &) {
        }
        if (found)
            return true;
    }
    newperson(egn, rec);
    return false;
}

void tsodbfile::putperson(std::string_view egn, const tperson &rec)
{
    if (!active())
        return;
    // The search and the append stand outside any try, so their errors reach the caller, unlike
    // those of writeperson.
    usetag();
    if (!findtext(trimright(egn)))
        dataset().append(); // a read-only table raises its error to the caller
    // The argument finds the row but rec.egn is what gets stored, so a differing pair changes the
    // number on that row.
    writeperson(rec);
    // After an error in writeperson the row is still open with half its fields set; cancel() drops
    // it and returns the table to browse state for the next call.
    if (dataset().state() != db::Table::State::browse)
        dataset().cancel();
}

// ---- OT

tsobs::tsobs(std::string_view anomap, char adatatype, int64_t anomke)
    : nomke(anomke), nomap(anomap), datatype(adatatype), regdate(todaydmy())
{
}

totdbfile::totdbfile(std::string_view ekatte, const std::string &refpath)
    : tcaddbfile(ekatte, refpath, "OT", {"nomke", "egn", "imtype"})
{
}

bool totdbfile::current(db::Table &t)
{
    const int idp2 = t.findfield("IDP2");
    // A missing IDP2 makes this false before its position is used as an index. Decimals are
    // required because a right holds the value as a double, and 2.5 would not fit a whole-number
    // column.
    const bool real = idp2 >= 0 && t.fields()[size_t(idp2)].decimals > 0;
    // Register, case and application numbers of six digits must fit.
    return hascolumn(t, "DOPDOC") && real && widthof(t, "TOM") == 12 && widthof(t, "EGN") == 13 &&
           t.fields().size() > 35 && takes(t, "NOMZAV", 100000) && takes(t, "DELO", 100000) &&
           takes(t, "REG", 100000);
}

void totdbfile::readright(tsobs &r)
{
    const db::Table &t = dataset();
    r.nomke = int64of(t, "NOMKE");
    r.egn = textof(t, "EGN");
    r.viddok = intof(t, "VIDDOK");
    r.nomdok = textof(t, "NOMDOK");
    r.datdok = dateof(t, "DATDOK");
    r.idp1 = intof(t, "IDP1");
    r.idp2 = realof(t, "IDP2");
    r.api1 = intof(t, "API1");
    r.api2 = realof(t, "API2");
    r.nomap = textof(t, "NOMAP");
    r.tom = textof(t, "TOM");
    r.reg = intof(t, "REG");
    r.delo = intof(t, "DELO");
    r.tomzav = textof(t, "TOMzav");
    r.regzav = intof(t, "REGzav");
    r.delozav = intof(t, "DELOzav");
    r.docarea = realof(t, "DOCAREA");
    r.vids = intof(t, "VIDS");
    r.vpr = intof(t, "VPR");
    r.srok = dateof(t, "SROK");
    r.datatype = datatypeof(textof(t, "DATATYPE"));
    r.regdate = dateof(t, "REGDATE");
    r.enddate = dateof(t, "ENDDATE");
    r.iz = intof(t, "IZ");
    // PTYPE is a number in the table and text in the record: -1 is read as "-1", and writeright
    // turns it back with valint.
    r.ptype = std::to_string(intof(t, "PTYPE"));
    r.parcel = intof(t, "PARCEL");
    r.nomzav = intof(t, "NOMZAV");
    r.datzav = dateof(t, "DATZAV");
    // Only "1" means true; a blank or any other text reads as false.
    r.dopdoc = textof(t, "DOPDOC") == "1";
}

void totdbfile::writeright(const tsobs &r)
{
    db::Table &t = dataset();
    if (t.readonly())
        return;
    try {
        if (t.state() == db::Table::State::browse)
            t.edit();
        setcode(t, "NOMKE", r.nomke);
        settext(t, "NOMAP", r.nomap);
        settext(t, "EGN", r.egn);
        setcode(t, "VIDDOK", r.viddok);
        setnumber(t, "DOCAREA", r.docarea);
        settext(t, "NOMDOK", r.nomdok);
        setdateof(t, "DATDOK", r.datdok);
        setcode(t, "IDP1", r.idp1);
        setnumber(t, "IDP2", r.idp2);
        setcode(t, "API1", r.api1);
        setnumber(t, "API2", r.api2);
        settext(t, "TOM", r.tom);
        setcode(t, "REG", r.reg);
        setcode(t, "DELO", r.delo);
        settext(t, "TOMzav", r.tomzav);
        setcode(t, "REGzav", r.regzav);
        setcode(t, "DELOzav", r.delozav);
        setcode(t, "VIDS", r.vids);
        setcode(t, "VPR", r.vpr);
        setcode(t, "IZ", r.iz);
        setcode(t, "PTYPE", valint(r.ptype));
        // Zero and negative numbers are not stored: the column is cleared, so "no number" stays
        // distinct from a number 0.
        if (r.nomzav > 0)
            setcode(t, "NOMZAV", r.nomzav);
        else
            t.clear(t.fieldindex("NOMZAV"));
        setcode(t, "PARCEL", r.parcel);
        setdateof(t, "REGDATE", r.regdate);
        setdateof(t, "ENDDATE", r.enddate);
        setdateof(t, "DATZAV", r.datzav);
        setdateof(t, "SROK", r.srok);
        settext(t, "DATATYPE", std::string(1, r.datatype));
        settext(t, "DOPDOC", r.dopdoc ? "1" : "0");
        t.post();
    } catch (const db::Error &e) {
        // The object is named; its holder's number is personal and is not.
        failed(e, right10(r.nomke));
    }
}

trights totdbfile::getrights(std::string_view id, int32_t unit, const std::bitset<256> &kinds,
                             std::string_view datatypes)
{
    trights list;
    if (!active())
        return list;
    const int64_t nomke = valint64(trimblanks(id));
    // Decides whether unit counts below; for a property it is ignored.
    const bool property = isproperty(nomke);
    db::Table &t = dataset();
    try {
        usetag("nomke");
        if (!findnumber(nomke))
            return list;
        for (; !t.eof() && int64of(t, "NOMKE") == nomke; t.next()) {
            const int32_t vpr = intof(t, "VPR");
            // The range must be tested first, since bitset::test throws std::out_of_range from 256
            // up, and a negative VPR cast to size_t is far above that. The catch below takes only
            // db::Error and would let it through.
            if (vpr < 0 || vpr > 255 || !kinds.test(size_t(vpr)))
                continue;
            // Compared as numbers, so padding does not matter: a NOMAP of two blanks and "7"
            // matches unit 7.
            if (!property && valint(trimblanks(textof(t, "NOMAP"))) != unit)
                continue;
            // Created only after the cheap tests on the row have passed. The blank constructor
            // arguments do not last, as readright overwrites them.
            auto right = std::make_unique<tsobs>("", ' ', nomke);
            readright(*right);
            // An empty datatypes matches no character and so gives an empty list.
            if (datatypes.find(right->datatype) == std::string_view::npos)
                continue;
            // Finds the first right whose EGN is not smaller and inserts before it. Reading "20",
            // "10" and "20" gives 20, then 10 20, and the third goes to position 1, ahead of the
            // earlier "20".
            auto at = std::lower_bound(
                list.begin(), list.end(), right->egn,
                [](const std::unique_ptr<tsobs> &r, const std::string &egn) { return r->egn < egn; });
            list.insert(at, std::move(right));
        }
    } catch (const db::Error &) {
        // A row that cannot be read ends the list.
    }
    return list;
}

void totdbfile::putright(const tsobs &right, bool ignoredocument)
{
    if (!active())
        return;
    db::Table &t = dataset();
    usetag("nomke");
    bool found = false;
    if (findnumber(right.nomke)) {
        for (; !t.eof() && int64of(t, "NOMKE") == right.nomke; t.next()) {
            // Blanks around NOMAP and NOMDOK make no difference. With a stored document "12" and a
            // new one "15", ignoredocument selects the same row, which then holds "15"; without it
            // a second row is appended.
            if (textof(t, "EGN") != trimright(right.egn) ||
                trimblanks(textof(t, "NOMAP")) != trimblanks(right.nomap) ||
                (!ignoredocument && trimblanks(textof(t, "NOMDOK")) != trimblanks(right.nomdok)) ||
                intof(t, "VPR") != right.vpr || datatypeof(textof(t, "DATATYPE")) != right.datatype)
                continue;
            found = true;
            break;
        }
    }
    if (!found)
        t.append(); // a read-only table raises its error to the caller
    writeright(right);
    // writeright catches its own errors, so a state other than browse is the sign here that the
    // post did not happen.
    if (t.state() != db::Table::State::browse)
        t.cancel();
}

// ---- OG

togdbfile::togdbfile(std::string_view ekatte, const std::string &refpath)
    : tcaddbfile(ekatte, refpath, "OG", {"nomke"})
{
}

bool togdbfile::current(db::Table &t)
{
    // VIDOGR must have room for four digits, tested with 1000 in the way the OT columns are tested
    // with 100000.
    return t.fields().size() > 12 && takes(t, "VIDOGR", 1000);
}

} // namespace cadreg
