// Little maps built on the spot for the map document's tests: lines filed
// under a type, compartments found or added by name, and contours on lines.
#pragma once

#include "foundation/geometry.h"
#include "foundation/pointstore.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/elements/signs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace maptest
{

// A line through the points, filed in the map under the type.
inline tline *addline(tafile &map, const std::vector<tfloatpoint> &pts, uint8_t type = 1)
{
    auto *l = new tline(&map.points(), type);
    l->firstpoint = map.points().count();
    for (const tfloatpoint &p : pts)
        l->lastpoint = map.points().add(p.x, p.y);
    l->calcbounds();
    map.insertline(l, type);
    return l;
}

// A sign of the number at the point, filed in the map.
inline tsign *addsign(tafile &map, int number, float x, float y)
{
    tsign *s = nullptr;
    newsignat(s, uint16_t(number), x, y, 0);
    EXPECT_TRUE(map.insertsign(s, number));
    return s;
}

// The compartment of that name, added when the map has none.
inline totdel *otdel(tafile &map, std::string_view name)
{
    totdel *e = nullptr;
    if (!map.findotdeltrim(name, e))
        e = map.addotdel(name);
    return e;
}

// A contour on the lines, each run in the given direction, filed in the
// compartment with its area and bounds worked out.
inline tcontour *addring(tafile &map, totdel *entry, std::string_view name,
                         const std::vector<std::pair<tline *, bool>> &links)
{
    tcontour *c = newpodcontour();
    c->name = name;
    for (auto [l, forward] : links) {
        c->appendlink(l, forward);
        l->addcontour(c);
    }
    map.insertcontour(entry, c);
    c->calcarea();
    c->calcbounds();
    return c;
}

// A contour of one line through the points and back to the first, filed in
// the compartment with its bounds.
inline tcontour *addoutline(tafile &map, totdel *entry, std::string_view name, std::vector<tfloatpoint> pts,
                            uint8_t type = 1)
{
    pts.push_back(pts.front());
    tline *l = addline(map, pts, type);
    tcontour *c = newpodcontour();
    c->name = name;
    c->appendlink(l, true);
    l->addcontour(c);
    map.insertcontour(entry, c);
    c->calcbounds();
    return c;
}

} // namespace maptest
