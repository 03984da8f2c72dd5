/*
 * Draws check findings and single segments, and keeps the contour layers whose net areas go to the
 * property table. A marker is a circle of constant screen size or, for the overlap codes, the
 * filled intersection of two contours it points to but does not own. A layer holds its contours
 * sorted by identifier, unit and level; lookup by halving and the summing per identifier both
 * depend on that order. Changing a key field of a listed contour therefore breaks them until it is
 * sorted in again.
 */
#include "mapdoc/elements/errmarkers.h"

#include "foundation/fill.h"
#include "foundation/pointbuf.h"
#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/edit/overlap.h"
#include "mapdoc/services/cadids.h"

#include <algorithm>
#include <exception>

namespace
{

constexpr double markerpenpixels = 3;
constexpr double markerradiuspixels = 15;
// A new contour's level, where a layer lookup starts.
constexpr int32_t preferredlevel = 127;
constexpr int32_t lowestlevel = -10;

bool isoverlapcode(int32_t code)
{
    return code == overlapsubcompartments || code == overlaphunting;
}

const tcontour *contourofkey(const void *key)
{
    // Keys must point to the tbaseobj part of the object, so the cast from void goes through that
    // base before reaching the contour.
    return static_cast<const tcontour *>(static_cast<const tbaseobj *>(key));
}

// Byte-wise, a proper prefix first.
int32_t comparetexts(const std::string &a, const std::string &b)
{
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The order of a layer's list: identifier, unit, level.
int32_t comparekeys(const std::string &name1, uint16_t unit1, uint8_t level1, const std::string &name2,
                    uint16_t unit2, uint8_t level2)
{
    if (const int32_t c = comparetexts(name1, name2))
        return c;
    if (unit1 != unit2)
        return unit1 < unit2 ? -1 : 1;
    if (level1 != level2)
        return level1 < level2 ? -1 : 1;
    return 0;
}

// The first contour of the key by halving, as the list's own search finds it.
bool searchkey(const tcadcontourlist &list, const std::string &name, uint16_t unit, uint8_t level,
               int32_t &index)
{
    int32_t lo = 0, hi = list.count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const tcontour *c = list.at<tcontour>(mid);
        const int32_t r = comparekeys(c->name, c->unit, c->contourlevel, name, unit, level);
        if (r < 0) {
            lo = mid + 1;
        } else {
            // A match also moves left, so the search ends on the first of several equal keys. For
            // B in A, B, B, C it tests positions 1 and 0 and ends with index 1. Without a match
            // the index is where the key would belong; an empty list gives 0 and false.
            hi = mid - 1;
            found = found || r == 0;
        }
    }
    index = lo;
    return found;
}

} // namespace

tsegmark::tsegmark(float x1, float y1, float x2, float y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2)
{
    tsegmark::CalcBounds();
}

void tsegmark::Draw(const bool &, trealcanvas &) {}

void tsegmark::DrawColour(const bool &, trealcanvas &canvas, tcolor colour)
{
    canvas.colorline(colour, x1_, y1_, x2_, y2_);
}

void tsegmark::CalcBounds()
{
    // The ends may come in either order, while the bounds need the smaller coordinates first.
    bounds.init(std::min(x1_, x2_), std::min(y1_, y2_), std::max(x1_, x2_), std::max(y1_, y2_));
}

tcolor errmarkercolour(int32_t code)
{
    switch (code) {
    case 112:
        return 0xFF0000;
    case 119:
        return 0x008000;
    case 240:
        return 0x00FFFF;
    // The overlap codes 111 and 121 also get this colour.
    default:
        return 0x0000FF;
    }
}

terrmarker::terrmarker(int32_t code, float x, float y) : code_(code), x_(x), y_(y) {}

void terrmarker::Draw(const bool &abort, trealcanvas &canvas)
{
    DrawColour(abort, canvas, errmarkercolour(code_));
}

