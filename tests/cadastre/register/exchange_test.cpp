// What the exchange reader keeps while it reads: code maps, the version 1.00
// ownership kinds, and the temporary tables of documents and addresses.
#include "cadastre/register/caddbfile.h"
#include "cadastre/register/codemaps.h"
#include "cadastre/register/temptables.h"
#include "tests/cadastre/register/cadfixture.h"

#include <gtest/gtest.h>

#include <ctime>

namespace
{

using namespace cadtest;
using cadreg::taddrdbfile;
using cadreg::taddress;
using cadreg::tdocrec;
using cadreg::tdocsdbfile;

class ExchangeTest : public registertest
{
  protected:
    // The closing slash lets a test append further folders directly, as the one with the
    // unreachable path does.
    std::string folder() const { return dir.string() + "/"; }
};

// Codes are compared as bytes and not as numbers, so "10" comes before "9". A code longer than ten
// characters is cut to ten before it is compared or stored, which makes two different long codes
// collide.
TEST(CodeMapTest, PairsAreKeptByTheFilesCodeInByteOrderAndNeverTwice)
{
    cadreg::tcodemap map;
    EXPECT_TRUE(map.add("9", "A"));
    EXPECT_TRUE(map.add("10", "B"));
    // The literal is split because a hex escape takes in all the hex digits that follow it:
    // written in one piece, the digit 1 would become part of the escape.
    EXPECT_TRUE(map.add("\xC0"
                        "1",
                        "C")); // a Cyrillic letter sorts after every digit
    // Eleven characters go in for both code and value. Both are cut, so the entry is listed as
    // "1234567890", and the lookup further down returns "1234567890" too.
    EXPECT_TRUE(map.add("12345678901", "12345678901"));
    EXPECT_FALSE(map.add("9", "other"));
    EXPECT_FALSE(map.add("1234567890", "x")); // the same code once cut to 10
    ASSERT_EQ(map.count(), 4);
    const char *order[] = {"10", "1234567890", "9",
                           "\xC0"
                           "1"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(map.at<cadreg::tcodepair>(i)->filecode, order[i]);
    EXPECT_EQ(map.find("9"), "A");
    // The lookup cuts its argument in the same way as add, so the full eleven-character code still
    // finds its entry.
    EXPECT_EQ(map.find("12345678901"), "1234567890");
    // "1" begins two of the stored codes, but a lookup needs the whole code and gives nullopt for
    // a mere prefix.
    EXPECT_EQ(map.find("1"), std::nullopt);

    cadreg::tnummap nums;
    EXPECT_TRUE(nums.add(20, 1));
    EXPECT_TRUE(nums.add(-5, 2));
    EXPECT_TRUE(nums.add(3, 3));
    EXPECT_FALSE(nums.add(20, 9));
    // Numeric codes sort by signed value, so -5 precedes 3 and 20 whatever the order of adding.
    EXPECT_EQ(nums.at<cadreg::tnumpair>(0)->filecode, -5);
    EXPECT_EQ(nums.at<cadreg::tnumpair>(2)->filecode, 20);
    // The value is still 1: the refused add of 20 with 9 left the first pair alone.
    EXPECT_EQ(nums.find(20), 1);
    EXPECT_EQ(nums.find(4), std::nullopt);
}

TEST(CodeMapTest, OwnershipKindsOfVersionOneFiles)
{
    // The last three kinds, 12, -1 and 100, lie outside the listed ones and fall back to 2. Kind
    // 99 has an entry of its own, 8, and kind 5 also gives 2.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 5}, {1, 9}, {2, 1},  {3, 0},  {4, 4},  {5, 2},  {6, 7},  {7, 7},
        {8, 5}, {9, 5}, {10, 3}, {11, 6}, {99, 8}, {12, 2}, {-1, 2}, {100, 2},
    };
    for (const auto &[kind, stored] : cases)
        EXPECT_EQ(cadreg::vidsfromv1(kind), stored) << kind;
}

// A bare year is completed to the first of January on the way through, in f4 and f14 alike, and no
// check is made that it is a number: "x" returns as "01.01.x". Longer partial dates such as
// "05.1998" stay as they are. In f8 a two-character value gains a leading 1, so "07" becomes
// "107", while "7", "0" and "107" are unchanged.
TEST_F(ExchangeTest, DocumentsAreWrittenOnceAndReadBackWithFullDates)
{
    tdocsdbfile docs("abc", folder());
    EXPECT_TRUE(fs::exists(dir / "Tabc_0.dbf"));
    struct {
        std::string f4, f8, f14; // written
        std::string r4, r8, r14; // read back
    } cases[] = {
        {"1998", "07", "2001", "01.01.1998", "107", "01.01.2001"},
        {"12.05.1998", "7", "", "12.05.1998", "7", ""},
        {"", "107", "3.4.2005", "", "107", "3.4.2005"},
        {"05.1998", "0", "1998", "05.1998", "0", "01.01.1998"},
        {"x", "00", "", "01.01.x", "100", ""},
    };
    // The five cases take codes 100 to 104, so 99 is free for the lookup that must fail.
    int64_t code = 100;
    for (const auto &c : cases) {
        tdocrec rec;
        rec.f2 = 12;
        rec.f3 = "N" + std::to_string(code);
        rec.f4 = c.f4;
        rec.f8 = c.f8;
        rec.f14 = c.f14;
        rec.f17 = "last";
        EXPECT_TRUE(docs.putdoc(code, rec));
        tdocrec back;
        ASSERT_TRUE(docs.getdoc(code, back)) << code;
        EXPECT_EQ(back.f2, 12);
        EXPECT_EQ(back.f3, rec.f3);
        EXPECT_EQ(back.f4, c.r4) << c.f4;
        EXPECT_EQ(back.f8, c.r8) << c.f8;
        EXPECT_EQ(back.f14, c.r14) << c.f14;
        EXPECT_EQ(back.f17, "last");
        // Writing and reading must leave F1 as the current index.
        EXPECT_EQ(docs.dataset().indexname(), "F1");
        ++code;
    }
    // The same code again keeps the first row.
    tdocrec other;
    other.f3 = "other";
    EXPECT_FALSE(docs.putdoc(100, other));
    tdocrec back;
    ASSERT_TRUE(docs.getdoc(100, back));
    EXPECT_EQ(back.f3, "N100");
    EXPECT_FALSE(docs.getdoc(99, back));
    EXPECT_EQ(docs.recordcount(), 5);
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(ExchangeTest, ADocumentsTableOfAnOlderLayoutIsMadeAgainWithItsRows)
{
    // The old layout is the current definition without its last column: 16 of 17.
    std::vector<tdefrec> old(tdocsdbfile::definition().begin(), tdocsdbfile::definition().begin() + 16);
    {
        // The inner block ends the life of this table object before tdocsdbfile opens the same
        // file.
        db::Table::create(dir / "Told_0.dbf", old);
        db::Table t(dir / "Told_0.dbf");
        t.append();
        t.setinteger("F1", 7);
        t.setstring("F3", "kept");
        t.post();
    }
    tdocsdbfile docs("old", folder());
    EXPECT_EQ(docs.dataset().fields().size(), 17u);
    tdocrec rec;
    ASSERT_TRUE(docs.getdoc(7, rec));
    EXPECT_EQ(rec.f3, "kept");
}

TEST_F(ExchangeTest, AddressesArePaddedOnWritingAndOnReading)
{
    taddrdbfile addr("abc", folder());
    EXPECT_TRUE(fs::exists(dir / "Tabc_.dbf"));
    taddress a;
    // The second part, "23", is the one that comes back different, padded on the left to five
    // characters. The empty part stays empty and is not filled with blanks.
    a.parts = {"1", "23", "4567", "", "ab", "x"};
    a.text = std::string("ул. Липа 5"_w);
    EXPECT_TRUE(addr.putaddress(41, a));
    EXPECT_EQ(addr.dataset().indexname(), "F11");

    taddress second;
    second.parts = {"9", "9", "9", "9", "9", "9"};
    EXPECT_FALSE(addr.putaddress(41, second));

    taddress back;
    ASSERT_TRUE(addr.getaddress(41, back));
    EXPECT_EQ(addr.dataset().indexname(), "F11");
    const std::array<std::string, 6> parts = {"1", "   23", "4567", "", "ab", "x"};
    EXPECT_EQ(back.parts, parts);
    EXPECT_EQ(back.text, a.text);
    EXPECT_FALSE(addr.getaddress(42, back));

    // Stored widths and the day of writing.
    db::Table &t = addr.dataset();
    // The row is looked up by its code here, so the index is switched from F11, which the class
    // leaves current, to F1.
    t.setindex("F1");
    ASSERT_TRUE(t.findkey({"41"}));
    EXPECT_EQ(cadreg::dateof(t, "F8"), cadreg::todaydmy());
    EXPECT_TRUE(t.isnull(t.fieldindex("F9")));
    // The refused second address for code 41 added no row.
    EXPECT_EQ(addr.recordcount(), 1);
}

TEST_F(ExchangeTest, TablesThatCannotBeOpenedWriteAndFindNothing)
{
    const std::string missing = folder() + "no/such/";
    tdocsdbfile docs("abc", missing);
    taddrdbfile addr("abc", missing);
    tdocrec rec;
    EXPECT_FALSE(docs.putdoc(1, rec));
    EXPECT_FALSE(docs.getdoc(1, rec));
    taddress a;
    EXPECT_FALSE(addr.putaddress(1, a));
    EXPECT_FALSE(addr.getaddress(1, a));
    // A failed opening must not create the folder as a side effect.
    EXPECT_FALSE(fs::exists(dir / "no"));
}

} // namespace
