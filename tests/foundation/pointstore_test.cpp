#include "foundation/pointstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{

std::pair<float, float> xy(const tpointstore &s, int32_t i)
{
    float x = 0, y = 0;
    s.getxy(i, x, y);
    return {x, y};
}

using xypair = std::pair<float, float>;

// Every point the index holds, by walking the whole plane.
std::vector<int32_t> indexed(const tpointstore &s)
{
    std::vector<int32_t> out;
    tfloatrect all = floatrect(-1e30f, -1e30f, 1e30f, 1e30f);
    s.foreachinrect(
        nullptr, [&](const tpointrec &, int32_t i, bool &) { out.push_back(i); }, all);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(PointStore, UsesThePointsLayout)
{
    tpointstore s;
    EXPECT_EQ(s.name(), "points");
    EXPECT_EQ(s.pagesize(), 32512);
    EXPECT_EQ(s.recsize(), 16);
    EXPECT_EQ(s.recsperpage(), 2032);
    EXPECT_EQ(s.count(), 0);
}

TEST(PointStore, RepeatedPointLinksToTheFirst)
{
    tpointstore s;
    EXPECT_EQ(s.add(10, 20), 0);
    EXPECT_EQ(s.add(10, 20), 1);
    EXPECT_EQ(s.add(10, 21), 2);
    EXPECT_EQ(s.add(10, 20), 3);
    EXPECT_EQ(s.record(0).link, -1);
    EXPECT_EQ(s.record(1).link, 0);
    EXPECT_EQ(s.record(2).link, -1);
    EXPECT_EQ(s.record(3).link, 0);
    EXPECT_EQ(xy(s, 1), xypair(10, 20));
    EXPECT_EQ(s.count(), 4);
    EXPECT_EQ(indexed(s), (std::vector<int32_t>{0, 2}));
}

TEST(PointStore, MovingALinkedPointMovesItsChainEnd)
{
    tpointstore s;
    s.add(10, 20);
    s.add(10, 20);
    s.movepoint(1, 30, 40);
    EXPECT_EQ(s.record(0).x, 30);
    EXPECT_EQ(s.record(0).y, 40);
    EXPECT_EQ(xy(s, 0), xypair(30, 40));
    EXPECT_EQ(xy(s, 1), xypair(30, 40));
    // The index follows: the old coordinates are free, the new ones taken.
    EXPECT_EQ(s.add(10, 20), 2);
    EXPECT_EQ(s.record(2).link, -1);
    EXPECT_EQ(s.add(30, 40), 3);
    EXPECT_EQ(s.record(3).link, 0);
}

TEST(PointStore, MovingOntoAnIndexedPointMerges)
{
    tpointstore s;
    s.add(10, 20);
    s.add(10, 20);
    s.add(5, 5);
    s.movepoint(1, 5, 5);
    EXPECT_EQ(s.record(0).link, 2);
    EXPECT_EQ(s.record(1).link, 0);
    for (int32_t i : {0, 1, 2})
        EXPECT_EQ(xy(s, i), xypair(5, 5)) << i;
    EXPECT_EQ(indexed(s), std::vector<int32_t>{2});

    // The merged points now move with point 2.
    s.movepoint(0, 7, 8);
    EXPECT_EQ(s.record(2).x, 7);
    for (int32_t i : {0, 1, 2})
        EXPECT_EQ(xy(s, i), xypair(7, 8)) << i;
    // A point moved onto its own coordinates stays its own.
    s.movepoint(1, 7, 8);
    EXPECT_EQ(s.record(2).link, -1);
    EXPECT_EQ(indexed(s), std::vector<int32_t>{2});
}

// Separating takes back a merge: the merged record and the points linked to
// it stand apart again, the point they had joined stays, and the index holds
// both. A chain end is simply moved; onto an indexed point it links there.
TEST(PointStore, SeparatingUndoesAMergeAndLeavesTheOtherPoint)
{
    tpointstore s;
    s.add(10, 20);
    s.add(10, 20);
    s.add(5, 5);
    s.movepoint(1, 5, 5);
    ASSERT_EQ(s.chainend(1), 2);
    s.separate(0, 10, 20);
    EXPECT_EQ(s.record(0).link, -1);
    EXPECT_EQ(s.chainend(1), 0);
    EXPECT_EQ(xy(s, 1), xypair(10, 20));
    EXPECT_EQ(xy(s, 2), xypair(5, 5));
    EXPECT_EQ(indexed(s), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(s.add(10, 20), 3);
    EXPECT_EQ(s.record(3).link, 0);

    s.separate(2, 6, 6);
    EXPECT_EQ(s.record(2).link, -1);
    EXPECT_EQ(xy(s, 2), xypair(6, 6));
    s.movepoint(0, 6, 6);
    ASSERT_EQ(s.chainend(0), 2);
    s.add(1, 1);
    s.separate(0, 1, 1);
    EXPECT_EQ(s.chainend(1), 4) << "separated onto an indexed point, it links there";
    EXPECT_EQ(xy(s, 2), xypair(6, 6));
    EXPECT_EQ(indexed(s), (std::vector<int32_t>{2, 4}));
}

TEST(PointStore, AttributesBelongToTheChainEnd)
{
    tpointstore s;
    EXPECT_EQ(s.addattr(117, 1, 2), 0);
    EXPECT_EQ(s.addattr(118, 1, 2), 1);
    float x = 0, y = 0;
    int32_t attr = 0;
    s.getpoint(1, x, y, attr);
    EXPECT_EQ(attr, 117);
    EXPECT_EQ(s.record(1).attribute, 118);
    s.setattr(1, 500);
    EXPECT_EQ(s.record(0).attribute, 500);
    EXPECT_EQ(s.record(1).attribute, 118);
    EXPECT_EQ(pointattrnum(s.record(0).attribute), 500);

    int32_t ref = -1;
    setpointref(1, nullptr, ref);
    EXPECT_EQ(ref, 1);
}

TEST(PointStore, ReadingOutsideTheStoreRaises)
{
    tpointstore s;
    float x = 0, y = 0;
    EXPECT_THROW(s.getxy(0, x, y), tgeneralerror);
    s.add(1, 1);
    s.add(2, 2);
    for (int32_t bad : {-1, 2}) {
        EXPECT_THROW(s.getxy(bad, x, y), tgeneralerror);
        EXPECT_THROW(s.movepoint(bad, 3, 3), tgeneralerror);
    }
    EXPECT_EQ(xy(s, 0), xypair(1, 1));
}

TEST(PointStore, NearestIsStrictlyNearer)
{
    struct probe {
        float px, py;
        bool found;
    };
    for (probe p :
         {probe{0.6f, 0.6f, true}, probe{1, 0, false}, probe{0, -1, false}, probe{0, 0.999f, true}}) {
        SCOPED_TRACE(testing::Message() << p.px << "," << p.py);
        tpointstore s;
        s.add(5, 5);
        int32_t i = s.add(p.px, p.py);
        s.add(-3, 0);
        double d = 1;
        int32_t index = 99;
        float qx = 42, qy = 42;
        s.nearest(0, 0, d, index, qx, qy);
        if (p.found) {
            EXPECT_EQ(index, i);
            EXPECT_EQ(qx, p.px);
            EXPECT_EQ(qy, p.py);
            EXPECT_DOUBLE_EQ(d, pointdistance(0, 0, p.px, p.py));
        } else {
            EXPECT_EQ(index, -1);
            EXPECT_EQ(d, 1);
            EXPECT_EQ(qx, 42);
            EXPECT_EQ(qy, 42);
        }
    }
}

// Random points on a coarse grid, so that many coincide and link.
class PointStoreRandom : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::mt19937 rnd(11);
        for (int32_t i = 0; i < 3000; ++i) {
            float x = static_cast<float>(rnd() % 200) * 0.5f;
            float y = static_cast<float>(rnd() % 200) * 0.5f;
            store.add(x, y);
        }
        for (int32_t i = 0; i < store.count(); ++i)
            if (store.record(i).link == -1)
                ends.push_back(i);
    }

    tpointstore store;
    std::vector<int32_t> ends;
};

