// The forest thematic layers: built-in kinds and their default classes, the
// class rules over a project's tables, the name loaders, the class text, the
// settings and nomenclature files and the paint over a map.
#include "layers/themelayers.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/fill.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"
#include "foundation/utils.h"
#include "layers/themedata.h"
#include "layers/themefill.h"
#include "mapdoc/nomenclature/nomfile.h"
#include "mapdoc/nomenclature/nomhooks.h"
#include "mapdoc/paint/paint.h"
#include "platform/ini/inifile.h"
#include "project/findings/errdbfile.h"
#include "project/tables/hunting.h"
#include "project/tables/otdpod.h"
#include "project/tables/projtables.h"
#include "shell/settings.h"
#include "tests/project/checkfixture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

// The lowest byte is red and bits 16 to 23 are blue, so red is 255 and blue 16711680, the decimal
// numbers that appear in the class texts below.
constexpr tcolor white = 0xFFFFFF, red = 0x0000FF, blue = 0xFF0000, yellow = 0x00FFFF, grey = 0x808080,
                 lime = 0x00FF00, maroon = 0x000080;

// Searches from the end of the list, so of two layers with the same id the later one is found.
// Gives nullptr when there is no list, no such id, or when the layer found is no tordinalmap; the
// search does not go on past that layer.
tordinalmap *layerof(int32_t id)
{
    tthemelist *list = themelist();
    for (int32_t i = list ? list->count() - 1 : -1; i >= 0; --i)
        if (list->at(i)->id == id)
            return dynamic_cast<tordinalmap *>(list->at(i));
    return nullptr;
}

// Gives each test a fresh set of layers and an empty program folder. The layer list, the shell
// options and the program folder outlive a single test, so SetUp puts them into a known state. A
// test that reads sub-compartment rows calls openproject itself first.
class themetest : public projecttest::checktest
{
  protected:
    void SetUp() override
    {
        checktest::SetUp();
        shelloptions().reset();
        // Kept so that TearDown can put it back; otherwise later tests would look for their tables
        // in this test's folder.
        oldprogram = programfolder();
        // No nomenclature tables unless a test writes them.
        fs::create_directories(dir / "program");
        setprogramfolder(dir / "program");
        // The list is rebuilt only after the folder is set, because a layer given a names type
        // reads its classes from the program folder while it is constructed. With no tables there,
        // such layers start without classes.
        freethemelayers();
        createthemelayers();
    }
    void TearDown() override
    {
        freethemelayers();
        setprogramfolder(oldprogram);
        checktest::TearDown();
    }