void terrmarker::DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    canvas.setcolor(colour);
    const double scale = canvas.scalex();
    canvas.setpenwidth(markerpenpixels / scale);
    if (!isoverlapcode(code_)) {
        const auto r = static_cast<float>(markerradiuspixels / scale);
        // The bounds are renewed before the window test, so they follow the current scale even
        // when the circle is out of view.
        bounds.init(x_ - r, y_ - r, x_ + r, y_ + r);
        if (bounds.intersects(canvas.worldwindow()))
            canvas.circle(x_, y_, r);
        return;
    }
    // True for an overlap marker whose links were dropped by forget: it stays in the list but
    // draws nothing.
    if (!first_ || !second_)
        return;
    tfillstyle style;
    defaultfillstyle(style);
    style.colour = colour;
    const tfloatrect &window = canvas.worldwindow();
    // One contour in view is enough. This test uses the bounds as stored; drawoverlap computes
    // them anew. A first contour with a parent is passed over.
    if ((first_->bounds.intersects(window) || second_->bounds.intersects(window)) && !first_->parent) {
        try {
            drawoverlap(abort, canvas, *first_, style, *second_);
        } catch (const std::exception &) {
            // A region that cannot be computed is simply not shown.
        }
    }
}

// Left empty because the radius depends on the canvas scale, which is known only while drawing.
void terrmarker::CalcBounds() {}

void terrmarker::setcontours(tcontour *first, tcontour *second)
{
    first_ = first;
    second_ = second;
}

void terrmarkerlist::draw(const bool &abort, trealcanvas &canvas)
{
    for (int32_t i = 0; i < count() && !abort; ++i)
        if (auto *marker = at<terrmarker>(i))
            marker->Draw(abort, canvas);
}

void terrmarkerlist::forget(const tcontour *contour)
{
    for (int32_t i = 0; i < count(); ++i)
        if (auto *marker = at<terrmarker>(i))
            if (marker->firstcontour() == contour || marker->secondcontour() == contour)
                marker->setcontours(nullptr, nullptr);
}

void drawoverlap(const bool &abort, trealcanvas &canvas, tcontour &first, const tfillstyle &style,
                 tcontour &second)
{
    // A contour paired with itself would fill its whole area.
    if (abort || &first == &second)
        return;
    first.CalcBounds();
    second.CalcBounds();
    // Contours whose bounds are apart cannot overlap, which saves the intersection. The abort flag
    // is read again around that step, since it may be raised meanwhile.
    if (!first.bounds.intersects(second.bounds) || abort)
        return;
    std::unique_ptr<tcollection> pieces;
    contourintersection(first, second, pieces, 4, 0);
    if (pieces && !abort)
        fillpolygons(*pieces, abort, canvas, style);
}

tcutref::tcutref(std::string_view subtracted, std::string_view target)
    : subtracted_(subtracted.substr(0, idcapacity)), target_(target.substr(0, idcapacity))
{
}

int32_t tcutlist::compare(const void *key1, const void *key2) const
{
    const auto *a = static_cast<const tcutref *>(static_cast<const tbaseobj *>(key1));
    const auto *b = static_cast<const tcutref *>(static_cast<const tbaseobj *>(key2));
    // Only the target counts; two references to one target compare equal whatever they subtract.
    return comparetexts(a->target(), b->target());
}

tcadcontourlist::~tcadcontourlist()
{
    // Must be called from this destructor: in the base class destructor the virtual call would no
    // longer reach disposeitem below, and the subtraction references would leak.
    disposeall();
}

void tcadcontourlist::disposeitem(tbaseobj *item)
{
    // A layer's contours take their subtraction references with them.
    if (auto *contour = static_cast<tcontour *>(item)) {
        delete contour->cutlist;
        contour->cutlist = nullptr;
    }
    delete item;
}

int32_t tcadcontourlist::compare(const void *key1, const void *key2) const
{
    const tcontour *a = contourofkey(key1);
    const tcontour *b = contourofkey(key2);
    return comparekeys(a->name, a->unit, a->contourlevel, b->name, b->unit, b->contourlevel);
}

tcadlayer::tcadlayer(std::string_view name, timotdbfile *propertytable, int32_t value)
    : name_(name.substr(0, namecapacity)), contours_(std::make_unique<tcadcontourlist>()),
      propertytable_(propertytable), value_(value)
{
}

