/*
 * Fills the table of intersections between sub-compartments and properties, tests descriptions
 * against it, and deletes properties that it does not list. The table comes either from the loaded
 * cadastral files or from parcels fetched online, and both builders empty it before writing.
 * checkpropertysections reads its rows back and looks up each property in the loaded files.
 * deleteoutsideproperties refuses to work until buildpropertysections has run to its end, which is
 * noted by table name in a set shared by these functions. The two services are set from outside
 * and may be null.
 */
#include "project/checks/propertychecks.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/overlap.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/cadsvc.h"
#include "project/checks/checkrun.h"
#include "project/checks/geomchecks.h"
#include "project/findings/errdbfile.h"
#include "project/tables/otdpod.h"
#include "project/tables/projtables.h"
#include "project/tables/regcodes.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

namespace
{

// Neither service is owned here. The setters only store the pointer, so the object must outlive
// its use or be replaced by null first.
tcadpropertyservice *propertyservice_ = nullptr;
tcadastreonline *online_ = nullptr;

// The intersection tables that the loaded properties filled in full during
// this run, by table name.
std::set<std::string> &builtsections()
{
    static std::set<std::string> tables;
    return tables;
}

// Uppercase makes the key the same however the map's name is written.
std::string sectionskey(const tafile &map)
{
    return cp1251::uppercase(tprojdbfile::tablename(map.name, map.gs().code(), "SE"));
}

// The pixels of the image the online cadastre is asked for.
constexpr int32_t fetchpixels = 1000;

void pump(tcheckprogress *progress)
{
    if (progress)
        progress->pump();
}

void startprogress(tcheckprogress *progress, std::string_view caption, int32_t maximum)
{
    if (!progress)
        return;
    progress->setline1(caption);
    progress->setline2({});
    progress->setmaximum(maximum);
    progress->setposition(0);
    progress->pump();
}

void showcontour(tcheckprogress *progress, const totdel &otdel, const tcontour &c)
{
    if (progress)
        progress->setline2(otdel.name + "/" + miktowin(c.name));
}

// The region (MASIV) and property (IMOT) numbers of a property's identifier.
void propertynumbers(const tcontour &property, int32_t &masiv, int32_t &imot)
{
    const int64_t key = valint64(trimblanks(property.name));
    masiv = int32_t(key / 1000000);
    imot = int32_t(key % 1000000 / 100);
}

using tpropertykey = std::tuple<std::string, int32_t, int32_t>;

// The code is trimmed because it comes both from table fields and from the cadastral files;
// padding on one side would make equal properties look different. Keys for storing and for finding
// must both be built here.
tpropertykey keyof(std::string_view ekatte, int32_t masiv, int32_t imot)
{
    return {trimblanks(ekatte), masiv, imot};
}

// The property of one cadastral file.
struct tfileproperty {
    tafilec *file = nullptr;
    tcadproperty property;
};

// Every property of the map's cadastral files, in the order of the files.
std::vector<tfileproperty> allproperties(tafile &map)
{
    std::vector<tfileproperty> out;
    // Without a service the list is empty. Entries without a contour are left out, so callers may
    // use property.contour untested.
    tcadpropertyservice *service = propertyservice_;
    if (!service)
        return out;
    for (int32_t i = 0; i < map.cadastres().count(); ++i) {
        tafilec *file = map.cadastres().at(i);
        for (tcadproperty &p : service->properties(*file))
            if (p.contour)
                out.push_back({file, std::move(p)});
    }
    return out;
}

// Names that the checks of the cadastre leave out: empty, excluded with "*",
// or a numbered non-forest unit.
bool skippedname(const tcontour &c)
{
    const std::string name = trimblanks(c.name);
    return name.empty() || name.find('*') != std::string::npos || (name[0] >= '0' && name[0] <= '9');
}

// A sub-compartment met again: the same name in the same compartment. The
// compartment counts as well, so that the first sub-compartment of a
// compartment is not taken for the last one of the compartment before it.
class tlastname
{
  public:
    // False until something has been remembered, so an empty name at the start is not taken for a
    // repetition. Names are compared as they stand, without trimming.
    bool same(const totdel &otdel, const tcontour &c) const
    {
        return set_ && otdel_ == otdel.name && name_ == c.name;
    }
    void remember(const totdel &otdel, const tcontour &c)
    {
        set_ = true;
        otdel_ = otdel.name;
        name_ = c.name;
    }

