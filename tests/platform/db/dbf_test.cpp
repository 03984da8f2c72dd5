/*
 * Exercises the dBase table engine from both sides: files written through Table are compared byte
 * by byte, and files assembled by hand are opened through Table. A row is staged by append or edit
 * and takes effect at post, or is dropped by cancel, so most tests follow that order and then
 * flush or close the table before they read the raw bytes. The longer tests run random operations
 * from a fixed seed against a plain model in memory and compare the two. Refusals are checked by
 * the error code that is raised. Each fixture test works in its own emptied directory.
 */
#include "platform/db/dbf.h"
#include "platform/db/dbfdetail.h"

#include "foundation/cp1251.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using db::FieldType;
using db::Table;

namespace
{

// Returns the raw bytes, with no newline translation. A file that cannot be opened gives an empty
// string, so callers notice it by the size or content they compare next.
std::string readfile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opening for output truncates, so a shorter file leaves no tail of the one it replaces. The
// stream closes on return, which puts the bytes in the file before a Table opens it.
void writefile(const fs::path &p, std::string_view bytes)
{
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Runs f and turns the db::Error it throws into its code, so that a refusal can be compared in one
// expression. Exceptions of other types pass through and fail the test in the framework.
db::Error::Code errorcode(const std::function<void()> &f)
{
    try {
        f();
    } catch (const db::Error &e) {
        return e.code();
    }
    // Without an error the test is marked as failed here, so the code returned next is a mere
    // filler: a caller that expects io still fails.
    ADD_FAILURE() << "no error raised";
    return db::Error::Code::io;
}

// One column as rawtable lays it down: name at byte 0 of the descriptor, type at 11, width at 16
// and decimals at 17. Width and decimals take one byte each. No value is checked, so the damage
// tests can ask for impossible columns.
struct RawField {
    std::string name;
    char type;
    int width;
    int decimals;
};

// A table file put together byte by byte, independently of the writer.
std::string rawtable(const std::vector<RawField> &fields, const std::vector<std::string> &records,
                     uint8_t version = 3)
{
    // 32 bytes of file header, 32 for each field and one for the terminator: two fields give 97.
    size_t headerlength = 32 * (fields.size() + 1) + 1;
    // Starts at 1 for the deleted flag, so each record text passed in must begin with a blank or
    // '*' and then fill the width of every field.
    size_t recordlength = 1;
    for (const RawField &f : fields)
        recordlength += size_t(f.width);
    std::string b(32, '\0');
    b[0] = char(version);
    // Just the low byte of the count is set here, which is right up to 255 records. The test with
    // thousands of rows fills in all four bytes itself.
    b[4] = char(records.size());
    b[8] = char(headerlength & 0xFF);
    b[9] = char(headerlength >> 8);
    b[10] = char(recordlength & 0xFF);
    b[11] = char(recordlength >> 8);
    b[29] = char(0x8E);
    for (const RawField &f : fields) {
        std::string d(32, '\0');
        // As many bytes are replaced as the name is long, so the descriptor stays 32 bytes and the
        // rest of the name area stays zero.
        d.replace(0, f.name.size(), f.name);
        d[11] = f.type;
        d[16] = char(f.width);
        d[17] = char(f.decimals);
        b += d;
    }
    b += '\r';
    for (const std::string &r : records)
        b += r;
    return b + '\x1A';
}

// Gives each test an empty directory and removes it afterwards. Some tests count the files in it
// to show that no temporary file is left, so it must hold nothing at the start.
class DbfTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = kvtest::uniquetempdir("kv_db");
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

// The third value is the width of a character field but the decimals of a number, whose width
// comes fourth: AREA is 10 wide with 2 decimals. Date and logical take their fixed widths of 8 and
// 1. A record is therefore 1 + 10 + 10 + 8 + 1 = 30 bytes and the header 32 * 5 + 1 = 161, numbers
// the tests below rely on. The mixed-case names show up in capitals in the created file.
const std::vector<tdefrec> sample = {
    {"Name", FieldType::Character, 10, 0},
    {"AREA", FieldType::Numeric, 2, 10},
    {"dat", FieldType::Date, 0, 0},
    {"FLAG", FieldType::Logical, 0, 0},
};

// Numbers in the files have a full stop whatever the locale; nothing but a
// whole decimal number is taken.
TEST(DbfNumbers, WholeDecimalNumbersOnly)
{
    struct tcase {
        const char *text;
        bool ok;
        double value;
    };
    // Blanks around a number and a leading plus are accepted, but the whole text must be the
    // number: 12.5abc is refused rather than read as 12.5. 1e999 is well formed yet too large for
    // a double, and an empty text is no number here although a blank field reads as 0.
    const tcase cases[] = {
        {"12.50", true, 12.5}, {"  -3 ", true, -3}, {"+7", true, 7},       {".5", true, 0.5},
        {"1e3", true, 1000},   {"1,5", false, 0},   {"0x10", false, 0},    {"nan", false, 0},
        {"inf", false, 0},     {"", false, 0},      {"12.5abc", false, 0}, {"+-1", false, 0},
        {"1e999", false, 0},
    };
    for (const tcase &c : cases) {
        double v = -1;
        EXPECT_EQ(db::detail::parsenumber(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

TEST_F(DbfTest, CreatedHeaderIsByteExact)
{
    fs::path p = dir / "ABpo.dbf";
    Table::create(p, sample);
    std::string bytes = readfile(p);

    std::string expected(32, '\0');
    expected[0] = 0x03;
    // 161 fits in one byte, so the high byte of the header length at offset 9 stays zero; the same
    // holds for the record length of 30.
    expected[8] = char(32 * 5 + 1);
    expected[10] = char(1 + 10 + 10 + 8 + 1);
    expected[29] = char(0x8E);
    auto descriptor = [](std::string_view name, char type, int width, int decimals) {
        std::string d(32, '\0');
        d.replace(0, name.size(), name);
        d[11] = type;
        d[16] = char(width);
        d[17] = char(decimals);
        return d;
    };
    expected += descriptor("NAME", 'C', 10, 0) + descriptor("AREA", 'N', 10, 2) +
                descriptor("DAT", 'D', 8, 0) + descriptor("FLAG", 'L', 1, 0) + "\r\x1A";

    ASSERT_EQ(bytes.size(), expected.size());
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The header stores the date as years since 1900, month and day. tm_mon counts from 0, hence
    // the added 1.
    EXPECT_EQ(uint8_t(bytes[1]), tm.tm_year % 256);
    EXPECT_EQ(uint8_t(bytes[2]), tm.tm_mon + 1);
    EXPECT_EQ(uint8_t(bytes[3]), tm.tm_mday);
    // The three date bytes were checked above, so they are copied into the expected header and the
    // comparison that follows covers all the others.
    expected.replace(1, 3, bytes.substr(1, 3));
    EXPECT_EQ(bytes, expected);

    // Opening resolves the name regardless of letter case.
    Table t(dir / "ABPO.DBF");
    // The path comes back as it is spelled on disk, not as the caller wrote it.
    EXPECT_EQ(t.path().filename(), "ABpo.dbf");
    EXPECT_EQ(t.languagedriver(), db::bulgariandriver);
    EXPECT_FALSE(t.productionindex());
    EXPECT_EQ(t.fieldindex("area"), 1);
    EXPECT_EQ(t.fields()[1].width, 10);
    EXPECT_EQ(t.fields()[1].decimals, 2);
    EXPECT_TRUE(t.empty());
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recordcount(), 0);
}

TEST_F(DbfTest, NamesAsSpelledKeepTheirCaseAndAreFoundRegardlessOfIt)
{
    const std::vector<tdefrec> mixed = {{"nomer14", FieldType::Character, 10, 0},
                                        {"DATEoc", FieldType::Date, 0, 0}};
    Table::create(dir / "m.dbf", mixed, Table::Names::asspelled);
    Table t(dir / "m.dbf");
    EXPECT_EQ(t.fields()[0].name, "nomer14");
    EXPECT_EQ(t.fields()[1].name, "DATEoc");
    EXPECT_EQ(t.fieldindex("NOMER14"), 0);
    EXPECT_EQ(t.fieldindex("dateoc"), 1);
    // The two names differ in case alone. Since fields are found regardless of case, one of them
    // could not be reached, so the pair is refused even when the spelling is kept.
    const std::vector<tdefrec> twice = {{"A", FieldType::Character, 5, 0}, {"a", FieldType::Numeric, 0, 5}};
    EXPECT_EQ(errorcode([&] { Table::create(dir / "x.dbf", twice, Table::Names::asspelled); }),
              db::Error::Code::field);
    EXPECT_FALSE(fs::exists(dir / "x.dbf"));
}

TEST_F(DbfTest, BadDefinitionsAreRefused)
{
    // In order: no fields at all, an empty name, a name of 11 characters, a pair differing in
    // case, character widths of 0 and 255, 4 decimals in a width of 5 (0.0000 needs 6), a number
    // 21 wide where other tests use 20, and a memo field.
    const std::vector<std::vector<tdefrec>> cases = {
        {},
        {{"", FieldType::Character, 5, 0}},
        {{"ELEVENCHARS", FieldType::Character, 5, 0}},
        {{"A", FieldType::Character, 5, 0}, {"a", FieldType::Numeric, 0, 5}},
        {{"A", FieldType::Character, 0, 0}},
        {{"A", FieldType::Character, 255, 0}},
        {{"A", FieldType::Numeric, 4, 5}},
        {{"A", FieldType::Numeric, 0, 21}},
        {{"A", FieldType::Memo, 0, 0}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(errorcode([&] { Table::create(dir / "x.dbf", cases[i]); }), db::Error::Code::field);
        // A refused definition must leave nothing behind, not even a file with a header.
        EXPECT_FALSE(fs::exists(dir / "x.dbf"));
    }
}

TEST_F(DbfTest, EveryFieldTypeRoundTrips)
{
    fs::path p = dir / "t.dbf";
    Table::create(p, sample);
    {
        // The inner scope closes the table, so the file is complete when its bytes are read below.
        Table t(p);
        t.append();
        t.setstring("NAME", "Дъб Зимен"_w);
        // Two decimals are kept, so -1234.567 is stored as -1234.57 and right-aligned in ten
        // bytes.
        t.setfloat("AREA", -1234.567);
        t.setdate(t.fieldindex("DAT"), 2024, 2, 29);
        t.setboolean("FLAG", true);
        t.post();
        t.append(); // every value left blank
        t.post();
        t.append();
        t.setstring("name", "  ЯЁЪ"_w);
        t.setstring("AREA", "12");
        t.setstring("DAT", "19991231");
        t.setboolean("FLAG", false);
        t.post();
        // After post the table is no longer in edit state, and setting a field raises a state
        // error instead of touching the record.
        EXPECT_EQ(errorcode([&] { t.setstring("NAME", "x"); }), db::Error::Code::state);
        t.edit();
        // 1e10 with two decimals takes 14 characters in a field of 10. This and the next two
        // refusals are followed by cancel, so the third record must still read as posted when the
        // file is opened again.
        EXPECT_EQ(errorcode([&] { t.setfloat("AREA", 1e10); }), db::Error::Code::field);
        EXPECT_EQ(errorcode([&] { t.setdate(t.fieldindex("DAT"), 2023, 2, 29); }), db::Error::Code::field);
        EXPECT_EQ(errorcode([&] { t.setstring("AREA", "12a"); }), db::Error::Code::field);
        t.cancel();
    }
    std::string bytes = readfile(p);
    size_t h = 161, r = 30;
    ASSERT_EQ(bytes.size(), h + 3 * r + 1);
    // One record in full: the blank deleted flag, nine letters in Windows-1251 and a blank to fill
    // ten, the number, the date as eight digits and the flag as T.
    EXPECT_EQ(bytes.substr(h, r), " " + std::string("Дъб Зимен"_w) + " " + "  -1234.57" + "20240229T");
    EXPECT_EQ(bytes.back(), '\x1A');
    EXPECT_EQ(uint8_t(bytes[4]), 3);

    Table t(p, Table::Mode::readonly);
    EXPECT_EQ(t.recordcount(), 3);
    EXPECT_EQ(t.asstring("NAME"), "Дъб Зимен"_w);
    EXPECT_DOUBLE_EQ(t.asfloat("AREA"), -1234.57);
    EXPECT_EQ(t.asdate(t.fieldindex("DAT")), "20240229");
    EXPECT_TRUE(t.asboolean("FLAG"));
    t.next();
    for (int f = 0; f < 4; ++f)
        EXPECT_TRUE(t.isnull(f)) << f;
    EXPECT_EQ(t.asstring("NAME"), "");
    EXPECT_EQ(t.asfloat("AREA"), 0);
    EXPECT_EQ(t.asdate(t.fieldindex("DAT")), "");
    t.next();
    EXPECT_EQ(t.asstring("NAME"), "  ЯЁЪ"_w);
    EXPECT_EQ(t.asinteger("AREA"), 12);
    EXPECT_FALSE(t.asboolean("FLAG"));
    // A stored false is not null: it is written to the file as a value, unlike the blank left in
    // the second record.
    EXPECT_FALSE(t.isnull(3));
    t.next();
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(errorcode([&] { t.append(); }), db::Error::Code::readonly);
    EXPECT_EQ(errorcode([&] { t.asstring("MISSING"); }), db::Error::Code::field);
}

// A stored number reads as printf's "%*.*f" writes it, whole numbers, their
// neighbours and halves alike; what does not fit the width is refused.
// A whole number reads as the rounded value of the number, whatever the text.
TEST_F(DbfTest, IntegersReadAsTheRoundedNumber)
{
    fs::path p = dir / "int.dbf";
    // The same texts go into a number field and a character field, both 20 wide, because the
    // character field can hold texts that are no numbers.
    const std::vector<tdefrec> def = {{"N", FieldType::Numeric, 0, 20}, {"C", FieldType::Character, 20, 0}};
    Table::create(p, def);
    Table t(p);
    const char *texts[] = {"12",
                           "-12",
                           "-0",
                           "007",
                           "0",
                           "  -3 ",
                           "+7",
                           "12.5",
                           "-12.5",
                           "1e3",
                           "",
                           "999999999999999",
                           "-999999999999999",
                           "9999999999999999",
                           "123456789012345678",
                           "-",
                           "abc",
                           "1-2"};
    for (const char *text : texts)
        for (const int f : {0, 1}) {
            SCOPED_TRACE(std::string(text) + (f ? " as text" : " as number"));
            t.append();
            // A number field takes only numbers; what it refuses is read from the text field alone.
            try {
                t.setstring(f, text);
            } catch (const db::Error &) {
                // Drops the appended row, so the next append starts from a clean state.
                t.cancel();
                continue;
            }
            t.post();
            int64_t plain = 0;
            bool plainfails = false;
            try {
                const double v = t.asfloat(f);
                // llround rounds halves away from zero, so 12.5 must read as 13 and -12.5 as -13.
                // Going through the double also matters for long numbers: 9999999999999999 has no
                // double of its own and must read as 10000000000000000, even from the character
                // field that holds every digit.
                plain = std::llround(v);
            } catch (const db::Error &) {
                plainfails = true;
            }
            if (plainfails) {
                // Where the text is no number, as with abc or 1-2, the whole-number read must fail
                // with the same field error and not return 0.
                EXPECT_EQ(errorcode([&] { t.asinteger(f); }), db::Error::Code::field);
            } else {
                EXPECT_EQ(t.asinteger(f), plain);
            }
        }
}

TEST_F(DbfTest, NumbersAreStoredAsPrintfWritesThem)
{
    fs::path p = dir / "num.dbf";
    const std::vector<tdefrec> def = {{"D0", FieldType::Numeric, 0, 18},
                                      {"D1", FieldType::Numeric, 1, 18},
                                      {"D3", FieldType::Numeric, 3, 20},
                                      {"N4", FieldType::Numeric, 0, 4},
                                      {"F2", FieldType::Float, 2, 6}};
    // Includes negative zero, halves, values just inside and outside the widths, and numbers
    // around 1e15 and 2^52, where a double begins to run out of digits for fractions.
    const double values[] = {0,        -0.0,   1,          -1,       7,    -123,  999,  9999,
                             -999,     10000,  123456789,  -4321.0,  0.5,  2.5,   -2.5, 0.05,
                             1.0 / 3,  99.995, 1e14 + 1,   1e15 - 1, 1e15, -1e15, 1e16, 4503599627370497.0,
                             -7.25e17, 1e300,  123.0000001};
    Table::create(p, def);
    // Record by record: the field set in it and the text printf makes.
    std::vector<std::pair<size_t, std::string>> stored;
    std::vector<size_t> offsets;
    size_t recordlength = 0;
    {
        Table t(p);
        for (const db::Field &f : t.fields())
            offsets.push_back(f.offset);
        // Offsets are counted from the start of the record with its deleted flag, so the end of
        // the last field is the record length: 1 + 18 + 18 + 20 + 4 + 6 = 67.
        recordlength = offsets.back() + size_t(t.fields().back().width);
        for (const double v : values)
            for (size_t f = 0; f < def.size(); ++f) {
                SCOPED_TRACE(std::to_string(v) + " in " + def[f].name);
                // In a number definition precision is the width in characters and size the
                // decimals.
                const int width = def[f].precision, decimals = def[f].size;
                char want[400];
                // printf pads to the width but does not cut, so a result longer than the width
                // marks a number that does not fit: 10000 in N4 gives 5 against 4. The buffer has
                // room for 1e300 with three decimals, 305 characters.
                const int n = std::snprintf(want, sizeof want, "%*.*f", width, decimals, v);
                t.append();
                if (n > width) {
                    EXPECT_EQ(errorcode([&] { t.setfloat(int(f), v); }), db::Error::Code::field);
                    t.cancel();
                    continue;
                }
                t.setfloat(int(f), v);
                t.post();
                // Refused values were cancelled and leave no row, so the place in this list is
                // also the place of the record in the file.
                stored.emplace_back(f, want);
            }
    }
    const std::string bytes = readfile(p);
    const size_t header = 32 * (def.size() + 1) + 1;
    ASSERT_EQ(bytes.size(), header + stored.size() * recordlength + 1);
    for (size_t r = 0; r < stored.size(); ++r) {
        const auto &[f, want] = stored[r];
        EXPECT_EQ(bytes.substr(header + r * recordlength + offsets[f], want.size()), want) << def[f].name;
    }
}

// The bytes of a whole number in the file: right-aligned as printf sets the
// same number as a double, blanks before it.
TEST_F(DbfTest, WholeNumbersWriteThePrintfBytes)
{
    const fs::path p = dir / "wholebytes.dbf";
    const std::vector<tdefrec> def = {{"N1", FieldType::Numeric, 0, 1},
                                      {"N5", FieldType::Numeric, 0, 5},
                                      {"N20", FieldType::Numeric, 0, 20},
                                      {"D2", FieldType::Numeric, 2, 8},
                                      {"F0", FieldType::Float, 0, 6}};
    const int64_t values[] = {0,
                              1,
                              9,
                              10,
                              -1,
                              42,
                              99999,
                              100000,
                              -9999,
                              123456789012345,
                              1000000000000000,
                              std::numeric_limits<int64_t>::max(),
                              std::numeric_limits<int64_t>::min()};
    Table::create(p, def);
    std::vector<std::pair<size_t, std::string>> stored;
    std::vector<size_t> offsets;
    size_t recordlength = 0;
    {
        Table t(p);
        for (const db::Field &f : t.fields())
            offsets.push_back(f.offset);
        recordlength = offsets.back() + size_t(t.fields().back().width);
        for (const int64_t v : values)
            for (size_t f = 0; f < def.size(); ++f) {
                SCOPED_TRACE(std::to_string(v) + " in " + def[f].name);
                const int width = def[f].precision, decimals = def[f].size;
                char want[400];
                // The reference is the double nearest to v. For the largest int64_t that is
                // 9223372036854775808, one more than v, and this is the text expected in the file.
                const int n = std::snprintf(want, sizeof want, "%*.*f", width, decimals, double(v));
                t.append();
                // Nines first: every byte of the field must be written anew.
                const int nines = std::min(15, width - (decimals > 0 ? decimals + 1 : 0));
                // D2 is 8 wide with 2 decimals, so it gets 8 - 3 = 5 nines and 99999.00 fills it.
                // The cap of 15 keeps the number exact as a double. A shorter value set afterwards
                // must blank out the digits it does not cover.
                t.setfloat(int(f), std::pow(10.0, nines) - 1);
                if (n > width) {
                    EXPECT_EQ(errorcode([&] { t.setinteger(int(f), v); }), db::Error::Code::field);
                    // The row still holds the nines, so it is cancelled; posting it would put a
                    // record in the file that the list does not have.
                    t.cancel();
                    continue;
                }
                t.setinteger(int(f), v);
                t.post();
                stored.emplace_back(f, want);
            }
    }
    const std::string bytes = readfile(p);
    const size_t header = 32 * (def.size() + 1) + 1;
    ASSERT_EQ(bytes.size(), header + stored.size() * recordlength + 1);
    for (size_t r = 0; r < stored.size(); ++r) {
        const auto &[f, want] = stored[r];
        EXPECT_EQ(bytes.substr(header + r * recordlength + offsets[f], want.size()), want) << def[f].name;
    }
}

// A whole number is written from its digits; what it stores, or the error
// it raises, is what the same number as a double stores or raises.
TEST_F(DbfTest, WholeNumbersAreStoredAsTheirDoubles)
{
    const fs::path p = dir / "whole.dbf";
    // Covers wide and narrow numbers with and without decimals, and a character field, where the
    // two setters must also agree.
    const std::vector<tdefrec> def = {{"A", FieldType::Numeric, 0, 20}, {"B", FieldType::Numeric, 3, 20},
                                      {"C", FieldType::Numeric, 0, 5},  {"D", FieldType::Numeric, 2, 5},
                                      {"E", FieldType::Numeric, 0, 1},  {"T", FieldType::Character, 10, 0}};
    Table::create(p, def);
    Table t(p);
    const int64_t values[] = {0,
                              1,
                              -1,
                              7,
                              99,
                              -99,
                              9999,
                              99999,
                              100000,
                              -9999,
                              123456789012345,
                              999999999999999,
                              1000000000000000,
                              -999999999999999,
                              -1000000000000000,
                              9007199254740993,
                              std::numeric_limits<int64_t>::max(),
                              std::numeric_limits<int64_t>::min()};
    // Puts a stored text and an error code into one string form, so that two setters can be
    // compared whether they succeed or fail.
    auto outcome = [&](const std::function<void()> &set, int field) {
        try {
            set();
            return t.asstring(field);
        } catch (const db::Error &e) {
            return "error " + std::to_string(int(e.code()));
        }
    };
    // One staged row serves all the comparisons and is never posted; cancel drops it at the end.
    t.append();
    for (int field = 0; field < int(def.size()); ++field)
        for (int64_t v : values) {
            SCOPED_TRACE(std::to_string(field) + " " + std::to_string(v));
            // Clearing before each setter keeps a value from the previous call from passing as the
            // result of one that stored nothing. For 9007199254740993, which has no double of its
            // own, both calls must leave 9007199254740992.
            t.clear(field);
            const std::string direct = outcome([&] { t.setinteger(field, v); }, field);
            t.clear(field);
            EXPECT_EQ(direct, outcome([&] { t.setfloat(field, double(v)); }, field));
        }
    t.cancel();
    // Outside edit state both refuse alike.
    EXPECT_EQ(errorcode([&] { t.setinteger(0, 1); }), db::Error::Code::state);
}

// A search by key answered from the one before it finds what walking the tag
// finds: through appends, edits of the key, deletions, a second table writing
// the file, filters, ranges and other tags.
TEST_F(DbfTest, RepeatedSearchesFindWhatTheWalkFinds)
{
    const fs::path p = dir / "s.dbf";
    Table::create(p,
                  std::vector<tdefrec>{{"KEY", FieldType::Character, 2, 0}, {"N", FieldType::Numeric, 0, 6}});
    Table t(p);
    t.addindex("KEY");
    t.addindex("N");
    // With four keys over many rows each key has duplicates, so a search must find the first of
    // them in tag order and not just a match.
    const std::string keys[] = {"a", "b", "c", "d"};
    std::mt19937 random(5);
    int appended = 0;
    // The first row of the key in the order of the KEY tag, by walking it.
    auto walk = [&](const std::string &key) -> uint32_t {
        // Making the tag current again would drop a range set on it, so it is set only when
        // another one is current.
        if (t.indexname() != "KEY")
            t.setindex("KEY");
        for (t.first(); !t.eof(); t.next())
            if (t.asstring("KEY") == key)
                return t.recno();
        // Record numbers start at 1, so 0 can stand for no such row.
        return 0;
    };
    for (int step = 0; step < 1200; ++step) {
        const std::string key = keys[random() % 4];
        // Two draws in nine append, one each edits, deletes, writes through another table, changes
        // the filter and changes the range; the last two change nothing and let the search meet
        // the state as the step before left it.
        switch (random() % 9) {
        case 0:
        case 1:
            t.append();
            t.setstring("KEY", key);
            t.setinteger("N", ++appended);
            t.post();
            break;
        case 2:
            // The walk also moves the cursor: when it succeeds, the table stands on the row that
            // edit then changes.
            if (walk(key) != 0) {
                t.edit();
                t.setstring("KEY", keys[random() % 4]);
                t.post();
            }
            break;
        case 3:
            if (walk(key) != 0 && random() % 3 == 0)
                t.remove();
            break;
        // The other table lives for this block alone, so it has been closed before t searches
        // again.
        case 4: {
            // Another table over the file writes a row.
            Table other(p);
            other.append();
            other.setstring("KEY", key);
            other.setinteger("N", ++appended);
            other.post();
            break;
        }
        case 5:
            // The expression and the switch are drawn separately, so a filter may be set but off,
            // or on but empty.
            t.setfilter(random() % 2 ? "N > " + std::to_string(appended / 2) : "");
            t.setfiltered(random() % 2 == 0);
            break;
        case 6:
            // Going to another tag and back ends the old range before a new one is set or none is.
            t.setindex("N");
            t.setindex("KEY");
            if (random() % 2)
                t.setrange({"b"}, {"c"});
            else
                t.cancelrange();
            break;
        default:
            break;
        }
        // Twice, the cursor moved between: the second is answered from the first.
        for (int again = 0; again < 2; ++again) {
            SCOPED_TRACE(std::to_string(step) + " " + key + " " + std::to_string(again));
            // Not set again while it is current: that would drop the range.
            if (t.indexname() != "KEY")
                t.setindex("KEY");
            const bool found = t.findkey({key});
            // Position and filter state are taken now, because the walk below moves the cursor.
            const uint32_t at = t.recno();
            const bool filtered = t.filtered();
            // The walk sees the filter and range the search sees.
            uint32_t want = 0;
            for (t.first(); !t.eof(); t.next())
                if (t.asstring("KEY") == key) {
                    want = t.recno();
                    break;
                }
            // Rows hidden by the filter or range count as absent for both, so a key that exists
            // only outside them must not be found.
            EXPECT_EQ(found, want != 0) << filtered;
            if (found) {
                EXPECT_EQ(at, want);
            }
            // Moves the cursor off the found row, so the repeated search has to place it again and
            // cannot pass by staying where it is.
            t.first();
        }
    }
}

// Other dBase readers must see what we wrote.
TEST_F(DbfTest, OtherReaderSeesEveryField)
{
    // The check depends on a command-line tool from GDAL, so without it the test is skipped and
    // not failed.
    if (std::system("command -v ogrinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    fs::path p = dir / "Trees.dbf";
    Table::create(p, sample);
    struct Row {
        std::string name;
        double area;
        std::array<int, 3> date;
        bool flag;
    };
    const std::vector<Row> rows = {
        {"Бук"_w.data(), 12.5, {2001, 1, 2}, true},
        {"Смърч бял"_w.data(), -0.25, {1999, 12, 31}, false},
        {"plain", 1234567.89, {2024, 2, 29}, true},
    };
    {
        Table t(p);
        for (const Row &r : rows) {
            t.append();
            t.setstring("NAME", r.name);
            t.setfloat("AREA", r.area);
            t.setdate(2, r.date[0], r.date[1], r.date[2]);
            t.setboolean("FLAG", r.flag);
            t.post();
        }
        // A deleted row is added last; the reader must not list it, which the feature count below
        // confirms.
        t.append();
        t.setstring("NAME", "deleted");
        t.post();
        t.remove();
    }
    // An empty SHAPE_ENCODING turns off recoding, so the names come back in the bytes that were
    // written and compare directly. Error output is merged in, which makes it part of the failure
    // message.
    std::string cmd = "ogrinfo --config SHAPE_ENCODING \"\" -ro -al -q '" + p.string() + "' 2>&1";
    std::FILE *pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    ASSERT_EQ(::pclose(pipe), 0) << out;

    std::vector<std::map<std::string, std::string>> features;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("OGRFeature", 0) == 0)
            features.emplace_back();
        size_t eq = line.find(" = ");
        size_t paren = line.find(" (");
        // A value line looks like "  AREA (Real) = 12.50". The opening bracket has to come before
        // the equals sign, so other lines and brackets inside a value are not taken for a field
        // name. Here the name is AREA and the value 12.50.
        if (!features.empty() && eq != std::string::npos && paren != std::string::npos && paren < eq) {
            size_t start = line.find_first_not_of(' ');
            features.back()[line.substr(start, paren - start)] = line.substr(eq + 3);
        }
    }
    ASSERT_EQ(features.size(), rows.size()) << out;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        char date[16], area[32];
        std::snprintf(date, sizeof date, "%04d/%02d/%02d", rows[i].date[0], rows[i].date[1], rows[i].date[2]);
        // The number is rounded as the two-decimal field stores it before it is compared.
        std::snprintf(area, sizeof area, "%.2f", rows[i].area);
        EXPECT_EQ(features[i]["NAME"], rows[i].name);
        EXPECT_DOUBLE_EQ(std::stod(features[i]["AREA"]), std::stod(area));
        EXPECT_EQ(features[i]["DAT"], date);
        std::string flag = features[i]["FLAG"];
        // A logical value may be printed as a letter or as a digit, and both are accepted.
        EXPECT_TRUE(flag == (rows[i].flag ? "T" : "F") || flag == (rows[i].flag ? "1" : "0")) << flag;
    }
}

TEST_F(DbfTest, DeletedRecordsAreFlaggedAndPacked)
{
    fs::path p = dir / "d.dbf";
    Table::create(p, std::vector<tdefrec>{{"COD", FieldType::Numeric, 0, 4}});
    Table t(p);
    for (int i = 1; i <= 5; ++i) {
        t.append();
        t.setinteger("COD", i);
        t.post();
    }
    t.first();
    t.next();
    // Removing moves the cursor to the next live row, which is why the following line reads 3
    // without a call to next.
    t.remove(); // 2
    EXPECT_EQ(t.asinteger("COD"), 3);
    t.next();
    t.remove(); // 4
    EXPECT_EQ(t.asinteger("COD"), 5);
    t.remove(); // 5, the last: the cursor falls back on 3
    EXPECT_EQ(t.asinteger("COD"), 3);
    // With no row after the removed one the cursor falls back to the last live row, yet the table
    // reports its end, so a loop that deletes while walking forward stops.
    EXPECT_TRUE(t.eof());

    t.flush(); // an outside reader sees what reached the file
    std::string bytes = readfile(p);
    // One field gives a header of 32 + 32 + 1 = 65 bytes, and a record is the flag plus four
    // digits.
    const size_t h = 65, r = 5;
    ASSERT_EQ(bytes.size(), h + 5 * r + 1);
    std::string flags;
    for (size_t i = 0; i < 5; ++i)
        flags += bytes[h + i * r];
    EXPECT_EQ(flags, " * **");
    // recordcount leaves deleted rows out, while physicalcount includes them until pack rewrites
    // the file.
    EXPECT_EQ(t.recordcount(), 2);
    EXPECT_EQ(t.physicalcount(), 5u);

    t.pack();
    bytes = readfile(p);
    EXPECT_EQ(bytes.size(), h + 2 * r + 1);
    EXPECT_EQ(bytes.substr(h), "    1    3\x1A");
    EXPECT_EQ(uint8_t(bytes[4]), 2);
    EXPECT_EQ(t.physicalcount(), 2u);
    t.last();
    EXPECT_EQ(t.asinteger("COD"), 3);
    // The rewrite went through a temporary file that is gone now.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
}

// Tags, seeks and ranges after random appends, edits and deletes against a
// brute-force scan of a model of the table.
TEST_F(DbfTest, IndexesFollowEveryWrite)
{
    fs::path p = dir / "ix.dbf";
    const std::vector<tdefrec> def = {{"OTDEL", FieldType::Numeric, 0, 4},
                                      {"POD", FieldType::Character, 3, 0},
                                      {"VAL", FieldType::Numeric, 2, 8}};
    Table::create(p, def);
    struct Row {
        int otdel;
        std::string pod;
        double val;
        bool deleted = false;
    };
    // Entry i stands for record i + 1. Deleted rows stay in the list with a flag, as they stay in
    // the file, so the numbers do not shift.
    std::vector<Row> model;
    std::mt19937 rng(12345);
    auto pod = [&] {
        // Mixes Cyrillic and Latin letters, so the order of keys depends on bytes above 127 as
        // well; comparing std::string treats these as unsigned, placing them after z.
        static const std::string letters[] = {"а"_w.data(), "б"_w.data(), "a", "b", "z"};
        std::string s;
        for (int i = int(rng() % 3); i >= 0; --i)
            s += letters[rng() % 5];
        return s;
    };
    const std::vector<std::string> tags = {"otdel+pod", "OTDEL", "pod", "VAL"};
    // Fills a text to the field width of 3, so that in the compound key a short text compares as
    // its blank-padded form.
    auto padded = [](std::string s) { return s.append(3 - std::min<size_t>(3, s.size()), ' '); };
    auto numkey = [](int v) {
        char b[8];
        // Right-aligned in the field width, numbers sort as text in the order of their values: \"
        // 9\" comes before \"  10\".
        std::snprintf(b, sizeof b, "%4d", v);
        return std::string(b);
    };
    // The model's record numbers of a tag, in its order.
    auto expected = [&](const std::string &tag, auto keep) {
        std::vector<uint32_t> rs;
        for (uint32_t i = 0; i < model.size(); ++i)
            if (!model[i].deleted && keep(model[i]))
                rs.push_back(i);
        // The list starts in record order and the sort is stable, so rows with equal keys are
        // expected in the order of their record numbers.
        std::stable_sort(rs.begin(), rs.end(), [&](uint32_t a, uint32_t b) {
            const Row &x = model[a], &y = model[b];
            if (tag == "otdel+pod")
                return numkey(x.otdel) + padded(x.pod) < numkey(y.otdel) + padded(y.pod);
            if (tag == "OTDEL")
                return x.otdel < y.otdel;
            if (tag == "pod")
                return padded(x.pod) < padded(y.pod);
            return x.val < y.val;
        });
        return rs;
    };
    // Bounded, so that a cursor going round in circles fails instead of hanging.
    auto visited = [&](Table &t) {
        std::vector<uint32_t> rs;
        for (t.first(); !t.eof() && rs.size() <= model.size(); t.next())
            rs.push_back(t.recno() - 1);
        return rs;
    };

    Table t(p);
    for (const std::string &tag : tags)
        t.addindex(tag);
    for (int op = 0; op < 400; ++op) {
        // Each write happens with a different tag current, since all tags must be kept up to date
        // and not just the current one.
        t.setindex(tags[rng() % tags.size()]);
        int live = int(std::count_if(model.begin(), model.end(), [](const Row &r) { return !r.deleted; }));
        // An empty table can only be appended to. Otherwise half of the operations append, three
        // in ten edit and two in ten delete.
        int kind = live == 0 ? 0 : int(rng() % 10);
        if (kind < 5) {
            // Values are quarters from -250 to 249.75, which two decimals hold exactly, so the
            // model and the file cannot drift apart by rounding.
            Row r{int(rng() % 20), pod(), double(int(rng() % 2000) - 1000) / 4};
            t.append();
            t.setinteger("OTDEL", r.otdel);
            t.setstring("POD", r.pod);
            t.setfloat("VAL", r.val);
            t.post();
            model.push_back(r);
            ASSERT_EQ(t.recno(), model.size());
        } else {
            // A random live record through a seek on the physical order.
            t.setindex("");
            t.first();
            // first and next pass over deleted rows, so a skip below the number of live rows ends
            // on a live one.
            for (int skip = int(rng() % uint32_t(live)); skip > 0; --skip)
                t.next();
            Row &m = model[t.recno() - 1];
            if (kind < 8) {
                // The keys change or stay, apart: a tag whose key stays keeps the record's place.
                const unsigned what = rng() % 4;
                // Bit 1 changes both parts of the compound key and bit 2 changes VAL. With neither
                // set the record is posted unchanged, and no tag may move it.
                if (what & 1) {
                    m.otdel = int(rng() % 20);
                    m.pod = pod();
                }
                if (what & 2)
                    m.val = double(int(rng() % 2000) - 1000) / 4;
                t.edit();
                t.setinteger("OTDEL", m.otdel);
                t.setstring("POD", m.pod);
                t.setfloat("VAL", m.val);
                t.post();
            } else {
                t.remove();
                m.deleted = true;
            }
        }
    }
    auto all = [](const Row &) { return true; };
    auto check = [&](Table &table) {
        for (const std::string &tag : tags) {
            SCOPED_TRACE(tag);
            table.setindex(tag);
            ASSERT_EQ(visited(table), expected(tag, all));
        }
        table.setindex("otdel+pod");
        for (int otdel = 0; otdel < 20; ++otdel)
            for (const std::string &pd : {std::string("a"), std::string("б"_w), std::string("ab")}) {
                auto hits =
                    expected("otdel+pod", [&](const Row &r) { return r.otdel == otdel && r.pod == pd; });
                // A search on the compound tag takes one text for each part. The pairs include
                // ones that do not occur, which must report false.
                bool found = table.findkey({std::to_string(otdel), pd});
                ASSERT_EQ(found, !hits.empty()) << otdel << " " << pd;
                if (found) {
                    EXPECT_EQ(table.recno() - 1, hits.front());
                }
            }
        // Master-detail: a range on the leading field of a compound tag.
        for (int lo = 0; lo < 20; lo += 3) {
            // Ranges span one to four values and may reach past 19, the largest in the table. Both
            // ends are included.
            int hi = lo + int(rng() % 4);
            table.setrange({std::to_string(lo)}, {std::to_string(hi)});
            auto want = expected("otdel+pod", [&](const Row &r) { return r.otdel >= lo && r.otdel <= hi; });
            ASSERT_EQ(visited(table), want) << lo << ".." << hi;
            EXPECT_EQ(table.recordcount(), int(want.size()));
            table.cancelrange();
        }
        table.setindex("VAL");
        table.setrange({"-100"}, {"100.5"});
        EXPECT_EQ(visited(table),
                  expected("VAL", [](const Row &r) { return r.val >= -100 && r.val <= 100.5; }));
    };
    check(t);
    // The file holds the same: the tags rebuilt on a fresh open agree.
    Table again(p, Table::Mode::readonly);
    for (const std::string &tag : tags)
        again.addindex(tag);
    check(again);
    // An unknown tag name and a tag over an unknown field both raise the index error.
    EXPECT_EQ(errorcode([&] { again.setindex("cod"); }), db::Error::Code::index);
    EXPECT_EQ(errorcode([&] { again.addindex("OTDEL+NOPE"); }), db::Error::Code::index);
}

TEST_F(DbfTest, FiltersAndLocate)
{
    fs::path p = dir / "f.dbf";
    Table::create(p, std::vector<tdefrec>{{"COD", FieldType::Numeric, 0, 3},
                                          {"IME", FieldType::Character, 8, 0},
                                          {"HAB", FieldType::Logical, 0, 0}});
    Table t(p);
    const std::vector<std::tuple<int, std::string, bool>> rows = {
        {1, "Бор"_w.data(), true}, {2, "Бук"_w.data(), false}, {3, "Дъб"_w.data(), true}, {4, "ела", false}};
    for (const auto &[cod, ime, hab] : rows) {
        t.append();
        t.setinteger("COD", cod);
        t.setstring("IME", ime);
        t.setboolean("HAB", hab);
        t.post();
    }
    auto cods = [&] {
        std::vector<int64_t> out;
        for (t.first(); !t.eof(); t.next())
            out.push_back(t.asinteger("COD"));
        return out;
    };
    // A logical field can stand alone as a condition, AND and OR work in any case, and * at the
    // end of a text matches what follows. The last row takes everything because each name begins
    // with a byte above 'a'.
    const std::vector<std::pair<std::string, std::vector<int64_t>>> cases = {
        {"HAB", {1, 3}},
        {"NOT HAB", {2, 4}},
        {"HAB = FALSE", {2, 4}},
        {"COD >= 2 and COD < 4", {2, 3}},
        {"(COD = 1 OR COD = 4) AND NOT HAB", {4}},
        {std::string("IME = '") + "Бу*"_w.data() + "'", {2}},
        {std::string("IME <> '") + "Бор"_w.data() + "'", {2, 3, 4}},
        {"ime > 'a'", {1, 2, 3, 4}},
    };
    t.setfiltered(true);
    for (const auto &[expr, want] : cases) {
        SCOPED_TRACE(expr);
        t.setfilter(expr);
        EXPECT_EQ(cods(), want);
        EXPECT_EQ(t.recordcount(), int(want.size()));
    }
    t.setfilter("");
    // With the expression emptied the callback alone decides, and it leaves the even codes 2 and
    // 4.
    t.setfiltercallback([](const Table &x) { return x.asinteger("COD") % 2 == 0; });
    EXPECT_EQ(cods(), (std::vector<int64_t>{2, 4}));
    // locate sees the rows the filter lets through, so it finds code 4 but not code 1, which is in
    // the file.
    EXPECT_TRUE(t.locate("IME", {"ела"}));
    EXPECT_FALSE(t.locate("IME", {"Бор"_w.data()})); // filtered out
    t.setfiltered(false);
    EXPECT_EQ(t.recordcount(), 4);
    // Fields are separated by semicolons and numbers are given as text. All values must match in
    // the same row: the name of row 3 with code 4 finds nothing.
    EXPECT_TRUE(t.locate("ime;cod", {"Дъб"_w.data(), "3"}));
    EXPECT_EQ(t.recno(), 3u);
    EXPECT_FALSE(t.locate("IME;COD", {"Дъб"_w.data(), "4"}));

    for (const std::string bad : {"COD", "NOPE = 1", "COD = 'x'", "(HAB", "HAB = 3", "COD = 1 garbage"}) {
        SCOPED_TRACE(bad);
        // A bad expression is refused when it is set, not at the first row it would be tried on.
        EXPECT_EQ(errorcode([&] { t.setfilter(bad); }), db::Error::Code::index);
    }
}

TEST_F(DbfTest, ZapEmptiesTheFile)
{
    fs::path p = dir / "z.dbf";
    Table::create(p, sample);
    Table t(p);
    t.addindex("NAME");
    t.setindex("NAME");
    for (int i = 0; i < 3; ++i) {
        t.append();
        t.setstring("NAME", "x" + std::to_string(i));
        t.post();
    }
    t.zap();
    EXPECT_EQ(readfile(p).size(), 161u + 1);
    EXPECT_EQ(t.recordcount(), 0);
    EXPECT_TRUE(t.eof());
    // The tag outlives the zap but must have lost its keys, and the append below must enter the
    // new one.
    EXPECT_FALSE(t.findkey({"x1"}));
    t.append();
    t.setstring("NAME", "y");
    t.post();
    EXPECT_TRUE(t.findkey({"y"}));
    // A second table opened while t is still open already finds the posted row.
    EXPECT_EQ(Table(p).recordcount(), 1);
}

TEST_F(DbfTest, RestructureKeepsColumnsByName)
{
    fs::path p = dir / "r.dbf";
    Table::create(p, sample);
    Table t(p);
    for (int i = 0; i < 3; ++i) {
        t.append();
        t.setstring("NAME", "Име"_w.data() + std::to_string(i));
        t.setfloat("AREA", 1.25 * i);
        t.setdate(2, 2020, 1, 1 + i);
        t.post();
    }
    t.first();
    t.remove();
    // Columns are carried over by name and fitted to the new definition: AREA gains a decimal, NEW
    // starts blank, NAME is cut from four letters to three, and DAT turns from a date into its
    // eight digits.
    const std::vector<tdefrec> changed = {{"AREA", FieldType::Numeric, 3, 9},
                                          {"NEW", FieldType::Character, 4, 0},
                                          {"NAME", FieldType::Character, 3, 0},
                                          {"DAT", FieldType::Character, 8, 0}};
    t.restructure(changed);
    ASSERT_EQ(t.fields().size(), 4u);
    // The deleted first row is dropped by the rewrite, so two physical records remain.
    EXPECT_EQ(t.physicalcount(), 2u);
    std::vector<std::string> got;
    for (t.first(); !t.eof(); t.next())
        got.push_back(t.asstring("AREA") + "|" + t.asstring("NEW") + "|" + t.asstring("NAME") + "|" +
                      t.asstring("DAT"));
    const std::string ime = "Име"_w.data();
    EXPECT_EQ(got, (std::vector<std::string>{"1.250||" + ime + "|20200102", "2.500||" + ime + "|20200103"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);

    // The engine's pieces of the rename-and-append restructure.
    EXPECT_EQ(errorcode([&] { Table::rename(p, dir / "R.DBF"); }), db::Error::Code::exists);
    Table::rename(p, dir / "rup.dbf");
    Table::create(dir / "r.dbf", sample);
    Table fresh(dir / "r.dbf");
    Table old(dir / "rup.dbf", Table::Mode::readonly);
    // Copies rows by field name into a table with another column order; the DAT text of eight
    // digits becomes a date again.
    fresh.appendfrom(old);
    EXPECT_EQ(fresh.recordcount(), 2);
    fresh.last();
    EXPECT_EQ(fresh.asfloat("AREA"), 2.5);
    EXPECT_EQ(fresh.asstring("NAME"), "Име"_w);
    EXPECT_EQ(fresh.asdate(2), "20200103");
}

TEST_F(DbfTest, ReadsFloatAndMemoFields)
{
    fs::path p = dir / "m.dbf";
    // After the flag come six characters of F and ten of NOTE. NOTE holds the number of a 512-byte
    // block in the memo file: block 1, blank for no memo, and block 99, which lies past the end.
    writefile(p, rawtable({{"F", 'F', 6, 2}, {"NOTE", 'M', 10, 0}},
                          {"   3.50         1", "  -1.00          ", "   0.00        99"}, 0x83));
    std::string dbt(512, '\0');
    dbt[0] = 3;
    dbt += std::string("Бележка"_w) + "\x1A\x1A";
    // The memo file is named M.DBT beside m.dbf and must be found regardless of case.
    writefile(dir / "M.DBT", dbt);
    Table t(p, Table::Mode::readonly);
    EXPECT_EQ(t.asfloat("F"), 3.5);
    EXPECT_EQ(t.asstring("NOTE"), "Бележка"_w);
    t.next();
    EXPECT_EQ(t.asfloat("F"), -1);
    EXPECT_TRUE(t.isnull(1));
    EXPECT_EQ(t.asstring("NOTE"), "");
    t.next();
    // The damage is reported when this memo is read; opening the table and reading the rows before
    // it succeed.
    EXPECT_EQ(errorcode([&] { t.asstring("NOTE"); }), db::Error::Code::damaged);

    // Block numbers no memo file can reach are damage, not offsets.
    for (const char *block : {"     1e300", "       1.5"}) {
        const fs::path q = dir / "q.dbf";
        writefile(q, rawtable({{"NOTE", 'M', 10, 0}}, {std::string(" ") + block}, 0x83));
        writefile(dir / "Q.DBT", dbt);
        Table x(q, Table::Mode::readonly);
        EXPECT_EQ(errorcode([&] { x.asstring("NOTE"); }), db::Error::Code::damaged) << block;
    }

    fs::remove(dir / "M.DBT");
    // With no memo file at all, a table that has a memo field is refused at opening.
    EXPECT_EQ(errorcode([&] { Table x(p); }), db::Error::Code::damaged);
}

// The memo file is outside input: it is read a memo at a time, not whole (a
// gigabyte of it, sparse on disk, costs nothing to open), and no length it
// gives is believed past the file or past the limit of one memo.
TEST_F(DbfTest, MemosAreReadOneAtATimeWithinALimit)
{
    auto block = [](std::string text) {
        text.resize(512, '\0');
        return text;
    };
    auto length = [](uint32_t n) {
        // The length is given explicitly because the marker contains a zero byte. The number after
        // it is little-endian and counts these eight bytes too, so the three letters xyz are
        // written as 8 + 3.
        std::string b("\xFF\xFF\x08\x00", 4);
        for (int i = 0; i < 4; ++i)
            b += char((n >> (8 * i)) & 0xFF);
        return b;
    };
    struct tcase {
        const char *name;
        uint8_t version;
        std::string memo;  // block 1 on
        std::string value; // empty with damaged set
        bool damaged;
    };
    // The file is stretched to a gigabyte below, so 0xFFFFFFF0 lies past its end, while half a
    // gigabyte would fit and must be refused by the limit for one memo. The 600 letters without an
    // end mark run into zeros and must not be read on without bound.
    const std::vector<tcase> cases{
        {"dBase III text and its end mark", 0x83, block("abc\x1A\x1A"), "abc", false},
        {"dBase III text that never ends", 0x83, std::string(600, 'x'), "", true},
        {"dBase IV length", 0x8B, block(length(8 + 3) + "xyz"), "xyz", false},
        {"dBase IV length past the file", 0x8B, block(length(0xFFFFFFF0u)), "", true},
        {"dBase IV length of half a gigabyte", 0x8B, block(length(1u << 29)), "", true},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / "m.dbf";
        writefile(p, rawtable({{"NOTE", 'M', 10, 0}}, {"          1", "          0"}, c.version));
        std::string head(512, '\0');
        head[0] = 2;
        head[20] = 0; // 512-byte blocks
        // Bytes 20 and 21 give the block size, low byte first: 0 and 2 make 512.
        head[21] = 2;
        writefile(dir / "M.DBT", head + c.memo);
        fs::resize_file(dir / "M.DBT", uintmax_t(1) << 30);
        Table t(p, Table::Mode::readonly);
        // Sizes, not texts, when they differ: a wrong answer may be a gigabyte long.
        if (c.damaged) {
            EXPECT_EQ(errorcode([&] { t.asstring("NOTE"); }), db::Error::Code::damaged);
        } else {
            const std::string got = t.asstring("NOTE");
            EXPECT_TRUE(got == c.value) << got.size() << " bytes";
        }
        // Block 0 is the memo file's own header, no memo.
        t.next();
        EXPECT_EQ(t.asstring("NOTE").size(), 0u);
    }
}

TEST_F(DbfTest, DamagedFilesAreReported)
{
    // The sound file has a header of 97 bytes, two records of 8 and the end mark, 114 in all. Most
    // cases below overwrite a few bytes of it, so each has one defect.
    const std::string good = rawtable({{"A", 'C', 3, 0}, {"B", 'N', 4, 1}}, {" abc 1.5", " xyz-2.0"});
    auto with = [&](size_t at, std::string_view bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // A count of 3 needs 97 + 24 = 121 bytes where the file has 114. A header length of 0x30 is
    // 48, too short for two descriptors, and a record length of 5 cannot hold the 8 bytes of flag
    // and fields. Patches that contain a zero byte pass their length, since a plain literal would
    // end there.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"short header", good.substr(0, 20)},
        {"record count beyond the file", with(4, "\x03")},
        {"huge record count", with(4, "\xFF\xFF\xFF\xFF")},
        {"descriptors past the header", with(8, std::string("\x30\x00", 2))},
        {"header length beyond the file", with(8, "\xFF\x7F")},
        {"no terminator", with(96, "X")},
        {"unknown field type", with(32 + 11, "Q")},
        {"field wider than the record", with(10, std::string("\x05\x00", 2))},
        {"zero width", with(32 + 16, std::string(1, '\0'))},
        {"truncated records", good.substr(0, good.size() - 5)},
        {"number wider than a number can be", rawtable({{"N", 'N', 40, 0}}, {})},
        {"decimals as wide as the number", rawtable({{"N", 'N', 4, 4}}, {})},
        {"date of two characters", rawtable({{"D", 'D', 2, 0}, {"NAME", 'C', 6, 0}}, {})},
        {"flag of three characters", rawtable({{"L", 'L', 3, 0}}, {})},
    };
    for (const auto &[what, bytes] : cases) {
        SCOPED_TRACE(what);
        writefile(dir / "bad.dbf", bytes);
        EXPECT_EQ(errorcode([&] { Table t(dir / "bad.dbf", Table::Mode::readonly); }),
                  db::Error::Code::damaged);
    }
    // The same file without a patch opens, which shows that the cases above fail for their defect
    // alone.
    writefile(dir / "bad.dbf", good);
    Table t(dir / "bad.dbf", Table::Mode::readonly);
    EXPECT_EQ(t.recordcount(), 2);
    EXPECT_EQ(errorcode([&] { Table x(dir / "none.dbf"); }), db::Error::Code::notfound);
}

// Rows whose count never reached the header (a write cut short) are read,
// and the next row goes after them instead of over them.
TEST_F(DbfTest, RowsPastTheCountedOnesAreKept)
{
    const std::string lost = rawtable({{"A", 'C', 3, 0}}, {" one", " two", "*old"});
    std::string bytes = lost;
    // The opposite of a count beyond the file, which is damage: here the file holds more rows than
    // the header says.
    bytes[4] = 1; // the header counts one row of three
    writefile(dir / "lost.dbf", bytes);
    {
        Table t(dir / "lost.dbf");
        EXPECT_EQ(t.recordcount(), 2) << "the deleted row is not counted";
        // Placed by the header's count, this row would overwrite \"two\"; it has to follow all
        // three rows found in the file.
        t.append();
        t.setstring("A", "new");
        t.post();
    }
    Table t(dir / "lost.dbf", Table::Mode::readonly);
    ASSERT_EQ(t.recordcount(), 3);
    std::vector<std::string> rows;
    for (t.first(); !t.eof(); t.next())
        rows.push_back(t.asstring("A"));
    EXPECT_EQ(rows, (std::vector<std::string>{"one", "two", "new"}));
}

// Written records wait for the file and go out in runs; whoever looks at the
// file in between (another table, a flush, the close) finds every row as
// writing each one at once would leave it, and a file system that refuses
// them is said before the close.
TEST_F(DbfTest, WaitingRecordsReachTheFileBeforeAnyoneLooks)
{
    const fs::path p = dir / "w.dbf";
    const std::vector<tdefrec> def = {{"COD", FieldType::Numeric, 0, 6},
                                      {"TXT", FieldType::Character, 20, 0}};
    Table::create(p, def);
    // The entry at place cod is the row whose COD is cod, since rows are numbered as they are
    // appended and none is deleted.
    std::vector<std::string> model; // the record bytes, deleted flag first
    auto record = [](int cod, const std::string &txt) {
        char b[32];
        std::snprintf(b, sizeof b, " %6d%-20s", cod, txt.c_str());
        return std::string(b);
    };
    // The file the plain way, the date of the header left out.
    auto expected = [&] {
        std::string bytes = rawtable({{"COD", 'N', 6, 0}, {"TXT", 'C', 20, 0}}, model);
        // Rewrites the whole count, because rawtable sets just its low byte and the model grows
        // past 255 rows.
        for (int i = 0; i < 4; ++i)
            bytes[size_t(4 + i)] = char((model.size() >> (8 * i)) & 0xFF);
        return bytes;
    };
    // Bytes 1 to 3 hold the date and are taken from the expected file. A file too short to have
    // them is compared as it is, so the replacement cannot run off the end.
    auto sameasplain = [&](std::string file) {
        std::string want = expected();
        if (file.size() < 4 || want.size() < 4)
            return file == want;
        file.replace(1, 3, want.substr(1, 3));
        return file == want;
    };
    auto others = [&] {
        // A second table over the same file, opened while t still has rows waiting, rebuilds each
        // record from the values it reads.
        Table other(p, Table::Mode::readonly);
        std::vector<std::string> seen;
        for (other.first(); !other.eof(); other.next())
            seen.push_back(record(int(other.asinteger("COD")), other.asstring("TXT")));
        return seen;
    };
    std::mt19937 random(7);
    {
        Table t(p);
        t.addindex("COD");
        for (int step = 0; step < 6000; ++step) {
            const int what = int(random() % 10);
            if (what < 4 || model.empty()) {
                const int cod = int(model.size());
                t.append();
                t.setinteger("COD", cod);
                t.setstring("TXT", "row " + std::to_string(cod));
                t.post();
                model.push_back(record(cod, "row " + std::to_string(cod)));
            } else {
                // Edits scattered over the file, some of one record again and again.
                const int cod = what < 7 ? int(random() % model.size()) : int(model.size() - 1);
                t.setindex("COD");
                ASSERT_TRUE(t.findkey({std::to_string(cod)}));
                const std::string txt = "edit " + std::to_string(step);
                t.edit();
                t.setstring("TXT", txt);
                t.post();
                model[size_t(cod)] = record(cod, txt);
            }
            if (step % 1500 == 700) {
                SCOPED_TRACE(step);
                // Checked before the flush on purpose: the opening of another table must bring the
                // rows out by itself.
                EXPECT_EQ(others(), model) << "another table reads the file";
                t.flush();
                EXPECT_TRUE(sameasplain(readfile(p))) << "after a flush";
            }
        }
    }
    EXPECT_TRUE(sameasplain(readfile(p))) << "after the close";
}

TEST_F(DbfTest, RefusedWaitingRecordsAreSaidBeforeTheClose)
{
    const fs::path p = dir / "f.dbf";
    Table::create(p, std::vector<tdefrec>{{"TXT", FieldType::Character, 100, 0}});
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // A write past the file size limit sends SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error that the table can report.
    const auto oldsignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowers the soft limit alone, so the old value can be restored. After a header of 65 bytes
    // and rows of 101, about 161 rows fit, while the loop would write up to 3000.
    small.rlim_cur = 16384;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool refused = false;
    {
        Table t(p);
        try {
            // Edits of the first row between the appends, well past the limit.
            for (int i = 0; i < 3000 && !refused; ++i) {
                t.append();
                t.setstring(0, "row");
                t.post();
                // Going back to the first row makes the waiting records lie apart in the file
                // instead of forming one run.
                t.first();
                t.edit();
                t.setstring(0, "first " + std::to_string(i));
                t.post();
            }
        } catch (const db::Error &e) {
            // Both signs are required: the io error raised by a call on the table and the flag
            // that it keeps.
            refused = e.code() == db::Error::Code::io && t.writerefused();
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and signal handling belong to the whole process, so both are put back before the
    // result is checked; a failure here must not disturb later tests.
    std::signal(SIGXFSZ, oldsignal);
    EXPECT_TRUE(refused);
}

TEST_F(DbfTest, HeaderBytesArePatchedInPlace)
{
    fs::path p = dir / "h.dbf";
    Table::create(p, sample);
    std::string before = readfile(p);
    Table::writeheaderbyte(dir / "H.DBF", db::productionindexoffset, 1);
    Table::writeheaderbyte(p, db::languagedriveroffset, 0x57);
    std::string after = readfile(p);
    ASSERT_EQ(after.size(), before.size());
    // Exactly two bytes may differ, at 28 for the production index and at 29 for the language
    // driver; the date in the header stays as it was too.
    before[28] = 1;
    before[29] = 0x57;
    EXPECT_EQ(after, before);
    Table t(p);
    EXPECT_TRUE(t.productionindex());
    EXPECT_EQ(t.languagedriver(), 0x57);
    // Only t is open now, so the two header writes have left no table open behind them.
    EXPECT_EQ(Table::opencount(), 1);
}

} // namespace

namespace
{

// A walk through a range ends at the range's edge: walking a range of five
// records 200 times, forward at the index's start and backward at its end,
// costs less than one walk of the whole table, where a walk that went on to
// the index's far end would cost 200 of them.
TEST_F(DbfTest, RangeWalksStopAtTheRangesEdge)
{
    const fs::path p = dir / "keys.dbf";
    Table::create(p, std::vector<tdefrec>{{"ID", FieldType::Numeric, 0, 6}});
    Table t(p);
    // Large enough that one full walk costs far more than the 200 * 5 = 1000 rows the ranged walks
    // visit.
    constexpr int count = 20000;
    for (int i = 1; i <= count; ++i) {
        t.append();
        t.setinteger("ID", i);
        t.post();
    }
    t.addindex("ID");
    t.setindex("ID");
    // Takes the fastest of three runs, which lessens the effect of other load on the machine.
    auto seconds = [](const std::function<void()> &walk) {
        double best = 1e9;
        for (int sample = 0; sample < 3; ++sample) {
            const auto start = std::chrono::steady_clock::now();
            walk();
            best = std::min(best,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    };
    int seen = 0;
    const double whole = seconds([&] {
        for (t.first(); !t.eof(); t.next())
            ++seen;
    });
    // The counter is not reset between the three timed runs, so it ends at 60000.
    EXPECT_EQ(seen, 3 * count);
    struct tcase {
        const char *name;
        std::string low, high;
        bool forward;
    } cases[] = {
        {"at the start, forward", "1", "5", true},
        {"at the end, backward", std::to_string(count - 4), std::to_string(count), false},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        t.setrange({c.low}, {c.high});
        int visited = 0;
        const double ranged = seconds([&] {
            // Reset for each timed run, so the count after the last is that of 200 rounds and
            // shows that each walk gave its five rows.
            visited = 0;
            for (int round = 0; round < 200; ++round) {
                if (c.forward)
                    for (t.first(); !t.eof(); t.next())
                        ++visited;
                else
                    for (t.last(); !t.bof(); t.prior())
                        ++visited;
            }
        });
        EXPECT_EQ(visited, 200 * 5);
        // Compares two times taken on the same machine, so no fixed limit is needed: 1000 rows
        // against 20000 leaves a wide margin, while walks to the far end would need some four
        // million steps.
        EXPECT_LT(ranged, whole);
        t.cancelrange();
    }
}

} // namespace

namespace
{

// Tables over a file nobody has changed share its rows, and what a caller
// derives from them: a table opened while another holds the file reads
// nothing and finds the first one's derived data. Every kind of change, by
// a table of this program or by another program writing the file in place,
// makes the next table read the file again and derive afresh; the holder
// itself sees the changes of this program's tables at its next move.
TEST_F(DbfTest, UnchangedRowsAreSharedAndEveryChangeIsSeen)
{
    const fs::path p = dir / "shared.dbf";
    const auto values = [](Table &t) {
        std::vector<std::string> out;
        for (t.first(); !t.eof() && !t.empty(); t.next())
            out.push_back(t.asstring("Name"));
        return out;
    };
    // The maker creates a new object each time it runs, so the pointer tells the cases apart: an
    // equal one means the kept data was used, another one that it was derived again.
    const auto derive = [](Table &t) {
        return t.derived("names", [] { return std::shared_ptr<const void>(std::make_shared<int>(0)); });
    };
    // after lists the names expected once apply has run. byatable is false for changes made to the
    // file behind the tables' back; for those the holder's own view is not checked.
    struct tchange {
        const char *name;
        std::function<void(Table &holder)> apply;
        std::vector<std::string> after;
        bool byatable = true;
    } changes[] = {
        {"another table edits",
         [&](Table &) {
             // A table stands on its first row when opened, so the edit changes alpha.
             Table t(p);
             t.edit();
             t.setstring("Name", "edited");
             t.post();
         },
         {"edited", "beta"}},
        {"another table appends",
         [&](Table &) {
             Table t(p);
             t.append();
             t.setstring("Name", "gamma");
             t.post();
         },
         {"alpha", "beta", "gamma"}},
        {"the holder deletes",
         [](Table &holder) {
             holder.first();
             holder.remove();
         },
         {"beta"}},
        {"the holder empties it", [](Table &holder) { holder.zap(); }, {}},
        {"another program writes a record in place",
         [&](Table &) {
             std::string bytes = readfile(p);
             const size_t at = bytes.find("alpha");
             ASSERT_NE(at, std::string::npos);
             bytes.replace(at, 5, "omega");
             // Opened for input and output, the file is not truncated. It stays the same file with
             // the same length, so neither its size nor its identity shows the change.
             std::fstream out(p, std::ios::binary | std::ios::in | std::ios::out);
             out.write(bytes.data(), std::streamsize(bytes.size()));
         },
         {"omega", "beta"},
         false},
        {"a copy is put in its place",
         [&](Table &) {
             Table::create(dir / "other.dbf", sample);
             {
                 Table t(dir / "other.dbf");
                 t.append();
                 t.setstring("Name", "copied");
                 t.post();
             }
             // The rename replaces the file under the same name, so the holder's open file and the
             // path no longer lead to the same one.
             fs::rename(dir / "other.dbf", p);
         },
         {"copied"},
         false},
    };
    for (const tchange &c : changes) {
        SCOPED_TRACE(c.name);
        fs::remove(p);
        Table::create(p, sample);
        {
            Table t(p);
            for (const char *name : {"alpha", "beta"}) {
                t.append();
                t.setstring("Name", name);
                t.post();
            }
        }
        // Written long ago, as the tables a user opens are.
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
        Table holder(p);
        // Held to the end of the round, so its address cannot be used again for newly derived data
        // and make the later comparison of pointers meaningless.
        const std::shared_ptr<const void> first = derive(holder);
        {
            Table second(p, Table::Mode::readonly);
            // Nothing has changed since the holder opened the file, so the second table must hand
            // back the very same object.
            EXPECT_EQ(derive(second), first);
            EXPECT_EQ(values(second), (std::vector<std::string>{"alpha", "beta"}));
        }
        c.apply(holder);
        Table next(p, Table::Mode::readonly);
        EXPECT_EQ(values(next), c.after);
        // Correct rows alone would not do: data derived from the old rows must be dropped together
        // with them.
        EXPECT_NE(derive(next), first);
        if (c.byatable) {
            EXPECT_EQ(values(holder), c.after);
        }
    }
}

} // namespace
