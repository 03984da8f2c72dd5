// The print frame and the title block: their geometry at a known scale, read
// back from the elements they generate and from the strokes they draw, the
// frame's settings file, and the title block in the map's paint.
#include "layers/mapframe.h"
#include "layers/titleblock.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "foundation/strokefont.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/services/layersvc.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/ini/inifile.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// Handed to the draw calls as their abort flag; it stays false so that a drawing runs to its end.
const bool noabort = false;
using tsegment = std::tuple<float, float, float, float>;

// A generated text copied out of the map as plain values, so that it can be sorted and compared
// without touching the map's own objects.
struct ttextseen {
    std::string text; // Windows-1251
    uint8_t type;
    uint8_t placement;
    float x, y;
    // Placement takes no part in the order. Texts of one type at one height come out from left to
    // right, and texts of one type on one x from the lowest y to the highest; the tests below rely
    // on both.
    bool operator<(const ttextseen &o) const
    {
        return std::tie(type, x, y, text) < std::tie(o.type, o.x, o.y, o.text);
    }
};

class FrameTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // loadfontsfrom returns an error text, empty when it succeeded. The stroke fonts are
        // loaded once for the suite, before text is measured or drawn.
        ASSERT_EQ(loadfontsfrom(std::string(KV_FIXTURES) + "/../../resources/"), "");
    }
    void SetUp() override
    {
        // These tables and settings are global, so they are reset before a test as well as after
        // it: a value set by one test must not reach the next.
        nomtables().reset();
        enginevars().reset();
        shellsettings().reset();
        // The text types of the frame and the title block, 4 mm high.
        for (int t : {1, 62, 63, 64, 65, 66, 73, 74, 75, 76, 77}) {
            // At 1:10000 a millimetre of paper is 10 map units, so a height of 4 gives an sheight
            // of 40. The corner numbers and the bounds below are worked out from that.
            texttypes()[t].style.height = 4;
            texttypes()[t].style.width = 3;
            texttypes()[t].style.font = 1;
            texttypes()[t].style.slant = 1.5707964f;
        }
        setnomscale(10000);
        dir = kvtest::uniquetempdir("kv_mapframe");
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        // The title block's hooks are global too. Cleared here, a registration made by one test
        // does not give a title block to the maps of the others.
        layerobjects().titleblock = nullptr;
        layerpainters().titleblock = nullptr;
        nomtables().reset();
        enginevars().reset();
        shellsettings().reset();
        std::filesystem::remove_all(dir);
    }

    // The R1 frame of 50 x 50 cm at 1:10000 whose box starts at (1000, 1000).
    static void r1(tmapframe &f)
    {
        // The edges keep their defaults of 1000. A centimetre is 100 map units at this scale, so
        // 50 cm are 5000 and the box ends at 1000 + 5000 = 6000.
        f.scale = 10000;
        f.type = 2;
        f.paperwidth = f.paperheight = 50;
    }
    // Breaks the lines of one type into two-point segments and sorts them, so that a comparison
    // does not depend on the order of generation. A segment keeps its direction. A closed ring of
    // five points gives four segments.
    static std::vector<tsegment> lines(tafile &map, uint8_t type)
    {
        std::vector<tsegment> out;
        // lastpoint is the index of the last point, not one past it: the loop stops before it
        // because the body also reads point i + 1.
        for (tline *l = map.lines(type).head; l; l = l->next)
            for (int32_t i = l->firstpoint; i < l->lastpoint; ++i) {
                const tfloatpoint a = l->pointat(i), b = l->pointat(i + 1);
                out.emplace_back(a.x, a.y, b.x, b.y);
            }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Counts line objects, not segments: a closed rectangle is 1 here but 4 in lines().
    static int32_t linecount(tafile &map, uint8_t type)
    {
        int32_t n = 0;
        for (tline *l = map.lines(type).head; l; l = l->next)
            ++n;
        return n;
    }
    // Walks the whole range of text types, so a text generated under an unexpected type still
    // shows up in the totals the tests compare.
    static std::vector<ttextseen> texts(tafile &map)
    {
        std::vector<ttextseen> out;
        for (int t = 0; t < texttypecount; ++t)
            for (ttext *x : map.texts(uint8_t(t)))
                out.push_back({x->text(), x->texttype(), x->placement(), x->x(), x->y()});
        std::sort(out.begin(), out.end());
        return out;
    }
    // copy_if keeps the sorted order of the full list, so front() and back() of the result can be
    // relied on.
    static std::vector<ttextseen> texts(tafile &map, uint8_t type)
    {
        std::vector<ttextseen> all = texts(map), out;
        std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                     [type](const ttextseen &t) { return t.type == type; });
        return out;
    }
    std::string filetext(const std::filesystem::path &file) const
    {
        // Opened as binary so that the CR LF line ends reach the comparison unchanged.
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path dir;
};

