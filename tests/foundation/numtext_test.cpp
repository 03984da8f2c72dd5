/*
 * Checks the conversions between numbers and text: padded and zero-filled integers, fixed-point
 * output, rounding to a step, hexadecimal and Roman numerals, and the readers that turn text back
 * into numbers. The tests are mostly tables of input and expected text. The fast fixed-point
 * writer is compared with a plain reference built on std::to_chars over many random values. Two
 * kinds of reader are kept apart: tolerant ones that use the part they can read, and strict ones
 * that return a default given by the caller. Tests that change the global locale or the regional
 * settings put them back.
 */
#include "foundation/numtext.h"

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <vector>

TEST(NumText, IntegersRightAlignedAndZeroFilled)
{
    struct row {
        int32_t value;
        int width;
        const char *blankfilled;
        const char *zerofilled;
    };
    // The width is a minimum: 123456 in a width of 3 is not cut, and a width of zero or less adds
    // no padding. Zero filling replaces the leading blanks and leaves the sign where it is, so -5
    // in a width of 4 becomes "00-5".
    for (row r :
         {row{42, 5, "   42", "00042"}, row{123456, 3, "123456", "123456"}, row{7, 3, "  7", "007"},
          row{-5, 4, "  -5", "00-5"}, row{0, 0, "0", "0"}, row{3, -4, "3", "3"},
          row{INT_MIN, 12, " -2147483648", "0-2147483648"}, row{INT_MAX, 1, "2147483647", "2147483647"}}) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(intstr(r.value, r.width), r.blankfilled);
        EXPECT_EQ(inttostrw(r.value, r.width), r.blankfilled);
        EXPECT_EQ(longtostrw(r.value, r.width), r.blankfilled);
        // The old content shows that the function replaces the string and does not append to it.
        std::string out = "stale";
        strint(r.value, r.width, out);
        EXPECT_EQ(out, r.blankfilled);
        EXPECT_EQ(intstrzero(r.value, r.width), r.zerofilled);
        EXPECT_EQ(inttostrz(r.value, r.width), r.zerofilled);
        strintzero(r.value, r.width, out);
        EXPECT_EQ(out, r.zerofilled);
    }
    EXPECT_EQ(zeropad(7, 3), "007");
    EXPECT_EQ(zeropad(1234, 2), "1234");
    // The largest unsigned 32-bit value must not turn negative on the way.
    EXPECT_EQ(zeropad(4294967295u, 12), "004294967295");
    EXPECT_EQ(int64tostr(INT64_MIN, 22), "  -9223372036854775808");
    EXPECT_EQ(int64tostr(12345678901LL, 3), "12345678901");
}

TEST(NumText, FixedPointIsCorrectlyRounded)
{
    EXPECT_EQ(floatstr(3.14159f, 8, 2), "    3.14");
    EXPECT_EQ(singletostr(3.14159f, 8, 2), "    3.14");
    // The single's own value is written, not the decimal it was typed as.
    EXPECT_EQ(floatstr(0.1f, 0, 10), "0.1000000015");
    EXPECT_EQ(doubletostr(2.675, 0, 2), "2.67"); // 2.67499999... in binary
    EXPECT_EQ(doubletostr(-1.005, 7, 2), "  -1.00");
    EXPECT_EQ(doubletostr(1e20, 0, 1), "100000000000000000000.0");
    // A tie goes to the even digit here, so 12.5 without decimals gives 12; fixedchars, tested
    // below, moves the same kind of tie away from zero.
    EXPECT_EQ(doubletostr(12.5, 3, 0), " 12");
    // A negative number of decimals counts as none.
    EXPECT_EQ(doubletostr(5.0, 0, -3), "5");
    std::string out;
    strdouble(1234567.891, 12, 2, out);
    EXPECT_EQ(out, "  1234567.89");
    strfloatzero(-1.5f, 7, 1, out);
    EXPECT_EQ(out, "000-1.5");
    strfloatzero(2.25f, 6, 2, out);
    EXPECT_EQ(out, "002.25");
}

