// The rows of each exchange table, checked value by value and written into
// the project tables.
#include "foundation/codepage.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "platform/db/dbf.h"
#include "project/findings/errors.h"
#include "project/tables/hunting.h"
#include "project/tables/otdpod.h"
#include "project/tables/projects.h"
#include "project/tables/projtables.h"
#include "project/tables/tablerows.h"
#include "project/exchange/zemreader.h"
#include "project/exchange/zemtables.h"

#include <stdexcept>

namespace
{

// A text of the row trimmed and cut to the column's width.
std::string cut(std::string_view text, std::size_t width)
{
    // Blanks go before the cut, so they don't use up the column: with a width of 2, "  ABC" gives
    // "AB". A text of blanks comes back empty, which the rows below test for in DL.
    return trimblanks(text).substr(0, width);
}

// A value of 0 or less in a row with a part takes the one of an earlier row.
template <class T> T carried(T value, T &kept, int32_t part)
{
    // A positive value is kept even from a row whose part is 0. With 60 kept, a later row of part
    // 3 and value 0 gets 60, while a row of part 0 and value 0 stays at 0.
    if (value > 0)
        kept = value;
    else if (part > 0)
        value = kept;
    return value;
}

// The sub-compartment record has no column for the year of the cut.
void writesechgod(tpodbfile &table, std::string_view otdel, std::string_view pod, int32_t year)
{
    // A table the folder refuses has said so once already.
    if (table.writefailed() || !table.isactive())
        return;
    db::Table &t = table.dataset();
    // The column is found by name and may be absent; then, as when the row isn't found, the year
    // is dropped without a finding. The seek also places the table on the row edited below, so it
    // has to come first.
    const int f = t.findfield("SECHGOD");
    if (f < 0 || !table.seek(otdel, pod, false))
        return;
    if (const auto error = postrow(t, [&] {
            t.edit();
            t.setinteger(f, year);
        }))
        throw std::runtime_error(*error);
}

} // namespace

// ---- SECTIONS

tsectionsreader::tsectionsreader(tforestreader &reader) : ttablereader(reader, "SECTIONS", tksections) {}

// Findings 224, 225 and 216 let the row go on, while 214 ends it because there is no project to
// write to. A number that already has a name is reported as 216 and then overwritten, so the later
// row's name stands.
void tsectionsreader::readrow()
{
    const std::string dl = cut(textfield(1), 2);
    const int32_t cod = intfield(2);
    auto finding = [&](int32_t code, int32_t value) {
        terror e(code);
        e.ipara = value;
        rowfinding(e);
    };
    if (cod == 0)
        finding(224, 0);
    else if (cod < 0)
        finding(225, cod);
    // A code that cannot name project files counts as none.
    if (dl.empty() || !openproject(dl, true)) {
        finding(214, cod);
        return;
    }
    tzemproject *p = project();
    if (!p)
        return;
    const std::string name = trimblanks(textfield(3));
    if (!trimblanks(p->tu().getname(cod)).empty())
        finding(216, cod);
    p->tu().setname(cod, name);
}

// ---- PODOTDELI

tpodotdelireader::tpodotdelireader(tforestreader &reader) : tlesotablereader(reader, "PODOTDELI", tkpodotdeli)
{
}

// Without a project to write to, newpodrec supplies the record, so the checks still run and give
// their findings while the tables stay untouched. The contour on the map is described in both
// cases.
void tpodotdelireader::readrow()
{
    readkeys();
    checkkeys();
    tzemproject *p = writes_ ? project() : nullptr;
    tpodrec rec;
    if (p)
        p->pod().readrec(otdel_, pod_, false, rec);
    else
        newpodrec(otdel_, pod_, rec);
    // The star goes on after checkkeys, which so sees the number as the row gives it. The table
    // writes and describecontour below use the starred name.
    if (star_)
        otdel_ = normotdel(std::string("*").append(trimblanks(otdel_)));

    rec.vt = checkint(5, intfield(5), 0, 9);
    required(5, rec.vt);
    rec.vg = checkint(6, intfield(6), 0, 7);
    required(6, rec.vg);
    rec.vp = checkint(7, intfield(7), 0, 113);
    required(7, rec.vp);
    rec.pr1 = checkint(8, intfield(8), 0, 5);
    rec.pred[0] = checkint(9, intfield(9), 0, 216);
    rec.larea = checkreal(15, realfield(15), 0, 32000);

    if (p) {
        // The row goes under the compartment it is searched by.
        rec.otdel = otdel_;
        p->pod().writerec(otdel_, pod_, false, rec);
        // The compartment is read before it is changed, so its other fields survive the write.
        // Each row of a compartment does this, and the last one decides its vt.
        totdrec o;
        p->otd().readrec(otdel_, o);
        o.vt = rec.vt;
        p->otd().writerec(otdel_, o);
    }
    describecontour();
}

