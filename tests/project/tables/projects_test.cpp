/*
 * Runs the project register, the cadastre-location table, the date-column helpers and the national
 * code lookups against dBase files in the test's folder. Most tests store a row with save and read
 * it back with find or through the underlying db::Table, so the object's view and the stored form
 * are both checked. The register hands out the project ids that key the cadastre rows, so a
 * project has to be saved before its locations can be listed. Tests that go through the shared
 * table layer start it after preparing their files, and the fixture shuts it down. Failures are
 * reported as messages that asker records, so a quiet run leaves its list empty.
 */
#include "project/tables/projects.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "project/tables/tablelayer.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

using namespace projecttest;
using db::FieldType;

namespace
{

using rowvalues = std::vector<std::pair<std::string_view, std::string_view>>;

// Writes a table of our own, independently of the objects under test.
void maketable(const fs::path &file, const std::vector<tdefrec> &definition,
               const std::vector<rowvalues> &rows)
{
    db::Table::create(file, definition);
    db::Table t(file);
    // Values are given as text for every column type, a number as "3" and a date as "20200102".
    // Columns a row does not name are never set, which lets a test leave, say, GOD or STATUS
    // blank.
    for (const rowvalues &row : rows) {
        t.append();
        for (const auto &[name, value] : row)
            t.setstring(name, value);
        t.post();
    }
}

class ProjectsTest : public workfoldertest
{
  protected:
    // The layer goes first, so that its tables are closed before the base class does its own
    // teardown. This also runs for tests that never started the layer, or that have already shut
    // it down themselves, so tablelayershutdown has to accept both.
    void TearDown() override
    {
        tablelayershutdown();
        workfoldertest::TearDown();
    }
    // Gives the path without an extension, since the table objects add it themselves:
    // base("projects") leads to projects.dbf.
    std::string base(std::string_view name) const { return enginepath(dir) + "/" + std::string(name); }
    // Counts through a second, read-only table, so the answer comes from the file and not from the
    // object under test.
    int rows(const fs::path &file) const
    {
        db::Table t(file, db::Table::Mode::readonly);
        return t.recordcount();
    }
};

} // namespace

