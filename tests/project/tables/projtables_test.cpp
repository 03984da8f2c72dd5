/*
 * Checks the tables kept for one map: species rows, composition, unit names, land districts,
 * property intersections and the balance. The table objects are built from the map's path and the
 * prefix AB and open files such as ABdv.dbf beside it, creating them where the table type allows.
 * Compartment and sub-compartment keys are brought to a padded normal form before they are stored
 * or compared, and writing to a key that exists overwrites its row. Several tests look at the file
 * through a separate table from peek, so that an object's own state cannot hide what was stored. A
 * refused write shows up as a message in asker and leaves no row.
 */
#include "project/tables/projtables.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "project/tables/otdpod.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace projecttest;
using db::FieldType;

namespace
{

// Joins the index tags in the table's own order, so that both the set and the order can be
// compared with one string.
std::string tagsof(const db::Table &t)
{
    std::string out;
    for (const auto &tag : t.tags())
        out.append(out.empty() ? "" : ", ").append(tag);
    return out;
}

class ProjtablesTest : public tempfoldertest
{
  protected:
    void SetUp() override
    {
        tempfoldertest::SetUp();
        // The table objects get this path together with the prefix AB as a separate argument.
        map = at("AB_2024.A");
    }

    std::string map;
};

TEST_F(ProjtablesTest, TablesAreCreatedWithTheirColumnsAndTags)
{
    struct Case {
        const char *file;
        // Each table is a class of its own, so a factory lets one loop build them all through the
        // common base.
        std::function<std::unique_ptr<tprojdbfile>(const std::string &)> make;
        // Written as name, type letter, width and decimals: H N5.1 is a numeric column of five
        // characters with one decimal, so 999.9 is its largest value.
        const char *columns;
        const char *tags;
    } cases[] = {
        {"ABdv.dbf", [](const std::string &m) { return std::make_unique<tdvdbfile>(m, "AB"); },
         "OTDEL C5, POD C8, NUMBER N2, DV N3, ET N2, U N2, PR N2, W N3, P N3, H N5.1, B N2, D N3, HOARD N9, "
         "HOARDH N9, HOARDM N2, HOARDK N9, USAGE N9.1, USAGEK N9, DAMRANGE C5, DAMAGE N2",
         "otdel+pod, otdel, pod"},
        {"ABco.dbf", [](const std::string &m) { return std::make_unique<tcodbfile>(m, "AB"); },
         "OTDEL C5, POD C8, NUMBER N2, DV N3, U N2, B N2, AR N6.1, SHEMAL C8", "otdel+pod, otdel, pod"},
        {"ABtu.dbf", [](const std::string &m) { return std::make_unique<ttudbfile>(m, "AB"); },
         "TU N3, NAME C30, NGO N3, NPO N5, NTL N4, AREA N8, XA N6.1", "tu"},
        {"ABze.dbf", [](const std::string &m) { return std::make_unique<tzedbfile>(m, "AB"); },
         "ZEML N3, EKNM C5, NAME C30", "zeml, eknm"},
        {"ABsl.dbf", [](const std::string &m) { return std::make_unique<tsldbfile>(m, "AB"); },
         "SL N3, NGO N4, NGPO N5, NTL N3, AREA N9, XA N6.1", "sl"},
        {"ABSE.dbf", [](const std::string &m) { return std::make_unique<tsedbfile>(m, "AB"); },
         "OTDEL C5, POD C8, EKATTE C5, MASIV N4, IMOT N3, AREA N9, NTP C4, VT C1, VS C2, PLOST N12",
         "otdel+pod, otdel, pod, ekatte"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        auto table = c.make(map);
        ASSERT_TRUE(table->isactive());
        EXPECT_EQ(layout(table->dataset()), c.columns);
        EXPECT_EQ(tagsof(table->dataset()), c.tags);
        // The first index must be the active one right after opening, because it decides the order
        // in which rows are walked.
        EXPECT_EQ(table->dataset().indexname(), table->indexexpressions().front());
        ASSERT_TRUE(fs::exists(dir / c.file));
        // The same layout is read through a second table, which shows that the columns are in the
        // file and not just in the object.
        EXPECT_EQ(layout(*peek(c.file)), c.columns);
        // The structure probes leave nothing behind, not even deleted rows.
        EXPECT_EQ(table->dataset().physicalcount(), 0u);
    }
    EXPECT_TRUE(asker.asked().empty()) << message();
}

TEST_F(ProjtablesTest, RowRecordsStartWithKeysInNormalForm)
{
    tdvrow row;
    row.dv = 5;
    row.h = 12.5;
    row.damrange = "x";
    row.hoardk = 3;
    // The compartment keeps its number, right-aligned in five places, and loses the letter. In the
    // sub-compartment a name with a digit ends at the sixth of eight places and one of letters
    // alone at the eighth, so "1а" and "а" are padded differently. The values set before the call
    // must all be cleared.
    row.init("12б"_w, 4, "1а"_w);
    EXPECT_EQ(row.otdel, "   12");
    EXPECT_EQ(row.pod, std::string("    1а  "_w));
    EXPECT_EQ(row.number, 4);
    EXPECT_EQ(row.dv, 0);
    EXPECT_EQ(row.h, 0);
    EXPECT_EQ(row.hoardk, 0);
    EXPECT_EQ(row.damrange, "");

    tcorec co;
    co.ar = 2;
    co.shemal = "x";
    newcorec(" 7 ", "а"_w, 2, co);
    EXPECT_EQ(co.otdel, "    7");
    EXPECT_EQ(co.pod, std::string("       а"_w));
    EXPECT_EQ(co.number, 2);
    EXPECT_EQ(co.ar, 0);
    EXPECT_EQ(co.shemal, "");

    tserec se;
    se.area = 5;
    se.init("3", "2", "12345", 7, 8);
    EXPECT_EQ(se.otdel, "    3");
    EXPECT_EQ(se.pod, "     2  ");
    EXPECT_EQ(se.ekatte, "12345");
    EXPECT_EQ(se.masiv, 7);
    EXPECT_EQ(se.imot, 8);
    EXPECT_EQ(se.area, 0);
}

// Records are objects of the collections and are not copied.
std::unique_ptr<tdvrow> speciesrow(const char *otdel, std::string_view pod, int32_t number, int32_t dv)
{
    auto r = std::make_unique<tdvrow>();
    r->init(otdel, number, pod);
    // Set after init, which resets it to 0 along with the other values.
    r->dv = dv;
    return r;
}

TEST_F(ProjtablesTest, SpeciesRowsOfASubcompartmentComeByNumberLaterFirst)
{
    tdvdbfile dv(map, "AB");
    const std::string_view a = "а"_w;
    // Neighbours that a loose comparison of keys would take in.
    for (auto [otdel, pod, number, species] :
         std::vector<std::tuple<const char *, std::string_view, int, int>>{
             {"12", a, 3, 30}, {"12", "1", 9, 90}, {"12", a, 1, 10}, {"120", a, 5, 50}, {"12", a, 2, 20}})
        dv.writerow(otdel, pod, *speciesrow(otdel, pod, number, species), number);
    // A second row numbered 2, stored after the first.
    db::Table &t = dv.dataset();
    // Added through the table itself, because writerow would find number 2 and overwrite it. The
    // keys have to be put in normal form by hand here, as the plain table stores text as given.
    t.append();
    t.setstring("OTDEL", normotdel("12"));
    t.setstring("POD", normpod(a));
    t.setinteger("NUMBER", 2);
    t.setinteger("DV", 21);
    t.post();

    // The name comes in the DOS code page.
    auto rows = dv.readrows("12а"_w, wintomik(a));
    std::vector<std::pair<int, int>> got;
    for (int32_t i = 0; i < rows->count(); ++i)
        got.emplace_back(rows->row(i)->number, rows->row(i)->dv);
    // Rows come by number, and of two with the same number the one stored later comes first:
    // species 21 was added after 20. Compartment 120 and sub-compartment 1 must not appear.
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{1, 10}, {2, 21}, {2, 20}, {3, 30}}));
    EXPECT_EQ(rows->row(0)->otdel, "   12");
    EXPECT_EQ(rows->row(0)->pod, normpod(a));

    // A sub-compartment whose normal form ends in blanks.
    auto digit = dv.readrows("12", "1");
    // The key is "     1  ", whose last two blanks are lost when the column is read as text. The
    // comparison has to allow for that, or these rows would never be found.
    ASSERT_EQ(digit->count(), 1);
    EXPECT_EQ(digit->row(0)->dv, 90);
    EXPECT_EQ(digit->row(0)->pod, "     1  ");
    EXPECT_EQ(dv.readrows("7", "1")->count(), 0);
    EXPECT_EQ(rows->limit(), 10);
    EXPECT_EQ(rows->delta(), 2);
}

