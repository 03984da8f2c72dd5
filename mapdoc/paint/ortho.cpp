#include "mapdoc/paint/ortho.h"

#include "foundation/cp1251.h"
#include "foundation/progress.h"
#include "foundation/realcanvas.h"
#include "geodesy/cstransform.h"
#include "geodesy/transtable.h"
#include "mapdoc/document/afile.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

namespace
{

constexpr int32_t utm35 = 9;
constexpr int64_t pixelsperstep = 10000;

// Shown while the work runs and closed on every way out.
class tprogressscope
{
  public:
    tprogressscope(std::string_view caption, int64_t pixels)
    {
        // Without a window of its own the work shows the program's.
        if (const auto &maker = orthocontext().progress)
            progress_ = maker();
        else
            progress_ = openprogresswindow();
        if (progress_) {
            progress_->setcaption(caption);
            progress_->setrange(pixels / pixelsperstep);
        }
    }
    void step()
    {
        if (progress_)
            progress_->stepit();
    }

  private:
    std::unique_ptr<tprogress> progress_;
};

bool stopped(const bool &abort, trealcanvas &canvas)
{
    return abort || canvas.aborted();
}

void appendfixed2(std::string &text, double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    text.append(buffer, result.ptr);
}

// The survey year whose mosaic covers the box best, and the year that fills
// what the first leaves white (0 for none).
void chooseyears(double x1, double y1, double y2, int32_t &year, int32_t &second)
{
    second = 0;
    if (y1 > 4800000) {
        year = 2022;
    } else if (y1 > 4740000) {
        if (x1 > 338000) {
            year = 2022;
        } else {
            year = 2020;
            if (y2 > 4800000)
                second = 2022;
        }
    } else if (y1 > 4676000) {
        year = x1 > 459900 ? 2021 : 2020;
        if (y2 > 4740000)
            second = 2022;
    } else {
        year = 2021;
    }
}

bool iswhite(const uchar *pixel)
{
    return pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
}

// White pixels of first take the colour of second, column by column.
bool merge(const bool &abort, trealcanvas &canvas, QImage &first, const QImage &second)
{
    const int w = first.width(), h = first.height();
    tprogressscope progress("Обединявяане на зоните"_w, int64_t(w) * h);
    int64_t count = 0;
    for (int i = 0; i < w; ++i) {
        for (int j = 0; j < h; ++j) {
            uchar *pixel = first.scanLine(j) + 3 * i;
            // The service may answer another size than asked; pixels outside the second image stay.
            if (iswhite(pixel) && i < second.width() && j < second.height()) {
                const uchar *from = second.constScanLine(j) + 3 * i;
                pixel[0] = from[0];
                pixel[1] = from[1];
                pixel[2] = from[2];
            }
            if (++count % pixelsperstep == 0) {
                progress.step();
                if (stopped(abort, canvas))
                    return false;
            }
        }
    }
    return true;
}

struct tabsrect {
    double x1, y1, x2, y2;
};

// The photo (UTM zone 35 box utm) seen through the view rectangle of the map's system.
bool resample(const bool &abort, trealcanvas &canvas, const tcstransform &entry, const tabsrect &view,
              const tabsrect &utm, QImage &photo)
{
    const int w = photo.width(), h = photo.height();
    if (utm.x2 == utm.x1 || utm.y2 == utm.y1)
        return false;
    tprogressscope progress("Трансформация на растера"_w, int64_t(w) * h);
    QImage result(w, h, QImage::Format_RGB888);
    if (result.isNull())
        return false;
    // As where no survey year has coverage.
    result.fill(Qt::white);
    // A single row or column samples the view's left or top edge.
    const double dx = w > 1 ? (view.x2 - view.x1) / (w - 1) : 0;
    const double dy = h > 1 ? (view.y2 - view.y1) / (h - 1) : 0;
    const double columnscale = (w - 1) / (utm.x2 - utm.x1);
    const double rowscale = (h - 1) / (utm.y2 - utm.y1);
    int64_t count = 0;
    for (int m = 0; m < h; ++m) {
        if (stopped(abort, canvas))
            return false;
        // Row 0 is the north edge of the view: the largest y.
        const double y = view.y1 + (h - 1 - m) * dy;
        uchar *target = result.scanLine(m);
        for (int i = 0; i < w; ++i) {
            const double x = view.x1 + dx * i;
            tnortheast utmpoint;
            if (entry.apply({y, x}, utmpoint)) {
                const double c = std::round((utmpoint.e - utm.x1) * columnscale);
                const double r = (h - 1) - std::round((utmpoint.n - utm.y1) * rowscale);
                if (c >= 0 && c < w && r >= 0 && r < h) {
                    const uchar *from = photo.constScanLine(int(r)) + 3 * int(c);
                    uchar *to = target + 3 * i;
                    to[0] = from[0];
                    to[1] = from[1];
                    to[2] = from[2];
                }
            }
            if (++count % pixelsperstep == 0)
                progress.step();
        }
    }
    photo = std::move(result);
    return true;
}

} // namespace

