/*
 * Checks the general helpers: angle texts and plane geometry, number and text conversions, address
 * lines, run-time error messages and the run log. Most cases compare a result with a value worked
 * out by hand. Texts with Cyrillic or a degree sign are compared in the program's code page or
 * converted to UTF-8 first. The error report is caught by a scripted asker instead of a dialog,
 * and the log test works in a user home of its own.
 */
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/utils.h"
#include "tests/support/tempdir.h"
#include "tests/support/userhome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

namespace fs = std::filesystem;
using std::numbers::pi;

TEST(Utils, AngleTexts)
{
    // Half a radian is about 28.6479 degrees: 0.6479 of a degree is 38.87 minutes, and 0.87 of a
    // minute is about 52 seconds.
    EXPECT_EQ(degreestext(0.5), std::string("28°38'52\""_w));
    EXPECT_EQ(degreestext(-0.5), std::string("-28°38'52\""_w));
    // Grads count clockwise while radians count counterclockwise, so the sign turns over. Half a
    // circle is 200 grads, which makes -pi/2 into +100.
    EXPECT_EQ(gradstext(-pi / 2), "100g00c00cc");
    EXPECT_EQ(gradstext(pi / 2).substr(0, 4), "-100");
    // 0.123456 grads clockwise: hundredths 12, ten-thousandths 34.
    EXPECT_EQ(gradstext(-0.123456 * pi / 200), "0g12c34cc");
    // A bearing is 100 grads minus the angle, brought into one turn of 400. For pi that is 100 -
    // 200 = -100, which becomes 300.
    EXPECT_EQ(bearinggradstext(0), "100g00c00cc");
    EXPECT_EQ(bearinggradstext(pi), "300g00c00cc");
    EXPECT_DOUBLE_EQ(gradstorad(100), -pi / 2);
}

TEST(Utils, VectorAndVertexAngles)
{
    // An x this close to zero counts as vertical. The exact angle would differ from 3 * pi / 2 by
    // about 0.000017, which this comparison would not accept.
    EXPECT_DOUBLE_EQ(vectorangledbl(0.00005, -3), 3 * pi / 2);
    EXPECT_DOUBLE_EQ(vectorangledbl(0.00005, 3), pi / 2);
    EXPECT_DOUBLE_EQ(vectorangledbl(0, 0), 0);
    EXPECT_DOUBLE_EQ(vectorangledbl(-1, 0), pi);
    // The arc tangent is single precision, the sum double.
    EXPECT_DOUBLE_EQ(vectorangledbl(1, -1), 2 * pi + double(float(-pi / 4)));
    // The angle is taken clockwise from the first vector to the second and kept positive, so
    // swapping the vectors gives 3 * pi / 2 in place of pi / 2.
    EXPECT_NEAR(anglebetweendbl(0, 1, 1, 0), pi / 2, 1e-6);
    EXPECT_NEAR(anglebetweendbl(1, 0, 0, 1), 3 * pi / 2, 1e-6);

    struct tcase {
        double x2, y2, expected;
    } cases[] = {
        {0, 1, pi / 2},      {0, -1, -pi / 2},      {1, 1, pi / 4},
        {-1, 1, 3 * pi / 4}, {-1, -1, -3 * pi / 4}, {-1, 0, pi},
    };
    for (const tcase &c : cases) {
        double a = 99;
        // The first point is the vertex. The result is signed, counterclockwise positive, and the
        // straight angle comes out as +pi.
        ASSERT_TRUE(vertexangle(a, 0, 0, 1, 0, c.x2, c.y2));
        EXPECT_NEAR(a, c.expected, 1e-9) << c.x2 << "," << c.y2;
    }
    double a = 99;
    // An arm of zero length has no direction, whether it is the second one, as here, or the first.
    // The call returns false and leaves the output at 99.
    EXPECT_FALSE(vertexangle(a, 0, 0, 1, 0, 0, 0));
    EXPECT_FALSE(vertexangle(a, 5, 5, 5, 5, 0, 1));
    EXPECT_EQ(a, 99);
}

