// The reader's header, layers and control blocks on small files: versions,
// the district, coordinate systems and offsets, records and their codes,
// rings, placements, cut records and the variants' layer names.
#include "foundation/codepage.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/cadastre/import/cadimportfixture.h"

#include <cmath>

using namespace cadimporttest;

namespace
{

class CadReaderTest : public cadimporttest
{
  protected:
    // The file must already have its district, because currentzeml() is followed without a check.
    // The list is returned by reference, so callers use it only while they still hold the file.
    const tcadcontourlist &layer(cadfiles::tafilec &file, int32_t index)
    {
        return file.currentzeml()->layer(index).contours();
    }
    const ttext *firsttext(cadfiles::tafilec &file)
    {
        // Texts are kept in one list per style, and the caller need not know which style the
        // reader chose. The head of the first non-empty list is returned, so the answer is
        // unambiguous only with a single text in the file, which is how the tests use it. Without
        // any text the result is null, and callers assert on that before reading fields.
        for (int32_t s = 0; s < cadfiles::tafilec::textstylecount; ++s)
            if (!file.texts(s).empty())
                return file.texts(s).head();
        return nullptr;
    }
};

// A refused version ends the reading at its own line: the log then holds the VERSION entry and the
// error, but no EKATTE entry, although the district follows on the next line. An accepted version
// logs both and raises no message.
TEST_F(CadReaderTest, TheVersionDecidesWhetherTheFileIsRead)
{
    struct tcase {
        const char *value;
        bool read;
        std::string message; // empty: none
    };
    const tcase cases[] = {
        {"1.00", true, ""},
        {"3.03", true, ""},
        {"4.03", true, ""},
        {"2.10", false, std::string("Грешна версия 2.10 на файла"_w)},
        {"3.5", false, std::string("Грешна версия на файла3.5"_w)},
        {"5", false, std::string("Грешна версия на файла5"_w)},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.value);
        // The messages are compared as a whole list, so one left over from the 2.10 case would
        // make the 3.5 case fail.
        asker.clear();
        auto file = newfile();
        // VERSION is written with a leading blank here; the reader passes over it and the log
        // shows the command without it.
        EXPECT_EQ(
            readtext(*file, "HEADER\n VERSION " + std::string(c.value) + "\nEKATTE 54321\nEND_HEADER\n"),
            c.read);
        // The source text is filled in before the version is judged, so a refused file carries it
        // too.
        EXPECT_EQ(file->source, std::string("CAD ") + c.value);
        if (c.read) {
            EXPECT_EQ(textlog(),
                      (std::vector<std::string>{std::string("VERSION ") + c.value, "EKATTE 54321"}));
            EXPECT_TRUE(messages().empty());
        } else {
            EXPECT_EQ(textlog(), (std::vector<std::string>{std::string("VERSION ") + c.value,
                                                           std::string("Грешна версия "_w) + c.value +
                                                               std::string(" на ред 2"_w)}));
            EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        }
        opentables().done();
    }
}

TEST_F(CadReaderTest, AHeaderWithoutADistrictRefusesTheFile)
{
    // The first header is closed but names no district, so the layer after it does not rescue the
    // file. The second names the district but is never closed. Both must return false.
    for (const char *header : {"HEADER\nVERSION 4.03\nNAME X\nEND_HEADER\nLAYER CADASTER\nEND_LAYER\n",
                               "HEADER\nVERSION 4.03\nEKATTE 54321\n"}) {
        auto file = newfile();
        EXPECT_FALSE(readtext(*file, header));
    }
    // The log read here is that of the second header, the last one read in the loop.
    const std::vector<std::string> log = textlog();
    EXPECT_EQ(log.back(), "EKATTE 54321") << "a header cut off by the end of the file logs nothing more";
    auto file = newfile();
    // The result is not checked again, since the loop has already covered a closed header without
    // a district. This read is for the log entry, which carries no line number.
    readtext(*file, "HEADER\nVERSION 4.03\nEND_HEADER\n");
    EXPECT_EQ(textlog().back(), std::string("Липсва ЕКНМ на населено място"_w));
}

