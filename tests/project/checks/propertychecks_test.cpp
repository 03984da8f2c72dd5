/*
 * Tests the sections between sub-compartments and cadastral properties: building them from loaded
 * files or from the online cadastre, checking them against the sub-compartment rows, and deleting
 * properties that have none. Fakes of the property service and of the online cadastre are handed
 * over through global pointers that the fixture clears again. The build functions fill the table
 * that serows() reads. checkpropertysections and deleteoutsideproperties then work from that
 * table, so a test first runs a build or writes rows with section().
 */
#include "project/checks/propertychecks.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "mapdoc/edit/overlap.h"
#include "mapdoc/services/cadsvc.h"
#include "project/checks/geomchecks.h"
#include "project/tables/otdpod.h"
#include "project/tables/projtables.h"
#include "tests/project/checkfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using projecttest::checktest;

// A loaded cadastral file as the property checks see it.
class tfakecadfile : public tafilec
{
  public:
    // The name and the district code are kept; the other members are inert answers that the
    // interface asks for.
    explicit tfakecadfile(std::string name) : name_(std::move(name)) {}
    const std::string &name() const override { return name_; }
    int32_t csystem() const override { return -1; }
    bool shown() const override { return true; }
    void setshown(bool) override {}
    std::string ftype() const override { return ".A"; }
    std::string zemlcode() const override { return zeml_; }
    // checkpropertysections sets the district here, which lets a test see the last one set.
    void setzeml(std::string_view ekatte) override { zeml_ = std::string(ekatte); }
    void paint(const bool &, trealcanvas &) override {}
    void paintthemes(const bool &, trealcanvas &) override {}
    bool findline(trealcanvas &, float, float, float &, float &, int32_t &, double &, tline *&) override
    {
        return false;
    }
    bool locateobject(int32_t, std::string_view, int32_t) override { return false; }

  private:
    std::string name_, zeml_;
};

// Properties are keyed by the file's address and records by the contour's address, so both must
// stay where they are while the service is in use. removeproperties drops entries from the file's
// list and logs the names; the contours themselves remain with the fixture.
class tfakeproperties : public tcadpropertyservice
{
  public:
    // Returned by value, so a caller can remove properties while walking its own copy; an unknown
    // file gets an empty list.
    std::vector<tcadproperty> properties(tafilec &file) override { return files[&file]; }
    bool propertyrecord(tafilec &, const tcadproperty &property, tpropertyrecord &record) override
    {
        const auto at = records.find(property.contour);
        // A contour without a record also resets the caller's record, so nothing of an earlier
        // property lingers in it.
        record = at == records.end() ? tpropertyrecord{} : at->second;
        return at != records.end();
    }
    void removeproperties(tafilec &file, const std::vector<tcontour *> &contours) override
    {
        std::vector<tcadproperty> &list = files[&file];
        for (tcontour *c : contours) {
            removed.push_back(trimblanks(c->name));
            std::erase_if(list, [c](const tcadproperty &p) { return p.contour == c; });
        }
    }

    std::map<tafilec *, std::vector<tcadproperty>> files;
    std::map<const tcontour *, tpropertyrecord> records;
    std::vector<std::string> removed;
};

std::string s(std::string_view text)
{
    return std::string(text);
}

// One intersection row as stored.
struct tserow {
    std::string otdel, pod, ekatte;
    int32_t masiv, imot;
    double area;
    std::string vt, vs, ntp;
    double plost;
    // Compares the fields in the order declared and also supplies ==, so rows sort by compartment
    // first and their areas must match exactly.
    auto operator<=>(const tserow &) const = default;
};

class PropertyChecksTest : public checktest
{
  protected:
    void SetUp() override
    {
        checktest::SetUp();
        setcadpropertyservice(&service);
    }
    // Contours refer to lines and lines to the map's points, hence this order before the base
    // class takes the rest down. The online service is a local variable of the tests that use it,
    // so its pointer must not stay set for the next test.
    void TearDown() override
    {
        setcadpropertyservice(nullptr);
        setcadastreonline(nullptr);
        properties_.clear();
        lines_.clear();
        checktest::TearDown();
    }

