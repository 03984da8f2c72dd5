/*
 * Checks the readers and writers of several GPS text formats against exact file contents and list
 * cells. Readers put a file's coordinates into columns 2 and 3 of a point list, and writers take
 * the converted ones from columns 4 and 5, so a round trip needs a second list or a look at the
 * file. Messages to the user go to a scripted asker, where the tests read them. The fixture gives
 * each test an empty directory, a new list and a count of the systemschanged calls.
 */
#include "geodesy/gpsfiles.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "geodesy/csystem.h"
#include "geodesy/projection.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Makes a std::string of a literal, so that expected messages can be joined with +.
std::string w(std::string_view text)
{
    return std::string(text);
}

using trows = std::vector<std::string>;

class GpsFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The projection table has to be ready before the tests use ellipsoids and UTM zones.
        initcoordsystems();
        dir = kvtest::uniquetempdir("kv_gpsfiles");
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The callback belongs to the list object, so a test that assigns a new list has to set it
        // again.
        list.systemschanged = [this] { ++changes; };
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const std::string &name, const std::string &text)
    {
        // Binary mode keeps the \r\n pairs and the single bytes above 127 as written. The
        // temporary stream closes at the end of this statement, so the file is complete before a
        // reader opens it.
        std::ofstream(dir / name, std::ios::binary) << text;
        return path(name);
    }
    std::string path(const std::string &name) const { return (dir / name).string(); }
    std::string read(const std::string &name)
    {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Rows 1.. as "name|X|Y".
    trows rows() const
    {
        trows out;
        // Row 0 is the heading and is included in rowcount, so a list with n points has n + 1
        // rows.
        for (int r = 1; r < list.rowcount(); ++r)
            out.push_back(list.cell(1, r) + "|" + list.cell(2, r) + "|" + list.cell(3, r));
        return out;
    }
    // Points to write: name, converted X and Y, comment.
    void fill(const std::vector<std::array<std::string, 4>> &points)
    {
        // The first value goes to column 1 and the next three to columns 4, 5 and 6. Columns 2 and
        // 3 stay empty, so a writer that used the source coordinates by mistake would be caught.
        list.setrowcount(static_cast<int>(points.size()) + 1);
        for (int r = 1; r <= static_cast<int>(points.size()); ++r)
            for (int c = 0; c < 4; ++c)
                list.setcell(c == 0 ? 1 : c + 3, r,
                             points[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c)]);
    }

    fs::path dir;
    // The asker is declared before the scope that points to it, and is therefore destroyed after
    // it.
    tscriptedasker asker;
    taskerscope scope{&asker};
    tpointlist list;
    int changes = 0;
};

// The list's angle texts.
std::string dms(const char *text)
{
    // In code page 1251 the degree sign is one byte, while in this UTF-8 source it takes two, so
    // the text must be converted before it is compared with cells.
    return cp1251::fromutf8(text);
}

} // namespace

