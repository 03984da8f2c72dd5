#include "mapdoc/paint/sheetgrid.h"

#include "foundation/cp1251.h"
#include "foundation/pump.h"
#include "tests/mapdoc/labelfixture.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace labeltest;

namespace
{

// ---------------------------------------------------------------------------
// Corners of named sheets.

struct origincase {
    std::string name;
    double x, y;
    int kind;
};

TEST(SheetOrigin1970, GivesTheSouthWestCornerAndTheZoneOfEachSheetKind)
{
    const std::vector<origincase> cases = {
        // 40 km sheets of each zone; rows count from the north, columns from the west.
        {"K-3-35", 8540000, 4720000, 1},
        {"K-5-11", 9380000, 4660000, 2},
        {"K-7-13", 9480000, 4780000, 3},
        {"K-9-68", 8640000, 4440000, 4},
        // 20, 10 and 5 km sheets, with the MIK letters and their Latin stand-ins.
        {"K-3-35-A-a-1", 8540000, 4755000, 1},
        {"K-3-35-\x80-\xA0-1", 8540000, 4755000, 1},
        {"K-3-35-B-b-4", 8545000, 4720000, 1},
        {"K-3-35-\x82-\xA2-4", 8545000, 4720000, 1},
        {"K-5-11-\x81", 9400000, 4680000, 2},
        {"K-7-13-\x83-\xA3", 9510000, 4780000, 3},
        {"K-9-68-\x82-\xA1-2", 8655000, 4455000, 4},
        // The same letters in Windows-1251, as map files V5.51 to V5.57 hold them.
        {std::string("K-3-35-А-а-1"_w), 8540000, 4755000, 1},
        {std::string("K-3-35-В-в-4"_w), 8545000, 4720000, 1},
        {std::string("K-7-13-Г-г"_w), 9510000, 4780000, 3},
        {std::string("K-9-68-В-б-2"_w), 8655000, 4455000, 4},
        // The corners of the zone's square.
        {"K-5-91", 9380000, 4340000, 2},
        {"K-5-19-\x81-\xA1-2", 9735000, 4695000, 2},
        {"K-3", 8380000, 4480000, 1},
        // Parts that are missing or not recognised add nothing; later parts still count.
        {"K-3-3", 8380000, 4480000, 1},
        {"K-3-x5-A", 8380000, 4500000, 1},
        {"K-3-35-C-a", 8540000, 4730000, 1},
        {"K-3-35-A-c-4", 8545000, 4740000, 1},
        {"K-3-35-A-a-5", 8540000, 4750000, 1},
        // Not a sheet name: the corner of K-9 and no kind.
        {"", 8360000, 4320000, 0},
        {std::string("Гора"_w), 8360000, 4320000, 0},
        {"K-4-35", 8520000, 4560000, 0},
    };
    for (const origincase &c : cases) {
        const tsheetorigin o = sheetorigin1970(c.name);
        EXPECT_EQ(o.x, c.x) << c.name;
        EXPECT_EQ(o.y, c.y) << c.name;
        EXPECT_EQ(o.kind, c.kind) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Drawing, read back from the recording canvas.

// The characters of sheet names, Windows-1251; a character's glyph is one
// stroke 2 units long, as many units above the text's origin as its index here.
const std::string alphabet = std::string("K-0123456789()") + std::string("АБВГабвг"_w);

struct tsegment {
    float x1, y1, x2, y2;
    tcolor colour;
};

struct tname {
    std::string text;
    float x, y; // the anchor: the name's top right
    tcolor colour;
};

class SheetGrid : public tlabelfixture
{
  protected:
    void SetUp() override
    {
        tlabelfixture::SetUp();
        tstrokefont font;
        font.height = 10;
        for (size_t i = 0; i < alphabet.size(); ++i)
            defchar(font, uint8_t(alphabet[i]), 10, {mv(0, int(i)), dr(2, int(i))});
        textfont(1) = font;
        for (int type = 84; type <= 88; ++type) {
            ttextstyle &s = texttypes()[type].style;
            s.slant = float(std::numbers::pi / 2);
            s.width = s.height = 1;
            s.swidth = s.sheight = 10;
            s.font = 1;
        }
    }

    // One device unit to the metre over the map-relative window.
    void window(float west, float south, float east, float north)
    {
        canvas = std::make_unique<trealcanvas>(
            &device, tdevicerect{0, 0, int32_t(east - west), int32_t(north - south)},
            floatrect(west, south, east, north));
    }

    void draw(double originx, double originy, uint8_t kind, uint16_t mask)
    {
        device.clear();
        drawzonesheetgrid(originx, originy, kind, mask, *canvas);
        read();
    }

    // Splits what was drawn into lines and the names spelt by the glyphs.
    void read()
    {
        lines.clear();
        names.clear();
        float cx = 0, cy = 0;
        for (const tdevicerecord &r : device.records()) {
            if (r.call != tdevicecall::moveto && r.call != tdevicecall::lineto)
                continue;
            float x, y;
            canvas->toworld(r.a.x, r.a.y, x, y);
            if (r.call == tdevicecall::lineto) {
                if (y == cy && x - cx == 2)
                    glyph(cx, cy, r.pencolor);
                else
                    lines.push_back({cx, cy, x, y, r.pencolor});
            }
            cx = x;
            cy = y;
        }
        // Anchors from the origins: placement 5 puts the origin 0.2 of a
        // character plus the painted width (n - 0.4 characters at 8 units each)
        // to the left of the anchor and one height (10) below it.
        for (tname &n : names) {
            n.x += 8 * float(n.text.size()) - 1.2f;
            n.y += 10;
        }
    }

    // A glyph 8 units after the one before it goes on the same name; any other
    // starts a name, with 'K' (index 0) on the name's baseline.
    void glyph(float x, float y, tcolor colour)
    {
        const long index = std::lround(y - baseline_);
        if (names.empty() || std::fabs(x - lastx_ - 8) > 1 || index <= 0 || index >= long(alphabet.size())) {
            baseline_ = y;
            names.push_back({"", x, y, colour});
        }
        names.back().text += alphabet[size_t(std::lround(y - baseline_))];
        lastx_ = x;
    }

    const tname *findname(const std::string &text) const
    {
        for (const tname &n : names)
            if (n.text == text)
                return &n;
        return nullptr;
    }

    trecordcanvas device;
    std::unique_ptr<trealcanvas> canvas;
    std::vector<tsegment> lines;
    std::vector<tname> names;

  private:
    float baseline_ = 0, lastx_ = 0;
};

std::string twodigits(int n)
{
    return std::string(1, char('0' + n / 10)) + char('0' + n % 10);
}

// A map in K-3 with the 40 km level and K-3 on: the frame and the name of
// every sheet of the zone's set, nothing of the grid lines or the other zones.
TEST_F(SheetGrid, FortyKilometreSheetsOfK3AreFramedAndNamedOnlyWhereTheyExist)
{
    const double ox = 8300000, oy = 4400000;
    window(0, 0, 500000, 500000);
    draw(ox, oy, 1, sheetgrid40000 | sheetgridk3);

    const std::vector<int> sheets = {12, 13, 22, 23, 24, 25, 26, 32, 33, 34, 35, 36,
                                     37, 42, 43, 44, 45, 46, 47, 48, 55, 56, 57, 58};
    ASSERT_EQ(names.size(), sheets.size());
    for (int s : sheets) {
        const std::string text = "K-3-" + twodigits(s);
        const tname *n = findname(text);
        ASSERT_NE(n, nullptr) << text;
        const double east = 8380000 + (s % 10) * 40000, north = 4480000 + (10 - s / 10) * 40000;
        EXPECT_NEAR(n->x, east - 800 - ox, 1) << text;
        EXPECT_NEAR(n->y, north - oy, 1) << text;
        EXPECT_EQ(n->colour, palettecolor(4)) << text;
    }
    EXPECT_EQ(lines.size(), 4 * sheets.size());
    for (const tsegment &l : lines) {
        EXPECT_EQ(l.colour, palettecolor(4));
        for (float v : {l.x1 - 80000, l.y1 - 80000, l.x2 - 80000, l.y2 - 80000})
            EXPECT_EQ(std::fmod(v, 40000.0f), 0) << l.x1 << "," << l.y1 << "-" << l.x2 << "," << l.y2;
        EXPECT_TRUE(l.x1 == l.x2 || l.y1 == l.y2);
    }
}

// Lines of a level start at the trimmed bounds: the 20 km lines of K-3 run
// 5 km off the sheet edges, each drawn against the one before it.
TEST_F(SheetGrid, GridLinesStartAtTheTrimmedBoundsAndZigZag)
{
    const double ox = 8300000, oy = 4400000;
    window(0, 0, 500000, 500000);
    draw(ox, oy, 1, sheetgrid20000 | sheetgridk3);

    const double west = 8420000 - ox, east = 8695000 - ox, south = 4645000 - oy, north = 4810000 - oy;
    std::vector<tsegment> expected;
    bool forward = true;
    for (double y = south; y <= north; y += 20000, forward = !forward)
        expected.push_back(forward ? tsegment{float(west), float(y), float(east), float(y), 0}
                                   : tsegment{float(east), float(y), float(west), float(y), 0});
    forward = true;
    for (double x = west; x <= east; x += 20000, forward = !forward)
        expected.push_back(forward ? tsegment{float(x), float(south), float(x), float(north), 0}
                                   : tsegment{float(x), float(north), float(x), float(south), 0});
    ASSERT_EQ(expected.size(), 9u + 14u);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].x1, expected[i].x1) << i;
        EXPECT_EQ(lines[i].y1, expected[i].y1) << i;
        EXPECT_EQ(lines[i].x2, expected[i].x2) << i;
        EXPECT_EQ(lines[i].y2, expected[i].y2) << i;
        EXPECT_EQ(lines[i].colour, palettecolor(5)) << i;
    }

