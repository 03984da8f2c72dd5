#include "foundation/pointstore.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{

int32_t comparexy(const tpointrec &a, const tpointrec &b)
{
    if (a.x < b.x)
        return -1;
    if (a.x > b.x)
        return 1;
    if (a.y < b.y)
        return -1;
    if (a.y > b.y)
        return 1;
    return 0;
}

// Deep enough for any AVL tree of 2^31 nodes walked depth first.
constexpr size_t stackreserve = 128;

// The bits of a coordinate with -0 taken as +0, which comparexy cannot tell
// apart. Only for coordinates that are not NaN.
uint32_t samebits(float v)
{
    return v == 0 ? 0 : std::bit_cast<uint32_t>(v);
}

// The order of comparexy as an unsigned order of the bits, x before y.
uint64_t sortkey(const tpointrec &r)
{
    auto ordered = [](float v) {
        uint32_t u = samebits(v);
        return u & 0x80000000u ? ~u : u | 0x80000000u;
    };
    return uint64_t{ordered(r.x)} << 32 | ordered(r.y);
}

struct keyed {
    uint64_t key;
    int32_t item;
};

// A byte at a time from the lowest; a byte that every key shares is skipped.
void sortbykey(std::vector<keyed> &v)
{
    constexpr int bytes = 8;
    std::array<std::array<size_t, 256>, bytes> counts{};
    for (const keyed &k : v)
        for (int d = 0; d < bytes; ++d)
            ++counts[d][(k.key >> (8 * d)) & 0xff];
    std::vector<keyed> sorted(v.size());
    for (int d = 0; d < bytes; ++d) {
        std::array<size_t, 256> &at = counts[d];
        if (std::find(at.begin(), at.end(), v.size()) != at.end())
            continue;
        size_t sum = 0;
        for (size_t &n : at)
            sum += std::exchange(n, sum);
        for (const keyed &k : v)
            sorted[at[(k.key >> (8 * d)) & 0xff]++] = k;
        v.swap(sorted);
    }
}

} // namespace

// A prefetch the compiler keeps: gcc drops __builtin_prefetch of an address
// it computes from a hash.
template <class T> void fetch(const T *p)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*reinterpret_cast<const char *>(p)));
#else
    __builtin_prefetch(p);
#endif
}

// The state of bulk mode: the indexed points by the bits of their coordinates
// in an open-addressing hash. Between two adds the file reader does much work
// of its own, so each probe of a large table would wait for memory on its own:
// a bit filter small enough to stay in cache answers for most new points, and
// these reach the table in batches whose slots are fetched together.
struct tpointbulk {
    struct entry {
        uint32_t x = 0;
        uint32_t y = 0;
        int32_t item = -1; // -1: an empty slot
    };

    explicit tpointbulk(size_t expected)
    {
        size_t capacity = minimum;
        while (capacity * maxload < expected * loadscale)
            capacity *= 2;
        slots.resize(capacity);
        shift = 64 - std::countr_zero(capacity);
        filter.resize(capacity * filterbits / 64);
    }

    static uint64_t hash(uint32_t x, uint32_t y)
    {
        uint64_t h = uint64_t{x} << 32 | y;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return h;
    }

    // The point held at (x, y), else -1.
    int32_t find(uint32_t x, uint32_t y, uint64_t h)
    {
        if (!mayhold(h))
            return -1;
        for (size_t k = 0; k < waiting; ++k)
            if (pending[k].x == x && pending[k].y == y)
                return pending[k].item;
        return probe(x, y, h).item;
    }

    // A point not held yet; reserveone has made room for it.
    void enter(uint32_t x, uint32_t y, uint64_t h, int32_t item)
    {
        mark(h);
        pending[waiting] = {x, y, item};
        pendinghash[waiting] = h;
        ++used;
        if (++waiting == batch)
            flush();
    }

    // Fetches what find and enter will read for the point.
    void prefetch(uint32_t x, uint32_t y) const
    {
        const uint64_t h = hash(x, y);
        const size_t bit = static_cast<size_t>(h) & (filter.size() * 64 - 1);
        fetch(&filter[bit / 64]);
        fetch(&slots[home(h)]);
    }

    // Room for one more point at three quarters load at most; called before
    // anything changes, so a failing allocation leaves the state as it was.
    void reserveone()
    {
        if ((used + 1) * loadscale <= slots.size() * maxload) {
            if (fresh.size() == fresh.capacity())
                fresh.reserve(fresh.size() * 2 + minimum);
            return;
        }
        tpointbulk grown(used + 1);
        flush();
        for (const entry &e : slots)
            if (e.item >= 0) {
                const uint64_t h = hash(e.x, e.y);
                grown.probe(e.x, e.y, h) = e;
                grown.mark(h);
            }
        slots.swap(grown.slots);
        filter.swap(grown.filter);
        shift = grown.shift;
        reserveone();
    }