TEST_F(PointStoreRandom, IndexHoldsOneChainEndPerPosition)
{
    EXPECT_LT(ends.size(), 3000u);
    EXPECT_EQ(indexed(store), ends);
    std::set<xypair> seen;
    for (int32_t i : ends)
        EXPECT_TRUE(seen.insert(xy(store, i)).second);
}

TEST_F(PointStoreRandom, WalkRectVisitsEveryPointOfTheRect)
{
    std::mt19937 rnd(5);
    for (int round = 0; round < 40; ++round) {
        float l = static_cast<float>(rnd() % 120) - 10, t = static_cast<float>(rnd() % 120) - 10;
        tfloatrect rect =
            floatrect(l, t, l + static_cast<float>(rnd() % 40), t + static_cast<float>(rnd() % 40));
        std::vector<int32_t> want;
        for (int32_t i : ends) {
            const tpointrec &p = store.record(i);
            if (p.x >= rect.Left && p.x <= rect.Right && p.y >= rect.Top && p.y <= rect.Bottom)
                want.push_back(i);
        }
        std::vector<int32_t> got;
        int32_t visited = 0;
        store.foreachinrect(
            nullptr,
            [&](const tpointrec &p, int32_t i, bool &) {
                ++visited;
                EXPECT_EQ(p.x, store.record(i).x);
                if (p.x >= rect.Left && p.x <= rect.Right && p.y >= rect.Top && p.y <= rect.Bottom)
                    got.push_back(i);
            },
            rect);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << "round " << round;
        EXPECT_LT(visited, static_cast<int32_t>(ends.size())) << "walk is pruned by x";
    }
}

