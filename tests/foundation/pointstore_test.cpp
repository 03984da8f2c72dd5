#include "foundation/pointstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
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

} // namespace
