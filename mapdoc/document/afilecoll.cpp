/*
 * Finds what lies at or near a point on the open maps: lines, signs, texts, fraction labels,
 * compartment labels and contours. Within one map the searches go through packed R-trees over the
 * element boxes, built on first use and rebuilt when a stamp of counters, list heads and revision
 * no longer matches. A tree answers with a rank, which indexes the vector filled in the same walk;
 * several searches then let the shown cadastral files compete. The collection keeps the maps
 * sorted by path, holds one search object per map and passes the question from map to map,
 * recording answers in the maps' current and found fields.
 */
#include "mapdoc/document/afilecoll.h"

#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/realcanvas.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/shellsvc.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

std::bitset<256> &displayedlinetypes()
{
    // All 256 types start switched on. The set is read while a search runs and is not part of the
    // index, so changing it calls for no rebuild.
    static std::bitset<256> types = std::bitset<256>().set();
    return types;
}

// A point is inside when no two edges see it on opposite sides. For corners (2,0), (4,2), (2,4),
// (0,2) and the point (0.5,0.5), the first edge gives a cross product of 4 and the last gives -2,
// so the point is outside although the box holds it. A cross product of 0 counts for neither side,
// which keeps points on the edge inside.
bool textcontainspoint(const ttext &text, float x, float y)
{
    const ttextframe frame = text.frame();
    // A text of no width encloses only its own edge, not the line through it.
    if (!frame.box().containspoint(x, y))
        return false;
    bool left = false, right = false;
    for (std::size_t i = 0; i < frame.corners.size(); ++i) {
        const tfloatpoint &a = frame.corners[i], &b = frame.corners[(i + 1) % frame.corners.size()];
        const double cross =
            (double(b.x) - a.x) * (double(y) - a.y) - (double(b.y) - a.y) * (double(x) - a.x);
        left = left || cross > 0;
        right = right || cross < 0;
    }
    // The corners run either way round, as a mirrored style turns them.
    return !(left && right);
}

namespace
{
// The anchor lies at mid-width, on the line between the two heights. A label at (10,20) of width
// 6, with numheight 3 and denheight 2, gives a box from (7,18) to (13,23).
tfloatrect drobbox(const tdrob &label)
{
    float width = 0, numheight = 0, denheight = 0;
    label.size(width, numheight, denheight);
    return floatrect(label.x() - width / 2, label.y() - denheight, label.x() + width / 2,
                     label.y() + numheight);
}
} // namespace

bool drobcontainspoint(const tdrob &label, float x, float y)
{
    // The index takes its boxes from the same drobbox, so the tree filter and this test cannot
    // disagree about a label's extent beyond the widening.
    return drobbox(label).containspoint(x, y);
}

namespace
{
constexpr double infinite = std::numeric_limits<double>::infinity();
// The starting distances are also limits: a candidate has to come in strictly below them to be
// found at all.
constexpr double signstart = 1e30;
constexpr double labelstart = 1e35;
// Marks "no winner". Being the largest value, it also lets the first acceptable rank pass the
// "smaller than the winner" test in stab.
constexpr uint32_t none = std::numeric_limits<uint32_t>::max();

double manhattan(float x, float y, float px, float py)
{
    return std::fabs(double(x) - px) + std::fabs(double(y) - py);
}

// A closed box with x0 <= x1 and y0 <= y1; the gap functions rely on that order. A label or sign
// is stored as a box of no size, for which the distance to the box is the distance to the point.
struct tbox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    void grow(const tbox &other)
    {
        x0 = std::min(x0, other.x0);
        y0 = std::min(y0, other.y0);
        x1 = std::max(x1, other.x1);
        y1 = std::max(y1, other.y1);
    }
    // Borders count as inside here and as touching in the two tests below, so neighbours that
    // share an edge are both reported.
    bool holds(float x, float y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }
    bool overlaps(const tbox &o) const { return !(x0 > o.x1 || x1 < o.x0 || y0 > o.y1 || y1 < o.y0); }
    bool meets(const tfloatrect &r) const
    {
        return !(x0 > r.Right || x1 < r.Left || y0 > r.Bottom || y1 < r.Top);
    }
    // Zero while x is within the box, otherwise the distance to the nearer side: for a box from 2
    // to 5, x = 7 gives max(-5, 2, 0) = 2.
    double gapx(float x) const { return std::max({double(x0) - x, double(x) - x1, 0.0}); }
    double gapy(float y) const { return std::max({double(y0) - y, double(y) - y1, 0.0}); }
    // This and the next are lower bounds for the distance to anything inside the box, each in its
    // own metric. A search must pair the bound with an exact distance that is never smaller, or
    // the tree would prune the true winner.
    double euclid(float x, float y) const { return std::hypot(gapx(x), gapy(y)); }
    double manhattan(float x, float y) const { return gapx(x) + gapy(y); }
};

tbox pointbox(float x, float y)
{
    return {x, y, x, y};
}

// Any rectangle, the empty marker too, by its corner values: the filters of
// the elements read those values as they are.
tbox rectbox(const tfloatrect &r)
{
    // Putting the corners in order keeps the gap and overlap tests valid for a rectangle whose
    // sides come swapped.
    return {std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
            std::max(r.Top, r.Bottom)};
}

// Widened by a little more than float rounding, so that an edge point stays in.
tbox widened(tbox b)
{
    const float size = std::max(b.x1 - b.x0, b.y1 - b.y0);
    // One part grows with the box and one with its coordinates, since float steps get coarser far
    // from the origin. A box 100 wide at coordinate 50000 is padded by about 0.01 + 0.05 = 0.06;
    // the floor of 1.0 leaves some padding at the origin too.
    const float pad = 1e-4f * size + 1e-6f * std::max({std::fabs(b.x0), std::fabs(b.x1), std::fabs(b.y0),
                                                       std::fabs(b.y1), 1.0f});
    return {b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad};
}

// Whether a lower bound may still reach the best distance; the slack covers
// the rounding of distances computed in float.
bool reaches(double bound, double best)
{
    // Accepting equality matters as well: a box at exactly the best distance may hold a tie with a
    // smaller rank.
    return bound <= best * (1 + 1e-6) + 1e-9;
}

