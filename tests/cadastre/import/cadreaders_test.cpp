// The register tables of CAD exchange files: generated files imported
// through the map window's entry point fill the district's tables with what
// was generated, the reading log holds every planted problem and nothing
// else, and a district imported again is replaced or merged as answered.
// Small hand-written files show the rules of single rows.
#include "cadastre/import/cadreaders.h"
#include "cadastre/import/zemreaders.h"
#include "cadastre/register/sgdbfile.h"
#include "cadastre/register/zemltables.h"
#include "foundation/codepage.h"
#include "foundation/dates.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/regcodes.h"
#include "tests/cadastre/import/cadimportfixture.h"

#include <bit>
#include <bitset>
#include <cstdio>
#include <functional>

using namespace cadimporttest;
using cadgen::tproblem;

namespace
{

// The base of the planted set. The first test adds three kinds to these eight before planting, so
// its planted cases carry eleven.
const std::set<tproblem> registerproblems = {
    tproblem::missingcontour,  tproblem::longstreetcode, tproblem::duplicateorder, tproblem::missingplot,
    tproblem::missingdocument, tproblem::missingaddress, tproblem::missingstreet,  tproblem::missinglocality,
};

// Brings a numeric key to the ten-character text by which properties are looked up. The number
// comes from the identifier: "1.7" is 1 * 1000000 + 7 * 100 = 1000700, and its building "1.7.1" is
// 1000701.
std::string key10(int64_t key)
{
    return padleft(std::to_string(key), 10);
}

// Adds to the shared fixture an import of generated files, the clearing of the map between cases
// and a comparison of the tables with what the generator recorded. Cases run in one test body
// share the folder dir, so each one has to end with freshmap() or the next would meet a district
// that is already there.
class CadReadersTest : public cadimporttest
{
  protected:
    // Writes the generated bytes to src and imports them into the map beside it. The name matters:
    // the log is read back as map/plan.txt for the default "plan". The importer's answer is passed
    // on unchanged, so a caller can also expect a refusal.
    bool import(cadfiles::tafilec &file, const cadgen::tcadgenfile &g, std::string_view name = "plan")
    {
        const fs::path source = dir / "src" / (std::string(name) + ".cad");
        writebytes(source, g.bytes);
        return cadreaders().importcad(file, source.string(), (dir / "map" / "map.dat").string(), nullptr, 0,
                                      0);
    }
    void freshmap()
    {
        // The open tables are closed before their folder is removed. Only map is emptied; src
        // stays, and the next import writes over the file there.
        opentables().done();
        fs::remove_all(dir / "map");
        fs::create_directories(dir / "map");
    }
    // There is no check for a missing district: call it only once an import or setzeml() has made
    // one current. The reference belongs to the file's district and must not be used after the
    // file is gone.
    static cadreg::tzemltables &tablesof(cadfiles::tafilec &file) { return *file.currentzeml()->tables(); }