// COORDTYPE holds three parts separated by commas, of which the first and the last decide. 1970
// with K9 gives system 3 and 1970 with k5 gives 1, so the zone's letter may be in either case, and
// the middle part may be anything. An empty zone still gives a system, 13 for 2005, and blanks
// around the commas do not matter. The headers have no VERSION line and are accepted all the same.
TEST_F(CadReaderTest, CoordTypeChoosesTheSystemByYearAndZone)
{
    struct tcase {
        const char *coordtype;
        int32_t system;
    };
    const tcase cases[] = {
        {"2005,any,34", 11}, {"1970,any,K9", 3}, {"1970,x,k5", 1}, {"2005,any,", 13}, {"2005 , any , 35", 12},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.coordtype);
        auto file = newfile();
        ASSERT_TRUE(readtext(*file, "HEADER\nEKATTE 54321\nCOORDTYPE " + std::string(c.coordtype) +
                                        "\nEND_HEADER\n"));
        EXPECT_EQ(file->csystem(), c.system);
        opentables().done();
    }
}

// A file may carry more than one header. The first REFERENCE fixes the origin, and a later one
// only shifts the coordinates that follow it by its distance from that origin, so elements from
// both parts share one coordinate frame.
TEST_F(CadReaderTest, ASecondReferenceIsReducedToTheOriginTheFirstSet)
{
    auto file = newfile();
    ASSERT_TRUE(readtext(*file, "HEADER\nEKATTE 54321\nREFERENCE 4000 9000\nEND_HEADER\n"
                                "HEADER\nEKATTE 54321\nREFERENCE 4100 9200\nEND_HEADER\n"
                                "LAYER CADASTER\nS 1 0 10 20 0 1\nEND_LAYER\n"));
    // The file gives north before east: of 4000 9000 the first number becomes originy and the
    // second originx. The second header's 4100 9200 leaves both as they were.
    EXPECT_DOUBLE_EQ(file->originx, 9000);
    EXPECT_DOUBLE_EQ(file->originy, 4000);
    // The sign at (20, 10) from the second reference lies 200 east and 100 north of the origin.
    ASSERT_EQ(file->signs(signtype).count(), 1u);
    const tsign *s = file->signs(signtype).head();
    EXPECT_FLOAT_EQ(s->x(), 220);
    EXPECT_FLOAT_EQ(s->y(), 110);
}

TEST_F(CadReaderTest, CodesWithoutATypeAreLoggedAndFiledUnderTypeTwo)
{
    // The exchange codes are what the reader matches a record's code against. Type 12 is found for
    // the producer's code 321 through 101, type 13 for 181 through 173, and text type 6 for code
    // 20 through 18, so none of the codes written in the files stands in the tables itself.
    linetypes()[12].exchangecode = 101;
    linetypes()[13].exchangecode = 173;
    texttypes()[6].exchangecode = 18;
    cadimport::cadreaderoptions().producer = "MAKER";
    struct tcase {
        const char *program;
        int32_t code;
        int32_t type;
        bool logged;
    };
    const tcase cases[] = {
        {"MAKER", 321, 12, false}, // the producer's code
        {"OTHER", 321, 2, true},   // the same code from anyone else
        {"OTHER", 181, 13, false}, // read as 173 from anyone
        {"OTHER", 1, linetype, false}, {"OTHER", 551, 2, true},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.code);
        auto file = newfile();
        ASSERT_TRUE(readtext(*file, "HEADER\nVERSION 3.00\nEKATTE 54321\nPROGRAM " + std::string(c.program) +
                                        "\nEND_HEADER\nLAYER CADASTER\nL " + std::to_string(c.code) +
                                        " 7 0 0.2\n1 0 0;2 10 10\nEND_LAYER\n"));
        // An unknown code does not lose the line: it is stored under type 2 with its own number 7.
        ASSERT_NE(file->lines(c.type).head, nullptr);
        EXPECT_EQ(file->lines(c.type).head->number, 7);
        const std::vector<std::string> log = textlog();
        const std::string message =
            std::string("Грешен тип на линия "_w) + std::to_string(c.code) + std::string(" на ред 9"_w);
        // The log is searched instead of compared whole, because only the presence of this one
        // entry differs between the cases.
        EXPECT_EQ(std::find(log.begin(), log.end(), message) != log.end(), c.logged);
        opentables().done();
    }
    auto file = newfile();
    ASSERT_TRUE(readtext(*file, smallheader() +
                                    "LAYER CADASTER\nT 20 0 1 1 0 0 0\n\"x\"\nS 77 0 1 1 0 1\n"
                                    "P 40 1 2 2 0 1 0 0 1 0 1 1 1 1 t \"1.1.2000\" \"\"\nEND_LAYER\n"));
    ASSERT_NE(firsttext(*file), nullptr);
    EXPECT_EQ(firsttext(*file)->texttype(), 6);
    EXPECT_EQ(file->signs(2).count(), 1u);
    ASSERT_EQ(file->points(2).size(), 1u) << "a control point without a type takes type 2 silently";
    EXPECT_EQ(textlog().back(), std::string("Грешен тип на условен знак 77 на ред 8"_w));
}

