// The map file's compartment and hunting-region lists: adding, finding,
// renaming and deleting compartments and sub-compartments.
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"

#include "foundation/strutil.h"
#include "foundation/undo.h"

namespace
{

std::string cut(std::string_view name)
{
    return std::string(name.substr(0, totdel::namecapacity));
}

// The list admits no two names equal without regard to case, so the one
// candidate there is settles an exact lookup.
totdel *findexact(const totdellist &list, std::string_view name)
{
    const int32_t i = list.indexof(name);
    if (i < 0 || list.nameat(i) != name)
        return nullptr;
    return list.at(i);
}

// Compares the names as right-aligned in 10 characters without building the
// padded texts: the reader files every contour through here.
int comparepadded(std::string_view a, std::string_view b)
{
    constexpr std::size_t width = totdel::namecapacity;
    if (a.size() > width || b.size() > width)
        return padleft(a, width).compare(padleft(b, width));
    const std::size_t pa = width - a.size(), pb = width - b.size();
    for (std::size_t i = 0; i < width; ++i) {
        const auto ca = static_cast<unsigned char>(i < pa ? ' ' : a[i - pa]);
        const auto cb = static_cast<unsigned char>(i < pb ? ' ' : b[i - pb]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

void redraw(tmapwindow *window)
{
    if (window)
        window->redraw();
}

} // namespace

totdel *tafile::addotdel(std::string_view name)
{
    auto entry = std::make_unique<totdel>(name);
    entry->mapfile = this;
    if (otdels().add(entry.get()))
        return entry.release();
    // A name differing only in case: the entry already listed takes the
    // contours, so that none is left in an entry the map does not keep.
    return otdels().at(otdels().indexof(entry->name));
}

void tafile::attachotdel(totdel *entry)
{
    if (!entry)
        return;
    entry->mapfile = this;
    otdels().add(entry);
    for (tcontour *c = entry->contours; c; c = c->next)
        linkcutout(c);
}

tlovrajon *tafile::addlovrajon(int32_t region, int32_t subnumber)
{
    auto entry = std::make_unique<tlovrajon>(lovrajonkey(region, subnumber));
    entry->mapfile = this;
    if (lovrajons().add(entry.get()))
        return entry.release();
    return lovrajons().region(lovrajons().indexof(entry->name));
}

totdel *tafile::otdelofcontour(const tcontour *contour) const
{
    if (!contour)
        return nullptr;
    auto holds = [contour](const totdel *entry) {
        for (const tcontour *c = entry->contours; c; c = c->next)
            if (c == contour)
                return true;
        return false;
    };
    // The owner is nearly always the answer; the full walk covers the rest.
    if (totdel *owner = contour->owner) {
        const int32_t i = otdels().indexof(owner->name);
        if (i >= 0 && otdels().at(i) == owner && holds(owner))
            return owner;
    }
    for (int32_t i = 0; i < otdels().count(); ++i)
        if (holds(otdels().at(i)))
            return otdels().at(i);
    return nullptr;
}

bool tafile::findotdel(std::string_view name, totdel *&entry)
{
    totdel *found = findexact(otdels(), cut(name));
    if (!found)
        return false;
    entry = found;
    curotdel = found;
    return true;
}

bool tafile::findotdeltrim(std::string_view name, totdel *&entry) const
{
    const std::string key = cut(name);
    for (int32_t i = 0; i < otdels().count(); ++i)
        if (trimblanks(otdels().at(i)->name) == key) {
            entry = otdels().at(i);
            return true;
        }
    return false;
}

bool tafile::findcontourinotdel(std::string_view pod, const totdel *entry, tcontour *&contour) const
{
    if (!entry)
        return false;
    // Called for every table row against its compartment's list: no copies.
    const std::string_view key = trimmedview(pod.substr(0, std::size_t(totdel::namecapacity)));
    for (tcontour *c = entry->contours; c; c = c->next)
        if (trimmedview(c->name) == key) {
            contour = c;
            return true;
        }
    return false;
}

bool tafile::findlovrajon(int32_t region, int32_t subnumber, tlovrajon *&entry) const
{
    totdel *found = findexact(lovrajons(), lovrajonkey(region, subnumber));
    if (!found)
        return false;
    entry = static_cast<tlovrajon *>(found);
    return true;
}

bool tafile::findpodotdel(std::string_view otdel, std::string_view pod, tcontour *&contour)
{
    totdel *entry = nullptr;
    return findotdel(trimblanks(cut(otdel)), entry) && findcontourinotdel(pod, entry, contour);
}

void tafile::insertcontour(totdel *otdel, tcontour *contour)
{
    if (!otdel || !contour)
        return;
    contour->owner = otdel;
    contour->compartment = otdel->name;
    tcontour *prev = nullptr;
    tcontour *c = otdel->contours;
    // In a chain in name order, every contour before the one put in last
    // comes no later than it: when that one comes no later than the new
    // contour, the walk from the head would pass it, so it starts there.
    if (otdel->ordered && otdel->lastinserted &&
        comparepadded(otdel->lastinserted->name, contour->name) <= 0) {
        prev = otdel->lastinserted;
        c = prev->next;
    }
    for (; c && comparepadded(c->name, contour->name) <= 0; c = c->next)
        prev = c;
    otdel->linkafter(prev, contour);
    otdel->lastinserted = contour;
    markchanged();
}

void tafile::removecontour(tcontour *contour, bool detach)
{
    ++revision;
    totdel *entry = otdelofcontour(contour);
    if (!entry)
        return;
    if (!entry->unlink(contour))
        return;
    forgetcutout(contour);
    --contourcounters().contours;
    errmarkers().forget(contour);
    if (detach)
        detachcontour(*contour);
    // The contour now belongs to whoever removed it.
    if (curcontour == contour)
        curcontour = nullptr;
    leaves(contour);
}

totdel *tafile::deleteotdel(std::string_view name)
{
    totdel *entry = nullptr;
    if (!findotdel(trimblanks(name), entry))
        return nullptr;
    otdels().remove(entry);
    if (curotdel == entry)
        curotdel = nullptr;
    if (curcontour && curcontour->owner == entry)
        curcontour = nullptr;
    for (tcontour *c = entry->contours; c; c = c->next) {
        forgetcutout(c, entry);
        errmarkers().forget(c);
        leaves(c);
    }
    leaves(entry);
    return entry;
}

void tafile::forgetcutout(const tcontour *contour, const totdel *leaving)
{
    if (!contour->parent)
        return;
    auto drop = [&](totdel *entry) {
        bool dropped = false;
        if (entry != leaving)
            for (tcontour *c = entry->contours; c; c = c->next)
                dropped = std::erase(c->cutouts, contour) > 0 || dropped;
        return dropped;
    };
    // The parent's compartment nearly always; the whole map when the parent
    // has been renumbered into another since.
    totdel *entry = nullptr;
    if (findotdeltrim(trimblanks(contour->parent->compartment), entry) && entry && drop(entry))
        return;
    for (int32_t i = 0; i < otdels().count(); ++i)
        drop(otdels().at(i));
}

void tafile::linkcutout(tcontour *contour)
{
    if (!contour->parent)
        return;
    totdel *entry = nullptr;
    tcontour *first = nullptr;
    if (!findotdeltrim(trimblanks(contour->parent->compartment), entry) || !entry ||
        !findcontourinotdel(contour->parent->subcompartment, entry, first) || !first)
        return;
    for (tcontour *q = first; q && q->name == first->name; q = q->next)
        if (std::find(q->cutouts.begin(), q->cutouts.end(), contour) != q->cutouts.end())
            return;
    contour->calcbounds();
    for (tcontour *q = first; q && q->name == first->name; q = q->next) {
        q->calcbounds();
        if (q != contour && contourinside(*contour, *q)) {
            q->cutouts.push_back(contour);
            return;
        }
    }
}

void tafile::renameotdel(std::string_view oldname, std::string_view newname)
{
    totdel *entry = nullptr;
    if (!findotdel(oldname, entry))
        return;
    const std::string name = trimblanks(newname).substr(0, totdel::namecapacity);
    // Another compartment of the new name (case ignored) would leave this one
    // outside the list, its contours lost on saving: the rename is refused.
    const int32_t clash = otdels().indexof(name);
    if (clash >= 0 && otdels().at(clash) != entry)
        return;
    otdels().remove(entry);
    entry->name = name;
    otdels().add(entry);
    for (tcontour *c = entry->contours; c; c = c->next)
        c->compartment = name;
    markchanged();
    redraw(owner);
}

void tafile::renamepodotdel(std::string_view otdel, std::string_view pod, std::string_view newpod)
{
    movepodotdel(otdel, pod, otdel, newpod);
}

bool tafile::movepodotdel(std::string_view otdel, std::string_view pod, std::string_view newotdel,
                          std::string_view newpod)
{
    totdel *source = nullptr;
    tcontour *first = nullptr;
    if (!findotdel(trimblanks(cut(otdel)), source) || !findcontourinotdel(pod, source, first))
        return false;
    // Taken from the chain that holds them before the target is looked up:
    // finding the target makes it the current compartment.
    const std::string_view key = trimmedview(pod.substr(0, std::size_t(totdel::namecapacity)));
    std::vector<tcontour *> parts;
    for (tcontour *c = source->contours; c; c = c->next)
        if (trimmedview(c->name) == key)
            parts.push_back(c);
    for (tcontour *c : parts)
        source->unlink(c);
    totdel *target = nullptr;
    if (!findotdel(trimblanks(cut(newotdel)), target))
        target = addotdel(trimblanks(cut(newotdel)));
    const std::string name = trimblanks(newpod).substr(0, tcontour::namecapacity);
    for (tcontour *c : parts) {
        c->name = name;
        insertcontour(target, c);
    }
    markchanged();
    redraw(owner);
    return true;
}

void tafile::deletepodotdel(std::string_view otdel, std::string_view pod)
{
    tcontour *contour = nullptr;
    if (!findpodotdel(otdel, pod, contour))
        return;
    undo().clear();
    const std::string key = trimblanks(cut(pod));
    while (contour && trimblanks(contour->name) == key) {
        tcontour *following = contour->next;
        removecontour(contour, true);
        // Nobody gets them back from here: kept, they would only leak.
        delete contour;
        contour = following;
    }
    redraw(owner);
}

bool tafile::dropotdel(std::string_view name)
{
    totdel *entry = nullptr;
    if (!findotdel(trimblanks(name), entry))
        return false;
    undo().clear();
    // The lines must not keep pointing at contours that are gone.
    while (tcontour *contour = entry->contours) {
        removecontour(contour, true);
        delete contour;
    }
    std::unique_ptr<totdel> dropped(deleteotdel(name));
    markchanged();
    return dropped != nullptr;
}
