/*
 * Tests the online cadastre layer from its two answer readers up to the cadastre check that rests
 * on it. The readers and the text decoding run on strings; then a server inside the test plays the
 * service, so that cadwmsfetch, the layer's paint and buildcadastresections make whole requests.
 * The fixtures stack up: CadOnline points the hosts and request context at that server, CadRelay
 * puts a relay in between, and CadCheck hands the layer to the check. Hosts, context, current
 * level and message pump are shared by the whole process, so what a test changes there must be put
 * back.
 */
#include "layers/cadonline.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/operation.h"
#include "foundation/pump.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "foundation/strutil.h"
#include "geodesy/csystem.h"
#include "project/checks/propertychecks.h"
#include "project/tables/projtables.h"
#include "project/tables/regcodes.h"
#include "tests/layers/cadwmsfixture.h"
#include "tests/project/checkfixture.h"
#include "tests/support/userhome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{

using cadwmstest::tfixtureparcel;
using cadwmstest::tpt;

// CadOnline gives these to the map as its origin. At 4700000 a float moves in steps of 0.5, while
// the tests compare points to 0.01, so outline points have to be held relative to the origin and
// not as the service sends them.
constexpr double originx = 500000, originy = 4700000;

// A string_view does not turn into a std::string by itself, and the expected rows of trow are
// filled member by member from braces, so the conversion is spelled out here.
std::string s(std::string_view text)
{
    return std::string(text);
}

// Callers pass the smaller y as t, so Top is the southern edge and Bottom the northern one: in the
// box 1000, 2000, 1100, 2100 pixel row 0 lies at y = 2100, the Bottom.
tdoublerect drect(double l, double t, double r, double b)
{
    tdoublerect box;
    box.init(l, t, r, b);
    return box;
}

// A rectangle of the service's coordinates, given relative to the map's origin.
std::vector<tpt> square(double x1, double y1, double x2, double y2)
{
    // Four corners, counter-clockwise from the lower left, without repeating the first one at the
    // end. The fetch tests expect the points back in this order and number.
    return {{x1 + originx, y1 + originy},
            {x2 + originx, y1 + originy},
            {x2 + originx, y2 + originy},
            {x1 + originx, y2 + originy}};
}

// Takes the rectangle relative to the map's origin. The area is worked out from the sides and the
// label is put in the centre, so a 100 x 100 parcel at 0, 0 has the area 10000 and a label that
// comes back at 50, 50.
tfixtureparcel parcel(double x1, double y1, double x2, double y2, int region, int property,
                      const std::string &usage = "Водно течение,река")
{
    tfixtureparcel p;
    p.rings = {square(x1, y1, x2, y2)};
    p.ekatte = "12345";
    p.region = region;
    p.property = property;
    // This text and the next decode to ownership 5 and territory 2; the check's test expects them
    // as "5" in VS and "2" in VT, so changing them here changes the rows there.
    p.propertytype = std::string("Частна");
    p.purposetype = std::string("Горска");
    p.usage = usage; // UTF-8, as the service answers
    p.area = (x2 - x1) * (y2 - y1);
    p.label = {(x1 + x2) / 2 + originx, (y1 + y2) / 2 + originy};
    return p;
}

// ---- the readers

struct svgcase {
    const char *name;
    std::string text;
    // What the reader returns. It is separate from the outlines: an answer can be readable and
    // still hold none.
    bool readable;
    std::vector<std::vector<tfloatpoint>> outlines; // the rings of each, one after the other
    // For each outline, the index in its points where each ring begins: two triangles one after
    // the other give 0 and 3.
    std::vector<std::vector<int32_t>> ringstarts;
};

class CadSvg : public ::testing::TestWithParam<svgcase>
{
};

// Box (1000, 2000)-(1100, 2100) at 11 x 11 pixels: a pixel is 10 units, row 0 the north edge.
TEST_P(CadSvg, OutlinesOfTheAnswer)
{
    const svgcase &c = GetParam();
    tcadparcellist list;
    // Eleven pixels make ten steps, (1100 - 1000) / (11 - 1) = 10 units each, so pixel 10, 10
    // becomes x = 1000 + 100 = 1100 and y = 2100 - 100 = 2000.
    EXPECT_EQ(readcadoutlines(c.text, list, 1, nullptr, drect(1000, 2000, 1100, 2100), 11, 11), c.readable);
    ASSERT_EQ(size_t(list.count()), c.outlines.size());
    for (int32_t i = 0; i < list.count(); ++i) {
        const tcadparcel &p = *list.parcel(i);
        // The picture gives an outline no cadastral number, so it is numbered by its place: the
        // second is 1.2 with the key 10002. The keys of records are built differently, with room
        // for a building: 7.21 has 70021000.
        EXPECT_EQ(p.identifier, "1." + std::to_string(i + 1));
        EXPECT_EQ(p.key, 10001 + i);
        EXPECT_EQ(p.kind, 1);
        EXPECT_EQ(p.ringstarts, c.ringstarts[size_t(i)]);
        ASSERT_EQ(p.points.size(), c.outlines[size_t(i)].size());
        for (size_t k = 0; k < p.points.size(); ++k) {
            EXPECT_FLOAT_EQ(p.points[k].x, c.outlines[size_t(i)][k].x) << k;
            EXPECT_FLOAT_EQ(p.points[k].y, c.outlines[size_t(i)][k].y) << k;
        }
    }
}

// The picture's own size is the 11 x 11 that the test also passes to the reader. Cases put their
// groups after it.
const std::string head = "<?xml version=\"1.0\"?>\n<svg width=\"11\" height=\"11\">\n";

