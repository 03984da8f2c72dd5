#include "foundation/pointbuf.h"

#include "foundation/dates.h"
#include "foundation/realcanvas.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{

// Crossings inside both segments, away from their ends by this share.
constexpr double crossmargin = 0.001;
constexpr double touchdistance = 0.01;

bool segmentscross(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float &cx,
                   float &cy)
{
    double t = 0, u = 0;
    if (!intersectlines(cx, cy, t, x1, y1, x2, y2, x3, y3, x4, y4, u))
        return false;
    return t > crossmargin && t < 1 - crossmargin && u > crossmargin && u < 1 - crossmargin;
}

double pointsegmentdistance(double px, double py, double x1, double y1, double x2, double y2)
{
    const double sx = x2 - x1, sy = y2 - y1;
    const double l = sx * sx + sy * sy;
    double fx = x1, fy = y1;
    if (l >= 1e-10) {
        const double t = ((px - x1) * sx + (py - y1) * sy) / l;
        if (t >= 1) {
            fx = x2;
            fy = y2;
        } else if (t > 0) {
            fx = x1 + t * sx;
            fy = y1 + t * sy;
        }
    }
    return std::hypot(px - fx, py - fy);
}

// Bounding box of a segment or point, widened by a margin so that rounding
// inside the exact tests never loses a pair.
struct tbox {
    double xmin, xmax, ymin, ymax;
    int32_t id;
};

tbox boxof(int32_t id, double x1, double y1, double x2, double y2, double margin)
{
    return {std::min(x1, x2) - margin, std::max(x1, x2) + margin, std::min(y1, y2) - margin,
            std::max(y1, y2) + margin, id};
}

// Visits every pair of overlapping boxes, one from each set (or two of the
// first set when second is null) by sweeping along x, so that rings of many
// thousand points are not compared pair by pair. visit returns true to stop;
// the result says whether it did.
template <class tvisit>
bool overlappingpairs(const std::vector<tbox> &first, const std::vector<tbox> *second, tvisit visit)
{
    struct tentry {
        double xmin;
        const tbox *box;
        int set;
    };
    std::vector<tentry> order;
    order.reserve(first.size() + (second ? second->size() : 0));
    for (const tbox &b : first)
        order.push_back({b.xmin, &b, 0});
    if (second)
        for (const tbox &b : *second)
            order.push_back({b.xmin, &b, 1});
    // Pairs are found whatever the order of equal starts.
    std::sort(order.begin(), order.end(), [](const tentry &a, const tentry &b) { return a.xmin < b.xmin; });

    std::vector<const tbox *> active[2];
    for (const tentry &e : order) {
        const tbox &b = *e.box;
        std::vector<const tbox *> &others = active[second ? 1 - e.set : 0];
        for (std::size_t k = 0; k < others.size();) {
            const tbox &o = *others[k];
            if (o.xmax < b.xmin) {
                others[k] = others.back();
                others.pop_back();
                continue;
            }
            if (o.ymin <= b.ymax && b.ymin <= o.ymax) {
                const bool stop = e.set == 0 ? visit(b.id, o.id) : visit(o.id, b.id);
                if (stop)
                    return true;
            }
            ++k;
        }
        active[e.set].push_back(&b);
    }
    return false;
}

} // namespace

tpointbuf::tpointbuf(int32_t n, bool withthird)
{
    capacity_ = std::clamp(n, 0, maxpoints);
    const std::size_t size = std::size_t(capacity_) + 2;
    x_ = std::make_unique<float[]>(size);
    y_ = std::make_unique<float[]>(size);
    if (withthird)
        third_ = std::make_unique<float[]>(size);
    count_ = capacity_;
}

void tpointbuf::setcount(int32_t n)
{
    if (n < 0 || n > capacity_)
        collectionerror();
    count_ = n;
}

void tpointbuf::closering()
{
    if (count_ <= 0)
        return;
    float *arrays[3] = {x_.get(), y_.get(), third_.get()};
    for (float *a : arrays) {
        if (!a)
            continue;
        a[0] = a[count_];
        a[count_ + 1] = a[1];
    }
}

