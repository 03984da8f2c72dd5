// The world-coordinate canvas over QPainter against QPainter alone, on the same
// data: a map of 100,000 line segments (chains that wander in and out of the
// window) and 10,000 small hatched polygons, drawn into a 1920 x 1080 picture.
//
// The straight QPainter side gets the same device points (the canvas's mapping,
// rounded the same way), the same colours and the same hatch brushes, so what
// the comparison shows is the canvas's own cost: clipping, conversion, virtual
// calls, pen and brush bookkeeping, the polygon's clip region.
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{

// Draws one random map with two routines, one through the world-coordinate canvas and one straight
// through QPainter, and times each on its own picture. The data is built once from a fixed seed
// and shared, so both see identical shapes. Each routine clears the picture, draws the chains in
// their colours and then the polygons with black outlines and coloured hatches. The QPainter
// routine borrows only the scale and offset from a canvas.
constexpr int width = 1920, height = 1080;
// Ten metres to the pixel.
constexpr float worldwidth = 19200, worldheight = 10800;
constexpr int chains = 1000, chainsegments = 100;
constexpr int polygons = 10000, polygonpoints = 8;

const tcolor palette[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
                          0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0x404040};

struct segment {
    double x1, y1, x2, y2;
};

// The segments of all chains lie end to end: chain c owns entries c * 100 to c * 100 + 99. Both
// drawing routines rely on this by running one index through all the chains.
struct mapdata {
    std::vector<segment> segments;
    std::vector<tcolor> chaincolours;
    std::vector<std::vector<tfloatpoint>> shapes;
    std::vector<tcolor> shapecolours;
};

const mapdata &data()
{
    static const mapdata d = [] {
        mapdata m;
        std::mt19937 rng(20240611);
        std::uniform_real_distribution<double> ux(-500, worldwidth + 500), uy(-500, worldheight + 500);
        std::uniform_real_distribution<double> step(-60, 60), radius(30, 150), turn(0, 2 * std::numbers::pi);
        std::uniform_int_distribution<int> colour(0, 15);
        for (int c = 0; c < chains; ++c) {
            double x = ux(rng), y = uy(rng);
            m.chaincolours.push_back(palette[colour(rng)]);
            for (int s = 0; s < chainsegments; ++s) {
                const double nx = x + step(rng), ny = y + step(rng);
                m.segments.push_back({x, y, nx, ny});
                x = nx;
                y = ny;
            }
        }
        for (int p = 0; p < polygons; ++p) {
            const double cx = ux(rng), cy = uy(rng), r = radius(rng), a0 = turn(rng);
            std::vector<tfloatpoint> pts(polygonpoints);
            for (int i = 0; i < polygonpoints; ++i) {
                const double a = a0 + i * 2 * std::numbers::pi / polygonpoints;
                // Uneven radii keep the outline from being convex: (i * 7) % 5 runs 0, 2, 4, 1, 3,
                // 0, 2, 4, which gives 0.6, 0.8, 1.0, 0.7, 0.9, 0.6, 0.8 and 1.0 of r.
                const double ri = r * (0.6 + 0.4 * ((i * 7) % 5) / 4.0);
                pts[i].init(static_cast<float>(cx + ri * std::cos(a)),
                            static_cast<float>(cy + ri * std::sin(a)));
            }
            m.shapes.push_back(std::move(pts));
            m.shapecolours.push_back(palette[colour(rng)]);
        }
        return m;
    }();
    return d;
}

const tfloatrect world = floatrect(0, 0, worldwidth, worldheight);
const tdevicerect device = {0, 0, width, height};

void drawcanvas(QImage &image)
{
    const mapdata &m = data();
    image.fill(Qt::white);
    tqpaintcanvas dev(&image);
    trealcanvas canvas(&dev, device, world);
    size_t s = 0;
    for (int c = 0; c < chains; ++c) {
        canvas.setcolor(m.chaincolours[c]);
        for (int i = 0; i < chainsegments; ++i, ++s) {
            const segment &g = m.segments[s];
            canvas.line(g.x1, g.y1, g.x2, g.y2);
        }
    }
    // Black is for the outlines; the hatch colour goes in with each polygon call.
    canvas.setcolor(0);
    for (size_t p = 0; p < m.shapes.size(); ++p)
        canvas.polygon(bsHorizontal, m.shapes[p], nullptr, m.shapecolours[p]);
}

// A tcolor keeps red in the lowest byte and blue in the third, so 0x0000FF becomes pure red and
// 0xFF0000 pure blue.
QColor qtcolour(tcolor c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

void drawqpainter(QImage &image)
{
    const mapdata &m = data();
    image.fill(Qt::white);
    // The same mapping as the canvas, taken from it once.
    const trealcanvas mapping(nullptr, device, world);
    // The mapping canvas can do with a null device because it draws nothing and is only asked for
    // these four numbers.
    const double sx = mapping.scalex(), sy = mapping.scaley(), ox = mapping.offsetx(), oy = mapping.offsety();
    // By default nearbyint rounds halves to the even number, so 2.5 gives 2 and 3.5 gives 4. A
    // plain cast to int would cut the fraction off and move many points by a pixel, and the two
    // pictures would no longer get the same work.
    auto dev = [&](double x, double y) {
        return QPoint(static_cast<int>(std::nearbyint(sx * static_cast<float>(x) + ox)),
                      static_cast<int>(std::nearbyint(sy * static_cast<float>(y) + oy)));
    };
    QPainter painter(&image);
    size_t s = 0;
    for (int c = 0; c < chains; ++c) {
        // Width 0 is a cosmetic pen in Qt, one pixel wide under any transform.
        QPen pen(qtcolour(m.chaincolours[c]), 0, Qt::SolidLine, Qt::FlatCap);
        painter.setPen(pen);
        for (int i = 0; i < chainsegments; ++i, ++s) {
            const segment &g = m.segments[s];
            painter.drawLine(dev(g.x1, g.y1), dev(g.x2, g.y2));
        }
    }
    painter.setPen(QPen(Qt::black, 0, Qt::SolidLine, Qt::FlatCap));
    QPolygon poly(polygonpoints);
    for (size_t p = 0; p < m.shapes.size(); ++p) {
        const auto &pts = m.shapes[p];
        for (int i = 0; i < polygonpoints; ++i)
            poly.setPoint(i, dev(pts[i].x, pts[i].y));
        painter.setBrush(QBrush(qtcolour(m.shapecolours[p]), Qt::HorPattern));
        painter.drawPolygon(poly, Qt::OddEvenFill);
    }
}

void BM_Canvas(benchmark::State &state)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (auto _ : state) {
        drawcanvas(image);
        // constBits gives the pixels without making the image detach; handing them on keeps the
        // compiler from dropping the drawing.
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Canvas)->Unit(benchmark::kMillisecond);

void BM_QPainter(benchmark::State &state)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (auto _ : state) {
        drawqpainter(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_QPainter)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
