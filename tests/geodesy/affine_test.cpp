/*
 * Checks taffinetrans, the fit of a plane transformation to pairs of old and new points, and the
 * text files it reads and writes. The fit tests build pairs from known coefficients, run
 * AffineTransform and compare the coefficients and the residual kept in each pair, which is the
 * new coordinate minus the transformed old one. The file tests run on a temporary folder, with a
 * scripted asker recording the messages that reading and reporting raise. Changing coefficients by
 * hand leaves stored residuals as they were until they are computed again.
 */
#include "geodesy/affine.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// East is a1*x + b1*y + c1 and north is b2*x + a2*y + c2, so a2 multiplies the northing and b2 the
// easting. Brace lists follow the declared order, a2 before b2.
struct tcoeffs {
    double a1, b1, c1, a2, b2, c2;
};

// Pairs whose new points are the exact image of the old ones.
void addexact(taffinetrans &t, const tcoeffs &k, const std::vector<std::pair<double, double>> &old)
{
    int n = 0;
    for (auto [x, y] : old) {
        const double X = k.a1 * x + k.b1 * y + k.c1, Y = k.b2 * x + k.a2 * y + k.c2;
        // The constructor takes name, old east, old north, new east, new north. Names count from 1
        // while point() counts from 0.
        t.addpoint(new ttranspoint(std::to_string(++n), x, y, X, Y));
    }
}

// The shifts get a tolerance 1e5 times wider, since a tiny error in a factor grows with the size
// of the coordinates: 1e-9 for the factors allows 1e-4 in c1 and c2. A tolerance of 0 demands
// exact values.
void expectcoeffs(const taffinetrans &t, const tcoeffs &k, double tol)
{
    EXPECT_NEAR(t.a1, k.a1, tol);
    EXPECT_NEAR(t.b1, k.b1, tol);
    EXPECT_NEAR(t.c1, k.c1, tol * 1e5);
    EXPECT_NEAR(t.a2, k.a2, tol);
    EXPECT_NEAR(t.b2, k.b2, tol);
    EXPECT_NEAR(t.c2, k.c2, tol * 1e5);
}

constexpr tcoeffs identity{1, 0, 0, 1, 0, 0};

class AffineFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = kvtest::uniquetempdir("kv_affine");
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The stream is a temporary, destroyed at the end of its statement, so the text is flushed and
    // closed before the path is returned. Binary mode keeps the line ends as the test spells them.
    std::string file(const std::string &name, const std::string &text)
    {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    std::string read(const std::string &name)
    {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir;
    // Must stay declared before scope, which takes its address: members are built in this order
    // and destroyed in reverse.
    tscriptedasker asker;
    taskerscope scope{&asker};
};

} // namespace

TEST(AffineFit, ExactPairsRecoverTheTransformation)
{
    // A rotation by 0.3 radians with scale 1.0001. A Helmert case must have a1 equal to a2 and b1
    // equal to -b2, or no exact fit exists.
    const double c = std::cos(0.3) * 1.0001, s = std::sin(0.3) * 1.0001;
    const std::vector<std::pair<double, double>> spread = {
        {1000.5, 2000.25}, {25000, 3000}, {12000, 41000}, {-3000, 27000}, {8000, 9000}};
    // Each pair gives two equations, so the six affine coefficients need three pairs and the four
    // of a Helmert fit need two; the smallest cases sit at those limits.
    struct tcase {
        const char *what;
        uint8_t kind;
        tcoeffs k;
        std::vector<std::pair<double, double>> old;
    } cases[] = {
        {"affine, five points",
         taffinetrans::affine,
         {1.0002, 0.003, 150.5, 0.9997, -0.002, -320.25},
         spread},
        {"affine, three points",
         taffinetrans::affine,
         {0.5, -0.25, 10, 2, 0.75, 99},
         {{0, 0}, {100, 0}, {0, 50}}},
        {"helmert, rotation and scale", taffinetrans::helmert, {c, s, 512345.5, c, -s, -77.125}, spread},
        {"helmert, two pairs shifted",
         taffinetrans::helmert,
         {1, 0, 12.5, 1, 0, -7.25},
         {{100, 200}, {300, 900}}},
    };
    for (const tcase &tc : cases) {
        SCOPED_TRACE(tc.what);
        taffinetrans t;
        t.kind = tc.kind;
        addexact(t, tc.k, tc.old);
        EXPECT_TRUE(t.AffineTransform());
        expectcoeffs(t, tc.k, 1e-9);
        for (int32_t i = 0; i < t.points.count(); ++i) {
            EXPECT_NEAR(t.point(i)->erreast, 0, 1e-6);
            EXPECT_NEAR(t.point(i)->errnorth, 0, 1e-6);
        }
    }
}