TEST_F(FrameTest, TheR1FrameAtOneToTenThousandGeneratesItsBorderScaleBarAndTexts)
{
    tafile map;
    tmapframe f;
    r1(f);
    f.generate(map);
    EXPECT_EQ(f.boxrect().Right, 6000);
    // The border is 15 mm wide, 150 map units: 1000 - 150 = 850 and 6000 + 150 = 6150. The sides
    // run that far past the box and end on the outer rectangle.
    EXPECT_EQ(f.boxrect().Bottom, 6000);
    // The sides cross at the corners; the outer rectangle is one closed line.
    EXPECT_EQ(lines(map, 2), (std::vector<tsegment>{{850, 1000, 6150, 1000},
                                                    {850, 6000, 6150, 6000},
                                                    {1000, 850, 1000, 6150},
                                                    {6000, 850, 6000, 6150}}));
    ASSERT_EQ(linecount(map, 3), 1);
    const tline &outer = *map.lines(3).head;
    ASSERT_EQ(outer.pointcount(), 5);
    // The order is checked as well: from the lower left corner up the left side and round, with
    // the first point repeated at the end to close the ring.
    const std::vector<tfloatpoint> ring = {{850, 850}, {850, 6150}, {6150, 6150}, {6150, 850}, {850, 850}};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(outer.pointat(outer.firstpoint + i).x, ring[size_t(i)].x) << i;
        EXPECT_EQ(outer.pointat(outer.firstpoint + i).y, ring[size_t(i)].y) << i;
    }
    EXPECT_EQ(outer.bounds.Left, 850);
    // In these rectangles Bottom holds the larger y and Top the smaller one, although y grows
    // upwards on the map.
    EXPECT_EQ(outer.bounds.Bottom, 6150);

    // The scale bar: 600 long from x = 3200 on y = 630, a line 1 mm above it,
    // 7 centimetre ticks and 10 millimetre ticks in the first centimetre.
    const std::vector<tsegment> bar = lines(map, 5);
    EXPECT_EQ(bar.size(), 2u + 7u + 10u);
    EXPECT_NE(std::find(bar.begin(), bar.end(), tsegment{3200, 630, 3800, 630}), bar.end());
    EXPECT_NE(std::find(bar.begin(), bar.end(), tsegment{3200, 640, 3800, 640}), bar.end());
    // Tick lengths tell the ticks apart: 3 mm at a centimetre, while the two millimetre ticks
    // checked next are 1 mm and 2 mm long.
    EXPECT_NE(std::find(bar.begin(), bar.end(), tsegment{3800, 630, 3800, 660}), bar.end());
    EXPECT_NE(std::find(bar.begin(), bar.end(), tsegment{3210, 630, 3210, 640}), bar.end());
    EXPECT_NE(std::find(bar.begin(), bar.end(), tsegment{3220, 630, 3220, 650}), bar.end());
    std::vector<ttextseen> numbers = texts(map, 65);
    // Type 65 also holds the sentence about the scale, at y = 720. The bar's numbers stand at 630
    // + 40 = 670, so the others are dropped by their height.
    numbers.erase(
        std::remove_if(numbers.begin(), numbers.end(), [](const ttextseen &t) { return t.y != 670; }),
        numbers.end());
    std::vector<std::string> values;
    for (const ttextseen &t : numbers)
        values.push_back(t.text);
    // Read from left to right. The first centimetre, the one divided into millimetres, lies left
    // of the zero, so the row starts with 100 and not with 0.
    EXPECT_EQ(values, (std::vector<std::string>{"100", "0", "100", "200", "300", "400", "500"}));
    EXPECT_EQ(numbers.front().x, 3200);
    EXPECT_EQ(numbers.front().placement, 1);

    // The sheet number centred in the four corner squares of 150.
    const float half73 = texttypes()[73].style.sheight / 2;
    EXPECT_FLOAT_EQ(half73, 20);
    std::vector<ttextseen> corners = texts(map, 73);
    ASSERT_EQ(corners.size(), 4u);
    const std::set<std::pair<float, float>> at = {
        {925, 925 - half73}, {925, 6075 - half73}, {6075, 6075 - half73}, {6075, 925 - half73}};
    for (const ttextseen &t : corners) {
        EXPECT_EQ(t.text, "5");
        EXPECT_TRUE(at.count({t.x, t.y})) << t.x << " " << t.y;
    }

    // Labels: the corner ones at the box's sides, the scale's below the centre.
    const std::vector<ttextseen> all = texts(map);
    // The comparison of coordinates is exact, which works because the expected ones are whole
    // numbers. Placement goes with x: 0 at the box's left side, 1 at its middle, 2 at its right
    // side.
    auto has = [&](std::string_view text, uint8_t type, uint8_t placement, float x, float y) {
        return std::any_of(all.begin(), all.end(), [&](const ttextseen &t) {
            return t.text == text && t.type == type && t.placement == placement && t.x == x && t.y == y;
        });
    };
    EXPECT_TRUE(has("ДЛ \"\" - ГСУ \"\""_w, 66, 0, 1000, 6000 + 150 + 60));
    EXPECT_TRUE(has("ЗА СЛУЖЕБНО ПОЛЗВАНЕ !"_w, 63, 2, 6000, 6000 + 150 + 120));
    EXPECT_TRUE(has("РЪКОВОДИТЕЛ ГРУПА:.........."_w, 64, 0, 1000, 1000 - 150 - 100));
    EXPECT_TRUE(has("1:10000", 62, 1, 3500, 1000 - 150 - 80));
    EXPECT_TRUE(has("1 см от картата отговаря на 100 м от местността"_w, 65, 1, 3500, 1000 - 150 - 130));
    // 7 default labels, the two of the scale, 7 numbers and 4 sheet numbers;
    // the empty labels add nothing.
    EXPECT_EQ(all.size(), 7u + 2u + 7u + 4u);
}

