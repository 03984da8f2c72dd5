/*
 * Exercises the start of the database session and the module T_dmNom, which opens the nomenclature
 * tables of the program folder and the project register. A test first puts files into a temporary
 * program folder, then calls opendatabasesession(), which clears leftovers, makes missing register
 * tables and prepares indexes, and then createdmnom(), which opens the tables. Failures are seen
 * as messages gathered by the asker and as null tables. Module, session and site texts are global,
 * so the fixture takes them down after each test.
 */
#include "project/tables/dmnom.h"
#include "project/findings/errornames.h"
#include "project/findings/errors.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/utils.h"
#include "project/tables/projects.h"
#include "project/tables/tablelayer.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace projecttest;
using db::FieldType;

namespace
{

// Tests copy from this folder or open its tables read-only, so the shared files stay as they are.
const fs::path resources = fs::path(KV_FIXTURES) / ".." / ".." / "resources";

class DmNomTest : public workfoldertest
{
  protected:
    void SetUp() override
    {
        workfoldertest::SetUp();
        // Points the program at the temporary folder, so that the session creates and deletes
        // files there and nowhere else.
        setprogramfolder(dir);
    }
    void TearDown() override
    {
        // The module goes before the session, the reverse of the order in which they are made.
        freedmnom();
        dbsession().reset();
        setsitetextsource({});
        workfoldertest::TearDown();
    }

    // The stand-in nomenclature of the program folder.
    void copyresources()
    {
        for (const auto &entry : fs::directory_iterator(resources)) {
            std::string ext = entry.path().extension().string();
            // The extension is compared in upper case, so "NDV.dbf" is taken as well. Files of
            // other kinds stay behind, index files among them.
            if (cp1251::uppercase(ext) == ".DBF")
                fs::copy_file(entry.path(), dir / entry.path().filename());
        }
    }

