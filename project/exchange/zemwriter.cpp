// The exchange file writer: header, the LESO layer, the control block and the
// tables, each record in the widths the format gives.
#include "project/exchange/zemwriter.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/helpers.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/strutil.h"
#include "geodesy/csystem.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/cadsvc.h"
#include "platform/db/dbf.h"
#include "project/checks/checkrun.h"
#include "project/exchange/zemformat.h"
#include "project/exchange/zemtables.h"
#include "project/tables/hunting.h"
#include "project/tables/otdpod.h"
#include "project/tables/projects.h"
#include "project/tables/projtables.h"
#include "project/tables/tablelayer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{

// Every size of the nomenclature at 1:10000 while the file is written, and
// back to the scale the user had afterwards.
class tscaleguard
{
  public:
    // The scale is global, so the destructor puts it back also when an exception ends compose. A
    // copy of the guard would restore it a second time, hence the deleted copy operations.
    tscaleguard() : old_(mapscale()) { setnomscale(10000); }
    ~tscaleguard() { setnomscale(old_); }
    tscaleguard(const tscaleguard &) = delete;
    tscaleguard &operator=(const tscaleguard &) = delete;

  private:
    float old_;
};

// Fixed point with a decimal point whatever the locale, right-aligned.
std::string fix(double value, int width, int decimals)
{
    // std::to_chars ignores the locale, unlike printf, which could write a decimal comma and break
    // the comma-separated rows. A value too long for the buffer gives an empty text, padded to the
    // width. For example, 12.5 with width 8 and 3 decimals gives two blanks and "12.500".
    std::array<char, 64> buffer{};
    const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::fixed, decimals);
    std::string s(buffer.data(), r.ec == std::errc() ? r.ptr : buffer.data());
    if (int(s.size()) < width)
        s.insert(0, size_t(width) - s.size(), ' ');
    return s;
}

std::string num(int64_t value, int width = 0)
{
    // The width is a minimum: a longer number is written whole and not cut, and the default of 0
    // adds no blanks.
    std::string s = std::to_string(value);
    if (int(s.size()) < width)
        s.insert(0, size_t(width) - s.size(), ' ');
    return s;
}

// A record field: right-aligned in the width, and never run together with the
// field before it, so that the reader can split the record at blanks.
void field(std::string &line, std::string_view value, size_t width)
{
    // A value that fills its width still gets one blank before it, so "503" in a width of 3 takes
    // four characters. "12" in a width of 6 gets four blanks. Values already padded by fix to the
    // same width get just the one.
    line.append(value.size() >= width ? 1 : width - value.size(), ' ');
    line += value;
}

std::string qtext(std::string_view text, int width = 0)
{
    // The blanks go outside the quotes, so they don't become part of the text, and the width
    // counts the quotes as well: a code of two letters fills a width of 4.
    std::string s = writequoted(text);
    if (int(s.size()) < width)
        s.insert(0, size_t(width) - s.size(), ' ');
    return s;
}

std::string today()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    std::array<char, 40> s{};
    // tm_mon counts from 0 and tm_year from 1900, hence the additions.
    std::snprintf(s.data(), s.size(), "%02d.%02d.%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return s.data();
}

// The project year of a map in a project folder (code, "_" and the year), so
// that the written file is imported into the same folder again; empty for a
// map elsewhere.
std::string projectyear(const std::string &mapname)
{
    std::string folder, name, extension;
    splitfilename(mapname, folder, name, extension);
    // The folder may end in separators of either kind; without removing them the last part of the
    // path would come out empty.
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    const std::size_t separator = folder.find_last_of("/\\");
    const std::string last = separator == std::string::npos ? folder : folder.substr(separator + 1);
    // The underscore has to stand right before the last four characters, with at least one
    // character of code in front. "AB_2015" has it at index 2 and gives "2015", while "_2015" is
    // too short.
    if (last.size() < 6 || last[last.size() - 5] != '_')
        return {};
    const std::string year = last.substr(last.size() - 4);
    // After the digit test both sides are four digits long, so comparing them as text orders them
    // like numbers.
    if (year.find_first_not_of("0123456789") != std::string::npos || year < "1900")
        return {};
    return year;
}

std::string headerkey(std::string_view key, std::string_view value)
{
    std::string s(key);
    // Values start in the twelfth column, so "SCALE" gets six blanks. A key may be at most 11
    // characters long, as the unsigned subtraction would wrap round for a longer one.
    s.append(11 - key.size(), ' ');
    return s += value;
}

// The compartment's number as its name carries it, non-digits at both ends dropped.
std::string otdelnumbertext(const totdel &otdel)
{
    // What stands between the first and the last digit stays: "*12" gives "12", but "1-2" remains
    // "1-2". A name without digits gives an empty text.
    std::string_view s = otdel.name;
    while (!s.empty() && (s.front() < '0' || s.front() > '9'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() < '0' || s.back() > '9'))
        s.remove_suffix(1);
    return std::string(s);
}

std::string join(const std::vector<std::string> &values)
{
    // The "D " marks a data row, and the values follow with commas and nothing else between them.
    // They have to arrive quoted and padded, as nothing is done to them here.
    std::string s = "D ";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            s += ',';
        s += values[i];
    }
    return s;
}

// A Natura 2000 site number as a site code that reads back as the same number:
// the nomenclature's code of the site, else the country prefix and the number.
std::string sitecode(int32_t number)
{
    if (number <= 0)
        return {};
    std::string id;
    if (tcodedbfile *table = tablelayer().codetable(tcodetable::nn2k))
        table->lookup(std::to_string(number), id);
    id = trimblanks(id);
    // The reader drops the first two characters of a code and reads the rest as the number, so a
    // code from the table is taken only if that gives the same number back. Otherwise the code is
    // built: 573 gives "BG0000573".
    if (id.size() > 2 && vallong(std::string_view(id).substr(2)) == number)
        return id;
    std::array<char, 16> s{};
    std::snprintf(s.data(), s.size(), "BG%07d", int(number));
    return s.data();
}

// A site number as the 2.11 field of five characters holds it: the country's
// two letters before the number, which the reader drops.
std::string sitenumber(int32_t number)
{
    if (number <= 0)
        return {};
    // 573 gives "BG573", which fills the five characters, and 57 gives "BG57" with a blank in
    // front, which the reader trims off.
    std::string s = "BG" + std::to_string(number);
    if (s.size() < 5)
        s.insert(0, 5 - s.size(), ' ');
    return s;
}

