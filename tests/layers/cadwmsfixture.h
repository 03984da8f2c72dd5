// A stand-in for the cadastre WMS in tests and benchmarks: parcels given in
// the service's own coordinates, served for the box of each GetMap request as
// SVG outlines in pixels of the requested size and as UTF-grid records with
// their label points, the way the service answers. Only parcels meeting the
// box are served.
#pragma once

#include "tests/platform/net/poolserver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace cadwmstest
{

struct tpt {
    double x, y;
};

struct tfixtureparcel {
    std::vector<std::vector<tpt>> rings; // the service's coordinates
    // The record's fields (UTF-8 texts); no record when ekatte is empty.
    std::string ekatte;
    int region = 0, property = 0;
    std::string propertytype, purposetype, usage;
    double area = 0;
    tpt label{0, 0};
    // Drawn in a filled group: no outline is read from it.
    bool filled = false;
};

inline std::string number(double v, const char *format = "%.3f")
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// The value of a query parameter of the request, %2C decoded.
inline std::string parameter(const std::string &request, const std::string &name)
{
    const size_t at = request.find("&" + name + "=");
    if (at == std::string::npos)
        return {};
    const size_t from = at + name.size() + 2;
    const size_t to = request.find_first_of("& ", from);
    std::string value = request.substr(from, to == std::string::npos ? std::string::npos : to - from);
    for (size_t p; (p = value.find("%2C")) != std::string::npos;)
        value.replace(p, 3, ",");
    return value;
}

struct tbox {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

inline bool parsebox(const std::string &text, tbox &box)
{
    return std::sscanf(text.c_str(), "%lf,%lf,%lf,%lf", &box.x1, &box.y1, &box.x2, &box.y2) == 4;
}

class tservice
{
  public:
    explicit tservice(std::vector<tfixtureparcel> parcels) : parcels_(std::move(parcels)) {}

    bool meets(const tfixtureparcel &p, const tbox &b) const
    {
        double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
        for (const auto &ring : p.rings)
            for (const tpt &q : ring) {
                minx = std::min(minx, q.x), maxx = std::max(maxx, q.x);
                miny = std::min(miny, q.y), maxy = std::max(maxy, q.y);
            }
        return minx <= b.x2 && maxx >= b.x1 && miny <= b.y2 && maxy >= b.y1;
    }

    // Pixel x grows east from the box's west edge, pixel y south from its north edge.
    std::string svg(const tbox &b, int width, int height) const
    {
        std::string plain, filled;
        for (const tfixtureparcel &p : parcels_) {
            if (!meets(p, b))
                continue;
            std::string d;
            for (const auto &ring : p.rings) {
                for (size_t i = 0; i < ring.size(); ++i) {
                    const double px = (ring[i].x - b.x1) * (width - 1) / (b.x2 - b.x1);
                    const double py = (ring[i].y - b.y2) * (height - 1) / (b.y1 - b.y2);
                    d += (i == 0 ? (d.empty() ? "M" : "M") : "L") + number(px, "%.4f") + " " +
                         number(py, "%.4f") + " ";
                }
                d += "Z ";
            }
            d.pop_back();
            (p.filled ? filled : plain) += "<path d=\"" + d + "\"/>\n";
        }
        return "<?xml version=\"1.0\" standalone=\"no\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
               "width=\"" +
               std::to_string(width) + "\" height=\"" + std::to_string(height) +
               "\">\n<g id=\"wms_cad_immovable\">\n<defs>\n<clipPath id=\"c\">\n<path d=\"M0 0 L1 0 L1 1 "
               "Z\"/>\n"
               "</clipPath>\n</defs>\n<g stroke=\"#000\" fill=\"none\">\n" +
               plain + "<path d=\"M0 0 Q 5 5 10 0\"/>\n<g fill=\"#ccc\">\n" + filled + "</g>\n</g>\n</svg>\n";
    }

    std::string grid(const tbox &b) const
    {
        std::string data;
        int key = 0;
        for (const tfixtureparcel &p : parcels_) {
            if (p.ekatte.empty() || !meets(p, b))
                continue;
            data += std::string(data.empty() ? "" : ",") + "\"" + std::to_string(++key) +
                    "\":{\"ekatte\":\"" + p.ekatte + "\",\"cadregion\":" + std::to_string(p.region) +
                    ",\"cadimmovable\":" + std::to_string(p.property) + ",\"propertytype\":\"" +
                    p.propertytype + "\",\"purposetype\":\"" + p.purposetype + "\",\"rn_usagetype\":\"" +
                    p.usage + "\",\"immarea\":" + number(p.area, "%.2f") + ",\"xc\":" + number(p.label.x) +
                    ",\"yc\":" + number(p.label.y) + "}";
        }
        return "{\"grid\":[\"  \",\"  \"],\n\"keys\":[\"\"],\n\"data\":{" + data + "}}";
    }

    // The answer to one request: the HTTP request line, or the relay's line.
    std::string body(const std::string &request, bool &ok) const
    {
        tbox b;
        ok = parsebox(parameter(request, "BBOX"), b) && b.x2 > b.x1 && b.y2 > b.y1;
        if (!ok)
            return "<ServiceExceptionReport/>";
        const std::string format = parameter(request, "FORMAT");
        if (format.find("utfgrid") != std::string::npos)
            return grid(b);
        return svg(b, std::atoi(parameter(request, "WIDTH").c_str()),
                   std::atoi(parameter(request, "HEIGHT").c_str()));
    }

    testnet::exchange http(const std::string &request, std::chrono::milliseconds delay = {}) const
    {
        bool ok = false;
        const std::string text = body(testnet::requestline(request), ok);
        return {testnet::exchange::answer, testnet::httpanswer(ok ? 200 : 400, "text/plain", text), delay};
    }

    testnet::exchange relay(const std::string &line) const
    {
        bool ok = false;
        return {testnet::exchange::answer, body(line + " ", ok)};
    }

  private:
    std::vector<tfixtureparcel> parcels_;
};

// The address setting of the parcel service behind the proxy at base.
inline std::string parcelurl(const std::string &base)
{
    return base + "/Proxy.ashx?url=http://wms:8080/geoserver/GCCA_wms_immovable/wms?service=wms&";
}

} // namespace cadwmstest
