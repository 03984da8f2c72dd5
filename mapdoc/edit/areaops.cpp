#include "mapdoc/edit/areaops.h"

#include "foundation/cp1251.h"
#include "foundation/progress.h"
#include "foundation/pump.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/selection.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/otdels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

namespace
{

void step(tprogress *progress)
{
    if (progress)
        progress->stepit();
}

bool boxesmeet(const tfloatpoint &a, const tfloatpoint &b, const tfloatrect &r)
{
    return !(std::max(a.x, b.x) < r.Left || std::min(a.x, b.x) > r.Right || std::max(a.y, b.y) < r.Top ||
             std::min(a.y, b.y) > r.Bottom);
}

// The first crossing along the line with the other line, away from the
// line's own end points. tline::crossing also answers the touch at the end of
// a part cut off a moment before, and every later cut of that part would stop
// there; here a part is cut at each of its real crossings in turn.
bool cutpoint(const tline &line, const tline &other, float &x, float &y, int32_t &segment)
{
    if (line.pointcount() < 2 || other.pointcount() < 2 || !line.bounds.intersects(other.bounds))
        return false;
    const tfloatpoint first = line.pointat(line.firstpoint);
    const tfloatpoint last = line.pointat(line.lastpoint);
    for (int32_t i = line.firstpoint; i < line.lastpoint; ++i) {
        const tfloatpoint a = line.pointat(i), b = line.pointat(i + 1);
        const double span = std::fabs(b.x - a.x) + std::fabs(b.y - a.y);
        if (span < 0.05 || !boxesmeet(a, b, other.bounds))
            continue;
        // segmentcross admits parameters a little past the segment's ends.
        const double tol = 1e-3 + 2e-4 * span;
        auto nearend = [tol](double cx, double cy, const tfloatpoint &e) {
            return std::fabs(cx - e.x) + std::fabs(cy - e.y) <= tol;
        };
        double best = std::numeric_limits<double>::max();
        double bx = 0, by = 0;
        for (int32_t j = other.firstpoint; j < other.lastpoint; ++j) {
            const tfloatpoint p = other.pointat(j), q = other.pointat(j + 1);
            double cx = 0, cy = 0;
            if (!segmentcross(a.x, a.y, b.x, b.y, p.x, p.y, q.x, q.y, cx, cy) || nearend(cx, cy, first) ||
                nearend(cx, cy, last))
                continue;
            // The nearest to the segment's start, so that the part before the cut crosses nothing.
            const double along = std::fabs(cx - a.x) + std::fabs(cy - a.y);
            if (along < best) {
                best = along;
                bx = cx;
                by = cy;
            }
        }
        if (best < std::numeric_limits<double>::max()) {
            x = float(bx);
            y = float(by);
            segment = i;
            return true;
        }
    }
    return false;
}

// Everything a deletion takes out; disposed of when the deletion ends. The
// compartment entries, contours, texts, signs and fraction labels would
// otherwise belong to nobody.
class tdeletion
{
  public:
    explicit tdeletion(tafile &map) : map_(map)
    {
        // The commands of the history may hold elements that this deletion
        // disposes of, or line ranges that its cuts change.
        map_.undo().clear();
    }
    tdeletion(const tdeletion &) = delete;
    tdeletion &operator=(const tdeletion &) = delete;

    ~tdeletion()
    {
        forgetfound();
        for (tcontour *c : contours_) {
            map_.errmarkers().forget(c);
            delete c;
        }
        for (tline *l : lines_)
            disposeline(l);
        for (tgobject *e : others_)
            delete e;
    }

    // The line and every contour that uses it go.
    void removeline(tline *line)
    {
        map_.removeline(line);
        while (!line->contours().empty()) {
            tlinecontour *front = line->contours().front();
            if (auto *contour = dynamic_cast<tcontour *>(front))
                removecontour(contour, line);
            else
                dropfromring(*front, line);
            // A node whose ring lacks the line would otherwise stay for ever.
            if (!line->contours().empty() && line->contours().front() == front)
                forgetcontour(*line, front);
        }
        lines_.push_back(line);
        gone_.insert(line);
    }
    void removetext(ttext *text)
    {
        map_.removetext(text);
        keep(text);
    }
    void removesign(tsign *sign)
    {
        map_.removesign(sign);
        keep(sign);
    }
    void removefraction(tdrob *label)
    {
        map_.removefraction(label);
        keep(label);
    }

    // Compartments left without contours; after each the first entry is the
    // current compartment when two or more remain, none otherwise.
    void removeemptyotdels()
    {
        totdellist &list = map_.otdels();
        for (int32_t i = 0; i < list.count();) {
            totdel *entry = list.at(i);
            if (entry->contours) {
                ++i;
                continue;
            }
            list.remove(entry);
            map_.leaves(entry);
            keep(entry);
            map_.curotdel = list.count() >= 2 ? list.at(0) : nullptr;
            map_.markchanged();
        }
        // Cut-outs listed with a parent that is gone.
        for (int32_t i = 0; i < list.count(); ++i)
            for (tcontour *c = list.at(i)->contours; c; c = c->next)
                std::erase_if(c->cutouts, [this](tcontour *cut) { return gone_.count(cut) != 0; });
    }

