// The 15 x 15 table of transformation entries between the coordinate systems,
// built once at start-up, and the start-up and shutdown of the coordinate
// systems.
#pragma once

#include "geodesy/coords.h"
#include "geodesy/cstransform.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

// Fitted coefficient data of one pair of systems (source below target); the
// reverse cell takes the inverse sets. Defined in coefficients.cpp.
struct tfittedpair {
    int32_t source;
    int32_t target;
    int32_t count;
    tnortheast sourcecentre;
    tnortheast targetcentre;
    tcoefficients forwardnorth;
    tcoefficients forwardeast;
    tcoefficients inversenorth;
    tcoefficients inverseeast;
    tnortheast sourcemax;
    tnortheast targetmax;
    tnortheast sourcemin;
    tnortheast targetmin;
};

std::span<const tfittedpair> fittedpairs();

class ttranstable
{
  public:
    // Fills every cell (the set-up steps after the ellipsoids' values) with
    // the coefficient data given.
    explicit ttranstable(std::span<const tfittedpair> data = fittedpairs());
    ~ttranstable();
    ttranstable(const ttranstable &) = delete;
    ttranstable &operator=(const ttranstable &) = delete;

    // The entry of (source, target); null outside -1 ... 13.
    const tcstransform *cell(int32_t source, int32_t target) const;
    const tcstransform *cell(tcellindex index) const { return cell(index.source, index.target); }

    bool transformpoint(int32_t source, int32_t target, tmapxy &point) const;
    tgeodegrees towgs84(int32_t source, tmapxy point) const;

  private:
    static constexpr int32_t side = 15;

    tcstransform &at(int32_t source, int32_t target);
    // Puts a new entry into a cell, releasing the one it held.
    template <class T> T &replace(int32_t source, int32_t target);
    void buildcomposites(bool cadastral);
    void chain(int32_t source, int32_t target, int32_t via);
    void chain(int32_t source, int32_t target, tcellindex first, tcellindex second);

    std::array<std::unique_ptr<tcstransform>, side * side> cells_;
};

// Recomputes the ellipsoids' derived values and builds the program-wide table
// (again, when it exists: tests start from a fresh one).
void inittranstables();
// The program-wide table; built on first use when start-up has not built it.
const ttranstable &transtables();

// Start-up of the coordinate systems: the constants, the table, the outside
// library; shutdown frees the library.
void startcoordsystems();
void endcoordsystems();
