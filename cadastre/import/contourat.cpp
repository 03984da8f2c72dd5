// The search of the contour that holds a point over a grid of boxes.
#include "cadastre/import/contourat.h"

#include "cadastre/files/afilec.h"
#include "cadastre/files/zeml.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/shellsvc.h"

#include <algorithm>
#include <cmath>

namespace cadimport
{

namespace
{

// A box that spans more cells than this share of the grid is kept aside.
constexpr int32_t widedivisor = 16;
// The grid has at most this many columns and rows.
constexpr int32_t gridlimit = 2048;

// The order built here, type by type and from the head of a type's list, becomes the index order
// of the line grid, so contourat can settle equal distances by index. The pointers are borrowed:
// the lines stay in the file's lists.
std::vector<tline *> fileslines(const cadfiles::tafilec &file)
{
    std::vector<tline *> out;
    for (int32_t type = 0; type < cadfiles::tafilec::linetypecount; ++type)
        for (tline *l = file.lines(type).head; l; l = l->next)
            out.push_back(l);
    return out;
}

// The file's contours, districts in order, each layer in its order.
std::vector<tcontour *> filescontours(const cadfiles::tafilec &file, std::vector<int32_t> &kinds)
{
    std::vector<tcontour *> out;
    for (const auto &z : file.zemls())
        for (int32_t k = 1; k <= z->layercount(); ++k) {
            const tcadcontourlist &list = z->layer(k).contours();
            for (int32_t i = 0; i < list.count(); ++i) {
                out.push_back(list.at<tcontour>(i));
                // Pushed together with the contour, so kinds[i] is the layer kind of out[i]. Layer
                // kinds count from 1.
                kinds.push_back(k);
            }
        }
    return out;
}

template <class T> std::vector<tfloatrect> boxesof(const std::vector<T *> &items)
{
    std::vector<tfloatrect> boxes;
    boxes.reserve(items.size());
    for (T *item : items) {
        // The bounds are recalculated on the item itself, so the grid rests on current geometry;
        // only the copy is normalized.
        item->calcbounds();
        tfloatrect b = item->bounds;
        b.normalize();
        boxes.push_back(b);
    }
    return boxes;
}

// A segment of non-zero length at the vertex, in line order: forward from
// it, else back to it.
bool segmentat(const tline &line, int32_t vertex, tfloatpoint &a, tfloatpoint &b)
{
    vertex = std::clamp(vertex, line.firstpoint, line.lastpoint);
    const tfloatpoint start = line.pointat(vertex);
    const auto differs = [&](const tfloatpoint &p) { return p.x != start.x || p.y != start.y; };
    // Vertices that coincide with the start are skipped, as they give no direction. At the last
    // vertex this loop finds nothing, and the one below returns the segment that ends there, still
    // in line order.
    for (int32_t i = vertex + 1; i <= line.lastpoint; ++i)
        if (const tfloatpoint p = line.pointat(i); differs(p)) {
            a = start;
            b = p;
            return true;
        }
    for (int32_t i = vertex - 1; i >= line.firstpoint; --i)
        if (const tfloatpoint p = line.pointat(i); differs(p)) {
            a = p;
            b = start;
            return true;
        }
    // All vertices coincide; a and b are left untouched.
    return false;
}

} // namespace

tboxgrid::tboxgrid(std::vector<tfloatrect> boxes) : boxes_(std::move(boxes))
{
    extent_ = tfloatrect{};
    int32_t used = 0;
    for (const tfloatrect &b : boxes_)
        if (!b.isempty()) {
            // The first box replaces the default rectangle instead of being united with it, so the
            // default has no part in the extent.
            if (used++ == 0)
                extent_ = b;
            else
                extent_.unionwith(b);
        }
    // columns_ stays 0, which meeting() tests before it touches start_.
    if (used == 0)
        return;
    // Aims at about one cell per box: 1000 boxes give a side of 32, so 1024 cells.
    const int32_t side = std::clamp(int32_t(std::ceil(std::sqrt(double(used)))), 1, gridlimit);
    columns_ = rows_ = side;
    // The lower limit keeps column() and row() from dividing by zero when the extent has no width
    // or height.
    cellwidth_ = std::max((extent_.Right - extent_.Left) / float(side), 1e-3f);
    cellheight_ = std::max((extent_.Bottom - extent_.Top) / float(side), 1e-3f);
    // With a side of 32 a box over more than 64 cells is wide. The floor of 4 keeps small grids
    // from setting aside nearly everything: a side of 4 would otherwise give 1.
    const int64_t widecells = std::max<int64_t>(int64_t(side) * side / widedivisor, 4);

    // Two passes: the count of each cell, then its boxes.
    std::vector<int32_t> count(size_t(columns_) * size_t(rows_) + 1, 0);
    const auto cells = [&](const tfloatrect &b, auto &&visit) {
        for (int32_t r = row(b.Top); r <= row(b.Bottom); ++r)
            for (int32_t c = column(b.Left); c <= column(b.Right); ++c)
                visit(size_t(r) * size_t(columns_) + size_t(c));
    };
    const auto iswide = [&](const tfloatrect &b) {
        return int64_t(column(b.Right) - column(b.Left) + 1) * (row(b.Bottom) - row(b.Top) + 1) > widecells;
    };
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const tfloatrect &b = boxes_[i];
        if (b.isempty())
            continue;
        if (iswide(b))
            wide_.push_back(int32_t(i));
        else
            cells(b, [&](size_t cell) { ++count[cell]; });
    }
    // Running sums turn counts into offsets: counts 2, 0, 3 and the spare last 0 give starts 0, 2,
    // 2, 5. The spare entry lets the last cell have an end as well.
    start_.assign(count.size(), 0);
    for (size_t i = 1; i < count.size(); ++i)
        start_[i] = start_[i - 1] + count[i - 1];
    items_.resize(size_t(start_.back()));
    // The next free place of each cell. The second pass has to choose boxes and cells exactly as
    // the first did, or it would write past a cell's share of items_.
    std::vector<int32_t> next(start_.begin(), start_.end() - 1);
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const tfloatrect &b = boxes_[i];
        if (!b.isempty() && !iswide(b))
            cells(b, [&](size_t cell) { items_[size_t(next[cell]++)] = int32_t(i); });
    }
}