TEST_F(PointStoreRandom, NearestMatchesBruteForce)
{
    std::mt19937 rnd(9);
    for (int round = 0; round < 200; ++round) {
        float qx = static_cast<float>(rnd() % 2200) / 20 - 5, qy = static_cast<float>(rnd() % 2200) / 20 - 5;
        double limit = static_cast<double>(rnd() % 40) / 10;
        double best = limit;
        for (int32_t i : ends)
            best = std::min(best, pointdistance(qx, qy, store.record(i).x, store.record(i).y));
        double d = limit;
        int32_t index = 0;
        float px = 0, py = 0;
        store.nearest(qx, qy, d, index, px, py);
        if (best < limit) {
            ASSERT_GE(index, 0);
            EXPECT_EQ(d, best);
            EXPECT_EQ(pointdistance(qx, qy, px, py), best);
            EXPECT_EQ(store.record(index).link, -1);
        } else {
            EXPECT_EQ(index, -1);
            EXPECT_EQ(d, limit);
        }
    }
}

// The nearest-point walk pruned by x alone, straight from its description:
// the store's walk must find the same point, the first of equal distances
// included.
int32_t plainnearest(const tpointstore &s, float x, float y, double &distance)
{
    const tpointindex &index = s.index();
    double best = distance;
    int32_t found = -1;
    std::vector<int32_t> stack{index.root()};
    while (!stack.empty()) {
        int32_t n = stack.back();
        stack.pop_back();
        if (n < 0)
            continue;
        const tpagedavlnode &node = index.node(n);
        const tpointrec &p = s.record(node.item);
        double d = pointdistance(x, y, p.x, p.y);
        if (d < best) {
            best = d;
            found = node.item;
        }
        if (p.x >= x) {
            if (node.right >= 0 && p.x - x <= best)
                stack.push_back(node.right);
            if (node.left >= 0)
                stack.push_back(node.left);
        } else {
            if (node.left >= 0 && x - p.x <= best)
                stack.push_back(node.left);
            if (node.right >= 0)
                stack.push_back(node.right);
        }
    }
    distance = best;
    return found;
}

TEST(PointStore, NearestBreaksTiesLikeTheWalkByX)
{
    // A lattice with queries on half steps: many points at equal distances.
    tpointstore s;
    std::mt19937 rnd(3);
    for (int32_t i = 0; i < 4000; ++i)
        s.add(static_cast<float>(rnd() % 60), static_cast<float>(rnd() % 60));
    for (int round = 0; round < 500; ++round) {
        float qx = static_cast<float>(rnd() % 130) / 2 - 2, qy = static_cast<float>(rnd() % 130) / 2 - 2;
        double limit = round % 3 == 0 ? 1e30 : static_cast<double>(rnd() % 30) / 10;
        double want = limit;
        int32_t wantindex = plainnearest(s, qx, qy, want);
        double d = limit;
        int32_t index = 0;
        float px = 0, py = 0;
        s.nearest(qx, qy, d, index, px, py);
        ASSERT_EQ(index, wantindex) << qx << "," << qy << " within " << limit;
        EXPECT_EQ(d, want);
    }
}

