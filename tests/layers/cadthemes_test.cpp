// The cadastral thematic maps: the built-in list and its default classes, the
// class text, maps.ini read and written, the key of a contour from the
// register, the land-use names, and the paint over a cadastral map file with
// real register tables.
#include "layers/cadthemes/cadthemes.h"

#include "cadastre/files/afilec.h"
#include "cadastre/register/sodbfile.h"
#include "foundation/cp1251.h"
#include "foundation/fill.h"
#include "foundation/numtext.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"
#include "foundation/utils.h"
#include "layers/themelayers.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/services/cadids.h"
#include "platform/db/dbf.h"
#include "platform/ini/inifile.h"
#include "project/tables/dbfile.h"
#include "shell/settings.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <fstream>
#include <iterator>

namespace
{
namespace fs = std::filesystem;
using namespace themecolours;

// Binary mode keeps line ends as they are, so two files can be compared byte for byte. A file that
// can't be opened gives an empty string, so the callers assert that saving worked before they
// compare.
std::string readbytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own temporary directory with a program folder inside it. The options, the
// program folder, the theme list and the open tables are shared by the whole process, so SetUp and
// TearDown bracket them and tests can run in any order.
class cadthemetest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The options outlast a test and the paint tests switch drawmap, so each test starts from
        // a reset.
        shelloptions().reset();
        // The old folder must be read before it is replaced below, because TearDown puts it back.
        oldprogram = programfolder();
        fs::create_directories(dir.path() / "program");
        setprogramfolder(dir.path() / "program");
    }
    void TearDown() override
    {
        freecadthemes();
        // This runs while the directory still exists: dir is a member and is destroyed only after
        // TearDown has returned.
        opentables().done();
        setprogramfolder(oldprogram);
    }
    fs::path path(std::string_view name) const { return dir.path() / name; }
    // maps.ini with the text (UTF-8 in the test, Windows-1251 in the file).
    fs::path inifile(std::string_view utf8)
    {
        // Every call writes the same maps.ini and replaces its text, so a test must load one text
        // before it asks for the next. The temporary stream closes at the end of its statement, so
        // the file is complete when the path is returned.
        const fs::path p = path("maps.ini");
        std::ofstream(p, std::ios::binary) << cp1251::fromutf8(utf8);
        return p;
    }

    kvtest::ttempdir dir{"kv_cadthemes"};
    fs::path oldprogram;
};

