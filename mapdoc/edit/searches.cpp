/*
 * Walks the map's element lists to find the line nearest to a point, on the screen or in map
 * units, and to count texts, lines and signs. It also rebuilds the contours' cut-out lists from
 * the parent names they carry, lists the points of a sub-compartment, centres the window and
 * removes KML files. Two functions leave a result in the map besides what they return:
 * findnearestline sets foundcadastre and fillpointgrid sets curcontour.
 */
#include "mapdoc/edit/searches.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/files.h"
#include "foundation/realcanvas.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/contourpaint.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/shellsvc.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace
{
// Line styles that the picking leaves out unless "plotel" is on.
constexpr uint8_t styleunpicked1 = 12;
constexpr uint8_t styleunpicked2 = 23;
} // namespace

// The map's own visible line types are searched first, then the cadastre files that are shown. The
// position and segment are written only on a hit; otherwise the caller's values stay.
bool tafile::findnearestline(trealcanvas &canvas, float x, float y, float &nx, float &ny, int32_t &segment,
                             double &distance, tline *&line)
{
    line = nullptr;
    const bool plotel = shellsettings().plotel;
    tnearest best;
    best.distance = tline::nothing;
    for (int t = 0; t < linetypes; ++t) {
        const tlinetype &type = ::linetypes()[std::size_t(t)];
        const tlinebucket &bucket = lines(uint8_t(t));
        if (!type.visible || !bucket.head)
            continue;
        if (!plotel && (type.kind == styleunpicked1 || type.kind == styleunpicked2))
            continue;
        // best and line are handed on from type to type, so one running result goes through all
        // the buckets.
        nearestonscreen(bucket.head, canvas, x, y, best, line);
    }
    distance = best.distance;
    if (line) {
        nx = best.x;
        ny = best.y;
        segment = best.segment;
    }
    // Reset on each search, so a pointer found here afterwards means that the line belongs to that
    // cadastre file and not to this map.
    foundcadastre = nullptr;
    if (shellsettings().cadastreisvisible)
        for (int32_t i = 0; i < cadastres().count(); ++i) {
            tafilec *file = cadastres().at(i);
            if (!file->shown())
                continue;
            float cx = 0, cy = 0;
            int32_t cseg = -1;
            double cdist = tline::nothing;
            tline *cline = nullptr;
            // Only a strictly smaller distance wins: with an own line at 5 and cadastre lines at 3
            // and 4, the one at 3 is taken, and on a tie the earlier find stays.
            if (file->findline(canvas, x, y, cx, cy, cseg, cdist, cline) && cline && cdist < distance) {
                distance = cdist;
                line = cline;
                nx = cx;
                ny = cy;
                segment = cseg;
                foundcadastre = file;
            }
        }
    return line != nullptr;
}

double tafile::nearestlinepoint(float x, float y, float &nx, float &ny, int32_t &segment, tline *&line)
{
    double distance = tline::nothing;
    segment = -1;
    line = nullptr;
    for (int t = 0; t < linetypes; ++t) {
        // The "plotel" setting and the visibility of a type play no part here: type 1 and the
        // first unpicked style are left out in any case, the second style is searched.
        if (t == 1 || ::linetypes()[std::size_t(t)].kind == styleunpicked1)
            continue;
        for (tline *l = lines(uint8_t(t)).head; l; l = l->next) {
            // The tolerance shrinks to the nearest distance found so far.
            const tnearest n = l->nearestwithin(x, y, float(distance));
            // Of lines equally near, the first one met is kept. Without a hit the function returns
            // tline::nothing, with line null and segment -1.
            if (n.distance < distance) {
                distance = n.distance;
                line = l;
                nx = n.x;
                ny = n.y;
                segment = n.segment;
            }
        }
    }
    return distance;
}

int32_t tafile::textcount() const
{
    int32_t n = 0;
    for (int t = 0; t < texttypecount; ++t)
        n += int32_t(texts(uint8_t(t)).count());
    return n;
}

