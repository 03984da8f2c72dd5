// Subjects and their rights: reading an absent subject, storing subjects and
// rights on their rows, and which rights an object, a building or a unit has.
#include "cadastre/register/zemltables.h"
#include "foundation/cp1251.h"
#include "tests/cadastre/register/cadfixture.h"
#include "tests/project/projectfixture.h"

using namespace cadtest;

namespace
{

// Stores subjects and rights through the register's table set and reads them back, checking which
// row a write lands on and which rights a query returns. Each test gets its own fixture and so its
// own set z, whose so and ot members hold the subjects and the rights. The helper right builds a
// record, putright stores it, and getrights picks by object, unit, kinds and data types. Helper
// egns then flattens the list to short texts, so that content and order are compared in one step.
// Some tests go past these methods to the raw table or file to see what was really stored.
class SubjectTest : public registertest
{
  protected:
    cadreg::tzemltables z{ekatte, refpath()};

    cadreg::tsobs right(int64_t nomke, std::string_view egn, std::string_view nomap = "", int vpr = 1,
                        char datatype = ' ', std::string_view nomdok = "")
    {
        // The constructor takes its arguments in another order than this helper. Fields not set
        // here keep the values the constructor gave them.
        cadreg::tsobs r(nomap, datatype, nomke);
        r.egn = egn;
        r.vpr = vpr;
        r.nomdok = nomdok;
        return r;
    }
    std::vector<std::string> egns(const cadreg::trights &list)
    {
        std::vector<std::string> out;
        // Gives the number alone or number/document, as in 100/d6, so that several rights of one
        // subject can be told apart.
        for (const auto &r : list)
            out.push_back(r->egn + (r->nomdok.empty() ? "" : "/" + r->nomdok));
        return out;
    }
    std::bitset<256> kinds(std::initializer_list<int> vprs)
    {
        std::bitset<256> set;
        // Bit v stands for kind v. A value outside 0 to 255, negative ones included, makes set
        // throw instead of being ignored.
        for (int v : vprs)
            set.set(size_t(v));
        return set;
    }
};

// A failed read resets the number, name, kind and deceased mark, so data of an earlier subject
// does not leak into a new one. The address is left as the caller had it, and a mere lookup adds
// no row.
TEST_F(SubjectTest, AnAbsentSubjectIsNewAndAddsNoRow)
{
    cadreg::tperson p;
    p.ime = "kept?";
    p.adress = "kept";
    p.vid = 4;
    EXPECT_FALSE(z.so.getperson("8001010000", p));
    EXPECT_EQ(p.egn, "8001010000");
    EXPECT_EQ(p.vid, 1);
    EXPECT_EQ(p.ime, "");
    EXPECT_EQ(p.nomul, "");
    EXPECT_FALSE(p.nasle);
    EXPECT_EQ(p.adress, "kept");
    EXPECT_EQ(z.so.recordcount(), 0);
}

TEST_F(SubjectTest, ASubjectIsStoredOnTheRowOfItsNumber)
{
    cadreg::tperson p;
    cadreg::newperson("8001010000", p);
    p.ime = "Иван Петров"_w;
    p.eknm = "12345";
    p.nomap = "12";
    p.etaj = "3";
    p.nasle = true;
    p.vid = 2;
    p.kodstr = "BG";
    p.udnasl = "u";
    z.so.putperson("8001010000", p);
    p.ime = "Иван Петров Иванов"_w;
    // The second write under the same number must replace the first, which is why three writes end
    // in two rows.
    z.so.putperson("8001010000", p);
    cadreg::tperson other;
    cadreg::newperson("131071587", other);
    z.so.putperson("131071587", other);
    EXPECT_EQ(z.so.recordcount(), 2);

    cadreg::tperson back;
    ASSERT_TRUE(z.so.getperson("8001010000", back));
    EXPECT_EQ(back.ime, std::string("Иван Петров Иванов"_w));
    EXPECT_EQ(back.eknm, "12345");
    EXPECT_EQ(back.nomap, "12");
    EXPECT_EQ(back.etaj, "3");
    EXPECT_TRUE(back.nasle);
    EXPECT_EQ(back.vid, 2);
    EXPECT_EQ(back.kodstr, "BG");
    EXPECT_EQ(back.udnasl, "u");
    // The record is reused on purpose: its kind is 2 from the subject before, so reading 1 shows
    // that the field was really filled.
    ASSERT_TRUE(z.so.getperson("131071587", back));
    EXPECT_EQ(back.vid, 1);
}

// For the building 5000101 the unit decides, and unit 0 means rights with a blank unit. For the
// property 5000100 the unit is ignored, so asking for 0 or 7 gives F and G alike. Rights of a
// building are not listed under its property.
TEST_F(SubjectTest, ABuildingsRightsAreThoseOfItsUnitAndAPropertysAllOfThem)
{
    const int64_t building = 5000101, property = 5000100;
    for (const cadreg::tsobs &r :
         {right(building, "A", ""), right(building, "B", "3"), right(building, "C", "03"),
          right(building, "D", " 3"), right(building, "E", "4"), right(property, "F", ""),
          right(property, "G", "3"), right(5000200, "H", "")})
        z.ot.putright(r, false);
    struct tcase {
        int64_t id;
        int32_t unit;
        std::vector<std::string> egns;
    };
    const tcase cases[] = {
        {building, 0, {"A"}},      {building, 3, {"B", "C", "D"}}, {building, 4, {"E"}}, {building, 5, {}},
        {property, 0, {"F", "G"}}, {property, 7, {"F", "G"}},      {5000300, 0, {}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.unit));
        EXPECT_EQ(egns(z.ot.getrights(std::to_string(c.id), c.unit, kinds({1}), " ")), c.egns);
    }
}