    // Every value the generator says the tables hold.
    static void expectregister(cadreg::tzemltables &t, const cadgen::tcadgenregister &r)
    {
        for (const cadgen::tcadgenproperty &p : r.properties) {
            SCOPED_TRACE("property " + std::to_string(p.key));
            cadreg::timot rec;
            // A failed ASSERT returns from this helper only, not from the test that called it. The
            // first missing property therefore skips the remaining tables, while the caller goes
            // on with its own checks.
            ASSERT_TRUE(t.ke.getimot(key10(p.key), rec));
            // Street codes are trimmed on the right only. They are right-aligned, as in "    1",
            // so the leading blanks are part of the code and have to agree.
            EXPECT_EQ(trimright(rec.ke.nomul), trimright(p.nomul));
            EXPECT_EQ(trimblanks(rec.ke.nom), p.nom);
            EXPECT_EQ(trimblanks(rec.ke.partida), p.partida);
            EXPECT_EQ(rec.ke.mes, p.mes);
            // A negative vs means the generator states no ownership kind for this property, so
            // there is nothing to compare.
            if (p.vs >= 0) {
                EXPECT_EQ(rec.ke.vs, p.vs);
            }
            EXPECT_EQ(rec.area, 0) << "the pending address is cleared";
        }
        for (const cadgen::tcadgenperson &p : r.persons) {
            SCOPED_TRACE("person " + p.name);
            cadreg::tperson rec;
            ASSERT_TRUE(t.so.getperson(p.egn, rec));
            EXPECT_EQ(trimblanks(rec.ime), p.name);
            EXPECT_EQ(trimright(rec.nomul), trimright(p.nomul));
            EXPECT_EQ(trimblanks(rec.nom), p.nom);
            EXPECT_EQ(trimblanks(rec.adress), "") << "the pending address is cleared";
        }
        // Every kind is set, and the type string passed below includes the blank, '1' and '5' that
        // DataTypeFollowsTheDates expects, so that neither choice should keep a generated right
        // out of the result.
        std::bitset<256> kinds;
        kinds.set();
        for (const cadgen::tcadgenright &g : r.rights) {
            SCOPED_TRACE("right in " + std::to_string(g.key));
            const cadreg::trights rights = t.ot.getrights(key10(g.key), 0, kinds, " 12345");
            // Exactly one right is expected for the key, under whatever kind it was stored. It has
            // to be an ASSERT, since the lines below index the first element.
            ASSERT_EQ(rights.size(), 1u);
            EXPECT_EQ(trimblanks(rights[0]->egn), g.egn);
            EXPECT_EQ(trimblanks(rights[0]->nomdok), g.nomdok);
            EXPECT_EQ(rights[0]->viddok, g.viddok);
            EXPECT_EQ(rights[0]->vpr, g.vpr);
            EXPECT_EQ(rights[0]->parcel, 0) << "the pending document is cleared";
        }
        std::string name;
        for (const cadgen::tcadgencode &s : r.streets) {
            // Streets are looked up by the code as text, with its blanks. The three tables after
            // this one take numbers, so their codes go through std::stoi, which throws if the
            // generator ever gives a code that is not a number.
            EXPECT_TRUE(t.nu.getname(s.code, name)) << s.code;
            EXPECT_EQ(name, s.name);
        }
        for (const cadgen::tcadgencode &s : r.localities) {
            EXPECT_TRUE(t.me.getname(std::stoi(s.code), name)) << s.code;
            EXPECT_EQ(name, s.name);
        }
        for (const cadgen::tcadgencode &s : r.issuers) {
            EXPECT_TRUE(t.iz.getname(std::stoi(s.code), name)) << s.code;
            EXPECT_EQ(name, s.name);
        }
        for (const cadgen::tcadgencode &s : r.orders) {
            EXPECT_TRUE(t.np.getordernumber(std::stoi(s.code), name)) << s.code;
            EXPECT_EQ(trimblanks(name), s.name);
        }
    }
};

// Each case generates one file, imports it into an empty map and compares log, contours and tables
// with what the generator recorded for that same file. Expectations are not written out here, so a
// new kind of problem needs its log line from the generator.
TEST_F(CadReadersTest, GeneratedRegisterTablesReachTheDistrictAndTheLogHoldsWhatWasPlanted)
{
    struct tcase {
        const char *version;
        cadgen::tcodepage codepage;
        std::set<tproblem> plant;
    };
    std::set<tproblem> every = registerproblems;
    every.insert({tproblem::unknowntable, tproblem::duplicate, tproblem::cutmissing});
    // The first case plants nothing and shows what a good file logs. The other five plant all
    // eleven problems, spread over five versions and three code pages, because the layout of the
    // tables and the decoding of the texts both depend on these.
    const tcase cases[] = {
        {"4.03", cadgen::tcodepage::win1251, {}},    {"4.03", cadgen::tcodepage::win1251, every},
        {"4.00", cadgen::tcodepage::cp866, every},   {"3.01", cadgen::tcodepage::mik, every},
        {"3.00", cadgen::tcodepage::win1251, every}, {"2.00", cadgen::tcodepage::win1251, every},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.plant.empty() ? " clean" : " planted"));
        cadgen::tcadgenoptions o;
        o.version = c.version;
        o.codepage = c.codepage;
        o.plant = c.plant;
        const cadgen::tcadgenfile g = cadgen::generatecad(o);
        auto file = newfile();
        ASSERT_TRUE(import(*file, g));
        // The whole log is compared, so a line too many fails just as a missing one does.
        EXPECT_EQ(logbody(dir / "map" / "plan.txt"), g.log);
        EXPECT_EQ(file->contourcount(), g.contours) << "stand-in contours are not kept";
        expectregister(tablesof(*file), g.registers);
        EXPECT_TRUE(messages().empty()) << "problems of rows go to the log";
        freshmap();
    }
}

// Every case imports a file of four properties, then a second one over it with scripted answers,
// and looks at what the stored tables hold afterwards. Property 1000400 and the fourth person
// occur only in the first file and so tell a kept register from a replaced one.
TEST_F(CadReadersTest, ReplacingKeepsTheOldRegisterUntilTheNewOneIsReadWhole)
{
    cadgen::tcadgenoptions first;
    first.properties = 4;
    const cadgen::tcadgenfile before = cadgen::generatecad(first);
    cadgen::tcadgenoptions second;
    second.properties = 2;
    const cadgen::tcadgenfile after = cadgen::generatecad(second);
    // The district is asked about, then the version is refused.
    cadgen::tcadgenfile refused = after;
    const std::string version = "VERSION 4.03";
    // Both version texts are twelve characters long, so nothing else in the file moves. The
    // searched texts must match the generator's output exactly: if find() fails, replace(),
    // erase() and insert() throw std::out_of_range.
    refused.bytes.replace(refused.bytes.find(version), version.size(), "VERSION 2.10");
    const std::string ekatte = "  EKATTE " + second.ekatte + "\r\n";
    refused.bytes.erase(refused.bytes.find(ekatte), ekatte.size());
    // The EKATTE line now stands ahead of VERSION. With the header read from top to bottom, the
    // question about the district comes before the version is seen, which is the order this case
    // needs.
    refused.bytes.insert(refused.bytes.find("  VERSION"), ekatte);

    struct tcase {
        const char *what;
        const cadgen::tcadgenfile *file;
        // Given out in the order the questions come. After the first one, 1 picks replacing the
        // district and 2 picks merging into it.
        std::vector<int> answers;
        bool read;
        bool fourth; // the fourth property of the first import is still there
    };
    const tcase cases[] = {
        // The first answer lets the new exchange file replace the old one beside the map.
        {"replace, the new file refused", &refused, {mrYes, 1, mrYes, mrOk, mrOk}, false, true},
        {"merge", &after, {mrYes, 2, mrYes}, true, true},
        {"replace", &after, {mrYes, 1, mrYes}, true, false},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The block ends the first file object before the second import starts, so the second
            // one meets the district as it was stored.
            auto file = newfile();
            ASSERT_TRUE(import(*file, before));
        }
        opentables().done();
        // The asker is declared before the scope that points to it. Locals are destroyed in
        // reverse order, so the scope lets go of the asker while it still exists.
        tscriptedasker answers(c.answers);
        taskerscope s(&answers);
        auto file = newfile();
        EXPECT_EQ(import(*file, *c.file), c.read);
        // The tables are closed and the district is chosen and opened again, so that the checks
        // read what was stored and not what the import left in memory. This matters most for the
        // refused file, where the import has returned false.
        opentables().done();
        file->setzeml(first.ekatte);
        // Checked here because reopen() and tablesof() both go through this pointer.
        ASSERT_NE(file->currentzeml(), nullptr);
        file->currentzeml()->reopen(file->name());
        cadreg::tzemltables &t = tablesof(*file);
        cadreg::timot rec;
        // Expected after a merge and after a refusal, and gone only after a completed replacement.
        // The fourth person follows the same rule.
        EXPECT_EQ(t.ke.getimot(key10(1000400), rec), c.fourth);
        cadreg::tperson person;
        EXPECT_EQ(t.so.getperson(before.registers.persons[3].egn, person), c.fourth);
        EXPECT_TRUE(t.ke.getimot(key10(1000100), rec)) << "read by both files";
        // The file goes before its map folder is removed. From here on the reference t is no
        // longer valid.
        file.reset();
        freshmap();
    }
}

