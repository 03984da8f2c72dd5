/*
 * Asks a web map service for the protected sites inside a box and turns the JSON answer into zones
 * in map coordinates, which are then painted or measured against contours. One fetch goes from box
 * to query address, to request, to parsed features, to zones in a list keyed by site code;
 * painting and the checks share that path and differ in how they treat failures. A painted layer
 * keeps what arrived and shows failed requests to the user, while the service object for the
 * checks returns sites after a complete fetch and nothing otherwise. The request options and the
 * note that the missing address was told live in one shared context, and a flag common to all
 * layers keeps painting from re-entering itself. Each zone needs its points before its label,
 * bounds and cached polygons can be worked out.
 */
#include "layers/natura.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/fill.h"
#include "foundation/pointbuf.h"
#include "foundation/realcanvas.h"
#include "foundation/strutil.h"
#include "geodesy/cstransform.h"
#include "geodesy/csystem.h"
#include "geodesy/projection.h"
#include "geodesy/transtable.h"
#include "layers/json.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/edit/overlap.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/services/shellsvc.h"
#include "mapdoc/elements/texts.h"
#include "project/checks/naturacheck.h"

#include <polyclipping/clipper.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

using namespace std::chrono_literals;

namespace
{

// Begins with a slash, so naturaqueryaddress strips trailing slashes from the host before joining
// the two; the layer number follows straight after the last one.
constexpr std::string_view servicepath = "/arcgis/rest/services/NaturaPublic/ProtectedSitePublic/MapServer/";
constexpr std::string_view queryrest =
    "&geometryType=esriGeometryEnvelope&spatialRel=esriSpatialRelEnvelopeIntersects"
    "&outFields=*&returnGeometry=true&f=json&returnIdsOnly=false";
// The overlap is measured on integer coordinates of a ten-thousandth of a map unit.
constexpr double overlapscale = 1e4;

float textheight50()
{
    return texttypes()[naturatexttype].style.sheight;
}

// Millimetres of paper to map units: 0.2 mm at a scale of 5000 is 0.2 * 5000 / 1000 = 1 map unit.
double mmtomap(float mm)
{
    return double(mm) * mapscale() / 1000;
}

// Fixed notation keeps an exponent out of the query text. A number too long for the buffer would
// be cut by snprintf, not written past its end.
std::string fixed10(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.10f", value);
    return text;
}

// A number's JSON text as a double; false for a text that is none.
bool numberof(const TJSONbase *node, double &value)
{
    if (!node)
        return false;
    const std::string text = trimblanks(node->Text());
    if (text.empty())
        return false;
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The whole text must be the number: "12.5x" stops strtod early and fails, and "inf" or an
    // overflowing "1e999" is turned down by isfinite. The value may have been written even when
    // the result is false.
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// Strings are narrowed from UTF-16 and integers written as plain digits; other kinds fall back on
// the node's own text. A site code sent as a number therefore still gives a usable key.
std::string valuetext(const TJSONbase &node)
{
    const TJSONvalue value = node.GetValue();
    if (const auto *s = std::get_if<std::u16string>(&value))
        return jsonnarrow(*s);
    if (const auto *i = std::get_if<std::int64_t>(&value))
        return IntToText64(*i);
    return node.Text();
}

// Web Mercator to the owner's system, relative to its origin: through
// latitude and longitude to the UTM zone of the longitude, and on to the
// owner's system where the table converts from that zone.
bool mercatortomap(const tafile *owner, double mx, double my, tfloatpoint &point)
{
    const tgeodegrees geo = mercatortogeo({mx, my});
    // A point off the globe is no point of a site.
    if (!std::isfinite(geo.lat) || !std::isfinite(geo.lon) || std::fabs(geo.lon) > 180)
        return false;
    int32_t zone = 0;
    // The zone goes in as 0 and comes back as the one the longitude falls in: 23.3 degrees east
    // gives 34, 25 gives 35.
    tnortheast utm = ellipsoid(ellwgs84).toutm(numberingutm, zone, geo, 0.9996);
    const int32_t target = owner ? owner->csystem : csundefined;
    if (zone == 34 || zone == 35) {
        const int32_t source = zone == 34 ? csutm34 : csutm35;
        // Without a usable table cell, or when the map already is in the source system, the UTM
        // coordinates go on unchanged. A conversion that is attempted and fails rejects the point
        // instead.
        const tcstransform *entry = source == target ? nullptr : transtables().cell(source, target);
        if (entry && entry->canconvert()) {
            tnortheast converted;
            if (!entry->apply(utm, converted))
                return false;
            utm = converted;
        }
    }
    // The origin is taken off in double, before narrowing. A float near 4700123.4 moves in steps
    // of 0.5, while the same northing relative to an origin of 4700000 is 123.4 and keeps its
    // fraction.
    const double x = utm.e - (owner ? owner->originx : 0);
    const double y = utm.n - (owner ? owner->originy : 0);
    // Tested after narrowing, because a finite double can still be too large for a float.
    if (!std::isfinite(float(x)) || !std::isfinite(float(y)))
        return false;
    point = {float(x), float(y)};
    return true;
}

// The rings of a feature's geometry into the zone; false when they cannot be read.
bool readrings(TJSONbase &feature, tnaturazone &zone)
{
    TJSONbase *geometry = feature.GetField(u"geometry");
    TJSONbase *rings = geometry ? geometry->GetField(u"rings") : nullptr;
    if (!rings || rings->Kind() != jslist)
        return false;
    // The first pass checks that every ring is a list and counts the points, so the second pass
    // can use the rings unchecked and the points are stored without reallocation.
    size_t total = 0;
    for (int32_t r = 0; r < rings->Count(); ++r) {
        TJSONbase *ring = rings->GetChild(r);
        if (!ring || ring->Kind() != jslist)
            return false;
        total += size_t(ring->Count());
    }
    zone.ringstarts.reserve(size_t(rings->Count()));
    zone.points.reserve(total);
    for (int32_t r = 0; r < rings->Count(); ++r) {
        TJSONbase *ring = rings->GetChild(r);
        // Rings lie one after another in a single array, each known by its start: rings of 5 and 4
        // points give the starts 0 and 5. A failure further on leaves the zone half filled, so the
        // caller must discard it.
        zone.ringstarts.push_back(int32_t(zone.points.size()));
        for (int32_t i = 0; i < ring->Count(); ++i) {
            TJSONbase *pair = ring->GetChild(i);
            double mx = 0, my = 0;
            tfloatpoint p;
            // A point that cannot be had would become a made-up vertex and
            // change the zone's shape: the feature is left out instead.
            if (!pair || pair->Kind() != jslist || !numberof(pair->GetChild(0), mx) ||
                !numberof(pair->GetChild(1), my) || !mercatortomap(zone.owner, mx, my, p))
                return false;
            zone.points.push_back(p);
        }
    }
    return true;
}

// The crossing rule of point location for one edge: 0 when the point lies on
// it, 1 when the edge toggles the inside flag, -1 when it changes nothing.
int32_t classifyedge(const tfloatpoint &a, const tfloatpoint &b, float px, float py)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    // The cross product is positive when the point lies left of the direction a to b. For the edge
    // (0,0) to (0,10), the point (-1,5) gives 10 and toggles, while (1,5) gives -10 and changes
    // nothing.
    const double c = dx * (double(py) - a.y) - dy * (double(px) - a.x);
    if (c == 0) {
        // On the edge's line the dot product tells whether the point is behind the start, and the
        // squared distances whether it is past the end; no square root is needed.
        const double vx = double(px) - a.x, vy = double(py) - a.y;
        if (vx * dx + vy * dy < 0)
            return -1; // behind the start
        if (vx * vx + vy * vy > dx * dx + dy * dy)
            return -1; // beyond the end
        return 0;      // at the start, at the end or between
    }
    // The lower end is excluded and the upper end included, so a vertex shared by two rising edges
    // counts once and a horizontal edge never toggles. Making both comparisons strict or both
    // inclusive would break the parity at vertices.
    if (c > 0 && a.y < py && py <= b.y)
        return 1;
    if (c < 0 && b.y < py && py <= a.y)
        return 1;
    return -1;
}

tfillstyle naturafill(int32_t kind)
{
    tfillstyle style;
    defaultfillstyle(style);
    // Takes effect in tnaturazone::fill, which passes it to tintcolor to get the colour really
    // painted.
    style.percent = 40;
    if (kind == 1) {
        style.kind = ftCrossHatch;
        style.angle = 45;
        style.penwidth = 0.1f;
        style.spacing = 2.0f;
        style.colour = naturacolour1;
    } else {
        style.kind = ftFill;
        style.colour = naturacolour2;
    }
    return style;
}

// Set while a layer paints: the message box of a failed request runs an
// event loop, and a repaint that arrives through it must not ask again.
bool painting = false;

// Clears the flag on every way out of paint, early returns and exceptions included. It does not
// nest: the destructor sets false whatever the flag was before, so it may be created only after
// painting was found false.
class tpaintguard
{
  public:
    tpaintguard() { painting = true; }
    ~tpaintguard() { painting = false; }
    tpaintguard(const tpaintguard &) = delete;
    tpaintguard &operator=(const tpaintguard &) = delete;
};

} // namespace

