// Opening a district's table: a file of an older structure is rebuilt with
// every row, a current one is left byte for byte as it was, and a rebuild
// that fails or meets the copy of an interrupted one loses nothing.
#include "cadastre/register/zemltables.h"
#include "tests/cadastre/register/cadfixture.h"
#include "tests/project/projectfixture.h"

#include <functional>

using namespace cadtest;
using db::FieldType;

namespace
{

// Writes a district's tables in an older, blocked or interrupted state, opens them through the
// register classes, and compares columns, rows, file names and raw bytes with what is expected.
// The older structures are bent copies of the current definition, made by without, changed and
// first, and then given to the fixture's make. Opening goes through tzemltables, which holds the
// whole set, or through a single table class such as totdbfile. The asker collects the messages
// raised on the way, so a test can also tell a silent rebuild from a reported failure.
class StructureTest : public registertest
{
  protected:
    // Two rows whose first column holds 7 and 8.
    void fill(std::string_view suffix)
    {
        // The table is a local object, so it is gone again before the code under test opens the
        // same file.
        db::Table t(table(suffix));
        for (const char *key : {"7", "8"}) {
            t.append();
            t.setstring(0, key);
            t.post();
        }
    }
    static std::vector<std::string> names(const db::Table &t)
    {
        std::vector<std::string> n;
        for (const db::Field &f : t.fields())
            n.push_back(f.name);
        return n;
    }
    static std::vector<std::string> names(std::span<const tdefrec> d)
    {
        std::vector<std::string> n;
        for (const tdefrec &f : d)
            n.push_back(f.name);
        return n;
    }
};

// Works on its own copy of the definition. A column name that matches nothing leaves the copy
// whole, and a case built on it would then test a current table instead of an older one.
std::vector<tdefrec> without(std::vector<tdefrec> d, std::string_view column)
{
    std::erase_if(d, [&](const tdefrec &f) { return f.name == column; });
    return d;
}

// The change is made in place on the copy and may replace the whole record, not just one number of
// it. As with without, a misspelt column name passes silently.
std::vector<tdefrec> changed(std::vector<tdefrec> d, std::string_view column,
                             std::function<void(tdefrec &)> change)
{
    for (tdefrec &f : d)
        if (f.name == column)
            change(f);
    return d;
}

// Takes the leading n columns, the shape of a file from before later columns were added at the
// end. n must not exceed the length of the definition, because the end iterator is computed
// without a check.
std::vector<tdefrec> first(std::string_view suffix, size_t n)
{
    const auto all = cadreg::cadtabledefinition(suffix);
    return {all.begin(), all.begin() + n};
}

std::vector<tdefrec> all(std::string_view suffix)
{
    return first(suffix, cadreg::cadtabledefinition(suffix).size());
}

// Each case writes one old structure with two rows, opens it through the whole set and expects the
// current columns, both rows in their order, one file in the folder and no message.
TEST_F(StructureTest, AnOlderFileIsRebuiltOnOpeningWithEveryRow)
{
    struct tcase {
        const char *suffix;
        const char *why;
        std::vector<tdefrec> old;
    };
    // A numeric column keeps its width in precision and others keep it in size, so one helper
    // serves both. For instance width(5) on a numeric REG sets precision to 5 and leaves its
    // decimals alone.
    auto width = [](int w) {
        return [w](tdefrec &f) { (f.fieldtype == FieldType::Numeric ? f.precision : f.size) = w; };
    };
    auto swapped = all("PK");
    // Indexes count from zero, so this trades the 23rd and 24th columns. Number and names of the
    // columns stay the same, which means only a check of their order can notice this case.
    std::swap(swapped[22], swapped[23]);
    const std::vector<tcase> cases = {
        {"KE", "40 columns", first("KE", 40)},
        {"SK", "46 columns", first("SK", 46)},
        {"LE", "27 columns", first("LE", 27)},
        {"RG", "7 columns", first("RG", 7)},
        {"PK", "28 columns", first("PK", 28)},
        {"PK", "LENGTH not 23rd", swapped},
        {"SO", "no UDNASL", without(all("SO"), "UDNASL")},
        {"SO", "EGN of 10", changed(all("SO"), "EGN", width(10))},
        {"OT", "REG of 5 digits", changed(all("OT"), "REG", width(5))},
        {"OT", "DELO of 5 digits", changed(all("OT"), "DELO", width(5))},
        {"OT", "NOMZAV of 5 digits", changed(all("OT"), "NOMZAV", width(5))},
        {"OT", "no DOPDOC", without(all("OT"), "DOPDOC")},
        {"OT", "whole IDP2", changed(all("OT"), "IDP2", [](tdefrec &f) { f.size = 0; })},
        {"OT", "TOM of 10", changed(all("OT"), "TOM", width(10))},
        {"OT", "EGN of 10", changed(all("OT"), "EGN", width(10))},
        {"OG", "12 columns", first("OG", 12)},
        {"OG", "VIDOGR of 3 digits", changed(all("OG"), "VIDOGR", width(3))},
        {"SG", "no VHOD", without(all("SG"), "VHOD")},
        {"HI", "6 columns", first("HI", 6)},
        {"GI", "7 columns", first("GI", 7)},
        {"IM", "no IMAREA", without(all("IM"), "IMAREA")},
        {"IM", "KW of 8", changed(all("IM"), "KW", width(8))},
        {"NP", "no IZD", without(all("NP"), "IZD")},
        {"NU", "IME of 40", changed(all("NU"), "IME", width(40))},
        {"NU", "numeric GRAO",
         changed(all("NU"), "GRAO",
                 [](tdefrec &f) {
                     // The record is replaced as a whole, since the type differs too: five digits
                     // wide with no decimals.
                     f = {"GRAO", FieldType::Numeric, 0, 5};
                 })},
        {"NU", "no GRAO", without(all("NU"), "GRAO")},
        {"ME", "1 column", first("ME", 1)},
        {"IZ", "no IME", first("IZ", 1)},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + ": " + c.why);
        // Several cases share a suffix, such as PK, SO and OT, so each starts from an empty
        // folder. Open tables are finished with first, before their files are removed.
        opentables().done();
        for (const auto &e : fs::directory_iterator(dir))
            fs::remove(e.path());
        make(c.suffix, c.old);
        fill(c.suffix);
        {
            cadreg::tzemltables z(ekatte, refpath());
            cadreg::tcaddbfile *t = nullptr;
            // Only the table of the case is asked whether it is active. The folder check below
            // allows no other table's file, so the set has to open a table on first use and not
            // when it is constructed.
            for (cadreg::tcaddbfile *each : z.all())
                if (each->suffix() == c.suffix)
                    t = each;
            // The null test comes first, so a suffix missing from the set fails here instead of
            // being dereferenced.
            ASSERT_TRUE(t && t->active());
            EXPECT_EQ(names(t->dataset()), names(cadreg::cadtabledefinition(c.suffix)));
        }
        // The set is gone by now, so this reads what reached the disk and not the state of the
        // object that did the rebuild.
        auto t = peek(c.suffix);
        EXPECT_EQ(names(*t), names(cadreg::cadtabledefinition(c.suffix)));
        ASSERT_EQ(t->recordcount(), 2);
        EXPECT_EQ(t->asstring(0), "7");
        t->next();
        EXPECT_EQ(t->asstring(0), "8");
        // The copy the rebuild wrote aside is gone with the old file.
        EXPECT_EQ(files(), std::vector<std::string>{"12345" + std::string(c.suffix) + ".DBF"});
        EXPECT_TRUE(asker.asked().empty()) << message();
    }
}

