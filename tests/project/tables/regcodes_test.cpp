/*
 * Runs the code-table lookups against small tables written into a temporary program folder and
 * compares the answers, including those for blank, unknown and malformed codes. A test writes its
 * tables first, then calls the lookup functions, which reach the files through the shared
 * `regcodes()` object. That object outlives a single test and remembers some answers, so the base
 * fixture resets it before and after every test. Derived fixtures add the tables that several
 * tests share. Many outputs start with marker values, so that a field the lookup left alone can be
 * told from one it cleared.
 */
#include "project/tables/regcodes.h"

#include "foundation/cp1251.h"
#include "foundation/utils.h"
#include "platform/db/dbf.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace projecttest;
using db::FieldType;

namespace
{

// A numeric column carries its width in the last member and zero in the one before it; a character
// column has them the other way round. Going through the two helpers keeps the table definitions
// below from mixing them up.
tdefrec n(const char *name, int width)
{
    return {name, FieldType::Numeric, 0, width};
}
tdefrec c(const char *name, int width)
{
    return {name, FieldType::Character, width, 0};
}

using trows = std::vector<std::vector<std::string>>;

// The program folder is the test's own folder; the code tables start over.
class RegCodesTest : public tempfoldertest
{
  protected:
    // The base goes first because `dir` belongs to it. The reset follows the change of folder, so
    // the first lookup of the test cannot answer from what an earlier test left behind.
    void SetUp() override
    {
        tempfoldertest::SetUp();
        setprogramfolder(dir);
        regcodes().reset();
    }
    // Undoes SetUp in reverse: the code tables are reset first, then the folder setting is
    // cleared, and the base has its turn last.
    void TearDown() override
    {
        regcodes().reset();
        setprogramfolder({});
        tempfoldertest::TearDown();
    }

    // A table of the program folder; an empty value leaves a column blank.
    void table(const fs::path &folder, const std::string &file, const std::vector<tdefrec> &columns,
               const trows &rows)
    {
        db::Table::create(folder / file, columns);
        db::Table t(folder / file);
        for (const auto &row : rows) {
            // A failed ASSERT returns from this helper only, not from the test that called it; the
            // test goes on with the rows written so far.
            ASSERT_EQ(row.size(), columns.size()) << file;
            t.append();
            for (size_t i = 0; i < row.size(); ++i) {
                // Blank is not the same as zero here: the land use row 2121 has a blank new code,
                // and the tests expect the caller's number to survive it.
                if (row[i].empty())
                    continue;
                // `std::stoll` throws on text that does not start with a number, so the cell of a
                // numeric column must be empty or numeric.
                if (columns[i].fieldtype == FieldType::Numeric)
                    t.setinteger(int(i), std::stoll(row[i]));
                else
                    t.setstring(int(i), row[i]);
            }
            t.post();
        }
    }
    void table(const std::string &file, const std::vector<tdefrec> &columns, const trows &rows)
    {
        table(dir, file, columns, rows);
    }

    // Sets a text column of the first row whose code column has the value.
    void change(const std::string &file, const char *code, int64_t value, const char *column,
                std::string_view text)
    {
        // The row is edited through a table object of its own, not through `regcodes()`. A lookup
        // that still gives the old text afterwards must therefore have remembered it.
        db::Table t(dir / file);
        ASSERT_TRUE(t.locate(code, {std::to_string(value)}));
        t.edit();
        t.setstring(column, text);
        t.post();
    }

