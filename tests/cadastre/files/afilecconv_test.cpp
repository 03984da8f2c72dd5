// Converting a whole cadastral map file to another coordinate system: every
// kind of coordinate follows the table's conversion of single points, the
// origin moves in whole 100000s, and the exact projections agree with cs2cs.
#include "cadastre/files/afilec.h"
#include "cadastre/files/cadservice.h"
#include "foundation/realcanvas.h"
#include "geodesy/cstransform.h"
#include "geodesy/csystem.h"
#include "geodesy/transtable.h"
#include "mapdoc/edit/maptrans.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/services/cadids.h"
#include "tests/cadastre/files/cadmapfixture.h"
#include "tests/support/cs2cs.h"

#include <fstream>
#include <random>

namespace
{

using namespace cadmaptest;

// A stand-in entry with chosen centres: its shift is target minus source.
class tcentredentry : public tcstransform
{
  public:
    tcentredentry(tnortheast source, tnortheast target) { setcentres(source, target); }
};

// Each test gets a fresh file m.a. points() flattens its coordinates into one list, so a test
// takes the list before and after a conversion and compares it entry by entry.
class CadConvTest : public cadfiletest::cadfiletest
{
  protected:
    CadConvTest()
    {
        startcoordsystems();
        inittranstables();
        f->setzeml("12345");
    }

    // The file's points as absolute coordinates, in a fixed order: lines,
    // label points, texts, signs, control points, corners.
    std::vector<tmapxy> points() const
    {
        // The lists from before and after are matched by index, so the containers walked here have
        // to keep their iteration order through a conversion, even where the turn changes the
        // order by x.
        std::vector<tmapxy> out;
        // Adding the origin makes values comparable across a change of origin: local 100 at
        // 8600000 and local -99900 at 8700000 both give 8600100.
        const auto add = [&](double x, double y) { out.push_back({x + f->originx, y + f->originy}); };
        for (int32_t t = 0; t < cadfiles::tafilec::linetypecount; ++t)
            for (const tline *l = f->lines(t).head; l; l = l->next)
                for (int32_t i = l->firstpoint; i <= l->lastpoint; ++i)
                    add(l->pointat(i).x, l->pointat(i).y);
        for (const auto &z : f->zemls())
            for (int32_t i = 1; i <= z->layercount(); ++i) {
                add(z->layer(i).pointx, z->layer(i).pointy);
                for (int32_t k = 0; k < z->layer(i).contours().count(); ++k) {
                    const tcontour *c = z->layer(i).contours().at<tcontour>(k);
                    add(c->labelx, c->labely);
                    // Only this pair is listed. cadx1 and cady1 stay out because they are left
                    // unset and have to remain 0.
                    add(c->cadx2, c->cady2);
                }
            }
        for (int32_t s = 0; s < cadfiles::tafilec::textstylecount; ++s)
            for (const ttext *t : f->texts(s))
                add(t->x(), t->y());
        for (int32_t n = 0; n < cadfiles::tafilec::signcount; ++n)
            for (const tsign &s : f->signs(n))
                add(s.x(), s.y());
        for (int32_t b = 0; b < cadfiles::tafilec::pointbuckets; ++b)
            for (const tpnt *p : f->points(b))
                add(p->x, p->y);
        // The corners have to stay last, because the extents check drops the final four entries to
        // leave them out.
        for (const auto &[x, y] : f->corners)
            add(x, y);
        return out;
    }

