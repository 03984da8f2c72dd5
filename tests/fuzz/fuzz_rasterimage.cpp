// Any bytes as a raster image file of each extension: opening either fails with
// a message or gives a size, and every window read, whole or reduced, is either
// refused with a message or an image of the window's reduced size.
#include "layers/raster/rasterimage.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/support/tempdir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{

using fuzzsupport::check;

struct tsetup {
    tsetup() : dir(kvtest::uniquetempdir("kv_fuzz_rasterimage")) {}
    ~tsetup() { fs::remove_all(dir); }
    fs::path dir;
};

void readwindow(const trasterimage &image, int x, int y, int w, int h, int level)
{
    std::string error;
    const QImage pixels = image.read(x, y, w, h, level, error);
    if (pixels.isNull()) {
        check(!error.empty());
        return;
    }
    check(pixels.width() == (w + (1 << level) - 1) >> level);
    check(pixels.height() == (h + (1 << level) - 1) >> level);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tsetup setup;
    // The first byte picks the extension, which decides nothing but GDAL's
    // first guess; the rest is the file.
    static const char *const extensions[] = {".jpg", ".bmp", ".tif", ".png", ".gif"};
    if (size == 0)
        return 0;
    const std::string path = (setup.dir / (std::string("image") + extensions[data[0] % 5])).string();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    trasterimage image;
    std::string error;
    if (!image.open(path, error)) {
        check(!error.empty());
        fs::remove(path);
        return 0;
    }
    check(image.width() >= 1 && image.height() >= 1 && image.bands() >= 1);
    check(image.horizontaldpi() >= 1 && image.verticaldpi() >= 1);
    const int w = image.width(), h = image.height();
    // Decoding a huge declared size would only measure the machine.
    if (int64_t(w) * h <= 1024 * 1024) {
        readwindow(image, 0, 0, w, h, 0);
        readwindow(image, w / 3, h / 3, w - w / 3, h - h / 3, 1);
        readwindow(image, 0, 0, w, h, 4);
    }
    readwindow(image, 0, 0, w + 1, h, 0); // outside the image: refused
    fs::remove(path);
    return 0;
}