// The stored right edge is 6000, but the default paper is 70 cm wide. Drawing recomputes the edges
// from the paper: 1000 + 70 * 100 = 8000 to the right and 1000 + 50 * 100 = 6000 upwards.
TEST_F(FrameTest, TheDefaultsDrawTheirPaperSizeWhateverTheStoredEdges)
{
    tmapframe f;
    EXPECT_EQ(f.scale, 10000);
    EXPECT_EQ(f.boxrect().Right, 6000);
    EXPECT_EQ(f.type, 2);
    trecordcanvas device;
    // The device has as many units as the map window, 10000 by 10000, so lengths in the records
    // are map lengths and only y is turned over.
    trealcanvas canvas(&device, tdevicerect{0, 0, 10000, 10000}, floatrect(0, 0, 10000, 10000));
    f.Draw(noabort, canvas);
    const tfloatrect box = f.boxrect();
    EXPECT_EQ(box.Left, 1000);
    EXPECT_EQ(box.Top, 1000);
    EXPECT_EQ(box.Right, 8000);
    EXPECT_EQ(box.Bottom, 6000);
}

// Drawing and generating are the same frame: the strokes in colour 0 on the
// canvas are the generated lines.
TEST_F(FrameTest, DrawnLinesAreTheGeneratedOnes)
{
    for (uint8_t type : {1, 2, 3}) {
        SCOPED_TRACE(int(type));
        tmapframe f;
        r1(f);
        f.type = type;
        tafile map;
        tmapframe copy;
        // The copy is generated and f itself is drawn, so the drawing starts from a frame that no
        // generation has changed.
        copy.InitCopy(f);
        copy.generate(map);
        // Sets leave out the order of drawing and repeated strokes, but a stroke drawn the other
        // way round is a different entry.
        std::set<std::string> generated;
        // Types 2, 3 and 5 are the sides, the rectangles and the scale bar. The side from (850,
        // 1000) to (6150, 1000) becomes "850,9000-6150,9000".
        for (int t : {2, 3, 5})
            for (const auto &[x1, y1, x2, y2] : lines(map, uint8_t(t))) {
                char text[80];
                // Device y grows downwards from 10000.
                std::snprintf(text, sizeof text, "%d,%d-%d,%d", int(x1), int(10000 - y1), int(x2),
                              int(10000 - y2));
                generated.insert(text);
            }
        trecordcanvas device;
        trealcanvas canvas(&device, tdevicerect{0, 0, 10000, 10000}, floatrect(0, 0, 10000, 10000));
        f.DrawColour(noabort, canvas, rgbcolor(0, 0, 255));
        std::set<std::string> drawn;
        // A lineto record carries just its end, so the start is remembered from the moveto or
        // lineto before it. It is updated after the stroke is read; earlier, the stroke would
        // start and end at one point.
        tdevicepoint from;
        for (const tdevicerecord &r : device.records()) {
            if (r.call == tdevicecall::lineto && r.pencolor == 0) {
                char text[80];
                std::snprintf(text, sizeof text, "%d,%d-%d,%d", from.x, from.y, r.a.x, r.a.y);
                drawn.insert(text);
            }
            if (r.call == tdevicecall::moveto || r.call == tdevicecall::lineto)
                from = r.a;
        }
        EXPECT_EQ(drawn, generated);
        // The texts go in the colour given.
        const bool coloured = std::any_of(device.records().begin(), device.records().end(), [](auto &r) {
            return r.call == tdevicecall::lineto && r.pencolor == rgbcolor(0, 0, 255);
        });
        // Type 1 has sides but no texts, so nothing on its canvas has the colour passed in.
        EXPECT_EQ(coloured, type != 1);
    }
}

