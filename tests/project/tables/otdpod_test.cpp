/*
 * Tests the sub-compartment and compartment tables: the normal form of their keys, the round trip
 * of a full record, reads of rows that are not there, and values, files or codes the tables cannot
 * take. A call brings its keys to normal form, converts the name from MIK where asked, looks for
 * the row and then moves values between record and columns, so different spellings of a key must
 * meet in one row. A read fills the record even when it finds nothing. Refused writes are shown
 * through the fixture's asker and leave the file as it was.
 */
#include "project/tables/otdpod.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <strings.h>
#include <tuple>

using namespace projecttest;
using db::FieldType;

namespace
{

class OtdpodTest : public tempfoldertest
{
  protected:
    void SetUp() override
    {
        tempfoldertest::SetUp();
        // Only the folder of this path matters for the tables; their names come from the code
        // passed beside it, so the files are ABpo and ABO, without "_2024".
        map = at("AB_2024.A");
    }

    std::string map;
};

// A record whose every carried field differs from its cleared value.
tpodrec fullrecord()
{
    tpodrec r;
    // Starts from the cleared record with its keys in normal form, so a field forgotten below
    // would keep its cleared value and weaken the tests that use this one.
    newpodrec("12", "1а"_w, r);
    r.vt = 3;
    r.area = 123456;
    r.xa = 12.3;
    r.vg = 4;
    r.vp = 105;
    r.lr = 6;
    r.po = 7;
    r.zeml = 208;
    r.mestoraste = 309;
    r.dv1 = 410;
    // W1 and its copy differ on purpose, as do sech1 and sech2 from the first two elements of
    // secharr (140 and 141), so a test can tell which of the two was written.
    r.w1 = 11;
    r.w1copy = 12;
    r.sech1 = 13;
    r.sech2 = 14;
    r.pr1 = 15;
    r.h1 = 216;
    r.wiso = 1717;
    r.d1 = 318;
    r.pochva = 19;
    r.vs = 20;
    r.larea = 12.25;
    r.klas = 121;
    r.oblast = 22;
    r.podpoas = 23;
    r.izl = 24;
    r.relef = 25;
    r.naklon = 26;
    r.stroej = 127;
    r.status = 28;
    r.mehs = 129;
    r.kamen = 30;
    r.platnost = 31;
    r.depth = 32;
    r.wlajnost = 33;
    r.erozia = 34;
    r.osnskala = 35;
    r.bogat = 3636;
    r.neleso = 137;
    r.sech = 138;
    r.secsect = 39;
    // Consecutive values, 140 to 148 here and 201 to 210 in pred, make two swapped columns
    // visible.
    for (size_t i = 0; i < r.secharr.size(); ++i)
        r.secharr[i] = int32_t(140 + i);
    for (size_t i = 0; i < r.pred.size(); ++i)
        r.pred[i] = int32_t(201 + i);
    r.stalk = 50;
    r.shema = "ШЕМА1"_w;
    r.erosion1 = 51;
    r.explan1 = "обясн"_w;
    r.erosion2 = 52;
    r.explan2 = "exp2";
    r.nasoka = 53;
    r.pcp1 = 54;
    r.pcparea1 = 1.75;
    r.pcp2 = 55;
    r.pcparea2 = 2.5;
    r.merge = 56;
    r.shemal = "SL";
    r.purpos = 57;
    r.pasha = 58;
    // Both are already padded, to five and eight characters, so they compare equal with what is
    // read back.
    r.otdelout = "   11";
    r.podout = "       б"_w;
    r.naturab = true;
    r.naturah = true;
    r.mestoob = 159;
    r.zonanh = 12345;
    r.zonanb = 54321;
    r.nasokist = 60;
    r.vg18 = 161;
    return r;
}

} // namespace

