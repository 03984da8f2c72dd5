// The shapefile writer: headers, records, the attribute table, the companions
// and the element layers (lines, signs, texts).
#include "exports/shpwriter.h"

#include "cadastre/import/shpformat.h"
#include "exports/shppod.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/pointbuf.h"
#include "foundation/progress.h"
#include "geodesy/cstransform.h"
#include "geodesy/csystem.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "platform/db/dbf.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace exports
{

namespace
{

using shp::headersize;
// Writes one map layer as a shapefile set. Shapes and their index grow in memory, while attribute
// rows go straight to a temporary file. exportset drives it: reserve the headers, let the layer's
// walk append a record and then its row, rewrite the headers with the final size and box, close
// the table, and rename the finished files into place together. Record and row must be added in
// pairs, because readers match them by position. Failures are thrown, and an interrupted export
// removes its temporary files.
constexpr int32_t pointshape = shp::point, polylineshape = shp::polyline, polygonshape = shp::polygon;

// File code, lengths and record headers are big-endian in this format, the shape data
// little-endian. 9994 is written as 00 00 27 0A. The shifts work on an unsigned copy, so they do
// not depend on the machine's byte order.
void putbe32(std::string &out, int32_t v)
{
    const uint32_t u = uint32_t(v);
    const char b[4] = {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
    out.append(b, 4);
}
void putle32(std::string &out, int32_t v)
{
    const uint32_t u = uint32_t(v);
    const char b[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
    out.append(b, 4);
}
void putledouble(std::string &out, double d)
{
    // Takes the bit pattern itself and emits it lowest byte first; 1.0 ends in F0 3F.
    const uint64_t u = std::bit_cast<uint64_t>(d);
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = char(u >> (8 * i));
    out.append(b, 8);
}

constexpr tshpfield linefields[] = {{"CODE", 5}, {"Name", 150}};
constexpr tshpfield signfields[] = {{"CODE", 5}, {"Name", 30}, {"Mastab", 10}, {"alpha", 10}};
constexpr tshpfield textfields[] = {{"CODE", 5}, {"Name", 50}, {"TEXT", 150}, {"alpha", 10}, {"align", 2}};

std::string failuretext(const fs::path &file, const std::string &reason)
{
    return std::string("Файлът не може да бъде записан: "_w) + enginepath(file) + " (" + reason + ")";
}

// A new empty file of a unique name beside the target, for writing aside;
// made as an ordinary new file would be (the user's file mask applies).
fs::path tempbeside(const fs::path &target)
{
    // The 48 random bits become twelve hex digits, so "a.shp" turns into something like
    // "a.shp.0123456789ab~". The same folder means the same file system, which a later rename
    // needs.
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%012llx~",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        fs::path temp = target;
        temp += suffix;
        // O_EXCL makes creation fail when the name exists, so a file that belongs to someone else
        // is not opened or emptied.
        const int fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return temp;
        }
        // Only a taken name is worth another try; a missing folder or a lack of rights would fail
        // again in the same way.
        if (errno != EEXIST)
            throw tgeneralerror(failuretext(target, std::strerror(errno)));
    }
    throw tgeneralerror(failuretext(target, std::strerror(EEXIST)));
}

void writebytes(const fs::path &file, const fs::path &target, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushing before the test brings out errors, such as a full disk, that would otherwise stay
    // hidden in the stream's buffer. The message names the target, since the temporary name means
    // nothing to the user.
    out.flush();
    if (!out)
        throw tgeneralerror(failuretext(target, std::strerror(errno)));
}

// The files written aside, put in place together: every file the set
// replaces is kept under a second name until all new ones are in, and comes
// back when one of them cannot be put in place. Temporary files are removed
// in every case.
class tasidefiles
{
  public:
    ~tasidefiles()
    {
        std::error_code ec;
        for (const tfile &f : files_) {
            // A file already renamed has no temporary name left; the error code overload keeps
            // such a removal, or a failing one, from throwing out of the destructor.
            fs::remove(f.temp, ec);
            if (!f.backup.empty())
                fs::remove(f.backup, ec);
        }
    }
    // Registers a target and returns the temporary path to write to. The target itself stays
    // untouched until commit.
    fs::path add(const fs::path &target)
    {
        files_.push_back({tempbeside(target), target, {}, false});
        return files_.back().temp;
    }
    void commit()
    {
        // Every old file gets its second name before the first rename, so a problem found here
        // leaves the previous set as it was.
        for (tfile &f : files_)
            keep(f);
        for (size_t i = 0; i < files_.size(); ++i) {
            std::error_code ec;
            // On POSIX a rename replaces an existing target in one step, so a reader sees either
            // the old file or the new one.
            fs::rename(files_[i].temp, files_[i].target, ec);
            if (!ec) {
                files_[i].moved = true;
                continue;
            }
            // Only the files before the failed one were replaced; the failed target still has its
            // old content and needs no restoring.
            for (size_t j = 0; j < i; ++j)
                restore(files_[j]);
            throw tgeneralerror(failuretext(files_[i].target, ec.message()));
        }
        // All new files are in place, so the old ones can go. Clearing the path tells the
        // destructor that nothing is left to remove.
        for (tfile &f : files_)
            if (!f.backup.empty()) {
                std::error_code ec;
                fs::remove(f.backup, ec);
                f.backup.clear();
            }
    }

  private:
    struct tfile {
        fs::path temp, target, backup;
        bool moved;
    };

    // A second name for the file the target replaces; anything but a file
    // (a folder of that name) stops the set before it changes anything.
    static void keep(tfile &f)
    {
        std::error_code ec;
        // Looks at the name itself without following links, so a symbolic link is not a regular
        // file here and stops the set.
        const fs::file_status status = fs::symlink_status(f.target, ec);
        if (!fs::exists(status))
            return;
        if (!fs::is_regular_file(status))
            throw tgeneralerror(failuretext(f.target, std::strerror(EISDIR)));
        f.backup = tempbeside(f.target);
        // tempbeside reserves the name by creating a file, but a hard link needs a free name, so
        // the placeholder is removed first.
        fs::remove(f.backup, ec);
        // A link costs no copying and keeps the old content reachable after the rename takes over
        // the target's name. Where links are not supported, a copy serves instead.
        fs::create_hard_link(f.target, f.backup, ec);
        if (ec)
            fs::copy_file(f.target, f.backup, ec);
        if (ec) {
            f.backup.clear();
            throw tgeneralerror(failuretext(f.target, ec.message()));
        }
    }
    static void restore(tfile &f)
    {
        std::error_code ec;
        if (!f.moved)
            return;
        // No backup means that there was no file before, so undoing the move is removing the new
        // one.
        if (f.backup.empty()) {
            fs::remove(f.target, ec);
            return;
        }
        fs::rename(f.backup, f.target, ec);
        if (!ec)
            f.backup.clear();
    }

    std::vector<tfile> files_;
};

// Pads with blanks on the left: 12 in width 5 gives "   12". A longer number is returned whole.
std::string rightaligned(int64_t value, int width)
{
    std::string text = std::to_string(value);
    if (int(text.size()) < width)
        text.insert(0, size_t(width) - text.size(), ' ');
    return text;
}

// The type's name without its number ("  3 " and the name), at most 100 characters.
std::string entryname(const tnomtype &type)
{
    // The first four characters are the number and its blank; a name with nothing after them gives
    // an empty text.
    return type.name.size() > 4 ? type.name.substr(4, 100) : std::string();
}

// Radians to whole degrees, right-aligned in 10.
std::string degrees(float angle)
{
    return doubletostr(double(angle) / std::numbers::pi * 180, 10, 0);
}

class tgauge
{
  public:
    explicit tgauge(int64_t n) : window_(openprogresswindow())
    {
        // There may be no progress window; the object then counts nothing and the walks need no
        // test of their own.
        if (!window_)
            return;
        window_->setcaption(std::string("Обработка на "_w) + std::to_string(n) + std::string(" елемента"_w));
        window_->setrange(n);
    }
    void step()
    {
        if (window_)
            window_->stepit();
    }

  private:
    std::unique_ptr<tprogress> window_;
};

} // namespace

std::span<const tshpfield> shplinefields()
{
    return linefields;
}
std::span<const tshpfield> shpsignfields()
{
    return signfields;
}
std::span<const tshpfield> shptextfields()
{
    return textfields;
}

// Returns the text of the ".prj" file. The geographic choice comes first, because the points are
// then in degrees whatever the map's system is.
std::string shpprojection(int32_t csystem, bool geographic)
{
    static constexpr std::string_view gcs =
        R"(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],)"
        R"(PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])";
    static constexpr std::string_view utmtail =
        R"(,PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",0.0],)";
    if (geographic)
        return std::string(gcs);
    // The 2005 zones share the text of the matching UTM zone. The central meridian is zone * 6 -
    // 183, so 21 for zone 34 and 27 for zone 35.
    switch (csystem) {
    case csutm34:
    case cs2005z34:
        return std::string(R"(PROJCS["WGS_1984_UTM_Zone_34N",)") + std::string(gcs) + std::string(utmtail) +
               R"(PARAMETER["Central_Meridian",21.0],PARAMETER["Scale_Factor",0.9996],)"
               R"(PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]])";
    case csutm35:
    case cs2005z35:
        return std::string(R"(PROJCS["WGS_1984_UTM_Zone_35N",)") + std::string(gcs) + std::string(utmtail) +
               R"(PARAMETER["Central_Meridian",27.0],PARAMETER["Scale_Factor",0.9996],)"
               R"(PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0],AUTHORITY["EPSG",32635]])";
    case cs2005cad:
        return std::string(R"(PROJCS["BGS2005",)") + std::string(gcs) +
               R"(,PROJECTION["Lambert_Conformal_Conic"],PARAMETER["False_Easting",500000.0],)"
               R"(PARAMETER["False_Northing",4725824.3591],PARAMETER["Central_Meridian",25.5],)"
               R"(PARAMETER["Standard_Parallel_1",42.0],PARAMETER["Standard_Parallel_2",43.33333333333],)"
               R"(PARAMETER["Scale_Factor",1.0],PARAMETER["Latitude_Of_Origin",42.66787568333],UNIT["Meter",1.0]])";
    default:
        // Empty means that the system has no text here; exportset then writes no ".prj" and
        // removes one left in place.
        return {};
    }
}