// What one frame type should generate: sides and rectangles count lines, barlines counts segments,
// and texts takes in the labels, the bar's numbers and the sheet numbers.
struct tkindcase {
    uint8_t type;
    int32_t sides, rectangles, barlines, texts;
    float outer; // distance of the outermost rectangle
};

TEST_F(FrameTest, EachFrameTypeDrawsItsOwnBorderAndOnlyR1AndR2CarryLabels)
{
    // Type 2 has 7 labels, 2 texts of the scale, 7 numbers and 4 sheet numbers, 20 in all. Type 3
    // has one rectangle more and four texts fewer.
    const std::vector<tkindcase> cases{
        {0, 0, 0, 0, 0, 0},
        {1, 4, 0, 0, 0, 0},
        {2, 4, 1, 19, 20, 150},
        {3, 4, 2, 19, 16, 35},
    };
    for (const tkindcase &k : cases) {
        SCOPED_TRACE(int(k.type));
        tafile map;
        tmapframe f;
        r1(f);
        f.type = k.type;
        f.generate(map);
        EXPECT_EQ(linecount(map, 2), k.sides);
        EXPECT_EQ(linecount(map, 3), k.rectangles);
        EXPECT_EQ(lines(map, 5).size(), size_t(k.barlines));
        EXPECT_EQ(texts(map).size(), size_t(k.texts));
        if (k.rectangles > 0) {
            // Starts beyond any coordinate used here, so the first rectangle replaces it. For type
            // 3 the smaller left side of the two is kept: 1000 - 35 = 965.
            float left = 1e9f;
            for (tline *l = map.lines(3).head; l; l = l->next)
                left = std::min(left, l->bounds.Left);
            EXPECT_FLOAT_EQ(left, 1000 - k.outer);
        }
        if (k.barlines > 0) {
            // The scale bar hangs 22 mm below the border.
            const std::vector<tsegment> bar = lines(map, 5);
            // The front segment has the smallest start x and, among those, the smallest y, so it
            // starts on the bar's base line: 630 for type 2 and 1000 - 35 - 220 = 745 for type 3.
            EXPECT_FLOAT_EQ(std::get<1>(bar.front()), 1000 - k.outer - 220);
        }
    }
}