TEST(OtdpodNormTest, CompartmentAndSubcompartmentNormalForms)
{
    struct Case {
        std::string_view in, otdel, pod;
    };
    // A compartment is trimmed, loses the characters after its last digit and is padded on the
    // left to five: "12б" gives "12", then three blanks and "12". Without any digit it is all
    // blanks. A sub-compartment that starts with a digit gets two blanks behind it, and the result
    // is padded on the left to eight. Text longer than the width is kept whole, as "123456" shows,
    // and a letter between digits stays, as in "12а3б".
    const Case cases[] = {
        {"12", "   12", "    12  "},           {"12б"_w, "   12", "   12б  "_w},
        {"7 ", "    7", "     7  "},           {"  7", "    7", "     7  "},
        {"1а"_w, "    1", "    1а  "_w},       {"а"_w, "     ", "       а"_w},
        {"абв"_w, "     ", "     абв"_w},      {"", "     ", "        "},
        {"12а3б"_w, " 12а3"_w, " 12а3б  "_w},  {"123456", "123456", "123456  "},
        {"1234567x", "1234567", "1234567x  "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.in));
        EXPECT_EQ(normotdel(c.in), c.otdel);
        EXPECT_EQ(normpod(c.in), c.pod);
        // Stored keys normalise to themselves.
        EXPECT_EQ(normotdel(c.otdel), c.otdel);
        EXPECT_EQ(normpod(c.pod), c.pod);
    }
}

// The keys put together in place agree with the plain way of making them:
// trimmed, cut or extended, then padded.
TEST(OtdpodNormTest, RandomKeysAgreeWithThePlainWay)
{
    // Compared by range and not with isdigit, which must not be given a negative char, as Cyrillic
    // letters are where char is signed.
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto plainotdel = [&](std::string_view text) {
        std::string s = trimblanks(text);
        // Stops at the last digit; text without one ends up empty and is padded to five blanks.
        while (!s.empty() && !digit(s.back()))
            s.pop_back();
        return padleft(s, 5);
    };
    auto plainpod = [&](std::string_view text) {
        std::string s = trimblanks(text);
        // The test for a digit comes after trimming, so leading blanks do not hide it, and before
        // padding, so the two blanks count towards the eight.
        if (!s.empty() && digit(s.front()))
            s += "  ";
        return padleft(s, 8);
    };
    const std::string alphabet = std::string(" \t*-019a").append("бЯ"_w);
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(11);
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        // Lengths run from 0 to 11, which covers empty text as well as text wider than both keys.
        for (int k = int(random() % 12); k > 0; --k)
            text += alphabet[random() % alphabet.size()];
        ASSERT_EQ(normotdel(text), plainotdel(text)) << text;
        ASSERT_EQ(normpod(text), plainpod(text)) << text;
    }
}

TEST(OtdpodNormTest, PredFlagsFollowTheDesignationCodes)
{
    struct Case {
        std::vector<int32_t> pred;
        std::array<bool, 6> flags;
    };
    // Codes 201 to 206 set flags 0 to 5, at whichever place in pred they stand. Their neighbours
    // 200 and 207 set nothing, so {203, 200, 207, 204} gives flags 2 and 3 only.
    const Case cases[] = {
        {{}, {false, false, false, false, false, false}},
        {{201}, {true, false, false, false, false, false}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 206}, {false, false, false, false, false, true}},
        {{203, 200, 207, 204}, {false, false, true, true, false, false}},
        {{101, 1, 2}, {false, false, false, false, false, false}},
    };
    for (const Case &c : cases) {
        tpodrec r;
        r.predflags.fill(true); // stale flags are cleared
        std::copy(c.pred.begin(), c.pred.end(), r.pred.begin());
        setpredflags(r);
        EXPECT_EQ(r.predflags, c.flags);
    }
}

