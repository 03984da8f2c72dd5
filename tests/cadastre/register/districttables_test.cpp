// Buildings, history, plans, streets, issuers and localities of a district:
// lookups that write nothing, writes that keep one row per key, and the
// upkeep passes over every row.
#include "cadastre/register/zemltables.h"
#include "foundation/cp1251.h"
#include "foundation/progress.h"
#include "tests/cadastre/register/cadfixture.h"

using namespace cadtest;

namespace
{

// Records what an upkeep pass reports. The range starts at -1, so a pass that never sets it can be
// told from one that sets it to zero.
class countingprogress : public tprogress
{
  public:
    void setrange(int64_t m) override { range = m; }
    void setcaption(std::string_view c) override { caption = c; }
    void stepit() override { ++steps; }
    int64_t range = -1;
    std::string caption;
    int steps = 0;
};

// The base class makes the folder before z is built on its path. No table is made beforehand, so
// the tests start from an empty folder.
class DistrictTest : public registertest
{
  protected:
    cadreg::tzemltables z{ekatte, refpath()};
};

TEST_F(DistrictTest, AnAbsentBuildingGivesTheDefaultsAndAddsNoRow)
{
    cadreg::tsgrada b;
    // Filled beforehand to show what a failed look-up does with the caller's record: legaldata is
    // reset, while nomke keeps its 42.
    b.nomke = 42;
    b.legaldata = "x";
    EXPECT_FALSE(z.sg.getbuilding("5000101", b));
    EXPECT_EQ(b.cnst, 3);
    EXPECT_EQ(b.funcp, 100);
    EXPECT_EQ(b.funcpnew, 100);
    EXPECT_EQ(b.etaj, 1);
    EXPECT_EQ(b.god, 1900);
    EXPECT_EQ(b.legaldata, "");
    EXPECT_EQ(b.nomke, 42);
    EXPECT_EQ(z.sg.recordcount(), 0);
}

TEST_F(DistrictTest, ABuildingIsStoredOnTheRowOfItsIdentifier)
{
    cadreg::tsgrada b;
    // The result is not checked: the row does not exist yet, and the call is there to fill b with
    // the defaults.
    z.sg.getbuilding("5000101", b);
    b.cnst = 2;
    b.funcp = 210;
    b.funcpnew = 1110;
    b.etaj = 4;
    b.et2 = 1;
    b.god = 1985;
    b.oldnom = "old";
    b.blok = "B7";
    b.brpom = 12;
    b.legal = 1;
    b.legaldata = "ok";
    z.sg.putbuilding("5000101", b);
    // The second put has the same identifier and one changed field, so it must overwrite the row;
    // an added row would make the count 2.
    b.etaj = 5;
    z.sg.putbuilding("5000101", b);
    EXPECT_EQ(z.sg.recordcount(), 1);
    cadreg::tsgrada back;
    ASSERT_TRUE(z.sg.getbuilding("5000101", back));
    EXPECT_EQ(back.nomke, 5000101);
    EXPECT_EQ(back.cnst, 2);
    EXPECT_EQ(back.funcp, 210);
    EXPECT_EQ(back.funcpnew, 1110);
    EXPECT_EQ(back.etaj, 5);
    EXPECT_EQ(back.et2, 1);
    EXPECT_EQ(back.god, 1985);
    EXPECT_EQ(back.oldnom, "old");
    EXPECT_EQ(back.blok, "B7");
    EXPECT_EQ(back.brpom, 12);
    EXPECT_EQ(back.legal, 1);
    EXPECT_EQ(back.legaldata, "ok");
    // Closed first so that peek reads what reached the file and not what z still holds.
    z.sg.close();
    EXPECT_EQ(peek("SG")->asstring("GOD"), "1985");
}

TEST_F(DistrictTest, LegalityAboveOneIsCleared)
{
    ASSERT_TRUE(z.sg.active());
    // The stored value and the one expected after the pass: 5 and 2 become 0, while 1 and 0 stay.
    const std::pair<int, int> cases[] = {{5, 0}, {1, 1}, {0, 0}, {2, 0}};
    int64_t nomke = 100;
    for (const auto &[stored, expected] : cases) {
        // Written straight into the table, past putbuilding, to get values into LEGAL that the
        // pass has to clear.
        db::Table &t = z.sg.dataset();
        t.append();
        t.setinteger("NOMKE", nomke += 1);
        t.setinteger("LEGAL", stored);
        t.post();
    }
    // The pass must put back whatever index was in use before it.
    const std::string index = z.sg.dataset().indexname();
    countingprogress progress;
    z.sg.fixlegal(&progress);
    EXPECT_EQ(z.sg.dataset().indexname(), index);
    EXPECT_EQ(progress.range, 4);
    // One step for each row, also for the two that need no change.
    EXPECT_EQ(progress.steps, 4);
    EXPECT_EQ(progress.caption, std::string("Тест 12345SG 4 записа."_w));
    nomke = 100;
    for (const auto &[stored, expected] : cases) {
        cadreg::tsgrada b;
        ASSERT_TRUE(z.sg.getbuilding(std::to_string(nomke += 1), b));
        EXPECT_EQ(b.legal, expected) << stored;
    }
}

// A changed imot2 or typ makes a new row. Two puts of the first pair leave one row, the new imot2
// makes two, typ 2 makes three, and going back to typ 1 finds the second row again.
TEST_F(DistrictTest, HistoryKeepsOneRowPerPairAndKind)
{
    cadreg::thistrec h{5000100, 4000100, 1, 0, 0, "01.02.2003"};
    z.hi.puthistory(h);
    h.regdate = "02.02.2003";
    z.hi.puthistory(h);
    EXPECT_EQ(z.hi.recordcount(), 1);
    h.imot2 = 4000200;
    z.hi.puthistory(h);
    h.typ = 2;
    z.hi.puthistory(h);
    h.typ = 1;
    z.hi.puthistory(h); // the second pair again, after a row of another kind
    EXPECT_EQ(z.hi.recordcount(), 3);
    z.hi.close();
    auto t = peek("HI");
    // The three rows all hold 02.02.2003 by now, so the check does not depend on which row peek
    // stands on. Dates are stored as yyyymmdd.
    EXPECT_EQ(t->asstring("REGDATE"), "20030202");
}

// The kind follows from imot1 and its own unit: a key ending in six zeros gives 1, in two zeros 2,
// another key 3, and 4 once it has a unit. A unit on 5000100 leaves the kind at 2, and nomap2 does
// not count.
TEST_F(DistrictTest, HistoryUnitsAreRightAlignedAndMakeAUnitKind)
{
    const struct {
        int64_t imot1;
        int32_t nomap1, nomap2;
        const char *text1, *text2;
        int64_t kind;
    } cases[] = {
        {5000101, 7, 0, "  7", "", 4}, {5000102, 0, 12, "", " 12", 3}, {5000100, 7, 0, "  7", "", 2},
        {5000000, 0, 0, "", "", 1},    {5000103, -1, 0, "", "", 3},
    };
    // Units 0 and -1 both stand for no unit and are stored blank; 7 and 12 are padded to three
    // characters.
    for (const auto &c : cases)
        z.hi.puthistory({c.imot1, 1, 1, c.nomap1, c.nomap2, ""});
    z.hi.close();
    auto t = peek("HI");
    // Without an index the rows come in the order they were written, which the loop over the cases
    // relies on.
    t->setindex("");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.imot1);
        ASSERT_FALSE(t->eof());
        EXPECT_EQ(t->asinteger("IMOT1"), c.imot1);
        EXPECT_EQ(t->asstring("NOMAP1"), c.text1);
        EXPECT_EQ(t->asstring("NOMAP2"), c.text2);
        EXPECT_EQ(t->asinteger("IMTYPE"), c.kind);
        t->next();
    }
}