  private:
    bool set_ = false;
    std::string otdel_, name_;
};

} // namespace

tcadpropertyservice *cadpropertyservice()
{
    return propertyservice_;
}

void setcadpropertyservice(tcadpropertyservice *service)
{
    propertyservice_ = service;
}

tcadastreonline *cadastreonline()
{
    return online_;
}

void setcadastreonline(tcadastreonline *service)
{
    online_ = service;
}

// Gives for each contour the indices of the other boxes that meet its own. Both lists are joined
// for one search, and the position tells them apart. With three contours and two others, the pair
// (1, 4) puts 1 into the list of contour 1, while (0, 2) joins two contours and is dropped. The
// test expects the smaller index first in a pair.
std::vector<std::vector<int32_t>> meetingboxes(const std::vector<tfloatrect> &contours,
                                               const std::vector<tfloatrect> &others)
{
    std::vector<tfloatrect> boxes(contours);
    boxes.insert(boxes.end(), others.begin(), others.end());
    const int32_t first = int32_t(contours.size());
    std::vector<std::vector<int32_t>> lists(contours.size());
    for (auto [i, j] : boxpairs(boxes))
        if (i < first && j >= first)
            lists[size_t(i)].push_back(j - first);
    // Ordered by left edge, then top, with the index settling ties, so the order does not depend
    // on how the search delivers its pairs.
    for (std::vector<int32_t> &list : lists)
        std::sort(list.begin(), list.end(), [&](int32_t a, int32_t b) {
            const tfloatrect &ra = others[size_t(a)], &rb = others[size_t(b)];
            return std::tie(ra.Left, ra.Top, a) < std::tie(rb.Left, rb.Top, b);
        });
    return lists;
}

void buildpropertysections(tafile &map, tcheckprogress *progress)
{
    if (!map.gs().hascode())
        return;
    const totdellist &otdels = map.otdels();
    startprogress(progress, "Сечения на подотдели с имоти"_w, otdels.count());
    tsedbfile table(map.name, map.gs().code());
    const std::string key = sectionskey(map);
    // The mark is removed before the table is emptied and set again only after the last contour.
    // If an exception ends the work in between, the half-filled table does not count as built.
    builtsections().erase(key);
    table.zap();

    std::vector<tfileproperty> properties = allproperties(map);
    std::vector<tfloatrect> propertyboxes;
    propertyboxes.reserve(properties.size());
    for (tfileproperty &p : properties) {
        if (p.property.contour->boundsdirty)
            p.property.contour->calcbounds();
        propertyboxes.push_back(p.property.contour->bounds);
    }
    // One flat list across all compartments, in the order of the walk below; the running index
    // there relies on that order.
    std::vector<tfloatrect> contourboxes;
    for (int32_t i = 0; i < otdels.count(); ++i)
        for (tcontour *c = otdels.at(i)->contours; c; c = c->next) {
            c->calcbounds();
            contourboxes.push_back(c->bounds);
        }
    const std::vector<std::vector<int32_t>> meeting = meetingboxes(contourboxes, propertyboxes);

    tcadpropertyservice *service = propertyservice_;
    const double minimum = checktolerances().mincrossarea;
    const tcontour *previous = nullptr;
    std::size_t index = 0;
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel &otdel = *otdels.at(i);
        checkstep(progress, i, otdel.name);
        // The index advances with each contour, so meeting[index] stays the list of this contour.
        for (tcontour *c = otdel.contours; c; c = c->next, ++index) {
            showcontour(progress, otdel, *c);
            // Only the name of the contour just before is compared. If that one lies in another
            // compartment, the lookup below still uses the present compartment and so does not add
            // to the other's row.
            const bool samename = previous && previous->name == c->name;
            previous = c;
            const std::string pod = miktowin(c->name);
            for (int32_t k : meeting[index]) {
                pump(progress);
                tfileproperty &p = properties[size_t(k)];
                const double area = contouroverlapareamin(*c, *p.property.contour, minimum);
                // An overlap exactly at the limit is not recorded.
                if (area <= minpropertyoverlap)
                    continue;
                int32_t masiv = 0, imot = 0;
                propertynumbers(*p.property.contour, masiv, imot);
                double before = 0;
                // A further part of the same sub-compartment adds to the row already there: 120
                // from the first part and 30 from the second leave one row with 150. Only the area
                // changes, since the property's attributes were stored with the first part.
                if (samename && table.getarea(otdel.name, pod, p.property.ekatte, masiv, imot, before)) {
                    table.setarea(otdel.name, pod, p.property.ekatte, masiv, imot, before + area);
                    continue;
                }
                tpropertyrecord record;
                if (service)
                    service->propertyrecord(*p.file, p.property, record);
                tserec row;
                row.init(otdel.name, pod, p.property.ekatte, masiv, imot);
                row.area = area;
                row.vt = record.vt;
                row.vs = record.vs;
                row.ntp = record.ntp;
                row.plost = record.area;
                table.insert(row);
            }
        }
    }
    builtsections().insert(key);
}

