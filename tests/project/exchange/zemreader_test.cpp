#include "project/exchange/zemreader.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/pointstore.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/findings/errors.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{

using projecttest::tempfoldertest;

// Exchange codes the tests give the nomenclature.
constexpr int signtypeof52 = 15, signtypeof542 = 7, signtypeof60 = 9;
// The value is the place in linetypes(), and the number in the name is the exchange code SetUp
// stores there: entry 33 gets code 74. Tests look lines up by the first and write the second into
// the file.
constexpr int linetypeof1 = 1, linetypeof73 = 30, linetypeof74 = 33, linetypeof175 = 12;
constexpr int texttypeof10 = 3;

// Builds a header of eight lines when a version is given and extra is empty. An empty version
// drops the VERSION line, and each line in extra pushes the body one line further down, which
// matters to tests that check line numbers.
std::string header(std::string_view version = "2.12", std::string_view extra = {})
{
    std::string h = "HEADER\r\n";
    if (!version.empty())
        h += "VERSION    " + std::string(version) + "\r\n";
    // The EKNM value returns as the name of the enterprise outline's contour in a later test, and
    // PROGRAM, DATE and COORDTYPE are compared with map fields, so these texts can't be changed
    // alone.
    h += "EKNM       12345\r\nPROGRAM    TEST V1\r\nDATE       05.06.2015\r\nFIRM       ABC\r\n"
         "COORDTYPE  1970,B,K3\r\n";
    // Extra lines come after the COORDTYPE above, so a test that passes its own COORDTYPE has the
    // reader meet two of them, its own last.
    h += extra;
    h += "END_HEADER\r\n";
    return h;
}

// Two lines, 1 and 2, that close the square (x0, y0)-(x0 + s, y0 + s); the
// file writes y before x.
std::string square(int first, double x0, double y0, double s)
{
    // Takes x and y in drawing order but writes y first. Each point gets the number 1, and
    // std::to_string gives six decimals without an exponent, so even 3e38 is written out in full
    // digits.
    auto pt = [](double x, double y) { return "1 " + std::to_string(y) + " " + std::to_string(x) + "; "; };
    // Each of the two lines takes a record line and a point line, so a square adds four lines to
    // the file. For (0, 0) and side 100, the first goes (0,0), (100,0), (100,100) and the second
    // returns over (0,100) to (0,0), so listing both in order closes the ring.
    return "L  1 " + std::to_string(first) + " 2\r\n" + pt(x0, y0) + pt(x0 + s, y0) + pt(x0 + s, y0 + s) +
           "\r\nL  1 " + std::to_string(first + 1) + " 2\r\n" + pt(x0 + s, y0 + s) + pt(x0, y0 + s) +
           pt(x0, y0) + "\r\n";
}

// The part of a terror row that the tests compare. The table column isn't copied, so a test that
// needs it has to read the findings table again.
struct tfound {
    int32_t cod, line, ipara;
    std::string pod1, spara;
};

// Holds the map under test and the helpers that run the reader and search the result. The map is
// replaced between cases, so pointers taken from it, such as those from lines() or contour(), are
// good only until the next replacement.
class ZemReaderTest : public tempfoldertest
{
  protected:
    void SetUp() override
    {
        tempfoldertest::SetUp();
        // The type tables and tolerances are shared by the whole process, so they are put back to
        // their initial state before this test's codes go in; otherwise values left by another
        // test could decide where a record lands.
        nomtables().reset();
        checktolerances().reset();
        signtypes()[signtypeof52].exchangecode = 52;
        signtypes()[signtypeof542].exchangecode = 542;
        signtypes()[signtypeof60].exchangecode = 60;
        linetypes()[linetypeof1].exchangecode = 1;
        linetypes()[linetypeof73].exchangecode = 73;
        linetypes()[linetypeof74].exchangecode = 74;
        linetypes()[linetypeof175].exchangecode = 175;
        texttypes()[texttypeof10].exchangecode = 10;
        map = std::make_unique<tafile>();
        // The reader saves the map under this name, and tests check whether T.A exists to tell a
        // saved reading from a refused one. Each test that makes its own map has to set the name
        // again.
        map->setfilename(at("T.A"));
    }
    void TearDown() override
    {
        // The map goes first, while the type tables and the test folder are still in place; the
        // base class cleans up last.
        map.reset();
        nomtables().reset();
        tempfoldertest::TearDown();
    }

