/*
 * Checks how an orthophoto is fetched from a WMS service and fitted to a map view, with a local
 * test server answering the requests. A test queues the server's replies, calls run(), which sets
 * up the map and the view for orthophoto(), and then compares the request lines, the bitmap, the
 * reported year and the progress windows. Replies must be queued before run(), since the requests
 * take them in order. The service address, the ortho context and the message pump are global, so
 * the fixture sets and restores them around each test. Two separate flags can stop the work: the
 * abort variable and the canvas's own.
 */
#include "mapdoc/paint/ortho.h"

#include "foundation/cp1251.h"
#include "foundation/progress.h"
#include "foundation/pump.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "mapdoc/document/afile.h"
#include "platform/net/net.h"
#include "tests/platform/net/testserver.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{

// A map in this system gets the photo's pixels untouched, so tests that compare whole images or
// count requests use it to keep resampling out of the result.
constexpr int32_t utm35 = 9;
constexpr int32_t utm35of2005 = 12; // its entry to zone 35 of WGS84 changes no coordinate
constexpr int32_t k3of1970 = 0;     // no entry to zone 35 of WGS84

// JPEG loses detail even at quality 95, so a test must compare the result with decoded() of these
// bytes and not with the image passed in here.
std::string jpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG", 95));
    return bytes.toStdString();
}

// What the decoder makes of the bytes, for comparing pixel by pixel.
QImage decoded(const std::string &bytes)
{
    QImage image;
    EXPECT_TRUE(image.loadFromData(QByteArray::fromStdString(bytes), "JPEG"));
    // QImage compares unequal pixel formats by converting or rejecting them, so both sides are
    // brought to the RGB888 that orthophoto() is expected to deliver.
    return image.convertToFormat(QImage::Format_RGB888);
}

// Every row and column its own colour, so a pixel taken from the wrong place shows.
QImage patterned(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, ((x + y) * 11) % 256));
    return image;
}

QImage solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

testnet::reply image(const std::string &bytes)
{
    return {testnet::reply::answer, 200, "image/jpeg", bytes};
}

// Ends exactly where the year begins, after the escaped space of the layer name. requestline()
// appends the year here, and the year table cuts the four digits that follow this prefix out of
// each request.
const char *const wmsprefix = "GET /geoserver/RasterDataSet/wms?service=WMS&version=1.1.0&request=GetMap"
                              "&layers=RasterDataSet%3AOrthophoto%20";

// The box is passed as finished text, so the expected decimals come from the test and not from the
// formatting that is being tested.
std::string requestline(int year, const std::string &bbox, int width, int height)
{
    return wmsprefix + std::to_string(year) + "&bbox=" + bbox + "&width=" + std::to_string(width) +
           "&height=" + std::to_string(height) + "&srs=EPSG%3A32635&styles=&format=image/jpeg HTTP/1.1";
}

// What one progress window was told. A range of -1 means setrange() was never called, which
// differs from a range of 0 set for a small image.
struct tprogressrecord {
    std::string caption;
    int64_t range = -1;
    int steps = 0;
};

// Appends one record when it is constructed and writes to the last record from then on, so the
// length of the vector is the number of windows opened. The vector must outlive the window. The
// flag pointer may be null, which means that steps raise nothing.
class trecordingprogress : public tprogress
{
  public:
    trecordingprogress(std::vector<tprogressrecord> &records, bool *raiseonstep)
        : records_(records), raise_(raiseonstep)
    {
        records_.emplace_back();
    }
    void setrange(int64_t maximum) override { records_.back().range = maximum; }
    void setcaption(std::string_view caption) override { records_.back().caption = caption; }
    void stepit() override
    {
        // The step is counted before the flag goes up, so a run that stops at once leaves a count
        // of exactly 1.
        ++records_.back().steps;
        if (raise_)
            *raise_ = true;
    }

  private:
    std::vector<tprogressrecord> &records_;
    bool *raise_;
};

// Esc pressed while the events are let through: the canvas's own flag goes up.
class tescpump : public tmessagepump
{
  public:
    explicit tescpump(trealcanvas &canvas) : canvas_(canvas) {}
    void pump() override
    {
        // The first call passes without effect and the second raises the flag, so the work is
        // already under way when it is stopped.
        if (++calls_ == 2)
            canvas_.setabort(true);
    }

