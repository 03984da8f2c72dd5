/*
 * Exercises SQL statements run against a folder of DBF files, and checks that they agree with
 * direct access to the same files. The fixture writes two small tables into a fresh folder; a test
 * then opens a db::Database on that folder, runs statements through db::Query or exec, and
 * compares the result with fixed rows, with a Table cursor over the same file, or with the raw
 * bytes on disk. A Query is bound first, then stepped or executed, and reset before it is bound
 * again. Later tests mix statements with open cursors, changes from outside, transactions and a
 * second thread, where both sides must see the same rows.
 */
#include "platform/db/sql.h"

#include "foundation/cp1251.h"
#include "platform/db/dbf.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>
#include <unistd.h>
#include <variant>

namespace fs = std::filesystem;
using db::FieldType;
using db::Table;

namespace
{

// Gives each test its own folder, so a test may delete rows, rename files or write bytes without
// touching another. Expected counts throughout rest on the data made here: four forest rows and
// two owners.
class SqlTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = kvtest::uniquetempdir("kv_sql");
        // Whatever already lies at that path goes first. The transaction test counts the folder's
        // entries and expects exactly the two tables, so a leftover file would break it.
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::vector<tdefrec> forest = {{"CODE", FieldType::Character, 6, 0},
                                       {"KIND", FieldType::Character, 12, 0},
                                       {"AREA", FieldType::Numeric, 2, 8},
                                       {"OWNER", FieldType::Numeric, 0, 4}};
        // The mixed case of the name on disk matters: tests ask for forest.dbf, FOREST.DBF and
        // others, and must reach this one file.
        Table::create(dir / "Forest.DBF", forest);
        // Both cursors here are locals, so they are closed when SetUp ends and the test starts
        // with the files released.
        Table t(dir / "Forest.DBF");
        struct Row {
            std::string code, kind;
            double area;
            int owner;
        };
        // The rows are chosen for their edges: " A3" starts with a blank, two rows share a KIND,
        // one KIND has a capital Cyrillic letter, and A4 has OWNER 3, which no owners row carries,
        // so an inner join drops it.
        for (const Row &r : std::vector<Row>{{"A1", std::string("бук"_w), 1.5, 1},
                                             {"A2", std::string("Дъб"_w), 2.25, 2},
                                             {" A3", std::string("бук"_w), 3, 1},
                                             {"A4", "pine", 4, 3}}) {
            t.append();
            t.setstring("CODE", r.code);
            t.setstring("KIND", r.kind);
            t.setfloat("AREA", r.area);
            t.setinteger("OWNER", r.owner);
            t.post();
        }
        std::vector<tdefrec> owners = {{"ID", FieldType::Numeric, 0, 4},
                                       {"NAME", FieldType::Character, 20, 0}};
        Table::create(dir / "owners.dbf", owners);
        Table o(dir / "owners.dbf");
        for (auto &[id, name] : std::map<int, std::string>{{1, "state"}, {2, "town"}}) {
            o.append();
            o.setinteger("ID", id);
            o.setstring("NAME", name);
            o.post();
        }
    }
    void TearDown() override { fs::remove_all(dir); }

    // Collects one column from where the query stands to its end. Parameters must be bound before
    // the call, and rows already stepped over are missing from the result.
    std::vector<std::string> column(db::Query &q, int c = 0)
    {
        std::vector<std::string> out;
        while (q.step())
            out.push_back(q.asstring(c));
        return out;
    }

    fs::path dir;
};

TEST_F(SqlTest, SelectsWithBoundParameterAndGroups)
{
    db::Database d(dir);
    db::Query q(d, R"(SELECT CODE, AREA FROM "forest.dbf" WHERE OWNER = :owner ORDER BY AREA)");
    q.bind(":owner", 1);
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.asstring(0), "A1");
    EXPECT_DOUBLE_EQ(q.asfloat(1), 1.5);
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.asstring(0), " A3"); // leading blanks are kept
    EXPECT_FALSE(q.step());
    q.reset();
    // The parameter bound by name above is bound by position here, counting from 1. Without the
    // reset before it the query would still stand at the end of its first run.
    q.bind(1, 3);
    EXPECT_EQ(column(q), std::vector<std::string>{"A4"});

    db::Query g(d, "SELECT KIND, COUNT(*), SUM(AREA) FROM FOREST.DBF GROUP BY KIND ORDER BY KIND");
    std::map<std::string, std::pair<int64_t, double>> groups;
    while (g.step())
        groups[g.asstring(0)] = {g.asinteger(1), g.asfloat(2)};
    EXPECT_EQ(groups.size(), 3u);
    // The two rows of this kind have areas 1.5 and 3, so the group holds a count of 2 and a sum of
    // 4.5. The other two groups have one row each.
    EXPECT_EQ(groups[std::string("бук"_w)], std::make_pair(int64_t(2), 4.5));
}

