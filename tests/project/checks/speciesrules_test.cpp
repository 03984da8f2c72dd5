/*
 * Runs the site checks over small made-up stands and compares the findings with the expected
 * lists. The table-driven tests describe their cases as tcase values; runcases stores each case
 * under a compartment number of its own, calls runall once and then looks the findings up by that
 * number, so the cases share a run but not their rows. Two further tests stand apart: one calls
 * the species and origin predicates directly, the other builds an NDV.dbf and checks what opening
 * it through tdvfile leaves on disk.
 */
#include "project/checks/speciesrules.h"

#include "foundation/cp1251.h"
#include "project/checks/yieldtables.h"
#include "project/tables/dmnom.h"
#include "tests/project/sitefixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

using projecttest::sitetest;
using projecttest::tsitefinding;
using projecttest::tstand;
using projecttest::w;
namespace fs = std::filesystem;

class SpeciesRulesTest : public sitetest
{
  protected:
    // Starts from the clean row of that number and replaces just species, storey and
    // participation, so everything else keeps the fixture's values. The name shown in findings
    // goes with the row number and not with dv: row 2 is reported as "Bb" with dv 10 in one case
    // and with dv 1 in another.
    static tstand speciesrow(int32_t number, int32_t dv, int32_t et, int32_t u)
    {
        tstand s = cleanspecies(number);
        s.dv = dv;
        s.et = et;
        s.u = u;
        return s;
    }
};

// One row of the future composition: its row number, the species and its share in tenths. Row
// numbers matter, since rows 0 and 15 are counted and row 16 is not.
struct tcompositionrow {
    int32_t number, dv, u;
};

// One stand with the findings it must give. The stand is built by a function, so it is made when
// the case runs and can capture values computed by the test. In expected, the finding's number
// comes first, then two values and a text; trailing parts may be left out.
struct tcase {
    const char *what;
    std::function<std::vector<tstand>()> species;
    std::vector<tsitefinding> expected;
    // Leaving this member out gives a function that does nothing, but writing {} in its place, as
    // the composition cases do, gives an empty std::function.
    std::function<void(tpodrec &)> change = [](tpodrec &) {};
    std::vector<tcompositionrow> composition = {};
};

class SpeciesCasesTest : public SpeciesRulesTest
{
  protected:
    // Each case in a compartment of its own, all in one run.
    void runcases(const std::vector<tcase> &cases)
    {
        // Case i goes to compartment i + 1, and the second loop must use the same numbering to
        // find its result again.
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::string otdel = std::to_string(i + 1);
            tpodrec row = cleanrow();
            // Calling an empty std::function throws std::bad_function_call, so cases that pass {}
            // have to be skipped here.
            if (cases[i].change)
                cases[i].change(row);
            subcompartment(otdel, "a", row, cases[i].species());
            for (const tcompositionrow &r : cases[i].composition)
                composition(otdel, "a", r.number, r.dv, r.u);
        }
        // The run comes after all compartments are written. Looking up a compartment without
        // findings has to give an empty list, which is what cases expecting {} compare with. The
        // expected list is sorted first, so its order in a case does not matter.
        auto found = runall();
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(found[normotdel(std::to_string(i + 1))], sorted(cases[i].expected)) << cases[i].what;
    }
};

