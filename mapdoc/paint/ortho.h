// The orthophoto under a map: the aerial photograph of the view, fetched from
// the orthophoto web map service (UTM zone 35, one layer per survey year),
// completed from a second year where the first has no coverage and resampled
// into the map's own coordinate system.
#pragma once

#include "foundation/geometry.h"
#include "platform/net/net.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class tafile;
class tprogress;
class trealcanvas;

// What the orthophoto needs of the program: the request's limits (the request
// blocks the paint) and the progress windows of the merge and the resampling.
struct torthocontext {
    net::Options request = defaultrequest();
    // Makes a progress window; without one the work runs unseen.
    std::function<std::unique_ptr<tprogress>()> progress;

    void reset() { *this = torthocontext{}; }
    static net::Options defaultrequest();
};
// The one program-wide instance; a test resets it.
torthocontext &orthocontext();

// The GetMap address of the layer of that year for the box (UTM zone 35:
// minimum easting, minimum northing, maximum easting, maximum northing) at
// the given size, on the service's base address.
std::string orthophotoaddress(const std::string &base, double minx, double miny, double maxx, double maxy,
                              int32_t width, int32_t height, int32_t year);

// Fetches and decodes the image into bitmap, a 24-bit image; false, with
// bitmap null, when the request or the decoding fails. The base address is
// the setting net::hosts().orthophoto. While the service has not answered,
// cancelled is asked every few milliseconds (it may let events through);
// true ends the request. An answer larger than any JPEG of the size asked
// for is refused.
bool getorthophoto(double minx, double miny, double maxx, double maxy, int32_t width, int32_t height,
                   QImage &bitmap, int32_t year, const std::function<bool()> &cancelled = {});

// The most bytes a JPEG of width x height pixels is taken to need.
std::size_t orthophotolimit(int32_t width, int32_t height);

// The orthophoto of the view (map units relative to the map's origin; Top is
// the smaller y) at width x height pixels, north up, in the map's coordinate
// system. True when bitmap holds the image; otherwise bitmap is null. year
// receives the survey year chosen for the view (the map's orthophoto year),
// also when the request then fails. Stops, with no image, when the abort
// flag is set or the canvas reports an abort, also while a request waits:
// the events are let through meanwhile, so Esc and a new view are seen.
bool orthophoto(tafile &map, const bool &abort, trealcanvas &canvas, QImage &bitmap, int32_t width,
                int32_t height, const tfloatrect &view, int32_t &year);