    static constexpr size_t minimum = 1024;
    // The highest load, maxload / loadscale. The filter turns most new points
    // away before they probe, so the table may be fuller than half: a file's
    // lines share their ends, and a table sized for all their points at half
    // load would be mostly empty memory, each page of it faulted in.
    static constexpr size_t maxload = 3;
    static constexpr size_t loadscale = 4;
    static constexpr size_t filterbits = 4; // per slot
    static constexpr size_t batch = 32;

    std::vector<entry> slots;
    int shift = 0;
    // A clear bit: no point with a hash of that bit is held.
    std::vector<uint64_t> filter;
    std::array<entry, batch> pending;
    std::array<uint64_t, batch> pendinghash{};
    size_t waiting = 0;
    size_t used = 0; // in the table and pending
    // The index as it was on entering bulk mode, in order; it stays untouched
    // until bulk mode ends.
    std::vector<int32_t> base;
    // The points indexed since, in the order they came.
    std::vector<int32_t> fresh;

  private:
    size_t home(uint64_t h) const { return static_cast<size_t>((h * 0x9e3779b97f4a7c15ull) >> shift); }
    bool mayhold(uint64_t h) const
    {
        const size_t bit = static_cast<size_t>(h) & (filter.size() * 64 - 1);
        return filter[bit / 64] >> (bit % 64) & 1;
    }
    void mark(uint64_t h)
    {
        const size_t bit = static_cast<size_t>(h) & (filter.size() * 64 - 1);
        filter[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    // The slot holding (x, y), else the empty slot where it belongs.
    entry &probe(uint32_t x, uint32_t y, uint64_t h)
    {
        const size_t mask = slots.size() - 1;
        for (size_t i = home(h);; i = (i + 1) & mask) {
            entry &e = slots[i];
            if (e.item < 0 || (e.x == x && e.y == y))
                return e;
        }
    }
    void flush()
    {
        for (size_t k = 0; k < waiting; ++k)
            fetch(&slots[home(pendinghash[k])]);
        for (size_t k = 0; k < waiting; ++k)
            probe(pending[k].x, pending[k].y, pendinghash[k]) = pending[k];
        waiting = 0;
    }
};

tpointindex::tpointindex(const tpointstore &store) : store_(store) {}

int32_t tpointindex::compareitems(int32_t item1, int32_t item2) const
{
    return comparexy(store_.record(item1), store_.record(item2));
}

int32_t tpointindex::comparekey(int32_t item) const
{
    return comparexy(key_, store_.record(item));
}

int32_t tpointindex::insertpoint(int32_t i)
{
    key_ = store_.record(i);
    return insert(i);
}

bool tpointindex::deletepoint(int32_t i)
{
    key_ = store_.record(i);
    return remove(i);
}

void tpointindex::walkrect(const bool *abort, const twalkproc &proc, const tfloatrect &rect) const
{
    std::vector<int32_t> stack;
    stack.reserve(stackreserve);
    stack.push_back(root());
    bool stop = false;
    while (!(abort && *abort) && !stack.empty()) {
        int32_t n = stack.back();
        stack.pop_back();
        if (n < 0)
            continue;
        // A copy: the callback may change the store and with it the tree.
        tpagedavlnode node = nodeat(n);
        tpointrec point = store_.record(node.item);
        proc(point, node.item, stop);
        if (stop)
            return;
        if (node.right >= 0 && point.x <= rect.Right)
            stack.push_back(node.right);
        if (node.left >= 0 && point.x >= rect.Left)
            stack.push_back(node.left);
    }
}

// ---------------------------------------------------------------------------

tpointstore::tpointstore()
    : tpagedarray(pointpagesize, sizeof(tpointrec), "points"), index_(std::make_unique<tpointindex>(*this))
{
}

tpointstore::~tpointstore()
{
    index_.reset();
}

int32_t tpointstore::addattr(int32_t attribute, float x, float y)
{
    if (bulk_)
        return bulkadd(attribute, x, y);
    tpointrec r{x, y, -1, attribute};
    int32_t i = append(&r);
    int32_t e = index_->insertpoint(i);
    if (e != i) {
        r.link = e;
        put(i, &r);
    }
    return i;
}

void tpointstore::addattrs(std::span<const tpointrec> points)
{
    // Far enough ahead for a fetch from memory to arrive, near enough for
    // the fetched lines to stay in cache.
    constexpr size_t ahead = 16;
    for (size_t k = 0; k < points.size(); ++k) {
        if (bulk_ && k + ahead < points.size())
            prefetchbulk(points[k + ahead].x, points[k + ahead].y);
        addattr(points[k].attribute, points[k].x, points[k].y);
    }
}

void tpointstore::prefetchbulk(float x, float y) const
{
    if (!std::isnan(x) && !std::isnan(y))
        bulk_->prefetch(samebits(x), samebits(y));
}

void tpointstore::beginbulk(size_t expected)
{
    if (bulk_)
        return;
    std::vector<int32_t> base;
    std::vector<int32_t> stack;
    stack.reserve(stackreserve);
    for (int32_t n = index_->root(); n >= 0 || !stack.empty();) {
        if (n >= 0) {
            stack.push_back(n);
            n = index_->nodeat(n).left;
            continue;
        }
        const tpagedavlnode &node = index_->nodeat(stack.back());
        stack.pop_back();
        const tpointrec &r = record(node.item);
        // The hash answers as the tree does only when the tree is a sound
        // search tree of comparable points.
        if (std::isnan(r.x) || std::isnan(r.y) || (!base.empty() && comparexy(record(base.back()), r) >= 0))
            return;
        base.push_back(node.item);
        n = node.right;
    }
    auto bulk = std::make_unique<tpointbulk>(base.size() + expected);
    for (int32_t i : base) {
        const uint32_t x = samebits(record(i).x), y = samebits(record(i).y);
        bulk->enter(x, y, tpointbulk::hash(x, y), i);
    }
    bulk->base = std::move(base);
    bulk_ = std::move(bulk);
}

int32_t tpointstore::bulkadd(int32_t attribute, float x, float y)
{
    if (std::isnan(x) || std::isnan(y)) {
        replaybulk();
        return addattr(attribute, x, y);
    }
    tpointbulk &b = *bulk_;
    b.reserveone();
    const uint32_t bx = samebits(x), by = samebits(y);
    const uint64_t h = tpointbulk::hash(bx, by);
    const tpointrec r{x, y, b.find(bx, by, h), attribute};
    const int32_t i = append(&r);
    if (r.link < 0) {
        b.enter(bx, by, h, i);
        b.fresh.push_back(i);
    }
    return i;
}

// Inserting the new points one by one in the order they came gives the very
// tree that adds outside bulk mode would have grown: cheaper than a rebuild
// when they are few beside the index there was, and the way out when a NaN
// comes, whose comparisons depend on that tree's shape.
void tpointstore::replaybulk() const
{
    for (int32_t i : bulk_->fresh)
        index_->insertpoint(i);
    bulk_.reset();
}

void tpointstore::buildindex() const
{
    tpointbulk &b = *bulk_;
    if (b.fresh.size() * 16 < b.base.size()) {
        replaybulk();
        return;
    }
    std::vector<keyed> sorted;
    sorted.reserve(b.fresh.size());
    for (int32_t i : b.fresh)
        sorted.push_back({sortkey(record(i)), i});
    sortbykey(sorted);
    std::vector<int32_t> items;
    items.reserve(b.base.size() + sorted.size());
    auto fresh = sorted.begin();
    for (int32_t i : b.base) {
        const uint64_t key = sortkey(record(i));
        for (; fresh != sorted.end() && fresh->key < key; ++fresh)
            items.push_back(fresh->item);
        items.push_back(i);
    }
    for (; fresh != sorted.end(); ++fresh)
        items.push_back(fresh->item);
    // The base is kept in the bulk state, so a failing build can be tried
    // again from there.
    index_->done();
    index_->buildordered(items);
    bulk_.reset();
}

tpointbulkload::~tpointbulkload()
{
    try {
        store_.endbulk();
    } catch (...) {
        // Left in bulk mode: the next query builds the index or reports why not.
    }
}

int32_t tpointstore::chainend(int32_t i) const
{
    // Links only point to earlier records or to indexed chain ends, so a chain
    // longer than the store means a damaged store, not a long wait.
    for (int32_t steps = count(); steps >= 0; --steps) {
        int32_t link = record(i).link;
        if (link == -1)
            return i;
        i = link;
    }
    collectionerror();
}

void tpointstore::getpoint(int32_t i, float &x, float &y, int32_t &attribute) const
{
    const tpointrec &r = record(chainend(i));
    x = r.x;
    y = r.y;
    attribute = r.attribute;
}

void tpointstore::setattr(int32_t i, int32_t attribute)
{
    int32_t p = chainend(i);
    tpointrec r = record(p);
    r.attribute = attribute;
    put(p, &r);
}

void tpointstore::movepoint(int32_t i, float x, float y)
{
    int32_t p = chainend(i);
    settle();
    index_->deletepoint(p);
    tpointrec r = record(p);
    r.x = x;
    r.y = y;
    put(p, &r);
    int32_t e = index_->insertpoint(p);
    if (e != p) {
        r.link = e;
        put(p, &r);
    }
}

void tpointstore::separate(int32_t p, float x, float y)
{
    if (record(p).link == -1) {
        movepoint(p, x, y);
        return;
    }
    settle();
    // A merged record left the index when it joined the other point.
    tpointrec r = record(p);
    r.link = -1;
    r.x = x;
    r.y = y;
    put(p, &r);
    const int32_t e = index_->insertpoint(p);
    if (e != p) {
        r.link = e;
        put(p, &r);
    }
}

void tpointstore::updateall(const tupdateproc &proc)
{
    // The hash would keep answering for the old coordinates.
    settle();
    bool stop = false;
    for (int32_t i = 0; i < count() && !stop; ++i) {
        tpointrec copy = record(i);
        if (copy.link != -1)
            continue;
        if (proc(copy, stop))
            put(i, &copy);
    }
}

void tpointstore::reindex()
{
    settle();
    index_ = std::make_unique<tpointindex>(*this);
    for (int32_t i = 0; i < count(); ++i) {
        tpointrec r = record(i);
        if (r.link != -1)
            continue;
        int32_t e = index_->insertpoint(i);
        if (e != i) {
            r.link = e;
            put(i, &r);
        }
    }
}

void tpointstore::prefetchvisit(const tpagedavlnode &node) const
{
    if (static_cast<uint32_t>(node.item) < static_cast<uint32_t>(count()))
        __builtin_prefetch(getptr(node.item));
    if (node.left >= 0)
        __builtin_prefetch(&index_->nodeat(node.left));
    if (node.right >= 0)
        __builtin_prefetch(&index_->nodeat(node.right));
}

void tpointstore::nearest(float x, float y, double &distance, int32_t &index, float &px, float &py) const
{
    settle();
    index = -1;
    double best = distance;
    int32_t found = -1;
    // Besides the pruning by x, a subtree is skipped when the keys of its
    // ancestors bound it away from (x, y) by more than best: every key in it
    // lies between lo and hi in the index order, so in the x range
    // lo.x..hi.x, and within lo.y..hi.y when lo.x = hi.x. Its points could not
    // be strictly nearer, so the result (and the first of equal distances
    // met) is the same as with the pruning by x alone. The margin covers the
    // rounding of the bound against that of pointdistance.
    constexpr double margin = 1 + 0x1p-40;
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct subtree {
        int32_t node;
        float lox, loy, hix, hiy;
    };
    std::vector<subtree> stack;
    stack.reserve(stackreserve);
    stack.push_back({index_->root(), -inf, -inf, inf, inf});
    while (!stack.empty()) {
        subtree s = stack.back();
        stack.pop_back();
        if (s.node < 0)
            continue;
        double reach = best * margin;
        double bx = std::max({0.0, double(s.lox) - x, x - double(s.hix)});
        double by = s.lox == s.hix ? std::max({0.0, double(s.loy) - y, y - double(s.hiy)}) : 0.0;
        if (bx * bx + by * by > reach * reach)
            continue;

        const tpagedavlnode &node = index_->node(s.node);
        const tpointrec &p = record(node.item);
        // Only a point within reach on both axes can be strictly nearer.
        if (std::fabs(double(p.x) - x) <= reach && std::fabs(double(p.y) - y) <= reach) {
            double d = pointdistance(x, y, p.x, p.y);
            if (d < best) {
                best = d;
                found = node.item;
            }
        }
        subtree right{node.right, p.x, p.y, s.hix, s.hiy};
        subtree left{node.left, s.lox, s.loy, p.x, p.y};
        size_t pushed = stack.size();
        if (p.x >= x) {
            if (node.right >= 0 && p.x - x <= best)
                stack.push_back(right);
            if (node.left >= 0)
                stack.push_back(left);
        } else {
            if (node.left >= 0 && x - p.x <= best)
                stack.push_back(left);
            if (node.right >= 0)
                stack.push_back(right);
        }
        // Each visit waits for a node and its point record, far apart in
        // memory: fetch the records of the children just pushed and the
        // nodes of their children ahead of the visits.
        for (size_t k = pushed; k < stack.size(); ++k)
            prefetchvisit(index_->nodeat(stack[k].node));
    }
    if (found < 0)
        return;
    index = found;
    getxy(found, px, py);
    distance = best;
}
