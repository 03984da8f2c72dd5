/*
 * Tests checknatura with a made-up zone service, so that overlaps are numbers set by the test and
 * not results of geometry. The service registered in SetUp hands out a tfakesites for a successful
 * fetch, and that object answers by contour name; the squares on the map mainly supply names and
 * their order. The outcome is read back as finding 166, a counting zone that the row does not
 * declare, or 168, a declared zone without a counting overlap. Messages of the check land in the
 * scripted asker.
 */
#include "project/checks/naturacheck.h"

#include "tests/project/checkfixture.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "project/tables/otdpod.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

using projecttest::tfinding;

// The error table gives empty keys back at their widths.
const std::string blank5(5, ' '), blank8(8, ' ');

// kind picks the field of the row the zone is compared with: 1 goes with zonanb and 2 with zonanh.
// The number compared comes from the code, so BG0000123 answers a declared 123.
struct tfakezone {
    int32_t kind;
    std::string code;
    std::string name;
    // Overlap by the contour's sub-compartment name.
    std::map<std::string, double> overlaps;
};

class tfakesites : public tnaturasites
{
  public:
    // The zones are the object's own copy, while minimums refers to the service's list, so its
    // entries can still be read after the check has dropped this object.
    tfakesites(std::vector<tfakezone> zones, std::vector<double> &minimums)
        : minimums(minimums), zones_(std::move(zones))
    {
    }
    int32_t count() const override { return int32_t(zones_.size()); }
    int32_t kind(int32_t i) const override { return zones_[size_t(i)].kind; }
    std::string sitecode(int32_t i) const override { return zones_[size_t(i)].code; }
    std::string sitename(int32_t i) const override { return zones_[size_t(i)].name; }
    // The minimum is recorded but not applied: the test's number comes back even when it is
    // smaller. A contour name without an entry gives area 0 and false.
    bool overlaparea(int32_t i, tcontour &contour, double minimum, double &area) override
    {
        minimums.push_back(minimum);
        const auto &overlaps = zones_[size_t(i)].overlaps;
        const auto found = overlaps.find(contour.name);
        area = found == overlaps.end() ? 0 : found->second;
        return area > 0;
    }
    std::vector<double> &minimums;

  private:
    std::vector<tfakezone> zones_;
};

class tfakeservice : public tnaturaservice
{
  public:
    // The call is counted and its box kept before the failure is looked at. An empty zone list
    // without a failure is a valid answer with count 0, while null together with an error text
    // means that the zones could not be had.
    std::unique_ptr<tnaturasites> fetch(tafile &, const tfloatrect &box, std::string &error) override
    {
        ++fetches;
        lastbox = box;
        if (!failure.empty()) {
            error = failure;
            return nullptr;
        }
        return std::make_unique<tfakesites>(zones, minimums);
    }
    std::vector<tfakezone> zones;
    std::string failure;
    std::vector<double> minimums;
    int fetches = 0;
    tfloatrect lastbox;
};

class NaturaCheck : public projecttest::checktest
{
  protected:
    void SetUp() override
    {
        checktest::SetUp();
        setnaturaservice(&service);
    }
    void TearDown() override
    {
        // The service is a member of the fixture and ends with it, so the global pointer must not
        // outlive the test.
        setnaturaservice(nullptr);
        checktest::TearDown();
    }

    // The row of the sub-compartment: AREA in m², the declared zones.
    void row(std::string_view otdel, std::string_view pod, double area, int32_t zonanb, int32_t zonanh)
    {
        tpodbfile table(at("map.a"), "AB");
        tpodrec rec;
        newpodrec(otdel, pod, rec);
        rec.area = area;
        rec.zonanb = zonanb;
        rec.zonanh = zonanh;
        table.writerec(otdel, pod, false, rec);
    }
    void run() { checknatura(*map, nullptr, table()); }
    std::vector<std::string> sparas()
    {
        std::vector<std::string> out;
        Terrdbfile &t = table();
        for (t.dataset().first(); !t.dataset().eof(); t.dataset().next()) {
            terror e;
            t.readfields(e);
            out.push_back(e.spara);
        }
        return out;
    }

    tfakeservice service;
    tscriptedasker asker;
    taskerscope scope{&asker};
};

struct thresholdcase {
    double area, overlap;
    bool counts;
};

