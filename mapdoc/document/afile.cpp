/*
 * Files lines, texts and fraction labels into buckets by type, takes them out again, and derives
 * extents, label points and net areas from what is filed. Filing stores the type in the element,
 * because removal uses it to pick the bucket. Removal disposes of nothing: it unlinks the element,
 * clears the map's own pointers to it and tells the watchers. Release works in a fixed order
 * instead: watchers, undo history, elements, and only then the point store that the lines keep
 * their points in.
 */
#include "mapdoc/document/afile.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/pointstore.h"
#include "foundation/pump.h"
#include "foundation/realcanvas.h"
#include "foundation/strutil.h"
#include "foundation/undo.h"
#include "geodesy/coords.h"
#include "geodesy/csystem.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/raster/rasterlist.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/layersvc.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/ini/inifile.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

namespace
{
// The counters lie outside the map object, so building or releasing any map sets them back for
// whatever other map is open.
void resetcounters()
{
    linecounters().reset();
    contourcounters().reset();
}

// The companion of the map: its name with another extension.
std::string companionname(const std::string &mapname, std::string_view extension)
{
    // Only the last extension is replaced: "a.b.map" gives "a.b.ini", and a name without an
    // extension gets one added.
    std::filesystem::path p(mapname);
    p.replace_extension(extension);
    return p.string();
}

// Names are at most 10 characters in the compartment lists.
std::string cut10(std::string_view name)
{
    return std::string(name.substr(0, 10));
}
} // namespace

bool ttextbucket::unlink(ttext *text)
{
    // A singly linked list can erase only after a known node, so prev trails one step behind;
    // starting before the first node lets the head be removed like any other.
    auto prev = texts_.before_begin();
    for (auto it = texts_.begin(); it != texts_.end(); prev = it++)
        if (*it == text) {
            texts_.erase_after(prev);
            return true;
        }
    return false;
}

void ttextbucket::clear()
{
    while (!texts_.empty()) {
        ttext *t = texts_.front();
        // The pointer leaves the list before its text is disposed of, so the list does not hold a
        // freed text at any step.
        texts_.pop_front();
        disposetext(t);
    }
}

std::size_t ttextbucket::count() const
{
    return std::size_t(std::distance(texts_.begin(), texts_.end()));
}

tafile::tafile(tmapwindow *window)
    : owner(window), name(newname), gs_("  "), otdels_(std::make_unique<totdellist>()),
      lovrajons_(std::make_unique<tlovrajonlist>()),
      undo_(std::make_unique<tundohistory>(shellsettings().undocapacity)),
      points_(std::make_unique<tpointstore>()), rasters_(std::make_unique<trasterlist>(this)),
      cadastres_(std::make_unique<tafileccollection>()), errmarkers_(std::make_unique<terrmarkerlist>())
{
    extents.init(0, 0, 5000, 5000);
    // Read by index, the two arrays give the corners (0, 0), (0, 5000), (5000, 5000) and (5000, 0)
    // of the default extents.
    refx = {0, 0, 5000, 5000};
    refy = {0, 5000, 5000, 0};
    lastview = extents;
    resetcounters();
    if (layerobjects().titleblock)
        titleblock_ = layerobjects().titleblock();
}

tafile::~tafile()
{
    // Must come before the release, which frees the raster list and the error markers written
    // here.
    writecompanions();
    loaded = 0;
    releaseall();
}

// A name such as "work/noname" counts as never filed, while "noname.map" gets its companions,
// because the comparison includes the extension.
void tafile::writecompanions()
{
    // A map that never had a file has no place for its companions, also when
    // its placeholder name was made absolute on the way.
    if (name == newname || std::filesystem::path(name).filename() == newname)
        return;
    try {
        ini::IniFile file(companionname(name, ".ini"));
        rasters_->saveini(file);
        std::string error;
        file.save(error);
    } catch (...) {
        // The raster list is a convenience; its loss must not stop the release.
    }
    saveerrmarkers(*this);
}

void tafile::watch(telementwatcher *watcher)
{
    // Null and repeated registrations are ignored, so a watcher hears each event once and one
    // unwatch call is enough.
    if (watcher && std::find(watchers_.begin(), watchers_.end(), watcher) == watchers_.end())
        watchers_.push_back(watcher);
}