    // The 20 km names, in Windows-1251; the north half of sheet 12 lies beyond
    // the zone's north bound and is not named.
    const tname *n = findname(std::string("K-3-35-А"_w));
    ASSERT_NE(n, nullptr);
    EXPECT_NEAR(n->x, 8540000 + 20000 - 200 - ox, 1);
    EXPECT_NEAR(n->y, 4720000 + 40000 - 1000 - oy, 1);
    EXPECT_EQ(n->colour, palettecolor(5));
    EXPECT_NE(findname(std::string("K-3-12-В"_w)), nullptr);
    EXPECT_EQ(findname(std::string("K-3-12-А"_w)), nullptr);
    for (const tname &each : names)
        EXPECT_EQ(each.text.size(), 8u) << each.text;
}

// 2.5 km sheets at the north-west edge of K-5: a sheet is named only when it
// reaches into the drawn part; one whose edge lies on the bound is not.
TEST_F(SheetGrid, QuarterSheetsAreNamedOnlyInsideTheDrawnPart)
{
    const double ox = 9300000, oy = 4300000;
    const float e = 9380000 - ox, n = 4660000 - oy; // south-west corner of K-5-11
    window(e + 1000, n + 26000, e + 14000, n + 34000);
    draw(ox, oy, 2, sheetgrid2500 | sheetgridk5);

    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].text, "K-5-11-(069)");
    EXPECT_NEAR(names[0].x, e + 12500, 1);
    EXPECT_NEAR(names[0].y, n + 30000, 1);
    EXPECT_EQ(names[1].text, "K-5-11-(085)");
    EXPECT_NEAR(names[1].x, e + 12500, 1);
    EXPECT_NEAR(names[1].y, n + 27500, 1);
    EXPECT_EQ(names[0].colour, palettecolor(7));
    // The 2.5 km lines of the zone cross the window.
    ASSERT_FALSE(lines.empty());
    for (const tsegment &l : lines)
        EXPECT_EQ(l.colour, palettecolor(10));
}