// Ties the row to the drawn contours through the identifier in field 1. An identifier without a
// contour gives 211; one whose first contour already has a compartment, as after a second row with
// the same identifier, gives 212. Neither changes the map.
void tpodotdelireader::describecontour()
{
    const int32_t ident = intfield(1);
    const tcontourentry *entry = index().find(ident);
    if (!entry || !entry->first || !entry->first->compartment.empty()) {
        const std::string identpod = normpod(intstr(ident, 6));
        rowfinding(terror(entry && entry->first ? 212 : 211, {}, identpod, 0, 0, 0, 0, 0, {}, {}, {}));
        return;
    }
    const std::string otdel = trimblanks(otdel_);
    totdel *compartment = nullptr;
    if (!map().findotdel(otdel, compartment))
        compartment = map().addotdel(otdel);
    if (entry->first->name != notdescribed)
        rowfinding(terror(115, {}, {}, 0, 0, ident, 0, 0, {}, {}, {}));
    // Contours hold their names in the MIK code page, so the name is converted before it is cut to
    // what a contour can store.
    const std::string name = wintomik(trimblanks(pod_)).substr(0, tcontour::namecapacity);
    // The contour leaves its old owner before it gets the new name and compartment, and is
    // inserted with both set. Further contours with the same identifier go the same way if they
    // have no compartment yet, so one row can describe several.
    auto file = [&](tcontour *c) {
        if (c->owner)
            c->owner->unlink(c);
        c->name = name;
        c->compartment = otdel;
        map().insertcontour(compartment, c);
    };
    file(entry->first);
    for (tcontour *c : entry->others)
        if (c && c->compartment.empty())
            file(c);
}

// ---- PODOTDELI1

tpodotdeli1reader::tpodotdeli1reader(tforestreader &reader)
    : tlesotablereader(reader, "PODOTDELI1", tkpodotdeli1)
{
}

