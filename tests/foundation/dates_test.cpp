/*
 * Checks date texts and the tymddate type, then the angle and plane helpers, against values worked
 * out by hand. Angles are in radians, counterclockwise from the x axis; bearings run clockwise
 * from the y axis with 400 to the full circle. Dates keep the year as a count from 1900.
 */
#include "foundation/dates.h"

#include "foundation/cp1251.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace
{
constexpr double pi = std::numbers::pi;
}

TEST(Dates, DateTexts)
{
    EXPECT_EQ(datetextof(2024, 3, 5), "05.03.2024 г."_w);
    EXPECT_EQ(datetextof(1999, 12, 31), "31.12.1999 г."_w);
    const std::string today = datetext();
    // Ten characters of date and three bytes of suffix, as Windows-1251 takes one byte for the
    // Cyrillic letter.
    ASSERT_EQ(today.size(), 13u);
    EXPECT_EQ(today.substr(10), " г."_w);
    tymddate d;
    d.Init(today);
    EXPECT_FALSE(d.isempty());
    EXPECT_GE(d.year + 1900, 2024);
    EXPECT_EQ(todaytext(), today);
}

TEST(Dates, InitReadsByPosition)
{
    struct row {
        const char *text;
        int year, month, day;
    };
    // Day, month and year are read from fixed positions, whatever the separators. A zero day or
    // month leaves the year 0. The year wraps at 256: 2155 gives 255, and so does 1899, one before
    // the base. In "1.2" nothing stands at the month's position, so the month is 0.
    for (row r : {row{"05.03.2024", 124, 3, 5}, row{"00.05.2020", 0, 5, 0}, row{"05.00.2020", 0, 0, 5},
                  row{"31.12.2155", 255, 12, 31}, row{"01.01.1899", 255, 1, 1}, row{"", 0, 0, 0},
                  row{"1.2", 0, 0, 1}, row{" 7/ 8/1970 junk", 70, 8, 7}}) {
        SCOPED_TRACE(r.text);
        tymddate d;
        d.Init(r.text);
        EXPECT_EQ(d.year, r.year);
        EXPECT_EQ(d.month, r.month);
        EXPECT_EQ(d.day, r.day);
    }
}

TEST(Dates, OrderingWithTheEmptyDateLast)
{
    auto date = [](const char *text) {
        tymddate d;
        d.Init(text);
        return d;
    };
    const tymddate empty, d2019 = date("31.12.2019"), d2020 = date("01.01.2020"), d2020b = date("02.01.2020");
    EXPECT_TRUE(empty.isempty());
    EXPECT_TRUE(d2019.before(d2020));
    EXPECT_TRUE(d2020.before(d2020b));
    EXPECT_FALSE(d2020.before(d2019));
    EXPECT_FALSE(d2020.before(d2020));
    // Any date here counts as before an empty one, even another empty one, while a real date is
    // not before itself. So before() is no strict order once empty dates take part.
    EXPECT_TRUE(d2020.before(empty));
    EXPECT_TRUE(empty.before(empty));
    EXPECT_FALSE(empty.before(d2020));
    // The year is again counted from 1900, so 120 is 2020. The arguments need not form a real
    // date: month and day 0 work as a lower bound for the year 2021.
    EXPECT_TRUE(d2020.lessthan(120, 1, 2));
    EXPECT_FALSE(d2020.lessthan(120, 1, 1));
    EXPECT_TRUE(d2020.lessthan(121, 0, 0));
    EXPECT_TRUE(d2020.equals(date("01.01.2020")));
    EXPECT_FALSE(d2020.equals(d2020b));
}

TEST(Angles, BearingsAndMathematicalAngles)
{
    struct row {
        double angle, bearing;
    };
    // The bearing is 100 less the angle in 400ths of a circle, wrapped: 7π/4 is 350, giving -250
    // and so 150. Straight up gives 400, not 0.
    for (row r : {row{0, 100}, row{pi / 2, 400}, row{pi, 300}, row{3 * pi / 2, 200}, row{pi / 4, 50},
                  row{7 * pi / 4, 150}}) {
        EXPECT_NEAR(angletobearing(float(r.angle)), r.bearing, 1e-4) << r.angle;
    }
    struct back {
        double bearing, angle;
    };
    // Bearings 0 and 400 both mean straight up. Bearing 100 gives a full turn, not 0.
    for (back r : {back{0, pi / 2}, back{100, 2 * pi}, back{200, 3 * pi / 2}, back{300, pi},
                   back{400, pi / 2}, back{50, pi / 4}, back{99.9, pi / 2 - 99.9 * pi / 200}}) {
        EXPECT_NEAR(bearingtoangle(float(r.bearing)), r.angle, 1e-5) << r.bearing;
    }
}