// Small files of one table: the header, then the table.
std::string table(std::string_view version, std::string_view name, const std::vector<std::string> &fields,
                  const std::vector<std::string> &rows)
{
    // A field line gives name, type, width and decimals. A row holds its values in the order of
    // the field lines, separated by commas, with texts in quotes; nothing between two commas is an
    // empty value. Rows are not checked against the fields here, so a test has to keep the two in
    // step.
    std::string text = smallheader(version) + "TABLE " + std::string(name) + "\n";
    for (const std::string &f : fields)
        text += "F " + f + "\n";
    for (const std::string &r : rows)
        text += "D " + r + "\n";
    return text + "END_TABLE\n";
}

// Rows whose PERSON holds only the two-letter mark are numbered by a five-digit counter put after
// the mark. A row with a number of its own keeps it, leading zeros included, and does not move the
// counter.
TEST_F(CadReadersTest, SubjectsWithoutANumberGetOneOfTheirOwn)
{
    auto file = newfile();
    const std::vector<std::string> fields = {
        "PERSON C 13 0", "NAME C 45 0",   "NSTATE S 3 0",  "ADDEKNM L 5 0", "PCOD L 4 0",
        "NULIC L 5 0",   "ADDRNUM C 4 0", "ADDRBLK C 4 0", "ADDRWH C 4 0",  "ADDRET C 4 0",
        "ADDRAP C 4 0",  "FLAG B 1 0",    "SUBTYPE S 1 0"};
    const std::string chg = std::string("ЧГ"_w);
    ASSERT_TRUE(
        readtext(*file, table("3.00", "PERSONS", fields,
                              {"\"" + chg + "\",\"A\",100,00000,1000,0,\"0\",\"0\",\"\",\"2\",\"5\",1,2",
                               "\"" + chg + "\",\"B\",33,,1000,0,\"3\",\"\",\"\",\"\",\"\",0,1",
                               "\"0001234567890\",\"C\",100,54300,1000,0,\"\",\"\",\"\",\"\",\"\",0,1"})));
    cadreg::tzemltables &t = tablesof(*file);
    struct tcase {
        std::string egn, name, kodstr, eknm, nom;
        bool nasle;
    };
    // What the columns turn into: NSTATE 100 becomes "BG" while 33 stays as it is; an ADDEKNM of
    // 00000 or nothing takes the header's 54321, but 54300 is kept; a house number "0" is stored
    // as blank and "3" as "3". Only the row with FLAG 1 and SUBTYPE 2 sets nasle.
    const tcase cases[] = {
        {chg + "00001", "A", "BG", "54321", "", true},
        {chg + "00002", "B", "33", "54321", "3", false},
        {"0001234567890", "C", "BG", "54300", "", false},
    };
    for (const tcase &c : cases) {
        cadreg::tperson p;
        ASSERT_TRUE(t.so.getperson(c.egn, p)) << c.name;
        EXPECT_EQ(trimblanks(p.ime), c.name);
        EXPECT_EQ(trimblanks(p.kodstr), c.kodstr) << c.name;
        EXPECT_EQ(trimblanks(p.eknm), c.eknm) << c.name;
        EXPECT_EQ(trimblanks(p.nom), c.nom) << c.name;
        EXPECT_EQ(p.nasle, c.nasle) << c.name;
    }
    // Only the two header lines are logged: a missing number, an empty locality or a zero house
    // number is not treated as a problem.
    EXPECT_EQ(textlog(), std::vector<std::string>({"VERSION 3.00", "EKATTE 54321"}));

    // A second reading merged into the district numbers on from what is held.
    opentables().done();
    // The 2 picks merging. With replacing, the earlier subjects would be gone and the two checks
    // at the end would mean nothing.
    tscriptedasker answers({2, mrYes});
    taskerscope s(&answers);
    auto again = newfile();
    ASSERT_TRUE(readtext(*again, table("3.00", "PERSONS", fields,
                                       {"\"" + chg + "\",\"D\",100,,1000,0,\"\",\"\",\"\",\"\",\"\",0,1"})));
    cadreg::tperson p;
    // The first reading used 00001 and 00002, so this subject gets 00003. Starting again from 1
    // would put it on top of subject A.
    ASSERT_TRUE(tablesof(*again).so.getperson(chg + "00003", p));
    EXPECT_EQ(trimblanks(p.ime), "D");
    ASSERT_TRUE(tablesof(*again).so.getperson(chg + "00001", p));
    EXPECT_EQ(trimblanks(p.ime), "A") << "the earlier subject keeps its number";
}

