// The record operations of the property-layer tables and their additional
// data: what a read gives for present and absent identifiers, what a write
// stores, and that reading never changes a file.
#include "cadastre/register/zemltables.h"
#include "foundation/cp1251.h"
#include "tests/cadastre/register/cadfixture.h"
#include "tests/project/projectfixture.h"

using namespace cadtest;

namespace
{

class PropertyTest : public registertest
{
  protected:
    // Built after the registertest base, whose ekatte and refpath() it uses, and built anew for
    // each test, so no rows pass from one test to the next.
    cadreg::tzemltables z{ekatte, refpath()};
};

TEST_F(PropertyTest, AnAbsentPropertyReadsAsTheNewRecordAndAddsNoRow)
{
    ASSERT_TRUE(z.ke.active());
    cadreg::timot rec;
    // Values are planted beforehand to show that a failed read replaces them with defaults instead
    // of leaving the caller's old data.
    rec.ke.docarea = 77;
    rec.ke.datatype = '5';
    // The identifier is given with blanks around it and is still taken as 5000100.
    EXPECT_FALSE(z.ke.getimot(" 5000100 ", rec));
    EXPECT_EQ(rec.state, 1);
    EXPECT_EQ(rec.key, 5000100);
    const cadreg::timotrec &k = rec.ke;
    EXPECT_EQ(k.ntp, 3110);
    EXPECT_EQ(k.ntpnew, 1000);
    EXPECT_EQ(k.vt, 3);
    EXPECT_EQ(k.vtnew, 1);
    EXPECT_EQ(k.vs, 5);
    EXPECT_EQ(k.typ, 1);
    EXPECT_EQ(k.plan, 1);
    EXPECT_TRUE(k.reg);
    EXPECT_FALSE(k.vavod);
    EXPECT_EQ(k.regdate, cadreg::todaydmy());
    EXPECT_EQ(k.datatype, ' ');
    EXPECT_EQ(k.docarea, 0);
    // An empty NOMUL is five blanks, the full width of its column, and not an empty string.
    EXPECT_EQ(k.nomul, "     ");
    EXPECT_EQ(z.ke.recordcount(), 0);
}

TEST_F(PropertyTest, APropertyWrittenReadsBackWithItsFields)
{
    cadreg::timot rec;
    // The read fails on the empty table, but it fills rec with the defaults, so the fields not set
    // below are still stored with sensible values.
    z.ke.getimot("5000100", rec);
    rec.area = 1234.56;
    rec.fname = "F1";
    cadreg::timotrec &k = rec.ke;
    k.ntp = 2110;
    k.ntpnew = 2000;
    k.vt = 4;
    k.vs = 12;
    k.nomul = "00042";
    k.nom = "12A";
    k.kat = 3;
    k.mes = 17;
    k.nwg = 9;
    k.ogr2 = 4;
    k.skicanomer = "S-1";
    k.skicadata = "02.03.2004";
    k.reg = false;
    k.vavod = true;
    k.datatype = '1';
    k.regdate = "01.02.2003";
    k.enddate = "31.12.2020";
    k.date14 = "29.02.2024";
    k.nomer14 = "N14";
    k.partida = "P77";
    k.docarea = 1200;
    k.a2 = 15;
    z.ke.putimot("5000100", rec);

    cadreg::timot back;
    ASSERT_TRUE(z.ke.getimot("5000100", back));
    EXPECT_EQ(back.key, 5000100);
    EXPECT_DOUBLE_EQ(back.area, 1234.56);
    EXPECT_EQ(back.fname, "F1");
    const cadreg::timotrec &b = back.ke;
    EXPECT_EQ(b.ntp, 2110);
    EXPECT_EQ(b.ntpnew, 2000);
    EXPECT_EQ(b.vt, 4);
    EXPECT_EQ(b.vs, 12);
    EXPECT_EQ(b.nomul, "00042");
    EXPECT_EQ(b.nom, "12A");
    EXPECT_EQ(b.kat, 3);
    EXPECT_EQ(b.mes, 17);
    EXPECT_EQ(b.nwg, 9);
    EXPECT_EQ(b.ogr2, 4);
    EXPECT_EQ(b.skicanomer, "S-1");
    EXPECT_EQ(b.skicadata, "02.03.2004");
    EXPECT_FALSE(b.reg);
    EXPECT_TRUE(b.vavod);
    EXPECT_EQ(b.datatype, '1');
    EXPECT_EQ(b.regdate, "01.02.2003");
    EXPECT_EQ(b.enddate, "31.12.2020");
    EXPECT_EQ(b.date14, "29.02.2024");
    EXPECT_EQ(b.nomer14, "N14");
    EXPECT_EQ(b.partida, "P77");
    EXPECT_EQ(b.docarea, 1200);
    EXPECT_EQ(b.a2, 15);

    // A second write of the identifier changes its row.
    rec.area = 10;
    z.ke.putimot("5000100", rec);
    EXPECT_EQ(z.ke.recordcount(), 1);
    // The table is closed before peek opens the same file, so what follows is read from the file
    // and not from the object that wrote it.
    z.ke.close();
    auto t = peek("KE");
    // NTP still holds 2110 from the first write while PLOST has changed from 1234.56 to 10.
    EXPECT_EQ(t->asstring("NTP"), "2110");
    EXPECT_EQ(t->asfloat("PLOST"), 10);
}

// The same kind 5 is stored as " 5" in KE and as "5" in LE, though both columns are C2. A search
// on VS as text therefore needs a different key for each table.
TEST_F(PropertyTest, OwnershipKindIsRightAlignedInPropertiesAndPlainInContours)
{
    cadreg::timot rec;
    z.ke.getimot("100", rec);
    z.ke.putimot("100", rec);
    z.le.getimot("100", rec);
    z.le.putimot("100", rec);
    // A new contour starts with kind 1 and a new property with 5, so the contour is changed to 5
    // to make the two stored texts comparable.
    rec.le.vs = 5;
    z.le.putimot("100", rec);
    opentables().done();
    EXPECT_EQ(peek("KE")->asstring("VS"), " 5");
    EXPECT_EQ(peek("LE")->asstring("VS"), "5");
}

TEST_F(PropertyTest, IdentifierKindIsSetOnlyWhereTheRowHasNone)
{
    // Rows with stored set to 0 or more are planted first. Zero counts as having no kind, so
    // 6000100 gets 2 on writing, while 8000101 keeps its 2 although its number alone would give 3.
    struct tcase {
        const char *id;
        int64_t stored; // -1: a new row
        int64_t expected;
    };
    const tcase cases[] = {
        {"5000000", -1, 1}, {"5000100", -1, 2}, {"5000101", -1, 3},
        {"6000100", 0, 2},  {"7000100", 4, 4},  {"8000101", 2, 2},
    };
    ASSERT_TRUE(z.ke.active());
    for (const tcase &c : cases) {
        if (c.stored < 0)
            continue;
        // The rows go in through the dataset because putimot would fill in IMTYPE itself and hide
        // the case being tried.
        db::Table &t = z.ke.dataset();
        t.append();
        t.setstring("NOMKE", c.id);
        t.setinteger("IMTYPE", c.stored);
        t.post();
    }
    cadreg::timot rec;
    for (const tcase &c : cases) {
        // For planted rows this loads what is stored, and for the others it supplies defaults, so
        // the write below either changes a row or adds one.
        z.ke.getimot(c.id, rec);
        z.ke.putimot(c.id, rec);
    }
    z.ke.close();
    auto t = peek("KE");
    std::map<int64_t, int64_t> kinds;
    for (; !t->eof(); t->next())
        kinds[t->asinteger("NOMKE")] = t->asinteger("IMTYPE");
    for (const tcase &c : cases)
        EXPECT_EQ(kinds[std::stoll(c.id)], c.expected) << c.id;
}

TEST_F(PropertyTest, AreaIsKeptUnlessItDiffersByATenth)
{
    // A difference of 0.05 leaves 1234.5 in place and 0.2 replaces it. For 1234.4 the difference
    // is nominally a tenth, but in doubles it falls just below 0.1 and the old area stays. Zero is
    // an ordinary value here and does replace 10.
    struct tcase {
        double stored, given, expected;
    };
    const tcase cases[] = {
        {1234.5, 1234.55, 1234.5},
        {1234.5, 1234.7, 1234.7},
        {1234.5, 1234.4, 1234.5},
        {10, 0, 0},
    };
    int64_t id = 100;
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.given);
        // Each case gets a row of its own, beginning with 200, so an area stored by one can't
        // affect the next.
        const std::string text = std::to_string(id += 100);
        cadreg::timot rec;
        z.ke.getimot(text, rec);
        rec.area = c.stored;
        z.ke.putimot(text, rec);
        z.ke.setarea(text, c.given);
        ASSERT_TRUE(z.ke.getimot(text, rec));
        EXPECT_DOUBLE_EQ(rec.area, c.expected);
    }
}

