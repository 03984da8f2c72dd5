/*
 * Runs the text importers on fixture files and on short files written for a test, then checks the
 * map they fill and the rows they send out. Areas and points go straight into a tafile;
 * description and district rows go through the registered import service, here trecordingservice,
 * whose tables append what they get to its vectors. Those two readers need a project opened on the
 * map with gs().open and a service in place. The registration is global, so the fixture sets it
 * before each test and clears it afterwards.
 */
#include "mapdoc/file/textimport.h"

#include "foundation/objects.h"
#include "foundation/pointstore.h"
#include "foundation/progress.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/services/importsvc.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const fs::path fixtures = fs::path(KV_FIXTURES) / "textimport";

// One recorded call; number holds the tu of an "otdel" call or the row number of a "dv" or "co"
// call, and is 0 for the others.
struct tcall {
    std::string what, otdel, pod;
    int32_t number = 0;
};

// Keeps what the readers write, in order.
class trecordingtables : public timporttables
{
  public:
    // The vectors belong to the service and are held by reference, because the reader owns this
    // object and may have destroyed it by the time the test looks at the rows. The service must
    // therefore outlive it.
    explicit trecordingtables(std::vector<tcall> &calls, std::vector<tlesopod> &pods,
                              std::vector<tlesospecies> &species, std::vector<tlesocomposition> &composition,
                              std::vector<std::string> &zemls)
        : calls_(calls), pods_(pods), species_(species), composition_(composition), zemls_(zemls)
    {
    }
    void writeotdel(std::string_view otdel, int32_t tu) override
    {
        // The views are copied into strings, since the reader's line buffer need not outlast the
        // call.
        calls_.push_back({"otdel", std::string(otdel), "", tu});
    }
    void writepod(std::string_view otdel, std::string_view pod, const tlesopod &fields) override
    {
        calls_.push_back({"pod", std::string(otdel), std::string(pod), 0});
        pods_.push_back(fields);
    }
    void setlarea(std::string_view otdel, std::string_view pod, double) override
    {
        // Only the call is recorded, not the area it passes.
        calls_.push_back({"larea", std::string(otdel), std::string(pod), 0});
    }
    void writespecies(std::string_view otdel, std::string_view pod, int32_t number,
                      const tlesospecies &row) override
    {
        calls_.push_back({"dv", std::string(otdel), std::string(pod), number});
        species_.push_back(row);
    }
    void writecomposition(std::string_view otdel, std::string_view pod, int32_t number,
                          const tlesocomposition &row) override
    {
        calls_.push_back({"co", std::string(otdel), std::string(pod), number});
        composition_.push_back(row);
    }
    void writezeml(int32_t zeml, std::string_view ekatte, std::string_view name) override
    {
        // Joined with bars, so that an empty name still shows: "2|00002|".
        zemls_.push_back(std::to_string(zeml) + "|" + std::string(ekatte) + "|" + std::string(name));
    }

  private:
    std::vector<tcall> &calls_;
    std::vector<tlesopod> &pods_;
    std::vector<tlesospecies> &species_;
    std::vector<tlesocomposition> &composition_;
    std::vector<std::string> &zemls_;
};

class trecordingservice : public timportservice
{
  public:
    std::unique_ptr<timporttables> opentables(std::string_view code, const std::string &mapname) override
    {
        opened.push_back(std::string(code) + " " + mapname);
        return std::make_unique<trecordingtables>(calls, pods, species, composition, zemls);
    }
    // Just one code has a name; any other gives an empty string, which stands for a district the
    // service does not know.
    std::string zemlname(std::string_view ekatte) override { return ekatte == "04279" ? "Bjala" : ""; }

    std::vector<std::string> opened;
    std::vector<tcall> calls;
    std::vector<tlesopod> pods;
    std::vector<tlesospecies> species;
    std::vector<tlesocomposition> composition;
    std::vector<std::string> zemls;
};

class tcountinggauge : public tprogress
{
  public:
    void setrange(int64_t maximum) override { range = maximum; }
    void setcaption(std::string_view) override {}
    void stepit() override { ++steps; }
    // -1 means that setrange was not called, which tells an import that never started from one of
    // an empty file.
    int64_t range = -1;
    int64_t steps = 0;
};

class TextimportTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        shellsettings().reset();
        // The service is registered by address, so TearDown has to take it out before the fixture
        // is destroyed.
        setimportservice(&service);
        map = std::make_unique<tafile>();
        map->name = (fixtures / "MAP.A").string();
        dir = kvtest::uniquetempdir("kv_textimport");
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        map.reset();
        setimportservice(nullptr);
        fs::remove_all(dir);
    }
    // A compartment with named sub-compartment contours, each without lines.
    totdel *otdel(std::string_view name, std::initializer_list<const char *> pods)
    {
        totdel *o = map->addotdel(name);
        for (const char *p : pods) {
            // The contour is handed over to the map and not freed here. It starts with area 0, so
            // an area found later comes from the import.
            tcontour *c = newpodcontour();
            c->name = std::string(p);
            map->insertcontour(o, c);
        }
        return o;
    }
    tcontour *contour(std::string_view o, std::string_view p)
    {
        tcontour *c = nullptr;
        // Null when the pair is not on the map. The tests dereference the result at once, so ask
        // only for contours made with otdel().
        return map->findpodotdel(o, p, c) ? c : nullptr;
    }
    std::string write(std::string_view name, std::string_view bytes)
    {
        const fs::path p = dir / name;
        // Binary mode writes the bytes as given. The stream is a temporary and closes at the end
        // of the statement, so the file is complete when its name is returned.
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return p.string();
    }
    std::vector<std::string> calls() const
    {
        std::vector<std::string> out;
        for (const tcall &c : service.calls)
            out.push_back(c.what + " " + c.otdel + "/" + c.pod + " " + std::to_string(c.number));
        // An "otdel" call has no pod, so it reads "otdel 12/ 4".
        return out;
    }

    trecordingservice service;
    std::unique_ptr<tafile> map;
    fs::path dir;
};

// ---- the areas file

TEST_F(TextimportTest, AreasGoToTheCompartmentAndItsContours)
{
    totdel *o = otdel("12", {"1", "2"});
    otdel("13", {"1"});
    // Starts at 1 so that the reset to 0 by a finished import can be seen.
    shellsettings().plleso = 1;

    readareas(*map, (fixtures / "map.a").string());

    // The compartment has an area of its own in the file; it is not the sum of its contours, which
    // is 12500 + 7500 = 20000.
    EXPECT_FLOAT_EQ(o->area, 35000); // "12,,abc" that follows is no area and changes nothing
    EXPECT_FLOAT_EQ(contour("12", "1")->area, 12500);
    EXPECT_FLOAT_EQ(contour("12", "2")->area, 7500);
    // Compartment 12 has a contour "1" as well, so the 0 shows that a contour is looked up by both
    // names.
    EXPECT_FLOAT_EQ(contour("13", "1")->area, 0);
    EXPECT_EQ(map->otdelcount(), 2); // "99" is not made
    EXPECT_EQ(shellsettings().plleso, 0);
    // Without the holder's tables no row is written.
    EXPECT_TRUE(service.opened.empty());
}

TEST_F(TextimportTest, AMissingAreasFileChangesNothing)
{
    totdel *o = otdel("12", {"1"});
    shellsettings().plleso = 1;
    readareas(*map, (dir / "none.a").string());
    EXPECT_FLOAT_EQ(o->area, 0);
    // The setting is reset only once a file has been read; a missing one leaves it alone.
    EXPECT_EQ(shellsettings().plleso, 1);
}

// ---- the forestry description

TEST_F(TextimportTest, OwnershipCodesBecomeVs)
{
    // 0 counts as 90. The last two pairs, 7 and 93, come back unchanged.
    const std::pair<int32_t, int32_t> cases[] = {{0, 2},   {90, 2}, {91, 4},  {92, 5}, {82, 99}, {86, 99},
                                                 {83, 10}, {84, 7}, {89, 11}, {7, 7},  {93, 93}};
    for (auto [code, vs] : cases)
        EXPECT_EQ(lesovs(code), vs) << code;
}

TEST_F(TextimportTest, EachRestrictionCodeHasAPredColumnOfItsOwn)
{
    tlesopod p;
    // The second code is the ownership, 90, which becomes vs 2. The other six fill the first six
    // pred columns in order, so from the third code on each lands one column lower than its place
    // in the list.
    setlesocodes({1, 90, 3, 4, 5, 6, 7}, p);
    EXPECT_EQ(p.vs, 2);
    EXPECT_EQ(p.pred, (std::array<int32_t, 10>{1, 3, 4, 5, 6, 7, 0, 0, 0, 0}));
    EXPECT_FALSE(p.naturab);
    EXPECT_FALSE(p.naturah);
    EXPECT_FALSE(p.mestoob);
}

