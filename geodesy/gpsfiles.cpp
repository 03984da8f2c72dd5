/*
 * Turns the text lines of receiver files into cells of a tpointlist and back. The readers cut
 * lines into fields with split or parts, size the list first and then fill it row by row; the
 * GARMIN and Waypoint+ readers also choose the system positions before they call the list's
 * systemschanged hook. The writers hand a header and a row function to writerows, which collects
 * the whole text in memory and writes it once. Angles on the way out go through splitangle, so
 * rounding happens in one place. A row value that fails a check throws, and writerows then drops
 * just that row.
 */
#include "geodesy/gpsfiles.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/objects.h"
#include "foundation/strutil.h"
#include "geodesy/coords.h"
#include "geodesy/csystem.h"
#include "geodesy/projection.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

namespace
{

// Every field, empty ones kept.
std::vector<std::string> split(std::string_view line, char separator)
{
    // "a,,b" gives three fields and a trailing separator gives an empty last one, so field
    // positions stay fixed. An empty line still gives one empty field.
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = line.find(separator, pos);
        if (end == std::string_view::npos) {
            out.emplace_back(line.substr(pos));
            return out;
        }
        out.emplace_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
}

// Runs of blanks separate.
std::vector<std::string> parts(std::string_view text)
{
    std::vector<std::string> out;
    std::string line = trimtext(text), part;
    // The loop ends because nexttoken takes the token it returns off line; a replacement that left
    // line as it was would never finish.
    while (!line.empty()) {
        nexttoken(line, ' ', part);
        out.push_back(part);
    }
    return out;
}

// Lets short lines read as if their absent fields were empty, so the readers need no length
// checks. The result refers into fields or to the static string, so the vector must outlive it.
const std::string &at(const std::vector<std::string> &fields, std::size_t index)
{
    static const std::string none;
    return index < fields.size() ? fields[index] : none;
}

bool blankline(std::string_view line)
{
    return trimtext(line).empty();
}

// Leading blanks do not count. openfileleica uses this to find where the heading ends and the
// points begin.
bool startsdigit(std::string_view line)
{
    const std::string t = trimtext(line);
    return !t.empty() && t[0] >= '0' && t[0] <= '9';
}

// Joins the parts as they come, unchecked: 42, 30 and 15.5 give 42°30'15.5".
std::string dmstext(std::string_view degrees, std::string_view minutes, std::string_view seconds)
{
    return std::string(degrees) + degreesign + std::string(minutes) + "'" + std::string(seconds) + "\"";
}

std::string dmsofdegrees(double degrees)
{
    return radtodms(4, degrees * degtorad);
}

// The degrees of a GARMIN position part: everything after the hemisphere
// letter, so that three-digit longitudes ("E023") keep all their digits.
std::string garmindegrees(std::string_view part)
{
    // The test for an empty part matters, since substr(1) on an empty view throws. A closing
    // degree sign is dropped because the callers append their own: "N42°" becomes "42".
    std::string d(part.substr(part.empty() ? 0 : 1));
    if (!d.empty() && d.back() == degreesign)
        d.pop_back();
    return d;
}

// Reads before it touches the list, so a file that cannot be read leaves the list's name, caption
// and headers as they were.
bool readable(tpointlist &list, const std::string &filename, std::vector<std::string> &lines)
{
    if (!readpointfile(filename, lines))
        return false;
    list.pointfile = filename;
    list.caption = filename;
    list.setheaders();
    return true;
}

void systemschanged(tpointlist &list)
{
    // The hook is optional; the test keeps an unset one from being called.
    if (list.systemschanged)
        list.systemschanged();
}

// Waypoint+ angle fields: whole degrees, ".", then the fraction of the
// degrees (D), two digits of minutes and their fraction (DM), or two digits
// each of minutes and seconds and the fraction of the seconds (DMS).
double waypointangle(std::string_view kind, std::string_view field)
{
    std::string text = trimtext(field);
    // The sign is taken off first and applied at the end. Minutes and seconds are added to the
    // magnitude, so a negative angle would otherwise move towards zero, and "-0.30" would lose its
    // sign with the whole part 0.
    double sign = 1;
    if (!text.empty() && text[0] == '-') {
        sign = -1;
        text.erase(0, 1);
    }
    if (kind == "D")
        return sign * valdouble(text);
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    double degrees = valdouble(whole);
    const std::string minutes = fraction.substr(0, 2);
    const std::string rest = fraction.size() > 2 ? fraction.substr(2) : std::string();
    // For DM, "42.30155" splits into 42, "30" and "155", read as 30.155 minutes, which gives about
    // 42.502583 degrees.
    if (kind == "DM") {
        degrees += valdouble(minutes + "." + rest) / 60;
    } else {
        // For DMS, "42.3015500" leaves "15500" after the minutes, read as 15.500 seconds: 42 +
        // 30/60 + 15.5/3600, about 42.504306. At most ten digits are used, two of seconds and
        // eight of their fraction.
        const std::string seconds = rest.substr(0, 10);
        const std::string s = seconds.substr(0, 2) + "." + (seconds.size() > 2 ? seconds.substr(2) : "");
        degrees += valdouble(minutes) / 60 + valdouble(s) / 3600;
    }
    return sign * degrees;
}

// MIK texts of a BOIF file, the degree sign kept: the MIK conversion would
// turn the Windows-1251 degree sign that the writer puts there into a letter.
std::string boifangle(std::string_view text)
{
    // Works byte by byte so that both codes of the degree sign, degreesign and F8, are picked out
    // before miktowin sees them.
    std::string out;
    for (char c : text) {
        if (c == degreesign || c == '\xF8')
            out += degreesign;
        else
            out += miktowin(std::string_view(&c, 1));
    }
    return out;
}

// ---- writers ----------------------------------------------------------------

// Separators inside a name would shift the fields of the line written.
std::string fieldname(std::string_view name, char separator)
{
    // Each such character becomes one blank, so the length of the name does not change. Line ends
    // are replaced too, because they would split the row in two.
    std::string out(name);
    for (char &c : out)
        if (c == separator || c == '\r' || c == '\n')
            c = ' ';
    return out;
}

// The exception is meant for the handler in writerows, which reports it and goes on with the next
// row. Callers rely on this never returning.
[[noreturn]] void rowerror(std::string_view what, std::string_view text)
{
    throw tgeneralerror(std::string(what) + " '" + std::string(text) + "'");
}

// Text that readnumber refuses ends the row with an error instead of passing on the initial 0 as a
// coordinate.
double cellnumber(const std::string &text)
{
    double v = 0;
    if (!readnumber(trimtext(text), v))
        rowerror("Грешно число"_w, trimtext(text));
    return v;
}

// Latitude and longitude of a row in degrees: its converted columns as angle
// texts (dms), or as North and East of the UTM zone of column 6 on WGS84.
tgeodegrees rowdegrees(const tpointlist &list, int row, bool dms)
{
    if (dms)
        return {dmstodeg(list.cell(4, row)), dmstodeg(list.cell(5, row))};
    const tnortheast p{cellnumber(list.cell(4, row)), cellnumber(list.cell(5, row))};
    int32_t zone = 0;
    const std::string zonetext = trimtext(list.cell(6, row));
    // An easting is measured within its zone, so without a zone from 1 to 60 there is no longitude
    // to compute and the row is given up.
    if (!readinteger(zonetext, zone) || zone < 1 || zone > 60)
        rowerror("Грешна зона"_w, zonetext);
    // 0.9996 is the standard UTM scale factor on the central meridian.
    return ellipsoid(ellwgs84).fromutm(numberingutm, zone, p, 0.9996);
}

// An angle split into degrees, whole minutes and the rest in units of
// 1/scale of the last part, rounded once so that 59.99999 seconds carry into
// the next minute instead of being written as 60.
struct tangleparts {
    // Kept apart from degrees, which hold the magnitude: for -0°30' the whole part is 0 and could
    // not carry the sign.
    bool negative = false;
    int64_t degrees = 0;
    int64_t minutes = 0;
    int64_t rest = 0; // seconds (or, with minutes only, minutes) times scale
};

tangleparts splitangle(double degrees, bool withseconds, int64_t scale)
{
    // Must come before the rounding, as llround has no usable result for NaN or infinity. The
    // limit also keeps total small: 360 degrees at scale 100000 with seconds is about 1.3e11
    // units.
    if (!std::isfinite(degrees) || std::fabs(degrees) > 360)
        rowerror("Грешен ъгъл"_w, doubletostr(degrees, 0, 6));
    tangleparts a;
    a.negative = degrees < 0;
    const int64_t perminute = withseconds ? 60 * scale : scale;
    // The whole angle becomes one integer count of the smallest unit, and the parts are cut from
    // it by integer division. With seconds and scale 10000, 23°59'59.99999" is 863999999.9 units,
    // rounds to 864000000 and splits into 24, 0 and 0.
    const auto total =
        static_cast<int64_t>(std::llround(std::fabs(degrees) * 60 * static_cast<double>(perminute)));
    a.degrees = total / (60 * perminute);
    const int64_t inminutes = total % (60 * perminute);
    a.minutes = inminutes / perminute;
    // Without seconds the rest holds the full minutes, not just their fraction: 42.5 degrees at
    // scale 10000 gives minutes 30 and rest 300000, that is 30.0000. Such callers print rest alone
    // and leave minutes out.
    a.rest = withseconds ? inminutes % perminute : inminutes;
    return a;
}

std::string degreetext(const tangleparts &a, int width, bool zeros)
{
    const auto d = static_cast<int32_t>(a.degrees);
    std::string text = zeros ? intstrzero(d, width) : intstr(d, width);
    // The padding is trimmed before the minus goes in, so no blank stands between sign and digits.
    // A negative angle can therefore be wider than width.
    if (a.negative)
        text = trimtext(text).insert(0, 1, '-');
    return text;
}

// The decimals passed must match the scale (4 for 10000, 5 for 100000). Then no second rounding
// takes place, and 599999 at scale 10000 prints as 59.9999, not 60.
std::string scaled(int64_t units, int64_t scale, int width, int decimals)
{
    return doubletostr(static_cast<double>(units) / static_cast<double>(scale), width, decimals);
}

// Writes the rows of the list through the layout, each under its own guard.
template <class Row> bool writerows(tpointlist &list, const std::string &filename, std::string text, Row row)
{
    list.pointfile = filename;
    // The first point decides for the whole file: a degree sign in its column 4 means angle texts,
    // anything else plane coordinates.
    const bool dms = list.cell(4, 1).find(degreesign) != std::string::npos;
    // Row 0 holds the headers, so points start at row 1.
    for (int r = 1; r < list.rowcount(); ++r) {
        try {
            // The row is built completely before it is appended. If it throws, text is unchanged
            // and no half line reaches the file.
            text += row(r, dms);
            text += "\r\n";
        } catch (const std::exception &e) {
            plainmessage(std::string(e.what()) + intstr(r, 5));
        }
    }
    // Reached even when rows were dropped, so the file holds the rows that could be converted.
    return writepointtext(filename, text);
}

// Called by the Waypoint+ and LEICA writers before anything is changed or written. The test of
// combobox2 is also what lets savefileWayPointPlus derive the zone number from the list position.
bool checkwgs84list(const tpointlist &list)
{
    if (list.rowcount() <= 2) {
        showmsg("Липсват точки"_w);
        return false;
    }
    if (list.combobox2 != utm34position && list.combobox2 != utm35position) {
        showmsg("Грешна координатна система"_w);
        return false;
    }
    return true;
}

} // namespace

