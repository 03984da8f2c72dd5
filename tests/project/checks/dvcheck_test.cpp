// The check of a species row as its dialog runs it: stock, site class and
// admissible height with the fields they mark, case by case over the national
// tables, and the same rows through the check run, which must agree.
#include "project/checks/dvcheck.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "project/checks/yieldtables.h"
#include "tests/project/sitefixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using projecttest::sitetest;
using projecttest::tsitefinding;
using projecttest::tstand;

// Extends the site fixture with one extra species row and a base input. A test copies the base and
// changes only the fields it is about, so a result that moves can be traced to that change.
class DvCheckTest : public sitetest
{
  protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the row below is appended to the NDV.dbf in
        // its folder.
        sitetest::SetUp();
        // A species with a height-diameter table of its own, in group 1.
        db::Table t(dir / "NDV.dbf");
        t.append();
        t.setinteger("DV", 289);
        t.setstring("NAME", "Own");
        t.setstring("SNAME", "Ow");
        // Group 1 is also the group of the pine, so species 289 shares the pine's group while its
        // height limits come from its own table.
        t.setinteger("DV1", 1);
        t.post();
    }

    // Pine of seed origin, second storey, 3 m high at age 10 with D 24: on
    // table 1 that is 15 m3/ha at full share and density, 33 % branches,
    // site class 3, and a height below the diameter's range.
    static tdvcheckinput pine()
    {
        // The three stock figures are chosen to agree with the computed ones: 15 * 3.5 = 52.5
        // becomes 50, and 50 * 1.33 = 66.5 becomes 70. The declared site class 3 agrees as well,
        // so an unchanged row has only its height marked.
        tdvcheckinput in;
        in.dv = 1;
        in.pr = 1;
        in.et = 2;
        in.u = 10;
        in.p = 10;
        in.h = 3;
        in.w = 10;
        in.d = 24;
        in.b = 3;
        in.hoardm = 0;
        in.xa = 3.5;
        in.larea = 3;
        in.hoard = 50;
        in.hoardh = 15;
        in.hoardk = 70;
        return in;
    }
};

using M = tdvmark;

TEST_F(DvCheckTest, StockToTheAreasRoundedAsTheRowsAre)
{
    // Every expected figure below is worked out from these two table values. If the tables change,
    // the test stops here rather than failing in each case with numbers that are harder to trace.
    ASSERT_EQ(stockvalue(1, 3), 15.0f);
    ASSERT_EQ(branchvalue(1, 3), 33.0f);
    // The two areas and the share are the input and the rest is expected output. The whole figures
    // follow from xa and the forested ones from larea, which is why the pairs are equal where both
    // areas are.
    struct tcase {
        const char *what;
        double xa, larea;
        int32_t u;
        double perhectare, whole, wholebranches, forested, forestedbranches;
    };
    // Branches are added to the stock after it has been rounded, and the sum is rounded again. The
    // third case shows it: 22.5 is 4.5 fives, which goes to 4 and gives 20, then 20 * 1.33 = 26.6
    // gives 25, while 22.5 * 1.33 = 29.9 would have given 30. The step is five at 46.55 and ten at
    // 53.2.
    const tcase cases[] = {
        {"52.5 to the nearest ten, kept; 66.5 with branches to ten", 3.5, 3, 10, 15, 50, 70, 45, 60},
        {"46.5 to the nearest five", 3.1, 3.1, 10, 15, 45, 60, 45, 60},
        {"22.5 is a half: to the even 20; 26.6 with branches to five", 1.5, 1.5, 10, 15, 20, 25, 20, 25},
        {"37.5 is a half: to the even 40; 53.2 with branches to ten", 2.5, 2.5, 10, 15, 40, 50, 40, 50},
        {"35 with branches 46.55 stays with fives", 7.0 / 3, 7.0 / 3, 10, 15, 35, 45, 35, 45},
        {"no area: no stock on it, per hectare still", 0, 0, 10, 15, 0, 0, 0, 0},
        {"half the share", 4, 2, 5, 7.5, 30, 40, 15, 20},
    };
    for (const tcase &k : cases) {
        SCOPED_TRACE(k.what);
        tdvcheckinput in = pine();
        in.xa = k.xa;
        in.larea = k.larea;
        in.u = k.u;
        const tdvcheckresult r = dvcheck(in);
        EXPECT_TRUE(r.stockcomputed);
        EXPECT_EQ(r.stocktable, 1);
        EXPECT_EQ(r.branch, 33.0f);
        // The stock per hectare stays unrounded, such as 7.5 at half the share, whereas the
        // figures for the areas are whole multiples of five and can be compared exactly.
        EXPECT_DOUBLE_EQ(r.perhectare, k.perhectare);
        EXPECT_EQ(r.whole, k.whole);
        EXPECT_EQ(r.wholebranches, k.wholebranches);
        EXPECT_EQ(r.forested, k.forested);
        EXPECT_EQ(r.forestedbranches, k.forestedbranches);
    }
}

