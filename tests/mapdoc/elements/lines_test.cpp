/*
 * Lines are built in a shared point store and put through their geometry, their links to contours,
 * their editing operations and their drawing, with the results compared to worked values. A line
 * is a range of consecutive records, firstpoint to lastpoint, so much of the checking concerns
 * which records an operation may rewrite and which it must leave alone. A fake contour supplies
 * rings and point tests, so that reversing, splitting and joining can be checked by walking the
 * ring before and after. The crossing search is also compared with a plain search over segment
 * pairs on random lines. Drawing goes to a recording canvas whose strokes and pen widths are read
 * back.
 */
#include "mapdoc/elements/lines.h"

#include "foundation/pointbuf.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

// A contour as a line sees it: a ring of line references and a box whose
// inside, edge and outside answer the point test.
class tfakecontour : public tlinecontour
{
  public:
    // The line is borrowed, not owned; reversed means the ring passes it from lastpoint to
    // firstpoint.
    struct tref {
        tline *line;
        bool reversed;
    };

    bool isstrip() const override { return strip; }
    int32_t kind() const override { return kindvalue; }
    bool isregion() const override { return region; }
    const tfloatrect &contourbounds() const override { return box; }
    // The answer is 1 outside, 2 on the edge and 0 inside. It comes from the box alone, so a test
    // may give the ring another shape without changing it.
    int32_t pointincontour(float x, float y) const override
    {
        if (!box.containspoint(x, y))
            return 1;
        return x == box.Left || x == box.Right || y == box.Top || y == box.Bottom ? 2 : 0;
    }
    int32_t ringcount() const override { return static_cast<int32_t>(ring.size()); }
    tline *ringline(int32_t i) const override { return ring[i].line; }
    bool ringreversed(int32_t i) const override { return ring[i].reversed; }
    void setringreversed(int32_t i, bool reversed) override { ring[i].reversed = reversed; }
    // The new reference lands before the one now at i, and i equal to the ring count appends.
    void insertring(int32_t i, tline *line, bool reversed) override
    {
        ring.insert(ring.begin() + i, {line, reversed});
    }
    void removering(int32_t i) override { ring.erase(ring.begin() + i); }

    // The ring walked as one polygon (joints once).
    std::vector<tfloatpoint> walkring() const
    {
        std::vector<tfloatpoint> out;
        for (const tref &r : ring) {
            const int32_t n = r.line->pointcount();
            for (int32_t k = 0; k < n; ++k) {
                // A reversed line is read from its last record down, so that its points come out
                // in ring order.
                const int32_t i = r.reversed ? r.line->lastpoint - k : r.line->firstpoint + k;
                const tfloatpoint p = r.line->pointat(i);
                // Dropping a point equal to the one before removes both the joint shared by two
                // lines and zero-length segments.
                if (!out.empty() && out.back().x == p.x && out.back().y == p.y)
                    continue;
                out.push_back(p);
            }
        }
        // In a closed ring the last point repeats the first. It is removed so that the size equals
        // the number of distinct corners.
        if (out.size() > 1 && out.back().x == out.front().x && out.back().y == out.front().y)
            out.pop_back();
        return out;
    }
    // Shoelace sum over the walked points: positive for a counter-clockwise ring, negative for a
    // clockwise one, and 0 for an empty ring. The sign lets a test notice a ring that has turned
    // round as well as one that has changed shape.
    double signedarea() const
    {
        const auto pts = walkring();
        double a = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            const auto &p = pts[i], &q = pts[(i + 1) % pts.size()];
            // Widened to double before multiplying, so the products are not rounded to float.
            a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
        }
        return a / 2;
    }

    std::vector<tref> ring;
    bool strip = false;
    int32_t kindvalue = 0;
    bool region = false;
    tfloatrect box = floatrect(0, 0, 10, 10);
};

// One store serves all lines of a test, so lines made one after another lie in neighbouring
// records and an overrun would show in the next line. Lines handed to own are deleted at the end,
// so a test must not also dispose of them.
class LinesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        shellsettings().reset();
        enginevars().reset();
        nomtables().reset();
        // The counters are compared with absolute numbers, so they have to start from zero.
        linecounters().reset();
    }
    void TearDown() override
    {
        for (tline *l : owned_)
            delete l;
        // Once the owned lines are gone, a count other than zero means that a line or label was
        // left behind.
        EXPECT_EQ(linecounters().lines, 0);
        EXPECT_EQ(linecounters().labels, 0);
    }

    // Appends the points as one unbroken run of records. With 4 records in the store, two points
    // give firstpoint 4 and lastpoint 5.
    tline *make(std::initializer_list<tfloatpoint> pts, uint8_t type = 0)
    {
        auto *l = new tline(&store, type);
        owned_.push_back(l);
        l->firstpoint = store.count();
        // One less than firstpoint means no points yet, which is also what remains when the list
        // is empty.
        l->lastpoint = l->firstpoint - 1;
        for (const tfloatpoint &p : pts)
            l->lastpoint = store.add(p.x, p.y);
        // Has to follow the points. With fewer than two of them this call also moves the line to
        // new records.
        l->calcbounds();
        return l;
    }
    // For lines that come from newline, split or parallel instead of make.
    tline *own(tline *l)
    {
        owned_.push_back(l);
        return l;
    }
    static std::vector<std::pair<float, float>> points(const tline &l)
    {
        std::vector<std::pair<float, float>> out;
        for (int32_t i = l.firstpoint; i <= l.lastpoint; ++i) {
            const tfloatpoint p = l.pointat(i);
            out.emplace_back(p.x, p.y);
        }
        return out;
    }
    using tpts = std::vector<std::pair<float, float>>;

    tpointstore store;

  private:
    std::vector<tline *> owned_;
};