TEST_F(GpsFiles, WaypointPlusRead)
{
    // The second field decides how the numbers are read. In DMS, 42.30123456 packs degrees,
    // minutes and seconds: 42°30'12.3456". In D, 42.5 is plain degrees, and in DM, 42.3030 is 42°
    // and 30.30 minutes, so 42°30'18". UTM rows carry the easting first, but the list shows the
    // northing first. An unknown type such as XYZ keeps its name with empty coordinates, and the
    // blank line makes no row.
    const std::string name =
        file("wp.txt", "Datum,WGS84,WGS84,0,0,0,0,0\r\n"
                       "WP,DMS,     1,42.3012345600,23.1505000000,12/31/1989,00:00:00,x\r\n"
                       "\r\n"
                       "WP,D,P2,42.5,23.25\r\n"
                       "WP,DM,P3,42.3030000,23.1500000\r\n"
                       "WP,UTM,P4,35T ,512345.5,4650000.25,12/31/1989\r\n"
                       "WP,XYZ,P5,1,2\r\n");
    // Converted values belong to the points that were there before, so reading must clear them;
    // the comment column stays.
    list.setcell(4, 1, "stale");
    list.setcell(6, 1, "comment");
    ASSERT_TRUE(openfileWayPointPlus(list, name));
    EXPECT_EQ(rows(),
              (trows{"     1|" + dms("42°30'12.3456\"|23°15'05.0000\""),
                     "P2|" + dms("42°30'00.0000\"|23°15'00.0000\""),
                     "P3|" + dms("42°30'18.0000\"|23°15'00.0000\""), "P4|4650000.250|512345.500", "P5||"}));
    EXPECT_EQ(list.cell(0, 5), "   5");
    EXPECT_EQ(list.cell(4, 1), "");
    EXPECT_EQ(list.cell(6, 1), "comment");
    EXPECT_EQ(list.label10, w("Файл="_w) + name + "  WGS84");
    EXPECT_EQ(list.caption, name);
    // Both pickers end on the zone of the UTM row, 35T, and the change is reported once for the
    // whole file.
    EXPECT_EQ(list.combobox1, utm35position);
    EXPECT_EQ(list.combobox2, utm35position);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(GpsFiles, WaypointPlusRefused)
{
    struct tcase {
        const char *text;
        std::string message;
    } cases[] = {
        {"Datum,WGS 84,WGS 84\r\nWP,UTM,P4,35T ,1,2\r\n", w("Грешен елипсоид WGS 84\nТрябва да е WGS84"_w)},
        {"Name,WGS84\r\n", w("Грешен формат на файла"_w)},
        {"", w("Грешен формат на файла"_w)},
    };
    // All cases share one list, so its untouched row count and change counter also show that no
    // earlier refusal left anything behind.
    for (const tcase &tc : cases) {
        SCOPED_TRACE(tc.text);
        asker.clear();
        // A known value that a refused file must not replace.
        list.pointfile = "before";
        EXPECT_FALSE(openfileWayPointPlus(list, file("wp.txt", tc.text)));
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_EQ(asker.asked()[0].text, tc.message);
        EXPECT_EQ(list.pointfile, "before");
        EXPECT_EQ(list.rowcount(), 2);
        EXPECT_EQ(changes, 0);
    }
}

TEST_F(GpsFiles, WaypointPlusWrite)
{
    const std::string tail = ",12/31/1989,00:00:00,13-MAY-06 11:35\r\n";
    list.combobox2 = utm35position;
    // Names take six places: an empty one becomes the row number, a long one is cut, and a comma
    // turns into a space because it would split the field. Seconds of 59.999999 round up to a full
    // minute, so 42°30' becomes 42.31 and never 42.3060. Missing minutes and seconds count as
    // zero.
    fill({{{"1", dms("42°30'12.3456\""), dms("23°15'05.0000\""), ""}},
          {{"", dms("42°30'59.999999\""), dms("23°00'00\""), ""}},
          {{"LONGNAME", dms("42°"), dms("23°"), ""}},
          {{"A,B", dms("41°"), dms("22°"), ""}}});
    ASSERT_TRUE(savefileWayPointPlus(list, path("w.txt")));
    EXPECT_EQ(read("w.txt"), "Datum,WGS84,WGS84,0,0,0,0,0\r\n"
                             "WP,DMS,     1,42.301234560,23.150500000" +
                                 tail + "WP,DMS,     2,42.310000000,23.000000000" + tail +
                                 "WP,DMS,LONGNA,42.000000000,23.000000000" + tail +
                                 "WP,DMS,   A B,41.000000000,22.000000000" + tail);
    EXPECT_EQ(list.pointfile, path("w.txt"));

    // Plane coordinates go out as they stand, with the zone of the target system.
    list.combobox2 = utm34position;
    fill(
        {{{"P4", "  4650000.250", "   512345.500", "34"}}, {{"P5", "  4651000.000", "   513000.000", "34"}}});
    ASSERT_TRUE(savefileWayPointPlus(list, path("u.txt")));
    EXPECT_EQ(read("u.txt"), "Datum,WGS84,WGS84,0,0,0,0,0\r\n"
                             "WP,UTM,    P4,34T ,512345.500,4650000.250" +
                                 tail + "WP,UTM,    P5,34T ,513000.000,4651000.000" + tail);
    // A new list starts without the zone, so the picker position checked below can only come from
    // the 34T in the file.
    tpointlist back;
    ASSERT_TRUE(openfileWayPointPlus(back, path("u.txt")));
    EXPECT_EQ(back.cell(2, 1), "4650000.250");
    EXPECT_EQ(back.combobox1, utm34position);
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(GpsFiles, WgsWritersRefuse)
{
    struct tcase {
        const char *what;
        int points;
        int target;
        std::string message;
    } cases[] = {
        {"one point", 1, utm34position, w("Липсват точки"_w)},
        {"cadastral target", 2, cs2005cad + 1, w("Грешна координатна система"_w)},
        {"2005 UTM target", 2, cs2005z35 + 1, w("Грешна координатна система"_w)},
    };
    for (const tcase &tc : cases) {
        SCOPED_TRACE(tc.what);
        list.combobox2 = tc.target;
        fill(std::vector<std::array<std::string, 4>>(static_cast<std::size_t>(tc.points),
                                                     {"1", dms("42°"), dms("23°"), ""}));
        for (auto save : {savefileWayPointPlus, savefileleica}) {
            asker.clear();
            EXPECT_FALSE(save(list, path("no.txt")));
            ASSERT_EQ(asker.asked().size(), 1u);
            EXPECT_EQ(asker.asked()[0].text, tc.message);
            // The checks must come before the file is opened, so that a refusal leaves no empty
            // file behind.
            EXPECT_FALSE(fs::exists(dir / "no.txt"));
        }
    }
}

TEST_F(GpsFiles, RoundTripOfAngles)
{
    // Written by each writer and read back by its reader: the angles come back
    // to the precision that the format keeps, seconds that round up to 60
    // carried into the minutes.
    struct tcase {
        const char *what;
        bool (*save)(tpointlist &, const std::string &);
        bool (*open)(tpointlist &, const std::string &);
        trows expect;
    } cases[] = {
        {"Waypoint+",
         savefileWayPointPlus,
         openfileWayPointPlus,
         {"     1|" + dms("42°30'12.3456\"|23°15'05.0000\""),
          "     2|" + dms("42°31'00.0000\"|27°59'59.9000\"")}},
        {"LEICA",
         savefileleica,
         openfileleica,
         {"1|" + dms("42°30'12.3456\"|23°15'5.0000\""), "2|" + dms("42°31'0.0000\"|27°59'59.9000\"")}},
        {"BOIF",
         savefileBOIF,
         openfileBOIF,
         {"1|" + dms("42°30'12.34560\"|23°15' 5.00000\""), "2|" + dms("42°31' 0.00000\"|27°59'59.90000\"")}},
    };
    for (const tcase &tc : cases) {
        SCOPED_TRACE(tc.what);
        // Start each format from a clean list. The assignment also drops the callback, so it is
        // installed again.
        list = tpointlist();
        list.systemschanged = [this] { ++changes; };
        list.combobox2 = utm35position;
        fill({{{"1", dms("42°30'12.3456\""), dms("23°15'05.0000\""), ""}},
              {{"2", dms("42°30'59.999999\""), dms("27°59'59.9\""), ""}}});
        ASSERT_TRUE(tc.save(list, path("rt.txt")));
        tpointlist back;
        ASSERT_TRUE(tc.open(back, path("rt.txt")));
        EXPECT_EQ(back.rowcount(), 3);
        for (int r = 1; r < back.rowcount(); ++r) {
            const std::string row = back.cell(1, r) + "|" + back.cell(2, r) + "|" + back.cell(3, r);
            EXPECT_EQ(row, tc.expect[static_cast<std::size_t>(r - 1)]);
        }
    }
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(GpsFiles, LeicaFromUtmWithRowErrors)
{
    list.combobox2 = utm34position;
    // The comment column holds each point's own zone, so row 4 is converted in zone 35 although
    // the target is 34. Row 2 has a remark instead of a zone and row 3 has a letter l among its
    // digits. Both are reported with their row number and left out, and the writer goes on and
    // still returns true.
    fill({{{"1", "  4650000.000", "   512345.000", "34"}},
          {{"2", "  4651000.000", "   513000.000", w("x  извън областта"_w)}},
          {{"3", "  465l000.000", "   513000.000", "34"}},
          {{"4", "  4700000.000", "   300000.000", " 35"}}});
    ASSERT_TRUE(savefileleica(list, path("l.txt")));
    ASSERT_EQ(asker.asked().size(), 2u);
    EXPECT_EQ(asker.asked()[0].kind, tmsgrequest::notice);
    EXPECT_EQ(asker.asked()[0].text, w("Грешна зона 'x  извън областта'"_w) + "    2");
    EXPECT_EQ(asker.asked()[1].text, w("Грешно число '465l000.000'"_w) + "    3");

    tpointlist back;
    ASSERT_TRUE(openfileleica(back, path("l.txt")));
    // Two points survive plus the heading, so the former row 4 is now row 2.
    ASSERT_EQ(back.rowcount(), 3);
    const Tellipsoid &wgs = ellipsoid(ellwgs84);
    // The expected angles come straight from the inverse UTM projection with its scale of 0.9996.
    // The file keeps four decimals of a second, a rounding error of about 1.4e-8 degrees, well
    // within the limit of 1e-7.
    const tgeodegrees one = wgs.fromutm(numberingutm, 34, {4650000, 512345}, 0.9996);
    const tgeodegrees four = wgs.fromutm(numberingutm, 35, {4700000, 300000}, 0.9996);
    EXPECT_EQ(back.cell(1, 1), "1");
    EXPECT_NEAR(dmstodeg(back.cell(2, 1)), one.lat, 1e-7);
    EXPECT_NEAR(dmstodeg(back.cell(3, 1)), one.lon, 1e-7);
    EXPECT_EQ(back.cell(1, 2), "4");
    EXPECT_NEAR(dmstodeg(back.cell(2, 2)), four.lat, 1e-7);
    EXPECT_NEAR(dmstodeg(back.cell(3, 2)), four.lon, 1e-7);
}

TEST_F(GpsFiles, LeicaReadSkipsTitles)
{
    // Lines before the first point are skipped as titles. After it, a blank line does take a row,
    // unlike in Waypoint+, so A2 lands in row 3. The digits of the seconds are kept as they stand
    // in the file.
    const std::string name = file("leica.txt", "Leica export\r\nName,Lat,Lon\r\n"
                                               "101,42 30 12.3456 N,23 15 5.0000 E, 0.0\r\n"
                                               "\r\n"
                                               "A2,42 31 0 N,23 16 0 E\r\n");
    list.setcell(4, 1, "stale");
    ASSERT_TRUE(openfileleica(list, name));
    EXPECT_EQ(rows(), (trows{"101|" + dms("42°30'12.3456\"|23°15'5.0000\""), "||",
                             "A2|" + dms("42°31'0\"|23°16'0\"")}));
    EXPECT_EQ(list.cell(0, 3), "     3");
    EXPECT_EQ(list.cell(4, 1), "");
    EXPECT_EQ(list.label10, w("Файл="_w) + name);
    // The format names no zone, so the coordinate systems stay as they were.
    EXPECT_EQ(changes, 0);
}

TEST_F(GpsFiles, BoifWriteAndRead)
{
    // The tab in the second name becomes a space and the result is cut to six characters, "NAME
    // L". The first column of the file counts from 0, but an empty name gets the row number, which
    // counts from 1.
    fill({{{"", dms("42°30'12.3456\""), dms("23°15'05\""), ""}},
          {{"NAME\tLONG", dms("42°"), dms("23°"), ""}}});
    ASSERT_TRUE(savefileBOIF(list, path("b.cod")));
    EXPECT_EQ(read("b.cod"), w("NO.,\tName,\tCode,\tLAT.,\tLONG.,\tHeight(WGS84)\r\n"
                               "0,\t    1,\t z,\t42°30'12.34560\",\t23°15' 5.00000\",\t    0.0,\r\n"
                               "1,\tNAME L,\t z,\t42°00' 0.00000\",\t23°00' 0.00000\",\t    0.0,\r\n"_w));
    // Unlike the file, where the number is padded to five places, the list cell gets it in three;
    // writing thus changes the list.
    EXPECT_EQ(list.cell(1, 1), "  1");

    // Plane coordinates and names in MIK; a DOS degree sign.
    const std::string name = file("n.cod", "NO.,\tName,\tNorth,\tEast,\tCode,\tH,\r\n"
                                           "0,\t\x80\xA1,\t4650000.5,\t512000.25,\tz,\t0,\r\n"
                                           "1,\tP2\r\n"
                                           "\r\n");
    ASSERT_TRUE(openfileBOIF(list, name));
    // Fields end with a comma, which goes whatever the last character is.
    EXPECT_EQ(rows(), (trows{"\x80\xA1|4650000.5|512000.25", "P||", "||"}));
    EXPECT_EQ(list.cell(0, 1), "   1");
    EXPECT_EQ(changes, 1);
    // The literals are split after \xF8 because a hex escape takes in every hex digit that
    // follows, and the 3 and 0 of the minutes would become part of it. The reader must turn this
    // byte into the degree sign of code page 1251.
    file("d.cod", "NO.,\tName,\tLAT.,\tLONG.,\r\n0,\tA,\t42\xF8"
                  "30'00\",\t23\xF8"
                  "15'00\",\r\n");
    ASSERT_TRUE(openfileBOIF(list, path("d.cod")));
    EXPECT_EQ(rows(), (trows{"A|" + dms("42°30'00\"|23°15'00\"")}));
}

TEST_F(GpsFiles, WptWrite)
{
    fill({{{"1", dms("42°30'12.3456\""), dms("23°15'05\""), ""}},
          {{"LONGNAME", dms("41°59'59.9999\""), "4650000", ""}}});
    ASSERT_TRUE(savefilewpt(list, path("p.wpt")));
    const std::string text = read("p.wpt");
    const std::string title =
        "H  SOFTWARE NAME & VERSION\r\nI  jorbwin 1.00 \r\n\r\n"
        "H  R DATUM                IDX DA            DF            DX            DY            DZ\r\n"
        "M  G WGS 84               100 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00 "
        "+0.000000e+00\r\n"
        "\r\nH  COORDINATE SYSTEM\r\nU  LAT LON DM\r\n\r\n"
        "H  IDNT   LATITUDE    LONGITUDE    DATE      TIME     ALT   DESCRIPTION                             "
        " "
        "PROXIMITY\r\n";
    const std::string tail =
        "   07-NOV-00 00:00:00 -9999 28-OCT-00 16-01                          0.00000e+00\r\n";
    // A plane coordinate read as an angle is no longitude: the row is left out.
    EXPECT_EQ(text, title + "W       1 N4230.2058 E02315.0833" + tail);
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, w("Грешен ъгъл '4650000.000000'"_w) + "    2");
    // The name in the list stays whole, even though the writer refused its row.
    EXPECT_EQ(list.cell(1, 2), "LONGNAME");
}

TEST_F(GpsFiles, GarminExport)
{
    struct tcase {
        const char *what;
        std::string grid;
        std::vector<std::string> positions;
        trows expect;
        int position;
    } cases[] = {
        {"UTM zone 35",
         "UTM",
         {"35 T 512345 4650000", "35 T 513000 4651000"},
         {"001|4650000|512345", "002|4651000|513000", "||"},
         utm35position},
        {"UTM zone 34", "UTM", {"34 T 512345 4650000"}, {"001|4650000|512345", "||"}, utm34position},
        {"seconds",
         w("Lat/Lon hddd°mm'ss.s\""_w),
         {"N42 30 12.3 E023 15 05.0"},
         {"001|" + dms("42°30'12.3\"|023°15'05.0\""), "||"},
         utm35position},
        {"seconds, no h",
         w("Lat/Lon ddd°mm'ss.s\""_w),
         {"N42 30 12.3 E23 15 05.0"},
         {"001|" + dms("42°30'12.3\"|23°15'05.0\""), "||"},
         utm35position},
        {"minutes",
         w("Lat/Lon hddd°mm.mmm'"_w),
         {"N42 30.205 E23 15.083"},
         {"001|" + dms("42°30.205'|23°15.083'"), "||"},
         utm35position},
        {"degrees",
         w("Lat/Lon hddd.ddddd°"_w),
         {"N42.50343 E23.25139"},
         {"001|" + dms("42.50343°|23.25139°"), "||"},
         utm35position},
        {"other grid", "British Grid", {"TQ 123 456"}, {"001|stale|", "||"}, utm35position},
        {"short position", "UTM", {"35 T"}, {"001||", "||"}, utm35position},
    };
    for (const tcase &tc : cases) {
        SCOPED_TRACE(tc.what);
        std::string text =
            "Grid\t" + tc.grid + "\r\nDatum\tWGS 84\r\n\r\nHeader\tName\tDescription\tType\tPosition\r\n\r\n";
        int n = 0;
        for (const std::string &p : tc.positions)
            text += "Waypoint\t00" + std::to_string(++n) + "\t\tUser Waypoint\t" + p + "\t565 m\r\n";
        // The blank last line becomes a row of its own, which is the "||" at the end of each
        // expected list.
        text += "\r\n";
        list = tpointlist();
        list.systemschanged = [this] { ++changes; };
        // Different markers for two columns: the source coordinate shows whether the reader wrote
        // or skipped the cell, and the converted one must survive, unlike in the Waypoint+ and
        // LEICA readers.
        list.setcell(2, 1, "stale");
        list.setcell(4, 1, "kept");
        changes = 0;
        const std::string name = file("g.txt", text);
        ASSERT_TRUE(openfilegarminutmWGS(list, name));
        EXPECT_EQ(rows(), tc.expect);
        EXPECT_EQ(list.cell(0, 1), "   1");
        EXPECT_EQ(list.cell(4, 1), "kept");
        EXPECT_EQ(list.combobox1, tc.position);
        EXPECT_EQ(list.combobox2, tc.position);
        // The change is reported once in every case, even for the unknown grid.
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(list.label10, w("Файл="_w) + name + " " + tc.grid + " WGS 84");
    }
}

TEST_F(GpsFiles, MissingFiles)
{
    // All four readers must give the same message with the full path, and none may store the name
    // of a file it could not open.
    for (auto open : {openfilegarminutmWGS, openfileWayPointPlus, openfileleica, openfileBOIF}) {
        asker.clear();
        EXPECT_FALSE(open(list, path("none.txt")));
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_EQ(asker.asked()[0].text, w("Файла "_w) + path("none.txt") + w(" не е намерен."_w));
    }
    EXPECT_EQ(list.pointfile, "");
}
