/*
 * Checks the functions that place a raster image on the map and choose its decoder, mostly through
 * tables of cases. A rectangle comes from the sheet number in a file name, from a world file
 * beside the image, or from pixel size, dpi and scale. The dpi readers get small headers built in
 * memory, so no real image is needed, and only the world file lookup and the resolver tests write
 * to a temporary folder. Starting values are chosen so that an output left alone differs from a
 * default written.
 */
#include "layers/raster/rasterfile.h"

#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace
{

// Replaces any earlier content, and the stream closes on return, so the code under test then reads
// the whole file.
void writefile(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

void expectrect(const std::optional<trasterrect> &r, double west, double south, double east, double north)
{
    // A failed ASSERT leaves only this helper, which keeps the empty optional from being read; the
    // calling test goes on with its next case.
    ASSERT_TRUE(r.has_value());
    EXPECT_DOUBLE_EQ(r->west, west);
    EXPECT_DOUBLE_EQ(r->south, south);
    EXPECT_DOUBLE_EQ(r->east, east);
    EXPECT_DOUBLE_EQ(r->north, north);
}

TEST(rastersheet, namesasheetofitsblock)
{
    struct tcase {
        const char *name;
        double west, south;
    };
    // The digit counts blocks of 60000 eastward, the letter northward; sheets of 4000 run 15 to a
    // row from the north-west. B2-020 is column 5, row 2: west 100000 + 60000 + 4 * 4000 = 176000,
    // south 4616000 + 60000 - 4000 = 4672000.
    const tcase cases[] = {
        {"a1-001.tif", 100000, 4616000},              // lower case, the block's north-west sheet
        {"A1-015.jpg", 156000, 4616000},              // the row's last sheet
        {"A1-016.jpg", 100000, 4612000},              // the next row, one sheet south
        {"F9-225.jpg", 636000, 4860000},              // the far corner: col 15, row 14
        {"/maps/scans\\B2-020.bmp", 176000, 4672000}, // any folder, either separator
        {"C3-7.tif", 244000, 4736000},                // the number is read as far as it goes
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        expectrect(RasterSheetExtent(c.name), c.west, c.south, c.west + 4000, c.south + 4000);
    }
}

TEST(rastersheet, refusesotherfilenames)
{
    // Just outside the letters, digits and numbers 1 to 225, or with a wrong separator, a sign or
    // no number. A sheet name in the folder part doesn't count.
    for (const char *name :
         {"G1-001.tif", "A0-001.tif", "A1_001.tif", "11-001.tif", "A1-000.tif", "A1-226.tif", "A1--05.tif",
          "A1-", "A1", "", "/maps/A1-001/plan.tif", "Re-ved-2006O.tif"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(RasterSheetExtent(name).has_value());
    }
}

TEST(worldfile, placesthepixelcornersofanorthupimage)
{
    // A = 0.5, E = -0.5, upper-left pixel centre (100.25, 200.25), 100 x 100.
    for (const char *text :
         {"0.5\n0\n0\n-0.5\n100.25\n200.25\n", "0.5 \r\n0.0\r\n0.0\r\n-0.5\r\n100.25\r\n200.25",
          "  +5.0e-1 metres\n1\n1\n-5E-1\n100.25\n200.25\n\n"}) {
        SCOPED_TRACE(text);
        expectrect(parseworldfile(text, 100, 100), 100, 150.5, 150, 200.5);
    }
    expectrect(parseworldfile("2\n0\n0\n-4\n1001\n5998\n", 600, 300), 1000, 4800, 2200, 6000);
}

TEST(worldfile, placesnothingfromafilethatisnone)
{
    // A blank line stands for a missing number and isn't skipped. In the last text 100 columns of
    // 1e308 overflow a double.
    for (const char *text :
         {"", "0.5\n0\n0\n-0.5\n100.25\n", "x\n0\n0\n-0.5\n100.25\n200.25\n", "0.5\n0\n0\n\n100.25\n200.25\n",
          "0.5\n0\n0\n0.5\n100.25\n200.25\n",   // rows running north
          "0.5\n0\n0\n0\n100.25\n200.25\n",     // no height
          "-0.5\n0\n0\n-0.5\n100.25\n200.25\n", // columns running west
          "1e308\n0\n0\n-1e308\n1e308\n0\n"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseworldfile(text, 100, 100).has_value());
    }
}

// The name is matched without regard to case, and the image itself need not exist.
TEST(worldfile, isthetfwbesidetheimage)
{
    kvtest::ttempdir dir("kv_worldfile");
    const std::string image = (dir.path() / "sheet.tif").string();
    EXPECT_FALSE(ReadWorldFile(image, 10, 10).has_value());
    writefile(dir.path() / "SHEET.TFW", "1\n0\n0\n-1\n0.5\n9.5\n");
    expectrect(ReadWorldFile(image, 10, 10), 0, 0, 10, 10);
    // A large file of numbers is no world file.
    writefile(dir.path() / "SHEET.TFW", "1\n0\n0\n-1\n0.5\n9.5\n" + std::string(8192, '\n'));
    // The six numbers at the front are still valid, so only the size can refuse it.
    EXPECT_FALSE(ReadWorldFile(image, 10, 10).has_value());
}

// The unit is byte 13, followed by the two densities, high byte first: 118 is stored as 0, 118.
std::vector<uint8_t> jfifhead(int unit, int x, int y)
{
    std::vector<uint8_t> head = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1};
    head.push_back(static_cast<uint8_t>(unit));
    for (int v : {x, y}) {
        head.push_back(static_cast<uint8_t>(v >> 8));
        head.push_back(static_cast<uint8_t>(v));
    }
    head.insert(head.end(), {0, 0, 0xFF, 0xDB});
    return head;
}

TEST(jfifdpi, readsthedensityofitsunit)
{
    struct tcase {
        int unit, x, y, horizontal, vertical;
    };
    // One zero density discards both, so 0 and 118 give 300 and 300.
    const tcase cases[] = {
        {1, 72, 96, 72, 96},                         // dots per inch as they are
        {2, 118, 40, 300, 102},                      // dots per centimetre: round(299.72), round(101.6)
        {2, 0, 118, 300, 300},                       // no density
        {1, 0, 0, 300, 300},    {0, 1, 1, 300, 300}, // an aspect ratio only
        {0, 72, 72, 300, 300},  {1, 65535, 1, 65535, 1},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.x << " " << c.y);
        int h = 150, v = 150;
        jfifdpi(jfifhead(c.unit, c.x, c.y), h, v);
        EXPECT_EQ(h, c.horizontal);
        EXPECT_EQ(v, c.vertical);
    }
}

TEST(jfifdpi, leavestheresolutionwithoutaheader)
{
    std::vector<uint8_t> late(70, 0);
    const auto jfif = jfifhead(1, 72, 72);
    std::copy(jfif.begin() + 6, jfif.end(), late.begin() + 47); // starts past the searched bytes
    std::vector<uint8_t> cut = jfifhead(1, 72, 72);
    // The horizontal density is still whole here, yet neither value may change.
    cut.resize(16); // the header ends inside the densities
    std::vector<uint8_t> exif = jfifhead(1, 72, 72);
    exif[9] = 'X';
    for (const auto &head : {std::vector<uint8_t>{}, late, cut, exif}) {
        int h = 150, v = 120;
        jfifdpi(head, h, v);
        EXPECT_EQ(h, 150);
        EXPECT_EQ(v, 120);
    }
}

// A 14-byte file header and a 40-byte info header, with numbers stored low byte first: 3780
// becomes C4 0E 00 00. The unsigned cast keeps the bits of a negative value.
std::vector<uint8_t> bmphead(int infosize, int32_t xppm, int32_t yppm)
{
    std::vector<uint8_t> head(54, 0);
    head[0] = 'B';
    head[1] = 'M';
    auto put = [&](std::size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i)
            head[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    };
    put(14, infosize);
    put(38, xppm);
    put(42, yppm);
    return head;
}

TEST(bmpdpi, readspixelspermetre)
{
    struct tcase {
        std::vector<uint8_t> head;
        int horizontal, vertical;
    };
    std::vector<uint8_t> shortfile = bmphead(40, 3780, 3780);
    shortfile.resize(45); // ends inside the vertical resolution
    std::vector<uint8_t> notbmp = bmphead(40, 3780, 3780);
    notbmp[0] = 'P';
    // Pixels per metre times 0.0254, rounded: 2835 gives 72. Here each axis falls back to 300 by
    // itself, unless the header is unusable as a whole.
    const tcase cases[] = {
        {bmphead(40, 11811, 11811), 300, 300},
        {bmphead(124, 3780, 2835), 96, 72},
        {bmphead(40, 0, 3780), 300, 96},
        {bmphead(40, -3780, 19), 300, 300},  // negative; round(0.48)
        {bmphead(12, 3780, 3780), 300, 300}, // the old header has no resolution
        {shortfile, 300, 300},
        {notbmp, 300, 300},
    };
    for (const tcase &c : cases) {
        // Unlike jfifdpi, bmpdpi writes 300 even when it finds no usable header, so these values
        // must not survive.
        int h = 1, v = 1;
        bmpdpi(c.head, h, v);
        EXPECT_EQ(h, c.horizontal);
        EXPECT_EQ(v, c.vertical);
    }
}

// 3000 pixels at 300 dpi are 10 inches, or 0.254 m, which at 1:10000 cover 2540 m. The second case
// has unequal dpi, so swapped axes would show.
TEST(rasterdpiextent, istheprintedsizeatthescale)
{
    const trasterrect r = rasterdpiextent(3000, 1500, 300, 300, 10000);
    EXPECT_DOUBLE_EQ(r.west, 0);
    EXPECT_DOUBLE_EQ(r.south, 0);
    EXPECT_DOUBLE_EQ(r.east, 2540);
    EXPECT_DOUBLE_EQ(r.north, 1270);
    const trasterrect s = rasterdpiextent(600, 300, 150, 75, 5000);
    EXPECT_DOUBLE_EQ(s.east, 508);
    EXPECT_DOUBLE_EQ(s.north, 508);
}

TEST(resolverasterfile, followstheextensionandthejpegsofamissingbmp)
{
    kvtest::ttempdir dir("kv_rastersource");
    for (const char *name : {"plain.bmp", "scan.JPG", "photo.jpeg", "sheet.tif", "both.bmp", "both.jpg"})
        writefile(dir.path() / name, "x");
    auto at = [&](const char *name) { return (dir.path() / name).string(); };
    struct tcase {
        const char *name;
        trasterkind kind;
        const char *opened;
    };
    // The files hold a single "x", so the kind can't come from their content. A missing bmp gives
    // way to a jpeg of the same base name, or to empty; a missing jpeg keeps its kind. The
    // extension is compared whole, so BMPJORB isn't a bmp.
    const tcase cases[] = {
        {"plain.BMP", trasterkind::bmp, "plain.BMP"},          {"both.bmp", trasterkind::bmp, "both.bmp"},
        {"scan.bmp", trasterkind::jpeg, "scan.JPG"},           {"photo.Bmp", trasterkind::jpeg, "photo.JPEG"},
        {"gone.bmp", trasterkind::empty, "gone.bmp"},          {"scan.jpg", trasterkind::jpeg, "scan.jpg"},
        {"gone.jpeg", trasterkind::jpeg, "gone.jpeg"}, // the decoder reports it
        {"SHEET.TIF", trasterkind::tiff, "SHEET.TIF"},         {"gone.tiff", trasterkind::none, "gone.tiff"},
        {"plain.BMPJORB", trasterkind::none, "plain.BMPJORB"}, {"map.png", trasterkind::picture, "map.png"},
        {"noextension", trasterkind::picture, "noextension"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        const trastersource source = resolverasterfile(at(c.name));
        EXPECT_EQ(source.kind, c.kind);
        EXPECT_EQ(source.filename, at(c.opened));
    }
}

} // namespace