  private:
    trealcanvas &canvas_;
    int calls_ = 0;
};

class Orthophoto : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Tests install pumps that live on their own stack. The earlier pump is kept here and put
        // back in TearDown(), so no pointer to a destroyed pump stays behind.
        pump = messagepump();
        net::hosts().reset();
        net::hosts().orthophoto = server.base();
        orthocontext().reset();
        // Short limits keep the case of a server that never answers quick; a test that must prove
        // the timeout was not what ended the request raises them first.
        orthocontext().request.connecttimeout = 300ms;
        orthocontext().request.totaltimeout = 300ms;
        // The factory reads raiseonstep when a window is opened, not when it is installed, so a
        // test can still set the flag after SetUp() as long as it does so before run().
        orthocontext().progress = [this] {
            return std::make_unique<trecordingprogress>(progress, raiseonstep ? &abort : nullptr);
        };
    }
    void TearDown() override
    {
        setmessagepump(pump);
        net::hosts().reset();
        orthocontext().reset();
    }

    // The view of width x height pixels whose absolute corners are (x1, y1)-(x2, y2).
    bool run(int32_t system, double x1, double y1, double x2, double y2, int32_t width, int32_t height)
    {
        map.csystem = system;
        map.originx = x1;
        map.originy = y1;
        tfloatrect view;
        // The large absolute corner stays in the double origin and the float view holds just the
        // extent. Near 4810000 neighbouring floats lie 0.5 apart, so absolute coordinates in the
        // view would lose the centimetres the request carries.
        view.init(0, 0, float(x2 - x1), float(y2 - y1));
        return orthophoto(map, abort, canvas, bitmap, width, height, view, year);
    }

    testnet::server server;
    tmessagepump *pump = nullptr;
    tafile map;
    // Passed to orthophoto() by run() and raised by the recording progress window when raiseonstep
    // is set, so both ends share this one variable.
    bool abort = false;
    bool raiseonstep = false;
    trecordcanvas device;
    trealcanvas canvas{&device, tdevicerect{0, 0, 100, 100}, floatrect(0, 0, 100, 100)};
    QImage bitmap;
    // Filled in by orthophoto() with the year of the first request, also when that request brings
    // no image.
    int32_t year = 0;
    std::vector<tprogressrecord> progress;
};

// No resampling and no second year: the request carries the view's own corners and size, the
// bitmap equals the decoded photo pixel for pixel, and no progress window opens.
TEST_F(Orthophoto, MapInZone35GetsTheImageAsReceived)
{
    const std::string photo = jpeg(patterned(30, 20));
    server.push(image(photo));

    ASSERT_TRUE(run(utm35, 500000, 4810000, 500300, 4810200, 30, 20));

    EXPECT_EQ(server.requestlines(), std::vector<std::string>{requestline(
                                         2022, "500000.00,4810000.00,500300.00,4810200.00", 30, 20)});
    EXPECT_EQ(year, 2022);
    EXPECT_EQ(bitmap.format(), QImage::Format_RGB888);
    EXPECT_EQ(bitmap, decoded(photo));
    EXPECT_TRUE(progress.empty());
}

TEST_F(Orthophoto, AddressWritesTheBoxWithTwoDecimals)
{
    // 4700000.125 is exact in binary, so it is a true tie and goes to the even digit, .12. The
    // double nearest to -1.005 lies slightly closer to zero, so it gives -1.00 and not -1.01.
    EXPECT_EQ(orthophotoaddress("http://wms:8080", 300000, 4700000.125, 300000.5, -1.005, 1, 1, 2021),
              "http://wms:8080/geoserver/RasterDataSet/wms?service=WMS&version=1.1.0&request=GetMap"
              "&layers=RasterDataSet%3AOrthophoto%202021&bbox=300000.00,4700000.12,300000.50,-1.00"
              "&width=1&height=1&srs=EPSG%3A32635&styles=&format=image/jpeg");
}

// The lower left corner and the top of a box; the test makes every box 800 m wide. The years stand
// in the order in which they are to be asked for, and the first is the one reported.
struct yearcase {
    const char *name;
    double x1, y1, y2;
    std::vector<int> years;
};

