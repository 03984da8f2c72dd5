/*
 * Draws through tqpaintcanvas onto a QImage or a PDF page and reads the result back as pixels or
 * as a count of strokes. Where a trealcanvas sits in between, world y runs upwards, so world y 95
 * lands on pixel row 5. Colours carry red in the low byte: 255 is red, 0xFF0000 blue. The device
 * may hold lines back, so results are read after it is flushed or destroyed. The PDF test draws
 * one scene twice, with and without a flush after each polyline, and wants the same page from
 * fewer strokes.
 */
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace
{

constexpr QRgb white = 0xFFFFFFFF;

// A white 100 x 100 picture under a canvas of one world unit per pixel.
class QPaintCanvas : public ::testing::Test
{
  protected:
    // A QImage made from a size holds uninitialised pixels, so this fill must come before anything
    // is counted.
    QPaintCanvas() { image.fill(white); }

    int count(QRgb colour, const QRect &area) const
    {
        int n = 0;
        // QRect's bottom and right are inclusive, hence <=: a 10 x 10 area at 10 covers 10 to 19.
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
    // copy() takes pixels of its own, so later painting through the open painter cannot reach the
    // reference picture.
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
    // Not-xor with 0 gives the complement: 30, 120, 200 becomes 225, 135, 55. World (50, 50) is
    // also pixel (50, 50).
    EXPECT_EQ(image.pixel(50, 50), qRgb(255 - 30, 255 - 120, 255 - 200)) << "diagonal over the fill";
    EXPECT_EQ(image.pixel(5, 30), qRgb(0, 0, 0)) << "the corner is drawn once, not cancelled";
    EXPECT_NE(image, before);

    // The same calls invert the same pixels again. The moveto has to be repeated, as lineto goes
    // on from the last position.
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
        // The small square spans x 60 to 80, outside the window that ends at 50, so it would be
        // cut away without this.
        canvas.resetclip();
        const tfloatpoint small[] = {{60, 60}, {80, 60}, {80, 80}, {60, 80}};
        canvas.polygon(bsSolid, small, nullptr, 0x00FF00);
    }
    // The area covers x 12 to 48 and y 12 to 87, clear of the polygon's edge at 10 and the clip
    // border at 50. Of its 2812 pixels, more than four full rows (148) but fewer than half (1406)
    // must be blue.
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
        // Xor of green with white would come out magenta, so the 100 green pixels counted below
        // show that fillrect copies.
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
    // A 10 x 10 outline one pixel wide has 4 * 10 - 4 = 36 pixels, the last at (39, 39).
    EXPECT_EQ(count(qRgb(255, 0, 0)), 36);
    EXPECT_EQ(image.pixel(39, 39), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(35, 35), white);
    EXPECT_EQ(count(qRgb(0, 0, 255)), 36);
    EXPECT_EQ(image.pixel(59, 59), qRgb(0, 0, 255));
}

namespace
{

// Map-like lines through the canvas onto an A6 PDF page: thin and wide pens,
// colours that change, lines that meet and cross, closed rings under a solid
// brush, a filled polygon between them. With onebyone, every polyline is
// drawn as a path of its own.
void drawlinesinto(const QString &file, bool onebyone)
{
    QPdfWriter pdf(file);
    pdf.setPageSize(QPageSize(QPageSize::A6));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(1200);
    // Locals are destroyed in the order canvas, dev, pdf, so the device is gone before the writer
    // it paints on.
    tqpaintcanvas dev(&pdf);
    trealcanvas canvas(&dev, {0, 0, 4900, 6900}, floatrect(0, 0, 4900, 6900));
    dev.setbrushstyle(bsSolid);
    dev.setbrushcolor(rgbcolor(0, 200, 0));
    const auto done = [&] {
        if (onebyone)
            dev.flush();
    };
    for (int i = 0; i < 40; ++i) {
        canvas.setcolor(i % 3 == 0 ? rgbcolor(0, 0, 0) : rgbcolor(200, 0, 0));
        canvas.setpenwidth(i % 7 == 0 ? 12 : 1);
        for (int j = 0; j < 5; ++j) {
            const float x = 100 + i * 110.f, y = 200 + j * 1300.f;
            canvas.line(x, y, x + 600, y + 450);
            done();
            const tfloatpoint zigzag[] = {
                {x, y + 500}, {x + 300, y + 900}, {x + 500, y + 520}, {x + 800, y + 1000}};
            canvas.polyline(zigzag);
            done();
            const tfloatpoint ring[] = {{x, y}, {x + 250, y}, {x + 250, y + 250}, {x, y + 250}, {x, y}};
            canvas.polyline(ring);
            done();
        }
        // Columns 5, 15, 25 and 35 get a polygon. The one after 25 parts two columns of red
        // hairlines, 25 and 26, that would otherwise form one run.
        if (i % 10 == 5) {
            const tfloatpoint field[] = {
                {float(i * 100), 6000}, {float(i * 100 + 400), 6000}, {float(i * 100 + 200), 6500}};
            canvas.polygon(bsSolid, field, nullptr, rgbcolor(0, 0, 200));
        }
    }
}

// The page as pdftoppm reads it at 100 dots an inch.
QImage rasterised(const QString &file)
{
    const std::string base = file.toStdString() + "-page";
    const std::string command =
        "pdftoppm -singlefile -r 100 '" + file.toStdString() + "' '" + base + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    // With -singlefile the page is written to base.ppm without a page number. A failed command
    // gives a null image, which the caller's asserts catch.
    return QImage(QString::fromStdString(base + ".ppm")).convertToFormat(QImage::Format_RGB32);
}

// The stroke operators in the page's compressed content streams.
int strokes(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = in.readAll();
    int n = 0;
    for (qsizetype at = pdf.indexOf("stream\n"); at >= 0; at = pdf.indexOf("stream\n", at)) {
        at += 7;
        const qsizetype end = pdf.indexOf("endstream", at);
        if (end < 0)
            break;
        // qUncompress wants the zlib data behind a big-endian size hint.
        QByteArray data("\x00\x10\x00\x00", 4);
        // The hint 0x00100000 is 1 MiB and just a starting size, which qUncompress enlarges when
        // needed. The explicit length 4 keeps the zero bytes in.
        data += pdf.mid(at, end - at);
        n += int(qUncompress(data).count("\nS\n"));
        // "endstream\n" itself contains "stream\n", so its 9 characters are stepped over lest it
        // pass for the next start.
        at = end + 9;
    }
    return n;
}

} // namespace

TEST(QPaintCanvasPdf, LinesGatheredIntoOnePathPrintTheSamePage)
{
    if (std::system("pdftoppm -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed; the pages are not compared";
    QTemporaryDir dir;
    const QString onebyone = dir.filePath("onebyone.pdf"), gathered = dir.filePath("gathered.pdf");
    drawlinesinto(onebyone, true);
    drawlinesinto(gathered, false);
    const QImage before = rasterised(onebyone), after = rasterised(gathered);
    ASSERT_FALSE(before.isNull());
    ASSERT_EQ(before.size(), after.size());
    int inked = 0, differ = 0, most = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
            inked += a != qRgb(255, 255, 255);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            differ += d != 0;
            most = std::max(most, d);
        }
    // Two blank pages would compare equal as well, so a minimum of ink is required.
    EXPECT_GT(inked, 5000);
    EXPECT_EQ(differ, 0) << "largest difference " << most;
    // 600 polylines: 510 hairlines in 26 runs of one pen, 90 wide ones.
    EXPECT_EQ(strokes(onebyone), 600);
    // A run of hairlines shares one stroke and a wide polyline keeps its own: 26 + 90 = 116. A run
    // ends at a change of colour or width, or at a polygon.
    EXPECT_EQ(strokes(gathered), 116);
}