// The first file stores 1 Alpha and 2 Beta. The second gives 1 to Gamma, repeats Beta with another
// TYPE, and has a code of six digits for a field of five. Merged, Gamma moves to 3, Beta stays at
// 2 and the long code is logged.
TEST_F(CadReadersTest, AStreetCodeStoredUnderAnotherNameTakesAFreeCode)
{
    auto file = newfile();
    const std::vector<std::string> fields = {"NULIC L 5 0", "TYPE C 4 0", "NAME C 45 0"};
    ASSERT_TRUE(readtext(*file, table("3.00", "ULIC", fields, {"1,\"1\",\"Alpha\"", "2,\"1\",\"Beta\""})));
    opentables().done();
    // The second file calls street 1 otherwise, and names street 2 as before.
    tscriptedasker answers({2, mrYes});
    taskerscope s(&answers);
    auto again = newfile();
    ASSERT_TRUE(
        readtext(*again, table("3.00", "ULIC", fields,
                               {"1,\"1\",\"Gamma\"", "2,\"bul\",\"Beta\"", "123456,\"1\",\"Delta\""})));
    cadreg::tzemltables &t = tablesof(*again);
    std::string name;
    // Codes are asked for in their stored form, right-aligned to five characters.
    ASSERT_TRUE(t.nu.getname("    1", name));
    EXPECT_EQ(name, "Alpha") << "the stored street keeps its code";
    ASSERT_TRUE(t.nu.getname("    3", name));
    EXPECT_EQ(name, "Gamma") << "1 and 2 are taken: the first free code";
    ASSERT_TRUE(t.nu.getname("    2", name));
    EXPECT_EQ(name, "Beta");
    // The overlong code is in the last row, so its message has to be the last line of the log.
    EXPECT_EQ(textlog().back(),
              std::string("Tаблица ULIC- грешен код на улица 123456. По дълъг от 5 символа"_w));
}

// Files quote their text fields, also those that hold a number: each reader
// that takes a number from a text field reads it without the quotes.
TEST_F(CadReadersTest, NumbersInQuotedTextFieldsAreReadAsTheNumbers)
{
    // A right's register and file numbers (3.00, DOCREG and DOCDEL).
    auto file = newfile();
    // DOCREG "12" and DOCDEL "34" are declared as texts but have to arrive as the numbers 12 and
    // 34. The quoted date is also brought to two digits for day and month. IDENT "1.7" gives the
    // key 1000700 used below.
    ASSERT_TRUE(readtext(
        *file, table("3.00", "SOBSTVENOST",
                     {"IDENT C 17 0", "NOBEKT S 3 0", "PERSON C 13 0", "NVIDD S 3 0", "DOCNOM C 10 0",
                      "DOCDATE D 10 0", "DOCID1 S 3 0", "DOCID2 N 8 3", "DOCTOM C 6 0", "DOCREG C 6 0",
                      "DOCDEL C 6 0", "NOMAP C 20 0", "VIDS S 2 0", "PRAVOVID S 2 0", "DOCIZD S 4 0"},
                     {"\"1.7\",0,\"8001011234\",5,\"77\",\"3.4.2005\",1,1.000,\"II\",\"12\",\"34\",\"\","
                      "1,1,0"})));
    std::bitset<256> kinds;
    kinds.set();
    const cadreg::trights rights = tablesof(*file).ot.getrights(key10(1000700), 0, kinds, " 12345");
    ASSERT_EQ(rights.size(), 1u);
    EXPECT_EQ(rights[0]->reg, 12);
    EXPECT_EQ(rights[0]->delo, 34);
    EXPECT_EQ(trimblanks(rights[0]->datdok), "03.04.2005") << "a quoted date";
    freshmap();

    // An order's issuer (2.00 writes it as a text).
    file = newfile();
    ASSERT_TRUE(readtext(*file, table("2.00", "ZAPOVEDI",
                                      {"CODZAP S 4 0", "NOMZAP C 15 0", "DATAZAP D 10 0", "IZDATEL C 25 0"},
                                      {"1,\"RD-1\",\"1.2.2003\",\"7\""})));
    // The issuer is read straight from the dataset. The cursor is put on the first record and
    // checked against the end, because asinteger() reads from the record the cursor stands on.
    db::Table &np = tablesof(*file).np.dataset();
    np.first();
    ASSERT_FALSE(np.eof());
    EXPECT_EQ(np.asinteger("IZD"), 7);
}

// A file code given twice keeps the code of its first pair: the rows read
// before point there, and so do the rows after.
TEST_F(CadReadersTest, AStreetCodeGivenTwiceKeepsItsFirstStreet)
{
    auto file = newfile();
    // table() closes its own table, so a second one can follow under the same header. The person
    // comes after both street rows and refers to file code 1, which was given first to Alpha and
    // then to Beta.
    const std::string text =
        table("3.00", "ULIC", {"NULIC L 5 0", "TYPE C 4 0", "NAME C 45 0"},
              {"1,\"1\",\"Alpha\"", "1,\"1\",\"Beta\""}) +
        "TABLE PERSONS\n"
        "F PERSON C 13 0\nF NAME C 45 0\nF NSTATE S 3 0\nF ADDEKNM L 5 0\nF PCOD L 4 0\nF NULIC L 5 0\n"
        "F ADDRNUM C 4 0\nF ADDRBLK C 4 0\nF ADDRWH C 4 0\nF ADDRET C 4 0\nF ADDRAP C 4 0\nF FLAG B 1 0\n"
        "F SUBTYPE S 1 0\n"
        "D \"8001011234\",\"A\",100,54321,1000,1,\"3\",\"\",\"\",\"\",\"\",0,1\n"
        "END_TABLE\n";
    ASSERT_TRUE(readtext(*file, text));
    cadreg::tzemltables &t = tablesof(*file);
    cadreg::tperson person;
    ASSERT_TRUE(t.so.getperson("8001011234", person));
    std::string name;
    // The street is found through the code stored with the person and not through a fixed one, so
    // the check holds whichever code the register gave to Alpha.
    ASSERT_TRUE(t.nu.getname(person.nomul, name)) << person.nomul;
    EXPECT_EQ(name, "Alpha");
}

