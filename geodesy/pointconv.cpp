/*
 * Converts the rows of a point list between coordinate systems and picks the file reader or writer
 * for a dialog filter. convertpoints walks the data rows, sending those with a degree sign in
 * column 2 through convertgeographic and the others through convertplane; both fill columns 4 to
 * 6, and a row that fails is marked by fail. tpointsystems holds the two system indexes, and the
 * table entry it looks up decides both what is converted and what the page offers. The UTM zone of
 * the first usable geographic row is shared by the later ones, so row order matters.
 */
#include "geodesy/pointconv.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "geodesy/cstransform.h"
#include "geodesy/csystem.h"
#include "geodesy/gpsfiles.h"
#include "geodesy/projection.h"
#include "geodesy/transtable.h"

#include <cmath>
#include <exception>

namespace
{

// Passed to both toutm and fromutm; the two directions must use the same scale, or a point taken
// there and back would shift.
constexpr double utmscale = 0.9996;

// convertplane reads these texts back with readnumber, so the format has to stay a plain number
// once it is trimmed.
std::string coordinate(double value)
{
    return doubletostr(value, 13, 3);
}

// Blanks inside a part of an angle text are ignored, as the angle reader
// ignores them; an empty minute or second part is 0.
bool anglepart(std::string_view text, bool required, double &value)
{
    std::string digits;
    // Compared as unsigned, so that letters above 127 are not taken for blanks but reach
    // readnumber, which refuses them.
    for (char c : text)
        if (static_cast<unsigned char>(c) > ' ')
            digits += c;
    // Only a required part fails when empty: "42°" reads with 0 minutes, while "°30'" is refused
    // for want of degrees.
    if (digits.empty()) {
        value = 0;
        return !required;
    }
    return readnumber(digits, value);
}

// Area note of a point against the source area of the entry.
std::string areanote(const tcstransform *entry, tnortheast p)
{
    // A northing outside the limits gives "x ", an easting outside gives "y", both give "x y". The
    // limits themselves count as inside.
    std::string note;
    if (!entry)
        return note;
    if (p.n < entry->sourcemin().n || p.n > entry->sourcemax().n)
        note += "x ";
    if (p.e < entry->sourcemin().e || p.e > entry->sourcemax().e)
        note += "y";
    return note;
}

std::string zonecomment(const tpointsystems &systems, const std::string &note)
{
    // With geographic results the zone wins over an area note, because convertplane reads column 6
    // back as an integer; a note there would make the row fail.
    if (note.empty() || systems.geographic())
        return std::to_string(validcoordsys(systems.target) ? coordsyszone(systems.target) : 0);
    return note + std::string(" извън областта"_w);
}

bool finite(tnortheast p)
{
    return std::isfinite(p.n) && std::isfinite(p.e);
}

void fail(tpointlist &list, int row)
{
    // Wipes what was already written, since convertplane can still fail after filling columns 4 to
    // 6. Columns 2 and 3 stay, so the input can be corrected and converted again.
    list.setcell(4, row, "");
    list.setcell(5, row, "");
    list.setcell(6, row, failedmark());
}

// A row given as latitude and longitude: projected into a WGS84 UTM zone, the
// zone of the first such row kept for the rest of the list, then carried into
// the target system. False when the row cannot be converted.
bool convertgeographic(tpointlist &list, int row, const tpointsystems &systems, int32_t &zone)
{
    double lat = 0, lon = 0;
    if (!readangle(list.cell(2, row), lat) || !readangle(list.cell(3, row), lon) || std::fabs(lat) > 90 ||
        std::fabs(lon) > 180)
        return false;
    // Worked on as a copy: 0 lets toutm derive the zone from the longitude, a kept zone forces it.
    // After a first row at 23° (zone 34), a row at 25° is also computed in zone 34 and not in 35.
    int32_t used = zone;
    const tnortheast utm = ellipsoid(ellwgs84).toutm(numberingutm, used, {lat, lon}, utmscale);
    // Only the two zones of the country are systems of the table; a point in
    // any other would be left in a system nobody chose.
    const int32_t source = used == 34 || used == 35 ? findcoordsys(kindwgs84utm, used - 34) : csundefined;
    if (source == csundefined || !finite(utm))
        return false;
    // Kept only after the check above, so a point outside zones 34 and 35 does not fix the zone
    // for the rows after it.
    zone = used;
    tnortheast out = utm;
    // A point already in the target system needs no table entry; its UTM coordinates are the
    // result.
    if (source != systems.target) {
        const tcstransform *entry = transtables().cell(source, systems.target);
        if (!entry || !entry->apply(utm, out) || !finite(out))
            return false;
    }
    list.setcell(4, row, coordinate(out.n));
    list.setcell(5, row, coordinate(out.e));
    list.setcell(6, row,
                 source == systems.target ? intstr(used, 2)
                                          : zonecomment(systems, areanote(systems.transform(), utm)));
    return true;
}

bool convertplane(tpointlist &list, int row, const tpointsystems &systems)
{
    tnortheast in;
    if (!readnumber(trimtext(list.cell(2, row)), in.n) || !readnumber(trimtext(list.cell(3, row)), in.e))
        return false;
    // With equal systems the numbers pass through unchanged and are merely formatted anew.
    tnortheast out = in;
    if (systems.source != systems.target) {
        const tcstransform *entry = systems.transform();
        if (!entry || !entry->apply(in, out) || !finite(out))
            return false;
    }
    list.setcell(4, row, coordinate(out.n));
    list.setcell(5, row, coordinate(out.e));
    list.setcell(6, row, zonecomment(systems, areanote(systems.transform(), in)));
    if (!systems.geographic())
        return true;
    // From the texts as shown, so that the angles match the coordinates a
    // file written from the list holds.
    tnortheast shown;
    // Filled from column 6, where zonecomment has just put the bare zone number of the target.
    int32_t zone = 0;
    if (!readnumber(trimtext(list.cell(4, row)), shown.n) ||
        !readnumber(trimtext(list.cell(5, row)), shown.e) || !readinteger(trimtext(list.cell(6, row)), zone))
        return false;
    const tgeodegrees geo = ellipsoid(ellwgs84).fromutm(numberingutm, zone, shown, utmscale);
    if (!std::isfinite(geo.lat) || !std::isfinite(geo.lon))
        return false;
    list.setcell(4, row, radtodms(4, geo.lat * degtorad));
    list.setcell(5, row, radtodms(4, geo.lon * degtorad));
    return true;
}

std::string extensionof(const std::string &filename)
{
    // A dot in a folder name is no extension: for "maps.old/list" the last dot lies before the
    // last slash and the result is empty. Otherwise the dot is part of the result.
    const auto slash = filename.find_last_of("/\\");
    const auto dot = filename.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return filename.substr(dot);
}

} // namespace