// Six rights differ in kind, data type or subject, and each query must let through just the
// matching ones. The last argument is a set of characters: " 1" accepts a blank type or type 1.
TEST_F(SubjectTest, RightsAreChosenByKindAndDataTypeAndOrderedByNumber)
{
    const int64_t p = 5000100;
    z.ot.putright(right(p, "300", "", 1, ' ', "d1"), false);
    z.ot.putright(right(p, "100", "", 2, ' ', "d2"), false);
    z.ot.putright(right(p, "200", "", 1, '1', "d3"), false);
    z.ot.putright(right(p, "100", "", 1, ' ', "d4"), false);
    z.ot.putright(right(p, "100", "", 1, '5', "d5"), false);
    z.ot.putright(right(p, "100", "", 1, ' ', "d6"), false);
    // Rights of one subject come in the reverse of the order read.
    EXPECT_EQ(egns(z.ot.getrights("5000100", 0, kinds({1}), " ")),
              (std::vector<std::string>{"100/d6", "100/d4", "300/d1"}));
    // Adding kind 2 lets in d2 and adding type 1 lets in d3. Under number 100 the rows were read
    // as d2, d4, d6 and so come out as d6, d4, d2.
    EXPECT_EQ(egns(z.ot.getrights("5000100", 0, kinds({1, 2}), " 1")),
              (std::vector<std::string>{"100/d6", "100/d4", "100/d2", "200/d3", "300/d1"}));
    // The only right of kind 2 has a blank type, which "15" does not accept. Both conditions must
    // hold at once.
    EXPECT_EQ(egns(z.ot.getrights("5000100", 0, kinds({2}), "15")), std::vector<std::string>{});
    EXPECT_EQ(egns(z.ot.getrights("5000100", 0, kinds({1}), "5")), std::vector<std::string>{"100/d5"});
    EXPECT_EQ(egns(z.ot.getrights("5000100", 0, kinds({}), " 15")), std::vector<std::string>{});
}