    // Needs an open project: the table pointer is dereferenced without a check.
    tpodbfile &podtable() { return *themetable<tpodbfile>(*map, tgstable::pod); }
    // A sub-compartment row with the integer columns given.
    void podrow(std::string_view otdel, std::string_view pod,
                std::initializer_list<std::pair<const char *, int>> values)
    {
        tpodbfile &t = podtable();
        // A failed ASSERT leaves only this helper, so the calling test would run on without the
        // row.
        ASSERT_TRUE(t.isactive());
        db::Table &d = t.dataset();
        d.append();
        // Rows take their keys as the _w literals give them, while the tests name their contours
        // through wintomik. A layer finds the row only if both spellings lead to the same
        // compartment and sub-compartment.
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
        // EXPECT and not ASSERT, since ASSERT needs a function that returns void. The -2 returned
        // for a missing layer is a value that no case in these tests expects, so the comparison
        // fails as well.
        EXPECT_NE(layer, nullptr) << id;
        return layer ? classof(*layer, contour) : -2;
    }
    int32_t classof(tthemelayer &layer, tcontour &contour)
    {
        // Reaches two protected members without a change to the layer class. Named through the
        // derived tbind they are accessible, yet the pointers have the type of a member of
        // tthemelayer, so they can be applied to a layer that is no tbind.
        struct tbind : tthemelayer {
            static tafile *tthemelayer::*mapmember() { return &tbind::map_; }
            static totdel *tthemelayer::*otdelmember() { return &tbind::otdel_; }
        };
        // The class rules read the map's tables and the compartment entry through these two
        // members, so both must be set before classindex is called.
        layer.*tbind::mapmember() = map.get();
        layer.*tbind::otdelmember() = contour.owner;
        // The raw index, which may be negative or lie beyond the layer's classes; it is not
        // checked against classcount here.
        const int32_t n = layer.classindex(contour);
        // Cleared again so that the layer, which stays in the list, keeps no pointers into this
        // map after the call.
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
    // The ids rise through the list but have gaps, so a layer's place is not its id: id 7 stands
    // at place 4.
    const int32_t ids[] = {1, 2, 3, 4, 7, 8, 9, 20, 21, 22, 23, 24, 25, 27, 31, 32, 33, 34, 35, 36};
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(list->at(i)->id, ids[i]) << i;
    EXPECT_EQ(list->at(1)->name, "пожарна опасност"_w);
    // Name and type start out equal. They part when a settings section with a name of its own
    // gives the type of a built-in kind.
    EXPECT_EQ(list->at(1)->type, list->at(1)->name);
    EXPECT_FALSE(anythemeactive());

    struct tcase {
        int32_t id, count, n;
        std::string_view name;
        tcolor colour;
        int32_t percent;
    };
    // An n of -1 stands for a layer without classes; for it only the count is checked, because
    // there is no item to read. The forest type and technical unit layers are such, as SetUp
    // leaves the program folder without tables.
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
    // Only naturaH is given here and only naturaB in the next row, so each flag's share in the
    // Natura class shows alone: naturaB gives 1, naturaH gives 2, and both together give 3 for
    // contour a.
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
    // The sub-compartment class is the first byte of the name in the MIK code page less 159: "а"
    // is 160 and gives 1, "щ" is 185 and gives 26, "я" is 191 and gives 32. Characters below the
    // Cyrillic letters give negative numbers: "1" is 49 and gives -110, "x" is 120 and gives -39.
    // The compartment class needs no row: compartment 9 has none and still gives 9 mod 4 = 1.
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

namespace
{
constexpr auto C = db::FieldType::Character;
constexpr auto N = db::FieldType::Numeric;

struct tnamerow {
    std::string type;
    int code;
    std::string print;
};

// A table of the program folder with its rows, each a list of column values
// in definition order (numbers as text).
void programtable(const fs::path &folder, std::string_view name, const std::vector<tdefrec> &columns,
                  const std::vector<std::vector<std::string>> &rows)
{
    const fs::path file = folder / (std::string(name) + ".dbf");
    // Creates the empty table first, then opens it for the rows. It closes when the function
    // returns, so the layers read a finished file and a test can remove it.
    db::Table::create(file, columns);
    db::Table t(file);
    for (const auto &row : rows) {
        t.append();
        // A row may be shorter than the column list; the columns left over are not set. Text for a
        // numeric column must start with a number, or std::stoll throws.
        for (size_t i = 0; i < row.size(); ++i) {
            if (columns[i].fieldtype == N)
                t.setinteger(int(i), std::stoll(row[i]));
            else
                t.setstring(int(i), row[i]);
        }
        t.post();
    }
}
} // namespace

TEST_F(themetest, NamesTableNamesClassesInRunningPercents)
{
    // A row of another type, a code 0 and a code beyond the bound create
    // nothing and keep the running percent.
    programtable(dir / "program", "names", {{"TYPE", C, 5, 0}, {"CODE", N, 0, 8}, {"PRINT", C, 20, 0}},
                 {{"vg ", "3", std::string("бук"_w)},
                  {"vp", "5", "other"},
                  {"vg", "0", "zero"},
                  {"vg", "99999999", "huge"},
                  {" vg", "9", std::string("дъб"_w)},
                  {"vg", "3", std::string("бук2"_w)}});
    // The constructor itself reads the table. The types "vg " and " vg" both count as "vg", so
    // blanks around them do not matter. Code 3 comes first and gets 5 percent, code 9 gets 10 and
    // stretches the list to classes 0 to 9, with white fillers between. The second row for code 3
    // changes the name to "бук2" and leaves the 5 percent.
    tordinalmap layer("вид гори"_w, themeforesttype, "vg");
    ASSERT_EQ(layer.classcount(), 10);
    struct tcase {
        int32_t n;
        std::string_view name;
        tcolor colour;
        int32_t percent;
    };
    const tcase cases[] = {{0, "", white, 100},
                           {1, "", white, 100},
                           {3, "бук2"_w, red, 5},
                           {4, "", white, 100},
                           {9, "дъб"_w, red, 10}};
    for (const tcase &c : cases) {
        EXPECT_EQ(layer.item(c.n)->name, c.name) << c.n;
        EXPECT_EQ(layer.item(c.n)->color, c.colour) << c.n;
        EXPECT_EQ(layer.item(c.n)->percent, c.percent) << c.n;
        EXPECT_EQ(layer.item(c.n)->fillkind, 2) << c.n;
    }
    // Without the table nothing is loaded and nothing is said.
    fs::remove(dir / "program" / "names.dbf");
    tordinalmap none("вид гори"_w, themeforesttype, "vg");
    EXPECT_EQ(none.classcount(), 0);
    EXPECT_EQ(message(), "(none)");
}

TEST_F(themetest, HabitatsAndUserLayersLoadTheirOwnTables)
{
    // 22 rows are enough to pass the point where the percent wraps: in steps of 5, class 20
    // reaches 100 and class 21 begins at 5 again.
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 22; ++i)
        rows.push_back({std::to_string(i), "m" + std::to_string(i)});
    programtable(dir / "program", "nmestoob", {{"MESTOOB", N, 0, 4}, {"NAME", C, 20, 0}}, rows);
    tordinalmap *habitats = layerof(themehabitats);
    // Called by hand, because the layer was made in SetUp, before this table existed.
    habitats->loadnames();
    // Classes 1 to 22 from the table and class 0, which no row names and which stays a white
    // filler.
    ASSERT_EQ(habitats->classcount(), 23);
    EXPECT_EQ(habitats->item(20)->percent, 100);
    EXPECT_EQ(habitats->item(21)->percent, 5); // the running percent starts again
    EXPECT_EQ(habitats->item(21)->name, "m21");
    EXPECT_EQ(habitats->item(0)->color, white);

    // PRED3 takes the table and column of PRED; a missing table is told.
    programtable(dir / "program", "nPRED", {{"PRED", N, 0, 3}, {"NAME", C, 20, 0}},
                 {{"4", std::string("защитни"_w)}, {"2", std::string("рекреационни"_w)}});
    tthemeuserlayer pred("моята"_w, "PRED3");
    pred.loadnames();
    // The row for class 4 comes first and makes classes 0 to 4, so class 2 already exists when its
    // own row is read.
    ASSERT_EQ(pred.classcount(), 5);
    EXPECT_EQ(pred.item(4)->name, "защитни"_w);
    EXPECT_EQ(pred.item(4)->percent, 5);
    // Class 2 was there (a filler) before its row: only named.
    EXPECT_EQ(pred.item(2)->name, "рекреационни"_w);
    EXPECT_EQ(pred.item(2)->percent, 100);
    EXPECT_EQ(pred.item(2)->color, white);
    EXPECT_EQ(message(), "(none)");

    // For this field an absent table passes in silence, whereas VG below reports an error for the
    // same state.
    tthemeuserlayer stalk("s", "STALK");
    stalk.loadnames();
    EXPECT_EQ(stalk.classcount(), 0);
    EXPECT_EQ(message(), "(none)");

    tthemeuserlayer nosuch("n", "VG");
    nosuch.loadnames();
    EXPECT_EQ(nosuch.classcount(), 0);
    // Only the kind of the message is compared, not its wording.
    EXPECT_EQ(message().substr(0, 7), "error  ");
}

TEST_F(themetest, LandDistrictsComeFromTheProject)
{
    openproject();
    tzedbfile *ze = themetable<tzedbfile>(*map, tgstable::ze);
    ASSERT_NE(ze, nullptr);
    ze->write(2, "12345", "Бистрица"_w);
    ze->write(5, "54321", "Панчарево"_w);
    // A number far beyond the class bound; without the check it would stretch the list to over a
    // hundred thousand classes.
    ze->write(100000, "11111", "too far");
    tordinalmap *zeml = layerof(themelanddistrict);
    // growto(n) makes class n the last one, so classes 0 to 2 exist before the project is read and
    // class 2 can be given a colour of its own.
    zeml->growto(2);
    zeml->item(2)->color = 0x123456; // a colour of the user's is kept
    // The names come from the project's table and not from the program folder, so they are loaded
    // with the map at hand. Class 2 is only named; class 5 is new and gets the default red.
    zeml->prepare(map.get());
    ASSERT_EQ(zeml->classcount(), 6);
    EXPECT_EQ(zeml->item(2)->name, "Бистрица"_w);
    EXPECT_EQ(zeml->item(2)->color, 0x123456);
    EXPECT_EQ(zeml->item(5)->name, "Панчарево"_w);
    EXPECT_EQ(zeml->item(5)->color, red);
    EXPECT_EQ(zeml->item(5)->percent, 10);
    // Other layers ignore it.
    tordinalmap *vg = layerof(themeforesttype);
    vg->prepare(map.get());
    EXPECT_EQ(vg->classcount(), 0);
}

TEST(themeitem, ClassTextWritesAndReadsEightFields)
{
    tthemeitem red("x", 0x0000FF, 0, 7, 10.0f, 0, 100);
    EXPECT_EQ(red.fillkind, 2); // a kind of 3 or more is solid
    // The fields are fill kind, colour, brush style, spacing, slant, line thickness, percent and
    // visible. The constructor is given no thickness and no visibility, so the text shows their
    // defaults, 0.10 and 1.
    EXPECT_EQ(red.totext(), "2,255,0,10.00,0.00,0.10,100,1");
    tthemeitem hatch("y", 0xFF0000, 0, 0, 2.5f, 45.0f, 70);
    hatch.brushstyle = 3;
    hatch.thickness = 0.25f;
    hatch.visible = 0;
    EXPECT_EQ(hatch.totext(), "0,16711680,3,2.50,45.00,0.25,70,0");

    struct tcase {
        std::string_view text;
        uint8_t visiblebefore;
        int fill;
        tcolor colour;
        int brush;
        float spacing, slant, width;
        int percent;
        uint8_t visible;
    };
    const tcase cases[] = {
        // Seven fields leave visible as it was.
        {"2,255,0,10.00,0.00,0.10,50", 0, 2, 255, 0, 10, 0, 0.1f, 50, 0},
        {"2,255,0,10.00,0.00,0.10,50", 1, 2, 255, 0, 10, 0, 0.1f, 50, 1},
        // Blanks after a separator are dropped; only 1 makes it visible.
        {"1,  16711680, 3,  2.5,45.00,0.30,70,0", 1, 1, 16711680, 3, 2.5f, 45, 0.3f, 70, 0},
        {"0,1,0,1.00,0.00,0.10,100,2", 1, 0, 1, 0, 1, 0, 0.1f, 100, 0},
        {"0,1,0,1.00,0.00,0.10,100,1", 0, 0, 1, 0, 1, 0, 0.1f, 100, 1},
        // Fields that are no numbers give 0.
        {"x,abc", 1, 0, 0, 0, 0, 0, 0, 0, 1},
    };
    for (const tcase &c : cases) {
        // Starts from values that differ from the expected ones, so that a field fromtext fails to
        // write is noticed. In "x,abc" the third to seventh fields are absent and become 0 too;
        // only the eighth keeps its old value when absent.
        tthemeitem item("z", 0x123456, 0, 1, 3, 3, 3);
        item.visible = c.visiblebefore;
        item.fromtext(c.text);
        EXPECT_EQ(item.fillkind, c.fill) << c.text;
        EXPECT_EQ(item.color, c.colour) << c.text;
        EXPECT_EQ(item.brushstyle, c.brush) << c.text;
        EXPECT_FLOAT_EQ(item.spacing, c.spacing) << c.text;
        EXPECT_FLOAT_EQ(item.slant, c.slant) << c.text;
        EXPECT_FLOAT_EQ(item.thickness, c.width) << c.text;
        EXPECT_EQ(item.percent, c.percent) << c.text;
        EXPECT_EQ(item.visible, c.visible) << c.text;
        // The name is no part of the class text and must survive the reading.
        EXPECT_EQ(item.name, "z");
    }
}

TEST_F(themetest, NomenclatureSectionListsEveryLayersClasses)
{
    tthemelist *list = themelist();
    // The layer goes to the list as a plain pointer and the test does not delete it. Its classes
    // are inserted directly, which fixes the class numbers by order: the unnamed one is class 0,
    // the next class 1.
    auto *user = new tthemeuserlayer("моя"_w, "KLAS");
    user->classes.insert(new tthemeitem("", white, 0, 2, 10, 0, 100));
    user->classes.insert(new tthemeitem(" клас 1 "_w, red, 0, 0, 2.5f, 45, 60));
    list->insert(user);
    std::string out;
    list->writenom(out);

    // A layer starts with its id and name and has one line per class. The class name ends at the
    // tab, which lets it contain blanks. After the tab the last two numbers are the percent and
    // the visible flag.
    const std::string fire(" 2 пожарна опасност\r\n"
                           "  1      255        0     0    2   10.00    0.00   0.10 I клас\t0 4 100 1\r\n"_w);
    const size_t at = out.find(fire);
    ASSERT_NE(at, std::string::npos) << out.substr(0, 400);
    // Classes 1 to 7, then the end of the layer.
    size_t end = at;
    // Nine lines to step over: the layer's header, seven classes and the closing 0. After them end
    // stands at the header of layer 3.
    for (int i = 0; i < 9; ++i)
        end = out.find("\r\n", end) + 2;
    EXPECT_EQ(out.substr(end - 4, 4), " 0\r\n");
    EXPECT_EQ(out.substr(end, 3), " 3 ");
    EXPECT_NE(
        out.find("  7    65280        0     0    2   10.00    0.00   0.10 VII клас\t0 4 100 1\r\n 0\r\n"_w,
                 at),
        std::string::npos);
    // A user layer packs the numbers and keeps the name as it is.
    EXPECT_NE(
        out.find(
            "28 KLAS моя\r\n  1      255        0    0   0   2.50  45.00  0.10  клас 1 \t0 4 60 1\r\n 0\r\n"_w),
        std::string::npos)
        << out.substr(out.size() - 300);
    // A 0 closes the last layer and -1 closes the whole section.
    EXPECT_EQ(out.substr(out.size() - 10), "\r\n 0\r\n-1\r\n");
    // Class 0 is never written: the compartments layer has classes 1 to 3.
    EXPECT_NE(out.find(" 7 Отдели\r\n  1 "_w), std::string::npos);

    // The nomenclature file carries the section after its last table.
    registerthemelayers();
    const std::string text = nomfiletext();
    // The forest type layer has no classes here, yet it still writes its header and the closing 0.
    EXPECT_NE(text.find("-1 Номер цвят цвятПлотер Писец тип % наклон име\r\n 1 вид гори\r\n 0\r\n 2 "_w),
              std::string::npos);
    EXPECT_TRUE(text.ends_with(out));
    nomhooks().reset();
    layerpainters() = tlayerpainters{};
}

namespace
{
// Every layer as name, type, flags and class texts, in list order.
std::vector<std::string> listtext()
{
    // A snapshot for comparing the list before saving and after loading. Class names are not in
    // it, since totext leaves them out, so a changed class name would not show here.
    std::vector<std::string> out;
    tthemelist *list = themelist();
    for (int32_t i = 0; i < list->count(); ++i) {
        const tthemelayer *l = list->at(i);
        std::string text = std::to_string(l->id) + " " + l->name + "|" + l->type + "|" +
                           std::to_string(l->mode) + (l->all ? "a" : "-") + (l->active ? "A" : "-");
        if (auto *user = dynamic_cast<const tthemeuserlayer *>(l))
            text += "|" + user->field;
        if (auto *o = dynamic_cast<const tordinalmap *>(l))
            for (int32_t n = 0; n < o->classcount(); ++n)
                text += "|" + o->item(n)->totext();
        out.push_back(text);
    }
    return out;
}

void writefile(const fs::path &file, std::string_view text)
{
    // Binary mode keeps the \r\n of the text as it is; in text mode Windows would turn it into
    // \r\r\n. A file that exists is replaced.
    std::ofstream(file, std::ios::binary) << text;
}
} // namespace

TEST_F(themetest, SettingsRoundTripBringsEveryLayerBackIncludingUserLayers)
{
    const fs::path file = dir / "kvellorn3.ini";
    // Another part's section stays.
    writefile(file, "[SYSTEM]\r\ndrawmap=0\r\n");
    tthemelist *list = themelist();
    tordinalmap *own = layerof(themeownership);
    own->active = true;
    own->mode = 6;
    own->all = false;
    own->item(3)->fromtext("0,4210752,0,2.50,30.00,0.25,40,0");
    // Ownership has 100 classes by default, so this adds 100 to 104. They must come back from the
    // file, as createthemelayers does not make them.
    own->growto(104);
    auto *user = new tthemeuserlayer("Класове"_w, "KLAS");
    user->growto(2);
    user->item(2)->fromtext("1,255,0,4.00,0.00,0.10,80,1");
    user->active = true;
    list->insert(user);
    const std::vector<std::string> before = listtext();

    std::string error;
    ASSERT_TRUE(list->saveini(file, error)) << error;
    const ini::IniFile saved(file);
    EXPECT_EQ(saved.readstring("SYSTEM", "drawmap", ""), "0");
    // The 20 built-in layers and the user layer.
    EXPECT_EQ(saved.readinteger("maps", "count", 0), 21);
    // The number in the key is an id and not a place, as a list of 21 layers has no place 27. The
    // default passed is the opposite of the expected value here and in the next check, so a
    // missing key makes either check fail.
    EXPECT_TRUE(saved.readbool("maps", "map27", false));
    EXPECT_FALSE(saved.readbool("maps", "map1", true));
    // A layer's section bears its name, and the key is "map" followed by the class number.
    EXPECT_EQ(saved.readstring("Вид собственост"_w, "map3", ""), "0,4210752,0,2.50,30.00,0.25,40,0");
    EXPECT_EQ(saved.readstring("Вид собственост"_w, "all", ""), "0");
    EXPECT_EQ(saved.readstring("Класове"_w, "type", ""), "Класове"_w);

    // Back to the defaults, so that whatever matches the snapshot afterwards must have come from
    // the file.
    freethemelayers();
    createthemelayers();
    EXPECT_FALSE(anythemeactive());
    themelist()->loadini(file);
    EXPECT_TRUE(anythemeactive());
    EXPECT_EQ(listtext(), before);

    // A user layer deleted from the list is not brought back by the next save.
    tthemelist *again = themelist();
    for (int32_t i = 0; i < again->count(); ++i)
        if (again->at(i)->id == themeuser)
            again->disposeat(i);
    ASSERT_TRUE(again->saveini(file, error)) << error;
    EXPECT_FALSE(ini::IniFile(file).sectionexists("Класове"_w));
}

TEST_F(themetest, SettingsSectionsReadAsTheFileSays)
{
    const fs::path file = dir / "kvellorn3.ini";
    // The first section is a built-in layer found by its name. The second has an unknown name but
    // a known type and becomes a layer of its own. The third has neither type nor field and adds
    // nothing. The fourth tries class numbers at and outside the bounds, and the last a field that
    // is refused.
    writefile(
        file,
        "[Вид собственост]\r\nmap3=2,255,0,10.00,0.00,0.10,50\r\n"
        "[Моята територия]\r\ntype=вид територия\r\nactive=1\r\nmap2=0,16711680,0,3.00,0.00,0.10,100,1\r\n"
        "[Без тип]\r\nmap1=2,255,0,10.00,0.00,0.10,50\r\n"
        "[Отдели]\r\nmap12=2,255,0,10.00,0.00,0.10,50\r\nmap-1=2,255,0,10.00,0.00,0.10,50\r\n"
        "map99999999=2,255,0,10.00,0.00,0.10,50\r\nall=2\r\nmode=300\r\n"
        // A field that is no column name does not bring a layer back.
        "[Път]\r\nfield=../x\r\nmap1=2,255,0,10.00,0.00,0.10,50\r\n"_w);
    tordinalmap *own = layerof(themeownership);
    // The section gives seven fields for class 3, so this 0 must still be there after loading.
    own->item(3)->visible = 0;
    themelist()->loadini(file);

    const tthemeitem &c3 = *own->item(3);
    EXPECT_EQ(c3.fillkind, 2);
    EXPECT_EQ(c3.color, red);
    EXPECT_EQ(c3.percent, 50);
    EXPECT_FLOAT_EQ(c3.thickness, 0.1f);
    EXPECT_EQ(c3.visible, 0);
    EXPECT_EQ(c3.name, "Общинска публична"_w);

    // Of the five sections only "Моята територия" adds a layer to the 20 built-in ones.
    ASSERT_EQ(themelist()->count(), 21);
    // The new territory-kind layer goes in front of the built-in one.
    int32_t at = -1;
    // Searches from the front to meet the new layer; layerof searches from the back and would
    // return the built-in one.
    for (int32_t i = 0; i < themelist()->count(); ++i)
        if (themelist()->at(i)->id == themeterritory) {
            at = i;
            break;
        }
    ASSERT_GE(at, 0);
    auto *second = dynamic_cast<tordinalmap *>(themelist()->at(at));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->name, "Моята територия"_w);
    EXPECT_EQ(second->type, "вид територия"_w);
    EXPECT_TRUE(second->active);
    // The new layer starts with the ten default classes of its kind, names included; the file then
    // changes only class 2.
    EXPECT_EQ(second->classcount(), 10);
    EXPECT_EQ(second->item(2)->color, blue);
    EXPECT_EQ(second->item(2)->name, "ГСФ"_w);
    EXPECT_EQ(themelist()->at(at + 1)->name, "Вид територия"_w);