  private:
    void keep(tgobject *element)
    {
        others_.push_back(element);
        gone_.insert(element);
    }

    void removecontour(tcontour *contour, tline *line)
    {
        if (map_.otdelofcontour(contour)) {
            map_.removecontour(contour, true);
        } else if (!removehunting(contour)) {
            // Not listed by this map: it only loses its references to the line.
            dropfromring(*contour, line);
            return;
        }
        contours_.push_back(contour);
        gone_.insert(contour);
        map_.markchanged();
    }

    // A hunting contour is filed in its region's chain, which
    // tafile::removecontour does not look at; left there it would keep a
    // reference to a disposed line.
    bool removehunting(tcontour *contour)
    {
        tlovrajonlist &regions = map_.lovrajons();
        for (int32_t i = 0; i < regions.count(); ++i)
            if (regions.at(i)->unlink(contour)) {
                --contourcounters().contours;
                detachcontour(*contour);
                map_.leaves(contour);
                return true;
            }
        return false;
    }

    static void dropfromring(tlinecontour &contour, tline *line)
    {
        for (int32_t i = contour.ringcount() - 1; i >= 0; --i)
            if (contour.ringline(i) == line)
                contour.removering(i);
        forgetcontour(*line, &contour);
    }

    static void forgetcontour(tline &line, const tlinecontour *contour)
    {
        std::vector<tlinecontour *> kept;
        for (tlinecontour *c : line.contours())
            if (c != contour)
                kept.push_back(c);
        line.clearcontours();
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            line.addcontour(*it);
    }

    void forgetfound()
    {
        auto forget = [this](auto *&p) {
            if (p && gone_.count(p))
                p = nullptr;
        };
        forget(map_.foundelement);
        forget(map_.foundline);
        forget(map_.foundsign);
        forget(map_.foundfraction);
        forget(map_.foundtext);
    }

    tafile &map_;
    std::vector<tline *> lines_;
    std::vector<tcontour *> contours_;
    std::vector<tgobject *> others_;
    std::unordered_set<const void *> gone_;
};

// Inside: some vertex or segment middle of the line lies strictly inside the
// contour; outside: none does and one lies outside. After the cut a part of a
// line touches the ring only at its ends, which tline::insidecontour would
// count as crossing the ring on either side.
void lineside(const tline &line, const tcontour &contour, bool &in, bool &out)
{
    in = out = false;
    if (line.pointcount() < 1 || !line.bounds.intersects(contour.bounds)) {
        out = true;
        return;
    }
    auto test = [&](float x, float y) {
        const int32_t where = ::pointincontour(&contour, x, y);
        in = in || where == 0;
        out = out || where == 1;
    };
    tfloatpoint prev = line.pointat(line.firstpoint);
    test(prev.x, prev.y);
    for (int32_t i = line.firstpoint + 1; i <= line.lastpoint && !in; ++i) {
        const tfloatpoint p = line.pointat(i);
        test((prev.x + p.x) / 2, (prev.y + p.y) / 2);
        test(p.x, p.y);
        prev = p;
    }
}

template <class F> void forlines(tafile &map, int first, F &&f)
{
    for (int type = first; type < tafile::linetypes; ++type)
        for (tline *l = map.lines(uint8_t(type)).head; l;) {
            tline *following = l->next;
            f(l);
            l = following;
        }
}

} // namespace

void deleteinrect(tafile &map, const tfloatrect &rect, bool inside, tprogress *progress)
{
    const float l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
    const std::array<std::array<float, 4>, 4> ends = {{
        {l, t, l, b},
        {l, b, r, b},
        {r, b, r, t},
        {r, t, l, t},
    }};
    std::array<std::unique_ptr<tline>, 4> sides;
    for (size_t i = 0; i < sides.size(); ++i)
        sides[i].reset(newtwopointline(&map.points(), 0, ends[i][0], ends[i][1], ends[i][2], ends[i][3]));
    if (progress)
        progress->setrange(2 * int64_t(map.linecount()));

    tdeletion deletion(map);
    for (int type = 1; type < tafile::linetypes; ++type)
        // A part split off follows its line in the chain and comes next.
        for (tline *line = map.lines(uint8_t(type)).head; line; line = line->next) {
            step(progress);
            for (size_t s = 0; s < sides.size(); ++s) {
                const bool vertical = ends[s][0] == ends[s][2];
                float x = 0, y = 0;
                int32_t segment = 0;
                for (int budget = 4; budget > 0 && cutpoint(*line, *sides[s], x, y, segment);) {
                    // On the side exactly, so that the part inside counts as inside.
                    (vertical ? x : y) = ends[s][vertical ? 0 : 1];
                    if (line->split(segment, x, y)) {
                        budget -= 2;
                        map.markchanged();
                    } else {
                        budget -= 1;
                    }
                }
            }
        }

    forlines(map, 1, [&](tline *line) {
        step(progress);
        // A part cut off outside may have both its ends on the border, where
        // tline::endsinrect would keep it.
        if (rect.containsrect(line->bounds) == inside)
            deletion.removeline(line);
    });
    for (int type = 0; type < tafile::texttypecount; ++type) {
        std::vector<ttext *> texts;
        for (ttext *text : map.texts(uint8_t(type)))
            if (text->hitsrect(rect) == inside)
                texts.push_back(text);
        for (ttext *text : texts)
            deletion.removetext(text);
    }
    for (int32_t number = 0; number < tafile::signnumbers; ++number)
        for (tsign *sign = map.signs(number).head(); sign;) {
            tsign *following = sign->next();
            if (rect.containspoint(sign->x(), sign->y()) == inside)
                deletion.removesign(sign);
            sign = following;
        }
    for (int kind = 0; kind < tafile::fractionkinds; ++kind)
        for (tdrob *label = map.fractions(uint8_t(kind)).head(); label;) {
            tdrob *following = label->next();
            if (rect.containspoint(label->x(), label->y()) == inside)
                deletion.removefraction(label);
            label = following;
        }
    deletion.removeemptyotdels();
}