    // Reads the text as T.ZEM into the map; the findings in table order.
    std::vector<tfound> read(const std::string &text, bool *result = nullptr)
    {
        projecttest::writefile(dir / "T.ZEM", text);
        {
            // The reader lives in its own block so that it is closed and destroyed before the
            // findings table is opened below. The order is open, ReadExchangeFile, close, and
            // close is called after a failed reading too, since failed readings also leave
            // findings to inspect.
            tforestreader reader(at("T.ZEM"), *map);
            reader.open();
            const bool ok = reader.ReadExchangeFile();
            if (result)
                *result = ok;
            reader.close();
        }
        std::vector<tfound> out;
        Terrdbfile t(at("T.ZEM"));
        // Without an active findings table the list is empty, so a test can't tell that from a
        // table with no rows. Tests that expect findings therefore check the size before they
        // index.
        if (!t.isactive())
            return out;
        for (t.dataset().first(); !t.dataset().eof(); t.dataset().next()) {
            terror e;
            t.readfields(e);
            out.push_back({e.cod, e.line, e.ipara, e.pod1, e.spara});
        }
        return out;
    }
    // Filters by finding code and keeps the table's order, which lets tests compare the line
    // numbers as a sequence.
    static std::vector<tfound> ofcode(const std::vector<tfound> &all, int32_t code)
    {
        std::vector<tfound> out;
        std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                     [code](const tfound &f) { return f.cod == code; });
        return out;
    }
    std::vector<tline *> lines(int type) const
    {
        // Follows the linked list from its head, so the order is the list's own and needn't be
        // that of the file. The pointers still belong to the map.
        std::vector<tline *> out;
        for (tline *l = map->lines(uint8_t(type)).head; l; l = l->next)
            out.push_back(l);
        return out;
    }
    tcontour *contour(std::string_view otdel, std::string_view pod) const
    {
        // Finds the compartment first, then walks its contours for an exact name match. The result
        // is null if either is lacking, so callers assert it before use. Contours with no
        // describing table row are looked up under the compartment "*".
        totdel *entry = nullptr;
        if (!map->findotdeltrim(otdel, entry))
            return nullptr;
        for (tcontour *c = entry->contours; c; c = c->next)
            if (c->name == pod)
                return c;
        return nullptr;
    }

    std::unique_ptr<tafile> map;
};

