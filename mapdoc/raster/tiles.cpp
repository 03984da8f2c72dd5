/*
 * Tiles read their images from a cache file on demand and share one program-wide list that bounds
 * how many stay in memory, while the layout functions work out which tiles an image needs and
 * where they lie. loadimage first makes room in the list, then reads and decodes, and enters the
 * tile last. The list holds bare pointers, so a tile takes itself out when it is destroyed. When a
 * raster is written, storeimage has to run before store, because it sets the image offset that
 * store puts in the record.
 */
#include "mapdoc/raster/tiles.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "mapdoc/raster/bit.h"
#include "mapdoc/raster/rasterio.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace
{
// A tile image is 256 x 256 pixels; anything far larger is no tile of ours.
constexpr int64_t maximagebytes = 16 << 20;
} // namespace

tbitrect::tbitrect(const tfloatrect &rect, tbit *raster, std::string file)
    : cachefile(std::move(file)), owner(raster)
{
    bounds = rect;
}

tbitrect::~tbitrect()
{
    tilecache().remove(this);
}

void tbitrect::Draw(const bool &abort, trealcanvas &canvas)
{
    DrawColour(abort, canvas, 0);
}

// The fields come to 16 + 2 + 8 + 12 = 38 bytes and load reads them in the same order, so a change
// here needs the same change there and in storedsize. The image size, kind, column and row are not
// in the record.
void tbitrect::store(std::string &out) const
{
    putsingle(out, bounds.Left);
    putsingle(out, bounds.Top);
    putsingle(out, bounds.Right);
    putsingle(out, bounds.Bottom);
    putbyte(out, range.low);
    putbyte(out, range.high);
    putint64(out, imageoffset);
    putint32(out, pixelx);
    putint32(out, pixely);
    putint32(out, level);
}

bool tbitrect::load(trasterin &in)
{
    bounds.Left = in.single();
    bounds.Top = in.single();
    bounds.Right = in.single();
    bounds.Bottom = in.single();
    range.low = in.byte();
    range.high = in.byte();
    imageoffset = in.int64();
    pixelx = in.int32();
    pixely = in.int32();
    level = in.int32();
    // Checked once after the last field, so the members may already be overwritten when the result
    // is false.
    return in.ok();
}