TEST_F(ProjectsTest, NewProjectsTakeTheLargestIdPlusOneAndKeepIt)
{
    tprojectsdbfile reg(base("projects"));
    // An empty register answers 0, so the rule of largest id plus one gives the first project 1.
    EXPECT_EQ(reg.maxprojid(), 0);

    tproject a, b, c;
    a.init(0, "12", 2020, "", "ab\\a.a");
    reg.save("12", "ab\\a.a", a);
    EXPECT_EQ(a.projid, 1);
    a.projid = 99; // the stored id wins over the row's
    // The path differs from the stored one only in case, so this save finds row 1 and overwrites
    // it. The 99 is replaced in the caller's row by the stored id; otherwise an overwrite could
    // change the key that cadastre rows refer to.
    reg.save("12", "AB\\A.A", a);
    EXPECT_EQ(a.projid, 1);

    b.init(0, "12", 2021, "", "b.a");
    reg.save("12", "b.a", b);
    c.init(0, "34", 2021, "", "b.a"); // same path, other enterprise: another project
    reg.save("34", "b.a", c);
    EXPECT_EQ(b.projid, 2);
    EXPECT_EQ(c.projid, 3);
    EXPECT_EQ(reg.recordcount(), 3);

    // A gap below the largest id is not filled.
    ASSERT_TRUE(reg.isactive());
    // remove works on the current row, so the row must be located first. Ids 1 and 3 are left, and
    // the next project must get 4 rather than 2.
    ASSERT_TRUE(reg.dataset().locate("PROJID", {"2"}));
    reg.dataset().remove();
    tproject d;
    d.init(0, "56", 2022, "", "d.a");
    reg.save("56", "d.a", d);
    EXPECT_EQ(d.projid, 4);
    EXPECT_EQ(reg.maxprojid(), 4);
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(ProjectsTest, PathsAreStoredAndSearchedUpperCased)
{
    tprojectsdbfile reg(base("projects"));
    tproject row;
    row.init(0, "07", 2019, "Фирма"_w, "данни\\gs07_2019\\карта.a"_w);
    EXPECT_EQ(row.path, "ДАННИ\\GS07_2019\\КАРТА.A"_w);
    reg.save("07", "данни\\gs07_2019\\карта.a"_w, row);
    // Closing lets the raw file be read with the row in it. The find further down opens the
    // register again by itself.
    reg.close();
    const std::string raw = readfile(dir / "projects.dbf");
    // Searching the bytes shows that the upper-casing happens before storing, Cyrillic letters
    // included, and is not merely applied when a row is read.
    EXPECT_NE(raw.find("ДАННИ\\GS07_2019\\КАРТА.A"_w), std::string::npos);

    tproject found;
    EXPECT_TRUE(reg.find("07", "Данни\\Gs07_2019\\Карта.A"_w, found));
    EXPECT_EQ(found.projid, 1);
    EXPECT_EQ(found.firma, "Фирма"_w);

    // Another enterprise with the same path is a different project.
    found.tarea = 5;
    // A failed find still changes the row: the keys become the ones searched for, with the path
    // upper-cased, the year becomes 1900 and the rest is reset. Without that the 5 in tarea and
    // the firm of project 07 would seem to belong to enterprise 08.
    EXPECT_FALSE(reg.find("08", "данни\\gs07_2019\\карта.a"_w, found));
    EXPECT_EQ(found.projid, 0);
    EXPECT_EQ(found.gs, "08");
    EXPECT_EQ(found.god, 1900);
    EXPECT_EQ(found.path, "ДАННИ\\GS07_2019\\КАРТА.A"_w);
    EXPECT_EQ(found.tarea, 0);
    EXPECT_TRUE(found.firma.empty());
}

TEST_F(ProjectsTest, EveryColumnRoundTrips)
{
    tprojectsdbfile reg(base("projects"));
    tproject row;
    row.init(0, "12", 2020, "ЕТ Гора"_w, "x\\y.a");
    row.status = psWorking;
    row.testdate = "05.03.2021";
    row.apprin = "";
    row.zemdata = "29.02.2024";
    row.gsime = "ДГС Бяла"_w;
    row.zemver = "2.12";
    row.cs = -1;
    // This fills the N9.3 column exactly: five digits, the point and three decimals make nine
    // characters.
    row.tarea = 12345.678;
    reg.save("12", "x\\y.a", row);

    tproject back;
    ASSERT_TRUE(reg.find("12", "X\\Y.A", back));
    EXPECT_EQ(back.projid, 1);
    EXPECT_EQ(back.gs, "12");
    EXPECT_EQ(back.god, 2020);
    EXPECT_EQ(back.firma, "ЕТ Гора"_w);
    EXPECT_EQ(back.path, "X\\Y.A");
    EXPECT_EQ(back.status, psWorking);
    EXPECT_EQ(back.testdate, "05.03.2021");
    EXPECT_EQ(back.apprin, "");
    EXPECT_EQ(back.zemdata, "29.02.2024");
    EXPECT_EQ(back.gsime, "ДГС Бяла"_w);
    EXPECT_EQ(back.zemver, "2.12");
    EXPECT_EQ(back.cs, -1);
    EXPECT_DOUBLE_EQ(back.tarea, 12345.678);

    // Dates are stored as dBase dates; an empty one is blank.
    db::Table &t = reg.dataset();
    // The column keeps year, month and day without separators, so 05.03.2021 in the row is
    // 20210305 in the table.
    EXPECT_EQ(t.asdate(t.fieldindex("TESTDATE")), "20210305");
    EXPECT_TRUE(t.isnull(t.fieldindex("APPRIN")));

    // Clearing a date on a second save clears the column.
    back.testdate.clear();
    // The save overwrites the row found by enterprise and path. A date that was merely skipped
    // when empty would leave the old 20210305 in place.
    reg.save("12", "x\\y.a", back);
    tproject again;
    ASSERT_TRUE(reg.find("12", "x\\y.a", again));
    EXPECT_EQ(again.testdate, "");
    EXPECT_EQ(reg.recordcount(), 1);
}

TEST_F(ProjectsTest, DateTextsBetweenRowsAndColumns)
{
    const fs::path file = dir / "d.dbf";
    db::Table::create(file, std::vector<tdefrec>{{"D", FieldType::Date, 0, 0}});
    db::Table t(file);
    const int d = t.fieldindex("D");
    struct datecase {
        // The text handed to setdatefield, the raw column value expected after it, and the text
        // getdatefield must give back.
        std::string_view text, stored, shown;
    };
    // Single digits and outer blanks are accepted and come back in the padded form. Anything that
    // is not a calendar date written day.month.year blanks the column: 29.02 passes for 2024 but
    // not for 2023, and a five-digit year is refused rather than cut to four.
    const datecase cases[] = {
        {"05.03.2021", "20210305", "05.03.2021"},
        {" 05.03.2021 ", "20210305", "05.03.2021"},
        {"5.3.2021", "20210305", "05.03.2021"},
        {"29.02.2024", "20240229", "29.02.2024"},
        {"31.02.2021", "", ""},
        {"29.02.2023", "", ""},
        {"", "", ""},
        {"05/03/2021", "", ""},
        {"aa.bb.cccc", "", ""},
        {"05.13.2021", "", ""},
        {"1.2.", "", ""},
        {"05.03.20211", "", ""},
    };
    for (const datecase &c : cases) {
        t.append();
        t.setdate(d, 1999, 1, 1); // something to clear
        setdatefield(t, d, c.text);
        t.post();
        EXPECT_EQ(t.asdate(d), c.stored) << c.text;
        EXPECT_EQ(getdatefield(t, d), c.shown) << c.text;
    }
}

TEST_F(ProjectsTest, AnUnreadableStoredDateReadsAsItsOwnText)
{
    const fs::path file = dir / "d.dbf";
    {
        db::Table::create(file, std::vector<tdefrec>{{"D", FieldType::Date, 0, 0}});
        db::Table t(file);
        t.append();
        t.setdate(0, 2021, 3, 5);
        t.post();
    }
    // The table was closed at the end of the block above, so its bytes can be changed directly.
    // The replacement is eight characters like the original, which keeps every later byte of the
    // record in its place.
    std::string bytes = readfile(file);
    const size_t at = bytes.find("20210305");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 8, "2021AB05");
    writefile(file, bytes);
    db::Table t(file);
    t.first();
    // The month is not a number, so no day.month.year text can be formed. The reader then gets the
    // eight stored characters unchanged instead of an empty date.
    EXPECT_EQ(getdatefield(t, 0), "2021AB05");
}