    // One of each kind of element within a few kilometres of the origin.
    void fill()
    {
        addline(*f, {{100, 200}, {2500, 300}, {4000, -1500}}, 1, 0x7FFF);
        tcontour *c = addsquare(*f, cadfiles::lkke, makenomketext(1, 1, 0), -3000, 1000, 800);
        c->cadx2 = 10;
        c->cady2 = 20;
        // The layer keeps a point of its own.
        f->zemls()[0]->layer(1).pointx = 1500;
        f->zemls()[0]->layer(1).pointy = -700;
        ttext *t = nullptr;
        newtextat(t, "12", 10, 0, 700, -800, 0, 0);
        f->addtext(t, 10);
        tsign *s = nullptr;
        newsignat(s, 4, -1200, 2200, 0);
        // ASSERT_TRUE returns from the enclosing function, so fill() has to be void, and a failure
        // here ends fill() but not the test that called it.
        ASSERT_TRUE(f->addsign(s, 4));
        // Close in x and far apart in y, so that the turn between the zones
        // changes their order by x.
        for (int i = 0; i < 20; ++i) {
            auto *p = new tpnt(2);
            // x runs from -100 to 90 in steps of 10 while y jumps between -4000 and 4000. With
            // neighbours 8000 apart in y, a turn of little more than 10/8000, about 0.00125
            // radians, can swap them in x.
            p->x = 10.0 * i - 100;
            p->y = i % 2 ? 4000 : -4000;
            p->levelmask = 0x7FFF;
            ASSERT_TRUE(f->addpoint(p, i % 3));
        }
        f->corners = {{{-5000, -5000}, {5000, -5000}, {5000, 5000}, {-5000, 5000}}};
    }

    std::unique_ptr<cadfiles::tafilec> f = newfile("m.a");
};

TEST_F(CadConvTest, EveryCoordinateFollowsTheTablesConversionOfItsPoint)
{
    f->originx = 8600000;
    f->originy = 4600000;
    fill();
    const std::vector<tmapxy> before = points();
    const tcstransform &entry = *transtables().cell(cs1970k3, cs1970k5);
    ASSERT_TRUE(entry.canconvert());
    // With the flag true the origin moves by the entry's shift and the last two arguments are not
    // used; with false they become the new origin.
    f->convertsystem(cs1970k3, cs1970k5, true, 0, 0);
    // e goes with x and n with y. Each is rounded to whole 100000s, and the local coordinates take
    // up the remainder.
    EXPECT_EQ(f->originx, 8600000 + std::nearbyint(entry.shift().e / 100000) * 100000);
    EXPECT_EQ(f->originy, 4600000 + std::nearbyint(entry.shift().n / 100000) * 100000);
    const std::vector<tmapxy> after = points();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        tmapxy want = before[i];
        ASSERT_TRUE(transformpoint(cs1970k3, cs1970k5, want));
        EXPECT_NEAR(after[i].x, want.x, 0.01) << i;
        EXPECT_NEAR(after[i].y, want.y, 0.01) << i;
    }
    EXPECT_FALSE(f->saved());
    // An unset second label point stays unset.
    const tcontour *c = f->zemls()[0]->layer(1).contours().at<tcontour>(0);
    EXPECT_EQ(c->cadx1, 0);
    EXPECT_EQ(c->cady1, 0);
    // The extents are the new places'.
    const tfloatrect &e = f->extents();
    // Leaves out the four corners, which points() puts at the end. The extents are relative to the
    // origin, so it is taken off the absolute values again.
    for (size_t i = 0; i < after.size() - 4; ++i) {
        EXPECT_LE(e.Left, after[i].x - f->originx + 0.01) << i;
        EXPECT_GE(e.Right, after[i].x - f->originx - 0.01) << i;
    }
}

TEST_F(CadConvTest, ControlPointsAreFoundWhereTheyWentTo)
{
    f->originx = 8600000;
    f->originy = 4600000;
    fill();
    f->convertsystem(cs1970k3, cs1970k5, true, 0, 0);
    for (int32_t b = 0; b < 3; ++b)
        for (tpnt *p : f->points(b)) {
            tpnt *found = nullptr;
            // Goes in as 1 and comes back as the distance of the hit. Points in one row are about
            // 20 apart and the rows about 8000, so a hit this close can only be the point itself.
            double distance = 1;
            ASSERT_TRUE(f->findpoint(float(p->x), float(p->y), found, distance));
            EXPECT_EQ(found, p);
            EXPECT_LT(distance, 0.01);
        }
}