TEST_F(DvCheckTest, LabelsInTheirWords)
{
    struct tcase {
        const char *what;
        tdvcheckinput in;
        const char *stock, *formula, *site, *height;
    };
    // Here the label prints a rounded 8 but the product uses the unrounded value: 7.5 * 4 = 30,
    // not 8 * 4 = 32. The figure with branches is 30 * 1.33 = 39.9, shown as 40.
    tdvcheckinput half = pine();
    half.u = 5;
    half.xa = 4;
    tdvcheckinput other = pine();
    // Another stock method empties both stock labels but leaves the site class and height labels
    // as they were.
    other.hoardm = 2;
    tdvcheckinput unknown = pine();
    // A species that is not found still gets its stock and site labels, filled with zeros and a
    // branch factor of 1.00. Only the height label is empty.
    unknown.dv = 99;
    tdvcheckinput fits = pine();
    // A height of 15 lies within 6 to 25, so the height label is empty. The stock follows the new
    // height: 222 * 3.5 = 777 becomes 780, and 780 * 1.16 = 904.8 becomes 900.
    fits.h = 15;
    const tcase cases[] = {
        {"the pine", pine(), "Изчислен запас    през 1 Pine индекс=1 запас при 10=15 запас на ха 15",
         "Изчислен запас 15*3.5 = 50, с клони 50*1.33=70", "Изчислен бонитет през 1 Pine индекс=1 бонитет=3",
         // The "a" of the first word is a Latin letter.
         "Изчислен\x61 височина от 6 до 25"},
        {"half the share", half, "Изчислен запас    през 1 Pine индекс=1 запас при 10=15 запас на ха 8",
         "Изчислен запас 8*4.0 = 30, с клони 30*1.33=40", "Изчислен бонитет през 1 Pine индекс=1 бонитет=3",
         "Изчислен\x61 височина от 6 до 25"},
        {"stock of another method", other, "", "", "Изчислен бонитет през 1 Pine индекс=1 бонитет=3",
         "Изчислен\x61 височина от 6 до 25"},
        {"an unknown species", unknown, "Изчислен запас    през 0  индекс=0 запас при 10=0 запас на ха 0",
         "Изчислен запас 0*3.5 = 0, с клони 0*1.00=0", "Изчислен бонитет през 0  индекс=0 бонитет=0", ""},
        {"a height within the range", fits,
         "Изчислен запас    през 1 Pine индекс=1 запас при 10=222 запас на ха 222",
         "Изчислен запас 222*3.5 = 780, с клони 780*1.16=900",
         "Изчислен бонитет през 1 Pine индекс=1 бонитет=1", ""},
    };
    for (const tcase &k : cases) {
        SCOPED_TRACE(k.what);
        const tdvcheckresult r = dvcheck(k.in);
        // The labels are CP1251 text while the expected strings are written in UTF-8, so they are
        // converted before the comparison.
        EXPECT_EQ(r.stocklabel, cp1251::fromutf8(k.stock));
        EXPECT_EQ(r.formulalabel, cp1251::fromutf8(k.formula));
        EXPECT_EQ(r.sitelabel, cp1251::fromutf8(k.site));
        EXPECT_EQ(r.heightlabel, cp1251::fromutf8(k.height));
    }
}