// A static R-tree packed by sort-tile-recursion. Each item carries its rank,
// its position in the walk over the tables, so that ties go to the walk's first.
class trtree
{
  public:
    // The number of children per node. The children of a node stand next to each other, so a node
    // needs just a start and a count.
    static constexpr uint32_t fanout = 16;

    struct titem {
        tbox box;
        // Travels with the item when the items are sorted, so the caller's vector of references
        // stays in walk order and is indexed by it directly.
        uint32_t rank = 0;
    };

    // Builds from the leaves up and puts the root last. With 1000 items there are 63 leaves, then
    // 4 nodes, then the root: nodes_ holds 68 entries and the root is number 67, which is where
    // the searches start.
    void build(std::vector<titem> items)
    {
        items_ = std::move(items);
        // Cleared before the empty check: an empty nodes_ is what tells the searches that there is
        // nothing to look at.
        nodes_.clear();
        if (items_.empty())
            return;
        pack(items_, [](const titem &i) { return i.box; });
        std::vector<tnode> level;
        for (std::size_t i = 0; i < items_.size(); i += fanout)
            level.push_back(parent(items_, i, true));
        while (level.size() > 1) {
            // Packing has to come before the level is stored and grouped, because the parents
            // refer to their children by position.
            pack(level, [](const tnode &n) { return n.box; });
            // Taken before the level is appended: it is the place in nodes_ where this level's
            // first node will stand.
            const std::size_t base = nodes_.size();
            nodes_.insert(nodes_.end(), level.begin(), level.end());
            std::vector<tnode> up;
            for (std::size_t i = 0; i < level.size(); i += fanout) {
                tnode n = parent(level, i, false);
                // parent() counts from the start of the level; adding the base turns that into a
                // position in nodes_. Leaves are not shifted, as their children are in items_.
                n.first += uint32_t(base);
                up.push_back(n);
            }
            level = std::move(up);
        }
        nodes_.push_back(level.front());
    }

    // Best first by bound, a lower bound of exact over a box (infinite
    // prunes). The smallest exact distance wins, ties to the smaller rank;
    // nothing wins at the starting best itself.
    template <class tbound, class texact>
    uint32_t nearest(const tbound &bound, const texact &exact, double &best) const
    {
        uint32_t winner = none;
        if (nodes_.empty())
            return winner;
        using tentry = std::pair<double, uint32_t>;
        std::priority_queue<tentry, std::vector<tentry>, std::greater<>> queue;
        // The queue yields the smallest bound first, so near boxes are opened early and the best
        // distance shrinks quickly.
        queue.emplace(bound(nodes_.back().box), uint32_t(nodes_.size() - 1));
        while (!queue.empty()) {
            const auto [lower, at] = queue.top();
            queue.pop();
            // Stopping outright is right here: whatever is still queued has a bound at least as
            // large as this one.
            if (!reaches(lower, best))
                break;
            const tnode &node = nodes_[at];
            for (uint32_t i = node.first; i < node.first + node.count; ++i) {
                if (!node.leaf) {
                    // The range of an inner node indexes nodes_, that of a leaf items_; the leaf
                    // flag has to be checked before either is read.
                    const double b = bound(nodes_[i].box);
                    if (reaches(b, best))
                        queue.emplace(b, i);
                    continue;
                }
                const titem &item = items_[i];
                // The bound is cheap, while exact may walk all the points of a line, so hopeless
                // items are dropped first.
                if (!reaches(bound(item.box), best))
                    continue;
                const double d = exact(item.rank);
                // Items are met in tree order, not rank order, hence the explicit tie rule.
                // Requiring a winner first keeps an item at exactly the starting distance from
                // winning, and callers use that: an exact function returns the starting value to
                // reject an item.
                if (d < best || (winner != none && d == best && item.rank < winner)) {
                    best = d;
                    winner = item.rank;
                }
            }
        }
        return winner;
    }

    // Every rank whose box meets the box.
    template <class tvisit> void within(const tbox &box, const tvisit &visit) const
    {
        if (nodes_.empty())
            return;
        // Depth first from the root. The visits come in tree order, so a caller that needs the
        // walk order has to sort the ranks, as linesin does.
        std::vector<uint32_t> stack{uint32_t(nodes_.size() - 1)};
        while (!stack.empty()) {
            const tnode &node = nodes_[stack.back()];
            stack.pop_back();
            if (!node.box.overlaps(box))
                continue;
            for (uint32_t i = node.first; i < node.first + node.count; ++i) {
                if (!node.leaf)
                    stack.push_back(i);
                else if (items_[i].box.overlaps(box))
                    visit(items_[i].rank);
            }
        }
    }

    // The smallest rank whose box holds the point and which accept takes.
    template <class taccept> uint32_t stab(float x, float y, const taccept &accept) const
    {
        // Ranks are not kept in the nodes, so every branch holding the point is followed; the
        // smallest rank cannot be known before the end.
        uint32_t winner = none;
        if (nodes_.empty())
            return winner;
        std::vector<uint32_t> stack{uint32_t(nodes_.size() - 1)};
        while (!stack.empty()) {
            const tnode &node = nodes_[stack.back()];
            stack.pop_back();
            if (!node.box.holds(x, y))
                continue;
            for (uint32_t i = node.first; i < node.first + node.count; ++i) {
                if (!node.leaf) {
                    stack.push_back(i);
                    continue;
                }
                const titem &item = items_[i];
                // Cheapest test first: accept, which may work out a text frame, runs just for an
                // item that would replace the winner.
                if (item.rank < winner && item.box.holds(x, y) && accept(item.rank))
                    winner = item.rank;
            }
        }
        return winner;
    }

  private:
    struct tnode {
        tbox box;
        // A position in items_ when leaf is set, otherwise in nodes_.
        uint32_t first = 0, count = 0;
        bool leaf = false;
    };