class OrthophotoYears : public Orthophoto, public ::testing::WithParamInterface<yearcase>
{
};

TEST_P(OrthophotoYears, ChosenFromTheBoxInZone35)
{
    const yearcase &c = GetParam();
    const std::string photo = jpeg(solid(8, 8, Qt::darkGreen));
    // Two replies wait even where one year is expected, so a needless second request would be
    // answered and show up in the list of years.
    server.push(image(photo));
    server.push(image(photo));

    ASSERT_TRUE(run(utm35, c.x1, c.y1, c.x1 + 800, c.y2, 8, 8));

    std::vector<int> asked;
    for (const auto &line : server.requestlines()) {
        // Checked before the year is cut out, since a line with another beginning would give
        // stoi() the wrong characters.
        ASSERT_EQ(line.rfind(wmsprefix, 0), 0u) << line;
        asked.push_back(std::stoi(line.substr(std::string(wmsprefix).size(), 4)));
    }
    EXPECT_EQ(asked, c.years);
    // A second year adds pixels but does not change the reported year. The plain green photo has
    // no white to fill, and the second year is still asked for: the box alone decides.
    EXPECT_EQ(year, c.years.front());
}

// The cases come in pairs around each limit. A lower edge at 4800001 is north, 4800000 is already
// the middle belt; an x of 338001 asks for 2022, 338000 for 2020. A top at 4740000 stays in the
// south, 4740001 adds 2022. A lower edge at 4676000 or below gives 2021 alone, however far north
// the box reaches.
INSTANTIATE_TEST_SUITE_P(
    Table, OrthophotoYears,
    ::testing::Values(yearcase{"North", 300000, 4800001, 4810000, {2022}},
                      yearcase{"NorthEdgeBelongsBelow", 300000, 4800000, 4810000, {2020, 2022}},
                      yearcase{"MiddleEast", 338001, 4750000, 4810000, {2022}},
                      yearcase{"MiddleWestInside", 338000, 4750000, 4800000, {2020}},
                      yearcase{"MiddleWestReachingNorth", 300000, 4750000, 4810000, {2020, 2022}},
                      yearcase{"SouthEast", 460000, 4700000, 4740000, {2021}},
                      yearcase{"SouthEastReachingMiddle", 460000, 4700000, 4740001, {2021, 2022}},
                      yearcase{"SouthWestEdge", 459900, 4700000, 4720000, {2020}},
                      yearcase{"SouthWestReachingMiddle", 400000, 4700000, 4750000, {2020, 2022}},
                      yearcase{"SouthEdgeBelongsBelow", 400000, 4676000, 4750000, {2021}},
                      yearcase{"FarSouth", 400000, 4600000, 4790000, {2021}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Orthophoto, SecondYearFillsTheWhiteOfTheFirst)
{
    // Left half without coverage in the first year.
    QImage first = solid(200, 100, QColor(40, 90, 160));
    // The white ends at column 96, a multiple of both 8 and 16, so it falls on a JPEG block edge
    // and the compression hardly mixes the two halves.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 96; ++x)
            first.setPixelColor(x, y, Qt::white);
    const std::string firstbytes = jpeg(first);
    const std::string secondbytes = jpeg(patterned(200, 100));
    server.push(image(firstbytes));
    server.push(image(secondbytes));

    ASSERT_TRUE(run(utm35, 300000, 4750000, 302000, 4810000, 200, 100));

    EXPECT_EQ(
        server.requestlines(),
        (std::vector<std::string>{requestline(2020, "300000.00,4750000.00,302000.00,4810000.00", 200, 100),
                                  requestline(2022, "300000.00,4750000.00,302000.00,4810000.00", 200, 100)}));
    const QImage a = decoded(firstbytes), b = decoded(secondbytes);
    int filled = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // Whiteness is judged on the decoded first photo, because that is what the merge sees:
            // exactly white pixels are taken from the second year and slightly tinted ones stay.
            const bool white = a.pixelColor(x, y) == QColor(Qt::white);
            filled += white;
            ASSERT_EQ(bitmap.pixelColor(x, y), white ? b.pixelColor(x, y) : a.pixelColor(x, y))
                << x << "," << y;
        }
    // The white half has 96 x 100 = 9600 pixels. Asking for more than 8000 leaves room for
    // compression at the seam and still proves that the merge had work to do.
    EXPECT_GT(filled, 80 * 100);
    // One window covers the whole merge, and as many steps are taken as its range announces.
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].caption, "Обединявяане на зоните"_w);
    EXPECT_EQ(progress[0].range, 2);
    EXPECT_EQ(progress[0].steps, 2);
}

