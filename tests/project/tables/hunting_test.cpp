/*
 * Exercises the four hunting tables of a project, from the columns a new file gets to the rows
 * left by writes, area updates and reads. A table object is made from the map's path and the code
 * LZ and creates its file beside the map when there is none. Rows are then checked through a
 * separate read-only table on the same file, so the tests judge what reached the disk. Failures
 * are shown through the fixture's asker instead of being thrown, which is why several tests end by
 * checking that nothing was asked.
 */
#include "project/tables/hunting.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace projecttest;
using db::FieldType;

namespace
{

class HuntingTest : public tempfoldertest
{
  protected:
    void SetUp() override
    {
        tempfoldertest::SetUp();
        map = at("LZ_2024.A");
    }
    // Every row of a table file: the columns asked for, joined with "|".
    std::vector<std::string> rows(const std::string &file, std::vector<const char *> columns) const
    {
        // A table of its own, opened read-only, so the cursor and any cached rows of the object
        // under test play no part in the answer.
        db::Table t(dir / file, db::Table::Mode::readonly);
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next()) {
            std::string line;
            for (const char *c : columns)
                line.append(line.empty() ? "" : "|").append(t.asstring(c));
            out.push_back(line);
        }
        return out;
    }

    std::string map;
};

using Rows = std::vector<std::string>;