int32_t tboxgrid::column(float x) const
{
    // Clamped while still a double, so a coordinate far outside the extent falls into a border
    // cell and cannot overflow the integer.
    const double c = std::floor((double(x) - extent_.Left) / cellwidth_);
    return int32_t(std::clamp(c, 0.0, double(columns_ - 1)));
}

int32_t tboxgrid::row(float y) const
{
    const double r = std::floor((double(y) - extent_.Top) / cellheight_);
    return int32_t(std::clamp(r, 0.0, double(rows_ - 1)));
}

std::vector<int32_t> tboxgrid::meeting(const tfloatrect &rect) const
{
    std::vector<int32_t> found;
    if (columns_ == 0 || !boxesmeet(rect, extent_))
        return found;
    for (int32_t r = row(rect.Top); r <= row(rect.Bottom); ++r)
        for (int32_t c = column(rect.Left); c <= column(rect.Right); ++c) {
            const size_t cell = size_t(r) * size_t(columns_) + size_t(c);
            for (int32_t k = start_[cell]; k < start_[cell + 1]; ++k)
                found.push_back(items_[size_t(k)]);
        }
    found.insert(found.end(), wide_.begin(), wide_.end());
    // A box is listed in each cell it covers and the wide ones are appended at the end, so sorting
    // both exposes the duplicates and restores the ascending order that contourat relies on.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // Sharing a cell does not mean touching, and the wide boxes have not been compared yet; the
    // exact test decides.
    std::erase_if(found, [&](int32_t i) { return !boxesmeet(boxes_[size_t(i)], rect); });
    return found;
}

// The initializers run in the order of the members: kinds_ has to exist before filescontours fills
// it, and both lists before the grids that index them.
tcontourlookup::tcontourlookup(cadfiles::tafilec &file)
    : lines_(fileslines(file)), contours_(filescontours(file, kinds_)), linegrid_(boxesof(lines_)),
      contourgrid_(boxesof(contours_))
{
}

tcontour *tcontourlookup::contourat(int32_t kind, float x, float y, float reach) const
{
    const tfloatrect window = floatrect(x - reach, y - reach, x + reach, y + reach);
    const tshellsettings &settings = shellsettings();
    // The first of equally near lines in the file's order is taken.
    tline *line = nullptr;
    tnearest near;
    for (const int32_t i : linegrid_.meeting(window)) {
        tline *l = lines_[size_t(i)];
        if (!l->bordersarea() || (l->levelmask & settings.cadlevelmask) == 0 || l->level != settings.curlevel)
            continue;
        const tnearest n = l->nearestpoint(x, y);
        // The strict comparison keeps the earlier line on a tie, as the indices come in ascending
        // order.
        if (n.distance < near.distance) {
            near = n;
            line = l;
        }
    }
    tfloatpoint a, b;
    if (line && near.distance == 0 && segmentat(*line, near.segment, a, b)) {
        // The cross product of the vectors from the point to both segment ends is 0 when the point
        // is in line with them. For a (0,0), b (4,2) and the point (2,1) it is -2*1 - (-1*2) = 0,
        // so no contour is returned. A nonzero product goes on to the contours.
        const double side = (double(a.x) - x) * (double(b.y) - y) - (double(a.y) - y) * (double(b.x) - x);
        if (side == 0)
            return nullptr;
    }
    for (const int32_t i : contourgrid_.meeting(window)) {
        tcontour *c = contours_[size_t(i)];
        if (kinds_[size_t(i)] != kind || (kind == cadfiles::lkrg && !isupicontour(*c)))
            continue;
        if (pointincontour(c, x, y) == 0)
            return c;
    }
    return nullptr;
}

} // namespace cadimport
