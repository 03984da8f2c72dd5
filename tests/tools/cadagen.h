// Generator of cadastral A files for tests and benchmarks: one land district
// whose properties lie in a grid of square contours sharing their edges (each
// edge one line of three points), a number text in every property, a sign in
// every fifth, an own-style text in every tenth and a control point at every
// fourth grid node, in the layout of any version the reader takes
// (V6.11 to V6.23). The lines are numbered 1, 2, 3 ... in file order.
#pragma once

#include <cstdint>
#include <string>

struct tcadagenoptions {
    int32_t version = 623; // 611 .. 623
    int32_t properties = 16;
    std::string ekatte = "12345";
    double originx = 8500000, originy = 4600000;
    float cell = 50; // side of a property
};

// What a generated file holds, for the tests to check against.
struct tcadagencounts {
    int32_t lines = 0;
    int32_t properties = 0;
    int32_t texts = 0;
    int32_t signs = 0;
    int32_t points = 0;
};
tcadagencounts cadagencounts(const tcadagenoptions &options);

// The identifier of property i (0-based): region i / 9999 + 1, property
// i % 9999 + 1, as "%4d%04d00".
std::string cadagenid(int32_t index);

std::string cadagenfile(const tcadagenoptions &options);