TEST_F(PropertyTest, AreaOfAMissingPropertyAddsARowWithTheDefaults)
{
    // There is no row yet, so setarea has to add one and complete it with the same defaults that a
    // failed getimot gives.
    z.ke.setarea("5000300", 250.25);
    ASSERT_EQ(z.ke.recordcount(), 1);
    cadreg::timot rec;
    ASSERT_TRUE(z.ke.getimot("5000300", rec));
    EXPECT_DOUBLE_EQ(rec.area, 250.25);
    EXPECT_EQ(rec.ke.ntp, 3110);
    EXPECT_EQ(rec.ke.vs, 5);
    EXPECT_TRUE(rec.ke.reg);
    EXPECT_EQ(rec.ke.regdate, cadreg::todaydmy());
    // The networks' table keeps no rows of its own.
    z.pk.setarea("100", 5);
    EXPECT_EQ(z.pk.recordcount(), 0);
}

// Up to 100 the last three digits, n, run through 27 letters: the letter is number (n - 1) % 27
// counted from zero, and (n - 1) / 27 is appended when it is not zero. For 1055, n is 55, which
// gives the first letter and 2, so "а2". The two cases above 100 give the remainder as a plain
// number, 105 becoming "5", and 000 gives an empty name.
TEST_F(PropertyTest, ANewContourIsNamedByTheLastThreeDigits)
{
    const std::pair<const char *, const char *> cases[] = {
        {"1001", "а"},  {"1027", "я"},  {"1028", "а1"}, {"1029", "б1"}, {"1054", "я1"}, {"1055", "а2"},
        {"1081", "я2"}, {"1082", "а3"}, {"1100", "у3"}, {"1105", "5"},  {"1199", "99"}, {"5000", ""},
    };
    for (const auto &[id, name] : cases) {
        cadreg::timot rec;
        EXPECT_FALSE(z.le.getimot(id, rec));
        // The expected names are UTF-8 literals and the record holds them in code page 1251, so
        // they are converted before the comparison.
        EXPECT_EQ(rec.le.podnomer, cp1251::fromutf8(name)) << id;
        EXPECT_EQ(rec.le.vt, 2);
        EXPECT_EQ(rec.le.vs, 1);
        EXPECT_EQ(rec.le.dl, " ");
    }
    EXPECT_EQ(z.le.recordcount(), 0);
}