    // Orders the elements so that each run of 16 lies close together: first into vertical strips
    // by x, then by y within each strip. For 1000 elements there are 63 pages, so 8 strips of 128
    // elements, the last one shorter.
    template <class T, class tboxof> static void pack(std::vector<T> &v, const tboxof &boxof)
    {
        // The sum of the two sides is twice the centre; only the order matters, so it is not
        // halved.
        const auto cx = [&](const T &a) { return double(boxof(a).x0) + boxof(a).x1; };
        const auto cy = [&](const T &a) { return double(boxof(a).y0) + boxof(a).y1; };
        std::sort(v.begin(), v.end(), [&](const T &a, const T &b) { return cx(a) < cx(b); });
        const std::size_t pages = (v.size() + fanout - 1) / fanout;
        const auto slices = std::size_t(std::ceil(std::sqrt(double(pages))));
        // A multiple of the fanout, so that no group of 16 straddles two strips.
        const std::size_t slice = slices * fanout;
        for (std::size_t i = 0; i < v.size(); i += slice)
            std::sort(v.begin() + std::ptrdiff_t(i),
                      v.begin() + std::ptrdiff_t(std::min(v.size(), i + slice)),
                      [&](const T &a, const T &b) { return cy(a) < cy(b); });
    }

    template <class T> static tnode parent(const std::vector<T> &v, std::size_t first, bool leaf)
    {
        tnode n;
        n.first = uint32_t(first);
        // The last group of a level may hold fewer than 16. The caller passes a first that lies
        // within the vector, so the count is at least 1.
        n.count = uint32_t(std::min<std::size_t>(fanout, v.size() - first));
        n.leaf = leaf;
        // Starts from a member's box, not from the default one: that is a point at (0,0) and would
        // stretch the node to the origin.
        n.box = v[first].box;
        for (std::size_t i = first; i < first + n.count; ++i)
            n.box.grow(v[i].box);
        return n;
    }

    std::vector<titem> items_;
    std::vector<tnode> nodes_;
};

// The entry is the one whose list the contour was read from, so a search can hand it back without
// going through the contour's own owner field.
struct tlabelled {
    tcontour *contour;
    totdel *otdel;
};

// Mixes the head of every element list into one value: a new element goes to
// the head of its list.
uint64_t headsof(const tafile &map)
{
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](const void *p) {
        // The multiplication makes the result depend on the order of the heads, so two lists that
        // swap their heads give another value.
        h = (h ^ uint64_t(reinterpret_cast<uintptr_t>(p))) * 1099511628211ull;
    };
    for (int t = 0; t < tafile::linetypes; ++t) {
        // Lines have their tail mixed in as well, so a line added at either end of its list shows.
        mix(map.lines(uint8_t(t)).head);
        mix(map.lines(uint8_t(t)).tail);
    }
    for (int t = 0; t < tafile::texttypecount; ++t)
        mix(map.texts(uint8_t(t)).head());
    for (int32_t n = 0; n < tafile::signnumbers; ++n)
        mix(map.signs(n).head());
    for (int k = 0; k < tafile::fractionkinds; ++k)
        mix(map.fractions(uint8_t(k)).head());
    return h;
}
} // namespace

// Each tree goes with the vector next to it: rank r in the tree is entry r of the vector. The
// vectors own nothing and point into the map, so the index may be used only while those elements
// are alive, which is what the stamp in tmaphits watches over.
struct tmaphitsindex {
    trtree lines;
    std::vector<tline *> linerefs;
    // Runs parallel to linerefs. Visibility is looked up by this type at search time, so hiding a
    // type does not make the index out of date.
    std::vector<uint8_t> linetypeof;
    trtree signs;
    std::vector<tsign *> signrefs;
    trtree texts;
    std::vector<ttext *> textrefs;
    trtree fractions;
    std::vector<tdrob *> fractionrefs;
    trtree otdels;
    std::vector<totdel *> otdelrefs;
    trtree contours;
    std::vector<tlabelled> contourrefs;
    // Kept apart from the compartment contours because a setting decides at each search whether
    // these take part.
    trtree huntcontours;
    std::vector<tlabelled> huntrefs;

    explicit tmaphitsindex(tafile &map);
};

namespace
{
void addlabels(const totdellist &list, trtree &tree, std::vector<tlabelled> &refs)
{
    std::vector<trtree::titem> items;
    for (int32_t i = 0; i < list.count(); ++i)
        for (tcontour *c = list.at(i)->contours; c; c = c->next) {
            // The size before the push is the position the contour is about to get, which makes it
            // the rank. Swapping these two statements would shift every rank by one.
            items.push_back({pointbox(c->labelx, c->labely), uint32_t(refs.size())});
            refs.push_back({c, list.at(i)});
        }
    tree.build(std::move(items));
}
} // namespace

tmaphitsindex::tmaphitsindex(tafile &map)
{
    std::vector<trtree::titem> items;
    // The order of this walk is the order of ranks: by type, then along the list. It decides which
    // of two equally near lines wins and in what order linesin returns them.
    for (int t = 0; t < tafile::linetypes; ++t)
        for (tline *l = map.lines(uint8_t(t)).head; l; l = l->next) {
            // The bounds filter the screen search and the points give the
            // distance: the box holds both, whether or not they agree.
            tbox box = rectbox(l->bounds);
            // The last point is included; firstpoint need not be 0.
            for (int32_t i = l->firstpoint; i <= l->lastpoint; ++i) {
                const tfloatpoint p = l->pointat(i);
                box.grow(pointbox(p.x, p.y));
            }
            items.push_back({box, uint32_t(linerefs.size())});
            linerefs.push_back(l);
            linetypeof.push_back(uint8_t(t));
        }
    lines.build(std::move(items));

    // The vector was moved from, so it is cleared to a known state before it is filled again.
    items.clear();
    for (int32_t n = 0; n < tafile::signnumbers; ++n)
        for (tsign &s : map.signs(n)) {
            // The box is the sign's anchor point alone, so signs are found by their position and
            // not by their drawn size.
            items.push_back({pointbox(s.x(), s.y()), uint32_t(signrefs.size())});
            signrefs.push_back(&s);
        }
    signs.build(std::move(items));

    items.clear();
    for (int t = 0; t < tafile::texttypecount; ++t)
        for (ttext *text : map.texts(uint8_t(t))) {
            // The exact test runs on the text itself afterwards, so a box slightly too large costs
            // a test, while one slightly too small would lose a hit on the edge.
            items.push_back({widened(rectbox(text->frame().box())), uint32_t(textrefs.size())});
            textrefs.push_back(text);
        }
    texts.build(std::move(items));

    items.clear();
    for (int k = 0; k < tafile::fractionkinds; ++k)
        for (tdrob &d : map.fractions(uint8_t(k))) {
            items.push_back({widened(rectbox(drobbox(d))), uint32_t(fractionrefs.size())});
            fractionrefs.push_back(&d);
        }
    fractions.build(std::move(items));

    items.clear();
    for (int32_t i = 0; i < map.otdels().count(); ++i) {
        totdel *o = map.otdels().at(i);
        items.push_back({pointbox(o->labelx, o->labely), uint32_t(otdelrefs.size())});
        otdelrefs.push_back(o);
    }
    otdels.build(std::move(items));

    addlabels(map.otdels(), contours, contourrefs);
    addlabels(map.lovrajons(), huntcontours, huntrefs);
}