TEST_F(OtdpodTest, TablesAreNamedByTheCodeAndSuffixBesideTheMap)
{
    EXPECT_EQ(tprojdbfile::tablename(map, "AB", "po"), (dir / "ABpo").string());
    // A map name without a folder gives a table name without one.
    EXPECT_EQ(tprojdbfile::tablename("map.A", "CD", "OGF1"), "CDOGF1");

    tpodbfile pod(map, "AB");
    todbfile otd(map, "AB");
    ASSERT_TRUE(pod.isactive());
    ASSERT_TRUE(otd.isactive());
    EXPECT_EQ(pod.filename(), (dir / "ABpo").string());
    EXPECT_EQ(pod.code(), "AB");
    EXPECT_EQ(pod.suffix(), "po");
    EXPECT_EQ(otd.suffix(), "O");
    EXPECT_EQ(pod.dataset().tags(), (std::vector<std::string>{"otdel+pod", "otdel", "pod"}));
    EXPECT_EQ(otd.dataset().tags(), (std::vector<std::string>{"OTDEL"}));

    // The created columns are the definitions, in order.
    struct Want {
        size_t position;
        const char *name;
        FieldType type;
        int width, decimals;
    };
    // Samples from the start, the middle and the end: with the count of 96, a column added,
    // dropped or moved would shift at least one of them.
    const Want podcols[] = {
        {0, "OTDEL", FieldType::Character, 5, 0},  {3, "XA", FieldType::Numeric, 6, 1},
        {10, "KLAS", FieldType::Numeric, 3, 0},    {43, "SECH1", FieldType::Numeric, 3, 0},
        {62, "LAREA", FieldType::Numeric, 10, 2},  {79, "PCPAREA1", FieldType::Numeric, 8, 2},
        {88, "naturaB", FieldType::Numeric, 2, 0}, {95, "PO", FieldType::Numeric, 2, 0}};
    const auto &fields = pod.dataset().fields();
    ASSERT_EQ(fields.size(), 96u);
    for (const Want &w : podcols) {
        SCOPED_TRACE(w.name);
        // Case is ignored, so naturaB matches however the file spells it.
        EXPECT_EQ(::strcasecmp(fields[w.position].name.c_str(), w.name), 0) << fields[w.position].name;
        EXPECT_EQ(fields[w.position].type, w.type);
        EXPECT_EQ(fields[w.position].width, w.width);
        EXPECT_EQ(fields[w.position].decimals, w.decimals);
    }
    const auto &ofields = otd.dataset().fields();
    ASSERT_EQ(ofields.size(), 10u);
    EXPECT_EQ(ofields[2].name, "XA");
    // The compartments' XA is wider than the sub-compartments' one, N9.1 against N6.1.
    EXPECT_EQ(ofields[2].width, 9);
    EXPECT_EQ(ofields[2].decimals, 1);
    EXPECT_TRUE(asker.asked().empty());
}

namespace
{
// A project table kind with a long suffix.
class tlongsuffix : public tprojdbfile
{
  public:
    // start is called from the derived constructor, once the base is built; virtual calls made
    // inside a base constructor would not reach a derived class.
    tlongsuffix(const std::string &reffile) : tprojdbfile(reffile, "AB", "OGF1", {"COD"}) { start(); }
};
} // namespace

TEST_F(OtdpodTest, LongSuffixIsStoredCutButNamesTheWholeFile)
{
    tlongsuffix t(map);
    // The stored suffix keeps three characters, but the file name is put together from all four.
    EXPECT_EQ(t.suffix(), "OGF");
    EXPECT_EQ(t.filename(), (dir / "ABOGF1").string());
}

TEST_F(OtdpodTest, MissingSubcompartmentReadsAsClearedRecord)
{
    tpodbfile pod(map, "AB");
    // Starting from a full record shows any field the failed read does not clear.
    tpodrec r = fullrecord();
    EXPECT_EQ(pod.readrec("12а"_w, " 3 ", false, r), 0);
    EXPECT_EQ(r.otdel, "   12");
    EXPECT_EQ(r.pod, "     3  ");
    // Cleared means -1 for these two, though the elements bound to the same columns are cleared to
    // 0.
    EXPECT_EQ(r.sech1, -1);
    EXPECT_EQ(r.sech2, -1);
    EXPECT_EQ(r.secharr[0], 0);
    EXPECT_EQ(r.po, 0);
    EXPECT_EQ(r.w1copy, 0);
    EXPECT_EQ(r.xa, 0);
    EXPECT_TRUE(r.shema.empty());
    EXPECT_FALSE(r.naturab);
    EXPECT_EQ(pod.recordcount(), 0);

    // A failed search also resets the caller's variable, so 99 must not survive.
    int32_t v = 99;
    EXPECT_FALSE(pod.getint("12", "3", false, "KLAS", v));
    EXPECT_EQ(v, 0);
}