TEST_F(DistrictTest, HistoryKindsAreSetForRowsWrittenByOthersAndOpeningWritesNone)
{
    ASSERT_TRUE(z.hi.active());
    const struct {
        int64_t imot1;
        const char *nomap1;
        int64_t stored, kind;
    } cases[] = {
        {5000101, "  7", 0, 4}, {5000101, "", 4, 3}, {5000100, "", 0, 2},
        {5000000, "", 3, 1},    {5000102, "", 3, 3},
    };
    // The stored kinds are wrong on purpose except for the last row's 3, so the pass has to raise
    // some, lower some and leave one as it is.
    for (const auto &c : cases) {
        db::Table &t = z.hi.dataset();
        t.append();
        t.setinteger("IMOT1", c.imot1);
        t.setstring("NOMAP1", c.nomap1);
        t.setinteger("IMTYPE", c.stored);
        t.post();
    }
    // Closes the tables so that the bytes read next are those of the finished file.
    opentables().done();
    const std::string bytes = readbytes(dir / "12345HI.dbf");
    {
        // A second object opens the same table and is gone at the end of the block. If opening
        // corrected the kinds, the bytes compared below would differ.
        cadreg::thidbfile again(ekatte, refpath());
        ASSERT_TRUE(again.active());
    }
    opentables().done();
    EXPECT_EQ(readbytes(dir / "12345HI.dbf"), bytes);

    countingprogress progress;
    z.hi.setimtypes(&progress);
    EXPECT_EQ(progress.caption, std::string("IMTYPES 12345HI 5 записа."_w));
    EXPECT_EQ(progress.steps, 5);
    z.hi.close();
    auto t = peek("HI");
    t->setindex("");
    for (const auto &c : cases) {
        EXPECT_EQ(t->asinteger("IMTYPE"), c.kind) << c.imot1 << c.nomap1;
        t->next();
    }
}