TEST_F(ProjectsTest, ARefusedPostShowsTheErrorAndStoresNothing)
{
    tprojectsdbfile reg(base("projects"));
    tproject row;
    row.init(0, "12", 2020, "", "big.a");
    row.tarea = 1e9; // wider than N9.3
    // With three decimals 1e9 needs fourteen characters and the column has nine; the largest area
    // that fits is 99999.999. The save reports the refusal through asker and returns normally.
    reg.save("12", "big.a", row);
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text.rfind("error  ", 0), 0u) << asker.asked()[0].text;
    EXPECT_EQ(reg.recordcount(), 0);
    EXPECT_EQ(row.projid, 0) << "no id for a row that was not stored";

    // The table is usable afterwards, and an overwrite that fails leaves the row.
    row.tarea = 10;
    reg.save("12", "big.a", row);
    row.tarea = 1e9;
    row.firma = "нова"_w;
    // The firm would fit, but it belongs to the same post as the area that does not. A row is
    // stored whole or not at all, so the find below must still give area 10 and an empty firm.
    reg.save("12", "big.a", row);
    EXPECT_EQ(asker.asked().size(), 2u);
    tproject back;
    ASSERT_TRUE(reg.find("12", "big.a", back));
    EXPECT_EQ(back.tarea, 10);
    EXPECT_EQ(back.firma, "");
    // The failed first save must not leave a half-written record in the file either.
    EXPECT_EQ(rows(dir / "projects.dbf"), 1);
}

TEST_F(ProjectsTest, LongPathsAndCodesFindTheRowTheyStored)
{
    tprojectsdbfile reg(base("projects"));
    // The older register layout further down gives PATH 200 characters, and this path has 230. If
    // a search compared the full text with a value cut to the column, the second save would miss
    // the row and append another.
    const std::string path(230, 'p');
    tproject row;
    row.init(0, "12", 2020, "", path);
    reg.save("12", path, row);
    reg.save("12", path, row);
    EXPECT_EQ(reg.recordcount(), 1);
    tproject back;
    EXPECT_TRUE(reg.find("12", path, back));
    EXPECT_EQ(back.projid, 1);
}

