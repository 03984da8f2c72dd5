/*
 * Checks the growth, ordering and ownership rules of the collections with a small item type that
 * counts its own destructions. A tcollection deletes what it still holds when it is destroyed, so
 * tests hand it heap items and keep stack items for calls that must throw before storing them.
 * tnoowncollection and tstack leave their items alone, which is why those tests can use locals.
 * The sorted tests run on a collection keyed by int, with equal keys either refused or allowed.
 */
#include "foundation/objects.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// An item that counts how often it is finalised, so ownership can be checked.
struct counted : tbaseobj {
    explicit counted(int k, int *freed = nullptr) : key(k), freed(freed) {}
    ~counted() override
    {
        if (freed)
            ++*freed;
    }
    int key;
    int *freed;
};

struct sortedints : tsortedcollection {
    sortedints() : tsortedcollection(0, 4) {}
    // Both arguments are addresses of ints, the form itemkey returns, so search must be given a
    // pointer to an int as well.
    int32_t compare(const void *a, const void *b) const override
    {
        int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const void *itemkey(tbaseobj *item) const override { return &static_cast<counted *>(item)->key; }
};

std::vector<int> keys(const tcollection &c)
{
    std::vector<int> out;
    for (int32_t i = 0; i < c.count(); ++i)
        out.push_back(c.at<counted>(i)->key);
    return out;
}

TEST(Collection, IndexOutsideRangeRaisesCollectionError)
{
    tcollection c(0, 2);
    EXPECT_THROW(c.item(0), tgeneralerror);
    c.insert(new counted(1));
    for (int32_t bad : {-1, 1, 5}) {
        try {
            c.item(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const tgeneralerror &e) {
            EXPECT_STREQ(e.what(), "collection error");
        }
        EXPECT_THROW(c.removeat(bad), tgeneralerror);
        EXPECT_THROW(c.replaceat(bad, nullptr), tgeneralerror);
        EXPECT_THROW(c.disposeat(bad), tgeneralerror);
    }
    // A local item shows that the refused insert stores nothing: had the collection kept it, its
    // destructor would delete a stack object.
    counted stray(9);
    EXPECT_THROW(c.insertat(2, &stray), tgeneralerror);
    EXPECT_EQ(c.count(), 1);
}

TEST(Collection, GrowsByDeltaAndInsertAtCountAppends)
{
    tcollection c(0, 2);
    std::vector<int32_t> limits;
    for (int i = 0; i < 6; ++i) {
        c.insertat(c.count(), new counted(i));
        limits.push_back(c.limit());
    }
    // The limit grows only when an insert finds the collection full: from 0 to 2 at the first
    // item, to 4 at the third and to 6 at the fifth.
    EXPECT_EQ(limits, (std::vector<int32_t>{2, 2, 4, 4, 6, 6}));
    c.insertat(0, new counted(-1));
    EXPECT_EQ(keys(c), (std::vector<int>{-1, 0, 1, 2, 3, 4, 5}));
}

TEST(Collection, SetCapacityNeverDropsEntries)
{
    tcollection c(10, 2);
    c.setcapacity(0);
    EXPECT_EQ(c.limit(), 0);
    c.insert(new counted(1));
    c.insert(new counted(2));
    // Two entries are held, so a request for 1 stops at 2.
    c.setcapacity(1);
    EXPECT_EQ(c.limit(), 2);
    EXPECT_EQ(keys(c), (std::vector<int>{1, 2}));
}

TEST(Collection, ZeroDeltaFullCollectionRefusesInsert)
{
    tcollection c(1, 0);
    c.insert(new counted(1));
    counted extra(2);
    EXPECT_THROW(c.insert(&extra), tgeneralerror);
    EXPECT_EQ(c.count(), 1);
}

TEST(Collection, OwnershipOfRemoveAndDispose)
{
    int freed = 0;
    counted *a = new counted(1, &freed), *b = new counted(2, &freed), *c3 = new counted(3, &freed);
    {
        tcollection c(4, 4);
        c.insert(a);
        c.insert(b);
        c.insert(c3);
        c.remove(b); // removing never frees
        EXPECT_EQ(freed, 0);
        c.remove(b); // absent: ignored
        c.disposeat(0);
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(keys(c), (std::vector<int>{3}));
        c.replaceat(0, b); // the replaced item is neither freed nor returned
        EXPECT_EQ(freed, 1);
    }
    // One deletion came from disposeat and one from the destructor. c3 left the collection through
    // replaceat, so the test must delete it itself.
    EXPECT_EQ(freed, 2); // b freed by the collection
    delete c3;
}

TEST(Collection, NoOwnCollectionAndStackFreeNothing)
{
    int freed = 0;
    counted a(1, &freed), b(2, &freed);
    {
        tnoowncollection n(2, 2);
        n.insert(&a);
        n.insert(&b);
        n.disposeall();
        EXPECT_EQ(n.count(), 0);
        n.insert(&a);
        n.disposeat(0);
        n.insert(&b);
    }
    {
        tstack s;
        s.push(&a);
        s.push(&b);
        EXPECT_EQ(s.pop(), &b);
        s.push(&b);
    }
    EXPECT_EQ(freed, 0);
}

TEST(Stack, PopsInReverseOrderThenNull)
{
    counted a(1), b(2), c(3);
    tstack s;
    EXPECT_TRUE(s.isempty());
    s.push(&a);
    s.push(&b);
    s.push(&c);
    EXPECT_EQ(s.pop(), &c);
    EXPECT_EQ(s.pop(), &b);
    EXPECT_EQ(s.pop(), &a);
    EXPECT_EQ(s.pop(), nullptr);
    EXPECT_TRUE(s.isempty());
}

TEST(SortedCollection, UniqueKeysRefuseEqualKeyWithoutFreeingIt)
{
    int freed = 0;
    sortedints s;
    counted *second3 = new counted(3, &freed);
    for (int k : {5, 1, 3})
        EXPECT_GE(s.insert(new counted(k, &freed)), 0);
    // A refused insert returns -1 and leaves the item with the caller, hence the delete at the
    // end.
    EXPECT_EQ(s.insert(second3), -1);
    EXPECT_EQ(keys(s), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(s.indexof(second3), 1); // by key when duplicates are off
    delete second3;
}

TEST(SortedCollection, DuplicatesGoInFrontOfEqualKeys)
{
    sortedints s;
    s.duplicates = true;
    counted *a = new counted(3), *b = new counted(3);
    s.insert(new counted(1));
    s.insert(new counted(7));
    s.insert(a);
    s.insert(b);
    int key = 3;
    int32_t index = -1;
    EXPECT_TRUE(s.search(&key, index));
    EXPECT_EQ(s.item(index), b);
    EXPECT_EQ(s.indexof(b), index);
    EXPECT_EQ(s.indexof(a), index + 1);
    // With duplicates on, indexof looks for the item itself among the equal keys, so another item
    // with key 3 is not found.
    counted stranger(3);
    EXPECT_EQ(s.indexof(&stranger), -1);
}

TEST(SortedCollection, SearchGivesInsertionPosition)
{
    sortedints s;
    int32_t index = -1;
    int key = 4;
    EXPECT_FALSE(s.search(&key, index));
    EXPECT_EQ(index, 0);
    for (int k : {2, 6, 8})
        s.insert(new counted(k));
    struct probe {
        int key;
        bool found;
        int32_t index;
    };
    // For an absent key the index is where it would go: 4 belongs between 2 and 6, so 1, and 9
    // comes after all three, so 3.
    for (probe p :
         std::vector<probe>{{1, false, 0}, {2, true, 0}, {4, false, 1}, {8, true, 2}, {9, false, 3}}) {
        EXPECT_EQ(s.search(&p.key, index), p.found) << p.key;
        EXPECT_EQ(index, p.index) << p.key;
    }
}

} // namespace