    // Nine black cross-hatch fillers (4 ... 11), then class 12 as read; the
    // negative and huge keys have no class to go to.
    tordinalmap *otd = layerof(themecompartments);
    // Key map12 makes class 12 the last, so there are classes 0 to 12. The compartments layer has
    // 0 to 3 by default and the rest up to 11 are fillers. These are black with fill kind 1,
    // unlike the solid white fillers made when a names table is read.
    ASSERT_EQ(otd->classcount(), 13);
    for (int32_t n = 4; n < 12; ++n) {
        EXPECT_EQ(otd->item(n)->color, 0) << n;
        EXPECT_EQ(otd->item(n)->fillkind, 1) << n;
        EXPECT_FLOAT_EQ(otd->item(n)->spacing, 1.0f) << n;
        EXPECT_EQ(otd->item(n)->name, "") << n;
    }
    EXPECT_EQ(otd->item(12)->color, red);
    // The value 2 is not read as true.
    EXPECT_FALSE(otd->all);
    // The mode is held in one byte: 300 becomes 44.
    EXPECT_EQ(otd->mode, 300 % 256);
}

namespace
{
// Opaque black, which pixelcolour turns into 0. A 0 in the checks below therefore means that
// nothing was painted there, and no test gives a class the colour black.
constexpr QRgb background = 0xFF000000;

tcolor pixelcolour(const QImage &picture, int x, int y)
{
    // QRgb holds red in bits 16 to 23 and tcolor holds it in the lowest byte, so the two ends are
    // swapped: 0xFFFF0000 becomes 0x0000FF. The alpha is dropped.
    const QRgb p = picture.pixel(x, y);
    return tcolor(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16));
}

