/*
 * Reads and writes the rows of two project tables, one keyed by compartment and one by compartment
 * and sub-compartment. A call first checks that the table is open, brings the keys to normal form
 * and moves the table's cursor to the row, and the column helpers then work on that current row.
 * Column numbers are looked up by name and kept until the table's generation changes, so
 * bindfields() has to run before the kept numbers are used. Writes run inside postrow(), and the
 * error text it hands back is shown to the user. For the larger table one macro list yields the
 * column positions and the table definition, which keeps the two in step.
 */
#include "project/tables/otdpod.h"

#include "foundation/codepage.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "platform/db/sql.h"
#include "project/tables/tablerows.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace
{

using db::FieldType;

// The unnamed third parameter lets the column list call C and N with the same arguments; a
// character column has no use for decimals.
tdefrec C(const char *name, int width, int = 0)
{
    return {name, FieldType::Character, width, 0};
}

// The last two members of the result swap roles between the types: a character column puts its
// width third, a numeric one puts decimals third and width fourth. N("XA", 9, 1) therefore gives
// decimals 1, then width 9.
tdefrec N(const char *name, int width, int decimals = 0)
{
    return {name, FieldType::Numeric, decimals, width};
}

// A whole number of the current row; a column the table lacks or a value the
// engine cannot read counts as 0, as the record test would make it.
int32_t intof(const db::Table &t, int column)
{
    if (column < 0)
        return 0;
    try {
        return static_cast<int32_t>(t.asinteger(column));
    } catch (const db::Error &) {
        return 0;
    }
}

// Follows the rule of intof: a missing column or an unreadable value gives 0, so one bad cell does
// not stop the reading of a whole row.
double floatof(const db::Table &t, int column)
{
    if (column < 0)
        return 0;
    try {
        return t.asfloat(column);
    } catch (const db::Error &) {
        return 0;
    }
}

// A missing column gives an empty string. Unlike the number readers this one catches nothing, so
// an engine error goes on to the caller.
std::string textof(const db::Table &t, int column)
{
    return column < 0 ? std::string() : t.asstring(column);
}

// The three put helpers skip a column the table lacks, so a row can still be saved in a table with
// fewer columns. Engine errors are not caught here; they leave the function that postrow() runs.
void putint(db::Table &t, int column, int64_t value)
{
    if (column >= 0)
        t.setinteger(column, value);
}

void putfloat(db::Table &t, int column, double value)
{
    if (column >= 0)
        t.setfloat(column, value);
}

void puttext(db::Table &t, int column, std::string_view value)
{
    if (column >= 0)
        t.setstring(column, value);
}

// The search key goes on the first tag; a table whose tag could not be made
// is searched row by row.
bool findrow(db::Table &t, const std::string &tag, const std::vector<std::string> &key,
             std::string_view fields)
{
    // On success the cursor stands on the row, which the readers and writers rely on. The key
    // parts must be in normal form already and in the order of the tag, since nothing is converted
    // here.
    try {
        // The tag is switched only when another one is active, so repeated searches on the same
        // key skip that step.
        if (t.indexname() != tag)
            t.setindex(tag);
        return t.findkey(key);
    } catch (const db::Error &) {
    }
    // Reached when either the tag or the indexed search failed with an engine error; a plain miss
    // has already returned false above. The fields are matched to the key parts by position, so
    // "OTDEL;POD" needs the compartment first.
    try {
        return t.locate(fields, key);
    } catch (const db::Error &) {
        // If the row by row search fails too, the caller is told the row was not found, not that
        // an error occurred.
        return false;
    }
}

// A refused row must not stay in edit state: the next search would post it.
void drop(db::Table &t)
{
    if (t.state() != db::Table::State::browse)
        t.cancel();
}

} // namespace

// ---- compartments

void newotdrec(std::string_view otdel, totdrec &rec)
{
    // The record is cleared before the key is read, so otdel must not be a view into rec.otdel:
    // its text would be gone by the next line.
    rec = totdrec{};
    rec.otdel = normotdel(otdel);
    rec.vt = 2;
}

