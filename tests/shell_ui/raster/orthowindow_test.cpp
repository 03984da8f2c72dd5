// A map window with the orthophoto switched on, the photo served by a WMS of
// our own on 127.0.0.1: the window asks for its own view at its own size and
// shows the photo under the map's lines.
#include "foundation/qpaintcanvas.h"
#include "geodesy/csystem.h"
#include "mapdoc/paint/ortho.h"
#include "mapdoc/paint/paint.h"
#include "platform/net/net.h"
#include "tests/platform/net/poolserver.h"
#include "tests/shell_ui/editwindow.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace
{

constexpr double originx = 500000, originy = 4810000; // UTM zone 35, surveyed in 2022

// Cells of 40 x 40 pixels, each of its own colour, none white.
QRgb cellcolour(int x, int y)
{
    const int cx = x / 40, cy = y / 40;
    return qRgb(40 + (cx * 47) % 180, 60 + (cy * 71) % 160, 40 + ((cx + 3 * cy) * 29) % 180);
}

// The service: a JPEG of the size asked for, whatever the box.
testnet::exchange photo(const std::string &head, std::string &asked)
{
    const std::string line = testnet::requestline(head);
    int width = 0, height = 0;
    const size_t w = line.find("&width="), h = line.find("&height=");
    if (w == std::string::npos || h == std::string::npos ||
        std::sscanf(line.c_str() + w, "&width=%d", &width) != 1 ||
        std::sscanf(line.c_str() + h, "&height=%d", &height) != 1 || width <= 0 || height <= 0)
        return {testnet::exchange::answer, testnet::httpanswer(400, "text/plain", "bad request")};
    asked = line;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, cellcolour(x, y));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return {testnet::exchange::answer, testnet::httpanswer(200, "image/jpeg", bytes.toStdString())};
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class OrthoWindow : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        kvtest::teditwindow::SetUp();
        net::hosts().reset();
        net::hosts().orthophoto = server.base();
        orthocontext().reset();
        // As the program registers it.
        layerpainters().orthophoto = [](tafile &map, const bool &abort, trealcanvas &canvas, QImage &image,
                                        int32_t width, int32_t height, const tfloatrect &view) {
            return orthophoto(map, abort, canvas, image, width, height, view, map.orthoyear);
        };
    }
    void TearDown() override
    {
        layerpainters().orthophoto = nullptr;
        net::hosts().reset();
        orthocontext().reset();
        kvtest::teditwindow::TearDown();
    }

    std::string asked() const
    {
        const std::lock_guard lock(mutex);
        return lastasked;
    }

    mutable std::mutex mutex;
    std::string lastasked;
    testnet::poolserver server{"\r\n\r\n", [this](const std::string &head) {
                                   std::string line;
                                   testnet::exchange e = photo(head, line);
                                   const std::lock_guard lock(mutex);
                                   if (!line.empty())
                                       lastasked = line;
                                   return e;
                               }};
};

TEST_F(OrthoWindow, ThePhotoOfTheViewShowsUnderTheMap)
{
    tafile map;
    map.csystem = csutm35;
    map.originx = originx;
    map.originy = originy;
    map.insertline(newtwopointline(&map.points(), 1, 0, 0, 1000, 1000), 1);
    map.insertline(newtwopointline(&map.points(), 1, 0, 1000, 1000, 0), 1);
    map.calcextents();
    shellsettings().ortofoto = true;
    TMDIChild &window = openmapfile(map, "ortho.a");
    window.redraw();
    settle(window);
    if (const char *folder = std::getenv("KV_SHOTS"); folder && *folder)
        form_->grab().save(QString::fromUtf8(folder) + "/orthophoto-under-map.png");

    // The window's own view and size were asked for, in the 2022 survey.
    const trealcanvas &canvas = *window.canvas();
    const tdevicerect &device = canvas.devicerect();
    const tfloatrect view = canvas.worldwindow();
    char bbox[200];
    std::snprintf(bbox, sizeof bbox, "%%202022&bbox=%.2f,%.2f,%.2f,%.2f&width=%d&height=%d&",
                  view.Left + originx, view.Top + originy, view.Right + originx, view.Bottom + originy,
                  device.Right - device.Left + 1, device.Bottom - device.Top + 1);
    EXPECT_NE(asked().find(bbox), std::string::npos) << asked() << "\n" << bbox;

    const QImage *picture = window.cachedpicture();
    ASSERT_NE(picture, nullptr);
    // Off the lines the picture is the photo, pixel for pixel as drawn at the
    // window's corner (JPEG keeps each cell's colour to a few units).
    int checked = 0;
    for (int y = 20; y < device.Bottom - device.Top; y += 40)
        for (int x = 20; x < device.Right - device.Left; x += 40) {
            float wx = 0, wy = 0;
            canvas.toworld(device.Left + x, device.Top + y, wx, wy);
            if (std::fabs(wx - wy) < 60 || std::fabs(wx + wy - 1000) < 60)
                continue; // on or beside a line
            ++checked;
            EXPECT_TRUE(near(picture->pixel(device.Left + x, device.Top + y), cellcolour(x, y), 12))
                << x << "," << y;
        }
    EXPECT_GT(checked, 50);
    const tdevicepoint crossing = canvas.todevice(500, 500);
    EXPECT_EQ(picture->pixel(crossing.x, crossing.y), qcolor(linetypes()[1].color).rgb())
        << "the lines lie over the photo";

    // Switched off: no request, the background again.
    const size_t requests = server.requests().size();
    shellsettings().ortofoto = false;
    window.redraw();
    settle(window);
    EXPECT_EQ(server.requests().size(), requests);
    EXPECT_FALSE(
        near(window.cachedpicture()->pixel(device.Left + 20, device.Top + 20), cellcolour(20, 20), 12));
}

} // namespace
