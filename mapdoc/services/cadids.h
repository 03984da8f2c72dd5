// Cadastral identifiers: the property key NOMKE that packs a region, a property
// and a building of a land district, its fixed-width text kept in contour
// names and table keys, the dotted form users read and type (12.345.2.7), the
// tests that tell the kinds of cadastral contours apart, and the text of an
// ideal part of an ownership right.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class tcontour;

// region x 1000000 + property x 100 + building.
int64_t makenomke(int64_t region, int64_t property, int64_t building);
int64_t nomkeregion(int64_t nomke);
int64_t nomkeproperty(int64_t nomke);
int64_t nomkebuilding(int64_t nomke);

// The key of a NOMKE text: trimmed and read as a number, 0 when unreadable.
int64_t nomkeoftext(std::string_view text);
// The parts of a contour's identifier.
int64_t contourregion(const tcontour &contour);
int64_t contourproperty(const tcontour &contour);
int64_t contourbuilding(const tcontour &contour);

// The 10-character text: region in 4, property in 4 digits, building in 2;
// without a region the property right-aligned in 8, without both the building
// right-aligned in 10.
std::string makenomketext(int64_t region, int64_t property, int64_t building);

// The dotted identifier of a key: unit and building only when there are any,
// the region when it is not 0 or when forced.
std::string cadidstr(int32_t unit, bool forceregion, int64_t nomke);
std::string cadidtext(std::string_view nomketext, int32_t unit, bool forceregion);
// The same from its parts, the region always shown.
std::string cadidfromparts(int64_t region, int64_t property, int64_t building, int32_t unit);

// A dotted identifier read back: fields cut at ".", repeated points counting
// as one, missing fields 0. None when a part does not fit its place (a
// building above 99, a property above 9999, a negative part), which would
// make it the key of another object.
std::optional<int64_t> cadidtonomke(std::string_view id, int32_t &unit);
// The same with the land district's EKATTE code as the first field.
std::optional<int64_t> fullcadidtonomke(std::string_view id, std::string &ekatte, int32_t &unit);
// The NOMKE text of a dotted identifier; empty when it is refused.
std::string cadidtonomketext(std::string_view id, int32_t &unit);

// Kinds of cadastral contours, by their layer (contourkind: 1 properties,
// 2 regulation, 5 old cadastre) and their identifier.
bool isregioncontour(const tcontour &contour);
bool isoldregioncontour(const tcontour &contour);
bool ispropertycontour(const tcontour &contour);
bool isbuildingcontour(const tcontour &contour);
bool isunitcontour(const tcontour &contour);
// A building whose next contour in its layer is one of its units.
bool buildinghasunits(const tcontour &contour);
bool isupicontour(const tcontour &contour);
bool isquartercontour(const tcontour &contour);
bool isnomkeproperty(std::string_view nomketext);
bool isnomkebuilding(std::string_view nomketext);
bool nomkehasbuilding(int64_t nomke);

// The ideal part of a right (IDP1 -1 percent, -2 area, above 0 a fraction
// IDP1/IDP2) as its number and its unit; both empty for any other part.
void idealparttext(int32_t idp1, double idp2, int32_t decimals, std::string &number, std::string &unit);