todbfile::todbfile(const std::string &reffile, std::string_view code)
    : tprojdbfile(reffile, code, "O", {"OTDEL"})
{
    // A virtual call made by start() reaches the overrides of this class only from here on,
    // because during the base constructor the object is still a plain tprojdbfile. The column
    // members already hold -1 by now.
    start();
}

// The list is built on the first call and lives until the program ends, so the returned span stays
// valid for callers that keep it.
std::span<const tdefrec> todbfile::definition()
{
    static const std::vector<tdefrec> def = {C("OTDEL", 5), N("AREA", 10), N("XA", 9, 1), N("NGPO", 4),
                                             N("SL", 3),    N("NTL", 3),   N("TU", 3),    N("VT", 2),
                                             N("VO", 2),    N("PO", 2)};
    return def;
}

bool todbfile::createtable()
{
    return createfrom(definition());
}

void todbfile::bindfields()
{
    // Both generations may be 0 before the first lookup. Equality alone would then skip the lookup
    // and leave the columns at -1, so generation 0 is not accepted as bound.
    if (boundgeneration_ == generation() && generation() != 0)
        return;
    boundgeneration_ = generation();
    const db::Table &t = dataset();
    otdel_ = t.findfield("OTDEL");
    area_ = t.findfield("AREA");
    xa_ = t.findfield("XA");
    ngpo_ = t.findfield("NGPO");
    sl_ = t.findfield("SL");
    ntl_ = t.findfield("NTL");
    tu_ = t.findfield("TU");
    vt_ = t.findfield("VT");
    vo_ = t.findfield("VO");
    po_ = t.findfield("PO");
}

// Expects a key that has been through normotdel. When it returns true, the cursor is on the row
// that the next read or edit will use.
bool todbfile::find(const std::string &key)
{
    return findrow(dataset(), indexexpressions().front(), {key}, "OTDEL");
}

void todbfile::readrec(std::string_view otdel, totdrec &rec)
{
    // The key is set before the search, so the record names its compartment even when there is no
    // row. The search below uses this normal form, not the argument.
    newotdrec(otdel, rec);
    if (!isactive() || !find(rec.otdel)) {
        // newotdrec has just set vt to 2, so a missing row must be marked by putting 0 in its
        // place.
        rec.vt = 0;
        return;
    }
    bindfields();
    const db::Table &t = dataset();
    rec.otdel = textof(t, otdel_);
    rec.tu = intof(t, tu_);
    rec.po = intof(t, po_);
    rec.sl = intof(t, sl_);
    rec.vo = intof(t, vo_);
    rec.vt = intof(t, vt_);
    // The record's area is in hectares and so comes from XA, not from AREA. writerec puts it back
    // in the same column.
    rec.area = floatof(t, xa_);
}

void todbfile::addotdel(std::string_view otdel)
{
    if (!isactive())
        return;
    std::string key = normotdel(otdel);
    // An existing row is left as it is, which makes a repeated call for the same compartment
    // harmless to its data.
    if (find(key))
        return;
    db::Table &t = dataset();
    const auto error = postrow(t, [&] {
        // Only the key is filled in. The other columns keep what append() gives them until
        // writerec is called for this compartment.
        t.append();
        bindfields();
        puttext(t, otdel_, key);
    });
    if (error)
        showerror("otdel " + *error + " " + key);
}