TEST_F(TextimportTest, NaturaAndHabitatCodesLeaveThePredColumns)
{
    struct tcase {
        int32_t code;
        bool kept, naturab, naturah, mestoob;
    };
    // The codes sit on both sides of each limit: 100 stays in its column while 101 goes to
    // mestoob, and 169 goes while 170 stays. 127 sets naturab, 128 naturah, and 129 sets both.
    const tcase cases[] = {
        {127, false, true, false, false}, {128, false, false, true, false}, {129, false, true, true, false},
        {100, true, false, false, false}, {101, false, false, false, true}, {117, false, false, false, true},
        {118, true, false, false, false}, {119, false, false, false, true}, {121, false, false, false, true},
        {122, true, false, false, false}, {123, true, false, false, false}, {124, false, false, false, true},
        {125, false, false, false, true}, {126, true, false, false, false}, {130, false, false, false, true},
        {169, false, false, false, true}, {170, true, false, false, false},
    };
    for (const tcase &c : cases) {
        tlesopod p;
        setlesocodes({0, 0, 0, c.code, 0, 0, 0}, p); // field 12: PRED3
        EXPECT_EQ(p.pred[2], c.kept ? c.code : 0) << c.code;
        EXPECT_EQ(p.naturab, c.naturab) << c.code;
        EXPECT_EQ(p.naturah, c.naturah) << c.code;
        // mestoob is an optional, so having no habitat code differs from having code 0.
        EXPECT_EQ(p.mestoob.has_value(), c.mestoob) << c.code;
        if (c.mestoob) {
            EXPECT_EQ(*p.mestoob, c.code);
        }
    }
    tlesopod p;
    // Both 105 and 150 are habitat codes, and there is only one place for them.
    setlesocodes({105, 0, 0, 0, 0, 150, 0}, p);
    EXPECT_EQ(p.mestoob, 150); // the later code wins
}