bool openfilegarminutmWGS(tpointlist &list, const std::string &filename)
{
    std::vector<std::string> lines;
    if (!readable(list, filename, lines))
        return false;
    std::string grid, datum;
    // The first five lines are the heading, with the keys looked up by name and not by position;
    // points are read from the sixth line on.
    for (std::size_t i = 0; i < lines.size() && i < 5; ++i) {
        const std::vector<std::string> f = split(lines[i], '\t');
        const std::string key = trimtext(at(f, 0));
        if (key == "Grid")
            grid = trimtext(at(f, 1));
        else if (key == "Datum")
            datum = trimtext(at(f, 1));
    }
    // Points are counted in a pass of their own because the list must have its size before cells
    // are set. Blank lines are skipped here and below alike, or the rows would not match the
    // count.
    int count = 0;
    for (std::size_t i = 5; i < lines.size(); ++i)
        if (!blankline(lines[i]))
            ++count;
    list.setrowcount(count + 2);
    // The export's own spelling carries the hemisphere "h"; both are taken.
    const bool utm = grid == "UTM";
    const bool dms = grid == "Lat/Lon ddd°mm'ss.s\""_w || grid == "Lat/Lon hddd°mm'ss.s\""_w;
    const bool dm = grid == "Lat/Lon hddd°mm.mmm'"_w;
    const bool d = grid == "Lat/Lon hddd.ddddd°"_w;
    int row = 0, firstzone = 0;
    for (std::size_t i = 5; i < lines.size(); ++i) {
        if (blankline(lines[i]))
            continue;
        ++row;
        const std::vector<std::string> f = split(lines[i], '\t');
        // The position is one tab field with blanks inside. On the UTM grid "34 T 702345 4712345"
        // gives the zone, the band, East and North, so part 3 goes to column 2 and part 2 to
        // column 3.
        const std::vector<std::string> p = parts(at(f, 4));
        if (row == 1)
            firstzone = valint(at(p, 0));
        list.setcell(0, row, intstr(row, 4));
        list.setcell(1, row, at(f, 1));
        if (utm) {
            list.setcell(2, row, at(p, 3));
            list.setcell(3, row, at(p, 2));
        } else if (dms) {
            // Six parts here, the degrees still with their hemisphere letter: "N42 30 15.5 E23 19
            // 20.1" becomes 42°30'15.5" and 23°19'20.1".
            list.setcell(2, row, dmstext(garmindegrees(at(p, 0)), at(p, 1), at(p, 2)));
            list.setcell(3, row, dmstext(garmindegrees(at(p, 3)), at(p, 4), at(p, 5)));
        } else if (dm) {
            list.setcell(2, row, garmindegrees(at(p, 0)) + degreesign + at(p, 1) + "'");
            list.setcell(3, row, garmindegrees(at(p, 2)) + degreesign + at(p, 3) + "'");
        } else if (d) {
            list.setcell(2, row, garmindegrees(at(p, 0)) + degreesign);
            list.setcell(3, row, garmindegrees(at(p, 1)) + degreesign);
        }
    }
    list.label10 = std::string("Файл="_w) + filename + " " + grid + " " + datum;
    // The zone of the first point stands for the whole file; any value other than 34 selects the
    // position of zone 35.
    list.combobox1 = firstzone == 34 ? utm34position : utm35position;
    list.combobox2 = list.combobox1;
    systemschanged(list);
    return true;
}