// The adjustment depends on both columns: a stored 0 reads as 5 with OTR 1 but as 3 with OTR 2,
// and a stored 4 is kept with OTR 1 or 5 but reads as 3 with OTR 7. It is applied to the record
// handed back and not to the file.
TEST_F(PropertyTest, APlotsOwnershipIsReadToSuitItsPurposeAndTheRowKeptAsItIs)
{
    struct tcase {
        int plot, otr, vs, expected;
    };
    const tcase cases[] = {
        {1, 7, 4, 3}, {2, 1, 0, 5},  {3, 1, 4, 4}, {4, 2, 11, 3},
        {5, 6, 3, 3}, {6, 9, 99, 3}, {7, 5, 4, 4}, {8, 2, 0, 3},
    };
    ASSERT_TRUE(z.rg.active());
    for (const tcase &c : cases) {
        db::Table &t = z.rg.dataset();
        t.append();
        // The column holds the plot number times 100, so plot 3 is stored as 300 and is still
        // asked for as "3".
        t.setinteger("PARCEL", c.plot * 100);
        t.setinteger("OTR", c.otr);
        t.setinteger("VS", c.vs);
        t.post();
    }
    // Closing comes before the snapshot so that the later byte comparison covers the reads alone.
    z.rg.close();
    const std::string bytes = readbytes(table("RG"));
    for (const tcase &c : cases) {
        cadreg::timot rec;
        ASSERT_TRUE(z.rg.getimot(std::to_string(c.plot), rec));
        EXPECT_EQ(rec.key, c.plot);
        EXPECT_EQ(rec.rg.vs, c.expected) << c.plot;
    }
    z.rg.close();
    EXPECT_EQ(readbytes(table("RG")), bytes);
}