TEST_F(DistrictTest, PlansAreStoredByCode)
{
    // A missed look-up leaves the caller's text as it was, unlike getbuilding, which resets the
    // fields.
    std::string zapn = "kept";
    EXPECT_FALSE(z.np.getordernumber(3, zapn));
    EXPECT_EQ(zapn, "kept");
    z.np.putplan(3, {3, "План"_w.data(), "З-1", "04.05.2006", "Община"_w.data(), 7});
    z.np.putplan(3, {3, "План"_w.data(), "З-2", "04.05.2006", "", 7});
    z.np.putplan(4, {4, "Друг"_w.data(), "З-4", "", "", 0});
    EXPECT_EQ(z.np.recordcount(), 2);
    ASSERT_TRUE(z.np.getordernumber(3, zapn));
    EXPECT_EQ(zapn, "З-2");
    z.np.close();
    auto t = peek("NP");
    // Plan 3 comes first both by code and by order of writing, so peek stands on it.
    EXPECT_EQ(t->asstring("NAME"), std::string("План"_w));
    EXPECT_EQ(t->asstring("ZAPD"), "20060504");
    EXPECT_EQ(t->asinteger("IZD"), 7);
}

TEST_F(DistrictTest, AStreetWithoutEkatteBelongsToTheDistrictByCodeAndByName)
{
    z.nu.putstreet({"00042", "Витоша"_w.data(), "ул."_w.data(), "", "G1"});
    z.nu.putstreet({"00043", "Рила"_w.data(), "бул."_w.data(), "67890", ""});
    // Three blanks count as no EKATTE, so this is the first street again and replaces it: G2 is
    // read back and two rows remain.
    z.nu.putstreet({"00042", "Витоша"_w.data(), "ул."_w.data(), "   ", "G2"});
    EXPECT_EQ(z.nu.recordcount(), 2);

    cadreg::tulica s;
    s.nomul = "00042";
    ASSERT_TRUE(z.nu.getstreet(s));
    EXPECT_EQ(s.name, std::string("Витоша"_w));
    EXPECT_EQ(s.eknm, "12345");
    EXPECT_EQ(s.grao, "G2");
    cadreg::tulica byname;
    ASSERT_TRUE(z.nu.findbyname("Витоша"_w, byname));
    EXPECT_EQ(byname.nomul, "00042");
    EXPECT_EQ(byname.eknm, "12345");
    ASSERT_TRUE(z.nu.findbyname("Рила"_w, byname));
    EXPECT_EQ(byname.eknm, "67890");
    EXPECT_EQ(byname.vid, std::string("бул."_w));
    // The code index is current again: a lookup by code follows.
    std::string name;
    ASSERT_TRUE(z.nu.getname("00043", name));
    EXPECT_EQ(name, std::string("Рила"_w));
    // A miss must not leave the old name in the record: it is cleared, and the district's own code
    // is given.
    s.nomul = "99999";
    s.name = "x";
    EXPECT_FALSE(z.nu.getstreet(s));
    EXPECT_EQ(s.name, "");
    EXPECT_EQ(s.eknm, "12345");
    EXPECT_FALSE(z.nu.findbyname("Няма"_w, byname));
}

TEST_F(DistrictTest, IssuersAndLocalitiesAreFoundByCodeAndByName)
{
    // Both tables are used through their common base class, so one body tests the two.
    for (cadreg::tcodenamedbfile *t : std::initializer_list<cadreg::tcodenamedbfile *>{&z.iz, &z.me}) {
        SCOPED_TRACE(t->suffix());
        t->putname(12, "Служба"_w);
        t->putname(13, "Друга"_w);
        t->putname(12, "Служба по кадастър"_w);
        EXPECT_EQ(t->recordcount(), 2);
        int32_t code = 0;
        ASSERT_TRUE(t->findcode("Друга"_w, code));
        EXPECT_EQ(code, 13);
        std::string name;
        ASSERT_TRUE(t->getname(12, name));
        EXPECT_EQ(name, std::string("Служба по кадастър"_w));
        // The old name no longer matches, although the new one begins with it: names are compared
        // whole.
        EXPECT_FALSE(t->findcode("Служба"_w, code));
        EXPECT_FALSE(t->getname(14, name));
    }
}

} // namespace
