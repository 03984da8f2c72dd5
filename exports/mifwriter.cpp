// The MIF/MID writer: header, regions with their cut-outs, and the attribute
// rows of the sub-compartments, in Windows-1251 with CR LF line ends.
#include "exports/mifwriter.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/pointbuf.h"
#include "foundation/progress.h"
#include "foundation/strutil.h"
#include "geodesy/cstransform.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "project/checks/checkrun.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "project/tables/otdpod.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The order is a contract with writecontour, which lists its nineteen values in the same sequence:
// a column added or moved here has to be added or moved there too. The widths are minimums, and
// writeheader raises them to fit the longest value.
const std::array<tmifcolumn, mifpodcolumncount> mifpodcolumns = {{
    {"NOMER", "13"}, {"OTDEL", "5"},    {"POD", "8"},     {"AREA", "8"},    {"LAREA", "8"},
    {"XA", "10"},    {"VS", "30"},      {"VP", "30"},     {"VG", "30"},     {"VT", "30"},
    {"ZEML", "50"},  {"OBLAST", "50"},  {"IZL", "30"},    {"RELEF", "30"},  {"STOPKLAS", "30"},
    {"NAKLON", "2"}, {"PODPOAS", "30"}, {"STROEJ", "30"}, {"STATUS", "30"},
}};

namespace
{

// MapInfo holds at most this many characters in a CHAR column.
constexpr size_t widestchar = 254;

// The shortest text that gives the number back (15 significant digits at
// most), with the regional decimal separator.
std::string generaltext(double value)
{
    // Fifteen digits with sign, point and exponent fit easily in 64 characters. With a decimal
    // comma 2.5 becomes "2,5".
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string text(buf, result.ptr);
    replacechar(text, '.', formatsettings.decimalseparator);
    return text;
}

std::string localefixed(double value, int width, int decimals)
{
    std::string text = doubletostr(value, width, decimals);
    replacechar(text, '.', formatsettings.decimalseparator);
    return text;
}

std::string nomname(std::string_view component, int32_t code)
{
    // Without the nomenclature module the name is empty, and the row keeps its column as an empty
    // pair of quotes.
    T_dmNom *nom = _dmNom();
    return nom ? nom->codename(component, code) : std::string();
}

// The project's own land districts, through the data module's table.
std::string zemlname(T_DMData *data, int32_t code)
{
    db::Table *ze = data ? data->table("tZE") : nullptr;
    if (!ze)
        return {};
    // A failing lookup costs only this one name: the exception ends here and the export goes on
    // with an empty value.
    try {
        return ze->findkey({std::to_string(code)}) ? ze->asstring("NAME") : std::string();
    } catch (const std::exception &) {
        return {};
    }
}

// Quoted, an inner quote doubled: a name may hold the delimiter.
std::string midvalue(std::string_view value)
{
    // The value a"b goes out as "a""b". The quotes also keep a semicolon inside a name from being
    // read as the column delimiter.
    std::string text = "\"";
    for (char c : value) {
        if (c == '"')
            text += '"';
        text += c;
    }
    return text + '"';
}

} // namespace

int32_t mifcolor(int32_t red, int32_t green, int32_t blue)
{
    // The second remainder is for negative input: -1 % 256 is -1 in C++, and adding 256 brings it
    // to 255. Every component therefore stays within 0 to 255 and cannot spill into its neighbour.
    const auto byte = [](int32_t c) { return ((c % 256) + 256) % 256; };
    return byte(red) * 65536 + byte(green) * 256 + byte(blue);
}

int32_t lightencolor(tcolor colour, int32_t percent)
{
    // The percent is the share of the distance from white that is kept: 100 leaves the colour, 0
    // gives white. At 30 the yellow (255,255,0) becomes (255,255,179), as 255 - 255 * 0.3 = 178.5
    // rounds up, and the result is 16777139.
    const double ratio = percent / 100.0;
    const auto lighten = [ratio](int c) { return int32_t(std::lround(255 - (255 - c) * ratio)); };
    return mifcolor(lighten(colorred(colour)), lighten(colorgreen(colour)), lighten(colorblue(colour)));
}

tmifwriter::~tmifwriter()
{
    // Removes whatever temporary files are still there. After a finished export their names are
    // already cleared and nothing happens.
    closefiles(false);
}