// Without a progress window of the layer's own, the merge shows the program's.
TEST_F(Orthophoto, MergeShowsTheProgramsProgressWindowWithoutItsOwn)
{
    orthocontext().progress = nullptr;
    setprogresswindows([this] { return std::make_unique<trecordingprogress>(progress, nullptr); });
    server.push(image(jpeg(solid(200, 100, Qt::white))));
    server.push(image(jpeg(patterned(200, 100))));

    const bool shown = run(utm35, 300000, 4750000, 302000, 4810000, 200, 100);
    // Removed before the first assertion: a failed ASSERT leaves the test at once, and the global
    // factory would keep a pointer to a fixture that is gone.
    setprogresswindows(nullptr);
    ASSERT_TRUE(shown);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].caption, "Обединявяане на зоните"_w);
    EXPECT_EQ(progress[0].steps, 2);
}

// The second reply has status 200 but is an error document. The first year's image is still good,
// so the run succeeds with it, and no merge window opens because there is nothing to merge.
TEST_F(Orthophoto, FailedSecondYearLeavesTheFirstImage)
{
    const std::string firstbytes = jpeg(solid(16, 16, Qt::white));
    server.push(image(firstbytes));
    server.push({testnet::reply::answer, 200, "application/vnd.ogc.se_xml", "<ServiceExceptionReport/>"});

    ASSERT_TRUE(run(utm35, 300000, 4750000, 300160, 4810000, 16, 16));

    EXPECT_EQ(server.requestlines().size(), 2u);
    EXPECT_EQ(bitmap, decoded(firstbytes));
    EXPECT_TRUE(progress.empty());
}

// One way in which the service can fail; the name becomes part of the test's name, so it has to be
// a plain identifier.
struct failurecase {
    const char *name;
    testnet::reply reply;
};

class OrthophotoFailure : public Orthophoto, public ::testing::WithParamInterface<failurecase>
{
};

TEST_P(OrthophotoFailure, LeavesNoImage)
{
    server.push(GetParam().reply);
    // The old picture must not survive a failure, or the map would show a photo of another place
    // under the new view.
    bitmap = solid(4, 4, Qt::red); // what an earlier paint left

    EXPECT_FALSE(run(utm35, 500000, 4810000, 500300, 4810200, 30, 20));

    EXPECT_TRUE(bitmap.isNull());
    // A failed request is not repeated, and the year is reported although no image came.
    EXPECT_EQ(server.requestlines().size(), 1u);
    EXPECT_EQ(year, 2022);
}

// The error document comes with status 200, so the status alone cannot tell it from a photo. The
// truncated case has the right type and first bytes and fails in the decoder. The silent case ends
// by the 300 ms limit from SetUp().
INSTANTIATE_TEST_SUITE_P(
    Answers, OrthophotoFailure,
    ::testing::Values(
        failurecase{"ErrorDocument",
                    {testnet::reply::answer, 200, "application/vnd.ogc.se_xml",
                     "<?xml version=\"1.0\"?><ServiceExceptionReport version=\"1.1.0\"><ServiceException>"
                     "Could not find layer</ServiceException></ServiceExceptionReport>"}},
        failurecase{"HttpError", {testnet::reply::answer, 503, "text/html", "busy"}},
        failurecase{"TruncatedJpeg", {testnet::reply::answer, 200, "image/jpeg", "\xFF\xD8\xFF\xE0"}},
        failurecase{"ClosedWithoutAnswer", {testnet::reply::hangup, 0, "", ""}},
        failurecase{"NoAnswerInTime", {testnet::reply::silent, 0, "", ""}}),
    [](const auto &info) { return std::string(info.param.name); });