void tafile::unwatch(telementwatcher *watcher)
{
    std::erase(watchers_, watcher);
}

// Expects an element that is already out of its bucket but not yet freed. The map's own pointers
// are cleared before the watchers are told, so a watcher that reads them does not find the leaving
// element there.
void tafile::leaves(const tgobject *element)
{
    if (!element)
        return;
    if (curotdel == element)
        curotdel = nullptr;
    if (curcontour == element)
        curcontour = nullptr;
    if (foundelement == element)
        foundelement = nullptr;
    if (foundline == element)
        foundline = nullptr;
    if (foundsign == element)
        foundsign = nullptr;
    if (foundfraction == element)
        foundfraction = nullptr;
    if (foundtext == element)
        foundtext = nullptr;
    tellwatchers([&](telementwatcher &w) { w.elementleaves(*this, element); });
}

// Only tells the watchers. The map's current and found pointers stay as they are, so a caller
// about to free elements has to clear those itself, as releaseall does.
void tafile::everythingleaves()
{
    tellwatchers([&](telementwatcher &w) { w.everythingleaves(*this); });
}

void tafile::tellwatchers(const std::function<void(telementwatcher &)> &tell)
{
    // A copy: a watcher may stop watching while it is told. The owner window
    // hears whether or not it watches.
    const std::vector<telementwatcher *> watchers = watchers_;
    if (owner && std::find(watchers.begin(), watchers.end(), owner) == watchers.end())
        tell(*owner);
    // The round runs over the copy, so a watcher taken off the list meanwhile is still told and
    // has to outlive the round.
    for (telementwatcher *w : watchers)
        tell(*w);
}

// Afterwards the lists, the point store and the undo history are null, so accessors that
// dereference them, such as otdels() or points(), must not be called unless new ones are put in
// place.
void tafile::releaseall()
{
    // Whatever holds an element lets go before anything is freed.
    everythingleaves();
    // Edit commands may hold elements whose links point into the map: they go first.
    undo_.reset();
    curotdel = nullptr;
    curcontour = nullptr;
    foundelement = nullptr;
    foundline = nullptr;
    foundsign = nullptr;
    foundfraction = nullptr;
    foundtext = nullptr;
    curcadastre = nullptr;
    foundcadastre = nullptr;
    blocks_.disposeall();
    blockdefs_.disposeall();
    lovrajons_.reset();
    otdels_.reset();
    gs_.closetables();
    for (tlinebucket &bucket : lines_) {
        for (tline *line = bucket.head; line;) {
            // The link is read before the line is disposed of, since it lives inside the line.
            tline *next = line->next;
            disposeline(line);
            line = next;
        }
        bucket = tlinebucket{};
    }
    for (ttextbucket &bucket : texts_)
        bucket.clear();
    for (tbucket<tsign> &bucket : signs_)
        bucket.clear();
    for (tbucket<tdrob> &bucket : fractions_)
        bucket.clear();
    points_.reset();
    rasters_.reset();
    cadastres_.reset();
    errmarkers_.reset();
    resetcounters();
}

void tafile::insertline(tline *line, uint8_t linetype)
{
    line->linetype = linetype;
    line->deleted = 0;
    // An 8-bit type cannot exceed the 256 buckets, so no range check is needed. The extents only
    // grow here and removeline does not shrink them; calcextents finds the true ones again.
    lines_[linetype].insert(line);
    extents.unionwith(line->bounds);
    markchanged();
}

void tafile::removeline(tline *line)
{
    // A line that is not in its bucket changes nothing: no new revision, no unsaved flag and no
    // word to the watchers.
    if (!lines_[line->linetype].remove(line))
        return;
    line->deleted = 1;
    markchanged();
    leaves(line);
}

bool tafile::inserttext(ttext *text, uint8_t type)
{
    // The revision advances even when the type is refused; that costs a needless rebuild of
    // derived data but cannot leave it stale. A refused text stays the caller's.
    ++revision;
    if (type >= texttypecount)
        return false;
    texts_[type].pushfront(text);
    text->settexttype(type);
    return true;
}

void tafile::removetext(ttext *text)
{
    ++revision;
    if (texts_[text->texttype()].unlink(text))
        leaves(text);
}