TEST_F(ZemReaderTest, ReadsEveryRecordKindOfALayer)
{
    // The records use codes that SetUp doesn't register as such: S 51 is expected in the entry
    // given code 52, S 195 in the one given 542 and L 536 in the one given 74. The two T 10
    // records cover both text forms, a quoted line with backslash escapes and the older line whose
    // text follows the w.
    const std::string file = header() + "LAYER LESO\r\n"
                                        "P  9      1  100.000  200.000  0.00 1\r\n"
                                        "S  51     2  110.000  210.000  100.000 1\r\n"
                                        "S  195    3  120.000  220.000  0.000 1\r\n"
                                        "T  10     1  130.000  230.000  100.000\r\n"
                                        "\"Text \\\"one\\\"\"\r\n"
                                        "T  10     2  140.000  240.000\r\n"
                                        "P 5 w Old form\r\n"
                                        "T  503    3  150.000  250.000  0.000\r\n"
                                        "\"12\"\r\n"
                                        "L  536    7 0   4.000\r\n"
                                        "1 0 0; 2 0 50\r\n"
                                        "L  175    8 2\r\n"
                                        "1 10 10; 2 10 20\r\n"
                                        "   3 10 30 0.5;\r\n"
                                        "END_LAYER\r\n";
    // Starts as false so that the check below passes only if the reader reported success itself.
    bool ok = false;
    const auto found = read(file, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(map->signs(5).head());
    ASSERT_EQ(map->signs(signtypeof52).count(), 1u);
    EXPECT_FLOAT_EQ(map->signs(signtypeof52).head()->x(), 210);
    EXPECT_FLOAT_EQ(map->signs(signtypeof52).head()->y(), 110);
    // The file's 100.000 must come out as a whole number of turns. The remainder is taken because
    // the stored angle may be 0 or a multiple of 2 pi.
    EXPECT_NEAR(std::fmod(map->signs(signtypeof52).head()->angle(), 2 * std::numbers::pi), 0, 1e-5); // east
    EXPECT_EQ(map->signs(signtypeof542).count(), 1u);

    std::vector<std::string> texts;
    for (const ttext *t : map->texts(texttypeof10)) {
        texts.push_back(t->text());
        EXPECT_EQ(t->placement(), 0);
    }
    // Sorted so that the test doesn't depend on the order in which the map keeps its texts. The
    // blank before "Old form" is expected: it sorts first and shows that the older form isn't
    // trimmed.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{" Old form", "Text \"one\""}));
    EXPECT_EQ(map->texts(2).count(), 0u); // the compartment label (503) is not placed

    // Code 536 brings a width field of 4.000 and is kept as a patterned line in the entry for 74,
    // while the 175 record below has no such field and gets width 0.
    ASSERT_EQ(lines(linetypeof74).size(), 1u);
    const tline *strip = lines(linetypeof74)[0];
    EXPECT_EQ(strip->patterned, 1);
    EXPECT_FLOAT_EQ(strip->width, 4);
    EXPECT_EQ(strip->pointcount(), 2);
    ASSERT_EQ(lines(linetypeof175).size(), 1u);
    const tline *plain = lines(linetypeof175)[0];
    EXPECT_EQ(plain->storedflag, 0);
    EXPECT_FLOAT_EQ(plain->width, 0);  // no width field
    EXPECT_EQ(plain->pointcount(), 3); // the indented point line is read too
    EXPECT_EQ(map->exchangeprogram, "TEST V1");
    EXPECT_EQ(map->exchangedate, "05.06.2015");
    EXPECT_EQ(map->project.zemver, "2.12");
    EXPECT_EQ(map->csystem, 0);
    // Finding 101 carries the text code in ipara, so none may name 10, which SetUp registered.
    // Other codes are let through here.
    for (const tfound &f : ofcode(found, 101))
        EXPECT_NE(f.ipara, 10);
    EXPECT_TRUE(projecttest::fs::exists(dir / "T.A")) << "the map is saved";
}

TEST_F(ZemReaderTest, PointListsLongerThan255CharactersLoseNothing)
{
    // Entries are 27 or 28 characters long, 1670 in all, on a single line of the file. The last
    // one, for i = 59, holds y 1059.5 and x 59.25, and the check on it shows that the end of the
    // list arrives whole.
    std::string points;
    for (int i = 0; i < 60; ++i)
        points += std::to_string(28000000 + i) + " " + std::to_string(1000 + i) + ".5000 " +
                  std::to_string(i) + ".2500; ";
    ASSERT_GT(points.size(), 255u * 4);
    read(header() + "LAYER LESO\r\nL 1 1 2\r\n" + points + "\r\nEND_LAYER\r\n");
    ASSERT_EQ(lines(linetypeof1).size(), 1u);
    const tline *l = lines(linetypeof1)[0];
    ASSERT_EQ(l->pointcount(), 60);
    const tfloatpoint last = l->pointat(l->lastpoint);
    EXPECT_FLOAT_EQ(last.x, 59.25f);
    EXPECT_FLOAT_EQ(last.y, 1059.5f);
}

// A coordinate reads as the number reader takes it: a leading "+", the digits
// before a wrong character, 0 for a text that starts as no number, and only
// the first 255 characters of a long one.
TEST_F(ZemReaderTest, CoordinateTextsReadAsTheNumberReaderTakesThem)
{
    // The text under test stands in the first coordinate field, the y, hence the name north. With
    // 260 zeros before it the 7 lies beyond character 255 and the value is 0; with 250 zeros it is
    // character 251 and the value is 7.
    const struct {
        std::string text;
        float north;
    } cases[] = {
        {"12.5", 12.5f},
        {"+12.5", 12.5f},
        {"-12.5", -12.5f},
        {".5", 0.5f},
        {"-.5", -0.5f},
        {"+.5", 0.5f},
        {"+-5", 0},
        {"-+5", 0},
        {"12.5x", 12.5f},
        {"x12", 0},
        {"-", 0},
        {"+", 0},
        {"1e2", 100},
        {"1e-400", 0},
        {"2.5e-1", 0.25f},
        {std::string(260, '0') + "7", 0},
        {std::string(250, '0') + "7", 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        map = std::make_unique<tafile>();
        map->setfilename(at("T.A"));
        // The spacing is uneven on purpose of the check: two blanks before 7.5, one before the
        // semicolon and none after it. Both points must still be read, with x 7.5 in the first.
        const std::vector<tfound> found =
            read(header() + "LAYER LESO\r\nL 1 1 2\r\n1 " + c.text + "  7.5 ;2 10 20; \r\nEND_LAYER\r\n");
        // Finding 123 marks a coordinate the map can't hold. A text that isn't a number counts as
        // 0 and an underflow such as 1e-400 also gives 0, so neither may raise it.
        EXPECT_TRUE(ofcode(found, 123).empty());
        ASSERT_EQ(lines(linetypeof1).size(), 1u);
        const tline *l = lines(linetypeof1)[0];
        ASSERT_EQ(l->pointcount(), 2);
        const tfloatpoint first = l->pointat(l->firstpoint);
        EXPECT_EQ(first.y, c.north);
        EXPECT_EQ(first.x, 7.5f);
    }
}

TEST_F(ZemReaderTest, ContourRingsFollowTheGeometry)
{
    // Three lines around a triangle, written in mixed directions.
    const std::string file = header() +
                             "LAYER LESO\r\n"
                             "L 1 1 2\r\n1 0 0; 1 0 100\r\n"    // (0,0) -> (100,0)
                             "L 1 2 2\r\n1 100 50; 1 0 100\r\n" // (50,100) -> (100,0): runs backward
                             "L 1 3 2\r\n1 100 50; 1 0 0\r\n"   // (50,100) -> (0,0): runs forward
                             "C 10 5 30 50\r\n1 -2\r\n3\r\n"
                             "END_LAYER\r\n";
    const auto found = read(file);
    const tcontour *c = contour("*", "5");
    ASSERT_TRUE(c);
    ASSERT_EQ(c->ring().size(), 3u);
    EXPECT_EQ(c->ring()[0].forward, 1);
    EXPECT_EQ(c->ring()[1].forward, 0);
    EXPECT_EQ(c->ring()[2].forward, 1);
    EXPECT_NEAR(c->area, 5000, 0.5);
    EXPECT_FLOAT_EQ(c->labelx, 50);
    EXPECT_FLOAT_EQ(c->labely, 30);
    EXPECT_TRUE(ofcode(found, 112).empty()) << "the ring closes";
    // The link must hold both ways: the ring names the line, and the line names the contour as a
    // user.
    for (const tlinelink &link : c->ring())
        EXPECT_TRUE(link.line->usedbycontour(c));
}

TEST_F(ZemReaderTest, FirstPairOfLinesTurnsTheFirstLine)
{
    const std::string file = header() + "LAYER LESO\r\n"
                                        "L 1 1 2\r\n1 0 100; 1 0 0\r\n"    // (100,0) -> (0,0)
                                        "L 1 2 2\r\n1 0 100; 1 100 50\r\n" // (100,0) -> (50,100)
                                        "L 1 3 2\r\n1 100 50; 1 0 0\r\n"   // (50,100) -> (0,0)
                                        "C 10 6 30 50\r\n1 2 3\r\n"
                                        "END_LAYER\r\n";
    read(file);
    const tcontour *c = contour("*", "6");
    ASSERT_TRUE(c);
    ASSERT_EQ(c->ring().size(), 3u);
    // start-start pairing: the first line runs backward, the second forward.
    EXPECT_EQ(c->ring()[0].forward, 0);
    EXPECT_EQ(c->ring()[1].forward, 1);
    EXPECT_EQ(c->ring()[2].forward, 1);
    EXPECT_NEAR(c->area, 5000, 0.5);
}

// Fault mended: a contour that no PODOTDELI row describes is kept in the
// saved map (and reported), not dropped.
TEST_F(ZemReaderTest, UndescribedContoursStayInTheMap)
{
    const auto found =
        read(header() + "LAYER LESO\r\n" + square(1, 0, 0, 100) + "C 10 101 50 50\r\n1 2\r\nEND_LAYER\r\n");
    // The contour's number is in ipara. The line is 0 because the finding concerns a table row
    // that is absent, not a line of the file.
    const auto f114 = ofcode(found, 114);
    ASSERT_EQ(f114.size(), 1u);
    EXPECT_EQ(f114[0].ipara, 101);
    EXPECT_EQ(f114[0].line, 0);
    const tcontour *c = contour("*", "101");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->exchangenumber, 101);

    // Opens the saved T.A in a second map, which shows that the contour reached the file and not
    // just the map in memory.
    auto reopened = std::make_unique<tafile>();
    ASSERT_TRUE(reopened->open(at("T.A"), nullptr, 0, 0, false));
    EXPECT_EQ(reopened->contourcount(), 1);
}

TEST_F(ZemReaderTest, MissingTablesDependOnTheVersion)
{
    auto names = [](const std::vector<tfound> &all) {
        std::vector<std::string> out;
        for (const tfound &f : ofcode(all, 120)) {
            EXPECT_EQ(f.line, 0);
            out.push_back(f.spara);
        }
        return out;
    };
    // These four are expected for 2.11, and 2.12 adds HRAJON and HUNTINGS. The lists are compared
    // whole, so the order of the findings counts too.
    const std::vector<std::string> base = {"PODOTDELI", "PODOTDELI1", "WOODTYPE", "COMPOSITE"};
    EXPECT_EQ(names(read(header("2.11"))), base);
    std::vector<std::string> all = base;
    all.insert(all.end(), {"HRAJON", "HUNTINGS"});
    EXPECT_EQ(names(read(header("2.12"))), all);
}

TEST_F(ZemReaderTest, RefusedVersionStopsBeforeAnythingIsSaved)
{
    bool ok = true;
    const auto found = read(header("2.00") + "LAYER LESO\r\n" + square(1, 0, 0, 100) + "END_LAYER\r\n", &ok);
    EXPECT_FALSE(ok);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].cod, 1);
    EXPECT_EQ(found[0].ipara, 200);
    EXPECT_EQ(found[0].line, 2);
    EXPECT_EQ(message(), std::string("Грешна версия на файла "_w) + "2.00");
    EXPECT_TRUE(lines(linetypeof1).empty());
    EXPECT_FALSE(projecttest::fs::exists(dir / "T.A"));
}