namespace
{

// The box fetched for a contour that the box before it does not contain: its
// bounds widened left and right by their height, above and below by their width.
tfloatrect fetchbox(const tfloatrect &bounds)
{
    tfloatrect box = bounds;
    float width = 0, height = 0;
    box.size(width, height);
    // The two measures are crossed on purpose: bounds 100 wide and 40 high become 180 wide and 240
    // high. A narrow contour thus gets a wide margin along its long sides, and neighbours that
    // fall inside need no fetch of their own.
    box.inflate(height, width);
    return box;
}

// The boxes the walk will fetch from the contour at index on, given the box
// it holds, as though no contour were passed over for following one that
// overlapped a parcel with its name.
std::vector<tfloatrect> plannedboxes(const std::vector<tcontour *> &contours, std::size_t index,
                                     tfloatrect box)
{
    std::vector<tfloatrect> boxes;
    for (; index < contours.size(); ++index) {
        const tcontour &c = *contours[index];
        // The same two conditions as in the walk of buildcadastresections. They must change
        // together, or the planned boxes no longer equal those the walk asks for.
        if (skippedname(c) || (!box.isempty() && box.containsrect(c.bounds)))
            continue;
        box = fetchbox(c.bounds);
        boxes.push_back(box);
    }
    return boxes;
}

} // namespace