TEST_F(CadConvTest, SignsAreDrawnWhereTheyWentTo)
{
    const tsymbolfont font;
    tsigntype &type = signtypes()[4];
    type.symbol = 'a';
    type.font = 1;
    type.scale = type.sscale = 1;
    type.color = 0x000055;
    type.visible = 1;
    f->originx = 8600000;
    f->originy = 4600000;
    // A row of signs close in x and far apart in y, whose order by x the
    // turn between the zones changes.
    for (int i = 0; i < 20; ++i) {
        tsign *s = nullptr;
        newsignat(s, 4, 10.0f * i - 100, i % 2 ? 4000 : -4000, 0);
        ASSERT_TRUE(f->addsign(s, 4));
    }
    f->convertsystem(cs1970k3, cs1970k5, true, 0, 0);
    for (const tsign &s : f->signs(4)) {
        trecordcanvas device;
        // The window is 100 units wide on a device of 100 pixels and centred on the converted
        // sign, so the sign must be found by its new place to be drawn.
        trealcanvas canvas{&device, tdevicerect{0, 0, 100, 100},
                           floatrect(s.x() - 50, s.y() - 50, s.x() + 50, s.y() + 50)};
        const bool abort = false;
        f->draw(abort, canvas, false);
        const auto &r = device.records();
        EXPECT_TRUE(std::any_of(
            r.begin(), r.end(),
            [](const tdevicerecord &d) { return d.call == tdevicecall::lineto && d.pencolor == 0x000055; }))
            << s.x() << " " << s.y();
    }
}

TEST_F(CadConvTest, TheMapsConversionConvertsRenamesAndSavesItsCadastralFiles)
{
    std::vector<std::string> written;
    // Replaces the writer with one that leaves a small file under the given name and notes the
    // bare name. written is captured by reference, so it has to outlive the calls.
    cadfiles::cadformats().writea = [&](cadfiles::tafilec &, const std::string &name) {
        std::ofstream(name) << "A";
        written.push_back(std::filesystem::path(name).filename().string());
        return true;
    };
    registercadastrefiles();
    tcadtransformer *cad = cadtransformer();
    ASSERT_NE(cad, nullptr);
    f->originx = 8600000;
    f->originy = 4600000;
    f->setcsystem(cs1970k3);
    addline(*f, {{10, 20}}, 1, 0x7FFF);
    tmapxy want{8600010, 4600020};
    ASSERT_TRUE(transformpoint(cs1970k3, cs1970k5, want));

    // With false the origin is set to 9300000, 4600000 instead of following the entry's shift, and
    // the point's local values make up the difference.
    cad->transform(*f, *transtables().cell(cs1970k3, cs1970k5), false, 9300000, 4600000);
    EXPECT_EQ(f->originx, 9300000);
    const tfloatpoint p = f->lines(1).head->pointat(f->lines(1).head->firstpoint);
    EXPECT_NEAR(p.x + f->originx, want.x, 0.01);
    EXPECT_NEAR(p.y + f->originy, want.y, 0.01);
    cad->rename(*f, path("m_1970K5.a"), cs1970k5);
    EXPECT_EQ(f->name(), path("m_1970K5.a"));
    EXPECT_EQ(f->csystem(), cs1970k5);
    EXPECT_TRUE(cad->save(*f, f->name(), true));
    // The writer gets the final name with .~new added. A single entry also shows that neither
    // transform() nor rename() wrote anything.
    EXPECT_EQ(written, std::vector<std::string>{"m_1970K5.a.~new"});
    EXPECT_TRUE(f->saved());
    // Both registrations would outlive the test, so they are taken back before the next one runs.
    setcadtransformer(nullptr);
    setcadastreservice(nullptr);
}

