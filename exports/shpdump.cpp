// The text dump of a shapefile.
#include "exports/shpdump.h"

#include "cadastre/import/shpformat.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace exports
{

namespace
{

// Turns a shapefile's main and index bytes into readable text and writes it beside the source. The
// file entry point reads both files, hands the bytes to the text routine and saves the result when
// that succeeds. The text routine prints both headers, then steps through records and index
// entries in parallel, one entry per record. Each length or count is checked against the bytes
// left before it is used, so damaged input ends with an error, not a read past the end.
constexpr std::string_view crlf = "\r\n";

std::string fixed8(double v)
{
    // A double can print to over 300 characters; snprintf cuts the text to the buffer, so damaged
    // coordinates cannot overrun it. 25.5 gives " 25.50000000", twelve characters wide.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%12.8f", v);
    return buf;
}

void line(std::string &text, std::string_view a, const std::string &b = {})
{
    text.append(a).append(b).append(crlf);
}

void dumpheader(std::string &text, std::string_view bytes)
{
    const shp::theader h = shp::readheader(bytes);
    line(text, "FileCode =", std::to_string(h.filecode));
    line(text, "ShapeType=", std::to_string(h.shapetype));
    line(text, "Version  =", std::to_string(h.version));
    line(text,
         "MBR      =", fixed8(h.xmin) + " " + fixed8(h.ymin) + " " + fixed8(h.xmax) + " " + fixed8(h.ymax));
    line(text, "FileLen  =", std::to_string(h.filelength));
    text.append(crlf);
}

} // namespace

bool shpdumptext(std::string_view name, std::string_view shp, std::string_view shx, std::string &text,
                 std::string &error)
{
    text.clear();
    error.clear();
    auto damaged = [&error](std::string_view what) {
        error = std::string("Повреден файл: "_w) + std::string(what);
        return false;
    };
    line(text, "filename=", std::string(name));
    if (shp.size() < shp::headersize)
        return damaged(".shp");
    if (shx.size() < shp::headersize)
        return damaged(".shx");
    dumpheader(text, shp);
    line(text, "index file");
    dumpheader(text, shx);
    size_t at = shp::headersize;
    size_t entry = shp::headersize;
    while (at < shp.size()) {
        // A record needs its eight header bytes and at least the four bytes of the shape type read
        // below.
        if (shp.size() - at < shp::recordheadersize + 4)
            return damaged(".shp");
        const int32_t number = shp::getbe32(shp.data() + at);
        // The length is stored in 16-bit words, so 10 means 20 bytes. Widening before doubling
        // keeps a large damaged value from overflowing.
        const int64_t content = int64_t(shp::getbe32(shp.data() + at + 4)) * 2;
        // A negative length fails the first test, which makes the unsigned cast in the second one
        // valid. The minimum of 4 also guarantees that the loop moves forward.
        if (content < 4 || uint64_t(content) > shp.size() - at - shp::recordheadersize)
            return damaged(".shp");
        const char *p = shp.data() + at + shp::recordheadersize;
        const int32_t type = shp::getle32(p);
        line(text, "recnumber =", std::to_string(number));
        line(text, "ContentLen=", std::to_string(content));
        line(text, "ShapeType =", std::to_string(type));
        // The subtraction cannot wrap: entry starts at a header size already checked and grows
        // only after a full entry was found.
        if (shx.size() - entry < shp::indexentrysize)
            return damaged(".shx");
        line(text, "Position  =", std::to_string(int64_t(shp::getbe32(shx.data() + entry)) * 2));
        line(text, "LENGTH    =", std::to_string(int64_t(shp::getbe32(shx.data() + entry + 4)) * 2));
        entry += shp::indexentrysize;
        std::vector<std::pair<double, double>> points;
        if (type == shp::point) {
            if (content < 4 + int64_t(shp::pointsize))
                return damaged(".shp");
            points.emplace_back(shp::getledouble(p + 4), shp::getledouble(p + 12));
            line(text, "parts =", "0");
            line(text, "points=", "1");
        } else if (type != shp::nullshape) {
            if (content < int64_t(shp::polyfixedsize))
                return damaged(".shp");
            const int32_t parts = shp::getle32(p + 36), count = shp::getle32(p + 40);
            // Negative counts are refused first, then the size is summed in 64 bits. One part with
            // five points needs 44 + 4 + 80 = 128 bytes of content.
            if (parts < 0 || count < 0 ||
                int64_t(shp::polyfixedsize) + 4 * int64_t(parts) + int64_t(shp::pointsize) * count > content)
                return damaged(".shp");
            line(text, "parts =", std::to_string(parts));
            line(text, "points=", std::to_string(count));
            line(text, "MBR=",
                 fixed8(shp::getledouble(p + 4)) + " " + fixed8(shp::getledouble(p + 12)) + " " +
                     fixed8(shp::getledouble(p + 20)) + " " + fixed8(shp::getledouble(p + 28)));
            const char *xy = p + shp::polyfixedsize + 4 * size_t(parts);
            for (int32_t i = 0; i < count; ++i)
                points.emplace_back(shp::getledouble(xy + 16 * size_t(i)),
                                    shp::getledouble(xy + 16 * size_t(i) + 8));
        }
        for (size_t i = 0; i < points.size(); ++i) {
            char index[32];
            std::snprintf(index, sizeof index, "%3zu ", i);
            line(text, index, fixed8(points[i].first) + "," + fixed8(points[i].second));
        }
        if (type != shp::point && type != shp::nullshape) {
            // The points as one closed ring; negative: clockwise with y up.
            double area = 0;
            // Sums twice the signed area; the modulo joins the last point to the first, which adds
            // nothing when they are equal. (0,0), (0,1), (1,1), (1,0) gives -2, so TRUE. Without
            // points the sum stays 0 and the answer is FALSE.
            for (size_t i = 0; i < points.size(); ++i) {
                const auto &[x1, y1] = points[i];
                const auto &[x2, y2] = points[(i + 1) % points.size()];
                area += x1 * y2 - x2 * y1;
            }
            line(text, "orien=", area < 0 ? "TRUE" : "FALSE");
        }
        at += shp::recordheadersize + size_t(content);
    }
    return true;
}

bool shpdumpfile(const std::string &shpname, std::string &error)
{
    auto readall = [](const fs::path &path, std::string &bytes) {
        std::ifstream in(findpath(path), std::ios::binary);
        if (!in)
            return false;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !in.bad();
    };
    const fs::path shp = nativepath(shpname);
    std::string shpbytes, shxbytes, text;
    // replace_extension changes the path it is called on, so it works on a copy here and again for
    // the ".txt" name.
    if (!readall(shp, shpbytes) || !readall(fs::path(shp).replace_extension(".shx"), shxbytes)) {
        error = std::string("Файлът не може да бъде прочетен: "_w) + shpname;
        return false;
    }
    if (!shpdumptext(shpname, shpbytes, shxbytes, text, error))
        return false;
    std::string reason;
    const fs::path txt = fs::path(shp).replace_extension(".txt");
    if (!writefileatomic(txt, text, reason)) {
        error = std::string("Файлът не може да бъде записан: "_w) + enginepath(txt) + " (" + reason + ")";
        return false;
    }
    return true;
}

} // namespace exports