// Fixes what depends on the layer: the shape type put in the headers and records, and the table's
// fields. The map is kept by pointer, so it must outlive the writer.
tshpo::tshpo(tlayer layer, std::string base, bool all, bool geographic, tafile &map)
    : layer_(layer), base_(std::move(base)), all_(all), geographic_(geographic), map_(&map),
      csystem_(map.csystem)
{
    switch (layer_) {
    case tlayer::pod:
        shapetype_ = polygonshape;
        fields_ = shppodfields();
        break;
    case tlayer::nas:
        shapetype_ = polygonshape;
        fields_ = shpnasfields();
        break;
    case tlayer::lines:
        shapetype_ = polylineshape;
        fields_ = shplinefields();
        break;
    case tlayer::signs:
        shapetype_ = pointshape;
        fields_ = shpsignfields();
        break;
    case tlayer::texts:
        shapetype_ = pointshape;
        fields_ = shptextfields();
        break;
    }
}

std::unique_ptr<tshpo> tshpo::initpod(std::string base, bool all, bool geographic, tafile &map)
{
    return std::unique_ptr<tshpo>(new tshpo(tlayer::pod, std::move(base), all, geographic, map));
}
std::unique_ptr<tshpo> tshpo::initnas(std::string base, bool all, bool geographic, tafile &map)
{
    return std::unique_ptr<tshpo>(new tshpo(tlayer::nas, std::move(base), all, geographic, map));
}
std::unique_ptr<tshpo> tshpo::initlines(std::string base, bool all, bool geographic, tafile &map)
{
    return std::unique_ptr<tshpo>(new tshpo(tlayer::lines, std::move(base), all, geographic, map));
}
std::unique_ptr<tshpo> tshpo::initsigns(std::string base, bool all, bool geographic, tafile &map)
{
    return std::unique_ptr<tshpo>(new tshpo(tlayer::signs, std::move(base), all, geographic, map));
}
std::unique_ptr<tshpo> tshpo::inittexts(std::string base, bool all, bool geographic, tafile &map)
{
    return std::unique_ptr<tshpo>(new tshpo(tlayer::texts, std::move(base), all, geographic, map));
}