// A block that the end of the file cuts off before its end line fails the
// reading with a finding on the last line and a message naming the file, and
// no map is saved; a file that merely stops between blocks is read.
TEST_F(ZemReaderTest, ABlockCutOffByTheEndOfTheFileFailsTheReading)
{
    // A cut table is finding 215 with the table's name in spara and its number in table; the other
    // cut blocks are finding 15 with the missing end line in spara and table 0. The message to the
    // user names the end line in both, which is why endkey is kept apart from spara.
    struct tcase {
        const char *name;
        std::string text;
        int32_t code, line;
        std::string spara, endkey;
        int32_t table = 0;
    };
    const std::string contour = "LAYER LESO\r\n" + square(1, 0, 0, 100) + "C 1 5 50 50\r\n1 2\r\n"; // 9..15
    const std::vector<tcase> cases = {
        {"header", "HEADER\r\nVERSION 2.12\r\nEKNM 12345\r\n", 15, 3, "END_HEADER", "END_HEADER"},
        {"header, last line unended", "HEADER\r\nVERSION 2.12\r\nDATE 05.06.2015", 15, 3, "END_HEADER",
         "END_HEADER"},
        {"layer after a contour", header() + contour, 15, 15, "END_LAYER", "END_LAYER"},
        {"layer inside a point list", header() + "LAYER LESO\r\nL 1 1 2\r\n1 0 0; 1 5 5", 15, 11, "END_LAYER",
         "END_LAYER"},
        {"layer that is passed over", header() + "LAYER OTHER\r\nP 9 1 0 0\r\n", 15, 10, "END_LAYER",
         "END_LAYER"},
        {"control", header() + contour + "END_LAYER\r\nCONTROL LESO\r\nCONTUR_AREA 5 100.0\r\n", 15, 18,
         "END_CONTROL", "END_CONTROL"},
        {"table after its field lines", header() + "TABLE PODOTDELI\r\nF IDENT N 8 0 1\r\n", 215, 10,
         "PODOTDELI", "END_TABLE", tkpodotdeli},
        {"table that is passed over", header() + "TABLE IMOTI\r\nD 1\r\n", 215, 10, "IMOTI", "END_TABLE",
         tkimoti},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        map = std::make_unique<tafile>();
        map->setfilename(at("T.A"));
        asker.clear();
        bool ok = true;
        const auto all = read(c.text, &ok);
        EXPECT_FALSE(ok);
        const auto found = ofcode(all, c.code);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].line, c.line);
        EXPECT_EQ(found[0].spara, c.spara);
        // A second pass over the findings table, needed because read() doesn't return the table
        // column.
        Terrdbfile t(at("T.ZEM"));
        ASSERT_TRUE(t.isactive());
        bool seen = false;
        for (t.dataset().first(); !t.dataset().eof(); t.dataset().next()) {
            terror e;
            t.readfields(e);
            if (e.cod == c.code) {
                EXPECT_EQ(e.table, c.table);
                seen = true;
            }
        }
        EXPECT_TRUE(seen);
        ASSERT_FALSE(asker.asked().empty());
        EXPECT_EQ(asker.asked().back().text, std::string("Файлът T.ZEM е непълен: липсва "_w) + c.endkey);
        EXPECT_FALSE(projecttest::fs::exists(dir / "T.A"));
    }

    // Stopping after a whole block, even without the last line's end, is no cut.
    for (const std::string &text :
         {header("2.11") + contour + "END_LAYER", header("2.11") + contour + "END_LAYER\r\n",
          header("2.11") + "TABLE IMOTI\r\nD 1\r\nEND_TABLE"}) {
        // These texts come after the cut ones because a successful reading saves T.A in the same
        // folder, and the checks above need it absent. Version 2.11 keeps the expected count of
        // missing tables at four; IMOTI isn't one of them.
        map = std::make_unique<tafile>();
        map->setfilename(at("T.A"));
        bool ok = false;
        const auto found = read(text, &ok);
        EXPECT_TRUE(ok) << text;
        EXPECT_TRUE(ofcode(found, 15).empty() && ofcode(found, 215).empty()) << text;
        // The tables it lacks are findings, not a failure.
        EXPECT_EQ(ofcode(found, 120).size(), 4u) << text;
    }
}