// Adds to the record that a PODOTDELI row began: the stored record is read, the fields of this
// table are replaced and the whole is written back, so vt, vg, vp and larea survive. PODOTDELI
// therefore has to be read first.
void tpodotdeli1reader::readrow()
{
    readkeys();
    const std::string plainotdel = otdel_;
    if (star_)
        otdel_ = normotdel(std::string("*").append(trimblanks(otdel_)));

    tzemproject *p = writes_ ? project() : nullptr;
    tpodrec rec;
    totdrec o;
    bool found = false;
    if (p) {
        found = p->pod().readrec(otdel_, pod_, false, rec) == 1;
        p->otd().readrec(otdel_, o);
    } else {
        newpodrec(otdel_, pod_, rec);
        newotdrec(otdel_, o);
    }
    // The record was looked up under the starred name, but the keys are checked with the number as
    // the row gives it. The names are swapped for that one call and put back, since the writes at
    // the end need the starred one.
    std::string starotdel = std::exchange(otdel_, plainotdel);
    const bool missing = checkkeys();
    otdel_ = std::move(starotdel);
    // Only a row looked for can be missing.
    if (p && !found && !missing && !star_)
        keyfinding(226);

    const int32_t ekattevalue = intfield(4);
    const std::string ekatte = intstrzero(ekattevalue, 5);
    if (ekattevalue == 0 && !star_)
        keyfinding(219);
    const std::string districtname = zemlname(ekatte);
    if (districtname.empty() && !star_)
        keyfinding(220);
    // No district is made for a row without a code.
    if (p && ekattevalue != 0)
        rec.zeml = p->ze().addekatte(ekatte, districtname);

    // vp isn't a field of this table; it comes from the record read above, where PODOTDELI put it.
    // The rules for required fields further down depend on it.
    const bool forest = rec.vp <= 6;
    o.sl = intfield(5);
    o.tu = intfield(6);
    required(6, o.tu);
    // The compartment has one value each for sl, tu and po, so the last of its rows decides them,
    // while rec.po stays separate for each sub-compartment.
    o.po = rec.po = checkint(7, intfield(7), 0, 5);
    rec.secsect = intfield(8);
    rec.vs = intfield(9);
    required(9, rec.vs);
    if ((rec.vs < 0 || rec.vs > 11) && rec.vs != 99)
        keyfinding(210, 9, rec.vs);
    rec.klas = checkint(10, intfield(10), 0, 139);
    int32_t oblast = intfield(11);
    // Two groups of numbers are moved into one range: 21 to 26 become 6 to 11 and 31 to 35 become
    // 12 to 16, so 23 gives 8 and 33 gives 14. Other values reach the check as they are.
    if (oblast >= 21 && oblast <= 26)
        oblast -= 15;
    else if (oblast >= 31 && oblast <= 35)
        oblast -= 19;
    rec.oblast = checkint(11, oblast, 0, 16);
    if (forest)
        required(11, oblast);
    rec.podpoas = checkint(12, intfield(12), 0, 10);
    rec.wiso = intfield(13);
    checkreal(13, rec.wiso, 0, 3000);
    rec.izl = checkint(14, intfield(14), 0, 9);
    rec.relef = checkint(15, intfield(15), 0, 10);
    rec.mestoraste = checkint(16, intfield(16), 0, 155);
    rec.naklon = checkint(17, intfield(17), 0, 90);
    rec.stroej = checkint(18, intfield(18), 0, 2);
    rec.status = checkint(19, intfield(19), 0, 3);
    rec.stalk = checkint(20, intfield(20), 0, 100);
    rec.shema = cut(textfield(21), 8);
    rec.pochva = checkint(22, intfield(22), 0, 76);
    rec.mehs = checkint(23, intfield(23), 0, 4);
    rec.kamen = checkint(24, intfield(24), 0, 5);
    rec.platnost = checkint(25, intfield(25), 0, 3);
    rec.depth = checkint(26, intfield(26), 0, 9);
    rec.wlajnost = checkint(27, intfield(27), 0, 8);
    rec.erozia = checkint(28, intfield(28), 0, 6);
    rec.erosion1 = checkint(29, intfield(29), 0, 5);
    rec.explan1 = cut(textfield(30), 8);
    rec.erosion2 = checkint(31, intfield(31), 0, 5);
    rec.explan2 = cut(textfield(32), 8);
    rec.osnskala = checkint(33, intfield(33), 0, 70);
    rec.bogat = checkint(34, intfield(34), 0, 7);
    rec.neleso = checkint(35, intfield(35), 0, 100);
    rec.sech = checkint(36, intfield(36), 0, 301);
    const int32_t caryear = checkint(37, intfield(37), 0, 2100);
    // These nine fields, 38 to 46, are quoted texts in the written file, so they are read as text
    // and then turned into numbers.
    for (int32_t i = 0; i < 9; ++i)
        rec.secharr[std::size_t(i)] = checkint(38 + i, vallong(trimblanks(textfield(38 + i))), 0, 301);
    rec.sech1 = rec.secharr[0];
    rec.sech2 = rec.secharr[1];
    rec.nasoka = intfield(47);
    rec.pcp1 = intfield(48);
    rec.pcparea1 = realfield(49);
    rec.pcp2 = intfield(50);
    rec.pcparea2 = realfield(51);
    rec.merge = intfield(52);
    rec.shemal = cut(textfield(53), 8);
    rec.purpos = intfield(54);
    rec.pasha = intfield(55);
    bool purpose = false;
    for (int32_t i = 0; i < 7; ++i) {
        rec.pred[std::size_t(i)] = checkint(56 + i, intfield(56 + i), 0, 216);
        purpose = purpose || rec.pred[std::size_t(i)] > 0;
    }
    if (forest && !purpose)
        required(56, 0);

    const int32_t version = reader().version();
    if (version >= zemversion211) {
        rec.naturah = flagfield(63);
        rec.naturab = flagfield(64);
        rec.mestoob = intfield(65);
        if (rec.mestoob > 0)
            checkint(65, rec.mestoob, 100, 198);
        // A site code: two letters of the country, then the number.
        auto zone = [&](int32_t n, int32_t &stored) {
            // An empty code leaves the stored number alone, while one of one or two characters
            // sets it to 0. "BG0000573" loses its first two characters and gives 573.
            const std::string code = trimblanks(textfield(n));
            if (code.empty())
                return;
            stored = code.size() > 2 ? vallong(std::string_view(code).substr(2)) : 0;
            if (stored > 0)
                checkint(n, stored, 100, 3000);
        };
        zone(66, rec.zonanh);
        zone(67, rec.zonanb);
    }
    if (version >= zemversion212) {
        rec.vg18 = intfield(68);
        if (rec.vg18 > 0)
            checkint(68, rec.vg18, 11, 283);
        if (forest)
            required(68, rec.vg18);
        const int32_t nasokist = intfield(69);
        if (nasokist > 0)
            checkint(69, nasokist, 0, 5);
        rec.nasokist = nasokist > 99 ? 10 : nasokist;
    }
    setpredflags(rec);

    if (p) {
        rec.otdel = otdel_;
        p->pod().writerec(otdel_, pod_, false, rec);
        p->otd().writerec(otdel_, o);
        // The year comes last because writesechgod looks for the row, which may not exist before
        // writerec has run.
        writesechgod(p->pod(), otdel_, pod_, caryear);
    }
}

