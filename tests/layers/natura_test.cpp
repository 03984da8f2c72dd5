/*
 * Runs the NATURA 2000 layer against a local server that gives out queued replies, so a test
 * pushes its answers before the code under test sends a request. The helpers turn rings of map
 * points into the service's JSON in Web Mercator, and the layer must bring them back to map
 * coordinates as zones. Other tests build a zone by hand to check its geometry and labels, paint
 * through the registered hook, or run the whole check into a table of findings. The service
 * address and the layer's context are global and reset around the fixture's tests.
 */
#include "layers/natura.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "foundation/strokefont.h"
#include "geodesy/cstransform.h"
#include "geodesy/csystem.h"
#include "geodesy/projection.h"
#include "mapdoc/paint/paint.h"
#include "project/checks/naturacheck.h"
#include "project/tables/otdpod.h"
#include "tests/platform/net/testserver.h"
#include "tests/project/checkfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{

using projecttest::tfinding;
using tring = std::vector<tfloatpoint>;

// Map points are kept relative to this origin. A float near 4700000 moves in steps of 0.5, too
// coarse for the 0.01 the tests allow. SetUp gives the map the same origin, or the converted
// points would not meet.
constexpr double originx = 400000, originy = 4700000;
// The sheet and parcel fields of a finding have fixed widths of 5 and 8; these stand for fields
// left empty.
const std::string blank5(5, ' '), blank8(8, ' ');

// Ten decimals, in the answers and in the expected request lines alike. Request lines are compared
// as text, so the layer must print its numbers the same way.
std::string fixed10(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.10f", v);
    return text;
}

// A map point (relative to the origin, UTM zone 35) in Web Mercator.
tmapxy mercator(tfloatpoint p)
{
    // The northing goes first here, so p.y comes before p.x. 0.9996 is the UTM scale on the
    // central meridian.
    const tgeodegrees geo =
        ellipsoid(ellwgs84).fromutm(numberingutm, 35, {p.y + originy, p.x + originx}, 0.9996);
    return geotomercator(geo);
}

// A site as the service would send it. The strings go into the JSON without escaping, so they must
// hold no quotes or backslashes.
struct tfeature {
    std::string code, name; // name in UTF-8
    std::vector<tring> rings;
};

std::string feature(const tfeature &f)
{
    std::string rings;
    for (const tring &r : f.rings) {
        std::string points;
        for (const tfloatpoint &p : r) {
            const tmapxy m = mercator(p);
            // The comma goes in front of a point from the second one on, so the list never ends
            // with one. Rings and features are joined in the same way.
            points += (points.empty() ? "[" : ",[") + fixed10(m.x) + "," + fixed10(m.y) + "]";
        }
        rings += (rings.empty() ? "[" : ",[") + points + "]";
    }
    return R"({"attributes":{"OBJECTID":17,"SiteCode":")" + f.code + R"(","SiteNameBG":")" + f.name +
           R"(","SiteNameEN":"Site","SiteType":"B"},"geometry":{"rings":[)" + rings + "]}}";
}

// An answer of the service as it comes: UTF-8, Web Mercator, the layer's fields.
std::string answer(const std::vector<tfeature> &features)
{
    std::string list;
    for (const tfeature &f : features)
        list.append(list.empty() ? "" : ",").append(feature(f));
    return R"({"displayFieldName":"SiteCode","fieldAliases":{"SiteCode":"SiteCode"},)"
           R"("geometryType":"esriGeometryPolygon","spatialReference":{"wkid":102100,"latestWkid":3857},)"
           R"("fields":[{"name":"SiteCode","type":"esriFieldTypeString","alias":"SiteCode","length":9}],)"
           R"("features":[)" +
           list + "]}";
}

// A closed ring of five points, the first repeated at the end. That is why a second ring starts at
// index 5.
tring sq(float x, float y, float side)
{
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
}