// The limits apply to one request, and fetchlayers makes two in turn, so a slow service can hold a
// paint for both. The body limit is 64 * 2^20 = 67108864 bytes.
net::Options tnaturacontext::defaultrequest()
{
    net::Options options;
    options.connecttimeout = 10s;
    options.totaltimeout = 30s;
    options.maxbody = std::size_t(64) << 20;
    return options;
}

// Built on first use and then shared by all callers, so a change to the request options affects
// every later request.
tnaturacontext &naturacontext()
{
    static tnaturacontext instance;
    return instance;
}

// Zones

tnaturazone::tnaturazone(tafile *owner, int32_t kind) : kind(kind), owner(owner) {}

tnaturazone::~tnaturazone() = default;

// A ring ends where the next one starts, the last at the end of the points: starts 0 and 5 with 9
// points give lengths 5 and 4. The index must be below ringcount(); it is not checked here.
int32_t tnaturazone::ringlength(int32_t ring) const
{
    const size_t next = size_t(ring) + 1;
    const int32_t end = next < ringstarts.size() ? ringstarts[next] : int32_t(points.size());
    return end - ringstarts[size_t(ring)];
}

// Both kinds get the same colour here; the longer overload tells them apart.
void tnaturazone::draw(const bool &abort, trealcanvas &canvas)
{
    draw(abort, canvas, 0.2f, naturacolour2, naturacolour2);
}

