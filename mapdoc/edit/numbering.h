// Numbers of compartments and sub-compartments, outside numbers of contours
// and the merging of two neighbouring sub-compartments. Names are given in the
// map's own code page (MIK) and trimmed here; every change marks the map changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

class tafile;
class tcontour;
class totdel;

enum class tnumbering : uint8_t {
    changed,
    unchanged, // an empty name, or the names it has
    exists,    // another compartment has the new name
    missing,   // no compartment of the new name
};

tnumbering renumberotdel(tafile &map, totdel &entry, std::string_view name);
// Into another compartment when the compartment name changes.
tnumbering renumberpodotdel(tafile &map, tcontour &contour, std::string_view otdel, std::string_view pod);
// Set when both names are non-empty, removed otherwise.
void setoutsidenumber(tafile &map, tcontour &contour, std::string_view otdel, std::string_view pod);

enum class tmergecheck : uint8_t { ok, otherotdel, same, notadjacent };

// Why the two cannot be merged, or ok.
tmergecheck checkmerge(const tcontour &p, const tcontour &q);
// The ring round both, without the lines they share; a copy of p's fields.
// Null when the rings cannot be merged. Lines do not list the result yet.
std::unique_ptr<tcontour> mergedring(const tcontour &p, const tcontour &q);
// Files the merged ring under the name with its label at the point in p's
// compartment, in place of p and q, which are freed; the compartment and the
// ring become current. The undo history is cleared: its items may hold p or q.
tcontour *mergepodotdeli(tafile &map, tcontour *p, tcontour *q, std::unique_ptr<tcontour> merged,
                         std::string_view name, float labelx, float labely);
