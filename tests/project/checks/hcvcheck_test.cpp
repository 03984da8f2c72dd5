/*
 * Runs checkhcv on small projects and reads finding 233 back from the error table. row() writes a
 * sub-compartment's table row, draw() puts a square of the same name on the map, and values() or
 * count() collect what the check left. The project is opened before the rows are written, and a
 * contour without a row gives no finding. The last test reaches the check through runchecks, after
 * registerhcvcheck() has filled the shared hook.
 */
#include "project/checks/hcvcheck.h"

#include "tests/project/checkfixture.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "project/tables/otdpod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using projecttest::checktest;
using projecttest::tfinding;

class HcvCheckTest : public checktest
{
  protected:
    void TearDown() override
    {
        // registerhcvcheck() sets this shared hook; left set, it would let the check run in later
        // tests that call runchecks.
        sitecheckhooks().checkhcv = nullptr;
        checktest::TearDown();
    }
    // The row of a sub-compartment named in Windows-1251.
    void row(std::string_view otdel, std::string_view pod, std::vector<int32_t> pred, int32_t vp,
             int32_t naklon)
    {
        tpodbfile t(at("map.a"), "AB");
        tpodrec rec;
        t.readrec(otdel, pod, false, rec);
        // The copy has no bound of its own, so the list must fit in rec.pred; slots past its end
        // keep what readrec left there.
        std::copy(pred.begin(), pred.end(), rec.pred.begin());
        rec.vp = vp;
        rec.naklon = naklon;
        t.writerec(otdel, pod, false, rec);
    }
    // One square per sub-compartment, named in Windows-1251 and drawn in MIK.
    void draw(std::string_view otdel, std::string_view pod, float x)
    {
        square(otdel, wintomik(pod), x, 0, 10);
    }
    // The IPARA of each finding 233 of the sub-compartment, ascending.
    std::vector<int32_t> values(const std::vector<tfinding> &all, std::string_view otdel,
                                std::string_view pod)
    {
        // Names are compared in their normalised form, and sorting makes {1, 4} independent of the
        // order of the findings.
        std::vector<int32_t> out;
        for (const tfinding &f : all)
            if (f.cod == 233 && f.otdel == normotdel(otdel) && f.pod == normpod(pod))
                out.push_back(f.ipara);
        std::sort(out.begin(), out.end());
        return out;
    }
    int32_t count(int32_t code)
    {
        const std::vector<tfinding> all = findings();
        return int32_t(
            std::count_if(all.begin(), all.end(), [&](const tfinding &f) { return f.cod == code; }));
    }
};

TEST_F(HcvCheckTest, DesignationsAndTerrainCallForTheirValues)
{
    struct tcase {
        std::string_view pod; // Windows-1251
        std::vector<int32_t> pred;
        int32_t vp, naklon;
        std::vector<int32_t> expected;
    };
    // IPARA 1 comes from the designations and 4 from the terrain, and different codes answer them:
    // in "к" 204 covers the slope of 31 but leaves 1 for designation 4, while in "л" 201 covers
    // designation 6 but leaves 4 for vp 6. A slope of 30 still gives nothing.
    const std::vector<tcase> cases{
        {"а"_w, {2, 201}, 0, 0, {}},
        {"б"_w, {2}, 0, 0, {1}},
        {"в"_w, {0, 0, 0, 0, 0, 0, 0, 0, 0, 80}, 0, 0, {1}},
        {"г"_w, {9, 3}, 0, 0, {1}},
        {"д"_w, {5, 7, 200, 202}, 0, 0, {}},
        {"е"_w, {}, 0, 31, {4}},
        {"ж"_w, {}, 0, 30, {}},
        {"з"_w, {204}, 0, 45, {}},
        {"и"_w, {}, 6, 0, {4}},
        {"й"_w, {2}, 6, 0, {1, 4}},
        {"к"_w, {4, 204}, 0, 31, {1}},
        {"л"_w, {201, 6}, 6, 0, {4}},
        {"2а"_w, {2}, 0, 0, {1}}, // begins with a digit but is no number
        {"0"_w, {2}, 0, 0, {1}},  // a number below 1
        {"2"_w, {2}, 6, 40, {}},  // a numbered unit
        {"*м"_w, {2}, 6, 40, {}},
    };
    openproject();
    float x = 0;
    for (const tcase &k : cases) {
        row("1", k.pod, k.pred, k.vp, k.naklon);
        draw("1", k.pod, x += 20);
    }
    checkhcv(*map, nullptr, table());
    const std::vector<tfinding> all = findings();
    for (const tcase &k : cases)
        EXPECT_EQ(values(all, "1", k.pod), k.expected) << k.pod;
    // Nine rows give one finding and "й" gives two; the total also catches findings under names
    // not looked up above.
    EXPECT_EQ(count(233), 11);
}

TEST_F(HcvCheckTest, PartsAndExcludedCompartmentsAndRepeatedRuns)
{
    openproject();
    // Two parts of one sub-compartment, then the same name in the next compartment.
    row("1", "а"_w, {2}, 0, 0);
    draw("1", "а"_w, 0);
    draw("1", "а"_w, 20);
    row("2", "а"_w, {2}, 0, 0);
    draw("2", "а"_w, 40);
    // Would give both 1 and 4 if the leading "*" did not exclude the compartment.
    row("*3", "а"_w, {2}, 6, 0);
    draw("*3", "а"_w, 60);
    table().append(terror(111, normotdel("1"), normpod("а"_w), 0, 0, 0, 5, 0, {}, {}, {}));

    // The second run has to replace the findings of the first, otherwise the count would be 4.
    for (int run = 0; run < 2; ++run)
        checkhcv(*map, nullptr, table());
    const std::vector<tfinding> all = findings();
    EXPECT_EQ(values(all, "1", "а"_w), std::vector<int32_t>{1});
    EXPECT_EQ(values(all, "2", "а"_w), std::vector<int32_t>{1});
    EXPECT_EQ(count(233), 2);
    EXPECT_EQ(count(111), 1); // another check's finding stays
}

TEST_F(HcvCheckTest, MissingRowsAndMissingProjectGiveNoFindings)
{
    draw("1", "а"_w, 0);
    checkhcv(*map, nullptr, table());
    EXPECT_EQ(count(233), 0);
    // No table was made under an empty code.
    EXPECT_FALSE(projecttest::fs::exists(dir / "po.dbf"));
    EXPECT_FALSE(projecttest::fs::exists(dir / "po.DBF"));

    openproject();
    checkhcv(*map, nullptr, table());
    EXPECT_EQ(count(233), 0);
}

TEST_F(HcvCheckTest, RegisteredCheckRunsInTheCheckRun)
{
    openproject();
    row("1", "а"_w, {3}, 0, 0);
    draw("1", "а"_w, 0);
    runchecks(*map, nullptr, false);
    EXPECT_EQ(count(233), 0);
    errors.reset();

    registerhcvcheck();
    runchecks(*map, nullptr, false);
    EXPECT_EQ(values(findings(), "1", "а"_w), std::vector<int32_t>{1});
}

} // namespace