testnet::reply json(const std::string &body)
{
    return {testnet::reply::answer, 200, "application/json", body};
}

class NaturaLayer : public projecttest::checktest
{
  protected:
    void SetUp() override
    {
        // The base goes first because the lines below already use its map.
        checktest::SetUp();
        map->csystem = csutm35;
        map->originx = originx;
        map->originy = originy;
        net::hosts().reset();
        // Requests go to the local server, never to the public service.
        net::hosts().natura = server.base();
        naturacontext().reset();
        // Short limits, because one case below waits for a server that stays silent until the time
        // runs out.
        naturacontext().request.connecttimeout = 300ms;
        naturacontext().request.totaltimeout = 300ms;
    }
    void TearDown() override
    {
        net::hosts().reset();
        naturacontext().reset();
        checktest::TearDown();
    }

    // The query of a service layer for the box, written out in full.
    std::string requestline(const tfloatrect &box, int layer)
    {
        // Top is the smaller y, so a is the south-west corner and b the north-east one. Both are
        // converted as points, with the origin added first.
        const tmapxy a = geotomercator(towgs84(csutm35, {box.Left + originx, box.Top + originy}));
        const tmapxy b = geotomercator(towgs84(csutm35, {box.Right + originx, box.Bottom + originy}));
        return "GET /arcgis/rest/services/NaturaPublic/ProtectedSitePublic/MapServer/" +
               std::to_string(layer) + "/query?&geometry=" + fixed10(a.x) + "%2C" + fixed10(a.y) + "%2C" +
               fixed10(b.x) + "%2C" + fixed10(b.y) +
               "&geometryType=esriGeometryEnvelope&spatialRel=esriSpatialRelEnvelopeIntersects&outFields=*"
               "&returnGeometry=true&f=json&returnIdsOnly=false HTTP/1.1";
    }

    testnet::server server;
    tscriptedasker asker;
    // Declared after the asker it points to, so it is destroyed before it.
    taskerscope scope{&asker};
    tfloatrect box = floatrect(0, 0, 1000, 800);
    bool noabort = false;
};

TEST_F(NaturaLayer, FetchesBothLayersAndHoldsASiteOfBothOnceAsKind1)
{
    // The first reply answers layer 3, the second layer 4. The sites come here in the order 2, 1,
    // so the sorting of the zones by code shows below.
    server.push(json(answer({{"BG0000002", "Река Янтра", {sq(0, 0, 100), sq(200, 0, 50)}},
                             {"BG0000001", "Балкан", {sq(300, 300, 10)}}})));
    server.push(json(
        answer({{"BG0000002", "Друго", {sq(500, 500, 10)}}, {"BG0000003", "Трето", {sq(600, 600, 10)}}})));
    tnaturalayer layer(map.get());
    layer.fetch(noabort, box);

    EXPECT_EQ(server.requestlines(), (std::vector<std::string>{requestline(box, 3), requestline(box, 4)}));
    const tnaturazonelist &zones = layer.zones();
    ASSERT_EQ(zones.count(), 3);
    EXPECT_EQ(zones.zone(0)->sitecode, "BG0000001");
    EXPECT_EQ(zones.zone(1)->sitecode, "BG0000002");
    EXPECT_EQ(zones.zone(2)->sitecode, "BG0000003");
    // Site 2 is in both answers. It keeps the kind, name and rings of the first, and the square at
    // (500, 500) from the second is not added to it.
    EXPECT_EQ(zones.zone(1)->kind, 1);
    EXPECT_EQ(zones.zone(2)->kind, 2);
    EXPECT_EQ(zones.zone(1)->sitename, std::string("\"Река Янтра\""_w));
    EXPECT_EQ(zones.zone(1)->sitetype, "\"B\"");
    // The points come back where they were, tring by ring.
    const tnaturazone &two = *zones.zone(1);
    // The index of the first point of each ring: two squares of five points start at 0 and 5.
    EXPECT_EQ(two.ringstarts, (std::vector<int32_t>{0, 5}));
    ASSERT_EQ(two.points.size(), 10u);
    const tring expected = sq(200, 0, 50);
    for (size_t i = 0; i < 5; ++i) {
        // The points went through Web Mercator and back into floats, so they are compared to a
        // centimetre and not exactly.
        EXPECT_NEAR(two.points[5 + i].x, expected[i].x, 0.01);
        EXPECT_NEAR(two.points[5 + i].y, expected[i].y, 0.01);
    }
    EXPECT_NEAR(two.bounds.Right, 250, 0.01);
    EXPECT_EQ(asker.asked().size(), 0u);
}

