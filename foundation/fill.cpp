/*
 * Paints areas bounded by rings of points, as parallel hatch lines, crossed hatching or a filled
 * polygon. For hatching, a thatcher collects the edges of its rings through addring, then draw
 * sweeps a level across them and joins the crossings in pairs. Rings given to one thatcher are
 * paired together, which leaves cut-outs blank; fillpolygons instead paints each ring by itself.
 * The step between lines follows enginevars().mapscale.
 */
#include "foundation/fill.h"

#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "foundation/pointbuf.h"
#include "foundation/realcanvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

const std::array<std::string_view, 3> fillkindnames = {"Щриховка"_w, "Двойна щриховка"_w, "Запълване"_w};

namespace
{

// Crossings kept per hatch line: a lone ring, and a ring with its cut-outs.
constexpr std::size_t ringcrossings = 30;
constexpr std::size_t regioncrossings = 100;

// A point where a hatch line meets an edge; key is its position along that line.
struct tcrossing {
    double x, y, key;
};

// Draws parallel lines at the angle (degrees) across the rings, spacing
// millimetres apart on paper, between pairs of crossings along each line.
class thatcher
{
  public:
    thatcher(double angle, std::size_t limit) : limit_(limit)
    {
        // The direction across the hatch lines, a quarter turn from them. For angle 0, cos_ is 0
        // and sin_ is 1, so levels are values of y and the lines run horizontally.
        const double theta = (angle + 90) * std::numbers::pi / 180;
        cos_ = std::cos(theta);
        sin_ = std::sin(theta);
    }

    void addring(const tpointbuf &ring)
    {
        const float *x = ring.x(), *y = ring.y();
        const int32_t count = ring.count();
        if (count <= 0)
            return;
        // Entries 0 to count + 1 of the ring are read. Its edges join points 1 to count + 1, so
        // the last one has to close the ring.
        std::vector<double> t(std::size_t(count) + 2);
        for (int32_t i = 0; i <= count + 1; ++i) {
            t[i] = across(x[i], y[i]);
            tmin_ = std::min(tmin_, t[i]);
            tmax_ = std::max(tmax_, t[i]);
        }
        for (int32_t i = 2; i <= count + 1; ++i) {
            // An edge parallel to the hatching has no single crossing, and line() would divide by
            // zero on it.
            if (t[i - 1] == t[i])
                continue;
            // Kept from the end nearer the lower levels, as the crossing is measured from there.
            const int32_t lo = t[i - 1] < t[i] ? i - 1 : i, hi = lo == i ? i - 1 : i;
            edges_.push_back({x[lo], y[lo], x[hi], y[hi], t[lo], t[hi], int32_t(edges_.size())});
        }
    }

    void draw(trealcanvas &canvas, tcolor colour, float spacing, const bool *abort)
    {
        const tfloatrect &w = canvas.worldwindow();
        double wmin = 1e30, wmax = -1e30;
        const float corners[4][2] = {
            {w.Left, w.Top}, {w.Right, w.Top}, {w.Left, w.Bottom}, {w.Right, w.Bottom}};
        // The extent of the window across the lines; levels outside it are not drawn.
        for (const auto &c : corners) {
            wmin = std::min(wmin, across(c[0], c[1]));
            wmax = std::max(wmax, across(c[0], c[1]));
        }
        canvas.setcolor(colour);
        if (!(spacing > 0))
            return;
        // Paper millimetres to world units: spacing 2 at scale 5000 gives a step of 10.
        const double step = double(spacing) * enginevars().mapscale / 1000;
        // A scale that is not a positive number would never move the level on.
        if (!(step > 0) || !std::isfinite(step))
            return;

        // Levels start from a multiple of the step, not from the ring: with tmin_ 23 and step 10
        // this gives 20, which is below the ring and moves to 30. A window that begins higher
        // replaces the start with its own edge.
        double level = std::trunc(tmin_ / step) * step;
        double end = tmax_;
        if (level < wmin)
            level = wmin;
        if (end > wmax)
            end = wmax;
        if (level < tmin_)
            level += step;

        // Sorting by the lower level lets next move forward only. It has to come before the sweep,
        // as active_ holds pointers into edges_. Neither list is cleared, so a thatcher serves one
        // draw.
        std::sort(edges_.begin(), edges_.end(), [](const tedge &a, const tedge &b) { return a.tlo < b.tlo; });
        std::size_t next = 0;
        while (level <= end) {
            if (abort && *abort)
                return;
            // Levels only rise, so edges enter once and leave once.
            while (next < edges_.size() && edges_[next].tlo <= level)
                active_.push_back(&edges_[next++]);
            // An edge counts from tlo up to but not including thi. Where edges 0..5 and 5..10 meet
            // at level 5, only the second is crossed, so the pairs stay in step.
            std::erase_if(active_, [level](const tedge *e) { return e->thi <= level; });
            line(canvas, level);
            if (canvas.aborted())
                return;
            const double following = level + step;
            // When the step is too small to change a large level in double, the sweep would never
            // end.
            if (following <= level)
                return;
            level = following;
        }
    }