// Whether paths count depends on the group opened last, not on the nesting: a filled group drops
// its path, yet the unfilled group opened inside it lets the next one through. A path that is
// curved, does not start with M or breaks off costs its outline while the answer stays readable;
// the two answers without an svg element are the unreadable ones. In BadNumbersAreZero the "x" is
// read as 0, so the first point lands on row 0, at y = 2100.
INSTANTIATE_TEST_SUITE_P(
    Table, CadSvg,
    ::testing::Values(
        svgcase{"OneRing",
                head + "<g id=\"a\">\n<path fill=\"none\" d=\"M0 0 L10 0 L10 10 Z\" />\n</g>\n</svg>",
                true,
                {{{1000, 2100}, {1100, 2100}, {1100, 2000}}},
                {{0}}},
        svgcase{"ZThenMStartsASecondRing",
                head + "<g>\n<path d=\"M0 0 L10 0 L10 10 Z M2 2 L4 2 L4 4 Z\"/>\n</g>\n</svg>",
                true,
                {{{1000, 2100}, {1100, 2100}, {1100, 2000}, {1020, 2080}, {1040, 2080}, {1040, 2060}}},
                {{0, 3}}},
        svgcase{"CurveMakesNone", head + "<g><path d=\"M0 0 Q 5 5 10 0\"/></g></svg>", true, {}, {}},
        svgcase{"FilledGroupMakesNoneUntilAnotherGroup",
                head + "<g><g fill=\"#ccc\"><path d=\"M0 0 L1 0 L1 1 Z\"/><g stroke=\"#000\">"
                       "<path d=\"M0 0 L2 0 L2 2 Z\"/></g></svg>",
                true,
                {{{1000, 2100}, {1020, 2100}, {1020, 2080}}},
                {{0}}},
        svgcase{"UnfilledGroupAllows",
                head + "<g><g fill=\"none\"><path d=\"M0 0 L1 0 L1 1 Z\"/></g></svg>",
                true,
                {{{1000, 2100}, {1010, 2100}, {1010, 2090}}},
                {{0}}},
        svgcase{"ClipPathsMakeNone",
                head + "<g><defs><clipPath id=\"c\"><path d=\"M0 0 L1 0 L1 1 Z\"/></clipPath></defs>"
                       "<path d=\"M10 10 L0 10 L0 0 Z\"/></g></svg>",
                true,
                {{{1100, 2000}, {1000, 2000}, {1000, 2100}}},
                {{0}}},
        // "/g" ends the group even when it closes a nested one: what follows is top level.
        svgcase{"FirstCloseEndsTheGroup",
                head + "<g><g stroke=\"#000\"></g><path d=\"M0 0 L1 0 L1 1 Z\"/></g></svg>",
                true,
                {},
                {}},
        svgcase{"PathOutsideAGroup", head + "<path d=\"M0 0 L1 0 L1 1 Z\"/></svg>", true, {}, {}},
        svgcase{"DataNotStartingWithM", head + "<g><path d=\"L0 0 L1 0 Z\"/></g></svg>", true, {}, {}},
        svgcase{"TagWithoutItsEnd", head + "<g><path d=\"M0 0 L1 0 L1 1", true, {}, {}},
        svgcase{"ValueWithoutItsQuote", head + "<g><path d=\"M0 0 L1 0 L1 1/></g></svg>", true, {}, {}},
        svgcase{"BadNumbersAreZero",
                head + "<g><path d=\"M0 x L10 0 L10 10 Z\"/></g></svg>",
                true,
                {{{1000, 2100}, {1100, 2100}, {1100, 2000}}},
                {{0}}},
        svgcase{"ErrorDocument",
                "<ServiceExceptionReport><ServiceException/></ServiceExceptionReport>",
                false,
                {},
                {}},
        svgcase{"Empty", "", false, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CadSvgReader, ManyPointsInOneRingGrowAsRead)
{
    // One M and 4999 L commands make 5000 points. The values stay within 0 to 10 and 0 to 6,
    // inside the picture, and as i % 11 changes at each step no two neighbouring points are equal.
    std::string d = "M0 0";
    for (int i = 1; i < 5000; ++i)
        d += " L" + std::to_string(i % 11) + " " + std::to_string(i % 7);
    tcadparcellist list;
    ASSERT_TRUE(readcadoutlines("<svg><g><path d=\"" + d + " Z\"/></g></svg>", list, 2, nullptr,
                                drect(0, 0, 10, 10), 11, 11));
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.parcel(0)->points.size(), 5000u);
    EXPECT_EQ(list.parcel(0)->kind, 2);
}

TEST(CadSvgReader, DeeplyNestedDefinitionsEndWithoutRunningOutOfStack)
{
    std::string text = "<svg><g>";
    // Neither tag is closed, so the reader ends up 200000 elements deep; one that called itself
    // for each level would need as many stack frames.
    for (int i = 0; i < 100000; ++i)
        text += "<defs><g>";
    // The path stands within the open definitions, which is why it makes no outline although the
    // text is still readable.
    text += "<path d=\"M0 0 L1 1 Z\"/></svg>";
    tcadparcellist list;
    EXPECT_TRUE(readcadoutlines(text, list, 1, nullptr, drect(0, 0, 10, 10), 11, 11));
    EXPECT_EQ(list.count(), 0);
}

// A record's members and what must come of them. The identifier joins region, property, building
// and apartment with dots; the key is (region * 10000 + property) * 1000 + building and leaves the
// apartment out.
struct recordcase {
    const char *name;
    std::string fields; // JSON members of one record
    std::string identifier;
    int64_t key;
    int32_t apartment;
};

class CadRecords : public ::testing::TestWithParam<recordcase>
{
};

TEST_P(CadRecords, IdentifierAndKey)
{
    const recordcase &c = GetParam();
    tcadparcellist list;
    // Wraps the members as one entry of "data", which is an object keyed by the grid's keys and
    // not an array.
    ASSERT_TRUE(readcadrecords("{\"grid\":[],\n\"keys\":[],\n\"data\":{\"1\":{" + c.fields + "}}}", list, 1,
                               nullptr));
    ASSERT_EQ(list.count(), 1);
    const tcadparcel &p = *list.parcel(0);
    EXPECT_EQ(p.identifier, c.identifier);
    EXPECT_EQ(p.key, c.key);
    EXPECT_EQ(p.apartment, c.apartment);
    // The answer names no level. 127 is also the current level that
    // NothingIsAskedWithoutAnAddressOrOnAnotherLevel sets again after trying 3.
    EXPECT_EQ(p.level, 127);
    EXPECT_TRUE(p.points.empty());
}

// Apartment gives (10000 + 45) * 1000 + 2 = 10045002, with the 5 in the identifier but not in the
// key; an apartment of 0 adds nothing to the identifier. KeyWrapsIn32Bits: 9000001 * 1000 =
// 9000001000 passes 32 bits twice and leaves 410066408. In the last case the identifier keeps the
// texts as they came, while "1a" counts as 0 and not as 1, so the key is 0.
INSTANTIATE_TEST_SUITE_P(
    Table, CadRecords,
    ::testing::Values(
        recordcase{"Apartment", R"("cadregion":1,"cadimmovable":45,"cadbuilding":"2","cadapp":5)", "1.45.2.5",
                   (1 * 10000 + 45) * 1000 + 2, 5},
        recordcase{"Property", R"("cadregion":"7","cadimmovable":"21")", "7.21", (7 * 10000 + 21) * 1000, 0},
        recordcase{"BuildingWithoutApartment",
                   R"("cadregion":7,"cadimmovable":21,"cadbuilding":3,"cadapp":0)", "7.21.3",
                   (7 * 10000 + 21) * 1000 + 3, 0},
        // As the service computes it: in 32 bits.
        recordcase{"KeyWrapsIn32Bits", R"("cadregion":900,"cadimmovable":1)", "900.1",
                   int32_t(uint32_t(900 * 10000 + 1) * 1000u), 0},
        recordcase{"TextsThatAreNoNumbers", R"("cadregion":"x","cadimmovable":"1a","cadapp":"z")", "x.1a", 0,
                   0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CadRecordReader, FieldsAndLabelPoint)
{
    tcadparcellist list;
    // Two records, a property and a building, because the reader takes usage and area from
    // different members for each. The member "other" is there to be passed over.
    const std::string text =
        "{\"grid\":[\"  "
        "\"],\n\"keys\":[\"\",\"1\",\"2\"],\n\"data\":{\"1\":{\"ekatte\":\"12345\",\"cadregion\":7,"
        "\"cadimmovable\":21,\"propertytype\":\"" +
        std::string("Общинска частна") + "\",\"purposetype\":\"" + std::string("Горска") +
        "\",\"rn_usagetype\":\"" + std::string("За селскостопанск") +
        "\",\"immarea\":1234.5,\"xc\":1000.5,\"yc\":2000.25,\"other\":\"x\"},"
        "\"2\":{\"cadregion\":7,\"cadimmovable\":22,\"cadbuilding\":1,\"functype\":\"" +
        std::string("Жилищна сграда") + "\",\"buildingarea\":80}}}";
    ASSERT_TRUE(readcadrecords(text, list, 1, nullptr));
    ASSERT_EQ(list.count(), 2);
    const tcadparcel &a = *list.parcel(0);
    EXPECT_EQ(a.identifier, "7.21");
    EXPECT_EQ(a.ekatte, "12345");
    EXPECT_EQ(a.propertytype, "Общинска частна"_w);
    EXPECT_EQ(a.purposetype, "Горска"_w);
    // The answer holds just the beginning of this usage, "За селскостопанск"; the reader puts the
    // full name in its place.
    EXPECT_EQ(a.landusetext, "За селскостопански, горски, ведомствен път"_w);
    EXPECT_DOUBLE_EQ(a.area, 1234.5);
    // xc and yc come through unchanged here, where the null argument stands in the place of a map.
    // Fetched for a real map, the label is relative to the map's origin, as
    // ParcelsComeBackWhereTheServiceHasThem shows.
    EXPECT_FLOAT_EQ(a.labelx, 1000.5f);
    EXPECT_FLOAT_EQ(a.labely, 2000.25f);
    const tcadparcel &b = *list.parcel(1);
    EXPECT_EQ(b.identifier, "7.22.1");
    // For a building the usage comes from functype and the area from buildingarea.
    EXPECT_EQ(b.landusetext, "Жилищна сграда"_w);
    EXPECT_DOUBLE_EQ(b.area, 80);
}

TEST(CadRecordReader, AnswersThatAreNoGrid)
{
    // Nothing at all, XML, a bare array, "data" as an array, and an object that breaks off inside
    // a record. Each must return false and leave the list empty, so that a broken answer is not
    // taken for a place without parcels.
    for (const std::string text : {"", "<ServiceExceptionReport/>", "[1,2]", "{\"data\":[1]}",
                                   "{\"grid\":[],\"data\":{\"1\":{\"cadregion\":"}) {
        tcadparcellist list;
        EXPECT_FALSE(readcadrecords(text, list, 1, nullptr)) << text;
        EXPECT_EQ(list.count(), 0) << text;
    }
    tcadparcellist list;
    // A grid without "data" is a good answer with no records: an empty stretch of the map, not a
    // failure.
    EXPECT_TRUE(readcadrecords("{\"grid\":[\"  \"],\"keys\":[\"\"]}", list, 1, nullptr));
    // The entry "1" is a number and not an object; it is passed over and the reading goes on to
    // "2".
    EXPECT_TRUE(readcadrecords("{\"grid\":[],\"data\":{\"1\":7,\"2\":{\"cadregion\":1,\"cadimmovable\":2}}}",
                               list, 1, nullptr));
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.parcel(0)->identifier, "1.2");
}

// ---- decoding

struct decodecase {
    const char *name;
    std::string_view propertytype, purposetype, landuse;
    int32_t ownership, territory;
    const char *newcode; // the new land-use code expected; empty: none
};

class CadDecode : public ::testing::TestWithParam<decodecase>
{
  protected:
    // decodeattrs writes land uses it does not know to a file in the user's data folder; a home
    // made for the test keeps that file out of the real one.
    kvtest::tuserhome user;
};

TEST_P(CadDecode, CodesFromTexts)
{
    const decodecase &c = GetParam();
    tcadparcel p(nullptr, 1);
    p.propertytype = std::string(c.propertytype);
    p.purposetype = std::string(c.purposetype);
    p.landusetext = std::string(c.landuse);
    p.ownership = p.territory = p.landuse = -1; // a text not known leaves them
    p.decodeattrs();
    EXPECT_EQ(p.ownership, c.ownership);
    EXPECT_EQ(p.territory, c.territory);
    // The parcel keeps the code that ntpfromnew makes of the new one, so the expected value goes
    // through the same conversion. An empty newcode means the -1 set above must still be there.
    EXPECT_EQ(p.landuse, *c.newcode == 0 ? -1 : ntpfromnew(c.newcode, 1000));
}

// Ownership and territory must match letter for letter: "частна" in lower case and "Горска " with
// a blank at the end keep -1. The codes have gaps, ownership 5 to 7 and territory 4 to 6 in these
// rows, so they cannot be worked out from the order of the texts.
INSTANTIATE_TEST_SUITE_P(
    Table, CadDecode,
    ::testing::Values(decodecase{"StatePublic", "Държавна публична"_w, "Земеделска"_w, "Водно течение,река"_w,
                                 1, 1, "3100"},
                      decodecase{"StatePrivate", "Държавна частна"_w, "Горска"_w,
                                 "За селскостопански,горск"_w, 2, 2, "2230"},
                      decodecase{"MunicipalPublic", "Общинска публична"_w, "Урбанизирана"_w,
                                 "За курортен хотел,почивен дом"_w, 3, 3, "1650"},
                      decodecase{"MunicipalPrivate", "Общинска частна"_w, "обекти"_w,
                                 "За железопътна гара,спирка"_w, 4, 4, "2270"},
                      decodecase{"Private", "Частна"_w, "транспорта"_w, "За друг обществен обект,комплекс"_w,
                                 5, 6, "1210"},
                      decodecase{"Organisations", "Частна обществени организации"_w, "Горска"_w,
                                 "Нелесопригодна площ - дървесна растителност,храсти"_w, 7, 2, "3030"},
                      decodecase{"NotExact", "частна"_w, "Горска "_w,
                                 "Друг вид поземлен имот без определено "
                                 "стопанско предназначение"_w,
                                 -1, -1, "2830"},
                      decodecase{"Unknown", "Кооперативна"_w, "Друга"_w, "Нещо непознато"_w, -1, -1, ""}),
    [](const auto &info) { return std::string(info.param.name); });

std::vector<std::string> lines(const std::string &path)
{
    // Opened as binary and split at the line feed alone, so the carriage return stays at the end
    // of each line and can be compared.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST(CadDecodeFile, AnUnknownLandUseIsWrittenOnceAndTheCodeStaysZero)
{
    kvtest::tuserhome user;
    const std::string text(std::string_view("Съвсем непознато ползване"_w));
    // The same text on three new parcels must leave one line in the file, so what was already
    // written has to be remembered from one parcel to the next.
    for (int run = 0; run < 3; ++run) {
        tcadparcel p(nullptr, 1);
        p.landusetext = text;
        p.decodeattrs();
        EXPECT_EQ(p.landuse, 0);
    }
    // A second unknown text is added after the first; the file is not started again.
    tcadparcel other(nullptr, 1);
    other.landusetext = "Друго непознато"_w;
    other.decodeattrs();
    const std::string file = unknownlandusefile();
    EXPECT_EQ(file, (user.data() / "ntpnew.txt").string());
    EXPECT_EQ(lines(file), (std::vector<std::string>{"else if ntps='" + text + "' then ntp=;\r",
                                                     "else if ntps='" + std::string("Друго непознато"_w) +
                                                         "' then ntp=;\r"}));
}

// ---- requests against a service of our own

class CadOnline : public projecttest::checktest
{
  protected:
    // The base comes first because it makes the map that the following lines set up.
    void SetUp() override
    {
        checktest::SetUp();
        // With this system the requests name EPSG:8122. Its coordinates and the service's lie
        // centimetres apart, which is why the tests compare positions with a tolerance.
        map->csystem = cs2005cad;
        map->originx = originx;
        map->originy = originy;
        net::hosts().reset();
        net::hosts().cadparcel = cadwmstest::parcelurl(server.base());
        net::hosts().cadbuilding =
            server.base() + "/Proxy.ashx?url=http://wms:8080/geoserver/GCCA_wms_building/wms?service=wms&";
        cadcontext().reset();
        // Set after the reset, which would otherwise undo it. 300 ms lets a silent service fail
        // quickly, well inside the 2 and 3 seconds that the failure tests allow.
        cadcontext().request.connecttimeout = 300ms;
        cadcontext().request.totaltimeout = 300ms;
    }
    void TearDown() override
    {
        // The shared state is put back before the base goes, so the next test does not ask a
        // server that no longer exists.
        net::hosts().reset();
        cadcontext().reset();
        checktest::TearDown();
    }

    // What the server sends for one request. The flags are looked at each time, so a test can turn
    // a working service into a failing one between two fetches.
    testnet::exchange answer(const std::string &request)
    {
        if (stall)
            return {testnet::exchange::silent, ""};
        // The status is 200, so the failure has to be noticed from the content and not from the
        // HTTP code.
        if (garbage)
            return {testnet::exchange::answer, testnet::httpanswer(200, "text/html", "<html>busy</html>")};
        return service.http(request, delay);
    }

    kvtest::tuserhome user;
    // Two neighbours that share the edge at x = 100, and a third parcel 5000 units away that a box
    // around the first two must not bring back.
    cadwmstest::tservice service{{parcel(0, 0, 100, 100, 7, 21), parcel(100, 0, 200, 100, 7, 22),
                                  parcel(5000, 5000, 5100, 5100, 8, 1)}};
    bool stall = false, garbage = false;
    std::chrono::milliseconds delay{0};
    // Declared last on purpose: its answers use the service, the flags and the delay, which
    // therefore exist before it starts and outlive it when the fixture is taken down. A request
    // ends at the blank line after its headers.
    testnet::poolserver server{"\r\n\r\n", [this](const std::string &r) { return answer(r); }};
};

const std::string prefix = "GET /Proxy.ashx?url=http://wms:8080/geoserver/";

TEST_F(CadOnline, RequestsOfBothKindsInOrderWithTheValuesEncoded)
{
    tcadwmslayer layer(map.get());
    // In the map's coordinates, relative to its origin. cadwmsfetch changes the box to the one it
    // asked for, in the service's coordinates, so it cannot be used again for a second fetch as it
    // is.
    tdoublerect box = drect(-50, -50, 250, 150);
    std::string error;
    // Height 200, width 300.
    ASSERT_TRUE(cadwmsfetch(*map, box, layer, false, 200, 300, "cadregion = 7", error)) << error;

    const std::vector<std::string> heads = server.requests();
    // Two for each kind, the picture with the outlines and then the grid with the records, parcels
    // before buildings.
    ASSERT_EQ(heads.size(), 4u);
    // Made from the box after the fetch, which by then holds exactly the numbers that were sent;
    // the commas between them travel as %2C.
    const std::string bbox = cadwmstest::number(box.Left) + "%2C" + cadwmstest::number(box.Top) + "%2C" +
                             cadwmstest::number(box.Right) + "%2C" + cadwmstest::number(box.Bottom);
    const std::string parcels = prefix +
                                "GCCA_wms_immovable/wms?service=wms&REQUEST=GetMap&LAYERS=wms_cad_immovable"
                                "&srs=EPSG%3A8122&BBOX=" +
                                bbox + "&CQL_FILTER=cadregion%20%3D%207";
    const std::string buildings = prefix +
                                  "GCCA_wms_building/wms?service=wms&REQUEST=GetMap&LAYERS=wms_cad_building"
                                  "&srs=EPSG%3A8122&BBOX=" +
                                  bbox + "&CQL_FILTER=cadregion%20%3D%207";
    // The picture is asked at the caller's size, 300 wide and 200 high, while the grid is asked at
    // 1000 x 1000 although the caller gave other numbers.
    EXPECT_EQ(testnet::requestline(heads[0]),
              parcels + "&WIDTH=300&HEIGHT=200&FORMAT=image/svg%2Bxml HTTP/1.1");
    EXPECT_EQ(testnet::requestline(heads[1]),
              parcels + "&WIDTH=1000&HEIGHT=1000&FORMAT=application/json%3Btype%3Dutfgrid HTTP/1.1");
    EXPECT_EQ(testnet::requestline(heads[2]),
              buildings + "&WIDTH=300&HEIGHT=200&FORMAT=image/svg%2Bxml HTTP/1.1");
    EXPECT_EQ(testnet::requestline(heads[3]),
              buildings + "&WIDTH=1000&HEIGHT=1000&FORMAT=application/json%3Btype%3Dutfgrid HTTP/1.1");
    EXPECT_NE(heads[0].find("\r\nConnection: close"), std::string::npos);

    // The box became the service's own, which differs from the map's here by a few centimetres at most.
    EXPECT_NEAR(box.Left, originx - 50, 0.1);
    EXPECT_NEAR(box.Top, originy - 50, 0.1);
    EXPECT_NEAR(box.Right, originx + 250, 0.1);
    EXPECT_NEAR(box.Bottom, originy + 150, 0.1);
}

TEST_F(CadOnline, ALargeBoxIsLimitedAroundItsCentreOnlyWhenAsked)
{
    struct limitcase {
        bool limit;
        double width, height, askedwidth, askedheight;
    };
    // The limit is 1000 units for each side on its own, without keeping the proportions: 3000 x
    // 1500 becomes 1000 x 1000 but 3000 x 600 becomes 1000 x 600. A smaller box is not enlarged,
    // and without the limit 3000 x 1500 goes out whole.
    for (const limitcase c :
         {limitcase{true, 3000, 1500, 1000, 1000}, limitcase{true, 3000, 600, 1000, 600},
          limitcase{true, 600, 400, 600, 400}, limitcase{false, 3000, 1500, 3000, 1500}}) {
        tcadwmslayer layer(map.get());
        // Around (500, 250).
        tdoublerect box = drect(500 - c.width / 2, 250 - c.height / 2, 500 + c.width / 2, 250 + c.height / 2);
        std::string error;
        ASSERT_TRUE(cadwmsfetch(*map, box, layer, c.limit, 1000, 1000, {}, error)) << error;
        EXPECT_NEAR(box.Right - box.Left, c.askedwidth, 0.5) << c.width << " " << c.limit;
        EXPECT_NEAR(box.Bottom - box.Top, c.askedheight, 0.5) << c.height << " " << c.limit;
        EXPECT_NEAR((box.Left + box.Right) / 2, originx + 500, 0.1);
        EXPECT_NEAR((box.Top + box.Bottom) / 2, originy + 250, 0.1);
    }
}

TEST_F(CadOnline, ParcelsComeBackWhereTheServiceHasThem)
{
    tcadwmslayer layer(map.get());
    tdoublerect box = drect(-50, -50, 250, 150);
    std::string error;
    ASSERT_TRUE(cadwmsfetch(*map, box, layer, false, 1000, 1000, {}, error)) << error;

    // The parcel far away is not in the box; the buildings' service answers the same here.
    ASSERT_EQ(layer.parceloutlines.count(), 2);
    ASSERT_EQ(layer.parcelrecords.count(), 2);
    EXPECT_EQ(layer.buildingoutlines.count(), 2);
    // Relative to the map's origin again, although the box went out in the service's coordinates.
    // A pixel is about 300 / 999 = 0.3 units wide here, so the 0.01 below can hold only if
    // fractions of a pixel survive the reading.
    const std::vector<std::vector<tfloatpoint>> expected{{{0, 0}, {100, 0}, {100, 100}, {0, 100}},
                                                         {{100, 0}, {200, 0}, {200, 100}, {100, 100}}};
    for (int32_t i = 0; i < 2; ++i) {
        const tcadparcel &p = *layer.parceloutlines.parcel(i);
        ASSERT_EQ(p.points.size(), 4u);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(p.points[k].x, expected[size_t(i)][k].x, 0.01) << i << " " << k;
            EXPECT_NEAR(p.points[k].y, expected[size_t(i)][k].y, 0.01) << i << " " << k;
        }
    }
    const tcadparcel &record = *layer.parcelrecords.parcel(0);
    EXPECT_EQ(record.identifier, "7.21");
    EXPECT_NEAR(record.labelx, 50, 0.01);
    EXPECT_NEAR(record.labely, 50, 0.01);
    // pointin gives 1 inside and -1 outside. Outlines carry no cadastral number and records no
    // shape, so the label point is what ties the two together: that of 7.21 lies in the first
    // outline and not in its neighbour.
    EXPECT_EQ(layer.parceloutlines.parcel(0)->pointin(record.labelx, record.labely), 1);
    EXPECT_EQ(layer.parceloutlines.parcel(1)->pointin(record.labelx, record.labely), -1);
    // The list remembers the box it was fetched for, relative to the origin, while the caller's
    // box is absolute by now.
    EXPECT_TRUE(
        layer.parcelrecords.box.equals(floatrect(float(box.Left - originx), float(box.Top - originy),
                                                 float(box.Right - originx), float(box.Bottom - originy))));
}

TEST_F(CadOnline, AFailedFetchLeavesNoParcelsOfTheBoxBefore)
{
    struct failcase {
        const char *name;
        bool stall, garbage;
    };
    for (const failcase c : {failcase{"stall", true, false}, failcase{"garbage", false, true}}) {
        tcadwmslayer layer(map.get());
        tdoublerect box = drect(-50, -50, 250, 150);
        std::string error;
        // The round before left one of them on, and this one has to start with a fetch that works,
        // or there would be no old parcels to lose.
        stall = garbage = false;
        ASSERT_TRUE(cadwmsfetch(*map, box, layer, false, 1000, 1000, {}, error));
        ASSERT_EQ(layer.parceloutlines.count(), 2);

        stall = c.stall;
        garbage = c.garbage;
        const auto start = std::chrono::steady_clock::now();
        // The first fetch turned the box into the service's coordinates, so it is given anew in
        // the map's.
        box = drect(-50, -50, 250, 150);
        EXPECT_FALSE(cadwmsfetch(*map, box, layer, false, 1000, 1000, {}, error)) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        // The sum over the four lists is 0 only if each of them was emptied; parcels left over
        // would be taken for those of the new box.
        EXPECT_EQ(layer.parceloutlines.count() + layer.parcelrecords.count() +
                      layer.buildingoutlines.count() + layer.buildingrecords.count(),
                  0)
            << c.name;
    }
}

TEST_F(CadOnline, NothingIsAskedWithoutAnAddressOrOnAnotherLevel)
{
    tcadwmslayer layer(map.get());
    std::string error;
    tdoublerect box = drect(0, 0, 10, 10);
    // Clearing the parcels' address is enough to refuse the fetch, although the buildings' address
    // is still set.
    net::hosts().cadparcel.clear();
    EXPECT_FALSE(cadwmsfetch(*map, box, layer, false, 1000, 1000, {}, error));
    EXPECT_FALSE(error.empty());
    net::hosts().cadparcel = cadwmstest::parcelurl(server.base());
    shellsettings().curlevel = 3;
    EXPECT_FALSE(cadwmsfetch(*map, box, layer, false, 1000, 1000, {}, error));
    // Put back before the last step, so that there only the two switched-off kinds can be the
    // reason for the refusal.
    shellsettings().curlevel = 127;
    cadcontext().parcels = cadcontext().buildings = false;
    EXPECT_FALSE(cadwmsfetch(*map, box, layer, false, 1000, 1000, {}, error));
    // Looked at once after the three refusals, so it shows for each of them that the fetch gave up
    // before connecting.
    EXPECT_TRUE(server.requests().empty());
}

// ---- the relay

class CadRelay : public CadOnline
{
  protected:
    void SetUp() override
    {
        CadOnline::SetUp();
        // With a relay set the requests go there instead of to the hosts; the base's SetUp must
        // have run first, because it resets both the hosts and the context.
        net::hosts().cadrelay = "127.0.0.1";
        cadcontext().relayport = relay.port();
    }
    testnet::exchange relayanswer(const std::string &line)
    {
        // An empty line is the relay's way of refusing.
        if (refuse)
            return {testnet::exchange::answer, "\r\n"};
        return service.relay(line);
    }
    bool refuse = false;
    // Declared after the flag it reads, as with the server of the base. Here a request is a single
    // line, so it ends at the first line break and not at a blank line.
    testnet::poolserver relay{"\r\n", [this](const std::string &line) { return relayanswer(line); }};
};

TEST_F(CadRelay, EachRequestIsOneLineToTheRelay)
{
    tcadwmslayer layer(map.get());
    tdoublerect box = drect(-50, -50, 250, 150);
    std::string error;
    ASSERT_TRUE(cadwmsfetch(*map, box, layer, false, 1000, 1000, {}, error)) << error;
    EXPECT_EQ(layer.parceloutlines.count(), 2);
    EXPECT_EQ(layer.parcelrecords.count(), 2);
    const std::vector<std::string> lines = relay.requests();
    ASSERT_EQ(lines.size(), 4u);
    // The line is the full address with its parameters, without the GET and the headers of HTTP.
    EXPECT_EQ(lines[0].rfind(net::hosts().cadparcel + "REQUEST=GetMap&LAYERS=wms_cad_immovable", 0), 0u)
        << lines[0];
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(cadcontext().refused);
}

TEST_F(CadRelay, ARefusalPaintsNothing)
{
    trecordcanvas device;
    trealcanvas canvas(&device, tdevicerect{0, 0, 500, 400}, floatrect(-50, -50, 450, 350));
    const bool abort = false;
    tcadwmslayer layer(map.get());

    // The first paint shows that this canvas and layer do draw when the relay answers, so the
    // empty drawing below can be put down to the refusal.
    layer.paint(abort, canvas);
    EXPECT_FALSE(device.drawings().empty());
    EXPECT_EQ(relay.requests().size(), 4u);

    // Forgets the drawings of the first paint, which would otherwise be counted with the second.
    device.clear();
    refuse = true;
    layer.paint(abort, canvas);
    EXPECT_TRUE(cadcontext().refused);
    EXPECT_TRUE(device.drawings().empty());
    // Four more than before: the second paint asks again for the same view, and a refused request
    // does not keep the others from being sent.
    EXPECT_EQ(relay.requests().size(), 8u);
}

// Esc while the service keeps silent ends the paint's request at once.
TEST_F(CadOnline, EscEndsThePaintsWaitingRequest)
{
    stall = true;
    // Far longer than the 5 seconds allowed below, so a paint that ended by timeout would fail the
    // test.
    cadcontext().request.connecttimeout = 20s;
    cadcontext().request.totaltimeout = 20s;
    trecordcanvas device;
    trealcanvas canvas(&device, tdevicerect{0, 0, 500, 400}, floatrect(-50, -50, 450, 350));
    struct : tmessagepump {
        trealcanvas *canvas = nullptr;
        int calls = 0;
        void pump() override
        {
            // Acts on the third call, when the request is already waiting, and raises the flag on
            // the canvas; the abort passed to paint stays false throughout.
            if (++calls == 3)
                canvas->setabort(true);
        }
    } esc;
    esc.canvas = &canvas;
    // The pump is shared by the whole process and esc lives only in this test, so the old one is
    // put back before the checks.
    tmessagepump *old = messagepump();
    setmessagepump(&esc);
    const bool abort = false;
    tcadwmslayer layer(map.get());
    const auto start = std::chrono::steady_clock::now();

    layer.paint(abort, canvas);

    setmessagepump(old);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_GE(esc.calls, 3);
    EXPECT_TRUE(device.drawings().empty());
    EXPECT_EQ(layer.parceloutlines.count(), 0);
}

// ---- the cadastre check through the layer

class CadCheck : public CadOnline
{
  protected:
    void SetUp() override
    {
        // The base has to prepare map, hosts and context before the layer is registered with the
        // check and the project is opened.
        CadOnline::SetUp();
        registercadastreonline();
        openproject();
    }
    void TearDown() override
    {
        // Takes the layer away from the check again, so later tests in the same process do not
        // reach for the service.
        setcadastreonline(nullptr);
        CadOnline::TearDown();
    }
    // The text of the latest message to the user, or an empty string when there was none; the
    // tests print it when a check fails unexpectedly.
    std::string last() const { return asker.asked().empty() ? std::string() : asker.asked().back().text; }
    void rect(std::string_view otdel, std::string_view name, float x1, float y1, float x2, float y2)
    {
        // The name is converted with wintomik for the map, while the table rows, both those of
        // section and the expected ones, give it unconverted.
        pod(otdel, wintomik(name), {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}});
    }
    // A row of the intersection table as an earlier run left it.
    void section(std::string_view otdel, std::string_view name, std::string_view ekatte, int32_t masiv,
                 int32_t imot, double area)
    {
        // The intersection table belongs to the map file and is opened by the map's name with
        // "AB", as rowsof does when it reads the rows back.
        tsedbfile t(at("map.a"), "AB");
        tserec row;
        row.init(otdel, name, ekatte, masiv, imot);
        row.area = area;
        t.insert(row);
    }
};

struct trow {
    std::string otdel, pod, ekatte;
    int32_t masiv, imot;
    double area;
    std::string vt, vs, ntp;
    double plost;
    // Gives equality as well, over all the members and exact for the doubles; where an area may be
    // slightly off, the test has to level it first.
    auto operator<=>(const trow &) const = default;
};

std::vector<trow> rowsof(const std::string &mapname)
{
    std::vector<trow> out;
    tsedbfile t(mapname, "AB");
    // A table that cannot be opened gives no rows, the same as an empty one, so tests that expect
    // rows check their number before looking into them.
    if (!t.isactive())
        return out;
    db::Table &d = t.dataset();
    // Rows come in the order in which the table yields them, and the tests compare them in that
    // order.
    for (d.first(); !d.eof(); d.next())
        out.push_back({trimblanks(d.asstring("OTDEL")), trimblanks(d.asstring("POD")), d.asstring("EKATTE"),
                       int32_t(d.asinteger(d.fieldindex("MASIV"))),
                       int32_t(d.asinteger(d.fieldindex("IMOT"))), d.asfloat("AREA"),
                       trimblanks(d.asstring("VT")), trimblanks(d.asstring("VS")),
                       trimblanks(d.asstring("NTP")), d.asfloat("PLOST")});
    return out;
}

TEST_F(CadCheck, IntersectionsAreThoseTheServicesParcelsImply)
{
    // Across both parcels: 40 x 20 on 7.21 and 30 x 20 on 7.22.
    rect("1", "а"_w, 60, 40, 130, 60);
    // Inside 7.22 only.
    rect("1", "б"_w, 150, 10, 190, 30);
    // Nowhere near a parcel of the service.
    rect("2", "а"_w, 3000, 3000, 3010, 3010);

    ASSERT_TRUE(buildcadastresections(*map, nullptr)) << last();

    const std::vector<trow> rows = rowsof(at("map.a"));
    const std::string ntp = std::to_string(ntpfromnew("3100", 1000));
    ASSERT_EQ(rows.size(), 3u);
    // The part 60 to 130 by 40 to 60 is cut at x = 100: 40 * 20 = 800 falls on 7.21 and 30 * 20 =
    // 600 on 7.22. The last number is the area of the whole parcel, 100 * 100. The part at 3000
    // touches none and gets no row.
    const trow expected[] = {{"1", s("а"_w), "12345", 7, 21, 800, "2", "5", ntp, 10000},
                             {"1", s("а"_w), "12345", 7, 22, 600, "2", "5", ntp, 10000},
                             {"1", s("б"_w), "12345", 7, 22, 800, "2", "5", ntp, 10000}};
    for (size_t i = 0; i < 3; ++i) {
        trow got = rows[i];
        EXPECT_NEAR(got.area, expected[i].area, 0.5) << i;
        // The area has been compared with its tolerance; setting it equal lets the next line
        // compare the other members exactly.
        got.area = expected[i].area;
        EXPECT_EQ(got, expected[i]) << i;
    }
    // Only parcels: the buildings' service is not asked during the check, and is on again after it.
    for (const std::string &r : server.requests())
        EXPECT_EQ(r.find("wms_cad_building"), std::string::npos) << r;
    EXPECT_TRUE(cadcontext().buildings);
}

// The same rows whether the requests run one after the other or several at once.
TEST_F(CadCheck, ConcurrentRequestsGiveTheSerialTable)
{
    // The fixed seed repeats the same layout from run to run, so a difference between the two
    // tables can be looked into again.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> where(0, 2000), size(20, 120);
    std::vector<tfixtureparcel> parcels;
    for (int i = 0; i < 400; ++i) {
        const double x = where(random), y = where(random);
        // The parcels may overlap. The property number i + 1 is different for each, so no two
        // share an identifier although there are just three regions.
        parcels.push_back(parcel(x, y, x + size(random), y + size(random), 1 + i % 3, i + 1));
    }
    // Replaces the three parcels of the fixture before the first request; the server's answers go
    // through this same member.
    service = cadwmstest::tservice(parcels);
    for (int i = 0; i < 80; ++i) {
        const double x = where(random), y = where(random), w = size(random) / 2;
        // Names repeat so that parts are passed over as the walk goes.
        rect(std::to_string(1 + i / 10), std::string(1, char('a' + i % 4)), float(x), float(y), float(x + w),
             float(y + w * 0.7));
    }
    cadcontext().workers = 0;
    ASSERT_TRUE(buildcadastresections(*map, nullptr)) << last();
    const std::vector<trow> serial = rowsof(at("map.a"));
    const size_t serialrequests = server.requests().size();
    // Two nearly empty tables would be equal without proving much.
    ASSERT_GT(serial.size(), 30u);

    // A short wait in the service lets the requests meet there.
    delay = 3ms;
    cadcontext().workers = 6;
    ASSERT_TRUE(buildcadastresections(*map, nullptr)) << last();
    // The second build writes the table anew: rows added to those of the first would make it
    // longer than the serial one.
    EXPECT_EQ(rowsof(at("map.a")), serial);
    EXPECT_GE(server.mostatonce(), 4);
    // Boxes asked for ahead that the walk then passed by must not double the load.
    EXPECT_LE(server.requests().size() - serialrequests, 2 * serialrequests);
}

TEST_F(CadCheck, AServiceThatFailsIsToldAndTheTableStays)
{
    // A row with the area 100, which no fresh run would give: the part below has 800 on this
    // parcel. If 100 is still there afterwards, the table was not touched.
    section("1", "а"_w, "12345", 7, 21, 100);
    rect("1", "а"_w, 60, 40, 130, 60);
    struct failcase {
        const char *name;
        bool stall, garbage;
        std::string_view told;
    };
    // Both failures begin with the same message and differ in the reason after it: the timeout, or
    // an answer that is not SVG.
    for (const failcase c : {failcase{"stall", true, false, "timed out"},
                             failcase{"garbage", false, true, "отговорът на кадастъра не е SVG"_w}}) {
        stall = c.stall;
        garbage = c.garbage;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(buildcadastresections(*map, nullptr)) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << c.name;
        EXPECT_EQ(last().rfind("Няма връзка с кадастъра: "_w, 0), 0u) << last();
        EXPECT_NE(last().find(c.told), std::string::npos) << last();
        ASSERT_EQ(rowsof(at("map.a")).size(), 1u) << c.name;
        EXPECT_EQ(rowsof(at("map.a"))[0].area, 100) << c.name;
    }
    net::hosts().cadparcel.clear();
    EXPECT_FALSE(buildcadastresections(*map, nullptr));
    // Without an address there is no reason to add, so the message ends with a full stop instead
    // of the colon.
    EXPECT_EQ(last(), "Няма връзка с кадастъра."_w);
}

// Esc while a request waits: the events are let through, the operation's flag
// goes up, and every request stops long before its timeout.
class tescpump : public tmessagepump
{
  public:
    void pump() override
    {
        ++calls;
        // Exactly on the third call, so the flag is raised once and not again while the requests
        // are winding up.
        if (calls == 3)
            raiseabort();
    }
    int calls = 0;
};

TEST_F(CadCheck, StoppingTheOperationEndsTheWaitingRequests)
{
    section("1", "а"_w, "12345", 7, 21, 100);
    rect("1", "а"_w, 60, 40, 130, 60);
    rect("1", "б"_w, 1060, 40, 1130, 60);
    stall = true;
    // Six times the 5 seconds allowed below, so only the stop can end the requests in time.
    cadcontext().request.connecttimeout = 30s;
    cadcontext().request.totaltimeout = 30s;
    tmessagepump *old = messagepump();
    tescpump esc;
    setmessagepump(&esc);
    const size_t before = asker.asked().size();
    bool built = true;
    const auto start = std::chrono::steady_clock::now();
    {
        // The flag raised by the pump belongs to a running operation, so one has to exist around
        // the call; it ends with the block, before the pump is put back.
        toperation operation;
        built = buildcadastresections(*map, nullptr);
    }
    setmessagepump(old);
    EXPECT_FALSE(built);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_GE(esc.calls, 3);
    EXPECT_EQ(asker.asked().size(), before); // nothing told: the user stopped it
    ASSERT_EQ(rowsof(at("map.a")).size(), 1u);
}

} // namespace
