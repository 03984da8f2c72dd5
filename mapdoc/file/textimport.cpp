/*
 * Reads comma- or blank-separated text files into an open map and the description tables that
 * belong to it: areas, forest descriptions, land names and measured points. Each reader opens its
 * file through one line reader and returns quietly when the file is not there. Table rows go
 * through the import service, which has to be registered first; the description and land name
 * readers do nothing without it, while areas still reach the map and points do not need it. Where
 * a gauge is given, the file is read through once to count its lines before the real reading
 * starts.
 */
#include "mapdoc/file/textimport.h"

#include "foundation/codepage.h"
#include "foundation/files.h"
#include "foundation/helpers.h"
#include "foundation/numtext.h"
#include "foundation/objects.h"
#include "foundation/pointstore.h"
#include "foundation/progress.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{

// Not owned here. It stays null until setimportservice is called, and a registered service must
// outlive its use or be replaced first.
timportservice *currentimportservice = nullptr;

constexpr int ioreaderror = 100;
constexpr int ionumbererror = 106;

[[noreturn]] void raiseio(int code)
{
    throw tgeneralerror(std::string(ioerrortext(code)));
}

// A text file read line by line; CR LF and LF both end a line.
class ttextfile
{
  public:
    // False when there is no such file; a file that is there but cannot be
    // read raises.
    bool open(const std::string &name)
    {
        const std::filesystem::path path = findfile(name);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            return false;
        // Binary mode leaves the CR in the data on every platform; readline takes it off itself.
        in_.open(path, std::ios::binary);
        if (!in_) {
            // errno may be 0 although the open failed, and the general read error is raised then.
            const int code = ioerrorcode(errno);
            raiseio(code ? code : ioreaderror);
        }
        return true;
    }
    // Returns false at the end of the file and raises on a read failure, so a broken read is not
    // taken for the end. A last line without a line end is still delivered.
    bool readline(std::string &line)
    {
        if (!std::getline(in_, line)) {
            if (in_.bad())
                raiseio(ioreaderror);
            return false;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }
    // Both read the file through and start it again.
    int64_t countlines()
    {
        int64_t n = 0;
        std::string line;
        while (readline(line))
            ++n;
        rewind();
        return n;
    }
    int codepage()
    {
        const int page = textcodepage(in_);
        if (in_.bad())
            raiseio(ioreaderror);
        rewind();
        return page;
    }

  private:
    void rewind()
    {
        // Reading to the end leaves the stream in a failed state, in which seekg would do nothing,
        // so the state is cleared first.
        in_.clear();
        in_.seekg(0);
        if (!in_)
            raiseio(ioreaderror);
    }

    std::ifstream in_;
};

// The gauge's range is the line count, when there is a gauge.
void startgauge(ttextfile &file, tprogress *gauge)
{
    // Counting takes a full pass, so it is done only when there is a gauge. It also rewinds the
    // file, so this call belongs before the first readline of the real pass.
    if (gauge)
        gauge->setrange(file.countlines());
}

void stepgauge(tprogress *gauge)
{
    if (gauge)
        gauge->stepit();
}

std::string cut(std::string text, std::size_t width)
{
    if (text.size() > width)
        text.resize(width);
    return text;
}

// Takes the first field off the front of line, which then holds the rest. Calling it without using
// the result skips a field.
std::string commafield(std::string &line)
{
    std::string field;
    cutcommafield(line, field);
    return field;
}

// from_chars takes a "-" but no "+".
std::string_view withoutplus(std::string_view token)
{
    // "+5" becomes "5", but "+-5" keeps its plus, so from_chars refuses it instead of reading -5.
    // A lone "+" is kept and refused as well.
    if (token.size() > 1 && token.front() == '+' && token[1] != '-')
        token.remove_prefix(1);
    return token;
}

// The whole token must be a finite number.
bool parsereal(std::string_view token, double &value)
{
    token = withoutplus(token);
    double v = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    // The end check refuses "12a", and isfinite is needed because from_chars accepts "inf" and
    // "nan". On failure value keeps what it had.
    if (token.empty() || ec != std::errc() || end != token.data() + token.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// Same rules for whole numbers: "12.5" fails because reading stops at the dot, and a number
// outside 32 bits fails as out of range.
bool parseinteger(std::string_view token, int32_t &value)
{
    token = withoutplus(token);
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    if (token.empty() || ec != std::errc() || end != token.data() + token.size())
        return false;
    value = v;
    return true;
}

// Blank- or tab-separated tokens of a line.
std::vector<std::string_view> tokens(std::string_view line)
{
    // The tokens are views into the line, so they are valid only until the line is changed or read
    // again. A blank line gives an empty vector.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool fitsfloat(double value)
{
    return std::fabs(value) <= double(FLT_MAX);
}

// The description's names are looked up and written in one code page, so the
// whole line comes to Windows-1251 first, whatever the file was written in.
std::string towindows(std::string_view line, int codepage)
{
    // 1 is already Windows-1251, 2 is code page 866 and goes through MIK, and whatever else is
    // taken as MIK.
    switch (codepage) {
    case 1:
        return std::string(line);
    case 2:
        return miktowin(cp866tomik(line));
    default:
        return miktowin(line);
    }
}

// "plan.map" gives "plan.Ar", and a name without an extension just gets ".Ar" added. A dot in a
// folder name does not count as an extension.
std::string areasname(const std::string &mapfilename)
{
    const std::size_t slash = mapfilename.find_last_of("\\/");
    const std::size_t dot = mapfilename.find_last_of('.');
    const bool hasext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return mapfilename.substr(0, hasext ? dot : std::string::npos) + ".Ar";
}

} // namespace

timportservice *importservice()
{
    return currentimportservice;
}

void setimportservice(timportservice *service)
{
    currentimportservice = service;
}

// Translates the codes listed here; any other code is passed on as it is.
int32_t lesovs(int32_t code)
{
    switch (code) {
    case 0:
    case 90:
        return 2;
    case 91:
        return 4;
    case 92:
        return 5;
    case 82:
    case 86:
        return 99;
    case 83:
        return 10;
    case 84:
        return 7;
    case 89:
        return 11;
    default:
        return code;
    }
}

void setlesocodes(const std::array<int32_t, 7> &codes, tlesopod &fields)
{
    fields.vs = lesovs(codes[1]);
    // Six restriction codes, one column each: the second code is the ownership.
    fields.pred = {codes[0], codes[2], codes[3], codes[4], codes[5], codes[6], 0, 0, 0, 0};
    // The flags are taken before a code is cleared. A 129 sets both naturab and naturah and leaves
    // 0 in its column; a 105 moves to mestoob and leaves 0 too. With several habitat codes the
    // last one stays.
    for (int i = 0; i < 7; ++i) {
        int32_t &p = fields.pred[size_t(i)];
        if (p == 127 || p == 129)
            fields.naturab = true;
        if (p == 128 || p == 129)
            fields.naturah = true;
        // The gaps are deliberate cases of their own: 118, 122, 123 and 126 stay in their column
        // as ordinary codes, and 127 to 129 only set flags.
        const bool habitat = (p >= 101 && p <= 117) || (p >= 119 && p <= 121) || (p >= 124 && p <= 125) ||
                             (p >= 130 && p <= 169);
        if (habitat)
            fields.mestoob = p;
        if (habitat || (p >= 127 && p <= 129))
            p = 0;
    }
}

// Takes the line by value because cutting the fields uses it up.
void parselesoline(std::string line, tlesoline &rec)
{
    // f[n] is field n; the last one is the rest of the line.
    std::vector<std::string> f(tlesoline::fieldcount + 1);
    for (int n = 1; n < tlesoline::fieldcount; ++n)
        f[size_t(n)] = commafield(line);
    f[tlesoline::fieldcount] = line;
    auto i = [&f](int n) { return valint(f[size_t(n)]); };
    auto r = [&f](int n) { return valdouble(f[size_t(n)]); };
    auto t = [&f](int n, std::size_t width) { return cut(f[size_t(n)], width); };

    // The caller reuses one record for all lines. Without this reset the nature flags, which
    // setlesocodes only ever sets, would carry over from the line before.
    rec = tlesoline{};
    rec.otdel = t(1, 10);
    rec.pod = t(2, 10);
    tlesopod &p = rec.fields;
    p.larea = r(3);
    rec.tu = i(4);
    p.zeml = i(5);
    p.vg = i(6);
    p.vp = i(7);
    p.klas = i(8);
    setlesocodes({i(9), i(10), i(11), i(12), i(13), i(14), i(15)}, p);
    p.oblast = i(16);
    p.podpoas = i(17);
    p.wiso = i(18);
    p.izl = i(19);
    p.relef = i(20);
    p.naklon = i(21);
    p.mestoraste = i(22);
    p.stroej = i(23);
    p.status = i(24);
    // Field 25 is not read; the numbering goes from 24 straight to 26.
    p.shema = t(26, 8);
    p.pochva = i(27);
    p.mehs = i(28);
    p.kamen = i(29);
    p.platnost = i(30);
    p.depth = i(31);
    p.wlajnost = i(32);
    p.erozia = i(33);
    p.explan1 = t(34, 8);
    p.explan2 = f[35];
    p.osnskala = i(36);
    p.neleso = i(37);
    p.bogat = i(38);
    p.sech = i(39);
    for (int k = 0; k < 9; ++k)
        p.secharr[size_t(k)] = i(40 + k);
    // Each species takes 17 fields from field 49 on: the first 49 to 65, the second 66 to 82. The
    // next single field is 321, which leaves room for 16 such blocks.
    for (int k = 0; k < tlesoline::speciescount; ++k) {
        const int b = 49 + 17 * k;
        tlesospecies &s = rec.species[size_t(k)];
        s.dv = i(b);
        s.et = i(b + 1);
        s.u = i(b + 2);
        s.damrange = t(b + 3, 5);
        s.damage = i(b + 4);
        s.pr = i(b + 5);
        s.w = i(b + 6);
        s.p = i(b + 7);
        s.h = i(b + 8);
        s.b = i(b + 9);
        s.d = i(b + 10);
        s.hoardm = i(b + 11);
        s.hoardh = r(b + 12);
        s.hoard = r(b + 13);
        s.hoardk = r(b + 14);
        s.usage = r(b + 15);
        s.usagek = r(b + 16);
    }
    p.nasoka = i(321);
    p.pcp1 = i(322);
    p.pcparea1 = r(323);
    p.pcp2 = i(324);
    p.pcparea2 = r(325);
    p.merge = i(326);
    p.shemal = t(327, 8);
    p.purpos = i(328);
    // Composition blocks take 5 fields each from field 329 on, so the second one starts at 334.
    for (int k = 0; k < tlesoline::compositioncount; ++k) {
        const int b = 329 + 5 * k;
        tlesocomposition &c = rec.composition[size_t(k)];
        c.dv = i(b);
        c.u = i(b + 1);
        c.b = i(b + 2);
        c.ar = r(b + 3);
        c.shemal = t(b + 4, 8);
    }
    p.pasha = i(355);
}

// Applies the areas from the ".Ar" file beside the map. A line is compartment, sub-compartment,
// hectares; an empty sub-compartment means the compartment itself. Lines with a bad number or a
// name the map lacks are skipped and the reading goes on.
void readareas(tafile &map, const std::string &mapfilename)
{
    ttextfile file;
    if (!file.open(areasname(mapfilename)))
        return;
    // The sub-compartment rows are written where the holder has its tables.
    std::unique_ptr<timporttables> tables;
    // tables may stay null, and then only the contours' areas in the map are updated.
    if (map.gs().pod() && importservice())
        tables = importservice()->opentables(map.gs().code(), map.name);
    std::string line;
    while (file.readline(line)) {
        const std::string otdel = commafield(line);
        const std::string pod = commafield(line);
        // An area that is no number would be stored as a wrong one.
        double hectares = 0;
        // The product is tested because it is what gets stored: the map holds square metres, so
        // 2.5 hectares become 25000, while the tables receive hectares.
        if (!parsereal(trimblanks(line), hectares) || !fitsfloat(hectares * 10000))
            continue;
        totdel *entry = nullptr;
        if (!map.findotdel(otdel, entry))
            continue;
        if (pod.empty()) {
            entry->area = float(hectares * 10000);
            totdfields rec;
            // The record is read before it is written back, so that only its area changes.
            map.gs().readotdelrec(otdel, rec);
            rec.area = hectares;
            if (totdtable *otd = map.gs().otd())
                otd->writerec(otdel, rec);
            continue;
        }
        tcontour *contour = nullptr;
        if (!map.findcontourinotdel(pod, entry, contour))
            continue;
        contour->area = float(hectares * 10000);
        if (tables)
            tables->setlarea(otdel, pod, hectares);
    }
    shellsettings().plleso = 0;
}

void readleso(tafile &map, const std::string &filename, tprogress *gauge)
{
    timportservice *service = importservice();
    if (!service || !map.gs().hascode())
        return;
    ttextfile file;
    if (!file.open(filename))
        return;
    // Both this call and the gauge's count read the file through and rewind it, so they must come
    // before the first line is taken.
    const int codepage = file.codepage();
    startgauge(file, gauge);
    std::unique_ptr<timporttables> tables = service->opentables(map.gs().code(), map.name);
    std::string line;
    tlesoline rec;
    while (file.readline(line)) {
        stepgauge(gauge);
        parselesoline(towindows(line, codepage), rec);
        // A blank line would make rows with empty keys.
        if (trimblanks(rec.otdel).empty())
            continue;
        // Written for each line, so a compartment with several sub-compartments has its row
        // written again with each of them.
        tables->writeotdel(rec.otdel, rec.tu);
        tables->writepod(rec.otdel, rec.pod, rec.fields);
        // A slot whose dv is not positive is empty. The row number is the slot's place and not a
        // running count: with slots 1 and 3 filled, the rows are 1 and 3.
        for (int k = 0; k < tlesoline::speciescount; ++k)
            if (rec.species[size_t(k)].dv > 0)
                tables->writespecies(rec.otdel, rec.pod, k + 1, rec.species[size_t(k)]);
        for (int k = 0; k < tlesoline::compositioncount; ++k)
            if (rec.composition[size_t(k)].dv > 0)
                tables->writecomposition(rec.otdel, rec.pod, k + 1, rec.composition[size_t(k)]);
    }
}

void readzemls(tafile &map, const std::string &filename, tprogress *gauge)
{
    timportservice *service = importservice();
    if (!service || !map.gs().hascode())
        return;
    ttextfile file;
    if (!file.open(filename))
        return;
    startgauge(file, gauge);
    std::unique_ptr<timporttables> tables = service->opentables(map.gs().code(), map.name);
    std::string line;
    while (file.readline(line)) {
        stepgauge(gauge);
        const int32_t number = valint(commafield(line));
        // The second field is skipped; what is left of the line after it is the code used for
        // looking up the name.
        commafield(line);
        const std::string &ekatte = line;
        if (number > 0)
            tables->writezeml(number, ekatte, service->zemlname(ekatte));
    }
}

// Adds points from lines of number, a, b, where b becomes x and a becomes y. A line with fewer
// than three tokens or a bad number raises an error, and the points added before it stay in the
// map.
void readpoints(tafile &map, const std::string &filename, tprogress *gauge)
{
    ttextfile file;
    if (!file.open(filename))
        return;
    startgauge(file, gauge);
    // The extents take in whatever was read, also when a bad number stops the reading.
    struct textents {
        tafile &map;
        ~textents() { map.calcextents(); }
    } extents{map};
    double ox = 0, oy = 0;
    int32_t number = 0;
    std::string line;
    // Number 99999 ends the reading, but only after its own line has been stored as a point.
    while (number != 99999 && file.readline(line)) {
        stepgauge(gauge);
        const std::vector<std::string_view> t = tokens(line);
        if (t.empty())
            continue;
        double a = 0, b = 0;
        if (t.size() < 3 || !parseinteger(t[0], number) || !parsereal(t[1], a) || !parsereal(t[2], b))
            raiseio(ionumbererror);
        // Large coordinates are moved near zero so that they keep their precision as floats. The
        // first line with both values over a million fixes the shift, and it stays for the rest of
        // the file; the points before it are stored unshifted.
        if (ox == 0 && a > 1000000 && b > 1000000) {
            ox = map.originx;
            oy = map.originy;
            if (map.originx == 0) {
                // A map without an origin gets one rounded down to 100000. For a = 4712345.6 and b
                // = 8534567.8 the origin is 8500000 and 4700000, and the point is stored as x
                // 34567.8, y 12345.6.
                ox = std::trunc(b / 100000) * 100000;
                oy = std::trunc(a / 100000) * 100000;
                map.originx = ox;
                map.originy = oy;
            }
        }
        if (!fitsfloat(b - ox) || !fitsfloat(a - oy))
            raiseio(ionumbererror);
        tpointstore &points = map.points();
        points.setattr(points.add(float(b - ox), float(a - oy)), number);
    }
}
