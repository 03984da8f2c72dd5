// The A file of a cadastral map. The reader takes the whole file apart
// first, checking every count, length and offset against the bytes it has,
// and only then builds the elements: a damaged file changes nothing.
#include "cadastre/files/afileio.h"

#include "cadastre/files/afilec.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/cadnom.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/raster/rasterio.h"
#include "mapdoc/raster/rasterlist.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/shellsvc.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace cadfiles
{

namespace
{

// Reads and writes the A file. Reading takes the version from the first line, runs the section
// readers in file order over a bounds-checked tin to fill a tparsed, and then lets build() turn
// the records into elements; a tdamaged thrown while parsing ends the work before the map is
// touched. Writing puts out the V6.23 layout in pieces through a sink. It numbers the lines first,
// because the contours refer to them by number, and ends with the section offsets that readtail()
// compares with the positions it reached.
constexpr size_t trailersize = 40;
// Ends the sections of lines, texts, signs and control points; the contour section ends with an
// empty name instead.
constexpr int16_t groupend = -1;

// Thrown where the bytes do not hold what the layout says.
struct tdamaged {
};

// Little-endian fields of a byte range that ends at end.
class tin
{
  public:
    // pos must not exceed end: left() and need() subtract the two as unsigned numbers, and a
    // negative difference would become a huge one that lets reads through. The methods that move
    // pos_ check before they move it.
    tin(std::string_view data, size_t pos, size_t end) : data_(data), pos_(pos), end_(end) {}

    size_t pos() const { return pos_; }
    size_t left() const { return end_ - pos_; }
    void need(size_t n) const
    {
        // Written as a subtraction because pos_ + n could overflow for a huge n.
        if (n > end_ - pos_)
            throw tdamaged{};
    }
    // Whether count records of at least size bytes can still follow.
    void fits(uint64_t count, size_t size) const
    {
        // Dividing avoids the overflow that count times size could have. With 100 bytes left and
        // records of 20 bytes, a count of 5 passes and 6 throws, so an absurd count is refused
        // before room is reserved for it.
        if (size != 0 && count > left() / size)
            throw tdamaged{};
    }
    void skip(size_t n)
    {
        need(n);
        pos_ += n;
    }
    // The same bytes, ending earlier.
    tin until(size_t end) const
    {
        if (end < pos_ || end > end_)
            throw tdamaged{};
        return tin(data_, pos_, end);
    }
    void seek(size_t pos)
    {
        if (pos > end_)
            throw tdamaged{};
        pos_ = pos;
    }

    uint8_t u8()
    {
        need(1);
        return uint8_t(data_[pos_++]);
    }
    int16_t i16() { return get<int16_t>(); }
    uint16_t u16() { return get<uint16_t>(); }
    int32_t i32() { return get<int32_t>(); }
    float f32() { return get<float>(); }
    double f64() { return get<double>(); }
    tscalerange range()
    {
        tscalerange r;
        r.low = u8();
        r.high = u8();
        return r;
    }
    std::string shortstring() { return std::string(shortview()); }
    // The same as a view of the bytes, which outlive the parsed file.
    std::string_view shortview()
    {
        // One length byte, then up to 255 bytes of text. The view points into the buffer given to
        // the reader, which has to live until build() has used the text.
        const size_t n = u8();
        need(n);
        const std::string_view s = data_.substr(pos_, n);
        pos_ += n;
        return s;
    }
    // A short string in a field of fixed size.
    std::string fixedstring(size_t size)
    {
        need(size);
        // The field takes size bytes however short its text is. A length byte larger than the
        // field is cut down: in a field of 11 bytes, a length of 200 gives 10 characters.
        const size_t n = std::min<size_t>(uint8_t(data_[pos_]), size - 1);
        std::string s(data_.substr(pos_ + 1, n));
        pos_ += size;
        return s;
    }

  private:
    template <class T> T get()
    {
        need(sizeof(T));
        using U = std::conditional_t<sizeof(T) == 2, uint16_t,
                                     std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;
        // The bytes are gathered in an unsigned number of the same width and then reinterpreted,
        // since pos_ need not be aligned for T. The second branch builds the same value on a
        // machine with the other byte order.
        U v = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&v, data_.data() + pos_, sizeof(T));
        } else {
            for (size_t i = sizeof(T); i-- > 0;)
                v = U(v << 8) | uint8_t(data_[pos_ + i]);
        }
        pos_ += sizeof(T);
        return std::bit_cast<T>(v);
    }

    std::string_view data_;
    size_t pos_;
    size_t end_;
};

// The file taken apart, before anything is built. Texts are views of the
// file's bytes, so that taking it apart allocates nothing per record.
struct tpointin {
    float x, y;
    int32_t attr;
};
// first is a byte position in the file and count a number of points. In tcontourin and tlayerin
// the same pair is an index and a length in a vector of tparsed.
struct tlinein {
    uint8_t type;
    bool hasrange;
    tscalerange range;
    float dash, width;
    uint8_t bytea, flag, byteb, level;
    int32_t number;
    uint16_t role;
    size_t first, count;
};
struct tcontourin {
    std::string_view id;
    float lx, ly, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t value = 0;
    uint8_t strip;
    uint16_t sub;
    bool hasrange = false;
    tscalerange range;
    uint8_t level = 127;
    uint16_t unit = 0;
    // The cut references in tparsed::cuts, the links in tparsed::links.
    size_t cutfirst = 0, cutcount = 0;
    size_t first, count;
};
struct tlinkin {
    int32_t number;
    bool forward;
};
struct tlayerin {
    std::string name;
    float x, y;
    size_t first, count;
};
struct ttextin {
    int32_t style;
    bool hasrange = false;
    tscalerange range;
    float x, y, angle, spacing;
    uint8_t placement;
    bool hasrole = false;
    uint16_t role = 0;
    uint8_t level = 127;
    float font[4] = {};
    uint8_t colour = 0, pen = 0, strokefont = 0;
    std::string_view text;
};
struct tsignin {
    int32_t number;
    bool hasrange = false;
    tscalerange range;
    float x, y, angle, scale = 1;
    uint8_t level = 127;
};
struct tcontrolin {
    int32_t kind;
    bool hasrange = false;
    tscalerange range;
    std::string name;
    double x, y;
    float value;
    uint8_t bytes[3] = {};
    float values[6] = {};
    uint8_t bytes4[4] = {};
    uint16_t role = 0;
    uint8_t level;
    std::string_view text;
};