void tshpo::convert(float x, float y, double &outx, double &outy) const
{
    // Map coordinates are floats relative to the origin. Adding in double keeps the digits, as a
    // float holds about seven and a full coordinate in metres with decimals needs more.
    outx = double(x) + map_->originx;
    outy = double(y) + map_->originy;
    if (!geographic_)
        return;
    const tgeodegrees geo = towgs84(csystem_, tmapxy{outx, outy});
    // (0, 0) is how the transformation says it has no result; such a point
    // would land far outside the country, so the export stops instead.
    if (geo.lat == 0 && geo.lon == 0)
        throw tgeneralerror(std::string("Точката не може да бъде преобразувана в WGS84: "_w) +
                            doubletostr(outx, 0, 3) + ", " + doubletostr(outy, 0, 3));
    // Shapefiles store x before y, so the longitude goes first.
    outx = geo.lon;
    outy = geo.lat;
}

// Runs twice in an export: first to reserve the 100 bytes, so that record offsets come out right,
// and again at the end, when sizes and box are known.
void tshpo::writeheaders()
{
    auto header = [this](size_t length) {
        std::string h;
        h.reserve(headersize);
        putbe32(h, shp::filecode);
        for (int i = 0; i < 5; ++i)
            putbe32(h, 0);
        // Lengths count 16-bit words and include the header itself; a file without records has 100
        // bytes and says 50.
        putbe32(h, int32_t(length / 2));
        putle32(h, shp::version);
        putle32(h, shapetype_);
        for (double v : box_)
            putledouble(h, v);
        for (double v : {0.0, 100.0, 0.0, 100.0})
            putledouble(h, v);
        return h;
    };
    if (shp_.size() < headersize)
        shp_.resize(headersize);
    if (shx_.size() < headersize)
        shx_.resize(headersize);
    // Overwrites the first 100 bytes in place. The header built here is 100 bytes long, so the
    // records behind it do not move.
    shp_.replace(0, headersize, header(shp_.size()));
    shx_.replace(0, headersize, header(shx_.size()));
}