TEST_F(SpeciesCasesTest, SpeciesRowsAgainstTheYieldTables)
{
    // The bounds in the text of finding 255 are taken from the height table itself instead of
    // being typed in. The assertion makes sure that 50 m really is outside the range for diameter
    // 10; otherwise the height case below would prove nothing.
    int32_t low = 0, high = 0;
    ASSERT_FALSE(heightrange(1, 1, 10, 50, low, high));
    const std::string range =
        w("Pine от "_w) + std::to_string(low) + w("м. до "_w) + std::to_string(high) + w(" м., 50 m."_w);

    const std::vector<tcase> cases{
        {"the clean stand", [] { return std::vector{cleanspecies()}; }, {}},
        {"a diameter 7 cm over the table's largest",
         [] {
             // The largest diameter of table 1 is 50, and up to 6 cm more is accepted, so 57 is
             // the first value reported. Kind 20 brings finding 230 with it but switches the
             // height test off, which leaves the diameter test alone in view. Ten tenths in storey
             // 3 keep the participation sum in order.
             tstand s = speciesrow(1, 1, 3, 10);
             s.d = 57;
             return std::vector{s};
         },
         {{254, 57, 0, "Pine"}, {230, 20}},
         [](tpodrec &r) { r.vp = 20; }},
        {"6 cm over is allowed",
         [] {
             tstand s = speciesrow(1, 1, 3, 10);
             s.d = 56;
             return std::vector{s};
         },
         {{230, 20}},
         [](tpodrec &r) { r.vp = 20; }},
        {"a height far above the diameter's range",
         [] {
             // Diameter 10 falls in class 5 of the height table. The finding carries the diameter
             // as its value and the allowed range with the actual height as its text.
             tstand s = speciesrow(1, 1, 3, 10);
             s.d = 10;
             s.h = 50;
             return std::vector{s};
         },
         {{255, 10, 0, range}}},
        {"a table without height ranges takes every height",
         [] {
             // Differs from the case before in the species alone, so the missing finding 255 is
             // due to the table chosen for species 50.
             tstand s = speciesrow(1, 50, 3, 10);
             s.d = 10;
             s.h = 50;
             return std::vector{s};
         },
         {}},
        {"kind 20 is not tested for height",
         [] {
             // The same stand that gives 255 above; with kind 20 that finding goes away and 230
             // for the kind itself remains.
             tstand s = speciesrow(1, 1, 3, 10);
             s.d = 10;
             s.h = 50;
             return std::vector{s};
         },
         {{230, 20}},
         [](tpodrec &r) { r.vp = 20; }},
        {"two overstorey rows: only the first carries the stock",
         [] {
             // Both rows are in storey 1 and both have stock values, yet finding 158 comes once,
             // with the 50 of row 1. The 60 of row 2 gives neither 158 nor 159.
             tstand a = speciesrow(1, 1, 1, 2), b = speciesrow(2, 10, 1, 3);
             a.hoardh = a.hoard = 50;
             b.hoardh = 60;
             return std::vector{a, b, cleanspecies(3)};
         },
         {{158, 0, 50, "Pine"}, {236, 0, 0, "Bb"}, {236, 0, 0, "Gz"}}},
        {"an overstorey without stock; without participation it is not counted",
         [] {
             // With u = 0 the missing stock is still reported as 159, but the row after it gets no
             // 236, unlike the rows that follow an overstorey with participation in the case
             // above.
             return std::vector{speciesrow(1, 1, 1, 0), cleanspecies(2)};
         },
         {{159, 0, 0, "Pine"}}},
        {"a row without participation is not tested",
         [] {
             // Diameter, height, class and use are all given unlikely values. With u = 0 none of
             // them may lead to a finding, and the row must not disturb the sum of storey 2
             // either.
             tstand s = speciesrow(2, 1, 2, 0);
             s.d = 57;
             s.h = 50;
             s.b = 3;
             s.usage = 100;
             return std::vector{cleanspecies(1), s};
         },
         {}},
        {"site class 1 declared as 2",
         [] {
             // Finding 247 carries the class worked out from age and height, here 1, and not the
             // declared 2.
             tstand s = cleanspecies();
             s.b = 2;
             return std::vector{s};
         },
         {{247, 1, 0, "Pine"}}},
        {"below class 4's height is class 5",
         [] {
             // A height under all four tabulated class heights counts as class 5, which then
             // differs from the declared class.
             tstand s = cleanspecies();
             s.h = 2;
             return std::vector{s};
         },
         {{247, 5, 0, "Pine"}}},
        {"seed origin on a coppice kind",
         [] { return std::vector{cleanspecies()}; },
         {{248, 0, 0, "Pine"}},
         [](tpodrec &r) { r.vp = 2; }},
        {"only a leading row of more than 4 tenths is tested",
         [] {
             // The shares add up to 10, so no sum is reported. The second row has 6 tenths and an
             // origin that does not suit kind 2, but the row in front has just 4, so no origin is
             // tested.
             tstand a = cleanspecies(1), b = cleanspecies(2);
             a.u = 4;
             b.u = 6;
             return std::vector{a, b};
         },
         {},
         [](tpodrec &r) { r.vp = 2; }},
        {"an unknown origin is not tested",
         [] {
             // Origins outside 1 to 5 fit every kind tried in the predicate test below, so 6
             // passes even on kind 2.
             tstand s = cleanspecies();
             s.pr = 6;
             return std::vector{s};
         },
         {},
         [](tpodrec &r) { r.vp = 2; }},
    };
    runcases(cases);
}