TEST_F(ProjectsTest, SetCsChangesOnlyARegisteredProject)
{
    tprojectsdbfile reg(base("projects"));
    tproject row;
    row.init(0, "12", 2020, "", "a.a");
    row.cs = 3;
    reg.save("12", "a.a", row);
    reg.setcs("12", "A.A", 9);
    // Nothing is registered under this path, so the call must do nothing: the count stays 1, and
    // the 9 set just before is not replaced by 11.
    reg.setcs("12", "b.a", 11);
    EXPECT_EQ(reg.recordcount(), 1);
    tproject back;
    ASSERT_TRUE(reg.find("12", "a.a", back));
    EXPECT_EQ(back.cs, 9);
}

TEST_F(ProjectsTest, CadastreLocationsAreNewlyVisibleAndDatedToday)
{
    tcadlocdbfile loc(base("cadloc"));
    tcadloc row;
    row.init(4, "CAD", "data\\x.cad", "12345");
    EXPECT_TRUE(row.visible);
    // Only the first ten characters of todaytext are the day.month.year date. The length check
    // that follows makes sure that an equally short text on both sides does not pass.
    EXPECT_EQ(row.datein, todaytext().substr(0, 10));
    EXPECT_EQ(row.datein.size(), 10u);

    tcadloc missing;
    missing.visible = false;
    missing.source = "old";
    // Nothing is stored yet, so the row is reset to the searched pair. Visible goes back to true,
    // the value of a new location, and not to false.
    EXPECT_FALSE(loc.find(4, "12345", missing));
    EXPECT_EQ(missing.projid, 4);
    EXPECT_EQ(missing.eknm, "12345");
    EXPECT_TRUE(missing.visible);
    EXPECT_EQ(missing.source, "");

    loc.save(4, "12345", row);
    row.visible = false;
    row.source = "data\\y.zem";
    row.ftype = "ZEM";
    row.datein = "01.02.2003";
    loc.save(4, "12345", row); // same pair: overwritten
    EXPECT_EQ(loc.recordcount(), 1);

    tcadloc back;
    ASSERT_TRUE(loc.find(4, "12345", back));
    EXPECT_FALSE(back.visible);
    EXPECT_EQ(back.source, "data\\y.zem");
    EXPECT_EQ(back.ftype, "ZEM");
    EXPECT_EQ(back.datein, "01.02.2003");
    // The key is the pair, so a difference in either half is a miss: project 5 with the same code,
    // or the same project with code 12346.
    EXPECT_FALSE(loc.find(5, "12345", back));
    EXPECT_FALSE(loc.find(4, "12346", back));
}

TEST_F(ProjectsTest, OnlyARegisteredProjectHasCadastreLocations)
{
    // The register lists locations from the layer's own cadastre table, so both objects are taken
    // from the layer instead of being built here.
    tablelayerstartup();
    tprojectsdbfile &reg = *tablelayer().projects();
    tcadlocdbfile &loc = *tablelayer().cadloc();

    // An unregistered project gives a null pointer, while a registered one without locations gives
    // an empty list, as checked below. Callers have to tell the two apart before using the result.
    EXPECT_EQ(reg.cadlocs("12", "a.a"), nullptr);

    tproject a, b;
    a.init(0, "12", 2020, "", "a.a");
    reg.save("12", "a.a", a);
    b.init(0, "12", 2020, "", "b.a");
    reg.save("12", "b.a", b);
    auto none = reg.cadlocs("12", "A.A");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count(), 0);

    const char *codes[] = {"11111", "22222", "33333"};
    for (const char *code : codes) {
        tcadloc row;
        row.init(a.projid, "CAD", std::string("s") + code, code);
        loc.save(a.projid, code, row);
    }
    tcadloc other;
    other.init(b.projid, "ZEM", "t", "44444");
    // A row of another project in the same table; a listing that ignored the project id would
    // count four rows below.
    loc.save(b.projid, "44444", other);

    auto list = reg.cadlocs("12", "a.a");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->delta(), 2);
    ASSERT_EQ(list->count(), 3);
    for (int i = 0; i < 3; ++i) {
        const tcadloc &r = *list->at<tcadloc>(i);
        EXPECT_EQ(r.projid, a.projid);
        EXPECT_EQ(r.eknm, codes[i]);
        EXPECT_EQ(r.source, std::string("s") + codes[i]);
        EXPECT_EQ(r.ftype, "CAD");
        EXPECT_TRUE(r.visible);
        EXPECT_EQ(r.datein, todaytext().substr(0, 10));
    }
}

