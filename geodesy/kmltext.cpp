// KML names and coordinate lines.
#include "geodesy/kmltext.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "geodesy/cstransform.h"

std::string kmltext(std::string_view text)
{
    std::string out;
    for (const char c : cp1251::toutf8(text)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string kmlcoordinates(double lon, double lat)
{
    return " " + doubletostr(lon, 11, 10) + "," + doubletostr(lat, 11, 10) + ",1";
}

bool kmlpointline(int32_t csystem, tmapxy point, std::string &line)
{
    const tgeodegrees g = towgs84(csystem, point);
    // The conversion answers (0, 0) for what it cannot convert; no map of
    // the program lies there.
    if (g.lat == 0 && g.lon == 0)
        return false;
    line = kmlcoordinates(g.lon, g.lat);
    return true;
}
