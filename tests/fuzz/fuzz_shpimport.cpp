// A shapefile of properties imported into a cadastral map file: the input
// holds the lengths of the .shp, the .shx and the .dbf in its first six bytes
// (two each, low byte first), then the three files and the rest as the .prj.
// Any bytes must import or be refused with a message, every attribute layout
// the table names read within its fields, and every property filed in its
// district's layer with a contour that has a name.
#include "cadastre/files/afilec.h"
#include "cadastre/files/zeml.h"
#include "cadastre/import/shpimport.h"
#include "foundation/ask.h"
#include "mapdoc/elements/contours.h"
#include "project/tables/dbfile.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/support/tempdir.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
void write(const fs::path &path, const uint8_t *data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const kvtest::ttempdir dir("kv_fuzz_shpimport");
    static fuzzsupport::tquietasker asker;
    setasker(&asker);
    if (size >= 6) {
        size_t at = 6;
        const uint8_t *p = data + 6;
        const char *exts[] = {".shp", ".shx", ".dbf"};
        for (int i = 0; i < 3; ++i) {
            const size_t n = std::min<size_t>(size_t(data[2 * i]) | size_t(data[2 * i + 1]) << 8, size - at);
            write(dir.path() / (std::string("s") + exts[i]), p, n);
            p += n;
            at += n;
        }
        if (at < size)
            write(dir.path() / "s.prj", p, size - at);
        {
            cadfiles::tafilec file(nullptr, floatrect(1000, 1000, 0, 0));
            file.setfilename((dir.path() / "m.a").string());
            file.setcsystem(9);
            importshp(file, (dir.path() / "s.shp").string(), nullptr,
                      tdistrictcheck([](std::string_view) { return true; }));
            for (const auto &zeml : file.zemls()) {
                const tcadcontourlist &list = zeml->layer(1).contours();
                for (int32_t i = 0; i < list.count(); ++i)
                    fuzzsupport::check(!list.at<tcontour>(i)->name.empty());
            }
        }
        opentables().done();
        std::error_code ec;
        for (const fs::directory_entry &e : fs::directory_iterator(dir.path(), ec))
            fs::remove_all(e.path(), ec);
    }
    setasker(nullptr);
    return 0;
}
