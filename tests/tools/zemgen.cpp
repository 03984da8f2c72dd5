/*
 * Builds a synthetic forest map as text from a seed, together with a manifest of its contents and
 * of the findings a reader should report. The constructor settles the options, then run lays out a
 * grid of compartments, cuts it into slices bounded by shared lines, numbers the contours, adds
 * the planted oddities and attributes, and writes the text section by section. Lines, contours,
 * sub-compartments and compartments live in separate growing lists and refer to each other by
 * index. The geometry must be complete before the header is written, because its window spans all
 * the lines. A finding tied to a line takes its number from the writer's next line, so it has to
 * be recorded at the right moment between two writes.
 */
#include "tests/tools/zemgenimpl.h"

#include <stdexcept>

namespace zemgenimpl
{

// Copies the options and brings them into range, and throws invalid_argument for an unknown
// version or a code that cannot be planted. The text size is estimated from the raw options: 100
// sub-compartments give 100 * 1500 + 65536 = 215536 bytes.
tgenerator::tgenerator(const tzemgenoptions &options)
    : opt_(options), version_(options.version),
      // about 1.4 kB of text per sub-compartment
      out_(size_t(std::max(1, options.totalsubcompartments > 0
                                  ? options.totalsubcompartments
                                  : options.compartments * options.subcompartments)) *
               1500 +
           65536),
      geo_(mix(options.seed, 1))
{
    if (version_ != 100 && version_ != 200 && version_ != 210 && version_ != 211 && version_ != 212)
        throw std::invalid_argument("zemgen: version must be 100, 200, 210, 211 or 212");
    const std::vector<int32_t> &codes = zemplantablecodes();
    // The binary search needs the code list in ascending order.
    for (int32_t code : opt_.plant)
        if (!std::binary_search(codes.begin(), codes.end(), code))
            throw std::invalid_argument("zemgen: finding " + intstr(code) + " cannot be planted");
    // Finding 1 belongs to version 2.00, so planting it overrides the version asked for. This has
    // to come before the next test, which then drops the rest of the plants.
    if (planted(1))
        version_ = 200;
    if (version_ == 200)
        opt_.plant.clear();
    opt_.compartments = std::max(1, opt_.compartments);
    opt_.subcompartments = std::max(1, opt_.subcompartments);
    // Every compartment gets at least one slice, even from a count of zero, so more compartments
    // than sub-compartments would exceed the total. With 8 compartments and a total of 5, only 5
    // compartments are made. Cut-outs and planted sub-compartments come on top of the total.
    if (opt_.totalsubcompartments > 0)
        opt_.compartments = std::min(opt_.compartments, opt_.totalsubcompartments);
    if (version_ != 212)
        opt_.hunting = false;
}

void tgenerator::finding(int32_t code, int32_t line, int32_t table, int32_t nom, int64_t ipara,
                         std::string spara, bool isplanted)
{
    tzemgenfinding f;
    f.code = code;
    f.line = line;
    f.table = table;
    f.nom = nom;
    f.ipara = ipara;
    f.spara = std::move(spara);
    f.planted = isplanted;
    (line > 0 ? findings_ : lastfindings_).push_back(std::move(f));
}

// ---------------------------------------------------------------- geometry

tgline &tgenerator::newline(int32_t code, bool boundary)
{
    // The list may move its elements when it grows, so the returned reference is good only until
    // the next line is added. Callers that need to keep the line note lines_.size() before the
    // call and use it as the index.
    lines_.emplace_back();
    lines_.back().code = code;
    lines_.back().boundary = boundary;
    return lines_.back();
}

// Interior points every 50 m or so, kept 10 m from the ends and within 2 m of
// the straight run, so that lines meeting at a node never cross.
void tgenerator::wiggle(std::vector<tpt> &pts, tpt a, tpt b, bool horizontal)
{
    pts.push_back(a);
    // The run must go towards larger coordinates. With a and b swapped the length is negative and
    // only the two ends are drawn.
    const double length = horizontal ? b.x - a.x : b.y - a.y;
    // Below 50 m the division gives no interior point. A 120 m run gets two, at 40 and 80 m give
    // or take 5. Any run with an interior point is long enough for the clamp below to have a valid
    // range, and the shifts are too small for two points to change order.
    const int32_t count = length >= 40 ? int32_t(length / 50) : 0;
    for (int32_t k = 1; k <= count; ++k) {
        double t = length * k / (count + 1) + geo_.range(-5, 5);
        t = std::clamp(t, 10.0, length - 10);
        const double side = round2(geo_.range(-2, 2));
        if (horizontal)
            pts.push_back({round2(a.x + t), round2(a.y + side)});
        else
            pts.push_back({round2(a.x + side), round2(a.y + t)});
    }
    pts.push_back(b);
}

// Sorts the collected nodes, merges those closer than 5 mm and draws one line for each gap, so
// that lines[k] joins nodes[k] and nodes[k + 1]. Nodes 0, 440, 210, 210 become 0, 210, 440 and
// give two lines. Both sides of a seam use the same lines, so their contours meet without gaps.
// All nodes must be in the seam before this call.
void tgenerator::buildseam(tseam &seam, int32_t code)
{
    std::sort(seam.nodes.begin(), seam.nodes.end());
    seam.nodes.erase(std::unique(seam.nodes.begin(), seam.nodes.end(),
                                 [](double a, double b) { return std::fabs(a - b) < 0.005; }),
                     seam.nodes.end());
    for (size_t k = 0; k + 1 < seam.nodes.size(); ++k)
        seam.lines.push_back(seamline(seam, seam.nodes[k], seam.nodes[k + 1], code));
}

// Draws one piece of a seam and returns its index in lines_. The ends lie exactly on the seam and
// only the points between them wander, so adjoining pieces share their ends.
int32_t tgenerator::seamline(tseam &seam, double a, double b, int32_t code)
{
    const int32_t index = int32_t(lines_.size());
    tgline &l = newline(code, true);
    if (seam.horizontal)
        wiggle(l.pts, {a, seam.fixed}, {b, seam.fixed}, true);
    else
        wiggle(l.pts, {seam.fixed, a}, {seam.fixed, b}, false);
    return index;
}

void tgenerator::seamrange(const tseam &seam, double a, double b, bool reverse,
                           std::vector<tlink> &ring) const
{
    auto at = [&](double v) {
        // The tolerance equals the merging distance in buildseam. A cut at 210.004 that was merged
        // into a node at 210.000 is still found, because the search starts from 209.999.
        const auto it = std::lower_bound(seam.nodes.begin(), seam.nodes.end(), v - 0.005);
        return size_t(it - seam.nodes.begin());
    };
    const size_t ia = at(a), ib = at(b);
    if (!reverse) {
        for (size_t k = ia; k < ib; ++k)
            ring.push_back({seam.lines[k], true});
    } else {
        for (size_t k = ib; k > ia; --k)
            ring.push_back({seam.lines[k - 1], false});
    }
}

// Draws a polygon round the centre, anticlockwise, and returns its index in lines_. The half step
// in the angle puts four corners on the diagonals, so the square has level sides: a radius of
// 14.142 gives a side of 20 m. Jitter moves each corner by up to 15 percent of the radius.
int32_t tgenerator::closedline(int32_t code, tpt centre, double radius, int32_t corners, bool jitter)
{
    const int32_t index = int32_t(lines_.size());
    tgline &l = newline(code, true);
    for (int32_t k = 0; k < corners; ++k) {
        const double a = 2 * M_PI * (k + 0.5) / corners;
        const double r = jitter ? radius * geo_.range(0.85, 1.15) : radius;
        l.pts.push_back({round2(centre.x + r * std::cos(a)), round2(centre.y + r * std::sin(a))});
    }
    // The first point is repeated to close the line, which can then form a whole ring alone.
    l.pts.push_back(l.pts.front());
    return index;
}

// Settles the numbers only: the grid, the height of the bands in each compartment and the cuts in
// each band. No line is drawn until slices. Compartments are handled row by row from the
// south-west, so the neighbours to the left and below are ready when a compartment looks at their
// nodes.
void tgenerator::layout()
{
    const int32_t n = opt_.compartments;
    std::vector<int32_t> counts(size_t(n), opt_.subcompartments);
    // The remainder goes to the first compartments: a total of 10 over 4 compartments gives 3, 3,
    // 2 and 2.
    if (opt_.totalsubcompartments > 0)
        for (int32_t c = 0; c < n; ++c)
            counts[size_t(c)] = opt_.totalsubcompartments / n + (c < opt_.totalsubcompartments % n ? 1 : 0);

    // The grid is nearly square and its last row may be partly empty: 5 compartments give 3
    // columns and 2 rows, with one cell unused. The first row is always full.
    cols_ = int32_t(std::ceil(std::sqrt(double(n))));
    rows_ = (n + cols_ - 1) / cols_;
    int32_t maxbands = 1, maxslices = 1;
    std::vector<int32_t> bands(static_cast<size_t>(n));
    for (int32_t c = 0; c < n; ++c) {
        const int32_t k = counts[size_t(c)];
        // About twice as many slices as bands: 8 sub-compartments give 2 bands of 4, and 5 give 2
        // bands of 3 and 2.
        bands[size_t(c)] = std::max(1, int32_t(std::lround(std::sqrt(k / 2.0))));
        maxbands = std::max(maxbands, bands[size_t(c)]);
        maxslices = std::max(maxslices, (k + bands[size_t(c)] - 1) / bands[size_t(c)]);
    }
    // All cells take the size the fullest compartment needs, so the seams of neighbours line up.
    // Four slices and two bands at most make cells of 880 by 480 m.
    cellw_ = maxslices * 220.0;
    cellh_ = maxbands * 240.0;
    width_ = cols_ * cellw_;
    height_ = rows_ * cellh_;
    // The middle of the map in whole metres. The geometry counts from the south-west corner, and
    // the writers subtract this shift when they put a coordinate out.
    shiftx_ = std::round(width_ / 2);
    shifty_ = std::round(height_ / 2);

    // Takes over a neighbour's node when it is less than 15 m away, so a junction from one side
    // either coincides with one from the other or stays at least 15 m from it. Without this, seams
    // would break into tiny lines.
    auto snap = [](double v, const std::vector<double> &nodes) {
        for (double node : nodes)
            if (std::fabs(node - v) < 15)
                return node;
        return v;
    };
    comps_.resize(size_t(n));
    for (int32_t c = 0; c < n; ++c) {
        tcomp &comp = comps_[size_t(c)];
        // "999" is the compartment of the enterprise's outline: no real
        // compartment takes its number.
        comp.number = c + 1 < 999 ? c + 1 : c + 2;
        comp.col = c % cols_;
        comp.row = c / cols_;
        comp.x0 = comp.col * cellw_;
        comp.y0 = comp.row * cellh_;
        const int32_t r = bands[size_t(c)];
        const tcomp *left = comp.col > 0 ? &comps_[size_t(c - 1)] : nullptr;
        const tcomp *below = comp.row > 0 ? &comps_[size_t(c - cols_)] : nullptr;
        std::vector<double> leftnodes;
        // Only the inner band edges count. The first and last are cell corners, which are fixed.
        if (left)
            leftnodes.assign(left->bandy.begin() + 1, left->bandy.end() - 1);
        comp.bandy.push_back(comp.y0);
        for (int32_t b = 1; b < r; ++b) {
            // A shift of 15 percent either way keeps neighbouring edges at least 70 percent of a
            // step apart before snapping. A 240 m step moves an edge by at most 36 m, so the order
            // survives a snap of under 15 m at each end.
            const double step = cellh_ / r;
            comp.bandy.push_back(
                round2(snap(comp.y0 + step * b + geo_.range(-0.15, 0.15) * step, leftnodes)));
        }
        comp.bandy.push_back(comp.y0 + cellh_);
        const int32_t k = counts[size_t(c)];
        for (int32_t b = 0; b < r; ++b) {
            // Earlier bands take the remainder: 5 slices in 2 bands become 3 and 2.
            const int32_t m = k / r + (b < k % r ? 1 : 0);
            // The junctions already on this band's lower edge: the cuts of the band beneath it or,
            // for the lowest band, those of the top band of the compartment below.
            std::vector<double> bottom;
            if (b > 0)
                bottom.assign(comp.cuts[size_t(b - 1)].begin() + 1, comp.cuts[size_t(b - 1)].end() - 1);
            else if (below)
                bottom.assign(below->cuts.back().begin() + 1, below->cuts.back().end() - 1);
            std::vector<double> edges{comp.x0};
            for (int32_t s = 1; s < m; ++s) {
                const double step = cellw_ / m;
                edges.push_back(round2(snap(comp.x0 + step * s + geo_.range(-0.15, 0.15) * step, bottom)));
            }
            edges.push_back(comp.x0 + cellw_);
            comp.cuts.push_back(std::move(edges));
        }
    }
}

// Turns the layout into lines, then into sub-compartments with their contours. Seams come first
// because the rings refer to their lines: those around the compartments, then those between bands,
// then the upright cuts. Each contour ring runs anticlockwise from the slice's south-west corner.
void tgenerator::slices()
{
    const int32_t n = int32_t(comps_.size());
    // The row and column tests alone are not enough, since the last grid row may be partly empty.
    auto exists = [&](int32_t col, int32_t row) {
        return col >= 0 && col < cols_ && row >= 0 && row < rows_ && row * cols_ + col < n;
    };
    auto inner = [](const std::vector<double> &v) { return std::vector<double>(v.begin() + 1, v.end() - 1); };

    // Seams between and around compartments first, then inside them.
    std::vector<int32_t> hcell(size_t((rows_ + 1) * cols_), -1), vcell(size_t(rows_ * (cols_ + 1)), -1);
    // hcell and vcell map a grid edge to its seam. An edge with no compartment on either side
    // keeps -1 and no contour asks for it.
    for (int32_t j = 0; j <= rows_; ++j)
        for (int32_t i = 0; i < cols_; ++i) {
            const bool down = exists(i, j - 1), up = exists(i, j);
            if (!down && !up)
                continue;
            tseam seam;
            seam.horizontal = true;
            seam.fixed = j * cellh_;
            seam.nodes = {i * cellw_, (i + 1) * cellw_};
            // Cuts from both sides go into the seam, so its lines break at each junction of either
            // neighbour. A contour on one side can therefore have several lines along one edge.
            if (down) {
                const auto v = inner(comps_[size_t((j - 1) * cols_ + i)].cuts.back());
                seam.nodes.insert(seam.nodes.end(), v.begin(), v.end());
            }
            if (up) {
                const auto v = inner(comps_[size_t(j * cols_ + i)].cuts.front());
                seam.nodes.insert(seam.nodes.end(), v.begin(), v.end());
            }
            // Code 2 lies between two compartments and code 4 on the outer edge of the map, where
            // only one side exists. Lines inside a compartment take code 1.
            buildseam(seam, down && up ? 2 : 4);
            hcell[size_t(j * cols_ + i)] = int32_t(seams_.size());
            seams_.push_back(std::move(seam));
        }
    for (int32_t j = 0; j < rows_; ++j)
        for (int32_t i = 0; i <= cols_; ++i) {
            const bool left = exists(i - 1, j), right = exists(i, j);
            if (!left && !right)
                continue;
            tseam seam;
            seam.horizontal = false;
            seam.fixed = i * cellw_;
            seam.nodes = {j * cellh_, (j + 1) * cellh_};
            if (left) {
                const auto v = inner(comps_[size_t(j * cols_ + i - 1)].bandy);
                seam.nodes.insert(seam.nodes.end(), v.begin(), v.end());
            }
            if (right) {
                const auto v = inner(comps_[size_t(j * cols_ + i)].bandy);
                seam.nodes.insert(seam.nodes.end(), v.begin(), v.end());
            }
            buildseam(seam, left && right ? 2 : 4);
            vcell[size_t(j * (cols_ + 1) + i)] = int32_t(seams_.size());
            seams_.push_back(std::move(seam));
        }

    // A stream of its own, so the number of draws spent on shaping lines does not change which
    // slices are forest or hosts.
    trng attr(mix(opt_.seed, 2));
    for (tcomp &comp : comps_) {
        const size_t r = comp.cuts.size();
        // bandseams[b - 1] is the seam between bands b - 1 and b; the rings below count on this
        // offset.
        for (size_t b = 1; b < r; ++b) {
            tseam seam;
            seam.horizontal = true;
            seam.fixed = comp.bandy[b];
            seam.nodes = {comp.x0, comp.x0 + cellw_};
            const auto lo = inner(comp.cuts[b - 1]), hi = inner(comp.cuts[b]);
            seam.nodes.insert(seam.nodes.end(), lo.begin(), lo.end());
            seam.nodes.insert(seam.nodes.end(), hi.begin(), hi.end());
            buildseam(seam, 1);
            comp.bandseams.push_back(int32_t(seams_.size()));
            seams_.push_back(std::move(seam));
        }
        comp.cutlines.resize(r);
        for (size_t b = 0; b < r; ++b)
            for (size_t s = 1; s + 1 < comp.cuts[b].size(); ++s) {
                // cutlines[b][s - 1] parts slices s - 1 and s. A slice thus has its west side at s
                // - 1 and its east side at s, and two neighbours use the same line in opposite
                // directions.
                const int32_t index = int32_t(lines_.size());
                tgline &l = newline(1, true);
                wiggle(l.pts, {comp.cuts[b][s], comp.bandy[b]}, {comp.cuts[b][s], comp.bandy[b + 1]}, false);
                comp.cutlines[b].push_back(index);
            }

        int32_t forests = 0, others = 0;
        for (size_t b = 0; b < r; ++b)
            for (size_t s = 0; s + 1 < comp.cuts[b].size(); ++s) {
                tsub sub;
                sub.comp = int32_t(&comp - comps_.data());
                sub.x0 = comp.cuts[b][s];
                sub.x1 = comp.cuts[b][s + 1];
                sub.y0 = comp.bandy[b];
                sub.y1 = comp.bandy[b + 1];
                // The first slice of compartment 1 is always forest and never a host. This
                // guarantees extras at least one plain forest slice to aim its plants at.
                const bool first = comp.number == 1 && b == 0 && s == 0;
                sub.forest = first || !attr.chance(0.1);
                // Never at the east edge of the map: the duplicate of finding
                // 107 is drawn beside such a slice.
                sub.host = !first && sub.forest && sub.x1 < width_ - 1 && attr.chance(0.08);
                if (sub.forest) {
                    // Forest names run through 27 letters and then start again with a number: the
                    // 28th is the first letter followed by 1, the 55th the same letter followed by
                    // 2.
                    sub.name = letters().substr(size_t(forests % 27), 1);
                    if (forests >= 27)
                        sub.name += intstr(forests / 27);
                    ++forests;
                } else {
                    // Non-forest slices are named 1, 2 and so on. Cut-outs draw on the same
                    // counter, which keeps these names distinct within the compartment.
                    sub.name = intstr(++others);
                }

                tgcontour c;
                c.sub = int32_t(subs_.size());
                const tseam &bottom = seams_[size_t(b == 0 ? hcell[size_t(comp.row * cols_ + comp.col)]
                                                           : comp.bandseams[b - 1])];
                const tseam &top = seams_[size_t(b + 1 == r ? hcell[size_t((comp.row + 1) * cols_ + comp.col)]
                                                            : comp.bandseams[b])];
                seamrange(bottom, sub.x0, sub.x1, false, c.ring);
                // The last slice borders on the cell's edge, a seam that may be split by the
                // neighbour's bands. The others have a single cut line on this side.
                if (s + 2 == comp.cuts[b].size())
                    seamrange(seams_[size_t(vcell[size_t(comp.row * (cols_ + 1) + comp.col + 1)])], sub.y0,
                              sub.y1, false, c.ring);
                else
                    c.ring.push_back({comp.cutlines[b][s], true});
                // The top is followed from east to west and the west side from north to south,
                // hence the reversed ranges. This keeps the ring going round in one direction.
                seamrange(top, sub.x0, sub.x1, true, c.ring);
                if (s == 0)
                    seamrange(seams_[size_t(vcell[size_t(comp.row * (cols_ + 1) + comp.col)])], sub.y0,
                              sub.y1, true, c.ring);
                else
                    c.ring.push_back({comp.cutlines[b][s - 1], false});
                // A host's label moves to 0.3 of the width and height to stay out of its cut-out.
                // That one is centred at 0.68 and reaches at most 0.16 * 1.15 = 0.184 of the
                // shorter side, so it begins near 0.5.
                const double w = sub.x1 - sub.x0, h = sub.y1 - sub.y0;
                c.label = sub.host ? tpt{round2(sub.x0 + 0.3 * w), round2(sub.y0 + 0.3 * h)}
                                   : tpt{round2(sub.x0 + 0.5 * w), round2(sub.y0 + 0.5 * h)};
                c.area = ringarea(lines_, c.ring);
                sub.contours.push_back(int32_t(contours_.size()));
                contours_.push_back(std::move(c));
                comp.subs.push_back(int32_t(subs_.size()));
                subs_.push_back(std::move(sub));
                if (subs_.back().host) {
                    // The cut-out: a non-forest area well inside the slice.
                    const tsub &parent = subs_.back();
                    // parent refers into subs_, so it may be read only until the cut-out is added
                    // to that list below.
                    tsub cut;
                    cut.comp = parent.comp;
                    cut.forest = false;
                    cut.parent = int32_t(subs_.size() - 1);
                    cut.name = intstr(++others);
                    const tpt centre{round2(parent.x0 + 0.68 * w), round2(parent.y0 + 0.68 * h)};
                    tgcontour cc;
                    cc.sub = int32_t(subs_.size());
                    cc.ring.push_back(
                        {closedline(1, centre, std::min(w, h) * attr.range(0.10, 0.16), 8, true), true});
                    cc.label = centre;
                    // The host's own ring and area still include the cut-out. attributes subtracts
                    // it from the net area and control from the declared area.
                    cc.area = ringarea(lines_, cc.ring);
                    cut.contours.push_back(int32_t(contours_.size()));
                    contours_.push_back(std::move(cc));
                    comp.subs.push_back(int32_t(subs_.size()));
                    subs_.push_back(std::move(cut));
                }
            }
        comp.labelpoint = {round2(comp.x0 + cellw_ / 2), round2(comp.y0 + cellh_ - 30)};
    }
}

// Identifiers in the writer's order: compartments in turn, contours in name
// order (MIK bytes) within each.
void tgenerator::identifiers()
{
    int64_t id = 0;
    for (tcomp &comp : comps_) {
        // Only the compartment's list of indices is sorted. subs_ keeps its order, so indices held
        // by contours and parents stay valid.
        std::stable_sort(comp.subs.begin(), comp.subs.end(), [&](int32_t a, int32_t b) {
            return mik(subs_[size_t(a)].name) < mik(subs_[size_t(b)].name);
        });
        for (int32_t s : comp.subs)
            for (int32_t c : subs_[size_t(s)].contours)
                contours_[size_t(c)].id = ++id;
    }
    // Planted contours continue from this number, so their identifiers lie above those of the real
    // ones.
    maxid_ = id;
}

// Isolated squares east of the map for the plants that need contours of
// their own, and the duplicate of finding 107 beside its original.
void tgenerator::extras()
{
    // Holds at least the first slice of compartment 1. With just one such slice, targets 222 and
    // 110 are the same.
    std::vector<int32_t> plain;
    for (size_t i = 0; i < subs_.size(); ++i)
        if (subs_[i].forest && !subs_[i].host && subs_[i].parent < 0)
            plain.push_back(int32_t(i));
    target222_ = plain[0];
    target110_ = plain[std::min<size_t>(1, plain.size() - 1)];
    // The slice in the south-east corner of the map. It always exists because the first grid row
    // is full, and slices refuses hosts at the east edge, so its first contour has no cut-out.
    for (const tsub &s : subs_)
        if (s.parent < 0 && s.x1 > width_ - 1 && s.y0 < 1) {
            target107_ = int32_t(&s - subs_.data());
            break;
        }

    // Squares of 20 m start 60 m east of the map and follow every 50 m, which leaves 30 m between
    // them. A contour made with sub-compartment -1 belongs to none.
    double x = width_ + 60;
    auto square = [&](int32_t sub) {
        tgcontour c;
        c.sub = sub;
        const tpt centre{round2(x + 10), 40};
        c.ring.push_back({closedline(1, centre, 14.142, 4, false), true});
        c.label = centre;
        c.area = ringarea(lines_, c.ring);
        x += 50;
        contours_.push_back(std::move(c));
        return int32_t(contours_.size() - 1);
    };
    // The new entry goes into subs_ but not into its compartment's list, so loops over that list
    // pass it by. Its contour and manifest entry are written separately.
    auto extrasub = [&](std::string name) {
        tsub s;
        s.comp = int32_t(comps_.size() - 1);
        s.name = std::move(name);
        s.forest = false;
        s.planted = true;
        s.vp = 11;
        subs_.push_back(std::move(s));
        return int32_t(subs_.size() - 1);
    };
    // This contour gets its identifier only in lesolayer, just before it is written.
    if (planted(106))
        extra106_ = square(-1);
    if (planted(114)) {
        extra114_ = square(-1);
        contours_[size_t(extra114_)].id = ++maxid_;
        finding(114, 0, 0, 0, maxid_);
    }
    if (planted(207)) {
        const int32_t s = extrasub(std::string("ъ"_w));
        extra207_ = square(s);
        subs_[size_t(s)].contours.push_back(extra207_);
        contours_[size_t(extra207_)].id = ++maxid_;
    }
    if (planted(223)) {
        const int32_t s = extrasub("q");
        extra223_ = square(s);
        subs_[size_t(s)].contours.push_back(extra223_);
        contours_[size_t(extra223_)].id = ++maxid_;
    }
    if (planted(107)) {
        const tsub &t = subs_[size_t(target107_)];
        tgcontour c;
        c.sub = target107_;
        // The duplicate is a square of 8 m, from 6 to 14 m beyond the map's edge, well short of
        // the first square at 60 m.
        const tpt centre{round2(width_ + 10), round2(t.y0 + 24)};
        c.ring.push_back({closedline(1, centre, 5.657, 4, false), true});
        c.label = centre;
        c.area = ringarea(lines_, c.ring);
        // The repeated identifier is the point of this plant, and it is why extras must run after
        // identifiers.
        c.id = contours_[size_t(t.contours.front())].id;
        // Joining the sub-compartment's contours adds the square's 64 square metres to its net
        // area and lists the same identifier twice in the manifest.
        subs_[size_t(target107_)].contours.push_back(int32_t(contours_.size()));
        dup107_ = int32_t(contours_.size());
        contours_.push_back(std::move(c));
    }
    if (planted(105)) {
        line105_ = int32_t(lines_.size());
        tgline &l = newline(599, false);
        l.pts = {{round2(x), 20}, {round2(x + 30), 60}};
        x += 50;
    }
}

// Computes the net areas and draws the descriptive values. It runs after extras, so the planted
// sub-compartments have areas too.
void tgenerator::attributes()
{
    for (size_t i = 0; i < subs_.size(); ++i) {
        tsub &s = subs_[i];
        double net = 0;
        for (int32_t c : s.contours)
            net += contours_[size_t(c)].area;
        s.net = net;
    }
    // A second pass, because a cut-out's own sum must be complete before it is taken from its
    // host. One level is enough: a cut-out is never a host.
    for (tsub &s : subs_)
        if (s.parent >= 0)
            subs_[size_t(s.parent)].net -= s.net;
    for (size_t i = 0; i < subs_.size(); ++i) {
        tsub &s = subs_[i];
        // Each sub-compartment has a stream of its own, seeded by its index. Planted ones stand at
        // the end of the list, so adding them does not disturb the values of the others.
        trng r(mix(opt_.seed, 3, i));
        // Square metres to hectares with one decimal: 52800 becomes 5.3.
        s.docarea = round1(s.net / 10000);
        // One hectare too much in the document, while the drawing stays as it is. The finding
        // carries the wrong area in tenths: 5.3 becomes 6.3 and is recorded as 63.
        if (int32_t(i) == target222_ && planted(222)) {
            s.docarea += 1.0;
            finding(222, 0, 0, 0, std::llround(s.docarea * 10));
        }
        s.vt = 1;
        s.vg = r.pick(1, 3);
        if (s.forest) {
            s.vp = r.pick(1, 4);
            // The origin each kind admits: seed, coppice, planted.
            s.pr = s.vp == 1 ? 1 : (s.vp == 2 ? 3 : 2);
            s.pred = r.pick(1, 3);
            s.profile = r.pick(0, int32_t(siteprofiles().size()) - 1);
            s.dv = pickfrom(r, siteprofiles()[size_t(s.profile)].suited);
            // Kinds 3 and 4 get young ages and the other two older ones. Height and diameter
            // follow the age: at 100 they fall in 20 to 24 and 25 to 31, and the lower limits
            // matter only for the youngest.
            s.age = s.vp >= 3 ? r.pick(5, 30) : r.pick(30, 140);
            s.height = std::max(3, s.age / 5 + r.pick(0, 4));
            s.diam = std::max(4, s.age / 4 + r.pick(0, 6));
        } else if (!s.planted) {
            // Planted sub-compartments skip this branch and keep the kind that extrasub gave them.
            static constexpr std::array<int32_t, 4> open = {7, 9, 11, 20};
            s.vp = open[size_t(r.pick(0, 3))];
            s.pr = 0;
            s.pred = r.pick(1, 3);
        }
    }
}

// ---------------------------------------------------------------- writing

std::string tgenerator::yx(tpt p) const
{
    // The file puts y before x, both measured from the middle of the map.
    std::string s;
    putfield(s, fixstr(p.y - shifty_, 3), 8);
    putfield(s, fixstr(p.x - shiftx_, 3), 8);
    return s;
}

// Puts all points on one line without wrapping, so it suits short lists only.
std::string tgenerator::pointline(std::initializer_list<tpt> points)
{
    std::string s;
    for (const tpt &p : points) {
        s += pointyx(p);
        s += "; ";
    }
    return s;
}

std::string tgenerator::pointyx(tpt p)
{
    // Every point written this way takes the next number, even where two lines meet in the same
    // place. The numbers therefore depend on the order of writing.
    std::string s = intstr(28000000 + pointindex_++);
    putfield(s, fixstr(p.y - shifty_, 4), 9);
    putfield(s, fixstr(p.x - shiftx_, 4), 9);
    return s;
}

// Needs the finished geometry for the window, and the final version, which decides whether a
// VERSION line is written and how long COORDTYPE is.
void tgenerator::header()
{
    auto key = [](std::string_view k, std::string_view value) {
        std::string s(k);
        // A keyword may have at most 11 characters; with a longer one the unsigned subtraction
        // wraps round and append throws.
        s.append(11 - k.size(), ' ');
        s += value;
        return s;
    };
    out_.put("HEADER");
    if (version_ != 100) {
        // Read before the line is put out, so it is the number of the VERSION line itself.
        const int32_t line = out_.next();
        out_.put(key("VERSION", fixstr(version_ / 100.0, 2)));
        // Version 2.00 brings its own findings: one at the VERSION line and one without a line for
        // each of the four names, the latter not marked as planted.
        if (version_ == 200) {
            finding(1, line, 0, 0, 200);
            for (const char *t : {"PODOTDELI", "PODOTDELI1", "WOODTYPE", "COMPOSITE"})
                finding(120, 0, 0, 0, 0, t, false);
        }
    }
    out_.put(key("EKNM", eknm));
    out_.put(key("NAME", mik("ДГС Самоков"_w)));
    out_.put(key("PROGRAM", "KVELLORN V3.00"));
    out_.put(key("DATE", opt_.date));
    out_.put(key("SCALE", "1:10000"));
    out_.put(key("FIRM", mik("ЖРП-TНФ"_w)));
    const int64_t east = planted(14) ? nozoneeast : referenceeast;
    out_.put(key("REFERENCE", fixstr(double(referencenorth), 3) + " " + fixstr(double(east), 3)));
    double ymin = 1e300, xmin = 1e300, ymax = -1e300, xmax = -1e300;
    for (const tgline &l : lines_)
        for (const tpt &p : l.pts) {
            ymin = std::min(ymin, p.y);
            ymax = std::max(ymax, p.y);
            xmin = std::min(xmin, p.x);
            xmax = std::max(xmax, p.x);
        }
    // These plants are written straight to the text and are not in lines_. They lie up to 350 m
    // east of the map, so the window is widened to 400 m to take them in.
    for (int32_t code : {101, 102, 103, 104, 108})
        if (planted(code))
            xmax = std::max(xmax, width_ + 400);
    // One metre of margin on every side keeps the outermost points inside after rounding.
    out_.put(key("WINDOW", intstr(std::llround(ymin - shifty_ - 1)) + " " +
                               intstr(std::llround(xmin - shiftx_ - 1)) + " " +
                               intstr(std::llround(ymax - shifty_ + 1)) + " " +
                               intstr(std::llround(xmax - shiftx_ + 1))));
    out_.put(key("PLANDATA", opt_.date));
    out_.put("PLANNUMBER");
    out_.put("PLANSIGN");
    // Only versions from 2.11 have a third part. Plant 14 leaves it empty and also changes the
    // reference above; its finding has no line, since no single line is at fault.
    std::string coord = "1970," + mik("Балтийска"_w);
    if (version_ >= 211)
        coord += planted(14) ? "," : ",K9";
    out_.put(key("COORDTYPE", coord));
    out_.put("END_HEADER");
    out_.put("");
    if (planted(14))
        finding(14, 0);
}

// Writes the lines in the given order. Their numbers must be assigned already, because contours
// refer to lines by number and not by index.
void tgenerator::writelines(const std::vector<int32_t> &order)
{
    for (int32_t index : order) {
        tgline &l = lines_[size_t(index)];
        std::string rec = "L";
        putfield(rec, intstr(l.code), 3);
        putfield(rec, intstr(l.number), 6);
        rec += l.boundary ? " 2" : " 0";
        // A negative width means that the line has none, and the field is left out.
        if (l.width >= 0)
            putfield(rec, fixstr(l.width, 3), 8);
        if (index == line105_)
            finding(105, out_.next(), 0, 0, l.code);
        out_.put(rec);
        ++leso_lines_;
        std::string pts;
        // The first row of points holds 3 and the later ones 4, so 9 points make rows of 3, 4 and
        // 2.
        int32_t onthisline = 0, limit = 3;
        for (const tpt &p : l.pts) {
            pts += pointyx(p);
            pts += "; ";
            if (++onthisline == limit) {
                out_.put(pts);
                pts.clear();
                onthisline = 0;
                limit = 4;
            }
        }
        if (!pts.empty())
            out_.put(pts);
    }
}

// Writes the contour's record and below it the numbers of its lines, ten to a row: 12 numbers make
// rows of 10 and 2. A positive missing is added as a last number that no line has.
void tgenerator::writecontour(const tgcontour &c, int32_t missing)
{
    std::string rec = "C";
    putfield(rec, "2", 3);
    putfield(rec, intstr(c.id), 6);
    rec += ' ' + fixstr(c.label.y - shifty_, 3) + ' ' + fixstr(c.label.x - shiftx_, 3);
    out_.put(rec);
    ++leso_contours_;
    std::vector<int32_t> numbers;
    for (const tlink &l : c.ring) {
        const int32_t n = lines_[size_t(l.line)].number;
        // Older files mark reversed lines with a minus sign.
        numbers.push_back(version_ == 100 && !l.forward ? -n : n);
    }
    if (missing > 0)
        numbers.push_back(missing);
    std::string s;
    for (size_t k = 0; k < numbers.size(); ++k) {
        s += intstr(numbers[k]) + ' ';
        const bool last = k + 1 == numbers.size();
        if (k % 10 == 9 || last) {
            // The added number stands at the end of the last row, so the finding points there and
            // not at the contour's record.
            if (last && missing > 0)
                finding(106, out_.next(), 0, 0, missing);
            out_.put(s);
            s.clear();
        }
    }
}

// Writes the main layer: lines, contours, texts and signs, with the plants among them. It gives
// the lines their numbers and counts what it writes for control, which must come after it.
void tgenerator::lesolayer()
{
    trng r(mix(opt_.seed, 4));
    // Standalone lines: roads as strip lines, rivers with a width, streams and
    // dirt roads without one.
    for (const tsub &s : subs_) {
        // The draw comes last in the test, so cut-outs, hosts and planted sub-compartments use up
        // no random numbers.
        if (s.parent >= 0 || s.host || s.planted || !r.chance(0.15))
            continue;
        static constexpr std::array<int32_t, 6> codes = {535, 536, 26, 41, 52, 175};
        const int32_t code = codes[size_t(r.pick(0, 5))];
        const int32_t index = int32_t(lines_.size());
        tgline &l = newline(code, false);
        if (code == 535)
            l.width = 4;
        else if (code == 536)
            l.width = 6;
        else if (code == 26)
            l.width = 8;
        const double w = s.x1 - s.x0, h = s.y1 - s.y0;
        // Three points across the lower part of the slice that keep clear of its sides. The middle
        // one later carries a river's name.
        l.pts = {{round2(s.x0 + 0.2 * w), round2(s.y0 + 0.15 * h)},
                 {round2(s.x0 + 0.45 * w + r.range(-5, 5)), round2(s.y0 + 0.3 * h)},
                 {round2(s.x0 + 0.8 * w), round2(s.y0 + 0.4 * h)}};
        freelines_.push_back(index);
    }
    std::vector<int32_t> ordered;
    // The writer's order: by line type (codes 535 and 536 are types 30 and 33).
    auto typeof = [](int32_t code) {
        switch (code) {
        case 535:
            return 30;
        case 536:
            return 33;
        // Sorts behind all other lines, so the line planted for finding 105 comes last.
        case 599:
            return 1000;
        default:
            return code;
        }
    };
    for (size_t i = 0; i < lines_.size(); ++i)
        ordered.push_back(int32_t(i));
    // Indices are sorted and not the lines, because the rings refer to lines by index. Lines of
    // equal type keep the order in which they were made.
    std::stable_sort(ordered.begin(), ordered.end(), [&](int32_t a, int32_t b) {
        return typeof(lines_[size_t(a)].code) < typeof(lines_[size_t(b)].code);
    });
    // The counter goes on after this layer's boundaries: the fraction bars and the hunting lines
    // take the following numbers, so no two lines share one.
    int32_t &number = linenumber_;
    for (int32_t i : ordered)
        lines_[size_t(i)].number = ++number;

    out_.put("LAYER LESO");
    writelines(ordered);

    // Compartment labels and contours.
    for (size_t ci = 0; ci < comps_.size(); ++ci) {
        const tcomp &comp = comps_[ci];
        std::string rec = "T";
        putfield(rec, "503", 3);
        // Compartment labels count from 10000, apart from the other texts, which are numbered from
        // 1 by leso_texts_.
        putfield(rec, intstr(10000 + int64_t(ci)), 6);
        rec += yx(comp.labelpoint);
        putfield(rec, "100.000", 8);
        out_.put(rec);
        out_.put(quoted(intstr(comp.number)));
        for (int32_t s : comp.subs)
            for (int32_t c : subs_[size_t(s)].contours)
                if (c != dup107_)
                    writecontour(contours_[size_t(c)]);
    }
    // Contours planted for findings.
    if (dup107_ >= 0) {
        // The duplicate comes after all the real contours, so the original is read first. The
        // finding is recorded after the write and points at the line that follows the contour.
        writecontour(contours_[size_t(dup107_)]);
        finding(107, out_.next(), 0, 0, contours_[size_t(dup107_)].id);
    }
    for (int32_t c : {extra114_, extra207_, extra223_})
        if (c >= 0)
            writecontour(contours_[size_t(c)]);
    // The finding is recorded inside writecontour, where the row with the unknown number is known.
    if (extra106_ >= 0) {
        contours_[size_t(extra106_)].id = ++maxid_;
        writecontour(contours_[size_t(extra106_)], 9999999);
    }
    // A contour record with no row of line numbers after it. It is counted like the others, and
    // the finding points at the record.
    if (planted(108)) {
        const int32_t line = out_.next();
        std::string rec = "C";
        putfield(rec, "2", 3);
        putfield(rec, intstr(++maxid_), 6);
        rec += ' ' + fixstr(-shifty_ + 10, 3) + ' ' + fixstr(width_ + 200 - shiftx_, 3);
        out_.put(rec);
        ++leso_contours_;
        finding(108, line, 0, 0, maxid_);
    }

    // Texts: place names (the old text form in 1.00 files), river names.
    auto text = [&](int32_t code, tpt p, double bearing, const std::string &win, bool oldform) {
        std::string rec = "T";
        putfield(rec, intstr(code), 3);
        putfield(rec, intstr(++leso_texts_), 6);
        rec += yx(p);
        putfield(rec, fixstr(bearing, 3), 8);
        out_.put(rec);
        out_.put(oldform ? "P " + intstr(leso_texts_) + " NAME " + quoted(win) : quoted(win));
    };
    const std::vector<std::string> places = placenames();
    // Every third compartment gets a place name, and the list starts again when it runs out.
    for (size_t ci = 0; ci < comps_.size(); ci += 3) {
        const tcomp &comp = comps_[ci];
        text(8, {comp.x0 + 20, comp.y0 + 20}, double(r.pick(0, 3) * 100), places[ci / 3 % places.size()],
             version_ == 100);
    }
    for (int32_t index : freelines_) {
        const tgline &l = lines_[size_t(index)];
        if (l.code == 26 || l.code == 536)
            text(6, l.pts[1], 50, std::string("р. Бели Искър"_w), false);
    }
    // Fraction labels of the forest sub-compartments: name over area, and the bar.
    for (const tcomp &comp : comps_)
        for (int32_t si : comp.subs) {
            const tsub &s = subs_[size_t(si)];
            if (!s.forest || s.planted)
                continue;
            const tpt at = contours_[size_t(s.contours.front())].label;
            const std::string num = mik(s.name), den = fixstr(s.docarea, 1);
            // Estimates 14.4 m for each character to centre both texts: an area of 2.5 is 43.2 m
            // wide. The bar takes the wider of the two.
            const double nw = double(num.size()) * 16 * 0.9, dw = double(den.size()) * 16 * 0.9;
            const double bar = std::max(nw, dw);
            text(4, {round2(at.x - nw / 2), round2(at.y + 5)}, 100, s.name, false);
            text(5, {round2(at.x - dw / 2), round2(at.y - 25)}, 100, den, false);
            std::string rec = "L";
            putfield(rec, "174", 3);
            putfield(rec, intstr(++number), 6);
            rec += " 0";
            out_.put(rec);
            ++leso_lines_;
            out_.put(pointline({{round2(at.x - bar / 2), at.y}, {round2(at.x + bar / 2), at.y}}));
        }
    if (planted(101)) {
        finding(101, out_.next(), 0, 0, 549);
        text(549, {width_ + 300, 10}, 0, "X", false);
    }
    if (planted(102)) {
        std::string rec = "T";
        putfield(rec, "8", 3);
        putfield(rec, intstr(++leso_texts_), 6);
        rec += yx({width_ + 300, 60});
        putfield(rec, "0.000", 8);
        out_.put(rec);
        // Recorded between the two writes, so it points at the second line of the text and not at
        // its record.
        finding(102, out_.next());
        out_.put("X 1 NAME " + quoted("м. Грешката"_w));
    }

    // Signs: point signs, then conventional signs.
    static constexpr std::array<int32_t, 8> pcodes = {1, 8, 18, 16, 4, 24, 9, 2};
    // Collected first and written later, so that all point signs precede the conventional signs
    // although each slice may add to both.
    std::vector<std::pair<int32_t, tpt>> points, signs;
    for (const tsub &s : subs_) {
        if (s.parent >= 0 || s.planted)
            continue;
        const double w = s.x1 - s.x0, h = s.y1 - s.y0;
        if (r.chance(0.1))
            points.push_back(
                {pcodes[size_t(r.pick(0, 7))], {round2(s.x0 + 0.6 * w), round2(s.y0 + 0.2 * h)}});
        if (s.forest && r.chance(0.2)) {
            static constexpr std::array<int32_t, 6> scodes = {12, 50, 52, 542, 51, 195};
            signs.push_back({scodes[size_t(r.pick(0, 5))], {round2(s.x0 + 0.3 * w), round2(s.y0 + 0.7 * h)}});
        }
    }
    if (planted(104))
        points.push_back({29, {width_ + 350, 10}});
    if (planted(103))
        signs.push_back({745, {width_ + 350, 60}});
    // Both kinds of sign share this counter, and its final value is the total that control
    // declares.
    int32_t signnumber = 0;
    for (const auto &[code, p] : points) {
        std::string rec = "P";
        putfield(rec, intstr(code), 3);
        putfield(rec, intstr(++signnumber), 6);
        rec += yx(p) + " 0.00 1 ";
        // Code 29 is not among the codes drawn at random, so it can only be the planted sign. The
        // same holds for 745 below.
        if (code == 29)
            finding(104, out_.next(), 0, 0, code);
        out_.put(rec);
    }
    for (const auto &[code, p] : signs) {
        std::string rec = "S";
        putfield(rec, intstr(code), 3);
        putfield(rec, intstr(++signnumber), 6);
        rec += yx(p);
        putfield(rec, "0.000", 8);
        rec += " 1";
        if (code == 745)
            finding(103, out_.next(), 0, 0, code);
        out_.put(rec);
    }
    leso_signs_ = signnumber;
    if (planted(109)) {
        finding(109, out_.next());
        out_.put("X   1  100.000  200.000");
    }
    out_.put("END_LAYER");
}

// Declares the totals and areas of the main layer. It relies on the counters and line numbers left
// by lesolayer and on the net areas from attributes.
void tgenerator::control()
{
    out_.put("");
    out_.put("CONTROL LESO");
    auto count = [&](std::string_view k, int64_t n) {
        std::string s(k);
        s.append(15 - k.size(), ' ');
        out_.put(s + intstr(n));
    };
    count("NUMBER_POINTS", 0);
    count("NUMBER_LINES", leso_lines_);
    count("NUMBER_SYMBOLS", leso_signs_);
    count("NUMBER_TEXTS", leso_texts_);
    count("NUMBER_CONTURS", leso_contours_);
    auto area = [&](int64_t id, double value) {
        std::string s = "CONTUR_AREA ";
        putfield(s, intstr(id), 10);
        putfield(s, fixstr(value, 2), 10);
        out_.put(s);
    };
    // The sum of the cut-outs in each host. A host of 50000 square metres with a cut-out of 2000
    // is declared as 48000.
    std::vector<double> cutarea(subs_.size());
    for (const tsub &s : subs_)
        if (s.parent >= 0)
            cutarea[size_t(s.parent)] += s.net;
    for (const tcomp &comp : comps_)
        for (int32_t si : comp.subs) {
            const tsub &s = subs_[size_t(si)];
            const int32_t c = s.contours.front();
            // The first contour only: the duplicate of 107 is not declared.
            const double value = contours_[size_t(c)].area - cutarea[size_t(si)];
            // Declares 500 square metres too many for this one contour; the drawing is unchanged.
            if (si == target110_ && planted(110)) {
                finding(110, 0, 0, 0, contours_[size_t(c)].id);
                area(contours_[size_t(c)].id, value + 500);
                continue;
            }
            area(contours_[size_t(c)].id, value);
        }
    for (int32_t c : {extra114_, extra207_, extra223_})
        if (c >= 0)
            area(contours_[size_t(c)].id, contours_[size_t(c)].area);
    // No contour has an identifier this high: lesolayer has given out its last one by now, and
    // maxid_ is the largest.
    if (planted(11)) {
        finding(11, out_.next(), 0, 0, maxid_ + 500);
        area(maxid_ + 500, 1234.5);
    }
    // Cut-outs and the contours that surround them.
    std::vector<std::pair<int64_t, int64_t>> nested;
    // The first list names the cut-out and then its host, in the order of creation. The second
    // turns the pairs round and is sorted by host.
    for (const tsub &s : subs_)
        if (s.parent >= 0) {
            const int64_t id = contours_[size_t(s.contours.front())].id;
            const int64_t parent = contours_[size_t(subs_[size_t(s.parent)].contours.front())].id;
            std::string line = "CONTUR_SURROUND ";
            putfield(line, intstr(id), 6);
            putfield(line, intstr(parent), 6);
            out_.put(line);
            nested.push_back({parent, id});
        }
    std::sort(nested.begin(), nested.end());
    for (const auto &[parent, id] : nested) {
        std::string line = "CONTUR_NESTED   ";
        putfield(line, intstr(parent), 6);
        putfield(line, intstr(id), 5);
        out_.put(line);
    }
    out_.put("END_CONTROL");

    if (planted(10)) {
        out_.put("");
        finding(10, out_.next());
        out_.put("LAYER RELIEF");
        out_.put("L  70     1 0");
        out_.put("28000000  100.0000  100.0000; 28000001  200.0000  150.0000; ");
        out_.put("END_LAYER");
    }
}

// Regions split west and east, each into a southern and a northern hunting
// ground, with one hunting contour inside each ground.
void tgenerator::huntinglayer()
{
    out_.put("");
    out_.put("LAYER HUNTING");
    // The middle of the map splits it both ways, without regard to compartment boundaries.
    const double xm = round2(width_ / 2), ym = round2(height_ / 2);
    const std::array<double, 3> xs = {0, xm, width_}, ys = {0, ym, height_};
    int32_t &number = linenumber_;
    // h[j][i]: from xs[i] to xs[i+1] at ys[j]; v[i][j]: from ys[j] to ys[j+1] at xs[i].
    int32_t h[3][2], v[3][2];
    // Returns the number of the written line, which the rings below use. The point in the middle
    // gives each side three points.
    auto hline = [&](int32_t code, tpt a, tpt b) {
        std::string rec = "L";
        putfield(rec, intstr(code), 3);
        putfield(rec, intstr(++number), 6);
        rec += " 2";
        out_.put(rec);
        const tpt mid{round2((a.x + b.x) / 2), round2((a.y + b.y) / 2)};
        out_.put(pointline({a, mid, b}));
        return number;
    };
    // Twelve lines in all, six level here and six upright below. Only the two level ones in the
    // middle, which part the grounds of a region, have code 221.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 2; ++i)
            h[j][i] =
                hline(j == 1 ? 221 : 220, {xs[size_t(i)], ys[size_t(j)]}, {xs[size_t(i + 1)], ys[size_t(j)]});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            v[i][j] = hline(220, {xs[size_t(i)], ys[size_t(j)]}, {xs[size_t(i)], ys[size_t(j + 1)]});
    const std::array<std::string, 2> region = {"A1", "A2.1"};
    auto contour = [&](const std::string &id, tpt label, std::vector<int32_t> ring) {
        out_.put("C  2 " + id + ' ' + fixstr(label.y - shifty_, 3) + ' ' + fixstr(label.x - shiftx_, 3));
        std::string s;
        for (int32_t n : ring)
            s += intstr(n) + ' ';
        out_.put(s);
        ++huntcontours_;
    };
    // A region's ring takes the six lines of its outline and leaves out the one between its two
    // grounds. Together with two grounds and two small contours that makes five contours for each
    // region, ten in all.
    for (int i = 0; i < 2; ++i) {
        const double x0 = xs[size_t(i)], x1 = xs[size_t(i + 1)];
        contour(region[size_t(i)] + "-0-0", {(x0 + x1) / 2, ym / 2},
                {h[0][i], v[i + 1][0], v[i + 1][1], h[2][i], v[i][1], v[i][0]});
        for (int j = 0; j < 2; ++j) {
            const double y0 = ys[size_t(j)], y1 = ys[size_t(j + 1)];
            const std::string ground = region[size_t(i)] + '-' + intstr(j + 1);
            contour(ground + "-0", {round2((x0 + x1) / 2), round2((y0 + y1) / 2)},
                    {h[j][i], v[i + 1][j], h[j + 1][i], v[i][j]});
            // A small hunting contour (a feeding place) inside the ground.
            const tpt c{round2(x0 + (x1 - x0) * 0.3), round2(y0 + (y1 - y0) * 0.3)};
            const tpt a{round2(c.x - 20), round2(c.y - 20)}, b{round2(c.x + 20), round2(c.y + 20)};
            std::string rec = "L";
            putfield(rec, "222", 3);
            putfield(rec, intstr(++number), 6);
            rec += " 2";
            out_.put(rec);
            // The closed square has five points, split over two rows of 3 and 2.
            out_.put(pointline({a, {b.x, a.y}, b}));
            out_.put(pointline({{a.x, b.y}, a}));
            // The counter still holds the number of the line just written, so this must come
            // before the next line takes a number.
            contour(ground + "-1", c, {number});
        }
    }
    out_.put("END_LAYER");
}

// The steps build on each other: layout, lines, identifiers, plants and attributes first, then the
// text from top to bottom, and last the manifest. The lists are moved out at the end, so a
// generator serves for one run.
tzemgenfile tgenerator::run()
{
    layout();
    slices();
    identifiers();
    extras();
    attributes();
    header();
    if (planted(12)) {
        finding(12, out_.next());
        out_.put("REMARK " + mik("проверка"_w));
    }
    lesolayer();
    control();
    if (opt_.hunting)
        huntinglayer();
    tables();

    tzemgenfile file;
    tzemgenmanifest &m = file.manifest;
    m.version = version_;
    m.lines = leso_lines_;
    m.signs = leso_signs_;
    m.texts = leso_texts_;
    m.contours = leso_contours_;
    m.huntingcontours = huntcontours_;
    // The manifest follows the order in which the contours were written, by compartment and then
    // by name.
    for (const tcomp &comp : comps_)
        for (int32_t si : comp.subs) {
            const tsub &s = subs_[size_t(si)];
            tzemgensub e;
            e.otdel = intstr(comp.number);
            e.pod = s.name;
            for (int32_t c : s.contours)
                e.idents.push_back(contours_[size_t(c)].id);
            e.docarea = s.docarea;
            e.drawnarea = s.net;
            e.forest = s.forest;
            e.cutout = s.parent >= 0;
            if (e.cutout)
                e.parentpod = subs_[size_t(s.parent)].name;
            m.subcompartments.push_back(std::move(e));
        }
    // The planted sub-compartments are in no compartment's list and are added here, marked as
    // planted.
    for (int32_t c : {extra207_, extra223_})
        if (c >= 0) {
            const tsub &s = subs_[size_t(contours_[size_t(c)].sub)];
            tzemgensub e;
            e.otdel = intstr(comps_[size_t(s.comp)].number);
            e.pod = s.name;
            e.idents = {contours_[size_t(c)].id};
            e.docarea = s.docarea;
            e.drawnarea = s.net;
            e.forest = false;
            e.planted = true;
            m.subcompartments.push_back(std::move(e));
        }
    // Findings tied to a line come first, in the order of the text, and those without a line
    // follow.
    m.findings = std::move(findings_);
    for (tzemgenfinding &f : lastfindings_)
        m.findings.push_back(std::move(f));
    // The count is read before the text is taken from the writer.
    m.textlines = out_.count();
    file.text = out_.take();
    return file;
}

} // namespace zemgenimpl

using zemgenimpl::tgenerator;

// The constructor searches this list by halving, so a new code must go in at its place in
// ascending order. A code that is not here is refused.
const std::vector<int32_t> &zemplantablecodes()
{
    static const std::vector<int32_t> codes = {1,   10,  11,  12,  13,  14,  101, 102, 103, 104, 105,
                                               106, 107, 108, 109, 110, 114, 120, 201, 202, 203, 204,
                                               205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215,
                                               216, 219, 220, 221, 222, 223, 224, 225, 226};
    return codes;
}

// Makes a fresh generator for each call, so nothing carries over between files. Exceptions from
// the check of the options reach the caller.
tzemgenfile generatezem(const tzemgenoptions &options)
{
    return tgenerator(options).run();
}
