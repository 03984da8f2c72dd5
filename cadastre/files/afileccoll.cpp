/*
 * Connects cadastral files to the project checks, the thematic maps and the map window, which know
 * only the base file type. Where the cadastral file itself is needed the base reference is cast
 * down, and another kind of file yields nothing. Properties are read from layer 1 of the
 * districts, their records from the table of the contour's layer. Removal gathers the contours,
 * unlinks them, relinks the cuts, frees them and saves, in that order. A separate search walks a
 * property index and adds overlapping contours to a sorted list.
 */
#include "cadastre/files/afileccoll.h"

#include "cadastre/register/zemltables.h"
#include "layers/themelayers.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/cadsvc.h"
#include "project/checks/propertychecks.h"

#include <algorithm>
#include <set>

namespace cadfiles
{

namespace
{

// The non-strict comparisons make a shared edge count: spans 0 to 10 and 10 to 20 meet, since 10
// <= 10. Both boxes need Left <= Right and Top <= Bottom.
bool boundsmeet(const tfloatrect &a, const tfloatrect &b)
{
    return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

// Null when the file is of another class, so callers test the result first.
tafilec *cadfile(::tafilec &file)
{
    return dynamic_cast<tafilec *>(&file);
}

class tpropertyservice : public tcadpropertyservice
{
  public:
    std::vector<tcadproperty> properties(::tafilec &file) override
    {
        std::vector<tcadproperty> out;
        tafilec *f = cadfile(file);
        if (!f)
            return out;
        for (const auto &z : f->zemls()) {
            const tcadcontourlist &list = z->layer(1).contours();
            for (int32_t i = 0; i < list.count(); ++i) {
                tcontour *c = list.at<tcontour>(i);
                if (ispropertycontour(*c))
                    out.push_back({c, z->ekatte()});
            }
        }
        return out;
    }

    // Clears the record first, so a failed lookup leaves no values of an earlier property. The
    // lookup goes by the contour's name, and fails when the contour has no layer or the layer's
    // table is not of the adapter type.
    bool propertyrecord(::tafilec &, const tcadproperty &property, tpropertyrecord &record) override
    {
        record = {};
        auto *table = property.contour && property.contour->layer
                          ? dynamic_cast<timotadapter *>(property.contour->layer->propertytable())
                          : nullptr;
        if (!table)
            return false;
        cadreg::timot rec;
        if (!table->table().getimot(property.contour->name, rec))
            return false;
        record.vt = rec.ke.vt;
        record.vs = rec.ke.vs;
        record.ntp = rec.ke.ntp;
        record.area = rec.area;
        return true;
    }

    void removeproperties(::tafilec &file, const std::vector<tcontour *> &contours) override
    {
        tafilec *f = cadfile(file);
        if (!f || contours.empty())
            return;
        // Besides marking the given contours, its insert result keeps a building that was itself
        // passed in from being listed, and freed, twice.
        std::set<tcontour *> gone(contours.begin(), contours.end());
        // The buildings of a property go with it: in the same land district, the
        // same region and property numbers with a building number.
        std::vector<tcontour *> all(contours.begin(), contours.end());
        for (const auto &z : f->zemls()) {
            const tcadcontourlist &list = z->layer(1).contours();
            // Fresh for each district, so removing region 3, property 12 in one leaves the
            // buildings of the same numbers in another. The keys are complete before the second
            // pass, since a building may come before its property in the list.
            std::set<std::pair<int64_t, int64_t>> properties;
            for (int32_t i = 0; i < list.count(); ++i) {
                const tcontour *c = list.at<tcontour>(i);
                if (gone.count(const_cast<tcontour *>(c)))
                    properties.insert({contourregion(*c), contourproperty(*c)});
            }
            for (int32_t i = 0; properties.size() && i < list.count(); ++i) {
                tcontour *c = list.at<tcontour>(i);
                if (isbuildingcontour(*c) && properties.count({contourregion(*c), contourproperty(*c)}) &&
                    gone.insert(c).second)
                    all.push_back(c);
            }
        }
        if (gone.count(f->currentobject))
            f->currentobject = nullptr;
        // Only unlinks; the objects must outlive linkcuts, because other contours may still list
        // them until then.
        for (tcontour *c : all)
            f->deletecontour(c, true);
        // The contours they were cut out of list them no more.
        f->linkcuts();
        for (tcontour *c : all) {
            delete c->cutlist;
            c->cutlist = nullptr;
            delete c;
        }
        // The file on disk follows at once, with its backup.
        f->save(f->name(), true);
    }
};

} // namespace

// The result list must arrive sorted by name, because the binary search relies on it. Only
// contours added by this call make it true, and visits is added to, not reset.
bool overlappingproperties(const tcontour &contour, const tpropertyindex &tree,
                           std::vector<tcontour *> &result, int32_t &visits)
{
    const tfloatrect &box = contour.bounds;
    bool found = false;
    // Left edges ascend, so the walk stops at the first one beyond the box. For a box from 10 to
    // 20 and nodes at 5, 15 and 25 it visits two; the one at 5 counts because its contours may
    // reach into the box.
    for (auto node = tree.begin(); node != tree.end() && node->first.first <= box.Right; ++node) {
        ++visits;
        for (tcontour *c : node->second) {
            if (c == &contour || !boundsmeet(c->bounds, box))
                continue;
            const auto at =
                std::lower_bound(result.begin(), result.end(), c->name,
                                 [](const tcontour *a, const std::string &name) { return a->name < name; });
            if (at != result.end() && (*at)->name == c->name)
                continue;
            result.insert(at, c);
            found = true;
        }
    }
    return found;
}

} // namespace cadfiles

void registercadastrecollection()
{
    // Registered by address, so it has to outlive this call.
    static cadfiles::tpropertyservice service;
    setcadpropertyservice(&service);
    themepropertysearch() = [](tafile &map, std::string_view ekatte, int32_t region, int32_t property) {
        ::tafilec *file = nullptr;
        tcontour *contour = nullptr;
        return map.cadastres().findproperty(ekatte, region, property, file, contour) ? contour : nullptr;
    };
    cadreaders().opena = [](::tafilec &file, const std::string &path, tprogress *progress, double &east,
                            double &north) {
        auto *f = dynamic_cast<cadfiles::tafilec *>(&file);
        if (!f)
            return false;
        // The origin goes in as the starting value and comes back as the reader left it; on
        // failure the caller's east and north stay untouched.
        f->originx = east;
        f->originy = north;
        if (!f->openfile(path, progress, false))
            return false;
        east = f->originx;
        north = f->originy;
        return true;
    };
}