    // Messages that begin with the text.
    std::vector<std::string> messages(std::string_view start) const
    {
        // Matches at position 0 only, so a component name further on in some other message does
        // not count.
        std::vector<std::string> found;
        for (const tmsgrequest &r : asker.asked())
            if (r.text.rfind(start, 0) == 0)
                found.push_back(r.text);
        return found;
    }
};

TEST_F(DmNomTest, StartCreatesRegisterClearsLeftoversAndBuildsDateFormat)
{
    // A leftover is a file whose name begins with _QSQL in either case, with or without an
    // extension. The last name here merely contains it and must stay, as must the directory made
    // below.
    for (const char *name : {"_QSQL12.DBF", "_qsql3.tmp", "_QSQLX", "keep_QSQL.dbf"})
        writefile(dir / name, "x");
    fs::create_directory(dir / "_QSQLdir");

    opendatabasesession();

    EXPECT_FALSE(fs::exists(dir / "_QSQL12.DBF"));
    EXPECT_FALSE(fs::exists(dir / "_qsql3.tmp"));
    EXPECT_FALSE(fs::exists(dir / "_QSQLX"));
    EXPECT_TRUE(fs::exists(dir / "keep_QSQL.dbf"));
    EXPECT_TRUE(fs::exists(dir / "_QSQLdir"));

    struct {
        const char *file;
        size_t columns;
    } registers[] = {{"projects.dbf", 13}, {"cadloc.dbf", 7}};
    // The register tables belong in registerdir() and not beside the nomenclature, and a fresh one
    // has its columns but no rows.
    for (const auto &r : registers) {
        SCOPED_TRACE(r.file);
        ASSERT_TRUE(fs::exists(registerdir() / r.file));
        EXPECT_FALSE(fs::exists(dir / r.file));
        db::Table t(registerdir() / r.file);
        EXPECT_EQ(t.fields().size(), r.columns);
        EXPECT_EQ(t.recordcount(), 0);
    }
    const tdbsession &s = dbsession();
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.workdir, enginepath(dir) + "/");
    EXPECT_EQ(s.configfile, enginepath(dir) + "/kvellorn3BDE.CFG");
    EXPECT_EQ(s.localdateformat, "dd.mm.yyyy");
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(DmNomTest, StartClosesTablesOpenedBefore)
{
    copyresources();
    tdbfile early(enginepath(dir) + "/NVP", {"VP"});
    ASSERT_TRUE(early.isactive());
    opendatabasesession();
    // Closed under the object; it opens again on its next use.
    const auto &listed = opentables().tables();
    // The list is checked before isactive() is called again, because that call itself opens the
    // table.
    EXPECT_EQ(std::find(listed.begin(), listed.end(), &early), listed.end());
    EXPECT_TRUE(early.isactive());
}

TEST_F(DmNomTest, TableWithoutItsIndexGetsItsTagsAtStart)
{
    const tdefrec definition[] = {{"BOG", FieldType::Numeric, 0, 2}, {"NAME", FieldType::Character, 60, 0}};
    db::Table::create(dir / "NBOG.DBF", definition);
    {
        db::Table t(dir / "NBOG.DBF");
        // Written out of order, so that the row found on opening shows whether the code index is
        // in use: file order would give 3, the index gives 1.
        for (int code : {3, 1, 2}) {
            t.append();
            t.setinteger("BOG", code);
            t.setstring("NAME", "name " + std::to_string(code));
            t.post();
        }
    }
    // Announces a production index that is not there, under another driver,
    // beside index files of the older scheme.
    db::Table::writeheaderbyte(dir / "NBOG.DBF", db::productionindexoffset, 1);
    db::Table::writeheaderbyte(dir / "NBOG.DBF", db::languagedriveroffset, 0x57);
    writefile(dir / "NBOG.ntx", "old");
    writefile(dir / "NBOG2.ntx", "old");

    opendatabasesession();

    const std::string bytes = readfile(dir / "NBOG.DBF");
    // The header promised an index file that does not exist, so the flag must be cleared. The cast
    // matters because char may be signed, and a byte above 127 would then compare as negative.
    EXPECT_EQ(uint8_t(bytes[db::productionindexoffset]), 0);
    EXPECT_EQ(uint8_t(bytes[db::languagedriveroffset]), db::bulgariandriver);
    EXPECT_FALSE(fs::exists(dir / "NBOG.ntx"));
    EXPECT_FALSE(fs::exists(dir / "NBOG2.ntx"));

    T_dmNom &dm = createdmnom();
    db::Table *t = dm.table("tNBOG");
    ASSERT_NE(t, nullptr);
    const std::vector<std::string> tags = t->tags();
    // Compared as sets, since the order in which the tags are listed does not matter.
    EXPECT_EQ(std::set<std::string>(tags.begin(), tags.end()), (std::set<std::string>{"BOG", "NAME"}));
    // Opened on its code index.
    EXPECT_EQ(t->indexname(), "BOG");
    EXPECT_EQ(t->asinteger("BOG"), 1);
    EXPECT_TRUE(messages("Грешка tNBOG"_w).empty());
}

TEST_F(DmNomTest, UnopenableTableIsReportedByNameAndTheRestGoOn)
{
    struct {
        const char *file;
        // Two components open NDV.dbf, so one damaged file must give two messages, each with its
        // own component name.
        std::vector<std::string> components;
    } cases[] = {{"NBOG.DBF", {"tNBOG"}}, {"NDV.dbf", {"tndv1", "tNDV"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        copyresources();
        // Overwrites the good copy made just above, so the file exists but has no valid table
        // header.
        writefile(dir / c.file, "this is no dBase table at all, just some bytes");
        asker.clear();

        EXPECT_NO_THROW(opendatabasesession());
        EXPECT_FALSE(asker.asked().empty());

        // The start has already reported the damaged file. Clearing here lets the counts below
        // cover the module's own messages.
        asker.clear();
        T_dmNom &dm = createdmnom();
        for (const std::string &component : c.components) {
            EXPECT_EQ(dm.table(component), nullptr);
            // The space after the name keeps a component from matching a longer one that begins
            // the same way.
            EXPECT_EQ(messages(std::string("Грешка "_w) + component + " ").size(), 1u) << component;
        }
        // Everything else opened.
        EXPECT_EQ(asker.asked().size(), c.components.size());
        EXPECT_NE(dm.table("tNMESTO"), nullptr);
        EXPECT_NE(dm.table("tnns"), nullptr);

        freedmnom();
        dbsession().reset();
        opentables().done();
        // The next pass copies the tables again, and copy_file fails when its target exists, so
        // the folder has to be emptied. Module, session and open tables are released first.
        for (const auto &entry : fs::directory_iterator(dir))
            fs::remove(entry.path());
    }
}

TEST_F(DmNomTest, MissingTablesAreReportedAndLeftClosed)
{
    // No nomenclature at all: the start goes through, the module names each
    // table it cannot open, and the register it has.
    opendatabasesession();
    // The start says nothing about absent tables; the messages come when the module tries to open
    // them.
    EXPECT_TRUE(asker.asked().empty());
    T_dmNom &dm = createdmnom();
    EXPECT_EQ(dm.table("tNGS"), nullptr);
    EXPECT_EQ(messages("Грешка tNGS "_w).size(), 1u);
    EXPECT_EQ(messages("Грешка tNN2kH "_w).size(), 1u);
    EXPECT_NE(dm.table("tProjects"), nullptr);
    EXPECT_NE(dm.table("tCadLoc"), nullptr);
}

TEST_F(DmNomTest, ProjectStatusShowsItsName)
{
    opendatabasesession();
    {
        tprojectsdbfile projects(registerfolder() + "projects");
        struct {
            const char *path;
            int32_t status;
            int32_t cs;
        } rows[] = {{"A", 0, 8}, {"B", 1, -1}, {"C", 2, 13}, {"D", 7, 40}};
        // The rows are saved before the module exists, and save() numbers them in turn, so PROJID
        // order below is the order A to D.
        for (const auto &r : rows) {
            tproject p;
            p.init(0, "11", 2024, "", r.path);
            p.status = r.status;
            p.cs = r.cs;
            projects.save("11", r.path, p);
        }
    }
    T_dmNom &dm = createdmnom();
    db::Table *t = dm.table("tProjects");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->indexname(), "PROJID");
    // The texts belong to the rows above one by one. A coordinate system of -1 has a name of its
    // own, while status 7 and system 40 are unknown codes and give empty texts.
    struct {
        std::string status, cs;
    } expected[] = {
        {std::string("тестван"_w), std::string("Булреф89 UTM 21(6) зона 34"_w)},
        {std::string("приет"_w), std::string("Недефинирана"_w)},
        {std::string("работен"_w), std::string("2005 Кадастрална"_w)},
        {"", ""},
    };
    t->first();
    for (const auto &e : expected) {
        ASSERT_FALSE(t->eof());
        SCOPED_TRACE(t->asinteger("PROJID"));
        EXPECT_EQ(dm.tProjectsSTATUSGetText(), e.status);
        EXPECT_EQ(dm.tProjectsCSGetText(), e.cs);
        t->next();
    }
}

TEST_F(DmNomTest, EmptyRegisterShowsNoStatus)
{
    opendatabasesession();
    T_dmNom &dm = createdmnom();
    // The register is open but has no current row, and the handlers must return empty texts
    // instead of reading a field.
    EXPECT_EQ(dm.tProjectsSTATUSGetText(), "");
    EXPECT_EQ(dm.tProjectsCSGetText(), "");
}

TEST_F(DmNomTest, FieldHandlersOverTheNomenclature)
{
    copyresources();
    opendatabasesession();
    T_dmNom &dm = createdmnom();

    db::Table *ndv = dm.table("tNDV");
    ASSERT_NE(ndv, nullptr);
    // findkey both places the table on the row and leaves it there; the handlers and lookupfield
    // then work from that current row.
    ASSERT_TRUE(ndv->findkey({"122"}));
    EXPECT_EQ(dm.tNDVDVGetText(), "122");
    // The name is not the row's own field but is looked up through the species code it holds.
    EXPECT_EQ(dm.lookupfield("tNDV", "dv1name"), std::string("Бук"_w));

    db::Table *ngs = dm.table("tNGS");
    ASSERT_NE(ngs, nullptr);
    struct {
        const char *gs;
        std::string vid, rdg;
    } enterprises[] = {{"11", std::string("ДГС"_w), std::string("София"_w)},
                       {"22", std::string("ДЛС"_w), std::string("Пловдив"_w)}};
    for (const auto &e : enterprises) {
        SCOPED_TRACE(e.gs);
        ASSERT_TRUE(ngs->findkey({e.gs}));
        EXPECT_EQ(dm.tNGSVIDGetText(), e.vid);
        EXPECT_EQ(dm.lookupfield("tNGS", "rdgname"), e.rdg);
    }
    // Gives the current row a kind with no name, for which the text must be empty. The handler
    // reads the table again, so the change shows at once.
    ngs->edit();
    ngs->setinteger("VID", 2);
    ngs->post();
    EXPECT_EQ(dm.tNGSVIDGetText(), "");

    db::Table *zeml = dm.table("tNZEML");
    ASSERT_NE(zeml, nullptr);
    ASSERT_TRUE(zeml->findkey({"04279"}));
    EXPECT_EQ(dm.tNZEMLCalcFields(), std::string("с. Бели Искър"_w));

    db::Table *table4 = dm.table("Table4");
    ASSERT_NE(table4, nullptr);
    ASSERT_TRUE(table4->findkey({"00702"}));
    EXPECT_EQ(dm.lookupfield("Table4", "obsname"), std::string("Асеновград"_w));
}

// A form may keep the table on its NAME tag: the code is still found, and the
// form's tag is put back.
TEST_F(DmNomTest, NameOfCodeOnTheCodeTag)
{
    copyresources();
    opendatabasesession();
    T_dmNom &dm = createdmnom();
    db::Table *proiz = dm.table("tNPROIZ");
    ASSERT_NE(proiz, nullptr);
    // Covers three tables that have the code, a code that is absent and a component that does not
    // exist. The last two give an empty name and not an error.
    struct {
        const char *component;
        int32_t code;
        std::string name;
    } cases[] = {{"tNPROIZ", 2, std::string("издънков"_w)},
                 {"tNPROIZ", 9, ""},
                 {"tNMESTO", 11, std::string("Свежо средно богато"_w)},
                 {"tNOBLAST", 3, std::string("Планинска"_w)},
                 {"tNoSuchTable", 1, ""}};
    for (const char *tag : {"PROIZ", "NAME"}) {
        proiz->setindex(tag);
        for (const auto &c : cases)
            EXPECT_EQ(dm.codename(c.component, c.code), c.name) << tag << " " << c.component << " " << c.code;
        // Checked after lookups in several tables, so a tag that was switched for a search and not
        // put back would show here.
        EXPECT_EQ(proiz->indexname(), tag);
    }
}

TEST_F(DmNomTest, NaturaSitesSplitByKind)
{
    copyresources();
    opendatabasesession();
    T_dmNom &dm = createdmnom();
    struct {
        const char *component;
        const char *field;
    } views[] = {{"tNN2kH", "HAB"}, {"tNN2kB", "BIRD"}};
    // Both components read NN2K.DBF, each through its own condition. Their row counts are added up
    // and must equal the count of the whole file.
    int all = 0;
    for (const auto &v : views) {
        SCOPED_TRACE(v.component);
        db::Table *t = dm.table(v.component);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->indexname(), "COD");
        int n = 0;
        // The increment sits beside next(), so n counts each row visited; it is checked afterwards
        // because an empty view would pass the loop untested.
        for (t->first(); !t->eof(); t->next(), ++n)
            EXPECT_TRUE(t->asboolean(v.field));
        EXPECT_GT(n, 0);
        all += n;
    }
    db::Table whole(dir / "NN2K.DBF", db::Table::Mode::readonly);
    EXPECT_EQ(all, whole.recordcount());
}

TEST_F(DmNomTest, SiteTypeTextsComeFromTheSiteTables)
{
    copyresources();
    opendatabasesession();
    T_dmNom &dm = createdmnom();
    db::Table *t = dm.table("tNMESTO");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->findkey({"131"}));
    // Without a source the texts are empty. Once one is set, it is called with the site code of
    // the current row as a number, here 131.
    EXPECT_EQ(dm.tNMESTOCalcFields().pochva, "");
    setsitetextsource([](int32_t site) { return tmestotexts{std::to_string(site), "d", "k", "n"}; });
    const tmestotexts texts = dm.tNMESTOCalcFields();
    EXPECT_EQ(texts.pochva, "131");
    EXPECT_EQ(texts.naklon, "n");
}