TEST(Angles, VectorDirections)
{
    struct row {
        float dx, dy;
        double angle;
    };
    // A dx as small as 0.0005 or -0.0009 counts as vertical. The true angle would differ by about
    // that much, far beyond the tolerance, so these rows prove the shortcut. The zero vector gives
    // 0.
    for (row r : {row{0.0005f, -1, 3 * pi / 2}, row{-1, 0, pi}, row{1, -1, 7 * pi / 4}, row{0, 0, 0},
                  row{-0.0009f, 2, pi / 2}, row{1, 0, 0}, row{-1, -1, 5 * pi / 4}, row{1, 1, pi / 4}}) {
        EXPECT_NEAR(vectorangle(r.dx, r.dy), r.angle, 1e-6) << r.dx << "," << r.dy;
    }
    // The turn goes counterclockwise from the first vector to the second, so swapping them gives
    // 3π/2 instead of π/2.
    EXPECT_NEAR(anglebetween(1, 0, 0, 1), pi / 2, 1e-6);
    EXPECT_NEAR(anglebetween(0, 1, 1, 0), 3 * pi / 2, 1e-6);
    EXPECT_NEAR(anglebetween(1, 1, 1, 1), 0, 1e-6);
}

TEST(Angles, WrapModNumbersCyclically)
{
    struct row {
        uint16_t a, b, r;
    };
    // Results run from 1 to b, so 8 with 4 gives 4 and 5 gives 1. Zero stays 0, and a b of 0
    // returns a unchanged.
    for (row r : {row{0, 4, 0}, row{4, 4, 4}, row{5, 4, 1}, row{8, 4, 4}, row{3, 4, 3}, row{65535, 1, 1},
                  row{7, 0, 7}}) {
        EXPECT_EQ(wrapmod(r.a, r.b), r.r) << r.a << " " << r.b;
    }
}

TEST(Plane, IntersectLines)
{
    float x = -7, y = -7;
    double t = -7, u = -7;
    // t is the position along the first line and u along the second, as fractions of their
    // lengths.
    ASSERT_TRUE(intersectlines(x, y, t, 0, 0, 2, 0, 1, -1, 1, 1, u));
    EXPECT_FLOAT_EQ(x, 1);
    EXPECT_FLOAT_EQ(y, 0);
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_DOUBLE_EQ(u, 0.5);

    // Beyond the segments the positions leave [0, 1].
    ASSERT_TRUE(intersectlines(x, y, t, 0, 0, 1, 0, 3, -1, 3, 3, u));
    // The lines meet at (3, 0), three lengths along the first. The second runs from y -1 to 3 and
    // reaches 0 after a quarter.
    EXPECT_FLOAT_EQ(x, 3);
    EXPECT_DOUBLE_EQ(t, 3);
    EXPECT_DOUBLE_EQ(u, 0.25);

    // Large map coordinates keep their precision through the double differences.
    ASSERT_TRUE(
        intersectlines(x, y, t, 8000000, 4500000, 8000100, 4500000, 8000050, 4499900, 8000050, 4500100, u));
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_FLOAT_EQ(x, 8000050);

    // Reset so that the checks at the end show that a failed call leaves all four outputs
    // untouched.
    x = y = -7;
    t = u = -7;
    EXPECT_FALSE(intersectlines(x, y, t, 0, 0, 1, 1, 0, 1, 1, 2, u));
    EXPECT_FALSE(intersectlines(x, y, t, 0, 0, 1, 0, 0, 0, 1, 0.0005f, u)); // nearly parallel
    EXPECT_FALSE(intersectlines(x, y, t, 5, 5, 5, 5, 0, 0, 1, 1, u));       // a point is no line
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -7);
    EXPECT_EQ(t, -7);
    EXPECT_EQ(u, -7);
}

TEST(Plane, RectangleAndDistance)
{
    EXPECT_TRUE(pointinrect(0, 0, 2, 1, 1, 0.5f));
    // Edges and corners belong to the rectangle.
    EXPECT_TRUE(pointinrect(0, 0, 2, 1, 0, 0));
    EXPECT_TRUE(pointinrect(0, 0, 2, 1, 2, 1));
    EXPECT_FALSE(pointinrect(0, 0, 2, 1, 2.001f, 1));
    EXPECT_FALSE(pointinrect(0, 0, 2, 1, 1, -0.001f));
    EXPECT_FALSE(pointinrect(2, 1, 0, 0, 1, 0.5f)); // corners in the wrong order hold nothing
    EXPECT_FLOAT_EQ(distance(1, 1, 4, 5), 5);
    EXPECT_FLOAT_EQ(distance(-3, 0, -3, 0), 0);
}
