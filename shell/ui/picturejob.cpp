/*
 * Gives a paint an off-screen picture of its own that repeats a view's size, scale and offsets, so
 * the view's canvas is left alone.
 */
#include "shell/ui/picturejob.h"

#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"

#include <algorithm>

tpicturejob::tpicturejob(const trealcanvas &view, const QColor &background, bool printoutput)
{
    const tdevicerect &r = view.devicerect();
    // At least one pixel each way: a QImage without width or height is null and takes no painter.
    image = QImage(std::max(1, r.Right - r.Left), std::max(1, r.Bottom - r.Top), QImage::Format_RGB32);
    image.fill(background);
    device = std::make_unique<tqpaintcanvas>(&image);
    canvas = std::make_unique<trealcanvas>(device.get(), r, view.worldwindow());
    canvas->setmapping(view.scalex(), view.scaley(), view.offsetx(), view.offsety());
    canvas->setworldwindow(view.worldwindow());
    if (printoutput)
        canvas->setprintoutput(true);
    canvas->setpenmode(pmCopy);
    canvas->resetclip();
}

tpicturejob::~tpicturejob() = default;