    tafilec *cadfile(std::string_view name)
    {
        return map->cadastres().insert(std::make_unique<tfakecadfile>(at(name)));
    }
    // A property rectangle of the file with its register record.
    tcontour *property(tafilec *file, std::string_view ekatte, int32_t masiv, int32_t imot, float x1,
                       float y1, float x2, float y2, tpropertyrecord record = {})
    {
        auto c = std::make_unique<tcontour>();
        c->contourkind = ckcadastre;
        // Both numbers go into one name: 7 and 21 give 70021, then 7002100. The 64-bit step is
        // needed because the product leaves 32 bits from masiv 2148 on.
        c->name = std::to_string((int64_t(masiv) * 10000 + imot) * 100);
        const std::vector<tfloatpoint> points{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The remainder leads the last side back to the first corner, closing the ring.
            const tfloatpoint a = points[i], b = points[(i + 1) % points.size()];
            auto l = std::make_unique<tline>(&map->points(), uint8_t(1));
            l->firstpoint = map->points().add(a.x, a.y);
            l->lastpoint = map->points().add(b.x, b.y);
            l->calcbounds();
            // The contour gets a plain pointer; lines_ keeps the line alive, and moving the
            // unique_ptr does not move the line.
            c->appendlink(l.get(), true);
            lines_.push_back(std::move(l));
        }
        c->calcbounds();
        service.files[file].push_back({c.get(), std::string(ekatte)});
        service.records[c.get()] = record;
        properties_.push_back(std::move(c));
        return properties_.back().get();
    }
    tcontour *rect(std::string_view otdel, std::string_view pod, float x1, float y1, float x2, float y2)
    {
        // this-> is needed because the parameter pod hides the method of that name.
        return this->pod(otdel, wintomik(pod), {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}});
    }
    std::vector<tserow> serows()
    {
        // The table is opened anew on each call and the rows are sorted, so comparisons do not
        // depend on the order of storage. OTDEL and POD are trimmed, the other texts are not: a VS
        // of 2 reads " 2" and an NTP of 0 reads "   0".
        std::vector<tserow> out;
        tsedbfile t(at("map.a"), "AB");
        EXPECT_TRUE(t.isactive());
        if (!t.isactive())
            return out;
        db::Table &d = t.dataset();
        for (d.first(); !d.eof(); d.next())
            out.push_back({trimblanks(d.asstring("OTDEL")), trimblanks(d.asstring("POD")),
                           d.asstring("EKATTE"), int32_t(d.asinteger(d.fieldindex("MASIV"))),
                           int32_t(d.asinteger(d.fieldindex("IMOT"))), d.asfloat("AREA"), d.asstring("VT"),
                           d.asstring("VS"), d.asstring("NTP"), d.asfloat("PLOST")});
        std::sort(out.begin(), out.end());
        return out;
    }
    void podrow(std::string_view otdel, std::string_view pod, int32_t zeml, int32_t vs, int32_t vt,
                int32_t vp)
    {
        tpodbfile t(at("map.a"), "AB");
        tpodrec rec;
        t.readrec(otdel, pod, false, rec);
        rec.zeml = zeml;
        rec.vs = vs;
        rec.vt = vt;
        rec.vp = vp;
        t.writerec(otdel, pod, false, rec);
    }
    void section(std::string_view otdel, std::string_view pod, std::string_view ekatte, int32_t masiv,
                 int32_t imot, double area)
    {
        // Writes the row directly, so a table filled this way does not count as a complete build
        // for deleteoutsideproperties.
        tsedbfile t(at("map.a"), "AB");
        tserec row;
        row.init(otdel, pod, ekatte, masiv, imot);
        row.area = area;
        t.insert(row);
    }
    std::vector<terror> errorrows(int32_t from, int32_t to)
    {
        std::vector<terror> out;
        Terrdbfile &t = table();
        for (t.dataset().first(); !t.dataset().eof(); t.dataset().next()) {
            terror e;
            t.readfields(e);
            // Both ends belong to the range, so (111, 111) picks a single code.
            if (e.cod >= from && e.cod <= to)
                out.push_back(e);
        }
        return out;
    }

    tfakeproperties service;

  private:
    std::vector<std::unique_ptr<tcontour>> properties_;
    std::vector<std::unique_ptr<tline>> lines_;
};

// ---- the index