// The lower of the two limits decides, and both include their own value. 5 % of 20000 is 1000, so
// 100 applies there; 5 % of 1000 is 50, so 50 counts and 49.9 does not.
TEST_F(NaturaCheck, AZoneCountsFromFivePercentOrOneHundredSquareMetres)
{
    // 2 ha: 90 m² is below both; 1000 m² is above 100 m². 0.1 ha: 60 m² is above 5 %.
    const thresholdcase cases[] = {
        {20000, 90, false}, {20000, 99.9, false}, {20000, 100, true}, {20000, 1000, true},
        {1000, 60, true},   {1000, 49.9, false},  {1000, 50, true},
    };
    for (const thresholdcase &c : cases) {
        SCOPED_TRACE(std::to_string(c.area) + " / " + std::to_string(c.overlap));
        checktolerances().reset();
        map = std::make_unique<tafile>(&window);
        map->setfilename(at("map.a"));
        errors.reset();
        openproject();
        square("1", "a", 0, 0, 100);
        square("1", "b", 200, 0, 100);
        // "a" declares no zone: a counting zone is one it lacks (166).
        // "b" declares zone 123: a zone that does not count leaves it missing (168).
        row("1", "a", c.area, 0, 0);
        row("1", "b", c.area, 123, 0);
        // The code reads as 123, so a counting zone satisfies "b" and is foreign to "a"; each case
        // therefore gives exactly one of the two findings.
        service.zones = {{1, "BG0000123", std::string("\"Река\""_w), {{"a", c.overlap}, {"b", c.overlap}}}};
        run();
        std::vector<tfinding> expected;
        if (c.counts)
            expected.push_back({166, "    1", "       a", blank5, blank8, c.overlap, 1});
        else
            expected.push_back({168, "    1", "       b", blank5, blank8, 0, 0});
        EXPECT_EQ(findings(), expected);
    }
}

TEST_F(NaturaCheck, EveryCountingZoneOtherThanTheDeclaredOneIsReported)
{
    openproject();
    square("1", "a", 0, 0, 100);
    // Zone 123 matches zonanb and 77 matches zonanh, which leaves 456 as the one counting zone to
    // report. 5 % of 10000 is 500, so the limit here is 100 and an overlap of 20 falls below it.
    row("1", "a", 10000, 123, 77);
    const std::string name1 = std::string("\"Река Янтра\""_w), name2 = std::string("\"Други\""_w);
    service.zones = {
        {1, "BG0000123", name1, {{"a", 500}}},
        {1, "BG0000456", name2, {{"a", 700}}},
        {2, "BG0000077", "\"X\"", {{"a", 800}}},
        // Not counting: no finding although its number differs.
        {2, "BG0000999", "\"Y\"", {{"a", 20}}},
    };
    run();
    EXPECT_EQ(findings(), (std::vector<tfinding>{{166, "    1", "       a", blank5, blank8, 700, 1}}));
    EXPECT_EQ(sparas(), std::vector<std::string>{name2});
    // Pieces count from ten times "mincrossarea".
    ASSERT_FALSE(service.minimums.empty());
    EXPECT_DOUBLE_EQ(service.minimums[0], 10.0);
    EXPECT_EQ(asker.asked().size(), 0u);
}

TEST_F(NaturaCheck, ADeclaredZoneNotOverlappedGives168AlsoForTheLastContour)
{
    openproject();
    square("1", "a", 0, 0, 100);
    square("1", "b", 200, 0, 100);
    row("1", "a", 10000, 0, 0);
    row("1", "b", 10000, 0, 123);
    // The zone overlaps a name that is not on the map, so the fetch brings a zone and yet "b" has
    // no overlap; "a" declares nothing and stays silent.
    service.zones = {{1, "BG0000001", "\"Z\"", {{"x", 5000}}}};
    run();
    EXPECT_EQ(findings(), (std::vector<tfinding>{{168, "    1", "       b", blank5, blank8, 0, 0}}));
}

TEST_F(NaturaCheck, NamesLeftOutAndPartsOfOneSubcompartment)
{
    openproject();
    // A leading digit or a "*" leaves a contour out; of two parts only the
    // first is tested, and the next part bearing its name keeps 168 away.
    square("1", "1", 0, 0, 100);
    square("1", "c*", 200, 0, 100);
    square("1", "d", 400, 0, 100);
    square("1", "d", 600, 0, 100);
    for (const char *name : {"1", "c*", "d"})
        row("1", name, 10000, 55, 0);
    // Zone 1 differs from the declared 55 and overlaps all three names, so "1" and "c*" would be
    // reported too if they were not left out.
    service.zones = {{1, "BG0000001", "\"Z\"", {{"1", 5000}, {"c*", 5000}, {"d", 5000}}}};
    run();
    EXPECT_EQ(findings(), (std::vector<tfinding>{{166, "    1", "       d", blank5, blank8, 5000, 1}}));
}

