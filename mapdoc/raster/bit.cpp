/*
 * Holds a raster's place on the map and converts between its pixels and map coordinates. Two
 * mappings live side by side: calcmapping() derives an axis-parallel one from the bounds, used by
 * pixeltomap() and maptopixel(), while fit() computes the coefficients read by affinemap() from
 * the reference points. Moving or scaling changes bounds, reference points and tiles together and
 * then renews the first mapping. The rotation fit reads that mapping, so it has to be current
 * beforehand.
 */
#include "mapdoc/raster/bit.h"

#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "geodesy/cstransform.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/raster/loadraster.h"
#include "mapdoc/raster/rasterio.h"

#include <cmath>
#include <ostream>

std::string withoutfolder(std::string_view name)
{
    // Either kind of slash ends the folder part; a name that ends in one gives an empty string.
    const std::size_t slash = name.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

void trefpoint::store(std::string &out) const
{
    // The order is the file format and has to match load(). The residuals are left out, as fit()
    // computes them anew.
    putint32(out, pixelx);
    putint32(out, pixely);
    putsingle(out, east);
    putsingle(out, north);
    putbyte(out, participates);
}

bool trefpoint::load(trasterin &in)
{
    pixelx = in.int32();
    pixely = in.int32();
    east = in.single();
    north = in.single();
    participates = in.byte();
    // Not part of the record; zero until the next fit.
    residualeast = residualnorth = 0;
    return in.ok();
}

trefpoint &trefpoints::add(const trefpoint &point)
{
    // Each point has its own allocation, so references to points stay valid while the list grows.
    points_.push_back(std::make_unique<trefpoint>(point));
    return *points_.back();
}

void trefpoints::removeat(int32_t index)
{
    // The index must lie between 0 and count() - 1. The point is destroyed, and pointers to it
    // with it.
    points_.erase(points_.begin() + index);
}

void trefpoints::store(std::string &out) const
{
    putint32(out, count());
    for (const auto &p : points_)
        p->store(out);
}

bool trefpoints::load(trasterin &in, tbit *raster)
{
    const int32_t n = in.int32();
    // The count comes from the input, so it is checked before reserve() asks for memory on its
    // word.
    if (n < 0 || !in.fits(static_cast<uint64_t>(n), trefpoint::storedsize))
        return false;
    // Read aside and swapped in at the end: a record that breaks off leaves the present points as
    // they were.
    std::vector<std::unique_ptr<trefpoint>> read;
    read.reserve(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        auto p = std::make_unique<trefpoint>();
        p->owner = raster;
        if (!p->load(in))
            return false;
        read.push_back(std::move(p));
    }
    points_ = std::move(read);
    return true;
}

void trefpoints::offset(float dx, float dy)
{
    for (const auto &p : points_) {
        p->east += dx;
        p->north += dy;
    }
}

void trefpoints::scale(float cx, float cy, float sx, float sy)
{
    for (const auto &p : points_) {
        // The centre stays in place: with cx = 100 and sx = 2 a point at 130 goes to 160.
        p->east = cx + (p->east - cx) * sx;
        p->north = cy + (p->north - cy) * sy;
    }
}

tbit::tbit(const tfloatrect &rect, tafile *owner, std::string filename, bool load)
    : tiles(filename), mapscale(enginevars().mapscale), owner_(owner)
{
    bounds = rect;
    csystem = owner ? owner->csystem : -1;
    setfilename(std::move(filename));
    fit(false);
    // A file whose name is already that of its cache is not loaded here.
    if (load && !cp1251::sametext(cachefilename(filename_), filename_)) {
        loadstate = loadimage;
        LoadRasterImage(*this, visible, true);
    }
}

tbit::~tbit() = default;

void tbit::Draw(const bool &abort, trealcanvas &canvas)
{
    DrawColour(abort, canvas, 0);
}

void tbit::MoveTo(float x, float y)
{
    bounds.Left = x;
    bounds.Top = y;
}

void tbit::GetPos(float &x, float &y) const
{
    x = bounds.Left;
    y = bounds.Top;
}

void tbit::store(std::string &out) const
{
    putsingle(out, bounds.Left);
    putsingle(out, bounds.Top);
    putsingle(out, bounds.Right);
    putsingle(out, bounds.Bottom);
    putbyte(out, range.low);
    putbyte(out, range.high);
    puttext(out, filename_);
    putbyte(out, visible);
    refpoints.store(out);
}

void tbit::store(std::ostream &stream) const
{
    std::string out;
    store(out);
    stream.write(out.data(), static_cast<std::streamsize>(out.size()));
}

bool tbit::load(trasterin &in)
{
    // Everything is read into locals first, so a failed load changes nothing in the raster.
    tfloatrect rect;
    rect.Left = in.single();
    rect.Top = in.single();
    rect.Right = in.single();
    rect.Bottom = in.single();
    tscalerange r;
    r.low = in.byte();
    r.high = in.byte();
    std::string name = in.text();
    const uint8_t shown = in.byte();
    trefpoints points;
    if (!in.ok() || !points.load(in, this))
        return false;
    bounds = rect;
    range = r;
    setfilename(std::move(name));
    visible = shown;
    refpoints = std::move(points);
    return true;
}

void tbit::calcmapping()
{
    if (image) {
        width = image->width();
        height = image->height();
    }
    // The extents keep their sign; only those too near zero to divide by are replaced by 1.
    float w = bounds.Right - bounds.Left;
    float h = bounds.Bottom - bounds.Top;
    if (std::fabs(w) <= 0.0001f)
        w = 1;
    if (std::fabs(h) <= 0.0001f)
        h = 1;
    const float pw = width == 0 ? 1.0f : static_cast<float>(width);
    const float ph = height == 0 ? 1.0f : static_cast<float>(height);
    scalex = pw / w;
    // Rows grow southwards and Bottom is the northern edge, hence the minus. With Top 500, Bottom
    // 600 and 200 rows, scaley is -2 and offsety 1200: north 600 falls on row 0 and north 500 on
    // row 200.
    scaley = -(ph / h);
    offsetx = -bounds.Left * scalex;
    offsety = -bounds.Bottom * scaley;
}

void tbit::pixeltomap(int32_t column, int32_t row, float &east, float &north) const
{
    east = (static_cast<float>(column) - offsetx) / scalex;
    north = (static_cast<float>(row) - offsety) / scaley;
}

namespace
{
// Halves go to the even neighbour, as the engine's rounding does.
int32_t roundpixel(float v)
{
    const double r = std::nearbyint(static_cast<double>(v));
    // Written as a negation so that NaN is caught as well, giving INT32_MIN. Converting a value
    // outside the range of int32_t would be undefined.
    if (!(r > -2147483648.0 && r < 2147483647.0))
        return r > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(r);
}
} // namespace

void tbit::maptopixel(float east, float north, int32_t &column, int32_t &row) const
{
    column = roundpixel(scalex * east + offsetx);
    row = roundpixel(scaley * north + offsety);
}

tpixelrect tbit::maprecttopixel(const tfloatrect &rect) const
{
    tpixelrect p;
    // Bottom goes with the top row, because it is the northern edge.
    maptopixel(rect.Left, rect.Bottom, p.left, p.top);
    maptopixel(rect.Right, rect.Top, p.right, p.bottom);
    return p;
}

tfitresult tbit::fit(bool rotation)
{
    std::vector<const trefpoint *> used;
    for (int32_t i = 0; i < refpoints.count(); ++i)
        if (refpoints.at(i).participates)
            used.push_back(&refpoints.at(i));
    participating = static_cast<int32_t>(used.size());

    if (rotation) {
        // Three points must take part, but only the second and third determine the angle.
        if (used.size() < 3)
            return tfitresult::toofew;
        float mx2 = 0, my2 = 0, mx3 = 0, my3 = 0;
        pixeltomap(used[1]->pixelx, used[1]->pixely, mx2, my2);
        pixeltomap(used[2]->pixelx, used[2]->pixely, mx3, my3);
        const double theta = anglebetween(mx3 - mx2, my3 - my2, used[2]->east - used[1]->east,
                                          used[2]->north - used[1]->north);
        const double c = std::cos(theta), s = std::sin(theta);
        a1 = c;
        b1 = -s;
        a2 = c;
        b2 = s;
        // Chosen so that the second point's present map position stays fixed: this is a pure turn
        // about it. Here affinemap() takes map coordinates, not pixels.
        c1 = mx2 - c * mx2 + s * my2;
        c2 = my2 - s * mx2 - c * my2;
        return tfitresult::fitted;
    }

    if (used.size() < 2)
        return tfitresult::toofew;
    // Two points settle the four unknowns of the Helmert fit; the general one has six and needs
    // three points.
    if (!helmert && used.size() < 3)
        return tfitresult::singular;

    const double n = static_cast<double>(used.size());
    auto fx = [&](const trefpoint &p) { return static_cast<double>(p.pixelx); };
    // Turns the row round so that y grows northwards: with height 200, row 0 becomes 199. After
    // this kind of fit affinemap() expects y in the same form.
    auto fy = [&](const trefpoint &p) { return static_cast<double>(height) - 1 - p.pixely; };
    double xm = 0, ym = 0, em = 0, nm = 0;
    for (const trefpoint *p : used) {
        xm += fx(*p);
        ym += fy(*p);
        em += p->east;
        nm += p->north;
    }
    // Working from the means removes the shifts from the equations; c1 and c2 follow from the
    // means at the end.
    xm /= n;
    ym /= n;
    em /= n;
    nm /= n;
    double g = 0, j = 0, k = 0, xe = 0, ye = 0, xn = 0, yn = 0;
    for (const trefpoint *p : used) {
        const double dx = fx(*p) - xm, dy = fy(*p) - ym, de = p->east - em, dn = p->north - nm;
        g += dx * dx;
        j += dy * dy;
        k += dx * dy;
        xe += dx * de;
        ye += dy * de;
        xn += dx * dn;
        yn += dy * dn;
    }

    double na1, nb1, na2, nb2;
    if (helmert) {
        const double s = g + j;
        // The sum of squared distances from the mean is zero when the points coincide.
        if (s < 1e-7)
            return tfitresult::singular;
        na1 = (xe + yn) / s;
        nb1 = (ye - xn) / s;
        na2 = na1;
        nb2 = -nb1;
    } else {
        // Points on one line leave only rounding in the determinant.
        const double d = g * j - k * k;
        // The limit is relative to g * j, so it does not depend on the image size, and the
        // equality catches points in one row or column, where both sides are 0.
        if (d <= 1e-10 * g * j)
            return tfitresult::singular;
        na1 = (j * xe - k * ye) / d;
        nb1 = (g * ye - k * xe) / d;
        nb2 = (j * xn - k * yn) / d;
        na2 = (g * yn - k * xn) / d;
    }
    // Stored only after the checks, so a refused fit keeps the former coefficients and residuals.
    a1 = na1;
    b1 = nb1;
    a2 = na2;
    b2 = nb2;
    c1 = em - a1 * xm - b1 * ym;
    c2 = nm - a2 * ym - b2 * xm;

    // Covers the points that took no part too, so their deviation from the fit can be seen.
    // Residuals are fitted minus given.
    for (int32_t i = 0; i < refpoints.count(); ++i) {
        trefpoint &p = refpoints.at(i);
        const double x = fx(p), y = fy(p);
        p.residualeast = static_cast<float>(a1 * x + b1 * y + c1 - p.east);
        p.residualnorth = static_cast<float>(b2 * x + a2 * y + c2 - p.north);
    }
    return tfitresult::fitted;
}

void tbit::affinemap(double x, double y, double &east, double &north) const
{
    east = a1 * x + b1 * y + c1;
    north = b2 * x + a2 * y + c2;
}

void tbit::offset(float dx, float dy)
{
    bounds.offset(dx, dy);
    refpoints.offset(dx, dy);
    tiles.offset(dx, dy);
    calcmapping();
}

void tbit::scale(float cx, float cy, float sx, float sy)
{
    bounds.Left = cx + (bounds.Left - cx) * sx;
    bounds.Right = cx + (bounds.Right - cx) * sx;
    bounds.Top = cy + (bounds.Top - cy) * sy;
    bounds.Bottom = cy + (bounds.Bottom - cy) * sy;
    refpoints.scale(cx, cy, sx, sy);
    tiles.scale(cx, cy, sx, sy);
    calcmapping();
}

bool tbit::setposition(const tfloatrect &rect)
{
    offset(rect.Left - bounds.Left, rect.Top - bounds.Top);
    // Measured after the shift, which keeps the size. Moving 100 to 300 onto 500 to 900 first
    // gives 500 to 700, then sx = 400 / 200 = 2 stretches it about 500 to the wanted 900.
    const float w = bounds.Right - bounds.Left, h = bounds.Bottom - bounds.Top;
    // A raster of no extent cannot be scaled onto one; it keeps its size.
    const float sx = w == 0 ? 1 : (rect.Right - rect.Left) / w;
    const float sy = h == 0 ? 1 : (rect.Bottom - rect.Top) / h;
    scale(rect.Left, rect.Top, sx, sy);
    calcmapping();
    // A hidden raster or one without tiles has no cache header to bring up to date, which counts
    // as success.
    if (!visible || tiles.count() == 0)
        return true;
    return rewritecacheheader(tiles.cachefile);
}

void tbit::transformrefpoints(int32_t fromsystem, int32_t tosystem)
{
    if (fromsystem == tosystem)
        return;
    const double ox = originx(), oy = originy();
    for (int32_t i = 0; i < refpoints.count(); ++i) {
        trefpoint &p = refpoints.at(i);
        // Points are kept relative to the owner's origin, but the transformation needs full
        // coordinates. The same origin is taken off again afterwards.
        tmapxy xy{p.east + ox, p.north + oy};
        transformpoint(fromsystem, tosystem, xy);
        p.east = static_cast<float>(xy.x - ox);
        p.north = static_cast<float>(xy.y - oy);
    }
}

trefpoint *tbit::nearestrefpoint(float x, float y, float &best)
{
    if (!visible)
        return nullptr;
    trefpoint *found = nullptr;
    for (int32_t i = 0; i < refpoints.count(); ++i) {
        trefpoint &p = refpoints.at(i);
        float e = 0, n = 0;
        // Measures to where the point's pixel is shown now, not to its given east and north.
        pixeltomap(p.pixelx, p.pixely, e, n);
        const float d = distance(x, y, e, n);
        // The caller sets best to the search radius. It shrinks with each hit, so it can be
        // carried on to another raster; on a tie the earlier point stays.
        if (d < best) {
            best = d;
            found = &p;
        }
    }
    return found;
}

double tbit::originx() const
{
    // Without an owner the coordinates count from zero.
    return owner_ ? owner_->originx : 0;
}

double tbit::originy() const
{
    return owner_ ? owner_->originy : 0;
}