// ---- WOODTYPE

twoodtypereader::twoodtypereader(tforestreader &reader) : tlesotablereader(reader, "WOODTYPE", tkwoodtype) {}

void twoodtypereader::readrow()
{
    readkeys();
    const bool missing = checkkeys();
    tzemproject *p = writes_ ? project() : nullptr;
    if (p && !p->pod().seek(otdel_, pod_, false) && !missing && !star_)
        keyfinding(226);
    const int32_t number = intfield(4);
    // A row with a number outside 1 to 11 ends here, before the carried values are touched, so it
    // can't pass its own on to later rows.
    if (number < 1 || number > 11) {
        keyfinding(210, 4, number);
        return;
    }
    tdvrow row;
    if (!p || !p->dv().findrow(otdel_, pod_, row, number))
        row.init(otdel_, number, pod_);
    row.number = number;
    row.dv = checkint(5, intfield(5), 0, 293);
    row.et = checkint(6, intfield(6), 0, 6);
    row.u = checkint(7, intfield(7), 0, 10);
    // row.u has to be read before these four, since carried decides by it. The kept values live in
    // the reader from row to row, which makes the order of the rows matter.
    row.pr = checkint(8, carried(intfield(8), origin_, row.u), 0, 5);
    row.w = checkint(9, carried(intfield(9), age_, row.u), 0, 250);
    row.p = checkint(10, carried(intfield(10), fullness_, row.u), 0, 10);
    row.h = checkreal(11, carried(realfield(11), height_, row.u), 0, 50);
    row.b = checkint(12, intfield(12), 0, 5);
    row.d = checkint(13, intfield(13), 0, 1000);
    row.hoard = checkreal(14, realfield(14), 0, 100000);
    row.hoardh = checkreal(15, realfield(15), 0, 1000);
    row.hoardm = checkint(16, intfield(16), 0, 7);
    row.hoardk = checkreal(17, realfield(17), 0, 100000);
    row.usage = checkreal(18, realfield(18), 0, 100000);
    row.usagek = checkreal(19, realfield(19), 0, 10000);
    row.damrange = cut(textfield(20), 5);
    row.damage = intfield(21);
    // Tested after carrying, so an origin taken over from an earlier row satisfies the
    // requirement.
    if (row.et == 2 || row.et == 3)
        required(8, row.pr);
    if (p)
        p->dv().writerow(otdel_, pod_, row, number);
}

