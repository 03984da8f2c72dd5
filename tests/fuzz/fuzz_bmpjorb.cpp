// Tiled cache files come from earlier runs, other copies of the program and
// damaged disks: any bytes must read without harm; what reads must keep every
// tile inside the file, load or refuse each tile image cleanly, and write a
// file that reads back to the same raster.
#include "fuzzsupport.h"
#include "mapdoc/raster/cachefile.h"
#include "tests/support/tempdir.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace
{

const std::filesystem::path &folder()
{
    static const kvtest::ttempdir dir("kv_fuzz_bmpjorb");
    return dir.path();
}

std::string record(const tbit &r)
{
    std::string out;
    r.store(out);
    out += std::to_string(r.width) + "x" + std::to_string(r.height) + ":" + std::to_string(r.tiles.count());
    for (int32_t i = 0; i < r.tiles.count(); ++i) {
        const tbitrect &t = r.tiles.at(i);
        std::string rec;
        tbitrect copy(t.bounds, nullptr, "");
        copy.range = t.range;
        copy.pixelx = t.pixelx;
        copy.pixely = t.pixely;
        copy.level = t.level;
        copy.store(rec);
        out += rec.substr(0, 18) + rec.substr(26); // all but the offset
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string file = (folder() / "input.BMPJORB").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    tilecache().flush();
    tbit raster(tfloatrect{}, nullptr, "input.tif");
    if (!raster.readcache(file))
        return 0;

    const int64_t filesize = static_cast<int64_t>(size);
    for (int32_t i = 0; i < raster.tiles.count(); ++i) {
        tbitrect &t = raster.tiles.at(i);
        fuzzsupport::check(t.level >= 0 && t.level <= maxtilelevel && t.level <= raster.tiles.maxlevel);
        if (t.imageoffset == -1)
            continue;
        fuzzsupport::check(t.imageoffset > 0 && t.imagesize > 0 && t.imageoffset + t.imagesize <= filesize);
        if (t.loadimage())
            fuzzsupport::check(t.bitmap && !t.bitmap->isNull());
        else
            fuzzsupport::check(!t.bitmap);
    }

    // Written again with the images that decoded, the file reads back to the
    // same placement, points and tiles.
    const std::string copy = (folder() / "copy.BMPJORB").string();
    fuzzsupport::check(raster.writecache(copy));
    tbit again(tfloatrect{}, nullptr, "input.tif");
    fuzzsupport::check(again.readcache(copy));
    fuzzsupport::check(record(again) == record(raster));
    return 0;
}