TEST_F(DmNomTest, CadastreLocationsFollowTheProject)
{
    opendatabasesession();
    {
        tprojectsdbfile projects(registerfolder() + "projects");
        tcadlocdbfile locations(registerfolder() + "cadloc");
        for (const char *path : {"A", "B"}) {
            tproject p;
            p.init(0, "11", 2024, "", path);
            projects.save("11", path, p);
            tcadloc c;
            // save() fills in p.projid, so the location can be tied to its project right away. The
            // first project gets 65231 and the second 04279, which tells the two apart below.
            c.init(p.projid, "", "", p.projid == 1 ? "65231" : "04279");
            locations.save(p.projid, c.eknm, c);
        }
    }
    T_dmNom &dm = createdmnom();
    db::Table *projects = dm.table("tProjects");
    db::Table *cadloc = dm.table("tCadLoc");
    ASSERT_TRUE(projects && cadloc);
    // The new module stands on the first project and already shows just that project's location
    // out of the two saved.
    ASSERT_EQ(cadloc->recordcount(), 1);
    EXPECT_EQ(cadloc->asstring("EKNM"), "65231");
    projects->last();
    // Called after the move in tProjects to bring the location table onto the new row.
    dm.followprojects();
    ASSERT_EQ(cadloc->recordcount(), 1);
    EXPECT_EQ(cadloc->asstring("EKNM"), "04279");
}