TEST_F(cadthemetest, TheBuiltInMapsAreOrderedByNameWithTheirDefaultClasses)
{
    tcadthemelist list;
    ASSERT_EQ(list.count(), 11);
    // The comparison is strict, so it also rules out two maps with the same name.
    for (int32_t i = 1; i < list.count(); ++i)
        EXPECT_LT(list.at(i - 1).name, list.at(i).name) << "byte-wise order";
    struct tcase {
        const char *map;
        int32_t classes, key;
        const char *name;
        tcolor colour;
        int32_t percent;
    };
    // Each row samples one class of a map. The classes of the district and locality maps are named
    // by their digit, which fits keys that are numbers modulo 10, such as 12345 giving 5.
    const tcase cases[] = {
        {"Вид собственост", 15, 12, "Изключителна държ.собственост", sky, 100},
        {"Вид собственост", 15, 2, "Държавна частна", red, 50},
        {"Вид територия", 9, 8, "Скали и пясъци", cream, 100},
        {"Вид територия", 9, 6, "Транспорт", grey, 75},
        {"Сгради", 2, 2, "сграда със сам. обекти", red, 100},
        {"Трайно предназначение", 7, 7, "Нарушена територия", rgbcolor(128, 64, 64), 100},
        {"Начин на трайно ползване", 1, 1000, "NTP", red, 3},
        {"Стар НТП", 1, 1000, "NTP", red, 3},
        {"Вид на правото", 10, 10, "Наем", purple, 100},
        {"Начин на възстановяване", 9, 9, "В ревир", navy, 100},
        {"Землище", 10, 8, "8", cream, 70},
        {"Землище", 10, 9, "9", maroon, 30},
        {"Местност", 10, 8, "8", cream, 30},
        {"Категория", 10, 4, "Четвърта", red, 40},
        {"Категория", 10, 8, "Осма", blue, 60},
    };
    for (const tcase &c : cases) {
        const tcadthememap *map = list.find(cp1251::fromutf8(c.map));
        ASSERT_NE(map, nullptr) << c.map;
        EXPECT_EQ(map->classcount(), c.classes) << c.map;
        EXPECT_FALSE(map->active);
        EXPECT_TRUE(map->all);
        EXPECT_EQ(map->layernumber, 1);
        // By default only the blank data type is switched on, which is why the paint tests must
        // switch on '1' and '5' before such contours get a colour.
        EXPECT_TRUE(map->hasdatatype(' '));
        EXPECT_FALSE(map->hasdatatype('1'));
        const ttemrec1 *item = map->findclass(c.key);
        ASSERT_NE(item, nullptr) << c.map << " " << c.key;
        EXPECT_EQ(item->name, cp1251::fromutf8(c.name));
        EXPECT_EQ(item->colour, c.colour) << c.map << " " << c.key;
        EXPECT_EQ(item->percent, c.percent) << c.map << " " << c.key;
        // The fill kind, line thickness, spacing and visibility are the same for all the sampled
        // classes; only name, colour and percent vary.
        EXPECT_EQ(item->fillkind, 2);
        EXPECT_FLOAT_EQ(item->thickness, 0.18f);
        EXPECT_FLOAT_EQ(item->spacing, 1.0f);
        EXPECT_TRUE(item->visible);
    }
    // The classes run in key order.
    const tcadthememap &ownership = *list.find("Вид собственост"_w);
    // Strictly rising keys also mean that no key occurs twice in the map.
    for (int32_t i = 1; i < ownership.classcount(); ++i)
        EXPECT_LT(ownership.classat(i - 1).key, ownership.classat(i).key);
}

TEST_F(cadthemetest, ClassTextWritesTheFieldsAndReadsThemBack)
{
    // The percent wraps round instead of being cut off at 100: 250 % 101 is 48, and 48 is also
    // what the text carries.
    ttemrec1 item(12, "Гора, ливада"_w, 0x123456, 250, 3, 0, 0.25f, 2.5f, 45);
    EXPECT_EQ(item.percent, 250 % 101);
    // The order is key, name, fill kind, colour, a further number, spacing, slant, thickness,
    // percent and visibility. Colour 0x123456 is written in decimal as 1193046. The comma in the
    // name becomes a blank, giving two blanks in a row, because a comma there would shift every
    // later field.
    EXPECT_EQ(item.totext(), "12,Гора  ливада,0,1193046,3,2.50,45.00,0.25,48,1"_w);
    EXPECT_EQ(item.name, "Гора  ливада"_w) << "the class itself loses the comma";

    struct tcase {
        const char *text;
        int32_t key;
        const char *name;
        uint8_t fillkind;
        tcolor colour;
        float spacing, slant, width;
        int32_t percent;
        bool visible;
    };
    // The second row shows that blanks round a field are dropped and that missing numbers read as
    // 0. The last field follows another rule: missing means visible, while both 0 and 2 mean
    // hidden.
    const tcase cases[] = {
        {"7,Нива,1,255,2,3.00,30.00,0.10,60,0", 7, "Нива", 1, 255, 3, 30, 0.1f, 60, false},
        {"7, Нива,  0, 65280", 7, "Нива", 0, 65280, 0, 0, 0, 0, true},
        {"3,x,2,1,0,1.00,0.00,0.18,100,2", 3, "x", 2, 1, 1, 0, 0.18f, 100, false},
        {"3,x,2,1,0,1.00,0.00,0.18,100", 3, "x", 2, 1, 1, 0, 0.18f, 100, true},
    };
    for (const tcase &c : cases) {
        // The starting values differ from the expected ones, so a field that is left untouched
        // shows up. In the short second row the percent must fall from 100 to 0, not stay as
        // constructed.
        ttemrec1 read(100000000, "", black, 100);
        read.fromtext(cp1251::fromutf8(c.text));
        EXPECT_EQ(read.key, c.key) << c.text;
        EXPECT_EQ(read.name, cp1251::fromutf8(c.name)) << c.text;
        EXPECT_EQ(read.fillkind, c.fillkind) << c.text;
        EXPECT_EQ(read.colour, c.colour) << c.text;
        EXPECT_FLOAT_EQ(read.spacing, c.spacing) << c.text;
        EXPECT_FLOAT_EQ(read.slant, c.slant) << c.text;
        EXPECT_FLOAT_EQ(read.thickness, c.width) << c.text;
        EXPECT_EQ(read.percent, c.percent) << c.text;
        EXPECT_EQ(bool(read.visible), c.visible) << c.text;
    }
}

