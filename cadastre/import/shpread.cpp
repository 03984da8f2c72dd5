// The shapefile reader. Both files are read into memory at once; records are
// then taken in order, every length checked against the bytes left.
#include "cadastre/import/shpread.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/progress.h"
#include "foundation/strutil.h"
#include "platform/db/dbf.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>

namespace
{

// The shapefile's name with another extension.
std::string withextension(const std::string &name, std::string_view extension)
{
    // A dot counts only after the last slash: "/a.b/parcel" with ".shx" gives "/a.b/parcel.shx",
    // not "/a.shx".
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.find_last_of('.');
    const std::string base =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? name.substr(0, dot) : name;
    return base + std::string(extension);
}

bool exists(const std::string &name)
{
    // With an error code passed, a file that cannot be examined gives false instead of an
    // exception.
    std::error_code ec;
    return std::filesystem::is_regular_file(findfile(name), ec);
}

// The whole file; false when it cannot be read.
bool load(const std::string &name, std::string &bytes)
{
    std::ifstream in(findfile(name), std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    // An empty file counts as read and gives an empty string; callers check the size themselves.
    return !in.bad();
}

std::string firstline(const std::string &name)
{
    // Opened as binary, so a line ended by CR LF keeps its CR. A file that cannot be opened gives
    // an empty text.
    std::ifstream in(findfile(name), std::ios::binary);
    std::string line;
    if (in)
        std::getline(in, line);
    return line;
}

std::string format(const char *fmt, auto... values)
{
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, fmt, values...);
    // snprintf returns the length the full text would need, so it is limited to the 127 characters
    // that fit; an error gives an empty string.
    return std::string(buffer, n < 0 ? 0 : std::min<size_t>(size_t(n), sizeof buffer - 1));
}

std::string damaged(const std::string &name)
{
    return std::string("Файла "_w) + name + std::string(" е повреден."_w);
}

} // namespace

// Reads only what is needed to judge the shapefile: the record count from the .shx, type and box
// from the .shp, and the side files. The shapes wait for readall, so a caller can refuse the
// import first.
tshpreader::tshpreader(const std::string &shapefile) : shapefile_(shapefile)
{
    std::string name, extension;
    splitpathname(shapefile, folder_, name, extension);
    const std::string dbf = withextension(shapefile, ".dbf");
    // withextension leaves the folder part as it is, so its length also fits the new name.
    dbfname_ = dbf.substr(folder_.size());
    reportfile_ = withextension(shapefile, ".txt");
    // Opened before the headers are read, because reportheader already writes to it.
    report_.open(nativepath(reportfile_), std::ios::binary | std::ios::trunc);

    std::string bytes;
    if (load(withextension(shapefile, ".shx"), bytes) && bytes.size() >= shp::headersize) {
        const shp::theader h = shp::readheader(bytes);
        // The header's length is in 16-bit words: 90 means 180 bytes, less the 100 of the header
        // 80, which is 10 entries of 8 bytes. Worked in double and capped at 2e9, a wild length
        // cannot overflow the count, and a negative result gives 0.
        reportheader(h);
        const double count =
            (double(h.filelength) * 2 - double(shp::headersize)) / double(shp::indexentrysize);
        recordcount_ = count > 0 ? int32_t(std::lround(std::min(count, 2e9))) : 0;
    }
    if (exists(shapefile)) {
        // 0 stands for a .shp that is there but too short for a header; readall gives up at once
        // only at -1.
        shapetype_ = 0;
        std::string head(shp::headersize, '\0');
        std::ifstream in(findfile(shapefile), std::ios::binary);
        in.read(head.data(), std::streamsize(head.size()));
        head.resize(size_t(in.gcount()));
        if (head.size() == shp::headersize) {
            header_ = shp::readheader(head);
            reportheader(header_);
            shapetype_ = header_.shapetype;
        }
    }
    const std::string prj = withextension(shapefile, ".prj");
    if (exists(prj)) {
        // prjsystem answers 0 for a system it cannot name. That differs from having no .prj, where
        // prjunknown_ is not touched.
        csystem_ = prjsystem(firstline(prj));
        prjunknown_ = csystem_ == 0;
    }
    const std::string cpg = withextension(shapefile, ".cpg");
    if (exists(cpg)) {
        const std::string code = cp1251::uppercase(trimblanks(firstline(cpg)));
        utf8_ = code == "UTF-8" || code == "UTF8" || code == "65001";
    }
    if (exists(dbf)) {
        try {
            // A table that cannot be opened is reported and left null: hasfield then says false
            // and fieldtext throws.
            table_ = std::make_unique<db::Table>(findfile(dbf), db::Table::Mode::readonly);
        } catch (const db::Error &e) {
            showmsg(e.what());
        }
    }
}

