/*
 * Implements named groups that own a singly linked chain of contours, the lists that keep such
 * groups sorted by name, and helpers that work out extents, areas and numbers from them. Contours
 * enter a chain through linkafter and leave through unlink, which keep count and the remembered
 * last insertion in step. The lists look names up by binary search, so adding goes through the
 * same search that later finds the entry. Deleting a list deletes its groups, and each group
 * deletes the contours still in its chain.
 */
#include "mapdoc/elements/otdels.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/realcanvas.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/nomenclature/nomtables.h"

#include <algorithm>

namespace
{

std::string cutname(std::string_view name, std::size_t capacity)
{
    return std::string(name.substr(0, capacity));
}

// The order of the lists: byte by byte with the letters upper-cased.
int32_t comparenames(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned bytes, so codes above 127 sort after the ASCII ones instead of
        // turning negative.
        const unsigned char ca = cp1251::toupper(static_cast<unsigned char>(a[i]));
        const unsigned char cb = cp1251::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // With an equal common part the shorter name comes first: "12" before "12a".
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The first of the entries whose rectangle is in use, then each further one.
void unitebounds(tfloatrect &rect, bool &any, const tfloatrect &more)
{
    if (more.isempty())
        return;
    if (any) {
        rect.unionwith(more);
    } else {
        // The first usable rectangle replaces the box, so the box's initial value never enters the
        // result.
        rect = more;
        any = true;
    }
}

} // namespace

totdel::totdel(std::string_view name) : name(cutname(name, namecapacity)) {}

totdel::~totdel()
{
    while (tcontour *c = contours) {
        // The head moves on before the delete, because next cannot be read from a deleted contour.
        contours = c->next;
        delete c;
    }
}

// Paints the label alone, through the registered painter; the contours are painted by DrawSelected
// and paintcontours.
void totdel::Draw(const bool &abort, trealcanvas &canvas)
{
    DrawColour(abort, canvas, texttypes()[3].color);
}

void totdel::DrawSelected(const bool &abort, trealcanvas &canvas)
{
    for (tcontour *c = contours; c && !abort; c = c->next)
        c->DrawSelected(abort, canvas);
}

void totdel::DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    if (abort || !labelpainters().otdel)
        return;
    labelpainters().otdel(*this, canvas, colour);
}

void totdel::MoveTo(float x, float y)
{
    labelx = x;
    labely = y;
}

void totdel::GetPos(float &x, float &y) const
{
    x = labelx;
    y = labely;
}

void totdel::CalcBounds()
{
    // An empty chain leaves bounds as they were.
    if (!contours)
        return;
    tfloatrect box;
    bool any = false;
    for (tcontour *c = contours; c; c = c->next) {
        c->CalcBounds();
        unitebounds(box, any, c->bounds);
    }
    if (any)
        bounds = box;
    else
        bounds = contours->bounds;
}

std::string totdel::GetName() const
{
    // The limit of 16 is the six characters of the prefix plus the ten of namecapacity.
    return (std::string("отдел "_w) + name).substr(0, 16);
}

// Parts of one name count once, provided they stand next to each other in the chain: names 1, 1, 2
// with areas 5, 5, 3 give 8. Names with an asterisk are left out. A sum of 0 looks like an unknown
// area, so the next call adds up again.
void totdel::calcarea()
{
    if (area != 0)
        return;
    double sum = 0;
    std::string previous;
    for (tcontour *c = contours; c; c = c->next) {
        if (c->name.find('*') == std::string::npos && c->name != previous) {
            // Only a contour without an area is looked up, and the result stays in the contour for
            // later calls.
            if (c->area == 0 && mapfile) {
                tpodfields rec;
                mapfile->gs().readpodrec(name, c->name, true, rec);
                c->area = static_cast<float>(rec.xa * 10000);
            }
            sum += c->area;
        }
        previous = c->name;
    }
    area = static_cast<float>(sum);
}

void totdel::selectcontours()
{
    for (tcontour *c = contours; c; c = c->next)
        c->Select();
}

void totdel::paintcontours(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    // Bounds are refreshed first, since the window test below can skip the whole group.
    CalcBounds();
    if (!bounds.intersects(canvas.worldwindow()))
        return;
    for (tcontour *c = contours; c && !abort; c = c->next)
        c->fillcolour(abort, canvas, colour);
}

// prev must already be in this chain; that is not checked. Neither ordered nor lastinserted is
// changed here, so they are the caller's to keep.
void totdel::linkafter(tcontour *prev, tcontour *contour)
{
    if (prev) {
        contour->next = prev->next;
        prev->next = contour;
    } else {
        contour->next = contours;
        contours = contour;
    }
    ++count;
}

bool totdel::unlink(tcontour *contour)
{
    tcontour *prev = nullptr;
    for (tcontour *c = contours; c; prev = c, c = c->next) {
        if (c != contour)
            continue;
        (prev ? prev->next : contours) = c->next;
        c->next = nullptr;
        // The next insertion may start its walk at lastinserted, which must not point to a contour
        // outside the chain.
        if (lastinserted == c)
            lastinserted = nullptr;
        --count;
        return true;
    }
    return false;
}

tlovrajon::tlovrajon(std::string_view key) : totdel(key), secondname(cutname(key, secondnamecapacity)) {}

void tlovrajon::addcontour(thuntcontour *contour)
{
    linkafter(nullptr, contour);
    // Insertion at the head ignores names, so the chain can no longer be taken as sorted.
    ordered = false;
}

