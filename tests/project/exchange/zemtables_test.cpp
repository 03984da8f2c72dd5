/*
 * Checks how the tables of an exchange file are read, from the file's text down to the records
 * stored for the project. Small helpers build the text of a file from a header, a row of square
 * contours and tables whose rows hold valid defaults with a few values changed. The fixture writes
 * that text to a temporary folder, runs the reader over it with the current map, and hands back
 * the findings filed on the way. The tests then compare the code, line, field and value of those
 * findings, and open the stored tables to see what was kept. Two tests need no file: they check
 * the splitting of a row into values, one of them against a slower, simpler splitter on random
 * rows.
 */
#include "project/exchange/zemtables.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "project/checks/checkrun.h"
#include "project/exchange/zemreader.h"
#include "project/findings/errdbfile.h"
#include "project/findings/errors.h"
#include "project/tables/gsstore.h"
#include "project/tables/hunting.h"
#include "project/tables/otdpod.h"
#include "project/tables/projtables.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using projecttest::tempfoldertest;
namespace fs = std::filesystem;

// SetUp gives this entry of linetypes() the exchange code 1.
constexpr int linetypeof1 = 1;

std::string header(std::string_view version)
{
    std::string h = "HEADER\r\n";
    // An empty version leaves the VERSION line out altogether; the other header lines stay as they
    // are.
    if (!version.empty())
        h += "VERSION    " + std::string(version) + "\r\n";
    return h + "EKNM       12345\r\nCOORDTYPE  1970,B,K3\r\nEND_HEADER\r\n";
}

// Contours 101 .. 100 + n, squares of 100 m in a row, each of two lines.
std::string leso(int n)
{
    // The arguments come as x, y but the text carries y first. The C lines below keep the same
    // order, with 50.0 as the y of the centre.
    auto pt = [](double x, double y) { return "1 " + std::to_string(y) + " " + std::to_string(x) + "; "; };
    std::string l = "LAYER LESO\r\n", c;
    for (int i = 0; i < n; ++i) {
        const double x = 100.0 * i, s = 100;
        const int first = 2 * i + 1;
        // The first line follows two sides, the second goes on from where it ended and returns to
        // the start, so the pair closes the square. Neighbours do not share lines: a common side
        // is drawn once by each of them.
        l += "L  1 " + std::to_string(first) + " 2\r\n" + pt(x, 0) + pt(x + s, 0) + pt(x + s, s) + "\r\n";
        l += "L  1 " + std::to_string(first + 1) + " 2\r\n" + pt(x + s, s) + pt(x, s) + pt(x, 0) + "\r\n";
        c += "C  1 " + std::to_string(101 + i) + " 50.0 " + std::to_string(x + 50) + "\r\n";
        c += std::to_string(first) + " " + std::to_string(first + 1) + "\r\n";
    }
    return l + c + "END_LAYER\r\n";
}

// TABLE line and the F lines of the expected definitions, less those named.
std::string table(std::string_view name, int32_t kind, int32_t version,
                  std::vector<std::string_view> leave = {})
{
    std::string t = "TABLE " + std::string(name) + "\r\n";
    // The definitions come from the program's own list of expected fields, so a table written
    // without exceptions matches it by construction. A name in leave makes a hole that the reader
    // has to report.
    for (const tmyfield &f : expectedfields(kind, version))
        if (std::find(leave.begin(), leave.end(), f.name) == leave.end())
            t += "F " + std::string(f.name) + " " + f.type + " " + std::to_string(f.width) + " " +
                 std::to_string(f.decimals) + "\r\n";
    // END_TABLE is left to the caller, so that rows can follow the definitions and a test can
    // leave a table open on purpose.
    return t;
}

std::string row(const std::vector<std::string> &values)
{
    // Values are joined as given. Quotes belong to the caller, which lets a test write a text
    // without its closing quote.
    std::string r = "D ";
    for (std::size_t i = 0; i < values.size(); ++i)
        r += (i ? "," : "") + values[i];
    return r + "\r\n";
}

// Valid rows by expected position (from 1), with changes.
using tchanges = std::map<int, std::string>;
std::vector<std::string> with(std::vector<std::string> values, const tchanges &changes)
{
    // Positions count from 1, as nom does in the findings: {7, "3"} replaces values[6]. A position
    // must lie within the row, as nothing checks it here.
    for (const auto &[n, v] : changes)
        values[std::size_t(n - 1)] = v;
    return values;
}
std::string podotdeli(const tchanges &c)
{
    // By position: 1 is the contour, 2 the DL, 3 the compartment, 4 the sub-compartment and 15 the
    // area. The default row therefore describes contour 101 as sub-compartment 1 of compartment
    // 12, with an area of 2.5.
    return row(
        with({"101", "\"AB\"", "12", "\"1\"", "1", "1", "1", "1", "10", "0", "0", "0", "0", "0", "2.5"}, c));
}
std::string podotdeli1(int32_t version, const tchanges &c)
{
    // The length follows the version, 69 values for 2.12. Fields start as 0, and the text fields
    // named next become empty quoted texts.
    std::vector<std::string> v(expectedfields(tkpodotdeli1, version).size(), "0");
    for (int n : {21, 30, 32, 38, 39, 40, 41, 42, 43, 44, 45, 46, 53})
        v[std::size_t(n - 1)] = "\"\"";
    // From here on the indexes count from 0, unlike the loop above and the changes: v[5] is
    // position 6. Positions 6, 56 and 68 must not stay 0, because a zero there is reported with
    // code 221.
    v[0] = "\"AB\"", v[1] = "12", v[2] = "\"1\"", v[3] = "12345", v[5] = "1", v[8] = "1", v[10] = "6";
    v[55] = "10";
    // A row of an older version is shorter, so these elements may be set only when the version has
    // them; otherwise the writes would run past the end of the vector.
    if (version >= zemversion211)
        v[62] = "F", v[63] = "F", v[65] = "\"\"", v[66] = "\"\"";
    if (version >= zemversion212)
        v[67] = "20";
    return row(with(v, c));
}
std::string woodtype(const tchanges &c)
{
    // Position 4 is the number of the row within its sub-compartment, 8 the origin, 9 the value
    // read back as w, and 11 the height.
    return row(with({"\"AB\"", "12", "\"1\"", "1",  "10", "1",   "10", "1",  "40",   "7", "15.5",
                     "2",      "20", "100",   "80", "1",  "110", "10", "12", "\"\"", "0"},
                    c));
}
std::string composite(const tchanges &c)
{
    return row(with({"\"AB\"", "12", "\"1\"", "1", "10", "10", "2", "2.0", "\"S\""}, c));
}