// A coordinate that names no finite number or that the map cannot hold is a
// finding on its line: its sign or text is left out, its point skipped, a
// contour keeps its place (its label point is found anew). A line left
// without points is a finding and not a line of the map.
TEST_F(ZemReaderTest, CoordinatesTheMapCannotHoldAreFindings)
{
    const std::string file = header() +
                             "LAYER LESO\r\n"                          // 9
                             "P  9      1  nan  200.000\r\n"           // 10
                             "S  52     2  110.000  inf  0.000\r\n"    // 11
                             "T  10     1  1e39  230.000  100.000\r\n" // 12
                             "\"lost\"\r\n"                            // 13
                             "L  1      1 2\r\n"                       // 14
                             "1 0 0; 1 -1e400 5; 1 10 10\r\n"          // 15
                             "L  1      2 2\r\n"                       // 16
                             "1 +nan 0; 1 -inf 1\r\n"                  // 17
                             "L  1      3 2\r\n"                       // 18
                             "P  9      2  1e-400  200.000\r\n"        // 19, near 0
                             + square(11, 0, 0, 100) +                 // 20..23
                             "C 1 7 NaN 50\r\n11 12\r\n"               // 24, 25
                             "C 1 8 5 5\r\n2 3\r\n"                    // 26, 27
                             "END_LAYER\r\n";
    bool ok = false;
    const auto found = read(file, &ok);
    EXPECT_TRUE(ok);
    std::vector<int32_t> at123;
    for (const tfound &f : ofcode(found, 123))
        at123.push_back(f.line);
    EXPECT_EQ(at123, (std::vector<int32_t>{10, 11, 12, 15, 17, 17, 24}));
    const auto empty = ofcode(found, 124);
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0].line, 16);
    EXPECT_EQ(empty[0].ipara, 2);
    EXPECT_EQ(empty[1].line, 18);
    EXPECT_EQ(empty[1].ipara, 3);
    // The contour naming the lines without points finds neither.
    EXPECT_EQ(ofcode(found, 106).size(), 2u);

    EXPECT_EQ(map->signcount(), 1);
    EXPECT_EQ(map->textcount(), 0);
    const std::vector<tline *> drawn = lines(linetypeof1);
    ASSERT_EQ(drawn.size(), 3u);
    // The first line keeps its two good points.
    const auto first = std::find_if(drawn.begin(), drawn.end(), [](const tline *l) {
        // Searches by content, two points with the last at (10, 10), since the order of the map's
        // list isn't relied on. The refused middle point must leave no gap between its neighbours.
        return l->pointcount() == 2 && l->pointat(l->lastpoint).x == 10.0f &&
               l->pointat(l->lastpoint).y == 10.0f;
    });
    EXPECT_NE(first, drawn.end());
    EXPECT_TRUE(contour("*", "7"));
    for (int32_t i = 0; i < map->points().count(); ++i) {
        float x = 0, y = 0;
        int32_t attribute = 0;
        map->points().getpoint(i, x, y, attribute);
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y)) << i;
    }

    // Offsets that carry a position past the single range.
    map = std::make_unique<tafile>();
    map->setfilename(at("T.A"));
    map->originx = map->originy = -3e38;
    const auto past =
        read(header("2.12", "REFERENCE 3e38 3e38\r\n") + "LAYER LESO\r\nS 52 1 1 1 0\r\nEND_LAYER\r\n");
    ASSERT_EQ(ofcode(past, 123).size(), 1u);
    EXPECT_EQ(ofcode(past, 123)[0].line, 11);
    EXPECT_EQ(map->signcount(), 0);
}