// Starts a record in both buffers. The caller must append exactly the announced content, counted
// from the shape type, which is already written here.
void tshpo::writerecheader(int32_t contentbytes)
{
    ++recordcount_;
    // The offset is taken before the record is appended. The first record starts at word 50; after
    // a point record of 8 + 20 bytes the next one starts at word 64.
    putbe32(shx_, int32_t(shp_.size() / 2));
    putbe32(shx_, contentbytes / 2);
    putbe32(shp_, recordcount_);
    putbe32(shp_, contentbytes / 2);
    putle32(shp_, shapetype_);
}

void tshpo::extendbox(const std::array<double, 4> &box)
{
    // The first box is taken as it is; merging it with the zeros of an empty box would stretch the
    // extent to the origin.
    if (!hasbox_) {
        box_ = box;
        hasbox_ = true;
        return;
    }
    box_[0] = std::min(box_[0], box[0]);
    box_[1] = std::min(box_[1], box[1]);
    box_[2] = std::max(box_[2], box[2]);
    box_[3] = std::max(box_[3], box[3]);
}

void tshpo::writepointrec(double x, double y)
{
    // Four bytes of shape type and two doubles of eight make 20.
    writerecheader(20);
    putledouble(shp_, x);
    putledouble(shp_, y);
    extendbox({x, y, x, y});
}