// A locale with a decimal comma and grouping must not leak into file output.
// The digits made from a single's scaled value against the plain way: halves
// moved away from zero, then the library's correctly rounded conversion.
TEST(NumText, FixedCharsWriteWhatTheLibraryWrites)
{
    auto plain = [](double value, int decimals) {
        static constexpr double scales[] = {1, 10, 100, 1000, 10000};
        // Only 0 to 4 decimals have an entry in the scale table; for 6 decimals, and for infinity
        // or NaN, the value goes to the library unchanged.
        if (decimals >= 0 && decimals <= 4 && std::isfinite(value)) {
            const double scaled = value * scales[decimals];
            // Finds values that lie exactly halfway: 0.125 with two decimals scales to 12.5,
            // becomes 13 and is passed on as 0.13. Without this step the library would round the
            // tie to the even digit and give 0.12.
            if (std::fabs(scaled - std::trunc(scaled)) == 0.5)
                value = (std::trunc(scaled) + std::copysign(1.0, scaled)) / scales[decimals];
        }
        char buf[fixedcharsmax];
        return std::string(
            buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals).ptr);
    };
    auto fast = [](double value, int decimals) {
        char buf[fixedcharsmax];
        return std::string(buf, fixedchars(buf, value, decimals));
    };
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.125f,
                                  -0.125f,
                                  0.005f,
                                  2.5f,
                                  -2.5f,
                                  0.5f,
                                  -0.5f,
                                  0.004f,
                                  -0.004f,
                                  0.05f,
                                  1.005f,
                                  999999999.0f,
                                  1e9f,
                                  -1e9f,
                                  3e38f,
                                  1e-30f,
                                  -1e-30f,
                                  -11275.23f,
                                  123456.78f,
                                  0.1,
                                  2.675,
                                  -1.005,
                                  1e20,
                                  std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity()};
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (double magnitude : {1e-3, 1.0, 1e3, 1e5, 1e7, 2e9})
        for (int i = 0; i < 2000; ++i) {
            const double v = std::uniform_real_distribution<double>(-magnitude, magnitude)(random);
            values.push_back(float(v));
            // Halves of the last decimal, which a single holds exactly.
            values.push_back(float(std::round(v * 8) / 8));
        }
    for (double v : values)
        for (int decimals : {0, 1, 2, 3, 4, 6}) {
            SCOPED_TRACE(testing::Message() << v << " " << decimals);
            // Stops at the first mismatch; with over 24000 values and six settings each, a
            // systematic error would otherwise flood the output.
            ASSERT_EQ(fast(v, decimals), plain(v, decimals));
        }
    // The minus sign stays even when all the digits shown are zero.
    EXPECT_EQ(fast(-0.004f, 2), "-0.00");
    EXPECT_EQ(fast(0.125f, 2), "0.13");
    EXPECT_EQ(fast(-2.5f, 0), "-3");
}

TEST(NumText, WritingIgnoresTheLocale)
{
    struct commapunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return ' '; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale is global to the process, so the old one is kept and put back at the end of the
    // test.
    std::locale saved = std::locale::global(std::locale(std::locale(), new commapunct));
    EXPECT_EQ(doubletostr(1234567.5, 0, 1), "1234567.5");
    EXPECT_EQ(intstr(1234567, 0), "1234567");
    std::string out;
    roundtostep(0, 0, out, 1234.5f, 0.5f);
    EXPECT_EQ(out, "1234.5");
    std::locale::global(saved);
}

TEST(NumText, RoundToStepPicksDecimalsFromTheStep)
{
    struct row {
        int width, decimals;
        float value, step;
        const char *text;
    };
    // The value becomes a whole number of steps: 12.34 / 0.05 = 246.8, so 247 steps or 12.35. A
    // step below 1 sets the decimals itself, two for 0.05 and three for 0.005, whatever the caller
    // passes. In the rows with a step of 1 or more the caller's decimals hold, so 123 with a step
    // of 10 and two decimals gives "120.00".
    for (row r : {
             row{8, 1, 12.34f, 0.05f, "   12.35"}, row{6, 0, 7.6f, 2.0f, "     8"},
             row{0, 4, 7.25f, 0.5f, "7.0"}, // 14.5 steps: halves go to the even neighbour
             row{0, 4, 7.75f, 0.5f, "8.0"}, // 15.5 steps
             row{0, 0, 2.5f, 1.0f, "2"}, row{0, 0, 3.5f, 1.0f, "4"}, row{0, 0, -7.6f, 2.0f, "-8"},
             row{0, 7, 1.2344f, 0.005f, "1.235"}, row{0, 2, 123.0f, 10.0f, "120.00"},
             row{0, 0, 1.23456f, 0.0f, "1.235"}, // no step: no rounding, not a division by zero
             row{0, 0, 4.5f, 0.9f, "4.5"},       // 0.9 as a single lies below 0.9
         }) {
        SCOPED_TRACE(r.text);
        std::string out = "stale";
        roundtostep(r.width, r.decimals, out, r.value, r.step);
        EXPECT_EQ(out, r.text);
    }
}