double applyx(const double m[6], double x, double y)
{
    return m[0] * x + m[1] * y + m[2];
}
double applyy(const double m[6], double x, double y)
{
    return m[3] * x + m[4] * y + m[5];
}

// A map in K-7: the K-3 and K-5 grids are turned into K-7, the K-9 grid stays
// in its own coordinates; each zone frame has its colour base (K-7: 8).
TEST_F(SheetGrid, OtherZonesAreTurnedIntoTheMapsZone)
{
    const double ox = 9400000, oy = 4400000;
    window(-1200000, -200000, 500000, 600000);
    draw(ox, oy, 3, sheetgridzone | sheetgridk3 | sheetgridk5 | sheetgridk7 | sheetgridk9);

    const double b[6] = {0.999348998, 0.0364409983, 594698.188, -0.0364449993, 0.999348998, 304845.188};
    const double e[6] = {1.00003195, -0.00196400005, 28437.0195, 0.00196400005, 1.00003195, -54307.6797};
    const double own[6] = {1, 0, 0, 0, 1, 0};
    struct zonecase {
        int colour;
        const double *matrix;
        double west, south, east, north;
    };
    const std::vector<zonecase> zones = {
        {3, b, 8420000, 4645000, 8695000, 4810000},
        {5, e, 9390000, 4500000, 9660000, 4690000},
        {8, own, 9420000, 4650000, 9720000, 4820000},
        {9, own, 8400000, 4440000, 8650000, 4651000},
    };
    for (const zonecase &z : zones) {
        std::vector<tsegment> frame;
        for (const tsegment &l : lines)
            if (l.colour == palettecolor(tcolor(z.colour)))
                frame.push_back(l);
        ASSERT_EQ(frame.size(), 4u) << z.colour;
        const double corners[5][2] = {
            {z.west, z.south}, {z.west, z.north}, {z.east, z.north}, {z.east, z.south}, {z.west, z.south}};
        for (size_t i = 0; i < 4; ++i) {
            const double *p = corners[i], *q = corners[i + 1];
            EXPECT_NEAR(frame[i].x1, applyx(z.matrix, p[0], p[1]) - ox, 1.5) << z.colour << " " << i;
            EXPECT_NEAR(frame[i].y1, applyy(z.matrix, p[0], p[1]) - oy, 1.5) << z.colour << " " << i;
            EXPECT_NEAR(frame[i].x2, applyx(z.matrix, q[0], q[1]) - ox, 1.5) << z.colour << " " << i;
            EXPECT_NEAR(frame[i].y2, applyy(z.matrix, q[0], q[1]) - oy, 1.5) << z.colour << " " << i;
        }
    }

    // The boundary lines in colour 15: K-5's turned, K-7's and K-9's as they are.
    std::vector<tsegment> boundary;
    for (const tsegment &l : lines)
        if (l.colour == palettecolor(15))
            boundary.push_back(l);
    ASSERT_EQ(boundary.size(), 2u + 4u + 5u);
    EXPECT_NEAR(boundary[0].x1, applyx(e, 9430000, 4685000) - ox, 1.5);
    EXPECT_NEAR(boundary[0].y1, applyy(e, 9430000, 4685000) - oy, 1.5);
    EXPECT_EQ(boundary[2].x1, 9640000 - ox);
    EXPECT_EQ(boundary[2].y1, 4650000 - oy);
    EXPECT_EQ(boundary[6].x1, 8650000 - ox); // K-9's first segment has no length
    EXPECT_EQ(boundary[6].x2, 8650000 - ox);
    EXPECT_EQ(boundary[6].y2, 4480000 - oy);
    EXPECT_EQ(boundary[10].x2, 8467500 - ox);
    EXPECT_EQ(boundary[10].y2, 4650000 - oy);
}