// Every map, built-in and made from the file, comes back from what the list
// writes, with its switches, data types and edited classes.
TEST_F(cadthemetest, MapsIniRoundTripKeepsEveryKind)
{
    tcadthemelist list;
    // A section's name and its type are independent: the name is what find looks for, the type
    // picks the kind. None of these four names is built in, so each section adds a map.
    list.loadini(inifile("[Имоти]\ntype=имоти\n"
                         "[застрояване на парцели]\ntype=застрояване на парцели\n"
                         "[Характер на застрояване на парцели]\ntype=нарактер на застрояване на парцели\n"
                         "[НТП 2]\ntype=НТП\n"));
    // The 11 built-in maps and the four from the file.
    ASSERT_EQ(list.count(), 15);
    // The switches follow different moduli so that they don't move together and a mix-up between
    // two of them is noticed. Map 1, for example, is inactive, has mode 1, has all on, lacks the
    // blank data type, has '1' and lacks '5'.
    for (int32_t i = 0; i < list.count(); ++i) {
        tcadthememap &map = list.at(i);
        map.active = i % 2 == 0;
        // With 15 maps the index stays below 16, so every map gets a mode of its own.
        map.mode = uint8_t(i % 16);
        map.all = i % 3 != 0;
        map.setdatatype(' ', i % 4 != 1);
        map.setdatatype('1', i % 2 == 1);
        map.setdatatype('5', i % 5 == 0);
        ttemrec1 &first = map.classat(0);
        first.colour = tcolor(0x010101 * i);
        first.fillkind = uint8_t(i % 3);
        first.slant = float(i);
        first.visible = i % 2;
        // The comma is deliberate: it sends an edited name through the replacement that the class
        // text needs.
        first.name = std::string("клас, "_w) + std::to_string(i);
    }
    std::string error;
    ASSERT_TRUE(list.saveini(path("first.ini"), error)) << error;
    const std::string written = readbytes(path("first.ini"));

    tcadthemelist back;
    // The second list starts with the built-in maps only, so the four others can come back only if
    // saving wrote a type from which they can be made.
    back.loadini(path("first.ini"));
    ASSERT_EQ(back.count(), list.count());
    for (int32_t i = 0; i < list.count(); ++i) {
        // Maps are paired by position, so this also checks that both lists keep the same order.
        const tcadthememap &a = list.at(i), &b = back.at(i);
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.kind(), a.kind()) << i;
        EXPECT_EQ(b.type, a.type);
        EXPECT_EQ(b.layernumber, a.layernumber);
        EXPECT_EQ(b.active, a.active);
        EXPECT_EQ(b.mode, a.mode);
        EXPECT_EQ(b.all, a.all);
        // '2' is never switched in the loop above, so it checks that saving and loading don't turn
        // on a type nobody set.
        for (char c : {' ', '1', '5', '2'})
            EXPECT_EQ(b.hasdatatype(c), a.hasdatatype(c)) << i << c;
        ASSERT_EQ(b.classcount(), a.classcount());
        // Classes are compared through their text, which holds the floats to two decimals, just as
        // the file does.
        for (int32_t k = 0; k < a.classcount(); ++k)
            EXPECT_EQ(b.classat(k).totext(), a.classat(k).totext()) << i << " " << k;
    }
    ASSERT_TRUE(back.saveini(path("again.ini"), error)) << error;
    // Saving the loaded list must give the same bytes, so a load followed by a save doesn't alter
    // the file.
    EXPECT_EQ(readbytes(path("again.ini")), written);

    // The maps made from the file have their kind's layer and classes.
    EXPECT_EQ(back.find("застрояване на парцели"_w)->layernumber, 2);
    EXPECT_EQ(back.find("Характер на застрояване на парцели"_w)->findclass(3)->colour, red);
    EXPECT_EQ(back.find("Имоти"_w)->layernumber, 1);
    EXPECT_EQ(back.find("НТП 2"_w)->kind(), tcadthemekind::landuse);
}

