// The forest thematic layers: built-in kinds and their default classes, the
// class rules over a project's tables, the name loaders, the class text, the
// settings and nomenclature files and the paint over a map.
#include "layers/themelayers.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"
#include "foundation/utils.h"
#include "layers/themedata.h"
#include "layers/themefill.h"
#include "mapdoc/nomenclature/nomhooks.h"
#include "mapdoc/paint/paint.h"
#include "platform/ini/inifile.h"
#include "project/tables/otdpod.h"
#include "project/tables/projtables.h"
#include "shell/settings.h"
#include "tests/project/checkfixture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <fstream>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

constexpr tcolor white = 0xFFFFFF, red = 0x0000FF, blue = 0xFF0000, yellow = 0x00FFFF, grey = 0x808080,
                 lime = 0x00FF00, maroon = 0x000080;

tordinalmap *layerof(int32_t id)
{
    tthemelist *list = themelist();
    for (int32_t i = list ? list->count() - 1 : -1; i >= 0; --i)
        if (list->at(i)->id == id)
            return dynamic_cast<tordinalmap *>(list->at(i));
    return nullptr;
}

class themetest : public projecttest::checktest
{
  protected:
    void SetUp() override
    {
        checktest::SetUp();
        shelloptions().reset();
        oldprogram = programfolder();
        // No nomenclature tables unless a test writes them.
        fs::create_directories(dir / "program");
        setprogramfolder(dir / "program");
        freethemelayers();
        createthemelayers();
    }
    void TearDown() override
    {
        freethemelayers();
        setprogramfolder(oldprogram);
        checktest::TearDown();
    }

    tpodbfile &podtable() { return *themetable<tpodbfile>(*map, tgstable::pod); }
    // A sub-compartment row with the integer columns given.
    void podrow(std::string_view otdel, std::string_view pod,
                std::initializer_list<std::pair<const char *, int>> values)
    {
        tpodbfile &t = podtable();
        ASSERT_TRUE(t.isactive());
        db::Table &d = t.dataset();
        d.append();
        d.setstring("OTDEL", normotdel(otdel));
        d.setstring("POD", normpod(pod));
        for (const auto &[column, value] : values)
            d.setinteger(column, value);
        d.post();
    }
    // The layer's class for the contour as its paint asks for it: with the
    // map and the contour's compartment entry at hand.
    int32_t classof(int32_t id, tcontour &contour)
    {
        tordinalmap *layer = layerof(id);
        EXPECT_NE(layer, nullptr) << id;
        return layer ? classof(*layer, contour) : -2;
    }
    int32_t classof(tthemelayer &layer, tcontour &contour)
    {
        struct tbind : tthemelayer {
            static tafile *tthemelayer::*mapmember() { return &tbind::map_; }
            static totdel *tthemelayer::*otdelmember() { return &tbind::otdel_; }
        };
        layer.*tbind::mapmember() = map.get();
        layer.*tbind::otdelmember() = contour.owner;
        const int32_t n = layer.classindex(contour);
        layer.*tbind::mapmember() = nullptr;
        layer.*tbind::otdelmember() = nullptr;
        return n;
    }

    fs::path oldprogram;
};
} // namespace