TEST_F(LinesTest, NewLineStartsWithItsDefaultsAndIsCounted)
{
    // Must be set before the line is created, since newline takes its level from here.
    shellsettings().curlevel = 9;
    tline *l = newline(&store);
    EXPECT_EQ(linecounters().lines, 1);
    EXPECT_EQ(l->linetype, 0);
    EXPECT_EQ(l->dashphase, 0);
    EXPECT_EQ(l->side, 1);
    // All fifteen low bits are set, so a new line shares a level with any mask that uses one of
    // them.
    EXPECT_EQ(l->levelmask, 0x7FFF);
    EXPECT_EQ(l->level, 9);
    EXPECT_EQ(l->storedflag, 1);
    EXPECT_EQ(l->firstpoint, 0);
    EXPECT_EQ(l->lastpoint, 0);
    EXPECT_TRUE(l->candelete());
    EXPECT_FALSE(l->canmove());
    EXPECT_FALSE(l->canrotate());
    l->label = newlinelabel();
    EXPECT_EQ(l->label->x, -1.0f);
    EXPECT_EQ(linecounters().labels, 1);
    // The line takes its label with it and the pointer is cleared, which makes the second call
    // below harmless. The line was never given to own, or it would be deleted twice.
    disposeline(l);
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(linecounters().lines, 0);
    EXPECT_EQ(linecounters().labels, 0);
    disposeline(l); // nil is ignored

    tline *two = newtwopointline(&store, 7, 1, 2, 3, 4);
    EXPECT_EQ(two->linetype, 7);
    EXPECT_EQ(points(*two), (tpts{{1, 2}, {3, 4}}));
    EXPECT_TRUE(two->bounds.equals(floatrect(1, 2, 3, 4)));
    disposeline(two);
}

TEST_F(LinesTest, CalcBoundsGivesEveryLineTwoPoints)
{
    tline *empty = own(newline(&store));
    // A last index below the first describes a line without points. Two zero points are then
    // appended at the end of the store, and the line is pointed at them.
    empty->firstpoint = 5;
    empty->lastpoint = 4;
    const int32_t before = store.count();
    empty->calcbounds();
    EXPECT_EQ(empty->firstpoint, before);
    EXPECT_EQ(empty->lastpoint, before + 1);
    EXPECT_EQ(points(*empty), (tpts{{0, 0}, {0, 0}}));

    tline *one = own(newline(&store));
    // The single point is doubled in two new records instead of being extended in place, because
    // the record after it may belong to another line.
    const int32_t old = one->firstpoint = one->lastpoint = store.add(3, 4);
    one->calcbounds();
    EXPECT_EQ(one->pointcount(), 2);
    EXPECT_GT(one->firstpoint, old);
    EXPECT_EQ(points(*one), (tpts{{3, 4}, {3, 4}}));
}

TEST_F(LinesTest, LengthAndNearestPoint)
{
    tline *l = make({{0, 0}, {10, 0}, {10, 10}});
    EXPECT_DOUBLE_EQ(l->length(), 20);

    struct tcase {
        float x, y;
        double distance;
        float fx, fy;
        int32_t segment; // relative to the first point
    };
    // Each case is a perpendicular foot or a clamped end. (12,5) falls square on the second
    // segment at (10,5), distance 2; (-3,-4) lies before the start, so (0,0) is taken at distance
    // 5 from the 3-4-5 triangle; (13,14) is clamped to the far end in the same way.
    const tcase cases[] = {
        {5, 3, 3, 5, 0, 0},
        {12, 5, 2, 10, 5, 1},
        {-3, -4, 5, 0, 0, 0},
        {13, 14, 5, 10, 10, 1},
        // Equally near both segments: the first wins.
        {11, -1, std::sqrt(2.0), 10, 0, 0},
    };
    for (const tcase &c : cases) {
        const tnearest n = l->nearestpoint(c.x, c.y);
        EXPECT_NEAR(n.distance, c.distance, 1e-6) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(n.x, c.fx);
        EXPECT_FLOAT_EQ(n.y, c.fy);
        EXPECT_EQ(n.segment, l->firstpoint + c.segment);
    }

    tline *none = own(newline(&store));
    // One point means no segment to measure. The distance stays at 1e30 and the segment is
    // firstpoint - 1, here 2.
    none->firstpoint = 3;
    none->lastpoint = 3;
    const tnearest n = none->nearestpoint(1, 1);
    EXPECT_EQ(n.distance, 1e30);
    EXPECT_EQ(n.segment, 2);
    EXPECT_EQ(none->length(), 0);

    // Within: the box widened by the tolerance, edges included.
    EXPECT_EQ(l->nearestwithin(12, 5, 2).distance, 2);
    // The line's box 0..10 widened by 2 ends at 12, so x = 12.5 is turned away before any segment
    // is measured. The result then carries segment -1 and the point that was asked about.
    const tnearest far = l->nearestwithin(12.5f, 5, 2);
    EXPECT_EQ(far.distance, 1e30);
    EXPECT_EQ(far.segment, -1);
    EXPECT_EQ(far.x, 12.5f);
}

TEST_F(LinesTest, NearestOnScreenWidensByTenPixels)
{
    trecordcanvas device;
    trealcanvas canvas(&device, {0, 0, 100, 100}, floatrect(0, 0, 100, 100)); // 1 pixel = 1 unit
    tline *l = make({{10, 10}, {20, 10}});
    // Ten pixels are ten units at this scale, so the box around y = 10 reaches exactly to y = 20.
    // The point at 20.5 is outside it.
    EXPECT_NEAR(l->nearestonscreen(canvas, 15, 20).distance, 10, 1e-6);
    EXPECT_EQ(l->nearestonscreen(canvas, 15, 20.5f).segment, -1);
    // The point asked about lies on the line itself, so the miss comes from the line being outside
    // the visible window.
    canvas.setworldwindow(floatrect(50, 50, 100, 100));
    EXPECT_EQ(l->nearestonscreen(canvas, 15, 10).distance, 1e30);
}