TEST_F(CadConvTest, NothingChangesWithoutAConversion)
{
    cadfiles::cadformats().writea = [](cadfiles::tafilec &, const std::string &name) {
        std::ofstream(name) << "A";
        return true;
    };
    f->originx = 8600000;
    f->originy = 4600000;
    fill();
    // The file has to count as saved first: fill() changes it, and only from a saved state does
    // saved() show that a conversion left it alone.
    ASSERT_TRUE(f->save(path("m.a"), false));
    const std::vector<tmapxy> before = points();
    struct tcase {
        int32_t from, to;
    };
    // The same system; a pair the table has no conversion for; an undefined system.
    const tcase cases[] = {{cs1970k3, cs1970k3}, {cs1970k7, cs1970k9}, {csundefined, cs1970k5}};
    for (const tcase &c : cases) {
        f->convertsystem(c.from, c.to, true, 0, 0);
        EXPECT_TRUE(f->saved()) << c.from << " " << c.to;
        EXPECT_EQ(f->originx, 8600000);
        EXPECT_EQ(f->originy, 4600000);
        const std::vector<tmapxy> after = points();
        for (size_t i = 0; i < before.size(); ++i) {
            // Exact equality, without a tolerance: even a conversion there and back could leave
            // rounding traces.
            EXPECT_EQ(after[i].x, before[i].x) << i;
            EXPECT_EQ(after[i].y, before[i].y) << i;
        }
    }
}

TEST_F(CadConvTest, TheShiftMovesTheOriginInWhole100000s)
{
    struct tcase {
        bool shift;
        tnortheast entryshift;
        double x, y; // the new origin
    };
    // The shifts are northing first. Row 1: 123456.7 rounds to one step, so x gains 100000, while
    // -50000 is exactly -0.5 and nearbyint takes the half to the even 0. Row 2: 2.5 goes to the
    // even 2, giving 8800000, and -41.499999 goes to -41, giving 500000. Row 3 has the shift off,
    // so the origin is the 1000, 2000 passed to transform().
    const tcase cases[] = {
        {true, {-50000.0, 123456.7}, 8700000, 4600000},
        {true, {-4149999.9, 250000}, 8800000, 500000},
        {false, {-50000.0, 123456.7}, 1000, 2000},
    };
    for (const tcase &c : cases) {
        auto file = newfile("s.a");
        file->originx = 8600000;
        file->originy = 4600000;
        // An entry without coefficients leaves absolute places as they were.
        const tcentredentry entry({0, 0}, c.entryshift);
        tline *l = addline(*file, {{10, 20}}, 1, 0x7FFF);
        file->transform(entry, c.shift, 1000, 2000);
        EXPECT_EQ(file->originx, c.x) << c.entryshift.e;
        EXPECT_EQ(file->originy, c.y) << c.entryshift.n;
        // The absolute place stays, so the local value absorbs the origin's move: in the first row
        // x becomes 10 - 100000 = -99990. With origin 1000 it becomes 8599010, a whole number that
        // a float still holds exactly.
        EXPECT_NEAR(l->pointat(l->firstpoint).x + file->originx, 8600010, 0.01);
        EXPECT_NEAR(l->pointat(l->firstpoint).y + file->originy, 4600020, 0.01);
    }
}

// ---- against cs2cs

using tpair = kvtest::tcs2cspair;
using kvtest::cs2cs;
using kvtest::cs2cspath;

// Krassovsky latitude and longitude (longitude first) to the 1950 plane.
std::string krassovskytmerc(int centralmeridian)
{
    const std::string krassovsky = "+a=6378245 +b=6356863.01877";
    // The false easting carries the zone number in front: 24 / 3 = 8 gives 8500000 and 27 / 3 = 9
    // gives 9500000. The division is in whole numbers, so the meridian has to be a multiple of 3.
    return "+proj=longlat " + krassovsky +
           " +no_defs +type=crs +to +proj=tmerc +lat_0=0 +lon_0=" + std::to_string(centralmeridian) +
           " +k=1 +x_0=" + std::to_string(centralmeridian / 3) + "500000 +y_0=0 " + krassovsky +
           " +units=m +no_defs +type=crs";
}