// With false, a different document makes a new right. With true, the document does not count in
// the match, so the existing row is overwritten.
TEST_F(SubjectTest, TheSameRightIsStoredOnce)
{
    const int64_t p = 5000100;
    z.ot.putright(right(p, "100", "", 1, ' ', "doc1"), false);
    z.ot.putright(right(p, "100", "", 1, ' ', "doc2"), false);
    EXPECT_EQ(z.ot.recordcount(), 2);
    cadreg::tsobs r = right(p, "100", "", 1, ' ', "doc3");
    r.idp1 = 1;
    r.idp2 = 2;
    // Doc3 lands on the row of doc1, the first that matches, and doc2 stays. Since later rows are
    // listed first, the result reads doc2, doc3.
    z.ot.putright(r, true);
    EXPECT_EQ(z.ot.recordcount(), 2);
    EXPECT_EQ(egns(z.ot.getrights("5000100", 0, kinds({1}), " ")),
              (std::vector<std::string>{"100/doc2", "100/doc3"}));
    // Each of kind, data type and unit tells two rights apart.
    z.ot.putright(right(p, "100", "", 2, ' ', "doc2"), false);
    z.ot.putright(right(p, "100", "", 1, '1', "doc2"), false);
    z.ot.putright(right(p, "100", "1", 1, ' ', "doc2"), false);
    z.ot.putright(right(p, "101", "", 1, ' ', "doc2"), false);
    EXPECT_EQ(z.ot.recordcount(), 6);
    // A blank data type is an empty column, and matches again.
    z.ot.putright(right(p, "100", "", 1, ' ', " doc2 "), false);
    EXPECT_EQ(z.ot.recordcount(), 6);
}

// Values are chosen near the limits of the columns. The six digits of reg and delo, for example,
// do not fit the five-digit columns of the older structure.
TEST_F(SubjectTest, ARightReadsBackWithItsFields)
{
    cadreg::tsobs r = right(5000101, "8001010000", "2", 3, '1', "N-5");
    r.viddok = 123;
    r.datdok = "01.02.2003";
    r.idp1 = -1;
    r.idp2 = 12.3456;
    r.api1 = 1;
    r.api2 = 0.5;
    r.tom = "IV";
    r.reg = 100000;
    r.delo = 999999;
    r.tomzav = "T";
    r.regzav = 5;
    r.delozav = 6;
    r.docarea = 123.456;
    r.vids = 11;
    r.srok = "31.12.2030";
    r.enddate = "01.01.2031";
    r.iz = 44;
    r.ptype = "7";
    r.parcel = 120;
    r.nomzav = 0;
    r.datzav = "02.02.2002";
    r.dopdoc = true;
    z.ot.putright(r, false);
    // Unit, kind and data type must all agree with the record above, or the list comes back empty.
    const auto list = z.ot.getrights("5000101", 2, kinds({3}), "1");
    ASSERT_EQ(list.size(), 1u);
    const cadreg::tsobs &b = *list[0];
    EXPECT_EQ(b.nomke, 5000101);
    EXPECT_EQ(b.egn, "8001010000");
    EXPECT_EQ(b.nomap, "2");
    EXPECT_EQ(b.viddok, 123);
    EXPECT_EQ(b.nomdok, "N-5");
    EXPECT_EQ(b.datdok, "01.02.2003");
    EXPECT_EQ(b.idp1, -1);
    EXPECT_DOUBLE_EQ(b.idp2, 12.3456);
    EXPECT_EQ(b.api1, 1);
    EXPECT_DOUBLE_EQ(b.api2, 0.5);
    EXPECT_EQ(b.tom, "IV");
    EXPECT_EQ(b.reg, 100000);
    EXPECT_EQ(b.delo, 999999);
    EXPECT_EQ(b.tomzav, "T");
    EXPECT_EQ(b.regzav, 5);
    EXPECT_EQ(b.delozav, 6);
    EXPECT_DOUBLE_EQ(b.docarea, 123.456);
    EXPECT_EQ(b.vids, 11);
    EXPECT_EQ(b.vpr, 3);
    EXPECT_EQ(b.srok, "31.12.2030");
    EXPECT_EQ(b.datatype, '1');
    // The caller never sets this date: storing the right stamps it with the current day.
    EXPECT_EQ(b.regdate, cadreg::todaydmy());
    EXPECT_EQ(b.enddate, "01.01.2031");
    EXPECT_EQ(b.iz, 44);
    EXPECT_EQ(b.ptype, "7");
    EXPECT_EQ(b.parcel, 120);
    EXPECT_EQ(b.nomzav, 0);
    EXPECT_EQ(b.datzav, "02.02.2002");
    EXPECT_TRUE(b.dopdoc);
    // The table is closed so the raw file can be looked at. Zero in nomzav is kept as an empty
    // column, though it reads back as 0, and a true dopdoc is kept as the text 1.
    z.ot.close();
    auto t = peek("OT");
    EXPECT_TRUE(t->isnull(t->fieldindex("NOMZAV")));
    EXPECT_EQ(t->asstring("DOPDOC"), "1");
}

