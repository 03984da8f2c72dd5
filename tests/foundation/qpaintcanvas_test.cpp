#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"

#include <gtest/gtest.h>

#include <QImage>

namespace
{

constexpr QRgb white = 0xFFFFFFFF;

// A white 100 x 100 picture under a canvas of one world unit per pixel.
class QPaintCanvas : public ::testing::Test
{
  protected:
    QPaintCanvas() { image.fill(white); }

    int count(QRgb colour, const QRect &area) const
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    }
    int count(QRgb colour) const { return count(colour, image.rect()); }

    QImage image{100, 100, QImage::Format_RGB32};
};

} // namespace

TEST_F(QPaintCanvas, LineReachesItsPixelsInThePenColour)
{
    {
        tqpaintcanvas dev(&image);
        trealcanvas canvas(&dev, {0, 0, 100, 100}, floatrect(0, 0, 100, 100));
        canvas.setcolor(255);
        canvas.line(10, 50, 90, 50);
    }
    EXPECT_EQ(image.pixel(10, 50), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(50, 50), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(89, 50), qRgb(255, 0, 0));
    EXPECT_EQ(count(qRgb(255, 0, 0), QRect(0, 49, 100, 1)), 0);
    EXPECT_EQ(count(qRgb(255, 0, 0), QRect(0, 51, 100, 1)), 0);
    EXPECT_EQ(count(qRgb(255, 0, 0), QRect(0, 50, 10, 1)), 0);
}

TEST_F(QPaintCanvas, NotXorTwiceRestoresThePicture)
{
    QPainter painter(&image);
    painter.fillRect(QRect(20, 20, 40, 40), QColor(30, 120, 200));
    const QImage before = image.copy();
    tqpaintcanvas dev(&painter);
    trealcanvas canvas(&dev, {0, 0, 100, 100}, floatrect(0, 0, 100, 100));
    canvas.setpenmode(pmNotXor);
    canvas.setcolor(0);
    const tfloatpoint band[] = {{5, 5}, {70, 5}, {70, 70}, {5, 70}};
    canvas.closedpolyline(band);
    canvas.line(0, 0, 99, 99);
    canvas.moveto(90, 10);
    canvas.lineto(95, 10);
    canvas.lineto(95, 15);
    dev.flush();
    // Black under not-xor inverts: the band shows over white and over the fill.
    EXPECT_EQ(image.pixel(30, 95), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(70, 95), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(50, 50), qRgb(255 - 30, 255 - 120, 255 - 200)) << "diagonal over the fill";
    EXPECT_EQ(image.pixel(5, 30), qRgb(0, 0, 0)) << "the corner is drawn once, not cancelled";
    EXPECT_NE(image, before);

    canvas.closedpolyline(band);
    canvas.line(0, 0, 99, 99);
    canvas.moveto(90, 10);
    canvas.lineto(95, 10);
    canvas.lineto(95, 15);
    dev.flush();
    EXPECT_EQ(image, before);
}

TEST_F(QPaintCanvas, HatchedPolygonStaysInsideItsClipAndLeavesGaps)
{
    {
        tqpaintcanvas dev(&image);
        trealcanvas canvas(&dev, {0, 0, 100, 100}, floatrect(0, 0, 100, 100));
        canvas.setcolor(255);
        canvas.setclipwindow(floatrect(0, 0, 50, 100));
        const tfloatpoint square[] = {{10, 10}, {90, 10}, {90, 90}, {10, 90}};
        canvas.polygon(bsHorizontal, square, nullptr, 0xFF0000);
        canvas.resetclip();
        const tfloatpoint small[] = {{60, 60}, {80, 60}, {80, 80}, {60, 80}};
        canvas.polygon(bsSolid, small, nullptr, 0x00FF00);
    }
    const int blue = count(qRgb(0, 0, 255), QRect(12, 12, 37, 76));
    EXPECT_GT(blue, 37 * 4) << "hatch lines inside";
    EXPECT_LT(blue, 37 * 76 / 2) << "with the background between them";
    EXPECT_EQ(count(qRgb(0, 0, 255), QRect(51, 0, 49, 100)), 0) << "nothing beyond the clip window";
    EXPECT_EQ(image.pixel(70, 30), qRgb(0, 255, 0)) << "solid fill";
    EXPECT_EQ(image.pixel(60, 30), qRgb(255, 0, 0)) << "outlined with the pen";
}

TEST_F(QPaintCanvas, RectanglesLeaveOutRightAndBottomAndFillIgnoresPenMode)
{
    {
        tqpaintcanvas dev(&image);
        dev.setbrushcolor(0x00FF00);
        dev.setpenmode(pmXor);
        dev.fillrect({10, 10, 20, 20});
        dev.setpenmode(pmCopy);
        dev.setbrushstyle(bsClear);
        dev.setpencolor(255);
        dev.rectangle({30, 30, 40, 40});
        dev.setbrushstyle(bsSolid);
        dev.setbrushcolor(0xFF0000);
        dev.framerect({50, 50, 60, 60});
    }
    EXPECT_EQ(count(qRgb(0, 255, 0)), 100);
    EXPECT_EQ(count(qRgb(0, 255, 0), QRect(10, 10, 10, 10)), 100);
    EXPECT_EQ(count(qRgb(255, 0, 0)), 36);
    EXPECT_EQ(image.pixel(39, 39), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(35, 35), white);
    EXPECT_EQ(count(qRgb(0, 0, 255)), 36);
    EXPECT_EQ(image.pixel(59, 59), qRgb(0, 0, 255));
}