// The line of the file on which the text first occurs.
int32_t lineof(const std::string &text, std::string_view needle)
{
    const std::size_t at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    return int32_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n')) + 1;
}

// A copy of the parts of a finding that the tests compare, so that they can be looked at after the
// findings file is closed.
struct tfound {
    int32_t cod = 0, line = 0, table = 0, nom = 0, ipara = 0;
    std::string otdel, pod, spara;
    double rpara = 0;
};

class ZemTablesTest : public tempfoldertest
{
  protected:
    void SetUp() override
    {
        tempfoldertest::SetUp();
        nomtables().reset();
        checktolerances().reset();
        linetypes()[linetypeof1].exchangecode = 1;
        registergsstore();
        newmap();
    }
    void TearDown() override
    {
        // The map goes first, while the project service, the nomenclature tables and the temporary
        // folder are still there.
        map.reset();
        setprojectservice(nullptr);
        nomtables().reset();
        tempfoldertest::TearDown();
    }
    void newmap()
    {
        // Replaces the map, so pointers taken from the old one through contour() must not be used
        // afterwards. The file name matters because the tests open the project's tables by this
        // same path together with the code AB.
        map = std::make_unique<tafile>();
        map->setfilename(at("T.A"));
    }

    // Reads the text (Windows-1251, written in MIK) as T.ZEM; the findings of
    // the table import (and 13, 115, 120) in table order.
    std::vector<tfound> read(const std::string &text)
    {
        projecttest::writefile(dir / "T.ZEM", wintomik(text));
        {
            // The block ends the reader's life before the findings file is opened below. The
            // result of the reading is not looked at, so a reading that stops early still shows
            // what it filed.
            tforestreader reader(at("T.ZEM"), *map);
            reader.open();
            reader.ReadExchangeFile();
            reader.close();
        }
        std::vector<tfound> out;
        Terrdbfile t(at("T.ZEM"));
        if (!t.isactive())
            return out;
        for (t.dataset().first(); !t.dataset().eof(); t.dataset().next()) {
            terror e;
            t.readfields(e);
            // Other codes are dropped here, so an empty result means that none of these codes was
            // filed, not that the file had no findings.
            if (e.cod == 13 || e.cod == 115 || e.cod == 120 || (e.cod >= 201 && e.cod <= 226))
                out.push_back({e.cod, e.line, e.table, e.nom, e.ipara, e.otdel, e.pod, e.spara, e.rpara});
        }
        return out;
    }
    static std::vector<tfound> ofcode(const std::vector<tfound> &all, int32_t code)
    {
        std::vector<tfound> out;
        std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                     [code](const tfound &f) { return f.cod == code; });
        return out;
    }
    // Code 220 is left out, so a row that carries nothing else counts as one without findings.
    static std::vector<tfound> online(const std::vector<tfound> &all, int32_t line)
    {
        std::vector<tfound> out;
        std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                     [line](const tfound &f) { return f.line == line && f.cod != 220; });
        return out;
    }
    tcontour *contour(std::string_view otdel, std::string_view pod) const
    {
        // Null stands for both a missing compartment and a missing name within it. Names are
        // compared as stored, so a Cyrillic one has to be passed in MIK.
        totdel *entry = nullptr;
        if (!map->findotdeltrim(otdel, entry))
            return nullptr;
        for (tcontour *c = entry->contours; c; c = c->next)
            if (c->name == pod)
                return c;
        return nullptr;
    }
    bool podrow(std::string_view otdel, std::string_view pod, tpodrec &rec)
    {
        // The table is opened afresh for every question, so the answer comes from what was stored
        // and not from a record held by the test.
        tpodbfile t(at("T.A"), "AB");
        return t.readrec(otdel, pod, false, rec) == 1;
    }

    std::unique_ptr<tafile> map;
};

