// The point list's conversion from the current coordinate system into the
// target one, the state of the page's buttons that follows from the two
// systems, the list commands of its menu and the choice of reader or writer
// by the file dialogs' filters.
#pragma once

#include "geodesy/pointlist.h"

#include <cstdint>
#include <string>
#include <string_view>

class tcstransform;

// The two systems of the page (indexes -1 ... 13) and its check box
// "Географски координати", with what follows from them.
struct tpointsystems {
    int32_t source = -1;
    int32_t target = -1;
    bool geoticked = false;

    // The table's entry from source to target; null for an index outside it.
    const tcstransform *transform() const;
    // The whole map can be transformed: the entry yields coordinates.
    bool canconvertmap() const;
    // Results as latitude and longitude are offered: the target is one of the
    // WGS84 UTM zones.
    bool geographicallowed() const;
    bool geographic() const { return geographicallowed() && geoticked; }
    // The list can be converted: through the entry, or within one UTM zone
    // into latitude and longitude.
    bool canconvertpoints() const;
    // Why the list cannot be converted (Windows-1251); empty when it can.
    std::string whynot() const;
};

// Converts every data row of the list: columns 2 and 3 in the source system
// (or latitude and longitude texts) into columns 4 and 5 in the target system
// (or latitude and longitude when systems.geographic()), column 6 the zone
// or an area note. A row that cannot be converted gets " грешка" in column 6
// and empty columns 4 and 5.
void convertpoints(tpointlist &list, const tpointsystems &systems);

// The comment of a row that could not be converted.
std::string failedmark();

// A degree-minute-second text (or plain degrees) as decimal degrees; false
// when a part does not read as a number.
bool readangle(std::string_view text, double &degrees);

// "Размяна на X и Y": columns 2 and 3 of every data row swapped.
void swapxy(tpointlist &list);
// "Добавяне на точка": one empty row at the end.
void addpoint(tpointlist &list);
// "копиране на новите координати в старите": columns 4 and 5 into 2 and 3.
void newtoold(tpointlist &list);

// The file dialogs' filters as "description|pattern|...".
extern const std::string_view pointopenfilter;
extern const std::string_view pointsavefilter;
// Number of filters in each.
inline constexpr int32_t pointopenfilters = 8;
inline constexpr int32_t pointsavefilters = 7;

// Reads the file with the reader of the open dialog's filter (from 1).
bool readpoints(tpointlist &list, int32_t filter, const std::string &filename);
// The name with the extension of the save dialog's filter (from 1).
std::string pointsavename(const std::string &filename, int32_t filter);
// Writes the named file (its extension already forced) with the writer its
// filter and extension select.
bool writepoints(tpointlist &list, int32_t filter, const std::string &filename);