// The word of the coordinate system and its zone, as COORDTYPE writes them.
std::pair<std::string, std::string> coordwords(int32_t csystem)
{
    // A map without a known coordinate system is written as 1970 with an empty zone. For a known
    // one, the word is its long name up to the first blank, or the whole name if it has none.
    if (csystem < 0 || !validcoordsys(csystem))
        return {"1970", ""};
    const Tprojection &p = coordsys(csystem);
    const std::string &name = p.longname;
    return {name.substr(0, name.find(' ')), p.zonename};
}

} // namespace

int32_t zemversionofchoice(int32_t choice)
{
    // Versions are held in hundredths, so 200 stands for 2.00. An unknown choice gives 0, which
    // writeforestzem takes as a refusal before any file is opened.
    switch (choice) {
    case 2:
        return 200;
    case 3:
        return zemversion210;
    case 4:
        return zemversion211;
    case 5:
        return zemversion212;
    default:
        return 0;
    }
}

tcadfile::tcadfile(tafile &map, int32_t version, tprogress *progress, std::string ekatte, std::string name,
                   std::string layer, std::string path, ttextwidthfn textwidth)
    : map_(map), version_(version), progress_(progress), ekatte_(std::move(ekatte)), name_(std::move(name)),
      layer_(std::move(layer)), path_(std::move(path)), textwidth_(textwidth)
{
    // The lengths are cut once here, so the header and the layer lines can use the members as they
    // are. substr counts bytes, not letters.
    ekatte_ = ekatte_.substr(0, 5);
    name_ = name_.substr(0, 80);
    layer_ = layer_.substr(0, 50);
}

tcadfile::~tcadfile() = default;

int32_t tcadfile::linecode(const tline &line) const
{
    // Patterned lines of types 30 and 33 have codes of their own, which the table of line types
    // can't give because it has one code for each type.
    if (line.patterned && line.linetype == 30)
        return 535;
    if (line.patterned && line.linetype == 33)
        return 536;
    return linetypes()[line.linetype].exchangecode;
}

void tcadfile::resetlinemark(tline &line) const
{
    line.sparebyte = 0;
}

void tcadfile::message(std::string_view text) const
{
    showmsg(text);
}

void tcadfile::section(std::string_view caption, int64_t count) const
{
    if (!progress_)
        return;
    progress_->setcaption(caption);
    progress_->setrange(count);
}

void tcadfile::step() const
{
    if (progress_)
        progress_->stepit();
}

void tcadfile::put(std::string_view line)
{
    // Every line of the file goes through here and ends in a carriage return and a line feed. With
    // no sink set, the text just gathers in out_; with one, it is passed on as soon as it reaches
    // drainsize.
    out_ += line;
    out_ += "\r\n";
    if (sink_ && out_.size() >= drainsize)
        drain();
}

void tcadfile::drain()
{
    // The first error is kept and stops further writing, yet the buffer is still emptied, so
    // compose can run to its end without the text piling up. write looks at sinkerror_ afterwards.
    // EIO stands in when a short write leaves errno at 0.
    if (sinkerror_ == 0 && !out_.empty() && std::fwrite(out_.data(), 1, out_.size(), sink_) != out_.size())
        sinkerror_ = ioerrorcode(errno ? errno : EIO);
    out_.clear();
}

int32_t tcadfile::linenumber(const tline *line) const
{
    // Written lines are numbered from 1, so 0 is free to mean that the line isn't in the forest
    // layer.
    const auto it = linenumbers_.find(line);
    return it == linenumbers_.end() ? 0 : it->second;
}

int32_t tcadfile::contourid(const tcontour *contour) const
{
    // A result of 0 means that the contour wasn't written, as with strip contours. The control
    // block and PODOTDELI skip such contours, so putcontours has to run before them.
    const auto it = contourids_.find(contour);
    return it == contourids_.end() ? 0 : it->second;
}

tzemproject *tcadfile::project()
{
    // The flag records that opening was tried, because a null project_ alone can't tell "not yet"
    // from "the map has no code". The tables share the one project, and each of them has to cope
    // with null.
    if (!projectmade_) {
        projectmade_ = true;
        if (map_.gs().hascode())
            project_ = std::make_unique<tzemproject>(map_.gs().code(), map_.name);
    }
    return project_.get();
}

// Builds the whole text in an order that the parts depend on. Lines come before contours, whose
// rings name lines by number; the control block follows the layer, as it writes its counts; the
// tables come last and use the contour identifiers. The counters and maps are cleared first, so a
// second call on the same object numbers from 1 again.
void tcadfile::compose()
{
    const tscaleguard scale;
    out_.clear();
    texts_ = signs_ = lines_ = contours_ = 0;
    linenumbers_.clear();
    huntnumbers_.clear();
    contourids_.clear();
    if (map_.originx < 100000 || map_.originy < 1000000)
        message("Липсва референтна точка"_w);
    size_t linecount = 0;
    for (int t = 0; t < tafile::linetypes; ++t)
        for (tline *l = map_.lines(uint8_t(t)).head; l; l = l->next) {
            resetlinemark(*l);
            ++linecount;
        }
    // Sized once: growing rehashes every entry again and again.
    linenumbers_.reserve(linecount);
    contourids_.reserve(size_t(map_.contourcount()));
    // The header's WINDOW is taken from the extents, so they have to be fresh before putheader.
    map_.calcextents();
    putheader();
    put("LAYER " + layer_);
    putlines();
    putcontours();
    puttexts();
    putfractions();
    putsigns();
    put("END_LAYER");
    putcontrol();
    if (version_ >= zemversion212)
        puthuntinglayer();
    puttables();
}