TEST_F(cadthemetest, MapsIniSectionsReadAsTheFileSays)
{
    tcadthemelist list;
    list.loadini(inifile("[Сгради]\nactive=1\nmode=7\nall=0\ndatatypes=01\nmap0=1,сграда,0,65280\n"
                         "[Трайно предназначение]\nactive=1\nmap0=1,стар,2,65535\nmap1=2,стар2,2,255\n"
                         "[Вид територия]\ndatatypes=1x1\nmap5=3,Други,2,16711680,0,1.00,0.00,0.18,20,0\n"
                         "[Моите сгради]\ntype=трайно предназначение\n"
                         "[Нещо]\nactive=1\n"
                         "[Друго]\ntype=вид гори\n"));
    const tcadthememap &buildings = *list.find("Сгради"_w);
    EXPECT_TRUE(buildings.active);
    EXPECT_EQ(buildings.mode, 7);
    EXPECT_FALSE(buildings.all);
    // The characters of datatypes stand for blank, '1' and '5' in that order. The text 01 switches
    // blank off and '1' on, and the missing third place counts as off.
    EXPECT_FALSE(buildings.hasdatatype(' '));
    EXPECT_TRUE(buildings.hasdatatype('1'));
    EXPECT_FALSE(buildings.hasdatatype('5')) << "a short set is padded";
    ASSERT_EQ(buildings.classcount(), 2);
    EXPECT_EQ(buildings.findclass(1)->name, "сграда"_w);
    EXPECT_EQ(buildings.findclass(1)->fillkind, 0);
    EXPECT_EQ(buildings.findclass(1)->colour, 65280);
    // The section gives only the class with key 1, so the class with key 2 keeps its default.
    EXPECT_EQ(buildings.findclass(2)->name, "сграда със сам. обекти"_w);

    // The purpose classes of the earlier layout leave the defaults in place.
    const tcadthememap &purpose = *list.find("Трайно предназначение"_w);
    // Only the class lines are passed over; the active switch of the same section is still taken.
    EXPECT_TRUE(purpose.active);
    EXPECT_EQ(purpose.classcount(), 7);
    EXPECT_EQ(purpose.findclass(1)->name, "Урбанизирана територия"_w);
    EXPECT_EQ(purpose.findclass(2)->colour, grey);

    // The key in the text places the class, whatever the number of its key.
    const tcadthememap &territory = *list.find("Вид територия"_w);
    // In 1x1 the middle character is not 1, so data type '1' is off while its neighbours are on.
    EXPECT_TRUE(territory.hasdatatype(' '));
    EXPECT_FALSE(territory.hasdatatype('1'));
    EXPECT_TRUE(territory.hasdatatype('5'));
    // The class from map5 carries key 3, so it replaces the existing class 3 and the count stays
    // at 9.
    EXPECT_EQ(territory.classcount(), 9);
    EXPECT_EQ(territory.findclass(3)->name, "Други"_w);
    EXPECT_EQ(territory.findclass(3)->percent, 20);
    EXPECT_FALSE(territory.findclass(3)->visible);

    // An unknown name with a creating type makes a map of that kind; without
    // one the section is skipped.
    const tcadthememap *mine = list.find("Моите сгради"_w);
    ASSERT_NE(mine, nullptr);
    // The type text "трайно предназначение" makes a map of the buildings kind, although a built-in
    // map with nearly that name holds the purpose classes. Saved files depend on this pairing.
    EXPECT_EQ(mine->kind(), tcadthemekind::buildings);
    EXPECT_EQ(mine->classcount(), 2);
    EXPECT_EQ(list.find("Нещо"_w), nullptr);
    EXPECT_EQ(list.find("Друго"_w), nullptr);
    // 11 built-in maps and one new one. One skipped section has no type, and the other has a type
    // that creates nothing.
    EXPECT_EQ(list.count(), 12);

    // A missing file reads as empty.
    tcadthemelist fresh;
    fresh.loadini(path("none.ini"));
    EXPECT_EQ(fresh.count(), 11);
}

