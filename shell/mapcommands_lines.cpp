// Line construction commands of the map window: joining two lines and the
// node point of two lines.
#include "shell/mapcommands.h"

#include "foundation/cp1251.h"
#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/settings.h"

#include <functional>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

const bool noabort = false;
// Red in the colour order of the symbology tables.
constexpr tcolor red = 255;

// As the edit commands draw: on the window's canvas and into its picture.
void drawonwindow(tafile &map, const std::function<void(trealcanvas &)> &draw)
{
    tmapwindow *window = map.owner;
    if (!window)
        return;
    if (trealcanvas *canvas = window->canvas())
        draw(*canvas);
    if (auto *pictured = dynamic_cast<tpicturewindow *>(window))
        pictured->drawonpicture(draw);
}

// The rings of the contours a join touches, as they stand at one moment.
struct tringstate {
    tlinecontour *contour;
    std::vector<std::pair<tline *, bool>> links;
};

std::vector<tringstate> ringstates(const tline &line)
{
    std::vector<tringstate> states;
    for (tlinecontour *c : line.contours()) {
        tringstate s{c, {}};
        for (int32_t i = 0; i < c->ringcount(); ++i)
            s.links.emplace_back(c->ringline(i), c->ringreversed(i));
        states.push_back(std::move(s));
    }
    return states;
}

void restorerings(const std::vector<tringstate> &states)
{
    for (const tringstate &s : states) {
        for (int32_t i = s.contour->ringcount() - 1; i >= 0; --i)
            s.contour->removering(i);
        for (std::size_t i = 0; i < s.links.size(); ++i)
            s.contour->insertring(int32_t(i), s.links[i].first, s.links[i].second);
    }
}

// Two lines joined into the first. The second leaves the map file and belongs
// to the item until an undo puts it back where it stood in its type's list, so
// that a saved map is the same file again. Every state is whole ranges and
// whole rings: the join only appends to the point store.
class tjoinlinescmd : public teditcmd
{
  public:
    tjoinlinescmd(tafile &map, tline *first, tline *second)
        : teditcmd(map, second), first_(first), before_(rangeof(*first), rangeof(*second)),
          ringsbefore_(ringstates(*first))
    {
        tline *prev = nullptr;
        for (tline *l = map.lines(second->linetype).head; l && l != second; l = l->next)
            prev = l;
        prev_ = prev;
    }

    // Called once the join is made.
    void joined()
    {
        after_ = {rangeof(*first_), rangeof(*line())};
        ringsafter_ = ringstates(*first_);
        setinmap(false);
    }

    void undo() override
    {
        map().markchanged();
        erasefirst();
        setrange(*first_, before_.first);
        setrange(*line(), before_.second);
        restorerings(ringsbefore_);
        tline *second = line();
        tlinebucket &bucket = map().lines(second->linetype);
        if (prev_) {
            second->next = prev_->next;
            prev_->next = second;
            if (bucket.tail == prev_)
                bucket.tail = second;
        } else {
            map().insertline(second, second->linetype);
        }
        second->deleted = 0;
        map().extents.unionwith(second->bounds);
        setinmap(true);
        showincolour();
        showfirst();
    }

    void redo() override
    {
        map().markchanged();
        erasefirst();
        erase();
        map().removeline(line());
        setrange(*first_, after_.first);
        setrange(*line(), after_.second);
        restorerings(ringsafter_);
        setinmap(false);
        showfirst();
    }

  private:
    using trange = std::pair<int32_t, int32_t>;
    static trange rangeof(const tline &l) { return {l.firstpoint, l.lastpoint}; }
    static void setrange(tline &l, trange r)
    {
        l.firstpoint = r.first;
        l.lastpoint = r.second;
        l.calcbounds();
    }
    tline *line() const { return static_cast<tline *>(element()); }
    void erasefirst()
    {
        const tcolor background = map().owner ? map().owner->backgroundcolor() : 0;
        drawonwindow(map(), [&](trealcanvas &c) { first_->DrawColour(noabort, c, background); });
    }
    void showfirst()
    {
        drawonwindow(map(), [&](trealcanvas &c) { first_->Draw(noabort, c); });
    }