void tpointbuf::simplify(float tolerance)
{
    const float *x = x_.get(), *y = y_.get();
    int32_t n = count_;
    while (n > 1 && x[n] == x[1] && y[n] == y[1])
        --n;
    if (n <= 3)
        return;

    // A flag per point rather than a marker value in x, which a real point
    // could hold.
    std::vector<bool> removed(std::size_t(n) + 1, false);
    bool anyremoved = false;
    // The stretches of one split never share interior points, so the order in
    // which they are tested does not change the result; a stack keeps deep
    // splits of long rings off the call stack.
    std::vector<std::pair<int32_t, int32_t>> stretches{{1, n}};
    while (!stretches.empty()) {
        const auto [a, b] = stretches.back();
        stretches.pop_back();
        if (b <= a + 1)
            continue;
        const double ax = x[a], ay = y[a], bx = x[b], by = y[b];
        const double chord = std::hypot(bx - ax, by - ay);
        double length = 0;
        for (int32_t i = a + 1; i <= b; ++i)
            length += std::hypot(double(x[i]) - x[i - 1], double(y[i]) - y[i - 1]);

        int32_t far = a;
        bool flat;
        if (chord == 0) {
            far = (a + b) / 2;
            flat = length == 0;
        } else {
            const double ndy = (ay - by) / chord, ndx = (bx - ax) / chord;
            const double c = -ax * ndy - ay * ndx;
            double largest = 0;
            for (int32_t i = a + 1; i < b; ++i) {
                const double d = std::fabs(ndy * x[i] + ndx * y[i] + c);
                if (d > largest) {
                    largest = d;
                    far = i;
                }
            }
            flat = length / chord <= 1.5 && largest < tolerance;
        }
        if (flat) {
            for (int32_t i = a + 1; i < b; ++i)
                removed[i] = true;
            anyremoved = true;
        } else if (a < far && far < b) {
            // Pushed in reverse so that the first half is tested first.
            stretches.push_back({far, b});
            stretches.push_back({a, far});
        }
    }
    if (!anyremoved)
        return;

    float *arrays[3] = {x_.get(), y_.get(), third_.get()};
    int32_t kept = 0;
    for (int32_t i = 1; i <= count_; ++i) {
        if (i <= n && removed[i])
            continue;
        ++kept;
        for (float *arr : arrays)
            if (arr)
                arr[kept] = arr[i];
    }
    count_ = kept;
    closering();
}

bool tpointbuf::calcarea()
{
    if (count_ <= 0) {
        area_ = 0;
        ccw_ = false;
        return ccw_;
    }
    const float *x = x_.get(), *y = y_.get();
    double xmin = x[1];
    for (int32_t i = 2; i <= count_ + 1; ++i)
        xmin = std::min(xmin, double(x[i]));
    const double d = 2 * xmin;
    double s = 0;
    for (int32_t j = 2; j <= count_ + 1; ++j)
        s += (double(x[j - 1]) + x[j] - d) * (double(y[j]) - y[j - 1]);
    s += (double(x[1]) + x[count_ + 1] - d) * (double(y[1]) - y[count_ + 1]);
    area_ = std::fabs(s) / 2;
    ccw_ = s > 0;
    return ccw_;
}

void tpointbuf::draw(trealcanvas &canvas, tcolor colour) const
{
    canvas.setcolor(colour);
    const float *x = x_.get(), *y = y_.get();
    for (int32_t i = 2; i <= count_ + 1; ++i)
        canvas.line(x[i - 1], y[i - 1], x[i], y[i]);
}

bool tpointbuf::touches(const tpointbuf &other) const
{
    if (count_ <= 0)
        return false;
    const float *x = x_.get(), *y = y_.get();
    const float *ox = other.x_.get(), *oy = other.y_.get();

    // This ring's segments (element i - 1 to point i) against the other's
    // points (ids 0..count, element 0 included) and segments (ids count + j).
    std::vector<tbox> mine, theirs;
    mine.reserve(std::size_t(count_));
    for (int32_t i = 1; i <= count_; ++i)
        mine.push_back(boxof(i, x[i - 1], y[i - 1], x[i], y[i], touchdistance));
    const int32_t oc = std::max(other.count_, 0);
    theirs.reserve(std::size_t(oc) * 2 + 1);
    for (int32_t j = 0; j <= oc; ++j)
        theirs.push_back(boxof(j, ox[j], oy[j], ox[j], oy[j], 0));
    for (int32_t j = 1; j <= oc; ++j)
        theirs.push_back(boxof(oc + j, ox[j - 1], oy[j - 1], ox[j], oy[j], 0));

    return overlappingpairs(mine, &theirs, [&](int32_t i, int32_t id) {
        if (id <= oc)
            return pointsegmentdistance(ox[id], oy[id], x[i - 1], y[i - 1], x[i], y[i]) < touchdistance;
        const int32_t j = id - oc;
        float cx = 0, cy = 0;
        return segmentscross(x[i - 1], y[i - 1], x[i], y[i], ox[j - 1], oy[j - 1], ox[j], oy[j], cx, cy);
    });
}

