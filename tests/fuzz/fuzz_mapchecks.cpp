// Arbitrary bytes as a map file, opened as the map window opens it, then the
// geometric checks of the check run over it in the run's order, with the
// project tables of the map open and the findings written to its error table.
// Nothing may come out but the system's own error, and every row written is
// a finding of these checks.
#include "foundation/ask.h"
#include "foundation/objects.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/document/gs.h"
#include "project/checks/contourchecks.h"
#include "project/tables/dbfile.h"
#include "project/findings/errdbfile.h"
#include "project/findings/errors.h"
#include "project/checks/geomchecks.h"
#include "project/tables/gsstore.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/support/tempdir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

using fuzzsupport::check;
using fuzzsupport::tquietasker;

struct tsetup {
    tsetup() : scope(&quiet) { registergsstore(); }
    tquietasker quiet;
    taskerscope scope;
    kvtest::ttempdir dir{"kv_fuzz_mapchecks"};
};

// Open rings, areas, distant parts, overlaps, self-intersections.
const std::set<int32_t> codes = {112, 113, 116, 119, 121, 122, 111, 222};

void runchecks(tafile &map, Terrdbfile &errors)
{
    map.calclabelpoints();
    map.errmarkers().disposeall();
    CheckContoursAndAreas(map, nullptr, errors);
    CheckDistantContours(map, nullptr, errors);
    CheckOverlaps(map, nullptr, errors);
    CheckSelfIntersections(map, nullptr, errors);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tsetup setup;
    const fs::path file = setup.dir.path() / "MAP.A";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    {
        tafile map;
        bool read = false;
        try {
            read = map.open(file.string(), nullptr, 0, 0, false);
        } catch (const tgeneralerror &) {
        }
        if (read) {
            try {
                map.gs().open("AB", map.name);
                Terrdbfile errors(map.name);
                runchecks(map, errors);
                if (errors.isactive())
                    for (errors.dataset().first(); !errors.dataset().eof(); errors.dataset().next()) {
                        terror e;
                        errors.readfields(e);
                        check(codes.count(e.cod) == 1);
                    }
            } catch (const tgeneralerror &) {
            }
        }
    }
    // Each input starts from an empty folder.
    opentables().done();
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(setup.dir.path(), ec))
        fs::remove_all(entry.path(), ec);
    return 0;
}
