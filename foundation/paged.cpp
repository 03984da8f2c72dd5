#include "foundation/paged.h"

#include <bit>
#include <cstring>

// The registry is an intrusive list reached through plain pointers, so it stays
// usable while static objects are destroyed in any order at process end.
struct tpagedregistry {
    static constinit inline tpagedarray *first = nullptr;
    static constinit inline tpagedarray *last = nullptr;
    static constinit inline int32_t count = 0;

    static void enter(tpagedarray *a)
    {
        a->prev_ = last;
        a->next_ = nullptr;
        if (last)
            last->next_ = a;
        else
            first = a;
        last = a;
        ++count;
    }

    static void leave(tpagedarray *a)
    {
        if (a->prev_)
            a->prev_->next_ = a->next_;
        else if (first == a)
            first = a->next_;
        else
            return; // not entered
        if (a->next_)
            a->next_->prev_ = a->prev_;
        else
            last = a->prev_;
        a->prev_ = a->next_ = nullptr;
        --count;
    }

    // Frees the pages of every array still alive, last registered first. The
    // objects themselves belong to their owners and stay valid but empty, so
    // an owner destroyed later in the shutdown still finds a sound array.
    static void cleanup()
    {
        while (tpagedarray *a = last) {
            a->freepages();
            leave(a);
        }
    }
};

namespace
{

// Created when the module starts; its destructor is the module's exit handler.
struct tpagedexit {
    ~tpagedexit() { tpagedregistry::cleanup(); }
} pagedexit;

constinit tpagedarray *avlnodes = nullptr;

} // namespace

tpagedarray::tpagedarray(uint16_t pagesize, int32_t recsize, std::string_view name)
    : tpagedarray(pagesize, recsize, name, false)
{
}

tpagedarray::tpagedarray(uint16_t pagesize, int32_t recsize, std::string_view name, bool chained)
    : recsize_(recsize), pagelimit_(defaultpagelimit), pagesize_(pagesize),
      name_(name.substr(0, namecapacity)), chained_(chained)
{
    // A record that does not fit a page would make every index arithmetic
    // divide by zero.
    if (recsize <= 0 || recsize > pagesize)
        collectionerror();
    recsperpage_ = pagesize / recsize;
    uint32_t d = static_cast<uint32_t>(recsperpage_);
    pageshift_ = 31 + static_cast<uint32_t>(std::bit_width(d - 1));
    pagemagic_ = ((uint64_t{1} << pageshift_) + d - 1) / d;
    pages_.reserve(200);
    tpagedregistry::enter(this);
}

std::unique_ptr<tpagedarray> tpagedarray::initfree(uint16_t pagesize, int32_t recsize, std::string_view name)
{
    if (recsize < static_cast<int32_t>(sizeof(int32_t)) || recsize > pagesize)
        return nullptr;
    return std::unique_ptr<tpagedarray>(new tpagedarray(pagesize, recsize, name, true));
}

tpagedarray::~tpagedarray()
{
    tpagedregistry::leave(this);
}

int32_t tpagedarray::registrycount()
{
    return tpagedregistry::count;
}

void tpagedarray::freepages()
{
    pages_.clear();
    pages_.shrink_to_fit();
    count_ = 0;
    freehead_ = -1;
}

void tpagedarray::get(int32_t index, void *buffer) const
{
    std::memcpy(buffer, getptr(index), static_cast<size_t>(recsize_));
}

void tpagedarray::put(int32_t index, const void *buffer)
{
    if (index < 0 || index >= count_)
        return;
    std::memcpy(recordat(index), buffer, static_cast<size_t>(recsize_));
}

int32_t tpagedarray::append(const void *buffer)
{
    size_t page = static_cast<size_t>(count_ / recsperpage_);
    if (page >= pages_.size()) {
        if (page >= static_cast<size_t>(pagelimit_))
            collectionerror();
        pages_.emplace_back(new std::byte[pagesize_]);
    }
    int32_t index = count_;
    // The count grows only once the page exists, so a failed allocation
    // leaves the array as it was.
    ++count_;
    std::memcpy(recordat(index), buffer, static_cast<size_t>(recsize_));
    return index;
}

int32_t tpagedarray::alloc(const void *buffer)
{
    if (!chained_)
        collectionerror();
    if (freehead_ < 0)
        return append(buffer);
    int32_t index = freehead_;
    std::byte *rec = recordat(index);
    std::memcpy(&freehead_, rec, sizeof(int32_t));
    std::memcpy(rec, buffer, static_cast<size_t>(recsize_));
    return index;
}

void tpagedarray::release(int32_t index)
{
    // A plain array may hold records shorter than the chain link.
    if (!chained_)
        collectionerror();
    if (index < 0 || index >= count_)
        return;
    std::memcpy(recordat(index), &freehead_, sizeof(int32_t));
    freehead_ = index;
}

