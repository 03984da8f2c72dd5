// The file format of a land district's register tables: the columns of each
// table as the register creates them, and the rules by which identifiers are
// classified. Other programs read these files by name and column, so the
// lists are fixed, letter case included.
#pragma once

#include "platform/db/dbf.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cadreg
{

// The tables the register creates, by suffix, in the order of the district.
inline constexpr std::array<std::string_view, 18> zemlsuffixes = {
    "KE", "SK", "LE", "RG", "PM", "PK", "SO", "OT", "OG",
    "SG", "HI", "GI", "IM", "NP", "NU", "NK", "ME", "IZ",
};

// The columns of the table of the suffix (also of AP and ZA, which other
// programs write); empty for any other suffix.
std::span<const tdefrec> cadtabledefinition(std::string_view suffix);

// Kind of an identifier region x 1000000 + property x 100 + building:
// 1 region, 2 property, 3 building.
int32_t imtypeof(int64_t nomke);
// The same in the history table, where a unit of a building is 4.
int32_t historyimtype(int64_t imot1, std::string_view nomap1);
// A property: a multiple of 100 that is no region.
bool isproperty(int64_t nomke);

// The data-type character of a DATATYPE value; blank when it is empty.
char datatypeof(std::string_view column);

// Five decimal digits: the only EKATTE that may name a table file.
bool validekatte(std::string_view ekatte);

} // namespace cadreg