// The text goes to a temporary file beside the target and takes its place by a rename once it has
// been written and closed without error. A failure on the way leaves an existing target as it was.
// Returns false after reporting an input or output error; exceptions from compose pass through.
bool tcadfile::write()
{
    namespace fs = std::filesystem;
    const fs::path target(path_);
    fs::path temporary = target;
    // The suffix is added to the full path, so both files lie in the same folder and the rename
    // doesn't have to cross file systems.
    temporary += ".tmp";
    // The text goes to the file as it is made: a whole enterprise held in
    // memory first is read back from far outside the caches.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(temporary.c_str(), "wb"), &std::fclose);
    int code = file ? 0 : ioerrorcode(errno ? errno : EIO);
    sink_ = file.get();
    sinkerror_ = 0;
    try {
        compose();
        if (sink_)
            drain();
    } catch (...) {
        // sink_ is cleared first, since the file it points to is closed next. The file is closed
        // before it is removed, and the exception goes on to the caller.
        sink_ = nullptr;
        if (file) {
            file.reset();
            std::error_code ignored;
            fs::remove(temporary, ignored);
        }
        throw;
    }
    sink_ = nullptr;
    if (file) {
        code = sinkerror_;
        // Data still buffered by the library is written at closing, so a full disk may show up
        // only here. release keeps the unique_ptr from closing the file again, and an earlier
        // error has precedence over this one.
        if (std::fclose(file.release()) != 0 && code == 0)
            code = ioerrorcode(errno ? errno : EIO);
    }
    if (code == 0) {
        std::error_code ec;
        fs::rename(temporary, target, ec);
        if (ec)
            code = ioerrorcode(ec.value());
    }
    // The temporary file is removed on every failure reaching this point, including a failed
    // rename, so no partial file stays behind.
    if (code != 0) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        writeerror(code, " ioerror ");
        return false;
    }
    return true;
}

void tcadfile::putheader()
{
    put("HEADER");
    // 200 becomes "2.00" by the division.
    put(headerkey("VERSION", fix(version_ / 100.0, 0, 2)));
    put(headerkey("EKNM", ekatte_));
    put(headerkey("NAME", wintomik(name_)));
    put(headerkey("PROGRAM", "KVELLORN V3.00"));
    const std::string date = today();
    put(headerkey("DATE", date));
    put(headerkey("PLANDATA", date));
    // The project year; DATE, the day of writing, gives it only without one.
    if (const std::string year = projectyear(map_.name); !year.empty())
        put(headerkey("PLANDATE", "01.01." + year));
    put(headerkey("SCALE", "1:10000"));
    put(headerkey("FIRM", wintomik("ЖРП-TНФ"_w)));
    put(headerkey("REFERENCE", fix(map_.originy, 10, 3) + " " + fix(map_.originx, 10, 3)));
    // The extents' corners: Left/Top hold the lower ones.
    const tfloatrect &e = map_.extents;
    // The window is one unit wider than the drawing on each side. Rounding to whole units moves a
    // corner by half a unit at most, so the extents stay inside: a lowest value of 100.4 gives 99.
    // Here, as in the records of the layer, y is written before x.
    const double ylow = std::min(e.Top, e.Bottom), yhigh = std::max(e.Top, e.Bottom);
    const double xlow = std::min(e.Left, e.Right), xhigh = std::max(e.Left, e.Right);
    put(headerkey("WINDOW", fix(ylow - 1, 0, 0) + " " + fix(xlow - 1, 0, 0) + " " + fix(yhigh + 1, 0, 0) +
                                " " + fix(xhigh + 1, 0, 0)));
    put("PLANNUMBER");
    put("PLANSIGN");
    const std::string datum = wintomik("Балтийска"_w);
    if (version_ < zemversion211)
        put(headerkey("COORDTYPE", "1970," + datum));
    else {
        // This changes the map itself: a number outside 0 to 13 becomes -1 there too, and
        // coordwords then gives 1970 with no zone.
        if (map_.csystem < 0 || map_.csystem > 13)
            map_.csystem = -1;
        const auto [word, zone] = coordwords(map_.csystem);
        put(headerkey("COORDTYPE", word + "," + datum + "," + zone));
    }
    put("END_HEADER");
    put("");
}

bool tcadfile::inhuntinglayer(const tline &line) const
{
    // One hunting contour on the line is enough here, whereas huntingline below asks that all of
    // them be hunting contours. A line between a forest and a hunting contour passes this test and
    // fails that one, and so gets into both layers.
    for (const tlinecontour *c : line.contours())
        if (dynamic_cast<const thuntcontour *>(c))
            return true;
    return false;
}

bool tcadfile::huntingline(const tline &line) const
{
    // Before 2.12 no hunting layer is written, so its lines stay in the forest layer. A line
    // without contours stays there as well; without the test for empty, the loop below would take
    // it for a hunting line.
    if (version_ < zemversion212 || line.contours().empty())
        return false;
    for (const tlinecontour *c : line.contours())
        if (!dynamic_cast<const thuntcontour *>(c))
            return false;
    return true;
}

void tcadfile::putlines(bool hunting)
{
    // The forest layer leaves out the hunting layer's own lines; a line that
    // forest and hunting contours share is written in both.
    const auto written = [&](const tline &l) { return hunting ? inhuntinglayer(l) : !huntingline(l); };
    int64_t count = 0;
    // The lines are gone through once just to count them, because the gauge needs its range before
    // the first step.
    for (int t = 0; t < tafile::linetypes; ++t)
        for (const tline *l = map_.lines(uint8_t(t)).head; l; l = l->next)
            count += written(*l) ? 1 : 0;
    section((hunting ? std::string("HUNTING") : layer_) + " " + std::string("Линии"_w), count);
    int32_t huntcount = 0;
    for (int t = 0; t < tafile::linetypes; ++t) {
        bool warned = false;
        for (const tline *l = map_.lines(uint8_t(t)).head; l; l = l->next) {
            if (!written(*l))
                continue;
            if (linetypes()[size_t(t)].exchangecode == 0 && !warned) {
                warned = true;
                message(std::string("Грешен тип на линия "_w) + linetypes()[size_t(t)].name);
            }
            // The two layers are numbered apart, each from 1, and a shared line can have a
            // different number in each. The hunting lines leave lines_ alone, which the control
            // block has already written by then.
            const int32_t number = hunting ? ++huntcount : ++lines_;
            (hunting ? huntnumbers_ : linenumbers_)[l] = number;
            // A line that borders at least one contour other than a strip gets 2, and a line that
            // borders none gets 0.
            bool area = false;
            for (const tlinecontour *c : l->contours())
                area = area || !c->isstrip();
            std::string rec = "L";
            field(rec, num(linecode(*l)), 3);
            field(rec, num(number), 6);
            rec += area ? " 2" : " 0";
            // Only these four types carry their width as an additional field.
            if (t >= 25 && t <= 28)
                rec += " " + fix(l->width, 8, 3);
            put(rec);
            std::string points;
            int32_t online = 0, written = 0;
            for (int32_t i = l->firstpoint; i <= l->lastpoint && l->pointcount() > 0; ++i) {
                const tfloatpoint p = l->pointat(i);
                points += num(28000000 + int64_t(i));
                field(points, fix(p.y, 9, 4), 9);
                field(points, fix(p.x, 9, 4), 9);
                points += "; ";
                ++online;
                ++written;
                // The first line of points holds three and the following ones four, so eight
                // points are written as 3, 4 and 1. The remainder is put after the loop.
                if ((written <= 3 && online == 3) || (written > 3 && online == 4)) {
                    put(points);
                    points.clear();
                    online = 0;
                }
            }
            if (online > 0)
                put(points);
            step();
        }
    }
}