void todbfile::writerec(std::string_view otdel, const totdrec &rec)
{
    if (!isactive())
        return;
    // The row is chosen by the argument. The key inside rec plays no part in the search or the
    // write and appears only in the error message.
    std::string key = normotdel(otdel);
    db::Table &t = dataset();
    const auto error = postrow(t, [&] {
        // The search must come first: it moves the cursor, and editorappend then opens that row
        // for editing or starts a new one. The result tells the two cases apart, and a row that
        // was found keeps its stored key.
        const bool found = editorappend(t, find(key));
        bindfields();
        // The searched key, so that the next search finds this row.
        if (!found)
            puttext(t, otdel_, key);
        // AREA, NGPO and NTL are not in the record and are not touched, so a rewrite of an
        // existing row keeps their values.
        putint(t, tu_, rec.tu);
        putint(t, po_, rec.po);
        putint(t, sl_, rec.sl);
        putint(t, vo_, rec.vo);
        putint(t, vt_, rec.vt);
        putfloat(t, xa_, rec.area);
    });
    if (error) {
        std::string m = "otdel " + *error;
        m.append(" ").append(rec.otdel);
        for (int32_t v : {rec.tu, rec.po, rec.sl, rec.vo, rec.vt})
            m.append(" ").append(std::to_string(v));
        m.append(" ").append(doubletostr(rec.area, 0, 1));
        showerror(m);
    }
}

// ---- sub-compartments

// The columns in their order: name, type, width, decimals.
#define KV_PODCOLUMNS(X)                                                                                     \
    X(OTDEL, C, 5, 0)                                                                                        \
    X(POD, C, 8, 0)                                                                                          \
    X(AREA, N, 8, 0)                                                                                         \
    X(XA, N, 6, 1)                                                                                           \
    X(NTL, N, 2, 0)                                                                                          \
    X(TU, N, 2, 0)                                                                                           \
    X(ZEML, N, 3, 0)                                                                                         \
    X(VT, N, 2, 0)                                                                                           \
    X(VG, N, 2, 0)                                                                                           \
    X(VP, N, 3, 0)                                                                                           \
    X(KLAS, N, 3, 0)                                                                                         \
    X(PRED1, N, 3, 0)                                                                                        \
    X(PRED2, N, 3, 0)                                                                                        \
    X(PRED3, N, 3, 0)                                                                                        \
    X(PRED4, N, 3, 0)                                                                                        \
    X(PRED5, N, 3, 0)                                                                                        \
    X(PRED6, N, 3, 0)                                                                                        \
    X(PRED7, N, 3, 0)                                                                                        \
    X(PRED8, N, 3, 0)                                                                                        \
    X(PRED9, N, 3, 0)                                                                                        \
    X(PRED10, N, 3, 0)                                                                                       \
    X(OBLAST, N, 2, 0)                                                                                       \
    X(PODPOAS, N, 2, 0)                                                                                      \
    X(WISO, N, 4, 0)                                                                                         \
    X(IZL, N, 2, 0)                                                                                          \
    X(RELEF, N, 2, 0)                                                                                        \
    X(NAKLON, N, 2, 0)                                                                                       \
    X(MESTORASTE, N, 3, 0)                                                                                   \
    X(STROEJ, N, 3, 0)                                                                                       \
    X(STATUS, N, 2, 0)                                                                                       \
    X(POCHVA, N, 2, 0)                                                                                       \
    X(MEHS, N, 3, 0)                                                                                         \
    X(KAMEN, N, 2, 0)                                                                                        \
    X(PLATNOST, N, 2, 0)                                                                                     \
    X(DEPTH, N, 2, 0)                                                                                        \
    X(WLAJNOST, N, 2, 0)                                                                                     \
    X(EROZIA, N, 2, 0)                                                                                       \
    X(OSNSKALA, N, 2, 0)                                                                                     \
    X(NELESO, N, 3, 0)                                                                                       \
    X(BOGAT, N, 4, 0)                                                                                        \
    X(PASHA, N, 2, 0)                                                                                        \
    X(SECH, N, 3, 0)                                                                                         \
    X(SECHGOD, N, 4, 0)                                                                                      \
    X(SECH1, N, 3, 0)                                                                                        \
    X(SECH2, N, 3, 0)                                                                                        \
    X(SECH3, N, 3, 0)                                                                                        \
    X(SECH4, N, 3, 0)                                                                                        \
    X(SECH5, N, 3, 0)                                                                                        \
    X(SECH6, N, 3, 0)                                                                                        \
    X(SECH7, N, 3, 0)                                                                                        \
    X(SECH8, N, 3, 0)                                                                                        \
    X(SECH9, N, 3, 0)                                                                                        \
    X(SECH10, N, 3, 0)                                                                                       \
    X(SECSECT, N, 2, 0)                                                                                      \
    X(DV1, N, 3, 0)                                                                                          \
    X(U1, N, 2, 0)                                                                                           \
    X(PR1, N, 2, 0)                                                                                          \
    X(W1, N, 3, 0)                                                                                           \
    X(P1, N, 3, 0)                                                                                           \
    X(H1, N, 3, 0)                                                                                           \
    X(B1, N, 2, 0)                                                                                           \
    X(D1, N, 3, 0)                                                                                           \
    X(LAREA, N, 10, 2)                                                                                       \
    X(LR, N, 2, 0)                                                                                           \
    X(DV2, N, 3, 0)                                                                                          \
    X(U2, N, 2, 0)                                                                                           \
    X(PR2, N, 2, 0)                                                                                          \
    X(W2, N, 3, 0)                                                                                           \
    X(P2, N, 3, 0)                                                                                           \
    X(H2, N, 3, 0)                                                                                           \
    X(B2, N, 2, 0)                                                                                           \
    X(STALK, N, 2, 0)                                                                                        \
    X(SHEMA, C, 8, 0)                                                                                        \
    X(EROSION1, N, 2, 0)                                                                                     \
    X(EXPLAN1, C, 8, 0)                                                                                      \
    X(EROSION2, N, 2, 0)                                                                                     \
    X(EXPLAN2, C, 8, 0)                                                                                      \
    X(NASOKA, N, 2, 0)                                                                                       \
    X(PCP1, N, 2, 0)                                                                                         \
    X(PCPAREA1, N, 8, 2)                                                                                     \
    X(PCP2, N, 2, 0)                                                                                         \
    X(PCPAREA2, N, 8, 2)                                                                                     \
    X(MERGE, N, 2, 0)                                                                                        \
    X(SHEMAL, C, 8, 0)                                                                                       \
    X(PURPOS, N, 2, 0)                                                                                       \
    X(VS, N, 2, 0)                                                                                           \
    X(OTDELOUT, C, 5, 0)                                                                                     \
    X(PODOUT, C, 8, 0)                                                                                       \
    X(naturaB, N, 2, 0)                                                                                      \
    X(naturaH, N, 2, 0)                                                                                      \
    X(mestoob, N, 3, 0)                                                                                      \
    X(ZonanB, N, 5, 0)                                                                                       \
    X(ZonanH, N, 5, 0)                                                                                       \
    X(NASOKIST, N, 2, 0)                                                                                     \
    X(VG18, N, 3, 0)                                                                                         \
    X(PO, N, 2, 0)