TEST_F(ZemTablesTest, PodotdeliRowsDescribeContoursAndFillTheTables)
{
    // Five rows, each with its own outcome: two good ones, one for contour 555555 that the map
    // does not have (211), a second one for contour 101 (212), and one with an empty DL (207).
    // Three contours are needed because the last row names 103.
    const std::string file = header("2.12") + leso(3) + table("PODOTDELI", tkpodotdeli, 212) +
                             podotdeli({{7, "3"}}) + podotdeli({{1, "102"}, {4, std::string("\"2а\""_w)}}) +
                             podotdeli({{1, "555555"}, {4, "\"3\""}}) + podotdeli({{4, "\"4\""}}) +
                             podotdeli({{1, "103"}, {2, "\"\""}, {3, "14"}, {4, "\"5\""}}) + "END_TABLE\r\n";
    const auto found = read(file);

    // The contours carry the names, in MIK, and sit in their compartments.
    tcontour *first = contour("12", "1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->exchangenumber, 101);
    EXPECT_EQ(first->compartment, "12");
    EXPECT_NE(contour("12", wintomik(std::string("2а"_w))), nullptr);
    EXPECT_NE(contour("14", "5"), nullptr);

    const auto missing = ofcode(found, 211);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].pod, normpod("555555"));
    EXPECT_EQ(missing[0].line, lineof(file, "D 555555"));
    EXPECT_EQ(missing[0].table, tkpodotdeli);
    const auto twice = ofcode(found, 212);
    ASSERT_EQ(twice.size(), 1u);
    // The later of the two rows for contour 101 is the one reported, and the contour keeps the
    // name 1 from the earlier one.
    EXPECT_EQ(twice[0].line, lineof(file, "\"4\""));
    const auto nodl = ofcode(found, 207);
    ASSERT_EQ(nodl.size(), 1u);
    EXPECT_EQ(nodl[0].otdel, normotdel("14"));
    EXPECT_TRUE(ofcode(found, 120).size() == 5u) << "every other table is missing";

    // Rows without a contour still reach the tables; a row without DL does not.
    tpodrec rec;
    ASSERT_TRUE(podrow("12", "1", rec));
    EXPECT_EQ(rec.vp, 3);
    EXPECT_DOUBLE_EQ(rec.larea, 2.5);
    EXPECT_EQ(rec.pred[0], 10);
    // The table is asked in Windows-1251, while the same name was looked up in the map in MIK.
    EXPECT_TRUE(podrow("12", std::string("2а"_w), rec));
    EXPECT_TRUE(podrow("12", "3", rec));
    EXPECT_TRUE(podrow("12", "4", rec));
    // The area check files the contour's area; nothing of the row itself.
    if (podrow("14", "5", rec)) {
        EXPECT_EQ(rec.vp, 0);
    }
    // The row also fills a record of the compartment, kept in a table of its own.
    todbfile otd(at("T.A"), "AB");
    totdrec o;
    otd.readrec("12", o);
    EXPECT_EQ(o.vt, 1);
}

TEST_F(ZemTablesTest, TheTableLoopReportsMisplacedLines)
{
    std::string file =
        header("2.12") + leso(1) + table("PODOTDELI", tkpodotdeli, 212) + podotdeli({}) + "END_TABLE\r\n";
    // SECTIONS with COD of wrong type, width and decimals, NAME missing, an F
    // line after the data, an unknown key and an indented row.
    file += "TABLE SECTIONS\r\nF DL C 2 0\r\nF COD N 3 1\r\n" + row({"\"AB\"", "1"}) + "F NAME C 40 0\r\n" +
            "Q what\r\n" + " " + row({"\"AB\"", "7"}) + "END_TABLE\r\n";
    file += "TABLE FOO\r\nD 1\r\nEND_TABLE\r\n";
    // COMPOSITE gets no END_TABLE, so the TABLE line of WOODTYPE falls inside it. That gives code
    // 215, and the species row after it must not be stored.
    file += table("COMPOSITE", tkcomposite, 212) + table("WOODTYPE", tkwoodtype, 212) + woodtype({}) +
            "END_TABLE\r\n";
    const auto found = read(file);

    const int32_t sections = lineof(file, "TABLE SECTIONS"), cod = lineof(file, "F COD");
    // The field nom is the position among the expected fields, 2 for COD and 3 for NAME, or 0 when
    // the finding concerns the table as a whole. A missing field has no F line to point to, so it
    // is filed on the TABLE line.
    struct tcase {
        int32_t cod, line, table, nom;
        std::string spara;
    } cases[] = {
        {202, cod, tksections, 2, "COD"},
        {203, cod, tksections, 2, "COD"},
        {204, cod, tksections, 2, "COD"},
        {201, sections, tksections, 3, "NAME"},
        {205, sections, tksections, 0, ""},
        {206, lineof(file, "Q what"), tksections, 0, "SECTIONS"},
        {13, lineof(file, "TABLE FOO"), 0, 0, ""},
        {215, lineof(file, "TABLE WOODTYPE"), tkcomposite, 0, "COMPOSITE"},
    };
    for (const tcase &c : cases) {
        const auto f = ofcode(found, c.cod);
        ASSERT_EQ(f.size(), 1u) << c.cod;
        EXPECT_EQ(f[0].line, c.line) << c.cod;
        EXPECT_EQ(f[0].table, c.table) << c.cod;
        EXPECT_EQ(f[0].nom, c.nom) << c.cod;
        EXPECT_EQ(f[0].spara, c.spara) << c.cod;
    }
    // The indented row is skipped; the table inside COMPOSITE is not read.
    ttudbfile tu(at("T.A"), "AB");
    EXPECT_EQ(tu.getname(7), "");
    tdvdbfile dv(at("T.A"), "AB");
    tdvrow r;
    EXPECT_FALSE(dv.findrow("12", "1", r, 1));
    // A table once met is not missing, even when it was cut short.
    for (const tfound &f : ofcode(found, 120))
        EXPECT_NE(f.spara, "COMPOSITE");
    EXPECT_EQ(ofcode(found, 120).size(), 4u);
}