TEST_F(SpeciesCasesTest, ParticipationSumsPerStorey)
{
    // Puts the given shares into one storey behind a clean first row, which keeps the rest of the
    // stand in order. Numbering goes on from the rows already present: the first share becomes row
    // 2, the next row 3.
    const auto storey = [](int32_t et, std::vector<int32_t> parts) {
        std::vector<tstand> rows{cleanspecies(1)};
        for (int32_t u : parts) {
            tstand s = speciesrow(int32_t(rows.size()) + 1, 1, et, u);
            s.hoard = 10; // an overstorey with stock
            rows.push_back(s);
        }
        return rows;
    };
    const std::vector<tcase> cases{
        {"a row without participation adds nothing",
         [] {
             return std::vector{cleanspecies(1), speciesrow(2, 1, 2, 0)};
         },
         {}},
        {"storey 2 short of 10",
         [] {
             // 6 + 3 = 9. Finding 244 carries the sum and does not name the storey.
             tstand a = cleanspecies(1), b = cleanspecies(2);
             a.u = 6;
             b.u = 3;
             return std::vector{a, b};
         },
         {{244, 9}}},
        {"storey 3 with 20",
         [&] {
             return storey(3, {10, 10});
         },
         {{244, 20}}},
        {"storey 4 with 10 and 10",
         [&] {
             // Storeys 4 and 5 may hold several full sets of ten: 10 + 10 and 10 + 10 + 10 pass,
             // while 10 + 15 = 25 is reported. Storey 3 has no such freedom, as its 20 above
             // shows.
             return storey(4, {10, 10});
         },
         {}},
        {"storey 5 with 30",
         [&] {
             return storey(5, {10, 10, 10});
         },
         {}},
        {"storey 5 with 25",
         [&] {
             return storey(5, {10, 15});
         },
         {{244, 25}}},
        {"the overstorey is not summed", [&] { return storey(1, {7}); }, {{236, 0, 0, "Bb"}}},
    };
    runcases(cases);
}