bool tafile::insertfraction(tdrob *label, uint8_t kind)
{
    ++revision;
    if (kind >= fractionkinds)
        return false;
    // Both offsets must be below 0.5 for a duplicate: with equal texts, a label at (100.25,
    // 200.25) is refused beside one at (100, 200), while one at (100.5, 200) is accepted.
    for (const tdrob &d : fractions_[kind])
        if (d.numerator() == label->numerator() && d.denominator() == label->denominator() &&
            std::fabs(d.x() - label->x()) < 0.5f && std::fabs(d.y() - label->y()) < 0.5f)
            return false;
    fractions_[kind].pushfront(label);
    label->setdrobtype(kind);
    return true;
}

void tafile::removefraction(tdrob *label)
{
    ++revision;
    // The kind is checked before it is used as an index, as a label that was never filed may carry
    // one out of range.
    if (label->drobtype() < fractionkinds && fractions_[label->drobtype()].unlink(label))
        leaves(label);
}

int32_t tafile::otdelcount() const
{
    return otdels_->count();
}

int32_t tafile::contourcount() const
{
    int32_t n = 0;
    // Each part of a sub-compartment counts separately; hunting contours are held in another list
    // and are not counted.
    for (int32_t i = 0; i < otdels_->count(); ++i)
        for (const tcontour *c = otdels_->at(i)->contours; c; c = c->next)
            ++n;
    return n;
}

bool tafile::findpodotdeltrim(std::string_view otdel, std::string_view pod, tcontour *&contour) const
{
    contour = nullptr;
    totdel *entry = nullptr;
    // The name is cut before it is trimmed, so leading blanks use up some of the ten characters.
    if (!findotdeltrim(trimblanks(cut10(otdel)), entry))
        return false;
    return findcontourinotdel(pod, entry, contour);
}

void tafile::showpodotdel(std::string_view otdel, std::string_view pod, bool force)
{
    if (!pod.empty()) {
        // When the current contour already bears the wanted names the search is skipped, so the
        // chosen part stays current where several parts share a name.
        const bool current = curcontour && curotdel && trimblanks(curotdel->name) == trimblanks(otdel) &&
                             trimblanks(curcontour->name) == trimblanks(pod);
        if (!current) {
            tcontour *found = nullptr;
            findpodotdel(otdel, pod, found);
            curcontour = found;
        }
        if (curcontour && owner)
            owner->showbynumber(std::string(otdel), std::string(pod), force);
        return;
    }
    // Without a sub-compartment name the whole compartment is shown, and the current contour is
    // left alone.
    bool current = curotdel && trimblanks(curotdel->name) == trimblanks(otdel);
    if (!current) {
        totdel *entry = nullptr;
        current = findotdel(otdel, entry);
    }
    if (current && owner)
        owner->showbynumber(std::string(otdel), std::string(), force);
}

void tafile::showhuntcontour(int32_t region, int32_t subnumber, int32_t ground, int32_t contour, bool force)
{
    // An unknown region or contour leaves the current contour as it was; it is replaced only once
    // the search has succeeded.
    tlovrajon *entry = nullptr;
    if (!findlovrajon(region, subnumber, entry))
        return;
    thuntcontour *found = entry->findcontour(ground, contour);
    if (!found)
        return;
    curcontour = found;
    if (owner)
        owner->showcurcontour(force);
}

tafilec *tafile::findcadastre(std::string_view filename) const
{
    // Case is ignored by the Windows-1251 rules, Cyrillic letters included. Only the wanted name
    // is trimmed; the stored one is compared with its blanks.
    const std::string wanted = cp1251::uppercase(trimblanks(filename));
    for (int32_t i = 0; i < cadastres_->count(); ++i)
        if (cp1251::uppercase(cadastres_->at(i)->name()) == wanted)
            return cadastres_->at(i);
    return nullptr;
}

void tafile::removecadastre(std::string_view filename)
{
    tafilec *file = findcadastre(filename);
    if (!file)
        return;
    // All references go before the file is removed, because the comparisons and the watchers need
    // it still alive.
    if (curcadastre == file)
        curcadastre = nullptr;
    if (foundcadastre == file)
        foundcadastre = nullptr;
    // Its contours may be marked or found.
    everythingleaves();
    cadastres_->remove(file);
    if (owner)
        owner->redraw();
}