// The defaults are what an older layout, lacking a field, leaves in place. The has flags let
// build() leave the map's own value alone when a block was absent. The views point into bytes, so
// the result must not outlive the buffer given to parse().
struct tparsed {
    int32_t version = 0;
    int32_t blockvalue = 1;
    bool hassettings = false;
    float tolerance = 0, scale = 0, pointtolerance = 0, second = 1;
    uint8_t byte1 = 0, byte2 = 2;
    bool hasrasters = false, hascsystem = false;
    std::string rasters;
    int32_t csystem = -1;
    std::string insets;
    bool hasinsets = false;
    std::array<std::string, 4> headers;
    tfloatrect extents;
    std::array<std::pair<float, float>, 4> corners{};
    double originx = 0, originy = 0;
    std::string_view bytes;
    size_t pointsize = 16, pointcount = 0;
    std::vector<tlinein> lines;
    std::vector<tlinkin> links;
    std::vector<std::pair<std::string_view, std::string_view>> cuts;
    std::vector<tcontourin> contours;
    std::vector<tlayerin> layers;
    std::vector<ttextin> texts;
    std::vector<tsignin> signs;
    std::vector<tcontrolin> controls;
    tfloatrect full;
};

// "V6.17" as 617; 0 for anything else.
int32_t versionnumber(std::string_view v)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (v.size() != 5 || v[0] != 'V' || !digit(v[1]) || v[2] != '.' || !digit(v[3]) || !digit(v[4]))
        return 0;
    return (v[1] - '0') * 100 + (v[3] - '0') * 10 + (v[4] - '0');
}

tfloatrect readrect(tin &in)
{
    tfloatrect r;
    r.Left = in.f32();
    r.Top = in.f32();
    r.Right = in.f32();
    r.Bottom = in.f32();
    return r;
}

void readsettings(tin &in, tparsed &p, size_t size)
{
    // The block opens with the position of its own end, counted from the start of the file;
    // comparing with it tells which of the fields are there.
    const size_t end = size_t(uint32_t(in.i32()));
    if (end < in.pos() || end > size)
        throw tdamaged{};
    p.hassettings = true;
    // An older, shorter block ends early; a field must still lie whole in it.
    tin b = in.until(end);
    const auto more = [&] { return b.pos() < end; };
    if (more())
        p.tolerance = b.f32();
    if (more())
        p.scale = b.f32();
    // Read to keep the position and dropped; the writer puts 0 here.
    if (more())
        b.u8();
    if (more())
        p.pointtolerance = b.f32();
    if (more())
        p.byte1 = b.u8();
    if (more())
        p.byte2 = b.u8();
    if (more())
        p.second = b.f32();
    // The length of the list is not stored, so a trial list is loaded from a copy of the remaining
    // bytes and consumed() tells where it ends. The bytes it used are kept for build() to load
    // again. Copying through a second reader leaves b in place until the skip.
    if (more()) {
        // The raster list is checked by its own reader.
        std::string bytes(end - b.pos(), '\0');
        {
            tin copy = b;
            for (char &c : bytes)
                c = char(copy.u8());
        }
        std::istringstream listin(bytes);
        trasterin rin(listin);
        trasterlist probe;
        if (!probe.load(rin, ""))
            throw tdamaged{};
        p.rasters = bytes.substr(0, size_t(rin.consumed()));
        p.hasrasters = true;
        b.skip(size_t(rin.consumed()));
    }
    if (more()) {
        p.csystem = b.i32();
        p.hascsystem = true;
    }
    // The length is found in the same way, here from the position of the stream after the trial
    // read.
    if (more()) {
        // The inset box list too is checked by its own reader.
        std::string bytes(end - b.pos(), '\0');
        {
            tin copy = b;
            for (char &c : bytes)
                c = char(copy.u8());
        }
        std::istringstream listin(bytes);
        tinsetboxlist probe(nullptr);
        if (!probe.read(listin))
            throw tdamaged{};
        p.insets = bytes.substr(0, size_t(listin.tellg()));
        p.hasinsets = true;
        b.skip(p.insets.size());
    }
    // Reading goes on at the stated end, past any bytes of the block that the fields above did not
    // take.
    in.seek(end);
}

void readlines(tin &in, tparsed &p)
{
    const int32_t v = p.version;
    // The fixed fields before the label byte and the point count, which are the 5 added below. Up
    // to V6.11 they take 4 + 1 + 2 + 1 + 4 + 1 + 2 = 15 bytes; the wider number adds 2, the range
    // from V6.17 adds 2 and the level from V6.21 adds 1, which gives 20. A change to the fields
    // read in the loop needs the same change here.
    const size_t recordsize = v <= 611 ? 15 : v < 617 ? 17 : v < 621 ? 19 : 20;
    // From V6.22 a point has four more bytes, which build() skips.
    const size_t pointsize = v >= 622 ? 16 : 12;
    p.pointsize = pointsize;
    for (;;) {
        const int16_t type = in.i16();
        if (type == groupend)
            break;
        if (type < 0)
            throw tdamaged{};
        const int32_t count = in.i32();
        if (count < 0)
            throw tdamaged{};
        in.fits(uint64_t(count), recordsize + 5);
        p.lines.reserve(p.lines.size() + size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            tlinein l{};
            // The type is kept in one byte; types from 256 up would not fit and become type 2.
            l.type = uint8_t(type >= 256 ? 2 : type);
            l.level = 127;
            if (v >= 617) {
                l.hasrange = true;
                l.range = in.range();
            }
            l.dash = in.f32();
            l.bytea = in.u8();
            l.number = v <= 611 ? in.i16() : in.i32();
            l.flag = in.u8();
            l.width = in.f32();
            // The lowest bit is stored inverted, and writeafileto() inverts it again with the same
            // operation.
            l.byteb = in.u8() ^ 1;
            l.role = in.u16();
            if (v >= 621)
                l.level = in.u8();
            if (in.u8() != 0) {
                // A label of an older layout: read and dropped.
                in.shortstring();
                in.shortstring();
                in.skip(8);
            }
            const int32_t n = in.i32();
            if (n < 0)
                throw tdamaged{};
            // Checked before the size is multiplied out for skip(), so that the product cannot
            // overflow.
            in.fits(uint64_t(n), pointsize);
            // The points are taken from the bytes when the line is built.
            l.first = in.pos();
            l.count = size_t(n);
            in.skip(size_t(n) * pointsize);
            p.pointcount += size_t(n);
            p.lines.push_back(l);
        }
    }
}