TEST_F(cadthemetest, LandUseNamesAreMergedOnceFromTheProgramTable)
{
    // SetUp made this the program folder, and prepare looks for the table there.
    const fs::path file = dir.path() / "program" / "NNTPNEW.DBF";
    const std::vector<tdefrec> columns = {{"NTP", db::FieldType::Numeric, 0, 4},
                                          {"NAME", db::FieldType::Character, 20, 0}};
    db::Table::create(file, columns);
    {
        // The inner block ends the table's life, so the rows are written and the file is released
        // before prepare reads it.
        db::Table t(file);
        for (const auto &[code, name] : {std::pair{1000, "нива"}, {1011, "ливада"}, {1012, "лозе"}}) {
            t.append();
            t.setinteger("NTP", code);
            t.setstring("NAME", cp1251::fromutf8(name));
            t.post();
        }
    }
    tcadthemelist list;
    tcadthememap &landuse = *list.find("Начин на трайно ползване"_w);
    // With the name emptied, the text found afterwards can only have come from the table.
    landuse.findclass(1000)->name.clear();
    landuse.prepare();
    EXPECT_TRUE(landuse.namesloaded);
    // Code 1000 meets the class that is already there, so three rows add only two classes to the
    // one.
    ASSERT_EQ(landuse.classcount(), 3);
    EXPECT_EQ(landuse.findclass(1000)->name, "нива"_w);
    EXPECT_EQ(landuse.findclass(1000)->percent, 3) << "an existing class keeps its fill";
    EXPECT_EQ(landuse.findclass(1012)->name, "лозе"_w);
    EXPECT_EQ(landuse.findclass(1012)->colour, red);
    // Code 1012 is the third row, so its percent is 2 * 3 = 6.
    EXPECT_EQ(landuse.findclass(1012)->percent, 6) << "twice the running number";
    // Once a run: a row added later is not read.
    {
        // If prepare read the table again, this row would make a fourth class.
        db::Table t(file);
        t.append();
        t.setinteger("NTP", 2000);
        t.post();
    }
    landuse.prepare();
    EXPECT_EQ(landuse.classcount(), 3);
    // The old nomenclature has its own table, green.
    EXPECT_THROW(list.find("Стар НТП"_w)->prepare(), std::exception);
}