// Only the pointer to the columns is kept, so the array has to outlive the writer. No file is
// touched until Export.
void tmifwriter::init(const std::string &basename, const tmifcolumn *columns, int32_t columncount,
                      bool geographic, const std::array<float, 4> &extents,
                      const std::array<float, 2> &origin)
{
    basename_ = basename;
    columns_ = columns;
    columncount_ = columncount;
    geographic_ = geographic;
    extents_ = extents;
    origin_ = origin;
    mifopen_ = midopen_ = false;
}

void tmifwriter::initmap(const std::string &basename, const tmifcolumn *columns, int32_t columncount,
                         tafile *map, bool geographic, bool all)
{
    // The extents and the narrowed origin serve the header's Bounds line; writeregion takes the
    // origin from the map itself, in full precision. The map is not owned and has to live until
    // Export returns.
    const tfloatrect &e = map->extents;
    init(basename, columns, columncount, geographic, {e.Left, e.Top, e.Right, e.Bottom},
         {float(map->originx), float(map->originy)});
    map_ = map;
    all_ = all;
}

void tmifwriter::initpod(const std::string &basename, tafile *map, bool geographic, bool all)
{
    initmap(basename, mifpodcolumns.data(), mifpodcolumncount, map, geographic, all);
}

bool tmifwriter::Export()
{
    // Error text and count are reset, so they describe the latest run only. Standard exceptions do
    // not leave this method: the caller gets false and the reason is in error_.
    error_.clear();
    written_ = 0;
    bool done = false;
    try {
        // Opening belongs inside the try: if the second or third file fails, closefiles still
        // removes the ones already made.
        openfiles();
        // The header's column widths wait for the rows; the regions wait
        // aside and follow it.
        writeobjects();
        writeheader();
        appendregions();
        done = true;
    } catch (const std::exception &e) {
        error_ = e.what();
    }
    try {
        // Committing can fail too, when buffered data is flushed or a file renamed, so success is
        // known only after this call.
        closefiles(done);
    } catch (const std::exception &e) {
        error_ = e.what();
        done = false;
    }
    return done;
}

void tmifwriter::opentemp(tfile &file, const std::string &target)
{
    file.target = target;
    // The temporary file lies beside its target, which keeps the later rename within one file
    // system. mkstemp replaces the X's in this string with the name it really used.
    std::string pattern = target + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw tgeneralerror(enginepath(fs::path(target)) + ": " + std::strerror(errno));
    // Recorded before fdopen, so that discard can remove the file even when no stream could be
    // made for it.
    file.temp = pattern;
    file.handle = ::fdopen(fd, "wb");
    if (!file.handle) {
        // Saved at once, because close may change errno.
        const int code = errno;
        ::close(fd);
        throw tgeneralerror(enginepath(fs::path(target)) + ": " + std::strerror(code));
    }
    // A new file gets the permissions the user's files get, not mkstemp's.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
}

void tmifwriter::openfiles()
{
    const std::string base = nativepath(basename_).string();
    opentemp(mif_, base + ".mif");
    mifopen_ = true;
    // The regions' file borrows the .mif target only for its temporary name and its error
    // messages; closefiles never renames it.
    opentemp(body_, base + ".mif");
    opentemp(mid_, base + ".mid");
    midopen_ = true;
    // One length per column, from zero for each run; writerow raises them and writeheader reads
    // them.
    longest_.assign(size_t(columncount_), 0);
}

void tmifwriter::put(tfile &file, std::string_view text)
{
    if (!file.handle)
        return;
    // fwrite only fills a buffer most of the time, so a full disk may show up later, in finish.
    // EIO stands in when the library set no errno.
    if (std::fwrite(text.data(), 1, text.size(), file.handle) != text.size())
        throw tgeneralerror(enginepath(fs::path(file.target)) + ": " + std::strerror(errno ? errno : EIO));
}

void tmifwriter::line(tfile &file, std::string_view text)
{
    put(file, text);
    put(file, "\r\n");
}