// Contours of 10 x 10 side by side along y 0 ... 10, the picture 10 pixels a unit.
class themepainttest : public themetest
{
  protected:
    // The default binds to a temporary that lives until the call returns, so the reference stays
    // valid for the whole paint. Each call starts with a new picture, so nothing from an earlier
    // paint shows through. A project must be open, because the map is dereferenced.
    QImage paint(const bool &abort = false)
    {
        QImage picture(600, 100, QImage::Format_RGB32);
        picture.fill(background);
        tqpaintcanvas device(&picture);
        trealcanvas canvas(&device, tdevicerect{0, 0, 600, 100}, floatrect(0, 0, 60, 10));
        themelist()->draw(abort, canvas, *map);
        // Anything the device still holds has to reach the picture before it is returned.
        device.flush();
        return picture;
    }
    // The colour in the middle of the contour at x.
    static tcolor at(const QImage &picture, float x) { return pixelcolour(picture, int(x * 10) + 50, 50); }
};
} // namespace

TEST_F(themepainttest, ContoursAreFilledInTheirClassColour)
{
    openproject();
    podrow("1", "а"_w, {{"VG", 4}, {"VS", 2}});
    podrow("1", "б"_w, {{"VG", 2}});
    podrow("1", "в*"_w, {{"VG", 4}});
    podrow("1", "г"_w, {{"VG", 3}});
    podrow("1", "д"_w, {{"VG", 9}});
    square("1", wintomik("а"_w), 0, 0, 10);
    square("1", wintomik("б"_w), 10, 0, 10);
    square("1", wintomik("в*"_w), 20, 0, 10);
    square("1", wintomik("г"_w), 30, 0, 10);
    square("1", wintomik("д"_w), 40, 0, 10);
    tcontour *strip = square("1", wintomik("е"_w), 50, 0, 10);
    strip->strip = 1;
    // The same forest type as the first contour, so the strip flag is the only reason for it to
    // stay unpainted.
    podrow("1", "е"_w, {{"VG", 4}});

    tordinalmap *vg = layerof(themeforesttype);
    // Makes classes 0 to 4, which leaves the VG 9 of the fifth contour without a class.
    vg->growto(4);
    vg->item(4)->color = red;
    vg->item(2)->color = blue;
    vg->item(2)->percent = 50;
    vg->item(3)->color = lime;
    vg->item(3)->visible = 0;
    vg->active = true;

    QImage picture = paint();
    EXPECT_EQ(at(picture, 0), red);
    EXPECT_EQ(at(picture, 10), tintcolor(blue, 50));
    EXPECT_EQ(at(picture, 20), 0) << "a name with * is never filled";
    EXPECT_EQ(at(picture, 30), 0) << "an invisible class";
    EXPECT_EQ(at(picture, 40), 0) << "a class beyond the list";
    EXPECT_EQ(at(picture, 50), 0) << "a strip";

    // The ownership layer (a higher kind) covers the forest types where it
    // classifies; white at 0 percent elsewhere is its class 0's white.
    layerof(themeownership)->active = true;
    picture = paint();
    EXPECT_EQ(at(picture, 0), blue);
    EXPECT_EQ(at(picture, 10), white);

    // Through the map's paint hook as the program registers it; nothing with
    // the switch off or the paint aborted.
    registerthemelayers();
    shelloptions().drawmap = false;
    picture = paint();
    // With the ownership layer active these places would not be black: 0 was blue and 10 white in
    // the last picture, and the contour at 40 has a row without VS like the one at 10.
    for (float x : {0.f, 10.f, 40.f})
        EXPECT_EQ(at(picture, x), 0) << x;
    shelloptions().drawmap = true;
    // Draws the same map that painted above, now with the switch on, so that only the abort flag
    // can keep the picture empty.
    const bool aborted = true;
    picture = paint(aborted);
    EXPECT_EQ(at(picture, 0), 0);
    nomhooks().reset();
    layerpainters() = tlayerpainters{};
}

