// The raster object: pixel mapping, the fit through the reference points and
// its refusals, moving and scaling, and the stream record.
#include "mapdoc/raster/bit.h"

#include "foundation/cp1251.h"
#include "geodesy/cstransform.h"
#include "geodesy/csystem.h"
#include "geodesy/transtable.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/raster/rasterio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{

// The fields stand in the order a braced list fills them: pixel column and row, then map east and
// north. Four values leave used at 1, so the point takes part in the fit; a fifth value of 0 keeps
// it out, as in {5, 5, 30, 40, 0}.
struct tpoint {
    int32_t x, y;
    float e, n;
    uint8_t used = 1;
};

// The pixel size is set after construction, so calcmapping has to run after it: the scales come
// from the size and the bounds together.
std::unique_ptr<tbit> raster(tfloatrect rect, int32_t w, int32_t h, std::initializer_list<tpoint> points = {})
{
    auto r = std::make_unique<tbit>(rect, nullptr, "/maps/orto.tif");
    r->width = w;
    r->height = h;
    r->calcmapping();
    for (const tpoint &p : points) {
        // The flag is set through the reference that add returns, so it reaches the stored point.
        trefpoint &rp = r->refpoints.add(trefpoint(p.x, p.y, p.e, p.n, r.get()));
        rp.participates = p.used;
    }
    return r;
}

TEST(BitMapping, PixelsAndMapPointsMeetAtTheCorners)
{
    struct tcase {
        tfloatrect bounds;
        int32_t w, h;
        // Scales are pixels per map unit: 1000 pixels over 2000 units give 0.5. The vertical one
        // is negative because rows count downwards while north grows upwards.
        float sx, sy;
        int32_t col, row; // a pixel and where it lies on the map
        float e, n;
    };
    // In the third case pixel (200, 400) lies 200 / 2 = 100 right of the left edge 100 and 400 / 2
    // = 200 below the top edge 600, at (200, 400). The fourth is too narrow to divide by and the
    // expected scale of 100 takes its width as 1; the fifth has no pixels and is scaled as if it
    // had one, 1 / 50.
    const tcase cases[] = {
        {floatrect(0, 0, 2000, 1000), 1000, 500, 0.5f, -0.5f, 0, 0, 0, 1000},
        {floatrect(0, 0, 2000, 1000), 1000, 500, 0.5f, -0.5f, 1000, 500, 2000, 0},
        {floatrect(100, 200, 300, 600), 400, 800, 2, -2, 200, 400, 200, 400},
        // No extent and no pixels: the mapping stays finite.
        {floatrect(10, 20, 10.00005f, 21), 100, 1, 100, -1, 0, 0, 10, 21},
        {floatrect(0, 0, 50, 50), 0, 0, 1 / 50.0f, -1 / 50.0f, 1, 1, 50, 0},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " on " << c.bounds.Right);
        auto r = raster(c.bounds, c.w, c.h);
        EXPECT_FLOAT_EQ(r->scalex, c.sx);
        EXPECT_FLOAT_EQ(r->scaley, c.sy);
        float e = 0, n = 0;
        r->pixeltomap(c.col, c.row, e, n);
        EXPECT_NEAR(e, c.e, 1e-3);
        EXPECT_NEAR(n, c.n, 1e-3);
        // Starting from -1, an expected pixel 0 passes only if maptopixel really writes it.
        int32_t col = -1, row = -1;
        r->maptopixel(c.e, c.n, col, row);
        EXPECT_EQ(col, c.col);
        EXPECT_EQ(row, c.row);
    }
}

TEST(BitMapping, RoundsHalvesToEvenAndMapsRectanglesNorthUp)
{
    auto r = raster(floatrect(0, 0, 2000, 1000), 1000, 500);
    int32_t col = 0, row = 0;
    // Rounding halves upwards would give 3 and 1 here.
    r->maptopixel(5, 999, col, row); // 2.5 and 0.5
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 0);
    // The even neighbours now lie above, so cutting off the fraction would fail where it passed
    // the check before.
    r->maptopixel(7, 997, col, row); // 3.5 and 1.5
    EXPECT_EQ(col, 4);
    EXPECT_EQ(row, 2);
    // The map rectangle lists left, bottom, right, top, the pixel one left, top, right, bottom.
    // North 500 becomes row (1000 - 500) * 0.5 = 250 and north 100 becomes row 450, so the
    // vertical edges change places.
    EXPECT_EQ(r->maprecttopixel(floatrect(200, 100, 600, 500)), (tpixelrect{100, 250, 300, 450}));
}