void tshpo::writepolyrec(const std::vector<int32_t> &parts, const std::vector<double> &xs,
                         const std::vector<double> &ys)
{
    const size_t n = xs.size();
    // Reads the first point without a test, so the lists must not be empty and must be of equal
    // length. Both callers make sure of that.
    std::array<double, 4> box = {xs[0], ys[0], xs[0], ys[0]};
    for (size_t i = 1; i < n; ++i) {
        box[0] = std::min(box[0], xs[i]);
        box[1] = std::min(box[1], ys[i]);
        box[2] = std::max(box[2], xs[i]);
        box[3] = std::max(box[3], ys[i]);
    }
    // The 44 bytes are the type, the box and the two counts. One part with five points gives 44 +
    // 4 + 80 = 128 bytes, written as 64 words.
    writerecheader(int32_t(44 + 4 * parts.size() + 16 * n));
    for (double v : box)
        putledouble(shp_, v);
    putle32(shp_, int32_t(parts.size()));
    putle32(shp_, int32_t(n));
    for (int32_t start : parts)
        putle32(shp_, start);
    for (size_t i = 0; i < n; ++i) {
        putledouble(shp_, xs[i]);
        putledouble(shp_, ys[i]);
    }
    extendbox(box);
}

// Collects the rings of a contour and writes them as one polygon record. The false returns come
// before anything is appended, so the caller can skip the row and keep the pairing.
bool tshpo::contourshape(tcontour &contour)
{
    std::unique_ptr<tcollection> rings;
    if (!contour.makepolygons(rings) || !rings || rings->count() == 0)
        return false;
    std::vector<int32_t> parts;
    std::vector<double> xs, ys;
    for (int32_t r = 0; r < rings->count(); ++r) {
        tpointbuf &ring = *rings->at<tpointbuf>(r);
        const int32_t n = ring.count();
        // Fewer than three corners enclose nothing: the outer ring makes the
        // contour unwritable, a cut-out of that kind is left out.
        if (n < 3) {
            if (r == 0)
                return false;
            continue;
        }
        // Outer rings run clockwise, cut-outs counter-clockwise.
        const bool reverse = ring.calcarea() == (r == 0);
        // A part is given by the index of its first point: after an outer ring of four corners,
        // stored as five points, the first cut-out starts at 5.
        parts.push_back(int32_t(xs.size()));
        for (int32_t k = 0; k <= n; ++k) {
            // The buffer counts from 1, and n + 1 points are taken because a ring must end on its
            // first point. With n = 4 the order is 1 to 5, or 5 down to 1 when reversed; element n
            // + 1 has to hold the closing point.
            const int32_t i = reverse ? n + 1 - k : k + 1;
            double x, y;
            convert(ring.x()[i], ring.y()[i], x, y);
            xs.push_back(x);
            ys.push_back(y);
        }
    }
    writepolyrec(parts, xs, ys);
    return true;
}

