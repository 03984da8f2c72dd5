/*
 * These tests write a balance table by hand, run the 1ГТ check over it and read back the findings
 * with code 167. The check pairs rows of the same VG, table 1 with 3 and table 2 with 4, and
 * reports each column that differs. The project has to be opened and the balance written before
 * the check runs. Findings of an earlier run are planted first, to show when the check clears them
 * and when it leaves them alone.
 */
#include "project/checks/gtcheck.h"

#include "tests/project/checkfixture.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "project/tables/projdbfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using projecttest::checktest;

struct tgtrow {
    int32_t vg, tnum;
    // Index 0 holds column C1 and index 8 holds C9.
    std::array<double, 9> c;
};

// A finding 167: POD, TABLE, IPARA and RPARA.
using tgtfinding = std::tuple<std::string, int32_t, int32_t, double>;

class GtCheckTest : public checktest
{
  protected:
    // The balance table as the 1ГТ report makes it.
    void balance(const std::vector<tgtrow> &rows)
    {
        using db::FieldType;
        // The columns C1 to C9 keep two decimals, so a difference of 0.01 survives being stored.
        std::vector<tdefrec> def{{"VG", FieldType::Numeric, 0, 3}};
        for (int i = 1; i <= 9; ++i)
            def.push_back({std::string("C").append(std::to_string(i)), FieldType::Numeric, 2, 10});
        def.push_back({"TNUM", FieldType::Numeric, 0, 3});
        // The name is derived from the map's path with the project's own naming function instead
        // of being spelled out here.
        const std::string name = tprojdbfile::tablename(at("map.a"), "AB", "OGF1") + ".dbf";
        db::Table::create(name, def);
        db::Table t(name, db::Table::Mode::readwrite);
        for (const tgtrow &r : rows) {
            t.append();
            t.setinteger("VG", r.vg);
            for (int i = 0; i < 9; ++i)
                t.setfloat(std::string("C").append(std::to_string(i + 1)), r.c[size_t(i)]);
            t.setinteger("TNUM", r.tnum);
            t.post();
        }
    }
    std::vector<tgtfinding> gtfindings()
    {
        std::vector<tgtfinding> out;
        Terrdbfile &t = table();
        for (t.dataset().first(); !t.dataset().eof(); t.dataset().next()) {
            terror e;
            t.readfields(e);
            if (e.cod == 167) {
                EXPECT_EQ(trimblanks(e.otdel), "");
                // The difference is rounded to hundredths because 30.01 - 30 is not exactly 0.01
                // in binary, and the tuples are compared for equality.
                out.emplace_back(trimblanks(e.pod), e.table, e.ipara, std::round(e.rpara * 100) / 100);
            }
        }
        // POD sorts as text, so "12" comes before "2", and expected lists have to follow that
        // order.
        std::sort(out.begin(), out.end());
        return out;
    }
    static constexpr std::array<double, 9> base{10, 20, 30, 40, 50, 60, 70, 80, 90};
    static std::array<double, 9> with(int column, double value)
    {
        // Columns count from 1: with(3, 30.01) changes index 2 and leaves the other eight at their
        // base values.
        std::array<double, 9> c = base;
        c[size_t(column - 1)] = value;
        return c;
    }
};

TEST_F(GtCheckTest, ComparesTablesOneWithThreeAndTwoWithFour)
{
    openproject();
    balance({
        {1, 1, with(3, 30.01)}, // a hundredth, the finest the table holds
        {1, 3, base},
        {2, 1, with(6, 61)}, // column 6 of tables 1 and 3 is not compared
        {2, 3, base},
        {2, 2, with(6, 58.5)}, // but of tables 2 and 4 it is
        {2, 4, base},
        {3, 1, with(1, 1)}, // no table 3 for the group
        {4, 1, with(2, 2)}, // 1 and 4 are no pair
        {4, 4, base},
        {7, 2, with(2, 2)}, // nor 2 and 3
        {7, 3, base},
        {5, 2, with(9, 100)},
        {5, 4, with(1, 11)},
        {6, 1, base},
        {6, 3, base},
        {12, 1, with(4, 39)},
        {12, 3, base},
    });
    // The first planted finding has the check's own code and must disappear, while the second has
    // another code and must survive.
    table().append(terror(167, {}, "99", 0, 1, 1, 5, 0, {}, {}, {}));
    table().append(terror(233, "    1", "       b", 0, 0, 1, 0, 0, {}, {}, {}));
    check1gt(*map, nullptr, table());
    // Each difference is the first table minus the second: VG 5 gives 10 - 11 = -1 in column 1 and
    // 100 - 90 = 10 in column 9.
    const std::vector<tgtfinding> expected{
        {"1", 1, 3, 0.01}, {"12", 1, 4, -1}, {"2", 2, 6, -1.5}, {"5", 2, 1, -1}, {"5", 2, 9, 10},
    };
    EXPECT_EQ(gtfindings(), expected);
    EXPECT_EQ(message(), "(none)");
    EXPECT_EQ(findings().size(), expected.size() + 1); // the other check's finding stays
}

TEST_F(GtCheckTest, WithoutTableThreeTheSpreadsheetIsMissing)
{
    struct tcase {
        const char *what;
        // False leaves the file uncreated, which is a different case from a table without rows.
        bool table;
        std::vector<tgtrow> rows;
    };
    const std::vector<tcase> cases{
        {"rows of 1, 2 and 4", true, {{1, 1, base}, {1, 2, base}, {1, 4, with(1, 0)}}},
        {"an empty table", true, {}},
        {"no table", false, {}},
    };
    for (const tcase &k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts from a fresh fixture, so that a balance table written by one case is
        // not found by the next.
        TearDown();
        SetUp();
        openproject();
        if (k.table)
            balance(k.rows);
        table().append(terror(167, {}, "1", 0, 1, 1, 5, 0, {}, {}, {}));
        check1gt(*map, nullptr, table());
        EXPECT_EQ(message(asker.asked().size() - 1), "Не е прочетен 1ГТ excel."_w);
        EXPECT_TRUE(gtfindings().empty()); // earlier findings are gone
    }
}

TEST_F(GtCheckTest, WithoutProjectNothingHappens)
{
    // With no project open the planted finding stays, unlike in the test above, where a missing
    // table still clears it.
    table().append(terror(167, {}, "1", 0, 1, 1, 5, 0, {}, {}, {}));
    check1gt(*map, nullptr, table());
    EXPECT_EQ(message(), "(none)");
    EXPECT_EQ(gtfindings().size(), 1u);
}

} // namespace