// Map coordinates made from pixels by a known transformation, in the fit's
// own pixel frame (x = column, y = height - 1 - row).
tpoint mapped(int32_t x, int32_t y, int32_t h, double a1, double b1, double c1, double b2, double a2,
              double c2)
{
    // With h = 400 the bottom row 399 becomes 0 and row 20 becomes 379, so fy grows northwards as
    // the map does.
    const double fy = h - 1 - y;
    return {x, y, static_cast<float>(a1 * x + b1 * fy + c1), static_cast<float>(b2 * x + a2 * fy + c2)};
}

TEST(BitFit, RecoversTheTransformationThroughTheReferencePoints)
{
    struct tcase {
        const char *name;
        uint8_t helmert;
        // East is a1 * x + b1 * y + c1 and north is b2 * x + a2 * y + c2, hence b2 before a2, as
        // in the parameters of mapped.
        double a1, b1, c1, b2, a2, c2;
    };
    // A Helmert fit can only return a1 = a2 and b1 = -b2, so its cases keep to that: 2, -0.5 and
    // 0.5, 2. The shear case breaks the rule and is left to the affine fit.
    const tcase cases[] = {
        {"shift, affine", 0, 1, 0, 500, 0, 1, -300},
        {"shift, Helmert", 1, 1, 0, 500, 0, 1, -300},
        {"shear and scale, affine", 0, 2, 0.25, 100, -0.5, 3, 40},
        {"similarity, Helmert", 1, 2, -0.5, 100, 0.5, 2, -50},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t h = 400;
        // Four points are more than either fit needs, three for the affine and two for the
        // Helmert, so zero residuals show that the points agree and not merely that the equations
        // were solved.
        auto r = raster(floatrect(0, 0, 800, 400), 800, h,
                        {mapped(0, 0, h, c.a1, c.b1, c.c1, c.b2, c.a2, c.c2),
                         mapped(700, 20, h, c.a1, c.b1, c.c1, c.b2, c.a2, c.c2),
                         mapped(300, 390, h, c.a1, c.b1, c.c1, c.b2, c.a2, c.c2),
                         mapped(650, 300, h, c.a1, c.b1, c.c1, c.b2, c.a2, c.c2)});
        r->helmert = c.helmert;
        ASSERT_EQ(r->fit(false), tfitresult::fitted);
        EXPECT_EQ(r->participating, 4);
        EXPECT_NEAR(r->a1, c.a1, 1e-6);
        EXPECT_NEAR(r->b1, c.b1, 1e-6);
        EXPECT_NEAR(r->a2, c.a2, 1e-6);
        EXPECT_NEAR(r->b2, c.b2, 1e-6);
        EXPECT_NEAR(r->c1, c.c1, 1e-3);
        EXPECT_NEAR(r->c2, c.c2, 1e-3);
        for (int32_t i = 0; i < r->refpoints.count(); ++i) {
            EXPECT_NEAR(r->refpoints.at(i).residualeast, 0, 1e-3);
            EXPECT_NEAR(r->refpoints.at(i).residualnorth, 0, 1e-3);
        }
        double e = 0, n = 0;
        // affinemap takes the fit's own frame, so row 20 of point 1 is handed over as 399 - 20 =
        // 379.
        r->affinemap(700, h - 1 - 20, e, n);
        EXPECT_NEAR(e, r->refpoints.at(1).east, 1e-3);
        EXPECT_NEAR(n, r->refpoints.at(1).north, 1e-3);
    }
}