TEST(PropertyIndexTest, MeetingBoxesEqualEveryPairCompared)
{
    // The fixed seed repeats the same boxes on each run; meetingboxes is measured against the
    // plain comparison of 300 x 400 pairs.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> position(0, 1000), size(0, 80);
    const auto box = [&] {
        const float x = position(random), y = position(random);
        return floatrect(x, y, x + size(random), y + size(random));
    };
    std::vector<tfloatrect> contours(300), others(400);
    std::generate(contours.begin(), contours.end(), box);
    std::generate(others.begin(), others.end(), box);
    others[7] = tfloatrect{}; // an empty box meets nothing
    contours[0] = others[3];  // equal boxes meet
    // Shares one corner point with others[4]; touching counts as meeting, which the last
    // expectation confirms.
    contours[1] = floatrect(others[4].Right, others[4].Bottom, others[4].Right + 5, others[4].Bottom + 5);

    const std::vector<std::vector<int32_t>> lists = meetingboxes(contours, others);
    ASSERT_EQ(lists.size(), contours.size());
    std::size_t pairs = 0;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        std::vector<int32_t> expected;
        for (std::size_t j = 0; j < others.size(); ++j)
            if (boxesmeet(contours[i], others[j]))
                expected.push_back(int32_t(j));
        std::vector<int32_t> got = lists[i];
        // In the order of the left, then the top edges.
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [&](int32_t a, int32_t b) {
            return std::tie(others[size_t(a)].Left, others[size_t(a)].Top) <
                   std::tie(others[size_t(b)].Left, others[size_t(b)].Top);
        }));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << i;
        pairs += expected.size();
    }
    // Guards against a test that passes because hardly any boxes meet.
    EXPECT_GT(pairs, 100u);
    EXPECT_NE(std::find(lists[0].begin(), lists[0].end(), 3), lists[0].end());
    EXPECT_NE(std::find(lists[1].begin(), lists[1].end(), 4), lists[1].end());
}

// ---- intersections with the loaded properties

TEST_F(PropertyChecksTest, ConsecutivePartsAddUpOnOneRow)
{
    openproject();
    tafilec *file = cadfile("a.a");
    property(file, "12345", 7, 21, 0, 0, 100, 100, {3, 12, 2110, 10000});
    property(file, "12345", 7, 22, 100, 0, 200, 100, {1, 2, 1000, 9999.6});
    // Two parts of "а": 20 x 10 and 30 x 10 inside property 21, the second
    // also 10 x 10 into property 22.
    rect("1", "а"_w, 10, 10, 30, 20);
    rect("1", "а"_w, 80, 50, 110, 60);
    // Another sub-compartment and the same name in the next compartment.
    rect("1", "б"_w, 10, 30, 20, 40);
    rect("2", "а"_w, 10, 70, 20, 80);

    // Property 21 gets 20 x 10 from the first part and, from x 80 to 100, another 20 x 10 from the
    // second: 400 on one row. The 9999.6 of property 22 is stored as 10000. A new compartment
    // starts a new sum even under the same name, so "2" has a row of its own.
    const std::vector<tserow> expected{
        {"1", s("а"_w), "12345", 7, 21, 400, "3", "12", "2110", 10000},
        {"1", s("а"_w), "12345", 7, 22, 100, "1", " 2", "1000", 10000},
        {"1", s("б"_w), "12345", 7, 21, 100, "3", "12", "2110", 10000},
        {"2", s("а"_w), "12345", 7, 21, 100, "3", "12", "2110", 10000},
    };
    buildpropertysections(*map, nullptr);
    EXPECT_EQ(serows(), expected);
    // Emptied first: a second run gives the same table.
    buildpropertysections(*map, nullptr);
    EXPECT_EQ(serows(), expected);
}

TEST_F(PropertyChecksTest, SmallOverlapsAreNotRecorded)
{
    struct tcase {
        float mincrossarea;
        float width; // of a 10 m strip across the property's edge
        bool recorded;
    };
    // Two limits work together: a piece must not be below "mincrossarea", and the area has to
    // exceed 1 m². With a tolerance of 2, the first drops 1.5 m²; with 0.1, 0.8 m² passes the
    // first and fails the second, while 1.2 m² passes both.
    const std::vector<tcase> cases{
        {1, 0.08f, false},    // 0.8 m²: a piece below "mincrossarea"
        {1, 0.15f, true},     // 1.5 m²
        {0.1f, 0.08f, false}, // 0.8 m² counts, but is not above 1 m²
        {0.1f, 0.12f, true},  {2, 0.15f, false},
    };
    for (const tcase &k : cases) {
        SCOPED_TRACE(k.mincrossarea);
        SCOPED_TRACE(k.width);
        TearDown();
        SetUp();
        openproject();
        property(cadfile("a.a"), "12345", 1, 1, 0, 0, 100, 100);
        checktolerances().mincrossarea = k.mincrossarea;
        // The strip is 10 high and starts just inside the property's right edge at 100, so the
        // overlap is width x 10.
        rect("1", "а"_w, 100 - k.width, 20, 150, 30);
        buildpropertysections(*map, nullptr);
        EXPECT_EQ(serows().size(), k.recorded ? 1u : 0u);
    }
}