// The code's case matters: T gives 0 but t gives 4. The lower-case row runs tL, t, tR as 3, 4, 5,
// while C alone is 1 and CL, CC, CR are 6, 7, 8. DR and R both mean 2, and an empty code gives 0.
// Version 3.03 ignores the code, so CC stays 0 there.
TEST_F(CadReaderTest, TextPlacementCodesFromVersionFour)
{
    struct tcase {
        const char *version;
        const char *code;
        uint8_t placement;
    };
    const tcase cases[] = {
        {"4.00", "tR", 5}, {"4.00", "T", 0},  {"4.00", "t", 4},  {"4.00", "tL", 3},
        {"4.00", "C", 1},  {"4.00", "CL", 6}, {"4.00", "CC", 7}, {"4.00", "CR", 8},
        {"4.00", "DR", 2}, {"4.00", "R", 2},  {"4.00", "", 0},   {"3.03", "CC", 0},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.code);
        auto file = newfile();
        // From version 4 a text record has three more numbers between the coordinates and the
        // angle. Without them 100 would be read from the wrong place. The comparison is by
        // characters, which is enough here: "4.00" sorts after "4" and "3.03" before it.
        const std::string extra = std::string_view(c.version) >= "4" ? " 0 0 0" : "";
        ASSERT_TRUE(readtext(*file, smallheader(c.version) + "LAYER CADASTER\nT 1 0 10 20" + extra + " 100 " +
                                        c.code + "\n\"a\"\nEND_LAYER\n"));
        const ttext *t = firsttext(*file);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->placement(), c.placement);
        // The file holds a bearing and the text an angle, so the expected value goes through the
        // same conversion as the reader's.
        EXPECT_NEAR(t->angle(), bearingtoangle(100), 1e-6);
        EXPECT_EQ(t->text(), "a");
        opentables().done();
    }
}