// One way to fail and what should come of it. A null message means that no message may be shown,
// while an empty one means that some message must be, whatever its text.
struct failurecase {
    const char *name;
    std::vector<testnet::reply> replies;
    bool refused;
    size_t requests; // sent
    std::vector<std::string> zones;
    const char *message; // part of the message shown, or none
    const char *error;   // part of the reason fetchall gives
};

TEST_F(NaturaLayer, FailuresOfTheServiceAndOfItsAnswers)
{
    // Queued second where the fetch should go on. Its zone in the result shows that layer 4 was
    // asked and its answer kept although layer 3 failed.
    const std::string good = answer({{"BG0000009", "Девет", {sq(0, 0, 10)}}});
    const failurecase cases[] = {
        // A text that is not JSON ends the fetch: layer 4 is not asked.
        {"not json", {json("<html>Proxy error</html>")}, false, 1, {}, nullptr, "JSON"},
        // An HTTP failure is shown; the other layer is still asked.
        {"http error",
         {{testnet::reply::answer, 500, "text/plain", "x"}, json(good)},
         false,
         2,
         {"BG0000009"},
         "HTTP error 500",
         "HTTP error 500"},
        {"slow",
         {{testnet::reply::silent, 0, "", ""}, json(good)},
         false,
         2,
         {"BG0000009"},
         "timed out",
         "timed out"},
        {"refused", {}, true, 0, {}, "", ""},
        // The service's own error document: no features, no message.
        {"error document",
         {json(R"({"error":{"code":400,"message":"Invalid"}})"), json(good)},
         false,
         2,
         {"BG0000009"},
         nullptr,
         "обекти"},
        {"features no list", {json(R"({"features":{"a":1}})"), json(good)}, false, 1, {}, nullptr, "обекти"},
    };
    for (const failurecase &c : cases) {
        SCOPED_TRACE(c.name);
        // A case runs twice: fetch reports through the asker, while fetchall returns false with
        // the reason in error and shows nothing.
        for (bool quiet : {false, true}) {
            // A new server for each run, so that replies left over and requests counted in one run
            // do not pass into the next.
            testnet::server own;
            for (const auto &r : c.replies)
                own.push(r);
            if (c.refused) {
                // A port nobody listens on any more.
                int port = 0;
                {
                    // The server takes a free port and gives it up at the end of the block, so a
                    // connection to that port is refused.
                    testnet::server gone;
                    port = gone.port();
                }
                net::hosts().natura = "http://127.0.0.1:" + std::to_string(port);
            } else {
                net::hosts().natura = own.base();
            }
            asker.clear();
            tnaturalayer layer(map.get());
            std::string error;
            if (quiet) {
                EXPECT_FALSE(layer.fetchall(noabort, box, error));
                // The reasons are listed in UTF-8 but error is in Windows-1251, so the expected
                // text is converted before the search.
                EXPECT_NE(error.find(std::string(cp1251::fromutf8(c.error))), std::string::npos) << error;
                EXPECT_EQ(asker.asked().size(), 0u);
            } else {
                layer.fetch(noabort, box);
                if (c.message) {
                    ASSERT_GE(asker.asked().size(), 1u);
                    EXPECT_NE(asker.asked()[0].text.find(c.message), std::string::npos)
                        << asker.asked()[0].text;
                } else {
                    EXPECT_EQ(asker.asked().size(), 0u);
                }
            }
            // In the refused case this server is never addressed, so the count is 0.
            EXPECT_EQ(own.heads().size(), c.requests);
            std::vector<std::string> codes;
            for (int32_t i = 0; i < layer.zones().count(); ++i)
                codes.push_back(layer.zones().zone(i)->sitecode);
            EXPECT_EQ(codes, c.zones);
        }
    }
}