// Layers follow one another until an empty layer name, and the contours of a layer until an empty
// identifier. That is why writeafileto() puts a single blank for a missing name: an empty one
// would end the list early and shift all that follows.
void readcontours(tin &in, tparsed &p)
{
    const int32_t v = p.version;
    for (;;) {
        tlayerin layer;
        layer.name = in.shortstring();
        if (layer.name.empty())
            break;
        layer.x = in.f32();
        layer.y = in.f32();
        layer.first = p.contours.size();
        for (;;) {
            tcontourin c;
            c.id = in.shortview();
            if (c.id.empty())
                break;
            c.lx = in.f32();
            c.ly = in.f32();
            if (v >= 619) {
                c.x1 = in.f32();
                c.y1 = in.f32();
                c.x2 = in.f32();
                c.y2 = in.f32();
                c.value = in.i32();
            }
            c.strip = in.u8();
            c.sub = in.u16();
            if (v >= 617) {
                c.hasrange = true;
                c.range = in.range();
            }
            if (v >= 621) {
                c.level = in.u8();
                c.unit = in.u16();
            }
            // Before V6.16 the byte is a flag for a single pair of names; from then on it is the
            // number of pairs.
            const size_t cuts = v >= 616 ? in.u8() : (in.u8() != 0 ? 1 : 0);
            c.cutfirst = p.cuts.size();
            c.cutcount = cuts;
            for (size_t k = 0; k < cuts; ++k) {
                // Read in a statement of its own: the order in which arguments are evaluated is
                // not fixed, and the two strings have to be taken in file order.
                const std::string_view own = in.shortview();
                p.cuts.emplace_back(own, in.shortview());
            }
            const size_t n = in.u16();
            const size_t linksize = v <= 611 ? 3 : 4;
            in.fits(n, linksize);
            c.first = p.links.size();
            for (size_t k = 0; k < n; ++k) {
                tlinkin link;
                if (linksize == 3) {
                    link.number = in.i16();
                    link.forward = in.u8() == 1;
                } else {
                    const int32_t number = in.i32();
                    link.forward = number >= 0;
                    link.number = number == INT32_MIN ? 0 : std::abs(number);
                }
                p.links.push_back(link);
            }
            c.count = p.links.size() - c.first;
            p.contours.push_back(c);
        }
        layer.count = p.contours.size() - layer.first;
        p.layers.push_back(std::move(layer));
    }
}

void readtexts(tin &in, tparsed &p)
{
    const int32_t v = p.version;
    // The least that a text can take: 17 bytes for position, placement, angle and spacing, 4 for
    // range and roles from V6.17, 1 for the level from V6.21 and 1 for the length of the string.
    // The additional fields of style 0 are left out, because fits() needs a lower bound and the
    // reads check themselves.
    const size_t recordsize = (v >= 617 ? 21 : 17) + (v >= 621 ? 1 : 0) + 1;
    for (;;) {
        const int16_t style = in.i16();
        if (style == groupend)
            break;
        if (style < 0)
            throw tdamaged{};
        const int32_t count = in.i32();
        if (count < 0)
            throw tdamaged{};
        in.fits(uint64_t(count), recordsize);
        for (int32_t i = 0; i < count; ++i) {
            ttextin t;
            t.style = style;
            if (v >= 617) {
                t.hasrange = true;
                t.range = in.range();
            }
            t.x = in.f32();
            t.y = in.f32();
            t.placement = in.u8();
            t.angle = in.f32();
            t.spacing = in.f32();
            if (v >= 617) {
                t.hasrole = true;
                t.role = in.u16();
            }
            if (v >= 621)
                t.level = in.u8();
            if (style == 0) {
                // All four numbers have to be taken to keep the position, though build() uses
                // three and works the scaled width out from the map's scale.
                for (float &f : t.font)
                    f = in.f32();
                t.colour = in.u8();
                t.pen = in.u8();
                t.strokefont = in.u8();
            }
            t.text = in.shortview();
            p.texts.push_back(t);
        }
    }
}

void readsigns(tin &in, tparsed &p)
{
    const int32_t v = p.version;
    // Position and angle take 12 bytes; from V6.17 the range, the scale and a role word add 8, and
    // from V6.21 the level adds 1.
    const size_t recordsize = (v >= 617 ? 20 : 12) + (v >= 621 ? 1 : 0);
    for (;;) {
        const int16_t number = in.i16();
        if (number == groupend)
            break;
        if (number < 0)
            throw tdamaged{};
        const int32_t count = in.i32();
        if (count < 0)
            throw tdamaged{};
        in.fits(uint64_t(count), recordsize);
        for (int32_t i = 0; i < count; ++i) {
            tsignin s;
            s.number = number;
            if (v >= 617) {
                s.hasrange = true;
                s.range = in.range();
            }
            s.x = in.f32();
            s.y = in.f32();
            s.angle = in.f32();
            if (v >= 617) {
                s.scale = in.f32();
                // The role word is passed over; signrole() supplies the value again when the file
                // is written.
                in.u16();
            }
            if (v >= 621)
                s.level = in.u8();
            p.signs.push_back(s);
        }
    }
}

void readcontrols(tin &in, tparsed &p)
{
    const int32_t v = p.version;
    // From V6.23 the record is at least 2 + 11 + 16 + 4 + 3 + 24 + 4 + 2 + 1 + 1 = 68 bytes, the
    // last being the length of the text. V6.20 has float coordinates and neither the additional
    // values nor level and text, which leaves 30. Before that a 4-byte number takes the place of
    // the 11-byte name, giving 23, and before V6.17 range, third byte and roles are absent too:
    // 18.
    const size_t recordsize = v >= 623 ? 68 : v >= 620 ? 30 + (v >= 621 ? 1 : 0) : v >= 617 ? 23 : 18;
    // Layouts before V6.21 store no level for control points, which then get the level current
    // during the reading; lines, contours, texts and signs get 127 instead.
    const uint8_t level = shellsettings().curlevel;
    for (;;) {
        const int16_t kind = in.i16();
        if (kind == groupend)
            break;
        if (kind < 0)
            throw tdamaged{};
        const int32_t count = in.i32();
        if (count < 0)
            throw tdamaged{};
        in.fits(uint64_t(count), recordsize);
        for (int32_t i = 0; i < count; ++i) {
            tcontrolin c;
            c.kind = kind;
            c.level = level;
            if (v >= 617) {
                c.hasrange = true;
                c.range = in.range();
            }
            if (v >= 620)
                c.name = in.fixedstring(11);
            else
                c.name = std::to_string(in.i32());
            if (v >= 623) {
                c.x = in.f64();
                c.y = in.f64();
            } else {
                c.x = in.f32();
                c.y = in.f32();
            }
            c.value = in.f32();
            c.bytes[0] = in.u8();
            c.bytes[1] = in.u8();
            if (v >= 617)
                c.bytes[2] = in.u8();
            if (v >= 623) {
                for (float &f : c.values)
                    f = in.f32();
                for (uint8_t &b : c.bytes4)
                    b = in.u8();
            }
            if (v >= 617)
                c.role = in.u16();
            if (v >= 621)
                c.level = in.u8();
            if (v >= 623)
                c.text = in.shortview();
            p.controls.push_back(std::move(c));
        }
    }
}