// Coordinates as large as the map holds are read, checked and saved; larger
// ones are findings, never an error that would end the import.
TEST_F(ZemReaderTest, TheLargestCoordinatesAreReadThrough)
{
    // The square reaches from -size to 0 on both axes, so in each of its two lines two points
    // carry -size, which gives 4 findings when that is too large. The cases place the limit
    // between 4e14 and 1e15.
    const struct {
        double size;
        size_t findings;
    } cases[] = {{1e14, 0}, {4e14, 0}, {1e15, 4}, {1e30, 4}, {3e38, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        map = std::make_unique<tafile>();
        map->setfilename(at("T.A"));
        bool ok = false;
        std::vector<tfound> found;
        EXPECT_NO_THROW(found = read(header() + "LAYER LESO\r\n" + square(1, -c.size, -c.size, c.size) +
                                         "C 1 5 0 0\r\n1 2\r\nC 1 6 0 0\r\n1 2\r\nEND_LAYER\r\n",
                                     &ok));
        EXPECT_TRUE(ok);
        // Two points of each line lie at the far corner.
        EXPECT_EQ(ofcode(found, 123).size(), c.findings);
    }
}

// One finding per file, with the line it names.
TEST_F(ZemReaderTest, FindingsCarryTheirLines)
{
    struct tcase {
        const char *name;
        std::string body; // after the header's 8 lines
        int32_t code, line, ipara;
        std::string version = "2.12";
    };
    const std::string layer = "LAYER LESO\r\n"; // line 9
    const std::vector<tcase> cases = {
        {"10 hunting below 2.12", "LAYER HUNTING\r\nC 1 A1-0-0 0 0\r\n1\r\nEND_LAYER\r\n", 10, 9, 0, "2.11"},
        {"10 unknown layer", "LAYER OTHER\r\nEND_LAYER\r\n", 10, 9, 0},
        {"11 area of a missing contour", "CONTROL LESO\r\nCONTUR_AREA 77 100.0\r\nEND_CONTROL\r\n", 11, 10,
         77},
        {"11 surround of a missing contour", "CONTROL LESO\r\n\r\nCONTUR_SURROUND 78 5\r\nEND_CONTROL\r\n",
         11, 11, 78},
        {"12 unknown block", "\r\nBLOCK X\r\n", 12, 10, 0},
        {"101 text code", layer + "T 999 1 0 0\r\n\"a\"\r\nEND_LAYER\r\n", 101, 10, 999},
        {"102 old text form", layer + "T 10 1 0 0\r\nX 1 w text\r\nEND_LAYER\r\n", 102, 11, 0},
        {"103 sign code", layer + "S 33 1 0 0 0\r\nEND_LAYER\r\n", 103, 10, 33},
        {"104 point code", layer + "P 29 1 0 0\r\nEND_LAYER\r\n", 104, 10, 29},
        {"105 line code", layer + "L 77 1 2\r\n1 0 0; 1 5 5\r\nEND_LAYER\r\n", 105, 10, 77},
        {"106 unknown line", layer + square(1, 0, 0, 10) + "C 1 5 1 1\r\n1 2\r\n-9\r\nEND_LAYER\r\n", 106, 16,
         9},
        {"108 no line at all", layer + "C 1 5 1 1\r\n7\r\nEND_LAYER\r\n", 108, 11, 5},
        {"109 unknown record", layer + "Q 1 2\r\nEND_LAYER\r\n", 109, 10, 0},
    };
    // The cases share the folder and the name T.ZEM, and two of them in a row expect exactly one
    // finding 11, so a reading must not keep the findings of the one before.
    for (const tcase &c : cases) {
        map = std::make_unique<tafile>();
        map->setfilename(at("T.A"));
        const auto found = ofcode(read(header(c.version) + c.body), c.code);
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(found[0].line, c.line) << c.name;
        EXPECT_EQ(found[0].ipara, c.ipara) << c.name;
    }
}

TEST_F(ZemReaderTest, ContourWithAMissingLineIsNotPlaced)
{
    const auto found =
        read(header() + "LAYER LESO\r\n" + square(1, 0, 0, 10) + "C 1 5 1 1\r\n1 2 3\r\nEND_LAYER\r\n");
    EXPECT_EQ(ofcode(found, 106).size(), 1u);
    EXPECT_EQ(map->contourcount(), 0);
    for (tline *l : lines(linetypeof1))
        EXPECT_TRUE(l->contours().empty()) << "no line keeps the dropped contour";
}

TEST_F(ZemReaderTest, DuplicateIdentifiersAreReportedAtTheSecond)
{
    const auto found = read(header() + "LAYER LESO\r\n" + square(1, 0, 0, 10) + square(3, 50, 0, 10) +
                            "C 1 5 1 1\r\n1 2\r\nC 1 5 51 1\r\n3 4\r\nEND_LAYER\r\n");
    const auto f107 = ofcode(found, 107);
    ASSERT_EQ(f107.size(), 1u);
    EXPECT_EQ(f107[0].ipara, 5);
    // Recorded once the line list has been read: the line after it.
    EXPECT_EQ(f107[0].line, 22);
    EXPECT_EQ(ofcode(found, 114).size(), 1u);
    EXPECT_EQ(map->contourcount(), 2) << "both parts are kept";
}

// Fault mended: a declared area too wide for eight characters is written so
// that it still reads right, never cut.
TEST_F(ZemReaderTest, DeclaredAreasAgainstDrawnAreas)
{
    struct tcase {
        const char *name;
        std::string control;
        bool reported;
        std::string pod1;
    };
    // The drawn area is 100 * 100 = 10000, so 10100 is 1 % off and passes. The declared value goes
    // into pod1 with one decimal if that fits eight characters: 12345.7 does, 1234567.8 needs nine
    // and becomes 1234568, and 123456789 is too long even without decimals and becomes 1.23E+08.
    // With no CONTUR_AREA the declared area is 0.0.
    const std::vector<tcase> cases = {
        {"within the tolerance", "CONTUR_AREA 5 10100.00\r\n", false, ""},
        {"no CONTUR_AREA", "", true, "0.0"},
        {"one decimal", "CONTUR_AREA 5 12345.67\r\n", true, "12345.7"},
        {"whole metres", "CONTUR_AREA 5 1234567.8\r\n", true, "1234568"},
        {"exponent", "CONTUR_AREA 5 123456789.0\r\n", true, "1.23E+08"},
        {"negative", "CONTUR_AREA 5 -1234567.8\r\n", true, "-1234568"},
    };
    for (const tcase &c : cases) {
        map = std::make_unique<tafile>();
        map->setfilename(at("T.A"));
        const auto found = ofcode(read(header() + "LAYER LESO\r\n" + square(1, 0, 0, 100) +
                                       "C 1 5 50 50\r\n1 2\r\nEND_LAYER\r\nCONTROL LESO\r\n" + c.control +
                                       "END_CONTROL\r\n"),
                                  110);
        ASSERT_EQ(found.size(), c.reported ? 1u : 0u) << c.name;
        if (!c.reported)
            continue;
        EXPECT_EQ(trimright(found[0].pod1), c.pod1) << c.name;
        EXPECT_EQ(found[0].ipara, 5) << c.name;
        EXPECT_EQ(found[0].line, 0) << c.name;
    }
}

TEST_F(ZemReaderTest, EnterpriseOutlineAndSurroundingContours)
{
    const std::string file = header() + "LAYER LESO\r\n" + square(1, 0, 0, 100) + square(3, 20, 20, 10) +
                             "C 1 999000000 50 50\r\n1 2\r\nC 1 7 25 25\r\n3 4\r\nEND_LAYER\r\n"
                             "CONTROL LESO\r\nCONTUR_SURROUND 7 999000000\r\nEND_CONTROL\r\n";
    const auto found = read(file);
    // Number 999000000 is filed under compartment 999 with the header's EKNM, 12345, as its name,
    // and no table row has to describe it. CONTUR_SURROUND names the inner contour first and the
    // surrounding one second.
    const tcontour *outline = contour("999", "12345");
    ASSERT_TRUE(outline);
    const tcontour *inner = contour("*", "7");
    ASSERT_TRUE(inner);
    ASSERT_TRUE(inner->parent);
    EXPECT_EQ(inner->parent->subcompartment, "12345");
    EXPECT_EQ(trimblanks(inner->parent->compartment), "999");
    EXPECT_EQ(ofcode(found, 114).size(), 1u) << "only the inner contour is undescribed";
}

TEST_F(ZemReaderTest, UnresolvedSurroundingContourIsShown)
{
    // The surrounding identifier names a contour the file lacks.
    read(header() + "LAYER LESO\r\n" + square(1, 0, 0, 10) +
         "C 1 7 5 5\r\n1 2\r\nEND_LAYER\r\nCONTROL LESO\r\nCONTUR_SURROUND 7 55\r\nEND_CONTROL\r\n");
    // Looks through all the messages, as others may be shown during the same reading. The expected
    // text joins compartment, contour and the number that wasn't found.
    bool shown = false;
    for (const auto &m : asker.asked())
        shown = shown || m.text == "*/7 55";
    EXPECT_TRUE(shown) << message();
}

TEST_F(ZemReaderTest, HuntingLayerOf212)
{
    // The identifier A12.3-4-7 splits into prefix A, region 12.3, area 4 and contour 7. The first
    // two numbers find the region, and the contour keeps the rest.
    read(header() + "LAYER HUNTING\r\n" + square(1, 0, 0, 10) + "C 1 A12.3-4-7 5 5\r\n1 2\r\nEND_LAYER\r\n");
    tlovrajon *region = nullptr;
    ASSERT_TRUE(map->findlovrajon(12, 3, region));
    // The cast is unchecked and relies on a hunting region's list holding thuntcontour objects.
    auto *c = static_cast<thuntcontour *>(region->contours);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->prefix, "A");
    EXPECT_EQ(c->areanumber, 4);
    EXPECT_EQ(c->contournumber, 7);
    EXPECT_EQ(map->contourcount(), 0) << "hunting contours are not sub-compartments";
}