bool tafile::setcadastrevisible(std::string_view filename, bool visible)
{
    tafilec *file = findcadastre(filename);
    if (!file)
        return false;
    const bool old = file->shown();
    file->setshown(visible);
    if (old != visible && owner)
        owner->redraw();
    // False means either that the file was hidden or that it does not exist; a caller that must
    // tell these apart has to use findcadastre.
    return old;
}

void tafile::calcextents()
{
    // The rectangle starts inside out so that the first point sets all four sides. With no texts,
    // signs or line points it stays inside out, which a caller can recognise by Left being greater
    // than Right.
    extents.init(1e30f, 1e30f, -1e30f, -1e30f);
    for (const ttextbucket &bucket : texts_)
        for (const ttext *t : bucket)
            extents.extend(t->x(), t->y());
    for (const tbucket<tsign> &bucket : signs_)
        for (const tsign &s : bucket)
            extents.extend(s.x(), s.y());
    for (const tlinebucket &bucket : lines_)
        for (const tline *line = bucket.head; line; line = line->next)
            for (int32_t i = line->firstpoint; i <= line->lastpoint && line->pointcount() > 0; ++i) {
                const tfloatpoint p = line->pointat(i);
                extents.extend(p.x, p.y);
            }
}

void tafile::scaletexts(float scale)
{
    // Works from the unscaled width and height, so repeated calls do not build up: a width of 3 at
    // scale 5000 gives 15 each time. Texts without a style of their own are skipped.
    for (ttext *t : texts_[0])
        if (ttextstyle *style = t->ownstyle()) {
            style->swidth = style->width * scale / 1000;
            style->sheight = style->height * scale / 1000;
        }
}

void tafile::calclabelpoints()
{
    for (int32_t i = 0; i < otdels_->count(); ++i)
        for (tcontour *c = otdels_->at(i)->contours; c; c = c->next) {
            // The bounds are kept: the checks that follow test against them.
            c->calcbounds();
            // Lets waiting messages through during a long run. Their handlers run in the middle of
            // this walk, so they must not free the contour it stands on.
            pumpmessages();
        }
}