// The request lets the events through while the service keeps silent, so Esc
// ends it at once instead of the window freezing until the timeout.
TEST_F(Orthophoto, EscWhileTheServiceKeepsSilentEndsTheRequest)
{
    for (const bool secondyear : {false, true}) {
        // Far above the 5 s allowed below, so a run that ends in time can only have been ended by
        // Esc.
        orthocontext().request.connecttimeout = 20s;
        orthocontext().request.totaltimeout = 20s;
        if (secondyear)
            server.push(image(jpeg(solid(20, 10, Qt::white))));
        server.push({testnet::reply::silent, 0, "", ""});
        canvas.setabort(false);
        // Esc once the silent request has reached the service.
        const size_t silentrequest = server.requestlines().size() + (secondyear ? 2 : 1);
        struct : tmessagepump {
            std::function<void()> onpump;
            int calls = 0;
            void pump() override
            {
                ++calls;
                onpump();
            }
        } esc;
        esc.onpump = [&] {
            if (server.requestlines().size() >= silentrequest)
                canvas.setabort(true);
        };
        setmessagepump(&esc);
        const auto start = std::chrono::steady_clock::now();

        // Without a second year, or with one (the first answers, the second keeps silent).
        EXPECT_FALSE(secondyear ? run(utm35, 300000, 4750000, 302000, 4810000, 20, 10)
                                : run(utm35, 500000, 4810000, 500300, 4810200, 30, 20));

        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        // Unlike a failed second year, an abort also drops the first year's image that had already
        // arrived.
        EXPECT_TRUE(bitmap.isNull());
        EXPECT_TRUE(canvas.abortflag());
        EXPECT_GT(esc.calls, 0);
        EXPECT_TRUE(progress.empty());
    }
    EXPECT_EQ(server.requestlines().size(), 3u);
}

// A JPEG with a tail that no photograph of the size needs: the answer is
// refused before it fills the memory, though the decoder would take it.
TEST_F(Orthophoto, AnswerLargerThanAnyPhotoOfTheSizeIsRefused)
{
    // The body is the photo plus as many zero bytes as the limit allows in total, so it is certain
    // to exceed the limit. Decoding the photo with a 1000 byte tail shows that the extra bytes do
    // not trouble the decoder, so it must be the size that causes the refusal.
    const std::string photo = jpeg(patterned(30, 20));
    EXPECT_LT(photo.size(), orthophotolimit(30, 20));
    server.push(image(photo + std::string(orthophotolimit(30, 20), '\0')));
    QImage decodable;
    ASSERT_TRUE(decodable.loadFromData(QByteArray::fromStdString(photo + std::string(1000, '\0')), "JPEG"));

    EXPECT_FALSE(run(utm35, 500000, 4810000, 500300, 4810200, 30, 20));
    EXPECT_TRUE(bitmap.isNull());
    // For a single pixel the limit is 1048576 + 4 = 1048580 bytes, so even the smallest view
    // leaves a mebibyte for headers.
    EXPECT_EQ(orthophotolimit(1, 1), (std::size_t(1) << 20) + 4);
}

TEST_F(Orthophoto, NothingIsAskedWithoutAWayToZone35)
{
    // The box is an ordinary one, so the system number alone has to stop the run, before any
    // connection is made. The leftover bitmap is cleared here too.
    for (const int32_t system : {-1, k3of1970, 14}) {
        bitmap = solid(4, 4, Qt::red);
        EXPECT_FALSE(run(system, 300000, 4700000, 300100, 4700100, 10, 10)) << system;
        EXPECT_TRUE(bitmap.isNull()) << system;
    }
    EXPECT_TRUE(server.heads().empty());
}

TEST_F(Orthophoto, NothingIsAskedWithoutAServiceAddress)
{
    net::hosts().orthophoto.clear();
    EXPECT_FALSE(run(utm35, 500000, 4810000, 500300, 4810200, 30, 20));
    EXPECT_TRUE(server.heads().empty());
}