int32_t tafile::linecount() const
{
    int32_t n = 0;
    for (int t = 0; t < linetypes; ++t)
        for (const tline *l = lines(uint8_t(t)).head; l; l = l->next)
            ++n;
    return n;
}

int32_t tafile::signcount() const
{
    int32_t n = 0;
    for (int32_t s = 0; s < signnumbers; ++s)
        n += int32_t(signs(s).count());
    return n;
}

void tafile::linkinnercontours()
{
    // All lists are emptied before the first link is made, as the pass below only appends: a
    // second run would otherwise list each cut-out twice.
    for (int32_t i = 0; i < otdels().count(); ++i)
        for (tcontour *c = otdels().at(i)->contours; c; c = c->next)
            c->cutouts.clear();

    for (int32_t i = 0; i < otdels().count(); ++i)
        for (tcontour *p = otdels().at(i)->contours; p; p = p->next) {
            if (!p->parent)
                continue;
            const tparentref &parent = *p->parent;
            totdel *entry = nullptr;
            tcontour *first = nullptr;
            if (!findotdel(parent.compartment, entry) || !entry ||
                !findcontourinotdel(parent.subcompartment, entry, first) || !first) {
                // A parent name that leads nowhere is shown to the user; that cut-out stays
                // unlinked and the rest go on.
                showmsg(parent.compartment + "/" + miktowin(parent.subcompartment));
                continue;
            }
            p->calcbounds();
            // The first part of the parent that holds the cut-out takes it.
            for (tcontour *q = first; q && q->name == first->name; q = q->next) {
                // The parts of a sub-compartment follow each other under one name, so the walk
                // ends at the first other name. The test against p keeps a contour from becoming
                // its own cut-out.
                q->calcbounds();
                if (q != p && contourinside(*p, *q)) {
                    q->cutouts.push_back(p);
                    break;
                }
            }
        }
}

void tafile::fillpointgrid(std::string_view otdel, std::string_view pod, bool geographic, tpointsgrid &grid)
{
    // A contour without a polygon lists nothing.
    resetpointsgrid(grid);
    otdel = otdel.substr(0, 10);
    pod = pod.substr(0, 10);
    tcontour *contour = nullptr;
    const bool found = findpodotdel(otdel, pod, contour) && contour;
    // Set to null as well when the name is not found, so no earlier contour stays current beside
    // an empty grid.
    curcontour = found ? contour : nullptr;
    if (!found)
        return;
    contour->pointsgrid(grid, csystem, geographic, true, originy, originx);
    showpodotdel(otdel, pod, false);
}

void tafile::zoomto(float halfsize, float x, float y)
{
    if (!owner)
        return;
    // A half size of 50 at (100, 200) shows 50..150 by 150..250; 0 or less keeps the zoom and only
    // centres.
    if (halfsize > 0)
        owner->zoomrect(floatrect(x - halfsize, y - halfsize, x + halfsize, y + halfsize));
    if (trealcanvas *canvas = owner->canvas())
        canvas->centreon(x, y);
    owner->redraw();
}

namespace
{
bool iskmlname(const std::string &name)
{
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    // The cast matters: tolower is undefined for a negative char, which a non-ASCII file name can
    // hold.
    for (char &c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".kml";
}
} // namespace

void kmlcleanup()
{
    if (!kmlwritten() || kmlfolder().empty())
        return;
    namespace fs = std::filesystem;
    const fs::path folder = nativepath(kmlfolder());
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return;
    for (const fs::directory_entry &entry : it) {
        const std::string name = entry.path().filename().string();
        // The dot test also turns away a file named just ".kml", which iskmlname accepts.
        if (!iskmlname(name) || name.front() == '.')
            continue;
        // Only plain files: no folders, links or write-protected files.
        const fs::file_status status = entry.symlink_status(error);
        if (error || status.type() != fs::file_type::regular)
            continue;
        if ((status.permissions() & fs::perms::owner_write) == fs::perms::none)
            continue;
        fs::remove(entry.path(), error);
    }
    // The folder goes when nothing else is left in it.
    fs::remove(folder, error);
    // With the name cleared, a second call returns at once.
    kmlfolder().clear();
}
