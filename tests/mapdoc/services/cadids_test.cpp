// Cadastral identifiers: packing, the text forms both ways, the refusal of
// parts that would make another key, the kind tests and ideal parts.
#include "mapdoc/services/cadids.h"

#include "foundation/cp1251.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

TEST(CadIds, PackingAndTexts)
{
    // The key is region * 1000000 + property * 100 + building, which leaves two decimal digits for
    // the building and four for the property: 12.345.2 gives 12000000 + 34500 + 2 = 12034502, and
    // the three getters take the same parts back out.
    const int64_t k = makenomke(12, 345, 2);
    EXPECT_EQ(k, 12000000 + 34500 + 2);
    EXPECT_EQ(nomkeregion(k), 12);
    EXPECT_EQ(nomkeproperty(k), 345);
    EXPECT_EQ(nomkebuilding(k), 2);

    // str is written from the key with unit and force, fromparts from the separate numbers, and
    // text is the key padded on the left to ten characters. The dotted forms differ when the
    // region is 0: 345 stands alone in str unless force is set, while fromparts keeps the leading
    // 0.
    struct tcase {
        int64_t region, property, building;
        int32_t unit;
        bool force;
        const char *str, *fromparts, *text;
    };
    const tcase cases[] = {
        {12, 345, 2, 0, false, "12.345.2", "12.345.2", "  12034502"},
        {12, 345, 2, 7, false, "12.345.2.7", "12.345.2.7", "  12034502"},
        {12, 345, 0, 0, false, "12.345", "12.345", "  12034500"},
        {0, 345, 0, 0, false, "345", "0.345", "     34500"},
        {0, 345, 0, 0, true, "0.345", "0.345", "     34500"},
        {0, 0, 7, 0, false, "0.0.7", "0.0.7", "         7"},
        {1234, 9999, 99, 0, false, "1234.9999.99", "1234.9999.99", "1234999999"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.str);
        const int64_t key = makenomke(c.region, c.property, c.building);
        EXPECT_EQ(cadidstr(c.unit, c.force, key), c.str);
        EXPECT_EQ(cadidfromparts(c.region, c.property, c.building, c.unit), c.fromparts);
        const std::string text = makenomketext(c.region, c.property, c.building);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(nomkeoftext(text), key);
        // The text and the number give the same identifier.
        EXPECT_EQ(cadidtext(text, c.unit, c.force), c.str);
    }
}

TEST(CadIds, DottedIdentifiersReadBackOrAreRefused)
{
    // An empty key means the identifier must be refused: 12.345.100 would add up to 12034600, the
    // key of 12.346, and 12.10000.2 to 13000002, which belongs to region 13. An empty part between
    // dots is skipped, so 12..345 equals 12.345, and an empty identifier is accepted as key 0.
    struct tcase {
        const char *id;
        std::optional<int64_t> key;
        int32_t unit;
        const char *text; // the NOMKE text, empty when refused
    };
    const tcase cases[] = {
        {"12.345.2.7", makenomke(12, 345, 2), 7, "  12034502"},
        {"12..345", makenomke(12, 345, 0), 0, "  12034500"},
        {"12.345", makenomke(12, 345, 0), 0, "  12034500"},
        {" 1 . 23 ", makenomke(1, 23, 0), 0, "   1002300"},
        {"1.23", makenomke(1, 23, 0), 0, "   1002300"},
        {"", 0, 0, "         0"},
        // A building past 99 or a property past 9999 would be read as
        // another object's key.
        {"12.345.100", std::nullopt, 0, ""},
        {"12.10000.2", std::nullopt, 0, ""},
        {"12.-3.2", std::nullopt, 0, ""},
        {"12.345.2.70000", std::nullopt, 0, ""},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.id);
        // No row expects -1, so a call that accepts the identifier but leaves unit unset fails.
        int32_t unit = -1;
        EXPECT_EQ(cadidtonomke(c.id, unit), c.key);
        if (c.key) {
            EXPECT_EQ(unit, c.unit);
        }
        unit = -1;
        EXPECT_EQ(cadidtonomketext(c.id, unit), c.text);
    }
    std::string ekatte;
    int32_t unit = 0;
    // The full form has one more part in front, handed back as text; the rest follows the rules of
    // the shorter form, including the refusal of building 100.
    EXPECT_EQ(fullcadidtonomke("68134.12.345.2.7", ekatte, unit), makenomke(12, 345, 2));
    EXPECT_EQ(ekatte, "68134");
    EXPECT_EQ(unit, 7);
    EXPECT_EQ(fullcadidtonomke("68134.12.345.100", ekatte, unit), std::nullopt);
}