int32_t deleteincontour(tafile &map, tcontour &contour, bool inside, tprogress *progress)
{
    if (progress) {
        progress->setcaption("Изтриване..."_w);
        progress->setrange(
            3 * (int64_t(map.linecount()) + 2 * int64_t(map.textcount()) + 2 * int64_t(map.signcount())));
    }
    contour.calcbounds();
    tdeletion deletion(map);

    // The ring is a copy: nothing below changes it, but the walk must not depend on that.
    const std::vector<tlinelink> ring = contour.ring();
    for (const tlinelink &link : ring) {
        const tline *border = link.line;
        if (!border)
            continue;
        for (int type = 0; type < tafile::linetypes; ++type)
            for (tline *line = map.lines(uint8_t(type)).head; line; line = line->next) {
                if (contour.useslines(line))
                    continue;
                step(progress);
                pumpmessages();
                float x = 0, y = 0;
                int32_t segment = 0;
                if (line->bounds.intersects(border->bounds) && cutpoint(*line, *border, x, y, segment) &&
                    line->split(segment, x, y))
                    map.markchanged();
            }
    }

    forlines(map, 0, [&](tline *line) {
        if (contour.useslines(line))
            return;
        bool in = false, out = false;
        lineside(*line, contour, in, out);
        if (inside ? in : !in && out)
            deletion.removeline(line);
    });

    auto goes = [&](const tgobject &element) {
        float x = 0, y = 0;
        element.GetPos(x, y);
        const bool notoutside = ::pointincontour(&contour, x, y) != 1;
        return notoutside == inside;
    };
    for (int type = 0; type < tafile::texttypecount; ++type) {
        std::vector<ttext *> texts;
        for (ttext *text : map.texts(uint8_t(type)))
            if (goes(*text))
                texts.push_back(text);
        for (ttext *text : texts)
            deletion.removetext(text);
    }
    for (int32_t number = 0; number < tafile::signnumbers; ++number)
        for (tsign *sign = map.signs(number).head(); sign;) {
            tsign *following = sign->next();
            if (goes(*sign))
                deletion.removesign(sign);
            sign = following;
        }
    deletion.removeemptyotdels();
    return map.otdelcount();
}

void selectinrect(tafile &map, const tfloatrect &rect, int32_t mode, bool clearfirst)
{
    if (clearfirst)
        clearselection(map);
    auto holds = [&](const tfloatrect &box, bool contour) {
        const bool contains = rect.containsrect(box);
        const bool meets = box.intersects(rect);
        switch (mode) {
        case srinside:
            return contains;
        case sroutside:
            return !meets;
        case srtouching:
            return contains || meets;
        case srborder:
            return contour ? !contains : meets && !contains;
        default:
            return false;
        }
    };
    auto consider = [&](tgobject &element, bool contour = false) {
        if (!element.selected && holds(element.bounds, contour))
            element.Select();
    };
    for (int type = 0; type < tafile::linetypes; ++type)
        for (tline *l = map.lines(uint8_t(type)).head; l; l = l->next)
            consider(*l);
    for (int32_t number = 0; number < tafile::signnumbers; ++number)
        for (tsign &sign : map.signs(number))
            consider(sign);
    for (int type = 0; type < tafile::texttypecount; ++type)
        for (ttext *text : map.texts(uint8_t(type)))
            consider(*text);
    for (int32_t i = 0; i < map.otdels().count(); ++i)
        for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next) {
            if (c->boundsdirty)
                c->calcbounds();
            consider(*c, true);
        }
}

void selectcontents(tafile &map)
{
    map.linkinnercontours();
    // Of the elements only contours have contents.
    for (int32_t i = 0; i < map.otdels().count(); ++i)
        for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next)
            c->selectcontents(true);
}