void tcadfile::putcontours()
{
    const totdellist &otdels = map_.otdels();
    section(layer_ + " " + std::string("Kонтури"_w), otdels.count());
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel *otdel = otdels.at(i);
        std::string rec = "T";
        field(rec, "503", 3);
        // Compartment labels are numbered from 10000, apart from the other texts, which count from
        // 1. They aren't added to texts_, so NUMBER_TEXTS doesn't include them.
        field(rec, num(10000 + i), 6);
        field(rec, fix(otdel->labely, 8, 3), 8);
        field(rec, fix(otdel->labelx, 8, 3), 8);
        field(rec, "100.000", 8);
        put(rec);
        put(qtext(otdelnumbertext(*otdel)));
        for (const tcontour *c = otdel->contours; c; c = c->next) {
            // A strip contour is reported and left out. It gets no identifier, which also keeps it
            // out of the control block and of PODOTDELI.
            if (c->strip) {
                message(std::string("Линеен подотдел "_w) + otdel->name + "/" + miktowin(c->name) + " !!!");
                continue;
            }
            // The enterprise's outline keeps the identifier that marks it, so
            // that it reads back as the outline.
            ++contours_;
            // The counter has moved on for the outline too, though its own number isn't used: if
            // the outline is the fifth contour, the next one gets 6.
            const int32_t id = isenterpriseoutline(*c) ? int32_t(enterpriseoutline) : contours_;
            contourids_[c] = id;
            // x and y are copies, so a point chosen by innerpoint goes into the file while the
            // label on the map stays where it is.
            float x = c->labelx, y = c->labely;
            if (pointincontour(c, x, y) == 1)
                c->innerpoint(x, y);
            rec = "C";
            field(rec, num(contourcode()), 3);
            field(rec, num(id), 6);
            rec += " " + fix(y, 0, 3) + " " + fix(x, 0, 3);
            put(rec);
            putring(*c, linenumbers_);
        }
        step();
    }
}

// Writes the contour's ring as the numbers of its lines, ten to a record, so 23 lines give records
// of 10, 10 and 3. The caller passes the numbering of its own layer, filled by putlines
// beforehand. A line missing from it is reported and skipped, and the rest of the ring is still
// written.
void tcadfile::putring(const tcontour &contour, const std::unordered_map<const tline *, int32_t> &numbers)
{
    std::string text;
    int32_t online = 0;
    for (const tlinelink &link : contour.ring()) {
        const auto it = numbers.find(link.line);
        if (it == numbers.end()) {
            message(std::string("Липсва страна в "_w) + miktowin(contour.name));
            continue;
        }
        text += num(it->second) + " ";
        if (++online == 10) {
            put(text);
            text.clear();
            online = 0;
        }
    }
    if (online > 0)
        put(text);
}

void tcadfile::puthuntinglayer()
{
    const tlovrajonlist &list = map_.lovrajons();
    put("");
    put("LAYER HUNTING");
    // This fills huntnumbers_, which the rings below look up, so it has to come before the
    // contours.
    putlines(true);
    section(std::string("HUNTING ") + std::string("Kонтури"_w), list.count());
    for (int32_t i = 0; i < list.count(); ++i) {
        // The reader puts each contour it reads first in its region: written
        // last to first, the region reads back in its order.
        std::vector<const tcontour *> chain;
        for (const tcontour *c = list.region(i)->contours; c; c = c->next)
            chain.push_back(c);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const tcontour *c = *it;
            // The cast isn't checked at run time: it relies on the regions' lists holding nothing
            // but hunting contours.
            const auto *h = static_cast<const thuntcontour *>(c);
            float x = c->labelx, y = c->labely;
            if (pointincontour(c, x, y) == 1)
                c->innerpoint(x, y);
            std::string rec = "C";
            field(rec, num(contourcode()), 3);
            put(rec + " " + h->idtext() + " " + fix(y, 0, 3) + " " + fix(x, 0, 3));
            putring(*c, huntnumbers_);
        }
        step();
    }
    put("END_LAYER");
}

void tcadfile::puttexts()
{
    int64_t count = 0;
    for (int t = 0; t < tafile::texttypecount; ++t)
        count += int64_t(map_.texts(uint8_t(t)).count());
    section(layer_ + " " + std::string("Текстове"_w), count);
    for (int t = 0; t < tafile::texttypecount; ++t) {
        bool warned = false;
        const ttexttype &type = texttypes()[size_t(t)];
        for (const ttext *text : map_.texts(uint8_t(t))) {
            if (type.exchangecode == 0 && !warned) {
                warned = true;
                message(std::string("Грешен тип на текст "_w) + type.name);
            }
            ++texts_;
            const ttextstyle &s = text->style();
            const double c = s.swidth, h = s.sheight;
            // The width of the text on the map, from which the shift along the line is worked out
            // below. It grows with the character width and with the spacing.
            const double w = double(textwidth_(s.font, text->text())) * c * (double(text->spacing()) + 1);
            const tplacement &p = placements[text->placement() < placementcount ? text->placement() : 0];
            // A text is written at a point shifted from its own by its placement: d along the text
            // and e across it, both turned by the angle. At an angle of 0 the point moves by d in
            // x and by e in y; at a right angle it moves by -e in x and by d in y. A placement
            // outside the table counts as the first.
            const double d = (0.2 * c + w) * p.width, e = h * p.height;
            const double a = text->angle();
            const double x = text->x() + d * std::cos(a) - e * std::sin(a);
            const double y = text->y() + d * std::sin(a) + e * std::cos(a);
            std::string rec = "T";
            field(rec, num(type.exchangecode), 3);
            field(rec, num(texts_), 6);
            field(rec, fix(y, 8, 3), 8);
            field(rec, fix(x, 8, 3), 8);
            field(rec, fix(angletobearing(a), 8, 3), 8);
            put(rec);
            put(qtext(text->text()));
            step();
        }
    }
}