TEST_F(SqlTest, JoinsTwoTables)
{
    db::Database d(dir);
    db::Query q(d, R"(SELECT f.CODE, o.NAME FROM "FOREST.dbf" f JOIN "Owners.DBF" o ON o.ID = f.OWNER
                      ORDER BY f.CODE)");
    std::vector<std::string> rows;
    while (q.step())
        rows.push_back(q.asstring(0) + "/" + q.asstring(1));
    // " A3" comes first because a blank sorts before a letter. A4 is absent, as its owner 3 has no
    // match.
    EXPECT_EQ(rows, (std::vector<std::string>{" A3/state", "A1/state", "A2/town"}));
}

TEST_F(SqlTest, WritesReachTheFile)
{
    db::Database d(dir);
    db::Query ins(d, R"(INSERT INTO "forest.dbf" (CODE, KIND, AREA, OWNER) VALUES (?, ?, ?, ?))");
    ins.bind(1, "B1");
    // The apostrophe needs no doubling, since a bound value is not part of the statement's text.
    ins.bind(2, "ель'");
    ins.bind(3, 7.25);
    ins.bind(4, 2);
    EXPECT_EQ(ins.exec(), 1);

    db::Query upd(d, R"(UPDATE "forest.dbf" SET AREA = AREA * 2 WHERE KIND = ?)");
    upd.bind(1, std::string("бук"_w));
    // exec returns the number of rows changed. Here these are A1 and " A3", whose areas go from
    // 1.5 to 3 and from 3 to 6.
    EXPECT_EQ(upd.exec(), 2);
    db::Query del(d, R"(DELETE FROM "forest.dbf" WHERE CODE = ?)");
    del.bind(1, "A2");
    EXPECT_EQ(del.exec(), 1);

    // The three queries are still alive at this point, so the rows must be visible to a new cursor
    // as soon as exec has returned, not only once a Query is destroyed.
    Table t(dir / "Forest.DBF");
    std::map<std::string, double> area;
    for (t.first(); !t.eof(); t.next())
        area[t.asstring("CODE")] = t.asfloat("AREA");
    EXPECT_EQ(area, (std::map<std::string, double>{{" A3", 6}, {"A1", 3}, {"A4", 4}, {"B1", 7.25}}));

    // A statement sees what an outside cursor wrote since.
    t.first();
    // No index is set, so the first row is A1, the first in the file; it becomes Z9 and is looked
    // for under that name.
    t.edit();
    t.setstring("CODE", "Z9");
    t.post();
    db::Query again(d, R"(SELECT CODE FROM "forest.dbf" WHERE CODE = 'Z9')");
    EXPECT_EQ(column(again), std::vector<std::string>{"Z9"});
}

// Text bound to a number or a flag is read as the column reads text: what is
// not a number or a flag is refused, never stored as 0 or false.
TEST_F(SqlTest, TextIntoNumbersAndFlagsIsReadOrRefused)
{
    Table::create(dir / "flags.dbf",
                  std::vector<tdefrec>{{"N", FieldType::Numeric, 2, 8}, {"L", FieldType::Logical, 0, 1}});
    db::Database d(dir);
    struct tcase {
        const char *number, *flag;
        bool ok;
    };
    // Blanks around a number and a small letter for a flag are accepted. A decimal comma, a word,
    // an unknown letter and an empty flag are refused. In the last two cases the number is good,
    // so one bad value has to stop the whole row.
    const tcase cases[] = {{"12.5", "T", true}, {" 3 ", "n", true}, {"12,5", "T", false},
                           {"abc", "F", false}, {"1", "X", false},  {"1", "", false}};
    for (const tcase &c : cases) {
        db::Query ins(d, R"(INSERT INTO "flags.dbf" (N, L) VALUES (?, ?))");
        ins.bind(1, c.number);
        ins.bind(2, c.flag);
        bool ok = true;
        try {
            ins.exec();
        } catch (const std::exception &) {
            ok = false;
        }
        EXPECT_EQ(ok, c.ok) << c.number << " " << c.flag;
    }
    Table t(dir / "flags.dbf");
    std::vector<std::pair<double, bool>> rows;
    for (t.first(); !t.eof(); t.next())
        rows.emplace_back(t.asfloat("N"), t.asboolean("L"));
    // Exactly two rows: a refused insert must not leave a half-filled row behind.
    EXPECT_EQ(rows, (std::vector<std::pair<double, bool>>{{12.5, true}, {3, false}}));
}