TEST_F(ZemTablesTest, PodotdeliOneChecksEveryValue)
{
    // Each case changes one value of a valid row and names the one finding that must follow. A
    // value judged as an integer comes back in ipara, as 12 with code 210; one judged as a real
    // comes back in rpara, as 3500 with code 213.
    struct tcase {
        std::string pod;
        tchanges changes;
        int32_t cod; // 0: no finding
        int32_t nom;
        int32_t ipara;
        double rpara;
    } cases[] = {
        {"1", {{14, "12"}, {26, "3"}}, 210, 14, 12, 0}, // FRONTAGE only
        {"2", {{9, "99"}}, 0, 0, 0, 0},
        {"3", {{9, "12"}}, 210, 9, 12, 0},
        {"4", {{13, "3500"}}, 213, 13, 0, 3500},
        {"5", {{6, "0"}}, 221, 6, 0, 0},
        {"6", {{11, "22"}}, 0, 0, 0, 0},
        {"7", {{11, "40"}}, 210, 11, 40, 0},
        {"8", {{56, "0"}}, 221, 56, 0, 0},
        {"9", {{69, "150"}}, 210, 69, 150, 0},
        {"10", {{65, "99"}}, 210, 65, 99, 0},
        {"11", {{66, "\"BG0000099\""}}, 210, 66, 99, 0},
        {"12", {{68, "0"}}, 221, 68, 0, 0},
        {"13", {{40, "\"302\""}}, 210, 40, 302, 0},
        {"14", {{4, "0"}}, 219, 0, 0, 0},
    };
    std::string pods = table("PODOTDELI", tkpodotdeli, 212), rows = table("PODOTDELI1", tkpodotdeli1, 212);
    for (const tcase &c : cases) {
        // Every sub-compartment needs a PODOTDELI row first, or its PODOTDELI1 row would be
        // reported with 226. They all name contour 101, which the reader also reports, but on the
        // PODOTDELI lines that are not examined here.
        pods += podotdeli({{4, "\"" + c.pod + "\""}});
        tchanges changes = c.changes;
        changes[3] = "\"" + c.pod + "\"";
        rows += podotdeli1(212, changes);
    }
    const std::string file = header("2.12") + leso(1) + pods + "END_TABLE\r\n" + rows + "END_TABLE\r\n";
    const auto found = read(file);
    for (const tcase &c : cases) {
        // The needle starts with D so that it skips the PODOTDELI rows, where the contour number
        // comes first. The closing quote and comma keep sub-compartment 1 from matching 10 to 14.
        const auto f = online(found, lineof(file, "D \"AB\",12,\"" + c.pod + "\","));
        SCOPED_TRACE("sub-compartment " + c.pod);
        if (c.cod == 0) {
            EXPECT_TRUE(f.empty()) << f.front().cod << " " << f.front().nom;
            continue;
        }
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].cod, c.cod);
        EXPECT_EQ(f[0].nom, c.nom);
        EXPECT_EQ(f[0].ipara, c.ipara);
        EXPECT_DOUBLE_EQ(f[0].rpara, c.rpara);
        EXPECT_EQ(f[0].table, tkpodotdeli1);
        EXPECT_EQ(f[0].otdel, normotdel("12"));
        EXPECT_EQ(f[0].pod, normpod(c.pod));
    }
    tpodrec rec;
    ASSERT_TRUE(podrow("12", "6", rec));
    EXPECT_EQ(rec.oblast, 7);
    EXPECT_EQ(rec.vp, 1) << "PODOTDELI1 keeps what PODOTDELI wrote";
    ASSERT_TRUE(podrow("12", "9", rec));
    EXPECT_EQ(rec.nasokist, 10);
    ASSERT_TRUE(podrow("12", "11", rec));
    // A value out of range is reported and stored all the same: 99 taken from the text BG0000099
    // here, and 302 from the text 302 below.
    EXPECT_EQ(rec.zonanh, 99);
    ASSERT_TRUE(podrow("12", "13", rec));
    EXPECT_EQ(rec.secharr[2], 302);
}

TEST_F(ZemTablesTest, PodotdeliOneWritesBothRecordsAndTheYearOfTheCut)
{
    // The first PODOTDELI1 row sets the year and the compartment's values, the second belongs to
    // the * row, and the third names sub-compartment 8 of compartment 13, which no PODOTDELI row
    // introduced, hence the single 226.
    const std::string file =
        header("2.12") + leso(1) + table("PODOTDELI", tkpodotdeli, 212) + podotdeli({}) +
        podotdeli({{1, "0"}, {4, "\"*\""}}) + "END_TABLE\r\n" + table("PODOTDELI1", tkpodotdeli1, 212) +
        podotdeli1(212, {{5, "7"}, {6, "3"}, {7, "2"}, {21, "\"A,B\""}, {37, "2015"}, {63, "T"}}) +
        podotdeli1(212, {{3, "\"*\""}, {7, "4"}}) + podotdeli1(212, {{2, "13"}, {3, "\"8\""}}) +
        "END_TABLE\r\n";
    const auto found = read(file);

    tpodrec rec;
    ASSERT_TRUE(podrow("12", "1", rec));
    EXPECT_EQ(rec.po, 2);
    EXPECT_EQ(trimblanks(rec.shema), "A,B") << "a comma inside a quoted text is read whole";
    EXPECT_TRUE(rec.naturah);
    EXPECT_FALSE(rec.naturab);
    EXPECT_GT(rec.zeml, 0);
    tpodbfile pod(at("T.A"), "AB");
    int32_t year = 0;
    // The year of the cut, position 37 of the row, is read by its field name.
    ASSERT_TRUE(pod.getint("12", "1", false, "SECHGOD", year));
    EXPECT_EQ(year, 2015);
    todbfile otd(at("T.A"), "AB");
    totdrec o;
    // Position 7 goes into two records: po is 2 both in the sub-compartment and in its
    // compartment. Positions 5 and 6 give sl and tu of the compartment.
    otd.readrec("12", o);
    EXPECT_EQ(o.sl, 7);
    EXPECT_EQ(o.tu, 3);
    EXPECT_EQ(o.po, 2);

    // "*" rows live in compartment "*12", in both tables.
    ASSERT_TRUE(podrow("*12", "*", rec));
    EXPECT_EQ(rec.po, 4);
    otd.readrec("*12", o);
    EXPECT_EQ(o.po, 4);
    EXPECT_FALSE(podrow("12", "*", rec));

    const auto notthere = ofcode(found, 226);
    ASSERT_EQ(notthere.size(), 1u);
    EXPECT_EQ(notthere[0].pod, normpod("8"));
    EXPECT_TRUE(ofcode(found, 206).empty());
}