// The rows go straight to the file as they come: a table of tens of
// megabytes is never held in memory. The header comes from the dBase layer,
// and its record count is put in when the last row is written.
class tshpo::tattributes
{
  public:
    tattributes(const fs::path &file, const fs::path &target, std::span<const tshpfield> fields)
        : target_(target)
    {
        std::vector<tdefrec> definition;
        // Byte 0 of a dBase record is the deletion mark, a blank for a live row, so fields start
        // at 1. For the lines layer CODE sits at 1, Name at 6, and the record is 156 bytes long.
        size_t at = 1;
        for (const tshpfield &f : fields) {
            definition.push_back({std::string(f.name), db::FieldType::Character, f.width, 0});
            columns_.push_back({f.name, at, size_t(f.width)});
            at += size_t(f.width);
        }
        record_.assign(at, ' ');
        std::string header;
        try {
            header = db::Table::headerbytes(definition, db::Table::Names::asspelled);
        } catch (const tgeneralerror &e) {
            throw tgeneralerror(failuretext(target_, e.what()));
        }
        header[db::languagedriveroffset] = char(shpdbfdriver);
        // The buffer must be set before the file is opened; the standard library may ignore it
        // afterwards.
        out_.rdbuf()->pubsetbuf(buffer_.data(), std::streamsize(buffer_.size()));
        out_.open(file, std::ios::binary | std::ios::trunc);
        out_.write(header.data(), std::streamsize(header.size()));
        check();
    }
    // Blanks the shared record, so a field that is not set stays empty instead of repeating the
    // previous row's value.
    void begin() { std::fill(record_.begin(), record_.end(), ' '); }
    int column(std::string_view name) const
    {
        for (size_t i = 0; i < columns_.size(); ++i)
            if (columns_[i].name == name)
                return int(i);
        collectionerror();
    }
    void set(int column, std::string_view value)
    {
        const tcolumn &c = columns_.at(size_t(column));
        // Clearing the field first keeps the tail of a longer earlier value from showing. A value
        // wider than the field is cut to its width.
        std::fill_n(record_.begin() + std::ptrdiff_t(c.offset), c.width, ' ');
        value.copy(record_.data() + c.offset, std::min(value.size(), c.width));
    }
    void post()
    {
        out_.write(record_.data(), std::streamsize(record_.size()));
        ++count_;
        // Checking after each row stops the export early when a write fails.
        check();
    }
    void close()
    {
        out_.put(0x1A);
        const char count[4] = {char(count_), char(count_ >> 8), char(count_ >> 16), char(count_ >> 24)};
        // The end mark 1A goes after the last row, so it has to be written before the jump back to
        // the record count, four little-endian bytes at offset 4.
        out_.seekp(4);
        out_.write(count, 4);
        out_.flush();
        check();
        out_.close();
    }

  private:
    struct tcolumn {
        std::string_view name;
        size_t offset, width;
    };
    void check()
    {
        if (!out_)
            throw tgeneralerror(failuretext(target_, std::strerror(errno)));
    }

    fs::path target_;
    std::vector<tcolumn> columns_;
    std::string record_;
    uint32_t count_ = 0;
    // Declared before the stream, so it is destroyed after it; the stream may still write from
    // this buffer while closing.
    std::array<char, 1 << 16> buffer_{};
    std::ofstream out_;
};

// Stands below tattributes because deleting the table needs the complete class.
tshpo::~tshpo() = default;

void tshpo::beginrow()
{
    table_->begin();
}

void tshpo::setfield(std::string_view name, std::string_view value)
{
    table_->set(table_->column(name), value);
}

int tshpo::column(std::string_view name) const
{
    return table_->column(name);
}

void tshpo::setfield(int column, std::string_view value)
{
    table_->set(column, value);
}

void tshpo::postrow()
{
    table_->post();
}

void tshpo::writelines()
{
    tgauge gauge(map_->linecount());
    for (int type = 0; type < tafile::linetypes; ++type)
        for (tline *line = map_->lines(uint8_t(type)).head; line; line = line->next) {
            gauge.step();
            if (!all_ && !line->selected)
                continue;
            std::unique_ptr<tpointbuf> buffer;
            // A line that gives fewer than two points gets neither record nor row, so the pairing
            // holds.
            if (!line->topolygon(buffer) || !buffer || buffer->count() < 2)
                continue;
            const int32_t n = buffer->count();
            std::vector<double> xs(static_cast<size_t>(n)), ys(static_cast<size_t>(n));
            // The buffer counts from 1, the vectors from 0.
            for (int32_t i = 0; i < n; ++i)
                convert(buffer->x()[i + 1], buffer->y()[i + 1], xs[size_t(i)], ys[size_t(i)]);
            writepolyrec({0}, xs, ys);
            const tlinetype &entry = linetypes()[size_t(line->linetype)];
            beginrow();
            setfield("CODE", rightaligned(entry.exchangecode, 5));
            setfield("Name", entryname(entry));
            postrow();
        }
}

