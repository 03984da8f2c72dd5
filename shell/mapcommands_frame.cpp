// The print frame placed with the mouse, or given by two corners: what the
// print set-up asks of the map window before it shows itself again.
#include "shell/mapcommands_frame.h"
#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "shell/mapcommands.h"

#include <algorithm>

bool tmapcommands::moveframe()
{
    tframeview *frame = view_.mapframe();
    if (!frame)
        return false;
    const bool shown = frame->visible();
    frame->erase(true);
    frame->setvisible(true);
    const tfloatrect start = frame->box();
    const tfloatrect reach = frame->bounds();
    prompt("Посочете място за рамката"_w);
    cursor_ = {reach.Left, reach.Top};
    setmousepoint(reach.Left, reach.Top);
    frameband_ = frame;
    frameanchor_ = start;
    float x = 0, y = 0;
    // A wait of its own: a switch before it does not end it.
    const bool placed = waitownpoint(x, y, rbcallback);
    frameband_ = nullptr;
    // Where the mouse left it, or back where it was.
    placeframe(*frame, start, placed ? x : start.Left, placed ? y : start.Top);
    frame->setvisible(shown);
    frame->erase(false);
    bandkind_ = rbnone;
    view_.redraw();
    return placed;
}

void tmapcommands::placeframe(tframeview &frame, const tfloatrect &start, float x, float y)
{
    tfloatrect moved;
    moved.init(x, y, start.Right + (x - start.Left), start.Bottom + (y - start.Top));
    frame.setbox(moved, false);
}

bool tmapcommands::frameonpoints()
{
    tframeview *frame = view_.mapframe();
    if (!frame)
        return false;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!waitownpoint(x1, y1, rbcross))
        return false;
    do {
        if (!waitownpoint(x2, y2, rbrect))
            return false;
    } while (x2 == x1 || y2 == y1);
    tfloatrect box;
    box.init(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    frame->setbox(box, true);
    return true;
}
