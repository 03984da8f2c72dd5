// Arbitrary bytes as the cadastre service's attribute answer (UTF-grid JSON),
// read as the online cadastre layer reads it and then decoded. Nothing may
// come out; every record kept has only its label point, level 127, an
// identifier made of its region and property texts, and a place in the list
// that no other record with its identifier has.
#include "geodesy/csystem.h"
#include "geodesy/transtable.h"
#include "layers/cadonline.h"
#include "mapdoc/document/afile.h"
#include "tests/fuzz/fuzzsupport.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace
{

using fuzzsupport::check;

struct tsetup {
    tsetup()
    {
        startcoordsystems();
        map.csystem = csutm35;
        map.originx = 400000;
        map.originy = 4700000;
    }
    tafile map;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tsetup setup;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    tcadparcellist list;
    const bool readable = readcadrecords(text, list, 2, &setup.map);
    check(readable || list.count() == 0);
    for (int32_t i = 0; i < list.count(); ++i) {
        const tcadparcel &p = *list.parcel(i);
        check(p.kind == 2 && p.level == 127 && p.points.empty());
        check(std::isfinite(p.labelx) && std::isfinite(p.labely));
        check(p.identifier.rfind(p.region + "." + p.property, 0) == 0);
        if (i > 0)
            check(list.parcel(i - 1)->identifier < p.identifier);
    }
    // Reading the same answer again adds nothing: every identifier is there.
    const int32_t before = list.count();
    readcadrecords(text, list, 2, &setup.map);
    check(list.count() == before);
    return 0;
}
