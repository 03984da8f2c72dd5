// Arbitrary bytes as each of the four text imports of a map: the areas file,
// the forestry description and the land-district list written to real project
// tables, and the point list. Only the system's input/output error of the
// point list may come out; every point stored is a finite one.
#include "foundation/ask.h"
#include "foundation/objects.h"
#include "foundation/pointstore.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/file/textimport.h"
#include "project/tables/dbfile.h"
#include "project/tables/importstore.h"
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
        registerimportstore();
        dir = kvtest::uniquetempdir("kv_fuzz_textimport");
    }
    ~tsetup() { fs::remove_all(dir); }
    tquietasker quiet;
    taskerscope scope;
    fs::path dir;
};

void addcompartment(tafile &map, std::string_view name, std::initializer_list<const char *> pods)
{
    totdel *o = map.addotdel(name);
    for (const char *p : pods) {
        tcontour *c = newpodcontour();
        c->name = std::string(p);
        map.insertcontour(o, c);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tsetup setup;
    const std::string in = (setup.dir / "in.Ar").string();
    {
        std::ofstream file(in, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    {
        tafile map;
        map.name = (setup.dir / "AB.A").string();
        map.gs().open("AB", map.name);
        addcompartment(map, "12", {"1", "2"});
        addcompartment(map, "1", {"1"});

        readareas(map, (setup.dir / "in.a").string());
        for (int32_t i = 0; i < map.otdelcount(); ++i)
            check(std::isfinite(map.otdels().at(i)->area));
        readleso(map, in, nullptr);
        readzemls(map, in, nullptr);
        try {
            readpoints(map, in, nullptr);
        } catch (const tgeneralerror &) {
        }
        for (int32_t i = 0; i < map.points().count(); ++i) {
            float x = 0, y = 0;
            int32_t attribute = 0;
            map.points().getpoint(i, x, y, attribute);
            check(std::isfinite(x) && std::isfinite(y));
        }
    }
    // Each input starts from empty tables.
    opentables().done();
    for (const auto &entry : fs::directory_iterator(setup.dir))
        if (entry.path().filename() != "in.Ar")
            fs::remove(entry.path());
    return 0;
}