TEST(PointStore, WalkHonoursAbortAndStop)
{
    tpointstore s;
    for (int32_t i = 0; i < 50; ++i)
        s.add(static_cast<float>(i), 0);
    tfloatrect all = floatrect(-100, -100, 100, 100);
    int32_t calls = 0;
    bool abort = true;
    s.foreachinrect(
        &abort, [&](const tpointrec &, int32_t, bool &) { ++calls; }, all);
    EXPECT_EQ(calls, 0);

    abort = false;
    s.foreachinrect(
        &abort,
        [&](const tpointrec &, int32_t, bool &stop) {
            ++calls;
            stop = true;
        },
        all);
    EXPECT_EQ(calls, 1);

    // Raised from inside the walk, the flag ends it before the next point.
    calls = 0;
    s.foreachinrect(
        &abort,
        [&](const tpointrec &, int32_t, bool &) {
            if (++calls == 5)
                abort = true;
        },
        all);
    EXPECT_EQ(calls, 5);

    // The root is visited even when it lies outside the rect.
    calls = 0;
    abort = false;
    s.foreachinrect(
        &abort, [&](const tpointrec &, int32_t, bool &) { ++calls; }, floatrect(500, 500, 600, 600));
    EXPECT_GE(calls, 1);
}

TEST(PointStore, UpdateAllSkipsLinkedRecordsAndWritesBackOnRequest)
{
    tpointstore s;
    s.addattr(1, 0, 0);
    s.addattr(2, 0, 0); // linked to 0
    s.addattr(3, 1, 1);
    s.addattr(4, 2, 2);
    s.addattr(5, 3, 3);
    std::vector<int32_t> seen;
    s.updateall([&](tpointrec &p, bool &) {
        seen.push_back(p.attribute);
        p.attribute *= 10;
        return p.attribute != 30;
    });
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 3, 4, 5}));
    std::vector<int32_t> attrs;
    for (int32_t i = 0; i < s.count(); ++i)
        attrs.push_back(s.record(i).attribute);
    EXPECT_EQ(attrs, (std::vector<int32_t>{10, 2, 3, 40, 50}));

    seen.clear();
    s.updateall([&](tpointrec &p, bool &stop) {
        seen.push_back(p.attribute);
        p.x = 99;
        stop = p.attribute == 3;
        return true;
    });
    EXPECT_EQ(seen, (std::vector<int32_t>{10, 3}));
    EXPECT_EQ(s.record(2).x, 99);
    EXPECT_EQ(s.record(3).x, 2);
}

// ---------------------------------------------------------------------------
// Bulk loading: a store filled in bulk mode must be indistinguishable from one
// filled point by point, except for the shape of its index.

using pointlist = std::vector<xypair>;

uint64_t bitsof(const tpointrec &r)
{
    return uint64_t{std::bit_cast<uint32_t>(r.x)} << 32 | std::bit_cast<uint32_t>(r.y);
}

// Each point's attribute is its own index, so the attribute that getpoint
// returns names the chain end.
int32_t addboth(tpointstore &plain, tpointstore &bulk, float x, float y)
{
    const int32_t i = plain.addattr(plain.count(), x, y);
    EXPECT_EQ(bulk.addattr(bulk.count(), x, y), i);
    return i;
}

void expectsamerecord(const tpointstore &plain, const tpointstore &bulk, int32_t i)
{
    const tpointrec &a = plain.record(i), &b = bulk.record(i);
    EXPECT_EQ(bitsof(a), bitsof(b)) << "record " << i;
    EXPECT_EQ(a.link, b.link) << "record " << i;
    EXPECT_EQ(a.attribute, b.attribute) << "record " << i;
    float ax = 0, ay = 0, bx = 0, by = 0;
    int32_t aend = 0, bend = 0;
    plain.getpoint(i, ax, ay, aend);
    bulk.getpoint(i, bx, by, bend);
    EXPECT_EQ(aend, bend) << "chain end of " << i;
}

void expectsamerecords(const tpointstore &plain, const tpointstore &bulk)
{
    ASSERT_EQ(plain.count(), bulk.count());
    for (int32_t i = 0; i < plain.count(); ++i)
        expectsamerecord(plain, bulk, i);
}

