// Arbitrary bytes as an answer of the protected-site service, turned into
// zones as the Natura 2000 layer turns both of its service layers' answers.
// Nothing may come out; every zone kept has finite points inside its bounds,
// rings that share out its points, its outline as closed polygons, and a code
// no other zone of the list has.
#include "foundation/objects.h"
#include "geodesy/csystem.h"
#include "geodesy/transtable.h"
#include "layers/json.h"
#include "layers/natura.h"
#include "mapdoc/document/afile.h"
#include "tests/fuzz/fuzzsupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

namespace
{

using fuzzsupport::check;

// A map in UTM zone 35 with its origin in Bulgaria, as the layer's maps are.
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

void checkzone(tnaturazone &zone)
{
    check(!zone.points.empty() && zone.ringcount() > 0);
    int32_t total = 0;
    for (int32_t r = 0; r < zone.ringcount(); ++r) {
        check(zone.ringstart(r) == total && zone.ringlength(r) >= 0);
        total += zone.ringlength(r);
    }
    check(total == int32_t(zone.points.size()));
    for (const tfloatpoint &p : zone.points) {
        check(std::isfinite(p.x) && std::isfinite(p.y));
        check(p.x >= zone.bounds.Left && p.x <= zone.bounds.Right && p.y >= zone.bounds.Top &&
              p.y <= zone.bounds.Bottom);
    }
    check(zone.polygons().count() == zone.ringcount());
    zone.pointin(zone.labelx, zone.labely);
    zone.pointin(zone.points[0].x, zone.points[0].y);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tsetup setup;
    std::stringstream stream(std::string(reinterpret_cast<const char *>(data), size));
    std::unique_ptr<TJSONarray> top;
    try {
        top = ParseStream(stream);
    } catch (const std::exception &) {
        return 0;
    }
    TJSONbase *features = top && top->Kind() == jsobject ? top->GetField(u"features") : nullptr;
    if (!features || features->Kind() != jslist)
        return 0;
    tnaturazonelist zones;
    // The same answer for both service layers: a site of both is kept once.
    for (int32_t kind = 1; kind <= 2; ++kind)
        for (int32_t i = 0; i < features->Count(); ++i)
            ReadNaturaFeature(&setup.map, zones, features->GetChild(i), kind);
    for (int32_t i = 0; i < zones.count(); ++i) {
        checkzone(*zones.zone(i));
        if (i > 0)
            check(zones.zone(i - 1)->sitecode < zones.zone(i)->sitecode);
    }
    tnaturazone *nearest = nullptr;
    float distance = 0;
    zones.nearest(0, 0, 1e9f, nearest, distance);
    return 0;
}