bool openfileWayPointPlus(tpointlist &list, const std::string &filename)
{
    std::vector<std::string> lines;
    // Does not go through readable: the heading is checked first, so a refused file leaves the
    // list as it was. An empty file yields an empty heading and is refused as a wrong format.
    if (!readpointfile(filename, lines))
        return false;
    const std::vector<std::string> head = split(lines.empty() ? std::string() : lines[0], ',');
    if (trimtext(at(head, 0)) != "Datum") {
        showmsg("Грешен формат на файла"_w);
        return false;
    }
    const std::string datum = trimtext(at(head, 1));
    if (datum != "WGS84") {
        showmsg(std::string("Грешен елипсоид "_w) + datum + "\n" + std::string("Трябва да е WGS84"_w));
        return false;
    }
    list.pointfile = filename;
    list.caption = filename;
    list.setheaders();
    int count = 0;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (!blankline(lines[i]))
            ++count;
    list.setrowcount(count + 1);
    // The zone is kept across rows, so the last UTM row decides the system chosen after the loop.
    int row = 0, zone = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (blankline(lines[i]))
            continue;
        ++row;
        const std::vector<std::string> f = split(lines[i], ',');
        const std::string kind = trimtext(at(f, 1));
        list.setcell(0, row, intstr(row, 4));
        list.setcell(1, row, at(f, 2));
        // A row of another kind keeps its number and name but gets empty coordinates.
        std::string x, y;
        if (kind == "UTM") {
            zone = valint(at(f, 3).substr(0, 2));
            // UTM rows carry East before North, so field 5 goes to column 2 and field 4 to column
            // 3. Angle rows have latitude first and need no swap.
            x = doubletostr(valdouble(at(f, 5)), 10, 3);
            y = doubletostr(valdouble(at(f, 4)), 10, 3);
        } else if (kind == "D" || kind == "DM" || kind == "DMS") {
            x = dmsofdegrees(waypointangle(kind, at(f, 3)));
            y = dmsofdegrees(waypointangle(kind, at(f, 4)));
        }
        list.setcell(2, row, x);
        list.setcell(3, row, y);
        // Converted values left from an earlier list would not belong to these points.
        list.setcell(4, row, "");
        list.setcell(5, row, "");
    }
    list.label10 = std::string("Файл="_w) + filename + "  " + datum;
    // With no UTM row, or another zone, the current choice in combobox1 stays and is copied to
    // combobox2.
    if (zone == 34)
        list.combobox1 = utm34position;
    else if (zone == 35)
        list.combobox1 = utm35position;
    list.combobox2 = list.combobox1;
    systemschanged(list);
    return true;
}