bool before(const tpointrec &a, const tpointrec &b)
{
    return a.x < b.x || (!(a.x > b.x) && a.y < b.y);
}

// Checks that the index is a sound AVL tree of chain ends strictly ordered by
// x, then y; returns its items in order.
std::vector<int32_t> checkindex(const tpointstore &s)
{
    const tpointindex &t = s.index();
    std::vector<int32_t> inorder;
    auto walk = [&](auto &&self, int32_t n) -> int32_t {
        if (n < 0)
            return 0;
        const tpagedavlnode node = t.node(n);
        const int32_t hl = self(self, node.left);
        inorder.push_back(node.item);
        const int32_t hr = self(self, node.right);
        EXPECT_EQ(node.balance, hr - hl) << "node " << n;
        EXPECT_LE(std::abs(hr - hl), 1) << "node " << n;
        return 1 + std::max(hl, hr);
    };
    walk(walk, t.root());
    for (size_t k = 0; k < inorder.size(); ++k) {
        EXPECT_EQ(s.record(inorder[k]).link, -1) << inorder[k];
        if (k > 0) {
            EXPECT_TRUE(before(s.record(inorder[k - 1]), s.record(inorder[k])))
                << inorder[k - 1] << " before " << inorder[k];
        }
    }
    return inorder;
}

// The index's shape: items and balances in pre-order, -1 for an empty child.
std::vector<int32_t> shape(const tpointstore &s)
{
    const tpointindex &t = s.index();
    std::vector<int32_t> out;
    auto walk = [&](auto &&self, int32_t n) -> void {
        if (n < 0) {
            out.push_back(-1);
            return;
        }
        const tpagedavlnode node = t.node(n);
        out.push_back(node.item);
        out.push_back(node.balance);
        self(self, node.left);
        self(self, node.right);
    };
    walk(walk, t.root());
    return out;
}

std::vector<int32_t> inrect(const tpointstore &s, const tfloatrect &rect)
{
    std::vector<int32_t> out;
    s.foreachinrect(
        nullptr,
        [&](const tpointrec &p, int32_t i, bool &) {
            if (p.x >= rect.Left && p.x <= rect.Right && p.y >= rect.Top && p.y <= rect.Bottom)
                out.push_back(i);
        },
        rect);
    std::sort(out.begin(), out.end());
    return out;
}

// Queries over the range -span..span. Equal distances may be met in another
// order in a tree of another shape, so the nearest point itself is compared
// only where no other point is as near.
void expectsamequeries(const tpointstore &plain, const tpointstore &bulk, float span, uint32_t seed)
{
    EXPECT_EQ(checkindex(plain), checkindex(bulk));
    EXPECT_EQ(indexed(plain), indexed(bulk));
    std::mt19937 rnd(seed);
    auto coord = [&] { return static_cast<float>(static_cast<int32_t>(rnd() % 2000) - 1000) / 1000 * span; };
    for (int round = 0; round < 60; ++round) {
        const float l = coord(), t = coord();
        const tfloatrect rect = floatrect(l, t, l + std::fabs(coord()), t + std::fabs(coord()));
        EXPECT_EQ(inrect(plain, rect), inrect(bulk, rect)) << "round " << round;
    }
    const std::vector<int32_t> ends = indexed(plain);
    for (int round = 0; round < 100; ++round) {
        const float qx = coord(), qy = coord();
        const double limit = round % 4 == 0 ? 1e30 : std::fabs(coord()) / 4;
        double da = limit, db = limit;
        int32_t ia = 0, ib = 0;
        float ax = 0, ay = 0, bx = 0, by = 0;
        plain.nearest(qx, qy, da, ia, ax, ay);
        bulk.nearest(qx, qy, db, ib, bx, by);
        ASSERT_EQ(da, db) << qx << "," << qy;
        ASSERT_EQ(ia < 0, ib < 0) << qx << "," << qy;
        if (ib < 0)
            continue;
        EXPECT_EQ(pointdistance(qx, qy, bx, by), db);
        EXPECT_EQ(bulk.record(ib).link, -1);
        const auto ties = std::count_if(ends.begin(), ends.end(), [&](int32_t i) {
            return pointdistance(qx, qy, plain.record(i).x, plain.record(i).y) == da;
        });
        if (ties == 1) {
            EXPECT_EQ(ia, ib) << qx << "," << qy;
        }
    }
}