namespace
{

// Positions follow the order of the column list: pOTDEL is 0, pPOD 1, pAREA 2, pXA 3. They index
// the definition and cols_, not the columns of the open file, which may stand in another order.
// The enum is unscoped so that numbered columns can be reached by adding to the first.
enum podcolumn : int {
#define KV_POSITION(name, type, width, decimals) p##name,
    KV_PODCOLUMNS(KV_POSITION)
#undef KV_POSITION
        podcolumns
};
// The header needs the count to size cols_ but cannot see the list. Adding or removing a column
// stops the build here until columncount is changed too.
static_assert(podcolumns == tpodbfile::columncount);

// Ties a column to a record member, so that readrec and writerec go through the same table. One
// new entry covers both directions, and a column cannot be read into one member and written from
// another.
struct intbinding {
    podcolumn column;
    int32_t tpodrec::*field;
};

// The whole-number columns read and written alike; W1 and the SECH and PRED
// arrays are bound apart.
constexpr intbinding intbindings[] = {
    {pVT, &tpodrec::vt},
    {pVG, &tpodrec::vg},
    {pVP, &tpodrec::vp},
    {pLR, &tpodrec::lr},
    {pPO, &tpodrec::po},
    {pZEML, &tpodrec::zeml},
    {pMESTORASTE, &tpodrec::mestoraste},
    {pDV1, &tpodrec::dv1},
    {pPR1, &tpodrec::pr1},
    {pH1, &tpodrec::h1},
    {pWISO, &tpodrec::wiso},
    {pD1, &tpodrec::d1},
    {pPOCHVA, &tpodrec::pochva},
    {pVS, &tpodrec::vs},
    {pKLAS, &tpodrec::klas},
    {pOBLAST, &tpodrec::oblast},
    {pPODPOAS, &tpodrec::podpoas},
    {pIZL, &tpodrec::izl},
    {pRELEF, &tpodrec::relef},
    {pNAKLON, &tpodrec::naklon},
    {pSTROEJ, &tpodrec::stroej},
    {pSTATUS, &tpodrec::status},
    {pMEHS, &tpodrec::mehs},
    {pKAMEN, &tpodrec::kamen},
    {pPLATNOST, &tpodrec::platnost},
    {pDEPTH, &tpodrec::depth},
    {pWLAJNOST, &tpodrec::wlajnost},
    {pEROZIA, &tpodrec::erozia},
    {pOSNSKALA, &tpodrec::osnskala},
    {pBOGAT, &tpodrec::bogat},
    {pNELESO, &tpodrec::neleso},
    {pSECH, &tpodrec::sech},
    {pSECSECT, &tpodrec::secsect},
    {pSTALK, &tpodrec::stalk},
    {pEROSION1, &tpodrec::erosion1},
    {pEROSION2, &tpodrec::erosion2},
    {pNASOKA, &tpodrec::nasoka},
    {pPCP1, &tpodrec::pcp1},
    {pPCP2, &tpodrec::pcp2},
    {pMERGE, &tpodrec::merge},
    {pPURPOS, &tpodrec::purpos},
    {pPASHA, &tpodrec::pasha},
    {pmestoob, &tpodrec::mestoob},
    {pZonanH, &tpodrec::zonanh},
    {pZonanB, &tpodrec::zonanb},
    {pNASOKIST, &tpodrec::nasokist},
    {pVG18, &tpodrec::vg18},
};

struct floatbinding {
    podcolumn column;
    double tpodrec::*field;
};

// AREA and XA hold the same area in square metres and in hectares, yet they are bound as two
// independent values. A caller of writerec that changes one must change the other; setarea does
// this for both.
constexpr floatbinding floatbindings[] = {
    {pAREA, &tpodrec::area},         {pXA, &tpodrec::xa},
    {pLAREA, &tpodrec::larea},       {pPCPAREA1, &tpodrec::pcparea1},
    {pPCPAREA2, &tpodrec::pcparea2},
};

struct textbinding {
    podcolumn column;
    std::string tpodrec::*field;
};

// The keys are written apart, in normal form.
constexpr textbinding textbindings[] = {
    {pSHEMA, &tpodrec::shema},   {pEXPLAN1, &tpodrec::explan1},   {pEXPLAN2, &tpodrec::explan2},
    {pSHEMAL, &tpodrec::shemal}, {pOTDELOUT, &tpodrec::otdelout}, {pPODOUT, &tpodrec::podout},
};

} // namespace