// Old and new property kinds are both stored, though a file may give just one of them; the other
// is derived from it. The direction depends on the version.
TEST_F(CadReadersTest, PropertyCodesFollowTheVersion)
{
    struct tcase {
        const char *what;
        std::string text;
        int32_t vt, vtnew, vs, mes;
        bool reg;
    };
    const std::vector<std::string> f200 = {"IDENT N 9 0",   "VIDT S 1 0",    "NTP S 4 0",     "NULIC L 5 0",
                                           "ADDRNUM C 4 0", "NOMER1 C 10 0", "MESTNOST S 4 0"};
    std::vector<std::string> f400 = {"IDENT C 20 0",   "VIDT S 1 0",     "NTP S 4 0",      "VIDTOLD S 1 0",
                                     "NTPOLD S 4 0",   "NOMER1 C 10 0",  "VIDS S 2 0",     "ZACON S 2 0",
                                     "CODZAP S 4 0",   "MESTNOST S 4 0", "PARTIDA C 20 0", "ADDRCODE L 10 0",
                                     "KVARTAL C 10 0", "PARCEL C 10 0",  "GODCAD N 4 0",   "GODREG N 4 0",
                                     "KAT S 2 0",      "NVAST S 1 0",    "VAVOD B 1 0",    "BEG_DATE D 10 0",
                                     "END_DATE D 10 0"};
    // In 2.00, VIDT 1 is the old kind: vt is 1 and vtnew is converted from it. The table has no
    // VIDS column, and vs comes out as 5. In 4.03, VIDT 3 is the new kind; as VIDTOLD is 0, vt is
    // converted back from it. There vs is the 2 from VIDS, and reg is set.
    const tcase cases[] = {
        {"2.00, kind 1", table("2.00", "IMOTI", f200, {"7,1,2000,0,\"\",\"\",4"}), 1, vtoldtonew(1), 5, 4,
         false},
        {"4.03, no old kind",
         table("4.03", "IMOTI", f400,
               {"\"1.7\",3,2000,0,0,\"\",2,0,0,4,\"\",0,\"\",\"\",0,0,0,0,0,\"\",\"\""}),
         vtnewtoold(3), 3, 2, 4, true},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        auto file = newfile();
        ASSERT_TRUE(readtext(*file, c.text));
        cadreg::timot rec;
        // The 2.00 file gives the key directly as the number 7, while later versions write "1.7",
        // which becomes 1000700. The first character of the case's name tells them apart, so keep
        // the version at the start of what.
        const std::string id = std::string_view(c.what).starts_with("2") ? key10(7) : key10(1000700);
        tablesof(*file).ke.getimot(id, rec);
        EXPECT_EQ(rec.ke.vt, c.vt);
        EXPECT_EQ(rec.ke.vtnew, c.vtnew);
        EXPECT_EQ(rec.ke.vs, c.vs);
        EXPECT_EQ(rec.ke.mes, c.mes);
        EXPECT_EQ(rec.ke.reg, c.reg);
        // A row without a contour is logged and stored all the same.
        const std::string shown = std::string_view(c.what).starts_with("2") ? "7" : key10(1000700);
        EXPECT_EQ(textlog().at(2), std::string("IMOTI Кадастралния номер не е намерен "_w) + shown);
        freshmap();
    }
}

// Two rights of property 1.1 each bring an ownership kind in VIDS. The property takes the common
// kind if they agree and a kind of its own for mixed ownership if they differ.
TEST_F(CadReadersTest, OwnershipKindsOfAPropertyAgreeOrBecomeMixed)
{
    const std::vector<std::string> fields = {
        "IDENT C 17 0",   "NOBEKT S 3 0", "PERSON C 13 0", "NVIDD S 3 0",    "DOCNOM C 10 0",
        "DOCDATE D 10 0", "DOCID1 S 3 0", "DOCID2 N 8 3",  "DOCTOM C 6 0",   "DOCREG C 6 0",
        "DOCDEL C 6 0",   "NOMAP C 20 0", "VIDS S 2 0",    "PRAVOVID S 2 0", "DOCIZD S 4 0"};
    // Four lines around a square of ten by ten, and two contours, 1.1 and 1.2, built on the same
    // four lines. The contour 1.1 gives the rights below a property that exists in the file.
    const std::string layer = "LAYER CADASTER\nL 1 1 0 0.35\n1 0 0;2 0 10\nL 1 2 0 0.35\n1 0 10;2 10 10\n"
                              "L 1 3 0 0.35\n1 10 10;2 10 0\nL 1 4 0 0.35\n1 10 0;2 0 0\n"
                              "C 0 1.1 5 5 1\n1 2 3 4\nC 0 1.2 5 5 1\n1 2 3 4\nEND_LAYER\n";
    struct tcase {
        const char *what;
        const char *second;
        int32_t vs;
    };
    // The first row always has 2. A second row with 3 gives the mixed kind 11; a second row with 2
    // leaves the property at 2.
    const tcase cases[] = {{"2 and 3", "3", 11}, {"all 2", "2", 2}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        auto file = newfile();
        std::string text =
            table("3.00", "SOBSTVENOST", fields,
                  {"\"1.1\",0,\"1\",2,\"1\",\"1.1.2001\",1,1,\"\",\"\",\"\",\"\",2,1,0",
                   std::string("\"1.1\",0,\"2\",2,\"1\",\"1.1.2001\",1,1,\"\",\"\",\"\",\"\",") + c.second +
                       ",1,0"});
        // The first "TABLE" in the text opens the table, so the layer lands between the header and
        // the table and the contours come before the rights that name them.
        text.insert(text.find("TABLE"), layer);
        ASSERT_TRUE(readtext(*file, text));
        cadreg::timot rec;
        tablesof(*file).ke.getimot(key10(1000100), rec);
        EXPECT_EQ(rec.ke.vs, c.vs);
        freshmap();
    }
}