TEST_F(ProjectsTest, OutOfDateTablesAreRestructuredKeepingTheirRows)
{
    // A register from before CS and TAREA, and cadastre locations whose
    // VISIBLE was a text.
    maketable(dir / "projects.dbf",
              {{"PROJID", FieldType::Numeric, 0, 10},
               {"GS", FieldType::Character, 2, 0},
               {"GOD", FieldType::Numeric, 0, 4},
               {"PATH", FieldType::Character, 200, 0},
               {"STATUS", FieldType::Numeric, 0, 2},
               {"TESTDATE", FieldType::Date, 0, 0},
               {"APPRIN", FieldType::Date, 0, 0},
               {"FIRMA", FieldType::Character, 100, 0},
               {"ZEMDATA", FieldType::Date, 0, 0},
               {"GSIME", FieldType::Character, 30, 0},
               {"ZEMVER", FieldType::Character, 6, 0}},
              {{{"PROJID", "3"}, {"GS", "12"}, {"PATH", "A.A"}, {"TESTDATE", "20200102"}},
               {{"PROJID", "8"}, {"GS", "34"}, {"PATH", "B.A"}}});
    maketable(dir / "cadloc.dbf",
              {{"PROJID", FieldType::Numeric, 0, 10},
               {"NAME", FieldType::Character, 50, 0},
               {"EKNM", FieldType::Character, 5, 0},
               {"VISIBLE", FieldType::Character, 1, 0},
               {"SOURCE", FieldType::Character, 50, 0},
               {"DATEIN", FieldType::Date, 0, 0},
               {"FTYPE", FieldType::Character, 10, 0}},
              {{{"PROJID", "3"}, {"EKNM", "12345"}, {"SOURCE", "s.cad"}}});

    {
        // Opening is enough to bring the file up to date: the eleven old columns gain CS and
        // TAREA, which makes thirteen.
        tprojectsdbfile reg(base("projects"));
        ASSERT_TRUE(reg.isactive());
        EXPECT_EQ(reg.dataset().fields().size(), 13u);
        tproject row;
        ASSERT_TRUE(reg.find("12", "a.a", row));
        EXPECT_EQ(row.projid, 3);
        EXPECT_EQ(row.testdate, "02.01.2020");
        // The column did not exist in the old file, so the kept row reads 0 here.
        EXPECT_EQ(row.cs, 0);
        EXPECT_TRUE(reg.find("34", "b.a", row));
        tproject fresh;
        fresh.init(0, "56", 2020, "", "c.a");
        reg.save("56", "c.a", fresh);
        // The ids survive the rebuild, so numbering goes on from the 8 of the second old row.
        EXPECT_EQ(fresh.projid, 9);

        tcadlocdbfile loc(base("cadloc"));
        ASSERT_TRUE(loc.isactive());
        const int visible = loc.dataset().fieldindex("VISIBLE");
        // VISIBLE was already there under its name, so a check of names alone would not notice
        // that its type has to change.
        EXPECT_EQ(loc.dataset().fields()[size_t(visible)].type, FieldType::Logical);
        tcadloc c;
        ASSERT_TRUE(loc.find(3, "12345", c));
        EXPECT_EQ(c.source, "s.cad");
    }
    // These are work files of the rebuild; none may stay beside the finished tables.
    EXPECT_FALSE(fs::exists(dir / "projeup.dbf"));
    EXPECT_FALSE(fs::exists(dir / "cadloup.dbf"));
}