tshpreader::~tshpreader() = default;

int32_t tshpreader::prjsystem(std::string_view line)
{
    // The first match wins, so the zone tests come before the projection's name. A line with
    // PROJECTION and "UTM_Zone_35N" gives 9; one without PROJECTION, such as plain geographic
    // coordinates, gives 0 whatever else it holds.
    const auto has = [&](std::string_view what) { return line.find(what) != std::string_view::npos; };
    if (!has("PROJECTION"))
        return 0;
    if (has("35N"))
        return 9;
    if (has("34N"))
        return 8;
    if (has("_35"))
        return 9;
    if (has("_34"))
        return 8;
    if (has("Lambert_Conformal_Conic"))
        return 13;
    return 0;
}

// The defaults do nothing: a shape whose operation is not overridden is read and listed in the
// report, then dropped.
void tshpreader::addpoint(double, double, double) {}
void tshpreader::addpolyline(const tshppolygon &) {}
void tshpreader::addpolygon(const tshppolygon &) {}

std::string tshpreader::fieldtext(std::string_view name) const
{
    if (!table_)
        throw db::Error(db::Error::Code::field, std::string(name));
    // Callers work in cp1251 throughout. For a UTF-8 table the name is converted on the way in and
    // the value on the way out.
    const int f = utf8_ ? table_->fieldindex(cp1251::toutf8(name)) : table_->fieldindex(name);
    const std::string text = table_->asstring(f);
    return utf8_ ? cp1251::fromutf8(text) : text;
}

bool tshpreader::hasfield(std::string_view name) const
{
    return table_ && (utf8_ ? table_->findfield(cp1251::toutf8(name)) : table_->findfield(name)) >= 0;
}

void tshpreader::report(std::string_view line)
{
    if (report_)
        report_ << line << "\r\n";
}

void tshpreader::reportheader(const shp::theader &h)
{
    report("FileCode=" + std::to_string(h.filecode));
    for (size_t i = 0; i < h.unused.size(); ++i)
        report("Unused" + std::to_string(i + 1) + "=" + std::to_string(h.unused[i]));
    // Widened before doubling, since a large length in words would overflow 32 bits as bytes.
    report("FileLen=" + std::to_string(int64_t(h.filelength) * 2));
    report("Version=" + std::to_string(h.version));
    report("ShapeType=" + std::to_string(h.shapetype));
    report("MBR=" + format("%13.8f%13.8f%13.8f%13.8f", h.xmin, h.ymin, h.xmax, h.ymax));
}