void tshpo::writesigns()
{
    tgauge gauge(map_->signcount());
    for (int32_t number = 0; number < tafile::signnumbers; ++number)
        for (tsign &sign : map_->signs(number)) {
            gauge.step();
            if (!all_ && !sign.selected)
                continue;
            double x, y;
            convert(sign.x(), sign.y(), x, y);
            writepointrec(x, y);
            // A number beyond the table of types still exports its point, with code 0 and an empty
            // name.
            const tsigntype *entry =
                size_t(sign.number()) < signtypes().size() ? &signtypes()[sign.number()] : nullptr;
            beginrow();
            setfield("CODE", rightaligned(entry ? entry->exchangecode : 0, 5));
            setfield("Name", entry ? entryname(*entry) : std::string());
            setfield("Mastab", doubletostr(double(sign.scale()), 10, 2));
            setfield("alpha", degrees(sign.angle()));
            postrow();
        }
}

void tshpo::writetexts()
{
    tgauge gauge(map_->textcount());
    for (int type = 0; type < tafile::texttypecount; ++type)
        for (ttext *text : map_->texts(uint8_t(type))) {
            gauge.step();
            if (!all_ && !text->selected)
                continue;
            double x, y;
            convert(text->x(), text->y(), x, y);
            writepointrec(x, y);
            const ttexttype &entry = texttypes()[size_t(type)];
            beginrow();
            setfield("CODE", rightaligned(entry.exchangecode, 5));
            setfield("Name", entryname(entry));
            setfield("TEXT", miktowin(text->text()));
            setfield("alpha", degrees(text->angle()));
            // A placement outside the list falls back to the first name.
            setfield("align",
                     shpalignnames[text->placement() < shpalignnames.size() ? text->placement() : 0]);
            postrow();
        }
}

void tshpo::exportset()
{
    const fs::path base = nativepath(base_);
    auto target = [&base](std::string_view extension) {
        fs::path p = base;
        // Appends instead of replacing an extension, so a base such as "plan.2" becomes
        // "plan.2.dbf" and keeps its own dot.
        p += extension;
        return p;
    };
    // A local object, so any exception below destroys it and takes the temporary files away while
    // the old set remains.
    tasidefiles aside;
    table_ = std::make_unique<tattributes>(aside.add(target(".dbf")), target(".dbf"), fields_);
    // Starting from a clean state lets the same object export again without carrying over records
    // or the box.
    recordcount_ = 0;
    hasbox_ = false;
    box_ = {};
    shp_.clear();
    shx_.clear();
    writeheaders();
    switch (layer_) {
    case tlayer::pod:
    case tlayer::nas: {
        tshpsubcompartments walk(*this);
        walk.run();
        break;
    }
    case tlayer::lines:
        writelines();
        break;
    case tlayer::signs:
        writesigns();
        break;
    case tlayer::texts:
        writetexts();
        break;
    }
    writeheaders();
    // The row count and the end mark must be in the file before the commit gives it its final
    // name.
    table_->close();
    table_.reset();
    writebytes(aside.add(target(".shp")), target(".shp"), shp_);
    writebytes(aside.add(target(".shx")), target(".shx"), shx_);
    writebytes(aside.add(target(".cpg")), target(".cpg"), shpcodepage);
    const std::string projection = shpprojection(csystem_, geographic_);
    if (!projection.empty())
        writebytes(aside.add(target(".prj")), target(".prj"), projection);
    // Everything is written by now; what can still fail is the exchange of names, which commit
    // undoes.
    aside.commit();
    if (projection.empty()) {
        // A projection text of an earlier export would give the new
        // coordinates a system they are not in.
        std::error_code ec;
        fs::remove(target(".prj"), ec);
    }
}

} // namespace exports