namespace
{

// Passes over contours that are not hunting contours and returns the first match from the head, or
// null.
template <class P> thuntcontour *firsthunt(tcontour *head, P &&test)
{
    for (tcontour *c = head; c; c = c->next) {
        auto *h = dynamic_cast<thuntcontour *>(c);
        if (h && test(*h))
            return h;
    }
    return nullptr;
}

} // namespace

thuntcontour *tlovrajon::findcontour(int32_t areanumber, int32_t contournumber) const
{
    return firsthunt(contours, [&](const thuntcontour &h) {
        return h.areanumber == areanumber && h.contournumber == contournumber;
    });
}

// The number pair tells the kinds apart: 0 and 0 is the region, 5 and 0 a ground, and a contour
// number above 0, as in 5 and 2, satisfies lccontour.
thuntcontour *tlovrajon::regioncontour() const
{
    return firsthunt(contours,
                     [](const thuntcontour &h) { return h.areanumber == 0 && h.contournumber == 0; });
}

thuntcontour *tlovrajon::groundcontour() const
{
    return firsthunt(contours,
                     [](const thuntcontour &h) { return h.areanumber > 0 && h.contournumber == 0; });
}

thuntcontour *tlovrajon::lccontour() const
{
    return firsthunt(contours, [](const thuntcontour &h) { return h.contournumber > 0; });
}

// Region 7 with sub-number 12 gives "  7.012".
std::string lovrajonkey(int32_t region, int32_t subnumber)
{
    return intstr(region, 3) + "." + intstrzero(subnumber, 3);
}

totdellist::~totdellist()
{
    clear();
}

// On a miss, index is the place that keeps the order: looking for "15" among "10" and "20" gives
// 1.
bool totdellist::search(std::string_view name, int32_t &index) const
{
    const auto it =
        std::lower_bound(items_.begin(), items_.end(), name, [](const titem &item, std::string_view key) {
            return comparenames(item.name, key) < 0;
        });
    index = static_cast<int32_t>(it - items_.begin());
    return it != items_.end() && comparenames(it->name, name) == 0;
}

bool totdellist::add(totdel *entry)
{
    int32_t index = 0;
    if (!entry || search(entry->name, index))
        return false;
    // The list keeps its own copy of the name, so renaming the entry later neither moves it nor
    // changes what it is found by.
    items_.insert(items_.begin() + index, titem{entry->name, entry});
    return true;
}

bool totdellist::remove(totdel *entry)
{
    // Searched by pointer, which works even if the entry's name has changed since it was added.
    const auto it = std::find_if(items_.begin(), items_.end(),
                                 [entry](const titem &item) { return item.entry == entry; });
    if (it == items_.end())
        return false;
    items_.erase(it);
    return true;
}

int32_t totdellist::indexof(std::string_view name) const
{
    int32_t index = 0;
    return search(name, index) ? index : -1;
}

void totdellist::clear()
{
    // The items are moved out first, so the list is already empty while the entries are being
    // deleted.
    std::vector<titem> items;
    items.swap(items_);
    for (titem &item : items)
        delete item.entry;
}

tlinelink newlinelink()
{
    return tlinelink{};
}

std::unique_ptr<tparentref> newparentref()
{
    return std::make_unique<tparentref>();
}

tcontour *newpodcontour()
{
    return new tcontour();
}

thuntcontour *newlovcontour()
{
    return new thuntcontour();
}

// Unites the bounds stored in the lines without recalculating them; links without a line are
// skipped.
bool contourbounds(const tcontour &contour, tfloatrect &rect)
{
    tfloatrect box;
    bool any = false;
    for (const tlinelink &link : contour.ring()) {
        if (!link.line)
            continue;
        if (any) {
            box.unionwith(link.line->bounds);
        } else {
            box = link.line->bounds;
            any = true;
        }
    }
    if (any)
        rect = box;
    return any;
}

bool podotdelbounds(const tcontour &contour, tfloatrect &rect)
{
    tfloatrect box;
    bool any = false;
    tfloatrect part;
    if (contourbounds(contour, part))
        unitebounds(box, any, part);
    // Walks forward only and stops at the first other name, so the contour passed in should be the
    // first of its parts.
    for (const tcontour *c = contour.next; c && c->name == contour.name; c = c->next)
        if (contourbounds(*c, part))
            unitebounds(box, any, part);
    if (any)
        rect = box;
    return any;
}

void otdelbounds(const totdel &entry, tfloatrect &rect)
{
    tfloatrect box;
    bool any = false;
    tfloatrect part;
    for (const tcontour *c = entry.contours; c; c = c->next)
        if (contourbounds(*c, part))
            unitebounds(box, any, part);
    if (any)
        rect = box;
    else if (!entry.contours)
        rect.init(entry.labelx - 100, entry.labely - 100, entry.labelx + 100, entry.labely + 100);
}

// Strips non-digits from both ends, so "A12b" gives 12; a name without digits becomes an empty
// text, with 0 as the fallback.
int32_t otdelnumber(const totdel &entry)
{
    const auto isdigit = [](char c) { return c >= '0' && c <= '9'; };
    std::string_view s = entry.name;
    while (!s.empty() && !isdigit(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && !isdigit(s.back()))
        s.remove_suffix(1);
    return safestrtoint(s, 0);
}

int32_t otdeldl(const totdel &entry)
{
    // The letters are looked for in the MIK code page, where older maps keep
    // them; names in Windows-1251 are converted first.
    if (entry.name.find('*') != std::string::npos ||
        wintomik(entry.name).find("\xB1\xB1\xB4") != std::string::npos)
        return 1;
    return 2;
}
