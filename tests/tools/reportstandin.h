// A stand-in sub-compartment list for the tests and the benchmark of the
// report dispatcher: compartment, sub-compartment and area of every row of
// the project's sub-compartment table under the reports' page header, with
// the area total. Registered under the list's system name unless a real one
// is registered there.
#pragma once

#include <cstdint>
#include <string_view>

namespace reportstandin
{
inline constexpr std::string_view systemname = "rptSpisAll";
inline constexpr uint8_t number = 3;
// True when the stand-in was registered (no system of that name was there).
bool registerlist();
} // namespace reportstandin