TEST_F(DmNomTest, QueriesRunOverTheFolder)
{
    copyresources();
    opendatabasesession();
    T_dmNom &dm = createdmnom();
    struct {
        const char *name;
        int rows;
    } queries[] = {{"qNVT", 3}, {"qNNtp", 4}, {"qNFUNC", 2}, {"qFuncpnew", 3}};
    for (const auto &q : queries) {
        SCOPED_TRACE(q.name);
        db::Query *query = dm.query(q.name);
        ASSERT_NE(query, nullptr);
        int n = 0;
        std::string previous;
        // step() moves to the next row and returns false after the last, so the first call already
        // yields a row.
        while (query->step()) {
            ++n;
            // Each statement orders by its first column; the codes are of one width.
            const std::string code = query->asstring(0);
            // Starting from an empty string, each code must be greater than the one before, which
            // also rules out duplicates. qNVT is left out of this check and only counted.
            if (std::string_view(q.name) != "qNVT") {
                EXPECT_LT(previous, code);
            }
            previous = code;
        }
        EXPECT_EQ(n, q.rows);
    }
    EXPECT_TRUE(messages("Грешка q"_w).empty());
}

TEST_F(DmNomTest, SpeciesByCode)
{
    copyresources();
    opendatabasesession();
    std::string name, shortname;
    int32_t group = 0;
    ASSERT_TRUE(speciesinfo(66, name, shortname, group));
    EXPECT_EQ(name, std::string("Цер"_w));
    EXPECT_EQ(shortname, std::string("цр"_w));
    // Species 66 belongs to group 65: the group is itself a species code and need not equal the
    // one asked for.
    EXPECT_EQ(group, 65);
    name = "kept";
    // An unknown code returns false and leaves the caller's name as it was, so a caller can set a
    // default beforehand.
    EXPECT_FALSE(speciesinfo(999, name, shortname, group));
    EXPECT_EQ(name, "kept");
}