// The tail: header text 1 again, the property index, the line index and the
// trailer, whose offsets must name the sections where they were found.
void readtail(tin &in, tparsed &p, std::string_view bytes, const std::array<size_t, 6> &reached)
{
    const size_t size = bytes.size();
    if (size < trailersize)
        throw tdamaged{};
    // The last 40 bytes are six 4-byte offsets and a rectangle of four floats, 24 + 16. They get a
    // reader of their own, so that in stays behind the control points, where the repeated header
    // text begins.
    tin trailer(bytes, size - trailersize, size);
    std::array<size_t, 6> offsets{};
    for (size_t &o : offsets)
        o = size_t(uint32_t(trailer.i32()));
    p.full = readrect(trailer);
    in.shortstring();
    // texts, signs, points, property index, line index, contours
    const std::array<size_t, 6> expected = {reached[0], reached[1], reached[2], in.pos(), 0, reached[3]};
    // Place 4, the line index, has no reached position to compare with, because the property index
    // in front of it is not read record by record; it is tested on its own below.
    for (size_t i = 0; i < offsets.size(); ++i)
        if (i != 4 && offsets[i] != expected[i])
            throw tdamaged{};
    const size_t lineindex = offsets[4];
    // The property index is a 4-byte number and records of 24 bytes, so the line index has to
    // begin 4 plus a multiple of 24 bytes after it. A distance of 52 fits two records; 50 is
    // refused.
    if (lineindex < in.pos() + 4 || lineindex > size - trailersize || (lineindex - in.pos() - 4) % 24 != 0)
        throw tdamaged{};
    in.seek(lineindex);
    const int32_t lines = in.i32();
    // A record of the line index takes 4 + 4 + 16 + 1 + 2 = 27 bytes, and the records have to fill
    // the space up to the trailer exactly. The product is formed in 64 bits, so that a large count
    // cannot wrap round to a matching one.
    if (lines < 0 || uint64_t(lines) * 27 != size - trailersize - in.pos())
        throw tdamaged{};
}

tparsed parse(std::string_view bytes, int32_t version)
{
    tparsed p;
    p.version = version;
    p.bytes = bytes;
    const size_t size = bytes.size();
    const size_t cr = bytes.find('\r');
    if (cr == std::string_view::npos)
        throw tdamaged{};
    tin in(bytes, cr + 1, size);
    in.skip(1);
    // Covers the 12 bytes of the block head and the number after them, so that the tests on the
    // raw bytes below stay within the data.
    in.need(16);
    const size_t block = in.pos();
    const bool tagged = bytes.substr(block + 1, 4) == std::string_view("\3TXR", 4);
    if (uint8_t(bytes[block]) != 4 && !tagged)
        throw tdamaged{};
    in.skip(12);
    p.blockvalue = in.i32();
    if (version >= 614)
        readsettings(in, p, size);
    for (std::string &h : p.headers)
        h = in.shortstring();
    p.extents = readrect(in);
    for (auto &c : p.corners) {
        c.first = in.f32();
        c.second = in.f32();
    }
    p.originx = in.f64();
    p.originy = in.f64();
    readlines(in, p);
    // Filled in the order that readtail() expects, not in file order: texts, signs, control
    // points, and the start of the contours in place 3. Each position is noted just before its
    // section is read.
    std::array<size_t, 6> reached{};
    reached[3] = in.pos();
    readcontours(in, p);
    reached[0] = in.pos();
    readtexts(in, p);
    reached[1] = in.pos();
    readsigns(in, p);
    reached[2] = in.pos();
    readcontrols(in, p);
    readtail(in, p, bytes, reached);
    return p;
}

// Serves files before V6.17, which store no ranges. Without loaded tables, or for a type beyond
// them, the default range is used; textrange() and signrange() work the same way.
tscalerange linerange(int32_t type)
{
    const auto &t = cadnomstate().tables;
    return t && type < cadlinecount ? t->lines[size_t(type)].range : defaultrange;
}
tscalerange textrange(int32_t style)
{
    const auto &t = cadnomstate().tables;
    return t && style < cadtextcount ? t->texts[size_t(style)].range : defaultrange;
}
tscalerange signrange(int32_t number)
{
    const auto &t = cadnomstate().tables;
    return t && number < cadsigncount ? t->signs[size_t(number)].range : defaultrange;
}
uint16_t signrole(int32_t number)
{
    const auto &t = cadnomstate().tables;
    // Without a table entry the sign gets all sixteen role bits.
    return t && number < cadsigncount ? t->signs[size_t(number)].layermask : 0xFFFF;
}

// What the reader says of an element and goes on.
void complain(const std::string &text)
{
    showmsgdlg(text, mtError, mbOK, 0);
}

// The colour byte of a type-0 text as the file had it, kept with the text
// while its colour is the one read.
constexpr int32_t colourkept = 0x100;