// Without a begin date the type is '1', whatever the end date is. With one, it is blank while the
// row is in force and '5' once it has ended. An end on the reference day itself counts as ended; a
// day later does not. The reference day is passed in, so the result does not depend on the clock.
TEST_F(CadReadersTest, DataTypeFollowsTheDates)
{
    struct tcase {
        const char *begin, *end;
        char type;
    };
    const tcase cases[] = {
        {"", "", '1'},
        {"", "01.01.2001", '1'},
        {"01.01.2001", "", ' '},
        {"01.01.2001", "01.01.2002", '5'},
        {"01.01.2001", "17.12.2026", '5'},
        {"01.01.2001", "18.12.2026", ' '},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(cadimport::rowdatatype(c.begin, c.end, "17.12.2026"), c.type) << c.begin << " " << c.end;
}

// The first text ends in 5, the code of the only street in the table, and has to be replaced by
// that street's type and name. The second is an address text and has to disappear.
TEST_F(CadReadersTest, StreetTextsShowTheStreetAndAddressTextsGo)
{
    const std::string text =
        smallheader("4.03") +
        "TABLE ULIC\nF NULIC L 5 0\nF TYPE C 4 0\nF NAME C 45 0\nF EKATTE C 5 0\nF GRAO C 10 0\n"
        "D 5,\"1\",\"Vitosha\",\"54321\",\"\"\nEND_TABLE\n"
        "LAYER CADASTER\nT 1 0 10 20 0 0 0 100\n\"12000005\"\n"
        "T 1 0 500 500 0 0 0 100\n\"11000001\"\nEND_LAYER\n";
    auto file = newfile();
    ASSERT_TRUE(readtext(*file, text));
    std::vector<std::string> texts;
    // Texts are kept per style, so every style is walked: a text left behind under any of them
    // would show up in the comparison.
    for (int32_t s = 0; s < cadfiles::tafilec::textstylecount; ++s)
        for (const ttext *t : file->texts(s))
            texts.push_back(t->text());
    EXPECT_EQ(texts, std::vector<std::string>{wintomik(std::string("ул."_w)) + "Vitosha"})
        << "the address text lies in no contour and goes all the same";
}

TEST_F(CadReadersTest, AnAddressTextPlacesTheAddressLabelOfThePropertyItLiesIn)
{
    // A property of ten by ten (x east, y north) whose sides are four lines,
    // and a regulation plot inside it whose west side runs along x = 2.
    const std::string square = "L 1 1 0 0.35\n1 0 0;2 0 10\nL 1 2 0 0.35\n1 0 10;2 10 10\n"
                               "L 1 3 0 0.35\n1 10 10;2 10 0\nL 1 4 0 0.35\n1 10 0;2 0 0\n"
                               "C 0 1.1 5 5 1\n1 2 3 4\n";
    const std::string plot = "L 1 1 0 0.35\n1 2 2;2 2 8\nL 1 2 0 0.35\n1 2 8;2 8 8\n"
                             "L 1 3 0 0.35\n1 8 8;2 8 2\nL 1 4 0 0.35\n1 8 2;2 2 2\n"
                             "C 0 1.2 5 5 1\n1 2 3 4\n";
    struct tcase {
        const char *what;
        float x, y;
        const char *layer; // of the text
        bool placed;
    };
    // Only lying strictly inside the property counts. At x = 0.5 a side is near and the label is
    // still placed; at x = -0.5 the same side is just as near and it is not; x = 0, on the side
    // itself, is not inside either. At x = 2 the text lies on a line of the plot, which must not
    // stop the search.
    const tcase cases[] = {
        {"inside, no side within reach", 5, 5, "CADASTER", true},
        {"inside, within reach of a side", 0.5f, 5, "CADASTER", true},
        {"exactly on a side", 0, 5, "CADASTER", false},
        {"outside, within reach of a side", -0.5f, 5, "CADASTER", false},
        {"outside, beyond reach", -3, 5, "CADASTER", false},
        {"on a regulation line, whose roles the search leaves out", 2, 5, "CADASTER", true},
        {"a text of regulation roles", 5, 5, "REGPLAN", true},
    };
    // The search keeps to the property roles while the walk runs, whatever
    // the mask was; a mask that takes regulation lines is put back after.
    const uint16_t before = shellsettings().cadlevelmask;
    // A value unlike the one the search works with, so that a reading which failed to put the mask
    // back would be caught by the check after each import.
    shellsettings().cadlevelmask = 0xFFF0;
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        char text[96];
        // The file gives north before east, so y is printed first: the case at x = 0.5, y = 5
        // becomes "5 0.5". The last number, 50, is the direction compared below.
        std::snprintf(text, sizeof text, "T 1 0 %g %g 0 0 0 50\n\"11000001\"\n", double(c.y), double(c.x));
        const bool intext = std::string_view(c.layer) == "CADASTER";
        auto file = newfile();
        // The square is in the property layer and the plot in the regulation layer. The address
        // text goes into just one of them, as the case says.
        ASSERT_TRUE(readtext(*file, smallheader("4.03") + "LAYER CADASTER\n" + square + (intext ? text : "") +
                                        "END_LAYER\nLAYER REGPLAN\n" + plot + (intext ? "" : text) +
                                        "END_LAYER\n"));
        EXPECT_EQ(shellsettings().cadlevelmask, 0xFFF0);
        EXPECT_EQ(file->textcount(), 0) << "an address text goes in every case";
        // The contour is taken by index below, so there has to be exactly one, the square 1.1.
        ASSERT_EQ(file->currentzeml()->layer(cadfiles::lkke).contours().count(), 1);
        const tcontour *property = file->currentzeml()->layer(cadfiles::lkke).contours().at<tcontour>(0);
        if (c.placed) {
            EXPECT_FLOAT_EQ(property->cadx2, c.x);
            EXPECT_FLOAT_EQ(property->cady2, c.y);
            // cadlong is an integer field that holds the bits of a float, so it is reinterpreted
            // and not converted. The value is the file's bearing of 50 turned into the program's
            // angle.
            EXPECT_FLOAT_EQ(std::bit_cast<float>(property->cadlong), bearingtoangle(50.0f));
        } else {
            // Zeros mean that the contour has no address label.
            EXPECT_EQ(property->cadx2, 0);
            EXPECT_EQ(property->cady2, 0);
            EXPECT_EQ(property->cadlong, 0);
        }
        const tcontour *regulation = file->currentzeml()->layer(cadfiles::lkrg).contours().at<tcontour>(0);
        EXPECT_EQ(regulation->cadx2, 0) << "only properties take address labels";
        freshmap();
    }
    // The settings are shared by the whole program, so the mask found at the start is given back
    // to the tests that follow.
    shellsettings().cadlevelmask = before;
}

