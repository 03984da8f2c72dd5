// The national site-type compatibility tables: which slope classes, soils,
// soil-depth classes and stoniness classes each forest site type (0-155)
// allows, and the texts built from them for the site-type nomenclature.
#pragma once

#include "project/tables/dmnom.h"

#include <array>
#include <cstdint>
#include <string>

namespace db
{
class Table;
}

inline constexpr int32_t sitetypecount = 156;

// Slope class 1-5 of a slope in whole degrees.
int32_t slopeclass(int32_t degrees);
// "равно" ... "много стръмно"; empty outside 1-5.
std::string slopename(int32_t slopecls);

bool slopefitssite(int32_t slopecls, int32_t site);
bool soilfitssite(int32_t site, int32_t soil);
bool depthfitssite(int32_t depth, int32_t site);
bool stonefitssite(int32_t stoniness, int32_t site);

// The texts of the site types 0-155, each list joined by ",".
struct tsitelists {
    std::array<std::string, sitetypecount> naklon, pochva, depth, kamen;

    void reset();
    // Empty texts for a code outside 0-155.
    tmestotexts texts(int32_t site) const;
};
// The one instance of the run.
tsitelists &sitelists();

// Run once at start-up; they also make the nomenclature module show the texts.
void buildslopelists();
void buildsoillists();
void builddepthlists();
// Run once the nomenclature module exists: the names come from NKAMEN.
void buildstonelists();
// The same over a given stoniness table (KAMEN, NAME); null gives empty names.
void buildstonelists(db::Table *nkamen);