TEST_F(OtdpodTest, WriteAppendsOneRowAndEveryFieldRoundTrips)
{
    tpodbfile pod(map, "AB");
    tpodrec w = fullrecord();
    w.w1 = w.w1copy;                                // the written copy
    w.sech1 = w.secharr[0], w.sech2 = w.secharr[1]; // the written elements
    pod.writerec("12", "1а"_w, false, w);
    EXPECT_EQ(pod.recordcount(), 1);
    // "12б" loses its letter and " 1а " its blanks, so this lands on the row just written and the
    // count stays at 1.
    pod.writerec("12б"_w, " 1а "_w, false, w); // same keys in another spelling
    EXPECT_EQ(pod.recordcount(), 1);

    tpodrec r;
    ASSERT_EQ(pod.readrec("12", "1а"_w, false, r), 1);
    EXPECT_EQ(r.otdel, "   12");
    EXPECT_EQ(r.pod, "    1а"_w); // the engine drops trailing blanks
    r.pod = w.pod;
    // Listed by hand: a field added to the record is not checked here until it is added to this
    // tuple too.
    auto fields = [](const tpodrec &x) {
        return std::make_tuple(x.vt, x.area, x.xa, x.vg, x.vp, x.lr, x.po, x.zeml, x.mestoraste, x.dv1, x.w1,
                               x.sech1, x.sech2, x.pr1, x.w1copy, x.h1, x.wiso, x.d1, x.pochva, x.vs, x.larea,
                               x.klas, x.oblast, x.podpoas, x.izl, x.relef, x.naklon, x.stroej, x.status,
                               x.mehs, x.kamen, x.platnost, x.depth, x.wlajnost, x.erozia, x.osnskala,
                               x.bogat, x.neleso, x.sech, x.secsect, x.secharr, x.pred, x.stalk, x.shema,
                               x.erosion1, x.explan1, x.erosion2, x.explan2, x.nasoka, x.pcp1, x.pcparea1,
                               x.pcp2, x.pcparea2, x.merge, x.shemal, x.purpos, x.pasha, x.otdelout, x.podout,
                               x.naturab, x.naturah, x.mestoob, x.zonanh, x.zonanb, x.nasokist, x.vg18);
    };
    EXPECT_EQ(fields(r), fields(w));

    // The columns the record does not carry keep what the forms put there.
    {
        // The read above left the cursor on the row, so edit works on it without another search.
        db::Table &t = pod.dataset();
        t.edit();
        t.setinteger("SECHGOD", 2019);
        t.post();
    }
    pod.writerec("12", "1а"_w, false, w);
    EXPECT_EQ(peek("ABpo.DBF")->asinteger("SECHGOD"), 2019);
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(OtdpodTest, W1AndSech12AreBoundTwice)
{
    tpodbfile pod(map, "AB");
    tpodrec w;
    newpodrec("5", "2", w);
    // Two fields share the column W1. On writing the copy comes last and wins, so 7 is stored and
    // 5 is lost; on reading both get the 7. SECH1 and SECH2 work the same way with secharr, where
    // 21 and 22 win over 11 and 12. To change such a column, set the copy or the array element.
    w.w1 = 5;
    w.w1copy = 7;
    w.sech1 = 11;
    w.sech2 = 12;
    w.secharr[0] = 21;
    w.secharr[1] = 22;
    w.secharr[2] = 23;
    pod.writerec("5", "2", false, w);
    {
        auto p = peek("ABpo.DBF");
        db::Table &t = *p;
        EXPECT_EQ(t.asinteger("W1"), 7);
        EXPECT_EQ(t.asinteger("SECH1"), 21);
        EXPECT_EQ(t.asinteger("SECH2"), 22);
        EXPECT_EQ(t.asinteger("SECH3"), 23);
    }
    tpodrec r;
    ASSERT_EQ(pod.readrec("5", "2", false, r), 1);
    EXPECT_EQ(r.w1, 7);
    EXPECT_EQ(r.w1copy, 7);
    EXPECT_EQ(r.sech1, 21);
    EXPECT_EQ(r.secharr[0], 21);
    EXPECT_EQ(r.sech2, 22);
    EXPECT_EQ(r.secharr[1], 22);
}

TEST_F(OtdpodTest, MikNamesAreConvertedBeforeTheSearch)
{
    const std::string win = std::string("1а"_w);
    const std::string mik = wintomik(win);
    // If both spellings had the same bytes, the searches below could not tell whether a conversion
    // took place.
    ASSERT_NE(mik, win);
    tpodbfile pod(map, "AB");
    tpodrec w;
    newpodrec("3", win, w);
    w.klas = 42;
    // The name is converted before the row is looked for, so what is stored is the Windows-1251
    // key.
    pod.writerec("3", mik, true, w);
    ASSERT_EQ(pod.recordcount(), 1);

    tpodrec r;
    EXPECT_EQ(pod.readrec("3", mik, true, r), 1);
    EXPECT_EQ(r.klas, 42);
    // With the flag off the same bytes are taken as they are and form another key. There is no
    // such row, and the record returns with that unconverted key.
    EXPECT_EQ(pod.readrec("3", mik, false, r), 0);
    EXPECT_EQ(r.pod, normpod(mik));
    int32_t v = 0;
    // Column names are found in either case.
    EXPECT_TRUE(pod.getint("3", mik, true, "klas", v));
    EXPECT_EQ(v, 42);

    // setarea always takes the name in MIK.
    pod.setarea("3", mik, 20000);
    EXPECT_EQ(pod.recordcount(), 1);
    ASSERT_EQ(pod.readrec("3", win, false, r), 1);
    EXPECT_EQ(r.area, 20000);
}

TEST_F(OtdpodTest, MapFieldsReadAloneAgreeWithTheWholeRecord)
{
    const std::string win = std::string("1а"_w);
    tpodbfile pod(map, "AB");
    tpodrec w = fullrecord();
    pod.writerec(w.otdel, w.pod, false, w);
    newpodrec("3", win, w);
    w.area = 7.5;
    w.larea = 0.25;
    w.podout = "2";
    pod.writerec("3", win, false, w);
    newpodrec("4", "2", w);
    pod.writerec("4", "2", false, w);

    struct Case {
        std::string otdel, pod;
        bool mik;
    };
    // Covers hits under two spellings of a key, a MIK name with the flag and without it, a row
    // with empty areas, and misses on the sub-compartment or on both keys.
    const Case cases[] = {
        {"12", win, false},          {"  12", win, false}, {"3", win, false}, {"3", wintomik(win), true},
        {"3", wintomik(win), false}, {"4", "2", false},    {"4", "3", false}, {"99", "", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.otdel + "/" + c.pod);
        tpodrec whole;
        // The whole record serves as the measure: readfields must agree with it on hits and misses
        // alike.
        const int found = pod.readrec(c.otdel, c.pod, c.mik, whole);
        tpodfields r;
        // Values that no row holds, so a field readfields forgets to set shows up.
        r.area = r.xa = r.larea = -1;
        r.otdelout = r.podout = "x";
        EXPECT_EQ(pod.readfields(c.otdel, c.pod, c.mik, r), found);
        EXPECT_EQ(r.otdel, whole.otdel);
        EXPECT_EQ(r.pod, whole.pod);
        EXPECT_EQ(r.area, whole.area);
        EXPECT_EQ(r.xa, whole.xa);
        EXPECT_EQ(r.larea, whole.larea);
        EXPECT_EQ(r.otdelout, whole.otdelout);
        EXPECT_EQ(r.podout, whole.podout);
    }
}

TEST_F(OtdpodTest, SetAreaWritesSquareMetresAndHectares)
{
    tpodbfile pod(map, "AB");
    // The name is in Windows-1251 although setarea converts from MIK. The lower-case letter lies
    // above the MIK alphabet and passes through unchanged, so POD still reads as expected.
    pod.setarea("  7б"_w, "а"_w, 12345);
    ASSERT_EQ(pod.recordcount(), 1);
    {
        auto p = peek("ABpo.DBF");
        db::Table &t = *p;
        EXPECT_EQ(t.asstring("OTDEL"), "    7");
        EXPECT_EQ(t.asstring("POD"), "       а"_w);
        EXPECT_EQ(t.asfloat("AREA"), 12345);
        // One hectare is 10000 square metres: 12345 is 1.2345 hectares, stored with one decimal as
        // 1.2.
        EXPECT_EQ(t.asfloat("XA"), 1.2);
    }
    // An existing row is updated in place, its other columns kept.
    tpodrec w;
    ASSERT_EQ(pod.readrec("7", "а"_w, false, w), 1);
    // setarea does not deal with KLAS, so the 9 has to be there after the second area.
    w.klas = 9;
    pod.writerec("7", "а"_w, false, w);
    pod.setarea("7", "а"_w, 260000);
    EXPECT_EQ(pod.recordcount(), 1);
    tpodrec r;
    ASSERT_EQ(pod.readrec("7", "а"_w, false, r), 1);
    EXPECT_EQ(r.area, 260000);
    EXPECT_EQ(r.xa, 26);
    EXPECT_EQ(r.klas, 9);
}

TEST_F(OtdpodTest, RefusedRowWriteIsShownAndNotPosted)
{
    tpodbfile pod(map, "AB");
    tpodrec w;
    newpodrec("4", "1", w);
    w.klas = 5;
    pod.writerec("4", "1", false, w);
    ASSERT_EQ(pod.recordcount(), 1);

    tpodrec bad = w;
    // This value would fit, so if it were found later the row would have been posted in part. VT
    // is the one that makes the whole write fail.
    bad.klas = 77;
    bad.vt = 100; // VT is N2
    pod.writerec("4", "1", false, bad);
    ASSERT_EQ(asker.asked().size(), 1u);
    const std::string &m = asker.asked()[0].text;
    // The message starts with the kind of table, names the column that refused and ends with the
    // row's two keys.
    EXPECT_EQ(m.rfind("pod ", 0), 0u) << m;
    EXPECT_NE(m.find("VT"), std::string::npos) << m;
    EXPECT_TRUE(m.ends_with(" " + w.otdel + " " + w.pod)) << m;

    bad.pod = normpod("2");
    pod.writerec("4", "2", false, bad); // a new row that cannot be posted
    EXPECT_EQ(asker.asked().size(), 2u);
    // The row begun for 4/2 was given up along with the refused value; otherwise the count would
    // be 2.
    EXPECT_EQ(pod.recordcount(), 1);

    // Nothing half written is posted by the next search.
    tpodrec r;
    ASSERT_EQ(pod.readrec("4", "1", false, r), 1);
    EXPECT_EQ(pod.readrec("4", "2", false, r), 0);
    // The search for the missing 4/2 in between moves the cursor, which would be the moment for a
    // pending edit to reach the file.
    ASSERT_EQ(pod.readrec("4", "1", false, r), 1);
    EXPECT_EQ(r.klas, 5);
    EXPECT_EQ(r.vt, 0);
    EXPECT_EQ(peek("ABpo.DBF")->recordcount(), 1);

    // The number has thirteen digits and the column eight, so the earlier area, 0, stays.
    pod.setarea("4", "1", 1e12); // AREA is N8
    EXPECT_EQ(asker.asked().size(), 3u);
    EXPECT_EQ(asker.asked()[2].text.rfind("pod ", 0), 0u);
    ASSERT_EQ(pod.readrec("4", "1", false, r), 1);
    EXPECT_EQ(r.area, 0);
}

TEST_F(OtdpodTest, CompartmentRowsReadWriteAndAdd)
{
    todbfile otd(map, "AB");
    totdrec r;
    otd.readrec("15а"_w, r);
    EXPECT_EQ(r.otdel, "   15");
    EXPECT_EQ(r.vt, 0); // missing
    // A record prepared for a new compartment has VT 2, unlike the 0 of a row that was looked for
    // and not found.
    newotdrec("15", r);
    EXPECT_EQ(r.vt, 2);
    EXPECT_EQ(r.tu + r.po + r.sl + r.vo, 0);

    r.tu = 3;
    r.po = 4;
    r.sl = 105;
    r.vo = 6;
    r.vt = 7;
    r.area = 15.5;
    otd.writerec("15", r);
    ASSERT_EQ(otd.recordcount(), 1);
    // The compartment's area is kept in XA as it stands, with no conversion from square metres as
    // setarea does for sub-compartments.
    EXPECT_EQ(peek("ABO.DBF")->asstring("XA"), "15.5");

    totdrec back;
    otd.readrec(" 15 ", back);
    EXPECT_EQ(back.otdel, "   15");
    EXPECT_EQ(back.area, 15.5);
    EXPECT_EQ(std::make_tuple(back.tu, back.po, back.sl, back.vo, back.vt), std::make_tuple(3, 4, 105, 6, 7));

    r.area = 16;
    otd.writerec("15б"_w, r); // same compartment
    EXPECT_EQ(otd.recordcount(), 1);
    otd.readrec("15", back);
    EXPECT_EQ(back.area, 16);

    // The row exists already, so nothing is added; the same goes for the second call with "16".
    otd.addotdel("15");
    EXPECT_EQ(otd.recordcount(), 1);
    otd.addotdel("16");
    otd.addotdel("16");
    EXPECT_EQ(otd.recordcount(), 2);
    otd.readrec("16", back);
    EXPECT_EQ(back.vt, 0); // found, with the empty columns of a bare row
    EXPECT_EQ(back.otdel, "   16");

    // A record with a key not in normal form still lands where it is found.
    totdrec loose;
    loose.otdel = "17";
    loose.vt = 1;
    otd.writerec("17", loose);
    otd.readrec("17", back);
    EXPECT_EQ(back.vt, 1);
    EXPECT_EQ(otd.recordcount(), 3);
    EXPECT_TRUE(asker.asked().empty());

    loose.vt = 123; // VT is N2
    otd.writerec("17", loose);
    ASSERT_EQ(asker.asked().size(), 1u);
    const std::string &m = asker.asked()[0].text;
    EXPECT_EQ(m.rfind("otdel ", 0), 0u) << m;
    // After the key the message lists the values in the order tu, po, sl, vo, vt, area, so the
    // refused 123 is the fifth.
    EXPECT_TRUE(m.ends_with(" 17 0 0 0 0 123 0.0")) << m;
    otd.readrec("17", back);
    EXPECT_EQ(back.vt, 1);
}

TEST_F(OtdpodTest, GetIntAnswersTheNamedColumn)
{
    tpodbfile pod(map, "AB");
    tpodrec w;
    newpodrec("8", "3", w);
    w.vg18 = 77;
    w.nasoka = 2;
    pod.writerec("8", "3", false, w);
    // The write leaves the cursor on its row, so this edits 8/3. SECHGOD is not part of the record
    // and can only be set through the dataset.
    pod.dataset().edit();
    pod.dataset().setinteger("SECHGOD", 2020);
    pod.dataset().post();

    struct Case {
        const char *column;
        bool found;
        int32_t value;
    };
    // A column that exists but holds nothing counts as found with value 0; an unknown or empty
    // name is not found. Only the return value tells the two apart, since the variable, set to -5
    // beforehand, becomes 0 in both cases.
    const Case cases[] = {{"VG18", true, 77}, {"nasoka", true, 2},  {"SECHGOD", true, 2020},
                          {"KLAS", true, 0},  {"NOSUCH", false, 0}, {"", false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        int32_t v = -5;
        EXPECT_EQ(pod.getint("8", "3", false, c.column, v), c.found);
        EXPECT_EQ(v, c.value);
    }
}

TEST_F(OtdpodTest, HasNasokistCountsRowsAboveZero)
{
    tpodbfile pod(map, "AB");
    EXPECT_FALSE(pod.hasnasokist());
    tpodrec w;
    // A row with the value 0 does not count, so the answer stays false until the second row brings
    // a 3.
    newpodrec("1", "1", w);
    pod.writerec("1", "1", false, w);
    EXPECT_FALSE(pod.hasnasokist());
    newpodrec("1", "2", w);
    w.nasokist = 3;
    pod.writerec("1", "2", false, w);
    EXPECT_TRUE(pod.hasnasokist());
    // A row deleted from the table no longer counts.
    tpodrec r;
    // This read is needed for its cursor: remove deletes the row the dataset stands on. In a dBase
    // file a deleted row is only marked and stays in place, so the count has to pass over it.
    ASSERT_EQ(pod.readrec("1", "2", false, r), 1);
    pod.dataset().remove();
    EXPECT_FALSE(pod.hasnasokist());
}

TEST_F(OtdpodTest, HasNasokistRefusesACodeThatIsNoTableName)
{
    // A code with a quote still gives a file that can be opened and written, as the count of 1
    // shows. hasnasokist alone turns it down and answers false, though the row holds a 3.
    tpodbfile pod(map, "A\"");
    ASSERT_TRUE(pod.isactive());
    tpodrec w;
    newpodrec("1", "1", w);
    w.nasokist = 3;
    pod.writerec("1", "1", false, w);
    ASSERT_EQ(pod.recordcount(), 1);
    EXPECT_FALSE(pod.hasnasokist());
}

TEST_F(OtdpodTest, TableThatCannotBeOpenedReadsNothingAndWritesNothing)
{
    // The map's folder does not exist, so neither table can be created. Calls on the closed tables
    // must still leave their results cleared, with the keys filled in.
    std::string nowhere = (dir / "missing" / "AB_2024.A").string();
    tpodbfile pod(nowhere, "AB");
    todbfile otd(nowhere, "AB");
    EXPECT_FALSE(pod.isactive());
    asker.clear(); // the creation failures

    tpodrec r;
    EXPECT_EQ(pod.readrec("1", "1", false, r), 0);
    EXPECT_EQ(r.sech1, -1);
    EXPECT_EQ(r.otdel, "    1");
    pod.writerec("1", "1", false, fullrecord());
    pod.setarea("1", "1", 100);
    int32_t v = 3;
    EXPECT_FALSE(pod.getint("1", "1", false, "KLAS", v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(pod.hasnasokist());

    totdrec o;
    otd.readrec("2", o);
    EXPECT_EQ(o.otdel, "    2");
    EXPECT_EQ(o.vt, 0);
    otd.writerec("2", o);
    otd.addotdel("2");
    // Neither the failed opening nor the writes may make the folder.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

namespace
{

// The sub-compartments definition with some columns narrowed or left out.
std::vector<tdefrec> olddefinition(bool narrow, size_t keep = 96)
{
    auto def = tpodbfile::definition();
    // Keeps the leading columns; keep must not exceed the 96 of the definition, or the range would
    // run past its end.
    std::vector<tdefrec> out(def.begin(), def.begin() + std::ptrdiff_t(keep));
    if (narrow)
        for (auto &d : out)
            if (d.name == "KLAS" || d.name.starts_with("SECH"))
                d.precision = 2;
    return out;
}

// Writes past tpodbfile, so the keys go in as given and must already be in normal form, or the
// later searches would not find the rows.
void addoldrow(const fs::path &file, std::string_view otdel, std::string_view pod, int klas, int sech1)
{
    db::Table t(file);
    t.append();
    t.setstring("OTDEL", otdel);
    t.setstring("POD", pod);
    t.setinteger("KLAS", klas);
    t.setinteger("SECH1", sech1);
    t.setfloat("XA", 2.5);
    t.post();
}

} // namespace

TEST_F(OtdpodTest, OlderTablesAreRestructuredKeepingTheirRows)
{
    struct Case {
        const char *what;
        bool narrow;
        size_t keep;
    };
    // The first case has all columns, some too narrow; the second has the right widths but lacks
    // the last two. Either difference must bring about the rebuild.
    const Case cases[] = {{"two-digit KLAS and SECH", true, 96}, {"fewer columns", false, 94}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::path file = dir / "ABpo.DBF";
        db::Table::create(file, olddefinition(c.narrow, c.keep));
        // 99 is the largest KLAS the narrow column takes, so the row shows that a full old column
        // comes across unharmed.
        addoldrow(file, "   12", "     1  ", 99, 45);
        addoldrow(file, "    3", "       а"_w, 7, 8);
        {
            // The rebuild happens while the object is constructed, so the fields checked next are
            // already the new ones.
            tpodbfile pod(map, "AB");
            ASSERT_TRUE(pod.isactive());
            const auto &fields = pod.dataset().fields();
            ASSERT_EQ(fields.size(), 96u);
            EXPECT_EQ(fields[size_t(pod.dataset().fieldindex("KLAS"))].width, 3);
            EXPECT_EQ(pod.recordcount(), 2);
            tpodrec r;
            ASSERT_EQ(pod.readrec("12", "1", false, r), 1);
            EXPECT_EQ(r.klas, 99);
            EXPECT_EQ(r.sech1, 45);
            EXPECT_EQ(r.xa, 2.5);
            // 100 needs the third digit, which proves the columns wide enough in use and not just
            // in their description. The element is set and not sech1, because the element is what
            // gets written.
            r.klas = 100;
            r.secharr[0] = 100;
            pod.writerec("12", "1", false, r);
            ASSERT_EQ(pod.readrec("12", "1", false, r), 1);
            EXPECT_EQ(r.klas, 100);
            ASSERT_EQ(pod.readrec("3", "а"_w, false, r), 1);
            EXPECT_EQ(r.klas, 7);
        }
        // The rebuild leaves no second table behind.
        EXPECT_FALSE(fs::exists(dir / "ABpoup.dbf"));
        EXPECT_TRUE(asker.asked().empty());
        // Finishes with the open tables before their folder is removed; the next case then creates
        // its old table in an empty one.
        opentables().done();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
}

TEST_F(OtdpodTest, CurrentTableIsLeftUntouchedByTheStructureTest)
{
    {
        tpodbfile pod(map, "AB");
        tpodrec w = fullrecord();
        pod.writerec("12", "1а"_w, false, w);
    }
    // Must come before the file is read, so that the bytes compared are those of a finished file.
    opentables().done();
    const std::string before = readfile(dir / "ABpo.dbf");
    {
        tpodbfile pod(map, "AB");
        ASSERT_TRUE(pod.isactive());
        EXPECT_EQ(pod.dataset().physicalcount(), 1u);
    }
    // Equal to the byte: opening a table that already has the current columns must not rewrite it,
    // not even with the same rows.
    EXPECT_EQ(readfile(dir / "ABpo.dbf"), before);
}
