// Any bytes as the head of a JPEG or BMP file: the resolution read is at least
// one dot per inch, a file without a header leaves it as it was, and the file on
// disk gives what its bytes give.
#include "layers/raster/rasterfile.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/support/tempdir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

namespace fs = std::filesystem;

namespace
{

using fuzzsupport::check;

struct tsetup {
    tsetup() : dir(kvtest::uniquetempdir("kv_fuzz_rasterdpi")) {}
    ~tsetup() { fs::remove_all(dir); }
    fs::path dir;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tsetup setup;
    const std::span<const uint8_t> bytes(data, size);
    const std::string path = (setup.dir / "image").string();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }

    int h = -7, v = -7;
    jfifdpi(bytes, h, v);
    check((h == -7 && v == -7) || (h >= 1 && v >= 1));
    int fh = -7, fv = -7;
    readjfifdpi(path, fh, fv);
    check(fh == h && fv == v);

    bmpdpi(bytes, h, v);
    check(h >= 1 && v >= 1);
    readbmpdpi(path, fh, fv);
    check(fh == h && fv == v);
    return 0;
}