TEST_F(NaturaLayer, AFeatureWithAPointThatCannotBeConvertedIsLeftOut)
{
    const std::string good = feature({"BG0000001", "Едно", {sq(0, 0, 10)}});
    // The second point has a text for its x. The whole feature is dropped, not just the point: a
    // ring without one of its corners would be another shape.
    const std::string bad =
        R"({"attributes":{"SiteCode":"BG0000002"},"geometry":{"rings":[[[3005000.5,5230000.5],)"
        R"(["x",5230000.5],[3005100.5,5230100.5]]]}})";
    const std::string empty = R"({"attributes":{"SiteCode":"BG0000003"},"geometry":{"rings":[[]]}})";
    const std::string nogeometry = R"({"attributes":{"SiteCode":"BG0000004"}})";
    server.push(json(R"({"features":[)" + good + "," + bad + "," + empty + "," + nogeometry + "]}"));
    server.push(json(R"({"features":[]})"));
    tnaturalayer layer(map.get());
    layer.fetch(noabort, box);
    ASSERT_EQ(layer.zones().count(), 1);
    EXPECT_EQ(layer.zones().zone(0)->sitecode, "BG0000001");
}

// Two parts and a hole: (0,0)-(100,100) with the hole (40,40)-(60,60), and (200,0)-(300,100).
std::unique_ptr<tnaturazone> twoparts(tafile *owner)
{
    auto zone = std::make_unique<tnaturazone>(owner, 1);
    // Runs round the other way from the squares made by sq.
    const tring hole = {{40, 40}, {40, 60}, {60, 60}, {60, 40}, {40, 40}};
    for (const tring &r : {sq(0, 0, 100), hole, sq(200, 0, 100)}) {
        // Taken before the points are added, so it is the index of the ring's first point: 0, 5
        // and 10.
        zone->ringstarts.push_back(int32_t(zone->points.size()));
        zone->points.insert(zone->points.end(), r.begin(), r.end());
    }
    zone->calcbounds();
    return zone;
}