void tnaturazone::drawlabels(const bool &abort, trealcanvas &canvas)
{
    drawlabels(abort, canvas, 0.2f, naturacolour2, naturacolour2);
}

// The pen width is in millimetres of paper. No closing line is added, so an outline is drawn shut
// when its ring repeats the first point at the end. The labels are drawn with the outline, after
// it.
void tnaturazone::draw(const bool &abort, trealcanvas &canvas, float penwidth, tcolor colour1, tcolor colour2)
{
    canvas.setpenwidth(mmtomap(penwidth));
    canvas.setcolor(kind == 1 ? colour1 : colour2);
    for (int32_t r = 0; r < ringcount() && !abort; ++r) {
        const int32_t first = ringstart(r), n = ringlength(r);
        if (n <= 0)
            continue;
        canvas.moveto(points[size_t(first)].x, points[size_t(first)].y);
        for (int32_t i = 1; i < n; ++i)
            canvas.lineto(points[size_t(first + i)].x, points[size_t(first + i)].y);
    }
    drawlabels(abort, canvas, penwidth, colour1, colour2);
}

// The code stands at the label point and the name 1.3 text heights below it: with a height of 10,
// the name is 13 map units lower.
void tnaturazone::drawlabels(const bool &abort, trealcanvas &canvas, float, tcolor colour1, tcolor colour2)
{
    const tcolor colour = kind == 1 ? colour1 : colour2;
    drawtextat(abort, canvas, naturatexttype, defaultplacement, labelx, labely, 0, 0, sitecode, colour);
    drawtextat(abort, canvas, naturatexttype, defaultplacement, labelx, labely - 1.3f * textheight50(), 0, 0,
               sitename, colour);
}