// A snapshot of what is compared to decide whether an index still fits its map. The line and
// contour counters are asked without naming a map, so a change counted there for one map makes the
// stamps of the others differ too; that costs a rebuild but gives no wrong answer.
struct tmaphits::tstamp {
    const void *undo = nullptr, *top = nullptr, *points = nullptr;
    int32_t cursor = 0, undocount = 0, pointcount = 0;
    int32_t lines = 0, labels = 0, contours = 0, links = 0, otdels = 0, lovrajons = 0;
    uint8_t saved = 0, loaded = 0;
    uint64_t revision = 0;
    float mapscale = 0;
    uint64_t heads = 0;

    explicit tstamp(tafile &map)
        : undo(&map.undo()), points(&map.points()), cursor(map.undo().cursor()),
          undocount(map.undo().count()), pointcount(map.points().count()), lines(linecounters().lines),
          labels(linecounters().labels), contours(contourcounters().contours), links(contourcounters().links),
          otdels(map.otdels().count()), lovrajons(map.lovrajons().count()), saved(map.saved),
          loaded(map.loaded), revision(map.revision), mapscale(enginevars().mapscale), heads(headsof(map))
    {
        // With the cursor outside the list, top stays null. Otherwise the entry's address tells
        // apart two histories that have the same cursor and count.
        if (cursor >= 0 && cursor < undocount)
            top = map.undo().item(cursor);
    }
    // Compares member by member, so a field added to the stamp takes part by itself.
    bool operator==(const tstamp &) const = default;
};

tmaphits::tmaphits(tafile &map) : map_(map) {}

// Defined here, where the index and stamp types are complete, as the owning pointers need them to
// be when they delete.
tmaphits::~tmaphits() = default;

// For a change that leaves all the stamped values as they were, which index() could not notice.
// The rebuild waits until the next search.
void tmaphits::changed()
{
    index_.reset();
    stamp_.reset();
}

// Returns an index that matches the map, building it if needed. The reference lasts until the next
// rebuild, so it should not be kept across a change to the map.
tmaphitsindex &tmaphits::index()
{
    if (trusted_ && index_)
        return *index_;
    // Taking a stamp walks the list heads, not the elements, so it costs far less than the rebuild
    // it may save.
    auto now = std::make_unique<tstamp>(map_);
    if (!index_ || !stamp_ || !(*stamp_ == *now)) {
        // The stamp is stored after the build: if building throws, the old pair stays together and
        // the next call tries again.
        index_ = std::make_unique<tmaphitsindex>(map_);
        stamp_ = std::move(now);
    }
    return *index_;
}

bool tmaphits::findsignonly(float x, float y, tsign *&sign, double &distance)
{
    sign = nullptr;
    // Set before the early return, so a caller that compares distances sees a value no real sign
    // beats.
    distance = signstart;
    if (!shellsettings().forestmapshown)
        return false;
    const tmaphitsindex &ix = index();
    // Bound and exact distance are both Manhattan here; the Euclidean bound would also be valid,
    // but looser.
    const uint32_t r = ix.signs.nearest([&](const tbox &b) { return b.manhattan(x, y); },
                                        [&](uint32_t rank) {
                                            const tsign &s = *ix.signrefs[rank];
                                            return manhattan(x, y, s.x(), s.y());
                                        },
                                        distance);
    if (r != none)
        sign = ix.signrefs[r];
    return sign != nullptr;
}

bool tmaphits::findsign(float x, float y, tsign *&sign, double &distance)
{
    // Reset first, because callers read it afterwards to learn whether the sign is the map's own
    // (null) or belongs to a cadastral file.
    map_.curcadastre = nullptr;
    findsignonly(x, y, sign, distance);
    const tshellsettings &s = shellsettings();
    if (s.cadastreisvisible && s.plotuzsc)
        for (int32_t i = 0; i < map_.cadastres().count(); ++i) {
            tafilec *file = map_.cadastres().at(i);
            auto *hits = dynamic_cast<tafilechits *>(file);
            double d = signstart;
            tsign *found = nullptr;
            // A file takes part if it is shown and can answer such searches, and it must be
            // strictly nearer, so the map's own sign keeps a tie. Each file that improves the
            // result is told its current sign; curcadastre names the last, nearest one.
            if (!file->shown() || !hits || !hits->findsign(x, y, d, found) || !found || !(d < distance))
                continue;
            distance = d;
            sign = found;
            map_.curcadastre = file;
            hits->setcurrent(found);
        }
    return sign != nullptr;
}

bool tmaphits::findtextat(float x, float y, ttext *&text)
{
    const tmaphitsindex &ix = index();
    // Where texts overlap, the smallest rank wins: the lower text type, then the earlier one in
    // its list.
    const uint32_t r =
        ix.texts.stab(x, y, [&](uint32_t rank) { return textcontainspoint(*ix.textrefs[rank], x, y); });
    text = r == none ? nullptr : ix.textrefs[r];
    return text != nullptr;
}

bool tmaphits::findfractionat(float x, float y, tdrob *&label)
{
    const tmaphitsindex &ix = index();
    const uint32_t r = ix.fractions.stab(
        x, y, [&](uint32_t rank) { return drobcontainspoint(*ix.fractionrefs[rank], x, y); });
    label = r == none ? nullptr : ix.fractionrefs[r];
    return label != nullptr;
}

bool tmaphits::findotdellabel(float x, float y, totdel *&otdel)
{
    const tmaphitsindex &ix = index();
    double best = labelstart;
    const uint32_t r = ix.otdels.nearest([&](const tbox &b) { return b.euclid(x, y); },
                                         [&](uint32_t rank) {
                                             const totdel &o = *ix.otdelrefs[rank];
                                             return double(distance(x, y, o.labelx, o.labely));
                                         },
                                         best);
    otdel = r == none ? nullptr : ix.otdelrefs[r];
    return otdel != nullptr;
}