// Points of a grid with the given number of steps over -span..span, signed
// zeros both ways: many coincide.
xypair gridpoint(std::mt19937 &rnd, int32_t steps, float span)
{
    auto coord = [&] {
        float v = static_cast<float>(static_cast<int32_t>(rnd() % (2 * steps + 1)) - steps) * span / steps;
        return v == 0 && rnd() % 2 ? -0.0f : v;
    };
    const float x = coord();
    return {x, coord()};
}

// After updateall turned every point a quarter turn, reindex orders the index
// by the new coordinates: each point is found where it now lies, and points
// that now coincide merge.
TEST(PointStore, ReindexFollowsCoordinatesChangedByUpdateAll)
{
    tpointstore s;
    std::mt19937 rnd(3);
    for (int i = 0; i < 200; ++i)
        s.add(float(rnd() % 1000), float(rnd() % 1000));
    s.updateall([](tpointrec &p, bool &) {
        const float x = p.x;
        p.x = -p.y;
        p.y = x;
        return true;
    });
    s.reindex();
    for (int32_t i = 0; i < s.count(); ++i) {
        float x, y;
        s.getxy(i, x, y);
        double distance = 0.01;
        int32_t found = -1;
        float px, py;
        s.nearest(x, y, distance, found, px, py);
        ASSERT_GE(found, 0) << i;
        EXPECT_EQ(px, x);
        EXPECT_EQ(py, y);
    }
    // Two distinct points moved onto one place become one chain.
    tpointstore t;
    t.add(1, 1);
    t.add(2, 2);
    t.updateall([](tpointrec &p, bool &) {
        p.x = p.y = 5;
        return true;
    });
    t.reindex();
    EXPECT_EQ(t.record(1).link, 0);
    float x, y;
    t.getxy(1, x, y);
    EXPECT_EQ(x, 5);
}

TEST(PointStoreBulk, RandomLoadsMatchTheOneByOnePathBeforeAndAfterLaterEdits)
{
    struct dataset {
        uint32_t seed;
        int32_t count;
        int32_t steps;
        // The expected count: none, far above, a little below the points.
        size_t expected;
    };
    for (dataset d : {dataset{1, 3000, 20, 0}, dataset{2, 3000, 300, 20000}, dataset{3, 1000, 2, 700}}) {
        SCOPED_TRACE(d.seed);
        std::mt19937 rnd(d.seed);
        tpointstore plain, bulk;
        bulk.beginbulk(d.expected);
        EXPECT_TRUE(bulk.inbulk());
        for (int32_t n = 0; n < d.count; ++n) {
            const auto [x, y] = gridpoint(rnd, d.steps, 50);
            expectsamerecord(plain, bulk, addboth(plain, bulk, x, y));
        }
        EXPECT_TRUE(bulk.inbulk());
        bulk.endbulk();
        EXPECT_FALSE(bulk.inbulk());
        expectsamerecords(plain, bulk);
        expectsamequeries(plain, bulk, 60, d.seed);

        // The built tree takes moves (a delete and an insert each, merges
        // among them) and new points like one grown point by point.
        for (int32_t op = 0; op < 800; ++op) {
            const auto [x, y] = gridpoint(rnd, d.steps, 50);
            if (rnd() % 2) {
                addboth(plain, bulk, x, y);
            } else {
                const int32_t i = static_cast<int32_t>(rnd() % static_cast<uint32_t>(plain.count()));
                plain.movepoint(i, x, y);
                bulk.movepoint(i, x, y);
            }
        }
        expectsamerecords(plain, bulk);
        expectsamequeries(plain, bulk, 60, d.seed + 100);
    }
}