TEST_F(DvCheckTest, FieldsThatDisagreeAreMarked)
{
    // The order of these fields matters, because the cases fill them by position. Fields left out
    // stay at none, so {F, none, red} marks h and b and expects the other five to be unmarked.
    struct tmarks {
        M h = M::none, w = M::none, b = M::none, u = M::none, hoard = M::none, hoardh = M::none,
          hoardk = M::none;
    };
    struct tcase {
        const char *what;
        // Receives a fresh copy of the pine, so the cases do not depend on each other or on their
        // order.
        std::function<void(tdvcheckinput &)> change;
        tmarks marks;
    };
    const M F = M::fuchsia;
    const std::vector<tcase> cases{
        {"the pine: only the height", [](tdvcheckinput &) {}, {F}},
        {"a height in range",
         [](tdvcheckinput &in) {
             // Raising the height also raises the computed site class and stock, so the declared
             // values have to follow or they would be marked instead: 105 * 3.5 = 367.5 becomes
             // 370.
             in.h = 9;
             in.b = 1;
             in.hoardh = 105;
             in.hoard = 370;
             in.hoardk = 440;
         },
         {}},
        {"site class 2 declared, 3 found", [](tdvcheckinput &in) { in.b = 2; }, {F, M::none, M::red}},
        {"age beyond the table",
         [](tdvcheckinput &in) {
             // The declared site class is cleared together with the age, so that the marks
             // expected are those of the height and the age alone.
             in.w = 999;
             in.b = 0;
         },
         {F, F}},
        {"stock per hectare off by one",
         [](tdvcheckinput &in) { in.hoardh = 16; },
         {F, M::none, M::none, M::none, M::none, F}},
        {"stock within 10.1 of the whole area", [](tdvcheckinput &in) { in.hoard = 40; }, {F}},
        {"stock within 10.1 of the forested area only", [](tdvcheckinput &in) { in.hoard = 39; }, {F}},
        {"stock off both", [](tdvcheckinput &in) { in.hoard = 34; }, {F, M::none, M::none, M::none, F}},
        {"stock with branches within 20.1 of the forested area",
         [](tdvcheckinput &in) { in.hoardk = 45; },
         {F}},
        {"stock with branches off both",
         [](tdvcheckinput &in) { in.hoardk = 39; },
         {F, M::none, M::none, M::none, M::none, M::none, F}},
        {"another method: stock fields never marked",
         [](tdvcheckinput &in) {
             // The value 999 is far from the computed 15, 50 and 70 and would be marked under
             // method 0. That it is not shows the comparison is skipped, not passed.
             in.hoardm = 2;
             in.hoard = in.hoardh = in.hoardk = 999;
         },
         {F}},
        {"no density: stock 0 against the fields",
         [](tdvcheckinput &in) { in.p = 0; },
         {F, M::none, M::none, M::none, F, F, F}},
        {"no density, no stock: nothing to differ",
         [](tdvcheckinput &in) {
             // The counterpart of the case before: the computed stock is 0 in both, and here the
             // fields hold 0 too, so they agree.
             in.p = 0;
             in.hoard = in.hoardh = in.hoardk = 0;
         },
         {F}},
        {"overstorey with a share and stock", [](tdvcheckinput &in) { in.et = 1; }, {F, M::none, M::none, F}},
        {"overstorey without stock",
         [](tdvcheckinput &in) {
             in.et = 1;
             in.u = 0;
             in.hoard = 0;
         },
         // Without a share no stock is computed, so the others agree at 0.
         {F, M::none, M::none, M::none, F, F, F}},
        {"no diameter: no height range",
         [](tdvcheckinput &in) {
             // The height of 3 is marked in the other cases that keep it, but without a diameter
             // there is no range to hold it against.
             in.d = 0;
             in.hoard = in.hoardh = in.hoardk = 0;
         },
         {}},
    };
    for (const tcase &k : cases) {
        SCOPED_TRACE(k.what);
        tdvcheckinput in = pine();
        k.change(in);
        const tdvcheckresult r = dvcheck(in);
        EXPECT_EQ(r.h, k.marks.h);
        EXPECT_EQ(r.w, k.marks.w);
        EXPECT_EQ(r.b, k.marks.b);
        EXPECT_EQ(r.u, k.marks.u);
        EXPECT_EQ(r.hoard, k.marks.hoard);
        EXPECT_EQ(r.hoardh, k.marks.hoardh);
        EXPECT_EQ(r.hoardk, k.marks.hoardk);
    }
}

