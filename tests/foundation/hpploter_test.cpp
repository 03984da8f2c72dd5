/*
 * Drives the HP-GL plot canvas through complete plot files and compares the bytes it writes. Most
 * tests pass a drawing lambda to plot(), which opens a canvas on a temporary file, draws, finishes
 * the job and returns the text; commands() then strips the PJL header, the initialisation line and
 * the trailer, leaving the drawing commands. Whole files are also compared with stored fixtures.
 * The remaining tests build the canvas themselves, to check its lifetime, its own mapping and file
 * errors. Where hp2xx is installed, the last test has it read a plot as an independent reader.
 */
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/hpploter.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const tdevicerect sheet{0, 0, 4000, 2800};
// The world window has the same numbers as the device sheet, so with a 1:1 mapping a world
// coordinate appears unchanged in the commands.
const tfloatrect sheetwindow = floatrect(0, 0, 4000, 2800);

std::string readfile(const fs::path &path)
{
    // Binary mode keeps the CRLF pairs as they are in the file. A file that cannot be opened gives
    // an empty string, not an error, so a comparison with expected text fails on its own.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writefile(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::vector<std::string> splitcrlf(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    // The rest after the last CRLF is kept even when it is empty: "a\r\nb\r\n" gives "a", "b" and
    // "". The tests rely on that final empty entry to show that the text ended with a line break,
    // and their loops leave it out.
    lines.push_back(text.substr(start));
    return lines;
}

const std::string entry = "\x1B%0B\r\n";
const std::string trailer = "\x1B%-12345X@PJL EOJ\r\n";

// The plotter commands: the lines after the entry line (in;PS..;SP1) up to the trailer.
std::string commands(const std::string &file)
{
    std::size_t start = file.find(entry);
    // The marker texts returned here and below match no expected command text, so a damaged file
    // shows up as a readable mismatch in the calling test.
    if (start == std::string::npos)
        return "<no entry>";
    // Starting the search behind the entry line finds the CRLF that closes the initialisation
    // line; the commands begin two characters later.
    start = file.find("\r\n", start + entry.size());
    std::size_t end = file.rfind(trailer);
    // The last condition protects the unsigned subtraction below: with the trailer before the
    // command start, the length would wrap round to a huge value.
    if (start == std::string::npos || end == std::string::npos || end < start + 2)
        return "<no trailer>";
    return file.substr(start + 2, end - start - 2);
}

// Gives each test an empty directory of its own, deleted afterwards, so that a test may count the
// files in it to find leftovers.
class HpploterTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = kvtest::uniquetempdir("kv_hpploter");
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A sheet of 4000 x 2800 plotter units showing the world 1:1 with y up the
    // sheet, as a plot job maps it; the clip window is the sheet.
    std::string plot(const std::function<void(Thpploter &)> &draw, double mapscale = 10000)
    {
        const fs::path file = dir / "plot.plt";
        Thpploter p(file.string(), sheet, sheetwindow, mapscale);
        // Replaces the canvas's own mapping, in which y runs the other way: there a y of 20 on
        // this 2800-high sheet is written as 2780.
        p.setmapping(1, 1, 0, 0);
        draw(p);
        // The target file gets the new plot only when the job is finished, so reading it before
        // this call would not show the drawing.
        p.done();
        return readfile(file);
    }

    void expectgolden(const std::string &name, const std::string &actual)
    {
        const fs::path golden = fs::path(KV_FIXTURES) / "hpgl" / name;
        // A missing fixture reads as an empty string and so counts as a difference from any real
        // plot.
        const std::string expected = readfile(golden);
        if (expected != actual) {
            // The differing output goes to a separate directory because TearDown deletes the
            // test's own one, and the file is needed to compare the two.
            const fs::path got = kvtest::uniquetempdir("kv_hpploter_actual") / name;
            writefile(got, actual);
            ADD_FAILURE() << name << " differs from " << golden << "; the output is in " << got;
        }
    }

    fs::path dir;
};

