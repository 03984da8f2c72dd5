/*
 * Exercises T_DMData, which opens a project's dBase tables by folder and two-character code, along
 * with the texts it shows for fields, the loaders that copy a row into a record, and
 * backupproject, which packs a project into a zip. Project files are made first in a temporary
 * folder and closed, then the module is built over them, since its constructor opens the tables at
 * once. Tests that add rows later do it through separate table handles and either reopen the
 * module's tables or read through a query. Editing permission, decimal separator, project service
 * and save dialog are process-wide, so the fixtures set them back around each test.
 */
#include "project/tables/dmdata.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/services/projectsvc.h"
#include "project/tables/gsstore.h"
#include "project/tables/projdbfile.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <set>

using namespace projecttest;

namespace
{

// The order matters: the first test pairs this list by index with its list of file names. Twelve
// components stand for eleven files, because tpo and tOTPOD both open the PO table.
const char *const components[] = {"tOtdeli", "tpo", "tDV",         "tCO",          "tTU",       "tSL",
                                  "tOTPOD",  "tZE", "tlovenrajon", "tlovencontur", "tlovishte", "tdivetch"};

// Leaves dm null after SetUp, so that a test can first create, delete or fill the files that the
// constructor will open.
class DmDataTest : public tempfoldertest
{
  protected:
    void SetUp() override
    {
        tempfoldertest::SetUp();
        registergsstore();
        // Both settings are global and are assigned through a reference. The tests count on tables
        // opening read-only and on a decimal comma unless they change these themselves.
        editpermitted() = false;
        formatsettings.decimalseparator = ',';
    }
    void TearDown() override
    {
        // The module is destroyed before the base class tears down the folder, so it does not
        // outlive the files it has open.
        dm.reset();
        setprojectservice(nullptr);
        editpermitted() = false;
        formatsettings.decimalseparator = ',';
        tempfoldertest::TearDown();
    }

    // The project tables of a code beside a map file, empty.
    void makeproject(const std::string &code)
    {
        // Opening a tgs on a code and a map path creates the tables beside that map. They are
        // closed again and the shared list of open tables is wound up, so the module later opens
        // them itself. A second call for the same code puts back a table that was deleted.
        tgs holder(code);
        holder.open(code, at("LES1.A"));
        holder.closetables();
        opentables().done();
    }
    // A project table's file, to fill in.
    std::unique_ptr<db::Table> file(const std::string &name) const
    {
        // The lookup goes through findfile because the name on disk may differ in case from the
        // one asked for. The caller owns the handle and should drop it before the module is
        // expected to see the rows.
        return std::make_unique<db::Table>(findfile(enginepath(dir) + "/" + name));
    }
    // Ends in a slash because the module takes its folder in that form and hands it back unchanged
    // from tablefolder().
    std::string folder() const { return enginepath(dir) + "/"; }