TEST_F(ZemTablesTest, ATextCutAtACommaIsReported)
{
    // The text at position 21 opens with a quote and never closes. The search for its end stops at
    // the next quoted value, so the text stays split in two, and the row gives 70 values for 69
    // fields.
    const std::string file = header("2.12") + leso(1) + table("PODOTDELI", tkpodotdeli, 212) + podotdeli({}) +
                             "END_TABLE\r\n" + table("PODOTDELI1", tkpodotdeli1, 212) +
                             podotdeli1(212, {{21, "\"A,B"}}) + "END_TABLE\r\n";
    const auto found = read(file);
    const auto cut = ofcode(found, 206);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].line, lineof(file, "\"A,B"));
    EXPECT_EQ(cut[0].spara, "PODOTDELI1");
}

TEST(ZemTablesSplit, QuotedTextsKeepTheirCommas)
{
    // The field fields is how many values the table defines. Only a surplus counts as malformed,
    // so the row 1,, passes with two values for three fields: a blank last piece is dropped, but
    // just one. Quotes stay in the values, and a quote after a backslash does not close a text.
    struct tcase {
        std::string row;
        std::size_t fields;
        std::vector<std::string> values;
        bool malformed;
    } cases[] = {
        {"1, 2,", 2, {"1", "2"}, false},
        {"1,,", 3, {"1", ""}, false},
        {"\"a, b\", 3", 2, {"\"a, b\"", "3"}, false},
        {"\"a\\\",b\",3", 2, {"\"a\\\",b\"", "3"}, false},
        {"\"x,y,z\",\"q\"", 2, {"\"x,y,z\"", "\"q\""}, false},
        // No closing quote before the next quoted text: left cut, and reported.
        {"\"a,b,\"c\"", 2, {"\"a", "b", "\"c\""}, true},
        // An unquoted text cannot be told from two values.
        {"a,b,1", 2, {"a", "b", "1"}, true},
        {"\"ab", 1, {"\"ab"}, false},
    };
    for (const tcase &c : cases) {
        bool malformed = false;
        EXPECT_EQ(splitrow(c.row, c.fields, malformed), c.values) << c.row;
        EXPECT_EQ(malformed, c.malformed) << c.row;
    }
}

namespace
{

// The row split the plain way: every piece copied, joined and stripped as a whole.
std::vector<std::string> plainsplit(std::string_view row, std::size_t fields, bool &malformed)
{
    auto opens = [](const std::string &t) {
        const std::size_t f = t.find_first_not_of(' ');
        return f != std::string::npos && t[f] == '"';
    };
    // A piece closes a text when its last character other than a blank is a quote without a
    // backslash before it that escapes it. The start position lets the caller step over the
    // opening quote, so a lone quote does not close itself.
    auto closes = [](const std::string &t, std::size_t from) {
        const std::size_t last = t.find_last_not_of(' ');
        if (last == std::string::npos)
            return false;
        for (std::size_t i = from; i <= last; ++i)
            if (t[i] == '\\')
                ++i;
            else if (t[i] == '"' && i == last)
                return true;
        return false;
    };
    std::vector<std::string> pieces;
    // An empty row yields one empty piece. It survives the removal below, which needs more than
    // one piece, so the result is one empty value.
    for (std::size_t start = 0;;) {
        const std::size_t comma = row.find(',', start);
        pieces.emplace_back(row.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (pieces.size() > 1 && pieces.back().find_first_not_of(' ') == std::string::npos)
        pieces.pop_back();
    std::vector<std::string> values;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string value = pieces[i];
        if (opens(value) && !closes(value, value.find('"') + 1)) {
            std::size_t close = i + 1;
            // Looks ahead for the piece that ends the text, and stops as soon as another piece
            // opens one.
            while (close < pieces.size() && !opens(pieces[close]) && !closes(pieces[close], 0))
                ++close;
            // Pieces are joined only when the search ended on a closing piece. For the pieces "a
            // and b and "c" it ends on "c", which opens a text of its own, so the first value
            // stays as "a and b remains a separate value.
            if (close < pieces.size() && !opens(pieces[close])) {
                for (std::size_t j = i + 1; j <= close; ++j)
                    value.append(",").append(pieces[j]);
                // The joined pieces are used up; the loop goes on with the one after the closing
                // piece.
                i = close;
            }
        }
        // Only leading blanks go. For a value of blanks alone the search returns npos, and erase
        // then empties the string.
        value.erase(0, value.find_first_not_of(' '));
        values.push_back(std::move(value));
    }
    malformed = values.size() > fields;
    return values;
}

} // namespace

TEST(ZemTablesSplit, RandomRowsSplitAsThePlainWay)
{
    // The fixed seed gives the same rows on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Commas and blanks stand twice to come up more often. This is an array of single characters
    // and not a string literal, so sizeof counts no terminating zero.
    const char alphabet[] = {',', ',', ' ', ' ', '"', '\\', 'a', '1', '.'};
    std::vector<std::string> reused;
    for (int n = 0; n < 20000; ++n) {
        std::string row;
        for (int k = int(rng() % 24); k > 0; --k)
            row += alphabet[rng() % sizeof alphabet];
        const std::size_t fields = rng() % 6;
        bool malformed = false, plainmalformed = false, reusedmalformed = false;
        const std::vector<std::string> plain = plainsplit(row, fields, plainmalformed);
        ASSERT_EQ(splitrow(row, fields, malformed), plain) << row;
        ASSERT_EQ(malformed, plainmalformed) << row;
        // Into the strings the rows before left, longer and shorter ones.
        const std::size_t count = splitrow(row, fields, reusedmalformed, reused);
        // The vector may be longer than the row needs and hold strings of earlier rows at its end.
        // The returned count marks the valid part, and just that part is compared.
        ASSERT_LE(count, reused.size());
        ASSERT_EQ(std::vector<std::string>(reused.begin(), reused.begin() + std::ptrdiff_t(count)), plain)
            << row;
        ASSERT_EQ(reusedmalformed, plainmalformed) << row;
    }
}

TEST_F(ZemTablesTest, AnUndefinedTableReadsAsZeros)
{
    const std::string file =
        header("2.12") + leso(1) + "TABLE PODOTDELI1\r\n" + podotdeli1(212, {}) + "END_TABLE\r\n";
    const auto found = read(file);
    const auto missing = ofcode(found, 201);
    // Without F lines every one of the 69 fields is missing. They are reported in order of
    // position, all on the TABLE line.
    ASSERT_EQ(missing.size(), 69u);
    for (int32_t i = 0; i < 69; ++i) {
        EXPECT_EQ(missing[size_t(i)].nom, i + 1);
        EXPECT_EQ(missing[size_t(i)].line, lineof(file, "TABLE PODOTDELI1"));
    }
    EXPECT_EQ(missing[65].spara, "N2HCODE");
    // Its values are not counted against fields it does not have.
    EXPECT_TRUE(ofcode(found, 206).empty());
    // Every value is empty: no DL, so nothing is opened.
    EXPECT_EQ(ofcode(found, 207).size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "ABpo.dbf"));
}