// ---------------------------------------------------------------------------

tpagedarray &tpagedavltree::nodearray()
{
    // Never destroyed: trees owned by static objects may outlive every exit
    // handler; the clean-up at exit frees its pages.
    if (!avlnodes)
        avlnodes = tpagedarray::initfree(nodepagesize, sizeof(tpagedavlnode), "avlnode").release();
    return *avlnodes;
}

tpagedavltree::tpagedavltree() : nodes_(&nodearray()) {}

tpagedavltree::~tpagedavltree()
{
    done();
}

void tpagedavltree::done()
{
    // After the clean-up at exit the node array is empty and so is the tree.
    if (root_ >= nodes_->count()) {
        root_ = -1;
        return;
    }
    disposenodes(root_);
    root_ = -1;
}

void tpagedavltree::disposenodes(int32_t n)
{
    if (n < 0)
        return;
    const tpagedavlnode &node = at(n);
    disposenodes(node.left);
    disposenodes(node.right);
    disposeitem(node.item);
    nodes_->release(n);
}

// The comparison waits for the item's record; the child to follow next is
// fetched meanwhile.
void tpagedavltree::prefetchchildren(const tpagedavlnode &n) const
{
    if (n.left >= 0)
        __builtin_prefetch(nodes_->recordat(n.left));
    if (n.right >= 0)
        __builtin_prefetch(nodes_->recordat(n.right));
}

int32_t tpagedavltree::direction(int32_t item) const
{
    int32_t c = comparekey(item);
    if (c < -1 || c > 1)
        collectionerror();
    return c;
}

int32_t tpagedavltree::insert(int32_t item)
{
    pending_ = item;
    int32_t stored = item;
    bool found = false;
    insertnode(root_, stored, found);
    // Disposing the very item that is stored would leave the tree dangling.
    if (found && stored != item)
        disposeitem(item);
    return stored;
}

// Returns whether the subtree grew. Nothing changes before the recursion
// returns, so a failing comparison or allocation leaves the tree as it was.
// References into node records stay valid: records never move.
bool tpagedavltree::insertnode(int32_t &p, int32_t &stored, bool &found)
{
    if (p < 0) {
        tpagedavlnode fresh;
        fresh.item = pending_;
        p = nodes_->alloc(&fresh);
        return true;
    }
    tpagedavlnode &n = at(p);
    prefetchchildren(n);
    int32_t c = direction(n.item);
    if (c == 0) {
        stored = n.item;
        found = true;
        return false;
    }
    if (c < 0) {
        if (!insertnode(n.left, stored, found))
            return false;
        if (n.balance == 1) {
            n.balance = 0;
            return false;
        }
        if (n.balance == 0) {
            n.balance = -1;
            return true;
        }
        growleft(p);
        return false;
    }
    if (!insertnode(n.right, stored, found))
        return false;
    if (n.balance == -1) {
        n.balance = 0;
        return false;
    }
    if (n.balance == 0) {
        n.balance = 1;
        return true;
    }
    growright(p);
    return false;
}

// The left subtree of p stands two levels above the right one after an
// insertion.
void tpagedavltree::growleft(int32_t &p)
{
    tpagedavlnode &pn = at(p);
    int32_t l = pn.left;
    tpagedavlnode &ln = at(l);
    if (ln.balance == -1) {
        pn.left = ln.right;
        ln.right = p;
        pn.balance = 0;
        p = l;
    } else {
        int32_t r = ln.right;
        tpagedavlnode &rn = at(r);
        ln.right = rn.left;
        rn.left = l;
        pn.left = rn.right;
        rn.right = p;
        pn.balance = rn.balance == -1 ? 1 : 0;
        ln.balance = rn.balance == 1 ? -1 : 0;
        p = r;
    }
    at(p).balance = 0;
}

void tpagedavltree::growright(int32_t &p)
{
    tpagedavlnode &pn = at(p);
    int32_t r = pn.right;
    tpagedavlnode &rn = at(r);
    if (rn.balance == 1) {
        pn.right = rn.left;
        rn.left = p;
        pn.balance = 0;
        p = r;
    } else {
        int32_t l = rn.left;
        tpagedavlnode &ln = at(l);
        rn.left = ln.right;
        ln.right = r;
        pn.right = ln.left;
        ln.left = p;
        pn.balance = ln.balance == 1 ? -1 : 0;
        rn.balance = ln.balance == -1 ? 1 : 0;
        p = l;
    }
    at(p).balance = 0;
}

void tpagedavltree::buildsorted(const std::vector<int32_t> &items)
{
    for (size_t i = 1; i < items.size(); ++i)
        if (compareitems(items[i - 1], items[i]) >= 0)
            collectionerror();
    buildordered(items);
}