// Grids of the zones a stored matrix leads into are drawn through its inverse:
// the stored matrix takes the drawn corners back to the zone's own.
TEST_F(SheetGrid, InverseMatricesTurnTheGridBack)
{
    const double a[6] = {0.999207973, 0.0381040014, 568629.688, -0.0381009988, 0.99920702, 355524.875};
    const double c[6] = {1.00008595, 0.00260000001, -21397.9609, -0.00260200002, 1.00008595, -14821.0703};
    const double d[6] = {0.999383986, -0.0349280015, -578569.125, 0.0349269994, 0.999381006, -384265.25};
    const double e[6] = {1.00003195, -0.00196400005, 28437.0195, 0.00196400005, 1.00003195, -54307.6797};
    struct inversecase {
        uint8_t kind;
        uint16_t zone;
        const double *forward;
        double west, south, east, north;
    };
    const std::vector<inversecase> cases = {
        {1, sheetgridk5, a, 9390000, 4500000, 9660000, 4690000},
        {1, sheetgridk9, c, 8400000, 4440000, 8650000, 4651000},
        {2, sheetgridk7, e, 9420000, 4650000, 9720000, 4820000},
        {2, sheetgridk9, d, 8400000, 4440000, 8650000, 4651000},
    };
    const double ox = 8800000, oy = 4400000;
    window(-1500000, -500000, 1500000, 1000000);
    for (const inversecase &k : cases) {
        draw(ox, oy, k.kind, uint16_t(k.zone | sheetgridzone));
        ASSERT_GE(lines.size(), 4u);
        const double corners[4][2] = {
            {k.west, k.south}, {k.west, k.north}, {k.east, k.north}, {k.east, k.south}};
        for (size_t i = 0; i < 4; ++i) {
            const double x = lines[i].x1 + ox, y = lines[i].y1 + oy;
            EXPECT_NEAR(applyx(k.forward, x, y), corners[i][0], 2)
                << int(k.kind) << " " << k.zone << " " << i;
            EXPECT_NEAR(applyy(k.forward, x, y), corners[i][1], 2)
                << int(k.kind) << " " << k.zone << " " << i;
        }
    }
}