    // Makes the copy explicit: `std::string` does not convert implicitly from a string view, so
    // the nested braces of the rows and cases could not take the view directly.
    static std::string w(std::string_view cp1251) { return std::string(cp1251); }
};

// ---- sub-compartment kinds

TEST_F(RegCodesTest, LandUseAgainstSubCompartmentKind)
{
    struct {
        int32_t vp;
        std::string ntp;
        bool fits;
    } cases[] = {
        {1, "2112", true},                             // inside the range
        {1, "2110", true},                             // both bounds count
        {1, "2113", true},                             //
        {1, "2114", false},                            //
        {1, "211", false},                             // below "2110" as text
        {1, "2100", true},                             // listed
        {2, "1239", true},                             //
        {2, "123", false},                             // part of a listed code is no code
        {2, "239", false},                             //
        {6, "2110", false},                            // no range
        {6, "2114", true},                             //
        {12, "1300", true},                            // range and list together
        {12, "1339", true},                            //
        {12, "1340", false},                           //
        {12, "2212", true},                            //
        {33, "4105", true},                            // a range without a list
        {33, "4113", false},                           //
        {35, "???", true},                             //
        {28, "2110", false},                           // neither list nor range
        {28, "1", false},                              //
        {28, "", true},                                // only the empty code passes empty bounds
        {17, "2330", true},                            //
        {110, w("няма"_w), true}, {-1, "2110", false}, // outside the table
        {113, "2110", false},     {113, "", false},
    };
    for (const auto &k : cases)
        EXPECT_EQ(ntpfitsvp(k.vp, k.ntp), k.fits) << k.vp << " " << k.ntp;
}

// The position of a row is its kind number, so a row inserted or removed in the middle would shift
// all the kinds after it. The loop catches that, along with lists and bounds of the wrong form.
TEST_F(RegCodesTest, KindTableIsIndexedByKind)
{
    for (int i = 0; i < vpcount; ++i) {
        const tvp &k = vptable[size_t(i)];
        // With the commas as part of the search, ",1239," is found in a list but ",239," is not,
        // because a digit stands before the 2 there.
        EXPECT_EQ(k.vp, i);
        // A list is searched for ",code,": it must begin with a comma.
        EXPECT_TRUE(k.ntps.empty() || k.ntps.front() == ',') << i;
        // Bounds come in pairs. With a lower bound alone, no code but the empty one could be at or
        // below the empty upper bound, and the range would match nothing.
        EXPECT_EQ(k.ntpfrom.empty(), k.ntpto.empty()) << i;
    }
    EXPECT_EQ(vptable[9].name, "Голина"_w);
    // A kind may have an empty name; its row still holds the place, so that later kinds keep their
    // index.
    EXPECT_TRUE(vptable[56].name.empty());
}

// The two maps are not inverses of each other. Old 2 becomes new 4 and comes back as 2, but old 5,
// 7, 8 and 9 all become 7, which comes back as 7. Numbers without a counterpart get a fixed
// answer: 5 towards the new nomenclature and 1 towards the old, as -1 shows in both lists.
TEST_F(RegCodesTest, TerritoryKindsBetweenNomenclatures)
{
    const int32_t oldtonew[][2] = {{0, 0}, {1, 3}, {2, 4}, {3, 1}, {4, 5},  {5, 7},
                                   {6, 2}, {7, 7}, {8, 7}, {9, 7}, {10, 5}, {-1, 5}};
    for (const auto &k : oldtonew)
        EXPECT_EQ(vtoldtonew(k[0]), k[1]) << k[0];
    const int32_t newtoold[][2] = {{0, 7}, {1, 3}, {2, 6}, {3, 1}, {4, 2},
                                   {5, 4}, {6, 7}, {7, 7}, {8, 1}, {-1, 1}};
    for (const auto &k : newtoold)
        EXPECT_EQ(vtnewtoold(k[0]), k[1]) << k[0];
}

// ---- code lookups

TEST_F(RegCodesTest, KindNamesByCode)
{
    table("NVT.DBF", {n("VT", 2), c("NAME", 60)}, {{"1", w("горска"_w)}, {"3", w("урбанизирана"_w)}});
    table("NVS.DBF", {n("VS", 2), c("NAME", 60)}, {{"5", w("частна"_w)}});
    table("NDOK.DBF", {n("VIDDOK", 3), c("NAME", 60)}, {{"2", w("решение на ПК"_w)}, {"120", "x"}});

    struct {
        // The function pointer lets `vtname` and `vsname` share one list of cases, since both take
        // the code as text.
        std::string (*lookup)(std::string_view);
        std::string code, name;
    } cases[] = {
        {vtname, "1", w("горска"_w)},
        {vtname, "3", w("урбанизирана"_w)},
        {vtname, " 3", w("урбанизирана"_w)}, // the numeric key reads the number
        {vtname, "2", ""},
        {vtname, "", ""},
        {vtname, "  ", ""},
        {vtname, "abc", ""}, // no number for the key
        {vsname, "5", w("частна"_w)},
        {vsname, "1", ""},
    };
    for (const auto &k : cases)
        EXPECT_EQ(k.lookup(k.code), k.name) << k.code;

    // `viddokname` takes the code as a number, so it does not fit the function pointer above and
    // is checked on its own.
    EXPECT_EQ(viddokname(2), "решение на ПК"_w);
    EXPECT_EQ(viddokname(120), "x");
    EXPECT_EQ(viddokname(3), "");
}

TEST_F(RegCodesTest, MissingTablesAnswerEmptyAndStayMissing)
{
    // The starting values show what each lookup does with its outputs when there is no table:
    // `ntpinfo` clears the name but leaves the number at 42, while `funcpinfo` clears the short
    // name and sets the number to its default of 100.
    std::string name = "kept", shortname = "kept";
    int32_t code = 42;
    EXPECT_EQ(vtname("1"), "");
    EXPECT_EQ(vsname("1"), "");
    EXPECT_EQ(viddokname(1), "");
    EXPECT_EQ(ntpnewbyname("x"), "");
    // The second argument is the caller's own answer for "not found" and comes back unchanged.
    EXPECT_EQ(ntpfromnew("1110", -7), -7);
    ntpinfo("2110", name, code);
    EXPECT_EQ(name, "");
    EXPECT_EQ(code, 42);
    funcpinfo("100", shortname, code);
    EXPECT_EQ(shortname, "");
    EXPECT_EQ(code, 100);
    EXPECT_EQ(funcpfromnew("510"), 100);
    // Asking for a missing table must not create it, unlike the two site tables further down. Both
    // spellings of the extension are tried because a case-sensitive file system treats them as
    // different files.
    for (const char *file : {"nvt", "nvs", "ndok", "nntp", "nntpnew", "nfunc"}) {
        for (const char *ext : {".dbf", ".DBF"})
            EXPECT_FALSE(fs::exists(dir / (std::string(file) + ext))) << file;
    }
}

// A program folder deeper than the old fixed path length still finds its tables.
TEST_F(RegCodesTest, DeepProgramFolder)
{
    // The table is written to the deep folder only, so the name can be found only if the whole
    // long path is used. The folder is switched before the first lookup, while nothing has been
    // read from `dir`.
    const fs::path deep = dir / std::string(90, 'p');
    fs::create_directories(deep);
    table(deep, "NVT.DBF", {n("VT", 2), c("NAME", 60)}, {{"1", "forest"}});
    setprogramfolder(deep);
    EXPECT_EQ(vtname("1"), "forest");
}

// ---- land use

class LandUseTest : public RegCodesTest
{
  protected:
    void SetUp() override
    {
        RegCodesTest::SetUp();
        // Row 2121 serves two tests: its new code is blank, and its name does not occur in
        // NNTPNEW, so neither the code nor the name leads to a new code.
        table("NNTP.DBF", {n("NTP", 4), c("NAME", 60), n("NTPNEW", 4), c("SNAME1", 20)},
              {{"2110", w("Широколистна гора"_w), "1110", ""},
               {"2112", w("Иглолистна гора"_w), "1120", ""},
               {"2121", w("Голина"_w), "", ""}});
        table("NNTPNEW.DBF", {n("NTP", 4), c("NAME", 60), c("SNAME", 20)},
              {{"1110", w("Широколистна гора"_w), ""}, {"1120", w("Иглолистна гора"_w), ""}});
    }
};

// The name is an output that is always overwritten in these cases, with empty text for an unknown
// code. The number is written only when the row has a new code, so the caller's -5 stays
// otherwise.
TEST_F(LandUseTest, OldCodeGivesNameAndNewCode)
{
    struct {
        std::string ntp, name;
        int32_t ntpnew;
    } cases[] = {
        {"2110", w("Широколистна гора"_w), 1110},
        {"2112", w("Иглолистна гора"_w), 1120},
        {"2121", w("Голина"_w), -5}, // a blank new code leaves the number alone
        {"9999", "", -5},
        {"", "", -5},
    };
    for (const auto &k : cases) {
        std::string name = "before";
        int32_t ntpnew = -5;
        ntpinfo(k.ntp, name, ntpnew);
        EXPECT_EQ(name, k.name) << k.ntp;
        EXPECT_EQ(ntpnew, k.ntpnew) << k.ntp;
    }
}

// Searching by the new code needs another index than searching by the old one, and the table is
// shared between the calls. The unsuccessful cases "5555", "" and "ab" matter as much as the hits:
// the index must be put back on those paths too.
TEST_F(LandUseTest, NewCodeGivesOldCodeAndCodeTagStaysCurrent)
{
    struct {
        std::string ntpnew;
        int32_t ntp;
    } cases[] = {{"1120", 2112}, {"1110", 2110}, {"5555", -1}, {"", -1}, {"ab", -1}};
    for (const auto &k : cases) {
        EXPECT_EQ(ntpfromnew(k.ntpnew, -1), k.ntp) << k.ntpnew;
        EXPECT_EQ(regcodes().ntp().dataset().indexname(), "ntp");
        // The next lookup by the old code must not search the new-code tag.
        std::string name;
        // Zeroed for each case, so that 1110 can only come from this lookup and not from the round
        // before.
        int32_t ntpnew = 0;
        ntpinfo("2110", name, ntpnew);
        EXPECT_EQ(ntpnew, 1110) << k.ntpnew;
    }
}

// The same rule for the new-code table, searched by name here. A lookup by code follows both a hit
// and two misses, because a name index left current would make it fail.
TEST_F(LandUseTest, NameGivesNewCodeAndCodeTagStaysCurrent)
{
    EXPECT_EQ(ntpnewbyname("Иглолистна гора"_w), "1120");
    EXPECT_EQ(regcodes().ntpnew().dataset().indexname(), "ntp");
    EXPECT_EQ(regcodes().ntpnew().lookup("1110", "NAME"), "Широколистна гора"_w);
    EXPECT_EQ(ntpnewbyname("Голина"_w), "");
    EXPECT_EQ(ntpnewbyname(""), "");
    EXPECT_EQ(regcodes().ntpnew().lookup("1120", "NAME"), "Иглолистна гора"_w);
}

// ---- functional purposes

TEST_F(RegCodesTest, FunctionalPurposes)
{
    // Codes 200 and 300 share the new code 600, and the way back must give 200, the earlier row.
    // Row 400 has no new code, so it gets the default 100 although its short name is found.
    table("NFUNC.DBF", {n("FUNCP", 3), c("NAME", 60), c("SNAME", 20), n("FUNCPNEW", 3)},
          {{"100", "a", w("жил."_w), "510"},
           {"200", "b", "st1", "600"},
           {"300", "c", "st2", "600"},
           {"400", "d", "blank", ""}});
    struct {
        std::string funcp, shortname;
        int32_t funcpnew;
    } info[] = {
        {"100", w("жил."_w), 510}, {"300", "st2", 600}, {"400", "blank", 100},
        {"999", "", 100},          {"", "", 100},
    };
    for (const auto &k : info) {
        std::string shortname = "before";
        int32_t funcpnew = -1;
        funcpinfo(k.funcp, shortname, funcpnew);
        EXPECT_EQ(shortname, k.shortname) << k.funcp;
        EXPECT_EQ(funcpnew, k.funcpnew) << k.funcp;
    }
    // 600 giving 200 is the pair that proves a row was found; 510 gives 100, which is also the
    // default for the unknown 700 and the empty code.
    const std::pair<std::string, int32_t> fromnew[] = {{"510", 100}, {"600", 200}, {"700", 100}, {"", 100}};
    for (const auto &[funcpnew, funcp] : fromnew)
        EXPECT_EQ(funcpfromnew(funcpnew), funcp) << funcpnew;
}

// ---- site types

TEST_F(RegCodesTest, SiteTypeData)
{
    // The region list of type 11 mixes good and bad entries. From "3, 7,x,300,0,,255" only 3, 7
    // and 255 are kept: the space before 7 does no harm, while the text, the number above 255, the
    // zero and the empty entry are skipped without ending the list.
    table("NMESTO.dbf",
          {n("MESTORASTE", 3), c("NAME", 30), c("SNAME", 8), n("HMIN", 4), n("HMAX", 4), c("OBLS", 40)},
          {{"11", w("Свежо средно богато"_w), w("В2"_w), "200", "800", "3, 7,x,300,0,,255"},
           {"12", "twelve", "t", "0", "1500", ""}});
    std::string name, shortname;
    int32_t hmin = -1, hmax = -1;
    tregionset regions;

    mestoinfo(11, name, shortname, hmin, hmax, regions);
    EXPECT_EQ(name, "Свежо средно богато"_w);
    EXPECT_EQ(shortname, "В2"_w);
    EXPECT_EQ(hmin, 200);
    EXPECT_EQ(hmax, 800);
    tregionset expected;
    expected.set(3).set(7).set(255);
    EXPECT_EQ(regions, expected);

    mestoinfo(12, name, shortname, hmin, hmax, regions);
    EXPECT_EQ(name, "twelve");
    EXPECT_EQ(hmax, 1500);
    // The same set is passed again after holding 3, 7 and 255, so an empty list has to clear it
    // rather than add nothing.
    EXPECT_TRUE(regions.none());

    // An absent site type leaves nothing of the row read before.
    mestoinfo(99, name, shortname, hmin, hmax, regions);
    EXPECT_EQ(name, "");
    EXPECT_EQ(shortname, "");
    EXPECT_EQ(hmin, 0);
    EXPECT_EQ(hmax, 0);
    EXPECT_TRUE(regions.none());
}

// Only one answer is held. The changed row is not seen while 11 is asked for again and again, but
// becomes visible once another code has been asked for in between.
TEST_F(RegCodesTest, SiteTypeAnswerIsRememberedForTheLastCode)
{
    table("NMESTO.dbf",
          {n("MESTORASTE", 3), c("NAME", 30), c("SNAME", 8), n("HMIN", 4), n("HMAX", 4), c("OBLS", 40)},
          {{"11", "old", "", "0", "0", "1"}, {"12", "other", "", "0", "0", ""}});
    std::string name, shortname;
    int32_t hmin = 0, hmax = 0;
    tregionset regions;
    mestoinfo(11, name, shortname, hmin, hmax, regions);
    change("NMESTO.dbf", "MESTORASTE", 11, "NAME", "new");
    mestoinfo(11, name, shortname, hmin, hmax, regions);
    EXPECT_EQ(name, "old");
    // Asking for 12 takes the place of the answer for 11, so the next call has to read the table.
    mestoinfo(12, name, shortname, hmin, hmax, regions);
    mestoinfo(11, name, shortname, hmin, hmax, regions);
    EXPECT_EQ(name, "new");
}

class SiteRegionTest : public RegCodesTest
{
  protected:
    void SetUp() override
    {
        RegCodesTest::SetUp();
        // A row is found by site type and region together: 11 occurs twice and differs by region,
        // and 131 has a row for region 1 only.
        table("nmestoobl.dbf",
              {n("MESTORASTE", 3), n("OBL", 2), c("DV", 30), c("DV1", 200), c("BOVL", 10), c("TYPME", 30),
               c("NAKLON", 30), c("IZL", 30), c("POCHVA", 30)},
              {{"11", "1", "bk,gn", "bk", "B2,3", "fresh", "steep", "N", "brown"},
               {"11", "2", "bk,ela", "ela", "B2", "fresh2", "flat", "NE", "brown2"},
               {"131", "1", "bb", "bb", "C3", "t", "n", "i", "p"}});
    }
};

TEST_F(SiteRegionTest, RecommendationsOfSiteTypeInRegion)
{
    // Each field starts with its own name as text, so a kept field is recognised at once in a
    // failure and cannot be confused with another one.
    const tmestoobl before{"typme", "naklon", "izl", "pochva", "bovl", "dv1", "dv"};
    struct {
        // What happens without a row depends on the site type: 131 and 152 get a fixed `bovl`, but
        // 11 gets an empty one. The species fields are emptied in all three cases. 131 in region 5
        // shows that a row for another region does not count.
        int32_t site, region;
        tmestoobl expected;
    } cases[] = {
        {11, 2, {"fresh2", "flat", "NE", "brown2", "B2", "ela", "bk,ela"}},
        {131, 1, {"t", "n", "i", "p", "C3", "bb", "bb"}},
        // Without a row the descriptive four keep the caller's values.
        {131, 5, {"typme", "naklon", "izl", "pochva", w("В1,2"_w), "", ""}},
        {152, 1, {"typme", "naklon", "izl", "pochva", w("А0,1"_w), "", ""}},
        {11, 9, {"typme", "naklon", "izl", "pochva", "", "", ""}},
    };
    for (const auto &k : cases) {
        tmestoobl info = before;
        mestooblinfo(k.site, k.region, info);
        const tmestoobl &e = k.expected;
        EXPECT_EQ(std::tie(info.typme, info.naklon, info.izl, info.pochva, info.bovl, info.dv1, info.dv),
                  std::tie(e.typme, e.naklon, e.izl, e.pochva, e.bovl, e.dv1, e.dv))
            << k.site << "/" << k.region;
    }
}

TEST_F(SiteRegionTest, SpeciesOfSiteTypeRememberedForTheRun)
{
    std::string dv, dv1, bovl;
    mestoobldv(11, 1, dv, dv1, bovl);
    EXPECT_EQ(dv, "bk,gn");
    EXPECT_EQ(dv1, "bk");
    EXPECT_EQ(bovl, "B2,3");

    // `change` looks for the site type alone and takes the first match, which is the row of region
    // 1, the very pair asked for before and after.
    change("nmestoobl.dbf", "MESTORASTE", 11, "DV", "changed");
    mestoobldv(11, 1, dv, dv1, bovl);
    EXPECT_EQ(dv, "bk,gn");

    mestoobldv(131, 7, dv, dv1, bovl);
    EXPECT_EQ(dv, "");
    EXPECT_EQ(bovl, "В1,2"_w);
    // Every pair is kept for the run, not only the last one; a new program
    // folder starts over.
    mestoobldv(11, 1, dv, dv1, bovl);
    EXPECT_EQ(dv, "bk,gn");
    // The program folder stays the same here; the reset alone is enough to drop the remembered
    // pairs and have the edited row read.
    regcodes().reset();
    mestoobldv(11, 1, dv, dv1, bovl);
    EXPECT_EQ(dv, "changed");
}

// The two site tables are created by the lookups when they are absent, and the answers are then
// those of an empty table, including the fixed `bovl` of 152.
TEST_F(RegCodesTest, SiteTablesAreMadeWhenMissing)
{
    std::string name = "x", shortname, dv = "x", dv1 = "x", bovl;
    int32_t hmin = 1, hmax = 1;
    tregionset regions;
    mestoinfo(11, name, shortname, hmin, hmax, regions);
    EXPECT_EQ(name, "");
    mestoobldv(152, 3, dv, dv1, bovl);
    EXPECT_EQ(dv, "");
    EXPECT_EQ(dv1, "");
    EXPECT_EQ(bovl, "А0,1"_w);
    regcodes().reset();
    EXPECT_EQ(layout(*peek("nmesto.dbf")), "MESTORASTE N3, NAME C30, SNAME C8, HMIN N4, HMAX N4, OBLS C40");
    // The created table has none of the columns TYPME, NAKLON, IZL and POCHVA, which the fixture
    // above adds to its own. Code that reads the table has to cope with both layouts.
    EXPECT_EQ(layout(*peek("nmestoobl.dbf")), "MESTORASTE N3, OBL N2, DV C30, DV1 C200, BOVL C10");
}

// ---- land districts

class LandDistrictTest : public RegCodesTest
{
  protected:
    void SetUp() override
    {
        RegCodesTest::SetUp();
        // The rows link the three tables: OBS leads to the municipality, and its first two digits
        // to the region, so 2246 gives 22. The settlement prefixes and district names carry stray
        // spaces on purpose, and 9901 has neither a municipality nor a region.
        table("NZEML.DBF",
              {c("OBS", 4), c("EKNM", 5), c("IME", 30), c("SELO", 10), c("PCODE", 4), c("RAJON", 30)},
              {{"2246", "65231", w("Самоков"_w), w("гр. "_w), "2000", ""},
               {"2246", "04279", w("Бели Искър"_w), w(" с."_w), "2014", w(" Горни "_w)},
               {"2247", "68134", w("Младост"_w), w("р-н"_w), "1700", ""},
               {"1622", "56784", w("Тракия"_w), w("р-н "_w), "4023", ""},
               {"2249", "11111", "One", "", "", ""},
               {"2251", "22222", "Two", "", "", ""},
               {"9901", "33333", "Three", "", "", ""}});
        table("NOBS.DBF", {c("OBS", 4), c("IME", 30), c("RS", 4)},
              {{"2246", w("Самоков"_w), "2246"},
               {"2247", w("София- Младост"_w), ""},
               {"1622", w("Пловдив"_w), ""},
               {"2249", "First", "2250"},
               {"2250", "Second", ""},
               {"2251", "Alone", "7777"}});
        table("NOBL.DBF", {c("OBL", 2), c("IME", 30)}, {{"22", w("София"_w)}, {"16", w("Пловдив"_w)}});
    }
};

TEST_F(LandDistrictTest, TitlePartsOfDistricts)
{
    // For a city district the municipality's name is split at the dash: "София- Младост" gives the
    // city София for the title and Младост as `obsname`, while `obsname2` keeps the full text.
    // "Пловдив" has no dash, so all of it is the city and `obsname` stays empty. RS leads from
    // 2249 to 2250, hence "Second"; 7777 leads nowhere, so 2251 repeats its own name.
    struct {
        std::string ekatte;
        tzemlinfo expected;
    } cases[] = {
        {"65231", {w("гр.Самоков"_w), "2246", "", "2000", w("Самоков"_w), w("Самоков"_w), w("София"_w)}},
        {"04279",
         {w("с.Бели Искър"_w), "2246", w("Горни"_w), "2014", w("Самоков"_w), w("Самоков"_w), w("София"_w)}},
        // A city district takes the city from the municipality's name.
        {"68134",
         {w("гр.София,р-н.Младост"_w), "2247", "", "1700", w("Младост"_w), w("София- Младост"_w),
          w("София"_w)}},
        {"56784", {w("гр.Пловдив,р-н.Тракия"_w), "1622", "", "4023", "", w("Пловдив"_w), w("Пловдив"_w)}},
        // A second municipality code names the second name, when it is there.
        {"11111", {"One", "2249", "", "", "First", "Second", w("София"_w)}},
        {"22222", {"Two", "2251", "", "", "Alone", "Alone", w("София"_w)}},
        {"33333", {"Three", "9901", "", "", "", "", ""}},
    };
    for (const auto &k : cases) {
        tzemlinfo info;
        zemlinfo(k.ekatte, info);
        const tzemlinfo &e = k.expected;
        EXPECT_EQ(
            std::tie(info.name, info.obs, info.rajon, info.pcode, info.obsname, info.obsname2, info.oblname),
            std::tie(e.name, e.obs, e.rajon, e.pcode, e.obsname, e.obsname2, e.oblname))
            << k.ekatte;
    }
}

// Unknown codes do not clear the whole record: the five names and codes checked first are emptied,
// while `rajon` and `pcode` keep what the caller had. A caller that reuses one record must allow
// for that.
TEST_F(LandDistrictTest, UnknownDistrict)
{
    tzemlinfo info{"n", "o", "r", "p", "on", "on2", "ob"};
    zemlinfo("99999", info);
    EXPECT_EQ(info.name, "");
    EXPECT_EQ(info.obs, "");
    EXPECT_EQ(info.obsname, "");
    EXPECT_EQ(info.obsname2, "");
    EXPECT_EQ(info.oblname, "");
    EXPECT_EQ(info.rajon, "r");
    EXPECT_EQ(info.pcode, "p");
    // The district tables are opened for the call only.
    EXPECT_EQ(opentables().count(), 0);
}

// Without the tables the names come back empty, and the lookup must not create the district table,
// in contrast to the site tables.
TEST_F(RegCodesTest, DistrictWithoutTables)
{
    tzemlinfo info;
    zemlinfo("65231", info);
    EXPECT_EQ(info.name, "");
    EXPECT_EQ(info.oblname, "");
    EXPECT_FALSE(fs::exists(dir / "nzeml.dbf"));
}

} // namespace
