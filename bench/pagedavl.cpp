// The paged AVL tree against std::map: 1,000,000 random int keys inserted,
// found and deleted.
#include "foundation/paged.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace
{

// The checks in cycle compare the totals found and erased with this number, so they hold only
// while keys() yields exactly this many distinct keys.
constexpr int32_t keycount = 1000000;

// Items are the keys themselves.
class inttree : public tpagedavltree
{
  public:
    // Calls done() while the object is still an inttree. A virtual call made from there still
    // reaches the overrides below, which it would not from the base class's destructor.
    ~inttree() override { done(); }

    int32_t compareitems(int32_t item1, int32_t item2) const override { return cmp(item1, item2); }
    // The sought key is not a parameter: it is whatever add or erase last stored in key_. The
    // result is negative when that key is the smaller one.
    int32_t comparekey(int32_t item) const override { return cmp(key_, item); }

    // One number serves as both key and item. key_ has to be set before insert, or comparekey
    // would answer for the key of an earlier call.
    int32_t add(int32_t k)
    {
        key_ = k;
        return insert(k);
    }
    bool erase(int32_t k)
    {
        key_ = k;
        return remove(k);
    }
    // Walks the nodes itself by index and leaves key_ alone, which lets it be const. A negative
    // index ends the walk as not found. Going left for smaller and right for larger has to agree
    // with the order cmp gives.
    bool find(int32_t k) const
    {
        int32_t n = root();
        while (n >= 0) {
            const tpagedavlnode &node = this->node(n);
            if (k == node.item)
                return true;
            n = k < node.item ? node.left : node.right;
        }
        return false;
    }

  private:
    // Compares instead of subtracting, because the keys span the whole int range: 2,000,000,000
    // minus -2,000,000,000 is 4,000,000,000, which does not fit in an int32_t.
    static int32_t cmp(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

    int32_t key_ = 0;
};

// Three orders of the same keys, so every key looked up or deleted was inserted before.
struct keysets {
    std::vector<int32_t> insertorder, findorder, deleteorder;
};

// Built once, on the first call, from a fixed seed, so both containers get the same keys in the
// same orders. The benchmarks call it before their loops, which keeps the generation out of the
// timings.
const keysets &keys()
{
    static const keysets k = [] {
        keysets s;
        std::mt19937 rnd(2024);
        // Distinct keys spread over the whole int range.
        s.insertorder.resize(keycount);
        std::iota(s.insertorder.begin(), s.insertorder.end(), 0);
        // Multiplying by an odd number modulo 2^32 is one-to-one, so 0, 1, 2... stay distinct
        // while they scatter: 1 becomes -1640531535 and 2 becomes 1013904226. The product is taken
        // unsigned because signed overflow is undefined.
        for (int32_t &v : s.insertorder)
            v = static_cast<int32_t>(static_cast<uint32_t>(v) * 2654435761u);
        std::shuffle(s.insertorder.begin(), s.insertorder.end(), rnd);
        s.findorder = s.insertorder;
        // The same generator runs on from the previous shuffle, so the orders differ from one
        // another yet repeat from run to run.
        std::shuffle(s.findorder.begin(), s.findorder.end(), rnd);
        s.deleteorder = s.insertorder;
        std::shuffle(s.deleteorder.begin(), s.deleteorder.end(), rnd);
        return s;
    }();
    return k;
}

// Aborts the whole run, and unlike assert it does so in release builds too.
void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "benchmark check failed: %s\n", what);
        std::abort();
    }
}

// Each helper has one overload per container, which lets the templates below run the same source
// lines on either.
void insertall(inttree &t, const std::vector<int32_t> &ks)
{
    for (int32_t k : ks)
        t.add(k);
}

void insertall(std::map<int32_t, int32_t> &m, const std::vector<int32_t> &ks)
{
    for (int32_t k : ks)
        m.emplace(k, k);
}

size_t findall(const inttree &t, const std::vector<int32_t> &ks)
{
    size_t found = 0;
    for (int32_t k : ks)
        found += t.find(k);
    return found;
}

