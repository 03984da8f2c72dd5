/*
 * Measures the page of one shared printer: printercaps() turns Qt's page layout into pixels at the
 * printer's resolution, and printerpage() hands the result to printerpagefrom().
 */
#include "foundation/ui/printerpage.h"

#include <QPageLayout>
#include <QPrinter>

#include <cmath>

QPrinter &currentprinter()
{
    // One object for the whole run, returned by reference, so changes made to it show in the next
    // measurement.
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

tprintercaps printercaps(const QPrinter &printer)
{
    // From millimetres: Qt's pixel rectangles go through whole points and
    // would be off by up to a third of a millimetre.
    const QPageLayout layout = printer.pageLayout();
    const int res = printer.resolution();
    const QRectF paint = layout.paintRect(QPageLayout::Millimeter);
    const QRectF full = layout.fullRect(QPageLayout::Millimeter);
    // At 600 dots per inch, 210 mm gives 210 / 25.4 * 600 = 4960.6, rounded to 4961.
    auto pixels = [res](double mm) { return static_cast<int32_t>(std::lround(mm / 25.4 * res)); };
    tprintercaps caps;
    // These two stay in millimetres; the offsets and physical sizes below are pixels.
    caps.horzsize = paint.width();
    caps.vertsize = paint.height();
    caps.logpixelsx = res;
    caps.logpixelsy = res;
    caps.physicaloffsetx = pixels(paint.left() - full.left());
    caps.physicaloffsety = pixels(paint.top() - full.top());
    caps.physicalwidth = pixels(full.width());
    caps.physicalheight = pixels(full.height());
    return caps;
}

void printerpage(tprinterpage &page)
{
    page = printerpagefrom(printercaps(currentprinter()));
}