TEST_F(HpploterTest, EmptyPlotIsHeaderAndTrailer)
{
    const std::string file = plot([](Thpploter &) {});
    expectgolden("empty.plt", file);

    const auto lines = splitcrlf(file);
    ASSERT_EQ(lines.size(), 19u); // 15 PJL lines, entry, initialisation, trailer, nothing after
    EXPECT_EQ(lines[0], "\x1B%-12345X@PJL JOB NAME = \"JORB\"");
    EXPECT_EQ(lines[8], "@PJL SET PAPERLENGTH = 4000");
    EXPECT_EQ(lines[9], "@PJL SET PAPERWIDTH = 2800");
    EXPECT_EQ(lines[15], "\x1B%0B");
    EXPECT_EQ(lines[16], "in;PS4000,2800;SP1");
    EXPECT_EQ(lines[17], "\x1B%-12345X@PJL EOJ");
    EXPECT_EQ(lines[18], "");
}

TEST_F(HpploterTest, PaperSizeComesFromTheDeviceRectangleNotItsCorner)
{
    const fs::path file = dir / "offset.plt";
    {
        // The corners are shifted, but 4100 - 100 = 4000 and 2750 - (-50) = 2800, so the header
        // must show the same paper size as for a sheet at the origin.
        Thpploter p(file.string(), tdevicerect{100, -50, 4100, 2750}, sheetwindow, 5000);
        EXPECT_TRUE(p.printoutput());
        EXPECT_FALSE(p.nativecircle());
        EXPECT_EQ(p.currentcolor(), -1);
        EXPECT_EQ(p.penwidth(), 0);
        EXPECT_EQ(p.mapscale(), 5000);
        EXPECT_EQ(p.filename(), file.string());
    }
    // done was not called: leaving the block above destroys the canvas, and its destructor
    // finishes the file.
    const std::string text = readfile(file);
    EXPECT_NE(text.find("\r\n@PJL SET PAPERLENGTH = 4000\r\n@PJL SET PAPERWIDTH = 2800\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("\r\nin;PS4000,2800;SP1\r\n"), std::string::npos);

    // The name is an engine text (Windows-1251, "\\" separators).
    const std::string name = enginepath(dir) + "\\" + std::string("План.plt"_w);
    Thpploter(name, sheet, sheetwindow, 10000).done();
    // The file must exist under the UTF-8 form of the name, and being an empty plot of the same
    // sheet it must equal the fixture of the empty plot, whatever it is called.
    EXPECT_EQ(readfile(dir / cp1251::toutf8("План.plt"_w)),
              readfile(fs::path(KV_FIXTURES) / "hpgl" / "empty.plt"));
}

TEST_F(HpploterTest, CommandsArePackedIntoLinesOfAtMost80)
{
    const std::string file = plot([](Thpploter &p) {
        // Each move takes 11 characters, so seven make a line of 77 and an eighth would reach 88.
        // The other four form the second line, which the flush ends.
        for (int i = 0; i < 11; ++i)
            p.moveto(1234, 5678);
        p.flush(std::string("Номера"_w));
        // The line crosses y = 0 a third of the way along, at x = 10 + 20 / 3 = 16.67, written as
        // 17. Clipping swaps the ends, so drawing starts at 17,0. The lineto that follows is not
        // clipped and keeps its -5.
        p.line(10, 20, 30, -40); // clipped at the sheet's edge y = 0
        p.lineto(-5, 7);
        p.flush("");
        // Nothing is pending after the flush before it, so this one must not add an empty line.
        p.flush("");
    });
    expectgolden("packing.plt", file);
    const auto lines = splitcrlf(commands(file));
    // Three lines of commands and the empty entry after the last CRLF.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 77u);
    EXPECT_EQ(lines[1], "PU1234,5678PU1234,5678PU1234,5678PU1234,5678");
    EXPECT_EQ(lines[2], "PU17,0PD10,20PD-5,7");
    EXPECT_EQ(lines[3], "");
}

TEST_F(HpploterTest, PackingKeepsEveryCommandWhole)
{
    std::vector<std::string> sent;
    const fs::path file = dir / "long.plt";
    {
        Thpploter p(file.string(), sheet, sheetwindow, 10000);
        // The numbers vary in length, so that lines fill up to different widths and the limit of
        // 80 is met in many ways.
        for (int i = 0; i < 200; ++i) {
            std::string c =
                (i % 3 ? "PD" : "PU") + std::to_string(i * 37 % 1000) + "," + std::to_string(-i * i);
            if (i == 50)
                c = std::string(85, 'X'); // longer than a line: alone on its line
            sent.push_back(c);
            p.addcommand(c);
        }
        p.writeline();
        p.writeline(); // nothing pending: no empty line
        p.done();
    }
    const auto lines = splitcrlf(commands(readfile(file)));
    std::string joined, all;
    for (const auto &c : sent)
        all += c;
    // The last entry is the empty text after the final CRLF, so it is left out. Joining the others
    // must give back every command in its order, with nothing lost or doubled at a line break.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_FALSE(lines[i].empty()) << i;
        if (lines[i] != std::string(85, 'X')) {
            EXPECT_LE(lines[i].size(), 80u) << lines[i];
        }
        joined += lines[i];
    }
    EXPECT_EQ(joined, all);
    // A line is only ended when the next command would not fit.
    std::size_t next = 0;
    // Also leaves out the last real line, which writeline ended and not a lack of room.
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
        std::size_t used = 0, n = next;
        // Counts off whole commands until the line is used up; n then points at the first command
        // of the next line. That command together with this line must exceed 80, or the line was
        // ended too early.
        while (used < lines[i].size())
            used += sent[n++].size();
        EXPECT_GT(lines[i].size() + sent[n].size(), 80u) << i;
        next = n;
    }
}