bool openfileleica(tpointlist &list, const std::string &filename)
{
    std::vector<std::string> lines;
    if (!readable(list, filename, lines))
        return false;
    std::size_t first = 0;
    while (first < lines.size() && !startsdigit(lines[first]))
        ++first;
    // Blank lines after the heading count too and keep a numbered row. If no line starts with a
    // digit, first reaches the end, the count is 0 and just the header row remains.
    const int count = static_cast<int>(lines.size() - first);
    list.setrowcount(count + 1);
    for (int row = 1; row <= count; ++row) {
        const std::string &line = lines[first + static_cast<std::size_t>(row - 1)];
        list.setcell(0, row, intstr(row, 6));
        std::string name, x, y;
        // An empty line holds no point, not one at 0°00'00".
        if (!blankline(line)) {
            const std::vector<std::string> f = split(line, ',');
            // A field such as "42 30 15.5000 N" gives four parts; the hemisphere letter at index 3
            // is not used.
            const std::vector<std::string> lat = parts(at(f, 1)), lon = parts(at(f, 2));
            name = at(f, 0);
            x = dmstext(at(lat, 0), at(lat, 1), at(lat, 2));
            y = dmstext(at(lon, 0), at(lon, 1), at(lon, 2));
        }
        list.setcell(1, row, name);
        list.setcell(2, row, x);
        list.setcell(3, row, y);
        list.setcell(4, row, "");
        list.setcell(5, row, "");
    }
    list.label10 = std::string("Файл="_w) + filename;
    return true;
}

