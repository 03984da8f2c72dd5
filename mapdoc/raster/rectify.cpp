#include "mapdoc/raster/rectify.h"

#include "foundation/cp1251.h"
#include "foundation/progress.h"
#include "mapdoc/raster/bit.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace
{

// Image-to-map coefficients in fit coordinates (column, height - 1 - row).
struct tcoefficients {
    double a1 = 0, b1 = 0, c1 = 0, a2 = 0, b2 = 0, c2 = 0;
};

// What a fit changes, put back when the rectification does not go through.
struct tfitstate {
    tcoefficients c;
    int32_t participating = 0;
    std::vector<std::pair<float, float>> residuals;

    explicit tfitstate(const tbit &r) : c{r.a1, r.b1, r.c1, r.a2, r.b2, r.c2}, participating(r.participating)
    {
        for (int32_t i = 0; i < r.refpoints.count(); ++i)
            residuals.emplace_back(r.refpoints.at(i).residualeast, r.refpoints.at(i).residualnorth);
    }
    void restore(tbit &r) const
    {
        r.a1 = c.a1, r.b1 = c.b1, r.c1 = c.c1, r.a2 = c.a2, r.b2 = c.b2, r.c2 = c.c2;
        r.participating = participating;
        for (int32_t i = 0; i < r.refpoints.count(); ++i)
            std::tie(r.refpoints.at(i).residualeast, r.refpoints.at(i).residualnorth) =
                residuals[static_cast<std::size_t>(i)];
    }
};

// A rotation is fitted in map coordinates; composed with the raster's drawn
// placement (pixel centres where the raster draws them) it becomes
// image-to-map, so a rotation by 0 gives the raster back unchanged.
tcoefficients composedrotation(const tbit &r)
{
    const double p1 = 1.0 / r.scalex, q1 = (0.5 - r.offsetx) / r.scalex;
    const double p2 = -1.0 / r.scaley, q2 = (r.height - 0.5 - r.offsety) / r.scaley;
    tcoefficients c;
    c.a1 = r.a1 * p1;
    c.b1 = r.b1 * p2;
    c.c1 = r.a1 * q1 + r.b1 * q2 + r.c1;
    c.b2 = r.b2 * p1;
    c.a2 = r.a2 * p2;
    c.c2 = r.b2 * q1 + r.a2 * q2 + r.c2;
    return c;
}

// The output grid for output pixels of 1 / g map units.
struct tgrid {
    double a1, b1, a2, b2; // scaled coefficients, no shift
    double mine, maxn;
    int64_t width, height;
};

tgrid grid(const tcoefficients &c, double g, int32_t w, int32_t h)
{
    tgrid o{c.a1 * g, c.b1 * g, c.a2 * g, c.b2 * g, 0, 0, 0, 0};
    // The image's outer pixel edges, so no row or column is lost.
    double mine = INFINITY, maxe = -INFINITY, minn = INFINITY, maxn = -INFINITY;
    for (const double x : {-0.5, w - 0.5})
        for (const double y : {-0.5, h - 0.5}) {
            const double e = o.a1 * x + o.b1 * y, n = o.b2 * x + o.a2 * y;
            mine = std::min(mine, e);
            maxe = std::max(maxe, e);
            minn = std::min(minn, n);
            maxn = std::max(maxn, n);
        }
    o.mine = mine;
    o.maxn = maxn;
    o.width = std::llround(maxe - mine);
    o.height = std::llround(maxn - minn);
    return o;
}

// Each output pixel takes the source pixel under its centre; white outside.
void resample(const QImage &source, const tgrid &o, QImage &out, tprogress *gauge)
{
    const double det = o.a1 * o.a2 - o.b1 * o.b2;
    const double i11 = o.a2 / det, i12 = -o.b1 / det, i21 = -o.b2 / det, i22 = o.a1 / det;
    const int32_t w = source.width(), h = source.height();
    const QRgb white = qRgb(255, 255, 255);
    if (gauge)
        gauge->setrange(out.height());
    for (int32_t j = 0; j < out.height(); ++j) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(j));
        const double n = o.maxn - j - 0.5;
        for (int32_t i = 0; i < out.width(); ++i) {
            const double e = o.mine + i + 0.5;
            const double x = std::nearbyint(i11 * e + i12 * n), y = std::nearbyint(i21 * e + i22 * n);
            if (x >= 0 && x < w && y >= 0 && y < h)
                line[i] = reinterpret_cast<const QRgb *>(
                    source.constScanLine(h - 1 - static_cast<int32_t>(y)))[static_cast<int32_t>(x)];
            else
                line[i] = white;
        }
        if (gauge)
            gauge->stepit();
    }
}

// The image of each new tile: level 0 cut from the image, deeper levels from
// halved copies, or reduced straight from the full image when it is wider
// than 4000 pixels (as tilelayout lays them out).
class ttileimages
{
  public:
    explicit ttileimages(const QImage &image) : levels_{image} {}

    void place(const tbitrect *tile, const ttileplace &p) { places_[tile] = p; }