TEST_F(LinesTest, EndsTouchesAndNearestEnds)
{
    tline *a = make({{0, 0}, {10, 0}});
    // The first argument is the tolerance. From (10.2, 0.3) to the end (10, 0) the sum is 0.2 +
    // 0.3 = 0.5, which just passes; (10.3, 0.3) gives 0.6 and fails, although its distance is
    // about 0.42.
    EXPECT_TRUE(a->isatend(0.5f, 10.2f, 0.3f));
    EXPECT_FALSE(a->isatend(0.5f, 10.3f, 0.3f)); // |dx| + |dy| counts, not the distance
    tline *b = make({{10.2f, 0.2f}, {20, 0}});
    // The nearest ends are (10, 0) and (10.2, 0.2), whose differences add up to 0.4: within 0.5
    // but not within 0.3.
    EXPECT_TRUE(a->touchesends(*b, 0.5f));
    EXPECT_FALSE(a->touchesends(*b, 0.3f));

    double d;
    // first-last and last-first equally far: pairing 2.
    tline *c = make({{0, 0}, {10, 0}});
    tline *e = make({{20, 0}, {-10, 0}});
    // The pairings first-last and last-first are both 10 apart, and the other two are 20. Pairing
    // 2 is first-last, so the tie goes to the lower number; last-first would be 3, as the next
    // line pair shows.
    EXPECT_EQ(c->nearestends(*e, d), 2);
    EXPECT_DOUBLE_EQ(d, 10);
    tline *f = make({{10, 3}, {50, 50}});
    EXPECT_EQ(c->nearestends(*f, d), 3);
    EXPECT_DOUBLE_EQ(d, 3);
}

TEST_F(LinesTest, CrossingRules)
{
    struct tcase {
        const char *name;
        std::vector<tfloatpoint> a, b;
        bool found;
        float x, y;
        int32_t sega, segb; // relative to each line's first point
    };
    // A point that is an end of both lines is a meeting and not a crossing, while an end of one on
    // the middle of the other counts. In the case where one box holds the other, the level line at
    // y = 12 meets the falling segment from (20,20) to (40,0) at x = 28, and the segment numbers
    // still come back in the caller's order, 1 and 0.
    const tcase cases[] = {
        {"shared end point only", {{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, false, 0, 0, 0, 0},
        {"end of one on the middle of the other", {{0, 0}, {10, 0}}, {{5, 0}, {5, 10}}, true, 5, 0, 0, 0},
        {"plain cross, second segments", {{0, 0}, {10, 0}, {10, 10}}, {{5, 5}, {15, 5}}, true, 10, 5, 1, 0},
        {"this box holds the other: walked the other way",
         {{0, 0}, {20, 20}, {40, 0}},
         {{25, 12}, {35, 12}},
         true,
         28,
         12,
         1,
         0},
        {"apart", {{0, 0}, {10, 0}}, {{0, 5}, {10, 5}}, false, 0, 0, 0, 0},
        {"short other segment is skipped", {{0, 0}, {10, 0}}, {{5, -0.01f}, {5, 0.02f}}, false, 0, 0, 0, 0},
    };
    for (const tcase &c : cases) {
        // Same layout as make, but for points held in a vector: the start index is taken before
        // the first point is added.
        auto build = [&](const std::vector<tfloatpoint> &pts) {
            tline *l = own(newline(&store));
            l->firstpoint = store.count();
            for (const auto &p : pts)
                l->lastpoint = store.add(p.x, p.y);
            l->calcbounds();
            return l;
        };
        tline *a = build(c.a);
        tline *b = build(c.b);
        float x = -1, y = -1;
        int32_t sa = -1, sb = -1;
        ASSERT_EQ(a->crossing(*b, x, y, sa, sb), c.found) << c.name;
        // With no crossing there are no coordinates or segments to compare.
        if (!c.found)
            continue;
        EXPECT_FLOAT_EQ(x, c.x) << c.name;
        EXPECT_FLOAT_EQ(y, c.y) << c.name;
        EXPECT_EQ(sa, a->firstpoint + c.sega) << c.name;
        EXPECT_EQ(sb, b->firstpoint + c.segb) << c.name;
    }
}

// The crossing as written: every walked segment against every segment of the
// other line, in order.
bool crossingbyall(const tline &a, const tline &b, float &x, float &y, int32_t &sa, int32_t &sb)
{
    if (!a.bounds.intersects(b.bounds))
        return false;
    // The line whose box lies inside the other is the one walked. Where lines cross several times
    // this choice decides which crossing is found first, so it has to be the same as in the method
    // under test.
    const bool swapped = a.bounds.containsrect(b.bounds);
    const tline &w = swapped ? b : a;
    const tline &f = swapped ? a : b;
    // The other line's box is widened by the tolerance before walked segments are tested against
    // it, so a segment just beside the box is still tried.
    tfloatrect wide = f.bounds;
    wide.inflate(shellsettings().dopusk, shellsettings().dopusk);
    auto isend = [](const tline &l, double px, double py) {
        for (int32_t i : {l.firstpoint, l.lastpoint}) {
            const tfloatpoint e = l.pointat(i);
            // A sum of absolute values is at most 0 when both differences are exactly zero, so the
            // computed point must equal the end without any tolerance.
            if (std::fabs(px - e.x) + std::fabs(py - e.y) <= 0)
                return true;
        }
        return false;
    };
    for (int32_t i = w.firstpoint; i < w.lastpoint; ++i) {
        const tfloatpoint p1 = w.pointat(i), p2 = w.pointat(i + 1);
        // Walked segments shorter than 0.05, measured as |dx| + |dy|, are passed over, and
        // zero-length ones go with them.
        if (std::fabs(static_cast<double>(p2.x) - p1.x) + std::fabs(static_cast<double>(p2.y) - p1.y) < 0.05)
            continue;
        tfloatrect sb2 =
            floatrect(std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.x, p2.x), std::max(p1.y, p2.y));
        if (!sb2.intersects(wide))
            continue;
        for (int32_t j = f.firstpoint; j < f.lastpoint; ++j) {
            const tfloatpoint q1 = f.pointat(j), q2 = f.pointat(j + 1);
            double cx, cy;
            if (!segmentcross(p1.x, p1.y, p2.x, p2.y, q1.x, q1.y, q2.x, q2.y, cx, cy))
                continue;
            // Where both lines end the search goes on, since the same pair of lines may still
            // truly cross further along.
            if (isend(w, cx, cy) && isend(f, cx, cy))
                continue;
            x = static_cast<float>(cx);
            y = static_cast<float>(cy);
            // When the lines were exchanged, i counts in the second line, so the numbers are
            // changed back to the caller's order.
            sa = swapped ? j : i;
            sb = swapped ? i : j;
            return true;
        }
    }
    return false;
}

TEST_F(LinesTest, CrossingThroughTheSegmentTreeMatchesTestingEveryPair)
{
    // A fixed seed repeats the same lines on each run, so a failing round can be studied again.
    std::mt19937 rng(20261216);
    std::uniform_real_distribution<float> step(-3, 3);
    // From 2 to 160 points, so that short lines and long ones are both compared.
    std::uniform_int_distribution<int> count(2, 160);
    // A random walk: each vertex lies at most 3 units from the one before on either axis. Rounding
    // changes the stored point alone, and the walk goes on from the unrounded position.
    auto walker = [&](float x, float y) {
        tline *l = own(newline(&store));
        l->firstpoint = store.count();
        const int n = count(rng);
        for (int k = 0; k < n; ++k) {
            // Whole numbers now and then, so that vertices and end points coincide.
            l->lastpoint = rng() % 4 == 0 ? store.add(std::round(x), std::round(y)) : store.add(x, y);
            if (rng() % 10 == 0)
                l->lastpoint = store.add(x, y); // a zero-length segment
            x += step(rng);
            y += step(rng);
        }
        l->calcbounds();
        return l;
    };
    int found = 0;
    for (int round = 0; round < 150; ++round) {
        tline *a = walker(0, 0);
        // The second line starts within 9 units of the first on each axis, so that the two walks
        // often overlap.
        tline *b = walker(step(rng) * 3, step(rng) * 3);
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        int32_t a1 = 0, b1 = 0, a2 = 0, b2 = 0;
        const bool r1 = a->crossing(*b, x1, y1, a1, b1);
        const bool r2 = crossingbyall(*a, *b, x2, y2, a2, b2);
        // A difference here ends the test, and the round number tells which pair caused it.
        ASSERT_EQ(r1, r2) << round;
        if (!r1)
            continue;
        ++found;
        // Exact equality is meant: both searches must stop at the same pair of segments and
        // compute the same point, not merely a near one.
        EXPECT_EQ(x1, x2);
        EXPECT_EQ(y1, y2);
        EXPECT_EQ(a1, a2);
        EXPECT_EQ(b1, b2);
    }
    // Guards the test itself, as lines that seldom met would agree without proving much. At least
    // 51 of the 150 rounds have to cross.
    EXPECT_GT(found, 50);
}

// The segments kept between tests answer as the lines read afresh each time:
// rings of lines that follow on from each other, so that lines meet at their
// ends, long lines (searched through a tree) and short ones, and one cache
// for every test, so that each line's entry is used many times over.
TEST_F(LinesTest, CrossingsWithKeptSegmentsMatchTheLinesReadAfresh)
{
    std::mt19937 rng(1612);
    std::uniform_real_distribution<float> step(-4, 4);
    auto walker = [&](tfloatpoint from, int n) {
        tline *l = own(newline(&store));
        l->firstpoint = store.count();
        float x = from.x, y = from.y;
        for (int k = 0; k < n; ++k) {
            l->lastpoint = rng() % 4 == 0 ? store.add(std::round(x), std::round(y)) : store.add(x, y);
            if (rng() % 12 == 0)
                l->lastpoint = store.add(x, y); // a zero-length segment
            x += step(rng);
            y += step(rng);
        }
        l->calcbounds();
        return l;
    };
    std::vector<std::unique_ptr<tfakecontour>> rings;
    std::vector<tline *> lines;
    for (int r = 0; r < 40; ++r) {
        auto ring = std::make_unique<tfakecontour>();
        tfloatpoint at{step(rng) * 4, step(rng) * 4};
        for (int k = 1 + int(rng() % 4); k > 0; --k) {
            // About one line in three is long, 40 to 99 points; the rest have 2 to 9.
            tline *l = walker(at, rng() % 3 == 0 ? 40 + int(rng() % 60) : 2 + int(rng() % 8));
            ring->ring.push_back({l, false});
            lines.push_back(l);
            // Read back from the store because the walker's own position has already moved one
            // step past the last vertex. This is what makes consecutive lines of a ring meet.
            at = l->pointat(l->lastpoint);
        }
        rings.push_back(std::move(ring));
    }
    // A ring of one line tests the pair alone.
    for (tline *l : lines) {
        rings.push_back(std::make_unique<tfakecontour>());
        rings.back()->ring.push_back({l, false});
    }
    // One cache lasts through both passes. In the second pass each line already has its entry, so
    // kept segments are what is being tested, and no line may change in the meantime.
    tlinesegments segments;
    int crossing = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto &ring : rings)
            for (tline *l : lines) {
                // The answer read straight from the lines is the reference for the cached one.
                const bool want = l->crossesring(*ring);
                ASSERT_EQ(l->crossesring(*ring, segments), want);
                crossing += want ? 1 : 0;
            }
    const int tests = 2 * int(rings.size() * lines.size());
    // At least a twentieth of the tests must answer yes, and the next check asks the same for no,
    // so a method that gave one constant answer could not pass.
    EXPECT_GT(crossing, tests / 20);
    EXPECT_LT(crossing, tests - tests / 20);
}

