/*
 * Keeps a map's rasters in name order and moves the list between memory, ini sections, parameter
 * lines and binary streams. The text forms hold just a name and a flag, so loading them creates
 * rasters without pixels, pointed at a cache file or at the name given; loadimages or a later draw
 * brings the pixels in. Additions go through add, which drops duplicates, so a raster must have
 * its final name before it is added.
 */
#include "mapdoc/raster/rasterlist.h"

#include "mapdoc/document/afile.h"
#include "mapdoc/raster/loadraster.h"
#include "mapdoc/raster/rasterio.h"
#include "platform/ini/inifile.h"

#include <ostream>
#include <vector>

namespace
{
constexpr std::string_view section = "bitmaps";
// Bounds, range, name length, visible flag and point count.
constexpr uint64_t minrecord = 16 + 2 + 4 + 1 + 4;
} // namespace

trasterlist::trasterlist(tafile *owner) : tsortedcollection(2, 2), owner_(owner) {}

int32_t trasterlist::compare(const void *key1, const void *key2) const
{
    const std::string &a = static_cast<const tbit *>(key1)->filenameonly();
    const std::string &b = static_cast<const tbit *>(key2)->filenameonly();
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

tbit *trasterlist::add(std::unique_ptr<tbit> raster)
{
    // The pointer is released only after insert has accepted it; a refused duplicate is still
    // owned here and freed on return.
    if (insert(raster.get()) < 0)
        return nullptr;
    return raster.release();
}

namespace
{
struct tparam {
    std::string_view name;
    uint8_t visible = 0;
};

// The name before the first comma; visible only for exactly "1" after the
// blanks that follow the comma.
tparam splitparam(std::string_view value)
{
    // The returned name is a view into value, so callers copy it. "a.tif, 1" is visible; "a.tif,1
    // " and "a.tif" are hidden.
    const std::size_t comma = value.find(',');
    std::string_view flag = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    while (!flag.empty() && flag.front() == ' ')
        flag.remove_prefix(1);
    return {value.substr(0, comma), uint8_t(flag == "1" ? 1 : 0)};
}
} // namespace

tbit *trasterlist::addparam(std::string_view value)
{
    const tparam p = splitparam(value);
    auto raster = std::make_unique<tbit>(tfloatrect{}, owner_, std::string(p.name));
    raster->visible = p.visible;
    return add(std::move(raster));
}

tbit *trasterlist::addcached(std::string_view value, const std::string &folder)
{
    const tparam p = splitparam(value);
    if (p.name.empty())
        return nullptr;
    // Any folder in the value is dropped: "x/a.tif,1" with folder "d/" becomes "d/a.BMPJORB".
    auto raster = std::make_unique<tbit>(tfloatrect{}, owner_, folder + cachefilename(withoutfolder(p.name)));
    raster->visible = p.visible;
    return add(std::move(raster));
}

tbit *trasterlist::readparam(std::string_view value, std::string_view mapfile)
{
    const std::size_t slash = mapfile.find_last_of("\\/");
    return addcached(value, std::string(slash == std::string_view::npos ? std::string_view()
                                                                        : mapfile.substr(0, slash + 1)));
}

std::string bitmapparam(const tbit &raster)
{
    return raster.filenameonly() + "," + std::to_string(raster.visible);
}

void trasterlist::saveini(ini::IniFile &file) const
{
    // Erased first, so that keys of a formerly longer list do not survive.
    file.erasesection(section);
    for (int32_t i = 0; i < count(); ++i)
        file.writestring(section, "bitmap" + std::to_string(i), bitmapparam(*at(i)));
}

void trasterlist::loadini(const ini::IniFile &file)
{
    const std::vector<std::string> keys = file.keys(section);
    if (keys.empty())
        return;
    disposeall();
    // The folder follows the owner's coordinate system, which therefore has to be set before this
    // call.
    const std::string folder = rastercachefolder(owner_ ? owner_->csystem : -1);
    for (const std::string &key : keys) {
        const std::string value = file.readstring(section, key, "");
        // A value without a name is skipped, but the old list is already gone by then.
        if (!value.empty() && value.front() != ',')
            addcached(value, folder);
    }
}

void trasterlist::loadimages()
{
    // Hidden rasters are passed on too: their cache files are tried, while decoding waits until
    // they are shown.
    for (int32_t i = 0; i < count(); ++i)
        LoadRasterImage(*at(i), at(i)->visible, true);
}

void trasterlist::store(std::string &out)
{
    version = 1;
    putbyte(out, version);
    putint32(out, count());
    for (int32_t i = 0; i < count(); ++i)
        at(i)->store(out);
}

void trasterlist::store(std::ostream &stream)
{
    std::string out;
    store(out);
    stream.write(out.data(), static_cast<std::streamsize>(out.size()));
}

bool trasterlist::load(trasterin &in, std::string_view filebeingread)
{
    const uint8_t v = in.byte();
    const int32_t n = in.int32();
    // The count is held against the smallest possible record, 27 bytes: 1000 rasters need at least
    // 27000 bytes left.
    if (!in.ok() || n < 0 || !in.fits(static_cast<uint64_t>(n), minrecord))
        return false;
    const std::size_t slash = filebeingread.find_last_of("\\/");
    const std::string folder(slash == std::string_view::npos ? std::string_view()
                                                             : filebeingread.substr(0, slash + 1));
    // Collected apart and added only after the last record is read, so damage midway leaves the
    // list and its version untouched.
    std::vector<std::unique_ptr<tbit>> read;
    for (int32_t i = 0; i < n; ++i) {
        auto raster = std::make_unique<tbit>(tfloatrect{}, owner_, std::string());
        if (!raster->load(in))
            return false;
        // The stored folder gives way to that of the file being read. The cache name is copied
        // from the result, so this line comes first.
        raster->setfilename(folder + raster->filenameonly());
        raster->tiles.cachefile = raster->filename();
        read.push_back(std::move(raster));
    }
    version = v;
    for (auto &raster : read)
        add(std::move(raster));
    return true;
}

trefpoint *trasterlist::nearestrefpoint(float x, float y, tbit **raster) const
{
    // One distance is carried through the whole loop, so a raster competes with those before it.
    // The caller's raster pointer is written only on a hit.
    float best = 1e38f;
    trefpoint *found = nullptr;
    for (int32_t i = 0; i < count(); ++i)
        if (trefpoint *p = at(i)->nearestrefpoint(x, y, best)) {
            found = p;
            if (raster)
                *raster = at(i);
        }
    return found;
}