TEST_F(ZemTablesTest, FieldsOfTheVersionReadAfterAnother)
{
    const std::string later = header("2.12") + leso(1) + table("PODOTDELI1", tkpodotdeli1, 212) +
                              podotdeli1(212, {}) + "END_TABLE\r\n";
    EXPECT_TRUE(ofcode(read(later), 201).empty());

    fs::remove(dir / "T.A");
    // The second reading has a new map but runs in the same process. Field names held over from
    // 2.12 would show below: position 66 is N2HCODE there and ZONAN2KH in 2.11.
    newmap();
    const std::string earlier = header("2.11") + leso(1) +
                                table("PODOTDELI1", tkpodotdeli1, 211, {"ZONAN2KH", "ZONAN2KB"}) +
                                podotdeli1(211, {}) + "END_TABLE\r\n";
    const auto missing = ofcode(read(earlier), 201);
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0].spara, "ZONAN2KH");
    EXPECT_EQ(missing[0].nom, 66);
    EXPECT_EQ(missing[1].spara, "ZONAN2KB");
}

// A real out of its range is reported with the value its rule judged: the
// field's own value as read, the carried one where a row carries, the integer
// where the field is read as one; the message shows it as it is.
TEST_F(ZemTablesTest, AValueOutOfRangeIsReportedAsJudged)
{
    struct tcase {
        int32_t kind, nom;
        std::string row; // D line
        double judged;
        std::string shown; // the end of the message
    };
    // The order of the cases matters. They are grouped by table, because a change of kind closes
    // one table and opens the next, and the species row without a height must directly follow the
    // one with 60.25, from which it takes its value.
    const std::vector<tcase> cases{
        {tkpodotdeli, 15, podotdeli({{1, "102"}, {4, "\"2\""}, {15, "32000.75"}}), 32000.75, ", 32000.75"},
        {tkpodotdeli1, 13, podotdeli1(212, {{13, "3500"}}), 3500, ", 3500"},
        {tkpodotdeli1, 13, podotdeli1(212, {{3, "\"2\""}, {13, "-7"}}), -7, ", -7"},
        {tkwoodtype, 11, woodtype({{11, "50.5"}}), 50.5, ", 50.5"},
        {tkwoodtype, 11, woodtype({{4, "2"}, {11, "60.25"}}), 60.25, ", 60.25"},
        // No height of its own: the one carried from the row before.
        {tkwoodtype, 11, woodtype({{4, "3"}, {11, "0"}}), 60.25, ", 60.25"},
        {tkwoodtype, 14, woodtype({{4, "4"}, {14, "100000.5"}}), 100000.5, ", 100000.5"},
        {tkwoodtype, 14, woodtype({{4, "5"}, {14, "-0.5"}}), -0.5, ", -0.5"},
        {tkwoodtype, 15, woodtype({{4, "6"}, {15, "1000.25"}}), 1000.25, ", 1000.25"},
        {tkwoodtype, 17, woodtype({{4, "7"}, {17, "100001"}}), 100001, ", 100001"},
        {tkwoodtype, 18, woodtype({{4, "8"}, {18, "100000.75"}}), 100000.75, ", 100000.75"},
        {tkwoodtype, 19, woodtype({{4, "9"}, {19, "10000.5"}}), 10000.5, ", 10000.5"},
        // Above the sub-compartment's documented 2.5 ha.
        {tkcomposite, 8, composite({{8, "2.75"}}), 2.75, ", 2.75"},
    };
    std::string file = header("2.12") + leso(2) + table("PODOTDELI", tkpodotdeli, 212) + podotdeli({});
    std::vector<int32_t> lines;
    int32_t kind = tkpodotdeli;
    // PODOTDELI is not listed, since its table is already open when the loop starts. A case of
    // that kind placed after another kind would make at() throw.
    const std::map<int32_t, std::string> names{
        {tkpodotdeli1, "PODOTDELI1"}, {tkwoodtype, "WOODTYPE"}, {tkcomposite, "COMPOSITE"}};
    for (const tcase &c : cases) {
        if (c.kind != kind) {
            kind = c.kind;
            file += "END_TABLE\r\n" + table(names.at(kind), kind, 212);
        }
        // Taken before the row is appended: the line ends so far, plus one, give the line the row
        // will stand on.
        lines.push_back(int32_t(std::count(file.begin(), file.end(), '\n')) + 1);
        file += c.row;
    }
    file += "END_TABLE\r\n";
    read(file);
    // The messages name the field as the error list does.
    struct tnames {
        // Field names are set for the messages and withdrawn in the destructor, so a failed
        // assertion that leaves the test early does not let them leak into other tests.
        tnames()
        {
            terrornamesources s;
            s.fieldname = ExchangeFieldName;
            seterrornamesources(std::move(s));
        }
        ~tnames() { seterrornamesources({}); }
    } fieldnames;
    std::map<int32_t, std::vector<terror>> byline;
    Terrdbfile t(at("T.ZEM"));
    ASSERT_TRUE(t.isactive());
    for (t.dataset().first(); !t.dataset().eof(); t.dataset().next()) {
        terror e;
        t.readfields(e);
        if (e.cod == 213)
            byline[e.line].push_back(e);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const tcase &c = cases[i];
        SCOPED_TRACE(c.row);
        // A line without a finding yields an empty list here, and the size check below then fails
        // for that case.
        const std::vector<terror> &f = byline[lines[i]];
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].table, c.kind);
        EXPECT_EQ(f[0].nom, c.nom);
        EXPECT_EQ(f[0].ipara, 0);
        EXPECT_DOUBLE_EQ(f[0].rpara, c.judged);
        const std::string message = f[0].message();
        EXPECT_TRUE(message.ends_with(c.shown)) << message;
        EXPECT_NE(message.find(trimblanks(ExchangeFieldName(c.kind, c.nom))), std::string::npos) << message;
    }
    // With each case's line found above, equal sizes mean that no other line got a 213, the valid
    // first PODOTDELI row included.
    EXPECT_EQ(byline.size(), cases.size());
}