void tpagedavltree::buildordered(const std::vector<int32_t> &items)
{
    if (root_ >= 0)
        collectionerror();
    // Every node is taken before any is linked, so a failing allocation hands
    // back what it took and leaves the tree empty.
    std::vector<int32_t> slots;
    slots.reserve(items.size());
    const tpagedavlnode blank;
    try {
        for (size_t i = 0; i < items.size(); ++i)
            slots.push_back(nodes_->alloc(&blank));
    } catch (...) {
        for (auto it = slots.rbegin(); it != slots.rend(); ++it)
            nodes_->release(*it);
        throw;
    }
    size_t next = 0;
    root_ = buildrange(items, slots, 0, items.size(), next);
}

// The middle of lo..hi-1 at the root, the smaller half to the left: the
// halves differ by at most one node, so by at most one level, and a subtree of
// n nodes stands bit_width(n) levels high. Nodes are taken in pre-order, which
// keeps the top of every subtree close together.
int32_t tpagedavltree::buildrange(const std::vector<int32_t> &items, const std::vector<int32_t> &slots,
                                  size_t lo, size_t hi, size_t &next)
{
    if (lo >= hi)
        return -1;
    const size_t mid = lo + (hi - lo - 1) / 2;
    const int32_t p = slots[next++];
    const int32_t left = buildrange(items, slots, lo, mid, next);
    const int32_t right = buildrange(items, slots, mid + 1, hi, next);
    tpagedavlnode &n = at(p);
    n.item = items[mid];
    n.left = left;
    n.right = right;
    n.balance = static_cast<int8_t>(std::bit_width(hi - mid - 1) - std::bit_width(mid - lo));
    return p;
}

bool tpagedavltree::remove(int32_t item)
{
    pending_ = item;
    bool found = false;
    removenode(root_, found);
    return found;
}

// Returns whether the subtree became lower.
bool tpagedavltree::removenode(int32_t &p, bool &found)
{
    if (p < 0)
        return false;
    tpagedavlnode &n = at(p);
    prefetchchildren(n);
    int32_t c = direction(n.item);
    if (c < 0)
        return removenode(n.left, found) && leftlowered(p);
    if (c > 0)
        return removenode(n.right, found) && rightlowered(p);
    found = true;
    if (n.left >= 0 && n.right >= 0) {
        int32_t item = 0;
        bool lower = removerightmost(n.left, item);
        n.item = item;
        return lower && leftlowered(p);
    }
    int32_t gone = p;
    p = n.right < 0 ? n.left : n.right;
    nodes_->release(gone);
    return true;
}

// Unlinks the rightmost node of the subtree and hands over its item.
bool tpagedavltree::removerightmost(int32_t &p, int32_t &item)
{
    tpagedavlnode &n = at(p);
    if (n.right >= 0)
        return removerightmost(n.right, item) && rightlowered(p);
    item = n.item;
    int32_t gone = p;
    p = n.left;
    nodes_->release(gone);
    return true;
}

// The left subtree of p became lower; returns whether p's subtree did too.
bool tpagedavltree::leftlowered(int32_t &p)
{
    tpagedavlnode &pn = at(p);
    if (pn.balance == -1) {
        pn.balance = 0;
        return true;
    }
    if (pn.balance == 0) {
        pn.balance = 1;
        return false;
    }
    int32_t r = pn.right;
    tpagedavlnode &rn = at(r);
    if (rn.balance >= 0) {
        pn.right = rn.left;
        rn.left = p;
        bool lower = rn.balance != 0;
        pn.balance = lower ? 0 : 1;
        rn.balance = lower ? 0 : -1;
        p = r;
        return lower;
    }
    int32_t l = rn.left;
    tpagedavlnode &ln = at(l);
    rn.left = ln.right;
    ln.right = r;
    pn.right = ln.left;
    ln.left = p;
    pn.balance = ln.balance == 1 ? -1 : 0;
    rn.balance = ln.balance == -1 ? 1 : 0;
    ln.balance = 0;
    p = l;
    return true;
}

bool tpagedavltree::rightlowered(int32_t &p)
{
    tpagedavlnode &pn = at(p);
    if (pn.balance == 1) {
        pn.balance = 0;
        return true;
    }
    if (pn.balance == 0) {
        pn.balance = -1;
        return false;
    }
    int32_t l = pn.left;
    tpagedavlnode &ln = at(l);
    if (ln.balance <= 0) {
        pn.left = ln.right;
        ln.right = p;
        bool lower = ln.balance != 0;
        pn.balance = lower ? 0 : -1;
        ln.balance = lower ? 0 : 1;
        p = l;
        return lower;
    }
    int32_t r = ln.right;
    tpagedavlnode &rn = at(r);
    ln.right = rn.left;
    rn.left = l;
    pn.left = rn.right;
    rn.right = p;
    pn.balance = rn.balance == -1 ? 1 : 0;
    ln.balance = rn.balance == 1 ? -1 : 0;
    rn.balance = 0;
    p = r;
    return true;
}