TEST_F(DvCheckTest, OwnHeightTablesOfSpecies289)
{
    tdvcheckinput in = pine();
    in.dv = 289;
    // A height of 1 is below the range of both tables, so the result carries limits that show
    // which table was used.
    in.h = 1;
    int32_t low = 0, high = 0, grouplow = 0, grouphigh = 0;
    // The calls return false for a height outside the range and still fill in the limits, which
    // are compared below.
    ASSERT_FALSE(heightrange(289, 1, 24, 1, low, high));
    ASSERT_FALSE(heightrange(1, 1, 24, 1, grouplow, grouphigh));
    // If species 289 and its group had the same limits, the test could not tell the species' own
    // table from the group's, so it requires them to differ.
    ASSERT_NE(std::pair(low, high), std::pair(grouplow, grouphigh));
    const tdvcheckresult r = dvcheck(in);
    EXPECT_EQ(r.group, 1);
    EXPECT_TRUE(r.heightoutside);
    EXPECT_EQ(r.heightlow, low);
    EXPECT_EQ(r.heighthigh, high);
}

// The dialog and the check run read the same tables: the site class, the
// height range and the stock per hectare of each row come out the same.
TEST_F(DvCheckTest, AgreesWithTheCheckRun)
{
    // Five heights, three diameters and three ages give 45 stands, a mix meant to reach rows
    // inside and outside the tables' ranges.
    std::vector<tstand> stands;
    for (double h : {3.0, 7.9, 9.0, 15.0, 22.5})
        for (int32_t d : {8, 24, 40})
            for (int32_t w : {10, 30, 60}) {
                tstand s = cleanspecies();
                s.h = h;
                s.d = d;
                s.w = w;
                // Any site class the run finds therefore differs from the declared one and has to
                // be reported, which turns the finding into a way to read the class.
                s.b = 9; // never a site class
                s.p = 8;
                s.u = 10;
                s.hoardm = 0;
                // With nothing declared, a computed stock per hectare above 1 differs from the
                // field and is reported, so its value can be read from the finding.
                s.hoardh = 0;
                stands.push_back(s);
            }
    for (size_t i = 0; i < stands.size(); ++i) {
        tpodrec row = cleanrow();
        row.xa = 2.5;
        row.larea = 2;
        // Each stand gets a compartment number of its own, i + 1, by which its findings are picked
        // out after the single run over all stands.
        subcompartment(std::to_string(i + 1), "a", row, {stands[i]});
    }
    auto found = runall();
    for (size_t i = 0; i < stands.size(); ++i) {
        const tstand &s = stands[i];
        SCOPED_TRACE(::testing::Message() << "H " << s.h << " D " << s.d << " W " << s.w);
        tdvcheckinput in;
        in.dv = s.dv, in.pr = s.pr, in.et = s.et, in.u = s.u, in.p = s.p, in.h = s.h, in.w = s.w, in.b = s.b,
        in.d = s.d, in.hoardm = s.hoardm;
        // Both areas must repeat those set on the rows above, or the two checks would be given
        // different input.
        in.xa = 2.5;
        in.larea = 2;
        const tdvcheckresult r = dvcheck(in);
        const std::vector<tsitefinding> &list = found[normotdel(std::to_string(i + 1))];
        const auto of = [&](int32_t code) {
            std::vector<tsitefinding> v;
            for (const tsitefinding &f : list)
                if (f.cod == code)
                    v.push_back(f);
            return v;
        };
        // Site class: the run reports a class found that differs from B.
        const auto site = of(247);
        // A class of 0 means none was found, and then the run must stay silent too.
        if (r.siteclass > 0) {
            ASSERT_EQ(site.size(), 1u);
            EXPECT_EQ(site[0].ipara, r.siteclass);
            EXPECT_EQ(r.b, M::red);
        } else {
            EXPECT_TRUE(site.empty());
        }
        // Height: the same rows out of range, with the same range.
        const auto height = of(255);
        // Besides agreeing on whether the height is out of range, the run must report it just once
        // per row.
        ASSERT_EQ(height.size(), r.heightoutside ? 1u : 0u);
        if (r.heightoutside) {
            // Built from the dialog's limits, so 6 and 25 give " от 6м. до 25 ". Only this part of
            // the finding's text is compared.
            const std::string range = std::string(" от "_w) + std::to_string(r.heightlow) +
                                      std::string("м. до "_w) + std::to_string(r.heighthigh) + " ";
            EXPECT_NE(height[0].spara.find(range), std::string::npos) << height[0].spara;
        }
        // Stock per hectare: the run words it with one decimal.
        const auto stock = of(235);
        // For a stock of 1 or less nothing is asserted about the run.
        if (r.perhectare > 1) {
            ASSERT_EQ(stock.size(), 1u);
            EXPECT_EQ(stock[0].spara, doubletostr(r.perhectare, 0, 1) + std::string("куб.м. за Pine"_w));
        }
    }
}

} // namespace