TEST_F(ZemTablesTest, SpeciesAndCompositionRows)
{
    const std::string file = header("2.12") + leso(1) + table("PODOTDELI", tkpodotdeli, 212) + podotdeli({}) +
                             "END_TABLE\r\n" + table("WOODTYPE", tkwoodtype, 212) + woodtype({{4, "12"}}) +
                             woodtype({{4, "1"}, {6, "2"}, {7, "0"}, {8, "0"}, {9, "0"}}) +
                             woodtype({{4, "2"}, {8, "2"}, {9, "60"}, {11, "20.5"}}) +
                             woodtype({{4, "3"}, {7, "3"}, {8, "0"}, {9, "0"}, {11, "0"}}) +
                             woodtype({{3, "\"9\""}, {4, "1"}}) + "END_TABLE\r\n" +
                             table("COMPOSITE", tkcomposite, 212) + composite({{8, "3.0"}}) +
                             composite({{4, "6"}}) + composite({{4, "2"}, {8, "2.5"}}) + "END_TABLE\r\n";
    const auto found = read(file);

    tdvdbfile dv(at("T.A"), "AB");
    tdvrow r;
    EXPECT_FALSE(dv.findrow("12", "1", r, 12));
    ASSERT_TRUE(dv.findrow("12", "3", r, 3) || dv.findrow("12", "1", r, 3));
    EXPECT_EQ(r.w, 60) << "carried from the row before";
    EXPECT_EQ(r.pr, 2);
    EXPECT_DOUBLE_EQ(r.h, 20.5);
    // Rows 1 and 3 both leave positions 8 and 9 at 0. Row 3 has a 3 at position 7 and takes over
    // origin 2 and the 60 from row 2; row 1 has 0 there and keeps its zeros.
    ASSERT_TRUE(dv.findrow("12", "1", r, 1));
    EXPECT_EQ(r.w, 0) << "no part, nothing carried";

    // The needle fits the species row numbered 12. The other four rows stand on the lines directly
    // after it, so they are addressed by offset.
    const int32_t number12 = lineof(file, "\"1\",12,");
    auto f = online(found, number12);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].cod, 210);
    EXPECT_EQ(f[0].nom, 4);
    EXPECT_EQ(f[0].ipara, 12);
    f = online(found, number12 + 1);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].cod, 221) << "a second stage needs an origin";
    EXPECT_EQ(f[0].nom, 8);
    EXPECT_TRUE(online(found, number12 + 3).empty());
    f = online(found, number12 + 4);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].cod, 226);

    // The limit is the area of the sub-compartment, 2.5. The first row with 3.0 exceeds it, while
    // the third with exactly 2.5 passes. The second fails on its number 6, and is not stored.
    const int32_t area = lineof(file, "10,2,3.0,");
    f = online(found, area);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].cod, 213);
    EXPECT_EQ(f[0].nom, 8);
    EXPECT_DOUBLE_EQ(f[0].rpara, 3.0);
    f = online(found, area + 1);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].cod, 210);
    EXPECT_TRUE(online(found, area + 2).empty());
    tcodbfile co(at("T.A"), "AB");
    tcorec c;
    ASSERT_TRUE(co.findrow("12", "1", c, 2));
    EXPECT_DOUBLE_EQ(c.ar, 2.5);
    EXPECT_EQ(trimblanks(c.shemal), "S");
    EXPECT_FALSE(co.findrow("12", "1", c, 6));
}

TEST_F(ZemTablesTest, SectionsNameTheManagementUnits)
{
    const std::string file = header("2.12") + leso(1) + table("SECTIONS", tksections, 212) +
                             row({"\"AB\"", "1", std::string("\"Първи\""_w)}) +
                             row({"\"AB\"", "1", std::string("\"Втори\""_w)}) +
                             row({"\"AB\"", "0", "\"X\""}) + row({"\"AB\"", "-2", "\"Y\""}) +
                             row({"\"\"", "3", "\"Z\""}) + "END_TABLE\r\n";
    const auto found = read(file);
    const int32_t first = lineof(file, "\"AB\",1,");
    // The rows follow one another from first on: a repeated number, a zero, a negative one and an
    // empty DL. In each finding ipara holds the number from the row.
    struct tcase {
        int32_t cod, line, ipara;
    } cases[] = {{216, first + 1, 1}, {224, first + 2, 0}, {225, first + 3, -2}, {214, first + 4, 3}};
    for (const tcase &c : cases) {
        const auto f = ofcode(found, c.cod);
        ASSERT_EQ(f.size(), 1u) << c.cod;
        EXPECT_EQ(f[0].line, c.line) << c.cod;
        EXPECT_EQ(f[0].ipara, c.ipara) << c.cod;
        EXPECT_EQ(f[0].table, tksections) << c.cod;
    }
    ttudbfile tu(at("T.A"), "AB");
    // Of two names for the same number the later one stays, although that row is reported.
    EXPECT_EQ(tu.getname(1), std::string("Втори"_w));
    EXPECT_EQ(tu.getname(3), "");
}