TEST(AffineFit, ResidualsOfALeastSquaresFit)
{
    // A shear is no similarity: the Helmert fit leaves residuals, which
    // balance out around the centroid, and a pair left out still gets its own.
    taffinetrans t;
    t.kind = taffinetrans::helmert;
    // The best similarity takes half the shear, b1 = 0.005 and b2 = -0.005. At 50 from the
    // centroid that leaves 0.01*50 - 0.005*50 = 0.25 in east, well above the 0.1 asked below.
    addexact(t, {1, 0.01, 0, 1, 0, 0}, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    // Far off the other four, this pair would drag the fit if it counted. The fit takes its old
    // point to about (50.5, 50), leaving an east residual near 949.5.
    t.addpoint(new ttranspoint("5", 50, 50, 1000, 1000));
    t.point(4)->used = false;
    ASSERT_TRUE(t.AffineTransform());
    EXPECT_EQ(t.usedcount(), 4);
    double se = 0, sn = 0, worst = 0;
    for (int32_t i = 0; i < 4; ++i) {
        se += t.point(i)->erreast;
        sn += t.point(i)->errnorth;
        worst = std::max(worst, std::fabs(t.point(i)->erreast));
    }
    EXPECT_NEAR(se, 0, 1e-9);
    EXPECT_NEAR(sn, 0, 1e-9);
    EXPECT_GT(worst, 0.1);
    double x = 50, y = 50;
    t.applypointd(x, y);
    EXPECT_DOUBLE_EQ(t.point(4)->erreast, 1000 - x);
    EXPECT_DOUBLE_EQ(t.point(4)->errnorth, 1000 - y);
    EXPECT_GT(t.point(4)->erreast, 900);
}

// A failed fit must leave the identity and finite residuals, which are then plainly new minus old.
// No pairs at all counts as solved.
TEST(AffineFit, DegenerateInputsFailToTheIdentity)
{
    struct tcase {
        const char *what;
        uint8_t kind;
        std::vector<std::pair<double, double>> old;
        int unused; // index of a pair left out, or -1
        bool solved;
    } cases[] = {
        {"no pairs", taffinetrans::affine, {}, -1, true},
        {"affine, one pair", taffinetrans::affine, {{10, 20}}, -1, false},
        {"affine, two pairs", taffinetrans::affine, {{10, 20}, {500, 700}}, -1, false},
        {"affine, three on a line", taffinetrans::affine, {{0, 0}, {100, 100}, {250, 250}}, -1, false},
        {"affine, on a line far out",
         taffinetrans::affine,
         {{81234.1, 45678.3}, {81334.1, 45778.3}, {85234.1, 49678.3}},
         -1,
         false},
        {"affine, third point left out", taffinetrans::affine, {{0, 0}, {100, 0}, {0, 100}}, 2, false},
        {"helmert, one pair", taffinetrans::helmert, {{10, 20}}, -1, false},
        {"helmert, coincident", taffinetrans::helmert, {{10, 20}, {10, 20}}, -1, false},
        {"helmert, overflowing sums", taffinetrans::helmert, {{1e300, 1e300}, {-1e300, -1e300}}, -1, false},
    };
    for (const tcase &tc : cases) {
        SCOPED_TRACE(tc.what);
        taffinetrans t;
        t.kind = tc.kind;
        // Values unlike the identity, so that a fit which returns without resetting them is
        // noticed.
        t.a1 = t.b1 = t.c1 = t.a2 = t.b2 = t.c2 = 7;
        addexact(t, {2, 0.5, 1000, 3, -0.5, 2000}, tc.old);
        if (tc.unused >= 0)
            t.point(tc.unused)->used = false;
        EXPECT_EQ(t.AffineTransform(), tc.solved);
        expectcoeffs(t, identity, 0);
        for (int32_t i = 0; i < t.points.count(); ++i) {
            EXPECT_TRUE(std::isfinite(t.point(i)->erreast));
            EXPECT_DOUBLE_EQ(t.point(i)->erreast, t.point(i)->neweast - t.point(i)->oldeast);
        }
    }
}

// Unlike a degenerate fit, an unknown kind fails without resetting the coefficients, yet the
// residuals are still computed: old east 100 goes to 2*100 = 200, against a new east of 101.
TEST(AffineFit, UnknownKindKeepsTheCoefficients)
{
    taffinetrans t;
    t.kind = 2;
    t.a1 = 2, t.c2 = 5;
    addexact(t, {1, 0, 1, 1, 0, 1}, {{0, 0}, {100, 0}, {0, 100}});
    EXPECT_FALSE(t.AffineTransform());
    EXPECT_EQ(t.a1, 2);
    EXPECT_EQ(t.c2, 5);
    EXPECT_DOUBLE_EQ(t.point(1)->erreast, 101 - 200);
}

TEST(AffineFit, ApplyAndFollowTheMap)
{
    taffinetrans t;
    EXPECT_EQ(t.kind, taffinetrans::affine);
    EXPECT_EQ(t.scaleeast, 1);
    EXPECT_EQ(t.scalenorth, 1);
    t.a1 = 2, t.b1 = 3, t.c1 = 5, t.a2 = 7, t.b2 = 11, t.c2 = 13;
    double x = 1, y = 10;
    t.applypointd(x, y);
    EXPECT_EQ(x, 2 * 1 + 3 * 10 + 5);
    EXPECT_EQ(y, 11 * 1 + 7 * 10 + 13);
    float fx = 1, fy = 10;
    t.applypoint(fx, fy);
    EXPECT_EQ(fx, 37.0f);
    EXPECT_EQ(fy, 94.0f);

    // After the map has moved, the old points move with it and fit anew.
    addexact(t, {2, 3, 5, 7, 11, 13}, {{0, 0}, {100, 0}, {0, 100}});
    // Old point (100, 0) becomes (2*100 + 5, 11*100 + 13) = (205, 1113), which is its new point,
    // so the next fit finds the identity.
    t.updatepoints();
    EXPECT_EQ(t.point(1)->oldeast, 205);
    EXPECT_EQ(t.point(1)->oldnorth, 1113);
    // The residuals use the coefficients still in force.
    EXPECT_EQ(t.point(1)->erreast, t.point(1)->neweast - (2 * 205 + 3 * 1113 + 5));
    ASSERT_TRUE(t.AffineTransform());
    expectcoeffs(t, identity, 1e-12);
}

// File columns are name, north, east, north, east, while the offsets are passed east first. Full
// coordinates lose the offsets, 8512345 - 8000000 = 512345, and already reduced ones stay as they
// are.
TEST_F(AffineFiles, ReadPointsFullAndRelative)
{
    struct tcase {
        const char *what;
        std::string text;
        double east; // old East of the first pair after reading
    } cases[] = {
        {"full",
         "3\r\n1 4650000.000 8512345.000 4650010.000 8512355.000\r\n"
         "2 4651000 8513345 4651010 8513355 extra\r\n7\t4650000 8514345 4650010 8514355\r\n",
         512345},
        {"relative",
         "3 pairs\n12 50000 512345.000 50010 512355\n4 51000 513345 51010 513355\n"
         "007 50000 514345 50010 514355\n\n",
         512345},
    };
    for (const tcase &tc : cases) {
        SCOPED_TRACE(tc.what);
        taffinetrans t;
        // Replaced by the reading, hence three pairs below and not four.
        t.addpoint(new ttranspoint("old", 0, 0, 0, 0));
        EXPECT_TRUE(t.readpoints(file("pairs.txt", tc.text), 8000000, 4600000));
        ASSERT_EQ(t.points.count(), 3);
        EXPECT_EQ(t.point(0)->oldeast, tc.east);
        EXPECT_EQ(t.point(0)->oldnorth, 50000);
        EXPECT_EQ(t.point(0)->newnorth, 50010);
        EXPECT_EQ(t.point(0)->neweast, tc.east + 10);
        EXPECT_TRUE(t.point(2)->used);
        // A pure shift of three points: the fit follows.
        EXPECT_NEAR(t.c1, 10, 1e-6);
        EXPECT_NEAR(t.c2, 10, 1e-6);
    }
    taffinetrans t;
    // The name is read as a number and loses its leading zeros. One pair cannot settle an affine
    // fit, but that raises no message.
    t.readpoints(file("n.txt", "1\n007 1 2 3 4\n"), 0, 0);
    EXPECT_EQ(t.point(0)->name, "7");
    EXPECT_TRUE(asker.asked().empty());
}

// A missing file counts as success and keeps the old pairs, silently.
TEST_F(AffineFiles, ReadPointsMissingAndBadFiles)
{
    taffinetrans t;
    t.addpoint(new ttranspoint("keep", 1, 2, 3, 4));
    EXPECT_TRUE(t.readpoints((dir / "none.txt").string(), 0, 0));
    EXPECT_EQ(t.points.count(), 1);
    EXPECT_TRUE(asker.asked().empty());

    // A line that is not a pair ends the reading; the pairs before it stay.
    EXPECT_FALSE(
        t.readpoints(file("bad.txt", "2\n1 0 0 10 10\n2 100 0 110 10\n3 x 5 6 7\n4 0 100 10 110\n"), 0, 0));
    ASSERT_EQ(t.points.count(), 2);
    EXPECT_EQ(t.point(1)->name, "2");
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_NE(asker.asked()[0].text.find(", ред 4"_w), std::string::npos);

    for (const char *text : {"", "title\n1 0 0 1 1\n", "1\n1 2 3\n"}) {
        SCOPED_TRACE(text);
        taffinetrans u;
        u.addpoint(new ttranspoint("keep", 1, 2, 3, 4));
        // The asker is shared by the whole test, so earlier messages must go before counting this
        // one.
        asker.clear();
        EXPECT_FALSE(u.readpoints(file("short.txt", text), 0, 0));
        EXPECT_EQ(asker.asked().size(), 1u);
    }
}

TEST_F(AffineFiles, ReportIsAppended)
{
    taffinetrans t;
    t.addpoint(new ttranspoint("1", 100, 200, 110.5, 195.25));
    t.addpoint(new ttranspoint("1234567", 300, 400, 310.5, 395.25));
    t.addpoint(new ttranspoint("9", 0, 0, 0, 0));
    t.point(2)->used = false;
    t.a1 = 1, t.b1 = 0, t.c1 = 10, t.a2 = 1, t.b2 = 0, t.c2 = -5;
    // No fit runs here, so the residuals must be computed from the coefficients set by hand: east
    // 110.5 - (100 + 10) = 0.5, north 195.25 - (200 - 5) = 0.25.
    t.residuals();
    const std::string name = (dir / "map.af").string();
    // Here the north offset comes first, the reverse of readpoints. The offsets are added back,
    // 195.25 + 4600000 = 4600195.25, and the unused third pair is not printed.
    ASSERT_TRUE(t.report(name, 4600000, 8500000));
    const std::string one =
        std::string("\r\nГрешки на афинната трансформация "_w) + todaytext() + "\r\n" +
        std::string("Номер    Нови координати           Стари координати            Разлика\r\n"_w) +
        "     1   4600195.25   8500110.50   4600200.00   8500100.00    0.2500     0.5000\r\n"
        "1234567   4600395.25   8500310.50   4600400.00   8500300.00    0.2500     0.5000\r\n"
        "a1=       1.00   b1=   0.000000   c1=  10.000000\r\n"
        "a2=       1.00   b2=   0.000000   c2=  -5.000000\r\n";
    EXPECT_EQ(read("map.af"), one);
    ASSERT_TRUE(t.report(name, 4600000, 8500000));
    EXPECT_EQ(read("map.af"), one + one);

    EXPECT_FALSE(t.report((dir / "nofolder" / "map.af").string(), 0, 0));
    EXPECT_EQ(asker.asked().size(), 1u);
}
