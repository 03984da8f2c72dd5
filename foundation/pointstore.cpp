#include "foundation/pointstore.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

} // namespace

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
    tpointrec r{x, y, -1, attribute};
    int32_t i = append(&r);
    int32_t e = index_->insertpoint(i);
    if (e != i) {
        r.link = e;
        put(i, &r);
    }
    return i;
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

void tpointstore::updateall(const tupdateproc &proc)
{
    bool stop = false;
    for (int32_t i = 0; i < count() && !stop; ++i) {
        tpointrec copy = record(i);
        if (copy.link != -1)
            continue;
        if (proc(copy, stop))
            put(i, &copy);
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