TEST_F(DmNomTest, SpeciesTableIsMadeWhenMissing)
{
    opendatabasesession();
    // No nomenclature was copied, so the species table found here was created by the start itself,
    // with four columns ending in DV1.
    ASSERT_TRUE(fs::exists(dir / "NDV.dbf"));
    db::Table t(dir / "NDV.dbf");
    ASSERT_EQ(t.fields().size(), 4u);
    EXPECT_EQ(t.fields()[3].name, "DV1");
}

// The stand-in tables of the program folder hold every column each index
// definition names; the register tables are made at start, not shipped.
TEST(NomResources, EveryIndexedTableIsThereWithItsColumns)
{
    for (const tnomindex &def : nomindexes) {
        const std::string base = cp1251::uppercase(def.file);
        // These two are created by the session, so they have no file among the resources.
        if (base == "PROJECTS" || base == "CADLOC")
            continue;
        SCOPED_TRACE(std::string(def.file));
        // findpath is used because the definitions and the files may differ in case.
        const fs::path path = findpath(resources / (std::string(def.file) + ".dbf"));
        ASSERT_TRUE(fs::is_regular_file(path));
        db::Table t(path, db::Table::Mode::readonly);
        EXPECT_EQ(t.languagedriver(), db::bulgariandriver);
        EXPECT_GT(t.recordcount(), 0);
        for (std::string_view e : def.expressions) {
            // A definition may have unused places in its list of expressions; they are empty and
            // name no column.
            if (e.empty())
                continue;
            EXPECT_GE(t.findfield(e), 0) << e;
            EXPECT_NO_THROW(t.addindex(e)) << e;
        }
    }
}

} // namespace

// The error messages name forest kinds and ownership kinds from the module's
// tables, and name nothing once the module is gone.
TEST_F(DmNomTest, ErrorMessagesTakeTheirNamesFromTheTables)
{
    copyresources();
    opendatabasesession();
    createdmnom();
    // Registers sources that fetch names from the module when a message is built, so the module
    // can come and go while they stay registered.
    registererrornames();
    terror gt(167);
    gt.pod = "2";
    gt.line = 1;
    EXPECT_NE(gt.message().find(std::string("широколистни високостъблени"_w)), std::string::npos)
        << cp1251::toutf8(gt.message());
    // The message is worked out on every call, so changing pod on the same object is enough: 2 has
    // a forest kind to name, 9 has none.
    gt.pod = "9";
    EXPECT_EQ(gt.message().find(std::string("широколистни"_w)), std::string::npos);

    // The sources are still registered but the module is gone, and the message must do without the
    // name.
    freedmnom();
    gt.pod = "2";
    EXPECT_EQ(gt.message().find(std::string("широколистни"_w)), std::string::npos);
    // The fixture's teardown does not remove these sources, so the test does it itself.
    seterrornamesources({});
}