// A map whose system reaches zone 35 without changing a coordinate: each pixel
// of the view must come from the photo pixel that lies at the same place.
TEST_F(Orthophoto, ResamplingTakesEachPixelFromItsPlaceInThePhoto)
{
    // The corners are pixel centres, so 40 columns span 39 steps and 26 rows span 25: 390 / 39 =
    // 10 m and 300 / 25 = 12 m.
    constexpr int w = 40, h = 26;
    const std::string photo = jpeg(patterned(w, h));
    server.push(image(photo));

    // 10 m by 12 m pixels, no photo row exactly halfway between two; the
    // request is a tenth of the height taller at each side.
    ASSERT_TRUE(run(utm35of2005, 300000, 4700000, 300390, 4700300, w, h));

    // The 300 m height grows by 30 m at the top and the bottom, to 360 m, while the width and the
    // pixel counts stay. The photo's rows therefore do not match the view's.
    EXPECT_EQ(server.requestlines(),
              std::vector<std::string>{requestline(2020, "300000.00,4699970.00,300390.00,4700330.00", w, h)});
    const QImage source = decoded(photo);
    ASSERT_EQ(bitmap.size(), QSize(w, h));
    for (int m = 0; m < h; ++m) {
        // Row 0 lies 30 m below the photo's top: 30 x 25 / 360 = 2.08, so photo row 2. Row 1 gives
        // 42 x 25 / 360 = 2.92, so photo row 3.
        const double north = 4700300.0 - 12.0 * m;
        // Photo row 0 is the north edge of the request, row h - 1 its south edge.
        const int row = int(std::lround((4700330.0 - north) * (h - 1) / 360.0));
        for (int i = 0; i < w; ++i)
            ASSERT_EQ(bitmap.pixelColor(i, m), source.pixelColor(i, row)) << "row " << m << " column " << i;
    }
    // A window opens even for a small image, but its range is 0.
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].caption, "Трансформация на растера"_w);
    EXPECT_EQ(progress[0].range, 0);
}

TEST_F(Orthophoto, ResamplingLeavesWhiteWhatThePhotoDoesNotCover)
{
    // Zone 34 is turned against zone 35 by some 4 degrees: the wide, low view
    // sticks out of the photo's box at two corners.
    server.push(image(jpeg(solid(60, 12, QColor(0, 0, 128)))));

    ASSERT_TRUE(run(8, 700000, 4650000, 760000, 4656000, 60, 12));

    ASSERT_EQ(bitmap.size(), QSize(60, 12));
    const QColor white(Qt::white);
    // The two uncovered corners lie on one diagonal and must be white. The covered pixels are just
    // tested for not being white, since JPEG may shift the dark blue a little.
    EXPECT_EQ(bitmap.pixelColor(0, 0), white);
    EXPECT_EQ(bitmap.pixelColor(59, 11), white);
    EXPECT_NE(bitmap.pixelColor(0, 11), white);
    EXPECT_NE(bitmap.pixelColor(59, 0), white);
    EXPECT_NE(bitmap.pixelColor(30, 6), white);
}

TEST_F(Orthophoto, AbortFlagDuringResamplingLeavesNoImage)
{
    server.push(image(jpeg(patterned(200, 150))));
    // The flag goes up at the first of three steps, and the count stays at 1: the work stops there
    // and hands over no half-finished image.
    raiseonstep = true;

    EXPECT_FALSE(run(utm35of2005, 300000, 4700000, 302000, 4701500, 200, 150));

    EXPECT_TRUE(bitmap.isNull());
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].caption, "Трансформация на растера"_w);
    EXPECT_EQ(progress[0].range, 3);
    EXPECT_EQ(progress[0].steps, 1);
}

// The same result as with the abort variable, but here the stop comes through the pump and the
// canvas's own flag.
TEST_F(Orthophoto, EscDuringResamplingLeavesNoImage)
{
    server.push(image(jpeg(patterned(200, 150))));
    tescpump esc(canvas);
    setmessagepump(&esc);

    EXPECT_FALSE(run(utm35of2005, 300000, 4700000, 302000, 4701500, 200, 150));

    EXPECT_TRUE(bitmap.isNull());
    EXPECT_TRUE(canvas.abortflag());
}

// Stopped after one of the two merge steps. The first year's image is complete by then, but a
// partly merged one must not be shown, so the bitmap ends up null.
TEST_F(Orthophoto, AbortDuringMergeLeavesNoImage)
{
    server.push(image(jpeg(solid(200, 100, Qt::white))));
    server.push(image(jpeg(solid(200, 100, Qt::black))));
    raiseonstep = true;

    EXPECT_FALSE(run(utm35, 300000, 4750000, 302000, 4810000, 200, 100));

    EXPECT_TRUE(bitmap.isNull());
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].steps, 1);
}

} // namespace