TEST_F(SqlTest, CyrillicUpperLowerAndLike)
{
    db::Database d(dir);
    // No table is named, so the functions are tested on the bound text alone, including letters
    // outside the basic Russian alphabet such as ѓ.
    db::Query q(d, "SELECT UPPER(?), LOWER(?)");
    q.bind(1, std::string("бук Ёж ѓ"_w));
    q.bind(2, std::string("ДЪБ Ѓ"_w));
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.asstring(0), std::string("БУК ЁЖ Ѓ"_w));
    EXPECT_EQ(q.asstring(1), std::string("дъб ѓ"_w));

    // The patterns check that LIKE ignores letter case for Cyrillic as for Latin, and that "_"
    // stands for one letter: "_ъ_" has to match the three letters of "Дъб". "x%" matches nothing
    // and must give an empty list, not an error.
    struct Case {
        std::string pattern;
        std::vector<std::string> codes;
    } cases[] = {
        {std::string("БУК"_w), {" A3", "A1"}},
        {std::string("д%"_w), {"A2"}},
        {std::string("_ъ_"_w), {"A2"}},
        {"%IN%", {"A4"}},
        {"x%", {}},
    };
    for (const Case &c : cases) {
        db::Query like(d, R"(SELECT CODE FROM "forest.dbf" WHERE KIND LIKE ? ORDER BY CODE)");
        like.bind(1, c.pattern);
        // The texts are in cp1251, so the pattern is converted to keep a failure message readable.
        EXPECT_EQ(column(like), c.codes) << cp1251::toutf8(c.pattern);
    }
}

TEST_F(SqlTest, CharKeysCompareAsDbase)
{
    db::Database d(dir);
    db::Query q(d, R"(SELECT COUNT(*) FROM "forest.dbf" WHERE CODE = ?)");
    // Blanks at the end of a key do not count, blanks at its start do: "A1" followed by blanks
    // finds A1, but " A1" finds nothing, and "A3" does not find " A3".
    for (auto [key, n] : std::vector<std::pair<std::string, int>>{
             {"A1", 1}, {"A1   ", 1}, {" A1", 0}, {"A3", 0}, {" A3", 1}}) {
        // The query was stepped to its one row but not to its end, so it has to be reset before it
        // takes the next key.
        q.reset();
        q.bind(1, key);
        ASSERT_TRUE(q.step());
        EXPECT_EQ(q.asinteger(0), n) << '"' << key << '"';
    }
}