// The first opening creates the tables, the second must leave them alone. Bytes are compared
// because a write that restores the same rows could still alter the file.
TEST_F(StructureTest, OpeningCurrentTablesChangesNoByte)
{
    {
        cadreg::tzemltables z(ekatte, refpath());
        for (cadreg::tcaddbfile *t : z.all())
            ASSERT_TRUE(t->active());
    }
    opentables().done();
    // A row in each, so that a trial row appended and deleted would show.
    for (std::string_view s : cadreg::zemlsuffixes)
        fill(s);
    std::map<std::string, std::string> before;
    for (const auto &e : fs::directory_iterator(dir))
        before[e.path().filename().string()] = readbytes(e.path());
    {
        cadreg::tzemltables z(ekatte, refpath());
        for (cadreg::tcaddbfile *t : z.all()) {
            ASSERT_TRUE(t->active());
            EXPECT_EQ(t->recordcount(), 2) << t->suffix();
        }
    }
    opentables().done();
    // This loop finds changed and removed files. A file that opening added is not in the map, so
    // the comparison of the two counts below is what finds it.
    for (const auto &[name, bytes] : before)
        EXPECT_EQ(readbytes(dir / name), bytes) << name;
    EXPECT_EQ(before.size(), files().size());
}

// The REG of five digits would normally lead to a rebuild, as in the first test. With the file
// locked, the table must still open, with its row count and old width, and leave no copy behind.
TEST_F(StructureTest, AnUnwritableRightsFileIsOpenedAsItIs)
{
    make("OT", changed(all("OT"), "REG", [](tdefrec &f) { f.precision = 5; }));
    fill("OT");
    const std::string bytes = readbytes(table("OT"));
    projecttest::tunwritable lock(table("OT"));
    // Where the lock does not take hold, the file would simply be rebuilt and the checks below
    // would fail for no good reason.
    if (!lock.made())
        GTEST_SKIP() << "the file cannot be made unwritable here";
    cadreg::totdbfile ot(ekatte, refpath());
    ASSERT_TRUE(ot.active());
    EXPECT_EQ(ot.recordcount(), 2);
    EXPECT_EQ(ot.dataset().fields()[9].width, 5);
    EXPECT_EQ(readbytes(table("OT")), bytes);
    EXPECT_EQ(files(), std::vector<std::string>{"12345OT.DBF"});
}