// ---- COMPOSITE

tcompositereader::tcompositereader(tforestreader &reader) : tlesotablereader(reader, "COMPOSITE", tkcomposite)
{
}

void tcompositereader::readrow()
{
    readkeys();
    const bool missing = checkkeys();
    tzemproject *p = writes_ ? project() : nullptr;
    double larea = 0;
    if (p) {
        tpodfields sub;
        if (p->pod().readfields(otdel_, pod_, false, sub) == 0 && !missing && !star_)
            keyfinding(226);
        // The area comes from the stored sub-compartment and is the upper limit for the ar value
        // below, so PODOTDELI has to be in the tables by then.
        larea = sub.larea;
    }
    const int32_t number = intfield(4);
    if (number < 1 || number > 5) {
        keyfinding(210, 4, number);
        return;
    }
    tcorec row;
    if (!p || !p->co().findrow(otdel_, pod_, row, number))
        newcorec(otdel_, pod_, number, row);
    row.number = number;
    row.dv = checkint(5, intfield(5), 0, 293);
    row.u = checkint(6, intfield(6), 0, 100);
    row.b = checkint(7, intfield(7), 0, 100);
    row.ar = realfield(8);
    // Without DL there is no sub-compartment to measure the area against.
    if (p)
        checkreal(8, row.ar, 0, larea);
    row.shemal = cut(textfield(9), 8);
    if (p)
        p->co().writerow(otdel_, pod_, row, number);
}

// ---- HRAJON

thrajonreader::thrajonreader(tforestreader &reader) : thuntingtablereader(reader, "HRAJON", tkhrajon) {}

void thrajonreader::readrow()
{
    takeregion(false);
    const std::string dl = cut(textfield(2), 2);
    const int32_t vidd = intfield(4);
    if (vidd < 0 || vidd > 12)
        rowfinding(terror(210, {}, {}, 0, 0, vidd, 0, 4, {}, {}, {}));
    tvdrec game;
    // A vidd of 0 stands for a region without game, as the writer puts it: the region's own row is
    // still written below, but no game is added.
    if (vidd > 0) {
        game.nomerr = region_;
        game.nomerc = subnumber_;
        game.vidd = vidd;
        game.bonitet = intfield(5);
        game.hoard = realfield(6);
    }
    if (!dl.empty())
        openproject(dl, false);
    tzemproject *p = project();
    if (!p)
        return;
    tlovrec row;
    row.typer = letter_;
    row.nomerr = region_;
    row.nomerc = subnumber_;
    row.name = trimblanks(textfield(3));
    row.userlr = trimblanks(textfield(7));
    // A region with several kinds of game has a row for each, so its name and user are written
    // again with every kind.
    p->lr().write(row);
    if (vidd > 0)
        p->vd().addgame(game);
}

// ---- HUNTINGS

thuntingsreader::thuntingsreader(tforestreader &reader) : thuntingtablereader(reader, "HUNTINGS", tkhuntings)
{
}

void thuntingsreader::readrow()
{
    takeregion(true);
    std::string ground;
    // takeregion leaves the rest of the number in nomerrest_, and nextfield takes from it the part
    // before the dash. A rest of "5-2" gives the ground 5 and the contour 2.
    nextfield(nomerrest_, '-', ground);
    const std::string contour = nomerrest_;
    const std::string type = trimblanks(textfield(3));
    const std::string dl = cut(textfield(2), 2);
    if (!dl.empty())
        openproject(dl, false);
    tzemproject *p = project();
    if (!p)
        return;
    tlovrec row;
    row.typer = letter_;
    row.nomerr = region_;
    row.nomerc = subnumber_;
    row.nomerl = vallong(ground);
    row.name = trimblanks(textfield(4));
    // The types are compared as text: "1" is an area and goes to lov, while "2" or "10" sort after
    // it and go to lc. An empty type or "0" writes nothing.
    if (type == "1")
        p->lov().write(row);
    else if (type > "1") {
        row.nomerlc = vallong(contour);
        row.typel = type;
        p->lc().write(row);
    }
}
