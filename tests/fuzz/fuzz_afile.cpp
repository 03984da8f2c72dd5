// A map file comes from outside: any bytes must read (or fail with the
// system's error) without reading past what was read, and what was read must
// save and read again.
#include "foundation/ask.h"
#include "foundation/objects.h"
#include "mapdoc/document/afile.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/support/tempdir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace
{

using fuzzsupport::tquietasker;

namespace fs = std::filesystem;

const fs::path &workdir()
{
    static const kvtest::ttempdir dir("kv_fuzz_afile");
    return dir.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tquietasker quiet;
    setasker(&quiet);
    const fs::path file = workdir() / "map.a";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    bool read = false;
    {
        tafile map;
        try {
            read = map.open(file.string(), nullptr, 0, 0, false);
        } catch (const tgeneralerror &) {
        }
        if (read && map.save((workdir() / "saved.a").string())) {
            // What the writer wrote, the reader must take whole.
            tafile again;
            bool reread = false;
            try {
                reread = again.open((workdir() / "saved.a").string(), nullptr, 0, 0, false);
            } catch (const tgeneralerror &) {
            }
            if (!reread)
                __builtin_trap();
        }
    }
    std::error_code ec;
    for (const char *name : {"map.a", "map.ini", "saved.a", "saved.ini", "saved.BAK"})
        fs::remove(workdir() / name, ec);
    setasker(nullptr);
    return 0;
}