TEST(NumText, HexadecimalAndRomanNumerals)
{
    EXPECT_EQ(hexword(48879), "BEEF");
    EXPECT_EQ(hexword(10), "000A");
    // The 32-bit value is split into its high and low 16-bit halves, each written with four
    // digits.
    EXPECT_EQ(hexaddr(305419896), "1234:5678");
    EXPECT_EQ(hexaddr(0xFFFF0001u), "FFFF:0001");

    struct row {
        int32_t value;
        const char *roman;
    };
    // Only the last four decimal digits count, so 10004 reads as 4. The thousands have no letters
    // for five and ten and use blanks there, which gives "M " for 4000 and " " for 5000. Zero and
    // negative values give an empty text.
    for (row r : {row{1994, "MCMXCIV"}, row{0, ""}, row{10004, "IV"}, row{3999, "MMMCMXCIX"}, row{4000, "M "},
                  row{5000, " "}, row{9, "IX"}, row{40, "XL"}, row{400, "CD"}, row{888, "DCCCLXXXVIII"},
                  row{-5, ""}}) {
        EXPECT_EQ(inttoroman(r.value), r.roman) << r.value;
    }
    EXPECT_EQ(romandigit(4, 'a', 'b', 'c'), "ab");
    // A digit above 9 gives an empty text.
    EXPECT_EQ(romandigit(10, 'I', 'V', 'X'), "");
}

TEST(NumText, IntegerReadersAreTolerant)
{
    struct row {
        const char *text;
        int32_t value;
    };
    // Reading stops at the first character that does not fit and keeps what came before. A decimal
    // digit that would overflow is left out too, so 2147483648 gives 214748364. Hexadecimal may
    // fill all 32 bits, so $FFFFFFFF is -1, and a ninth digit is ignored. Leading blanks are
    // skipped, but a tab is not.
    for (row r : {row{"  12 ", 12},
                  row{"12a", 12},
                  row{"-12a", 12},
                  row{"", 0},
                  row{"$1F", 31},
                  row{"-$1f", -31},
                  row{"0x1F", 31},
                  row{"X10", 16},
                  row{"x", 0},
                  row{"0x", 0},
                  row{"+7", 7},
                  row{"-7", -7},
                  row{"- 5", 0},
                  row{"1 2", 1},
                  row{"\t5", 0},
                  row{"2147483647", INT_MAX},
                  row{"-2147483648", INT_MIN},
                  row{"2147483648", 214748364},
                  row{"$FFFFFFFF", -1},
                  row{"$123456789", 0x12345678},
                  row{"007", 7}}) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(valint(r.text), r.value);
        EXPECT_EQ(vallong(r.text), r.value);
        EXPECT_EQ(valtrim(r.text), r.value);
        EXPECT_EQ(valtrimint(r.text), r.value);
    }
    // trimspaces keeps 255 characters, trimblanks all: a sign decides.
    const std::string longtext = std::string("-7") + std::string(254, ' ') + "8";
    EXPECT_EQ(valint(longtext), -7);
    EXPECT_EQ(valtrim(longtext), 7);

    EXPECT_EQ(valint64(" 9223372036854775807 "), INT64_MAX);
    EXPECT_EQ(valint64("-9223372036854775808"), INT64_MIN);
    // Hexadecimal fills all 64 bits here, so sixteen F digits give -1, as eight do for the 32-bit
    // readers.
    EXPECT_EQ(valint64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(valint64("12345678901z"), 12345678901LL);
}