TEST(BitFit, TooFewOrSingularPointsLeaveTheFitAsItWas)
{
    struct tcase {
        const char *name;
        uint8_t helmert;
        std::initializer_list<tpoint> points;
        tfitresult result;
    };
    // Two participating points pass the count even for the affine fit, which then fails as
    // singular; below two the result is toofew. The line case holds pixels (0, 0), (100, 50) and
    // (300, 150), where the row is half the column throughout.
    const tcase cases[] = {
        {"no point", 0, {}, tfitresult::toofew},
        {"one participating", 1, {{0, 0, 10, 20}, {5, 5, 30, 40, 0}}, tfitresult::toofew},
        {"affine through two", 0, {{0, 0, 10, 20}, {100, 50, 30, 40}}, tfitresult::singular},
        {"affine through a line",
         0,
         {{0, 0, 1, 2}, {100, 50, 30, 40}, {300, 150, 90, 80}},
         tfitresult::singular},
        {"affine, one column", 0, {{7, 0, 1, 2}, {7, 50, 30, 40}, {7, 90, 90, 80}}, tfitresult::singular},
        {"Helmert through one pixel twice", 1, {{4, 4, 1, 2}, {4, 4, 30, 40}}, tfitresult::singular},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = raster(floatrect(0, 0, 400, 200), 400, 200, c.points);
        r->helmert = c.helmert;
        // Six different values, so that a coefficient overwritten or swapped by a refused fit
        // shows up. The residuals get a 9 for the same purpose.
        r->a1 = 7, r->b1 = 6, r->c1 = 5, r->a2 = 4, r->b2 = 3, r->c2 = 2;
        for (int32_t i = 0; i < r->refpoints.count(); ++i)
            r->refpoints.at(i).residualeast = r->refpoints.at(i).residualnorth = 9;
        EXPECT_EQ(r->fit(false), c.result);
        EXPECT_EQ(std::vector<double>({r->a1, r->b1, r->c1, r->a2, r->b2, r->c2}),
                  std::vector<double>({7, 6, 5, 4, 3, 2}));
        for (int32_t i = 0; i < r->refpoints.count(); ++i) {
            EXPECT_EQ(r->refpoints.at(i).residualeast, 9);
            EXPECT_EQ(r->refpoints.at(i).residualnorth, 9);
        }
    }
}

TEST(BitFit, HelmertThroughTwoPointsGivesEveryPointResiduals)
{
    // The third point does not take part and is 10 east of where the fit puts it.
    auto r = raster(floatrect(0, 0, 400, 200), 400, 200,
                    {{0, 199, 100, 100}, {100, 199, 200, 100}, {50, 149, 160, 150, 0}});
    r->helmert = 1;
    // In the fit's frame rows 199 and 149 are 0 and 50. The two participating points give a plain
    // shift by (100, 100), so the fit puts the third at (150, 150).
    ASSERT_EQ(r->fit(false), tfitresult::fitted);
    EXPECT_EQ(r->participating, 2);
    EXPECT_NEAR(r->a1, 1, 1e-9);
    EXPECT_NEAR(r->b1, 0, 1e-9);
    // A residual is the fitted position less the stored one: 150 - 160 = -10.
    EXPECT_NEAR(r->refpoints.at(2).residualeast, -10, 1e-4);
    EXPECT_NEAR(r->refpoints.at(2).residualnorth, 0, 1e-4);
}

TEST(BitFit, RotationTurnsAboutTheSecondPoint)
{
    // Mapped positions run east from the second to the third point; the map
    // positions run north: a quarter turn.
    auto r = raster(floatrect(0, 0, 400, 200), 400, 200,
                    {{0, 0, 0, 0}, {100, 100, 0, 0}, {200, 100, 0, 100}, {300, 50, 5, 5}});
    // Bounds and pixels are both 400 by 200, so the scale is 1 and the second and third pixels map
    // to (100, 100) and (200, 100).
    ASSERT_EQ(r->fit(true), tfitresult::fitted);
    float mx2 = 0, my2 = 0, mx3 = 0, my3 = 0;
    r->pixeltomap(100, 100, mx2, my2);
    r->pixeltomap(200, 100, mx3, my3);
    double e = 0, n = 0;
    // After a rotation fit affinemap is fed map coordinates from pixeltomap, not columns and rows
    // as after fit(false).
    r->affinemap(mx2, my2, e, n);
    EXPECT_NEAR(e, mx2, 1e-3);
    EXPECT_NEAR(n, my2, 1e-3);
    r->affinemap(mx3, my3, e, n);
    EXPECT_NEAR(e, mx2, 1e-3);
    // The third point swings from (200, 100) to (100, 200), keeping its distance of 100 from the
    // second.
    EXPECT_NEAR(n, my2 + (mx3 - mx2), 1e-3);

    // With two participating points nothing changes.
    r->refpoints.at(3).participates = r->refpoints.at(2).participates = 0;
    // A marker value, which a refused rotation has to leave in place.
    r->a1 = 42;
    EXPECT_EQ(r->fit(true), tfitresult::toofew);
    EXPECT_EQ(r->a1, 42);
}

