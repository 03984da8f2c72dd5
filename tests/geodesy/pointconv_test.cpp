// The point list's conversion between coordinate systems: rows in, the
// converted columns out; the page's button states for pairs of systems; the
// readers and writers chosen by the file dialogs' filters.
#include "geodesy/pointconv.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "geodesy/csystem.h"
#include "geodesy/gpsfiles.h"
#include "geodesy/transtable.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Literals of the tables are UTF-8; the list holds Windows-1251.
std::string w(std::string_view utf8)
{
    return cp1251::fromutf8(utf8);
}

// Back to UTF-8, so that texts taken from the list can be compared with the literals below and
// read in a failure message.
std::string u(const std::string &win)
{
    return cp1251::toutf8(win);
}

// One point as the user types it. fill() passes x and y through w() but copies the name as it
// stands, so names have to stay plain ASCII.
struct tin {
    const char *name, *x, *y;
};
// Columns 4, 5 and 6 of a row, as UTF-8.
struct tout {
    std::string x, y, comment;
    // Equality is that of the exact texts: the blanks that pad a converted number count, so "
    // 4711231.452" and "4711231.452" differ.
    bool operator==(const tout &) const = default;
};
// gtest finds this operator beside the type and prints rows with it; the bars and brackets make
// leading blanks visible.
std::ostream &operator<<(std::ostream &os, const tout &o)
{
    return os << "[" << o.x << "|" << o.y << "|" << o.comment << "]";
}

// Row 0 holds the headings, so n points need n + 1 rows and point i goes to row i. Columns 4 to 6
// are not written here: a list reused by the next case can still hold the previous results until
// convertpoints replaces them.
void fill(tpointlist &list, const std::vector<tin> &rows)
{
    list.setrowcount(int(rows.size()) + 1);
    for (int r = 1; r <= int(rows.size()); ++r) {
        const tin &in = rows[std::size_t(r - 1)];
        list.setcell(1, r, in.name);
        list.setcell(2, r, w(in.x));
        list.setcell(3, r, w(in.y));
    }
}

// Starts below the headings, so element 0 is the point in row 1.
std::vector<tout> results(const tpointlist &list)
{
    std::vector<tout> out;
    for (int r = 1; r < list.rowcount(); ++r)
        out.push_back({u(list.cell(4, r)), u(list.cell(5, r)), u(list.cell(6, r))});
    return out;
}

// Each test gets a fresh list, but the cases inside one test share it.
class PointConversion : public ::testing::Test
{
  protected:
    void SetUp() override { startcoordsystems(); }
    tpointlist list;
};

// source, target and geo are passed on in this order as the tpointsystems of the run; geo asks for
// latitude and longitude in place of plane coordinates. expected has one entry for each entry of
// rows.
struct tconvcase {
    const char *name;
    int32_t source, target;
    bool geo;
    std::vector<tin> rows;
    std::vector<tout> expected;
};

// The leading blank belongs to the text. It stays UTF-8 because it is compared with what u()
// returns.
const char *const failed = " грешка";