// Collects all rows in memory and touches the table only when every needed box has been fetched. A
// missing connection or a failed fetch returns false and leaves the earlier rows in place; a map
// without a project code has nothing to build and returns true.
bool buildcadastresections(tafile &map, tcheckprogress *progress)
{
    if (!map.gs().hascode())
        return true;
    tcadastreonline *online = online_;
    std::unique_ptr<tcadastrelayer> layer = online ? online->newlayer(map) : nullptr;
    if (!layer) {
        showmsg("Няма връзка с кадастъра."_w);
        return false;
    }
    const totdellist &otdels = map.otdels();
    startprogress(progress, "Сечения с имоти от КК"_w, otdels.count());
    std::vector<tcontour *> contours;
    for (int32_t i = 0; i < otdels.count(); ++i)
        for (tcontour *c = otdels.at(i)->contours; c; c = c->next) {
            // Bounds must be current before the plan is made, because both the plan and the walk
            // compare them with boxes.
            c->calcbounds();
            contours.push_back(c);
        }
    // The walk goes in contour order and decides every row itself; the plan
    // only lets the layer ask for the boxes ahead while earlier ones are read.
    std::vector<tfloatrect> plan = plannedboxes(contours, 0, {});
    std::size_t planned = 0;
    layer->expect(plan, fetchpixels, fetchpixels);

    const double minimum = checktolerances().mincrossarea;
    tfloatrect box; // empty: the first contour fetches
    tlastname overlapped;
    std::vector<std::unique_ptr<tserec>> rows;
    std::size_t index = 0;
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel &otdel = *otdels.at(i);
        checkstep(progress, i, otdel.name);
        for (tcontour *c = otdel.contours; c; c = c->next, ++index) {
            // A further part is passed over only after an earlier one has overlapped a parcel. If
            // the first part met none, the next is still measured.
            if (skippedname(*c) || overlapped.same(otdel, *c))
                continue;
            showcontour(progress, otdel, *c);
            if (box.isempty() || !box.containsrect(c->bounds)) {
                // The parcels of the previous box are dropped, so the parcel loop below sees only
                // those of the new one.
                layer->clear();
                box = fetchbox(c->bounds);
                // The boxes after a planned one follow from it alone, so the
                // plan holds when the walk meets it later than planned.
                std::size_t at = planned;
                // The search begins after the last box used and compares exactly. With planned at
                // 2 and a match at 4, entries 2 and 3 were not needed and planned becomes 5.
                while (at < plan.size() && !plan[at].equals(box))
                    ++at;
                if (at < plan.size()) {
                    planned = at + 1;
                } else {
                    // The walk has left the plan, so the rest is planned anew from the next
                    // contour. The present box is not in the new plan; the fetch below asks for it
                    // directly.
                    plan = plannedboxes(contours, index + 1, box);
                    planned = 0;
                    layer->expect(plan, fetchpixels, fetchpixels);
                }
                std::string error;
                if (!layer->fetch(box, fetchpixels, fetchpixels, error)) {
                    // Rows without this box's parcels would pass the test on missing data.
                    if (!error.empty())
                        showmsg(std::string("Няма връзка с кадастъра: "_w) + error);
                    return false;
                }
            }
            const std::string pod = miktowin(c->name);
            for (int32_t p = 0; p < layer->parcelcount(); ++p) {
                pump(progress);
                double area = 0;
                if (!layer->overlaparea(p, *c, minimum, area))
                    continue;
                // Remembered before the area is compared with the limit, so even an overlap too
                // small for a row makes the following parts of this name be passed over.
                overlapped.remember(otdel, *c);
                if (area <= minpropertyoverlap)
                    continue;
                tparcelattrs attrs;
                // A parcel whose attributes cannot be had gives no row, but the sub-compartment
                // still counts as having overlapped.
                if (!layer->parcelattrs(p, attrs))
                    continue;
                auto row = std::make_unique<tserec>();
                row->init(otdel.name, pod, attrs.ekatte, vallong(attrs.masiv), vallong(attrs.imot));
                row->area = area;
                row->vt = attrs.vt;
                row->vs = attrs.vs;
                row->ntp = attrs.ntp;
                row->plost = attrs.area;
                rows.push_back(std::move(row));
            }
        }
    }
    // The layer is released once the last parcel has been read; the collected rows hold their own
    // values and no longer need it.
    layer.reset();
    tsedbfile table(map.name, map.gs().code());
    table.zap();
    for (const auto &row : rows)
        table.insert(*row);
    return true;
}