bool tmaphits::findcontourlabelonly(float x, float y, tcontour *&contour, totdel *&otdel, float &best)
{
    contour = nullptr;
    otdel = nullptr;
    const tmaphitsindex &ix = index();
    double d = labelstart;
    // Both searches share d, so the second has to beat the first. If a compartment contour lies at
    // 5, a hunting contour at 5 changes nothing and one at 4.9 replaces both the contour and the
    // entry.
    const auto search = [&](const trtree &tree, const std::vector<tlabelled> &refs) {
        const uint32_t r = tree.nearest([&](const tbox &b) { return b.euclid(x, y); },
                                        [&](uint32_t rank) {
                                            const tcontour &c = *refs[rank].contour;
                                            return double(distance(x, y, c.labelx, c.labely));
                                        },
                                        d);
        if (r != none) {
            contour = refs[r].contour;
            otdel = refs[r].otdel;
        }
    };
    search(ix.contours, ix.contourrefs);
    if (shellsettings().lovisvisible)
        search(ix.huntcontours, ix.huntrefs);
    best = float(d);
    return contour != nullptr;
}

bool tmaphits::findcontourlabel(float x, float y, tcontour *&contour, totdel *&otdel)
{
    map_.curcadastre = nullptr;
    float best = float(labelstart);
    findcontourlabelonly(x, y, contour, otdel, best);
    if (shellsettings().cadastreisvisible)
        for (int32_t i = 0; i < map_.cadastres().count(); ++i) {
            tafilec *file = map_.cadastres().at(i);
            auto *hits = dynamic_cast<tafilechits *>(file);
            double d = labelstart;
            tcontour *found = nullptr;
            if (!file->shown() || !hits || !hits->findcontour(x, y, d, found) || !found || !(d < best))
                continue;
            best = float(d);
            contour = found;
            // A cadastral contour has no compartment in this map, so callers must expect null here
            // although a contour was found.
            otdel = nullptr;
            map_.curcadastre = file;
            hits->setcurrent(found);
        }
    return contour != nullptr;
}

bool tmaphits::podotdelat(float x, float y, std::string &otdel, std::string &pod)
{
    tcontour *contour = nullptr;
    totdel *entry = nullptr;
    const bool found = findcontourlabel(x, y, contour, entry);
    // For a cadastral hit the result is still true, but the names are empty and the map's current
    // contour and compartment stay as they were.
    if (found && !map_.curcadastre) {
        map_.curcontour = contour;
        map_.curotdel = entry;
        otdel = entry ? entry->name : std::string();
        pod = contour->name;
    } else {
        otdel.clear();
        pod.clear();
    }
    return found;
}

bool tmaphits::nearestvertex(float x, float y, float &px, float &py)
{
    const tmaphitsindex &ix = index();
    // Measures to the vertices, not to the segments between them. A line without points gives
    // infinity, which cannot beat the starting best.
    const auto vertex = [&](const tline &l, tfloatpoint &at) {
        double d = infinite;
        for (int32_t i = l.firstpoint; i <= l.lastpoint; ++i) {
            const tfloatpoint p = l.pointat(i);
            if (const double e = pointdistance(x, y, p.x, p.y); e < d) {
                d = e;
                at = p;
            }
        }
        return d;
    };
    double best = infinite;
    tfloatpoint at{};
    const uint32_t r = ix.lines.nearest([&](const tbox &b) { return b.euclid(x, y); },
                                        [&](uint32_t rank) { return vertex(*ix.linerefs[rank], at); }, best);
    if (r == none)
        return false;
    // Measured once more because each line examined overwrites the point, and the last one
    // examined need not be the winner.
    vertex(*ix.linerefs[r], at);
    px = at.x;
    py = at.y;
    return true;
}

bool tmaphits::findnearestline(trealcanvas &canvas, float x, float y, float &nx, float &ny, int32_t &segment,
                               double &distance, tline *&line)
{
    distance = tline::nothing;
    line = nullptr;
    const tmaphitsindex &ix = index();
    const bool plotel = shellsettings().plotel;
    // Ten screen units turned into map units: a scale of 2 gives 5, a scale of -0.5 gives 20.
    const double margin = double(float(10.0 / std::fabs(double(canvas.scalex()))));
    const tfloatrect window = canvas.worldwindow();
    const auto bound = [&](const tbox &b) {
        // Works for whole branches too: a node's box contains its children's, so if the node
        // misses the window or lies beyond the margin, so do they. Infinity prunes it.
        if (!b.meets(window) || std::max(b.gapx(x), b.gapy(y)) > margin * (1 + 1e-5) + 1e-6)
            return infinite;
        return b.euclid(x, y);
    };
    const auto exact = [&](uint32_t rank) {
        const tlinetype &type = ::linetypes()[ix.linetypeof[rank]];
        if (!type.visible || (!plotel && (type.kind == 12 || type.kind == 23)))
            return tline::nothing;
        return ix.linerefs[rank]->nearestonscreen(canvas, x, y).distance;
    };
    const uint32_t r = ix.lines.nearest(bound, exact, distance);
    if (r != none) {
        line = ix.linerefs[r];
        // The search keeps the distance alone; the foot point and the segment are worked out again
        // for the winner. With no line found, they are left as the caller had them.
        const tnearest n = line->nearestonscreen(canvas, x, y);
        nx = n.x;
        ny = n.y;
        segment = n.segment;
    }
    map_.foundcadastre = nullptr;
    if (shellsettings().cadastreisvisible)
        for (int32_t i = 0; i < map_.cadastres().count(); ++i) {
            tafilec *file = map_.cadastres().at(i);
            if (!file->shown())
                continue;
            float cx = 0, cy = 0;
            int32_t cseg = -1;
            double cdist = tline::nothing;
            tline *cline = nullptr;
            // Strictly nearer is required, so the map's own line keeps a tie. The file is recorded
            // in foundcadastre here, while the sign and contour searches use curcadastre.
            if (file->findline(canvas, x, y, cx, cy, cseg, cdist, cline) && cline && cdist < distance) {
                distance = cdist;
                line = cline;
                nx = cx;
                ny = cy;
                segment = cseg;
                map_.foundcadastre = file;
            }
        }
    return line != nullptr;
}