net::Options torthocontext::defaultrequest()
{
    net::Options options;
    options.connecttimeout = std::chrono::seconds(10);
    options.totaltimeout = std::chrono::seconds(30);
    return options;
}

torthocontext &orthocontext()
{
    static torthocontext instance;
    return instance;
}

std::string orthophotoaddress(const std::string &base, double minx, double miny, double maxx, double maxy,
                              int32_t width, int32_t height, int32_t year)
{
    std::string address = base;
    address += "/geoserver/RasterDataSet/wms?service=WMS&version=1.1.0&request=GetMap"
               "&layers=RasterDataSet%3AOrthophoto%20";
    address += std::to_string(year);
    address += "&bbox=";
    appendfixed2(address, minx);
    address += ',';
    appendfixed2(address, miny);
    address += ',';
    appendfixed2(address, maxx);
    address += ',';
    appendfixed2(address, maxy);
    address += "&width=" + std::to_string(width) + "&height=" + std::to_string(height);
    address += "&srs=EPSG%3A32635&styles=&format=image/jpeg";
    return address;
}

std::size_t orthophotolimit(int32_t width, int32_t height)
{
    // Four bytes a pixel is more than any JPEG of photographs takes; a
    // megabyte more leaves room for its headers and a small image.
    const std::size_t pixels = std::size_t(std::max(width, 1)) * std::size_t(std::max(height, 1));
    return pixels * 4 + (std::size_t(1) << 20);
}

bool getorthophoto(double minx, double miny, double maxx, double maxy, int32_t width, int32_t height,
                   QImage &bitmap, int32_t year, const std::function<bool()> &cancelled)
{
    bitmap = QImage();
    const std::string &base = net::hosts().orthophoto;
    if (base.empty())
        return false;
    net::Options options = orthocontext().request;
    options.maxbody = std::min(options.maxbody, orthophotolimit(width, height));
    options.cancelled = cancelled;
    const net::Response answer =
        net::get(orthophotoaddress(base, minx, miny, maxx, maxy, width, height, year), options);
    if (!answer.ok)
        return false;
    QImage image;
    // An error document of the service is no JPEG and fails here.
    if (!image.loadFromData(QByteArray::fromRawData(answer.body.data(), qsizetype(answer.body.size())),
                            "JPEG"))
        return false;
    bitmap = image.convertToFormat(QImage::Format_RGB888);
    return !bitmap.isNull();
}

bool orthophoto(tafile &map, const bool &abort, trealcanvas &canvas, QImage &bitmap, int32_t width,
                int32_t height, const tfloatrect &view, int32_t &year)
{
    bitmap = QImage();
    if (map.csystem < 0)
        return false;
    const tabsrect absolute{view.Left + map.originx, view.Top + map.originy, view.Right + map.originx,
                            view.Bottom + map.originy};
    tabsrect utm = absolute;
    const tcstransform *entry = nullptr;
    if (map.csystem != utm35) {
        // Taller, so that the photo still covers the view after the turn between the systems.
        const double y1 = (11 * absolute.y1 - absolute.y2) / 10;
        const double y2 = (11 * absolute.y2 - absolute.y1) / 10;
        entry = transtables().cell(map.csystem, utm35);
        if (!entry || entry->method() == csmnone)
            return false;
        tnortheast first, second;
        if (!entry->apply({y1, absolute.x1}, first) || !entry->apply({y2, absolute.x2}, second))
            return false;
        utm = {first.e, first.n, second.e, second.n};
    }

    int32_t secondyear = 0;
    chooseyears(utm.x1, utm.y1, utm.y2, year, secondyear);

    // The request lets events through while it waits: Esc, a new view or a
    // closed window stops it instead of freezing the window until it answers.
    const auto cancelled = [&] { return stopped(abort, canvas); };
    if (!getorthophoto(utm.x1, utm.y1, utm.x2, utm.y2, width, height, bitmap, year, cancelled))
        return false;
    if (secondyear != 0) {
        QImage other;
        const bool second = !stopped(abort, canvas) && getorthophoto(utm.x1, utm.y1, utm.x2, utm.y2, width,
                                                                     height, other, secondyear, cancelled);
        // A second year that fails leaves the first image; a stop leaves none.
        if (stopped(abort, canvas) || (second && !merge(abort, canvas, bitmap, other))) {
            bitmap = QImage();
            return false;
        }
    }
    if (!entry)
        return true;
    if (!resample(abort, canvas, *entry, absolute, utm, bitmap)) {
        bitmap = QImage();
        return false;
    }
    return true;
}