void newpodrec(std::string_view otdel, std::string_view pod, tpodrec &rec)
{
    // As with newotdrec, the clearing comes before the keys are read, so neither argument may be a
    // view into rec.
    rec = tpodrec{};
    rec.otdel = normotdel(otdel);
    rec.pod = normpod(pod);
    // Readrec replaces both -1 values once it finds a row, so -1 afterwards means no row was read,
    // while 0 is a value from the table. Writerec stores secharr instead, so this mark does not
    // get into the table.
    rec.sech1 = -1;
    rec.sech2 = -1;
}

void setpredflags(tpodrec &rec)
{
    // The flags stand for the codes 201 to 206. With 203 anywhere in pred, j = 2 matches and
    // predflags[2] becomes true. Readrec does not call this, so the flags stay false after a read
    // until the caller asks for them.
    for (size_t j = 0; j < rec.predflags.size(); ++j) {
        // Each flag is reset first, so the function can be run again after pred has changed
        // without keeping old results.
        rec.predflags[j] = false;
        for (int32_t p : rec.pred)
            if (p == 201 + int32_t(j))
                rec.predflags[j] = true;
    }
}

tpodbfile::tpodbfile(const std::string &reffile, std::string_view code)
    : tprojdbfile(reffile, code, "po", {"otdel+pod", "otdel", "pod"})
{
    // Must come before start(). The array begins as zeros, and 0 would pass for a real column,
    // while filling it later would wipe out column numbers found during the start.
    cols_.fill(-1);
    start();
}