    QImage operator()(const tbitrect &tile)
    {
        const ttileplace &p = places_.at(&tile);
        const QImage &full = levels_.front();
        if (p.level > 0 && full.width() > 4000)
            return full.copy(p.sourcex, p.sourcey, p.sourcewidth, p.sourceheight)
                .scaled(p.width, p.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        while (static_cast<int32_t>(levels_.size()) <= p.level) {
            const QImage &last = levels_.back();
            levels_.push_back(last.scaled(last.width() / 2, last.height() / 2, Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation));
        }
        return levels_[static_cast<std::size_t>(p.level)].copy(p.sourcex, p.sourcey, p.sourcewidth,
                                                               p.sourceheight);
    }

  private:
    std::vector<QImage> levels_;
    std::map<const tbitrect *, ttileplace> places_;
};

// The pixel a point lies in, from its position in pixel edges: a point at
// a pixel's centre (where the output was sampled) keeps that pixel, which
// rounding would move by one half of the time.
int32_t pixelunder(double edges)
{
    return static_cast<int32_t>(std::clamp(std::floor(edges), double(INT32_MIN), double(INT32_MAX)));
}

trectifyresult tell(std::string *error, trectifyresult result, std::string_view message)
{
    if (error)
        *error = message;
    return result;
}

} // namespace

trectifyresult rectify(tbit &r, tprogress *gauge, trectifymode mode, std::string *error)
{
    const tfitstate before(r);
    r.calcmapping();
    const tfitresult fitted = r.fit(mode == trectifymode::rotation);
    const tcoefficients c = mode == trectifymode::rotation
                                ? composedrotation(r)
                                : tcoefficients{r.a1, r.b1, r.c1, r.a2, r.b2, r.c2};
    before.restore(r);
    if (fitted == tfitresult::toofew)
        return trectifyresult::toofew;

    // One output pixel is as long as the longer of a column and a row step.
    const double longest = std::max(c.a1 * c.a1 + c.b2 * c.b2, c.b1 * c.b1 + c.a2 * c.a2);
    const double g = 1 / std::sqrt(longest);
    // The determinant of the scaled coefficients, whose larger column is 1.
    const double det = (c.a1 * c.a2 - c.b1 * c.b2) * g * g;
    if (fitted == tfitresult::singular || !std::isfinite(g) || !(std::fabs(det) > 1e-9) ||
        !std::isfinite(c.c1) || !std::isfinite(c.c2))
        return tell(error, trectifyresult::refused,
                    "Опорните точки не определят трансформация: твърде малко са или лежат на една права."_w);
    if (r.tiles.cachefile.empty() || r.tiles.count() == 0)
        return tell(error, trectifyresult::failed, "Растерът няма плочки."_w);

    if (!r.rebuildimage(gauge)) {
        tilecache().flush();
        return tell(error, trectifyresult::failed,
                    std::string("Изображението не може да се възстанови от плочките в "_w) +
                        r.tiles.cachefile);
    }
    tilecache().flush();
    const QImage source = r.image->convertToFormat(QImage::Format_RGB32);
    r.image.reset();

    // A smaller output each time the new image cannot be made; a write that
    // fails is not cured by a smaller one.
    double scale = g;
    for (int attempt = 0; attempt < 60; ++attempt, scale /= 1.1) {
        const tgrid o = grid(c, scale, source.width(), source.height());
        if (o.width < 1 || o.height < 1)
            break;
        if (o.width > INT32_MAX || o.height > INT32_MAX)
            continue;
        QImage out(static_cast<int32_t>(o.width), static_cast<int32_t>(o.height), QImage::Format_RGB32);
        if (out.isNull())
            continue;
        resample(source, o, out, gauge);

        // The new raster is written whole before the old one changes.
        tbit next(r.bounds, r.owner(), r.filename());
        next.bounds.Left = static_cast<float>(c.c1 + o.mine / scale);
        next.bounds.Right = static_cast<float>(c.c1 + (o.mine + static_cast<double>(o.width)) / scale);
        next.bounds.Top = static_cast<float>(c.c2 + (o.maxn - static_cast<double>(o.height)) / scale);
        next.bounds.Bottom = static_cast<float>(c.c2 + o.maxn / scale);
        next.range = r.range;
        next.visible = r.visible;
        next.width = out.width();
        next.height = out.height();
        next.source = r.source;
        next.calcmapping();
        for (int32_t i = 0; i < r.refpoints.count(); ++i) {
            trefpoint p = r.refpoints.at(i);
            p.pixelx = pixelunder(next.scalex * p.east + next.offsetx);
            p.pixely = pixelunder(next.scaley * p.north + next.offsety);
            p.owner = &next;
            next.refpoints.add(p);
        }
        next.tiles.kind = r.tiles.kind;
        ttileimages images(out);
        for (const ttileplace &p : tilelayout(next.width, next.height, next.bounds)) {
            tbitrect &t = next.tiles.add(std::make_unique<tbitrect>(p.rect, &r, r.tiles.cachefile));
            t.pixelx = p.pixelx;
            t.pixely = p.pixely;
            t.level = p.level;
            t.column = p.column;
            t.row = p.row;
            images.place(&t, p);
        }
        if (!next.writecache(r.tiles.cachefile, std::ref(images), gauge))
            return tell(error, trectifyresult::failed,
                        std::string("Не може да се запише "_w) + r.tiles.cachefile);

        r.bounds = next.bounds;
        r.width = next.width;
        r.height = next.height;
        for (int32_t i = 0; i < r.refpoints.count(); ++i) {
            r.refpoints.at(i).pixelx = next.refpoints.at(i).pixelx;
            r.refpoints.at(i).pixely = next.refpoints.at(i).pixely;
        }
        const std::string cachefile = r.tiles.cachefile;
        r.tiles = std::move(next.tiles);
        r.tiles.cachefile = cachefile;
        r.tiles.calcmaxlevel();
        r.calcmapping();
        r.fit(false);
        return trectifyresult::done;
    }
    return tell(error, trectifyresult::failed, "Няма достатъчно памет за трансформираното изображение."_w);
}