bool tmaphits::nearestboundaryline(trealcanvas &canvas, float x, float y, double &distance, tline *&line,
                                   int32_t &segment, float &fx, float &fy)
{
    distance = tline::nothing;
    line = nullptr;
    const tmaphitsindex &ix = index();
    const tfloatrect window = canvas.worldwindow();
    // Unlike findnearestline there is no margin around the point: the nearest border counts at any
    // distance, provided its box meets the window.
    const auto bound = [&](const tbox &b) { return b.meets(window) ? b.euclid(x, y) : infinite; };
    const auto exact = [&](uint32_t rank) {
        const uint8_t t = ix.linetypeof[rank];
        const tline &l = *ix.linerefs[rank];
        // The cheap table lookups stand before the questions put to the line itself.
        if (!::linetypes()[t].visible || !displayedlinetypes()[t] || !l.bordersarea() || !l.inwindow(canvas))
            return tline::nothing;
        return l.nearestpoint(x, y).distance;
    };
    const uint32_t r = ix.lines.nearest(bound, exact, distance);
    if (r == none)
        return false;
    line = ix.linerefs[r];
    const tnearest n = line->nearestpoint(x, y);
    segment = n.segment;
    fx = n.x;
    fy = n.y;
    return true;
}

void tmaphits::linesin(const tfloatrect &rect, std::vector<tline *> &lines, bool asbuilt)
{
    lines.clear();
    // With asbuilt the existing index is used even if the map has changed since. The caller then
    // answers for it that no line in that index has been deleted; without an index one is built as
    // usual.
    const tmaphitsindex &ix = asbuilt && index_ ? *index_ : index();
    std::vector<uint32_t> ranks;
    // Compares boxes only: a returned line has a box that meets the rectangle, but may itself pass
    // outside it.
    ix.lines.within(rectbox(rect), [&](uint32_t rank) { ranks.push_back(rank); });
    std::sort(ranks.begin(), ranks.end());
    for (uint32_t r : ranks)
        lines.push_back(ix.linerefs[r]);
}

bool tmaphits::nearestline(float x, float y, const std::function<bool(const tline &)> &accept,
                           double &distance, tline *&line, bool asbuilt)
{
    distance = tline::nothing;
    line = nullptr;
    const tmaphitsindex &ix = asbuilt && index_ ? *index_ : index();
    const uint32_t r = ix.lines.nearest([&](const tbox &b) { return b.euclid(x, y); },
                                        [&](uint32_t rank) {
                                            const tline &l = *ix.linerefs[rank];
                                            // accept is asked just for lines that could still win,
                                            // in tree order, so it must not count on seeing every
                                            // line.
                                            return accept(l) ? l.nearestpoint(x, y).distance : tline::nothing;
                                        },
                                        distance);
    if (r != none)
        line = ix.linerefs[r];
    return line != nullptr;
}

// Finds the nearest border line, decides on which side of it the point lies, and takes the contour
// that the line bounds on that side.
bool tmaphits::findcontourat(trealcanvas &canvas, float x, float y, tcontour *&contour, totdel *&otdel)
{
    contour = nullptr;
    otdel = nullptr;
    double dist = 0;
    tline *line = nullptr;
    int32_t segment = -1;
    float fx = 0, fy = 0;
    if (nearestboundaryline(canvas, x, y, dist, line, segment, fx, fy) && line->bordersarea()) {
        tfloatpoint a, b;
        int32_t reached = -1;
        // The segment may come back below firstpoint, so it is raised to it. A negative reached
        // means there is no segment to take a side from, and the map's own contours are passed
        // over.
        line->segmentfrom(std::max(segment, line->firstpoint), a, b, reached);
        if (reached >= 0) {
            // The sign gives the side of the segment from a to b. With a = (0,0), b = (10,0) and
            // the point (3,2), it is 6 + 14 = 20, so side is 1.
            const double cross =
                (double(a.x) - x) * (double(b.y) - y) - (double(b.x) - x) * (double(a.y) - y);
            const int side = (cross > 0) - (cross < 0);
            // On the line itself neither side is meant.
            if (side == 0 && dist == 0)
                return false;
            for (tlinecontour *lc : line->contours()) {
                auto *c = dynamic_cast<tcontour *>(lc);
                if (!c || c->isstrip())
                    continue;
                // A contour refers to its lines through links; the link's direction says which way
                // the contour runs along this line.
                const auto link = std::find_if(c->ring().begin(), c->ring().end(),
                                               [line](const tlinelink &k) { return k.line == line; });
                if (link == c->ring().end())
                    continue;
                // When the ring's orientation and the link's direction agree, the contour lies on
                // the positive side of the line, otherwise on the negative. For side 1 the first
                // contour with both flags equal is taken.
                if ((c->orientation == link->forward) == (side > 0)) {
                    contour = c;
                    break;
                }
            }
        }
    }
    // A contour without an owner is reported under the first compartment, or under none if the
    // list is empty.
    if (contour)
        otdel = contour->owner ? contour->owner : (map_.otdels().count() > 0 ? map_.otdels().at(0) : nullptr);
    map_.curcadastre = nullptr;
    // The cadastral files are asked only when the map itself has no contour here, and the first
    // one to answer ends the loop; no distances are compared.
    if (!contour && shellsettings().cadastreisvisible)
        for (int32_t i = 0; i < map_.cadastres().count() && !contour; ++i) {
            tafilec *file = map_.cadastres().at(i);
            auto *hits = dynamic_cast<tafilechits *>(file);
            tcontour *found = nullptr;
            if (!file->shown() || !hits || !hits->findcontourat(canvas, x, y, found) || !found)
                continue;
            contour = found;
            map_.curcadastre = file;
            hits->setcurrent(found);
        }
    return contour != nullptr;
}