TEST(Utils, IntersectionAndDistanceInDouble)
{
    double x = 0, y = 0, t = 0, u = 0;
    ASSERT_TRUE(intersectlinesdbl(x, y, t, 0, 0, 3, 0, 1, -1, 1, 2, u));
    EXPECT_DOUBLE_EQ(x, 1);
    EXPECT_DOUBLE_EQ(y, 0);
    // Both parameters are fractions of the way from a line's first point to its second: 1 of 3
    // along x, and from -1 up to 0 out of 3 along y.
    EXPECT_DOUBLE_EQ(t, 1.0 / 3);
    EXPECT_DOUBLE_EQ(u, 1.0 / 3);
    // Parallel lines have no common point, so the call returns false.
    EXPECT_FALSE(intersectlinesdbl(x, y, t, 0, 0, 1, 0, 0, 1, 1, 1, u));
    // Far from the origin the point keeps the precision a single would lose.
    ASSERT_TRUE(intersectlinesdbl(x, y, t, 5000000, 0, 5000001, 1, 5000000, 0.5f, 5000001, -0.5f, u));
    // The lines meet where dx = 0.5 - dx, so at dx = 0.25. Single precision has steps of 0.5 near
    // 5000000 and could not hold this x.
    EXPECT_DOUBLE_EQ(x, 5000000.25);
    EXPECT_DOUBLE_EQ(y, 0.25);
    EXPECT_DOUBLE_EQ(distancedbl(0, 0, 3, 4), 5);
}

TEST(Utils, ConversionsNeverFail)
{
    EXPECT_EQ(textint("  42  "), 42);
    EXPECT_EQ(textint("12x"), 12);
    EXPECT_DOUBLE_EQ(textdouble("  2.5 "), 2.5);
    EXPECT_FLOAT_EQ(textsingle("1.25"), 1.25f);
    EXPECT_EQ(strtointor("17", -1), 17);
    // Here the whole text must be a number, otherwise the fallback is returned. textint above
    // takes the leading digits and ignores the rest.
    EXPECT_EQ(strtointor("17a", -1), -1);
    EXPECT_EQ(strtointor("", -1), -1);
    EXPECT_DOUBLE_EQ(strtodoubleor(" 3,5 ", -1), 3.5); // the Bulgarian decimal comma
    EXPECT_DOUBLE_EQ(strtodoubleor("abc", -1), -1);
    // 1e60 is a valid number but beyond the range of a single, so it also gives the fallback.
    EXPECT_FLOAT_EQ(strtosingleor("1e60", -2), -2);
}

TEST(Utils, TextsAndChoices)
{
    // The length wraps at 256, so 260 leaves 4 characters.
    EXPECT_EQ(fillchars(260, 'x'), "xxxx");
    EXPECT_EQ(shortpadleft("ab", 5), "   ab");
    EXPECT_EQ(shortpadleft("abcdef", 3), "abcdef");
    EXPECT_EQ(stripright("  a  "), "  a");
    EXPECT_EQ(stripleft("  a  "), "a  ");
    EXPECT_EQ(stripspaces("  a b  "), "a b");
    std::string line = "a;;b", token;
    // A run of separators is cut as one, so both semicolons go and the rest is "b", not ";b".
    cuttoken(line, ';', token);
    EXPECT_EQ(token, "a");
    EXPECT_EQ(line, "b");
    EXPECT_EQ(smallroman(1994), "CMXCIV");
    EXPECT_EQ(smallroman(14), "XIV");
    EXPECT_EQ(greater(1, 1), 1);
    EXPECT_EQ(lesser(2, 1), 1);
    EXPECT_EQ(signof(-0.5f), -1);
    EXPECT_EQ(signof(0), 0);
    EXPECT_EQ(todaystr(), datetext());
}