bool openfileBOIF(tpointlist &list, const std::string &filename)
{
    std::vector<std::string> lines;
    if (!readable(list, filename, lines))
        return false;
    auto fields = [](std::string_view line) {
        std::vector<std::string> f = split(line, '\t');
        // Six fields are forced so that f[c] below is valid for each column of the heading, even
        // on a short or blank line.
        f.resize(6);
        for (std::string &s : f) {
            s = trimtext(s);
            // Fields end in a comma before the tab, and this removes it: "Name," becomes "Name".
            // The character goes whatever it is, so the last field loses one as well.
            if (!s.empty())
                s.pop_back();
        }
        return f;
    };
    const std::vector<std::string> names = fields(lines.empty() ? std::string() : lines[0]);
    const int count = lines.empty() ? 0 : static_cast<int>(lines.size() - 1);
    list.setrowcount(count + 1);
    for (int row = 1; row <= count; ++row) {
        const std::vector<std::string> f = fields(lines[static_cast<std::size_t>(row)]);
        list.setcell(0, row, intstr(row, 4));
        // Columns are found by their heading, so their order in the file is free. Angles and plane
        // coordinates share columns 2 and 3, but only angles go through boifangle.
        for (std::size_t c = 0; c < names.size(); ++c) {
            if (names[c] == "Name")
                list.setcell(1, row, f[c]);
            else if (names[c] == "LAT.")
                list.setcell(2, row, boifangle(f[c]));
            else if (names[c] == "LONG.")
                list.setcell(3, row, boifangle(f[c]));
            else if (names[c] == "North")
                list.setcell(2, row, f[c]);
            else if (names[c] == "East")
                list.setcell(3, row, f[c]);
        }
        list.setcell(4, row, "");
        list.setcell(5, row, "");
    }
    list.label10 = std::string("Файл="_w) + filename;
    systemschanged(list);
    return true;
}

bool savefilewpt(tpointlist &list, const std::string &filename)
{
    std::string title;
    for (std::string_view line :
         {"H  SOFTWARE NAME & VERSION", "I  jorbwin 1.00 ", "",
          "H  R DATUM                IDX DA            DF            DX            DY            DZ",
          "M  G WGS 84               100 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00 "
          "+0.000000e+00",
          "", "H  COORDINATE SYSTEM", "U  LAT LON DM", "",
          "H  IDNT   LATITUDE    LONGITUDE    DATE      TIME     ALT   DESCRIPTION                           "
          "   "
          "PROXIMITY"}) {
        title += line;
        title += "\r\n";
    }
    constexpr int64_t scale = 10000; // four decimals of the minutes
    return writerows(list, filename, title, [&list](int r, bool) {
        // Cut and padded to six characters, since the fields of this format stand in fixed
        // columns.
        const std::string name = padleft(fieldname(rowname(list, r, 3).substr(0, 6), ' '), 6);
        // The file holds angles only: the columns are read as angle texts whatever they hold.
        const tangleparts lat = splitangle(dmstodeg(list.cell(4, r)), false, scale);
        const tangleparts lon = splitangle(dmstodeg(list.cell(5, r)), false, scale);
        // "E0" and two digits form the three-digit longitude, 23 becoming E023. The minutes come
        // from rest, which includes their whole part.
        return "W  " + name + " N" + degreetext(lat, 2, false) + scaled(lat.rest, scale, 7, 4) + " E0" +
               degreetext(lon, 2, true) + scaled(lon.rest, scale, 7, 4) +
               "   07-NOV-00 00:00:00 -9999 28-OCT-00 16-01                          0.00000e+00";
    });
}

