// Marker files lie beside maps and may be damaged or edited by hand: any bytes
// must read without harm, either as markers or as a refusal that leaves the
// list alone, and what is read must write lines that read back to it.
#include "foundation/objects.h"
#include "foundation/pointstore.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/otdels.h"
#include "project/findings/errmarkerfile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace
{

void square(tafile &map, std::string_view otdel, std::string_view pod, float x, float y, float side)
{
    auto *l = new tline(&map.points(), 1);
    l->firstpoint = map.points().count();
    for (tfloatpoint p : {tfloatpoint{x, y}, tfloatpoint{x + side, y}, tfloatpoint{x + side, y + side},
                          tfloatpoint{x, y + side}, tfloatpoint{x, y}})
        l->lastpoint = map.points().add(p.x, p.y);
    l->calcbounds();
    map.insertline(l, 1);
    tcontour *c = newpodcontour();
    c->name = std::string(pod);
    c->appendlink(l, true);
    l->addcontour(c);
    totdel *e = nullptr;
    if (!map.findotdeltrim(otdel, e))
        e = map.addotdel(otdel);
    map.insertcontour(e, c);
}

// Two compartments whose sub-compartments overlap part by part; kept for the
// whole run (an unnamed map writes no companions).
tafile &fuzzmap()
{
    static tafile *map = [] {
        auto *m = new tafile();
        square(*m, "1", "1", 0, 0, 100);
        square(*m, "1", "1", 200, 0, 100);
        square(*m, "2", "1", 250, 50, 100);
        square(*m, "2", "2", 50, 50, 100);
        return m;
    }();
    return *map;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tafile &map = fuzzmap();
    map.errmarkers().disposeall();
    map.errmarkers().insert(new terrmarker(240, 1, 2));
    // An exact-size copy, so that a read past the end is seen.
    std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);
    try {
        parseerrmarkers(map, std::string_view(copy.get(), size), 1);
    } catch (const tgeneralerror &) {
        if (map.errmarkers().count() != 1 || map.errmarkers().at<terrmarker>(0)->code() != 240)
            std::abort();
        return 0;
    }
    const terrmarkerlist &first = map.errmarkers();
    const int32_t count = first.count();
    std::unique_ptr<int32_t[]> codes(new int32_t[count ? count : 1]);
    std::unique_ptr<float[]> xs(new float[count ? count : 1]);
    std::unique_ptr<tcontour *[]> links(new tcontour *[count ? count : 1]);
    for (int32_t i = 0; i < count; ++i) {
        const terrmarker *m = first.at<terrmarker>(i);
        codes[i] = m->code();
        xs[i] = m->x();
        links[i] = m->firstcontour();
    }
    const std::string text = errmarkerstext(map.errmarkers());
    try {
        parseerrmarkers(map, text, 1);
    } catch (const tgeneralerror &) {
        std::abort();
    }
    if (map.errmarkers().count() != count)
        std::abort();
    for (int32_t i = 0; i < count; ++i) {
        const terrmarker *m = map.errmarkers().at<terrmarker>(i);
        if (m->code() != codes[i] || m->firstcontour() != links[i])
            std::abort();
        if (std::fabs(double(m->x()) - double(xs[i])) > 0.0005 + std::fabs(double(xs[i])) * 1e-6)
            std::abort();
    }
    return 0;
}
