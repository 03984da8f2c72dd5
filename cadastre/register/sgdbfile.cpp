/*
 * Keeps the smaller tables of a district behind plain record structs, on top of the search, field
 * and error helpers of tcaddbfile. A lookup checks active(), picks a tag, searches and copies the
 * found row out; a storing method edits the found row or appends one, fills it and posts. Lookups
 * turn an engine error into their result and storing methods hand it to failed(), except where
 * puthistory lets it reach the caller. The methods of one object share the table's cursor and
 * current tag, so a call can move the row that another left current.
 */
#include "cadastre/register/sgdbfile.h"

#include "cadastre/register/cadformats.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/pump.h"
#include "foundation/strutil.h"

namespace cadreg
{

namespace
{

// A unit number as the history keeps it: right-aligned in three characters,
// blanks for none.
std::string unittext(int32_t unit)
{
    if (unit <= 0)
        return "   ";
    std::string text = std::to_string(unit);
    // 7 becomes two blanks and "7". A number of four digits is not cut: 1234 stays as it is, one
    // character wider than the others.
    return text.size() < 3 ? std::string(3 - text.size(), ' ') + text : text;
}

// The head must bring its own trailing blank, since only the name and the count get one put
// between them.
std::string captionof(std::string_view head, const std::string &name, int count)
{
    std::string caption(head);
    caption.append(name).append(" ").append(std::to_string(count)).append(" записа."_w);
    return caption;
}

// Visits every row in physical order and puts the current index back.
template <typename Visit> void eachrow(db::Table &t, tprogress *progress, Visit &&visit)
{
    // The walk leaves index order so that a visitor may edit and post: under an index, a changed
    // key could move the row and make the walk skip it or meet it twice.
    const std::string index = t.indexname();
    t.setindex("");
    for (t.first(); !t.eof(); t.next()) {
        visit();
        if (progress) {
            progress->stepit();
            // Message handlers run here between two rows, so one that moved this table's cursor
            // would change where the walk goes on.
            pumpmessages();
        }
    }
    t.setindex(index);
}

} // namespace

// ---- SG

tsgdbfile::tsgdbfile(std::string_view ekatte, const std::string &refpath)
    : tcaddbfile(ekatte, refpath, "SG", {"nomke"})
{
}

bool tsgdbfile::getbuilding(std::string_view id, tsgrada &rec)
{
    // The defaults are set before the first test, so a false result still leaves a usable record,
    // whether the table is closed, the search fails or the row is missing. rec.nomke then keeps
    // the caller's value.
    rec.cnst = 3;
    rec.funcp = 100;
    rec.funcpnew = 100;
    rec.etaj = 1;
    rec.et2 = 0;
    rec.god = 1900;
    rec.brpom = 0;
    rec.legal = 0;
    rec.objectid = 0;
    rec.rplost = 0;
    rec.oldnom.clear();
    rec.blok.clear();
    rec.legaldata.clear();
    rec.spare.clear();
    if (!active())
        return false;
    const db::Table &t = dataset();
    // Searching and reading have separate try blocks because their errors mean different things:
    // one here counts as "not found", one below still returns true.
    try {
        usetag();
        if (!findnumber(itemkey(id)))
            return false;
    } catch (const db::Error &) {
        return false;
    }
    // The row exists from here on. If reading ETAJ threw, for example, NOMKE to FUNCPNEW would
    // come from the row while ETAJ stayed at its default of 1.
    try {
        rec.nomke = int64of(t, "NOMKE");
        rec.cnst = intof(t, "CONST");
        rec.funcp = intof(t, "FUNCP");
        rec.funcpnew = intof(t, "FUNCPNEW");
        rec.etaj = intof(t, "ETAJ");
        rec.et2 = intof(t, "ET2");
        rec.oldnom = textof(t, "OLDNOM");
        rec.blok = textof(t, "BLOK");
        rec.brpom = intof(t, "BRPOM");
        rec.legal = intof(t, "LEGAL");
        rec.legaldata = textof(t, "LEGALDATA");
        rec.god = intof(t, "GOD");
        rec.objectid = intof(t, "OBJECTID");
        rec.rplost = float(realof(t, "RPLOST"));
    } catch (const db::Error &) {
        // The fields read so far stay.
    }
    return true;
}

void tsgdbfile::putbuilding(std::string_view id, const tsgrada &rec)
{
    if (!canmodify())
        return;
    db::Table &t = dataset();
    // The key comes from id; rec.nomke is not looked at.
    const int64_t nomke = itemkey(id);
    try {
        usetag();
        if (findnumber(nomke))
            t.edit();
        else
            t.append();
        // OBJECTID and RPLOST are read by getbuilding but not set here, so an edited row keeps
        // what it holds in them.
        setcode(t, "NOMKE", nomke);
        setcode(t, "CONST", rec.cnst);
        setcode(t, "FUNCP", rec.funcp);
        setcode(t, "ETAJ", rec.etaj);
        setcode(t, "GOD", rec.god);
        setcode(t, "ET2", rec.et2);
        setcode(t, "FUNCPNEW", rec.funcpnew);
        settext(t, "OLDNOM", rec.oldnom);
        settext(t, "BLOK", rec.blok);
        setcode(t, "BRPOM", rec.brpom);
        setcode(t, "LEGAL", rec.legal);
        settext(t, "LEGALDATA", rec.legaldata);
        t.post();
    } catch (const db::Error &e) {
        failed(e);
    }
}

void tsgdbfile::fixlegal(tprogress *progress)
{
    if (!canmodify())
        return;
    db::Table &t = dataset();
    if (progress) {
        progress->setrange(t.recordcount());
        progress->setcaption(captionof("Тест "_w, name(), t.recordcount()));
    }
    // The try encloses the whole walk, so the first error ends it instead of skipping one row.
    try {
        eachrow(t, progress, [&] {
            // A row with LEGAL 2 is set to 0; one with 1, 0 or a negative value is not even opened
            // for editing.
            if (intof(t, "LEGAL") > 1) {
                t.edit();
                setcode(t, "LEGAL", 0);
                t.post();
            }
        });
    } catch (const db::Error &e) {
        failed(e);
    }
}

// ---- HI

thidbfile::thidbfile(std::string_view ekatte, const std::string &refpath)
    : tcaddbfile(ekatte, refpath, "HI", {"imot1", "imot2"})
{
}

// The test is active() and not canmodify(), and the search runs outside the try, so that errors of
// the search and of append() reach the caller. Only errors while filling and posting the row go to
// failed().
void thidbfile::puthistory(const thistrec &entry)
{
    if (!active())
        return;
    db::Table &t = dataset();
    usetag("imot1");
    bool found = false;
    if (findnumber(entry.imot1)) {
        // Under the imot1 tag equal keys lie together, so the walk may stop at the first other
        // IMOT1. The break leaves the cursor on the matching row, which is the one edited below.
        for (; !t.eof() && int64of(t, "IMOT1") == entry.imot1; t.next()) {
            // The unit numbers are not part of the match: two entries equal in IMOT1, TYP and
            // IMOT2 but with nomap1 3 and 4 share one row, and the later one replaces the earlier.
            if (intof(t, "TYP") == entry.typ && int64of(t, "IMOT2") == entry.imot2) {
                found = true;
                break;
            }
        }
    }
    if (!found)
        t.append(); // a read-only table raises its error to the caller
    if (t.readonly())
        return;
    try {
        // A row just appended is already open for input; only a found one is still in browse state
        // and needs edit().
        if (t.state() == db::Table::State::browse)
            t.edit();
        // Kept in a variable because the same padded text is both stored and used to derive
        // IMTYPE, which the entry itself does not carry.
        const std::string nomap1 = unittext(entry.nomap1);
        setcode(t, "IMOT1", entry.imot1);
        setcode(t, "IMOT2", entry.imot2);
        setcode(t, "TYP", entry.typ);
        settext(t, "NOMAP1", nomap1);
        settext(t, "NOMAP2", unittext(entry.nomap2));
        setdateof(t, "REGDATE", entry.regdate);
        setcode(t, "IMTYPE", historyimtype(entry.imot1, nomap1));
        t.post();
    } catch (const db::Error &e) {
        failed(e);
    }
}

void thidbfile::setimtypes(tprogress *progress)
{
    if (!canmodify())
        return;
    db::Table &t = dataset();
    if (progress) {
        progress->setrange(t.recordcount());
        progress->setcaption(captionof("IMTYPES ", name(), t.recordcount()));
    }
    try {
        eachrow(t, progress, [&] {
            const int32_t kind = historyimtype(int64of(t, "IMOT1"), textof(t, "NOMAP1"));
            // Rows that already hold the derived kind are not written, so repeating the upkeep
            // costs little more than the reading.
            if (intof(t, "IMTYPE") != kind) {
                t.edit();
                setcode(t, "IMTYPE", kind);
                t.post();
            }
        });
    } catch (const db::Error &e) {
        failed(e);
    }
}

// ---- NP

tnpdbfile::tnpdbfile(std::string_view ekatte, const std::string &refpath)
    : tcaddbfile(ekatte, refpath, "NP", {"plan", "name"})
{
}

void tnpdbfile::putplan(int32_t plan, const tplan &rec)
{
    if (!canmodify())
        return;
    db::Table &t = dataset();
    try {
        usetag();
        if (findnumber(plan))
            t.edit();
        else
            t.append();
        // The plan argument is both searched and stored; rec.plan is ignored.
        setcode(t, "PLAN", plan);
        settext(t, "NAME", rec.name);
        settext(t, "ZAPN", rec.zapn);
        setdateof(t, "ZAPD", rec.zapd);
        settext(t, "NA", rec.na);
        setcode(t, "IZD", rec.izd);
        t.post();
    } catch (const db::Error &e) {
        failed(e);
    }
}

// zapn is assigned only on success, so after false it still holds the caller's text.
bool tnpdbfile::getordernumber(int32_t plan, std::string &zapn)
{
    if (!active())
        return false;
    try {
        usetag();
        if (!findnumber(plan))
            return false;
        zapn = textof(dataset(), "ZAPN");
        return true;
    } catch (const db::Error &) {
        return false;
    }
}

// ---- NU

tnudbfile::tnudbfile(std::string_view ekatte, const std::string &refpath)
    : tcaddbfile(ekatte, refpath, "NU", {"nomul", "ime"})
{
}

bool tnudbfile::current(db::Table &t)
{
    const int grao = t.findfield("GRAO");
    // The test of grao must come before the index into fields(), as a missing column gives a
    // negative position. IME must be exactly 45 wide and GRAO a character column.
    return widthof(t, "IME") == 45 && grao >= 0 && t.fields()[size_t(grao)].type == db::FieldType::Character;
}

// Copies the current row, so the caller must have found it first; engine errors pass through to
// the caller's try.
void tnudbfile::readstreet(tulica &rec)
{
    const db::Table &t = dataset();
    rec.nomul = textof(t, "NOMUL");
    rec.name = textof(t, "IME");
    rec.vid = textof(t, "VID");
    // Trimmed so that a column of blanks counts as empty and gets the district's code in the next
    // step.
    rec.eknm = trimblanks(textof(t, "EKNM"));
    if (rec.eknm.empty())
        rec.eknm = ekatte();
    rec.grao = textof(t, "GRAO");
}

bool tnudbfile::getstreet(tulica &rec)
{
    // Reset ahead of the tests, so a failed lookup does not leave an earlier street's name in rec.
    // nomul, the search key, and grao are left alone.
    rec.name.clear();
    rec.vid.clear();
    rec.eknm = ekatte();
    if (!active())
        return false;
    try {
        usetag();
        if (!findtext(rec.nomul))
            return false;
        readstreet(rec);
        return true;
    } catch (const db::Error &) {
        return false;
    }
}

bool tnudbfile::findbyname(std::string_view name, tulica &rec)
{
    if (!active())
        return false;
    bool found = false;
    try {
        usetag("ime");
        found = findtext(name);
        if (found)
            readstreet(rec);
    } catch (const db::Error &) {
        // An error in readstreet may have filled part of rec already, so rec is to be used only
        // after true.
        found = false;
    }
    // Runs after success, a miss or a caught error alike, so that the name tag does not stay
    // current.
    usetag();
    return found;
}

bool tnudbfile::getname(std::string_view nomul, std::string &name)
{
    if (!active())
        return false;
    try {
        usetag();
        if (!findtext(nomul))
            return false;
        name = trimblanks(textof(dataset(), "IME"));
        return true;
    } catch (const db::Error &) {
        return false;
    }
}

void tnudbfile::putstreet(const tulica &rec)
{
    if (!canmodify())
        return;
    db::Table &t = dataset();
    try {
        usetag();
        if (findtext(rec.nomul))
            t.edit();
        else
            t.append();
        settext(t, "NOMUL", rec.nomul);
        settext(t, "IME", rec.name);
        settext(t, "VID", rec.vid);
        // A street read with a blank EKNM carries the district's code by now, so putting it back
        // stores that code in the row.
        settext(t, "EKNM", rec.eknm);
        settext(t, "GRAO", rec.grao);
        t.post();
    } catch (const db::Error &e) {
        failed(e);
    }
}

// ---- IZ and ME

tcodenamedbfile::tcodenamedbfile(std::string_view ekatte, const std::string &refpath, std::string_view suffix,
                                 std::string_view codecolumn, std::string_view codetag)
    : tcaddbfile(ekatte, refpath, suffix, {std::string(codetag), "ime"}), column_(codecolumn)
{
}

void tcodenamedbfile::putname(int32_t code, std::string_view name)
{
    if (!canmodify())
        return;
    db::Table &t = dataset();
    try {
        usetag();
        if (findnumber(code))
            t.edit();
        else
            t.append();
        // The column's name differs by table, COD in IZ and MES in ME, while the name is in IME in
        // both.
        setcode(t, column_, code);
        settext(t, "IME", name);
        t.post();
    } catch (const db::Error &e) {
        failed(e);
    }
}

bool tcodenamedbfile::getname(int32_t code, std::string &name)
{
    if (!active())
        return false;
    try {
        usetag();
        if (!findnumber(code))
            return false;
        name = trimblanks(textof(dataset(), "IME"));
        return true;
    } catch (const db::Error &) {
        return false;
    }
}

bool tcodenamedbfile::findcode(std::string_view name, int32_t &code)
{
    if (!active())
        return false;
    bool found = false;
    try {
        usetag("ime");
        found = findtext(name);
        // Read while the row found by name is current, before the tag is switched back. code stays
        // unchanged when nothing is found.
        if (found)
            code = intof(dataset(), column_);
    } catch (const db::Error &) {
        found = false;
    }
    usetag();
    return found;
}

// The column and the tag must belong to the same key: putname searches through the tag and then
// writes the column.
tizdbfile::tizdbfile(std::string_view ekatte, const std::string &refpath)
    : tcodenamedbfile(ekatte, refpath, "IZ", "COD", "cod")
{
}

tmedbfile::tmedbfile(std::string_view ekatte, const std::string &refpath)
    : tcodenamedbfile(ekatte, refpath, "ME", "MES", "mes")
{
}

// ---- NK and GI

tnkdbfile::tnkdbfile(std::string_view ekatte, const std::string &refpath)
    : tcaddbfile(ekatte, refpath, "NK", {"rajon", "ime"})
{
}

// The order of the tags matters, as the first one is what usetag() without a name selects.
ttwotagdbfile::ttwotagdbfile(std::string_view ekatte, const std::string &refpath, std::string_view suffix,
                             std::string_view tag1, std::string_view tag2)
    : tcaddbfile(ekatte, refpath, suffix, {std::string(tag1), std::string(tag2)})
{
}

tgidbfile::tgidbfile(std::string_view ekatte, const std::string &refpath)
    : ttwotagdbfile(ekatte, refpath, "GI", "nomke", "nomle")
{
}

} // namespace cadreg