bool savefileWayPointPlus(tpointlist &list, const std::string &filename)
{
    if (!checkwgs84list(list))
        return false;
    constexpr int64_t scale = 100000; // seconds times 100000
    const std::string tail = ",12/31/1989,00:00:00,13-MAY-06 11:35";
    return writerows(list, filename, "Datum,WGS84,WGS84,0,0,0,0,0\r\n", [&](int r, bool dms) {
        const std::string name = padleft(fieldname(rowname(list, r, 3).substr(0, 6), ','), 6);
        // Positions 9 and 10 plus 25 give zones 34 and 35. East (column 5) is written before North
        // (column 4), the order openfileWayPointPlus reads.
        if (!dms)
            return "WP,UTM," + name + "," + intstr(list.combobox2 + 25, 0) + "T ," +
                   trimtext(list.cell(5, r)) + "," + trimtext(list.cell(4, r)) + tail;
        const tgeodegrees g = rowdegrees(list, r, true);
        // Writes the DMS form that waypointangle reads: 42°30'15.5" has rest 1550000 and becomes
        // "42.301550000". The rest stays below 6000000, so seven digits always hold it, two of
        // seconds and five of their fraction.
        auto field = [](double degrees) {
            const tangleparts a = splitangle(degrees, true, scale);
            return degreetext(a, 2, false) + "." + intstrzero(static_cast<int32_t>(a.minutes), 2) +
                   zeropad(static_cast<uint32_t>(a.rest), 7);
        };
        return "WP,DMS," + name + "," + field(g.lat) + "," + field(g.lon) + tail;
    });
}

bool savefileleica(tpointlist &list, const std::string &filename)
{
    if (!checkwgs84list(list))
        return false;
    constexpr int64_t scale = 10000; // four decimals of the seconds
    return writerows(list, filename, "", [&list](int r, bool dms) {
        const std::string name = fieldname(trimtext(rowname(list, r, 3).substr(0, 6)), ',');
        // Plane coordinates are turned into degrees here, so the file holds angles for either kind
        // of list.
        const tgeodegrees g = rowdegrees(list, r, dms);
        auto field = [](double degrees) {
            // 42°30'15.5" is written as "42 30 15.5000", blank-separated as openfileleica splits
            // it.
            const tangleparts a = splitangle(degrees, true, scale);
            return degreetext(a, 0, false) + " " + intstr(static_cast<int32_t>(a.minutes), 0) + " " +
                   scaled(a.rest, scale, 0, 4);
        };
        return name + "," + field(g.lat) + " N," + field(g.lon) + " E, 0.0";
    });
}

bool savefileBOIF(tpointlist &list, const std::string &filename)
{
    constexpr int64_t scale = 100000; // five decimals of the seconds
    // The names Name, LAT. and LONG. are the ones openfileBOIF looks for, and the comma before
    // each tab is the character it strips.
    const std::string head = "NO.,\tName,\tCode,\tLAT.,\tLONG.,\tHeight(WGS84)\r\n";
    return writerows(list, filename, head, [&list](int r, bool dms) {
        const std::string name = padleft(fieldname(trimtext(rowname(list, r, 3).substr(0, 6)), '\t'), 5);
        // No system check comes before this, so for plane coordinates the zone in column 6 decides
        // row by row whether the point can be written.
        const tgeodegrees g = rowdegrees(list, r, dms);
        auto field = [](double degrees) {
            const tangleparts a = splitangle(degrees, true, scale);
            return degreetext(a, 2, false) + degreesign + intstrzero(static_cast<int32_t>(a.minutes), 2) +
                   "'" + scaled(a.rest, scale, 8, 5);
        };
        // Numbering in the file starts at 0 for the first point. The closing mark of the seconds
        // is added here, not in field.
        return intstr(r - 1, 0) + ",\t" + name + ",\t z,\t" + field(g.lat) + "\",\t" + field(g.lon) +
               "\",\t" + "    0.0,";
    });
}