TEST_F(NaturaCheck, TheFirstSubcompartmentOfACompartmentIsTestedWhateverCameBefore)
{
    openproject();
    square("1", "a", 0, 0, 100);
    square("2", "a", 200, 0, 100);
    row("1", "a", 10000, 0, 0);
    row("2", "a", 10000, 0, 0);
    // Both contours are named "a"; comparing the name without its compartment would take the
    // second for another part of the first and skip it.
    service.zones = {{1, "BG0000001", "\"Z\"", {{"a", 5000}}}};
    run();
    EXPECT_EQ(findings(), (std::vector<tfinding>{{166, "    1", "       a", blank5, blank8, 5000, 1},
                                                 {166, "    2", "       a", blank5, blank8, 5000, 1}}));
}

TEST_F(NaturaCheck, ARunReplacesOnlyItsOwnFindings)
{
    openproject();
    square("1", "a", 0, 0, 100);
    row("1", "a", 10000, 0, 5);
    table().append(terror(240, "    9", "       z", 0, 0, 0, 0, 0, {}, {}, {}));
    service.zones = {};
    // Run twice, as a second 168 would show if the first were not removed.
    run();
    run();
    // The table lists its rows in key order.
    EXPECT_EQ(findings(), (std::vector<tfinding>{{168, "    1", "       a", blank5, blank8, 0, 0},
                                                 {240, "    9", "       z", blank5, blank8, 0, 0}}));
}

struct nozonescase {
    const char *name;
    bool registered;
    std::string failure;
    std::string shown;
};

// The first run succeeds with an empty list and leaves a 168. The second gets no zones and the 168
// has to survive it, so the check must not clear old findings before the fetch has succeeded.
TEST_F(NaturaCheck, WithoutZonesTheCheckSaysWhyAndKeepsItsLastFindings)
{
    const std::string caption = std::string("Тест на сечения с натура 2000"_w) + ": ";
    const nozonescase cases[] = {
        {"no service", false, "", caption + std::string("услугата НАТУРА 2000 не е достъпна"_w)},
        {"failed request", true, "Couldn't connect to server", caption + "Couldn't connect to server"},
    };
    for (const nozonescase &c : cases) {
        SCOPED_TRACE(c.name);
        map = std::make_unique<tafile>(&window);
        map->setfilename(at("map.a"));
        errors.reset();
        openproject();
        square("1", "a", 0, 0, 100);
        row("1", "a", 10000, 7, 0);
        // The "no service" case leaves the pointer null, so it is set again for the next one.
        setnaturaservice(&service);
        service.failure.clear();
        service.zones = {};
        run();
        ASSERT_EQ(findings().size(), 1u);
        setnaturaservice(c.registered ? &service : nullptr);
        service.failure = c.failure;
        asker.clear();
        run();
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_EQ(asker.asked()[0].text, c.shown);
        EXPECT_EQ(findings(), (std::vector<tfinding>{{168, "    1", "       a", blank5, blank8, 0, 0}}));
    }
}

TEST_F(NaturaCheck, AMapWithoutProjectIsNotTestedAndAsksNothing)
{
    square("1", "a", 0, 0, 100);
    run();
    EXPECT_EQ(service.fetches, 0);
    EXPECT_EQ(asker.asked().size(), 0u);
}

TEST_F(NaturaCheck, TheZonesAreFetchedForTheMapExtentsAndTheRunCallsTheCheck)
{
    openproject();
    square("1", "a", 10, 20, 100);
    row("1", "a", 10000, 0, 3);
    map->calcextents();
    // The hooks are shared between tests; they are emptied so that no other hooked check runs, and
    // put back before the expectations.
    const tsitecheckhooks saved = sitecheckhooks();
    sitecheckhooks() = {};
    registernaturacheck();
    runchecks(*map, nullptr, false);
    sitecheckhooks() = saved;
    EXPECT_EQ(service.fetches, 1);
    EXPECT_TRUE(service.lastbox.equals(map->extents));
    errors.reset();
    EXPECT_EQ(findings(), (std::vector<tfinding>{{168, "    1", "       a", blank5, blank8, 0, 0}}));
}

TEST(NaturaZoneNumber, ReadsCharactersThreeToTwelve)
{
    EXPECT_EQ(naturazonenumber("BG0000123"), 123);
    EXPECT_EQ(naturazonenumber("BG000012345678"), 123456); // "0000123456"
    // 0 is the result for a code without digits at these places, and in the rows it means that no
    // zone is declared.
    EXPECT_EQ(naturazonenumber("BG"), 0);
    EXPECT_EQ(naturazonenumber("BGXYZ"), 0);
    EXPECT_EQ(naturazonenumber(""), 0);
}

} // namespace