TEST_F(HpploterTest, PenCommandsOnlyOnChange)
{
    // A change of width or colour ends the pending line and writes both values again, since PW and
    // PC go out together. setpenwidth returns the width it replaces, in world units and not the
    // millimetres written to the file.
    const std::string file = plot([](Thpploter &p) {
        EXPECT_EQ(p.setpenwidth(0), 0); // unchanged on a new canvas: nothing
        p.setcolor(-1);                 // unchanged: nothing
        p.moveto(1, 2);
        EXPECT_EQ(p.setpenwidth(2.5), 0); // 0.25 mm at 1:10000; white while no colour is set
        p.moveto(3, 4);
        p.setcolor(rgbcolor(255, 0, 0));
        p.setcolor(rgbcolor(255, 0, 0));
        // Setting the same width again writes nothing, but the call still returns the current 2.5.
        EXPECT_EQ(p.setpenwidth(2.5), 2.5);
        p.lineto(5, 6);
        p.setcolor(rgbcolor(0, 128, 255));
        EXPECT_EQ(p.setpenwidth(12.345), 2.5); // 1.2345 mm: two decimals
        p.setpenwidth(0.04);                   // 0.004 mm
    });
    expectgolden("pens.plt", file);
    EXPECT_EQ(commands(file), "PU1,2\r\n"
                              "PW0.25;PC1,255,255,255;PU3,4\r\n"
                              "PW0.25;PC1,255,0,0;PD5,6\r\n"
                              "PW0.25;PC1,0,128,255;\r\n"
                              "PW1.23;PC1,0,128,255;\r\n"
                              "PW0.00;PC1,0,128,255;\r\n");
}

TEST_F(HpploterTest, PenWidthFollowsTheMapScale)
{
    struct {
        double mapscale, width;
        const char *pen;
    } cases[] = {
        {10000, 2.5, "PW0.25;"},      {5000, 2.5, "PW0.50;"}, {25000, 10, "PW0.40;"}, {1000, 0.5, "PW0.50;"},
        {10000, 1234.5, "PW123.45;"}, {0, 1, "PW0.00;"}, // no scale: no width the plotter could not read
    };
    for (const auto &c : cases) {
        // The width in the file is width × 1000 / mapscale in millimetres: 10 at 1:25000 gives
        // 0.40. No colour is set here, so each case also writes the white pen.
        const std::string file = plot([&](Thpploter &p) { p.setpenwidth(c.width); }, c.mapscale);
        EXPECT_EQ(commands(file), std::string(c.pen) + "PC1,255,255,255;\r\n")
            << c.mapscale << " " << c.width;
    }
}