// What of a cadastral map file a reading may leave: its elements, the
// contours of each layer and its extents.
std::string fileshape(const cadfiles::tafilec &file)
{
    std::string out = std::to_string(file.linecount()) + " lines " + std::to_string(file.textcount()) +
                      " texts; extents " + std::to_string(file.extents().Left) + " " +
                      std::to_string(file.extents().Top) + " " + std::to_string(file.extents().Right) + " " +
                      std::to_string(file.extents().Bottom) + (file.saved() ? " saved" : " changed");
    // Layers are numbered from 1 up to and including layercount(), contours from 0. The contours
    // are written in list order, so a changed order makes the text differ too.
    for (const auto &z : file.zemls())
        for (int32_t k = 1; k <= z->layercount(); ++k) {
            const tcadcontourlist &list = z->layer(k).contours();
            for (int32_t i = 0; i < list.count(); ++i)
                out += "; " + std::to_string(k) + ":[" + list.at<tcontour>(i)->name + "]";
        }
    return out;
}

// Each case reads the same layers twice into an empty map, first alone and then with one table row
// whose contour is not among them. The shape of the file has to be equal both times, while the log
// and the tables show that the row was seen.
TEST_F(CadReadersTest, ARowOfAContourTheFileLacksIsWrittenAndItsStandInDoesNotStay)
{
    // The file's own contours: a property and a regulation plot (CAD), a
    // property (ZEM).
    const std::string cadlayers = "LAYER CADASTER\nL 1 1 0 0.35\n1 0 0;2 0 10\nL 1 2 0 0.35\n1 0 10;2 10 10\n"
                                  "L 1 3 0 0.35\n1 10 10;2 10 0\nL 1 4 0 0.35\n1 10 0;2 0 0\n"
                                  "C 0 1.1 5 5 1\n1 2 3 4\nEND_LAYER\n"
                                  "LAYER REGPLAN\nL 1 1 0 0.35\n1 2 2;2 2 8\nL 1 2 0 0.35\n1 2 8;2 8 2\n"
                                  "C 0 1.2 4 4 1\n1 2\nEND_LAYER\n";
    const std::string zemlayers = "LAYER CADASTER\nL 1 1 0 0.35\n1 0 0;2 0 10\nL 1 2 0 0.35\n1 0 10;2 10 0\n"
                                  "C 0 201 3 3 1\n1 2\nEND_LAYER\n";
    const std::string zemheader = "HEADER\nVERSION 3.00\nEKATTE 54321\nEND_HEADER\n";
    const std::vector<std::string> niski = {"IDENTM N 4 0",   "IDENTI N 4 0",   "IDENTN N 2 0",
                                            "TYPE C 1 0",     "MESTNOST C 4 0", "NTP C 4 0",
                                            "KAT C 2 0",      "DOCAREA N 8 3",  "AREA N 8 3",
                                            "REGDATE D 10 0", "HISTORY C 1 0",  "ENDDATE D 10 0"};
    // table() puts a header in front, but the layers already bring one, so the text is cut to
    // start at the table.
    const auto body = [](const std::string &text) { return text.substr(text.find("TABLE")); };
    using tcheck = std::function<void(cadreg::tzemltables &)>;
    struct tcase {
        const char *what;
        bool cad;
        std::string table; // one row, of a contour the file lacks
        std::string logged;
        tcheck written;
    };
    // Each check looks for values taken from its row, to show that the row itself was written and
    // not just an empty record. Most rows name 1.7 or its building 1.7.1; the layers hold only 1.1
    // and 1.2, or 201.
    const tcase cases[] = {
        {"CAD properties", true,
         body(table("3.00", "IMOTI",
                    {"IDENT C 17 0", "VIDT S 1 0", "NTP S 4 0", "NULIC L 5 0", "ADDRNUM C 4 0",
                     "NOMER1 C 10 0", "MESTNOST S 4 0", "ZACON S 2 0", "CODZAP S 4 0"},
                    {"\"1.7\",1,2000,0,\"\",\"\",4,0,0"})),
         std::string("IMOTI Кадастралния номер не е намерен "_w) + key10(1000700),
         [](cadreg::tzemltables &t) {
             cadreg::timot rec;
             ASSERT_TRUE(t.ke.getimot(key10(1000700), rec));
             EXPECT_EQ(rec.ke.ntpnew, 2000);
         }},
        {"CAD buildings", true,
         body(table("3.00", "SGRADI",
                    {"IDENT C 17 0", "CONST S 2 0", "VFUNC S 3 0", "GOD D 10 0", "ET S 3 0", "ET1 S 3 0",
                     "NULIC L 5 0", "ADDRNUM C 4 0"},
                    {"\"1.7.1\",2,5,\"01.01.1990\",3,0,0,\"12\""})),
         std::string("SGRADI Кадастралния номер не е намерен 1000701"_w),
         [](cadreg::tzemltables &t) {
             cadreg::tsgrada b;
             ASSERT_TRUE(t.sg.getbuilding(key10(1000701), b));
             EXPECT_EQ(b.etaj, 3);
             // A building is written twice: its own data in the buildings table, and a property
             // record of typ 1 that takes the house number.
             cadreg::timot rec;
             ASSERT_TRUE(t.ke.getimot(key10(1000701), rec));
             EXPECT_EQ(rec.ke.typ, 1);
             EXPECT_EQ(trimblanks(rec.ke.nom), "12");
         }},
        {"CAD regulation plots", true,
         body(table(
             "3.00", "REGCONTURI",
             {"PIDENT N 11 0", "OTR S 2 0", "NZASTR S 2 0", "HZASTR S 2 0", "IDCODMER S 4 0", "CODZAP S 4 0"},
             {"500,3,4,0,0,6"})),
         std::string("REGCONTURI Контур номер не е намерен 500"_w),
         [](cadreg::tzemltables &t) {
             cadreg::timot rec;
             // The plot given as 500 is logged as 500 but found under the key "5".
             ASSERT_TRUE(t.rg.getimot("5", rec));
             EXPECT_EQ(rec.rg.otr, 3);
             EXPECT_EQ(rec.rg.vidz, 4);
             EXPECT_EQ(rec.rg.plan, 6);
         }},
        {"ZEM lower levels of a building", false,
         body(table("3.00", "NISKINIVA", niski, {"1,7,1,\"3\",\"\",\"\",\"\",0,0,,\"\","})),
         std::string("NISKINIVA Кадастралния номер не е намерен "_w) + cadimport::zemkeytext(1, 7, 1),
         [](cadreg::tzemltables &t) {
             cadreg::timot rec;
             ASSERT_TRUE(t.ke.getimot(cadimport::zemkeytext(1, 7, 1), rec));
             EXPECT_EQ(rec.ke.typ, 1);
         }},
        {"ZEM lower levels of a property: only buildings take them", false,
         body(table("3.00", "NISKINIVA", niski, {"1,7,0,\"3\",\"\",\"\",\"\",0,0,,\"\","})),
         std::string("NISKINIVA Кадастралния номер не е намерен "_w) + cadimport::zemkeytext(1, 7, 0),
         [](cadreg::tzemltables &t) {
             // The key ends in 0, so it names a property and no building. The row is logged like
             // the others, but no record may come of it.
             cadreg::timot rec;
             EXPECT_FALSE(t.ke.getimot(cadimport::zemkeytext(1, 7, 0), rec));
         }},
        {"ZEM buildings", false,
         body(table("3.00", "SGRADI",
                    {"IDENTM N 4 0", "IDENTI N 4 0", "IDENTN N 2 0", "CONST S 2 0", "FUNC S 3 0", "GOD S 4 0",
                     "ET S 3 0", "ET1 S 3 0"},
                    {"1,7,1,2,5,1990,3,0"})),
         std::string("SGRADI Кадастралния номер не е намерен "_w) + cadimport::zemkeytext(1, 7, 1),
         [](cadreg::tzemltables &t) {
             cadreg::tsgrada b;
             ASSERT_TRUE(t.sg.getbuilding(cadimport::zemkeytext(1, 7, 1), b));
             EXPECT_EQ(b.etaj, 3);
         }},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string layers = c.cad ? smallheader("3.00") + cadlayers : zemheader + zemlayers;
        // The shape of the layers alone is the measure. This file and its map are cleared away
        // before the second reading, which would otherwise meet a district already there.
        auto plain = newfile();
        ASSERT_TRUE(readtext(*plain, layers, c.cad));
        const std::string expected = fileshape(*plain);
        plain.reset();
        freshmap();

        auto file = newfile();
        ASSERT_TRUE(readtext(*file, layers + c.table, c.cad));
        EXPECT_EQ(fileshape(*file), expected) << "the stand-in leaves nothing in the file";
        // The table comes last in the text, so the message about its single row is the last line
        // of the log.
        EXPECT_EQ(textlog().back(), std::string(c.logged));
        // The tables are checked while the file is still alive, since the check works on a
        // reference into its district. An ASSERT failing inside the check leaves only the lambda,
        // and the clearing below still runs.
        c.written(tablesof(*file));
        file.reset();
        freshmap();
    }
}

} // namespace
