/*
 * Builds the table of transformations between the coordinate systems and converts points with it.
 * The constructor fills the table in layers that depend on each other: plain cells, fitted
 * coefficients, cadastral entries, chains, mirrored reverse cells, library entries, and chains
 * once more. Afterwards transformpoint and towgs84 look up a cell and apply it without changing
 * the table. One instance serves the whole program: inittranstables replaces it, and transtables
 * builds it when it is absent.
 */
#include "geodesy/transtable.h"

#include "geodesy/csystem.h"
#include "platform/trans/trans.h"

#include <cmath>

namespace
{

constexpr int32_t na = trans::notapplicable;

// The pairs that carry fitted coefficients in the table. Those missing from
// fittedpairs() (every pair with a 1970 zone but K3 -> K5: the 1970 system
// has no public definition to fit to) stay without a transformation.
constexpr tcellindex fitted[] = {
    {0, 1},  {0, 2},  {0, 3}, {0, 4},  {0, 5},  {0, 6},  {0, 7},  {0, 8},  {0, 9},  {0, 11}, {0, 12}, {1, 2},
    {1, 3},  {1, 4},  {1, 5}, {1, 6},  {1, 7},  {1, 8},  {1, 9},  {1, 11}, {1, 12}, {2, 4},  {2, 5},  {2, 6},
    {2, 7},  {2, 8},  {2, 9}, {2, 11}, {2, 12}, {3, 4},  {3, 5},  {3, 6},  {3, 7},  {3, 8},  {3, 9},  {3, 10},
    {3, 11}, {3, 12}, {4, 8}, {4, 9},  {4, 10}, {4, 11}, {4, 12}, {5, 8},  {5, 9},  {5, 11}, {5, 12}, {8, 10},
};

struct librarycell {
    int32_t source;
    int32_t target;
    std::array<int32_t, 8> codes;
};

constexpr librarycell librarycells[] = {
    {0, 13, {2, 10, 0, 4, na, na, 3, na}}, {1, 13, {2, 10, 0, 4, na, na, 5, na}},
    {2, 13, {2, 10, 0, 4, na, na, 7, na}}, {3, 13, {2, 10, 0, 4, na, na, 9, na}},
    {13, 0, {10, 2, 4, 0, na, na, na, 3}}, {13, 1, {10, 2, 4, 0, na, na, na, 5}},
    {13, 2, {10, 2, 4, 0, na, na, na, 7}}, {13, 3, {10, 2, 4, 0, na, na, na, 9}},
    {4, 13, {1, 10, 0, 4, 0, na, 24, na}}, {5, 13, {1, 10, 0, 4, 0, na, 27, na}},
    {8, 13, {6, 10, 3, 4, 1, na, 34, na}}, {9, 13, {6, 10, 3, 4, 1, na, 35, na}},
    {13, 8, {10, 6, 4, 3, na, 1, na, 34}}, {13, 9, {10, 6, 4, 3, na, 1, na, 35}},
    {0, 11, {2, 8, 0, 3, na, 1, 3, 34}},   {0, 12, {2, 8, 0, 3, na, 1, 3, 35}},
    {1, 11, {2, 8, 0, 3, na, 1, 5, 34}},   {1, 12, {2, 8, 0, 3, na, 1, 5, 35}},
    {2, 11, {2, 8, 0, 3, na, 1, 7, 34}},   {2, 12, {2, 8, 0, 3, na, 1, 7, 35}},
    {3, 11, {2, 8, 0, 3, na, 1, 9, 34}},   {3, 12, {2, 8, 0, 3, na, 1, 9, 35}},
};

// Chains (source, target, through) of the composite table, in the order of
// the first group of the set-up and then of its third group.
struct chaincell {
    int32_t source;
    int32_t target;
    int32_t via;
};

// Composed in both passes of buildcomposites. {10, 5, 4} means from 10 to 5 by way of 4, joining
// cells (10, 4) and (4, 5).
constexpr chaincell sofiachains[] = {{10, 5, 4}, {5, 10, 4}, {10, 9, 3}, {9, 10, 3}};

// The same fourteen cells are filled from librarycells later. They are composed in the first pass
// alone, because a second composing would fall on the library entries.
constexpr chaincell cadastralchains[] = {
    {0, 13, 11}, {1, 13, 12}, {2, 13, 12}, {3, 13, 11}, {13, 0, 11}, {13, 1, 12}, {13, 2, 12},
    {13, 3, 11}, {4, 13, 8},  {5, 13, 9},  {8, 13, 4},  {9, 13, 5},  {13, 8, 4},  {13, 9, 5},
};

// Some of these run over cells of the group above: {6, 13, 8} needs (8, 13), which is a chain in
// the first pass and a library entry in the second. This group therefore has to come last.
constexpr chaincell otherchains[] = {
    {10, 11, 3}, {11, 10, 3},  {10, 12, 3}, {12, 10, 3}, {6, 13, 8},  {7, 13, 9},  {10, 13, 11},
    {8, 11, 4},  {9, 11, 5},   {8, 12, 4},  {9, 12, 5},  {13, 4, 11}, {13, 5, 11}, {13, 6, 11},
    {13, 7, 12}, {13, 10, 11}, {11, 8, 4},  {11, 9, 5},  {12, 8, 4},  {12, 9, 5},
};

// Row by row, with both numbers shifted by one because the systems start at -1: (-1, -1) gives 0,
// (0, 13) gives 1 * 15 + 14 = 29, and (13, 13) gives 224, the last cell. The range is not checked
// here.
int32_t slot(int32_t source, int32_t target)
{
    return (source + 1) * 15 + (target + 1);
}

// Handed out by reference so that inittranstables can put a new table in place of the old one.
std::unique_ptr<ttranstable> &instance()
{
    static std::unique_ptr<ttranstable> table;
    return table;
}

} // namespace