TEST_F(NaturaLayer, PointLocationTakesEveryRingAsItsOwn)
{
    // pointin gives 1 inside, 0 on an edge and -1 outside. Read as one run of points, the rings
    // would gain false edges, such as one from the hole's end at (40, 40) to the second part at
    // (200, 0).
    const auto zone = twoparts(map.get());
    struct {
        float x, y;
        int32_t where;
    } const cases[] = {
        {20, 20, 1},   {250, 50, 1}, // each part
        {50, 50, -1},                // the hole
        {150, 50, -1},               // between the parts
        {150, 0, -1},                // on the box's edge, outside the rings
        {100, 50, 0},  {200, 50, 0}, // on an edge
        {40, 50, 0},                 // on the hole's edge
        {300, 100, 0},               // a corner
        {301, 50, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zone->pointin(c.x, c.y), c.where) << c.x << "," << c.y;
}

TEST_F(NaturaLayer, OverlapCountsEveryPartAndLeavesHolesOut)
{
    auto zone = twoparts(map.get());
    // Squares by corner and side. The first covers x from 250 to 300 over a height of 100, which
    // is 5000. The one round the hole is 40 * 40 = 1600 less the hole's 400, which is 1200.
    struct {
        float x, y, side;
        bool overlaps;
        double area;
    } const cases[] = {
        {250, 0, 100, true, 5000}, // the second part only
        {30, 30, 40, true, 1200},  // round the hole
        {45, 45, 10, false, 0},    // inside the hole
        {0, -100, 100, false, 0},  // boxes touch along a side: no area
        {500, 500, 10, false, 0},  // boxes apart
        {-5, 0, 10, true, 50},     // half inside the first part
    };
    for (const auto &c : cases) {
        tcontour *contour = square("1", "a", c.x, c.y, c.side);
        // Starts at a value no area can have, so the cases without overlap also show that
        // overlaparea sets it to 0.
        double area = -1;
        EXPECT_EQ(zone->overlaparea(*contour, 10, area), c.overlaps) << c.x << "," << c.y;
        EXPECT_NEAR(area, c.area, 0.01) << c.x << "," << c.y;
    }
    // Pieces of the minimum or less do not count.
    tcontour *small = square("1", "b", -5, 0, 10);
    double area = 0;
    // The overlap is exactly 50. The limit must be exceeded, so 50 does not count against a
    // minimum of 50 but does against 49.
    EXPECT_FALSE(zone->overlaparea(*small, 50, area));
    EXPECT_TRUE(zone->overlaparea(*small, 49, area));
    EXPECT_NEAR(area, 50, 0.01);
}

// Paints the map again from inside the message box, as a window would.
class trepaintingasker : public tasker
{
  public:
    trepaintingasker(tafile &map, trealcanvas &canvas) : map_(map), canvas_(canvas) {}
    int ask(const tmsgrequest &request) override
    {
        // Noted before the repaint, so a message raised by the inner painting would be counted as
        // well.
        texts.push_back(request.text);
        const bool abort = false;
        layerpainters().natura2000(map_, abort, canvas_);
        return mrOk;
    }
    std::vector<std::string> texts;

  private:
    tafile &map_;
    trealcanvas &canvas_;
};

TEST_F(NaturaLayer, AMessageDuringPaintingSendsNoFurtherRequests)
{
    registernaturapainter();
    shellsettings().natura2000draw = true;
    trealcanvas canvas(nullptr, tdevicerect{0, 0, 500, 400}, box);
    trepaintingasker repainter(*map, canvas);
    taskerscope inner(&repainter);
    // Layer 3 fails, which brings up the message and with it the second painting. Layer 4 is
    // answered after that.
    server.push({testnet::reply::answer, 503, "text/plain", "busy"});
    server.push(json(answer({{"BG0000005", "Пет", {sq(10, 10, 100)}}})));
    // Two replies more than needed. If the inner painting did fetch, it would get answers and the
    // request count would rise above 2.
    server.push(json(answer({})));
    server.push(json(answer({})));
    const bool abort = false;
    layerpainters().natura2000(*map, abort, canvas);
    EXPECT_EQ(repainter.texts.size(), 1u);
    EXPECT_EQ(server.heads().size(), 2u);
}

TEST_F(NaturaLayer, PaintingAsksNothingWhenSwitchedOffOrNotSetUp)
{
    registernaturapainter();
    trealcanvas canvas(nullptr, tdevicerect{0, 0, 500, 400}, box);
    const bool abort = false;
    // First the switch is off with an address set, then the switch is on with no address. Neither
    // may send a request or show a message.
    shellsettings().natura2000draw = false;
    layerpainters().natura2000(*map, abort, canvas);
    shellsettings().natura2000draw = true;
    net::hosts().natura.clear();
    layerpainters().natura2000(*map, abort, canvas);
    EXPECT_EQ(server.heads().size(), 0u);
    EXPECT_EQ(asker.asked().size(), 0u);
}

TEST_F(NaturaLayer, PaintingFetchesTheWindowAndDrawsTheZones)
{
    registernaturapainter();
    shellsettings().natura2000draw = true;
    // There is no device behind the canvas. The window of 1000 by 800 has the same proportions as
    // the 500 by 400 view, so the area asked for is exactly box.
    trealcanvas canvas(nullptr, tdevicerect{0, 0, 500, 400}, box);
    server.push(json(answer({{"BG0000005", "Пет", {sq(10, 10, 100), sq(300, 300, 50)}}})));
    server.push(json(answer({{"BG0000006", "Шест", {sq(500, 10, 100)}}})));
    const bool abort = false;
    layerpainters().natura2000(*map, abort, canvas);
    EXPECT_EQ(server.requestlines(), (std::vector<std::string>{requestline(box, 3), requestline(box, 4)}));
    EXPECT_EQ(asker.asked().size(), 0u);
}

// Adds a project and the registered service to the fixture, so that checknatura gets its zones
// from the layer through the server.
class NaturaCheckEndToEnd : public NaturaLayer
{
  protected:
    void SetUp() override
    {
        NaturaLayer::SetUp();
        registernaturaservice();
        openproject();
    }
    void TearDown() override
    {
        // The service is global, so it is taken away before the rest of the fixture goes.
        setnaturaservice(nullptr);
        NaturaLayer::TearDown();
    }
    void row(std::string_view pod, double area, int32_t zonanb, int32_t zonanh)
    {
        tpodbfile table(at("map.a"), "AB");
        tpodrec rec;
        // Fills a new record for the parcel first; the area and the declared zones are set on top
        // of it.
        newpodrec("1", pod, rec);
        rec.area = area;
        rec.zonanb = zonanb;
        rec.zonanh = zonanh;
        table.writerec("1", pod, false, rec);
    }
};

TEST_F(NaturaCheckEndToEnd, FindingsFromTheServicesZones)
{
    // 1 ha declaring no zone, overlapped by 400 m² of zone 777: counts (above 100 m²).
    square("1", "a", 0, 0, 100);
    row("a", 10000, 0, 0);
    // 1 ha declaring zone 123, overlapped by 90 m²: below 100 m² and 5 %.
    square("1", "b", 1000, 0, 100);
    row("b", 10000, 123, 0);
    // 0.1 ha declaring zone 123, overlapped by 60 m² of its second part: counts (5 % is 50 m²).
    square("1", "c", 2000, 0, 100);
    row("c", 1000, 123, 0);
    // The fixture's lines are not filed in the map, so its extents are set here.
    map->extents = floatrect(-10, -10, 2110, 110);

    // Zone 777 starts at x = 96 and covers 4 * 100 = 400 m² of a. Zone 123 covers 0.9 * 100 = 90
    // m² of b and, with its second ring, 0.6 * 100 = 60 m² of c.
    server.push(json(answer({{"BG0000777", "Седем", {sq(96, 0, 200)}},
                             {"BG0000123", "Сто", {sq(1099.1, -50, 200), sq(2099.4, 0, 100)}}})));
    server.push(json(answer({})));
    checknatura(*map, nullptr, table());

    EXPECT_EQ(server.requestlines(),
              (std::vector<std::string>{requestline(map->extents, 3), requestline(map->extents, 4)}));
    const std::vector<tfinding> found = findings();
    // Parcel a lies in a zone it does not declare, and b declares one whose overlap is too small
    // to count. Parcel c agrees with its declaration and gives no finding.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].cod, 166);
    EXPECT_EQ(found[0].pod, "       a");
    EXPECT_EQ(found[0].ipara, 1);
    // Along a side of 100 m, an error of 5 mm already changes the area by 0.5 m².
    EXPECT_NEAR(found[0].rpara, 400, 0.5);
    EXPECT_EQ(found[1], (tfinding{168, "    1", "       b", blank5, blank8, 0, 0}));
    EXPECT_EQ(asker.asked().size(), 0u);
}

TEST_F(NaturaCheckEndToEnd, NoAddressOrNoServerIsSaidAndNothingIsReplaced)
{
    square("1", "a", 0, 0, 100);
    row("a", 10000, 5, 0);
    map->extents = floatrect(-10, -10, 110, 110);
    // A finding from an earlier run. It must come through the failed checks below, neither removed
    // nor doubled.
    table().append(terror(168, "    1", "       a", 0, 0, 0, 0, 0, {}, {}, {}));
    const std::string caption = std::string("Тест на сечения с натура 2000"_w) + ": ";
    // No address set.
    net::hosts().natura.clear();
    checknatura(*map, nullptr, table());
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text,
              caption + std::string("не е зададен адрес на услугата НАТУРА 2000 (naturahost)"_w));
    // Said once a run, not after every import and check.
    checknatura(*map, nullptr, table());
    ASSERT_EQ(asker.asked().size(), 1u);
    // Resetting the context also forgets that the message was shown, so the next check shows it
    // again.
    naturacontext().reset();
    checknatura(*map, nullptr, table());
    ASSERT_EQ(asker.asked().size(), 2u);
    asker.clear();
    // Nobody listening.
    int port = 0;
    {
        testnet::server gone;
        port = gone.port();
    }
    net::hosts().natura = "http://127.0.0.1:" + std::to_string(port);
    checknatura(*map, nullptr, table());
    checknatura(*map, nullptr, table());
    // A failed request is said every time: the next one may get through.
    ASSERT_EQ(asker.asked().size(), 2u);
    // rfind from position 0 finds the caption only at the very start of the message.
    EXPECT_EQ(asker.asked()[1].text.rfind(caption, 0), 0u) << asker.asked()[1].text;
    EXPECT_EQ(findings(), (std::vector<tfinding>{{168, "    1", "       a", blank5, blank8, 0, 0}}));
}

} // namespace