TEST_F(ProjtablesTest, SpeciesRowRoundTripsAndWriteOverwritesByNumber)
{
    tdvdbfile dv(map, "AB");
    for (int n = 1; n <= 3; ++n)
        dv.writerow("5", "б"_w, *speciesrow("5", "б"_w, n, 10 * n), n);
    auto fullrow = speciesrow("5", "б"_w, 4, 41);
    tdvrow &full = *fullrow;
    full.et = 2;
    full.u = 60;
    full.pr = 3;
    full.w = 100;
    full.p = 205;
    full.h = 23.4;
    full.b = 7;
    full.d = 100;
    // Several values fill their columns: nine digits for HOARD N9, and 1234567.8 with its point is
    // nine characters for USAGE N9.1. A column narrowed by one place would refuse the row.
    full.hoard = 123456789;
    full.hoardh = 98765;
    full.hoardm = 12;
    full.hoardk = 4321;
    full.usage = 1234567.8;
    full.usagek = 777;
    full.damrange = "III"_w;
    full.damage = 33;
    dv.writerow("5", "б"_w, full, 4);
    EXPECT_EQ(dv.recordcount(), 4);

    tdvrow back;
    ASSERT_TRUE(dv.findrow("5", "б"_w, back, 4));
    EXPECT_EQ(back.otdel, full.otdel);
    EXPECT_EQ(back.pod, full.pod);
    EXPECT_EQ(std::tie(back.number, back.dv, back.et, back.u, back.pr, back.w, back.p, back.b, back.d),
              std::tie(full.number, full.dv, full.et, full.u, full.pr, full.w, full.p, full.b, full.d));
    EXPECT_DOUBLE_EQ(back.h, 23.4);
    EXPECT_EQ(std::tie(back.hoard, back.hoardh, back.hoardm, back.hoardk, back.usage, back.usagek),
              std::tie(full.hoard, full.hoardh, full.hoardm, full.hoardk, full.usage, full.usagek));
    EXPECT_EQ(back.damrange, full.damrange);
    EXPECT_EQ(back.damage, 33);

    // Number 2 exists, so its species changes from 20 to 22 and the count stays at four.
    dv.writerow("5", "б"_w, *speciesrow("5", "б"_w, 2, 22), 2);
    EXPECT_EQ(dv.recordcount(), 4);
    ASSERT_TRUE(dv.findrow("5", "б"_w, back, 2));
    EXPECT_EQ(back.dv, 22);
    EXPECT_TRUE(asker.asked().empty()) << message();
}