TEST(Utils, AddressText)
{
    struct tcase {
        const char *place, *kind, *street, *number, *block, *entrance, *floor, *flat;
        std::string expected;
    } cases[] = {
        {"София", "", "Витоша", "0", "12", "", "", "", "София, Витоша бл.12"},
        {"София", "ул.", "Витоша", "5", "", "A", "3", "7", "София, ул.Витоша № 5 вх.A ет.3 ап.7"},
        {"", "", "", " 5 ", "", "", "0", "", "№ 5"},
        {" Бургас ", " ", "", "", "", "", "", "", "Бургас"},
    };
    for (const tcase &c : cases) {
        // The function works on code page text, so each UTF-8 argument is converted before the
        // call and the result is converted back for comparison. The cases show that blank parts
        // and a number or floor of "0" are left out together with their labels.
        auto w = [](const char *utf8) { return cp1251::fromutf8(utf8); };
        EXPECT_EQ(cp1251::toutf8(addresstext(w(c.place), w(c.kind), w(c.street), w(c.number), w(c.block),
                                             w(c.entrance), w(c.floor), w(c.flat))),
                  c.expected);
    }
}

TEST(Utils, RuntimeErrorTexts)
{
    EXPECT_EQ(RuntimeErrorText(200), "200 Devision by zero");
    EXPECT_EQ(RuntimeErrorText(5), "  5 File access denied");
    // A code without a known message still shows its number, padded to three places.
    EXPECT_EQ(RuntimeErrorText(7), "  7 ");
    EXPECT_EQ(RuntimeErrorText(0), "");
    EXPECT_EQ(RuntimeErrorText(213), "213 Collection index out of range");
    EXPECT_LE(RuntimeErrorText(213).size(), 34u);

    char buf[64];
    std::size_t n = runerrorline(buf, sizeof buf, 216, 2025, 3, 3);
    // The text is built from the returned length, so the check does not depend on a closing zero
    // in the buffer.
    EXPECT_EQ(std::string(buf, n), std::string("03.03.2025 г. 216 General Protection fault"_w));
    EXPECT_EQ(runerrorline(216), datetext() + " 216 General Protection fault");
    // A short buffer is cut, never overrun.
    EXPECT_EQ(runerrorline(buf, 5, 216, 2025, 3, 3), 5u);
}

TEST(Utils, ReportErrorSaysPrefixAndCode)
{
    tscriptedasker script;
    taskerscope scope(&script);
    reporterror(0, "Runtime error ");
    // Code 0 means no error, so nothing is shown.
    EXPECT_TRUE(script.asked().empty());
    reporterror(216, "Runtime error ");
    ASSERT_EQ(script.asked().size(), 1u);
    // One of the two spaces ends the prefix, the other is put between prefix and code.
    EXPECT_EQ(script.asked()[0].text, "Runtime error  216 General Protection fault");
    EXPECT_EQ(script.asked()[0].type, mtConfirmation);
    EXPECT_EQ(script.asked()[0].buttons, mbOK);
}

// The log is the user's: the program folder may be read-only.
TEST(Utils, RunLogAppendsLinesAndCreatesTheFile)
{
    kvtest::tuserhome user;
    fs::path dir = kvtest::uniquetempdir("kv_utils_runlog");
    setprogramfolder(dir);
    appendrunlog("first");
    appendrunlog("second");
    // An existing log spelled otherwise is found, not doubled.
    fs::rename(user.data() / "Jorb.err", user.data() / "JORB.ERR");
    appendrunlog("third");
    EXPECT_FALSE(fs::exists(user.data() / "Jorb.err"));
    std::ifstream in(user.data() / "JORB.ERR", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "first\r\nsecond\r\nthird\r\n");
    EXPECT_TRUE(fs::is_empty(dir));

    // A folder that cannot hold the log: nothing written, nothing raised.
    std::ofstream(dir / "file") << "x";
    ::setenv("XDG_DATA_HOME", (dir / "file" / "deeper").c_str(), 1);
    // The data folder is set below a regular file, so no directory can be made there and the write
    // has to fail.
    EXPECT_NO_THROW(appendrunlog("lost"));
    setprogramfolder({});
    // An empty path brings back a default folder instead of leaving none.
    EXPECT_FALSE(programfolder().empty());
    fs::remove_all(dir);
}
