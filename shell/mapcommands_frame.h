// The window's print frame as the frame commands see it: the map layers hold
// the frame itself, the window lends it to the command machine.
#pragma once

#include "foundation/geometry.h"

class trealcanvas;

class tframeview
{
  public:
    virtual ~tframeview() = default;

    // West, south, east, north as Left, Top, Right, Bottom, in map units.
    virtual tfloatrect box() const = 0;
    // With resize the paper takes the box's size; else the paper stays.
    virtual void setbox(const tfloatrect &box, bool resize) = 0;
    // Everything the frame draws, recomputed.
    virtual tfloatrect bounds() = 0;
    // The frame as the window paints it, on the overlay's canvas.
    virtual void drawband(trealcanvas &canvas) = 0;
    virtual bool visible() const = 0;
    virtual void setvisible(bool visible) = 0;
    // While erased the window's picture is painted without the frame.
    virtual void erase(bool erased) = 0;
};