    std::unique_ptr<T_DMData> dm;
};

TEST_F(DmDataTest, TablesTakeTheCodeAndFollowARepointing)
{
    makeproject("AB");
    makeproject("CD");
    dm = std::make_unique<T_DMData>(folder(), "AB");
    // Each name is the code followed by the component's own suffix, with the suffix's case kept:
    // "AB" gives "ABdv.DBF" for tDV and "ABLC.dbf" for tlovencontur.
    const char *const names[] = {"ABO.DBF",  "ABPO.DBF", "ABdv.DBF", "ABCO.DBF", "ABTU.DBF",  "ABSL.DBF",
                                 "ABPO.DBF", "ABZE.DBF", "ABLR.DBF", "ABLC.dbf", "ABLOV.DBF", "ABVD.DBF"};
    for (size_t i = 0; i < std::size(components); ++i) {
        SCOPED_TRACE(components[i]);
        EXPECT_EQ(dm->tablename(components[i]), names[i]);
        EXPECT_EQ(dm->tablefolder(components[i]), folder());
        ASSERT_NE(dm->table(components[i]), nullptr);
        // tablename() is compared exactly above, but the opened file only without regard to case,
        // as the file system may hold another spelling.
        EXPECT_TRUE(cp1251::sametext(enginepath(dm->table(components[i])->path().filename()), names[i]));
    }
    EXPECT_EQ(message(), "(none)");

    // The folder stays the same, so the change of code alone has to move the tables from AB to CD.
    dm->SetDirEknm(folder(), "CD");
    EXPECT_EQ(dm->code(), "CD");
    EXPECT_EQ(dm->tablename("tpo"), "CDPO.DBF");
    EXPECT_EQ(dm->tablename("tlovencontur"), "CDLC.dbf");
    ASSERT_NE(dm->table("tpo"), nullptr);
    EXPECT_TRUE(cp1251::sametext(enginepath(dm->table("tpo")->path().filename()), "CDPO.DBF"));
    EXPECT_EQ(message(), "(none)");
}

TEST_F(DmDataTest, CodesThatCannotNameTablesChangeNothing)
{
    makeproject("AB");
    dm = std::make_unique<T_DMData>(folder(), "AB");
    db::Table *before = dm->table("tpo");
    // A code must have exactly two characters, and neither may be a path separator. That rules out
    // the empty, one-character and three-character codes, and also "./" and "A/", which have the
    // right length.
    for (const char *code : {"", "A", "ABC", "./", "A/"}) {
        SCOPED_TRACE(code);
        dm->SetDirEknm(folder(), code);
        EXPECT_EQ(dm->code(), "AB");
        EXPECT_EQ(dm->tablename("tpo"), "ABPO.DBF");
        // Comparing pointers shows that a refused code does not even close and reopen the table.
        EXPECT_EQ(dm->table("tpo"), before);
    }
    // Never pointed anywhere: the design names stay and nothing opens.
    T_DMData none(folder(), "A");
    // "fb" is the prefix the names have before a project is set. The one-character code is
    // refused, so the prefix stays and table() returns null without any message.
    EXPECT_EQ(none.tablename("tpo"), "fbPO.DBF");
    EXPECT_EQ(none.table("tpo"), nullptr);
    EXPECT_EQ(message(), "(none)");
}

TEST_F(DmDataTest, MissingTableIsReportedAndTheSameProjectOnlyOpensWhatIsClosed)
{
    makeproject("AB");
    // Removing one of the files shows that a failure to open is reported once for its component
    // while the other tables still open.
    fs::remove(findfile(folder() + "ABVD.DBF"));
    dm = std::make_unique<T_DMData>(folder(), "AB");
    ASSERT_EQ(asker.asked().size(), 1u);
    // rfind with position 0 tests for a prefix, so the wording after the component and file name
    // is left open.
    EXPECT_EQ(message().rfind("Грешка tdivetch ABVD.DBF....... "_w, 0), 0u) << message();
    EXPECT_EQ(dm->table("tdivetch"), nullptr);
    // Kept for the comparison below: pointing at the same project again must open the missing
    // table without replacing the ones already open, whose pointers callers may hold.
    db::Table *tpo = dm->table("tpo");
    ASSERT_NE(tpo, nullptr);
    EXPECT_NE(dm->table("tlovishte"), nullptr);

    makeproject("AB"); // the game table is there again
    dm->SetDirEknm(folder(), "AB");
    EXPECT_EQ(dm->table("tpo"), tpo); // not closed and opened again
    EXPECT_NE(dm->table("tdivetch"), nullptr);
    EXPECT_EQ(asker.asked().size(), 1u);

    dm->closetables();
    for (const char *c : components)
        EXPECT_EQ(dm->table(c), nullptr) << c;
    // After closetables() the folder and code are unchanged, yet the call must open everything
    // again, because what counts is whether a table is open.
    dm->SetDirEknm(folder(), "AB");
    EXPECT_NE(dm->table("tdivetch"), nullptr);
}

TEST_F(DmDataTest, TablesOpenReadOnlyUnlessEditingIsPermitted)
{
    makeproject("AB");
    makeproject("CD");
    for (bool permitted : {false, true}) {
        SCOPED_TRACE(permitted);
        editpermitted() = permitted;
        // The new module is built before the assignment destroys the old one, so two exist for a
        // moment. Using AB for the first pass and CD for the second keeps them off the same files.
        dm = std::make_unique<T_DMData>(folder(), permitted ? "CD" : "AB");
        for (const char *c : components) {
            ASSERT_NE(dm->table(c), nullptr) << c;
            EXPECT_EQ(dm->table(c)->readonly(), !permitted) << c;
        }
    }
}

TEST_F(DmDataTest, TheSameProjectPointedAgainTakesAChangedEditingPermission)
{
    makeproject("AB");
    editpermitted() = false;
    dm = std::make_unique<T_DMData>(folder(), "AB");
    // The module was built without permission, so true and then false are both real changes, and
    // each must reopen the tables in the other mode although folder and code are the same.
    for (bool permitted : {true, false}) {
        SCOPED_TRACE(permitted);
        editpermitted() = permitted;
        dm->SetDirEknm(folder(), "AB");
        for (const char *c : components) {
            ASSERT_NE(dm->table(c), nullptr) << c;
            EXPECT_EQ(dm->table(c)->readonly(), !permitted) << c;
        }
        db::Table *tpo = dm->table("tpo");
        dm->SetDirEknm(folder(), "AB");
        EXPECT_EQ(dm->table("tpo"), tpo); // the permission unchanged: not opened again
    }
}

// Adds rows to project AB before the module opens it. The handles live in an inner block, so they
// are closed by the time the constructor runs.
class DmDataRowsTest : public DmDataTest
{
  protected:
    void SetUp() override
    {
        DmDataTest::SetUp();
        makeproject("AB");
        {
            // Compartment 12 has two rows, 13 has one and the last row has blank keys. The filter
            // tests count on these numbers.
            auto po = file("ABPO.DBF");
            struct {
                const char *otdel, *pod;
                int sech;
                double larea;
            } rows[] = {{"12", "1", 30, 12.34}, {"12", "2", 40, 3}, {"13", "1", 50, 0}, {"", "", 5, 1}};
            for (const auto &r : rows) {
                po->append();
                // Blank keys bypass normotdel and normpod and are stored as empty strings, because
                // the tests need real rows without keys.
                po->setstring("OTDEL", *r.otdel ? normotdel(r.otdel) : "");
                po->setstring("POD", *r.pod ? normpod(r.pod) : "");
                po->setinteger("SECH", r.sech);
                po->setfloat("LAREA", r.larea);
                po->post();
            }
            // The species codes are 5, 9 and 3 in file order, so a query ordered by DV returns 3,
            // 5, 9 and the row without keys comes first.
            auto dv = file("ABdv.DBF");
            struct {
                const char *otdel, *pod;
                int number, species, w, p, d;
                double h;
            } species[] = {{"12", "1", 1, 5, 80, 7, 30, 23.4},
                           {"12", "2", 1, 9, 60, 10, 20, 15},
                           {"", "", 1, 3, 50, 0, 12, 10}};
            for (const auto &s : species) {
                dv->append();
                dv->setstring("OTDEL", *s.otdel ? normotdel(s.otdel) : "");
                dv->setstring("POD", *s.pod ? normpod(s.pod) : "");
                dv->setinteger("NUMBER", s.number);
                dv->setinteger("DV", s.species);
                dv->setinteger("W", s.w);
                dv->setinteger("P", s.p);
                dv->setinteger("D", s.d);
                dv->setfloat("H", s.h);
                dv->setinteger("HOARD", 1234);
                dv->setfloat("USAGE", 2.5);
                dv->setstring("DAMRANGE", "A1");
                dv->post();
            }
        }
        dm = std::make_unique<T_DMData>(folder(), "AB");
    }