TEST_F(CadConvTest, ProjectionsBetweenSystemsAgreeWithCs2cs)
{
    if (!std::filesystem::exists(cs2cspath))
        GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    struct tplane {
        std::string args; // cs2cs from latitude and longitude to the plane
        bool lonfirst;    // the geographic input takes longitude first
        bool northfirst;  // the plane comes out northing first
    };
    struct tcase {
        const char *name;
        int32_t from, to;
        tplane source, target;
    };
    const tplane utm34{"EPSG:4326 EPSG:32634", false, false}, utm35{"EPSG:4326 EPSG:32635", false, false};
    const tcase cases[] = {
        {"UTM zone 34 to 35", csutm34, csutm35, utm34, utm35},
        {"UTM zone 35 to 34", csutm35, csutm34, utm35, utm34},
        {"1950 zone 8 to 9",
         cs1950z8,
         cs1950z9,
         {krassovskytmerc(24), true, false},
         {krassovskytmerc(27), true, false}},
        {"UTM zone 34 to the cadastral system",
         csutm34,
         cs2005cad,
         utm34,
         {"EPSG:7798 EPSG:7801", false, true}},
    };
    // A few points around 42.6 N 23.9 E, which every system here covers.
    std::vector<std::pair<double, double>> latlon;
    // Makes four points. Their order is kept through cs2cs, so source[i] and target[i] are the
    // same place.
    for (double lat : {42.55, 42.65})
        for (double lon : {23.85, 23.95})
            latlon.push_back({lat, lon});
    // Easting and northing of the points in the plane.
    const auto plane = [&](const tplane &p) {
        std::vector<tpair> in;
        for (auto [lat, lon] : latlon)
            in.push_back(p.lonfirst ? tpair{lon, lat} : tpair{lat, lon});
        std::vector<tpair> out = cs2cs(p.args, in);
        // Puts the easting in a, whatever the plane's own axis order.
        if (p.northfirst)
            for (tpair &q : out)
                std::swap(q.a, q.b);
        return out;
    };
    for (const tcase &c : cases) {
        const std::vector<tpair> source = plane(c.source), target = plane(c.target);
        ASSERT_EQ(source.size(), latlon.size()) << c.name;
        ASSERT_EQ(target.size(), latlon.size()) << c.name;

        auto file = newfile("p.a");
        file->setcsystem(c.from);
        // An origin near the first point keeps the local values small. The points span about 11 km
        // from south to north, where a float's step is about 0.001, well under the 0.01 allowed;
        // full coordinates would lose far more.
        file->originx = std::nearbyint(source[0].a / 1000) * 1000;
        file->originy = std::nearbyint(source[0].b / 1000) * 1000;
        std::vector<tfloatpoint> pts;
        for (const tpair &p : source)
            pts.push_back({float(p.a - file->originx), float(p.b - file->originy)});
        tline *l = addline(*file, pts, 1, 0x7FFF);
        const double neworiginx = std::nearbyint(target[0].a / 1000) * 1000;
        const double neworiginy = std::nearbyint(target[0].b / 1000) * 1000;
        file->convertsystem(c.from, c.to, false, neworiginx, neworiginy);
        EXPECT_EQ(file->originx, neworiginx) << c.name;
        for (size_t i = 0; i < target.size(); ++i) {
            const tfloatpoint p = l->pointat(l->firstpoint + int32_t(i));
            EXPECT_NEAR(p.x + neworiginx, target[i].a, 0.01) << c.name << " point " << i;
            EXPECT_NEAR(p.y + neworiginy, target[i].b, 0.01) << c.name << " point " << i;
        }
    }
}

} // namespace