TEST_F(PointConversion, RowsInConvertedColumnsOut)
{
    // The two points lie at 42°30' north, 23°30' and 24°30' east. The first is 2.5 degrees east of
    // zone 34's meridian (21) and 3.5 west of zone 35's (27), the second the reverse. Their
    // eastings therefore mirror about 500000: 705421.124 + 294578.876 and 787597.313 + 212402.687
    // both give 1000000. The same four numbers thus serve as input and as expectation throughout
    // these tests.
    const tconvcase cases[] = {
        {"zone change of plane coordinates",
         csutm34,
         csutm35,
         false,
         {{"1", "4708321.810", "705421.124"}, {"2", " 4711231.452 ", "787597.313"}},
         {{"  4711231.452", "   212402.687", "35"}, {"  4708321.810", "   294578.876", "35"}}},
        {"plane coordinates as latitude and longitude in their own zone",
         csutm35,
         csutm35,
         true,
         {{"1", "4708321.810", "294578.876"}},
         {{"42°30'00.0000\"", "24°30'00.0000\"", "35"}}},
        {"plane coordinates into the other zone as latitude and longitude",
         csutm34,
         csutm35,
         true,
         {{"1", "4708321.810", "705421.124"}},
         {{"42°30'00.0000\"", "23°30'00.0000\"", "35"}}},
        {"geographic rows all in the zone of the first",
         csutm34,
         csutm34,
         false,
         {{"1", "42°30'00\"", "23°30'00\""}, {"2", "42°30", "24 30"}},
         {{"  4708321.810", "   705421.124", "34"}, {"  4711231.452", "   787597.313", "34"}}},
        {"geographic rows carried from their zone into the target",
         csutm34,
         csutm35,
         false,
         {{"1", "42°30'00\"", "23°30'00\""}, {"2", "42°30'", "24°30'"}},
         {{"  4711231.452", "   212402.687", "35"}, {"  4708321.810", "   294578.876", "35"}}},
        {"outside the area of the transformation: converted, and said so",
         cs1950z8,
         csutm34,
         false,
         {{"in", "4700000", "8500000"},
          {"south", "4500000", "8500000"},
          {"east", "4700000", "8900000"},
          {"both", "4950000", "8300000"}},
         {{"*", "", "34"},
          {"*", "", "x  извън областта"},
          {"*", "", "y извън областта"},
          {"*", "", "x y извън областта"}}},
    };
    for (const tconvcase &c : cases) {
        SCOPED_TRACE(c.name);
        fill(list, c.rows);
        convertpoints(list, {c.source, c.target, c.geo});
        const std::vector<tout> got = results(list);
        // A copy, since the "*" entries are filled in from the actual result below.
        std::vector<tout> expected = c.expected;
        // Has to stop the test on a mismatch, as the loop indexes both vectors by the same i.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // "*": converted, the digits not being the subject.
            if (expected[i].x == "*" && !got[i].x.empty() && !got[i].y.empty())
                expected[i].x = got[i].x, expected[i].y = got[i].y;
            // For a "*" row this still checks the comment. If either converted column came out
            // empty, the "*" was left in place and the comparison fails here.
            EXPECT_EQ(got[i], expected[i]) << "row " << i + 1;
        }
    }
}

TEST_F(PointConversion, FailedRowsAreMarkedAndKeepNothingOld)
{
    // Several inputs hold the letter O where a zero belongs, as in "47OOOOO" and "42°3O'". Good
    // rows stand next to bad ones: the fifth row of the first case converts after four refusals,
    // so one failure does not end the run. A comma as decimal sign and a latitude of 142 degrees
    // are refused too.
    const tconvcase cases[] = {
        {"numbers that do not read",
         csutm34,
         csutm35,
         false,
         {{"1", "47OOOOO", "500000"},
          {"2", "4700000", ""},
          {"3", "", ""},
          {"4", "4700000,5", "500000"},
          {"5", "4708321.810", "705421.124"}},
         {{"", "", failed},
          {"", "", failed},
          {"", "", failed},
          {"", "", failed},
          {"  4711231.452", "   212402.687", "35"}}},
        {"angles that do not read",
         csutm34,
         csutm34,
         false,
         {{"1", "42°30'00\"", "23°30'00\""},
          {"2", "42°3O'", "23°30'"},
          {"3", "42°30'", "x23"},
          {"4", "°30'", "23"},
          {"5", "142°", "23"}},
         {{"  4708321.810", "   705421.124", "34"},
          {"", "", failed},
          {"", "", failed},
          {"", "", failed},
          {"", "", failed}}},
        // UTM zones 33 and 36 are no systems of the table; the zone of a
        // refused row is not carried to the next.
        {"zones the table lacks",
         csutm34,
         csutm34,
         false,
         {{"1", "42°30'", "15°"}, {"2", "42°30'", "30°"}, {"3", "42°30'", "24°30'"}},
         {{"", "", failed}, {"", "", failed}, {"  4711231.452", "   787597.313", "34"}}},
        // From the zone of the point there is no way into the target.
        {"no transformation from the zone of the point",
         cs1930z8,
         cs1930z8,
         false,
         {{"1", "42°30'", "23°30'"}},
         {{"", "", failed}}},
    };
    for (const tconvcase &c : cases) {
        SCOPED_TRACE(c.name);
        fill(list, c.rows);
        // What an earlier run left must not survive a row that fails now.
        for (int r = 1; r < list.rowcount(); ++r) {
            // Looks like a genuine result, so a failing row that is merely marked but not emptied
            // compares unequal to the two empty texts expected.
            list.setcell(4, r, "  4000000.000");
            list.setcell(5, r, "   400000.000");
            list.setcell(6, r, "34");
        }
        convertpoints(list, {c.source, c.target, c.geo});
        // Whole vectors are compared, which covers the number and order of the rows as well as
        // their texts.
        EXPECT_EQ(results(list), c.expected);
    }
}