TEST_F(ZemTablesTest, HuntingTablesOfVersionTwelve)
{
    const std::string tables =
        table("HRAJON", tkhrajon, 212) +
        row({std::string("\"Л12.3\""_w), "\"AB\"", std::string("\"Север\""_w), "4", "2", "150.5",
             std::string("\"Дружина\""_w)}) +
        row({std::string("\"Л12.3\""_w), "\"AB\"", std::string("\"Север\""_w), "13", "0", "0", "\"\""}) +
        "END_TABLE\r\n" + table("HUNTINGS", tkhuntings, 212) +
        row({std::string("\"Л12.3-4-0\""_w), "\"AB\"", "\"1\"", std::string("\"Ловище\""_w)}) +
        row({std::string("\"Л12.3-4-7\""_w), "\"AB\"", "\"2\"", std::string("\"Контур\""_w)}) +
        row({std::string("\"Л12.3-5-8\""_w), "\"AB\"", "\"0\"", std::string("\"Нищо\""_w)}) + "END_TABLE\r\n";
    const std::string file = header("2.12") + leso(1) + tables;
    const auto found = read(file);

    const auto vidd = ofcode(found, 210);
    ASSERT_EQ(vidd.size(), 1u);
    EXPECT_EQ(vidd[0].nom, 4);
    EXPECT_EQ(vidd[0].ipara, 13);
    EXPECT_EQ(vidd[0].table, tkhrajon);

    tlovrec r;
    tlrdbfile lr(at("T.A"), "AB");
    // The code of the region is taken apart: its letter becomes typer, and 12 and 3 are the
    // numbers it is looked up by. The codes in HUNTINGS add two more parts, and the last one, 7
    // for the contour, is used in the lookup of type 2.
    ASSERT_TRUE(lr.readname(12, 3, r));
    EXPECT_EQ(r.name, std::string("Север"_w));
    EXPECT_EQ(r.typer, std::string("Л"_w));
    tvddbfile vd(at("T.A"), "AB");
    auto game = vd.readgame(12, 3);
    // The game of a wrong kind is reported and kept like any value out of range.
    ASSERT_EQ(game->count(), 2);
    EXPECT_EQ(game->at<tvdrec>(0)->vidd, 4);
    EXPECT_EQ(game->at<tvdrec>(0)->bonitet, 2);
    tlovdbfile lov(at("T.A"), "AB");
    ASSERT_TRUE(lov.readname(12, 3, 4, r));
    EXPECT_EQ(r.name, std::string("Ловище"_w));
    EXPECT_FALSE(lov.readname(12, 3, 5, r));
    tlcdbfile lc(at("T.A"), "AB");
    // The record is cleared before each lookup whose result is not tested, as a name left from the
    // one before would otherwise pass for a hit.
    r = tlovrec{};
    lc.readname(12, 3, 4, 7, r);
    EXPECT_EQ(r.name, std::string("Контур"_w));
    r = tlovrec{};
    lc.readname(12, 3, 5, 8, r);
    EXPECT_EQ(r.name, "") << "TYPE 0 writes nothing";

    // Below 2.12 the hunting tables are unknown ones.
    fs::remove_all(dir);
    fs::create_directories(dir);
    newmap();
    const auto older = read(header("2.11") + leso(1) + tables);
    EXPECT_EQ(ofcode(older, 13).size(), 2u);
}

TEST_F(ZemTablesTest, AForestryCodeThatCannotNameFilesOpensNothing)
{
    const std::string file = header("2.12") + leso(1) + table("PODOTDELI", tkpodotdeli, 212) +
                             podotdeli({{2, "\"./\""}}) + "END_TABLE\r\n";
    const auto found = read(file);
    EXPECT_EQ(ofcode(found, 207).size(), 1u);
    // The code stays at two blanks, so no file name could be formed from it; the loop below looks
    // for any sub-compartment table that was created regardless.
    EXPECT_EQ(map->gs().code(), "  ");
    for (const auto &entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find("po."), std::string::npos) << entry.path();
    // The contour is described all the same.
    EXPECT_NE(contour("12", "1"), nullptr);
}

// A sub-compartment table the folder refuses is said once for the table, not
// once for every row and the year of its cut.
TEST_F(ZemTablesTest, ARefusedSubcompartmentTableIsSaidOnce)
{
    const std::string file = header("2.12") + leso(1) + table("PODOTDELI", tkpodotdeli, 212) + podotdeli({}) +
                             "END_TABLE\r\n" + table("PODOTDELI1", tkpodotdeli1, 212) +
                             podotdeli1(212, {{37, "2015"}}) + podotdeli1(212, {{3, "\"2\""}, {37, "2016"}}) +
                             podotdeli1(212, {{3, "\"3\""}, {37, "2017"}}) + "END_TABLE\r\n";
    // The first reading runs unhindered and creates the table, which is then made unwritable for
    // the second one.
    read(file);
    projecttest::tunwritable locked(dir / "ABpo.dbf");
    if (!locked.made())
        GTEST_SKIP() << "no way to make a file unwritable here";
    // Messages of the first reading are dropped, so the count below covers the second one alone.
    asker.clear();
    newmap();
    read(file);
    size_t said = 0;
    for (const tmsgrequest &m : asker.asked())
        said += m.text.find("ABpo") != std::string::npos;
    EXPECT_EQ(said, 1u) << message(1);

    // The reading stops there: a project without its table is no project read.
    newmap();
    // The reader is driven by hand here because read() does not pass on the result of
    // ReadExchangeFile(). The table is still locked at this point.
    tforestreader reader(at("T.ZEM"), *map);
    reader.open();
    EXPECT_FALSE(reader.ReadExchangeFile());
    reader.close();
}

} // namespace
