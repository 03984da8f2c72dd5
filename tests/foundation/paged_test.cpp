/*
 * Tests fixed-size records stored in pages and the balanced tree whose nodes live in one such
 * array. The array tests append records, read them back by index or pointer, and check that
 * released records are chained and reused. The tree tests work through inttree, which supplies the
 * comparisons and notes the disposed items, and checktree, which walks the nodes and verifies
 * order and balance. The trees share one node array, so its count and free chain carry over from
 * tree to tree; tests therefore compare them with values taken beforehand, not with fixed numbers.
 */
#include "foundation/paged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace
{

struct rec16 {
    int32_t a, b, c, d;
};

rec16 rec(int32_t v)
{
    // The four fields differ, so a value read back also shows that it sits at the right offset:
    // field c of record i must be i + 2.
    return {v, v + 1, v + 2, v + 3};
}

int32_t appendrec(tpagedarray &arr, int32_t v)
{
    rec16 r = rec(v);
    return arr.append(&r);
}

rec16 read(const tpagedarray &arr, int32_t index)
{
    rec16 r{};
    arr.get(index, &r);
    return r;
}

void expectcollectionerror(auto &&op)
{
    try {
        op();
        ADD_FAILURE() << "no error";
    } catch (const tgeneralerror &e) {
        EXPECT_STREQ(e.what(), "collection error");
    }
}

TEST(PagedArray, SecondPageStartsAtRecord2032AndRecordsNeverMove)
{
    tpagedarray arr(0x7F00, 16, "points");
    // 0x7F00 is 32512 bytes, and 32512 / 16 = 2032 records of 16 bytes.
    EXPECT_EQ(arr.recsperpage(), 2032);
    for (int32_t i = 0; i < 2032; ++i)
        ASSERT_EQ(appendrec(arr, i), i);
    EXPECT_EQ(arr.pagecount(), 1);
    const void *first = arr.getptr(0);
    const void *last = arr.getptr(2031);
    EXPECT_EQ(static_cast<const std::byte *>(last) - static_cast<const std::byte *>(first), 2031 * 16);

    rec16 r = rec(2032);
    EXPECT_EQ(arr.append(&r), 2032);
    EXPECT_EQ(arr.pagecount(), 2);
    EXPECT_NE(static_cast<const std::byte *>(arr.getptr(2032)), static_cast<const std::byte *>(last) + 16);

    for (int32_t i = 2033; i < 10000; ++i)
        appendrec(arr, i);
    // 10000 records at 2032 to a page fill four pages and part of a fifth. The two pointers taken
    // when there was one page must still be right after that growth.
    EXPECT_EQ(arr.pagecount(), 5);
    EXPECT_EQ(arr.getptr(0), first);
    EXPECT_EQ(arr.getptr(2031), last);
    // 2031 and 2032, then 4063 and 4064, lie on either side of a page boundary, where an error in
    // the division would show first.
    for (int32_t i : {0, 2031, 2032, 4063, 4064, 9999})
        EXPECT_EQ(read(arr, i).c, i + 2) << i;
}

// Records must land at page (k div per page), offset (k mod per page) · size
// for every shape of page, not only the two the system uses.
TEST(PagedArray, RecordsLieInTheirPageSlot)
{
    struct shape {
        uint16_t pagesize;
        int32_t recsize;
    };
    // The shapes include one record per page (7/7 and 0xFFFF/0xFFFF), pages with bytes left over
    // (100/33 holds 3 records and leaves 1 byte) and record sizes that are no power of two.
    for (shape sh : {shape{0x7F00, 16}, shape{0xFF00, 16}, shape{0xFFFF, 3}, shape{7, 7}, shape{100, 33},
                     shape{64, 4}, shape{0xFFFF, 0xFFFF}}) {
        SCOPED_TRACE(testing::Message() << sh.pagesize << "/" << sh.recsize);
        tpagedarray arr(sh.pagesize, sh.recsize, "shape");
        int32_t per = sh.pagesize / sh.recsize;
        // Three full pages and one record more, unless that passes 20000: 0xFFFF/3 holds 21845
        // records to a page and so stays within its first page.
        int32_t total = std::min(per * 3 + 1, 20000);
        std::vector<std::byte> buf(static_cast<size_t>(sh.recsize));
        for (int32_t i = 0; i < total; ++i) {
            std::memset(buf.data(), i % 251, buf.size());
            ASSERT_EQ(arr.append(buf.data()), i);
        }
        EXPECT_EQ(arr.pagecount(), (total + per - 1) / per);
        for (int32_t i = 0; i < total; ++i) {
            const auto *r = static_cast<const std::byte *>(arr.getptr(i));
            ASSERT_EQ(std::to_integer<int>(r[sh.recsize - 1]), i % 251) << i;
            // The first record of a page is left out, since pages are separate blocks and the
            // distance to the record before it means nothing.
            if (i % per != 0) {
                const auto *prev = static_cast<const std::byte *>(arr.getptr(i - 1));
                ASSERT_EQ(r - prev, sh.recsize) << i;
            }
        }
    }
}

TEST(PagedArray, IndexOutsideRangeRaisesOnReadAndIsIgnoredOnWrite)
{
    tpagedarray arr(0x7F00, 16, "points");
    rec16 r{};
    expectcollectionerror([&] { arr.get(0, &r); });
    expectcollectionerror([&] { arr.getptr(0); });
    for (int32_t i = 0; i < 3; ++i)
        appendrec(arr, 10 * i);

    for (int32_t bad : {-1, 3, 1000}) {
        SCOPED_TRACE(bad);
        r = rec(77);
        expectcollectionerror([&] { arr.get(bad, &r); });
        EXPECT_EQ(r.a, 77) << "buffer untouched";
        expectcollectionerror([&] { std::as_const(arr).getptr(bad); });

        rec16 w = rec(555);
        // Unlike get, put ignores a bad index: it neither raises nor appends, even at index 3,
        // which equals the count.
        arr.put(bad, &w);
        EXPECT_EQ(arr.count(), 3);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(read(arr, i).a, 10 * i);
    }
    rec16 w = rec(555);
    arr.put(1, &w);
    EXPECT_EQ(read(arr, 1).d, 558);
}

TEST(PagedArray, ConstructionChecksRecordSize)
{
    // Releasing a record overwrites its first four bytes with the chain link, so initfree refuses
    // records shorter than that. It answers a bad size with null, while the constructor raises.
    EXPECT_EQ(tpagedarray::initfree(0xFF00, 3, "tiny"), nullptr);
    EXPECT_EQ(tpagedarray::initfree(0xFF00, 0, "zero"), nullptr);
    EXPECT_EQ(tpagedarray::initfree(16, 17, "big"), nullptr);
    auto chain = tpagedarray::initfree(0xFF00, 4, "ints");
    ASSERT_NE(chain, nullptr);
    EXPECT_TRUE(chain->chained());
    EXPECT_EQ(chain->freehead(), -1);
    EXPECT_EQ(chain->recsperpage(), 0xFF00 / 4);

    EXPECT_THROW(tpagedarray(100, 0, "zero"), tgeneralerror);
    EXPECT_THROW(tpagedarray(100, 101, "big"), tgeneralerror);
    tpagedarray bytes(100, 1, "bytes");
    EXPECT_EQ(bytes.recsperpage(), 100);
}

TEST(PagedArray, NameIsCutAndRegistryFollowsLifetime)
{
    // Other arrays may already be registered, the shared tree node array among them, so only
    // differences from this count are checked.
    int32_t before = tpagedarray::registrycount();
    {
        tpagedarray a(0x7F00, 16, "averylongname");
        EXPECT_EQ(a.name(), "averylongn");
        EXPECT_EQ(a.pagelimit(), 100000);
        auto b = tpagedarray::initfree(0xFF00, 16, "b");
        EXPECT_EQ(tpagedarray::registrycount(), before + 2);
        b.reset();
        EXPECT_EQ(tpagedarray::registrycount(), before + 1);
    }
    EXPECT_EQ(tpagedarray::registrycount(), before);
}

TEST(PagedArray, ChainReusesLastReleasedFirst)
{
    auto arr = tpagedarray::initfree(0xFF00, 16, "chain");
    rec16 a = rec(100), b = rec(200), c = rec(300);
    EXPECT_EQ(arr->alloc(&a), 0);
    EXPECT_EQ(arr->alloc(&b), 1);
    EXPECT_EQ(arr->append(&c), 2);

    // Each released record takes the old head as its link: releasing 1 and then 0 gives the chain
    // 0, 1, -1, with -1 marking the end.
    arr->release(1);
    arr->release(0);
    EXPECT_EQ(arr->freehead(), 0);
    // Only the chain link overwrites a released record.
    EXPECT_EQ(read(*arr, 0).a, 1);
    EXPECT_EQ(read(*arr, 0).b, 101);
    EXPECT_EQ(read(*arr, 1).a, -1);
    EXPECT_EQ(read(*arr, 1).d, 203);

    arr->release(-1);
    arr->release(3);
    EXPECT_EQ(arr->freehead(), 0);

    rec16 x = rec(1000), y = rec(2000), z = rec(3000);
    // alloc takes from the chain first, 0 and then 1. With the chain empty the third call appends,
    // and index 2 was not released, so the new record is 3.
    EXPECT_EQ(arr->alloc(&x), 0);
    EXPECT_EQ(arr->alloc(&y), 1);
    EXPECT_EQ(arr->alloc(&z), 3);
    EXPECT_EQ(arr->count(), 4);
    EXPECT_EQ(read(*arr, 0).a, 1000);
    EXPECT_EQ(read(*arr, 1).a, 2000);
    EXPECT_EQ(read(*arr, 2).a, 300);
}

TEST(PagedArray, PlainArrayHasNoChain)
{
    tpagedarray arr(8, 2, "shorts");
    int16_t v = 7;
    arr.append(&v);
    expectcollectionerror([&] { arr.release(0); });
    expectcollectionerror([&] { arr.alloc(&v); });
    EXPECT_EQ(arr.count(), 1);
}

TEST(PagedArray, AppendStopsAtThePageLimit)
{
    // One record per page lets 100000 small appends reach the page limit.
    tpagedarray arr(16, 16, "limit");
    rec16 r = rec(1);
    for (int32_t i = 0; i < arr.pagelimit(); ++i)
        arr.append(&r);
    expectcollectionerror([&] { arr.append(&r); });
    EXPECT_EQ(arr.count(), 100000);
    EXPECT_EQ(arr.pagecount(), 100000);
}

// Items carry their key in the hundreds, so that two items may share a key.
class inttree : public tpagedavltree
{
  public:
    // done runs here and not in the base destructor, because disposeitem must still reach this
    // class and its disposed list must still exist.
    ~inttree() override { done(); }

    static int32_t keyof(int32_t item) { return item / 100; }
    static int32_t cmp(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

    int32_t compareitems(int32_t item1, int32_t item2) const override
    {
        return cmp(keyof(item1), keyof(item2));
    }
    // 2 lies outside the -1, 0 and 1 that a comparison may return, and makes the tree raise.
    int32_t comparekey(int32_t item) const override { return badcompare ? 2 : cmp(key, keyof(item)); }
    void disposeitem(int32_t item) override { disposed.push_back(item); }

    int32_t add(int32_t item)
    {
        // insert and remove find their way with comparekey, which reads key, so key must be set
        // before the call. The result is the item the tree holds for that key, not always the one
        // passed in.
        key = keyof(item);
        return insert(item);
    }
    bool erase(int32_t k)
    {
        key = k;
        return remove(k * 100);
    }

    int32_t key = 0;
    bool badcompare = false;
    std::vector<int32_t> disposed;
};

// Checks order, balances and heights; returns the height of the subtree.
int32_t checksubtree(const inttree &t, int32_t n, std::vector<int32_t> &inorder)
{
    if (n < 0)
        return 0;
    const tpagedavlnode node = t.node(n);
    int32_t hl = checksubtree(t, node.left, inorder);
    inorder.push_back(node.item);
    int32_t hr = checksubtree(t, node.right, inorder);
    // The stored balance is the right height minus the left, and an AVL tree allows only -1, 0 and
    // 1.
    EXPECT_EQ(node.balance, hr - hl) << "node " << n;
    EXPECT_LE(std::abs(hr - hl), 1) << "node " << n;
    return 1 + std::max(hl, hr);
}

std::vector<int32_t> checktree(const inttree &t, int32_t *height = nullptr)
{
    std::vector<int32_t> inorder;
    int32_t h = checksubtree(t, t.root(), inorder);
    if (height)
        *height = h;
    for (size_t i = 1; i < inorder.size(); ++i)
        EXPECT_LT(inttree::keyof(inorder[i - 1]), inttree::keyof(inorder[i]));
    return inorder;
}

TEST(PagedAvlTree, TreesShareOneNodeArray)
{
    inttree a, b;
    EXPECT_EQ(a.root(), -1);
    a.add(100);
    b.add(200);
    tpagedarray &nodes = tpagedavltree::nodearray();
    EXPECT_EQ(nodes.name(), "avlnode");
    EXPECT_EQ(nodes.pagesize(), 0xFF00);
    // 0xFF00 is 65280 bytes, so 4080 nodes to a page means 16 bytes a node.
    EXPECT_EQ(nodes.recsperpage(), 4080);
    EXPECT_TRUE(nodes.chained());
    EXPECT_NE(a.root(), b.root());
    EXPECT_EQ(a.node(a.root()).item, 100);
    EXPECT_EQ(b.node(b.root()).item, 200);
}

TEST(PagedAvlTree, DuplicateKeyKeepsFirstAndDisposesNewcomer)
{
    inttree t;
    EXPECT_EQ(t.add(500), 500);
    EXPECT_EQ(t.add(300), 300);
    // 501 / 100 is 5, the key of 500, so the newcomer is disposed and add returns the stored item.
    EXPECT_EQ(t.add(501), 500);
    EXPECT_EQ(t.disposed, std::vector<int32_t>{501});
    // The very item stored again is not disposed: it would leave the tree
    // holding a dead item.
    EXPECT_EQ(t.add(300), 300);
    EXPECT_EQ(t.disposed, std::vector<int32_t>{501});
    EXPECT_EQ(checktree(t), (std::vector<int32_t>{300, 500}));
}

TEST(PagedAvlTree, AbsentKeyDeletesNothing)
{
    inttree t;
    EXPECT_FALSE(t.erase(4));
    for (int32_t k : {5, 2, 8, 1})
        t.add(k * 100);
    int32_t root = t.root();
    EXPECT_FALSE(t.erase(4));
    EXPECT_EQ(t.root(), root);
    EXPECT_EQ(checktree(t), (std::vector<int32_t>{100, 200, 500, 800}));
    EXPECT_TRUE(t.disposed.empty());
}

TEST(PagedAvlTree, BadComparisonRaisesAndLeavesTreeIntact)
{
    inttree t;
    for (int32_t k = 1; k <= 20; ++k)
        t.add(k * 100);
    std::vector<int32_t> before = checktree(t);
    t.badcompare = true;
    EXPECT_THROW(t.add(2500), tgeneralerror);
    EXPECT_THROW(t.erase(3), tgeneralerror);
    t.badcompare = false;
    EXPECT_EQ(checktree(t), before);
}

TEST(PagedAvlTree, DeletingEveryKeyEmptiesTreeAndFreesEveryNode)
{
    tpagedarray &nodes = tpagedavltree::nodearray();
    inttree t;
    std::vector<int32_t> keys(3000);
    for (int32_t i = 0; i < 3000; ++i)
        keys[i] = i;
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    for (int32_t k : keys)
        t.add(k * 100);
    int32_t grown = nodes.count();

    std::shuffle(keys.begin(), keys.end(), std::mt19937(8));
    for (int32_t k : keys)
        ASSERT_TRUE(t.erase(k)) << k;
    EXPECT_EQ(t.root(), -1);
    EXPECT_TRUE(t.disposed.empty()) << "deleted items are not disposed";

    // Every node went back to the chain: filling again takes no new record.
    for (int32_t k : keys)
        t.add(k * 100 + 1);
    EXPECT_EQ(nodes.count(), grown);
    EXPECT_EQ(checktree(t).size(), 3000u);

    // done disposes the items still stored, unlike remove, and gives back their nodes; the tree
    // can be filled again afterwards.
    t.done();
    EXPECT_EQ(t.root(), -1);
    std::sort(t.disposed.begin(), t.disposed.end());
    ASSERT_EQ(t.disposed.size(), 3000u);
    for (int32_t i = 0; i < 3000; ++i)
        EXPECT_EQ(t.disposed[i], i * 100 + 1);
    for (int32_t k : keys)
        t.add(k * 100);
    EXPECT_EQ(nodes.count(), grown);
}

TEST(PagedAvlTree, AscendingInsertionStaysBalanced)
{
    inttree t;
    for (int32_t k = 1; k <= 1000; ++k)
        t.add(k * 100);
    int32_t height = 0;
    EXPECT_EQ(checktree(t, &height).size(), 1000u);
    // An AVL tree of n nodes stays under about 1.44 log2(n + 2) levels: at most 14 for 1000 nodes
    // and 12 for 500.
    EXPECT_LE(height, 1.44 * std::log2(1000 + 2));
    for (int32_t k = 1000; k >= 1; k -= 2)
        t.erase(k);
    EXPECT_EQ(checktree(t, &height).size(), 500u);
    EXPECT_LE(height, 1.44 * std::log2(500 + 2));
}

// Small key ranges make deletions meet every rotation case many times.
TEST(PagedAvlTree, RandomOperationsMatchStdSet)
{
    struct run {
        uint32_t seed;
        int32_t keyrange;
        int32_t ops;
    };
    for (run r : {run{1, 16, 3000}, run{2, 200, 6000}, run{3, 5000, 6000}}) {
        SCOPED_TRACE(r.seed);
        std::mt19937 rnd(r.seed);
        inttree t;
        std::set<int32_t> model;
        for (int32_t op = 0; op < r.ops; ++op) {
            int32_t k = static_cast<int32_t>(rnd() % r.keyrange);
            if (rnd() % 2) {
                bool fresh = model.insert(k).second;
                // Units digit 1 marks an item that should be stored and 2 a duplicate, so add must
                // return the one ending in 1 and dispose the one ending in 2.
                EXPECT_EQ(t.add(k * 100 + (fresh ? 1 : 2)), k * 100 + 1);
                if (!fresh) {
                    EXPECT_EQ(t.disposed.back(), k * 100 + 2);
                }
            } else {
                EXPECT_EQ(t.erase(k), model.erase(k) == 1) << k;
            }
            if (op % 97 == 0 || op == r.ops - 1) {
                std::vector<int32_t> items = checktree(t);
                std::vector<int32_t> want;
                for (int32_t m : model)
                    want.push_back(m * 100 + 1);
                ASSERT_EQ(items, want) << "after op " << op;
            }
        }
    }
}

TEST(PagedAvlTree, BuildSortedMakesABalancedTreeOfLeastHeight)
{
    // Many of the sizes sit around powers of two, where the least height steps up: 7 items fit in
    // 3 levels and 8 need 4, which is what bit_width gives.
    for (int32_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 15, 16, 17, 31, 33, 100, 1000, 4095, 4097}) {
        SCOPED_TRACE(n);
        inttree t;
        std::vector<int32_t> items;
        for (int32_t k = 0; k < n; ++k)
            items.push_back(k * 100 + 7);
        t.buildsorted(items);
        int32_t height = 0;
        EXPECT_EQ(checktree(t, &height), items);
        EXPECT_EQ(height, static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(n))));
        // Each key is found where the tree put it.
        for (int32_t k = 0; k < n; ++k)
            ASSERT_EQ(t.add(k * 100 + 9), k * 100 + 7);
    }
}