TEST_F(PointConversion, AFailedGeographicRowTakesNothingFromTheRowBefore)
{
    // Row 2 has an unreadable latitude but the same good longitude as row 1. Had the latitude of
    // row 1 been carried over, row 2 would show 4711231.452 and 212402.687 instead of empty texts.
    fill(list, {{"1", "42°30'", "23°30'"}, {"2", "42°3O'", "23°30'"}});
    convertpoints(list, {csutm34, csutm35, false});
    EXPECT_EQ(results(list)[1], (tout{"", "", failed}));
}

TEST_F(PointConversion, NewCoordinatesBecomeTheOldOnesForASecondRun)
{
    fill(list, {{"1", "4708321.810", "705421.124"}});
    convertpoints(list, {csutm34, csutm35, false});
    // Copies the results over the input columns, so the second run starts from the texts of the
    // first, already rounded to millimetres, and still returns the original digits.
    newtoold(list);
    EXPECT_EQ(list.cell(2, 1), "  4711231.452");
    convertpoints(list, {csutm35, csutm34, false});
    EXPECT_EQ(results(list)[0], (tout{"  4708321.810", "   705421.124", "34"}));
    // Exchanges the input columns 2 and 3. They still hold the zone 35 values, because the second
    // conversion wrote its zone 34 results to columns 4 and 5.
    swapxy(list);
    EXPECT_EQ(list.cell(2, 1), "   212402.687");
    EXPECT_EQ(list.cell(3, 1), "  4711231.452");
    addpoint(list);
    // Headings, the one converted point and the new empty row.
    ASSERT_EQ(list.rowcount(), 3);
    EXPECT_EQ(list.cell(2, 2), "");
}