TEST_F(LinesTest, SegmentFromSkipsZeroLengthSegments)
{
    // Three places, each stored twice: vertices 0 and 1 at (0,0), 2 and 3 at (5,0), 4 and 5 at
    // (5,5).
    tline *l = make({{0, 0}, {0, 0}, {5, 0}, {5, 0}, {5, 5}, {5, 5}});
    const int32_t f = l->firstpoint;
    struct tcase {
        int32_t vertex; // relative
        tfloatpoint a, b;
        int32_t index; // relative
    };
    // The index names the vertex where the walk found a different point: from 0 it passes the
    // repeat at 1 and stops at 2. From the last vertex it goes back to 3, yet a and b still come
    // out in the line's own direction. Positions past the end behave like the last vertex.
    const tcase cases[] = {
        {-3, {0, 0}, {5, 0}, 2}, // before the first point: from the first point
        {0, {0, 0}, {5, 0}, 2},  {2, {5, 0}, {5, 5}, 4},
        {5, {5, 0}, {5, 5}, 3}, // the last point walks backward
        {9, {5, 0}, {5, 5}, 3},
    };
    for (const tcase &c : cases) {
        tfloatpoint a, b;
        int32_t index;
        l->segmentfrom(f + c.vertex, a, b, index);
        EXPECT_EQ(index, f + c.index) << c.vertex;
        EXPECT_EQ(a.x, c.a.x);
        EXPECT_EQ(a.y, c.a.y);
        EXPECT_EQ(b.x, c.b.x);
        EXPECT_EQ(b.y, c.b.y);
    }
    tline *flat = make({{1, 1}, {1, 1}, {1, 1}});
    tfloatpoint a, b;
    int32_t index;
    // All points coincide, so there is no segment with a direction and the index is -1.
    flat->segmentfrom(flat->firstpoint, a, b, index);
    EXPECT_EQ(index, -1);
}