TEST_F(themepainttest, UserLayerPaintsItsFieldAndSkipsAFieldThatIsGone)
{
    openproject();
    podrow("1", "а"_w, {{"KLAS", 3}});
    podrow("1", "б"_w, {{"KLAS", 1}});
    square("1", wintomik("а"_w), 0, 0, 10);
    square("1", wintomik("б"_w), 10, 0, 10);
    auto *user = new tthemeuserlayer("Класове"_w, "KLAS");
    // The value of the KLAS column is the class itself: 3 is painted yellow and 1 maroon.
    user->growto(3);
    user->item(3)->color = yellow;
    user->item(1)->color = maroon;
    user->active = true;
    themelist()->insert(user);
    QImage picture = paint();
    EXPECT_EQ(at(picture, 0), yellow);
    EXPECT_EQ(at(picture, 10), maroon);
    EXPECT_EQ(message(), "(none)");

    // The column is looked up by this name when the layer is painted, so a change after the first
    // paint takes effect at once.
    user->field = "NOSUCH";
    picture = paint();
    // Painted a second time on purpose, to see that the message about the lost field is not
    // repeated.
    picture = paint();
    EXPECT_EQ(at(picture, 0), 0);
    EXPECT_EQ(at(picture, 10), 0);
    EXPECT_NE(message(0).find("NOSUCH"), std::string::npos) << message(0);
    EXPECT_EQ(message(1), "(none)") << "told once, not on every paint";
}

