/*
 * Stores a map's error markers in a text file beside the map and reads them back. Writing gives
 * one line per marker: code, coordinates and, for the two overlap codes, the names of both
 * contours. Reading parses the whole text first, then replaces the map's marker list. Contours are
 * not saved as such, so sub-compartment overlaps are tied to them again by looking up the names
 * and testing the overlap area against a threshold shared by the whole program. A store object
 * connects both directions to the map's own saving and loading.
 */
#include "project/findings/errmarkerfile.h"

#include "foundation/codepage.h"
#include "foundation/files.h"
#include "foundation/objects.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/file/afileformat.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/edit/overlap.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

namespace
{

// Used by readerrmarkers when it links markers to contours, so a change affects later loads, not
// markers already read.
double mincrossarea_ = 1.0;

// Three decimals, padded on the left to width 10: 1234.5 becomes "1234.500" with two blanks before
// it. The largest float has 39 digits before the point, so the buffer is large enough.
std::string fixed3(float value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, double(value), std::chars_format::fixed, 3);
    return padleft(std::string_view(buf, std::size_t(r.ptr - buf)), 10);
}

// The name is converted from MIK for the file, and splitpair converts it back on reading. The two
// must stay opposites, or the lookup by name finds nothing.
std::string podpair(const tcontour &c)
{
    return trimblanks(c.compartment) + "/" + miktowin(trimblanks(c.name));
}

std::string idtextof(const tcontour &c)
{
    const auto *hunt = dynamic_cast<const thuntcontour *>(&c);
    return hunt ? miktowin(hunt->idtext()) : std::string();
}

[[noreturn]] void badline()
{
    throw tgeneralerror("Invalid numerical format");
}

// A carriage return counts as a gap, so a stray one inside a line does not become part of a
// number.
bool isgap(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r';
}

// The next blank-delimited token of the line; pos moves past it.
std::string_view token(std::string_view line, std::size_t &pos)
{
    while (pos < line.size() && isgap(line[pos]))
        ++pos;
    // At the end of the line the result is empty. The caller takes that as a blank line for the
    // code, while number rejects it for a coordinate.
    const std::size_t start = pos;
    while (pos < line.size() && !isgap(line[pos]))
        ++pos;
    return line.substr(start, pos - start);
}

// Accepts a token only if all of it is a number in range, so "12x" and an empty token both throw.
// from_chars does not take a leading plus, so one is removed first, and "+-5" is refused rather
// than read as -5.
template <class T> T number(std::string_view text)
{
    const bool plus = !text.empty() && text.front() == '+';
    if (plus)
        text.remove_prefix(1);
    if (text.empty() || (plus && text.front() == '-'))
        badline();
    T value{};
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        badline();
    return value;
}

float coordinate(std::string_view text)
{
    // Parsing accepts texts such as "inf" and "nan", and a double can hold 1e39, so both checks
    // are needed before narrowing to float.
    const double v = number<double>(text);
    // Map coordinates are single precision: anything beyond is damage.
    if (!std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max()))
        badline();
    return float(v);
}

struct tpairname {
    std::string otdel;
    std::string pod; // MIK
};

// Splits "12/a" into compartment "12" and the name "a" in MIK. Without a slash the name stays
// empty.
tpairname splitpair(std::string_view pair)
{
    const std::size_t slash = pair.find('/');
    if (slash == std::string_view::npos)
        return {trimblanks(pair), {}};
    return {trimblanks(pair.substr(0, slash)), wintomik(trimblanks(pair.substr(slash + 1)))};
}

// The first part of the pair's sub-compartment; its further parts follow it in
// the compartment's chain under the same name.
tcontour *firstpart(const tafile &map, const tpairname &pair)
{
    tcontour *c = nullptr;
    if (pair.otdel.empty() || !map.findpodotdeltrim(pair.otdel, pair.pod, c))
        return nullptr;
    return c;
}

// Finds the two contours of an overlap from text such as "12/a 12/b". The marker is left without
// contours when the second name is absent, a name is not found, or no parts overlap enough.
void relink(const tafile &map, terrmarker &marker, std::string_view rest, double minimum)
{
    const std::string pairs = trimblanks(rest);
    // The first blank separates the pairs, so the first pair must contain none itself.
    const std::size_t blank = pairs.find(' ');
    if (blank == std::string::npos)
        return;
    tcontour *first = firstpart(map, splitpair(std::string_view(pairs).substr(0, blank)));
    tcontour *second = firstpart(map, splitpair(trimblanks(std::string_view(pairs).substr(blank + 1))));
    if (!first || !second)
        return;
    // A sub-compartment may have several parts, so every part of one is tried against every part
    // of the other. The first combination whose overlap exceeds the minimum is taken, and an
    // overlap exactly equal to it does not count.
    for (tcontour *a = first; a && a->name == first->name; a = a->next)
        for (tcontour *b = second; b && b->name == second->name; b = b->next)
            if (contouroverlapareamin(*a, *b, minimum) > minimum) {
                marker.setcontours(a, b);
                return;
            }
}