// The format gets no fraction as such, so each is taken apart into a text above, a text below and
// a line between them. These carry on the numbers of texts_ and lines_, so this has to run after
// putlines and puttexts and before the control block.
void tcadfile::putfractions()
{
    for (int kind = 0; kind < tafile::fractionkinds; ++kind) {
        const tdrobtype &type = drobtypes()[size_t(kind)];
        const ttexttype &numtype = texttypes()[type.numtype];
        const ttexttype &dentype = texttypes()[type.dentype];
        auto width = [&](const ttexttype &t, std::string_view s) {
            return double(textwidth_(t.style.font, s)) * t.style.swidth * 0.9;
        };
        auto text = [&](const ttexttype &t, double y, double x, std::string_view s) {
            ++texts_;
            std::string rec = "T";
            field(rec, num(t.exchangecode), 3);
            field(rec, num(texts_), 6);
            field(rec, fix(y, 8, 3), 8);
            field(rec, fix(x, 8, 3), 8);
            field(rec, fix(100, 8, 3), 8);
            put(rec);
            put(qtext(s));
        };
        for (const tdrob *f = map_.fractions(uint8_t(kind)).head(); f; f = f->next()) {
            const double wn = width(numtype, f->numerator()), wd = width(dentype, f->denominator());
            // The bar is as wide as the wider of the two texts, and both are centred on the
            // fraction's x. With a text height of 4, the numerator stands 1 above the bar and the
            // denominator 5 below it, which leaves a gap of a quarter of the height on either
            // side.
            const double bar = std::max(wn, wd);
            text(numtype, f->y() + numtype.style.sheight / 4, f->x() - wn / 2, f->numerator());
            // An empty denominator writes no text, but the bar is still drawn.
            if (!f->denominator().empty())
                text(dentype, f->y() - 1.25 * dentype.style.sheight, f->x() - wd / 2, f->denominator());
            std::string rec = "L";
            field(rec, "174", 3);
            field(rec, num(++lines_), 6);
            put(rec + " 0");
            std::string points = "28000000";
            field(points, fix(f->y(), 9, 4), 9);
            field(points, fix(f->x() - bar / 2, 9, 4), 9);
            points += "; 28000000";
            field(points, fix(f->y(), 9, 4), 9);
            field(points, fix(f->x() + bar / 2, 9, 4), 9);
            put(points + "; ");
        }
    }
}

void tcadfile::putsigns()
{
    int64_t count = 0;
    for (int n = 0; n < tafile::signnumbers; ++n)
        count += int64_t(map_.signs(n).count());
    section(layer_ + " " + std::string("Условни знаци"_w), count);
    for (int n = 0; n < tafile::signnumbers; ++n) {
        const tsigntype &type = signtypes()[size_t(n)];
        bool warned = false;
        for (const tsign *s = map_.signs(n).head(); s; s = s->next()) {
            if (type.exchangecode == 0 && !warned) {
                warned = true;
                message(std::string("Грешен тип на условен знак "_w) + type.name);
            }
            ++signs_;
            // Sign types up to 12 are points without a direction and end in fixed values, while
            // the higher ones carry the bearing of the sign.
            std::string rec = n <= 12 ? "P" : "S";
            field(rec, num(type.exchangecode), 3);
            field(rec, num(signs_), 6);
            field(rec, fix(s->y(), 8, 3), 8);
            field(rec, fix(s->x(), 8, 3), 8);
            if (n <= 12)
                rec += " 0.00 1 ";
            else {
                field(rec, fix(angletobearing(s->angle()), 8, 3), 8);
                rec += " 1";
            }
            put(rec);
            step();
        }
    }
}

void tcadfile::putcontrol()
{
    put("");
    put("CONTROL " + layer_);
    auto count = [&](std::string_view key, int32_t n) {
        std::string s(key);
        // The count starts after 15 characters. As in headerkey, a key longer than that would make
        // the unsigned subtraction wrap round.
        s.append(15 - key.size(), ' ');
        put(s + num(n));
    };
    count("NUMBER_POINTS", points_);
    count("NUMBER_LINES", lines_);
    count("NUMBER_SYMBOLS", signs_);
    count("NUMBER_TEXTS", texts_);
    count("NUMBER_CONTURS", contours_);
    // Brings the net areas up to date for the CONTUR_AREA lines below, so it can't be moved after
    // the loop.
    map_.calcareas(false);
    // Surrounding contour's identifier -> the contours it surrounds, latest first.
    std::map<int32_t, std::vector<int32_t>> nested;
    const totdellist &otdels = map_.otdels();
    // The compartments by trimmed name, the first of equal names winning as in
    // the map's own search: that search walks every compartment per cut-out.
    std::unordered_map<std::string, const totdel *> bytrimmedname;
    bytrimmedname.reserve(size_t(otdels.count()));
    for (int32_t i = 0; i < otdels.count(); ++i)
        bytrimmedname.emplace(trimblanks(otdels.at(i)->name), otdels.at(i));
    auto surrounding = [&](const tparentref &parent) -> const tcontour * {
        // The name in the reference is cut to the length a compartment can hold before it is
        // trimmed; otherwise a longer one would not match the stored name.
        const auto it = bytrimmedname.find(
            trimblanks(std::string_view(parent.compartment).substr(0, totdel::namecapacity)));
        tcontour *outer = nullptr;
        if (it == bytrimmedname.end() || !map_.findcontourinotdel(parent.subcompartment, it->second, outer))
            return nullptr;
        return outer;
    };
    for (int32_t i = 0; i < otdels.count(); ++i)
        for (const tcontour *c = otdels.at(i)->contours; c; c = c->next) {
            const int32_t id = contourid(c);
            if (id == 0)
                continue;
            std::string s = "CONTUR_AREA ";
            field(s, num(id), 10);
            field(s, fix(c->netarea, 10, 2), 10);
            put(s);
            if (!c->parent)
                continue;
            const tcontour *outer = surrounding(*c->parent);
            if (!outer)
                continue;
            const int32_t outerid = contourid(outer);
            if (outerid == 0)
                continue;
            s = "CONTUR_SURROUND ";
            field(s, num(id), 6);
            field(s, num(outerid), 6);
            put(s);
            // The group is filled from the front: contours 4 and 7 inside contour 2 give the pairs
            // "4 2" and "7 2" and then a nested line with 2, 7, 4. The map keeps the outer
            // contours in ascending order.
            auto &group = nested[outerid];
            group.insert(group.begin(), id);
        }
    for (const auto &[outer, inner] : nested) {
        std::string s = "CONTUR_NESTED   ";
        field(s, num(outer), 6);
        for (int32_t id : inner)
            s += " " + num(id, 5);
        put(s);
    }
    put("END_CONTROL");
}