TEST_F(themepainttest, HatchWithNoSpacingEnds)
{
    openproject();
    podrow("1", "а"_w, {{"VG", 1}});
    square("1", wintomik("а"_w), 0, 0, 10);
    tordinalmap *vg = layerof(themeforesttype);
    vg->growto(1);
    // Fill kind 0 with a spacing of 0. Lines set 0 apart would never get across the contour, and
    // with -5 below they would move away from it, so a lost lower limit shows as a test that
    // hangs.
    vg->item(1)->fromtext("0,255,0,0.00,30.00,0.10,100,1");
    vg->active = true;
    const QImage zero = paint();
    vg->item(1)->fromtext("0,255,0,-5.00,30.00,0.10,100,1");
    const QImage negative = paint();
    // Drawn at the least spacing: some of the contour is red, not all of it.
    int reds = 0;
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 100; ++y)
            reds += pixelcolour(zero, x, y) == red;
    EXPECT_GT(reds, 0);
    // Both spacings are raised to the same least value, so the pictures match pixel for pixel.
    EXPECT_TRUE(zero == negative);
}

TEST_F(themepainttest, CadastreErrorsFillTheOverlapWithTheProperty)
{
    openproject();
    tcontour *a = square("1", wintomik("а"_w), 0, 0, 10);
    tcontour *b = square("1", wintomik("б"_w), 10, 0, 10);
    tcontour *c = square("1", wintomik("в"_w), 20, 0, 10);
    // The property contours lie over the right half of each sub-compartment.
    tcontour *p1 = square("99", "p1", 5, 0, 10);
    tcontour *p2 = square("99", "p2", 25, 0, 10);
    layerof(themecadastreerrors)->active = true;

    // No table yet: nothing is made or painted.
    std::vector<std::tuple<std::string, int32_t, int32_t>> asked;
    // The search is replaced by one that notes what it is asked for. It captures locals of this
    // test by reference, so it must be taken out again before the test returns.
    themepropertysearch() = [&](tafile &, std::string_view ekatte, int32_t region,
                                int32_t property) -> tcontour * {
        asked.emplace_back(std::string(ekatte), region, property);
        if (region == 67 && property == 8901)
            return p1;
        return property == 12 ? p2 : nullptr;
    };
    paint();
    // Painting without an error table must not create one as a side effect.
    EXPECT_FALSE(fs::exists(Terrdbfile::tablefile(map->name)));
    EXPECT_TRUE(asked.empty());

    {
        Terrdbfile &t = table();
        // The class is the code less 250: 251 is class 1 and 253 is class 3. The text
        // "12345.67.8901" is split at the dots into the settlement code, the region and the
        // property number given to the search.
        t.append(terror(251, "1", "а"_w, 0, 0, 0, 0, 0, "12345.67.8901", "", ""));
        t.append(terror(253, "1", "в"_w, 0, 0, 0, 0, 0, "12345.1.12", "", ""));
        // Not found: nothing is painted.
        t.append(terror(252, "1", "б"_w, 0, 0, 0, 0, 0, "12345.5.555", "", ""));
        // Another code is not this layer's.
        t.append(terror(240, "1", "б"_w, 0, 0, 0, 0, 0, "12345.1.12", "", ""));
        // The rows are written out and the fixture lets go of its table before the paint, so that
        // the layer finds them in the file.
        t.flush();
    }
    errors.reset();
    const QImage picture = paint();
    // The property part is four digits: 8901, not 901.
    const std::vector<std::tuple<std::string, int32_t, int32_t>> expected = {
        {"12345", 1, 12}, {"12345", 5, 555}, {"12345", 67, 8901}};
    // Sorted because the order of the searches does not matter. The row with code 240 names the
    // same property as the one with 253, so if it were not left out, {"12345", 1, 12} would appear
    // twice.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, expected);
    // Class 1 (yellow, solid) over the overlap only, at its full colour;
    // class 3 (blue, 50 percent) likewise, not paled.
    EXPECT_EQ(at(picture, 2.5f), yellow);
    EXPECT_EQ(at(picture, -2.5f), 0);
    EXPECT_EQ(at(picture, 12.5f), 0);
    EXPECT_EQ(at(picture, 22.5f), blue);
    EXPECT_EQ(at(picture, 17.5f), 0);
    (void)a, (void)b, (void)c;
    themepropertysearch() = nullptr;
}

