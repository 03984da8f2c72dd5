/*
 * Checks the helpers that read and write the exchange format's text: cutting record lines and
 * table rows into fields, quoting, turning bearings into angles, mapping point signs, listing the
 * fields a table has in a given version, and telling in which text form a file was saved. The
 * field cutters work on a string that shrinks with each call, so the order of calls is part of
 * what is tested. prepareexchangefields sets state that outlives a test, so the definition tests
 * set it themselves before they rely on it. Versions are whole numbers, 212 for 2.12.
 */
#include "project/exchange/zemformat.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace
{

TEST(ZemFormatFields, KeyAndFieldsLoseTheirBlanks)
{
    // takefield cuts the first field off the string it is given, so the same variable yields the
    // next field on the next call. Once the line is used up it keeps returning an empty text,
    // which lets a caller ask for optional fields without checking first.
    std::string line = "REFERENCE   4512.5   8000.25  ";
    EXPECT_EQ(takefield(line), "REFERENCE");
    EXPECT_EQ(takefield(line), "4512.5");
    EXPECT_EQ(takefield(line), "8000.25");
    EXPECT_EQ(takefield(line), "");
    EXPECT_EQ(takefield(line), "");
    // With no blank after the key the whole string is the field, and nothing may be left behind.
    std::string alone = "PLANNUMBER";
    EXPECT_EQ(takefield(alone), "PLANNUMBER");
    EXPECT_TRUE(alone.empty());
    std::string indented = "   L  1";
    // Works in place and touches the front of the string; the two blanks inside stay.
    stripleading(indented);
    EXPECT_EQ(indented, "L  1");
}

TEST(ZemFormatFields, RowValuesSplitAtCommas)
{
    std::string row = "1,  \"AB\",12 ,,\"x\",";
    std::vector<std::string> values;
    // The loop ends because takevalue shortens the row each time. The comma after "x" closes that
    // value and opens no sixth one, while the two commas in a row do give an empty value. Quotes
    // stay on, for readquoted to remove.
    while (!row.empty())
        values.push_back(takevalue(row));
    EXPECT_EQ(values, (std::vector<std::string>{"1", "\"AB\"", "12 ", "", "\"x\""}));
}

TEST(ZemFormatFields, QuotedTexts)
{
    struct tcase {
        std::string field, text;
    };
    // An empty field and an empty quoted text differ: the first reads as one blank, the second as
    // nothing. A closing quote without an opening one is dropped, but the value still counts as
    // unquoted and gets its blank.
    const std::vector<tcase> cases = {
        {"\"abc\"", "abc"},
        {"  \"a b\"  ", "a b"},
        {"\"say \\\"hi\\\"\"", "say \"hi\""},
        {"abc", " abc"}, // an unquoted value keeps one leading blank
        {"", " "},
        {"\"\"", ""},
        {"\"open", "open"},
        {"close\"", " close"},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(readquoted(c.field), c.text) << c.field;
    // The empty text must be written as a pair of quotes, since an empty field would read back as
    // a blank.
    for (const std::string text : {"plain", "with \"quotes\"", ""})
        EXPECT_EQ(readquoted(writequoted(text)), text);
    // A line break cannot be carried: it becomes a blank, and the record stays one line.
    EXPECT_EQ(writequoted("two\r\nlines"), "\"two  lines\"");
}

TEST(ZemFormatAngles, BearingsAndAnglesRoundTrip)
{
    const double pi = std::numbers::pi;
    // Bearings run clockwise from north with 400 to the turn, angles counterclockwise from east in
    // radians, so the angle is pi/2 - g*pi/200. A result of zero or less gets a full turn: 100
    // gives 0 and becomes 2*pi, 300 gives -pi and becomes pi.
    EXPECT_NEAR(bearingtoangle(0), pi / 2, 1e-12);   // north
    EXPECT_NEAR(bearingtoangle(100), 2 * pi, 1e-12); // east, one full turn on
    EXPECT_NEAR(bearingtoangle(300), pi, 1e-12);     // west
    // Just before east the angle is still positive, about 0.0016, so no turn is added.
    EXPECT_NEAR(bearingtoangle(99.9), pi / 2 - 99.9 * pi / 200, 1e-12);
    // Back to the same direction; north may come back as 400.
    for (double g : {0.0, 50.0, 99.0, 100.0, 150.0, 250.0, 399.0})
        EXPECT_NEAR(std::fmod(angletobearing(bearingtoangle(g)), 400), g, 1e-9) << g;
}

TEST(ZemFormatCodes, PointSignTable)
{
    // Entry i belongs to code i + 1: code 8 gives 3, code 27 gives 12.
    const std::vector<int> expected = {1, 2, 9, 4, 9, 9, 9, 3, 5, 8,  8, 8, 8,  9,
                                       9, 6, 9, 7, 9, 8, 9, 9, 9, 10, 9, 9, 12, 9};
    for (int code = 1; code <= 28; ++code)
        EXPECT_EQ(pointsignnumber(code), expected[size_t(code - 1)]) << code;
    // 0 and 29 are the nearest codes outside the table.
    EXPECT_EQ(pointsignnumber(0), -1);
    EXPECT_EQ(pointsignnumber(29), -1);
    EXPECT_EQ(pointsignnumber(-3), -1);
}

TEST(ZemFormatDefinitions, CountsAndVersionDependentWidths)
{
    struct tcase {
        int32_t kind, version;
        size_t count;
    };
    // PODOTDELI1 grows from 62 fields to 67 in 2.11 and 69 in 2.12. A kind without fields gives an
    // empty list, not an error.
    const std::vector<tcase> cases = {
        {tksections, 210, 3},
        {tkpodotdeli, 100, 15},
        {tkpodotdeli1, 100, 62},
        {tkpodotdeli1, 210, 62},
        {tkpodotdeli1, 211, 67},
        {tkpodotdeli1, 212, 69},
        {tkwoodtype, 211, 21},
        {tkcomposite, 211, 9},
        {tkhrajon, 212, 7},
        {tkhuntings, 212, 4},
        {tkimoti, 212, 11},
        {tkcontrol, 212, 0},
        {0, 212, 0},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(expectedfields(c.kind, c.version).size(), c.count) << c.kind << " " << c.version;

    // i counts from 0 here, while ExchangeFieldName below counts fields from 1. It must be less
    // than the number of fields, as nothing checks it.
    auto width = [](int32_t kind, int32_t version, size_t i) {
        return expectedfields(kind, version)[i].width;
    };
    // OTDEL, PODOTDEL, VIDPOD narrow without VERSION; PREDNA 3 wide from 2.11.
    EXPECT_EQ(width(tkpodotdeli, 100, 2), 3);
    EXPECT_EQ(width(tkpodotdeli, 100, 3), 4);
    EXPECT_EQ(width(tkpodotdeli, 100, 6), 2);
    EXPECT_EQ(width(tkpodotdeli, 210, 2), 4);
    EXPECT_EQ(width(tkpodotdeli, 210, 6), 3);
    EXPECT_EQ(width(tkpodotdeli, 210, 8), 2);
    EXPECT_EQ(width(tkpodotdeli, 211, 8), 3);
    EXPECT_EQ(expectedfields(tkpodotdeli, 212)[8].name, "PREDNA");

    // The 2.12 list is not the 2.11 list with two more fields: from index 65 on the fields
    // themselves differ, so a position means nothing without its version.
    const auto v211 = expectedfields(tkpodotdeli1, 211);
    const auto v212 = expectedfields(tkpodotdeli1, 212);
    EXPECT_EQ(v211[65].name, "ZONAN2KH");
    EXPECT_EQ(v211[65].type, 'S');
    EXPECT_EQ(v211[65].width, 5);
    EXPECT_EQ(v212[65].name, "N2HCODE");
    EXPECT_EQ(v212[66].name, "N2BCODE");
    EXPECT_EQ(v212[66].type, 'C');
    EXPECT_EQ(v212[66].width, 9);
    EXPECT_EQ(v212[48].name, "PCPAREA1");
    EXPECT_EQ(v212[48].decimals, 2);
    EXPECT_EQ(v212[68].name, "NASOKAST");
    // Reading a 2.12 file does not change what a 2.11 file expects.
    prepareexchangefields(212);
    EXPECT_EQ(expectedfields(tkpodotdeli1, 211)[66].name, "ZONAN2KB");
    prepareexchangefields(211);
}

TEST(ZemFormatDefinitions, FieldNamesForFindings)
{
    prepareexchangefields(211);
    EXPECT_EQ(ExchangeFieldName(tkwoodtype, 4), "пореден номер"_w);
    // Without a description the name stands, padded to 12.
    EXPECT_EQ(ExchangeFieldName(tkwoodtype, 1), "DL          ");
    EXPECT_EQ(ExchangeFieldName(tksections, 2), "COD         ");
    EXPECT_EQ(ExchangeFieldName(tkpodotdeli, 7), std::string("вид подотдел"_w));
    // Short names are filled up to 12 characters, here 7 letters and 5 blanks, but longer ones are
    // not cut.
    EXPECT_EQ(ExchangeFieldName(tkpodotdeli, 11), std::string("възраст"_w) + "     ");
    for (auto [kind, nom] : std::vector<std::pair<int32_t, int32_t>>{
             {tkwoodtype, 0}, {tkwoodtype, 22}, {tkcontrol, 1}, {0, 1}, {10, 1}, {tkhuntings, 5}})
        EXPECT_EQ(ExchangeFieldName(kind, nom), std::string(12, ' ')) << kind << " " << nom;
    // PODOTDELI1 answers for all 69 fields whatever the version prepared.
    EXPECT_EQ(ExchangeFieldName(tkpodotdeli1, 69), "Насока на стопанисване"_w);
    EXPECT_EQ(ExchangeFieldName(tkpodotdeli1, 66), std::string("Зона местообитание"_w));
    EXPECT_EQ(ExchangeFieldName(tkpodotdeli1, 70), std::string(12, ' '));
}

TEST(ZemFormatTextForm, TheFormatsOwnBytesAgainstOtherForms)
{
    const std::string mik = "HEADER\r\nNAME       " + wintomik("ДГС Тестово"_w) + "\r\nEND_HEADER\r\n";
    // One byte short of 65536, so that in the split cases the two bytes of a letter, or CR and LF,
    // lie on either side of that border.
    const std::string ascii(65535, 'x');
    struct tcase {
        const char *what;
        std::string bytes;
        tzemtextform form;
    };
    // A single invalid sequence anywhere makes the file count as the format's own, and so does
    // plain ASCII. The UTF-16 texts contain zero bytes, so their length of 8 is given; without it
    // the string would end at the first zero.
    const std::vector<tcase> cases = {
        {"empty", "", tzemtextform::own},
        {"ASCII, CR LF", "HEADER\r\nEND_HEADER\r\n", tzemtextform::own},
        {"ASCII, LF", "HEADER\nEND_HEADER\n", tzemtextform::own},
        {"MIK", mik, tzemtextform::own},
        // MIK "рак" happens to be a valid UTF-8 sequence; the next word is not.
        {"MIK, valid UTF-8 for a word", "NAME " + wintomik("рак лес"_w) + "\r\n", tzemtextform::own},
        {"MIK past the first block", ascii + "\r\n" + wintomik("лес"_w), tzemtextform::own},
        {"UTF-8", cp1251::toutf8(miktowin(mik)), tzemtextform::utf8},
        {"UTF-8 with its mark, ASCII", "\xEF\xBB\xBFHEADER\r\n", tzemtextform::utf8},
        {"UTF-8 split between blocks", ascii + "\xD0\x94\r\n", tzemtextform::utf8},
        {"UTF-8 cut in a letter", "HEADER\r\nNAME \xD0", tzemtextform::own},
        {"overlong form", "HEADER\r\nNAME \xC0\x80\r\n", tzemtextform::own},
        {"surrogate", "HEADER\r\nNAME \xED\xA0\x80\r\n", tzemtextform::own},
        {"UTF-16 LE with its mark", std::string("\xFF\xFEH\0\r\0\n\0", 8), tzemtextform::utf16},
        {"UTF-16 BE with its mark", std::string("\xFE\xFF\0H\0\r\0\n", 8), tzemtextform::utf16},
        {"UTF-16 BE without a mark", std::string("\0H\0E\0\r\0\n", 8), tzemtextform::utf16},
        {"CR alone", "HEADER\rVERSION 2.12\rEND_HEADER\r", tzemtextform::cronly},
        {"one line ended by CR", "HEADER\r", tzemtextform::cronly},
        {"CR LF split between blocks", ascii + "\r\n" + "x", tzemtextform::own},
    };
    for (const tcase &c : cases) {
        std::istringstream in(c.bytes);
        EXPECT_EQ(zemtextform(in), c.form) << c.what;
    }
}

} // namespace
