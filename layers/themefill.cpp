#include "layers/themefill.h"

#include "foundation/fill.h"
#include "layers/themelayers.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/paint/contourpaint.h"

void fillthemecontour(const bool &abort, trealcanvas &canvas, tcontour &contour, const tthemeclass &item)
{
    if (abort)
        return;
    tfillstyle style;
    defaultfillstyle(style);
    style.kind = tfill(item.fillkind > 2 ? 2 : item.fillkind);
    style.spacing = item.size;
    style.angle = float(item.value2);
    // The class width the painting leaves at its default.
    style.penwidth = 0.1f;
    style.colour = item.plotcolour;
    style.percent = item.value1;
    // The contour's own fill pales the colour by the percent.
    contour.fill(abort, canvas, style);
}

void fillthemecontour(const bool &abort, trealcanvas &canvas, tcontour &contour, const tthemeitem &item)
{
    if (abort)
        return;
    tfillstyle style;
    defaultfillstyle(style);
    style.kind = tfill(item.fillkind > 2 ? 2 : item.fillkind);
    style.penwidth = item.thickness;
    // Also catches a spacing that is not a number.
    style.spacing = item.spacing >= minthemespacing ? item.spacing : minthemespacing;
    style.angle = item.slant;
    style.colour = item.color;
    style.percent = item.percent;
    // The contour's fill pales the colour by the percent.
    contour.fill(abort, canvas, style);
}

void registerthemefill()
{
    themefill().fillcontour =
        static_cast<void (*)(const bool &, trealcanvas &, tcontour &, const tthemeclass &)>(fillthemecontour);
}