std::span<const tdefrec> tpodbfile::definition()
{
    // The type entry of the column list is used as a function name here: X(XA, N, 6, 1) turns into
    // N("XA", 6, 1). The result has the same order as podcolumn, so def[pXA] describes XA.
    static const std::vector<tdefrec> def = {
#define KV_DEFINITION(name, type, width, decimals) type(#name, width, decimals),
        KV_PODCOLUMNS(KV_DEFINITION)
#undef KV_DEFINITION
    };
    return def;
}

bool tpodbfile::createtable()
{
    return createfrom(definition());
}

void tpodbfile::bindfields()
{
    // Every row access binds: look the columns up once per open table.
    if (boundgeneration_ == generation() && generation() != 0)
        return;
    boundgeneration_ = generation();
    auto def = definition();
    // The same index serves the definition and podcolumn because both come from one list. Columns
    // are found by name, so their order in the file does not matter, and one that is missing gets
    // a negative number that the helpers skip.
    for (size_t i = 0; i < cols_.size(); ++i)
        cols_[i] = dataset().findfield(def[i].name);
}

void tpodbfile::checkstructure()
{
    db::Table &t = dataset();
    // Only the number of columns is compared, not their names or widths. The probe further down
    // looks at the width of two of them.
    if (t.fields().size() != size_t(columncount)) {
        // The new table is made from the current definition: the probe below
        // would pass on it.
        restructure();
        return;
    }
    // The probe needs to append a row, which a read-only table does not allow, so such a table is
    // used with the widths it has.
    if (t.readonly())
        return;
    // An older table has two-digit columns where three are needed now. The
    // values alone tell: the probe row is never posted, so an open leaves no
    // deleted row behind.
    bool fits = true;
    // The value 100 needs three digits. A two-digit SECH1 or KLAS refuses it with an engine error,
    // and that error is the whole test; SECH1 is tried first, and one refusal is enough.
    try {
        t.append();
        t.setinteger(t.fieldindex("SECH1"), 100);
        t.setinteger(t.fieldindex("KLAS"), 100);
    } catch (const db::Error &) {
        fits = false;
    }
    // The trial row has to be cancelled whether or not the values fitted, and before restructure()
    // starts to work on the table.
    drop(t);
    if (!fits)
        restructure();
}

// Both keys must be in normal form. Their order is that of the first tag, otdel+pod, and of the
// field list for the search without a tag.
bool tpodbfile::find(const std::string &otdel, const std::string &pod)
{
    return findrow(dataset(), indexexpressions().front(), {otdel, pod}, "OTDEL;POD");
}