// Squares of 10 x 10 side by side along y 0 ... 10 in one land district with
// real register tables; the picture 10 pixels a unit.
class cadthemepainttest : public cadthemetest
{
  protected:
    void SetUp() override
    {
        // The base goes first, since it resets the options and sets the folder that the file and
        // the theme list are then created under.
        cadthemetest::SetUp();
        file = std::make_unique<cadfiles::tafilec>(nullptr, floatrect(1000, 1000, 0, 0));
        file->setfilename(path("m.a").string());
        // The district number matters to the key test: the district map gives 12345 % 10 = 5.
        file->setzeml("12345");
        createcadthemes();
    }
    void TearDown() override
    {
        // The file goes before the base closes the open tables, because the register tables are
        // reached through it.
        file.reset();
        cadthemetest::TearDown();
    }
    cadreg::tzemltables &tables() { return *file->currentzeml()->tables(); }
    // A contour of the layer at x with its register record.
    tcontour *square(int32_t layer, std::string_view name, float x, const cadreg::timot &record = {})
    {
        // The line starts with two points, and the three added ones lead back to (x, 0), which
        // closes the ring.
        tline *line = newtwopointline(&file->pointstore(), 1, x, 0, x + 10, 0);
        line->appendpoint(x + 10, 10);
        line->appendpoint(x, 10);
        line->appendpoint(x, 0);
        file->addline(line, 1);
        auto *c = new tcadcontour();
        c->name = std::string(name);
        // The link is made in both directions, contour to line and line to contour, before the
        // contour joins its layer.
        c->appendlink(line, true);
        line->addcontour(c);
        file->addcontour(layer, c);
        cadreg::timot keyed = record;
        // The register key is the number form of the contour's name, so the two must agree for the
        // paint to find the record.
        keyed.key = valint64(name);
        // Regulated plots have a table of their own; any other layer is recorded in the property
        // table.
        if (layer == cadfiles::lkrg)
            tables().rg.putimot(name, keyed);
        else
            tables().ke.putimot(name, keyed);
        return c;
    }
    static cadreg::timot property(int32_t vs, char datatype = ' ', int32_t mes = 0)
    {
        cadreg::timot r;
        r.ke.vs = vs;
        r.ke.datatype = datatype;
        r.ke.mes = mes;
        return r;
    }
    // Through the file's own thematic paint, as the map window asks for it.
    QImage paint(const bool &abort = false)
    {
        QImage picture(800, 100, QImage::Format_RGB32);
        // The ground is opaque black, so a colour of 0 in the checks means that nothing was
        // painted there.
        picture.fill(0xFF000000);
        tqpaintcanvas device(&picture);
        // 80 by 10 units are mapped to 800 by 100 pixels, which makes room for eight squares.
        trealcanvas canvas(&device, tdevicerect{0, 0, 800, 100}, floatrect(0, 0, 80, 10));
        file->paintthemes(abort, canvas);
        // Flushing comes before the picture is read, so that all drawing has reached it.
        device.flush();
        penmode = device.penmode();
        return picture;
    }
    // The colour in the middle of the square at x.
    static tcolor at(const QImage &picture, float x)
    {
        // The square at x = 20 is read at pixel (250, 50), well away from its outline. Half the
        // height is the middle whichever way y runs.
        const QRgb p = picture.pixel(int(x * 10) + 50, 50);
        // The colour number has red in its lowest byte, unlike the pixel, so the bytes are put in
        // that order before comparing.
        return tcolor(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16));
    }
    tcadthememap &map(const char *name) { return *cadthemes()->find(cp1251::fromutf8(name)); }

    std::unique_ptr<cadfiles::tafilec> file;
    // The canvas's pen mode after the last paint.
    tpenmode penmode = pmCopy;
};