TEST_F(ZemReaderTest, ReferenceAndCoordinateSystem)
{
    struct tcase {
        std::string extra;
        int32_t csystem;
    };
    // Each of these lines follows the header's own 1970,B,K3, which gives 0 by itself. The first
    // three must replace that value, while the 1950 case ends at 0.
    for (const tcase &c : std::vector<tcase>{{"COORDTYPE 2005,B,34\r\n", 8},
                                             {"COORDTYPE 2005,B,\r\n", 13},
                                             {"COORDTYPE 2005,B,K9\r\n", 3},
                                             {"COORDTYPE 1950,B,8\r\n", 0}}) {
        map = std::make_unique<tafile>();
        map->setfilename(at("T.A"));
        read(header("2.11", c.extra));
        EXPECT_EQ(map->csystem, c.csystem) << c.extra;
    }

    map = std::make_unique<tafile>();
    map->setfilename(at("T.A"));
    asker.clear();
    // Written out by hand because header() adds a COORDTYPE line, and this case needs a header
    // with none: the system is then -1 and the user is asked to enter the zone. REFERENCE gives y
    // before x, like the point lists.
    std::string noneheader =
        "HEADER\r\nVERSION 2.11\r\nREFERENCE 1000.5 2000.25\r\nWINDOW -1 -1 101 101\r\nEND_HEADER\r\n";
    read(noneheader + "LAYER LESO\r\nS 52 1 10 20 0\r\nEND_LAYER\r\n");
    EXPECT_EQ(map->csystem, -1);
    EXPECT_EQ(message(),
              "Зоната в система 1970 г. не може да се определи. Въведете я ръчно в системата след теста."_w);
    EXPECT_DOUBLE_EQ(map->originy, 1000.5);
    EXPECT_DOUBLE_EQ(map->originx, 2000.25);
    ASSERT_TRUE(map->signs(signtypeof52).head());
    EXPECT_FLOAT_EQ(map->signs(signtypeof52).head()->x(), 20);

    // A map that has an origin already takes the difference as the offset.
    map = std::make_unique<tafile>();
    map->setfilename(at("T.A"));
    // With an origin of (2000, 1000) and a reference of (2000.25, 1000.5), the offset is 0.25 in x
    // and 0.5 in y, so the sign at 20 and 10 moves to 20.25 and 10.5. In the new map above the
    // reference became the origin and x stayed 20.
    map->originy = 1000;
    map->originx = 2000;
    read(noneheader + "LAYER LESO\r\nS 52 1 10 20 0\r\nEND_LAYER\r\n");
    ASSERT_TRUE(map->signs(signtypeof52).head());
    EXPECT_FLOAT_EQ(map->signs(signtypeof52).head()->x(), 20.25f);
    EXPECT_FLOAT_EQ(map->signs(signtypeof52).head()->y(), 10.5f);
}

TEST_F(ZemReaderTest, LowerCaseHeaderKeysAreIgnored)
{
    // Version 2.00 would be refused if the key were recognised, and an empty zemver shows that the
    // lower-case line wasn't taken as VERSION.
    read("HEADER\r\nversion 2.00\r\nEKNM 1\r\nEND_HEADER\r\n");
    EXPECT_TRUE(map->project.zemver.empty());
}

} // namespace