TEST_F(CadReaderTest, RingsRunThroughTheirLinesInTheDirectionTheEndsGive)
{
    // The square (0,0)-(10,10) from four lines; each case gives the first
    // two lines in one of the four end-to-end orientations.
    struct tcase {
        const char *what;
        const char *first;  // coordinate line of line 1 (north east)
        const char *second; // coordinate line of line 2
        std::vector<bool> reversed;
    };
    const tcase cases[] = {
        {"end-start", "1 0 0;2 0 10", "1 0 10;2 10 10", {false, false, false, false}},
        {"start-start", "1 0 10;2 0 0", "1 0 10;2 10 10", {true, false, false, false}},
        {"start-end", "1 0 10;2 0 0", "1 10 10;2 0 10", {true, true, false, false}},
        {"end-end", "1 0 0;2 0 10", "1 10 10;2 0 10", {false, true, false, false}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        auto file = newfile();
        // The contour's list spans two lines and is read as one. The minus before 4 does not turn
        // that line: its direction comes from its ends, and it is expected unreversed in all four
        // cases.
        ASSERT_TRUE(readtext(*file, smallheader() + "LAYER CADASTER\nL 1 1 0 0\n" + c.first +
                                        "\nL 1 2 0 0\n" + c.second +
                                        "\nL 1 3 0 0\n1 10 10;2 10 0\nL 1 4 0 0\n1 10 0;2 0 0\n"
                                        "C 0 1.1 5 5 1\n1 2 2 3\n-4\nEND_LAYER\n"));
        ASSERT_EQ(layer(*file, 1).count(), 1);
        const tcontour *ct = layer(*file, 1).at<tcontour>(0);
        ASSERT_EQ(ct->ringcount(), 4) << "a repeated number is passed over";
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(ct->ringreversed(i), c.reversed[size_t(i)]) << i;
        EXPECT_NEAR(ct->area, 100, 0.01);
        // The identifier 1.1 becomes one number: 1 times 1000000 plus 1 times 100.
        EXPECT_EQ(ct->exchangenumber, 1000100);
        // The link must hold in both directions: the contour lists its lines, and each line knows
        // the contour that uses it.
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_TRUE(ct->ringline(i)->usedbycontour(ct));
        opentables().done();
    }
}

// Damage inside a layer does not refuse the file. The reader keeps what it can, notes the rest in
// the log and raises no message.
TEST_F(CadReaderTest, DamagedRecordsReadAsFarAsTheyGo)
{
    auto file = newfile();
    // ET is a command of the SHEMI layer, so in CADASTER it is logged as unknown and passed over.
    // The second layer breaks off after its contour, without a line list or END_LAYER.
    ASSERT_TRUE(readtext(*file, smallheader() +
                                    "LAYER CADASTER\nET 1 5\nL 1 1 0 0\n1 x 5;2 7 y\n\nEND_LAYER\n"
                                    "LAYER CADASTER\nC 0 1.1 5 5 1\n"));
    const tline *line = file->lines(linetype).head;
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->pointcount(), 2);
    // An unreadable coordinate counts as 0 and its neighbour is kept. "1 x 5" has no usable north,
    // giving x 5 and y 0; "2 7 y" has no usable east, giving x 0 and y 7.
    EXPECT_EQ(line->pointat(line->firstpoint).x, 5);
    EXPECT_EQ(line->pointat(line->firstpoint).y, 0);
    EXPECT_EQ(line->pointat(line->lastpoint).x, 0);
    EXPECT_EQ(line->pointat(line->lastpoint).y, 7);
    EXPECT_TRUE(messages().empty());
    const std::vector<std::string> log = textlog();
    EXPECT_EQ(log, (std::vector<std::string>{"VERSION 4.03", "EKATTE 54321",
                                             std::string("Непозната команда ET на ред 6"_w),
                                             std::string("Контур 1.1 е без линии. на ред 12"_w)}));
    // An identifier that does not fit the contour's ten characters reads as 0.
    opentables().done();
    // The last argument of readtext is false here, which reads the text as the ZEM variant.
    auto zem = newfile();
    ASSERT_TRUE(
        readtext(*zem, smallheader("3.00") + "LAYER CADASTER\nC 0 123456789012 1 1 1\nEND_LAYER\n", false));
    ASSERT_EQ(zem->contourcount(), 1);
    EXPECT_EQ(zem->currentzeml()->layer(1).contours().at<tcontour>(0)->name, "         0");
}