TEST_F(SqlTest, ApostropheAndLetterCaseInFileNames)
{
    // An apostrophe is an ordinary character inside double quotes, and the letter case of the name
    // on disk still does not have to match the statement.
    fs::rename(dir / "owners.dbf", dir / "O'Brien.Dbf");
    db::Database d(dir);
    db::Query q(d, R"(SELECT NAME FROM "o'brien.DBF" WHERE ID = ?)");
    q.bind(1, 2);
    EXPECT_EQ(column(q), std::vector<std::string>{"town"});
    EXPECT_EQ(d.exec(R"(DELETE FROM "O'BRIEN.dbf" WHERE ID = 1)"), 1);
    Table t(dir / "O'Brien.Dbf");
    EXPECT_EQ(t.recordcount(), 1);

    // A quote inside a quoted name is doubled.
    fs::rename(dir / "O'Brien.Dbf", dir / "a\"b.dbf");
    // The database was opened before the file got this name, so a statement has to find files as
    // they are now and not from a list made at opening. For a"b.dbf the quoted form is "a""b.dbf".
    std::string name = db::quoteidentifier("a\"b.dbf");
    EXPECT_EQ(name, "\"a\"\"b.dbf\"");
    db::Query q2(d, "SELECT COUNT(*) FROM " + name);
    ASSERT_TRUE(q2.step());
    // One row is left because the owner with ID 1 was deleted under the file's earlier name.
    EXPECT_EQ(q2.asinteger(0), 1);
}

TEST_F(SqlTest, SelectInATextFileBecomesASubquery)
{
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the query reads it. The closing semicolon and line break are there because the text
    // must still work when placed inside another SELECT.
    std::ofstream(dir / "Big.SQL") << R"(SELECT CODE FROM "forest.dbf" WHERE AREA > 2;)"
                                   << "\n";
    db::Database d(dir);
    db::Query q(d, R"(SELECT COUNT(*) FROM "big.sql")");
    ASSERT_TRUE(q.step());
    // Areas 2.25, 3 and 4 are above 2; 1.5 is not.
    EXPECT_EQ(q.asinteger(0), 3);
}

TEST_F(SqlTest, TableNamesFromData)
{
    // Accepted names are made of letters, Cyrillic included, digits, underscores and a dot. This
    // check is narrower than what a quoted name in a statement may hold: a'b.dbf is refused here,
    // though a file with an apostrophe can be queried.
    for (std::string ok : {std::string("PR123.DBF"), std::string("гори_2.dbf"_w), std::string("Ѓ1"_w)})
        EXPECT_TRUE(db::validtablename(ok)) << cp1251::toutf8(ok);
    for (std::string bad : {"", "..", "a'b.dbf", "a\"b", "x/y.dbf", "x\\y.dbf", "a b", "t;DROP", "a-b"})
        EXPECT_FALSE(db::validtablename(bad)) << bad;

    db::Database d(dir);
    // The error has to come from the constructor, before anything is bound or stepped.
    EXPECT_THROW(db::Query(d, R"(SELECT * FROM "../forest.dbf")"), db::SqlError);
    EXPECT_THROW(db::Query(d, R"(SELECT * FROM "missing.dbf")"), db::SqlError);
    // Names in literals stay values.
    db::Query q(d, "SELECT 'forest.dbf'");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.asstring(0), "forest.dbf");
}

TEST_F(SqlTest, BadValueFailsTheStatement)
{
    db::Database d(dir);
    db::Query q(d, R"(INSERT INTO "forest.dbf" (CODE, AREA) VALUES (?, ?))");
    q.bind(1, "C1");
    // CODE is valid and only AREA does not fit, so the count below shows that the row is refused
    // as a whole.
    q.bind(2, 1e12); // wider than the column
    EXPECT_THROW(q.exec(), tgeneralerror);
    Table t(dir / "forest.dbf");
    EXPECT_EQ(t.recordcount(), 4);
}

} // namespace

namespace
{

TEST_F(SqlTest, EmptiedTableTakesNewRows)
{
    db::Database d(dir);
    // A DELETE without WHERE still reports how many rows it removed, here all four.
    EXPECT_EQ(d.exec(R"(DELETE FROM "forest.dbf")"), 4);
    db::Query count(d, R"(SELECT COUNT(*) FROM "forest.dbf")");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.asinteger(0), 0);
    // The select numbers its codes from ID, so 'N' || ID must give "N1" with no blanks or
    // decimals. The count query above has been stepped but not reset, so this insert runs while
    // that one is still open.
    EXPECT_EQ(d.exec(R"(INSERT INTO "forest.dbf" (CODE, OWNER) SELECT 'N' || ID, ID FROM "owners.dbf")"), 2);
    Table t(dir / "forest.dbf");
    std::vector<std::string> codes;
    for (t.first(); !t.eof(); t.next())
        codes.push_back(t.asstring("CODE") + ":" + std::to_string(t.asinteger("OWNER")));
    EXPECT_EQ(codes, (std::vector<std::string>{"N1:1", "N2:2"}));
}

} // namespace

