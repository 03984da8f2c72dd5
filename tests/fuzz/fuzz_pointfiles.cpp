// Arbitrary bytes as a point file: through the point-pair reader and every
// point-list and GPS reader, then the list that a reader left through every
// writer. Readers must keep the list within its bounds and never throw.
#include "foundation/ask.h"
#include "geodesy/affine.h"
#include "geodesy/csystem.h"
#include "geodesy/gpsfiles.h"
#include "geodesy/pointlist.h"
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

struct tsetup {
    tsetup() : scope(&asker)
    {
        initcoordsystems();
        dir = kvtest::uniquetempdir("kv_fuzz_pointfiles");
    }
    ~tsetup() { fs::remove_all(dir); }
    tscriptedasker asker;
    taskerscope scope;
    fs::path dir;
};

void checklist(const tpointlist &list)
{
    check(list.rowcount() >= 2 && list.rowcount() <= tpointlist::maxrows + 1);
}

// The read columns stand in for converted ones, so that the writers meet
// whatever a file held: angle texts, plane coordinates, zones.
void writeall(tpointlist &list, const fs::path &dir)
{
    for (int r = 1; r < list.rowcount(); ++r) {
        list.setcell(4, r, list.cell(2, r));
        list.setcell(5, r, list.cell(3, r));
        list.setcell(6, r, list.cell(1, r));
    }
    const std::string out = (dir / "out").string();
    for (const char *ext : {".TXT", ".GEO", ".KPT", ".ARH"})
        savefile(list, out, ext);
    savefilewpt(list, out);
    savefileBOIF(list, out);
    for (int target : {utm34position, utm35position}) {
        list.combobox2 = target;
        savefileWayPointPlus(list, out);
        savefileleica(list, out);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tsetup setup;
    const std::string in = (setup.dir / "in.txt").string();
    {
        std::ofstream file(in, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }

    taffinetrans trans;
    trans.kind = size > 0 ? data[0] % 2 : 0;
    trans.readpoints(in, 8000000, 4600000);
    for (double v : {trans.a1, trans.b1, trans.c1, trans.a2, trans.b2, trans.c2})
        check(std::isfinite(v));

    using treader = bool (*)(tpointlist &, const std::string &);
    for (treader read :
         {treader(openfile), openfilegarminutmWGS, openfileWayPointPlus, openfileleica, openfileBOIF}) {
        tpointlist list;
        int changes = 0;
        list.systemschanged = [&changes] { ++changes; };
        read(list, in);
        checklist(list);
        check(changes <= 1);
        writeall(list, setup.dir);
        checklist(list);
        setup.asker.clear();
    }
    return 0;
}