int tpodbfile::readrec(std::string_view otdel, std::string_view pod, bool mik, tpodrec &rec)
{
    // The code page is changed before newpodrec applies normpod, so the key is built from the same
    // form of the name whichever page the caller used.
    std::string name = mik ? miktowin(pod) : std::string(pod);
    newpodrec(otdel, name, rec);
    if (!isactive() || !find(rec.otdel, rec.pod))
        return 0;
    bindfields();
    const db::Table &t = dataset();
    rec.otdel = textof(t, col(pOTDEL));
    rec.pod = textof(t, col(pPOD));
    // A column missing from the table yields 0 or an empty string in these loops, so a table with
    // fewer columns still fills the whole record.
    for (const auto &b : intbindings)
        rec.*b.field = intof(t, col(b.column));
    for (const auto &b : floatbindings)
        rec.*b.field = floatof(t, col(b.column));
    for (const auto &b : textbindings)
        rec.*b.field = textof(t, col(b.column));
    rec.w1 = rec.w1copy = intof(t, col(pW1));
    // Adding i to pSECH1 works only while SECH1 to SECH9 stand next to each other in the column
    // list. A column put between them would shift the later values; the same holds for the PRED
    // loop below and for both loops in writerec.
    for (int i = 0; i < 9; ++i)
        rec.secharr[size_t(i)] = intof(t, col(pSECH1 + i));
    rec.sech1 = rec.secharr[0];
    rec.sech2 = rec.secharr[1];
    for (int i = 0; i < 10; ++i)
        rec.pred[size_t(i)] = intof(t, col(pPRED1 + i));
    // Only the value 1 counts as true. Any other number reads as false, and a later writerec then
    // stores 0 in its place.
    rec.naturab = intof(t, col(pnaturaB)) == 1;
    rec.naturah = intof(t, col(pnaturaH)) == 1;
    return 1;
}

int tpodbfile::readfields(std::string_view otdel, std::string_view pod, bool mik, tpodfields &rec)
{
    const std::string name = mik ? miktowin(pod) : std::string(pod);
    // Clearing first means that a missing row leaves just the two keys and no values from an
    // earlier read. Here too, otdel must not point into rec.
    rec = tpodfields{};
    rec.otdel = normotdel(otdel);
    rec.pod = normpod(name);
    if (!isactive() || !find(rec.otdel, rec.pod))
        return 0;
    bindfields();
    const db::Table &t = dataset();
    rec.otdel = textof(t, col(pOTDEL));
    rec.pod = textof(t, col(pPOD));
    rec.area = floatof(t, col(pAREA));
    rec.xa = floatof(t, col(pXA));
    rec.larea = floatof(t, col(pLAREA));
    rec.otdelout = textof(t, col(pOTDELOUT));
    rec.podout = textof(t, col(pPODOUT));
    return 1;
}

void tpodbfile::writerec(std::string_view otdel, std::string_view pod, bool mik, const tpodrec &rec)
{
    if (!isactive())
        return;
    std::string name = mik ? miktowin(pod) : std::string(pod);
    db::Table &t = dataset();
    const auto error = postrow(t, [&] {
        // The row is searched by the arguments, but the keys stored below come from rec. If they
        // differ, the row that was found gets a new key; for a plain update both must name the
        // same sub-compartment.
        editorappend(t, find(normotdel(otdel), normpod(name)));
        bindfields();
        // Keys not in normal form would make a row no search finds.
        puttext(t, col(pOTDEL), normotdel(rec.otdel));
        // The mik flag applies to the pod argument alone. The name in rec is stored without
        // conversion, so it must already be in the Windows code page, as readrec leaves it.
        puttext(t, col(pPOD), normpod(rec.pod));
        for (const auto &b : intbindings)
            putint(t, col(b.column), rec.*b.field);
        for (const auto &b : floatbindings)
            putfloat(t, col(b.column), rec.*b.field);
        for (const auto &b : textbindings)
            puttext(t, col(b.column), rec.*b.field);
        putint(t, col(pW1), rec.w1copy);
        for (int i = 0; i < 9; ++i)
            putint(t, col(pSECH1 + i), rec.secharr[size_t(i)]);
        for (int i = 0; i < 10; ++i)
            putint(t, col(pPRED1 + i), rec.pred[size_t(i)]);
        // Written as 1 and 0 because readrec takes exactly 1 for true.
        putint(t, col(pnaturaB), rec.naturab ? 1 : 0);
        putint(t, col(pnaturaH), rec.naturah ? 1 : 0);
    });
    if (error)
        showerror("pod " + *error + " " + rec.otdel + " " + rec.pod);
}

