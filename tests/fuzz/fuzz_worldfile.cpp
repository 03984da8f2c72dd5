// Any bytes as the world file beside a TIFF image: a placement found is a
// finite rectangle with west not above east and south not above north, and the file
// read from disk places the image as its text does.
#include "layers/raster/rasterfile.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/support/tempdir.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace
{

using fuzzsupport::check;

struct tsetup {
    tsetup() : dir(kvtest::uniquetempdir("kv_fuzz_worldfile")) {}
    ~tsetup() { fs::remove_all(dir); }
    fs::path dir;
};

bool same(const std::optional<trasterrect> &a, const std::optional<trasterrect> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->west == b->west && a->south == b->south && a->east == b->east && a->north == b->north);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tsetup setup;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    for (const auto &[w, h] : {std::pair{1, 1}, std::pair{600, 300}, std::pair{20000, 20000}}) {
        const auto r = parseworldfile(text, w, h);
        if (r) {
            for (double v : {r->west, r->south, r->east, r->north})
                check(std::isfinite(v));
            // Equal only where a pixel is lost in a huge coordinate.
            check(r->west <= r->east);
            check(r->south <= r->north);
        }
    }
    {
        std::ofstream file(setup.dir / "image.tfw", std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const auto fromfile = ReadWorldFile((setup.dir / "image.tif").string(), 600, 300);
    check(size > 4096 ? !fromfile : same(fromfile, parseworldfile(text, 600, 300)));
    return 0;
}