    // qDV over the project's species table, on its row number n (from 0).
    tdmquery &species(int n)
    {
        tdmquery &q = *dm->query("qDV");
        // The statement is set and opened anew on every call, so n counts from the first row
        // whatever an earlier call did. With three species rows, species(3) ends past the last
        // one.
        q.setsql("select * from 'abdv.dbf' order by DV");
        q.open();
        for (int i = 0; i < n; ++i)
            q.next();
        return q;
    }
};

TEST_F(DmDataRowsTest, SpeciesFieldsShowUnitsAndNothingForRowsWithoutKeys)
{
    // P is stored in tenths: 7 is shown as "0,7", 10 as "1,0" and 0 as a bare "0". Row 0 has W, H
    // and D stored, but its blank keys make those three texts empty.
    struct {
        int row;
        char separator;
        const char *w, *h, *d, *p;
    } cases[] = {
        {1, ',', "80 г.", "23,4 м", "30 см.", "0,7"},
        {1, '.', "80 г.", "23.4 м", "30 см.", "0.7"},
        {2, ',', "60 г.", "15,0 м", "20 см.", "1,0"},
        {0, ',', "", "", "", "0"}, // species 3: no keys, density 0
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        formatsettings.decimalseparator = c.separator;
        species(c.row);
        // The expected texts are UTF-8 in this source while the module returns cp1251, so they are
        // converted first. The P text holds only ASCII and is compared as it is.
        EXPECT_EQ(dm->qDVWGetText(), cp1251::fromutf8(c.w));
        EXPECT_EQ(dm->qDVHGetText(), cp1251::fromutf8(c.h));
        EXPECT_EQ(dm->qDVDGetText(), cp1251::fromutf8(c.d));
        EXPECT_EQ(dm->qDVPGetText(), c.p);
    }
    dm->query("qDV")->close();
    // With its query closed there is no current row, and the text is empty.
    EXPECT_EQ(dm->qDVWGetText(), "");
}

TEST_F(DmDataRowsTest, SubCompartmentFieldsAndTheCompartmentFilter)
{
    db::Table &otpod = *dm->table("tOTPOD");
    // Dropping the index gives file order, so first() is 12/1 and last() is the row with blank
    // keys.
    otpod.setindex("");
    otpod.first();
    EXPECT_EQ(dm->tOTPODSECHGetText(), "30 %");
    // The area has one decimal and is right-aligned in ten characters before the unit: 12.34
    // becomes six spaces and "12,3". Unlike SECH, it is shown for the row without keys too.
    EXPECT_EQ(dm->tOTPODLAREAGetText(), "      12,3" + std::string(" ха"_w));
    otpod.last();
    EXPECT_EQ(dm->tOTPODSECHGetText(), "");
    EXPECT_EQ(dm->tOTPODLAREAGetText(), "       1,0" + std::string(" ха"_w));

    db::Table &tpo = *dm->table("tpo");
    // No compartment chosen yet: only the row without one.
    EXPECT_EQ(tpo.recordcount(), 1);
    // The filter takes the normalised form of the number, the same form the rows were stored with.
    dm->setotdelfilter(normotdel("12"));
    EXPECT_EQ(tpo.recordcount(), 2);
    EXPECT_EQ(tpo.asstring("OTDEL"), normotdel("12"));

    // The species rows follow the sub-compartment.
    tpo.next();
    ASSERT_EQ(trimspaces(tpo.asstring("POD")), "2");
    // followtpo() narrows tDV to the current row of tpo, so it is called after each move or new
    // filter. Here that row is 12/2, which has the single species 9.
    dm->followtpo();
    db::Table &dv = *dm->table("tDV");
    EXPECT_EQ(dv.recordcount(), 1);
    EXPECT_EQ(dv.asinteger("DV"), 9);

    dm->setotdelfilter(normotdel("14"));
    EXPECT_TRUE(tpo.empty());
    // With tpo empty the species table must come out empty as well, and not fall back to the
    // species row whose keys are blank.
    dm->followtpo();
    EXPECT_EQ(dv.recordcount(), 0);
}

TEST_F(DmDataRowsTest, RecordLoadersReadTablesAndQueriesAndLeaveRecordsAloneWithoutARow)
{
    db::Table &dv = *dm->table("tDV");
    dv.setindex("");
    dv.first();
    trecdv fromtable;
    readtrecdv(fromtable, &dv);
    EXPECT_EQ(fromtable.OTDEL, normotdel("12"));
    // The loader drops the trailing spaces of POD, so the expected value is trimmed in the same
    // way.
    EXPECT_EQ(fromtable.POD, rtrim(normpod("1")));
    EXPECT_EQ(fromtable.DV, 5);
    EXPECT_EQ(fromtable.W, 80);
    EXPECT_DOUBLE_EQ(fromtable.H, 23.4);
    EXPECT_EQ(fromtable.HOARD, 1234);
    EXPECT_DOUBLE_EQ(fromtable.USAGE, 2.5);
    EXPECT_EQ(fromtable.DAMRANGE, "A1");

    trecdv fromquery;
    // Row 1 in DV order is species 5, the same row that was read from the table above, so both
    // sources must fill the record alike.
    readtrecdv(fromquery, &species(1));
    EXPECT_EQ(fromquery.OTDEL, fromtable.OTDEL);
    EXPECT_EQ(fromquery.POD, fromtable.POD);
    EXPECT_EQ(fromquery.DV, 5);
    EXPECT_EQ(fromquery.P, 7);
    EXPECT_DOUBLE_EQ(fromquery.H, 23.4);
    EXPECT_EQ(fromquery.DAMRANGE, "A1");

    // Closed, empty or past the end: the record keeps what it held.
    trecdv kept = fromtable;
    // The loader accepts a table or a query, so a bare nullptr would not say which overload is
    // meant; the cast chooses the table.
    readtrecdv(kept, static_cast<const db::Table *>(nullptr));
    // No row has this compartment, so tpo is open but empty, a different case from the null table
    // above and the query past its end below.
    dm->setotdelfilter("none");
    readtrecdv(kept, dm->table("tpo"));
    tdmquery &q = species(3);
    ASSERT_TRUE(q.eof());
    readtrecdv(kept, &q);
    EXPECT_EQ(kept.DV, 5);
    EXPECT_EQ(kept.OTDEL, normotdel("12"));
    cleartrecdv(kept);
    EXPECT_EQ(kept.OTDEL, "");
    EXPECT_EQ(kept.DV, 0);
    EXPECT_EQ(kept.H, 0);

    {
        auto tu = file("ABTU.DBF");
        tu->append();
        tu->setinteger("TU", 4);
        tu->setstring("NAME", "Unit");
        tu->setinteger("NPO", 12345);
        tu->setinteger("AREA", 777);
        tu->post();
        auto ze = file("ABZE.DBF");
        ze->append();
        ze->setinteger("ZEML", 5);
        ze->setstring("EKNM", "12345");
        ze->setstring("NAME", "Village");
        ze->post();
        auto vd = file("ABVD.DBF");
        vd->append();
        vd->setinteger("NOMERR", 3);
        vd->setinteger("NOMERC", 1);
        vd->setinteger("VIDD", 7);
        vd->setfloat("BONITET", 2.5);
        vd->setfloat("HOARD", 10.25);
        vd->post();
    }
    // Closing first is needed because pointing at the same project leaves open tables alone. The
    // fresh handles then see the rows just written through others.
    dm->closetables();
    dm->SetDirEknm(folder(), "AB");
    trectu unit;
    readtrectu(unit, dm->table("tTU"));
    EXPECT_EQ(unit.TU, 4);
    EXPECT_EQ(unit.NAME, "Unit");
    EXPECT_EQ(unit.NPO, 12345);
    EXPECT_EQ(unit.AREA, 777);
    trecze district;
    readtrecze(district, dm->table("tZE"));
    // ZEML was written as an integer but the record holds it as text, hence "5" in quotes.
    EXPECT_EQ(district.ZEML, "5");
    EXPECT_EQ(district.EKNM, "12345");
    EXPECT_EQ(district.NAME, "Village");
    tgamerec game;
    tdmquery &g = *dm->query("qlrvdiv");
    g.setsql("select * from 'ABVD.DBF'");
    g.open();
    readgamerec(game, &g);
    EXPECT_EQ(game.NOMERR, 3);
    EXPECT_EQ(game.VIDD, 7);
    EXPECT_DOUBLE_EQ(game.BONITET, 2.5);
    EXPECT_DOUBLE_EQ(game.HOARD, 10.25);
    cleargamerec(game);
    cleartrectu(unit);
    cleartrecze(district);
    EXPECT_EQ(game.VIDD, 0);
    EXPECT_EQ(unit.NAME, "");
    EXPECT_EQ(district.ZEML, "");
}

TEST_F(DmDataRowsTest, HuntingContourKindNames)
{
    {
        auto lc = file("ABLC.dbf");
        // Of these values only "1" and "7" have a name. "0", "9", a blank and the non-numeric "x"
        // must give an empty name and not an error.
        for (const char *typel : {"1", "7", "0", "9", "", "x"}) {
            lc->append();
            // The numbers rise with each row, so ordering by NOMERLC returns the kinds in the
            // order they were written.
            lc->setinteger("NOMERLC", lc->physicalcount() + 1);
            lc->setstring("TYPEL", typel);
            lc->post();
        }
    }
    tdmquery &q = *dm->query("qlovlc");
    // The statement the query starts with names a table of another code, so it is replaced before
    // opening.
    EXPECT_EQ(q.sql(), "select * from \"HKLC.dbf\"");
    q.setsql("select * from \"ABLC.dbf\" order by NOMERLC");
    q.open();
    std::vector<std::string> names;
    for (; !q.eof(); q.next())
        names.push_back(dm->qlovlcCalcFields());
    const std::vector<std::string> expected = {
        std::string("ловен контур"_w), std::string("База за интензивно стопанисване"_w), "", "", "", ""};
    EXPECT_EQ(names, expected);
}

// ---- the backup

std::string todaytext()
{
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 2 stand for 2025 and 3. The text
    // serves both in the archive's name and as the name of the work folder.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return backupdatetext(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Collects a command's standard output in blocks with fread, so zero bytes in an archived map
// survive. If the command cannot be started the result is empty.
std::string run(const std::string &command)
{
    std::string out;
    if (FILE *p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// Builds a project AB beside a map in "proj" and answers the save dialog from the answer member,
// keeping each request. An empty answer means that the user cancelled.
class BackupTest : public tempfoldertest
{
  protected:
    void SetUp() override
    {
        tempfoldertest::SetUp();
        registergsstore();
        fs::create_directories(dir / "proj");
        fs::create_directories(dir / "out");
        map.name = enginepath(dir / "proj" / "LES1.A");
        // The length is given because the literal contains a zero byte: nine characters of text
        // and three more bytes make 12.
        writefile(dir / "proj" / "LES1.A", std::string("map bytes\0\x01\xff", 12));
        writefile(dir / "proj" / "les1.ini", "[SYSTEM]\r\n");
        map.gs().open("AB", map.name);
        map.gs().closetables();
        opentables().done();
        writefile(dir / "proj" / "ABdv.MDX", "index bytes");
        // A table of another code and an unrelated file lie beside the project, so an archive that
        // took in the whole folder would be noticed.
        writefile(dir / "proj" / "CDO.DBF", "another project");
        writefile(dir / "proj" / "notes.txt", "not archived");
        // A read-only member must be archived too, and its copy must still be cleared from the
        // work folder.
        fs::permissions(dir / "proj" / "ABdv.MDX", fs::perms::owner_write, fs::perm_options::remove);
        setsavedialog([this](const tsavedialogrequest &r, std::string &chosen) {
            requests.push_back(r);
            chosen = answer;
            return !answer.empty();
        });
    }
    void TearDown() override
    {
        // The dialog's lambda captures this fixture, so it has to be removed before the object
        // goes.
        setsavedialog({});
        setprojectservice(nullptr);
        tempfoldertest::TearDown();
    }

    tafile map;
    std::vector<tsavedialogrequest> requests;
    std::string answer;
};

TEST_F(BackupTest, ArchiveHoldsTheMapItsIniAndTheSevenTablesByteForByte)
{
    if (std::system("unzip -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unzip is not installed";
    answer = enginepath(dir / "out" / "backup.zip");
    asker.answer(mrYes);
    // With false the user is asked to confirm first, which is why a Yes is queued. With true the
    // question is skipped.
    ASSERT_TRUE(backupproject(map, false));

    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(message(), std::string("Сигурни ли сте, че искате да извършите операцията  ?"_w));
    EXPECT_EQ(asker.asked()[0].buttons, mbYesNo);
    const std::string date = todaytext();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].filename, "LES1-" + date + ".zip");
    EXPECT_EQ(requests[0].filter, "WinZip|*.zip");
    EXPECT_EQ(requests[0].defaultext, "zip");
    EXPECT_EQ(requests[0].initialdir, enginepath(dir / "proj") + "/");
    EXPECT_TRUE(requests[0].overwriteprompt && requests[0].hidereadonly && requests[0].resizable);

    // The members are the project's files that exist, by their own names.
    std::set<std::string> expected = {"LES1.A", "les1.ini", "ABdv.MDX"};
    // findfile supplies the spelling on disk, since the archive lists its members by their real
    // names.
    for (const char *suffix : {"o", "po", "tu", "co", "dv", "ze", "sl"})
        expected.insert(findfile(enginepath(dir / "proj") + "/AB" + suffix + ".DBF").filename().string());
    const std::string archive = (dir / "out" / "backup.zip").string();
    std::set<std::string> listed;
    {
        std::string names = run("unzip -Z1 '" + archive + "'");
        // Each pass takes the text up to the next line break. A last piece without one would be
        // dropped, but unzip ends each name with a line break.
        for (size_t start = 0, end; (end = names.find('\n', start)) != std::string::npos; start = end + 1)
            listed.insert(names.substr(start, end - start));
    }
    EXPECT_EQ(listed, expected);
    for (const std::string &member : listed) {
        SCOPED_TRACE(member);
        EXPECT_EQ(run("unzip -p '" + archive + "' '" + member + "'"), readfile(dir / "proj" / member));
    }

    // The work folder keeps only the intermediate archive; no "~" copy is left.
    std::vector<std::string> kept;
    for (const auto &e : fs::directory_iterator(dir / "proj" / date))
        kept.push_back(e.path().filename().string());
    EXPECT_EQ(kept, std::vector<std::string>{"LES1-" + date + "~.zip"});
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir / "out"))
        out.push_back(e.path().filename().string());
    EXPECT_EQ(out, std::vector<std::string>{"backup.zip"});
    EXPECT_TRUE(fs::exists(dir / "proj" / "notes.txt"));

    // A second backup of the same day replaces the chosen file.
    writefile(dir / "proj" / "LES1.A", "changed");
    ASSERT_TRUE(backupproject(map, true));
    EXPECT_EQ(run("unzip -p '" + archive + "' LES1.A"), "changed");
}

TEST_F(BackupTest, BackupNameCarriesTheDate)
{
    EXPECT_EQ(backupdatetext(2025, 3, 5), "05-03-2025");
    EXPECT_EQ(backupdatetext(1999, 12, 31), "31-12-1999");
}

TEST_F(BackupTest, NoCancelOrNoDialogWritesNothing)
{
    answer = enginepath(dir / "out" / "backup.zip");
    asker.answer(mrNo);
    EXPECT_FALSE(backupproject(map, false));
    EXPECT_TRUE(requests.empty());

    answer.clear(); // cancelled
    EXPECT_FALSE(backupproject(map, true));
    EXPECT_EQ(requests.size(), 1u);

    setsavedialog({});
    // Earlier questions are cleared, so the count below covers the missing dialog alone, which is
    // reported where a cancel is silent.
    asker.clear();
    EXPECT_FALSE(backupproject(map, true));
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(message().rfind("Архивът не е направен:"_w, 0), 0u);

    // The work folder is made only once a target has been chosen, so none of the three refusals
    // leaves one behind.
    EXPECT_FALSE(fs::exists(dir / "proj" / todaytext()));
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST_F(BackupTest, BackupChosenInsideTheWorkFolderIsKept)
{
    const std::string date = todaytext();
    // The target lies in the dated work folder itself. Clearing up must take away the copied
    // project files there, such as LES1.A, and leave the chosen file, even with an extension other
    // than zip.
    answer = enginepath(dir / "proj" / date / "copy.bak");
    ASSERT_TRUE(backupproject(map, true));
    EXPECT_TRUE(fs::exists(dir / "proj" / date / "copy.bak"));
    EXPECT_FALSE(fs::exists(dir / "proj" / date / "LES1.A"));
}

} // namespace
