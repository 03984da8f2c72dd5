/*
 * Tests the site type table from two sides: the functions that say whether a slope, soil, depth or
 * stoniness code fits a site type, and the texts that list the allowed codes for display. The
 * first tests compare the functions with rows written out by hand, then try codes and site types
 * outside the table. The later ones fill the shared sitelists() with the build functions and read
 * it back by site type, so a list has to be built before its text is read. The last test reads the
 * same texts through the nomenclature module.
 */
#include "project/checks/sitetypes.h"

#include "foundation/cp1251.h"
#include "foundation/utils.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace projecttest;
using db::FieldType;

namespace
{

// Copies the viewed bytes into a string of its own, which the case tables can keep and compare.
std::string w(std::string_view text)
{
    return std::string(text);
}

TEST(SiteTypes, SlopeClassBounds)
{
    struct tcase {
        int32_t degrees, cls;
    };
    // The upper bound belongs to the class: 4, 10, 20 and 30 degrees close classes 1 to 4, and 31
    // opens class 5. A negative slope counts as class 1.
    const tcase cases[] = {{-3, 1}, {0, 1},  {4, 1},  {5, 2},  {10, 2}, {11, 3},
                           {20, 3}, {21, 4}, {30, 4}, {31, 5}, {90, 5}};
    for (const tcase &c : cases)
        EXPECT_EQ(slopeclass(c.degrees), c.cls) << c.degrees;
}

TEST(SiteTypes, SlopeNames)
{
    EXPECT_EQ(slopename(1), w("равно"_w));
    EXPECT_EQ(slopename(2), w("полегато"_w));
    EXPECT_EQ(slopename(3), w("наклонено"_w));
    EXPECT_EQ(slopename(4), w("стръмно"_w));
    EXPECT_EQ(slopename(5), w("много стръмно"_w));
    // Classes outside 1 to 5 give an empty name, not a failure.
    EXPECT_EQ(slopename(0), "");
    EXPECT_EQ(slopename(6), "");
    EXPECT_EQ(slopename(-1), "");
}

// Rows of the national table written out in full, covering empty sets, single
// codes, ranges, gaps and the open rows.
struct texpected {
    // The lists below hold the codes this site type allows; an empty list allows none.
    int32_t site;
    std::vector<int32_t> slopes, soils, depths, stones;
};

// Both ends are included, so range(1, 5) gives five codes. A low end above the high one gives an
// empty list.
std::vector<int32_t> range(int32_t low, int32_t high)
{
    std::vector<int32_t> v;
    for (int32_t i = low; i <= high; ++i)
        v.push_back(i);
    return v;
}

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid.
const std::vector<texpected> &expectedrows()
{
    static const std::vector<texpected> rows = {
        {0, {}, {}, range(1, 9), range(1, 5)},
        {1, {1}, {1, 2, 3, 4, 31, 32, 33, 34, 35, 37, 38}, {4}, {2}},
        {3, {1}, {1, 2, 4, 31, 32, 33, 34, 35, 37, 38}, {4, 5, 9}, {2, 5}},
        {11, {1, 2}, {5, 6, 7, 8, 10, 30, 43, 44, 45, 50}, {4, 5, 9}, {2}},
        {29, {2, 3}, {19, 20, 21, 28, 64, 65}, {3, 4, 5, 7, 8, 9}, {2, 3}},
        {51, {1, 3}, {1, 2, 3, 33, 34, 35, 36, 38}, {4, 5, 9}, {2}},
        {56, {3}, {8, 14, 15, 16, 46, 47, 48, 52, 53, 54, 55, 56, 57}, {3}, {3}},
        {67, {3, 4, 5}, {14, 15, 16, 17, 52}, {4, 5, 9}, {3}},
        {69, {}, {1, 2, 4, 31, 32, 37, 38}, {3, 4, 8}, {2, 3}},
        {79, {4}, {19, 22, 38, 42, 50, 53, 64, 66, 67}, {2, 6, 7}, {4}},
        {91, {1}, {2, 31, 32}, {5}, range(1, 5)},
        {122, {1, 2, 3, 4}, {24, 74, 75}, {1, 2, 6}, {3, 4}},
        {130, {4, 5}, range(1, 76), {1}, {4}},
        {136, {}, {1, 2, 4, 31, 32}, {3, 4, 5, 7, 8, 9}, {2, 3}},
        {137, {}, range(1, 76), range(1, 15), range(1, 5)},
        {140, {1, 3}, {56}, {5}, {2}},
        {152, range(1, 5), range(1, 76), range(1, 9), range(1, 5)},
        {155, range(1, 5), range(1, 76), range(1, 9), range(1, 5)},
    };
    return rows;
}

// An empty set holds nothing, so for site type 0 every slope and soil code is expected to be
// refused.
bool holds(const std::vector<int32_t> &set, int32_t v)
{
    return std::find(set.begin(), set.end(), v) != set.end();
}

TEST(SiteTypes, TestsAgreeWithTheNationalRows)
{
    for (const texpected &row : expectedrows()) {
        SCOPED_TRACE(row.site);
        // The loops run past the allowed codes as well, so a code wrongly accepted shows up too:
        // for site type 11, soil 10 must pass and soil 9 must not.
        for (int32_t c = 0; c <= 6; ++c)
            EXPECT_EQ(slopefitssite(c, row.site), holds(row.slopes, c)) << "slope " << c;
        // soilfitssite() takes the site type first, while the other three take it last. Both
        // arguments are plain integers, so swapping them would still compile.
        for (int32_t s = 0; s <= 255; ++s)
            EXPECT_EQ(soilfitssite(row.site, s), holds(row.soils, s)) << "soil " << s;
        for (int32_t d = 0; d <= 15; ++d)
            EXPECT_EQ(depthfitssite(d, row.site), holds(row.depths, d)) << "depth " << d;
        for (int32_t k = 0; k <= 7; ++k)
            EXPECT_EQ(stonefitssite(k, row.site), holds(row.stones, k)) << "stoniness " << k;
    }
}

TEST(SiteTypes, OutOfRangeArguments)
{
    // A site type beyond the table passes every test but the slope test.
    for (int32_t site : {156, 200, 255, 256, 1000}) {
        SCOPED_TRACE(site);
        EXPECT_TRUE(soilfitssite(site, 3));
        EXPECT_TRUE(soilfitssite(site, 999));
        EXPECT_TRUE(depthfitssite(40, site));
        EXPECT_TRUE(stonefitssite(40, site));
        // Starts at 1 to cover the five real slope classes; each is refused although the other
        // tests let these site types through.
        for (int32_t c = 1; c <= 5; ++c)
            EXPECT_FALSE(slopefitssite(c, site));
    }
    // Codes past the sets' width fail on a site type of the table.
    EXPECT_FALSE(soilfitssite(137, 256));
    // Site type 137 allows every depth from 1 to 15 and every stoniness from 1 to 5, which makes
    // it a good row for trying codes beyond the width of a set.
    EXPECT_FALSE(depthfitssite(16, 137));
    EXPECT_FALSE(stonefitssite(8, 137));
    // Site type 152 allows all five slope classes, so 0 and 6 are refused only because they are no
    // classes.
    EXPECT_FALSE(slopefitssite(0, 152));
    EXPECT_FALSE(slopefitssite(6, 152));
    // Negative codes from a damaged row are refused, not looked up.
    EXPECT_FALSE(soilfitssite(137, -1));
    EXPECT_FALSE(depthfitssite(-1, 137));
    EXPECT_FALSE(stonefitssite(-1, 137));
    // A negative site type is refused, unlike one above the table, which passes the soil test.
    EXPECT_FALSE(soilfitssite(-1, 5));
    EXPECT_FALSE(slopefitssite(1, -1));
}

TEST(SiteTypes, EverySlopeFailsForSiteTypesWithoutSlopeClasses)
{
    // These site types have an empty slope set. The degrees from 0 to 60 pass through all five
    // classes, so no slope can satisfy them.
    for (int32_t site : {0, 69, 136, 137})
        for (int32_t degrees = 0; degrees <= 60; ++degrees)
            EXPECT_FALSE(slopefitssite(slopeclass(degrees), site)) << site << " " << degrees;
}

class SiteListsTest : public workfoldertest
{
  protected:
    void SetUp() override
    {
        workfoldertest::SetUp();
        // The lists are shared by the whole program, so each test starts from empty ones.
        sitelists().reset();
    }
    void TearDown() override
    {
        // Clears what outlives a test. The module is freed before the base class takes down the
        // work folder, because a test may have pointed it at tables there.
        sitelists().reset();
        setsitetextsource({});
        freedmnom();
        workfoldertest::TearDown();
    }