TEST(PointStoreBulk, EdgeCasesMatchTheOneByOnePath)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float tiny = std::numeric_limits<float>::denorm_min();
    struct edgecase {
        const char *name;
        pointlist points;
    };
    const edgecase cases[] = {
        {"empty", {}},
        {"one point", {{3, 4}}},
        {"all equal", pointlist(300, xypair(1.5f, -2))},
        {"signed zeros",
         {{-0.0f, -0.0f}, {0, 0}, {0, -0.0f}, {-0.0f, 1}, {0, 1}, {1, -0.0f}, {1, 0}, {-0.0f, 0}}},
        {"extremes",
         {{inf, 0}, {-inf, 0}, {inf, 0}, {0, inf}, {tiny, 0}, {-tiny, 0}, {0, 0}, {-inf, -inf}, {tiny, 0}}},
    };
    for (const edgecase &c : cases) {
        SCOPED_TRACE(c.name);
        tpointstore plain, bulk;
        bulk.beginbulk();
        for (const auto &[x, y] : c.points)
            addboth(plain, bulk, x, y);
        bulk.endbulk();
        expectsamerecords(plain, bulk);
        EXPECT_EQ(checkindex(plain), checkindex(bulk));
        EXPECT_EQ(indexed(plain), indexed(bulk));
        // Later points still find their equals in the built tree.
        for (const auto &[x, y] : c.points)
            addboth(plain, bulk, x, y);
        expectsamerecords(plain, bulk);
    }
    tpointstore empty;
    empty.beginbulk();
    empty.endbulk();
    EXPECT_EQ(empty.index().root(), -1);
}

// A NaN compares equal to every coordinate, so what it matches depends on the
// shape of the tree: from the NaN on the store must be the very one a point
// by point load grows.
TEST(PointStoreBulk, NaNLeavesBulkModeWithTheOneByOneTree)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 rnd(17);
    tpointstore plain, bulk;
    bulk.beginbulk();
    for (int32_t n = 0; n < 800; ++n) {
        const auto [x, y] = gridpoint(rnd, 15, 10);
        addboth(plain, bulk, x, y);
    }
    addboth(plain, bulk, nan, 2);
    EXPECT_FALSE(bulk.inbulk());
    for (int32_t n = 0; n < 800; ++n) {
        const auto [x, y] = gridpoint(rnd, 15, 10);
        addboth(plain, bulk, n % 50 == 0 ? nan : x, y);
    }
    bulk.endbulk();
    expectsamerecords(plain, bulk);
    EXPECT_EQ(shape(plain), shape(bulk));

    // An index that holds a NaN keeps the store out of bulk mode.
    bulk.beginbulk();
    EXPECT_FALSE(bulk.inbulk());
}

// Bulk mode on a store that already holds points: new points equal to old
// ones link to them, whether the index is rebuilt (many new points) or grown
// (a few).
TEST(PointStoreBulk, LoadOnTopOfAnIndexedStore)
{
    for (int32_t extra : {30, 2000}) {
        SCOPED_TRACE(extra);
        std::mt19937 rnd(static_cast<uint32_t>(extra));
        tpointstore plain, bulk;
        for (int32_t n = 0; n < 1500; ++n) {
            const auto [x, y] = gridpoint(rnd, 200, 100);
            addboth(plain, bulk, x, y);
        }
        bulk.beginbulk();
        ASSERT_TRUE(bulk.inbulk());
        for (int32_t n = 0; n < extra; ++n) {
            const auto [x, y] = gridpoint(rnd, 200, 100);
            expectsamerecord(plain, bulk, addboth(plain, bulk, x, y));
        }
        bulk.endbulk();
        expectsamerecords(plain, bulk);
        expectsamequeries(plain, bulk, 120, 5);
    }
}

TEST(PointStoreBulk, OutOfOrderIndexKeepsTheOneByOnePath)
{
    tpointstore plain, bulk;
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f})
        addboth(plain, bulk, x, 0);
    // Mirrored coordinates leave the index ordered the wrong way round.
    auto mirror = [](tpointrec &p, bool &) {
        p.x = -p.x;
        return true;
    };
    plain.updateall(mirror);
    bulk.updateall(mirror);
    bulk.beginbulk();
    EXPECT_FALSE(bulk.inbulk());
    for (float x : {-1.0f, -4.0f, 2.0f, -2.0f})
        addboth(plain, bulk, x, 0);
    expectsamerecords(plain, bulk);
    EXPECT_EQ(shape(plain), shape(bulk));
}