TEST_F(CadReaderTest, ShemiLayersSetLevelsAndStartFreshLineNumbers)
{
    auto file = newfile();
    ASSERT_TRUE(readtext(*file, smallheader() + "LAYER SHEMI\nET 0 40\nL 1 1 0 0\n1 0 0;2 0 10\nEND_ET\n"
                                                "L 1 1 0 0\n1 0 10;2 10 10\nC 0 1.2 1 1 0\n1\nEND_LAYER\n"
                                                "LAYER REGPLAN\nS 1 0 1 1 0 1\nEND_LAYER\n"));
    const tcontour *ct = layer(*file, 1).at<tcontour>(0);
    ASSERT_EQ(ct->ringcount(), 1);
    EXPECT_EQ(ct->ringline(0)->pointat(ct->ringline(0)->firstpoint).x, 10) << "the line after END_ET";
    // END_ET ends the numbering but not the level: the contour written after it still gets 40.
    EXPECT_EQ(ct->contourlevel, 40);
    EXPECT_EQ(file->signs(signtype).head()->level(), 127) << "a new layer resets the level";
    EXPECT_EQ(shellsettings().curlevel, 127);
    // Below version 3.00 SHEMI is no layer of the file.
    auto old = newfile();
    ASSERT_TRUE(readtext(*old, smallheader("2.00") + "LAYER SHEMI\nEND_LAYER\n"));
    EXPECT_EQ(textlog().back(), std::string("Непознат слой SHEMI на ред 5"_w));
}

// A text followed by a reference line is not an ordinary text. SI, NU and AN move a label of the
// contour named there, and the text itself is dropped. Both contours share the square from 0 to
// 100, so only the text's position decides whether it is accepted.
TEST_F(CadReaderTest, TextsThatPointAtContoursPlaceTheirLabels)
{
    auto file = newfile();
    const std::string square = "L 1 1 0 0\n1 0 0;2 0 100\nL 1 2 0 0\n1 0 100;2 100 100\n"
                               "L 1 3 0 0\n1 100 100;2 100 0\nL 1 4 0 0\n1 100 0;2 0 0\n";
    ASSERT_TRUE(readtext(*file, smallheader() + "LAYER CADASTER\n" + square +
                                    "C 0 1.1 50 50 1\n1 2 3 4\n"
                                    "C 0 1.2 500 500 1\n1 2 3 4\n"
                                    "T 1 0 40 30 0 0 0 0 CC\nC 1.1 SI\n"
                                    "T 1 0 60 70 0 0 0 0 CC\nC 1000100 NU\n"
                                    "T 1 0 20 10 0 0 0 100 CC\nC 1.1 AN\n"
                                    "T 1 0 900 900 0 0 0 0 CC\nC 1.2 SI\n"
                                    "T 1 0 1 1 0 0 0 0 CC\nA 7 AD\n"
                                    "T 1 0 1 1 0 0 0 0 CC\nA 7 ZZ\n"
                                    "T 1 0 1 1 0 0 0 0 CC\nP 7 X\n"
                                    "END_LAYER\n"));
    const tcontour *a = layer(*file, 1).at<tcontour>(0);
    const tcontour *b = layer(*file, 1).at<tcontour>(1);
    // The position is written north first, so "40 30" arrives as x 30 and y 40.
    EXPECT_FLOAT_EQ(a->cadx1, 30);
    EXPECT_FLOAT_EQ(a->cady1, 40);
    EXPECT_FLOAT_EQ(a->labelx, 70) << "NU from version 3.00 keys by the identifier as written, the key";
    EXPECT_FLOAT_EQ(a->cadx2, 10);
    EXPECT_FLOAT_EQ(a->cady2, 20);
    EXPECT_EQ(b->cadx1, 0) << "outside its contour the label is left to the contour's own rule";
    // Only the address text stays, marked for the address step.
    ASSERT_EQ(file->textcount(), 1);
    // The literal is split before the 7 because a hexadecimal escape takes every hex digit that
    // follows: "\x017" would be one character and not a mark followed by 7.
    EXPECT_EQ(firsttext(*file)->text(), std::string("\x01\x01") + "7");
    EXPECT_EQ(messages(), std::vector<std::string>{std::string("Непознат текст ZZ"_w)});
}

