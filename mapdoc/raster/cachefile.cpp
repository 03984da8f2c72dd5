/*
 * Writes a raster with its tile images to one file, reads it back, and joins the tiles into a full
 * image again. readcacheheader parses either layout into a separate tcacheheader, so readcache and
 * rewritecacheheader can refuse a file before the raster changes. cacheheader stores what the
 * tiles' imageoffset fields hold at that moment, so both writers alter those fields first and put
 * the old values back on failure. Output goes through QSaveFile, which keeps the old file in place
 * until commit.
 */
#include "mapdoc/raster/cachefile.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/progress.h"
#include "mapdoc/raster/rasterio.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sys/stat.h>

namespace
{

QString qtpath(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// Builds the stored name: a raster named a.jpg, cut from a.jpg with size 10 and time 20, gives the
// parts a.jpg, a.jpg, 10 and 20 with a NUL between them. Without a known source only the name is
// stored, which sourcefield reads back as unknown.
std::string namefield(const tbit &raster)
{
    std::string s = raster.filename();
    if (raster.source.known()) {
        s += '\0' + raster.source.name + '\0' + std::to_string(raster.source.size) + '\0' +
             std::to_string(raster.source.mtime);
    }
    return s;
}

bool parseint(std::string_view text, int64_t &value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The image named after the raster's name in a version-2 name field.
timagesource sourcefield(std::string_view field)
{
    timagesource s;
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t nul = field.find('\0', at);
        parts.push_back(field.substr(at, nul == std::string_view::npos ? nul : nul - at));
        if (nul == std::string_view::npos)
            break;
        at = nul + 1;
    }
    // parseint may already have filled size when the time turns out bad, so a failure resets the
    // whole struct instead of only leaving the name empty.
    if (parts.size() == 4 && !parts[1].empty() && parseint(parts[2], s.size) && parseint(parts[3], s.mtime))
        s.name = parts[1];
    else
        s = {};
    return s;
}

// The header in the current layout; endat is where the end offset goes.
std::string cacheheader(const tbit &raster, const std::string &cachename, int64_t endoffset,
                        std::size_t *endat = nullptr)
{
    std::string out;
    putsingle(out, raster.bounds.Left);
    putsingle(out, raster.bounds.Top);
    putsingle(out, raster.bounds.Right);
    putsingle(out, raster.bounds.Bottom);
    putbyte(out, raster.range.low);
    putbyte(out, raster.range.high);
    putint32(out, cacheversion);
    putreal(out, raster.originx());
    putreal(out, raster.originy());
    puttext(out, namefield(raster));
    putbyte(out, raster.visible);
    raster.refpoints.store(out);
    putint32(out, raster.width);
    putint32(out, raster.height);
    putbyte(out, raster.tiles.kind);
    puttext(out, cachename);
    if (endat)
        *endat = out.size();
    putint64(out, endoffset);
    putint32(out, raster.tiles.count());
    for (int32_t i = 0; i < raster.tiles.count(); ++i)
        raster.tiles.at(i).store(out);
    return out;
}

bool readimagebytes(const std::string &file, int64_t offset, int64_t size, std::string &bytes)
{
    QFile in(qtpath(findfile(file)));
    // The range is tested before the buffer grows, so a size too large for the file fails here
    // without a large allocation.
    if (!in.open(QIODevice::ReadOnly) || offset + size > in.size() || !in.seek(offset))
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    return in.read(bytes.data(), size) == size;
}

bool writeall(QSaveFile &file, std::string_view bytes)
{
    return file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

} // namespace

timagesource timagesource::of(const std::string &imagefile)
{
    timagesource s;
    struct stat st {
    };
    if (imagefile.empty() || ::stat(findfile(imagefile).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return s;
    s.name = withoutfolder(imagefile);
    s.size = st.st_size;
    // Whole nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
    s.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

bool readcacheheader(std::istream &stream, tbit *raster, const std::string &cachefile, tcacheheader &h)
{
    trasterin in(stream);
    h.filesize = in.left();
    h.bounds.Left = in.single();
    h.bounds.Top = in.single();
    h.bounds.Right = in.single();
    h.bounds.Bottom = in.single();
    h.range.low = in.byte();
    h.range.high = in.byte();
    // These four bytes mean two things: a value below 4 is the version, a larger one the byte
    // length of the name in the older layout. So 2 is a version and 27 announces a 27-byte name.
    const int32_t value = in.int32();
    if (!in.ok())
        return false;
    if (value < 4) {
        h.older = false;
        h.version = value;
        h.originx = in.real();
        h.originy = in.real();
        h.storedname = in.text();
        if (!std::isfinite(h.originx) || !std::isfinite(h.originy))
            return false;
    } else {
        h.older = true;
        h.version = 0;
        // Checked before the resize, so a damaged length cannot ask for more memory than the file
        // has bytes.
        if (static_cast<uint64_t>(value) > in.left())
            return false;
        h.storedname.resize(static_cast<std::size_t>(value));
        in.bytes(h.storedname.data(), h.storedname.size());
    }
    if (h.version >= 2)
        h.source = sourcefield(h.storedname);
    h.visible = in.byte();
    if (!in.ok() || !h.points.load(in, raster))
        return false;
    h.width = in.int32();
    h.height = in.int32();
    h.kind = in.byte();
    h.cachename = in.text();
    h.endoffset = in.int64();
    const int32_t count = in.int32();
    if (!in.ok() || h.width < 0 || h.height < 0 || (h.kind != tilebmp && h.kind != tilejpeg) || count < 0 ||
        !in.fits(static_cast<uint64_t>(count), tbitrect::storedsize))
        return false;
    h.tiles.clear();
    h.tiles.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        auto tile = std::make_unique<tbitrect>(tfloatrect{}, raster, cachefile);
        if (!tile->load(in))
            return false;
        tile->kind = h.kind;
        h.tiles.push_back(std::move(tile));
    }
    h.headerend = in.consumed();

    // The images lie between the header and the end offset (the file's end
    // when the header does not say).
    const int64_t end = h.endoffset > 0 ? h.endoffset : static_cast<int64_t>(h.filesize);
    if (end < static_cast<int64_t>(h.headerend) || end > static_cast<int64_t>(h.filesize))
        return false;
    std::vector<int64_t> starts;
    for (const auto &t : h.tiles) {
        if (t->level < 0 || t->level > maxtilelevel || t->pixelx < 0 || t->pixely < 0)
            return false;
        if (t->imageoffset == -1)
            continue;
        if (t->imageoffset < static_cast<int64_t>(h.headerend) || t->imageoffset >= end)
            return false;
        starts.push_back(t->imageoffset);
    }
    std::sort(starts.begin(), starts.end());
    for (const auto &t : h.tiles) {
        if (t->imageoffset < 0)
            continue;
        // No size is stored, so an image runs to the next larger start, or to the end for the last
        // one. With starts 1000, 1400 and 1400 and end 2000 the sizes are 400, 600 and 600;
        // upper_bound steps over equal starts, which would otherwise give 0.
        const auto next = std::upper_bound(starts.begin(), starts.end(), t->imageoffset);
        t->imagesize = (next == starts.end() ? end : *next) - t->imageoffset;
    }
    return true;
}

bool tbit::readcache(const std::string &file, const std::string &imagefile)
{
    std::ifstream stream(findfile(file), std::ios::binary);
    if (!stream)
        return false;
    tcacheheader h;
    if (!readcacheheader(stream, this, file, h))
        return false;
    if (!imagefile.empty() && h.source.known()) {
        // An image file that cannot be read gives an unknown source, and the tiles are then
        // accepted: the cache can serve without its image.
        const timagesource now = timagesource::of(imagefile);
        // Another image of the same name: the tiles are not its pixels.
        if (now.known() && now != h.source)
            return false;
    }
    // No step from here on reports failure, so a refused file leaves the raster as it was.
    bounds = h.bounds;
    range = h.range;
    image.reset();
    refpoints = std::move(h.points);
    width = h.width;
    height = h.height;
    source = h.source;
    tiles.clear();
    tiles.cachefile = file;
    tiles.kind = h.kind;
    for (auto &t : h.tiles)
        tiles.add(std::move(t));
    tiles.calcmaxlevel();
    // Keeps the place on the ground when the map's origin differs from the writer's: stored origin
    // 5000 and current origin 4000 shift the raster by 1000. The older layout has no origin and is
    // taken as it stands.
    if (!h.older && (h.originx != originx() || h.originy != originy()))
        offset(static_cast<float>(h.originx - originx()), static_cast<float>(h.originy - originy()));
    calcmapping();
    return true;
}

bool tbit::writecache(const std::string &file, const ttileimagesource &imagesource, tprogress *progress)
{
    QSaveFile out(qtpath(nativepath(file)));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The old offsets serve twice: to find images in the file they were read from, and to undo the
    // change after a failure.
    std::vector<int64_t> before(static_cast<std::size_t>(tiles.count()));
    for (int32_t i = 0; i < tiles.count(); ++i) {
        before[static_cast<std::size_t>(i)] = tiles.at(i).imageoffset;
        tiles.at(i).imageoffset = 0;
    }
    auto restore = [&] {
        for (int32_t i = 0; i < tiles.count(); ++i)
            tiles.at(i).imageoffset = before[static_cast<std::size_t>(i)];
        out.cancelWriting();
        return false;
    };

    // The header goes first with offsets 0, and again once they are known:
    // its length does not change.
    std::string header = cacheheader(*this, file, 0);
    if (!writeall(out, header))
        return restore();
    if (progress)
        progress->setrange(tiles.count());
    int64_t at = static_cast<int64_t>(header.size());
    std::vector<int64_t> sizes(before.size());
    for (int32_t i = 0; i < tiles.count(); ++i) {
        tbitrect &t = tiles.at(i);
        t.kind = tiles.kind;
        std::unique_ptr<QImage> kept;
        if (imagesource) {
            // The tile's own bitmap, if any, stays as it is.
            kept = std::move(t.bitmap);
            t.bitmap = std::make_unique<QImage>(imagesource(t));
        }
        std::string bytes;
        const int64_t was = before[static_cast<std::size_t>(i)];
        // Covers just tiles with neither a supplied image nor a bitmap in memory. Here was is a
        // place in the old cache file, while at is one in the new file.
        if (!imagesource && !t.bitmap && was >= 0 && t.imagesize > 0) {
            // An image not in memory is copied from the file it was read
            // from as it is: decoding and encoding again would lose detail.
            if (!readimagebytes(t.cachefile, was, t.imagesize, bytes))
                return restore();
            t.imageoffset = at;
        } else {
            t.storeimage(bytes, at);
        }
        if (imagesource)
            t.bitmap = std::move(kept);
        sizes[static_cast<std::size_t>(i)] = t.imagesize;
        if (!writeall(out, bytes))
            return restore();
        at += static_cast<int64_t>(bytes.size());
        if (progress)
            progress->stepit();
    }
    // By now at stands behind the last image and becomes the end offset. The new header covers
    // exactly the bytes of the first one.
    header = cacheheader(*this, file, at);
    // A tile's cachefile may name the very file being replaced, so that file had to stay readable
    // until the last image was copied. The tiles are pointed at the new file only after commit.
    if (!out.seek(0) || !writeall(out, header) || !out.commit())
        return restore();
    tiles.cachefile = file;
    for (int32_t i = 0; i < tiles.count(); ++i) {
        tiles.at(i).cachefile = file;
        tiles.at(i).imagesize = sizes[static_cast<std::size_t>(i)];
    }
    return true;
}

bool tbit::rewritecacheheader(const std::string &file)
{
    const std::filesystem::path path = findfile(file);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    tcacheheader old;
    // Only the header's length, end offset and file size are wanted; the tiles it builds are
    // dropped, so they need no raster.
    if (!readcacheheader(in, nullptr, file, old))
        return false;
    const int64_t oldend = static_cast<int64_t>(old.headerend);
    const int64_t filesize = static_cast<int64_t>(old.filesize);
    // The tiles in memory must have their images in this file, behind its header; otherwise the
    // shift below would give them meaningless places.
    for (int32_t i = 0; i < tiles.count(); ++i) {
        const int64_t o = tiles.at(i).imageoffset;
        if (o != -1 && (o < oldend || o >= filesize))
            return false; // tiles of another file
    }

    // The whole file is written anew beside the old one: a longer header
    // would otherwise run into the first image.
    const int64_t imagesend = old.endoffset > 0 ? old.endoffset : filesize;
    const int64_t newend = static_cast<int64_t>(cacheheader(*this, file, 0).size());
    // All images move by the same distance. A header growing from 900 to 940 bytes gives 40, so an
    // image at 900 goes to 940; a shorter header gives a negative delta. Measuring with end offset
    // 0 is enough, as that field has a fixed width.
    const int64_t delta = newend - oldend;
    std::vector<int64_t> before;
    for (int32_t i = 0; i < tiles.count(); ++i) {
        before.push_back(tiles.at(i).imageoffset);
        if (before.back() >= 0)
            tiles.at(i).imageoffset += delta;
    }
    auto restore = [&] {
        for (int32_t i = 0; i < tiles.count(); ++i)
            tiles.at(i).imageoffset = before[static_cast<std::size_t>(i)];
        return false;
    };
    QSaveFile out(qtpath(path));
    if (!out.open(QIODevice::WriteOnly) || !writeall(out, cacheheader(*this, file, imagesend + delta)))
        return restore();
    // Reading the header may have left flags set that would stop the seek or the reads.
    in.clear();
    in.seekg(oldend);
    std::string chunk(1 << 16, '\0');
    // Copies up to the end of the file, so bytes behind the end offset move along too.
    for (int64_t left = filesize - oldend; left > 0;) {
        const auto n =
            static_cast<std::streamsize>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
        if (!in.read(chunk.data(), n) ||
            !writeall(out, std::string_view(chunk.data(), static_cast<std::size_t>(n)))) {
            out.cancelWriting();
            return restore();
        }
        left -= n;
    }
    if (!out.commit())
        return restore();
    return true;
}

bool tbit::rebuildimage(tprogress *gauge)
{
    // Frees coarser images before the large allocation; tiles in use keep theirs.
    for (int32_t i = 0; i < tiles.count(); ++i)
        if (tiles.at(i).level > 0 && !tiles.at(i).inuse)
            tiles.at(i).releaseimage();
    image = std::make_unique<QImage>(width, height, QImage::Format_RGB32);
    if (image->isNull()) {
        image.reset();
        return false;
    }
    // Pixels that no level-0 tile covers stay white.
    image->fill(Qt::white);
    if (gauge)
        gauge->setrange(tiles.count());
    for (int32_t i = 0; i < tiles.count(); ++i) {
        if (gauge)
            gauge->stepit();
        tbitrect &t = tiles.at(i);
        if (t.level != 0)
            continue;
        if (!t.loadimage()) {
            image.reset();
            return false;
        }
        const QImage tile = t.bitmap->convertToFormat(QImage::Format_RGB32);
        // Cuts a tile at the image's edge: with width 1000, a 128-pixel tile at 896 copies 104
        // columns, and one starting at 1000 or beyond copies none.
        const int32_t w = std::min(tile.width(), width - std::min(t.pixelx, width));
        const int32_t h = std::min(tile.height(), height - std::min(t.pixely, height));
        for (int32_t y = 0; y < h; ++y)
            std::copy_n(reinterpret_cast<const QRgb *>(tile.constScanLine(y)), w,
                        reinterpret_cast<QRgb *>(image->scanLine(t.pixely + y)) + t.pixelx);
    }
    return true;
}

bool tbit::savebmp(const std::string &file, tprogress *progress)
{
    if (progress)
        progress->setcaption(std::string("Запазване на "_w) + file);
    // The outcome shows in image, which rebuildimage leaves empty on failure.
    rebuildimage(progress);
    tilecache().flush();
    if (!image)
        return false;
    QSaveFile out(qtpath(nativepath(file)));
    // A failed open or save skips commit, which leaves a file already there untouched.
    const bool ok = out.open(QIODevice::WriteOnly) && image->save(&out, "BMP") && out.commit();
    image.reset();
    return ok;
}