// The number fits the older column without decimals but not the current one, so the rebuild fails
// at the row. The table stays usable in its old structure and exactly one message is raised.
TEST_F(StructureTest, ARebuildThatCannotTakeARowLeavesTheFileAsItWas)
{
    // IDP2 of the older file holds a whole number too big for four decimals.
    make("OT", changed(all("OT"), "IDP2", [](tdefrec &f) { f.size = 0; }));
    {
        db::Table t(table("OT"));
        t.append();
        t.setinteger("NOMKE", 100);
        t.setinteger("IDP2", 1234567890);
        t.post();
    }
    const std::string bytes = readbytes(table("OT"));
    cadreg::totdbfile ot(ekatte, refpath());
    ASSERT_TRUE(ot.active());
    EXPECT_EQ(ot.recordcount(), 1);
    // Closed before the bytes are compared, so anything written on closing would show as well.
    ot.close();
    EXPECT_EQ(readbytes(table("OT")), bytes);
    EXPECT_EQ(files(), std::vector<std::string>{"12345OT.DBF"});
    EXPECT_EQ(asker.asked().size(), 1u);
}

// HI has six of its seven columns and must be rebuilt, but the name 12345up.dbf is taken. The
// older copy moves to 12345up1.dbf with its bytes intact, and the message names the new place.
TEST_F(StructureTest, TheCopyOfAnInterruptedRebuildIsKept)
{
    // The copy holds rows of some table of the district; a rebuild of another
    // table needs its name.
    db::Table::create(dir / "12345up.dbf", first("KE", 40));
    {
        db::Table t(dir / "12345up.dbf");
        t.append();
        t.setinteger("NOMKE", 500);
        t.post();
    }
    const std::string copy = readbytes(dir / "12345up.dbf");
    make("HI", first("HI", 6));
    fill("HI");
    {
        cadreg::thidbfile hi(ekatte, refpath());
        ASSERT_TRUE(hi.active());
        EXPECT_EQ(hi.dataset().fields().size(), 7u);
        EXPECT_EQ(hi.recordcount(), 2);
    }
    opentables().done();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(files(), (std::vector<std::string>{"12345HI.DBF", "12345up1.dbf"}));
    EXPECT_EQ(readbytes(dir / "12345up1.dbf"), copy);
    EXPECT_NE(message().find("12345up1.dbf"), std::string::npos) << message();
}

