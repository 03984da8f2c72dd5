/*
 * Inserts, finds and releases items in a balanced tree whose nodes own their children. insert
 * descends by compare, hangs a new node on an empty link and corrects the balances while the
 * recursion unwinds, rotating at most once. Items are plain pointers, released through
 * disposeitem. rebuild drains the old nodes into a fresh tree by way of insert.
 */
#include "foundation/avltree.h"

#include <utility>

namespace
{

using nodeptr = std::unique_ptr<tavlnode>;

// The left subtree of p has grown two levels above the right one.
void rebalanceleft(nodeptr &p)
{
    nodeptr l = std::move(p->left);
    // When l leans left, one rotation is enough: inserting 3, 2, 1 gives p = 3 and l = 2, and 2
    // ends on top.
    if (l->balance == -1) {
        p->left = std::move(l->right);
        p->balance = 0;
        l->right = std::move(p);
        p = std::move(l);
    } else {
        // Otherwise l's right child r rises above both: 3, 1, 2 puts 2 over 1 and 3. r's subtrees
        // are moved out first, since linking l and p under r would destroy them.
        nodeptr r = std::move(l->right);
        l->right = std::move(r->left);
        p->left = std::move(r->right);
        // r's old balance tells who gets its shorter subtree: at -1 p gets it and leans right, at
        // 1 l gets it and leans left, at 0 both end even.
        p->balance = r->balance == -1 ? 1 : 0;
        l->balance = r->balance == 1 ? -1 : 0;
        r->left = std::move(l);
        r->right = std::move(p);
        p = std::move(r);
    }
    p->balance = 0;
}

// Mirror image of rebalanceleft: 1, 2, 3 takes the single rotation and 1, 3, 2 the double one.
void rebalanceright(nodeptr &p)
{
    nodeptr r = std::move(p->right);
    if (r->balance == 1) {
        p->right = std::move(r->left);
        p->balance = 0;
        r->left = std::move(p);
        p = std::move(r);
    } else {
        nodeptr l = std::move(r->left);
        r->left = std::move(l->right);
        p->right = std::move(l->left);
        p->balance = l->balance == 1 ? -1 : 0;
        r->balance = l->balance == -1 ? 1 : 0;
        l->right = std::move(r);
        l->left = std::move(p);
        p = std::move(l);
    }
    p->balance = 0;
}

} // namespace

tavltree::~tavltree()
{
    done();
}

void tavltree::disposeitem(tbaseobj *item)
{
    tbaseobj::free(item);
}

void tavltree::done()
{
    disposenodes(root_);
}

void tavltree::disposenodes(nodeptr &n)
{
    if (!n)
        return;
    disposenodes(n->left);
    disposenodes(n->right);
    // item is null in nodes that reinsert had already emptied when a rebuild failed.
    if (n->item)
        disposeitem(n->item);
    n.reset();
}

int32_t tavltree::direction(const void *key, const tbaseobj *item) const
{
    int32_t c = compare(key, item);
    if (c < -1 || c > 1)
        collectionerror();
    return c;
}

bool tavltree::search(const void *key, tbaseobj *&item) const
{
    const tavlnode *n = root_.get();
    while (n) {
        int32_t c = direction(key, n->item);
        if (c == 0) {
            item = n->item;
            return true;
        }
        n = c < 0 ? n->left.get() : n->right.get();
    }
    return false;
}

// Returns whether the subtree grew in height. Nothing changes before the
// recursion returns, so a failing comparison leaves the tree as it was.
bool tavltree::insertnode(nodeptr &p, tbaseobj *item, tbaseobj *&stored)
{
    if (!p) {
        p = std::make_unique<tavlnode>();
        p->item = item;
        stored = item;
        return true;
    }
    int32_t c = direction(static_cast<const tbaseobj *>(item), p->item);
    if (c == 0) {
        stored = p->item;
        return false;
    }
    if (c < 0) {
        if (!insertnode(p->left, item, stored))
            return false;
        // The left side has grown: 1 evens out, 0 makes the whole subtree taller, and at -1 the
        // rotation restores the former height, so the nodes above need no change.
        switch (p->balance) {
        case 1:
            p->balance = 0;
            return false;
        case 0:
            p->balance = -1;
            return true;
        default:
            rebalanceleft(p);
            return false;
        }
    }
    if (!insertnode(p->right, item, stored))
        return false;
    switch (p->balance) {
    case -1:
        p->balance = 0;
        return false;
    case 0:
        p->balance = 1;
        return true;
    default:
        rebalanceright(p);
        return false;
    }
}

tbaseobj *tavltree::insert(tbaseobj *item)
{
    tbaseobj *stored = nullptr;
    try {
        insertnode(root_, item, stored);
    } catch (...) {
        disposeitem(item);
        throw;
    }
    // Disposing the very item that is stored would leave the tree dangling.
    if (stored != item)
        disposeitem(item);
    return stored;
}

void tavltree::reinsert(nodeptr &n)
{
    if (!n)
        return;
    // Cleared before the call because insert takes the item over even when it fails; otherwise
    // disposenodes would release it a second time.
    insert(std::exchange(n->item, nullptr));
    reinsert(n->left);
    reinsert(n->right);
    n.reset();
}

void tavltree::rebuild()
{
    // root_ is emptied first, so items are compared only with those already placed by their new
    // keys. After a failure the items placed so far stay in the new tree.
    nodeptr old = std::move(root_);
    try {
        reinsert(old);
    } catch (...) {
        // What could not be placed again is disposed rather than leaked.
        disposenodes(old);
        throw;
    }
}