TEST_F(LinesTest, ToPolygonDropsRepeatsAndClosesTheRing)
{
    tline *l = make({{0, 0}, {4, 0}, {4, 0}, {4, 3}, {0, 0}});
    std::unique_ptr<tpointbuf> buf;
    ASSERT_TRUE(l->topolygon(buf));
    // Five points with one repeat leave four, the closing point included. The polygon sits at
    // indexes 1 to 4, and the entries on either side of it, 0 and 5, are zero here.
    ASSERT_EQ(buf->count(), 4);
    EXPECT_EQ(buf->capacity(), 5);
    const float xs[] = {0, 0, 4, 4, 0, 0};
    const float ys[] = {0, 0, 0, 3, 0, 0};
    for (int i = 0; i <= 5; ++i) {
        EXPECT_EQ(buf->x()[i], xs[i]) << i;
        EXPECT_EQ(buf->y()[i], ys[i]) << i;
    }

    // More points than a buffer holds: refused, not cut short.
    tline *big = own(newline(&store));
    big->firstpoint = store.count();
    // The loop includes maxpoints and so adds one point too many. The points all differ, so
    // dropping repeats cannot bring the number down to what fits.
    for (int i = 0; i <= tpointbuf::maxpoints; ++i)
        big->lastpoint = store.add(static_cast<float>(i), 0);
    big->calcbounds();
    EXPECT_FALSE(big->topolygon(buf));
}

TEST_F(LinesTest, WindowAndRectangleTests)
{
    trecordcanvas device;
    trealcanvas canvas(&device, {0, 0, 100, 100}, floatrect(0, 0, 100, 100));
    tline *l = make({{100, 50}, {120, 50}});
    EXPECT_TRUE(l->inwindow(canvas)); // touching edges count
    tline *out = make({{101, 50}, {120, 50}});
    EXPECT_FALSE(out->inwindow(canvas));
    EXPECT_TRUE(pointinwindow(canvas, 100, 0));
    EXPECT_FALSE(pointinwindow(canvas, 100.5f, 0));
    // The rectangle meets the window in the single point (100, 0), which is enough.
    EXPECT_TRUE(rectinwindow(canvas, 100, -10, 110, 0));
    EXPECT_FALSE(rectinwindow(canvas, 101, -10, 110, 0));

    tline *m = make({{1, 1}, {50, 80}, {9, 9}});
    // The ends are (1,1) and (9,9), and the middle vertex far away plays no part. The answer is
    // false when both ends lie in the rectangle, and true with one end inside or none.
    EXPECT_FALSE(m->endsinrect(floatrect(0, 0, 10, 10)));
    EXPECT_TRUE(m->endsinrect(floatrect(0, 0, 5, 5)));
    EXPECT_TRUE(m->endsinrect(floatrect(200, 200, 300, 300)));
}

TEST_F(LinesTest, PrependAppendAndReverseUseFreshRecords)
{
    tline *l = make({{0, 0}, {1, 0}});
    const int32_t oldfirst = l->firstpoint;
    // A point in front needs a record before the first one, which may belong to another line, so
    // the whole line is written again further on.
    l->prependpoint(-1, 0);
    EXPECT_EQ(points(*l), (tpts{{-1, 0}, {0, 0}, {1, 0}}));
    EXPECT_GT(l->firstpoint, oldfirst);
    EXPECT_EQ(store.record(oldfirst).x, 0); // the old records stay
    l->appendpoint(2, 5);
    EXPECT_EQ(points(*l), (tpts{{-1, 0}, {0, 0}, {1, 0}, {2, 5}}));
    EXPECT_TRUE(l->bounds.equals(floatrect(-1, 0, 2, 5)));
    l->reverse();
    EXPECT_EQ(points(*l), (tpts{{2, 5}, {1, 0}, {0, 0}, {-1, 0}}));
}

TEST_F(LinesTest, ReverseKeepsEveryRingTheSameRing)
{
    tline *a = make({{0, 0}, {10, 0}, {10, 10}});
    tline *b = make({{0, 0}, {0, 10}, {10, 10}});
    tfakecontour c;
    // b is used backwards, so the ring goes along the bottom and right by a and home along the top
    // and left by b: a square of 100, counter-clockwise.
    c.ring = {{a, false}, {b, true}};
    // Both lines need the link back to the contour, since a line finds the rings it must correct
    // through its own contours.
    a->addcontour(&c);
    b->addcontour(&c);
    const double area = c.signedarea();
    const auto walked = c.walkring();
    EXPECT_DOUBLE_EQ(area, 100);
    // Turning the points round also flips the direction flag in the ring. The two changes cancel
    // out and the walk visits the same points in the same order.
    b->reverse();
    EXPECT_FALSE(c.ring[1].reversed);
    EXPECT_DOUBLE_EQ(c.signedarea(), area);
    const auto after = c.walkring();
    ASSERT_EQ(after.size(), walked.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].x, walked[i].x);
        EXPECT_EQ(after[i].y, walked[i].y);
    }
}