  private:
    struct tedge {
        double xlo, ylo, xhi, yhi;
        double tlo, thi;
        int32_t order; // ring by ring, segment by segment
    };

    double across(double x, double y) const { return x * cos_ + y * sin_; }

    void line(trealcanvas &canvas, double h)
    {
        // Edges became active by level; going back to ring order settles which crossings are kept
        // when the limit is reached.
        std::sort(active_.begin(), active_.end(),
                  [](const tedge *a, const tedge *b) { return a->order < b->order; });
        crossings_.clear();
        for (const tedge *e : active_) {
            if (crossings_.size() == limit_)
                break;
            // Active edges have tlo <= h < thi, so f lies from 0 to just under 1: levels 2 and 6
            // with h = 3 give 0.25.
            const double f = (h - e->tlo) / (e->thi - e->tlo);
            const double x = e->xlo + f * (e->xhi - e->xlo), y = e->ylo + f * (e->yhi - e->ylo);
            crossings_.push_back({x, y, x * sin_ - y * cos_});
        }
        std::stable_sort(crossings_.begin(), crossings_.end(),
                         [](const tcrossing &a, const tcrossing &b) { return a.key < b.key; });
        // Keys 0, 4, 6, 10 draw 0 to 4 and 6 to 10, leaving the cut-out between them. An unpaired
        // last crossing is not drawn.
        for (std::size_t k = 0; k + 1 < crossings_.size(); k += 2)
            canvas.line(crossings_[k].x, crossings_[k].y, crossings_[k + 1].x, crossings_[k + 1].y);
    }

    std::size_t limit_;
    double cos_ = 0, sin_ = 0;
    double tmin_ = 1e30, tmax_ = -1e30;
    std::vector<tedge> edges_;
    std::vector<const tedge *> active_;
    std::vector<tcrossing> crossings_;
};

void hatchring(tpointbuf &ring, const bool &abort, trealcanvas &canvas, const tfillstyle &style, double angle)
{
    // Runs on the caller's own ring, not on a copy; hatchregion takes its rings as they are.
    ring.simplify(style.spacing);
    thatcher h(angle, ringcrossings);
    h.addring(ring);
    h.draw(canvas, style.colour, style.spacing, &abort);
}

void hatchregion(const tcollection &rings, trealcanvas &canvas, const tfillstyle &style, double angle)
{
    thatcher h(angle, regioncrossings);
    for (int32_t k = 0; k < rings.count(); ++k)
        h.addring(*rings.at<tpointbuf>(k));
    // No abort flag is passed here, so only the canvas can stop the sweep.
    h.draw(canvas, style.colour, style.spacing, nullptr);
}

void addpoints(std::vector<tfloatpoint> &points, const tpointbuf &ring, int32_t from, int32_t to)
{
    for (int32_t i = from; i <= to; ++i)
        points.push_back({ring.x()[i], ring.y()[i]});
}

} // namespace