TEST_F(cadthemepainttest, PropertiesAreFilledInTheirClassColour)
{
    // A third number of 0 makes the name a property; the square at 40 has 1 there and is a
    // building.
    square(cadfiles::lkke, makenomketext(5, 1, 0), 0, property(1));
    square(cadfiles::lkke, makenomketext(5, 2, 0), 10, property(2, '1'));
    square(cadfiles::lkke, makenomketext(5, 3, 0), 20, property(5));
    square(cadfiles::lkke, makenomketext(5, 4, 0), 30, property(77));
    square(cadfiles::lkke, makenomketext(5, 1, 1), 40, property(1));
    tcontour *selected = square(cadfiles::lkke, makenomketext(5, 5, 0), 50, property(4));
    tcontour *strip = square(cadfiles::lkke, makenomketext(5, 6, 0), 60, property(1));
    // Its ownership value is 1, as in the first square, so only the strip mark can explain why it
    // stays unpainted.
    strip->strip = 1;
    square(cadfiles::lkke, makenomketext(5, 7, 0), 70, property(3, '5'));

    tcadthememap &ownership = map("Вид собственост");
    ownership.findclass(5)->visible = 0;
    QImage picture = paint();
    for (float x : {0.f, 10.f, 20.f, 50.f})
        EXPECT_EQ(at(picture, x), 0) << x << ": an inactive map paints nothing";

    ownership.active = true;
    picture = paint();
    EXPECT_EQ(at(picture, 0), red);
    EXPECT_EQ(at(picture, 10), 0) << "data type 1 is not in the default set";
    EXPECT_EQ(at(picture, 20), 0) << "an invisible class";
    EXPECT_EQ(at(picture, 30), 0) << "a value without a class";
    EXPECT_EQ(at(picture, 40), 0) << "a building is no property";
    EXPECT_EQ(at(picture, 50), tintcolor(blue, 50));
    EXPECT_EQ(at(picture, 60), 0) << "a strip";
    EXPECT_EQ(at(picture, 70), 0);

    ownership.setdatatype('1', true);
    ownership.setdatatype('5', true);
    picture = paint();
    EXPECT_EQ(at(picture, 10), tintcolor(red, 50));
    EXPECT_EQ(at(picture, 70), blue);

    // "all" off: only the selected contours.
    ownership.all = false;
    selected->Select();
    picture = paint();
    EXPECT_EQ(at(picture, 0), 0);
    // Data type '1' is switched on by now, so this square is left out only because it isn't
    // selected.
    EXPECT_EQ(at(picture, 10), 0);
    EXPECT_EQ(at(picture, 50), tintcolor(blue, 50));
    ownership.all = true;

    // A map paints in its own pen mode and leaves the canvas in copy mode.
    ownership.mode = pmXor;
    paint();
    EXPECT_EQ(penmode, pmCopy);
    ownership.mode = pmCopy;

    // The buildings map colours the building over the same paint.
    map("Сгради").active = true;
    picture = paint();
    EXPECT_EQ(at(picture, 40), red);
    EXPECT_EQ(at(picture, 0), red);

    // Nothing with the thematic switch off, an abort, or a hidden file.
    shelloptions().drawmap = false;
    EXPECT_EQ(at(paint(), 0), 0);
    shelloptions().drawmap = true;
    EXPECT_EQ(at(paint(true), 0), 0);
    file->visible = false;
    EXPECT_EQ(at(paint(), 0), 0);
    file->visible = true;
    // This also ends the life of the map held in ownership. TearDown frees the list a second time,
    // so that call must accept a list that is already gone.
    freecadthemes();
    EXPECT_EQ(at(paint(), 0), 0) << "no painter once the list is gone";
}

TEST_F(cadthemepainttest, RegulatedPlotsAreColouredOnTheirOwnLayer)
{
    cadreg::timot plot;
    // The two values differ, and the two maps below read one each from the same record: 2 gives
    // yellow and 3 gives red.
    plot.rg.vidz = 2;
    plot.rg.harz = 3;
    square(cadfiles::lkrg, makenomketext(0, 12, 1), 0, plot);
    square(cadfiles::lkrg, makenomketext(0, 13, 0), 10, plot); // a quarter, not a plot
    square(cadfiles::lkke, makenomketext(5, 1, 1), 20, property(1));
    cadthemes()->loadini(inifile("[застрояване на парцели]\ntype=застрояване на парцели\nactive=1\n"));
    EXPECT_EQ(at(paint(), 0), yellow);
    EXPECT_EQ(at(paint(), 10), 0);
    EXPECT_EQ(at(paint(), 20), 0) << "the first layer is not coloured";
    // The first map stays in the list after the second load, so it is switched off to leave the
    // colour to the second one.
    map("застрояване на парцели").active = false;
    cadthemes()->loadini(inifile("[Характер]\ntype=нарактер на застрояване на парцели\nactive=1\n"));
    EXPECT_EQ(at(paint(), 0), red);
}