TEST_F(PointConversion, ButtonsFollowTheTwoSystems)
{
    // ticked is the state of the geographic box; geoallowed, points and map are the answers
    // expected. In these cases geoallowed goes with the target: it holds for the csutm zones even
    // when the source is undefined and nothing can be converted.
    struct tcase {
        int32_t source, target;
        bool ticked;
        bool geoallowed, points, map;
        const char *whynot; // the start of the reason; empty when it converts
    } cases[] = {
        {csutm34, csutm35, false, true, true, true, ""},
        {csutm35, csutm35, true, true, true, true, ""},
        {cs1950z8, csutm34, true, true, true, true, ""},
        {csutm34, cs2005cad, false, false, true, true, ""},
        // The 2005 UTM zones have no geographic results here.
        {cs2005z34, cs2005z34, true, false, true, true, ""},
        {csutm34, cs1930z8, false, false, false, false,
         "Няма трансформация от Булреф89 UTM 21(6) зона 34 към 1930"},
        {cs1970k3, cs1930z8, false, false, false, false, "Няма коефициенти за трансформация от 1970 зона K3"},
        {csundefined, csutm34, true, true, false, false, "Няма трансформация от Недефинирана към Булреф89"},
        // Entries that have a method and still yield nothing.
        {cs1970k3, cs2005cad, false, false, false, false,
         "Няма трансформация от 1970 зона K3 към 2005 Кадастрална"},
        {cs1930z8, cs2005cad, false, false, false, false,
         "Няма трансформация от 1930 24(3) зона 8 осн. меридиан 24 към 2005 Кадастрална. Няма трансформация "
         "от "
         "1930 24(3) зона 8 осн. меридиан 24 към Булреф89"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " -> " + std::to_string(c.target));
        const tpointsystems s{c.source, c.target, c.ticked};
        EXPECT_EQ(s.transform(), transtables().cell(c.source, c.target));
        EXPECT_EQ(s.geographicallowed(), c.geoallowed);
        // A tick counts only where geographic results are allowed: cs2005z34 into itself is ticked
        // and still gives plane coordinates.
        EXPECT_EQ(s.geographic(), c.geoallowed && c.ticked);
        EXPECT_EQ(s.canconvertpoints(), c.points);
        EXPECT_EQ(s.canconvertmap(), c.map);
        // An empty prefix matches anything, so for the convertible pairs it is the next check that
        // proves there is no reason given.
        EXPECT_TRUE(u(s.whynot()).starts_with(c.whynot)) << u(s.whynot());
        // The reason is empty exactly when points can be converted, so the page can't refuse
        // without saying why.
        EXPECT_EQ(s.whynot().empty(), c.points);
    }
}

TEST(PointAngles, ReadOrRefused)
{
    // The first text gives 42 + 30/60 + 36/3600 = 42.51. Blanks may replace the signs, and minutes
    // and seconds may be left out, but degrees may not. A decimal point is accepted, a comma is
    // not.
    struct tcase {
        const char *text;
        bool reads;
        double degrees;
    } cases[] = {
        {"42°30'36\"", true, 42.51},
        {" 42 30 ", true, 42.5},
        {"42.25", true, 42.25},
        {"42°", true, 42},
        {"42° 30' ", true, 42.5},
        {"42°30'00.0000\"", true, 42.5},
        {"", false, 0},
        {"°30'", false, 0},
        {"42°3O'", false, 0},
        {"42°30'1x\"", false, 0},
        {"4,2", false, 0},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.text);
        double d = -1;
        EXPECT_EQ(readangle(w(c.text), d), c.reads);
        // The 0 of the refused cases is a filler; what readangle leaves in d after a refusal is
        // not checked here.
        if (c.reads) {
            EXPECT_NEAR(d, c.degrees, 1e-12);
        }
    }
}

class PointFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        startcoordsystems();
        dir = kvtest::uniquetempdir("kv_pointconv");
        // Clears what may be left under this name, so that no test reads the files of another run.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    tscriptedasker asker;
    // Declared after asker, whose address it holds, so it is destroyed first.
    taskerscope scope{&asker};
};