// Works from the rows of the intersection table and does not measure overlaps itself, so the table
// must have been filled beforehand. Each sub-compartment's description is read once and compared
// with every row stored under its name.
void checkpropertysections(tafile &map, tcheckprogress *progress, Terrdbfile &errors)
{
    if (!map.gs().hascode())
        return;
    const totdellist &otdels = map.otdels();
    begincheck(progress, "Тест на сечения с имоти"_w, otdels.count(), errors, {250, 251, 252, 253});
    const std::string &code = map.gs().code();
    tpodbfile pods(map.name, code);
    tzedbfile districts(map.name, code);
    tsedbfile sections(map.name, code);

    // The first file in order that holds the property answers for it.
    std::vector<tfileproperty> properties = allproperties(map);
    // The map points into the vector above, which must not grow or be reordered while the map is
    // in use.
    std::map<tpropertykey, const tfileproperty *> bykey;
    for (const tfileproperty &p : properties) {
        int32_t masiv = 0, imot = 0;
        propertynumbers(*p.property.contour, masiv, imot);
        // emplace leaves an existing key alone, which is what lets the first file win.
        bykey.emplace(keyof(p.property.ekatte, masiv, imot), &p);
    }
    tcadpropertyservice *service = propertyservice_;
    const double minimum = checktolerances().mincrossareaimot;

    tlastname tested;
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel &otdel = *otdels.at(i);
        checkstep(progress, i, otdel.name);
        for (const tcontour *c = otdel.contours; c; c = c->next) {
            if (skippedname(*c) || tested.same(otdel, *c))
                continue;
            // Remembering before the rows are read means that adjoining parts share one test; the
            // table is asked by name, so a second part would repeat the same findings.
            tested.remember(otdel, *c);
            tpodrec rec;
            pods.readrec(otdel.name, c->name, true, rec);
            std::string ekatte, districtname;
            districts.read(rec.zeml, ekatte, districtname);
            ekatte = trimblanks(ekatte);
            const std::string otdelkey = findingotdel(otdel.name), podkey = findingpod(*c);
            const std::unique_ptr<tcollection> rows = sections.readrows(otdel.name, miktowin(c->name));
            for (int32_t r = 0; r < rows->count(); ++r) {
                const tserec &row = *rows->at<tserec>(r);
                // This limit is separate from the one used when the rows were built, so a stored
                // row can still be too small for a finding.
                if (row.area < minimum)
                    continue;
                const std::string rowekatte = trimblanks(row.ekatte);
                if (rowekatte != ekatte)
                    errors.append(
                        terror(250, otdelkey, podkey, 0, 0, 0, 0, 0,
                               rowekatte + "." + std::to_string(row.masiv) + "." + std::to_string(row.imot),
                               {}, {}));
                const auto found = bykey.find(keyof(rowekatte, row.masiv, row.imot));
                // Finding 250 needs only the row. The other three need the property's own record,
                // so a property absent from the loaded files is not tested for them.
                if (found == bykey.end())
                    continue;
                const tfileproperty &p = *found->second;
                p.file->setzeml(p.property.ekatte);
                tpropertyrecord record;
                if (service)
                    service->propertyrecord(*p.file, p.property, record);
                const std::string spara = rowekatte + "." + cadidtext(p.property.contour->name, 0, false);
                // The number carried by the finding is the property's value, not the one in the
                // description; the area is that of the stored overlap.
                const auto finding = [&](int32_t cod, int32_t ipara) {
                    errors.append(terror(cod, otdelkey, podkey, 0, 0, ipara, row.area, 0, spara, {}, {}));
                };
                if (record.vs != rec.vs)
                    finding(251, record.vs);
                if (record.vt != rec.vt)
                    finding(252, record.vt);
                if (!ntpfitsvp(rec.vp, std::to_string(record.ntp)))
                    finding(253, record.ntp);
            }
        }
    }
}

// True only after buildpropertysections has finished for the same map name and project code since
// the program started; rows left from an earlier session do not count.
bool propertysectionsbuilt(const tafile &map)
{
    return map.gs().hascode() && builtsections().count(sectionskey(map)) != 0;
}