bool tbitrect::storeimage(std::string &out, int64_t base)
{
    if (!bitmap || bitmap->isNull()) {
        imageoffset = -1;
        imagesize = 0;
        return true;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool ok = kind == tilebmp ? bitmap->save(&buffer, "BMP")
                                    : bitmap->convertToFormat(QImage::Format_RGB888).save(&buffer, "JPG");
    if (!ok || bytes.isEmpty()) {
        imageoffset = -1;
        imagesize = 0;
        return false;
    }
    // Taken before the append: with base 1000 and 200 bytes already in out, this image starts at
    // 1200.
    imageoffset = base + static_cast<int64_t>(out.size());
    imagesize = bytes.size();
    out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

bool tbitrect::loadimage(std::string *error)
{
    // A tile already loaded keeps its place in the cache list, so eviction follows the order of
    // loading, not of last use.
    if (bitmap)
        return true;
    if (imageoffset < 0)
        return false;
    // Room for this tile, so no more than the limit are ever resident.
    tilecache().trim(level, 1);
    auto fail = [&](std::string_view why) {
        if (error)
            *error = std::string(why) + cachefile;
        return false;
    };
    QFile file(QString::fromStdString(findfile(cachefile).string()));
    if (!file.open(QIODevice::ReadOnly))
        return fail("Не може да се отвори "_w);
    const int64_t size = file.size();
    // Without a known extent the image runs to the end of the file.
    int64_t length = imagesize > 0 ? imagesize : size - imageoffset;
    // Comparing with size - imageoffset avoids the sum of offset and length, which could overflow.
    if (imageoffset >= size || length <= 0 || length > size - imageoffset)
        return fail("Плочката е извън файла "_w);
    // An image of unknown size is read together with what follows it in the file; the limit bounds
    // the memory this takes.
    length = std::min(length, maximagebytes);
    if (!file.seek(imageoffset))
        return fail("Грешка при четене от "_w);
    const QByteArray bytes = file.read(length);
    if (bytes.size() != length)
        return fail("Грешка при четене от "_w);
    QImage decoded = QImage::fromData(bytes, kind == tilebmp ? "BMP" : "JPG");
    if (decoded.isNull())
        return fail("Изображението на плочката не може да се прочете от "_w);
    bitmap = std::make_unique<QImage>(std::move(decoded));
    tilecache().add(this);
    return true;
}

void tbitrect::releaseimage()
{
    dropimage();
    tilecache().remove(this);
}

// trim and flush call this for a tile they have just erased from the list by index, so it must not
// touch the list itself.
void tbitrect::dropimage()
{
    bitmap.reset();
    scaled = {};
}

void tbitrect::offset(float dx, float dy)
{
    bounds.offset(dx, dy);
}

// The point (cx, cy) stays in place: with cx 10 and sx 0.5 an edge at 14 moves to 12.
void tbitrect::scale(float cx, float cy, float sx, float sy)
{
    bounds.Left = cx + (bounds.Left - cx) * sx;
    bounds.Right = cx + (bounds.Right - cx) * sx;
    bounds.Top = cy + (bounds.Top - cy) * sy;
    bounds.Bottom = cy + (bounds.Bottom - cy) * sy;
}

tbitrect &tbitrects::add(std::unique_ptr<tbitrect> tile)
{
    tiles_.push_back(std::move(tile));
    return *tiles_.back();
}

// Neither add nor clear updates maxlevel, so this has to be called after the set of tiles changes.
void tbitrects::calcmaxlevel()
{
    maxlevel = 0;
    for (const auto &t : tiles_)
        maxlevel = std::max(maxlevel, t->level);
}

void tbitrects::offset(float dx, float dy)
{
    for (const auto &t : tiles_)
        t->offset(dx, dy);
}

void tbitrects::scale(float cx, float cy, float sx, float sy)
{
    for (const auto &t : tiles_)
        t->scale(cx, cy, sx, sy);
}

namespace
{
// The walk shared by both ways of making a level: step source pixels per
// tile, reduced by factor into the tile.
std::vector<ttileplace> walk(int32_t w, int32_t h, const tfloatrect &b, int32_t level, int64_t step,
                             int64_t factor)
{
    std::vector<ttileplace> out;
    if (w <= 0 || h <= 0)
        return out;
    // Rounded up, so a remainder gets its own tile: 600 pixels at step 256 give 3 columns, the
    // last 88 pixels wide. The step can reach 2^38 at level 30, hence 64 bits.
    const int64_t columns = (w + step - 1) / step, rows = (h + step - 1) / step;
    const float tilew = static_cast<float>(static_cast<double>(step) / w * (b.Right - b.Left));
    const float tileh = static_cast<float>(static_cast<double>(step) / h * (b.Bottom - b.Top));
    for (int64_t i = 0; i < columns; ++i) {
        const float x0 = b.Left + static_cast<float>(i) * tilew;
        const float width = x0 + tilew > b.Right ? b.Right - x0 : tilew;
        const int64_t px = step * i;
        const int64_t pw = std::min<int64_t>(step, w - px);
        for (int64_t j = 0; j < rows; ++j) {
            // Bottom is the larger map coordinate here: image row 0 lies at Bottom and later rows
            // go down towards Top.
            const float y1 = b.Bottom - static_cast<float>(j) * tileh;
            const float height = y1 - tileh < b.Top ? y1 - b.Top : tileh;
            const int64_t py = step * j;
            const int64_t ph = std::min<int64_t>(step, h - py);
            ttileplace t;
            t.rect = floatrect(x0, y1 - height, x0 + width, y1);
            t.level = level;
            t.column = static_cast<int32_t>(i);
            t.row = static_cast<int32_t>(j);
            // Positions in the level's own pixels, unlike the source position below: column 1 at
            // level 2 of makelevel has pixelx 256 but sourcex 1024.
            t.pixelx = static_cast<int32_t>(tilesize * i);
            t.pixely = static_cast<int32_t>(tilesize * j);
            t.sourcex = static_cast<int32_t>(px);
            t.sourcey = static_cast<int32_t>(py);
            t.sourcewidth = static_cast<int32_t>(pw);
            t.sourceheight = static_cast<int32_t>(ph);
            // Rounded up so that a narrow edge tile keeps at least one pixel: 90 source pixels at
            // factor 4 give 23.
            t.width = static_cast<int32_t>((pw + factor - 1) / factor);
            t.height = static_cast<int32_t>((ph + factor - 1) / factor);
            out.push_back(t);
        }
    }
    return out;
}
} // namespace

// Here w and h are the size of the level's already reduced image, while bounds stay those of the
// whole raster, so the tiles of a higher level cover more of the map.
std::vector<ttileplace> cutlevel(int32_t w, int32_t h, const tfloatrect &bounds, int32_t level)
{
    return walk(w, h, bounds, level, tilesize, 1);
}

std::vector<ttileplace> makelevel(int32_t w, int32_t h, const tfloatrect &bounds, int32_t level)
{
    if (level < 0 || level > maxtilelevel)
        return {};
    const int64_t factor = int64_t(1) << level;
    return walk(w, h, bounds, level, tilesize * factor, factor);
}

std::vector<ttileplace> tilelayout(int32_t w, int32_t h, const tfloatrect &bounds)
{
    std::vector<ttileplace> all = cutlevel(w, h, bounds, 0);
    auto append = [&all](std::vector<ttileplace> more) { all.insert(all.end(), more.begin(), more.end()); };
    if (w > 4000) {
        // Stops once the level before already fits one tile. A 5000 x 3000 image gets levels 1 to
        // 5: level 4 reaches 4096 pixels, too few, and level 5 reaches 8192.
        for (int32_t l = 1; l <= maxtilelevel; ++l) {
            const int64_t reach = int64_t(tilesize) << (l - 1);
            if (reach >= w && reach >= h)
                break;
            append(makelevel(w, h, bounds, l));
        }
    } else if (w > tilesize || h > tilesize) {
        int32_t hw = w / 2, hh = h / 2;
        append(cutlevel(hw, hh, bounds, 1));
        // Halves until both sides fit one tile: 1000 x 600 gives 500 x 300 at level 1 and 250 x
        // 150 at level 2.
        for (int32_t l = 2; (hw > tilesize || hh > tilesize) && l <= maxtilelevel; ++l) {
            hw /= 2;
            hh /= 2;
            append(cutlevel(hw, hh, bounds, l));
        }
    }
    return all;
}

int32_t levelforview(double imagewidth, double drawnwidth)
{
    // The negated comparisons also send NaN to level 0.
    if (!(imagewidth > 0) || !(drawnwidth > 0))
        return 0;
    const double ratio = imagewidth / drawnwidth;
    if (!(ratio >= 2))
        return 0;
    // 4000 pixels drawn in 900 have the ratio 4.4 and get level 2, whose image is 1000 wide; level
    // 3 with 500 would have to be enlarged.
    return std::min<int32_t>(maxtilelevel, static_cast<int32_t>(std::floor(std::log2(ratio))));
}

bool ttilecache::contains(const tbitrect *tile) const
{
    return std::find(tiles_.begin(), tiles_.end(), tile) != tiles_.end();
}

void ttilecache::add(tbitrect *tile)
{
    if (!contains(tile))
        tiles_.push_back(tile);
}

void ttilecache::remove(tbitrect *tile)
{
    tiles_.erase(std::remove(tiles_.begin(), tiles_.end(), tile), tiles_.end());
}

// Two passes from the oldest entry on: the first spares keeplevel, the second does not. Tiles in
// use are skipped in both, so the count can stay above the limit.
void ttilecache::trim(int32_t keeplevel, int32_t room)
{
    const int32_t most = std::max(0, limit - room);
    auto release = [this, most](auto keep) {
        for (std::size_t i = 0; i < tiles_.size() && count() > most;) {
            tbitrect *t = tiles_[i];
            if (t->inuse || keep(t)) {
                ++i;
                continue;
            }
            // The index stays where it is, because the next entry moves into this slot.
            tiles_.erase(tiles_.begin() + static_cast<std::ptrdiff_t>(i));
            t->dropimage();
        }
    };
    release([keeplevel](const tbitrect *t) { return t->level == keeplevel; });
    release([](const tbitrect *) { return false; });
}

void ttilecache::flush()
{
    // Backwards, so that an erase shifts only entries already visited.
    for (std::size_t i = tiles_.size(); i-- > 0;) {
        tbitrect *t = tiles_[i];
        if (t->inuse)
            continue;
        tiles_.erase(tiles_.begin() + static_cast<std::ptrdiff_t>(i));
        t->dropimage();
    }
}

ttilecache &tilecache()
{
    static ttilecache cache = [] {
        ttilecache c;
        c.limit = tilecachelimit();
        return c;
    }();
    return cache;
}

int32_t tilecachelimit(uint64_t physicalbytes)
{
    // The added one moves exact sizes into the next class: 512 MB counts as 513 and gives 80 / 2 =
    // 40 tiles, not 10.
    const uint64_t mb =
        static_cast<uint64_t>(std::llround(static_cast<double>(physicalbytes) / 1048576.0)) + 1;
    const int32_t raw = mb < 128 ? 5 : mb < 256 ? 10 : mb < 512 ? 20 : mb < 768 ? 80 : mb < 1024 ? 150 : 220;
    return raw / 2;
}

int32_t tilecachelimit()
{
    // sysconf gives -1 for an unknown value; 1 GB is then assumed, which comes to 110 tiles.
    const long pages = sysconf(_SC_PHYS_PAGES), pagesize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pagesize <= 0)
        return tilecachelimit(uint64_t(1) << 30);
    return tilecachelimit(static_cast<uint64_t>(pages) * static_cast<uint64_t>(pagesize));
}
