// The thematic fill of one contour by one class (fillthemecontour), which the
// contour painting uses for the marked sub-compartment and for sketches.
#pragma once

class tcontour;
class trealcanvas;
struct tthemeclass;
class tthemeitem;

// The contour's rings filled together in the class's fill kind, spacing,
// slant and colour, paled toward white by the class's percent. As the
// contour painting builds a class: value1 is the percent, value2 the slant,
// size the spacing and plotcolour the colour.
void fillthemecontour(const bool &abort, trealcanvas &canvas, tcontour &contour, const tthemeclass &item);

// Hatch lines closer than this (millimetres on paper) are drawn this far
// apart, so that a spacing of 0 or a tiny one still ends.
inline constexpr float minthemespacing = 0.1f;

// The fill of a thematic layer's class: its fill kind, width, spacing (at
// least minthemespacing), slant and colour paled by its percent.
void fillthemecontour(const bool &abort, trealcanvas &canvas, tcontour &contour, const tthemeitem &item);

// Puts fillthemecontour behind the contour painting (start-up).
void registerthemefill();