// The cut is recorded on one side only: the child contour gets a list with a single reference to
// its parent, and every other contour must have no list at all. CONTUR_SURROUND and
// CONTUR_CONFLICT for the same pair together still make one reference, not two.
TEST_F(CadReaderTest, CutRecordsLinkTheContourToItsParent)
{
    cadimport::cadreaderoptions().producer = "MAKER";
    struct tcase {
        const char *program;
        const char *record;
        const char *child; // the contour that gets the cut list
        const char *parent;
    };
    const tcase cases[] = {
        {"OTHER", "CONTUR_SURROUND 1.2 1.1", "1.2", "1.1"},
        {"OTHER", "CONTUR_CONFLICT 1.2.1 1.2", "1.2.1", "1.2"},
        {"OTHER", "CONTUR_SURROUND 1.2 1.1\nCONTUR_CONFLICT 1.2 1.1", "1.2", "1.1"},
        // The producer writes a building first and the property second.
        {"MAKER", "CONTUR_SURROUND 1.2 1.2.1", "1.2.1", "1.2"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.record);
        auto file = newfile();
        // The CONTROL block comes after the layer, so the contours its records name have already
        // been read.
        ASSERT_TRUE(readtext(*file, "HEADER\nVERSION 4.03\nEKATTE 54321\nPROGRAM " + std::string(c.program) +
                                        "\nEND_HEADER\nLAYER CADASTER\nC 0 1.1 1 1 1\nC 0 1.2 2 2 1\n"
                                        "C 0 1.2.1 3 3 1\nEND_LAYER\nCONTROL CADASTER\n" +
                                        c.record + "\nEND_CONTROL\n"));
        const tcadcontourlist &list = layer(*file, 1);
        for (int32_t i = 0; i < list.count(); ++i) {
            const tcontour *ct = list.at<tcontour>(i);
            int32_t unit = 0;
            // Contours are compared by number and not by name, because stored names are padded.
            // For 1.2.1 the number is 1000201.
            const bool child = ct->exchangenumber == *cadidtonomke(c.child, unit);
            ASSERT_EQ(ct->cutlist != nullptr, child) << ct->name;
            if (!child)
                continue;
            ASSERT_EQ(ct->cutlist->count(), 1);
            const tcutref *ref = ct->cutlist->at<tcutref>(0);
            // resolved() leads to the parent, while subtracted() holds the name of the contour
            // that owns the list.
            EXPECT_EQ(ref->resolved()->exchangenumber, *cadidtonomke(c.parent, unit));
            EXPECT_EQ(ref->subtracted(), ct->name);
        }
        opentables().done();
    }
}

TEST_F(CadReaderTest, EachVariantKnowsItsOwnLayers)
{
    struct tcase {
        const char *layer;
        bool cad, zem;
        int32_t index; // the district's layer that receives the contour
    };
    // These strings must outlive the table below, which keeps only pointers to their characters.
    const std::string mik = wintomik(std::string("КАДАСТЪР"_w)), win(std::string_view("КАДАСТЪР"_w));
    // The Cyrillic name in the MIK code page is known to both variants, but in Windows code only
    // to CAD. REGPLAN and POCHKATEG are also CAD only. The index is not used where a layer is
    // unknown.
    const tcase cases[] = {
        {"CADASTER", true, true, cadfiles::lkke},   {mik.c_str(), true, true, cadfiles::lkke},
        {win.c_str(), true, false, cadfiles::lkke}, {"REGPLAN", true, false, cadfiles::lkrg},
        {"POCHKATEG", true, false, cadfiles::lkpk}, {"ZZZ", false, false, 0},
    };
    for (const tcase &c : cases)
        for (const bool cad : {true, false}) {
            SCOPED_TRACE(std::string(c.layer) + (cad ? " CAD" : " ZEM"));
            const bool known = cad ? c.cad : c.zem;
            auto file = newfile();
            ASSERT_TRUE(readtext(
                *file, smallheader("3.00") + "LAYER " + c.layer + "\nC 0 201 1 1 1\nEND_LAYER\n", cad));
            // An unknown layer is skipped with its contents, so its contour never arrives, but the
            // file as a whole is still read.
            EXPECT_EQ(file->contourcount(), known ? 1 : 0);
            if (known)
                EXPECT_EQ(layer(*file, c.index).count(), 1);
            else
                EXPECT_EQ(textlog().back(),
                          std::string("Непознат слой "_w) + miktowin(c.layer) + std::string(" на ред 5"_w));
            opentables().done();
        }
}