TEST_F(FrameTest, TheSheetNumberPrintsWholeAndNothingWhenNotPositive)
{
    // For 0 and -4 no text is added at all, which is not the same as four empty ones: the count of
    // corner texts must be 0.
    const std::vector<std::pair<int32_t, std::string>> cases{{123, "123"}, {7, "7"}, {0, ""}, {-4, ""}};
    for (const auto &[number, shown] : cases) {
        SCOPED_TRACE(number);
        tafile map;
        tmapframe f;
        r1(f);
        f.sheetnumber = number;
        f.generate(map);
        const std::vector<ttextseen> corners = texts(map, 73);
        ASSERT_EQ(corners.size(), shown.empty() ? 0u : 4u);
        for (const ttextseen &t : corners)
            EXPECT_EQ(t.text, shown);
    }
}

TEST_F(FrameTest, AGenerationIsOneUndoStepOfTheMap)
{
    tafile map;
    // A line of type 7 that the frame has no part in. It must still be there after the undo.
    map.insertline(newtwopointline(&map.points(), 7, 0, 0, 10, 10), 7);
    // Marked as saved so that the change back to 0 made by generate can be seen.
    map.saved = 1;
    tmapframe f;
    r1(f);
    f.generate(map);
    EXPECT_EQ(map.saved, 0);
    // Sides, rectangle, scale bar and texts go in as one step; with a step for each, one undo
    // would leave part of a frame on the map.
    ASSERT_EQ(map.undo().count(), 1);
    const size_t added = texts(map).size();
    EXPECT_EQ(added, 20u);
    map.undo().undo();
    EXPECT_EQ(linecount(map, 2) + linecount(map, 3) + linecount(map, 5), 0);
    EXPECT_TRUE(texts(map).empty());
    EXPECT_EQ(linecount(map, 7), 1);
    map.undo().redo();
    EXPECT_EQ(linecount(map, 2), 4);
    EXPECT_EQ(linecount(map, 3), 1);
    EXPECT_EQ(texts(map).size(), added);
}

TEST_F(FrameTest, BoundsTakeTheBorderTheTopLabelsAndTheirHeight)
{
    // The height of a label is added at the upper edge only, where a text rises above its own y.
    // Type 2 gives 1000 - 150 - 300 = 550 for Top and 6000 + 150 + 300 + 40 = 6490 for Bottom.
    const float h66 = texttypes()[66].style.sheight;
    const std::vector<std::tuple<uint8_t, float, float>> cases{
        {0, 0, 0}, {1, 0, 0}, {2, 150, 300}, {3, 35, 300}};
    for (const auto &[type, border, labels] : cases) {
        SCOPED_TRACE(int(type));
        tmapframe f;
        r1(f);
        f.type = type;
        f.CalcBounds();
        EXPECT_FLOAT_EQ(f.bounds.Left, 1000 - border);
        EXPECT_FLOAT_EQ(f.bounds.Right, 6000 + border);
        EXPECT_FLOAT_EQ(f.bounds.Top, 1000 - border - labels);
        EXPECT_FLOAT_EQ(f.bounds.Bottom, 6000 + border + labels + (labels > 0 ? h66 : 0));
    }
}

