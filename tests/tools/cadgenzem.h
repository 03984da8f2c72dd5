// The register tables of a generated ZEM file, written by the generator's
// builder through its line and log-line writers.
#pragma once

#include "tests/tools/cadgen.h"

#include <functional>
#include <string>

namespace cadgen
{

// put appends a line (Windows-1251) and answers its number; expect adds a
// line the reading log must hold.
void writezemtables(const tcadgenoptions &options, tcadgenfile &out,
                    const std::function<int32_t(const std::string &)> &put,
                    const std::function<void(const std::string &)> &expect);

// The region of the generated keys.
inline constexpr int32_t zemregion = 12;

} // namespace cadgen
