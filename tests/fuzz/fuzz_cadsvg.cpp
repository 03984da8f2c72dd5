// Arbitrary bytes as the cadastre service's outline answer (SVG), read as the
// online cadastre layer reads it for a box of 1000 x 1000 pixels. Nothing may
// come out; every outline kept has finite points inside its bounds, rings that
// share out its points in order, and the identifier and key of its place in
// the list.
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

// A map in UTM zone 35: the outlines go through the transformation from the
// cadastral system, as on most maps.
struct tsetup {
    tsetup()
    {
        startcoordsystems();
        map.csystem = csutm35;
        map.originx = 400000;
        map.originy = 4700000;
        box.init(400000, 4700000, 401000, 4701000);
    }
    tafile map;
    tdoublerect box;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tsetup setup;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    tcadparcellist list;
    const bool readable = readcadoutlines(text, list, 1, &setup.map, setup.box, 1000, 1000);
    check(readable || list.count() == 0);
    for (int32_t i = 0; i < list.count(); ++i) {
        tcadparcel &p = *list.parcel(i);
        check(p.kind == 1 && !p.points.empty() && p.ringcount() > 0);
        int32_t total = 0;
        for (int32_t r = 0; r < p.ringcount(); ++r) {
            check(p.ringstart(r) == total && p.ringlength(r) > 0);
            total += p.ringlength(r);
        }
        check(total == int32_t(p.points.size()));
        for (const tfloatpoint &q : p.points) {
            check(std::isfinite(q.x) && std::isfinite(q.y));
            check(q.x >= p.bounds.Left && q.x <= p.bounds.Right && q.y >= p.bounds.Top &&
                  q.y <= p.bounds.Bottom);
        }
        // Numbered as they came: the list's order by identifier is text order.
        check(p.key > 10000 && p.key <= 10000 + list.count());
        check(p.identifier == "1." + std::to_string(p.key - 10000));
        if (i > 0)
            check(list.parcel(i - 1)->identifier < p.identifier);
        p.pointin(p.labelx, p.labely);
    }
    return 0;
}
