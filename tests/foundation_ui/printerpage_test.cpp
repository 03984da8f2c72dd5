/*
 * Checks that printer settings become page measures in pixels and millimetres. A PDF printer with
 * a fixed layout feeds printercaps, whose result goes through printerpagefrom; printerpage then
 * fills a page from the current printer.
 */
#include "foundation/ui/printerpage.h"

#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <cmath>

TEST(PrinterPage, GeometryFromThePageLayout)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(600);
    // QMarginsF takes left, top, right, bottom, so four different values expose any swapped sides.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5, 4, 3, 2),
                                      QPageLayout::Millimeter));
    const tprintercaps caps = printercaps(printer);
    EXPECT_DOUBLE_EQ(caps.horzsize, 210 - 5 - 3);
    EXPECT_DOUBLE_EQ(caps.vertsize, 297 - 4 - 2);
    EXPECT_EQ(caps.logpixelsx, 600);
    EXPECT_EQ(caps.physicalwidth, 4961);  // 210 mm at 600 dpi
    EXPECT_EQ(caps.physicaloffsetx, 118); // round(5 / 25.4 × 600)

    const tprinterpage page = printerpagefrom(caps);
    // 600 × 202 / 25.4 is 4771.65, so 4772 pixels.
    EXPECT_EQ(page.widthpx, std::lround(600 * 202 / 25.4));
    // Offsets are whole pixels: 118 at 600 dpi give 4.995 mm, hence the tolerance.
    EXPECT_NEAR(page.leftmm, 5, 0.1);
    EXPECT_NEAR(page.rightmm, 3, 0.1);
    EXPECT_NEAR(page.topmm, 4, 0.1);
    EXPECT_NEAR(page.bottommm, 2, 0.1);
    EXPECT_NEAR(page.physwidthmm, 210, 0.1);
    EXPECT_NEAR(page.physheightmm, 297, 0.1);

    // The program's current printer gives a page too, whatever it is.
    tprinterpage current;
    printerpage(current);
    EXPECT_GT(current.resx, 0);
    EXPECT_GT(current.widthmm, 0);
    EXPECT_GE(current.physwidthpx, current.widthpx);
}