TEST_F(HpploterTest, PolygonsStartOnANewLineAndEndWithTheFill)
{
    const std::string file = plot([](Thpploter &p) {
        // Leaves a command pending, so that the polygon has a line to end before it starts its
        // own.
        p.moveto(1, 1);
        const tfloatpoint triangle[] = {{100, 100}, {300, 100}, {200, 250}};
        p.polygon(bsSolid, triangle, nullptr, rgbcolor(0, 255, 0));
        p.closedpolyline(triangle);
        p.polyline(triangle);
        // A zigzag of twelve points with coordinates of four digits: at about 11 characters a
        // point it needs more than 80 characters, so the fixture also covers a polygon longer than
        // one line.
        std::vector<tfloatpoint> ring;
        for (int i = 0; i < 12; ++i)
            ring.push_back({1000.0f + i * 100, 2000.0f - (i % 2) * 150});
        p.polygon(bsDiagCross, ring, nullptr, 0);
        // Polygons are not clipped: the plotter clips to its window.
        const tfloatpoint outside[] = {{-10, -10}, {5000, -10}, {5000, 3000}};
        p.polygon(bsClear, outside, nullptr, 0);
    });
    expectgolden("polygons.plt", file);
    const auto lines = splitcrlf(commands(file));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "PU1,1");
    // PM0 opens the polygon definition after the move to the first point, PM2 closes it, and the
    // fill command FP comes last, once the outline is complete.
    EXPECT_EQ(lines[1].rfind("PU100,100PM0PD300,100PD200,250PM1;PM2FT10,100FP", 0), 0u) << lines[1];
}

TEST_F(HpploterTest, ClosedPolylineIsFourCommands)
{
    // Three points give a move, two draws and a closing draw back to the first point; the open
    // polyline below stops after the second draw.
    const tfloatpoint points[] = {{10, 20}, {30, 40}, {50, 5}};
    EXPECT_EQ(commands(plot([&](Thpploter &p) { p.closedpolyline(points); })),
              "PU10,20PD30,40PD50,5PD10,20\r\n");
    EXPECT_EQ(commands(plot([&](Thpploter &p) { p.polyline(points); })), "PU10,20PD30,40PD50,5\r\n");
}

TEST_F(HpploterTest, EmptyPointListsWriteNothing)
{
    // The move shows that the canvas does write; the three calls without points must add nothing,
    // neither a command nor the line break that a polygon otherwise starts with.
    EXPECT_EQ(commands(plot([](Thpploter &p) {
                  p.moveto(7, 7);
                  p.polyline({});
                  p.closedpolyline({});
                  p.polygon(bsSolid, {}, nullptr, 0);
              })),
              "PU7,7\r\n");
}