// The order of the steps matters: the settings come before the texts, whose own style is sized by
// the scale; the origin comes before the elements that are moved by it; and the lines come before
// the contours that link to them. Counts and positions were checked by parse(), so this part
// reports odd values and goes on instead of refusing the file.
void build(tafilec &file, tparsed &p)
{
    const int32_t v = p.version;
    file.version = "V" + std::to_string(v / 100) + "." + std::to_string(v % 100);
    file.upto611 = v <= 611;
    file.from617 = v >= 617;
    file.from621 = v >= 621;
    file.from622 = v >= 622;
    file.blockvalue = p.blockvalue;
    if (p.hassettings) {
        file.tolerance = p.tolerance;
        file.scale = p.scale;
        file.pointtolerance = p.pointtolerance;
        file.settingsbyte1 = p.byte1;
        file.settingsbyte2 = p.byte2;
        file.second = p.second;
    }
    if (p.hasrasters) {
        std::istringstream stream(p.rasters);
        trasterin rin(stream);
        file.rasters().load(rin, file.name());
    }
    if (p.hascsystem)
        file.setcsystem(p.csystem);
    if (p.hasinsets) {
        std::istringstream stream(p.insets);
        file.insets().clear();
        file.insets().read(stream);
    }
    file.headers = p.headers;

    // A map that already has an origin keeps it and the file is moved onto it. With 500 in the map
    // and 800 in the file the shift is 300, and a stored x of 10 becomes 310: 800 + 10 and 500 +
    // 310 are the same place. A map whose origin is still 0, 0 takes over the file's and nothing
    // moves.
    float sx = 0, sy = 0;
    if (file.originx != 0 || file.originy != 0) {
        file.shiftx = p.originx - file.originx;
        file.shifty = p.originy - file.originy;
        sx = float(file.shiftx);
        sy = float(file.shifty);
    } else {
        file.originx = p.originx;
        file.originy = p.originy;
        file.shiftx = file.shifty = 0;
    }
    tfloatrect e = p.extents;
    e.offset(sx, sy);
    file.setextents(e);
    for (size_t i = 0; i < 4; ++i)
        file.corners[i] = {p.corners[i].first + sx, p.corners[i].second + sy};

    // Lines, and the table of lines by number for the contours' links.
    std::vector<tline *> bynumber;
    // Takes the numbers that are negative or far above the count of lines, so that one stray
    // number does not make bynumber grow to match it. With 100 lines the vector serves numbers up
    // to 215.
    std::unordered_map<int32_t, tline *> farnumbers;
    {
        tpointstore &store = file.pointstore();
        tpointbulkload bulk(store, p.pointcount);
        // The points of a run of lines go to the store in one call, then the
        // run's lines are built on them. Filing a line with fewer than two
        // points adds points of its own, so such a line ends its run: the
        // store takes every point in the order the one-by-one way gave.
        std::vector<tpointrec> run;
        std::vector<std::pair<int32_t, int32_t>> ends;
        for (size_t from = 0; from < p.lines.size();) {
            run.clear();
            ends.clear();
            // Read anew for each run, because filing the short line that ended the run before may
            // have added points to the store.
            const int32_t base = store.count();
            size_t to = from;
            while (to < p.lines.size()) {
                const tlinein &r = p.lines[to++];
                const int32_t first = base + int32_t(run.size());
                tin points(p.bytes, r.first, r.first + r.count * p.pointsize);
                tpointin prev{};
                for (size_t k = 0; k < r.count; ++k) {
                    tpointin q;
                    q.x = points.f32();
                    q.y = points.f32();
                    q.attr = points.i32();
                    if (p.pointsize == 16)
                        points.skip(4);
                    // A point equal to the one before it is not stored again.
                    if (k == 0 || q.x != prev.x || q.y != prev.y || q.attr != prev.attr)
                        run.push_back(tpointrec{q.x + sx, q.y + sy, -1, q.attr});
                    prev = q;
                }
                const int32_t last = base + int32_t(run.size()) - 1;
                // An empty line gets 0 and -1, a range over which loops do not run. A line whose
                // points were merged into one has last equal to first and ends the run as well.
                ends.emplace_back(r.count == 0 ? 0 : first, r.count == 0 ? -1 : last);
                if (last <= first)
                    break;
            }
            // The points have to be in the store before the loop below files lines that refer to
            // them by index.
            store.addattrs(run);
            for (size_t i = from; i < to; ++i) {
                const tlinein &r = p.lines[i];
                tline *l = file.newline();
                l->range = r.hasrange ? r.range : linerange(r.type);
                l->dashphase = r.dash;
                l->side = int8_t(r.bytea);
                l->number = r.number;
                l->patterned = r.flag;
                l->width = r.width;
                l->storedflag = r.byteb;
                l->level = r.level;
                l->firstpoint = ends[i - from].first;
                l->lastpoint = ends[i - from].second;
                file.appendline(l, r.type);
                // Set after the filing, so that the stored roles stand whatever appendline() did
                // with them.
                l->levelmask = r.role;
                // When a number occurs twice, the later line replaces the earlier one, and links
                // to that number go to it.
                if (r.number >= 0 && size_t(r.number) < p.lines.size() * 2 + 16) {
                    if (bynumber.size() <= size_t(r.number))
                        bynumber.resize(size_t(r.number) + 1, nullptr);
                    bynumber[size_t(r.number)] = l;
                } else {
                    farnumbers[r.number] = l;
                }
            }
            from = to;
        }
        bulk.finish();
    }
    const auto linebynumber = [&](int32_t n) -> tline * {
        if (n >= 0 && size_t(n) < bynumber.size())
            return bynumber[size_t(n)];
        const auto it = farnumbers.find(n);
        return it == farnumbers.end() ? nullptr : it->second;
    };

    for (const tlayerin &layer : p.layers) {
        std::string name = layer.name.substr(0, 10);
        // The name "12345SA" becomes "12345SKA", and so does a longer one that begins with it,
        // since what follows the SA is dropped.
        if (name.size() >= 7 && name.compare(5, 2, "SA") == 0)
            name = name.substr(0, 5) + "SKA";
        int32_t index = 1;
        if (!file.findlayer(name, index)) {
            file.addlayer(name);
            index = file.currentzeml()->layerindex(name);
        }
        tzemllayer &target = file.currentzeml()->layer(index);
        target.setname(name);
        target.pointx = layer.x;
        target.pointy = layer.y;
        // Room for the layer's contours at once: the list grows by a fixed
        // step, and growing it step by step copies it over and over.
        tcadcontourlist &list = target.contours();
        // Contours already in the layer are counted in, as the file may be read into a map that
        // has some. The capacity is held to what a collection can take.
        const size_t room = size_t(list.count()) + layer.count;
        if (room > size_t(list.limit()))
            list.setcapacity(int32_t(std::min<size_t>(room, tcollection::maxcollectionsize)));
        for (size_t i = layer.first; i < layer.first + layer.count; ++i) {
            const tcontourin &r = p.contours[i];
            const std::string id = padleft(trimblanks(r.id).substr(0, 10), tcontour::namecapacity);
            // Only contours named by a number belong to the layers.
            if (id[0] != ' ' && (id[0] < '0' || id[0] > '9'))
                continue;
            auto *c = new tcadcontour();
            c->name = id;
            c->labelx = r.lx + sx;
            c->labely = r.ly + sy;
            // An x of 0 marks a second or third point that is not there. Such a point is not
            // shifted, because the shift would turn the mark into a coordinate.
            c->cadx1 = r.x1 != 0 ? r.x1 + sx : 0;
            c->cady1 = r.x1 != 0 ? r.y1 + sy : r.y1;
            c->cadx2 = r.x2 != 0 ? r.x2 + sx : 0;
            c->cady2 = r.x2 != 0 ? r.y2 + sy : r.y2;
            c->cadlong = r.value;
            c->strip = r.strip;
            c->subnumber = r.sub;
            // A stored range counts neither in a layer of kind lksk nor when its high end is 0.
            c->range = r.hasrange && target.kind() != lksk && r.range.high != 0 ? r.range : defaultrange;
            c->contourlevel = r.level;
            c->unit = r.unit;
            if (r.cutcount != 0) {
                c->cutlist = new tcutlist();
                for (size_t k = r.cutfirst; k < r.cutfirst + r.cutcount; ++k)
                    c->cutlist->insert(new tcutref(p.cuts[k].first, p.cuts[k].second));
            }
            int32_t previous = INT32_MIN;
            for (size_t k = r.first; k < r.first + r.count; ++k) {
                const tlinkin &link = p.links[k];
                // In files up to V6.11 a line named twice in a row is reported and linked once;
                // later files are taken as they stand. previous starts from a value that a 16-bit
                // number cannot have, so the first link passes.
                if (file.upto611 && link.number == previous) {
                    complain(std::to_string(link.number) + " " + id);
                    continue;
                }
                previous = link.number;
                tline *l = linebynumber(link.number);
                // A link to a missing line costs the contour that one link and a message; the rest
                // of the contour is still built.
                if (!l) {
                    complain(std::string("грешна страна "_w) + std::to_string(link.number) + " " + id);
                    continue;
                }
                // The relation is kept on both sides: the contour reaches its lines through the
                // ring, and findcontourat() goes from a line to its contours.
                c->appendlink(l, link.forward);
                l->addcontour(c);
            }
            c->calcarea();
            // Filing computes the bounds; a second or third point outside them is none.
            file.addcontour(index, c);
            const tfloatrect &b = c->bounds;
            const auto inside = [&](float x, float y) {
                return x >= b.Left && x <= b.Right && y >= b.Top && y <= b.Bottom;
            };
            if (c->cadx1 != 0 && !inside(c->cadx1, c->cady1))
                c->cadx1 = 0;
            if (c->cadx2 != 0 && !inside(c->cadx2, c->cady2))
                c->cadx2 = 0;
        }
    }

    // Texts and signs go to the front of their lists: each run is filed
    // backwards so that the lists keep the file's order.
    for (size_t end = p.texts.size(); end > 0;) {
        const ttextin &r = p.texts[--end];
        // Styles 84 to 88 move up by 100, so 84 becomes 184. The limit is tested on the result,
        // and a style beyond it becomes 1.
        int32_t style = r.style >= 84 && r.style <= 88 ? r.style + 100 : r.style;
        if (style >= tafilec::textstylecount)
            style = 1;
        if (trimblanks(r.text).empty())
            continue;
        auto *t = new ttext(uint8_t(style));
        t->MoveTo(r.x + sx, r.y + sy);
        t->setplacement(r.placement);
        t->SetAngle(r.angle);
        t->setspacing(r.spacing);
        t->range = r.hasrange ? r.range : textrange(style);
        if (r.hasrole)
            t->setlevelmask(r.role);
        t->setlevel(r.level);
        if (style == 0) {
            ttextstyle &s = *t->ownstyle();
            s.slant = r.font[0];
            s.angle2 = r.font[1];
            s.width = r.font[2];
            // Uses the scale that the settings block has put into the file: a width of 2 at a
            // scale of 5000 gives 10.
            s.swidth = s.width * file.scale / 1000;
            s.sheight = s.height * file.scale / 1000;
            s.color = palettecolor(r.colour);
            s.pen = r.pen;
            s.font = r.strokefont;
            // The bit above the byte tells that a colour was kept; without it a kept colour 0
            // could not be told from none. colourbyte() looks for it when the file is written.
            t->setextra(colourkept | r.colour);
        }
        t->settext(r.text);
        file.addtext(t, style);
    }
    for (size_t end = p.signs.size(); end > 0;) {
        const tsignin &r = p.signs[--end];
        // A number beyond the table becomes sign 2, and the range is then looked up for sign 2
        // too.
        const int32_t number = r.number < tafilec::signcount ? r.number : 2;
        tsign *s = nullptr;
        newsign(s, uint16_t(number));
        s->MoveTo(r.x + sx, r.y + sy);
        s->SetAngle(r.angle);
        // A scale of 0.1 or less, 0 and negative values included, is replaced by 1.
        s->setscale(r.scale <= 0.1f ? 1 : r.scale);
        s->setlevel(r.level);
        s->range = r.hasrange ? r.range : signrange(number);
        // A sign that the file refuses still belongs to this function and is disposed of here.
        if (!file.addsign(s, number))
            disposesign(s);
    }
    for (const tcontrolin &r : p.controls) {
        const int32_t kind = r.kind < tafilec::pointbuckets ? r.kind : 2;
        const tpnttype &type = pnttypes()[size_t(kind)];
        auto *pt = new tpnt(uint8_t(kind));
        // The stored range is used when its ends are in order and lie within the scale indexes;
        // otherwise the type's own range takes its place.
        pt->range =
            r.hasrange && r.range.low <= r.range.high && r.range.high <= maxscaleindex ? r.range : type.range;
        pt->setname(r.name);
        // Control points hold their coordinates as doubles, so the shift is added in double and
        // not through the float copies sx and sy.
        pt->x = r.x + file.shiftx;
        pt->y = r.y + file.shifty;
        pt->value = r.value;
        pt->attrbyte = r.bytes[0];
        pt->rotation = r.bytes[1];
        pt->attrbyte2 = r.bytes[2];
        std::copy(std::begin(r.values), std::end(r.values), pt->attrvalues.begin());
        std::copy(std::begin(r.bytes4), std::end(r.bytes4), pt->attrbytes.begin());
        // Roles of 0 would fail roleshown() under whatever mask is set, so the point takes those
        // of its type. Files before V6.17 store no roles here and arrive with 0.
        pt->levelmask = r.role != 0 ? r.role : type.levelmask;
        pt->level = r.level;
        pt->text = r.text;
        if (!file.addpoint(pt, kind))
            delete pt;
    }
    // Stored in the file's own coordinates, like everything else of it, and
    // moved with it onto the window's origin.
    tfloatrect full = p.full;
    // Four zeros are left as they are; shifting them would make a rectangle without size at the
    // shift.
    if (full.Left != 0 || full.Top != 0 || full.Right != 0 || full.Bottom != 0)
        full.offset(sx, sy);
    file.setfullextents(full);
}