TEST_F(ProjectsTest, CodeLookupsOnMissingTablesAnswerEmpty)
{
    tablelayerstartup();
    std::string name = "x", eknm = "e", shortname = "s";
    int32_t kind = 7;
    // The outputs start with recognisable values to show which ones a miss touches: the name is
    // cleared, and the other three keep what the caller had.
    gsinfo("12", name, eknm, shortname, kind);
    EXPECT_EQ(name, "");
    EXPECT_EQ(eknm, "e");
    EXPECT_EQ(shortname, "s");
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(zemlname("12345"), "");
    EXPECT_EQ(rdgname("12"), "");
    EXPECT_EQ(n2kid("BG0000123"), "");
    // A missing code table is not created.
    EXPECT_FALSE(fs::exists(dir / "ngs.dbf"));
    EXPECT_FALSE(fs::exists(dir / "nzeml.dbf"));
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(ProjectsTest, CodeLookupsReadTheNationalTables)
{
    // This file name is in upper case and those of the other code tables are in lower case, so the
    // lookups have to find either spelling.
    maketable(dir / "NGS.DBF",
              {{"GS", FieldType::Character, 2, 0},
               {"IME", FieldType::Character, 30, 0},
               {"EKNM", FieldType::Character, 5, 0},
               {"RDG", FieldType::Character, 1, 0},
               {"SNAME", FieldType::Character, 10, 0},
               {"VID", FieldType::Numeric, 0, 2}},
              {{{"GS", "12"},
                {"IME", "ДГС Бяла"_w},
                {"EKNM", "04279"},
                {"RDG", "3"},
                {"SNAME", "Бяла"_w},
                {"VID", "1"}},
               {{"GS", "13"},
                {"IME", "ДЛС Въча"_w},
                {"EKNM", "00001"},
                {"RDG", "4"},
                {"SNAME", "Въча"_w},
                {"VID", "2"}}});
    // SELO is six characters wide, so the five of "  гр." are stored with one blank behind them.
    // The second row has no prefix, and its name must come out without a leading blank.
    maketable(
        dir / "nzeml.dbf",
        {{"EKNM", FieldType::Character, 5, 0},
         {"IME", FieldType::Character, 30, 0},
         {"SELO", FieldType::Character, 6, 0}},
        {{{"EKNM", "04279"}, {"IME", "Бяла"_w}, {"SELO", "  гр."_w}}, {{"EKNM", "00002"}, {"IME", "Х"_w}}});
    maketable(dir / "nrdg.dbf", {{"RDG", FieldType::Character, 1, 0}, {"IME", FieldType::Character, 30, 0}},
              {{{"RDG", "3"}, {"IME", "РДГ Русе"_w}}});
    maketable(dir / "nn2k.dbf", {{"COD", FieldType::Character, 3, 0}, {"ID", FieldType::Character, 9, 0}},
              {{{"COD", "BG1"}, {"ID", "BG0000494"}}});
    tablelayerstartup();

    std::string name, eknm, shortname;
    int32_t kind = 0;
    gsinfo("13", name, eknm, shortname, kind);
    EXPECT_EQ(name, "ДЛС Въча"_w);
    EXPECT_EQ(eknm, "00001");
    EXPECT_EQ(shortname, "Въча"_w);
    EXPECT_EQ(kind, 2);
    // On this miss the name is cleared, but the code, short name and kind still hold the values of
    // enterprise 13. A caller can recognise a miss only by the empty name.
    gsinfo("99", name, eknm, shortname, kind);
    EXPECT_EQ(name, "");
    EXPECT_EQ(eknm, "00001");

    // The blank after the prefix stays: one phrase, not "гр.Бяла".
    EXPECT_EQ(zemlname("04279"), "гр. Бяла"_w);
    EXPECT_EQ(zemlname("00002"), "Х"_w);
    EXPECT_EQ(zemlname("99999"), "");
    // Only the first character counts, so "3A" looks up 3. "4A" finds nothing because the table
    // has no row 4.
    EXPECT_EQ(rdgname("3A"), "РДГ Русе"_w);
    EXPECT_EQ(rdgname("4A"), "");
    EXPECT_EQ(rdgname(""), "");
    // The search uses the first three characters, here BG1.
    EXPECT_EQ(n2kid("BG1xyz"), "BG0000494");
    EXPECT_EQ(n2kid("BG2"), "");

    // The code tables stay open until shut-down, which closes them.
    const int open = opentables().count();
    // Counted as a difference, since the list of open tables is shared and may hold more than the
    // layer's six.
    EXPECT_GE(open, 6);
    tablelayershutdown();
    EXPECT_EQ(opentables().count(), open - 6);
}