TEST_F(ProjtablesTest, MissingAndEmptySpeciesRows)
{
    tdvdbfile dv(map, "AB");
    auto rowobj = speciesrow("1", "а"_w, 1, 40);
    tdvrow &row = *rowobj;
    row.et = 6;
    // The miss puts the searched keys, in normal form, into the row and clears the species and
    // storey values left from compartment 1.
    EXPECT_FALSE(dv.findrow("3", "в"_w, row, 2));
    EXPECT_EQ(row.otdel, "    3");
    EXPECT_EQ(row.pod, std::string("       в"_w));
    EXPECT_EQ(row.number, 2);
    EXPECT_EQ(row.dv, 0);
    EXPECT_EQ(row.et, 0);

    // An empty row is read up to DV; the rest of the object stays as it was.
    auto empty = speciesrow("3", "в"_w, 1, 0);
    empty->et = 5;
    dv.writerow("3", "в"_w, *empty, 1);
    auto heldobj = speciesrow("9", "г"_w, 9, 9);
    tdvrow &held = *heldobj;
    held.et = 7;
    // Species 0 marks the row as empty. The stored et is 5 and the object's own is 7; the 7 must
    // survive, so after such a read only the fields up to the species can be relied on.
    ASSERT_TRUE(dv.findrow("3", "в"_w, held, 1));
    EXPECT_EQ(held.otdel, "    3");
    EXPECT_EQ(held.number, 1);
    EXPECT_EQ(held.dv, 0);
    EXPECT_EQ(held.et, 7);
}