// Whatever reads the index first ends bulk mode, and the store goes on like
// one loaded point by point.
TEST(PointStoreBulk, QueriesEndBulkModeFirst)
{
    using query = std::function<void(tpointstore &)>;
    const std::pair<const char *, query> queries[] = {
        {"foreachinrect", [](tpointstore &s) { inrect(s, floatrect(-5, -5, 5, 5)); }},
        {"nearest",
         [](tpointstore &s) {
             double d = 1e30;
             int32_t i = 0;
             float x = 0, y = 0;
             s.nearest(1, 1, d, i, x, y);
         }},
        {"index", [](tpointstore &s) { s.index(); }},
        {"movepoint", [](tpointstore &s) { s.movepoint(3, 7, 7); }},
        {"updateall", [](tpointstore &s) { s.updateall([](tpointrec &, bool &) { return false; }); }},
    };
    for (const auto &[name, run] : queries) {
        SCOPED_TRACE(name);
        std::mt19937 rnd(4);
        tpointstore plain, bulk;
        bulk.beginbulk();
        for (int32_t n = 0; n < 200; ++n) {
            const auto [x, y] = gridpoint(rnd, 8, 8);
            addboth(plain, bulk, x, y);
        }
        run(plain);
        run(bulk);
        EXPECT_FALSE(bulk.inbulk());
        for (int32_t n = 0; n < 200; ++n) {
            const auto [x, y] = gridpoint(rnd, 8, 8);
            addboth(plain, bulk, x, y);
        }
        bulk.endbulk();
        expectsamerecords(plain, bulk);
        expectsamequeries(plain, bulk, 10, 3);
    }
}

TEST(PointStoreBulk, GuardEndsBulkModeOnEveryWayOut)
{
    tpointstore s;
    try {
        tpointbulkload load(s);
        s.add(1, 2);
        s.add(1, 2);
        EXPECT_TRUE(s.inbulk());
        throw std::runtime_error("damaged file");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(s.inbulk());
    EXPECT_EQ(indexed(s), std::vector<int32_t>{0});
    {
        tpointbulkload load(s);
        // A nested begin changes nothing.
        s.beginbulk();
        EXPECT_EQ(s.add(1, 2), 2);
        EXPECT_EQ(s.record(2).link, 0);
        s.add(3, 4);
        load.finish();
        EXPECT_FALSE(s.inbulk());
        EXPECT_EQ(indexed(s), (std::vector<int32_t>{0, 3}));
    }
    EXPECT_FALSE(s.inbulk());
}

} // namespace

// Points added in runs, whose hash slots are fetched ahead, must end as the
// same records with the same links as points added one by one: equal points
// close together in a run (inside the fetch distance), runs that grow the
// hash, a NaN in the middle of a run, and a store outside bulk mode.
TEST(PointStoreBulk, RunsOfPointsMatchTheOneByOnePath)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct runcase {
        const char *name;
        bool bulk;
        size_t expected;
        int32_t count;
        int32_t steps; // of the grid the points lie on: few, many repeats
        int32_t nanat; // -1: none
        size_t runlength;
    };
    const runcase cases[] = {
        {"repeats inside the fetch distance", true, 0, 3000, 4, -1, 3000},
        {"short runs", true, 3000, 3000, 60, -1, 3},
        {"hash grows inside a run", true, 10, 20000, 400, -1, 7000},
        {"NaN in a run", true, 0, 2000, 20, 900, 2000},
        {"outside bulk mode", false, 0, 2000, 20, -1, 500},
    };
    for (const runcase &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rnd(uint32_t(c.count + c.steps));
        std::vector<tpointrec> points;
        for (int32_t n = 0; n < c.count; ++n) {
            const auto [x, y] = gridpoint(rnd, c.steps, 10);
            points.push_back({n == c.nanat ? nan : x, y, -1, n});
        }
        tpointstore plain, runs;
        if (c.bulk) {
            plain.beginbulk(c.expected);
            runs.beginbulk(c.expected);
        }
        for (const tpointrec &p : points)
            plain.addattr(p.attribute, p.x, p.y);
        for (size_t from = 0; from < points.size(); from += c.runlength) {
            const size_t n = std::min(c.runlength, points.size() - from);
            const int32_t before = runs.count();
            runs.addattrs(std::span(points).subspan(from, n));
            EXPECT_EQ(runs.count(), before + int32_t(n));
        }
        plain.endbulk();
        runs.endbulk();
        expectsamerecords(plain, runs);
        EXPECT_EQ(indexed(plain), indexed(runs));
    }
}
