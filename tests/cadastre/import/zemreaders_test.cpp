// The ZEM variant's register tables: generated ZEM files with their planted
// problems imported through the map window's entry point, the register and
// the reading log compared with what was generated; and the rules of single
// tables on small files.
#include "cadastre/import/cadreaders.h"
#include "cadastre/import/zemreaders.h"
#include "cadastre/register/codemaps.h"
#include "cadastre/register/zemltables.h"
#include "foundation/strutil.h"
#include "mapdoc/services/cadids.h"
#include "project/tables/regcodes.h"
#include "mapdoc/elements/contours.h"
#include "tests/cadastre/import/cadimportfixture.h"
#include "tests/tools/cadgenzem.h"

#include <algorithm>
#include <cmath>

using namespace cadimporttest;
using cadgen::tproblem;

namespace
{

// The generator returns the bytes of a ZEM file together with the register and log that reading it
// must produce. The tests import the bytes and compare the two sides table by table, using the
// text rows built below for the rights.
class ZemReadersTest : public cadimporttest
{
  protected:
    bool import(cadfiles::tafilec &file, const cadgen::tcadgenfile &g)
    {
        // The source and the map lie in different folders on purpose. The log is later looked for
        // as plan.txt beside the map, so it takes its folder from the map and its name from the
        // source.
        const fs::path source = dir / "src" / "plan.zem";
        writebytes(source, g.bytes);
        return cadreaders().importzem(file, source.string(), (dir / "map" / "map.dat").string(), nullptr, 0,
                                      0);
    }
    // The rows of the rights table as "nomke egn vpr nomdok dopdoc datatype".
    static std::vector<std::string> rights(cadreg::tzemltables &t)
    {
        // A row also holds the parcel and the area. Text fields are trimmed because stored values
        // may be padded, and the area is rounded to a whole number so that small floating-point
        // differences do not matter.
        std::vector<std::string> rows;
        // A table that was never opened counts as having no rows.
        if (!t.ot.active())
            return rows;
        db::Table &d = t.ot.dataset();
        for (d.first(); !d.eof(); d.next())
            rows.push_back(
                std::to_string(cadreg::int64of(d, "NOMKE")) + " " + trimblanks(cadreg::textof(d, "EGN")) +
                " " + std::to_string(cadreg::intof(d, "VPR")) + " " +
                trimblanks(cadreg::textof(d, "NOMDOK")) + " " + trimblanks(cadreg::textof(d, "DOPDOC")) +
                " " + std::to_string(cadreg::intof(d, "PARCEL")) + " " +
                std::to_string(std::lround(cadreg::realof(d, "DOCAREA"))) + " [" +
                trimblanks(cadreg::textof(d, "DATATYPE")) + "]");
        // Both sides are sorted, so the order in which the table returns its records has no
        // influence, while a missing or repeated row still shows.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Must format each row exactly as rights() does, or equal data would compare as different. A
    // blank data type therefore becomes "[]", which is what trimming leaves on the stored side,
    // and the additional-document flag becomes 1 or 0.
    static std::vector<std::string> expectedrights(const cadgen::tzemregister &z)
    {
        std::vector<std::string> rows;
        for (const auto &r : z.rights)
            rows.push_back(std::to_string(r.nomke) + " " + r.egn + " " + std::to_string(r.vpr) + " " +
                           r.nomdok + " " + (r.dopdoc ? "1" : "0") + " " + std::to_string(r.parcel) + " " +
                           std::to_string(std::lround(r.docarea)) + " [" +
                           (r.datatype == ' ' ? std::string() : std::string(1, r.datatype)) + "]");
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

TEST_F(ZemReadersTest, GeneratedFilesFillTheRegisterAndTheLogHoldsWhatWasPlanted)
{
    const std::set<tproblem> every = {tproblem::zemmissingcontour, tproblem::zemduplicateperson,
                                      tproblem::zemduplicatelocality, tproblem::zemmissingnumber,
                                      tproblem::duplicate};
    struct tcase {
        const char *what;
        const char *version;
        cadgen::tcodepage codepage;
        std::set<tproblem> plant;
    };
    // The first cases plant one problem each, so a failure points at its cause. The last two plant
    // all of them at once and also change the version and the code page, which tests the
    // conversion of names as well.
    const tcase cases[] = {
        {"clean 3.00", "3.00", cadgen::tcodepage::mik, {}},
        {"a contour missing", "3.00", cadgen::tcodepage::mik, {tproblem::zemmissingcontour}},
        {"an EGN twice", "3.00", cadgen::tcodepage::mik, {tproblem::zemduplicateperson}},
        {"a locality code twice", "3.00", cadgen::tcodepage::mik, {tproblem::zemduplicatelocality}},
        {"keys without contours", "3.00", cadgen::tcodepage::mik, {tproblem::zemmissingnumber}},
        {"every problem, 2.00 in Windows-1251", "2.00", cadgen::tcodepage::win1251, every},
        {"every problem, 1.00 in CP866", "1.00", cadgen::tcodepage::cp866, every},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        cadgen::tcadgenoptions o;
        o.cad = false;
        o.version = c.version;
        o.codepage = c.codepage;
        o.plant = c.plant;
        const cadgen::tcadgenfile g = cadgen::generatecad(o);
        auto file = newfile();
        ASSERT_TRUE(import(*file, g));
        // The log is compared whole: an entry too many fails just as a missing one does.
        EXPECT_EQ(logbody(dir / "map" / "plan.txt"), g.log);
        ASSERT_NE(file->currentzeml(), nullptr);
        cadreg::tzemltables &t = *file->currentzeml()->tables();

        // Every contour took the key of its IMOTI row, a duplicate as well.
        const tcadcontourlist &list = file->currentzeml()->layer(cadfiles::lkke).contours();
        int32_t renamed = 0;
        for (int32_t k = 0; k < list.count(); ++k) {
            const tcontour *contour = list.at<tcontour>(k);
            // The generator numbers its contours from 1, so contour 1 has its expected name at
            // index 0. A number of 0 would wrap to a huge index here and be stopped by the
            // assertion below instead of reading outside the list.
            const size_t i = size_t(contour->exchangenumber - 1);
            ASSERT_LT(i, g.contournames.size()) << contour->exchangenumber;
            EXPECT_EQ(contour->name, g.contournames[i]);
            ++renamed;
        }
        EXPECT_EQ(renamed, g.contours);

        for (const auto &p : g.zem.properties) {
            SCOPED_TRACE(p.key);
            cadreg::timot rec;
            ASSERT_TRUE(t.ke.getimot(p.key, rec));
            const cadreg::timotrec &k = rec.ke;
            EXPECT_EQ(k.kat, p.kat);
            EXPECT_EQ(k.kat2, p.kat2);
            EXPECT_DOUBLE_EQ(k.a2, p.a2);
            EXPECT_EQ(k.wast, p.wast);
            EXPECT_EQ(k.mes, p.mes);
            EXPECT_EQ(k.nwg, p.nwg);
            EXPECT_EQ(k.typ, p.typ);
            // Not every property has a registration date in the generated data; where there is
            // none, nothing is claimed about the stored one.
            if (!p.regdate.empty()) {
                EXPECT_EQ(k.regdate, p.regdate);
            }
            // A key of the properties table; the others keep the register's defaults.
            if (p.vt != 0) {
                EXPECT_EQ(k.vt, p.vt);
                EXPECT_EQ(k.reg, p.reg);
                EXPECT_EQ(k.ntp, p.ntp);
                EXPECT_EQ(k.vs, p.vs);
                EXPECT_DOUBLE_EQ(k.docarea, p.docarea);
                // This value is not in the file: the import derives it from the old kind, so the
                // expectation does the same.
                EXPECT_EQ(k.vtnew, vtoldtonew(p.vt));
                cadreg::timotdop dop;
                // The old number is kept in a second table, im, under the same key as the
                // property.
                ASSERT_TRUE(t.im.getimotdop(p.key, dop));
                EXPECT_EQ(dop.oldnomke, p.oldnomke);
            }
        }
        for (const auto &p : g.zem.persons) {
            SCOPED_TRACE(p.egn);
            cadreg::tperson rec;
            ASSERT_TRUE(t.so.getperson(p.egn, rec));
            EXPECT_EQ(trimblanks(rec.ime), p.name);
            EXPECT_EQ(rec.eknm, p.eknm);
            EXPECT_EQ(rec.nomul, p.nomul);
        }
        EXPECT_EQ(rights(t), expectedrights(g.zem));
        for (const auto &b : g.zem.buildings) {
            SCOPED_TRACE(b.key);
            cadreg::tsgrada rec;
            ASSERT_TRUE(t.sg.getbuilding(b.key, rec));
            // A building's row carries the number of its property, worked out from the building's
            // own key text.
            EXPECT_EQ(rec.nomke, nomkeoftext(b.key));
            EXPECT_EQ(rec.cnst, b.cnst);
            EXPECT_EQ(rec.funcp, b.funcp);
            EXPECT_EQ(rec.god, b.god);
            EXPECT_EQ(rec.etaj, b.etaj);
            EXPECT_EQ(rec.et2, b.et2);
        }
        for (const auto &[code, name] : g.zem.localities) {
            std::string stored;
            ASSERT_TRUE(t.me.getname(code, stored)) << code;
            EXPECT_EQ(trimblanks(stored), name);
        }
        // Unlike the rights, the history is compared unsorted, so the table must return its rows
        // in the order in which the generator lists them.
        ASSERT_TRUE(t.hi.active());
        std::vector<std::string> history, expected;
        db::Table &h = t.hi.dataset();
        for (h.first(); !h.eof(); h.next())
            history.push_back(std::to_string(cadreg::int64of(h, "IMOT1")) + " " +
                              std::to_string(cadreg::int64of(h, "IMOT2")) + " " +
                              std::to_string(cadreg::intof(h, "TYP")) + " " + cadreg::dateof(h, "REGDATE"));
        for (const auto &e : g.zem.history)
            expected.push_back(std::to_string(e.imot1) + " " + std::to_string(e.imot2) + " " +
                               std::to_string(e.typ) + " " + e.regdate);
        EXPECT_EQ(history, expected);

        // The next case imports into the same map path, so nothing of this one may stay behind, or
        // its rows would be counted again. The file goes first and the open tables next, and only
        // then is the folder removed.
        file.reset();
        opentables().done();
        fs::remove_all(dir / "map");
        fs::create_directories(dir / "map");
    }
}

// The category is compared by ranges, and the table probes both sides of many borders: 1199 gives
// 3 and 1200 gives 4, 1299 gives 4 and 1300 gives 5, 3512 gives 11 and 3513 gives 8. Type 2 is the
// answer where no range fits, as for 1500, the short code 15 and an empty text.
TEST_F(ZemReadersTest, ABuildingTakesItsKindFromItsLandCategory)
{
    struct tcase {
        const char *kat;
        int32_t typ;
    };
    const tcase cases[] = {
        {"1350", 5},  {"15", 2},    {"0999", 3},  {"1199", 3},  {"1200", 4},  {"1299", 4},  {"1300", 5},
        {"1500", 2},  {"1700", 11}, {"1999", 11}, {"2000", 6},  {"2999", 6},  {"3000", 2},  {"3500", 11},
        {"3512", 11}, {"3513", 8},  {"3514", 8},  {"3515", 2},  {"3521", 13}, {"3523", 13}, {"3524", 2},
        {"4000", 7},  {"4999", 7},  {"6311", 13}, {"7000", 10}, {"7999", 10}, {"8000", 2},  {"", 2},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(cadimport::buildingtypeofkat(c.kat), c.typ) << c.kat;
}

// A missing begin date decides first and gives 1, even when the end has long passed. Otherwise an
// end on or before the given day gives 5, and a later or missing end gives a blank.
TEST_F(ZemReadersTest, ARowsDataTypeFollowsItsDates)
{
    struct tcase {
        const char *begin, *end;
        char datatype;
    };
    // The day itself still counts as ended: 15.03.2024 gives 5 and 16.03.2024 a blank. The last
    // case shows that dates are compared as dates, since as text "01.01.2025" would sort before
    // "15.03.2024".
    const tcase cases[] = {
        {"", "01.01.2000", '1'},           {"01.01.2000", "", ' '},
        {"01.01.2000", "14.03.2024", '5'}, {"01.01.2000", "15.03.2024", '5'},
        {"01.01.2000", "16.03.2024", ' '}, {"01.01.2000", "01.01.2025", ' '},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(cadimport::rowdatatype(c.begin, c.end, "15.03.2024"), c.datatype)
            << "[" << c.begin << "] [" << c.end << "]";
}

// A small ZEM file into the district 54321 of a map file that may hold data.
class ZemTableTest : public cadimporttest
{
  protected:
    static std::string zem(std::string_view version, std::string_view body)
    {
        return "HEADER\nVERSION " + std::string(version) + "\nEKATTE 54321\nEND_HEADER\n" + std::string(body);
    }
};

// A ZAKON of 3 or 2 becomes the forest kind itself, while 0 in version 2.00 and an empty value in
// version 1.00 both leave kind 1.
TEST_F(ZemTableTest, LandCategoriesTakeTheForestKindByVersion)
{
    // The F lines fix the order of the values in the D row, so adding or moving a field here means
    // changing the row below as well. With ZAKON there are sixteen fields and sixteen values.
    const std::string fields =
        "F IDENTM N 4 0\nF IDENTI N 4 0\nF IDENTN N 2 0\nF KAT C 2 0\nF WTYPE C 1 0\n"
        "F MESTNOST C 4 0\nF DATATYPE C 3 0\nF VAVOD B 1 0\nF REGDATE D 10 0\n"
        "F ENDDATE D 10 0\nF STOJNOST N 9 2\nF DANOCENKA N 9 2\nF PREMAH C 1 0\nF PROM C 10 0\n"
        "F TYPRAZP C 2 0\n";
    struct tcase {
        const char *version;
        const char *zakon;
        int32_t nwg;
    };
    const tcase cases[] = {{"1.00", "", 1}, {"2.00", "3", 3}, {"2.00", "0", 1}, {"3.00", "2", 2}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string(c.version) + " ZAKON " + c.zakon);
        const std::string text = zem(c.version, "TABLE ZEMIMOTI\n" + fields +
                                                    "F ZAKON C 1 0\nD 1,2,0,\"5\",\"1\",\"7\",\"3\",T,"
                                                    "1.2.3,,0,0,\"\",\"\",\"\",\"" +
                                                    c.zakon + "\"\nEND_TABLE\n");
        auto file = newfile();
        ASSERT_TRUE(readtext(*file, text, false));
        cadreg::timot rec;
        // The first three values, 1, 2 and 0, form the property's key.
        ASSERT_TRUE(file->currentzeml()->tables()->ke.getimot(cadimport::zemkeytext(1, 2, 0), rec));
        EXPECT_EQ(rec.ke.nwg, c.nwg);
        EXPECT_EQ(rec.ke.kat, 5);
        EXPECT_EQ(rec.ke.mes, 7);
        EXPECT_EQ(rec.ke.datatype, '3');
        EXPECT_TRUE(rec.ke.vavod);
        // The short date 1.2.3 is read as day, month and year, filled with zeros and placed in
        // this century.
        EXPECT_EQ(rec.ke.regdate, "01.02.2003");
        file.reset();
        opentables().done();
        fs::remove_all(dir / "map");
        fs::create_directories(dir / "map");
    }
}

// One table row must reach just the contours that agree with it in all three parts: DL, the
// compartment and the sub-compartment.
TEST_F(ZemTableTest, ForestSubCompartmentsTakeTheirOwnershipKindInOneStatement)
{
    // Forest contours of the district first: the reading then merges.
    {
        auto file = newfile();
        file->setfilename((dir / "map" / "m.a").string());
        file->setzeml("54321");
        file->currentzeml()->reopen(file->name());
        cadreg::tledbfile &le = file->currentzeml()->tables()->le;
        struct trow {
            int64_t nomke;
            const char *dl;
            std::string podnomer;
        };
        const std::string a("а"_w), b("б"_w);
        // Each row after the first differs from it in one part only: 12002 in the letter, 13001 in
        // the compartment, which is the number divided by 1000, and 12003 in DL. A condition
        // dropped from the update would change one of them.
        const trow rows[] = {{12001, "01", a}, {12002, "01", b}, {13001, "01", a}, {12003, "02", a}};
        for (const trow &r : rows) {
            cadreg::timot rec;
            le.getimot(std::to_string(r.nomke), rec);
            rec.key = r.nomke;
            rec.le.dl = r.dl;
            rec.le.podnomer = r.podnomer;
            rec.le.vs = 1;
            le.putimot(std::to_string(r.nomke), rec);
        }
        // The prepared rows must be written and released before the import opens the same district
        // again.
        file.reset();
        opentables().done();
    }
    // The reading asks two questions when the district already holds data. The answers are queued
    // beforehand and taken in this order.
    asker.answer(2);
    asker.answer(mrYes);
    // The sub-compartment is written with blanks around its letter and must still match the stored
    // one without them.
    const std::string text = zem(
        "3.00", std::string("TABLE PODOTDELI1\nF DL C 2 0\nF OTDEL S 3 0\nF PODOTDEL C 4 0\nF SOBST S 2 0\n"
                            "D \"01\",12,\" а \",7\nEND_TABLE\n"_w));
    auto file = newfile();
    ASSERT_TRUE(readtext(*file, text, false));
    cadreg::tledbfile &le = file->currentzeml()->tables()->le;
    struct texpect {
        int64_t nomke;
        int32_t vs;
    };
    // Only 12001 takes the new kind 7; the others keep the 1 they were given above.
    for (const texpect &e : {texpect{12001, 7}, texpect{12002, 1}, texpect{13001, 1}, texpect{12003, 1}}) {
        cadreg::timot rec;
        ASSERT_TRUE(le.getimot(std::to_string(e.nomke), rec)) << e.nomke;
        EXPECT_EQ(rec.le.vs, e.vs) << e.nomke;
    }
}

TEST_F(ZemTableTest, ARightOfTheSecondFormIsAnAdditionalDocument)
{
    const std::string fields =
        "F IDENTM N 4 0\nF IDENTI N 4 0\nF IDENTN N 2 0\nF NOBEKT S 3 0\nF PERSON C 13 0\n"
        "F DOCCOD L 10 0\nF DOCI1 S 5 0\nF DOCI2 N 9 2\nF DOCAREA N 8 3\nF DATATYPE C 3 0\n"
        "F WNOMER C 6 0\nF PTYPE C 2 0\nF ENDDATE D 10 0\nF REGDATE D 10 0\n";
    // The row has a document number part of 1 and a parcel of 3.00 next to a DOCCOD of 0. These
    // values are there to show that they are not carried over.
    const std::string text = zem("3.00", "TABLE DOCS1\n" + fields +
                                             "D 1,2,0,0,\"7501011234\",0,1,3.00,1.5,\"2\",\"\",\" 4\",,\n"
                                             "END_TABLE\n");
    auto file = newfile();
    ASSERT_TRUE(readtext(*file, text, false));
    cadreg::totdbfile &ot = file->currentzeml()->tables()->ot;
    ASSERT_TRUE(ot.active());
    db::Table &d = ot.dataset();
    d.first();
    ASSERT_FALSE(d.eof());
    // The key 1, 2, 0 becomes 1 times 1000000 plus 2 times 100 plus 0.
    EXPECT_EQ(cadreg::int64of(d, "NOMKE"), 1000200);
    EXPECT_EQ(trimblanks(cadreg::textof(d, "DOPDOC")), "1");
    // DOCCOD 0: no document, its fields cleared.
    EXPECT_EQ(trimblanks(cadreg::textof(d, "NOMDOK")), "");
    EXPECT_EQ(cadreg::intof(d, "PARCEL"), 0);
    // The value is text with a leading blank, " 4", and must still be read as the number 4.
    EXPECT_EQ(cadreg::intof(d, "PTYPE"), 4);
    // The row's own data type is kept, although both of its dates are empty.
    EXPECT_EQ(cadreg::textof(d, "DATATYPE"), "2");
    // The area survives the clearing of the document fields and is stored a thousand times larger:
    // 1.5 becomes 1500.
    EXPECT_NEAR(cadreg::realof(d, "DOCAREA"), 1500, 1e-6);
    // One row of the file must give exactly one right, not a main one and an additional one.
    d.next();
    EXPECT_TRUE(d.eof());
}

} // namespace