// The key of a contour by each kind, from its register record, its rights,
// its district and its neighbours in the layer.
TEST_F(cadthemepainttest, EachKindKeysTheContourByItsAttribute)
{
    // The fields set here all hold different values, so a kind that reads the wrong one gives a
    // wrong key.
    cadreg::timot r = property(3);
    r.ke.vt = 4;
    r.ke.vtnew = 5;
    r.ke.ntp = 1011;
    r.ke.ntpnew = 1012;
    r.ke.wast = 7;
    r.ke.kat = 9;
    tcontour *p = square(cadfiles::lkke, makenomketext(5, 1, 0), 0, r);
    struct tcase {
        const char *map;
        int32_t key;
    };
    // The maps with the plain names read the newer fields, 5 and 1012, while "Стар НТП" reads the
    // older 1011. The last two rows give -1, no key: the property has no rights yet and is not a
    // building.
    const tcase cases[] = {{"Вид собственост", 3},
                           {"Вид територия", 4},
                           {"Трайно предназначение", 5},
                           {"Начин на трайно ползване", 1012},
                           {"Стар НТП", 1011},
                           {"Начин на възстановяване", 7},
                           {"Категория", 9},
                           {"Землище", 12345 % 10},
                           {"Вид на правото", -1},
                           {"Сгради", -1}};
    for (const tcase &c : cases)
        EXPECT_EQ(map(c.map).classindex(*p), c.key) << c.map;

    // The locality: 0 none, else modulo 10.
    const std::pair<int32_t, int32_t> localities[] = {{0, -1}, {13, 3}, {10, 0}, {7, 7}};
    float x = 10;
    for (const auto &[mes, key] : localities) {
        tcontour *c = square(cadfiles::lkke, makenomketext(6, int64_t(x), 0), x, property(1, ' ', mes));
        EXPECT_EQ(map("Местност").classindex(*c), key) << mes;
        x += 10;
    }

    // The largest kind of right from 2 to 20 of the contour's data type.
    const int64_t nomke = valint64(p->name);
    auto right = [&](const char *egn, int32_t vpr, char datatype) {
        cadreg::tsobs s("", datatype, nomke);
        s.egn = egn;
        s.vpr = vpr;
        tables().ot.putright(s, false);
    };
    // Only 7 and 3 qualify, and 7 is the larger. 21 and 1 lie outside the range, and 9 belongs to
    // data type '1' while the contour's is blank.
    right("1", 7, ' ');
    right("2", 3, ' ');
    right("3", 21, ' ');
    right("4", 9, '1');
    right("5", 1, ' ');
    // The rights were added after the contour had been keyed, so its attributes are loaded again
    // before the next question.
    p->loadattrs();
    EXPECT_EQ(map("Вид на правото").classindex(*p), 7);

    // A building with units keys 2, one without 1.
    tcontour *lone = square(cadfiles::lkke, makenomketext(7, 1, 1), 60, property(1));
    tcontour *withunits = square(cadfiles::lkke, makenomketext(7, 1, 2), 70, property(1));
    // The unit shares its building's name and place; only the unit mark set below tells them
    // apart.
    tcontour *unit = square(cadfiles::lkke, makenomketext(7, 1, 2), 70, property(1));
    unit->unit = 1;
    // The mark is set after the contour was filed in the layer, so it is taken out and inserted
    // again with the mark in place.
    file->currentzeml()->layer(1).contours().remove(unit);
    file->currentzeml()->layer(1).contours().insert(unit);
    EXPECT_EQ(map("Сгради").classindex(*lone), 1);
    // The next check demands that the building has units, so the key expected here is 2.
    EXPECT_EQ(map("Сгради").classindex(*withunits), buildinghasunits(*withunits) ? 2 : 1);
    EXPECT_TRUE(buildinghasunits(*withunits));
}

} // namespace