TEST(CadIds, KindsOfContours)
{
    struct tcase {
        const char *id;
        int32_t layer;
        uint16_t unit;
        bool region, oldregion, property, building, unitcontour, upi, quarter;
    };
    // A row sets at most one flag. The same key changes kind with the layer (12000000 is a region
    // on layer 1, an old region on layer 5) and with the unit (12034502 is a building with unit 0,
    // a unit contour with unit 3).
    const tcase cases[] = {
        {"  12000000", 1, 0, true, false, false, false, false, false, false},
        {"  12000000", 5, 0, false, true, false, false, false, false, false},
        {"  12034500", 1, 0, false, false, true, false, false, false, false},
        {"12034500", 1, 0, false, false, true, false, false, false, false},
        {"  12034502", 1, 0, false, false, false, true, false, false, false},
        {"  12034502", 1, 3, false, false, false, false, true, false, false},
        {"     34502", 2, 0, false, false, false, false, false, true, false},
        {"     34500", 2, 0, false, false, false, false, false, false, true},
        {"  12034502", 0, 3, false, false, false, false, false, false, false},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " layer " + std::to_string(c.layer));
        tcontour contour;
        contour.name = c.id;
        contour.contourkind = c.layer;
        contour.unit = c.unit;
        EXPECT_EQ(isregioncontour(contour), c.region);
        EXPECT_EQ(isoldregioncontour(contour), c.oldregion);
        EXPECT_EQ(ispropertycontour(contour), c.property);
        EXPECT_EQ(isbuildingcontour(contour), c.building);
        EXPECT_EQ(isunitcontour(contour), c.unitcontour);
        EXPECT_EQ(isupicontour(contour), c.upi);
        EXPECT_EQ(isquartercontour(contour), c.quarter);
    }
    EXPECT_TRUE(isnomkeproperty("  12034500"));
    EXPECT_FALSE(isnomkeproperty("  12000000"));
    EXPECT_TRUE(isnomkebuilding("12034502"));
    EXPECT_FALSE(isnomkebuilding("12034500"));
    EXPECT_TRUE(nomkehasbuilding(12034502));
}

TEST(CadIds, ABuildingHasUnitsWhenItsNextContourIsOne)
{
    tcadlayer layer("KE", nullptr, 1);
    auto add = [&](const char *id, uint16_t unit) {
        auto *c = new tcontour;
        // The list orders contours by these values, so they are set before the insert.
        c->name = id;
        c->unit = unit;
        c->contourkind = 1;
        c->layer = &layer;
        layer.contours().insert(c);
        return c;
    };
    // The list orders a building before its units.
    tcontour *lone = add("  12034501", 0);
    tcontour *building = add("  12034502", 0);
    add("  12034502", 4);
    tcontour *property = add("  12034500", 0);
    tcontour *last = add("  12034509", 0);
    // 12034500 is added fourth but sorts to place 0, which puts lone at 1, building at 2 and its
    // unit at 3. The answers below rest on these neighbours.
    ASSERT_EQ(layer.contours().at<tcontour>(1), lone);
    ASSERT_EQ(layer.contours().at<tcontour>(2), building);
    ASSERT_EQ(layer.contours().at<tcontour>(3)->unit, 4);
    EXPECT_TRUE(buildinghasunits(*building));
    EXPECT_FALSE(buildinghasunits(*lone));
    EXPECT_FALSE(buildinghasunits(*property));
    EXPECT_FALSE(buildinghasunits(*last));
    EXPECT_FALSE(buildinghasunits(*layer.contours().at<tcontour>(3)));
}

TEST(CadIds, IdealParts)
{
    struct tcase {
        int32_t idp1;
        double idp2;
        int32_t decimals;
        const char *number, *unit;
    };
    // A first number of -1 gives a percentage and -2 an area, where 2500 is shown in thousands as
    // 2.500. A positive pair is a fraction; 1 of 1, or a first number of 0, gives two empty texts.
    const tcase cases[] = {
        {-1, 12.5, 2, "12.5", "% ид. ч."},
        {-1, 25, 2, "25", "% ид. ч."},
        {-2, 2500, 2, "2.500", " дка. ид. ч."},
        {-2, 350.26, 1, "350.3", " кв.м. ид. ч."},
        {1, 3, 0, "1/3", " ид.ч."},
        {1, 1, 0, "", ""},
        {0, 5, 0, "", ""},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.number);
        // Filled beforehand, so the rows that expect empty texts show that both outputs are
        // overwritten.
        std::string number = "x", unit = "x";
        idealparttext(c.idp1, c.idp2, c.decimals, number, unit);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(unit, cp1251::fromutf8(c.unit));
    }
}

} // namespace