// The stroke fonts hold Cyrillic at its Windows-1251 codes: a site's name, in
// Windows-1251 as the layer keeps it, is drawn as the same letters its code
// line would show, not as their MIK bytes.
TEST(NaturaLabels, ASiteNameIsDrawnInTheLettersItHas)
{
    // Not part of a fixture, so it loads the stroke fonts itself.
    ASSERT_EQ(loadfontsfrom(std::string(KV_FIXTURES) + "/../../resources/"), "");
    const tfloatrect box{0, 0, 1000, 800};
    // The shape of what was drawn, wherever it was drawn.
    const auto shape = [&](const std::string &code, const std::string &name) {
        trecordcanvas device;
        trealcanvas canvas(&device, tdevicerect{0, 0, 1000, 800}, box);
        tnaturazone zone(nullptr, 1);
        zone.labelx = 500;
        zone.labely = 400;
        zone.sitecode = code;
        zone.sitename = name;
        const bool abort = false;
        zone.drawlabels(abort, canvas);
        std::vector<std::array<int, 4>> segments;
        for (const std::string &s : device.segments()) {
            std::array<int, 4> v{};
            EXPECT_EQ(std::sscanf(s.c_str(), "%d,%d-%d,%d", &v[0], &v[1], &v[2], &v[3]), 4) << s;
            segments.push_back(v);
        }
        int x = 1 << 30, y = 1 << 30;
        for (const auto &v : segments) {
            x = std::min({x, v[0], v[2]});
            y = std::min({y, v[1], v[3]});
        }
        for (auto &v : segments)
            v = {v[0] - x, v[1] - y, v[2] - x, v[3] - y};
        return segments;
    };
    const std::string name("Река Янтра"_w);
    // The same Windows-1251 bytes are drawn once as the name and once as the code. A conversion
    // applied to just one of them would pick other letters and change the strokes.
    const auto asname = shape("", name), ascode = shape(name, "");
    // Two empty drawings would be equal too, so something must have been drawn.
    EXPECT_FALSE(asname.empty());
    EXPECT_EQ(asname, ascode);
}