TEST(PagedAvlTree, BuiltTreeTakesFurtherInsertsAndDeletes)
{
    std::mt19937 rnd(21);
    inttree t;
    std::set<int32_t> model;
    std::vector<int32_t> items;
    // Steps of 1 to 3 leave gaps, and keys drawn later run up to 2499, so deletes also miss and
    // inserts also land past the last built key.
    for (int32_t k = 0; k < 2000; k += 1 + static_cast<int32_t>(rnd() % 3)) {
        items.push_back(k * 100 + 1);
        model.insert(k);
    }
    t.buildsorted(items);
    for (int32_t op = 0; op < 6000; ++op) {
        int32_t k = static_cast<int32_t>(rnd() % 2500);
        if (rnd() % 2) {
            model.insert(k);
            EXPECT_EQ(t.add(k * 100 + 1), k * 100 + 1);
        } else {
            EXPECT_EQ(t.erase(k), model.erase(k) == 1) << k;
        }
        if (op % 101 == 0 || op == 5999) {
            std::vector<int32_t> want;
            for (int32_t m : model)
                want.push_back(m * 100 + 1);
            ASSERT_EQ(checktree(t), want) << "after op " << op;
        }
    }
}

TEST(PagedAvlTree, BuildSortedRefusesDisorderAndAFilledTree)
{
    tpagedarray &nodes = tpagedavltree::nodearray();
    inttree t;
    const int32_t before = nodes.count();
    const int32_t freehead = nodes.freehead();
    // 100 and 150 share key 1, so equal keys count as disorder too. A refused list must leave no
    // trace: no root, no new node and the same free chain.
    for (const std::vector<int32_t> &bad : {std::vector<int32_t>{100, 300, 200},
                                            std::vector<int32_t>{100, 150}, std::vector<int32_t>{500, 100}}) {
        expectcollectionerror([&] { t.buildsorted(bad); });
        EXPECT_EQ(t.root(), -1);
        EXPECT_EQ(nodes.count(), before);
        EXPECT_EQ(nodes.freehead(), freehead);
    }
    t.add(100);
    expectcollectionerror([&] { t.buildsorted({200}); });
    EXPECT_EQ(checktree(t), std::vector<int32_t>{100});
}

} // namespace