// Runs after writeobjects, because the CHAR widths depend on the longest values met there. The
// delimiter declared here has to stay the one writerow puts between values.
void tmifwriter::writeheader()
{
    line(mif_, "Version 300");
    line(mif_, "Charset \"WindowsCyrillic\"");
    line(mif_, "Delimiter \";\"");
    line(mif_, "Index 1");
    // Geographic output writes none of these three lines; its points are already longitude and
    // latitude.
    if (!geographic_) {
        line(mif_, "COORDSYS Nonearth");
        line(mif_, "Units \"m\"");
        // The sums are single-precision, as the extents and origin are.
        const auto sum = [](float a, float b) { return doubletostr(double(float(a + b)), 0, 2); };
        line(mif_, "Bounds (" + sum(extents_[0], origin_[0]) + "," + sum(extents_[1], origin_[1]) + ") (" +
                       sum(extents_[2], origin_[0]) + "," + sum(extents_[3], origin_[1]) + ") ");
    }
    line(mif_, "COLUMNS " + std::to_string(columncount_));
    for (int32_t i = 0; i < columncount_; ++i) {
        const tmifcolumn &c = columns_[i];
        size_t width = size_t(std::max(0, valint(c.width)));
        // A column declared 30 with a longest value of 40 becomes CHAR(40); with one of 300 it
        // stops at 254. Shorter values leave the declared width.
        width = std::max(width, std::min(longest_[size_t(i)], widestchar));
        line(mif_, " " + std::string(c.name) + " CHAR(" + std::to_string(width) + ")");
    }
    line(mif_, "DATA");
}

void tmifwriter::appendregions()
{
    // The regions may still sit in the stream's buffer; without the flush the second handle opened
    // below would miss the end of them.
    if (std::fflush(body_.handle) != 0 || std::fseek(body_.handle, 0, SEEK_SET) != 0)
        throw tgeneralerror(enginepath(fs::path(body_.target)) + ": " + std::strerror(errno ? errno : EIO));
    std::FILE *in = std::fopen(body_.temp.c_str(), "rb");
    if (!in)
        throw tgeneralerror(enginepath(fs::path(body_.target)) + ": " + std::strerror(errno));
    // Closes the reading handle also when put throws in the middle of the copy.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> reader(in, &std::fclose);
    std::vector<char> buffer(1 << 16);
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
        put(mif_, std::string_view(buffer.data(), n));
    // fread gives zero at the end of the file and on an error alike, so the two are told apart
    // here; otherwise a cut copy would pass as complete.
    if (std::ferror(in))
        throw tgeneralerror(enginepath(fs::path(body_.target)) + ": " + std::strerror(errno ? errno : EIO));
}

void tmifwriter::writeobjects()
{
    // Without a map there are no objects, and the export consists of the header with an empty data
    // part.
    if (!map_)
        return;
    const int32_t total = map_->contourcount();
    std::unique_ptr<tprogress> progress = openprogresswindow();
    if (progress) {
        progress->setrange(total);
        progress->setcaption(std::string("Обработка на "_w) + std::to_string(total) +
                             std::string(" елемента"_w));
    }
    const totdellist &otdels = map_->otdels();
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel *otdel = otdels.at(i);
        for (tcontour *c = otdel->contours; c; c = c->next) {
            // The enterprise's outline and the contours no row described are
            // no sub-compartments.
            if ((all_ || c->selected) && projectcontour(*c)) {
                std::unique_ptr<tcollection> polygons;
                if (c->makepolygons(polygons) && polygons) {
                    // Region and attribute row are written in the same turn, because MapInfo
                    // matches the rows of the MID file to the objects of the MIF file by their
                    // order.
                    writeregion(*polygons, rgbcolor(255, 255, 0), 30);
                    writecontour(*c, otdel->name);
                    ++written_;
                }
            }
            // Steps for skipped contours too, since the range was set to the count of all of them.
            if (progress)
                progress->stepit();
        }
    }
}

std::string tmifwriter::pointtext(double x, double y) const
{
    if (geographic_) {
        // Without a map the system is passed as -1. The result goes out as longitude, then
        // latitude, matching the x, y order of plane coordinates.
        const tgeodegrees g = towgs84(map_ ? map_->csystem : -1, tmapxy{x, y});
        // The transformation answers (0, 0) for a point it cannot place: such
        // a point would be drawn off the coast of Africa, so the export stops.
        if (g.lat == 0 && g.lon == 0)
            throw tgeneralerror(std::string("Точката "_w) + doubletostr(x, 0, 2) + ", " +
                                doubletostr(y, 0, 2) + std::string(" е извън обхвата на трансформацията"_w));
        x = g.lon;
        y = g.lat;
    }
    // Ten decimals matter for degrees, where the second decimal is already about a kilometre. The
    // leading blanks separate the two numbers.
    return " " + doubletostr(x, 11, 10) + " " + doubletostr(y, 11, 10);
}