ttranstable::ttranstable(std::span<const tfittedpair> data)
{
    // Each cell gets an object before anything else, because at() dereferences the cell's pointer
    // without a test.
    for (int32_t s = firstcoordsys; s <= lastcoordsys; ++s)
        for (int32_t t = firstcoordsys; t <= lastcoordsys; ++t)
            replace<tcstransform>(s, t);

    for (int32_t s = firstcoordsys; s <= lastcoordsys; ++s) {
        tcstransform &e = at(s, s);
        e.method_ = csmpolynomial;
        e.count_ = 0;
    }

    // The listed pairs start as having no coefficients; the next loop switches on those the data
    // supplies.
    for (const tcellindex pair : fitted)
        at(pair.source, pair.target).hascoefficients_ = false;
    for (const tfittedpair &set : data) {
        if (!validcoordsys(set.source) || !validcoordsys(set.target))
            collectionerror();
        tcstransform &e = at(set.source, set.target);
        e.sourcecentre_ = set.sourcecentre;
        e.targetcentre_ = set.targetcentre;
        e.forwardnorth_ = set.forwardnorth;
        e.forwardeast_ = set.forwardeast;
        e.inversenorth_ = set.inversenorth;
        e.inverseeast_ = set.inverseeast;
        e.sourcemax_ = set.sourcemax;
        e.targetmax_ = set.targetmax;
        e.sourcemin_ = set.sourcemin;
        e.targetmin_ = set.targetmin;
        e.count_ = set.count;
        e.method_ = csmpolynomial;
        e.hascoefficients_ = true;
    }

    replace<tutmtocad>(cs2005z34, cs2005cad).init(cs2005z34, cs2005cad);
    replace<tutmtocad>(cs2005z35, cs2005cad).init(cs2005z35, cs2005cad);
    replace<tcadtoutm>(cs2005cad, cs2005z34).init(cs2005cad, cs2005z34);
    replace<tcadtoutm>(cs2005cad, cs2005z35).init(cs2005cad, cs2005z35);

    buildcomposites(true);

    // A cell below the diagonal is its counterpart turned round: (4, 0) takes the inverse sets of
    // (0, 4) as its forward ones, and centres and limits change sides. Only cells with s > t are
    // written and only cells above the diagonal are read, so the order of the loop does not
    // matter.
    for (int32_t s = 1; s <= lastcoordsys; ++s)
        for (int32_t t = firstcoordsys; t < s; ++t) {
            tcstransform &e = at(s, t);
            const tcstransform &from = at(t, s);
            e.forwardnorth_ = from.inversenorth_;
            e.forwardeast_ = from.inverseeast_;
            e.inversenorth_ = from.forwardnorth_;
            e.inverseeast_ = from.forwardeast_;
            e.sourcecentre_ = from.targetcentre_;
            e.targetcentre_ = from.sourcecentre_;
            e.sourcemax_ = from.targetmax_;
            e.sourcemin_ = from.targetmin_;
            e.targetmax_ = from.sourcemax_;
            e.targetmin_ = from.sourcemin_;
            e.method_ = from.method_;
            e.hascoefficients_ = from.hascoefficients_;
        }

    for (const librarycell &lib : librarycells) {
        auto entry = std::make_unique<tdlltransform>();
        entry->init(lib.source, lib.target, lib.codes);
        // The scaling has to be copied before the next line, which destroys the entry it is read
        // from.
        tcstransform::copyscaling(*entry, at(lib.source, lib.target));
        cells_[slot(lib.source, lib.target)] = std::move(entry);
    }

    // The mirroring also wrote over composed cells below the diagonal, such as (10, 5) and (11,
    // 10), so they are composed again, now with the library entries in place.
    buildcomposites(false);
}