TEST_F(PointFiles, SaveNamesTakeTheExtensionOfTheFilter)
{
    // Only the last extension is replaced: "p.a.b" becomes "p.a.txt". A dot in a folder name is no
    // extension, so "/d.x/points" just gains ".geo". Filters 1, 5 and 6 share ".txt", so the name
    // alone does not tell which layout a file has.
    struct tcase {
        const char *name;
        int32_t filter;
        const char *saved;
    } cases[] = {
        {"/d/points", 1, "/d/points.txt"},     {"/d/points.txt", 2, "/d/points.wpt"},
        {"/d.x/points", 3, "/d.x/points.geo"}, {"/d/points.TXT", 4, "/d/points.kpt"},
        {"/d/p.a.b", 5, "/d/p.a.txt"},         {"/d/p", 6, "/d/p.txt"},
        {"/d/p.txt", 7, "/d/p.cod"},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(pointsavename(c.name, c.filter), c.saved) << c.name << " " << c.filter;
}

// What a save filter writes, the matching open filter reads back: the
// converted coordinates of the list become the read ones.
TEST_F(PointFiles, EachWriterIsReadBackByItsReader)
{
    // The save and open dialogs number their filters separately: the .kpt file is 4 for saving and
    // 2 for opening, the .cod file 7 and 8. A filter added to one dialog may need its pair
    // corrected here.
    struct tcase {
        int32_t save, open;
        const char *file;
    } cases[] = {
        {1, 1, "n.txt"}, {4, 2, "k.kpt"}, {5, 5, "w.txt"}, {6, 6, "l.txt"}, {7, 8, "b.cod"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.file);
        tpointlist out;
        out.combobox1 = out.combobox2 = utm35position;
        out.setrowcount(3);
        const char *names[] = {"11", "12"};
        const char *xs[] = {"  4708321.810", "  4700000.125"};
        const char *ys[] = {"   294578.876", "   400000.500"};
        for (int r = 1; r <= 2; ++r) {
            out.setcell(1, r, names[r - 1]);
            out.setcell(4, r, xs[r - 1]);
            out.setcell(5, r, ys[r - 1]);
            out.setcell(6, r, "35");
        }
        const std::string name = pointsavename((dir / c.file).string(), c.save);
        ASSERT_TRUE(writepoints(out, c.save, name));
        tpointlist in;
        ASSERT_TRUE(readpoints(in, c.open, name));
        ASSERT_EQ(in.rowcount(), 3);
        // Files of GPS receivers hold latitude and longitude: converted back
        // into the zone, they give the coordinates written.
        const bool geographic = in.geographicrow(1);
        if (geographic)
            convertpoints(in, {csutm35, csutm35, false});
        // Converted rows have X in column 4, files with plane coordinates are read straight into
        // column 2; Y is in the column after it either way.
        const int xcol = geographic ? 4 : 2;
        for (int r = 1; r <= 2; ++r) {
            EXPECT_EQ(trimtext(in.cell(1, r)), names[r - 1]);
            double x = 0, y = 0;
            ASSERT_TRUE(readnumber(trimtext(in.cell(xcol, r)), x)) << in.cell(xcol, r);
            ASSERT_TRUE(readnumber(trimtext(in.cell(xcol + 1, r)), y)) << in.cell(xcol + 1, r);
            // Plane files lose at most the rounding to the written digits, hence about a
            // millimetre. Geographic ones also go through rounded angles and back through the
            // projection, hence 5 mm.
            EXPECT_NEAR(x, std::stod(xs[r - 1]), geographic ? 0.005 : 0.0011);
            EXPECT_NEAR(y, std::stod(ys[r - 1]), geographic ? 0.005 : 0.0011);
        }
    }
    // Neither writing nor reading put a message to the user in any of the cases.
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(PointFiles, AWptNameGetsTheGarminWriterWhateverTheFilter)
{
    // A new list already has one point row, so no row count is set.
    tpointlist out;
    out.combobox2 = utm35position;
    out.setcell(1, 1, "1");
    out.setcell(4, 1, "  4708321.810");
    out.setcell(5, 1, "   294578.876");
    out.setcell(6, 1, "35");
    const std::string wpt = (dir / "g.WPT").string(), txt = (dir / "g.txt").string();
    // Filter 1 would by itself mean a plain .txt layout. The upper-case extension shows that the
    // name is matched without regard to case.
    ASSERT_TRUE(writepoints(out, 1, wpt));
    ASSERT_TRUE(savefilewpt(out, txt));
    // Binary, so that line ends are compared as written.
    std::ifstream a(wpt, std::ios::binary), b(txt, std::ios::binary);
    std::stringstream sa, sb;
    sa << a.rdbuf();
    sb << b.rdbuf();
    EXPECT_EQ(sa.str(), sb.str());
    // Two empty files would be equal as well.
    EXPECT_FALSE(sa.str().empty());
}

} // namespace