void tmifwriter::writeregion(const tcollection &polygons, tcolor colour, int32_t percent)
{
    if (polygons.count() == 0)
        return;
    // The ring holds float offsets from this origin. Both are added as doubles, so large map
    // coordinates do not lose their decimals.
    const double ox = map_ ? map_->originx : origin_[0];
    const double oy = map_ ? map_->originy : origin_[1];
    line(body_, "REGION " + std::to_string(polygons.count()));
    for (int32_t i = 0; i < polygons.count(); ++i) {
        const tpointbuf &ring = *polygons.at<tpointbuf>(i);
        const int32_t n = ring.count();
        line(body_, std::to_string(n + 1));
        for (int32_t k = 1; k <= n + 1; ++k)
            line(body_, pointtext(double(ring.x()[k]) + ox, double(ring.y()[k]) + oy));
    }
    line(body_, "Pen   (1,0,0)");
    line(body_, "Brush (2," + std::to_string(lightencolor(colour, percent)) + ")");
}

void tmifwriter::writecontour(const tcontour &contour, const std::string &otdel)
{
    tpodrec rec;
    tprojecttable *table = map_->gs().table(tgstable::pod);
    auto *pod = table ? dynamic_cast<tpodbfile *>(table->dbfile()) : nullptr;
    // The tests run from left to right: a missing table or a file of another type never reaches
    // readrec. When no row is found, newpodrec prepares the record, so the contour still gets its
    // attributes row.
    if (!pod || !pod->readrec(otdel, contour.name, true, rec))
        newpodrec(otdel, miktowin(contour.name), rec);
    // The table keeps its names in Windows-1251 already (the map's MIK name
    // was converted to find the row): they go out as they are.
    writerow({
        trimblanks(rec.otdel) + "/" + trimblanks(rec.pod),
        rec.otdel,
        rec.pod,
        generaltext(rec.area),
        generaltext(rec.larea),
        localefixed(rec.xa, 7, 3),
        nomname("tNVS", rec.vs),
        nomname("tNVP", rec.vp),
        nomname("tNVG", rec.vg),
        nomname("tNVT", rec.vt),
        zemlname(data_, rec.zeml),
        nomname("tNOBLAST", rec.oblast),
        nomname("tNIZL", rec.izl),
        nomname("tNRELEF", rec.relef),
        nomname("tNKLAS", rec.klas),
        std::to_string(rec.naklon),
        nomname("tNPODPOAS", rec.podpoas),
        nomname("tNSTROEJ", rec.stroej),
        nomname("tNSAST", rec.status),
    });
}

void tmifwriter::writerow(const std::vector<std::string> &values)
{
    std::string row;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i < longest_.size())
            longest_[i] = std::max(longest_[i], values[i].size());
        if (i)
            row += ';';
        row += midvalue(values[i]);
    }
    line(mid_, row);
}

void tmifwriter::finish(tfile &file)
{
    if (!file.handle)
        return;
    std::FILE *handle = file.handle;
    // Cleared before closing, so that discard, called below on failure, does not close the same
    // stream twice.
    file.handle = nullptr;
    // Has to be asked before fclose, after which the stream may not be touched. fclose itself
    // reports what fails while the last buffer is flushed.
    const bool failed = std::ferror(handle) != 0;
    if (std::fclose(handle) != 0 || failed) {
        const int code = errno ? errno : EIO;
        discard(file);
        throw tgeneralerror(enginepath(fs::path(file.target)) + ": " + std::strerror(code));
    }
}

// Can be called repeatedly: the cleared handle and name make a second call do nothing. It removes
// only the temporary file, never the target.
void tmifwriter::discard(tfile &file)
{
    if (file.handle)
        std::fclose(file.handle);
    file.handle = nullptr;
    if (!file.temp.empty())
        ::unlink(file.temp.c_str());
    file.temp.clear();
}

void tmifwriter::closefiles(bool commit)
{
    mifopen_ = midopen_ = false;
    if (!commit) {
        discard(mif_);
        discard(body_);
        discard(mid_);
        return;
    }
    try {
        // The regions were copied into the MIF file by appendregions, so their own file goes even
        // on success.
        discard(body_);
        // Both files are flushed and closed before either is renamed, so a write error found at
        // closing leaves the earlier pair in place.
        finish(mif_);
        finish(mid_);
        for (tfile *file : {&mid_, &mif_}) {
            if (::rename(file->temp.c_str(), file->target.c_str()) != 0)
                throw tgeneralerror(enginepath(fs::path(file->target)) + ": " + std::strerror(errno));
            // An empty name tells discard that nothing is left to remove once the file has its
            // final name.
            file->temp.clear();
        }
    } catch (...) {
        discard(mif_);
        discard(mid_);
        // Export catches this and keeps its message as the reason of the failure.
        throw;
    }
}