TEST_F(PropertyChecksTest, RandomMapGivesTheRowsOfEveryPairCompared)
{
    openproject();
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> position(0, 600), size(5, 120);
    const auto corner = [&](float &x1, float &y1, float &x2, float &y2) {
        x1 = position(random), y1 = position(random);
        x2 = x1 + size(random), y2 = y1 + size(random);
    };
    std::vector<std::pair<std::string, tcontour *>> contours;
    for (int i = 0; i < 40; ++i) {
        float x1, y1, x2, y2;
        corner(x1, y1, x2, y2);
        // A compartment for each contour keeps areas from being added up, so one pair gives at
        // most one row.
        const std::string otdel = std::to_string(i + 1);
        contours.emplace_back(otdel, rect(otdel, "а"_w, x1, y1, x2, y2));
    }
    struct tprop {
        tcontour *contour;
        std::string ekatte;
        int32_t masiv, imot;
    };
    std::vector<tprop> props;
    const std::array<tafilec *, 2> files{cadfile("a.a"), cadfile("b.a")};
    for (int i = 0; i < 60; ++i) {
        float x1, y1, x2, y2;
        corner(x1, y1, x2, y2);
        const std::string ekatte = i % 2 ? "11111" : "22222";
        props.push_back({property(files[size_t(i % 2)], ekatte, 3, i + 1, x1, y1, x2, y2), ekatte, 3, i + 1});
    }
    std::vector<tserow> expected;
    for (auto &[otdel, c] : contours)
        for (const tprop &p : props) {
            // The reference result: pieces from 1 m², an area above 1 m², then rounding to whole
            // metres. The properties have empty register records, hence the zeros at their column
            // widths.
            const double area = contouroverlapareamin(*c, *p.contour, 1);
            if (area > 1)
                expected.push_back(
                    {otdel, s("а"_w), p.ekatte, p.masiv, p.imot, std::nearbyint(area), "0", " 0", "   0", 0});
        }
    std::sort(expected.begin(), expected.end());
    ASSERT_GT(expected.size(), 20u);

    buildpropertysections(*map, nullptr);
    EXPECT_EQ(serows(), expected);
}

TEST_F(PropertyChecksTest, WithoutProjectOrCadastralFiles)
{
    tafilec *file = cadfile("a.a");
    property(file, "12345", 1, 1, 0, 0, 100, 100);
    rect("1", "а"_w, 10, 10, 20, 20);
    buildpropertysections(*map, nullptr);
    EXPECT_TRUE(projecttest::fs::is_empty(dir)); // no table under an empty code

    openproject();
    // An older row must go even when there is no property service: the build empties the table and
    // then has nothing to add.
    section("1", "б"_w, "12345", 1, 2, 50);
    setcadpropertyservice(nullptr);
    buildpropertysections(*map, nullptr);
    EXPECT_TRUE(serows().empty());
}

// ---- the property tests

TEST_F(PropertyChecksTest, SectionsAgainstTheSubCompartment)
{
    openproject();
    {
        // podrow gives each sub-compartment zeml 1, which is 12345 here, so sections in 54321 or
        // 99999 lie in another district.
        tzedbfile ze(at("map.a"), "AB");
        ze.write(1, "12345", "Село");
        ze.write(2, "54321", "Град");
    }
    tafilec *file = cadfile("a.a");
    // The properties share one spot and do not match the rectangles drawn below; the check goes by
    // the rows of the section table and their areas, not by geometry.
    property(file, "12345", 7, 21, 0, 0, 1, 1, {3, 12, 2111, 500}); // agrees with "а"
    property(file, "12345", 7, 22, 0, 0, 1, 1, {4, 12, 2111, 500}); // another territory
    property(file, "12345", 7, 23, 0, 0, 1, 1, {3, 11, 2111, 500}); // another ownership
    property(file, "12345", 7, 24, 0, 0, 1, 1, {3, 12, 1000, 500}); // land use of no forest
    property(file, "54321", 8, 1, 0, 0, 1, 1, {1, 2, 1000, 500});   // another district
    struct tcase {
        std::string_view pod;
        std::string ekatte;
        int32_t masiv, imot;
        double area;
        std::vector<std::tuple<int32_t, int32_t, std::string>> expected; // code, IPARA, SPARA
    };
    // IPARA carries the property's differing value: 4 is its vt where the row has 3, and 11 its vs
    // where the row has 12. "ж" differs in each respect and gives four findings. "з" has no loaded
    // property to compare, so the district alone is reported.
    const std::vector<tcase> cases{
        {"а"_w, "12345", 7, 21, 500, {}},
        {"б"_w, "12345", 7, 22, 500, {{252, 4, "12345.7.22"}}},
        {"в"_w, "12345", 7, 23, 500, {{251, 11, "12345.7.23"}}},
        {"г"_w, "12345", 7, 24, 500, {{253, 1000, "12345.7.24"}}},
        {"д"_w, "12345", 7, 24, 9, {}}, // below "mincrossareaimot"
        {"е"_w, "12345", 7, 24, 10, {{253, 1000, "12345.7.24"}}},
        {"ж"_w,
         "54321",
         8,
         1,
         300,
         {{250, 0, "54321.8.1"}, {251, 2, "54321.8.1"}, {252, 1, "54321.8.1"}, {253, 1000, "54321.8.1"}}},
        {"з"_w, "99999", 4, 4, 300, {{250, 0, "99999.4.4"}}}, // not among the loaded properties
        {"1"_w, "99999", 4, 4, 300, {}},                      // a numbered unit
        {"*и"_w, "99999", 4, 4, 300, {}},
    };
    float x = 0;
    for (const tcase &k : cases) {
        podrow("1", k.pod, 1, 12, 3, 1);
        section("1", k.pod, k.ekatte, k.masiv, k.imot, k.area);
        rect("1", k.pod, x, 0, x + 10, 10);
        x += 20;
    }
    table().append(terror(111, normotdel("1"), normpod("а"_w), 0, 0, 0, 5, 0, {}, {}, {}));
    // Stands for a finding of an earlier run of this check and has to disappear; the 111 above
    // belongs to another check and stays.
    table().append(terror(250, normotdel("9"), normpod("а"_w), 0, 0, 0, 5, 0, {}, {}, {}));
    checkpropertysections(*map, nullptr, table());

    const std::vector<terror> all = errorrows(250, 253);
    for (const tcase &k : cases) {
        std::vector<std::tuple<int32_t, int32_t, std::string>> got;
        for (const terror &e : all)
            if (e.pod == normpod(k.pod)) {
                EXPECT_EQ(e.otdel, normotdel("1"));
                if (e.cod != 250) {
                    EXPECT_EQ(e.rpara, k.area);
                }
                got.emplace_back(e.cod, e.ipara, e.spara);
            }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, k.expected) << k.pod;
    }
    EXPECT_EQ(all.size(), 9u);
    EXPECT_EQ(errorrows(111, 111).size(), 1u);
    EXPECT_EQ(static_cast<tfakecadfile *>(file)->zemlcode(), "54321"); // the district of the last found
}