struct tmarkerdeleter {
    void operator()(terrmarker *m) const { delete m; }
};

} // namespace

std::string errmarkerfilename(const tafile &map)
{
    return changeext(map.name, ".errors");
}

// Code 7 at 1.5 and 2 gives the code in four places and each coordinate in ten, with one blank
// between. Names are added only when both contours are known, since one alone could not be linked
// again.
std::string errmarkerline(const terrmarker &marker)
{
    std::string line = padleft(std::to_string(marker.code()), 4);
    line.append(" ").append(fixed3(marker.x())).append(" ").append(fixed3(marker.y()));
    const tcontour *a = marker.firstcontour();
    const tcontour *b = marker.secondcontour();
    if (!a || !b)
        return line;
    if (marker.code() == overlapsubcompartments)
        line.append(" ").append(podpair(*a)).append(" ").append(podpair(*b));
    else if (marker.code() == overlaphunting)
        line.append(" ").append(idtextof(*a)).append(" ").append(idtextof(*b));
    return line;
}

std::string errmarkerstext(const terrmarkerlist &list)
{
    std::string text;
    for (int32_t i = 0; i < list.count(); ++i)
        if (const auto *marker = list.at<terrmarker>(i))
            text.append(errmarkerline(*marker)).append("\r\n");
    return text;
}

// Replaces the map's markers with those in the text and throws on a malformed line. Only
// sub-compartment overlaps are linked to contours; the names after other codes are not read.
void parseerrmarkers(tafile &map, std::string_view text, double mincrossarea)
{
    // Read whole before the list changes, so a damaged file leaves it alone.
    std::vector<std::unique_ptr<terrmarker, tmarkerdeleter>> read;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Without a further line feed the rest of the text is consumed, which ends the loop.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        std::size_t pos = 0;
        const std::string_view codetext = token(line, pos);
        // Trailing empty lines are no markers.
        if (codetext.empty())
            continue;
        const int32_t code = number<int32_t>(codetext);
        const float x = coordinate(token(line, pos));
        const float y = coordinate(token(line, pos));
        read.emplace_back(new terrmarker(code, x, y));
        if (code == overlapsubcompartments)
            relink(map, *read.back(), line.substr(pos), mincrossarea);
    }
    terrmarkerlist &list = map.errmarkers();
    // Everything that can reject the text is done by now, so the old markers may go.
    list.disposeall();
    for (auto &marker : read)
        list.insert(marker.release());
}

void writeerrmarkers(tafile &map)
{
    const std::string name = errmarkerfilename(map);
    std::string error;
    if (!writefileatomic(findfile(name), errmarkerstext(map.errmarkers()), error))
        throw tgeneralerror(error.empty() ? std::string("Disk write error") : error);
}

void readerrmarkers(tafile &map)
{
    const std::filesystem::path path = findfile(errmarkerfilename(map));
    std::error_code ec;
    // A map without a marker file keeps its current list, because the return comes before any
    // parsing.
    if (!std::filesystem::is_regular_file(path, ec))
        return;
    std::ifstream in(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (in.bad())
        throw tgeneralerror("Disk read error");
    // Runs after the map's contours can be searched, as linking looks them up by name; markers
    // read earlier would stay unlinked.
    parseerrmarkers(map, text, mincrossarea_);
}

double errmarkermincrossarea()
{
    return mincrossarea_;
}

void seterrmarkermincrossarea(double area)
{
    mincrossarea_ = area;
}

void terrmarkerfile::save(tafile &map)
{
    try {
        writeerrmarkers(map);
    } catch (const std::exception &) {
        // Raised from the map's release it would end the program; the
        // markers come back with the next check run.
    }
}

void terrmarkerfile::load(tafile &map)
{
    // Unlike save, errors are passed on, so the caller learns of a damaged file.
    readerrmarkers(map);
}

void registererrmarkerstore()
{
    // Static because only its address is handed over, and it must stay valid after this function
    // returns.
    static terrmarkerfile store;
    seterrmarkerstore(&store);
}