TEST(BitPlacement, MovesAndScalesBoundsPointsAndTiles)
{
    auto r = raster(floatrect(0, 0, 200, 100), 400, 200, {{10, 20, 50, 60}});
    r->visible = 0; // no cache file to follow
    r->tiles.add(std::make_unique<tbitrect>(floatrect(0, 50, 100, 100), r.get(), ""));

    // The current rectangle changes nothing.
    ASSERT_TRUE(r->setposition(floatrect(0, 0, 200, 100)));
    EXPECT_TRUE(r->bounds.equals(floatrect(0, 0, 200, 100)));
    EXPECT_EQ(r->refpoints.at(0).east, 50);
    EXPECT_TRUE(r->tiles.at(0).bounds.equals(floatrect(0, 50, 100, 100)));

    // Twice as wide, moved by (1000, 2000): everything follows the corner.
    ASSERT_TRUE(r->setposition(floatrect(1000, 2000, 1400, 2100)));
    EXPECT_TRUE(r->bounds.equals(floatrect(1000, 2000, 1400, 2100)));
    // East is stretched about the left edge and then moved: 50 * 400 / 200 + 1000 = 1100. The
    // height stays 100, so north is only moved, 60 + 2000.
    EXPECT_EQ(r->refpoints.at(0).east, 1100);
    EXPECT_EQ(r->refpoints.at(0).north, 2060);
    EXPECT_TRUE(r->tiles.at(0).bounds.equals(floatrect(1000, 2050, 1200, 2100)));
    // Pixel positions belong to the image and do not follow the bounds.
    EXPECT_EQ(r->refpoints.at(0).pixelx, 10);
    float e = 0, n = 0;
    // The far pixel corner lands on the new right and bottom edges, so setposition has also
    // renewed the scales.
    r->pixeltomap(400, 200, e, n);
    EXPECT_FLOAT_EQ(e, 1400);
    EXPECT_FLOAT_EQ(n, 2000);

    // Unlike setposition, MoveTo leaves the right edge where it was.
    r->MoveTo(5, 6);
    float x = 0, y = 0;
    r->GetPos(x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(r->bounds.Right, 1400);
}

TEST(BitPlacement, NearestReferencePointOfAVisibleRaster)
{
    // Pixels (0, 0) and (200, 0) lie at (0, 100) and (100, 100) on the map.
    auto r = raster(floatrect(0, 0, 100, 100), 200, 200, {{200, 0, 0, 0}, {0, 0, 0, 0}, {200, 0, 0, 0}});
    // best goes in as the distance to beat and comes out as the one found, so a caller can pass it
    // on from raster to raster. The stored map positions are zero here: distances are taken from
    // the mapped pixels.
    float best = 1e38f;
    EXPECT_EQ(r->nearestrefpoint(50, 100, best), &r->refpoints.at(0)) << "the first of equal distances";
    EXPECT_FLOAT_EQ(best, 50);
    best = 10;
    EXPECT_EQ(r->nearestrefpoint(50, 100, best), nullptr) << "not nearer than the best so far";
    r->visible = 0;
    best = 1e38f;
    EXPECT_EQ(r->nearestrefpoint(100, 100, best), nullptr);
}

TEST(BitPlacement, ReferencePointsChangeSystemAroundTheOwnersOrigin)
{
    // The coordinate systems must be started before the first transformation and ended after the
    // last.
    startcoordsystems();
    tafile map;
    map.originx = 8500000;
    map.originy = 4700000;
    tbit r(floatrect(0, 0, 100, 100), &map, "orto.tif");
    r.refpoints.add(trefpoint(3, 4, 1000, 2000, &r));

    r.transformrefpoints(cs1950z8, cs1950z8);
    EXPECT_EQ(r.refpoints.at(0).east, 1000);
    EXPECT_EQ(r.refpoints.at(0).north, 2000);

    // Reference points are kept relative to the owner's origin, so 1000 and 2000 stand for 8501000
    // and 4702000. The transformation needs these full values, and the same origin is taken off
    // again afterwards.
    tmapxy absolute{8501000, 4702000};
    ASSERT_TRUE(transformpoint(cs1950z8, cs1950z9, absolute));
    r.transformrefpoints(cs1950z8, cs1950z9);
    EXPECT_NEAR(r.refpoints.at(0).east, absolute.x - 8500000, 0.1);
    EXPECT_NEAR(r.refpoints.at(0).north, absolute.y - 4700000, 0.1);
    EXPECT_GT(std::fabs(r.refpoints.at(0).east - 1000), 1000) << "a zone change moves the point far";
    r.transformrefpoints(cs1950z9, cs1950z8);
    EXPECT_NEAR(r.refpoints.at(0).east, 1000, 0.1);
    EXPECT_NEAR(r.refpoints.at(0).north, 2000, 0.1);
    EXPECT_EQ(r.refpoints.at(0).pixelx, 3);
    EXPECT_EQ(r.refpoints.at(0).pixely, 4);
    endcoordsystems();
}

// The stored bytes serve as a snapshot, so two states of a raster compare as two strings.
std::string record(const tbit &r)
{
    std::string out;
    r.store(out);
    return out;
}

TEST(BitRecord, RoundTripsAndRefusesEveryShortRecord)
{
    // The second point lies outside the 10 by 10 image, with a negative column: the record must
    // carry such values unchanged.
    auto r =
        raster(floatrect(-1.5f, 2, 300.25f, 400), 10, 10, {{1, 2, 3.5f, 4.5f}, {-7, 80000, -1e6f, 2e6f, 0}});
    r->setfilename(std::string("C:\\карти\\Орто.tif"_w));
    r->visible = 0;
    r->range = {3, 9};
    const std::string bytes = record(*r);
    // 18 bytes of bounds and scale range, 4 of name length, the name, 1 visible flag, 4 of point
    // count, then 17 for each point: two pixel integers, two map floats and the participation
    // byte.
    ASSERT_EQ(bytes.size(), 18u + 4 + r->filename().size() + 1 + 4 + 2 * 17);

    std::istringstream in(bytes);
    trasterin reader(in);
    tbit back(tfloatrect{}, nullptr, "");
    ASSERT_TRUE(back.load(reader));
    EXPECT_EQ(reader.left(), 0u);
    EXPECT_EQ(record(back), bytes);
    EXPECT_EQ(back.filenameonly(), "Орто.tif"_w);
    EXPECT_EQ(back.refpoints.at(1).participates, 0);
    // Loaded points must belong to the raster that loaded them, not to the one that stored them.
    EXPECT_EQ(back.refpoints.at(1).owner, &back);

    const std::string before = record(back);
    // The raster already holds a complete record, so load has to finish reading before it changes
    // a member; a cut in the last point would otherwise leave the earlier fields replaced.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::istringstream shortin(bytes.substr(0, n));
        trasterin shortreader(shortin);
        EXPECT_FALSE(back.load(shortreader)) << n;
        EXPECT_EQ(record(back), before) << "a damaged record changes nothing";
    }
    // A point count far beyond the bytes is refused before anything is made.
    std::string huge = bytes;
    const std::size_t countat = 18 + 4 + r->filename().size() + 1;
    // The count is stored low byte first, so this sets its top byte and turns 2 into 0x7f000002,
    // over two billion points.
    huge[countat + 3] = 0x7f;
    std::istringstream hugein(huge);
    trasterin hugereader(hugein);
    EXPECT_FALSE(back.load(hugereader));
}

} // namespace