void simplifyrings(tcollection &rings, float tolerance)
{
    for (int32_t k = 0; k < rings.count(); ++k)
        rings.at<tpointbuf>(k)->simplify(tolerance);
}

bool ringscross(const tcollection &rings, tringcrossing &crossing)
{
    // Segments numbered in the order the rings are searched: ring by ring,
    // element i - 1 to point i. Every pair of distinct segments is a
    // candidate; the first crossing is the one with the smallest pair of numbers.
    struct tseg {
        float x1, y1, x2, y2;
    };
    std::vector<tseg> segs;
    std::size_t total = 0;
    for (int32_t k = 0; k < rings.count(); ++k)
        total += std::size_t(std::max(rings.at<tpointbuf>(k)->count(), 0));
    segs.reserve(total);
    for (int32_t k = 0; k < rings.count(); ++k) {
        const tpointbuf *b = rings.at<tpointbuf>(k);
        const float *x = b->x(), *y = b->y();
        for (int32_t i = 1; i <= b->count(); ++i)
            segs.push_back({x[i - 1], y[i - 1], x[i], y[i]});
    }
    std::vector<tbox> boxes;
    boxes.reserve(segs.size());
    for (std::size_t i = 0; i < segs.size(); ++i)
        boxes.push_back(boxof(int32_t(i), segs[i].x1, segs[i].y1, segs[i].x2, segs[i].y2, touchdistance));

    std::pair<int32_t, int32_t> best{-1, -1};
    tfloatpoint bestpoint;
    overlappingpairs(boxes, nullptr, [&](int32_t p, int32_t q) {
        const std::pair<int32_t, int32_t> pair = std::minmax(p, q);
        if (best.first >= 0 && pair >= best)
            return false;
        const tseg &a = segs[pair.first], &b = segs[pair.second];
        float cx = 0, cy = 0;
        if (segmentscross(a.x1, a.y1, a.x2, a.y2, b.x1, b.y1, b.x2, b.y2, cx, cy)) {
            best = pair;
            bestpoint.init(cx, cy);
        }
        return false;
    });
    if (best.first < 0)
        return false;
    const tseg &a = segs[best.first], &b = segs[best.second];
    crossing.point = bestpoint;
    crossing.a1.init(a.x1, a.y1);
    crossing.a2.init(a.x2, a.y2);
    crossing.b1.init(b.x1, b.y1);
    crossing.b2.init(b.x2, b.y2);
    return true;
}

namespace
{

int ycode(const tfloatrect &r, float y)
{
    return y > r.Bottom ? 1 : y < r.Top ? 2 : 0;
}

int xcode(const tfloatrect &r, float x)
{
    return x > r.Right ? 4 : x < r.Left ? 8 : 0;
}

} // namespace

bool cliplinerect(const tfloatrect &rect, float &x1, float &y1, float &x2, float &y2)
{
    int c1 = ycode(rect, y1) | xcode(rect, x1);
    int c2 = ycode(rect, y2) | xcode(rect, x2);
    const float dx = x2 - x1, dy = y2 - y1;
    for (int round = 0;; ++round) {
        if (c1 & c2)
            return false;
        if (c1 == 0 && c2 == 0)
            return true;
        if (round == 11)
            return false;
        if (c1 == 0) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            std::swap(c1, c2);
        }
        if (c1 & 3) {
            const float edge = (c1 & 1) ? rect.Bottom : rect.Top;
            x1 = x1 + (edge - y1) / dy * dx;
            y1 = edge;
            c1 = xcode(rect, x1);
        } else {
            const float edge = (c1 & 4) ? rect.Right : rect.Left;
            y1 = y1 + (edge - x1) / dx * dy;
            x1 = edge;
            c1 = ycode(rect, y1);
        }
    }
}