TEST_F(HuntingTest, TablesAreCreatedWithTheirColumnsAndTags)
{
    struct Case {
        const char *file;
        // The four classes have different constructors but one base, so each case carries a
        // function that makes its table from the map's path.
        std::function<std::unique_ptr<tprojdbfile>(const std::string &)> make;
        const char *columns;
        std::vector<std::string> tags;
    } cases[] = {
        {"LZLR.dbf",
         [](const std::string &m) { return std::make_unique<tlrdbfile>(m, "LZ"); },
         "NOMERR N4, NOMERC N4, TYPER C1, AREA N8, XA N6.1, NAMELR C60, USERLR C60",
         {"nomerr", "nomerc"}},
        {"LZLOV.dbf",
         [](const std::string &m) { return std::make_unique<tlovdbfile>(m, "LZ"); },
         "NOMERR N4, NOMERC N4, NOMERL N4, TYPER C1, AREA N8, XA N6.1, NAMELOV C60",
         {"nomerr", "nomerc", "nomerl"}},
        {"LZLC.dbf",
         [](const std::string &m) { return std::make_unique<tlcdbfile>(m, "LZ"); },
         "NOMERR N4, NOMERC N4, NOMERL N4, NOMERLC N4, TYPER C1, TYPEL C1, AREA N8, XA N6.1, NAMELC C60",
         {"nomerr", "nomerc", "nomerl", "nomerlc"}},
        {"LZVD.dbf",
         [](const std::string &m) { return std::make_unique<tvddbfile>(m, "LZ"); },
         "NOMERR N4, NOMERC N4, VIDD N2, BONITET N9.6, HOARD N6.2",
         {"nomerr", "nomerc"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        auto table = c.make(map);
        ASSERT_TRUE(table->isactive());
        EXPECT_TRUE(fs::exists(dir / c.file));
        // The expected text gives name, type, width and decimals: "XA N6.1" is six characters wide
        // with one decimal.
        EXPECT_EQ(layout(table->dataset()), c.columns);
        EXPECT_EQ(table->dataset().tags(), c.tags);
    }
}

TEST_F(HuntingTest, RegionIsWrittenOnceAndUpdatedInPlace)
{
    tlrdbfile lr(map, "LZ");
    tlovrec row;
    // A leftover value: when the row is missing, readname must empty the text fields and still
    // fill in the numbers that were asked for.
    row.typer = "A";
    EXPECT_FALSE(lr.readname(12, 3, row));
    EXPECT_EQ(std::tie(row.nomerr, row.nomerc), std::make_tuple(12, 3));
    EXPECT_EQ(row.typer + row.name + row.userlr, "");

    row.typer = "1";
    row.name = "Стара планина"_w;
    row.userlr = "ДЛС"_w;
    lr.write(row);
    // AREA has no decimals, so 4567.44 is stored as 4567. The second write has the same two
    // numbers and changes only the texts; the area stays.
    lr.setarea(12, 3, 4567.44);
    row.typer = "2";
    row.name = "Витоша"_w;
    row.userlr = "СЛРД"_w;
    lr.write(row);
    EXPECT_EQ(lr.recordcount(), 1);
    EXPECT_EQ(rows("LZLR.dbf", {"NOMERR", "NOMERC", "TYPER", "NAMELR", "USERLR", "AREA"}),
              Rows{"12|3|2|" + std::string("Витоша|СЛРД"_w) + "|4567"});

    tlovrec back;
    EXPECT_TRUE(lr.readname(12, 3, back));
    EXPECT_EQ(back.typer, "2");
    EXPECT_EQ(back.name, std::string("Витоша"_w));
    EXPECT_EQ(back.userlr, std::string("СЛРД"_w));

    // The area of a region not yet there makes its row.
    lr.setarea(12, 4, 99.9);
    EXPECT_EQ(rows("LZLR.dbf", {"NOMERR", "NOMERC", "NAMELR", "AREA"}).back(), "12|4||100");
    EXPECT_TRUE(asker.asked().empty()) << message();
}

TEST_F(HuntingTest, GroundsAndContours)
{
    tlovdbfile lov(map, "LZ");
    tlovrec g;
    g.nomerr = 1;
    g.nomerc = 2;
    g.nomerl = 3;
    g.typer = "5";
    g.name = "Горно поле"_w;
    lov.write(g);
    // Only the third number changes, which makes a second row. The write after that repeats 1, 2,
    // 4 and so renames the row instead of adding a third.
    g.nomerl = 4;
    g.name = "Долно поле"_w;
    lov.write(g);
    g.name = "Ново име"_w;
    lov.write(g);
    EXPECT_EQ(rows("LZLOV.dbf", {"NOMERL", "NAMELOV"}),
              (Rows{"3|" + std::string("Горно поле"_w), "4|" + std::string("Ново име"_w)}));
    tlovrec back;
    EXPECT_TRUE(lov.readname(1, 2, 4, back));
    EXPECT_EQ(back.name, std::string("Ново име"_w));
    // Region number 3 has no ground 4, so the name comes back empty although back still held one
    // from the read before.
    EXPECT_FALSE(lov.readname(1, 3, 4, back));
    EXPECT_EQ(back.name, "");
    EXPECT_EQ(std::tie(back.nomerr, back.nomerc, back.nomerl), std::make_tuple(1, 3, 4));

    tlcdbfile lc(map, "LZ");
    tlovrec c;
    c.name = "stale";
    c.typel = "x";
    lc.readname(1, 2, 3, 9, c);
    EXPECT_EQ(std::tie(c.nomerr, c.nomerc, c.nomerl, c.nomerlc), std::make_tuple(1, 2, 3, 9));
    EXPECT_EQ(c.name + c.typel, "");
    c.typer = "1";
    c.name = "Контур"_w;
    c.typel = "L";
    lc.write(c);
    // All four numbers are the same as before, so the row's type changes from L to M and no second
    // row appears.
    c.typel = "M";
    lc.write(c);
    tlovrec cb;
    lc.readname(1, 2, 3, 9, cb);
    EXPECT_EQ(cb.name, std::string("Контур"_w));
    EXPECT_EQ(cb.typel, "M");
    EXPECT_EQ(rows("LZLC.dbf", {"NOMERR", "NOMERC", "NOMERL", "NOMERLC", "TYPER", "TYPEL"}),
              Rows{"1|2|3|9|1|M"});
    EXPECT_TRUE(asker.asked().empty()) << message();
}

TEST_F(HuntingTest, WriteLeavesAreasAsTheyAre)
{
    {
        // Opened only to create the file; the scope closes it before the row is put in by hand.
        tlovdbfile lov(map, "LZ");
    }
    {
        db::Table t(dir / "LZLOV.dbf");
        t.append();
        t.setinteger("NOMERR", 1);
        t.setinteger("NOMERC", 1);
        t.setinteger("NOMERL", 1);
        // AREA and XA are set straight in the table because write does not store them; a write
        // that cleared them would lose areas set elsewhere.
        t.setinteger("AREA", 5000);
        t.setfloat("XA", 0.5);
        t.post();
    }
    tlovdbfile lov(map, "LZ");
    tlovrec g;
    g.nomerr = g.nomerc = g.nomerl = 1;
    g.name = "x";
    lov.write(g);
    EXPECT_EQ(rows("LZLOV.dbf", {"NAMELOV", "AREA", "XA"}), Rows{"x|5000|0.5"});
}

TEST_F(HuntingTest, GameOfARegion)
{
    tvddbfile vd(map, "LZ");
    // A region without game gives an empty list, not a null pointer.
    EXPECT_EQ(vd.readgame(1, 1)->count(), 0);
    // The two regions are interleaved, so reading region 1 has to pass over the middle row and
    // pick up the one behind it.
    for (auto [r, vidd, bonitet, hoard] :
         std::vector<std::tuple<int, int, int, double>>{{1, 5, 2, 12.34}, {2, 6, 3, 1}, {1, 3, 4, 0.26}}) {
        tvdrec g;
        g.nomerr = r;
        g.nomerc = 7;
        g.vidd = vidd;
        g.bonitet = bonitet;
        g.hoard = hoard;
        vd.addgame(g);
    }
    // HOARD has two decimals, but the value is rounded to one before it is stored: 12.34 becomes
    // 12.30 and 0.26 becomes 0.30. BONITET is N9.6, hence the six zeros.
    EXPECT_EQ(rows("LZVD.dbf", {"VIDD", "BONITET", "HOARD"}),
              (Rows{"5|2.000000|12.30", "6|3.000000|1.00", "3|4.000000|0.30"}));
    auto game = vd.readgame(1, 7);
    ASSERT_EQ(game->count(), 2);
    EXPECT_EQ(game->limit(), 8);
    EXPECT_EQ(game->delta(), 8);
    auto *first = game->at<tvdrec>(0);
    EXPECT_EQ(std::tie(first->nomerr, first->nomerc, first->vidd, first->bonitet),
              std::make_tuple(1, 7, 5, 2));
    EXPECT_DOUBLE_EQ(first->hoard, 12.3);
    EXPECT_EQ(game->at<tvdrec>(1)->vidd, 3);
    // The second number is part of the search too: 1/7 has game, 1/8 has none.
    EXPECT_EQ(vd.readgame(1, 8)->count(), 0);
}

TEST_F(HuntingTest, OlderGameTableWithoutBonitetIsRebuilt)
{
    // The two numbers are decimals first and width second, so HOARD here is N6.2. Apart from the
    // missing BONITET these are the current columns.
    std::vector<tdefrec> old = {{"NOMERR", FieldType::Numeric, 0, 4},
                                {"NOMERC", FieldType::Numeric, 0, 4},
                                {"VIDD", FieldType::Numeric, 0, 2},
                                {"HOARD", FieldType::Numeric, 2, 6}};
    db::Table::create(dir / "LZVD.DBF", old);
    {
        db::Table t(dir / "LZVD.DBF");
        t.append();
        t.setinteger("NOMERR", 4);
        t.setinteger("NOMERC", 5);
        t.setinteger("VIDD", 11);
        t.setfloat("HOARD", 2.5);
        t.post();
    }
    // Opening the table does the rebuild, so the file made above must be closed by then. The old
    // row keeps its values and the new column reads as 0.
    tvddbfile vd(map, "LZ");
    ASSERT_TRUE(vd.isactive());
    EXPECT_GE(vd.dataset().findfield("BONITET"), 0);
    auto game = vd.readgame(4, 5);
    ASSERT_EQ(game->count(), 1);
    EXPECT_EQ(game->at<tvdrec>(0)->vidd, 11);
    EXPECT_EQ(game->at<tvdrec>(0)->bonitet, 0);
    EXPECT_DOUBLE_EQ(game->at<tvdrec>(0)->hoard, 2.5);
}

// Statements write the file past the table object's cursor; what the object
// does afterwards must see them and not write over them.
TEST_F(HuntingTest, TableObjectSeesAndKeepsWhatStatementsWrote)
{
    tlrdbfile lr(map, "LZ");
    ASSERT_TRUE(lr.isactive());
    // Counting before any write makes the object look at the file while it is empty; the count of
    // 1 after the write shows that it looks again.
    EXPECT_EQ(lr.recordcount(), 0);
    tlovrec r;
    r.nomerr = 1;
    r.nomerc = 1;
    r.name = "first";
    lr.write(r);
    EXPECT_EQ(lr.recordcount(), 1);
    ASSERT_TRUE(lr.isactive());
    db::Table &t = lr.dataset();
    // This append goes through the object's own cursor. If it still took the file for empty, the
    // new row would land on top of "first".
    t.append();
    t.setinteger("NOMERR", 2);
    t.setstring("NAMELR", "second");
    t.post();
    EXPECT_EQ(rows("LZLR.dbf", {"NOMERR", "NAMELR"}), (Rows{"1|first", "2|second"}));
}

TEST_F(HuntingTest, ReadOnlyTablesAreNotWrittenByStatements)
{
    {
        // The file has to exist beforehand, since a read-only open is not the place to create it.
        tlrdbfile create(map, "LZ");
    }
    tlrdbfile lr(map, "LZ");
    lr.setreadonlyopen(true);
    // The table is already open for writing, so it is closed for the read-only setting to count at
    // the next open.
    lr.close();
    tlovrec r;
    r.nomerr = 1;
    r.name = "x";
    lr.write(r);
    lr.setarea(1, 1, 5);
    // Said once for the table, naming its folder, not once for each write.
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_NE(message().find("LZLR.dbf"), std::string::npos) << message();
    EXPECT_TRUE(rows("LZLR.dbf", {"NOMERR"}).empty());
}

TEST_F(HuntingTest, ValuesThatDoNotFitAreShownNotRaised)
{
    // VIDD is two digits wide, so 123 is refused: one message, and no half-filled row left behind.
    tvddbfile vd(map, "LZ");
    tvdrec g;
    g.nomerr = 1;
    g.vidd = 123; // two digits
    vd.addgame(g);
    EXPECT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(vd.readgame(1, 0)->count(), 0);

    tlcdbfile lc(map, "LZ");
    tlovrec c;
    // NOMERLC holds four digits. The count of messages runs on from the first refusal, hence 2
    // below.
    c.nomerlc = 12345;
    lc.write(c);
    EXPECT_EQ(asker.asked().size(), 2u);
    EXPECT_TRUE(rows("LZLC.dbf", {"NOMERR"}).empty());
}

} // namespace
