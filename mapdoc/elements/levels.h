// What a line is (a plain line, a sub-compartment, compartment or forest
// boundary, a hunting boundary) follows only from the contours that use it;
// these turn that role into the line's drawing-level mask and visible range.
#pragma once

#include <cstdint>

class tafile;
class tprogress;

// Bits of the level mask that setlinelevels gives.
enum : uint16_t {
    lvnoboundary = 0x01,
    lvsubcompartment = 0x02,
    lvcompartment = 0x04,
    lvforest = 0x08,
    lvhuntregion = 0x10,
    lvhuntarea = 0x20,
    lvhuntcontour = 0x40,
};

// Every line's level mask from its contours, counted in the caller's
// progress, or without one in a progress window of its own (the program's,
// openprogresswindow). Leaves the map unsaved, also when it fails.
void setlinelevels(tafile &map, tprogress *progress = nullptr);
// Every line's visible range from the visibility group its type and level
// mask put it in; the progress as above.
void setlinevisibility(tafile &map, tprogress *progress = nullptr);