// The mode is the last argument of readcad. The contour must be found in the layer lksk and leave
// lkke empty.
TEST_F(CadReaderTest, TheOldPropertiesModeReadsTheCadastreIntoItsOwnLayer)
{
    const std::string text = smallheader() + "LAYER CADASTER\nC 0 1.1 1 1 1\nEND_LAYER\n"
                                             "TABLE SGRADI\nD 1\nEND_TABLE\nTABLE IMOTI\nD 1\nEND_TABLE\n";
    writebytes(dir / "map" / "old.cad", text);
    auto file = newfile();
    file->setfilename((dir / "map" / "old.a").string());
    ASSERT_TRUE(
        cadfiles::cadformats().readcad(*file, (dir / "map" / "old.cad").string(), nullptr, true, true));
    EXPECT_EQ(layer(*file, cadfiles::lksk).count(), 1);
    EXPECT_EQ(layer(*file, cadfiles::lkke).count(), 0);
    // SGRADI is not read in this mode; IMOTI is (its row names no contour).
    const std::vector<std::string> log = logbody(dir / "map" / "old.txt");
    // The row gives no field list, so its number is 0, padded on the left to ten characters.
    EXPECT_EQ(log.back(), std::string("IMOTI Кадастралния номер не е намерен "_w) + "         0");
    for (const std::string &line : log)
        EXPECT_EQ(line.find("SGRADI"), std::string::npos) << line;
}

TEST_F(CadReaderTest, BlocksBeforeTheHeaderFindNoDistrict)
{
    auto file = newfile();
    ASSERT_TRUE(readtext(*file, "LAYER CADASTER\nL 1 1 0 0\n1 0 0;2 1 1\nC 0 1.1 1 1 1\n1\nEND_LAYER\n"
                                "TABLE IMOTI\nF A C 1 0\nD 1\nEND_TABLE\n"));
    EXPECT_EQ(file->linecount(), 1);
    EXPECT_EQ(file->contourcount(), 0);
    EXPECT_EQ(textlog(), (std::vector<std::string>{std::string("Липсва ЕКНМ на населено място на ред 4"_w),
                                                   std::string("Непозната таблица IMOTI на ред 7"_w)}));
}

TEST_F(CadReaderTest, TheOpeningRouteShowsTheLogUnlessQuiet)
{
    std::vector<std::string> shown;
    // The opener stands in for the program that shows the log. The text it returns is raised as a
    // message. It holds a reference to shown and so must not be called once this test has ended.
    cadimport::cadlogopener() = [&](const std::string &name) {
        shown.push_back(name);
        return std::string("no viewer");
    };
    writebytes(dir / "map" / "o.zem", smallheader("3.00"));
    // The flags of the two routes have opposite senses: readcad shows the log when quiet is false,
    // readzem when openlog is true. Four reads therefore open the log twice.
    for (const bool quiet : {true, false}) {
        auto file = newfile();
        file->setfilename((dir / "map" / "o.a").string());
        ASSERT_TRUE(
            cadfiles::cadformats().readcad(*file, (dir / "map" / "o.zem").string(), nullptr, quiet, false));
        opentables().done();
    }
    for (const bool openlog : {false, true}) {
        auto file = newfile();
        file->setfilename((dir / "map" / "o.a").string());
        ASSERT_TRUE(
            cadfiles::cadformats().readzem(*file, (dir / "map" / "o.zem").string(), nullptr, openlog));
        opentables().done();
    }
    const std::string log = (dir / "map" / "o.txt").string();
    EXPECT_EQ(shown, (std::vector<std::string>{log, log}));
    EXPECT_EQ(messages(), (std::vector<std::string>{"no viewer", "no viewer"}));
}

} // namespace