TEST_F(FrameTest, SettingsRoundTripThroughRamkaIniWithTheCyrillicKeys)
{
    tmapframe f;
    r1(f);
    // The box is 5000 by 3000 and does not match the 50 cm paper set by r1. Saving must write
    // these edges as they are, not recompute them from the paper.
    f.west = 1234.5f;
    f.south = 2000;
    f.east = 6234.5f;
    f.north = 5000;
    f.type = 3;
    f.marginx = 2;
    f.marginy = 3;
    f.scale = 25000;
    f.orientation = 1;
    f.rotation = 1;
    f.sheetnumber = 123;
    f.centre = 1;
    f.labels[0] = "ГОРСКО СТОПАНСТВО \"ЮГ\""_w;
    // An empty label is written too, as "18=". Without the key a reader would keep the label it
    // already has.
    f.labels[17] = "";
    const std::filesystem::path file = dir / "ramka.ini";
    std::string error;
    ASSERT_TRUE(f.saveini(file, error)) << error;

    const std::string text = filetext(file);
    // The beginning of the file is compared as one piece, which fixes the order of the keys, the
    // two decimals and the line ends. Label keys count from 1, so labels[0] is key 1 and labels[7]
    // is key 8.
    const std::string expected =
        std::string("[ramka]\r\ntype=3\r\nbox=1234.50,2000.00,6234.50,5000.00\r\np0=2.00,3.00\r\n") +
        std::string("мащаб=25000\r\nориентация=1\r\nвъртене=1\r\n"_w) + "tn=123\r\ncenter=1\r\n" +
        std::string("1=ГОРСКО СТОПАНСТВО \"ЮГ\"\r\n"_w);
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_NE(text.find(std::string("\r\n8=ЗА СЛУЖЕБНО ПОЛЗВАНЕ !\r\n"_w)), std::string::npos);
    EXPECT_NE(text.find("\r\n18=\r\n"), std::string::npos);

    tmapframe back;
    back.loadini(file);
    EXPECT_EQ(back.type, 3);
    EXPECT_EQ(back.boxrect().Left, 1234.5f);
    EXPECT_EQ(back.boxrect().Bottom, 5000);
    EXPECT_EQ(back.marginx, 2);
    EXPECT_EQ(back.marginy, 3);
    EXPECT_EQ(back.scale, 25000);
    EXPECT_EQ(back.orientation, 1);
    EXPECT_EQ(back.rotation, 1);
    EXPECT_EQ(back.sheetnumber, 123);
    EXPECT_EQ(back.centre, 1);
    EXPECT_EQ(back.labels, f.labels);
    // The paper comes from the box at the scale.
    EXPECT_FLOAT_EQ(back.paperwidth, 20);
    EXPECT_FLOAT_EQ(back.paperheight, 12);
}

TEST_F(FrameTest, ReadingKeepsWhatIsMissingAndTakesThePaperFromTheBox)
{
    // A missing file changes nothing.
    tmapframe f;
    f.loadini(dir / "none.ini");
    EXPECT_EQ(f.boxrect().Right, 6000);
    EXPECT_EQ(f.paperwidth, 70);
    EXPECT_EQ(f.type, 2);

    // A box of 0,0,5000,3000 at 1:10000 is a paper of 50 x 30 cm; labels are
    // cut to 60 characters; unknown keys and types are left.
    const std::string long70(70, 'X');
    // The stream is a temporary, destroyed at the end of the statement, so the file is written out
    // and closed before loadini opens it.
    std::ofstream(dir / "ramka.ini", std::ios::binary)
        << "[ramka]\r\nbox=0,0,5000,3000\r\ntype=9\r\n5=" << std::string("Лесничейство"_w)
        << "\r\n6=" << long70 << "\r\n";
    tmapframe g;
    g.loadini(dir / "ramka.ini");
    EXPECT_FLOAT_EQ(g.paperwidth, 50);
    EXPECT_FLOAT_EQ(g.paperheight, 30);
    EXPECT_EQ(g.type, 2);
    EXPECT_EQ(g.labels[4], "Лесничейство"_w);
    EXPECT_EQ(g.labels[5], std::string(60, 'X'));
    EXPECT_EQ(g.labels[7], "ЗА СЛУЖЕБНО ПОЛЗВАНЕ !"_w);
    EXPECT_EQ(g.sheetnumber, 5);
}

