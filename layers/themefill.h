// The thematic fill of one contour by one class (fillthemecontour), which the
// contour painting uses for the marked sub-compartment and for sketches.
#pragma once

class tcontour;
class trealcanvas;
struct tthemeclass;

// The contour's rings filled together in the class's fill kind, spacing,
// slant and colour, paled toward white by the class's percent. As the
// contour painting builds a class: value1 is the percent, value2 the slant,
// size the spacing and plotcolour the colour.
void fillthemecontour(const bool &abort, trealcanvas &canvas, tcontour &contour, const tthemeclass &item);

// Puts fillthemecontour behind the contour painting (start-up).
void registerthemefill();
