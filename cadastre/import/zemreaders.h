// The register table readers that only ZEM exchange files use: properties
// named by three numbers, land categories, forest sub-compartments, rights
// and contracts, persons, localities, lower levels, buildings, history and
// easements.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cadimport
{

// Fills the ZEM dispatch's readers of these tables.
void registerzemtablereaders();

// The key text of a ZEM row's three numbers (region, property, building).
std::string zemkeytext(int64_t region, int64_t property, int64_t building);

// The kind of lower level a building takes from a land category code of
// four characters, compared as text; 2 for any other.
int32_t buildingtypeofkat(std::string_view kat);


} // namespace cadimport