// A cursor that was open before a statement wrote sees the change at its next
// move, and what it writes afterwards lands behind the statement's rows
// instead of over them.
TEST_F(SqlTest, OpenCursorFollowsStatements)
{
    Table t(dir / "forest.dbf");
    // With the index set, the cursor moves in CODE order, so rows written by statements must reach
    // the index as well as the file.
    t.addindex("CODE");
    t.setindex("CODE");
    t.append();
    t.setstring("CODE", "C1");
    t.post(); // still in the write buffer

    db::Database d(dir);
    db::Query del(d, R"(DELETE FROM "FOREST.DBF" WHERE KIND = ?)");
    del.bind(1, std::string("бук"_w));
    // The statement must also cope with C1, which this cursor has posted but which may not be on
    // disk yet. C1 has no KIND, so only A1 and " A3" go.
    EXPECT_EQ(del.exec(), 2);
    db::Query ins(d, R"(INSERT INTO "forest.dbf" (CODE, AREA) VALUES ('S1', 9))");
    EXPECT_EQ(ins.exec(), 1);

    std::vector<std::string> codes;
    for (t.first(); !t.eof(); t.next())
        codes.push_back(t.asstring("CODE"));
    EXPECT_EQ(codes, (std::vector<std::string>{"A2", "A4", "C1", "S1"}));
    // Finding S1 by key proves that the cursor's index took in a row it did not write itself.
    EXPECT_TRUE(t.findkey({"S1"}));
    EXPECT_EQ(t.asfloat("AREA"), 9);

    t.append();
    t.setstring("CODE", "C2");
    t.post();
    db::Query all(d, R"(SELECT CODE FROM "forest.dbf" ORDER BY CODE)");
    EXPECT_EQ(column(all), (std::vector<std::string>{"A2", "A4", "C1", "C2", "S1"}));
    // Deleted rows keep their place in the file: four from the fixture plus C1, S1 and C2 make
    // seven. A smaller number would mean that a row was written over another.
    EXPECT_EQ(t.physicalcount(), 7u);
}

// Two cursors over one file: appends through either are kept, and the header
// on disk counts them all once both are closed.
TEST_F(SqlTest, TwoCursorsOverOneFileKeepEachOthersRows)
{
    {
        Table a(dir / "forest.dbf");
        Table b(dir / "FOREST.dbf");
        for (int i = 0; i < 3; ++i) {
            a.append();
            a.setstring("CODE", "a" + std::to_string(i));
            a.post();
            b.append();
            b.setstring("CODE", "b" + std::to_string(i));
            b.post();
        }
        // Four rows from the fixture and three from each cursor; the first cursor has to count the
        // rows of the second as well.
        EXPECT_EQ(a.recordcount(), 10);
    }
    // The block above ended so that both cursors are closed, since the header is only checked once
    // they have finished writing.
    std::ifstream in(dir / "Forest.DBF", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 8u);
    // A DBF header keeps its record count from byte 4 on, lowest byte first, so for ten rows this
    // byte alone holds the count. The size check above makes sure it can be read.
    EXPECT_EQ(uint8_t(bytes[4]), 10);
    // A DBF file ends with the byte 0x1A, which has to follow the last row whichever cursor wrote
    // it.
    EXPECT_EQ(bytes.back(), '\x1A');
    Table t(dir / "forest.dbf");
    std::vector<std::string> codes;
    for (t.first(); !t.eof(); t.next())
        codes.push_back(t.asstring("CODE"));
    EXPECT_EQ(codes, (std::vector<std::string>{"A1", "A2", " A3", "A4", "a0", "b0", "a1", "b1", "a2", "b2"}));
}

