/*
 * Renumbers compartments and subcompartments, sets the parent names of a contour and merges two
 * neighbouring contours of one compartment. A merge goes in two stages: mergedring builds the new
 * ring without touching the map, and mergepodotdeli then puts it in place of the two old contours
 * and frees them. Renumbering and merging clear the undo history once they succeed, while a
 * refused call leaves both map and history alone.
 */
#include "mapdoc/edit/numbering.h"

#include "foundation/strutil.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"

#include <algorithm>
#include <string>

namespace
{
// Blanks go before the cut, so leading ones do not use up the capacity.
std::string name10(std::string_view text)
{
    return trimblanks(text).substr(0, std::size_t(tcontour::namecapacity));
}

// The index of the line in the ring, or -1; rings are short.
int32_t indexofline(const tcontour &contour, const tline *line)
{
    for (int32_t i = 0; i < contour.ringcount(); ++i)
        if (contour.ringline(i) == line)
            return i;
    return -1;
}

// Relies on the line's own list of contours, so a contour its lines do not list shares nothing. A
// link without a line counts as not shared.
bool shared(const tline *line, const tcontour &other)
{
    return line && line->usedbycontour(&other);
}

// The contour whose cut-out list holds the contour: found by its parent's names.
tcontour *parentof(tafile &map, const tcontour &contour)
{
    // The parent's names only lead to the compartment; the contour itself is recognised by its
    // address in a cut-out list.
    if (!contour.parent)
        return nullptr;
    totdel *entry = nullptr;
    if (!map.findotdel(contour.parent->compartment, entry) || !entry)
        return nullptr;
    for (tcontour *c = entry->contours; c; c = c->next)
        if (std::find(c->cutouts.begin(), c->cutouts.end(), &contour) != c->cutouts.end())
            return c;
    return nullptr;
}
} // namespace

tnumbering renumberotdel(tafile &map, totdel &entry, std::string_view name)
{
    const std::string newname = trimblanks(name).substr(0, std::size_t(totdel::namecapacity));
    if (newname.empty() || newname == trimblanks(entry.name))
        return tnumbering::unchanged;
    totdel *other = nullptr;
    // Finding the entry itself under the new name is no clash.
    if (map.findotdel(newname, other) && other != &entry)
        return tnumbering::exists;
    map.renameotdel(entry.name, newname);
    map.curotdel = &entry;
    // Renumbering is no item of the history: the items before it would give
    // back a map under numbers it no longer has.
    map.undo().clear();
    return tnumbering::changed;
}

tnumbering renumberpodotdel(tafile &map, tcontour &contour, std::string_view otdel, std::string_view pod)
{
    const std::string newotdel = name10(otdel), newpod = name10(pod);
    if (newotdel.empty() || newpod.empty() ||
        (newotdel == trimblanks(contour.compartment) && newpod == trimblanks(contour.name)))
        return tnumbering::unchanged;
    // The new compartment is looked up before the contour is unlinked, so a missing one leaves the
    // contour in its old chain.
    totdel *entry = contour.owner;
    if (newotdel != trimblanks(contour.compartment)) {
        entry = nullptr;
        if (!map.findotdel(newotdel, entry) || !entry)
            return tnumbering::missing;
    }
    // Its lines keep listing it: only the compartment's chain changes.
    if (contour.owner)
        contour.owner->unlink(&contour);
    contour.name = newpod;
    map.insertcontour(entry, &contour);
    map.curcontour = &contour;
    // As for a compartment: the history starts anew.
    map.undo().clear();
    return tnumbering::changed;
}

void setoutsidenumber(tafile &map, tcontour &contour, std::string_view otdel, std::string_view pod)
{
    const std::string o = name10(otdel), p = name10(pod);
    // Both names are needed: "12" with a blank second name removes the parent. Where there was
    // none to remove, the map is not marked changed.
    if (!o.empty() && !p.empty()) {
        if (!contour.parent)
            contour.parent = std::make_unique<tparentref>();
        contour.parent->compartment = o;
        contour.parent->subcompartment = p;
    } else if (contour.parent) {
        contour.parent.reset();
    } else {
        return;
    }
    map.markchanged();
}

tmergecheck checkmerge(const tcontour &p, const tcontour &q)
{
    if (p.owner != q.owner)
        return tmergecheck::otherotdel;
    if (&p == &q)
        return tmergecheck::same;
    // The trial ring is built in full and dropped, so notadjacent also covers an empty ring and a
    // p whose every line is shared.
    return mergedring(p, q) ? tmergecheck::ok : tmergecheck::notadjacent;
}