void defaultfillstyle(tfillstyle &style)
{
    style.kind = ftFill;
    style.bitmap = nullptr;
    style.brushstyle = bsSolid;
    style.colour = 0;
    style.penwidth = 1.0f;
    style.spacing = 1.0f;
    style.angle = 0;
}

void tpointbuf::fill(const bool &abort, trealcanvas &canvas, const tfillstyle &style)
{
    switch (style.kind) {
    case ftHatch:
        canvas.setpenwidth(style.penwidth);
        hatchring(*this, abort, canvas, style, style.angle);
        break;
    case ftCrossHatch:
        canvas.setpenwidth(style.penwidth);
        hatchring(*this, abort, canvas, style, style.angle);
        hatchring(*this, abort, canvas, style, double(style.angle) + 90);
        break;
    case ftFill: {
        canvas.setcolor(style.colour);
        if (abort || count_ <= 0)
            return;
        std::vector<tfloatpoint> points;
        points.reserve(std::size_t(count_) + 1);
        addpoints(points, *this, 1, count_);
        // Point 1 is added again to close the outline.
        addpoints(points, *this, 1, 1);
        canvas.polygon(style.brushstyle, points, style.bitmap, style.colour);
        break;
    }
    }
}

void fillrings(const tcollection &rings, trealcanvas &canvas, const tfillstyle &style)
{
    if (rings.count() == 0)
        return;
    switch (style.kind) {
    case ftHatch:
    case ftCrossHatch:
        // The pen width is turned from paper millimetres into world units: 0.5 at scale 2000 gives
        // 1.
        canvas.setpenwidth(double(style.penwidth) * enginevars().mapscale / 1000);
        hatchregion(rings, canvas, style, style.angle);
        if (style.kind == ftCrossHatch)
            hatchregion(rings, canvas, style, double(style.angle) + 90);
        break;
    case ftFill: {
        // Ring 0 is the outer boundary and the rest are cut-outs, so the order in the collection
        // matters.
        const tpointbuf &outer = *rings.at<tpointbuf>(0);
        std::vector<tfloatpoint> points;
        addpoints(points, outer, 1, outer.count() + 1);
        for (int32_t k = 1; k < rings.count(); ++k) {
            const tpointbuf &cut = *rings.at<tpointbuf>(k);
            addpoints(points, cut, 1, cut.count() + 1);
            // Returns to the outer ring's end point after each cut-out. The way in and the way
            // back run along the same line, so the bridge encloses no area and all rings form one
            // polygon.
            addpoints(points, outer, outer.count() + 1, outer.count() + 1);
        }
        canvas.setcolor(style.colour);
        canvas.polygon(style.brushstyle, points, style.bitmap, style.colour);
        break;
    }
    }
}

void fillpolygons(tcollection &rings, const bool &abort, trealcanvas &canvas, const tfillstyle &style)
{
    // The flag is read again before each ring, and fill gets it too, so a long hatch can stop
    // midway.
    for (int32_t k = 0; k < rings.count() && !abort; ++k)
        rings.at<tpointbuf>(k)->fill(abort, canvas, style);
}

tcolor tintcolor(tcolor colour, double percent)
{
    percent = std::clamp(percent, 0.0, 100.0);
    // Moves each channel towards 255: at 50 percent, 55 becomes 155. 100 keeps the colour and 0
    // gives white.
    auto pale = [percent](int channel) { return int(std::nearbyint(255 - percent / 100 * (255 - channel))); };
    return rgbcolor(pale(colorred(colour)), pale(colorgreen(colour)), pale(colorblue(colour)));
}

void drawlinecolor(trealcanvas &canvas, tcolor colour, float x1, float y1, float x2, float y2)
{
    canvas.setcolor(colour);
    canvas.line(x1, y1, x2, y2);
}