TEST_F(SpeciesCasesTest, StockAgainstTheTables)
{
    // Table 1 at 8 m: 88 m³/ha at full density.
    ASSERT_EQ(stockvalue(1, 8), 88.0f);
    // The share of branches in percent of the stock. It is read from the table so that the cases
    // below stay consistent with it.
    const float k = branchvalue(1, 8);
    ASSERT_GT(k, 0);
    // Builds an 8 m stand whose stock with branches agrees with its stock, so a case upsets one
    // comparison at a time. With a share of 19 %, for instance, a hoard of 88 would give 1.19 * 88
    // = 104.72, stored as 105. hoardh is held against the table, hoard against hoardh times the
    // area, and hoardm = 2 marks stock that is not from the tables.
    const auto stand = [k](double hoardh, double hoard, int32_t hoardm = 0) {
        tstand s = cleanspecies();
        s.h = 8;
        s.hoardm = hoardm;
        s.hoardh = hoardh;
        s.hoard = hoard;
        s.hoardk = std::lround((double(k) / 100 + 1) * hoard);
        return s;
    };
    const double withbranches = (double(k) / 100 + 1) * 88;
    const std::string branches = std::to_string(std::lround(withbranches)) + w("куб.м.за Pine"_w);
    const std::string expected = w("88.0куб.м. за Pine"_w);
    // 96 / 88 is 1.091 and passes, 97 / 88 is 1.102 and gives 235. With hoardh 88 a hoard of 98 is
    // still accepted and 99 gives 241; a documented area of 2 makes 88 * 2 = 176 fit as well.
    const std::vector<tcase> cases{
        {"9 % above the expected stock", [=] { return std::vector{stand(96, 96)}; }, {}},
        {"10.2 % above", [=] { return std::vector{stand(97, 97)}; }, {{235, 0, 97, expected}}},
        {"half the density halves the expected stock",
         [=] {
             // Density is in tenths: 88 * 5 / 10 = 44 is the expected stock, so this stand matches
             // exactly.
             tstand s = stand(44, 44);
             s.p = 5;
             return std::vector{s};
         },
         {}},
        {"stock 10 m³ over the drawn area's", [=] { return std::vector{stand(88, 98)}; }, {}},
        {"stock 11 m³ over", [=] { return std::vector{stand(88, 99)}; }, {{241, 0, 99, expected}}},
        {"stock that fits the documented area",
         [=] { return std::vector{stand(88, 176)}; },
         {},
         [](tpodrec &r) { r.larea = 2; }},
        {"stock with branches 21 m³ off",
         [=] {
             // hoard and hoardh stay right, so only the stock with branches differs. The finding
             // carries the stated amount, its text the expected one.
             tstand s = stand(88, 88);
             s.hoardk = std::lround(withbranches) + 21;
             return std::vector{s};
         },
         {{242, 0, double(std::lround(withbranches) + 21), branches}}},
        {"stock not from the tables is not compared, but its use is",
         [=] {
             // 200 against 88 would give 235 if the tables applied. The use of 5 exceeds the hoard
             // of 0, and that is reported whatever the source of the stock.
             tstand s = stand(200, 0, 2);
             s.hoardk = 0;
             s.usage = 5;
             return std::vector{s};
         },
         {{245, 0, 0, w("за Pine"_w)}}},
        {"use with branches above the stock with branches",
         [=] {
             // One unit above hoardk is the smallest excess, so equality is the limit for use with
             // branches.
             tstand s = stand(88, 88, 2);
             s.usagek = s.hoardk + 1;
             return std::vector{s};
         },
         {{245, 0, 0, w("за Pine"_w)}}},
        {"kind 21 is not tested for stock",
         [=] {
             // Nearly the stand from above, but with stock from the tables. Kind 21 drops both the
             // table comparison and the test of use against stock.
             tstand s = stand(200, 0);
             s.hoardk = 0;
             s.usage = 5;
             return std::vector{s};
         },
         {},
         [](tpodrec &r) { r.vp = 21; }},
        {"an exempt species may use more than its stock",
         [=] {
             // Species 21 is one of those stockuseexempt accepts, so no 245 is expected.
             tstand s = cleanspecies();
             s.dv = 21;
             s.h = 3;
             s.w = 0;
             s.usage = 5;
             return std::vector{s};
         },
         {}},
    };
    runcases(cases);
}

TEST_F(SpeciesCasesTest, FutureCompositionAgainstTheSite)
{
    const auto clean = [] { return std::vector{cleanspecies()}; };
    // The shares of the composition must add up to 10, else 249 carries the sum: 6 + 3 = 9, or 6
    // when the 4 of row 16 is ignored. A sum of zero is not reported. For site type 151 the 249
    // still appears, which shows that the row was read and just the suitability test was left out.
    const std::vector<tcase> cases{
        {"a species that does not suit the site", clean, {{243, 0, 0, "Spruce"}}, {}, {{1, 40, 10}}},
        {"a species that suits it", clean, {}, {}, {{1, 10, 10}}},
        {"a species of the present stand",
         [] {
             // Species 40 is refused in the first case. Here a present row of it, even with u = 0,
             // is enough to make it acceptable.
             return std::vector{cleanspecies(1), speciesrow(2, 40, 2, 0)};
         },
         {},
         {},
         {{1, 40, 10}}},
        {"an unknown species suits no site", clean, {{243}}, {}, {{1, 99, 10}}},
        {"rows 0 and 15 count; 9 tenths", clean, {{249, 9}}, {}, {{0, 10, 6}, {15, 10, 3}}},
        {"row 16 is not read", clean, {{249, 6}}, {}, {{0, 10, 6}, {16, 10, 4}}},
        {"no participation, no test", clean, {}, {}, {{1, 40, 0}}},
        {"site types 151-155 take any species",
         clean,
         {{249, 6}},
         [](tpodrec &r) { r.mestoraste = 151, r.naklon = 8, r.depth = 3, r.kamen = 3; },
         {{1, 40, 6}}},
    };
    runcases(cases);
}

