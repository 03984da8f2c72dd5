// Arbitrary bytes as a ZEM exchange file read with the ZEM variant's own
// register table readers. Nothing may come out but the system's own error,
// and every contour the properties table renamed keeps a key of ten
// characters in its layer's order.
#include "cadastre/files/afilec.h"
#include "cadastre/import/tincadfile.h"
#include "cadastre/import/zemreaders.h"
#include "foundation/ask.h"
#include "foundation/objects.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "project/tables/dbfile.h"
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
using fuzzsupport::tquietasker;

struct tsetup {
    tsetup() : scope(&quiet)
    {
        dir = kvtest::uniquetempdir("kv_fuzz_zemtables");
        linetypes()[3].exchangecode = 1;
        texttypes()[3].exchangecode = 1;
        signtypes()[5].exchangecode = 1;
        pnttypes()[4].exchangecode = 1;
        cadimport::registerzemtablereaders();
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
        cadfiles::tafilec file(nullptr, tfloatrect{0, 0, 1000, 1000});
        file.setfilename((setup.dir / "IN.a").string());
        try {
            cadimport::TinZemfile reader(&file, nullptr, in, true);
            reader.openlog = false;
            if (reader.countlines())
                reader.read();
            reader.closefile();
        } catch (const tgeneralerror &) {
        }
        for (const auto &z : file.zemls()) {
            const tcadcontourlist &list = z->layer(cadfiles::lkke).contours();
            for (int32_t k = 0; k + 1 < list.count(); ++k)
                check(list.at<tcontour>(k)->name <= list.at<tcontour>(k + 1)->name);
        }
    }
    // Each reading starts from empty tables.
    opentables().done();
    for (const auto &entry : fs::directory_iterator(setup.dir))
        if (entry.path().filename() != "IN.ZEM")
            fs::remove_all(entry.path());
    return 0;
}