std::time_t modified(const std::string &name)
{
    std::error_code ec;
    const auto t = fs::last_write_time(name, ec);
    // A file whose time cannot be read counts as modified now.
    if (ec)
        return std::time(nullptr);
    return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(t));
}

// Writing.

void put16(std::string &out, int32_t value)
{
    // Low byte first, as tin reads it. Higher bits are dropped, so -1 goes out as two bytes of
    // 0xFF, which read back as groupend.
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

void putshort(std::string &out, std::string_view text)
{
    // The length has to fit into one byte, so text beyond 255 bytes is cut and the length written
    // matches what follows.
    const size_t n = std::min<size_t>(text.size(), 255);
    putbyte(out, uint8_t(n));
    out.append(text.substr(0, n));
}

void putrange(std::string &out, const tscalerange &r)
{
    putbyte(out, r.low);
    putbyte(out, r.high);
}

void putrect(std::string &out, const tfloatrect &r)
{
    putsingle(out, r.Left);
    putsingle(out, r.Top);
    putsingle(out, r.Right);
    putsingle(out, r.Bottom);
}

void patch32(std::string &out, size_t at, size_t value)
{
    // Overwrites four bytes already in out, low byte first; at is an index into the buffer, not a
    // position in the file.
    for (size_t i = 0; i < 4; ++i)
        out[at + i] = char((value >> (8 * i)) & 0xFF);
}

// The byte a type-0 text's colour is written as: the byte read while the
// colour is still the one read, else the colour's palette index.
uint8_t colourbyte(const ttext &t)
{
    // If two bytes give the same colour, the search below would return the lower one, so the byte
    // that was read goes first and a save does not change it. A colour that matches none of the 16
    // entries is written as its lowest byte.
    const tcolor colour = t.style().color;
    if ((t.extra() & colourkept) && palettecolor(tcolor(t.extra() & 0xFF)) == colour)
        return uint8_t(t.extra() & 0xFF);
    for (tcolor i = 0; i < 16; ++i)
        if (palettecolor(i) == colour)
            return uint8_t(i);
    return uint8_t(colour & 0xFF);
}

} // namespace