TEST_F(ProjtablesTest, RefusedRowWritesAreShownAndLost)
{
    tdvdbfile dv(map, "AB");
    auto row = speciesrow("12", "а"_w, 3, 10);
    row->et = 100; // two digits
    dv.writerow("12", "а"_w, *row, 3);
    ASSERT_EQ(asker.asked().size(), 1u);
    // The message starts with the table's name and ends with the compartment, sub-compartment and
    // row number, so the user can tell which row was lost.
    EXPECT_EQ(message().substr(0, 3), "dv ");
    EXPECT_TRUE(message().ends_with("12/" + std::string("а"_w) + "  3")) << message();
    EXPECT_EQ(dv.recordcount(), 0);
    // A refused post must also cancel the pending row. Left in the append state, the table could
    // carry it into the next operation.
    EXPECT_EQ(dv.dataset().state(), db::Table::State::browse);

    tcodbfile co(map, "AB");
    tcorec c;
    newcorec("12", "а"_w, 1, c);
    // One digit too many for DV N3; the composition table has to refuse it just as the species
    // table does.
    c.dv = 1000;
    co.writerow("12", "а"_w, c, 1);
    ASSERT_EQ(asker.asked().size(), 2u);
    EXPECT_EQ(message(1).substr(0, 10), "composite ");
    EXPECT_EQ(co.recordcount(), 0);

    ttudbfile tu(map, "AB");
    // The unit number itself is too wide here, since TU N3 ends at 999.
    tu.setname(1000, "x");
    ASSERT_EQ(asker.asked().size(), 3u);
    EXPECT_EQ(message(2).substr(0, 3), "tu ");
    EXPECT_EQ(tu.recordcount(), 0);
}