TEST_F(PropertyChecksTest, PartsAreTestedOnceAndEachCompartmentOnItsOwn)
{
    openproject();
    {
        tzedbfile ze(at("map.a"), "AB");
        ze.write(1, "12345", "Село");
    }
    for (const char *otdel : {"1", "2"}) {
        podrow(otdel, "а"_w, 1, 0, 0, 0);
        // No property 77777.1.1 is loaded and the district differs from 12345, so each compartment
        // gives one 250. The two parts in "1" share a section row and must not report it twice.
        section(otdel, "а"_w, "77777", 1, 1, 100);
    }
    rect("1", "а"_w, 0, 0, 10, 10);
    rect("1", "а"_w, 20, 0, 30, 10);
    rect("2", "а"_w, 40, 0, 50, 10);
    checkpropertysections(*map, nullptr, table());
    const std::vector<terror> all = errorrows(250, 253);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0].otdel, all[1].otdel);

    // Without a project the check leaves the table alone.
    tafile other(&window);
    other.setfilename(at("other.a"));
    checkpropertysections(other, nullptr, table());
    EXPECT_EQ(errorrows(250, 253).size(), 2u);
}

// ---- deleting properties outside the forest

TEST_F(PropertyChecksTest, PropertiesWithoutSectionsAreRemovedAfterACompleteBuildAndAYes)
{
    // Sub-compartments meet 7.21 of a.a and 8.1 of b.a. Left to delete are 7.21 of b.a, which
    // shares its numbers with a kept property, and 7.22 of a.a together with its cut-out 7.23.
    tafilec *a = cadfile("a.a");
    tafilec *b = cadfile("b.a");
    property(a, "12345", 7, 21, 0, 0, 10, 10);
    property(b, "54321", 7, 21, 200, 0, 210, 10); // the same numbers in another district
    tcontour *kept = property(b, "54321", 8, 1, 300, 0, 310, 10);
    // A cut-out goes with the contour it lies in, never on its own: the
    // cadastral files list it in its parent's cut-outs (and set no parent
    // reference). One of a parent deleted goes with it.
    kept->cutouts.push_back(property(b, "54321", 8, 2, 400, 0, 410, 10));
    tcontour *outer = property(a, "12345", 7, 22, 100, 0, 110, 10);
    outer->cutouts.push_back(property(a, "12345", 7, 23, 102, 2, 104, 4));
    rect("1", "а"_w, 0, 0, 10, 10);
    rect("2", "б"_w, 300, 0, 310, 10);

    // Without the project's table nothing counts as outside, and nothing is asked.
    EXPECT_FALSE(deleteoutsideproperties(*map));
    EXPECT_TRUE(service.removed.empty());
    EXPECT_TRUE(asker.asked().empty());

    openproject();
    struct tstep {
        const char *what;
        bool build;
        int answer;
        std::vector<std::string> asked;
        std::vector<std::string> removed;
    };
    const std::string question("Желаете ли да изтрия имотите извън лесо слоя?"_w);
    const std::string notbuilt(
        "Няма пълни сечения на подотдели с имоти: първо изпълнете \"Тест с имотите\"."_w);
    // The steps build on one another: removed names gather over the loop, so the list stays empty
    // until the Yes. In the first step a Yes is ready as well, but without a build the text shown
    // is the notice and not the question, and nothing is deleted.
    const tstep steps[] = {
        // Rows written by someone else are no complete build.
        {"rows but no build", false, mrYes, {notbuilt}, {}},
        {"built, answered No", true, mrNo, {question}, {}},
        {"built, answered Yes", true, mrYes, {question}, {"7002100", "7002200", "7002300"}},
    };
    section("1", "а"_w, "12345", 7, 21, 100);
    for (const tstep &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.build)
            buildpropertysections(*map, nullptr);
        asker.clear();
        asker.answer(step.answer);
        // The return value tells whether properties were removed, not whether the question was
        // shown: a No gives false.
        EXPECT_EQ(deleteoutsideproperties(*map), !step.removed.empty());
        std::vector<std::string> asked;
        for (const tmsgrequest &r : asker.asked())
            asked.push_back(r.text);
        EXPECT_EQ(asked, step.asked);
        std::sort(service.removed.begin(), service.removed.end());
        EXPECT_EQ(service.removed, step.removed);
    }
    // 7002100 exists in both files; the counts show that it went from b.a. There 8.1 stays and
    // with it 8.2, though no sub-compartment meets 8.2.
    EXPECT_EQ(service.files[a].size(), 1u);
    EXPECT_EQ(service.files[b].size(), 2u);
}