bool readafilebytes(tafilec &file, std::string_view bytes, const std::string &name, tprogress *)
{
    // The version is the five characters from the first V in the first line: "JORB V6.23 "
    // followed by a date gives V6.23, which versionnumber() turns into 623.
    const std::string_view first = bytes.substr(0, bytes.find_first_of("\r\n"));
    const size_t at = first.find('V');
    const std::string version =
        at == std::string_view::npos ? std::string("V1.00") : std::string(first.substr(at, 5));
    const int32_t number = versionnumber(version);
    if (at == std::string_view::npos || number == 0) {
        complain(std::string("Грешен формат на файла."_w) + " " + name);
        return false;
    }
    if (number < afilefirstversion) {
        complain(std::string("Грешна версия на файла "_w) + version);
        return false;
    }
    if (number > afilelastversion) {
        // The fourth letter of "файл" is a Latin a here.
        complain(std::string("Грешна версия на ф"_w) + "a" + std::string("йл "_w) + version);
        return false;
    }
    tparsed parsed;
    // The parsing works on the bytes alone, so when it throws, file is still as the caller gave
    // it.
    try {
        parsed = parse(bytes, number);
    } catch (const tdamaged &) {
        complain(std::string("Файлът "_w) + name + std::string(" е повреден и не може да бъде прочетен."_w));
        return false;
    }
    // Painting and other code that asks loaded leaves the file alone while it is half built; the
    // flag is set again as the last step.
    file.loaded = false;
    build(file, parsed);
    if (tzeml *z = file.currentzeml()) {
        z->open(z->ekatte().substr(0, 5), file.name());
        file.currentobject = z->layer(1).first();
    }
    file.readini();
    file.readonly = !name.empty() && filelocked(name);
    file.guesssystem();
    file.linkcuts();
    // Comes after the linking of the cuts, so that the steps of the reading itself do not count as
    // changes to be saved.
    file.marksaved();
    file.loaded = true;
    return true;
}

