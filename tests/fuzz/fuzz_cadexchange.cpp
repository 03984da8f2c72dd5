// Arbitrary bytes as a cadastral exchange file, read as a CAD file (with the
// register table readers and the steps after the last line) and as a ZEM
// file into a cadastral map file, with a table reader that asks every field
// for every kind of value. Nothing may come out but the system's own
// error; every point stored is a finite one and every ring runs through
// lines of the file.
#include "cadastre/files/afilec.h"
#include "cadastre/import/cadreaders.h"
#include "cadastre/import/cadtable.h"
#include "cadastre/import/tincadfile.h"
#include "foundation/ask.h"
#include "foundation/objects.h"
#include "foundation/pointstore.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "project/tables/dbfile.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/support/tempdir.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{

using fuzzsupport::check;
using fuzzsupport::tquietasker;

constexpr cadimport::tmyfield fields[] = {
    {"A", 'C', 10, 0},
    {"B", 'N', 12, 2},
    {"C", 'D', 10, 0},
    {"D", 'B', 1, 0, true},
};

class tanytable : public cadimport::tcadtable
{
  public:
    tanytable(cadimport::TinCadfile &reader) : tcadtable("ANY", fields, 4, reader) {}
    void readrow() override
    {
        for (int32_t i = 0; i <= 5; ++i) {
            (void)text(i);
            (void)integer(i);
            (void)int64(i);
            (void)real(i);
            (void)date(i);
            (void)boolean(i);
            (void)firstchar(i);
        }
    }
};

struct tsetup {
    tsetup() : scope(&quiet)
    {
        dir = kvtest::uniquetempdir("kv_fuzz_cadexchange");
        linetypes()[3].exchangecode = 1;
        texttypes()[3].exchangecode = 1;
        signtypes()[5].exchangecode = 1;
        pnttypes()[4].exchangecode = 1;
        // CAD files go through the register readers; ZEM tables through one
        // that asks every field for every kind of value.
        cadimport::registercadtablereaders();
        for (const char *name : {"IMOTI", "PERSONS"})
            cadimport::cadtablereaders(false)[name] = [](cadimport::TinCadfile &reader, std::string_view) {
                return std::make_unique<tanytable>(reader);
            };
    }
    ~tsetup() { fs::remove_all(dir); }
    tquietasker quiet;
    taskerscope scope;
    fs::path dir;
};

void readas(const tsetup &setup, const std::string &in, bool cad)
{
    cadfiles::tafilec file(nullptr, tfloatrect{0, 0, 1000, 1000});
    file.setfilename((setup.dir / "IN.a").string());
    try {
        std::unique_ptr<cadimport::TinCadfile> reader;
        if (cad)
            reader = std::make_unique<cadimport::TinCadfile>(in, true, nullptr, &file);
        else
            reader = std::make_unique<cadimport::TinZemfile>(&file, nullptr, in);
        reader->openlog = false;
        if (reader->countlines())
            reader->read();
        reader->closefile();
    } catch (const tgeneralerror &) {
    }
    tpointstore &points = file.pointstore();
    for (int32_t i = 0; i < points.count(); ++i) {
        float x = 0, y = 0;
        points.getxy(i, x, y);
        check(std::isfinite(x) && std::isfinite(y));
    }
    for (const auto &z : file.zemls())
        for (int32_t l = 1; l <= z->layercount(); ++l) {
            const tcadcontourlist &list = z->layer(l).contours();
            for (int32_t k = 0; k < list.count(); ++k) {
                const tcontour *c = list.at<tcontour>(k);
                for (int32_t r = 0; r < c->ringcount(); ++r)
                    check(c->ringline(r) && c->ringline(r)->usedbycontour(c));
            }
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tsetup setup;
    const std::string in = (setup.dir / "IN.CAD").string();
    {
        std::ofstream file(in, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    for (const bool cad : {true, false}) {
        readas(setup, in, cad);
        // Each reading starts from empty tables.
        opentables().done();
        for (const auto &entry : fs::directory_iterator(setup.dir))
            if (entry.path().filename() != "IN.CAD")
                fs::remove_all(entry.path());
    }
    return 0;
}