// The paper and every millimetre of the frame derive from its scale: one that
// is not a positive number gives way to the map's.
TEST_F(FrameTest, AScaleThatIsNotPositiveFallsBackToTheMapScale)
{
    // Neither the frame's default of 10000 nor the 20000 set below, so a result of 5000 can come
    // only from the map.
    setnomscale(5000);
    for (const char *scale : {"0", "-2000", "abc", ""}) {
        SCOPED_TRACE(scale);
        std::ofstream(dir / "ramka.ini", std::ios::binary)
            << "[ramka]\r\n"
            << std::string("мащаб="_w) << scale << "\r\nbox=1000,1000,3500,2000\r\n";
        tmapframe f;
        f.scale = 20000;
        f.loadini(dir / "ramka.ini");
        EXPECT_EQ(f.scale, 5000);
        // A centimetre is 50 map units at 1:5000, so the box of 2500 by 1000 is 50 by 20 cm. Left
        // at 20000, the scale would give a width of 12.5.
        EXPECT_FLOAT_EQ(f.paperwidth, 50);
        EXPECT_FLOAT_EQ(f.paperheight, 20);
    }
}

TEST_F(FrameTest, ACopyTakesEverythingButTheZone)
{
    tmapframe f;
    r1(f);
    f.west = 10;
    f.shift = 5;
    f.sheetnumber = 9;
    f.scalebarlength = 4;
    f.marginx = 1;
    f.centre = 1;
    f.labels[3] = "A";
    f.offsets[3] = 77;
    f.zone = 9;
    // Computed before the copy, so that the bounds compared below are real ones and not those of a
    // new frame.
    f.CalcBounds();
    tmapframe c;
    c.InitCopy(f);
    EXPECT_EQ(c.west, 10);
    EXPECT_EQ(c.shift, 5);
    EXPECT_EQ(c.sheetnumber, 9);
    EXPECT_EQ(c.scalebarlength, 4);
    EXPECT_EQ(c.marginx, 1);
    EXPECT_EQ(c.centre, 1);
    EXPECT_EQ(c.labels, f.labels);
    EXPECT_EQ(c.offsets, f.offsets);
    EXPECT_TRUE(c.bounds.equals(f.bounds));
    EXPECT_EQ(c.zone, 0);
}

// ---- The title block ----

TEST_F(FrameTest, TheTitleBlockStacksItsLinesBelowTheAnchorInABox)
{
    // Kind, number of lines, and how far the lowest line lies below the anchor (2000, 2000). Kind
    // 3 has no lines and must leave the map empty.
    const std::vector<std::tuple<int32_t, int32_t, float>> cases{{1, 8, 1150}, {2, 6, 910}, {3, 0, 0}};
    for (const auto &[kind, count, depth] : cases) {
        SCOPED_TRACE(kind);
        ttitleblock block(kind);
        ASSERT_EQ(block.linecount, count);
        tafile map;
        // With a target set, draw puts its lines into that map as texts, where they can be read
        // back with their positions.
        block.target = &map;
        trecordcanvas device;
        trealcanvas canvas(&device, tdevicerect{0, 0, 10000, 10000}, floatrect(0, 0, 10000, 10000));
        block.draw(noabort, canvas, true, 0);
        const std::vector<ttextseen> lines = texts(map);
        ASSERT_EQ(lines.size(), size_t(count));
        if (count == 0)
            continue;
        float lowest = 1e9f;
        for (const ttextseen &t : lines) {
            EXPECT_EQ(t.x, 2000);
            EXPECT_EQ(t.placement, 1);
            lowest = std::min(lowest, t.y);
        }
        EXPECT_FLOAT_EQ(lowest, 2000 - depth);
        // The lines share one x, so the last text of type 74 in sorted order is the highest of
        // that type.
        EXPECT_EQ(texts(map, 74).back().text, "КАРТА"_w);
    }
}

