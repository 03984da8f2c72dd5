// Tiled cache files come from earlier runs, other copies of the program and
// damaged disks: any bytes must read without harm; what reads must keep every
// tile inside the file, write a file that reads back to the same raster with
// the same image bytes, and load or refuse each tile image cleanly.
#include "fuzzsupport.h"
#include "mapdoc/raster/cachefile.h"
#include "tests/support/tempdir.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

std::string readall(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::string file = (folder() / "input.BMPJORB").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(input.data(), static_cast<std::streamsize>(size));
    tilecache().flush();
    tbit raster(tfloatrect{}, nullptr, "input.tif");
    if (!raster.readcache(file))
        return 0;

    const int64_t filesize = static_cast<int64_t>(size);
    for (int32_t i = 0; i < raster.tiles.count(); ++i) {
        const tbitrect &t = raster.tiles.at(i);
        fuzzsupport::check(t.level >= 0 && t.level <= maxtilelevel && t.level <= raster.tiles.maxlevel);
        if (t.imageoffset != -1)
            fuzzsupport::check(t.imageoffset > 0 && t.imagesize > 0 &&
                               t.imageoffset + t.imagesize <= filesize);
    }

    // Written again, the images are copied byte for byte and the file reads
    // back to the same placement, points and tiles.
    std::vector<std::string> images;
    for (int32_t i = 0; i < raster.tiles.count(); ++i) {
        const tbitrect &t = raster.tiles.at(i);
        images.push_back(t.imageoffset < 0 ? std::string()
                                           : input.substr(static_cast<std::size_t>(t.imageoffset),
                                                          static_cast<std::size_t>(t.imagesize)));
    }
    const std::string copy = (folder() / "copy.BMPJORB").string();
    fuzzsupport::check(raster.writecache(copy));
    const std::string written = readall(copy);
    tbit again(tfloatrect{}, nullptr, "input.tif");
    fuzzsupport::check(again.readcache(copy));
    fuzzsupport::check(record(again) == record(raster));
    for (int32_t i = 0; i < again.tiles.count(); ++i) {
        const tbitrect &t = again.tiles.at(i);
        fuzzsupport::check(t.imageoffset < 0 ? images[static_cast<std::size_t>(i)].empty()
                                             : written.substr(static_cast<std::size_t>(t.imageoffset),
                                                              static_cast<std::size_t>(t.imagesize)) ==
                                                   images[static_cast<std::size_t>(i)]);
    }

    // Every tile image decodes or is refused cleanly.
    for (int32_t i = 0; i < again.tiles.count(); ++i) {
        tbitrect &t = again.tiles.at(i);
        if (t.loadimage())
            fuzzsupport::check(t.bitmap && !t.bitmap->isNull());
        else
            fuzzsupport::check(!t.bitmap);
    }
    return 0;
}