TEST(NumText, SafeStrToIntIsStrict)
{
    struct row {
        const char *text;
        int32_t value;
    };
    // The whole text must be a number within range, or the default is returned. Blanks are
    // accepted in front but not behind, and 2147483648 is refused instead of being shortened as
    // the tolerant readers do.
    for (row r : {row{"12a", -1}, row{" 12", 12}, row{"12 ", -1}, row{"", -1}, row{"+", -1}, row{"$1F", 31},
                  row{"-0x10", -16}, row{"2147483648", -1}, row{"-2147483648", INT_MIN}, row{"1.5", -1}}) {
        EXPECT_EQ(safestrtoint(r.text, -1), r.value) << r.text;
    }
}

TEST(NumText, RealReadersUseThePointOnlyAndNeverGiveNan)
{
    EXPECT_DOUBLE_EQ(valdouble("  2.5 "), 2.5);
    EXPECT_DOUBLE_EQ(valdouble("-1e3"), -1000);
    EXPECT_DOUBLE_EQ(valdouble("+.5"), 0.5);
    EXPECT_FLOAT_EQ(valsingle("4512345.25"), 4512345.25f);
    // These inputs name a special value, are not numbers or exceed the range of a double; the
    // result must still be finite, so that it cannot spread through later arithmetic.
    for (const char *text : {"nan", "inf", "-inf", "", "abc", "+-1", "1e999"})
        EXPECT_TRUE(std::isfinite(valdouble(text))) << text;
    // 1e39 fits a double but not a single, so here the narrowing gives infinity; safestrtosingle
    // returns its default for the same text.
    EXPECT_TRUE(std::isinf(valsingle("1e39")));
}

class SafeStrToDouble : public ::testing::Test
{
  protected:
    void TearDown() override { formatsettings = saved_; }

  private:
    // Copied when the fixture is constructed, before the test body changes the separator, and
    // written back by TearDown.
    tformatsettings saved_ = formatsettings;
};

TEST_F(SafeStrToDouble, FollowsTheRegionalSeparator)
{
    formatsettings.decimalseparator = ',';
    EXPECT_DOUBLE_EQ(safestrtodouble(" 2,5 ", 0), 2.5);
    EXPECT_DOUBLE_EQ(safestrtodouble("\t-3,25\r", 0), -3.25);
    EXPECT_DOUBLE_EQ(safestrtodouble("1,5E3", 0), 1500);
    // With a comma set, the point is not accepted as a second choice: the text is refused and the
    // default comes back.
    EXPECT_DOUBLE_EQ(safestrtodouble("2.5", -9), -9);
    EXPECT_FLOAT_EQ(safestrtosingle("0,125", 0), 0.125f);

    formatsettings.decimalseparator = '.';
    EXPECT_DOUBLE_EQ(safestrtodouble(" 2,5 ", 0), 0);
    EXPECT_DOUBLE_EQ(safestrtodouble("2.5", 0), 2.5);
}

TEST_F(SafeStrToDouble, GivesTheDefaultOnAnyFailure)
{
    // The default of -9 cannot be confused with a reader's fallback to zero. None of these texts
    // depends on the separator in force: each fails with a comma and with a point.
    for (const char *text : {"", "   ", "abc", "1,2,3", "1e400", "nan", "inf", "2,5x", "+-1", ","})
        EXPECT_DOUBLE_EQ(safestrtodouble(text, -9), -9) << text;
    EXPECT_FLOAT_EQ(safestrtosingle("1e39", -9), -9);
}

TEST(NumText, Choices)
{
    EXPECT_EQ(iifstr(true, "a", "b"), "a");
    EXPECT_EQ(iifstr(false, "a", "b"), "b");
    EXPECT_EQ(maxfloat(1, 2), 2);
    EXPECT_EQ(maxsingle(-1, -2), -1);
    EXPECT_EQ(minsingle(1, 2), 1);
    EXPECT_EQ(minint(-3, 2), -3);
    EXPECT_EQ(signsingle(0.5f), 1);
    // There is no tolerance around zero: even -1e-30 counts as negative, while negative zero gives
    // 0.
    EXPECT_EQ(signsingle(-1e-30f), -1);
    EXPECT_EQ(signsingle(-0.0f), 0);
}