// Gives 1 inside, 0 on an edge and -1 outside. The bounds must be up to date, as they reject far
// points first; the negated test also rejects a NaN coordinate. One flag runs through all rings,
// so a point in a hole is toggled by the outer ring and again by the hole, and ends up outside.
int32_t tnaturazone::pointin(float x, float y) const
{
    if (points.size() < 2 ||
        !(x >= bounds.Left && x <= bounds.Right && y >= bounds.Top && y <= bounds.Bottom))
        return -1;
    bool inside = false;
    for (int32_t r = 0; r < ringcount(); ++r) {
        const int32_t first = ringstart(r), n = ringlength(r);
        for (int32_t i = 0; i < n; ++i) {
            // Each ring closes on its own first point.
            const tfloatpoint &a = points[size_t(first + i)];
            const tfloatpoint &b = points[size_t(first + (i + 1) % n)];
            // A ring that repeats its first point yields an edge of zero length, which has no
            // direction to classify; edges up to 0.001 map units are passed over with it.
            if (std::fabs(double(b.x) - a.x) + std::fabs(double(b.y) - a.y) <= 0.001)
                continue;
            const int32_t edge = classifyedge(a, b, x, y);
            if (edge == 0)
                return 0;
            if (edge > 0)
                inside = !inside;
        }
    }
    return inside ? 1 : -1;
}

// Starts from the first point so that no earlier box is carried over; with no points the bounds
// stay as they were. The labels are not counted in.
void tnaturazone::calcbounds()
{
    if (points.empty())
        return;
    bounds.init(points[0].x, points[0].y, points[0].x, points[0].y);
    for (const tfloatpoint &p : points)
        bounds.extend(p.x, p.y);
}

// The label goes 1.2 text heights above the centre of gravity. Every edge contributes the
// trapezoid between itself and the lowest y, eastward edges adding and westward ones subtracting.
// For the square (0,0), (0,10), (10,10), (10,0) the top edge has area 100 and centre (5,5), and
// the others have none. An empty zone goes to collectionerror, so ReadNaturaFeature tests for
// points first.
void tnaturazone::calclabel()
{
    if (points.empty())
        collectionerror();
    // Measuring from the lowest x and y keeps the products small and the trapezoid heights from
    // going negative.
    double minx = points[0].x, miny = points[0].y;
    for (const tfloatpoint &p : points) {
        minx = std::min(minx, double(p.x));
        miny = std::min(miny, double(p.y));
    }
    double cx = 0, cy = 0, sum = 0;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const double x1 = points[i].x - minx, y1 = points[i].y - miny;
        const double x2 = points[(i + 1) % n].x - minx, y2 = points[(i + 1) % n].y - miny;
        const double a = (x2 - x1) * (y1 + y2) / 2;
        if (a == 0)
            continue;
        // The trapezoid is split into a rectangle of height y1 and a triangle above or below it;
        // their centres are weighted by signed area, so a falling edge simply gets a negative
        // triangle.
        const double rect = (x2 - x1) * y1, tri = (x2 - x1) * (y2 - y1) / 2;
        const double tx = (rect * (x1 + x2) / 2 + tri * (x1 + 2 * x2) / 3) / a;
        const double ty = (rect * y1 / 2 + tri * (2 * y1 + y2) / 3) / a;
        const double next = sum + a;
        // The running centre is a weighted mean divided by the area so far. While that area is
        // almost zero the division would throw the centre far away, so the centre is left alone
        // and just the sum moves on.
        if (std::fabs(next) > 0.0001) {
            cx = (cx * sum + tx * a) / next;
            cy = (cy * sum + ty * a) / next;
        }
        sum = next;
    }
    labelx = float(cx + minx);
    labely = float(cy + miny + 1.2 * textheight50());
}