bool readafile(tafilec &file, const std::string &name, tprogress *progress)
{
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    if (!in) {
        complain(std::string("Файлът:"_w) + name + std::string(" не е намерен"_w));
        return false;
    }
    // The stream was opened at its end, so tellg() gives the size. After the read the buffer is
    // trimmed to what really arrived, and a file cut short is then caught by parse().
    std::string bytes(size_t(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
    const bool ok = readafilebytes(file, bytes, name, progress);
    file.filedate = modified(name);
    return ok;
}

// Writes V6.23 whatever version was read. sink gets the pieces in order and has to use or copy
// each before it returns, because the buffer is then cleared and filled again. After a failed
// piece it is not called again, though the loops run to their end, and the result is false. The
// lines of the file are renumbered on the way.
bool writeafileto(tafilec &file, const std::function<bool(std::string_view)> &sink)
{
    // The file goes out in pieces of about a megabyte through one buffer
    // that keeps its memory: a buffer of the whole file (tens of megabytes)
    // would fault in fresh pages at every save. Offsets count what was
    // handed on before the buffer.
    constexpr size_t piece = size_t(1) << 20;
    std::string out;
    out.reserve(piece + 64 * 1024);
    size_t handed = 0;
    bool ok = true;
    // The position in the whole output, which is what the two indexes and the trailer store.
    const auto here = [&] { return handed + out.size(); };
    const auto spill = [&] {
        if (out.size() < piece)
            return;
        ok = ok && sink(out);
        handed += out.size();
        out.clear();
    };
    out += "JORB V6.23 ";
    out += todaytext();
    out += "\r\n";
    // The 12 bytes that parse() tests and skips: the 4, the length byte with TXR, and seven zeros.
    putbyte(out, 4);
    putshort(out, "TXR");
    out.append(7, '\0');
    putint32(out, file.blockvalue);

    // The end of the block is not known yet, so a 0 holds its place until patch32(). Nothing may
    // be spilled in between, because settings is an index into out and the end is taken from
    // out.size().
    const size_t settings = out.size();
    putint32(out, 0);
    putsingle(out, file.tolerance);
    putsingle(out, mapscale());
    putbyte(out, 0);
    putsingle(out, file.pointtolerance);
    putbyte(out, file.settingsbyte1);
    putbyte(out, file.settingsbyte2);
    putsingle(out, file.second);
    file.rasters().store(out);
    putint32(out, file.csystem());
    {
        std::ostringstream boxes;
        file.insets().write(boxes);
        out += boxes.str();
    }
    patch32(out, settings, out.size()); // still in the first piece

    for (const std::string &h : file.headers)
        putshort(out, h);
    putrect(out, file.extents());
    for (const auto &c : file.corners) {
        putsingle(out, c.first);
        putsingle(out, c.second);
    }
    putreal(out, file.originx);
    putreal(out, file.originy);

    // Lines, numbered as they go.
    std::vector<std::pair<tline *, size_t>> written;
    written.reserve(size_t(file.linecount()));
    const tpointstore &store = file.pointstore();
    for (int32_t type = 0; type < tafilec::linetypecount; ++type) {
        const tlinebucket &bucket = file.lines(type);
        int32_t count = 0;
        for (const tline *l = bucket.head; l; l = l->next)
            ++count;
        // Empty groups are left out; the reader learns the type from the head of each group and
        // does not expect them in sequence.
        if (count == 0)
            continue;
        put16(out, type);
        putint32(out, count);
        for (tline *l = bucket.head; l; l = l->next) {
            // Numbers start at 1, because a contour stores the direction as the sign of the number
            // and 0 has none. Giving them anew keeps them unique, and the contours written later
            // pick up the new values through their links.
            l->number = int32_t(written.size() + 1);
            written.emplace_back(l, here());
            putrange(out, l->range);
            putsingle(out, l->dashphase);
            putbyte(out, uint8_t(l->side));
            putint32(out, l->number);
            putbyte(out, l->patterned);
            putsingle(out, l->width);
            putbyte(out, l->storedflag ^ 1);
            put16(out, l->levelmask);
            putbyte(out, l->level);
            putbyte(out, 0);
            putint32(out, l->pointcount());
            for (int32_t i = l->firstpoint; i <= l->lastpoint; ++i) {
                float x = 0, y = 0;
                int32_t attr = 0;
                store.getpoint(i, x, y, attr);
                putsingle(out, x);
                putsingle(out, y);
                putint32(out, attr);
                // The fourth field of a point, which makes up the 16 bytes the reader counts from
                // V6.22.
                putint32(out, 0);
            }
            spill();
        }
    }
    put16(out, groupend);

    const size_t contours = here();
    std::vector<std::pair<tcontour *, size_t>> properties;
    for (const auto &z : file.zemls())
        for (int32_t i = 1; i <= z->layercount(); ++i) {
            const tzemllayer &layer = z->layer(i);
            putshort(out, layer.name().empty() ? std::string_view(" ") : std::string_view(layer.name()));
            putsingle(out, layer.pointx);
            putsingle(out, layer.pointy);
            const tcadcontourlist &list = layer.contours();
            for (int32_t k = 0; k < list.count(); ++k) {
                tcontour *c = list.at<tcontour>(k);
                // The property index covers layer 1 of the current zeml. The position is noted
                // before the record's first byte is put out, so that it names the start.
                if (i == 1 && z.get() == file.currentzeml())
                    properties.emplace_back(c, here());
                putshort(out,
                         c->name.empty() ? std::string_view(" ") : std::string_view(c->name).substr(0, 10));
                putsingle(out, c->labelx);
                putsingle(out, c->labely);
                putsingle(out, c->cadx1);
                putsingle(out, c->cady1);
                putsingle(out, c->cadx2);
                putsingle(out, c->cady2);
                putint32(out, c->cadlong);
                putbyte(out, c->strip);
                const auto *cad = dynamic_cast<const tcadcontour *>(c);
                put16(out, cad ? cad->subnumber : 0);
                putrange(out, c->range);
                putbyte(out, c->contourlevel);
                put16(out, c->unit);
                // Limited to what the count byte can hold, as the links below are limited to
                // 65535, so that the count and the entries after it agree.
                const int32_t cuts = c->cutlist ? std::min(c->cutlist->count(), 255) : 0;
                putbyte(out, uint8_t(cuts));
                for (int32_t j = 0; j < cuts; ++j) {
                    const auto *ref = c->cutlist->at<tcutref>(j);
                    putshort(out, ref->subtracted());
                    putshort(out, ref->target());
                }
                const size_t links = std::min<size_t>(c->ring().size(), 0xFFFF);
                put16(out, int32_t(links));
                for (size_t j = 0; j < links; ++j) {
                    const tlinelink &link = c->ring()[j];
                    // A link without a line goes out as 0, a number that the writer gives to no
                    // line.
                    const int32_t n = link.line ? link.line->number : 0;
                    putint32(out, link.forward ? n : -n);
                }
                spill();
            }
            // Ends the contours of this layer; the empty string after the loops ends the layers.
            putshort(out, "");
        }
    putshort(out, "");

    const size_t texts = here();
    for (int32_t style = 0; style < tafilec::textstylecount; ++style) {
        const ttextbucket &bucket = file.texts(style);
        if (bucket.empty())
            continue;
        put16(out, style);
        putint32(out, int32_t(bucket.count()));
        for (const ttext *t : bucket) {
            putrange(out, t->range);
            putsingle(out, t->x());
            putsingle(out, t->y());
            putbyte(out, t->placement());
            putsingle(out, t->angle());
            putsingle(out, t->spacing());
            put16(out, t->levelmask());
            putbyte(out, t->level());
            if (style == 0) {
                const ttextstyle &s = t->style();
                putsingle(out, s.slant);
                putsingle(out, s.angle2);
                putsingle(out, s.width);
                putsingle(out, s.swidth);
                putbyte(out, colourbyte(*t));
                putbyte(out, s.pen);
                putbyte(out, s.font);
            }
            putshort(out, t->text());
            spill();
        }
    }
    put16(out, groupend);

    const size_t signs = here();
    for (int32_t number = 0; number < tafilec::signcount; ++number) {
        const auto &bucket = file.signs(number);
        if (bucket.count() == 0)
            continue;
        put16(out, number);
        putint32(out, int32_t(bucket.count()));
        for (const tsign &s : bucket) {
            putrange(out, s.range);
            putsingle(out, s.x());
            putsingle(out, s.y());
            putsingle(out, s.angle());
            putsingle(out, s.scale());
            // Comes from the sign table, not from the sign itself, and keeps the place that
            // readsigns() passes over.
            put16(out, signrole(number));
            putbyte(out, s.level());
            spill();
        }
    }
    put16(out, groupend);

    const size_t points = here();
    for (int32_t kind = 0; kind < tafilec::pointbuckets; ++kind) {
        const auto &list = file.points(kind);
        if (list.empty())
            continue;
        put16(out, kind);
        putint32(out, int32_t(list.size()));
        for (const tpnt *pt : list) {
            putrange(out, pt->range);
            // Together with its length byte the name has to fill the 11 bytes that fixedstring()
            // takes: "A12" goes out as 1 + 3 bytes and 7 zeros.
            const std::string name = pt->name().substr(0, 10);
            putshort(out, name);
            out.append(10 - name.size(), '\0');
            putreal(out, pt->x);
            putreal(out, pt->y);
            putsingle(out, pt->value);
            putbyte(out, pt->attrbyte);
            putbyte(out, pt->rotation);
            putbyte(out, pt->attrbyte2);
            for (float f : pt->attrvalues)
                putsingle(out, f);
            for (uint8_t b : pt->attrbytes)
                putbyte(out, b);
            put16(out, pt->levelmask);
            putbyte(out, pt->level);
            putshort(out, pt->text);
            spill();
        }
    }
    put16(out, groupend);

    // readtail() reads this second copy of the first header text and expects the property index
    // right behind it.
    putshort(out, file.headers[0]);
    const size_t propertyindex = here();
    // The reader does not use this number; it judges the index by its length, 4 bytes plus 24 for
    // each record.
    putint32(out, file.currentzeml() ? int32_t(properties.size()) - 1 : 0);
    for (const auto &[c, at] : properties) {
        putint32(out, int32_t(nomkeoftext(c->name) & 0xFFFFFFFF));
        putint32(out, int32_t(at));
        putrect(out, c->bounds);
        spill();
    }
    const size_t lineindex = here();
    putint32(out, int32_t(written.size()));
    for (const auto &[l, at] : written) {
        putint32(out, l->number);
        putint32(out, int32_t(at));
        putrect(out, l->bounds);
        putbyte(out, l->linetype);
        put16(out, l->levelmask);
        spill();
    }
    // The order has to match the one in readtail(). Six offsets of 4 bytes and the rectangle make
    // up the 40 bytes of trailersize, and nothing may follow them, since the reader finds them
    // from the end.
    for (size_t offset : {texts, signs, points, propertyindex, lineindex, contours})
        putint32(out, int32_t(offset));
    putrect(out, file.fullextents());
    // Hands on what has gathered since the last full piece, the trailer included, unless an
    // earlier piece failed.
    return ok && (out.empty() || sink(out));
}

std::string afilebytes(tafilec &file)
{
    // This sink does not refuse a piece, so the result of the writing is not looked at. As with a
    // save, the lines are renumbered.
    std::string all;
    writeafileto(file, [&](std::string_view piece) {
        all.append(piece);
        return true;
    });
    return all;
}

bool writeafile(tafilec &file, const std::string &name)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const bool written = writeafileto(file, [&](std::string_view piece) {
        out.write(piece.data(), std::streamsize(piece.size()));
        return bool(out);
    });
    // Closing flushes what the stream still holds, which can fail after every write has succeeded,
    // so the stream is tested once more afterwards.
    out.close();
    return written && bool(out);
}

void registercadafile()
{
    // Once this has run, code that goes through cadformats() gets this reader and writer without
    // including them.
    cadformats().reada = readafile;
    cadformats().writea = writeafile;
}

} // namespace cadfiles