// Where a table is named, a bare name without extension and a name in single
// quotes are table files too; elsewhere they stay what they are.
TEST_F(SqlTest, TableNamesWithoutQuotesOrExtension)
{
    db::Database d(dir);
    struct Case {
        const char *sql;
        std::vector<std::string> codes;
    };
    // Names are tried after FROM, after a comma and after JOIN. The last two cases use the same
    // words as values: 'forest' in the select list must come back as text, and KIND = 'owners'
    // must match no row, which leaves only A4 through OWNER = 3.
    const std::vector<Case> cases = {
        {"select CODE from forest where OWNER = 2", {"A2"}},
        {"select CODE from 'FOREST.dbf' where OWNER = 2", {"A2"}},
        {"select CODE from 'forest' where OWNER = 2", {"A2"}},
        {"select f.CODE from owners o, forest f where f.OWNER = o.ID and o.NAME = 'town'", {"A2"}},
        {"select CODE from forest f join owners o on o.ID = f.OWNER where o.NAME = 'town'", {"A2"}},
        {"select 'forest' from forest where OWNER = 2", {"forest"}},
        {"select CODE from forest where KIND = 'owners' or OWNER = 3", {"A4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        db::Query q(d, c.sql);
        EXPECT_EQ(column(q), c.codes);
    }
    d.exec("update forest set AREA = 0 where OWNER = 3");
    db::Query q(d, "select AREA from \"forest.dbf\" where OWNER = 3");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.asfloat(0), 0);
    EXPECT_THROW(db::Query(d, "select * from nothere"), db::SqlError);
}

namespace
{

// Reads the file in binary, so two states can be compared byte for byte. A file that cannot be
// opened gives an empty string.
std::string filebytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "a = b AND c = d" as "(a = b) = 1 AND (c = d) = 1".
std::string plaincomparison(const std::string &conditions)
{
    std::string out = "(";
    for (size_t from = 0;;) {
        // The split is on this exact text in capitals. A BETWEEN would be cut in two at its own
        // AND, so conditions passed in state ranges with >= and <=.
        const size_t at = conditions.find(" AND ", from);
        out += conditions.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (at == std::string::npos)
            return out + ") = 1";
        out += ") = 1 AND (";
        // Skips the five characters of " AND ". For "K = ? AND N = ?" the result is "(K = ?) = 1
        // AND (N = ?) = 1", with the question marks in the same order.
        from = at + 5;
    }
}

// Equal columns are looked up instead of scanned: the rows a lookup finds are
// those the plain comparison finds, "(a = b) = 1", which no plan can turn
// into a lookup. Texts with blanks before and after, Cyrillic, blanks
// (null), whole and decimal numbers, values of the other kind.
TEST_F(SqlTest, LookupsFindWhatThePlainComparisonFinds)
{
    // The two tables give K and X different sizes, so equal values are not stored with equal bytes
    // on both sides and a lookup has to compare values.
    Table::create(dir / "left.dbf", std::vector<tdefrec>{{"K", FieldType::Character, 6, 0},
                                                         {"N", FieldType::Numeric, 0, 4},
                                                         {"X", FieldType::Numeric, 1, 6},
                                                         {"ID", FieldType::Numeric, 0, 6}});
    Table::create(dir / "right.dbf", std::vector<tdefrec>{{"K", FieldType::Character, 8, 0},
                                                          {"N", FieldType::Numeric, 0, 4},
                                                          {"X", FieldType::Numeric, 2, 7},
                                                          {"ID", FieldType::Numeric, 0, 6}});
    const std::vector<std::string> keys = {"a",  " a", "a ", "", std::string("бук"_w), std::string("Бук"_w),
                                           "12", "012"};
    const std::vector<std::string> numbers = {"", "0", "12", "-3", "1.5", "2.25"};
    // The fixed start value gives the same rows on each run, so a failure can be repeated.
    uint64_t seed = 7;
    auto pick = [&seed](size_t n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The upper bits are used because the low bits of such a generator repeat after short
        // cycles.
        return size_t((seed >> 33) % n);
    };
    for (const char *file : {"left.dbf", "right.dbf"}) {
        Table t(dir / file);
        for (int i = 0; i < 60; ++i) {
            t.append();
            t.setstring("K", keys[pick(keys.size())]);
            // Only the first three entries are drawn here, so N is left blank or holds 0 or 12. X
            // below draws from the whole list.
            if (const std::string n = numbers[pick(3)]; !n.empty())
                t.setstring("N", n);
            if (const std::string x = numbers[pick(numbers.size())]; !x.empty())
                t.setfloat("X", std::stod(x));
            t.setinteger("ID", i);
            t.post();
        }
    }
    db::Database d(dir);
    // Returns the matching ID pairs as text. The order is fixed by both IDs, so two plans that
    // visit rows differently still give lists that can be compared.
    auto pairs = [&](const std::string &on) {
        db::Query q(d, "SELECT l.ID, r.ID FROM \"left.dbf\" l JOIN \"right.dbf\" r ON " + on +
                           " ORDER BY l.ID, r.ID");
        std::vector<std::string> out;
        while (q.step())
            out.push_back(q.asstring(0) + "-" + q.asstring(1));
        return out;
    };
    for (const char *on :
         {"l.K = r.K", "l.N = r.N", "l.X = r.X", "l.N = r.X", "l.K = r.N", "l.K = r.K AND l.N = r.N",
          "l.X >= r.X AND l.X <= r.X + 1", "l.N > r.X - 1 AND l.N < r.X + 1"}) {
        SCOPED_TRACE(on);
        const std::string plain = plaincomparison(on);
        const std::vector<std::string> looked = pairs(on);
        EXPECT_EQ(looked, pairs(plain));
        if (std::string(on) == "l.K = r.K") {
            // Two empty lists would be equal too and prove nothing, so the plain key join must
            // find at least one pair.
            EXPECT_FALSE(looked.empty());
        }
    }
    // Bound values of either kind against either kind of column.
    struct tcase {
        const char *where;
        // The variant keeps the kind of each value, so the same number can be bound as a whole
        // number, a decimal or a text.
        std::vector<std::variant<int64_t, double, std::string>> values;
    } cases[] = {
        {"K = ?", {std::string("a")}},
        {"K = ?", {std::string(" a")}},
        {"K = ?", {int64_t(12)}},
        {"K = ?", {std::string("бук"_w)}},
        {"N = ?", {int64_t(12)}},
        {"N = ?", {std::string("12")}},
        {"X = ?", {1.5}},
        {"X = ?", {int64_t(0)}},
        {"X = ?", {std::string("2.25")}},
        {"K = ? AND N = ?", {std::string("12"), int64_t(0)}},
        // Numbers between bounds are looked up too.
        {"N > ? AND N <= ?", {int64_t(-3), int64_t(12)}},
        {"N >= ? AND N < ?", {int64_t(0), int64_t(12)}},
        {"X >= ? AND X <= ?", {1.5, 2.25}},
        {"X > ? AND X < ?", {int64_t(1), 2.5}},
        {"X >= ? AND X <= ?", {2.25, 1.5}},
        {"N > ? AND N < ?", {std::string("-5"), std::string("20")}},
        {"X > ? AND X < ? AND N = ?", {-4.0, 4.0, int64_t(12)}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.where);
        auto ids = [&](const std::string &where) {
            db::Query q(d, "SELECT ID FROM \"left.dbf\" WHERE " + where + " ORDER BY ID");
            int n = 1;
            // visit picks the bind overload for the value's own kind, and n moves through the
            // positions. The rewritten condition keeps the number and order of its parameters, so
            // the same loop serves both forms.
            for (const auto &v : c.values)
                std::visit([&](const auto &value) { q.bind(n++, value); }, v);
            return column(q);
        };
        // Bounds the wrong way round, as in X from 2.25 to 1.5, must give no rows in either form.
        EXPECT_EQ(ids(c.where), ids(plaincomparison(c.where)));
    }
    // Without an order asked for, rows between bounds come in the file's order.
    db::Query between(d, "SELECT ID FROM \"left.dbf\" WHERE X >= ? AND X <= ?");
    db::Query plain(d, "SELECT ID FROM \"left.dbf\" WHERE (X >= ?) = 1 AND (X <= ?) = 1");
    for (db::Query *q : {&between, &plain}) {
        // From -5 to 5 takes in -3, 0, 1.5 and 2.25 but leaves out 12 and the blanks, so the
        // file's order is checked over a selection and not over the whole table.
        q->bind(1, -5.0);
        q->bind(2, 5.0);
    }
    EXPECT_EQ(column(between), column(plain));
}

// While a table of this program holds a file, statements share its rows
// and their lookups; a change by a statement, by a table or by another
// program is found by the next statement's lookup.
TEST_F(SqlTest, LookupsKeptWithTheRowsFollowEveryChange)
{
    const fs::path p = dir / "Forest.DBF";
    // The time is set an hour back here and again after each change below, so the queries never
    // meet a file that looks freshly written.
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
    // Stays open for the whole test. It is what keeps the file held between the queries, each of
    // which opens and closes a database of its own.
    Table holder(p, Table::Mode::readonly);
    const auto codes = [&](int owner) {
        db::Database d(dir);
        db::Query q(d, "SELECT CODE FROM Forest.dbf WHERE OWNER = ? ORDER BY CODE");
        q.bind(1, owner);
        return column(q);
    };
    ASSERT_EQ(codes(1), (std::vector<std::string>{" A3", "A1"}));
    // The changes build on each other, so their order matters: each list of expected codes
    // includes the rows of the steps before it.
    struct tchange {
        const char *name;
        std::function<void()> apply;
        std::vector<std::string> owner1;
    } changes[] = {
        {"a statement",
         [&] {
             db::Database d(dir);
             d.exec("UPDATE Forest.dbf SET OWNER = 1 WHERE CODE = 'A4'");
         },
         {" A3", "A1", "A4"}},
        {"a table",
         [&] {
             Table t(p);
             t.append();
             t.setstring("CODE", "A5");
             t.setinteger("OWNER", 1);
             t.post();
         },
         {" A3", "A1", "A4", "A5"}},
        {"another program",
         [&] {
             std::string bytes;
             {
                 std::ifstream in(p, std::ios::binary);
                 bytes.assign(std::istreambuf_iterator<char>(in), {});
             }
             // Looks for the row added by the step before, so A5 must occur nowhere else in the
             // file. If it is not found, the assertion leaves only this lambda, and the comparison
             // of codes still runs.
             const size_t at = bytes.find("A5");
             ASSERT_NE(at, std::string::npos);
             bytes[at + 1] = '6';
             // Opened for reading and writing so that the file is overwritten in place and not cut
             // to nothing first. One character changes and the size stays the same, so the size
             // cannot give the change away.
             std::fstream out(p, std::ios::binary | std::ios::in | std::ios::out);
             out.write(bytes.data(), std::streamsize(bytes.size()));
         },
         {" A3", "A1", "A4", "A6"}},
    };
    for (const tchange &c : changes) {
        SCOPED_TRACE(c.name);
        c.apply();
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
        EXPECT_EQ(codes(1), c.owner1);
        // The first call has to notice the change; the second runs with nothing changed since, and
        // must give the same answer from whatever the first left behind.
        EXPECT_EQ(codes(1), c.owner1);
    }
}

// The statements of a transaction change the tables together or not at
// all: a later statement that fails leaves every table as it was, to the
// byte, also for a cursor that had the table open; committed, they stay.
TEST_F(SqlTest, TransactionPutsBackWhatItWroteUnlessCommitted)
{
    const std::string forest = filebytes(dir / "Forest.DBF"), owners = filebytes(dir / "owners.dbf");
    Table open(dir / "Forest.DBF", Table::Mode::readonly);
    // The failed round comes first and must restore the tables fully, because the committed round
    // starts from the same four rows and two owners.
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "failed");
        db::Database d(dir);
        try {
            // Declared inside the try block, so when a statement throws it is destroyed before the
            // handler runs, without having reached commit.
            db::Transaction transaction(d);
            db::Query del(d, R"(DELETE FROM "forest.dbf" WHERE OWNER = ?)");
            del.bind(1, 1);
            EXPECT_EQ(del.exec(), 2);
            d.exec(R"(DELETE FROM "owners.dbf" WHERE ID = 1)");
            db::Query last(d, R"(UPDATE "forest.dbf" SET AREA = ? WHERE OWNER = 2)");
            last.bind(1, commit ? 5.0 : 1e12); // too wide for the column: refused
            last.exec();
            transaction.commit();
        } catch (const db::SqlError &) {
            // Only the failed round may end here; an error in the committed round is a test
            // failure.
            EXPECT_FALSE(commit);
        }
        // The cursor was opened before the transaction, and moving it makes it take up the present
        // state of the file before its rows are counted.
        open.first();
        if (!commit) {
            EXPECT_EQ(filebytes(dir / "Forest.DBF"), forest);
            EXPECT_EQ(filebytes(dir / "owners.dbf"), owners);
            EXPECT_EQ(open.recordcount(), 4);
        } else {
            EXPECT_EQ(open.recordcount(), 2);
            EXPECT_EQ(Table(dir / "owners.dbf").recordcount(), 1);
        }
        // Nothing of the transaction is left beside the tables.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    }
}

// A query on a thread of its own while this thread opens and closes
// tables: both register their tables over the files of the folder.
TEST_F(SqlTest, AQueryOnAnotherThreadWhileTablesOpenHere)
{
    for (int i = 0; i < 8; ++i)
        fs::copy_file(dir / "owners.dbf", dir / ("copy" + std::to_string(i) + ".dbf"));
    std::atomic<bool> stop = false;
    std::atomic<int> rows = 0;
    std::thread worker([&] {
        // The worker has a database of its own; what the two threads share is the folder and
        // whatever is kept per open file.
        db::Database database(dir);
        while (!stop) {
            db::Query q(database, "select count(*) from 'Forest.DBF' F join owners O on F.OWNER = O.ID");
            if (q.step())
                rows = int(q.asinteger(0));
        }
    });
    // Each round opens nine tables and closes them together when the vector goes out of scope. One
    // of them is Forest.DBF, the file the worker is querying, so its opening and closing falls in
    // the middle of statements.
    for (int round = 0; round < 100; ++round) {
        std::vector<std::unique_ptr<Table>> open;
        for (int i = 0; i < 8; ++i)
            open.push_back(std::make_unique<Table>(dir / ("copy" + std::to_string(i) + ".dbf")));
        open.push_back(std::make_unique<Table>(dir / "Forest.DBF", Table::Mode::readonly));
    }
    stop = true;
    // The worker uses locals of this test by reference, so it has to finish before they go away
    // and before the result is read.
    worker.join();
    // Three forest rows have an owner in the owners table; A4 does not.
    EXPECT_EQ(rows, 3);
}

} // namespace