// Built on the first call and kept, for both fill and overlaparea. Points changed after that call
// would not show up in it.
tcollection &tnaturazone::polygons()
{
    if (polygons_)
        return *polygons_;
    auto made = std::make_unique<tcollection>(std::max(ringcount(), 1), 4);
    for (int32_t r = 0; r < ringcount(); ++r) {
        const int32_t first = ringstart(r);
        int32_t n = ringlength(r);
        // Repeated closing points are dropped before closering closes the ring itself: a square
        // sent as 5 points is copied as 4. The buffers are filled from index 1.
        while (n > 1 && points[size_t(first + n - 1)].x == points[size_t(first)].x &&
               points[size_t(first + n - 1)].y == points[size_t(first)].y)
            --n;
        auto ring = std::make_unique<tpointbuf>(n + 1);
        for (int32_t i = 0; i < n; ++i) {
            ring->x()[i + 1] = points[size_t(first + i)].x;
            ring->y()[i + 1] = points[size_t(first + i)].y;
        }
        ring->setcount(n);
        ring->closering();
        ring->calcarea();
        // The ring is released after the insertion, so it is still freed if insert throws.
        made->insert(ring.get());
        ring.release();
    }
    polygons_ = std::move(made);
    return *polygons_;
}

// True when some overlap is left, with its size in square map units. The minimum is applied to
// each piece and not to the total, so many small slivers do not add up to an overlap. The contour
// is not left untouched: its bounds, and an area of 0, are recalculated.
bool tnaturazone::overlaparea(tcontour &contour, double minimum, double &area)
{
    area = 0;
    try {
        if (contour.area == 0)
            contour.calcarea();
        contour.calcbounds();
        if (!contour.bounds.intersects(bounds))
            return false;
        std::unique_ptr<tcollection> rings;
        if (!contour.makepolygons(rings) || !rings)
            return false;
        simplifyrings(*rings, 0.001f);
        for (int32_t i = 0; i < rings->count(); ++i)
            rings->at<tpointbuf>(i)->calcarea();
        ClipperLib::Clipper clipper;
        // The 4 is the number of decimals kept in the integer paths and must agree with
        // overlapscale, here and for the zone's rings below.
        clipper.AddPaths(ringstopaths(*rings, 4), ClipperLib::ptSubject, true);
        const tcollection &own = polygons();
        ClipperLib::Paths zonepaths;
        for (int32_t i = 0; i < own.count(); ++i)
            zonepaths.push_back(ringtopath(*own.at<tpointbuf>(i), 4));
        clipper.AddPaths(zonepaths, ClipperLib::ptClip, true);
        ClipperLib::Paths pieces;
        // The contour's cut-outs run against its ring (non-zero); the zone's
        // rings all run one way, so even-odd makes parts add and holes subtract.
        clipper.Execute(ClipperLib::ctIntersection, pieces, ClipperLib::pftNonZero, ClipperLib::pftEvenOdd);
        for (const ClipperLib::Path &piece : pieces) {
            // A piece of 100 by 100 map units measures 10^12 in scaled coordinates, and dividing
            // by 10^8 gives 10000. The sign is kept in the sum, because Clipper returns holes with
            // negative area.
            const double a = ClipperLib::Area(piece) / (overlapscale * overlapscale);
            if (std::fabs(a) > minimum)
                area += a;
        }
    } catch (const std::exception &) {
        // An error gives the same answer as no overlap, whatever had been added up by then.
        area = 0;
        return false;
    }
    return area > 0;
}