ttranstable::~ttranstable() = default;

// The table keeps ownership. A pointer obtained through transtables() is dead once inittranstables
// has built a new table.
const tcstransform *ttranstable::cell(int32_t source, int32_t target) const
{
    if (!validcoordsys(source) || !validcoordsys(target))
        return nullptr;
    return cells_[slot(source, target)].get();
}

tcstransform &ttranstable::at(int32_t source, int32_t target)
{
    return *cells_[slot(source, target)];
}

template <class T> T &ttranstable::replace(int32_t source, int32_t target)
{
    auto entry = std::make_unique<T>();
    // The qualified call runs the base set-up even where T has an init of its own; the constructor
    // calls that one afterwards.
    entry->tcstransform::init(source, target);
    // Taken before the move, which leaves entry empty; the object itself stays where it is on the
    // heap.
    T &result = *entry;
    cells_[slot(source, target)] = std::move(entry);
    return result;
}

void ttranstable::chain(int32_t source, int32_t target, int32_t via)
{
    at(source, target).compose(*this, {source, via}, {via, target});
}

void ttranstable::buildcomposites(bool cadastral)
{
    for (const chaincell &c : sofiachains)
        chain(c.source, c.target, c.via);
    if (cadastral)
        for (const chaincell &c : cadastralchains)
            chain(c.source, c.target, c.via);
    for (const chaincell &c : otherchains)
        chain(c.source, c.target, c.via);
}

// The point is changed only on success. Equal systems leave it as it is, and an unknown system
// gives false.
bool ttranstable::transformpoint(int32_t source, int32_t target, tmapxy &point) const
{
    if (source == target && validcoordsys(source))
        return true;
    const tcstransform *entry = cell(source, target);
    if (!entry)
        return false;
    tnortheast out;
    if (!entry->apply(tonortheast(point), out))
        return false;
    point = tomapxy(out);
    return true;
}

// Goes through a UTM zone, guessed from the source and changed at most once: every path of a
// second round returns. A point first tried in zone 35 that comes out at longitude 23.3 is
// converted again through zone 34, and that result stands. Failure gives an empty value, which
// tocadastre recognises as latitude and longitude 0.
tgeodegrees ttranstable::towgs84(int32_t source, tmapxy point) const
{
    int32_t target = source == cs1950z8 || source == csutm34 ? csutm34 : csutm35;
    bool switched = false;
    for (;;) {
        const tcstransform *entry = cell(source, target);
        if (!entry)
            return {};
        tnortheast utm = tonortheast(point);
        if (source != target && !entry->apply(tonortheast(point), utm)) {
            // A chain that cannot convert (Sofia to UTM 35 passes through the
            // 1970 system) gets the other zone instead, where the switch below
            // would mostly have ended anyway.
            if (switched || entry->canconvert())
                return {};
            target = target == csutm34 ? csutm35 : csutm34;
            switched = true;
            continue;
        }
        if (utm.e < 0 || utm.e > 1000000)
            return {};
        const int32_t zone = coordsyszone(target);
        const tgeodegrees geo = ellipsoid(ellwgs84).fromutm(numberingutm, zone, utm, 0.9996);
        // A source that is itself the UTM system tried is not switched, and neither is a longitude
        // outside 22 to 29.
        if (geo.lon < 22 || geo.lon > 29 || switched || target == source)
            return geo;
        if (zone == 35 && geo.lon < 24)
            target = csutm34;
        else if (zone == 34 && geo.lon > 24 && source != cs1950z8)
            target = csutm35;
        else
            return geo;
        switched = true;
    }
}

void inittranstables()
{
    // The ellipsoids' values must be ready before the constructor sets up its entries.
    initcoordsystems();
    instance() = std::make_unique<ttranstable>();
}

const ttranstable &transtables()
{
    // Neither the test nor the building takes a lock, so the table has to exist before several
    // threads ask for it.
    if (!instance())
        inittranstables();
    return *instance();
}

void startcoordsystems()
{
    inittranstables();
    trans::InitializeTrans({}, {});
}

void endcoordsystems()
{
    // Only the library is released; the table stays in place.
    trans::FreeTrans();
}