TEST(SpeciesRules, ExemptSpeciesAndOriginKinds)
{
    // The codes are single values and not ranges: 123 lies between two exempt species and is not
    // exempt.
    for (int32_t dv : {21, 27, 66, 74, 122, 124, 132, 133, 134, 146, 147, 148, 149})
        EXPECT_TRUE(stockuseexempt(dv)) << dv;
    for (int32_t dv : {0, 1, 123, 150})
        EXPECT_FALSE(stockuseexempt(dv)) << dv;

    // Kind 2 fits origin 3 but neither 1 nor 2, which is what the stands with finding 248 rest on.
    // Kind 47 fits both origins 1 and 5.
    struct {
        int32_t pr, vp;
        bool fits;
    } cases[] = {
        {1, 1, true},  {1, 2, false}, {1, 47, true}, {2, 14, true}, {2, 2, false},
        {3, 2, true},  {3, 1, false}, {4, 3, true},  {4, 2, false}, {5, 8, true},
        {5, 9, false}, {5, 47, true}, {0, 99, true}, {6, 99, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(originfitskind(c.pr, c.vp), c.fits) << c.pr << " " << c.vp;
}

// The species table is re-grouped whenever its object opens it.
TEST_F(SpeciesRulesTest, SpeciesTableIsRegroupedWhenOpened)
{
    const fs::path folder = dir / "program";
    fs::create_directories(folder);
    // The group stored before opening and the one expected afterwards. The last entries, such as
    // 95 with group 7, must keep their value.
    struct {
        int32_t dv, before, after;
    } cases[] = {
        {12, 1, 13},  {94, 2, 13},  {108, 2, 13}, {280, 2, 13}, {21, 0, 21},  {148, 3, 21},
        {149, 3, 21}, {168, 3, 21}, {288, 3, 21}, {66, 4, 65},  {159, 4, 65}, {279, 4, 65},
        {17, 5, 11},  {201, 5, 11}, {1, 1, 1},    {95, 7, 7},   {150, 8, 8},  {169, 9, 9},
    };
    {
        // The table lives in a block of its own so that it is closed before tdvfile opens the same
        // file.
        const std::vector<tdefrec> cols{{"DV", db::FieldType::Numeric, 0, 3},
                                        {"NAME", db::FieldType::Character, 30, 0},
                                        {"SNAME", db::FieldType::Character, 8, 0},
                                        {"DV1", db::FieldType::Numeric, 0, 3}};
        db::Table::create(folder / "NDV.dbf", cols);
        db::Table t(folder / "NDV.dbf");
        for (const auto &c : cases) {
            t.append();
            t.setinteger("DV", c.dv);
            t.setstring("NAME", std::to_string(c.dv));
            t.setinteger("DV1", c.before);
            t.post();
        }
    }
    tdvfile species(enginepath(folder / "NDV"));
    for (const auto &c : cases) {
        std::string name, shortname;
        // Starts at a value no case expects, so a call that leaves the group unset fails.
        int32_t group = -1;
        ASSERT_TRUE(species.info(c.dv, name, shortname, group)) << c.dv;
        EXPECT_EQ(group, c.after) << c.dv;
    }
    // In the file itself, for every other reader.
    {
        // Reads past tdvfile while that object is still open, so the new groups must already be in
        // the file and not wait for its closing.
        db::Table file(folder / "NDV.dbf", db::Table::Mode::readonly);
        for (const auto &c : cases) {
            ASSERT_TRUE(file.locate("DV", {std::to_string(c.dv)}));
            EXPECT_EQ(file.asinteger("DV1"), c.after) << c.dv;
        }
    }

    // A table already in line is not written again, not even its header's
    // date: the program folder may be read-only, and its files stay as
    // installed.
    const fs::path path = folder / "NDV.dbf";
    {
        // Opening for both reading and writing keeps the contents; output alone would empty the
        // file. Bytes 1 to 3 of a dBASE header hold the date of the last update, so an old date
        // there gives away any later write. The block closes the stream before the file is read.
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(1);
        const char olddate[3] = {99, 1, 2};
        f.write(olddate, 3);
    }
    const auto read = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = read();
    {
        // Opened and closed within the block, so a write on closing would also show in the byte
        // comparison.
        tdvfile again(enginepath(folder / "NDV"));
    }
    EXPECT_EQ(read(), before);
}

} // namespace