TEST_F(PropertyTest, PlotsAndAttachedPlacesKeepTheirNumbersTimesAHundred)
{
    cadreg::timot rec;
    EXPECT_FALSE(z.rg.getimot("12", rec));
    EXPECT_EQ(rec.rg.otr, 1);
    EXPECT_EQ(rec.rg.vs, 0);
    rec.rg.vs = 3;
    rec.area = 99.5;
    z.rg.putimot("12", rec);
    EXPECT_FALSE(z.pm.getimot("7", rec));
    // Property and plot are scaled on writing, 50001 to 5000100 and 12 to 1200, and scaled back on
    // reading. The place's own number, 7, is stored as it is.
    rec.pm.property = 50001;
    rec.pm.plot = 12;
    rec.pm.ured = true;
    rec.pm.nomdok = "D-1";
    rec.pm.datdok = "05.06.2007";
    z.pm.putimot("7", rec);
    opentables().done();
    EXPECT_EQ(peek("RG")->asinteger("PARCEL"), 1200);
    auto pm = peek("PM");
    EXPECT_EQ(pm->asinteger("NOMKE"), 5000100);
    EXPECT_EQ(pm->asinteger("PARCEL"), 1200);
    EXPECT_EQ(pm->asinteger("PRNOMER"), 7);

    cadreg::timot back;
    ASSERT_TRUE(z.pm.getimot("7", back));
    EXPECT_EQ(back.pm.property, 50001);
    EXPECT_EQ(back.pm.plot, 12);
    EXPECT_TRUE(back.pm.ured);
    EXPECT_EQ(back.pm.nomdok, "D-1");
    EXPECT_EQ(back.pm.datdok, "05.06.2007");
    ASSERT_TRUE(z.rg.getimot("12", back));
    EXPECT_DOUBLE_EQ(back.area, 99.5);
    EXPECT_EQ(back.rg.vs, 3);
}

TEST_F(PropertyTest, ARowThatCannotBeReadKeepsWhatWasReadAndIsNotRepaired)
{
    cadreg::timot rec;
    z.ke.getimot("100", rec);
    // A value other than the default 3110 is needed to tell a field that was really read from one
    // that was merely filled in.
    rec.ke.ntp = 2110;
    z.ke.putimot("100", rec);
    z.ke.close();
    // NIMOT comes to hold no number.
    std::string bytes = readbytes(dir / "12345KE.dbf");
    // Bytes 8 and 9 of a dBase file give the header length, low byte first, which is also where
    // the first record begins.
    const size_t header = uint8_t(bytes[8]) | uint8_t(bytes[9]) << 8;
    // Counting starts at 1 because each record opens with a one-byte deletion mark. The widths of
    // the columns before NIMOT are then added.
    size_t offset = 1;
    for (const db::Field &f : db::Table::describe(dir / "12345KE.dbf")) {
        if (f.name == "NIMOT")
            break;
        offset += size_t(f.width);
    }
    // NIMOT is two bytes wide and is replaced by two, so the record and file lengths stay valid
    // and just this value is unreadable.
    bytes.replace(header + offset, 2, "x!");
    projecttest::writefile(dir / "12345KE.dbf", bytes);
    cadreg::timot back;
    // The read still reports the row as found, and NTP, which stands before the damaged column,
    // keeps its stored value.
    ASSERT_TRUE(z.ke.getimot("100", back));
    EXPECT_EQ(back.ke.ntp, 2110);
    z.ke.close();
    EXPECT_EQ(readbytes(dir / "12345KE.dbf"), bytes);

    // The district's test of its tables is what repairs it.
    z.ke.testrecords(nullptr);
    ASSERT_TRUE(z.ke.getimot("100", back));
    // After the repair the unreadable number is 0, and the columns on both sides of it, NTP and
    // REGDATE, hold what was written.
    EXPECT_EQ(back.ke.nimot, 0);
    EXPECT_EQ(back.ke.ntp, 2110);
    EXPECT_EQ(back.ke.regdate, cadreg::todaydmy());
}

