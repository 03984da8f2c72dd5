// The point store against a std::unordered_map keyed on the coordinates plus a
// vector of records, on the same data: 1,000,000 points of which a fifth repeat
// an earlier one, then reads by index (getxy) and lookups by position.
//
// Coordinates are surveyed to the centimetre over a 30 km square, as in a map
// file. A lookup by position is a snapping query with a tolerance of half a
// centimetre: it finds the point stored at those coordinates or nothing, which
// is what the baseline's exact key lookup answers.
#include "foundation/pointstore.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{

constexpr int32_t pointcount = 1000000;
constexpr int32_t readcount = 1000000;
constexpr int32_t querycount = 200000;
constexpr double snapdistance = 0.005;

struct query {
    float x, y;
};

float centimetres(uint32_t r)
{
    return static_cast<float>(r % 3000000) / 100;
}

struct dataset {
    std::vector<query> points;  // in order of addition
    std::vector<int32_t> reads; // indexes for getxy
    std::vector<query> queries; // for nearest
};

const dataset &data()
{
    static const dataset d = [] {
        dataset s;
        std::mt19937 rnd(77);
        s.points.reserve(pointcount);
        for (int32_t i = 0; i < pointcount; ++i) {
            if (i > 0 && rnd() % 5 == 0) {
                s.points.push_back(s.points[rnd() % s.points.size()]);
            } else {
                s.points.push_back({centimetres(rnd()), centimetres(rnd())});
            }
        }
        for (int32_t i = 0; i < readcount; ++i)
            s.reads.push_back(static_cast<int32_t>(rnd() % pointcount));
        for (int32_t i = 0; i < querycount; ++i) {
            // Half at a stored point, half anywhere (mostly misses).
            if (i % 2)
                s.queries.push_back(s.points[rnd() % pointcount]);
            else
                s.queries.push_back({centimetres(rnd()), centimetres(rnd())});
        }
        return s;
    }();
    return d;
}

void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "benchmark check failed: %s\n", what);
        std::abort();
    }
}

// ----- baseline --------------------------------------------------------------

struct xyhash {
    size_t operator()(uint64_t k) const
    {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return static_cast<size_t>(k);
    }
};

class hashstore
{
  public:
    static uint64_t key(float x, float y)
    {
        // -0 and 0 are the same coordinate.
        if (x == 0)
            x = 0;
        if (y == 0)
            y = 0;
        uint32_t bx, by;
        std::memcpy(&bx, &x, 4);
        std::memcpy(&by, &y, 4);
        return (static_cast<uint64_t>(bx) << 32) | by;
    }

    int32_t add(float x, float y)
    {
        int32_t i = static_cast<int32_t>(records_.size());
        tpointrec r{x, y, -1, 0};
        auto [it, fresh] = ends_.try_emplace(key(x, y), i);
        if (!fresh)
            r.link = it->second;
        records_.push_back(r);
        return i;
    }

    void getxy(int32_t i, float &x, float &y) const
    {
        while (records_.at(static_cast<size_t>(i)).link != -1)
            i = records_[static_cast<size_t>(i)].link;
        x = records_[static_cast<size_t>(i)].x;
        y = records_[static_cast<size_t>(i)].y;
    }

    // Points lie at least a centimetre apart, so within the tolerance only
    // the point at the very coordinates can be found.
    void nearest(float x, float y, double &distance, int32_t &index, float &px, float &py) const
    {
        index = -1;
        auto it = ends_.find(key(x, y));
        if (it == ends_.end())
            return;
        index = it->second;
        getxy(index, px, py);
        distance = 0;
    }

  private:
    std::vector<tpointrec> records_;
    std::unordered_map<uint64_t, int32_t, xyhash> ends_;
};

// ----- the same work for both ------------------------------------------------

template <class Store> void addall(Store &s)
{
    for (const query &p : data().points)
        s.add(p.x, p.y);
}

template <class Store> double readall(const Store &s)
{
    double sum = 0;
    for (int32_t i : data().reads) {
        float x, y;
        s.getxy(i, x, y);
        sum += x + y;
    }
    return sum;
}

template <class Store> double nearestall(const Store &s, int32_t *hits = nullptr)
{
    double sum = 0;
    int32_t found = 0;
    for (const query &q : data().queries) {
        double d = snapdistance;
        int32_t index;
        float px = 0, py = 0;
        s.nearest(q.x, q.y, d, index, px, py);
        if (index >= 0) {
            ++found;
            sum += d;
        }
    }
    if (hits)
        *hits = found;
    return sum;
}

template <class Store> const Store &built()
{
    static const std::unique_ptr<Store> s = [] {
        auto p = std::make_unique<Store>();
        addall(*p);
        return p;
    }();
    return *s;
}

// Both stores must answer alike, or the timings compare different work.
void crosscheck()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const tpointstore &a = built<tpointstore>();
    const hashstore &b = built<hashstore>();
    require(a.count() == pointcount, "point count");
    require(readall(a) == readall(b), "getxy sums");
    int32_t hitsa = 0, hitsb = 0;
    double suma = nearestall(a, &hitsa), sumb = nearestall(b, &hitsb);
    require(hitsa == hitsb && suma == sumb, "nearest results");
    int32_t linked = 0;
    for (int32_t i = 0; i < a.count(); ++i)
        linked += a.record(i).link != -1;
    require(linked > pointcount / 6, "a fifth of the points repeat");
}

template <class Store> void addphase(benchmark::State &state)
{
    data();
    for (auto _ : state) {
        auto s = std::make_unique<Store>();
        addall(*s);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * pointcount);
}

template <class Store> void getxyphase(benchmark::State &state)
{
    crosscheck();
    const Store &s = built<Store>();
    for (auto _ : state)
        benchmark::DoNotOptimize(readall(s));
    state.SetItemsProcessed(state.iterations() * readcount);
}

template <class Store> void nearestphase(benchmark::State &state)
{
    crosscheck();
    const Store &s = built<Store>();
    for (auto _ : state)
        benchmark::DoNotOptimize(nearestall(s));
    state.SetItemsProcessed(state.iterations() * querycount);
}

BENCHMARK(addphase<tpointstore>)->Name("PointStore/Add")->Unit(benchmark::kMillisecond);
BENCHMARK(addphase<hashstore>)->Name("HashMap/Add")->Unit(benchmark::kMillisecond);
BENCHMARK(getxyphase<tpointstore>)->Name("PointStore/GetXY")->Unit(benchmark::kMillisecond);
BENCHMARK(getxyphase<hashstore>)->Name("HashMap/GetXY")->Unit(benchmark::kMillisecond);
BENCHMARK(nearestphase<tpointstore>)->Name("PointStore/LookupByPosition")->Unit(benchmark::kMillisecond);
BENCHMARK(nearestphase<hashstore>)->Name("HashMap/LookupByPosition")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