// Each zone in its own map: the zone frame in its colour base, the 40 km
// frames and names one above it (K-7 has 8, whose palette grey equals 7's,
// so only its 40 km colour tells them apart), the boundary in colour 15.
TEST_F(SheetGrid, EachZoneDrawsInItsColourBase)
{
    struct zonecase {
        uint8_t kind;
        uint16_t bit;
        int base;
        size_t boundary;
    };
    const std::vector<zonecase> cases = {
        {1, sheetgridk3, 3, 0}, {2, sheetgridk5, 5, 2}, {3, sheetgridk7, 8, 4}, {4, sheetgridk9, 9, 5}};
    window(-1000000, -1000000, 1000000, 1000000);
    for (const zonecase &c : cases) {
        draw(9000000, 4500000, c.kind, uint16_t(c.bit | sheetgrid40000 | sheetgridzone));
        std::map<tcolor, size_t> bycolour;
        for (const tsegment &l : lines)
            ++bycolour[l.colour];
        EXPECT_EQ(bycolour[palettecolor(tcolor(c.base))], 4u) << c.base;
        EXPECT_EQ(bycolour[palettecolor(15)], c.boundary) << c.base;
        EXPECT_EQ(bycolour[palettecolor(tcolor(c.base + 1))], 4 * names.size()) << c.base;
        EXPECT_EQ(lines.size(), 4 + c.boundary + 4 * names.size()) << c.base;
        ASSERT_FALSE(names.empty());
        for (const tname &n : names)
            EXPECT_EQ(n.colour, palettecolor(tcolor(c.base + 1))) << n.text;
    }
}

// Masks that draw nothing, and a sheet kind that names no zone.
TEST_F(SheetGrid, MasksWithoutAZoneOrAboveNothingDrawNothing)
{
    struct maskcase {
        uint16_t mask;
        uint8_t kind;
        size_t segments;
    };
    const std::vector<maskcase> cases = {
        {0, 1, 0},
        {1, 1, 0},
        {0x3F, 1, 0},                                      // every level, no zone
        {sheetgridk5, 2, 2},                               // the boundary line alone
        {uint16_t(sheetgridk5 | sheetgridzone), 9, 2 + 4}, // unknown kind: own coordinates
    };
    const double ox = 9300000, oy = 4300000;
    window(0, 0, 500000, 500000);
    for (const maskcase &c : cases) {
        draw(ox, oy, c.kind, c.mask);
        ASSERT_EQ(lines.size(), c.segments) << c.mask;
        EXPECT_TRUE(names.empty());
        if (c.segments > 0) {
            EXPECT_EQ(lines[c.segments - 2].x1, 9430000 - ox);
            EXPECT_EQ(lines[c.segments - 2].y1, 4685000 - oy);
        }
    }
}

// The abort poll after the first grid line stops the whole drawing.
TEST_F(SheetGrid, AnAbortStopsTheWholeDrawing)
{
    struct tabortpump : tmessagepump {
        trealcanvas *canvas = nullptr;
        void pump() override { canvas->setabort(true); }
    } pump;
    window(0, 0, 500000, 500000);
    pump.canvas = canvas.get();
    setmessagepump(&pump);
    draw(8300000, 4400000, 1, 0x7FE);
    setmessagepump(nullptr);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(names.empty());
}

// The map document's origin and sheet kind with the mask of the settings.
TEST_F(SheetGrid, TheMapDocumentDrawsWithTheSettingsMask)
{
    tafile map;
    map.originx = 9300000;
    map.originy = 4300000;
    map.sheetkind = 2;
    window(0, 0, 500000, 500000);

    shellsettings().ramki = 1;
    drawzonesheetgrid(map, *canvas);
    read();
    EXPECT_TRUE(lines.empty());

    shellsettings().ramki = sheetgridk5 | sheetgridzone;
    drawzonesheetgrid(map, *canvas);
    read();
    ASSERT_EQ(lines.size(), 4u + 2u);
    EXPECT_EQ(lines[0].x1, 9390000 - 9300000);
    EXPECT_EQ(lines[0].y1, 4500000 - 4300000);
}

} // namespace