TEST_F(themetest, HuntingLayersClassifyRegionsGroundsAndContours)
{
    openproject();
    // The hunting contours share one outline; they differ only in their numbers, and it is these
    // that decide the class.
    const std::vector<tfloatpoint> box{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    thuntcontour *region = hunt(13, 0, box);
    thuntcontour *ground = hunt(13, 7, box);
    thuntcontour *kind = hunt(13, 2, box);
    // Number 4 has a row in the table written below and number 5 has none, which separates a class
    // read from the table from the 0 given without a row.
    kind->contournumber = 4;
    thuntcontour *norow = hunt(13, 2, box);
    norow->contournumber = 5;
    thuntcontour *negative = hunt(-3, 0, box);
    tlcdbfile *lc = themetable<tlcdbfile>(*map, tgstable::lc);
    ASSERT_NE(lc, nullptr);
    tlovrec row;
    // The three numbers must match the region, ground and contour number of kind; the type text
    // "6" then becomes class 6.
    row.nomerr = 13;
    row.nomerl = 2;
    row.nomerlc = 4;
    row.typel = "6";
    lc->write(row);
    tcontour *forest = square("1", wintomik("а"_w), 20, 0, 10);

    struct tcase {
        int32_t id;
        tcontour *contour;
        int32_t expected;
    };
    // The region class is the remainder by 10: 13 gives 3. The remainder keeps the sign in C++, so
    // -3 stays -3 and lies outside the classes. Each layer takes contours of its own level only
    // and gives -1 for the others: the region layer refuses a ground, and the ground layer refuses
    // a region or a numbered contour.
    const tcase cases[] = {
        {themehuntregion, region, 3},    {themehuntregion, ground, -1},  {themehuntregion, kind, -1},
        {themehuntregion, negative, -3}, {themehuntregion, forest, -1},  {themehuntground, ground, 7},
        {themehuntground, region, -1},   {themehuntground, kind, -1},    {themehuntcontour, kind, 6},
        {themehuntcontour, norow, 0},    {themehuntcontour, ground, -1}, {themehuntcontour, region, -1},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(classof(c.id, *c.contour), c.expected) << c.id << " " << c.contour;
}