TEST_F(PropertyChecksTest, AnEmptyBuildDeletesNothingOutsideTheForest)
{
    tafilec *a = cadfile("a.a");
    property(a, "12345", 7, 21, 0, 0, 10, 10);
    // Lies away from the property, so the build completes without a row. Going by the missing rows
    // would then delete the property, so a completed build alone is not enough.
    rect("1", "а"_w, 50, 50, 60, 60);
    openproject();
    buildpropertysections(*map, nullptr);
    ASSERT_TRUE(propertysectionsbuilt(*map));
    ASSERT_TRUE(serows().empty());
    asker.answer(mrYes);
    EXPECT_FALSE(deleteoutsideproperties(*map));
    EXPECT_TRUE(service.removed.empty());
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, "Няма сечения на подотдели с имоти: не е изтрит нито един имот."_w);

    // The build counts for its own map only.
    tafile other(&window);
    other.setfilename(at("other.a"));
    EXPECT_FALSE(propertysectionsbuilt(other));
}

// ---- intersections with the online cadastre

struct tparcel {
    // With attributes false, parcelattrs fails for the parcel although it can still be overlapped.
    tfloatrect box;
    bool attributes;
    tparcelattrs attrs;
};

// The lists come by reference from tfakeonline, so the boxes fetched and planned can still be read
// after the build has dropped its layer. parcels_ is the layer's own: fetch adds to it and clear
// empties it.
class tfakelayer : public tcadastrelayer
{
  public:
    tfakelayer(std::vector<tparcel> &all, std::vector<tfloatrect> &fetches,
               std::vector<std::vector<tfloatrect>> &plans, int failat, std::string failure)
        : all_(all), fetches_(fetches), plans_(plans), failat_(failat), failure_(std::move(failure))
    {
    }
    void clear() override { parcels_.clear(); }
    bool fetch(const tfloatrect &box, int32_t width, int32_t height, std::string &error) override
    {
        EXPECT_EQ(width, 1000);
        EXPECT_EQ(height, 1000);
        fetches_.push_back(box);
        // The box is logged before this test, so a failing fetch is counted too. With failat 1 the
        // first call passes and the second fails.
        if (failat_ >= 0 && int(fetches_.size()) > failat_) {
            error = failure_;
            return false;
        }
        // Boxes that merely touch count as meeting, and a parcel met by two fetches without a
        // clear between them is listed twice.
        for (const tparcel &p : all_)
            if (boxesmeet(p.box, box))
                parcels_.push_back(p);
        return true;
    }
    void expect(const std::vector<tfloatrect> &boxes, int32_t, int32_t) override { plans_.push_back(boxes); }
    int32_t parcelcount() const override { return int32_t(parcels_.size()); }
    // Rectangles against the contour's box: the test's contours are rectangles.
    bool overlaparea(int32_t parcel, tcontour &contour, double minimum, double &area) override
    {
        // There are three outcomes: false for no common area, true with 0 for an overlap up to the
        // minimum, and true with the area above it. A sliver thus still marks the contour as
        // overlapping.
        tfloatrect common = parcels_[size_t(parcel)].box;
        common.intersect(contour.bounds);
        if (common.isempty() || common.Left == common.Right || common.Top == common.Bottom)
            return false;
        area = double(common.Right - common.Left) * (common.Bottom - common.Top);
        if (area <= minimum)
            area = 0;
        return true;
    }
    bool parcelattrs(int32_t parcel, tparcelattrs &attrs) override
    {
        // attrs is filled even when the result is false, so the caller must go by the result.
        attrs = parcels_[size_t(parcel)].attrs;
        return parcels_[size_t(parcel)].attributes;
    }