TEST_F(SubjectTest, AdditionalDocumentIsTrueOnlyForOne)
{
    ASSERT_TRUE(z.ot.active());
    const std::pair<const char *, bool> cases[] = {{"1", true}, {"0", false}, {"", false}, {"2", false}};
    int64_t nomke = 100;
    for (const auto &[stored, expected] : cases) {
        // Rows are written straight to the table because the record only has a true or false here,
        // and could not produce the stored texts "" and "2".
        db::Table &t = z.ot.dataset();
        t.append();
        // Raised before use, so the rows get 200, 300, 400 and 500. Each query then finds exactly
        // the row just added.
        t.setinteger("NOMKE", nomke += 100);
        t.setinteger("VPR", 1);
        t.setstring("DOPDOC", stored);
        t.post();
        const auto list = z.ot.getrights(std::to_string(nomke), 0, kinds({1}), " ");
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->dopdoc, expected) << stored;
        EXPECT_EQ(list[0]->datatype, ' ');
    }
}

// The message shows the object's number padded to ten places but must not reveal the holder's. The
// row begun for the write must not remain either.
TEST_F(SubjectTest, AFailedRightWriteNamesTheObjectButNotItsHolder)
{
    cadreg::tsobs r = right(5000100, "8001011234");
    r.idp1 = 123456; // wider than its column
    z.ot.putright(r, false);
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_NE(message().find("   5000100"), std::string::npos) << message();
    EXPECT_EQ(message().find("8001011234"), std::string::npos) << message();
    EXPECT_EQ(z.ot.recordcount(), 0);
}

// Writing to an existing row is dropped without an error, while a write that needs a new row
// throws. Reading goes on working and the bytes stay the same.
TEST_F(SubjectTest, AReadOnlyTableStoresNothingAndRefusesNewRows)
{
    cadreg::tperson p;
    cadreg::newperson("1", p);
    z.so.putperson("1", p);
    z.ot.putright(right(100, "1"), false);
    // Finished with before the bytes are read and the files locked, so the snapshot is complete.
    opentables().done();
    const std::string so = readbytes(dir / "12345SO.dbf"), ot = readbytes(dir / "12345OT.dbf");
    // Declared before the two tables, so the locks are released after them.
    projecttest::tunwritable lock1(dir / "12345SO.dbf"), lock2(dir / "12345OT.dbf");
    if (!lock1.made() || !lock2.made())
        GTEST_SKIP() << "the files cannot be made unwritable here";
    cadreg::tsodbfile so2(ekatte, refpath());
    cadreg::totdbfile ot2(ekatte, refpath());
    p.ime = "x";
    so2.putperson("1", p);
    ot2.putright(right(100, "1"), false);
    EXPECT_THROW(so2.putperson("2", p), db::Error);
    EXPECT_THROW(ot2.putright(right(100, "2"), false), db::Error);
    EXPECT_TRUE(so2.getperson("1", p));
    EXPECT_EQ(ot2.getrights("100", 0, kinds({1}), " ").size(), 1u);
    opentables().done();
    EXPECT_EQ(readbytes(dir / "12345SO.dbf"), so);
    EXPECT_EQ(readbytes(dir / "12345OT.dbf"), ot);
}

} // namespace