TEST_F(themetest, BuiltInLayersAreOrderedByKindWithTheirDefaultClasses)
{
    tthemelist *list = themelist();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 20);
    const int32_t ids[] = {1, 2, 3, 4, 7, 8, 9, 20, 21, 22, 23, 24, 25, 27, 31, 32, 33, 34, 35, 36};
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(list->at(i)->id, ids[i]) << i;
    EXPECT_EQ(list->at(1)->name, "пожарна опасност"_w);
    EXPECT_EQ(list->at(1)->type, list->at(1)->name);
    EXPECT_FALSE(anythemeactive());

    struct tcase {
        int32_t id, count, n;
        std::string_view name;
        tcolor colour;
        int32_t percent;
    };
    const tcase cases[] = {
        {themefiredanger, 8, 7, "VII клас"_w, lime, 100},
        {themecompartments, 4, 0, "", white, 100},
        {themesubcompartments, 40, 0, "", yellow, 0},
        {themesubcompartments, 40, 2, "б"_w, maroon, 90},
        {themesubcompartments, 40, 39, "9", grey, 20},
        {themeterritory, 10, 6, "Транспорт"_w, grey, 75},
        {themeownership, 100, 5, "Частна"_w, 0x40FF00, 100},
        {themeownership, 100, 98, "Държавна собственост по чл.6"_w, white, 0},
        {themeownership, 100, 50, "", white, 0},
        {themenatura, 4, 3, "Натура 2000 за птици и местообитания"_w, yellow, 100},
        {themecadastreerrors, 4, 3, "Несъответствие с НТП"_w, blue, 50},
        {themehuntregion, 10, 9, "9", maroon, 100},
        {themehuntcontour, 9, 8, "????", maroon, 100},
        {themeforesttype, 0, -1, "", 0, 0},
        {themetechunit, 0, -1, "", 0, 0},
    };
    for (const tcase &c : cases) {
        tordinalmap *layer = layerof(c.id);
        ASSERT_NE(layer, nullptr) << c.id;
        EXPECT_EQ(layer->classcount(), c.count) << c.id;
        if (c.n < 0)
            continue;
        const tthemeitem &item = *layer->item(c.n);
        EXPECT_EQ(item.name, c.name) << c.id << " " << c.n;
        EXPECT_EQ(item.color, c.colour) << c.id << " " << c.n;
        EXPECT_EQ(item.percent, c.percent) << c.id << " " << c.n;
        EXPECT_EQ(item.fillkind, 2);
        EXPECT_FLOAT_EQ(item.spacing, 10.0f);
        EXPECT_FLOAT_EQ(item.thickness, 0.1f);
        EXPECT_TRUE(item.visible);
    }
}

TEST_F(themetest, ClassRulesReadTheProjectTablesAndTheContour)
{
    openproject();
    podrow("12", "а"_w,
           {{"VG", 4},
            {"PO", 3},
            {"VP", 2},
            {"SECH1", 5},
            {"SECH2", 7},
            {"MESTORASTE", 11},
            {"POCHVA", 6},
            {"OSNSKALA", 8},
            {"ZEML", 2},
            {"PRED1", 9},
            {"VS", 5},
            {"naturaB", 1},
            {"naturaH", 1},
            {"MESTOOB", 13}});
    podrow("12", "б"_w, {{"SECH1", 6}, {"SECH2", 7}, {"naturaH", 1}});
    podrow("12", "1", {{"SECH1", 14}, {"SECH2", 3}, {"naturaB", 1}});
    tcontour *a = square("12", wintomik("а"_w), 0, 0, 10);
    tcontour *b = square("12", wintomik("б"_w), 10, 0, 10);
    tcontour *digit = square("12", "1", 20, 0, 10);
    tcontour *latin = square("12", "x", 30, 0, 10);
    // A compartment of its own without any row.
    tcontour *missing = square("9", wintomik("щ"_w), 40, 0, 10);
    tcontour *ya = square("9", wintomik("я"_w), 50, 0, 10);

    struct tcase {
        int32_t id;
        tcontour *contour;
        int32_t expected;
    };
    const tcase cases[] = {
        {themeforesttype, a, 4},
        {themefiredanger, a, 3},
        {themesubkind, a, 2},
        {themefelling, a, 7},        // sech1 5: sech2
        {themefelling, b, 6},        // sech1 6 itself
        {themefelling, digit, 3},    // sech1 14: sech2
        {themefelling, missing, -1}, // no row: sech -1
        {themecompartments, a, 0},   // 12 mod 4
        {themecompartments, missing, 1},
        {themesubcompartments, a, 1},
        {themesubcompartments, b, 2},
        {themesubcompartments, missing, 26},
        {themesubcompartments, ya, 32},
        {themesubcompartments, digit, -110},
        {themesubcompartments, latin, -39},
        {themesitetype, a, 11},
        {themesoil, a, 6},
        {themebedrock, a, 8},
        {themelanddistrict, a, 2},
        {themepurpose, a, 9},
        {themeownership, a, 5},
        {themenatura, a, 3},
        {themenatura, b, 2},
        {themenatura, digit, 1},
        {themenatura, missing, 0},
        {themehabitats, a, 13},
        {themehabitats, missing, 0},
        {themecadastreerrors, a, -1},
        {themehuntregion, a, -1},
        {themetechunit, a, 0}, // no compartment row
        {themeterritory, a, 0},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(classof(c.id, *c.contour), c.expected) << c.id << " " << c.contour->name;
}