bool tmaphits::findelement(trealcanvas &canvas, float x, float y, double &distance)
{
    double best = tline::nothing;
    tgobject *element = nullptr;
    // One look for changes serves every search below.
    index();
    trusted_ = true;
    // Clears the flag on every way out, exceptions included. Left set, it would make index() hand
    // out the old index after later changes.
    struct tuntrust {
        bool &flag;
        ~tuntrust() { flag = false; }
    } untrust{trusted_};
    const auto offer = [&](tgobject *candidate, double d) {
        // Strictly nearer, so the order of the offers settles ties: line, text, sign, fraction,
        // contour, compartment.
        if (d < best) {
            best = d;
            element = candidate;
        }
    };
    map_.curcadastre = nullptr;

    float nx = 0, ny = 0;
    int32_t segment = -1;
    double d = 0;
    tline *line = nullptr;
    // The line may already belong to a cadastral file, in which case foundcadastre names that file
    // while curcadastre stays null.
    if (findnearestline(canvas, x, y, nx, ny, segment, d, line))
        offer(line, d);
    ttext *text = nullptr;
    // The point is inside the text, so it is offered at 0 and loses only to a line that is also at
    // 0.
    if (findtextat(x, y, text))
        offer(text, 0);
    // The signs and labels of the cadastral files compete once, below.
    tsign *sign = nullptr;
    if (findsignonly(x, y, sign, d))
        offer(sign, d);
    tdrob *label = nullptr;
    if (findfractionat(x, y, label))
        offer(label, manhattan(x, y, label->x(), label->y()));
    tcontour *contour = nullptr;
    totdel *otdel = nullptr;
    float labeld = 0;
    // The nearest label is picked by one measure and offered by another: a label 3 across and 4 up
    // competes with 7, not 5, on the same terms as the signs.
    if (findcontourlabelonly(x, y, contour, otdel, labeld))
        offer(contour, manhattan(x, y, contour->labelx, contour->labely));
    if (findotdellabel(x, y, otdel))
        offer(otdel, manhattan(x, y, otdel->labelx, otdel->labely));

    bool cadastral = false;
    if (shellsettings().cadastreisvisible)
        for (int32_t i = 0; i < map_.cadastres().count(); ++i) {
            tafilec *file = map_.cadastres().at(i);
            auto *hits = dynamic_cast<tafilechits *>(file);
            double cd = tline::nothing;
            tgobject *found = nullptr;
            if (!file->shown() || !hits || !hits->findelement(canvas, x, y, cd, found) || !found ||
                !(cd < best))
                continue;
            best = cd;
            // The map's own candidate lost: it must not become the found element.
            element = nullptr;
            cadastral = true;
            map_.curcadastre = file;
            hits->setcurrent(found);
        }
    // When a cadastral file wins or nothing is found, foundelement keeps its earlier value; the
    // return value tells these two cases apart.
    if (element)
        map_.foundelement = element;
    distance = best;
    return element != nullptr || cadastral;
}

// The collection.

tafilecollection::tafilecollection() : tsortedcollection(2, 2)
{
    // Lets a second file with the same path into the sorted list.
    duplicates = true;
}

tafilecollection::~tafilecollection()
{
    // The base destructor no longer reaches this disposeitem.
    disposeall();
}

void tafilecollection::init(std::string_view name)
{
    name_ = name;
}

int32_t tafilecollection::insert(tbaseobj *item)
{
    auto *map = static_cast<tafile *>(item);
    // The path is the sort key, so it gets its final absolute form, with "." and ".." resolved,
    // before the base class looks for the place. Changing the name of a listed file would break
    // the order.
    map->name = enginepath(std::filesystem::absolute(nativepath(map->name)).lexically_normal());
    // A file at the address of one taken out earlier starts afresh.
    hits_.erase(map);
    return tsortedcollection::insert(item);
}

void tafilecollection::disposeitem(tbaseobj *item)
{
    // The search object refers to the file and is keyed by its address, so it goes first.
    hits_.erase(static_cast<const tafile *>(item));
    tsortedcollection::disposeitem(item);
}

int32_t tafilecollection::compare(const void *key1, const void *key2) const
{
    // Both keys are std::string pointers, as itemkey supplies them. The comparison is by character
    // value, so case matters, and the result is brought down to -1, 0 or 1.
    const int c = static_cast<const std::string *>(key1)->compare(*static_cast<const std::string *>(key2));
    return (c > 0) - (c < 0);
}

const void *tafilecollection::itemkey(tbaseobj *item) const
{
    // Points into the file itself, so the key lives exactly as long as the file and follows its
    // name.
    return &static_cast<tafile *>(item)->name;
}

tafile *tafilecollection::file(int32_t index) const
{
    return at<tafile>(index);
}

void tafilecollection::takeout(tafile *file)
{
    // An entry left behind would refer to a file that is no longer in the collection's care.
    hits_.erase(file);
    remove(file);
}

tmaphits &tafilecollection::hits(tafile *file)
{
    // The lookup creates an empty slot for a file not seen before, filled just below. The object
    // itself does not move when others are added, so the reference holds until the file leaves the
    // collection.
    std::unique_ptr<tmaphits> &h = hits_[file];
    if (!h)
        h = std::make_unique<tmaphits>(*file);
    return *h;
}

// Null stands for all files. Files never searched have no entry and need nothing, as their index
// is built on first use.
void tafilecollection::changed(tafile *file)
{
    for (auto &[map, h] : hits_)
        if (!file || map == file)
            h->changed();
}

void tafilecollection::paint(const bool &abort, trealcanvas &canvas)
{
    // The flag is a reference read anew before each file, so setting it during painting stops the
    // rest.
    for (int32_t i = 0; i < count() && !abort; ++i)
        ::paint(*file(i), abort, canvas);
}

bool tafilecollection::allsaved() const
{
    // Just the value 1 counts as saved; an empty collection counts as saved too.
    for (int32_t i = 0; i < count(); ++i)
        if (file(i)->saved != 1)
            return false;
    return true;
}

void tafilecollection::extents(tfloatrect &rect) const
{
    if (count() == 0) {
        // With no file open the caller still gets a rectangle that has a size.
        rect = floatrect(0, 0, 1000, 1000);
        return;
    }
    rect = tfloatrect{};
    for (int32_t i = 0; i < count(); ++i)
        rect.unionwith(file(i)->extents);
}

namespace
{

// Asks every file in turn: `probe` gives the distance of the file's answer, or
// nothing, and `take` makes the answer current in a file that comes nearer
// than those before it. Ties keep the earlier file.
template <class Probe, class Take>
bool nearestfile(tafilecollection &files, tafile *&winner, double &best, Probe probe, Take take)
{
    winner = nullptr;
    best = 1e30;
    for (int32_t i = 0; i < files.count(); ++i) {
        tafile *map = files.file(i);
        // probe leaves its answer in variables it shares with take, so take has to run before the
        // next file is probed.
        const std::optional<double> d = probe(files.hits(map));
        if (!d || !(*d < best))
            continue;
        best = *d;
        winner = map;
        // Runs for each file that improves on those before it, so an earlier file keeps the answer
        // it was given even when a later one wins; winner is what names the final one.
        take(*map);
    }
    return winner != nullptr;
}

} // namespace