// Works on a copy, so the caller's style keeps its full colour.
void tnaturazone::fill(const bool &abort, trealcanvas &canvas, const tfillstyle &style)
{
    tfillstyle pale = style;
    pale.colour = tintcolor(style.colour, style.percent);
    fillpolygons(polygons(), abort, canvas, pale);
}

// The list

int32_t tnaturazonelist::compare(const void *key1, const void *key2) const
{
    const auto &a = *static_cast<const std::string *>(key1);
    const auto &b = *static_cast<const std::string *>(key2);
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The address of the zone's own string is handed out, and compare casts it back to std::string, so
// the two must change together. The code must not be altered while the zone is in the list.
const void *tnaturazonelist::itemkey(tbaseobj *item) const
{
    return &static_cast<tnaturazone *>(item)->sitecode;
}

// Distance is measured to the label point, not to the outline. The limit itself is excluded and
// the first of equally near zones wins; without a hit the zone is null and the distance equals the
// limit.
bool tnaturazonelist::nearest(float x, float y, float maxdistance, tnaturazone *&zone, float &distance) const
{
    zone = nullptr;
    distance = maxdistance;
    for (int32_t i = 0; i < count(); ++i) {
        tnaturazone *z = this->zone(i);
        const float d = float(std::hypot(double(z->labelx) - x, double(z->labely) - y));
        if (d < distance) {
            distance = d;
            zone = z;
        }
    }
    return zone != nullptr;
}

// Requests

bool naturaqueryaddress(const tafile &map, const tfloatrect &box, int32_t layer, std::string &address,
                        std::string &error)
{
    std::string host = net::hosts().natura;
    if (host.empty()) {
        error = "не е зададен адрес на услугата НАТУРА 2000 (naturahost)"_w;
        return false;
    }
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    if (host.find("://") == std::string::npos)
        host = "https://" + host;
    // The box is relative to the map's origin, which is added back before conversion, the reverse
    // of mercatortomap. The corners go out in the order smallest x and y, then largest, as an
    // envelope needs.
    const tmapxy corners[2] = {{box.Left + map.originx, box.Top + map.originy},
                               {box.Right + map.originx, box.Bottom + map.originy}};
    std::string geometry;
    for (const tmapxy &corner : corners) {
        const tgeodegrees geo = towgs84(map.csystem, corner);
        // Latitude and longitude both exactly 0 are taken as the sign that the map's system could
        // not be converted.
        if (geo.lat == 0 && geo.lon == 0) {
            error = "координатите на картата не могат да се преобразуват в WGS84"_w;
            return false;
        }
        const tmapxy m = geotomercator(geo);
        if (!geometry.empty())
            geometry += "%2C";
        geometry += fixed10(m.x) + "%2C" + fixed10(m.y);
    }
    address = host;
    address += servicepath;
    address += std::to_string(layer) + "/query?&geometry=" + geometry;
    address += queryrest;
    return true;
}

// With mode 1 and a stream, the body goes to the stream and the text is left alone; otherwise the
// body goes to the text. On failure the text holds the reason in either mode.
bool HttpGetStream(const std::string &address, std::stringstream *stream, std::string &text, int32_t mode)
{
    net::Response answer = net::get(address, naturacontext().request);
    if (!answer.ok) {
        text = answer.error;
        return false;
    }
    if (mode == 1 && stream)
        stream->str(std::move(answer.body));
    else
        text = std::move(answer.body);
    return true;
}

// The result is null unless the call succeeds, including when it held an earlier answer.
bool QueryNaturaSites(const tafile &map, const tfloatrect &box, int32_t layer,
                      std::unique_ptr<std::stringstream> &result, std::string &error)
{
    result.reset();
    std::string address;
    if (!naturaqueryaddress(map, box, layer, address, error))
        return false;
    auto stream = std::make_unique<std::stringstream>();
    std::string text;
    if (!HttpGetStream(address, stream.get(), text, 1)) {
        error = text;
        return false;
    }
    result = std::move(stream);
    return true;
}

void ReadNaturaFeature(tafile *owner, tnaturazonelist &list, TJSONbase *feature, int32_t kind)
{
    if (!feature)
        return;
    try {
        auto zone = std::make_unique<tnaturazone>(owner, kind);
        try {
            if (TJSONbase *attributes = feature->GetField(u"attributes")) {
                if (TJSONbase *code = attributes->GetField(u"SiteCode"))
                    zone->sitecode = valuetext(*code);
                if (TJSONbase *name = attributes->GetField(u"SiteNameBG"))
                    zone->sitename = name->Text();
                if (TJSONbase *type = attributes->GetField(u"SiteType"))
                    zone->sitetype = type->Text();
            }
        } catch (const std::exception &) {
            // The attributes read so far stay.
        }
        // A zone without a readable shape is dropped even if its attributes were read.
        if (!readrings(*feature, *zone) || zone->points.empty())
            return;
        zone->calclabel();
        zone->calcbounds();
        // The site code must be set by now, since it is the list's key. A negative index means the
        // list did not take the zone, which the unique_ptr then deletes.
        if (list.insert(zone.get()) >= 0)
            zone.release();
    } catch (const std::exception &) {
        // The feature is left out.
    }
}

// The layer

tnaturalayer::tnaturalayer(tafile *owner) : owner_(owner) {}

tnaturalayer::~tnaturalayer() = default;

// True only when both layers were read to the end. The old zones go first, so a failure never
// leaves those of another box, but zones read before the failure stay in the list.
bool tnaturalayer::fetchlayers(const bool &abort, const tfloatrect &box, bool quiet, std::string &error)
{
    zones_.disposeall();
    zones_.box = box;
    if (!owner_) {
        error = "няма карта"_w;
        return false;
    }
    bool complete = true;
    // Keeps the first reason; later failures do not overwrite it.
    const auto fail = [&](const std::string &text) {
        if (complete)
            error = text;
        complete = false;
    };
    for (int32_t kind = 1; kind <= 2; ++kind) {
        // Kind 1 is read from layer 3 of the service and kind 2 from layer 4.
        const int32_t layer = kind + 2;
        const std::string which = " (" + std::string("слой"_w) + " " + std::to_string(layer) + ")";
        std::unique_ptr<std::stringstream> stream;
        std::string text;
        if (!QueryNaturaSites(*owner_, box, layer, stream, text)) {
            if (!quiet)
                plainmessage(text);
            fail(text);
            // The other layer is still tried, so one failed request does not cost the zones of
            // both.
            continue;
        }
        std::unique_ptr<TJSONarray> top;
        try {
            stream->seekg(0);
            top = ParseStream(*stream);
        } catch (const std::exception &) {
            fail(std::string("отговорът на услугата НАТУРА 2000 не е JSON"_w) + which);
            return false;
        }
        // The answer's text can be large and is no longer needed once parsed, so it is freed
        // before the zones are built.
        stream.reset();
        TJSONbase *features = nullptr;
        if (top && top->Kind() == jsobject)
            features = top->GetField(u"features");
        if (!features) {
            // The service's own error document has no features either.
            fail(std::string("отговорът на услугата НАТУРА 2000 не съдържа обекти"_w) + which);
            continue;
        }
        if (features->Kind() != jslist) {
            fail(std::string("отговорът на услугата НАТУРА 2000 не съдържа обекти"_w) + which);
            return false;
        }
        for (int32_t i = 0; i < features->Count() && !abort; ++i)
            ReadNaturaFeature(owner_, zones_, features->GetChild(i), kind);
        if (abort)
            fail(std::string("прекъснато"_w));
    }
    return complete;
}

// The outcome is dropped on purpose of painting: whatever zones arrived are drawn. A failed
// request has already been shown; an answer that could not be used passes silently.
void tnaturalayer::fetch(const bool &abort, const tfloatrect &box)
{
    std::string error;
    fetchlayers(abort, box, false, error);
}

bool tnaturalayer::fetchall(const bool &abort, const tfloatrect &box, std::string &error)
{
    return fetchlayers(abort, box, true, error);
}

void tnaturalayer::paint(const bool &abort, trealcanvas &canvas)
{
    if (!shellsettings().natura2000draw || painting)
        return;
    // Must come after the test above. Created before it, the guard of a nested paint would clear
    // the flag on return while the outer paint was still running.
    tpaintguard guard;
    zones_.disposeall();
    // A service that is not set up paints nothing, like the orthophoto.
    if (net::hosts().natura.empty())
        return;
    try {
        const tfloatrect box = canvas.worldwindow();
        fetch(abort, box);
        canvas.rectoutline(box);
        // Either the caller's flag or the canvas itself can stop the drawing, and both are asked
        // before each zone.
        const auto stopped = [&] { return abort || canvas.aborted(); };
        for (int32_t i = 0; i < zones_.count() && !stopped(); ++i)
            zones_.zone(i)->draw(abort, canvas, naturapenwidth, naturacolour1, naturacolour2);
        for (int32_t i = 0; i < zones_.count() && !stopped(); ++i) {
            tnaturazone &zone = *zones_.zone(i);
            zone.fill(abort, canvas, naturafill(zone.kind));
        }
        // The fills have covered the first outlines and labels, so they are drawn once more on
        // top.
        for (int32_t i = 0; i < zones_.count() && !stopped(); ++i)
            zones_.zone(i)->draw(abort, canvas, naturapenwidth, naturacolour1, naturacolour2);
    } catch (const std::exception &) {
        // A failed paint leaves what it drew.
    }
}

// Registration

namespace
{

// Owns the layer, so the zones live as long as this object. Indexes run from 0 to count() - 1 and
// are passed on unchecked.
class tlayersites : public tnaturasites
{
  public:
    explicit tlayersites(std::unique_ptr<tnaturalayer> layer) : layer_(std::move(layer)) {}
    int32_t count() const override { return layer_->zones().count(); }
    int32_t kind(int32_t index) const override { return layer_->zones().zone(index)->kind; }
    std::string sitecode(int32_t index) const override { return layer_->zones().zone(index)->sitecode; }
    std::string sitename(int32_t index) const override { return layer_->zones().zone(index)->sitename; }
    bool overlaparea(int32_t index, tcontour &contour, double minimum, double &area) override
    {
        return layer_->zones().zone(index)->overlaparea(contour, minimum, area);
    }

  private:
    std::unique_ptr<tnaturalayer> layer_;
};

class tlayerservice : public tnaturaservice
{
  public:
    std::unique_ptr<tnaturasites> fetch(tafile &map, const tfloatrect &box, std::string &error) override
    {
        auto layer = std::make_unique<tnaturalayer>(&map);
        // The fetch takes its abort flag by reference; this one stays false, so a fetch for the
        // checks runs to its end.
        const bool never = false;
        // An incomplete fetch gives null and its zones are thrown away, so no check runs on part
        // of the sites.
        if (!layer->fetchall(never, box, error)) {
            // With no address set, the first call returns null with the reason and marks it as
            // told; later calls return null with an empty error until retell(). The exchange is
            // not reached while an address is set, so other errors are reported every time.
            if (net::hosts().natura.empty() && std::exchange(naturacontext().addresstold, true))
                error.clear();
            return nullptr;
        }
        return std::make_unique<tlayersites>(std::move(layer));
    }
    void retell() override { naturacontext().addresstold = false; }
};

} // namespace

void registernaturapainter()
{
    // The zones are fetched again on every paint, so the layer lives for one.
    layerpainters().natura2000 = [](tafile &map, const bool &abort, trealcanvas &canvas) {
        tnaturalayer layer(&map);
        layer.paint(abort, canvas);
    };
}

void registernaturaservice()
{
    // Static because the registry is given a bare pointer, which has to stay valid after this
    // function returns.
    static tlayerservice service;
    setnaturaservice(&service);
}