TEST_F(HpploterTest, ClippedShapes)
{
    // Each case runs on a fresh canvas and lists the exact commands expected. Shapes wholly
    // outside the sheet write nothing, while a point or line end exactly on the edge still counts
    // as inside.
    struct {
        const char *name;
        std::function<void(Thpploter &)> draw;
        const char *expected;
    } cases[] = {
        {"line left of the sheet", [](Thpploter &p) { p.line(-100, 10, -1, 500); }, ""},
        {"line across the sheet", [](Thpploter &p) { p.line(-1000, 1400, 5000, 1400); },
         "PU4000,1400PD0,1400\r\n"}, // the clipping swaps the ends
        {"line ending on the edge", [](Thpploter &p) { p.line(4000, 10, 3000, 10); },
         "PU4000,10PD3000,10\r\n"},
        {"point outside", [](Thpploter &p) { p.point(-0.5, 10); }, ""},
        {"point on the edge, radius from the pen width",
         [](Thpploter &p) {
             // Clipping works on world coordinates: x = 4000 lies on the edge of the window,
             // although it is plotted at 4000 × 40 = 160000. The radius is half the pen width on
             // the device, 2.5 × 40 / 2 = 50.
             p.setmapping(40, 40, 0, 0);
             p.setpenwidth(2.5);
             // Ends the line with the pen commands, so that the point stands on a line of its own
             // in the expected text.
             p.writeline();
             p.point(4000, 0);
         },
         "PW0.25;PC1,255,255,255;\r\nPU160000,0CI50,10\r\n"},
        {"circle outside", [](Thpploter &p) { p.circle(-20, -20, 10); }, ""},
        {"arc outside", [](Thpploter &p) { p.arc(4100, 100, 99, 0, 90); }, ""},
        {"native circle",
         [](Thpploter &p) {
             // In this mode the circle is one CI command instead of segments. Centre and radius
             // are both scaled: 10.25 × 2 = 20.5, written as 20.
             p.setnativecircle(true);
             p.setmapping(2, 2, 0, 0);
             p.circle(100, 100, 10.25);
         },
         "PU200,200CI20,10\r\n"},
        {"rectangle cut to the sheet", [](Thpploter &p) { p.rectangle(floatrect(-100, 100, 200, 3000)); },
         "PU0,100PD0,2800PD200,2800PD200,100PD0,100\r\n"},
        {"frame rectangle outside", [](Thpploter &p) { p.framerect(floatrect(4001, 0, 4100, 10)); }, ""},
        {"frame rectangle", [](Thpploter &p) { p.framerect(floatrect(1, 2, 3, 4)); },
         "PU1,2PD1,4PD3,4PD3,2PD1,2\r\n"},
        {"fill and pen mode write nothing",
         [](Thpploter &p) {
             p.fillrect(floatrect(0, 0, 100, 100));
             p.setpenmode(pmNotXor);
         },
         ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(commands(plot(c.draw)), c.expected) << c.name;
}

TEST_F(HpploterTest, OutlineGoesThroughThePlotterLines)
{
    // Not replaced: four clipped lines, each pen-up and pen-down.
    EXPECT_EQ(commands(plot([](Thpploter &p) { p.rectoutline(floatrect(10, 20, 30, 40)); })),
              "PU10,20PD10,40PU10,40PD30,40PU30,40PD30,20PU30,20PD10,20\r\n");
}

TEST_F(HpploterTest, CirclesAndArcsAreSegments)
{
    const std::string circle = commands(plot([](Thpploter &p) { p.circle(2000, 1000, 500); }));
    // A move to the start, then 36 clipped lines.
    std::string all;
    // Joins the packed lines, because the prefix checked below need not lie on one line.
    for (const auto &l : splitcrlf(circle))
        all += l;
    // Each segment spans 10 degrees: the first ends at 2000 + 500 × cos 10° = 2492 and 1000 + 500
    // × sin 10° = 1087. The start appears twice, once for the opening move and once for the first
    // line.
    EXPECT_EQ(all.rfind("PU2500,1000PU2500,1000PD2492,1087", 0), 0u) << all;
    std::size_t pu = 0, pd = 0;
    for (std::size_t at = 0; (at = all.find('P', at)) != std::string::npos; ++at) {
        pu += all.compare(at, 2, "PU") == 0;
        pd += all.compare(at, 2, "PD") == 0;
    }
    // One pen-up for the opening move and one for each of the 36 lines.
    EXPECT_EQ(pu, 37u);
    EXPECT_EQ(pd, 36u);
    EXPECT_EQ(all.substr(all.size() - 11), "PD2500,1000");

    // 350 to 10 degrees passes through 0 on the right of the centre.
    const std::string arc = commands(plot([](Thpploter &p) { p.arc(2000, 1000, 500, 350, 10); }));
    // The start at 350 degrees lies below the centre: 1000 - 500 × sin 10° = 913.
    EXPECT_EQ(arc.rfind("PU2492,913", 0), 0u) << arc;
    EXPECT_NE(arc.find("PD2500,1000"), std::string::npos) << arc;
}

TEST_F(HpploterTest, InputWindows)
{
    const std::string file = plot([](Thpploter &p) {
        // Leaves a command pending; setting the window must end that line first, so that the move
        // is written before the IW command.
        p.moveto(1, 1);
        p.setwindow(floatrect(10, 20, 300, 400));
        p.moveto(2, 2);
        p.resetwindow();
    });
    EXPECT_EQ(commands(file), "PU1,1\r\nIW 10,20,300,400;PU2,2\r\nIW;\r\n");

    // With the canvas's own mapping (y down the device) the corners come out as given.
    const fs::path path = dir / "w.plt";
    {
        Thpploter p(path.string(), sheet, sheetwindow, 10000);
        p.setwindow(floatrect(10, 20, 300, 400));
    }
    // The canvas's own mapping turns y into 2800 - y: 20 becomes 2780 and 400 becomes 2400, while
    // x stays as it is.
    EXPECT_EQ(commands(readfile(path)), "IW 10,2780,300,2400;\r\n");
}

TEST_F(HpploterTest, NumbersIgnoreTheLocale)
{
    // Groups digits in threes with a blank and uses a decimal comma. In HP-GL the comma separates
    // parameters, so 1234,57 would be read as two numbers.
    struct commapunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return ' '; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale object owns the facet and deletes it. The setting holds for the whole process, so
    // both ways out of the block below restore it; otherwise later tests would run with the comma.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new commapunct));
    std::string file;
    try {
        file = plot([](Thpploter &p) {
            p.setpenwidth(12345.678);
            p.moveto(123456, -98765);
        });
    } catch (...) {
        std::locale::global(previous);
        throw;
    }
    std::locale::global(previous);
    // The pen width is 12345.678 × 1000 / 10000 = 1234.5678 mm, shown with two decimals and no
    // grouping.
    EXPECT_EQ(commands(file), "PW1234.57;PC1,255,255,255;PU123456,-98765\r\n");
}

TEST_F(HpploterTest, TargetIsReplacedOnlyWhenThePlotIsDone)
{
    const fs::path file = dir / "old.plt";
    writefile(file, "old plot");
    {
        Thpploter p(file.string(), sheet, sheetwindow, 10000);
        p.moveto(1, 2);
        // While the canvas is open, the earlier plot must still be complete under its name.
        EXPECT_EQ(readfile(file), "old plot");
    } // freed without done: finished all the same
    // This canvas keeps its own mapping, so y = 2 is written as 2800 - 2 = 2798.
    EXPECT_EQ(commands(readfile(file)), "PU1,2798\r\n");
    // One entry in the directory means that the temporary file is gone too.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // A plot abandoned by an error leaves the earlier file and no temporary one.
    writefile(file, "old plot");
    try {
        Thpploter p(file.string(), sheet, sheetwindow, 10000);
        p.moveto(1, 2);
        // The canvas is destroyed while the exception unwinds the block. In that case the
        // destructor must drop the plot, unlike the normal end of scope above, where it finishes
        // the file.
        throw std::runtime_error("painting failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(readfile(file), "old plot");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // done twice, and drawing after done, change nothing.
    const fs::path other = dir / "twice.plt";
    Thpploter p(other.string(), sheet, sheetwindow, 10000);
    p.done();
    const std::string once = readfile(other);
    p.moveto(5, 5);
    p.done();
    EXPECT_EQ(readfile(other), once);
}

TEST_F(HpploterTest, FileErrorsAreRaised)
{
    // The folder does not exist, so the constructor itself throws; the error does not wait until
    // done.
    EXPECT_THROW(Thpploter((dir / "missing" / "a.plt").string(), sheet, sheetwindow, 10000), tgeneralerror);
    // The target cannot be replaced: a folder stands in its place.
    fs::create_directories(dir / "taken.plt" / "x");
    // Opening succeeds although the name is taken, because the output first goes to a temporary
    // file beside the target. The conflict appears only when done tries to put that file in place.
    Thpploter p((dir / "taken.plt").string(), sheet, sheetwindow, 10000);
    EXPECT_THROW(p.done(), tgeneralerror);
    // The failed done must also remove the temporary file, which has the target's name with
    // ".tmp~" added.
    EXPECT_FALSE(fs::exists(dir / "taken.plt.tmp~"));
}

// hp2xx reads the HP-GL/2 part of the job: the bytes between the entry
// sequence and the job's end.
TEST_F(HpploterTest, PlotIsReadByHp2xx)
{
    const char *hp2xx = "/usr/bin/hp2xx";
    if (!fs::exists(hp2xx))
        GTEST_SKIP() << "hp2xx is not installed; the plot file is not checked by an outside reader";

    const std::string file = plot(
        [](Thpploter &p) {
            p.setmapping(1, 1, 0, 0);
            p.setcolor(rgbcolor(200, 0, 0));
            p.setpenwidth(3.5);
            // The lines run from x = 100 to 3610 and end between y = 2600 and 1430, all on the
            // sheet, so clipping drops none and the count stays 40.
            for (int i = 0; i < 40; ++i)
                p.line(100 + i * 90, 100, 100 + i * 90, 2600 - i * 30); // 40 vectors
            p.setcolor(rgbcolor(0, 0, 200));
            p.circle(2000, 1400, 400);                      // 36
            p.rectangle(floatrect(3500, 2000, 3900, 2700)); // 4
            const tfloatpoint zigzag[] = {{200, 2700}, {400, 2750}, {600, 2700}, {800, 2750}};
            p.polyline(zigzag);       // 3
            p.closedpolyline(zigzag); // 4
            // The window covers the whole sheet, so the reader meets the IW commands without
            // losing any vector to them.
            p.setwindow(floatrect(0, 0, 4000, 2800));
            const tfloatpoint area[] = {{1000, 300}, {1600, 300}, {1600, 900}, {1000, 900}, {1300, 600}};
            p.polygon(bsSolid, area, nullptr, 0); // 5 edges once closed
            p.resetwindow();
        },
        10000);

    const std::size_t start = file.find(entry);
    const std::size_t end = file.rfind("\x1B%-12345X");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string hpgl = file.substr(start + entry.size(), end - start - entry.size());
    // An escape character here would mean that printer control sequences had slipped in among the
    // plot commands.
    ASSERT_EQ(hpgl.find('\x1B'), std::string::npos);
    writefile(dir / "plot.hpgl", hpgl);

    // Vectors without filling: one "#PD" per drawn vector.
    const std::string gpt = (dir / "plot.gpt").string();
    const std::string log = (dir / "gpt.log").string();
    const std::string in = (dir / "plot.hpgl").string();
    // The paths are quoted for the shell, and both output streams go to the log, which is shown if
    // the command fails.
    ASSERT_EQ(
        std::system(
            (std::string(hp2xx) + " -n -m gpt -f '" + gpt + "' '" + in + "' >'" + log + "' 2>&1").c_str()),
        0)
        << readfile(log);
    const std::string messages = readfile(log);
    EXPECT_NE(messages.find("HPGL command(s) ignored: 0"), std::string::npos) << messages;
    EXPECT_NE(messages.find("Unexpected event(s):  0"), std::string::npos) << messages;
    // Matches "Error" as well as "error".
    EXPECT_EQ(messages.find("rror"), std::string::npos) << messages;
    const std::string vectors = readfile(gpt);
    std::size_t count = 0;
    for (std::size_t at = 0; (at = vectors.find("#PD", at)) != std::string::npos; at += 3)
        ++count;
    // The terms follow the order of drawing: lines, circle, rectangle, open polyline, closed
    // polyline and polygon, 92 vectors in all.
    EXPECT_EQ(count, 40u + 36 + 4 + 3 + 4 + 5);

    // Filled, as a picture: something is drawn on the page.
    const std::string eps = (dir / "plot.eps").string();
    const std::string epslog = (dir / "eps.log").string();
    ASSERT_EQ(
        std::system(
            (std::string(hp2xx) + " -m eps -f '" + eps + "' '" + in + "' >'" + epslog + "' 2>&1").c_str()),
        0)
        << readfile(epslog);
    const std::string picture = readfile(eps);
    EXPECT_NE(picture.find("%%BoundingBox"), std::string::npos);
    EXPECT_NE(picture.find(" D "), std::string::npos);
}

} // namespace