    tline *first_;
    tline *prev_ = nullptr;
    std::pair<trange, trange> before_, after_;
    std::vector<tringstate> ringsbefore_, ringsafter_;
};

} // namespace

void tmapcommands::joinlines()
{
    tline *first = nullptr, *second = nullptr;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t segment1 = -1, segment2 = -1;
    while (picktwolines(first, x1, y1, segment1, second, x2, y2, segment2)) {
        tafile *m = map();
        double distance = 0;
        const int32_t pairing = first->nearestends(*second, distance);
        const bool free = first->contours().empty() && second->contours().empty();
        if (!free && !(distance == 0 && first->samecontours(*second))) {
            view_.message(std::string("Линиите не могат да се обединят"_w));
            drawelement(first);
            drawelement(second);
            continue;
        }
        if (distance < 0.01 || view_.ask(std::string("Наистина ли искате да ги обединя ?"_w))) {
            joinpair(*m, first, second, pairing);
            view_.updatemenus();
        }
        drawelement(first);
    }
}

void tmapcommands::joinpair(tafile &m, tline *a, tline *b, int32_t pairing)
{
    auto *item = new tjoinlinescmd(m, a, b);
    eraseelement(a);
    eraseelement(b);
    // A's end meets B's start.
    if (pairing == 1 || pairing == 2)
        a->reverse();
    if (pairing == 2 || pairing == 4)
        b->reverse();
    m.removeline(b);
    tpointstore &store = *a->pointstore;
    const int32_t start = store.count();
    float lastx = 0, lasty = 0;
    const auto append = [&](const tline &l, int32_t from) {
        for (int32_t i = from; i <= l.lastpoint; ++i) {
            float x = 0, y = 0;
            int32_t attribute = 0;
            l.pointstore->getpoint(i, x, y, attribute);
            if (store.count() > start && x == lastx && y == lasty)
                continue;
            store.addattr(attribute, x, y);
            lastx = x;
            lasty = y;
        }
    };
    append(*a, a->firstpoint);
    append(*b, b->firstpoint);
    a->firstpoint = start;
    a->lastpoint = store.count() - 1;
    m.markchanged();
    a->calcbounds();
    a->joinincontours(*b);
    if (m.foundline == b)
        m.foundline = nullptr;
    if (m.foundelement == b)
        m.foundelement = nullptr;
    item->joined();
    // The second line now belongs to the item: a later undo finds it there.
    m.undo().add(item);
}

void tmapcommands::nodepoint()
{
    tline *a = nullptr, *b = nullptr;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t segment1 = -1, segment2 = -1;
    while (picktwolines(a, x1, y1, segment1, b, x2, y2, segment2)) {
        tafile *m = map();
        const float tolerance = shellsettings().dopusk;
        const auto ranges = [&] {
            return std::make_tuple(a->firstpoint, a->lastpoint, b->firstpoint, b->lastpoint);
        };
        const auto before = ranges();
        float x = 0, y = 0;
        int32_t sa = -1, sb = -1;
        bool crossed = a->crossing(*b, x, y, sa, sb);
        bool touching = false;
        if (!crossed) {
            touching = a->touchesends(*b, tolerance);
            if (!touching) {
                a->snapends(*b, tolerance);
                crossed = a->crossing(*b, x, y, sa, sb);
            }
            if (!crossed && !touching) {
                touching = b->touchesends(*a, tolerance);
                if (!touching) {
                    b->snapends(*a, tolerance);
                    crossed = b->crossing(*a, x, y, sb, sa);
                }
            }
        }
        if (!crossed) {
            // A snap that found no crossing still moved an end.
            if (ranges() != before) {
                m->undo().clear();
                m->markchanged();
            }
            if (!touching)
                view_.message(std::string("Линиите не се пресичат"_w));
            drawelement(a);
            drawelement(b);
            continue;
        }
        for (tline *line : {a, b}) {
            tline *part = nullptr;
            if (line->split(line == a ? sa : sb, x, y, &part) && part)
                drawelement(part);
        }
        drawelement(a);
        drawelement(b);
        drawcross(red, x, y);
        // Undo items may refer to the lines as they were.
        m->undo().clear();
        m->markchanged();
    }
}