const tcstransform *tpointsystems::transform() const
{
    return transtables().cell(source, target);
}

bool tpointsystems::canconvertmap() const
{
    const tcstransform *entry = transform();
    return entry && entry->canconvert();
}

bool tpointsystems::geographicallowed() const
{
    if (!validcoordsys(target))
        return false;
    const Tprojection &row = coordsys(target);
    // Looked up again by kind and zone index, so the comparison is made on the index findcoordsys
    // gives for that pair and not on target itself.
    const int32_t index = findcoordsys(static_cast<uint8_t>(row.kind), row.zoneindex);
    return index == csutm34 || index == csutm35;
}

bool tpointsystems::canconvertpoints() const
{
    // The second case needs no entry: convertplane skips the transformation for equal systems and
    // only turns the coordinates into angles.
    return canconvertmap() || (source == target && geographic());
}

std::string tpointsystems::whynot() const
{
    // An entry that exists explains itself; the text below is for a pair without one, where an
    // index that is no valid system appears as its number.
    if (canconvertpoints())
        return {};
    const tcstransform *entry = transform();
    if (entry)
        return entry->whynot();
    return std::string("Няма трансформация от "_w) +
           (validcoordsys(source) ? coordsys(source).longname : std::to_string(source)) +
           std::string(" към "_w) +
           (validcoordsys(target) ? coordsys(target).longname : std::to_string(target));
}

std::string failedmark()
{
    return std::string(" грешка"_w);
}

bool readangle(std::string_view text, double &degrees)
{
    const std::string t = trimtext(text);
    // The degree sign takes precedence and a blank is the separator only without one, so "42 30"
    // and "42°30" both split into 42 and 30. With neither, the whole text is the degree part.
    std::size_t end = t.find(degreesign);
    if (end == std::string::npos)
        end = t.find(' ');
    double d = 0, m = 0, s = 0;
    if (!anglepart(std::string_view(t).substr(0, end), true, d))
        return false;
    if (end != std::string::npos) {
        const std::string rest = trimtext(std::string_view(t).substr(end + 1));
        // Without a minute mark the whole rest is minutes and no seconds are looked for.
        const std::size_t quote = rest.find('\'');
        if (!anglepart(std::string_view(rest).substr(0, quote), false, m))
            return false;
        if (quote != std::string::npos) {
            std::string seconds = trimtext(std::string_view(rest).substr(quote + 1));
            // Text after the seconds mark is dropped; without the mark find gives npos and substr
            // keeps everything.
            seconds = seconds.substr(0, seconds.find('"'));
            if (!anglepart(seconds, false, s))
                return false;
        }
    }
    // The reader of the other angle texts, so that both agree on every value.
    degrees = dmstodeg(t);
    // The parts d, m and s served only to refuse bad text, because dmstodeg reads an unreadable
    // part as 0 without reporting it. degrees is set before this test, but only once the parts
    // have passed.
    return std::isfinite(degrees);
}