// Takes one record and its index entry, moving at and shxat past them. False means damaged data;
// true with stop set means a type that cannot be added. Neither position may exceed its file's
// size on entry, or the unsigned subtractions below would wrap.
bool tshpreader::readrecord(const std::string &shp, size_t &at, const std::string &shx, size_t &shxat,
                            bool &stop)
{
    if (shp.size() - at < shp::recordheadersize || shx.size() - shxat < shp::indexentrysize)
        return false;
    const int32_t recno = shp::getbe32(shp.data() + at);
    // Lengths are in 16-bit words: a polygon with one part and five points has 44 + 4 + 80 = 128
    // bytes and so carries 64.
    const int64_t length = int64_t(shp::getbe32(shp.data() + at + 4)) * 2;
    const int64_t indexstart = int64_t(shp::getbe32(shx.data() + shxat)) * 2;
    const int64_t indexlength = int64_t(shp::getbe32(shx.data() + shxat + 4)) * 2;
    shxat += shp::indexentrysize;
    at += shp::recordheadersize;
    // Four bytes are the least, for the shape type. A negative length fails here too, before the
    // cast could make it huge.
    if (length < 4 || uint64_t(length) > shp.size() - at)
        return false;
    const char *p = shp.data() + at;
    const size_t size = size_t(length);
    at += size;

    // A record numbered 0 is counted on from the one before, which keeps the loop in readall
    // moving.
    currentrecord_ = recno == 0 ? currentrecord_ + 1 : recno;
    std::string line = format("shx recstart=%5lld shx reclen=%5lld recno=%5d reclen=%5lld",
                              (long long)indexstart, (long long)indexlength, recno, (long long)length);
    const int32_t type = shp::getle32(p);
    // An empty shape is a valid record: nothing is added, but readall still steps the table past
    // its row.
    if (type == shp::nullshape) {
        report(line + " shptype=" + std::to_string(type));
        return true;
    }
    // The header's type decides how the content is read; the record's own type is only reported
    // and passed on.
    switch (shapetype_) {
    case shp::point:
    case shp::pointz: {
        const bool z = shapetype_ == shp::pointz;
        // After the type come x and y, or four doubles for a point with z.
        if (size < 4 + (z ? 32u : 16u))
            return false;
        const double x = shp::getledouble(p + 4), y = shp::getledouble(p + 12);
        report(line + " shptype=" + std::to_string(type) + format(" x=%10.2f y=%10.2f", x, y));
        addpoint(x, y, z ? shp::getledouble(p + 20) : 0.0);
        return true;
    }
    case shp::polyline:
    case shp::polygon: {
        if (size < shp::polyfixedsize)
            return false;
        // The one shape_ is filled anew for each record to reuse its memory, so the reference
        // given to addpolyline or addpolygon holds only during the call.
        tshppolygon &s = shape_;
        s.shapetype = type;
        for (size_t i = 0; i < 4; ++i)
            s.box[i] = shp::getledouble(p + 4 + 8 * i);
        s.numparts = shp::getle32(p + 36);
        s.numpoints = shp::getle32(p + 40);
        // Negative counts are refused first, so the casts are sound, and in 64 bits the sum cannot
        // overflow. Only then are the vectors sized by these counts.
        if (s.numparts < 0 || s.numpoints < 0 ||
            uint64_t(s.numparts) * 4 + uint64_t(s.numpoints) * shp::pointsize > size - shp::polyfixedsize)
            return false;
        s.parts.resize(size_t(s.numparts) + 1);
        const char *q = p + shp::polyfixedsize;
        for (int32_t i = 0; i < s.numparts; ++i) {
            s.parts[size_t(i)] = shp::getle32(q + 4 * size_t(i));
            // Part starts run forward within the points.
            if (s.parts[size_t(i)] < (i == 0 ? 0 : s.parts[size_t(i) - 1]) ||
                s.parts[size_t(i)] > s.numpoints)
                return false;
        }
        // The closing entry lets part i run from parts[i] up to parts[i + 1], the last part
        // included.
        s.parts[size_t(s.numparts)] = s.numpoints;
        q += 4 * size_t(s.numparts);
        s.points.resize(size_t(s.numpoints));
        for (size_t i = 0; i < s.points.size(); ++i)
            s.points[i] = {shp::getledouble(q + 16 * i), shp::getledouble(q + 16 * i + 8)};

        report(line + " ShpType=" + std::to_string(type));
        report("NumParts=" + std::to_string(s.numparts));
        report("NumPoints=" + std::to_string(s.numpoints));
        std::string starts;
        for (int32_t i = 0; i < s.numparts; ++i)
            starts += format("%5d", s.parts[size_t(i)]);
        report(starts);
        for (size_t i = 0; i < s.points.size(); ++i)
            report(format("%5d %10.8f %10.8f", int(i + 1), s.points[i].x, s.points[i].y));
        if (shapetype_ == shp::polyline)
            addpolyline(s);
        else
            addpolygon(s);
        return true;
    }
    default:
        report(line);
        showmsg("Този тип шейп не може да бъде добавен."_w);
        // Every record would meet the same type, so the reading ends after one message; returning
        // true avoids a second one about damage.
        stop = true;
        return true;
    }
}

void tshpreader::readall(tprogress *progress)
{
    if (recordcount_ <= 0 || shapetype_ == -1)
        return;
    std::string shp, shx;
    if (!load(shapefile_, shp) || !load(withextension(shapefile_, ".shx"), shx))
        return;
    size_t at = shp::headersize, shxat = shp::headersize;
    // readrecord subtracts these positions from the sizes and relies on this check.
    if (shp.size() < at || shx.size() < shxat) {
        showmsg(damaged(shapefile_));
        return;
    }
    if (progress) {
        progress->setcaption("Импорт на шейп"_w);
        progress->setrange(recordcount_);
    }
    // Null when the cursor is not wanted or there is no table; each table step below is then
    // skipped.
    db::Table *t = movecursor ? table_.get() : nullptr;
    currentrecord_ = 0;
    try {
        if (t)
            t->first();
        // Compared with the number the last record carried, not with a count of passes.
        while (currentrecord_ < recordcount_) {
            bool stop = false;
            if (!readrecord(shp, at, shx, shxat, stop)) {
                showmsg(damaged(shapefile_));
                break;
            }
            if (stop)
                break;
            if (progress)
                progress->stepit();
            // Moved only after the shape has been added, so that its operation sees its own row.
            // Rows go with shapes by position, not by record number.
            if (t)
                t->next();
        }
    } catch (const std::exception &) {
        // A failure of a shape's operation ends the reading; what was read stays.
    }
    // Gives back the memory of the last shape.
    shape_ = tshppolygon();
    if (t) {
        try {
            t->first();
        } catch (const std::exception &) {
        }
    }
}