std::unique_ptr<tcontour> mergedring(const tcontour &p, const tcontour &q)
{
    const int32_t n = p.ringcount(), m = q.ringcount();
    if (n == 0 || m == 0 || &p == &q)
        return nullptr;
    // Neighbours of equal orientation run along their common line in opposite directions, so q is
    // walked forwards; otherwise it is walked backwards.
    const int dir = p.orientation == q.orientation ? 1 : -1;
    int32_t first = -1;
    for (int32_t i = 0; i < n && first < 0; ++i)
        if (shared(p.ringline(i), q))
            first = i;
    if (first < 0)
        return nullptr;
    // Moves on to the first line after a shared run that belongs to p alone. Starting in the
    // middle of p's own lines would make the closing test at the end miss it.
    int32_t start = first;
    do {
        start = (start + 1) % n;
        if (start == first)
            return nullptr; // every line of p is shared
    } while (shared(p.ringline(start), q));

    // The attributes come from p alone, so the order of the arguments matters.
    auto r = std::make_unique<tcontour>();
    r->compartment = p.compartment;
    r->name = p.name;
    r->strip = p.strip;
    r->arealabel = p.arealabel;
    r->ownership = p.ownership;
    r->territory = p.territory;
    r->use = p.use;
    r->unit = p.unit;
    r->classchar = p.classchar;
    r->contourkind = p.contourkind;
    r->contourlevel = p.contourlevel;
    r->exchangenumber = p.exchangenumber;
    r->sparelong1 = p.sparelong1;
    r->sparelong2 = p.sparelong2;
    r->sparelong3 = p.sparelong3;
    r->labelx = p.labelx;
    r->labely = p.labely;
    if (p.parent)
        r->parent = std::make_unique<tparentref>(*p.parent);

    // With p = a, b, s and q = s, c, d of equal orientation, the walk starts at a, takes a and b,
    // meets s, finds it in q and takes c and d. Back at s it steps past it in p to a, the start,
    // and returns a, b, c, d.
    int32_t i = start;
    // Each turn leaves p once and comes back: at most one turn per link of p.
    for (int32_t turns = 0; turns <= n; ++turns) {
        for (int32_t walked = 0; !shared(p.ringline(i), q); i = (i + 1) % n) {
            if (++walked > n)
                return nullptr;
            r->appendlink(p.ringline(i), !p.ringreversed(i));
        }
        int32_t j = indexofline(q, p.ringline(i));
        if (j < 0)
            return nullptr;
        // The second remainder keeps a backward step in range: from 0 with m = 4, -1 becomes 3.
        j = ((j + dir) % m + m) % m;
        for (int32_t walked = 0; !shared(q.ringline(j), p); j = ((j + dir) % m + m) % m) {
            if (++walked > m)
                return nullptr;
            // Walking q backwards also flips the direction of each of its links.
            const bool forward = !q.ringreversed(j);
            r->appendlink(q.ringline(j), dir > 0 ? forward : !forward);
        }
        i = indexofline(p, q.ringline(j));
        if (i < 0)
            return nullptr;
        i = (i + 1) % n;
        if (i == start)
            return r;
    }
    return nullptr;
}

tcontour *mergepodotdeli(tafile &map, tcontour *p, tcontour *q, std::unique_ptr<tcontour> merged,
                         std::string_view name, float labelx, float labely)
{
    // On refusal the merged ring is freed with its pointer, and p and q stay in the map.
    if (!p || !q || !merged || !p->owner)
        return nullptr;
    totdel *entry = p->owner;
    tcontour *r = merged.release();
    r->name = name10(name);
    r->labelx = labelx;
    r->labely = labely;
    // Both holes move to the merged ring; a parent listing p or q lists it instead.
    for (tcontour *old : {p, q}) {
        r->cutouts.insert(r->cutouts.end(), old->cutouts.begin(), old->cutouts.end());
        if (tcontour *parent = parentof(map, *old)) {
            // The merged ring takes its parent names from p, so it joins only the cut-out list
            // that held p; a parent of both lists it once.
            std::erase(parent->cutouts, old);
            if (old == p)
                parent->cutouts.push_back(r);
        }
    }
    for (tcontour *old : {p, q}) {
        map.removecontour(old, true);
        if (map.foundelement == old)
            map.foundelement = nullptr;
    }
    // Until now no line listed the merged ring; without this, shared would not see its common
    // lines in a later merge.
    for (const tlinelink &link : r->ring())
        if (link.line)
            link.line->addcontour(r);
    map.insertcontour(entry, r);
    map.curotdel = entry;
    map.curcontour = r;
    r->calcarea();
    r->calcbounds();
    // Items of the history may refer to p or q, which are freed now.
    map.undo().clear();
    map.markchanged();
    delete p;
    delete q;
    return r;
}