// Deletes the properties that no row of the intersection table mentions. All conditions are tested
// before the user is asked, and nothing changes until the answer is yes. Returns true only when
// properties were removed from at least one file.
bool deleteoutsideproperties(tafile &map, tcheckprogress *progress)
{
    tcadpropertyservice *service = propertyservice_;
    if (!service || map.cadastres().count() == 0 || !map.gs().hascode())
        return false;
    // Every property would count as outside the forest without the
    // intersections of the files as they are now.
    if (!propertysectionsbuilt(map)) {
        showmsg("Няма пълни сечения на подотдели с имоти: първо изпълнете \"Тест с имотите\"."_w);
        return false;
    }
    tsedbfile sections(map.name, map.gs().code());
    if (!sections.isactive())
        return false;
    // Rows of every size count here: a property with even a small stored overlap is kept.
    std::set<tpropertykey> covered;
    try {
        db::Table &t = sections.dataset();
        const int ekatte = t.fieldindex("EKATTE"), masiv = t.fieldindex("MASIV"), imot = t.fieldindex("IMOT");
        for (t.first(); !t.eof(); t.next())
            covered.insert(
                keyof(t.asstring(ekatte), int32_t(t.asinteger(masiv)), int32_t(t.asinteger(imot))));
    } catch (const db::Error &e) {
        // A table read only in part would leave covered properties outside.
        showmsg(e.what());
        return false;
    }
    if (covered.empty()) {
        showmsg("Няма сечения на подотдели с имоти: не е изтрит нито един имот."_w);
        return false;
    }
    if (showmsgdlg("Желаете ли да изтрия имотите извън лесо слоя?"_w, mtConfirmation, mbYesNo, 0) != mrYes)
        return false;
    if (progress) {
        progress->setline1("Изтриване на имоти"_w);
        progress->setline2({});
        progress->pump();
    }
    bool deleted = false;
    for (int32_t i = 0; i < map.cadastres().count(); ++i) {
        tafilec &file = *map.cadastres().at(i);
        const std::vector<tcadproperty> properties = service->properties(file);
        // A cut-out belongs to the contour it lies in (its parent lists it): it
        // is never deleted on its own, and goes with a deleted parent unless the
        // forest covers it.
        std::set<const tcontour *> cutouts;
        // Collected over the whole file first, because a cut-out may be listed before the contour
        // it lies in.
        for (const tcadproperty &p : properties)
            if (p.contour)
                cutouts.insert(p.contour->cutouts.begin(), p.contour->cutouts.end());
        // Holds only contours that the service lists as properties, which lets the loop below tell
        // a covered cut-out from an unknown one.
        std::map<const tcontour *, bool> inforest;
        for (const tcadproperty &p : properties)
            if (p.contour) {
                int32_t masiv = 0, imot = 0;
                propertynumbers(*p.contour, masiv, imot);
                inforest[p.contour] = covered.count(keyof(p.ekatte, masiv, imot)) != 0;
            }
        std::vector<tcontour *> outside;
        // The set keeps a contour from being listed twice, while the vector keeps the order in
        // which they were taken.
        std::set<const tcontour *> taken;
        auto take = [&](tcontour *c) {
            if (taken.insert(c).second)
                outside.push_back(c);
        };
        for (const tcadproperty &p : properties) {
            if (!p.contour || cutouts.count(p.contour) || inforest[p.contour])
                continue;
            take(p.contour);
            for (tcontour *cut : p.contour->cutouts)
                if (inforest.count(cut) && !inforest[cut])
                    take(cut);
        }
        // A file with nothing to delete is not handed to the service.
        if (outside.empty())
            continue;
        // The window's marks and the map's current and found elements may be
        // among them.
        map.everythingleaves();
        if (std::find(outside.begin(), outside.end(), map.curcontour) != outside.end())
            map.curcontour = nullptr;
        if (progress) {
            std::string folder, name, extension;
            splitfilename(file.name(), folder, name, extension);
            progress->setline2(std::string("Запазване на "_w) + name + extension);
            progress->pump();
        }
        // The contour pointers gathered for this file are not used after this call; the next file
        // builds its own sets.
        service->removeproperties(file, outside);
        deleted = true;
    }
    return deleted;
}