bool tafilecollection::findsign(float x, float y, tafile *&winner)
{
    tsign *sign = nullptr;
    double best = 0;
    return nearestfile(
        *this, winner, best,
        [&](tmaphits &h) -> std::optional<double> {
            sign = nullptr;
            double manh = 0;
            if (!h.findsign(x, y, sign, manh))
                return std::nullopt;
            // The Manhattan distance chose the sign within the file; between files the signs are
            // compared by distance() instead.
            return distance(x, y, sign->x(), sign->y());
        },
        [&](tafile &map) {
            // A sign of a cadastral file was already made current there by tmaphits::findsign, so
            // the map's own fields stay untouched.
            if (!map.curcadastre) {
                map.foundelement = sign;
                map.foundsign = sign;
            }
        });
}

bool tafilecollection::findtext(float x, float y, tafile *&winner)
{
    ttext *text = nullptr;
    double best = 0;
    return nearestfile(
        *this, winner, best,
        [&](tmaphits &h) -> std::optional<double> {
            text = nullptr;
            if (!h.findtextat(x, y, text))
                return std::nullopt;
            // Each file's text encloses the point, so the files are told apart by the distance to
            // the text's anchor.
            return distance(x, y, text->x(), text->y());
        },
        [&](tafile &map) {
            map.foundelement = text;
            map.foundtext = text;
        });
}

bool tafilecollection::findfraction(float x, float y, tafile *&winner)
{
    tdrob *label = nullptr;
    double best = 0;
    return nearestfile(
        *this, winner, best,
        [&](tmaphits &h) -> std::optional<double> {
            label = nullptr;
            if (!h.findfractionat(x, y, label))
                return std::nullopt;
            return distance(x, y, label->x(), label->y());
        },
        [&](tafile &map) {
            map.foundelement = label;
            map.foundfraction = label;
        });
}

bool tafilecollection::findline(trealcanvas &canvas, float x, float y, tafile *&winner, float &footx,
                                float &footy, int32_t &segment)
{
    float nx = 0, ny = 0;
    int32_t seg = -1;
    tline *line = nullptr;
    double best = 0;
    return nearestfile(
        *this, winner, best,
        [&](tmaphits &h) -> std::optional<double> {
            nx = ny = 0;
            seg = -1;
            line = nullptr;
            double d = 0;
            if (!h.findnearestline(canvas, x, y, nx, ny, seg, d, line))
                return std::nullopt;
            return d;
        },
        [&](tafile &map) {
            map.foundelement = line;
            map.foundline = line;
            // The outputs are written only when a file takes the lead, so they belong to the
            // winner, and stay as they were if no line is found.
            footx = nx;
            footy = ny;
            segment = seg;
        });
}

bool tafilecollection::findelement(trealcanvas &canvas, float x, float y, double &distance, tafile *&winner)
{
    // Nothing is left for take to do, since each file's own search has already stored its found
    // element. The caller's distance serves as the running best and ends as 1e30 when nothing is
    // found.
    return nearestfile(
        *this, winner, distance,
        [&](tmaphits &h) -> std::optional<double> {
            double d = 0;
            if (!h.findelement(canvas, x, y, d))
                return std::nullopt;
            return d;
        },
        [](tafile &) {});
}

bool tafilecollection::findotdel(float x, float y, tafile *&winner)
{
    totdel *otdel = nullptr;
    double best = 0;
    return nearestfile(
        *this, winner, best,
        [&](tmaphits &h) -> std::optional<double> {
            otdel = nullptr;
            if (!h.findotdellabel(x, y, otdel))
                return std::nullopt;
            return distance(x, y, otdel->labelx, otdel->labely);
        },
        [&](tafile &map) { map.curotdel = otdel; });
}

bool tafilecollection::findcontourat(trealcanvas &canvas, float x, float y, tafile *&winner)
{
    winner = nullptr;
    // Takes the first file, in path order, that has a contour here. Being inside is a yes or no
    // question, so there is no distance to compare.
    for (int32_t i = 0; i < count() && !winner; ++i) {
        tafile *map = file(i);
        tcontour *contour = nullptr;
        totdel *otdel = nullptr;
        if (!hits(map).findcontourat(canvas, x, y, contour, otdel))
            continue;
        winner = map;
        if (!map->curcadastre) {
            map->curotdel = otdel;
            map->curcontour = contour;
        }
    }
    return winner != nullptr;
}

bool tafilecollection::findcontour(float x, float y, tafile *&winner)
{
    tcontour *contour = nullptr;
    totdel *otdel = nullptr;
    double best = 0;
    return nearestfile(
        *this, winner, best,
        [&](tmaphits &h) -> std::optional<double> {
            contour = nullptr;
            otdel = nullptr;
            if (!h.findcontourlabel(x, y, contour, otdel))
                return std::nullopt;
            return distance(x, y, contour->labelx, contour->labely);
        },
        [&](tafile &map) {
            // The current contour and compartment change only for a contour of the map's own.
            if (!map.curcadastre) {
                map.curcontour = contour;
                map.curotdel = otdel;
            }
        });
}

bool tafilecollection::findpodotdel(float x, float y, std::string &otdel, std::string &pod, tafile *&winner)
{
    winner = nullptr;
    otdel.clear();
    pod.clear();
    // All files are asked and a later answer replaces an earlier one, so the last file in path
    // order that finds a label is the winner.
    for (int32_t i = 0; i < count(); ++i) {
        tafile *map = file(i);
        std::string o, p;
        if (!hits(map).podotdelat(x, y, o, p))
            continue;
        winner = map;
        otdel = o;
        pod = p;
    }
    // A map's own contour must have both names to count, while a cadastral hit comes with empty
    // names and passes through curcadastre. On false, winner may still be set, so the result has
    // to be checked first.
    return winner && ((!otdel.empty() && !pod.empty()) || winner->curcadastre);
}