TEST_F(PropertyTest, AdditionalDataReadsWithoutWritingAndStoresOnItsRow)
{
    cadreg::timotdop dop;
    dop.godcad = 1999;
    dop.kw = "old";
    // A failed read sets the identifier and clears kw, but godcad keeps the caller's 1999. A
    // record reused for another property can therefore carry old values into the next write.
    EXPECT_FALSE(z.im.getimotdop("5000100", dop));
    EXPECT_EQ(dop.nomke, 5000100);
    EXPECT_EQ(dop.kw, "");
    EXPECT_EQ(dop.godcad, 1999);
    EXPECT_EQ(z.im.recordcount(), 0);

    dop.oldnomke = "1.2.3";
    dop.parcel = "XII-5";
    dop.kw = "77";
    dop.oldplan = 4;
    dop.godreg = 2001;
    z.im.putimotdop("5000100", dop);
    // The repeated write must find the row added by the first, leaving one row and not two.
    z.im.putimotdop("5000100", dop);
    EXPECT_EQ(z.im.recordcount(), 1);
    cadreg::timotdop back;
    ASSERT_TRUE(z.im.getimotdop("5000100", back));
    EXPECT_EQ(back.oldnomke, "1.2.3");
    EXPECT_EQ(back.parcel, "XII-5");
    EXPECT_EQ(back.kw, "77");
    EXPECT_EQ(back.oldplan, 4);
    EXPECT_EQ(back.godcad, 1999);
    EXPECT_EQ(back.godreg, 2001);
}

// Reading fills in the defaults and reports nothing found, and writing adds no row, so callers can
// treat this table like the others without storing anything.
TEST_F(PropertyTest, NetworksAreNeitherReadNorStored)
{
    cadreg::timot rec;
    EXPECT_FALSE(z.pk.getimot("100", rec));
    EXPECT_EQ(rec.pk.god, 1900);
    EXPECT_EQ(rec.pk.layer, 1);
    z.pk.putimot("100", rec);
    EXPECT_EQ(z.pk.recordcount(), 0);
}

TEST_F(PropertyTest, AReadOnlyTableIsReadButNotWritten)
{
    cadreg::timot rec;
    z.ke.getimot("100", rec);
    rec.area = 5;
    z.ke.putimot("100", rec);
    opentables().done();
    // Taken after the tables are done with and before the lock, so it holds the finished file that
    // must survive all the calls below.
    const std::string bytes = readbytes(dir / "12345KE.dbf");
    projecttest::tunwritable lock(dir / "12345KE.dbf");
    if (!lock.made())
        GTEST_SKIP() << "the file cannot be made unwritable here";
    // A fresh object is used so that the file is opened while it is unwritable.
    cadreg::tkedbfile ke(ekatte, refpath());
    ASSERT_TRUE(ke.getimot("100", rec));
    EXPECT_DOUBLE_EQ(rec.area, 5);
    rec.area = 6;
    // Changing an existing row is passed over silently, as are both setarea calls, including the
    // one for 200, which has no row. Adding a row through putimot is different: it throws
    // db::Error, so callers must be ready for that.
    ke.putimot("100", rec);
    ke.setarea("100", 9);
    ke.setarea("200", 9);
    EXPECT_THROW(ke.putimot("300", rec), db::Error);
    ke.close();
    EXPECT_EQ(readbytes(dir / "12345KE.dbf"), bytes);
}

} // namespace