void convertpoints(tpointlist &list, const tpointsystems &systems)
{
    // One zone for the whole list: the zone of the first geographic row.
    int32_t zone = 0;
    for (int row = 1; row < list.rowcount(); ++row) {
        bool done = false;
        // An exception in one row must not end the loop: it counts as a failed row and the next
        // one is still converted.
        try {
            done = list.geographicrow(row) ? convertgeographic(list, row, systems, zone)
                                           : convertplane(list, row, systems);
        } catch (const std::exception &) {
            done = false;
        }
        if (!done)
            fail(list, row);
    }
}

void swapxy(tpointlist &list)
{
    for (int row = 1; row < list.rowcount(); ++row) {
        // A copy, not a reference: cell returns a reference into the list, and the next line
        // overwrites that very cell.
        const std::string x = list.cell(2, row);
        list.setcell(2, row, list.cell(3, row));
        list.setcell(3, row, x);
    }
}

void addpoint(tpointlist &list)
{
    // setrowcount caps the count, so a list that is already full stays as it is.
    list.setrowcount(list.rowcount() + 1);
}

void newtoold(tpointlist &list)
{
    for (int row = 1; row < list.rowcount(); ++row) {
        list.setcell(2, row, list.cell(4, row));
        list.setcell(3, row, list.cell(5, row));
    }
}

// The order is a contract with readpoints, which switches on the position counted from 1: GARMIN
// is 4, BOIF is 8. Moving an entry means changing the switch and pointopenfilters.
const std::string_view pointopenfilter =
    "N X Y (*.txt)|*.txt|KPT (*.kpt)|*.kpt|N Lat Long (*.txt)|*.txt|GARMIN 60csx WGS 84(*.txt)|*.txt|"
    "Waypoint+ comma delimited text(*.txt)|*.txt|LEICA text file(*.txt)|*.txt|*.COO(*.coo)|*.coo|"
    "BOIF(*.cod)|*.cod";
// Position again selects the work: the extensions in pointsavename and the cases in writepoints
// follow this order.
const std::string_view pointsavefilter =
    "N X Y (*.txt)|*.txt|GARMIN WPT (*.wpt)|*.wpt|GEO (*.geo)|*.geo|KPT (*.kpt)|*.kpt|"
    "Waypoint+ comma delimited text file(*.txt)|*.txt|LEICA text file(*.txt)|*.txt|BOIF(*.cod)|*.cod";

bool readpoints(tpointlist &list, int32_t filter, const std::string &filename)
{
    switch (filter) {
    case 4:
        return openfilegarminutmWGS(list, filename);
    case 5:
        return openfileWayPointPlus(list, filename);
    case 6:
        return openfileleica(list, filename);
    case 8:
        return openfileBOIF(list, filename);
    // Filters 1, 2, 3 and 7 share the plain reader, and so does a number outside the list.
    default:
        return openfile(list, filename);
    }
}

std::string pointsavename(const std::string &filename, int32_t filter)
{
    static constexpr std::string_view extensions[] = {".txt", ".wpt", ".geo", ".kpt", ".txt", ".txt", ".cod"};
    // A filter outside 1 to pointsavefilters falls back to the first entry, which keeps the index
    // inside the array.
    const std::string_view extension = extensions[filter >= 1 && filter <= pointsavefilters ? filter - 1 : 0];
    const std::string old = extensionof(filename);
    // Replaces the old extension or appends one: "list.dat" with filter 3 becomes "list.geo", and
    // "list" becomes "list.geo" too.
    return filename.substr(0, filename.size() - old.size()) + std::string(extension);
}

bool writepoints(tpointlist &list, int32_t filter, const std::string &filename)
{
    const std::string extension = cp1251::uppercase(extensionof(filename));
    // The extension is tested before the filter, so a name ending in .wpt gets the waypoint writer
    // whatever filter is set. Filter 2 has no case of its own below and relies on this.
    if (extension == ".WPT")
        return savefilewpt(list, filename);
    switch (filter) {
    case 5:
        return savefileWayPointPlus(list, filename);
    case 6:
        return savefileleica(list, filename);
    case 7:
        return savefileBOIF(list, filename);
    default:
        // savefile compares with upper-case extensions, hence the upper-cased text and not the one
        // in the name.
        return savefile(list, filename, extension);
    }
}