TEST_F(LinesTest, SplitKeepsRingsContinuousAndTheDashPhase)
{
    // Both directions are tried because the new piece has to follow a in a ring that uses it
    // forwards and precede it in one that uses it backwards.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        // Ring: a forward along the bottom and right, b back along left and top
        // (or the mirror image, when a is used backwards).
        tline *a = make({{0, 0}, {10, 0}, {10, 10}}, 5);
        tline *b = make({{0, 0}, {0, 10}, {10, 10}}, 5);
        a->dashphase = 1.5f;
        a->label = newlinelabel();
        a->label->compartment = "12";
        a->label->shown = 1;
        tline *after = make({{50, 50}, {60, 60}});
        a->next = after;
        tfakecontour c;
        c.ring = {{a, reversed}, {b, !reversed}};
        a->addcontour(&c);
        b->addcontour(&c);
        const double area = c.signedarea();

        // A cut at an existing end would leave a piece without length, so it is refused and
        // nothing changes.
        EXPECT_FALSE(a->split(a->firstpoint, 0, 0, nullptr)); // at an end point: nothing
        EXPECT_FALSE(a->split(a->firstpoint + 1, 10, 10, nullptr));
        EXPECT_FALSE(a->split(a->lastpoint, 10, 5, nullptr)); // no segment starts at the last point

        tline *n = nullptr;
        // a keeps the part up to (4,0). The new line starts with that same point, takes the rest
        // and stands directly after a in the list.
        ASSERT_TRUE(a->split(a->firstpoint, 4, 0, &n));
        own(n);
        EXPECT_EQ(points(*a), (tpts{{0, 0}, {4, 0}}));
        EXPECT_EQ(points(*n), (tpts{{4, 0}, {10, 0}, {10, 10}}));
        EXPECT_EQ(a->next, n);
        EXPECT_EQ(n->next, after);
        EXPECT_EQ(n->linetype, 5);
        // The dash pattern must run on across the cut: the old phase 1.5 plus the 4 units that
        // stay with a gives 5.5.
        EXPECT_FLOAT_EQ(n->dashphase, 5.5f);
        ASSERT_TRUE(n->label);
        EXPECT_EQ(n->label->compartment, "12");
        // The label's text is copied but not its shown state.
        EXPECT_EQ(n->label->shown, 0);
        EXPECT_TRUE(n->usedbycontour(&c));
        ASSERT_EQ(c.ring.size(), 3u);
        // With the pieces in the wrong order or direction, the signed area would change.
        EXPECT_DOUBLE_EQ(c.signedarea(), area);
        EXPECT_EQ(c.walkring().size(), 5u); // the four corners and the split point
        EXPECT_TRUE(n->bounds.equals(floatrect(4, 0, 10, 10)));
        EXPECT_TRUE(a->bounds.equals(floatrect(0, 0, 4, 0)));
        a->label.reset();
        n->label.reset();
    }
}

TEST_F(LinesTest, SnapEndsMovesOnlyNearEnds)
{
    tline *road = make({{0, 0}, {0, 100}});
    tline *l = make({{1, 10}, {50, 10}});
    // The start is 1 unit from the road and the tolerance is 1.5, so the point (0,10) is put in
    // front and the old end stays as an ordinary vertex. The far end is 50 units away and is left
    // alone, as is the start of m below at 2 units.
    l->snapends(*road, 1.5f);
    EXPECT_EQ(points(*l), (tpts{{0, 10}, {1, 10}, {50, 10}}));
    tline *m = make({{2, 10}, {50, 10}});
    m->snapends(*road, 1.5f);
    EXPECT_EQ(points(*m), (tpts{{2, 10}, {50, 10}}));
}

TEST_F(LinesTest, ParallelOffsetsBySideWithMitreJoints)
{
    struct tcase {
        int8_t side;
        float distance;
        tpts expected;
    };
    // For the left side at distance 1 the first segment moves to y = 1 and the second to x = 9, so
    // the joint is where they meet, (9,1). On the right the same corner becomes (11,-1). The
    // doubled vertex in the source yields no joint of its own.
    const tcase cases[] = {
        {1, 1, {{0, 1}, {9, 1}, {9, 10}}}, // left of the direction
        {-1, 1, {{0, -1}, {11, -1}, {11, 10}}},
        {0, 1, {{0, 0}, {10, 0}, {10, 10}}}, // on the line itself
        // A turn too slight for the mitre test (0.01 x sin): the offset start is taken.
        {1, 0.1f, {{0, 0.1f}, {9.9f, 0}, {9.9f, 10}}},
    };
    for (const tcase &c : cases) {
        tline *l = make({{0, 0}, {10, 0}, {10, 0}, {10, 10}}, 3);
        l->side = c.side;
        l->dashphase = 2;
        // A null result asks parallel to create the line, which the test then has to own.
        tline *r = nullptr;
        l->parallel(r, c.distance);
        ASSERT_NE(r, nullptr);
        own(r);
        const auto got = points(*r);
        ASSERT_EQ(got.size(), c.expected.size()) << int(c.side);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-5) << int(c.side) << " " << i;
            EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-5) << int(c.side) << " " << i;
        }
        EXPECT_EQ(r->linetype, 3);
        EXPECT_EQ(r->dashphase, 2);
        // The offset is already in the points, so the result is drawn on its own line; keeping the
        // source's side would shift it again.
        EXPECT_EQ(r->side, 0);
    }
}

TEST_F(LinesTest, ParallelRewritesAnExistingResultOnlyWithinItsOwnRecords)
{
    tline *l = make({{0, 0}, {10, 0}, {10, 10}});
    tline *r = make({{0, 5}, {5, 5}, {5, 6}});
    const int32_t first = r->firstpoint;
    // The result needs three points and already has three records, so it is rewritten in place and
    // firstpoint stays.
    l->parallel(r, 1);
    EXPECT_EQ(r->firstpoint, first);
    EXPECT_EQ(points(*r), (tpts{{0, 1}, {9, 1}, {9, 10}}));

    // Too few records: the neighbour after them must stay where it is.
    tline *shortr = make({{0, 5}, {5, 5}});
    tline *neighbour = make({{70, 70}, {80, 80}});
    // Two records cannot hold three points, and the next record is the neighbour's first. The
    // result has to move elsewhere.
    l->parallel(shortr, 1);
    EXPECT_EQ(points(*shortr), (tpts{{0, 1}, {9, 1}, {9, 10}}));
    EXPECT_EQ(points(*neighbour), (tpts{{70, 70}, {80, 80}}));
}

TEST_F(LinesTest, JoinRemovesTheOtherWhereTheyStoodTogether)
{
    tline *a = make({{0, 0}, {10, 0}});
    tline *b = make({{10, 0}, {10, 10}});
    tline *c = make({{10, 10}, {0, 0}});
    tfakecontour ring, apart;
    // The order b, c, a makes a and b neighbours because a ring has no real start: after the last
    // reference comes the first. Removing b leaves c and a.
    ring.ring = {{b, false}, {c, false}, {a, false}}; // a and b meet across the ring's ends
    // Here c stands between a and b on both sides, so this ring must keep its four references.
    apart.ring = {{a, false}, {c, false}, {b, false}, {c, true}};
    a->addcontour(&ring);
    a->addcontour(&apart);
    a->joinincontours(*b);
    ASSERT_EQ(ring.ring.size(), 2u);
    EXPECT_EQ(ring.ring[0].line, c);
    EXPECT_EQ(ring.ring[1].line, a);
    EXPECT_EQ(apart.ring.size(), 4u);
}