// The passes depend on their order: every gross area and bounds must be ready before cut-outs are
// deducted, and the tables need the net areas after that. Since the first pass starts the net
// areas afresh, a second call does not deduct anything twice.
void tafile::calcareas(bool write)
{
    // Gross areas; the net area starts equal to the area.
    for (int32_t i = 0; i < otdels_->count(); ++i)
        for (tcontour *c = otdels_->at(i)->contours; c; c = c->next) {
            c->closed = c->calcarea() ? 1 : 0;
            // The containment tests below read the bounds and the inner point.
            if (c->boundsdirty)
                c->calcbounds();
        }

    // Cut-outs leave the contour they lie in; of several parts of the parent's
    // name, the first that holds the cut-out.
    for (int32_t i = 0; i < otdels_->count(); ++i)
        for (tcontour *c = otdels_->at(i)->contours; c; c = c->next) {
            if (!c->parent)
                continue;
            tcontour *p = nullptr;
            if (!findpodotdel(c->parent->compartment, c->parent->subcompartment, p) || !p)
                continue;
            if (c == p || contourinside(*c, *p)) {
                // The found contour takes the deduction when it holds the cut-out. If it is the
                // only part of its name, the next branch deducts there even when the containment
                // test fails.
                p->netarea -= c->area;
            } else if (!p->next || p->next->name != p->name) {
                p->netarea -= c->area;
            } else {
                // Relies on parts of one name standing next to each other in the chain. With net
                // areas 50000 and 30000 and a cut-out of 4000 inside the second, the second drops
                // to 26000; if no part holds the cut-out, nothing is deducted.
                for (tcontour *q = p->next; q && q->name == p->name; q = q->next)
                    if (contourinside(*c, *q)) {
                        q->netarea -= c->area;
                        break;
                    }
            }
        }

    // The project tables are written only for a map that names its enterprise.
    if (write && gs_.hascode()) {
        tpodtable *pod = gs_.pod();
        for (int32_t i = 0; i < otdels_->count(); ++i) {
            const totdel *entry = otdels_->at(i);
            for (tcontour *first = entry->contours; first;) {
                double sum = 0;
                tcontour *c = first;
                // Sums one run of equal names and leaves c on the first contour of the next name,
                // or null. The run includes first itself, so the outer loop moves on each time.
                for (; c && c->name == first->name; c = c->next)
                    sum += c->netarea;
                // Differences of up to 1.0 are not written: parts of 12000 and 8000.5 give
                // 20000.5, and a stored 20000 stays.
                if (!first->name.empty() && pod &&
                    std::fabs(pod->getarea(entry->name, first->name) - sum) > 1.0)
                    pod->setarea(entry->name, first->name, sum);
                if (first->parent) {
                    const std::string otdelout = miktowin(first->parent->compartment);
                    const std::string podout = miktowin(first->parent->subcompartment);
                    tpodfields rec;
                    // The whole record is read first so that writing it back changes just these
                    // two fields, and it is written only if one of them differs.
                    gs_.readpodrec(entry->name, first->name, true, rec);
                    if (rec.otdelout != otdelout || rec.podout != podout) {
                        rec.otdelout = otdelout;
                        rec.podout = podout;
                        if (pod)
                            pod->writerec(entry->name, first->name, true, rec);
                    }
                }
                first = c;
            }
        }
        tlrtable *lr = gs_.lr();
        for (int32_t i = 0; i < lovrajons_->count(); ++i) {
            const tlovrajon *region = lovrajons_->region(i);
            for (tcontour *c = region->contours; c;) {
                // The cast is unchecked: a region's chain must hold nothing but hunting contours.
                const auto *first = static_cast<const thuntcontour *>(c);
                double sum = 0;
                for (; c; c = c->next) {
                    const auto *h = static_cast<const thuntcontour *>(c);
                    if (h->region != first->region || h->subnumber != first->subnumber)
                        break;
                    sum += h->netarea;
                }
                // The first contour of the run decides for all of it; a run with region 0 or a
                // nonzero area number is summed but not stored.
                if (first->region != 0 && first->areanumber == 0 && lr)
                    lr->setarea(first->region, first->subnumber, sum);
            }
        }
    }

    // Strips drawn as labelled lines take their area from the sub-compartment they name.
    for (const tlinebucket &bucket : lines_)
        for (tline *line = bucket.head; line; line = line->next) {
            if (!line->label)
                continue;
            tcontour *c = nullptr;
            // A strip of length 200 and width 6 takes 1200 off the contour found. This comes after
            // the tables are written, so it changes the net areas in memory and not the sums
            // stored by this call.
            if (findpodotdel(line->label->compartment, line->label->subcompartment, c) && c)
                c->netarea -= float(line->length() * line->width);
        }
}

bool elementinview(trealcanvas &canvas, tgobject &element)
{
    element.CalcBounds();
    const tfloatrect &b = element.bounds;
    return rectinwindow(canvas, b.Left, b.Top, b.Right, b.Bottom);
}

int32_t guessmapzone(const tfloatrect &extents, double originx, double originy)
{
    // The top-left corner decides when the two corners lie in different zones; the other is tried
    // only after a 0.
    const int32_t zone = guess1970zone(tmapxy{extents.Left + originx, extents.Top + originy});
    if (zone != 0)
        return zone;
    return guess1970zone(tmapxy{extents.Right + originx, extents.Bottom + originy});
}

int32_t otdelleadnumber(const totdel &otdel)
{
    int32_t value = 0;
    const std::string name = trimleft(otdel.name);
    for (char ch : name) {
        if (ch < '0' || ch > '9')
            break;
        // Stops before the next digit could overflow: "2147483647" ends at 214748364, which is
        // above the limit of 214748363. A name that starts with a letter gives 0.
        if (value > (INT32_MAX - 9) / 10)
            break;
        value = value * 10 + (ch - '0');
    }
    return value;
}

int32_t podnamesum(const tcontour &contour)
{
    if (!contour.name.empty() && contour.name[0] == '*')
        return 0;
    uint16_t sum = 0;
    // The cast to unsigned makes Cyrillic codes above 127 count as positive. "12" gives 49 + 50 =
    // 99, and so does "21", so equal sums do not prove equal names.
    for (char ch : contour.name)
        sum = uint16_t(sum + uint8_t(ch));
    return sum;
}