  private:
    std::vector<tparcel> &all_;
    std::vector<tfloatrect> &fetches_;
    std::vector<std::vector<tfloatrect>> &plans_;
    int failat_;
    std::string failure_;
    std::vector<tparcel> parcels_;
};

class tfakeonline : public tcadastreonline
{
  public:
    std::unique_ptr<tcadastrelayer> newlayer(tafile &) override
    {
        ++layers;
        return std::make_unique<tfakelayer>(parcels, fetches, plans, failat, failure);
    }
    std::vector<tparcel> parcels;
    std::vector<tfloatrect> fetches;
    std::vector<std::vector<tfloatrect>> plans;
    // The fetches after this many fail with the failure text; -1: none fails.
    int failat = -1;
    std::string failure;
    int layers = 0;
};

TEST_F(PropertyChecksTest, OnlineParcelsGiveOneRowPerParcelAndContour)
{
    openproject();
    tfakeonline online;
    setcadastreonline(&online);
    const auto attrs = [](std::string masiv, std::string imot) {
        // Here vs comes before vt, the reverse of tpropertyrecord: 12 and 3 end up as VS "12" and
        // VT "3".
        return tparcelattrs{"12345", masiv, imot, 12, 3, 2111, 800.4};
    };
    online.parcels = {
        {floatrect(0, 0, 100, 100), true, attrs("7", "21")},
        {floatrect(100, 0, 200, 100), false, attrs("7", "22")},   // no attribute point inside
        {floatrect(200, 0, 300, 100), true, attrs(" 07", "023")}, // texts read as integers
        {floatrect(0, 100, 300, 100.02f), true, attrs("9", "9")}, // a sliver along the top
    };
    // Overlaps parcels 0 and 1, and the sliver (0.4 m²): remembered, no row for
    // the sliver or parcel 1.
    rect("1", "а"_w, 90, 80, 110, 110);
    // The next part of "а" overlaps parcel 2 but follows an overlapping part.
    rect("1", "а"_w, 250, 10, 260, 20);
    // "б" overlaps nothing; its next part is tested.
    rect("1", "б"_w, 400, 400, 410, 410);
    rect("1", "б"_w, 210, 10, 220, 30);
    // Names that are left out.
    rect("1", "*в"_w, 10, 10, 20, 20);
    rect("1", "1а"_w, 10, 10, 20, 20);
    rect("1", "  "_w, 10, 10, 20, 20);
    // The same name in the next compartment.
    rect("2", "а"_w, 10, 10, 20, 20);

    EXPECT_TRUE(buildcadastresections(*map, nullptr));
    EXPECT_EQ(online.layers, 1);
    // The first part of "а" covers 10 x 20 of parcel 0, giving 200; its second part is passed
    // over, so parcel 2 has no row for "а". The texts " 07" and "023" become 7 and 23, and 800.4
    // is stored as 800.
    const std::vector<tserow> expected{
        {"1", s("а"_w), "12345", 7, 21, 200, "3", "12", "2111", 800},
        {"1", s("б"_w), "12345", 7, 23, 200, "3", "12", "2111", 800},
        {"2", s("а"_w), "12345", 7, 21, 100, "3", "12", "2111", 800},
    };
    EXPECT_EQ(serows(), expected);

    // Each box is the contour's widened left and right by its height and
    // above and below by its width; a contour inside the box fetches nothing.
    const std::vector<tfloatrect> boxes{floatrect(60, 60, 140, 130), floatrect(390, 390, 420, 420),
                                        floatrect(190, 0, 240, 40), floatrect(0, 0, 30, 30)};
    // The first contour is 20 wide and 30 high: 90 - 30 and 110 + 30 give 60 to 140 across, 80 -
    // 20 and 110 + 20 give 60 to 130 down.
    ASSERT_EQ(online.fetches.size(), boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i)
        EXPECT_TRUE(online.fetches[i].equals(boxes[i])) << i;

    // The layer is told the boxes ahead as though no part were passed over;
    // the second part of "а" is, and the walk goes on with the plan's next box.
    ASSERT_EQ(online.plans.size(), 1u);
    const std::vector<tfloatrect> first{boxes[0], floatrect(240, 0, 270, 30), boxes[1], boxes[2], boxes[3]};
    ASSERT_EQ(online.plans[0].size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_TRUE(online.plans[0][i].equals(first[i])) << i;
}

// A passed-over part whose box would have held the next contour: that
// contour fetches a box of its own, and the plan is made again after it.
TEST_F(PropertyChecksTest, OnlineWalkPlansAgainWhenAPassedPartHeldTheNext)
{
    openproject();
    tfakeonline online;
    setcadastreonline(&online);
    online.parcels = {{floatrect(0, 0, 100, 100), true, tparcelattrs{"12345", "7", "21", 12, 3, 2111, 800}}};
    rect("1", "а"_w, 10, 10, 20, 20);
    rect("1", "а"_w, 1000, 1000, 1010, 1010); // passed over: "а" overlapped
    rect("1", "б"_w, 1001, 1001, 1002, 1002); // inside the box of the part before
    rect("1", "в"_w, 2000, 2000, 2010, 2010);

    EXPECT_TRUE(buildcadastresections(*map, nullptr));

    // "б" is 1 x 1, so its own box runs from 1000 to 1003. The first plan has boxes for "а", its
    // second part and "в", with "б" held by the second part's box; once that part is passed over,
    // the plan made after "б" has just "в" left.
    const std::vector<tfloatrect> fetched{floatrect(0, 0, 30, 30), floatrect(1000, 1000, 1003, 1003),
                                          floatrect(1990, 1990, 2020, 2020)};
    ASSERT_EQ(online.fetches.size(), fetched.size());
    for (std::size_t i = 0; i < fetched.size(); ++i)
        EXPECT_TRUE(online.fetches[i].equals(fetched[i])) << i;
    ASSERT_EQ(online.plans.size(), 2u);
    EXPECT_EQ(online.plans[0].size(), 3u);
    ASSERT_EQ(online.plans[1].size(), 1u);
    EXPECT_TRUE(online.plans[1][0].equals(fetched[2]));
}

// A fetch that fails must not leave rows built without that box's parcels.
TEST_F(PropertyChecksTest, FailedFetchLeavesTheTableAndTellsWhy)
{
    openproject();
    section("1", "а"_w, "12345", 7, 21, 100);
    tfakeonline online;
    setcadastreonline(&online);
    online.parcels = {{floatrect(0, 0, 100, 100), true, tparcelattrs{"12345", "7", "21", 12, 3, 2111, 800}}};
    rect("1", "а"_w, 10, 10, 20, 20);
    rect("1", "б"_w, 500, 500, 510, 510);
    // The fetch for "а" succeeds and the one for "б" fails, so the build gives up after it has
    // already seen parcels; the table must still hold the old row.
    online.failat = 1;
    online.failure = "timeout";

    EXPECT_FALSE(buildcadastresections(*map, nullptr));
    EXPECT_EQ(message(), std::string("Няма връзка с кадастъра: "_w) + "timeout");
    EXPECT_EQ(online.fetches.size(), 2u);
    ASSERT_EQ(serows().size(), 1u);
    EXPECT_EQ(serows()[0].imot, 21);
    EXPECT_EQ(serows()[0].area, 100);

    // Stopped by the user: nothing to tell, the table as it was.
    online.fetches.clear();
    // failat is compared with the number of logged boxes, so they are cleared to let the first
    // fetch pass again. A failed fetch with an empty error text is the stop by the user.
    online.failure.clear();
    EXPECT_FALSE(buildcadastresections(*map, nullptr));
    EXPECT_EQ(serows().size(), 1u);
}

TEST_F(PropertyChecksTest, OnlineCadastreMissing)
{
    openproject();
    section("1", "а"_w, "12345", 7, 21, 100);
    rect("1", "а"_w, 0, 0, 10, 10);
    buildcadastresections(*map, nullptr);
    EXPECT_EQ(message(), "Няма връзка с кадастъра."_w);
    EXPECT_EQ(serows().size(), 1u); // the table is left as it was

    tfakeonline online;
    setcadastreonline(&online);
    // This map has no project, and the build ends before asking for a layer.
    tafile other(&window);
    other.setfilename(at("other.a"));
    buildcadastresections(other, nullptr);
    EXPECT_EQ(online.layers, 0);
}

} // namespace