    // A stoniness nomenclature with the given rows (code, name).
    std::unique_ptr<db::Table> nkamen(const std::vector<std::pair<int, std::string>> &rows)
    {
        // The table is made in the test's own folder and then opened. The caller owns it and must
        // keep it alive while the lists are built from it.
        const tdefrec definition[] = {{"KAMEN", FieldType::Numeric, 0, 1},
                                      {"NAME", FieldType::Character, 40, 0}};
        db::Table::create(dir / "NKAMEN.dbf", definition);
        auto t = std::make_unique<db::Table>(dir / "NKAMEN.dbf");
        for (const auto &[code, name] : rows) {
            t->append();
            t->setinteger("KAMEN", code);
            t->setstring("NAME", name);
            t->post();
        }
        return t;
    }
};

TEST_F(SiteListsTest, SlopeSoilAndDepthTexts)
{
    // Each call fills one kind of text. The stoniness list is not built here, so the cases leave
    // it out.
    buildslopelists();
    buildsoillists();
    builddepthlists();
    struct tcase {
        int32_t site;
        std::string naklon, pochva, depth;
    };
    // Codes are joined by commas without spaces, and slopes appear by name: classes 1 and 3 of
    // site type 140 give two names. An empty set gives an empty text.
    const tcase cases[] = {
        {0, "", "", "1,2,3,4,5,6,7,8,9"},
        {3, w("равно"_w), "1,2,4,31,32,33,34,35,37,38", "4,5,9"},
        {11, w("равно,полегато"_w), "5,6,7,8,10,30,43,44,45,50", "4,5,9"},
        {67, w("наклонено,стръмно,много стръмно"_w), "14,15,16,17,52", "4,5,9"},
        {79, w("стръмно"_w), "19,22,38,42,50,53,64,66,67", "2,6,7"},
        {140, w("равно,наклонено"_w), "56", "5"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.site);
        const tmestotexts t = sitelists().texts(c.site);
        EXPECT_EQ(t.naklon, c.naklon);
        EXPECT_EQ(t.pochva, c.pochva);
        EXPECT_EQ(t.depth, c.depth);
    }
    std::string all;
    // The comma goes before each number but the first, so none is left at the end.
    for (int i = 1; i <= 76; ++i)
        all.append(i > 1 ? "," : "").append(std::to_string(i));
    EXPECT_EQ(sitelists().texts(137).pochva, all);
    // Depth classes above 9 are allowed but not listed.
    EXPECT_EQ(sitelists().texts(137).depth, "1,2,3,4,5,6,7,8,9");
    EXPECT_EQ(sitelists().texts(152).naklon, w("равно,полегато,наклонено,стръмно,много стръмно"_w));

    // Codes outside the table show empty texts.
    for (int32_t site : {-1, 156, 255}) {
        // An empty text does not mean that nothing is allowed: site type 156 shows none, yet
        // passes the soil, depth and stoniness tests.
        const tmestotexts t = sitelists().texts(site);
        EXPECT_TRUE(t.naklon.empty() && t.pochva.empty() && t.depth.empty() && t.kamen.empty()) << site;
    }
}

TEST_F(SiteListsTest, StonenessTextsTakeTheFirstWordOfEachName)
{
    auto t = nkamen({{1, w("некаменливи"_w)},
                     {2, w("слабо каменливи"_w)},
                     {3, w("средно каменливи"_w)},
                     {4, w("силно каменливи"_w)}});
    buildstonelists(t.get());
    // Site type 1 allows stoniness 2 alone, whose name is cut at its first space. Site type 21
    // allows 3 and 4, giving two words.
    EXPECT_EQ(sitelists().texts(1).kamen, w("слабо"_w));
    EXPECT_EQ(sitelists().texts(21).kamen, w("средно,силно"_w));
    // Code 5 has no name in this table; its place in the list stays.
    EXPECT_EQ(sitelists().texts(3).kamen, w("слабо,"_w));
    EXPECT_EQ(sitelists().texts(0).kamen, w("некаменливи,слабо,средно,силно,"_w));

    // Without the table every name is empty.
    buildstonelists(nullptr);
    // Building again replaces the earlier texts. Two allowed codes with empty names leave just the
    // comma between them, and a single one leaves nothing.
    EXPECT_EQ(sitelists().texts(21).kamen, ",");
    EXPECT_EQ(sitelists().texts(1).kamen, "");
}

TEST_F(SiteListsTest, NomenclatureModuleShowsTheTexts)
{
    const fs::path resources = fs::path(KV_FIXTURES) / ".." / ".." / "resources";
    for (const char *file : {"NMESTO.dbf", "NKAMEN.dbf"})
        fs::copy_file(resources / file, dir / file);
    // The tables are copied and the folder set before the module is created, so that it works on
    // these copies. The lists are built after that, as the stoniness names come from a table.
    setprogramfolder(dir);
    T_dmNom &dm = createdmnom();
    buildslopelists();
    buildsoillists();
    builddepthlists();
    buildstonelists();

    db::Table *nmesto = dm.table("tNMESTO");
    ASSERT_NE(nmesto, nullptr);
    // tNMESTOCalcFields() takes no site type, so the table must first stand on the record whose
    // texts are wanted.
    ASSERT_TRUE(nmesto->locate("MESTORASTE", {"11"}));
    const tmestotexts t = dm.tNMESTOCalcFields();
    EXPECT_EQ(t.naklon, w("равно,полегато"_w));
    EXPECT_EQ(t.pochva, "5,6,7,8,10,30,43,44,45,50");
    EXPECT_EQ(t.depth, "4,5,9");
    EXPECT_EQ(t.kamen, w("слабо"_w));
}

} // namespace
