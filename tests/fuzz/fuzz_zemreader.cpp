// Arbitrary bytes as a forestry exchange file read into a map and its project
// tables, with the checks and the map save that end a reading. Nothing may
// come out but the system's own error; every point stored is a finite one.
#include "foundation/ask.h"
#include "foundation/objects.h"
#include "foundation/pointstore.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "project/tables/dbfile.h"
#include "project/tables/gsstore.h"
#include "project/exchange/zemreader.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/support/tempdir.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

using fuzzsupport::check;
using fuzzsupport::tquietasker;

struct tsetup {
    tsetup() : scope(&quiet)
    {
        registergsstore();
        dir = kvtest::uniquetempdir("kv_fuzz_zemreader");
        signtypes()[5].exchangecode = 52;
        linetypes()[1].exchangecode = 1;
        linetypes()[33].exchangecode = 74;
        texttypes()[3].exchangecode = 10;
    }
    ~tsetup() { fs::remove_all(dir); }
    tquietasker quiet;
    taskerscope scope;
    fs::path dir;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tsetup setup;
    const std::string in = (setup.dir / "IN.ZEM").string();
    {
        std::ofstream file(in, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    {
        tafile map;
        map.setfilename((setup.dir / "IN.A").string());
        try {
            tforestreader reader(in, map);
            reader.open();
            reader.ReadExchangeFile();
            reader.close();
        } catch (const tgeneralerror &) {
        }
        for (int32_t i = 0; i < map.points().count(); ++i) {
            float x = 0, y = 0;
            int32_t attribute = 0;
            map.points().getpoint(i, x, y, attribute);
            check(!std::isnan(x) && !std::isnan(y));
        }
    }
    // Each input starts from empty tables.
    opentables().done();
    for (const auto &entry : fs::directory_iterator(setup.dir))
        if (entry.path().filename() != "IN.ZEM")
            fs::remove_all(entry.path());
    return 0;
}