TEST_F(TextimportTest, DescriptionLinesAreWrittenFieldByField)
{
    // Opened in lower case on purpose: the service is expected to get "AB".
    map->gs().open("ab", map->name);
    tcountinggauge gauge;
    readleso(*map, (fixtures / "leso.txt").string(), &gauge);

    // The blank third line writes nothing but still counts, so the gauge ends at its full range.
    EXPECT_EQ(gauge.range, 3);
    EXPECT_EQ(gauge.steps, 3);
    ASSERT_EQ(service.opened, std::vector<std::string>{"AB " + map->name});
    // Species row 2 and composition row 2 have DV 0; the blank third line writes nothing.
    const std::string pod2 = "1\xE0"; // MIK "1а" read as Windows-1251
    // Skipped rows keep their numbers: with row 2 left out, the rows are 1 and 3, not 1 and 2.
    // Within a line the order is otdel, pod, dv, co, and the otdel is written again for the second
    // line although it is the same.
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"otdel 12/ 4", "pod 12/1 0", "dv 12/1 1", "dv 12/1 3", "co 12/1 1",
                                        "co 12/1 3", "otdel 12/ 4", "pod 12/" + pod2 + " 0"}));

    ASSERT_EQ(service.pods.size(), 2u);
    const tlesopod &p = service.pods[0];
    EXPECT_DOUBLE_EQ(p.larea, 3.2);
    EXPECT_EQ((std::array<int32_t, 5>{p.zeml, p.vg, p.vp, p.klas, p.vs}),
              (std::array<int32_t, 5>{3, 1, 2, 5, 4}));
    // 118 is no habitat code and stays in its column, which is also why mestoob is empty below.
    // The codes behind naturab and naturah do not appear here.
    EXPECT_EQ(p.pred, (std::array<int32_t, 10>{0, 55, 0, 118, 33, 44, 0, 0, 0, 0}));
    EXPECT_TRUE(p.naturab);
    EXPECT_TRUE(p.naturah);
    EXPECT_FALSE(p.mestoob);
    // The numbers within a group differ from each other, so a column read one place off or two
    // fields swapped would show.
    EXPECT_EQ((std::array<int32_t, 9>{p.oblast, p.podpoas, p.wiso, p.izl, p.relef, p.naklon, p.mestoraste,
                                      p.stroej, p.status}),
              (std::array<int32_t, 9>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(p.shema, "ABCDEFGH");
    EXPECT_EQ((std::array<int32_t, 7>{p.pochva, p.mehs, p.kamen, p.platnost, p.depth, p.wlajnost, p.erozia}),
              (std::array<int32_t, 7>{11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(p.explan1, "exp1");
    EXPECT_EQ(p.explan2, "second");
    EXPECT_EQ((std::array<int32_t, 4>{p.osnskala, p.neleso, p.bogat, p.sech}),
              (std::array<int32_t, 4>{21, 22, 23, 24}));
    EXPECT_EQ(p.secharr, (std::array<int32_t, 9>{31, 32, 33, 34, 35, 36, 37, 38, 39}));
    EXPECT_EQ((std::array<int32_t, 6>{p.nasoka, p.pcp1, p.pcp2, p.merge, p.purpos, p.pasha}),
              (std::array<int32_t, 6>{3, 4, 6, 1, 2, 5}));
    EXPECT_DOUBLE_EQ(p.pcparea1, 0.5);
    EXPECT_DOUBLE_EQ(p.pcparea2, 1.25);
    EXPECT_EQ(p.shemal, "shemal-l");

    const tlesopod &q = service.pods[1];
    EXPECT_EQ(q.vs, 2);
    // The habitat code 150 was this line's only restriction and has left its column, so all ten
    // are 0.
    EXPECT_EQ(q.pred, (std::array<int32_t, 10>{}));
    EXPECT_EQ(q.mestoob, 150);
    EXPECT_DOUBLE_EQ(q.larea, 0.75);

    ASSERT_EQ(service.species.size(), 2u);
    const tlesospecies &s = service.species[0];
    EXPECT_EQ((std::array<int32_t, 10>{s.dv, s.et, s.u, s.damage, s.pr, s.w, s.p, s.b, s.d, s.hoardm}),
              (std::array<int32_t, 10>{10, 1, 80, 2, 3, 4, 7, 2, 30, 5}));
    EXPECT_EQ(s.damrange, "abcde");
    EXPECT_DOUBLE_EQ(s.h, 22);
    EXPECT_EQ((std::array<double, 5>{s.hoardh, s.hoard, s.hoardk, s.usage, s.usagek}),
              (std::array<double, 5>{1.5, 120.5, 0.25, 10.5, 0.75}));
    // The second stored row is row 3 of the line, since row 2 was skipped.
    EXPECT_EQ(service.species[1].dv, 25);
    EXPECT_DOUBLE_EQ(service.species[1].hoard, 33.25);

    ASSERT_EQ(service.composition.size(), 2u);
    const tlesocomposition &c = service.composition[0];
    EXPECT_EQ((std::array<int32_t, 3>{c.dv, c.u, c.b}), (std::array<int32_t, 3>{10, 1, 2}));
    EXPECT_DOUBLE_EQ(c.ar, 1.5);
    EXPECT_EQ(c.shemal, "c1");
    EXPECT_EQ(service.composition[1].shemal, "c3");
}

TEST_F(TextimportTest, ShortLinesReadTheirMissingFieldsAsZero)
{
    tlesoline rec;
    // 91 is field 10, the ownership, and gives vs 4; 128 is field 12 and sets naturah instead of
    // pred[2]. The x in the area field reads as 0, and so does everything after the end of the
    // line.
    parselesoline("7,3,x,2,,,,,0,91,0,128", rec);
    EXPECT_EQ(rec.otdel, "7");
    EXPECT_EQ(rec.pod, "3");
    EXPECT_EQ(rec.tu, 2);
    EXPECT_DOUBLE_EQ(rec.fields.larea, 0);
    EXPECT_EQ(rec.fields.vs, 4);
    EXPECT_TRUE(rec.fields.naturah);
    EXPECT_EQ(rec.fields.pred[2], 0);
    EXPECT_EQ(rec.species[0].dv, 0);
    // Names are cut to 10 characters, leading blanks included: two blanks, x and seven digits. A
    // number is read as far as it goes, so 12.5abc gives 12.5 and 4x gives 4.
    parselesoline("1234567890AB,  x12345678901,12.5abc,4x", rec);
    EXPECT_EQ(rec.otdel, "1234567890");
    EXPECT_EQ(rec.pod, "  x1234567"); // kept as written, not trimmed
    EXPECT_DOUBLE_EQ(rec.fields.larea, 12.5);
    EXPECT_EQ(rec.tu, 4);
}

TEST_F(TextimportTest, DescriptionAndDistrictsNeedAProjectAndAService)
{
    readleso(*map, (fixtures / "leso.txt").string(), nullptr); // no code
    readzemls(*map, (fixtures / "zemls.txt").string(), nullptr);
    map->gs().open("AB", map->name);
    // Now the project is open and the service is missing, so each of the two conditions is tested
    // by itself.
    setimportservice(nullptr);
    readleso(*map, (fixtures / "leso.txt").string(), nullptr);
    setimportservice(&service);
    tcountinggauge gauge;
    // With both in place a missing file must still stop the import before any table is opened or
    // the gauge is given a range.
    readleso(*map, (dir / "missing.txt").string(), &gauge);
    EXPECT_TRUE(service.opened.empty());
    EXPECT_EQ(gauge.range, -1);
}

// ---- land districts

TEST_F(TextimportTest, DistrictsAboveZeroAreWrittenWithTheirNames)
{
    map->gs().open("AB", map->name);
    tcountinggauge gauge;
    readzemls(*map, (fixtures / "zemls.txt").string(), &gauge);
    // Of five lines only the two with a number above 0 are written. The second code is unknown to
    // the service, and its row goes out with an empty name.
    EXPECT_EQ(service.zemls, (std::vector<std::string>{"1|04279|Bjala", "2|00002|"}));
    EXPECT_EQ(gauge.range, 5);
    EXPECT_EQ(gauge.steps, 5);
}

// ---- numbered points

TEST_F(TextimportTest, TheFirstLargePointSetsTheOrigin)
{
    tcountinggauge gauge;
    readpoints(*map, (fixtures / "points.txt").string(), &gauge);
    // The origin is a round value below the first large point, and points are stored as offsets
    // from it. They are floats, which step by 1 at 8.5 million, so the .6 of 8512345.6 would be
    // lost without the origin.
    EXPECT_DOUBLE_EQ(map->originx, 8500000);
    EXPECT_DOUBLE_EQ(map->originy, 4600000);
    // 99999 ends the reading but is itself stored, as the third point.
    ASSERT_EQ(map->points().count(), 3); // stops after 99999
    float x = 0, y = 0;
    int32_t attr = 0;
    map->points().getpoint(0, x, y, attr);
    EXPECT_FLOAT_EQ(x, 12345.6f);
    EXPECT_FLOAT_EQ(y, 50123.4f);
    EXPECT_EQ(attr, 1);
    map->points().getpoint(2, x, y, attr);
    EXPECT_FLOAT_EQ(x, 12500);
    EXPECT_FLOAT_EQ(y, 50300);
    EXPECT_EQ(attr, 99999);
    EXPECT_EQ(gauge.range, 5);
    // One short of the range, because the reading ended before the end of the file.
    EXPECT_EQ(gauge.steps, 4);
}

TEST_F(TextimportTest, PointsKeepAnOriginTheMapHas)
{
    map->originx = 8400000;
    map->originy = 4500000;
    // A line is number, y, x. Once the large point is reached the map's own origin applies: x is
    // 8512000 - 8400000 = 112000 and y is 4650000 - 4500000 = 150000.
    readpoints(*map, write("p.txt", "3 10 20\n4 4650000 8512000\n"), nullptr);
    EXPECT_DOUBLE_EQ(map->originx, 8400000);
    ASSERT_EQ(map->points().count(), 2);
    float x = 0, y = 0;
    int32_t attr = 0;
    map->points().getpoint(0, x, y, attr); // before the first large point: relative to (0, 0)
    EXPECT_FLOAT_EQ(x, 20);
    EXPECT_FLOAT_EQ(y, 10);
    map->points().getpoint(1, x, y, attr);
    EXPECT_FLOAT_EQ(x, 112000);
    EXPECT_FLOAT_EQ(y, 150000);
    EXPECT_EQ(attr, 4);
}

TEST_F(TextimportTest, ABadNumberStopsTheReadingAndKeepsThePointsBefore)
{
    // In turn: no number, a missing coordinate, a fractional point number, not-a-number, a value
    // beyond the range of float, and trailing text. The description reader would take 5x as 5;
    // here it is an error.
    for (const char *bad : {"2 abc 5\n", "2 1\n", "2.5 1 1\n", "2 1 nan\n", "2 1 1e39\n", "2 1 5x\n"}) {
        // A new map for each case, since points and origin would carry over from the one before.
        map = std::make_unique<tafile>();
        const std::string name = write("bad.txt", std::string("1 4650123.40 8512345.60\n") + bad + "3 1 1\n");
        EXPECT_THROW(readpoints(*map, name, nullptr), tgeneralerror) << bad;
        // Point 1 was stored before the bad line and stays; point 3 after it is not read.
        EXPECT_EQ(map->points().count(), 1) << bad;
    }
}

} // namespace