void tpodbfile::setarea(std::string_view otdel, std::string_view pod, double area)
{
    if (!isactive())
        return;
    std::string o = normotdel(otdel);
    // There is no flag for the code page here: the name is converted every time, so passing one
    // that is already in the Windows page would convert it twice.
    std::string p = normpod(miktowin(pod));
    db::Table &t = dataset();
    const auto error = postrow(t, [&] {
        // A missing sub-compartment gets a new row holding its keys and the area. In an existing
        // row only AREA and XA change.
        const bool found = editorappend(t, find(o, p));
        bindfields();
        if (!found) {
            puttext(t, col(pOTDEL), o);
            puttext(t, col(pPOD), p);
        }
        putfloat(t, col(pAREA), area);
        // One hectare is 10000 square metres: an area of 25000 is stored as 25000 in AREA and 2.5
        // in XA. The definition gives XA one decimal, so it is the coarser of the two.
        putfloat(t, col(pXA), area / 10000);
    });
    if (error)
        showerror("pod " + *error + " " + o + " " + p);
}

bool tpodbfile::seek(std::string_view otdel, std::string_view pod, bool mik)
{
    const std::string name = mik ? miktowin(pod) : std::string(pod);
    // The open check stands first, so no search is tried on a closed table. Other calls on this
    // object search as well and move the cursor, so the position holds only until the next of
    // them.
    return isactive() && find(normotdel(otdel), normpod(name));
}

bool tpodbfile::getint(std::string_view otdel, std::string_view pod, bool mik, std::string_view column,
                       int32_t &value)
{
    // Set before anything can fail, so each return of false leaves 0 in value.
    value = 0;
    std::string name = mik ? miktowin(pod) : std::string(pod);
    if (!isactive() || !find(normotdel(otdel), normpod(name)))
        return false;
    const db::Table &t = dataset();
    // The column name may come from the user's thematic map settings.
    int f = t.findfield(column);
    // The name is looked up on each call and not through cols_, so a column outside the definition
    // can be read too. An unknown name ends here with false.
    if (f < 0)
        return false;
    try {
        value = static_cast<int32_t>(t.asinteger(f));
    } catch (const db::Error &) {
        // Unlike intof, an unreadable value is reported as a failure, which lets the caller tell
        // it from a stored 0.
        return false;
    }
    return true;
}

bool tpodbfile::hasnasokist()
{
    if (!isactive())
        return false;
    // The table name comes from the project code: checked, then quoted.
    std::string file = name() + ".DBF";
    if (!db::validtablename(file))
        return false;
    try {
        // The count runs through a connection of its own on the project folder, not through
        // dataset(), so the code here does not move the cursor of the open table.
        db::Database base(nativefolder());
        db::Query q(base, "SELECT COUNT(*) FROM " + db::quoteidentifier(file) + " WHERE NASOKIST > ?");
        // Parameters are numbered from 1 and result columns from 0: this sets the first question
        // mark to 0, so the rows counted are those with NASOKIST above 0.
        q.bind(1, 0);
        return q.step() && q.asinteger(0) > 0;
    } catch (const std::exception &) {
        // Every standard exception is taken as no, not just engine errors, so a table that cannot
        // be queried looks the same as one with no such values.
        return false;
    }
}

std::vector<std::pair<std::string, std::string>> tpodbfile::keys()
{
    std::vector<std::pair<std::string, std::string>> rows;
    if (!isactive())
        return rows;
    // The loop below reads through col(), so the columns must be bound before it starts.
    bindfields();
    db::Table &t = dataset();
    try {
        if (t.indexname() != indexexpressions().front())
            t.setindex(indexexpressions().front());
    } catch (const db::Error &) {
        // Without the tag the rows come in file order, sorted below.
    }
    // The walk leaves the cursor past the last row. A caller that relied on a position from seek()
    // has to search again afterwards.
    for (t.first(); !t.eof(); t.next())
        rows.emplace_back(textof(t, col(pOTDEL)), textof(t, col(pPOD)));
    // Sorting is needed only when the tag is not active. Pairs compare by compartment first and
    // then by sub-compartment, the same order of keys as in otdel+pod: ("1", "b") comes before
    // ("2", "a").
    if (t.indexname() != indexexpressions().front())
        std::stable_sort(rows.begin(), rows.end());
    return rows;
}