tcadlayer::~tcadlayer() = default;

void tcadlayer::calcareas(bool write)
{
    tcadcontourlist &list = *contours_;
    // Every net area is reset before the first subtraction, because a reference may point to a
    // contour anywhere in the list.
    for (int32_t i = 0; i < list.count(); ++i) {
        tcontour *c = list.at<tcontour>(i);
        c->calcarea();
        c->netarea = c->area;
    }
    for (int32_t i = 0; i < list.count(); ++i) {
        tcontour *s = list.at<tcontour>(i);
        if (!s->cutlist)
            continue;
        const bool building = isbuildingcontour(*s);
        for (int32_t j = 0; j < s->cutlist->count(); ++j) {
            const tcutref *ref = s->cutlist->at<tcutref>(j);
            tcontour *t = nullptr;
            // A target that is not found at unit 0, or is the contour itself, is skipped.
            if (!find(ref->target(), t, 0) || t == s)
                continue;
            // A building is taken only from another building, not from its property.
            if (!building || isnomkebuilding(ref->target()))
                t->netarea -= s->area;
        }
    }
    if (write)
        writeareas();
}

void tcadlayer::writeareas()
{
    if (!propertytable_)
        return;
    const tcadcontourlist &list = *contours_;
    // Sums runs of equal names, which works because the list is sorted by identifier first. Net
    // areas 4 and 6 under one name and 5 under the next write 10 when the name changes and 5 after
    // the loop. An empty list writes nothing.
    std::string current = list.count() > 0 ? list.at<tcontour>(0)->name : std::string();
    double sum = 0;
    for (int32_t i = 0; i < list.count(); ++i) {
        const tcontour *c = list.at<tcontour>(i);
        if (c->name != current) {
            // Contours without an identifier have no register row to take an area.
            if (!current.empty())
                propertytable_->setarea(current, sum);
            sum = 0;
            current = c->name;
        }
        sum += c->netarea;
    }
    if (!current.empty())
        propertytable_->setarea(current, sum);
}

void tcadlayer::drawlabel(trealcanvas &, tcontour &, int32_t) {}

bool tcadlayer::find(std::string_view identifier, tcontour *&contour, uint16_t unit) const
{
    // Names are compared whole, so stored ones must be padded alike: "12" is sought as eight
    // blanks and "12".
    const std::string id = padleft(trimblanks(identifier), tcontour::namecapacity);
    // A longer identifier would match a stored one by its first 10 characters only.
    if (id.size() > std::size_t(tcontour::namecapacity))
        return false;
    // The key is compared field by field rather than as a contour: making one
    // would count it among the map's live contours.
    int32_t index = 0;
    bool found = searchkey(*contours_, id, unit, preferredlevel, index);
    // The cast to a byte turns -10 to -1 into 246 to 255, so those levels are tried first, then 0
    // to 127. Levels 128 to 245 are not tried.
    for (int32_t level = lowestlevel; !found && level <= preferredlevel; ++level)
        found = searchkey(*contours_, id, unit, static_cast<uint8_t>(level), index);
    // The caller's pointer is left untouched when nothing is found.
    if (found)
        contour = contours_->at<tcontour>(index);
    return found;
}

tcontour *tcadlayer::first() const
{
    return contours_->count() > 0 ? contours_->at<tcontour>(0) : nullptr;
}

bool tcadlayer::readimot(std::string_view identifier, timotrec &record, int16_t value) const
{
    return propertytable_ && propertytable_->getimot(identifier, record, value);
}

tafilecbase::tafilecbase(std::string_view name) : name_(name), pointstore_(std::make_unique<tpointstore>()) {}

// Defined here because the header only declares tpointstore, and deleting it through unique_ptr
// needs the full type.
tafilecbase::~tafilecbase() = default;

tline *tafilecbase::newline()
{
    // The :: selects the free function; the plain name would find this member, which takes no
    // argument. The line depends on this file's point store and must not outlive it.
    return ::newline(pointstore_.get());
}