size_t findall(const std::map<int32_t, int32_t> &m, const std::vector<int32_t> &ks)
{
    size_t found = 0;
    for (int32_t k : ks)
        found += m.find(k) != m.end();
    return found;
}

size_t eraseall(inttree &t, const std::vector<int32_t> &ks)
{
    size_t erased = 0;
    for (int32_t k : ks)
        erased += t.erase(k);
    return erased;
}

size_t eraseall(std::map<int32_t, int32_t> &m, const std::vector<int32_t> &ks)
{
    size_t erased = 0;
    // erase by key returns how many elements went, 0 or 1 in a map, so the sum counts the keys
    // that were really present.
    for (int32_t k : ks)
        erased += m.erase(k);
    return erased;
}

// One whole cycle per iteration: insert every key, find every key, delete
// every key.
template <class Set> void cycle(benchmark::State &state)
{
    const keysets &k = keys();
    for (auto _ : state) {
        auto s = std::make_unique<Set>();
        insertall(*s, k.insertorder);
        size_t found = findall(*s, k.findorder);
        size_t erased = eraseall(*s, k.deleteorder);
        // Uses the totals so that the compiler cannot drop the searches as dead work.
        benchmark::DoNotOptimize(found + erased);
        // The check and the destruction of the set stay out of the time; its construction is
        // inside.
        state.PauseTiming();
        require(found == keycount && erased == keycount, "every key found and deleted");
        s.reset();
        state.ResumeTiming();
    }
    // Three operations per key, so one iteration counts as 3,000,000 items.
    state.SetItemsProcessed(state.iterations() * keycount * 3);
}

template <class Set> void insertphase(benchmark::State &state)
{
    const keysets &k = keys();
    for (auto _ : state) {
        auto s = std::make_unique<Set>();
        insertall(*s, k.insertorder);
        state.PauseTiming();
        // The set is still full here, and freeing a million nodes would otherwise be charged to
        // the insertions.
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * keycount);
}

template <class Set> void findphase(benchmark::State &state)
{
    const keysets &k = keys();
    // One set serves all iterations, since searching does not change it.
    auto s = std::make_unique<Set>();
    insertall(*s, k.insertorder);
    for (auto _ : state)
        benchmark::DoNotOptimize(findall(*s, k.findorder));
    state.SetItemsProcessed(state.iterations() * keycount);
}

template <class Set> void deletephase(benchmark::State &state)
{
    const keysets &k = keys();
    for (auto _ : state) {
        // Deleting empties the set, so each iteration needs a fresh one, filled with the clock
        // stopped. The set goes out of scope with the clock running, but by then its keys have
        // been erased.
        state.PauseTiming();
        auto s = std::make_unique<Set>();
        insertall(*s, k.insertorder);
        state.ResumeTiming();
        benchmark::DoNotOptimize(eraseall(*s, k.deleteorder));
    }
    state.SetItemsProcessed(state.iterations() * keycount);
}

using stdmap = std::map<int32_t, int32_t>;

BENCHMARK(cycle<inttree>)->Name("PagedAvl/InsertFindDelete")->Unit(benchmark::kMillisecond);
BENCHMARK(cycle<stdmap>)->Name("StdMap/InsertFindDelete")->Unit(benchmark::kMillisecond);
BENCHMARK(insertphase<inttree>)->Name("PagedAvl/Insert")->Unit(benchmark::kMillisecond);
BENCHMARK(insertphase<stdmap>)->Name("StdMap/Insert")->Unit(benchmark::kMillisecond);
BENCHMARK(findphase<inttree>)->Name("PagedAvl/Find")->Unit(benchmark::kMillisecond);
BENCHMARK(findphase<stdmap>)->Name("StdMap/Find")->Unit(benchmark::kMillisecond);
BENCHMARK(deletephase<inttree>)->Name("PagedAvl/Delete")->Unit(benchmark::kMillisecond);
BENCHMARK(deletephase<stdmap>)->Name("StdMap/Delete")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
