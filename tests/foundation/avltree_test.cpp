/*
 * Checks an AVL tree of tbaseobj pointers against standard containers that predict its contents.
 * The items log their keys when destroyed, so the tests can prove that an owning tree frees each
 * item exactly once and a non-owning one frees none. checktree() walks the nodes and verifies
 * balance, order and height, and is called after inserts and rebuilds. Several tests change the
 * key of a stored item on purpose, which breaks the order until rebuild() has run.
 */
#include "foundation/avltree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace
{

// An item that records its key into a shared log when it is freed.
struct keyed : tbaseobj {
    // The log is borrowed and must outlive the item; null means no logging, as for probes on the
    // stack.
    keyed(int k, std::vector<int> *freed) : key(k), freed(freed) {}
    ~keyed() override
    {
        if (freed)
            freed->push_back(key);
    }
    int key;
    std::vector<int> *freed;
};

// The pointer must have been a tbaseobj pointer when it became void, so it goes back to that type
// first and only then down to keyed.
int keyof(const void *key)
{
    return static_cast<const keyed *>(static_cast<const tbaseobj *>(key))->key;
}

int keyof(const tbaseobj *item)
{
    return static_cast<const keyed *>(item)->key;
}

// Searches are made with a probe item, so the key is always an item.
struct inttree : tavltree {
    // Compares instead of subtracting: 3 against 5 must give -1, not -2, because the tree rejects
    // results outside -1 to 1, and a difference could also overflow.
    int32_t compare(const void *key, const tbaseobj *item) const override
    {
        int a = keyof(key), b = keyof(item);
        return a < b ? -1 : a > b ? 1 : 0;
    }
};

// The tree must be emptied in this destructor. Once the base destructor runs, the override of
// disposeitem() is no longer in effect, and the items, which belong to someone else, would be
// freed.
struct noowntree : inttree {
    ~noowntree() override { done(); }
    void disposeitem(tbaseobj *) override {}
};

// Height of the subtree; checks the stored balance against the real heights
// and collects the keys in order.
int checknode(const tavlnode *n, std::vector<int> &inorder)
{
    // A missing subtree has height 0, so a leaf has height 1 and balance 0.
    if (!n)
        return 0;
    int hl = checknode(n->left.get(), inorder);
    inorder.push_back(keyof(n->item));
    int hr = checknode(n->right.get(), inorder);
    // Balance is right height minus left: a node with a single right leaf must store 1.
    EXPECT_EQ(n->balance, hr - hl) << "at key " << keyof(n->item);
    EXPECT_LE(std::abs(hr - hl), 1) << "at key " << keyof(n->item);
    return 1 + std::max(hl, hr);
}

// Checks every invariant and returns the keys in order.
std::vector<int> checktree(const tavltree &t)
{
    std::vector<int> inorder;
    int height = checknode(t.root(), inorder);
    EXPECT_TRUE(std::is_sorted(inorder.begin(), inorder.end()));
    // is_sorted() accepts equal neighbours, so duplicates need this check of their own.
    EXPECT_EQ(std::adjacent_find(inorder.begin(), inorder.end()), inorder.end()) << "equal keys stored";
    // The known height limit of AVL trees. For 1000 keys it is about 14.35, so at most 14 levels,
    // where a plain tree fed ascending keys would have 1000.
    EXPECT_LE(height, 1.44 * std::log2(inorder.size() + 2.0));
    return inorder;
}

// Takes a node before its subtrees. The rebuild test uses this order to predict which of several
// equal items survives.
void preorder(const tavlnode *n, std::vector<const tbaseobj *> &out)
{
    if (!n)
        return;
    out.push_back(n->item);
    preorder(n->left.get(), out);
    preorder(n->right.get(), out);
}

// Returns true on a hit and sets item; on a miss item keeps its value. The cast matters, since the
// key travels as a void pointer that keyof() turns back into a tbaseobj.
bool find(const tavltree &t, int key, tbaseobj *&item)
{
    keyed probe(key, nullptr);
    return t.search(static_cast<const tbaseobj *>(&probe), item);
}

TEST(AvlTree, SearchOnEmptyTreeLeavesItemUnchanged)
{
    inttree t;
    // Starting from a real address rather than null shows that a miss writes nothing at all.
    keyed sentinel(0, nullptr);
    tbaseobj *item = &sentinel;
    EXPECT_FALSE(find(t, 1, item));
    EXPECT_EQ(item, &sentinel);
    EXPECT_EQ(t.root(), nullptr);
}

TEST(AvlTree, InsertSequencesKeepBalanceOrderAndHeight)
{
    struct sequence {
        const char *name;
        std::vector<int> keys;
    };
    std::vector<sequence> cases;
    std::vector<int> up(1000), down(1000), zigzag;
    for (int i = 0; i < 1000; ++i) {
        up[i] = i + 1;
        down[i] = 1000 - i;
    }
    // Gives 1000, 1, 998, 3, 996 and so on: from the third on, each key falls between the two
    // before it, which calls for double rotations.
    for (int i = 0; i < 200; ++i)
        zigzag.push_back(i % 2 ? i : 1000 - i);
    cases.push_back({"ascending", up});
    cases.push_back({"descending", down});
    cases.push_back({"zigzag", zigzag});
    for (unsigned seed : {1u, 7u, 42u}) {
        std::mt19937 rng(seed);
        std::vector<int> keys;
        // 400 draws from 301 values leave at least 99 duplicates.
        std::uniform_int_distribution<int> pick(0, 300); // many duplicates
        for (int i = 0; i < 400; ++i)
            keys.push_back(pick(rng));
        cases.push_back({"random", keys});
    }

    for (const sequence &s : cases) {
        SCOPED_TRACE(s.name);
        std::vector<int> freed;
        std::set<int> expected;
        {
            inttree t;
            for (size_t i = 0; i < s.keys.size(); ++i) {
                // If the key is already present the tree frees k during insert(), so afterwards
                // the pointer is only compared, not followed.
                keyed *k = new keyed(s.keys[i], &freed);
                tbaseobj *stored = t.insert(k);
                EXPECT_EQ(keyof(stored), s.keys[i]);
                EXPECT_EQ(stored == k, expected.insert(s.keys[i]).second);
                // Checking after every step catches a rotation that is undone by a later one.
                if (s.keys.size() < 500 || i % 97 == 0) {
                    // The cases of 200 and 400 keys are checked after each insert, those of 1000
                    // at steps 0, 97, 194 and so on, since a check walks the whole tree.
                    ASSERT_EQ(checktree(t), std::vector<int>(expected.begin(), expected.end()));
                }
            }
            ASSERT_EQ(checktree(t), std::vector<int>(expected.begin(), expected.end()));
            // Runs one past both ends, to search below the smallest and above the largest key too.
            for (int key = -1; key <= 1001; ++key) {
                tbaseobj *item = nullptr;
                ASSERT_EQ(find(t, key, item), expected.count(key) == 1) << key;
                if (item) {
                    EXPECT_EQ(keyof(item), key);
                }
            }
            // The tree is still alive here, so only refused duplicates can be in the log; its
            // destructor adds the rest after the block.
            EXPECT_EQ(freed.size(), s.keys.size() - expected.size()) << "each refused duplicate freed";
        }
        // The order of freeing depends on the tree's shape, so both lists are sorted before
        // comparing.
        std::sort(freed.begin(), freed.end());
        std::vector<int> all = s.keys;
        std::sort(all.begin(), all.end());
        EXPECT_EQ(freed, all) << "every item freed exactly once";
    }
}

TEST(AvlTree, DuplicateKeyReturnsStoredItemAndDisposesNewcomerOnce)
{
    std::vector<int> freed;
    inttree t;
    keyed *first = new keyed(5, &freed);
    t.insert(new keyed(3, &freed));
    EXPECT_EQ(t.insert(first), first);
    EXPECT_EQ(t.insert(new keyed(5, &freed)), first);
    EXPECT_EQ(freed, std::vector<int>{5});
    // The very item already stored is no newcomer: freeing it would leave the tree dangling.
    EXPECT_EQ(t.insert(first), first);
    EXPECT_EQ(freed, std::vector<int>{5});
    tbaseobj *item = nullptr;
    EXPECT_TRUE(find(t, 5, item));
    EXPECT_EQ(item, first);
}

TEST(AvlTree, NonOwningTreeFreesNothing)
{
    std::vector<int> freed;
    std::vector<std::unique_ptr<keyed>> items;
    for (int k : {4, 2, 6, 2, 4, 1})
        items.push_back(std::make_unique<keyed>(k, &freed));
    {
        noowntree t;
        for (auto &k : items)
            t.insert(k.get());
        // items[3] and items[1] both have key 2, and the one stored first is returned.
        EXPECT_EQ(t.insert(items[3].get()), items[1].get());
        // Changing a key in place breaks the order, so no search may come before rebuild(). The
        // root is visited first and keeps key 4; this item is dropped without being freed.
        items[5]->key = 4; // now equal to the root's key
        t.rebuild();
        EXPECT_EQ(checktree(t), (std::vector<int>{2, 4, 6}));
        t.done();
        EXPECT_EQ(t.root(), nullptr);
        t.insert(items[0].get());
    }
    // Must be checked while the vector still holds the items, because their own deletion would
    // fill the log.
    EXPECT_TRUE(freed.empty());
}

TEST(AvlTree, DoneDisposesBottomUpOnceAndTreeCanBeRefilled)
{
    std::vector<int> freed;
    {
        inttree t;
        for (int k : {4, 2, 6, 1, 3})
            t.insert(new keyed(k, &freed));
        t.done();
        EXPECT_EQ(t.root(), nullptr);
        EXPECT_EQ(freed, (std::vector<int>{1, 3, 2, 6, 4})); // left, right, then the node
        freed.clear();
        t.insert(new keyed(8, &freed));
        t.insert(new keyed(9, &freed));
    }
    EXPECT_EQ(freed, (std::vector<int>{9, 8})); // the destructor disposes what is left
}

TEST(AvlTree, RebuildKeepsFirstInPreorderAndDisposesTheOthers)
{
    for (unsigned seed : {3u, 11u, 2024u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::vector<int> freed;
        inttree t;
        std::vector<keyed *> stored;
        for (int i = 0; i < 300; ++i) {
            keyed *k = new keyed(static_cast<int>(rng() % 5000), &freed);
            // Only accepted items are remembered; a refused one is already freed.
            if (t.insert(k) == k)
                stored.push_back(k);
        }
        // Drops the entries of refused inserts, so the log afterwards shows only what rebuild()
        // frees.
        freed.clear();
        std::vector<const tbaseobj *> order;
        preorder(t.root(), order);
        // New keys collide in threes and reverse the old order.
        for (keyed *k : stored)
            k->key = -(k->key / 3);
        // Predicts the outcome: emplace() succeeds for the first item with a key, and later ones
        // count as dropped. Old keys 6, 7 and 8, for example, all become -2, and the one met first
        // in preorder stays.
        std::map<int, const tbaseobj *> keep;
        std::vector<int> dropped;
        for (const tbaseobj *item : order) {
            if (!keep.emplace(keyof(item), item).second)
                dropped.push_back(keyof(item));
        }
        // Without a collision the rest of the test would prove nothing.
        ASSERT_FALSE(dropped.empty());

        t.rebuild();
        std::vector<int> keys;
        for (auto &[key, item] : keep) {
            keys.push_back(key);
            tbaseobj *found = nullptr;
            ASSERT_TRUE(find(t, key, found));
            // Compares the address, not just the key, as several items had this key.
            EXPECT_EQ(found, item) << "key " << key;
        }
        EXPECT_EQ(checktree(t), keys);
        std::sort(freed.begin(), freed.end());
        std::sort(dropped.begin(), dropped.end());
        EXPECT_EQ(freed, dropped);
    }
}

// Comparison that returns a value other than -1, 0, 1 when the poison key is involved.
struct faultytree : inttree {
    static constexpr int poison = 99;
    int32_t bad = 2;
    int32_t compare(const void *key, const tbaseobj *item) const override
    {
        if (keyof(key) == poison || keyof(item) == poison)
            return bad;
        return inttree::compare(key, item);
    }
};

TEST(AvlTree, ComparisonOutsideMinusOneToOneIsRejected)
{
    for (int32_t bad : {2, -2, 7, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(bad);
        std::vector<int> freed;
        {
            faultytree t;
            t.bad = bad;
            for (int k : {10, 5, 20, 1})
                t.insert(new keyed(k, &freed));
            tbaseobj *item = nullptr;
            try {
                // The tree holds no poison yet; the probe alone makes the first comparison return
                // the bad value.
                find(t, faultytree::poison, item);
                ADD_FAILURE() << "search took the result as a direction";
            } catch (const tgeneralerror &e) {
                EXPECT_STREQ(e.what(), "collection error");
            }
            EXPECT_EQ(item, nullptr);

            // insert() owns the newcomer even when it throws, so the caller must not delete it.
            EXPECT_THROW(t.insert(new keyed(faultytree::poison, &freed)), tgeneralerror);
            EXPECT_EQ(freed, std::vector<int>{faultytree::poison}) << "the refused item is disposed once";
            EXPECT_EQ(checktree(t), (std::vector<int>{1, 5, 10, 20})) << "tree unchanged";

            // A stored item turned poisonous fails the rebuild; nothing leaks and
            // nothing is disposed twice (the sanitizer and the log check both).
            tbaseobj *five = nullptr;
            ASSERT_TRUE(find(t, 5, five));
            static_cast<keyed *>(five)->key = faultytree::poison;
            EXPECT_THROW(t.rebuild(), tgeneralerror);
            // Which items remain after the failed rebuild is left open; only the invariants are
            // checked and the returned keys ignored.
            checktree(t);
        }
        std::sort(freed.begin(), freed.end());
        // Poison appears twice: once for the refused newcomer and once for the item whose key was
        // 5.
        EXPECT_EQ(freed, (std::vector<int>{1, 10, 20, faultytree::poison, faultytree::poison}));
    }
}

} // namespace