void tcadfile::fields(int32_t kind)
{
    // 2.00 carries the F lines of 2.10 (PREDNA 2 wide).
    const int32_t version = std::max(version_, int32_t(zemversion210));
    const std::span<const tmyfield> expected = expectedfields(kind, version);
    for (const tmyfield &f : expected) {
        std::string s = "F " + std::string(f.name);
        // The name fills ten characters, and one of ten or more still gets a blank so that it
        // doesn't run into the type. A negative fifth means that the field has no such value.
        s.append(f.name.size() < 10 ? 10 - f.name.size() : 1, ' ');
        s += f.type;
        s += num(f.width, 4);
        s += num(f.decimals, 3);
        if (f.fifth >= 0)
            s += "  " + num(f.fifth);
        put(s);
    }
}

void tcadfile::puttables()
{
    // PODOTDELI goes first and in every version, because the rows of the other tables are read
    // into the sub-compartments it describes.
    putpodotdeli();
    if (version_ >= zemversion210) {
        putsections();
        putpodotdeli1();
        putwoodtype();
        putcomposite();
    }
    if (version_ >= zemversion212)
        puthunting();
}

void tcadfile::putpodotdeli()
{
    put("");
    put("TABLE PODOTDELI");
    fields(tkpodotdeli);
    const std::string dl = qtext(map_.gs().code(), 4);
    tzemproject *p = project();
    const totdellist &otdels = map_.otdels();
    section("Table " + std::string("Подотдели"_w), otdels.count());
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel *otdel = otdels.at(i);
        const int32_t number = otdelnumber(*otdel);
        for (const tcontour *c = otdel->contours; c; c = c->next) {
            const int32_t id = contourid(c);
            // There is a row for each written contour, also when several belong to one
            // sub-compartment, since the reader matches rows to contours by the identifier in the
            // first field. The later tables go by name and skip such repeats.
            if (id == 0 || !projectcontour(*c))
                continue;
            tpodrec rec;
            const bool found = p && p->pod().readrec(otdel->name, c->name, true, rec) == 1;
            // A sub-compartment without a stored record takes its vt from the compartment.
            if (!found)
                rec.vt = otdeldl(*otdel);
            const std::string pod = trimblanks(c->name);
            const bool star = !pod.empty() && pod.front() == '*';
            // Compartments 5000 to 6999 and sub-compartments whose name begins with a star are
            // written with a vt of 1, whatever the table holds.
            const int32_t vt = (number >= 5000 && number <= 6999) || star ? 1 : rec.vt;
            put(join({num(id, 8), dl, num(number, 3), qtext(pod, 6), num(vt), num(rec.vg), num(rec.vp, 2),
                      num(rec.pr1), num(rec.pred[0], 2), num(rec.dv1, 3), num(rec.w1, 3), num(rec.h1, 3),
                      num(rec.d1, 3), num(0, 3), fix(rec.larea, 8, 1)}));
        }
        step();
    }
    put("END_TABLE");
}

void tcadfile::putsections()
{
    put("");
    put("TABLE SECTIONS");
    fields(tksections);
    const std::string dl = qtext(map_.gs().code(), 4);
    section("Table sections", 0);
    if (tzemproject *p = project(); p && p->tu().isactive()) {
        db::Table &t = p->tu().dataset();
        section("Table sections", t.recordcount());
        const int tu = t.findfield("TU"), name = t.findfield("NAME");
        // If the table lacks one of the columns, no rows are written, but the field list and
        // END_TABLE still are, so the table stays well formed.
        if (tu >= 0 && name >= 0)
            for (t.first(); !t.eof(); t.next()) {
                put(join({dl, num(t.asinteger(tu), 4), qtext(wintomik(trimblanks(t.asstring(name))))}));
                step();
            }
    }
    put("END_TABLE");
}

namespace
{

// The contours that get a row of the per-sub-compartment tables: not strip
// contours, none of a compartment the project has no rows for (the
// undescribed ones, the enterprise's outline), and one per sub-compartment
// when it has several in a row.
template <class F> void forsubcompartments(const tafile &map, F &&row)
{
    const totdellist &otdels = map.otdels();
    const tcontour *previous = nullptr;
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel *otdel = otdels.at(i);
        for (const tcontour *c = otdel->contours; c; c = c->next) {
            if (c->strip || !projectcontour(*c))
                continue;
            // Just the contour before is compared, so two contours of one sub-compartment with
            // another between them give two rows.
            if (previous && previous->compartment == c->compartment && previous->name == c->name)
                continue;
            previous = c;
            row(*otdel, *c);
        }
    }
}

// The rows those tables get, for the gauge.
int64_t subcompartmentcount(const tafile &map)
{
    int64_t count = 0;
    // Counting with the same walk keeps the range equal to the number of steps the tables make.
    forsubcompartments(map, [&](const totdel &, const tcontour &) { ++count; });
    return count;
}

} // namespace