// The box is the widest line's width in the stroke font and 20 mm each side:
// the drawn strokes keep that margin to the box's sides.
TEST_F(FrameTest, TheTitleBlocksBoxHoldsItsWidestLineWithAMarginOfTwentyMillimetres)
{
    ttitleblock block(1);
    trecordcanvas device;
    trealcanvas canvas(&device, tdevicerect{0, 0, 10000, 10000}, floatrect(0, 0, 10000, 10000));
    block.DrawColour(noabort, canvas, 255);
    std::vector<int> sides;
    int left = 1 << 30, right = -(1 << 30);
    tdevicepoint from;
    for (const tdevicerecord &r : device.records()) {
        if (r.call == tdevicecall::lineto) {
            // A vertical stroke of 1350 is a side of the box. The next branch leaves out
            // horizontal strokes of 1000 or more, the box's top and bottom; what remains is taken
            // as letters.
            if (r.a.x == from.x && std::abs(r.a.y - from.y) == 1350) {
                sides.push_back(r.a.x);
            } else if (std::abs(r.a.y - from.y) != 0 || std::abs(r.a.x - from.x) < 1000) {
                left = std::min({left, from.x, r.a.x});
                right = std::max({right, from.x, r.a.x});
            }
        }
        if (r.call == tdevicecall::moveto || r.call == tdevicecall::lineto)
            from = r.a;
    }
    ASSERT_EQ(sides.size(), 2u);
    std::sort(sides.begin(), sides.end());
    // The box is centred on the anchor's x of 2000, so its two sides add up to 4000 whatever its
    // width.
    EXPECT_EQ(sides[0] + sides[1], 4000);
    EXPECT_NEAR(left - sides[0], 200, 60);
    EXPECT_NEAR(sides[1] - right, 200, 60);
}

TEST_F(FrameTest, TheMapPaintsItsTitleBlockWhilePlotlabelIsOn)
{
    // Has to come before the map below is asked for its title block.
    registertitleblock();
    // Gathers the lengths of the vertical strokes in colour 255 and looks for the box's side among
    // them; letters in the same colour give other lengths and do no harm.
    auto boxsides = [](const trecordcanvas &device) {
        // Device y of the anchor 2000 is 8000; the box's bottom lies 1350 below.
        std::set<int> heights;
        tdevicepoint from;
        for (const tdevicerecord &r : device.records()) {
            if (r.call == tdevicecall::lineto && r.pencolor == 255 && r.a.x == from.x)
                heights.insert(std::abs(r.a.y - from.y));
            if (r.call == tdevicecall::moveto || r.call == tdevicecall::lineto)
                from = r.a;
        }
        return heights.count(1350) != 0;
    };
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        shellsettings().plotlabel = on;
        tafile map;
        // The map has its title block with the setting on or off; plotlabel decides only whether
        // paint draws it.
        ASSERT_NE(map.titleblock(), nullptr);
        trecordcanvas device;
        trealcanvas canvas(&device, tdevicerect{0, 0, 10000, 10000}, floatrect(0, 0, 10000, 10000));
        paint(map, noabort, canvas);
        EXPECT_EQ(boxsides(device), on);
        // Stopped before its first line, it draws nothing.
        trecordcanvas stopped;
        trealcanvas c2(&stopped, tdevicerect{0, 0, 10000, 10000}, floatrect(0, 0, 10000, 10000));
        const bool abort = true;
        map.titleblock()->DrawColour(abort, c2, 255);
        EXPECT_TRUE(stopped.drawings().empty());
    }
}

} // namespace