TEST_F(ProjtablesTest, OldSpeciesLayoutsAreRebuiltKeepingRows)
{
    struct Case {
        const char *why;
        // Each case ages one of the two columns and gives the other in its present form, so either
        // difference alone must set off the rebuild. In the first case the width of H is already
        // right and just the decimals differ.
        tdefrec h, d;
    } cases[] = {
        {"H without decimal", {"H", FieldType::Numeric, 0, 5}, {"D", FieldType::Numeric, 0, 3}},
        {"D in two digits", {"H", FieldType::Numeric, 1, 5}, {"D", FieldType::Numeric, 0, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Starting from the current definition keeps every other column up to date, so nothing
        // else can be the reason for the rebuild.
        std::vector<tdefrec> old(tdvdbfile::definition().begin(), tdvdbfile::definition().end());
        for (tdefrec &f : old)
            f = f.name == "H" ? c.h : f.name == "D" ? c.d : f;
        // The first case leaves its rebuilt table under this name.
        fs::remove(dir / "ABdv.dbf");
        db::Table::create(dir / "ABdv.dbf", old);
        {
            db::Table t(dir / "ABdv.dbf");
            t.append();
            t.setstring("OTDEL", "    4");
            t.setstring("POD", "       a");
            t.setinteger("NUMBER", 1);
            t.setinteger("DV", 12);
            // 24 fits both the old and the new width of D, so it must come through unchanged.
            t.setinteger("D", 24);
            t.post();
        }
        {
            // Opening does the rebuild. The block then closes the table, so that peek sees the
            // finished file.
            tdvdbfile dv(map, "AB");
            ASSERT_TRUE(dv.isactive());
            EXPECT_EQ(dv.recordcount(), 1);
            tdvrow r;
            ASSERT_TRUE(dv.findrow("4", "a", r, 1));
            EXPECT_EQ(r.dv, 12);
            EXPECT_EQ(r.d, 24);
        }
        auto t = peek("ABdv.dbf");
        EXPECT_EQ(t->fields()[size_t(t->findfield("H"))].decimals, 1);
        EXPECT_EQ(t->fields()[size_t(t->findfield("D"))].width, 3);
        EXPECT_EQ(t->recordcount(), 1);
        EXPECT_FALSE(fs::exists(dir / "ABdvup.dbf"));
    }
}

TEST_F(ProjtablesTest, ColumnsAreLookedUpAgainWhenTheTableIsOpenedAnew)
{
    // The rows go through objects that looked their columns up once; the
    // table is then closed and made again with its columns the other way round.
    tdvdbfile dv(map, "AB");
    tcodbfile co(map, "AB");
    todbfile otd(map, "AB");
    dv.writerow("1", "a", *speciesrow("1", "a", 1, 11), 1);
    tcorec c;
    newcorec("1", "a", 1, c);
    c.dv = 21;
    co.writerow("1", "a", c, 1);
    totdrec o;
    newotdrec("1", o);
    o.tu = 31;
    otd.writerec("1", o);

    // Closes the files so that they can be deleted, while dv, co and otd live on with whatever
    // they remember of the old columns.
    opentables().done();
    for (const auto &[file, definition] :
         {std::pair{"ABdv.dbf", tdvdbfile::definition()}, std::pair{"ABco.dbf", tcodbfile::definition()},
          std::pair{"ABO.dbf", todbfile::definition()}}) {
        // Reversing moves nearly every column: DV goes from position 3 to 16 of the twenty, and
        // position 3 becomes USAGE. An object still using the old position would put the species
        // there.
        std::vector<tdefrec> reversed(definition.rbegin(), definition.rend());
        fs::remove(dir / file);
        db::Table::create(dir / file, reversed);
    }
    // The object has to notice that its table was closed, open the new file and look its columns
    // up again before writing.
    dv.writerow("2", "b", *speciesrow("2", "b", 1, 12), 1);
    c.otdel = normotdel("2");
    c.pod = normpod("b");
    c.dv = 22;
    co.writerow("2", "b", c, 1);
    newotdrec("2", o);
    o.tu = 32;
    otd.writerec("2", o);

    struct Case {
        const char *file, *column;
        int64_t value;
    };
    for (const Case &k :
         {Case{"ABdv.dbf", "DV", 12}, Case{"ABco.dbf", "DV", 22}, Case{"ABO.dbf", "TU", 32}}) {
        SCOPED_TRACE(k.file);
        opentables().done();
        auto t = peek(k.file);
        // The row written before the tables were replaced went with the old file, so there is just
        // the second one.
        ASSERT_EQ(t->recordcount(), 1);
        t->first();
        EXPECT_EQ(t->asinteger(k.column), k.value);
        EXPECT_EQ(t->asstring("OTDEL"), normotdel("2"));
    }
    EXPECT_TRUE(asker.asked().empty()) << message();
}

TEST_F(ProjtablesTest, CompositionRowsRoundTrip)
{
    tcodbfile co(map, "AB");
    tcorec r;
    // The miss prepares the row with its keys and number 2, which is why it can be filled in and
    // written below without newcorec.
    EXPECT_FALSE(co.findrow("8", "1", r, 2));
    EXPECT_EQ(r.pod, "     1  ");
    EXPECT_EQ(r.number, 2);
    EXPECT_EQ(r.dv, 0);

    r.dv = 120;
    r.u = 30;
    r.b = 2;
    r.ar = 12.3;
    r.shemal = "ШЕМА"_w;
    co.writerow("8", "1", r, 2);
    tcorec other;
    newcorec("8", "1", 1, other);
    other.dv = 7;
    // Number 1 is stored after number 2, so a search that took the first row of the
    // sub-compartment would return the wrong one.
    co.writerow("8", "1", other, 1);

    tcorec back;
    ASSERT_TRUE(co.findrow("8", "1", back, 2));
    EXPECT_EQ(std::tie(back.otdel, back.pod, back.number, back.dv, back.u, back.b, back.shemal),
              std::tie(r.otdel, r.pod, r.number, r.dv, r.u, r.b, r.shemal));
    EXPECT_DOUBLE_EQ(back.ar, 12.3);
    r.dv = 121;
    co.writerow("8", "1", r, 2);
    EXPECT_EQ(co.recordcount(), 2);
    ASSERT_TRUE(co.findrow("8", "1", back, 2));
    EXPECT_EQ(back.dv, 121);
}

TEST_F(ProjtablesTest, UnitNames)
{
    ttudbfile tu(map, "AB");
    EXPECT_EQ(tu.getname(3), "");
    tu.setname(3, "Бели Искър"_w);
    tu.setname(12, "Лакатник"_w);
    // Unit 3 has a name already, so it is replaced and the table keeps two rows.
    tu.setname(3, "Боровец"_w);
    EXPECT_EQ(tu.recordcount(), 2);
    EXPECT_EQ(tu.getname(3), std::string("Боровец"_w));
    EXPECT_EQ(tu.getname(12), std::string("Лакатник"_w));
    EXPECT_EQ(tu.getname(1), "");
}

TEST_F(ProjtablesTest, LandDistricts)
{
    tzedbfile ze(map, "AB");
    std::string ekatte = "x", name = "y";
    // Unlike gsinfo, which clears just the name, this clears both outputs when the district is
    // missing.
    ze.read(1, ekatte, name);
    EXPECT_EQ(ekatte, "");
    EXPECT_EQ(name, "");

    for (int i = 1; i <= 7; ++i)
        ze.write(i, "0000" + std::to_string(i), "village " + std::to_string(i));
    ze.write(3, "12345", "town");
    EXPECT_EQ(ze.recordcount(), 7);
    ze.read(3, ekatte, name);
    EXPECT_EQ(ekatte, "12345");
    EXPECT_EQ(name, "town");

    // The code belongs to district 3, so that number is returned and no row is added, although the
    // name given is different.
    EXPECT_EQ(ze.addekatte("12345", "other"), 3);
    EXPECT_EQ(ze.recordcount(), 7);
    // An unknown code gets the next number, 8 after the seven districts present.
    EXPECT_EQ(ze.addekatte("678", "new"), 8);
    EXPECT_EQ(ze.recordcount(), 8);
    ze.read(8, ekatte, name);
    EXPECT_EQ(ekatte, "678");
    EXPECT_EQ(name, "new");
    // Searching by code needs the other index. Afterwards the order by number must be active
    // again, since later lookups by district number depend on it.
    EXPECT_EQ(ze.dataset().indexname(), "zeml");

    EXPECT_TRUE(ze.hasekatte("678"));
    // Blanks at the end do not count, but the code must match in full: "67" is merely the
    // beginning of "678".
    EXPECT_TRUE(ze.hasekatte("678  "));
    EXPECT_FALSE(ze.hasekatte("67"));
    EXPECT_EQ(ze.dataset().indexname(), "zeml");
    EXPECT_TRUE(asker.asked().empty()) << message();
}

TEST_F(ProjtablesTest, NewDistrictNeverReusesANumber)
{
    tzedbfile ze(map, "AB");
    for (int i = 1; i <= 3; ++i)
        ze.write(i, "1000" + std::to_string(i), "");
    db::Table &t = ze.dataset();
    // The loop stops with district 2 as the current row, which is the one remove then deletes. The
    // check for the end of the table keeps a failed search from deleting something else.
    for (t.first(); !t.eof() && t.asinteger("ZEML") != 2; t.next()) {
    }
    ASSERT_FALSE(t.eof());
    t.remove();
    // Two rows left: the count gives 3, which district 3 holds.
    EXPECT_EQ(ze.addekatte("20000", "new"), 4);
    std::string ekatte, name;
    // Had the new district been given 3, the write would have replaced this code with 20000.
    ze.read(3, ekatte, name);
    EXPECT_EQ(ekatte, "10003");
}

TEST_F(ProjtablesTest, PropertyIntersections)
{
    tsedbfile se(map, "AB");
    tserec r;
    r.init("12а"_w, "1", "04279", 15, 7);
    // The area columns hold whole numbers, so values are rounded to the nearest: 1234.4 is stored
    // as 1234 and 99999.6 as 100000.
    r.area = 1234.4;
    r.plost = 99999.6;
    r.vt = 1;
    r.vs = 5;
    r.ntp = 2011;
    se.insert(r);
    tserec second;
    second.init("12", "1", "04279", 16, 1);
    second.area = 10;
    se.insert(second);
    // The same property in another compartment, there to show that changes and sums of compartment
    // 12 leave it alone.
    tserec elsewhere;
    elsewhere.init("13", "1", "04279", 15, 7);
    se.insert(elsewhere);
    EXPECT_EQ(se.recordcount(), 3); // the table object sees what the statements wrote

    auto t = peek("ABSE.dbf");
    EXPECT_EQ(t->asstring("OTDEL"), "   12");
    EXPECT_EQ(t->asstring("POD"), "     1");
    EXPECT_EQ(t->asinteger("AREA"), 1234);
    EXPECT_EQ(t->asinteger("PLOST"), 100000);
    EXPECT_EQ(t->asstring("VT"), "1");
    // A number in a text column is right-aligned to the column's width, so 5 in the two places of
    // VS gets a blank in front.
    EXPECT_EQ(t->asstring("VS"), " 5");
    EXPECT_EQ(t->asstring("NTP"), "2011");

    EXPECT_TRUE(se.hasproperty("04279", 15, 7));
    EXPECT_FALSE(se.hasproperty("04279", 15, 8));
    // The quotes must be taken as part of the code. Pasted into the statement as they are, they
    // would end the text early and make the condition true for every row.
    EXPECT_FALSE(se.hasproperty("04279' OR '1'='1", 15, 7));

    double area = -1;
    EXPECT_TRUE(se.getarea("12", "1", "04279", 15, 7, area));
    EXPECT_EQ(area, 1234);
    EXPECT_FALSE(se.getarea("12", "2", "04279", 15, 7, area));
    // 77.5 is rounded up to 78. The condition includes the compartment, so the row in compartment
    // 13 keeps its 0.
    se.setarea("12", "1", "04279", 15, 7, 77.5);
    EXPECT_TRUE(se.getarea("12", "1", "04279", 15, 7, area));
    EXPECT_EQ(area, 78);
    EXPECT_TRUE(se.getarea("13", "1", "04279", 15, 7, area));
    EXPECT_EQ(area, 0);

    auto rows = se.readrows("12", "1");
    ASSERT_EQ(rows->count(), 2);
    auto *a = rows->at<tserec>(0);
    EXPECT_EQ(a->otdel, "   12");
    // The table gives the name without its end blanks, as seen above; readrows pads it back to the
    // eight places of the normal form.
    EXPECT_EQ(a->pod, "     1  ");
    EXPECT_EQ(std::tie(a->ekatte, a->masiv, a->imot, a->area),
              std::make_tuple(std::string("04279"), 15, 7, 78.0));
    EXPECT_EQ(rows->at<tserec>(1)->masiv, 16);
    EXPECT_EQ(rows->limit(), 10);
    EXPECT_EQ(se.readrows("12", "9")->count(), 0);
    EXPECT_TRUE(asker.asked().empty()) << message();
}

TEST_F(ProjtablesTest, StatementsRespectAReadOnlyIntersectionTable)
{
    {
        // This first object is needed just to create the file, since the second one is meant to
        // open it without writing.
        tsedbfile se(map, "AB");
    }
    tsedbfile se(map, "AB");
    se.setreadonlyopen(true);
    // The read-only setting matters when the file is opened, so the table is closed here and the
    // first insert opens it anew.
    se.close();
    // Said once for the table, not once a row.
    for (int32_t imot = 1; imot <= 20; ++imot) {
        tserec r;
        r.init("1", "a", "11111", 1, imot);
        se.insert(r);
    }
    EXPECT_EQ(asker.asked().size(), 1u);
    // The message names the folder, so the user can see where the table that cannot be written
    // lies.
    EXPECT_NE(message().find(dir.string()), std::string::npos) << message();
    EXPECT_EQ(peek("ABSE.dbf")->recordcount(), 0);
}

TEST_F(ProjtablesTest, IntersectionTableOfAnotherWidthIsRebuilt)
{
    // Dropping the last of ten columns leaves a table whose other nine are all correct, so the
    // missing one alone must cause the rebuild.
    std::vector<tdefrec> old(tsedbfile::definition().begin(), tsedbfile::definition().end() - 1); // no PLOST
    db::Table::create(dir / "ABSE.dbf", old);
    {
        db::Table t(dir / "ABSE.dbf");
        t.append();
        t.setstring("OTDEL", "    1");
        t.setstring("EKATTE", "55555");
        t.setinteger("MASIV", 3);
        t.setinteger("IMOT", 9);
        t.post();
    }
    tsedbfile se(map, "AB");
    ASSERT_TRUE(se.isactive());
    EXPECT_EQ(se.dataset().fields().size(), 10u);
    // The old row is still found by its three property columns after the rebuild.
    EXPECT_TRUE(se.hasproperty("55555", 3, 9));
}

TEST_F(ProjtablesTest, BalanceRowsAreSortedAndDuplicatesLeftOut)
{
    {
        // This table is read but never created. A missing file leaves the object inactive, and
        // readall still returns a collection, an empty one, so callers need no check for null.
        togf1dbfile missing(map, "AB");
        EXPECT_FALSE(missing.isactive());
        EXPECT_EQ(missing.readall()->count(), 0);
    }
    EXPECT_FALSE(fs::exists(dir / "ABOGF1.dbf"));

    std::vector<tdefrec> def = {{"VG", FieldType::Numeric, 0, 3}};
    for (int i = 1; i <= 9; ++i)
        def.push_back({"C" + std::to_string(i), FieldType::Numeric, 2, 10});
    def.push_back({"TNUM", FieldType::Numeric, 0, 3});
    db::Table::create(dir / "ABOGF1.DBF", def);
    {
        db::Table t(dir / "ABOGF1.DBF");
        for (auto [vg, tnum, c1] :
             std::vector<std::tuple<int, int, double>>{{2, 1, 1.5}, {1, 2, 2.5}, {1, 1, 3.5}, {2, 1, 4.5}}) {
            t.append();
            t.setinteger("VG", vg);
            t.setinteger("TNUM", tnum);
            t.setfloat("C1", c1);
            // C9 is twice C1, so a mix-up between the first and last of the nine columns shows up
            // in c[0] and c[8].
            t.setfloat("C9", c1 * 2);
            t.post();
        }
    }
    togf1dbfile ogf(map, "AB");
    auto rows = ogf.readall();
    std::vector<std::tuple<int, int, double, double>> got;
    for (int32_t i = 0; i < rows->count(); ++i)
        got.emplace_back(rows->row(i)->vg, rows->row(i)->tnum, rows->row(i)->c[0], rows->row(i)->c[8]);
    // Rows are ordered by VG and then TNUM. Two rows share the pair 2 and 1; the one stored first,
    // with 1.5, is kept and the one with 4.5 is left out, so four stored rows give three.
    EXPECT_EQ(got, (std::vector<std::tuple<int, int, double, double>>{
                       {1, 1, 3.5, 7.0}, {1, 2, 2.5, 5.0}, {2, 1, 1.5, 3.0}}));
    EXPECT_EQ(rows->limit(), 16);
    EXPECT_EQ(rows->delta(), 16);
}

} // namespace