void tcadfile::putpodotdeli1()
{
    put("");
    put("TABLE PODOTDELI1");
    fields(tkpodotdeli1);
    const std::string dl = qtext(map_.gs().code(), 4);
    tzemproject *p = project();
    section("Table " + std::string("Подотдели1"_w), subcompartmentcount(map_));
    forsubcompartments(map_, [&](const totdel &otdel, const tcontour &c) {
        tpodrec rec;
        totdrec o;
        int32_t caryear = 0;
        // Five zeros mean no district; the reader gets 0 from them and adds none. A stored code is
        // padded to five digits in the same way.
        std::string ekatte = "00000";
        if (p) {
            p->pod().readrec(otdel.name, c.name, true, rec);
            p->otd().readrec(otdel.name, o);
            // The record has no member for this year, so it is read by column name, as
            // writesechgod stores it on import.
            p->pod().getint(otdel.name, c.name, true, "SECHGOD", caryear);
            std::string code, name;
            if (rec.zeml != 0) {
                p->ze().read(rec.zeml, code, name);
                ekatte = intstrzero(vallong(trimblanks(code)), 5);
            }
        } else {
            newpodrec(otdel.name, miktowin(c.name), rec);
            newotdrec(otdel.name, o);
        }
        // A value's place in this list is the field number that tpodotdeli1reader asks for: ekatte
        // is 4 and caryear 37, then come nine cuts from 38, nasoka at 47 and the seven pred values
        // from 56. A value added or moved here shifts the ones after it, so both sides have to
        // change together.
        std::vector<std::string> v = {
            dl, num(otdelnumber(otdel), 4), qtext(trimblanks(c.name), 6), ekatte, num(o.sl, 3), num(o.tu, 2),
            // The sub-compartment's own fire danger: the
            // reader gives each row's to its sub-compartment.
            num(rec.po, 1), num(rec.secsect, 2), num(rec.vs, 2), num(rec.klas, 3), num(rec.oblast, 2),
            num(rec.podpoas, 2), num(rec.wiso, 4), num(rec.izl, 1), num(rec.relef, 2), num(rec.mestoraste, 3),
            num(rec.naklon, 3), num(rec.stroej, 1), num(rec.status, 1), num(rec.stalk, 2),
            qtext(wintomik(rec.shema)), num(rec.pochva, 2), num(rec.mehs, 1), num(rec.kamen, 2),
            num(rec.platnost, 1), num(rec.depth, 2), num(rec.wlajnost, 2), num(rec.erozia, 2),
            num(rec.erosion1, 2), qtext(wintomik(rec.explan1), 8), num(rec.erosion2, 2),
            qtext(wintomik(rec.explan2), 8), num(rec.osnskala, 2), num(rec.bogat, 1), num(rec.neleso, 2),
            num(rec.sech, 2), num(caryear, 4)};
        // The nine cuts are quoted texts, unlike the numbers around them, and the reader takes
        // them as text.
        for (int32_t s : rec.secharr)
            v.push_back(qtext(num(s, 2)));
        for (std::string s : {num(rec.nasoka, 2), num(rec.pcp1, 2), fix(rec.pcparea1, 8, 2), num(rec.pcp2, 2),
                              fix(rec.pcparea2, 8, 2), num(rec.merge, 2), qtext(wintomik(rec.shemal), 8),
                              num(rec.purpos, 2), num(rec.pasha, 2)})
            v.push_back(std::move(s));
        for (size_t i = 0; i < 7; ++i)
            v.push_back(num(rec.pred[i], 3));
        if (version_ >= zemversion211) {
            v.push_back(rec.naturah ? "T" : "F");
            v.push_back(rec.naturab ? "T" : "F");
            v.push_back(num(rec.mestoob, 3));
        }
        // Both versions place the sites in fields 66 and 67, but 2.11 has five plain characters
        // for each and 2.12 the quoted full code.
        if (version_ == zemversion211) {
            v.push_back(sitenumber(rec.zonanh));
            v.push_back(sitenumber(rec.zonanb));
        }
        if (version_ >= zemversion212) {
            v.push_back(qtext(sitecode(rec.zonanh)));
            v.push_back(qtext(sitecode(rec.zonanb)));
            v.push_back(num(rec.vg18, 3));
            v.push_back(num(rec.nasokist, 3));
        }
        // Rows before 2.12 end in a comma after the last value.
        std::string row = join(v);
        if (version_ < zemversion212)
            row += ',';
        put(row);
        step();
    });
    put("END_TABLE");
}

void tcadfile::putwoodtype()
{
    put("");
    put("TABLE WOODTYPE");
    fields(tkwoodtype);
    const std::string dl = qtext(map_.gs().code(), 4);
    tzemproject *p = project();
    section("Table " + std::string("Дървесен вид"_w), subcompartmentcount(map_));
    if (p)
        forsubcompartments(map_, [&](const totdel &otdel, const tcontour &c) {
            const std::unique_ptr<tdvrowlist> rows = p->dv().readrows(otdel.name, c.name);
            // Rows are sought by number, so they come out in order from 1 to 11 however the table
            // holds them, and the first of equal numbers wins. Numbers without a row or without a
            // species are left out, so gaps in the numbering remain. readrows may return null,
            // which ends the loop at once.
            for (int32_t number = 1; number <= 11 && rows; ++number) {
                const tdvrow *r = nullptr;
                for (int32_t i = 0; i < rows->count() && !r; ++i)
                    if (rows->row(i)->number == number)
                        r = rows->row(i);
                if (!r || r->dv <= 0)
                    continue;
                put(join({dl,
                          num(otdelnumber(otdel), 4),
                          qtext(trimblanks(c.name), 6),
                          num(number, 2),
                          num(r->dv, 3),
                          num(r->et, 1),
                          num(r->u, 2),
                          num(r->pr, 1),
                          num(r->w, 3),
                          num(r->p, 3),
                          fix(r->h, 4, 1),
                          num(r->b, 1),
                          num(r->d, 3),
                          fix(r->hoard, 9, 0),
                          fix(r->hoardh, 9, 0),
                          num(r->hoardm, 2),
                          fix(r->hoardk, 9, 0),
                          fix(r->usage, 9, 0),
                          fix(r->usagek, 9, 0),
                          qtext(wintomik(r->damrange), 5),
                          num(r->damage, 2)}));
            }
            step();
        });
    put("END_TABLE");
}