TEST_F(LinesTest, ContourQueries)
{
    tline *a = make({{0, 0}, {10, 0}});
    tline *b = make({{10, 0}, {0, 0}});
    tfakecontour forest, strip, cadastre;
    strip.strip = true;
    strip.kindvalue = 1;
    cadastre.kindvalue = 1;
    cadastre.region = true;
    EXPECT_FALSE(a->bordersarea());
    // The strip has the cadastral kind value 1, so the refusals below show that being a strip is
    // what rules it out.
    a->addcontour(&strip);
    EXPECT_FALSE(a->bordersarea());
    EXPECT_FALSE(a->boundscadastre()); // a strip does not count
    a->addcontour(&cadastre);
    EXPECT_TRUE(a->bordersarea());
    EXPECT_TRUE(a->boundscadastre());
    EXPECT_FALSE(a->boundsforest());
    EXPECT_TRUE(a->anyisregion());
    EXPECT_FALSE(a->anyisarea());
    // A line still used by contours may not be deleted.
    EXPECT_FALSE(a->candelete());
    EXPECT_TRUE(a->usedbycontour(&strip));
    EXPECT_FALSE(a->usedbycontour(&forest));

    forest.ring = {{a, false}, {b, false}};
    tline *c = make({{0, 0}, {5, 5}});
    tline *d = make({{0, 0}, {5, 5}});
    c->addcontour(&forest);
    d->addcontour(&forest);
    // The links held by the lines are not enough, as the ring itself must contain both. A line
    // compared with itself also gives false below.
    EXPECT_FALSE(c->samecontours(*d)); // the ring holds neither
    forest.ring = {{c, false}, {d, true}};
    EXPECT_TRUE(c->samecontours(*d));
    EXPECT_FALSE(c->samecontours(*c));
    EXPECT_TRUE(forest.useslines(c));
}