// With no KE file present, the copy is recognised as that table, takes its place and is then
// brought from 40 to 47 columns. Both rows must survive the two steps.
TEST_F(StructureTest, TheCopyOfAnInterruptedRebuildBecomesItsMissingTableAgain)
{
    db::Table::create(dir / "12345up.dbf", first("KE", 40));
    {
        db::Table t(dir / "12345up.dbf");
        for (int nomke : {500, 600}) {
            t.append();
            t.setinteger("NOMKE", nomke);
            t.setfloat("PLOST", 12.5);
            t.post();
        }
    }
    // Not the copy of a subjects table: it stays where it is.
    cadreg::tsodbfile so(ekatte, refpath());
    // The subjects table is opened first on purpose: it too is missing, yet must start empty
    // instead of taking over a copy with other columns.
    ASSERT_TRUE(so.active());
    EXPECT_EQ(so.recordcount(), 0);
    EXPECT_TRUE(fs::exists(dir / "12345up.dbf"));

    cadreg::tkedbfile ke(ekatte, refpath());
    ASSERT_TRUE(ke.active());
    EXPECT_EQ(ke.dataset().fields().size(), 47u);
    cadreg::timot rec;
    ASSERT_TRUE(ke.getimot("600", rec));
    EXPECT_DOUBLE_EQ(rec.area, 12.5);
    EXPECT_TRUE(ke.getimot("500", rec));
    EXPECT_FALSE(fs::exists(dir / "12345up.dbf"));
}

// The folder in the path does not exist. After the one message the table stays inactive, and
// reading, storing and setting an area must all pass without creating anything.
TEST_F(StructureTest, ATableThatCannotBeCreatedIsReported)
{
    const std::string missing = (dir / "gone" / "12345.cad").string();
    cadreg::tkedbfile ke(ekatte, missing);
    EXPECT_FALSE(ke.active());
    ASSERT_EQ(asker.asked().size(), 1u);
    cadreg::timot rec;
    EXPECT_FALSE(ke.getimot("100", rec));
    // A failed read still fills the record with defaults, so callers do not see leftovers.
    EXPECT_EQ(rec.ke.ntp, 3110);
    ke.putimot("100", rec);
    ke.setarea("100", 5);
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST_F(StructureTest, AnEkatteOfOtherThanFiveDigitsNamesNoFile)
{
    // The nested folder gives a name such as ../12 somewhere to escape to: from sub it would land
    // in the test's own folder, where the final check would see it.
    fs::create_directories(dir / "sub");
    const std::string ref = (dir / "sub" / "x.cad").string();
    // Two of these, ../12 and 12 45, are five characters long, so a check of the length alone
    // would let them through.
    for (const char *bad : {"../12", "1234", "123456", "12 45", ""}) {
        SCOPED_TRACE(bad);
        cadreg::tzemltables z(bad, ref);
        for (cadreg::tcaddbfile *t : z.all())
            EXPECT_FALSE(t->active()) << t->suffix();
        // The calls from here to zap run on tables that never opened. They must neither throw nor
        // write.
        cadreg::timot rec;
        z.ke.getimot("100", rec);
        z.ke.putimot("100", rec);
        z.ke.setarea("100", 5);
        cadreg::tperson p;
        z.so.getperson("1", p);
        z.nu.putstreet({"1", "a", "", "", ""});
        z.ke.zap();
    }
    EXPECT_EQ(files(), std::vector<std::string>{"sub"});
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
}

} // namespace