void tcadfile::putcomposite()
{
    put("");
    put("TABLE COMPOSITE");
    fields(tkcomposite);
    const std::string dl = qtext(map_.gs().code(), 4);
    tzemproject *p = project();
    section("Table Composite", subcompartmentcount(map_));
    if (p)
        forsubcompartments(map_, [&](const totdel &otdel, const tcontour &c) {
            // The contour's name is in the MIK code page, so it is converted for the search in the
            // table, while the row itself carries it unconverted.
            const std::string pod = miktowin(c.name);
            for (int32_t number = 1; number <= 5; ++number) {
                tcorec r;
                if (!p->co().findrow(otdel.name, pod, r, number) || r.dv <= 0)
                    continue;
                put(join({dl, num(otdelnumber(otdel), 4), qtext(trimblanks(c.name), 6), num(number, 2),
                          num(r.dv, 3), num(r.u, 2), num(r.b, 3), fix(r.ar, 5, 1),
                          qtext(wintomik(r.shemal), 8)}));
            }
            step();
        });
    put("END_TABLE");
}

void tcadfile::puthunting()
{
    const std::string code = map_.gs().code();
    const std::string dl = qtext(code, 4);
    tzemproject *p = project();
    std::vector<std::string> regions, huntings;
    std::string previous;
    const tlovrajonlist &list = map_.lovrajons();
    // Without a project the loop doesn't run, and both tables are written with their fields but no
    // rows. One walk fills two lists, because regions and the areas inside them alternate on the
    // map while the tables follow one another in the file.
    for (int32_t i = 0; i < list.count() && p; ++i) {
        const tlovrajon *region = list.region(i);
        for (const tcontour *c = region->contours; c; c = c->next) {
            const auto *h = static_cast<const thuntcontour *>(c);
            const std::string id = h->idtext();
            std::string key = code + "_" + id;
            // Contours with the same number that follow each other give one row; only the one
            // before is compared.
            if (key == previous)
                continue;
            previous = std::move(key);
            tlovrec row;
            if (h->isregion()) {
                p->lr().readname(h->region, h->subnumber, row);
                const std::string head = qtext(id) + "," + dl + "," + qtext(wintomik(row.name));
                const std::string user = qtext(wintomik(row.userlr));
                const std::unique_ptr<tcollection> game = p->vd().readgame(h->region, h->subnumber);
                // A region without game still needs a row for its name and user, so it gets one
                // with zeros, which the reader takes as no game. Otherwise each kind of game
                // repeats the region's name and user in a row of its own.
                if (!game || game->count() == 0)
                    regions.push_back("D " + head + ",0,0,0.0," + user);
                else
                    for (int32_t g = 0; g < game->count(); ++g) {
                        const tvdrec *r = game->at<tvdrec>(g);
                        regions.push_back("D " + head + "," + num(r->vidd) + "," + num(r->bonitet) + "," +
                                          fix(r->hoard, 0, 1) + "," + user);
                    }
            } else {
                std::string type;
                // The reader chooses the table by this type: "1" goes to the areas, and higher
                // ones go to the contours.
                if (h->isarea()) {
                    p->lov().readname(h->region, h->subnumber, h->areanumber, row);
                    type = "1";
                } else {
                    p->lc().readname(h->region, h->subnumber, h->areanumber, h->contournumber, row);
                    type = row.typel;
                }
                huntings.push_back(join({qtext(id), dl, qtext(type), qtext(wintomik(row.name))}));
            }
        }
    }
    put("");
    put("TABLE HRAJON");
    fields(tkhrajon);
    for (const std::string &r : regions)
        put(r);
    put("END_TABLE");
    put("");
    put("TABLE HUNTINGS");
    fields(tkhuntings);
    for (const std::string &r : huntings)
        put(r);
    put("END_TABLE");
}

std::vector<std::string> exchangelosses(const tafile &map, int32_t version)
{
    std::vector<std::string> lost;
    // Each version lists what it can't carry. Below 2.10 the whole tables are missing, so their
    // single fields aren't named as well; 2.10 reports the Natura 2000 fields along with NASOKIST
    // and VG18, 2.11 only the latter two, and 2.12 none of these.
    if (version < zemversion210)
        lost.emplace_back("описанията на подотделите, дървесните видове, бъдещият състав и участъците "
                          "(PODOTDELI1, WOODTYPE, COMPOSITE, SECTIONS)"_w);
    else if (version < zemversion211)
        lost.emplace_back(
            "данните за Натура 2000 на подотделите (NATURAB, NATURAH, MESTOOB, ZONANB, ZONANH)"_w);
    if (version >= zemversion210 && version < zemversion212)
        lost.emplace_back("полетата NASOKIST и VG18 на подотделите"_w);
    if (version < zemversion212 && map.lovrajons().count() > 0)
        lost.emplace_back("ловният слой и ловните райони (HRAJON, HUNTINGS)"_w);
    if (map.gs().hascode()) {
        std::string folder, name, extension;
        splitfilename(map.name, folder, name, extension);
        const std::filesystem::path se = findfile(folder + map.gs().code() + "se.dbf");
        std::error_code ec;
        if (std::filesystem::is_regular_file(se, ec)) {
            try {
                // The table counts as a loss only if it has records; an empty one doesn't need a
                // warning.
                if (db::Table(se, db::Table::Mode::readonly).recordcount() > 0)
                    lost.emplace_back("сеченията на подотделите с имотите"_w);
            } catch (const std::exception &) {
                // A damaged table holds nothing the file could have carried.
            }
        }
    }
    if (map.cadastres().count() > 0)
        lost.emplace_back("кадастралните файлове"_w);
    return lost;
}

bool writeforestzem(tafile &map, const std::string &path, int32_t choice, ttextwidthfn textwidth,
                    tprogress *progress)
{
    const int32_t version = zemversionofchoice(choice);
    // puttexts and putfractions call textwidth for each text without testing it, so a null one is
    // refused here, before a file is made.
    if (version == 0 || !textwidth)
        return false;
    if (progress)
        progress->setcaption(std::string("Писане на "_w) + map.name);
    tcadfile writer(map, version, progress, map.gs().ekatte(), map.gs().name(), "LESO", path, textwidth);
    return writer.write();
}