TEST_F(LinesTest, RelationsToAContour)
{
    tfakecontour c; // box 0..10
    tline *side = make({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    c.ring = {{side, false}};
    struct tcase {
        const char *name;
        std::vector<tfloatpoint> pts;
        bool inoron, inside, outside;
    };
    // Inside and outside are opposites in these cases. A line along the boundary is in or on the
    // contour, yet counts as outside because it never enters the interior. The one called through
    // has both ends outside and is still inside, because it cuts across. The fourth passes around
    // the corner at (10,0) without touching, though the boxes overlap.
    const tcase cases[] = {
        {"inside", {{2, 2}, {3, 3}}, true, true, false},
        {"on the boundary", {{0, 2}, {0, 3}}, true, false, true},
        {"through", {{-5, 5}, {15, 5}}, true, true, false},
        {"outside, boxes meet", {{-2, -2}, {12, -2}, {12, 12}}, false, false, true},
        {"far away", {{50, 50}, {60, 60}}, false, false, true},
    };
    for (const tcase &k : cases) {
        tline *l = own(newline(&store));
        l->firstpoint = store.count();
        for (const auto &p : k.pts)
            l->lastpoint = store.add(p.x, p.y);
        l->calcbounds();
        EXPECT_EQ(l->inoroncontour(c), k.inoron) << k.name;
        EXPECT_EQ(l->insidecontour(c), k.inside) << k.name;
        EXPECT_EQ(l->outsidecontour(c), k.outside) << k.name;
    }
}

TEST_F(LinesTest, AssignCopiesDrawingFieldsOnly)
{
    tline *s = make({{0, 0}, {1, 1}}, 9);
    s->dashphase = 3;
    s->side = -1;
    s->number = 44;
    s->patterned = 1;
    s->width = 2.5f;
    s->levelmask = 0x0F;
    s->deleted = 1;
    s->label = newlinelabel();
    tfakecontour c;
    s->addcontour(&c);
    tline *t = own(newline(&store));
    t->Assign(*s);
    EXPECT_EQ(t->linetype, 9);
    EXPECT_EQ(t->dashphase, 3);
    EXPECT_EQ(t->side, -1);
    EXPECT_EQ(t->patterned, 1);
    EXPECT_EQ(t->width, 2.5f);
    EXPECT_EQ(t->levelmask, 0x0F);
    // The copy refers to the same records as the source; the points themselves are not duplicated.
    EXPECT_EQ(t->firstpoint, s->firstpoint);
    EXPECT_TRUE(t->bounds.equals(s->bounds));
    // What identifies a line or ties it to the map stays behind: number, deletion mark, label and
    // contours keep the values of a new line.
    EXPECT_EQ(t->number, 0);
    EXPECT_EQ(t->deleted, 0);
    EXPECT_FALSE(t->label);
    EXPECT_TRUE(t->candelete());
    EXPECT_EQ(t->GetName(), "\xeb\xe8\xed\xe8\xff"); // "линия"
    s->label.reset();
}

TEST_F(LinesTest, BucketKeepsNewestFirstAndReadLinesInFileOrder)
{
    tlinebucket bucket;
    tline *a = make({{0, 0}, {1, 0}});
    tline *b = make({{0, 0}, {2, 0}});
    tline *c = make({{0, 0}, {3, 0}});
    bucket.append(a);
    bucket.append(b);
    EXPECT_EQ(bucket.head, a);
    EXPECT_EQ(a->next, b);
    // insert works at the head and append at the tail, so the list is now c, a, b.
    bucket.insert(c);
    EXPECT_EQ(bucket.head, c);
    EXPECT_EQ(c->next, a);
    // A split since reading put a line after the tail: appending still goes to the end.
    ASSERT_TRUE(b->split(b->firstpoint, 1, 0));
    tline *n = own(b->next);
    tline *d = make({{0, 0}, {4, 0}});
    // The bucket is not told of the split, so its tail is still b. Appending has to follow next
    // from there to the real end, giving c, a, b, n, d; linking d directly to b would lose n.
    bucket.append(d);
    EXPECT_EQ(n->next, d);
    EXPECT_TRUE(bucket.remove(a));
    EXPECT_FALSE(bucket.remove(a));
    EXPECT_EQ(c->next, b);
    EXPECT_TRUE(bucket.remove(d));
    // Removing the last line moves the tail back to the one before it, or the next append would
    // hang on to a removed line.
    EXPECT_EQ(bucket.tail, n);
}

// Painting rules of a line: colour choice, levels, visible range, pen width.
class LineDrawTest : public LinesTest
{
  protected:
    void SetUp() override
    {
        // The base has to run first, because it resets settings and tables that are filled in
        // afterwards.
        LinesTest::SetUp();
        tlinetype &t = linetypes()[1];
        t.kind = 0;
        // Screen and plotter colours differ, so the colour of a stroke tells which of the two was
        // used.
        t.color = 0x112233;
        t.plotcolor = 0x445566;
        t.sthickness = 0.5f;
        t.visible = 1;
    }
    // Colour of every stroke that reached the device; empty when none did.
    std::vector<tcolor> strokes()
    {
        std::vector<tcolor> out;
        for (const tdevicerecord &r : device.records())
            if (r.call == tdevicecall::lineto)
                out.push_back(r.pencolor);
        return out;
    }

    trecordcanvas device;
    trealcanvas canvas{&device, {0, 0, 100, 100}, floatrect(0, 0, 100, 100)};
};

TEST_F(LineDrawTest, ColourFollowsModeContoursCanvasAndSelection)
{
    enum tbound { none, forest, cadastre };
    struct tcase {
        const char *name;
        int32_t mode;
        bool typevisible;
        tbound bound;
        bool plotter, selected;
        std::vector<tcolor> expected;
    };
    // In mode 1 the contours override the type colour, and a hidden type is still drawn; in mode 2
    // the type's own colour and visibility decide. The plotter case has a forest contour and a
    // selection as well, and the plotter colour still wins.
    const tcase cases[] = {
        {"type colour", 1, true, none, false, false, {0x112233}},
        {"forest boundary", 1, true, forest, false, false, {0x00FFFF}},
        {"cadastral boundary", 1, true, cadastre, false, false, {0x800080}},
        {"hidden type still drawn in mode 1", 1, false, forest, false, false, {0x00FFFF}},
        {"hidden type not drawn in mode 2", 2, false, none, false, false, {}},
        {"mode 2 ignores the contours", 2, true, forest, false, false, {0x112233}},
        {"plotter colour on paper", 1, true, forest, true, true, {0x445566}},
        {"selected on screen", 1, true, none, false, true, {0x00FF00}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        // Strokes of the previous case would otherwise be counted again.
        device.clear();
        shellsettings().rezhim = c.mode;
        linetypes()[1].visible = c.typevisible;
        canvas.setprintoutput(c.plotter);
        tline *l = make({{10, 10}, {20, 10}}, 1);
        tfakecontour contour;
        contour.kindvalue = c.bound == cadastre ? 1 : 0;
        if (c.bound != none)
            l->addcontour(&contour);
        l->selected = c.selected;
        const bool abort = false;
        l->Draw(abort, canvas);
        EXPECT_EQ(strokes(), c.expected);
        // The contour ends with this pass of the loop, but the line lives until TearDown, so it
        // must not keep the pointer.
        l->clearcontours();
    }
}

TEST_F(LineDrawTest, LevelsRangeAbortAndHighlight)
{
    const bool go = false, stop = true;
    tline *l = make({{10, 10}, {20, 10}}, 1);
    // The flag is read before anything is drawn, so a stopped drawing leaves no stroke.
    l->Draw(stop, canvas);
    EXPECT_TRUE(strokes().empty());

    // A line is drawn when its mask and the drawing level share a bit: 2 & 1 is 0, so nothing
    // appears even with an explicit colour, while 3 & 1 is 1.
    shellsettings().drawlevel = 0x0001;
    l->levelmask = 0x0002;
    l->Draw(go, canvas);
    l->DrawColour(go, canvas, 5);
    EXPECT_TRUE(strokes().empty());
    l->levelmask = 0x0003;
    l->Draw(go, canvas);
    EXPECT_EQ(strokes().size(), 1u);

    device.clear();
    // Scale index 4 is below the range 5..9 and hides the line. Index 9 shows it, so the upper
    // limit belongs to the range.
    l->range = {5, 9};
    enginevars().curscaleindex = 4;
    l->Draw(go, canvas);
    EXPECT_TRUE(strokes().empty());
    enginevars().curscaleindex = 9;
    l->DrawSelected(go, canvas);
    EXPECT_EQ(strokes(), std::vector<tcolor>{0xFF0000});
}

TEST_F(LineDrawTest, ThinLinesOnScreenOnlyPenWidthOfTheTypeOnPaper)
{
    // Ten pixels to the unit turn the type's thickness of 0.5 into a pen of 5 pixels. A thin line
    // is 1 pixel, which is 0.1 units.
    canvas.setmapping(10, -10, 0, 1000);
    shellsettings().thinlines = true;
    const bool go = false;
    tline *l = make({{10, 10}, {20, 10}}, 1);
    l->Draw(go, canvas);
    EXPECT_EQ(device.penwidth(), 1);
    EXPECT_DOUBLE_EQ(canvas.penwidth(), 0.1);
    canvas.setprintoutput(true);
    // The thin-lines setting is still on, but paper ignores it and gets the full width.
    l->Draw(go, canvas);
    EXPECT_EQ(device.penwidth(), 5);
    shellsettings().thinlines = false;
    canvas.setprintoutput(false);
    l->Draw(go, canvas);
    EXPECT_EQ(device.penwidth(), 5);
}

TEST_F(LineDrawTest, SampleRectangleIsWiderForStyleSeven)
{
    // Kind 7 needs a sample 15 wide instead of 10; type 1 keeps kind 0 from SetUp for comparison.
    linetypes()[2].kind = 7;
    EXPECT_TRUE(linesamplerect(2).equals(floatrect(0, 0, 15, 5)));
    EXPECT_TRUE(linesamplerect(1).equals(floatrect(0, 0, 10, 5)));
}

} // namespace
